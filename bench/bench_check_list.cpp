// The main window's check list with 100,000 files (--entries=N for another count): listing a
// folder until the list is painted, beside a bare readdir of the same folder; the first sort by
// name and by extension after a listing, beside a plain QCollator key sort of the same names
// (keys built included); the natural order of the names beside their name order; the memory the
// list holds after ten listings and sorts, from the live heap and the resident size; marking all
// and inverting until the list has painted, beside setting as many bytes and painting the list
// once; the list following its folder while another program writes to it: a file renamed in until
// the list shows it, beside the bare readdir, and the longest time the window was busy at once
// under a steady writer, beside one listing anew.

#include "BenchMain.h"
#include "app/CheckList.h"
#include "app/renfile.h"
#include "core/SortKeys.h"
#include "platform/Shell.h"
#include "shell/FolderTreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

int g_count = 100000;

// Names as games and capture tools make them, in a mixed order and with a few extensions.
std::vector<std::string> MakeNames()
{
    const char* extensions[] = { ".BMP", ".png", ".jpg", ".JPG", "" };
    const char* stems[] = { "CAP", "scene_", "スクショ", "Game Shot " };
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(g_count));
    char buffer[64];
    for (int i = 0; i < g_count; ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%05d%s", stems[i % 4],
            static_cast<int>((static_cast<long long>(i) * 7919) % g_count), extensions[i % 5]);
        names.emplace_back(buffer);
    }
    std::mt19937 random(42);
    std::shuffle(names.begin(), names.end(), random);
    return names;
}

struct Fixture {
    QTemporaryDir root;
    std::string files;
    std::string empty;
    std::string staging;
    std::unique_ptr<TSekvaname> window;

