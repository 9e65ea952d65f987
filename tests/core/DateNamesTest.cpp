/*
 * Checks how file names are made from the time a picture was taken, in three stages. First a time
 * is written through a format with percent fields, then a format and its surrounding texts are
 * checked for faults, and last a whole plan is run over a list of entries. The plan test feeds the
 * rule from a fixed table of times instead of files and records which names it asks for. Files
 * whose new names would be equal form a tie and get numbers in list order.
 */
#include "core/DateNames.h"

#include "TempFolder.h"
#include "core/RenamePlan.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using capture::CaptureTime;
using names::DateCheck;
using names::DateFault;
using names::DateOptions;

namespace {

// Capture times are counted in nanoseconds. The 64-bit type matters, as seconds since 1970 times
// this factor do not fit in 32 bits.
constexpr std::int64_t kSecond = 1000000000;

// A time given with its zone's offset: the same clock in every time zone the tests run in.
CaptureTime zoned(int year, int month, int day, int hour, int minute, int second, int offsetSeconds,
    std::int64_t nanoseconds = 0)
{
    // The clock is read as if it were UTC and the offset taken off. 03:01:18 on 1 October at +9
    // hours becomes 18:01:18 UTC on 30 September, so a formatter that forgot the offset would
    // write the wrong day.
    const std::int64_t utc
        = QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC)
              .toSecsSinceEpoch()
        - offsetSeconds;
    return { utc * kSecond + nanoseconds, capture::Source::Metadata, offsetSeconds };
}

TEST(DateNames, FieldsWriteTheClockWhereThePictureWasTaken)
{
    struct Case {
        const char* format;
        CaptureTime time;
        const char* expected;
    };
    // The 1969 row holds half a second before 1970, -500000000 ns. Division that cuts toward zero
    // would give second 0 and the year 1970; rounding down gives second -1, which is 23:59:59 on
    // 31 December 1969. The 1700 row lies near the early end of what 64-bit nanoseconds reach, and
    // 1 October is day 273 + 1 = 274 of 2023.
    const Case cases[] = {
        { "%Y%m%d_%H%M%S", zoned(2023, 10, 1, 3, 1, 18, 9 * 3600, 551000000), "20231001_030118" },
        { "%y-%j %a %b %%", zoned(2023, 10, 1, 3, 1, 18, 9 * 3600), "23-274 Sun Oct %" },
        { "%j %a %b", zoned(2024, 12, 31, 0, 0, 0, 0), "366 Tue Dec" },
        // West of UTC the day is the day before the UTC one.
        { "%Y%m%d%H", zoned(2023, 12, 31, 22, 0, 0, -5 * 3600), "2023123122" },
        // Parts of a second are cut: the last moment of a year stays in it, before 1970 too.
        { "%Y %H%M%S", zoned(2024, 12, 31, 23, 59, 59, 0, kSecond - 1), "2024 235959" },
        { "%Y %H%M%S", zoned(1969, 12, 31, 23, 59, 59, 0, kSecond / 2), "1969 235959" },
        { "%Y%m%d", zoned(1700, 3, 1, 0, 0, 0, 0), "17000301" },
        // A time without an offset is the local time, as the name and the file's time are.
        { "%Y%m%d_%H%M%S",
            CaptureTime {
                LocalSeconds(2024, 5, 1, 12, 0, 5) * kSecond + 999, capture::Source::Name },
            "20240501_120005" },
        { "text only", zoned(2024, 1, 1, 0, 0, 0, 0), "text only" },
        { "", zoned(2024, 1, 1, 0, 0, 0, 0), "" },
    };
    for (const Case& test : cases)
        EXPECT_EQ(names::FormatCaptureTime(test.format, test.time), test.expected) << test.format;
}

