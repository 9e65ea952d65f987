/*
 * Tests renaming, the name checks and ChDir on real files in a temporary folder that becomes the
 * working folder, so bare names suffice. The calls under RenameFile go through a replaceable
 * table, internal::fileSystemCalls(). callsFor edits a copy of the system's table to refuse the
 * no-replace flag or hard links, which drives RenameFile down its fallbacks; the caseless and
 * racing namespaces change further entries. A test installs its table with use() before the call
 * it checks, and TearDown puts the system's table back, because the table outlives the test.
 */
#include "core/FileRename.h"
#include "core/FileRenameCalls.h"
#include "core/RenameRun.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>

using namespace platform;
using internal::FileSystemCalls;

namespace {

// Whether candidate is taken; a failure to tell fails the test.
bool IsNameTaken(const std::string& oldName, const std::string& candidate)
{
    const platform::Result<bool> taken = platform::NameIsTaken(oldName, candidate);
    EXPECT_TRUE(taken.ok()) << taken.error().message();
    return taken.value_or(false);
}

// How the file system under the test behaves.
enum class Kind {
    Native, // this machine's: RENAME_NOREPLACE works
    FlagRefused, // refuses the flag with EINVAL, links work
    LinksRefused, // refuses the flag and hard links
};

const char* kindText(Kind kind)
{
    switch (kind) {
    case Kind::Native:
        return "Native";
    case Kind::FlagRefused:
        return "FlagRefused";
    case Kind::LinksRefused:
        return "LinksRefused";
    }
    return "Unknown";
}

std::string kindName(const testing::TestParamInfo<Kind>& info)
{
    return kindText(info.param);
}

// Keeps the listed test names short: gtest prints a parameter's bytes otherwise.
void PrintTo(Kind kind, std::ostream* out)
{
    *out << kindText(kind);
}

// Counts calls of renameNoReplace and no others; callsFor resets it, so a test reads the calls
// since its last callsFor.
int callCount = 0;

// Wraps calls so that renameNoReplace is counted and, for the two refusing kinds, fails with
// EINVAL. The lambdas capture nothing and reach the wrapped table through the static base, so a
// later callsFor also changes what tables built earlier forward to.
FileSystemCalls callsFor(Kind kind, FileSystemCalls calls = internal::systemFileSystemCalls())
{
    static FileSystemCalls base;
    base = calls;
    callCount = 0;
    calls.renameNoReplace = [](const char* from, const char* to) {
        ++callCount;
        return base.renameNoReplace(from, to);
    };
    if (kind != Kind::Native)
        calls.renameNoReplace = [](const char*, const char*) {
            ++callCount;
            return EINVAL;
        };
    if (kind == Kind::LinksRefused)
        calls.link = [](const char*, const char*) { return EPERM; };
    return calls;
}

std::set<std::string> entriesOfWorkingFolder()
{
    return EntriesOf(".");
}

// A folder that ignores ASCII letter case as vfat does: a name finds the entry that differs
// only in case, the flag calls such a name taken even when it is the file itself, and a plain
// rename onto the file itself succeeds without changing anything.
namespace caseless {

// Gives the entry that name stands for when ASCII case is ignored, or name itself when none fits:
// with Cap.bmp in the folder, CAP.BMP gives Cap.bmp. The lengths must agree first, because
// strncasecmp looks at entry.size() bytes and would let a longer name match by its beginning.
std::string resolve(const char* name)
{
    for (const std::string& entry : entriesOfWorkingFolder()) {
        if (entry.size() == std::strlen(name)
            && ::strncasecmp(entry.c_str(), name, entry.size()) == 0)
            return entry;
    }
    return name;
}

bool present(const char* name)
{
    struct stat info { };
    return ::lstat(resolve(name).c_str(), &info) == 0;
}

// With Cap.bmp in the folder, a change to CAP.BMP finds each direct way closed: renameNoReplace,
// link and reserve answer EEXIST, and rename answers 0 but changes nothing. The file can reach the
// new spelling only by way of a third name.
FileSystemCalls calls()
{
    FileSystemCalls system = internal::systemFileSystemCalls();
    FileSystemCalls calls = system;
    calls.lstat = [](const char* name, struct stat* info) {
        return ::lstat(resolve(name).c_str(), info) == 0 ? 0 : errno;
    };
    calls.renameNoReplace = [](const char* from, const char* to) {
        if (present(to))
            return EEXIST;
        // The old name is resolved to the spelling on disk, which the real file system needs; the
        // new one goes through as given, as no entry fits it.
        return internal::systemFileSystemCalls().renameNoReplace(resolve(from).c_str(), to);
    };
    calls.link = [](const char* from, const char* to) {
        if (present(to))
            return EEXIST;
        return ::link(resolve(from).c_str(), to) == 0 ? 0 : errno;
    };
    calls.rename = [](const char* from, const char* to) {
        if (resolve(from) == resolve(to))
            return 0;
        // Resolving the new name too makes this replace an entry that differs only in case, and
        // that entry's spelling stays.
        return std::rename(resolve(from).c_str(), resolve(to).c_str()) == 0 ? 0 : errno;
    };
    calls.unlink
        = [](const char* name) { return ::unlink(resolve(name).c_str()) == 0 ? 0 : errno; };
    calls.reserve = [](const char* name, bool folder, struct stat* made) {
        if (present(name))
            return EEXIST;
        return internal::systemFileSystemCalls().reserve(name, folder, made);
    };
    calls.removeFolder
        = [](const char* name) { return ::rmdir(resolve(name).c_str()) == 0 ? 0 : errno; };
    return calls;
}

} // namespace caseless

class FileRenameFolder : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(ChDir(folder.bare())); }
    void TearDown() override { internal::fileSystemCalls() = internal::systemFileSystemCalls(); }
    void use(FileSystemCalls calls) { internal::fileSystemCalls() = calls; }

    WorkingFolderGuard workingFolder;
    TempFolder folder;
};