    Fixture()
    {
        const std::string base = root.path().toStdString() + "/";
        // Under the desktop, so that the tree can select it.
        files = base + "desk/files/";
        empty = base + "empty/";
        staging = base + "staging/";
        for (const char* folder : { "desk", "desk/files", "empty", "staging" })
            ::mkdir((base + folder).c_str(), 0755);
        const int fd = ::open(files.c_str(), O_RDONLY | O_DIRECTORY);
        for (const std::string& name : MakeNames())
            ::close(::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
        ::close(fd);

        UseBenchFolders(base);
        window = std::make_unique<TSekvaname>();
        window->resize(800, 600);
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// Paints the list now, as the screen would after the handler returns.
void Paint(TSekvaname& window)
{
    QApplication::processEvents();
    window.listview->viewport()->repaint();
}

void BareReaddir(benchmark::State& state)
{
    const std::string& folder = Shared().files;
    for (auto _ : state) {
        std::vector<std::string> names;
        DIR* dir = ::opendir(folder.c_str());
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_type != DT_DIR)
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(names.data());
    }
}

void ListFolderFiles(benchmark::State& state)
{
    Fixture& fixture = Shared();
    TSekvaname& window = *fixture.window;
    window.ListFolderFiles(fixture.empty);
    Paint(window);
    for (auto _ : state) {
        window.ListFolderFiles(fixture.files);
        Paint(window);
    }
    state.counters["entries"] = window.listview->Count();
}

// Puts the folder's order back before each timed sort.
void Unsort(TSekvaname& window, const std::vector<std::string>& names)
{
    window.listview->Items()->Clear();
    window.listview->Items()->Append(std::vector<std::string>(names));
}

void PlainKeySort(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames();
    for (auto _ : state) {
        const std::vector<int> order = PlainCollatorKeySort(names);
        benchmark::DoNotOptimize(order.data());
    }
}

// The order of the names by a key of the list's, its keys built included.
template <sorting::Key key> void KeyOrder(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames();
    for (auto _ : state) {
        const std::vector<int> order = sorting::SortOrder(names, key, false);
        benchmark::DoNotOptimize(order.data());
    }
}

// One sort of the window's, from the folder's order each time.
template <void (TSekvaname::*sort)()> void SortBy(benchmark::State& state)
{
    TSekvaname& window = *Shared().window;
    const std::vector<std::string> names = MakeNames();
    for (auto _ : state) {
        state.PauseTiming();
        Unsort(window, names);
        state.ResumeTiming();
        (window.*sort)();
    }
}

// What the process keeps after ten listings, each followed by a sort by name and one by
// extension and painted, beyond what it held before: a window of its own, so that nothing an
// earlier benchmark listed is in the baseline.
void TenListingsAndSorts(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state) {
        TSekvaname window;
        window.resize(800, 600);
        window.show();
        window.ListFolderFiles(fixture.empty);
        Paint(window);
        const MemoryBaseline baseline;
        for (int round = 0; round < 10; ++round) {
            window.ListFolderFiles(fixture.files);
            window.SortByName();
            window.SortByExt();
            Paint(window);
        }
        baseline.count(state, window.listview->Count());
    }
}

// Counts the list's paints.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Times each press from the press until the list has painted; a press that painted nothing
// within a second counts as no press and ends the benchmark with an error.
template <typename Press> void TimeUntilPainted(benchmark::State& state, Press press)
{
    Fixture& fixture = Shared();
    TSekvaname& window = *fixture.window;
    window.ListFolderFiles(fixture.files);
    Paint(window);
    PaintCounter counter;
    window.listview->viewport()->installEventFilter(&counter);
    for (auto _ : state) {
        const int paints = counter.paints;
        QElapsedTimer timer;
        timer.start();
        press(window);
        while (counter.paints == paints && timer.elapsed() < 1000)
            QApplication::processEvents();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (counter.paints == paints) {
            state.SkipWithError("a press painted nothing");
            break;
        }
    }
    window.listview->viewport()->removeEventFilter(&counter);
}

template <void (TSekvaname::*Handler)()> void MarkButton(benchmark::State& state)
{
    TimeUntilPainted(state, [](TSekvaname& window) { (window.*Handler)(); });
}

// The limit of a press: a byte set for every entry and one paint of the list.
void FillAndPaint(benchmark::State& state)
{
    std::vector<char> marks(static_cast<size_t>(g_count));
    char mark = 0;
    TimeUntilPainted(state, [&](TSekvaname& window) {
        mark = static_cast<char>(!mark);
        std::fill(marks.begin(), marks.end(), mark);
        benchmark::DoNotOptimize(marks.data());
        window.listview->viewport()->update();
    });
}

// One turn of the event loop; the longest that one took goes to longestTurnMs.
void Turn(double* longestTurnMs)
{
    QElapsedTimer turn;
    turn.start();
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (longestTurnMs)
        *longestTurnMs = std::max(*longestTurnMs, static_cast<double>(turn.nsecsElapsed()) / 1e6);
}

// Runs the event loop until the list holds count entries, at most ten seconds.
bool AwaitCount(TSekvaname& window, int count, double* longestTurnMs = nullptr)
{
    QElapsedTimer limit;
    limit.start();
    while (window.listview->Count() != count) {
        if (limit.elapsed() > 10000)
            return false;
        Turn(longestTurnMs);
    }
    return true;
}

// The list shows the folder through the tree, as a user's click does, so that it follows it.
void FollowTheFolder(Fixture& fixture)
{
    TSekvaname& window = *fixture.window;
    window.SysTree->setDirectory(fixture.files.substr(0, fixture.files.size() - 1));
    Paint(window);
}

void touch(const std::string& path)
{
    ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
}

// One file renamed in by another program until the list holds it, and out again (untimed).
void FollowOneFile(benchmark::State& state)
{
    Fixture& fixture = Shared();
    TSekvaname& window = *fixture.window;
    FollowTheFolder(fixture);
    const int count = window.listview->Count();
    const std::string staged = fixture.staging + "arrived";
    const std::string arrived = fixture.files + "arrived";
    for (auto _ : state) {
        touch(staged);
        QElapsedTimer timer;
        timer.start();
        ::rename(staged.c_str(), arrived.c_str());
        const bool shown = AwaitCount(window, count + 1);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        ::rename(arrived.c_str(), staged.c_str());
        if (!shown || !AwaitCount(window, count)) {
            state.SkipWithError("the list did not follow the folder");
            break;
        }
    }
}

// One file created, removed or renamed by another program in the followed folder, with marks
// set and an entry selected: timed from the call until the list shows the change and has
// painted it; the folder goes back untimed. The median and the worst go to the table.
std::map<std::string, TimeFigures> g_changeTimes;

void FollowEachChange(benchmark::State& state)
{
    Fixture& fixture = Shared();
    TSekvaname& window = *fixture.window;
    FollowTheFolder(fixture);
    window.SortByName();
    for (int row = 0; row < window.listview->Count(); row += 1000)
        window.listview->SetChecked(row, true);
    window.listview->setCurrentIndex(window.listview->Items()->index(500));
    Paint(window);
    const int count = window.listview->Count();
    const std::string victim = fixture.files + window.listview->Caption(2000);
    const std::string renamed = fixture.files + "renamed by another program.png";
    const std::string created = fixture.files + "created by another program.png";
    const int kind = static_cast<int>(state.range(0));
    PaintCounter counter;
    window.listview->viewport()->installEventFilter(&counter);
    // The paints so far when the list last changed: a paint after it shows the change.
    int paintsAtChange = 0;
    const auto changed = [&] { paintsAtChange = counter.paints; };
    TCheckListModel* items = window.listview->Items();
    const QMetaObject::Connection connections[] = {
        QObject::connect(items, &QAbstractItemModel::rowsInserted, changed),
        QObject::connect(items, &QAbstractItemModel::rowsRemoved, changed),
        QObject::connect(items, &QAbstractItemModel::modelReset, changed),
    };
    std::uint64_t version = items->Version();
    // Waits until the list changed and painted after the change, at most ten seconds.
    const auto await = [&](int expectedCount) {
        QElapsedTimer limit;
        limit.start();
        while (window.listview->Count() != expectedCount || items->Version() == version) {
            if (limit.elapsed() > 10000)
                return false;
            Turn(nullptr);
        }
        version = items->Version();
        while (counter.paints == paintsAtChange && limit.elapsed() < 10000)
            Turn(nullptr);
        return true;
    };
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool shown = false;
        if (kind == 0) {
            touch(created);
            shown = await(count + 1);
        } else if (kind == 1) {
            ::unlink(victim.c_str());
            shown = await(count - 1);
        } else {
            ::rename(victim.c_str(), renamed.c_str());
            shown = await(count);
        }
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        bool back = false;
        if (kind == 0) {
            ::unlink(created.c_str());
            back = await(count);
        } else if (kind == 1) {
            touch(victim);
            back = await(count);
        } else {
            ::rename(renamed.c_str(), victim.c_str());
            back = await(count);
        }
        if (!shown || !back) {
            state.SkipWithError("the list did not follow the folder");
            break;
        }
    }
    window.listview->viewport()->removeEventFilter(&counter);
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);
    state.counters["marked"] = static_cast<double>(std::count(
        window.listview->Items()->Marks().begin(), window.listview->Items()->Marks().end(), 1));
    g_changeTimes[std::to_string(kind)] = Summarize(times);
}

