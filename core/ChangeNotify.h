#pragma once

// Folder change notifications and a wait over many of them, on inotify. A handle is signalled
// once a change of the kinds its filter names happens directly in its folder, and stays
// signalled until it is re-armed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

using HANDLE = std::intptr_t;
inline constexpr HANDLE INVALID_HANDLE_VALUE = -1;

enum ChangeFilter : std::uint32_t {
    FILE_NOTIFY_CHANGE_FILE_NAME = 0x01, ///< a file created, deleted or renamed
    FILE_NOTIFY_CHANGE_DIR_NAME = 0x02, ///< a folder created, deleted or renamed
    FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x04, ///< attributes (mode, owner, times set) changed
    FILE_NOTIFY_CHANGE_SIZE = 0x08, ///< a file written
    FILE_NOTIFY_CHANGE_LAST_WRITE = 0x10, ///< a file written, or closed after writing
};

inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_TIMEOUT = 258;
inline constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFF;
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFF;
/// The most handles one wait takes: past it, a position would read as WAIT_TIMEOUT.
inline constexpr std::uint32_t MAXIMUM_WAIT_OBJECTS = WAIT_TIMEOUT;

/// Starts watching a folder for the changes that `filter` names. Returns the handle, or
/// INVALID_HANDLE_VALUE with the reason in `error` when the folder cannot be watched (missing,
/// not a folder, empty path, no filter bit, the system's watch limit, or the inotify instance
/// of the process could not be made). Watching subfolders is not supported on this system
/// (operation_not_supported).
HANDLE FindFirstChangeNotification(const std::string& path, bool watchSubtree, std::uint32_t filter,
    std::error_code* error = nullptr);
/// Re-arms a handle: the changes that happened so far are dropped and the handle waits for
/// the next one. False for a handle that is not an open change notification.
bool FindNextChangeNotification(HANDLE handle);
/// Stops watching and frees the handle. False for a handle that is not an open notification.
bool FindCloseChangeNotification(HANDLE handle);

/// The most entries whose names a handle keeps between two reads; past it the folder must be
/// read whole.
inline constexpr std::size_t kMostFolderChanges = 256;

/// The entries of a watched folder that changed (were created, removed, renamed from or to, or
/// written) since the handle was made or its changes were last taken, each name once, in the
/// order they first changed. whole: more names than kMostFolderChanges, changes lost by the
/// system, or the folder itself gone or moved; the names are then empty and the folder must be
/// read whole.
struct FolderChanges {
    std::vector<std::string> names;
    bool whole = false;
};

/// Takes the changes a handle has seen (re-arming keeps them). False for a handle that is not
/// an open change notification.
bool TakeFolderChanges(HANDLE handle, FolderChanges& changes);

/// A manual-reset event that a wait can include, so another thread can end the wait early.
/// INVALID_HANDLE_VALUE with the reason in `error` when the inotify instance cannot be made.
HANDLE CreateEvent(std::error_code* error = nullptr);
/// Signals an event; it stays signalled until it is closed. False for a handle that is not an
/// open event. Safe to call from any thread.
bool SetEvent(HANDLE event);
/// Frees an event made by CreateEvent. False for a handle that is not an open event.
bool CloseEvent(HANDLE event);

/// Waits until one of the handles is signalled (all of them with `waitAll`), or until
/// `timeoutMs` milliseconds have passed (INFINITE: no limit). Returns WAIT_OBJECT_0 + the
/// lowest signalled position (WAIT_OBJECT_0 itself with `waitAll`), or WAIT_TIMEOUT. Invalid
/// handles (INVALID_HANDLE_VALUE, a folder that could not be watched) are skipped: they never
/// signal, and a set of only invalid handles times out. A closed or unknown handle, an empty
/// set or more than MAXIMUM_WAIT_OBJECTS handles give WAIT_FAILED at once.
std::uint32_t WaitForMultipleObjects(
    std::uint32_t count, const HANDLE* handles, bool waitAll, std::uint32_t timeoutMs);

} // namespace platform
