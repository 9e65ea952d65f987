// What a journal may be trusted with: damaged journals touch no file on the word of a damaged
// record, identities that outlive reused inodes, two copies of the program on one journal,
// failures that reach the caller.

#include "JournalTestRun.h"

#include "core/FileRenameCalls.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <functional>

using namespace platform;

namespace {

// Five files f0..f4 renamed to g0..g4 by a run that was cut short (no closing record).
class JournalTrustTest : public testing::Test {
protected:
    static constexpr int count = 5;

    void SetUp() override
    {
        for (int i = 0; i < count; ++i)
            folder.makeFile(oldName(i), content(i));
        ASSERT_FALSE(ChDir(folder.bare()));
        RunRecorder journal(folder.bare(), {});
        for (int i = 0; i < count; ++i) {
            ASSERT_FALSE(journal.Record(oldName(i), newName(i)));
            ASSERT_FALSE(RenameFile(oldName(i), newName(i), journal.Steps()));
        }
        fileName = journal.fileName();
        pristine = ReadText(JournalFolder() + "/" + fileName);
    }
    void TearDown() override { internal::fileSystemCalls() = internal::systemFileSystemCalls(); }

    static std::string oldName(int i) { return "f" + std::to_string(i); }
    static std::string newName(int i) { return "g" + std::to_string(i); }
    static std::string content(int i) { return "content of file " + std::to_string(i); }

    // Puts text as the run's journal, alone in the journal folder.
    void putJournal(const std::string& text)
    {
        for (const std::string& name : EntriesOf(JournalFolder()))
            ::unlink((JournalFolder() + "/" + name).c_str());
        WriteText(JournalFolder() + "/" + fileName, text);
    }

    // What start-up and a yes to its question do.
    void recover()
    {
        const std::optional<JournalContents> journal = UnfinishedJournal(true);
        if (!journal)
            return;
        RepairUnfinishedRun(*journal);
        if (RenamesInPlace(*journal) > 0)
            UndoRun(*journal, {});
    }

    // Every file is whole under its old or its new name; the first restored of them are
    // undone, the rest left. Puts the folder back as the run left it.
    int restoredAndReset()
    {
        EXPECT_EQ(EntriesOf(folder.bare()).size(), static_cast<std::size_t>(count));
        int restored = 0;
        bool leftOne = false;
        for (int i = 0; i < count; ++i) {
            const bool atOld = folder.exists(oldName(i));
            EXPECT_NE(atOld, folder.exists(newName(i))) << i;
            EXPECT_EQ(folder.read(atOld ? oldName(i) : newName(i)), content(i)) << i;
            if (atOld) {
                EXPECT_FALSE(leftOne) << "undone on the word of a record after a damaged one";
                ++restored;
                std::rename((folder / oldName(i)).c_str(), (folder / newName(i)).c_str());
            }
            leftOne = leftOne || !atOld;
        }
        return restored;
    }

    WorkingFolderGuard workingFolder;
    TempFolder state;
    TempFolder folder;
    StateFolderGuard stateGuard { state.bare() };
    std::string fileName;
    std::string pristine;
};

} // namespace

