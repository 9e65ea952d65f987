/*
 * Drives the check list through its model calls and through real clicks and keys on a shown view.
 * The fixture records each row passed to OnChange, so the tests can compare which entries were
 * reported and in what order, and clear the record before the step they look at. The later tests
 * replace or reorder the names and check that marks, selection, focus and scroll position follow
 * the entries and not the row numbers.
 */
#include "app/CheckList.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

std::vector<std::string> Names(std::initializer_list<const char*> names)
{
    return { names.begin(), names.end() };
}

class CheckListTest : public testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<TCheckListView>();
        view->resize(200, 300);
        view->show();
        // Clicks and paint counts need a window that is really on screen, with its rows laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->OnChange = [this](int row) { reports.push_back(row); };
    }

    // The result is in viewport coordinates, which is why Click sends its event to the viewport
    // and not to the view.
    QPoint Center(int row) const { return view->visualRect(view->Items()->index(row)).center(); }
    void Click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, Center(row));
    }

    std::unique_ptr<TCheckListView> view;
    std::vector<int> reports;
};

TEST_F(CheckListTest, ModelStaysConsistentThroughEveryChange)
{
    // Checks the model's signals and indexes on every change and aborts at the first broken rule.
    QAbstractItemModelTester tester(
        view->Items(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    TCheckListModel* items = view->Items();
    items->Append(Names({ "c", "a", "b" }));
    items->Append(Names({ "d" }));
    items->SetChecked(1, true);
    // Each number is the old row that moves to that place: from c, a, b, d the list 1, 2, 0, 3
    // makes a, b, c, d. The mark set on old row 1 is therefore found on row 0.
    items->Reorder({ 1, 2, 0, 3 });
    EXPECT_EQ(items->Captions(), Names({ "a", "b", "c", "d" }));
    EXPECT_TRUE(items->Checked(0)) << "the mark travels with its entry";
    items->BeginBulkMarks();
    for (int row = 0; row < items->Count(); ++row)
        items->SetChecked(row, true);
    items->EndBulkMarks();
    // The way a delegate changes a check box, as opposed to SetChecked.
    items->setData(items->index(2), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(items->Checked(2));
    items->Clear();
    EXPECT_EQ(items->Count(), 0);
}

TEST_F(CheckListTest, EntriesShowTheirNamesAndChecks)
{
    // A name that does not decode is kept as it is and shown with a replacement character.
    view->Items()->Append({ "plain.txt", std::string("bad\xff.bmp") });
    const QModelIndex second = view->Items()->index(1);
    EXPECT_EQ(view->Caption(1), std::string("bad\xff.bmp"));
    // The single byte ff is shown as U+FFFD, whose UTF-8 form is ef bf bd.
    EXPECT_EQ(second.data().toString(), QString::fromUtf8("bad\xef\xbf\xbd.bmp"));
    EXPECT_EQ(second.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(second.flags().testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(second.flags().testFlag(Qt::ItemIsEditable));
}

TEST_F(CheckListTest, ReportsEachEntryOnceTheLoserFirst)
{
    view->Items()->Append(Names({ "a", "b", "c", "d" }));
    view->setFocus();
    EXPECT_TRUE(reports.empty()) << "gaining the focus focuses no entry";

    Click(0);
    // No entry had the focus before, so there is no loser to report. Selection and focus both
    // change, yet the row comes once.
    EXPECT_EQ(reports, std::vector<int>({ 0 }));
    EXPECT_EQ(view->Selected(), 0);
    EXPECT_EQ(view->Focused(), 0);

    reports.clear();
    Click(2);
    // Row 0 loses selection and focus and comes before row 2, which gains them.
    EXPECT_EQ(reports, std::vector<int>({ 0, 2 }));

    reports.clear();
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(reports, std::vector<int>({ 2, 3 }));

    reports.clear();
    view->SetChecked(1, true);
    view->SetChecked(1, true);
    EXPECT_EQ(reports, std::vector<int>({ 1 })) << "only a change is reported";
}

TEST_F(CheckListTest, ClickingTheCheckBoxMarksTheEntry)
{
    view->Items()->Append(Names({ "a", "b" }));
    const QRect row = view->visualRect(view->Items()->index(1));
    // The check box sits at the left of the row.
    QTest::mouseClick(
        view->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 8, row.center().y()));
    EXPECT_TRUE(view->Checked(1));
    EXPECT_EQ(reports.back(), 1);
}

TEST_F(CheckListTest, BulkMarksRepaintOnce)
{
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back("n" + std::to_string(i));
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Returning false lets the event go on, so the view still paints while it is counted.
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    view->viewport()->installEventFilter(&counter);
    view->Items()->Append(std::move(names));
    // The list is laid out and painted with its new rows before the marks change.
    QTRY_VERIFY(counter.paints > 0);
    counter.paints = 0;
    // The spy starts after the rows were appended and painted, so it counts only what the marks
    // cause.
    QSignalSpy changed(view->Items(), &QAbstractItemModel::dataChanged);
    view->Items()->BeginBulkMarks();
    for (int row = 0; row < view->Count(); ++row)
        view->SetChecked(row, true);
    view->Items()->EndBulkMarks();
    // The thousand changes are gathered into one signal, sent by the time EndBulkMarks returns.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reports.size(), 1000u) << "every entry is still reported";
    QApplication::processEvents();
    // The number of paint events is up to the platform, so only a lower limit is set; the single
    // dataChanged above stands for the single repaint.
    EXPECT_GE(counter.paints, 1) << "the marks are painted";
    view->viewport()->removeEventFilter(&counter);
}

TEST_F(CheckListTest, ReorderKeepsSelectionFocusAndMarksOnTheirEntries)
{
    view->Items()->Append(Names({ "c", "a", "b" }));
    view->SetChecked(0, true);
    Click(0);
    reports.clear();
    TCheckListModel* items = view->Items();
    // Old row 0, the marked and focused c, goes to row 2.
    items->Reorder({ 1, 2, 0 });
    ASSERT_EQ(items->Captions(), Names({ "a", "b", "c" }));
    EXPECT_EQ(view->Selected(), 2);
    EXPECT_EQ(view->Focused(), 2);
    EXPECT_TRUE(view->Checked(2));
    EXPECT_TRUE(reports.empty()) << "moving entries changes no entry's state";
}

// The folder read again: every case of CompareLists goes through the model and the view, a
// tester watching, and the entries that stay keep their marks, selection and focus.
TEST_F(CheckListTest, NamesReadAgainKeepMarksSelectionAndFocusOnTheirEntries)
{
    QAbstractItemModelTester tester(
        view->Items(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Case {
        const char* what;
        std::vector<std::string> after;
    };
    // The marked b and d and the focused e are in every list, since an entry that goes away could
    // not keep its state. In the renamed case c is gone and x appears at another place.
    const Case cases[] = {
        { "created", Names({ "a", "b", "b2", "c", "d", "e" }) },
        { "removed", Names({ "b", "d", "e" }) },
        { "renamed", Names({ "a", "b", "d", "e", "x" }) },
        { "reordered", Names({ "e", "d", "c", "b", "a" }) },
    };
    for (const Case& c : cases) {
        view->Items()->Clear();
        view->Items()->Append(Names({ "a", "b", "c", "d", "e" }));
        view->SetChecked(1, true); // b
        view->SetChecked(3, true); // d
        Click(4); // e
        reports.clear();
        const std::uint64_t version = view->Items()->Version();
        // The copy is given away while CompareLists reads c.after, so the order in which the
        // arguments are evaluated does not matter.
        std::vector<std::string> after = c.after;
        view->ShowNames(
            std::move(after), listing::CompareLists(view->Items()->Captions(), c.after));
        EXPECT_EQ(view->Items()->Captions(), c.after) << c.what;
        // The version has to grow even when the same names only change places.
        EXPECT_GT(view->Items()->Version(), version) << c.what;
        for (int row = 0; row < view->Count(); ++row) {
            const bool marked = view->Caption(row) == "b" || view->Caption(row) == "d";
            EXPECT_EQ(view->Checked(row), marked) << c.what << ": " << view->Caption(row);
        }
        ASSERT_GE(view->Focused(), 0) << c.what;
        EXPECT_EQ(view->Caption(view->Focused()), "e") << c.what;
        // The selection must sit on the same entry as the focus, not stay behind on the old row.
        EXPECT_EQ(view->Selected(), view->Focused()) << c.what;
        EXPECT_TRUE(reports.empty()) << c.what << ": no entry's state changed";
    }
    // Nothing changed: nothing is told.
    QSignalSpy resets(view->Items(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(view->Items(), &QAbstractItemModel::rowsInserted);
    std::vector<std::string> same = view->Items()->Captions();
    view->ShowNames(std::move(same), listing::CompareLists(view->Items()->Captions(), same));
    EXPECT_EQ(resets.count() + inserts.count(), 0);
}

TEST_F(CheckListTest, NamesReadAgainKeepTheEntryAtTheTop)
{
    std::vector<std::string> names;
    // Starting at 1000 makes row 100 the entry n1100, the one followed below.
    for (int i = 0; i < 200; ++i)
        names.push_back("n" + std::to_string(1000 + i));
    view->Items()->Append(std::vector<std::string>(names));
    view->scrollTo(view->Items()->index(100), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(view->indexAt(QPoint(0, 0)).row(), 100);
    // Ten new names above the top, and (a burst) a hundred runs of them: the top stays.
    for (const int step : { 20, 2 }) {
        std::vector<std::string> after;
        // With step 20 new names go in before i = 0, 20 and so on to 100, six of them ahead of
        // n1100, which moves from row 100 to 106. The second round reads the first 200 of those
        // 210 names; 54 more go in ahead, moving it to 160, and the last ten names drop out.
        for (int i = 0; i < 200; ++i) {
            if (i % step == 0)
                after.push_back("m" + std::to_string(step) + "_" + std::to_string(i));
            after.push_back(names[static_cast<std::size_t>(i)]);
        }
        // Kept before after is moved away; it serves the comparison, the check and the next round.
        names = after;
        view->ShowNames(std::move(after), listing::CompareLists(view->Items()->Captions(), names));
        ASSERT_EQ(view->Items()->Captions(), names);
        EXPECT_EQ(view->Caption(view->indexAt(QPoint(0, 0)).row()), "n1100") << step;
    }
}

TEST_F(CheckListTest, KeyHandlersMayReplaceTheKey)
{
    view->Items()->Append(Names({ "a", "b", "c" }));
    Click(0);
    std::vector<char32_t> pressed;
    // The key comes by reference, and the view acts on what the handler leaves in it: X moves the
    // focus down like the arrow key.
    view->OnKeyDown = [](int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_X)
            key = Qt::Key_Down;
    };
    // Setting the character to 0 drops it.
    view->OnKeyPress = [&](char32_t& key) {
        pressed.push_back(key);
        key = 0;
    };
    QTest::keyClick(view.get(), Qt::Key_X);
    EXPECT_EQ(view->Focused(), 1);
    // The character still arrives as x, though the key was replaced.
    EXPECT_EQ(pressed, std::vector<char32_t>({ U'x' }));
    // The dropped character starts no keyboard search.
    QTest::keyClick(view.get(), Qt::Key_C);
    // Had the character gone through, the list's keyboard search would have jumped to c in row 2.
    EXPECT_EQ(view->Focused(), 1);
}

} // namespace
