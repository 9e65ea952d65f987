/*
 * Checks a folder tree widget against a small shell namespace built from real folders on disk.
 * Each fixture test starts with new folders, a namespace over them and a tree that is not yet
 * built. Most tests then hand the tree a path through Assign, which returns the number of change
 * signals, and compare the current item and Directory() with what the path should reach. The
 * namespace has to exist before the tree and go after it. Nodes are mostly looked up again by
 * position or text, because rebuilding, or renewing a branch, replaces them.
 */
#include "shell/FolderTreeView.h"

#include "core/Text.h"

#include "TempFolder.h"
#include "TestShellNamespace.h"
#include "core/CaseFreeVolume.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// A null node gives an empty list, so a failed lookup shows up as a failed comparison and not as a
// crash.
std::vector<std::string> ChildTexts(QTreeWidgetItem* node)
{
    std::vector<std::string> texts;
    for (int i = 0; node && i < node->childCount(); ++i)
        texts.push_back(TFolderTreeViewRuviz::NodeText(node->child(i)));
    return texts;
}

// Compares the whole text exactly, letter case included, and returns the first match. Null in
// gives null out, so lookups can be nested without a check between them.
QTreeWidgetItem* ChildNamed(QTreeWidgetItem* node, const std::string& text)
{
    for (int i = 0; node && i < node->childCount(); ++i)
        if (TFolderTreeViewRuviz::NodeText(node->child(i)) == text)
            return node->child(i);
    return nullptr;
}

// The desktop's folders in the order that the shell lists them.
std::vector<std::string> ShellOrderOfDesktop()
{
    std::vector<std::string> names;
    std::shared_ptr<IShellFolder> desktop;
    SHGetDesktopFolder(desktop);
    std::shared_ptr<IEnumIDList> enumerator;
    // SHCONTF_FOLDERS alone asks for neither files nor hidden folders, which is why the result can
    // be compared directly with a tree that shows no hidden folders.
    desktop->EnumObjects(SHCONTF_FOLDERS, enumerator);
    LPITEMIDLIST list = nullptr;
    // Each successful Next hands over one item list that the caller owns. The ShellFree at the end
    // of the loop body balances it; a list left behind would stay allocated.
    while (enumerator->Next(1, &list, nullptr) == S_OK) {
        STRRET name;
        desktop->GetDisplayNameOf(list, SHGDN_NORMAL, name);
        SHFILEINFO info;
        SHGetFileInfo(list, 0, info, SHGFI_PIDL | SHGFI_DISPLAYNAME);
        names.push_back(TakeStrRetText(name, info.szDisplayName));
        ShellFree(list);
    }
    return names;
}

// A namespace in a temporary folder: the desktop folder with its own folders, a home folder,
// the real file system root as the "(/)" drive (so absolute paths walk as they do for the
// user) and a drive "Data (C:)".
class FolderTreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Parents stand before their children. The names are picked for the tests: abc and ABC
        // differ only in case, so the temporary folder must be on a case-sensitive file system;
        // alpha is empty; Zeta holds nothing but a hidden folder.
        for (const char* folder :
            { "desk", "desk/Work", "desk/Work/Inner", "desk/Work/ab", "desk/Work/abc",
                "desk/Work/ABC", "desk/Work/alpha", "desk/Work/Zeta", "desk/Work/Zeta/.only",
                "desk/.hidden", "desk/Games", "home", "cdrive", "cdrive/WINDOWS",
                "cdrive/WINDOWS/System", "cdrive/Program Files", "cdrive/.trash" })
            temp.makeFolder(folder);
        temp.makeFile("desk/readme.txt");
        // The namespace is set up after its folders and before the tree. The first path is the
        // desktop, the second the home folder, and the drive's letter C: stands only in its
        // display text.
        space.emplace(temp / "desk", temp / "home",
            std::vector<ShellDrive> {
                { "ファイルシステム (/)", "/", false }, { "Data (C:)", temp / "cdrive", false } });
        tree = std::make_unique<TFolderTreeViewRuviz>();
        tree->resize(300, 600);
    }
    void TearDown() override
    {
        // The tree's nodes hold shell objects, so the tree goes before the namespace. A test that
        // has already reset the tree loses nothing here, as resetting an empty pointer does
        // nothing.
        tree.reset();
        space.reset();
    }

    // Null until the tree is built, which showing it, BuildRoot() or assigning a path brings
    // about. The three accessors below go through root() and need a built tree. They search again
    // on each call, so they stay right after a rebuild.
    QTreeWidgetItem* root() const { return tree->topLevelItem(0); }
    QTreeWidgetItem* computer() const { return root()->child(0); }
    QTreeWidgetItem* cDrive() const { return ChildNamed(computer(), "Data (C:)"); }
    QTreeWidgetItem* work() const { return ChildNamed(root(), "Work"); }

    // Assigns a path and tells how many OnChange signals it raised.
    int Assign(const std::string& path)
    {
        // A new spy for each call counts this assignment alone. It counts signals raised before
        // setDirectory returns; one raised later from the event loop would be missed.
        QSignalSpy changes(tree.get(), &TFolderTreeViewRuviz::OnChange);
        tree->setDirectory(path);
        return static_cast<int>(changes.count());
    }

    // Members are destroyed in reverse order, so this order also takes down the tree first, then
    // the namespace, then the folders on disk.
    TempFolder temp;
    std::optional<TestShellNamespace> space;
    std::unique_ptr<TFolderTreeViewRuviz> tree;
};

} // namespace

