#pragma once

// The decisions of a rename run, apart from any widget: which entries are renamed to what,
// when the user is asked, and when the run stops. Names are bare names in the working folder.

#include "core/NameRules.h"

namespace platform {
class RunRecorder;
}

#include <functional>
#include <string>
#include <system_error>

namespace renaming {

/// What became of one file of a run; the numbers are those the rename dialog answers with.
enum Outcome : int {
    Renamed = 0,
    Left = 1, ///< the file keeps its name; the run goes on
    Stop = 2, ///< the file keeps its name; the run ends
};

/// The modes of a question, which are also the answers when the dialog closes without one.
enum : int {
    NameTaken = 0,
    RenameFailed = 1,
};

/// The answers of a question: Left and Stop as the results, or try the name now in NewName.
enum : int {
    TryNewName = 0,
};

/// The three fields through which a rename and the rename dialog pass a question: the names
/// to show, the mode on the way in and the answer (with TryNewName, the edited name) on the
/// way out.
struct QuestionFields {
    std::string& OldName;
    std::string& NewName;
    int& DiagAnswer;
    /// Where a refused rename leaves the system's reason for the question, and a stop for the
    /// journal its reason for the caller; may be null.
    std::error_code* Failure = nullptr;
};

/// Shows the question whose mode and names stand in the question fields; returns once
/// answered.
using AskUser = std::function<void()>;
/// Called with the candidate just before the rename (a seam for tests: another program that
/// takes the name in that moment).
using BeforeRename = std::function<void(const std::string& candidate)>;

/// Renames oldName to newName, asking whenever the name is taken or the rename is refused,
/// and trying again with every edited name. A taken name is an entry of that name that is not
/// the file itself; nothing is ever replaced, so the rename itself finds it taken. A folder
/// that cannot be read to tell a taken name from the file's own asks as a refused rename does,
/// with the reason. With a journal, the rename is recorded before it is tried, and a rename
/// that the journal cannot record stops the run before it.
Outcome RenameOne(const std::string& oldName, const std::string& newName, QuestionFields fields,
    const AskUser& ask, const BeforeRename& beforeRename = {},
    platform::RunRecorder* journal = nullptr);

/// Moves oldName, the first file of a cycle of renames, to a temporary name (given in
/// temporary), journaled as its rename to newName that waits half way; asks as RenameOne does
/// when the system refuses. Returns Renamed, Left or Stop.
Outcome ParkOne(const std::string& oldName, const std::string& newName, std::string& temporary,
    QuestionFields fields, const AskUser& ask, platform::RunRecorder* journal = nullptr);

/// What a run needs of the check list, the rename and the progress window.
struct RunSteps {
    std::function<bool(int index)> isMarked;
    std::function<std::string(int index)> caption;
    /// One rename with its questions: Renamed, Left or Stop.
    std::function<Outcome(const std::string& oldName, const std::string& newName)> renameOne;
    /// Told done of total marked entries, at most every progressInterval; false stops the
    /// run before the next file. May be empty.
    std::function<bool(int done, int total)> progress;
    int progressIntervalMs = 50;
    /// Resolve chains and cycles of renames (RunOrder.h) instead of going in list order.
    bool resolveChains = false;
    /// With resolveChains: a cycle's first file to a temporary name, with its questions
    /// (ParkOne).
    std::function<Outcome(
        const std::string& oldName, const std::string& newName, std::string& temporary)>
        park;
    /// The run's journal, the one that renameOne and park record to, for the second steps of
    /// the cycles, told ahead of the renames the run plans so that it writes their records in
    /// batches; may be null.
    platform::RunRecorder* journal = nullptr;
    /// Told of renames that a cycle cut short took back after they were counted Renamed (a
    /// rename of the cycle was left or stopped): the files are under their old names again.
    std::function<void(int count)> takenBack;
};

/// When a run's progress window appears and how often it is brought up to date; short runs
/// never see it. Tests shorten both.
struct ProgressTiming {
    int delayMs = 500;
    int intervalMs = 50;
};
inline ProgressTiming progressTiming;

/// Whether a run's progress window is worth opening: elapsedMs have passed since the run
/// started or since its last question, done entries were renamed in that time and left are
/// to come. It opens after the delay, unless the rest, at the pace so far, would be over
/// within half the delay: a window that flashes up as the run ends only startles.
bool ShowProgressNow(long long elapsedMs, int done, int left, const ProgressTiming& timing);

/// Walks entries 0 to count - 1 in order (with resolveChains, in the plan's order): each marked
/// entry gets its name by rule, the counters move on, then it is renamed. The counters are left as
/// the run left them. Returns true when the run went to the end, false when it was stopped.
bool RunRename(
    int count, names::NameRule& rule, names::NameCounters& counters, const RunSteps& steps);

} // namespace renaming
