#include "MainWindowFixture.h"

#include "core/FileSearch.h"

#include <QTest>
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

} // namespace
