/*
 * Exercises, on real folders, folder-change calls with Win32 names and handles that rest on
 * inotify. A test opens a handle on a folder, changes something with ordinary file calls and then
 * waits, so a signal has to be kept until a wait looks for it. A signalled handle stays signalled
 * until it is re-armed, and the names of changed entries are taken by a separate call. The fixture
 * holds one watch on "watched" from SetUp to TearDown. Tests that lower the descriptor limit run
 * in a child process, because that limit and the inotify instance belong to the whole process.
 */
#include "core/ChangeNotify.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

constexpr std::uint32_t kFilter = 0x1F;
// Long enough for any signal to arrive; a missing signal fails after it instead of hanging.
constexpr std::uint32_t kSignalTimeoutMs = 10000;
// How long a wait must stay quiet to show that something did not signal.
constexpr std::uint32_t kQuietMs = 300;

// The parameter is a local copy, so its address serves as an array of one handle, and a signal can
// only be reported as position 0.
std::uint32_t waitOne(HANDLE handle, std::uint32_t timeoutMs)
{
    return WaitForMultipleObjects(1, &handle, false, timeoutMs);
}

/// A folder with a file, a subfolder holding a file, and a folder beside it.
void makeTree(const TempFolder& temp)
{
    temp.makeFolder("watched");
    // The read test compares this content with "alpha", so the two must change together.
    temp.makeFile("watched/a.txt", "alpha");
    temp.makeFolder("watched/sub");
    temp.makeFile("watched/sub/inner.txt", "inner");
    // Both folders lie under one temporary root, so a rename between them moves the entry instead
    // of failing across file systems.
    temp.makeFolder("outside");
    temp.makeFile("outside/b.txt", "beta");
}

/// The tree above with its folder "watched" watched.
class ChangeNotifyFixture : public testing::Test {
protected:
    void SetUp() override
    {
        makeTree(temp);
        // The watch starts after the tree is built; otherwise making the tree would itself signal
        // and the tests that expect quiet would fail.
        handle = FindFirstChangeNotification(temp / "watched", false, kFilter);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    }
    void TearDown() override
    {
        // The handle is invalid here when SetUp failed, since TearDown still runs then, or when a
        // test closed it and reset the member. Closing a handle twice returns false and would fail
        // the test.
        if (handle != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(FindCloseChangeNotification(handle));
        }
    }

    TempFolder temp;
    HANDLE handle = INVALID_HANDLE_VALUE;
};

// One row of a table of changes. The name goes into the failure trace, the only way to tell which
// row failed inside the shared loop.
struct Operation {
    const char* name;
    std::function<void(const TempFolder&)> run;
};

void appendTo(const std::string& path)
{
    // Without O_CREAT a wrong path fails here, so the change is a write to an existing file and
    // not a new name. A failed ASSERT leaves only this function, and the caller goes on.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
}

} // namespace

TEST(ChangeNotify, ChangesOfTheFolderSignal)
{
    const std::vector<Operation> operations = {
        { "create a file", [](const TempFolder& t) { t.makeFile("watched/new.txt"); } },
        { "delete a file", [](const TempFolder& t) { ::unlink((t / "watched/a.txt").c_str()); } },
        { "rename a file",
            [](const TempFolder& t) {
                ::rename((t / "watched/a.txt").c_str(), (t / "watched/c.txt").c_str());
            } },
        { "move a file in",
            [](const TempFolder& t) {
                ::rename((t / "outside/b.txt").c_str(), (t / "watched/b.txt").c_str());
            } },
        { "move a file out",
            [](const TempFolder& t) {
                ::rename((t / "watched/a.txt").c_str(), (t / "outside/a.txt").c_str());
            } },
        { "write to a file", [](const TempFolder& t) { appendTo(t / "watched/a.txt"); } },
        { "change a file's mode",
            [](const TempFolder& t) { ::chmod((t / "watched/a.txt").c_str(), 0400); } },
        { "create a subfolder", [](const TempFolder& t) { t.makeFolder("watched/new"); } },
        { "rename a subfolder",
            [](const TempFolder& t) {
                ::rename((t / "watched/sub").c_str(), (t / "watched/sub2").c_str());
            } },
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        // Each row gets a fresh tree and handle: several rows delete or move a.txt, which later
        // rows need, and a signal left by one row would let the next pass.
        TempFolder temp;
        makeTree(temp);
        const HANDLE handle = FindFirstChangeNotification(temp / "watched", false, kFilter);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        // The change is complete before the wait starts, so this also shows that a signal raised
        // while nobody waits is not lost.
        operation.run(temp);
        EXPECT_EQ(waitOne(handle, kSignalTimeoutMs), WAIT_OBJECT_0);
        EXPECT_TRUE(FindCloseChangeNotification(handle));
    }
}

