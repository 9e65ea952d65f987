/*
 * Checks how a picture's capture time is found, in nanoseconds since 1970, together with the
 * source it came from. The first test writes small images to a temporary folder, sets their
 * modification time and compares the whole result, so that the order metadata, name, modification
 * time shows. The second gives bare names to the name parser and touches no file. The last covers
 * the limit on the bytes read, the callback that can stop a run over many files, and the cache,
 * which its steps share, so their order matters.
 */
#include "core/CaptureTime.h"

#include "ImageFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kSecond = 1000000000;

// Fixed to UTC, so the result is the same in whatever zone the test runs. It holds whole seconds
// only; a case adds its milliseconds itself.
std::int64_t utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC)
               .toSecsSinceEpoch()
        * kSecond;
}

capture::CaptureTime readOf(const TempFolder& folder, const std::string& name)
{
    // A file whose identity cannot be had is read with an empty one, so the comparison fails with
    // the file's name instead of the test dereferencing nothing.
    const std::string path = folder / name;
    return capture::ReadCaptureTime(
        path, name, platform::IdentityOf(path).value_or(platform::FileIdentity {}));
}

TEST(CaptureTime, TheImagesMetadataComesFirst)
{
    const TempFolder folder;
    // In seconds, unlike the times compared, so the expected values multiply it by kSecond.
    const std::int64_t modified = LocalSeconds(2020, 1, 2, 3, 4, 5);
    struct Case {
        const char* name;
        std::string bytes;
        capture::CaptureTime expected;
    };
    // With an offset the time is exact: 03:01:18 at +09:00 is 18:01:18 UTC on the day before, and
    // "551" adds 551 milliseconds. Without one it is taken as local time. In exif.png the tIME
    // chunk stands first, yet eXIf wins: 18:30 at -05:00 is 23:30 UTC. The year 9999 does not fit
    // 64-bit nanoseconds, which end in 2262.
    const Case cases[] = {
        { "offset.jpg", images::Jpeg(images::ExifBlock({ "2023:10:01 03:01:18", "551", "+09:00" })),
            { utc(2023, 9, 30, 18, 1, 18) + 551 * 1000000, capture::Source::Metadata, 9 * 3600 } },
        { "local.jpg", images::Jpeg(images::ExifBlock({ "2024:05:01 12:00:00", "", "" })),
            { LocalSeconds(2024, 5, 1, 12, 0, 0) * kSecond, capture::Source::Metadata } },
        { "exif.png",
            images::Png({ { "tIME", images::PngTime(2001, 2, 3, 4, 5, 6) },
                { "eXIf", images::ExifBlock({ "2022:12:24 18:30:00", "", "-05:00" }) } }),
            { utc(2022, 12, 24, 23, 30, 0), capture::Source::Png, -5 * 3600 } },
        // The chunks after a large image are found by passing over it.
        { "time.png", images::Png({ { "tIME", images::PngTime(2001, 2, 3, 4, 5, 6) } }, 400000),
            { utc(2001, 2, 3, 4, 5, 6), capture::Source::Png } },
        // Neither metadata nor a time in the name: the modification time.
        { "plain.jpg", images::Jpeg({}), { modified * kSecond, capture::Source::Modified } },
        // Damaged metadata falls back: to the name's time, then to the modification time.
        { "20230101123456_1.jpg",
            images::Jpeg(images::ExifBlock({ "2023:10:01 03:01:18", "", "" })).substr(0, 30),
            { LocalSeconds(2023, 1, 1, 12, 34, 56) * kSecond, capture::Source::Name } },
        { "broken.png",
            images::Png(
                { { "eXIf", std::string("MM\0*\xFF\xFF\xFF\xFF", 8) }, { "tIME", "\x07" } }),
            { modified * kSecond, capture::Source::Modified } },
        { "bad-date.jpg", images::Jpeg(images::ExifBlock({ "2023:13:45 99:01:18", "", "" })),
            { modified * kSecond, capture::Source::Modified } },
        { "far-date.jpg", images::Jpeg(images::ExifBlock({ "9999:12:31 23:59:59", "", "" })),
            { modified * kSecond, capture::Source::Modified } },
    };
    for (const Case& test : cases) {
        folder.makeFile(test.name, test.bytes);
        // Set after the writing, which would itself move the modification time to now.
        SetModificationTime(folder / test.name, modified);
        EXPECT_EQ(readOf(folder, test.name), test.expected) << test.name;
    }
}