class FileRenameKinds : public FileRenameFolder, public testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        FileRenameFolder::SetUp();
        use(callsFor(GetParam()));
    }
};

} // namespace

// Linux takes no hard link to a folder, so under FlagRefused the folder needs another way than the
// file. The names with the bytes E9, FF and FE are not valid UTF-8 and must arrive byte for byte.
TEST_P(FileRenameKinds, RenamesFilesFoldersLinksAndNamesThatAreNotUtf8)
{
    folder.makeFile("a.bmp", "A");
    folder.makeFolder("sub");
    folder.makeFile("sub/inner", "I");
    ::symlink("a.bmp", "link");
    const std::string latin1 = "caf\xE9.bmp";
    folder.makeFile(latin1, "L");

    EXPECT_FALSE(RenameFile("a.bmp", "b.bmp"));
    EXPECT_FALSE(RenameFile("sub", "folder"));
    EXPECT_FALSE(RenameFile("link", "link2"));
    EXPECT_FALSE(RenameFile(latin1, "\xFF\xFE.bmp"));

    EXPECT_EQ(entriesOfWorkingFolder(),
        (std::set<std::string> { "b.bmp", "folder", "link2", "\xFF\xFE.bmp" }));
    EXPECT_EQ(folder.read("b.bmp"), "A");
    EXPECT_EQ(folder.read("folder/inner"), "I");
    EXPECT_EQ(folder.read("\xFF\xFE.bmp"), "L");
    char target[16] {};
    // 5 is the length of a.bmp: the link keeps its own text, though that file is now called b.bmp.
    // readlink adds no end byte, so the zeroed array and the size less one provide it.
    EXPECT_EQ(::readlink("link2", target, sizeof target - 1), 5);
    EXPECT_STREQ(target, "a.bmp");
}

// Each round puts a different kind of entry in the way and compares the folder before and after.
// The dangling link has no target, so a check that follows links would take its name for free.
TEST_P(FileRenameKinds, NeverReplacesAnExistingEntry)
{
    struct Case {
        const char* newName;
        void (*make)(const TempFolder&);
    };
    const Case cases[] = {
        { "CAP.BMP", [](const TempFolder& f) { f.makeFile("CAP.BMP", "other"); } },
        { "folder", [](const TempFolder& f) { f.makeFolder("folder"); } },
        { "dangling", [](const TempFolder&) { ::symlink("nowhere", "dangling"); } },
    };
    for (const Case& c : cases) {
        folder.makeFile("Cap.bmp", "mine");
        c.make(folder);
        const auto before = entriesOfWorkingFolder();
        EXPECT_EQ(RenameFile("Cap.bmp", c.newName), std::errc::file_exists) << c.newName;
        EXPECT_EQ(entriesOfWorkingFolder(), before) << c.newName;
        EXPECT_EQ(folder.read("Cap.bmp"), "mine");
        ::remove(c.newName);
    }
    char target[16] {};
    ::symlink("nowhere", "dangling");
    EXPECT_EQ(::readlink("dangling", target, sizeof target - 1), 7); // the link is untouched
}

