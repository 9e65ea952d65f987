/*
 * Undoes renames from the journal of an earlier run, either the newest one on offer or one that
 * was cut short. Both commands first look for a journal, warn of damage in it, and then pass it to
 * undoRun, which does the work, prints the failures and the summary and gives the exit status.
 * Results go to out; warnings and errors go to err with the command's name in front. Before
 * returning, a command may mark the journal as settled or ended, which changes what later calls
 * find.
 */
#include "batch/BatchUndo.h"

#include "batch/BatchOutput.h"
#include "core/RunUndo.h"

namespace batch {

namespace {

// Has neither prefix nor line break; the places that print it add both.
constexpr const char* kBusy
    = "another copy of zezizuvoz is using the journal; try again once it has finished";

// The first three problems have words of their own. For Refused the system's reason is the only
// explanation there is.
std::string problemText(const platform::UndoFailure& failure)
{
    switch (failure.problem) {
    case platform::UndoProblem::NameChanged:
        return "the file is no longer under its new name";
    case platform::UndoProblem::OldNameTaken:
        return "the old name is taken";
    case platform::UndoProblem::NotFound:
        return "the file is gone";
    case platform::UndoProblem::Refused:
        break;
    }
    return failure.reason.message();
}

// What of a journal cannot be trusted, and so is left as it is; empty when all of it can.
std::string damageText(const platform::JournalContents& journal)
{
    switch (journal.damage) {
    case platform::JournalDamage::None:
        return {};
    case platform::JournalDamage::Checksum:
    case platform::JournalDamage::BadRecord:
        return "the journal is damaged from line " + std::to_string(journal.damagedLine)
            + " on; the " + std::to_string(journal.leftCount)
            + " renames recorded after it are left as they are";
    // The shift divides by 1,048,576, so a limit of 67,108,864 bytes would read as 64 MiB.
    case platform::JournalDamage::TooLarge:
        return "the journal is too large to be read (over "
            + std::to_string(platform::journalSizeLimit >> 20) + " MiB)";
    case platform::JournalDamage::Unreadable:
        break;
    }
    return "cannot read the journal: " + journal.readError.message();
}

// Warns and does no more: the caller goes on with the renames that could be read. An undamaged
// journal prints nothing.
void warnOfDamage(const platform::JournalContents& journal, std::FILE* err, const char* command)
{
    if (const std::string damage = damageText(journal); !damage.empty())
        Write(err, std::string("zezizuvoz ") + command + ": " + damage + "\n");
}

// Undoes run, which this process owns, and tells what it did; the exit status.
int undoRun(
    const platform::JournalContents& run, std::FILE* out, std::FILE* err, const char* command)
{
    const std::string prefix = std::string("zezizuvoz ") + command + ": ";
    platform::UndoSteps steps;
    // Never asked: without a journal of its own, an undo could not be finished after a crash.
    steps.continueWithoutJournal = [](const std::error_code&) { return false; };
    const platform::UndoOutcome outcome = platform::UndoRun(run, steps);
    // Checked before the summary, which would otherwise claim "undid 0 renames" for an undo that
    // did not start.
    if (outcome.busy) {
        Write(err, prefix + kBusy + "\n");
        return 1;
    }
    // Written in the direction of the undo, from the run's new name back to the old one.
    for (const platform::UndoFailure& failure : outcome.failures)
        Write(out,
            ShownName(failure.newName) + " -> " + ShownName(failure.oldName) + ": "
                + problemText(failure) + "\n");
    std::string summary = "undid " + std::to_string(outcome.undone)
        + (outcome.undone == 1 ? " rename" : " renames") + " in " + ShownName(run.folder);
    // With 3 undone and 1 failure in an unsettled run this gives "undid 3 renames in /a; 1 could
    // not be undone (undo again once their cause is gone)". A settled run drops the advice.
    if (!outcome.failures.empty())
        summary += "; " + std::to_string(outcome.failures.size()) + " could not be undone"
            + (outcome.settled ? "" : " (undo again once their cause is gone)");
    Write(out, summary + "\n");
    if (outcome.journalError)
        Write(err,
            prefix + "cannot write the journal of the undo: " + outcome.journalError.message()
                + "; the undo stopped there\n");
    // 0 needs all three: no failed file, no early stop and no journal error.
    return outcome.failures.empty() && !outcome.stopped && !outcome.journalError ? 0 : 1;
}

} // namespace

// The reason for having no run decides the message, but the status is 1 in all those cases. A run
// of which nothing is in place counts as success and gives 0.
int RunUndoCommand(const std::string& folder, std::FILE* out, std::FILE* err)
{
    const platform::UndoOffer offer = platform::FindRunToUndo(true, folder);
    if (!offer.run) {
        if (offer.why == platform::UndoUnavailable::Busy)
            Write(err, std::string("zezizuvoz undo: ") + kBusy + "\n");
        else if (offer.why == platform::UndoUnavailable::Unreadable)
            Write(err, "zezizuvoz undo: cannot read the journal: " + offer.reason.message() + "\n");
        else
            Write(err,
                "zezizuvoz undo: no run to undo"
                    + (folder.empty() ? std::string() : " in " + ShownName(folder)) + "\n");
        return 1;
    }
    // Refers into offer, which has to live until the undo is over.
    const platform::JournalContents& run = *offer.run;
    warnOfDamage(run, err, "undo");
    // Nothing of the run is under its new name any more: nothing is left to offer either.
    if (platform::RenamesInPlace(run) == 0) {
        platform::MarkJournalSettled(run.fileName);
        Write(out, "nothing of the newest run in " + ShownName(run.folder) + " is left to undo\n");
        return 0;
    }
    const int status = undoRun(run, out, err, "undo");
    std::fflush(out);
    return status;
}

// Without yes it reports and renames nothing. With yes it undoes what is still in place, and the
// status is then that of the undo.
int RunRecoverCommand(bool yes, std::FILE* out, std::FILE* err)
{
    bool held = false;
    const std::optional<platform::CutShortRun> cut = platform::FindCutShortRun(&held);
    if (!cut) {
        // held tells "no run was cut short" from "a journal is in use elsewhere", which must not
        // be reported as all clear.
        if (held) {
            Write(err, std::string("zezizuvoz recover: ") + kBusy + "\n");
            return 1;
        }
        Write(out, "no run was cut short\n");
        return 0;
    }
    // The folder and the damage are told from the run to undo where there is one, else from the
    // unfinished journal itself.
    const platform::JournalContents& about = cut->run ? *cut->run : cut->unfinished;
    warnOfDamage(about, err, "recover");
    int status = 0;
    const char* what = cut->undoing ? "an undo" : "a run";
    if (cut->inPlace > 0 && yes) {
        Write(out,
            std::string(what) + " in " + ShownName(about.folder) + " was cut short; undoing "
                + std::to_string(cut->inPlace) + (cut->inPlace == 1 ? " rename" : " renames")
                + "\n");
        // run is read without a check here: inPlace above 0 has to mean that it is set.
        status = undoRun(*cut->run, out, err, "recover");
    } else if (cut->inPlace > 0) {
        Write(out,
            std::string(what) + " in " + ShownName(about.folder) + " was cut short; "
                + std::to_string(cut->inPlace) + (cut->inPlace == 1 ? " rename is" : " renames are")
                + " in place and left as they are ('zezizuvoz undo' undoes them)\n");
    } else {
        Write(out,
            std::string(what) + " in " + ShownName(about.folder)
                + " was cut short; nothing of it is left to undo\n");
    }
    // Undone in full, the run is settled already; else it stays on offer for undo.
    platform::MarkJournalEnded(cut->unfinished.fileName);
    std::fflush(out);
    return status;
}

} // namespace batch
