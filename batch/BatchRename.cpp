/*
 * Plans a folder's renames, runs them when asked, and prints one row per planned file and a
 * summary. PlanFolder turns the request into a FolderPlan; RunRenameCommand prints that plan as it
 * is or, with apply set, first hands it to applyPlan, which runs the same rule again and gives a
 * RowOutcome for each row. PlanPrinter and tallyOf then read plan and outcomes side by side. A row
 * number is an index into plan.names and outcomes alike, while PlannedName::entry is an index into
 * FolderPlan::files; mixing the two up would pair a file with another file's result.
 */
#include "batch/BatchRename.h"

#include "batch/BatchOutput.h"
#include "core/FileRename.h"
#include "core/FolderListing.h"
#include "core/NameFilter.h"
#include "core/RenameRun.h"
#include "core/RunJournal.h"
#include "core/Text.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <unordered_map>

namespace batch {

namespace {

// What the run did with one row of the plan.
enum class Outcome { Planned, Renamed, Left, Failed, NotReached };

struct RowOutcome {
    Outcome outcome = Outcome::Planned;
    std::error_code reason; // for Failed
};

// folder must not be empty, since back() needs a character. "/" stays "/", and "/a" becomes "/a/".
std::string folderPath(const std::string& folder)
{
    return folder.back() == '/' ? folder : folder + "/";
}

// The state's name for scripts, beside the preview's word.
const char* stateId(planning::State state)
{
    switch (state) {
    case planning::State::Unchanged:
        return "unchanged";
    case planning::State::InvalidName:
        return "invalid_name";
    case planning::State::Duplicate:
        return "duplicate";
    case planning::State::InUse:
        return "in_use";
    case planning::State::WaitsForOrder:
        return "waits_for_order";
    case planning::State::Changed:
        break;
    }
    // Changed gets here by break. With no default label in the switch, a compiler can warn when a
    // State is added and has no name here.
    return "changed";
}

const char* outcomeId(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Renamed:
        return "renamed";
    case Outcome::Left:
        return "left";
    case Outcome::Failed:
        return "failed";
    case Outcome::NotReached:
        return "not_reached";
    case Outcome::Planned:
        break;
    }
    return "planned";
}

std::string faultText(
    platform::NameFault fault, const std::string& name, const platform::VolumeRules& volume)
{
    switch (fault) {
    case platform::NameFault::NotAName:
        return "not a file name (empty, '.', '..' or holding '/')";
    case platform::NameFault::RefusedCharacter: {
        // substr(0, 1) takes one byte at most and does not throw on an empty view. ShownName keeps
        // the message on one line: a refused line break reads \x0a.
        const std::string_view refused = platform::RefusedCharacterIn(volume, name);
        return "the volume refuses " + ShownName(refused.substr(0, 1)) + " in names";
    }
    case platform::NameFault::TrailingDot:
        return "the volume drops a '.' at the end of a name";
    case platform::NameFault::NotUnicode:
        return "the volume refuses bytes that are not UTF-8";
    case platform::NameFault::NotAscii:
        return "the volume takes ASCII names only";
    case platform::NameFault::NotShortName:
        return "the volume takes 8.3 names only";
    case platform::NameFault::TooLong:
    case platform::NameFault::None:
        break;
    }
    return platform::ReasonOfFault(fault).message();
}

// The rows in the order the run takes them, as the preview shows them: the list's order, or
// with chains resolved the plan's own.
std::vector<std::size_t> runOrder(const planning::Plan& plan)
{
    std::vector<std::size_t> rows;
    rows.reserve(plan.names.size());
    // A move through a temporary name has a further step for leaving that name; skipping it keeps
    // the file from being listed twice.
    for (const planning::RunStep& step : plan.order.steps)
        if (step.kind != planning::StepKind::FromTemporary)
            rows.push_back(static_cast<std::size_t>(step.move));
    // Steps that do not cover the plan row for row are dropped altogether: every element is
    // overwritten, so three rows come out as 0, 1, 2.
    if (rows.size() != plan.names.size()) {
        rows.resize(plan.names.size());
        for (std::size_t row = 0; row < rows.size(); ++row)
            rows[row] = row;
    }
    return rows;
}

// Words the rows of one plan, as a table or as JSON lines. It keeps references, so the FolderPlan
// and the outcomes must outlive it, and outcomes needs an entry for each row of the plan because
// detail and jsonLines index it unchecked.
class PlanPrinter {
public:
    PlanPrinter(const FolderPlan& folder, const std::vector<RowOutcome>& outcomes)
        : m_folder(folder)
        , m_outcomes(outcomes)
        , m_rows(runOrder(folder.plan))
    {
    }

