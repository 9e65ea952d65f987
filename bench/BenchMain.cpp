/*
 * Sets up a benchmark process, keeps the fastest time of each benchmark and gives the fixtures
 * their tools for folders, memory, child processes and clicks. BenchMain strips the command line
 * in stages, then run() hands its two maps to a reporter that fills them as results arrive;
 * milliseconds() and counter() read them afterwards. A missing result is 0 along this path, and
 * PrintFigure drops it. The start-up time of a fresh process is the child's own clock reading less
 * the one the parent took before starting it.
 */
#include "BenchMain.h"
#include "app/renfile.h"
#include "platform/Shell.h"

#include <QCollator>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>

namespace {

// The console's output, and each run's time kept for the figures printed after the run: the
// fastest of the repetitions, as the least disturbed by the rest of the machine.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    // Both maps belong to BenchMain, so the figures outlive this reporter, which is a local of
    // run(). Colour codes go to a terminal only, which keeps redirected output plain.
    KeepingReporter(std::map<std::string, double>& milliseconds,
        std::map<std::string, std::map<std::string, double>>& counters)
        : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None)
        , m_milliseconds(milliseconds)
        , m_counters(counters)
    {
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates such as a mean or median over repetitions arrive here too; only single,
            // successful runs may compete for the fastest.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // The multiplier is units per second: 1e6 for microseconds gives a factor of 1e-3, so
            // 2500 us is kept as 2.5 ms.
            const double toMilliseconds = 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const benchmark::BenchmarkName& name = run.run_name;
            // Made of the function name and arguments alone, without the library's suffixes for
            // iterations or manual time: BareLoop with Arg(100000) is kept as "BareLoop/100000".
            const std::string key = name.function_name + (name.args.empty() ? "" : "/" + name.args);
            const double milliseconds = run.GetAdjustedRealTime() * toMilliseconds;
            // emplace leaves an existing time as it is. A repetition that is no faster stops below
            // before its counters are copied, so it cannot overwrite those of the fastest.
            const auto [kept, first] = m_milliseconds.emplace(key, milliseconds);
            if (!first && milliseconds >= kept->second)
                continue;
            kept->second = milliseconds;
            for (const auto& [counter, value] : run.counters)
                m_counters[key][counter] = value.value;
        }
    }

private:
    std::map<std::string, double>& m_milliseconds;
    std::map<std::string, std::map<std::string, double>>& m_counters;
};

} // namespace

BenchMain::BenchMain(int& argc, char** argv)
    : m_argc(argc)
    , m_argv(argv)
{
    // Has to come before the QApplication is made, which chooses its platform plugin then.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (int i = 1; i < m_argc; ++i) {
        if (std::strncmp(m_argv[i], "--entries=", 10) != 0)
            continue;
        // atoi gives 0 for text that is no number, and entries() then takes its fallback.
        m_entries = std::atoi(m_argv[i] + 10);
        // Closes the gap and moves the ending null pointer along: { prog, --entries=500, --x, null
        // } becomes { prog, --x, null, null } with m_argc 2. Left in, the flag would make run()
        // refuse the command line.
        for (int j = i; j < m_argc; ++j)
            m_argv[j] = m_argv[j + 1];
        --m_argc;
        break;
    }
    // Qt takes its own flags out of m_argv here and benchmark::Initialize takes the library's
    // below, so run() finds only what neither knew. QApplication keeps a reference to m_argc, so
    // the caller's variable must outlive it.
    m_application = std::make_unique<QApplication>(m_argc, m_argv);
    // The program's users are Japanese; the measurement must not depend on the machine's.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    benchmark::Initialize(&m_argc, m_argv);
}

BenchMain::~BenchMain()
{
    // Runs before the members are destroyed, so the application still exists while the library
    // shuts down.
    benchmark::Shutdown();
}

bool BenchMain::run()
{
    if (benchmark::ReportUnrecognizedArguments(m_argc, m_argv))
        return false;
    KeepingReporter reporter(m_milliseconds, m_counters);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return true;
}

double BenchMain::milliseconds(const std::string& name) const
{
    const auto found = m_milliseconds.find(name);
    return found == m_milliseconds.end() ? 0 : found->second;
}

