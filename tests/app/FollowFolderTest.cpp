// The check list and the preview follow the shown folder while another program changes it.

#include "MainWindowFixture.h"

#include "app/PreviewWindow.h"
#include "app/rendialog.h"
#include "shell/ChangeMonitor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

using Names = std::vector<std::string>;

class FollowFolderTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/shots");
        for (const char* name : { "a.bmp", "b.bmp", "c.bmp", "d.bmp" })
            temp.makeFile(std::string("desk/shots/") + name);
        Open();
        ListFolder("desk/shots"); // a new listing comes in name order
        ASSERT_EQ(Names(), (::Names { "a.bmp", "b.bmp", "c.bmp", "d.bmp" }));
    }

    // Another program changes the folder: a shell run in it.
    void Elsewhere(const QString& command) const
    {
        QProcess shell;
        shell.setWorkingDirectory(QString::fromStdString(temp / "desk/shots"));
        shell.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), command });
        ASSERT_TRUE(shell.waitForFinished(5000));
        ASSERT_EQ(shell.exitCode(), 0) << command.toStdString();
    }

    std::string FocusedName() const
    {
        const int row = window->listview->Focused();
        return row < 0 ? std::string() : window->listview->Caption(row);
    }
};

TEST_F(FollowFolderTest, FilesMadeRemovedAndRenamedElsewhereComeAndGoWithTheirMarks)
{
    window->listview->SetChecked(1, true); // b.bmp
    window->listview->SetChecked(3, true); // d.bmp
    const QRect cRow = window->listview->visualRect(window->listview->Items()->index(2));
    QTest::mouseClick(window->listview->viewport(), Qt::LeftButton, {}, cRow.center());
    ASSERT_EQ(FocusedName(), "c.bmp");
    // Each change names its files: their rows alone change, the list is never shown anew.
    int resets = 0;
    QObject::connect(
        window->listview->Items(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });

    Elsewhere(QStringLiteral("echo data > bb.bmp"));
    QTRY_COMPARE(Names(), (::Names { "a.bmp", "b.bmp", "bb.bmp", "c.bmp", "d.bmp" }));
    EXPECT_EQ(MarkedNames(), (::Names { "b.bmp", "d.bmp" }));
    EXPECT_EQ(FocusedName(), "c.bmp");
    EXPECT_EQ(window->StatusText(0), "Files: 5");

    Elsewhere(QStringLiteral("rm a.bmp"));
    QTRY_COMPARE(Names(), (::Names { "b.bmp", "bb.bmp", "c.bmp", "d.bmp" }));
    EXPECT_EQ(MarkedNames(), (::Names { "b.bmp", "d.bmp" }));
    EXPECT_EQ(FocusedName(), "c.bmp");

    // A renamed file is a new name: its mark stays with the name that went.
    Elsewhere(QStringLiteral("mv b.bmp z.bmp && mkdir sub"));
    QTRY_COMPARE(Names(), (::Names { "bb.bmp", "c.bmp", "d.bmp", "z.bmp" }));
    EXPECT_EQ(MarkedNames(), (::Names { "d.bmp" }));
    EXPECT_EQ(FocusedName(), "c.bmp");
    QTRY_COMPARE(window->Subfolders(), (::Names { "sub" }));
    EXPECT_EQ(window->StatusText(0), "Files: 4");
    EXPECT_EQ(resets, 0);

    // The refresh button still lists anew, and every listing anew clears the marks.
    QTest::mouseClick(window->rfbtn, Qt::LeftButton);
    EXPECT_TRUE(MarkedNames().empty());
}

TEST_F(FollowFolderTest, ABurstOfFilesListsTheFolderAnewKeepingTheMarks)
{
    window->listview->SetChecked(2, true); // c.bmp
    // The window serves no event while the shell runs, so the changes gather past the bound.
    const int count = 2 * static_cast<int>(platform::kMostFolderChanges) + 2;
    Elsewhere(QStringLiteral("i=0; while [ $i -lt %1 ]; do : > n$i.bmp; i=$((i+1)); done; rm d.bmp")
                  .arg(count));
    QTRY_COMPARE(window->listview->Count(), count + 3);
    ::Names expected { "a.bmp", "b.bmp", "c.bmp" };
    for (int i = 0; i < count; ++i)
        expected.push_back("n" + std::to_string(i) + ".bmp");
    std::sort(expected.begin() + 3, expected.end());
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(MarkedNames(), (::Names { "c.bmp" }));
    EXPECT_EQ(window->StatusText(0), QStringLiteral("Files: %1").arg(count + 3));
}

