#include "core/FileSearch.h"

#include "core/Utf8.h"

#include <cerrno>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

struct TSearchRec::Handle {
    DIR* directory = nullptr;
    std::string namePattern;
    int excluded = 0;
    SearchDetail detail = SearchDetail::Full;

    ~Handle()
    {
        if (directory)
            ::closedir(directory);
    }
};

namespace {

constexpr int excludableBits = faHidden | faSysFile | faVolumeID | faDirectory;

unsigned char foldAscii(unsigned char byte)
{
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 32) : byte;
}

// "?" takes one character; a byte that does not decode counts as one.
std::size_t characterLength(std::string_view text, std::size_t at)
{
    return utf8::decodeAt(text, at).length;
}

// "*" and "?" with backtracking to the last star only: linear in practice and never
// exponential, because a later star makes every earlier choice final.
bool matchWildcards(std::string_view name, std::string_view pattern)
{
    std::size_t n = 0, p = 0;
    std::size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '?') {
            n += characterLength(name, n);
            ++p;
            continue;
        }
        if (p < pattern.size() && foldAscii(pattern[p]) == foldAscii(name[n])) {
            ++n;
            ++p;
            continue;
        }
        if (starPattern == std::string_view::npos)
            return false;
        starName += characterLength(name, starName);
        n = starName;
        p = starPattern;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

int attributesOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return faDirectory;
    if (S_ISREG(info.st_mode))
        return faArchive;
    if (S_ISSOCK(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)
        || S_ISBLK(info.st_mode))
        return faSysFile;
    return 0; // a dangling link: listed as a plain entry so that it can still be renamed
}

int attributesOf(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return faDirectory;
    case DT_REG:
        return faArchive;
    case DT_SOCK:
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
        return faSysFile;
    default:
        return 0;
    }
}

bool isDotEntry(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The entry's status, following a link to what it points at; a dangling link gives the
// link itself. False when the entry has gone since readdir returned it.
bool statEntry(int folder, const char* name, struct stat& info)
{
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(info.st_mode)) {
        struct stat target { };
        if (::fstatat(folder, name, &target, 0) == 0)
            info = target;
    }
    return true;
}

// Fills rec with an entry of the folder: 0, or ENOENT when it has gone since it was named or
// its attributes are excluded. The kind from readdir spares the entry's inode where the detail
// asked for does not need it.
int describeEntry(int folder, const char* name, unsigned char type, SearchDetail detail,
    int excluded, TSearchRec& rec)
{
    int attr = 0;
    struct stat info { };
    bool haveInfo = false;
    if (detail == SearchDetail::Full || type == DT_UNKNOWN || type == DT_LNK) {
        if (!statEntry(folder, name, info))
            return ENOENT;
        haveInfo = true;
        attr = attributesOf(info);
        if (detail == SearchDetail::Full && !(info.st_mode & S_IWUSR))
            attr |= faReadOnly;
    } else {
        attr = attributesOf(type);
    }
    if (name[0] == '.' && !isDotEntry(name))
        attr |= faHidden;
    if (attr & excluded)
        return ENOENT;

    rec.Name = name;
    rec.Attr = attr;
    if (detail == SearchDetail::Full && haveInfo) {
        rec.Size = static_cast<std::int32_t>(static_cast<std::uint32_t>(info.st_size));
        rec.FullSize = info.st_size;
        rec.Time = PackDosDateTime(info.st_mtim.tv_sec);
    } else {
        rec.Size = 0;
        rec.FullSize = 0;
        rec.Time = 0;
    }
    return 0;
}

// Reads entries until one matches and passes the attribute filter: 0, ENOENT at the end or
// the error of readdir.
int nextMatch(TSearchRec::Handle& handle, TSearchRec& rec)
{
    const int folder = ::dirfd(handle.directory);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(handle.directory);
        if (!entry)
            return errno != 0 ? errno : ENOENT;
        const char* name = entry->d_name;
        if (!MatchesFilePattern(name, handle.namePattern))
            continue;

        if (describeEntry(folder, name, entry->d_type, handle.detail, handle.excluded, rec) == 0)
            return 0;
    }
}

} // namespace

bool MatchesFilePattern(std::string_view name, std::string_view pattern)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    if (matchWildcards(name, pattern))
        return true;
    // As on Windows, a closing ".*" also matches a name without an extension ("photo.*"
    // finds "photo").
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*"
        && name.find('.') == std::string_view::npos)
        return matchWildcards(name, pattern.substr(0, pattern.size() - 2));
    return false;
}

int FindFirst(const std::string& pattern, int attr, TSearchRec& rec, SearchDetail detail)
{
    FindClose(rec);
    const std::size_t slash = pattern.rfind('/');
    const std::string folder
        = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash + 1);
    auto handle = std::make_shared<TSearchRec::Handle>();
    handle->namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    handle->excluded = excludableBits & ~attr;
    handle->detail = detail;
    if (handle->namePattern.empty())
        return ENOENT;
    handle->directory = ::opendir(folder.c_str());
    if (!handle->directory)
        return errno != 0 ? errno : EIO;
    const int result = nextMatch(*handle, rec);
    if (result == 0)
        rec.FindHandle = std::move(handle);
    return result;
}

int FindNext(TSearchRec& rec)
{
    if (!rec.FindHandle)
        return EBADF;
    return nextMatch(*rec.FindHandle, rec);
}

int FindOne(const std::string& folder, const std::string& name, int attr, TSearchRec& rec,
    SearchDetail detail)
{
    FindClose(rec);
    if (name.empty() || isDotEntry(name.c_str()) || name.find('/') != std::string::npos
        || name.find('\0') != std::string::npos)
        return ENOENT;
    const int directory
        = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return errno != 0 ? errno : EIO;
    const int result
        = describeEntry(directory, name.c_str(), DT_UNKNOWN, detail, excludableBits & ~attr, rec);
    ::close(directory);
    return result;
}

void FindClose(TSearchRec& rec)
{
    rec.FindHandle.reset();
}

std::int32_t PackDosDateTime(std::int64_t unixSeconds)
{
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    std::tm local {};
    if (!::localtime_r(&seconds, &local))
        local.tm_year = unixSeconds < 0 ? 0 : 300;
    const int year = local.tm_year + 1900;
    std::uint32_t date;
    std::uint32_t time;
    if (year < 1980) {
        date = (0u << 9) | (1u << 5) | 1u;
        time = 0;
    } else if (year > 2107) {
        date = (127u << 9) | (12u << 5) | 31u;
        time = (23u << 11) | (59u << 5) | 29u;
    } else {
        date = (static_cast<std::uint32_t>(year - 1980) << 9)
            | (static_cast<std::uint32_t>(local.tm_mon + 1) << 5)
            | static_cast<std::uint32_t>(local.tm_mday);
        // A leap second (60) would spill into the minutes; two-second steps hold at most 29.
        const int halfSeconds = local.tm_sec >= 60 ? 29 : local.tm_sec / 2;
        time = (static_cast<std::uint32_t>(local.tm_hour) << 11)
            | (static_cast<std::uint32_t>(local.tm_min) << 5)
            | static_cast<std::uint32_t>(halfSeconds);
    }
    return static_cast<std::int32_t>((date << 16) | time);
}

} // namespace platform