double BenchMain::counter(const std::string& name, const std::string& counter) const
{
    const auto found = m_counters.find(name);
    if (found == m_counters.end())
        return 0;
    const auto value = found->second.find(counter);
    return value == found->second.end() ? 0 : value->second;
}

void PrintFigure(const std::string& what, double figure, const std::string& unit,
    const std::string& limitName, double limit, const std::string& goal)
{
    // A benchmark that the filter left out, or that failed, has no row.
    if (figure <= 0)
        return;
    // The empty cells keep the columns in place. A limit of 0 means that its benchmark did not
    // run, and there is nothing to divide by; 130 beside a limit of 100 prints 1.30x.
    if (limitName.empty() || limit <= 0)
        std::printf(
            "figure | %s | %.4g %s | | | | %s\n", what.c_str(), figure, unit.c_str(), goal.c_str());
    else
        std::printf("figure | %s | %.4g %s | %s | %.4g %s | %.2fx | %s\n", what.c_str(), figure,
            unit.c_str(), limitName.c_str(), limit, unit.c_str(), figure / limit, goal.c_str());
    std::fflush(stdout);
}

void UseBenchFolders(const std::string& base)
{
    // A folder that already exists makes mkdir fail, which is ignored, and is used with what it
    // holds.
    for (const char* folder : { "desk", "home", "program" })
        ::mkdir((base + folder).c_str(), 0755);
    platform::ShellNamespace space;
    space.desktopFolder = base + "desk";
    space.homeFolder = base + "home";
    platform::SetShellNamespaceForTests(space);
    TSekvaname::SetSettingsFolders(base + "program/", base + "program/");
}

MemoryBaseline::MemoryBaseline()
{
    ::malloc_trim(0);
    live = LiveHeapBytes();
    resident = ResidentBytes();
}

void MemoryBaseline::count(benchmark::State& state, double entries) const
{
    const double liveNow = static_cast<double>(LiveHeapBytes());
    const double residentNow = static_cast<double>(ResidentBytes());
    // Subtracted as doubles because the process may hold less than at the baseline, which would
    // wrap round in std::size_t. entries must not be 0.
    state.counters["live_B_per_entry"] = (liveNow - static_cast<double>(live)) / entries;
    state.counters["resident_B_per_entry"]
        = (residentNow - static_cast<double>(resident)) / entries;
    state.counters["resident_MB"] = residentNow / 1e6;
}

std::size_t LiveHeapBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    // uordblks counts the blocks in use within the heap, hblkhd those mapped on their own; large
    // arrays often appear only in the second.
    return info.uordblks + info.hblkhd;
}

std::size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    // statm counts in pages: 1000 pages of 4096 bytes are 4096000 bytes. When the file cannot be
    // read, the result is 0.
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TimeFigures Summarize(std::vector<double>& times)
{
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    // For 1000 times these are the elements 500, 990 and 999. An even count takes the upper of the
    // two middle times, not their mean.
    return { times[times.size() / 2], times[times.size() * 99 / 100], times.back() };
}

std::vector<int> PlainCollatorKeySort(const std::vector<std::string>& names)
{
    // Uses the default locale, which BenchMain has set to Japanese, so it must be made first.
    QCollator collator { QLocale() };
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const std::string& name : names)
        keys.push_back(collator.sortKey(
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded()));
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    // Only the indices move, while the keys stay where they were built. Names with equal keys come
    // in no fixed order, as std::sort is not stable.
    std::sort(
        order.begin(), order.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
    return order;
}

double MonotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

FreshProcess RunFreshProcess(const std::string& program, const std::vector<std::string>& arguments,
    const Environment& environment)
{
    QProcess child;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // insert replaces a variable of the same name, so the caller's values win over the inherited
    // ones.
    for (const auto& [name, value] : environment)
        variables.insert(QString::fromStdString(name), QString::fromStdString(value));
    child.setProcessEnvironment(variables);
    child.setStandardErrorFile(QProcess::nullDevice());
    QStringList words;
    for (const std::string& argument : arguments)
        words.append(QString::fromStdString(argument));
    FreshProcess run;
    run.startedMs = MonotonicMs();
    child.start(QString::fromStdString(program), words);
    // Waits without a time limit, so a child that never ends holds up the benchmark. False also
    // covers a program that could not be started.
    const bool ended = child.waitForFinished(-1);
    run.output = child.readAllStandardOutput().toStdString();
    run.ok = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    return run;
}

