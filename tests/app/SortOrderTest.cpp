#include "MainWindowFixture.h"

#include "ImageFiles.h"
#include "core/FileSearch.h"
#include "core/RenameRun.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

class SortOrderTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/shots");
        for (const char* name : { "b.txt", "a", "c.bmp", "D.bmp", "e.TXT" })
            temp.makeFile(std::string("desk/shots/") + name);
        // The state table starts from no key: the folder's own order, chosen before.
        WriteSettings("[List]\nSortOrder=0\n");
        Open();
        ListFolder("desk/shots");
        folderOrder = Names();
    }
    void Click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void Mark(const std::string& name)
    {
        for (int i = 0; i < window->listview->Count(); ++i) {
            if (window->listview->Caption(i) == name)
                window->listview->SetChecked(i, true);
        }
    }
    std::vector<std::string> MarkedNames() const
    {
        std::vector<std::string> marked;
        for (int i = 0; i < window->listview->Count(); ++i) {
            if (window->listview->Checked(i))
                marked.push_back(window->listview->Caption(i));
        }
        std::sort(marked.begin(), marked.end());
        return marked;
    }
    void ExpectButtons(bool name, bool ext, bool direction) const
    {
        EXPECT_EQ(window->spbtn1->isChecked(), name);
        EXPECT_EQ(window->spbtn2->isChecked(), ext);
        EXPECT_EQ(window->spbtn3->isChecked(), direction);
    }

    std::vector<std::string> folderOrder;
    const std::vector<std::string> byName = { "a", "b.txt", "c.bmp", "D.bmp", "e.TXT" };
    // Keys .txtb, a, .bmpc, .bmpD, .TXTe: a dot goes before letters.
    const std::vector<std::string> byExt = { "c.bmp", "D.bmp", "b.txt", "e.TXT", "a" };
};

std::vector<std::string> Reversed(std::vector<std::string> names)
{
    std::reverse(names.begin(), names.end());
    return names;
}

TEST_F(SortOrderTest, ADoubleClickIsTwoClicks)
{
    // Through the window, as the platform delivers it: the second press of a double-click
    // reaches the button as a double-click event, and it is a press all the same.
    for (QToolButton* button : { window->spbtn1, window->spbtn2 }) {
        QWindow* handle = window->windowHandle();
        const QPoint at = button->mapTo(window.get(), button->rect().center());
        QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
        ExpectButtons(false, false, false);
        EXPECT_EQ(Names(), folderOrder) << button->objectName().toStdString();
    }
}

TEST_F(SortOrderTest, ButtonsFollowTheStateTable)
{
    Mark("c.bmp");
    // spbtn1 up: name key, marks stay.
    Click(window->spbtn1);
    ExpectButtons(true, false, false);
    EXPECT_EQ(Names(), byName);
    EXPECT_EQ(MarkedNames(), std::vector<std::string>({ "c.bmp" }));
    // spbtn2 up while spbtn1 is down: the key changes in one step, without a new listing.
    Click(window->spbtn2);
    ExpectButtons(false, true, false);
    EXPECT_EQ(Names(), byExt);
    EXPECT_EQ(MarkedNames(), std::vector<std::string>({ "c.bmp" }));
    // spbtn3 up: descending by the active key.
    Click(window->spbtn3);
    ExpectButtons(false, true, true);
    EXPECT_EQ(Names(), Reversed(byExt));
    EXPECT_EQ(MarkedNames(), std::vector<std::string>({ "c.bmp" }));
    // spbtn3 down: ascending again.
    Click(window->spbtn3);
    ExpectButtons(false, true, false);
    EXPECT_EQ(Names(), byExt);
    // spbtn2 down: no key, the folder listed again without marks.
    Click(window->spbtn2);
    ExpectButtons(false, false, false);
    EXPECT_EQ(Names(), folderOrder);
    EXPECT_TRUE(MarkedNames().empty());
    EXPECT_EQ(window->focusWidget(), window->listview);
}

