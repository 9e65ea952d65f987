/*
 * The rename dialog is tested here alone, without a run behind it. The fixture attaches three
 * variables to the dialog: the old name, the new name and a number that carries the mode in and
 * the answer out. Ask sets them, shows the dialog modally and lets a timer play the user inside
 * the modal loop. When the dialog has closed, the tests read the answer and the edited name back
 * from the variables.
 */
#include "app/rendialog.h"

#include "core/RenameRun.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The dialog with the run's three fields attached, shown modally and driven from a timer.
class RenameDialogTest : public testing::Test {
protected:
    // The body of the constructor runs after all members exist, so the dialog can be attached to
    // variables declared below it. It writes its results straight into them.
    RenameDialogTest() { m_dialog.Attach(m_oldName, m_newName, m_diagAnswer); }

    // Opens the dialog in mode with the names; act runs once it is the active modal window.
    void Ask(int mode, const std::string& oldName, const std::string& newName,
        const std::function<void()>& act)
    {
        m_oldName = oldName;
        m_newName = newName;
        // The same variable goes in as the mode and comes back as the answer, so it has to be set
        // anew for each showing.
        m_diagAnswer = mode;
        bool acted = false;
        // Queued before ShowModal, which does not return until the dialog is closed. The timer
        // fires in the dialog's own event loop, and the locals captured by reference are still
        // alive then.
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(QApplication::activeModalWidget(), &m_dialog);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&m_dialog));
            act();
            acted = true;
            if (m_dialog.isVisible())
                m_dialog.reject(); // keeps a failing test from hanging
        });
        m_dialog.ShowModal();
        // Catches a dialog that closed before the timer could fire, in which case none of the
        // checks in act would have run.
        EXPECT_TRUE(acted);
    }

    Trendiag m_dialog;
    std::string m_oldName;
    std::string m_newName;
    int m_diagAnswer = -1;
};

TEST_F(RenameDialogTest, IsNamedAndSizedAndCentred)
{
    // Constructing the dialog also sets the global rendiag pointer to it.
    EXPECT_EQ(rendiag, &m_dialog);
    EXPECT_EQ(m_dialog.objectName(), "rendiag");
    EXPECT_EQ(m_dialog.width(), 408);
    EXPECT_EQ(m_dialog.height(), 186);
    // The dialog is centred on the whole screen and not on the part left free by panels, and its
    // frame counts in its size.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(
        m_dialog.frameGeometry().left(), (screen.width() - m_dialog.frameGeometry().width()) / 2);
    EXPECT_EQ(
        m_dialog.frameGeometry().top(), (screen.height() - m_dialog.frameGeometry().height()) / 2);
    // Push buttons in a QDialog are autoDefault unless told otherwise, and Enter in the name field
    // would then press one of them.
    EXPECT_FALSE(
        m_dialog.b1->autoDefault() || m_dialog.b2->autoDefault() || m_dialog.b3->autoDefault());
    EXPECT_FALSE(m_dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(RenameDialogTest, TheDuplicateModeOffersTheEditedName)
{
    Ask(renaming::NameTaken, "a.txt", "b.txt", [this] {
        EXPECT_EQ(m_dialog.windowTitle(), "重複するファイル名が有ります。");
        EXPECT_EQ(m_dialog.Panel1->text(), "a.txt");
        EXPECT_EQ(m_dialog.Edit1->text(), "b.txt");
        // The two modes share one dialog: the group in use stands at 0, the other at 230, below
        // the dialog's height of 186 and so out of view.
        EXPECT_EQ(m_dialog.base1->y(), 0);
        EXPECT_EQ(m_dialog.base2->y(), 230);
        EXPECT_EQ(m_dialog.b2->text(), "変更しない");
        EXPECT_TRUE(m_dialog.b1->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), m_dialog.Edit1);
        m_dialog.Edit1->selectAll();
        // QTest::keyClicks types plain ASCII, so the Japanese part is sent as a key event that
        // carries its text. It replaces the selected old name, and the rest is typed behind it.
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("新しい"));
        QApplication::sendEvent(m_dialog.Edit1, &typed);
        QTest::keyClicks(m_dialog.Edit1, "name.txt");
        QTest::mouseClick(m_dialog.b1, Qt::LeftButton);
    });
    // Zero is the answer for a rename with the name now in the field.
    EXPECT_EQ(m_diagAnswer, 0);
    EXPECT_EQ(m_newName, "新しいname.txt");
    EXPECT_FALSE(m_dialog.isVisible());
}

