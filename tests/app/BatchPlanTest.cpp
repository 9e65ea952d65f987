// The batch mode's plan is the preview's: the same folder and options, set once through the
// window's controls and once as the batch mode's options, give the same rows.

#include "MainWindowFixture.h"

#include "app/CheckList.h"
#include "batch/BatchRename.h"
#include "core/RenamePlan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// One row of a plan, with the name of what holds its new name.
struct Row {
    // Names stand here in place of the planner's indexes, so rows built from two separately made
    // file lists can be compared directly.
    std::string oldName;
    std::string newName;
    planning::State state;
    // Empty when nothing holds the new name.
    std::string holder;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Row's namespace; a
// failed comparison then prints readable rows.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.oldName << " -> " << row.newName << " : " << planning::StateText(row.state) << " ("
         << row.holder << ")";
}

// Turns a planned name's holder index into a name. A negative index means no holder, one below
// files.size() is a listed file, and the rest count on into beside: with 12 files, 11 is the last
// file and 12 is beside[0]. Both lists must be in the order the plan was made with.
std::string holderOf(
    int holder, const std::vector<std::string>& files, const std::vector<std::string>& beside)
{
    if (holder < 0)
        return {};
    const auto count = static_cast<int>(files.size());
    return holder < count ? files[static_cast<std::size_t>(holder)]
                          : beside[static_cast<std::size_t>(holder - count)];
}

class BatchPlanTest : public MainWindowFixture { };

