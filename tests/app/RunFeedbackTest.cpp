/*
 * Runs renames through the real window on twelve files and checks what the user is told before,
 * during and after: the confirmation's notes, the preview's summary, the status bar and the
 * progress window. Modal windows block the click that opens them, so a test queues its answers
 * first and then clicks the run button. The status panels are read by index: 0 for the file count,
 * 2 for the marked count and 3 for the result of the last run.
 */
#include "MainWindowFixture.h"

#include "app/PreviewWindow.h"
#include "app/SpinEdit.h"
#include "app/rendialog.h"
#include "core/RenameRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

using Answer = std::function<void(QWidget* modal)>;

// Answers the modal windows to come in order, each with its answer.
void AnswerInOrder(std::vector<Answer> answers)
{
    // An empty list ends the recursion, so a modal window beyond the last answer gets none from
    // here.
    if (answers.empty())
        return;
    const Answer first = answers.front();
    answers.erase(answers.begin());
    // The rest is queued before this answer is given, because the click inside first() may open
    // the next modal window before it returns. Both values are captured by copy, since this call
    // is over by the time the modal window appears.
    AnswerNextModal([first, answers](QWidget* modal) {
        AnswerInOrder(answers);
        first(modal);
    });
}

Answer Yes()
{
    return [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Yes)->click();
    };
}

// The rename dialog's "leave" (b2) or "stop" (b3).
Answer Dialog(const char* button)
{
    // The pointer itself is kept, so the caller has to pass text that outlives the answer, as a
    // string literal does.
    return [button](QWidget* modal) {
        auto* dialog = qobject_cast<Trendiag*>(modal);
        ASSERT_NE(dialog, nullptr);
        (std::string(button) == "b2" ? dialog->b2 : dialog->b3)->click();
    };
}

// A folder of twelve captures, listed in name order.
class RunFeedbackTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/shots");
        // CAP101 to CAP112: the numbers have equal length, so name order is also number order.
        for (int number = 1; number <= 12; ++number)
            temp.makeFile("desk/shots/CAP" + std::to_string(100 + number) + ".BMP");
        Open();
        ListFolder("desk/shots");
    }
    void MarkAll() { QTest::mouseClick(window->mkbtn1, Qt::LeftButton); }
    // Adds marks to the first rows and leaves the marks on other rows as they are.
    void MarkFirst(int count)
    {
        for (int row = 0; row < count; ++row)
            window->listview->SetChecked(row, true);
    }
    // The confirmation's informative text, answered No.
    QString ConfirmationNotes(QPushButton* run)
    {
        QString notes;
        // Capturing notes by reference works because the click below returns only after the box
        // has been answered. Answering No keeps the files unchanged, so a test can ask more than
        // once.
        AnswerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            notes = box->informativeText();
            box->button(QMessageBox::No)->click();
        });
        QTest::mouseClick(run, Qt::LeftButton);
        return notes;
    }
};

TEST_F(RunFeedbackTest, NumbersThatWrapAreToldBeforeTheRun)
{
    MarkAll();
    window->PageControl1->setCurrentIndex(1);
    window->fedit2->setText("shot");
    window->zcnt2->setValue(1);
    window->zcnt3->setValue(5);
    // 5 to 16 need two digits.
    const QString warning = QStringLiteral("番号が 1 桁を超えます。桁数を 2 以上にしてください。");
    // Twelve files counted from 5 end at 5 + 12 - 1 = 16, while zcnt2 allows one digit.
    const QString notes = ConfirmationNotes(window->goren2);
    EXPECT_TRUE(notes.startsWith(warning)) << notes.toStdString();
    EXPECT_EQ(notes.count(QLatin1Char('\n')), 1) << notes.toStdString();

    QTest::mouseClick(window->pvbtn, Qt::LeftButton);
    TPreview* preview = window->Preview();
    ASSERT_NE(preview, nullptr);
    // Called directly so that the summary is current without waiting for the preview to follow the
    // controls.
    preview->Recompute();
    EXPECT_EQ(preview->summary->text().split(QLatin1Char('\n')).value(1), warning);

    // Enough digits: nothing is said, in either place.
    window->zcnt2->setValue(2);
    preview->Recompute();
    EXPECT_FALSE(preview->summary->text().contains(QStringLiteral("桁")));
    EXPECT_TRUE(ConfirmationNotes(window->goren2).isEmpty());
    // Both confirmations were answered No, so the first file still has its old name.
    EXPECT_EQ(temp.exists("desk/shots/CAP101.BMP"), true);
}

