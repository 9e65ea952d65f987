/*
 * Runs renames, their journals, undo and repair against real mounted volumes that fold letter
 * case, and then compares the folder's entries and contents. The fixture enters the mounted
 * volume, so renames take bare names, while checks go through absolute paths that still work after
 * the test has left the mount. Journaled tests record renames with a RunRecorder, read the journal
 * back and hand it to the undo or the repair. Kill tests fork: the child renames and dies, and the
 * parent repairs from what is left on disk. A remount must come after a change to "/", because a
 * working folder inside the mount keeps it busy.
 */
#include "core/FileRename.h"
#include "core/FileRenameCalls.h"
#include "core/RunJournal.h"
#include "core/RunUndo.h"
#include "core/VolumeRules.h"

#include "core/NameRules.h"
#include "core/RenameRun.h"

#include "CaseFreeVolume.h"
#include "KillAtCall.h"
#include "StateFolderGuard.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <set>
#include <thread>

using namespace platform;

namespace {

// Whether candidate is taken; a failure to tell fails the test.
bool IsNameTaken(const std::string& oldName, const std::string& candidate)
{
    // On a failure the expectation is recorded and false is returned, so the calling test goes on
    // to its next check instead of reading a missing value.
    const platform::Result<bool> taken = platform::NameIsTaken(oldName, candidate);
    EXPECT_TRUE(taken.ok()) << taken.error().message();
    return taken.value_or(false);
}

// The assertion returns from this helper only: a failed write marks the test as failed, but the
// caller still runs on.
void writeFile(const std::string& path, const std::string& content)
{
    ASSERT_TRUE(WriteContents(path, content)) << path << ": " << std::strerror(errno);
}

// Members are destroyed in reverse order, so the volume goes before the working folder guard.
// TearDown has moved to "/" by then, also when SetUp skipped the test.
class CaseFreeVolumeTest : public testing::TestWithParam<VolumeKind> {
protected:
    void SetUp() override
    {
        // A volume that cannot be mounted here skips the test rather than failing it. The skip
        // returns from SetUp, so the folder change below is not tried and the test body does not
        // run.
        if (!volume.whyNot().empty())
            GTEST_SKIP() << volumeKindText(GetParam())
                         << " volume not available: " << volume.whyNot();
        ASSERT_FALSE(ChDir(volume.path()));
    }
    // Leaves the mount before it goes, so that it can be unmounted.
    void TearDown() override { ::chdir("/"); }

    WorkingFolderGuard workingFolder;
    CaseFreeVolume volume { GetParam() };
};

} // namespace

TEST_P(CaseFreeVolumeTest, ChangesTheLetterCaseOfOneAndOfSeveralFiles)
{
    writeFile(volume / "Cap0001.Bmp", "1");
    // A free name is checked first; the next check then shows that the file's own name in other
    // case does not count as taken either.
    ASSERT_TRUE(IsNameTaken("Cap0001.Bmp", "other.bmp") == false);
    EXPECT_FALSE(IsNameTaken("Cap0001.Bmp", "CAP0001.BMP"));
    EXPECT_FALSE(RenameFile("Cap0001.Bmp", "CAP0001.BMP"));
    EXPECT_EQ(EntriesOf(volume.path()), std::set<std::string> { "CAP0001.BMP" });

    writeFile(volume / "Cap0002.Bmp", "2");
    writeFile(volume / "Cap0003.Bmp", "3");
    const std::pair<const char*, const char*> renames[] = {
        { "CAP0001.BMP", "cap0001.bmp" },
        { "Cap0002.Bmp", "cap0002.bmp" },
        { "Cap0003.Bmp", "CAP0003.bmp" },
    };
    for (const auto& [oldName, newName] : renames) {
        EXPECT_FALSE(IsNameTaken(oldName, newName)) << newName;
        EXPECT_FALSE(RenameFile(oldName, newName)) << newName;
    }
    // Another file is still taken under any spelling of its name.
    EXPECT_TRUE(IsNameTaken("cap0001.bmp", "CAP0002.BMP"));
    // The target differs in spelling from cap0002.bmp but names the same entry on this volume, so
    // the rename must be refused and not replace that file.
    EXPECT_EQ(RenameFile("cap0001.bmp", "CAP0002.BMP"), std::errc::file_exists);

    // From here on the bare names no longer resolve, hence the paths built from the volume. After
    // the remount the listing shows the spelling stored on the volume, not one remembered from
    // before.
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(volume.remount()) << volume.whyNot();
    EXPECT_EQ(EntriesOf(volume.path()),
        (std::set<std::string> { "cap0001.bmp", "cap0002.bmp", "CAP0003.bmp" }));
    // Each file was written with its own digit, so the contents prove that no two files changed
    // places while the names changed.
    EXPECT_EQ(ContentsOf(volume / "cap0001.bmp"), "1");
    EXPECT_EQ(ContentsOf(volume / "cap0002.bmp"), "2");
    EXPECT_EQ(ContentsOf(volume / "CAP0003.bmp"), "3");
}

