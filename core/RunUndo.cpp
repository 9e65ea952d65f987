#include "core/RunUndo.h"

#include "core/FileRename.h"
#include "core/VolumeRules.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace platform {

namespace {

bool sameBytes(const std::string& first, const std::string& second)
{
    const int a = ::open(first.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const int b = ::open(second.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    bool same = a >= 0 && b >= 0;
    char bufferA[65536];
    char bufferB[sizeof bufferA];
    while (same) {
        const ssize_t countA = ::read(a, bufferA, sizeof bufferA);
        const ssize_t countB
            = countA > 0 ? ::read(b, bufferB, static_cast<std::size_t>(countA)) : 0;
        if (countA <= 0) {
            same = countA == 0 && ::read(b, bufferB, 1) == 0;
            break;
        }
        same = countB == countA
            && std::memcmp(bufferA, bufferB, static_cast<std::size_t>(countA)) == 0;
    }
    if (a >= 0)
        ::close(a);
    if (b >= 0)
        ::close(b);
    return same;
}

// Where the files of one journal are now, in its folder.
class Disk {
public:
    explicit Disk(bool stableInodes)
        : m_stable(stableInodes)
    {
    }

    // The file of entry is under name (spelt exactly so where other is the same name in other
    // letter case).
    bool holds(const std::string& name, const JournalEntry& entry, const std::string& other = {})
    {
        if (name.empty())
            return false;
        const std::optional<FileIdentity> found = IdentityOf(name);
        if (!found || !IsSameFile(entry.identity, *found, m_stable))
            return false;
        lastFound = *found;
        // A folder that cannot be read counts as holding it: the undo then renames nothing
        // onto it.
        return other.empty() || !DifferOnlyInCase(name, other) || FolderHolds(name).value_or(true);
    }

    /// The identity that the last holds() that was true found.
    FileIdentity lastFound;

    // An empty entry of ours under name: never the file itself, which is known to hold bytes.
    bool holdsPlaceholder(const std::string& name, const JournalEntry& entry)
    {
        if (!entry.identity.folder && entry.identity.size <= 0)
            return false;
        struct stat info { };
        if (::lstat(name.c_str(), &info) != 0 || !FolderHolds(name).value_or(true))
            return false;
        const std::optional<FileIdentity> found = IdentityOf(name);
        if (!found || IsSameFile(entry.identity, *found, m_stable))
            return false;
        return entry.identity.folder ? S_ISDIR(info.st_mode)
                                     : S_ISREG(info.st_mode) && info.st_size == 0;
    }

    // Two names that are one file this moment: one inode under both. Where inode numbers are
    // the file system's own invention, the two must also hold the same bytes, so that taking
    // one name away loses nothing even if they were two files.
    bool oneFile(const std::string& first, const std::string& second) const
    {
        struct stat a { };
        struct stat b { };
        if (::lstat(first.c_str(), &a) != 0 || ::lstat(second.c_str(), &b) != 0
            || !S_ISREG(a.st_mode) || a.st_dev != b.st_dev || a.st_ino != b.st_ino)
            return false;
        return m_stable || (a.st_size == b.st_size && sameBytes(first, second));
    }

    // Some entry of the folder is the file: it was renamed by someone else, not removed.
    bool holdsElsewhere(const JournalEntry& entry)
    {
        if (!m_identitiesRead)
            readIdentities();
        const auto [first, last] = m_identities.equal_range(keyOf(entry.identity));
        return std::any_of(first, last,
            [&](const auto& found) { return IsSameFile(entry.identity, found.second, m_stable); });
    }

    bool stable() const { return m_stable; }

private:
    std::uint64_t keyOf(const FileIdentity& identity) const
    {
        if (identity.size < 0)
            return identity.inode;
        return m_stable ? identity.inode : static_cast<std::uint64_t>(identity.size);
    }

    void readIdentities()
    {
        m_identitiesRead = true;
        DIR* folder = ::opendir(".");
        if (!folder)
            return;
        while (const dirent* found = ::readdir(folder)) {
            if (const std::optional<FileIdentity> identity = IdentityOf(found->d_name))
                m_identities.insert({ keyOf(*identity), *identity });
        }
        ::closedir(folder);
    }

    bool m_stable;
    // The spellings of the folder's names, read once per batch of questions.
    FolderListingScope m_listing;
    bool m_identitiesRead = false;
    std::unordered_multimap<std::uint64_t, FileIdentity> m_identities;
};

enum class Place { New, Temporary, Old, Nowhere };

Place placeOf(const JournalEntry& entry, Disk& disk)
{
    if (disk.holds(entry.newName, entry, entry.oldName))
        return Place::New;
    if (disk.holds(entry.temporaryName, entry))
        return Place::Temporary;
    if (disk.holds(entry.oldName, entry, entry.newName))
        return Place::Old;
    return Place::Nowhere;
}

// Enters the run's folder; false when it is gone or another folder stands at its path. Where
// the volume's inode numbers do not last (a memory card put back), a folder on such a volume
// at the path is taken for it: its files are then matched by what they hold.
bool enterFolder(const JournalContents& run, bool& stable)
{
    if (run.folder.empty() || ChDir(run.folder))
        return false;
    const std::optional<FileIdentity> here = IdentityOf(".");
    stable = run.stableInodes && HasStableInodes(".");
    if (!here)
        return false;
    if (!run.stableInodes)
        return !HasStableInodes(".");
    return here->device == run.folderIdentity.device && here->inode == run.folderIdentity.inode
        && (run.folderIdentity.born == 0 || here->born == 0
            || here->born == run.folderIdentity.born);
}

// The journal taken for this process, unless it is already.
std::optional<JournalContents> owned(const JournalContents& journal)
{
    if (journal.owned())
        return journal;
    // Its state may have changed since it was read (closed at start): it goes by its key.
    std::optional<JournalContents> taken = ReadJournal(JournalFileOf(journal.key), true);
    if (!taken || !taken->owned())
        return std::nullopt;
    return taken;
}

// How many entries an undo reads ahead at most.
constexpr std::size_t undoneAhead = 500;

// The places of the entries from at on, as many as are told apart from what the renames
// before them in the batch do: the batch ends before a second entry of one file (a run that
// renamed it twice), whose place only the first's undo settles, and a cycle's second step
// stands alone, undone otherwise. The renames back are planned in the journal.
std::vector<std::pair<Place, FileIdentity>> readAhead(
    const std::vector<const JournalEntry*>& entries, std::size_t at, Disk& disk,
    RunRecorder& journal)
{
    std::vector<std::pair<Place, FileIdentity>> places;
    std::vector<PlannedRename> planned;
    std::unordered_set<std::uint64_t> files;
    for (std::size_t next = at; next < entries.size() && next - at < undoneAhead; ++next) {
        const JournalEntry& entry = *entries[next];
        if (entry.finishes >= 0) {
            if (next == at)
                places.push_back({ Place::Nowhere, FileIdentity() });
            break;
        }
        const FileIdentity& identity = entry.identity;
        if (!files.insert(identity.inode ^ (identity.device << 40) ^ std::uint64_t(identity.size))
                 .second)
            break;
        const Place place = placeOf(entry, disk);
        places.push_back({ place, place == Place::Nowhere ? FileIdentity() : disk.lastFound });
        if (place == Place::New || place == Place::Temporary)
            planned.push_back({ place == Place::New ? entry.newName : entry.temporaryName,
                entry.oldName, disk.lastFound });
    }
    journal.Plan(std::move(planned));
    return places;
}

enum class Reading { Name, Whole, Owned };

// The run that an undo takes back now, found by glances at the journals, newest first: none is
// read whole but the run found (and with Reading::Name not even that).
UndoOffer findRunToUndo(Reading reading, const std::string& folder)
{
    UndoOffer offer;
    const Result<std::vector<std::string>> listed = JournalFileNames();
    if (!listed) {
        offer.reason = listed.error();
        offer.why = UndoUnavailable::Unreadable;
        return offer;
    }
    const std::vector<std::string>& names = *listed;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        const std::optional<JournalGlance> journal = GlanceAtJournal(*name);
        if (!journal || journal->settled)
            continue;
        // Another copy of the program is renaming: nothing is undone beneath it.
        if (journal->beingWritten) {
            offer.why = UndoUnavailable::Busy;
            return offer;
        }
        if (journal->damage == JournalDamage::Unreadable) {
            offer.why = UndoUnavailable::Unreadable;
            offer.reason = journal->readError;
            return offer;
        }
        // A run whose every rename was refused has nothing to undo; the run before it has.
        // Said so in its name, it is not read again at every look.
        if (!journal->holdsRenames) {
            if (journal->needsNothing)
                MarkJournalSettled(*name);
            continue;
        }
        if (!folder.empty() && journal->folder != folder)
            continue;
        std::string found = *name;
        if (!journal->undoes.empty()) {
            found = JournalFileOf(journal->undoes);
            const std::optional<JournalGlance> run
                = found.empty() ? std::nullopt : GlanceAtJournal(found);
            if (!run || run->settled)
                continue;
            if (run->beingWritten) {
                offer.why = UndoUnavailable::Busy;
                return offer;
            }
        }
        offer.fileName = found;
        if (reading == Reading::Name)
            return offer;
        // The journal as a whole is the word the undo goes by; it may have changed since.
        offer.run = ReadJournal(found, reading == Reading::Owned);
        if (reading == Reading::Whole && (!offer.run || offer.run->settled)) {
            offer.run.reset();
            offer.fileName.clear();
            continue;
        }
        if (!offer.run || offer.run->beingWritten
            || (reading == Reading::Owned && !offer.run->owned())) {
            offer.run.reset();
            offer.fileName.clear();
            offer.why = UndoUnavailable::Busy;
        }
        return offer;
    }
    return offer;
}

} // namespace

UndoOffer FindRunToUndo(bool own, const std::string& folder)
{
    return findRunToUndo(own ? Reading::Owned : Reading::Whole, folder);
}

UndoOffer LocateRunToUndo()
{
    return findRunToUndo(Reading::Name, {});
}

std::optional<JournalContents> JournalToUndo()
{
    return FindRunToUndo(false).run;
}

int RenamesInPlace(const JournalContents& run)
{
    bool stable = true;
    if (!enterFolder(run, stable))
        return 0;
    Disk disk(stable);
    int count = 0;
    for (const JournalEntry& entry : run.entries) {
        // The second step of a rename through a temporary name counts with its first.
        if (!MayBeInPlace(entry) || entry.finishes >= 0)
            continue;
        const Place place = placeOf(entry, disk);
        count += place == Place::New || place == Place::Temporary ? 1 : 0;
    }
    return count;
}

UndoOutcome UndoRun(const JournalContents& run, const UndoSteps& steps)
{
    using Clock = std::chrono::steady_clock;
    UndoOutcome outcome;
    const std::optional<JournalContents> ownedRun = owned(run);
    if (!ownedRun) {
        outcome.busy = true;
        return outcome;
    }
    std::vector<const JournalEntry*> entries;
    for (auto entry = run.entries.rbegin(); entry != run.entries.rend(); ++entry)
        if (MayBeInPlace(*entry))
            entries.push_back(&*entry);

    bool stable = true;
    if (!enterFolder(run, stable)) {
        // Nothing settles: the folder may come back (a memory card put back).
        for (const JournalEntry* entry : entries)
            outcome.failures.push_back(
                { entry->oldName, entry->newName, UndoProblem::NotFound, {} });
        return outcome;
    }
    RunRecorder journal(run.folder, steps.continueWithoutJournal, run.key);
    const SameFolderScope sameFolder;

    const auto interval = std::chrono::milliseconds(steps.progressIntervalMs);
    auto nextReport = Clock::now() + interval;
    const int total = static_cast<int>(entries.size());
    Disk disk(stable);
    int done = 0;
    bool retryable = false;
    // The files of cycles that this undo moved to a temporary name, by their first step.
    std::unordered_map<const JournalEntry*, std::string> parkedHere;
    // Where the files of the next batch of entries are, read ahead so that the batch's records
    // go to the journal in one write before the first of its renames.
    std::vector<std::pair<Place, FileIdentity>> ahead;
    std::size_t aheadFrom = 0;
    for (const JournalEntry* entry : entries) {
        if (static_cast<std::size_t>(done) == aheadFrom + ahead.size()) {
            aheadFrom = static_cast<std::size_t>(done);
            ahead = readAhead(entries, aheadFrom, disk, journal);
        }
        if (steps.progress && Clock::now() >= nextReport) {
            if (!steps.progress(done, total)) {
                outcome.stopped = true;
                break;
            }
            nextReport = Clock::now() + interval;
        }
        const auto& [place, found] = ahead[static_cast<std::size_t>(done) - aheadFrom];
        ++done;
        if (entry->finishes >= 0) {
            // The second step of a rename that waited at its temporary name for the rest of its
            // cycle: the file waits at a temporary name again while the cycle is undone, and
            // goes on to its old name when its first step is undone. Not done, or gone: its
            // first step's entry tells.
            if (!disk.holds(entry->newName, *entry))
                continue;
            const JournalEntry& first = run.entries[static_cast<std::size_t>(entry->finishes)];
            if (journal.Record(entry->newName, first.oldName, disk.lastFound)) {
                outcome.stopped = true;
                break;
            }
            Result<std::string> parked = MoveToTemporaryName(entry->newName, journal.Steps());
            if (!parked) {
                journal.NotRenamed();
                outcome.failures.push_back(
                    { first.oldName, first.newName, UndoProblem::Refused, parked.error() });
                retryable = true;
                continue;
            }
            parkedHere[&first] = std::move(parked).value();
            continue;
        }
        if (const auto parked = parkedHere.find(entry); parked != parkedHere.end()) {
            if (!journal.Finishing(parked->second)) {
                outcome.stopped = true;
                break;
            }
            JournalEntry back;
            back.oldName = entry->newName;
            back.newName = entry->oldName;
            back.temporaryName = parked->second;
            const Settled settled = SettleParkedFile(back, {}, stable, journal.Steps());
            if (settled == Settled::New) {
                ++outcome.undone;
                continue;
            }
            journal.NotRenamed();
            outcome.failures.push_back(
                { entry->oldName, entry->newName, UndoProblem::OldNameTaken, {} });
            retryable = true;
            continue;
        }
        if (place == Place::Old)
            continue; // never renamed, or undone already by an undo that was stopped
        if (place == Place::Nowhere) {
            outcome.failures.push_back({ entry->oldName, entry->newName,
                disk.holdsElsewhere(*entry) ? UndoProblem::NameChanged : UndoProblem::NotFound,
                {} });
            continue;
        }
        // The rename back replaces nothing: a taken old name comes back as EEXIST.
        const std::string& from = place == Place::New ? entry->newName : entry->temporaryName;
        if (journal.Record(from, entry->oldName, found)) {
            // No journal and the user would not go on, or a full disk: stop before a rename
            // that the journal does not know.
            outcome.stopped = true;
            break;
        }
        if (const std::error_code error = RenameFile(from, entry->oldName, journal.Steps())) {
            journal.NotRenamed();
            const UndoProblem problem = error == std::errc::file_exists ? UndoProblem::OldNameTaken
                                                                        : UndoProblem::Refused;
            outcome.failures.push_back({ entry->oldName, entry->newName, problem, error });
            retryable = true;
            continue;
        }
        ++outcome.undone;
    }
    journal.End(outcome.stopped);
    outcome.journalError = journal.error();
    outcome.settled = !outcome.stopped && !retryable;
    if (outcome.settled)
        MarkJournalSettled(run.fileName);
    return outcome;
}

std::optional<JournalContents> UnfinishedJournal(bool own, bool* held)
{
    const std::vector<std::string> names = JournalFileNames().value_or({});
    if (names.empty())
        return std::nullopt;
    // A run that ended says so in its name or its last line: only a run cut short is read whole.
    const std::optional<JournalGlance> glance = GlanceAtJournal(names.back());
    if (held)
        *held = glance && glance->beingWritten && !glance->ended;
    if (!glance || glance->ended || glance->beingWritten)
        return std::nullopt;
    std::optional<JournalContents> newest = ReadJournal(names.back(), own);
    if (held)
        *held = newest && newest->beingWritten && !newest->ended;
    if (!newest || newest->ended || newest->settled || newest->beingWritten)
        return std::nullopt;
    return newest;
}

namespace {

// Sets right what a kill left between the steps of the last rename: an empty placeholder that
// the journal says it made, and a file linked under its new name before its old name went.
void repairLastSteps(const JournalEntry& entry, Disk& disk)
{
    const std::string& oldName = entry.oldName;
    const std::string& newName = entry.newName;
    const bool atOld = disk.holds(oldName, entry, newName);
    const bool atNew = disk.holds(newName, entry, oldName);
    if (!atOld && !atNew && !disk.holds(entry.temporaryName, entry))
        return; // the file is not here as the journal knows it: nothing is touched

    // A placeholder that the journal says it made, while the file is under another name.
    for (const JournalStep& step : entry.steps) {
        if (step.kind != StepKind::Placeholder || !disk.holdsPlaceholder(step.name, entry))
            continue;
        if (entry.identity.folder)
            ::rmdir(step.name.c_str());
        else
            ::unlink(step.name.c_str());
        FolderListingScope::FolderChanged();
    }

    // Linked and killed before the old name went: two names of one file; the name that the
    // link made goes.
    const bool linked
        = std::any_of(entry.steps.begin(), entry.steps.end(), [&](const JournalStep& step) {
              return step.kind == StepKind::Link && step.name == newName;
          });
    if (atOld && atNew && linked && disk.oneFile(oldName, newName)) {
        ::unlink(newName.c_str());
        FolderListingScope::FolderChanged();
    }
}

// The file of entry when a kill left it under its temporary name: linked there beside its old
// or new name, the temporary name goes; alone there, it is settled. since: the entries after it.
void repairTemporaryName(const JournalEntry& entry, std::span<const JournalEntry> since, Disk& disk,
    RunJournal* journal, const StepRecorder& record)
{
    const std::string& middle = entry.temporaryName;
    if (!disk.holds(middle, entry))
        return;
    const bool atOld = disk.holds(entry.oldName, entry, entry.newName);
    const bool atNew = disk.holds(entry.newName, entry, entry.oldName);
    if (atOld || atNew) {
        if (disk.oneFile(middle, atOld ? entry.oldName : entry.newName)) {
            ::unlink(middle.c_str());
            FolderListingScope::FolderChanged();
        }
        return;
    }
    // Its second step is recorded as the run records it, so that an undo takes it back; even
    // where the record fails, the file leaves the temporary name.
    const bool recorded = journal && !journal->Finishing(middle);
    if (SettleParkedFile(entry, since, disk.stable(), record) != Settled::New && recorded)
        journal->NotRenamed();
}

} // namespace

Settled SettleParkedFile(const JournalEntry& parked, std::span<const JournalEntry> since,
    bool stableInodes, const StepRecorder& record, int* takenBack)
{
    const std::string& middle = parked.temporaryName;
    if (!RenameFile(middle, parked.newName, record))
        return Settled::New;
    if (!RenameFile(middle, parked.oldName, record))
        return Settled::Old;
    Disk disk(stableInodes);
    for (auto later = since.rbegin(); later != since.rend(); ++later) {
        const JournalEntry& entry = *later;
        if (entry.finishes >= 0 || !entry.attempted
            || !disk.holds(entry.newName, entry, entry.oldName)
            || RenameFile(entry.newName, entry.oldName, record))
            continue;
        if (takenBack)
            ++*takenBack;
        if (!RenameFile(middle, parked.oldName, record))
            return Settled::Old;
    }
    return Settled::Temporary;
}

void RepairUnfinishedRun(const JournalContents& run)
{
    if (run.version != 2 || !run.whole() || run.entries.empty())
        return;
    const std::optional<JournalContents> ownedRun = owned(run);
    if (!ownedRun)
        return;
    bool stable = true;
    if (!enterFolder(run, stable))
        return;
    Disk disk(stable);
    // Only the last named rename can have been cut between its steps.
    const JournalEntry& last = run.entries[static_cast<std::size_t>(std::max(run.lastNamed, 0))];
    if (last.attempted)
        repairLastSteps(last, disk);
    // The repair's own steps go to the journal, as the last entry's: a kill during the repair
    // is repaired at the next start.
    const std::unique_ptr<RunJournal> journal = RunJournal::Continue(*ownedRun);
    const StepRecorder record = journal ? StepRecorder([&](StepKind kind, const std::string& name) {
        return journal->Step(kind, name);
    })
                                        : StepRecorder();
    // A file can be under a temporary name where a kill caught a rename between its two
    // steps, where a second step failed, and where a cycle of renames was cut short.
    const std::span<const JournalEntry> entries(run.entries);
    for (std::size_t at = 0; at < entries.size(); ++at) {
        if (!entries[at].temporaryName.empty())
            repairTemporaryName(entries[at], entries.subspan(at + 1), disk, journal.get(), record);
    }
}

std::optional<CutShortRun> FindCutShortRun(bool* held)
{
    std::optional<JournalContents> unfinished = UnfinishedJournal(true, held);
    if (!unfinished)
        return std::nullopt;
    // What a kill left between the steps of one rename is set right first.
    RepairUnfinishedRun(*unfinished);
    CutShortRun cut { std::move(*unfinished), std::nullopt, false, 0 };
    // A cut-short undo is finished by undoing its run again; its own renames are never undone.
    cut.undoing = !cut.unfinished.undoes.empty();
    cut.run = cut.undoing ? ReadJournal(JournalFileOf(cut.unfinished.undoes), true)
                          : std::optional<JournalContents>(cut.unfinished);
    if (cut.run && !cut.run->beingWritten && !cut.run->settled)
        cut.inPlace = RenamesInPlace(*cut.run);
    return cut;
}

} // namespace platform
