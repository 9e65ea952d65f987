#pragma once

// Reads and writes of one section of the settings file, as the main window's areas and the
// rule tabs keep their choices there.

#include <QString>

#include <string>

class TSpinEdit;

/// Reads of one section; every read gives its default where the key is missing or the file
/// (empty: none) cannot be read.
class SectionReader {
public:
    SectionReader(std::string file, std::string section);
    int Int(const char* key, int fallback) const;
    /// A flag is set when the integer's low eight bits are not all zero, as the start flag is.
    bool Flag(const char* key, bool fallback) const;
    QString Text(const char* key, const QString& fallback = {}) const;
    /// The spin field takes the value as it takes a typed one: the nearest bound when outside.
    void Spin(TSpinEdit* spin, const char* key) const;

private:
    std::string m_file;
    std::string m_section;
};

/// Writes of one section; a write that fails leaves the file as it was, without a message.
class SectionWriter {
public:
    SectionWriter(std::string file, std::string section);
    void Int(const char* key, int value) const;
    void Flag(const char* key, bool on) const;
    /// The text as name bytes, as the fields are read.
    void Text(const char* key, const QString& text) const;
    /// The spin field's value as a run would read it.
    void Spin(const TSpinEdit* spin, const char* key) const;

private:
    std::string m_file;
    std::string m_section;
};