TEST_F(RunFeedbackTest, TheStatusBarSaysWhatTheRunDid)
{
    EXPECT_EQ(window->StatusText(3), "");
    MarkAll();
    QTRY_COMPARE(window->StatusText(2), QStringLiteral("ﾏｰｸ: 12"));
    EXPECT_EQ(window->StatusText(0), "Files: 12");
    window->fedit1->setText("scene");
    // The last three characters of the base are kept behind the text: CAP112 becomes scene112.
    window->zcnt1->setValue(3);
    AnswerInOrder({ Yes() });
    QTest::mouseClick(window->goren1, Qt::LeftButton);
    EXPECT_TRUE(temp.exists("desk/shots/scene112.BMP"));
    EXPECT_EQ(window->StatusText(3), QStringLiteral("12 件を変更しました"));
    QTRY_COMPARE(window->StatusText(2), QStringLiteral("ﾏｰｸ: 0"));

    // Three want one name: one gets it, the user leaves the two others.
    MarkFirst(3);
    window->PageControl1->setCurrentIndex(1);
    window->fedit2->setText("same");
    window->nochk->click();
    // With nochk switched off the names get no number, so all three files want "same". The first
    // takes it, and the other two each bring up the dialog and are left: 1 changed, 2 as they
    // were.
    AnswerInOrder({ Yes(), Dialog("b2"), Dialog("b2") });
    QTest::mouseClick(window->goren2, Qt::LeftButton);
    EXPECT_EQ(window->StatusText(3), QStringLiteral("1 件を変更しました（そのまま 2 件）"));

    // A name the system refuses fails; a stop leaves the rest as they are.
    window->PageControl1->setCurrentIndex(0);
    window->fedit1->setText("a/b");
    MarkFirst(4);
    // The slash makes "a/b..." a path into a folder that does not exist. The first failure is left
    // and counts as failed; at the second the run is stopped, and that file counts among the
    // remaining: 1 + 3 = 4 marked.
    AnswerInOrder({ Yes(), Dialog("b2"), Dialog("b3") });
    QTest::mouseClick(window->goren1, Qt::LeftButton);
    EXPECT_EQ(
        window->StatusText(3), QStringLiteral("0 件を変更しました（失敗 1 件、中止、残り 3 件）"));

    // Another folder: what was said of this one goes.
    ListFolder("desk");
    EXPECT_EQ(window->StatusText(3), "");
}

TEST_F(RunFeedbackTest, TheMarkedCountStandsBesideTheFileCount)
{
    // x() is relative to the parent, so the positions can be compared because the labels sit in
    // the same status bar.
    const auto left = [&](const char* name) {
        return window->stbar->findChild<QLabel*>(QString::fromLatin1(name))->x();
    };
    EXPECT_LT(left("stbarPanel0"), left("stbarPanel2"));
    EXPECT_LT(left("stbarPanel2"), left("stbarPanel1"));
    window->listview->SetChecked(2, true);
    QTRY_COMPARE(window->StatusText(2), QStringLiteral("ﾏｰｸ: 1"));
    // This button reverses the marks: with one of twelve marked, 12 - 1 = 11 are marked
    // afterwards.
    QTest::mouseClick(window->mkbtn2, Qt::LeftButton);
    QTRY_COMPARE(window->StatusText(2), QStringLiteral("ﾏｰｸ: 11"));
}

// Read as it shows and settles: a timer's answer may come only after a short run closed it.
class ProgressShown : public QObject {
public:
    // Overwritten at each event, so it ends with the last place seen. It stays an invalid
    // rectangle if no progress window was ever visible.
    QRect frame;
    // Taken in the same event as frame, so that the two belong together even if the main window
    // moves.
    QPoint ownerCentre;
    // The first text that is not empty is kept; later changes to the label are ignored.
    QString caption;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(watched);
                dialog && dialog->isVisible()) {
                // The frame is copied here because the dialog may be gone by the time the run
                // returns to the test.
                frame = dialog->frameGeometry();
                ownerCentre = dialog->parentWidget()->window()->frameGeometry().center();
                if (caption.isEmpty())
                    caption = dialog->labelText();
            }
        }
        // False passes the event on, so watching does not change how the dialog behaves.
        return false;
    }
};

TEST_F(RunFeedbackTest, TheProgressWindowIsCentredOnTheMainWindow)
{
    const renaming::ProgressTiming normal = renaming::progressTiming;
    // With both times at zero the window shows even for a run of twelve files. The timing is
    // shared by the whole program, so it is put back below, and no ASSERT stands in between: one
    // that failed would return early and leave it changed.
    renaming::progressTiming = { 0, 0 };
    window->move(120, 90);
    MarkAll();
    window->fedit1->setText("scene");
    ProgressShown shown;
    // The dialog does not exist yet, so the filter is set on the application, which sees the
    // events of its widgets, and ProgressShown picks out the dialog by its type.
    qApp->installEventFilter(&shown);
    AnswerInOrder({ Yes() });
    QTest::mouseClick(window->goren1, Qt::LeftButton);
    qApp->removeEventFilter(&shown);
    renaming::progressTiming = normal;
    ASSERT_TRUE(shown.frame.isValid());
    // A few pixels' room: the dialog settles its size to its hint as it shows.
    EXPECT_LE((shown.frame.center() - shown.ownerCentre).manhattanLength(), 8)
        << shown.frame.x() << "," << shown.frame.y();
    EXPECT_TRUE(shown.caption.startsWith(QStringLiteral("ファイル名を変更しています。")))
        << shown.caption.toStdString();
}

} // namespace
