#include "platform/RunUndo.h"

#include "platform/FileRename.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

namespace platform {

namespace {

bool isFile(const std::string& name, const JournalEntry& entry)
{
    struct stat info { };
    return !name.empty() && ::lstat(name.c_str(), &info) == 0 && info.st_dev == entry.device
        && info.st_ino == entry.inode;
}

// Whether name, found by a lookup, is spelt so in the folder: where it differs from other
// in letter case only, a case-free volume finds the one under the other's spelling.
bool spelt(const std::string& name, const std::string& other)
{
    return !DifferOnlyInCase(name, other) || FolderHoldsName(name);
}

enum class Place { New, Temporary, Old, Nowhere };

Place placeOf(const JournalEntry& entry)
{
    if (isFile(entry.newName, entry) && spelt(entry.newName, entry.oldName))
        return Place::New;
    if (isFile(entry.temporaryName, entry))
        return Place::Temporary;
    if (isFile(entry.oldName, entry))
        return Place::Old;
    return Place::Nowhere;
}

// Enters the run's folder; false when it is gone or another folder stands at its path.
bool enterFolder(const JournalContents& run)
{
    if (ChDir(run.folder))
        return false;
    struct stat here { };
    return ::stat(".", &here) == 0 && here.st_dev == run.folderDevice
        && here.st_ino == run.folderInode;
}

// The files of the working folder by device and inode, read once when first asked: an undo
// tells a file renamed by someone else from one removed.
class FolderInodes {
public:
    bool holds(const JournalEntry& entry)
    {
        if (!m_read)
            read();
        return m_inodes.count({ entry.device, entry.inode }) != 0;
    }

private:
    void read()
    {
        m_read = true;
        DIR* folder = ::opendir(".");
        if (!folder)
            return;
        while (const dirent* found = ::readdir(folder)) {
            struct stat info { };
            if (::fstatat(::dirfd(folder), found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                m_inodes.insert({ static_cast<std::uint64_t>(info.st_dev),
                    static_cast<std::uint64_t>(info.st_ino) });
        }
        ::closedir(folder);
    }

    bool m_read = false;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_inodes;
};

// An entry that an undo takes back if it is in place.
bool mayBeInPlace(const JournalEntry& entry)
{
    return entry.attempted && entry.oldName != entry.newName;
}

} // namespace

std::optional<JournalContents> JournalToUndo()
{
    const std::vector<std::string> names = JournalFileNames();
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        std::optional<JournalContents> journal = ReadJournal(*name);
        // Another copy of the program is renaming: nothing is undone beneath it.
        if (journal && journal->beingWritten)
            return std::nullopt;
        // A run whose every rename was refused has nothing to undo; the run before it has.
        if (!journal || journal->settled
            || std::none_of(journal->entries.begin(), journal->entries.end(), mayBeInPlace))
            continue;
        if (journal->undoes.empty())
            return journal;
        std::optional<JournalContents> run = ReadJournal(journal->undoes);
        if (run && !run->settled)
            return run;
    }
    return std::nullopt;
}

int RenamesInPlace(const JournalContents& run)
{
    if (!enterFolder(run))
        return 0;
    int count = 0;
    for (const JournalEntry& entry : run.entries) {
        if (!mayBeInPlace(entry))
            continue;
        const Place place = placeOf(entry);
        count += place == Place::New || place == Place::Temporary ? 1 : 0;
    }
    return count;
}

UndoOutcome UndoRun(const JournalContents& run, const UndoSteps& steps)
{
    using Clock = std::chrono::steady_clock;
    UndoOutcome outcome;
    std::vector<const JournalEntry*> entries;
    for (auto entry = run.entries.rbegin(); entry != run.entries.rend(); ++entry)
        if (mayBeInPlace(*entry))
            entries.push_back(&*entry);

    if (!enterFolder(run)) {
        for (const JournalEntry* entry : entries)
            outcome.failures.push_back(
                { entry->oldName, entry->newName, UndoProblem::NotFound, {} });
        return outcome;
    }
    RunRecorder journal(run.folder, steps.continueWithoutJournal, run.fileName);

    const auto interval = std::chrono::milliseconds(steps.progressIntervalMs);
    auto nextReport = Clock::now() + interval;
    const int total = static_cast<int>(entries.size());
    FolderInodes inodes;
    int done = 0;
    for (const JournalEntry* entry : entries) {
        if (steps.progress && Clock::now() >= nextReport) {
            if (!steps.progress(done, total)) {
                outcome.stopped = true;
                break;
            }
            nextReport = Clock::now() + interval;
        }
        ++done;
        const Place place = placeOf(*entry);
        if (place == Place::Old)
            continue; // never renamed, or undone already by an undo that was stopped
        if (place == Place::Nowhere) {
            const bool elsewhere = inodes.holds(*entry);
            outcome.failures.push_back({ entry->oldName, entry->newName,
                elsewhere ? UndoProblem::NameChanged : UndoProblem::NotFound, {} });
            continue;
        }
        // The rename back replaces nothing: a taken old name comes back as EEXIST.
        const std::string& from = place == Place::New ? entry->newName : entry->temporaryName;
        if (!journal.Pending(from, entry->oldName, entry->device, entry->inode)) {
            // No journal and the user would not go on, or a full disk: stop before a rename
            // that the journal does not know.
            outcome.stopped = true;
            break;
        }
        const auto recordTemporary
            = [&](const std::string& temporary) { return journal.Temporary(temporary); };
        if (const std::error_code error = RenameFile(from, entry->oldName, recordTemporary)) {
            journal.NotRenamed();
            const UndoProblem problem = error == std::errc::file_exists ? UndoProblem::OldNameTaken
                                                                        : UndoProblem::Refused;
            outcome.failures.push_back({ entry->oldName, entry->newName, problem, error });
            continue;
        }
        ++outcome.undone;
    }
    journal.End(outcome.stopped);
    outcome.journalError = journal.error();
    if (!outcome.stopped)
        MarkJournalSettled(run.fileName);
    return outcome;
}

std::optional<JournalContents> UnfinishedJournal()
{
    const std::vector<std::string> names = JournalFileNames();
    if (names.empty())
        return std::nullopt;
    std::optional<JournalContents> newest = ReadJournal(names.back());
    if (!newest || newest->ended || newest->settled || newest->beingWritten)
        return std::nullopt;
    return newest;
}

void RepairUnfinishedRun(const JournalContents& run)
{
    if (!enterFolder(run))
        return;
    for (const JournalEntry& entry : run.entries) {
        if (!mayBeInPlace(entry))
            continue;
        const bool atNew = isFile(entry.newName, entry) && spelt(entry.newName, entry.oldName);
        const bool atOld = isFile(entry.oldName, entry) && spelt(entry.oldName, entry.newName);
        if (atNew && atOld) {
            // Linked to the new name, killed before the old one went: finish the rename.
            ::unlink(entry.oldName.c_str());
            continue;
        }
        if (!atNew && !atOld && isFile(entry.temporaryName, entry)) {
            if (RenameFile(entry.temporaryName, entry.newName))
                RenameFile(entry.temporaryName, entry.oldName);
        }
    }
}

} // namespace platform