TEST_F(SortOrderTest, TwoClicksOnNameSortSortThenListAgain)
{
    Click(window->spbtn1);
    EXPECT_EQ(Names(), byName);
    Mark("a");
    Click(window->spbtn1);
    ExpectButtons(false, false, false);
    EXPECT_EQ(Names(), folderOrder);
    EXPECT_TRUE(MarkedNames().empty());
}

TEST_F(SortOrderTest, DirectionWithoutKeyOnlySetsTheNextSort)
{
    Click(window->spbtn3);
    EXPECT_EQ(Names(), folderOrder);
    Click(window->spbtn1);
    EXPECT_EQ(Names(), Reversed(byName));
}

TEST_F(SortOrderTest, FreshListingAppliesTheActiveKeyAndDirection)
{
    Click(window->spbtn3);
    Click(window->spbtn2);
    temp.makeFile("desk/shots/f.aaa");
    QTest::mouseClick(window->rfbtn, Qt::LeftButton);
    std::vector<std::string> expected = byExt;
    expected.insert(expected.begin(), "f.aaa");
    EXPECT_EQ(Names(), Reversed(expected));
}

TEST_F(SortOrderTest, OnlyTheLeftButtonTakesTheStateBeforeTheClick)
{
    Click(window->spbtn1);
    ASSERT_TRUE(window->spbtn1->isChecked());
    QTest::mousePress(window->spbtn1, Qt::RightButton);
    QTest::mouseRelease(window->spbtn1, Qt::RightButton);
    EXPECT_FALSE(NameSortWasDown) << "still the state of the first click";
    QTest::mousePress(window->spbtn1, Qt::LeftButton);
    EXPECT_TRUE(NameSortWasDown);
    EXPECT_TRUE(window->spbtn1->isChecked()) << "the press itself changes nothing";
    QTest::mouseRelease(window->spbtn1, Qt::LeftButton);
    EXPECT_FALSE(window->spbtn1->isChecked());
}

// The drop-down's item at index chosen with the mouse, as a user picks it.
void Choose(QComboBox* box, int index)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* items = box->view();
    QTRY_VERIFY(items->isVisible());
    // The popup takes no click as soon as it opens (that is the click that opened it), so
    // the item is picked with the keys.
    QTest::keyClick(items, Qt::Key_Home);
    for (int step = 0; step < index; ++step)
        QTest::keyClick(items, Qt::Key_Down);
    QTest::keyClick(items, Qt::Key_Return);
    QTRY_VERIFY(!items->isVisible());
}

class SortChoiceTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/shots");
        WriteSettings("[List]\nSortOrder=0\n");
    }
    // Files with their modification times (minutes after a start) and capture times (in
    // their EXIF, hours after the start; none for a negative one).
    void Make(const std::string& name, int modifiedMinutes, int capturedHours = -1) const
    {
        const std::string path = temp / ("desk/shots/" + name);
        std::string bytes = "not an image";
        if (capturedHours >= 0)
            bytes = images::Jpeg(images::ExifBlock(
                { "2023:10:01 " + std::to_string(10 + capturedHours) + ":00:00", "", "" }));
        temp.makeFile("desk/shots/" + name, bytes);
        SetModificationTime(path, LocalSeconds(2024, 1, 1, 0, modifiedMinutes));
    }
    void Show()
    {
        Open();
        ListFolder("desk/shots");
    }
};

