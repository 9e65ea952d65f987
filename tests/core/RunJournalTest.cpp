#include "core/RunJournal.h"
#include "core/FileRename.h"
#include "core/FileRenameCalls.h"
#include "core/RunUndo.h"

#include "core/RenameRun.h"

#include "JournalTestRun.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace platform;

namespace {

using Renames = std::vector<std::pair<std::string, std::string>>;

// The renames as the plan hands them to the journal, no identity read yet.
std::vector<PlannedRename> plannedOf(const Renames& renames)
{
    std::vector<PlannedRename> planned;
    for (const auto& [from, to] : renames)
        planned.push_back({ from, to, std::nullopt });
    return planned;
}

std::uint64_t inodeOf(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class RunJournalTest : public testing::Test {
protected:
    void TearDown() override { internal::fileSystemCalls() = internal::systemFileSystemCalls(); }

    // A run of the renames in order, journaled as the main window journals it; true when it
    // went to the end. Every dialog answers "stop".
    bool run(const Renames& renames, RunRecorder::ContinueWithoutJournal without = {})
    {
        EXPECT_FALSE(ChDir(folder.bare()));
        RunRecorder journal(folder.bare(), std::move(without));
        journal.Plan(plannedOf(renames));
        std::string oldName, newName;
        int answer = 0;
        bool stopped = false;
        for (const auto& [from, to] : renames) {
            const int result = renaming::RenameOne(
                from, to, { oldName, newName, answer }, [&] { answer = renaming::Stop; }, {},
                &journal);
            if (result == renaming::Stop) {
                stopped = true;
                break;
            }
        }
        journal.End(stopped);
        return !stopped;
    }

    // Files file0 ... holding their names, and their renames to renamed0 ...
    Renames makeFiles(int count)
    {
        Renames renames;
        for (int i = 0; i < count; ++i) {
            const std::string name = "file" + std::to_string(i);
            folder.makeFile(name, name);
            renames.push_back({ name, "renamed" + std::to_string(i) });
        }
        return renames;
    }

    UndoOutcome undoNewest(int stopAfter = -1)
    {
        const std::optional<JournalContents> journal = JournalToUndo();
        EXPECT_TRUE(journal);
        if (!journal)
            return {};
        UndoSteps steps;
        steps.progressIntervalMs = 0;
        int calls = 0;
        if (stopAfter >= 0)
            steps.progress = [&](int, int) { return calls++ < stopAfter; };
        return UndoRun(*journal, steps);
    }

    WorkingFolderGuard workingFolder;
    TempFolder state;
    TempFolder folder;
    StateFolderGuard stateGuard { state.bare() };
};

} // namespace

TEST(RunJournalFields, AnyByteSurvivesAndAFieldHoldsNoSpaceOrLineBreak)
{
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte += static_cast<char>(byte);
    const std::string names[] = { "", "plain.bmp", "two words", "line\nbreak", "100%", "%41",
        "caf\xE9", "\xFF\xFE", std::string("nul\0byte", 8), everyByte };
    for (const std::string& name : names) {
        const std::string field = EscapeJournalField(name);
        EXPECT_EQ(field.find_first_of(std::string(" \n\r\t\0", 5)), std::string::npos) << field;
        EXPECT_EQ(UnescapeJournalField(field), name) << field;
    }
    EXPECT_EQ(EscapeJournalField("a b%"), "a%20b%25");
}

TEST_F(RunJournalTest, ARunThenItsUndoGivesBackExactlyTheOldNames)
{
    const Renames renames = { { "CAP0001.BMP", "scene0001.BMP" },
        { "CAP0002.BMP", "scene0002.BMP" }, { "caf\xE9\n.bmp", "new\nline \xFF.bmp" } };
    std::map<std::string, std::uint64_t> inodes;
    for (const auto& [from, to] : renames) {
        folder.makeFile(from, from);
        inodes[from] = inodeOf(folder / from);
    }
    ASSERT_TRUE(run(renames));
    ASSERT_EQ(EntriesOf(folder.bare()),
        (std::set<std::string> { "scene0001.BMP", "scene0002.BMP", "new\nline \xFF.bmp" }));

    const std::optional<JournalContents> journal = JournalToUndo();
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->folder, folder.bare());
    EXPECT_TRUE(journal->ended && !journal->stopped);
    ASSERT_EQ(journal->entries.size(), 3u);
    EXPECT_EQ(journal->entries[2].oldName, "caf\xE9\n.bmp");
    EXPECT_EQ(journal->entries[2].newName, "new\nline \xFF.bmp");
    EXPECT_EQ(RenamesInPlace(*journal), 3);

