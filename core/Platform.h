#pragma once

// The program's calls to Linux live in core/ (and, for the shell namespace, platform/); each
// service has its header there. This one says once how they, and the program's own calls,
// report failure, and why each keeps its shape.
//
// No call throws: a failure is a result.
// - Calls that stand in for a routine or a Windows call that the program's logic was written
//   against keep that call's result, so the logic reads its result as it always did:
//   FindFirst and FindNext return 0 or an errno value (FileSearch.h); the change
//   notifications return a HANDLE or INVALID_HANDLE_VALUE and WaitForMultipleObjects a WAIT_
//   code (ChangeNotify.h); the shell calls return an HRESULT, S_OK and S_FALSE meaning success
//   (platform/Shell.h); RenameOne returns what became of the file, Renamed, Left or Stop
//   (renaming::Outcome, RenameRun.h), and leaves the system's reason in its question fields.
// - The program's own calls that can fail say why: a call that gives a value returns a
//   Result<T> (Result.h), the value or the system's reason; a call that gives none returns
//   the reason alone as a std::error_code, empty on success (SystemError below). The rename
//   dialog and the message boxes turn a reason into words through one table
//   (core/ErrorText.h). Examples: ChDir, RenameFile, NameIsTaken and FolderListsName
//   (FileRename.h), JournalFileNames, RunJournal::Start and RunRecorder::Record (RunJournal.h),
//   the settings file's read (Profile.cpp). Where a Windows-shaped call's result has no room for
//   the reason, an optional std::error_code out-parameter carries it (FindFirstChangeNotification,
//   CreateEvent).
// - Questions that cannot fail answer with a bool: IsValidFileName, DifferOnlyInCase.
// - Settings reads never fail: a missing or unreadable file, section or key gives the default.
//   Only a write can fail, and says so with false, leaving the old file as it was (Profile.h).

#include <system_error>

namespace platform {

/// The result of a failed call here: the errno value it met, in the system's category.
inline std::error_code SystemError(int value)
{
    return { value, std::system_category() };
}

} // namespace platform