TEST(FolderTreePathTest, ElementsOfPaths)
{
    using Elements = std::vector<std::string>;
    // The text is cut at each "/" and at line breaks, with CR LF as one break, and a single empty
    // piece at the very end is dropped. So "/" cuts into two empty pieces and keeps one, and "a//"
    // cuts into "a", "" and "" and keeps "a" and "". A leading "/" always leaves an empty first
    // element, which stands for the root drive.
    const std::vector<std::pair<std::string, Elements>> cases {
        { "", {} },
        { "/", { "" } },
        { "C:/WINDOWS/", { "C:", "WINDOWS" } },
        { "/usr/lib", { "", "usr", "lib" } },
        { "a//b", { "a", "", "b" } },
        { "a//", { "a", "" } },
        { "//server/share", { "", "", "server", "share" } },
        { "./Sub", { ".", "Sub" } },
        { "a\nb\r\nc\rd", { "a", "b", "c", "d" } },
        { "a\n", { "a" } },
    };
    for (const auto& [path, elements] : cases)
        EXPECT_EQ(SplitPathElements(path), elements) << path;
}

TEST_F(FolderTreeTest, NewTreeShowsTheDesktopAndTheComputerExpanded)
{
    EXPECT_EQ(tree->topLevelItemCount(), 0) << "nothing is built before the tree is used";
    tree->show();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(TFolderTreeViewRuviz::NodeText(root()), "デスクトップ");
    EXPECT_TRUE(root()->isExpanded());
    EXPECT_TRUE(computer()->isExpanded());

    // The root's and the computer's children keep the shell's order; no hidden folder and no
    // file appears.
    EXPECT_EQ(ChildTexts(root()), ShellOrderOfDesktop());
    // The computer has to be the first child, since computer() in the fixture takes child 0.
    EXPECT_EQ(ChildTexts(root())[0], "コンピュータ");
    EXPECT_EQ(ChildTexts(root())[1], "ホーム");
    // The four are the computer, the home folder, Work and Games; .hidden and readme.txt are left
    // out.
    EXPECT_EQ(ChildTexts(root()).size(), 4u);
    EXPECT_EQ(
        ChildTexts(computer()), (std::vector<std::string> { "ファイルシステム (/)", "Data (C:)" }));
    EXPECT_EQ(ChildNamed(root(), ".hidden"), nullptr);
    EXPECT_EQ(ChildNamed(root(), "readme.txt"), nullptr);

    // Nodes hold indexes into the shared image list: the root one icon, folders a closed and
    // an open one.
    ASSERT_NE(tree->Images(), nullptr);
    EXPECT_EQ(
        TFolderTreeViewRuviz::ImageIndex(root()), TFolderTreeViewRuviz::SelectedIndex(root()));
    EXPECT_NE(
        TFolderTreeViewRuviz::ImageIndex(work()), TFolderTreeViewRuviz::SelectedIndex(work()));
    EXPECT_FALSE(tree->Images()->icon(TFolderTreeViewRuviz::ImageIndex(work())).isNull());

    // Only the desktop and the computer were enumerated.
    EXPECT_EQ(work()->childCount(), 0);
    // Children are read when a node is expanded, so a node that was never opened has none even
    // where its folder has subfolders.
    EXPECT_EQ(cDrive()->childCount(), 0);
    // The root is nobody's child, so it has no item list and no attributes of its own.
    EXPECT_EQ(TFolderTreeViewRuviz::FolderInfo(root())->IDList, nullptr);
    EXPECT_EQ(TFolderTreeViewRuviz::FolderInfo(root())->Attributes, 0u);
}

