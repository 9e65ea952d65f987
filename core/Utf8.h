#pragma once

// Decoding of names one character at a time. Names are bytes that are UTF-8 as a rule; a byte
// that does not begin a valid sequence is a character of its own, so one bad byte never
// spoils the characters around it.

#include <cstddef>
#include <string_view>

namespace platform::utf8 {

/// One character of a name: its length in bytes and, when it decodes, its code point.
struct Character {
    std::size_t length = 1;
    char32_t codePoint = 0;
    bool valid = false;
};

/// The character that begins at text[at] (at < text.size()). Overlong forms, surrogates and
/// code points above U+10FFFF do not decode: they give one invalid byte.
inline Character decodeAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return { 1, lead, true };

    std::size_t length = 0;
    char32_t codePoint = 0;
    unsigned char secondLow = 0x80, secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            secondLow = 0xA0;
        else if (lead == 0xED)
            secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F;
    } else {
        return { 1, lead, false };
    }
    if (text.size() - at < length || byte(1) < secondLow || byte(1) > secondHigh)
        return { 1, lead, false };
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return { 1, lead, false };
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    return { length, codePoint, true };
}

/// Whether every byte of text is ASCII.
inline bool isAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

/// Whether text is valid UTF-8 throughout, as decodeAt judges each character.
inline bool isValid(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const Character character = decodeAt(text, at);
        if (!character.valid)
            return false;
        at += character.length;
    }
    return true;
}

/// Calls onRun for each run of characters of text that decode and onByte for each byte that
/// does not, in their order.
template <typename OnRun, typename OnByte>
void forEachRun(std::string_view text, OnRun onRun, OnByte onByte)
{
    std::size_t runStart = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Character character = decodeAt(text, at);
        if (!character.valid) {
            if (at > runStart)
                onRun(text.substr(runStart, at - runStart));
            onByte(static_cast<unsigned char>(text[at]));
            runStart = at + 1;
        }
        at += character.length;
    }
    if (text.size() > runStart)
        onRun(text.substr(runStart));
}

} // namespace platform::utf8