TEST_F(JournalTrustTest, ADamagedJournalTouchesNoFileOnTheWordOfADamagedRecord)
{
    using Records = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<std::string(const Records&)> damage;
        int trusted; // how many renames may be undone
        JournalDamage damageFound;
    };
    // The record of file i sits on line 5 + i (version, folder, time, pid before it).
    const auto recordOf = [](int i) { return static_cast<std::size_t>(4 + i); };
    const auto replaced = [&](int i, const std::string& record) {
        return [=](const Records& records) {
            Records changed = records;
            changed[recordOf(i)] = record;
            return JoinJournal(changed);
        };
    };
    const std::string identity = " 1 2 3 4 0";
    const Case cases[] = {
        { "a NUL in a name, checksum right", replaced(2, "R f2 g2%00bmp" + identity), 2,
            JournalDamage::BadRecord },
        { "a slash in a name, checksum right", replaced(2, "R ..%2Ff2 g2" + identity), 2,
            JournalDamage::BadRecord },
        { "an unknown record, checksum right", replaced(1, "X f1 g1"), 1,
            JournalDamage::BadRecord },
        { "a step for a rename not recorded, checksum right", replaced(3, "@ 3"), 3,
            JournalDamage::BadRecord },
        { "a rename with a field missing", replaced(3, "R f3 g3 1 2 3 4"), 3,
            JournalDamage::BadRecord },
        { "another folder, checksum right",
            [](const Records& records) {
                Records changed = records;
                changed[1] = "folder /tmp" + changed[1].substr(changed[1].find(' ', 7));
                return JoinJournal(changed);
            },
            0, JournalDamage::None },
        { "another folder, checksum not",
            [this](const Records&) {
                std::string changed = pristine;
                changed.insert(changed.find("folder /") + 8, "x");
                return changed;
            },
            0, JournalDamage::Checksum },
        { "a line lost",
            [this](const Records&) {
                std::string changed = pristine;
                const std::size_t line = changed.find("R f1 ");
                return changed.erase(line, changed.find('\n', line) + 1 - line);
            },
            1, JournalDamage::Checksum },
        { "truncated in the middle of a record",
            [this](const Records&) { return pristine.substr(0, pristine.find("R f3 ") + 6); }, 3,
            JournalDamage::None },
        { "an absurdly long line",
            [this](const Records&) {
                std::string changed = pristine;
                changed.insert(changed.find("R f2 "), std::string(1 << 20, 'x') + "\n");
                return changed;
            },
            2, JournalDamage::BadRecord },
    };
    for (const Case& c : cases) {
        const Records records = SplitJournal(pristine);
        ASSERT_EQ(records.size(), recordOf(count)) << c.what;
        putJournal(c.damage(records));
        const std::optional<JournalContents> read = ReadJournal(fileName);
        ASSERT_TRUE(read) << c.what;
        EXPECT_EQ(read->damage, c.damageFound) << c.what;
        if (c.damageFound != JournalDamage::None) {
            // The renames recorded after the damage, the damaged one too when it is one.
            EXPECT_GE(read->leftCount, count - c.trusted - 1) << c.what;
            EXPECT_LE(read->leftCount, count - c.trusted) << c.what;
            EXPECT_EQ(read->leftRenames.size(), static_cast<std::size_t>(read->leftCount));
        }
        recover();
        EXPECT_EQ(restoredAndReset(), c.trusted) << c.what;
    }
}

TEST_F(JournalTrustTest, EverySingleByteChangedEndsTrustAtItsLine)
{
    for (std::size_t at = 0; at < pristine.size(); ++at) {
        std::string damaged = pristine;
        damaged[at] = static_cast<char>(damaged[at] ^ (damaged[at] == '\n' ? 0x20 : 0x01));
        putJournal(damaged);
        const std::optional<JournalContents> read = ReadJournal(fileName);
        const int trusted = read ? static_cast<int>(read->entries.size()) : 0;
        // Only lines before the changed byte are trusted.
        const std::size_t lineStart = pristine.rfind('\n', at == 0 ? 0 : at - 1);
        const int renamesBefore = [&] {
            int renames = 0;
            for (std::size_t found = pristine.find("\nR "); found != std::string::npos
                 && (lineStart == std::string::npos || found < lineStart);
                 found = pristine.find("\nR ", found + 1))
                ++renames;
            return renames;
        }();
        ASSERT_LE(trusted, renamesBefore) << at;
        recover();
        ASSERT_EQ(restoredAndReset(), trusted) << at;
    }
}

TEST_F(JournalTrustTest, AJournalPastTheSizeLimitIsRefusedUnread)
{
    putJournal(pristine);
    const std::string path = JournalFolder() + "/" + fileName;
    ASSERT_EQ(::truncate(path.c_str(), 1ll << 30), 0); // sparse: costs no room
    const std::optional<JournalContents> read = ReadJournal(fileName);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->damage, JournalDamage::TooLarge);
    EXPECT_TRUE(read->entries.empty());
    recover();
    EXPECT_EQ(restoredAndReset(), 0);
}

