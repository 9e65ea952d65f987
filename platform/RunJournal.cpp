/*
 * Implements the journal on both sides: appending a run's records to a log file, and parsing such
 * a file back into entries. RunRecorder drives a run: its first Pending call starts a RunJournal,
 * and later Temporary, NotRenamed and End calls add lines that refer to the record before them, so
 * call order carries meaning. Reading replays those lines from top to bottom into one
 * JournalContents. The two sides share the field escaping, the version line and an flock on the
 * file, which tells a reader whether the writer is still at work. Free functions append closing
 * lines to journals whose writer is gone.
 */
#include "platform/RunJournal.h"

#include "platform/Platform.h"
#include "platform/WriteAll.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

// ReadJournal compares the whole first line with this, so changing it makes every journal already
// on disk unreadable.
constexpr std::string_view versionLine = "zezizuvoz-journal 1";
constexpr std::string_view suffix = ".journal";
// Counts the journal about to be created, which is why pruning goes down to one less.
constexpr std::size_t journalsKept = 50;
constexpr int recordsPerSync = 1000;

// Makes every missing folder of path, as mkdir -p does.
std::error_code makeFolders(const std::string& path)
{
    // Starting at 1 skips the empty prefix before a leading slash. For "/a/b" the prefixes tried
    // are "/a" at 2 and "/a/b" at 4, the end of the string.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        // EEXIST is the normal case for the upper folders, so it does not end the walk.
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
    // The result has at least one element, even for an empty line, so callers may read element 0
    // unchecked. Two spaces in a row give an empty field between them, which keeps the later
    // fields at their positions when a name is empty.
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
    // The number must fill the whole field: "12x" is refused although its digits parse. Text
    // without leading digits, or a number out of range, leaves the target as it was.
    return error == std::errc() && end == text.data() + text.size();
}

std::uint64_t stampNow()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

bool syncFolder(const std::string& folder)
{
    // Syncing a file does not by itself make its name in the folder durable; that takes an fsync
    // on the folder's own descriptor.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Leaves the newest keep - 1 journals, to make room for one more.
void removeOldJournals()
{
    std::vector<std::string> names = JournalFileNames();
    if (names.size() < journalsKept)
        return;
    // The names come oldest first, so cutting the tail off the list leaves the ones to delete.
    // With 52 journals, 52 - 49 = 3 names remain and are unlinked.
    names.resize(names.size() - (journalsKept - 1));
    for (const std::string& name : names)
        ::unlink(pathOf(name).c_str());
}

} // namespace

std::string JournalFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    // A relative path counts as unset, here and for HOME below. An empty result means there is no
    // place for journals: Start reports ENOENT and JournalFileNames returns an empty list.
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

std::string EscapeJournalField(const std::string& bytes)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string field;
    field.reserve(bytes.size());
    for (const char c : bytes) {
        // A plain char may be negative, which would break the range test and index outside the hex
        // table.
        const auto byte = static_cast<unsigned char>(c);
        // Escaping the space keeps one name one field, and escaping "%" keeps decoding
        // unambiguous: "a b%" becomes "a%20b%25".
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

std::string UnescapeJournalField(const std::string& field)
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
        // A "%" without two upper-case hex digits after it is kept as it stands. In "%2F" the
        // digits give 2 * 16 + 15 = 47, the slash.
        if (field[at] == '%' && at + 2 < field.size() && digit(field[at + 1]) >= 0
            && digit(field[at + 2]) >= 0) {
            bytes += static_cast<char>(digit(field[at + 1]) * 16 + digit(field[at + 2]));
            at += 2;
            continue;
        }
        bytes += field[at];
    }
    return bytes;
}