    // A holder counts through the files first and then through beside. With 3 files and 2 names
    // beside them, 2 is the last file, 3 is beside[0] and 5 gives an empty string, as does a
    // negative holder.
    std::string holderName(int holder) const
    {
        const auto files = static_cast<int>(m_folder.files.size());
        if (holder < 0)
            return {};
        if (holder < files)
            return m_folder.files[static_cast<std::size_t>(holder)];
        const auto beside = static_cast<std::size_t>(holder - files);
        return beside < m_folder.beside.size() ? m_folder.beside[beside] : std::string();
    }

    // Relies on PlanFolder putting the subfolders at the front of beside. With 3 files, 1
    // subfolder and 1 hidden file, holder 3 is the folder and 4 the hidden file.
    bool holderIsFolder(int holder) const
    {
        const auto files = static_cast<int>(m_folder.files.size());
        return holder >= files && static_cast<std::size_t>(holder - files) < m_folder.subfolders;
    }

    // Why a row is what it is, in words; empty for a row without a problem that went as
    // planned.
    std::string detail(std::size_t row) const
    {
        const planning::PlannedName& planned = m_folder.plan.names[row];
        const RowOutcome& done = m_outcomes[row];
        // What the run met goes before what was planned: a row planned as Changed can still fail,
        // and then the system's reason is the one to tell.
        if (done.outcome == Outcome::Failed)
            return "not renamed: " + done.reason.message();
        if (done.outcome == Outcome::NotReached)
            return "not renamed: the run stopped before it";
        // Without a holder this is just a pair of quotes; the states for an invalid, unchanged or
        // changed name do not use it.
        const std::string holder = "'" + ShownName(holderName(planned.holder)) + "'";
        std::string why;
        switch (planned.state) {
        case planning::State::InvalidName:
            why = faultText(planned.fault, planned.newName, m_folder.volume);
            break;
        case planning::State::Duplicate:
            why = holder + " gets this name first";
            break;
        case planning::State::InUse:
            why = (holderIsFolder(planned.holder) ? "the folder " : "") + holder + " has this name";
            break;
        case planning::State::WaitsForOrder:
            why = holder + " has this name until its turn";
            break;
        case planning::State::Unchanged:
        case planning::State::Changed:
            // Planned free, but taken when its turn came, or taken back with its cycle.
            if (done.outcome == Outcome::Left)
                return "not renamed: the name was taken";
            return planned.throughTemporary ? "through a temporary name" : "";
        }
        // The same cause reads differently before and after a run: "'b.txt' has this name" in a
        // plan becomes "left as it is: 'b.txt' has this name" once the run has passed the row by.
        return done.outcome == Outcome::Left ? "left as it is: " + why : why;
    }

    std::string table() const
    {
        // Limits the padding, not the text. With old names 12 and 55 columns wide the column is
        // 40: the first gets 28 spaces, the second is printed whole and pushes the rest of its row
        // to the right.
        constexpr int widest = 40;
        const auto& names = m_folder.plan.names;
        std::vector<std::string> olds, news;
        olds.reserve(names.size());
        news.reserve(names.size());
        int oldWidth = 0, newWidth = 0, stateWidth = 0;
        // The first pass escapes and measures in the plan's order. The second prints in the order
        // of m_rows, so olds and news are looked up by row and not by position on the screen.
        for (const planning::PlannedName& planned : names) {
            olds.push_back(ShownName(m_folder.files[static_cast<std::size_t>(planned.entry)]));
            news.push_back(ShownName(planned.newName));
            oldWidth = std::max(oldWidth, std::min(widest, platform::TerminalWidth(olds.back())));
            newWidth = std::max(newWidth, std::min(widest, platform::TerminalWidth(news.back())));
            stateWidth
                = std::max(stateWidth, platform::TerminalWidth(planning::StateText(planned.state)));
        }
        std::string text;
        for (const std::size_t row : m_rows) {
            std::string line;
            pad(line, olds[row], oldWidth);
            line += "  ";
            pad(line, news[row], newWidth);
            line += "  ";
            pad(line, planning::StateText(names[row].state), stateWidth);
            line += "  " + detail(row);
            // A row without a detail would end in the two separating blanks. Were the line all
            // blanks, npos + 1 would wrap to 0 and the line would be emptied.
            line.erase(line.find_last_not_of(' ') + 1);
            text += line + "\n";
        }
        return text;
    }

