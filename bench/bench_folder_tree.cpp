// The folder tree on the users' path, each repetition a fresh process. Expanding a folder of
// 10,000 subfolders: the main window's tree, a real click on the folder's expand button until
// the tree has painted its children, beside a bare readdir + stat of the same folder (the
// physical limit, measured just before in each repetition) and Qt's QFileSystemModel with a
// QTreeView loading it (the usual Qt peer), all in the same run. Start-up: the program as a user
// starts it, from the process's start until its first window has been painted, beside a bare Qt
// Widgets program that opens one window. Median and worst of the repetitions.

#include "BenchMain.h"
#include "app/Application.h"
#include "app/renfile.h"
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
const char* const expandChild = "--expand-child=";

struct Fixture {
    QTemporaryDir dir;
    std::string base = dir.path().toStdString() + "/";
    std::string big = base + "desk/big";

    Fixture()
    {
        UseBenchFolders(base);
        ::mkdir(big.c_str(), 0755);
        // Names in no particular order, so that the tree's sort has work to do.
        for (int i = 0; i < subfolderCount; ++i) {
            const unsigned scrambled = (static_cast<unsigned>(i) * 7919u) % 100000u;
            const std::string name
                = big + "/Folder" + std::to_string(scrambled) + (i % 3 ? "a" : "B");
            ::mkdir(name.c_str(), 0755);
        }
    }
};

Fixture* fixture = nullptr;
std::map<std::string, std::vector<double>> times; // milliseconds by what was measured

void record(benchmark::State& state, const std::string& what, double ms)
{
    state.SetIterationTime(ms / 1e3);
    times[what].push_back(ms);
}

// The physical limit: the folder's entries read and each looked at once; in milliseconds.
double readdirStat(const std::string& folder)
{
    const double started = MonotonicMs();
    int folders = 0;
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* entry = ::readdir(dir)) {
        struct stat info { };
        if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode))
            ++folders;
    }
    ::closedir(dir);
    benchmark::DoNotOptimize(folders);
    return MonotonicMs() - started;
}

void BM_QFileSystemModelTreeView(benchmark::State& state)
{
    const QString big = QString::fromStdString(fixture->big);
    for (auto _ : state) {
        QFileSystemModel model;
        model.setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
        QTreeView view;
        view.setModel(&model);
        view.resize(300, 600);
        view.show();
        times["readdir+stat"].push_back(readdirStat(fixture->big));
        const double started = MonotonicMs();
        const QModelIndex index = model.setRootPath(big);
        view.setRootIndex(index.parent());
        view.expand(index);
        while (model.rowCount(index) < subfolderCount && MonotonicMs() - started < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        record(state, "QFileSystemModel+QTreeView", MonotonicMs() - started);
        if (model.rowCount(index) < subfolderCount)
            state.SkipWithError("QFileSystemModel did not load the folder");
    }
}

// A fresh process of the main window (untimed until its tree has painted), whose tree's node
// of the big folder is expanded by a click on its button; prints the time until painted.
int runExpandChild(int argc, char** argv)
{
    const std::string base = argv[1] + std::strlen(expandChild);
    QApplication application(argc, argv);
    SetUpApplication(application);
    UseBenchFolders(base);
    TSekvaname window;
    TFolderTreeViewRuviz* tree = window.SysTree;
    QTreeWidgetItem* big = nullptr;
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
        if (TFolderTreeViewRuviz::NodeText(tree->topLevelItem(0)->child(i)) == "big")
            big = tree->topLevelItem(0)->child(i);
    if (!big)
        return 1;
    tree->scrollToItem(big);
    window.repaint();
    QCoreApplication::processEvents();
    const QRect node = tree->visualItemRect(big);
    const QPoint button(node.left() - tree->indentation() / 2, node.center().y());
    // The limit just before, in the same process, so that the machine's load of the moment
    // weighs on both alike.
    const double limit = readdirStat(base + "desk/big");
    const double ms = ClickUntilPainted(tree->viewport(), button, tree->viewport());
    std::printf("expanded %.3f %d %.3f\n", ms, big->isExpanded() ? big->childCount() : -1, limit);
    std::fflush(stdout);
    std::_Exit(0);
}

void BM_FolderTreeExpand(benchmark::State& state)
{
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    for (auto _ : state) {
        const FreshProcess child = RunFreshProcess(self, { expandChild + fixture->base });
        double ms = -1, limit = 0;
        int children = 0;
        if (!child.ok
            || std::sscanf(child.output.c_str(), "expanded %lf %d %lf", &ms, &children, &limit) != 3
            || ms < 0 || children != subfolderCount) {
            state.SkipWithError("the tree did not show every subfolder after the click");
            break;
        }
        record(state, "folder tree", ms);
        times["readdir+stat beside the click"].push_back(limit);
    }
}

// The user's program and the bare Qt program, each a fresh process until its first paint.
void BM_StartUp(benchmark::State& state, bool users)
{
    const std::string program
        = users ? UsersProgramIn(fixture->base + "program") : BareQtWindowProgram();
    const Environment environment = UsersEnvironment(fixture->base);
    // One start untimed, so that no figure counts the first read of the programs' files.
    StartUntilFirstPaint(program, {}, environment);
    for (auto _ : state) {
        const std::optional<FirstPaint> paint = StartUntilFirstPaint(program, {}, environment);
        if (!paint) {
            state.SkipWithError("the program did not paint its window");
            break;
        }
        record(state, users ? "start-up: program" : "start-up: bare", paint->milliseconds);
    }
}

BENCHMARK_CAPTURE(BM_StartUp, bare, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_StartUp, program, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_QFileSystemModelTreeView)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_FolderTreeExpand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strncmp(argv[1], expandChild, std::strlen(expandChild)) == 0)
        return runExpandChild(argc, argv);
    BenchMain bench(argc, argv);
    Fixture data;
    fixture = &data;
    if (!bench.run())
        return 1;

    const std::string subfolders = " of " + std::to_string(subfolderCount) + " subfolders";
    for (const bool median : { true, false }) {
        const auto of = [&](const std::string& what) {
            const TimeFigures figures = Summarize(times[what]);
            return median ? figures.median : figures.longest;
        };
        const std::string tail = median ? " (median)" : " (worst)";
        PrintFigure("folder tree expanding a folder" + subfolders + " by a click" + tail,
            of("folder tree"), "ms", "readdir+stat", of("readdir+stat beside the click"),
            "within 2x");
        PrintFigure("QFileSystemModel+QTreeView expanding a folder" + subfolders + tail,
            of("QFileSystemModel+QTreeView"), "ms", "readdir+stat", of("readdir+stat"), "");
        PrintFigure("start-up of the program to its first painted window" + tail,
            of("start-up: program"), "ms", "bare Qt window", of("start-up: bare"), "within 1.5x");
    }
    platform::ResetShellNamespace();
    return 0;
}