TEST_F(ChangeNotifyFixture, ReadsAndChangesBelowSubfoldersDoNotSignal)
{
    // These rows share one tree and one handle because none of them may signal. If one does, the
    // handle is not re-armed, so the rows after it fail as well; the first failing trace is the
    // one to look at.
    const std::vector<Operation> operations = {
        { "read a file", [](const TempFolder& t) { EXPECT_EQ(t.read("watched/a.txt"), "alpha"); } },
        { "list the folder",
            [](const TempFolder& t) {
                DIR* dir = ::opendir((t / "watched").c_str());
                ASSERT_NE(dir, nullptr);
                // Reading to the end makes this a full listing, which must count as a read and not
                // as a change.
                while (::readdir(dir)) { }
                ::closedir(dir);
            } },
        { "create a file in a subfolder",
            [](const TempFolder& t) { t.makeFile("watched/sub/x"); } },
        { "write to a file in a subfolder",
            [](const TempFolder& t) { appendTo(t / "watched/sub/inner.txt"); } },
        { "create a file beside the folder", [](const TempFolder& t) { t.makeFile("outside/y"); } },
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        operation.run(temp);
        EXPECT_EQ(waitOne(handle, kQuietMs), WAIT_TIMEOUT);
    }
}

TEST_F(ChangeNotifyFixture, RearmingDropsWhatHappenedAndWaitsForTheNextChange)
{
    // Two changes precede the single re-arm, so the quiet wait below shows that one call drops all
    // that is pending and not just one event.
    temp.makeFile("watched/one");
    temp.makeFile("watched/two");
    ASSERT_EQ(waitOne(handle, kSignalTimeoutMs), WAIT_OBJECT_0);
    // Still signalled until re-armed.
    EXPECT_EQ(waitOne(handle, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(FindNextChangeNotification(handle));
    EXPECT_EQ(waitOne(handle, kQuietMs), WAIT_TIMEOUT);
    // Shows that the quiet before came from re-arming and not from a watch that had died.
    temp.makeFile("watched/three");
    EXPECT_EQ(waitOne(handle, kSignalTimeoutMs), WAIT_OBJECT_0);
}

TEST_F(ChangeNotifyFixture, FoldersThatCannotBeWatchedGiveInvalidHandlesWithTheReason)
{
    temp.makeFile("file");
    // Each row differs from a valid call in one respect. An empty path and an empty filter count
    // as bad arguments, so the empty path is not reported as a missing folder, and a watch of the
    // whole subtree is refused as unsupported.
    const struct {
        std::string path;
        bool subtree;
        std::uint32_t filter;
        std::errc reason;
    } cases[] = {
        { temp / "missing", false, kFilter, std::errc::no_such_file_or_directory },
        { temp / "file", false, kFilter, std::errc::not_a_directory },
        { temp / "file/below", false, kFilter, std::errc::not_a_directory },
        { "", false, kFilter, std::errc::invalid_argument },
        { temp / "watched", false, 0, std::errc::invalid_argument },
        { temp / "watched", true, kFilter, std::errc::operation_not_supported },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        std::error_code error;
        EXPECT_EQ(FindFirstChangeNotification(row.path, row.subtree, row.filter, &error),
            INVALID_HANDLE_VALUE);
        // Two error codes are equal only if their categories match too, so the call has to report
        // in the generic category; the same number in the system category would fail here.
        EXPECT_EQ(error, std::make_error_code(row.reason));
    }
}

TEST_F(ChangeNotifyFixture, WaitSkipsInvalidHandlesAndReportsTheLowestSignalledPosition)
{
    const HANDLE other = FindFirstChangeNotification(temp / "outside", false, kFilter);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // Invalid handles keep their places in the numbering: "outside" is position 1 and "watched"
    // position 3, though only two handles can signal.
    const HANDLE set[] = { INVALID_HANDLE_VALUE, other, INVALID_HANDLE_VALUE, handle };
    temp.makeFile("watched/new");
    EXPECT_EQ(WaitForMultipleObjects(4, set, false, kSignalTimeoutMs), WAIT_OBJECT_0 + 3);
    temp.makeFile("outside/new");
    // The handle at position 3 was not re-armed and is still signalled, so two are ready now and
    // the lower position, 1, has to win.
    EXPECT_EQ(WaitForMultipleObjects(4, set, false, kSignalTimeoutMs), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(FindCloseChangeNotification(other));
}

TEST(ChangeNotify, OnlyInvalidHandlesTimeOutWithoutReturningEarly)
{
    const HANDLE set[] = { INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE };
    const auto start = std::chrono::steady_clock::now();
    // With nothing that could signal, the wait must still last its full time; a caller that polls
    // in a loop would otherwise spin.
    EXPECT_EQ(WaitForMultipleObjects(2, set, false, kQuietMs), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kQuietMs));
}

TEST_F(ChangeNotifyFixture, TimeOutIsHonoured)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitOne(handle, kQuietMs), WAIT_TIMEOUT);
    // Only the lower bound is checked, since a busy machine may wake the thread late. The steady
    // clock keeps changes of the system time out of the measure.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kQuietMs));
    EXPECT_EQ(waitOne(handle, 0), WAIT_TIMEOUT);
}

