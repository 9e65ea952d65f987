#pragma once

// How the batch mode writes names and rows: safe on a terminal, exact in JSON.

#include <cstdio>
#include <string>
#include <string_view>

namespace batch {

/// name as a terminal shows it, one line that says exactly which bytes it holds: a byte that
/// does not decode and a control character as "\xNN", a backslash as "\\"; the rest as it is.
std::string ShownName(std::string_view name);

/// text (UTF-8) as a JSON string, quotes included.
std::string JsonString(std::string_view text);

/// The JSON fields of a name: "key":"text", where text is ShownName when the name is not
/// valid UTF-8 (and then also "key_bytes":"hex"), else the name itself.
std::string JsonName(std::string_view key, std::string_view name);

/// Writes text to stream; false when it could not be written (a closed pipe, a full disk).
bool Write(std::FILE* stream, std::string_view text);

} // namespace batch
