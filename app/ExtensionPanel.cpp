/*
 * Creates the extension controls and carries their values to the rename rules and the settings.
 * The pointers to the controls are kept in the window's members, so the window must exist first
 * and outlive this object. Two choices govern what can be edited: the check box enables the whole
 * panel, and the radio buttons enable the fields inside it. Both are applied after a click and
 * again after the settings are read.
 */
#include "app/ExtensionPanel.h"

#include "app/FormControls.h"
#include "app/SettingsSection.h"
#include "app/SpinEdit.h"
#include "app/renfile.h"
#include "core/Text.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QRadioButton>

TExtensionPanel::TExtensionPanel(TSekvaname& window, QWidget* parent)
    : m_window(window)
{
    window.exchk1 = Place(
        new QCheckBox(QStringLiteral("拡張子を替える"), parent), "exchk1", 317, 23, 100, 18);
    QFrame* panel = window.Panel2 = Place(new QFrame(parent), "Panel2", 312, 42, 214, 133);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    window.exsel1
        = Place(new QRadioButton(QStringLiteral("同じ拡張子"), panel), "exsel1", 10, 12, 79, 18);
    // The disabled states set further down match this choice and the unchecked exchk1; they are
    // set by hand because no click has happened yet.
    window.exsel1->setChecked(true);
    window.exsel2
        = Place(new QRadioButton(QStringLiteral("連番の拡張子"), panel), "exsel2", 106, 12, 96, 18);
    window.Label3 = MakeLabel(panel, "Label3", QStringLiteral("変更する拡張子"), 10, 46);
    window.exedit1 = Place(new QLineEdit(panel), "exedit1", 10, 61, 86, 20);
    window.Label8 = MakeLabel(panel, "Label8", QStringLiteral("連番桁数"), 106, 48);
    window.excnt1 = MakeSpin(panel, "excnt1", 160, 43, 45, 1, 8, 3);
    window.excnt1->setEnabled(false);
    window.Label9 = MakeLabel(panel, "Label9", QStringLiteral("開始番号"), 106, 81);
    // The limit 99999999 is the largest number of eight digits, the most that excnt1 allows.
    window.exno1 = MakeSpin(panel, "exno1", 160, 77, 45, 0, 99999999, 0);
    window.exno1->setEnabled(false);
    panel->setEnabled(false);
    // clicked fires for the user's action but not for setChecked, which is why ReadSettings calls
    // the two Follow methods itself.
    for (QRadioButton* choice : { window.exsel1, window.exsel2 })
        QObject::connect(
            choice, &QRadioButton::clicked, panel, [this] { FollowExtensionChoice(); });
    QObject::connect(window.exchk1, &QCheckBox::clicked, panel, [this] { FollowChangeChoice(); });
}

void TExtensionPanel::FollowExtensionChoice() const
{
    const bool sameExtension = m_window.exsel1->isChecked();
    m_window.exedit1->setEnabled(sameExtension);
    m_window.excnt1->setEnabled(!sameExtension);
    m_window.exno1->setEnabled(!sameExtension);
}

void TExtensionPanel::FollowChangeChoice() const
{
    // Qt remembers a child that was disabled on its own, so enabling the panel again brings back
    // just the fields that the radio choice allows, in whichever order the two Follow methods run.
    m_window.Panel2->setEnabled(m_window.exchk1->isChecked());
}

void TExtensionPanel::Read(names::NameOptions& options) const
{
    // Sets these four options and leaves the others alone, so a tab can fill in its own before or
    // after the call. The values are passed on even while exchk1 is unchecked; changeExtension
    // tells the rule about that.
    options.changeExtension = m_window.exchk1->isChecked();
    options.sameExtension = m_window.exsel1->isChecked();
    options.extensionText = platform::NameFromText(m_window.exedit1->text());
    options.extensionDigits = m_window.excnt1->Value();
}

long long TExtensionPanel::StartNumber() const
{
    // Kept apart from Read() because it goes into the counters a run starts with, not into the
    // rule's options.
    return m_window.exno1->Value();
}

std::vector<QWidget*> TExtensionPanel::Followed() const
{
    return { m_window.exchk1, m_window.exsel1, m_window.exsel2, m_window.exedit1, m_window.excnt1,
        m_window.exno1 };
}

void TExtensionPanel::ReadSettings(const SectionReader& rules) const
{
    // For the radio pair below, the chosen button is checked rather than the other unchecked:
    // checking one clears its partner, while an exclusive group does not let its checked button be
    // cleared directly.
    m_window.exchk1->setChecked(rules.Flag("ExtFlg", m_window.exchk1->isChecked()));
    (rules.Flag("SameExt", m_window.exsel1->isChecked()) ? m_window.exsel1 : m_window.exsel2)
        ->setChecked(true);
    m_window.exedit1->setText(rules.Text("ExtText"));
    rules.Spin(m_window.excnt1, "ExtDigits");
    rules.Spin(m_window.exno1, "ExtStartNumber");
    // The controls that the choices enable follow them, as after a click.
    FollowExtensionChoice();
    FollowChangeChoice();
}

void TExtensionPanel::WriteSettings(const SectionWriter& rules) const
{
    rules.Flag("ExtFlg", m_window.exchk1->isChecked());
    // One flag is enough for the pair, as exsel2 is the opposite of exsel1.
    rules.Flag("SameExt", m_window.exsel1->isChecked());
    rules.Text("ExtText", m_window.exedit1->text());
    rules.Spin(m_window.excnt1, "ExtDigits");
    rules.Spin(m_window.exno1, "ExtStartNumber");
}
