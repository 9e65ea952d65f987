#include "core/RunJournal.h"

#include "core/FileRename.h"
#include "core/FileRenameCalls.h"
#include "core/Platform.h"
#include "core/WriteAll.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

namespace platform {

namespace {

constexpr std::string_view versionLine = "zezizuvoz-journal 2";
constexpr std::string_view versionOneLine = "zezizuvoz-journal 1";
constexpr std::string_view suffix = ".journal";
constexpr std::string_view closedSuffix = ".closed.journal";
constexpr std::string_view settledSuffix = ".settled.journal";
constexpr std::size_t journalsKept = 50;
constexpr std::size_t recordsPerSync = 1000;
// A record holds at most two names of NAME_MAX bytes or a path of PATH_MAX, each escaped to
// three bytes a byte: a longer line was never written by us.
constexpr std::size_t longestLine = 16 << 10;
// Enough to tell the user which files were left; the rest are counted.
constexpr std::size_t leftRenamesNamed = 50;

// Makes every missing folder of path, as mkdir -p does.
std::error_code makeFolders(const std::string& path)
{
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return SystemError(errno);
    }
    return {};
}

std::string pathOf(const std::string& fileName)
{
    return JournalFolder() + "/" + fileName;
}

// The fields of a line, split at single spaces.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t space = line.find(' ', at);
        fields.push_back(line.substr(at, space == std::string_view::npos ? space : space - at));
        if (space == std::string_view::npos)
            return fields;
        at = space + 1;
    }
}

template <typename Number> bool parseNumber(std::string_view text, Number& number)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool parseHex(std::string_view text, std::uint32_t& number)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 16);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

