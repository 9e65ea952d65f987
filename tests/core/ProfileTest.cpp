/*
 * Exercises the reading and writing of INI settings on real files and compares both the returned
 * values and the exact bytes left on disk. Each test starts with a temporary folder of its own,
 * puts a file there by hand or through a write, and then reads it back through the same functions
 * or as raw text. The later tests put writers under strain with child processes that are killed or
 * compete, with a limit on file size, and with pipes, links and permissions. What they share is
 * the rule that a write either succeeds whole or leaves the old content in place.
 */
#include "core/Profile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <random>
#include <set>

using namespace platform;

namespace {

// The spelling matters: expected file contents below repeat this text literally, so a change here
// alone makes those comparisons fail.
const std::string section = "Position & Size Seting";

// Reads one string from the common section and checks the returned count on the way. The default
// size of 513 leaves room for 512 bytes of text and the terminator.
std::string readString(const std::string& file, const std::string& key,
    const std::string& fallback = "(default)", int size = 513)
{
    // Filled with X so that a missing terminator shows: strlen would then run on through the
    // filler to the string's own end, and the count would not match.
    std::string buffer(static_cast<std::size_t>(size), 'X');
    const int copied = GetPrivateProfileString(section, key, fallback, buffer.data(), size, file);
    EXPECT_EQ(static_cast<std::size_t>(copied), std::strlen(buffer.c_str()));
    return buffer.substr(0, static_cast<std::size_t>(copied));
}

// The order of the members matters, since file is built from folder. Every test gets a new fixture
// object, so no settings carry over from one test to the next.
class ProfileFile : public testing::Test {
protected:
    TempFolder folder;
    const std::string file = folder / "Sekvan.INI";
};

} // namespace

TEST_F(ProfileFile, CreatesTheFileReplacesInPlaceAndAddsKeysInTheOrderOfFirstWrites)
{
    EXPECT_EQ(GetPrivateProfileInt(section, "WinPosW", 540, file), 540);
    EXPECT_FALSE(folder.exists("Sekvan.INI")); // reading creates nothing

    EXPECT_TRUE(WritePrivateProfileString(section, "WinPosX", "582", file));
    EXPECT_EQ(folder.read("Sekvan.INI"), "[Position & Size Seting]\nWinPosX=582\n");
    EXPECT_TRUE(WritePrivateProfileString(section, "WinPosY", "-369", file));
    // The key matches without regard to case. Its value is replaced where it stands and the file
    // keeps the spelling of the first write, WinPosX.
    EXPECT_TRUE(WritePrivateProfileString(section, "winposx", "12", file));
    EXPECT_TRUE(WritePrivateProfileString(section, "DefaultDir", "", file));
    EXPECT_EQ(folder.read("Sekvan.INI"),
        "[Position & Size Seting]\nWinPosX=12\nWinPosY=-369\nDefaultDir=\n");

    EXPECT_EQ(GetPrivateProfileInt("POSITION & SIZE SETING", "WINPOSY", 0, file), -369);
    EXPECT_EQ(readString(file, "defaultdir"), "");
    // No temporary file left; the lock file stays for the next write.
    EXPECT_EQ(
        EntriesOf(folder.path()), (std::set<std::string> { "Sekvan.INI", "Sekvan.INI.lock" }));
}

TEST_F(ProfileFile, AddsToTheRightSectionAndKeepsTheOtherLines)
{
    struct Case {
        const char* before;
        const char* sectionName;
        const char* key;
        const char* after;
    };
    // Every row writes the value 9. A new key goes below the last line of its section that is not
    // blank, so in the first row z lands before the empty line. With a repeated key or section the
    // first one is changed, and text up to the equals sign stays: "x = 1 " becomes "x =9". A last
    // line without a line end gets one before anything is added after it.
    const Case cases[] = {
        { "[A]\nx=1\n\n[B]\ny=2\n", "A", "z", "[A]\nx=1\nz=9\n\n[B]\ny=2\n" },
        { "[A]\nx=1", "B", "y", "[A]\nx=1\n[B]\ny=9\n" },
        { "[A]\r\nx=1\r\n; note\r\n", "a", "X", "[A]\r\nx=9\r\n; note\r\n" },
        { "[A]\r\r\nx=1\r\r\n; note\r\r\n[B]\r\r\n", "A", "x",
            "[A]\r\r\nx=9\r\n; note\r\r\n[B]\r\r\n" },
        { "[A]\r\r\n[B]\r\r\n", "A", "x", "[A]\r\r\nx=9\n[B]\r\r\n" },
        { "", "A", "x", "[A]\nx=9\n" },
        { "\xEF\xBB\xBF[A]\nx=1\n", "A", "x", "\xEF\xBB\xBF[A]\nx=9\n" },
        { "[A]\nx = 1 \n", "A", "x", "[A]\nx =9\n" },
        { "[A]\nx=1\nx=2\n", "A", "x", "[A]\nx=9\nx=2\n" },
        { "[A]\nline without equals\n[A]\nx=2\n", "A", "x",
            "[A]\nline without equals\nx=9\n[A]\nx=2\n" },
        { " [ A ] \n", "A", "x", " [ A ] \nx=9\n" },
        { "x=0\n[A]\n", "A", "x", "x=0\n[A]\nx=9\n" },
    };
    for (const Case& c : cases) {
        folder.makeFile("Sekvan.INI", c.before);
        EXPECT_TRUE(WritePrivateProfileString(c.sectionName, c.key, "9", file)) << c.before;
        EXPECT_EQ(folder.read("Sekvan.INI"), c.after) << c.before;
    }
}

