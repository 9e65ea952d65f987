// The journal history on the users' path. The program as a user starts it, a fresh process
// until its window is first painted, with the 50 kept journals of runs of 100,000 files each
// undone (the history that makes the finding of the run to undo read most), and after a run of
// 1,000,000 and its undo, beside a fresh start without journals; the undo of 1,000 files from
// the window's button, with that history and without; and the time from the button until the
// confirmation box of an undo of 1,000,000 files, beside a bare read of its journal's bytes and
// a statx of each of its names. Median and worst of the repetitions.

#include "BenchMain.h"
#include "app/Application.h"
#include "app/rendialog.h"
#include "app/renfile.h"
#include "core/FileRename.h"
#include "core/RenameRun.h"
#include "core/RunJournal.h"
#include "platform/Shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int historyJournals = 50;
constexpr int historyRenames = 100000;
constexpr int undoFiles = 1000;
constexpr int bigUndoFiles = 1000000;

std::string name(const char* pattern, int i)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, i);
    return buffer;
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

void emptyFolder(const std::string& folder)
{
    for (const std::string& entry : entriesOf(folder))
        ::unlink((folder + "/" + entry).c_str());
}

// Writes a journal as a run writes it: its header, one rename a line, the closing record.
class JournalWriter {
public:
    JournalWriter(const std::string& path, const std::string& folder, const std::string& undoes)
        : m_file(std::fopen(path.c_str(), "w"))
    {
        struct stat info { };
        if (::stat(folder.c_str(), &info) != 0) {
            info.st_dev = 2049;
            info.st_ino = 1234567;
        }
        add("zezizuvoz-journal 2");
        add("folder " + platform::EscapeJournalField(folder) + " " + std::to_string(info.st_dev)
            + " " + std::to_string(info.st_ino) + " 0 1");
        add("time 1766000000");
        add("pid 4242");
        if (!undoes.empty())
            add("undoes " + undoes);
    }
    ~JournalWriter()
    {
        add("end done");
        std::fclose(m_file);
    }
    void rename(const std::string& from, const std::string& to, const struct stat& info)
    {
        const long long modified
            = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000ll + info.st_mtim.tv_nsec;
        add("R " + from + " " + to + " " + std::to_string(info.st_dev) + " "
            + std::to_string(info.st_ino) + " " + std::to_string(info.st_size) + " "
            + std::to_string(modified) + " 0");
    }

private:
    void add(const std::string& record)
    {
        const std::string line = platform::SealJournalLine(m_chain, record);
        std::fwrite(line.data(), 1, line.size(), m_file);
    }
    std::FILE* m_file;
    std::uint32_t m_chain = 0;
};

// The kept history: runs of 100,000 files, each undone (settled, with the undo's own journal
// after it), oldest first and older than any run the benchmark makes.
void makeHistory(const std::string& folder, int journals, int renames)
{
    ::mkdir(folder.c_str(), 0700);
    struct stat info { };
    info.st_dev = 2049;
    info.st_size = 1000;
    const std::uint64_t first = 1700000000000000000ull;
    for (int pair = 0; pair < journals / 2; ++pair) {
        const std::string run = std::to_string(first + 2 * pair) + "-4242";
        const std::string undo = std::to_string(first + 2 * pair + 1) + "-4242";
        {
            JournalWriter journal(folder + "/" + run + ".settled.journal", "/gone", {});
            for (int i = 0; i < renames; ++i) {
                info.st_ino = static_cast<ino_t>(1000000 + i);
                journal.rename(name("CAP%08d.BMP", i), name("scene%05d.BMP", i), info);
            }
        }
        JournalWriter journal(folder + "/" + undo + ".journal", "/gone", run);
        for (int i = renames - 1; i >= 0; --i) {
            info.st_ino = static_cast<ino_t>(1000000 + i);
            journal.rename(name("scene%05d.BMP", i), name("CAP%08d.BMP", i), info);
        }
    }
}

// The journal folder under state, holding links to the history's journals or nothing.
void setJournals(const std::string& journals, const std::string& history, bool withHistory)
{
    emptyFolder(journals);
    if (!withHistory || history.empty())
        return;
    for (const std::string& entry : entriesOf(history))
        ::link((history + "/" + entry).c_str(), (journals + "/" + entry).c_str());
}

struct Paths {
    std::string base; // the bench folders: desk, home, program
    std::string state; // XDG_STATE_HOME of the window
    std::string journals; // its journal folder
    std::string history; // the kept history, linked into journals where wanted
    std::string bigHistory; // one run of 1,000,000 and its undo
};
Paths* paths = nullptr;