TEST_F(BatchPlanTest, TheBatchModesPlanIsThePreviews)
{
    // One folder serves all the cases, so its names cover several at once: a byte that is not
    // valid UTF-8, full-width letters for the half-width case, and 1.png beside 2.png for the
    // chain.
    temp.makeFolder("desk/shots");
    for (const char* name : { "CAP00012.BMP", "CAP00013.BMP", "img2.png", "img10.png", "a.bmp",
             "Pic.PNG", "shot99.png", "\xff.bmp", "ＡＢ.jpg", "x.txt", "1.png", "2.png" })
        temp.makeFile(std::string("desk/shots/") + name);
    // A folder named like a picture. It comes after the files in the holder numbering, so it can
    // be a holder only through the beside list.
    temp.makeFolder("desk/shots/shot00.png");

    struct Case {
        const char* what;
        std::function<void()> setWindow;
        std::vector<std::string> options;
    };
    // Each case sets the same rule twice and must be changed on both sides together. The lambdas
    // read the window member when they are called, so they act on the window opened for their own
    // case.
    const Case cases[] = {
        { "keep the back beside a text",
            [&] {
                // The page picks the rule: 0 goes with --keep, 1 with --serial, 2 with --case and
                // 3 with --date.
                window->PageControl1->setCurrentIndex(0);
                window->fedit1->setText("scene");
                window->zcnt1->setValue(5);
            },
            { "--keep", "back", "--chars", "5", "--text", "scene" } },
        { "keep the front, one extension",
            [&] {
                window->PageControl1->setCurrentIndex(0);
                window->fchk1->setChecked(true);
                window->fedit1->setText("_");
                window->zcnt1->setValue(3);
                window->exchk1->setChecked(true);
                window->exedit1->setText("jpg");
            },
            { "--keep", "front", "--chars", "3", "--text", "_", "--ext", "jpg" } },
        { "numbers that wrap into names held, behind the text, numbered extensions",
            [&] {
                window->PageControl1->setCurrentIndex(1);
                window->fedit2->setText("shot");
                // Two digits are set here but the options give no --digits, so the case also
                // relies on the batch mode's own default.
                window->zcnt2->setValue(2);
                // From 98 two digits last for 98 and 99 only, so the third name already wraps.
                window->zcnt3->setValue(98);
                window->exchk1->setChecked(true);
                window->exsel2->setChecked(true);
                window->excnt1->setValue(1);
                window->exno1->setValue(5);
            },
            { "--serial", "shot", "--start", "98", "--ext-number", "1", "5" } },
        { "no number, the text behind, in natural order descending",
            [&] {
                window->PageControl1->setCurrentIndex(1);
                window->fedit2->setText("shot");
                window->nochk->setChecked(false);
                window->fchk4->setChecked(true);
                window->sortsel->setCurrentIndex(1);
                // Setting the index from code does not emit activated, which Qt keeps for a user's
                // choice, so the signal is emitted by hand.
                window->sortsel->activated(1);
                window->spbtn3->click();
            },
            { "--serial", "shot", "--no-number", "--number-first", "--order", "natural",
                "--descending" } },
        { "upper case with half-width letters, over a filter",
            [&] {
                window->PageControl1->setCurrentIndex(2);
                window->cchk1->setChecked(true);
                window->wchk1->setChecked(true);
                window->fltedit->setText("*.png;*.jpg");
                window->ApplyFilter();
            },
            { "--case", "upper", "--half-width-ascii", "--filter", "*.png;*.jpg" } },
        { "dates of the capture times with ties numbered, a numbered extension",
            [&] {
                window->PageControl1->setCurrentIndex(3);
                window->findChild<QLineEdit*>("dedit1")->setText("%Y-%m-%d");
                // The space at the end belongs to the text and has to survive both ways in.
                window->findChild<QLineEdit*>("dedit0")->setText("day ");
                window->findChild<QSpinBox*>("dcnt1")->setValue(2);
                window->exchk1->setChecked(true);
                window->exsel2->setChecked(true);
                // exno1 keeps its start value, which the options spell out as 0.
                window->excnt1->setValue(2);
            },
            { "--date", "%Y-%m-%d", "--before", "day ", "--ties", "2", "--ext-number", "2", "0" } },
        { "a chain resolved, over a filter",
            [&] {
                window->PageControl1->setCurrentIndex(1);
                window->fedit2->setText("");
                window->zcnt2->setValue(1);
                window->zcnt3->setValue(2);
                window->chainchk->setChecked(true);
                // One character before .png leaves 1.png and 2.png. Numbered from 2, 1.png becomes
                // 2.png while that name is still held by a file that itself moves on to 3.png.
                window->fltedit->setText("?.png");
                window->ApplyFilter();
            },
            { "--serial", "", "--digits", "1", "--start", "2", "--resolve-chains", "--filter",
                "?.png" } },
        { "lower case in extension order",
            [&] {
                window->PageControl1->setCurrentIndex(2);
                window->cchk2->setChecked(true);
                window->sortsel->setCurrentIndex(2);
                window->sortsel->activated(2);
            },
            { "--case", "lower", "--order", "ext" } },
    };
    for (const Case& c : cases) {
        // Every case starts from the window's own start: a new window on the folder.
        Open();
        ListFolder("desk/shots");
        c.setWindow();
        QTest::mouseClick(window->mkbtn1, Qt::LeftButton);
        planning::Planner planner;
        const TRuleTab* tab = window->SelectedRule();
        ASSERT_NE(tab, nullptr) << c.what;
        // The result is a reference, so the planner stays alive beside it until the last
        // comparison.
        const planning::Plan& shown = window->PlanRun(*tab, planner);
        // Subfolders first, then the files the filter hides: holder indexes past the captions run
        // through both in this order. A hidden file still occupies its name.
        std::vector<std::string> windowBeside = window->Subfolders();
        const std::vector<std::string> captions = Names();
        windowBeside.insert(
            windowBeside.end(), window->HiddenFiles().begin(), window->HiddenFiles().end());
        std::vector<Row> windowRows;
        for (const planning::PlannedName& planned : shown.names)
            windowRows.push_back({ captions[static_cast<std::size_t>(planned.entry)],
                planned.newName, planned.state, holderOf(planned.holder, captions, windowBeside) });

        // The arguments go through ReadRequest as a command line's would, the folder last, so the
        // reading of the options is tested along with the plan.
        std::vector<std::string> arguments = { "rename" };
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(temp / "desk/shots");
        const batch::Request request = batch::ReadRequest(arguments);
        ASSERT_EQ(request.error, "") << c.what;
        const batch::FolderPlan planned = batch::PlanFolder(request.rename);
        std::vector<Row> batchRows;
        for (const planning::PlannedName& name : planned.plan.names)
            batchRows.push_back({ planned.files[static_cast<std::size_t>(name.entry)], name.newName,
                name.state, holderOf(name.holder, planned.files, planned.beside) });
        // The order of the rows counts too, which is how a wrong sort order shows.
        EXPECT_EQ(batchRows, windowRows) << c.what;
        // Two empty plans would be equal and prove nothing.
        EXPECT_FALSE(batchRows.empty()) << c.what;
        // The rows do not show these totals. Of the renaming order only the number of steps is
        // compared.
        EXPECT_EQ(planned.plan.changes, shown.changes) << c.what;
        EXPECT_EQ(planned.plan.wraps, shown.wraps) << c.what;
        EXPECT_EQ(planned.plan.order.steps.size(), shown.order.steps.size()) << c.what;
    }
}

} // namespace
