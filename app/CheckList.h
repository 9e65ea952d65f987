#pragma once

// The main window's check list: a list of names, each with a mark, over a model that keeps the
// names and marks in two vectors, so a folder of 100,000 files lists and paints in milliseconds.

#include "core/FolderListing.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPersistentModelIndex>

class QInputEvent;

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// The entries of the check list: names (the file system's bytes) and their marks, in display
/// order. Every change of a mark is reported to OnMarkChanged, from inside the call that made
/// it.
class TCheckListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit TCheckListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int Count() const { return static_cast<int>(m_names.size()); }
    const std::string& Caption(int row) const { return m_names[static_cast<size_t>(row)]; }
    const std::vector<std::string>& Captions() const { return m_names; }
    /// The marks in display order, 1 for a marked entry.
    const std::vector<char>& Marks() const { return m_marks; }
    bool Checked(int row) const { return m_marks[static_cast<size_t>(row)] != 0; }
    /// Sets a mark; a change is reported. Rows outside the list are ignored.
    void SetChecked(int row, bool checked);

    /// Removes every entry (marks, selection and focus go with them; nothing is reported).
    void Clear();
    /// Appends entries, all unmarked.
    void Append(std::vector<std::string>&& names);
    /// Puts the entry at order[place] at each place; order must be a permutation of the rows.
    /// Entries keep their marks; the selected and focused entries stay selected and focused.
    void Reorder(const std::vector<int>& order);
    /// Makes the entries names by change, CompareLists(Captions(), names) with names in order:
    /// only the rows that go are removed and only those that come are inserted (unmarked), so
    /// every other entry keeps its mark, selection and focus.
    void ApplyChange(const listing::ListChange& change, std::vector<std::string>&& names);
    /// As ApplyChange, with the names of the inserted rows alone, in the order of their rows.
    void ApplyPlaced(listing::PlacedNames&& placed);
    /// Makes the entries names at once, as a reset: an entry whose name stays keeps its mark.
    void Replace(std::vector<std::string>&& names);
    /// Grows with every change of the names or their order, not with a change of a mark.
    std::uint64_t Version() const { return m_version; }

    /// While a bulk change is open, mark changes are still reported one by one but the views
    /// hear of them once, when it closes. Bulk changes nest.
    void BeginBulkMarks();
    void EndBulkMarks();

    /// Hears of every change of a mark. A plain call rather than a signal: marking a million
    /// entries reports a million times, which through the signal machinery alone took longer
    /// than the user notices.
    std::function<void(int row)> OnMarkChanged;

private:
    std::vector<std::string> m_names;
    std::vector<char> m_marks;
    void applyChange(
        const listing::ListChange& change, std::vector<std::string>& names, bool onlyInserted);

    std::uint64_t m_version = 0;
    int m_bulkDepth = 0;
    int m_bulkFirst = -1;
    int m_bulkLast = -1;
};

/// The check list control: single selection with one focused entry, a check box per entry.
/// OnChange is called for every change of an entry's mark, selection or focus, from inside the
/// call that made it; when the focus moves, the entry that loses it is reported first. The key
/// events may replace the key before the list sees it.
class TCheckListView : public QListView {
    Q_OBJECT

public:
    explicit TCheckListView(QWidget* parent = nullptr);

    TCheckListModel* Items() const { return m_model; }
    int Count() const { return m_model->Count(); }
    const std::string& Caption(int row) const { return m_model->Caption(row); }
    bool Checked(int row) const { return m_model->Checked(row); }
    void SetChecked(int row, bool checked) { m_model->SetChecked(row, checked); }
    /// Index of the selected entry, or -1.
    int Selected() const;
    /// Index of the focused entry, or -1.
    int Focused() const;

    /// Shows names, the folder's files read again, in place of the entries, with change as
    /// CompareLists(Captions(), names) gives it: entries that stay keep their marks, the
    /// selected and focused entries stay selected and focused, and the entry at the top of the
    /// view stays at the top. A change of many runs, or one that reorders, is shown at once.
    void ShowNames(std::vector<std::string>&& names, const listing::ListChange& change);
    /// Shows a few names placed into the list, in place, as ShowNames does.
    void ShowPlaced(listing::PlacedNames&& placed);

    /// No repaint between BeginUpdate and the matching EndUpdate; calls nest.
    void BeginUpdate();
    void EndUpdate();

    /// Whether Shift is held: the modifiers of the input event being handled, else the keyboard
    /// state now.
    bool ShiftDown() const;

    std::function<void(int item)> OnChange;
    std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(char32_t& key)> OnKeyPress;
    std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyUp;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
        const QList<int>& roles = {}) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    class EventScope;
    void replaceNames(std::vector<std::string>&& names);
    void keepingTop(const std::function<void()>& change);
    void ReportStateChanges();
    void Report(int row);

    TCheckListModel* m_model;
    QPersistentModelIndex m_reportedSelected;
    QPersistentModelIndex m_reportedFocused;
    const QInputEvent* m_handledEvent = nullptr;
    int m_updateDepth = 0;
    int m_deferDepth = 0;
};