std::uint32_t checksumOf(std::uint32_t previous, std::string_view text)
{
    return static_cast<std::uint32_t>(::crc32(
        previous, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

std::string hex8(std::uint32_t value)
{
    char text[9];
    for (int digit = 7; digit >= 0; --digit, value >>= 4)
        text[digit] = "0123456789abcdef"[value & 0xF];
    text[8] = '\0';
    return text;
}

// A journal's file name split into its key, its sequence number and its state.
struct NameParts {
    std::string key;
    std::uint64_t sequence = 0;
    std::string_view state; // suffix, closedSuffix or settledSuffix
};

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

std::optional<NameParts> partsOf(std::string_view name)
{
    NameParts parts;
    for (const std::string_view state : { settledSuffix, closedSuffix, suffix }) {
        if (endsWith(name, state)) {
            parts.state = state;
            break;
        }
    }
    if (parts.state.empty() || name.front() == '.')
        return std::nullopt;
    const std::string_view key = name.substr(0, name.size() - parts.state.size());
    const std::size_t dash = key.find('-');
    if (dash == std::string_view::npos || !parseNumber(key.substr(0, dash), parts.sequence))
        return std::nullopt;
    parts.key = std::string(key);
    return parts;
}

// The key named by an undo's "undoes" field: version 1 named the whole file.
std::string keyOfField(const std::string& field)
{
    return field.substr(0, field.find('.'));
}

bool syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Leaves the newest keep - 1 journals, to make room for one more.
void removeOldJournals(const std::vector<std::string>& names)
{
    if (names.size() < journalsKept)
        return;
    for (std::size_t at = 0; at + (journalsKept - 1) < names.size(); ++at)
        ::unlink(pathOf(names[at]).c_str());
}

// Renames a journal to the state in newSuffix; the system's reason on failure.
std::error_code changeState(const std::string& fileName, std::string_view newSuffix)
{
    const std::optional<NameParts> parts = partsOf(fileName);
    if (!parts)
        return SystemError(EINVAL);
    if (parts->state == settledSuffix)
        return {};
    const std::string target = parts->key + std::string(newSuffix);
    if (target == fileName)
        return {};
    if (::rename(pathOf(fileName).c_str(), pathOf(target).c_str()) != 0) {
        // Its state changed since it was read: the journal goes by its key.
        const std::string now = errno == ENOENT ? JournalFileOf(parts->key) : std::string();
        if (now.empty() || now == fileName)
            return SystemError(ENOENT);
        return now.find(settledSuffix) != std::string::npos ? std::error_code()
                                                            : changeState(now, newSuffix);
    }
    syncFolder(JournalFolder());
    return {};
}

// The journals that this process owns: a flock of its own conflicts with another descriptor
// of the same process, which must not take them for another copy's.
std::mutex ownedMutex;
std::set<std::string> ownedKeys;

bool ownedHere(const std::string& key)
{
    const std::lock_guard<std::mutex> lock(ownedMutex);
    return ownedKeys.count(key) != 0;
}

// The lock of a journal as long as its contents hold it.
struct Ownership {
    explicit Ownership(int descriptor)
        : fd(descriptor)
    {
    }
    ~Ownership()
    {
        if (!key.empty()) {
            const std::lock_guard<std::mutex> lock(ownedMutex);
            ownedKeys.erase(key);
        }
        ::close(fd);
    }
    Ownership(const Ownership&) = delete;
    Ownership& operator=(const Ownership&) = delete;

    void own(const std::string& ownedKey)
    {
        const std::lock_guard<std::mutex> lock(ownedMutex);
        key = ownedKey;
        ownedKeys.insert(key);
    }

    int fd;
    std::string key;
};

// Reads a journal line by line through a buffer of its own, so that memory stays bounded
// whatever the file holds.
class LineReader {
public:
    explicit LineReader(int fd)
        : m_fd(fd)
    {
    }

    // The next whole line; false at the end (a last line without "\n" was cut by a crash)
    // or on a read error (error set). A line too long is given as overLong.
    bool next(std::string& line, bool& overLong)
    {
        line.clear();
        overLong = false;
        for (;;) {
            if (m_at == m_size && !fill())
                return false;
            const char* start = m_buffer + m_at;
            const void* newline = std::memchr(start, '\n', m_size - m_at);
            const std::size_t count = newline
                ? static_cast<std::size_t>(static_cast<const char*>(newline) - start)
                : m_size - m_at;
            if (!overLong) {
                if (line.size() + count > longestLine) {
                    overLong = true;
                    line.clear();
                } else {
                    line.append(start, count);
                }
            }
            m_at += count;
            if (newline) {
                ++m_at;
                return true;
            }
        }
    }

    int error = 0;

private:
    bool fill()
    {
        for (;;) {
            const ssize_t count = ::read(m_fd, m_buffer, sizeof m_buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                error = errno;
            m_at = 0;
            m_size = count > 0 ? static_cast<std::size_t>(count) : 0;
            return count > 0;
        }
    }

    int m_fd;
    char m_buffer[65536];
    std::size_t m_at = 0;
    std::size_t m_size = 0;
};

// A name field that can only be a name in the run's folder.
std::optional<std::string> nameField(std::string_view field)
{
    std::optional<std::string> name = UnescapeJournalField(field);
    if (!name || name->empty() || *name == "." || *name == ".."
        || name->find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return std::nullopt;
    return name;
}

// Takes one record into the journal; false when it makes no sense, which ends trust there.
bool takeRecord(JournalContents& journal, const std::vector<std::string_view>& fields)
{
    const std::string_view kind = fields[0];
    const bool one = journal.version == 1;
    if (kind == "R" && fields.size() == (one ? 5u : 8u)) {
        JournalEntry entry;
        std::optional<std::string> oldName = nameField(fields[1]);
        std::optional<std::string> newName = nameField(fields[2]);
        if (!oldName || !newName || journal.folder.empty())
            return false;
        entry.oldName = std::move(*oldName);
        entry.newName = std::move(*newName);
        FileIdentity& identity = entry.identity;
        if (!parseNumber(fields[3], identity.device) || !parseNumber(fields[4], identity.inode))
            return false;
        if (!one
            && (!parseNumber(fields[5], identity.size) || identity.size < 0
                || !parseNumber(fields[6], identity.modified)
                || !parseNumber(fields[7], identity.born)))
            return false;
        journal.entries.push_back(std::move(entry));
        journal.lastNamed = static_cast<int>(journal.entries.size()) - 1;
        return true;
    }
    if (kind == "@" && fields.size() == 2 && !one) {
        std::size_t named = 0;
        if (!parseNumber(fields[1], named) || named >= journal.entries.size())
            return false;
        journal.lastNamed = static_cast<int>(named);
        return true;
    }
    if ((kind == "T" || kind == "L" || kind == "P") && fields.size() == 2) {
        std::optional<std::string> name = nameField(fields[1]);
        if (!name || journal.entries.empty() || (one && kind != "T"))
            return false;
        JournalEntry& entry = journal.entries[static_cast<std::size_t>(journal.lastNamed)];
        if (kind == "T")
            entry.temporaryName = *name;
        entry.steps.push_back({ static_cast<StepKind>(kind[0]), std::move(*name) });
        return true;
    }
    if (kind == "F" && fields.size() == 2) {
        const std::optional<std::string> name = nameField(fields[1]);
        if (!name || one)
            return false;
        // The newest rename that went to this temporary name.
        for (std::size_t at = journal.entries.size(); at-- > 0;) {
            const JournalEntry& parked = journal.entries[at];
            if (parked.temporaryName != *name)
                continue;
            JournalEntry entry;
            entry.oldName = *name;
            entry.newName = parked.newName;
            entry.identity = parked.identity;
            entry.finishes = static_cast<int>(at);
            journal.entries.push_back(std::move(entry));
            journal.lastNamed = static_cast<int>(journal.entries.size()) - 1;
            return true;
        }
        return false;
    }
    if (kind == "N" && fields.size() == 1) {
        if (journal.entries.empty())
            return false;
        journal.entries[static_cast<std::size_t>(journal.lastNamed)].attempted = false;
        return true;
    }
    if (kind == "folder" && fields.size() == (one ? 4u : 6u) && journal.folder.empty()) {
        std::optional<std::string> folder = UnescapeJournalField(fields[1]);
        if (!folder || folder->empty() || folder->front() != '/'
            || folder->find('\0') != std::string::npos)
            return false;
        journal.folder = std::move(*folder);
        FileIdentity& identity = journal.folderIdentity;
        identity.folder = true;
        if (!parseNumber(fields[2], identity.device) || !parseNumber(fields[3], identity.inode))
            return false;
        return one
            || (parseNumber(fields[4], identity.born) && (fields[5] == "0" || fields[5] == "1")
                && ((journal.stableInodes = fields[5] == "1"), true));
    }
    if (kind == "time" && fields.size() == 2)
        return parseNumber(fields[1], journal.time);
    if (kind == "pid" && fields.size() == 2) {
        int pid = 0;
        return parseNumber(fields[1], pid);
    }
    if (kind == "undoes" && fields.size() == 2) {
        std::optional<std::string> undoes = UnescapeJournalField(fields[1]);
        if (!undoes || !partsOf(*undoes + (one ? "" : std::string(suffix))))
            return false;
        journal.undoes = keyOfField(*undoes);
        return true;
    }
    if (kind == "end" && fields.size() <= 2) {
        journal.ended = true;
        journal.stopped = fields.size() == 2 && fields[1] == "stopped";
        return true;
    }
    if (kind == "settled" && one) {
        journal.settled = true;
        return true;
    }
    return false;
}

// Notes the damage at line number and, with countLeft, what the rest of the journal would have
// renamed.
void endTrust(JournalContents& journal, JournalDamage damage, int number, LineReader& reader,
    std::string& line, bool overLong, bool countLeft)
{
    journal.damage = damage;
    journal.damagedLine = number;
    if (!countLeft)
        return;
    do {
        if (overLong)
            continue;
        const std::vector<std::string_view> fields = fieldsOf(line);
        if (fields[0] != "R" || fields.size() < 3)
            continue;
        ++journal.leftCount;
        if (journal.leftRenames.size() < leftRenamesNamed)
            journal.leftRenames.push_back({ UnescapeJournalField(fields[1]).value_or("?"),
                UnescapeJournalField(fields[2]).value_or("?") });
    } while (reader.next(line, overLong));
}

FileIdentity identityOf(const struct statx& info)
{
    FileIdentity identity;
    identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    identity.inode = info.stx_ino;
    identity.size = static_cast<std::int64_t>(info.stx_size);
    identity.modified = info.stx_mtime.tv_sec * 1000000000ll + info.stx_mtime.tv_nsec;
    if (info.stx_mask & STATX_BTIME)
        identity.born = info.stx_btime.tv_sec * 1000000000ll + info.stx_btime.tv_nsec;
    identity.folder = S_ISDIR(info.stx_mode);
    return identity;
}

std::optional<FileIdentity> identityAt(int folder, const char* name, int flags)
{
    struct statx info { };
    if (::statx(folder, name, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info)
        != 0)
        return std::nullopt;
    return identityOf(info);
}

std::string identityFields(const FileIdentity& identity)
{
    return std::to_string(identity.device) + " " + std::to_string(identity.inode) + " "
        + std::to_string(identity.size < 0 ? 0 : identity.size) + " "
        + std::to_string(identity.modified) + " " + std::to_string(identity.born);
}

std::int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::string JournalFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return {};
        base = std::string(home) + "/.local/state";
    }
    return base + "/zezizuvoz/journal";
}

std::optional<FileIdentity> IdentityOf(const std::string& name)
{
    return identityAt(AT_FDCWD, name.c_str(), 0);
}

bool HasStableInodes(const std::string& path)
{
    struct statfs info { };
    if (::statfs(path.c_str(), &info) != 0)
        return true;
    constexpr long fuseMagic = 0x65735546;
    constexpr long exfatMagic = 0x2011BAB0;
    // FAT and exFAT drivers number inodes as they meet them; FUSE gives its own node numbers.
    return info.f_type != fuseMagic && info.f_type != MSDOS_SUPER_MAGIC
        && info.f_type != exfatMagic;
}

bool IsSameFile(const FileIdentity& recorded, const FileIdentity& now, bool stableInodes)
{
    if (recorded.folder != now.folder && recorded.size >= 0)
        return false;
    // A journal of version 1 knows device and inode only.
    if (recorded.size < 0)
        return recorded.device == now.device && recorded.inode == now.inode;
    if (stableInodes) {
        if (recorded.device != now.device || recorded.inode != now.inode)
            return false;
        // A reused inode number is another file: born later, or written since.
        if (recorded.born != 0 && now.born != 0)
            return recorded.born == now.born;
        return recorded.folder || (recorded.size == now.size && recorded.modified == now.modified);
    }
    // FAT keeps times to two seconds, exFAT to ten milliseconds; a remount reads them back so.
    constexpr std::int64_t slack = 2000000000;
    const auto near
        = [](std::int64_t a, std::int64_t b) { return a - b <= slack && b - a <= slack; };
    if (recorded.born != 0 && now.born != 0 && !near(recorded.born, now.born))
        return false;
    return (recorded.folder || recorded.size == now.size) && near(recorded.modified, now.modified);
}

std::string EscapeJournalField(const std::string& bytes)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string field;
    field.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > ' ' && byte <= '~' && byte != '%') {
            field += c;
            continue;
        }
        field += '%';
        field += hex[byte >> 4];
        field += hex[byte & 0x0F];
    }
    return field;
}