// The byte FF is not valid UTF-8, and a trip through the field's text would change it. A name the
// user did not edit must therefore come back as the bytes that went in.
TEST_F(RenameDialogTest, AnUnchangedNameComesBackAsItsOwnBytes)
{
    // Two literals, because the "a" of "a.txt" is a hex digit and would be read as part of the
    // escape.
    const std::string odd = "\xff"
                            "a.txt";
    Ask(renaming::NameTaken, odd, odd, [this] { QTest::mouseClick(m_dialog.b1, Qt::LeftButton); });
    EXPECT_EQ(m_diagAnswer, 0);
    EXPECT_EQ(m_newName, odd);
}

// b2 answers Left and b3 answers Stop in both modes, although b2 changes its label between them.
TEST_F(RenameDialogTest, TheButtonsAnswerLeaveAndStop)
{
    Ask(renaming::NameTaken, "a", "b", [this] { QTest::mouseClick(m_dialog.b2, Qt::LeftButton); });
    EXPECT_EQ(m_diagAnswer, renaming::Left);
    Ask(renaming::NameTaken, "a", "b", [this] { QTest::mouseClick(m_dialog.b3, Qt::LeftButton); });
    EXPECT_EQ(m_diagAnswer, renaming::Stop);
    Ask(renaming::RenameFailed, "a", "b",
        [this] { QTest::mouseClick(m_dialog.b2, Qt::LeftButton); });
    EXPECT_EQ(m_diagAnswer, renaming::Left);
    Ask(renaming::RenameFailed, "a", "b",
        [this] { QTest::mouseClick(m_dialog.b3, Qt::LeftButton); });
    EXPECT_EQ(m_diagAnswer, renaming::Stop);
    // Leaving and stopping do not touch the attached new name.
    EXPECT_EQ(m_newName, "b");
}

TEST_F(RenameDialogTest, TheFailureModeShowsBothNamesAndOffersNoRename)
{
    Ask(renaming::RenameFailed, "a.txt", "bad/name", [this] {
        EXPECT_EQ(m_dialog.windowTitle(), "ファイル名変更に失敗しました。");
        EXPECT_EQ(m_dialog.Panel2->text(), "a.txt");
        EXPECT_EQ(m_dialog.Panel3->text(), "bad/name");
        EXPECT_EQ(m_dialog.base1->y(), 230);
        EXPECT_EQ(m_dialog.base2->y(), 0);
        EXPECT_EQ(m_dialog.b2->text(), "ＯＫ");
        EXPECT_FALSE(m_dialog.b1->isEnabled());
        // A click on a disabled button does nothing, so the dialog must still be open afterwards.
        QTest::mouseClick(m_dialog.b1, Qt::LeftButton);
        EXPECT_TRUE(m_dialog.isVisible());
        QTest::mouseClick(m_dialog.b2, Qt::LeftButton);
    });
    EXPECT_EQ(m_diagAnswer, renaming::Left);
}

TEST_F(RenameDialogTest, ClosingWithoutAButtonKeepsTheMode)
{
    // Escape answers nothing: there is no cancel button.
    Ask(renaming::NameTaken, "a", "b", [this] {
        // QDialog closes on Escape by default; here the key must leave the dialog open in both
        // modes.
        QTest::keyClick(m_dialog.Edit1, Qt::Key_Escape);
        EXPECT_TRUE(m_dialog.isVisible());
        m_dialog.close();
    });
    // With no button pressed the variable still holds the mode, so the caller gets back the number
    // it put in.
    EXPECT_EQ(m_diagAnswer, renaming::NameTaken);
    EXPECT_EQ(m_newName, "b");
    Ask(renaming::RenameFailed, "a", "b", [this] {
        QTest::keyClick(&m_dialog, Qt::Key_Escape);
        EXPECT_TRUE(m_dialog.isVisible());
        m_dialog.close();
    });
    EXPECT_EQ(m_diagAnswer, renaming::RenameFailed);
}

