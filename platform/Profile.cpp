#include "platform/Profile.h"

#include "platform/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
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
    std::string_view parsed; // text without a byte order mark
    bool isSection = false;
    std::string_view name; // section or key name, trimmed
    std::size_t valueStart = 0;

    explicit Line(std::string_view stored, bool first)
        : text(stored)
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
        if (!visit(Line(text, first)))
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

// The whole file; false when there is none or it is not a regular file that can be read. A
// pipe or a device in its place must not block the program, hence O_NONBLOCK and the check.
bool readFile(const std::string& path, std::string& content, int& error)
{
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    if (info.st_size > 0)
        content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            ::close(fd);
            return false;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return true;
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
    std::string content;
    int error = 0;
    if (!readFile(file, content, error))
        return false;
    std::string_view stored;
    if (!findValue(content, trimBlanks(section), trimBlanks(key), stored))
        return false;
    stored = decodedValue(stored);
    // The value goes into a C buffer: a NUL byte ends it there.
    value.assign(stored.substr(0, stored.find('\0')));
    return true;
}

// content with key set to value: in place, else at the end of the first section of that
// name, else in a new section at the end. Every line ends in "\n".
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
                result.append(line.text).append("\n");
                insertAt = result.size();
                return true;
            }
        }
        if (inSection && line.isKey() && sameName(line.name, key)) {
            result.append(line.text.substr(0, line.valueStart)).append(value).append("\n");
            done = true;
            inSection = false;
            return true;
        }
        result.append(line.text).append("\n");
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

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t count = ::write(fd, data.data(), data.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Writes content to a new file beside path and renames it over path, so that a reader or a
// crash sees the old file or the new one, never a part.
bool replaceFile(const std::string& path, std::string_view content, const struct stat* old)
{
    static unsigned counter = 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool written = writeAll(fd, content);
    if (written && old)
        written = ::fchmod(fd, old->st_mode & 07777) == 0;
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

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

    std::string content;
    int error = 0;
    if (!readFile(path, content, error) && error != ENOENT)
        return false; // never replace what could not be read
    return replaceFile(path, rewritten(content, sectionName, keyName, encodedValue(value)),
        exists ? &info : nullptr);
}

} // namespace

int GetPrivateProfileInt(
    const std::string& section, const std::string& key, int defaultValue, const std::string& file)
{
    try {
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
    } catch (...) {
        return defaultValue;
    }
}

int GetPrivateProfileString(const std::string& section, const std::string& key,
    const std::string& defaultValue, char* buffer, int size, const std::string& file)
{
    if (!buffer || size <= 0)
        return 0;
    try {
        std::string value;
        if (!readValue(section, key, file, value))
            value.assign(defaultValue.substr(0, defaultValue.find('\0')));
        const std::string cut = CutToBytes(value, static_cast<std::size_t>(size) - 1);
        std::memcpy(buffer, cut.data(), cut.size());
        buffer[cut.size()] = '\0';
        return static_cast<int>(cut.size());
    } catch (...) {
        buffer[0] = '\0';
        return 0;
    }
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
    const std::string& value, const std::string& file)
{
    try {
        return writeValue(section, key, value, file);
    } catch (...) {
        return false;
    }
}

} // namespace platform
