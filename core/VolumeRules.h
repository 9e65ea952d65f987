#pragma once

// What a volume makes of names: which it refuses and which spellings it takes for one name.
// Learned from the file system type in the mount table, kernel or FUSE, so that the preview
// and the run judge a name alike before any call on a file; where the type does not tell
// whether letter case is folded, one name of the folder is looked up in other case.

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

/// Which spellings of a name the volume takes for one.
enum class LetterCase : unsigned char {
    Exact, ///< a name is its bytes
    Ascii, ///< ASCII letters in either case are one; other bytes are themselves (FAT)
    /// Each letter of the Basic Multilingual Plane is one with its simple capital (exFAT and
    /// NTFS by their up-case tables, case-folding folders): ς, σ and Σ are one, K (U+212A)
    /// and k two.
    Folded,
};

/// The rules of one volume.
struct VolumeRules {
    /// The type as the mount table names it ("ext4", "vfat", "fuseblk", "fuse.fusefat"...);
    /// empty when it cannot be learned.
    std::string type;
    LetterCase letterCase = LetterCase::Exact;
    /// Refuses " * : < > ? \ | and control characters, and bytes that are not UTF-8 (it
    /// keeps names in UTF-16).
    bool windowsNames = false;
    bool trailingDotDropped = false; ///< keeps "a." as "a" (kernel FAT and exFAT)
    bool asciiOnly = false; ///< refuses every byte beyond ASCII (fusefat)
    bool shortNames = false; ///< takes 8.3 names only (msdos)
    /// Gives each spelling of a name its own node number (FUSE), so device and inode cannot
    /// tell whether two spellings are one file.
    bool nodePerSpelling = false;
    std::size_t longestName = 255; ///< in bytes
    friend bool operator==(const VolumeRules&, const VolumeRules&) = default;
};

/// The rules of the volume that holds folder, from its type alone. A folder that cannot be
/// looked at gets the rules of a volume that refuses nothing and folds nothing.
VolumeRules RulesOfVolume(const std::string& folder);

/// RulesOfVolume, and where the type does not tell how letter case goes (FUSE block volumes,
/// network shares, folders of other types), asks the folder: its case-folding attribute, else
/// one name of the listing (files, subfolders) that has a letter, looked up in other case.
/// folder ends in "/".
VolumeRules RulesOfFolder(const std::string& folder, const std::vector<std::string>& files,
    const std::vector<std::string>& subfolders);

/// RulesOfVolume of the working folder, learned once for each mount.
VolumeRules RulesOfWorkingFolder();
/// Makes RulesOfWorkingFolder learn the rules again: a run begins, and the volume of a folder
/// may have been mounted anew since the last.
void LearnWorkingFolderRules();

/// The longest name in bytes that the working folder takes, as the system tells it; 0 when it
/// does not say.
long LongestNameOfWorkingFolder();

/// While one lives (on this thread), RulesOfWorkingFolder and LongestNameOfWorkingFolder
/// answer with what they found first, without a call on the folder: a run asks for every file
/// of one folder, whose volume does not change under it.
class SameFolderScope {
public:
    SameFolderScope();
    ~SameFolderScope();
    SameFolderScope(const SameFolderScope&) = delete;
    SameFolderScope& operator=(const SameFolderScope&) = delete;

private:
    friend VolumeRules RulesOfWorkingFolder();
    friend long LongestNameOfWorkingFolder();
    SameFolderScope* m_outer;
    bool m_rulesKnown = false;
    VolumeRules m_rules;
    long m_longestName = -1;
};

/// Why a volume refuses a name.
enum class NameFault : unsigned char {
    None,
    NotAName, ///< empty, ".", "..", or holding "/" or NUL
    TooLong,
    RefusedCharacter, ///< " * : < > ? \ | or a control character
    TrailingDot,
    NotUnicode, ///< bytes that are not UTF-8
    NotAscii,
    NotShortName, ///< not a name of at most eight and three characters
};

/// Why the volume would refuse name; None when it takes it.
NameFault FaultOfName(const VolumeRules& volume, std::string_view name);
/// The system's reason for a fault, as a refused rename gives it: ENAMETOOLONG for a name too
/// long, EINVAL for the rest; none for None.
std::error_code ReasonOfFault(NameFault fault);
/// The first character of name that the volume refuses, for showing; empty if none.
std::string_view RefusedCharacterIn(const VolumeRules& volume, std::string_view name);

/// The spelling under which the volume files name: two names that it takes for one have one
/// key. Bytes that do not decode are themselves.
std::string CaseKey(LetterCase letterCase, std::string_view name);

} // namespace platform