    const UndoOutcome outcome = undoNewest();
    EXPECT_EQ(outcome.undone, 3);
    EXPECT_TRUE(outcome.failures.empty());
    for (const auto& [from, to] : renames) {
        EXPECT_EQ(inodeOf(folder / from), inodes[from]) << from;
        EXPECT_EQ(folder.read(from), from);
    }
    EXPECT_EQ(EntriesOf(folder.bare()).size(), 3u);
    EXPECT_FALSE(JournalToUndo()); // settled: nothing more to undo
}

TEST_F(RunJournalTest, AChainAndASwapAreUndone)
{
    for (const char* name : { "a", "b", "c", "x", "y" })
        folder.makeFile(name, name);
    // A chain (b to d, then a to b, c to a) and a swap of x and y through t.
    ASSERT_TRUE(run(
        { { "b", "d" }, { "a", "b" }, { "c", "a" }, { "x", "t" }, { "y", "x" }, { "t", "y" } }));
    EXPECT_EQ(folder.read("a"), "c");
    EXPECT_EQ(folder.read("x"), "y");
    const UndoOutcome outcome = undoNewest();
    EXPECT_EQ(outcome.undone, 6);
    EXPECT_TRUE(outcome.failures.empty());
    for (const char* name : { "a", "b", "c", "x", "y" })
        EXPECT_EQ(folder.read(name), name);
    EXPECT_EQ(EntriesOf(folder.bare()), (std::set<std::string> { "a", "b", "c", "x", "y" }));
}

TEST_F(RunJournalTest, RecordsWrittenAheadStandInTheOrderTheRenamesAreMade)
{
    for (const char* name : { "a", "b", "c", "d", "taken" })
        folder.makeFile(name, name);
    ASSERT_FALSE(ChDir(folder.bare()));
    std::string fileName;
    {
        const Renames renames = { { "a", "A" }, { "b", "B" }, { "c", "taken" }, { "d", "D" } };
        RunRecorder journal(folder.bare(), {});
        journal.Plan(plannedOf(renames));
        std::string oldName, newName;
        int answer = 0;
        // The name of c is taken; the user gives another, which is made before d's rename.
        const auto ask = [&] {
            answer = renaming::TryNewName;
            newName = "c2";
        };
        for (const auto& [from, to] : renames)
            EXPECT_EQ(
                renaming::RenameOne(from, to, { oldName, newName, answer }, ask, {}, &journal),
                renaming::Renamed);
        journal.End(false);
        fileName = journal.fileName();
    }
    // The records after the header, a rename's by its names only.
    std::vector<std::string> records;
    for (const std::string& record : SplitJournal(ReadText(JournalFolder() + "/" + fileName))) {
        const std::size_t names = record.find(' ', record.find(' ', 2) + 1);
        if (record.rfind("R ", 0) == 0)
            records.push_back(record.substr(0, names));
        else if (record.rfind("zezizuvoz", 0) != 0 && record.rfind("folder", 0) != 0
            && record.rfind("time", 0) != 0 && record.rfind("pid", 0) != 0)
            records.push_back(record);
    }
    // One batch of four; the taken name's rename did not happen; d's record, written ahead,
    // would stand before the user's c2, so it is marked and written again after it.
    EXPECT_EQ(records,
        (std::vector<std::string> { "R a A", "R b B", "R c taken", "R d D", "@ 2", "N", "@ 3", "N",
            "R c c2", "R d D", "end done" }));

    const std::optional<JournalContents> journal = JournalToUndo();
    ASSERT_TRUE(journal);
    ASSERT_EQ(journal->entries.size(), 6u);
    EXPECT_FALSE(journal->entries[2].attempted);
    EXPECT_FALSE(journal->entries[3].attempted);
    EXPECT_EQ(journal->lastNamed, 5);
    EXPECT_EQ(RenamesInPlace(*journal), 4);
    const UndoOutcome outcome = undoNewest();
    EXPECT_EQ(outcome.undone, 4);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_EQ(EntriesOf(folder.bare()), (std::set<std::string> { "a", "b", "c", "d", "taken" }));
    for (const char* name : { "a", "b", "c", "d", "taken" })
        EXPECT_EQ(folder.read(name), name);
}

