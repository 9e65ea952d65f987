#include "shell/FileListViewRuviz.h"

#include "platform/FileSearch.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/WaitCursor.h"
#include "shell/ChangeMonitor.h"
#include "shell/ItemIDList.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

using namespace platform;

namespace {

constexpr TFileListViewRuvizFileAttr initialAttr { flvaReadOnly, flvaVolumeID, flvaDirectory,
    flvaArchive };

// The search has told whether each entry is a folder, so the shell need not look at the entry
// a second time.
constexpr unsigned listFileInfoFlags
    = SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES;
constexpr unsigned listIDListInfoFlags
    = SHGFI_SYSICONINDEX | SHGFI_ATTRIBUTES | SHGFI_TYPENAME | SHGFI_DISPLAYNAME | SHGFI_PIDL;

// Frees a list of the shell's allocator when it goes out of scope, on every path.
struct ShellListDeleter {
    void operator()(ITEMIDLIST* list) const { ShellFree(list); }
};
using OwnedItemIDList = std::unique_ptr<ITEMIDLIST, ShellListDeleter>;

// Holds the rows' redraw and re-sorting back for the scope's lifetime.
class RowUpdate {
public:
    explicit RowUpdate(TCustomListView& view)
        : m_view(view)
    {
        m_view.BeginUpdate();
    }
    ~RowUpdate() { m_view.EndUpdate(); }
    RowUpdate(const RowUpdate&) = delete;
    RowUpdate& operator=(const RowUpdate&) = delete;

private:
    TCustomListView& m_view;
};

// Differences of sizes and times are taken on 32 bits with wrap-around; only their sign counts.
std::int32_t wrappedDifference(std::int32_t first, std::int32_t second)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(first) - static_cast<std::uint32_t>(second));
}

bool isFolder(std::int32_t attr)
{
    return (attr & faDirectory) != 0;
}

void addRow(TCustomListView& view, std::unique_ptr<TFileListViewRuvizFileData> record,
    QString sizeText, QString typeText, QString timeText)
{
    TListItem* item = view.AddItem();
    item->setCaption(record->Name);
    item->AddSubItemText(std::move(sizeText));
    item->AddSubItemText(std::move(typeText));
    item->setImageIndex(record->ImageIndex);
    item->AddSubItemText(std::move(timeText));
    item->setData(std::move(record));
}

// What one listing makes once and its rows share: the shell's answer for each kind of file,
// and the texts of the sizes and minutes that many files have in common.
class ListingTexts {
public:
    struct Kind {
        int icon = 0;
        std::string typeName; // the record's text
        QString typeText; // the same text as the row shows it
    };

    // The shell is asked once per kind: being a folder or the shell's kind key decides the
    // icon and the type name, and the extension the text of a type without a name. Names
    // that the shell decides by the whole name are asked about one by one.
    const Kind& kindOf(const std::string& folder, const std::string& name, std::int32_t attr)
    {
        std::unordered_map<std::string, Kind>* kinds = &m_folderKinds;
        std::string key;
        if (!isFolder(attr)) {
            std::optional<std::string> nameKey = ShellFileKindKey(name);
            if (!nameKey) {
                m_wholeNameKind = askShell(folder, name, attr);
                return m_wholeNameKind;
            }
            // No kind key holds a slash, so the extension after it cannot blur two keys.
            kinds = &m_fileKinds;
            key = std::move(*nameKey) + '/';
        }
        key.append(platform::ExtractFileExt(name));
        if (const auto found = kinds->find(key); found != kinds->end())
            return found->second;
        return kinds->emplace(std::move(key), askShell(folder, name, attr)).first->second;
    }

    const QString& sizeText(std::int32_t size)
    {
        const std::uint32_t kilobytes = (static_cast<std::uint32_t>(size) + 1023u) / 1024u;
        auto [text, made] = m_sizes.try_emplace(kilobytes);
        if (made)
            text->second = platform::DisplayName(FileSizeText(size));
        return text->second;
    }