    // One object per line, without an array around them, so a script can read row by row.
    // through_temporary, holder, detail and result appear just where they apply; a reader has to
    // take a missing one as "does not apply".
    std::string jsonLines() const
    {
        std::string text;
        const auto& names = m_folder.plan.names;
        for (const std::size_t row : m_rows) {
            const planning::PlannedName& planned = names[row];
            std::string line = "{\"type\":\"row\","
                + JsonName("old", m_folder.files[static_cast<std::size_t>(planned.entry)]) + ","
                + JsonName("new", planned.newName)
                + ",\"state\":" + JsonString(planning::StateText(planned.state))
                + ",\"state_id\":" + JsonString(stateId(planned.state))
                + ",\"problem\":" + (planning::IsProblem(planned.state) ? "true" : "false");
            if (planned.throughTemporary)
                line += ",\"through_temporary\":true";
            if (planned.holder >= 0)
                line += "," + JsonName("holder", holderName(planned.holder));
            if (const std::string why = detail(row); !why.empty())
                line += ",\"detail\":" + JsonString(why);
            // A plan that was not run leaves its rows at Planned, and so without a result field.
            if (m_outcomes[row].outcome != Outcome::Planned)
                line += ",\"result\":" + JsonString(outcomeId(m_outcomes[row].outcome));
            text += line + "}\n";
        }
        return text;
    }

private:
    // Measures in terminal columns, not bytes, so names with wide or multi-byte characters line
    // up. Without max(0, ...) a text wider than the column would give a negative count, which
    // turns into a huge size_t.
    static void pad(std::string& line, const std::string& text, int width)
    {
        line += text;
        line.append(
            static_cast<std::size_t>(std::max(0, width - platform::TerminalWidth(text))), ' ');
    }

