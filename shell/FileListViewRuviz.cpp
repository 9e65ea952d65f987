#include "shell/FileListViewRuviz.h"

#include "core/ChangeNotify.h"
#include "core/FileSearch.h"
#include "core/Text.h"
#include "platform/Shell.h"
#include "platform/WaitCursor.h"
#include "shell/ChangeMonitor.h"
#include "shell/ItemIDList.h"

#include <QHeaderView>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

bool isFolder(std::int32_t attr)
{
    return (attr & faDirectory) != 0;
}

// What a listing found of one entry: its row's cells and its record's fields. The texts may
// live in the memory of the rows that the row is made in.
struct EntryRow {
    TListText name;
    std::int32_t attr = 0;
    std::int64_t size = 0;
    std::int64_t time = 0;
    int icon = 0;
    TListText typeName; // the record's: what sorting by type compares
    QString sizeText, typeText, timeText;
};

// A row that a view takes with all its rows keeps its record and texts in their memory; one
// that moves into a view's rows on its own (an update) owns them, as the rows it was made in go
// before it.
void addRow(TListRows& rows, EntryRow entry, bool takenWhole = true)
{
    TListItem* item = rows.Add();
    item->AddSubItemText(std::move(entry.sizeText));
    item->AddSubItemText(std::move(entry.typeText));
    item->setImageIndex(entry.icon);
    item->AddSubItemText(std::move(entry.timeText));
    std::unique_ptr<TFileListViewRuvizFileData> onHeap;
    TFileListViewRuvizFileData& record = takenWhole
        ? rows.MakeData<TFileListViewRuvizFileData>(item)
        : *(onHeap = std::make_unique<TFileListViewRuvizFileData>());
    record.Time = entry.time;
    record.Size = entry.size;
    record.Attr = entry.attr;
    record.ImageIndex = entry.icon;
    if (takenWhole) {
        record.Name = TListRows::SameText(entry.name);
        record.TypeName = std::move(entry.typeName);
        item->setCaption(std::move(entry.name));
    } else {
        // A copy owns its bytes.
        record.Name = entry.name;
        record.TypeName = entry.typeName;
        item->setCaption(TListText(entry.name));
        item->setData(std::move(onHeap));
    }
}

// What one listing makes once and its rows share: the shell's answer for each kind of file,
// and the texts of the sizes and minutes that many files have in common.
class ListingTexts {
public:
    // rows: the rows that the texts are for, whose memory holds each kind's texts once.
    explicit ListingTexts(TListRows& rows)
        : m_rows(rows)
    {
    }

    struct Kind {
        int icon = 0;
        TListText shellTypeName; // empty when the shell has none
        TListText typeName; // the text as shown
        QString typeText; // the same text as the row shows it
    };

    // The shell is asked once per kind: being a folder or the shell's kind key decides the
    // icon and the type name, and the extension the text of a type without a name. Names
    // that the shell decides by the whole name are asked about one by one.
    const Kind& kindOf(const std::string& folder, std::string_view name, std::int32_t attr)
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

    const QString& sizeText(std::int64_t size)
    {
        auto [text, made] = m_sizes.try_emplace(kilobytes(size));
        if (made)
            text->second = platform::DisplayName(FileSizeText(size));
        return text->second;
    }

    const QString& timeText(std::int64_t dosDateTime)
    {
        // The text shows minutes: the two-second steps below them do not count.
        auto [text, made] = m_minutes.try_emplace(static_cast<std::uint32_t>(dosDateTime) >> 5);
        if (made)
            text->second = platform::DisplayName(FileTimeText(dosDateTime));
        return text->second;
    }

    static std::uint64_t kilobytes(std::int64_t size)
    {
        return (static_cast<std::uint64_t>(size) + 1023u) / 1024u;
    }

private:
    Kind askShell(const std::string& folder, std::string_view name, std::int32_t attr)
    {
        SHFILEINFO info;
        SHGetFileInfo(
            folder + std::string(name), attr & FILE_ATTRIBUTE_DIRECTORY, info, listFileInfoFlags);
        const std::string typeName = FileTypeText(info.szTypeName, name);
        return { info.iIcon, m_rows.MakeText(info.szTypeName), m_rows.MakeText(typeName),
            platform::DisplayName(typeName) };
    }

    TListRows& m_rows;

    std::unordered_map<std::string, Kind> m_fileKinds; // by kind key and extension
    std::unordered_map<std::string, Kind> m_folderKinds; // by extension
    Kind m_wholeNameKind;
    std::unordered_map<std::uint64_t, QString> m_sizes;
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
    std::int64_t Time = 0;
    std::int64_t Size = 0;
    std::int32_t Attr = 0;
};

