/*
 * Moves single values between the fields and one section of the settings file. Flags and spin
 * fields go through Int, so the test for an empty file name there covers them too: a read then
 * gives its fallback and a write does nothing.
 */
#include "app/SettingsSection.h"

#include "app/SpinEdit.h"
#include "core/Profile.h"
#include "core/Text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A text field holds at most this many characters of four UTF-8 bytes.
constexpr std::size_t kTextBytes = 4 * 32767;

} // namespace

SectionReader::SectionReader(std::string file, std::string section)
    : m_file(std::move(file))
    , m_section(std::move(section))
{
}

int SectionReader::Int(const char* key, int fallback) const
{
    if (m_file.empty())
        return fallback;
    return platform::GetPrivateProfileInt(m_section, key, fallback, m_file);
}

bool SectionReader::Flag(const char* key, bool fallback) const
{
    // Only the low byte counts: 256 reads as off, 257 and -1 as on.
    return (Int(key, fallback ? 1 : 0) & 0xFF) != 0;
}

QString SectionReader::Text(const char* key, const QString& fallback) const
{
    if (m_file.empty())
        return fallback;
    // One byte more than the longest text, for a terminator; the view below is cut by the returned
    // count.
    std::vector<char> buffer(kTextBytes + 1);
    const int copied = platform::GetPrivateProfileString(m_section, key,
        platform::NameFromText(fallback), buffer.data(), static_cast<int>(buffer.size()), m_file);
    return platform::DisplayName(std::string_view(buffer.data(), static_cast<size_t>(copied)));
}

void SectionReader::Spin(TSpinEdit* spin, const char* key) const
{
    // The field's present value is the fallback, so a missing key changes nothing; a stored 12 in
    // a field of 1 to 8 becomes 8.
    spin->setValue(std::clamp(Int(key, spin->value()), spin->minimum(), spin->maximum()));
}

SectionWriter::SectionWriter(std::string file, std::string section)
    : m_file(std::move(file))
    , m_section(std::move(section))
{
}

void SectionWriter::Int(const char* key, int value) const
{
    if (!m_file.empty())
        platform::WritePrivateProfileString(m_section, key, std::to_string(value), m_file);
}

void SectionWriter::Flag(const char* key, bool on) const
{
    Int(key, on ? 1 : 0);
}

void SectionWriter::Text(const char* key, const QString& text) const
{
    if (!m_file.empty())
        platform::WritePrivateProfileString(m_section, key, platform::NameFromText(text), m_file);
}

void SectionWriter::Spin(const TSpinEdit* spin, const char* key) const
{
    // Value(), not value(), so a number still being typed is saved as its correction.
    Int(key, spin->Value());
}