TEST_F(RunJournalTest, WhatOthersChangedSinceIsReportedNeverForced)
{
    struct Case {
        const char* what;
        void (*change)(const TempFolder&);
        UndoProblem problem;
    };
    const Case cases[] = {
        { "renamed by someone else",
            [](const TempFolder& f) { std::rename((f / "new").c_str(), (f / "moved").c_str()); },
            UndoProblem::NameChanged },
        { "removed", [](const TempFolder& f) { ::unlink((f / "new").c_str()); },
            UndoProblem::NotFound },
        { "old name taken since", [](const TempFolder& f) { f.makeFile("old", "theirs"); },
            UndoProblem::OldNameTaken },
        { "another file under the new name",
            [](const TempFolder& f) {
                std::rename((f / "new").c_str(), (f / "moved").c_str());
                f.makeFile("new", "theirs");
            },
            UndoProblem::NameChanged },
    };
    for (const Case& c : cases) {
        folder.makeFile("old", "mine");
        folder.makeFile("other", "other");
        ASSERT_TRUE(run({ { "old", "new" }, { "other", "renamed" } })) << c.what;
        c.change(folder);
        const auto before = EntriesOf(folder.bare());
        const UndoOutcome outcome = undoNewest();
        EXPECT_EQ(outcome.undone, 1) << c.what;
        ASSERT_EQ(outcome.failures.size(), 1u) << c.what;
        EXPECT_EQ(outcome.failures[0].problem, c.problem) << c.what;
        EXPECT_EQ(outcome.failures[0].oldName, "old");
        EXPECT_EQ(outcome.failures[0].newName, "new");
        EXPECT_EQ(folder.read("other"), "other") << c.what; // the rest is undone
        if (c.problem == UndoProblem::OldNameTaken) {
            EXPECT_EQ(folder.read("old"), "theirs") << c.what;
        }
        for (const std::string& name : EntriesOf(folder.bare()))
            ::unlink((folder / name).c_str());
    }
}

TEST_F(RunJournalTest, AnUndoStoppedHalfWayIsFinishedByTheNextUndo)
{
    Renames renames;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i);
        folder.makeFile(name, name);
        renames.push_back({ name, "g" + std::to_string(i) });
    }
    ASSERT_TRUE(run(renames));
    const UndoOutcome half = undoNewest(3);
    EXPECT_TRUE(half.stopped);
    EXPECT_EQ(half.undone, 3);
    // The last three renames are undone, in reverse order.
    EXPECT_EQ(
        EntriesOf(folder.bare()), (std::set<std::string> { "g0", "g1", "g2", "f3", "f4", "f5" }));

    const std::optional<JournalContents> next = JournalToUndo();
    ASSERT_TRUE(next);
    EXPECT_EQ(RenamesInPlace(*next), 3);
    const UndoOutcome rest = undoNewest();
    EXPECT_FALSE(rest.stopped);
    EXPECT_EQ(rest.undone, 3);
    EXPECT_TRUE(rest.failures.empty());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(folder.read("f" + std::to_string(i)), "f" + std::to_string(i));
    EXPECT_FALSE(JournalToUndo());
}

