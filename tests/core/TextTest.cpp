/*
 * Checks text comparison, case mapping, width counting, byte cutting and phrase joining, mostly
 * from tables of input and expected output. Comparison has two routes, AnsiCompareText on two
 * strings and TextSortKeys on texts added to a block and named by index, and the tests require
 * both to agree. Many rows hold bytes that are not valid UTF-8, because names must keep such bytes
 * through comparing, mapping and cutting. Comparison follows the default locale, which some tests
 * change within a scope.
 */
#include "core/Text.h"

#include "LocaleGuard.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// Reduces a comparison result of whatever size to -1, 0 or 1, so that it can be matched with a
// table value: 7 gives 1 - 0 = 1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

struct Comparison {
    const char* first;
    const char* second;
    int expected; // sign
};

// Letter case alone makes texts equal, in the Japanese locale of the tests.
const Comparison japaneseCases[] = {
    { "abc", "ABC", 0 }, { "Cap.bmp", "CAP.BMP", 0 }, { "ä", "Ä", 0 },
    { "straße", "STRASSE", 1 }, // simple case folding keeps ß, which comes after ss
    { "alpha", "Zeta", -1 }, { "ab", "abc", -1 }, { "file10", "file9", -1 }, // no numeric mode
    { "あ", "ア", -1 }, // kana type and width count
    { "ア", "ｱ", -1 }, { "A", "Ａ", -1 },
    { "a\x01b", "ab", -1 }, // the collation drops control characters, the tie-break does not
    { "a-b", "ab", -1 }, // punctuation is not ignored
    { ".txtb", "a", -1 }, { "が", "か", 1 }, { "", "", 0 }, { "", "a", -1 },
    { "\377.bmp", "\376.bmp", 1 }, // bytes that do not decode still tell names apart
    { "A\377", "a\377", 0 }, { "ſ", "S", 0 },
    { "\377", "\357\277\275", -1 }, // a bad byte is not U+FFFD
};

} // namespace

// Swapping the arguments must negate the result, or a sort built on the comparison would have no
// consistent order. Each row is therefore run both ways, through both routes.
TEST(TextAnsiCompare, IgnoresLetterCaseAndNothingElse)
{
    for (const Comparison& c : japaneseCases) {
        EXPECT_EQ(sign(AnsiCompareText(c.first, c.second)), c.expected)
            << c.first << " / " << c.second;
        EXPECT_EQ(sign(AnsiCompareText(c.second, c.first)), -c.expected)
            << c.second << " / " << c.first;
        // A fresh block for each row makes indices 0 and 1 the two texts of that row.
        TextSortKeys keys;
        keys.add(c.first);
        keys.add(c.second);
        // No sign() here: the keys' comparison is held to exactly -1, 0 or 1.
        EXPECT_EQ(keys.compare(0, 1), c.expected) << c.first << " / " << c.second;
        EXPECT_EQ(keys.compare(1, 0), -c.expected) << c.second << " / " << c.first;
    }
}

TEST(TextAnsiCompare, SortKeysOrderAsTheComparisonForEveryPair)
{
    const std::vector<std::string> names = {
        "CAP00012.BMP",
        "cap00012.bmp",
        "Cap00013.Bmp",
        "画像01.bmp",
        "あ",
        "ア",
        "ｱ",
        "_x",
        "x",
        "X y",
        "\377\376",
        "\377",
        "a\x01",
        "a",
        ".profile",
        "ab",
        "ＡＢ",
        "ａｂ",
        "a\x01b",
        "s",
        "ſ", // folds to s
        "K", // the Kelvin sign folds to k
        "k",
    };
    // The texts are added in the order of names, so an index into the block is also an index into
    // names.
    TextSortKeys keys;
    for (const std::string& name : names)
        keys.add(name);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& first = names[i];
        // The inner loop starts at 0, so both orders of a pair are covered, and also each name
        // against itself, which must give 0.
        for (std::size_t j = 0; j < names.size(); ++j) {
            const std::string& second = names[j];
            const int expected = sign(AnsiCompareText(first, second));
            EXPECT_EQ(keys.compare(i, j), expected) << first << " / " << second;
        }
    }

    // The order of the block's sort is the comparison's, both ways; equal names in any order.
    for (const bool descending : { false, true }) {
        const std::vector<int> order = keys.order(descending);
        ASSERT_EQ(order.size(), names.size());
        // A sorted copy of the order must read 0, 1, 2 and so on, which rules out both a repeated
        // and a lost index. The neighbour check below would miss either.
        std::vector<int> seen = order;
        std::sort(seen.begin(), seen.end());
        for (std::size_t i = 0; i < seen.size(); ++i)
            ASSERT_EQ(seen[i], static_cast<int>(i)) << "every index once";
        for (std::size_t i = 1; i < order.size(); ++i) {
            // For descending order the step between neighbours is negated, so one bound of 0
            // serves both directions. Equal names such as "CAP00012.BMP" and "cap00012.bmp" give a
            // step of 0.
            const int step = sign(AnsiCompareText(names[static_cast<std::size_t>(order[i - 1])],
                names[static_cast<std::size_t>(order[i])]));
            EXPECT_LE(descending ? -step : step, 0)
                << names[static_cast<std::size_t>(order[i - 1])] << " / "
                << names[static_cast<std::size_t>(order[i])];
        }
    }
}

