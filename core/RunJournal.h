#pragma once

// The run journal: what a rename run did, written as it does it, so that a whole run can be
// undone, even after the program or the machine died in the middle of it. A journal exists so
// that nothing is lost whatever happens; it must never be the cause of a loss, so nothing is
// renamed, linked or unlinked on the word of a record that cannot be trusted.
//
// One file per run in the user's state folder ($XDG_STATE_HOME, else ~/.local/state, then
// "zezizuvoz/journal/"), named "<sequence>-<pid>" (the journal's key) and a suffix that tells
// its state: ".journal" while it is written and once it ended, ".closed.journal" when a run
// cut short was closed at start without being undone, ".settled.journal" once it was undone.
// The state lives in the name because a rename needs no room on a full disk. The sequence is
// the clock's nanoseconds, but always past the newest journal's, so that the order of the
// journals never depends on the clock.
//
// Lines end in "\n"; fields are separated by one space. A name or a path is written as its
// bytes with every byte outside "!" to "~", and "%" itself, as "%XX" (two upper-case hex
// digits), so any byte survives. Every line ends in " " and the CRC-32 (eight lower-case hex
// digits) of its text chained from the line before it (the first from 0), so that a changed,
// lost or reordered line is found:
//
//   zezizuvoz-journal 2                      the version line, always first
//   folder <path> <device> <inode> <born> <stable>
//                                            the folder of the run and its identity; stable
//                                            is 0 where the volume's inode numbers do not last
//   time <seconds since the epoch>
//   pid <process id>
//   undoes <key>                             only in the journal of an undo: the run it undoes
//   R <old> <new> <device> <inode> <size> <modified> <born>
//                                            one rename, written before it is tried, with the
//                                            identity of its file (times in nanoseconds, born
//                                            0 where the volume keeps no birth time)
//   T <name>                                 the rename goes in two steps through this name
//   L <name>                                 a hard link is about to make this name
//   P <name>                                 an empty placeholder is about to take this name
//   F <name>                                 a rename that stopped at its temporary name
//                                            <name> (a cycle of renames: the others first
//                                            needed its names) goes on to its new name now
//   N                                        the last R, or F, did not happen
//   @ <n>                                    the T, L, P and N records that follow are of the
//                                            n-th rename (its R or F, counted from 0), not
//                                            the last
//   end done | end stopped                   the run ended
//
// Each step is recorded before it is made. The R records of the renames a run plans next are
// written ahead, up to 500 in one write, before the first of them is tried, in the order the
// renames are made, the T and F records of the cycles among them too; one that is not made in
// its turn (refused, left, or the run stopped) gets its N. At no moment do more than 1,000 renames
// stand recorded and not on the disk (fdatasync), counting the records written ahead; all are on
// the disk at the end. A line cut short by a crash is ignored; a whole line that fails its
// checksum, holds a name with "/" or NUL, or makes no sense ends what is trusted of the journal
// there. While a process works with a journal (its run, its undo, its repair) it holds an exclusive
// flock on it, and another copy of the program leaves it alone. The newest 50 journals are kept.
// Journals of version 1 (no checksums) are still read, for undo only.

#include "core/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

/// The folder of the journals; empty when neither XDG_STATE_HOME nor HOME is set.
std::string JournalFolder();

/// What tells one file from another across a run: device and inode where the volume keeps
/// them, else size and modification time (and birth time where the volume has it).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1; ///< -1: not recorded (a journal of version 1)
    std::int64_t modified = 0; ///< nanoseconds since the epoch
    std::int64_t born = 0; ///< nanoseconds since the epoch; 0 where the volume keeps none
    bool folder = false;
};

/// The identity of name in the working folder (a link itself, not its target).
std::optional<FileIdentity> IdentityOf(const std::string& name);
/// False on volumes whose inode numbers do not last (FAT, exFAT, FUSE file systems: a remount,
/// or the kernel dropping its cache, gives new numbers), so files are matched by what they
/// hold instead.
bool HasStableInodes(const std::string& path);
/// Whether now is the file that recorded describes.
bool IsSameFile(const FileIdentity& recorded, const FileIdentity& now, bool stableInodes);

/// One step of a rename that makes a name before the rename is done.
enum class StepKind : char { Temporary = 'T', Link = 'L', Placeholder = 'P' };

struct JournalStep {
    StepKind kind;
    std::string name;
};

