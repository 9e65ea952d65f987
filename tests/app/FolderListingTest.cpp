/*
 * Tests the two steps behind a followed folder list: reading a folder's names and finding which
 * rows differ between two lists. ReadFolder is run on a real temporary folder, and CompareLists on
 * a table of small lists. The comparison gives runs of rows to remove and insert, or says that the
 * order changed.
 */
#include "app/FolderListing.h"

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
    // Sorted here because the names may come in any order from the folder.
    std::sort(contents.files.begin(), contents.files.end());
    EXPECT_EQ(contents.files, (Names { ".hidden", "b.bmp" }));
    EXPECT_EQ(contents.subfolders, (Names { "shots" }));
    // An empty path must give no files, as must a folder that does not exist.
    EXPECT_TRUE(listing::ReadFolder("").files.empty()) << "not the working folder";
    EXPECT_TRUE(listing::ReadFolder(temp / "gone/").files.empty());
}

TEST(FolderListingTest, ComparesTwoListsAsRunsThatGoAndCome)
{
    struct Case {
        const char* what;
        Names before;
        Names after;
        bool inOrder;
        // Ranges hold their first and last row, both included. Removed rows count in the list
        // before, inserted rows in the list after: from a, b, c to a, c, z, row 1 (b) goes and row
        // 2 (z) comes.
        std::vector<RowRange> removed;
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
        // A change of order has no runs either, so empty() must also look at inOrder; otherwise
        // "swapped" would pass for no change.
        EXPECT_EQ(change.empty(), c.inOrder && c.removed.empty() && c.inserted.empty()) << c.what;
    }
}

} // namespace
