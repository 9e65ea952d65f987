#include "shell/CustomListView.h"

#include "core/Text.h"
#include "platform/Shell.h"

#include <QFontInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTreeView>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <ostream>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

/// The rows and columns of one TCustomListView as a flat table for Qt's views.
class TListViewModel : public QAbstractItemModel {
public:
    explicit TListViewModel(TCustomListView* view)
        : QAbstractItemModel(view)
        , m_view(view)
    {
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (parent.isValid() || row < 0 || column < 0 || row >= rowCount()
            || column >= columnCount())
            return {};
        return createIndex(row, column);
    }
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_view->ItemCount();
    }
    // A view without columns still shows its captions in the icon and list styles.
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : std::max(1, m_view->ColumnCount());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const TListItem* item = m_view->Item(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return index.column() == 0 ? platform::DisplayName(item->Caption())
                                       : item->SubItemText(index.column() - 1);
        case Qt::DecorationRole:
            if (index.column() == 0 && item->ImageIndex() >= 0) {
                if (const platform::SystemImageList* images = m_view->currentImageList())
                    return images->icon(item->ImageIndex());
            }
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() < m_view->ColumnCount()
                && m_view->Column(index.column())->Alignment == taRightJustify)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || index.column() != 0
            || !checkIndex(
                index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return false;
        TListItem* item = m_view->Item(index.row());
        std::string text = value.toString().toStdString();
        if (m_view->OnEdited)
            m_view->OnEdited(m_view, item, text);
        item->setCaption(std::move(text));
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        if (index.column() == 0 && !m_view->ReadOnly())
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_view->ColumnCount())
            return {};
        const TListColumn* column = m_view->Column(section);
        if (role == Qt::DisplayRole)
            return platform::DisplayName(column->Caption);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(
                (column->Alignment == taRightJustify ? Qt::AlignRight : Qt::AlignLeft)
                | Qt::AlignVCenter);
        return {};
    }

    // The view drives the change signals; the model only forwards them.
    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginMoveRows;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::changePersistentIndex;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endMoveRows;
    using QAbstractItemModel::endRemoveRows;
    using QAbstractItemModel::endResetModel;
    using QAbstractItemModel::persistentIndexList;

private:
    TCustomListView* m_view;
};

namespace {

const QString noText;

// Whether the item view would open an editor for the index on this trigger, so that the host
// is asked first.
bool wouldStartEditing(
    const QAbstractItemView& view, const QModelIndex& index, QAbstractItemView::EditTrigger trigger)
{
    return index.isValid() && (index.flags() & Qt::ItemIsEditable)
        && (trigger == QAbstractItemView::AllEditTriggers || (view.editTriggers() & trigger));
}

} // namespace

// The report style: columns with clickable headers.
class TListReportView : public QTreeView {
public:
    explicit TListReportView(TCustomListView* host)
        : QTreeView(host)
        , m_host(host)
    {
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setEditTriggers(EditKeyPressed | SelectedClicked);
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
    }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        if (wouldStartEditing(*this, index, trigger) && !m_host->allowEditing(index))
            return false;
        return QTreeView::edit(index, trigger, event);
    }

private:
    TCustomListView* m_host;
};

// The icon, small icon and list styles.
class TListIconView : public QListView {
public:
    explicit TListIconView(TCustomListView* host)
        : QListView(host)
        , m_host(host)
    {
        setUniformItemSizes(true);
        setLayoutMode(Batched);
        setResizeMode(Adjust);
        setEditTriggers(EditKeyPressed | SelectedClicked);
    }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        if (wouldStartEditing(*this, index, trigger) && !m_host->allowEditing(index))
            return false;
        return QListView::edit(index, trigger, event);
    }

private:
    TCustomListView* m_host;
};

