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
    DosTimePacker packTime;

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
// asked for does not need it. packTime: the search's packer of times, or null for an entry
// looked up alone.
int describeEntry(int folder, const char* name, unsigned char type, SearchDetail detail,
    int excluded, DosTimePacker* packTime, TSearchRec& rec)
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
        rec.Time
            = packTime ? (*packTime)(info.st_mtim.tv_sec) : PackDosDateTime(info.st_mtim.tv_sec);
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

        if (describeEntry(
                folder, name, entry->d_type, handle.detail, handle.excluded, &handle.packTime, rec)
            == 0)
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
    const int result = describeEntry(
        directory, name.c_str(), DT_UNKNOWN, detail, excludableBits & ~attr, nullptr, rec);
    ::close(directory);
    return result;
}

void FindClose(TSearchRec& rec)
{
    rec.FindHandle.reset();
}

namespace {

// A local date and time packed as a DOS date-time, clamped to 1980..2107.
std::int32_t packLocal(int year, int month, int day, int hour, int minute, int second)
{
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
            | (static_cast<std::uint32_t>(month) << 5) | static_cast<std::uint32_t>(day);
        // A leap second (60) would spill into the minutes; two-second steps hold at most 29.
        const int halfSeconds = second >= 60 ? 29 : second / 2;
        time = (static_cast<std::uint32_t>(hour) << 11) | (static_cast<std::uint32_t>(minute) << 5)
            | static_cast<std::uint32_t>(halfSeconds);
    }
    return static_cast<std::int32_t>((date << 16) | time);
}

// Seconds of local time since 1970 (not before it) as a date and time, by the civil calendar.
std::int32_t packLocalSeconds(std::int64_t local)
{
    const std::int64_t days = local / 86400;
    const std::int64_t inDay = local % 86400;
    // Days to a date in the proleptic Gregorian calendar, counted in eras of 400 years from
    // the 1st of March of the year 0.
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = shifted / 146097;
    const std::int64_t ofEra = shifted - era * 146097;
    const std::int64_t yearOfEra = (ofEra - ofEra / 1460 + ofEra / 36524 - ofEra / 146096) / 365;
    const std::int64_t dayOfYear = ofEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month
        = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return packLocal(year, month, day, static_cast<int>(inDay / 3600),
        static_cast<int>(inDay % 3600 / 60), static_cast<int>(inDay % 60));
}

} // namespace

std::int32_t PackDosDateTime(std::int64_t unixSeconds)
{
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    std::tm local {};
    if (!::localtime_r(&seconds, &local))
        local.tm_year = unixSeconds < 0 ? 0 : 300;
    return packLocal(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
        local.tm_min, local.tm_sec);
}

std::int32_t DosTimePacker::operator()(std::int64_t unixSeconds)
{
    // Times from 1970 to past 2107 alone: the rest is clamped, and asked as it comes.
    constexpr std::int64_t lastCounted = std::int64_t { 1 } << 33;
    if (unixSeconds < 0 || unixSeconds >= lastCounted)
        return PackDosDateTime(unixSeconds);
    const std::int64_t hour = unixSeconds / 3600;
    if (hour != m_hour)
        learnHour(hour);
    const std::int64_t local = unixSeconds + m_offset;
    if (!m_steady || local < 0)
        return PackDosDateTime(unixSeconds);
    return packLocalSeconds(local);
}

// The offset holds through the hour when the zone gives it at both ends and the calendar's
// arithmetic with it gives what the zone gives there: a change of offset inside the hour, or a
// zone that counts leap seconds, leaves the hour to the zone.
void DosTimePacker::learnHour(std::int64_t hour)
{
    m_hour = hour;
    m_steady = false;
    const std::time_t first = static_cast<std::time_t>(hour * 3600);
    const std::time_t last = first + 3599;
    std::tm atFirst {}, atLast {};
    if (!::localtime_r(&first, &atFirst) || !::localtime_r(&last, &atLast)
        || atFirst.tm_gmtoff != atLast.tm_gmtoff)
        return;
    m_offset = atFirst.tm_gmtoff;
    m_steady = first + m_offset >= 0 && packLocalSeconds(first + m_offset) == PackDosDateTime(first)
        && packLocalSeconds(last + m_offset) == PackDosDateTime(last);
}

} // namespace platform
