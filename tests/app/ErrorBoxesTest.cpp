// Each kind of box that tells of a system's error gives its reason in Japanese.

#include "MainWindowFixture.h"

#include "StateFolderGuard.h"
#include "core/FileRenameCalls.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Renames a single marked file, CAP1.BMP, so that a run or an undo that fails has exactly one
// failure to tell of.
class ErrorBoxesTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/pics");
        temp.makeFile("desk/pics/CAP1.BMP");
    }

    // Needs an open window. It lists the folder, marks its file and sets the text for the new
    // name; the caller clicks goren1 to start the run.
    void PrepareARun()
    {
        ListFolder("desk/pics");
        window->mkbtn1Click();
        window->fedit1->setText(QStringLiteral("scene"));
    }

    // The next box's text and informative text, answered with button.
    void AnswerNextBox(QString& words, QMessageBox::StandardButton button)
    {
        // The handler runs later, when the box shows, so words must outlive this call, while
        // button is copied.
        AnswerNextModal([&words, button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            words = box->text() + QLatin1Char('\n') + box->informativeText();
            box->button(button)->click();
        });
    }

    WorkingFolderGuard workingFolder;
    TempFolder state;
    // Built from state, so it has to be declared after it.
    StateFolderGuard stateGuard { state.bare() };
};

TEST_F(ErrorBoxesTest, TheJournalsQuestionSaysWhyItCannotBeWritten)
{
    // A file where the journal's folder should be.
    temp.makeFile("state");
    const StateFolderGuard blocked(temp / "state");
    Open();
    PrepareARun();
    QString words;
    AnswerNextModal([&](QWidget* confirm) {
        // Armed before Yes is clicked, because that click starts the run and the journal's
        // question comes up inside it.
        AnswerNextBox(words, QMessageBox::No);
        qobject_cast<QMessageBox*>(confirm)->button(QMessageBox::Yes)->click();
    });
    window->goren1->click();
    EXPECT_TRUE(words.contains("ファイルまたはフォルダが見つかりません。")) << words.toStdString();
    // No to the question stops the run before any rename.
    EXPECT_TRUE(temp.exists("desk/pics/CAP1.BMP"));
}

TEST_F(ErrorBoxesTest, TheUndosListOfFailuresSaysWhyEachWasRefused)
{
    Open();
    PrepareARun();
    AnswerNextModal([](QWidget* confirm) {
        qobject_cast<QMessageBox*>(confirm)->button(QMessageBox::Yes)->click();
    });
    window->goren1->click();
    // Without a finished rename the undo would have nothing to put back.
    ASSERT_FALSE(temp.exists("desk/pics/CAP1.BMP"));
    // The volume went read-only since the run.
    platform::internal::fileSystemCalls().renameNoReplace
        = [](const char*, const char*) { return EROFS; };
    QStringList lines;
    // Two boxes come one inside the other: Yes on the confirmation starts the undo, whose failure
    // list is then read row by row before it is accepted.
    AnswerNextModal([&](QWidget* confirm) {
        AnswerNextModal([&](QWidget* failures) {
            if (auto* list = failures->findChild<QListWidget*>(QStringLiteral("undoFailureList")))
                for (int row = 0; row < list->count(); ++row)
                    lines << list->item(row)->text();
            qobject_cast<QDialog*>(failures)->accept();
        });
        qobject_cast<QMessageBox*>(confirm)->button(QMessageBox::Yes)->click();
    });
    window->undobtnClick();
    // The table of calls is shared by the whole process, so it is put back before the ASSERT below
    // can leave the test early.
    platform::internal::fileSystemCalls() = platform::internal::systemFileSystemCalls();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("：読み取り専用のドライブです。")) << lines[0].toStdString();
}

} // namespace
