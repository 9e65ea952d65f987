/*
 * Drives the main window through renames and their undo, then checks the names on disk, the
 * contents of the files and the texts of the boxes shown. A message box blocks the call that opens
 * it, so a test queues its answer before the click that leads to the box, and queues the answer to
 * a second box from inside the first one. Runs cut short are built by hand with a recorder that
 * goes out of scope early, and another copy of the program is played by a forked child. Tests that
 * change the global progress timing or the table of file system calls put them back themselves.
 */
#include "app/renfile.h"
#include "core/ErrorText.h"
#include "core/FileRename.h"
#include "core/FileRenameCalls.h"
#include "core/RenameRun.h"
#include "core/RunJournal.h"
#include "core/RunUndo.h"

#include "MainWindowFixture.h"
#include "StateFolderGuard.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives each test a fresh folder with two captures and a state folder of its own, so a journal
// left by one test is not offered in the next.
class UndoWindowTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/pics");
        // The content of each file is its first name, so a later read tells which file stands
        // under a name, which the names alone cannot show after a rename.
        for (const char* name : { "CAP00012.BMP", "CAP00013.BMP" })
            temp.makeFile(std::string("desk/pics/") + name, name);
    }

    // Marks every file of the folder and sets the first tab to give them the names
    // scene00012.BMP and scene00013.BMP.
    void PrepareTheFirstTab()
    {
        ListFolder("desk/pics");
        window->mkbtn1Click();
        window->fedit1->setText(QStringLiteral("scene"));
        // The last five characters of the old name stay behind the new text: CAP00012 keeps 00012
        // and becomes scene00012. A later test relies on the same cut, where shot1000 keeps t1000
        // and becomes scenet1000.
        window->zcnt1->setValue(5);
    }

    // Runs the rename up to its end on the disk. The assertion at the end only leaves this helper
    // when it fails, so the calling test still goes on after it.
    void RunTheFirstTab()
    {
        PrepareTheFirstTab();
        // Queued before the click, because the click does not return until the confirmation has
        // been closed.
        AnswerNextModal([](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->button(QMessageBox::Yes)->click();
        });
        window->goren1->click();
        ASSERT_EQ(Files(), (std::set<std::string> { "scene00012.BMP", "scene00013.BMP" }));
    }

    // A set, so that the order in which the folder is read plays no part in the comparisons.
    std::set<std::string> Files() const { return EntriesOf(temp / "desk/pics"); }

    // The text of the message box that act shows, answered OK.
    QString ReadTheBoxOf(const std::function<void()>& act)
    {
        // Filled by the queued answer while act is still running. It stays empty if no message box
        // comes, so a check on the text then fails.
        QString said;
        AnswerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            said = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        act();
        return said;
    }

    // Undoes by the button; the text of the message box it shows, answered OK.
    QString UndoAndReadTheBox()
    {
        return ReadTheBoxOf([this] { window->undobtnClick(); });
    }

    // The order of these members counts: the guard is built from the path of the state folder, and
    // since members are destroyed in reverse, the guard goes before the folder it names.
    WorkingFolderGuard workingFolder;
    TempFolder state;
    StateFolderGuard stateGuard { state.bare() };
};

// Answers a message box with button after checking its title, text and default button.
std::function<void(QWidget*)> Answer(QMessageBox::StandardButton button, const QString& title,
    const QString& text, const std::function<void()>& then = {})
{
    // Everything is captured by value, because the answer runs long after this function has
    // returned and its title and text are often temporaries of the caller.
    return [=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), title);
        EXPECT_EQ(box->text(), text);
        // No has to be the default, so that a stray Enter does not start an undo or a rename
        // without a record. The cast gives both sides the same pointer type for the comparison.
        EXPECT_EQ(
            static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
        // Runs while the box is still open, so the caller can read more from it through the active
        // modal widget.
        if (then)
            then();
        box->button(button)->click();
    };
}

// The lines of the box that lists what an undo could not take back.
QStringList FailureLines(QWidget* box)
{
    QStringList lines;
    auto* list = box->findChild<QListWidget*>(QStringLiteral("undoFailureList"));
    EXPECT_NE(list, nullptr);
    // The list is tested again here because a failed EXPECT does not leave the function. Without a
    // list the result is simply empty.
    for (int row = 0; list && row < list->count(); ++row)
        lines << list->item(row)->text();
    return lines;
}

