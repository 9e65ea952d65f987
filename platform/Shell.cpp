#include "platform/Shell.h"
#include "core/FileRename.h"
#include "core/Parallel.h"
#include "core/Text.h"
#include "platform/ShellItems.h"

#include <QDir>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

using namespace shellitems;

namespace {

std::atomic<std::size_t> liveBlockCount { 0 };
std::atomic<bool> failAllocations { false };
ShellMalloc allocator;

const char* const desktopName = "デスクトップ";
const char* const computerName = "コンピュータ";
const char* const homeName = "ホーム";

std::mutex namespaceMutex;
std::shared_ptr<const ShellNamespace> testNamespace;
std::shared_ptr<const ShellNamespace> systemNamespace;

// Folders are kept without a final "/" (but for the root), as the shell gives paths.
std::string withoutFinalSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

ShellNamespace normalized(ShellNamespace space)
{
    space.desktopFolder = withoutFinalSlash(space.desktopFolder);
    space.homeFolder = withoutFinalSlash(space.homeFolder);
    for (ShellDrive& drive : space.drives)
        drive.path = withoutFinalSlash(drive.path);
    return space;
}

bool isDirectory(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder whose file system keeps link counts has two links plus one per subfolder. Where
// the count says nothing (btrfs and others report 1), assume subfolders, as opening every
// child to find out would cost far more than an expand button that leads nowhere. Links to
// folders add no link: a folder without subfolders is looked through for them, up to a few
// hundred entries (a bigger one gets the button, and filling it tells). Each look opens the
// folder, so a listing of many folders looks through only the first few hundred of them
// (looks counts them; null for no limit) and gives the others the button. The folder is path
// inside the open folder at (AT_FDCWD: path alone); verdict is its link count's, when known
// already (else -2).
// What a folder's link count says: -1 not a folder, 1 subfolders, 0 none by its count.
int linkCountVerdict(int at, const char* path)
{
    struct stat info { };
    if (::fstatat(at, path, &info, 0) != 0 || !S_ISDIR(info.st_mode))
        return -1;
    return info.st_nlink != 2 ? 1 : 0;
}

// Whether a folder without subfolders by its link count holds links to folders among its
// first few hundred entries (a bigger one is taken to have subfolders).
bool linksToFolders(int at, const char* path)
{
    const int opened = ::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* directory = opened < 0 ? nullptr : ::fdopendir(opened);
    if (!directory) {
        if (opened >= 0)
            ::close(opened);
        return false;
    }
    constexpr int kEntriesLookedAt = 256;
    bool found = false;
    int entries = 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (++entries > kEntriesLookedAt) {
            found = true;
            break;
        }
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        struct stat target { };
        if (entry->d_name[0] != '.' && ::fstatat(::dirfd(directory), entry->d_name, &target, 0) == 0
            && S_ISDIR(target.st_mode)) {
            found = true;
            break;
        }
    }
    ::closedir(directory);
    return found;
}

constexpr int kLinkLooksPerListing = 256;

bool hasSubfolders(int at, const char* path, std::atomic<int>* looks, int verdict)
{
    if (verdict < -1)
        verdict = linkCountVerdict(at, path);
    if (verdict != 0)
        return verdict > 0;
    if (looks && looks->fetch_add(1, std::memory_order_relaxed) >= kLinkLooksPerListing)
        return true;
    return linksToFolders(at, path);
}

// /proc/self/mounts writes blanks, tabs, line breaks and backslashes as three octal digits.
std::string decodeMountField(const std::string& field)
{
    std::string decoded;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const bool octal = field[i] == '\\' && i + 3 < field.size()
            && std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                field.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                [](char c) { return c >= '0' && c <= '7'; });
        if (octal) {
            decoded += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
            continue;
        }
        decoded += field[i];
    }
    return decoded;
}

bool isUserMount(const std::string& mountPoint)
{
    auto under = [&](const char* prefix) {
        const std::size_t length = std::strlen(prefix);
        return mountPoint.size() > length && mountPoint.compare(0, length, prefix) == 0;
    };
    return under("/media/") || under("/run/media/") || under("/mnt/") || mountPoint == "/mnt";
}

