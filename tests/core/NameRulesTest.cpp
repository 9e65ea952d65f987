/*
 * Runs naming rules over short lists of entries and compares the new names, the counters left
 * behind and the forecast of numbers that outgrow their digits. A table row pairs a function that
 * fills in options with start counters, entries and expected names; RunRule plays it through a
 * rule from RuleOf. The helpers returning such functions can be nested, so that an extension
 * setting is laid over a name setting. The later tests call splitting, number writing, counting
 * and the wrap check directly.
 */
#include "core/NameRules.h"
#include "core/Text.h"

#include "BuiltInRules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

using names::NameCounters;
using names::NameOptions;

namespace {

// One run over a list of entries: names built and counters advanced as the rename run does.
struct RuleCase {
    const char* title;
    Rule rule;
    // Called on default options, so a row states only what differs from them. It must hold a
    // function: calling an empty one throws.
    std::function<void(NameOptions&)> set;
    NameCounters start;
    std::vector<std::string> names;
    std::vector<std::string> expected;
};

std::vector<std::string> RunRule(const RuleCase& row)
{
    NameOptions options;
    row.set(options);
    NameCounters counters = row.start;
    std::vector<std::string> result;
    const auto rule = RuleOf(row.rule, options);
    for (const std::string& name : row.names) {
        // The names built so far give this entry's zero-based position. Name comes before Advance,
        // so the first entry bears the start number itself: from 1, shot001, then shot002.
        result.push_back(rule->Name(static_cast<int>(result.size()), name, counters));
        rule->Advance(counters);
    }
    return result;
}

// The text goes before the last places columns of the base, extension not counted: scene with 5
// turns CAP00012.BMP into scene00012.BMP. A shorter base is kept whole, as IMG_1 with 8 becomes
// sceneIMG_1.
auto KeepBack(std::string text, int places)
{
    // Captures by value because the returned function is stored in a row and runs after the
    // parameters are gone; a reference capture would dangle.
    return [=](NameOptions& o) {
        o.keepText = text;
        o.keepPlaces = places;
        o.keepFromFront = false;
    };
}

auto KeepFront(std::string text, int places)
{
    return [=](NameOptions& o) {
        o.keepText = text;
        o.keepPlaces = places;
        o.keepFromFront = true;
    };
}

// Applies first and then its own fields, so the extension settings win where both set one. The
// number comes from the extension counter: from 0 with 3 digits, .000, .001, .002.
auto NumberedExtension(std::function<void(NameOptions&)> first, int digits)
{
    return [=](NameOptions& o) {
        first(o);
        o.changeExtension = true;
        o.sameExtension = false;
        o.extensionDigits = digits;
    };
}

// The text is set behind a dot as typed: jpg gives .jpg, .jpg gives ..jpg, and an empty text drops
// the dot too.
auto FixedExtension(std::function<void(NameOptions&)> first, std::string text)
{
    return [=](NameOptions& o) {
        first(o);
        o.changeExtension = true;
        o.sameExtension = true;
        o.extensionText = text;
    };
}

auto Serial(std::string text, int digits, bool textInFront = true)
{
    return [=](NameOptions& o) {
        o.serialText = text;
        o.numberDigits = digits;
        o.attachNumber = true;
        o.textInFront = textInFront;
    };
}

// With no number every entry gets the same base, so x.bmp and y.bmp both become pic.bmp unless a
// numbered extension tells them apart.
auto SerialWithoutNumber(std::string text)
{
    return [=](NameOptions& o) {
        o.serialText = text;
        o.attachNumber = false;
    };
}

auto Upper(bool upper)
{
    return [=](NameOptions& o) { o.upperCase = upper; };
}

const std::vector<std::string> kCaptures { "CAP00012.BMP", "CAP00013.BMP", "CAP00014.BMP" };

// Places are counted by display width: in 画像01 a kanji takes two, so 4 from the back keep 像01,
// while the half-width ﾒﾗ01 is four characters. A serial past its digits loses the leading ones:
// from 98 with two digits come 98, 99, 00 and 01.
const RuleCase kWorkedExamples[] = {
    { "keep 5 from the back", Rule::KeepPart, KeepBack("scene", 5), {}, { "CAP00012.BMP" },
        { "scene00012.BMP" } },
    { "keep 3 from the front", Rule::KeepPart, KeepFront("scene", 3), {}, { "CAP00012.BMP" },
        { "CAPscene.BMP" } },
    { "base shorter than the places", Rule::KeepPart, KeepBack("scene", 8), {}, { "IMG_1.jpg" },
        { "sceneIMG_1.jpg" } },
    { "no extension", Rule::KeepPart, KeepBack("x", 3), {}, { "README" }, { "xDME" } },
    { "only the last dot starts the extension", Rule::KeepPart, KeepBack("x_", 8), {}, { "a.b.c" },
        { "x_a.b.c" } },
    { "empty base", Rule::KeepPart, KeepBack("x", 8), {}, { ".profile" }, { "x.profile" } },
    { "half-width katakana count one", Rule::KeepPart, KeepBack("", 4), {}, { "ｶﾒﾗ01.bmp" },
        { "ﾒﾗ01.bmp" } },
    { "a kanji counts two", Rule::KeepPart, KeepBack("", 4), {}, { "画像01.bmp" }, { "像01.bmp" } },
    { "numbered extension", Rule::KeepPart, NumberedExtension(KeepBack("scene", 5), 3), { 0, 0 },
        kCaptures, { "scene00012.000", "scene00013.001", "scene00014.002" } },
    { "fixed extension", Rule::KeepPart, FixedExtension(KeepBack("scene", 5), "jpg"), {},
        { "CAP00012.BMP" }, { "scene00012.jpg" } },
    { "empty fixed extension drops the dot", Rule::KeepPart,
        FixedExtension(KeepBack("scene", 5), ""), {}, { "CAP00012.BMP" }, { "scene00012" } },
    { "serial, text in front", Rule::Serial, Serial("shot", 3), { 1, 0 },
        { "x.bmp", "y.bmp", "z.jpg" }, { "shot001.bmp", "shot002.bmp", "shot003.jpg" } },
    { "serial, text behind", Rule::Serial, Serial("shot", 3, false), { 1, 0 }, { "x.bmp" },
        { "001shot.bmp" } },
    { "serial number wraps", Rule::Serial, Serial("shot", 2), { 98, 0 },
        { "a.bmp", "b.bmp", "c.bmp", "d.bmp" },
        { "shot98.bmp", "shot99.bmp", "shot00.bmp", "shot01.bmp" } },
    { "no number, numbered extension", Rule::Serial,
        NumberedExtension(SerialWithoutNumber("pic"), 3), { 0, 1 }, { "x.bmp", "y.bmp" },
        { "pic.001", "pic.002" } },
    { "no number gives one name for all", Rule::Serial, SerialWithoutNumber("pic"), {},
        { "x.bmp", "y.bmp" }, { "pic.bmp", "pic.bmp" } },
    { "upper case", Rule::Case, Upper(true), {}, { "Cap0001.Bmp" }, { "CAP0001.BMP" } },
    { "lower case ignores the extension options", Rule::Case,
        [](NameOptions& o) { NumberedExtension(Upper(false), 3)(o); }, { 0, 7 }, { "Cap0001.Bmp" },
        { "cap0001.bmp" } },
    { "case kept, no form: nothing changes", Rule::Case, [](NameOptions& o) { o.keepCase = true; },
        {}, { "Cap ＡＢ ｶﾞ.Bmp" }, { "Cap ＡＢ ｶﾞ.Bmp" } },
    { "case kept over upper case, with the forms", Rule::Case,
        [](NameOptions& o) {
            Upper(true)(o);
            o.keepCase = true;
            // With all forms on, full-width ＡＢ narrows to AB, half-width ｶ and its mark join into
            // one ガ, and the Shift_JIS bytes 83 41 come out as ア.
            o.forms = { true, true, true, true };
        },
        {}, { "Cap ＡＢ ｶﾞ.Bmp", "\x83\x41.bmp" }, { "Cap AB ガ.Bmp", "ア.bmp" } },
    { "lower case after the forms", Rule::Case,
        [](NameOptions& o) {
            // Only the first and last form are on, and lower case is the default. The order
            // matters for 83 41 83 61: lowering the bytes first would turn 41 into 61, and ア would
            // be read as a second ヂ.
            o.forms = { true, false, false, true };
        },
        {}, { "ＣＡＰ.BMP", "\x83\x41\x83\x61.BMP" }, { "cap.bmp", "アヂ.bmp" } },
};

// Widths beyond the worked examples, and the cut that would fall inside a character.
const RuleCase kWidthCases[] = {
    // The byte cut would keep the second byte of 像; only whole characters are kept.
    { "a cut never splits a character, back", Rule::KeepPart, KeepBack("", 3), {}, { "画像01.bmp" },
        { "01.bmp" } },
    { "a cut never splits a character, front", Rule::KeepPart, KeepFront("", 3), {},
        { "画像01.bmp" }, { "画.bmp" } },
    { "places cover the whole base, front", Rule::KeepPart, KeepFront("x", 256), {},
        { "画像01.bmp" }, { "画像01x.bmp" } },
    { "half-width katakana from the front", Rule::KeepPart, KeepFront("", 2), {}, { "ｶﾒﾗ01.bmp" },
        { "ｶﾒ.bmp" } },
    // が decomposed: か followed by the combining dakuten U+3099, each two wide.
    { "a cut keeps a combining mark with its character, back", Rule::KeepPart, KeepBack("", 4), {},
        { "\u304b\u3099\u304b\u309901.bmp" }, { "01.bmp" } },
    { "a cut keeps a combining mark with its character, front", Rule::KeepPart, KeepFront("", 6),
        {}, { "\u304b\u3099\u304b\u309901.bmp" }, { "\u304b\u3099.bmp" } },
    { "an accent stays on its letter", Rule::KeepPart, KeepBack("", 3), {}, { "cafe\u0301s.txt" },
        { "s.txt" } },
    { "a byte that does not decode counts one", Rule::KeepPart, KeepBack("", 3), {},
        { "\xff\xfe"
          "AB.bmp" },
        { "\xfe"
          "AB.bmp" } },
    { "a name without a dot gets a fixed extension", Rule::KeepPart,
        FixedExtension(KeepBack("", 8), "txt"), {}, { "README" }, { "README.txt" } },
    { "a typed dot stays", Rule::KeepPart, FixedExtension(KeepBack("", 8), ".jpg"), {}, { "a.bmp" },
        { "a..jpg" } },
    { "empty text without number keeps the extension alone", Rule::Serial, SerialWithoutNumber(""),
        {}, { "x.bmp" }, { ".bmp" } },
    { "eight digits wrap to zero", Rule::Serial, Serial("", 8), { 99999999, 0 }, { "a", "b" },
        { "99999999", "00000000" } },
};

// Keeps the listed test names short: gtest prints a parameter's bytes otherwise.
void PrintTo(const RuleCase& row, std::ostream* out)
{
    *out << row.title;
}

class NameRulesTable : public testing::TestWithParam<RuleCase> { };

TEST_P(NameRulesTable, BuildsTheNewNames)
{
    EXPECT_EQ(RunRule(GetParam()), GetParam().expected) << GetParam().title;
}

// GoogleTest wants letters, digits and underscores in a test name, unique within its table, so
// titles that differ just in punctuation would clash. The title "keep 5 from the back" becomes
// keep_5_from_the_back.
std::string RowName(const testing::TestParamInfo<RuleCase>& info)
{
    std::string name;
    for (const char* c = info.param.title; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, NameRulesTable, testing::ValuesIn(kWorkedExamples), RowName);
INSTANTIATE_TEST_SUITE_P(Widths, NameRulesTable, testing::ValuesIn(kWidthCases), RowName);

// The extension includes its dot. A leading dot counts as well, so .profile is all extension with
// an empty base, which is why the keep rule turns it into x.profile.
TEST(NameRulesExtension, SplitsAtTheLastDot)
{
    EXPECT_EQ(platform::ExtractFileExt("archive.tar.gz"), ".gz");
    EXPECT_EQ(platform::ExtractFileExt("README"), "");
    EXPECT_EQ(platform::ExtractFileExt(".profile"), ".profile");
    EXPECT_EQ(platform::ExtractFileExt("abc."), ".");
}

// A short number is padded with zeros and a long one keeps its last digits, so 100 in two digits
// reads 00. The digit count is held within 1 to 8: 0 writes one digit, 1000 writes eight.
TEST(NameRulesNumberText, WritesExactlyTheDigits)
{
    EXPECT_EQ(names::NumberText(7, 1), "7");
    EXPECT_EQ(names::NumberText(12, 8), "00000012");
    EXPECT_EQ(names::NumberText(123456789, 8), "23456789");
    EXPECT_EQ(names::NumberText(100, 2), "00");
    EXPECT_EQ(names::NumberText(5, 0), "5");
    EXPECT_EQ(names::NumberText(5, 1000), "00000005");
}

TEST(NameRulesCounters, OnlyNumberedNamesMoveTheNameCounter)
{
    NameOptions options;
    NameCounters counters { 5, 9 };
    RuleOf(Rule::Case, options)->Advance(counters);
    EXPECT_EQ(counters.name, 5);
    EXPECT_EQ(counters.extension, 9);
    // The extension counter moves although these options number no extension; the letter-case rule
    // above left it alone.
    RuleOf(Rule::KeepPart, options)->Advance(counters);
    EXPECT_EQ(counters.name, 5);
    EXPECT_EQ(counters.extension, 10);
    options.attachNumber = false;
    // Without a number only the extension counter moves, to 11; the last call takes it to 12.
    RuleOf(Rule::Serial, options)->Advance(counters);
    EXPECT_EQ(counters.name, 5);
    options.attachNumber = true;
    RuleOf(Rule::Serial, options)->Advance(counters);
    EXPECT_EQ(counters.name, 6);
    EXPECT_EQ(counters.extension, 12);
}

TEST(NameRulesNumberWraps, TellWhichNumbersNeedMoreDigits)
{
    using names::NumberWrap;
    const auto serial = [](int digits) {
        return [digits](NameOptions& options) { options.numberDigits = digits; };
    };
    const auto numberedExtension = [](int digits) {
        return [digits](NameOptions& options) {
            options.changeExtension = true;
            options.sameExtension = false;
            options.extensionDigits = digits;
        };
    };
    struct Case {
        const char* title;
        Rule rule;
        std::function<void(NameOptions&)> set;
        NameCounters start;
        int count;
        // Each pair is the digits set, then the digits needed; a number that fits adds none, so
        // name and extension together give two at most.
        std::vector<NumberWrap> expected;
    };
    // The last number used is start plus count minus 1: 100 entries from 0 end at 99 and fit two
    // digits, 101 end at 100 and need three. The extension is reckoned the same way: 3 entries
    // from 998 end at 1000.
    const Case cases[] = {
        { "100 from 0 fit 2 digits", Rule::Serial, serial(2), { 0, 0 }, 100, {} },
        { "101 from 0 need 3", Rule::Serial, serial(2), { 0, 0 }, 101, { { 2, 3 } } },
        { "3000 need 4", Rule::Serial, serial(2), { 0, 0 }, 3000, { { 2, 4 } } },
        { "the start counts", Rule::Serial, serial(2), { 95, 0 }, 5, {} },
        { "the start counts over", Rule::Serial, serial(2), { 95, 0 }, 6, { { 2, 3 } } },
        { "no entry", Rule::Serial, serial(1), { 0, 0 }, 0, {} },
        { "past 8 digits", Rule::Serial, serial(8), { 99999999, 0 }, 2, { { 8, 9 } } },
        { "no number attached", Rule::Serial,
            [](NameOptions& options) {
                options.numberDigits = 1;
                options.attachNumber = false;
            },
            { 0, 0 }, 50, {} },
        { "the numbered extension", Rule::KeepPart, numberedExtension(3), { 0, 998 }, 3,
            { { 3, 4 } } },
        { "both numbers", Rule::Serial,
            [](NameOptions& options) {
                options.numberDigits = 1;
                options.changeExtension = true;
                options.sameExtension = false;
                options.extensionDigits = 1;
            },
            { 1, 5 }, 10, { { 1, 2 }, { 1, 2 } } },
        { "a fixed extension has no number", Rule::KeepPart,
            [](NameOptions& options) {
                // sameExtension is left at its default, which makes the extension a fixed text;
                // the single digit below then has no effect.
                options.changeExtension = true;
                options.extensionDigits = 1;
            },
            { 0, 0 }, 50, {} },
        { "letter case has no number", Rule::Case, numberedExtension(1), { 0, 0 }, 50, {} },
    };
    for (const Case& row : cases) {
        NameOptions options;
        row.set(options);
        EXPECT_EQ(RuleOf(row.rule, options)->Wraps(row.start, row.count), row.expected)
            << row.title;
    }
    EXPECT_EQ(names::WrapWarning({ 2, 4 }), "番号が 2 桁を超えます。桁数を 4 以上にしてください。");
}

} // namespace
