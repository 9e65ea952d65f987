#pragma once

// Undo of a whole run from its journal, and the repair of what a crash left in the middle of
// one. An undo never replaces or loses a file: it renames back only a file that is still the
// same file (see IsSameFile) under its new name, only where the old name is free, with the
// run's own no-replace rename; whatever it cannot undo stays as it is and is reported. Only
// trusted records are acted on (RunJournal.h), and only by the process that owns the journal.

#include "core/RunJournal.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

/// Why one rename could not be undone.
enum class UndoProblem {
    NameChanged, ///< the file is no longer under its new name (renamed, or replaced there)
    OldNameTaken, ///< another entry holds the old name now
    NotFound, ///< the file is gone
    Refused, ///< the system refused the rename back (the reason is in the failure)
};

struct UndoFailure {
    std::string oldName;
    std::string newName;
    UndoProblem problem = UndoProblem::NotFound;
    std::error_code reason; ///< for Refused
};

struct UndoOutcome {
    int undone = 0;
    bool stopped = false;
    /// Another copy of the program works with the journal: nothing was done.
    bool busy = false;
    /// The run needs no more undo. False while something that was refused (a taken old name,
    /// a read-only folder) could still be undone once its cause is gone: the run stays on offer.
    bool settled = false;
    std::vector<UndoFailure> failures;
    /// Why the undo's own journal failed: the undo stopped before the rename it could not
    /// record (a full disk), or it went on without one when told so.
    std::error_code journalError;
};

/// What an undo needs of the progress window and the user.
struct UndoSteps {
    /// Told done of total, at most every progressIntervalMs; false stops before the next file.
    std::function<bool(int done, int total)> progress;
    int progressIntervalMs = 50;
    /// Asked once when the undo's own journal cannot be written: true goes on without it.
    std::function<bool(const std::error_code& reason)> continueWithoutJournal;
};

/// Why nothing is offered for undo.
enum class UndoUnavailable {
    Nothing, ///< no run to undo
    Busy, ///< another copy of the program works with the journal
    Unreadable, ///< the journals cannot be read (the reason is in the offer)
};

struct UndoOffer {
    std::string fileName; ///< the journal of the run found
    std::optional<JournalContents> run;
    UndoUnavailable why = UndoUnavailable::Nothing;
    std::error_code reason;
};

/// The run that an undo takes back now: the newest journal that is not settled and holds a
/// rename; when that is the journal of an undo (one that was stopped or refused), the run that
/// it undoes, so that the undo is finished. With own, the run's journal is taken for this
/// process until the offer's contents go. With a folder, only runs in that folder (its path as
/// the journal holds it) are looked at. Only the run found is read whole (GlanceAtJournal); a
/// journal whose every rename was refused is marked settled on the way.
UndoOffer FindRunToUndo(bool own, const std::string& folder = {});
/// The same naming the run's journal only, read no further than a glance: whether an undo is
/// on offer, whatever the size of the history.
UndoOffer LocateRunToUndo();
/// The same as FindRunToUndo without taking it; nothing where nothing can be undone.
std::optional<JournalContents> JournalToUndo();

/// How many of the journal's renames are in place now (the file under its new name or its
/// temporary name): what an undo would take back. Looks at the disk, so renames of the last
/// unsynced batch count exactly when they happened. Changes the working folder to the run's.
int RenamesInPlace(const JournalContents& run);

/// Undoes the run's renames in reverse order, journaled as a run of its own. Marks the run
/// settled when nothing of it is left to undo. Changes the working folder to the run's folder;
/// a folder that is gone or is another folder now makes every rename NotFound. Takes the
/// run's journal for the time of the undo unless the caller owns it already.
UndoOutcome UndoRun(const JournalContents& run, const UndoSteps& steps);

/// Where SettleParkedFile left a file.
enum class Settled { New, Old, Temporary };

/// Gives the file of parked, found under its temporary name alone, a name of its own: its new
/// name where that is free, else its old one. Where a rename made after it (since, in their
/// order) holds the old name (a cycle of renames cut short), those are taken back first, newest
/// first, each only while its own file is under its new name, as far as needed; takenBack
/// counts them. Never replaces; steps go to record. In the working folder.
Settled SettleParkedFile(const JournalEntry& parked, std::span<const JournalEntry> since,
    bool stableInodes, const StepRecorder& record, int* takenBack = nullptr);

/// The newest journal when it has no closing record: the program or the machine died during
/// its run. Nothing otherwise, or while another copy works with it (held is then set, when
/// given). With own, it is taken for this process. A journal whose name or last line says that
/// it ended is not read further.
std::optional<JournalContents> UnfinishedJournal(bool own = false, bool* held = nullptr);

/// Settles what a crash left in the middle of a rename, on the word of a whole journal of this
/// version only and only by its owner: an empty placeholder that the journal says it made is
/// removed; a file under two names that are verified to be one file loses the name the
/// journal says the rename made; a file left under its temporary name gets its new name, or
/// its old one where the new is taken (SettleParkedFile, taking back the rest of a cycle cut
/// short). Nothing else is removed. Changes the working folder.
void RepairUnfinishedRun(const JournalContents& run);

/// A run cut short, set right and ready for the question whether to undo it.
struct CutShortRun {
    JournalContents unfinished; ///< the newest journal, which has no closing record
    /// What an undo takes back: the run itself, or for an undo cut short the run it undoes.
    std::optional<JournalContents> run;
    bool undoing = false; ///< the journal is that of an undo
    int inPlace = 0; ///< how many of run's renames are in place: what an undo would take back
};

/// UnfinishedJournal, taken for this process, with RepairUnfinishedRun done, so that what is
/// counted is what is on the disk. Nothing when no run was cut short, or while another copy
/// works with it (held is then set, when given). The journal is closed (MarkJournalEnded) by
/// the caller once the question is answered.
std::optional<CutShortRun> FindCutShortRun(bool* held = nullptr);

} // namespace platform
