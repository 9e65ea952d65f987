#pragma once

// The host list control of the file list view: rows with a caption, an icon index, sub-items
// and an owned data object, columns, begin/end update, the sorting modes none, data and both
// with a compare slot, and the column-click, deletion and editing slots. It draws through
// Qt's item views over a model of its own, which stays fast with 100,000 rows.

#include <QAbstractItemModel>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

class QAbstractItemView;
class QListView;
class QStackedLayout;
class QTreeView;

namespace platform {
class SystemImageList;
}

class TCustomListView;
class TListViewModel;

/// A text of a row: its own bytes on the heap when set from a string, or a view of bytes in
/// the memory of the rows that made it (TListRows::MakeText), which go back with those rows
/// and need no free of their own. A copy always owns its bytes.
class TListText {
public:
    TListText() = default;
    explicit TListText(std::string_view text) { assign(text); }
    TListText(const TListText& other) { assign(other.view()); }
    TListText(TListText&& other) noexcept
        : m_bytes(std::exchange(other.m_bytes, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_owned(std::exchange(other.m_owned, false))
    {
    }
    TListText& operator=(const TListText& other)
    {
        if (this != &other)
            *this = other.view();
        return *this;
    }
    TListText& operator=(TListText&& other) noexcept
    {
        if (this != &other) {
            release();
            m_bytes = std::exchange(other.m_bytes, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_owned = std::exchange(other.m_owned, false);
        }
        return *this;
    }
    TListText& operator=(std::string_view text)
    {
        TListText copy(text);
        return *this = std::move(copy);
    }
    ~TListText() { release(); }

    std::string_view view() const { return { m_bytes, m_size }; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    friend bool operator==(const TListText& text, std::string_view other)
    {
        return text.view() == other;
    }
    friend std::ostream& operator<<(std::ostream& out, const TListText& text);

private:
    friend class TListRows;
    void assign(std::string_view text);
    void release()
    {
        if (m_owned)
            delete[] m_bytes;
    }

    // Sixteen bytes a text: a row holds three of them.
    const char* m_bytes = nullptr;
    std::uint32_t m_size = 0;
    bool m_owned = false;
};

/// Memory straight from the system, apart from the heap, in whole pages: what a listing of a
/// million rows holds goes back without the heap's lock, on whichever thread frees it.
void* MapListMemory(std::size_t bytes);
void UnmapListMemory(void* start, std::size_t bytes);

/// An allocator of that memory, for the arrays that grow with a listing's rows.
template <typename T> struct TListMemoryAllocator {
    using value_type = T;
    TListMemoryAllocator() = default;
    template <typename U> TListMemoryAllocator(const TListMemoryAllocator<U>&) { }
    T* allocate(std::size_t count) { return static_cast<T*>(MapListMemory(count * sizeof(T))); }
    void deallocate(T* start, std::size_t count) { UnmapListMemory(start, count * sizeof(T)); }
    friend bool operator==(const TListMemoryAllocator&, const TListMemoryAllocator&)
    {
        return true;
    }
};

class TListItem;
/// Rows in their order.
using TListOrder = std::vector<TListItem*, TListMemoryAllocator<TListItem*>>;

/// Base of the objects that rows own as their data.
class TListItemData {
public:
    virtual ~TListItemData() = default;
};

/// Ends a row's data object: one from the heap is deleted; one in the memory of the rows that
/// made it (TListRows::MakeData) is only ended, its memory going back with the rows.
struct TListItemDataDeleter {
    bool inRows = false;
    void operator()(TListItemData* data) const
    {
        if (inRows)
            data->~TListItemData();
        else
            delete data;
    }
};

/// One row of a TCustomListView. The view owns its rows; a row owns its data object.
class TListItem {
public:
    std::string_view Caption() const { return m_caption; }
    /// Sets the caption; in the host sorting mode both this re-sorts the rows.
    void setCaption(std::string_view caption);
    /// The same with a text that may live in the rows' memory (TListRows::MakeText).
    void setCaption(TListText caption);
    int ImageIndex() const { return m_imageIndex; }
    void setImageIndex(int index);

    int SubItemCount() const { return m_subItemCount; }
    /// The sub-item at position as UTF-8, or an empty text outside the list. Sub-items are
    /// texts to show: a byte that does not decode reads back as U+FFFD.
    std::string SubItem(int position) const;
    /// The sub-item at position as shown, or an empty text outside the list.
    const QString& SubItemText(int position) const;
    void AddSubItem(const std::string& text);
    /// Adds a sub-item that many rows may share: the rows hold one text between them.
    void AddSubItemText(QString text);

    TListItemData* Data() const { return m_data.get(); }
    /// Hands the row its data object; in the host sorting modes data and both this re-sorts.
    void setData(std::unique_ptr<TListItemData> data);
    /// Frees the data object at once; the row keeps no data.
    void FreeData() { m_data.reset(); }

    /// The row's position in its view.
    int Index() const { return m_index; }
    TCustomListView* Owner() const { return m_owner; }

private:
    friend class TCustomListView;
    friend class TListRows;
    explicit TListItem(TCustomListView* owner)
        : m_owner(owner)
    {
    }
    void changed(int column);

    TCustomListView* m_owner;
    TListText m_caption;
    // The first sub-items live in the row itself: a listing makes three per row, and one
    // allocation fewer per row counts over 100,000 rows.
    std::array<QString, 3> m_firstSubItems;
    std::vector<QString> m_moreSubItems;
    int m_subItemCount = 0;
    std::unique_ptr<TListItemData, TListItemDataDeleter> m_data;
    int m_imageIndex = -1;
    int m_index = 0;
};

/// Rows in order, with the memory they live in. A view keeps its rows in one; rows can also be
/// made in one away from any view (on any thread: such a row tells no view of its changes) and
/// handed to a view whole (TCustomListView::TakeRows).
class TListRows {
public:
    TListRows();
    ~TListRows();
    TListRows(TListRows&& other) noexcept;
    TListRows& operator=(TListRows&& other) noexcept;

    /// Appends an empty row that belongs to no view yet.
    TListItem* Add();
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    TListItem* operator[](std::size_t index) const { return m_items[index]; }
    void reserve(std::size_t count) { m_items.reserve(count); }
    /// The rows in order, to be put in another order; rows must be neither added nor dropped.
    TListOrder& order() { return m_items; }
    /// Makes a row's data object in the memory of these rows. That memory is the rows' own,
    /// apart from the heap, and goes back to the system whole when the rows go: freeing a
    /// million records one by one on another thread held the heap, and the window waiting on
    /// it, for half a second. Only for rows that stay in these rows (a view takes them whole).
    template <typename Data> Data& MakeData(TListItem* item)
    {
        static_assert(std::is_base_of_v<TListItemData, Data>);
        auto* data = new (allocate(sizeof(Data), alignof(Data))) Data();
        item->m_data = std::unique_ptr<TListItemData, TListItemDataDeleter>(
            data, TListItemDataDeleter { true });
        return *data;
    }
    /// A copy of text in the memory of these rows, for their captions and their data's texts;
    /// like MakeData only for rows that stay in these rows.
    TListText MakeText(std::string_view text);
    /// Another text of the same bytes as one that MakeText made, valid as long as the rows
    /// whose memory holds them; a text that owns its bytes is copied.
    static TListText SameText(const TListText& text);
    /// Indexes the rows by caption once they are made (distinct captions), so that a view
    /// that takes them finds a few of them without a walk over all (UpdateRows). The index
    /// lasts until a row is added, deleted or given a caption other than by UpdateRows.
    void IndexCaptions();

private:
    friend class TCustomListView;
    // The memory of rows, their data and texts in blocks of their own: a listing makes and
    // drops 100,000 rows together, and handing each row to the heap and back cost as much as
    // reading the folder.
    class Memory;
    class CaptionIndex;
    void* allocate(std::size_t size, std::size_t alignment);
    void erase(std::size_t index);
    void erase(std::size_t first, std::size_t last);

    std::unique_ptr<Memory> m_memory;
    TListOrder m_items;
    std::unique_ptr<CaptionIndex> m_index; // null when not made or outdated
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

/// One column of a TCustomListView.
class TListColumn {
public:
    std::string Caption;
    int Width = 50;
    TAlignment Alignment = taLeftJustify;
    /// The column's position among the view's columns.
    int Index() const { return m_index; }

private:
    friend class TCustomListView;
    int m_index = 0;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

/// When the host re-sorts its rows by itself.
enum class THostSortMode {
    None, ///< never
    Data, ///< when a row's data is set
    Both, ///< when a row's caption or data is set
};

// Which image list setImageList replaces.
inline constexpr int LVSIL_NORMAL = 0;
inline constexpr int LVSIL_SMALL = 1;

using TLVCompareEvent = std::function<void(
    QObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare)>;
using TLVDeletedEvent = std::function<void(QObject* Sender, TListItem* Item)>;
using TLVEditingEvent = std::function<void(QObject* Sender, TListItem* Item, bool& AllowEdit)>;
using TLVEditedEvent = std::function<void(QObject* Sender, TListItem* Item, std::string& Text)>;
using TLVColumnClickEvent = std::function<void(QObject* Sender, TListColumn* Column)>;

/// A list control with the four view styles icon, small icon, list and report. Captions are
/// the file system's bytes, shown decoded as UTF-8.
class TCustomListView : public QWidget {
    Q_OBJECT

public:
    explicit TCustomListView(QWidget* parent = nullptr);
    ~TCustomListView() override;

    // Rows.
    int ItemCount() const { return static_cast<int>(m_rows.size()); }
    TListItem* Item(int index) const { return m_rows[static_cast<std::size_t>(index)]; }
    /// Appends an empty row and returns it; the view owns it.
    TListItem* AddItem();
    /// Deletes one row, running the deletion slot first.
    void DeleteItem(TListItem* item);
    /// Deletes every row, running the deletion slot for each first.
    void ClearItems();
    /// Replaces every row by rows made elsewhere, running the deletion slot for each old row
    /// first. inOrder: the rows stand in the order the host's sorting mode would give them, so
    /// no re-sort runs. keepSelection: the rows whose captions were current and selected are
    /// current and selected again, and the view keeps its scroll position.
    void TakeRows(TListRows rows, bool inOrder, bool keepSelection);
    /// Changes a few rows in place: the rows of the captions gone are deleted; each row made
    /// elsewhere replaces the view's row of its caption (its deletion slot runs first) or is
    /// inserted, at its place in the host's sorting order (a new row at the end without one).
    /// Every other row keeps its place, selection and focus.
    void UpdateRows(TListRows rows, const std::vector<std::string>& goneCaptions);
    /// No redraw and no re-sort until the matching EndUpdate; pairs nest.
    void BeginUpdate();
    /// Ends an update: the re-sorts that it held back run once, then the rows are shown.
    void EndUpdate();

    // Columns.
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    TListColumn* Column(int index) const
    {
        return m_columns[static_cast<std::size_t>(index)].get();
    }
    void ClearColumns();
    TListColumn* AddColumn(std::string caption, int width, TAlignment alignment);

    // Sorting.
    THostSortMode HostSortMode() const { return m_sortMode; }
    /// Sets the mode; both re-sorts at once, data only when the compare slot is set.
    void setHostSortMode(THostSortMode mode);
    /// Re-sorts now with the compare slot, or by caption when the slot is empty. Rows that
    /// compare equal keep their order.
    void AlphaSort();

    // Appearance and behaviour.
    TViewStyle ViewStyle() const { return m_viewStyle; }
    void setViewStyle(TViewStyle style);
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    /// Whether the column headers are buttons that raise OnColumnClick.
    bool ColumnClick() const { return m_columnClick; }
    void setColumnClick(bool enabled);
    bool MultiSelect() const;
    void setMultiSelect(bool enabled);
    /// Hands over an image list (a handle from SHGetFileInfo), LVSIL_NORMAL or LVSIL_SMALL.
    /// The list is the shell's; the view only shows it.
    void setImageList(int which, std::uintptr_t handle);
    /// The font's height in pixels, negative as a character height.
    int FontHeight() const;
    /// Whether the window exists: after the first show or HandleNeeded.
    bool HandleAllocated() const { return m_handleAllocated; }
    /// Creates the window now if it does not exist yet.
    void HandleNeeded();

    /// The selected row that has the focus, or null.
    TListItem* Selected() const;
    /// The view that shows the current style (a QTreeView for report, else a QListView).
    QAbstractItemView* ItemView() const;
    QTreeView* ReportView() const { return m_reportView; }
    QListView* IconView() const { return m_iconView; }
    QAbstractItemModel* Model() const;

    /// The host's column-click slot: called with the clicked column.
    TLVColumnClickEvent OnColumnClick;
    /// After a caption was edited in place; may change the text that is stored.
    TLVEditedEvent OnEdited;

protected:
    /// Runs when the window is created (the first show, or HandleNeeded).
    virtual void CreateWnd();

    // The host's own slots; a derived control puts its handlers there.
    TLVDeletedEvent DeletionSlot;
    TLVEditingEvent EditingSlot;
    TLVCompareEvent CompareSlot;

    /// Puts rows in order: by the compare slot, or by caption when it is empty; rows that
    /// compare equal keep their order. A derived control may put a faster equivalent of its
    /// own comparison here.
    virtual void SortItems(TListOrder& rows);
    /// Whether rows may go without the deletion slot, their data freed with them on any
    /// thread: true only where the slot frees nothing but what the rows own.
    virtual bool rowsGoSilently() const;

    void showEvent(QShowEvent* event) override;

private:
    friend class TListItem;
    friend class TListViewModel;
    friend class TListReportView;
    friend class TListIconView;

    // Captions kept while the rows go, looked up by the new rows' captions without a copy.
    struct CaptionHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view caption) const
        {
            return std::hash<std::string_view>()(caption);
        }
    };
    using CaptionSet = std::unordered_set<std::string, CaptionHash, std::equal_to<>>;

    void itemChanged(TListItem* item, int column);
    void captionSet();
    void dataSet();
    void requestSort();
    void sortRows();
    bool keepsOrder() const;
    int compareRows(TListItem* first, TListItem* second);
    std::size_t placeOf(TListItem* item, std::size_t excluded);
    void deleteRows(std::vector<std::size_t> rows);
    void reindex(std::size_t from);
    void beginStructureChange();
    static void disposeOfRows(TListRows rows);
    void restoreSelection(const std::string& current, const CaptionSet& selected, int scrolledTo);
    void changeColumns(const std::function<void()>& change);
    void announceAllChanged(const QList<int>& roles);
    bool allowEditing(const QModelIndex& index);
    const platform::SystemImageList* currentImageList() const;

    TListRows m_rows;
    std::vector<std::unique_ptr<TListColumn>> m_columns;
    TListViewModel* m_model;
    QStackedLayout* m_stack;
    QTreeView* m_reportView;
    QListView* m_iconView;
    const platform::SystemImageList* m_largeImages = nullptr;
    const platform::SystemImageList* m_smallImages = nullptr;
    THostSortMode m_sortMode = THostSortMode::None;
    TViewStyle m_viewStyle = vsIcon;
    int m_updateCount = 0;
    bool m_resetting = false;
    bool m_sortPending = false;
    bool m_dataDirty = false;
    bool m_readOnly = false;
    bool m_columnClick = true;
    bool m_handleAllocated = false;
};
