/*
 * Builds file names from capture times in two stages. DateRule::Prepare checks the options, gets
 * the times of the marked entries through the callback, formats them and numbers equal names,
 * leaving one finished base per entry in m_bases. Name then only looks up that base and adds the
 * extension, so Prepare has to run first, and again whenever the entries or marks change. m_check
 * links the stages: while it holds a fault, Name returns an empty string. CheckDateOptions and
 * FormatCaptureTime walk the format in the same way, and the field table and the switch must agree
 * on letters and widths.
 */
#include "core/DateNames.h"

#include "core/Text.h"
#include "core/Utf8.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

namespace names {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

// The fields a format knows, and the bytes each writes: every field has one width, so one
// format gives names of one length.
struct Field {
    char letter;
    std::size_t width;
};
// A new field needs an entry here and a case in FormatCaptureTime; without the entry
// CheckDateOptions refuses it, and without the case it is written as typed.
constexpr std::array kFields { Field { 'Y', 4 }, Field { 'y', 2 }, Field { 'm', 2 },
    Field { 'd', 2 }, Field { 'H', 2 }, Field { 'M', 2 }, Field { 'S', 2 }, Field { 'j', 3 },
    Field { 'a', 3 }, Field { 'b', 3 }, Field { '%', 1 } };

const Field* fieldOf(char letter)
{
    const auto found = std::find_if(kFields.begin(), kFields.end(),
        [letter](const Field& field) { return field.letter == letter; });
    return found == kFields.end() ? nullptr : &*found;
}

// The clock that time shows where it was taken, to the whole second below it.
QDateTime clockOf(const capture::CaptureTime& time)
{
    // Integer division rounds toward zero, so times before 1970 need one second less: -1500000000
    // ns gives -1 with a negative remainder, and the result becomes -2.
    std::int64_t seconds = time.nanoseconds / kNanosecondsPerSecond;
    if (time.nanoseconds % kNanosecondsPerSecond < 0)
        --seconds;
    // The offset is added to the seconds and the sum is read as UTC, so the machine's own zone
    // plays no part: with an offset of 32400, second 0 reads as 09:00:00.
    if (time.offsetSeconds)
        return QDateTime::fromSecsSinceEpoch(seconds + *time.offsetSeconds, Qt::UTC);
    return QDateTime::fromSecsSinceEpoch(seconds);
}

bool holdsNoName(std::string_view text)
{
    return text.find('/') != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

} // namespace

DateCheck CheckDateOptions(const DateOptions& options)
{
    const std::string_view format = options.format;
    // First, so that no field named in a message holds a NUL.
    if (holdsNoName(options.textBefore) || holdsNoName(format) || holdsNoName(options.textAfter))
        return { DateFault::NotAName, {} };
    // Counted in bytes, not characters, and without the extension. The default format gives
    // 4+2+2+1+2+2+2 = 15.
    std::size_t length = options.textBefore.size() + options.textAfter.size();
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] != '%') {
            ++length;
            continue;
        }
        // Steps onto the field's letter; the loop's own increment then passes it, so the second
        // "%" of "%%" never starts a field.
        if (++at == format.size())
            return { DateFault::UnfinishedField, {} };
        const Field* field = fieldOf(format[at]);
        if (!field) {
            // The whole character after the mark, so the message never shows half of one.
            const std::size_t bytes = platform::utf8::decodeAt(format, at).length;
            return { DateFault::UnknownField, "%" + std::string(format.substr(at, bytes)) };
        }
        length += field->width;
    }
    if (length == 0)
        return { DateFault::EmptyName, {} };
    if (length > platform::VolumeRules {}.longestName)
        return { DateFault::TooLong, {} };
    return {};
}

std::string DateFaultText(const DateCheck& check)
{
    // There is no default label, so a compiler can warn when a new DateFault has no text here.
    // TooLong leaves the switch for the message below it.
    switch (check.fault) {
    case DateFault::None:
        return {};
    case DateFault::UnknownField:
        return "日時の書式の " + check.field
            + " は使えません。使えるのは %Y %y %m %d %H %M %S %j %a %b %% です。";
    case DateFault::UnfinishedField:
        return "日時の書式が % で終わっています。% の文字は %% と書いてください。";
    case DateFault::EmptyName:
        return "日時の書式も前後の文字も空です。名前が拡張子だけになります。";
    case DateFault::NotAName:
        return "名前に / と NUL 文字は使えません。";
    case DateFault::NotRead:
        return "撮影日時の読み込みを中止したため、名前を作れません。";
    case DateFault::TooLong:
        break;
    }
    return "名前が長すぎます。拡張子を除いて "
        + std::to_string(platform::VolumeRules {}.longestName) + " バイトまでです。";
}

