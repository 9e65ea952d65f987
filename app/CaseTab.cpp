/*
 * Builds the controls of one rename tab, turns their state into a names::CaseRule and carries that
 * state to and from the settings. The constructor stores the controls in members of the window,
 * and the other methods read them from there, so the window must outlive the tab. Loading and
 * saving the check boxes share one table of keys, which keeps the two in step.
 */
#include "app/CaseTab.h"

#include "app/FormControls.h"
#include "app/SettingsSection.h"
#include "app/renfile.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include <array>
#include <utility>

namespace {

// The character forms and the keys they are kept under.
std::array<std::pair<QCheckBox*, const char*>, 4> formSettings(const TSekvaname& window)
{
    // Built anew on each call, since the window's pointers are set only once the constructor has
    // run.
    return { { { window.wchk1, "HalfWidthAscii" }, { window.wchk2, "FullWidthKana" },
        { window.wchk3, "ComposedForm" }, { window.wchk4, "FromShiftJis" } } };
}

} // namespace

TCaseTab::TCaseTab(TSekvaname& window)
    : TRuleTab("TabSheet3", QStringLiteral("大/小文字変換"))
    , m_window(window)
{
    QWidget* page = window.TabSheet3 = Page();
    window.Label10
        = MakeLabel(page, "Label10", QStringLiteral("拡張子設定は無関係となります。"), 10, 15);
    window.cchk1
        = Place(new QRadioButton(QStringLiteral("大文字に変換"), page), "cchk1", 22, 38, 96, 18);
    window.cchk2
        = Place(new QRadioButton(QStringLiteral("小文字に変換"), page), "cchk2", 22, 60, 96, 18);
    // Qt lets only one radio button of the same parent be checked, so checking another one clears
    // this starting choice.
    window.cchk2->setChecked(true);
    window.cchk3
        = Place(new QRadioButton(QStringLiteral("そのまま"), page), "cchk3", 22, 82, 96, 18);
    // Beside the case, with which each of them combines.
    const auto makeForm = [page](const char* name, const QString& caption, int top) {
        return Place(new QCheckBox(caption, page), name, 118, top, 172, 18);
    };
    window.wchk1 = makeForm("wchk1", QStringLiteral("英数字を半角に"), 38);
    window.wchk2 = makeForm("wchk2", QStringLiteral("カナを全角に"), 60);
    window.wchk3 = makeForm("wchk3", QStringLiteral("文字の形を揃える (NFC)"), 82);
    window.wchk4 = makeForm("wchk4", QStringLiteral("文字化けを直す (Shift-JIS)"), 104);
    window.Button2 = AddRunButton("Button2");
}

std::unique_ptr<names::NameRule> TCaseTab::Rule() const
{
    names::NameOptions options;
    options.upperCase = m_window.cchk1->isChecked();
    options.keepCase = m_window.cchk3->isChecked();
    // The four values are matched by position, so their order must follow the members of forms.
    options.forms = { m_window.wchk1->isChecked(), m_window.wchk2->isChecked(),
        m_window.wchk3->isChecked(), m_window.wchk4->isChecked() };
    return std::make_unique<names::CaseRule>(std::move(options));
}

std::vector<QWidget*> TCaseTab::Followed() const
{
    // These are the controls Rule reads, and cchk2 as well, whose choice shows there only as both
    // case flags being false.
    return { m_window.cchk1, m_window.cchk2, m_window.cchk3, m_window.wchk1, m_window.wchk2,
        m_window.wchk3, m_window.wchk4 };
}

void TCaseTab::ReadSettings(const SectionReader& rules)
{
    (rules.Flag("UpperCase", m_window.cchk1->isChecked()) ? m_window.cchk1 : m_window.cchk2)
        ->setChecked(true);
    // Read second so that it wins: with both flags set, cchk1 is checked first and cchk3 then
    // takes its place.
    if (rules.Flag("KeepCase", m_window.cchk3->isChecked()))
        m_window.cchk3->setChecked(true);
    for (const auto& [box, key] : formSettings(m_window))
        box->setChecked(rules.Flag(key, box->isChecked()));
}

void TCaseTab::WriteSettings(const SectionWriter& rules) const
{
    // Two flags hold three choices: upper case is true and false, lower case false and false,
    // unchanged false and true.
    rules.Flag("UpperCase", m_window.cchk1->isChecked());
    rules.Flag("KeepCase", m_window.cchk3->isChecked());
    for (const auto& [box, key] : formSettings(m_window))
        rules.Flag(key, box->isChecked());
}
