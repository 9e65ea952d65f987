#include "core/FileRename.h"

#include "core/FileRenameCalls.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "core/VolumeRules.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_set>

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
        [](const char* name, bool folder, struct stat* made) {
            if (folder)
                return ::mkdir(name, 0700) == 0 ? resultOf(::lstat(name, made)) : errno;
            const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                return errno;
            const int described = resultOf(::fstat(fd, made));
            ::close(fd);
            return described;
        },
        [](const char* name) { return resultOf(::rmdir(name)); },
        [](int fd) { return resultOf(::fdatasync(fd)); },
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

bool sameEntry(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool exists(const std::string& name)
{
    struct stat info { };
    return fileSystemCalls().lstat(name.c_str(), &info) != ENOENT;
}

// Tells the journal of a step before it is made. A step that must be recorded is not made
// when its record fails; one on the way back to the old name is made all the same, since a
// file left half way is worse than a step the journal does not know.
struct Recorder {
    const StepRecorder* record = nullptr;
    bool mustRecord = true;

    int operator()(StepKind kind, const std::string& name) const
    {
        if (!record || !*record)
            return 0;
        const std::error_code refused = (*record)(kind, name);
        return refused && mustRecord ? refused.value() : 0;
    }
};

// The last way where the file system knows neither the flag nor hard links: reserve the new
// name with an entry of our own that creation refuses to make over anything, then rename over
// it while it is still that empty entry. Another program's file is never replaced; only a
// program that itself replaces our placeholder in the instant between the check and the
// rename could lose its entry. A folder is renamed over an empty folder, which the system
// refuses to do once the folder holds anything. The placeholder is recorded before it is
// made, so that recovery can take away one that a kill left.
int moveOverPlaceholder(const std::string& from, const std::string& to, const Recorder& record)
{
    struct stat moving { };
    if (const int found = fileSystemCalls().lstat(from.c_str(), &moving))
        return found;
    const bool folder = S_ISDIR(moving.st_mode);
    if (const int refused = record(StepKind::Placeholder, to))
        return refused;
    struct stat placeholder { };
    if (const int reserved = fileSystemCalls().reserve(to.c_str(), folder, &placeholder))
        return reserved;
    const auto stillOurs = [&] {
        struct stat now { };
        return fileSystemCalls().lstat(to.c_str(), &now) == 0 && sameEntry(now, placeholder)
            && (folder ? S_ISDIR(now.st_mode) : S_ISREG(now.st_mode) && now.st_size == 0);
    };
    if (!stillOurs())
        return EEXIST;
    const int renamed = fileSystemCalls().rename(from.c_str(), to.c_str());
    if (renamed != 0 && stillOurs()) {
        if (folder)
            fileSystemCalls().removeFolder(to.c_str());
        else
            fileSystemCalls().unlink(to.c_str());
    }
    return renamed;
}

// Renames where the file system refuses the no-replace flag. A hard link fails when the new
// name exists, so nothing is replaced; a crash between the link and the unlink leaves the
// file under both names, which the run journal's recovery settles by the link's record.
int moveByLink(const std::string& from, const std::string& to, const Recorder& record)
{
    struct stat moving { };
    if (const int found = fileSystemCalls().lstat(from.c_str(), &moving))
        return found;
    // Folders cannot be linked: no record of a link that is never tried.
    int linked = EPERM;
    if (!S_ISDIR(moving.st_mode)) {
        if (const int refused = record(StepKind::Link, to))
            return refused;
        linked = fileSystemCalls().link(from.c_str(), to.c_str());
    }
    if (linked == 0) {
        const int unlinked = fileSystemCalls().unlink(from.c_str());
        if (unlinked == 0)
            return 0;
        // Both names lead to the file now; take the new one back so that nothing changed.
        fileSystemCalls().unlink(to.c_str());
        return unlinked;
    }
    // Some file systems link nothing.
    if (linked != EPERM && linked != ENOTSUP && linked != EOPNOTSUPP && linked != EXDEV
        && linked != EMLINK && linked != ENOSYS)
        return linked;
    return moveOverPlaceholder(from, to, record);
}

// One rename that never replaces an existing entry: 0 or the errno value.
int moveWithoutReplacing(const std::string& from, const std::string& to, const Recorder& record)
{
    const int result = fileSystemCalls().renameNoReplace(from.c_str(), to.c_str());
    // EINVAL: the file system does not know the flag (some FUSE file systems); ENOSYS: the
    // kernel does not know the call.
    if (result != EINVAL && result != ENOSYS)
        return result;
    return moveByLink(from, to, record);
}

// A free name for the middle step of a case change, short enough for any name limit.
std::string temporaryNameFor(unsigned attempt)
{
    static unsigned counter = 0;
    // Asked once: a run makes one of these for every cycle it resolves.
    static const int pid = static_cast<int>(::getpid());
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    char name[64];
    std::snprintf(name, sizeof name, ".zezizuvoz-%d-%llx-%x", pid, ticks & 0xFFFFFFFFULL,
        ++counter + attempt);
    return name;
}

// Keeps a FolderListingScope's listing up to date with a rename made here.
void noteRenamed(const std::string& from, const std::string& to);

// The new name finds the file itself: a file system that ignores letter case. Renaming onto it
// directly either fails (the flag sees the name taken) or does nothing, so go through a free
// temporary name, each step without replacing. If the second step fails, the file goes back.
int renameThroughTemporaryName(
    const std::string& oldName, const std::string& newName, const StepRecorder& steps)
{
    const Result<std::string> middle = MoveToTemporaryName(oldName, steps);
    if (!middle)
        return middle.error().value();

    int result = moveWithoutReplacing(*middle, newName, { &steps, true });
    if (result != 0) {
        // Should even this fail, the file keeps the temporary name, which the journal knows:
        // misnamed, never lost.
        moveWithoutReplacing(*middle, oldName, { &steps, false });
        return result;
    }
    noteRenamed(*middle, newName);
    struct stat info { };
    if (fileSystemCalls().lstat(newName.c_str(), &info) != 0 || exists(*middle))
        return EIO;
    return 0;
}

} // namespace

