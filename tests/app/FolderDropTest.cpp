/*
 * Checks how a drop of URLs becomes a folder to open, first in FolderOfDrop alone and then through
 * the window. The plain test feeds it lists of URLs and compares the path and the error it gives.
 * The window tests send a drag enter and a drop to the viewports of the tree and the list, then
 * look at the tree's folder, its current item and the names listed. A drop that opens nothing must
 * leave the folder shown before as it was.
 */
#include "app/FolderDrop.h"

#include "MainWindowFixture.h"

#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gmock/gmock.h>

#include <unistd.h>

namespace {

QUrl LocalUrl(const std::string& path)
{
    // Percent-encoded from the bytes, as a file manager sends a name that is not UTF-8.
    return QUrl(QStringLiteral("file://")
        + QString::fromLatin1(QByteArray(path.c_str()).toPercentEncoding("/")));
}

TEST(FolderDrop, TheFirstLocalFolderOrFileGivesTheFolder)
{
    TempFolder temp;
    temp.makeFolder("shots");
    // A single byte 0xFF is a valid file name on Linux but not valid UTF-8, so the path must come
    // through as bytes.
    temp.makeFolder("\xff");
    temp.makeFile("shots/a b.png");
    // A link to itself exists as an entry, but following it fails with ELOOP. That sets it apart
    // from a missing path, which gives no error.
    ASSERT_EQ(::symlink((temp / "loop").c_str(), (temp / "loop").c_str()), 0);
    struct Case {
        const char* name;
        QList<QUrl> urls;
        std::string path;
        int error;
    };
    // The first entry that opens wins, and a file stands for the folder it is in. A failure is
    // kept only if nothing else opens: loop alone gives its own path with ELOOP, but loop followed
    // by shots gives shots with error 0. Remote and missing entries are passed over and leave the
    // path empty.
    const Case cases[] = {
        { "folder", { LocalUrl(temp / "shots") }, temp / "shots", 0 },
        { "file", { LocalUrl(temp / "shots/a b.png") }, temp / "shots", 0 },
        { "not UTF-8", { LocalUrl(temp / "\xff") }, temp / "\xff", 0 },
        { "first that exists", { LocalUrl(temp / "gone"), LocalUrl(temp / "\xff") }, temp / "\xff",
            0 },
        { "one that cannot be opened", { LocalUrl(temp / "loop") }, temp / "loop", ELOOP },
        { "one that opens, after one that cannot",
            { LocalUrl(temp / "loop"), LocalUrl(temp / "shots") }, temp / "shots", 0 },
        { "remote", { QUrl(QStringLiteral("https://example.org/shots")) }, "", 0 },
        { "missing", { LocalUrl(temp / "gone") }, "", 0 },
        { "none", {}, "", 0 },
    };
    for (const Case& c : cases) {
        QMimeData mime;
        mime.setUrls(c.urls);
        const DroppedFolder dropped = FolderOfDrop(mime);
        EXPECT_EQ(dropped.path, c.path) << c.name;
        EXPECT_EQ(dropped.error.value(), c.error) << c.name;
    }
}

// Two folders with different files, so that the names listed tell which one is open.
class FolderDropTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/shots");
        temp.makeFolder("desk/other");
        temp.makeFile("desk/shots/CAP00012.BMP");
        temp.makeFile("desk/shots/CAP00013.BMP");
        temp.makeFile("desk/other/x.txt");
        Open();
    }

    /// Drags urls onto target's middle and drops them there, as a file manager does; true
    /// when the drag was taken.
    bool Drop(QWidget* target, const QList<QUrl>& urls)
    {
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint middle = target->rect().center();
        // The source offers all three actions, and the target must choose link itself. An accepted
        // move could lead the source to delete its files after the drop.
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(middle, offered, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        // A refused drag gets no drop, as with a real file manager.
        if (!enter.isAccepted())
            return false;
        EXPECT_EQ(enter.dropAction(), Qt::LinkAction);
        QDropEvent drop(middle, offered, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(drop.dropAction(), Qt::LinkAction);
        return true;
    }
};

TEST_F(FolderDropTest, AFolderOrAFileDroppedOnTheTreeOrTheListOpensTheFolder)
{
    struct Case {
        const char* target;
        // Drag and drop events of a scroll area go to its viewport, not to the view itself.
        QWidget* viewport;
        std::string dropped;
    };
    const Case cases[] = {
        { "tree, folder", window->SysTree->viewport(), "desk/shots" },
        { "tree, file", window->SysTree->viewport(), "desk/shots/CAP00013.BMP" },
        { "list, folder", window->listview->viewport(), "desk/shots" },
        { "list, file", window->listview->viewport(), "desk/shots/CAP00012.BMP" },
    };
    for (const Case& c : cases) {
        // Each case starts from the other folder, so the result of the case before cannot pass for
        // its own.
        ListFolder("desk/other");
        ASSERT_EQ(Names(), std::vector<std::string> { "x.txt" });
        EXPECT_TRUE(Drop(c.viewport, { LocalUrl(temp / c.dropped) })) << c.target;
        EXPECT_EQ(window->SysTree->Directory(), temp / "desk/shots") << c.target;
        EXPECT_EQ(window->SysTree->currentItem()->text(0), "shots") << c.target;
        EXPECT_THAT(Names(), testing::UnorderedElementsAre("CAP00012.BMP", "CAP00013.BMP"))
            << c.target;
    }
}

// A name with a leading dot is hidden, yet the tree must gain an item for it and make it current.
TEST_F(FolderDropTest, AHiddenFolderDroppedOpensAndIsShownInTheTree)
{
    temp.makeFolder("desk/.captures");
    temp.makeFile("desk/.captures/CAP00001.BMP");
    ListFolder("desk/other");
    EXPECT_TRUE(Drop(window->listview->viewport(), { LocalUrl(temp / "desk/.captures") }));
    EXPECT_EQ(window->SysTree->Directory(), temp / "desk/.captures");
    EXPECT_EQ(window->SysTree->currentItem()->text(0), ".captures");
    EXPECT_EQ(Names(), std::vector<std::string> { "CAP00001.BMP" });
}

TEST_F(FolderDropTest, AFolderThatCannotBeOpenedSaysWhyInABox)
{
    ASSERT_EQ(::symlink((temp / "desk/loop").c_str(), (temp / "desk/loop").c_str()), 0);
    ListFolder("desk/other");
    SeenBox seen;
    // Armed before the drop, because the box is modal and would otherwise wait for an answer.
    AcceptNextBox(seen);
    EXPECT_TRUE(Drop(window->SysTree->viewport(), { LocalUrl(temp / "desk/loop") }));
    // The box may come after the drop event has returned, so the test waits until its title has
    // been seen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.title.isEmpty(); }));
    EXPECT_EQ(seen.title, "フォルダを開く");
    const QString& text = seen.text;
    // Only the start is compared: the path and the sentence that it cannot be opened. The reason
    // follows on the next line.
    EXPECT_TRUE(text.startsWith(QString::fromStdString(temp / "desk/loop") + " を開けません。\n"))
        << text.toStdString();
    EXPECT_EQ(window->SysTree->Directory(), temp / "desk/other");
    EXPECT_EQ(Names(), std::vector<std::string> { "x.txt" });
}

TEST_F(FolderDropTest, WhatNamesNoFolderIsRefusedAndChangesNothing)
{
    ListFolder("desk/other");
    for (const QUrl& url :
        { LocalUrl(temp / "desk/gone"), QUrl(QStringLiteral("https://example.org/shots")) }) {
        EXPECT_FALSE(Drop(window->listview->viewport(), { url })) << url.toString().toStdString();
        QMimeData mime;
        mime.setUrls({ url });
        // Sent with no drag enter before it, and to the tree this time, so the drop handler has to
        // refuse the URL by itself.
        QDropEvent drop(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(window->SysTree->viewport(), &drop);
        EXPECT_FALSE(drop.isAccepted());
    }
    EXPECT_EQ(window->SysTree->Directory(), temp / "desk/other");
    EXPECT_EQ(Names(), std::vector<std::string> { "x.txt" });
}

} // namespace