TEST(CaptureTime, EachToolsNameGivesItsTime)
{
    struct Case {
        const char* name;
        std::int64_t expected; ///< 0: no time
    };
    // Digits after the seconds are a fraction: ".551" adds 551000000 ns, while the ".03" of the
    // Game name is hundredths and adds 30000000.
    const Case cases[] = {
        { "20230101123456_1.jpg", LocalSeconds(2023, 1, 1, 12, 34, 56) * kSecond },
        { "VRChat_2023-10-01_03-01-18.551_2560x1440.png",
            LocalSeconds(2023, 10, 1, 3, 1, 18) * kSecond + 551000000 },
        { "Screenshot 2024-05-01 12-00-00.png", LocalSeconds(2024, 5, 1, 12, 0, 0) * kSecond },
        { "Game 2024.01.15 - 21.43.12.03.png",
            LocalSeconds(2024, 1, 15, 21, 43, 12) * kSecond + 30000000 },
        { "Game_20230101103728.jpg", LocalSeconds(2023, 1, 1, 10, 37, 28) * kSecond },
        { "2023010112345600-0123456789ABCDEF0123456789ABCDEF.jpg",
            LocalSeconds(2023, 1, 1, 12, 34, 56) * kSecond },
        // A running number is no time, nor is a date that cannot be.
        { "スクリーンショット (12).png", 0 },
        { "shot10.png", 0 },
        { "20231399123456_1.jpg", 0 },
    };
    for (const Case& test : cases)
        EXPECT_EQ(capture::TimeFromName(test.name).value_or(0), test.expected) << test.name;
}

TEST(CaptureTime, ReadingIsBoundedAndStopsAndKeepsWhatItRead)
{
    const TempFolder folder;
    // Metadata beyond the bound is not read: the name decides.
    std::string late = images::Jpeg(images::ExifBlock({ "2023:10:01 03:01:18", "", "" }));
    // Each comment segment goes in at byte 2, straight after the JPEG's start marker. Its length
    // field 0xFFFF counts its own two bytes, leaving 0xFFFD for the text, so five of them push the
    // Exif block back by 5 * 65537 = 327685 bytes.
    for (int comment = 0; comment < 5; ++comment)
        late.insert(2, std::string("\xFF\xFE\xFF\xFF", 4) + std::string(0xFFFD, 'x'));
    const std::string name = "Game_20230101103728.jpg";
    folder.makeFile(name, late);
    const platform::FileIdentity identity = *platform::IdentityOf(folder / name);
    EXPECT_EQ(
        capture::ReadCaptureTime(folder / name, name, identity).source, capture::Source::Name);
    // The same file with a bound as large as itself: now the metadata is reached and wins over the
    // name.
    EXPECT_EQ(capture::ReadCaptureTime(folder / name, name, identity, late.size()).source,
        capture::Source::Metadata);

    std::vector<std::string> names;
    for (int file = 0; file < 1000; ++file) {
        names.push_back("f" + std::to_string(file) + ".jpg");
        folder.makeFile(
            names.back(), images::Jpeg(images::ExifBlock({ "2023:10:01 03:01:18", "", "" })));
    }
    capture::Cache cache;
    // Answering false ends the run, and the caller then gets an empty list, not a partial one.
    const auto stopAtOnce = [](int, int) { return false; };
    EXPECT_TRUE(capture::ReadCaptureTimes(folder.path(), names, cache, stopAtOnce, 0).empty());

    const std::vector<std::string> two = { names[0], names[1] };
    const auto times = capture::ReadCaptureTimes(folder.path(), two, cache, {});
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0].source, capture::Source::Metadata);
    // A file known by its identity is not read again.
    const capture::CaptureTime kept { 42, capture::Source::Name };
    // The planted time differs from what the file's metadata gives, so getting it back proves that
    // the cache answered.
    cache.put(*platform::IdentityOf(folder / names[0]), kept);
    EXPECT_EQ(capture::ReadCaptureTimes(folder.path(), two, cache, {})[0], kept);
}

} // namespace
