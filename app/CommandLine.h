#pragma once

// The program's command line: zezizuvoz [FOLDER], --help and --version.

#include <string>
#include <system_error>
#include <vector>

/// What the command line asks for.
struct CommandLine {
    enum class Action {
        Start, ///< open the window, in folder when it is not empty
        ShowHelp,
        ShowVersion,
        Refuse, ///< an unknown option or a second folder: message says which
    };
    Action action = Action::Start;
    /// The folder to start in for this start only (absolute); empty: the settings decide.
    std::string folder;
    /// The FOLDER argument as given, and why it cannot be opened (no error when it can).
    std::string given;
    std::error_code folderError;
    /// A line for standard error: why the command line is refused, or, with Start, why the
    /// folder given cannot be opened. Empty when there is nothing to say.
    std::string message;
};

/// Reads the arguments after the program's name, Qt's own options (-platform, -style, ...)
/// among them, so that it can be judged before the application starts. --help (-h) wins over
/// everything, then --version (-v); "--" ends the options. A FOLDER that names a file opens
/// the file's folder. A refusal's message ends in the usage line and where to find help.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments);

/// The text of --help and of --version, each ending in a line break.
std::string HelpText();
std::string VersionText();