std::map<std::string, std::vector<double>> times;

void record(benchmark::State& state, const std::string& what, double ms)
{
    state.SetIterationTime(ms / 1e3);
    times[what].push_back(ms);
}

// A fresh start of the program as a user starts it with the journals of history (none when
// empty), named what, until its window is first painted.
void startUp(benchmark::State& state, const std::string& history, const std::string& what)
{
    setJournals(paths->journals, history, true);
    const std::string program = UsersProgramIn(paths->base + "program");
    const Environment environment = UsersEnvironment(paths->base);
    for (auto _ : state) {
        const std::optional<FirstPaint> paint
            = StartUntilFirstPaint(program, {}, environment, "undobtn.enabled");
        if (!paint || paint->answer != "false") {
            state.SkipWithError("the program did not paint its window as expected");
            break;
        }
        record(state, what, paint->milliseconds);
        times[what + " resident"].push_back(static_cast<double>(paint->peakResidentBytes) / 1e6);
    }
}

// A run of count files in folder as the window's run journals it, untimed.
void journaledRun(const std::string& folder, int count)
{
    [[maybe_unused]] auto entered = platform::ChDir(folder);
    platform::RunRecorder journal(folder, {});
    std::string oldName, newName;
    int answer = 0;
    for (int i = 0; i < count; ++i)
        renaming::RenameOne(
            name("CAP%08d.BMP", i), name("scene%05d.BMP", i), { oldName, newName, answer },
            [&] { answer = 2; }, {}, &journal);
    journal.End(false);
}

// Answers the confirmation box of the undo when it shows: yes, or no after noting the time.
void answerWhenShown(bool yes, double* shownAt)
{
    QTimer::singleShot(0, [yes, shownAt] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            answerWhenShown(yes, shownAt);
            return;
        }
        if (shownAt)
            *shownAt = MonotonicMs();
        QAbstractButton* answer = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
        (answer ? answer : box->buttons().first())->click();
    });
}

TSekvaname* window = nullptr;

void showFolder(const std::string& folder)
{
    CurDir = folder;
    CurPath = folder + "/";
    window->ListFolderFiles(CurPath);
    window->UpdateUndoButton();
}

void undoFromWindow(benchmark::State& state, bool withHistory)
{
    const std::string what = withHistory ? "undo with history" : "undo without";
    for (auto _ : state) {
        setJournals(paths->journals, paths->history, withHistory);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        for (int i = 0; i < undoFiles; ++i)
            ::close(::open((folder + "/" + name("CAP%08d.BMP", i)).c_str(),
                O_WRONLY | O_CREAT | O_EXCL, 0644));
        journaledRun(folder, undoFiles);
        showFolder(folder);
        answerWhenShown(true, nullptr);
        const double started = MonotonicMs();
        window->undobtnClick();
        record(state, what, MonotonicMs() - started);
        if (::access((folder + "/" + name("CAP%08d.BMP", undoFiles - 1)).c_str(), F_OK) != 0) {
            state.SkipWithError("the run was not undone");
            break;
        }
    }
    showFolder({});
}

// The folder of the run of 1,000,000, made once: its files under their new names and the run's
// journal, newest beside the history. Short names, so that the journal stays within the size
// that every version reads.
struct BigRun {
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString();
    std::string journal;
    std::vector<std::string> names;