std::vector<ShellDrive> systemDrives()
{
    std::vector<ShellDrive> drives { { DriveDisplayName("/"), "/", false } };
    std::vector<ShellDrive> mounts;
    if (FILE* table = std::fopen("/proc/self/mounts", "re")) {
        char* line = nullptr;
        std::size_t capacity = 0;
        while (::getline(&line, &capacity, table) > 0) {
            char device[4096], mountPoint[4096];
            if (std::sscanf(line, "%4095s %4095s", device, mountPoint) != 2)
                continue;
            const std::string path = decodeMountField(mountPoint);
            if (!isUserMount(path))
                continue;
            if (std::any_of(mounts.begin(), mounts.end(),
                    [&](const ShellDrive& drive) { return drive.path == path; }))
                continue;
            const bool removable
                = path.compare(0, 7, "/media/") == 0 || path.compare(0, 11, "/run/media/") == 0;
            mounts.push_back({ DriveDisplayName(path), path, removable });
        }
        std::free(line);
        std::fclose(table);
    }
    std::stable_sort(mounts.begin(), mounts.end(),
        [](const ShellDrive& a, const ShellDrive& b) { return CompareText(a.path, b.path) < 0; });
    drives.insert(drives.end(), mounts.begin(), mounts.end());
    return drives;
}

const ShellDrive* findDrive(const ShellNamespace& space, std::string_view path)
{
    for (const ShellDrive& drive : space.drives)
        if (drive.path == path)
            return &drive;
    return nullptr;
}

