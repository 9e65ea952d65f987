// Listing folders of 100,000 and 1,000,000 files into the file list view, sorted by name, until
// painted: by its path, and as a user gets there, a click on the folder in the tree of a fresh
// process of the example window; and leaving such a folder for a small one. Beside it in the
// same run the physical limit (a bare readdir plus stat of the folder, in a fresh process of
// its own beside the fresh click) and Qt's own peer (QFileSystemModel in a QTreeView showing
// the same folder).

#include "BenchMain.h"
#include "FileBrowser.h"
#include "app/Application.h"
#include "core/FileSearch.h"
#include "platform/Shell.h"
#include "shell/FileListViewRuviz.h"
#include "shell/FolderTreeView.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const clickChild = "--click-child=";
const char* const readdirChild = "--readdir-child=";

// The folder of the run's folders: the bench folders (desk, home, program), the big folders
// on its desktop, where a fresh window's tree shows them at once.
const std::string& BaseFolder()
{
    static const QTemporaryDir base;
    static const std::string path = base.path().toStdString() + "/";
    return path;
}

std::string FolderName(int count)
{
    return "files" + std::to_string(count);
}

// The folders of the run: count empty files of a few kinds, each folder made once.
const std::string& BenchFolder(int count)
{
    static std::map<int, std::string> folders;
    std::string& path = folders[count];
    if (!path.empty())
        return path;
    path = BaseFolder() + "desk/" + FolderName(count);
    ::mkdir(path.c_str(), 0755);
    const char* extensions[] = { ".png", ".jpg", ".bmp", ".txt" };
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/CAP%07d%s",
            static_cast<int>((static_cast<long long>(i) * 7919) % count), extensions[i % 4]);
        const int fd = ::open((path + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    return path;
}

// The physical limit: every entry's name and status.
std::size_t ReaddirStat(const std::string& folder)
{
    DIR* directory = ::opendir(folder.c_str());
    const int fd = ::dirfd(directory);
    std::size_t entries = 0;
    while (const dirent* entry = ::readdir(directory)) {
        struct stat info;
        if (::fstatat(fd, entry->d_name, &info, 0) == 0)
            ++entries;
    }
    ::closedir(directory);
    return entries;
}

void BM_ReaddirStat(benchmark::State& state)
{
    const std::string& folder = BenchFolder(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReaddirStat(folder));
}

// The platform's file search alone, as the listing walks the folder.
void BM_FileSearch(benchmark::State& state)
{
    const std::string pattern = BenchFolder(static_cast<int>(state.range(0))) + "/*.*";
    for (auto _ : state) {
        platform::TSearchRec rec;
        std::size_t entries = 0;
        for (int result = platform::FindFirst(pattern, 0x39, rec); result == 0;
             result = platform::FindNext(rec))
            ++entries;
        platform::FindClose(rec);
        benchmark::DoNotOptimize(entries);
    }
}

// A view as a user sees it: the report style, sorted by name, shown.
void ShowSortedByName(TFileListViewRuviz& view)
{
    view.setViewStyle(vsReport);
    view.resize(800, 600);
    view.show();
    view.setSortType(stFileName);
}

// Times a listing until painted, with readdir plus stat measured between the listings as well,
// so that the ratio holds even on a machine whose speed drifts during the run.
template <typename Listing>
void TimeBesideReaddirStat(benchmark::State& state, const TFileListViewRuviz& view,
    const std::string& folder, Listing list)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration listing {}, limit {};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        list();
        view.ReportView()->viewport()->repaint();
        QApplication::processEvents();
        listing += Clock::now() - start;
        state.PauseTiming();
        const Clock::time_point limitStart = Clock::now();
        benchmark::DoNotOptimize(ReaddirStat(folder));
        limit += Clock::now() - limitStart;
        state.ResumeTiming();
    }
    state.counters["x_readdir_stat"]
        = std::chrono::duration<double>(listing) / std::chrono::duration<double>(limit);
    state.counters["rows"] = view.ItemCount();
    if (view.ItemCount() != state.range(0))
        state.SkipWithError("not every file was listed");
}

