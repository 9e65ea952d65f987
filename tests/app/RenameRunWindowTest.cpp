/*
 * Whole rename runs are played here through the main window: files are made and listed, marks and
 * fields set, a run button clicked, and then the files on disk and the list are checked. The click
 * does not return until the run is over, so a ModalScript answers the windows that the run opens,
 * and its answers must be queued before RunWith. The listed folder is shared with the program
 * through the globals CurDir and CurPath. Each file's content tells its first name, so it can be
 * recognised under any later one. The last tests check the enabling of controls and the planned
 * names without running anything.
 */
#include "app/CheckList.h"
#include "app/RuleTab.h"
#include "app/SpinEdit.h"
#include "app/rendialog.h"
#include "app/renfile.h"
#include "core/RenameRun.h"

#include "TempFolder.h"
#include "TestShellNamespace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Answers the modal windows of a run in order. Each answer gets the active modal window and
// returns false while it is not ready to answer yet. A window that no answer expects is
// closed, so that a failing test ends instead of hanging.
class ModalScript {
public:
    using Answer = std::function<bool(QWidget* modal)>;

    // A timer with interval 0 fires on every pass of the event loop, also in the nested loop of a
    // modal window. That is how the script gets a turn while the run is blocked in its question.
    ModalScript()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    void Add(Answer answer) { m_answers.push_back(std::move(answer)); }
    bool Done() const { return m_answers.empty(); }
    int Unexpected() const { return m_unexpected; }

private:
    // Looks at the modal window in front and tries the first answer on it. An answer that returns
    // false stays at the front and is tried again at the next timeout.
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || m_busy)
            return;
        // An answer clicks and types, which may process events and fire the timer again. Without
        // the flag the same answer could be started a second time inside itself.
        m_busy = true;
        if (m_answers.empty()) {
            // A window that stays open is counted again at each poll, so the count tells whether
            // there was an unexpected window, not how many.
            ++m_unexpected;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        } else if (m_answers.front()(modal)) {
            // Removed after the call, so the function object stays alive while it runs.
            m_answers.pop_front();
        }
        m_busy = false;
    }

    QTimer m_timer;
    std::deque<Answer> m_answers;
    int m_unexpected = 0;
    bool m_busy = false;
};

// Clicks one button of a message box. For a window of another kind it records the failure and
// still returns true, so that the script moves on and does not try the same answer for good.
ModalScript::Answer Confirm(QMessageBox::StandardButton answer)
{
    return [answer](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        EXPECT_NE(box, nullptr);
        if (!box)
            return true;
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
        return true;
    };
}

// A copy of what the dialog showed, since the checks come after the run, when the dialog has been
// used again or closed.
struct Asked {
    QString title;
    QString oldName;
    QString newName;
    QString reason; ///< the failure mode's reason line
};

// Answers the rename dialog with button ("b1", "b2", "b3"), typing edited into Edit1 first
// when given; what the dialog showed goes to seen.
ModalScript::Answer Dialog(
    const char* button, std::vector<Asked>* seen = nullptr, QString edited = {})
{
    // Everything is captured by value, seen as a pointer, so the caller's vector has to live until
    // the run is over.
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<Trendiag*>(modal);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return true;
        // b1 is enabled for a taken name and disabled after a failure, so it tells which group of
        // the dialog is in use.
        const bool taken = dialog->b1->isEnabled();
        // A panel elides a long name; its tooltip holds it whole.
        const auto whole = [](const QLabel* panel) {
            return panel->toolTip().isEmpty() ? panel->text() : panel->toolTip();
        };
        if (seen) {
            seen->push_back(
                { dialog->windowTitle(), taken ? whole(dialog->Panel1) : whole(dialog->Panel2),
                    taken ? dialog->Edit1->text() : whole(dialog->Panel3),
                    taken ? QString() : dialog->Reason->text() });
        }
        // Typed after the dialog's state was recorded, so seen holds the name as it was offered,
        // not as it was edited.
        if (!edited.isEmpty()) {
            dialog->Edit1->selectAll();
            QTest::keyClicks(dialog->Edit1, edited);
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        return true;
    };
}

const QString kTakenTitle = QStringLiteral("重複するファイル名が有ります。");
const QString kFailedTitle = QStringLiteral("ファイル名変更に失敗しました。");

