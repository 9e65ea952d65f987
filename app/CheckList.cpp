/*
 * Implements a check list on Qt's model and view classes, meant to stay quick with very many rows.
 * The model keeps names and marks in two vectors of equal length and reports a changed mark by a
 * direct callback, which the view passes on to OnChange. Selection and focus take another path:
 * the selection model's signals lead to a comparison with the rows last reported, which is held
 * back while an input event or a reset is under way. Names read again arrive through ShowNames,
 * which either applies runs of rows in place or resets the model and finds the selected, focused
 * and top entries again by name.
 */
#include "app/CheckList.h"

#include "core/Text.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_set>

TCheckListModel::TCheckListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int TCheckListModel::rowCount(const QModelIndex& parent) const
{
    // In a flat list an entry has no children, so a valid parent must give 0.
    return parent.isValid() ? 0 : Count();
}

QVariant TCheckListModel::data(const QModelIndex& index, int role) const
{
    // Caption and Checked index the vectors without a test, so a foreign or outdated row has to be
    // turned away here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return platform::DisplayName(Caption(index.row()));
    case Qt::CheckStateRole:
        return Checked(index.row()) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool TCheckListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // A value other than Qt::Checked, Qt::PartiallyChecked included, clears the mark.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TCheckListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
        | Qt::ItemNeverHasChildren;
}

void TCheckListModel::SetChecked(int row, bool checked)
{
    // The range is tested first because Checked does not test it. Returning on an equal mark also
    // keeps a callback that sets the same mark again from looping.
    if (row < 0 || row >= Count() || Checked(row) == checked)
        return;
    m_marks[static_cast<size_t>(row)] = checked ? 1 : 0;
    if (m_bulkDepth > 0) {
        // Widens the span of touched rows, where -1 means none yet: rows 7, 3 and 5 in turn give 3
        // to 7.
        m_bulkFirst = m_bulkFirst < 0 ? row : std::min(m_bulkFirst, row);
        m_bulkLast = std::max(m_bulkLast, row);
    } else {
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, { Qt::CheckStateRole });
    }
    if (OnMarkChanged)
        OnMarkChanged(row);
}

void TCheckListModel::BeginBulkMarks()
{
    ++m_bulkDepth;
}

void TCheckListModel::EndBulkMarks()
{
    // An unmatched call returns before the decrement, so the depth cannot fall below zero.
    if (m_bulkDepth == 0 || --m_bulkDepth > 0)
        return;
    // One signal covers the whole span, rows in between that did not change included; it costs the
    // views less than a signal for each row.
    if (m_bulkFirst >= 0)
        emit dataChanged(index(m_bulkFirst), index(m_bulkLast), { Qt::CheckStateRole });
    m_bulkFirst = m_bulkLast = -1;
}

void TCheckListModel::Clear()
{
    ++m_version;
    beginResetModel();
    m_names.clear();
    m_marks.clear();
    // A bulk change may be open during the clear, and its end must not announce rows that are
    // gone. The depth is kept, so the matching EndBulkMarks still counts.
    m_bulkFirst = m_bulkLast = -1;
    endResetModel();
}

void TCheckListModel::Append(std::vector<std::string>&& names)
{
    // Qt needs a last row that is not before the first, which an empty insertion could not give.
    if (names.empty())
        return;
    ++m_version;
    const int first = Count();
    // The last row is inclusive: three names added to five entries become rows 5 to 7.
    beginInsertRows({}, first, first + static_cast<int>(names.size()) - 1);
    if (m_names.empty()) {
        m_names = std::move(names);
    } else {
        m_names.insert(m_names.end(), std::make_move_iterator(names.begin()),
            std::make_move_iterator(names.end()));
    }
    // Resizing keeps the marks already there and gives the new entries 0.
    m_marks.resize(m_names.size(), 0);
    endInsertRows();
}

