// A short fuzzer of the metadata reader: the kept damaged files and a few sound ones, changed
// at random (bytes, lengths set to their largest, ranges cut out or doubled, the end cut
// off), go through the reader both from memory and from a file. Whatever they hold, the
// reader gives a time or nothing, and a file falls back to its next source. Run under ASan in
// the suite; a fixed seed, so that a failure comes back.

#include "core/CaptureTime.h"

#include "ImageFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <dirent.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

std::vector<std::string> seeds()
{
    std::vector<std::string> seeds = {
        images::Jpeg(images::ExifBlock({ "2023:10:01 03:01:18", "551", "+09:00" })),
        images::Png({ { "eXIf", images::ExifBlock({ "2023:10:01 03:01:18", "", "" }) },
            { "tIME", images::PngTime(2022, 6, 30, 12, 0, 0) } }),
        images::ExifBlock({ "2023:10:01 03:01:18", "12", "" }),
    };
    DIR* folder = ::opendir(ZEZ_CAPTURE_CORPUS);
    std::vector<std::string> names;
    while (const dirent* entry = folder ? ::readdir(folder) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "README")
            names.push_back(name);
    }
    if (folder)
        ::closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::ifstream in(std::string(ZEZ_CAPTURE_CORPUS) + "/" + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        seeds.push_back(bytes.str());
    }
    return seeds;
}

std::string mutated(std::string bytes, std::mt19937& random)
{
    const auto at = [&] {
        return bytes.empty()
            ? std::size_t(0)
            : std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random);
    };
    const int changes = std::uniform_int_distribution<int>(1, 4)(random);
    for (int change = 0; change < changes && !bytes.empty(); ++change) {
        switch (std::uniform_int_distribution<int>(0, 4)(random)) {
        case 0:
            bytes[at()] = static_cast<char>(random());
            break;
        case 1: {
            // A length or an offset at its largest.
            const std::size_t from = at();
            for (std::size_t i = from; i < std::min(bytes.size(), from + 4); ++i)
                bytes[i] = '\xFF';
            break;
        }
        case 2: {
            const std::size_t from = at();
            bytes.erase(from, std::uniform_int_distribution<std::size_t>(1, 16)(random));
            break;
        }
        case 3: {
            const std::size_t from = at();
            bytes.insert(from, bytes.substr(from, 32));
            break;
        }
        default:
            bytes.resize(at());
        }
    }
    return bytes;
}

TEST(CaptureFuzz, DamagedMetadataGivesATimeOrNothing)
{
    const std::vector<std::string> corpus = seeds();
    ASSERT_GT(corpus.size(), 10u) << "the kept files are missing";
    const TempFolder folder;
    std::mt19937 random(20231001);
    QElapsedTimer clock;
    clock.start();
    int runs = 0;
    // A few seconds at most, so that the suite stays fast under the sanitizers too.
    for (; runs < 20000 && clock.elapsed() < 3000; ++runs) {
        const std::string& seed = corpus[random() % corpus.size()];
        const std::string bytes = mutated(seed, random);
        const std::optional<capture::CaptureTime> time = capture::TimeFromMetadata(bytes);
        if (time) {
            EXPECT_NE(time->source, capture::Source::Name);
        }
        if (runs % 50 == 0) {
            const std::string name = "file" + std::to_string(runs % 3) + ".png";
            folder.makeFile(name, bytes);
            const auto identity = platform::IdentityOf(folder / name);
            ASSERT_TRUE(identity);
            const capture::CaptureTime read
                = capture::ReadCaptureTime(folder / name, name, *identity);
            if (read.source == capture::Source::Modified) {
                EXPECT_EQ(read.nanoseconds, identity->modified);
            }
        }
    }
    EXPECT_GT(runs, 100);
}

} // namespace
