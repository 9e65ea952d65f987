/*
 * Checks the reading of a folder and the updating of a shown list of names, on temporary folders
 * and on plain lists. A change is told in runs of rows: removed runs count rows of the list
 * before, inserted runs count rows of the list after. The tests of followed and placed names apply
 * the runs to the list before, removals first, and expect the new list. So the runs and the names
 * that come with them are checked against each other.
 */
#include "core/FolderListing.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using listing::RowRange;
using Names = std::vector<std::string>;

TEST(FolderListingTest, ReadsFilesAndSubfoldersApart)
{
    TempFolder temp;
    temp.makeFile("b.bmp");
    temp.makeFile(".hidden");
    temp.makeFolder("shots");
    listing::FolderContents contents = listing::ReadFolder(temp.path());
    // The test relies on no order among the names read, so it sorts them before comparing.
    std::sort(contents.files.begin(), contents.files.end());
    EXPECT_EQ(contents.files, (Names { ".hidden", "b.bmp" }));
    EXPECT_EQ(contents.subfolders, (Names { "shots" }));
    EXPECT_TRUE(listing::ReadFolder("").files.empty()) << "not the working folder";
    // A folder that does not exist reads as empty instead of failing.
    EXPECT_TRUE(listing::ReadFolder(temp / "gone/").files.empty());
}

TEST(FolderListingTest, ComparesTwoListsAsRunsThatGoAndCome)
{
    struct Case {
        const char* what;
        Names before;
        Names after;
        // True when the names in both lists keep their order among themselves. When it is false
        // both runs are expected empty, although the lists differ.
        bool inOrder;
        // Rows of the list before, both ends included: { 1, 2 } takes b and c out of a, b, c, d.
        std::vector<RowRange> removed;
        // Rows of the finished list: with b alone before, a and c come at rows 0 and 2, not at 0
        // and 1.
        std::vector<RowRange> inserted;
    };
    const Case cases[] = {
        { "unchanged", { "a", "b", "c" }, { "a", "b", "c" }, true, {}, {} },
        { "both empty", {}, {}, true, {}, {} },
        { "created in the middle", { "a", "c" }, { "a", "b", "c" }, true, {}, { { 1, 1 } } },
        { "created first and last", { "b" }, { "a", "b", "c" }, true, {}, { { 0, 0 }, { 2, 2 } } },
        { "removed", { "a", "b", "c", "d" }, { "a", "d" }, true, { { 1, 2 } }, {} },
        { "renamed", { "a", "b", "c" }, { "a", "c", "z" }, true, { { 1, 1 } }, { { 2, 2 } } },
        { "into an empty folder", {}, { "a", "b" }, true, {}, { { 0, 1 } } },
        { "emptied", { "a", "b" }, {}, true, { { 0, 1 } }, {} },
        { "every name new", { "a", "b" }, { "c" }, true, { { 0, 1 } }, { { 0, 0 } } },
        // Only the order changed: the list must be shown anew.
        { "swapped", { "a", "b", "c" }, { "a", "c", "b" }, false, {}, {} },
        { "reversed with one more", { "a", "b" }, { "c", "b", "a" }, false, {}, {} },
    };
    for (const Case& c : cases) {
        const listing::ListChange change = listing::CompareLists(c.before, c.after);
        EXPECT_EQ(change.inOrder, c.inOrder) << c.what;
        EXPECT_EQ(change.removed, c.removed) << c.what;
        EXPECT_EQ(change.inserted, c.inserted) << c.what;
        // A swapped list has no runs either, so empty() must look at inOrder too, or the new order
        // would pass for no change.
        EXPECT_EQ(change.empty(), c.inOrder && c.removed.empty() && c.inserted.empty()) << c.what;
    }
}

// What the check list's model does with a change: the runs that go, then those that come.
Names Applied(Names list, const listing::ListChange& change, const Names& after)
{
    // From the last run to the first, so that an erased run does not shift the rows of those still
    // to go. The + 1 is there because last is itself part of the run.
    for (auto run = change.removed.rbegin(); run != change.removed.rend(); ++run)
        list.erase(list.begin() + run->first, list.begin() + run->last + 1);
    // From the first run to the last: a row counts in the finished list, so what stands above it
    // must already be in place.
    for (const RowRange& run : change.inserted)
        list.insert(
            list.begin() + run.first, after.begin() + run.first, after.begin() + run.last + 1);
    return list;
}

// Sorts the whole list anew, as the measure for a followed one. The order must have a key, since
// it is dereferenced unchecked.
Names Sorted(Names names, const listing::ListOrder& order)
{
    Names sorted;
    for (const int from : sorting::SortOrder(names, *order.key, order.descending))
        sorted.push_back(names[static_cast<std::size_t>(from)]);
    return sorted;
}

