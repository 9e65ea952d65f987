/*
 * Works out how a volume treats names and applies the result to single names. A folder's device
 * number picks a line of the mount table, whose type and options become a VolumeRules; without a
 * line the file system's magic number gives the type. Where the type leaves letter case open,
 * RulesOfFolder asks the folder itself. Answers for the working folder are kept at two levels: the
 * thread's innermost SameFolderScope, then one mutex-guarded record shared by threads and tied to
 * a mount. FaultOfName and CaseKey work on their arguments alone, without a system call.
 */
#include "core/VolumeRules.h"

#include "core/FileRenameCalls.h"
#include "core/Text.h"
#include "core/Utf8.h"

#include <QChar>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000
#endif

namespace platform {

namespace {

constexpr long kFuseMagic = 0x65735546;
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfs3Magic = 0x7366746e;
constexpr long kNtfsMagic = 0x5346544e;

struct MountEntry {
    std::string type;
    std::string options; ///< the mount's and the super block's, comma-separated
};

// The mount table's line for the device: "id parent major:minor root point options
// [optional fields] - type source super-options".
MountEntry mountOf(dev_t device)
{
    std::ifstream table("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, number, root, point, options;
        fields >> id >> parent >> number >> root >> point >> options;
        if (number != wanted)
            continue;
        std::string field;
        // The optional fields vary in number from none up, so they are skipped to the lone "-"
        // that ends them rather than counted.
        while (fields >> field && field != "-") { }
        MountEntry entry;
        std::string source, superOptions;
        fields >> entry.type >> source >> superOptions;
        entry.options = options + "," + superOptions;
        return entry;
    }
    return {};
}

bool hasOption(const std::string& options, std::string_view option)
{
    std::size_t start = 0;
    while (start <= options.size()) {
        // min turns the npos after the last comma into the end of the string. In "rw,nocase" the
        // entries are 0 to 2 and 3 to 9; start then becomes 10, past the size of 9, and the loop
        // ends.
        const std::size_t end = std::min(options.find(',', start), options.size());
        if (std::string_view(options).substr(start, end - start) == option)
            return true;
        start = end + 1;
    }
    return false;
}

// The type's rules. Where the type does not tell, letter case stays Exact and caseKnown false.
VolumeRules rulesOfType(const std::string& type, const std::string& options, bool& caseKnown)
{
    VolumeRules rules;
    rules.type = type;
    caseKnown = true;
    const auto windows = [&](LetterCase letterCase) {
        rules.windowsNames = true;
        rules.letterCase = letterCase;
    };
    if (type == "vfat") {
        windows(LetterCase::Ascii);
        rules.trailingDotDropped = true;
    } else if (type == "msdos") {
        windows(LetterCase::Ascii);
        rules.trailingDotDropped = true;
        rules.asciiOnly = true;
        rules.shortNames = true;
    } else if (type == "exfat") {
        windows(LetterCase::Folded);
        rules.trailingDotDropped = !hasOption(options, "keep_last_dots");
    } else if (type == "ntfs3" || type == "ntfs") {
        windows(hasOption(options, "nocase") ? LetterCase::Folded : LetterCase::Exact);
    } else if (type.rfind("fuse", 0) == 0) {
        rules.nodePerSpelling = true;
        // "fuse.fusefat" gives "fusefat" and plain "fuse" nothing. "fuseblk" gives "lk", which
        // matches none of the searches, so it reaches its own branch below.
        const std::string subtype = type.size() > 5 ? type.substr(5) : std::string();
        // "exfat" contains "fat", so it must be tested first; otherwise exFAT would get the
        // ASCII-only rules of the next branch.
        if (subtype.find("exfat") != std::string::npos) {
            windows(LetterCase::Folded);
        } else if (subtype.find("fat") != std::string::npos) {
            windows(LetterCase::Ascii);
            rules.asciiOnly = true;
        } else if (subtype.find("ntfs") != std::string::npos) {
            windows(hasOption(options, "ignore_case") ? LetterCase::Folded : LetterCase::Exact);
        } else if (type == "fuseblk") {
            // A FUSE driver of a block device is one for a Windows volume (exfat-fuse,
            // ntfs-3g), whose type the table does not name; the folder tells its case.
            rules.windowsNames = true;
            caseKnown = false;
        } else {
            caseKnown = false;
        }
    } else {
        caseKnown = false;
    }
    return rules;
}

// The type's name from the magic number where the mount table has no line for the device.
std::string typeOfMagic(long magic)
{
    switch (magic) {
    case kMsdosMagic:
        // Both FAT drivers report this number; "vfat" is the choice that does not impose 8.3 or
        // ASCII-only names.
        return "vfat";
    case kExfatMagic:
        return "exfat";
    case kNtfs3Magic:
        return "ntfs3";
    case kNtfsMagic:
        return "ntfs";
    case kFuseMagic:
        return "fuse";
    default:
        return {};
    }
}

VolumeRules rulesOf(const std::string& folder, bool& caseKnown)
{
    caseKnown = false;
    struct stat info { };
    struct statfs volume { };
    if (::stat(folder.c_str(), &info) != 0 || ::statfs(folder.c_str(), &volume) != 0)
        return {};
    MountEntry mount = mountOf(info.st_dev);
    if (mount.type.empty())
        mount.type = typeOfMagic(static_cast<long>(volume.f_type));
    VolumeRules rules = rulesOfType(mount.type, mount.options, caseKnown);
    // The limit only goes down from the default of 255: a reported 143 lowers it, a reported 1530
    // does not raise it, and 0 counts as not told.
    if (volume.f_namelen > 0)
        rules.longestName = std::min<std::size_t>(rules.longestName, volume.f_namelen);
    return rules;
}

bool hasCaseFoldingAttribute(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool folding = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL);
    ::close(fd);
    return folding;
}

// The name in other letter case, or empty where it has no letter with another case.
std::string otherCase(const std::string& name)
{
    std::string other = AnsiUpperCase(name);
    if (other == name)
        other = AnsiLowerCase(name);
    return other == name ? std::string() : other;
}

// A name of the listing looked up in other case finds an entry that the listing does not hold.
bool listingFoldsCase(const std::string& folder, const std::vector<std::string>& files,
    const std::vector<std::string>& subfolders)
{
    // The first name that has another case decides alone; later names are not looked up.
    for (const std::vector<std::string>* names : { &files, &subfolders }) {
        for (const std::string& name : *names) {
            const std::string other = otherCase(name);
            if (other.empty())
                continue;
            struct stat info { };
            // The path is plain concatenation, which is why folder must end in "/". Any failure is
            // read as "no such spelling", thus as case not folded.
            if (internal::fileSystemCalls().lstat((folder + other).c_str(), &info) != 0)
                return false;
            const auto holds = [&](const std::vector<std::string>& list) {
                return std::find(list.begin(), list.end(), other) != list.end();
            };
            // With "a.txt" listed, finding "A.TXT" speaks for folding only if "A.TXT" is not
            // itself listed; if it is, the two are separate entries.
            return !holds(files) && !holds(subfolders);
        }
    }
    return false;
}

bool isControl(unsigned char byte)
{
    return byte < 0x20;
}

bool isRefusedByWindows(unsigned char byte)
{
    // "/" is not in the list, since FaultOfName turns it down earlier as NotAName.
    return isControl(byte) || std::strchr("\"*:<>?\\|", byte) != nullptr;
}

// Splits at the first dot, so "README.TXT" is 6 and 3 and passes. "a.b.c" leaves "b.c", whose dot
// fails it; "name." fails on its empty extension and ".abc" on its empty base. Letter case is not
// looked at.
bool isShortName(std::string_view name)
{
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension
        = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3
        || extension.find('.') != std::string_view::npos
        || (dot != std::string_view::npos && extension.empty()))
        return false;
    return std::none_of(name.begin(), name.end(),
        [](char c) { return c == ' ' || std::strchr("+,;=[]", c) != nullptr; });
}

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