std::optional<std::string> UnescapeJournalField(std::string_view field)
{
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(field.size());
    for (std::size_t at = 0; at < field.size(); ++at) {
        const auto byte = static_cast<unsigned char>(field[at]);
        if (byte <= ' ' || byte > '~')
            return std::nullopt;
        if (field[at] != '%') {
            bytes += field[at];
            continue;
        }
        if (at + 2 >= field.size() || digit(field[at + 1]) < 0 || digit(field[at + 2]) < 0)
            return std::nullopt;
        bytes += static_cast<char>(digit(field[at + 1]) * 16 + digit(field[at + 2]));
        at += 2;
    }
    return bytes;
}

Result<std::vector<std::string>> JournalFileNames()
{
    std::vector<std::pair<std::uint64_t, std::string>> found;
    const std::string folder = JournalFolder();
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!dir) {
        // No folder (or a file in its place): no journal was ever written there.
        if (folder.empty() || errno == ENOENT || errno == ENOTDIR)
            return std::vector<std::string>();
        return SystemError(errno);
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (const std::optional<NameParts> parts = partsOf(entry->d_name))
            found.push_back({ parts->sequence, entry->d_name });
    }
    ::closedir(dir);
    // By sequence number, not by text: the order stays right whatever width the number has.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& [sequence, name] : found)
        names.push_back(std::move(name));
    return names;
}

