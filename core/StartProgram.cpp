/*
 * Locates the running executable through /proc and swaps the process image with execv, undoing its
 * environment change if that fails.
 */
#include "core/StartProgram.h"

#include "core/Platform.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace platform {

std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts a long path without an error, so a completely filled buffer counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path)
        return {};
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/'));
}

std::error_code ReplaceProcess(const std::string& path, const std::vector<std::string>& arguments,
    const std::string& name, const std::string& value)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    if (::setenv(name.c_str(), value.c_str(), 1) != 0)
        return SystemError(errno);
    ::execv(path.c_str(), argv.data());
    // Saved first, since unsetenv may overwrite execv's reason.
    const int error = errno;
    ::unsetenv(name.c_str());
    return SystemError(error);
}

} // namespace platform
