#pragma once

// The system calls behind RenameFile and NameIsTaken, and the run journal's syncs, replaceable so
// that tests can act out file systems this machine does not have (one that refuses
// RENAME_NOREPLACE, one that refuses hard links, one that ignores letter case, a slow or failing
// disk) and other programs that race a rename. Not for use outside the platform layer's tests.

#include <sys/stat.h>

namespace platform::internal {

/// Each call returns 0 or the errno value of its failure.
struct FileSystemCalls {
    int (*renameNoReplace)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* name);
    int (*lstat)(const char* name, struct stat* info);
    /// Makes a new empty entry, failing when the name exists: a file (O_CREAT | O_EXCL) or,
    /// with folder, a folder. What was made is described in made.
    int (*reserve)(const char* name, bool folder, struct stat* made);
    /// Removes an empty folder.
    int (*removeFolder)(const char* name);
    /// Brings what was written to a file to the disk (fdatasync). May be called on a thread of
    /// the journal's own.
    int (*syncData)(int fd);
};

/// The calls of this machine.
FileSystemCalls systemFileSystemCalls();
/// The calls in use; a test that changes them puts systemFileSystemCalls() back.
FileSystemCalls& fileSystemCalls();

} // namespace platform::internal
