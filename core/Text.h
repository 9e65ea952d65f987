#pragma once

// Text rules shared by the whole program. Names are the file system's bytes (UTF-8 as a
// rule, but not always valid); widths and cuts count as the Japanese double-byte code page
// would, so the name rules keep their meaning on Linux.

#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Byte comparison with only a-z folded to capitals; the first differing byte decides by its
/// unsigned difference, a prefix comes first. Returns <0, 0 or >0. No locale applies.
int CompareText(std::string_view first, std::string_view second);

/// The user's locale's collation, ignoring letter case and nothing else (hiragana and
/// katakana, half and full width stay apart). Returns <0, 0 or >0.
int AnsiCompareText(std::string_view first, std::string_view second);
/// AnsiCompareText with each run of decimal digits (full-width ones too) read as the number it
/// is, of any length; of two texts with numbers of one value, more leading zeros come first.
int NaturalCompareText(std::string_view first, std::string_view second);

/// The keys of many texts for AnsiCompareText's order, made for sorting a whole list at once:
/// every key's bytes stand in one block, in the order the texts were added, so a sort reads
/// them without following a pointer per key and frees them in one piece. The collation's own
/// key alone cannot be a text's key: some locales' collations (Japanese among them) see no
/// difference between hiragana and katakana or half and full width, so the case-folded text
/// breaks such ties. Follows the locale that is the default when it is made.
class TextSortKeys {
public:
    /// How digits in a text order: as characters (today's collation), or each run of decimal
    /// digits (full-width ones too) as the number it reads, of any length. Numbers of one value
    /// and different padding are told apart by their code units, so a text with more leading
    /// zeros comes first.
    enum class Digits { AsText, AsNumbers };

    explicit TextSortKeys(Digits digits = Digits::AsText);
    ~TextSortKeys();
    TextSortKeys(const TextSortKeys&) = delete;
    TextSortKeys& operator=(const TextSortKeys&) = delete;

    /// Room for count texts without growing the block.
    void reserve(std::size_t count);
    /// Adds the key of text; its index is the number of keys added before it.
    void add(std::string_view text);
    std::size_t size() const { return m_ends.size(); }
    /// <0, 0 or >0: the sign of AnsiCompareText of the two texts.
    int compare(std::size_t first, std::size_t second) const;
    /// The indexes of the texts in their keys' order, or in the reverse of it; equal texts in
    /// the order they were added (or its reverse).
    std::vector<int> order(bool descending) const;

private:
    std::string_view key(std::size_t index) const;

    struct Private;
    std::unique_ptr<Private> d;
    std::string m_bytes;
    std::vector<std::size_t> m_ends;
};

/// Unicode case mappings of the decoded text; bytes that do not decode keep their value,
/// with ASCII letters mapped.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

/// Width of a text in the double-byte code page: ASCII and half-width katakana count 1,
/// every other character 2, a byte that does not decode 1.
int ShiftJisWidth(std::string_view text);

/// The columns a terminal gives text: two for East Asian wide and full-width characters, none
/// for combining marks and other zero-width characters, one for the rest and for a byte that
/// does not decode.
int TerminalWidth(std::string_view text);

/// The longest beginning of text whose width is at most width; never splits a character nor
/// parts a combining mark from the character before it.
std::string_view KeepFront(std::string_view text, int width);
/// The longest end of text whose width is at most width; never splits a character nor parts
/// a combining mark from the character before it.
std::string_view KeepBack(std::string_view text, int width);

/// The extension of name: from its last dot to the end, the dot included; empty without a dot.
std::string_view ExtractFileExt(std::string_view name);

/// Text cut to at most maxBytes bytes, at a character boundary that parts no combining mark
/// from its character.
std::string CutToBytes(std::string_view text, std::size_t maxBytes);

/// The name decoded for display (UTF-8; bytes that do not decode become U+FFFD).
QString DisplayName(std::string_view name);

/// A byte of a name that does not decode, as DisplayNameWithBytes shows it: where it stands
/// in the text and how long its "\xNN" is.
struct ShownByte {
    qsizetype at;
    qsizetype length;
};
/// The name decoded for display, each byte that does not decode shown as "\xNN" (two names
/// never read alike once the bytes in escapes are set apart); those escapes in bytes, if given.
QString DisplayNameWithBytes(std::string_view name, std::vector<ShownByte>* bytes = nullptr);
/// Text typed into the UI, as the bytes of a name.
std::string NameFromText(const QString& text);

/// Text with a word joiner (U+2060) wherever a line could break inside a Japanese phrase, so
/// that wrapped Japanese text breaks between phrases (件の|名前の|変更を) as ICU's phrase-based
/// line breaking finds them, not inside a word as Qt's own rules allow. Other text comes back
/// as it was; joiners already in text are placed anew.
QString KeepPhrasesWhole(const QString& text);

} // namespace platform
