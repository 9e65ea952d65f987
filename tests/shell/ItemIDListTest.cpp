/*
 * Checks the building blocks for shell item lists: measuring, stepping, joining, allocating and
 * freeing. Each test lays out raw bytes with OneItem or by hand, copies them into a shell block
 * through MakeList, and compares sizes or bytes read back through Bytes. The fixture compares the
 * live block count before and after, so a test must free each list it makes or receives.
 */
#include "shell/ItemIDList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A list built from its bytes in a block of the shell's allocator.
LPITEMIDLIST MakeList(const std::string& bytes)
{
    auto* block = static_cast<char*>(ShellAlloc(static_cast<int>(bytes.size())));
    std::memcpy(block, bytes.data(), bytes.size());
    return reinterpret_cast<LPITEMIDLIST>(block);
}

// One item of the given size whose data bytes are all fill, followed by the terminator.
std::string OneItem(int size, char fill)
{
    // The size counts its own two bytes, so it must be at least 2, and at most 255 because the
    // high byte is set to 0. OneItem(20, 'a') gives 18 data bytes and 22 bytes in all.
    std::string bytes(static_cast<std::size_t>(size), fill);
    bytes[0] = static_cast<char>(size);
    bytes[1] = 0;
    return bytes + std::string(2, '\0');
}

std::string Bytes(LPCITEMIDLIST list, int size)
{
    return std::string(reinterpret_cast<const char*>(list), static_cast<std::size_t>(size));
}

class ItemIDListTest : public testing::Test {
protected:
    void SetUp() override { liveAtStart = platform::ShellLiveBlocks(); }
    void TearDown() override { EXPECT_EQ(platform::ShellLiveBlocks(), liveAtStart); }
    std::size_t liveAtStart = 0;
};

} // namespace

TEST_F(ItemIDListTest, SizesAndSteps)
{
    EXPECT_EQ(ItemIDListSize(nullptr), 0);
    LPITEMIDLIST desktop = MakeList(std::string(2, '\0'));
    EXPECT_EQ(ItemIDListSize(desktop), 2);
    LPITEMIDLIST one = MakeList(OneItem(20, 'a'));
    EXPECT_EQ(ItemIDListSize(one), 22);
    EXPECT_EQ(
        reinterpret_cast<const char*>(NextItemID(one)) - reinterpret_cast<const char*>(one), 20);
    // Items of odd sizes are stepped over as they say.
    LPITEMIDLIST odd = MakeList(std::string("\x03\x00x\x05\x00yyy\x00\x00", 10));
    // 3 + 5 + 2 for the terminator; the explicit length above keeps the embedded zero bytes.
    EXPECT_EQ(ItemIDListSize(odd), 10);
    ShellFree(desktop);
    ShellFree(one);
    ShellFree(odd);
}

TEST_F(ItemIDListTest, ConcatJoinsIntoANewBlock)
{
    LPITEMIDLIST first = MakeList(OneItem(20, 'a'));
    LPITEMIDLIST second = MakeList(OneItem(14, 'b'));
    LPITEMIDLIST joined = ConcatItemIDList(first, second);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(ItemIDListSize(joined), 36);
    // The first list's terminator is cut off, as it would end the joined list early: 20 + 14 + 2 =
    // 36.
    const std::string expected = OneItem(20, 'a').substr(0, 20) + OneItem(14, 'b');
    EXPECT_EQ(Bytes(joined, 36), expected);

    LPITEMIDLIST copy = ConcatItemIDList(nullptr, second);
    ASSERT_NE(copy, nullptr);
    // A separate block is needed because both lists are freed below.
    EXPECT_NE(copy, second);
    EXPECT_EQ(Bytes(copy, 16), OneItem(14, 'b'));
    EXPECT_EQ(ConcatItemIDList(first, nullptr), nullptr);

    for (LPITEMIDLIST list : { first, second, joined, copy })
        ShellFree(list);
}

TEST_F(ItemIDListTest, AllocationZeroesAndFailuresGiveNone)
{
    auto* block = static_cast<unsigned char*>(ShellAlloc(64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(block[i], 0) << i;
    ShellFree(block);
    ShellFree(nullptr);
    EXPECT_EQ(ShellAlloc(-1), nullptr);

    // Built while allocation still works, since MakeList writes into its block at once.
    LPITEMIDLIST second = MakeList(OneItem(14, 'b'));
    platform::ShellMalloc* allocator = nullptr;
    platform::SHGetMalloc(allocator);
    allocator->setFailAllocationsForTests(true);
    EXPECT_EQ(ShellAlloc(8), nullptr);
    // The same arguments give a copy when allocation works, so the null comes from the failed
    // allocation.
    EXPECT_EQ(ConcatItemIDList(nullptr, second), nullptr);
    allocator->setFailAllocationsForTests(false);
    ShellFree(second);
}