void BM_FileListViewListDirectory(benchmark::State& state)
{
    const std::string& folder = BenchFolder(static_cast<int>(state.range(0)));
    TFileListViewRuviz view;
    ShowSortedByName(view);
    view.setDirectory(folder);
    view.ListDirectory(); // the kinds of file are known from here on, as in a running program
    QApplication::processEvents();
    const std::size_t lookups = platform::ShellMimeLookupCount();
    TimeBesideReaddirStat(state, view, folder, [&] { view.ListDirectory(); });
    state.counters["mime_lookups"]
        = static_cast<double>(platform::ShellMimeLookupCount() - lookups);
}

// The path a user takes, in a fresh process: the example window of a folder tree beside the
// file list view, shown with the bench desktop in the tree, and a click on the big folder's
// node until the view has painted its rows. The time from the press to that paint comes back
// on the standard output.
int RunClickChild(int argc, char** argv)
{
    const std::string base = argv[1] + std::strlen(clickChild);
    const int count = std::atoi(argv[2]);
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    SetUpApplication(application);
    UseBenchFolders(base);
    FileBrowser window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    TFolderTreeViewRuviz* tree = window.tree();
    QTreeWidgetItem* node = tree->FindChild(tree->topLevelItem(0), FolderName(count));
    if (!node)
        return 1;
    tree->scrollToItem(node);
    QApplication::processEvents();
    window.repaint();
    QApplication::processEvents();
    TFileListViewRuviz* list = window.list();
    // The click lists the folder before it returns, so the paint after it shows the rows.
    const double ms = ClickUntilPainted(
        tree->viewport(), tree->visualItemRect(node).center(), list->ReportView()->viewport());
    if (ms < 0 || list->ItemCount() != count
        || list->Directory() != base + "desk/" + FolderName(count))
        return 1;
    std::printf("%.3f\n", ms);
    std::fflush(stdout);
    // What the process holds goes with it, as it does when a user closes the window.
    std::_Exit(0);
}

// The limit in a fresh process of its own: the time of readdir plus stat alone.
int RunReaddirChild(char** argv)
{
    const std::string folder = argv[1] + std::strlen(readdirChild);
    const double started = MonotonicMs();
    const std::size_t entries = ReaddirStat(folder);
    const double ms = MonotonicMs() - started;
    if (entries == 0)
        return 1;
    std::printf("%.3f\n", ms);
    return 0;
}

// Each repetition starts both children, the limit first, so that the ratio holds even on a
// machine whose speed drifts during the run. The kernel's caches of the folder are as warm
// for both (every earlier repetition read it); each process starts with nothing of its own.
std::map<std::string, std::vector<double>> g_fresh;

void BM_FreshClickInTheTree(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string& folder = BenchFolder(count);
    const std::string size = std::to_string(count);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    for (auto _ : state) {
        const FreshProcess limit = RunFreshProcess(self, { readdirChild + folder });
        const FreshProcess click = RunFreshProcess(self, { clickChild + BaseFolder(), size });
        if (!limit.ok || !click.ok) {
            state.SkipWithError("a fresh process failed");
            return;
        }
        const double clickMs = std::atof(click.output.c_str());
        g_fresh["limit " + size].push_back(std::atof(limit.output.c_str()));
        g_fresh["click " + size].push_back(clickMs);
        state.SetIterationTime(clickMs / 1e3);
    }
}

// The longest stall of the window after leaving the big folder, while its rows are freed: the
// window repaints as fast as it can for a second, and the longest turn of its event loop counts.
std::map<std::string, TimeFigures> g_stalls;

// Leaving the big folder for one of 20 files, until painted (goal: 100 ms).
void BM_FileListViewLeavingTheBigFolder(benchmark::State& state)
{
    static QTemporaryDir small;
    for (int i = 0; i < 20; ++i) {
        const std::string name = small.path().toStdString() + "/f" + std::to_string(i);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    TFileListViewRuviz view;
    ShowSortedByName(view);
    using Clock = std::chrono::steady_clock;
    std::vector<double> stalls;
    for (auto _ : state) {
        state.PauseTiming();
        view.setDirectory(BenchFolder(static_cast<int>(state.range(0))));
        view.ListDirectory();
        QApplication::processEvents();
        state.ResumeTiming();
        view.setDirectory(small.path().toStdString());
        view.ListDirectory();
        view.ReportView()->viewport()->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        double longest = 0;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(1);
        while (Clock::now() < end) {
            const Clock::time_point turn = Clock::now();
            view.ReportView()->viewport()->repaint();
            QApplication::processEvents();
            // A window's painting and layout take blocks of this size now and then, and a
            // request of it is what makes the heap first gather every small block freed into
            // it: the freeze that freeing the old rows on the heap caused.
            std::vector<char> scratch(16 * 1024);
            benchmark::DoNotOptimize(scratch.data());
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(Clock::now() - turn).count());
        }
        stalls.push_back(longest);
        state.ResumeTiming();
    }
    state.counters["rows"] = view.ItemCount();
    g_stalls[std::to_string(state.range(0))] = Summarize(stalls);
}