// German sorts ä with a, while Swedish has it as a letter after z, so the same pair must change
// sides with the locale.
TEST(TextAnsiCompare, FollowsTheDefaultLocale)
{
    const char* aUmlaut = "ä";
    {
        LocaleGuard german(QLocale::German, QLocale::Germany);
        EXPECT_LT(AnsiCompareText(aUmlaut, "z"), 0);
        TextSortKeys keys;
        keys.add(aUmlaut);
        keys.add("z");
        EXPECT_LT(keys.compare(0, 1), 0);
    }
    {
        LocaleGuard swedish(QLocale::Swedish, QLocale::Sweden);
        EXPECT_GT(AnsiCompareText(aUmlaut, "z"), 0);
        // The keys are built anew under this locale, since collation keys made by the rules of one
        // language do not order text for another.
        TextSortKeys keys;
        keys.add(aUmlaut);
        keys.add("z");
        EXPECT_GT(keys.compare(0, 1), 0);
    }
    {
        // The C locale compares code units, keys as well.
        LocaleGuard plain(QLocale::C, QLocale::AnyTerritory);
        // By code unit "B" (0x42) comes before "a" (0x61), and "ab" differs from "AB", unlike in
        // the Japanese table.
        for (const auto& [first, second] :
            { std::pair { "B", "a" }, { "a", "ä" }, { "ab", "AB" } }) {
            TextSortKeys keys;
            keys.add(first);
            keys.add(second);
            EXPECT_EQ(keys.compare(0, 1), sign(AnsiCompareText(first, second)))
                << first << " / " << second;
        }
    }
    // With the guards out of scope, the kana order of the Japanese table applies again.
    EXPECT_EQ(AnsiCompareText("あ", "ア"), -1);
}

TEST(TextCase, MapsDecodedTextAndKeepsBytesThatDoNotDecode)
{
    struct Case {
        const char* text;
        const char* upper;
        const char* lower;
    };
    // Mapping may change the length, as ß becomes SS in upper case. Around a byte that does not
    // decode, the text on both sides is still mapped: in the cut sequences the A between the bad
    // bytes becomes a.
    const Case cases[] = {
        { "Cap0001.Bmp", "CAP0001.BMP", "cap0001.bmp" }, { "", "", "" }, { "äöÜ", "ÄÖÜ", "äöü" },
        { "straße", "STRASSE", "straße" }, { "ａＢ", "ＡＢ", "ａｂ" },
        { "画像a", "画像A", "画像a" }, { "ab\377cd", "AB\377CD", "ab\377cd" },
        { "é\377é", "É\377É", "é\377é" }, // é, a bad byte, é
        { "\303A\343\201", "\303A\343\201", "\303a\343\201" }, // cut sequences
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiUpperCase(c.text), c.upper) << c.text;
        EXPECT_EQ(AnsiLowerCase(c.text), c.lower) << c.text;
    }
}

TEST(TextWidth, CountsAsTheDoubleByteCodePage)
{
    struct Case {
        const char* text;
        int width;
    };
    // Half-width kana and ASCII count 1 and other characters 2, so "画像01" is 2 + 2 + 1 + 1 = 6. A
    // byte that does not decode counts 1 by itself.
    const Case cases[] = {
        { "", 0 }, { "CAP00012", 8 }, { "ｶﾒﾗ01", 5 }, { "画像01", 6 },
        { "｡ﾟ", 2 }, // U+FF61 and U+FF9F, the ends of the range
        { "｠￠", 4 }, // U+FF60 and U+FFE0 just outside
        { "ä", 2 }, { "😀", 2 }, // an emoji
        { "\377\376", 2 }, // two bytes that do not decode
        { "\347\224", 2 }, // a cut sequence: two bad bytes
        { "\300\257", 2 }, // an overlong "/" does not decode
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShiftJisWidth(c.text), c.width) << c.text;
}