EntryDetails detailsOf(const TSearchRec& rec)
{
    return { static_cast<std::uint32_t>(rec.Time), rec.FullSize, rec.Attr };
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

// Eight bytes of a text from offset on, with a-z as capitals, as a number that orders like
// CompareText on those bytes: names hold no NUL byte, so the zeros after a short text put it
// first, as CompareText puts a prefix first.
std::uint64_t foldedWord(std::string_view text, std::size_t offset)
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

    explicit FoldedPrefix(std::string_view text = {})
        : first(foldedWord(text, 0))
        , second(foldedWord(text, 8))
    {
    }
    friend auto operator<=>(const FoldedPrefix&, const FoldedPrefix&) = default;
};

// What the order of rows compares, gathered once per row: the comparison then touches a
// record only when two prefixes are equal. Rows without a record have none.
struct SortKey {
    FoldedPrefix namePrefix;
    FoldedPrefix typePrefix;
    std::int64_t size = 0;
    std::int64_t time = 0;
    bool folder = false;
    const TFileListViewRuvizFileData* record = nullptr;
};

SortKey sortKeyOf(const TFileListViewRuvizFileData* record)
{
    SortKey key;
    key.record = record;
    if (record) {
        key.namePrefix = FoldedPrefix(record->Name);
        key.typePrefix = FoldedPrefix(record->TypeName);
        key.size = record->Size;
        key.time = record->Time;
        key.folder = isFolder(record->Attr);
    }
    return key;
}

// The texts are read only when the prefixes are equal: they lie in the records, away from the
// keys that a sort moves around.
int compareByPrefix(const FoldedPrefix& prefix1, const FoldedPrefix& prefix2,
    const TListText& text1, const TListText& text2)
{
    if (prefix1 != prefix2)
        return prefix1 < prefix2 ? -1 : 1;
    return CompareText(text1, text2);
}

template <typename T> int compareValues(T first, T second)
{
    return (first > second) - (first < second);
}

// The order of the file list view: rows without a record first, folders first, then the key
// of the sort type, then the name; all of it reversed in the inverted direction but the rows
// without a record.
int compareKeys(const SortKey& first, const SortKey& second, TFileListViewRuvizSortType sortType,
    TFileListViewRuvizSortDirection direction)
{
    if (!first.record || !second.record)
        return compareValues(first.record != nullptr, second.record != nullptr);
    int result = 0;
    if (first.folder != second.folder) {
        result = first.folder ? -1 : 1;
    } else {
        switch (sortType) {
        case stTypeName:
            result = compareByPrefix(first.typePrefix, second.typePrefix, first.record->TypeName,
                second.record->TypeName);
            break;
        case stSize:
            result = compareValues(first.size, second.size);
            break;
        case stTime:
            result = compareValues(second.time, first.time); // the latest first
            break;
        default:
            break;
        }
        if (result == 0)
            result = compareByPrefix(
                first.namePrefix, second.namePrefix, first.record->Name, second.record->Name);
    }
    const int sign = (result > 0) - (result < 0);
    return direction == sdInverted ? -sign : sign;
}

const TFileListViewRuvizFileData* recordOfRow(const TListItem* item)
{
    return item ? dynamic_cast<const TFileListViewRuvizFileData*>(item->Data()) : nullptr;
}

// What a sort moves around, 32 bytes a row: its group (no record, folders, files), the key of
// the sort type in three words that order as compareKeys orders, and its place before the
// sort, which breaks ties so that the order is the stable one. Rows whose words are equal are
// told apart by their whole names.
struct SortedRow {
    std::array<std::uint64_t, 3> words;
    std::uint32_t place;
    std::uint8_t group;
};

// A signed value as a word that orders as the value does.
std::uint64_t orderedWord(std::int64_t value)
{
    return static_cast<std::uint64_t>(value) ^ (std::uint64_t { 1 } << 63);
}

