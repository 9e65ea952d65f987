// The date tab in the window: its place before the settings, the names the preview shows and
// the run gives from each file's capture time, its tie counter and the extension panel, undo,
// and the options that make no name refused with their reason.

#include "ImageFiles.h"
#include "MainWindowFixture.h"
#include "StateFolderGuard.h"

#include "app/DateTab.h"
#include "app/RuleTab.h"
#include "app/SpinEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <set>

namespace {

class DateTabTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/shots");
        // One moment twice, once with the zone it was taken in and once in the local time:
        // both names show the clock of the camera, so they tie.
        temp.makeFile("desk/shots/a.jpg",
            images::Jpeg(images::ExifBlock({ "2023:10:01 03:01:18", "", "+09:00" })));
        temp.makeFile(
            "desk/shots/b.jpg", images::Jpeg(images::ExifBlock({ "2023:10:01 03:01:18", "", "" })));
        temp.makeFile("desk/shots/20230101123456_1.jpg", "no metadata");
        temp.makeFile("desk/shots/plain.png", "no metadata");
        SetModificationTime(temp / "desk/shots/plain.png", LocalSeconds(2021, 3, 4, 5, 6, 7));
    }

    // Opens the window on the folder with every file marked and the date tab clicked.
    TDateTab& OpenOnTheDateTab()
    {
        Open();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ListFolder("desk/shots");
        QTest::mouseClick(window->mkbtn1, Qt::LeftButton);
        QTabBar* bar = window->PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        auto* tab = dynamic_cast<TDateTab*>(window->RuleTabs()[3].get());
        EXPECT_NE(tab, nullptr);
        EXPECT_EQ(window->SelectedRule(), tab);
        return *tab;
    }

    static void Type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    TPreview* OpenPreview()
    {
        QTest::mouseClick(window->pvbtn, Qt::LeftButton);
        TPreview* preview = window->Preview();
        EXPECT_NE(preview, nullptr);
        return preview;
    }

    std::set<std::string> Files() const { return EntriesOf(temp / "desk/shots"); }

    WorkingFolderGuard workingFolder;
    TempFolder state;
    StateFolderGuard stateGuard { state.bare() };
};

const std::set<std::string> kOldNames = { "20230101123456_1.jpg", "a.jpg", "b.jpg", "plain.png" };

TEST_F(DateTabTest, ItsTabStandsBeforeTheSettingsWithItsDefaults)
{
    TDateTab& tab = OpenOnTheDateTab();
    QTabWidget* tabs = window->PageControl1;
    EXPECT_EQ(tabs->tabText(3), "日時");
    EXPECT_EQ(tabs->widget(3)->objectName(), "TabSheet5");
    EXPECT_EQ(tabs->widget(4), window->TabSheet4);
    EXPECT_EQ(tab.RunButton()->objectName(), "goren3");
    EXPECT_EQ(tab.RunButton()->text(), "実行");
    EXPECT_EQ(tab.dedit1->text(), "%Y%m%d_%H%M%S");
    EXPECT_EQ(tab.dedit0->text(), "");
    EXPECT_EQ(tab.dedit2->text(), "");
    EXPECT_EQ(tab.dcnt1->value(), 0);
    EXPECT_EQ(tab.dnote->text(), "");
}

TEST_F(DateTabTest, NamesByCaptureTimeArePreviewedRunAndUndone)
{
    TDateTab& tab = OpenOnTheDateTab();
    Type(tab.dedit0, QStringLiteral("shot_"));
    tab.dcnt1->setFocus();
    QTest::keyClick(tab.dcnt1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(tab.dcnt1, "2");
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    const QStringList expected = {
        "20230101123456_1.jpg -> shot_20230101_123456.jpg : 変更",
        "a.jpg -> shot_20231001_030118_01.jpg : 変更",
        "b.jpg -> shot_20231001_030118_02.jpg : 変更",
        "plain.png -> shot_20210304_050607.png : 変更",
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return PreviewRows(preview) == expected; }, 5000))
        << PreviewRows(preview).join('\n').toStdString();

    // The extension panel counts for the date tab: one new extension makes a.jpg's and b.jpg's
    // names tie still, and the others take it too.
    QTest::mouseClick(window->exchk1, Qt::LeftButton);
    Type(window->exedit1, QStringLiteral("png"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return PreviewRows(preview).value(0).endsWith("shot_20230101_123456.png : 変更"); },
        5000));
    QTest::mouseClick(window->exchk1, Qt::LeftButton);

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    AnswerNextModal([](QWidget* confirm) {
        qobject_cast<QMessageBox*>(confirm)->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(tab.RunButton(), Qt::LeftButton);
    EXPECT_EQ(Files(),
        (std::set<std::string> { "shot_20230101_123456.jpg", "shot_20231001_030118_01.jpg",
            "shot_20231001_030118_02.jpg", "shot_20210304_050607.png" }));
    EXPECT_EQ(temp.read("desk/shots/shot_20230101_123456.jpg"), "no metadata");

    AnswerNextModal([](QWidget* question) {
        qobject_cast<QMessageBox*>(question)->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(window->undobtn, Qt::LeftButton);
    EXPECT_EQ(Files(), kOldNames);
    EXPECT_EQ(temp.read("desk/shots/20230101123456_1.jpg"), "no metadata");
}

TEST_F(DateTabTest, OptionsThatMakeNoNameAreRefusedWithTheirReason)
{
    TDateTab& tab = OpenOnTheDateTab();
    struct Case {
        QString format;
        QString before;
        QString reason;
    };
    const Case cases[] = {
        { QStringLiteral("%Y%q"), {},
            QStringLiteral("日時の書式の %q は使えません。使えるのは %Y %y %m %d %H %M %S %j %a "
                           "%b %% です。") },
        { QStringLiteral("%Y/%m"), {}, QStringLiteral("名前に / と NUL 文字は使えません。") },
        { {}, {}, QStringLiteral("日時の書式も前後の文字も空です。名前が拡張子だけになります。") },
        { QStringLiteral("%Y%"), QStringLiteral("x"),
            QStringLiteral("日時の書式が % で終わっています。% の文字は %% と書いてください。") },
    };
    for (const Case& test : cases) {
        Type(tab.dedit1, test.format);
        Type(tab.dedit0, test.before);
        EXPECT_EQ(tab.dnote->text(), test.reason);
        SeenBox seen;
        AcceptNextBox(seen);
        QTest::mouseClick(tab.RunButton(), Qt::LeftButton);
        EXPECT_EQ(seen.title, "ファイル名変更");
        EXPECT_EQ(seen.text, test.reason);
        EXPECT_EQ(Files(), kOldNames);
    }
    // The preview shows no name for any file while the options make none.
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return PreviewRows(preview).value(1) == "a.jpg ->  : 使えない名前"; }, 5000))
        << PreviewRows(preview).join('\n').toStdString();
    Type(tab.dedit1, QStringLiteral("%Y"));
    Type(tab.dedit0, {});
    EXPECT_EQ(tab.dnote->text(), "");
}

} // namespace