TEST(TextWidth, KeepsWholeCharactersFromEitherEnd)
{
    struct Case {
        const char* text;
        int width;
        const char* front;
        const char* back;
    };
    const char* kamera = "ｶﾒﾗ01";
    const char* gazou = "画像01";
    // A character that would pass the limit is left out whole, so the result can be narrower than
    // asked: 3 columns of "画像01" hold only 画 from the front, since 像 would end at column 4. A
    // negative width keeps nothing, like 0.
    const Case cases[] = {
        { "CAP00012", 5, "CAP00", "00012" },
        { "CAP00012", 8, "CAP00012", "CAP00012" },
        { "CAP00012", 256, "CAP00012", "CAP00012" },
        { "CAP00012", 0, "", "" },
        { "CAP00012", -1, "", "" },
        { kamera, 4, "ｶﾒﾗ0", "ﾒﾗ01" },
        { gazou, 4, "画像", "像01" },
        { gazou, 3, "画", "01" },
        { gazou, 1, "", "1" },
        { "\377a\376", 2, "\377a", "a\376" },
        { "", 3, "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepFront(c.text, c.width), c.front) << c.text << " " << c.width;
        EXPECT_EQ(KeepBack(c.text, c.width), c.back) << c.text << " " << c.width;
    }
}

TEST(TextBytes, CutsAtACharacterBoundary)
{
    struct Case {
        std::string text;
        std::size_t maxBytes;
        std::string cut;
    };
    const std::string gazou = "画像"; // 画像
    // Each of the two characters takes three bytes in UTF-8, so a limit of 5 falls back to 3 and a
    // limit of 2 to nothing. With 511 letters in front, only one of 512 bytes is left, too few for
    // 画.
    const Case cases[] = {
        { gazou, 6, gazou },
        { gazou, 5, "画" },
        { gazou, 3, "画" },
        { gazou, 2, "" },
        { gazou, 0, "" },
        { "abc", 2, "ab" },
        { "a\377\376", 2, "a\377" },
        { std::string(600, 'x'), 512, std::string(512, 'x') },
        { std::string(511, 'x') + gazou, 512, std::string(511, 'x') },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutToBytes(c.text, c.maxBytes), c.cut) << c.text.size() << " to " << c.maxBytes;
}

TEST(TextBytes, DecodesNamesForDisplayAndEncodesTypedText)
{
    EXPECT_EQ(DisplayName("画像.bmp"), QString::fromUtf8("画像.bmp"));
    // The bad byte is shown as U+FFFD, so a display name cannot be turned back into the file
    // name's bytes.
    EXPECT_EQ(DisplayName("caf\xE9"), QString("caf") + QChar(0xFFFD));
    EXPECT_EQ(NameFromText(QString::fromUtf8("ｶﾒﾗ01.bmp")), "ｶﾒﾗ01.bmp");
    EXPECT_EQ(NameFromText(QString()), "");
}

// Where a line may still break: "|" between two characters that no joiner holds together,
// shown only beside Japanese text, where Qt alone would break anywhere.
static std::string BreaksOf(const QString& kept)
{
    QString shown;
    for (qsizetype at = 0; at < kept.size(); ++at) {
        if (kept[at] == QChar(0x2060))
            continue;
        // The second half of a surrogate pair is also above 0x3000, so without its own test a mark
        // would split 𠮷 (0xD842 0xDFB7) in two. Between two characters below 0x3000 no mark is
        // shown, which leaves the English row unmarked.
        if (at > 0 && kept[at - 1] != QChar(0x2060) && !kept[at].isLowSurrogate()
            && (kept[at - 1].unicode() >= 0x3000 || kept[at].unicode() >= 0x3000))
            shown += QLatin1Char('|');
        shown += kept[at];
    }
    return shown.toStdString();
}

TEST(KeepPhrasesWhole, JapaneseBreaksBetweenPhrasesOnlyAndNothingElseChanges)
{
    struct Case {
        const char* text;
        const char* breaks;
    };
    const Case cases[] = {
        { "件の名前の変更を元に戻しますか？", "件の|名前の|変更を|元に|戻しますか？" },
        { "ファイルまたはフォルダが見つかりません。",
            "ファイル|または|フォルダが|見つかりません。" },
        // A character beyond 16 bits is never parted from itself.
        { "𠮷野家で", "𠮷|野家で" },
        { "Try 'zezizuvoz --help' for more information.",
            "Try 'zezizuvoz --help' for more information." },
        { "", "" },
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString kept = platform::KeepPhrasesWhole(text);
        EXPECT_EQ(BreaksOf(kept), c.breaks) << c.text;
        // With the joiners removed the input must be back, so nothing but U+2060 may have been
        // inserted. The copy is needed because remove() changes the string it is called on.
        EXPECT_EQ(QString(kept).remove(QChar(0x2060)), text) << c.text;
        EXPECT_EQ(platform::KeepPhrasesWhole(kept), kept) << "joiners are not doubled: " << c.text;
    }
}