/// One rename of a run as its journal holds it.
struct JournalEntry {
    std::string oldName;
    std::string newName;
    std::string temporaryName; ///< the middle name of a two-step rename, else empty
    FileIdentity identity;
    std::vector<JournalStep> steps; ///< in the order they were recorded
    bool attempted = true; ///< false: marked as a rename that did not happen
    /// For the second step of a rename that stopped at its temporary name (an F record): the
    /// index of that rename's entry; its old name is the temporary name. Else -1.
    int finishes = -1;
};

/// Why a journal, or its end, cannot be trusted.
enum class JournalDamage {
    None,
    Checksum, ///< a line fails its checksum (changed, lost or reordered)
    BadRecord, ///< a record that makes no sense: unknown, a name with "/" or NUL, absurd
    TooLarge, ///< larger than any run makes; not read
    Unreadable, ///< the system refused to read it (the reason is in readError)
};

/// A journal as read back. Only what comes before the first damaged line is in it.
struct JournalContents {
    std::string fileName; ///< the journal's name in JournalFolder()
    std::string key; ///< what stays of the name when its state changes
    int version = 2;
    std::string folder;
    FileIdentity folderIdentity;
    bool stableInodes = true;
    std::int64_t time = 0;
    std::string undoes; ///< for the journal of an undo, the key of the run it undoes
    std::vector<JournalEntry> entries;
    /// The entry that the last R or "@" named: the one whose steps came last, the only one a
    /// kill can have cut between its steps; -1 without entries.
    int lastNamed = -1;
    bool ended = false; ///< a closing record, or closed at start
    bool stopped = false;
    bool settled = false;
    bool beingWritten = false; ///< another copy of the program works with it
    JournalDamage damage = JournalDamage::None;
    std::error_code readError;
    int damagedLine = 0; ///< the first line not trusted, counted from 1
    /// The names of the renames recorded after the damage, as far as they can be read, for
    /// telling the user which files were left (at most a few dozen).
    std::vector<std::pair<std::string, std::string>> leftRenames;
    int leftCount = 0; ///< how many rename records follow the damage

    /// Held while this process owns the journal: the flock that keeps other copies away.
    std::shared_ptr<const void> ownership;
    /// The chained checksum of the last trusted line, for records added by the owner.
    std::uint32_t lastChecksum = 0;
    bool owned() const { return ownership != nullptr; }
    /// True when every line was trusted (nothing after a damage).
    bool whole() const { return damage == JournalDamage::None; }
};

/// The largest journal that is read; a run of 100,000 files makes about 10 MiB, one of
/// 1,000,000 with names of 30 bytes about 110 MiB.
constexpr std::int64_t journalSizeLimit = 256ll << 20;

/// The journal of the file name in JournalFolder(); nothing when it is not a journal (no
/// version line we know). With own, the journal is taken for this process (beingWritten and
/// no entries when another copy has it); ownership ends with the last copy of the contents.
std::optional<JournalContents> ReadJournal(const std::string& fileName, bool own = false);

/// Whether the file of entry may be under a name its run gave it: a rename that was tried, or
/// one whose second step failed and left the file under its temporary name.
bool MayBeInPlace(const JournalEntry& entry);

/// What finding the run to undo and the run cut short needs of a journal, had without reading
/// it whole, so that the time and memory of that never grow with the history: its state by its
/// name, its start as far as its first trusted rename that may be in place, and its last line.
/// Only a hint for finding: whatever is done on a journal's word is done on ReadJournal's.
struct JournalGlance {
    std::string fileName;
    std::string folder; ///< the folder of the run, as the journal holds it
    std::string undoes; ///< for the journal of an undo, the key of the run it undoes
    int version = 2;
    bool settled = false; ///< by its name; nothing else is read then
    /// Closed by its name, or its last line is a closing record whose checksum follows from
    /// the line before it.
    bool ended = false;
    bool beingWritten = false; ///< another copy of the program works with it
    bool holdsRenames = false; ///< a trusted rename that may be in place
    /// No such rename, and the journal was read to its end without damage: it needs no undo.
    bool needsNothing = false;
    JournalDamage damage = JournalDamage::None; ///< as far as it was read
    std::error_code readError;
};

