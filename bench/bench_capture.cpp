// The list's order by capture time of 10,000 JPEG files (--entries=N for another count), each
// with its EXIF block and image data past the first 64 KiB: the times read from their metadata
// through a fresh cache and the order made, beside a bare loop that opens each file and reads
// its first 64 KiB, the least any reader of their metadata must do.

#include "BenchMain.h"
#include "ImageFiles.h"
#include "core/CaptureTime.h"
#include "core/SortKeys.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

int g_count = 10000;

struct Fixture {
    QTemporaryDir dir;
    std::string folder;
    std::vector<std::string> names;
};

Fixture& Shared()
{
    static Fixture fixture = [] {
        Fixture made;
        made.folder = made.dir.path().toStdString() + "/";
        for (int i = 0; i < g_count; ++i) {
            const std::string stamp = "2023:10:01 " + std::to_string(10 + i % 12) + ":"
                + std::to_string(10 + i % 50) + ":" + std::to_string(10 + (i * 7) % 50);
            std::string bytes = images::Jpeg(images::ExifBlock({ stamp, "", "" }));
            // Image data behind the metadata, as in a real capture.
            bytes.insert(bytes.size() - 2,
                std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10)
                    + std::string(100 * 1024, '\x5A'));
            made.names.push_back("shot" + std::to_string((i * 7919) % g_count) + ".jpg");
            const int fd = ::open(
                (made.folder + made.names.back()).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            [[maybe_unused]] const auto written = ::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        }
        return made;
    }();
    return fixture;
}

void BareFrontReads(benchmark::State& state)
{
    const Fixture& fixture = Shared();
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        for (const std::string& name : fixture.names) {
            const int fd = ::open((fixture.folder + name).c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
            ::close(fd);
        }
    }
}

void CaptureTimeOrder(benchmark::State& state)
{
    const Fixture& fixture = Shared();
    for (auto _ : state) {
        capture::Cache cache;
        const std::vector<capture::CaptureTime> read
            = capture::ReadCaptureTimes(fixture.folder, fixture.names, cache, {});
        std::vector<std::int64_t> times;
        times.reserve(read.size());
        for (const capture::CaptureTime& time : read)
            times.push_back(time.nanoseconds);
        const std::vector<int> order = sorting::TimeOrder(fixture.names, times, false);
        benchmark::DoNotOptimize(order.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    BenchMain bench(argc, argv);
    g_count = bench.entries(g_count);
    Shared();
    const auto add = [](const char* name, auto function) {
        return benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond);
    };
    add("BareFrontReads", BareFrontReads);
    add("CaptureTimeOrder", CaptureTimeOrder);
    const bool ran = bench.run();
    PrintFigure("order by capture time of " + std::to_string(g_count) + " JPEG files",
        bench.milliseconds("CaptureTimeOrder"), "ms", "bare open and read of 64 KiB each",
        bench.milliseconds("BareFrontReads"), "within 2x");
    return ran ? 0 : 1;
}
