#include "core/SortKeys.h"

#include "LocaleGuard.h"

#include <gtest/gtest.h>

namespace {

int Compare(std::string_view first, std::string_view second, sorting::Key key)
{
    return sorting::CompareCaptions(first, second, key, false);
}

TEST(SortKeys, ComparatorsFollowTheCollationWithoutCase)
{
    const LocaleGuard japanese(QLocale::Japanese, QLocale::Japan);
    EXPECT_EQ(Compare("q.ab", ".abq", sorting::Key::Extension), 0);
    EXPECT_EQ(Compare("A.TXT", "a.txt", sorting::Key::Extension), 0);
    EXPECT_EQ(Compare("A.TXT", "a.txt", sorting::Key::Name), 0);
    EXPECT_LT(Compare("a", "B", sorting::Key::Name), 0);
    // .bmpc before .txtb, and both before a: the dot sorts before letters.
    EXPECT_LT(Compare("c.bmp", "b.txt", sorting::Key::Extension), 0);
    EXPECT_LT(Compare("b.txt", "a", sorting::Key::Extension), 0);
    EXPECT_GT(Compare("a", "c.bmp", sorting::Key::Extension), 0);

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
            ASSERT_EQ(order.size(), captions.size());
            for (size_t place = 1; place < order.size(); ++place) {
                const std::string& before = captions[static_cast<size_t>(order[place - 1])];
                const std::string& after = captions[static_cast<size_t>(order[place])];
                EXPECT_LE(sorting::CompareCaptions(before, after, key, descending), 0)
                    << before << " before " << after;
            }
        }
    }
    EXPECT_EQ(sorting::SortOrder({}, sorting::Key::Name, false), std::vector<int>());
    EXPECT_EQ(sorting::SortOrder({ "x" }, sorting::Key::Extension, true), std::vector<int>({ 0 }));
}

} // namespace
