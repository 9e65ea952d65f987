/*
 * Checks the main window as it first appears and as it answers simple input: names, texts, places,
 * starting options, docking, the splitter, the About box and the Tab order. Each test opens its
 * own window through the fixture and reaches the widgets by member or by object name. Where a box
 * or menu will open, a timer is set up before the action that opens it, because that action may
 * not return until the timer has dealt with the box or menu.
 */
#include "MainWindowFixture.h"

#include "app/ProgramVersion.h"
#include "app/SplitterBar.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

using MainWindowTest = MainWindowFixture;

// Searches all descendants by object name. The result is null when the name is missing and also
// when the widget is of another type, so one null check covers both.
template <typename Widget> Widget* Find(QWidget* window, const char* name)
{
    return window->findChild<Widget*>(QLatin1String(name));
}

TEST_F(MainWindowTest, ComponentsHaveTheirNamesTextsAndPlaces)
{
    TSekvaname* window = Open();
    EXPECT_EQ(window->objectName(), "Sekvaname");
    EXPECT_EQ(window->windowTitle(), "zezizuvoz");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Sekvaname, window);

    // Looked up by object name and not by member, so a widget that exists but was never given its
    // name fails too.
    const char* names[] = { "Panel1", "Splitter1", "Panel3", "spbtn1", "spbtn2", "spbtn3", "stbar",
        "listview", "SysTree", "mkbtn2", "mkbtn1", "PageControl1", "TabSheet1", "TabSheet2",
        "Label1", "fedit1", "goren1", "TabSheet3", "rfbtn", "Label4", "fedit2", "goren2", "Panel2",
        "exsel1", "exsel2", "exedit1", "Label3", "Label8", "excnt1", "exno1", "Label9", "exchk1",
        "TabSheet4", "Label5", "defpath", "chk1", "svbtn", "Button2", "cchk1", "cchk2", "cchk3",
        "wchk1", "wchk2", "wchk3", "wchk4", "Label10", "nochk", "base2", "fchk3", "fchk4", "Label7",
        "Label6", "zcnt2", "zcnt3", "GroupBox1", "fchk1", "fchk2", "Label2", "zcnt1" };
    for (const char* name : names)
        EXPECT_NE(Find<QWidget>(window, name), nullptr) << name;

    struct Button {
        const char* name;
        const char* hint;
        int top;
    };
    // The tops lie 22 pixels apart, which is a button's height, so the column has no gaps: 1, 23,
    // 45, up to 111.
    const Button buttons[] = { { "spbtn1", "ﾌｧｲﾙ名ｿｰﾄ", 1 }, { "spbtn2", "拡張子ｿｰﾄ", 23 },
        { "spbtn3", "昇/降順", 45 }, { "rfbtn", "ﾘﾌﾚｯｼｭ", 67 }, { "mkbtn1", "全ﾏｰｸ/解除", 89 },
        { "mkbtn2", "ﾏｰｸ反転", 111 } };
    for (const Button& button : buttons) {
        auto* tool = Find<QToolButton>(window, button.name);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->toolTip(), QString::fromUtf8(button.hint));
        EXPECT_EQ(tool->geometry(), QRect(5, button.top, 22, 22)) << button.name;
        // Never chosen, the order is the name's, ascending.
        EXPECT_EQ(tool->isChecked(), std::string(button.name) == "spbtn1") << button.name;
        EXPECT_EQ(tool->cursor().shape(), Qt::PointingHandCursor);
    }

    auto* tabs = window->PageControl1;
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabText(0), "元の名前を使う");
    EXPECT_EQ(tabs->tabText(1), "新規に変更");
    EXPECT_EQ(tabs->tabText(2), "大/小文字変換");
    EXPECT_EQ(tabs->tabText(3), "日時");
    EXPECT_EQ(tabs->tabText(4), "設定");
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The tab bar has a font of its own, one pixel smaller than the form's.
    EXPECT_EQ(tabs->tabBar()->font().pixelSize(), 11);
    EXPECT_EQ(window->font().pixelSize(), 12);
    EXPECT_EQ(tabs->geometry(), QRect(6, 6, 300, 170));

    EXPECT_EQ(window->GroupBox1->title(), "　ﾌｧｲﾙ名　＋　");
    EXPECT_EQ(window->Label10->text(), "拡張子設定は無関係となります。");
    EXPECT_EQ(window->exchk1->text(), "拡張子を替える");
    EXPECT_EQ(window->goren1->text(), "実行");
    EXPECT_EQ(window->svbtn->text(), "設定保存");
    EXPECT_EQ(window->chk1->text(), "指定ﾊﾟｽで起動");
    EXPECT_EQ(window->Label5->text(), "起動ﾊﾟｽ");
}

