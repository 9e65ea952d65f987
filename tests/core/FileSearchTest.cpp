/*
 * Tests the folder search of FindFirst, FindNext and FindClose, which gives DOS-style attribute
 * words and packed times. Results are error numbers: 0 for an entry in the TSearchRec, ENOENT when
 * there is no further match, EBADF when the record holds no open search. The order of calls is
 * that of listAll: FindFirst, FindNext until it is not 0, then FindClose. The pattern matching and
 * the time packing underneath are also tested on their own.
 */
#include "core/FileSearch.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>

using namespace platform;

namespace {

// Every entry that a search returns, by name, with its attribute word.
std::map<std::string, int> listAll(
    const std::string& pattern, int attr, SearchDetail detail, int* end = nullptr)
{
    std::map<std::string, int> found;
    TSearchRec rec;
    int result = FindFirst(pattern, attr, rec, detail);
    while (result == 0) {
        found[rec.Name] = rec.Attr;
        result = FindNext(rec);
    }
    FindClose(rec);
    if (end)
        *end = result;
    return found;
}

// Works out the expected DOS word: date in the upper 16 bits, time in the lower, seconds halved.
// For 2023-05-17 13:45:31 the year field is 43 and the date 0x56B1; the seconds field is 15 and
// the time 0x6DAF, which reads back as 30 seconds. The shift is unsigned because years from 2044
// on reach the top bit.
std::int32_t packed(int year, int month, int day, int hour, int minute, int second)
{
    return static_cast<std::int32_t>(
        (static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day) << 16)
        | static_cast<std::uint32_t>(hour << 11 | minute << 5 | second / 2));
}

class FileSearchFolder : public testing::Test {
protected:
    void SetUp() override
    {
        folder.makeFile("plain.txt");
        folder.makeFile(".hidden");
        folder.makeFolder("sub");
        folder.makeFolder(".config");
        ::symlink("sub", (folder / "linkToFolder").c_str());
        ::symlink("plain.txt", (folder / "linkToFile").c_str());
        ::symlink("nowhere", (folder / "dangling").c_str());
        ::mkfifo((folder / "pipe").c_str(), 0644);
    }
    TempFolder folder;
};

} // namespace

