#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
