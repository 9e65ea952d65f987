#pragma once

// The process's memory as the system sees it.

namespace platform {

/// Gives the pages that freed blocks leave behind back to the system. The allocator keeps
/// what a big list freed (its sort keys, the names of the list before) for later use, which
/// after a few listings of a large folder is more than the list itself holds. Never fails.
void ReturnFreedMemory();

} // namespace platform
