// The preview window of the main window: opening it, and keeping it up to date with every
// change that can change a new name.

#include "app/renfile.h"

#include "app/CheckList.h"
#include "app/ExtensionPanel.h"
#include "app/PreviewWindow.h"
#include "app/RuleTab.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

void TSekvaname::pvbtnClick()
{
    listview->setFocus();
    ShowPreview(true);
}

void TSekvaname::ShowPreview(bool activate)
{
    if (!m_preview) {
        m_preview = new TPreview(
            this, listview->Items(),
            [this](planning::Planner& planner) -> const planning::Plan* {
                const TRuleTab* tab = SelectedRule();
                return tab ? &PlanRun(*tab, planner) : nullptr;
            },
            TPreviewFolder { &m_subfolders, &m_volume,
                [this](const std::string& name) { return CaptureTimeOf(name); } });
        m_preview->OnClose = [this] { WritePreviewSettings(); };
        ReadPreviewSettings();
    }
    m_preview->Invalidate();
    m_preview->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    m_preview->show();
    // The stored size is the outside size; the frame's share is known once it is shown.
    if (m_previewOutside.isValid()) {
        m_preview->resize(
            m_previewOutside - (m_preview->frameGeometry().size() - m_preview->size()));
        m_previewOutside = QSize();
    }
    m_preview->raise();
    if (activate)
        m_preview->activateWindow();
}

std::vector<QWidget*> TSekvaname::FollowedControls() const
{
    std::vector<QWidget*> controls = m_extension->Followed();
    for (const std::unique_ptr<TRuleTab>& tab : m_ruleTabs) {
        const std::vector<QWidget*> followed = tab->Followed();
        controls.insert(controls.end(), followed.begin(), followed.end());
    }
    return controls;
}

void TSekvaname::ConnectPreview()
{
    const auto stale = [this] {
        if (m_preview)
            m_preview->Invalidate();
    };
    for (QWidget* control : FollowedControls()) {
        // The text, not the value: a number is seen while it is typed.
        if (auto* spin = qobject_cast<QSpinBox*>(control))
            connect(spin, &QSpinBox::textChanged, this, stale);
        else if (auto* text = qobject_cast<QLineEdit*>(control))
            connect(text, &QLineEdit::textChanged, this, stale);
        else if (auto* option = qobject_cast<QAbstractButton*>(control))
            connect(option, &QAbstractButton::toggled, this, stale);
        else if (auto* choice = qobject_cast<QComboBox*>(control))
            connect(choice, &QComboBox::currentIndexChanged, this, stale);
        else if (auto* time = qobject_cast<QDateTimeEdit*>(control))
            connect(time, &QDateTimeEdit::dateTimeChanged, this, stale);
        else
            // A control the preview cannot follow would leave it stale without a word.
            qFatal("The preview cannot follow the control %s.", qPrintable(control->objectName()));
    }
    connect(PageControl1, &QTabWidget::currentChanged, this, stale);
    // The order of the run, and so what waits for it.
    connect(chainchk, &QAbstractButton::toggled, this, stale);
    // Marks, sorting and every new listing (a new folder among them).
    const TCheckListModel* items = listview->Items();
    connect(items, &QAbstractItemModel::dataChanged, this, stale);
    connect(items, &QAbstractItemModel::layoutChanged, this, stale);
    connect(items, &QAbstractItemModel::modelReset, this, stale);
    connect(items, &QAbstractItemModel::rowsInserted, this, stale);
    connect(items, &QAbstractItemModel::rowsRemoved, this, stale);
}