// An answer from NameIsTaken gives no claim on the name. The other file arrives between the two
// calls, so RenameFile itself has to notice it, whichever fallback it uses.
TEST_P(FileRenameKinds, RefusesANameTakenAfterTheTakenTest)
{
    folder.makeFile("old.bmp", "old");
    ASSERT_FALSE(IsNameTaken("old.bmp", "new.bmp"));
    folder.makeFile("new.bmp", "arrived meanwhile");
    EXPECT_EQ(RenameFile("old.bmp", "new.bmp"), std::errc::file_exists);
    EXPECT_EQ(folder.read("old.bmp"), "old");
    EXPECT_EQ(folder.read("new.bmp"), "arrived meanwhile");
}

TEST_P(FileRenameKinds, ChangesOnlyTheLetterCaseOnACaseSensitiveFileSystem)
{
    folder.makeFile("Cap.bmp", "mine");
    EXPECT_FALSE(IsNameTaken("Cap.bmp", "CAP.BMP"));
    EXPECT_FALSE(RenameFile("Cap.bmp", "CAP.BMP"));
    EXPECT_EQ(entriesOfWorkingFolder(), std::set<std::string> { "CAP.BMP" });
    EXPECT_EQ(folder.read("CAP.BMP"), "mine");
}

TEST_P(FileRenameKinds, ChangesOnlyTheLetterCaseOnACaseInsensitiveFileSystem)
{
    folder.makeFile("Cap.bmp", "mine");
    // Replaces the table that SetUp installed. The caseless calls lie beneath the refusals of the
    // kind, so each way of renaming meets a folder that ignores case.
    use(callsFor(GetParam(), caseless::calls()));
    EXPECT_FALSE(IsNameTaken("Cap.bmp", "CAP.BMP"));
    EXPECT_FALSE(IsNameTaken("Cap.bmp", "cap.bmp"));
    EXPECT_FALSE(RenameFile("Cap.bmp", "CAP.BMP"));
    EXPECT_EQ(entriesOfWorkingFolder(), std::set<std::string> { "CAP.BMP" });
    EXPECT_EQ(folder.read("CAP.BMP"), "mine");
}

INSTANTIATE_TEST_SUITE_P(FileRename, FileRenameKinds,
    testing::Values(Kind::Native, Kind::FlagRefused, Kind::LinksRefused), kindName);

// NameIsTaken answers false for such names without an error; the refusal comes from
// IsValidFileName and RenameFile.
TEST_F(FileRenameFolder, RefusesNamesThatCannotBeFileNamesWithoutASystemCall)
{
    folder.makeFile("a", "A");
    folder.makeFolder("sub");
    use(callsFor(Kind::Native));
    // The length 3 keeps the zero byte inside the last name; without it the string would end at x,
    // a valid name.
    const std::string invalid[] = { "", ".", "..", "sub/a", "../a", "/a", std::string("x\0y", 3) };
    for (const std::string& name : invalid) {
        EXPECT_EQ(RenameFile("a", name), std::errc::invalid_argument) << name;
        EXPECT_FALSE(IsNameTaken("a", name)) << name;
        EXPECT_FALSE(IsValidFileName(name)) << name;
    }
    EXPECT_EQ(RenameFile("sub/../a", "b"), std::errc::invalid_argument);
    EXPECT_EQ(callCount, 0);
    EXPECT_EQ(entriesOfWorkingFolder(), (std::set<std::string> { "a", "sub" }));
    EXPECT_FALSE(folder.exists("sub/a"));
    EXPECT_TRUE(IsValidFileName("...") && IsValidFileName(".a") && IsValidFileName("\xFF"));
}

