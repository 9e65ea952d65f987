#pragma once

// Renaming in the working folder. A rename never replaces another entry, not even one that
// appears between the taken test and the rename.

#include "core/RunJournal.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

/// Makes path the process's working folder; the system's reason on failure.
std::error_code ChDir(const std::string& path);

/// Whether this process may rename entries of folder: empty, or the system's reason (EROFS
/// for a read-only volume, EACCES without the right to write the folder).
std::error_code CanRenameIn(const std::string& folder);
/// True when an entry named candidate exists in the working folder (a dangling link counts)
/// and is not the file oldName itself. The file itself is oldName, or another spelling that
/// no entry holds exactly and under which the volume finds the old file (a case-free volume);
/// a second hard link of the file is another name, so it is taken. The reason when the folder
/// cannot be read to tell the two apart. A name that cannot be looked at is not taken: the
/// rename that follows reports why.
Result<bool> NameIsTaken(const std::string& oldName, const std::string& candidate);

/// True when name can be a file name here: not empty, ".", "..", and without "/" or NUL.
bool IsValidFileName(const std::string& name);

/// Renames oldName to newName, both bare names in the working folder. Never replaces an
/// existing entry; a case-only change of one file goes through on case-insensitive file
/// systems too (through a temporary name where the direct rename refuses); equal names
/// succeed and change nothing. The system's reason on failure: EINVAL for a name that cannot
/// be a file name, ENAMETOOLONG for one longer than the folder takes (both before any call on
/// the file), EEXIST for a taken one.
/// steps, when given, is told of every name that the rename makes on its way before it is made
/// (the temporary name of a two-step rename, a hard link, a placeholder); a reason that it
/// returns is returned at once, that step not made (a file half way goes back to its old name).
std::error_code RenameFile(
    const std::string& oldName, const std::string& newName, const StepRecorder& steps = {});

/// Moves oldName to a temporary name in the working folder that nothing holds (recorded to
/// steps before it is made, made without replacing, as RenameFile's steps are) and gives that
/// name; the system's reason on failure, the file then under its old name. first, when given,
/// is the name tried first (one from NewTemporaryName, recorded ahead).
Result<std::string> MoveToTemporaryName(
    const std::string& oldName, const StepRecorder& steps = {}, const std::string& first = {});

/// A name for a temporary step that no other program makes, short enough for any name limit;
/// another each call.
std::string NewTemporaryName();

/// True when the two names are one name in other letter case (the Unicode case mapping; equal
/// names too).
bool DifferOnlyInCase(const std::string& first, const std::string& second);

/// Whether folder lists an entry of exactly these bytes; the reason when it cannot be read. On a
/// case-free volume a lookup finds a name under any spelling; only the listing tells them apart.
Result<bool> FolderListsName(const std::string& folder, std::string_view name);

/// Whether the working folder holds an entry of exactly these bytes; the reason when it cannot
/// be read.
Result<bool> FolderHolds(const std::string& name);

/// While one lives (on this thread), FolderHolds answers from a listing of the working
/// folder read once per batch of questions and kept up to date by RenameFile, so that many
/// renames in one folder read it in linear time. A listing a little behind what others changed
/// meanwhile costs nothing but a detour: every step of a rename refuses to replace.
class FolderListingScope {
public:
    FolderListingScope();
    ~FolderListingScope();
    FolderListingScope(const FolderListingScope&) = delete;
    FolderListingScope& operator=(const FolderListingScope&) = delete;

    /// The folder changed otherwise than by RenameFile: the listing is read again when next asked.
    static void FolderChanged();

private:
    FolderListingScope* m_outer;
};

} // namespace platform
