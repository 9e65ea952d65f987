/*
 * Checks that errors::ReasonText turns common errno values into fixed Japanese sentences, whether
 * they come in the system or the generic category, and leaves other errors with the text of their
 * own category.
 */
#include "core/ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>

namespace {

TEST(ErrorTextTest, TheCommonReasonsReadAsJapaneseSentences)
{
    struct Case {
        int value;
        const char* words;
    };
    const Case cases[] = {
        { ENOENT, "ファイルまたはフォルダが見つかりません。" },
        { ENOTDIR, "ファイルまたはフォルダが見つかりません。" },
        { EEXIST, "同じ名前のファイルが既にあります。" },
        { ENOSPC, "ディスクに空きがありません。" },
        { EDQUOT, "ディスクの使用量の上限に達しました。" },
        { EROFS, "読み取り専用のドライブです。" },
        { ENAMETOOLONG, "ファイル名が長すぎます。" },
        { EINVAL, "このドライブでは使えない文字が名前にあります。" },
        { EILSEQ, "このドライブでは使えない文字が名前にあります。" },
        { EACCES, "アクセスする権限がありません。" },
        { EPERM, "アクセスする権限がありません。" },
        { EBUSY, "ファイルが使用中です。" },
        { ETXTBSY, "ファイルが使用中です。" },
        { EXDEV, "別のドライブへは移せません。" },
    };
    for (const Case& c : cases) {
        // The platform's calls report in the system's category, the standard's errc in the
        // generic one: both read the same.
        EXPECT_EQ(errors::ReasonText({ c.value, std::system_category() }).toStdString(), c.words)
            << std::strerror(c.value);
        EXPECT_EQ(errors::ReasonText({ c.value, std::generic_category() }).toStdString(), c.words)
            << std::strerror(c.value);
    }
}

TEST(ErrorTextTest, TheRestKeepTheSystemsTextAndNoErrorHasNone)
{
    // EIO is not in the table above, so its text must equal message() as it stands.
    const std::error_code input { EIO, std::system_category() };
    EXPECT_EQ(errors::ReasonText(input).toStdString(), input.message());
    // Another category's value 2 is not ENOENT.
    const std::error_code other = std::make_error_code(std::future_errc::promise_already_satisfied);
    // Looking at the number alone would pick the sentence for a missing file here, so the category
    // has to be compared too.
    EXPECT_EQ(errors::ReasonText(other).toStdString(), other.message());
    // A default error_code holds 0, which means success, and gives an empty text.
    EXPECT_TRUE(errors::ReasonText({}).isEmpty());
}

} // namespace