namespace {

std::size_t wholePages(std::size_t bytes)
{
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

} // namespace

void* MapListMemory(std::size_t bytes)
{
    // The memory is filled at once, so its pages are made in one go rather than one fault at
    // a time.
    void* start = ::mmap(nullptr, wholePages(bytes), PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (start == MAP_FAILED)
        throw std::bad_alloc();
    return start;
}

void UnmapListMemory(void* start, std::size_t bytes)
{
    if (start)
        ::munmap(start, wholePages(bytes));
}

// Rows, their data and their texts, handed out in order from blocks mapped from the system
// for these rows alone; a dropped row's place is used again. The blocks go back with munmap,
// one at a time, so that freeing the rows of a big folder on another thread never holds the
// heap that the window allocates from, nor the process's memory map for long.
class TListRows::Memory {
public:
    Memory() = default;
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;
    ~Memory()
    {
        for (const Block& block : m_blocks)
            UnmapListMemory(block.start, block.size);
    }

    void* allocate(std::size_t size, std::size_t alignment)
    {
        std::size_t at = (m_used + alignment - 1) / alignment * alignment;
        while (m_block == m_blocks.size() || at + size > m_blocks[m_block].size) {
            if (m_block < m_blocks.size())
                ++m_block;
            if (m_block == m_blocks.size())
                addBlock(size);
            at = 0;
        }
        m_used = at + size;
        return m_blocks[m_block].start + at;
    }
    void* allocateRow()
    {
        if (!m_freeRows.empty()) {
            void* place = m_freeRows.back();
            m_freeRows.pop_back();
            return place;
        }
        return allocate(sizeof(TListItem), alignof(TListItem));
    }
    void deallocateRow(void* place) { m_freeRows.push_back(place); }
    // Once no row is left, nothing in the blocks is in use: they are handed out again from the
    // first, so that the next rows lie in memory in the order they are made.
    void reuseAll()
    {
        m_freeRows.clear();
        m_block = 0;
        m_used = 0;
    }

private:
    struct Block {
        std::byte* start;
        std::size_t size;
    };
    // Blocks grow from small (a re-listing of a few changed entries) to 512 KiB (a big folder).
    void addBlock(std::size_t atLeast)
    {
        constexpr std::size_t firstBlock = 16 * 1024;
        constexpr std::size_t largestBlock = 512 * 1024;
        const std::size_t grown
            = m_blocks.empty() ? firstBlock : std::min(largestBlock, m_blocks.back().size * 2);
        const std::size_t size = std::max(grown, atLeast);
        void* start = MapListMemory(size);
        m_blocks.push_back({ static_cast<std::byte*>(start), size });
    }

    std::vector<Block> m_blocks;
    std::size_t m_block = 0; // the block that memory is taken from
    std::size_t m_used = 0; // in that block
    std::vector<void*> m_freeRows;
};

// Rows by caption in one open-addressed table: no allocation per row, so that making it
// beside a listing of 100,000 rows costs little.
class TListRows::CaptionIndex {
public:
    explicit CaptionIndex(const TListOrder& items)
    {
        m_slots.assign(std::bit_ceil(std::max<std::size_t>(16, items.size() * 2)), nullptr);
        for (TListItem* item : items)
            insert(item);
    }
    TListItem* find(std::string_view caption) const
    {
        for (std::size_t slot = home(caption);; slot = next(slot)) {
            TListItem* item = m_slots[slot];
            if (!item || item->Caption() == caption)
                return item;
        }
    }
    void insert(TListItem* item)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        std::size_t slot = home(item->Caption());
        while (m_slots[slot])
            slot = next(slot);
        m_slots[slot] = item;
        ++m_count;
    }
    // Backward-shift deletion: the rows after the freed slot that would no longer be found
    // move into it, so that no slot needs a mark of its own.
    void erase(TListItem* item)
    {
        std::size_t slot = home(item->Caption());
        while (m_slots[slot] && m_slots[slot] != item)
            slot = next(slot);
        if (!m_slots[slot])
            return;
        m_slots[slot] = nullptr;
        --m_count;
        for (std::size_t at = next(slot); m_slots[at]; at = next(at)) {
            const std::size_t wanted = home(m_slots[at]->Caption());
            // Whether wanted lies cyclically in (slot, at]: then the row stays where it is.
            const bool stays
                = slot <= at ? (slot < wanted && wanted <= at) : (slot < wanted || wanted <= at);
            if (!stays) {
                m_slots[slot] = m_slots[at];
                m_slots[at] = nullptr;
                slot = at;
            }
        }
    }

private:
    std::size_t home(std::string_view caption) const
    {
        return std::hash<std::string_view>()(caption) & (m_slots.size() - 1);
    }
    std::size_t next(std::size_t slot) const { return (slot + 1) & (m_slots.size() - 1); }
    void grow()
    {
        std::vector<TListItem*> items;
        items.reserve(m_count);
        for (TListItem* item : m_slots)
            if (item)
                items.push_back(item);
        m_slots.assign(m_slots.size() * 2, nullptr);
        m_count = 0;
        for (TListItem* item : items)
            insert(item);
    }

    TListOrder m_slots; // a power of two of them, at most half taken
    std::size_t m_count = 0;
};

void TListText::assign(std::string_view text)
{
    release();
    m_size = static_cast<std::uint32_t>(text.size());
    m_owned = m_size > 0;
    if (!m_owned) {
        m_bytes = nullptr;
        return;
    }
    char* bytes = new char[m_size];
    std::memcpy(bytes, text.data(), m_size);
    m_bytes = bytes;
}

std::ostream& operator<<(std::ostream& out, const TListText& text)
{
    return out << text.view();
}

TListRows::TListRows()
    : m_memory(std::make_unique<Memory>())
{
}

TListRows::~TListRows()
{
    for (TListItem* item : m_items)
        item->~TListItem();
}

TListRows::TListRows(TListRows&& other) noexcept
    : m_memory(std::exchange(other.m_memory, std::make_unique<Memory>()))
    , m_items(std::exchange(other.m_items, {}))
    , m_index(std::move(other.m_index))
{
}

TListRows& TListRows::operator=(TListRows&& other) noexcept
{
    if (this != &other) {
        TListRows old(std::move(*this));
        m_memory = std::exchange(other.m_memory, std::make_unique<Memory>());
        m_items = std::exchange(other.m_items, {});
        m_index = std::move(other.m_index);
    }
    return *this;
}

void* TListRows::allocate(std::size_t size, std::size_t alignment)
{
    return m_memory->allocate(size, alignment);
}

TListText TListRows::MakeText(std::string_view text)
{
    TListText made;
    if (text.empty())
        return made;
    char* bytes = static_cast<char*>(allocate(text.size(), 1));
    std::memcpy(bytes, text.data(), text.size());
    made.m_bytes = bytes;
    made.m_size = static_cast<std::uint32_t>(text.size());
    return made;
}

TListText TListRows::SameText(const TListText& text)
{
    if (text.m_owned)
        return text;
    TListText same;
    same.m_bytes = text.m_bytes;
    same.m_size = text.m_size;
    return same;
}

void TListRows::IndexCaptions()
{
    m_index = std::make_unique<CaptionIndex>(m_items);
}

TListItem* TListRows::Add()
{
    m_index.reset();
    m_items.push_back(new (m_memory->allocateRow()) TListItem(nullptr));
    m_items.back()->m_index = static_cast<int>(m_items.size()) - 1;
    return m_items.back();
}

void TListRows::erase(std::size_t index)
{
    m_index.reset();
    TListItem* item = m_items[index];
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    item->~TListItem();
    m_memory->deallocateRow(item);
    if (m_items.empty())
        m_memory->reuseAll();
}

void TListRows::erase(std::size_t first, std::size_t last)
{
    for (std::size_t index = first; index <= last; ++index) {
        if (m_index)
            m_index->erase(m_items[index]);
        m_items[index]->~TListItem();
        m_memory->deallocateRow(m_items[index]);
    }
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(first),
        m_items.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    if (m_items.empty())
        m_memory->reuseAll();
}

void TListItem::setCaption(std::string_view caption)
{
    setCaption(TListText(caption));
}

void TListItem::setCaption(TListText caption)
{
    m_caption = std::move(caption);
    changed(0);
    if (m_owner)
        m_owner->captionSet();
}

void TListItem::setImageIndex(int index)
{
    m_imageIndex = index;
    changed(0);
}

std::string TListItem::SubItem(int position) const
{
    return SubItemText(position).toStdString();
}

const QString& TListItem::SubItemText(int position) const
{
    if (position < 0 || position >= SubItemCount())
        return noText;
    if (position < static_cast<int>(m_firstSubItems.size()))
        return m_firstSubItems[static_cast<std::size_t>(position)];
    return m_moreSubItems[static_cast<std::size_t>(position) - m_firstSubItems.size()];
}

void TListItem::AddSubItem(const std::string& text)
{
    AddSubItemText(platform::DisplayName(text));
}

void TListItem::AddSubItemText(QString text)
{
    if (m_subItemCount < static_cast<int>(m_firstSubItems.size()))
        m_firstSubItems[static_cast<std::size_t>(m_subItemCount)] = std::move(text);
    else
        m_moreSubItems.push_back(std::move(text));
    ++m_subItemCount;
    changed(m_subItemCount);
}

void TListItem::setData(std::unique_ptr<TListItemData> data)
{
    m_data = std::unique_ptr<TListItemData, TListItemDataDeleter>(data.release());
    if (m_owner)
        m_owner->dataSet();
}

void TListItem::changed(int column)
{
    if (m_owner)
        m_owner->itemChanged(this, column);
}

TCustomListView::TCustomListView(QWidget* parent)
    : QWidget(parent)
    , m_model(new TListViewModel(this))
    , m_stack(new QStackedLayout(this))
    , m_reportView(new TListReportView(this))
    , m_iconView(new TListIconView(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_reportView->setModel(m_model);
    m_iconView->setModel(m_model);
    // Both views share one selection, so a change of style keeps it.
    m_iconView->setSelectionModel(m_reportView->selectionModel());
    m_stack->addWidget(m_reportView);
    m_stack->addWidget(m_iconView);
    m_reportView->header()->setSectionsClickable(true);
    connect(m_reportView->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (m_columnClick && section >= 0 && section < ColumnCount() && OnColumnClick)
            OnColumnClick(this, Column(section));
    });
    connect(m_reportView->header(), &QHeaderView::sectionResized, this,
        [this](int section, int, int newSize) {
            if (section >= 0 && section < ColumnCount())
                Column(section)->Width = newSize;
        });
    setViewStyle(vsIcon);
}

// The rows go with the view and take their data with them; no slot runs any more. The item
// views go first, so that none of them asks the model about rows or columns already gone.
TCustomListView::~TCustomListView()
{
    delete m_iconView;
    delete m_reportView;
}

TListItem* TCustomListView::AddItem()
{
    const int row = ItemCount();
    const bool announce = m_updateCount == 0;
    beginStructureChange();
    if (announce)
        m_model->beginInsertRows({}, row, row);
    TListItem* item = m_rows.Add();
    item->m_owner = this;
    if (announce)
        m_model->endInsertRows();
    return item;
}

void TCustomListView::DeleteItem(TListItem* item)
{
    if (!item || item->m_owner != this)
        return;
    if (DeletionSlot)
        DeletionSlot(this, item);
    const int row = item->m_index;
    const bool announce = m_updateCount == 0;
    beginStructureChange();
    if (announce)
        m_model->beginRemoveRows({}, row, row);
    m_rows.erase(static_cast<std::size_t>(row));
    reindex(static_cast<std::size_t>(row));
    if (announce)
        m_model->endRemoveRows();
}

void TCustomListView::ClearItems()
{
    if (!m_rows.empty())
        TakeRows({}, true, false);
}

namespace {

// Frees many rows on a thread of its own: leaving a folder of 1,000,000 rows would otherwise
// hold the window for as long as the heap takes to get every row and record back.
class RowDisposal {
public:
    static RowDisposal& instance()
    {
        static RowDisposal disposal;
        return disposal;
    }
    void dispose(TListRows rows)
    {
        std::lock_guard lock(m_mutex);
        if (!m_worker.joinable())
            m_worker = std::thread([this] { run(); });
        m_queue.push_back(std::move(rows));
        m_wake.notify_one();
    }
    ~RowDisposal()
    {
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
            m_wake.notify_one();
        }
        if (m_worker.joinable())
            m_worker.join();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            TListRows rows = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            rows = TListRows();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<TListRows> m_queue;
    std::thread m_worker;
    bool m_ending = false;
};

} // namespace

void TCustomListView::disposeOfRows(TListRows rows)
{
    constexpr std::size_t kFreedHere = 4096;
    if (rows.size() > kFreedHere)
        RowDisposal::instance().dispose(std::move(rows));
}

bool TCustomListView::rowsGoSilently() const
{
    return false;
}

void TCustomListView::TakeRows(TListRows rows, bool inOrder, bool keepSelection)
{
    // What the user had chosen, by caption: the rows themselves are about to go.
    std::string current;
    CaptionSet selected;
    int scrolledTo = 0;
    QItemSelectionModel* selection = m_reportView->selectionModel();
    if (keepSelection) {
        if (const QModelIndex index = selection->currentIndex(); index.isValid())
            current = Item(index.row())->Caption();
        for (const QItemSelectionRange& range : selection->selection())
            for (int row = range.top(); row <= range.bottom(); ++row)
                selected.emplace(Item(row)->Caption());
        scrolledTo = ItemView()->verticalScrollBar()->value();
    }
    const bool silent = rowsGoSilently();
    if (DeletionSlot && !silent) {
        for (TListItem* item : m_rows.order())
            DeletionSlot(this, item);
    }
    const bool announce = m_updateCount == 0;
    beginStructureChange();
    if (announce)
        m_model->beginResetModel();
    std::swap(m_rows, rows);
    if (silent)
        disposeOfRows(std::move(rows));
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->m_owner = this;
        m_rows[i]->m_index = static_cast<int>(i);
    }
    // The reset announces the new order too, so the rows are sorted without a signal of their
    // own.
    if (!inOrder && m_rows.size() > 1 && m_sortMode != THostSortMode::None) {
        SortItems(m_rows.order());
        reindex(0);
    }
    if (announce)
        m_model->endResetModel();
    if (keepSelection && m_updateCount == 0)
        restoreSelection(current, selected, scrolledTo);
}