TEST_F(JournalTrustTest, AJournalOfThePreviousVersionIsUndoneButNeverRepaired)
{
    // The previous version's journal of the same run: device and inode only, no checksums.
    std::string text = "zezizuvoz-journal 1\nfolder " + EscapeJournalField(folder.bare()) + " "
        + std::to_string(DeviceOf(folder.bare())) + " " + std::to_string(InodeOf(folder.bare()))
        + "\ntime 1\npid 1\n";
    for (int i = 0; i < count; ++i)
        text += "R " + oldName(i) + " " + newName(i) + " "
            + std::to_string(DeviceOf(folder / newName(i))) + " "
            + std::to_string(InodeOf(folder / newName(i))) + "\n";
    // A second name of g4 that a kill between link and unlink would have left: the repair of
    // the previous version unlinked such names; now nothing is removed on its word.
    ASSERT_EQ(::link((folder / newName(4)).c_str(), (folder / oldName(4)).c_str()), 0);
    putJournal(text);
    std::optional<JournalContents> read = UnfinishedJournal();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->version, 1);
    RepairUnfinishedRun(*read);
    EXPECT_TRUE(folder.exists(oldName(4)) && folder.exists(newName(4)));
    ::unlink((folder / oldName(4)).c_str());
    const UndoOutcome outcome = UndoRun(*read, {});
    EXPECT_EQ(outcome.undone, count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(folder.read(oldName(i)), content(i));
}