VolumeRules RulesOfVolume(const std::string& folder)
{
    bool caseKnown = false;
    return rulesOf(folder, caseKnown);
}

VolumeRules RulesOfFolder(const std::string& folder, const std::vector<std::string>& files,
    const std::vector<std::string>& subfolders)
{
    bool caseKnown = false;
    VolumeRules rules = rulesOf(folder, caseKnown);
    // The attribute is asked first because it needs no name from the listing. Either answer can
    // only turn Exact into Folded, never the reverse.
    if (!caseKnown
        && (hasCaseFoldingAttribute(folder) || listingFoldsCase(folder, files, subfolders)))
        rules.letterCase = LetterCase::Folded;
    return rules;
}

namespace {

// The working folder's volume as last learned: a mount (its device and mount number; both
// can be given again to a later mount) and its rules.
struct LearnedVolume {
    std::mutex guard;
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t mount = 0;
    VolumeRules rules;
};

LearnedVolume& learnedVolume()
{
    static LearnedVolume learned;
    return learned;
}

bool mountOfWorkingFolder(std::uint64_t& device, std::uint64_t& mount)
{
    struct statx info { };
    if (::statx(AT_FDCWD, ".", 0, STATX_BASIC_STATS | STATX_MNT_ID, &info) != 0)
        return false;
    device = static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor));
    // A kernel that does not give mount numbers leaves the mask bit clear; 0 then stands for every
    // mount and the device alone tells volumes apart.
    mount = (info.stx_mask & STATX_MNT_ID) ? info.stx_mnt_id : 0;
    return true;
}

thread_local SameFolderScope* sameFolder = nullptr;

} // namespace

SameFolderScope::SameFolderScope()
    : m_outer(sameFolder)
{
    // Scopes nest as a stack through m_outer, so they must end in reverse order and on the thread
    // that began them. A new one starts empty and takes nothing over from the outer.
    sameFolder = this;
}

