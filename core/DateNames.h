#pragma once

// The date rule: a file's new name is its capture time written in a format of strftime's
// fields, between a text before and a text after it; files of one run that would get one name
// are numbered, and the extension is made as the other rules make it. Plain functions of their
// arguments: they read no file and touch no widget.
//
// The fields: %Y (year, four digits), %y (two), %m, %d, %H, %M, %S (two digits each), %j
// (day of the year, three digits), %a and %b (the day's and the month's English short name,
// as strftime writes them in the C locale, so a name never depends on the machine's language),
// %% (a percent sign). The time is the clock where the picture was taken: a time that came
// with its zone's offset is written in that zone, any other in the local one; parts of a
// second are cut off, never rounded up into the next second.

#include "core/CaptureTime.h"
#include "core/NameRules.h"
#include "core/VolumeRules.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace names {

inline constexpr std::string_view kDefaultDateFormat = "%Y%m%d_%H%M%S";

/// The date rule's options as its tab holds them. Texts are name bytes, used as typed.
struct DateOptions {
    std::string format = std::string(kDefaultDateFormat);
    std::string textBefore;
    std::string textAfter;
    int tieDigits = 0; ///< digits of the tie counter, 0 for none, else 1 to 8
};

/// Why the date rule's options make no names. Each is a fault of the options, not of a file:
/// the run refuses before it renames anything, and the preview says why.
enum class DateFault : unsigned char {
    None,
    UnknownField, ///< "%" before a character that is no field here (DateCheck::field)
    UnfinishedField, ///< "%" at the end of the format
    EmptyName, ///< no field and no text: the name would be the extension alone
    NotAName, ///< "/" or NUL in the format or the texts: no file name can hold it
    TooLong, ///< the name before its extension alone is longer than a name can be
    NotRead, ///< the reading of the capture times was stopped
};

struct DateCheck {
    DateFault fault = DateFault::None;
    std::string field; ///< the unknown field as typed, "%" and its character
    bool operator==(const DateCheck&) const = default;
};

/// The options' fault, if any; the first unknown field is named.
DateCheck CheckDateOptions(const DateOptions& options);

/// The fault for the user, one line of UTF-8 text; empty for None.
std::string DateFaultText(const DateCheck& check);

/// time written by format. Only for a format that CheckDateOptions finds no fault in; an
/// unknown field is written as typed.
std::string FormatCaptureTime(std::string_view format, const capture::CaptureTime& time);

/// The capture times of the files named names, in their order; nothing when the reading was
/// stopped.
using ReadCaptureTimes = std::function<std::optional<std::vector<capture::CaptureTime>>(
    const std::vector<std::string>& names)>;

/// The date rule as the plan and the run take it. A name is the text before, the time, the
/// text after, then "_" and the tie counter where two files of the run would get one name,
/// then the extension (the old one, or a new one as the extension options say). Ties are the
/// names that letterCase takes for one; every file of a tie is numbered, from 1, in run order,
/// so the order the list was put in stays the order of the names. Without a tie counter (0
/// digits) tied names stay alike, and the plan reports them as every rule's duplicates. While
/// the options have a fault (Check) every name is empty; the extension counter moves on at
/// every entry, as for the other rules that use the extension panel.
class DateRule final : public NameRule {
public:
    DateRule(NameOptions options, DateOptions date, ReadCaptureTimes readTimes,
        platform::LetterCase letterCase = platform::LetterCase::Exact);
    /// Reads the capture times of the marked entries and numbers the ties.
    void Prepare(const std::vector<std::string>& entries, const std::vector<char>& marks) override;
    std::string Name(int entry, std::string_view name, const NameCounters& counters) const override;
    void Advance(NameCounters& counters) const override;
    /// The tie counter's wrap where a tie has more files than its digits count, then the
    /// numbered extension's.
    std::vector<NumberWrap> Wraps(const NameCounters& start, int count) const override;
    /// Why the rule makes no names; DateFault::None when it makes them.
    const DateCheck& Check() const { return m_check; }

private:
    NameOptions m_options;
    DateOptions m_date;
    ReadCaptureTimes m_readTimes;
    platform::LetterCase m_letterCase;
    DateCheck m_check;
    std::vector<std::string> m_bases; ///< by entry: the name before its extension
    std::optional<NumberWrap> m_tieWrap;
};

} // namespace names
