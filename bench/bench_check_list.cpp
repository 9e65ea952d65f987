// The main window's check list with 100,000 files (--entries=N for another count): listing a
// folder until the list is painted, beside a bare readdir of the same folder; the first sort by
// name and by extension after a listing, beside a plain QCollator key sort of the same names
// (keys built included); the memory the list holds after ten listings and sorts, from the live
// heap and the resident size; marking all and inverting until the list has painted, beside
// setting as many bytes and painting the list once.

#include "BenchMain.h"
#include "app/CheckList.h"
#include "app/renfile.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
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
    std::unique_ptr<TSekvaname> window;

    Fixture()
    {
        const std::string base = root.path().toStdString() + "/";
        files = base + "files/";
        empty = base + "empty/";
        for (const char* folder : { "files", "empty" })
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
    add("TenListingsAndSorts", TenListingsAndSorts)->Iterations(1);
    add("FillAndPaint", FillAndPaint)->UseManualTime();
    add("MarkAllOrClear", MarkButton<&TSekvaname::mkbtn1Click>)->UseManualTime();
    add("InvertMarks", MarkButton<&TSekvaname::mkbtn2Click>)->UseManualTime();
    const bool ran = bench.run();

    const std::string entries = " of " + std::to_string(g_count);
    PrintFigure("listing" + entries + " until painted", bench.milliseconds("ListFolderFiles"), "ms",
        "bare readdir", bench.milliseconds("BareReaddir"), "");
    PrintFigure("first sort by name" + entries, bench.milliseconds("SortByName"), "ms",
        "plain QCollator key sort", bench.milliseconds("PlainKeySort"), "within 1.3x");
    PrintFigure("first sort by extension" + entries, bench.milliseconds("SortByExt"), "ms",
        "plain QCollator key sort", bench.milliseconds("PlainKeySort"), "");
    PrintFigure("resident memory per entry after ten listings and sorts" + entries,
        bench.counter("TenListingsAndSorts", "resident_B_per_entry"), "B", "", 0, "at most 150 B");
    PrintFigure("live heap per entry after ten listings and sorts" + entries,
        bench.counter("TenListingsAndSorts", "live_B_per_entry"), "B", "", 0, "");
    PrintFigure("mark all" + entries + " until painted", bench.milliseconds("MarkAllOrClear"), "ms",
        "fill and paint", bench.milliseconds("FillAndPaint"), "within 20 ms at 1000000");
    PrintFigure("invert marks" + entries + " until painted", bench.milliseconds("InvertMarks"),
        "ms", "fill and paint", bench.milliseconds("FillAndPaint"), "");

    Shared().window.reset();
    platform::ResetShellNamespace();
    return ran ? 0 : 1;
}