// Tells of every widget of the application that is shown, while it lives.
class ShowSpy : public QObject {
public:
    explicit ShowSpy(std::function<void(QObject*)> shown)
        : m_shown(std::move(shown))
    {
        // A filter on the application object sees the events of the other objects before they do.
        // Qt drops it by itself when this object is destroyed.
        qApp->installEventFilter(this);
    }

protected:
    // Objects of other kinds are reported as well, so callers cast to the type they want. One
    // widget shown twice is reported twice.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_shown(watched);
        // False lets the event go on to its receiver; true would swallow it and the widget would
        // miss its own show event.
        return false;
    }

private:
    std::function<void(QObject*)> m_shown;
};

} // namespace

TEST_F(UndoWindowTest, TheButtonAndCtrlZUndoTheNewestRunAfterAsking)
{
    Open();
    // The state folder is new, so there is no run to take back yet.
    EXPECT_FALSE(window->undobtn->isEnabled());
    EXPECT_EQ(window->undobtn->toolTip(), "元に戻す");
    EXPECT_EQ(window->undobtn->geometry(), QRect(5, 155, 22, 22));
    RunTheFirstTab();
    EXPECT_TRUE(window->undobtn->isEnabled());

    const QString question = QString::fromStdString(temp / "desk/pics")
        + QStringLiteral(" の 2 件の名前の変更を元に戻しますか？");
    // Answered No first: the names must stay and the run must remain on offer, or the Ctrl+Z part
    // below would have nothing to undo.
    AnswerNextModal(Answer(QMessageBox::No, QStringLiteral("元に戻す"), question));
    QTest::mouseClick(window->undobtn, Qt::LeftButton);
    EXPECT_EQ(Files(), (std::set<std::string> { "scene00012.BMP", "scene00013.BMP" }));

    window->activateWindow();
    // Shortcuts work only in the active window, and activation arrives later through the event
    // loop, so the key press has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    AnswerNextModal(Answer(QMessageBox::Yes, QStringLiteral("元に戻す"), question));
    QTest::keyClick(window->listview, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Files(), (std::set<std::string> { "CAP00012.BMP", "CAP00013.BMP" }));
    // The names alone would also match if the two files had been swapped; the content shows that
    // each got its own name back.
    EXPECT_EQ(temp.read("desk/pics/CAP00013.BMP"), "CAP00013.BMP");
    // Listed again: the list shows the old names.
    const std::vector<std::string> names = Names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), Files());
    // The only run has been taken back, so nothing is left to offer.
    EXPECT_FALSE(window->undobtn->isEnabled());
}