std::string JournalFileOf(const std::string& key)
{
    for (const std::string_view state : { suffix, closedSuffix, settledSuffix }) {
        const std::string name = key + std::string(state);
        if (::access(pathOf(name).c_str(), F_OK) == 0)
            return name;
    }
    return {};
}

namespace {

// Whether the journal's last line is a closing record that follows from the line before it. A
// glance trusts that much of a journal it did not read whole.
bool closedAtItsEnd(int fd, int version)
{
    struct stat info { };
    char tail[64];
    if (::fstat(fd, &info) != 0 || info.st_size < 2)
        return false;
    const auto want = static_cast<std::size_t>(std::min<off_t>(info.st_size, sizeof tail));
    if (::pread(fd, tail, want, info.st_size - static_cast<off_t>(want))
        != static_cast<ssize_t>(want))
        return false;
    const std::string_view text(tail, want);
    if (text.back() != '\n')
        return false;
    const std::size_t before = text.rfind('\n', text.size() - 2);
    if (before == std::string_view::npos)
        return false;
    std::string_view record = text.substr(before + 1, text.size() - before - 2);
    if (version == 2) {
        // The line before ends in the chained checksum that this one's follows from.
        std::uint32_t previous = 0;
        std::uint32_t stated = 0;
        if (before < 9 || text[before - 9] != ' ' || record.size() < 9
            || record[record.size() - 9] != ' ' || !parseHex(text.substr(before - 8, 8), previous)
            || !parseHex(record.substr(record.size() - 8), stated))
            return false;
        record.remove_suffix(9);
        if (checksumOf(previous, record) != stated)
            return false;
    }
    return record == "end done" || record == "end stopped";
}

// Reads a journal: whole, or with inPlace given only as far as its first trusted rename that
// may be in place (inPlace tells whether there is one), keeping no more than one entry.
std::optional<JournalContents> readJournal(const std::string& fileName, bool own, bool* inPlace)
{
    const std::optional<NameParts> parts = partsOf(fileName);
    if (!parts)
        return std::nullopt;
    const std::string path = pathOf(fileName);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    JournalContents journal;
    journal.fileName = fileName;
    journal.key = parts->key;
    journal.settled = parts->state == settledSuffix;
    journal.ended = parts->state != suffix;
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        journal.damage = JournalDamage::Unreadable;
        journal.readError = SystemError(errno);
        return journal;
    }
    auto ownership = std::make_shared<Ownership>(fd);
    // The lock of a run in progress; the system drops it when the process dies. This
    // process's own journals are read without it, and are never taken twice.
    const bool ours = ownedHere(parts->key);
    if (ours && own) {
        journal.beingWritten = true;
        return journal;
    }
    if (!ours && ::flock(fd, (own ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        journal.beingWritten = errno == EWOULDBLOCK;
        if (!journal.beingWritten) {
            journal.damage = JournalDamage::Unreadable;
            journal.readError = SystemError(errno);
        }
        return journal;
    }
    struct stat opened { };
    struct stat named { };
    if (own) {
        // Another copy may have changed its state (its name) before the lock was had.
        if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0
            || opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
            return std::nullopt;
        ownership->own(parts->key);
        journal.ownership = ownership;
    }
    if (::fstat(fd, &opened) == 0 && opened.st_size > journalSizeLimit) {
        journal.damage = JournalDamage::TooLarge;
        return journal;
    }

    LineReader reader(fd);
    std::string line;
    bool overLong = false;
    std::uint32_t checksum = 0;
    int number = 0;
    bool inPlaceSeen = false;
    while (reader.next(line, overLong)) {
        ++number;
        if (number == 1) {
            if (!overLong && line == versionOneLine) {
                journal.version = 1;
                continue;
            }
            const std::size_t space = line.rfind(' ');
            if (overLong || space == std::string::npos || line.substr(0, space) != versionLine)
                return std::nullopt;
        }
        if (overLong) {
            endTrust(journal, JournalDamage::BadRecord, number, reader, line, overLong, !inPlace);
            break;
        }
        std::string_view record = line;
        if (journal.version == 2) {
            const std::size_t space = record.rfind(' ');
            std::uint32_t stated = 0;
            if (space == std::string_view::npos || record.size() - space != 9
                || !parseHex(record.substr(space + 1), stated)
                || checksumOf(checksum, record.substr(0, space)) != stated) {
                endTrust(
                    journal, JournalDamage::Checksum, number, reader, line, overLong, !inPlace);
                break;
            }
            checksum = stated;
            record = record.substr(0, space);
        }
        // A glance keeps the last entry alone, and an entry named back (records written ahead
        // of their renames) may be one it let go of: it may be in place, as the whole says.
        if (inPlace && record.substr(0, 2) == "@ " && journal.version == 2) {
            inPlaceSeen = true;
            break;
        }
        if (number > 1 && !takeRecord(journal, fieldsOf(record))) {
            // The entry whose record came last may be missing a step that the bad line held.
            endTrust(journal, JournalDamage::BadRecord, number, reader, line, overLong, !inPlace);
            break;
        }
        journal.lastChecksum = checksum;
        if (inPlace) {
            // Only the last entry can still be marked as not renamed; a temporary name stays.
            // An F record goes back to an entry with a temporary name, where a glance has
            // stopped already, so the entries let go of are never wanted again.
            std::vector<JournalEntry>& entries = journal.entries;
            if (entries.size() > 1) {
                inPlaceSeen = inPlaceSeen || MayBeInPlace(entries.front());
                entries.erase(entries.begin());
                journal.lastNamed = static_cast<int>(entries.size()) - 1;
            }
            inPlaceSeen
                = inPlaceSeen || (!entries.empty() && !entries.back().temporaryName.empty());
            // A journal of version 1 may say at its end that it was undone.
            if (inPlaceSeen && journal.version == 2)
                break;
        }
    }
    if (number == 0 && !reader.error)
        return std::nullopt;
    if (reader.error) {
        journal.damage = JournalDamage::Unreadable;
        journal.readError = SystemError(reader.error);
    }
    if (inPlace) {
        *inPlace
            = inPlaceSeen || (!journal.entries.empty() && MayBeInPlace(journal.entries.back()));
        // Stopped before the end: its last line tells whether the run ended.
        if (inPlaceSeen && journal.version == 2 && !journal.ended)
            journal.ended = closedAtItsEnd(fd, journal.version);
    }
    if (parts->state != suffix)
        journal.ended = true;
    if (journal.folder.empty() && journal.damage == JournalDamage::None)
        journal.damage = JournalDamage::BadRecord;
    return journal;
}

} // namespace

std::optional<JournalContents> ReadJournal(const std::string& fileName, bool own)
{
    return readJournal(fileName, own, nullptr);
}

bool MayBeInPlace(const JournalEntry& entry)
{
    return (entry.attempted && entry.oldName != entry.newName) || !entry.temporaryName.empty();
}

std::optional<JournalGlance> GlanceAtJournal(const std::string& fileName)
{
    const std::optional<NameParts> parts = partsOf(fileName);
    if (!parts)
        return std::nullopt;
    JournalGlance glance;
    glance.fileName = fileName;
    if (parts->state == settledSuffix) {
        glance.settled = glance.ended = true;
        return glance;
    }
    bool inPlace = false;
    const std::optional<JournalContents> read = readJournal(fileName, false, &inPlace);
    if (!read)
        return std::nullopt;
    glance.folder = read->folder;
    glance.undoes = read->undoes;
    glance.version = read->version;
    glance.settled = read->settled;
    glance.ended = read->ended;
    glance.beingWritten = read->beingWritten;
    glance.holdsRenames = inPlace;
    glance.damage = read->damage;
    glance.readError = read->readError;
    glance.needsNothing = !inPlace && !read->beingWritten && read->whole() && read->ended;
    return glance;
}

std::error_code MarkJournalSettled(const std::string& fileName)
{
    return changeState(fileName, settledSuffix);
}

std::error_code MarkJournalEnded(const std::string& fileName)
{
    return changeState(fileName, closedSuffix);
}

// Brings a journal's records to the disk on a thread of its own: one sync takes as long as
// hundreds of renames, which the run makes meanwhile.
class RunJournal::BackgroundSync {
public:
    explicit BackgroundSync(int fd)
        : m_fd(fd)
        , m_thread([this] { run(); })
    {
    }