TEST_F(SortChoiceTest, EachChoiceSortsAtOnceAndTheButtonsSetIt)
{
    for (const char* name : { "shot10.txt", "shot9.bmp", "shot1.txt", "shot2.bmp" })
        temp.makeFile(std::string("desk/shots/") + name);
    Show();
    QComboBox* box = window->sortsel;
    QStringList items;
    for (int index = 0; index < box->count(); ++index)
        items << box->itemText(index);
    EXPECT_EQ(
        items, QStringList({ "名前", "名前（数字は数値順）", "拡張子", "更新日時", "撮影日時" }));
    EXPECT_EQ(box->currentIndex(), -1) << "the folder's own order";

    const std::vector<std::string> natural
        = { "shot1.txt", "shot2.bmp", "shot9.bmp", "shot10.txt" };
    Choose(box, 1);
    EXPECT_EQ(Names(), natural);
    EXPECT_FALSE(window->spbtn1->isChecked());
    EXPECT_FALSE(window->spbtn2->isChecked());
    QTest::mouseClick(window->spbtn3, Qt::LeftButton);
    EXPECT_EQ(Names(), Reversed(natural));
    QTest::mouseClick(window->spbtn3, Qt::LeftButton);

    // The buttons stay, and the drop-down shows what they chose.
    QTest::mouseClick(window->spbtn1, Qt::LeftButton);
    EXPECT_EQ(box->currentText(), "名前");
    EXPECT_EQ(Names(),
        (std::vector<std::string> { "shot1.txt", "shot10.txt", "shot2.bmp", "shot9.bmp" }));
    QTest::mouseClick(window->spbtn2, Qt::LeftButton);
    EXPECT_EQ(box->currentText(), "拡張子");
    QTest::mouseClick(window->spbtn2, Qt::LeftButton);
    EXPECT_EQ(box->currentIndex(), -1);
    // Chosen in the drop-down, the name and extension orders put their buttons down.
    Choose(box, 2);
    EXPECT_TRUE(window->spbtn2->isChecked());
    EXPECT_EQ(Names(),
        (std::vector<std::string> { "shot2.bmp", "shot9.bmp", "shot1.txt", "shot10.txt" }));
    Choose(box, 0);
    EXPECT_TRUE(window->spbtn1->isChecked());
    EXPECT_FALSE(window->spbtn2->isChecked());
}

TEST_F(SortChoiceTest, TimesOrderTheListAndEqualTimesGoByNaturalName)
{
    // Captured in the order c, a, b; modified in the order b, (a10, a9 at once), c.
    Make("a10.jpg", 5, 2);
    Make("a9.jpg", 5, 3);
    Make("b.jpg", 1);
    Make("c.jpg", 9, 1);
    Show();
    Choose(window->sortsel, 3);
    EXPECT_EQ(Names(), (std::vector<std::string> { "b.jpg", "a9.jpg", "a10.jpg", "c.jpg" }));
    // b has no metadata: its modification time, the latest.
    Choose(window->sortsel, 4);
    EXPECT_EQ(Names(), (std::vector<std::string> { "c.jpg", "a10.jpg", "a9.jpg", "b.jpg" }));
    QTest::mouseClick(window->spbtn3, Qt::LeftButton);
    EXPECT_EQ(Names(), (std::vector<std::string> { "b.jpg", "a9.jpg", "a10.jpg", "c.jpg" }));

    // Kept in the settings, and applied to the next listing.
    window->close();
    EXPECT_NE(temp.read("program/Sekvan.INI").find("\nSortOrder=5\nSortDescending=1\n"),
        std::string::npos);
    window.reset();
    Show();
    EXPECT_EQ(window->sortsel->currentText(), "撮影日時");
    EXPECT_EQ(Names(), (std::vector<std::string> { "b.jpg", "a9.jpg", "a10.jpg", "c.jpg" }));
}

TEST_F(SortChoiceTest, StoppingTheReadingKeepsTheListAndTheChoice)
{
    for (int file = 0; file < 2000; ++file)
        Make("f" + std::to_string(file) + ".jpg", file % 50, file % 7);
    Show();
    Choose(window->sortsel, 1);
    const std::vector<std::string> before = Names();
    const renaming::ProgressTiming normal = renaming::progressTiming;
    renaming::progressTiming = { 0, 0 };
    bool stopped = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!progress || stopped)
            return;
        if (QPushButton* stop = progress->findChild<QPushButton*>()) {
            EXPECT_EQ(stop->text(), "中止");
            stopped = true;
            QTest::mouseClick(stop, Qt::LeftButton);
        }
    });
    answer.start(0);
    Choose(window->sortsel, 4);
    renaming::progressTiming = normal;
    EXPECT_TRUE(stopped);
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(window->sortsel->currentIndex(), 1);
}

} // namespace
