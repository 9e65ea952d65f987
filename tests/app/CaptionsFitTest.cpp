/*
 * Opens the main window and the rename dialog and compares the size of their buttons, labels,
 * group titles and tabs with the room their texts need. ExpectTextsFit walks the child widgets of
 * either form, so a control added later is measured without a change here; tabs and the count
 * panel have checks of their own.
 */
#include "MainWindowFixture.h"

#include "app/rendialog.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

using CaptionsFitTest = MainWindowFixture;

// Every control that shows a text of the form is at least as large as the text needs at the
// font the form resolves to.
void ExpectTextsFit(QWidget* form, const QStringList& nameHolders)
{
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        if (qobject_cast<QToolButton*>(button) || button->text().isEmpty())
            continue;
        const QSize needed = button->sizeHint();
        EXPECT_GE(button->width(), needed.width()) << button->objectName().toStdString();
        // The height is held to one line of text only, because the size hint adds the style's
        // margins.
        EXPECT_GE(button->height(), button->fontMetrics().height())
            << button->objectName().toStdString();
    }
    for (QLabel* label : form->findChildren<QLabel*>()) {
        // Labels named in nameHolders are left out, whatever text they hold.
        if (nameHolders.contains(label->objectName()) || label->text().isEmpty())
            continue;
        const QSize needed = label->sizeHint();
        EXPECT_GE(label->width(), needed.width()) << label->objectName().toStdString();
        EXPECT_GE(label->height(), needed.height()) << label->objectName().toStdString();
    }
    for (QGroupBox* group : form->findChildren<QGroupBox*>()) {
        if (group->title().isEmpty())
            continue;
        // The group box's own option setup is protected, so the option is filled by hand. initFrom
        // copies only the general widget state; without the text and the subcontrols the style has
        // no title to place.
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title = group->style()->subControlRect(
            QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        EXPECT_LE(title.right(), group->width()) << group->objectName().toStdString();
    }
}

TEST_F(CaptionsFitTest, EveryCaptionAndLabelOfTheMainWindowFits)
{
    TSekvaname* window = Open();
    ExpectTextsFit(window, { QStringLiteral("stbarPanel1") });
    QTabBar* tabs = window->PageControl1->tabBar();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        // This is the bare text width, without the style's padding.
        const int needed = tabs->fontMetrics().horizontalAdvance(tabs->tabText(tab));
        EXPECT_GE(tabs->tabRect(tab).width(), needed) << tab;
    }
    // A last tab ending beyond the control would be cut off or need scrolling.
    EXPECT_LE(tabs->tabRect(tabs->count() - 1).right(), window->PageControl1->width());
}

TEST_F(CaptionsFitTest, TheCountPanelShowsTheCountOfAHugeFolder)
{
    TSekvaname* window = Open();
    auto* count = window->stbar->findChild<QLabel*>(QStringLiteral("stbarPanel0"));
    ASSERT_NE(count, nullptr);
    EXPECT_GE(count->width(), 80);
    count->setText(QStringLiteral("Files: 100000"));
    // A new text only schedules a layout. Activating it at once gives the label its new width
    // before it is measured.
    window->stbar->layout()->activate();
    EXPECT_GE(count->width(), count->sizeHint().width());
}

TEST_F(CaptionsFitTest, EveryCaptionAndLabelOfTheRenameDialogFits)
{
    // The dialog is not shown, so the sizes measured are those its construction leaves.
    Trendiag dialog;
    ExpectTextsFit(
        &dialog, { QStringLiteral("Panel1"), QStringLiteral("Panel2"), QStringLiteral("Panel3") });
}

} // namespace