    ~BackgroundSync() { stop(); }

    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // Asks for the first records (written already) to reach the disk; returns at once.
    void ask(std::size_t records)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_asked = std::max(m_asked, records);
        }
        m_changed.notify_all();
    }

    // Waits until the first records, asked for before, are on the disk; durable learns how many
    // are. A failure stays: after a failed sync the system may call a later one good although
    // the data it lost is gone.
    std::error_code waitFor(std::size_t records, std::size_t& durable)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failure != 0 || m_durable >= records; });
        durable = m_durable;
        return m_failure != 0 ? SystemError(m_failure) : std::error_code();
    }

    std::error_code failure()
    {
        const std::lock_guard lock(m_mutex);
        return m_failure != 0 ? SystemError(m_failure) : std::error_code();
    }

    // Ends the thread once the sync it makes is over; how the syncs went.
    std::error_code stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return failure();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(
                lock, [&] { return m_stopping || (m_failure == 0 && m_asked > m_durable); });
            if (m_stopping)
                return;
            const std::size_t records = m_asked;
            lock.unlock();
            const int failed = internal::fileSystemCalls().syncData(m_fd);
            lock.lock();
            if (failed != 0)
                m_failure = failed;
            else
                m_durable = records;
            m_changed.notify_all();
        }
    }

    int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_asked = 0;
    std::size_t m_durable = 0;
    int m_failure = 0;
    bool m_stopping = false;
    std::thread m_thread; // last: it starts once the rest is made
};