// A main window and the rename dialog, as the program makes them, over a temporary folder.
class RenameRunWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the window is made, so that the window works with the temporary
        // settings and not with the user's.
        TSekvaname::SetSettingsFolders(m_settings.path(), m_settings.path());
        m_window = std::make_unique<TSekvaname>();
        // Nothing passes the dialog to the window. Making it is enough, as it puts itself into the
        // global rendiag.
        m_dialog = std::make_unique<Trendiag>();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }
    void TearDown() override
    {
        // Taken down in the reverse order of making, the dialog before the window.
        m_dialog.reset();
        m_window.reset();
    }

    // Makes the files, lists the folder as the tree's change report does and sorts by name.
    void Show(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            m_folder.makeFile(name, "content of " + name);
        // The run works in the folder named by these globals, not in one handed to it, so they
        // must be set along with the listing.
        CurDir = m_folder.bare();
        CurPath = m_folder.path();
        m_window->ListFolderFiles(CurPath);
        // Clicked just when it is not on yet, because a test may show the folder more than once.
        if (!m_window->spbtn1->isChecked())
            QTest::mouseClick(m_window->spbtn1, Qt::LeftButton);
    }
    TCheckListView& List() const { return *m_window->listview; }
    // The row of a name, or -1 when it is not listed. Rows depend on the sort order, so tests go
    // by name.
    int Row(const std::string& name) const
    {
        for (int row = 0; row < List().Count(); ++row) {
            if (List().Caption(row) == name)
                return row;
        }
        return -1;
    }
    void Mark(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            // A failed ASSERT here leaves Mark and not the test, so the run would go on with fewer
            // marks and fail in its later checks.
            ASSERT_GE(Row(name), 0) << name;
            List().SetChecked(Row(name), true);
        }
    }
    void MarkAll() { QTest::mouseClick(m_window->mkbtn1, Qt::LeftButton); }
    int MarkCount() const
    {
        int marked = 0;
        for (int row = 0; row < List().Count(); ++row)
            marked += List().Checked(row) ? 1 : 0;
        return marked;
    }

    // Selects the old text first, so that the new text replaces it and is not added to it.
    static void Type(QWidget* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }
    void Tab(int index) { m_window->PageControl1->setCurrentIndex(index); }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Presses a run button and waits until every scripted window has been answered.
    void RunWith(QAbstractButton* button)
    {
        // Blocks until the run has ended, since the run shows its windows modally. Both checks
        // below are therefore made on a finished script.
        Click(button);
        EXPECT_TRUE(m_script.Done()) << "windows left unanswered";
        EXPECT_EQ(m_script.Unexpected(), 0) << "unexpected windows";
    }

    bool Has(const std::string& name, const std::string& content) const
    {
        // Existence comes first, so that a missing file gives false and is not read.
        return m_folder.exists(name) && m_folder.read(name) == content;
    }
    bool Intact(const std::string& name) const { return Has(name, "content of " + name); }

    // Declared before m_shell, which takes this folder's path in its initializer; members are
    // built in the order of their declaration.
    TempFolder m_settings;
    // The folder tree lists the settings' folder as its desktop, not the user's.
    TestShellNamespace m_shell { m_settings.bare(), m_settings.bare(), {} };
    WorkingFolderGuard m_workingFolder;
    TempFolder m_folder;
    std::unique_ptr<TSekvaname> m_window;
    std::unique_ptr<Trendiag> m_dialog;
    ModalScript m_script;
};

TEST_F(RenameRunWindowTest, NoChangesNothingAndKeepsTheMarks)
{
    Show({ "CAP00012.BMP", "CAP00013.BMP" });
    MarkAll();
    Type(m_window->fedit1, "scene");
    m_script.Add([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        EXPECT_NE(box, nullptr);
        if (!box)
            return true;
        EXPECT_EQ(box->text(), "実行しますか？。");
        EXPECT_EQ(box->windowTitle(), "ファイル名変更");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        // No is the default, so pressing Enter without reading renames nothing.
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        return true;
    });
    RunWith(m_window->goren1);
    EXPECT_TRUE(Intact("CAP00012.BMP"));
    EXPECT_TRUE(Intact("CAP00013.BMP"));
    // An answer of No keeps the marks, unlike a run that went ahead, and the user can change the
    // fields and try again.
    EXPECT_EQ(MarkCount(), 2);
    EXPECT_EQ(m_window->focusWidget(), m_window->listview);
}

