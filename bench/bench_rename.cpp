// A rename run over many marked files without conflicts, with and without its journal, and the
// undo of such a run, beside the physical limit measured in the same run (a bare loop of fstatat
// and renameat2 with a folder descriptor, in the list's order and in the folder's own order, the
// faster of the two) and Debian's mmv and perl rename doing the same job where they are installed
// (at 1,000,000 files, beside the run; perl rename at 10,000 and 100,000 too).

#include "BenchMain.h"
#include "app/CheckList.h"
#include "app/rendialog.h"
#include "app/renfile.h"
#include "core/FileRename.h"
#include "core/NameRules.h"
#include "core/RenameRun.h"
#include "core/RunJournal.h"
#include "core/RunUndo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// CAP00000000.BMP ...: the run keeps seven digits from the back, as the bare loop and the peers
// do, so that the new names of 1,000,000 files are all free.
std::vector<std::string> OldNames(int count)
{
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    char buffer[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "CAP%08d.BMP", i);
        names.emplace_back(buffer);
    }
    return names;
}

std::vector<std::string> NewNames(const std::vector<std::string>& oldNames)
{
    std::vector<std::string> names;
    names.reserve(oldNames.size());
    for (const std::string& name : oldNames)
        names.push_back("scene" + name.substr(4));
    return names;
}