// Puts rows in the order of compareKeys; rows that compare equal keep their order. knownRecords:
// every row's data is a record of this view's kind.
void sortByKeys(TListOrder& rows, TFileListViewRuvizSortType sortType,
    TFileListViewRuvizSortDirection direction, bool knownRecords = false)
{
    const bool inverted = direction == sdInverted;
    std::vector<const TFileListViewRuvizFileData*> records(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        records[i] = knownRecords ? static_cast<const TFileListViewRuvizFileData*>(rows[i]->Data())
                                  : recordOfRow(rows[i]);
    // The type names as ranks in their order, so that a type compares as one word.
    std::unordered_map<std::string_view, std::uint64_t> typeRanks;
    if (sortType == stTypeName) {
        for (const TFileListViewRuvizFileData* record : records)
            if (record)
                typeRanks.emplace(record->TypeName, 0);
        std::vector<std::string_view> types;
        types.reserve(typeRanks.size());
        for (const auto& [type, rank] : typeRanks)
            types.push_back(type);
        std::sort(types.begin(), types.end(), [](std::string_view first, std::string_view second) {
            return CompareText(first, second) < 0;
        });
        std::uint64_t rank = 0;
        for (std::size_t i = 0; i < types.size(); ++i) {
            if (i > 0 && CompareText(types[i - 1], types[i]) != 0)
                ++rank;
            typeRanks[types[i]] = rank;
        }
    }
    std::vector<SortedRow> sorted(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TFileListViewRuvizFileData* record = records[i];
        SortedRow& row = sorted[i];
        row.place = static_cast<std::uint32_t>(i);
        row.words = {};
        if (!record) {
            row.group = 0;
            continue;
        }
        row.group = isFolder(record->Attr) != inverted ? 1 : 2;
        const FoldedPrefix name(record->Name);
        switch (sortType) {
        case stTypeName:
            row.words = { typeRanks[record->TypeName], name.first, name.second };
            break;
        case stSize:
            row.words = { orderedWord(record->Size), name.first, name.second };
            break;
        case stTime:
            row.words = { ~orderedWord(record->Time), name.first, name.second }; // latest first
            break;
        default:
            row.words = { name.first, name.second, 0 };
            break;
        }
        if (inverted)
            for (std::uint64_t& word : row.words)
                word = ~word;
    }
    std::sort(sorted.begin(), sorted.end(), [&](const SortedRow& first, const SortedRow& second) {
        if (first.group != second.group)
            return first.group < second.group;
        for (std::size_t word = 0; word < first.words.size(); ++word)
            if (first.words[word] != second.words[word])
                return first.words[word] < second.words[word];
        if (first.group != 0) {
            const int names = CompareText(records[first.place]->Name, records[second.place]->Name);
            if (names != 0)
                return inverted ? names > 0 : names < 0;
        }
        return first.place < second.place;
    });
    const std::vector<TListItem*> before(rows.begin(), rows.end());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = before[sorted[i].place];
}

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

std::string FileSizeText(std::int64_t size)
{
    return std::to_string(ListingTexts::kilobytes(size)) + "KB";
}

std::string FileTypeText(std::string_view shellTypeName, std::string_view caption)
{
    if (!shellTypeName.empty())
        return std::string(shellTypeName);
    return std::string(platform::ExtractFileExt(caption)) + " ﾌｧｲﾙ";
}

std::string FileTimeText(std::int64_t dosDateTime)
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
    showSortIndicator();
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
    propertiesChanged();
    if (m_active)
        ListDirectory();
}

void TFileListViewRuviz::setDirectory(const std::string& directory)
{
    if (directory == m_directory)
        return;
    m_directory = directory;
    propertiesChanged();
    if (m_active)
        ListDirectory();
    registerWithMonitor();
}

void TFileListViewRuviz::setMask(const std::string& mask)
{
    if (mask == m_mask)
        return;
    m_mask = mask;
    propertiesChanged();
    if (m_active)
        ListDirectory();
}

void TFileListViewRuviz::setSortDirection(TFileListViewRuvizSortDirection direction)
{
    if (direction == m_sortDirection)
        return;
    m_sortDirection = direction;
    AlphaSort();
    showSortIndicator();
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
    showSortIndicator();
}

