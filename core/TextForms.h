#pragma once

// The forms of a name's characters that Japanese names arrive in mixed: full or half width,
// composed or decomposed, UTF-8 or bytes of the Japanese code page written by an old tool.
// Each conversion is ICU's own; a name holding bytes that do not decode keeps them as they are.

#include <string>
#include <string_view>

namespace platform {

/// The forms a name is brought into, each on its own or together.
struct TextForms {
    bool halfWidthAscii = false; ///< full-width ASCII letters, digits and symbols to half width
    bool fullWidthKana = false; ///< half-width kana to full width, a voiced mark joined (ｶﾞ: ガ)
    bool composed = false; ///< canonical composition (NFC)
    bool fromShiftJis = false; ///< a name that is not UTF-8 read as the Japanese code page

    bool any() const { return halfWidthAscii || fullWidthKana || composed || fromShiftJis; }
    friend bool operator==(const TextForms&, const TextForms&) = default;
};

/// name in forms. A name that is not valid UTF-8 and decodes as a whole in the Japanese code
/// page (CP932) is first given its decoded name; one that does not decode stays its bytes.
/// Then widths, then composition, on every run of characters that decode; bytes that do not
/// are kept where they stand. A full-width solidus stays as it is: no name can hold a slash.
std::string ConvertForms(std::string_view name, const TextForms& forms);

} // namespace platform