    const QString& timeText(std::int32_t dosDateTime)
    {
        // The text shows minutes: the two-second steps below them do not count.
        auto [text, made] = m_minutes.try_emplace(static_cast<std::uint32_t>(dosDateTime) >> 5);
        if (made)
            text->second = platform::DisplayName(FileTimeText(dosDateTime));
        return text->second;
    }

private:
    static Kind askShell(const std::string& folder, const std::string& name, std::int32_t attr)
    {
        SHFILEINFO info;
        SHGetFileInfo(folder + name, attr & FILE_ATTRIBUTE_DIRECTORY, info, listFileInfoFlags);
        Kind kind { info.iIcon, FileTypeText(info.szTypeName, name), {} };
        kind.typeText = platform::DisplayName(kind.typeName);
        return kind;
    }

    std::unordered_map<std::string, Kind> m_fileKinds; // by kind key and extension
    std::unordered_map<std::string, Kind> m_folderKinds; // by extension
    Kind m_wholeNameKind;
    std::unordered_map<std::uint32_t, QString> m_sizes;
    std::unordered_map<std::uint32_t, QString> m_minutes;
};

// The part of a path before its last element, and the element.
void splitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
        return;
    }
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
}

// What the file search says of one entry.
struct EntryDetails {
    std::int32_t Time = 0;
    std::int32_t Size = 0;
    std::int32_t Attr = 0;
};

EntryDetails detailsOf(const TSearchRec& rec)
{
    return { rec.Time, rec.Size, rec.Attr };
}

// Looks entries up with the file search. The entries of the listed folder come from one walk
// of that folder, so a listing of many children stays linear; any other path is searched on
// its own. A name is matched exactly: a name holding "*" or "?" must not find its neighbour.
class EntryLookup {
public:
    explicit EntryLookup(std::string folder)
        : m_folder(std::move(folder))
    {
    }

    bool find(const std::string& path, EntryDetails& details)
    {
        std::string folder, name;
        splitPath(path, folder, name);
        if (name.empty())
            return false;
        if (!m_folder.empty() && folder == m_folder) {
            if (!m_walked)
                walkFolder();
            const auto found = m_entries.find(name);
            if (found == m_entries.end())
                return false;
            details = found->second;
            return true;
        }
        return findOne(path, name, details);
    }

private:
    void walkFolder()
    {
        m_walked = true;
        const std::string pattern = (m_folder == "/" ? m_folder : m_folder + "/") + "*";
        TSearchRec rec;
        for (int result = FindFirst(pattern, faAnyFile, rec); result == 0; result = FindNext(rec))
            m_entries.emplace(rec.Name, detailsOf(rec));
        FindClose(rec);
    }

    static bool findOne(const std::string& path, const std::string& name, EntryDetails& details)
    {
        TSearchRec rec;
        bool found = false;
        for (int result = FindFirst(path, faAnyFile, rec); result == 0; result = FindNext(rec)) {
            if (rec.Name == name) {
                details = detailsOf(rec);
                found = true;
                break;
            }
        }
        FindClose(rec);
        return found;
    }

    std::string m_folder;
    std::unordered_map<std::string, EntryDetails> m_entries;
    bool m_walked = false;
};

} // namespace

int AttrToFindAttr(TFileListViewRuvizFileAttr attr)
{
    static constexpr int values[6][2] = {
        { 0, faReadOnly },
        { 0, faHidden },
        { 0, faSysFile },
        { 0, faVolumeID },
        { 0, faDirectory },
        { 0, faArchive },
    };
    int mask = 0;
    for (int element = flvaReadOnly; element <= flvaArchive; ++element)
        mask |= values[element]
                      [attr.Contains(static_cast<TFileListViewRuvizFileAttrElement>(element))];
    return mask;
}

std::string FileSizeText(std::int32_t size)
{
    // Computed on 32 bits without sign, as the size itself is only its low 32 bits.
    const std::uint32_t kilobytes = (static_cast<std::uint32_t>(size) + 1023u) / 1024u;
    return std::to_string(kilobytes) + "KB";
}

std::string FileTypeText(const std::string& shellTypeName, const std::string& caption)
{
    if (!shellTypeName.empty())
        return shellTypeName;
    return std::string(platform::ExtractFileExt(caption)) + " ﾌｧｲﾙ";
}