TEST_F(RenameRunWindowTest, KeepsFiveFromTheBack)
{
    Show({ "CAP00012.BMP", "CAP00013.BMP", "CAP00014.BMP" });
    MarkAll();
    Type(m_window->fedit1, "scene");
    // Five characters are kept from the end of the name: CAP00012 gives 00012, and with the text
    // in front it becomes scene00012. The extension does not count.
    Type(m_window->zcnt1, "5");
    m_script.Add(Confirm(QMessageBox::Yes));
    RunWith(m_window->goren1);
    EXPECT_TRUE(Has("scene00012.BMP", "content of CAP00012.BMP"));
    EXPECT_TRUE(Has("scene00013.BMP", "content of CAP00013.BMP"));
    EXPECT_TRUE(Has("scene00014.BMP", "content of CAP00014.BMP"));
    EXPECT_FALSE(m_folder.exists("CAP00012.BMP"));
    ASSERT_EQ(List().Count(), 3);
    // The list shows the new names after the run without a refresh by the test, and the marks are
    // gone.
    EXPECT_EQ(List().Caption(0), "scene00012.BMP");
    EXPECT_EQ(MarkCount(), 0);
    EXPECT_EQ(m_window->StatusText(0), "Files: 3");
}

TEST_F(RenameRunWindowTest, AnOutOfRangePlaceCountUsesTheNearestBound)
{
    Show({ "CAP00012.BMP" });
    MarkAll();
    Type(m_window->fedit1, "scene");
    Type(m_window->zcnt1, "0");
    m_script.Add(Confirm(QMessageBox::Yes));
    RunWith(m_window->goren1);
    // Zero is raised to the minimum of 1, in the field as well as in the run. One character kept
    // from CAP00012 is "2", hence scene2.BMP.
    EXPECT_EQ(m_window->zcnt1->text(), "1");
    EXPECT_TRUE(Has("scene2.BMP", "content of CAP00012.BMP"));
}

// While a number is being typed it may be out of range, since cutting it at once would disturb the
// typing. The nearest bound takes its place when the focus leaves the field.
TEST_F(RenameRunWindowTest, ANumberPastABoundIsTakenWhileTypedAndCorrectedOnLeaving)
{
    struct Case {
        const char* name;
        TSpinEdit* spin;
        const char* typed;
        const char* corrected;
    };
    // The cases cover both bounds and two inputs that are no int at all: twenty nines go to the
    // maximum as a value too large, and a lone minus sign goes to the minimum.
    const Case cases[] = {
        { "one digit past the maximum", m_window->zcnt2, "9", "8" },
        { "two digits past the maximum", m_window->zcnt2, "10", "8" },
        { "nine digits past the start number's maximum", m_window->zcnt3, "123456789", "99999999" },
        { "more digits than an integer holds", m_window->exno1, "99999999999999999999",
            "99999999" },
        { "below the minimum", m_window->zcnt1, "0", "1" },
        { "a lone sign", m_window->excnt1, "-", "1" },
        { "within the range", m_window->zcnt1, "200", "200" },
    };
    // Some of these fields start out disabled, and a disabled field can take neither focus nor
    // keys.
    m_window->Panel2->setEnabled(true);
    m_window->excnt1->setEnabled(true);
    m_window->exno1->setEnabled(true);
    for (const Case& c : cases) {
        // Climbs from the field to the page that holds it and brings that page to the front, as a
        // hidden field cannot get the focus. indexOf gives -1 for the parents that are not pages.
        for (QWidget* tab = c.spin->parentWidget(); tab; tab = tab->parentWidget()) {
            if (m_window->PageControl1->indexOf(tab) >= 0)
                m_window->PageControl1->setCurrentWidget(tab);
        }
        Type(c.spin, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.spin->text(), QString::fromLatin1(c.typed)) << c.name;
        // Moving the focus away is what sets off the correction.
        m_window->listview->setFocus();
        EXPECT_EQ(c.spin->text(), QString::fromLatin1(c.corrected)) << c.name;
    }
}

