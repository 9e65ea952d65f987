// A run that resolves chains and cycles, from the window with its journal: a shift of numbered
// files by one (every file waits for the next), and a reversed list renumbered (every pair of
// files swaps names through a temporary name). Each beside the physical limit measured in the
// same run: a bare loop of the same renameat2 calls in a safe order, three for each swap.

#include "BenchMain.h"
#include "app/CheckList.h"
#include "app/SpinEdit.h"
#include "app/rendialog.h"
#include "app/renfile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string shot(int number)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "shot%06d.bmp", number);
    return buffer;
}

// A fresh folder holding shot000001.bmp to shot<count>.bmp; removed with the object.
struct Folder {
    explicit Folder(int count)
    {
        fd = ::open(dir.path().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
        for (int number = 1; number <= count; ++number)
            ::close(::openat(fd, shot(number).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    }
    ~Folder() { ::close(fd); }
    bool Holds(int first, int count) const
    {
        struct stat info { };
        for (int number = first; number < first + count; ++number)
            if (::fstatat(fd, shot(number).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return false;
        return true;
    }
    QTemporaryDir dir;
    int fd = -1;
};

int renameNoReplace(int fd, const std::string& from, const std::string& to)
{
    return ::renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE);
}

// The shift by one from the end, each name free at its turn.
void BareShift(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Folder folder(count);
        const auto start = Clock::now();
        for (int number = count; number >= 1; --number)
            renameNoReplace(folder.fd, shot(number), shot(number + 1));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!folder.Holds(2, count))
            state.SkipWithError("the files were not renamed");
    }
}

// Each pair of the reversed list swaps through a temporary name: three renames.
void BareSwaps(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Folder folder(count);
        const auto start = Clock::now();
        for (int number = 1; number <= count / 2; ++number) {
            const std::string first = shot(number);
            const std::string second = shot(count + 1 - number);
            renameNoReplace(folder.fd, first, ".swap");
            renameNoReplace(folder.fd, second, first);
            renameNoReplace(folder.fd, ".swap", second);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!folder.Holds(1, count))
            state.SkipWithError("the files were not renamed");
    }
}

enum class Job { Shift, Swaps, FreeNames };

// The serial tab's button with the option on: the list in name order (shifted from 2) or in
// reverse (renumbered from 1, so every pair swaps); for comparison, the option off and names
// that are all free (numbered past the files), the run's own cost.
void Window(benchmark::State& state, Job job)
{
    const bool swaps = job == Job::Swaps;
    const int first = job == Job::Shift ? 2 : job == Job::Swaps ? 1 : 200001;
    char previous[PATH_MAX];
    if (!::getcwd(previous, sizeof previous))
        previous[0] = '\0';
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir settings;
    TSekvaname::SetSettingsFolders(
        settings.path().toStdString() + "/", settings.path().toStdString() + "/");
    TSekvaname window;
    Trendiag dialog;
    window.chainchk->setChecked(job != Job::FreeNames);
    window.PageControl1->setCurrentIndex(1);
    window.fedit2->setText(QStringLiteral("shot"));
    window.zcnt2->setValue(6);
    window.zcnt3->setValue(first);
    if (window.spbtn3->isChecked() != swaps)
        window.spbtn3->click();
    for (auto _ : state) {
        Folder folder(count);
        CurDir = folder.dir.path().toStdString();
        CurPath = CurDir + "/";
        window.ListFolderFiles(CurPath);
        window.mkbtn1Click();
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        const auto start = Clock::now();
        window.goren2->click();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!folder.Holds(first, count))
            state.SkipWithError("the files were not renamed");
    }
    ::chdir(previous);
}

void Summary(const BenchMain& bench)
{
    const std::pair<const char*, const char*> pairs[] = {
        { "WindowShift", "BareShift" },
        { "WindowSwaps", "BareSwaps" },
        { "WindowFreeNames", "BareShift" },
    };
    const char* words[][2] = { { "WindowShift", "shift by one from the window" },
        { "WindowSwaps", "swaps from the window" },
        { "WindowFreeNames", "the option off, free names, from the window" },
        { "BareShift", "bare shift" }, { "BareSwaps", "bare swaps" } };
    const auto wordsOf = [&](const std::string& name) {
        for (const auto& [key, text] : words)
            if (name == key)
                return std::string(text);
        return name;
    };
    for (const auto& [run, bare] : pairs) {
        const std::string size = "/100000";
        PrintFigure("chain-safe run, " + wordsOf(run) + " of 100000",
            bench.milliseconds(run + size), "ms", wordsOf(bare) + " loop",
            bench.milliseconds(bare + size),
            std::string(run) == "WindowFreeNames" ? "" : "within 1.3x");
    }
}

} // namespace

int main(int argc, char** argv)
{
    BenchMain bench(argc, argv);
    // The journals of the runs go to a folder of the benchmark's own, not the user's.
    const QTemporaryDir state;
    ::setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
    constexpr int count = 100000;
    const auto add = [](const char* name, auto function) {
        benchmark::RegisterBenchmark(name, function)
            ->Arg(count)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("BareShift", BareShift);
    add("WindowShift", [](benchmark::State& state) { Window(state, Job::Shift); });
    add("WindowFreeNames", [](benchmark::State& state) { Window(state, Job::FreeNames); });
    add("BareSwaps", BareSwaps);
    add("WindowSwaps", [](benchmark::State& state) { Window(state, Job::Swaps); });
    if (!bench.run())
        return 1;
    Summary(bench);
    return 0;
}
