#include "app/PreviewWindow.h"

#include "app/CheckList.h"
#include "app/FormControls.h"
#include "platform/Text.h"

#include <QCloseEvent>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QColor kWarningText(0xa0, 0x28, 0x00);
const QColor kWarningBackground(0xff, 0xf1, 0xd0);

} // namespace

TPreviewModel::TPreviewModel(const TCheckListModel* entries, QObject* parent)
    : QAbstractTableModel(parent)
    , m_entries(entries)
{
}

int TPreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TPreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TPreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_names || static_cast<std::size_t>(index.row()) >= m_names->size())
        return {};
    const planning::PlannedName& planned = (*m_names)[static_cast<std::size_t>(index.row())];
    const bool problem = planning::IsProblem(planned.state);
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0) {
            // The list may have changed since the plan; the next frame brings a new one.
            if (planned.entry >= m_entries->Count())
                return {};
            return platform::DisplayName(m_entries->Caption(planned.entry));
        }
        if (index.column() == 1)
            return platform::DisplayName(planned.newName);
        return QString::fromUtf8(planning::StateText(planned.state));
    case Qt::ForegroundRole:
        return problem ? QVariant(kWarningText) : QVariant();
    case Qt::BackgroundRole:
        return problem ? QVariant(kWarningBackground) : QVariant();
    default:
        return {};
    }
}

QVariant TPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return QStringLiteral("元のファイル名");
    case 1:
        return QStringLiteral("変更後のファイル名");
    case 2:
        return QStringLiteral("状態");
    default:
        return {};
    }
}

void TPreviewModel::showNames(const std::vector<planning::PlannedName>* names)
{
    const int rows = names ? static_cast<int>(names->size()) : 0;
    // A keystroke changes the names, not their number: the rows stay, so the view keeps its
    // place and its header does not lay out 100,000 rows again.
    if (names == m_names && rows == m_rows) {
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_names = names;
    m_rows = rows;
    endResetModel();
}

TPreview::TPreview(QWidget* owner, const TCheckListModel* entries, ComputePlan compute)
    : QWidget(owner, Qt::Window)
    , m_compute(std::move(compute))
    , m_model(new TPreviewModel(entries, this))
{
    setObjectName(QStringLiteral("preview"));
    setWindowTitle(QStringLiteral("プレビュー"));
    setFont(FormFont(12));
    resize(480, 360);

    // A table keeps nothing per row of its own (a tree view would keep an item for each of
    // 100,000 rows), and every row is one line high.
    list = new QTableView(this);
    list->setObjectName(QStringLiteral("previewList"));
    list->setModel(m_model);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
    list->horizontalHeader()->setStretchLastSection(true);
    list->horizontalHeader()->resizeSection(0, 180);
    list->horizontalHeader()->resizeSection(1, 180);
    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("previewSummary"));
    summary->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list, 1);
    layout->addWidget(summary);
}

void TPreview::Invalidate()
{
    m_stale = true;
    // The rows are what a new plan changes: the frame and the scroll bars keep their pixels.
    if (isVisible())
        list->viewport()->update();
}

void TPreview::Recompute()
{
    if (!m_stale)
        return;
    m_stale = false;
    ++m_computations;
    const planning::Plan* plan = m_compute ? m_compute(m_planner) : nullptr;
    if (!plan) {
        m_model->showNames(nullptr);
        summary->setText(QStringLiteral("設定タブでは名前の変更の規則が選ばれていません。"));
        return;
    }
    QString text = QStringLiteral("変更 %1 件　問題 %2 件").arg(plan->changes).arg(plan->problems);
    for (const names::NumberWrap& wrap : plan->wraps)
        text += QLatin1Char('\n') + QString::fromStdString(names::WrapWarning(wrap));
    summary->setText(text);
    m_model->showNames(&plan->names);
}

bool TPreview::event(QEvent* event)
{
    // The window is about to be painted: the one moment a new plan is worth its cost.
    if (event->type() == QEvent::UpdateRequest)
        Recompute();
    return QWidget::event(event);
}

void TPreview::showEvent(QShowEvent* event)
{
    Recompute();
    QWidget::showEvent(event);
}

void TPreview::closeEvent(QCloseEvent* event)
{
    if (OnClose)
        OnClose();
    QWidget::closeEvent(event);
}