TEST_F(RenameRunWindowTest, ARunReadsATypedNumberAsItsNearestBound)
{
    Show({ "x.bmp" });
    MarkAll();
    Tab(1);
    Type(m_window->fedit2, "shot");
    Type(m_window->zcnt3, "1");
    Type(m_window->zcnt2, "9");
    m_script.Add(Confirm(QMessageBox::Yes));
    RunWith(m_window->goren2);
    // Nine digits are cut to the maximum of 8, so the first number is written as 00000001.
    EXPECT_EQ(m_window->zcnt2->text(), "8");
    EXPECT_TRUE(Has("shot00000001.bmp", "content of x.bmp"));
}

// A number belongs to an entry's place among the marked ones, not to the renames that worked.
// d.bmp gets 004 although 002 and 003 were not used.
TEST_F(RenameRunWindowTest, CountersAdvancePastLeftAndFailedEntries)
{
    // At 252 bytes this name fits the usual limit of 255. Its new name, "shot003." and 250
    // letters, comes to 258 and is refused.
    const std::string longExtension = "c." + std::string(250, 'x');
    Show({ "a.bmp", "b.bmp", longExtension, "d.bmp", "shot002.bmp" });
    // shot002.bmp stays unmarked, so it keeps the name that b.bmp asks for.
    Mark({ "a.bmp", "b.bmp", longExtension, "d.bmp" });
    Tab(1);
    Type(m_window->fedit2, "shot");
    Type(m_window->zcnt2, "3");
    Type(m_window->zcnt3, "1");
    std::vector<Asked> seen;
    m_script.Add(Confirm(QMessageBox::Yes));
    m_script.Add(Dialog("b2", &seen)); // b.bmp: shot002.bmp is taken
    m_script.Add(Dialog("b2", &seen)); // the third name is too long for the file system
    RunWith(m_window->goren2);
    EXPECT_TRUE(Has("shot001.bmp", "content of a.bmp"));
    EXPECT_TRUE(Intact("b.bmp"));
    EXPECT_TRUE(Intact(longExtension));
    EXPECT_TRUE(Has("shot004.bmp", "content of d.bmp"));
    EXPECT_TRUE(Has("shot002.bmp", "content of shot002.bmp"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, kTakenTitle);
    EXPECT_EQ(seen[0].newName, "shot002.bmp");
    EXPECT_EQ(seen[1].title, kFailedTitle);
    EXPECT_EQ(seen[1].newName, QString::fromStdString("shot003." + std::string(250, 'x')));
}

// A shift of ten numbered files by one: with the option every file is renamed without a
// question; without it, each file whose new name is still held by the next one is asked about,
// as the run always did.
TEST_F(RenameRunWindowTest, AShiftByOneNeedsNoQuestionWithChainsResolved)
{
    for (const bool resolve : { true, false }) {
        SCOPED_TRACE(resolve ? "on" : "off");
        // Both passes use one folder, so the files of the first pass are removed before the second
        // makes its own.
        for (const std::string& name : EntriesOf(m_folder.bare()))
            ::unlink((m_folder / name).c_str());
        std::vector<std::string> shots;
        for (int number = 1; number <= 10; ++number)
            shots.push_back("shot" + names::NumberText(number, 2) + ".bmp");
        Show(shots);
        MarkAll();
        Tab(3);
        // The box is clicked just when its state differs from the one wanted, so the test does not
        // depend on what it is at the start.
        if (m_window->chainchk->isChecked() != resolve)
            Click(m_window->chainchk);
        Tab(1);
        Type(m_window->fedit2, "shot");
        Type(m_window->zcnt2, "2");
        // Starting at 2 with two digits, shot01 asks for shot02, and so on up to shot10, which
        // asks for the free shot11.
        Type(m_window->zcnt3, "2");
        m_script.Add(Confirm(QMessageBox::Yes));
        std::vector<Asked> seen;
        // Without the option the first nine files each find the next one in their way. The tenth
        // does not, so nine answers are queued.
        for (int asked = 0; !resolve && asked < 9; ++asked)
            m_script.Add(Dialog("b2", &seen));
        RunWith(m_window->goren2);
        if (resolve) {
            // The content has moved up by one number. A file overwritten on the way would show
            // here as wrong content.
            for (int number = 1; number <= 10; ++number)
                EXPECT_TRUE(Has("shot" + names::NumberText(number + 1, 2) + ".bmp",
                    "content of " + shots[static_cast<std::size_t>(number - 1)]))
                    << number;
            EXPECT_FALSE(m_folder.exists("shot01.bmp"));
        } else {
            ASSERT_EQ(seen.size(), 9u);
            EXPECT_EQ(seen[0].title, kTakenTitle);
            EXPECT_EQ(seen[0].newName, "shot02.bmp");
            EXPECT_TRUE(Has("shot11.bmp", "content of shot10.bmp"));
            for (int number = 1; number <= 9; ++number)
                EXPECT_TRUE(Intact(shots[static_cast<std::size_t>(number - 1)])) << number;
        }
        // Still ten entries, so no file was lost and no temporary name was left behind.
        EXPECT_EQ(EntriesOf(m_folder.bare()).size(), 10u);
    }
}

// 2.bmp finds shot2.bmp taken, and the answer there is to stop. The rename already done stays
// done, and the three files after it are not tried.
TEST_F(RenameRunWindowTest, StopsAtTheSecondOfFive)
{
    Show({ "1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp", "shot2.bmp" });
    Mark({ "1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp" });
    Tab(1);
    Type(m_window->fedit2, "shot");
    Type(m_window->zcnt2, "1");
    Type(m_window->zcnt3, "1");
    m_script.Add(Confirm(QMessageBox::Yes));
    m_script.Add(Dialog("b3"));
    RunWith(m_window->goren2);
    EXPECT_TRUE(Has("shot1.bmp", "content of 1.bmp"));
    for (const char* name : { "2.bmp", "3.bmp", "4.bmp", "5.bmp" })
        EXPECT_TRUE(Intact(name)) << name;
    EXPECT_EQ(List().Count(), 6);
    // A stopped run clears the marks as well, also those of the files it did not reach.
    EXPECT_EQ(MarkCount(), 0);
}

TEST_F(RenameRunWindowTest, EveryNameGivenInTheDialogIsTestedAgain)
{
    Show({ "a.txt", "b.txt", "c.txt" });
    MarkAll();
    Tab(1);
    Type(m_window->fedit2, "b");
    // Without numbers all three files are to be called b.txt.
    Click(m_window->nochk);
    std::vector<Asked> seen;
    m_script.Add(Confirm(QMessageBox::Yes));
    m_script.Add(Dialog("b1", &seen)); // a.txt to b.txt, held by a later entry: unchanged
    m_script.Add(Dialog("b1", &seen, "c.txt")); // edited to another taken name
    m_script.Add(Dialog("b1", &seen, "d.txt")); // and to a free one
    // b.txt to b.txt is a rename onto itself: no question.
    m_script.Add(Dialog("b2", &seen)); // c.txt to b.txt
    RunWith(m_window->goren2);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].oldName, "a.txt");
    EXPECT_EQ(seen[0].newName, "b.txt");
    // The second question comes up because b1 was pressed with the name unchanged, so the same
    // name was tested again and found taken.
    EXPECT_EQ(seen[1].newName, "b.txt");
    // The third question offers c.txt, the name typed last, and not the name first planned.
    EXPECT_EQ(seen[2].newName, "c.txt");
    EXPECT_EQ(seen[3].oldName, "c.txt");
    for (const Asked& asked : seen)
        EXPECT_EQ(asked.title, kTakenTitle);
    EXPECT_TRUE(Has("d.txt", "content of a.txt"));
    EXPECT_TRUE(Intact("b.txt"));
    EXPECT_TRUE(Intact("c.txt"));
}