    const FolderPlan& m_folder;
    const std::vector<RowOutcome>& m_outcomes;
    std::vector<std::size_t> m_rows;
};

// Counts rows of the plan. The first four come from the plan; the last four come from the outcomes
// and stay 0 when nothing was run.
struct Tally {
    int files = 0;
    int changes = 0;
    int unchanged = 0;
    int problems = 0;
    int renamed = 0;
    int left = 0;
    int failed = 0;
    int notReached = 0;
};

// outcomes must be as long as plan.names, since both are read with the same row number.
Tally tallyOf(const planning::Plan& plan, const std::vector<RowOutcome>& outcomes)
{
    Tally tally;
    tally.files = static_cast<int>(plan.names.size());
    tally.changes = plan.changes;
    tally.problems = plan.problems;
    for (std::size_t row = 0; row < plan.names.size(); ++row) {
        tally.unchanged += plan.names[row].state == planning::State::Unchanged ? 1 : 0;
        switch (outcomes[row].outcome) {
        case Outcome::Renamed:
            // An unchanged row that the run reports as renamed is counted under unchanged alone,
            // so that no file shows up in both numbers.
            tally.renamed += plan.names[row].state == planning::State::Unchanged ? 0 : 1;
            break;
        case Outcome::Left:
            ++tally.left;
            break;
        case Outcome::Failed:
            ++tally.failed;
            break;
        case Outcome::NotReached:
            ++tally.notReached;
            break;
        case Outcome::Planned:
            break;
        }
    }
    return tally;
}

std::string count(int number, const char* one, const char* many)
{
    return std::to_string(number) + " " + (number == 1 ? one : many);
}

// Without apply, three files of which one keeps its name give "3 files: 2 to rename, 1 unchanged,
// 0 problems; nothing renamed (add --apply to rename)". The number not reached is told just when
// some rows were missed.
std::string summaryLine(const Tally& tally, bool applied)
{
    std::string text = count(tally.files, "file", "files") + ": ";
    if (!applied) {
        text += std::to_string(tally.changes) + " to rename, " + std::to_string(tally.unchanged)
            + " unchanged, " + count(tally.problems, "problem", "problems")
            + "; nothing renamed (add --apply to rename)";
        return text + "\n";
    }
    text += std::to_string(tally.renamed) + " renamed, " + std::to_string(tally.unchanged)
        + " unchanged, " + std::to_string(tally.left) + " left as they were, "
        + std::to_string(tally.failed) + " failed";
    if (tally.notReached > 0)
        text += ", " + std::to_string(tally.notReached) + " not reached";
    return text + "\n";
}

// wraps is written even when empty, so a script can rely on it; the four result counts need
// applied to be true.
std::string summaryJson(const Tally& tally, bool applied, const planning::Plan& plan)
{
    std::string json = "{\"type\":\"summary\",\"applied\":"
        + std::string(applied ? "true" : "false") + ",\"files\":" + std::to_string(tally.files)
        + ",\"changes\":" + std::to_string(tally.changes) + ",\"unchanged\":"
        + std::to_string(tally.unchanged) + ",\"problems\":" + std::to_string(tally.problems);
    if (applied)
        json += ",\"renamed\":" + std::to_string(tally.renamed) + ",\"left\":"
            + std::to_string(tally.left) + ",\"failed\":" + std::to_string(tally.failed)
            + ",\"not_reached\":" + std::to_string(tally.notReached);
    json += ",\"wraps\":[";
    // The comma goes before each entry but the first: at is 0 there and counts as false.
    for (std::size_t at = 0; at < plan.wraps.size(); ++at)
        json += std::string(at ? "," : "") + "{\"digits\":" + std::to_string(plan.wraps[at].digits)
            + ",\"needed\":" + std::to_string(plan.wraps[at].needed) + "}";
    return json + "]}\n";
}

// The run over the plan's folder with the journal, every question answered "leave this file".
// The outcome of each row; the journal's failure in journalError.
std::vector<RowOutcome> applyPlan(
    const RenameRequest& request, const FolderPlan& folder, std::error_code& journalError)
{
    const auto& names = folder.plan.names;
    // Rows start as NotReached and are changed by note, so whatever a stopped run did not get to
    // is already reported correctly.
    std::vector<RowOutcome> outcomes(names.size(), { Outcome::NotReached, {} });
    // With chains resolved the run goes in its own order: rows are found by their old names.
    std::unordered_map<std::string_view, std::size_t> rowOf;
    // The keys are views into the strings of folder.files, which must stay unchanged while the map
    // is in use.
    rowOf.reserve(names.size());
    for (std::size_t row = 0; row < names.size(); ++row)
        rowOf.emplace(folder.files[static_cast<std::size_t>(names[row].entry)], row);
    std::string oldName, newName;
    int answer = 0;
    std::error_code failure;
    // Takes the place of the window's question: nobody is asked, and the answer is set to Left at
    // once.
    const renaming::AskUser leaveThisFile = [&answer] { answer = renaming::Left; };
    const renaming::QuestionFields fields { oldName, newName, answer, &failure };
    // The reason is kept for the caller and the failure answered with false; RunRenameCommand then
    // tells that the run stopped there.
    platform::RunRecorder journal(request.folder, [&journalError](const std::error_code& reason) {
        journalError = reason;
        return false;
    });
    // from has to be a name from the list, since at() throws on one it does not know. A result of
    // Left covers two cases, told apart by failure: with an error set the row is Failed with that
    // reason, without one it is Left. Other results leave the row as it was. The result is handed
    // back unchanged.
    const auto note = [&](const std::string& from, renaming::Outcome result) {
        RowOutcome& done = outcomes[rowOf.at(from)];
        if (result == renaming::Renamed)
            done = { Outcome::Renamed, {} };
        else if (result == renaming::Left)
            done = failure ? RowOutcome { Outcome::Failed, failure }
                           : RowOutcome { Outcome::Left, {} };
        return result;
    };
    renaming::RunSteps steps;
    steps.journal = &journal;
    steps.isMarked
        = [&folder](int index) { return folder.marks[static_cast<std::size_t>(index)] != 0; };
    steps.caption = [&folder](int index) { return folder.files[static_cast<std::size_t>(index)]; };
    steps.renameOne = [&](const std::string& from, const std::string& to) {
        // failure is shared by all files. An error kept from an earlier file would turn a later
        // one that was merely left into Failed.
        failure.clear();
        return note(from, renaming::RenameOne(from, to, fields, leaveThisFile, {}, &journal));
    };
    bool takenBack = false;
    if (request.resolveChains) {
        steps.resolveChains = true;
        // A parked file gets its outcome here, under its listed name, as rowOf knows no temporary
        // names.
        steps.park = [&](const std::string& from, const std::string& to, std::string& temporary) {
            failure.clear();
            return note(
                from, renaming::ParkOne(from, to, temporary, fields, leaveThisFile, &journal));
        };
        steps.takenBack = [&takenBack](int) { takenBack = true; };
    }
    // The run needs a fresh rule and its own copy of the start numbers to arrive at the planned
    // names, because the plan's rule has already been through the list. The capture times come
    // from the cache that the plan filled.
    names::NameCounters counters = request.start;
    const std::unique_ptr<names::NameRule> rule
        = MakeRule(request, *folder.times, folder.volume.letterCase);
    const bool ended
        = renaming::RunRename(static_cast<int>(folder.files.size()), *rule, counters, steps);
    // The earliest source wins: the reason given to the recorder's callback, then the one from
    // closing the journal, then the journal's own error. A closing error must not hide what
    // stopped the run.
    if (const std::error_code closing = journal.End(!ended); closing && !journalError)
        journalError = closing;
    if (!journalError)
        journalError = journal.error();
    // A cycle that could not be closed took its renames back: the disk says which.
    if (takenBack)
        for (std::size_t row = 0; row < names.size(); ++row) {
            const std::string& old = folder.files[static_cast<std::size_t>(names[row].entry)];
            if (outcomes[row].outcome == Outcome::Renamed && old != names[row].newName
                && platform::IdentityOf(old) && !platform::IdentityOf(names[row].newName))
                outcomes[row] = { Outcome::Left, {} };
        }
    return outcomes;
}

} // namespace

