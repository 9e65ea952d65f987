// The preview window of the main window: opening it, and keeping it up to date with every
// change that can change a new name.

#include "app/renfile.h"

#include "app/CheckList.h"
#include "app/PreviewWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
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
                names::Rule rule;
                if (!SelectedRule(rule))
                    return nullptr;
                return &PlanRun(rule, planner);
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

void TSekvaname::ConnectPreview()
{
    const auto stale = [this] {
        if (m_preview)
            m_preview->Invalidate();
    };
    for (QLineEdit* text : { fedit1, fedit2, exedit1 })
        connect(text, &QLineEdit::textChanged, this, stale);
    // The text, not the value: a number is seen while it is typed.
    for (TSpinEdit* spin : { zcnt1, zcnt2, zcnt3, excnt1, exno1 })
        connect(spin, &QSpinBox::textChanged, this, stale);
    for (QAbstractButton* option :
        std::initializer_list<QAbstractButton*> { fchk1, fchk2, nochk, fchk3, fchk4, cchk1, cchk2,
            cchk3, wchk1, wchk2, wchk3, wchk4, exchk1, exsel1, exsel2 })
        connect(option, &QAbstractButton::toggled, this, stale);
    connect(PageControl1, &QTabWidget::currentChanged, this, stale);
    // Marks, sorting and every new listing (a new folder among them).
    const TCheckListModel* items = listview->Items();
    connect(items, &QAbstractItemModel::dataChanged, this, stale);
    connect(items, &QAbstractItemModel::layoutChanged, this, stale);
    connect(items, &QAbstractItemModel::modelReset, this, stale);
    connect(items, &QAbstractItemModel::rowsInserted, this, stale);
    connect(items, &QAbstractItemModel::rowsRemoved, this, stale);
}