bool DifferOnlyInCase(const std::string& first, const std::string& second)
{
    const auto isAscii = [](const std::string& text) {
        return std::all_of(
            text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    // ASCII names fold as the Unicode mapping folds them, without decoding.
    if (isAscii(first) && isAscii(second))
        return first.size() == second.size()
            && ::strncasecmp(first.c_str(), second.c_str(), first.size()) == 0;
    return AnsiLowerCase(first) == AnsiLowerCase(second);
}

Result<bool> FolderListsName(const std::string& folder, std::string_view name)
{
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return SystemError(errno);
    bool listed = false;
    // readdir tells the end and a failure apart only by errno.
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (name == entry->d_name) {
            listed = true;
            break;
        }
        errno = 0;
    }
    const int failure = listed ? 0 : errno;
    ::closedir(directory);
    if (failure != 0)
        return SystemError(failure);
    return listed;
}

namespace {

// The listing of a FolderListingScope.
struct Listing {
    static constexpr std::size_t batch = 1000;

    Result<bool> holds(const std::string& name)
    {
        // Read again after as many questions as it holds names, so that the reading stays
        // linear in the questions asked, however large the folder.
        if (!read || questions >= std::max<std::size_t>(batch, names.size()))
            readAgain();
        ++questions;
        if (failure)
            return failure;
        return names.count(name) != 0;
    }

    void readAgain()
    {
        read = true;
        questions = 0;
        names.clear();
        failure.clear();
        DIR* folder = ::opendir(".");
        if (!folder) {
            failure = SystemError(errno);
            return;
        }
        // readdir tells the end and a failure apart only by errno.
        errno = 0;
        while (const dirent* entry = ::readdir(folder)) {
            names.insert(entry->d_name);
            errno = 0;
        }
        if (errno != 0)
            failure = SystemError(errno);
        ::closedir(folder);
    }

    void renamed(const std::string& from, const std::string& to)
    {
        if (!read)
            return;
        names.erase(from);
        names.insert(to);
    }

    bool read = false;
    std::error_code failure; ///< why the last read failed
    std::size_t questions = 0;
    std::unordered_set<std::string> names;
};

thread_local Listing* listing = nullptr;
thread_local FolderListingScope* innermostScope = nullptr;

void noteRenamed(const std::string& from, const std::string& to)
{
    if (listing)
        listing->renamed(from, to);
}

} // namespace

FolderListingScope::FolderListingScope()
    : m_outer(innermostScope)
{
    innermostScope = this;
    if (!m_outer)
        listing = new Listing;
}

FolderListingScope::~FolderListingScope()
{
    innermostScope = m_outer;
    if (!m_outer) {
        delete listing;
        listing = nullptr;
    }
}

void FolderListingScope::FolderChanged()
{
    if (listing)
        listing->read = false;
}

Result<bool> FolderHolds(const std::string& name)
{
    if (listing)
        return listing->holds(name);
    return FolderListsName(".", name);
}

namespace {

// The same entry by all that its node says of it.
bool sameDescription(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_mode == second.st_mode
        && first.st_size == second.st_size && first.st_nlink == second.st_nlink
        && first.st_mtim.tv_sec == second.st_mtim.tv_sec
        && first.st_mtim.tv_nsec == second.st_mtim.tv_nsec
        && first.st_ctim.tv_sec == second.st_ctim.tv_sec
        && first.st_ctim.tv_nsec == second.st_ctim.tv_nsec;
}

// Where the volume gives each spelling a node of its own (FUSE), the entry it found is the old
// file when the two describe one entry and are spellings of one name; the spelling alone
// tells apart two files of one size and time.
bool sameEntryOfItsOwnNodes(const std::string& oldName, const std::string& newName,
    const struct stat& old, const struct stat& found)
{
    const VolumeRules volume = RulesOfWorkingFolder();
    if (!volume.nodePerSpelling || !sameDescription(old, found))
        return false;
    // The volume found the name under another spelling, so it folds case even where its type
    // did not say how.
    const LetterCase letterCase
        = volume.letterCase == LetterCase::Exact ? LetterCase::Folded : volume.letterCase;
    return CaseKey(letterCase, oldName) == CaseKey(letterCase, newName);
}

// The new name finds the file being renamed itself: the volume found it under another
// spelling (no entry is spelt exactly so), and what it found is the old file. Which spellings
// are one name is the volume's matter, so it is asked: the same node, or on a volume of a
// node per spelling the same entry. A second hard link shares the node while being another
// name, and the listing holds it.
Result<bool> isOtherCaseOfItself(const std::string& oldName, const std::string& newName)
{
    if (oldName == newName)
        return false;
    struct stat old { };
    struct stat found { };
    if (fileSystemCalls().lstat(oldName.c_str(), &old) != 0
        || fileSystemCalls().lstat(newName.c_str(), &found) != 0)
        return false;
    const bool same = sameEntry(old, found) || sameEntryOfItsOwnNodes(oldName, newName, old, found);
    if (!same)
        return false;
    const Result<bool> held = FolderHolds(newName);
    if (!held)
        return held.error();
    return !*held;
}

// A name longer than the folder takes; FUSE FAT drivers destroy the file on such a rename. A
// name no longer than one the folder holds (the old name) fits without asking the folder.
bool isTooLong(const std::string& name, const std::string& heldName)
{
    if (name.size() > NAME_MAX)
        return true;
    if (name.size() <= heldName.size())
        return false;
    const long limit = LongestNameOfWorkingFolder();
    return limit > 0 && name.size() > static_cast<std::size_t>(limit);
}

} // namespace

std::error_code ChDir(const std::string& path)
{
    if (::chdir(path.c_str()) != 0)
        return SystemError(errno);
    return {};
}

std::error_code CanRenameIn(const std::string& folder)
{
    // The effective ids, as the renames will have them; root passes the modes, not a volume
    // mounted read-only.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return SystemError(errno);
    return {};
}

bool IsValidFileName(const std::string& name)
{
    if (name.empty() || (name[0] == '.' && name.size() <= 2 && name.back() == '.'))
        return false;
    // The preview asks this of 100,000 names at every keystroke.
    return std::strlen(name.c_str()) == name.size()
        && std::memchr(name.data(), '/', name.size()) == nullptr;
}

Result<bool> NameIsTaken(const std::string& oldName, const std::string& candidate)
{
    // A name that cannot be an entry is not taken; the rename then refuses it.
    if (!IsValidFileName(candidate) || candidate == oldName)
        return false;
    struct stat found { };
    if (fileSystemCalls().lstat(candidate.c_str(), &found) != 0)
        return false;
    struct stat old { };
    if (fileSystemCalls().lstat(oldName.c_str(), &old) != 0)
        return true;
    const Result<bool> itself = isOtherCaseOfItself(oldName, candidate);
    if (!itself)
        return itself.error();
    return !*itself;
}

std::error_code RenameFile(
    const std::string& oldName, const std::string& newName, const StepRecorder& steps)
{
    if (!IsValidFileName(oldName) || !IsValidFileName(newName))
        return SystemError(EINVAL);
    if (isTooLong(newName, oldName))
        return SystemError(ENAMETOOLONG);

    // Onto itself: succeeds without change, as rename() would; the flag would call it taken.
    if (oldName == newName) {
        struct stat info { };
        return SystemError(fileSystemCalls().lstat(oldName.c_str(), &info));
    }

    const int result = moveWithoutReplacing(oldName, newName, { &steps, true });
    if (result == 0)
        noteRenamed(oldName, newName);
    if (result != EEXIST)
        return SystemError(result);

    struct stat old { };
    if (fileSystemCalls().lstat(oldName.c_str(), &old) != 0)
        return SystemError(EEXIST);
    const Result<bool> itself = isOtherCaseOfItself(oldName, newName);
    if (!itself)
        return itself.error();
    if (!*itself)
        return SystemError(EEXIST);
    return SystemError(renameThroughTemporaryName(oldName, newName, steps));
}

std::string NewTemporaryName()
{
    return temporaryNameFor(0);
}

Result<std::string> MoveToTemporaryName(
    const std::string& oldName, const StepRecorder& steps, const std::string& first)
{
    const Recorder record { &steps, true };
    std::string middle;
    int result = EEXIST;
    for (unsigned attempt = 0; attempt < 16 && result == EEXIST; ++attempt) {
        middle = attempt == 0 && IsValidFileName(first) ? first : temporaryNameFor(attempt);
        if (const int refused = record(StepKind::Temporary, middle))
            return SystemError(refused);
        result = moveWithoutReplacing(oldName, middle, record);
    }
    if (result != 0)
        return SystemError(result);
    noteRenamed(oldName, middle);
    return middle;
}

} // namespace platform