TEST_F(ChangeNotifyFixture, WaitAllNeedsEveryValidHandle)
{
    const HANDLE other = FindFirstChangeNotification(temp / "outside", false, kFilter);
    // The invalid handle can never signal, so a wait for all has to leave it out or it could not
    // end.
    const HANDLE set[] = { handle, INVALID_HANDLE_VALUE, other };
    temp.makeFile("watched/new");
    // One of two valid handles is signalled, which is not enough. The failed wait must also leave
    // that signal in place, because the next wait counts on it without another change in
    // "watched".
    EXPECT_EQ(WaitForMultipleObjects(3, set, true, kQuietMs), WAIT_TIMEOUT);
    temp.makeFile("outside/new");
    EXPECT_EQ(WaitForMultipleObjects(3, set, true, kSignalTimeoutMs), WAIT_OBJECT_0);
    FindCloseChangeNotification(other);
}

TEST_F(ChangeNotifyFixture, ClosedAndUnknownHandlesFail)
{
    const HANDLE closed = FindFirstChangeNotification(temp / "outside", false, kFilter);
    ASSERT_TRUE(FindCloseChangeNotification(closed));
    EXPECT_FALSE(FindCloseChangeNotification(closed));
    EXPECT_FALSE(FindNextChangeNotification(closed));
    const HANDLE set[] = { handle, closed };
    // A closed handle fails the whole wait even beside a valid one, unlike INVALID_HANDLE_VALUE,
    // which is skipped.
    EXPECT_EQ(WaitForMultipleObjects(2, set, false, kSignalTimeoutMs), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(0, set, false, kSignalTimeoutMs), WAIT_FAILED);
    // Folder handles and event handles are both HANDLE, so the call has to tell the kinds apart
    // and refuse to set a folder watch.
    EXPECT_FALSE(SetEvent(handle));
}

TEST_F(ChangeNotifyFixture, TwoHandlesOnOneFolderAreIndependent)
{
    // Within one inotify instance, watches on the same folder share a watch descriptor, so closing
    // the first handle must not remove the watch that the second still needs.
    const HANDLE second = FindFirstChangeNotification(temp / "watched", false, kFilter);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(FindCloseChangeNotification(handle));
    // Keeps TearDown from closing the handle a second time.
    handle = INVALID_HANDLE_VALUE;
    temp.makeFile("watched/new");
    EXPECT_EQ(waitOne(second, kSignalTimeoutMs), WAIT_OBJECT_0);
    EXPECT_TRUE(FindCloseChangeNotification(second));
}