// The list holds files, so a folder's name cannot be seen in it. The run has to treat it as taken
// all the same and ask before it tries to rename.
TEST_F(RenameRunWindowTest, ASubfolderWithTheNewNameIsTaken)
{
    m_folder.makeFolder("pic.bmp");
    Show({ "a.bmp" });
    MarkAll();
    Tab(1);
    Type(m_window->fedit2, "pic");
    Click(m_window->nochk);
    std::vector<Asked> seen;
    m_script.Add(Confirm(QMessageBox::Yes));
    m_script.Add(Dialog("b2", &seen));
    RunWith(m_window->goren2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, kTakenTitle);
    EXPECT_TRUE(Intact("a.bmp"));
}

TEST_F(RenameRunWindowTest, AFailureShowsTheSystemsReasonAndTheWholeNameInATooltip)
{
    Show({ "a.bmp" });
    MarkAll();
    Tab(1);
    // 300 letters and the extension make 304 bytes, more than the 255 that usual file systems
    // allow in a name.
    Type(m_window->fedit2, QString(300, QLatin1Char('n')));
    Click(m_window->nochk);
    std::vector<Asked> seen;
    QString shown;
    m_script.Add(Confirm(QMessageBox::Yes));
    m_script.Add([&](QWidget* modal) {
        // The shortened text is picked up while the dialog is still showing it. The helper called
        // next records the whole name from the tooltip.
        if (auto* dialog = qobject_cast<Trendiag*>(modal))
            shown = dialog->Panel3->text();
        return Dialog("b2", &seen)(modal);
    });
    RunWith(m_window->goren2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, kFailedTitle);
    EXPECT_EQ(seen[0].reason, "ファイル名が長すぎます。");
    EXPECT_EQ(seen[0].newName, QString(300, QLatin1Char('n')) + ".bmp");
    EXPECT_TRUE(shown.endsWith("n.bmp"));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(Intact("a.bmp"));
}

