/*
 * Checks a filter of semicolon-separated wildcard patterns, first name by name and then on a list
 * that it splits into shown and hidden names.
 */
#include "core/NameFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NameFilter, ShowsTheNamesItsPatternsMatch)
{
    struct Case {
        const char* patterns;
        const char* name;
        bool shown;
    };
    // The whole name has to match, whatever its letter case, so shot.jpg.txt fails *.jpg. Blanks
    // around a pattern and empty patterns are dropped, and with none left every name shows. The ?
    // takes exactly one character: CAP1.txt passes CAP?.*, CAP12.txt does not.
    const Case cases[] = {
        { "", "desktop.ini", true },
        { " ; ;", "desktop.ini", true },
        { "*.jpg;*.png", "shot.jpg", true },
        { "*.jpg;*.png", "shot.PNG", true },
        { "*.jpg;*.png", "shot.Jpg", true },
        { "*.jpg;*.png", "desktop.ini", false },
        { "*.jpg;*.png", "メモ.txt", false },
        { "*.jpg;*.png", "shot.jpg.txt", false },
        { " *.bmp ; CAP?.* ", "CAP1.txt", true },
        { " *.bmp ; CAP?.* ", "CAP12.txt", false },
        { "*.bmp", "画像.BMP", true },
        { "*.bmp", "bmp", false },
    };
    for (const Case& row : cases)
        EXPECT_EQ(filtering::NameFilter(row.patterns).Shows(row.name), row.shown)
            << '"' << row.patterns << "\" " << row.name;
    EXPECT_TRUE(filtering::NameFilter("").ShowsAll());
    EXPECT_FALSE(filtering::NameFilter(filtering::kImagePatterns).Shows("desktop.ini"));
    EXPECT_TRUE(filtering::NameFilter(filtering::kImagePatterns).Shows("Steam_1.JPEG"));
}

TEST(NameFilter, SplitsOffTheHiddenNamesInOrder)
{
    std::vector<std::string> names { "b.png", "desktop.ini", "a.PNG", "memo.txt", "c.png" };
    const std::vector<std::string> hidden
        = filtering::SplitOffHidden(names, filtering::NameFilter("*.png"));
    EXPECT_EQ(names, (std::vector<std::string> { "b.png", "a.PNG", "c.png" }));
    EXPECT_EQ(hidden, (std::vector<std::string> { "desktop.ini", "memo.txt" }));
    // The split above already shortened names in place to three; a default filter hides nothing,
    // so they stay.
    EXPECT_TRUE(filtering::SplitOffHidden(names, filtering::NameFilter()).empty());
    EXPECT_EQ(names.size(), 3u);
}

} // namespace
