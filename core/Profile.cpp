#include "core/Profile.h"

#include "core/Platform.h"
#include "core/Result.h"
#include "core/Text.h"
#include "core/WriteAll.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

std::string_view trimBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool sameName(std::string_view first, std::string_view second)
{
    return CompareText(first, second) == 0;
}

// One line of the file: its text without the line end and where, if it holds a key, the key
// and the value begin.
struct Line {
    std::string_view text; // as stored, without "\n" and a "\r" before it
    std::string_view ending; // what followed text: "\n", "\r\n" or nothing at the end
    std::string_view parsed; // text without a byte order mark
    bool isSection = false;
    std::string_view name; // section or key name, trimmed
    std::size_t valueStart = 0;

    Line(std::string_view stored, std::string_view end, bool first)
        : text(stored)
        , ending(end)
        , parsed(stored)
    {
        if (first && parsed.substr(0, byteOrderMark.size()) == byteOrderMark)
            parsed.remove_prefix(byteOrderMark.size());
        const std::string_view trimmed = trimBlanks(parsed);
        if (trimmed.size() >= 2 && trimmed.front() == '[') {
            const std::size_t close = trimmed.find(']');
            if (close != std::string_view::npos) {
                isSection = true;
                name = trimBlanks(trimmed.substr(1, close - 1));
                return;
            }
        }
        const std::size_t equals = parsed.find('=');
        if (equals == std::string_view::npos)
            return;
        name = trimBlanks(parsed.substr(0, equals));
        valueStart = (text.size() - parsed.size()) + equals + 1;
    }
    bool isKey() const { return !isSection && !name.empty(); }
    bool isBlank() const { return trimBlanks(parsed).empty(); }
};

// Calls visit(line) for every line of content in order until it returns false.
template <typename Visit> void forEachLine(std::string_view content, Visit visit)
{
    std::size_t at = 0;
    bool first = true;
    while (at < content.size()) {
        std::size_t end = content.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? content.size() : end + 1;
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view text = content.substr(at, end - at);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        const std::string_view ending = content.substr(at + text.size(), next - at - text.size());
        if (!visit(Line(text, ending, first)))
            return;
        first = false;
        at = next;
    }
}