// Where the file system folds letter case, CAP.BMP already seems to exist, but it is the file
// itself. Such a rename must not bring up the question for a taken name.
TEST_F(RenameRunWindowTest, ACaseChangeGoesThroughWithoutADialog)
{
    Show({ "Cap.bmp" });
    MarkAll();
    Tab(2);
    Click(m_window->cchk1);
    m_script.Add(Confirm(QMessageBox::Yes));
    RunWith(m_window->Button2);
    EXPECT_TRUE(Has("CAP.BMP", "content of Cap.bmp"));
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(List().Caption(0), "CAP.BMP");
}

TEST_F(RenameRunWindowTest, ACaseChangeDoesNotReplaceAnotherFile)
{
    m_folder.makeFile("Cap.bmp", "content of Cap.bmp");
    // One probe file tells whether the volume folds case. If it does, the two names cannot stand
    // side by side and there is nothing to test.
    if (m_folder.exists("CAP.BMP"))
        GTEST_SKIP() << "the file system folds letter case";
    Show({ "Cap.bmp", "CAP.BMP" });
    // Just Cap.bmp is marked, so CAP.BMP is a different file that keeps its name and must not be
    // overwritten.
    Mark({ "Cap.bmp" });
    Tab(2);
    Click(m_window->cchk1);
    std::vector<Asked> seen;
    m_script.Add(Confirm(QMessageBox::Yes));
    m_script.Add(Dialog("b2", &seen));
    RunWith(m_window->Button2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, kTakenTitle);
    EXPECT_TRUE(Intact("Cap.bmp"));
    EXPECT_TRUE(Intact("CAP.BMP"));
}

TEST_F(RenameRunWindowTest, TheFailureModeLeavesOrStops)
{
    Show({ "x.bmp", "y.bmp", "z.bmp" });
    MarkAll();
    Type(m_window->fedit1, "n");
    Click(m_window->exchk1);
    // With the slash in the extension, x.bmp is to be called nx.sub/jpg. Read as a path that would
    // be a file jpg in the folder made below, and a plain rename would succeed.
    Type(m_window->exedit1, "sub/jpg");
    m_folder.makeFolder("nx.sub"); // a "/" must not move x.bmp into it
    std::vector<Asked> seen;
    m_script.Add(Confirm(QMessageBox::Yes));
    m_script.Add(Dialog("b2", &seen)); // "ＯＫ": leave x.bmp, go on
    m_script.Add(Dialog("b3", &seen)); // "中止" at y.bmp
    RunWith(m_window->goren1);
    // Two questions for three files: after the first the run went on to y.bmp, and the stop there
    // kept it from z.bmp.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, kFailedTitle);
    EXPECT_EQ(seen[0].oldName, "x.bmp");
    EXPECT_EQ(seen[0].newName, "nx.sub/jpg");
    EXPECT_EQ(seen[1].oldName, "y.bmp");
    for (const char* name : { "x.bmp", "y.bmp", "z.bmp" })
        EXPECT_TRUE(Intact(name)) << name;
    EXPECT_FALSE(m_folder.exists("nx.sub/jpg"));
}

