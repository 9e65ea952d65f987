#pragma once

// The run journal: what a rename run did, written as it does it, so that a whole run can be
// undone, even after the program or the machine died in the middle of it.
//
// One file per run in the user's state folder ($XDG_STATE_HOME, else ~/.local/state, then
// "zezizuvoz/journal/"), named "<nanoseconds since the epoch>-<pid>.journal" so that names
// sort by age. Lines end in "\n"; fields are separated by one space. A name or a path is
// written as its bytes with every byte outside "!" to "~", and "%" itself, as "%XX" (two
// upper-case hex digits), so any byte survives: spaces, newlines, names that are not UTF-8.
//
//   zezizuvoz-journal 1                  the version line, always first
//   folder <path> <device> <inode>       the folder of the run and its identity
//   time <seconds since the epoch>
//   pid <process id>
//   undoes <journal file name>           only in the journal of an undo: the run it undoes
//   R <old> <new> <device> <inode>       one rename, written before it is attempted
//   T <temporary>                        the last R goes in two steps through this name
//   N                                    the last R did not happen
//   end done | end stopped               the run ended
//   settled                              added later: undone, or its recovery declined
//
// Records reach the disk (fdatasync) at least every 1,000 renames and at the end, so a crash
// of the machine loses at most the last unsynced batch; a record is always written (to the
// system) before its rename, so a crash of the program loses none. A line cut short by a crash
// is ignored when the journal is read. While its run goes on, the journal holds an exclusive
// flock, so that another copy of the program does not take it for one cut short. The newest
// 50 journals are kept.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

/// The folder of the journals; empty when neither XDG_STATE_HOME nor HOME is set.
std::string JournalFolder();

/// One rename of a run as its journal holds it.
struct JournalEntry {
    std::string oldName;
    std::string newName;
    std::string temporaryName; ///< the middle name of a two-step rename, else empty
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool attempted = true; ///< false: marked as a rename that did not happen
};

/// A journal as read back.
struct JournalContents {
    std::string fileName; ///< the journal's name in JournalFolder()
    std::string folder;
    std::uint64_t folderDevice = 0;
    std::uint64_t folderInode = 0;
    std::int64_t time = 0;
    std::string undoes; ///< for the journal of an undo, the file name of the run it undoes
    std::vector<JournalEntry> entries;
    bool ended = false;
    bool stopped = false;
    bool settled = false;
    bool beingWritten = false; ///< its run goes on in another copy of the program
};

/// The journal of the file name in JournalFolder(); nothing when it is not a journal of this
/// version or cannot be read.
std::optional<JournalContents> ReadJournal(const std::string& fileName);
/// The names of the journals in JournalFolder(), oldest first.
std::vector<std::string> JournalFileNames();
/// Adds the settled line to a journal; the system's reason on failure.
std::error_code MarkJournalSettled(const std::string& fileName);
/// Closes a journal that a crash left open (its run counts as stopped); the reason on failure.
std::error_code MarkJournalEnded(const std::string& fileName);

/// The journal of one run, written while it runs. Records go to the system at once; every
/// call returns the system's reason when its record could not be written (a full disk).
class RunJournal {
public:
    /// Starts the journal of a run in folder (its path as bytes; its identity is read here).
    /// Removes all but the newest 50 journals. Nothing, with the reason, when the state folder
    /// or the journal cannot be written.
    static std::unique_ptr<RunJournal> Start(
        const std::string& folder, std::error_code& error, const std::string& undoes = {});
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    /// Records the rename of oldName to newName, the file of that device and inode, before it
    /// is tried.
    std::error_code Pending(const std::string& oldName, const std::string& newName,
        std::uint64_t device, std::uint64_t inode);
    /// Records the temporary name through which the pending rename goes in two steps.
    std::error_code Temporary(const std::string& temporaryName);
    /// Marks the pending rename as one that did not happen.
    std::error_code NotRenamed();
    /// Writes the closing record and brings the journal to the disk.
    std::error_code End(bool stopped);

    const std::string& fileName() const { return m_fileName; }

private:
    RunJournal(int fd, std::string fileName);
    std::error_code write(const std::string& line);

    int m_fd;
    std::string m_fileName;
    int m_unsynced = 0;
};

/// The journal as a run meets it: started by the run's first rename (a run that renames
/// nothing leaves none), asking once when it cannot be written whether to go on without it.
class RunRecorder {
public:
    /// Asked with the reason when the journal cannot be started: true goes on without one.
    using ContinueWithoutJournal = std::function<bool(const std::error_code& reason)>;

    RunRecorder(
        std::string folder, ContinueWithoutJournal continueWithoutJournal, std::string undoes = {});

    /// Records the rename of oldName to newName before it is tried. False when the run must
    /// stop before it: the user chose not to go on without a journal, or the record could not
    /// be written (a full disk).
    bool Pending(const std::string& oldName, const std::string& newName);
    /// The same for a file whose device and inode the caller knows.
    bool Pending(const std::string& oldName, const std::string& newName, std::uint64_t device,
        std::uint64_t inode);
    /// Records the temporary name of the pending rename (a RenameFile TemporaryStep).
    std::error_code Temporary(const std::string& temporaryName);
    /// Marks the pending rename as one that did not happen.
    void NotRenamed();
    /// Closes the journal, if there is one.
    void End(bool stopped);

    /// Why the journal failed; empty while it works.
    const std::error_code& error() const { return m_error; }
    /// The journal's file name; empty before the first rename or without a journal.
    std::string fileName() const { return m_journal ? m_journal->fileName() : std::string(); }

private:
    std::string m_folder;
    ContinueWithoutJournal m_continueWithoutJournal;
    std::string m_undoes;
    // Starts the journal on the first call; false when the run is to stop.
    bool ready();

    std::unique_ptr<RunJournal> m_journal;
    std::error_code m_error;
    bool m_asked = false;
    bool m_goOnWithout = false;
};

/// The bytes of a name or path as a journal field (see the format above), and back.
std::string EscapeJournalField(const std::string& bytes);
std::string UnescapeJournalField(const std::string& field);

} // namespace platform