    BigRun()
    {
        setJournals(paths->journals, paths->history, true);
        journal = paths->journals + "/1800000000000000000-4242.journal";
        JournalWriter writer(journal, folder, {});
        names.reserve(bigUndoFiles);
        struct stat info { };
        for (int i = 0; i < bigUndoFiles; ++i) {
            names.push_back(name("S%06d", i));
            const int fd = ::open((folder + "/" + names.back()).c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ::fstat(fd, &info);
            ::close(fd);
            writer.rename(name("C%06d", i), names.back(), info);
        }
    }
};
std::unique_ptr<BigRun> bigRun;

void bigRunMade()
{
    if (!bigRun)
        bigRun = std::make_unique<BigRun>();
}

void bigUndoConfirmation(benchmark::State& state)
{
    bigRunMade();
    struct stat info { };
    if (::stat(bigRun->journal.c_str(), &info) == 0)
        state.counters["journal_MB"] = static_cast<double>(info.st_size) / 1e6;
    for (auto _ : state) {
        double shownAt = 0;
        answerWhenShown(false, &shownAt);
        const double started = MonotonicMs();
        window->undobtnClick();
        if (shownAt == 0) {
            state.SkipWithError("no confirmation box");
            break;
        }
        record(state, "big undo confirmation", shownAt - started);
    }
}

// The limit: the journal's bytes read and a statx of each name the undo would take back.
void bigUndoBare(benchmark::State& state)
{
    bigRunMade();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        const double started = MonotonicMs();
        const int fd = ::open(bigRun->journal.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t lines = 0;
        for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
            for (ssize_t at = 0; at < got; ++at)
                lines += buffer[static_cast<std::size_t>(at)] == '\n' ? 1 : 0;
        ::close(fd);
        const int folder = ::open(bigRun->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct statx found { };
        std::size_t present = 0;
        for (const std::string& entry : bigRun->names)
            present += ::statx(folder, entry.c_str(), AT_SYMLINK_NOFOLLOW,
                           STATX_BASIC_STATS | STATX_BTIME, &found)
                    == 0
                ? 1
                : 0;
        ::close(folder);
        record(state, "big undo bare", MonotonicMs() - started);
        if (present != bigRun->names.size() || lines < present)
            state.SkipWithError("the files are not there");
    }
}

double median(const std::string& what)
{
    std::vector<double>& found = times[what];
    return Summarize(found).median;
}

double worst(const std::string& what)
{
    std::vector<double>& found = times[what];
    return Summarize(found).longest;
}

void printFigures()
{
    const std::string history = " with " + std::to_string(historyJournals) + " journals of "
        + std::to_string(historyRenames);
    for (const char* figure : { "median", "worst" }) {
        const bool isMedian = std::strcmp(figure, "median") == 0;
        const auto of
            = [&](const std::string& what) { return isMedian ? median(what) : worst(what); };
        const std::string tail = std::string(" (") + figure + ")";
        PrintFigure("start-up to the first painted window" + history + tail,
            of("start-up with history"), "ms", "fresh start without journals",
            of("start-up without"), "within 1.2x");
        PrintFigure("peak resident memory at start" + history + tail,
            of("start-up with history resident"), "MB", "without journals",
            of("start-up without resident"), "independent of the journals");
        PrintFigure("start-up to the first painted window after a run of "
                + std::to_string(bigUndoFiles) + " and its undo" + tail,
            of("start-up after a big run"), "ms", "fresh start without journals",
            of("start-up without"), "within 1.2x");
        PrintFigure("peak resident memory at start after a run of " + std::to_string(bigUndoFiles)
                + " and its undo" + tail,
            of("start-up after a big run resident"), "MB", "without journals",
            of("start-up without resident"), "independent of the journals");
        PrintFigure("undo of " + std::to_string(undoFiles) + " from the window" + history + tail,
            of("undo with history"), "ms", "the same undo without journals", of("undo without"),
            "within 1.2x");
        PrintFigure(
            "undo of " + std::to_string(bigUndoFiles) + " until its confirmation box" + tail,
            of("big undo confirmation"), "ms", "journal read and statx of its names",
            of("big undo bare"), "");
    }
}

} // namespace

int main(int argc, char** argv)
{
    BenchMain bench(argc, argv);
    QTemporaryDir base;
    Paths where;
    where.base = base.path().toStdString() + "/";
    where.state = where.base + "state";
    where.journals = where.state + "/zezizuvoz/journal";
    where.history = where.base + "history";
    for (const std::string& folder : { where.state, where.state + "/zezizuvoz", where.journals })
        ::mkdir(folder.c_str(), 0700);
    UseBenchFolders(where.base);
    ::setenv("XDG_STATE_HOME", where.state.c_str(), 1);
    where.bigHistory = where.base + "big-history";
    makeHistory(where.history, historyJournals, historyRenames);
    makeHistory(where.bigHistory, 2, bigUndoFiles);
    paths = &where;

    TSekvaname shown;
    Trendiag dialog(&shown);
    window = &shown;

    const std::pair<const char*, std::string> starts[] = { { "without", {} },
        { "with history", where.history }, { "after a big run", where.bigHistory } };
    for (const auto& [what, history] : starts) {
        benchmark::RegisterBenchmark((std::string("StartUp ") + what).c_str(),
            [what, history](benchmark::State& state) {
                startUp(state, history, std::string("start-up ") + what);
            })
            ->Iterations(10)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const bool withHistory : { false, true }) {
        benchmark::RegisterBenchmark(withHistory ? "UndoWithHistory" : "UndoWithout",
            [withHistory](benchmark::State& state) { undoFromWindow(state, withHistory); })
            ->Iterations(10)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BigUndoBare", bigUndoBare)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BigUndoConfirmation", bigUndoConfirmation)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    if (!bench.run())
        return 1;
    printFigures();
    bigRun.reset();
    platform::ResetShellNamespace();
    return 0;
}
