#include "MainWindowFixture.h"

#include "app/PreviewWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

class PreviewTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/shots");
        for (const char* name : { "a.bmp", "b.bmp", "c.bmp" })
            temp.makeFile(std::string("desk/shots/") + name);
        Open();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // A new listing comes in name order.
        ListFolder("desk/shots");
    }
    TPreview* OpenPreview()
    {
        QTest::mouseClick(window->pvbtn, Qt::LeftButton);
        TPreview* preview = window->Preview();
        EXPECT_NE(preview, nullptr);
        if (preview) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(preview));
        }
        return preview;
    }
    // The preview's rows as "old -> new : state", once it has painted its newest plan.
    static QStringList Rows(TPreview* preview)
    {
        QApplication::processEvents();
        preview->Recompute();
        QStringList rows;
        const QAbstractItemModel* model = preview->list->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            rows << model->index(row, 0).data().toString() + " -> "
                    + model->index(row, 1).data().toString() + " : "
                    + model->index(row, 2).data().toString();
        }
        return rows;
    }
    void MarkAll() { QTest::mouseClick(window->mkbtn1, Qt::LeftButton); }
};

TEST_F(PreviewTest, TheButtonAndCtrlPOpenIt)
{
    ASSERT_NE(window->pvbtn, nullptr);
    EXPECT_EQ(window->pvbtn->geometry(), QRect(5, 133, 22, 22));
    EXPECT_EQ(window->pvbtn->toolTip(), "ﾌﾟﾚﾋﾞｭｰ");
    EXPECT_EQ(window->pvbtn->parentWidget(), window->Panel3);
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->objectName(), "preview");
    EXPECT_EQ(preview->windowTitle(), "プレビュー");
    EXPECT_TRUE(preview->isWindow());
    EXPECT_FALSE(preview->isModal());
    EXPECT_EQ(preview->list->model()->headerData(0, Qt::Horizontal).toString(), "元のファイル名");
    EXPECT_EQ(
        preview->list->model()->headerData(1, Qt::Horizontal).toString(), "変更後のファイル名");
    EXPECT_EQ(preview->list->model()->headerData(2, Qt::Horizontal).toString(), "状態");
    preview->close();
    EXPECT_FALSE(preview->isVisible());

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->listview, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(window->Preview(), preview);
}

TEST_F(PreviewTest, FollowsTypingMarksAndTheTab)
{
    MarkAll();
    window->PageControl1->setCurrentIndex(1);
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(Rows(preview),
        QStringList(
            { "a.bmp -> 00.bmp : 重複", "b.bmp -> 01.bmp : 変更", "c.bmp -> 02.bmp : 変更" })
            .replaceInStrings("00.bmp : 重複", "00.bmp : 変更"));

    window->fedit2->setFocus();
    QTest::keyClicks(window->fedit2, "shot");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Rows(preview).value(0) == "a.bmp -> shot00.bmp : 変更"; }, 5000));
    EXPECT_EQ(preview->summary->text(), "変更 3 件　問題 0 件");

    window->listview->SetChecked(1, false);
    EXPECT_EQ(
        Rows(preview), QStringList({ "a.bmp -> shot00.bmp : 変更", "c.bmp -> shot01.bmp : 変更" }));

    window->PageControl1->setCurrentIndex(3);
    EXPECT_TRUE(Rows(preview).isEmpty());
    EXPECT_FALSE(preview->summary->text().contains("件"));
}

TEST_F(PreviewTest, CountsTheProblemsInTheSummary)
{
    temp.makeFile("desk/shots/pic.bmp");
    temp.makeFolder("desk/shots/pic01.bmp");
    window->rfbtn->click();
    MarkAll();
    window->listview->SetChecked(3, false); // pic.bmp stays as it is
    window->PageControl1->setCurrentIndex(1);
    window->fedit2->setText("pic");
    window->nochk->click(); // no number: every marked entry gets pic.bmp
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    const QStringList rows = Rows(preview);
    ASSERT_EQ(rows.size(), 3);
    // The unmarked pic.bmp stays, so every marked entry meets it.
    for (const QString& row : rows)
        EXPECT_TRUE(row.endsWith("-> pic.bmp : 使用中")) << row.toStdString();
    EXPECT_EQ(preview->summary->text(), "変更 0 件　問題 3 件");
    const QModelIndex first = preview->list->model()->index(0, 2);
    EXPECT_TRUE(first.data(Qt::ForegroundRole).isValid());
}

TEST_F(PreviewTest, TheConfirmationSaysHowManyNamesHaveProblems)
{
    MarkAll();
    window->PageControl1->setCurrentIndex(1);
    window->fedit2->setText("pic");
    window->nochk->click();
    QString text;
    QString informative;
    AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        informative = box->informativeText();
        box->button(QMessageBox::No)->click();
    });
    window->goren2->click();
    EXPECT_EQ(text, "実行しますか？。");
    // The run renames a.bmp to pic.bmp and asks for the other two.
    EXPECT_EQ(informative, "問題のある名前が 2 件あります。");
}

TEST_F(PreviewTest, ItsPlaceAndSizeAreKeptInASectionOfTheirOwn)
{
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    preview->move(40, 50);
    preview->resize(500, 400);
    const QRect bounds = preview->frameGeometry();
    window->close();
    const std::string content = temp.read("program/Sekvan.INI");
    EXPECT_EQ(content.find("[Position & Size Seting]\nWinPosX=0\nWinPosY=0\nWinPosW=540\n"), 0u)
        << content;
    EXPECT_NE(content.find("[Preview]\nWinPosX=" + std::to_string(bounds.x()) + "\nWinPosY="
                  + std::to_string(bounds.y()) + "\nWinPosW=" + std::to_string(bounds.width())
                  + "\nWinPosH=" + std::to_string(bounds.height()) + "\n"),
        std::string::npos)
        << content;
    window.reset();
    Open();
    QTest::mouseClick(window->pvbtn, Qt::LeftButton);
    ASSERT_NE(window->Preview(), nullptr);
    EXPECT_EQ(window->Preview()->frameGeometry(), bounds);
}

} // namespace
