/*
 * Drives a shown FileBrowser with simulated mouse and keyboard input and checks that its folder
 * tree and file list stay in step. The tree is given a directory, the list shows its rows, and
 * opening a row must move the tree. The fixture puts a test shell namespace in place around each
 * browser, so the order of setup and teardown matters.
 */
#include "FileBrowser.h"

#include "shell/FileListView.h"

#include "TempFolder.h"
#include "TestShellNamespace.h"

#include <QApplication>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The real file system root as the "(/)" drive, so that "/" is listed as a user sees it; the
// desktop and home folders in a temporary folder.
class FileBrowserTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : { "desk", "desk/Photos", "desk/Photos/2024", "home" })
            temp.makeFolder(folder);
        // The namespace goes in before the browser is built and comes out after it is gone, so the
        // browser never meets another one.
        space.emplace(temp / "desk", temp / "home",
            std::vector<ShellDrive> { { "ファイルシステム (/)", "/", false } });
        browser.emplace();
        browser->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&*browser));
    }
    void TearDown() override
    {
        browser.reset();
        space.reset();
    }

    // Gives an invalid index when no row has this caption.
    QModelIndex rowNamed(const std::string& name) const
    {
        TFileListViewRuviz* list = browser->list();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (list->Item(i)->Caption() == name)
                return list->Model()->index(i, 0);
        return {};
    }

    TempFolder temp;
    std::optional<TestShellNamespace> space;
    std::optional<FileBrowser> browser;
};

} // namespace

TEST_F(FileBrowserTest, ADoubleClickOrEnterOnAFolderRowOpensIt)
{
    browser->tree()->setDirectory("/");
    ASSERT_EQ(browser->list()->Directory(), "/");
    const QModelIndex tmp = rowNamed("tmp");
    ASSERT_TRUE(tmp.isValid()) << "every system has /tmp";
    QTreeView* report = browser->list()->ReportView();
    // visualRect() answers in viewport coordinates, so the row is scrolled into view before its
    // centre is taken, and the clicks go to the viewport.
    report->scrollTo(tmp);
    const QPoint at = report->visualRect(tmp).center();
    // A double click as a user makes it: a click, then the second press.
    QTest::mouseClick(report->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(report->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(browser->tree()->Directory(), "/tmp") << "no doubled slash";
    EXPECT_EQ(browser->list()->Directory(), "/tmp");

    browser->tree()->setDirectory(temp / "desk");
    const QModelIndex photos = rowNamed("Photos");
    ASSERT_TRUE(photos.isValid());
    report->setFocus();
    report->setCurrentIndex(photos);
    QTest::keyClick(report, Qt::Key_Return);
    EXPECT_EQ(browser->tree()->Directory(), temp / "desk/Photos");
}

TEST_F(FileBrowserTest, AFolderCreatedAfterItsParentWasExpandedShowsOnTheNextExpansion)
{
    browser->tree()->setDirectory(temp / "desk/Photos");
    QTreeWidgetItem* photos = browser->tree()->currentItem();
    ASSERT_NE(photos, nullptr);
    photos->setExpanded(true);
    ASSERT_EQ(photos->childCount(), 1);
    temp.makeFolder("desk/Photos/2025");
    // Expanding an item that is already expanded does nothing, so it is collapsed first.
    photos->setExpanded(false);
    photos->setExpanded(true);
    ASSERT_EQ(photos->childCount(), 2);
    EXPECT_EQ(TFolderTreeViewRuviz::NodeText(photos->child(1)), "2025");
}