Result<std::unique_ptr<RunJournal>> RunJournal::Start(
    const std::string& folder, const std::string& undoes)
{
    const std::string journals = JournalFolder();
    if (journals.empty())
        return SystemError(ENOENT);
    if (const std::error_code error = makeFolders(journals))
        return error;
    Result<std::vector<std::string>> listed = JournalFileNames();
    if (!listed)
        return listed.error();
    std::vector<std::string> names = std::move(listed).value();
    removeOldJournals(names);

    struct stat identity { };
    if (::stat(folder.c_str(), &identity) != 0)
        return SystemError(errno);
    const std::optional<FileIdentity> folderIdentity = identityAt(AT_FDCWD, folder.c_str(), 0);
    // Past the newest journal's number, whatever the clock says: a journal stamped in the
    // future never hides the runs after it.
    std::uint64_t sequence = static_cast<std::uint64_t>(nowNanoseconds());
    if (!names.empty())
        sequence = std::max(sequence, partsOf(names.back())->sequence + 1);
    int fd = -1;
    std::string fileName;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fileName = std::to_string(sequence + static_cast<std::uint64_t>(attempt)) + "-"
            + std::to_string(::getpid()) + std::string(suffix);
        fd = ::open(pathOf(fileName).c_str(),
            O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            return SystemError(errno);
    }
    if (fd < 0)
        return SystemError(EEXIST);
    // Nobody else has the new file open, so the lock is had at once.
    ::flock(fd, LOCK_EX | LOCK_NB);
    std::unique_ptr<RunJournal> journal(new RunJournal(fd, fileName, 0, true));
    const bool stable = HasStableInodes(folder);
    std::error_code error = journal->write(std::string(versionLine));
    if (!error)
        error = journal->write("folder " + EscapeJournalField(folder) + " "
            + std::to_string(identity.st_dev) + " " + std::to_string(identity.st_ino) + " "
            + std::to_string(folderIdentity ? folderIdentity->born : 0) + " "
            + (stable ? "1" : "0"));
    if (!error)
        error = journal->write("time "
            + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::system_clock::now().time_since_epoch())
                                 .count()));
    if (!error)
        error = journal->write("pid " + std::to_string(::getpid()));
    if (!error && !undoes.empty())
        error = journal->write("undoes " + EscapeJournalField(keyOfField(undoes)));
    // The header reaches the disk before any rename, so every journal found can be read; the
    // folder's entry of the journal too, or a power cut could lose the whole file.
    if (!error)
        error = SystemError(internal::fileSystemCalls().syncData(fd));
    if (error || !syncFolder(journals)) {
        if (!error)
            error = SystemError(errno);
        journal.reset();
        ::unlink(pathOf(fileName).c_str());
        return error;
    }
    return journal;
}

std::unique_ptr<RunJournal> RunJournal::Continue(const JournalContents& journal)
{
    if (!journal.owned() || journal.version != 2 || !journal.whole())
        return nullptr;
    const int fd
        = ::open(pathOf(journal.fileName).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    // A crash may have cut the last line short: the record starts a line of its own, or it
    // would join that line and fail with it.
    struct stat info { };
    char last = '\n';
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1
        && last != '\n' && !internal::WriteAll(fd, "\n")) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<RunJournal>(new RunJournal(fd, journal.fileName, journal.lastChecksum,
        true, journal.entries.size(), static_cast<std::size_t>(std::max(journal.lastNamed, 0))));
}

RunJournal::RunJournal(int fd, std::string fileName, std::uint32_t checksum, bool ownsFd,
    std::size_t renames, std::size_t named)
    : m_fd(fd)
    , m_fileName(std::move(fileName))
    , m_checksum(checksum)
    , m_ownsFd(ownsFd)
    , m_renames(renames)
    , m_named(named)
{
}

RunJournal::~RunJournal()
{
    // The sync's thread ends before its descriptor.
    m_sync.reset();
    if (m_ownsFd)
        ::close(m_fd);
}

std::string SealJournalLine(std::uint32_t& chain, std::string_view record)
{
    chain = checksumOf(chain, record);
    return std::string(record) + " " + hex8(chain) + "\n";
}

void RunJournal::add(std::string_view record)
{
    m_checksum = checksumOf(m_checksum, record);
    m_buffer.append(record).append(" ").append(hex8(m_checksum)).append("\n");
}

// The steps that follow are of the given rename.
void RunJournal::name(std::size_t rename)
{
    if (rename == m_named)
        return;
    add("@ " + std::to_string(rename));
    m_named = rename;
}

std::error_code RunJournal::flush()
{
    // A write cut short leaves whole lines before a cut one, which readers ignore; the chain
    // goes on from what was sealed, as nothing is written after a failure.
    const bool written = internal::WriteAll(m_fd, m_buffer);
    m_buffer.clear();
    return written ? std::error_code() : SystemError(errno);
}

std::error_code RunJournal::write(std::string_view record)
{
    add(record);
    return flush();
}

// The rule of the syncs: at no moment stand more than recordsPerSync renames recorded and not
// on the disk, counting those written ahead. A power cut then leaves at most that many renames
// made that the journal does not know. The sync of a batch is asked for as soon as half that
// many records wait (syncAfter) and made on the sync's thread while the run makes the batch's
// renames; the run waits for it here only where the next records would break the rule. A kill
// loses nothing by this: every record is written on the run's thread before its rename is
// tried, and a written record survives the process; the sync decides only when the disk has it.
std::error_code RunJournal::syncBefore(std::size_t records)
{
    if (m_sync) {
        // A sync that failed stops the run at its next batch of records.
        if (const std::error_code failed = m_sync->failure())
            return failed;
    }
    const std::size_t after = m_recorded + records;
    // The records that must be on the disk before these are written.
    const std::size_t needed
        = after > recordsPerSync ? std::min(m_recorded, after - recordsPerSync) : 0;
    if (needed <= m_durable)
        return {};
    if (!m_sync)
        m_sync = std::make_unique<BackgroundSync>(m_fd);
    if (m_syncAsked < needed) {
        m_sync->ask(m_recorded);
        m_syncAsked = m_recorded;
    }
    return m_sync->waitFor(needed, m_durable);
}

void RunJournal::syncAfter()
{
    if (m_recorded - m_syncAsked < recordsPerSync / 2)
        return;
    if (!m_sync)
        m_sync = std::make_unique<BackgroundSync>(m_fd);
    m_sync->ask(m_recorded);
    m_syncAsked = m_recorded;
}

