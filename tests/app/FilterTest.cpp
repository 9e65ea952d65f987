/*
 * Drives the check list's filter in an open window and looks at what follows from it: the rows
 * shown, the marks, the counts in the status bar, the preview's plan and the saved settings. The
 * fixture lists six files of mixed kinds, and each test narrows them by typing patterns or by the
 * images button. Marking works on the rows shown, while the planning of names still takes the
 * hidden files into account.
 */
#include "MainWindowFixture.h"

#include "app/PreviewWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// A folder of captures with the files that come with them.
class FilterTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/shots");
        for (const char* name :
            { "CAP1.BMP", "CAP2.bmp", "shot.PNG", "desktop.ini", "メモ.txt", "photo.JPG" })
            temp.makeFile(std::string("desk/shots/") + name);
        Open();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ListFolder("desk/shots");
    }
    // Delete empties the field first, since keyClicks sends nothing for an empty text. Return
    // applies the filter without waiting for the typing to pause.
    void TypeFilter(const char* text)
    {
        window->fltedit->setFocus();
        window->fltedit->selectAll();
        QTest::keyClick(window->fltedit, Qt::Key_Delete);
        QTest::keyClicks(window->fltedit, QString::fromUtf8(text));
        QTest::keyClick(window->fltedit, Qt::Key_Return);
    }
};

TEST_F(FilterTest, MarkAllAndInvertActOnTheFilesShown)
{
    EXPECT_EQ(window->fltlabel->text(), "対象");
    // Patterns are split at the semicolon and ignore case: *.bmp takes CAP1.BMP and CAP2.bmp,
    // *.png takes shot.PNG, so 3 of 6 are shown.
    TypeFilter("*.bmp;*.png");
    EXPECT_EQ(Names(), (std::vector<std::string> { "CAP1.BMP", "CAP2.bmp", "shot.PNG" }));
    EXPECT_EQ(window->StatusText(0), "Files: 3 / 6");
    QTest::mouseClick(window->mkbtn1, Qt::LeftButton);
    EXPECT_EQ(MarkedNames(), Names());

    // Shown again, the files keep their marks; those that were hidden come unmarked.
    TypeFilter("");
    EXPECT_EQ(window->listview->Count(), 6);
    EXPECT_EQ(window->StatusText(0), "Files: 6");
    EXPECT_EQ(MarkedNames(), (std::vector<std::string> { "CAP1.BMP", "CAP2.bmp", "shot.PNG" }));

    // Images only: the four pictures; inverting leaves the hidden files out.
    QTest::mouseClick(window->imgbtn, Qt::LeftButton);
    EXPECT_EQ(window->focusWidget(), window->listview);
    EXPECT_EQ(
        Names(), (std::vector<std::string> { "CAP1.BMP", "CAP2.bmp", "photo.JPG", "shot.PNG" }));
    // Of the four pictures shown three are marked, so inverting leaves photo.JPG alone. Had
    // desktop.ini and メモ.txt been inverted too, they would appear here as marked.
    QTest::mouseClick(window->mkbtn2, Qt::LeftButton);
    EXPECT_EQ(MarkedNames(), (std::vector<std::string> { "photo.JPG" }));
    QTRY_COMPARE(window->StatusText(2), QStringLiteral("ﾏｰｸ: 1"));
}

TEST_F(FilterTest, TypingFiltersOnceTheTypingPauses)
{
    window->fltedit->setFocus();
    // No Return is sent, so the list has to change by itself; hence the retrying compare below.
    QTest::keyClicks(window->fltedit, "*.txt");
    QTRY_COMPARE(window->listview->Count(), 1);
    EXPECT_EQ(Names(), (std::vector<std::string> { "メモ.txt" }));
}

TEST_F(FilterTest, AHiddenFileStillHoldsItsName)
{
    temp.makeFile("desk/shots/x00.txt");
    // The file was made after SetUp listed the folder, so it is listed again before the filter
    // hides it.
    window->rfbtn->click();
    TypeFilter("*.bmp");
    QTest::mouseClick(window->mkbtn1, Qt::LeftButton);
    window->PageControl1->setCurrentIndex(1);
    window->fedit2->setText("x");
    window->exchk1->click();
    window->exedit1->setText("txt");
    QTest::mouseClick(window->pvbtn, Qt::LeftButton);
    TPreview* preview = window->Preview();
    ASSERT_NE(preview, nullptr);
    // Plans at once, so the rows can be read without waiting.
    preview->Recompute();
    const QAbstractItemModel* rows = preview->list->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->index(0, 1).data().toString(), "x00.txt");
    EXPECT_EQ(rows->index(0, 2).data().toString(), planning::StateText(planning::State::InUse));
}

TEST_F(FilterTest, TheFilterIsKeptAcrossARestart)
{
    TypeFilter("*.png; *.JPG");
    // Saved with the start folder, so that the next start lists it.
    window->defpath->setText(QString::fromStdString(temp / "desk/shots"));
    window->chk1->setChecked(true);
    window->svbtn->click();
    // The line breaks on both sides make this match a whole line, with the space after the
    // semicolon kept as typed.
    EXPECT_NE(temp.read("program/Sekvan.INI").find("\nFilter=*.png; *.JPG\n"), std::string::npos);
    window.reset();
    Open();
    EXPECT_EQ(window->fltedit->text(), "*.png; *.JPG");
    // No folder is listed by hand here: the names come from the saved start folder with the saved
    // filter already applied.
    EXPECT_EQ(Names(), (std::vector<std::string> { "photo.JPG", "shot.PNG" }));
}

} // namespace
