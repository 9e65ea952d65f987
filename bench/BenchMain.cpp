#include "BenchMain.h"

#include <QCollator>
#include <QLocale>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <numeric>

BenchMain::BenchMain(int& argc, char** argv)
    : m_argc(argc)
    , m_argv(argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    m_application = std::make_unique<QApplication>(m_argc, m_argv);
    // The program's users are Japanese; the measurement must not depend on the machine's.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    benchmark::Initialize(&m_argc, m_argv);
}

BenchMain::~BenchMain()
{
    benchmark::Shutdown();
}

bool BenchMain::run()
{
    if (benchmark::ReportUnrecognizedArguments(m_argc, m_argv))
        return false;
    benchmark::RunSpecifiedBenchmarks();
    return true;
}

std::size_t LiveHeapBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TimeFigures Summarize(std::vector<double>& times)
{
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    return { times[times.size() / 2], times[times.size() * 99 / 100], times.back() };
}

std::vector<int> PlainCollatorKeySort(const std::vector<std::string>& names)
{
    QCollator collator { QLocale() };
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const std::string& name : names)
        keys.push_back(collator.sortKey(
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded()));
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(
        order.begin(), order.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
    return order;
}
