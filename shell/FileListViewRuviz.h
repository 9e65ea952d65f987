#pragma once

// The file list view: the entries of one folder with the shell's icon, size, type and time,
// filled from a path (ListDirectory) or from a shell folder's item-ID list (ListItemIDList),
// sorted by column with folders first, and re-listed by the change monitor when its folder
// changes.

#include "shell/CustomListView.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace platform {
struct ITEMIDLIST;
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
    std::int32_t Time = 0; ///< last write, local, packed DOS date-time; 0 when unknown
    std::int32_t Size = 0; ///< low 32 bits of the size; 0 when unknown
    std::int32_t Attr = 0; ///< attribute word (0x10 a folder); 0 when unknown
    std::string Name; ///< the row's caption
    std::int32_t ImageIndex = 0;
    std::string TypeName; ///< the text that sorting by type compares
};

/// The attribute mask of a set: 0x01 read-only, 0x02 hidden, 0x04 system, 0x08 volume label,
/// 0x10 folder, 0x20 archive.
int AttrToFindAttr(TFileListViewRuvizFileAttr attr);

/// The texts of a row's cells.
std::string FileSizeText(std::int32_t size);
std::string FileTypeText(const std::string& shellTypeName, const std::string& caption);
std::string FileTimeText(std::int32_t dosDateTime);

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
    void SortItems(std::vector<TListItem*>& rows) override;

private:
    static const TFileListViewRuvizFileData* recordOf(const TListItem* item);
    int compareRecords(
        const TFileListViewRuvizFileData* data1, const TFileListViewRuvizFileData* data2) const;
    void registerWithMonitor();

    std::string m_directory;
    std::string m_mask;
    TFileListViewRuvizFileAttr m_attr;
    TFileListViewRuvizSortType m_sortType = stNone;
    TFileListViewRuvizSortDirection m_sortDirection = sdStandard;
    bool m_active = false;
    bool m_ownComparison = false; // the host's compare slot holds CompareItems
};