std::string FileTimeText(std::int32_t dosDateTime)
{
    const auto packed = static_cast<std::uint32_t>(dosDateTime);
    const unsigned date = packed >> 16;
    const unsigned time = packed & 0xFFFFu;
    // "yyyy/mm/dd hh:nn", written digit by digit: a listing writes one per row.
    std::string text = "0000/00/00 00:00";
    auto put = [&text](std::size_t end, unsigned value, int digits) {
        for (int i = 0; i < digits; ++i, value /= 10)
            text[end - static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    put(3, 1980 + (date >> 9), 4);
    put(6, (date >> 5) & 0x0Fu, 2);
    put(9, date & 0x1Fu, 2);
    put(12, (time >> 11) % 100, 2);
    put(15, (time >> 5) & 0x3Fu, 2);
    return text;
}

TFileListViewRuviz::TFileListViewRuviz(QWidget* parent)
    : TCustomListView(parent)
    , m_mask("*.*")
    , m_attr(initialAttr)
{
    EditingSlot = [this](QObject* Sender, TListItem* Item, bool& AllowEdit) {
        EditingHandler(Sender, Item, AllowEdit);
    };
    DeletionSlot = [this](QObject* Sender, TListItem* Item) { DeletionHandler(Sender, Item); };
    OnColumnClick
        = [this](QObject* Sender, TListColumn* Column) { ColumnClickHandler(Sender, Column); };
}

TFileListViewRuviz::~TFileListViewRuviz() = default;

void TFileListViewRuviz::CreateWnd()
{
    TCustomListView::CreateWnd();
    SHFILEINFO info;
    setImageList(LVSIL_NORMAL, SHGetFileInfo(std::string("."), 0, info, SHGFI_SYSICONINDEX));
    setImageList(LVSIL_SMALL,
        SHGetFileInfo(std::string("."), 0, info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (m_active)
        ListDirectory();
    if (ColumnCount() == 0)
        SetupColumns();
}

void TFileListViewRuviz::SetupColumns()
{
    const int height = std::abs(FontHeight());
    if (!HandleAllocated())
        return;
    ClearColumns();
    AddColumn("名前", 10 * height, taLeftJustify);
    AddColumn("ｻｲｽﾞ", 5 * height, taRightJustify);
    AddColumn("ﾌｧｲﾙの種類", 10 * height, taLeftJustify);
    AddColumn("更新日時", 10 * height, taLeftJustify);
}

void TFileListViewRuviz::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (m_active)
        ListDirectory();
}

void TFileListViewRuviz::setAttr(TFileListViewRuvizFileAttr attr)
{
    if (attr == m_attr)
        return;
    m_attr = attr;
    if (m_active)
        ListDirectory();
}

void TFileListViewRuviz::setDirectory(const std::string& directory)
{
    if (directory == m_directory)
        return;
    m_directory = directory;
    if (m_active)
        ListDirectory();
    registerWithMonitor();
}

void TFileListViewRuviz::setMask(const std::string& mask)
{
    if (mask == m_mask)
        return;
    m_mask = mask;
    if (m_active)
        ListDirectory();
}

void TFileListViewRuviz::setSortDirection(TFileListViewRuvizSortDirection direction)
{
    if (direction == m_sortDirection)
        return;
    m_sortDirection = direction;
    AlphaSort();
}

void TFileListViewRuviz::setSortType(TFileListViewRuvizSortType sortType)
{
    if (sortType == m_sortType)
        return;
    m_sortType = sortType;
    m_ownComparison = sortType >= stFileName && sortType <= stTime;
    setHostSortMode(THostSortMode::None);
    switch (sortType) {
    case stNone:
        CompareSlot = OnCompare;
        break;
    case stFileName:
    case stTypeName:
    case stSize:
    case stTime:
        CompareSlot = [this](QObject*, TListItem* Item1, TListItem* Item2, int, int& Compare) {
            Compare = CompareItems(Item1, Item2);
        };
        setHostSortMode(THostSortMode::Both);
        break;
    case stBoth:
        CompareSlot = OnCompare;
        setHostSortMode(THostSortMode::Both);
        break;
    case stData:
        CompareSlot = OnCompare;
        setHostSortMode(THostSortMode::Data);
        break;
    }
}

void TFileListViewRuviz::registerWithMonitor()
{
    MonitorList.AddView(this);
}

void TFileListViewRuviz::ListDirectory()
{
    const WaitCursor waitCursor;
    const RowUpdate update(*this);
    // A folder listed again holds about as many entries as before.
    const auto expectedEntries = static_cast<std::size_t>(ItemCount());
    ClearItems();

    const bool handlerDecides = static_cast<bool>(OnAddItem);
    const std::string pattern = handlerDecides ? std::string("*.*") : m_mask;
    const int findAttr = handlerDecides ? faAnyFile : AttrToFindAttr(m_attr);
    // The folder is searched by its path: the process's working folder stays as it is, and a
    // folder that cannot be read gives no rows rather than another folder's entries.
    if (m_directory.empty())
        return;
    const std::string folder = m_directory.back() == '/' ? m_directory : m_directory + "/";

    // The walk runs on its own before any row is made, so that the search stays in the
    // caches and costs what a bare readdir and stat cost; the handler is still asked about
    // each entry before its row exists.
    struct Entry {
        std::string Name;
        std::int32_t Attr, Size, Time;
    };
    std::vector<Entry> entries;
    entries.reserve(expectedEntries);
    TSearchRec rec;
    for (int result = FindFirst(folder + pattern, findAttr, rec); result == 0;
         result = FindNext(rec)) {
        if (rec.Name == "." || rec.Name == "..")
            continue;
        entries.push_back({ std::move(rec.Name), rec.Attr, rec.Size, rec.Time });
    }
    FindClose(rec);

    ListingTexts texts;
    for (Entry& entry : entries) {
        bool allowAddition = true;
        if (handlerDecides)
            OnAddItem(this, entry.Name, entry.Attr, allowAddition);
        if (!allowAddition)
            continue;
        const ListingTexts::Kind& kind = texts.kindOf(folder, entry.Name, entry.Attr);

        auto record = std::make_unique<TFileListViewRuvizFileData>();
        record->Time = entry.Time;
        record->Size = entry.Size;
        record->Attr = entry.Attr;
        record->ImageIndex = kind.icon;
        record->TypeName = kind.typeName;
        record->Name = std::move(entry.Name);
        addRow(*this, std::move(record),
            isFolder(entry.Attr) ? QString() : texts.sizeText(entry.Size), kind.typeText,
            texts.timeText(entry.Time));
    }
}

void TFileListViewRuviz::ListItemIDList(const ITEMIDLIST* folderList)
{
    const int mask = AttrToFindAttr(m_attr);
    std::shared_ptr<IShellFolder> desktop;
    SHGetDesktopFolder(desktop);
    if (!desktop)
        return;

    std::shared_ptr<IShellFolder> folder;
    OwnedItemIDList desktopList;
    if (!folderList) {
        folder = desktop;
        LPITEMIDLIST list = nullptr;
        SHGetSpecialFolderLocation(CSIDL_DESKTOP, list);
        desktopList.reset(list);
        folderList = list;
    } else if (desktop->BindToObject(folderList, folder) != S_OK || !folder) {
        return;
    }

    std::string folderPath;
    const bool hasPath = folderList && SHGetPathFromIDList(folderList, folderPath);
    if (hasPath) {
        m_directory = folderPath;
        registerWithMonitor();
    }

    std::shared_ptr<IEnumIDList> enumerator;
    if (folder->EnumObjects(
            SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, enumerator)
            != S_OK
        || !enumerator)
        return;

    const RowUpdate update(*this);
    ClearItems();
    enumerator->Reset();
    const WaitCursor waitCursor;
    EntryLookup lookup(hasPath ? folderPath : std::string());

    for (;;) {
        LPITEMIDLIST fetchedList = nullptr;
        unsigned fetched = 0;
        const HRESULT next = enumerator->Next(1, &fetchedList, &fetched);
        const OwnedItemIDList child(fetchedList);
        // The end of the children, and an error as well, end the walk.
        if (next != S_OK || fetched != 1 || !child)
            break;
        const OwnedItemIDList absolute(ConcatItemIDList(folderList, child.get()));

        SHFILEINFO info;
        if (absolute)
            SHGetFileInfo(absolute.get(), 0x3F, info, listIDListInfoFlags);

        // A name that the folder cannot give falls back to the shell's display name of this
        // very child, never to an earlier child's.
        std::string displayName = info.szDisplayName;
        STRRET name;
        name.uType = STRRET_WSTR;
        if (folder->GetDisplayNameOf(child.get(), SHGDN_NORMAL, name) == S_OK) {
            displayName = TakeStrRetText(name, info.szDisplayName);
        } else if (name.uType == STRRET_WSTR && name.pOleStr) {
            ShellFree(name.pOleStr);
        }

        // A drive is the root of its own file system; the children of a folder without a path
        // (the computer) are the drives, as is "/".
        EntryDetails details;
        std::string childPath;
        if (absolute && SHGetPathFromIDList(absolute.get(), childPath) && hasPath
            && childPath != "/")
            lookup.find(childPath, details);

        bool allowAddition = true;
        if (OnAddItem)
            OnAddItem(this, displayName, details.Attr, allowAddition);
        else
            allowAddition = ((details.Attr & 0x3F) | mask) == mask;
        if (!allowAddition)
            continue;

        auto record = std::make_unique<TFileListViewRuvizFileData>();
        record->Time = details.Time;
        record->Size = details.Size;
        record->Attr = details.Attr;
        record->Name = displayName;
        record->ImageIndex = info.iIcon;
        record->TypeName = info.szTypeName;
        const bool known = details.Time != 0;
        addRow(*this, std::move(record),
            known && !isFolder(details.Attr) ? platform::DisplayName(FileSizeText(details.Size))
                                             : QString(),
            platform::DisplayName(FileTypeText(info.szTypeName, displayName)),
            known ? platform::DisplayName(FileTimeText(details.Time)) : QString());
    }
}

int TFileListViewRuviz::CompareItems(TListItem* item1, TListItem* item2) const
{
    return compareRecords(recordOf(item1), recordOf(item2));
}

const TFileListViewRuvizFileData* TFileListViewRuviz::recordOf(const TListItem* item)
{
    return item ? dynamic_cast<const TFileListViewRuvizFileData*>(item->Data()) : nullptr;
}

int TFileListViewRuviz::compareRecords(
    const TFileListViewRuvizFileData* data1, const TFileListViewRuvizFileData* data2) const
{
    // Rows that other code added without a record stand first in both directions.
    if (!data1 || !data2) {
        if (data1)
            return 1;
        if (data2)
            return -1;
        return 0;
    }

    int result = 0;
    const bool folder1 = isFolder(data1->Attr);
    const bool folder2 = isFolder(data2->Attr);
    if (folder1 != folder2) {
        result = folder1 ? -1 : 1;
    } else {
        switch (m_sortType) {
        case stTypeName:
            result = CompareText(data1->TypeName, data2->TypeName);
            break;
        case stSize:
            result = wrappedDifference(data1->Size, data2->Size);
            break;
        case stTime:
            result = wrappedDifference(data2->Time, data1->Time);
            break;
        default:
            result = CompareText(data1->Name, data2->Name);
            break;
        }
        if (result == 0 && m_sortType != stFileName)
            result = CompareText(data1->Name, data2->Name);
    }
    const int sign = (result > 0) - (result < 0);
    return m_sortDirection == sdInverted ? -sign : sign;
}

namespace {

// Eight bytes of a text from offset on, with a-z as capitals, as a number that orders like
// CompareText on those bytes: names hold no NUL byte, so the zeros after a short text put it
// first, as CompareText puts a prefix first.
std::uint64_t foldedWord(const std::string& text, std::size_t offset)
{
    std::uint64_t word = 0;
    for (std::size_t i = offset; i < offset + 8; ++i) {
        unsigned char byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<unsigned char>(byte - 32);
        word = (word << 8) | byte;
    }
    return word;
}

// The first sixteen bytes of a text, folded as above: names of one folder often share a
// longer start than eight bytes ("Screenshot_2024...", "CAP0001...").
struct FoldedPrefix {
    std::uint64_t first = 0, second = 0;

    explicit FoldedPrefix(const std::string& text = {})
        : first(foldedWord(text, 0))
        , second(foldedWord(text, 8))
    {
    }
    friend auto operator<=>(const FoldedPrefix&, const FoldedPrefix&) = default;
};

// What the comparison of one row needs, next to the row, so that sorting many rows touches
// the records only when two prefixes are equal.
struct SortKey {
    FoldedPrefix namePrefix;
    FoldedPrefix typePrefix;
    std::int32_t size = 0;
    std::int32_t time = 0;
    bool folder = false;
    const TFileListViewRuvizFileData* record = nullptr;
    TListItem* row = nullptr;
};

int compareByPrefix(const FoldedPrefix& prefix1, const FoldedPrefix& prefix2,
    const std::string& text1, const std::string& text2)
{
    if (prefix1 != prefix2)
        return prefix1 < prefix2 ? -1 : 1;
    return CompareText(text1, text2);
}

} // namespace

// The same order as sorting through the compare slot with CompareItems (the same sign for
// every pair), with the records' keys gathered once per row instead of twice per comparison.
void TFileListViewRuviz::SortItems(std::vector<TListItem*>& rows)
{
    if (!m_ownComparison) {
        TCustomListView::SortItems(rows);
        return;
    }
    std::vector<SortKey> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SortKey& key = keys[i];
        key.row = rows[i];
        key.record = recordOf(rows[i]);
        if (key.record) {
            key.namePrefix = FoldedPrefix(key.record->Name);
            key.typePrefix = FoldedPrefix(key.record->TypeName);
            key.size = key.record->Size;
            key.time = key.record->Time;
            key.folder = isFolder(key.record->Attr);
        }
    }
    const TFileListViewRuvizSortType sortType = m_sortType;
    const bool inverted = m_sortDirection == sdInverted;
    auto compare = [&](const SortKey& first, const SortKey& second) {
        const TFileListViewRuvizFileData* data1 = first.record;
        const TFileListViewRuvizFileData* data2 = second.record;
        if (!data1 || !data2)
            return compareRecords(data1, data2);
        int result = 0;
        if (first.folder != second.folder) {
            result = first.folder ? -1 : 1;
        } else {
            switch (sortType) {
            case stTypeName:
                result = compareByPrefix(
                    first.typePrefix, second.typePrefix, data1->TypeName, data2->TypeName);
                break;
            case stSize:
                result = wrappedDifference(first.size, second.size);
                break;
            case stTime:
                result = wrappedDifference(second.time, first.time);
                break;
            default:
                break;
            }
            if (result == 0)
                result = compareByPrefix(
                    first.namePrefix, second.namePrefix, data1->Name, data2->Name);
        }
        const int sign = (result > 0) - (result < 0);
        return inverted ? -sign : sign;
    };
    std::stable_sort(keys.begin(), keys.end(),
        [&](const SortKey& first, const SortKey& second) { return compare(first, second) < 0; });
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = keys[i].row;
}

void TFileListViewRuviz::ColumnClickHandler(QObject*, TListColumn* Column)
{
    if (!Column)
        return;
    static constexpr TFileListViewRuvizSortType columnSort[]
        = { stFileName, stSize, stTypeName, stTime };
    const int position = Column->Index();
    if (position < 0 || position >= 4)
        return;
    const TFileListViewRuvizSortType sortType = columnSort[position];
    if (m_sortType == sortType)
        setSortDirection(m_sortDirection == sdStandard ? sdInverted : sdStandard);
    else
        setSortType(sortType);
}

void TFileListViewRuviz::DeletionHandler(QObject* Sender, TListItem* Item)
{
    if (Item)
        Item->FreeData();
    if (OnDeletion)
        OnDeletion(Sender, Item);
}

void TFileListViewRuviz::EditingHandler(QObject* Sender, TListItem* Item, bool& AllowEdit)
{
    AllowEdit = false;
    if (OnEditing)
        OnEditing(Sender, Item, AllowEdit);
}
