#include "core/ErrorText.h"

#include <cerrno>

namespace errors {

namespace {

// Null for a value without words of our own.
const char* sentenceFor(int value)
{
    switch (value) {
    case ENOENT:
    case ENOTDIR:
        return "ファイルまたはフォルダが見つかりません。";
    case EEXIST:
        return "同じ名前のファイルが既にあります。";
    case ENOSPC:
        return "ディスクに空きがありません。";
    case EDQUOT:
        return "ディスクの使用量の上限に達しました。";
    case EROFS:
        return "読み取り専用のドライブです。";
    case ENAMETOOLONG:
        return "ファイル名が長すぎます。";
    // A rename's EINVAL is the volume refusing a character of the name, as is the plan's
    // refusal before any call; EILSEQ says so of bytes that are not text to the volume.
    case EINVAL:
    case EILSEQ:
        return "このドライブでは使えない文字が名前にあります。";
    case EACCES:
    case EPERM:
        return "アクセスする権限がありません。";
    case EBUSY:
    case ETXTBSY:
        return "ファイルが使用中です。";
    case EXDEV:
        return "別のドライブへは移せません。";
    default:
        return nullptr;
    }
}

} // namespace

QString ReasonText(const std::error_code& error)
{
    if (!error)
        return {};
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        if (const char* sentence = sentenceFor(error.value()))
            return QString::fromUtf8(sentence);
    return QString::fromLocal8Bit(error.message());
}

} // namespace errors
