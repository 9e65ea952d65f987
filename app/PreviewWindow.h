#pragma once

// The preview: every marked entry's new name and what the run will meet with it, shown
// before the run and kept up to date while the options change.

#include "core/CaptureTime.h"
#include "core/RenamePlan.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QTableView;
class TCheckListModel;

/// What the preview reads of the listed folder beside the check list: its subfolders, which
/// may hold a name, and its volume's rules, which say why a name is refused. Both stay valid
/// while the preview lives.
struct TPreviewFolder {
    const std::vector<std::string>* subfolders = nullptr;
    const platform::VolumeRules* volume = nullptr;
    /// The capture time of the listed file of that name, for the column 日時; none: empty.
    std::function<capture::CaptureTime(const std::string& name)> captureTime;
};

/// The rows of the preview: one per planned name, with the old name read from the check list
/// (a row keeps only its plan entry), the new name, the state and what it meets (what holds
/// the name, or why the volume refuses it), and the old file's capture time with its source.
/// The names are the plan's own, not a copy. Names
/// show bytes that do not decode as "\xNN"; NameBytesRole gives where those stand.
class TPreviewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        OldNameColumn,
        NewNameColumn,
        StateColumn,
        DetailColumn,
        TimeColumn,
        ColumnCount
    };
    /// A name cell's escapes of bytes that do not decode: a QVariantList of QPoint(at, length).
    static constexpr int NameBytesRole = Qt::UserRole + 1;

    TPreviewModel(
        const TCheckListModel* entries, TPreviewFolder folder = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// Shows names (none: null), which changed since the last call or are new; they must stay
    /// until the next call. The old names are those of the check list now. With an order of
    /// steps (a run that resolves chains), the rows stand in the run's order, a cycle's first
    /// file where it moves to its temporary name.
    void showNames(
        const std::vector<planning::PlannedName>* names, const planning::RunOrder* order = nullptr);

private:
    // The name of what holds a planned name: an entry of the check list or a subfolder.
    std::string holderName(int holder) const;
    QString nameOf(int column, const planning::PlannedName& planned) const;
    QString detail(const planning::PlannedName& planned) const;
    QString captureText(const planning::PlannedName& planned) const;

    const TCheckListModel* m_entries;
    TPreviewFolder m_folder;
    const std::vector<planning::PlannedName>* m_names = nullptr;
    // By row: the place in m_names, where the run's order is not the list's; else empty.
    std::vector<int> m_places;
    // The rows the views know of: the names may have changed under them until showNames.
    int m_rows = 0;
};

/// The preview window (form "preview"): a non-modal, resizable window beside the main window.
/// Invalidate() asks for a new plan; the plan is computed once, when the window is next
/// painted, so a burst of changes between two frames costs one computation and a plan that
/// a newer change made stale is never computed at all.
class TPreview : public QWidget {
    Q_OBJECT

public:
    /// The plan of the options now, made by the planner given, or null while no rule is chosen
    /// (the settings tab).
    using ComputePlan = std::function<const planning::Plan*(planning::Planner& planner)>;

    TPreview(QWidget* owner, const TCheckListModel* entries, ComputePlan compute,
        TPreviewFolder folder = {});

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
    // Keeps the plan shown and the room to make the next one.
    planning::Planner m_planner;
    TPreviewModel* m_model;
    bool m_stale = true;
    int m_computations = 0;
};
