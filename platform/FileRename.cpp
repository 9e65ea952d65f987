#include "platform/FileRename.h"

#include "platform/FileRenameCalls.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform {

namespace internal {

namespace {

int resultOf(int returned)
{
    return returned == 0 ? 0 : errno;
}

} // namespace

FileSystemCalls systemFileSystemCalls()
{
    return {
        // Through syscall(): older C libraries have no wrapper for renameat2.
        [](const char* from, const char* to) {
            return resultOf(static_cast<int>(
                ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE)));
        },
        // linkat without AT_SYMLINK_FOLLOW links a symbolic link itself, not its target.
        [](const char* from, const char* to) {
            return resultOf(::linkat(AT_FDCWD, from, AT_FDCWD, to, 0));
        },
        [](const char* from, const char* to) { return resultOf(std::rename(from, to)); },
        [](const char* name) { return resultOf(::unlink(name)); },
        [](const char* name, struct stat* info) { return resultOf(::lstat(name, info)); },
    };
}

FileSystemCalls& fileSystemCalls()
{
    static FileSystemCalls calls = systemFileSystemCalls();
    return calls;
}

} // namespace internal

namespace {

using internal::fileSystemCalls;

std::error_code systemError(int value)
{
    return { value, std::system_category() };
}

bool sameEntry(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool exists(const std::string& name)
{
    struct stat info { };
    return fileSystemCalls().lstat(name.c_str(), &info) != ENOENT;
}

// Renames where the file system cannot refuse to replace. A hard link fails when the new name
// exists, so link-then-unlink is as safe as the flag.
int moveByLink(const std::string& from, const std::string& to)
{
    const int linked = fileSystemCalls().link(from.c_str(), to.c_str());
    if (linked == 0) {
        const int unlinked = fileSystemCalls().unlink(from.c_str());
        if (unlinked == 0)
            return 0;
        // Both names lead to the file now; take the new one back so that nothing changed.
        fileSystemCalls().unlink(to.c_str());
        return unlinked;
    }
    if (linked != EPERM && linked != ENOTSUP && linked != EOPNOTSUPP && linked != EXDEV
        && linked != EMLINK && linked != ENOSYS)
        return linked;

    // Folders cannot be linked, and some file systems link nothing. A plain rename is then
    // the only way; it replaces silently, so the new name is tested just before. Another
    // program that creates the name in the short time between the test and the rename would
    // lose that entry: no call of these file systems can close that window.
    if (exists(to))
        return EEXIST;
    return fileSystemCalls().rename(from.c_str(), to.c_str());
}

// One rename that never replaces an existing entry: 0 or the errno value.
int moveWithoutReplacing(const std::string& from, const std::string& to)
{
    const int result = fileSystemCalls().renameNoReplace(from.c_str(), to.c_str());
    // EINVAL: the file system does not know the flag (some FUSE file systems); ENOSYS: the
    // kernel does not know the call.
    if (result != EINVAL && result != ENOSYS)
        return result;
    return moveByLink(from, to);
}

// A free name for the middle step of a case change, short enough for any name limit.
std::string temporaryNameFor(unsigned attempt)
{
    static unsigned counter = 0;
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    char name[64];
    std::snprintf(name, sizeof name, ".zezizuvoz-%d-%llx-%x", static_cast<int>(::getpid()),
        ticks & 0xFFFFFFFFULL, ++counter + attempt);
    return name;
}

// The new name finds the file itself: a file system that ignores letter case. Renaming onto it
// directly either fails (the flag sees the name taken) or does nothing, so go through a free
// temporary name, each step without replacing. If the second step fails, the file goes back.
int renameThroughTemporaryName(const std::string& oldName, const std::string& newName)
{
    std::string middle;
    int result = EEXIST;
    for (unsigned attempt = 0; attempt < 16 && result == EEXIST; ++attempt) {
        middle = temporaryNameFor(attempt);
        result = moveWithoutReplacing(oldName, middle);
    }
    if (result != 0)
        return result;

    result = moveWithoutReplacing(middle, newName);
    if (result != 0) {
        // Should even this fail, the file keeps the temporary name: misnamed, never lost.
        moveWithoutReplacing(middle, oldName);
        return result;
    }
    struct stat info { };
    if (fileSystemCalls().lstat(newName.c_str(), &info) != 0 || exists(middle))
        return EIO;
    return 0;
}

} // namespace

std::error_code ChDir(const std::string& path)
{
    if (::chdir(path.c_str()) != 0)
        return systemError(errno);
    return {};
}

bool IsValidFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

bool IsNameTaken(const std::string& oldName, const std::string& candidate)
{
    // A name that cannot be an entry is not taken; the rename then refuses it.
    if (!IsValidFileName(candidate))
        return false;
    struct stat found { };
    if (fileSystemCalls().lstat(candidate.c_str(), &found) != 0)
        return false;
    struct stat old { };
    if (fileSystemCalls().lstat(oldName.c_str(), &old) != 0)
        return true;
    return !sameEntry(found, old);
}

std::error_code RenameFile(const std::string& oldName, const std::string& newName)
{
    if (!IsValidFileName(oldName) || !IsValidFileName(newName))
        return systemError(EINVAL);

    // Onto itself: succeeds without change, as rename() would; the flag would call it taken.
    if (oldName == newName) {
        struct stat info { };
        return systemError(fileSystemCalls().lstat(oldName.c_str(), &info));
    }

    const int result = moveWithoutReplacing(oldName, newName);
    if (result != EEXIST)
        return systemError(result);

    struct stat old { };
    struct stat found { };
    if (fileSystemCalls().lstat(oldName.c_str(), &old) != 0
        || fileSystemCalls().lstat(newName.c_str(), &found) != 0 || !sameEntry(old, found))
        return systemError(EEXIST);
    return systemError(renameThroughTemporaryName(oldName, newName));
}

} // namespace platform