std::vector<std::string> JournalFileNames()
{
    std::vector<std::string> names;
    const std::string folder = JournalFolder();
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // The name must be longer than the suffix, so a bare ".journal" does not count.
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix
            && name.front() != '.')
            names.emplace_back(name);
    }
    ::closedir(dir);
    // The stamps have one width until the year 2286, so the names sort by age.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<JournalContents> ReadJournal(const std::string& fileName)
{
    // O_NONBLOCK keeps the open from waiting if a pipe stands under that name.
    const int fd = ::open(pathOf(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    // The lock of a run in progress: the system drops it when the process dies, however.
    const bool beingWritten = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    std::string content;
    char buffer[65536];
    for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (count < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);

    JournalContents journal;
    journal.fileName = fileName;
    journal.beingWritten = beingWritten;
    std::string_view rest = content;
    bool first = true;
    // Only whole lines count: the last one may have been cut short by a crash.
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
         rest.remove_prefix(end + 1)) {
        const std::string_view line = rest.substr(0, end);
        if (first) {
            // Another first line means another format, so nothing after it is interpreted.
            if (line != versionLine)
                return std::nullopt;
            first = false;
            continue;
        }
        // Each kind is checked with the number of fields it needs before they are read. Lines that
        // match no branch, such as the pid line, are skipped without failing the journal.
        const std::vector<std::string_view> fields = fieldsOf(line);
        const std::string_view kind = fields[0];
        if (kind == "R" && fields.size() == 5) {
            JournalEntry entry;
            entry.oldName = UnescapeJournalField(std::string(fields[1]));
            entry.newName = UnescapeJournalField(std::string(fields[2]));
            // An entry without a readable device and inode is dropped, since it could not be
            // matched to a file.
            if (parseNumber(fields[3], entry.device) && parseNumber(fields[4], entry.inode))
                journal.entries.push_back(std::move(entry));
        } else if (kind == "T" && fields.size() == 2 && !journal.entries.empty()) {
            journal.entries.back().temporaryName = UnescapeJournalField(std::string(fields[1]));
        } else if (kind == "N" && !journal.entries.empty()) {
            // Entries start out as attempted, so a run that died between its record and the rename
            // still shows that rename as one that may have happened.
            journal.entries.back().attempted = false;
        } else if (kind == "folder" && fields.size() == 4) {
            journal.folder = UnescapeJournalField(std::string(fields[1]));
            parseNumber(fields[2], journal.folderDevice);
            parseNumber(fields[3], journal.folderInode);
        } else if (kind == "time" && fields.size() == 2) {
            parseNumber(fields[1], journal.time);
        } else if (kind == "undoes" && fields.size() == 2) {
            journal.undoes = UnescapeJournalField(std::string(fields[1]));
        } else if (kind == "end") {
            journal.ended = true;
            // "end done" sets only ended; "end stopped" sets both flags.
            journal.stopped = fields.size() == 2 && fields[1] == "stopped";
        } else if (kind == "settled") {
            journal.settled = true;
        }
    }
    // Not even one whole line was found, as in an empty file.
    if (first)
        return std::nullopt;
    return journal;
}

namespace {

std::error_code appendLine(const std::string& fileName, std::string_view line)
{
    // Reading is needed for the look at the last byte, while O_APPEND puts the record at the end.
    const int fd = ::open(pathOf(fileName).c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return SystemError(errno);
    // A crash may have cut the last line short: the record starts a line of its own, or it
    // would join that line and be ignored with it.
    struct stat info { };
    // The preset stands for "nothing to repair": an empty file gets no extra line break, and
    // neither does one whose last byte cannot be read.
    char last = '\n';
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) != 1)
        last = '\n';
    const std::string record = (last == '\n' ? "" : "\n") + std::string(line);
    const bool written = internal::WriteAll(fd, record) && ::fdatasync(fd) == 0;
    // Taken before close, which may overwrite errno.
    const int reason = errno;
    ::close(fd);
    return written ? std::error_code() : SystemError(reason);
}

} // namespace

std::error_code MarkJournalSettled(const std::string& fileName)
{
    return appendLine(fileName, "settled\n");
}

std::error_code MarkJournalEnded(const std::string& fileName)
{
    // Writes the same line as End(true), so a reader sees a crashed run and a stopped one alike.
    return appendLine(fileName, "end stopped\n");
}

std::unique_ptr<RunJournal> RunJournal::Start(
    const std::string& folder, std::error_code& error, const std::string& undoes)
{
    const std::string journals = JournalFolder();
    if (journals.empty()) {
        error = SystemError(ENOENT);
        return nullptr;
    }
    if ((error = makeFolders(journals)))
        return nullptr;
    // Pruning comes before the new file exists, so at most 49 old journals and this one remain.
    removeOldJournals();

    // The folder's identity is read before the file is created, so a missing folder leaves no
    // journal behind.
    struct stat identity { };
    if (::stat(folder.c_str(), &identity) != 0) {
        error = SystemError(errno);
        return nullptr;
    }
    int fd = -1;
    std::string fileName;
    // O_EXCL refuses a name already taken. Each further attempt takes a new stamp, so the name
    // changes; any other error ends the search at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fileName = std::to_string(stampNow() + static_cast<std::uint64_t>(attempt)) + "-"
            + std::to_string(::getpid()) + std::string(suffix);
        fd = ::open(pathOf(fileName).c_str(),
            O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) {
            error = SystemError(errno);
            return nullptr;
        }
    }
    if (fd < 0) {
        error = SystemError(EEXIST);
        return nullptr;
    }
    // Nobody else has the new file open, so the lock is had at once.
    ::flock(fd, LOCK_EX | LOCK_NB);
    // From here the object owns the descriptor, and its destructor closes it on every way out. The
    // constructor is private, so std::make_unique could not call it.
    std::unique_ptr<RunJournal> journal(new RunJournal(fd, fileName));
    std::string header = std::string(versionLine) + "\nfolder " + EscapeJournalField(folder) + " "
        + std::to_string(identity.st_dev) + " " + std::to_string(identity.st_ino) + "\ntime "
        + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch())
                             .count())
        + "\npid " + std::to_string(::getpid()) + "\n";
    if (!undoes.empty())
        header += "undoes " + EscapeJournalField(undoes) + "\n";
    // The header reaches the disk before any rename, so every journal found can be read; the
    // folder's entry of the journal too, or a power cut could lose the whole file.
    if ((error = journal->write(header)) || ::fdatasync(fd) != 0 || !syncFolder(journals)) {
        // A failed write has already set error; otherwise the reason comes from the sync step that
        // failed.
        if (!error)
            error = SystemError(errno);
        // Closes the file before its name is removed, so a failed start leaves no half-made
        // journal to be found.
        journal.reset();
        ::unlink(pathOf(fileName).c_str());
        return nullptr;
    }
    return journal;
}

