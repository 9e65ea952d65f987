#pragma once

// Work on many items that the machine's cores can share.

#include <cstddef>
#include <functional>

namespace parallel {

/// Calls work(i) for every i below count and returns once every call has returned: on up to
/// four threads at once (the caller's among them), each given at least perThread items, so a
/// small count stays on the caller's thread alone. work must be safe on any thread.
void ForEachIndex(
    std::size_t count, std::size_t perThread, const std::function<void(std::size_t)>& work);

} // namespace parallel