TEST_F(FollowFolderTest, TheFilterHoldsForFilesThatCome)
{
    window->imgbtnClick();
    Elsewhere(QStringLiteral("echo data > notes.txt && echo data > e.bmp"));
    QTRY_COMPARE(Names(), (::Names { "a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp" }));
    QTRY_COMPARE(window->StatusText(0), QStringLiteral("Files: 5 / 6"));
}

TEST_F(FollowFolderTest, ThePreviewPlansAgainWithTheFolder)
{
    window->listview->SetChecked(0, true); // a.bmp
    window->fedit1->setText(QStringLiteral("n"));
    QTest::mouseClick(window->pvbtn, Qt::LeftButton);
    TPreview* preview = window->Preview();
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(PreviewRows(preview), QStringList { "a.bmp -> na.bmp : 変更" });

    // The new name taken by a file of another program, then by a folder, then free again.
    Elsewhere(QStringLiteral("echo data > na.bmp"));
    QTRY_COMPARE(PreviewRows(preview), QStringList { "a.bmp -> na.bmp : 使用中" });
    Elsewhere(QStringLiteral("rm na.bmp && mkdir na.bmp"));
    QTRY_COMPARE(window->Subfolders(), (::Names { "na.bmp" }));
    EXPECT_EQ(PreviewRows(preview), QStringList { "a.bmp -> na.bmp : 使用中" });
    Elsewhere(QStringLiteral("rmdir na.bmp"));
    QTRY_COMPARE(PreviewRows(preview), QStringList { "a.bmp -> na.bmp : 変更" });

    // The marked file renamed elsewhere: its row goes.
    Elsewhere(QStringLiteral("mv a.bmp q.bmp"));
    QTRY_VERIFY(PreviewRows(preview).isEmpty());
}

// The followed folder's place in the monitor's list: the window's own.
int FollowedPosition()
{
    for (int position = 0; position < MonitorList.Count(); ++position)
        if (MonitorList.Followed(position))
            return position;
    return -1;
}

TEST_F(FollowFolderTest, ARunOfOursHoldsTheListStillUntilItListsTheFolderAnew)
{
    ASSERT_GE(FollowedPosition(), 0);
    window->listview->SetChecked(0, true);
    window->listview->SetChecked(1, true);
    // Both want pic.bmp: a.bmp gets it, b.bmp's question comes after the first rename.
    window->PageControl1->setCurrentIndex(1);
    window->fedit2->setText(QStringLiteral("pic"));
    window->nochk->click();
    bool asked = false;
    // The run's question, once it shows: a progress window may come before it.
    std::function<void(QWidget*)> question = [&](QWidget* modal) {
        auto* dialog = qobject_cast<Trendiag*>(modal);
        if (!dialog && modal) {
            AnswerNextModal(question);
            return;
        }
        ASSERT_NE(dialog, nullptr);
        asked = true;
        // The folder changed under the run, by it and by another program; a re-listing now
        // shows nothing of it.
        Elsewhere(QStringLiteral("echo data > other.bmp"));
        MonitorList.RefreshView(FollowedPosition());
        EXPECT_EQ(Names(), (::Names { "a.bmp", "b.bmp", "c.bmp", "d.bmp" }));
        dialog->b2->click();
    };
    AnswerNextModal([&](QWidget* confirm) {
        AnswerNextModal(question);
        qobject_cast<QMessageBox*>(confirm)->button(QMessageBox::Yes)->click();
    });
    window->goren2->click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(Names(), (::Names { "b.bmp", "c.bmp", "d.bmp", "other.bmp", "pic.bmp" }));
    // After the run the list follows again.
    Elsewhere(QStringLiteral("rm other.bmp"));
    QTRY_COMPARE(Names(), (::Names { "b.bmp", "c.bmp", "d.bmp", "pic.bmp" }));
}

} // namespace