TEST_F(RenameRunWindowTest, AFolderThatCannotBeEnteredTouchesNothing)
{
    Show({ "a.bmp", "b.bmp" });
    MarkAll();
    Type(m_window->fedit1, "scene");
    // CurDir now names a file, which cannot be entered as a folder. It is changed after the
    // listing, so marks and rows are still in place when the run starts.
    CurDir = m_folder / "a.bmp";
    QString reported;
    m_script.Add(Confirm(QMessageBox::Yes));
    m_script.Add([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        EXPECT_NE(box, nullptr);
        if (!box)
            return true;
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        reported = box->text();
        box->accept();
        return true;
    });
    RunWith(m_window->goren1);
    EXPECT_TRUE(reported.contains(QString::fromStdString(CurDir))) << reported.toStdString();
    // A file where the folder should be: the reason in the user's words.
    EXPECT_TRUE(reported.endsWith("\nファイルまたはフォルダが見つかりません。"))
        << reported.toStdString();
    EXPECT_TRUE(Intact("a.bmp"));
    EXPECT_TRUE(Intact("b.bmp"));
    // The run ended before its first file, so the marks stay for another try.
    EXPECT_EQ(MarkCount(), 2);
}

TEST_F(RenameRunWindowTest, TheProgressDelayStartsAgainAfterAQuestion)
{
    // The timing is a global shared by all tests in the program, so it is saved here and put back
    // as soon as the run is over.
    const renaming::ProgressTiming normal = renaming::progressTiming;
    // The first value, 200 ms, is the delay that the wait of 300 ms in the answer has to outlast.
    renaming::progressTiming = { 200, 0 };
    Show({ "1.bmp", "2.bmp", "3.bmp", "shot1.bmp" });
    Mark({ "1.bmp", "2.bmp", "3.bmp" });
    Tab(1);
    Type(m_window->fedit2, "shot");
    Type(m_window->zcnt2, "1");
    Type(m_window->zcnt3, "1");
    m_script.Add(Confirm(QMessageBox::Yes));
    // The user takes longer than the delay over the question; the two quick files after it
    // are no reason for a progress window.
    QElapsedTimer asked;
    m_script.Add([&](QWidget* modal) {
        if (!asked.isValid())
            asked.start();
        // Returning false leaves the question open, and the script comes back to it until 300 ms
        // have passed. If that time counted towards the delay, a progress window would appear and
        // could be counted as unexpected.
        if (asked.elapsed() < 300)
            return false;
        return Dialog("b2")(modal);
    });
    RunWith(m_window->goren2);
    renaming::progressTiming = normal;
    EXPECT_TRUE(Intact("1.bmp"));
    EXPECT_TRUE(Has("shot2.bmp", "content of 2.bmp"));
    EXPECT_TRUE(Has("shot3.bmp", "content of 3.bmp"));
}

TEST_F(RenameRunWindowTest, TheProgressWindowStopsTheRunBeforeTheNextFile)
{
    const renaming::ProgressTiming normal = renaming::progressTiming;
    // With no delay the progress window shows even for a run as short as this one.
    renaming::progressTiming = { 0, 0 };
    Show({ "1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp" });
    MarkAll();
    Tab(1);
    Type(m_window->fedit2, "shot");
    Type(m_window->zcnt2, "1");
    Type(m_window->zcnt3, "1");
    m_script.Add(Confirm(QMessageBox::Yes));
    m_script.Add([](QWidget* modal) {
        auto* progress = qobject_cast<QProgressDialog*>(modal);
        EXPECT_NE(progress, nullptr);
        if (!progress)
            return true;
        // Waits until two files are done. A stop pressed then must let the third file alone, so
        // exactly shot1 and shot2 exist afterwards.
        if (progress->value() < 2)
            return false;
        // The maximum is the number of marked files, so the bar counts files.
        EXPECT_EQ(progress->maximum(), 5);
        EXPECT_EQ(progress->windowModality(), Qt::ApplicationModal);
        QAbstractButton* stop = progress->findChild<QPushButton*>();
        EXPECT_NE(stop, nullptr);
        if (stop) {
            EXPECT_EQ(stop->text(), "中止");
            QTest::mouseClick(stop, Qt::LeftButton);
        }
        return true;
    });
    RunWith(m_window->goren2);
    renaming::progressTiming = normal;
    EXPECT_TRUE(Has("shot1.bmp", "content of 1.bmp"));
    EXPECT_TRUE(Has("shot2.bmp", "content of 2.bmp"));
    for (const char* name : { "3.bmp", "4.bmp", "5.bmp" })
        EXPECT_TRUE(Intact(name)) << name;
    EXPECT_EQ(MarkCount(), 0);
}

