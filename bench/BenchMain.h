#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;
class QPoint;

/// The one set-up of every benchmark program: an offscreen Qt application (unless the caller
/// chose a platform) in the program's Japanese locale, so that no figure depends on the
/// machine's display or locale, and the benchmark library's flags read from the command line.
/// Make it first in main; register benchmarks and build fixtures after it, then call run().
/// A program that scales takes its number of entries from --entries=N.
class BenchMain {
public:
    BenchMain(int& argc, char** argv);
    ~BenchMain();
    BenchMain(const BenchMain&) = delete;
    BenchMain& operator=(const BenchMain&) = delete;

    /// The number of entries the command line asked for, else fallback.
    int entries(int fallback) const { return m_entries > 0 ? m_entries : fallback; }
    /// Runs the benchmarks the flags select; false when an argument was not understood.
    bool run();
    /// The real time per iteration of a benchmark that ran ("Name" or "Name/arguments"), in
    /// milliseconds, the fastest of its repetitions; 0 when it did not run.
    double milliseconds(const std::string& name) const;
    /// A counter of a benchmark that ran, from its fastest repetition; 0 when it did not run or
    /// set no such counter.
    double counter(const std::string& name, const std::string& counter) const;

private:
    int& m_argc;
    char** m_argv;
    int m_entries = 0;
    std::unique_ptr<QApplication> m_application;
    std::map<std::string, double> m_milliseconds;
    std::map<std::string, std::map<std::string, double>> m_counters;
};

/// Prints one row of the table of figures: what was measured, its figure beside the limit
/// measured in the same run with their ratio (none when limitName is empty), and the goal.
/// A figure of 0 (a benchmark that did not run) prints nothing.
/// scripts/bench-table.sh collects these rows from every benchmark's output.
void PrintFigure(const std::string& what, double figure, const std::string& unit,
    const std::string& limitName, double limit, const std::string& goal);

/// Makes the folders "desk", "home" and "program" in base (a folder ending in "/") and points
/// the desktop, the home folder and the program's settings there: a benchmark's main window
/// never reads or writes the user's own. platform::ResetShellNamespace() undoes the first two.
void UseBenchFolders(const std::string& base);

/// The bytes the allocator has handed out and not got back (mallinfo2's live heap).
std::size_t LiveHeapBytes();
/// The process's resident size in bytes, as the system counts it.
std::size_t ResidentBytes();

/// The memory of the process at one moment, taken after what earlier benchmarks freed went
/// back to the system, so that a later figure counts only what was allocated and kept since.
struct MemoryBaseline {
    MemoryBaseline();
    /// Sets the counters live_B_per_entry and resident_B_per_entry of what the process holds
    /// now beyond the baseline, and resident_MB, the whole process's resident size.
    void count(benchmark::State& state, double entries) const;

    std::size_t live = 0;
    std::size_t resident = 0;
};

/// The middle, the 99th percentile and the longest of a benchmark's times.
struct TimeFigures {
    double median = 0;
    double slowest = 0;
    double longest = 0;
};
/// The figures of times (sorted in place); all zero when there are none.
TimeFigures Summarize(std::vector<double>& times);

/// The fastest fair sort by name: QCollator's own keys of the case-folded names, built and
/// sorted through an index, with nothing of the program's in between. Returns the order.
std::vector<int> PlainCollatorKeySort(const std::vector<std::string>& names);

/// CLOCK_MONOTONIC in milliseconds: the clock that a fresh process and its parent share.
double MonotonicMs();

/// Variables set for a fresh process beside this process's own environment.
using Environment = std::vector<std::pair<std::string, std::string>>;

/// A fresh process run to its end: what it wrote on its standard output, and MonotonicMs()
/// just before it was started. ok is false when it did not start or did not exit with 0.
struct FreshProcess {
    bool ok = false;
    double startedMs = 0;
    std::string output;
};
FreshProcess RunFreshProcess(const std::string& program, const std::vector<std::string>& arguments,
    const Environment& environment = {});

/// A fresh process of a Qt program until its first window has been painted and flushed, as a
/// probe preloaded into it reports (and ends the process there): the milliseconds from just
/// before it was started, its peak resident memory until then, and the property that ask
/// names as "objectName.property" of an object in the painted window. None when the program
/// did not paint a window.
struct FirstPaint {
    double milliseconds = 0;
    std::size_t peakResidentBytes = 0;
    std::string answer;
};
std::optional<FirstPaint> StartUntilFirstPaint(const std::string& program,
    const std::vector<std::string>& arguments, const Environment& environment = {},
    const std::string& ask = {});

/// The program as a user starts it (zezizuvoz, which becomes its window program) linked into
/// folder, so that the settings file it keeps beside itself is the benchmark's; its path.
/// Empty when it cannot be placed there.
std::string UsersProgramIn(const std::string& folder);
/// A bare Qt Widgets program that opens one window of the main window's size and paints it.
std::string BareQtWindowProgram();
/// The environment of the user's program in a fresh process: home, configuration (its
/// desktop folder desk) and state (the journals) under base (a folder ending in "/", with the
/// folders of UseBenchFolders), the machine's caches kept.
Environment UsersEnvironment(const std::string& base);

/// A real click of the left button at point of widget (a view's viewport), timed from just
/// before the press until painted has been painted after it, and so flushed to the screen;
/// in milliseconds, or -1 when nothing was painted within 30 s.
double ClickUntilPainted(QWidget* widget, const QPoint& point, QWidget* painted);