std::string FormatCaptureTime(std::string_view format, const capture::CaptureTime& time)
{
    static constexpr const char* kDays[] = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
    static constexpr const char* kMonths[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const QDateTime clock = clockOf(time);
    const QDate date = clock.date();
    const QTime hour = clock.time();
    std::string text;
    // No field writes more than twice its two typed characters (%Y gives four), so for four-digit
    // years the text fits without growing.
    text.reserve(format.size() * 2);
    for (std::size_t at = 0; at < format.size(); ++at) {
        // A "%" at the very end has no letter to read and is copied as it is.
        if (format[at] != '%' || at + 1 == format.size()) {
            text += format[at];
            continue;
        }
        switch (format[++at]) {
        case 'Y':
            text += NumberText(date.year(), 4);
            break;
        case 'y':
            text += NumberText(date.year() % 100, 2);
            break;
        case 'm':
            text += NumberText(date.month(), 2);
            break;
        case 'd':
            text += NumberText(date.day(), 2);
            break;
        case 'H':
            text += NumberText(hour.hour(), 2);
            break;
        case 'M':
            text += NumberText(hour.minute(), 2);
            break;
        case 'S':
            text += NumberText(hour.second(), 2);
            break;
        case 'j':
            text += NumberText(date.dayOfYear(), 3);
            break;
        case 'a':
            // Qt counts days from 1 for Monday to 7 for Sunday, so Sunday takes index 6.
            text += kDays[date.dayOfWeek() - 1];
            break;
        case 'b':
            text += kMonths[date.month() - 1];
            break;
        case '%':
            text += '%';
            break;
        default:
            text += '%';
            text += format[at];
        }
    }
    return text;
}

// The check reads m_date, not the parameter, which has been moved from by then. This relies on
// m_check being declared after m_date.
DateRule::DateRule(NameOptions options, DateOptions date, ReadCaptureTimes readTimes,
    platform::LetterCase letterCase)
    : m_options(std::move(options))
    , m_date(std::move(date))
    , m_readTimes(std::move(readTimes))
    , m_letterCase(letterCase)
    , m_check(CheckDateOptions(m_date))
{
}

void DateRule::Prepare(const std::vector<std::string>& entries, const std::vector<char>& marks)
{
    // One slot for every entry, marked or not, so that Name can index by entry number; unmarked
    // slots stay empty.
    m_bases.assign(entries.size(), std::string());
    m_tieWrap.reset();
    // Checked anew because an earlier call may have left NotRead here, which must not outlast a
    // later successful reading.
    m_check = CheckDateOptions(m_date);
    if (m_check.fault != DateFault::None)
        return;
    std::vector<std::size_t> marked;
    std::vector<std::string> names;
    for (std::size_t index = 0; index < entries.size() && index < marks.size(); ++index)
        if (marks[index]) {
            marked.push_back(index);
            names.push_back(entries[index]);
        }
    const std::optional<std::vector<capture::CaptureTime>> times
        = m_readTimes ? m_readTimes(names) : std::nullopt;
    // A missing callback, a stopped reading and a result of the wrong length all end here, before
    // times are paired with names by position.
    if (!times || times->size() != names.size()) {
        m_check = { DateFault::NotRead, {} };
        return;
    }
    for (std::size_t at = 0; at < marked.size(); ++at)
        m_bases[marked[at]]
            = m_date.textBefore + FormatCaptureTime(m_date.format, (*times)[at]) + m_date.textAfter;
    // A numbered extension tells every file apart; otherwise the extension is part of the name
    // that ties.
    if (m_date.tieDigits <= 0 || (m_options.changeExtension && !m_options.sameExtension))
        return;
    // size is complete after the first pass; numbered counts up during the second.
    struct Tie {
        std::size_t size = 0;
        std::size_t numbered = 0;
    };
    std::unordered_map<std::string, Tie> ties;
    ties.reserve(marked.size());
    // Pointers to the map's values stay valid while more keys are inserted, which spares a second
    // key lookup.
    std::vector<Tie*> tieOf(marked.size());
    std::size_t largest = 0;
    for (std::size_t at = 0; at < marked.size(); ++at) {
        const std::string name = m_bases[marked[at]] + NewExtension(names[at], m_options, 0);
        Tie& tie = ties[platform::CaseKey(m_letterCase, name)];
        largest = std::max(largest, ++tie.size);
        tieOf[at] = &tie;
    }
    // A second pass is needed because the first file of a tie cannot know that another will
    // follow. With two digits, three files sharing one name get _01, _02 and _03, while a name
    // that occurs once stays bare.
    for (std::size_t at = 0; at < marked.size(); ++at)
        if (tieOf[at]->size > 1)
            m_bases[marked[at]] += '_'
                + NumberText(static_cast<long long>(++tieOf[at]->numbered), m_date.tieDigits);
    // Every tie counts from 1, so the largest one alone decides whether the digits run out.
    if (largest > 1)
        m_tieWrap = WrapOfNumber(1, static_cast<int>(largest), m_date.tieDigits);
}

std::string DateRule::Name(int entry, std::string_view name, const NameCounters& counters) const
{
    // Before the first Prepare m_bases is empty, so every entry falls out of range here and gets
    // an empty name.
    if (m_check.fault != DateFault::None || entry < 0
        || static_cast<std::size_t>(entry) >= m_bases.size())
        return {};
    return m_bases[static_cast<std::size_t>(entry)]
        + NewExtension(name, m_options, counters.extension);
}

void DateRule::Advance(NameCounters& counters) const
{
    // The tie numbers are already part of the bases, so only the extension counter has to move.
    ++counters.extension;
}

std::vector<NumberWrap> DateRule::Wraps(const NameCounters& start, int count) const
{
    std::vector<NumberWrap> wraps;
    if (m_tieWrap)
        wraps.push_back(*m_tieWrap);
    NoteExtensionWrap(wraps, m_options, start, count);
    return wraps;
}

} // namespace names