void TCustomListView::UpdateRows(TListRows rows, const std::vector<std::string>& goneCaptions)
{
    if (!m_rows.m_index)
        m_rows.IndexCaptions();
    const TListRows::CaptionIndex& index = *m_rows.m_index;
    std::vector<std::size_t> gone;
    for (const std::string& caption : goneCaptions)
        if (const TListItem* item = index.find(caption))
            gone.push_back(static_cast<std::size_t>(item->m_index));
    // A row of a caption that stays keeps its place for now and takes the new row's content.
    std::vector<std::pair<TListItem*, TListItem*>> kept; // the view's row, its new content
    std::vector<TListItem*> added;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (TListItem* item = index.find(rows[i]->Caption()))
            kept.emplace_back(item, rows[i]);
        else
            added.push_back(rows[i]);
    }
    deleteRows(std::move(gone));
    const bool announce = m_updateCount == 0;
    const int lastColumn = m_model->columnCount() - 1;
    for (auto [item, content] : kept) {
        if (DeletionSlot)
            DeletionSlot(this, item);
        TCustomListView* owner = item->m_owner;
        const int row = item->m_index;
        *item = std::move(*content);
        item->m_owner = owner;
        item->m_index = row;
        if (announce && !m_resetting)
            emit m_model->dataChanged(m_model->index(row, 0), m_model->index(row, lastColumn));
        else
            m_dataDirty = true;
        if (!keepsOrder())
            continue;
        // A new size or time may put the row elsewhere in the order.
        const auto from = static_cast<std::size_t>(row);
        const std::size_t to = placeOf(item, from);
        if (to == from)
            continue;
        // Qt counts the destination before the row moves away.
        const int destination = static_cast<int>(to > from ? to + 1 : to);
        beginStructureChange();
        if (announce)
            m_model->beginMoveRows({}, row, row, {}, destination);
        auto& order = m_rows.order();
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), item);
        reindex(std::min(from, to));
        if (announce)
            m_model->endMoveRows();
    }
    // The new rows, in the order they came; each finds its place among those already in.
    for (TListItem* content : added) {
        const std::size_t place = keepsOrder() ? placeOf(content, m_rows.size()) : m_rows.size();
        beginStructureChange();
        if (announce)
            m_model->beginInsertRows({}, static_cast<int>(place), static_cast<int>(place));
        TListItem* item = new (m_rows.m_memory->allocateRow()) TListItem(std::move(*content));
        item->m_owner = this;
        auto& order = m_rows.order();
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(place), item);
        reindex(place);
        m_rows.m_index->insert(item);
        if (announce)
            m_model->endInsertRows();
    }
}