TEST(FileIdentity, TellsAReusedInodeAndAFileOfAMemoryCard)
{
    const FileIdentity file { 1, 100, 2048, 5'000'000'000, 4'000'000'000 };
    struct Case {
        const char* what;
        FileIdentity now;
        bool stable;
        bool same;
    };
    const Case cases[] = {
        { "the file itself", file, true, true },
        { "its inode reused by a file born later", { 1, 100, 2048, 5'000'000'000, 9 }, true,
            false },
        { "another inode", { 1, 101, 2048, 5'000'000'000, 4'000'000'000 }, true, false },
        { "written since, no birth time kept", { 1, 100, 4096, 6'000'000'000, 0 }, true, false },
        { "unchanged, no birth time kept", { 1, 100, 2048, 5'000'000'000, 0 }, true, true },
        { "a card put back: new numbers, times to two seconds", { 7, 3, 2048, 6'000'000'000, 0 },
            false, true },
        { "a card put back: another size", { 7, 3, 2049, 5'000'000'000, 0 }, false, false },
        { "a card put back: another time", { 7, 3, 2048, 9'000'000'000, 0 }, false, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSameFile(file, c.now, c.stable), c.same) << c.what;
    FileIdentity versionOne { 1, 100 };
    EXPECT_TRUE(IsSameFile(versionOne, file, true)) << "version 1 knows device and inode only";
}

TEST_F(JournalTrustTest, AFileDeletedAndMadeAgainUnderItsNameIsLeftAndReported)
{
    ASSERT_FALSE(MarkJournalEnded(fileName));
    ::unlink((folder / newName(0)).c_str());
    folder.makeFile(newName(0), "a new file"); // ext4 gives it the old inode number, often
    const std::optional<JournalContents> run = JournalToUndo();
    ASSERT_TRUE(run);
    const UndoOutcome outcome = UndoRun(*run, {});
    EXPECT_EQ(outcome.undone, count - 1);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].problem, UndoProblem::NotFound);
    EXPECT_EQ(folder.read(newName(0)), "a new file");
    EXPECT_FALSE(folder.exists(oldName(0)));
}

TEST_F(JournalTrustTest, ARefusedUndoLeavesTheRunOnOffer)
{
    // A read-only volume for the undo's renames.
    internal::fileSystemCalls().renameNoReplace = [](const char*, const char*) { return EROFS; };
    std::optional<JournalContents> run = UnfinishedJournal();
    ASSERT_TRUE(run);
    UndoOutcome outcome = UndoRun(*run, {});
    EXPECT_EQ(outcome.undone, 0);
    EXPECT_EQ(outcome.failures.size(), static_cast<std::size_t>(count));
    EXPECT_FALSE(outcome.settled);
    internal::fileSystemCalls() = internal::systemFileSystemCalls();

    run = JournalToUndo();
    ASSERT_TRUE(run);
    EXPECT_EQ(RenamesInPlace(*run), count);
    outcome = UndoRun(*run, {});
    EXPECT_EQ(outcome.undone, count);
    EXPECT_TRUE(outcome.settled);
    EXPECT_FALSE(JournalToUndo());
}

TEST_F(JournalTrustTest, AClosingRecordThatCannotBeWrittenIsToldAndTheRunIsNotTakenForCutShort)
{
    ASSERT_FALSE(ChDir(folder.bare()));
    folder.makeFile("a", "A");
    RunRecorder journal(folder.bare(), {});
    ASSERT_FALSE(journal.Record("a", "b"));
    ASSERT_FALSE(RenameFile("a", "b"));
    const std::string path = JournalFolder() + "/" + journal.fileName();
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The disk is full from here on.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit tight = previous;
    tight.rlim_cur = static_cast<rlim_t>(info.st_size);
    ::setrlimit(RLIMIT_FSIZE, &tight);
    const std::error_code ended = journal.End(false);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_TRUE(ended);
    EXPECT_EQ(journal.error(), ended);
    EXPECT_FALSE(UnfinishedJournal());
    const std::optional<JournalContents> run = JournalToUndo();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->entries.back().newName, "b");
}

TEST_F(JournalTrustTest, TheOrderOfJournalsDoesNotDependOnTheClock)
{
    // A journal stamped in the year 2200, by a clock set wrong once.
    putJournal(pristine);
    ASSERT_EQ(std::rename((JournalFolder() + "/" + fileName).c_str(),
                  (JournalFolder() + "/7258118400000000000-1.journal").c_str()),
        0);
    ASSERT_FALSE(ChDir(folder.bare()));
    {
        RunRecorder journal(folder.bare(), {});
        ASSERT_FALSE(journal.Record(newName(0), "h0"));
        ASSERT_FALSE(RenameFile(newName(0), "h0"));
        ASSERT_FALSE(journal.End(false));
    }
    const std::optional<JournalContents> run = JournalToUndo();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->entries.size(), 1u);
    EXPECT_EQ(run->entries[0].newName, "h0");
}

namespace {

// A step of the undo in one process waits at a pipe while the other process starts.
int gateWrite = -1;
int gateRead = -1;

int linkAtTheGate(const char* from, const char* to)
{
    const int result = internal::systemFileSystemCalls().link(from, to);
    char byte = 'l';
    [[maybe_unused]] ssize_t told = ::write(gateWrite, &byte, 1);
    [[maybe_unused]] ssize_t heard = ::read(gateRead, &byte, 1);
    return result;
}

} // namespace

TEST_F(JournalTrustTest, TwoCopiesOnOneCutShortJournalLoseNothing)
{
    int linked[2];
    int go[2];
    ASSERT_EQ(::pipe(linked), 0);
    ASSERT_EQ(::pipe(go), 0);
    // Copy A: start-up, yes to the question, an undo on a volume without the no-replace flag
    // (bindfs): each rename back is a link and an unlink, and A waits between the two.
    const pid_t copyA = ::fork();
    if (copyA == 0) {
        gateWrite = linked[1];
        gateRead = go[0];
        internal::fileSystemCalls().renameNoReplace
            = [](const char*, const char*) { return EINVAL; };
        internal::fileSystemCalls().link = linkAtTheGate;
        const std::optional<JournalContents> journal = UnfinishedJournal(true);
        if (!journal)
            std::_Exit(2);
        RepairUnfinishedRun(*journal);
        const UndoOutcome outcome = UndoRun(*journal, {});
        std::_Exit(outcome.undone == count ? 0 : 3);
    }
    // Copy B starts while A holds a file under two names: it offers nothing and repairs
    // nothing.
    char byte = 0;
    ASSERT_EQ(::read(linked[0], &byte, 1), 1);
    const pid_t copyB = ::fork();
    if (copyB == 0) {
        if (UnfinishedJournal(true))
            std::_Exit(4);
        const std::optional<JournalContents> unowned = ReadJournal(fileName);
        if (!unowned || !unowned->beingWritten)
            std::_Exit(5);
        if (FindRunToUndo(true).why != UndoUnavailable::Busy)
            std::_Exit(6);
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(copyB, &status, 0), copyB);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    // A goes on through every rename back.
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            ASSERT_EQ(::read(linked[0], &byte, 1), 1);
        }
        ASSERT_EQ(::write(go[1], "g", 1), 1);
    }
    ASSERT_EQ(::waitpid(copyA, &status, 0), copyA);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(folder.read(oldName(i)), content(i));
    EXPECT_EQ(EntriesOf(folder.bare()).size(), static_cast<std::size_t>(count));
    for (const int fd : { linked[0], linked[1], go[0], go[1] })
        ::close(fd);
}
