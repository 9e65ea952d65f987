#include "app/CommandLine.h"

#include "app/ProgramVersion.h"
#include "platform/OpenFolder.h"

namespace {

std::string CannotOpen(const std::string& folder, std::error_code error)
{
    const bool missing
        = error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
    const char* reason = missing                ? "no such folder"
        : error == std::errc::permission_denied ? "permission denied"
                                                : "cannot be read";
    return "zezizuvoz: " + folder + ": " + reason + "; starting without it";
}

} // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& arguments)
{
    bool help = false;
    bool version = false;
    std::string unknownOption;
    std::vector<std::string> folders;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            folders.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version" || argument == "-v") {
            version = true;
        } else if (unknownOption.empty()) {
            unknownOption = argument;
        }
    }

    CommandLine line;
    if (help) {
        line.action = CommandLine::Action::ShowHelp;
        return line;
    }
    if (version) {
        line.action = CommandLine::Action::ShowVersion;
        return line;
    }
    if (!unknownOption.empty() || folders.size() > 1) {
        line.action = CommandLine::Action::Refuse;
        line.message = unknownOption.empty() ? "zezizuvoz: one folder at most, not " + folders[1]
                                             : "zezizuvoz: unknown option " + unknownOption;
        line.message += "\nTry 'zezizuvoz --help' for more information.";
        return line;
    }
    if (folders.empty())
        return line;
    const platform::FolderToOpen open = platform::FolderToOpenFor(folders.front());
    if (open.error)
        line.message = CannotOpen(folders.front(), open.error);
    line.folder = open.folder;
    return line;
}

std::string HelpText()
{
    return "Usage: zezizuvoz [OPTION]... [FOLDER]\n"
           "Rename many files of one folder in one run (the window is in Japanese).\n"
           "\n"
           "Starts in FOLDER, for this start only, instead of the start folder of the\n"
           "settings. A relative FOLDER is taken from the working folder; a file opens\n"
           "the folder it is in.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -v, --version  show the version and exit\n"
           "\n"
           "Settings: $XDG_CONFIG_HOME/zezizuvoz/Sekvan.INI (~/.config when unset),\n"
           "or beside the program when its folder can be written.\n"
           "See zezizuvoz(1) for more.\n";
}

std::string VersionText()
{
    return std::string("zezizuvoz ") + kProgramVersion + "\n";
}
