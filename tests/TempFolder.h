#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>

/// Seconds since the epoch of a moment of local time.
inline std::int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second = 0)
{
    std::tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

/// Sets the modification (and access) time of a file or folder, in seconds since the epoch.
inline void SetModificationTime(const std::string& path, std::int64_t seconds)
{
    const timeval times[2]
        = { { static_cast<time_t>(seconds), 0 }, { static_cast<time_t>(seconds), 0 } };
    ::utimes(path.c_str(), times);
}

/// The names in a folder, without "." and "..".
inline std::set<std::string> EntriesOf(const std::string& folder)
{
    std::set<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    ::closedir(dir);
    return names;
}

/// The bytes of the file at path, or "(missing)" when it cannot be opened.
inline std::string ContentsOf(const std::string& path)
{
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "(missing)";
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        content.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return content;
}

/// Makes or replaces the file at path with content; false when not every byte was written.
inline bool WriteContents(const std::string& path, const std::string& content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written
        = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    return written;
}

/// Puts the process's working folder back, when it goes, where it stood when it was made.
class WorkingFolderGuard {
public:
    WorkingFolderGuard()
        : m_folder(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~WorkingFolderGuard()
    {
        if (m_folder < 0)
            return;
        [[maybe_unused]] const int back = ::fchdir(m_folder);
        ::close(m_folder);
    }
    WorkingFolderGuard(const WorkingFolderGuard&) = delete;
    WorkingFolderGuard& operator=(const WorkingFolderGuard&) = delete;

private:
    int m_folder;
};

/// A fresh folder per test, removed with the object. Names are bytes, as the file system
/// keeps them, so tests can make names that are not valid UTF-8.
class TempFolder {
public:
    TempFolder() { m_root = m_dir.path().toStdString() + "/"; }
    // QDir cannot remove a name that is not valid UTF-8 (it decodes it), so remove by bytes.
    ~TempFolder()
    {
        auto removeEntry
            = [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); };
        ::nftw(bare().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder's path with a trailing "/".
    const std::string& path() const { return m_root; }
    /// The folder's path without the trailing "/".
    std::string bare() const { return m_root.substr(0, m_root.size() - 1); }
    std::string operator/(const std::string& relative) const { return m_root + relative; }

    /// Makes a file (and nothing above it) holding the given bytes.
    void makeFile(const std::string& relative, const std::string& content = {}) const
    {
        const int fd = ::open((m_root + relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return;
        if (!content.empty()) [[maybe_unused]]
            auto written = ::write(fd, content.data(), content.size());
        ::close(fd);
    }
    void makeFolder(const std::string& relative) const
    {
        ::mkdir((m_root + relative).c_str(), 0755);
    }
    bool exists(const std::string& relative) const
    {
        struct stat info { };
        return ::lstat((m_root + relative).c_str(), &info) == 0;
    }
    std::string read(const std::string& relative) const
    {
        std::string content;
        const int fd = ::open((m_root + relative).c_str(), O_RDONLY);
        if (fd < 0)
            return content;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            content.append(buffer, static_cast<size_t>(n));
        ::close(fd);
        return content;
    }

private:
    QTemporaryDir m_dir;
    std::string m_root;
};