std::error_code RunJournal::Pending(
    const std::string& oldName, const std::string& newName, const FileIdentity& identity)
{
    return Pending(std::vector<PlannedRename> { { oldName, newName, identity } });
}

std::error_code RunJournal::Pending(const std::vector<PlannedRename>& renames)
{
    if (renames.empty())
        return {};
    if (const std::error_code error = syncBefore(renames.size()))
        return error;
    std::string record;
    for (const PlannedRename& rename : renames) {
        if (rename.step == PlannedStep::FromTemporary) {
            add("F " + EscapeJournalField(rename.oldName));
            continue;
        }
        record.assign("R ");
        record.append(EscapeJournalField(rename.oldName)).append(" ");
        record.append(EscapeJournalField(rename.newName)).append(" ");
        record.append(identityFields(rename.identity.value_or(FileIdentity { 0, 0, 0 })));
        add(record);
        if (rename.step == PlannedStep::ToTemporary)
            add("T " + EscapeJournalField(rename.temporary));
    }
    m_renames += renames.size();
    m_named = m_renames - 1;
    // Counted even when the write fails: part of it may be there.
    m_recorded += renames.size();
    if (const std::error_code error = flush())
        return error;
    syncAfter();
    return {};
}

std::error_code RunJournal::Step(StepKind kind, const std::string& name)
{
    return Step(kind, name, m_named);
}

std::error_code RunJournal::Step(StepKind kind, const std::string& stepName, std::size_t rename)
{
    name(rename);
    return write(std::string(1, static_cast<char>(kind)) + " " + EscapeJournalField(stepName));
}

std::error_code RunJournal::Finishing(const std::string& temporary)
{
    m_named = m_renames++;
    return write("F " + EscapeJournalField(temporary));
}

std::error_code RunJournal::NotRenamed()
{
    return NotRenamed(std::vector<std::size_t> { m_named });
}

std::error_code RunJournal::NotRenamed(const std::vector<std::size_t>& renames)
{
    for (const std::size_t rename : renames) {
        name(rename);
        add("N");
    }
    return flush();
}

std::error_code RunJournal::End(bool stopped)
{
    std::error_code error = write(stopped ? "end stopped" : "end done");
    if (m_sync) {
        if (const std::error_code failed = m_sync->stop(); failed && !error)
            error = failed;
        m_sync.reset();
    }
    if (!error)
        error = SystemError(internal::fileSystemCalls().syncData(m_fd));
    if (error)
        MarkJournalEnded(m_fileName);
    // The run is over: its journal may be undone now, here or by another copy.
    ::flock(m_fd, LOCK_UN);
    return error;
}

RunRecorder::RunRecorder(
    std::string folder, ContinueWithoutJournal continueWithoutJournal, std::string undoes)
    : m_folder(std::move(folder))
    , m_continueWithoutJournal(std::move(continueWithoutJournal))
    , m_undoes(std::move(undoes))
{
}

std::error_code RunRecorder::ready()
{
    if (!m_journal && !m_asked) {
        m_asked = true;
        Result<std::unique_ptr<RunJournal>> started = RunJournal::Start(m_folder, m_undoes);
        if (started)
            m_journal = std::move(started).value();
        else
            m_error = started.error();
        if (!m_journal)
            m_goOnWithout = m_continueWithoutJournal && m_continueWithoutJournal(m_error);
    }
    if (m_journal || m_goOnWithout)
        return {};
    // A start that failed says why; a journal that went missing without a reason still stops.
    return m_error ? m_error : SystemError(EIO);
}

std::error_code RunRecorder::keep(std::error_code error)
{
    if (error && !m_error)
        m_error = error;
    return error;
}

namespace {

// How many planned renames one write records ahead, and how far ahead a rename asked for is
// looked for among them.
constexpr std::size_t recordsAhead = 500;
constexpr std::size_t plannedLookAhead = 64;

} // namespace

void RunRecorder::Plan(std::vector<PlannedRename> renames)
{
    if (m_nextPlanned == m_planned.size()) {
        m_planned.clear();
        m_nextPlanned = m_recordedAhead = 0;
    }
    m_planned.reserve(m_planned.size() + renames.size());
    for (PlannedRename& rename : renames) {
        // A name that no rename takes would make a record that readers refuse; a cycle's second
        // step learns its old name, the temporary name, from its first.
        if ((rename.step == PlannedStep::FromTemporary || IsValidFileName(rename.oldName))
            && IsValidFileName(rename.newName))
            m_planned.push_back({ std::move(rename), std::nullopt });
    }
}

std::error_code RunRecorder::Record(const std::string& oldName, const std::string& newName)
{
    return record(oldName, newName, nullptr);
}

std::error_code RunRecorder::Record(
    const std::string& oldName, const std::string& newName, const FileIdentity& identity)
{
    return record(oldName, newName, &identity);
}