TEST_F(ChangeNotifyFixture, FilterChoosesTheKindsOfChange)
{
    // The fixture's handle watches the same folder with the wider kFilter, so the quiet waits
    // below also show that each handle keeps its own filter.
    const HANDLE namesOnly
        = FindFirstChangeNotification(temp / "watched", false, FILE_NOTIFY_CHANGE_FILE_NAME);
    appendTo(temp / "watched/a.txt");
    EXPECT_EQ(waitOne(namesOnly, kQuietMs), WAIT_TIMEOUT);
    // A new folder is a change of names too, but not of file names, so this filter has to pass
    // over it.
    temp.makeFolder("watched/folder");
    EXPECT_EQ(waitOne(namesOnly, kQuietMs), WAIT_TIMEOUT);
    temp.makeFile("watched/file");
    EXPECT_EQ(waitOne(namesOnly, kSignalTimeoutMs), WAIT_OBJECT_0);
    FindCloseChangeNotification(namesOnly);
}

TEST_F(ChangeNotifyFixture, RemovingTheFolderSignalsAndLeavesAHandleThatStaysQuiet)
{
    ::unlink((temp / "watched/a.txt").c_str());
    ::unlink((temp / "watched/sub/inner.txt").c_str());
    ::rmdir((temp / "watched/sub").c_str());
    // Emptying the folder has signalled already. That signal is taken and cleared first, so the
    // next one can only come from the removal of the folder itself.
    ASSERT_EQ(waitOne(handle, kSignalTimeoutMs), WAIT_OBJECT_0);
    ASSERT_TRUE(FindNextChangeNotification(handle));
    ASSERT_EQ(::rmdir((temp / "watched").c_str()), 0);
    EXPECT_EQ(waitOne(handle, kSignalTimeoutMs), WAIT_OBJECT_0);
    // Re-arming still succeeds when the folder is gone, and the handle remains one that TearDown
    // can close.
    EXPECT_TRUE(FindNextChangeNotification(handle));
    EXPECT_EQ(waitOne(handle, kQuietMs), WAIT_TIMEOUT);
}

TEST_F(ChangeNotifyFixture, TheChangedEntriesAreNamedOnceEachInTheOrderTheyChanged)
{
    temp.makeFile("watched/new.txt");
    ::rename((temp / "watched/a.txt").c_str(), (temp / "watched/b.txt").c_str());
    temp.makeFile("watched/new.txt", "more");
    ::unlink((temp / "watched/new.txt").c_str());
    temp.makeFile("watched/sub/deeper.txt");
    temp.makeFile("outside/other.txt");
    // Each change's events are queued once its call has returned.
    ASSERT_EQ(waitOne(handle, kSignalTimeoutMs), WAIT_OBJECT_0);
    FolderChanges changes;
    ASSERT_TRUE(TakeFolderChanges(handle, changes));
    EXPECT_FALSE(changes.whole);
    // The rename gives its old and new name, in that order. The later changes to new.txt add
    // nothing, as it keeps its first place, and it is listed although it no longer exists. Entries
    // inside "sub" and "outside" do not appear.
    EXPECT_EQ(changes.names, (std::vector<std::string> { "new.txt", "a.txt", "b.txt" }));
    // Taken, they are gone; re-arming keeps what came since.
    temp.makeFile("watched/c.txt");
    ASSERT_TRUE(FindNextChangeNotification(handle));
    ASSERT_TRUE(TakeFolderChanges(handle, changes));
    // The same object is passed again and holds only c.txt, so a call replaces the earlier names
    // instead of adding to them.
    EXPECT_EQ(changes.names, (std::vector<std::string> { "c.txt" }));
    EXPECT_FALSE(TakeFolderChanges(INVALID_HANDLE_VALUE, changes));
}