// Reading takes the value as Windows does: without the blanks around it and without a pair
// of double quotes around it. Writing adds such quotes where reading would lose something.
std::string_view decodedValue(std::string_view stored)
{
    std::string_view value = trimBlanks(stored);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string encodedValue(std::string_view value)
{
    const bool loses = !value.empty()
        && (value.front() == ' ' || value.front() == '\t' || value.back() == ' '
            || value.back() == '\t'
            || (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
    if (!loses)
        return std::string(value);
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '"';
    quoted += value;
    quoted += '"';
    return quoted;
}

// Settings are a few lines; a bigger file is not one of ours, and reading it whole at every
// start (gigabytes, several times) would stall the program.
constexpr std::size_t maximumFileSize = 1 << 20;

// The whole file; an error when there is none, it is not a regular file that can be read, or
// it is larger than settings can be (EFBIG). A pipe or a device in its place must not block the
// program, hence O_NONBLOCK and the check.
Result<std::string> readFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return SystemError(errno);
    const auto fail = [fd](int error) {
        ::close(fd);
        return SystemError(error);
    };
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (static_cast<std::size_t>(info.st_size) > maximumFileSize)
        return fail(EFBIG);
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        if (content.size() > maximumFileSize)
            return fail(EFBIG); // it grew while being read
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return content;
}

// The stored value of key in the first section of that name; false when either is missing.
// The first of two equal keys counts.
bool findValue(std::string_view content, std::string_view section, std::string_view key,
    std::string_view& value)
{
    bool inSection = false;
    bool found = false;
    forEachLine(content, [&](const Line& line) {
        if (line.isSection) {
            if (inSection)
                return false;
            inSection = sameName(line.name, section);
            return true;
        }
        if (inSection && line.isKey() && sameName(line.name, key)) {
            value = line.text.substr(line.valueStart);
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

bool readValue(
    const std::string& section, const std::string& key, const std::string& file, std::string& value)
{
    const Result<std::string> content = readFile(file);
    if (!content)
        return false;
    std::string_view stored;
    if (!findValue(*content, trimBlanks(section), trimBlanks(key), stored))
        return false;
    stored = decodedValue(stored);
    // The value goes into a C buffer: a NUL byte ends it there.
    value.assign(stored.substr(0, stored.find('\0')));
    return true;
}

// content with key set to value: in place, else at the end of the first section of that
// name, else in a new section at the end. Lines that the change does not touch keep their
// bytes, line ends included; new lines end in "\n", and so does a last line that had none.
std::string rewritten(std::string_view content, std::string_view section, std::string_view key,
    std::string_view value)
{
    std::string result;
    result.reserve(content.size() + section.size() + key.size() + value.size() + 8);
    const auto keyLine = [&] { return std::string(key) + "=" + std::string(value) + "\n"; };
    bool inSection = false;
    bool sawSection = false;
    bool done = false;
    std::size_t insertAt = 0; // after the section's last line that is not blank
    const auto appendLine = [&](const Line& line) {
        result.append(line.text).append(line.ending.empty() ? std::string_view("\n") : line.ending);
    };
    const auto addToSection = [&] {
        result.insert(insertAt, keyLine());
        done = true;
        inSection = false;
    };
    forEachLine(content, [&](const Line& line) {
        if (!done && line.isSection) {
            if (inSection) {
                addToSection();
            } else if (!sawSection && sameName(line.name, section)) {
                inSection = sawSection = true;
                appendLine(line);
                insertAt = result.size();
                return true;
            }
        }
        if (inSection && line.isKey() && sameName(line.name, key)) {
            result.append(line.text.substr(0, line.valueStart)).append(value);
            result.append(line.ending.empty() ? std::string_view("\n") : line.ending);
            done = true;
            inSection = false;
            return true;
        }
        appendLine(line);
        if (inSection && !line.isBlank())
            insertAt = result.size();
        return true;
    });
    if (inSection)
        addToSection();
    if (!sawSection)
        result.append("[").append(section).append("]\n").append(keyLine());
    return result;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Named temporaries are "<name>.tmp<pid>-<n>"; those of processes that are gone were left by
// a crash or a kill and are removed, so they never pile up.
void removeTemporariesOfDeadProcesses(const std::string& path)
{
    const std::string prefix = baseNameOf(path) + ".tmp";
    const std::string folder = folderOf(path);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, prefix.size()) != prefix)
            continue;
        // "<pid>-<n>" and nothing else.
        const std::string_view rest = name.substr(prefix.size());
        long owner = 0;
        unsigned long number = 0;
        const auto [dash, pidError]
            = std::from_chars(rest.data(), rest.data() + rest.size(), owner);
        if (pidError != std::errc() || owner <= 0 || owner > INT_MAX
            || dash == rest.data() + rest.size() || *dash != '-')
            continue;
        const auto [end, numberError]
            = std::from_chars(dash + 1, rest.data() + rest.size(), number);
        if (numberError != std::errc() || end != rest.data() + rest.size())
            continue;
        if (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH)
            continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// A file to write the new content into that is already in the folder but has no name yet
// (O_TMPFILE): a crash before it is linked leaves nothing behind. -1 where the file system
// cannot make one.
int openUnnamedFile(const std::string& path)
{
#ifdef O_TMPFILE
    return ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)path;
    return -1;
#endif
}

// Gives the written unnamed file a temporary name for the rename over path (linkat refuses
// to replace); false where /proc is not there to name the descriptor.
bool nameUnnamedFile(int fd, const std::string& temporary)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Writes content to a new file beside path and renames it over path, so that a reader or a
// crash sees the old file or the new one, never a part. The new file is written unnamed where
// the file system allows it and named only for the instant of the rename.
bool replaceFile(const std::string& path, std::string_view content, const struct stat* old)
{
    static unsigned counter = 0;
    const auto temporaryName = [&] {
        return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    };
    std::string temporary;
    int fd = openUnnamedFile(path);
    const bool unnamed = fd >= 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool written = internal::WriteAll(fd, content);
    if (written && old)
        written = ::fchmod(fd, old->st_mode & 07777) == 0;
    written = written && ::fsync(fd) == 0;
    if (written && unnamed) {
        written = false;
        for (int attempt = 0; attempt < 100 && !written; ++attempt) {
            temporary = temporaryName();
            written = nameUnnamedFile(fd, temporary);
            if (!written && errno != EEXIST)
                break;
        }
    }
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    return false;
}

// Holds an exclusive lock on "<path>.lock" while it lives, so that two copies of the program
// never both read the old file and each write back only their own change. Readers take no
// lock: the rename shows them the old file or the new one.
class WriteLock {
public:
    explicit WriteLock(const std::string& path)
        : m_fd(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666))
    {
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
            }
        }
    }
    ~WriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool canBeName(std::string_view name, std::string_view forbidden)
{
    return !name.empty() && name.find_first_of(forbidden) == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

bool writeValue(const std::string& section, const std::string& key, const std::string& value,
    const std::string& file)
{
    // What the file's lines cannot hold is refused rather than written as something else:
    // a line break in a value would start a line of its own.
    const std::string_view sectionName = trimBlanks(section);
    const std::string_view keyName = trimBlanks(key);
    if (!canBeName(sectionName, "]\r\n") || !canBeName(keyName, "=\r\n") || keyName.front() == '['
        || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return false;

    // A settings file that is a link stays one: the file it points at is replaced.
    std::string path = file;
    struct stat info { };
    const bool exists = ::lstat(file.c_str(), &info) == 0;
    if (exists && S_ISLNK(info.st_mode)) {
        char* resolved = ::realpath(file.c_str(), nullptr);
        if (!resolved)
            return false;
        path = resolved;
        std::free(resolved);
        if (::stat(path.c_str(), &info) != 0)
            return false;
    }

    const WriteLock lock(path);
    if (!lock.held())
        return false;
    // The file as it is now, under the lock: another copy may have replaced it meanwhile.
    const bool present = ::stat(path.c_str(), &info) == 0;
    // A file that the user may not write is not replaced, though the folder would allow it.
    if (present && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    const Result<std::string> content = readFile(path);
    if (!content && content.error() != std::errc::no_such_file_or_directory)
        return false; // never replace what could not be read
    removeTemporariesOfDeadProcesses(path);
    return replaceFile(path,
        rewritten(content ? *content : std::string(), sectionName, keyName, encodedValue(value)),
        present ? &info : nullptr);
}

} // namespace

int GetPrivateProfileInt(
    const std::string& section, const std::string& key, int defaultValue, const std::string& file)
{
    std::string stored;
    if (!readValue(section, key, file, stored))
        return defaultValue;
    const std::string_view value = trimBlanks(stored);
    // A sign and leading digits; the rest of the value does not count. A value without
    // digits, or beyond the range of int, gives the default.
    std::size_t at = 0;
    const bool negative = !value.empty() && value[0] == '-';
    if (!value.empty() && (value[0] == '-' || value[0] == '+'))
        ++at;
    long long number = 0;
    const std::size_t digitsStart = at;
    for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
        number = number * 10 + (value[at] - '0');
        if (number > static_cast<long long>(INT_MAX) + 1)
            return defaultValue;
    }
    if (at == digitsStart)
        return defaultValue;
    if (negative)
        number = -number;
    if (number > INT_MAX || number < INT_MIN)
        return defaultValue;
    return static_cast<int>(number);
}

int GetPrivateProfileString(const std::string& section, const std::string& key,
    const std::string& defaultValue, char* buffer, int size, const std::string& file)
{
    if (!buffer || size <= 0)
        return 0;
    std::string value;
    if (!readValue(section, key, file, value))
        value.assign(defaultValue.substr(0, defaultValue.find('\0')));
    const std::string cut = CutToBytes(value, static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
    return static_cast<int>(cut.size());
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
    const std::string& value, const std::string& file)
{
    return writeValue(section, key, value, file);
}

} // namespace platform