TEST(DateNames, OptionsThatMakeNoNameAreRefusedWithTheirReason)
{
    struct Case {
        std::string format;
        std::string before;
        std::string after;
        DateCheck expected;
    };
    // An empty expected value means that the options are accepted. An unknown field is quoted with
    // its whole character, also when that takes several bytes. Strings with a zero byte are built
    // with a length, as a plain literal would end at that byte, and such a byte after % counts as
    // a bad name rather than an unknown field. In the last row the fields write 3 + 3 bytes, so
    // 250 before them make 256, one over the 255 allowed.
    const Case cases[] = {
        { "%Y%m%d_%H%M%S", "", "", {} },
        { "100%% %Y", "", "", {} },
        // A constant name is a name: the tie counter numbers it.
        { "", "shot", "", {} },
        { "%Y%q", "", "", { DateFault::UnknownField, "%q" } },
        { "%-d", "", "", { DateFault::UnknownField, "%-" } },
        { "%Y%あ", "", "", { DateFault::UnknownField, "%あ" } },
        { "%Y%", "", "", { DateFault::UnfinishedField, {} } },
        { "", "", "", { DateFault::EmptyName, {} } },
        { "%Y/%m", "", "", { DateFault::NotAName, {} } },
        { "%Y", "a/", "", { DateFault::NotAName, {} } },
        { "%Y", "", std::string("a\0b", 3), { DateFault::NotAName, {} } },
        { std::string("%\0", 2), "", "", { DateFault::NotAName, {} } },
        // The default format writes 15 bytes: 240 before it fill a name, 241 are too many.
        { "%Y%m%d_%H%M%S", std::string(240, 'x'), "", {} },
        { "%Y%m%d_%H%M%S", std::string(241, 'x'), "", { DateFault::TooLong, {} } },
        { "%j%a", std::string(250, 'x'), "", { DateFault::TooLong, {} } },
    };
    for (const Case& test : cases) {
        const DateCheck check
            = names::CheckDateOptions({ test.format, test.before, test.after, 2 });
        // The length of the text before is printed, not the text, which can be 241 bytes long.
        EXPECT_EQ(check, test.expected) << test.format << " / " << test.before.size();
        // A message exists exactly when there is a fault, so a new kind of fault without a text
        // fails here once it has a row.
        EXPECT_EQ(names::DateFaultText(check).empty(), check.fault == DateFault::None);
    }
    EXPECT_EQ(names::DateFaultText({ DateFault::UnknownField, "%q" }),
        "日時の書式の %q は使えません。使えるのは %Y %y %m %d %H %M %S %j %a %b %% です。");
}

// The names that a plan gets from the rule, for the marked entries, as the run gets them.
struct RuleRun {
    std::vector<std::string> names;
    std::vector<names::NumberWrap> wraps;
    DateFault fault;
};

// Runs the plan as a caller would and checks on the way which files were read. The marks run
// parallel to the entries, and stopReading stands for a reading of the times that was broken off.
RuleRun planByDate(const DateOptions& date, const names::NameOptions& options,
    platform::LetterCase letterCase, const std::vector<std::string>& entries,
    const std::vector<char>& marks, const std::map<std::string, CaptureTime>& times,
    bool stopReading = false)
{
    // Stays empty if the rule never asks for times, which is what faulty options must lead to.
    std::vector<std::string> asked;
    names::DateRule rule(
        options, date,
        [&](const std::vector<std::string>& names) -> std::optional<std::vector<CaptureTime>> {
            asked = names;
            if (stopReading)
                return std::nullopt;
            std::vector<CaptureTime> read;
            // Times go back in the order of the names asked for. A name missing from the table
            // makes at() throw, so a request that the test did not foresee cannot pass unnoticed.
            for (const std::string& name : names)
                read.push_back(times.at(name));
            return read;
        },
        letterCase);
    // The second number starts the numbered extensions at 999, the last value of three digits, so
    // that the second file already wraps.
    names::NameCounters counters { 0, 999 };
    RuleRun run;
    for (const planning::PlannedName& planned : planning::PlanNames(entries, marks, rule, counters))
        run.names.push_back(planned.newName);
    // Asked with the starting numbers again and not with the counters object, which was handed to
    // the planning. The fault is read after the planning too, since a stopped reading shows only
    // then.
    run.wraps = rule.Wraps({ 0, 999 }, static_cast<int>(run.names.size()));
    run.fault = rule.Check().fault;
    // Only the marked files are read, and each once.
    std::vector<std::string> marked;
    for (std::size_t index = 0; index < entries.size(); ++index)
        if (marks[index])
            marked.push_back(entries[index]);
    // A stopped reading leaves a fault as well, but the rule had asked by then, so the marked
    // names are expected there. Only faulty options must lead to no request.
    EXPECT_EQ(asked,
        rule.Check().fault == DateFault::None || stopReading ? marked : std::vector<std::string>());
    return run;
}