// Another program creates a file every millisecond for three seconds: the longest turn of the
// event loop until the list shows them all, and how many files the list then holds.
void FollowAWriter(benchmark::State& state)
{
    Fixture& fixture = Shared();
    TSekvaname& window = *fixture.window;
    FollowTheFolder(fixture);
    const int count = window.listview->Count();
    for (auto _ : state) {
        std::atomic<int> written { 0 };
        std::atomic<bool> writing { true };
        std::thread writer([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < end) {
                touch(fixture.files + "new" + std::to_string(written.load()));
                ++written;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            writing = false;
        });
        double longestTurn = 0;
        while (writing)
            Turn(&longestTurn);
        writer.join();
        const bool shown = AwaitCount(window, count + written, &longestTurn);
        state.counters["longest_stall_ms"] = longestTurn;
        state.counters["files_written"] = written.load();
        state.PauseTiming();
        for (int i = 0; i < written; ++i)
            ::unlink((fixture.files + "new" + std::to_string(i)).c_str());
        AwaitCount(window, count);
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the list did not follow the folder");
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    BenchMain bench(argc, argv);
    g_count = bench.entries(g_count);
    // The window must show to be painted.
    Shared().window->show();

    const auto add = [](const char* name, auto function) {
        return benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond);
    };
    add("BareReaddir", BareReaddir);
    add("ListFolderFiles", ListFolderFiles);
    add("PlainKeySort", PlainKeySort);
    add("SortByName", SortBy<&TSekvaname::SortByName>);
    add("SortByExt", SortBy<&TSekvaname::SortByExt>);
    add("NameOrder", KeyOrder<sorting::Key::Name>);
    add("NaturalNameOrder", KeyOrder<sorting::Key::NaturalName>);
    add("TenListingsAndSorts", TenListingsAndSorts)->Iterations(1);
    add("FillAndPaint", FillAndPaint)->UseManualTime();
    add("MarkAllOrClear", MarkButton<&TSekvaname::mkbtn1Click>)->UseManualTime();
    add("InvertMarks", MarkButton<&TSekvaname::mkbtn2Click>)->UseManualTime();
    add("FollowOneFile", FollowOneFile)->UseManualTime()->Iterations(20);
    add("FollowAWriter", FollowAWriter)->Iterations(1);
    add("FollowEachChange", FollowEachChange)
        ->UseManualTime()
        ->Iterations(30)
        ->Arg(0)
        ->Arg(1)
        ->Arg(2);
    const bool ran = bench.run();

    const std::string entries = " of " + std::to_string(g_count);
    PrintFigure("listing" + entries + " until painted", bench.milliseconds("ListFolderFiles"), "ms",
        "bare readdir", bench.milliseconds("BareReaddir"), "");
    PrintFigure("first sort by name" + entries, bench.milliseconds("SortByName"), "ms",
        "plain QCollator key sort", bench.milliseconds("PlainKeySort"), "within 1.3x");
    PrintFigure("first sort by extension" + entries, bench.milliseconds("SortByExt"), "ms",
        "plain QCollator key sort", bench.milliseconds("PlainKeySort"), "");
    PrintFigure("natural order (numbers as numbers)" + entries,
        bench.milliseconds("NaturalNameOrder"), "ms", "the name order",
        bench.milliseconds("NameOrder"), "within 1.3x");
    PrintFigure("resident memory per entry after ten listings and sorts" + entries,
        bench.counter("TenListingsAndSorts", "resident_B_per_entry"), "B", "", 0, "at most 150 B");
    PrintFigure("live heap per entry after ten listings and sorts" + entries,
        bench.counter("TenListingsAndSorts", "live_B_per_entry"), "B", "", 0, "");
    PrintFigure("mark all" + entries + " until painted", bench.milliseconds("MarkAllOrClear"), "ms",
        "fill and paint", bench.milliseconds("FillAndPaint"), "within 20 ms at 1000000");
    PrintFigure("invert marks" + entries + " until painted", bench.milliseconds("InvertMarks"),
        "ms", "fill and paint", bench.milliseconds("FillAndPaint"), "");
    PrintFigure("a file renamed in by another program until listed" + entries,
        bench.milliseconds("FollowOneFile"), "ms", "bare readdir",
        bench.milliseconds("BareReaddir"), "");
    PrintFigure("longest UI stall" + entries + ", another program writing a file every ms for 3 s",
        bench.counter("FollowAWriter", "longest_stall_ms"), "ms", "one listing anew",
        bench.milliseconds("ListFolderFiles"), "within 100 ms");

    const char* kinds[] = { "created", "removed", "renamed" };
    for (int kind = 0; kind < 3; ++kind) {
        const auto found = g_changeTimes.find(std::to_string(kind));
        if (found == g_changeTimes.end())
            continue;
        char worst[32];
        std::snprintf(worst, sizeof worst, "%.1f", found->second.longest);
        PrintFigure(std::string("a file ") + kinds[kind] + " by another program until painted"
                + entries + ", marks set (median; worst " + worst + " ms)",
            found->second.median, "ms", "one listing anew", bench.milliseconds("ListFolderFiles"),
            "within 20 ms");
    }
    Shared().window.reset();
    platform::ResetShellNamespace();
    return ran ? 0 : 1;
}