// Deletes the rows, each run of neighbouring rows at once, from the back so that the rows
// still to go stay where they were.
void TCustomListView::deleteRows(std::vector<std::size_t> rows)
{
    if (rows.empty())
        return;
    std::sort(rows.begin(), rows.end());
    const bool announce = m_updateCount == 0;
    for (std::size_t end = rows.size(); end > 0;) {
        std::size_t first = end - 1;
        while (first > 0 && rows[first - 1] + 1 == rows[first])
            --first;
        const std::size_t top = rows[first];
        const std::size_t bottom = rows[end - 1];
        if (DeletionSlot)
            for (std::size_t row = top; row <= bottom; ++row)
                DeletionSlot(this, m_rows[row]);
        beginStructureChange();
        if (announce)
            m_model->beginRemoveRows({}, static_cast<int>(top), static_cast<int>(bottom));
        m_rows.erase(top, bottom);
        if (announce)
            m_model->endRemoveRows();
        end = first;
    }
    reindex(rows.front());
}

// Whether the rows stand in the order of the host's sorting mode, so that a row goes to its
// place in it.
bool TCustomListView::keepsOrder() const
{
    return m_sortMode == THostSortMode::Both
        || (m_sortMode == THostSortMode::Data && static_cast<bool>(CompareSlot));
}

