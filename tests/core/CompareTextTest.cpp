#include "core/Text.h"

#include <gtest/gtest.h>

using platform::CompareText;

TEST(CompareText, FoldsOnlyAsciiLettersAndPutsPrefixesFirst)
{
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_LT(CompareText("alpha", "Zeta"), 0);
    EXPECT_LT(CompareText("ab", "abc"), 0);
    EXPECT_GT(CompareText("_x", "Ax"), 0); // 0x5F is above 0x41
    EXPECT_EQ(CompareText("", ""), 0);
    EXPECT_NE(CompareText("\xC3\xA4", "\xC3\x84"), 0); // no folding beyond ASCII
    EXPECT_GT(CompareText("\xFF", "a"), 0); // bytes are unsigned
}