void TCheckListModel::Reorder(const std::vector<int>& order)
{
    const int count = Count();
    // Only the length of order is tested here; that each row occurs exactly once is up to the
    // caller, since a name is moved out of its old place when it is taken.
    if (count < 2 || order.size() != static_cast<size_t>(count))
        return;
    ++m_version;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    // Moving by a permutation keeps each name beside its mark and tells the persistent indexes
    // (selection, focus) where their entries went.
    std::vector<std::string> names(static_cast<size_t>(count));
    std::vector<char> marks(static_cast<size_t>(count));
    std::vector<int> newRow(static_cast<size_t>(count));
    // order gives the old row for each new place, and newRow is its inverse: for order 2, 0, 1 the
    // entry at row 2 goes to row 0, and newRow becomes 1, 2, 0.
    for (int to = 0; to < count; ++to) {
        const auto from = static_cast<size_t>(order[static_cast<size_t>(to)]);
        names[static_cast<size_t>(to)] = std::move(m_names[from]);
        marks[static_cast<size_t>(to)] = m_marks[from];
        newRow[from] = to;
    }
    m_names = std::move(names);
    m_marks = std::move(marks);

    // Fetched only after layoutAboutToBeChanged, because the selection model and the views may
    // create persistent indexes in answer to that signal.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to.append(this->index(newRow[static_cast<size_t>(index.row())]));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TCheckListModel::ApplyChange(
    const listing::ListChange& change, std::vector<std::string>&& names)
{
    applyChange(change, names, false);
    // Holds even though strings were moved out of names, since that empties elements but leaves
    // the vector's length alone.
    Q_ASSERT(m_names.size() == names.size());
}

void TCheckListModel::ApplyPlaced(listing::PlacedNames&& placed)
{
    applyChange(placed.change, placed.inserted, true);
}

// names: the whole new list, or the inserted rows' names alone.
void TCheckListModel::applyChange(
    const listing::ListChange& change, std::vector<std::string>& names, bool onlyInserted)
{
    Q_ASSERT_X(change.inOrder, "ApplyChange", "a change that reorders is shown by Replace");
    if (change.empty())
        return;
    ++m_version;
    // From the back, so that the rows of the runs still to go stay where they were.
    for (auto run = change.removed.rbegin(); run != change.removed.rend(); ++run) {
        beginRemoveRows({}, run->first, run->last);
        // A run's last row belongs to it, while erase wants the end one past it, hence the added
        // 1.
        m_names.erase(m_names.begin() + run->first, m_names.begin() + run->last + 1);
        m_marks.erase(m_marks.begin() + run->first, m_marks.begin() + run->last + 1);
        endRemoveRows();
    }
    // Every row before a run is already the new list's, so each run goes to its own rows.
    int taken = 0;
    for (const listing::RowRange& run : change.inserted) {
        // For inserted runs 2 to 3 and 6 to 6, a whole list is read from 2 and then 6, a list of
        // the inserted names alone from 0 and then 2.
        const int from = onlyInserted ? taken : run.first;
        const int count = run.last - run.first + 1;
        taken += count;
        beginInsertRows({}, run.first, run.last);
        m_names.insert(m_names.begin() + run.first, std::make_move_iterator(names.begin() + from),
            std::make_move_iterator(names.begin() + from + count));
        m_marks.insert(m_marks.begin() + run.first, static_cast<std::size_t>(count), 0);
        endInsertRows();
    }
}

void TCheckListModel::Replace(std::vector<std::string>&& names)
{
    // The views point into m_names, so the new marks must be worked out before m_names is
    // replaced. Marks follow the name alone: entries with equal names would all take the mark.
    std::unordered_set<std::string_view> marked;
    for (std::size_t row = 0; row < m_names.size(); ++row)
        if (m_marks[row] != 0)
            marked.insert(m_names[row]);
    std::vector<char> marks(names.size(), 0);
    if (!marked.empty())
        for (std::size_t row = 0; row < names.size(); ++row)
            marks[row] = marked.count(names[row]) != 0 ? 1 : 0;
    ++m_version;
    beginResetModel();
    m_names = std::move(names);
    m_marks = std::move(marks);
    m_bulkFirst = m_bulkLast = -1;
    endResetModel();
}

