/*
 * Builds the page that replaces names by a typed text with an optional running number, and turns
 * its fields into a rule, start values and settings. The controls are stored in the window's
 * members, so the other methods read them back through m_window and depend on the constructor
 * having filled them. What concerns the extension comes from the window's extension panel.
 */
#include "app/SerialTab.h"

#include "app/ExtensionPanel.h"
#include "app/FormControls.h"
#include "app/SettingsSection.h"
#include "app/SpinEdit.h"
#include "app/renfile.h"
#include "core/Text.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

TSerialTab::TSerialTab(TSekvaname& window)
    : TRuleTab("TabSheet2", QStringLiteral("新規に変更"))
    , m_window(window)
{
    QWidget* page = window.TabSheet2 = Page();
    window.Label4 = MakeLabel(page, "Label4", QStringLiteral("ﾌｧｲﾙ名"), 10, 15);
    window.fedit2 = Place(new QLineEdit(page), "fedit2", 54, 11, 226, 20);
    QGroupBox* group = window.base2 = Place(new QGroupBox(page), "base2", 10, 35, 270, 74);
    window.fchk3
        = Place(new QRadioButton(QStringLiteral("ﾌｧｲﾙ名を前半"), group), "fchk3", 16, 22, 100, 18);
    // The two radio buttons share the group as parent, so Qt keeps them exclusive: checking one
    // clears the other, and fchk3 alone tells which is chosen.
    window.fchk3->setChecked(true);
    window.fchk4
        = Place(new QRadioButton(QStringLiteral("ﾌｧｲﾙ名を後半"), group), "fchk4", 16, 45, 100, 18);
    window.Label6 = MakeLabel(group, "Label6", QStringLiteral("連番桁数"), 144, 22);
    window.zcnt2 = MakeSpin(group, "zcnt2", 200, 17, 50, 1, 8, 2);
    window.Label7 = MakeLabel(group, "Label7", QStringLiteral("開始番号"), 144, 50);
    window.zcnt3 = MakeSpin(group, "zcnt3", 200, 45, 50, 0, 99999999, 0);
    // On the group's top edge, outside the group, so disabling the group leaves it usable.
    QCheckBox* number = window.nochk
        = Place(new QCheckBox(QStringLiteral("連番を付ける"), page), "nochk", 26, 34, 91, 18);
    number->setChecked(true);
    // The box lies across the group's frame line; its own background keeps the line from showing
    // through the caption.
    number->setAutoFillBackground(true);
    number->raise();
    window.goren2 = AddRunButton("goren2");
    // clicked comes from the user's action, not from setChecked, which is why ReadSettings has to
    // call FollowNumberChoice itself.
    QObject::connect(number, &QCheckBox::clicked, group, [this] { FollowNumberChoice(); });
}

std::unique_ptr<names::NameRule> TSerialTab::Rule() const
{
    names::NameOptions options;
    options.serialText = platform::NameFromText(m_window.fedit2->text());
    options.attachNumber = m_window.nochk->isChecked();
    options.textInFront = m_window.fchk3->isChecked();
    // Value() corrects the text as it stands without touching the field, so a 9 typed into this
    // field of 1 to 8 already counts as 8.
    options.numberDigits = m_window.zcnt2->Value();
    m_window.Extension().Read(options);
    return std::make_unique<names::SerialRule>(std::move(options));
}

names::NameCounters TSerialTab::StartCounters() const
{
    // The order is that of the counters' members: this page's start number, then the extension
    // panel's.
    return { m_window.zcnt3->Value(), m_window.Extension().StartNumber() };
}

std::vector<QWidget*> TSerialTab::Followed() const
{
    return { m_window.fedit2, m_window.nochk, m_window.fchk3, m_window.fchk4, m_window.zcnt2,
        m_window.zcnt3 };
}

void TSerialTab::ReadSettings(const SectionReader& rules)
{
    // No fallback is given here, so a missing key empties the text; the fields below pass their
    // present state and keep it.
    m_window.fedit2->setText(rules.Text("SerialText"));
    m_window.nochk->setChecked(rules.Flag("NumberFlg", m_window.nochk->isChecked()));
    (rules.Flag("TextFront", m_window.fchk3->isChecked()) ? m_window.fchk3 : m_window.fchk4)
        ->setChecked(true);
    rules.Spin(m_window.zcnt2, "NumberDigits");
    rules.Spin(m_window.zcnt3, "StartNumber");
    // The group that the number's box enables follows it, as after a click.
    FollowNumberChoice();
}

void TSerialTab::FollowNumberChoice() const
{
    m_window.base2->setEnabled(m_window.nochk->isChecked());
}

// fchk4 has no key of its own: TextFront written as 0 stands for it, and ReadSettings checks it in
// that case.
void TSerialTab::WriteSettings(const SectionWriter& rules) const
{
    rules.Text("SerialText", m_window.fedit2->text());
    rules.Flag("NumberFlg", m_window.nochk->isChecked());
    rules.Flag("TextFront", m_window.fchk3->isChecked());
    rules.Spin(m_window.zcnt2, "NumberDigits");
    rules.Spin(m_window.zcnt3, "StartNumber");
}