TEST_F(RunJournalTest, TheJournalMarksWhatDidNotHappenAndKeepsTheNewestFifty)
{
    folder.makeFile("a", "A");
    folder.makeFile("taken", "T");
    folder.makeFile("b", "B");
    // A file gone before its turn is refused by the rename; the dialog answers stop.
    EXPECT_FALSE(run({ { "a", "c" }, { "gone", "d" } }));
    std::optional<JournalContents> journal = JournalToUndo();
    ASSERT_TRUE(journal);
    EXPECT_TRUE(journal->ended && journal->stopped);
    ASSERT_EQ(journal->entries.size(), 2u);
    EXPECT_TRUE(journal->entries[0].attempted);
    EXPECT_EQ(journal->entries[0].identity.inode, inodeOf(folder / "c"));
    EXPECT_FALSE(journal->entries[1].attempted);

    // A run that renames nothing leaves no journal.
    const std::size_t before = JournalFileNames()->size();
    EXPECT_TRUE(run({}));
    EXPECT_EQ(JournalFileNames()->size(), before);

    for (int i = 0; i < 55; ++i)
        ASSERT_TRUE(run({ { i % 2 ? "d" : "c", i % 2 ? "c" : "d" } }));
    const std::vector<std::string> names = JournalFileNames().value();
    EXPECT_EQ(names.size(), 50u);
    for (const std::string& name : names) // the stopped run's journal was among the oldest
        EXPECT_EQ(ReadJournal(name)->entries.size(), 1u);
    EXPECT_EQ(ReadJournal(names.back())->entries[0].newName, "d");
}

TEST_F(RunJournalTest, ARunThatRenamedNothingDoesNotHideTheRunBeforeIt)
{
    folder.makeFile("a", "A");
    folder.makeFile("b", "B");
    ASSERT_TRUE(run({ { "a", "c" } }));
    // Every rename of the next run is refused; the dialog answers stop.
    EXPECT_FALSE(run({ { "b", std::string(300, 'n') } }));
    const std::optional<JournalContents> journal = JournalToUndo();
    ASSERT_TRUE(journal);
    ASSERT_EQ(journal->entries.size(), 1u);
    EXPECT_EQ(journal->entries[0].newName, "c");
}

TEST_F(RunJournalTest, AJournalThatCannotBeWrittenAsksOnce)
{
    // The state folder's place holds a file: no folder can be made there.
    state.makeFile("blocked");
    StateFolderGuard blocked(state / "blocked");
    for (const bool goOn : { false, true }) {
        folder.makeFile("a", "A");
        folder.makeFile("b", "B");
        int asked = 0;
        const bool ended = run({ { "a", "c" }, { "b", "d" } }, [&](const std::error_code& reason) {
            ++asked;
            EXPECT_EQ(reason, std::errc::not_a_directory);
            return goOn;
        });
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ended, goOn);
        const std::set<std::string> expected
            = goOn ? std::set<std::string> { "c", "d" } : std::set<std::string> { "a", "b" };
        EXPECT_EQ(EntriesOf(folder.bare()), expected);
        for (const std::string& name : EntriesOf(folder.bare()))
            ::unlink((folder / name).c_str());
    }
    // The caller of a stopped rename learns why it stops, at every rename.
    folder.makeFile("a", "A");
    ASSERT_FALSE(ChDir(folder.bare()));
    RunRecorder declined(folder.bare(), [](const std::error_code&) { return false; });
    std::string oldName, newName;
    int answer = 0;
    std::error_code failure;
    EXPECT_EQ(
        renaming::RenameOne("a", "c", { oldName, newName, answer, &failure }, {}, {}, &declined),
        renaming::Stop);
    EXPECT_EQ(failure, std::errc::not_a_directory);
    EXPECT_EQ(declined.Record("a", "c"), std::errc::not_a_directory);
    EXPECT_TRUE(folder.exists("a"));
}