TCheckListView::TCheckListView(QWidget* parent)
    : QListView(parent)
    , m_model(new TCheckListModel(this))
{
    setModel(m_model);
    setViewMode(QListView::ListMode);
    // Lets Qt measure one entry and use its size for all of them, instead of measuring each row.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setBatchSize(1024);
    QPalette colors = palette();
    colors.setColor(QPalette::Text, Qt::black);
    setPalette(colors);

    m_model->OnMarkChanged = [this](int row) { Report(row); };
    // setModel creates the selection model, so these connections must come after it, and a model
    // set later would bring a selection model without them.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &TCheckListView::ReportStateChanges);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
        &TCheckListView::ReportStateChanges);
}

int TCheckListView::Selected() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

int TCheckListView::Focused() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TCheckListView::ShowNames(std::vector<std::string>&& names, const listing::ListChange& change)
{
    // Past this many runs the rows' moves and the views' updates cost more than a reset.
    constexpr std::size_t kMostRuns = 32;
    if (change.empty())
        return;
    // Runs are counted, not rows: a thousand neighbouring files removed are one run. A change that
    // is not in order cannot be told as runs at all and must go to the reset.
    if (change.inOrder && change.removed.size() + change.inserted.size() <= kMostRuns) {
        keepingTop([&] { m_model->ApplyChange(change, std::move(names)); });
        return;
    }
    replaceNames(std::move(names));
}

void TCheckListView::ShowPlaced(listing::PlacedNames&& placed)
{
    // There is no way to a reset here, since placed carries only the inserted names and not the
    // whole list.
    if (!placed.change.empty())
        keepingTop([&] { m_model->ApplyPlaced(std::move(placed)); });
}

void TCheckListView::keepingTop(const std::function<void()>& change)
{
    // A persistent index follows its entry as rows come and go above it. If that entry is itself
    // removed the index turns invalid, and no scrolling is done.
    const QPersistentModelIndex top(indexAt(QPoint(0, 0)));
    change();
    if (top.isValid())
        scrollTo(top, QAbstractItemView::PositionAtTop);
}

// The reset forgets the rows; the entries shown selected, focused and at the top are found
// again by name, and what did not change for the user is not reported as a change.
void TCheckListView::replaceNames(std::vector<std::string>&& names)
{
    // Returns a copy of the name, because the strings in the model do not survive Replace.
    const auto nameAt = [this](int row) -> std::optional<std::string> {
        if (row < 0)
            return std::nullopt;
        return m_model->Caption(row);
    };
    const std::optional<std::string> selected = nameAt(Selected());
    const std::optional<std::string> focused = nameAt(Focused());
    // With no entry at that point indexAt gives an invalid index, whose row is -1, and nameAt
    // turns that into no name.
    const std::optional<std::string> top = nameAt(indexAt(QPoint(0, 0)).row());
    m_model->Replace(std::move(names));
    const auto indexOf = [this](const std::optional<std::string>& name) {
        if (!name)
            return QModelIndex();
        const std::vector<std::string>& captions = m_model->Captions();
        const auto found = std::find(captions.begin(), captions.end(), *name);
        return found == captions.end() ? QModelIndex()
                                       : m_model->index(static_cast<int>(found - captions.begin()));
    };
    const QModelIndex focusedIndex = indexOf(focused);
    const QModelIndex selectedIndex = indexOf(selected);
    // The two calls below each raise a selection model signal; the raised depth makes
    // ReportStateChanges ignore them.
    ++m_deferDepth;
    // NoUpdate moves the focus without selecting, since the focused entry need not be the selected
    // one.
    if (focusedIndex.isValid())
        selectionModel()->setCurrentIndex(focusedIndex, QItemSelectionModel::NoUpdate);
    if (selectedIndex.isValid())
        selectionModel()->select(selectedIndex, QItemSelectionModel::ClearAndSelect);
    --m_deferDepth;
    // The reset made the old persistent indexes invalid. Recording the restored state as already
    // reported gives the next real change the right state to be compared with.
    m_reportedSelected = selectedIndex;
    m_reportedFocused = focusedIndex;
    if (const QModelIndex index = indexOf(top); index.isValid())
        scrollTo(index, QAbstractItemView::PositionAtTop);
}