TEST_F(ProfileFile, ReadsValuesAsWindowsDoes)
{
    folder.makeFile("Sekvan.INI",
        "garbage before any section\n"
        "Lone=outside\n"
        "[Other]\n"
        "Key=other section\n"
        "[position & size seting]\r\n"
        "  Spaced  =   padded value \t\r\n"
        "Quoted=\"  kept  \"\n"
        "HalfQuoted=\"open\n"
        "Twice=first\n"
        "Twice=second\n"
        "NoEquals\n"
        "Empty=\n"
        "Equals=a=b\n"
        "Nul=before\0after\n"
        "[Position & Size Seting]\n"
        "Later=second section of the same name\n");
    struct Case {
        const char* key;
        const char* value;
    };
    // The first equals sign splits a line, so "Equals=a=b" yields "a=b". Blanks around key and
    // value are dropped, but those inside a pair of quotes are kept; a single opening quote is
    // part of the value. A line without an equals sign is no key, and keys of other sections or
    // before any section are not found.
    const Case cases[] = {
        { "Spaced", "padded value" },
        { "Quoted", "  kept  " },
        { "HalfQuoted", "\"open" },
        { "Twice", "first" },
        { "NoEquals", "(default)" },
        { "Empty", "" },
        { "Equals", "a=b" },
        { "Nul", "before" },
        { "Key", "(default)" },
        { "Lone", "(default)" },
        { "Later", "(default)" },
        { "Missing", "(default)" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(readString(file, c.key), c.value) << c.key;
    // With no room at all the result is 0, although the fallback has text, and the null buffer
    // must not be written to.
    EXPECT_EQ(GetPrivateProfileString("No Such Section", "Key", "fallback", nullptr, 0, file), 0);
}

TEST_F(ProfileFile, KeepsValuesExactlyThroughAWriteAndARead)
{
    // Reading strips outer blanks and one pair of quotes, so the write has to protect such values:
    // " leading" stored bare would come back as "leading", and "\"quoted\"" would lose its quotes.
    const std::string values[]
        = { " leading", "trailing\t", "\"quoted\"", "\"", "a \"b\" c", "画像/ ｶﾒﾗ", "\xFF\xFE" };
    for (const std::string& value : values) {
        ASSERT_TRUE(WritePrivateProfileString(section, "DefaultDir", value, file)) << value;
        EXPECT_EQ(readString(file, "DefaultDir"), value);
    }
}

TEST_F(ProfileFile, ReadsIntegersFromASignAndLeadingDigits)
{
    struct Case {
        const char* value;
        int expected;
    };
    // The fallback is -1, which no row uses as a real value. Digits are read up to the first other
    // character, so "0x10" gives 0 and "12abc" gives 12. A number outside int gives the fallback
    // and is not clamped: 2147483647 is read, 2147483648 gives -1. A sign must be followed
    // directly by a digit.
    const Case cases[] = {
        { "582", 582 },
        { "-12", -12 },
        { "+7", 7 },
        { " 42 ", 42 },
        { "12abc", 12 },
        { "007", 7 },
        { "256", 256 },
        { "2147483647", INT_MAX },
        { "-2147483648", INT_MIN },
        { "abc", -1 },
        { "", -1 },
        { "-", -1 },
        { "- 5", -1 },
        { "2147483648", -1 },
        { "-2147483649", -1 },
        { "99999999999999999999999999", -1 },
        { "0x10", 0 },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WritePrivateProfileString(section, "Value", c.value, file));
        EXPECT_EQ(GetPrivateProfileInt(section, "Value", -1, file), c.expected) << c.value;
    }
}

TEST_F(ProfileFile, CutsStringsToTheBufferAtACharacterBoundary)
{
    std::string longPath = "/";
    // Each round adds two characters of 3 bytes. After 100 rounds the path has 1 + 600 = 601
    // bytes, too many for the buffer of readString.
    while (longPath.size() < 600)
        longPath += "画像";
    ASSERT_TRUE(WritePrivateProfileString(section, "DefaultDir", longPath, file));
    const std::string read = readString(file, "DefaultDir");
    EXPECT_EQ(read.size(), 511u); // "/" and 170 characters of 3 bytes; a 171st would need 514
    EXPECT_EQ(read, longPath.substr(0, 511));
    // A buffer of one byte holds just the terminator.
    EXPECT_EQ(readString(file, "DefaultDir", "", 1), "");
    // The fallback is cut by the same rule: 4 bytes hold one character of 3 bytes and the
    // terminator.
    EXPECT_EQ(readString(file, "Missing", "画像", 4), "画");
}

TEST_F(ProfileFile, GivesDefaultsForFilesThatHoldNoSettings)
{
    std::string garbage(200000, '\0');
    // The fixed seed makes the garbage the same in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& byte : garbage)
        byte = static_cast<char>(random());
    garbage += "\n[Position & Size Seting]\nWinPosW=600\n";
    // The garbage has to come last: the file it leaves behind is read again after the loop, where
    // WinPosW must have survived the write of WinPosX.
    const std::string contents[]
        = { "", "\n\n\r\n", "[", "[]\n=\n==\n[Position & Size Seting", garbage };
    for (const std::string& content : contents) {
        folder.makeFile("Sekvan.INI", content);
        EXPECT_EQ(GetPrivateProfileInt(section, "WinPosX", 17, file), 17);
        EXPECT_EQ(readString(file, "DefaultDir", ""), "");
        EXPECT_TRUE(WritePrivateProfileString(section, "WinPosX", "1", file));
        EXPECT_EQ(GetPrivateProfileInt(section, "WinPosX", 17, file), 1);
    }
    EXPECT_EQ(GetPrivateProfileInt(section, "WinPosW", 540, file), 600); // found behind the garbage
    EXPECT_EQ(GetPrivateProfileInt(section, "WinPosX", 17, folder / "missing/Sekvan.INI"), 17);
}

TEST_F(ProfileFile, AFileLargerThanSettingsCanBeIsUnreadableAndNotReplaced)
{
    std::string big = "[Filler]\n";
    // Lines of 49 bytes after a header of 9 stop at 1,048,462 bytes, the first size not below
    // 1,048,448. With the tail of 39 bytes the file has 1,048,501 bytes, 75 short of 1 MiB, and is
    // still read and written.
    while (big.size() < (1u << 20) - 128)
        big += "SomeKey=some value of a line that fills the file\n";
    const std::string tail = "[Position & Size Seting]\nTreeWidth=250\n";
    folder.makeFile("Sekvan.INI", big + tail);
    EXPECT_EQ(GetPrivateProfileInt(section, "TreeWidth", 200, file), 250);
    EXPECT_TRUE(WritePrivateProfileString(section, "TreeWidth", "260", file));
    EXPECT_EQ(GetPrivateProfileInt(section, "TreeWidth", 200, file), 260);

    // The extra 129 bytes bring the file to 1,048,630, which is 54 over 1 MiB. The key is there,
    // yet reads give the fallback and the write is refused, because replacing a file that was not
    // read would lose its content.
    const std::string huge = big + std::string(128, ';') + "\n" + tail;
    folder.makeFile("Sekvan.INI", huge);
    EXPECT_EQ(GetPrivateProfileInt(section, "TreeWidth", 200, file), 200);
    EXPECT_EQ(readString(file, "TreeWidth"), "(default)");
    EXPECT_FALSE(WritePrivateProfileString(section, "TreeWidth", "260", file));
    EXPECT_EQ(folder.read("Sekvan.INI"), huge);

    // A sparse file of 4 GB: nothing of it is read.
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    // The LL is needed, as 4 << 30 does not fit in an int of 32 bits.
    ASSERT_EQ(::ftruncate(fd, 4LL << 30), 0);
    ::close(fd);
    EXPECT_EQ(GetPrivateProfileInt(section, "TreeWidth", 200, file), 200);
    EXPECT_FALSE(WritePrivateProfileString(section, "TreeWidth", "260", file));
}

TEST_F(ProfileFile, TemporariesOfKilledWritersDoNotPileUp)
{
    // A writer that is gone (a pid that no process has) left its temporary; one that lives
    // (this process) and names that only look alike are not ours to remove.
    const std::string mine = "Sekvan.INI.tmp" + std::to_string(::getpid()) + "-1";
    // Of these five, just the first may be gone at the end. "12x" is not a number, 99999999999999
    // is too large for a pid, and the last name belongs to another settings file.
    for (const std::string& name : { std::string("Sekvan.INI.tmp2147483646-7"), mine,
             std::string("Sekvan.INI.tmp12x-1"), std::string("Sekvan.INI.tmp99999999999999-1"),
             std::string("Other.INI.tmp2147483646-7") })
        folder.makeFile(name, "left behind");
    // Writers killed at any moment of their writes. Each one says when its first write is
    // done, so that on a loaded machine the kills still fall among writes.
    std::mt19937 random(11);
    for (int kill = 0; kill < 20; ++kill) {
        // The pipe carries one byte from the child once its first write is done; the parent waits
        // for it before the random delay starts.
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(started[0]);
            // The loop has no end of its own: the child writes on until it is killed.
            for (int i = 0;; ++i) {
                WritePrivateProfileString(section, "WinPosX", std::to_string(i), file);
                if (i == 0 && ::write(started[1], "1", 1) != 1)
                    std::_Exit(1);
            }
        }
        ::close(started[1]);
        // The parent has closed its own writing end, so a child that dies early makes this read
        // return 0 and the test fails, where it would otherwise hang.
        char byte = 0;
        EXPECT_EQ(::read(started[0], &byte, 1), 1);
        ::close(started[0]);
        ::usleep(random() % 3000);
        ::kill(child, SIGKILL);
        // The child must be reaped before the final write: until then its pid still exists, and
        // its temporary could pass for that of a living process.
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    // This write must succeed although earlier writers were killed at any point, perhaps while
    // they held the lock.
    EXPECT_TRUE(WritePrivateProfileString(section, "WinPosY", "1", file));
    EXPECT_EQ(EntriesOf(folder.path()),
        (std::set<std::string> { "Sekvan.INI", "Sekvan.INI.lock", mine, "Sekvan.INI.tmp12x-1",
            "Sekvan.INI.tmp99999999999999-1", "Other.INI.tmp2147483646-7" }));
    // The number depends on how far the last writer came, so any count from 0 will do; -1 would
    // mean that the key was lost or damaged.
    EXPECT_GE(GetPrivateProfileInt(section, "WinPosX", -1, file), 0);
}

TEST_F(ProfileFile, TwoProcessesSavingAtOnceLoseNoWrite)
{
    constexpr int writes = 60;
    // The two prefixes keep the keys apart, so all 120 must be there at the end. If reading and
    // replacing the file were not one locked step, a process could put back a copy that lacks the
    // other's newest key.
    const auto writer = [&](const char* prefix) {
        for (int i = 0; i < writes; ++i)
            if (!WritePrivateProfileString(section, prefix + std::to_string(i), "1", file))
                return 1;
        return 0;
    };
    const pid_t child = ::fork();
    // Leaving through _Exit runs no destructors, so the child does not tear down its copy of the
    // fixture while the parent still uses the folder.
    if (child == 0)
        std::_Exit(writer("Other"));
    const int mine = writer("Mine");
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(mine, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < writes; ++i) {
        EXPECT_EQ(GetPrivateProfileInt(section, "Mine" + std::to_string(i), 0, file), 1) << i;
        EXPECT_EQ(GetPrivateProfileInt(section, "Other" + std::to_string(i), 0, file), 1) << i;
    }
}

TEST_F(ProfileFile, AFileTheUserMayNotWriteIsNotReplaced)
{
    // Root may write anything, so the writer runs as a user without rights of its own.
    const std::string old = "[Position & Size Seting]\nWinPosX=5\n";
    // The folder is opened to everyone and the file made read-only, so the refusal can come from
    // the file's own mode and not from the folder.
    folder.makeFile("Sekvan.INI", old);
    ::chmod(folder.bare().c_str(), 0777);
    ::chmod(file.c_str(), 0444);
    // Returns 0 when the write succeeded, 1 when it was refused, 2 when the user could not be
    // changed and 3 when the child did not exit normally. The group is changed first, since after
    // setuid the process no longer has the right to do so.
    const auto writeAs = [&](uid_t user) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(user) != 0 || ::setuid(user) != 0)
                std::_Exit(2);
            std::_Exit(WritePrivateProfileString(section, "WinPosX", "6", file) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the writer as another user";
    EXPECT_EQ(writeAs(65534), 1);
    EXPECT_EQ(folder.read("Sekvan.INI"), old);
    ::chmod(file.c_str(), 0666);
    // The same user succeeds once the mode allows it, which shows that the mode was the reason for
    // the refusal above.
    EXPECT_EQ(writeAs(65534), 0);
    EXPECT_EQ(GetPrivateProfileInt(section, "WinPosX", 0, file), 6);
}

TEST_F(ProfileFile, AFailedWriteLeavesTheOldFileAsItWas)
{
    const std::string old = "[Position & Size Seting]\r\nWinPosX=5\r\n";
    folder.makeFile("Sekvan.INI", old);

    // A full disk: the file system refuses the bytes beyond a limit.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit fails with an error and does not end the
    // process.
    rlimit previous {};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit tight = previous;
    // The old file has 37 bytes and fits; the new one would need over 140. Lowering just the soft
    // limit lets the process raise it again without special rights.
    tight.rlim_cur = 40;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    // The result is checked after the limit is lifted, so that test output going to a file is not
    // cut off as well.
    const bool written
        = WritePrivateProfileString(section, "DefaultDir", std::string(100, 'x'), file);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(written);

    // Texts that a line cannot hold are refused, not written as something else.
    EXPECT_FALSE(WritePrivateProfileString(section, "DefaultDir", "two\nlines", file));
    EXPECT_FALSE(WritePrivateProfileString(section, "DefaultDir", "carriage\rreturn", file));
    EXPECT_FALSE(
        WritePrivateProfileString(section, "DefaultDir", std::string("nul\0byte", 8), file));
    // Stored as it is, this would be read back as the key "Key" with the value "Value=1".
    EXPECT_FALSE(WritePrivateProfileString(section, "Key=Value", "1", file));
    EXPECT_FALSE(WritePrivateProfileString(section, "", "1", file));
    EXPECT_FALSE(WritePrivateProfileString("Sec]tion", "Key", "1", file));
    EXPECT_FALSE(WritePrivateProfileString("Two\nLines", "Key", "1", file));

    EXPECT_EQ(folder.read("Sekvan.INI"), old);
    EXPECT_EQ(
        EntriesOf(folder.path()), (std::set<std::string> { "Sekvan.INI", "Sekvan.INI.lock" }));

    // The parent of the path is a plain file here and absent in the next check: a write does not
    // create folders.
    folder.makeFile("plain");
    EXPECT_FALSE(WritePrivateProfileString(section, "WinPosX", "1", folder / "plain/Sekvan.INI"));
    EXPECT_FALSE(WritePrivateProfileString(section, "WinPosX", "1", folder / "missing/Sekvan.INI"));
    folder.makeFolder("folder.INI");
    EXPECT_FALSE(WritePrivateProfileString(section, "WinPosX", "1", folder / "folder.INI"));
    EXPECT_EQ(GetPrivateProfileInt(section, "WinPosX", 3, folder / "folder.INI"), 3);
}

TEST_F(ProfileFile, NeverBlocksOnAPipeAndKeepsLinksAndPermissions)
{
    // Opening a pipe for reading normally waits for a writer, so a mistake here would show as a
    // hang.
    ASSERT_EQ(::mkfifo((folder / "pipe.INI").c_str(), 0644), 0);
    EXPECT_EQ(GetPrivateProfileInt(section, "WinPosX", 4, folder / "pipe.INI"), 4);
    EXPECT_FALSE(WritePrivateProfileString(section, "WinPosX", "1", folder / "pipe.INI"));

    folder.makeFile("real.INI", "[Position & Size Seting]\nWinPosX=1\n");
    ::chmod((folder / "real.INI").c_str(), 0600);
    ASSERT_EQ(::symlink("real.INI", file.c_str()), 0);
    EXPECT_TRUE(WritePrivateProfileString(section, "WinPosX", "2", file));
    // lstat looks at the link itself, stat at its target. Renaming a new file over the link's name
    // would leave a regular file there and real.INI with its old value.
    struct stat info { };
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat((folder / "real.INI").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(folder.read("real.INI"), "[Position & Size Seting]\nWinPosX=2\n");
}