// Goes from reading through filtering, ordering and marking to planning, and each step needs the
// one before. A NAME that is not shown ends it early with error set and plan still empty, so
// callers have to look at error first.
FolderPlan PlanFolder(const RenameRequest& request)
{
    FolderPlan folder;
    const std::string path = folderPath(request.folder);
    listing::FolderContents contents = listing::ReadFolder(path);
    // Has to come before the ordering: contents.files is left with the files shown, and the
    // indexes in order refer to that shorter list.
    std::vector<std::string> hidden
        = filtering::SplitOffHidden(contents.files, filtering::NameFilter(request.filter));
    // folder.times goes in here so that capture times read for sorting are at hand for the rule
    // and the run.
    const std::vector<int> order
        = listing::OrderOf(path, contents.files, request.order, request.descending, *folder.times)
              .value_or(std::vector<int> {});
    folder.files.reserve(order.size());
    // An order of {2, 0, 1} puts the third file first. The strings are moved out, so
    // contents.files must not be read after this loop.
    for (const int index : order)
        folder.files.push_back(std::move(contents.files[static_cast<std::size_t>(index)]));
    // Without names after "--" all files shown are marked; with them all start unmarked and the
    // loop below marks those given.
    folder.marks.assign(folder.files.size(), request.names.empty() ? 1 : 0);
    if (!request.names.empty()) {
        // As a set, a name given twice counts once.
        const std::set<std::string> given(request.names.begin(), request.names.end());
        for (std::size_t at = 0; at < folder.files.size(); ++at)
            folder.marks[at] = given.count(folder.files[at]) ? 1 : 0;
        const std::set<std::string> shown(folder.files.begin(), folder.files.end());
        const std::set<std::string> left(hidden.begin(), hidden.end());
        // The first name that is not shown ends the planning, so one mistyped name keeps the
        // others from being renamed too. The message looks among the hidden files first, then
        // among the subfolders.
        for (const std::string& name : request.names) {
            if (shown.count(name))
                continue;
            const bool subfolder
                = std::find(contents.subfolders.begin(), contents.subfolders.end(), name)
                != contents.subfolders.end();
            folder.error = ShownName(name)
                + (left.count(name) ? ": left out by --filter"
                        : subfolder ? ": a folder, not a file"
                                    : ": no such file in " + ShownName(request.folder));
            return folder;
        }
    }
    folder.beside = std::move(contents.subfolders);
    // Must be taken before the hidden files are added: with 2 subfolders and 3 hidden files it is
    // 2 while beside ends up with 5 names. PlanPrinter tells folders from files by it.
    folder.subfolders = folder.beside.size();
    folder.beside.insert(folder.beside.end(), hidden.begin(), hidden.end());
    folder.volume = contents.volume;
    planning::Planner planner;
    const std::unique_ptr<names::NameRule> rule
        = MakeRule(request, *folder.times, folder.volume.letterCase);
    // Unmarked files are passed too, with mark 0, since they hold names that a renamed file could
    // run into. resolveChains has to be the value applyPlan uses, or the printed order would not
    // be the run's.
    folder.plan = planner.Make(folder.files, folder.marks, *rule, request.start, folder.beside,
        folder.volume, request.resolveChains);
    return folder;
}