TEST(FolderListingTest, AFollowedListPutsNewNamesInTheirPlacesAndKeepsTheRest)
{
    const listing::ListOrder byName { sorting::Key::Name, false };
    const listing::ListOrder byExtensionDown { sorting::Key::Extension, true };
    struct Case {
        const char* what;
        listing::ListOrder order;
        Names before;
        Names read; // in the folder's own order
        Names expected;
    };
    // In the first case c.bmp goes and B.bmp lands between a.bmp and e.bmp, so capitals do not
    // sort apart. In the second, png comes before jpg and bmp, and the new c.png follows z.png,
    // which stays.
    const Case cases[] = {
        { "by name", byName, { "a.bmp", "c.bmp", "e.bmp" }, { "e.bmp", "B.bmp", "a.bmp", "f.bmp" },
            { "a.bmp", "B.bmp", "e.bmp", "f.bmp" } },
        { "by extension, descending", byExtensionDown, { "z.png", "a.png", "m.bmp" },
            { "m.bmp", "b.jpg", "z.png", "c.png" }, { "z.png", "c.png", "b.jpg", "m.bmp" } },
        { "into an empty list", byName, {}, { "b", "a" }, { "a", "b" } },
        { "all gone", byName, { "a", "b" }, {}, {} },
        { "the folder's own order", {}, { "x", "y" }, { "y", "w", "x" }, { "y", "w", "x" } },
    };
    for (const Case& c : cases) {
        const listing::FollowedList followed
            = listing::FollowList(c.before, Names(c.read), c.order);
        EXPECT_EQ(followed.names, c.expected) << c.what;
        if (followed.change.inOrder)
            EXPECT_EQ(Applied(c.before, followed.change, followed.names), followed.names) << c.what;
        else
            EXPECT_FALSE(c.order.key) << c.what << ": under a key the names that stay keep order";
    }
}

TEST(FolderListingTest, ABurstOfNewNamesIsSortedWithTheRest)
{
    const listing::ListOrder byName { sorting::Key::Name, false };
    Names read;
    // 7919 and 3000 share no factor, so each number below 3000 comes exactly once, in a scattered
    // order: 0, 1919, 838 and so on.
    for (int i = 0; i < 3000; ++i)
        read.push_back("shot" + std::to_string((i * 7919) % 3000) + ".png");
    const Names before = Sorted(Names(read.begin(), read.begin() + 500), byName);
    // Names 100 to 499 stay and the first 100 go. A count of 600 brings 100 new names, the full
    // count 2500, far more than stay.
    for (const std::size_t count : { std::size_t { 600 }, read.size() }) {
        const Names now(read.begin() + 100, read.begin() + static_cast<std::ptrdiff_t>(count));
        const listing::FollowedList followed = listing::FollowList(before, Names(now), byName);
        EXPECT_EQ(followed.names, Sorted(now, byName)) << count;
        ASSERT_TRUE(followed.change.inOrder) << count;
        EXPECT_EQ(Applied(before, followed.change, followed.names), followed.names) << count;
    }
}

TEST(FolderListingTest, NamedEntriesAreLookedAtAlone)
{
    TempFolder temp;
    temp.makeFile("a.bmp");
    temp.makeFolder("sub");
    const std::vector<listing::NamedEntry> entries
        = listing::ReadEntries(temp / "", { "a.bmp", "sub", "gone", "" });
    // One entry for each name asked, in the order asked: missing and empty names come back as Gone
    // and are not dropped.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].kind, listing::EntryKind::File);
    EXPECT_EQ(entries[1].kind, listing::EntryKind::Subfolder);
    EXPECT_EQ(entries[2].kind, listing::EntryKind::Gone);
    EXPECT_EQ(entries[3].kind, listing::EntryKind::Gone);
}

TEST(FolderListingTest, ChangedNamesArePlacedWithoutTheListReadAgain)
{
    const listing::ListOrder byName { sorting::Key::Name, false };
    struct Case {
        const char* what;
        listing::ListOrder order;
        Names before;
        // A changed name that is not also in listed leaves the list. If it was never there, as x
        // in "removed", nothing happens.
        Names changed;
        Names listed; // the changed names the list is to show
        Names expected;
    };
    const Case cases[] = {
        { "created, by name", byName, { "a", "c", "e" }, { "d" }, { "d" }, { "a", "c", "d", "e" } },
        { "created first and last", byName, { "b", "c" }, { "z", "a" }, { "z", "a" },
            { "a", "b", "c", "z" } },
        { "removed", byName, { "a", "b", "c" }, { "b", "x" }, {}, { "a", "c" } },
        { "renamed", byName, { "a", "b", "c" }, { "b", "bb" }, { "bb" }, { "a", "bb", "c" } },
        { "written: stays where it is", byName, { "a", "b" }, { "b" }, { "b" }, { "a", "b" } },
        { "the folder's own order: new names last", {}, { "y", "x" }, { "w", "y" }, { "w" },
            { "x", "w" } },
        { "into an empty list", byName, {}, { "b", "a" }, { "b", "a" }, { "a", "b" } },
    };
    for (const Case& c : cases) {
        listing::PlacedNames placed
            = listing::PlaceNames(c.before, c.changed, Names(c.listed), c.order);
        ASSERT_TRUE(placed.change.inOrder) << c.what;
        // The inserted names at their rows of the expected list, as the model applies them.
        Names list = c.before;
        for (auto run = placed.change.removed.rbegin(); run != placed.change.removed.rend(); ++run)
            list.erase(list.begin() + run->first, list.begin() + run->last + 1);
        // Walks the inserted names across all runs, as they come in row order. at() throws if the
        // runs cover more rows than there are names, and the check after the loop finds names left
        // over.
        std::size_t next = 0;
        for (const RowRange& run : placed.change.inserted)
            for (int row = run.first; row <= run.last; ++row)
                list.insert(list.begin() + row, placed.inserted.at(next++));
        EXPECT_EQ(next, placed.inserted.size()) << c.what;
        EXPECT_EQ(list, c.expected) << c.what;
    }
}

} // namespace
