#include "core/RenameRun.h"

#include "core/FileRename.h"
#include "core/RenamePlan.h"
#include "core/RunJournal.h"
#include "core/RunUndo.h"
#include "core/VolumeRules.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace renaming {

namespace {

// The failure mode offers only "leave" and "stop"; anything else left in the field counts as
// leaving, so a closed dialog never reads as a rename that happened.
Outcome failureAnswer(int answer)
{
    return answer == Stop ? Stop : Left;
}

} // namespace

Outcome RenameOne(const std::string& oldName, const std::string& newName, QuestionFields fields,
    const AskUser& ask, const BeforeRename& beforeRename, platform::RunRecorder* journal)
{
    std::string candidate = newName;
    for (;;) {
        fields.OldName = oldName;
        fields.NewName = candidate;
        // A name that cannot be a file name, or one that the volume refuses, is refused before
        // any call: "a/b" or ".." would otherwise move the file out of the folder, and a FAT
        // volume's refusal of "12:30" can read as "not found".
        const platform::NameFault fault
            = platform::FaultOfName(platform::RulesOfWorkingFolder(), candidate);
        std::error_code failure = platform::ReasonOfFault(fault);
        if (!failure) {
            if (beforeRename)
                beforeRename(candidate);
            if (journal) {
                if (const std::error_code stop = journal->Record(oldName, candidate)) {
                    if (fields.Failure)
                        *fields.Failure = stop;
                    return Stop;
                }
            }
            // The rename itself tells a taken name, as it never replaces: no test before it.
            failure = platform::RenameFile(
                oldName, candidate, journal ? journal->Steps() : platform::StepRecorder());
            if (!failure)
                return Renamed;
            // The journal keeps a failure of this record for the end of the run, which says
            // why; the rename's own failure is the question's.
            if (journal)
                static_cast<void>(journal->NotRenamed());
        }
        // Taken is another entry that holds the name, so a change of letter case alone is
        // free where the file system folds case (RenameFile makes it), and protected where it
        // does not. A folder that cannot be read to tell them apart asks as a refusal.
        bool taken = false;
        if (failure == std::errc::file_exists) {
            const platform::Result<bool> held = platform::NameIsTaken(oldName, candidate);
            if (held)
                taken = *held;
            else
                failure = held.error();
        }
        if (!taken) {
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

Outcome ParkOne(const std::string& oldName, const std::string& newName, std::string& temporary,
    QuestionFields fields, const AskUser& ask, platform::RunRecorder* journal)
{
    if (journal) {
        if (const std::error_code stop = journal->Record(oldName, newName)) {
            if (fields.Failure)
                *fields.Failure = stop;
            return Stop;
        }
    }
    const platform::Result<std::string> moved = platform::MoveToTemporaryName(oldName,
        journal ? journal->Steps() : platform::StepRecorder(),
        journal ? journal->TemporaryName() : std::string());
    if (moved) {
        temporary = *moved;
        return Renamed;
    }
    if (journal)
        journal->NotRenamed();
    fields.OldName = oldName;
    fields.NewName = newName;
    if (fields.Failure)
        *fields.Failure = moved.error();
    fields.DiagAnswer = RenameFailed;
    if (ask)
        ask();
    return failureAnswer(fields.DiagAnswer);
}

namespace {

// A cycle whose first file waits at its temporary name.
struct OpenCycle {
    platform::JournalEntry parked; ///< its first file's rename, through the temporary name
    std::vector<platform::JournalEntry> since; ///< the renames of the cycle made since
    bool open = false;
};

// The first file of the cycle goes on to its new name; where a rename of the cycle was left,
// back to its old one. Renamed or Left.
Outcome finishCycle(OpenCycle& cycle, const RunSteps& steps)
{
    cycle.open = false;
    platform::RunRecorder* journal = steps.journal;
    // Without the record the second step is still made: the file must not stay where it is.
    const platform::StepRecorder record = journal && journal->Finishing(cycle.parked.temporaryName)
        ? journal->Steps()
        : platform::StepRecorder();
    int takenBack = 0;
    // Identities were read in this run, so the node numbers hold.
    const platform::Settled settled
        = platform::SettleParkedFile(cycle.parked, cycle.since, true, record, &takenBack);
    if (settled != platform::Settled::New) {
        if (journal)
            journal->NotRenamed();
        ++takenBack;
    }
    if (takenBack > 0 && steps.takenBack)
        steps.takenBack(takenBack);
    return settled == platform::Settled::New ? Renamed : Left;
}

// How many of its renames a run tells its journal of at a time: memory stays bounded however
// large the run.
constexpr std::size_t plannedAtOnce = 4000;

// The renames that the steps from at on ask the journal for, in their order, a cycle's steps
// among them.
std::vector<platform::PlannedRename> plannedRenames(const planning::RunOrder& order, std::size_t at,
    const std::vector<planning::PlannedName>& plan, const std::vector<std::string>& entries)
{
    std::vector<platform::PlannedRename> renames;
    const std::size_t end = std::min(order.steps.size(), at + plannedAtOnce);
    renames.reserve(end - at);
    for (; at < end; ++at) {
        const planning::RunStep& step = order.steps[at];
        const planning::PlannedName& name = plan[static_cast<std::size_t>(step.move)];
        if (step.kind == planning::StepKind::FromTemporary) {
            renames.push_back(
                { {}, name.newName, std::nullopt, platform::PlannedStep::FromTemporary });
            continue;
        }
        renames.push_back(
            { entries[static_cast<std::size_t>(name.entry)], name.newName, std::nullopt,
                step.kind == planning::StepKind::ToTemporary ? platform::PlannedStep::ToTemporary
                                                             : platform::PlannedStep::Straight });
    }
    return renames;
}

} // namespace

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
    const platform::SameFolderScope sameFolder;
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
    planning::RunOrder order;
    if (steps.resolveChains && steps.park) {
        planning::JudgeRoom room;
        std::vector<planning::PlannedName> judged = plan;
        // Which spellings are one name decides what a rename waits for; where the volume's
        // type does not tell (a FUSE block volume), the folder is asked, as the preview asks.
        planning::JudgeNames(
            judged, entries, {}, platform::RulesOfFolder("./", entries, {}), room, &order);
    } else {
        order.steps.reserve(plan.size());
        for (std::size_t place = 0; place < plan.size(); ++place)
            order.steps.push_back({ static_cast<int>(place), planning::StepKind::Straight });
    }
    OpenCycle cycle;
    std::size_t stepAt = 0;
    for (const planning::RunStep& step : order.steps) {
        if (steps.journal && stepAt++ % plannedAtOnce == 0)
            steps.journal->Plan(plannedRenames(order, stepAt - 1, plan, entries));
        if (steps.progress && Clock::now() >= nextReport) {
            // A cycle is never left open: stopped, its files go back to their old names.
            if (!steps.progress(done, total)) {
                if (cycle.open)
                    finishCycle(cycle, steps);
                return false;
            }
            nextReport = Clock::now() + interval;
        }
        const planning::PlannedName& name = plan[static_cast<std::size_t>(step.move)];
        const std::string& oldName = entries[static_cast<std::size_t>(name.entry)];
        if (step.kind == planning::StepKind::FromTemporary) {
            if (cycle.open)
                finishCycle(cycle, steps);
            continue;
        }
        rule.Advance(counters);
        ++done;
        Outcome result = Left;
        if (step.kind == planning::StepKind::ToTemporary) {
            std::string temporary;
            result = steps.park(oldName, name.newName, temporary);
            cycle.open = result == Renamed;
            cycle.parked.oldName = oldName;
            cycle.parked.newName = name.newName;
            cycle.parked.temporaryName = temporary;
            cycle.since.clear();
        } else {
            result = steps.renameOne(oldName, name.newName);
            if (cycle.open && result == Renamed) {
                platform::JournalEntry moved;
                moved.oldName = oldName;
                moved.newName = name.newName;
                // The file's identity as its record has it, read before the rename: no
                // second look at it.
                const platform::RunRecorder* journal = steps.journal;
                if (journal && journal->Identity())
                    moved.identity = *journal->Identity();
                else
                    moved.identity = platform::IdentityOf(name.newName).value_or(moved.identity);
                cycle.since.push_back(std::move(moved));
            }
        }
        if (result > Left) {
            if (cycle.open)
                finishCycle(cycle, steps);
            return false;
        }
    }
    return true;
}

} // namespace renaming