SameFolderScope::~SameFolderScope()
{
    sameFolder = m_outer;
}

long LongestNameOfWorkingFolder()
{
    if (sameFolder && sameFolder->m_longestName >= 0)
        return sameFolder->m_longestName;
    // pathconf gives -1 for an error or for no limit; both become 0. As -1 in m_longestName means
    // not yet asked, the 0 is remembered too.
    const long limit = std::max(::pathconf(".", _PC_NAME_MAX), 0L);
    if (sameFolder)
        sameFolder->m_longestName = limit;
    return limit;
}

VolumeRules RulesOfWorkingFolder()
{
    // Comes before any system call and does not check the folder, so the working folder must not
    // change while a scope lives.
    if (sameFolder && sameFolder->m_rulesKnown)
        return sameFolder->m_rules;
    std::uint64_t device = 0;
    std::uint64_t mount = 0;
    // A failure is stored at neither level, so the next call tries again.
    if (!mountOfWorkingFolder(device, mount))
        return {};
    LearnedVolume& learned = learnedVolume();
    // Held through the learning, so threads that arrive together wait for one lookup and do not
    // each read the mount table.
    const std::lock_guard lock(learned.guard);
    if (!learned.known || learned.device != device || learned.mount != mount) {
        learned.rules = RulesOfVolume(".");
        learned.device = device;
        learned.mount = mount;
        learned.known = true;
    }
    if (sameFolder) {
        sameFolder->m_rules = learned.rules;
        sameFolder->m_rulesKnown = true;
    }
    return learned.rules;
}

void LearnWorkingFolderRules()
{
    LearnedVolume& learned = learnedVolume();
    const std::lock_guard lock(learned.guard);
    // Only marks the record stale; the next RulesOfWorkingFolder does the work. A living scope
    // that already holds rules keeps answering with them.
    learned.known = false;
}

NameFault FaultOfName(const VolumeRules& volume, std::string_view name)
{
    if (name.empty() || (name[0] == '.' && name.size() <= 2 && name.back() == '.')
        || name.find('\0') != std::string_view::npos || name.find('/') != std::string_view::npos)
        return NameFault::NotAName;
    if (name.size() > volume.longestName)
        return NameFault::TooLong;
    // A way out for volumes without special rules. trailingDotDropped need not be tested:
    // rulesOfType sets it only along with windowsNames.
    if (!volume.windowsNames && !volume.asciiOnly && !volume.shortNames)
        return NameFault::None;
    if (volume.windowsNames && !RefusedCharacterIn(volume, name).empty())
        return NameFault::RefusedCharacter;
    if (volume.trailingDotDropped && name.back() == '.')
        return NameFault::TrailingDot;
    if (volume.windowsNames && !utf8::isValid(name))
        return NameFault::NotUnicode;
    if (volume.asciiOnly
        && std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; }))
        return NameFault::NotAscii;
    if (volume.shortNames && !isShortName(name))
        return NameFault::NotShortName;
    return NameFault::None;
}

std::error_code ReasonOfFault(NameFault fault)
{
    if (fault == NameFault::None)
        return {};
    return std::make_error_code(
        fault == NameFault::TooLong ? std::errc::filename_too_long : std::errc::invalid_argument);
}

std::string_view RefusedCharacterIn(const VolumeRules& volume, std::string_view name)
{
    if (!volume.windowsNames)
        return {};
    const auto found = std::find_if(name.begin(), name.end(),
        [](char c) { return isRefusedByWindows(static_cast<unsigned char>(c)); });
    if (found == name.end())
        return {};
    // One byte is the whole character, as the refused ones are all ASCII. The view points into
    // name and lasts only as long as its bytes.
    return name.substr(static_cast<std::size_t>(found - name.begin()), 1);
}

// Works only on letter case: a dropped trailing dot is not applied, so "a." and "a" have different
// keys.
std::string CaseKey(LetterCase letterCase, std::string_view name)
{
    std::string key;
    if (letterCase == LetterCase::Exact)
        return std::string(name);
    key.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const unsigned char byte = static_cast<unsigned char>(name[at]);
        if (byte < 0x80 || letterCase == LetterCase::Ascii) {
            key += static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte);
            ++at;
            continue;
        }
        // Reached only for Folded and a byte from 0x80 up. toUpper maps one code point to one, so
        // ς (CF 82) and σ (CF 83) both give Σ (CE A3). A byte that does not decode has length 1
        // and is copied as it is.
        const utf8::Character character = utf8::decodeAt(name, at);
        // Up-case tables cover the Basic Multilingual Plane; beyond it a letter is itself.
        if (character.valid && character.codePoint <= 0xFFFF)
            appendUtf8(key, QChar::toUpper(character.codePoint));
        else
            key.append(name.substr(at, character.length));
        at += character.length;
    }
    return key;
}

} // namespace platform