std::u16string toUtf16(const std::string& text)
{
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(decoded.utf16()),
        static_cast<std::size_t>(decoded.size()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The allocator

void* ShellMalloc::Alloc(std::size_t size)
{
    if (failAllocations.load())
        return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block)
        ++liveBlockCount;
    return block;
}

void ShellMalloc::Free(void* block)
{
    if (!block)
        return;
    std::free(block);
    --liveBlockCount;
}

std::size_t ShellMalloc::liveBlocks() const
{
    return liveBlockCount.load();
}

void ShellMalloc::setFailAllocationsForTests(bool fail)
{
    failAllocations.store(fail);
}

HRESULT SHGetMalloc(ShellMalloc*& result)
{
    result = &allocator;
    return S_OK;
}

std::size_t ShellLiveBlocks()
{
    return allocator.liveBlocks();
}

std::string TakeStrRetText(STRRET& name, const std::string& offsetName)
{
    switch (name.uType) {
    case STRRET_WSTR: {
        if (!name.pOleStr)
            return {};
        const std::string text = platform::NameFromText(QString::fromUtf16(name.pOleStr));
        allocator.Free(name.pOleStr);
        name.pOleStr = nullptr;
        return text;
    }
    case STRRET_OFFSET:
        return offsetName;
    case STRRET_CSTR:
        return std::string(name.cStr, strnlen(name.cStr, sizeof name.cStr));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// The namespace

std::string DriveDisplayName(const std::string& mountPoint)
{
    if (mountPoint == "/")
        return "ファイルシステム (/)";
    std::string trimmed = mountPoint;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    return last + " (" + mountPoint + ")";
}

ShellNamespace SystemShellNamespace()
{
    ShellNamespace space;
    space.homeFolder = platform::NameFromText(QDir::homePath());
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    space.desktopFolder = platform::NameFromText(desktop);
    if (space.desktopFolder.empty() || !isDirectory(space.desktopFolder))
        space.desktopFolder = space.homeFolder;
    space.drives = systemDrives();
    return normalized(space);
}

void SetShellNamespaceForTests(const ShellNamespace& space)
{
    std::lock_guard lock(namespaceMutex);
    testNamespace = std::make_shared<const ShellNamespace>(normalized(space));
}

void ResetShellNamespace()
{
    std::lock_guard lock(namespaceMutex);
    testNamespace.reset();
    systemNamespace.reset();
}

namespace shellitems {

std::shared_ptr<const ShellNamespace> CurrentNamespace()
{
    std::lock_guard lock(namespaceMutex);
    if (testNamespace)
        return testNamespace;
    // The desktop and home folders stay for the process; mounts come and go, so the drives
    // are read again whenever the computer is looked at (see ComputerNamespace below).
    if (!systemNamespace)
        systemNamespace = std::make_shared<const ShellNamespace>(SystemShellNamespace());
    return systemNamespace;
}

// The drives as they are now: the tests' list as set, the system's read again.
static std::vector<ShellDrive> currentDrives()
{
    {
        std::lock_guard lock(namespaceMutex);
        if (testNamespace)
            return testNamespace->drives;
    }
    return systemDrives();
}

std::string JoinPath(const std::string& parent, std::string_view name)
{
    std::string path = parent;
    if (path.empty() || path.back() != '/')
        path += '/';
    path.append(name);
    return path;
}

LPITEMIDLIST MakeItemList(ItemKind kind, std::string_view data)
{
    const std::size_t itemSize = 2 + 1 + data.size();
    if (itemSize > 0xFFFF)
        return nullptr;
    auto* bytes = static_cast<unsigned char*>(allocator.Alloc(itemSize + 2));
    if (!bytes)
        return nullptr;
    bytes[0] = static_cast<unsigned char>(itemSize & 0xFF);
    bytes[1] = static_cast<unsigned char>(itemSize >> 8);
    bytes[2] = static_cast<unsigned char>(kind);
    if (!data.empty())
        std::memcpy(bytes + 3, data.data(), data.size());
    bytes[itemSize] = 0;
    bytes[itemSize + 1] = 0;
    return reinterpret_cast<LPITEMIDLIST>(bytes);
}

ShellObject DesktopObject()
{
    ShellObject desktop;
    desktop.kind = ShellObject::Kind::Desktop;
    desktop.path = CurrentNamespace()->desktopFolder;
    desktop.displayName = desktopName;
    return desktop;
}

bool ResolveItem(const ShellObject& parent, const unsigned char* item, ShellObject& child)
{
    const std::uint16_t size = ItemSize(item);
    if (size < 3)
        return false;
    const auto kind = static_cast<ItemKind>(item[2]);
    const std::string_view data(reinterpret_cast<const char*>(item) + 3, size - 3u);
    // Cleared in place: a walk down a list reuses the strings' room at every level.
    child.kind = ShellObject::Kind::Desktop;
    child.path.clear();
    child.displayName.clear();
    child.removable = false;
    switch (kind) {
    case ItemKind::Computer:
        if (parent.kind != ShellObject::Kind::Desktop || !data.empty())
            return false;
        child.kind = ShellObject::Kind::Computer;
        child.displayName = computerName;
        return true;
    case ItemKind::Home:
        if (parent.kind != ShellObject::Kind::Desktop || !data.empty())
            return false;
        child.kind = ShellObject::Kind::Home;
        child.path = CurrentNamespace()->homeFolder;
        child.displayName = homeName;
        return !child.path.empty();
    case ItemKind::Drive: {
        if (parent.kind != ShellObject::Kind::Computer || data.empty())
            return false;
        child.kind = ShellObject::Kind::Drive;
        child.path = std::string(data);
        const auto space = CurrentNamespace();
        if (const ShellDrive* drive = findDrive(*space, data)) {
            child.displayName = drive->displayName;
            child.removable = drive->removable;
        } else {
            child.displayName = DriveDisplayName(child.path);
        }
        return true;
    }
    case ItemKind::Folder:
    case ItemKind::File:
        // A name is one path element: never empty, ".", ".." or holding "/" or a NUL byte.
        if (parent.path.empty() || parent.kind == ShellObject::Kind::File || data.empty()
            || data == "." || data == ".." || data.find('/') != std::string_view::npos
            || data.find('\0') != std::string_view::npos)
            return false;
        child.kind = kind == ItemKind::Folder ? ShellObject::Kind::Folder : ShellObject::Kind::File;
        child.path.assign(parent.path);
        if (child.path.back() != '/')
            child.path += '/';
        child.path.append(data);
        child.displayName.assign(data);
        return true;
    }
    return false;
}

bool ResolveList(LPCITEMIDLIST list, ShellObject& object)
{
    if (!list)
        return false;
    object = DesktopObject();
    ShellObject child;
    for (auto* item = reinterpret_cast<const unsigned char*>(list); ItemSize(item) != 0;
         item += ItemSize(item)) {
        if (!ResolveItem(object, item, child))
            return false;
        std::swap(object, child);
    }
    return true;
}

namespace {

// A folder's name inside its open parent, else its whole path.
const char* lookedAt(const ShellObject& object, int folderFd)
{
    const bool inFolder = folderFd != AT_FDCWD && object.kind == ShellObject::Kind::Folder;
    return inFolder ? object.displayName.c_str() : object.path.c_str();
}

bool isLookedAtFolder(const ShellObject& object)
{
    return object.kind == ShellObject::Kind::Home || object.kind == ShellObject::Kind::Drive
        || object.kind == ShellObject::Kind::Folder;
}

std::uint32_t attributesOf(
    const ShellObject& object, std::atomic<int>* linkLooks, int folderFd, int verdict)
{
    switch (object.kind) {
    case ShellObject::Kind::Desktop:
        return SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER;
    case ShellObject::Kind::Computer:
        return SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER;
    case ShellObject::Kind::Home:
    case ShellObject::Kind::Drive:
    case ShellObject::Kind::Folder: {
        std::uint32_t attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR;
        if (object.removable)
            attributes |= SFGAO_REMOVABLE;
        if (object.kind == ShellObject::Kind::Folder && object.displayName.front() == '.')
            attributes |= SFGAO_HIDDEN;
        if (hasSubfolders(folderFd, lookedAt(object, folderFd), linkLooks, verdict))
            attributes |= SFGAO_HASSUBFOLDER;
        return attributes;
    }
    case ShellObject::Kind::File:
        return SFGAO_FILESYSTEM | (object.displayName.front() == '.' ? SFGAO_HIDDEN : 0u);
    }
    return 0;
}

} // namespace

std::uint32_t ObjectAttributes(const ShellObject& object, std::atomic<int>* linkLooks, int folderFd)
{
    return attributesOf(object, linkLooks, folderFd, -2);
}

} // namespace shellitems

// ---------------------------------------------------------------------------------------------
// Enumerators

struct ShellOpenFolder {
    explicit ShellOpenFolder(DIR* dir)
        : dir(dir)
    {
    }
    ~ShellOpenFolder() { ::closedir(dir); }
    ShellOpenFolder(const ShellOpenFolder&) = delete;
    ShellOpenFolder& operator=(const ShellOpenFolder&) = delete;
    DIR* const dir;
};

struct IEnumIDList::Private {
    // Handed out first: the virtual items, and the desktop folder's entries in order.
    std::vector<std::pair<ItemKind, std::string>> virtualItems;
    std::size_t nextVirtual = 0;
    std::string path; // the folder whose entries follow, if any
    // The folder whose entries follow, if any; its folder object may look at its children
    // through it while it lives.
    std::shared_ptr<ShellOpenFolder> open;
    DIR* dir = nullptr;
    std::uint32_t flags = 0;
};

IEnumIDList::IEnumIDList(std::unique_ptr<Private> data)
    : d(std::move(data))
{
}

IEnumIDList::~IEnumIDList() = default;

namespace {

// The next entry of a folder that the flags ask for: S_OK with its kind and name, S_FALSE at
// the end, E_FAIL when the folder cannot be read further.
HRESULT readEntry(DIR* dir, std::uint32_t flags, ItemKind& kind, std::string& name)
{
    const bool wantFolders = flags & SHCONTF_FOLDERS;
    const bool wantFiles = flags & SHCONTF_NONFOLDERS;
    const bool wantHidden = flags & SHCONTF_INCLUDEHIDDEN;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            return errno != 0 ? E_FAIL : S_FALSE;
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..")
            continue;
        if (entryName.front() == '.' && !wantHidden)
            continue;
        // readdir tells most file systems' kinds; links and unknown kinds need a look.
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info { };
            isFolder
                = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        if (isFolder ? !wantFolders : !wantFiles)
            continue;
        kind = isFolder ? ItemKind::Folder : ItemKind::File;
        name = entryName;
        return S_OK;
    }
}

} // namespace

HRESULT IEnumIDList::Next(unsigned count, LPITEMIDLIST* lists, unsigned* fetched)
{
    unsigned got = 0;
    HRESULT result = S_OK;
    while (got < count && d->nextVirtual < d->virtualItems.size()) {
        const auto& [kind, data] = d->virtualItems[d->nextVirtual++];
        LPITEMIDLIST list = MakeItemList(kind, data);
        if (!list) {
            result = E_OUTOFMEMORY;
            break;
        }
        lists[got++] = list;
    }
    while (result == S_OK && got < count && d->dir) {
        ItemKind kind = ItemKind::File;
        std::string name;
        const HRESULT read = readEntry(d->dir, d->flags, kind, name);
        if (read != S_OK) {
            if (Failed(read))
                result = read;
            break;
        }
        LPITEMIDLIST list = MakeItemList(kind, name);
        if (!list) {
            result = E_OUTOFMEMORY;
            break;
        }
        lists[got++] = list;
    }
    if (fetched)
        *fetched = got;
    if (Failed(result) && got == 0)
        return result;
    return got == count ? S_OK : S_FALSE;
}

HRESULT IEnumIDList::Reset()
{
    d->nextVirtual = 0;
    if (d->dir)
        ::rewinddir(d->dir);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Folders

IShellFolder::IShellFolder(Kind kind, std::string path)
    : m_kind(kind)
    , m_path(std::move(path))
{
}

namespace {

ShellObject folderObject(IShellFolder::Kind kind, const std::string& path)
{
    if (kind == IShellFolder::Kind::Desktop)
        return DesktopObject();
    ShellObject object;
    object.kind = kind == IShellFolder::Kind::Computer ? ShellObject::Kind::Computer
                                                       : ShellObject::Kind::Folder;
    object.path = path;
    return object;
}

} // namespace

HRESULT IShellFolder::EnumObjects(
    std::uint32_t flags, std::shared_ptr<IEnumIDList>& enumerator) const
{
    enumerator.reset();
    // A new listing of the folder: its children may be looked through again.
    m_linkLooks.store(0, std::memory_order_relaxed);
    auto d = std::make_unique<IEnumIDList::Private>();
    d->flags = flags;
    std::string path = m_path;
    if (m_kind == Kind::Desktop) {
        const auto space = CurrentNamespace();
        path = space->desktopFolder;
        if (flags & SHCONTF_FOLDERS) {
            d->virtualItems.emplace_back(ItemKind::Computer, std::string());
            if (!space->homeFolder.empty())
                d->virtualItems.emplace_back(ItemKind::Home, std::string());
        }
    } else if (m_kind == Kind::Computer) {
        path.clear();
        if (flags & SHCONTF_FOLDERS)
            for (const ShellDrive& drive : currentDrives())
                d->virtualItems.emplace_back(ItemKind::Drive, drive.path);
    }
    if (!path.empty()) {
        d->dir = ::opendir(path.c_str());
        // The desktop still shows its virtual items when its folder cannot be read.
        if (!d->dir && m_kind == Kind::FileSystem)
            return E_FAIL;
        if (d->dir)
            d->open = std::make_shared<ShellOpenFolder>(d->dir);
    }
    // The desktop folder's own entries follow the virtual items in the order in which every
    // deeper level of the tree stands.
    if (m_kind == Kind::Desktop && d->dir) {
        std::vector<std::pair<ItemKind, std::string>> entries;
        ItemKind kind = ItemKind::File;
        std::string name;
        while (readEntry(d->dir, flags, kind, name) == S_OK)
            entries.emplace_back(kind, std::move(name));
        std::stable_sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return CompareText(a.second, b.second) < 0; });
        d->virtualItems.insert(d->virtualItems.end(), std::make_move_iterator(entries.begin()),
            std::make_move_iterator(entries.end()));
        d->open.reset();
        d->dir = nullptr;
    }
    if (m_kind == Kind::FileSystem) {
        const std::lock_guard lock(m_listingMutex);
        m_listing = d->open;
    }
    enumerator = std::make_shared<IEnumIDList>(std::move(d));
    return S_OK;
}

HRESULT IShellFolder::BindToObject(
    LPCITEMIDLIST relative, std::shared_ptr<IShellFolder>& folder) const
{
    folder.reset();
    if (!relative)
        return E_INVALIDARG;
    auto* item = reinterpret_cast<const unsigned char*>(relative);
    if (ItemSize(item) == 0)
        return E_INVALIDARG;
    ShellObject object = folderObject(m_kind, m_path);
    for (; ItemSize(item) != 0; item += ItemSize(item)) {
        ShellObject child;
        if (!ResolveItem(object, item, child) || child.kind == ShellObject::Kind::File)
            return E_INVALIDARG;
        object = std::move(child);
    }
    // The item's kind came from the listing; whether the folder can still be read shows
    // when it is enumerated, as binding touches no disk.
    if (object.kind == ShellObject::Kind::Computer)
        folder = std::make_shared<IShellFolder>(Kind::Computer, std::string());
    else
        folder = std::make_shared<IShellFolder>(Kind::FileSystem, object.path);
    return S_OK;
}

HRESULT IShellFolder::GetAttributesOf(
    unsigned count, const LPCITEMIDLIST* relative, std::uint32_t& attributes) const
{
    if (count == 0 || !relative) {
        attributes = 0;
        return E_INVALIDARG;
    }
    const ShellObject parent = folderObject(m_kind, m_path);
    std::shared_ptr<ShellOpenFolder> open;
    if (m_kind == Kind::FileSystem) {
        const std::lock_guard lock(m_listingMutex);
        open = m_listing.lock();
    }
    const int folderFd = open ? ::dirfd(open->dir) : AT_FDCWD;
    std::uint32_t common = ~0u;
    for (unsigned i = 0; i < count; ++i) {
        ShellObject child;
        if (!relative[i]
            || !ResolveItem(parent, reinterpret_cast<const unsigned char*>(relative[i]), child)) {
            attributes = 0;
            return E_INVALIDARG;
        }
        common &= ObjectAttributes(child, &m_linkLooks, folderFd);
    }
    attributes &= common;
    return S_OK;
}

HRESULT IShellFolder::GetAttributesOfEach(
    unsigned count, const LPCITEMIDLIST* relative, std::uint32_t* attributes) const
{
    if (!relative || !attributes)
        return E_INVALIDARG;
    const ShellObject parent = folderObject(m_kind, m_path);
    std::vector<ShellObject> children(count);
    for (unsigned i = 0; i < count; ++i)
        if (!relative[i]
            || !ResolveItem(
                parent, reinterpret_cast<const unsigned char*>(relative[i]), children[i]))
            return E_INVALIDARG;
    std::shared_ptr<ShellOpenFolder> open;
    if (m_kind == Kind::FileSystem) {
        const std::lock_guard lock(m_listingMutex);
        open = m_listing.lock();
    }
    const int folderFd = open ? ::dirfd(open->dir) : AT_FDCWD;
    // The link counts are the one look at the disk per child; they are read on a few threads
    // at once, and the rest follows in order, so that the answers are those of one child
    // after the other.
    constexpr std::size_t kChildrenPerThread = 512;
    std::vector<int> verdicts(count, -2);
    parallel::ForEachIndex(count, kChildrenPerThread, [&](std::size_t i) {
        if (isLookedAtFolder(children[i]))
            verdicts[i] = linkCountVerdict(folderFd, lookedAt(children[i], folderFd));
    });
    // The folders that the limit of looks lets be looked through, as in turn; then looked
    // through at once.
    std::vector<unsigned> looked;
    for (unsigned i = 0; i < count; ++i)
        if (verdicts[i] == 0
            && m_linkLooks.fetch_add(1, std::memory_order_relaxed) < kLinkLooksPerListing)
            looked.push_back(i);
        else if (verdicts[i] == 0)
            verdicts[i] = 1;
    parallel::ForEachIndex(looked.size(), kChildrenPerThread / 8, [&](std::size_t j) {
        verdicts[looked[j]]
            = linksToFolders(folderFd, lookedAt(children[looked[j]], folderFd)) ? 1 : -1;
    });
    for (unsigned i = 0; i < count; ++i)
        attributes[i] &= attributesOf(children[i], nullptr, folderFd, verdicts[i]);
    return S_OK;
}

HRESULT IShellFolder::GetDisplayNameOf(LPCITEMIDLIST relative, std::uint32_t, STRRET& name) const
{
    ShellObject child;
    if (!relative
        || !ResolveItem(
            folderObject(m_kind, m_path), reinterpret_cast<const unsigned char*>(relative), child))
        return E_INVALIDARG;
    switch (child.kind) {
    case ShellObject::Kind::Home:
        // The caller has the name from SHGetFileInfo already.
        name.uType = STRRET_OFFSET;
        name.uOffset = 0;
        return S_OK;
    case ShellObject::Kind::Computer:
    case ShellObject::Kind::Drive: {
        // A wide string cannot carry bytes that do not decode (a mount point may hold them).
        if (platform::NameFromText(QString::fromUtf8(
                child.displayName.data(), static_cast<qsizetype>(child.displayName.size())))
                != child.displayName
            && child.displayName.size() < sizeof name.cStr) {
            name.uType = STRRET_CSTR;
            std::memcpy(name.cStr, child.displayName.c_str(), child.displayName.size() + 1);
            return S_OK;
        }
        const std::u16string wide = toUtf16(child.displayName);
        auto* text = static_cast<char16_t*>(allocator.Alloc((wide.size() + 1) * sizeof(char16_t)));
        if (!text)
            return E_OUTOFMEMORY;
        std::memcpy(text, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
        name.uType = STRRET_WSTR;
        name.pOleStr = text;
        return S_OK;
    }
    default:
        // File names are bytes that need not decode; they travel in place, unchanged (a
        // name is at most 255 bytes on Linux, so it always fits).
        if (child.displayName.size() >= sizeof name.cStr)
            return E_FAIL;
        name.uType = STRRET_CSTR;
        std::memcpy(name.cStr, child.displayName.c_str(), child.displayName.size() + 1);
        return S_OK;
    }
}

HRESULT IShellFolder::ParseDisplayName(std::string_view name, LPITEMIDLIST& relative) const
{
    relative = nullptr;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos
        || name.find('\0') != std::string_view::npos)
        return E_INVALIDARG;
    const std::string parent = m_kind == Kind::Desktop ? CurrentNamespace()->desktopFolder : m_path;
    if (m_kind == Kind::Computer || parent.empty() || !isDirectory(JoinPath(parent, name)))
        return E_FAIL;
    relative = MakeItemList(ItemKind::Folder, name);
    return relative ? S_OK : E_OUTOFMEMORY;
}

HRESULT SHGetDesktopFolder(std::shared_ptr<IShellFolder>& folder)
{
    folder = std::make_shared<IShellFolder>(IShellFolder::Kind::Desktop, std::string());
    return S_OK;
}

HRESULT SHGetSpecialFolderLocation(int which, LPITEMIDLIST& list)
{
    list = nullptr;
    if (which == CSIDL_DESKTOP) {
        auto* bytes = static_cast<unsigned char*>(allocator.Alloc(2));
        if (!bytes)
            return E_OUTOFMEMORY;
        bytes[0] = bytes[1] = 0;
        list = reinterpret_cast<LPITEMIDLIST>(bytes);
        return S_OK;
    }
    if (which == CSIDL_DRIVES) {
        list = MakeItemList(ItemKind::Computer, {});
        return list ? S_OK : E_OUTOFMEMORY;
    }
    return E_INVALIDARG;
}

bool SHGetPathFromIDList(LPCITEMIDLIST list, std::string& path)
{
    path.clear();
    ShellObject object;
    if (!ResolveList(list, object))
        return false;
    path = object.path;
    return !path.empty();
}

bool FindsFolderAsWritten(const std::string& asWritten, const std::string& found)
{
    struct stat written {
    }, candidate {};
    if (::stat(asWritten.c_str(), &written) != 0 || !S_ISDIR(written.st_mode)
        || ::stat(found.c_str(), &candidate) != 0 || !S_ISDIR(candidate.st_mode))
        return false;
    if (written.st_dev == candidate.st_dev && written.st_ino == candidate.st_ino)
        return true;
    const std::size_t slash = asWritten.rfind('/');
    if (slash == std::string::npos || slash + 1 == asWritten.size())
        return false;
    const std::string folder = slash == 0 ? std::string("/") : asWritten.substr(0, slash);
    const std::string_view name = std::string_view(asWritten).substr(slash + 1);
    // An unreadable folder above gives no proof that the other spelling is this folder.
    return !FolderListsName(folder, name).value_or(true);
}

} // namespace platform
