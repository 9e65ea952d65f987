#pragma once

// What the journal tests share: a journal's text read and written whole, its records without
// their checksums and sealed again, the identity numbers of a path.

#include "core/FileRename.h"
#include "core/RunJournal.h"
#include "core/RunUndo.h"

#include "StateFolderGuard.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

inline std::string ReadText(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    if (fd >= 0)
        ::close(fd);
    return text;
}

inline void WriteText(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

/// The records of a journal's whole lines, each without its checksum.
inline std::vector<std::string> SplitJournal(const std::string& text)
{
    std::vector<std::string> records;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        records.push_back(line.substr(0, line.rfind(' ')));
    }
    return records;
}

/// Records as a journal with every checksum right.
inline std::string JoinJournal(const std::vector<std::string>& records)
{
    std::uint32_t chain = 0;
    std::string text;
    for (const std::string& record : records)
        text += platform::SealJournalLine(chain, record);
    return text;
}

inline std::uint64_t DeviceOf(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

inline std::uint64_t InodeOf(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}
