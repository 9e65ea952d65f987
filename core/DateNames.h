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

/// The names of one run by the date rule.
struct DateRun {
    std::vector<std::string> names; ///< one for each file; all empty on a fault
    DateCheck check;
    std::vector<NumberWrap> wraps; ///< the tie counter and the numbered extension, if they wrap
};

/// The new names of the files of one run, in run order: oldNames[i] was taken at times[i]
/// (the two of one length). A name is the text before, the time, the text after, then "_" and
/// the tie counter where two files of the run would get one name, then the extension (the
/// old one, or a new one as options say, counted from extensionStart). Ties are names that
/// letterCase takes for one; every file of a tie is numbered, from 1, in run order, so the
/// order the list was put in stays the order of the names. Without a tie counter (0 digits)
/// tied names stay alike, and the plan reports them as every rule's duplicates.
DateRun DateNames(const std::vector<std::string>& oldNames,
    const std::vector<capture::CaptureTime>& times, const DateOptions& date,
    const NameOptions& options, long long extensionStart,
    platform::LetterCase letterCase = platform::LetterCase::Exact);

} // namespace names