// Rows and summary go to out, errors and warnings to err, so that JSON on out stays readable by a
// script. A run that fails half way still prints its table, which shows how far it got.
int RunRenameCommand(const RenameRequest& request, std::FILE* out, std::FILE* err)
{
    const FolderPlan folder = PlanFolder(request);
    if (!folder.error.empty()) {
        Write(err, "zezizuvoz rename: " + folder.error + "\n");
        return 2;
    }
    // Default-made entries are Planned, which the printer and the tally take as "not run".
    std::vector<RowOutcome> outcomes(folder.plan.names.size());
    std::error_code journalError;
    // With nothing planned, apply skips the folder checks and the journal, and the summary simply
    // counts 0 files.
    if (request.apply && !folder.plan.names.empty()) {
        // Asked before the first rename, which is why the message can promise that nothing was
        // renamed.
        if (const std::error_code refused = platform::CanRenameIn(request.folder)) {
            Write(err,
                "zezizuvoz rename: " + ShownName(request.folder) + ": " + refused.message()
                    + "; nothing renamed\n");
            return 1;
        }
        // Has to come before applyPlan, which works with bare names such as "a.txt" that are
        // looked up in the current folder. The change lasts for the whole process.
        if (const std::error_code error = platform::ChDir(request.folder)) {
            Write(err,
                "zezizuvoz rename: " + ShownName(request.folder) + ": " + error.message()
                    + "; nothing renamed\n");
            return 1;
        }
        outcomes = applyPlan(request, folder, journalError);
    }
    PlanPrinter printer(folder, outcomes);
    const Tally tally = tallyOf(folder.plan, outcomes);
    if (request.json)
        Write(out, printer.jsonLines() + summaryJson(tally, request.apply, folder.plan));
    else
        Write(out, printer.table() + summaryLine(tally, request.apply));
    for (const names::NumberWrap& wrap : folder.plan.wraps)
        Write(err,
            "zezizuvoz rename: warning: the running number needs " + std::to_string(wrap.needed)
                + " digits but has " + std::to_string(wrap.digits) + ": its numbers wrap\n");
    if (journalError)
        Write(err,
            "zezizuvoz rename: cannot write the journal that undo reads: " + journalError.message()
                + (tally.renamed == 0 ? "; nothing renamed\n" : "; the run stopped there\n"));
    // stdio may hold the text in its buffer, so a full disk can show up as late as this. The
    // status is then 1 even if all files were renamed.
    if (std::fflush(out) != 0) {
        Write(err, "zezizuvoz rename: cannot write the output\n");
        return 1;
    }
    if (!request.apply)
        return folder.plan.problems > 0 ? 1 : 0;
    // After a run the outcomes decide, not plan.problems: one file left, failed or not reached
    // gives 1, and so does a journal error when all rows went well.
    return tally.left + tally.failed + tally.notReached > 0 || journalError ? 1 : 0;
}

} // namespace batch
