/*
 * Checks that caption sorting gives one consistent order whichever function is asked. Single
 * comparisons and extension splits are held to literal results; whole sorts are checked by mapping
 * the returned indices back to captions and comparing neighbours, or against a complete expected
 * order. The results depend on the default locale, so a LocaleGuard is held while captions are
 * compared or sorted.
 */
#include "core/SortKeys.h"

#include "LocaleGuard.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Fixes the direction to ascending, so a negative result means that first sorts before second.
int Compare(std::string_view first, std::string_view second, sorting::Key key)
{
    return sorting::CompareCaptions(first, second, key, false);
}

TEST(SortKeys, ComparatorsFollowTheCollationWithoutCase)
{
    const LocaleGuard japanese(QLocale::Japanese, QLocale::Japan);
    // By extension the texts compared are the extension followed by the rest: ".ab" + "q" and
    // ".abq" + "" are both ".abq", so two different names compare equal.
    EXPECT_EQ(Compare("q.ab", ".abq", sorting::Key::Extension), 0);
    EXPECT_EQ(Compare("A.TXT", "a.txt", sorting::Key::Extension), 0);
    EXPECT_EQ(Compare("A.TXT", "a.txt", sorting::Key::Name), 0);
    EXPECT_LT(Compare("a", "B", sorting::Key::Name), 0);
    // .bmpc before .txtb, and both before a: the dot sorts before letters.
    EXPECT_LT(Compare("c.bmp", "b.txt", sorting::Key::Extension), 0);
    EXPECT_LT(Compare("b.txt", "a", sorting::Key::Extension), 0);
    EXPECT_GT(Compare("a", "c.bmp", sorting::Key::Extension), 0);

    // The split is at the last dot, which stays with the extension: "a.tar.gz" gives ".gz" and
    // "a.tar". A leading dot counts too, so ".profile" is all extension with an empty rest.
    const std::pair<const char*, std::pair<const char*, const char*>> splits[] = {
        { "photo.jpg", { ".jpg", "photo" } },
        { "readme", { "", "readme" } },
        { ".profile", { ".profile", "" } },
        { "a.tar.gz", { ".gz", "a.tar" } },
        { "abc.", { ".", "abc" } },
    };
    for (const auto& [caption, parts] : splits) {
        const sorting::ExtensionKey key = sorting::SplitExtensionKey(caption);
        EXPECT_EQ(key.ext, parts.first) << caption;
        EXPECT_EQ(key.rest, parts.second) << caption;
    }
}

TEST(SortKeys, TheOrderIsTheComparisonsOrderInBothDirections)
{
    const LocaleGuard japanese(QLocale::Japanese, QLocale::Japan);
    const std::vector<std::string> captions
        = { "b.txt", "a", "c.bmp", "D.bmp", "e.TXT", "ｶﾒﾗ.jpg", "かめら.jpg", "カメラ.JPG" };
    for (const sorting::Key key : { sorting::Key::Name, sorting::Key::Extension }) {
        for (const bool descending : { false, true }) {
            const std::vector<int> order = sorting::SortOrder(captions, key, descending);
            // Comparing neighbours cannot notice a dropped caption, so the length is settled
            // first.
            ASSERT_EQ(order.size(), captions.size());
            for (size_t place = 1; place < order.size(); ++place) {
                const std::string& before = captions[static_cast<size_t>(order[place - 1])];
                const std::string& after = captions[static_cast<size_t>(order[place])];
                // Captions that compare equal may stand side by side, so 0 passes. The comparison
                // gets the same direction as the sort, which lets one check serve both.
                EXPECT_LE(sorting::CompareCaptions(before, after, key, descending), 0)
                    << before << " before " << after;
            }
        }
    }
    EXPECT_EQ(sorting::SortOrder({}, sorting::Key::Name, false), std::vector<int>());
    EXPECT_EQ(sorting::SortOrder({ "x" }, sorting::Key::Extension, true), std::vector<int>({ 0 }));
}

// Numbers read as numbers: of any length, in full-width digits too; one value with more
// leading zeros first, so that the order is total.
TEST(SortKeys, TheNaturalOrderReadsNumbersAsNumbersInBothDirections)
{
    // 18446744073709551615 is the largest unsigned 64-bit value, so the numbers after it only sort
    // correctly if no fixed-size integer holds them.
    const std::vector<std::string> expected = { "a1b2", "a1b10", "a2b1", "shot007", "shot07",
        "shot7", "shot8", "shot９", "shot10", "shot１０", "shot11", "x18446744073709551615",
        "x18446744073709551616", "x99999999999999999999", "x100000000000000000000" };
    std::vector<std::string> captions = expected;
    std::reverse(captions.begin(), captions.end());
    // The reversed list is turned by five places, so the input starts with "shot１０" and is neither
    // ascending nor descending.
    std::rotate(captions.begin(), captions.begin() + 5, captions.end());
    const auto sorted = [&](bool descending) {
        std::vector<std::string> names;
        for (const int index : sorting::SortOrder(captions, sorting::Key::NaturalName, descending))
            names.push_back(captions[static_cast<std::size_t>(index)]);
        return names;
    };
    for (const auto& [language, country] : { std::pair(QLocale::Japanese, QLocale::Japan),
             std::pair(QLocale::C, QLocale::AnyCountry) }) {
        const LocaleGuard locale(language, country);
        EXPECT_EQ(sorted(false), expected) << QLocale().name().toStdString();
        // The exact mirror can be expected only because no two of these captions compare equal.
        EXPECT_EQ(sorted(true), std::vector<std::string>(expected.rbegin(), expected.rend()));
        for (std::size_t place = 1; place < expected.size(); ++place)
            EXPECT_LT(sorting::CompareCaptions(
                          expected[place - 1], expected[place], sorting::Key::NaturalName, false),
                0)
                << expected[place - 1] << " before " << expected[place];
    }
}

TEST(SortKeys, EqualTimesGoInNaturalNameOrder)
{
    const LocaleGuard japanese(QLocale::Japanese, QLocale::Japan);
    const std::vector<std::string> captions = { "b10", "b9", "a", "c" };
    const std::vector<std::int64_t> times = { 5, 5, 7, 1 };
    // Time 1 puts index 3 first and time 7 puts index 2 last. Indices 0 and 1 tie at 5, where "b9"
    // goes before "b10" by number. Descending turns the tie round as well.
    EXPECT_EQ(sorting::TimeOrder(captions, times, false), std::vector<int>({ 3, 1, 0, 2 }));
    EXPECT_EQ(sorting::TimeOrder(captions, times, true), std::vector<int>({ 2, 0, 1, 3 }));
}

} // namespace