TEST_F(FolderTreeTest, DeeperSiblingsStandInCompareTextOrderAndShowExpandButtons)
{
    struct stat info { };
    ASSERT_EQ(::stat((temp / "desk/Work/alpha").c_str(), &info), 0);
    // On many file systems a folder's link count is 2 plus the number of its subfolders, so the
    // empty alpha gives 2. Others do not keep such a count, and there the check that alpha has no
    // expand button is left out.
    const bool keepsLinkCounts = info.st_nlink == 2;

    tree->show();
    // The order in which the shell lists abc and ABC, which compare equal and must keep it.
    std::vector<std::string> equalPair;
    std::shared_ptr<IEnumIDList> enumerator;
    // Reads Work through the node's own folder object before the node is expanded, so that the
    // expected order comes from the shell and not from the tree.
    TFolderTreeViewRuviz::FolderInfo(work())->Folder->EnumObjects(SHCONTF_FOLDERS, enumerator);
    LPITEMIDLIST list = nullptr;
    while (enumerator->Next(1, &list, nullptr) == S_OK) {
        STRRET name;
        TFolderTreeViewRuviz::FolderInfo(work())->Folder->GetDisplayNameOf(
            list, SHGDN_NORMAL, name);
        const std::string text = TakeStrRetText(name, {});
        if (text == "abc" || text == "ABC")
            equalPair.push_back(text);
        ShellFree(list);
    }
    // Both entries are used as indexes below, so the test has to stop here if the file system
    // merged the two names.
    ASSERT_EQ(equalPair.size(), 2u);

    work()->setExpanded(true);
    // The comparison ignores case: "alpha" comes before "Inner", while a comparison of bytes would
    // put "ABC", "Inner" and "Zeta" ahead of "ab". If the shell lists ABC first, the expected
    // start is "ab", "ABC", "abc".
    EXPECT_EQ(ChildTexts(work()),
        (std::vector<std::string> { "ab", equalPair[0], equalPair[1], "alpha", "Inner", "Zeta" }));

    // Zeta's only subfolder is hidden: it keeps its expand button and opens onto nothing.
    QTreeWidgetItem* zeta = ChildNamed(work(), "Zeta");
    EXPECT_EQ(zeta->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    zeta->setExpanded(true);
    EXPECT_EQ(zeta->childCount(), 0);
    EXPECT_EQ(zeta->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    if (keepsLinkCounts) {
        EXPECT_NE(
            ChildNamed(work(), "alpha")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    }

    cDrive()->setExpanded(true);
    EXPECT_EQ(ChildTexts(cDrive()), (std::vector<std::string> { "Program Files", "WINDOWS" }));
    EXPECT_EQ(
        ChildNamed(cDrive(), "WINDOWS")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

TEST_F(FolderTreeTest, FillingShowsTheHourglassAndSortsWithTheUsersComparison)
{
    tree->show();
    std::vector<bool> hourglass;
    // The handler overrides the order through its last argument. Negating CompareText turns the
    // usual order round, so a result of "WINDOWS", "Program Files" can only come from the handler
    // having been asked.
    QObject::connect(tree.get(), &TFolderTreeViewRuviz::OnCompare,
        [&](TFolderTreeViewRuviz*, QTreeWidgetItem* a, QTreeWidgetItem* b, int, int& compare) {
            // overrideCursor() is null when no override is set, so it is tested before its shape
            // is read. The cursor is sampled here because the sort runs in the middle of the fill.
            hourglass.push_back(QApplication::overrideCursor()
                && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
            compare = -CompareText(
                TFolderTreeViewRuviz::NodeText(a), TFolderTreeViewRuviz::NodeText(b));
        });
    cDrive()->setExpanded(true);
    EXPECT_EQ(ChildTexts(cDrive()), (std::vector<std::string> { "WINDOWS", "Program Files" }));
    ASSERT_FALSE(hourglass.empty());
    EXPECT_TRUE(hourglass.front());
    // The override must be taken off again, or the whole application would keep the wait cursor.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FolderTreeTest, AssigningAPathSelectsItsNodeOnceAndReadsBackTheShellsForm)
{
    // One assignment builds the tree, opens the way down to WINDOWS and selects it, yet raises a
    // single change. "C:" is matched to the node "Data (C:)", and Directory() then gives the real
    // path on disk.
    EXPECT_EQ(Assign("C:/WINDOWS/"), 1);
    QTreeWidgetItem* windows = tree->currentItem();
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(TFolderTreeViewRuviz::NodeText(windows), "WINDOWS");
    EXPECT_EQ(windows->parent(), cDrive());
    EXPECT_EQ(tree->Directory(), temp / "cdrive/WINDOWS");

    // The same node again: no change, the text stays as assigned.
    EXPECT_EQ(Assign("c:/WINDOWS"), 0);
    EXPECT_EQ(tree->currentItem(), windows);
    EXPECT_EQ(tree->Directory(), "c:/WINDOWS");

    // A folder that does not exist: nothing changes but the stored text.
    EXPECT_EQ(Assign("C:/NoSuchFolder"), 0);
    EXPECT_EQ(tree->currentItem(), windows);
    EXPECT_EQ(tree->Directory(), "C:/NoSuchFolder");

    // The drive itself, spelt three ways; the shell's path has no final "/".
    for (const char* drive : { "C:", "C:/", "c:/" }) {
        // Goes back to the root first, since a second spelling of the drive already selected would
        // raise no change.
        tree->setCurrentItem(root());
        EXPECT_EQ(Assign(drive), 1) << drive;
        EXPECT_EQ(tree->currentItem(), cDrive()) << drive;
        EXPECT_EQ(tree->Directory(), temp / "cdrive") << drive;
    }
    // Letters with more after the colon, and letters of no drive, find no drive.
    EXPECT_EQ(tree->FindDriveNode("C:abc"), nullptr);
    EXPECT_EQ(tree->FindDriveNode("D:"), nullptr);
    EXPECT_EQ(tree->FindDriveNode("C"), nullptr);
    EXPECT_EQ(Assign("D:/WINDOWS"), 0);

    // Empty selects the root: the desktop folder's path.
    EXPECT_EQ(Assign(""), 1);
    EXPECT_EQ(tree->currentItem(), root());
    EXPECT_EQ(tree->Directory(), temp / "desk");
}

TEST_F(FolderTreeTest, AbsolutePathsWalkFromTheRootDriveOrTheDesktop)
{
    // This folder lies outside the desktop, the home folder and the C: drive, so the walk has to
    // start at the "(/)" drive.
    temp.makeFolder("elsewhere");
    temp.makeFolder("elsewhere/Deep");
    EXPECT_EQ(Assign(temp / "elsewhere/Deep/"), 1);
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->Directory(), temp / "elsewhere/Deep");
    QTreeWidgetItem* top = tree->currentItem();
    // Climbs from the selected node to the one directly below the computer, which is the drive
    // that the walk went through.
    while (top->parent() && top->parent() != computer())
        top = top->parent();
    // The empty name is the first element that SplitPathElements gives for an absolute path, and
    // it finds the root drive.
    EXPECT_EQ(top, tree->FindDriveNode(""));
    EXPECT_EQ(TFolderTreeViewRuviz::NodeText(top), "ファイルシステム (/)");

    EXPECT_EQ(Assign("/"), 1);
    EXPECT_EQ(tree->currentItem(), top);
    EXPECT_EQ(tree->Directory(), "/");

    // Inside the desktop folder the node under the root is chosen, not the one via the drive.
    EXPECT_EQ(Assign(temp / "desk/Work/Inner"), 1);
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->parent(), work());
    EXPECT_EQ(tree->Directory(), temp / "desk/Work/Inner");
    EXPECT_EQ(Assign(temp / "desk"), 1);
    EXPECT_EQ(tree->currentItem(), root());

    // The depth is the number of elements in the desktop's path: a desktop at "/tmp/x/desk" would
    // give "", "tmp", "x" and "desk", so 4. Paths at or below it give the same number and others
    // 0. Elements must match whole, so "deskX" is outside.
    const int depth = static_cast<int>(SplitPathElements(temp / "desk").size());
    EXPECT_EQ(tree->DesktopDepth(temp / "desk"), depth);
    EXPECT_EQ(tree->DesktopDepth(temp / "desk/Work"), depth);
    EXPECT_EQ(tree->DesktopDepth(temp / "deskX"), 0);
    EXPECT_EQ(tree->DesktopDepth(temp.bare()), 0);

    // A path of display names from the desktop down.
    EXPECT_EQ(Assign("コンピュータ/Data (C:)"), 1);
    EXPECT_EQ(tree->currentItem(), cDrive());
    // A network share's empty elements find nothing.
    EXPECT_EQ(Assign("//server/share"), 0);
    EXPECT_EQ(tree->currentItem(), cDrive());
}

TEST_F(FolderTreeTest, LetterCaseSelectsTheFolderAsWrittenOrNone)
{
    temp.makeFolder("desk/Work/Deep");
    temp.makeFolder("desk/Work/Deep/A");
    struct Case {
        std::string path;
        std::string selected; // empty: nothing is selected
    };
    // Abc equals both abc and ABC when case is ignored, yet must select neither. A wrong case
    // counts in any element, in the middle of a path as well as at its end; the drive letter is
    // the exception.
    const std::vector<Case> cases {
        { temp / "desk/Work/abc", "abc" },
        { temp / "desk/Work/ABC", "ABC" },
        { temp / "desk/Work/Abc", "" },
        { temp / "desk/Work/DEEP/A", "" },
        { temp / "desk/Work/Deep/a", "" },
        { temp / "desk/WORK", "" },
        { temp / "DESK/Work", "" },
        { "C:/windows", "" },
        { "c:/WINDOWS", "WINDOWS" },
    };
    for (const Case& c : cases) {
        // Before the first case the tree is not built, so root() is null and this selects nothing.
        // Later it puts the selection back on the root, so a path that is found raises one change
        // and one that is not leaves the desktop selected.
        tree->setCurrentItem(root());
        EXPECT_EQ(Assign(c.path), c.selected.empty() ? 0 : 1) << c.path;
        EXPECT_EQ(TFolderTreeViewRuviz::NodeText(tree->currentItem()),
            c.selected.empty() ? "デスクトップ" : c.selected)
            << c.path;
    }
    EXPECT_EQ(tree->DesktopDepth(temp / "DESK/Work"), 0);
}

// On a memory card every spelling of a name finds the one folder, so the folder is selected
// by any of them; a name the card does not hold selects nothing there either.
TEST_F(FolderTreeTest, OnACaseFreeVolumeAnotherSpellingFindsTheFolder)
{
    for (const VolumeKind kind : { VolumeKind::ExFat, VolumeKind::Fat }) {
        CaseFreeVolume card(kind);
        // A volume that cannot be set up here is reported and passed over, so the test still
        // passes on machines without it.
        if (!card.whyNot().empty()) {
            std::cout << volumeKindText(kind) << " skipped: " << card.whyNot() << "\n";
            continue;
        }
        ::mkdir((card / "Photos").c_str(), 0755);
        tree->BuildRoot();
        // The node shows the name as the folder was made, "Photos", and not the spelling that was
        // asked for.
        EXPECT_EQ(Assign(card / "photos"), 1) << volumeKindText(kind);
        EXPECT_EQ(TFolderTreeViewRuviz::NodeText(tree->currentItem()), "Photos");
        EXPECT_EQ(Assign(card / "PHOTOS/Missing"), 0) << volumeKindText(kind);
        EXPECT_EQ(Assign(card / "Videos"), 0) << volumeKindText(kind);
        // The card is destroyed at the end of this round, so the rebuild has to come before that.
        tree->BuildRoot(); // no node of the card outlives it
    }
}

TEST_F(FolderTreeTest, LongNamesScrollSidewaysAndTheSelectedNodeStaysInView)
{
    std::string deep = "desk/Work/Inner";
    for (int level = 0; level < 6; ++level) {
        // Adds six levels of 40 letters, "aaa…" down to "fff…", so the column outgrows a view 150
        // pixels wide. Each level is made on its own before the next goes into it.
        deep += "/" + std::string(40, static_cast<char>('a' + level));
        temp.makeFolder(deep);
    }
    tree->resize(150, 300);
    // A start folder is selected before the window shows.
    EXPECT_EQ(Assign(temp / deep), 1);
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    // Layout and scrolling that are still pending have to run before positions are read.
    QApplication::processEvents();
    const QRect first = tree->visualItemRect(tree->currentItem());
    EXPECT_GE(first.left(), 0);
    EXPECT_LT(first.left(), tree->viewport()->width());

    // Moves away and back, so the second assignment is a real change and the scrolling is also
    // tested in a window that already shows.
    EXPECT_EQ(Assign(temp / "desk/Work"), 1);
    EXPECT_EQ(Assign(temp / deep), 1);
    QApplication::processEvents();
    EXPECT_GT(tree->header()->sectionSize(0), tree->viewport()->width()) << "no name is cut";
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
    const QRect rect = tree->visualItemRect(tree->currentItem());
    EXPECT_GE(rect.left(), 0);
    EXPECT_LT(rect.left(), tree->viewport()->width());
}

TEST_F(FolderTreeTest, DotPathsStartAtTheSelectedNode)
{
    // "." stands for the selected node, so without one the walk has nowhere to start.
    EXPECT_EQ(Assign("./Work"), 0) << "nothing is selected yet";
    EXPECT_EQ(Assign(temp / "desk/Work"), 1);
    EXPECT_EQ(Assign("."), 0);
    EXPECT_EQ(tree->currentItem(), work());
    EXPECT_EQ(Assign("./Inner"), 1);
    EXPECT_EQ(tree->currentItem(), ChildNamed(work(), "Inner"));
    EXPECT_EQ(tree->Directory(), temp / "desk/Work/Inner");
}

TEST_F(FolderTreeTest, SelectingTheComputerByMouseGivesAnEmptyDirectory)
{
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    // Selects another node first, so the click is a change, and does so before the spy exists, so
    // that it is not counted.
    Assign(temp / "desk/Work");
    QSignalSpy changes(tree.get(), &TFolderTreeViewRuviz::OnChange);
    const QRect rect = tree->visualItemRect(computer());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(1).value<QTreeWidgetItem*>(), computer());
    // The computer has no place in the file system, so there is no path to give.
    EXPECT_EQ(tree->Directory(), "");
}

TEST_F(FolderTreeTest, TheColumnFollowsANodesNewTextAndTheFont)
{
    tree->resize(150, 300);
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    EXPECT_EQ(Assign(temp / "desk/Work"), 1);
    QApplication::processEvents();
    const int before = tree->sizeHintForIndex(tree->currentIndex()).width();
    // As an edit that a handler allowed would set it.
    tree->currentItem()->setText(0, QString(60, u'w'));
    const int longer = tree->sizeHintForIndex(tree->currentIndex()).width();
    // The margin of 100 pixels shows that the width was measured again; a width kept from the old
    // text would fail here, and one kept from the old font would fail below.
    EXPECT_GT(longer, before + 100);
    QFont font = tree->font();
    font.setPointSize(font.pointSize() * 2);
    tree->setFont(font);
    EXPECT_GT(tree->sizeHintForIndex(tree->currentIndex()).width(), longer + 100);
}

TEST_F(FolderTreeTest, EditingIsRefusedUnlessAHandlerAllowsIt)
{
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    Assign(temp / "desk/Work");
    tree->setFocus();
    QTest::keyClick(tree.get(), Qt::Key_F2);
    // The inline editor is a line edit below the tree, so finding none means that F2 opened
    // nothing.
    EXPECT_EQ(tree->findChild<QLineEdit*>(), nullptr);

    // The flag arrives by reference. With no handler it stayed unset above, and the same key now
    // opens the editor.
    QObject::connect(tree.get(), &TFolderTreeViewRuviz::OnEditing,
        [](TFolderTreeViewRuviz*, QTreeWidgetItem*, bool& allow) { allow = true; });
    QTest::keyClick(tree.get(), Qt::Key_F2);
    EXPECT_NE(tree->findChild<QLineEdit*>(), nullptr);
}

TEST_F(FolderTreeTest, RenewOnExpandShowsNewFoldersAndOtherwiseNot)
{
    for (const bool renew : { false, true }) {
        tree->setRenewOnExpand(renew);
        // A new root drops the nodes of the round before, so each setting starts from folders that
        // were not read yet.
        tree->BuildRoot();
        work()->setExpanded(true);
        const std::string added = renew ? "Later2" : "Later1";
        // The folder is made after Work was filled. Closing and opening Work shows it only if the
        // second expansion reads the disk again.
        temp.makeFolder("desk/Work/" + added);
        work()->setExpanded(false);
        work()->setExpanded(true);
        EXPECT_EQ(ChildNamed(work(), added) != nullptr, renew) << added;
    }
    // With renewal a walk still ends on a node that exists, and a walk that remakes the
    // selected node reports the change once.
    EXPECT_EQ(Assign(temp / "desk/Work/Inner"), 1);
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->Directory(), temp / "desk/Work/Inner");
    EXPECT_EQ(Assign(temp / "desk/Work/Later2"), 1);
    EXPECT_EQ(tree->Directory(), temp / "desk/Work/Later2");
    // Renewal is still on from the loop's last round. The walk remakes Work's children and with
    // them the selected node, so even the same path raises one change.
    EXPECT_EQ(Assign(temp / "desk/Work/Later2"), 1) << "the selected node was made anew";
    EXPECT_EQ(Assign(temp / "desk/Work/Missing"), 1) << "the selection moved when its node went";
    EXPECT_NE(tree->currentItem(), nullptr);
}

TEST_F(FolderTreeTest, DestroyingTheTreeFreesEveryNodeObject)
{
    Assign(temp / "desk/Work/Inner");
    cDrive()->setExpanded(true);
    int nodes = 0;
    // The iterator visits nodes in closed branches too, so the count covers all that must be
    // deleted.
    for (QTreeWidgetItemIterator it(tree.get()); *it; ++it)
        ++nodes;
    int deletions = 0;
    QObject::connect(tree.get(), &TFolderTreeViewRuviz::OnDeletion,
        [&](TFolderTreeViewRuviz*, QTreeWidgetItem* node) {
            // The node's folder data is already released when the signal comes, so a handler must
            // not rely on it.
            EXPECT_EQ(TFolderTreeViewRuviz::FolderInfo(node), nullptr);
            ++deletions;
        });
    // Makes sure that the nodes hold shell memory at this point; otherwise the equality at the end
    // would prove nothing.
    EXPECT_GT(ShellLiveBlocks(), space->liveAtStart());
    // Destroyed inside the test, while the handler's captured counter still exists and before
    // TearDown removes the namespace.
    tree.reset();
    EXPECT_EQ(deletions, nodes);
    EXPECT_EQ(ShellLiveBlocks(), space->liveAtStart());
}

TEST_F(FolderTreeTest, BadInputBehavesLikeAFolderThatIsNotFound)
{
    // A lone byte E9 is not valid UTF-8, so turning the name into text and back would lose it.
    const std::string latin1 = "caf\xE9";
    temp.makeFolder("desk/Work/" + latin1);
    // The folder really exists with a line break in its name, but a path is split at line breaks
    // into "two" and "lines", so it cannot be reached by path.
    temp.makeFolder("desk/two\nlines");
    temp.makeFolder("desk/Games/Gone");
    temp.makeFolder("desk/Games/Gone/Sub");
    temp.makeFolder("desk/Games/Turned");

    // A name that is not valid UTF-8 is found by its bytes and read back unchanged.
    EXPECT_EQ(Assign(temp / "desk/Work/" + latin1), 1);
    EXPECT_EQ(tree->Directory(), temp / "desk/Work/" + latin1);
    // Kept as a pointer, because a path that fails must leave this very node selected and not just
    // one with the same text.
    QTreeWidgetItem* selected = tree->currentItem();

    // Folders that went away, or became a file, after their nodes were made.
    Assign(temp / "desk/Games");
    QTreeWidgetItem* games = tree->currentItem();
    games->setExpanded(true);
    // Both nodes must exist before their folders go. Sub is removed ahead of Gone because rmdir
    // takes only empty folders.
    ASSERT_EQ(games->childCount(), 2);
    ::rmdir((temp / "desk/Games/Gone/Sub").c_str());
    ::rmdir((temp / "desk/Games/Gone").c_str());
    ::rmdir((temp / "desk/Games/Turned").c_str());
    temp.makeFile("desk/Games/Turned");
    Assign(temp / "desk/Work/" + latin1);
    struct Case {
        std::string path;
        std::string what;
    };
    // The 4,000 separators give 4,000 empty elements: the first finds the root drive and the
    // second finds nothing. The 4,000 letters are far more than a file name may have.
    const std::vector<Case> cases {
        { temp / "desk/Games/Gone/Sub", "removed folder" },
        { temp / "desk/Games/Turned/Sub", "folder that cannot be read" },
        { temp / "desk/" + std::string(4000, 'x'), "4,000-byte path" },
        { temp / "desk/two\nlines", "line break" },
        { temp / "desk/two\r\nlines", "CR LF" },
        { std::string(4000, '/'), "4,000 separators" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Assign(c.path), 0) << c.what;
        EXPECT_EQ(tree->currentItem(), selected) << c.what;
        EXPECT_EQ(tree->Directory(), c.path) << c.what;
    }
    // The stale nodes are still in the tree; opening them must give an empty branch.
    for (const char* name : { "Gone", "Turned" }) {
        QTreeWidgetItem* node = ChildNamed(games, name);
        ASSERT_NE(node, nullptr);
        node->setExpanded(true);
        EXPECT_EQ(node->childCount(), 0) << name;
    }

    // A path longer than the old 260-character buffers reads back whole.
    std::string deep = "desk/Work/Inner";
    // Four names of 100 letters make the path longer than 400 characters.
    for (int level = 0; level < 4; ++level) {
        deep += "/" + std::string(100, static_cast<char>('a' + level));
        temp.makeFolder(deep);
    }
    EXPECT_EQ(Assign(temp / deep), 1);
    EXPECT_EQ(tree->Directory(), temp / deep);

    // The superuser can read a folder whatever its mode, so the check means something only for
    // other users.
    if (::geteuid() != 0) {
        temp.makeFolder("desk/Games/Locked");
        temp.makeFolder("desk/Games/Locked/Sub");
        ::chmod((temp / "desk/Games/Locked").c_str(), 0);
        // Rebuilds so that Games is read again with Locked in it. The node pointers taken earlier
        // in this test must not be used after this.
        tree->BuildRoot();
        // An expectation and not an assertion, so that the mode is put back even when it fails and
        // the folder can be removed.
        EXPECT_EQ(Assign(temp / "desk/Games/Locked/Sub"), 0);
        ::chmod((temp / "desk/Games/Locked").c_str(), 0755);
    }
}

TEST_F(FolderTreeTest, APathThroughHiddenFoldersShowsThemAndAHomePathWalksThroughHome)
{
    temp.makeFolder("home/.local");
    temp.makeFolder("home/.local/share");
    temp.makeFolder("home/.local/share/Steam");
    temp.makeFolder("home/Pictures");

    EXPECT_EQ(Assign(temp / "home/.local/share/Steam"), 1);
    QTreeWidgetItem* home = ChildNamed(root(), "ホーム");
    EXPECT_EQ(tree->Directory(), temp / "home/.local/share/Steam");
    EXPECT_EQ(tree->SelectedPath(), temp / "home/.local/share/Steam");
    QTreeWidgetItem* local = ChildNamed(home, ".local");
    ASSERT_NE(local, nullptr) << "reached under ホーム, not under the file system's root";
    // Steam's parent is share, and the parent of share is .local.
    EXPECT_EQ(tree->currentItem()->parent()->parent(), local);
    // The hidden node stands where it sorts, and no other hidden folder shows beside it.
    EXPECT_EQ(ChildTexts(home), (std::vector<std::string> { ".local", "Pictures" }));

    // Inside the desktop a hidden folder shows too; a folder that is not there, hidden or not,
    // still selects nothing.
    EXPECT_EQ(Assign(temp / "desk/.hidden"), 1);
    EXPECT_EQ(tree->currentItem()->parent(), root());
    EXPECT_EQ(Assign(temp / "desk/.nothing"), 0);
    // ".." is not followed as a step up; it counts as a folder that is not found.
    EXPECT_EQ(Assign(temp / "home/.local/.."), 0);
    EXPECT_EQ(TFolderTreeViewRuviz::NodeText(tree->currentItem()), ".hidden");
}

TEST_F(FolderTreeTest, ShowingHiddenFoldersKeepsTheSelectionAndTheOpenBranches)
{
    temp.makeFolder("desk/Work/.cache");
    EXPECT_EQ(Assign(temp / "desk/Work/Inner"), 1);
    cDrive()->setExpanded(true);
    // Stays in place to the end of the test, so it counts the assignment below along with both
    // switches.
    QSignalSpy changes(tree.get(), &TFolderTreeViewRuviz::OnChange);

    tree->setShowHidden(true);
    EXPECT_EQ(changes.count(), 0) << "the same folder stays selected";
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->SelectedPath(), temp / "desk/Work/Inner");
    EXPECT_NE(ChildNamed(root(), ".hidden"), nullptr);
    EXPECT_EQ(ChildTexts(work()).front(), ".cache");
    EXPECT_TRUE(work()->isExpanded());
    ASSERT_TRUE(cDrive()->isExpanded());
    EXPECT_EQ(
        ChildTexts(cDrive()), (std::vector<std::string> { ".trash", "Program Files", "WINDOWS" }));

    // Back off: the hidden folders go, but for the one selected.
    EXPECT_EQ(Assign(temp / "desk/Work/.cache"), 1);
    tree->setShowHidden(false);
    // The one change is the assignment of .cache; switching hidden folders off added none.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(tree->SelectedPath(), temp / "desk/Work/.cache");
    EXPECT_EQ(ChildNamed(root(), ".hidden"), nullptr);
    EXPECT_EQ(ChildNamed(cDrive(), ".trash"), nullptr);
    EXPECT_EQ(tree->Directory(), temp / "desk/Work/.cache");
}

TEST_F(FolderTreeTest, TheSelectedNodeShowsBesideItsParentsNames)
{
    std::string deep = "desk/Work/Inner";
    // Two parents with wide names and a leaf of one letter: the leaf is narrow enough to fit
    // beside its parent's icon, so the view need not scroll up to the leaf's own edge.
    for (const char* name :
        { "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "c" }) {
        deep += "/" + std::string(name);
        temp.makeFolder(deep);
    }
    tree->resize(150, 400);
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    EXPECT_EQ(Assign(temp / deep), 1);
    QApplication::processEvents();
    QTreeWidgetItem* node = tree->currentItem();
    const QRect rect = tree->visualItemRect(node);
    const int textWidth = tree->fontMetrics().horizontalAdvance(node->text(0));
    EXPECT_GE(rect.left(), 0);
    EXPECT_LE(rect.left() + tree->iconSize().width() + textWidth, tree->viewport()->width());
    // The parent's expand button and icon stay in view: the tree did not scroll past them.
    EXPECT_GE(tree->visualItemRect(node->parent()).left() - tree->indentation(), 0);
}

// A folder with more children than one thread is given: the shell is asked on several threads,
// and each node must still get its own child's name, icons and folder.
TEST_F(FolderTreeTest, AFolderOfManySubfoldersGivesEachNodeItsOwnChild)
{
    constexpr int kChildren = 1100;
    char name[16];
    for (int i = 0; i < kChildren; ++i) {
        // The zeros make text order the same as number order, so child 7 must be "d0007" and child
        // 1000 "d1000". A name takes 5 characters and the closing null.
        std::snprintf(name, sizeof name, "d%04d", i);
        temp.makeFolder(std::string("desk/Work/Inner/") + name);
        // Eleven of the folders, 0 to 1000 in steps of 100, get a subfolder named after them, such
        // as "ind0300" in d0300.
        if (i % 100 == 0)
            temp.makeFolder(std::string("desk/Work/Inner/") + name + "/in" + name);
    }
    tree->show();
    work()->setExpanded(true);
    QTreeWidgetItem* inner = ChildNamed(work(), "Inner");
    ASSERT_NE(inner, nullptr);
    // alpha is a plain folder in a small branch, so its icon serves as the expected one for all
    // the children.
    const int folderIcon = TFolderTreeViewRuviz::ImageIndex(ChildNamed(work(), "alpha"));
    inner->setExpanded(true);
    // Stops the test on a wrong count, since child(i) past the end would be null.
    ASSERT_EQ(inner->childCount(), kChildren);
    for (int i = 0; i < kChildren; ++i) {
        QTreeWidgetItem* child = inner->child(i);
        std::snprintf(name, sizeof name, "d%04d", i);
        ASSERT_EQ(TFolderTreeViewRuviz::NodeText(child), name);
        EXPECT_EQ(TFolderTreeViewRuviz::ImageIndex(child), folderIcon) << name;
        if (i % 100 == 0) {
            child->setExpanded(true);
            // The subfolder's name repeats its parent's, so a node that was given another child's
            // folder would show the wrong name or nothing.
            EXPECT_EQ(ChildTexts(child), std::vector<std::string> { std::string("in") + name });
        }
    }
}