TEST_F(ChangeNotifyFixture, ABurstPastTheBoundOrTheFolderGoneAsksForAWholeReading)
{
    // The loop includes the bound, so it makes one name more than kMostFolderChanges, the smallest
    // burst that must give up on names.
    for (std::size_t i = 0; i <= kMostFolderChanges; ++i)
        temp.makeFile("watched/burst" + std::to_string(i));
    FolderChanges changes;
    // No wait comes first, so taking the changes has to collect the queued events itself.
    ASSERT_TRUE(TakeFolderChanges(handle, changes));
    EXPECT_TRUE(changes.whole);
    EXPECT_TRUE(changes.names.empty());
    // Names again once the burst was taken.
    temp.makeFile("watched/after");
    ASSERT_TRUE(TakeFolderChanges(handle, changes));
    EXPECT_FALSE(changes.whole);
    EXPECT_EQ(changes.names, (std::vector<std::string> { "after" }));

    // inotify follows the folder and not its path, so after this rename the path given at the
    // start leads nowhere and names of entries would be of no use.
    const std::string moved = temp / "moved";
    ASSERT_EQ(::rename((temp / "watched").c_str(), moved.c_str()), 0);
    ASSERT_EQ(waitOne(handle, kSignalTimeoutMs), WAIT_OBJECT_0);
    ASSERT_TRUE(TakeFolderChanges(handle, changes));
    EXPECT_TRUE(changes.whole);
}

TEST_F(ChangeNotifyFixture, AnEventEndsAWaitFromAnotherThread)
{
    const HANDLE stop = CreateEvent();
    ASSERT_NE(stop, INVALID_HANDLE_VALUE);
    const HANDLE set[] = { handle, stop };
    // The event may be set before or after the wait begins. It stays set, so the wait ends in both
    // cases; a lost one would hang here, as there is no time limit.
    std::thread setter([stop] { EXPECT_TRUE(SetEvent(stop)); });
    EXPECT_EQ(WaitForMultipleObjects(2, set, false, INFINITE), WAIT_OBJECT_0 + 1);
    // Joined before the event is closed, so the thread cannot set a closed handle.
    setter.join();
    EXPECT_TRUE(CloseEvent(stop));
    EXPECT_FALSE(CloseEvent(stop));
}

TEST(ChangeNotify, ConcurrentWaitsEachSeeTheirOwnFolder)
{
    TempFolder first;
    TempFolder second;
    const HANDLE a = FindFirstChangeNotification(first.bare(), false, kFilter);
    const HANDLE b = FindFirstChangeNotification(second.bare(), false, kFilter);
    // Starting from WAIT_FAILED, a result that was never stored cannot pass for a signal.
    std::uint32_t resultA = WAIT_FAILED;
    std::uint32_t resultB = WAIT_FAILED;
    // Both waits run at once on the process's one inotify instance, so a thread may read the event
    // meant for the other and must not swallow it.
    std::thread waiterA([&] { resultA = waitOne(a, kSignalTimeoutMs); });
    std::thread waiterB([&] { resultB = waitOne(b, kSignalTimeoutMs); });
    second.makeFile("x");
    first.makeFile("y");
    waiterA.join();
    waiterB.join();
    EXPECT_EQ(resultA, WAIT_OBJECT_0);
    EXPECT_EQ(resultB, WAIT_OBJECT_0);
    FindCloseChangeNotification(a);
    FindCloseChangeNotification(b);
}

TEST(ChangeNotify, SeventyFoldersAreAllWatched)
{
    TempFolder temp;
    std::vector<HANDLE> handles;
    // Seventy is more than the 64 handles that the Windows function of this name accepts;
    // positions 64 and 69 lie past that bound.
    for (int i = 0; i < 70; ++i) {
        temp.makeFolder(std::to_string(i));
        handles.push_back(FindFirstChangeNotification(temp / std::to_string(i), false, kFilter));
        ASSERT_NE(handles.back(), INVALID_HANDLE_VALUE);
    }
    for (int i : { 69, 64, 0 }) {
        temp.makeFile(std::to_string(i) + "/new");
        EXPECT_EQ(WaitForMultipleObjects(70, handles.data(), false, kSignalTimeoutMs),
            WAIT_OBJECT_0 + static_cast<std::uint32_t>(i));
        // Clears this signal so that the next round sees only its own change.
        FindNextChangeNotification(handles[static_cast<size_t>(i)]);
    }
    for (HANDLE handle : handles)
        FindCloseChangeNotification(handle);
}

