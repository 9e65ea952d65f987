// The change monitor with 64 watched folders: the time from a file's arrival in a folder (renamed
// in, or created in place) to the end of its view's re-listing, beside the bare inotify latency
// (one watch, poll, read) in the same run; a folder of 100,000 files under a steady writer; and
// the idle cost of the monitor thread in wake-ups per second.

#include "BenchMain.h"
#include "shell/ChangeMonitor.h"
#include "shell/FileListViewRuviz.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The folder count also sets the round order below: rounds step by 37, which shares no factor with
// 64, so 64 rounds in a row visit each folder once. A count divisible by 37 would keep returning
// to a few folders.
constexpr int kFolderCount = 64;
constexpr int kFilesPerFolder = 20;

// The folders and views run in parallel: views[i] shows folders[i]. The staging folder lies under
// the same root, so a rename out of it stays within one file system and reaches the target as one
// finished file. The temporary directory is declared first and so destroyed last, after the views
// that show its folders.
struct Fixture {
    QTemporaryDir dir;
    std::string staging;
    std::vector<std::string> folders;
    std::vector<std::unique_ptr<TFileListViewRuviz>> views;

    Fixture()
    {
        const std::string root = dir.path().toStdString();
        staging = root + "/staging";
        ::mkdir(staging.c_str(), 0755);
        for (int i = 0; i < kFolderCount; ++i) {
            folders.push_back(root + "/folder" + std::to_string(i));
            ::mkdir(folders.back().c_str(), 0755);
            // The files exist before the view is given the folder, so making them does not count
            // as a change to a shown folder.
            for (int f = 0; f < kFilesPerFolder; ++f)
                touch(folders.back() + "/file" + std::to_string(f) + ".png");
            views.push_back(std::make_unique<TFileListViewRuviz>());
            views.back()->setDirectory(folders.back());
            // The first listing of the process loads the type and icon data once; it is not
            // what a change costs.
            views.back()->ListDirectory();
        }
    }