int TCustomListView::compareRows(TListItem* first, TListItem* second)
{
    if (!CompareSlot)
        return platform::CompareText(first->Caption(), second->Caption());
    int result = 0;
    CompareSlot(this, first, second, 0, result);
    return result;
}

// The place of a row among the view's rows but the one at excluded (none when it is past the
// end), after every row that does not go after it, as the stable sort would put it.
std::size_t TCustomListView::placeOf(TListItem* item, std::size_t excluded)
{
    std::size_t low = 0;
    std::size_t high = m_rows.size() - (excluded < m_rows.size() ? 1 : 0);
    const auto rowAt
        = [&](std::size_t place) { return m_rows[place < excluded ? place : place + 1]; };
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (compareRows(item, rowAt(middle)) < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// Selects the rows of the given captions as ranges, so that a selection of many rows costs
// one pass.
void TCustomListView::restoreSelection(
    const std::string& current, const CaptionSet& selected, int scrolledTo)
{
    QItemSelectionModel* selection = m_reportView->selectionModel();
    const int lastColumn = m_model->columnCount() - 1;
    QItemSelection rows;
    QModelIndex currentIndex;
    int rangeStart = -1;
    // Nothing chosen, nothing to look for: a big folder is re-listed often.
    const int end = current.empty() && selected.empty() ? 0 : ItemCount();
    for (int row = 0; row <= end; ++row) {
        const bool chosen
            = row < end && !selected.empty() && selected.count(Item(row)->Caption()) > 0;
        if (row < end && !current.empty() && !currentIndex.isValid()
            && Item(row)->Caption() == current)
            currentIndex = m_model->index(row, 0);
        if (chosen && rangeStart < 0)
            rangeStart = row;
        if (!chosen && rangeStart >= 0) {
            rows.select(m_model->index(rangeStart, 0), m_model->index(row - 1, lastColumn));
            rangeStart = -1;
        }
    }
    if (currentIndex.isValid())
        selection->setCurrentIndex(currentIndex, QItemSelectionModel::NoUpdate);
    if (!rows.isEmpty())
        selection->select(rows, QItemSelectionModel::ClearAndSelect);
    ItemView()->verticalScrollBar()->setValue(scrolledTo);
}

void TCustomListView::BeginUpdate()
{
    if (m_updateCount++ == 0)
        setUpdatesEnabled(false);
}

void TCustomListView::EndUpdate()
{
    if (m_updateCount == 0 || --m_updateCount > 0)
        return;
    if (m_sortPending) {
        m_sortPending = false;
        sortRows();
    }
    if (m_resetting) {
        m_resetting = false;
        m_dataDirty = false;
        m_model->endResetModel();
    } else if (m_dataDirty) {
        m_dataDirty = false;
        announceAllChanged({});
    }
    setUpdatesEnabled(true);
}

// Inside an update the model announces one reset for all changes together, which keeps a
// listing of many rows linear.
void TCustomListView::beginStructureChange()
{
    if (m_updateCount > 0 && !m_resetting) {
        m_resetting = true;
        m_model->beginResetModel();
    }
}

void TCustomListView::ClearColumns()
{
    changeColumns([this] { m_columns.clear(); });
}

TListColumn* TCustomListView::AddColumn(std::string caption, int width, TAlignment alignment)
{
    auto column = std::make_unique<TListColumn>();
    column->Caption = std::move(caption);
    column->Width = width;
    column->Alignment = alignment;
    column->m_index = ColumnCount();
    changeColumns([&] { m_columns.push_back(std::move(column)); });
    return m_columns.back().get();
}

// The model's views hear of the reset before the columns change, as Qt's models must tell them.
void TCustomListView::changeColumns(const std::function<void()>& change)
{
    const bool announce = !m_resetting;
    if (announce)
        m_model->beginResetModel();
    change();
    if (announce)
        m_model->endResetModel();
    QHeaderView* header = m_reportView->header();
    for (const auto& column : m_columns)
        header->resizeSection(column->m_index, column->Width);
}

void TCustomListView::setHostSortMode(THostSortMode mode)
{
    m_sortMode = mode;
    if (mode == THostSortMode::Both || (mode == THostSortMode::Data && CompareSlot))
        requestSort();
}

void TCustomListView::AlphaSort()
{
    requestSort();
}

void TCustomListView::captionSet()
{
    m_rows.m_index.reset();
    if (m_sortMode == THostSortMode::Both)
        requestSort();
}

void TCustomListView::dataSet()
{
    if (m_sortMode != THostSortMode::None)
        requestSort();
}

// Within an update every re-sort that the rows ask for folds into one at its end: re-sorting
// at each row would make a listing quadratic, and the final order is the same.
void TCustomListView::requestSort()
{
    if (m_updateCount > 0) {
        m_sortPending = true;
        return;
    }
    sortRows();
}

void TCustomListView::sortRows()
{
    if (m_rows.size() < 2)
        return;
    const bool announce = !m_resetting;
    QModelIndexList persistent;
    std::vector<TListItem*> persistentItems;
    if (announce) {
        emit m_model->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        persistent = m_model->persistentIndexList();
        persistentItems.reserve(static_cast<std::size_t>(persistent.size()));
        for (const QModelIndex& index : persistent)
            persistentItems.push_back(index.isValid() ? Item(index.row()) : nullptr);
    }
    SortItems(m_rows.order());
    reindex(0);
    if (announce) {
        for (qsizetype i = 0; i < persistent.size(); ++i) {
            if (persistentItems[static_cast<std::size_t>(i)])
                m_model->changePersistentIndex(persistent[i],
                    m_model->index(persistentItems[static_cast<std::size_t>(i)]->m_index,
                        persistent[i].column()));
        }
        emit m_model->layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
}

void TCustomListView::SortItems(TListOrder& rows)
{
    // Without a compare slot, the host's own order by caption: the byte rule with ASCII letter
    // case ignored, the rule the component unit sorts names by everywhere.
    std::stable_sort(rows.begin(), rows.end(),
        [this](TListItem* first, TListItem* second) { return compareRows(first, second) < 0; });
}

void TCustomListView::reindex(std::size_t from)
{
    for (std::size_t i = from; i < m_rows.size(); ++i)
        m_rows[i]->m_index = static_cast<int>(i);
}

void TCustomListView::itemChanged(TListItem* item, int column)
{
    if (m_updateCount > 0 || m_resetting) {
        m_dataDirty = true;
        return;
    }
    const QModelIndex index = m_model->index(item->m_index, column);
    if (index.isValid())
        emit m_model->dataChanged(index, index);
}

void TCustomListView::setViewStyle(TViewStyle style)
{
    m_viewStyle = style;
    switch (style) {
    case vsIcon:
        m_iconView->setViewMode(QListView::IconMode);
        m_iconView->setIconSize(QSize(32, 32));
        m_iconView->setWordWrap(true);
        break;
    case vsSmallIcon:
        m_iconView->setViewMode(QListView::IconMode);
        m_iconView->setFlow(QListView::LeftToRight);
        m_iconView->setIconSize(QSize(16, 16));
        m_iconView->setWordWrap(false);
        break;
    case vsList:
        m_iconView->setViewMode(QListView::ListMode);
        m_iconView->setFlow(QListView::TopToBottom);
        m_iconView->setWrapping(true);
        m_iconView->setIconSize(QSize(16, 16));
        break;
    case vsReport:
        m_reportView->setIconSize(QSize(16, 16));
        break;
    }
    // Icon mode lets items be dragged around freely; the host list keeps its order.
    m_iconView->setMovement(QListView::Static);
    m_stack->setCurrentWidget(style == vsReport ? static_cast<QWidget*>(m_reportView) : m_iconView);
    announceAllChanged({ Qt::DecorationRole });
}

void TCustomListView::announceAllChanged(const QList<int>& roles)
{
    if (m_rows.empty() || m_resetting)
        return;
    emit m_model->dataChanged(
        m_model->index(0, 0), m_model->index(ItemCount() - 1, m_model->columnCount() - 1), roles);
}

void TCustomListView::setColumnClick(bool enabled)
{
    m_columnClick = enabled;
    m_reportView->header()->setSectionsClickable(enabled);
}

bool TCustomListView::MultiSelect() const
{
    return m_reportView->selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TCustomListView::setMultiSelect(bool enabled)
{
    const auto mode
        = enabled ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    m_reportView->setSelectionMode(mode);
    m_iconView->setSelectionMode(mode);
}

void TCustomListView::setImageList(int which, std::uintptr_t handle)
{
    const platform::SystemImageList* images = platform::SystemImageListFromHandle(handle);
    if (which == LVSIL_NORMAL)
        m_largeImages = images;
    else if (which == LVSIL_SMALL)
        m_smallImages = images;
    announceAllChanged({ Qt::DecorationRole });
}

const platform::SystemImageList* TCustomListView::currentImageList() const
{
    return m_viewStyle == vsIcon ? m_largeImages : m_smallImages;
}

int TCustomListView::FontHeight() const
{
    return -QFontInfo(font()).pixelSize();
}

void TCustomListView::HandleNeeded()
{
    if (m_handleAllocated)
        return;
    m_handleAllocated = true;
    CreateWnd();
}

void TCustomListView::CreateWnd() { }

void TCustomListView::showEvent(QShowEvent* event)
{
    HandleNeeded();
    QWidget::showEvent(event);
}

TListItem* TCustomListView::Selected() const
{
    const QModelIndex current = m_reportView->selectionModel()->currentIndex();
    if (!current.isValid() || !m_reportView->selectionModel()->isSelected(current))
        return nullptr;
    return Item(current.row());
}

QAbstractItemView* TCustomListView::ItemView() const
{
    if (m_viewStyle == vsReport)
        return m_reportView;
    return m_iconView;
}

QAbstractItemModel* TCustomListView::Model() const
{
    return m_model;
}

bool TCustomListView::allowEditing(const QModelIndex& index)
{
    if (m_readOnly || !index.isValid() || index.row() >= ItemCount())
        return false;
    bool allow = true;
    if (EditingSlot)
        EditingSlot(this, Item(index.row()), allow);
    return allow;
}