// Runs in a process of its own: 0 when a failing inotify instance is reported, its invalid
// handle is skipped, and a later call makes the instance.
int watchWithoutDescriptors()
{
    TempFolder temp;
    rlimit limits {};
    ::getrlimit(RLIMIT_NOFILE, &limits);
    // Only the soft limit drops to 0. The hard limit stays, so the process may raise the soft one
    // again below; descriptors already open are not affected.
    const rlimit none { 0, limits.rlim_max };
    ::setrlimit(RLIMIT_NOFILE, &none);
    std::error_code watchError;
    std::error_code eventError;
    const HANDLE refused = FindFirstChangeNotification(temp.bare(), false, kFilter, &watchError);
    const HANDLE noEvent = CreateEvent(&eventError);
    // Tried while the limit is still 0, so skipping an invalid handle must work without a new
    // descriptor.
    const bool skipped = waitOne(refused, 10) == WAIT_TIMEOUT;
    ::setrlimit(RLIMIT_NOFILE, &limits);
    const HANDLE later = FindFirstChangeNotification(temp.bare(), false, kFilter);
    const bool reported = refused == INVALID_HANDLE_VALUE && noEvent == INVALID_HANDLE_VALUE
        && watchError == std::errc::too_many_files_open
        && eventError == std::errc::too_many_files_open;
    return reported && skipped && later != INVALID_HANDLE_VALUE ? 0 : 1;
}

TEST(ChangeNotifyDeathTest, AnInotifyInstanceThatCannotBeMadeIsReportedAndTriedAgain)
{
    // A fresh process, in which the instance of the process is not made yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child, so the lowered limit never reaches the other tests. The
    // function has returned, and removed its folder, before _Exit ends the process without further
    // clean-up.
    EXPECT_EXIT(std::_Exit(watchWithoutDescriptors()), testing::ExitedWithCode(0), "");
}

// Runs in a process of its own: 0 when, with no inotify instance to be had, an event is still
// made and a set event ends a wait at once.
int stopWithoutInotify()
{
    TempFolder temp;
    // Room for exactly one more descriptor: the event's, none for an inotify instance.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit limits {};
    ::getrlimit(RLIMIT_NOFILE, &limits);
    // dup gives the lowest free number, and the limit is one above the highest number allowed.
    // With 0 to 2 open, lowestFree is 3 and the limit 4: descriptor 3 can be opened, the next is
    // refused.
    const rlimit oneMore { static_cast<rlim_t>(lowestFree + 1), limits.rlim_max };
    ::setrlimit(RLIMIT_NOFILE, &oneMore);
    std::error_code eventError;
    std::error_code watchError;
    // The event must be made first to get the one free descriptor; in the other order the watch
    // could take it.
    const HANDLE stop = CreateEvent(&eventError);
    const HANDLE refused = FindFirstChangeNotification(temp.bare(), false, kFilter, &watchError);
    // The sanitizers' runtime needs descriptors of its own while the thread runs.
    ::setrlimit(RLIMIT_NOFILE, &limits);
    std::thread stopper([&] {
        // The pause gives the wait time to begin, so that setting the event normally has to wake a
        // thread already waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(stop);
    });
    const HANDLE handles[] = { refused, stop };
    const std::uint32_t woken = WaitForMultipleObjects(2, handles, false, INFINITE);
    stopper.join();
    const bool made = stop != INVALID_HANDLE_VALUE && !eventError;
    const bool reported
        = refused == INVALID_HANDLE_VALUE && watchError == std::errc::too_many_files_open;
    return made && reported && woken == WAIT_OBJECT_0 + 1 ? 0 : 1;
}

TEST(ChangeNotifyDeathTest, AStopEventNeedsNoInotifyInstance)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(stopWithoutInotify()), testing::ExitedWithCode(0), "");
}