// The header shows the column and direction of the component's own sort types only: the
// pass-through types order by whatever the user's comparison says.
void TFileListViewRuviz::showSortIndicator()
{
    QHeaderView* header = ReportView()->header();
    static constexpr int columnOfSortType[] = { -1, 0, 2, 1, 3 };
    if (!m_ownComparison) {
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicator(columnOfSortType[m_sortType],
        m_sortDirection == sdStandard ? Qt::AscendingOrder : Qt::DescendingOrder);
    header->setSortIndicatorShown(true);
}

void TFileListViewRuviz::registerWithMonitor()
{
    MonitorList.AddView(this);
}

TDirectoryListing::~TDirectoryListing() = default;

std::unique_ptr<TDirectoryListing> TFileListViewRuviz::makeListing(
    const std::string& folder, bool itemIDListRules, bool withHandler)
{
    std::unique_ptr<TDirectoryListing> listing(new TDirectoryListing);
    listing->m_view = this;
    listing->m_folder = folder.back() == '/' ? folder : folder + "/";
    listing->m_itemIDListRules = itemIDListRules;
    listing->m_attrMask = AttrToFindAttr(m_attr);
    const bool handlerDecides = withHandler && static_cast<bool>(OnAddItem);
    if (handlerDecides)
        listing->m_onAddItem = OnAddItem;
    // ListItemIDList lists every entry of the folder and judges each by its attributes; so
    // does ListDirectory while a handler decides.
    const bool everyEntry = itemIDListRules || handlerDecides;
    listing->m_pattern = everyEntry ? std::string("*.*") : m_mask;
    listing->m_findAttr = everyEntry ? faAnyFile : listing->m_attrMask;
    listing->m_ownOrder = m_ownComparison;
    listing->m_sortType = m_sortType;
    listing->m_sortDirection = m_sortDirection;
    listing->m_generation = m_generation;
    // A folder listed again holds about as many entries as before.
    listing->m_expectedEntries = static_cast<std::size_t>(ItemCount());
    return listing;
}

void TDirectoryListing::Build(const std::function<bool()>& cancelled)
{
    // The walk runs on its own before any row is made, so that the search stays in the
    // caches and costs what a bare readdir and stat cost; the handler is still asked about
    // each entry before its row exists. The names go to the rows' memory at once.
    struct Entry {
        TListText Name;
        std::int32_t Attr;
        std::int64_t Size, Time;
    };
    std::vector<Entry> entries;
    TSearchRec rec;
    const auto add = [&] {
        entries.push_back({ m_rows.MakeText(rec.Name), rec.Attr, rec.FullSize,
            static_cast<std::uint32_t>(rec.Time) });
    };
    if (m_update) {
        for (const std::string& name : m_changedNames) {
            if (MatchesFilePattern(name, m_pattern)
                && FindOne(m_folder, name, m_findAttr, rec) == 0)
                add();
        }
    } else {
        entries.reserve(m_expectedEntries);
        for (int result = FindFirst(m_folder + m_pattern, m_findAttr, rec); result == 0;
             result = FindNext(rec)) {
            if (rec.Name == "." || rec.Name == "..")
                continue;
            add();
            if (cancelled && entries.size() % 4096 == 0 && cancelled())
                break;
        }
    }
    FindClose(rec);
    if (cancelled && cancelled())
        return;

    ListingTexts texts(m_rows);
    m_rows.reserve(entries.size());
    for (Entry& entry : entries) {
        bool allowAddition = true;
        if (m_onAddItem)
            m_onAddItem(m_view, entry.Name.str(), entry.Attr, allowAddition);
        else if (m_itemIDListRules)
            allowAddition = ((entry.Attr & 0x3F) | m_attrMask) == m_attrMask;
        if (!allowAddition)
            continue;
        const ListingTexts::Kind& kind = texts.kindOf(m_folder, entry.Name, entry.Attr);
        addRow(m_rows,
            { std::move(entry.Name), entry.Attr, entry.Size, entry.Time, kind.icon,
                TListRows::SameText(m_itemIDListRules ? kind.shellTypeName : kind.typeName),
                isFolder(entry.Attr) ? QString() : texts.sizeText(entry.Size), kind.typeText,
                texts.timeText(entry.Time) },
            !m_update);
    }
    // Made while the rows are fresh in the caches and still in the order of their memory, so
    // that a change that names a few entries later finds their rows at once.
    if (!m_update)
        m_rows.IndexCaptions();
    if (m_ownOrder)
        sortByKeys(m_rows.order(), m_sortType, m_sortDirection, true);
    m_built = true;
}

void TFileListViewRuviz::ListDirectory()
{
    const WaitCursor waitCursor;
    // The folder is searched by its path: the process's working folder stays as it is, and a
    // folder that cannot be read gives no rows rather than another folder's entries.
    m_showsDirectory = true;
    if (m_directory.empty()) {
        takeRows({}, {}, true, false);
        return;
    }
    const std::unique_ptr<TDirectoryListing> listing = makeListing(m_directory, false, true);
    listing->Build();
    takeRows(
        std::move(listing->m_rows), listing->m_folder, listing->m_ownOrder, !listing->m_onAddItem);
}

std::unique_ptr<TDirectoryListing> TFileListViewRuviz::MakeDirectoryListing(
    const FolderChanges* changes)
{
    if (OnAddItem || m_directory.empty())
        return nullptr;
    std::unique_ptr<TDirectoryListing> listing = makeListing(m_directory, false, false);
    if (changes && !changes->whole && m_rowsByMask && m_rowsFolder == listing->m_folder
        && m_listedGeneration == m_generation) {
        listing->m_update = true;
        listing->m_changedNames = changes->names;
    }
    return listing;
}

void TFileListViewRuviz::TakeDirectoryListing(std::unique_ptr<TDirectoryListing> listing)
{
    TFileListViewRuviz* view = listing ? listing->m_view.data() : nullptr;
    if (!view || !listing->m_built || !view->m_showsDirectory)
        return;
    if (view->m_generation != listing->m_generation) {
        // Listed since: the newer rows came after the change that asked for this listing.
        if (view->m_listedGeneration > listing->m_generation)
            return;
        view->ListDirectory();
        return;
    }
    if (listing->m_update) {
        // The rows that stay, their selection and the scroll position are left as they are.
        std::unordered_set<std::string_view> listed;
        for (std::size_t i = 0; i < listing->m_rows.size(); ++i)
            listed.insert(listing->m_rows[i]->Caption());
        std::vector<std::string> gone;
        for (const std::string& name : listing->m_changedNames)
            if (!listed.count(name))
                gone.push_back(name);
        view->UpdateRows(std::move(listing->m_rows), gone);
        return;
    }
    // The order was made with the sort in force when the listing was made.
    const bool inOrder = listing->m_ownOrder && view->m_ownComparison
        && listing->m_sortType == view->m_sortType
        && listing->m_sortDirection == view->m_sortDirection;
    view->takeRows(std::move(listing->m_rows), listing->m_folder, inOrder, true);
}

// Every listing ends here. Listing the folder already shown keeps what the user chose in it:
// a folder that a program writes into is listed again many times a second.
void TFileListViewRuviz::takeRows(
    TListRows rows, const std::string& folder, bool inOrder, bool byMask)
{
    const bool sameFolder = !folder.empty() && folder == m_rowsFolder;
    m_rowsFolder = folder;
    m_rowsByMask = byMask;
    ++m_generation;
    m_listedGeneration = m_generation;
    TakeRows(std::move(rows), inOrder, sameFolder);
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
    const bool isDesktop = !folderList;
    if (isDesktop) {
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
        propertiesChanged();
        registerWithMonitor();
    }
    // The monitor re-lists the view from Directory only while the rows are its entries.
    m_showsDirectory = hasPath;
    const std::string rowsFolder
        = hasPath ? (folderPath.back() == '/' ? folderPath : folderPath + "/") : std::string();

    std::shared_ptr<IEnumIDList> enumerator;
    if (folder->EnumObjects(
            SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, enumerator)
            != S_OK
        || !enumerator) {
        // The rows of the folder shown before would pass for this one's.
        takeRows({}, rowsFolder, true, false);
        return;
    }
    const WaitCursor waitCursor;

    // A folder of the file system holds nothing but its entries: one walk of it gives every
    // entry with its details, as ListDirectory's does, instead of asking the shell about each
    // child. The desktop adds the computer and the home folder to its entries.
    if (hasPath && !isDesktop) {
        enumerator.reset();
        const std::unique_ptr<TDirectoryListing> listing = makeListing(folderPath, true, true);
        listing->Build();
        takeRows(std::move(listing->m_rows), rowsFolder, listing->m_ownOrder, false);
        return;
    }

    TListRows rows;
    enumerator->Reset();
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

        const bool known = details.Time != 0;
        const QString typeText = platform::DisplayName(FileTypeText(info.szTypeName, displayName));
        // A folder of the shell that the file search does not know (the computer, a drive)
        // still sorts among the folders.
        const std::int32_t attr
            = details.Attr == 0 && (info.dwAttributes & SFGAO_FOLDER) ? faDirectory : details.Attr;
        const QString sizeText = known && !isFolder(details.Attr)
            ? platform::DisplayName(FileSizeText(details.Size))
            : QString();
        addRow(rows,
            { rows.MakeText(displayName), attr, details.Size, details.Time, info.iIcon,
                rows.MakeText(info.szTypeName), sizeText, typeText,
                known ? platform::DisplayName(FileTimeText(details.Time)) : QString() });
    }
    takeRows(std::move(rows), rowsFolder, false, false);
}

int TFileListViewRuviz::CompareItems(TListItem* item1, TListItem* item2) const
{
    return compareKeys(
        sortKeyOf(recordOf(item1)), sortKeyOf(recordOf(item2)), m_sortType, m_sortDirection);
}

const TFileListViewRuvizFileData* TFileListViewRuviz::recordOf(const TListItem* item)
{
    return recordOfRow(item);
}

void TFileListViewRuviz::SortItems(TListOrder& rows)
{
    if (!m_ownComparison) {
        TCustomListView::SortItems(rows);
        return;
    }
    sortByKeys(rows, m_sortType, m_sortDirection);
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
