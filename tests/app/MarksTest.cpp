/*
 * Checks how clicks, keys and the two mark buttons change the marks in the list, and how the
 * global anchor LastIndex moves with them. Every test starts with the files f0 to f7 in name
 * order, so a row's number is also its file's digit. A step with Shift inverts the entries from
 * the anchor to the row reached, both ends included, and the anchor then moves to that row.
 */
#include "MainWindowFixture.h"

#include <QTest>
#include <QToolButton>

namespace {

class MarksTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/shots");
        temp.makeFolder("desk/empty");
        for (int i = 0; i < 8; ++i)
            temp.makeFile("desk/shots/f" + std::to_string(i));
        Open();
        ListFolder("desk/shots");
        // Start from name order so positions are easy to read.
        QTest::mouseClick(window->spbtn1, Qt::LeftButton);
    }

    void Click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        TCheckListView* list = window->listview;
        // visualRect gives viewport coordinates, so the click has to go to the viewport and not to
        // the list.
        const QPoint center = list->visualRect(list->Items()->index(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, center);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(window->listview, key, modifiers);
    }
    std::vector<int> Marked() const
    {
        std::vector<int> marked;
        for (int i = 0; i < window->listview->Count(); ++i) {
            if (window->listview->Checked(i))
                marked.push_back(i);
        }
        return marked;
    }
    // Adds marks only; rows that are not named keep the state they have.
    void SetMarks(std::initializer_list<int> rows)
    {
        for (int row : rows)
            window->listview->SetChecked(row, true);
    }
};

TEST_F(MarksTest, ShiftMarksRangesFromTheAnchor)
{
    // The first Shift report only sets the anchor.
    Click(2, Qt::ShiftModifier);
    EXPECT_TRUE(Marked().empty());
    EXPECT_EQ(LastIndex, 2);

    Click(5, Qt::ShiftModifier);
    EXPECT_EQ(Marked(), std::vector<int>({ 2, 3, 4, 5 }));
    EXPECT_EQ(LastIndex, 5);

    Click(0, Qt::ShiftModifier);
    // Rows 2 to 5 were marked and go off, rows 0 and 1 were not and come on.
    EXPECT_EQ(Marked(), std::vector<int>({ 0, 1 })) << "0 to 5 inverted";
    EXPECT_EQ(LastIndex, 0);

    // Without Shift the anchor only follows the focus.
    Click(3);
    EXPECT_EQ(Marked(), std::vector<int>({ 0, 1 }));
    EXPECT_EQ(LastIndex, 3);

    // The key moves from row 3 to row 4, and both were unmarked, so the range adds them to 0 and
    // 1.
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Marked(), std::vector<int>({ 0, 1, 3, 4 }));
    EXPECT_EQ(LastIndex, 4);
}

TEST_F(MarksTest, AnchorBeyondTheEndInvertsUpToTheLastEntry)
{
    // The last row is 7, so the range from 5 to 100 is cut to 5 to 7.
    LastIndex = 100;
    Click(5, Qt::ShiftModifier);
    EXPECT_EQ(Marked(), std::vector<int>({ 5, 6, 7 }));
    EXPECT_EQ(LastIndex, 5);
}

TEST_F(MarksTest, AnchorKeepsItsNumberThroughSortAndListing)
{
    Click(6);
    // Reversing the order takes f6 from row 6 to row 1, yet the anchor stays 6: it is a row number
    // and does not follow a file.
    QTest::mouseClick(window->spbtn3, Qt::LeftButton);
    EXPECT_EQ(LastIndex, 6);
    QTest::mouseClick(window->rfbtn, Qt::LeftButton);
    EXPECT_EQ(LastIndex, 6);
}

