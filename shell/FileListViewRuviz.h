#pragma once

// The file list view: the entries of one folder with the shell's icon, size, type and time,
// filled from a path (ListDirectory) or from a shell folder's item-ID list (ListItemIDList),
// sorted by column with folders first, and re-listed by the change monitor when its folder
// changes.

#include "shell/CustomListView.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include <QPointer>

namespace platform {
struct ITEMIDLIST;
struct FolderChanges;
}

/// The kinds of entry that a listing accepts, element n at bit n.
enum TFileListViewRuvizFileAttrElement {
    flvaReadOnly,
    flvaHidden,
    flvaSysFile,
    flvaVolumeID,
    flvaDirectory,
    flvaArchive,
};

/// A set of TFileListViewRuvizFileAttrElement held in one byte.
struct TFileListViewRuvizFileAttr {
    std::uint8_t Bits = 0;

    constexpr TFileListViewRuvizFileAttr() = default;
    constexpr TFileListViewRuvizFileAttr(
        std::initializer_list<TFileListViewRuvizFileAttrElement> elements)
    {
        for (const auto element : elements)
            Bits = static_cast<std::uint8_t>(Bits | (1u << element));
    }
    static constexpr TFileListViewRuvizFileAttr FromByte(std::uint8_t bits)
    {
        TFileListViewRuvizFileAttr set;
        set.Bits = static_cast<std::uint8_t>(bits & 0x3F);
        return set;
    }
    constexpr bool Contains(TFileListViewRuvizFileAttrElement element) const
    {
        return (Bits >> element) & 1u;
    }
    friend constexpr bool operator==(TFileListViewRuvizFileAttr, TFileListViewRuvizFileAttr)
        = default;
};

enum TFileListViewRuvizSortType { stNone, stFileName, stTypeName, stSize, stTime, stBoth, stData };
enum TFileListViewRuvizSortDirection { sdStandard, sdInverted };

/// Asked for every candidate entry of a listing; the entry becomes a row only if
/// AllowAddition is still true on return.
using TFileListViewRuvizAddItemEvent = std::function<void(
    QObject* Sender, const std::string& Name, std::int32_t Attr, bool& AllowAddition)>;

/// The record of one row, owned by the row.
class TFileListViewRuvizFileData : public TListItemData {
public:
    /// Last write, local, packed DOS date-time read without sign (so that it grows with the
    /// time past 2043 too); 0 when unknown.
    std::int64_t Time = 0;
    std::int64_t Size = 0; ///< the size in bytes; 0 when unknown
    std::int32_t Attr = 0; ///< attribute word (0x10 a folder); 0 when unknown
    TListText Name; ///< the row's caption
    std::int32_t ImageIndex = 0;
    TListText TypeName; ///< the text that sorting by type compares
};

/// The attribute mask of a set: 0x01 read-only, 0x02 hidden, 0x04 system, 0x08 volume label,
/// 0x10 folder, 0x20 archive.
int AttrToFindAttr(TFileListViewRuvizFileAttr attr);

/// The texts of a row's cells: the size in KiB rounded up ("%dKB"), the shell's type name or
/// the extension followed by " ﾌｧｲﾙ", and the packed DOS date-time as "yyyy/mm/dd hh:nn".
std::string FileSizeText(std::int64_t size);
std::string FileTypeText(std::string_view shellTypeName, std::string_view caption);
std::string FileTimeText(std::int64_t dosDateTime);

class TFileListViewRuviz;

/// One listing of a folder by its path, made by a view on the UI thread, built on any thread
/// (the change monitor builds its re-listings on its own thread, so the window stays
/// responsive), and taken by the view on the UI thread.
class TDirectoryListing {
public:
    ~TDirectoryListing();
    TDirectoryListing(const TDirectoryListing&) = delete;
    TDirectoryListing& operator=(const TDirectoryListing&) = delete;

    /// Walks the folder and makes the rows, sorted when the view sorts by its own comparison.
    /// Gives up (the listing is then not taken) as soon as cancelled() is true.
    void Build(const std::function<bool()>& cancelled = {});

private:
    friend class TFileListViewRuviz;
    TDirectoryListing() = default;

    QPointer<TFileListViewRuviz> m_view;
    std::string m_folder; // with a final "/"
    std::string m_pattern;
    int m_findAttr = 0;
    bool m_itemIDListRules = false; // every entry, the attribute rule, bare shell type names
    int m_attrMask = 0;
    TFileListViewRuvizAddItemEvent m_onAddItem; // only while built on the UI thread
    bool m_ownOrder = false;
    TFileListViewRuvizSortType m_sortType = stNone;
    TFileListViewRuvizSortDirection m_sortDirection = sdStandard;
    std::uint64_t m_generation = 0;
    std::size_t m_expectedEntries = 0;
    // An update looks at these entries alone and rows for those still listed; every other
    // changed name goes from the view.
    bool m_update = false;
    std::vector<std::string> m_changedNames;
    TListRows m_rows;
    bool m_built = false;
};

/// A list of one folder's entries. Inactive after construction: nothing lists itself until
/// Active becomes true, the window is created while Active is true, ListItemIDList is called,
/// or the change monitor reports a change in Directory.
class TFileListViewRuviz : public TCustomListView {
    Q_OBJECT

public:
    explicit TFileListViewRuviz(QWidget* parent = nullptr);
    ~TFileListViewRuviz() override;