// A fresh folder holding the files; removed with the object.
struct Folder {
    explicit Folder(const std::vector<std::string>& names, const QString& base = QDir::tempPath())
        : dir(base + QStringLiteral("/bench-rename-XXXXXX"))
    {
        fd = ::open(dir.path().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
        for (const std::string& name : names)
            ::close(::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    }
    ~Folder() { ::close(fd); }
    bool Holds(const std::vector<std::string>& names) const
    {
        struct stat info { };
        for (const std::string& name : names) {
            if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return false;
        }
        return true;
    }
    QTemporaryDir dir;
    int fd = -1;
};

std::map<std::string, double> g_seconds; // best time of each benchmark, for the summary

void Record(benchmark::State& state, const std::string& name, double seconds)
{
    state.SetIterationTime(seconds);
    auto [it, added] = g_seconds.emplace(name, seconds);
    if (!added && seconds < it->second)
        it->second = seconds;
}

// Prepare runs untimed before each measured job.
template <typename Job, typename Prepare>
void Measure(benchmark::State& state, const std::string& name, Job job, Prepare prepare)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string> oldNames = OldNames(count);
    const std::vector<std::string> newNames = NewNames(oldNames);
    for (auto _ : state) {
        Folder folder(oldNames);
        prepare(folder);
        const auto start = Clock::now();
        job(folder, oldNames, newNames);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!folder.Holds(newNames))
            state.SkipWithError("the files were not renamed");
        Record(state, name + "/" + std::to_string(count), seconds);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

template <typename Job> void Measure(benchmark::State& state, const std::string& name, Job job)
{
    Measure(state, name, job, [](Folder&) {});
}

// The bare loop over the names in the given order of their indexes.
void RenameBare(const Folder& folder, const std::vector<std::string>& oldNames,
    const std::vector<std::string>& newNames, const std::vector<size_t>& order)
{
    struct stat info { };
    for (const size_t i : order) {
        if (::fstatat(folder.fd, newNames[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        ::renameat2(
            folder.fd, oldNames[i].c_str(), folder.fd, newNames[i].c_str(), RENAME_NOREPLACE);
    }
}

// The list's order: the names as the check list shows them sorted.
void BareLoop(benchmark::State& state)
{
    std::vector<size_t> order(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    Measure(state, "bare", [&](Folder& folder, const auto& oldNames, const auto& newNames) {
        RenameBare(folder, oldNames, newNames, order);
    });
}

// The folder's own order, as readdir gives it (read untimed before each loop): the file
// system may find its entries faster in the order it keeps them.
void BareLoopFolderOrder(benchmark::State& state)
{
    std::vector<size_t> order;
    Measure(
        state, "bare folder order",
        [&](Folder& folder, const auto& oldNames, const auto& newNames) {
            RenameBare(folder, oldNames, newNames, order);
        },
        [&](Folder& folder) {
            // Names are CAP followed by their index.
            order.clear();
            DIR* dir = ::fdopendir(::dup(folder.fd));
            while (const dirent* entry = ::readdir(dir)) {
                if (entry->d_name[0] == 'C')
                    order.push_back(std::stoul(entry->d_name + 3));
            }
            ::closedir(dir);
        });
}

// The rename run as a tab's button makes it, with the window's steps but no window; with
// journal, the run keeps its journal as the window's run does.
void RunRenames(const Folder& folder, const std::vector<std::string>& oldNames, bool journaled)
{
    [[maybe_unused]] auto entered = platform::ChDir(folder.dir.path().toStdString());
    names::NameOptions options;
    options.keepText = "scene";
    options.keepPlaces = 7;
    names::KeepPartRule rule(options);
    names::NameCounters counters;
    std::string oldName, newName;
    int diagAnswer = 0;
    platform::RunRecorder journal(folder.dir.path().toStdString(), {});
    renaming::RunSteps steps;
    steps.isMarked = [](int) { return true; };
    steps.caption = [&](int index) { return oldNames[static_cast<size_t>(index)]; };
    steps.renameOne = [&](const std::string& from, const std::string& to) {
        return renaming::RenameOne(
            from, to, { oldName, newName, diagAnswer }, [&] { diagAnswer = 2; }, {},
            journaled ? &journal : nullptr);
    };
    steps.progress = [](int, int) { return true; };
    steps.journal = journaled ? &journal : nullptr;
    const bool ended
        = renaming::RunRename(static_cast<int>(oldNames.size()), rule, counters, steps);
    journal.End(!ended);
}

void Run(benchmark::State& state, bool journaled)
{
    char previous[PATH_MAX];
    if (!::getcwd(previous, sizeof previous))
        previous[0] = '\0';
    Measure(state, journaled ? "journaled" : "run",
        [journaled](Folder& folder, const auto& oldNames, const auto&) {
            RunRenames(folder, oldNames, journaled);
        });
    [[maybe_unused]] auto restored = platform::ChDir(previous);
}

// The run that the undo button offers, taken as the window takes it before its question: read
// whole and owned, so that the undo after the question reads it no more.
std::optional<platform::JournalContents> RunToUndo()
{
    return platform::FindRunToUndo(true).run;
}

// The undo of a journaled run: the files start under the old names and are renamed (untimed),
// then the undo that takes them back is timed. The folder then holds the old names, which the
// measure checks as the new ones (they swap roles here).
void Undo(benchmark::State& state)
{
    char previous[PATH_MAX];
    if (!::getcwd(previous, sizeof previous))
        previous[0] = '\0';
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string> oldNames = OldNames(count);
    for (auto _ : state) {
        Folder folder(oldNames);
        RunRenames(folder, oldNames, true);
        const std::optional<platform::JournalContents> run = RunToUndo();
        const auto start = Clock::now();
        const platform::UndoOutcome outcome = platform::UndoRun(*run, {});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (outcome.undone != count || !folder.Holds(oldNames))
            state.SkipWithError("the run was not undone");
        Record(state, "undo/" + std::to_string(count), seconds);
    }
    state.SetItemsProcessed(state.iterations() * count);
    [[maybe_unused]] auto restored = platform::ChDir(previous);
}

// A case-only run (the third tab, upper case) over Cap00000000.Bmp ...: its undo beside the bare
// loop of the same renames. Undo looks at each name's spelling in the folder's listing, which
// it reads once per batch of names, not once per name.
std::vector<std::string> CaseNames(int count, bool upper)
{
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    char buffer[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, upper ? "CAP%08d.BMP" : "Cap%08d.Bmp", i);
        names.emplace_back(buffer);
    }
    return names;
}

void CaseBareLoop(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string> from = CaseNames(count, false);
    const std::vector<std::string> to = CaseNames(count, true);
    std::vector<size_t> order(from.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    for (auto _ : state) {
        Folder folder(from);
        const auto start = Clock::now();
        RenameBare(folder, from, to, order);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!folder.Holds(to))
            state.SkipWithError("the files were not renamed");
        Record(state, "case bare/" + std::to_string(count), seconds);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void CaseUndo(benchmark::State& state)
{
    char previous[PATH_MAX];
    if (!::getcwd(previous, sizeof previous))
        previous[0] = '\0';
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string> from = CaseNames(count, false);
    const std::vector<std::string> to = CaseNames(count, true);
    for (auto _ : state) {
        Folder folder(from);
        [[maybe_unused]] auto entered = platform::ChDir(folder.dir.path().toStdString());
        {
            platform::RunRecorder journal(folder.dir.path().toStdString(), {});
            std::string oldName, newName;
            int diagAnswer = 0;
            for (size_t i = 0; i < from.size(); ++i)
                renaming::RenameOne(
                    from[i], to[i], { oldName, newName, diagAnswer }, [&] { diagAnswer = 2; }, {},
                    &journal);
            journal.End(false);
        }
        const std::optional<platform::JournalContents> run = RunToUndo();
        const auto start = Clock::now();
        const platform::UndoOutcome outcome = platform::UndoRun(*run, {});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (outcome.undone != count || !folder.Holds(from))
            state.SkipWithError("the case-only run was not undone");
        Record(state, "case undo/" + std::to_string(count), seconds);
    }
    state.SetItemsProcessed(state.iterations() * count);
    [[maybe_unused]] auto restored = platform::ChDir(previous);
}

// The whole run of the first tab's button: confirmation, the run with RenameOne for every
// file, and the final listing of the folder.
void Window(benchmark::State& state)
{
    char previous[PATH_MAX];
    if (!::getcwd(previous, sizeof previous))
        previous[0] = '\0';
    QTemporaryDir settings;
    TSekvaname::SetSettingsFolders(
        settings.path().toStdString() + "/", settings.path().toStdString() + "/");
    TSekvaname window;
    Trendiag dialog;
    window.fedit1->setText(QStringLiteral("scene"));
    window.zcnt1->setValue(7);
    Measure(
        state, "window",
        [&](Folder&, const auto&, const auto&) {
            QTimer::singleShot(0, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::Yes)->click();
            });
            window.goren1->click();
        },
        [&](Folder& folder) {
            CurDir = folder.dir.path().toStdString();
            CurPath = CurDir + "/";
            window.ListFolderFiles(CurPath);
            window.mkbtn1Click();
        });
    [[maybe_unused]] auto restored = platform::ChDir(previous);
}

// A volume that the paired figures are measured on: its files and the journals both there.
struct Volume {
    std::string type; // as the figures name it
    QString base;
};

// The temporary folder's volume, and /dev/shm where it is a tmpfs of its own.
std::vector<Volume> VolumesToMeasure()
{
    const auto typeOf = [](const QString& path) -> std::string {
        struct statfs info { };
        if (::statfs(path.toLocal8Bit().constData(), &info) != 0)
            return {};
        if (info.f_type == EXT4_SUPER_MAGIC)
            return "ext4";
        if (info.f_type == TMPFS_MAGIC)
            return "tmpfs";
        return "other";
    };
    std::vector<Volume> volumes { { typeOf(QDir::tempPath()), QDir::tempPath() } };
    const QString shm = QStringLiteral("/dev/shm");
    if (volumes[0].type != "tmpfs" && typeOf(shm) == "tmpfs" && ::access("/dev/shm", W_OK) == 0)
        volumes.push_back({ "tmpfs", shm });
    return volumes;
}

// Another program that makes the same renames (CAP00000000.BMP to scene0000000.BMP ...), run as a
// process in the folder, from its Debian package where that is installed.
struct Peer {
    std::string name; // as the figures name it
    const char* program;
    QStringList arguments;
    bool namesOnInput; // reads the names to rename from its standard input
    const char* package;
};

const std::vector<Peer>& Peers()
{
    static const std::vector<Peer> peers {
        { "mmv", "/usr/bin/mmv", { QStringLiteral("CAP?*"), QStringLiteral("scene#2") }, false,
            "mmv" },
        { "perl rename", "/usr/bin/file-rename", { QStringLiteral("s/^CAP\\d/scene/") }, true,
            "rename" },
    };
    return peers;
}

const Peer& PerlRenamePeer()
{
    return Peers()[1];
}

bool IsInstalled(const Peer& peer)
{
    return ::access(peer.program, X_OK) == 0;
}

// The peers that are installed; a line for each that is not.
std::vector<Peer> InstalledPeers()
{
    std::vector<Peer> installed;
    for (const Peer& peer : Peers()) {
        if (IsInstalled(peer))
            installed.push_back(peer);
        else
            std::printf("peer %s left out: %s is not installed (Debian package %s)\n",
                peer.name.c_str(), peer.program, peer.package);
    }
    return installed;
}

void RunPeer(const Peer& peer, const Folder& folder, const std::vector<std::string>& oldNames)
{
    QProcess process;
    process.setWorkingDirectory(folder.dir.path());
    process.start(QString::fromLatin1(peer.program), peer.arguments);
    if (peer.namesOnInput) {
        QByteArray input;
        for (const std::string& name : oldNames)
            input.append(name.data(), static_cast<qsizetype>(name.size())).append('\n');
        process.write(input);
    }
    process.closeWriteChannel();
    process.waitForFinished(-1);
}

// The journaled run, or its undo, through the path the tab's button takes, beside the bare loop
// of the same renames and the peers' runs, each on a fresh folder of the volume in every
// repetition, one after the other in an order that turns from one repetition to the next, so
// that all meet the file system in the same state. The median and the worst of the repetitions
// are printed beside the bare loop's median; a peer's median beside the run's.
void Paired(
    benchmark::State& state, const Volume& volume, bool undo, const std::vector<Peer>& peers)
{
    char previous[PATH_MAX];
    if (!::getcwd(previous, sizeof previous))
        previous[0] = '\0';
    const QTemporaryDir journals(volume.base + QStringLiteral("/bench-journals-XXXXXX"));
    const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
    ::setenv("XDG_STATE_HOME", journals.path().toLocal8Bit().constData(), 1);
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string> oldNames = OldNames(count);
    const std::vector<std::string> newNames = NewNames(oldNames);
    std::vector<size_t> order(oldNames.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const std::vector<size_t> reverseOrder(order.rbegin(), order.rend());
    const auto seconds = [](Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // Turn 0 is the bare loop, 1 ours, then the peers.
    const auto turn = [&](std::size_t which) -> double {
        Folder folder(oldNames, volume.base);
        if (which == 0) {
            if (!undo) {
                const auto start = Clock::now();
                RenameBare(folder, oldNames, newNames, order);
                return seconds(start);
            }
            // The undo's bare loop makes the undo's renames, the new names back to the old in
            // the undo's order (the newest first), on a folder that went through the run as the
            // undo's did: a folder whose every entry was renamed once is not a fresh one.
            RenameBare(folder, oldNames, newNames, order);
            const auto start = Clock::now();
            RenameBare(folder, newNames, oldNames, reverseOrder);
            return seconds(start);
        }
        if (which > 1) {
            const auto start = Clock::now();
            RunPeer(peers[which - 2], folder, oldNames);
            const double taken = seconds(start);
            if (!folder.Holds(newNames))
                state.SkipWithError((peers[which - 2].name + " did not rename the files").c_str());
            return taken;
        }
        if (!undo) {
            const auto start = Clock::now();
            RunRenames(folder, oldNames, true);
            const double taken = seconds(start);
            if (!folder.Holds(newNames))
                state.SkipWithError("the files were not renamed");
            return taken;
        }
        RunRenames(folder, oldNames, true);
        const std::optional<platform::JournalContents> run = RunToUndo();
        const auto start = Clock::now();
        const platform::UndoOutcome outcome = platform::UndoRun(*run, {});
        const double taken = seconds(start);
        if (outcome.undone != count || !folder.Holds(oldNames))
            state.SkipWithError("the run was not undone");
        return taken;
    };
    const std::size_t turns = 2 + peers.size();
    std::vector<std::vector<double>> times(turns);
    std::size_t repetition = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < turns; ++at) {
            const std::size_t which = (at + repetition) % turns;
            times[which].push_back(turn(which));
        }
        state.SetIterationTime(times[1].back());
        ++repetition;
    }
    state.SetItemsProcessed(state.iterations() * count);
    if (stateHome.isEmpty())
        ::unsetenv("XDG_STATE_HOME");
    else
        ::setenv("XDG_STATE_HOME", stateHome.constData(), 1);
    [[maybe_unused]] auto restored = platform::ChDir(previous);

    const std::string size = " of " + std::to_string(count) + " on " + volume.type;
    const TimeFigures bareTimes = Summarize(times[0]);
    const TimeFigures ourTimes = Summarize(times[1]);
    const std::string ours = undo ? "undo of a run" : "rename run with journal";
    const std::string limit = "bare loop, median of " + std::to_string(times[0].size());
    PrintFigure(ours + size + ", median", ourTimes.median * 1e3, "ms", limit,
        bareTimes.median * 1e3, "1.2x");
    PrintFigure(ours + size + ", worst of " + std::to_string(times[1].size()),
        ourTimes.longest * 1e3, "ms", limit, bareTimes.median * 1e3, "1.2x");
    for (std::size_t at = 0; at < peers.size(); ++at) {
        const TimeFigures peerTimes = Summarize(times[at + 2]);
        const std::string peer
            = peers[at].name + ", median of " + std::to_string(times[at + 2].size());
        PrintFigure(peers[at].name + size + ", median", peerTimes.median * 1e3, "ms", limit,
            bareTimes.median * 1e3, "");
        PrintFigure(ours + size + ", median, beside " + peers[at].name, ourTimes.median * 1e3, "ms",
            peer, peerTimes.median * 1e3, "below 1x");
    }
}

// With peers, the run on each volume is measured beside the peers that are installed too.
void RegisterPaired(int count, int repetitions, bool withPeers)
{
    const std::vector<Peer> peers = withPeers ? InstalledPeers() : std::vector<Peer>();
    for (const Volume& volume : VolumesToMeasure()) {
        for (const bool undo : { false, true }) {
            benchmark::RegisterBenchmark(
                (std::string(undo ? "PairedUndo/" : "PairedRun/") + volume.type).c_str(),
                [volume, undo, peers](benchmark::State& state) {
                    Paired(state, volume, undo, undo ? std::vector<Peer>() : peers);
                })
                ->Arg(count)
                ->Iterations(repetitions)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

void PerlRename(benchmark::State& state)
{
    const Peer& peer = PerlRenamePeer();
    if (!IsInstalled(peer)) {
        state.SkipWithError("perl rename is not installed (Debian package rename)");
        for (auto _ : state) { }
        return;
    }
    Measure(state, "perl", [&](Folder& folder, const auto& oldNames, const auto&) {
        RunPeer(peer, folder, oldNames);
    });
}

// The faster of the two bare loops over size files, or the end of g_seconds.
std::map<std::string, double>::const_iterator FasterBareLoop(const std::string& size)
{
    const auto listOrder = g_seconds.find("bare/" + size);
    const auto folderOrder = g_seconds.find("bare folder order/" + size);
    if (listOrder == g_seconds.end())
        return folderOrder;
    if (folderOrder != g_seconds.end() && folderOrder->second < listOrder->second)
        return folderOrder;
    return listOrder;
}

void Summary()
{
    const auto caseBare = g_seconds.find("case bare/10000");
    const auto caseUndo = g_seconds.find("case undo/10000");
    if (caseBare != g_seconds.end() && caseUndo != g_seconds.end() && caseBare->second > 0) {
        std::printf("\nundo of a case-only run beside the bare loop of its renames:\n");
        std::printf("  undo 10000 files: %8.1f ms  %.2f x bare (%.1f ms)\n", caseUndo->second * 1e3,
            caseUndo->second / caseBare->second, caseBare->second * 1e3);
        PrintFigure("undo of a case-only run of 10000", caseUndo->second * 1e3, "ms", "bare loop",
            caseBare->second * 1e3, "");
    }
    std::printf("\nrun time beside the faster bare loop (best of the iterations):\n");
    const char* peers[][2] = { { "run", "rename run" }, { "journaled", "rename run with journal" },
        { "undo", "undo of a run" }, { "window", "rename from the window" },
        { "perl", "perl rename" } };
    for (const char* size : { "10000", "100000" }) {
        const auto bare = FasterBareLoop(size);
        if (bare == g_seconds.end() || bare->second <= 0)
            continue;
        const std::string limit = bare->first.substr(0, bare->first.find('/')) + " loop";
        std::printf(
            "  limit   %6s files: %8.1f ms  (%s)\n", size, bare->second * 1e3, limit.c_str());
        for (const auto& [peer, what] : peers) {
            const auto found = g_seconds.find(std::string(peer) + "/" + size);
            if (found == g_seconds.end())
                continue;
            std::printf("  %-7s %6s files: %8.1f ms  %.2f x bare (%.1f ms)\n", peer, size,
                found->second * 1e3, found->second / bare->second, bare->second * 1e3);
            PrintFigure(std::string(what) + " of " + size, found->second * 1e3, "ms", limit,
                bare->second * 1e3, "");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    BenchMain bench(argc, argv);
    // The journals of the runs go to a folder of the benchmark's own, not the user's.
    const QTemporaryDir state;
    ::setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
    // --entries=N measures the paired figures alone at that size (1,000,000 takes minutes).
    if (bench.entries(0) > 0) {
        RegisterPaired(bench.entries(0), 3, true);
        return bench.run() ? 0 : 1;
    }
    RegisterPaired(100000, 5, false);
    for (int count : { 10000, 100000 }) {
        const int iterations = count > 10000 ? 3 : 5;
        benchmark::RegisterBenchmark("BareLoop", BareLoop)
            ->Arg(count)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BareLoopFolderOrder", BareLoopFolderOrder)
            ->Arg(count)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Window", Window)
            ->Arg(count)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Run", [](benchmark::State& state) { Run(state, false); })
            ->Arg(count)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            "JournaledRun", [](benchmark::State& state) { Run(state, true); })
            ->Arg(count)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Undo", Undo)
            ->Arg(count)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("PerlRename", PerlRename)
            ->Arg(count)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("CaseBareLoop", CaseBareLoop)
        ->Arg(10000)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CaseUndo", CaseUndo)
        ->Arg(10000)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    if (!bench.run())
        return 1;
    Summary();
    return 0;
}
