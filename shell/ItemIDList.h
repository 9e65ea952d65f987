#pragma once

// Measuring, joining, allocating and freeing item-ID lists through the shell's allocator.

#include "platform/Shell.h"

using platform::LPCITEMIDLIST;
using platform::LPITEMIDLIST;

/// The item behind item: the pointer advanced by item's size. Does not look for the
/// terminator; the caller stops at a size of 0.
LPCITEMIDLIST NextItemID(LPCITEMIDLIST item);
LPITEMIDLIST NextItemID(LPITEMIDLIST item);

/// The list's size in bytes with its two-byte terminator (2 for the desktop's empty list);
/// 0 for none.
int ItemIDListSize(LPCITEMIDLIST list);

/// A block of size bytes from the shell's allocator, every byte 0; none for a negative size
/// or when the allocator gives none.
void* ShellAlloc(int size);

/// A new list: first without its terminator (nothing for none) followed by second with its
/// terminator. The caller owns it (ShellFree). None when the allocation fails or second is
/// none; with first none it is a copy of second.
LPITEMIDLIST ConcatItemIDList(LPCITEMIDLIST first, LPCITEMIDLIST second);

/// Returns a block to the shell's allocator; none does nothing.
void ShellFree(void* block);