    bool Active() const { return m_active; }
    void setActive(bool active);
    TFileListViewRuvizFileAttr Attr() const { return m_attr; }
    void setAttr(TFileListViewRuvizFileAttr attr);
    const std::string& Directory() const { return m_directory; }
    /// Stores the folder, lists it when Active, and registers the view with the change monitor.
    void setDirectory(const std::string& directory);
    const std::string& Mask() const { return m_mask; }
    void setMask(const std::string& mask);
    TFileListViewRuvizSortDirection SortDirection() const { return m_sortDirection; }
    /// Stores the direction and re-sorts the rows now.
    void setSortDirection(TFileListViewRuvizSortDirection direction);
    TFileListViewRuvizSortType SortType() const { return m_sortType; }
    /// Stores the sort type and installs its comparison and host sorting mode; OnCompare is
    /// handed to the host here and only here.
    void setSortType(TFileListViewRuvizSortType sortType);

    /// Re-lists the folder Directory by Mask and Attr (by OnAddItem alone when it is set).
    /// A Directory that is not a readable folder gives no rows.
    Q_INVOKABLE void ListDirectory();
    /// Whether the rows are Directory's entries (false after ListItemIDList showed a folder
    /// without a path): only then does a change in Directory re-list the view.
    bool ShowsDirectory() const { return m_showsDirectory; }
    /// A re-listing of Directory to be built away from the UI thread, or null when this view
    /// can only be listed on the UI thread (an OnAddItem handler is set). With changes that
    /// name their entries, and rows that are Directory's by Mask and Attr, only the rows of
    /// those names are made again.
    std::unique_ptr<TDirectoryListing> MakeDirectoryListing(
        const platform::FolderChanges* changes = nullptr);
    /// Shows a listing that MakeDirectoryListing made and that has been built, keeping the
    /// current and selected rows by name; an update replaces, adds and deletes the rows of its
    /// names alone, each at its place in the order. A listing that a newer one overtook is
    /// dropped; one that a change of Mask, Attr, Directory or OnAddItem outdated is made again
    /// here.
    static void TakeDirectoryListing(std::unique_ptr<TDirectoryListing> listing);
    /// Re-lists from the shell folder of an absolute item-ID list, or the desktop for null.
    /// The list stays the caller's. A folder that cannot be bound leaves everything as it was.
    void ListItemIDList(const platform::ITEMIDLIST* folder);

    /// The component's comparison: rows without record first, folders first, then the key of
    /// SortType, then the name; negated for sdInverted.
    int CompareItems(TListItem* item1, TListItem* item2) const;

    /// The built-in handlers that the host's slots hold.
    void ColumnClickHandler(QObject* Sender, TListColumn* Column);
    void DeletionHandler(QObject* Sender, TListItem* Item);
    void EditingHandler(QObject* Sender, TListItem* Item, bool& AllowEdit);

    // The events are values rather than signals, unlike the folder tree's: the host's
    // OnColumnClick replaces the built-in rule when assigned, and OnCompare is copied into the
    // host at the moment SortType is set, which a connection cannot express.

    /// Asked for every entry of a listing; while set, the only filter.
    TFileListViewRuvizAddItemEvent OnAddItem;
    /// The user's comparison, handed to the host by setSortType for stNone, stBoth, stData.
    TLVCompareEvent OnCompare;
    /// After a deleted row's record was freed. Must not add or delete rows.
    TLVDeletedEvent OnDeletion;
    /// Asked before a caption is edited in place; only it can allow the editing.
    TLVEditingEvent OnEditing;

protected:
    void CreateWnd() override;
    /// Replaces the columns by name, size, type and time, sized from the font height. Does
    /// nothing while the window does not exist.
    void SetupColumns();
    void SortItems(TListOrder& rows) override;
    /// Without an OnDeletion handler, the deletion handler only frees the records, so a
    /// listing's old rows go in bulk, away from the UI thread.
    bool rowsGoSilently() const override { return !OnDeletion; }

private:
    static const TFileListViewRuvizFileData* recordOf(const TListItem* item);
    void registerWithMonitor();
    std::unique_ptr<TDirectoryListing> makeListing(
        const std::string& folder, bool itemIDListRules, bool withHandler);
    void takeRows(TListRows rows, const std::string& folder, bool inOrder, bool byMask);
    void propertiesChanged() { ++m_generation; }
    void showSortIndicator();

    std::string m_directory;
    std::string m_mask;
    TFileListViewRuvizFileAttr m_attr;
    TFileListViewRuvizSortType m_sortType = stNone;
    TFileListViewRuvizSortDirection m_sortDirection = sdStandard;
    bool m_active = false;
    bool m_ownComparison = false; // the host's compare slot holds CompareItems
    bool m_showsDirectory = true;
    std::string m_rowsFolder; // the folder whose entries the rows are; empty for none
    bool m_rowsByMask = false; // the rows are those that Mask and Attr let through
    std::uint64_t m_generation = 0; // grows with every listing and change of what it lists
    std::uint64_t m_listedGeneration = 0; // m_generation when the rows were last made
};
