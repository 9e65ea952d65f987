#pragma once

// Runs the program as a terminal or a script does: a child process with arguments as bytes,
// no display variable, its journal in the test's own state folder.

#include "TempFolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

/// What one start of the program gave.
struct ProgramRun {
    int status = -1; ///< the exit status; -1 when it did not exit normally
    std::string out;
    std::string error;

    std::vector<std::string> outLines() const
    {
        std::vector<std::string> lines;
        std::istringstream stream(out);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }
};

/// Starts program with arguments, in the working folder workIn (when not empty), with the
/// environment of this process but no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, and
/// XDG_STATE_HOME set to stateFolder; prefix (such as setpriv and its options) goes before the
/// program. Waits for it to end.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
    const std::string& stateFolder, const std::string& workIn = {},
    const std::vector<std::string>& prefix = {},
    const std::vector<std::string>& extraEnvironment = {})
{
    const TempFolder capture;
    const std::string outPath = capture / "out", errorPath = capture / "error";
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM"
            && name != "XDG_STATE_HOME")
            environment.push_back(entry);
    }
    environment.push_back("XDG_STATE_HOME=" + stateFolder);
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<std::string> words = prefix;
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());

    std::vector<char*> argv, envp;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT, 0644);
    if (!workIn.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workIn.c_str());
    ProgramRun run;
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = capture.read("out");
    run.error = capture.read("error");
    return run;
}
