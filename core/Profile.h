#pragma once

// INI profile functions. Section and key names match without regard to letter case; reads
// never fail (they give the default); a write replaces the file atomically.

#include <string>

namespace platform {

/// The key's value as an integer (leading sign and digits; anything else reads as the
/// default), or the default when the file, section or key is missing.
int GetPrivateProfileInt(
    const std::string& section, const std::string& key, int defaultValue, const std::string& file);

/// Copies the key's value (or the default) into buffer, cut to size - 1 bytes at a
/// character boundary and NUL-terminated. Returns the number of bytes copied.
int GetPrivateProfileString(const std::string& section, const std::string& key,
    const std::string& defaultValue, char* buffer, int size, const std::string& file);

/// Sets the key's value in place, or adds the key to its section, or the section and the file
/// when missing. Returns false when the file could not be written; the old file then stays.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
    const std::string& value, const std::string& file);

} // namespace platform
