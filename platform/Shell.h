#pragma once

// The program's own small shell: a namespace of the desktop, the computer with its drives, the
// home folder and the desktop folder's entries, named by item-ID lists in the shell's byte
// format and handed out through one allocator that counts its live blocks.
//
// Item-ID lists are byte runs: items of a 16-bit little-endian size (its two bytes included)
// followed by data, closed by a size of 0. The data is ours: a kind byte, then for file-system
// entries the entry's name bytes and for drives the mount point's bytes, never re-encoded.

#include <QIcon>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Results of shell calls: 0 and 1 succeed, negative values are failures.
using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr bool Succeeded(HRESULT result)
{
    return result >= 0;
}
inline constexpr bool Failed(HRESULT result)
{
    return result < 0;
}

/// An item-ID list, only ever handled through pointers to its first byte.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

/// The 16-bit little-endian size at the start of an item, its two bytes included; 0 for the
/// terminator.
inline std::uint16_t ItemSize(const void* item)
{
    const auto* bytes = static_cast<const unsigned char*>(item);
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

/// The shell's allocator. Every item-ID list and wide string that the shell hands out lives in
/// one of its blocks; whoever receives one gives it back with Free.
class ShellMalloc {
public:
    /// A block of size bytes (contents undefined), or null when the allocation fails.
    void* Alloc(std::size_t size);
    /// Returns a block; null is ignored.
    void Free(void* block);
    /// Blocks handed out and not yet freed, so that tests can see leaks.
    std::size_t liveBlocks() const;
    /// Makes every following Alloc fail (or succeed again), to test the callers' failure paths.
    void setFailAllocationsForTests(bool fail);
};

/// The shell's allocator; never fails here. Nothing needs releasing afterwards.
HRESULT SHGetMalloc(ShellMalloc*& allocator);
/// Shorthand for the allocator's live-block count.
std::size_t ShellLiveBlocks();

// Flags of EnumObjects.
inline constexpr std::uint32_t SHCONTF_FOLDERS = 0x20;
inline constexpr std::uint32_t SHCONTF_NONFOLDERS = 0x40;
inline constexpr std::uint32_t SHCONTF_INCLUDEHIDDEN = 0x80;

// Attributes of GetAttributesOf and SHGetFileInfo(SHGFI_ATTRIBUTES).
inline constexpr std::uint32_t SFGAO_HIDDEN = 0x00080000;
inline constexpr std::uint32_t SFGAO_REMOVABLE = 0x02000000;
inline constexpr std::uint32_t SFGAO_FILESYSANCESTOR = 0x10000000;
inline constexpr std::uint32_t SFGAO_FOLDER = 0x20000000;
inline constexpr std::uint32_t SFGAO_FILESYSTEM = 0x40000000;
inline constexpr std::uint32_t SFGAO_HASSUBFOLDER = 0x80000000;

// Flags of GetDisplayNameOf.
inline constexpr std::uint32_t SHGDN_NORMAL = 0;

// Kinds of a display name's answer.
inline constexpr unsigned STRRET_WSTR = 0;
inline constexpr unsigned STRRET_OFFSET = 1;
inline constexpr unsigned STRRET_CSTR = 2;

/// A display name as GetDisplayNameOf gives it: a UTF-16 string in a block of the shell's
/// allocator (WSTR, the receiver frees it), "the display name that SHGetFileInfo gave for the
/// object" (OFFSET), or the bytes in place up to their first zero (CSTR).
struct STRRET {
    unsigned uType = STRRET_WSTR;
    char16_t* pOleStr = nullptr;
    unsigned uOffset = 0;
    char cStr[260] = {};
};

/// The text of a display name, freeing a wide string with the shell's allocator; offsetName
/// is the display name that SHGetFileInfo gave for the object (used for STRRET_OFFSET).
std::string TakeStrRetText(STRRET& name, const std::string& offsetName);

class IEnumIDList;
/// A folder that an enumerator holds open, shared with its folder object while it lives.
struct ShellOpenFolder;

/// A folder of the namespace. Obtained from SHGetDesktopFolder and BindToObject.
class IShellFolder {
public:
    /// Lists the folder's children (SHCONTF_* flags). S_OK with an enumerator, or a failure
    /// when the folder cannot be read; hidden entries only with SHCONTF_INCLUDEHIDDEN.
    HRESULT EnumObjects(std::uint32_t flags, std::shared_ptr<IEnumIDList>& enumerator) const;
    /// The folder of a relative list (one or more items). S_OK only for an object that is a
    /// folder; E_INVALIDARG for a malformed or empty list or a non-folder.
    HRESULT BindToObject(LPCITEMIDLIST relative, std::shared_ptr<IShellFolder>& folder) const;
    /// Keeps of the SFGAO_* bits in attributes those that all count children hold. Whether a
    /// folder has subfolders comes from its link count; one that has none by its count is
    /// looked through for links to folders, the first few hundred after each EnumObjects (the
    /// others are taken to have subfolders). While an enumerator of this folder lives, the
    /// children are looked at through its open folder.
    HRESULT GetAttributesOf(
        unsigned count, const LPCITEMIDLIST* relative, std::uint32_t& attributes) const;
    /// The attributes of each child, as GetAttributesOf of that child alone would keep them of
    /// attributes[i], one child after the other; the disk is looked at on a few threads at
    /// once. E_INVALIDARG (and nothing kept) for a malformed list.
    HRESULT GetAttributesOfEach(
        unsigned count, const LPCITEMIDLIST* relative, std::uint32_t* attributes) const;
    /// The display name of a child.
    HRESULT GetDisplayNameOf(LPCITEMIDLIST relative, std::uint32_t flags, STRRET& name) const;
    /// The relative list (the caller's to free) of the child folder whose name is name, one
    /// element by its bytes, also when EnumObjects leaves it out (a hidden folder, or a folder
    /// that may be entered but not listed). E_FAIL when no such folder exists, E_INVALIDARG for
    /// a name that cannot be one element.
    HRESULT ParseDisplayName(std::string_view name, LPITEMIDLIST& relative) const;

    enum class Kind { Desktop, Computer, FileSystem };
    IShellFolder(Kind kind, std::string path);

private:
    Kind m_kind;
    std::string m_path; // file-system folders only
    mutable std::atomic<int> m_linkLooks { 0 }; // since the last EnumObjects
    mutable std::mutex m_listingMutex;
    // The open folder of the last enumerator, while it lives: a child is found from it by its
    // name alone, not by a walk of its whole path.
    mutable std::weak_ptr<ShellOpenFolder> m_listing;
};

/// Hands out a folder's children one by one as relative lists of one item.
class IEnumIDList {
public:
    ~IEnumIDList();
    IEnumIDList(const IEnumIDList&) = delete;
    IEnumIDList& operator=(const IEnumIDList&) = delete;

    /// Up to count children into lists (each the receiver's to free). S_OK when count were
    /// fetched, S_FALSE at the end, a failure when the folder cannot be read further.
    HRESULT Next(unsigned count, LPITEMIDLIST* lists, unsigned* fetched);
    /// Starts again with the first child.
    HRESULT Reset();

    struct Private;
    explicit IEnumIDList(std::unique_ptr<Private> d);

private:
    std::unique_ptr<Private> d;
};

/// The desktop's folder.
HRESULT SHGetDesktopFolder(std::shared_ptr<IShellFolder>& folder);

inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_DRIVES = 0x0011;
/// The absolute list of the desktop (an empty list) or of the computer, for the caller to free.
HRESULT SHGetSpecialFolderLocation(int folder, LPITEMIDLIST& list);

/// The file-system path of an absolute list into path; false (and path empty) for an object
/// without one (the computer) or a malformed list. No length limit and no check that it
/// still exists.
bool SHGetPathFromIDList(LPCITEMIDLIST list, std::string& path);

// Flags of SHGetFileInfo.
inline constexpr unsigned SHGFI_LARGEICON = 0x0000;
inline constexpr unsigned SHGFI_SMALLICON = 0x0001;
inline constexpr unsigned SHGFI_OPENICON = 0x0002;
inline constexpr unsigned SHGFI_PIDL = 0x0008;
inline constexpr unsigned SHGFI_USEFILEATTRIBUTES = 0x0010;
inline constexpr unsigned SHGFI_DISPLAYNAME = 0x0200;
inline constexpr unsigned SHGFI_TYPENAME = 0x0400;
inline constexpr unsigned SHGFI_ATTRIBUTES = 0x0800;
inline constexpr unsigned SHGFI_SYSICONINDEX = 0x4000;

inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;

/// What SHGetFileInfo found out; each field only when its flag asked for it.
struct SHFILEINFO {
    int iIcon = 0; ///< index into the system image list (SHGFI_SYSICONINDEX)
    std::uint32_t dwAttributes = 0; ///< SFGAO_* bits (SHGFI_ATTRIBUTES)
    std::string szDisplayName; ///< SHGFI_DISPLAYNAME
    std::string szTypeName; ///< MIME comment in the UI language, empty when unknown
};

/// The shared list of icons that SHFILEINFO::iIcon indexes. One entry per kind of object, so
/// its size stays small however many files are listed.
class SystemImageList {
public:
    /// The icon at index (loaded from the icon theme on first use), or a null icon.
    QIcon icon(int index) const;
    int count() const;
    /// Pixel size that the list stands for: 16 for the small list, 32 for the large one.
    int iconSize() const { return m_iconSize; }

    explicit SystemImageList(int iconSize)
        : m_iconSize(iconSize)
    {
    }

private:
    int m_iconSize;
};

/// File information of an absolute list (flags must hold SHGFI_PIDL). 0 on failure; with
/// SHGFI_SYSICONINDEX the handle of the system image list (see SystemImageListFromHandle),
/// otherwise 1.
std::uintptr_t SHGetFileInfo(
    LPCITEMIDLIST list, std::uint32_t attributes, SHFILEINFO& info, unsigned flags);
/// File information of a path (absolute, or relative to the working folder). The kind comes
/// from the extension where it decides, without touching the file system; otherwise, and
/// always for SHGFI_ATTRIBUTES, the entry is looked at. With SHGFI_USEFILEATTRIBUTES the
/// file system is never touched and attributes (FILE_ATTRIBUTE_DIRECTORY) say what it is.
std::uintptr_t SHGetFileInfo(
    const std::string& path, std::uint32_t attributes, SHFILEINFO& info, unsigned flags);
/// The image list of a handle from SHGetFileInfo, or null for any other value.
const SystemImageList* SystemImageListFromHandle(std::uintptr_t handle);
/// What decides the icon and type name of a file by its name: two files whose names have the
/// same key get the same answers from SHGetFileInfo with SHGFI_USEFILEATTRIBUTES. Nothing
/// for the few names that their whole name decides (README...). Cheap and lock-free, so that
/// a listing can ask the shell once per kind rather than once per file.
std::optional<std::string> ShellFileKindKey(std::string_view name);
/// How many times a kind of file was looked up in the MIME database (cache misses).
std::size_t ShellMimeLookupCount();

/// Whether the file system finds the folder asWritten and takes it for the folder found, whose
/// path differs from it only in letter case: true when both are folders and either are one
/// folder, or the folder above holds no entry of exactly asWritten's last name (a case-free
/// volume that gives each spelling its own inode). False on a case-sensitive file system,
/// where the spelling names another folder or none.
bool FindsFolderAsWritten(const std::string& asWritten, const std::string& found);

/// A drive of the computer: its display name, the folder it stands for, and whether it is a
/// removable volume.
struct ShellDrive {
    std::string displayName;
    std::string path;
    bool removable = false;
};

/// The display name of a mount point: "ファイルシステム (/)" for "/", else its last element
/// followed by the mount point in brackets.
std::string DriveDisplayName(const std::string& mountPoint);

/// Where the namespace stands: the desktop folder, the home folder and the drives.
struct ShellNamespace {
    std::string desktopFolder;
    std::string homeFolder;
    std::vector<ShellDrive> drives;
};

/// The system's namespace: the XDG desktop folder (the home folder when it does not exist),
/// the home folder, and as drives "/" then the mounts under /media, /run/media and /mnt.
ShellNamespace SystemShellNamespace();
/// Points the shell at a namespace of the tests' own; ResetShellNamespace goes back to the
/// system's.
void SetShellNamespaceForTests(const ShellNamespace& space);
void ResetShellNamespace();

} // namespace platform
