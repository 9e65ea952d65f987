// The batch mode as a script runs it: zezizuvoz rename --apply over many files, from the
// process's start to its end, beside the bare loop of fstatat and renameat2 of the same renames;
// and a dry run of a few files beside a process that only starts Qt Core and lists the folder.

#include "BenchMain.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Handed to posix_spawn as it stands at each start, so the variables that main sets and removes
// hold for the children.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> OldNames(int count)
{
    std::vector<std::string> names;
    char buffer[32];
    for (int i = 0; i < count; ++i) {
        // Eight digits, padded with zeros: 7 gives CAP00000007.BMP.
        std::snprintf(buffer, sizeof buffer, "CAP%08d.BMP", i);
        names.emplace_back(buffer);
    }
    return names;
}

// What --keep back --chars 5 --text scene makes of each name.
std::string NewName(const std::string& old)
{
    // Drops "CAP" and the first three digits: CAP00000007.BMP becomes scene00007.BMP. Five digits
    // remain, so the new names are distinct for up to 100000 files, which is main's default count.
    return "scene" + old.substr(6);
}

// A temporary folder of empty files, open as a descriptor so that names are resolved relative to
// it. The destructor closes the descriptor first; dir then removes the folder and what is left in
// it.
struct Folder {
    explicit Folder(const std::vector<std::string>& names)
    {
        fd = ::open(path().c_str(), O_RDONLY | O_DIRECTORY);
        for (const std::string& name : names)
            ::close(::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    }
    ~Folder() { ::close(fd); }
    std::string path() const { return dir.path().toStdString(); }
    // With renamed, looks for the new names in place of the old ones; one missing file is enough
    // for false.
    bool Holds(const std::vector<std::string>& names, bool renamed) const
    {
        struct stat info { };
        for (const std::string& name : names)
            if (::fstatat(fd, (renamed ? NewName(name) : name).c_str(), &info, 0) != 0)
                return false;
        return true;
    }
    QTemporaryDir dir;
    int fd = -1;
};

// The fastest seconds by name, written by Record and read by Summary once the benchmarks have run.
std::map<std::string, double> g_seconds;

void Record(benchmark::State& state, const std::string& name, double seconds)
{
    // The benchmarks are registered with manual time, so this value is what the library reports
    // for the iteration; making the files stays out of it.
    state.SetIterationTime(seconds);
    auto [it, added] = g_seconds.emplace(name, seconds);
    if (!added && seconds < it->second)
        it->second = seconds;
}

// Runs words[0] with the rest as its arguments, its output thrown away; the seconds it took
// from the start to its end, or a negative number when it failed.
double TimeProcess(std::vector<std::string> words)
{
    // Points into the strings of words, which is taken by value so that they are writable and live
    // until the child has been started.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    // The first word must be a path, as posix_spawn does not search PATH. The file actions were
    // prepared before the clock started and are not timed.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A child ended by a signal counts as failed, as does an exit code other than 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BareLoop(benchmark::State& state)
{
    const std::vector<std::string> names = OldNames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Renaming uses the files up, so each iteration needs a new folder, built before the clock
        // starts.
        const Folder folder(names);
        struct stat info { };
        const auto start = Clock::now();
        for (const std::string& name : names) {
            const std::string target = NewName(name);
            // Looks for the target first and leaves the file alone if it exists. RENAME_NOREPLACE
            // then makes the kernel refuse a target that appeared in between.
            if (::fstatat(folder.fd, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            ::renameat2(folder.fd, name.c_str(), folder.fd, target.c_str(), RENAME_NOREPLACE);
        }
        Record(state, "bare", std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void BatchApply(benchmark::State& state)
{
    const std::vector<std::string> names = OldNames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const Folder folder(names);
        const double seconds = TimeProcess({ ZEZ_PROGRAM, "rename", "--keep", "back", "--chars",
            "5", "--text", "scene", "--apply", folder.path() });
        // An exit code of 0 is not enough: the new names must be there too, or a run that renamed
        // nothing would pass for a very fast one. The check comes after the timing.
        if (seconds < 0 || !folder.Holds(names, true)) {
            state.SkipWithError("the batch run failed");
            return;
        }
        Record(state, "apply", seconds);
    }
}

// A start is a few milliseconds: the fastest of many tells the start-up, not the machine's
// load.
template <typename Start> void MeasureStart(benchmark::State& state, const char* name, Start start)
{
    const std::vector<std::string> names = OldNames(10);
    // One folder serves every start, since the measured programs are expected to leave the names
    // alone; the check after the loop confirms it.
    const Folder folder(names);
    for (auto _ : state) {
        double best = 1e9;
        // With three iterations this makes 60 starts, of which Record keeps the single fastest.
        for (int i = 0; i < 20; ++i) {
            const double seconds = start(folder);
            if (seconds < 0) {
                state.SkipWithError("the process failed");
                return;
            }
            best = std::min(best, seconds);
        }
        Record(state, name, best);
    }
    if (!folder.Holds(names, false))
        state.SkipWithError("a dry run renamed files");
}

void DryRun(benchmark::State& state)
{
    // Without --apply the names must stay as they are, which MeasureStart checks at its end.
    MeasureStart(state, "dry run", [](const Folder& folder) {
        return TimeProcess({ ZEZ_PROGRAM, "rename", "--serial", "shot", folder.path() });
    });
}

void QtCoreListing(benchmark::State& state)
{
    MeasureStart(state, "qt core", [](const Folder& folder) {
        return TimeProcess({ ZEZ_QTCORE_LISTER, folder.path() });
    });
}

void Summary(int count)
{
    // Converts seconds to milliseconds. A benchmark that the filter left out gives 0, for which
    // PrintFigure prints no row, or no ratio when it is the limit.
    const auto figure = [](const char* name) {
        const auto found = g_seconds.find(name);
        return found == g_seconds.end() ? 0.0 : found->second * 1e3;
    };
    std::printf("\nthe batch mode beside its limits (best of the iterations):\n");
    std::printf("  rename --apply of %d: %8.1f ms, bare loop %8.1f ms\n", count, figure("apply"),
        figure("bare"));
    std::printf("  dry run of 10: %8.2f ms, Qt Core listing %8.2f ms\n", figure("dry run"),
        figure("qt core"));
    PrintFigure("rename --apply of " + std::to_string(count) + ", process start to exit",
        figure("apply"), "ms", "bare renameat2 loop", figure("bare"), "1.3x");
    PrintFigure("dry run of 10 files, process start to exit", figure("dry run"), "ms",
        "Qt Core start and listing", figure("qt core"), "2x");
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first because it takes --entries out of the command line, which the count below relies
    // on.
    BenchMain bench(argc, argv);
    const int count = bench.entries(100000);
    // The journals of the runs go to a folder of the benchmark's own, not the user's.
    const QTemporaryDir state;
    ::setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // The count reaches the function as state.range(0). The iterations are fixed at three, since
    // otherwise the library would choose how often the whole folder is built again.
    benchmark::RegisterBenchmark("BareLoop", BareLoop)
        ->Arg(count)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BatchApply", BatchApply)
        ->Arg(count)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DryRun", DryRun)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("QtCoreListing", QtCoreListing)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    // False means an argument was not understood and nothing ran, so there are no figures to sum
    // up.
    if (!bench.run())
        return 1;
    Summary(count);
    return 0;
}