TEST_P(CaseFreeVolumeTest, RefusesANameLongerThanTheVolumeTakesAndKeepsTheFile)
{
    writeFile(volume / "shot.bmp", "kept");
    // 252 letters and the four characters of ".bmp" make 256, one more than the 255 these volumes
    // take. The second name is far over the limit and has no extension.
    EXPECT_EQ(RenameFile("shot.bmp", std::string(252, 'n') + ".bmp"), std::errc::filename_too_long);
    EXPECT_EQ(RenameFile("shot.bmp", std::string(400, 'n')), std::errc::filename_too_long);
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(volume.remount()) << volume.whyNot();
    EXPECT_EQ(EntriesOf(volume.path()), std::set<std::string> { "shot.bmp" });
    EXPECT_EQ(ContentsOf(volume / "shot.bmp"), "kept");
}

// Both sides race for the same 60 names. Either may win a given name, so the checks follow the
// record of who created what and do not expect a fixed split.
TEST_P(CaseFreeVolumeTest, AnotherProgramsFileCreatedDuringTheRenamesIsNeverReplaced)
{
    constexpr int count = 60;
    for (int i = 0; i < count; ++i)
        writeFile(volume / ("mine" + std::to_string(i)), "mine" + std::to_string(i));

    // The other program makes the targets, exclusively, as fast as it can.
    std::atomic<bool> go { false };
    // Filled by the creator thread and read here only after join, so it needs no lock.
    std::set<int> created;
    std::thread creator([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < count; ++i) {
            const std::string name = volume / ("target" + std::to_string(i));
            // O_EXCL makes the open fail when the name exists, so a number gets into the set only
            // if this thread made the file itself.
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                continue;
            created.insert(i);
            [[maybe_unused]] auto written = ::write(fd, "theirs", 6);
            ::close(fd);
        }
    });
    // The thread spins until this is set, so that its loop and the renames start at nearly the
    // same time.
    go = true;
    // The results are ignored: a refusal is expected wherever the other side came first, and the
    // contents checked below decide.
    for (int i = 0; i < count; ++i)
        RenameFile("mine" + std::to_string(i), "target" + std::to_string(i));
    creator.join();

    for (int i = 0; i < count; ++i) {
        const std::string mine = "mine" + std::to_string(i);
        const std::string target = volume / ("target" + std::to_string(i));
        // If the other side won, its file must be untouched and ours must still have its old name;
        // otherwise ours must have arrived whole.
        if (created.count(i)) {
            EXPECT_EQ(ContentsOf(target), "theirs") << i;
            EXPECT_EQ(ContentsOf(volume / mine), mine) << i;
        } else {
            EXPECT_EQ(ContentsOf(target), mine) << i;
        }
    }
    // Each target the other side made adds one file to our 60: with 10 created, 70 entries. A
    // leftover temporary name or placeholder would raise the count.
    EXPECT_EQ(EntriesOf(volume.path()).size(), static_cast<std::size_t>(count + created.size()));
}

namespace {

// Dies as under kill -9 when the file is about to leave its temporary name.
int killedOnSecondStep(const char* from, const char* to)
{
    // rfind with position 0 matches only at the start, so this tests for the prefix. The signal
    // comes before the real call, which leaves the file under its temporary name.
    if (std::string(from).rfind(".zezizuvoz-", 0) == 0)
        ::raise(SIGKILL);
    return internal::systemFileSystemCalls().renameNoReplace(from, to);
}

// Any question is answered with Stop, so a refused rename comes back as a result other than
// Renamed instead of waiting for a user.
int runOne(const std::string& oldName, const std::string& newName, RunRecorder& journal)
{
    std::string shownOld, shownNew;
    int answer = 0;
    return renaming::RenameOne(
        oldName, newName, { shownOld, shownNew, answer }, [&] { answer = renaming::Stop; }, {},
        &journal);
}

} // namespace

