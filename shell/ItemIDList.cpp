/*
 * Steps through item-ID lists by each item's size until a size of 0, and builds joined lists in
 * blocks from the shell's allocator, to which ShellFree returns them.
 */
#include "shell/ItemIDList.h"

#include <cstring>

using platform::ItemSize;

LPCITEMIDLIST NextItemID(LPCITEMIDLIST item)
{
    return reinterpret_cast<LPCITEMIDLIST>(
        reinterpret_cast<const unsigned char*>(item) + ItemSize(item));
}

LPITEMIDLIST NextItemID(LPITEMIDLIST item)
{
    return reinterpret_cast<LPITEMIDLIST>(reinterpret_cast<unsigned char*>(item) + ItemSize(item));
}

int ItemIDListSize(LPCITEMIDLIST list)
{
    if (!list)
        return 0;
    // Counts the terminator up front, as the loop stops there without adding it: items of 20 and
    // 12 bytes give 34.
    int size = 2;
    for (; ItemSize(list) != 0; list = NextItemID(list))
        size += ItemSize(list);
    return size;
}

void* ShellAlloc(int size)
{
    platform::ShellMalloc* allocator = nullptr;
    // A negative size must stop here, since the cast to size_t below would make it huge.
    if (size < 0 || platform::Failed(platform::SHGetMalloc(allocator)))
        return nullptr;
    void* block = allocator->Alloc(static_cast<std::size_t>(size));
    if (block)
        std::memset(block, 0, static_cast<std::size_t>(size));
    return block;
}

LPITEMIDLIST ConcatItemIDList(LPCITEMIDLIST first, LPCITEMIDLIST second)
{
    if (!second)
        return nullptr;
    // A terminator kept between the parts would end the joined list early: lists of 22 and 14
    // bytes need 20 + 14.
    const int firstSize = first ? ItemIDListSize(first) - 2 : 0;
    const int secondSize = ItemIDListSize(second);
    auto* block = static_cast<unsigned char*>(ShellAlloc(firstSize + secondSize));
    if (!block)
        return nullptr;
    if (first)
        std::memcpy(block, first, static_cast<std::size_t>(firstSize));
    std::memcpy(block + firstSize, second, static_cast<std::size_t>(secondSize));
    return reinterpret_cast<LPITEMIDLIST>(block);
}

void ShellFree(void* block)
{
    platform::ShellMalloc* allocator = nullptr;
    // Without the allocator the block stays allocated.
    if (!block || platform::Failed(platform::SHGetMalloc(allocator)))
        return;
    allocator->Free(block);
}