TEST_F(RenameDialogTest, LongNamesKeepTheirStartAndExtensionAndShowWholeInTheTooltip)
{
    // 213 characters, far wider than the panel, with a start and an end that can be recognised in
    // the shortened text.
    const std::string longName = "start" + std::string(200, 'x') + "end.jpeg";
    Ask(renaming::NameTaken, longName, "short.jpeg", [&] {
        const QString shown = m_dialog.Panel1->text();
        EXPECT_TRUE(shown.startsWith("startxx")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith("xxend.jpeg")) << shown.toStdString();
        // U+2026 is the ellipsis that stands for the part cut out of the middle.
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        EXPECT_LE(m_dialog.Panel1->fontMetrics().horizontalAdvance(shown),
            m_dialog.Panel1->contentsRect().width());
        EXPECT_EQ(m_dialog.Panel1->toolTip().toStdString(), longName);
        // The field for the new name holds it whole, since its text is what the rename will use.
        EXPECT_EQ(m_dialog.Edit1->text().toStdString(), "short.jpeg");
        QTest::mouseClick(m_dialog.b2, Qt::LeftButton);
    });
    Ask(renaming::RenameFailed, "short.jpeg", longName, [&] {
        EXPECT_EQ(m_dialog.Panel2->text(), "short.jpeg");
        // A name that fits gets no tooltip, so an empty tooltip means that the panel shows the
        // whole name.
        EXPECT_TRUE(m_dialog.Panel2->toolTip().isEmpty());
        EXPECT_EQ(m_dialog.Panel3->toolTip().toStdString(), longName);
        EXPECT_TRUE(m_dialog.Reason->text().isEmpty()) << "no reason attached";
        QTest::mouseClick(m_dialog.b2, Qt::LeftButton);
    });
}

TEST_F(RenameDialogTest, TheFailureModeSaysWhyInTheUsersWords)
{
    // Gives a widget's rectangle in the dialog's coordinates. Its own geometry is relative to its
    // parent and would not tell whether it lies in view.
    const auto InDialog = [this](QWidget* widget) {
        return QRect(widget->mapTo(&m_dialog, QPoint(0, 0)), widget->size());
    };
    struct Case {
        std::errc error;
        const char* words;
    };
    const Case cases[] = {
        { std::errc::filename_too_long, "ファイル名が長すぎます。" },
        { std::errc::permission_denied, "アクセスする権限がありません。" },
        { std::errc::invalid_argument, "このドライブでは使えない文字が名前にあります。" },
        { std::errc::no_such_file_or_directory, "ファイルまたはフォルダが見つかりません。" },
    };
    for (const Case& c : cases) {
        const std::error_code failure = std::make_error_code(c.error);
        // The reason comes from the attached error, so each case attaches its own before the
        // dialog is shown.
        m_dialog.Attach(m_oldName, m_newName, m_diagAnswer, &failure);
        Ask(renaming::RenameFailed, "a", "b", [&] {
            EXPECT_EQ(m_dialog.Reason->text().toStdString(), c.words);
            EXPECT_TRUE(m_dialog.rect().contains(InDialog(m_dialog.Reason)));
            QTest::mouseClick(m_dialog.b2, Qt::LeftButton);
        });
    }
    // A question about a taken name shows no reason.
    Ask(renaming::NameTaken, "a", "b", [&] {
        EXPECT_FALSE(m_dialog.rect().intersects(InDialog(m_dialog.Reason)));
        QTest::mouseClick(m_dialog.b2, Qt::LeftButton);
    });
    m_dialog.Attach(m_oldName, m_newName, m_diagAnswer);
}

// One dialog serves one showing after another, so labels, places and the state of b1 have to be
// set both ways each time. Here b2 has to go from ＯＫ back to 変更しない.
TEST_F(RenameDialogTest, EachShowingFollowsItsMode)
{
    Ask(renaming::RenameFailed, "one", "two",
        [this] { QTest::mouseClick(m_dialog.b2, Qt::LeftButton); });
    Ask(renaming::NameTaken, "three", "four", [this] {
        EXPECT_EQ(m_dialog.base1->y(), 0);
        EXPECT_EQ(m_dialog.Panel1->text(), "three");
        EXPECT_EQ(m_dialog.Edit1->text(), "four");
        EXPECT_TRUE(m_dialog.b1->isEnabled());
        EXPECT_EQ(m_dialog.b2->text(), "変更しない");
        QTest::mouseClick(m_dialog.b2, Qt::LeftButton);
    });
    Ask(renaming::RenameFailed, "five", "six", [this] {
        EXPECT_EQ(m_dialog.base2->y(), 0);
        EXPECT_EQ(m_dialog.Panel2->text(), "five");
        EXPECT_EQ(m_dialog.Panel3->text(), "six");
        // The group out of view keeps what it showed.
        EXPECT_EQ(m_dialog.Edit1->text(), "four");
        EXPECT_FALSE(m_dialog.b1->isEnabled());
        QTest::mouseClick(m_dialog.b3, Qt::LeftButton);
    });
}

} // namespace
