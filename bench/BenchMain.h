#pragma once

#include <QApplication>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

/// The one set-up of every benchmark program: an offscreen Qt application (unless the caller
/// chose a platform) in the program's Japanese locale, so that no figure depends on the
/// machine's display or locale, and the benchmark library's flags read from the command line.
/// Make it first in main; register benchmarks and build fixtures after it, then call run().
class BenchMain {
public:
    BenchMain(int& argc, char** argv);
    ~BenchMain();
    BenchMain(const BenchMain&) = delete;
    BenchMain& operator=(const BenchMain&) = delete;

    /// Runs the benchmarks the flags select; false when an argument was not understood.
    bool run();

private:
    int& m_argc;
    char** m_argv;
    std::unique_ptr<QApplication> m_application;
};

/// The bytes the allocator has handed out and not got back (mallinfo2's live heap).
std::size_t LiveHeapBytes();
/// The process's resident size in bytes, as the system counts it.
std::size_t ResidentBytes();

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