RunJournal::RunJournal(int fd, std::string fileName)
    : m_fd(fd)
    , m_fileName(std::move(fileName))
{
}

// Closing also drops the lock. Without an earlier End the file has no end line, and a reader finds
// it neither being written nor ended, the mark of a run cut short.
RunJournal::~RunJournal()
{
    ::close(m_fd);
}

std::error_code RunJournal::write(const std::string& line)
{
    if (!internal::WriteAll(m_fd, line))
        return SystemError(errno);
    return {};
}

std::error_code RunJournal::Pending(const std::string& oldName, const std::string& newName,
    std::uint64_t device, std::uint64_t inode)
{
    // The sync covers the records before this one: the 1,001st call first brings the previous
    // 1,000 to the disk, then writes its own. If the sync fails, nothing is written and the count
    // stays, so the next call tries again.
    if (m_unsynced >= recordsPerSync) {
        if (::fdatasync(m_fd) != 0)
            return SystemError(errno);
        m_unsynced = 0;
    }
    ++m_unsynced;
    return write("R " + EscapeJournalField(oldName) + " " + EscapeJournalField(newName) + " "
        + std::to_string(device) + " " + std::to_string(inode) + "\n");
}

std::error_code RunJournal::Temporary(const std::string& temporaryName)
{
    // Not counted towards the batch; it reaches the disk with the next sync.
    return write("T " + EscapeJournalField(temporaryName) + "\n");
}

std::error_code RunJournal::NotRenamed()
{
    return write("N\n");
}

std::error_code RunJournal::End(bool stopped)
{
    // The order matters: the end line is written and synced before the lock goes, so whoever gets
    // the lock finds a finished journal. On failure the lock stays until the object is destroyed.
    if (const std::error_code error = write(stopped ? "end stopped\n" : "end done\n"))
        return error;
    if (::fdatasync(m_fd) != 0)
        return SystemError(errno);
    // The run is over: its journal may be undone now, here or by another copy.
    ::flock(m_fd, LOCK_UN);
    return {};
}

RunRecorder::RunRecorder(
    std::string folder, ContinueWithoutJournal continueWithoutJournal, std::string undoes)
    : m_folder(std::move(folder))
    , m_continueWithoutJournal(std::move(continueWithoutJournal))
    , m_undoes(std::move(undoes))
{
}

bool RunRecorder::ready()
{
    // The start is tried once per recorder. After a failure m_asked keeps later calls from trying
    // or asking again, and they repeat the stored answer. An empty callback counts as a no.
    if (!m_journal && !m_asked) {
        m_asked = true;
        m_journal = RunJournal::Start(m_folder, m_error, m_undoes);
        if (!m_journal)
            m_goOnWithout = m_continueWithoutJournal && m_continueWithoutJournal(m_error);
    }
    return m_journal || m_goOnWithout;
}

bool RunRecorder::Pending(const std::string& oldName, const std::string& newName)
{
    struct stat info { };
    // lstat identifies a link itself rather than its target, as it is the link that gets renamed.
    // If it fails, the record is still made, with device and inode 0.
    if (::lstat(oldName.c_str(), &info) != 0)
        info = {};
    return Pending(oldName, newName, info.st_dev, info.st_ino);
}

bool RunRecorder::Pending(const std::string& oldName, const std::string& newName,
    std::uint64_t device, std::uint64_t inode)
{
    if (!ready())
        return false;
    // The run goes on without a journal by choice, so there is nothing to record and nothing to
    // stop for.
    if (!m_journal)
        return true;
    if (const std::error_code error = m_journal->Pending(oldName, newName, device, inode)) {
        m_error = error;
        return false;
    }
    return true;
}

std::error_code RunRecorder::Temporary(const std::string& temporaryName)
{
    // Success, so that a run without a journal can still rename in two steps.
    if (!m_journal)
        return {};
    const std::error_code error = m_journal->Temporary(temporaryName);
    if (error)
        m_error = error;
    return error;
}

void RunRecorder::NotRenamed()
{
    if (m_journal)
        m_journal->NotRenamed();
}

void RunRecorder::End(bool stopped)
{
    // Does not go through ready(), so ending a run that renamed nothing neither creates a journal
    // nor asks.
    if (m_journal)
        m_journal->End(stopped);
}

} // namespace platform