// The option controls' enabling and the window's own name rules, which read the controls.
using NameRulesWindowTest = RenameRunWindowTest;

// Enabled by its own state, whatever its parent's.
bool OwnEnabled(const QWidget* widget)
{
    return widget->isEnabledTo(widget->parentWidget());
}

TEST_F(NameRulesWindowTest, TheHandlersEnableTheOptionControls)
{
    TSekvaname& window = *m_window;
    // The extension options sit in Panel2, which is off until exchk1 is on. Each field's own state
    // is still set beforehand, so the right ones are live as soon as the panel is.
    EXPECT_FALSE(window.Panel2->isEnabled());
    EXPECT_TRUE(OwnEnabled(window.exedit1));
    EXPECT_FALSE(OwnEnabled(window.excnt1));
    EXPECT_FALSE(OwnEnabled(window.exno1));
    EXPECT_TRUE(window.base2->isEnabled());

    Click(window.exchk1);
    EXPECT_TRUE(window.Panel2->isEnabled());
    // The two choices exclude each other: exsel2 turns the text field off and the number fields
    // on, exsel1 the other way round.
    Click(window.exsel2);
    EXPECT_FALSE(OwnEnabled(window.exedit1));
    EXPECT_TRUE(OwnEnabled(window.excnt1));
    EXPECT_TRUE(OwnEnabled(window.exno1));
    Click(window.exsel1);
    EXPECT_TRUE(OwnEnabled(window.exedit1));
    EXPECT_FALSE(OwnEnabled(window.excnt1));
    Click(window.exchk1);
    EXPECT_FALSE(window.Panel2->isEnabled());

    Tab(1);
    Click(window.nochk);
    EXPECT_FALSE(window.base2->isEnabled());
    // nochk must stay enabled when it turns base2 off, or the numbers could not be switched on
    // again.
    EXPECT_TRUE(window.nochk->isEnabled());
    Click(window.nochk);
    EXPECT_TRUE(window.base2->isEnabled());
}

// Reads the plan after each change of a control and renames nothing, so every expected name is
// derived from the same CAP00012.BMP.
TEST_F(NameRulesWindowTest, TheWindowsRulesReadTheControls)
{
    TSekvaname& window = *m_window;
    Show({ "CAP00012.BMP" });
    MarkAll();
    // The new name that the tab in front plans for the one file.
    const auto planned = [&] {
        const TRuleTab* tab = window.SelectedRule();
        EXPECT_NE(tab, nullptr);
        if (!tab)
            return std::string();
        // The plan comes back as a reference, so the planner is kept in a local while the name is
        // copied out of it.
        planning::Planner planner;
        const planning::Plan& plan = window.PlanRun(*tab, planner);
        return plan.names.size() == 1 ? plan.names[0].newName : std::string();
    };
    Type(window.fedit1, "scene");
    Type(window.zcnt1, "3");
    // Turns the counting round: three characters are now kept from the front, CAP, and the text
    // follows them.
    Click(window.fchk1);
    EXPECT_EQ(planned(), "CAPscene.BMP");
    Click(window.exchk1);
    Type(window.exedit1, "jpg");
    EXPECT_EQ(planned(), "CAPscene.jpg");
    Click(window.exsel2);
    Type(window.exno1, "7");
    // The number 7 is written with three digits as the extension.
    EXPECT_EQ(planned(), "CAPscene.007");
    // Off again, so the next names carry the file's own .BMP.
    Click(window.exchk1);
    Tab(1);
    Type(window.fedit2, "shot");
    // Puts the number in front of the text: 00shot in place of shot00.
    Click(window.fchk4);
    EXPECT_EQ(planned(), "00shot.BMP");
    Type(window.zcnt3, "123");
    // With two digits for the number, 123 keeps its last two and loses the 1.
    EXPECT_EQ(planned(), "23shot.BMP");
    Tab(2);
    // The case tab gives small letters at first, for the extension too; cchk1 then changes it to
    // capitals.
    EXPECT_EQ(planned(), "cap00012.bmp");
    Click(window.cchk1);
    EXPECT_EQ(planned(), "CAP00012.BMP");
}

} // namespace