TEST_F(UndoWindowTest, TheCaseTabsFormsRunAreJournalledAndUndone)
{
    // The names mix forms of text: half-width kana with full-width letters, raw bytes that are not
    // UTF-8, plain ASCII, an e followed by a combining accent, and a lone byte e9. The last one
    // keeps that byte through the run while the letters around it become capitals.
    const std::set<std::string> old { "ｶﾞﾒﾗｃａｐ.bmp", "\x89\xe6\x91\x9c_01.bmp", "ok.bmp",
        "cafe\xcc\x81.bmp", "caf\xe9.bmp" };
    temp.makeFolder("desk/forms");
    for (const std::string& name : old)
        temp.makeFile("desk/forms/" + name, name);
    Open();
    ListFolder("desk/forms");
    window->mkbtn1Click();
    // The page is brought to the front first, because the mouse clicks below are meant for widgets
    // that are shown.
    window->PageControl1->setCurrentIndex(2);
    QTest::mouseClick(window->cchk1, Qt::LeftButton);
    for (QCheckBox* form : { window->wchk1, window->wchk2, window->wchk3, window->wchk4 })
        QTest::mouseClick(form, Qt::LeftButton);
    AnswerNextModal([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    const std::set<std::string> renamed { "ガメラCAP.BMP", "画像_01.BMP", "OK.BMP", "CAFÉ.BMP",
        "CAF\xe9.BMP" };
    EXPECT_EQ(EntriesOf(temp / "desk/forms"), renamed);
    EXPECT_EQ(temp.read("desk/forms/画像_01.BMP"), "\x89\xe6\x91\x9c_01.bmp");

    // Read before the undo, since afterwards this run is no longer the one on offer.
    const std::optional<platform::JournalContents> run = platform::JournalToUndo();
    ASSERT_TRUE(run);
    std::set<std::pair<std::string, std::string>> recorded;
    for (const platform::JournalEntry& entry : run->entries)
        recorded.emplace(entry.oldName, entry.newName);
    // Pairs that were equal would fall together in the set, so five means that every file has its
    // own record.
    EXPECT_EQ(recorded.size(), 5u);
    EXPECT_TRUE(recorded.count({ "\x89\xe6\x91\x9c_01.bmp", "画像_01.BMP" }));

    AnswerNextModal([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->button(QMessageBox::Yes)->click();
    });
    window->undobtnClick();
    // The undo must give back the exact old bytes. A name that had passed through a text
    // conversion on its way would differ here.
    EXPECT_EQ(EntriesOf(temp / "desk/forms"), old);
    EXPECT_EQ(temp.read("desk/forms/\x89\xe6\x91\x9c_01.bmp"), "\x89\xe6\x91\x9c_01.bmp");
}

TEST_F(UndoWindowTest, WhatCannotBeUndoneIsListedWithItsReason)
{
    Open();
    RunTheFirstTab();
    // Made first, so that it cannot get the inode number of the file removed after it.
    temp.makeFile("desk/pics/CAP00013.BMP", "another file");
    ::unlink((temp / "desk/pics/scene00012.BMP").c_str());
    std::set<std::string> listed;
    // The second answer is queued before Yes is clicked, because that click lets the undo go on to
    // the box with the failures, which needs its answer ready.
    AnswerNextModal([&](QWidget* modal) {
        AnswerNextModal([&](QWidget* failures) {
            EXPECT_EQ(failures->objectName(), "undoFailures");
            EXPECT_EQ(failures->windowTitle(), "元に戻す");
            for (const QString& line : FailureLines(failures))
                listed.insert(line.toStdString());
            qobject_cast<QDialog*>(failures)->accept();
        });
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
    });
    window->undobtnClick();
    // The file scene00013.BMP cannot go back because its old name is taken, and scene00012.BMP no
    // longer exists. The set leaves the order of the lines open.
    EXPECT_EQ(listed,
        (std::set<std::string> { "scene00013.BMP → CAP00013.BMP：元の名前が使われています",
            "scene00012.BMP → CAP00012.BMP：見つかりません" }));
    EXPECT_EQ(temp.read("desk/pics/CAP00013.BMP"), "another file");
    // The file that could not go back keeps its new name and content, and the newcomer above is
    // not overwritten.
    EXPECT_EQ(temp.read("desk/pics/scene00013.BMP"), "CAP00013.BMP");
}

TEST_F(UndoWindowTest, AtStartARunCutShortIsOfferedForUndo)
{
    // The order of the two answers matters: after Yes CAP00012.BMP is back and the second pass can
    // rename it again, while after No only shot.BMP would be left.
    for (const bool undo : { true, false }) {
        // A run that died after its first rename: its journal has no closing record.
        {
            // The names recorded and renamed below are bare, so the working folder has to be the
            // folder of the run.
            ASSERT_FALSE(platform::ChDir(temp / "desk/pics"));
            platform::RunRecorder journal(temp / "desk/pics", {});
            // These calls give something that counts as true on failure, so ASSERT_FALSE means
            // success. The record is written before the rename, so that every rename on the disk
            // has its record even if the run dies between the two.
            ASSERT_FALSE(journal.Record("CAP00012.BMP", "shot.BMP"));
            ASSERT_FALSE(platform::RenameFile("CAP00012.BMP", "shot.BMP"));
        }
        bool asked = false;
        AnswerNextModal(Answer(undo ? QMessageBox::Yes : QMessageBox::No,
            QStringLiteral("元に戻す"),
            QStringLiteral("前回の名前の変更は途中で終わりました。変更した 1 件を元に戻しますか？"),
            [&] { asked = true; }));
        Open();
        EXPECT_TRUE(asked) << undo;
        // Either answer settles the run: it is not asked about again at the next start.
        EXPECT_FALSE(platform::UnfinishedJournal()) << undo;
        EXPECT_EQ(temp.exists("desk/pics/CAP00012.BMP"), undo);
        EXPECT_EQ(temp.exists("desk/pics/shot.BMP"), !undo);
        // Declined, the run can still be undone later.
        EXPECT_EQ(window->undobtn->isEnabled(), !undo);
        // Closes the program, so that the next pass goes through a full start again.
        window.reset();
    }
}

TEST_F(UndoWindowTest, AJournalThatCannotBeWrittenAsksOnceBeforeTheFirstRename)
{
    // A file where the state folder should be: no journal can be made.
    state.makeFile("blocked");
    const StateFolderGuard blocked(state / "blocked");
    // No comes first because it leaves the old names in place, and the second pass needs them for
    // its rename.
    for (const bool goOn : { false, true }) {
        Open();
        PrepareTheFirstTab();
        int asked = 0;
        // Two boxes follow each other: the usual confirmation of the rename, then the question
        // about the record, whose answer is queued inside the first.
        AnswerNextModal([&](QWidget* modal) {
            AnswerNextModal(
                Answer(goOn ? QMessageBox::Yes : QMessageBox::No, QStringLiteral("ファイル名変更"),
                    QStringLiteral("元に戻すための記録を書けません。続けますか？"), [&] {
                        ++asked;
                        // The reason too: a file stands where the journal's folder would be.
                        EXPECT_EQ(qobject_cast<QMessageBox*>(QApplication::activeModalWidget())
                                      ->informativeText(),
                            errors::ReasonText(std::make_error_code(std::errc::not_a_directory)));
                    }));
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
        });
        window->goren1->click();
        // Two files are renamed, yet the question may come only once for the run and not once for
        // each file.
        EXPECT_EQ(asked, 1) << goOn;
        const std::set<std::string> expected = goOn
            ? std::set<std::string> { "scene00012.BMP", "scene00013.BMP" }
            : std::set<std::string> { "CAP00012.BMP", "CAP00013.BMP" };
        EXPECT_EQ(Files(), expected) << goOn;
        // Without a journal there is nothing to undo from, even after the renames were made.
        EXPECT_FALSE(window->undobtn->isEnabled()) << goOn;
        window.reset();
    }
}

TEST_F(UndoWindowTest, TheProgressDelayStartsAgainAfterTheJournalQuestion)
{
    const renaming::ProgressTiming normal = renaming::progressTiming;
    renaming::progressTiming = { 200, 0 };
    // The blocked state folder is what brings up the question in the middle of the run, where the
    // waiting below takes place.
    state.makeFile("blocked");
    const StateFolderGuard blocked(state / "blocked");
    Open();
    PrepareTheFirstTab();
    int progressShown = 0;
    const ShowSpy spy(
        [&](QObject* shown) { progressShown += qobject_cast<QProgressDialog*>(shown) ? 1 : 0; });
    // The user takes longer than the delay over the question; the quick file after it is no
    // reason for a progress window.
    AnswerNextModal([&](QWidget* modal) {
        AnswerNextModal([](QWidget* question) {
            QElapsedTimer thinking;
            thinking.start();
            // Waits with the event loop running, for 100 ms more than the delay. A clock started
            // before the question would have run out by the time Yes is clicked.
            QTRY_VERIFY(thinking.hasExpired(renaming::progressTiming.delayMs + 100));
            qobject_cast<QMessageBox*>(question)->button(QMessageBox::Yes)->click();
        });
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
    });
    window->goren1->click();
    // The timing is global, so it is put back before the checks and does not reach the other
    // tests.
    renaming::progressTiming = normal;
    EXPECT_EQ(Files(), (std::set<std::string> { "scene00012.BMP", "scene00013.BMP" }));
    EXPECT_EQ(progressShown, 0);
}

TEST_F(UndoWindowTest, AtStartAnUndoCutShortIsFinishedNeverTheRunAgain)
{
    Open();
    RunTheFirstTab();
    // Closed so that the second Open below is a new start, which is where unfinished work is
    // looked for.
    window.reset();
    // The undo died after taking back its first rename: its own journal has no closing record.
    {
        const std::optional<platform::JournalContents> run = platform::JournalToUndo();
        ASSERT_TRUE(run);
        ASSERT_FALSE(platform::ChDir(temp / "desk/pics"));
        // The key of the run ties this journal to it as its undo. That is how the start can tell
        // an undo cut short from a run cut short.
        platform::RunRecorder undo(temp / "desk/pics", {}, run->key);
        // An undo records its renames from the new name to the old one.
        ASSERT_FALSE(undo.Record("scene00013.BMP", "CAP00013.BMP"));
        ASSERT_FALSE(platform::RenameFile("scene00013.BMP", "CAP00013.BMP"));
    }
    ASSERT_EQ(Files(), (std::set<std::string> { "scene00012.BMP", "CAP00013.BMP" }));
    bool asked = false;
    // One rename of the two has been taken back already, so the question counts 2 - 1 = 1 as left.
    AnswerNextModal(Answer(QMessageBox::Yes, QStringLiteral("元に戻す"),
        QStringLiteral("前回の元に戻す操作は途中で終わりました。残りの 1 件も元に戻しますか？"),
        [&] { asked = true; }));
    Open();
    EXPECT_TRUE(asked);
    EXPECT_EQ(Files(), (std::set<std::string> { "CAP00012.BMP", "CAP00013.BMP" }));
    EXPECT_EQ(temp.read("desk/pics/CAP00012.BMP"), "CAP00012.BMP");
    EXPECT_FALSE(platform::UnfinishedJournal());
    EXPECT_FALSE(window->undobtn->isEnabled());
}

TEST_F(UndoWindowTest, AnUndoThatAnotherCopyHoldsOrThatWasRefusedSaysWhy)
{
    Open();
    RunTheFirstTab();
    // Another copy of the program holds the run's journal (its undo or its start-up repair).
    const std::string journal = platform::JournalToUndo()->fileName;
    // A second process is needed because the journal has to be held by a program other than this
    // one.
    const pid_t other = ::fork();
    if (other == 0) {
        // The child asks to own the journal and keeps it while it sleeps; the kill below ends the
        // sleep early.
        const std::optional<platform::JournalContents> owned = platform::ReadJournal(journal, true);
        ::sleep(owned && owned->owned() ? 30 : 0);
        // Leaves without running destructors or exit handlers, since the child has copies of the
        // test's objects and must not clean up for the parent.
        std::_Exit(0);
    }
    // The child needs a moment to take the journal, so the parent asks again until it sees it
    // held.
    QTRY_VERIFY(platform::FindRunToUndo(false).why == platform::UndoUnavailable::Busy);
    window->UpdateUndoButton();
    // A run that is held still exists, so the button stays enabled and the click explains why
    // nothing is undone.
    EXPECT_TRUE(window->undobtn->isEnabled());
    const QString said = UndoAndReadTheBox();
    EXPECT_TRUE(said.contains(QStringLiteral("記録を使っています"))) << said.toStdString();
    ::kill(other, SIGKILL);
    // Waiting for the child makes sure that it has ended, and its hold with it, before the next
    // undo.
    int status = 0;
    ::waitpid(other, &status, 0);
    EXPECT_EQ(Files(), (std::set<std::string> { "scene00012.BMP", "scene00013.BMP" }));

    // Refused in full (a read-only volume): the box says that the undo can be tried again,
    // and the run stays on offer.
    platform::internal::fileSystemCalls().renameNoReplace
        = [](const char*, const char*) { return EROFS; };
    QString advice;
    AnswerNextModal([&](QWidget* modal) {
        AnswerNextModal([&](QWidget* failures) {
            EXPECT_EQ(failures->objectName(), "undoFailures");
            if (auto* note = failures->findChild<QLabel*>(QStringLiteral("undoFailureNote")))
                advice = note->text();
            qobject_cast<QDialog*>(failures)->accept();
        });
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
    });
    window->undobtnClick();
    // The whole table is put back, so the undo that follows reaches the real file system.
    platform::internal::fileSystemCalls() = platform::internal::systemFileSystemCalls();
    EXPECT_TRUE(advice.contains(QStringLiteral("もう一度「元に戻す」"))) << advice.toStdString();
    EXPECT_TRUE(window->undobtn->isEnabled());
    AnswerNextModal([](QWidget* modal) {
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
    });
    window->undobtnClick();
    // The refused undo used nothing up: the same run is now taken back in full.
    EXPECT_EQ(Files(), (std::set<std::string> { "CAP00012.BMP", "CAP00013.BMP" }));
    EXPECT_FALSE(window->undobtn->isEnabled());
}

TEST_F(UndoWindowTest, AtStartTheQuestionNamesTheFolderAndTheFilesLeftForADamagedRecord)
{
    {
        ASSERT_FALSE(platform::ChDir(temp / "desk/pics"));
        platform::RunRecorder journal(temp / "desk/pics", {});
        ASSERT_FALSE(journal.Record("CAP00012.BMP", "shot12.BMP"));
        ASSERT_FALSE(platform::RenameFile("CAP00012.BMP", "shot12.BMP"));
        ASSERT_FALSE(journal.Record("CAP00013.BMP", "shot13.BMP"));
        ASSERT_FALSE(platform::RenameFile("CAP00013.BMP", "shot13.BMP"));
        // One byte of the second rename's record goes bad on the disk.
        const std::string path = platform::JournalFolder() + "/" + journal.fileName();
        // Opened for update, which keeps the content. A mode that truncates would destroy the
        // record instead of changing one byte.
        std::FILE* file = std::fopen(path.c_str(), "r+");
        ASSERT_TRUE(file);
        std::string text(4096, '\0');
        text.resize(std::fread(text.data(), 1, text.size(), file));
        // In shot13 the offset 4 is the digit 1, so writing 7 there turns the name into shot73.
        // The first record holds shot12, so the search cannot stop in it.
        const std::size_t at = text.find("shot13") + 4;
        std::fseek(file, static_cast<long>(at), SEEK_SET);
        std::fputc('7', file);
        std::fclose(file);
    }
    QString details;
    AnswerNextModal(Answer(QMessageBox::Yes, QStringLiteral("元に戻す"),
        QStringLiteral("前回の名前の変更は途中で終わりました。変更した 1 件を元に戻しますか？"),
        [&] {
            details
                = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->informativeText();
        }));
    Open();
    EXPECT_TRUE(details.contains(QString::fromStdString(temp / "desk/pics")))
        << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("記録の 6 行目から先が壊れています")))
        << details.toStdString();
    // The damaged record is shown as it now reads, with shot73, though the file on the disk is
    // called shot13.
    EXPECT_TRUE(details.contains(QStringLiteral("CAP00013.BMP → shot73.BMP")))
        << details.toStdString();
    // The trusted rename is undone; the other file is left as it is.
    EXPECT_EQ(Files(), (std::set<std::string> { "CAP00012.BMP", "shot13.BMP" }));
}