TEST(FileSearchPattern, MatchesAsTheWindowsSearchDoes)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // A pattern ending in .* also fits a name without a dot, so photo.* takes photo but not
    // photos. Each ? needs exactly one character: CAP0012 has one digit too few. The last name has
    // no c, which a matcher that tries every split among the stars would take very long to find
    // out.
    const Case cases[] = {
        { "README", "*.*", true },
        { ".profile", "*.*", true },
        { "a.b.c", "*", true },
        { "CAP00012.BMP", "cap*.bmp", true },
        { "cap00012.bmp", "CAP?????.BMP", true },
        { "CAP0012.BMP", "CAP?????.BMP", false },
        { "photo", "photo.*", true },
        { "photo.jpg", "photo.*", true },
        { "photos", "photo.*", false },
        { "abc", "a*c", true },
        { "abcd", "a*c", false },
        { "aXbXc", "a*b*c", true },
        { "\xE7\x94\xBB\xE5\x83\x8F.bmp", "??.bmp", true }, // 画像: "?" is one character
        { "\xE7\x94\xBB.bmp", "??.bmp", false },
        { "\xC3\xA4.txt", "\xC3\x84.txt", false }, // no folding beyond ASCII
        { "\xFF\xFE", "??", true }, // a byte that does not decode is a character
        { "name", "", false },
        { "Exact", "exact", true },
        { "aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.matches)
            << c.name << " against " << c.pattern;
}

TEST_F(FileSearchFolder, GivesEveryEntryWithItsAttributeWord)
{
    for (SearchDetail detail : { SearchDetail::NameAndKind, SearchDetail::Full }) {
        int end = 0;
        const auto found = listAll(folder.path() + "*.*", faAnyFile, detail, &end);
        EXPECT_EQ(end, ENOENT);
        // Links take the word of what they lead to, and a dangling one has 0. The entries . and ..
        // are not hidden in spite of their first character. No entry is read-only, so both details
        // must give the same words.
        const std::map<std::string, int> expected {
            { ".", faDirectory },
            { "..", faDirectory },
            { "plain.txt", faArchive },
            { ".hidden", faArchive | faHidden },
            { "sub", faDirectory },
            { ".config", faDirectory | faHidden },
            { "linkToFolder", faDirectory },
            { "linkToFile", faArchive },
            { "dangling", 0 },
            { "pipe", faSysFile },
        };
        EXPECT_EQ(found, expected) << (detail == SearchDetail::Full ? "Full" : "NameAndKind");
    }
}

TEST_F(FileSearchFolder, SkipsEntriesWithBitsThatTheMaskLacks)
{
    auto names = [](const std::map<std::string, int>& found) {
        std::string joined;
        for (const auto& [name, attr] : found)
            joined += name + " ";
        return joined;
    };
    // The archive bit does not shut an entry out: plain.txt comes even with mask 0. The folder,
    // hidden and system bits must all be in the mask, so .config, a hidden folder, is missing from
    // the next two results as well, which each allow one of its two bits.
    EXPECT_EQ(names(listAll(folder.path() + "*", 0, SearchDetail::NameAndKind)),
        "dangling linkToFile plain.txt ");
    EXPECT_EQ(names(listAll(folder.path() + "*", faDirectory, SearchDetail::NameAndKind)),
        ". .. dangling linkToFile linkToFolder plain.txt sub ");
    EXPECT_EQ(names(listAll(folder.path() + "*", faHidden | faSysFile, SearchDetail::Full)),
        ".hidden dangling linkToFile pipe plain.txt ");
}

TEST(FileSearch, ReadOnlySizeAndTimeComeWithFullDetailOnly)
{
    TempFolder folder;
    folder.makeFile("big.bin");
    const std::string path = folder / "big.bin";
    ASSERT_EQ(::truncate(path.c_str(), (std::int64_t(1) << 32) + 5), 0); // sparse: costs no space
    ::chmod(path.c_str(), 0444);
    // The time is set after truncate, which changes the modification time itself.
    const std::int64_t when = LocalSeconds(2023, 5, 17, 13, 45, 31);
    const timespec times[2] = { { when, 0 }, { when, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    TSearchRec rec;
    ASSERT_EQ(FindFirst(path, faAnyFile, rec, SearchDetail::Full), 0);
    EXPECT_EQ(rec.Name, "big.bin");
    EXPECT_EQ(rec.Attr, faArchive | faReadOnly);
    // Size holds the low 32 bits: the length 4294967301 is 2^32 + 5 and reads as 5.
    EXPECT_EQ(rec.Size, 5);
    EXPECT_EQ(rec.Time, packed(2023, 5, 17, 13, 45, 30));
    FindClose(rec);

    ASSERT_EQ(FindFirst(path, faAnyFile, rec, SearchDetail::NameAndKind), 0);
    EXPECT_EQ(rec.Attr, faArchive);
    FindClose(rec);
}

TEST(FileSearch, PacksLocalTimeClampedToTheDosYears)
{
    // The seven bits of the year reach from 1980 to 1980 + 127 = 2107. Times outside give the
    // nearest end, and 59 seconds are stored as 58.
    EXPECT_EQ(PackDosDateTime(LocalSeconds(1980, 1, 1, 0, 0, 0)), packed(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(
        PackDosDateTime(LocalSeconds(2107, 12, 31, 23, 59, 59)), packed(2107, 12, 31, 23, 59, 58));
    EXPECT_EQ(PackDosDateTime(0), packed(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(PackDosDateTime(-5'000'000'000), packed(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(
        PackDosDateTime(LocalSeconds(2200, 6, 1, 12, 0, 0)), packed(2107, 12, 31, 23, 59, 58));
    EXPECT_EQ(PackDosDateTime(INT64_MAX), packed(2107, 12, 31, 23, 59, 58));
    EXPECT_LT(
        PackDosDateTime(LocalSeconds(2100, 1, 1, 0, 0, 0)), 0); // years above 2043 set the sign bit
}

// The packer that learns a zone once an hour gives what the zone gives, in zones whose offset
// changes on the hour or the half hour, is not whole minutes, or counts leap seconds; for
// times in order and out of it, and at the ends of the DOS years.
TEST(FileSearch, PackingManyTimesGivesWhatTheZoneGives)
{
    const char* saved = std::getenv("TZ");
    // Copied, because setenv may invalidate the pointer that getenv gave.
    const std::string before = saved ? saved : "";
    for (const char* zone : { "Europe/Berlin", "Australia/Lord_Howe", "America/St_Johns",
             "Asia/Kolkata", "right/Europe/Berlin", "XYZ-5:45:17", "UTC" }) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        // Each zone gets a new packer, made after tzset, because what a packer has learned holds
        // for one zone.
        DosTimePacker pack;
        const std::int64_t from = 1672531200; // 2023-01-01 UTC
        const std::int64_t to = from + 2 * 366 * 86400;
        // Steps of 997 seconds land three or four times in each hour, at shifting minutes and
        // seconds.
        for (std::int64_t seconds = from; seconds < to; seconds += 997)
            ASSERT_EQ(pack(seconds), PackDosDateTime(seconds)) << zone << " " << seconds;
        std::uint64_t random = 12345;
        for (int i = 0; i < 20000; ++i) {
            // The seed is fixed and the arithmetic wraps at 64 bits, so each run tries the same
            // times. The jumps lead to other hours, forwards and back.
            random = random * 6364136223846793005u + 1442695040888963407u;
            const auto seconds = from + static_cast<std::int64_t>((random >> 33) % (to - from));
            ASSERT_EQ(pack(seconds), PackDosDateTime(seconds)) << zone << " " << seconds;
        }
        // In UTC, 315532800 is the first second of 1980 and 4354819199 the last of 2107.
        for (const std::int64_t seconds : { std::int64_t { 0 }, std::int64_t { -1 },
                 std::int64_t { 315532800 }, std::int64_t { 4354819199 },
                 std::int64_t { 4354819200 }, std::int64_t { 1 } << 33, INT64_MAX })
            EXPECT_EQ(pack(seconds), PackDosDateTime(seconds)) << zone << " " << seconds;
    }
    // An unset TZ has to be removed again, as an empty one means UTC.
    if (saved)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(FileSearch, ReportsWhyAFolderCannotBeSearched)
{
    TempFolder folder;
    folder.makeFile("file");
    TSearchRec rec;
    EXPECT_EQ(FindFirst(folder / "missing/*.*", faAnyFile, rec), ENOENT);
    EXPECT_EQ(FindFirst(folder / "file/*.*", faAnyFile, rec), ENOTDIR);
    EXPECT_EQ(FindFirst(folder / "nothing*", faAnyFile, rec), ENOENT);
    EXPECT_EQ(FindFirst(folder.path(), faAnyFile, rec), ENOENT); // no name pattern
    // A failed FindFirst leaves nothing open, so this is EBADF rather than ENOENT.
    EXPECT_EQ(FindNext(rec), EBADF);
    FindClose(rec);
    FindClose(rec);
}

TEST(FileSearch, EndsWithEnoentAndCanBeClosedTwice)
{
    TempFolder folder;
    folder.makeFile("only");
    TSearchRec rec;
    ASSERT_EQ(FindFirst(folder / "only", faAnyFile, rec), 0);
    EXPECT_EQ(FindNext(rec), ENOENT);
    EXPECT_EQ(FindNext(rec), ENOENT);
    FindClose(rec);
    FindClose(rec);
    EXPECT_EQ(FindNext(rec), EBADF);
}

TEST(FileSearch, KeepsNamesThatAreNotUtf8AndFindsSocketsAsSystem)
{
    TempFolder folder;
    const std::string latin1 = "caf\xE9 \xFF.bmp";
    folder.makeFile(latin1);
    const auto found = listAll(folder / "*.bmp", faAnyFile, SearchDetail::NameAndKind);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, latin1);

    const std::string socketPath = folder / "sock";
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // An equal size would leave no room for the end byte, which the zeroed address supplies.
    if (socketPath.size() >= sizeof address.sun_path)
        GTEST_SKIP() << "temporary folder too deep for a socket";
    socketPath.copy(address.sun_path, socketPath.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listAll(socketPath, faAnyFile, SearchDetail::NameAndKind).at("sock"), faSysFile);
    EXPECT_TRUE(listAll(socketPath, 0, SearchDetail::Full).empty());
    ::close(fd);
}

TEST(FileSearch, AnEmptyFolderPartSearchesTheWorkingFolder)
{
    TempFolder folder;
    folder.makeFile("here.txt");
    std::map<std::string, int> found;
    {
        const WorkingFolderGuard workingFolder;
        ASSERT_EQ(::chdir(folder.path().c_str()), 0);
        // An empty folder part depends on the working folder at the time of the search, so this
        // runs inside the block.
        found = listAll("*.txt", faAnyFile, SearchDetail::NameAndKind);
    }
    EXPECT_EQ(found.size(), 1u);
    EXPECT_TRUE(found.count("here.txt"));
}

TEST(FileSearch, FindsTheRootFolder)
{
    // Only . and .. are looked for, as the other entries of / depend on the machine.
    const auto found = listAll("/*.*", faDirectory, SearchDetail::NameAndKind);
    EXPECT_TRUE(found.count("."));
    EXPECT_TRUE(found.count(".."));
}