TEST(DateNames, TiesAreNumberedInRunOrderAndTheExtensionFollowsThePanel)
{
    const CaptureTime noon = zoned(2024, 5, 1, 12, 0, 0, 0);
    const CaptureTime one = zoned(2024, 5, 1, 13, 0, 0, 0);
    // With the format of hours and minutes, noon gives 1200 and the other time 1300, so the table
    // decides which files tie.
    const std::map<std::string, CaptureTime> times = { { "a.jpg", noon }, { "b.jpg", noon },
        { "c.jpg", one }, { "d.png", noon }, { "e.jpg", noon }, { "c", noon }, { "a.JPG", noon },
        { "a.png", noon }, { "b.gif", one } };
    struct Case {
        const char* title;
        DateOptions date;
        std::function<void(names::NameOptions&)> set;
        platform::LetterCase letterCase;
        std::vector<std::string> entries;
        std::vector<char> marks;
        std::vector<std::string> expected;
        std::vector<names::NumberWrap> wraps;
    };
    const auto keep = [](names::NameOptions&) {};
    // The inner lambda copies the text because it outlives this call; a captured reference would
    // dangle.
    const auto fixed = [](std::string text) {
        return [=](names::NameOptions& o) {
            o.changeExtension = true;
            o.sameExtension = true;
            o.extensionText = text;
        };
    };
    const auto numbered = [](names::NameOptions& o) {
        o.changeExtension = true;
        o.sameExtension = false;
        o.extensionDigits = 3;
    };
    // The last value is the number of digits in the tie counter: 2 gives _01, and 0 adds no
    // counter.
    const DateOptions hours { "%H%M", "", "", 2 };
    // In the first row a, b and e share 1200.jpg and become _01 to _03, while c and d stand alone
    // and get no number. A wrap pairs the digits given with the digits needed: after 999 comes
    // 1000, so { 3, 4 }, and it is written 000. Eleven files on a counter of one digit need 11, so
    // { 1, 2 }, and the last name repeats the first.
    const Case cases[] = {
        { "every member of a tie numbered, in list order; other extensions are other names", hours,
            keep, platform::LetterCase::Exact, { "a.jpg", "b.jpg", "c.jpg", "d.png", "e.jpg" },
            { 1, 1, 1, 1, 1 },
            { "1200_01.jpg", "1200_02.jpg", "1300.jpg", "1200.png", "1200_03.jpg" }, {} },
        { "an unmarked file is no part of a tie", hours, keep, platform::LetterCase::Exact,
            { "a.jpg", "b.jpg", "e.jpg" }, { 1, 0, 1 }, { "1200_01.jpg", "1200_02.jpg" }, {} },
        { "no counter: the tie stays for the plan to report", { "%H%M", "", "", 0 }, keep,
            platform::LetterCase::Exact, { "a.jpg", "b.jpg" }, { 1, 1 }, { "1200.jpg", "1200.jpg" },
            {} },
        { "the texts before and after, the counter behind them", { "%Y-%m-%d", "shot_", "_x", 1 },
            keep, platform::LetterCase::Exact, { "a.jpg", "b.jpg", "c" }, { 1, 1, 1 },
            { "shot_2024-05-01_x_1.jpg", "shot_2024-05-01_x_2.jpg", "shot_2024-05-01_x" }, {} },
        { "where the volume takes two spellings for one name, they tie", hours, keep,
            platform::LetterCase::Folded, { "a.JPG", "b.jpg" }, { 1, 1 },
            { "1200_01.JPG", "1200_02.jpg" }, {} },
        { "where it does not, they do not", hours, keep, platform::LetterCase::Exact,
            { "a.JPG", "b.jpg" }, { 1, 1 }, { "1200.JPG", "1200.jpg" }, {} },
        { "one new extension makes files of other extensions tie", hours, fixed("png"),
            platform::LetterCase::Exact, { "a.jpg", "a.png", "b.gif" }, { 1, 1, 1 },
            { "1200_01.png", "1200_02.png", "1300.png" }, {} },
        { "an empty new extension leaves none", hours, fixed(""), platform::LetterCase::Exact,
            { "a.jpg", "c.jpg" }, { 1, 1 }, { "1200", "1300" }, {} },
        { "a numbered extension tells every file apart, and wraps past its digits", hours, numbered,
            platform::LetterCase::Exact, { "a.jpg", "b.jpg" }, { 1, 1 }, { "1200.999", "1200.000" },
            { { 3, 4 } } },
        { "a tie counter too short wraps and says so", { "%H%M", "", "", 1 }, keep,
            platform::LetterCase::Exact, std::vector<std::string>(11, "a.jpg"),
            std::vector<char>(11, 1),
            { "1200_1.jpg", "1200_2.jpg", "1200_3.jpg", "1200_4.jpg", "1200_5.jpg", "1200_6.jpg",
                "1200_7.jpg", "1200_8.jpg", "1200_9.jpg", "1200_0.jpg", "1200_1.jpg" },
            { { 1, 2 } } },
        { "faulty options give no names and read nothing", { "%H%q", "", "", 2 }, keep,
            platform::LetterCase::Exact, { "a.jpg", "b.jpg" }, { 1, 1 }, { "", "" }, {} },
        { "an empty run", hours, keep, platform::LetterCase::Exact, {}, {}, {}, {} },
    };
    for (const Case& test : cases) {
        // Made anew for each row, so the extension settings of one row cannot reach the next.
        names::NameOptions options;
        test.set(options);
        const RuleRun run
            = planByDate(test.date, options, test.letterCase, test.entries, test.marks, times);
        EXPECT_EQ(run.names, test.expected) << test.title;
        EXPECT_EQ(run.wraps, test.wraps) << test.title;
        // The fault seen after the run has to be the one that the options give by themselves, so
        // planning and reading add none of their own.
        EXPECT_EQ(run.fault, names::CheckDateOptions(test.date).fault) << test.title;
    }
    // A reading of the times that was stopped makes no names, and says why.
    const RuleRun stopped
        = planByDate(hours, {}, platform::LetterCase::Exact, { "a.jpg" }, { 1 }, times, true);
    // The entry still has its place in the plan but with an empty name, as with faulty options, so
    // the fault is what tells the two apart.
    EXPECT_EQ(stopped.names, std::vector<std::string> { "" });
    EXPECT_EQ(stopped.fault, DateFault::NotRead);
}

} // namespace
