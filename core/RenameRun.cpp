#include "core/RenameRun.h"

#include "core/FileRename.h"
#include "core/RenamePlan.h"
#include "core/RunJournal.h"
#include "core/VolumeRules.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace renaming {

namespace {

// The failure mode offers only "leave" and "stop"; anything else left in the field counts as
// leaving, so a closed dialog never reads as a rename that happened.
int failureAnswer(int answer)
{
    return answer == Stop ? Stop : Left;
}

} // namespace

int RenameOne(const std::string& oldName, const std::string& newName, QuestionFields fields,
    const AskUser& ask, const BeforeRename& beforeRename, platform::RunRecorder* journal)
{
    std::string candidate = newName;
    for (;;) {
        fields.OldName = oldName;
        fields.NewName = candidate;
        // A name that cannot be a file name, or one that the volume refuses, is refused before
        // any test: "a/b" or ".." would otherwise be found as taken, or move the file out of
        // the folder, and a FAT volume's refusal of "12:30" can read as "not found".
        const platform::NameFault fault
            = platform::FaultOfName(platform::RulesOfWorkingFolder(), candidate);
        const bool valid = fault == platform::NameFault::None;
        // The test asks whether another entry holds the name, so a change of letter case
        // alone is free where the file system folds case, and protected where it does not.
        const bool taken
            = valid && candidate != oldName && platform::IsNameTaken(oldName, candidate);
        if (!taken) {
            if (valid && beforeRename)
                beforeRename(candidate);
            if (valid && journal && !journal->Pending(oldName, candidate))
                return Stop;
            const std::error_code failure = valid
                ? platform::RenameFile(
                    oldName, candidate, journal ? journal->Steps() : platform::StepRecorder())
                : platform::ReasonOfFault(fault);
            if (!failure)
                return Renamed;
            if (valid && journal)
                journal->NotRenamed();
            if (fields.Failure)
                *fields.Failure = failure;
            fields.DiagAnswer = RenameFailed;
            if (ask)
                ask();
            return failureAnswer(fields.DiagAnswer);
        }
        fields.DiagAnswer = NameTaken;
        if (ask)
            ask();
        if (fields.DiagAnswer != TryNewName)
            return fields.DiagAnswer >= Stop ? Stop : Left;
        candidate = fields.NewName;
    }
}

bool ShowProgressNow(long long elapsedMs, int done, int left, const ProgressTiming& timing)
{
    if (elapsedMs < timing.delayMs || left <= 0)
        return false;
    // Without a file done there is no pace yet, and a run that has stood that long is slow.
    if (done <= 0)
        return true;
    const long long expectedMs = elapsedMs * left / done;
    return expectedMs * 2 >= timing.delayMs;
}

bool RunRename(
    int count, names::NameRule& rule, names::NameCounters& counters, const RunSteps& steps)
{
    using Clock = std::chrono::steady_clock;
    platform::LearnWorkingFolderRules();
    std::vector<std::string> entries(static_cast<std::size_t>(std::max(count, 0)));
    std::vector<char> marks(entries.size(), 0);
    for (int index = 0; index < count; ++index) {
        const auto at = static_cast<std::size_t>(index);
        marks[at] = steps.isMarked(index) ? 1 : 0;
        if (marks[at])
            entries[at] = steps.caption(index);
    }
    // The names come from the plan the preview shows; the counters move on entry by entry
    // below, so a stopped run leaves them where it stopped.
    names::NameCounters planned = counters;
    const std::vector<planning::PlannedName> plan
        = planning::PlanNames(entries, marks, rule, planned);
    const int total = static_cast<int>(plan.size());
    const auto interval = std::chrono::milliseconds(steps.progressIntervalMs);
    auto nextReport = Clock::now() + interval;
    int done = 0;
    for (const planning::PlannedName& name : plan) {
        if (steps.progress && Clock::now() >= nextReport) {
            if (!steps.progress(done, total))
                return false;
            nextReport = Clock::now() + interval;
        }
        rule.Advance(counters);
        ++done;
        if (steps.renameOne(entries[static_cast<std::size_t>(name.entry)], name.newName) > Left)
            return false;
    }
    return true;
}

} // namespace renaming