/// The glance at the journal of the file name in JournalFolder(); nothing when it is not a
/// journal. Takes nothing: another copy that works with it is only seen.
std::optional<JournalGlance> GlanceAtJournal(const std::string& fileName);
/// The names of the journals in JournalFolder(), oldest first (none when there is no such
/// folder); the reason when the folder exists and cannot be read.
Result<std::vector<std::string>> JournalFileNames();
/// The file name of the journal of key, empty when there is none.
std::string JournalFileOf(const std::string& key);
/// Marks a journal undone (its run needs nothing more); the system's reason on failure.
std::error_code MarkJournalSettled(const std::string& fileName);
/// Closes a journal that a crash left open (its run counts as stopped, and can still be
/// undone); the reason on failure.
std::error_code MarkJournalEnded(const std::string& fileName);

/// How a planned rename goes: straight to its new name, or as a step of a cycle of renames.
enum class PlannedStep {
    Straight,
    /// The first step of a cycle: to a temporary name, recorded with it (its T record)
    ToTemporary,
    /// The cycle's second step (its F record), from the temporary name of the cycle's first
    /// step; oldName is that name once it is known
    FromTemporary,
};

/// A rename that a run means to make, for its record ahead of it; without identity, that of
/// the old name's file as it is found when the record is written.
struct PlannedRename {
    std::string oldName;
    std::string newName;
    std::optional<FileIdentity> identity;
    PlannedStep step = PlannedStep::Straight;
    std::string temporary {}; ///< ToTemporary: the temporary name recorded with it
};

/// Told of a step of a rename before it is made; a reason returned stops the rename there.
using StepRecorder = std::function<std::error_code(StepKind kind, const std::string& name)>;

/// The journal of one run, written while it runs. Records go to the system at once; every
/// call returns the system's reason when its record could not be written (a full disk).
class RunJournal {
public:
    /// Starts the journal of a run in folder (its path as bytes; its identity is read here).
    /// Removes all but the newest 50 journals. The reason when the state folder or the journal
    /// cannot be written.
    static Result<std::unique_ptr<RunJournal>> Start(
        const std::string& folder, const std::string& undoes = {});
    /// Goes on writing a journal that this process owns (the repair of a run cut short).
    static std::unique_ptr<RunJournal> Continue(const JournalContents& journal);
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    /// Records the rename of oldName to newName, the file of that identity, before it is
    /// tried.
    std::error_code Pending(
        const std::string& oldName, const std::string& newName, const FileIdentity& identity);
    /// Records several renames in one write, before the first of them is tried; they count on
    /// from renames(). A cycle's steps go with them: the temporary name of a first step as its
    /// T, a second step as its F.
    std::error_code Pending(const std::vector<PlannedRename>& renames);
    /// Records a step of the last recorded rename, or of the rename numbered rename, before it
    /// is made.
    std::error_code Step(StepKind kind, const std::string& name);
    std::error_code Step(StepKind kind, const std::string& name, std::size_t rename);
    /// Records that the rename which stopped at the temporary name goes on to its new name;
    /// its steps follow as a pending rename's. Counts as a rename of its own.
    std::error_code Finishing(const std::string& temporary);
    /// Marks the last recorded rename, or the renames numbered so, as not happened.
    std::error_code NotRenamed();
    std::error_code NotRenamed(const std::vector<std::size_t>& renames);
    /// How many renames the journal records: the number of the next.
    std::size_t renames() const { return m_renames; }
    /// Writes the closing record and brings the journal to the disk. Where that fails (a full
    /// disk), the journal is closed by its name, so that it is not taken for a run cut short.
    std::error_code End(bool stopped);

    const std::string& fileName() const { return m_fileName; }

private:
    RunJournal(int fd, std::string fileName, std::uint32_t checksum, bool ownsFd,
        std::size_t renames = 0, std::size_t named = 0);
    // Records go to a buffer, and the buffer to the file in one write.
    void add(std::string_view record);
    void name(std::size_t rename);
    std::error_code flush();
    std::error_code write(std::string_view record);
    std::error_code syncBefore(std::size_t records);
    void syncAfter();

    class BackgroundSync;

    int m_fd;
    std::string m_fileName;
    std::uint32_t m_checksum;
    bool m_ownsFd;
    // Counted in the records of renames that Pending wrote: how many, how many a sync was asked
    // for, and how many are known to be on the disk.
    std::size_t m_recorded = 0;
    std::size_t m_syncAsked = 0;
    std::size_t m_durable = 0;
    std::unique_ptr<BackgroundSync> m_sync;
    std::size_t m_renames;
    // The rename that a reader takes steps for: the last R, or the last "@".
    std::size_t m_named;
    std::string m_buffer;
};

