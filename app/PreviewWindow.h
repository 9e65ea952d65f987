#pragma once

// The preview: every marked entry's new name and what the run will meet with it, shown
// before the run and kept up to date while the options change.

#include "app/RenamePlan.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QTableView;
class TCheckListModel;

/// The rows of the preview: one per planned name, with the old name read from the check list
/// (a row keeps only its plan entry), the new name and the state.
class TPreviewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    TPreviewModel(const TCheckListModel* entries, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// Shows plan's names; the old names are those of the check list now.
    void setNames(std::vector<planning::PlannedName> names);

private:
    const TCheckListModel* m_entries;
    std::vector<planning::PlannedName> m_names;
};

/// The preview window (form "preview"): a non-modal, resizable window beside the main window.
/// Invalidate() asks for a new plan; the plan is computed once, when the window is next
/// painted, so a burst of changes between two frames costs one computation and a plan that
/// a newer change made stale is never computed at all.
class TPreview : public QWidget {
    Q_OBJECT

public:
    /// The plan of the options now, or none while no rule is chosen (the settings tab).
    using ComputePlan = std::function<std::optional<planning::Plan>()>;

    TPreview(QWidget* owner, const TCheckListModel* entries, ComputePlan compute);

    /// The options, the marks or the list changed.
    void Invalidate();
    /// Computes the plan now, if it is stale (tests and benchmarks call it to wait for it).
    void Recompute();
    /// How many plans were computed so far.
    int Computations() const { return m_computations; }

    QTableView* list = nullptr;
    QLabel* summary = nullptr;

    /// Called when the window closes, to keep its place and size.
    std::function<void()> OnClose;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ComputePlan m_compute;
    TPreviewModel* m_model;
    bool m_stale = true;
    int m_computations = 0;
};