TEST_F(UndoWindowTest, AnUndoOfManyFilesListsItsFailuresWithinTheScreen)
{
    // Makes shot1000 to shot1299, which together with the two captures gives a run of 302 files.
    for (int number = 0; number < 300; ++number)
        temp.makeFile("desk/pics/shot" + std::to_string(1000 + number) + ".BMP");
    Open();
    PrepareTheFirstTab();
    AnswerNextModal([](QWidget* modal) {
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
    });
    window->goren1->click();
    // The shots, now scenet1000.BMP and on, are renamed again by another program.
    for (const std::string& name : Files())
        if (name.rfind("scenet", 0) == 0)
            ::rename((temp / ("desk/pics/" + name)).c_str(),
                (temp / ("desk/pics/moved" + name)).c_str());

    const renaming::ProgressTiming normal = renaming::progressTiming;
    renaming::progressTiming = { 0, 0 };
    QRect failureBounds;
    int lines = 0;
    // The confirmation, then the failures; the progress window between them is not waited on.
    QTimer watch;
    // The timer also fires inside the event loop of an open box, so each box is answered by what
    // it is and not by its place in the sequence.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == "undoFailures") {
            // The frame counts the title bar and borders too, which also have to fit on the
            // screen. It is read before the box is closed.
            failureBounds = modal->frameGeometry();
            lines = static_cast<int>(FailureLines(modal).size());
            qobject_cast<QDialog*>(modal)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->button(QMessageBox::Yes)->click();
        }
    });
    watch.start(1);
    window->undobtnClick();
    watch.stop();
    renaming::progressTiming = normal;
    EXPECT_EQ(lines, 300);
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(failureBounds)) << failureBounds.height();
    // Of the 302 renames, the 300 files moved away fail and the two captures go back.
    EXPECT_EQ(window->StatusText(3), QStringLiteral("2 件を元に戻しました（失敗 300 件）"));
    EXPECT_EQ(Files().count("CAP00012.BMP"), 1u);
}

