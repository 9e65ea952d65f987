/*
 * Turns names and texts into bytes fit for a terminal or a JSON line, and writes them to a stream.
 * ShownName escapes for the terminal and JsonString quotes for JSON. JsonName joins the two: a
 * name that is not valid UTF-8 goes through ShownName first, and its exact bytes follow as hex.
 */
#include "batch/BatchOutput.h"

#include "core/Utf8.h"

namespace batch {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendByte(std::string& text, unsigned char byte)
{
    text += "\\x";
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
}

} // namespace

std::string ShownName(std::string_view name)
{
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const platform::utf8::Character character = platform::utf8::decodeAt(name, at);
        const char32_t point = character.codePoint;
        // C1 controls too: a terminal may act on them as on an escape.
        if (!character.valid || point < 0x20 || point == 0x7F || (point >= 0x80 && point < 0xA0)) {
            // Byte by byte, so the C1 control U+0085, stored as C2 85, comes out as \xc2\x85.
            for (std::size_t i = 0; i < character.length; ++i)
                appendByte(shown, static_cast<unsigned char>(name[at + i]));
        } else if (point == '\\') {
            // Doubled so that a name really holding the four characters \x41 cannot be read as an
            // escaped byte.
            shown += "\\\\";
        } else {
            shown.append(name.substr(at, character.length));
        }
        at += character.length;
    }
    return shown;
}

std::string JsonString(std::string_view text)
{
    std::string json = "\"";
    for (const char c : text) {
        // Where char is signed, 0xC3 would be negative without the cast: it would pass for a
        // control character and index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            json += "\\u00";
            json += kHex[byte >> 4];
            json += kHex[byte & 0xF];
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string JsonName(std::string_view key, std::string_view name)
{
    std::string json = JsonString(key) + ":";
    if (platform::utf8::isValid(name))
        return json + JsonString(name);
    json += JsonString(ShownName(name));
    json += "," + JsonString(std::string(key) + "_bytes") + ":\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        json += kHex[byte >> 4];
        json += kHex[byte & 0xF];
    }
    return json + "\"";
}

bool Write(std::FILE* stream, std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

} // namespace batch
