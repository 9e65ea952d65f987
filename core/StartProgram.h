#pragma once

// The program as two executables: the one a user starts, which runs the batch mode itself,
// and the window's, which it becomes for everything else, so that a batch run never loads
// the GUI libraries.

#include <string>
#include <system_error>
#include <vector>

namespace platform {

/// The folder of the running executable, without a final "/"; empty when it cannot be read.
std::string ProgramFolder();

/// Replaces this process by the program at path, with arguments (the first is its name) and
/// this process's environment plus the variable name set to value. Returns only on failure,
/// with the system's reason.
std::error_code ReplaceProcess(const std::string& path, const std::vector<std::string>& arguments,
    const std::string& name, const std::string& value);

} // namespace platform