    // Makes an empty file, or empties one that exists. A failed open is passed over here; the
    // benchmark then notices through its wait running out.
    static void touch(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
};

// Set by main only while the benchmarks run. They use it without a null check, so they must not be
// called outside that span.
Fixture* fixture = nullptr;
// The keys are shared with main, which prints a figure by the same text, so a label must change in
// both places. A missing key means that the benchmark recorded nothing. A few entries are not
// times: the writer's number of re-listings and the idle wake-ups per second.
std::map<std::string, double> medians; // milliseconds by benchmark
std::map<std::string, double> slowest; // the 99th percentile, milliseconds by benchmark
std::map<std::string, double> longest; // milliseconds by benchmark

// Takes times in milliseconds. With no samples it adds no key, so main can tell a benchmark that
// was filtered out from one that measured zero.
void Record(const std::string& name, std::vector<double>& times)
{
    if (times.empty())
        return;
    const TimeFigures figures = Summarize(times);
    medians[name] = figures.median;
    slowest[name] = figures.slowest;
    longest[name] = figures.longest;
}

// Compares the whole caption, row by row. With 20 files and one arrival that is at most 21
// comparisons for each turn of the wait, which is part of the time measured.
bool Shows(const TFileListViewRuviz& view, const std::string& name)
{
    for (int i = 0; i < view.ItemCount(); ++i)
        if (view.Item(i)->Caption() == name)
            return true;
    return false;
}

/// Runs the event loop until the view shows (or no longer shows) a name, at most 10 seconds.
bool AwaitRows(const TFileListViewRuviz& view, const std::string& name, bool present)
{
    QElapsedTimer limit;
    limit.start();
    // The rows are checked before the limit, so a name already in the wanted state returns at
    // once. Callers must therefore undo their change and wait for that too before they use the
    // same folder again.
    while (Shows(view, name) != present) {
        if (limit.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

// One change: a file renamed into the folder from outside, a single inotify event.
void BM_BareInotify(benchmark::State& state)
{
    const std::string& folder = fixture->folders[0];
    // Non-blocking, so that the draining loop at the end of a round stops when the queue is empty
    // instead of hanging. The wait for the event is left to poll.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
    std::vector<double> times;
    // Room for several events: one takes 16 bytes and a name of up to 256 with its terminating
    // zero, and a read into a buffer too small for the next event fails.
    alignas(inotify_event) char buffer[4096];
    for (auto _ : state) {
        const std::string staged = fixture->staging + "/bare";
        // The file is made in the staging folder before the clock starts, so the time covers the
        // rename and its notice but not the creation.
        Fixture::touch(staged);
        QElapsedTimer timer;
        timer.start();
        ::rename(staged.c_str(), (folder + "/bare").c_str());
        pollfd descriptor { fd, POLLIN, 0 };
        ::poll(&descriptor, 1, 10000);
        benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        ::unlink((folder + "/bare").c_str());
        // The removal just above queues an event of its own. Were it left there, the next round's
        // poll would return at once on it and the latency would come out far too short.
        while (::read(fd, buffer, sizeof buffer) > 0) { }
    }
    ::close(fd);
    Record("bare inotify", times);
}

void BM_MonitorRelisting(benchmark::State& state)
{
    std::vector<double> times;
    int round = 0;
    for (auto _ : state) {
        // Gives 0, 37, 10, 47 and so on, so rounds next to each other use different folders. Over
        // 200 rounds each folder is used three or four times.
        const int index = (round++ * 37) % kFolderCount;
        const std::string& folder = fixture->folders[static_cast<size_t>(index)];
        const TFileListViewRuviz& view = *fixture->views[static_cast<size_t>(index)];
        const std::string staged = fixture->staging + "/arrived";
        Fixture::touch(staged);
        QElapsedTimer timer;
        timer.start();
        ::rename(staged.c_str(), (folder + "/arrived").c_str());
        const bool shown = AwaitRows(view, "arrived", true);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        // Stored before the result is looked at, so a round that timed out enters the figures with
        // about 10,000 ms.
        times.push_back(seconds * 1000);
        if (!shown) {
            state.SkipWithError("the view was not listed again");
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            break;
        }
        // Untimed: the folder goes back to how it was.
        ::rename((folder + "/arrived").c_str(), staged.c_str());
        // Waits until the name is gone. Otherwise the re-listing for the way back could fall into
        // the next round's time, and the next visit to this folder could find the name still
        // shown.
        AwaitRows(view, "arrived", false);
    }
    Record("monitor re-listing", times);
}

// A file created in place (open, write, close: several events within microseconds) should
// bring one re-listing, and show about as soon as one renamed in.
void BM_MonitorCreatedInPlace(benchmark::State& state)
{
    std::vector<double> times;
    int round = 0;
    std::size_t relistings = 0;
    for (auto _ : state) {
        const int index = (round++ * 37) % kFolderCount;
        const std::string& folder = fixture->folders[static_cast<size_t>(index)];
        const TFileListViewRuviz& view = *fixture->views[static_cast<size_t>(index)];
        int resets = 0;
        // Counts full resets of the model; rows put in or taken out singly send other signals. The
        // lambda holds a reference to this round's counter, so the connection must end before the
        // round does.
        const QMetaObject::Connection counting = QObject::connect(
            view.Model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
        QElapsedTimer timer;
        // Started before the open, so creating, writing and closing the file are all within the
        // time, unlike the rename benchmark, where the file is ready beforehand.
        timer.start();
        const int fd = ::open((folder + "/made").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            benchmark::DoNotOptimize(::write(fd, "data", 4));
            ::close(fd);
        }
        const bool shown = AwaitRows(view, "made", true);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        // Untimed: a re-listing that a late event brings would come within this.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 30)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        relistings += static_cast<std::size_t>(resets);
        // Cut before the file is removed below, so the re-listing for the removal is not counted.
        QObject::disconnect(counting);
        if (!shown) {
            state.SkipWithError("the view was not listed again");
            break;
        }
        ::unlink((folder + "/made").c_str());
        AwaitRows(view, "made", false);
    }
    // With 100 files and 150 resets this gives 1.5; the aim is 1. The lower bound of one keeps the
    // division defined when no round was timed.
    state.counters["relistings_per_file"] = static_cast<double>(relistings)
        / static_cast<double>(std::max<std::size_t>(1, times.size()));
    Record("monitor created in place", times);
}

// A folder of 100,000 files under a writer that creates a file every millisecond for three
// seconds: the longest time the UI thread was busy at once, and the number of re-listings,
// beside one listing's time.
void BM_MonitorBigFolderUnderAWriter(benchmark::State& state)
{
    QTemporaryDir big;
    const std::string folder = big.path().toStdString();
    for (int i = 0; i < 100000; ++i)
        Fixture::touch(folder + "/CAP" + std::to_string(i) + ".png");
    TFileListViewRuviz view;
    view.setViewStyle(vsReport);
    view.resize(800, 600);
    view.show();
    view.setSortType(stFileName);
    view.setDirectory(folder);
    view.ListDirectory();
    QElapsedTimer listingTimer;
    listingTimer.start();
    // The first listing above warms things up; this second one is timed and serves as the
    // yardstick for the stall.
    view.ListDirectory();
    const double listingMs = static_cast<double>(listingTimer.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        int relistings = 0;
        const QMetaObject::Connection counting = QObject::connect(
            view.Model(), &QAbstractItemModel::modelReset, [&relistings] { ++relistings; });
        std::atomic<bool> writing { true };
        // The thread touches only the file system and the atomic flag, not the view, which belongs
        // to the UI thread. It uses locals by reference, so it must be joined before the round
        // ends.
        std::thread writer([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            // The pause comes on top of the time to create a file, so three seconds bring somewhat
            // fewer than 3,000 files.
            for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
                Fixture::touch(folder + "/new" + std::to_string(i));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            writing = false;
        });
        double longestStall = 0;
        QElapsedTimer after;
        bool ended = false;
        // Runs on for 1.5 seconds after the writer ends, to catch re-listings that were put off.
        // The test of the flag comes first because the second timer is not started until then.
        while (!ended || after.elapsed() < 1500) {
            QElapsedTimer busy;
            busy.start();
            // Handles what is pending and returns without waiting, so the time around it is one
            // stretch in which the UI thread was busy. The pause that follows is outside that
            // time.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longestStall = std::max(longestStall, static_cast<double>(busy.nsecsElapsed()) / 1e6);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!ended && !writing) {
                ended = true;
                after.start();
            }
        }
        writer.join();
        QObject::disconnect(counting);
        state.counters["longest_stall_ms"] = longestStall;
        state.counters["relistings"] = relistings;
        state.counters["one_listing_ms"] = listingMs;
        medians["writer: longest stall"] = longestStall;
        medians["writer: re-listings"] = relistings;
        medians["writer: one listing"] = listingMs;
    }
}

// Counts a widget's paints.
struct PaintCounter : QObject {
    int paints = 0;
    // Returns false so that the paint still reaches the widget. The count goes up just before the
    // widget paints.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A folder of 100,000 files shown by name in a painted view with rows selected; one file
// created, removed or renamed by another program, timed from the call until the view shows
// the change and has painted it. The file goes back untimed.
void BM_ViewFollowsOneChange(benchmark::State& state)
{
    constexpr int kFiles = 100000;
    // The function runs once for each argument; the static folder and flag let the later runs
    // reuse the 100,000 files. This holds only because each round puts its file back.
    static QTemporaryDir big;
    static bool made = false;
    const std::string folder = big.path().toStdString() + "/";
    if (!made) {
        for (int i = 0; i < kFiles; ++i)
            Fixture::touch(folder + "CAP" + std::to_string(i) + ".png");
        made = true;
    }
    TFileListViewRuviz view;
    view.setViewStyle(vsReport);
    view.setMultiSelect(true);
    view.resize(800, 600);
    view.show();
    view.setSortType(stFileName);
    view.setDirectory(folder.substr(0, folder.size() - 1));
    view.ListDirectory();
    QItemSelectionModel* selection = view.ReportView()->selectionModel();
    // Rows near the top and far down are selected, so the changes happen with a selection to carry
    // along. The counter at the end reports how many selected rows are left, three if none was
    // lost.
    for (int row : { 10, 500, 50000 })
        selection->select(
            view.Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Lets the first showing be painted before the counter is installed.
    QCoreApplication::processEvents();
    PaintCounter painted;
    view.ReportView()->viewport()->installEventFilter(&painted);
    int changes = 0;
    int paintsAtChange = 0;
    // Notes the paint count at the latest change, so that a higher count later means a paint that
    // came after it.
    const auto counting = [&] {
        ++changes;
        paintsAtChange = painted.paints;
    };
    QObject::connect(view.Model(), &QAbstractItemModel::rowsInserted, counting);
    QObject::connect(view.Model(), &QAbstractItemModel::rowsRemoved, counting);
    QObject::connect(view.Model(), &QAbstractItemModel::modelReset, counting);
    const std::string kind = state.range(0) == 0 ? "created"
        : state.range(0) == 1                    ? "removed"
                                                 : "renamed";
    const std::string staged = folder + "CAP50000.png";
    const std::string other = folder + "CAP50000 renamed.png";
    int relistings = 0;
    QObject::connect(
        view.Model(), &QAbstractItemModel::modelReset, [&relistings] { ++relistings; });
    std::vector<double> times;
    // Waits, at most ten seconds, for the change's expected and the paint after them.
    const auto await = [&](int expected) {
        QElapsedTimer limit;
        limit.start();
        while (changes < expected && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        while (painted.paints == paintsAtChange && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return changes >= expected;
    };
    const std::string created = folder + "new file.png";
    for (auto _ : state) {
        changes = 0;
        QElapsedTimer timer;
        timer.start();
        int expected = 1;
        if (kind == "created") {
            Fixture::touch(created);
        } else if (kind == "removed") {
            ::unlink(staged.c_str());
        } else {
            ::rename(staged.c_str(), other.c_str());
            // A rename is awaited as two signals, the old row leaving and the new one arriving, so
            // the clock does not stop halfway.
            expected = 2;
        }
        const bool shown = await(expected);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        // Zeroed again so that the way back is counted by itself. Its signals must have come
        // before the next round resets the count.
        changes = 0;
        if (kind == "created")
            ::unlink(created.c_str());
        else if (kind == "removed")
            Fixture::touch(staged);
        else
            ::rename(other.c_str(), staged.c_str());
        if (!shown || !await(expected)) {
            state.SkipWithError("the view did not follow the folder");
            break;
        }
    }
    view.ReportView()->viewport()->removeEventFilter(&painted);
    state.counters["relistings"] = relistings;
    state.counters["selected_kept"] = static_cast<double>(selection->selectedRows().size());
    Record("one " + kind + " in 100000", times);
}

// Counts the wait's returns over a few of them, timed from one return to another, while no
// folder changes.
void BM_MonitorIdleWakeups(benchmark::State& state)
{
    constexpr std::uint64_t kWakeups = 4;
    for (auto _ : state) {
        TMonitorThread* thread = MonitorList.Thread();
        if (!thread) {
            state.SkipWithError("no monitor thread");
            break;
        }
        const auto awaitCount = [thread](std::uint64_t count) {
            while (thread->WaitCount() < count)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        // Waits for a fresh return first, so the span starts and ends at a return. If the count
        // stands at 10, it starts at 11 and ends at 15: four returns, and with a one-second
        // time-out about 1 per second.
        awaitCount(thread->WaitCount() + 1);
        const std::uint64_t first = thread->WaitCount();
        QElapsedTimer timer;
        timer.start();
        awaitCount(first + kWakeups);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        // Reads the count again rather than assuming four, in case more returns came in before the
        // loop noticed.
        const double perSecond = static_cast<double>(thread->WaitCount() - first) / seconds;
        state.counters["wakeups_per_s"] = perSecond;
        state.SetIterationTime(seconds);
        medians["idle wake-ups per second"] = perSecond;
    }
}

// Manual time makes the benchmark report the seconds set in each round, leaving out preparation
// and undoing. The fixed number of rounds fixes the sample size behind the percentiles.
BENCHMARK(BM_BareInotify)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_MonitorRelisting)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_MonitorCreatedInPlace)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100);
BENCHMARK(BM_MonitorBigFolderUnderAWriter)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ViewFollowsOneChange)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2);
BENCHMARK(BM_MonitorIdleWakeups)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    BenchMain bench(argc, argv);
    {
        // The block ends the views and removes their folders before the figures are printed; the
        // figures live on in the maps.
        Fixture data;
        fixture = &data;
        const bool ran = bench.run();
        fixture = nullptr;
        if (!ran)
            return 1;
    }
    // Both are needed for the ratio. Looking first also matters because indexing a map adds a
    // missing key with zero.
    if (medians.count("bare inotify") && medians.count("monitor re-listing")) {
        const double limit = medians["bare inotify"];
        const double monitor = medians["monitor re-listing"];
        std::printf(
            "\nMedians with %d watched folders of %d files:\n", kFolderCount, kFilesPerFolder);
        std::printf("  bare inotify          %8.3f ms  (99th percentile %.3f ms)\n", limit,
            slowest["bare inotify"]);
        std::printf(
            "  monitor re-listing    %8.3f ms  (%.1fx bare inotify; 99th percentile %.3f ms)\n",
            monitor, monitor / limit, slowest["monitor re-listing"]);
        // A wake-up that got lost would show here as a whole time-out of the wait.
        std::printf("  longest re-listing    %8.3f ms\n", longest["monitor re-listing"]);
    }
    if (medians.count("monitor created in place"))
        std::printf(
            "  created in place      %8.3f ms  (%.1fx bare inotify; 99th percentile %.3f ms)\n",
            medians["monitor created in place"],
            medians["monitor created in place"] / std::max(1e-9, medians["bare inotify"]),
            slowest["monitor created in place"]);
    if (medians.count("writer: longest stall"))
        std::printf("  100,000 files, a writer every ms for 3 s: longest UI stall %.1f ms (goal: "
                    "100 ms), %.0f re-listings; one listing %.1f ms\n",
            medians["writer: longest stall"], medians["writer: re-listings"],
            medians["writer: one listing"]);
    if (medians.count("idle wake-ups per second"))
        std::printf("  idle wake-ups         %8.2f per second (goal: 1, the wait's time-out)\n",
            medians["idle wake-ups per second"]);

    // Looks without adding a key, and gives zero for a benchmark that did not run.
    const auto median = [](const char* name) { return medians.count(name) ? medians[name] : 0.0; };
    const std::string watched = ", " + std::to_string(kFolderCount) + " folders watched";
    PrintFigure("re-listing after a file renamed in (median)" + watched,
        median("monitor re-listing"), "ms", "bare inotify", median("bare inotify"), "");
    PrintFigure("re-listing after a file created in place (median)" + watched,
        median("monitor created in place"), "ms", "bare inotify", median("bare inotify"), "");
    for (const char* kind : { "created", "removed", "renamed" }) {
        // Must match the name that the benchmark builds for Record, or the line is silently left
        // out.
        const std::string name = std::string("one ") + kind + " in 100000";
        if (!medians.count(name))
            continue;
        PrintFigure(std::string("a file ") + kind
                + " in a shown folder of 100000 until painted (median; worst "
                + std::to_string(longest[name]).substr(0, 5) + " ms)",
            medians[name], "ms", "bare inotify", median("bare inotify"), "within 20 ms");
    }
    PrintFigure("longest UI stall, 100000 files and a writer every ms for 3 s",
        median("writer: longest stall"), "ms", "", 0, "within 100 ms");
    PrintFigure("idle wake-ups of the monitor", median("idle wake-ups per second"), "per s", "", 0,
        "1 per s");
    return 0;
}