TEST_F(MainWindowTest, OptionsStartAsTheFormHasThem)
{
    TSekvaname* window = Open();
    EXPECT_TRUE(window->fchk2->isChecked());
    EXPECT_FALSE(window->fchk1->isChecked());
    EXPECT_TRUE(window->nochk->isChecked());
    EXPECT_TRUE(window->fchk3->isChecked());
    EXPECT_TRUE(window->cchk2->isChecked());
    EXPECT_FALSE(window->cchk3->isChecked());
    for (const QCheckBox* form : { window->wchk1, window->wchk2, window->wchk3, window->wchk4 })
        EXPECT_FALSE(form->isChecked()) << form->objectName().toStdString();
    EXPECT_FALSE(window->exchk1->isChecked());
    EXPECT_TRUE(window->exsel1->isChecked());
    EXPECT_FALSE(window->Panel2->isEnabled());
    // Disabled by themselves, apart from the panel that holds them.
    EXPECT_FALSE(window->exedit1->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_TRUE(window->excnt1->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_TRUE(window->exno1->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_TRUE(window->base2->isEnabled());

    struct Spin {
        QSpinBox* spin;
        int minimum, maximum, value;
    };
    const Spin spins[] = { { window->zcnt1, 1, 256, 8 }, { window->zcnt2, 1, 8, 2 },
        { window->zcnt3, 0, 99999999, 0 }, { window->excnt1, 1, 8, 3 },
        { window->exno1, 0, 99999999, 0 } };
    for (const Spin& spin : spins) {
        EXPECT_EQ(spin.spin->minimum(), spin.minimum) << spin.spin->objectName().toStdString();
        EXPECT_EQ(spin.spin->maximum(), spin.maximum);
        EXPECT_EQ(spin.spin->value(), spin.value);
        // With this mode an entry out of range moves to the nearest bound when editing ends: a 0
        // typed into zcnt1, whose range starts at 1, becomes 1 and does not fall back to the
        // earlier value.
        EXPECT_EQ(spin.spin->correctionMode(), QAbstractSpinBox::CorrectToNearestValue);
    }
}

TEST_F(MainWindowTest, DockedRegionsFollowTheWindowSize)
{
    TSekvaname* window = Open();
    EXPECT_EQ(window->frameGeometry(), QRect(0, 0, 540, 420));
    // The opening size comes first, then a larger one. At 800 by 600 Panel1 takes the lowest 200
    // pixels, from y 400. The list starts at x 203, after the tree's 200 and the splitter's 3, and
    // is 567 wide, as Panel3 takes another 30. Its height is 374, which is 600 less Panel1's 200
    // and the filter row's 26.
    for (const QSize size : { window->size(), QSize(800, 600) }) {
        window->resize(size);
        const int w = size.width();
        const int h = size.height();
        EXPECT_EQ(window->Panel1->geometry(), QRect(0, h - 200, w, 200));
        // The position is relative to Panel1, so 180 puts the bar on the panel's last 20 pixels at
        // any window height.
        EXPECT_EQ(window->stbar->geometry(), QRect(0, 180, w, 20));
        EXPECT_EQ(window->SysTree->geometry(), QRect(0, 0, 200, h - 200));
        EXPECT_EQ(window->Splitter1->geometry(), QRect(200, 0, 3, h - 200));
        EXPECT_EQ(window->Panel3->geometry(), QRect(w - 30, 0, 30, h - 200));
        // The filter's row heads the list's column.
        EXPECT_EQ(window->fltpanel->geometry(), QRect(203, 0, w - 233, 26));
        EXPECT_EQ(window->listview->geometry(), QRect(203, 26, w - 233, h - 226));
    }
}

TEST_F(MainWindowTest, DraggingTheSplitterResizesTheTree)
{
    TSekvaname* window = Open();
    QWidget* splitter = Find<QWidget>(window, "Splitter1");
    // The drag runs from x 1 to x 41, so the tree grows by 40, from 200 to 240, and the list
    // begins 3 pixels further on, at 243.
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(1, 50));
    // Built by hand so that the move carries the left button as held, as in a real drag. The
    // button that caused the event is NoButton, because a move presses nothing.
    QMouseEvent move(QEvent::MouseMove, QPointF(41, 50), splitter->mapToGlobal(QPointF(41, 50)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(splitter, &move);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(41, 50));
    EXPECT_EQ(window->SysTree->width(), 240);
    EXPECT_EQ(window->listview->x(), 243);
}

TEST_F(MainWindowTest, F1AndTheContextMenuOfferTheAboutBox)
{
    TSekvaname* window = Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // AcceptNextBox keeps a reference to this, so it has to live until the box is answered.
    SeenBox seen;
    AcceptNextBox(seen);
    QTest::keyClick(window->listview, Qt::Key_F1);
    const QString& title = seen.title;
    const QString& text = seen.text;
    EXPECT_EQ(title, "About Sekvan");
    EXPECT_TRUE(text.contains("画像ファイル"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("zezizuvoz ") + kProgramVersion));

    const QList<QAction*> actions = window->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[1]->text(), "About Sekvan");
    // With this policy Qt builds the context menu from the window's own actions, so the two
    // checked above are what it shows.
    EXPECT_EQ(window->contextMenuPolicy(), Qt::ActionsContextMenu);

    // Another command number passes without a box.
    window->AppMessage(IDM_ABOUT + 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowTest, ContextMenuOfTheListOffersAbout)
{
    TSekvaname* window = Open();
    QStringList offered;
    QString title;
    QTimer poll;
    // The menu can hold up sendEvent below until it closes, so a timer looks for it every 10 ms
    // and works it from inside.
    poll.callOnTimeout([&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                offered << action->text();
            // Has to be armed before trigger(), which may not return until the box is accepted.
            AnswerNextModal([&](QWidget* modal) {
                title = modal->windowTitle();
                static_cast<QDialog*>(modal)->accept();
            });
            // About is taken to be the last entry; one added after it would be triggered in its
            // place.
            menu->actions().last()->trigger();
            // trigger() runs the action but does not close the menu as a click would.
            menu->close();
            poll.stop();
        }
    });
    poll.start(10);
    QWidget* viewport = window->listview->viewport();
    // In a scroll area the viewport is the widget under the mouse, so the event is sent there,
    // with the same point in global coordinates.
    QContextMenuEvent event(
        QContextMenuEvent::Mouse, QPoint(10, 10), viewport->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(viewport, &event);
    // QTRY_COMPARE would only return from the test body on failure; gtest must see it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, 5000));
    EXPECT_EQ(title, QStringLiteral("About Sekvan"));
    EXPECT_TRUE(offered.contains("About Sekvan"));
}

TEST_F(MainWindowTest, TabGoesFromTheTreeToTheListToTheTabs)
{
    TSekvaname* window = Open();
    // Without an active window the application has no focus widget, so the test waits for
    // activation before it asks for one.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), window->SysTree);
    // Sent to whichever widget has the focus now, so each step goes on from where the last one
    // ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->listview);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The filter's edit box stands between the list and the tabs in the Tab order, though the
    // test's name leaves it out.
    EXPECT_EQ(QApplication::focusWidget(), window->fltedit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->PageControl1->tabBar());
}

} // namespace