std::optional<FirstPaint> StartUntilFirstPaint(const std::string& program,
    const std::vector<std::string>& arguments, const Environment& environment,
    const std::string& ask)
{
    Environment probed = environment;
    probed.emplace_back("LD_PRELOAD", ZEZ_FIRST_PAINT_PROBE);
    probed.emplace_back("ZEZ_FIRST_PAINT_ASK", ask);
    const FreshProcess run = RunFreshProcess(program, arguments, probed);
    // Searched from the end, because the program may have written output of its own before the
    // probe's report.
    const std::size_t report = run.output.rfind("first-paint ");
    if (!run.ok || report == std::string::npos)
        return std::nullopt;
    double paintedMs = 0;
    FirstPaint paint;
    char answer[256] = {};
    // The two numbers are required but the answer is not: with an empty ask the probe writes
    // nothing after them, and the zeroed buffer gives an empty string. The width of 255 leaves
    // room for the ending null.
    if (std::sscanf(run.output.c_str() + report, "first-paint %lf %zu %255s", &paintedMs,
            &paint.peakResidentBytes, answer)
        < 2)
        return std::nullopt;
    paint.milliseconds = paintedMs - run.startedMs;
    paint.answer = answer;
    return paint;
}

std::string UsersProgramIn(const std::string& folder)
{
    ::mkdir(folder.c_str(), 0755);
    // Both are needed side by side, since the program the user starts looks for the window's
    // program in its own folder first.
    for (const std::string& program :
        { std::string(ZEZ_PROGRAM), std::string(ZEZ_WINDOW_PROGRAM) }) {
        const std::string placed = folder + "/" + program.substr(program.rfind('/') + 1);
        ::unlink(placed.c_str());
        // A hard link cannot cross file systems, so a copy is the second choice. Neither replaces
        // an existing file, which is why the old name is removed beforehand.
        if (::link(program.c_str(), placed.c_str()) != 0
            && !QFile::copy(QString::fromStdString(program), QString::fromStdString(placed)))
            return {};
    }
    return folder + "/" + std::string(ZEZ_PROGRAM).substr(std::string(ZEZ_PROGRAM).rfind('/') + 1);
}

std::string BareQtWindowProgram()
{
    return ZEZ_BARE_QT_WINDOW;
}

Environment UsersEnvironment(const std::string& base)
{
    for (const char* folder : { "config", "state" })
        ::mkdir((base + folder).c_str(), 0755);
    if (std::FILE* dirs = std::fopen((base + "config/user-dirs.dirs").c_str(), "w")) {
        std::fprintf(dirs, "XDG_DESKTOP_DIR=\"%sdesk\"\n", base.c_str());
        std::fclose(dirs);
    }
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // HOME changes below, and a cache folder derived from it would change too; naming the present
    // one keeps the child on caches already filled.
    const std::string caches = cache ? cache : std::string(home ? home : "/tmp") + "/.cache";
    return { { "HOME", base + "home" }, { "XDG_CONFIG_HOME", base + "config" },
        { "XDG_STATE_HOME", base + "state" }, { "XDG_CACHE_HOME", caches } };
}

namespace {

struct PaintCounter : QObject {
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The count rises before the widget handles its paint event, and returning false lets that
        // event go on to it.
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int paints = 0;
};

} // namespace

double ClickUntilPainted(QWidget* widget, const QPoint& point, QWidget* painted)
{
    const PaintCounter counter(painted);
    QElapsedTimer waited;
    const double started = MonotonicMs();
    waited.start();
    QTest::mouseClick(widget, Qt::LeftButton, {}, point);
    // processEvents returns only after the events it took up were handled, so the time read below
    // includes the painting itself and not just the arrival of its event.
    while (counter.paints == 0 && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return counter.paints == 0 ? -1 : MonotonicMs() - started;
}