TEST_F(RunJournalTest, AFullDiskStopsTheRunBeforeTheRenameItCannotRecord)
{
    // Enough for a few batches of records written ahead.
    constexpr int count = 1200;
    const Renames renames = makeFiles(count);
    // Writes past a few hundred bytes fail as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit tight = previous;
    tight.rlim_cur = 60000;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    const bool ended = run(renames);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(ended);

    const std::optional<JournalContents> journal = JournalToUndo();
    ASSERT_TRUE(journal);
    const std::size_t recorded = journal->entries.size();
    EXPECT_LT(recorded, static_cast<std::size_t>(count));
    // Every renamed file has its record; none at or after the first record that could not be
    // written, though whole records of the batch before it may stand for renames not made.
    int renamed = 0;
    for (int i = 0; i < count; ++i) {
        if (folder.exists("renamed" + std::to_string(i))) {
            EXPECT_LT(static_cast<std::size_t>(i), recorded) << i;
            EXPECT_EQ(i, renamed++);
        }
    }
    EXPECT_GT(renamed, 0);
    EXPECT_EQ(RenamesInPlace(*journal), renamed);
    EXPECT_EQ(undoNewest().undone, renamed);
    EXPECT_EQ(EntriesOf(folder.bare()).size(), static_cast<std::size_t>(count));
    EXPECT_TRUE(folder.exists("file0") && folder.exists("file1199"));
}

namespace {

// The child's last moment: the process dies as under kill -9.
int killedOnSecondStep(const char* from, const char* to)
{
    if (std::string(from).rfind(".zezizuvoz-", 0) == 0)
        ::raise(SIGKILL);
    return internal::systemFileSystemCalls().renameNoReplace(from, to);
}

int killedAfterTheLink(const char* name)
{
    if (std::string(name) == "old.bmp")
        ::raise(SIGKILL);
    return internal::systemFileSystemCalls().unlink(name);
}

// A folder that folds letter case for the two names below, as a case-free volume does: the
// flag refuses the new spelling because it finds the file itself.
int foldingRename(const char* from, const char* to)
{
    if (std::string(from) == "Cap.Bmp" && std::string(to) == "CAP.BMP")
        return EEXIST;
    return killedOnSecondStep(from, to);
}

int foldingLstat(const char* name, struct stat* info)
{
    const std::string spelling
        = std::string(name) == "CAP.BMP" && ::access("Cap.Bmp", F_OK) == 0 ? "Cap.Bmp" : name;
    return ::lstat(spelling.c_str(), info) == 0 ? 0 : errno;
}

} // namespace