void TCheckListView::BeginUpdate()
{
    // Only the outermost call switches painting off, and only its matching EndUpdate switches it
    // on again.
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void TCheckListView::EndUpdate()
{
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    // Qt schedules a repaint when updates are enabled again, so nothing else has to ask for one.
    setUpdatesEnabled(true);
}

bool TCheckListView::ShiftDown() const
{
    const Qt::KeyboardModifiers modifiers
        = m_handledEvent ? m_handledEvent->modifiers() : QGuiApplication::keyboardModifiers();
    return modifiers.testFlag(Qt::ShiftModifier);
}

void TCheckListView::dataChanged(
    const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // A mark changes no entry's size, so the list is painted again but not laid out again:
    // QListView lays out every row after any change of a range, which over a million rows
    // takes longer than the marking itself.
    if (topLeft != bottomRight && roles == QList<int> { Qt::CheckStateRole }
        && !QAccessible::isActive()) {
        // A single row goes to the base class, which repaints just that entry; so does a range
        // while accessibility is active, because the base class sends the event that assistive
        // tools wait for.
        viewport()->update();
        return;
    }
    QListView::dataChanged(topLeft, bottomRight, roles);
}

void TCheckListView::Report(int row)
{
    if (OnChange)
        OnChange(row);
}

void TCheckListView::ReportStateChanges()
{
    // Compares with the state last reported, so each entry is reported once, the one that lost
    // its state first.
    if (m_deferDepth > 0)
        return;
    const int selected = Selected();
    const QModelIndex focusedIndex = currentIndex();
    const int focused = focusedIndex.isValid() ? focusedIndex.row() : -1;
    const int wasSelected = m_reportedSelected.isValid() ? m_reportedSelected.row() : -1;
    const int wasFocused = m_reportedFocused.isValid() ? m_reportedFocused.row() : -1;
    if (selected == wasSelected && focused == wasFocused)
        return;
    // Stored before the callbacks run, so that an OnChange which moves the selection or focus
    // again is compared with the present state and not the old one.
    m_reportedSelected
        = selected >= 0 ? QPersistentModelIndex(m_model->index(selected)) : QPersistentModelIndex();
    m_reportedFocused = focusedIndex;

    int reports[4];
    int count = 0;
    // Skips -1 and rows already noted, so four places are enough. If the selection goes from 2 to
    // 5 and the focus from 3 to 5, the reports are 2, 3, 5.
    const auto add = [&](int row) {
        if (row >= 0 && std::find(reports, reports + count, row) == reports + count)
            reports[count++] = row;
    };
    if (wasSelected != selected)
        add(wasSelected);
    if (wasFocused != focused)
        add(wasFocused);
    if (wasSelected != selected)
        add(selected);
    if (wasFocused != focused)
        add(focused);
    for (int i = 0; i < count; ++i)
        Report(reports[i]);
}

// While an input event is handled, its modifiers answer the Shift test, and the state changes
// it makes are reported when the view's own handling returns: the item view sets the focus
// and the selection in two steps, which must reach the owner as one change of each entry.
class TCheckListView::EventScope {
public:
    // Scopes nest: the previous event is remembered and the depth counted, so an inner scope
    // neither reports nor loses the outer event.
    EventScope(TCheckListView* view, const QInputEvent* event)
        : m_view(view)
        , m_previous(view->m_handledEvent)
    {
        m_view->m_handledEvent = event;
        ++m_view->m_deferDepth;
    }
    ~EventScope()
    {
        // Reports before the previous event is put back, so ShiftDown called from OnChange still
        // answers for the event that caused the change.
        if (--m_view->m_deferDepth == 0)
            m_view->ReportStateChanges();
        m_view->m_handledEvent = m_previous;
    }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    TCheckListView* m_view;
    const QInputEvent* m_previous;
};

void TCheckListView::keyPressEvent(QKeyEvent* event)
{
    // Opened before the callbacks, so that they can call ShiftDown and their own selection changes
    // are gathered too.
    EventScope scope(this, event);
    int key = event->key();
    if (OnKeyDown)
        OnKeyDown(key, event->modifiers());
    QString text = event->text();
    if (!text.isEmpty() && OnKeyPress) {
        // Only the first code point is offered to OnKeyPress, as a whole character even when it
        // takes two UTF-16 units. Setting it to 0 drops the text but lets the key go on.
        char32_t character = text.toUcs4().value(0);
        OnKeyPress(character);
        if (character == 0)
            text.clear();
        else
            text = QString::fromUcs4(&character, 1);
    }
    // A handler that sets the key to 0 swallows the press; accepting the event keeps Qt from
    // offering it to the parent widget.
    if (key == 0) {
        event->accept();
        return;
    }
    if (key == Qt::Key_Space && text.isEmpty()) {
        // The item view would start a keyboard search for the empty text, which matches the
        // next entry; the space only selects the focused entry.
        if (currentIndex().isValid())
            selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    if (key == event->key() && text == event->text()) {
        QListView::keyPressEvent(event);
        return;
    }
    QKeyEvent replaced(event->type(), key, event->modifiers(), text, event->isAutoRepeat(),
        static_cast<quint16>(event->count()));
    // Declared after replaced and so destroyed before it, which puts m_handledEvent back to the
    // original event while both still exist.
    EventScope replacementScope(this, &replaced);
    QListView::keyPressEvent(&replaced);
    // Qt looks at the original event to decide whether the parent gets the key, so the outcome is
    // copied back.
    event->setAccepted(replaced.isAccepted());
}

void TCheckListView::keyReleaseEvent(QKeyEvent* event)
{
    EventScope scope(this, event);
    int key = event->key();
    if (OnKeyUp)
        OnKeyUp(key, event->modifiers());
    // Unlike a press, a release is not swallowed by key 0: the view receives it with the key
    // replaced.
    if (key == event->key()) {
        QListView::keyReleaseEvent(event);
        return;
    }
    QKeyEvent replaced(event->type(), key, event->modifiers(), QString(), event->isAutoRepeat(),
        static_cast<quint16>(event->count()));
    QListView::keyReleaseEvent(&replaced);
}

void TCheckListView::mousePressEvent(QMouseEvent* event)
{
    // Selection and focus are reported when the scope closes, after the view is done with the
    // click.
    EventScope scope(this, event);
    QListView::mousePressEvent(event);
}

void TCheckListView::mouseReleaseEvent(QMouseEvent* event)
{
    EventScope scope(this, event);
    // Qt's delegate toggles a check box on release, through setData. That mark is reported at once
    // from SetChecked; the scope holds back only selection and focus.
    QListView::mouseReleaseEvent(event);
}

void TCheckListView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag with the button held can move the selection on, and each move event reports its own
    // step.
    EventScope scope(this, event);
    QListView::mouseMoveEvent(event);
}

void TCheckListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    EventScope scope(this, event);
    QListView::mouseDoubleClickEvent(event);
}

void TCheckListView::focusInEvent(QFocusEvent* event)
{
    // The item view would make the first entry current on gaining the focus; the list gains
    // no focused entry by being focused, so giving it the focus reports nothing.
    QAbstractScrollArea::focusInEvent(event);
    // The look of the current and selected entries depends on keyboard focus, so the list is
    // painted again here.
    viewport()->update();
}