TEST_P(CaseFreeVolumeTest, ACaseChangeIsUndoneAndAKillBetweenItsStepsIsRepaired)
{
    TempFolder state;
    const StateFolderGuard stateGuard(state.bare());
    writeFile(volume / "Cap0001.Bmp", "1");
    writeFile(volume / "Cap0002.Bmp", "2");
    {
        // The block ends the recorder's life before the journal is read back below.
        RunRecorder journal(volume.path(), {});
        ASSERT_EQ(runOne("Cap0001.Bmp", "CAP0001.BMP", journal), renaming::Renamed);
        journal.End(false);
    }
    std::optional<JournalContents> run = JournalToUndo();
    ASSERT_TRUE(run);
    UndoOutcome outcome = UndoRun(*run, {});
    EXPECT_EQ(outcome.undone, 1);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_EQ(EntriesOf(volume.path()), (std::set<std::string> { "Cap0001.Bmp", "Cap0002.Bmp" }));

    const pid_t child = ::fork();
    if (child == 0) {
        // Set after the fork, the replaced call exists in the child's copy of the process only;
        // the parent repairs and undoes with the system's calls.
        internal::fileSystemCalls().renameNoReplace = killedOnSecondStep;
        RunRecorder journal(volume.path(), {});
        runOne("Cap0002.Bmp", "CAP0002.BMP", journal);
        // Reached only if the kill did not happen. It leaves without running destructors or the
        // rest of the test in the child, and the parent's WIFSIGNALED check then fails.
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(EntriesOf(volume.path()).count("Cap0002.Bmp"), 0u); // under its temporary name

    run = UnfinishedJournal();
    ASSERT_TRUE(run);
    RepairUnfinishedRun(*run);
    // The repair goes forward: the file gets the new name it was on its way to, not the old one.
    // The undo below then takes it back, using the same contents read before the repair.
    EXPECT_EQ(EntriesOf(volume.path()), (std::set<std::string> { "Cap0001.Bmp", "CAP0002.BMP" }));
    outcome = UndoRun(*run, {});
    EXPECT_EQ(outcome.undone, 1);
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(volume.remount()) << volume.whyNot();
    EXPECT_EQ(EntriesOf(volume.path()), (std::set<std::string> { "Cap0001.Bmp", "Cap0002.Bmp" }));
    EXPECT_EQ(ContentsOf(volume / "Cap0002.Bmp"), "2");
}

namespace {

// A fixture of its own, so that these tests can be instantiated with another list of volumes than
// the base's. The guard is declared after the folder it uses and is therefore destroyed first.
class KilledRenameTest : public CaseFreeVolumeTest {
protected:
    TempFolder state;
    StateFolderGuard stateGuard { state.bare() };
};

} // namespace

// A kill at every step of a rename (the case change through its temporary name, the fallbacks
// through a link or a placeholder), then the start-up repair: the file is whole under its old
// or its new name, and nothing else is left, neither an empty file nor a temporary one.
TEST_P(KilledRenameTest, AKillAtEveryStepLeavesTheFileUnderItsOldOrNewName)
{
    // Names of their own each time: FUSE keeps a looked-up name for a while after it went.
    const std::pair<std::string, std::string> renames[] = {
        { "Cap.Bmp", "CAP.BMP" },
        { "shot.bmp", "scene.bmp" },
    };
    // Not reset between the loops, so no number comes twice.
    int made = 0;
    for (const auto& [oldStem, newStem] : renames) {
        for (const bool after : { false, true }) {
            // There is no end condition here: the loop stops at the first turn in which the child
            // outlives its rename.
            for (int call = 1;; ++call) {
                const std::string number = std::to_string(++made);
                // The number goes in after the third character of both names, which keeps their
                // relation: for 1, Cap1.Bmp becomes CAP1.BMP, and sho1t.bmp becomes sce1ne.bmp.
                const std::string oldName = oldStem.substr(0, 3) + number + oldStem.substr(3);
                const std::string newName = newStem.substr(0, 3) + number + newStem.substr(3);
                const std::string what
                    = oldName + (after ? " after" : " before") + " call " + std::to_string(call);
                writeFile(volume / oldName, "the picture");
                writeFile(volume / "other.bmp", "another picture");
                const pid_t child = ::fork();
                if (child == 0) {
                    // Armed in the child only, and before the recorder is made, so the parent's
                    // repair is not cut short.
                    killing::KillAtCall(call, after);
                    RunRecorder journal(volume.path(), {});
                    runOne(oldName, newName, journal);
                    journal.End(false);
                    std::_Exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                const bool wasKilled = WIFSIGNALED(status);

                // An early kill may leave no unfinished journal; then there is nothing to repair
                // and the checks below still hold. A repaired journal is marked ended before the
                // next turn looks for one.
                if (const std::optional<JournalContents> run = UnfinishedJournal(true)) {
                    RepairUnfinishedRun(*run);
                    MarkJournalEnded(run->fileName);
                }
                const std::set<std::string> entries = EntriesOf(volume.path());
                const bool atNew = entries.count(newName) != 0;
                // The set has exactly two names, so a file present under both its old and its new
                // name fails here, as does a stray temporary one.
                EXPECT_EQ(
                    entries, (std::set<std::string> { atNew ? newName : oldName, "other.bmp" }))
                    << what;
                EXPECT_EQ(ContentsOf(volume / (atNew ? newName : oldName)), "the picture") << what;
                EXPECT_EQ(ContentsOf(volume / "other.bmp"), "another picture") << what;
                // Emptied for the next turn, whose check expects only its own two files.
                for (const std::string& name : entries)
                    ::unlink((volume / name).c_str());
                // The child ran to its end, so this call number lies past the last one. If a
                // rename has four calls to die at, turns 1 to 4 are killed and turn 5 ends the
                // loop.
                if (!wasKilled)
                    break;
                // A bound against an endless loop, should the child be killed at every number.
                ASSERT_LT(call, 20) << what;
            }
        }
    }
}

// Bindfs is tested here but not in the base fixture's list. The lambda makes the volume's text
// part of the test name, so each text must be unique and valid in one.
INSTANTIATE_TEST_SUITE_P(FileRename, KilledRenameTest,
    testing::Values(VolumeKind::ExFat, VolumeKind::Fat, VolumeKind::Bindfs),
    [](const testing::TestParamInfo<VolumeKind>& info) { return volumeKindText(info.param); });

// A memory card taken out and put back: new inode numbers, times as the card keeps them.
TEST_P(CaseFreeVolumeTest, ARunIsUndoneAfterTheVolumeWasMountedAgain)
{
    TempFolder state;
    const StateFolderGuard stateGuard(state.bare());
    writeFile(volume / "Cap0001.Bmp", "1");
    writeFile(volume / "Cap0002.Bmp", "2");
    writeFile(volume / "shot.bmp", "3");
    {
        RunRecorder journal(volume.path(), {});
        ASSERT_EQ(runOne("Cap0001.Bmp", "CAP0001.BMP", journal), renaming::Renamed);
        // A case change and two changes to a different name share one journal, so the undo has to
        // handle both kinds in a single run.
        ASSERT_EQ(runOne("Cap0002.Bmp", "scene2.bmp", journal), renaming::Renamed);
        ASSERT_EQ(runOne("shot.bmp", "scene3.bmp", journal), renaming::Renamed);
        ASSERT_FALSE(journal.End(false));
    }
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(volume.remount()) << volume.whyNot();
    const std::optional<JournalContents> run = JournalToUndo();
    ASSERT_TRUE(run);
    // Checked before the undo: all three files must still be recognised as the renamed ones after
    // the remount.
    EXPECT_EQ(RenamesInPlace(*run), 3);
    const UndoOutcome outcome = UndoRun(*run, {});
    EXPECT_EQ(outcome.undone, 3);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_TRUE(outcome.settled);
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(volume.remount()) << volume.whyNot();
    EXPECT_EQ(EntriesOf(volume.path()),
        (std::set<std::string> { "Cap0001.Bmp", "Cap0002.Bmp", "shot.bmp" }));
    EXPECT_EQ(ContentsOf(volume / "Cap0001.Bmp"), "1");
    EXPECT_EQ(ContentsOf(volume / "Cap0002.Bmp"), "2");
    EXPECT_EQ(ContentsOf(volume / "shot.bmp"), "3");
}

// The case tab's forms on real files: a change the volume takes for the same name (full-width
// letters in other case, on exFAT) goes through as a change of letter case does, and the run
// is undone from its journal after the card was mounted again.
TEST_P(CaseFreeVolumeTest, TheCaseRulesFormsRunAndAreUndone)
{
    // The names below have letters outside ASCII, which the other volume of this suite does not
    // take.
    if (GetParam() != VolumeKind::ExFat)
        GTEST_SKIP() << "the volume takes ASCII names only";
    TempFolder state;
    const StateFolderGuard stateGuard(state.bare());
    names::NameOptions options;
    options.upperCase = true;
    options.forms.fullWidthKana = true;
    options.forms.composed = true;
    // The first row joins a half-width letter and its separate voice mark into one full-width
    // letter, so four characters become three. The second joins e and its combining accent before
    // the change to upper case.
    const std::pair<std::string, std::string> renames[] = {
        { "ｶﾞﾒﾗ.bmp", "ガメラ.BMP" },
        { "cafe\u0301.bmp", "CAFÉ.BMP" },
        { "ａｂ.bmp", "ＡＢ.BMP" }, // one name for the volume
        { "Shot.bmp", "SHOT.BMP" },
    };
    std::set<std::string> old;
    for (const auto& [oldName, newName] : renames) {
        // Each file holds its own old name, so after the undo the content alone tells whether a
        // file got the right name back.
        writeFile(volume / oldName, oldName);
        old.insert(oldName);
    }
    {
        RunRecorder journal(volume.path(), {});
        for (const auto& [oldName, newName] : renames) {
            // The rule must give exactly the name in the table; otherwise the rename below would
            // test a different change from the one described.
            ASSERT_EQ(names::CaseRule(options).Name(0, oldName, {}), newName);
            EXPECT_FALSE(IsNameTaken(oldName, newName)) << newName;
            EXPECT_EQ(runOne(oldName, newName, journal), renaming::Renamed) << newName;
        }
        ASSERT_FALSE(journal.End(false));
    }
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(volume.remount()) << volume.whyNot();
    EXPECT_EQ(EntriesOf(volume.path()),
        (std::set<std::string> { "ガメラ.BMP", "CAFÉ.BMP", "ＡＢ.BMP", "SHOT.BMP" }));
    EXPECT_EQ(ContentsOf(volume / "ＡＢ.BMP"), "ａｂ.bmp");

    const std::optional<JournalContents> run = JournalToUndo();
    ASSERT_TRUE(run);
    // One entry for each rename, in the order made, so index 2 is the full-width row. Its two
    // spellings must be kept apart although the volume takes them for one name.
    ASSERT_EQ(run->entries.size(), 4u);
    EXPECT_EQ(run->entries[2].oldName, "ａｂ.bmp");
    EXPECT_EQ(run->entries[2].newName, "ＡＢ.BMP");
    const UndoOutcome outcome = UndoRun(*run, {});
    EXPECT_EQ(outcome.undone, 4);
    EXPECT_TRUE(outcome.failures.empty());
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(volume.remount()) << volume.whyNot();
    EXPECT_EQ(EntriesOf(volume.path()), old);
    for (const std::string& name : old)
        EXPECT_EQ(ContentsOf(volume / name), name);
}

// The preview judges names as the volume does: its type in the mount table tells, and where
// it does not (exfat-fuse mounts as a FUSE block volume), a listed name in other case, also one
// without an ASCII letter.
TEST_P(CaseFreeVolumeTest, LearnsTheVolumesRules)
{
    const std::string folder = volume.path() + "/";
    VolumeRules rules;
    if (GetParam() == VolumeKind::ExFat) {
        // The only name listed has no ASCII letter, so the folding has to be found out through the
        // accented one.
        writeFile(volume / "é1", "1");
        rules = RulesOfFolder(folder, { "é1" }, {});
        EXPECT_EQ(rules.letterCase, LetterCase::Folded);
    } else {
        // No names are passed, so the answer cannot come from trying a listed name in other case.
        rules = RulesOfFolder(folder, {}, {});
        EXPECT_EQ(rules.letterCase, LetterCase::Ascii);
        EXPECT_TRUE(rules.asciiOnly);
    }
    EXPECT_TRUE(rules.windowsNames);
    EXPECT_TRUE(rules.nodePerSpelling);
    EXPECT_EQ(FaultOfName(rules, "12:30.bmp"), NameFault::RefusedCharacter);
    EXPECT_EQ(FaultOfName(rules, "shot.bmp"), NameFault::None);
}

// Needs no mounted image, but the temporary folder must lie on a file system that tells letter
// case apart.
TEST(CaseSensitiveFolder, DoesNotFoldLetterCase)
{
    TempFolder folder;
    folder.makeFile("Cap0001.Bmp");
    EXPECT_EQ(RulesOfFolder(folder / "", { "Cap0001.Bmp" }, {}).letterCase, LetterCase::Exact);
    // This is the first name with the case of every letter swapped. Finding that spelling in the
    // folder must not be taken for folding, because here it is a second file.
    folder.makeFile("cAP0001.bMP");
    EXPECT_EQ(RulesOfFolder(folder / "", { "Cap0001.Bmp", "cAP0001.bMP" }, {}).letterCase,
        LetterCase::Exact)
        << "both spellings listed";
    EXPECT_FALSE(RulesOfFolder(folder / "", {}, {}).windowsNames);
}

// Covers the tests of the base fixture only; the kill test has its own list above.
INSTANTIATE_TEST_SUITE_P(FileRename, CaseFreeVolumeTest,
    testing::Values(VolumeKind::ExFat, VolumeKind::Fat),
    [](const testing::TestParamInfo<VolumeKind>& info) { return volumeKindText(info.param); });
