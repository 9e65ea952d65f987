/*
 * Checks what the file list, the two status panels and the globals CurDir and CurPath hold after a
 * folder is listed or refreshed. The tests make their files, open the window and then list through
 * the tree, the refresh button or a direct call. For a folder with a path, CurPath is CurDir with
 * a closing slash, and at the root both are "/". Folders that have no path, have vanished or
 * cannot be opened must leave the list empty.
 */
#include "MainWindowFixture.h"

#include "core/FileSearch.h"

#include <QTest>
#include <QToolButton>

#include <cstdio>

namespace {

// The tree makes a node's children once, so each test makes its folders before the window.
class MainWindowListingTest : public MainWindowFixture {
protected:
    // Needs the window from Open(), since it clicks the real button.
    void Refresh() { QTest::mouseClick(window->rfbtn, Qt::LeftButton); }
};

TEST_F(MainWindowListingTest, ListsFilesOnlyHiddenOnesIncluded)
{
    temp.makeFolder("desk/shots");
    temp.makeFolder("desk/shots/sub");
    temp.makeFolder("desk/shots/.hiddenfolder");
    for (const char* name : { "a.bmp", ".hidden", "noext", "z z.png" })
        temp.makeFile(std::string("desk/shots/") + name);
    Open();
    ListFolder("desk/shots");

    // Sorted because this test is about which names appear, not about their order.
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({ ".hidden", "a.bmp", "noext", "z z.png" }));
    EXPECT_EQ(window->StatusText(0), "Files: 4");
    EXPECT_EQ(window->StatusText(1), QString::fromStdString(temp / "desk/shots/"));
    EXPECT_EQ(CurDir, temp / "desk/shots");
    EXPECT_EQ(CurPath, temp / "desk/shots/");
    // A new listing neither selects nor focuses a row, and -1 stands for no row.
    EXPECT_EQ(window->listview->Selected(), -1);
    EXPECT_EQ(window->listview->Focused(), -1);
}

TEST_F(MainWindowListingTest, KeepsTheFileSystemOrderWithoutKey)
{
    temp.makeFolder("desk/shots");
    // With thirty names a sorted list would hardly match the folder's raw order by accident.
    for (int i = 0; i < 30; ++i)
        temp.makeFile("desk/shots/f" + std::to_string(i));
    WriteSettings("[List]\nSortOrder=0\n");
    Open();
    ListFolder("desk/shots");
    std::vector<std::string> expected;
    platform::TSearchRec found;
    // The expected order is read from the folder itself, with sub-folders dropped, so the test
    // assumes nothing about how the file system arranges its entries. FindFirst and FindNext give
    // 0 as long as there is an entry.
    for (int result = platform::FindFirst(temp / "desk/shots/*.*", platform::faAnyFile, found);
         result == 0; result = platform::FindNext(found)) {
        if ((found.Attr & platform::faDirectory) == 0)
            expected.push_back(found.Name);
    }
    platform::FindClose(found);
    EXPECT_EQ(Names(), expected);
}

TEST_F(MainWindowListingTest, FolderOfOnlySubFoldersCountsNone)
{
    temp.makeFolder("desk/only");
    temp.makeFolder("desk/only/a");
    temp.makeFolder("desk/only/b");
    Open();
    ListFolder("desk/only");
    EXPECT_EQ(window->listview->Count(), 0);
    EXPECT_EQ(window->StatusText(0), "Files: 0");
}

TEST_F(MainWindowListingTest, EveryListingClearsTheMarks)
{
    temp.makeFolder("desk/shots");
    temp.makeFile("desk/shots/a");
    temp.makeFile("desk/shots/b");
    temp.makeFolder("desk/other");
    Open();
    ListFolder("desk/shots");
    window->listview->SetChecked(0, true);
    Refresh();
    EXPECT_EQ(Marks(), std::vector<bool>({ false, false }));
    EXPECT_EQ(window->focusWidget(), window->listview);

    // The second round marks the other row and goes by way of another folder, so marks must not
    // come back when a folder is listed again.
    window->listview->SetChecked(1, true);
    ListFolder("desk/other");
    ListFolder("desk/shots");
    EXPECT_EQ(Marks(), std::vector<bool>({ false, false }));
}

TEST_F(MainWindowListingTest, RefreshBeforeAnyFolderShowsNothing)
{
    // The working folder holds files, which must not appear as if they were the selection's.
    Open();
    Refresh();
    EXPECT_EQ(window->listview->Count(), 0);
    EXPECT_EQ(window->StatusText(0), "Files: 0");
    EXPECT_EQ(window->StatusText(1), "");
}

TEST_F(MainWindowListingTest, FolderWithoutPathEmptiesTheListAndKeepsThePanels)
{
    temp.makeFolder("desk/shots");
    temp.makeFile("desk/shots/a");
    Open();
    ListFolder("desk/shots");
    ASSERT_EQ(window->listview->Count(), 1);
    // The computer is a folder without a file-system path.
    QTreeWidgetItem* computer = window->SysTree->topLevelItem(0)->child(0);
    ASSERT_NE(computer, nullptr);
    window->SysTree->setCurrentItem(computer);
    EXPECT_TRUE(CurDir.empty());
    EXPECT_TRUE(CurPath.empty());
    EXPECT_EQ(window->listview->Count(), 0);
    // The panels still speak of the last folder that had a path, so the count shown here is 1
    // while the list itself holds 0 entries.
    EXPECT_EQ(window->StatusText(0), "Files: 1");
    EXPECT_EQ(window->StatusText(1), QString::fromStdString(temp / "desk/shots/"));
}

TEST_F(MainWindowListingTest, VanishedFolderListsEmpty)
{
    temp.makeFolder("desk/gone");
    temp.makeFile("desk/gone/a");
    Open();
    ListFolder("desk/gone");
    ASSERT_EQ(window->listview->Count(), 1);
    // The file goes first, because remove() deletes a folder only when it is empty.
    std::remove((temp / "desk/gone/a").c_str());
    std::remove((temp / "desk/gone").c_str());
    Refresh();
    EXPECT_EQ(window->listview->Count(), 0);
    EXPECT_EQ(window->StatusText(0), "Files: 0");
    EXPECT_EQ(window->StatusText(1), QString::fromStdString(temp / "desk/gone/"));
}

TEST_F(MainWindowListingTest, UnreadableFolderListsEmpty)
{
    // A path under a regular file cannot be opened as a folder, even by root.
    temp.makeFile("desk/file");
    Open();
    // Called directly, so the path does not pass through the tree's selection.
    window->ListFolderFiles(temp / "desk/file/");
    EXPECT_EQ(window->listview->Count(), 0);
    EXPECT_EQ(window->StatusText(0), "Files: 0");
}

TEST_F(MainWindowListingTest, RootGetsNoSecondSlash)
{
    Open();
    window->SysTree->setDirectory("/");
    EXPECT_EQ(CurDir, "/");
    // Adding the slash without a check would give "//" here.
    EXPECT_EQ(CurPath, "/");
}

} // namespace