void BM_QFileSystemModelTreeView(benchmark::State& state)
{
    const QString folder = QString::fromStdString(BenchFolder(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        QFileSystemModel model;
        QTreeView view;
        view.resize(800, 600);
        QEventLoop loop;
        QObject::connect(&model, &QFileSystemModel::directoryLoaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        view.setModel(&model);
        view.setRootIndex(model.setRootPath(folder));
        view.sortByColumn(0, Qt::AscendingOrder);
        view.setSortingEnabled(true);
        view.show();
        loop.exec();
        // The model sorts after a short delay; the rows are shown once it has.
        QApplication::processEvents();
        view.viewport()->repaint();
        state.counters["rows"] = model.rowCount(view.rootIndex());
    }
}

} // namespace

// 100,000 files, and 1,000,000 for the paths a user takes.
BENCHMARK(BM_ReaddirStat)->Unit(benchmark::kMillisecond)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_FileSearch)->Unit(benchmark::kMillisecond)->Arg(100000);
BENCHMARK(BM_FileListViewListDirectory)->Unit(benchmark::kMillisecond)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_FreshClickInTheTree)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Arg(100000)
    ->Arg(1000000);
BENCHMARK(BM_FileListViewLeavingTheBigFolder)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Arg(100000);
BENCHMARK(BM_FileListViewLeavingTheBigFolder)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Arg(1000000);
BENCHMARK(BM_QFileSystemModelTreeView)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(100000);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strncmp(argv[1], clickChild, std::strlen(clickChild)) == 0)
        return RunClickChild(argc, argv);
    if (argc == 2 && std::strncmp(argv[1], readdirChild, std::strlen(readdirChild)) == 0)
        return RunReaddirChild(argv);
    BenchMain bench(argc, argv);
    UseBenchFolders(BaseFolder());
    const bool ran = bench.run();
    for (const char* files : { "100000", "1000000" }) {
        const std::string of = std::string(" of ") + files;
        // The limit is readdir plus stat measured between the listings, as the ratio is.
        const std::string run = std::string("BM_FileListViewListDirectory/") + files;
        const double listing = bench.milliseconds(run);
        const double ratio = bench.counter(run, "x_readdir_stat");
        PrintFigure("listing by path" + of + " until painted", listing, "ms", "readdir+stat",
            ratio > 0 ? listing / ratio : 0, "within 1.5x");
        std::vector<double>& clicks = g_fresh[std::string("click ") + files];
        std::vector<double>& limits = g_fresh[std::string("limit ") + files];
        const TimeFigures click = Summarize(clicks);
        const TimeFigures limit = Summarize(limits);
        PrintFigure("a click on a folder" + of + " in the tree of a fresh window until the list "
                + "is painted (median)",
            click.median, "ms", "readdir+stat in a fresh process", limit.median, "within 1.5x");
        PrintFigure("a click on a folder" + of + " in the tree of a fresh window until the list "
                + "is painted (worst)",
            click.longest, "ms", "readdir+stat in a fresh process", limit.longest, "within 1.5x");
        PrintFigure("leaving a folder" + of + " for one of 20, until painted",
            bench.milliseconds(std::string("BM_FileListViewLeavingTheBigFolder/") + files), "ms",
            "", 0, "within 100 ms at 1000000");
    }
    if (const auto found = g_stalls.find("1000000"); found != g_stalls.end()) {
        char median[32];
        std::snprintf(median, sizeof median, "%.1f", found->second.median);
        PrintFigure(
            std::string("longest UI stall in the second after leaving a folder of 1000000, ")
                + "the worst of 50 (median " + median + " ms)",
            found->second.longest, "ms", "", 0, "within 50 ms");
    }
    PrintFigure("QFileSystemModel in a QTreeView of 100000",
        bench.milliseconds("BM_QFileSystemModelTreeView/100000"), "ms", "readdir+stat",
        bench.milliseconds("BM_ReaddirStat/100000"), "");
    return ran ? 0 : 1;
}
