/*
 * Builds the tab that keeps part of the old name and makes a names::KeepPartRule from its
 * controls. The controls are reached through the window's members, which the constructor fills, so
 * the other methods can run only after it. The extension's options and start number come from the
 * window's extension panel.
 */
#include "app/KeepPartTab.h"

#include "app/ExtensionPanel.h"
#include "app/FormControls.h"
#include "app/SettingsSection.h"
#include "app/SpinEdit.h"
#include "app/renfile.h"
#include "core/Text.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

TKeepPartTab::TKeepPartTab(TSekvaname& window)
    : TRuleTab("TabSheet1", QStringLiteral("元の名前を使う"))
    , m_window(window)
{
    QWidget* page = window.TabSheet1 = Page();
    window.Label1 = MakeLabel(page, "Label1", QStringLiteral("ﾌｧｲﾙ名"), 10, 15);
    window.fedit1 = Place(new QLineEdit(page), "fedit1", 54, 11, 226, 20);
    QGroupBox* group = window.GroupBox1 = Place(
        new QGroupBox(QStringLiteral("　ﾌｧｲﾙ名　＋　"), page), "GroupBox1", 10, 35, 270, 74);
    window.fchk1 = Place(
        new QRadioButton(QStringLiteral("元の前半から残す"), group), "fchk1", 16, 22, 115, 18);
    window.fchk2 = Place(
        new QRadioButton(QStringLiteral("元の後半から残す"), group), "fchk2", 16, 45, 115, 18);
    // The two buttons share the group box as parent, so checking one clears the other; one is
    // checked from the start so that a choice is there.
    window.fchk2->setChecked(true);
    window.Label2 = MakeLabel(group, "Label2", QStringLiteral("残す桁数"), 151, 36);
    // At least one place is kept and at most 256, with 8 to begin with.
    window.zcnt1 = MakeSpin(group, "zcnt1", 207, 31, 50, 1, 256, 8);
    window.goren1 = AddRunButton("goren1");
}

std::unique_ptr<names::NameRule> TKeepPartTab::Rule() const
{
    names::NameOptions options;
    options.keepText = platform::NameFromText(m_window.fedit1->text());
    options.keepFromFront = m_window.fchk1->isChecked();
    options.keepPlaces = m_window.zcnt1->Value();
    // Adds the extension's options to the same object; it touches none of the three set above.
    m_window.Extension().Read(options);
    return std::make_unique<names::KeepPartRule>(std::move(options));
}

names::NameCounters TKeepPartTab::StartCounters() const
{
    // This rule numbers no names, so only the extension's counter gets a start value.
    return { 0, m_window.Extension().StartNumber() };
}

std::vector<QWidget*> TKeepPartTab::Followed() const
{
    // The extension panel's controls are not listed here, as the panel names its own in its
    // Followed().
    return { m_window.fedit1, m_window.fchk1, m_window.fchk2, m_window.zcnt1 };
}

void TKeepPartTab::ReadSettings(const SectionReader& rules)
{
    // The radio choice below falls back on the present one when the section has no KeepFront.
    m_window.fedit1->setText(rules.Text("KeepText"));
    (rules.Flag("KeepFront", m_window.fchk1->isChecked()) ? m_window.fchk1 : m_window.fchk2)
        ->setChecked(true);
    rules.Spin(m_window.zcnt1, "KeepPlaces");
}

void TKeepPartTab::WriteSettings(const SectionWriter& rules) const
{
    rules.Text("KeepText", m_window.fedit1->text());
    // False stands for fchk2, and ReadSettings turns it back into that button.
    rules.Flag("KeepFront", m_window.fchk1->isChecked());
    rules.Spin(m_window.zcnt1, "KeepPlaces");
}