TEST_F(MarksTest, SpaceInvertsTheSelectedEntryAndMovesDown)
{
    Click(3);
    Key(Qt::Key_Space);
    EXPECT_EQ(Marked(), std::vector<int>({ 3 }));
    EXPECT_EQ(window->listview->Selected(), 4);
    EXPECT_EQ(LastIndex, 4) << "the move down moves the anchor, the mark does not";
    Key(Qt::Key_Space);
    EXPECT_EQ(Marked(), std::vector<int>({ 3, 4 }));
}

TEST_F(MarksTest, SpaceOnTheLastEntryStaysThere)
{
    Click(7);
    Key(Qt::Key_Space);
    EXPECT_EQ(Marked(), std::vector<int>({ 7 }));
    EXPECT_EQ(window->listview->Selected(), 7);
    // The selection had nowhere to go, so the second Space meets row 7 again and takes its mark
    // off.
    Key(Qt::Key_Space);
    EXPECT_TRUE(Marked().empty());
}

TEST_F(MarksTest, SpaceWithShiftMarksTheRangeToTheNextEntry)
{
    // The plain click puts the anchor on row 2, where the range of the later move begins.
    Click(2);
    Key(Qt::Key_Space, Qt::ShiftModifier);
    // 2 inverted by the Space, then 2 and 3 by the range of the move down.
    EXPECT_EQ(Marked(), std::vector<int>({ 3 }));
}

TEST_F(MarksTest, SpaceWithNothingSelectedMarksNothing)
{
    // Focus without a click leaves no entry selected, so the Space has nothing to invert.
    window->listview->setFocus();
    Key(Qt::Key_Space);
    EXPECT_TRUE(Marked().empty());
    EXPECT_EQ(window->listview->Selected(), -1);
}

TEST_F(MarksTest, MarkAllClearsWhenAnyIsMarked)
{
    // One mark among eight is enough for the button to clear. With none left the next click marks
    // all eight, and the third clears them again.
    SetMarks({ 7 });
    QTest::mouseClick(window->mkbtn1, Qt::LeftButton);
    EXPECT_TRUE(Marked().empty());
    QTest::mouseClick(window->mkbtn1, Qt::LeftButton);
    EXPECT_EQ(Marked().size(), 8u);
    QTest::mouseClick(window->mkbtn1, Qt::LeftButton);
    EXPECT_TRUE(Marked().empty());
    EXPECT_EQ(window->focusWidget(), window->listview);
}

TEST_F(MarksTest, InvertTwiceRestoresTheMarks)
{
    SetMarks({ 1, 4 });
    QTest::mouseClick(window->mkbtn2, Qt::LeftButton);
    EXPECT_EQ(Marked(), std::vector<int>({ 0, 2, 3, 5, 6, 7 }));
    QTest::mouseClick(window->mkbtn2, Qt::LeftButton);
    EXPECT_EQ(Marked(), std::vector<int>({ 1, 4 }));
}

TEST_F(MarksTest, ButtonsNeverMoveTheAnchor)
{
    Click(4);
    ASSERT_EQ(LastIndex, 4);
    QTest::mouseClick(window->mkbtn1, Qt::LeftButton);
    QTest::mouseClick(window->mkbtn2, Qt::LeftButton);
    QTest::mouseClick(window->mkbtn1, Qt::LeftButton);
    EXPECT_EQ(LastIndex, 4);
    // MarkLock has to be 0 again when the buttons are done.
    EXPECT_EQ(MarkLock, 0);
}

TEST_F(MarksTest, ButtonsOnAnEmptyListOnlyFocusIt)
{
    ListFolder("desk/empty");
    ASSERT_EQ(window->listview->Count(), 0);
    QTest::mouseClick(window->mkbtn1, Qt::LeftButton);
    QTest::mouseClick(window->mkbtn2, Qt::LeftButton);
    EXPECT_EQ(window->listview->Count(), 0);
    EXPECT_EQ(window->focusWidget(), window->listview);
    // LastIndex is a global and outlives a window, so this -1 has to hold whatever row an earlier
    // test in the same process left in it.
    EXPECT_EQ(LastIndex, -1);
}

} // namespace