/// The journal as a run meets it: started by the run's first rename (a run that renames
/// nothing leaves none), asking once when it cannot be written whether to go on without it.
class RunRecorder {
public:
    /// Asked with the reason when the journal cannot be started: true goes on without one.
    using ContinueWithoutJournal = std::function<bool(const std::error_code& reason)>;

    RunRecorder(
        std::string folder, ContinueWithoutJournal continueWithoutJournal, std::string undoes = {});

    /// The renames that the caller means to make next, in this order, each still through
    /// Record: their records are written ahead, many in one write, so that a run pays a
    /// write per batch rather than per file. A rename that the caller skips, or makes out of
    /// this order, costs nothing but its record once more. Adds to those planned before.
    void Plan(std::vector<PlannedRename> renames);
    /// Records the rename of oldName to newName before it is tried (written already when it is
    /// the next planned). The reason when the run must stop before it: the journal could not
    /// be started and the user chose not to go on without one, or the record could not be
    /// written (a full disk); empty to go on.
    std::error_code Record(const std::string& oldName, const std::string& newName);
    /// The same for a file whose identity the caller knows.
    std::error_code Record(
        const std::string& oldName, const std::string& newName, const FileIdentity& identity);
    /// Records that the rename which stopped at the temporary name goes on to its new name
    /// (written already when it is the next planned, with that name). False when the run must
    /// stop before it (the record could not be written).
    bool Finishing(const std::string& temporary);
    /// The temporary name recorded ahead for the pending rename, the first step of a cycle, to
    /// be tried first; empty when none was.
    const std::string& TemporaryName() const { return m_currentTemporary; }
    /// The recorder of the pending rename's steps, for RenameFile.
    StepRecorder Steps();
    /// Marks the pending rename as one that did not happen.
    std::error_code NotRenamed();
    /// The identity recorded for the pending rename, when it was recorded with one.
    const std::optional<FileIdentity>& Identity() const { return m_currentIdentity; }
    /// Closes the journal, if there is one; the reason when its closing record failed (the
    /// journal is still closed by its name then, see RunJournal::End).
    std::error_code End(bool stopped);

    /// Why the journal failed first (every call above also returns its own reason); empty
    /// while it works.
    const std::error_code& error() const { return m_error; }
    /// The journal's file name; empty before the first rename or without a journal.
    std::string fileName() const { return m_journal ? m_journal->fileName() : std::string(); }

private:
    struct Planned {
        PlannedRename rename;
        std::optional<std::size_t> record; ///< its number once its record is written
    };

    // Starts the journal on the first call; the reason when the run is to stop.
    std::error_code ready();
    std::error_code keep(std::error_code error);
    std::error_code record(
        const std::string& oldName, const std::string& newName, const FileIdentity* identity);
    // Writes the records of the planned renames from at on, one batch.
    std::error_code recordAhead(std::size_t at);
    // Marks the planned renames in [from, to) whose records were written as not happened.
    std::error_code notMade(std::size_t from, std::size_t to);

    std::vector<Planned> m_planned;
    std::size_t m_nextPlanned = 0; ///< the first planned rename not yet asked for
    std::size_t m_recordedAhead = 0; ///< the planned renames before this have their records
    std::size_t m_current = 0; ///< the number of the pending rename's record
    std::optional<FileIdentity> m_currentIdentity;
    bool m_currentParks = false; ///< the pending rename is the first step of a cycle
    std::string m_currentTemporary; ///< its temporary name as recorded, until its step is made
    /// The temporary name of the latest first step of a cycle, for the second step's record.
    std::string m_cycleTemporary;
    std::string m_folder;
    ContinueWithoutJournal m_continueWithoutJournal;
    std::string m_undoes;
    std::unique_ptr<RunJournal> m_journal;
    std::error_code m_error;
    bool m_asked = false;
    bool m_goOnWithout = false;
};

/// A record as a journal's line: the record, its checksum chained from chain (which becomes the
/// line's) and "\n".
std::string SealJournalLine(std::uint32_t& chain, std::string_view record);

/// The bytes of a name or path as a journal field (see the format above), and back. Unescape
/// gives nothing for a field that no journal writes (a stray "%", a lower-case digit).
std::string EscapeJournalField(const std::string& bytes);
std::optional<std::string> UnescapeJournalField(std::string_view field);

} // namespace platform
