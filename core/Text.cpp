#include "core/Text.h"

#include "core/Utf8.h"

#include <QLocale>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform {

int CompareText(std::string_view first, std::string_view second)
{
    auto fold
        = [](unsigned char byte) -> int { return byte >= 'a' && byte <= 'z' ? byte - 32 : byte; };
    const std::size_t common = std::min(first.size(), second.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int difference = fold(first[i]) - fold(second[i]);
        if (difference != 0)
            return difference;
    }
    if (first.size() == second.size())
        return 0;
    return first.size() < second.size() ? -1 : 1;
}

namespace {

QString decoded(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A collator that ignores nothing: case is taken out beforehand by case folding, since the
// case-insensitive mode would also drop the kana and width differences.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Printable ASCII alone: every collation tells two such texts apart, so they need no
// tie-break and their sort keys keep no copy of the text.
bool isPlain(const QString& folded)
{
    return std::all_of(folded.begin(), folded.end(),
        [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

// Where the collation sees no difference (the Japanese one puts kana type and width below its
// strength, and every collation drops control characters), the folded texts decide, so that
// only letter case makes two texts equal: a plain one first, else by their code units. A null
// text stands for a plain one.
int tieBreak(const QString& first, const QString& second)
{
    if (first.isNull() || second.isNull())
        return second.isNull() - first.isNull();
    return sign(first.compare(second, Qt::CaseSensitive));
}

// Maps the characters that decode and keeps every byte that does not, so one bad byte leaves
// the rest of the name mapped.
template <typename AsciiMap, typename RunMap>
std::string mapCase(std::string_view text, AsciiMap mapAscii, RunMap mapRun)
{
    std::string result;
    result.reserve(text.size());
    if (utf8::isAscii(text)) {
        for (char c : text)
            result += mapAscii(c);
        return result;
    }
    utf8::forEachRun(
        text, [&](std::string_view run) { result += mapRun(decoded(run)).toUtf8().toStdString(); },
        [&](unsigned char byte) { result += static_cast<char>(byte); });
    return result;
}

// The text to collate, case-folded. A byte that does not decode becomes a lone surrogate of
// its own (U+DC80 to U+DCFF) rather than U+FFFD, so that names which differ only in such bytes
// still differ. Runs are folded one by one: Qt's case mapping turns lone surrogates into U+FFFD.
QString collationText(std::string_view text)
{
    if (utf8::isValid(text))
        return decoded(text).toCaseFolded();
    QString result;
    utf8::forEachRun(
        text, [&](std::string_view run) { result += decoded(run).toCaseFolded(); },
        [&](unsigned char byte) { result += QChar(static_cast<char16_t>(0xDC00 + byte)); });
    return result;
}

int widthOf(const utf8::Character& character)
{
    if (!character.valid || character.codePoint < 0x80)
        return 1;
    if (character.codePoint >= 0xFF61 && character.codePoint <= 0xFF9F)
        return 1; // half-width katakana: one byte in the double-byte code page
    return 2;
}

} // namespace

namespace {

// Code units as big-endian byte pairs, so that bytes order as the units do.
void appendCodeUnits(std::string& bytes, const QString& text)
{
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() >> 8);
        bytes += static_cast<char>(c.unicode() & 0xFF);
    }
}

// Two keys' bytes in order, a key that begins the other first.
int compareKeys(std::string_view first, std::string_view second)
{
    const int bytes
        = std::memcmp(first.data(), second.data(), std::min(first.size(), second.size()));
    if (bytes != 0)
        return sign(bytes);
    return (first.size() > second.size()) - (first.size() < second.size());
}

bool hasAsciiDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The one collation of the program, for comparisons and sort keys alike: the locale's
// collation with normalisation on, the locale's default strength, no numeric mode (unless the
// natural order asks for it) and punctuation not ignored. The C locale, or a locale the
// collation library cannot open, compares code units.
class KeyCollator {
public:
    explicit KeyCollator(bool numeric = false)
        : m_numeric(numeric)
    {
        const QLocale locale;
        // Numbers need a collation even in the C locale: the root one reads them.
        if (locale.language() == QLocale::C && !numeric)
            return;
        const QByteArray name = locale.language() == QLocale::C
            ? QByteArray()
            : locale.bcp47Name().replace('-', '_').toLatin1();
        UErrorCode status = U_ZERO_ERROR;
        m_collator = ucol_open(name.constData(), &status);
        if (U_FAILURE(status)) {
            m_collator = nullptr;
            return;
        }
        ucol_setAttribute(m_collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(m_collator, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
        ucol_setAttribute(
            m_collator, UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, &status);
        ucol_setAttribute(m_collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    }
    ~KeyCollator()
    {
        if (m_collator)
            ucol_close(m_collator);
    }
    KeyCollator(const KeyCollator&) = delete;
    KeyCollator& operator=(const KeyCollator&) = delete;

    // Appends the key of text to bytes: the collation's key, which ends in its one zero byte,
    // then for a text that is not plain its folded code units, compared only where the
    // collation sees no difference; a plain text has none and so comes first.
    void appendKey(std::string_view text, std::string& bytes) const
    {
        const QString folded = collationText(text);
        if (!m_collator) {
            appendCodeUnits(bytes, folded);
            return;
        }
        const auto* units = reinterpret_cast<const UChar*>(folded.utf16());
        const auto length = static_cast<int32_t>(folded.size());
        const std::size_t start = bytes.size();
        const auto write = [&](int32_t room) {
            bytes.resize(start + static_cast<std::size_t>(room));
            return ucol_getSortKey(
                m_collator, units, length, reinterpret_cast<uint8_t*>(bytes.data() + start), room);
        };
        const int32_t room = 16 + 2 * length;
        int32_t written = write(room);
        if (written > room)
            written = write(written);
        bytes.resize(start + static_cast<std::size_t>(std::max(written, 0)));
        // Numbers read as numbers make "a01" and "a1" equal to the collation.
        if (!isPlain(folded) || (m_numeric && hasAsciiDigit(folded)))
            appendCodeUnits(bytes, folded);
    }

    // <0, 0 or >0 for two case-folded texts: the order of their keys.
    int compare(const QString& first, const QString& second) const
    {
        if (!m_collator)
            return sign(first.compare(second, Qt::CaseSensitive));
        const UCollationResult collated = ucol_strcoll(m_collator,
            reinterpret_cast<const UChar*>(first.utf16()), static_cast<int32_t>(first.size()),
            reinterpret_cast<const UChar*>(second.utf16()), static_cast<int32_t>(second.size()));
        if (collated != UCOL_EQUAL)
            return collated == UCOL_LESS ? -1 : 1;
        const auto plain = [this](const QString& text) {
            return isPlain(text) && !(m_numeric && hasAsciiDigit(text));
        };
        return tieBreak(plain(first) ? QString() : first, plain(second) ? QString() : second);
    }

private:
    UCollator* m_collator = nullptr;
    bool m_numeric = false;
};

} // namespace

namespace {

int compareCollated(std::string_view first, std::string_view second, bool numeric)
{
    // Making a collator costs far more than a comparison; keep one per thread and kind and
    // make it again only when the default locale changes.
    struct Cache {
        explicit Cache(bool numeric)
            : collator(numeric)
        {
        }
        QLocale locale;
        KeyCollator collator;
    };
    thread_local std::unique_ptr<Cache> caches[2];
    std::unique_ptr<Cache>& cache = caches[numeric ? 1 : 0];
    if (!cache || cache->locale != QLocale())
        cache = std::make_unique<Cache>(numeric);
    return cache->collator.compare(collationText(first), collationText(second));
}

} // namespace

int AnsiCompareText(std::string_view first, std::string_view second)
{
    return compareCollated(first, second, false);
}

int NaturalCompareText(std::string_view first, std::string_view second)
{
    return compareCollated(first, second, true);
}

struct TextSortKeys::Private {
    explicit Private(bool numeric)
        : keys(numeric)
    {
    }
    KeyCollator keys;
};

TextSortKeys::TextSortKeys(Digits digits)
    : d(std::make_unique<Private>(digits == Digits::AsNumbers))
{
}

TextSortKeys::~TextSortKeys() = default;

void TextSortKeys::reserve(std::size_t count)
{
    m_ends.reserve(count);
    m_bytes.reserve(count * 48);
}

void TextSortKeys::add(std::string_view text)
{
    d->keys.appendKey(text, m_bytes);
    m_ends.push_back(m_bytes.size());
}

std::string_view TextSortKeys::key(std::size_t index) const
{
    const std::size_t start = index == 0 ? 0 : m_ends[index - 1];
    return std::string_view(m_bytes).substr(start, m_ends[index] - start);
}

int TextSortKeys::compare(std::size_t first, std::size_t second) const
{
    return compareKeys(key(first), key(second));
}

std::vector<int> TextSortKeys::order(bool descending) const
{
    // The first eight bytes of each key beside its index decide most comparisons without
    // reading the block; equal beginnings compare the whole keys.
    struct Entry {
        std::uint64_t front;
        int index;
    };
    std::vector<Entry> entries(m_ends.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view bytes = key(i);
        std::uint64_t front = 0;
        for (std::size_t b = 0; b < 8; ++b)
            front = (front << 8) | (b < bytes.size() ? static_cast<unsigned char>(bytes[b]) : 0);
        entries[i] = { front, static_cast<int>(i) };
    }
    const auto before = [this](const Entry& a, const Entry& b) {
        if (a.front != b.front)
            return a.front < b.front;
        const int keys
            = compare(static_cast<std::size_t>(a.index), static_cast<std::size_t>(b.index));
        return keys != 0 ? keys < 0 : a.index < b.index;
    };
    if (descending)
        std::sort(entries.begin(), entries.end(),
            [&](const Entry& a, const Entry& b) { return before(b, a); });
    else
        std::sort(entries.begin(), entries.end(), before);
    std::vector<int> indexes(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        indexes[i] = entries[i].index;
    return indexes;
}

std::string AnsiUpperCase(std::string_view text)
{
    return mapCase(
        text, [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; },
        [](const QString& run) { return run.toUpper(); });
}

std::string AnsiLowerCase(std::string_view text)
{
    return mapCase(
        text, [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; },
        [](const QString& run) { return run.toLower(); });
}

int ShiftJisWidth(std::string_view text)
{
    int width = 0;
    for (std::size_t at = 0; at < text.size();) {
        const utf8::Character character = utf8::decodeAt(text, at);
        width += widthOf(character);
        at += character.length;
    }
    return width;
}

namespace {

// A character with the combining marks that follow it (a dakuten of decomposed kana, an
// accent): a cut between them would leave a bare mark at the start of a name.
struct Cluster {
    std::size_t length = 0;
    int width = 0;
};

Cluster clusterAt(std::string_view text, std::size_t at)
{
    const utf8::Character first = utf8::decodeAt(text, at);
    Cluster cluster { first.length, widthOf(first) };
    while (at + cluster.length < text.size()) {
        const utf8::Character next = utf8::decodeAt(text, at + cluster.length);
        if (!next.valid || !QChar::isMark(next.codePoint))
            break;
        cluster.length += next.length;
        cluster.width += widthOf(next);
    }
    return cluster;
}

} // namespace

int TerminalWidth(std::string_view text)
{
    int width = 0;
    for (std::size_t at = 0; at < text.size();) {
        const utf8::Character character = utf8::decodeAt(text, at);
        at += character.length;
        if (!character.valid) {
            ++width;
            continue;
        }
        const auto point = static_cast<UChar32>(character.codePoint);
        const auto category = u_charType(point);
        if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK
            || category == U_FORMAT_CHAR
            || u_hasBinaryProperty(point, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
            continue;
        const auto eastAsian = u_getIntPropertyValue(point, UCHAR_EAST_ASIAN_WIDTH);
        width += eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH ? 2 : 1;
    }
    return width;
}

std::string_view KeepFront(std::string_view text, int width)
{
    int used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const Cluster cluster = clusterAt(text, at);
        if (used + cluster.width > width)
            break;
        used += cluster.width;
        at += cluster.length;
    }
    return text.substr(0, at);
}

std::string_view KeepBack(std::string_view text, int width)
{
    // Characters can only be told apart from the front, so find the first boundary after which
    // the rest fits.
    int remaining = ShiftJisWidth(text);
    std::size_t at = 0;
    while (at < text.size() && remaining > width) {
        const Cluster cluster = clusterAt(text, at);
        remaining -= cluster.width;
        at += cluster.length;
    }
    return text.substr(at);
}

std::string CutToBytes(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = clusterAt(text, at).length;
        if (at + length > maxBytes)
            break;
        at += length;
    }
    return std::string(text.substr(0, at));
}

QString DisplayName(std::string_view name)
{
    return decoded(name);
}

QString DisplayNameWithBytes(std::string_view name, std::vector<ShownByte>* bytes)
{
    QString shown;
    std::size_t run = 0;
    for (std::size_t at = 0; at < name.size();) {
        const utf8::Character character = utf8::decodeAt(name, at);
        if (character.valid) {
            at += character.length;
            continue;
        }
        shown += decoded(name.substr(run, at - run));
        const QString escape
            = QStringLiteral("\\x%1")
                  .arg(static_cast<unsigned char>(name[at]), 2, 16, QLatin1Char('0'))
                  .toUpper()
                  .replace(QStringLiteral("\\X"), QStringLiteral("\\x"));
        if (bytes)
            bytes->push_back({ shown.size(), escape.size() });
        shown += escape;
        run = ++at;
    }
    return shown + decoded(name.substr(run));
}

std::string NameFromText(const QString& text)
{
    return text.toUtf8().toStdString();
}

namespace {

constexpr char16_t kWordJoiner = 0x2060;

// Kanji, kana and the full-width punctuation around them: where Qt's line breaking allows a
// break between any two characters.
bool isJapanese(char32_t c)
{
    const QChar::Script script = QChar::script(c);
    return script == QChar::Script_Han || script == QChar::Script_Hiragana
        || script == QChar::Script_Katakana || (c >= 0x3000 && c <= 0x30FF)
        || (c >= 0xFF00 && c <= 0xFFEF);
}

char32_t codePointBefore(const QString& text, qsizetype at)
{
    const QChar low = text[at - 1];
    if (low.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[at - 2], low);
    return low.unicode();
}

char32_t codePointAt(const QString& text, qsizetype at)
{
    if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    return text[at].unicode();
}

} // namespace

QString KeepPhrasesWhole(const QString& given)
{
    // The phrases are found in the text as it reads: joiners would change ICU's judgement.
    const QString text = QString(given).remove(QChar(kWordJoiner));
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createLineInstance(icu::Locale("ja@lw=phrase"), status));
    if (U_FAILURE(status) || text.size() < 2)
        return text;
    const icu::UnicodeString unicode(
        false, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    breaks->setText(unicode);
    std::vector<bool> mayBreak(static_cast<std::size_t>(text.size()) + 1, false);
    for (int32_t at = breaks->first(); at != icu::BreakIterator::DONE; at = breaks->next())
        mayBreak[static_cast<std::size_t>(at)] = true;

    QString kept;
    kept.reserve(text.size() * 2);
    kept += text[0];
    for (qsizetype at = 1; at < text.size(); ++at) {
        const char32_t before = codePointBefore(text, at);
        const char32_t after = codePointAt(text, at);
        const bool insideCharacter = text[at].isLowSurrogate();
        if (!insideCharacter && !mayBreak[static_cast<std::size_t>(at)]
            && (isJapanese(before) || isJapanese(after)))
            kept += QChar(kWordJoiner);
        kept += text[at];
    }
    return kept;
}

std::string_view ExtractFileExt(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

} // namespace platform
