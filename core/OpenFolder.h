#pragma once

// Which folder a path given from outside (the command line, a drop from a file manager) opens.

#include <string>
#include <string_view>
#include <system_error>

namespace platform {

/// The folder to open for a path, or why there is none.
struct FolderToOpen {
    std::string folder; ///< absolute, without "." or ".." elements or a final "/"; empty on error
    std::error_code error; ///< the system's reason when the look-up failed
    bool fromFile = false; ///< path named a file: folder is the folder it is in
};

/// The folder that opening path means: the folder itself, or the folder a file is in; an error
/// when it does not exist or cannot be listed. A relative path is taken from the working
/// folder. "." and ".." elements and repeated slashes are resolved in the text, as a shell's cd
/// does. An empty path names nothing (no such file).
FolderToOpen FolderToOpenFor(std::string_view path);

/// Path (absolute, starting with "/") with "." and ".." elements, repeated slashes and a final
/// slash taken out in the text; ".." at the root stays at the root.
std::string CleanAbsolutePath(std::string_view path);

} // namespace platform
