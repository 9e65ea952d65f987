/*
 * Builds new file names from options and running counters, and works out beforehand whether a
 * counter will outgrow its digits. The free functions keep no state: they join a base and an
 * extension made from the old name, and the rule classes hold the options and pass them on. Name
 * only reads the counters while Advance moves them, so numbers differ between files only if
 * Advance is called in between. Wraps needs just the starting counters and a file count, and makes
 * no names.
 */
#include "core/NameRules.h"

#include "core/Text.h"

#include <algorithm>
#include <utility>

namespace names {

std::string NumberText(long long number, int digits)
{
    // The spin fields keep digits within 1 to 8; a value from elsewhere must not make a
    // name of thousands of zeros.
    std::string text(static_cast<std::size_t>(std::clamp(digits, 1, 8)), '0');
    // The number is never negative in a run; a negative one is written as its magnitude
    // rather than producing a sign inside a file name.
    unsigned long long rest = number < 0 ? 0ULL - static_cast<unsigned long long>(number)
                                         : static_cast<unsigned long long>(number);
    // Digits are filled in from the right over the zeros, and what does not fit on the left is
    // dropped: 1234 in 3 digits gives "234", and 7 gives "007". WrapOfNumber finds such cases in
    // advance.
    for (std::size_t i = text.size(); i-- > 0 && rest != 0; rest /= 10)
        text[i] = static_cast<char>('0' + rest % 10);
    return text;
}

std::string MakeExtension(const NameOptions& options, int digits, long long number)
{
    std::string text = options.sameExtension ? options.extensionText : NumberText(number, digits);
    // An empty fixed text means no extension at all, so no lone dot is left at the end of the
    // name.
    if (text.empty())
        return text;
    return '.' + text;
}

std::string NewExtension(
    std::string_view name, const NameOptions& options, long long extensionCounter)
{
    if (!options.changeExtension)
        return std::string(platform::ExtractFileExt(name));
    return MakeExtension(options, options.extensionDigits, extensionCounter);
}

std::string KeepPartName(
    std::string_view name, const NameOptions& options, long long extensionCounter)
{
    // The base is cut off by length, which relies on ExtractFileExt returning the tail of name.
    // The extension is then added anew, so keepPlaces counts within the base alone.
    const std::string_view base
        = name.substr(0, name.size() - platform::ExtractFileExt(name).size());
    std::string result;
    if (options.keepFromFront) {
        result = platform::KeepFront(base, options.keepPlaces);
        result += options.keepText;
    } else {
        result = options.keepText;
        result += platform::KeepBack(base, options.keepPlaces);
    }
    result += NewExtension(name, options, extensionCounter);
    return result;
}

std::string SerialName(
    std::string_view name, const NameOptions& options, const NameCounters& counters)
{
    std::string result;
    if (!options.attachNumber) {
        result = options.serialText;
    } else if (options.textInFront) {
        result = options.serialText + NumberText(counters.name, options.numberDigits);
    } else {
        result = NumberText(counters.name, options.numberDigits) + options.serialText;
    }
    // The old name contributes nothing but its extension here, and that only while changeExtension
    // is off.
    result += NewExtension(name, options, counters.extension);
    return result;
}

std::string CaseName(std::string_view name, const NameOptions& options)
{
    // The forms first: letter case maps only what decodes, and a name in the Japanese code
    // page decodes only once its bytes are read as that.
    std::string formed = platform::ConvertForms(name, options.forms);
    // keepCase takes precedence over upperCase, but the forms are converted either way.
    if (options.keepCase)
        return formed;
    return options.upperCase ? platform::AnsiUpperCase(formed) : platform::AnsiLowerCase(formed);
}

namespace {

int decimalDigits(long long number)
{
    // Starting at one makes 0 count as a single digit, as it is written.
    int digits = 1;
    for (; number >= 10; number /= 10)
        ++digits;
    return digits;
}

} // namespace

std::optional<NumberWrap> WrapOfNumber(long long start, int count, int digits)
{
    // NumberText takes digits within 1 to 8, and the number's magnitude.
    const int used = std::clamp(digits, 1, 8);
    const long long first = start < 0 ? -start : start;
    // The last number of the run is the largest: a start of 98 with 3 files ends at 100, so 2
    // digits are too few and the result is { 2, 3 }. The sum means nothing for a count of 0, so
    // callers check for that first.
    const int needed = decimalDigits(first + count - 1);
    if (needed > used)
        return NumberWrap { used, needed };
    return std::nullopt;
}

namespace {

// A wrap, if there is one, among wraps.
void note(std::vector<NumberWrap>& wraps, const std::optional<NumberWrap>& wrap)
{
    if (wrap)
        wraps.push_back(*wrap);
}

} // namespace

void NoteExtensionWrap(std::vector<NumberWrap>& wraps, const NameOptions& options,
    const NameCounters& start, int count)
{
    // The extension counter shows up in names only when the extension is changed and is not a
    // fixed text; otherwise its growth is no concern.
    if (count > 0 && options.changeExtension && !options.sameExtension)
        note(wraps, WrapOfNumber(start.extension, count, options.extensionDigits));
}

std::string WrapWarning(const NumberWrap& wrap)
{
    return "番号が " + std::to_string(wrap.digits) + " 桁を超えます。桁数を "
        + std::to_string(wrap.needed) + " 以上にしてください。";
}

void NameRule::Prepare(const std::vector<std::string>&, const std::vector<char>&) { }

// The base leaves the counters alone and reports no wraps, so a rule that writes numbers has to
// override both Advance and Wraps.
void NameRule::Advance(NameCounters&) const { }

std::vector<NumberWrap> NameRule::Wraps(const NameCounters&, int) const
{
    return {};
}

KeepPartRule::KeepPartRule(NameOptions options)
    : m_options(std::move(options))
{
}

std::string KeepPartRule::Name(int, std::string_view name, const NameCounters& counters) const
{
    return KeepPartName(name, m_options, counters.extension);
}

void KeepPartRule::Advance(NameCounters& counters) const
{
    // Moves even when the extension is kept or fixed, which does no harm because the counter is
    // then not written.
    ++counters.extension;
}

std::vector<NumberWrap> KeepPartRule::Wraps(const NameCounters& start, int count) const
{
    std::vector<NumberWrap> wraps;
    NoteExtensionWrap(wraps, m_options, start, count);
    return wraps;
}

SerialRule::SerialRule(NameOptions options)
    : m_options(std::move(options))
{
}

std::string SerialRule::Name(int, std::string_view name, const NameCounters& counters) const
{
    return SerialName(name, m_options, counters);
}

void SerialRule::Advance(NameCounters& counters) const
{
    // The name counter stands still while no number is attached, whereas the extension counter
    // moves on every call.
    if (m_options.attachNumber)
        ++counters.name;
    ++counters.extension;
}

std::vector<NumberWrap> SerialRule::Wraps(const NameCounters& start, int count) const
{
    std::vector<NumberWrap> wraps;
    // This condition has to match the one in SerialName that writes the number. Both counters can
    // wrap, so up to two entries come back, the name's first.
    if (count > 0 && m_options.attachNumber)
        note(wraps, WrapOfNumber(start.name, count, m_options.numberDigits));
    NoteExtensionWrap(wraps, m_options, start, count);
    return wraps;
}

CaseRule::CaseRule(NameOptions options)
    : m_options(std::move(options))
{
}

std::string CaseRule::Name(int, std::string_view name, const NameCounters&) const
{
    return CaseName(name, m_options);
}

} // namespace names