TEST_F(FileRenameFolder, AnEqualNameSucceedsWithoutTouchingTheFile)
{
    folder.makeFile("same.bmp", "S");
    use(callsFor(Kind::Native));
    EXPECT_FALSE(RenameFile("same.bmp", "same.bmp"));
    // Equal names skip the rename but not the check that the file exists.
    EXPECT_EQ(RenameFile("gone.bmp", "gone.bmp"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(callCount, 0);
    EXPECT_EQ(folder.read("same.bmp"), "S");
}

TEST_F(FileRenameFolder, TheTakenTestSeesEveryEntryButTheFileItself)
{
    folder.makeFile("mine");
    folder.makeFile("other");
    folder.makeFolder("folder");
    ::symlink("nowhere", "dangling");
    ::link("mine", "alias"); // the same file under a second name
    EXPECT_FALSE(IsNameTaken("mine", "free"));
    EXPECT_FALSE(IsNameTaken("mine", "mine"));
    EXPECT_TRUE(IsNameTaken("mine", "alias")); // another name, though the same file
    EXPECT_TRUE(IsNameTaken("mine", "other"));
    EXPECT_TRUE(IsNameTaken("mine", "folder"));
    EXPECT_TRUE(IsNameTaken("mine", "dangling"));
    EXPECT_TRUE(IsNameTaken("vanished", "other"));
}

// Telling a second name of the file from the file itself needs the folder's listing: where it
// cannot be read, the reason reaches the caller instead of a name reported taken.
TEST_F(FileRenameFolder, AFolderThatCannotBeListedSaysWhyItCannotTellTheFileFromItsSecondName)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run the subject as a user who may not list the folder";
    folder.makeFile("mine", "M");
    ::link("mine", "alias");
    // Others may enter the folder and write in it, not list it.
    ::chmod(folder.bare().c_str(), 0733);
    // The child gives up root and reports by exit code: 10 for a failed setup, 1 for NameIsTaken,
    // 2 for RenameFile, 3 for RenameOne. It leaves with _Exit, which runs no destructors or exit
    // handlers, so the fixture's clean-up stays with the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first, as the process may no longer do so once setuid has given
        // up root. chdir comes last, so that it runs with the reduced rights.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::chdir(folder.bare().c_str()) != 0)
            std::_Exit(10);
        const Result<bool> taken = NameIsTaken("mine", "alias");
        if (taken || taken.error() != std::errc::permission_denied)
            std::_Exit(1);
        if (RenameFile("mine", "alias") != std::errc::permission_denied)
            std::_Exit(2);
        // The run asks as for a refused rename, with the reason.
        std::string oldName, newName;
        int answer = -1;
        int mode = -1;
        std::error_code failure;
        const renaming::Outcome outcome
            = renaming::RenameOne("mine", "alias", { oldName, newName, answer, &failure }, [&] {
                  // answer carries both directions: the run puts the kind of question in it before
                  // this call and takes the reply from it afterwards.
                  mode = answer;
                  answer = renaming::Left;
              });
        if (outcome != renaming::Left || mode != renaming::RenameFailed
            || failure != std::errc::permission_denied)
            std::_Exit(3);
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(folder.bare().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(entriesOfWorkingFolder(), (std::set<std::string> { "alias", "mine" }));
}

// rename(2) between two hard links of one file reports success and leaves both names, so
// RenameFile has to refuse the pair itself. MINE differs from mine only in case and is the same
// file, yet here it is an entry of its own.
TEST_P(FileRenameKinds, ASecondNameOfTheSameFileIsTakenAndNotReplaced)
{
    folder.makeFile("mine", "M");
    ::link("mine", "alias");
    ::link("mine", "MINE");
    for (const char* other : { "alias", "MINE" }) {
        EXPECT_TRUE(IsNameTaken("mine", other)) << other;
        EXPECT_EQ(RenameFile("mine", other), std::errc::file_exists) << other;
    }
    EXPECT_EQ(entriesOfWorkingFolder(), (std::set<std::string> { "MINE", "alias", "mine" }));
}

TEST_F(FileRenameFolder, ChDirReportsTheSystemsReason)
{
    folder.makeFile("file");
    EXPECT_EQ(ChDir(folder / "file"), std::errc::not_a_directory);
    EXPECT_EQ(ChDir(folder / "missing"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(ChDir(""), std::errc::no_such_file_or_directory);
    folder.makeFolder("sub");
    EXPECT_FALSE(ChDir("sub"));
    char here[PATH_MAX];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(std::string(here) + "/", folder / "sub/");
}

// Another program acts at one moment of the last fallback (no flag, no links); its file must
// never be replaced, and ours keeps its old name.
namespace racing {

void (*otherProgram)() = nullptr;

// O_EXCL makes open fail if the name exists, so this works only before the reservation.
void createsTheName()
{
    const int fd = ::open("target", O_WRONLY | O_CREAT | O_EXCL, 0644);
    [[maybe_unused]] auto written = ::write(fd, "theirs", 6);
    ::close(fd);
}

// Afterwards target is a different file from the one that reserve created.
void replacesThePlaceholder()
{
    const int fd = ::open("theirs.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    [[maybe_unused]] auto written = ::write(fd, "theirs", 6);
    ::close(fd);
    std::rename("theirs.tmp", "target");
}

// Without O_CREAT this needs the placeholder to exist. The file stays the same one and only its
// contents change, so comparing identity alone would miss it.
void writesIntoThePlaceholder()
{
    const int fd = ::open("target", O_WRONLY | O_TRUNC);
    [[maybe_unused]] auto written = ::write(fd, "theirs", 6);
    ::close(fd);
}

// LinksRefused drives RenameFile as far as reserve, where otherProgram runs just before or just
// after the real reservation.
FileSystemCalls calls(bool beforeTheReservation)
{
    FileSystemCalls calls = callsFor(Kind::LinksRefused);
    static bool before;
    before = beforeTheReservation;
    calls.reserve = [](const char* name, bool folder, struct stat* made) {
        if (before)
            otherProgram();
        const int reserved = internal::systemFileSystemCalls().reserve(name, folder, made);
        if (!before)
            otherProgram();
        return reserved;
    };
    return calls;
}

} // namespace racing

TEST_F(FileRenameFolder, TheLastFallbackNeverReplacesAFileOfAnotherProgram)
{
    struct Case {
        const char* what;
        void (*otherProgram)();
        bool beforeTheReservation;
    };
    const Case cases[] = {
        { "creates the name first", racing::createsTheName, true },
        { "renames its file over the placeholder", racing::replacesThePlaceholder, false },
        { "writes into the placeholder", racing::writesIntoThePlaceholder, false },
    };
    for (const Case& c : cases) {
        folder.makeFile("mine", "mine");
        racing::otherProgram = c.otherProgram;
        use(racing::calls(c.beforeTheReservation));
        EXPECT_EQ(RenameFile("mine", "target"), std::errc::file_exists) << c.what;
        EXPECT_EQ(folder.read("target"), "theirs") << c.what;
        EXPECT_EQ(folder.read("mine"), "mine") << c.what;
        EXPECT_EQ(entriesOfWorkingFolder(), (std::set<std::string> { "mine", "target" })) << c.what;
        ::unlink("target");
    }
}

TEST_F(FileRenameFolder, TheLastFallbackRemovesItsPlaceholderWhenTheRenameFails)
{
    folder.makeFile("mine", "mine");
    folder.makeFolder("sub");
    FileSystemCalls calls = callsFor(Kind::LinksRefused);
    // By the time rename refuses, the placeholder is already reserved. A file and a folder are
    // both tried below, because a folder cannot be removed with unlink.
    calls.rename = [](const char*, const char*) { return EACCES; };
    use(calls);
    EXPECT_EQ(RenameFile("mine", "target"), std::errc::permission_denied);
    EXPECT_EQ(RenameFile("sub", "folder"), std::errc::permission_denied);
    EXPECT_EQ(entriesOfWorkingFolder(), (std::set<std::string> { "mine", "sub" }));
}

TEST_F(FileRenameFolder, RefusesNamesLongerThanTheFolderTakesWithoutTouchingTheFile)
{
    folder.makeFile("a", "A");
    use(callsFor(Kind::Native));
    // The limit counts bytes, not characters. With NAME_MAX 255 the second name has 253 letters
    // and one character of 3 bytes: 254 characters but 256 bytes.
    const std::string tooLong[] = { std::string(NAME_MAX + 1, 'n'),
        std::string(NAME_MAX - 2, 'n') + "\xE7\x94\xBB", std::string(4096, 'n') };
    for (const std::string& name : tooLong) {
        EXPECT_EQ(RenameFile("a", name), std::errc::filename_too_long) << name.size();
        EXPECT_FALSE(IsNameTaken("a", name)) << name.size();
    }
    EXPECT_EQ(callCount, 0);
    EXPECT_EQ(entriesOfWorkingFolder(), std::set<std::string> { "a" });
    EXPECT_FALSE(RenameFile("a", std::string(NAME_MAX, 'n')));
    EXPECT_EQ(folder.read(std::string(NAME_MAX, 'n')), "A");
}
