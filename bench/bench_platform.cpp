// The platform services beside their physical limits, measured in the same run: the file
// search beside a bare readdir of the same folder, the name sorts (the keys of one text each,
// the keys of a whole list in one block, comparing pair by pair) beside a std::sort over the
// collation's own precomputed keys.

#include "BenchMain.h"
#include "core/FileSearch.h"
#include "core/Text.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// A shuffled list of names feeds everything: the listing benchmarks read a folder holding one file
// per name, and the sort benchmarks order the same list in memory. Both listing paths collect name
// and attribute into equal vectors, and the sorts yield a vector of indices and leave the names as
// they are, so the figures can be compared. main() runs the benchmarks first and then fetches each
// result by its function name as a string, so renaming a benchmark means changing its lookup there
// too.
constexpr int fileCount = 100000;

std::vector<std::string> sampleNames()
{
    std::vector<std::string> names;
    names.reserve(fileCount);
    // Stem and extension repeat with periods 6 and 4, so i = 7 gives "cap00007.JPG". The five
    // digits differ for each i below 100,000, so no two names are equal even when case is ignored.
    const char* stems[] = { "CAP", "cap", "画像", "ｶﾒﾗ", "Screenshot ", "スクリーン" };
    const char* extensions[] = { ".BMP", ".png", ".jpg", ".JPG" };
    char name[64];
    for (int i = 0; i < fileCount; ++i) {
        std::snprintf(name, sizeof name, "%s%05d%s", stems[i % 6], i, extensions[i % 4]);
        names.emplace_back(name);
    }
    // The fixed seed gives the same order on each call, so the sort benchmarks all start from the
    // same input.
    std::shuffle(names.begin(), names.end(), std::mt19937(1));
    return names;
}

// A folder of 100,000 empty files, made once for every listing benchmark.
class Folder {
public:
    Folder()
    {
        for (const std::string& name : sampleNames()) {
            const int fd = ::open((path() + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    // This body runs before m_dir is destroyed. FTW_DEPTH hands over a folder's contents before
    // the folder itself, which remove() could not delete while filled; FTW_PHYS keeps the walk
    // from following symbolic links.
    ~Folder()
    {
        auto removeEntry
            = [](const char* entry, const struct stat*, int, FTW*) { return ::remove(entry); };
        ::nftw(path().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    std::string path() const { return m_dir.path().toStdString(); }

private:
    QTemporaryDir m_dir;
};

const Folder& folder()
{
    // Built on the first call, so a run of the sorts alone creates no files. Callers ask for the
    // path before their timed loop, which keeps the creation out of the figures.
    static Folder instance;
    return instance;
}

struct Entry {
    std::string name;
    int attr;
};

void BM_ReaddirBare(benchmark::State& state)
{
    const std::string path = folder().path();
    for (auto _ : state) {
        std::vector<Entry> entries;
        // The same starting capacity as in searchFolder(), so that growing the vector costs both
        // alike.
        entries.reserve(1024);
        DIR* dir = ::opendir(path.c_str());
        // The kind comes from d_type, without a stat per entry. The name is copied into the Entry
        // because a later readdir may overwrite the buffer.
        while (const dirent* entry = ::readdir(dir))
            entries.push_back({ entry->d_name, entry->d_type == DT_DIR ? 0x10 : 0 });
        ::closedir(dir);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * fileCount);
}

void searchFolder(benchmark::State& state, platform::SearchDetail detail)
{
    const std::string pattern = folder().path() + "/*.*";
    for (auto _ : state) {
        std::vector<Entry> entries;
        entries.reserve(1024);
        platform::TSearchRec rec;
        // A result of 0 means that rec holds an entry; any other value ends the loop. FindClose
        // then runs once, even if nothing was found.
        for (int result = platform::FindFirst(pattern, platform::faAnyFile, rec, detail);
             result == 0; result = platform::FindNext(rec))
            entries.push_back({ rec.Name, rec.Attr });
        platform::FindClose(rec);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * fileCount);
}

void BM_FindFirstNameAndKind(benchmark::State& state)
{
    searchFolder(state, platform::SearchDetail::NameAndKind);
}

void BM_FindFirstFull(benchmark::State& state)
{
    searchFolder(state, platform::SearchDetail::Full);
}

// The baseline of the sort: the collation's own keys of the case-folded names, built and
// sorted, with nothing of ours in between.
void BM_SortCollationKeysBare(benchmark::State& state)
{
    const std::vector<std::string> names = sampleNames();
    for (auto _ : state) {
        const std::vector<int> order = PlainCollatorKeySort(names);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * fileCount);
}

void BM_SortTextSortKeysBlock(benchmark::State& state)
{
    const std::vector<std::string> names = sampleNames();
    for (auto _ : state) {
        // Created inside the loop, so that building the keys is timed along with sorting them, as
        // in the baseline.
        platform::TextSortKeys keys;
        keys.reserve(names.size());
        for (const std::string& name : names)
            keys.add(name);
        const std::vector<int> order = keys.order(false);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * fileCount);
}

void BM_SortAnsiCompareTextPairs(benchmark::State& state)
{
    const std::vector<std::string> names = sampleNames();
    for (auto _ : state) {
        std::vector<int> order(names.size());
        std::iota(order.begin(), order.end(), 0);
        // Sorts indices and not strings, so names stays shuffled for another pass. Each comparison
        // works on the two raw texts, with no key kept between calls: roughly 1.7 million
        // comparisons for 100,000 names (n log2 n).
        std::sort(order.begin(), order.end(),
            [&](int a, int b) { return platform::AnsiCompareText(names[a], names[b]) < 0; });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * fileCount);
}

} // namespace

BENCHMARK(BM_ReaddirBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFirstNameAndKind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFirstFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortCollationKeysBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTextSortKeysBlock)->Unit(benchmark::kMillisecond);
// The fixed count stops the library from repeating this sort to fill its minimum time, so its
// figure rests on a single pass.
BENCHMARK(BM_SortAnsiCompareTextPairs)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    BenchMain bench(argc, argv);
    // The result is kept for the exit status, and the figures are printed either way.
    const bool ran = bench.run();
    const std::string files = " of " + std::to_string(fileCount);
    const double readdir = bench.milliseconds("BM_ReaddirBare");
    PrintFigure("file search, names and kinds" + files,
        bench.milliseconds("BM_FindFirstNameAndKind"), "ms", "bare readdir", readdir, "");
    PrintFigure("file search, every detail" + files, bench.milliseconds("BM_FindFirstFull"), "ms",
        "bare readdir", readdir, "");
    const double keySort = bench.milliseconds("BM_SortCollationKeysBare");
    PrintFigure("sort by the keys of the list in one block" + files,
        bench.milliseconds("BM_SortTextSortKeysBlock"), "ms", "plain QCollator key sort", keySort,
        "");
    PrintFigure("sort comparing pair by pair" + files,
        bench.milliseconds("BM_SortAnsiCompareTextPairs"), "ms", "plain QCollator key sort",
        keySort, "");
    return ran ? 0 : 1;
}