TEST_F(RunJournalTest, RecoveryFinishesARenameThatAKillCutInTwo)
{
    struct Case {
        const char* what;
        void (*calls)();
        const char* oldName;
        const char* newName;
        std::set<std::string> afterRepair;
        int inPlace;
    };
    const Case cases[] = {
        { "between the two steps of a case change",
            [] {
                auto& calls = internal::fileSystemCalls();
                calls.renameNoReplace = foldingRename;
                calls.lstat = foldingLstat;
            },
            "Cap.Bmp", "CAP.BMP", { "CAP.BMP", "other" }, 2 },
        { "between the link and the unlink",
            [] {
                auto& calls = internal::fileSystemCalls();
                calls.renameNoReplace = [](const char*, const char*) { return EINVAL; };
                calls.unlink = killedAfterTheLink;
            },
            // The name that the link made goes: the rename did not happen.
            "old.bmp", "new.bmp", { "old.bmp", "other" }, 1 },
    };
    // Both records are written ahead in one batch: the rename cut in two is the last recorded
    // one, or one before it whose steps the journal names it for.
    for (const Case& c : cases) {
        for (const bool cutFirst : { false, true }) {
            const std::string what = std::string(c.what) + (cutFirst ? ", first" : ", last");
            folder.makeFile(c.oldName, "mine");
            folder.makeFile("other", "other");
            const Renames renames = cutFirst
                ? Renames { { c.oldName, c.newName }, { "other", "other2" } }
                : Renames { { "other", "other2" }, { c.oldName, c.newName } };
            const pid_t child = ::fork();
            if (child == 0) {
                c.calls();
                run(renames);
                std::_Exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << what;
            std::set<std::string> expected = c.afterRepair;
            if (!cutFirst) {
                expected.erase("other");
                expected.insert("other2");
            }
            EXPECT_NE(EntriesOf(folder.bare()), expected) << what; // left doubled or misnamed

            const std::optional<JournalContents> unfinished = UnfinishedJournal();
            ASSERT_TRUE(unfinished) << what;
            RepairUnfinishedRun(*unfinished);
            EXPECT_EQ(EntriesOf(folder.bare()), expected) << what;
            const int inPlace = c.inPlace - (cutFirst ? 1 : 0);
            EXPECT_EQ(RenamesInPlace(*unfinished), inPlace) << what;

            UndoSteps steps;
            const UndoOutcome outcome = UndoRun(*unfinished, steps);
            EXPECT_EQ(outcome.undone, inPlace) << what;
            EXPECT_EQ(EntriesOf(folder.bare()), (std::set<std::string> { c.oldName, "other" }))
                << what;
            EXPECT_EQ(folder.read(c.oldName), "mine") << what;
            // As at start: the run is closed once its question was answered.
            MarkJournalEnded(unfinished->fileName);
            EXPECT_FALSE(UnfinishedJournal()) << what;
            for (const std::string& name : EntriesOf(folder.bare()))
                ::unlink((folder / name).c_str());
        }
    }
}

TEST_F(RunJournalTest, AfterKillsAtRandomMomentsRecoveryRestoresEveryFile)
{
    constexpr int count = 20000;
    std::vector<std::string> names;
    Renames renames;
    for (int i = 0; i < count; ++i) {
        names.push_back("CAP" + std::to_string(100000 + i) + ".BMP");
        renames.push_back({ names.back(), "scene" + std::to_string(100000 + i) + ".BMP" });
        folder.makeFile(names.back(), std::to_string(i * 7919));
    }
    const std::set<std::string> original(names.begin(), names.end());
    std::mt19937 random(2024);
    const auto killAtRandom = [&](const std::function<void()>& work) {
        const pid_t child = ::fork();
        if (child == 0) {
            work();
            std::_Exit(0);
        }
        ::usleep(static_cast<useconds_t>(20000 + random() % 150000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    };
    const auto renamedNow = [&] {
        int renamed = 0;
        for (const std::string& name : EntriesOf(folder.bare()))
            renamed += name.rfind("scene", 0) == 0 ? 1 : 0;
        return renamed;
    };
    for (int kill = 0; kill < 4; ++kill) {
        killAtRandom([&] { run(renames); });

        // At start: an unfinished run is repaired and undone; a run that ended is undone as
        // the user would with the undo button. Records written ahead of renames that the kill
        // prevented count as not made.
        std::optional<JournalContents> journal = UnfinishedJournal();
        if (journal)
            RepairUnfinishedRun(*journal);
        else
            journal = JournalToUndo();
        if (!journal) {
            ASSERT_EQ(EntriesOf(folder.bare()), original) << kill;
            continue;
        }
        EXPECT_EQ(RenamesInPlace(*journal), renamedNow()) << kill;
        const std::string runKey = journal->key;
        journal.reset();

        // The undo too is killed at a random moment; the next start finishes it by undoing
        // the run again.
        killAtRandom([] {
            if (const std::optional<JournalContents> run = JournalToUndo())
                UndoRun(*run, {});
        });
        if (const std::optional<JournalContents> undo = UnfinishedJournal();
            undo && !undo->undoes.empty()) {
            EXPECT_EQ(undo->undoes, runKey) << kill;
            RepairUnfinishedRun(*undo);
            MarkJournalEnded(undo->fileName);
        }
        if (const std::optional<JournalContents> run = ReadJournal(JournalFileOf(runKey));
            run && !run->settled) {
            EXPECT_EQ(RenamesInPlace(*run), renamedNow()) << kill;
            const UndoOutcome outcome = UndoRun(*run, {});
            EXPECT_TRUE(outcome.failures.empty()) << kill;
        }
        ASSERT_EQ(EntriesOf(folder.bare()), original) << kill;
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(folder.read(names[static_cast<std::size_t>(i)]), std::to_string(i * 7919))
                << kill;
    }
}

namespace slowDisk {

// A disk that takes its time over every sync of the journal, and may fail them from the
// failFrom-th on (the first is the header's) or die at the killAt-th; meanwhile the renames are
// watched: how far beyond the records on the disk a rename is made.
std::atomic<int> syncs { 0 };
int failFrom = 0;
int killAt = 0;
bool killWhileSyncing = false;
std::atomic<bool> syncing { false };
std::atomic<int> durable { 0 }; // rename records on the disk
std::atomic<int> made { 0 };
std::atomic<int> mostAhead { 0 };
std::atomic<int> madeWhileSyncing { 0 };

int renameRecords(int fd)
{
    const std::string text = ReadText("/proc/self/fd/" + std::to_string(fd));
    int records = text.rfind("R ", 0) == 0 ? 1 : 0;
    for (std::size_t at = 0; (at = text.find("\nR ", at)) != std::string::npos; ++at)
        ++records;
    return records;
}

int sync(int fd)
{
    const int call = ++syncs;
    if (call == killAt)
        ::raise(SIGKILL);
    const int records = renameRecords(fd);
    syncing = true;
    // As slow as a disk may be: until the run has gone as far beyond these records as it ever
    // may, or for a while.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (made < records + 1000 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int failed
        = failFrom > 0 && call >= failFrom ? EIO : internal::systemFileSystemCalls().syncData(fd);
    syncing = false;
    if (failed == 0)
        durable = std::max(durable.load(), records);
    return failed;
}

int rename(const char* from, const char* to)
{
    const int count = ++made;
    mostAhead = std::max(mostAhead.load(), count - durable.load());
    if (syncing) {
        ++madeWhileSyncing;
        if (killWhileSyncing && syncs > 1)
            ::raise(SIGKILL);
    }
    return internal::systemFileSystemCalls().renameNoReplace(from, to);
}

void use(int failFromSync, int killAtSync, bool killAtRenameWhileSyncing)
{
    syncs = 0;
    failFrom = failFromSync;
    killAt = killAtSync;
    killWhileSyncing = killAtRenameWhileSyncing;
    durable = made = mostAhead = madeWhileSyncing = 0;
    internal::fileSystemCalls().syncData = sync;
    internal::fileSystemCalls().renameNoReplace = rename;
}

} // namespace slowDisk

TEST_F(RunJournalTest, TheRunRenamesWhileItsRecordsReachTheDiskButNeverFarBeyondThem)
{
    constexpr int count = 2000;
    const Renames renames = makeFiles(count);
    // A sync that fails stops the run at its next batch of records, as a full disk does.
    for (const bool failing : { false, true }) {
        slowDisk::use(failing ? 3 : 0, 0, false);
        const bool ended = run(renames);
        EXPECT_EQ(ended, !failing) << failing;
        EXPECT_LE(slowDisk::mostAhead, 1000) << failing;
        EXPECT_GT(slowDisk::madeWhileSyncing, 0) << failing;

        const std::optional<JournalContents> journal = JournalToUndo();
        ASSERT_TRUE(journal) << failing;
        EXPECT_TRUE(journal->whole() && journal->ended) << failing;
        int renamed = 0;
        for (int i = 0; i < count; ++i)
            renamed += folder.exists("renamed" + std::to_string(i)) ? 1 : 0;
        EXPECT_EQ(renamed == count, !failing) << failing;
        EXPECT_EQ(RenamesInPlace(*journal), renamed) << failing;
        internal::fileSystemCalls() = internal::systemFileSystemCalls();
        EXPECT_EQ(undoNewest().undone, renamed) << failing;
        EXPECT_EQ(EntriesOf(folder.bare()).size(), static_cast<std::size_t>(count));
        EXPECT_TRUE(folder.exists("file0") && folder.exists("file1999")) << failing;
    }
}

TEST_F(RunJournalTest, AKillWhileRecordsReachTheDiskLeavesEveryFileItsOldOrNewName)
{
    constexpr int count = 3000;
    const Renames renames = makeFiles(count);
    std::vector<std::string> names;
    for (const auto& [from, to] : renames)
        names.push_back(from);
    struct Case {
        const char* what;
        int killAtSync;
        bool killAtRenameWhileSyncing;
    };
    const Case cases[] = {
        { "in the second sync of the records", 3, false },
        { "at a rename made while a sync goes on", 0, true },
    };
    for (const Case& c : cases) {
        const pid_t child = ::fork();
        if (child == 0) {
            slowDisk::use(0, c.killAtSync, c.killAtRenameWhileSyncing);
            run(renames);
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.what;

        const std::optional<JournalContents> unfinished = UnfinishedJournal();
        ASSERT_TRUE(unfinished) << c.what;
        EXPECT_TRUE(unfinished->whole()) << c.what;
        RepairUnfinishedRun(*unfinished);
        int renamed = 0;
        for (int i = 0; i < count; ++i) {
            const bool atNew = folder.exists("renamed" + std::to_string(i));
            EXPECT_NE(atNew, folder.exists(names[static_cast<std::size_t>(i)])) << c.what << i;
            renamed += atNew ? 1 : 0;
        }
        EXPECT_GT(renamed, 0) << c.what;
        EXPECT_EQ(RenamesInPlace(*unfinished), renamed) << c.what;
        EXPECT_EQ(UndoRun(*unfinished, {}).undone, renamed) << c.what;
        MarkJournalEnded(unfinished->fileName);
        EXPECT_EQ(EntriesOf(folder.bare()), std::set<std::string>(names.begin(), names.end()))
            << c.what;
    }
}

TEST_F(RunJournalTest, AJournalWhoseLastLineACrashCutShortCanStillBeClosed)
{
    folder.makeFile("a", "A");
    ASSERT_FALSE(ChDir(folder.bare()));
    std::string fileName;
    {
        RunRecorder journal(folder.bare(), {});
        ASSERT_FALSE(journal.Record("a", "b"));
        ASSERT_FALSE(RenameFile("a", "b"));
        fileName = journal.fileName();
    }
    // The machine died while the next record was written.
    const std::string path = JournalFolder() + "/" + fileName;
    std::FILE* file = std::fopen(path.c_str(), "a");
    ASSERT_TRUE(file);
    std::fputs("R c d 1", file);
    std::fclose(file);

    ASSERT_TRUE(UnfinishedJournal());
    ASSERT_FALSE(MarkJournalEnded(fileName));
    EXPECT_FALSE(UnfinishedJournal()); // declined once, not asked again at every start
    const std::optional<JournalContents> journal = JournalToUndo();
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->entries.size(), 1u);
    ASSERT_FALSE(MarkJournalSettled(journal->fileName));
    EXPECT_FALSE(JournalToUndo());
}

TEST_F(RunJournalTest, ARunThatAnotherCopyIsStillMakingIsNeitherRecoveredNorUndone)
{
    folder.makeFile("a", "A");
    ASSERT_FALSE(ChDir(folder.bare()));
    {
        RunRecorder journal(folder.bare(), {});
        ASSERT_FALSE(journal.Record("a", "b"));
        ASSERT_FALSE(RenameFile("a", "b"));
        // A second copy of the program starts while this run goes on, and is not offered
        // to undo it either.
        EXPECT_FALSE(UnfinishedJournal());
        EXPECT_FALSE(JournalToUndo());
        journal.End(false);
        EXPECT_TRUE(JournalToUndo());
    }
    {
        RunRecorder journal(folder.bare(), {});
        ASSERT_FALSE(journal.Record("b", "c"));
        ASSERT_FALSE(RenameFile("b", "c"));
    }
    // The run's process died (its journal was closed without an end).
    EXPECT_TRUE(UnfinishedJournal());
}
