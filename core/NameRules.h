#pragma once

// The rules that build a file's new name from its current name, its options and two running
// counters: the interface the plan and the run take, and the three rules of the rename tabs as
// plain functions of their arguments with a class over each. They touch no file and no widget.

#include "core/TextForms.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace names {

/// The options of the three rules of the rename tabs as the main window's controls hold them;
/// each rule reads its own and the extension's. Texts are name bytes, used as
/// typed; the integers are within their controls' ranges.
struct NameOptions {
    std::string keepText; ///< the new text beside the kept piece
    bool keepFromFront = false; ///< keep the piece from the front (else from the back)
    int keepPlaces = 8; ///< width of the piece to keep, 1 to 256

    std::string serialText; ///< the new text of numbered names
    bool attachNumber = true; ///< attach the running number
    bool textInFront = true; ///< the text stands before the number (else behind it)
    int numberDigits = 2; ///< digits of the running number, 1 to 8

    bool upperCase = false; ///< upper case (else lower case)
    bool keepCase = false; ///< letter case kept, whatever upperCase says
    platform::TextForms forms; ///< the character forms the case rule also brings names into

    bool changeExtension = false; ///< replace the extension (first two rules only)
    bool sameExtension = true; ///< one fixed extension (else a numbered one)
    std::string extensionText; ///< the fixed extension, without or with its dot
    int extensionDigits = 3; ///< digits of the numbered extension, 1 to 8
};

/// The two counters of one run; they start at the start numbers of the options' spin fields.
struct NameCounters {
    long long name = 0;
    long long extension = 0;
};

/// number written with exactly digits digits (1 to 8, others taken as the nearest of these):
/// the number wraps, it never grows.
std::string NumberText(long long number, int digits);

/// The new extension with its dot, or empty when its text is empty.
std::string MakeExtension(const NameOptions& options, int digits, long long number);

/// The extension a rule gives name: its own, or the new one when the options change it.
std::string NewExtension(
    std::string_view name, const NameOptions& options, long long extensionCounter);

/// A piece of name's base, cut to keepPlaces in Shift-JIS width without splitting a character,
/// beside the new text; the old or a new extension behind.
std::string KeepPartName(
    std::string_view name, const NameOptions& options, long long extensionCounter);

/// The new text with or without the running number; the old or a new extension behind.
std::string SerialName(
    std::string_view name, const NameOptions& options, const NameCounters& counters);

/// The whole name in the options' character forms, then in upper or lower case or in its own.
std::string CaseName(std::string_view name, const NameOptions& options);

/// A running number that needs more digits than it is given: its numbers wrap, and the run
/// meets names taken by its own earlier files.
struct NumberWrap {
    int digits = 0; ///< the digits set
    int needed = 0; ///< the digits the last number needs
    bool operator==(const NumberWrap&) const = default;
};

/// The wrap of a number that counts count entries from start with digits digits, if it wraps.
std::optional<NumberWrap> WrapOfNumber(long long start, int count, int digits);

/// Adds the numbered extension's wrap in a run of count entries from start to wraps, if it
/// wraps: every rule that counts its entries with the extension panel shares it.
void NoteExtensionWrap(std::vector<NumberWrap>& wraps, const NameOptions& options,
    const NameCounters& start, int count);

/// The warning of one wrap for the user, one line of UTF-8 text.
std::string WrapWarning(const NumberWrap& wrap);

/// The rule of a run, as the plan and the run take it: the new name of each marked entry in
/// list order, and how the counters move on. A rule is made with its options for one plan or
/// run, so it may keep what it learns of the run.
class NameRule {
public:
    virtual ~NameRule() = default;

    /// Called once before the names of a run are built, with the list's entries and their marks
    /// (an unmarked entry's name may be empty): a rule whose names depend on the whole run, such
    /// as one that tells apart the entries that would get one name, learns it here. The
    /// default needs nothing.
    virtual void Prepare(const std::vector<std::string>& entries, const std::vector<char>& marks);

    /// The new name of the marked entry at index entry of the list, named name, with the
    /// counters as they stand.
    virtual std::string Name(
        int entry, std::string_view name, const NameCounters& counters) const = 0;

    /// Moves the counters on after one entry's name is built; the default moves none.
    virtual void Advance(NameCounters& counters) const;

    /// The running numbers that wrap in a run of count entries from start: the name's number,
    /// then the extension's. Empty (the default) when every number fits its digits.
    virtual std::vector<NumberWrap> Wraps(const NameCounters& start, int count) const;
};

/// KeepPartName; the extension counter moves on at every entry.
class KeepPartRule final : public NameRule {
public:
    explicit KeepPartRule(NameOptions options);
    std::string Name(int entry, std::string_view name, const NameCounters& counters) const override;
    void Advance(NameCounters& counters) const override;
    std::vector<NumberWrap> Wraps(const NameCounters& start, int count) const override;

private:
    NameOptions m_options;
};

/// SerialName; the name counter moves on while a number is attached, the extension counter at
/// every entry.
class SerialRule final : public NameRule {
public:
    explicit SerialRule(NameOptions options);
    std::string Name(int entry, std::string_view name, const NameCounters& counters) const override;
    void Advance(NameCounters& counters) const override;
    std::vector<NumberWrap> Wraps(const NameCounters& start, int count) const override;

private:
    NameOptions m_options;
};

/// CaseName; no counter, and the extension options do not apply.
class CaseRule final : public NameRule {
public:
    explicit CaseRule(NameOptions options);
    std::string Name(int entry, std::string_view name, const NameCounters& counters) const override;

private:
    NameOptions m_options;
};

} // namespace names