TEST_F(UndoWindowTest, TheUndosProgressWindowSaysItUndoes)
{
    Open();
    RunTheFirstTab();
    const renaming::ProgressTiming normal = renaming::progressTiming;
    renaming::progressTiming = { 0, 0 };
    QString caption;
    QString title;
    // The texts are read at the moment the window is shown, which needs no pause in the middle of
    // the undo.
    const ShowSpy spy([&](QObject* shown) {
        if (auto* progress = qobject_cast<QProgressDialog*>(shown)) {
            caption = progress->labelText();
            title = progress->windowTitle();
        }
    });
    AnswerNextModal([](QWidget* confirm) {
        qobject_cast<QMessageBox*>(confirm)->button(QMessageBox::Yes)->click();
    });
    window->undobtnClick();
    renaming::progressTiming = normal;
    EXPECT_EQ(caption, QStringLiteral("元に戻しています。 2 / 2"));
    EXPECT_EQ(title, QStringLiteral("元に戻す"));
    EXPECT_EQ(Files(), (std::set<std::string> { "CAP00012.BMP", "CAP00013.BMP" }));
    EXPECT_EQ(window->StatusText(3), QStringLiteral("2 件を元に戻しました"));
}

TEST_F(UndoWindowTest, ARunWithNothingLeftInPlaceIsNotOfferedAsZeroRenames)
{
    Open();
    RunTheFirstTab();
    ::rename((temp / "desk/pics/scene00012.BMP").c_str(), (temp / "desk/pics/a.BMP").c_str());
    ::rename((temp / "desk/pics/scene00013.BMP").c_str(), (temp / "desk/pics/b.BMP").c_str());
    // With both files gone from their new names, the first box is already this message; no
    // question about zero renames comes before it.
    const QString said = UndoAndReadTheBox();
    EXPECT_EQ(said, QStringLiteral("元に戻せる名前の変更はありません。"));
    EXPECT_FALSE(window->undobtn->isEnabled());
    EXPECT_EQ(Files(), (std::set<std::string> { "a.BMP", "b.BMP" }));
}