std::error_code RunRecorder::record(
    const std::string& oldName, const std::string& newName, const FileIdentity* identity)
{
    if (const std::error_code stop = ready())
        return stop;
    m_currentIdentity.reset();
    m_currentParks = false;
    m_currentTemporary.clear();
    if (!m_journal)
        return {};
    const std::size_t end = std::min(m_planned.size(), m_nextPlanned + plannedLookAhead);
    std::size_t at = m_nextPlanned;
    while (at < end
        && (m_planned[at].rename.step == PlannedStep::FromTemporary
            || m_planned[at].rename.oldName != oldName || m_planned[at].rename.newName != newName))
        ++at;
    if (at < end) {
        // The planned renames before it were skipped: refused before any record was needed.
        if (const std::error_code error = keep(notMade(m_nextPlanned, at)))
            return error;
        m_nextPlanned = at;
        Planned& planned = m_planned[at];
        if (identity && !planned.rename.identity)
            planned.rename.identity = *identity;
        if (!planned.record) {
            if (const std::error_code error = keep(recordAhead(at)))
                return error;
        }
        m_current = *planned.record;
        m_currentIdentity = planned.rename.identity;
        m_currentParks = planned.rename.step == PlannedStep::ToTemporary;
        if (m_currentParks)
            m_currentTemporary = planned.rename.temporary;
        ++m_nextPlanned;
        return {};
    }
    // Not planned (a name the user gave): records written ahead would stand before it, yet
    // their renames come after it, and an undo goes by the order of the records. They are
    // marked as not happened and written again in their turn.
    if (const std::error_code error = keep(notMade(m_nextPlanned, m_recordedAhead)))
        return error;
    for (std::size_t ahead = m_nextPlanned; ahead < m_recordedAhead; ++ahead)
        m_planned[ahead].record.reset();
    m_recordedAhead = m_nextPlanned;
    m_current = m_journal->renames();
    m_currentIdentity = identity ? *identity : IdentityOf(oldName);
    return keep(
        m_journal->Pending(oldName, newName, m_currentIdentity.value_or(FileIdentity { 0, 0, 0 })));
}

std::error_code RunRecorder::recordAhead(std::size_t at)
{
    std::vector<PlannedRename> batch;
    const std::size_t end = std::min(m_planned.size(), at + recordsAhead);
    batch.reserve(end - at);
    std::size_t next = at;
    for (; next < end; ++next) {
        PlannedRename& rename = m_planned[next].rename;
        if (rename.step == PlannedStep::FromTemporary) {
            // Its record names the temporary name of its cycle's first step, whose record
            // stands before it.
            if (rename.oldName.empty())
                rename.oldName = m_cycleTemporary;
            if (rename.oldName.empty())
                break;
            batch.push_back(rename);
            continue;
        }
        if (!rename.identity) {
            rename.identity = IdentityOf(rename.oldName);
            // A name that only an earlier rename of the batch makes (a temporary name) is
            // read when its turn comes; only the first of a batch is recorded without it.
            if (!rename.identity && next > at)
                break;
        }
        if (rename.step == PlannedStep::ToTemporary) {
            rename.temporary = NewTemporaryName();
            m_cycleTemporary = rename.temporary;
        }
        batch.push_back(rename);
    }
    const std::size_t first = m_journal->renames();
    if (const std::error_code error = m_journal->Pending(batch))
        return error;
    for (std::size_t made = at; made < next; ++made)
        m_planned[made].record = first + (made - at);
    m_recordedAhead = next;
    return {};
}

std::error_code RunRecorder::notMade(std::size_t from, std::size_t to)
{
    std::vector<std::size_t> records;
    for (std::size_t at = from; at < to && at < m_planned.size(); ++at)
        if (m_planned[at].record)
            records.push_back(*m_planned[at].record);
    return records.empty() ? std::error_code() : m_journal->NotRenamed(records);
}

bool RunRecorder::Finishing(const std::string& temporary)
{
    m_currentIdentity.reset();
    m_currentParks = false;
    m_currentTemporary.clear();
    if (!m_journal)
        return true;
    const std::size_t end = std::min(m_planned.size(), m_nextPlanned + plannedLookAhead);
    std::size_t at = m_nextPlanned;
    while (at < end && m_planned[at].rename.step != PlannedStep::FromTemporary)
        ++at;
    if (at < end) {
        // The rest of the cycle was skipped: the run stopped, or a rename of it was left.
        if (keep(notMade(m_nextPlanned, at)))
            return false;
        m_nextPlanned = at + 1;
        Planned& planned = m_planned[at];
        if (!planned.record) {
            planned.rename.oldName = temporary;
            if (keep(recordAhead(at)))
                return false;
        }
        if (planned.rename.oldName == temporary) {
            m_current = *planned.record;
            return true;
        }
        // Written ahead with a name that the first step could not take: it did not happen.
        if (keep(m_journal->NotRenamed(std::vector<std::size_t> { *planned.record })))
            return false;
    }
    // Made before the renames recorded ahead, yet shares no name with them: it may stand after
    // their records.
    m_current = m_journal->renames();
    return !keep(m_journal->Finishing(temporary));
}

StepRecorder RunRecorder::Steps()
{
    if (!m_journal)
        return {};
    return [this](StepKind kind, const std::string& name) {
        if (kind == StepKind::Temporary && m_currentParks) {
            m_cycleTemporary = name;
            // Recorded with its rename.
            if (name == m_currentTemporary) {
                m_currentTemporary.clear();
                return std::error_code();
            }
        }
        return keep(m_journal->Step(kind, name, m_current));
    };
}

std::error_code RunRecorder::NotRenamed()
{
    return m_journal ? keep(m_journal->NotRenamed(std::vector<std::size_t> { m_current }))
                     : std::error_code();
}

std::error_code RunRecorder::End(bool stopped)
{
    if (!m_journal)
        return {};
    // The renames recorded ahead that the run did not reach.
    keep(notMade(m_nextPlanned, m_recordedAhead));
    m_planned.clear();
    m_nextPlanned = m_recordedAhead = 0;
    return keep(m_journal->End(stopped));
}

} // namespace platform
