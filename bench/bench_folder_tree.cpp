// Expanding a folder of 10,000 subfolders in the folder tree, beside a bare readdir + stat of
// the same folder (the physical limit) and Qt's QFileSystemModel with a QTreeView loading it
// (the usual Qt peer), all in the same run.

#include "BenchMain.h"
#include "platform/Shell.h"
#include "shell/FolderTreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int subfolderCount = 10000;

struct Fixture {
    QTemporaryDir dir;
    std::string desktop;
    std::string big;

    Fixture()
    {
        desktop = dir.path().toStdString() + "/desk";
        big = desktop + "/big";
        ::mkdir(desktop.c_str(), 0755);
        ::mkdir(big.c_str(), 0755);
        // Names in no particular order, so that the tree's sort has work to do.
        for (int i = 0; i < subfolderCount; ++i) {
            const unsigned scrambled = (static_cast<unsigned>(i) * 7919u) % 100000u;
            const std::string name
                = big + "/Folder" + std::to_string(scrambled) + (i % 3 ? "a" : "B");
            ::mkdir(name.c_str(), 0755);
        }
        platform::ShellNamespace space;
        space.desktopFolder = desktop;
        space.homeFolder = dir.path().toStdString();
        space.drives = { { "ファイルシステム (/)", "/", false } };
        platform::SetShellNamespaceForTests(space);
    }
};

Fixture* fixture = nullptr;
std::map<std::string, double> medians; // milliseconds by benchmark

void Record(const std::string& name, std::vector<double>& times)
{
    if (!times.empty())
        medians[name] = Summarize(times).median;
}

void BM_ReaddirStat(benchmark::State& state)
{
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int folders = 0;
        DIR* dir = ::opendir(fixture->big.c_str());
        while (const dirent* entry = ::readdir(dir)) {
            struct stat info { };
            if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode))
                ++folders;
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(folders);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
    }
    Record("readdir+stat", times);
}

void BM_QFileSystemModelTreeView(benchmark::State& state)
{
    std::vector<double> times;
    const QString big = QString::fromStdString(fixture->big);
    for (auto _ : state) {
        QFileSystemModel model;
        model.setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
        QTreeView view;
        view.setModel(&model);
        view.resize(300, 600);
        view.show();
        QElapsedTimer timer;
        timer.start();
        const QModelIndex index = model.setRootPath(big);
        view.setRootIndex(index.parent());
        view.expand(index);
        while (model.rowCount(index) < subfolderCount && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        if (model.rowCount(index) < subfolderCount)
            state.SkipWithError("QFileSystemModel did not load the folder");
    }
    Record("QFileSystemModel+QTreeView", times);
}

void BM_FolderTreeExpand(benchmark::State& state)
{
    std::vector<double> times;
    for (auto _ : state) {
        TFolderTreeViewRuviz tree;
        tree.resize(300, 600);
        tree.show();
        QCoreApplication::processEvents();
        QTreeWidgetItem* big = nullptr;
        for (int i = 0; i < tree.topLevelItem(0)->childCount(); ++i)
            if (TFolderTreeViewRuviz::NodeText(tree.topLevelItem(0)->child(i)) == "big")
                big = tree.topLevelItem(0)->child(i);
        if (!big) {
            state.SkipWithError("no node for the folder");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        big->setExpanded(true);
        QCoreApplication::processEvents();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        if (big->childCount() != subfolderCount)
            state.SkipWithError("the tree did not show every subfolder");
    }
    Record("folder tree", times);
}

// Start-up: a fresh process that shows a folder tree and paints it once, beside one that shows
// a bare Qt window (goal: within 2 times the bare window).
const char* const startUpChild = "--start-up-child=";

void BM_StartUp(benchmark::State& state, const char* window)
{
    const QString program = QCoreApplication::applicationFilePath();
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int result
            = QProcess::execute(program, { QString::fromLatin1(startUpChild) + window });
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(times.back() / 1000);
        if (result != 0) {
            state.SkipWithError("the child did not start");
            break;
        }
    }
    Record(std::string("start-up: ") + window, times);
}

int RunStartUpChild(int argc, char** argv, const std::string& window)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    std::unique_ptr<QWidget> shown;
    if (window == "tree")
        shown = std::make_unique<TFolderTreeViewRuviz>();
    else
        shown = std::make_unique<QWidget>();
    shown->resize(300, 600);
    shown->show();
    shown->repaint();
    QCoreApplication::processEvents();
    return 0;
}

BENCHMARK_CAPTURE(BM_StartUp, bare, "bare")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_StartUp, tree, "tree")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_ReaddirStat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_QFileSystemModelTreeView)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_FolderTreeExpand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strncmp(argv[1], startUpChild, std::strlen(startUpChild)) == 0)
        return RunStartUpChild(argc, argv, argv[1] + std::strlen(startUpChild));
    BenchMain bench(argc, argv);
    Fixture data;
    fixture = &data;
    if (!bench.run())
        return 1;

    if (medians.count("readdir+stat") && medians.count("folder tree")) {
        const double limit = medians["readdir+stat"];
        std::printf("\nMedians for %d subfolders (ms):\n", subfolderCount);
        for (const auto& [name, ms] : medians)
            if (name.rfind("start-up", 0) != 0)
                std::printf("  %-28s %8.2f  (%.1fx readdir+stat)\n", name.c_str(), ms, ms / limit);
        std::printf("Goal: folder tree faster than QFileSystemModel+QTreeView and within 5x "
                    "readdir+stat.\n");
    }
    if (medians.count("start-up: bare") && medians.count("start-up: tree"))
        std::printf("Start-up to the first painted window: folder tree %.1f ms, bare Qt window "
                    "%.1f ms (%.2fx; goal: 2x)\n",
            medians["start-up: tree"], medians["start-up: bare"],
            medians["start-up: tree"] / medians["start-up: bare"]);
    const auto median = [](const char* name) { return medians.count(name) ? medians[name] : 0.0; };
    const std::string subfolders = " of " + std::to_string(subfolderCount) + " subfolders";
    PrintFigure("folder tree expanding a folder" + subfolders, median("folder tree"), "ms",
        "readdir+stat", median("readdir+stat"), "within 5x");
    PrintFigure("QFileSystemModel+QTreeView expanding a folder" + subfolders,
        median("QFileSystemModel+QTreeView"), "ms", "readdir+stat", median("readdir+stat"), "");
    PrintFigure("start-up to the first painted tree", median("start-up: tree"), "ms",
        "bare Qt window", median("start-up: bare"), "within 2x");
    platform::ResetShellNamespace();
    return 0;
}
