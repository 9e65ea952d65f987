#include "core/FileRename.h"
#include "core/FileRenameCalls.h"
#include "core/NameRules.h"
#include "core/RenamePlan.h"
#include "core/RenameRun.h"
#include "core/RunJournal.h"
#include "core/RunUndo.h"

#include "CaseFreeVolume.h"
#include "KillAtCall.h"
#include "StateFolderGuard.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <thread>

using namespace platform;

namespace {

// A run of numbered names: the listed files, in list order, get the running numbers from
// start, so the list's order makes the shifts, chains and cycles.
struct ChainCase {
    const char* what;
    std::vector<std::string> listed; ///< stems; a leading "-" lists the file unmarked
    std::vector<std::string> outside; ///< files of the folder that the list does not show
    int start = 1;
    int digits = 1;
    std::string text = "n";
    /// The answers of the questions, in turn: leave, or a name typed.
    std::vector<std::string> answers;
    /// Each stem after the run: the stem of the file it holds.
    std::map<std::string, std::string> after;
};

const ChainCase chainCases[] = {
    { "shift forward", { "n1", "n2", "n3", "n4", "n5" }, {}, 2, 1, "n", {},
        { { "n2", "n1" }, { "n3", "n2" }, { "n4", "n3" }, { "n5", "n4" }, { "n6", "n5" } } },
    { "shift backward", { "n2", "n3", "n4", "n5", "n6" }, {}, 1, 1, "n", {},
        { { "n1", "n2" }, { "n2", "n3" }, { "n3", "n4" }, { "n4", "n5" }, { "n5", "n6" } } },
    { "swap", { "n2", "n1" }, {}, 1, 1, "n", {}, { { "n1", "n2" }, { "n2", "n1" } } },
    { "3-cycle", { "n2", "n3", "n1" }, {}, 1, 1, "n", {},
        { { "n1", "n2" }, { "n2", "n3" }, { "n3", "n1" } } },
    { "5-cycle", { "n2", "n3", "n4", "n5", "n1" }, {}, 1, 1, "n", {},
        { { "n1", "n2" }, { "n2", "n3" }, { "n3", "n4" }, { "n4", "n5" }, { "n5", "n1" } } },
    // The file holding the chain's last name is not in the run: that one is asked and given
    // another name, and the chain follows it.
    { "chain to a name held outside", { "n1", "n2", "n3" }, { "n4" }, 2, 1, "n", { "n9" },
        { { "n2", "n1" }, { "n3", "n2" }, { "n9", "n3" }, { "n4", "n4" } } },
    { "two chains crossing", { "n7", "n8", "n1", "n2", "n3", "n4" }, {}, 1, 1, "n", {},
        { { "n1", "n7" }, { "n2", "n8" }, { "n3", "n1" }, { "n4", "n2" }, { "n5", "n3" },
            { "n6", "n4" } } },
    // The numbers wrap at one digit: the last file wants the first one's name, and is left.
    { "chain plus a duplicate",
        { "x1", "n1", "n2", "m4", "m5", "m6", "m7", "m8", "m9", "m0", "m1" }, {}, 1, 1, "n", { "" },
        { { "n1", "x1" }, { "n2", "n1" }, { "n3", "n2" }, { "n4", "m4" }, { "n5", "m5" },
            { "n6", "m6" }, { "n7", "m7" }, { "n8", "m8" }, { "n9", "m9" }, { "n0", "m0" },
            { "m1", "m1" } } },
    // The unmarked file stops the chain before it, which is asked and left; the rest moves.
    { "unmarked file in the middle", { "n1", "-n2", "n4", "n5" }, {}, 2, 1, "n", { "" },
        { { "n1", "n1" }, { "n2", "n2" }, { "n3", "n4" }, { "n4", "n5" } } },
    // Case-free, a swap of names in other case beside a file's own case change.
    { "case swap", { "n2", "n1", "n3" }, {}, 1, 1, "N", {},
        { { "N1", "n2" }, { "N2", "n1" }, { "N3", "n3" } } },
};

// Set before each run that a kill cuts short: FUSE keeps a looked-up name for a while after it
// went, so each such run has names of its own.
std::string namePrefix;

std::string fileOf(const std::string& stem)
{
    return namePrefix + stem + ".bmp";
}

// Each picture of its own size: where the volume's node numbers do not last, files are told
// apart by size and time.
std::string contentOf(const std::string& stem)
{
    static std::map<std::string, std::size_t> sizes;
    const std::size_t size = sizes.emplace(stem, sizes.size()).first->second;
    return "picture " + stem + " " + std::string(size % 64, '.');
}

std::string unmarked(const std::string& listed)
{
    return listed[0] == '-' ? listed.substr(1) : listed;
}

// The names the folder holds, each with the stem whose content it has.
std::map<std::string, std::string> holdings(const std::string& folder)
{
    std::map<std::string, std::string> held;
    for (const std::string& name : EntriesOf(folder)) {
        const std::string content = ContentsOf(folder + "/" + name);
        held[name] = content.rfind("picture ", 0) == 0 ? content.substr(8, content.find(' ', 8) - 8)
                                                       : "?" + content;
    }
    return held;
}

std::map<std::string, std::string> before(const ChainCase& row)
{
    std::map<std::string, std::string> held;
    for (const std::string& listed : row.listed)
        held[fileOf(unmarked(listed))] = unmarked(listed);
    for (const std::string& stem : row.outside)
        held[fileOf(stem)] = stem;
    return held;
}

std::map<std::string, std::string> after(const ChainCase& row)
{
    std::map<std::string, std::string> held;
    for (const auto& [stem, from] : row.after)
        held[fileOf(stem)] = from;
    return held;
}

void makeFiles(const std::string& folder, const ChainCase& row)
{
    for (const std::string& name : EntriesOf(folder))
        ::unlink((folder + "/" + name).c_str());
    for (const auto& [name, stem] : before(row))
        ASSERT_TRUE(WriteContents(folder + "/" + name, contentOf(stem))) << name;
}

// One run in the working folder as the window makes it, journaled, the questions answered
// from the table. Returns the number of questions.
int runCase(const ChainCase& row, const std::string& folder, bool resolveChains)
{
    names::NameOptions options;
    options.serialText = namePrefix + row.text;
    options.numberDigits = row.digits;
    names::NameCounters counters;
    counters.name = row.start;
    std::deque<std::string> answers(row.answers.begin(), row.answers.end());
    std::string shownOld, shownNew;
    int answer = 0;
    int questions = 0;
    const renaming::AskUser ask = [&] {
        ++questions;
        answer = renaming::Left;
        if (answers.empty())
            return;
        if (answers.front() == "!stop") {
            answer = renaming::Stop;
        } else if (!answers.front().empty()) {
            answer = renaming::TryNewName;
            shownNew = fileOf(answers.front());
        }
        answers.pop_front();
    };
    RunRecorder journal(folder, {});
    renaming::RunSteps steps;
    steps.isMarked
        = [&](int index) { return row.listed[static_cast<std::size_t>(index)][0] != '-'; };
    steps.caption
        = [&](int index) { return fileOf(unmarked(row.listed[static_cast<std::size_t>(index)])); };
    steps.renameOne = [&](const std::string& oldName, const std::string& newName) {
        return renaming::RenameOne(
            oldName, newName, { shownOld, shownNew, answer }, ask, {}, &journal);
    };
    steps.resolveChains = resolveChains;
    steps.park
        = [&](const std::string& oldName, const std::string& newName, std::string& temporary) {
              return renaming::ParkOne(
                  oldName, newName, temporary, { shownOld, shownNew, answer }, ask, &journal);
          };
    steps.journal = &journal;
    steps.progressIntervalMs = 0;
    names::SerialRule rule(options);
    const bool ended
        = renaming::RunRename(static_cast<int>(row.listed.size()), rule, counters, steps);
    journal.End(!ended);
    return questions;
}

// Every file once, under its old name or its new one (the name the run gives it), nothing
// else: no temporary name, no placeholder.
void expectOldOrNew(const std::string& folder, const ChainCase& row, const std::string& what)
{
    std::map<std::string, std::string> oldNameOf;
    for (const auto& [name, stem] : before(row))
        oldNameOf[stem] = name;
    std::map<std::string, std::string> newNameOf;
    for (const auto& [name, stem] : after(row))
        newNameOf[stem] = name;
    const std::map<std::string, std::string> held = holdings(folder);
    std::set<std::string> seen;
    for (const auto& [name, stem] : held) {
        EXPECT_TRUE(name == oldNameOf[stem] || name == newNameOf[stem])
            << what << ": " << name << " holds " << stem;
        EXPECT_TRUE(seen.insert(stem).second) << what << ": " << stem << " twice";
    }
    EXPECT_EQ(seen.size(), oldNameOf.size()) << what;
}

void undoTheRun(const std::string& what)
{
    const std::optional<JournalContents> run = FindRunToUndo(true).run;
    ASSERT_TRUE(run) << what;
    const UndoOutcome outcome = UndoRun(*run, {});
    EXPECT_TRUE(outcome.failures.empty()) << what;
}

// Runs every case of the table in folder: the run, its undo, and a kill at every call of the
// run followed by the start-up repair and the undo.
void runTable(const std::string& folder, const std::vector<const ChainCase*>& rows,
    bool killEveryCall, const std::function<void()>& afresh)
{
    for (const ChainCase* row : rows) {
        SCOPED_TRACE(row->what);
        makeFiles(folder, *row);
        ASSERT_FALSE(ChDir(folder));
        EXPECT_EQ(runCase(*row, folder, true), static_cast<int>(row->answers.size()));
        afresh();
        EXPECT_EQ(holdings(folder), after(*row));
        undoTheRun("undo");
        afresh();
        EXPECT_EQ(holdings(folder), before(*row));

        for (const bool afterCall : { false, true }) {
            for (int call = 1; killEveryCall; ++call) {
                const std::string what
                    = std::string(afterCall ? "after" : "before") + " call " + std::to_string(call);
                namePrefix = (afterCall ? "a" : "b") + std::to_string(call) + "_";
                makeFiles(folder, *row);
                ASSERT_FALSE(ChDir(folder));
                const pid_t child = ::fork();
                if (child == 0) {
                    killing::KillAtCall(call, afterCall);
                    runCase(*row, folder, true);
                    std::_Exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                if (const std::optional<JournalContents> cut = UnfinishedJournal(true)) {
                    RepairUnfinishedRun(*cut);
                    MarkJournalEnded(cut->fileName);
                }
                afresh();
                expectOldOrNew(folder, *row, what);
                if (JournalToUndo())
                    undoTheRun(what);
                afresh();
                EXPECT_EQ(holdings(folder), before(*row)) << what;
                namePrefix.clear();
                if (!WIFSIGNALED(status))
                    break;
                ASSERT_LT(call, 200) << what;
            }
        }
    }
}

std::vector<const ChainCase*> allCases()
{
    std::vector<const ChainCase*> rows;
    for (const ChainCase& row : chainCases)
        rows.push_back(&row);
    return rows;
}

class ChainRunTest : public testing::Test {
protected:
    WorkingFolderGuard workingFolder;
    TempFolder folder;
    TempFolder state;
    StateFolderGuard stateGuard { state.bare() };
};

} // namespace

TEST_F(ChainRunTest, EveryCaseIsRunUndoneAndRepairedAfterAKillAtEveryCall)
{
    runTable(folder.bare(), allCases(), true, [] {});
}

// An undo of a cycle goes through a temporary name too: killed at any call, the start-up
// repair of the undo leaves every file under its old or its new name, and the undo finished
// brings back every old name.
TEST_F(ChainRunTest, AnUndoKilledAtEveryCallIsRepairedAndFinished)
{
    for (const ChainCase* row : { &chainCases[2], &chainCases[4] }) {
        SCOPED_TRACE(row->what);
        for (const bool afterCall : { false, true }) {
            for (int call = 1;; ++call) {
                const std::string what
                    = std::string(afterCall ? "after" : "before") + " call " + std::to_string(call);
                makeFiles(folder.bare(), *row);
                ASSERT_FALSE(ChDir(folder.bare()));
                runCase(*row, folder.bare(), true);
                const pid_t child = ::fork();
                if (child == 0) {
                    killing::KillAtCall(call, afterCall);
                    if (const std::optional<JournalContents> run = FindRunToUndo(true).run)
                        UndoRun(*run, {});
                    std::_Exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                if (const std::optional<JournalContents> cut = UnfinishedJournal(true)) {
                    RepairUnfinishedRun(*cut);
                    MarkJournalEnded(cut->fileName);
                }
                expectOldOrNew(folder.bare(), *row, what);
                if (JournalToUndo())
                    undoTheRun(what);
                EXPECT_EQ(holdings(folder.bare()), before(*row)) << what;
                if (!WIFSIGNALED(status))
                    break;
                ASSERT_LT(call, 200) << what;
            }
        }
    }
}

namespace {

// The temporary names a cycle's first step meets: the first, recorded ahead with the cycle's
// renames, is held by another program; with killAt, the process dies as under kill -9 just after
// the move to the one taken instead.
int temporaryNamesMet = 0;
int killAtTemporaryName = 0;

int firstTemporaryNameTaken(const char* from, const char* to)
{
    if (std::string(to).rfind(".zezizuvoz-", 0) != 0)
        return internal::systemFileSystemCalls().renameNoReplace(from, to);
    if (++temporaryNamesMet % 2 == 1)
        return EEXIST;
    const int result = internal::systemFileSystemCalls().renameNoReplace(from, to);
    if (temporaryNamesMet == killAtTemporaryName)
        ::raise(SIGKILL);
    return result;
}

} // namespace

// The temporary name recorded ahead with a cycle's renames is taken when its turn comes: the
// cycle goes through another, recorded then, and its second step's record written ahead counts
// as not made. The run, its undo, and a kill just after each such move followed by the repair
// and the undo lose nothing.
TEST_F(ChainRunTest, ACycleWhoseRecordedTemporaryNameIsTakenGoesThroughAnother)
{
    for (const ChainCase* row : { &chainCases[2], &chainCases[4] }) {
        SCOPED_TRACE(row->what);
        makeFiles(folder.bare(), *row);
        ASSERT_FALSE(ChDir(folder.bare()));
        temporaryNamesMet = killAtTemporaryName = 0;
        internal::fileSystemCalls().renameNoReplace = firstTemporaryNameTaken;
        EXPECT_EQ(runCase(*row, folder.bare(), true), 0);
        internal::fileSystemCalls() = internal::systemFileSystemCalls();
        EXPECT_EQ(temporaryNamesMet, 2);
        EXPECT_EQ(holdings(folder.bare()), after(*row));
        const std::optional<JournalContents> run = JournalToUndo();
        ASSERT_TRUE(run);
        EXPECT_TRUE(run->whole());
        undoTheRun("undo");
        EXPECT_EQ(holdings(folder.bare()), before(*row));

        makeFiles(folder.bare(), *row);
        ASSERT_FALSE(ChDir(folder.bare()));
        const pid_t child = ::fork();
        if (child == 0) {
            temporaryNamesMet = 0;
            killAtTemporaryName = 2;
            internal::fileSystemCalls().renameNoReplace = firstTemporaryNameTaken;
            runCase(*row, folder.bare(), true);
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        {
            const std::optional<JournalContents> cut = UnfinishedJournal(true);
            ASSERT_TRUE(cut);
            EXPECT_TRUE(cut->whole());
            RepairUnfinishedRun(*cut);
            MarkJournalEnded(cut->fileName);
        }
        expectOldOrNew(folder.bare(), *row, "killed");
        if (JournalToUndo())
            undoTheRun("killed");
        EXPECT_EQ(holdings(folder.bare()), before(*row));
    }
}

// A rename of a cycle that the system refuses, left or stopping the run at its question: the
// cycle cannot close, so the renames it made go back and every file keeps its old name.
TEST_F(ChainRunTest, ACycleThatCannotCloseGoesBackToTheOldNames)
{
    const auto refuseOne = [](const char* from, const char* to) {
        return std::string(from) == "n1.bmp"
            ? EACCES
            : internal::systemFileSystemCalls().renameNoReplace(from, to);
    };
    for (const char* answer : { "", "!stop" }) {
        SCOPED_TRACE(*answer ? "stopped" : "left");
        ChainCase row = chainCases[3];
        row.answers = { answer };
        makeFiles(folder.bare(), row);
        ASSERT_FALSE(ChDir(folder.bare()));
        internal::fileSystemCalls().renameNoReplace = refuseOne;
        const int questions = runCase(row, folder.bare(), true);
        internal::fileSystemCalls() = internal::systemFileSystemCalls();
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(holdings(folder.bare()), before(row));
        const std::optional<JournalContents> run = JournalToUndo();
        EXPECT_TRUE(!run || RenamesInPlace(*run) == 0);
    }
}

// Without the option the run goes in list order as it always did: the chain's files are
// asked about, and the swap cannot be made.
TEST_F(ChainRunTest, WithoutTheOptionTheRunGoesInListOrder)
{
    const ChainCase& shift = chainCases[0];
    makeFiles(folder.bare(), shift);
    ASSERT_FALSE(ChDir(folder.bare()));
    EXPECT_EQ(runCase(shift, folder.bare(), false), 4);
    std::map<std::string, std::string> expected = before(shift);
    expected.erase("n5.bmp");
    expected["n6.bmp"] = "n5";
    EXPECT_EQ(holdings(folder.bare()), expected);

    const ChainCase& swap = chainCases[2];
    makeFiles(folder.bare(), swap);
    EXPECT_EQ(runCase(swap, folder.bare(), false), 2);
    EXPECT_EQ(holdings(folder.bare()), before(swap));
}

// The plan the preview shows is the run's: with chains resolved, nothing waits for order, a
// cycle's first file goes through a temporary name, and the order written is the one the run
// takes (its renames, as the journal holds them).
TEST_F(ChainRunTest, ThePlanShowsTheRunsOrder)
{
    for (const ChainCase& row : chainCases) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> entries;
        std::vector<char> marks;
        for (const std::string& listed : row.listed) {
            entries.push_back(fileOf(unmarked(listed)));
            marks.push_back(listed[0] == '-' ? 0 : 1);
        }
        std::vector<std::string> outside;
        for (const std::string& stem : row.outside)
            outside.push_back(fileOf(stem));
        names::NameOptions options;
        options.serialText = row.text;
        options.numberDigits = row.digits;
        planning::Planner planner;
        names::SerialRule rule(options);
        const planning::Plan& plan
            = planner.Make(entries, marks, rule, { row.start, 0 }, outside, {}, true);
        int problems = 0;
        for (const planning::PlannedName& planned : plan.names) {
            EXPECT_NE(planned.state, planning::State::WaitsForOrder) << planned.newName;
            problems += planning::IsProblem(planned.state) ? 1 : 0;
        }
        // Every question answered "leave", the chain behind a name held outside stays too.
        const bool typed = !row.answers.empty() && !row.answers[0].empty();
        EXPECT_EQ(problems, typed ? 3 : static_cast<int>(row.answers.size()));

        std::vector<std::pair<std::string, std::string>> planned;
        for (const planning::RunStep& step : plan.order.steps) {
            const planning::PlannedName& name = plan.names[static_cast<std::size_t>(step.move)];
            EXPECT_EQ(name.throughTemporary, step.kind != planning::StepKind::Straight);
            // The question's typed name frees the chain behind it, as the plan cannot know.
            if (step.kind == planning::StepKind::Straight && planning::IsProblem(name.state)
                && (!typed || name.holder >= static_cast<int>(entries.size())))
                continue;
            planned.push_back({ step.kind == planning::StepKind::FromTemporary
                    ? std::string("(temporary)")
                    : entries[static_cast<std::size_t>(name.entry)],
                step.kind == planning::StepKind::ToTemporary ? std::string("(temporary)")
                                                             : name.newName });
        }
        makeFiles(folder.bare(), row);
        ASSERT_FALSE(ChDir(folder.bare()));
        runCase(row, folder.bare(), true);
        const std::optional<JournalContents> run = JournalToUndo();
        ASSERT_TRUE(run);
        std::vector<std::pair<std::string, std::string>> made;
        for (const JournalEntry& entry : run->entries) {
            // A name typed at a question is the user's, not the plan's.
            const bool typed = std::any_of(row.answers.begin(), row.answers.end(),
                [&](const std::string& stem) { return fileOf(stem) == entry.newName; });
            if (!entry.attempted || typed)
                continue;
            made.push_back({ entry.finishes >= 0 ? "(temporary)" : entry.oldName,
                entry.temporaryName.empty() ? entry.newName : "(temporary)" });
        }
        EXPECT_EQ(made, planned);
    }
}

// Runs of 20,000 files in a random order, so that their renames make cycles of every length
// beside chains, killed at random moments: after the start-up repair every file is under its
// old or its new name, and the undo brings back every old name.
TEST_F(ChainRunTest, RandomKillsOfLargeRunsLoseNothing)
{
    constexpr int count = 20000;
    std::mt19937 random(20261220);
    for (int kill = 0; kill < 2; ++kill) {
        ChainCase row { "random", {}, {}, 1, 5, "n", {}, {} };
        std::vector<int> numbers(count);
        for (int at = 0; at < count; ++at)
            numbers[static_cast<std::size_t>(at)] = at + 1 + (kill == 1 && at % 7 == 0 ? count : 0);
        std::shuffle(numbers.begin(), numbers.end(), random);
        for (int at = 0; at < count; ++at) {
            const std::string stem
                = "n" + names::NumberText(numbers[static_cast<std::size_t>(at)], 5);
            row.listed.push_back(stem);
            row.after["n" + names::NumberText(at + 1, 5)] = stem;
        }
        makeFiles(folder.bare(), row);
        ASSERT_FALSE(ChDir(folder.bare()));
        const pid_t child = ::fork();
        if (child == 0) {
            runCase(row, folder.bare(), true);
            std::_Exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + random() % 150));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (const std::optional<JournalContents> cut = UnfinishedJournal(true)) {
            RepairUnfinishedRun(*cut);
            MarkJournalEnded(cut->fileName);
        }
        expectOldOrNew(folder.bare(), row, "kill " + std::to_string(kill));
        if (JournalToUndo())
            undoTheRun("kill " + std::to_string(kill));
        EXPECT_EQ(holdings(folder.bare()), before(row)) << kill;
    }
}

namespace {

class ChainRunOnVolumeTest : public testing::TestWithParam<VolumeKind> {
protected:
    void SetUp() override
    {
        if (!volume.whyNot().empty())
            GTEST_SKIP() << volumeKindText(GetParam())
                         << " volume not available: " << volume.whyNot();
    }
    void TearDown() override { ::chdir("/"); }

    WorkingFolderGuard workingFolder;
    TempFolder state;
    StateFolderGuard stateGuard { state.bare() };
    CaseFreeVolume volume { GetParam() };
};

} // namespace

// The same table on volumes that fold letter case, where the renames go through the fallbacks;
// what the test sees comes from the image, not a cache.
TEST_P(ChainRunOnVolumeTest, EveryCaseIsRunUndoneAndRepaired)
{
    std::vector<const ChainCase*> cycles;
    for (const ChainCase& row : chainCases)
        if (std::string(row.what).find("cycle") != std::string::npos
            || std::string(row.what) == "case swap")
            cycles.push_back(&row);
    const auto afresh = [&] {
        ASSERT_EQ(::chdir("/"), 0);
        ASSERT_TRUE(volume.remount()) << volume.whyNot();
    };
    runTable(volume.path(), allCases(), false, afresh);
    runTable(volume.path(), cycles, true, [] {});
}

INSTANTIATE_TEST_SUITE_P(ChainRun, ChainRunOnVolumeTest,
    testing::Values(VolumeKind::ExFat, VolumeKind::Fat, VolumeKind::Bindfs),
    [](const testing::TestParamInfo<VolumeKind>& info) { return volumeKindText(info.param); });