TEST_F(UndoWindowTest, AtStartARunCutShortThatAnotherCopyHoldsIsNotOfferedAndTheBoxSaysWhy)
{
    {
        ASSERT_FALSE(platform::ChDir(temp / "desk/pics"));
        platform::RunRecorder journal(temp / "desk/pics", {});
        ASSERT_FALSE(journal.Record("CAP00012.BMP", "shot.BMP"));
        ASSERT_FALSE(platform::RenameFile("CAP00012.BMP", "shot.BMP"));
    }
    // The other copy started first and is at its own question about the run.
    int ready[2];
    // The pipe is made before the fork so that both processes have its ends.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        const std::optional<platform::JournalContents> owned = platform::UnfinishedJournal(true);
        [[maybe_unused]] ssize_t told = ::write(ready[1], owned ? "y" : "n", 1);
        ::sleep(30);
        std::_Exit(0);
    }
    char byte = 0;
    // Blocks until the child has tried to take the journal, so the start below surely comes
    // second.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    // The start itself shows the box here, so Open is the act whose box is read.
    const QString said = ReadTheBoxOf([this] { Open(); });
    ::kill(other, SIGKILL);
    int status = 0;
    ::waitpid(other, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(said.contains(QStringLiteral("記録を使っています"))) << said.toStdString();
    EXPECT_TRUE(temp.exists("desk/pics/shot.BMP"));
    EXPECT_TRUE(platform::UnfinishedJournal()) << "still cut short, for the copy that holds it";
}
