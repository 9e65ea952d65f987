// The main window's check list with 100,000 files: listing a folder until the list is painted,
// beside a bare readdir of the same folder; sorting by name and by extension, beside a plain
// std::sort over the same collation's precomputed keys (keys built included); marking all,
// inverting and clearing, with the number of repaints they cause.

#include "BenchMain.h"
#include "app/CheckList.h"
#include "app/renfile.h"
#include "platform/Shell.h"
#include "platform/Text.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCount = 100000;

// Names as games and capture tools make them, in a mixed order and with a few extensions.
std::vector<std::string> MakeNames()
{
    const char* extensions[] = { ".BMP", ".png", ".jpg", ".JPG", "" };
    const char* stems[] = { "CAP", "scene_", "スクショ", "Game Shot " };
    std::vector<std::string> names;
    names.reserve(kCount);
    char buffer[64];
    for (int i = 0; i < kCount; ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%05d%s", stems[i % 4], (i * 7919) % kCount,
            extensions[i % 5]);
        names.emplace_back(buffer);
    }
    std::mt19937 random(42);
    std::shuffle(names.begin(), names.end(), random);
    return names;
}

struct Fixture {
    QTemporaryDir root;
    std::string files;
    std::string empty;
    std::unique_ptr<TSekvaname> window;

    Fixture()
    {
        const std::string base = root.path().toStdString() + "/";
        files = base + "files/";
        empty = base + "empty/";
        for (const char* folder : { "files", "empty", "desk", "home", "program" })
            ::mkdir((base + folder).c_str(), 0755);
        const int fd = ::open(files.c_str(), O_RDONLY | O_DIRECTORY);
        for (const std::string& name : MakeNames())
            ::close(::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
        ::close(fd);

        platform::ShellNamespace space;
        space.desktopFolder = base + "desk";
        space.homeFolder = base + "home";
        platform::SetShellNamespaceForTests(space);
        TSekvaname::SetSettingsFolders(base + "program/", base + "program/");
        window = std::make_unique<TSekvaname>();
        window->resize(800, 600);
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// Paints the list now, as the screen would after the handler returns.
void Paint(TSekvaname& window)
{
    QApplication::processEvents();
    window.listview->viewport()->repaint();
}

void BareReaddir(benchmark::State& state)
{
    const std::string& folder = Shared().files;
    for (auto _ : state) {
        std::vector<std::string> names;
        DIR* dir = ::opendir(folder.c_str());
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_type != DT_DIR)
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(names.data());
    }
}

void ListFolderFiles(benchmark::State& state)
{
    Fixture& fixture = Shared();
    TSekvaname& window = *fixture.window;
    window.ListFolderFiles(fixture.empty);
    Paint(window);
    const auto before = static_cast<double>(ResidentBytes());
    for (auto _ : state) {
        window.ListFolderFiles(fixture.files);
        Paint(window);
    }
    const auto after = static_cast<double>(ResidentBytes());
    state.counters["entries"] = window.listview->Count();
    state.counters["bytes_per_entry"] = (after - before) / kCount;
}

// Puts the folder's order back before each timed sort.
void Unsort(TSekvaname& window, const std::vector<std::string>& names)
{
    window.listview->Items()->Clear();
    window.listview->Items()->Append(std::vector<std::string>(names));
}

void PlainKeySort(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames();
    for (auto _ : state) {
        const platform::TextCollator collator;
        std::vector<platform::TextSortKey> keys;
        keys.reserve(names.size());
        for (const std::string& name : names)
            keys.push_back(collator.sortKey(name));
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
}

// One sort of the window's, from the folder's order each time.
template <void (TSekvaname::*sort)()> void SortBy(benchmark::State& state)
{
    TSekvaname& window = *Shared().window;
    const std::vector<std::string> names = MakeNames();
    for (auto _ : state) {
        state.PauseTiming();
        Unsort(window, names);
        state.ResumeTiming();
        (window.*sort)();
    }
}

// Counts the list's paints.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

template <void (TSekvaname::*Handler)()> void MarkButton(benchmark::State& state)
{
    Fixture& fixture = Shared();
    TSekvaname& window = *fixture.window;
    window.ListFolderFiles(fixture.files);
    Paint(window);
    PaintCounter counter;
    window.listview->viewport()->installEventFilter(&counter);
    for (auto _ : state) {
        (window.*Handler)();
        QApplication::processEvents();
    }
    window.listview->viewport()->removeEventFilter(&counter);
    state.counters["paints_per_press"]
        = static_cast<double>(counter.paints) / static_cast<double>(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    BenchMain bench(argc, argv);
    // The window must show to be painted.
    Shared().window->show();

    const auto add = [](const char* name, auto function) {
        return benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond);
    };
    add("BareReaddir", BareReaddir);
    add("ListFolderFiles", ListFolderFiles);
    add("PlainKeySort", PlainKeySort);
    add("SortByName", SortBy<&TSekvaname::SortByName>);
    add("SortByExt", SortBy<&TSekvaname::SortByExt>);
    add("MarkAllOrClear", MarkButton<&TSekvaname::mkbtn1Click>);
    add("InvertMarks", MarkButton<&TSekvaname::mkbtn2Click>);
    const bool ran = bench.run();
    Shared().window.reset();
    platform::ResetShellNamespace();
    return ran ? 0 : 1;
}
