// A rule added by one unit and one registration, in the test tree only: it gets its tab before
// the settings tab, runs, previews and keeps its settings, with nothing else changed.

#include "MainWindowFixture.h"
#include "ReverseTab.h"
#include "StateFolderGuard.h"

#include "app/RuleTab.h"
#include "core/Profile.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

class RuleTabTest : public MainWindowFixture {
protected:
    // Neither base reads the same backwards, so a rename by this rule shows on disk and in the
    // list.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/shots");
        for (const char* name : { "ab.bmp", "cd.bmp" })
            temp.makeFile(std::string("desk/shots/") + name);
    }

    // Opens the window on the folder with every file marked and the new rule's tab in front.
    TReverseTab& OpenOnTheNewTab()
    {
        Open();
        ListFolder("desk/shots");
        QTest::mouseClick(window->mkbtn1, Qt::LeftButton);
        const auto& tabs = window->RuleTabs();
        // The registered tab comes last in the list of rule tabs, behind the program's own, and
        // the cast checks that it is this one.
        auto* tab = dynamic_cast<TReverseTab*>(tabs.back().get());
        EXPECT_NE(tab, nullptr);
        window->PageControl1->setCurrentWidget(tab->Page());
        return *tab;
    }

    // As a member it is constructed before SetUp() and the test body, so the tab is registered by
    // the time Open() builds the window.
    const TRuleTabRegistration registration { MakeRuleTab<TReverseTab> };
    WorkingFolderGuard workingFolder;
    // Must stay above stateGuard, whose initialiser takes this folder's path. Members are
    // destroyed in reverse order, so the folder also outlives the guard.
    TempFolder state;
    StateFolderGuard stateGuard { state.bare() };
};

TEST_F(RuleTabTest, ItsTabStandsAfterTheProgramsAndBeforeTheSettings)
{
    Open();
    QTabWidget* tabs = window->PageControl1;
    // Five rule tabs at 0 to 4, the new one last of them, and the settings page at 5.
    ASSERT_EQ(tabs->count(), 6);
    EXPECT_EQ(tabs->tabText(3), "日時");
    EXPECT_EQ(tabs->tabText(4), "逆さ");
    EXPECT_EQ(tabs->tabText(5), "設定");
    EXPECT_EQ(tabs->widget(5), window->TabSheet4);
    ASSERT_EQ(window->RuleTabs().size(), 5U);
    EXPECT_EQ(window->RuleTabs()[4]->Page(), tabs->widget(4));
    EXPECT_EQ(window->RuleTabs()[4]->RunButton()->text(), "実行");
}

TEST_F(RuleTabTest, ItsRunButtonRenamesByItsRule)
{
    TReverseTab& tab = OpenOnTheNewTab();
    QTest::keyClicks(tab.text, "x");
    // The answer is set up before the click, because the confirmation is modal and the click does
    // not return until it is closed.
    AnswerNextModal([](QWidget* confirm) {
        qobject_cast<QMessageBox*>(confirm)->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(tab.RunButton(), Qt::LeftButton);
    EXPECT_TRUE(temp.exists("desk/shots/xba.bmp"));
    EXPECT_TRUE(temp.exists("desk/shots/xdc.bmp"));
    EXPECT_FALSE(temp.exists("desk/shots/ab.bmp"));
    EXPECT_EQ(Names(), (std::vector<std::string> { "xba.bmp", "xdc.bmp" }));
}

TEST_F(RuleTabTest, ThePreviewShowsItsNamesAndFollowsItsControls)
{
    TReverseTab& tab = OpenOnTheNewTab();
    QTest::mouseClick(window->pvbtn, Qt::LeftButton);
    TPreview* preview = window->Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(PreviewRows(preview),
        QStringList({ "ab.bmp -> ba.bmp : 変更", "cd.bmp -> dc.bmp : 変更" }));
    QTest::keyClicks(tab.text, "y");
    // The preview may catch up after the key press has returned, so its row is polled for up to
    // five seconds. value(1) gives an empty string while the row is missing, which keeps the poll
    // going.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return PreviewRows(preview).value(1) == "cd.bmp -> ydc.bmp : 変更"; }, 5000));
}

TEST_F(RuleTabTest, ItsSettingsAreWrittenAndReadInTheRuleSection)
{
    TReverseTab& tab = OpenOnTheNewTab();
    tab.text->setText(QStringLiteral("前"));
    QTest::mouseClick(window->svbtn, Qt::LeftButton);
    char value[64] = {};
    platform::GetPrivateProfileString(
        "Rules", "ReverseText", "", value, sizeof value, SettingsFile());
    EXPECT_STREQ(value, "前");

    // The first window is destroyed so that the second can get the text from the settings file
    // alone.
    window.reset();
    TReverseTab& again = OpenOnTheNewTab();
    EXPECT_EQ(again.text->text(), "前");
}

} // namespace
