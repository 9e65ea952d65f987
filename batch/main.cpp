// The program a user starts: the batch mode runs here, with no GUI library loaded; for
// everything else this process becomes the window's program.

#include "batch/Batch.h"
#include "core/StartProgram.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!arguments.empty() && batch::IsBatchCommand(arguments.front()))
        return batch::RunBatch(arguments);
    // The window's program lies beside this one in a build or a copy, and under libexec once
    // installed; its settings are kept beside this one, as the user knows the program.
    const std::string folder = platform::ProgramFolder();
    std::vector<std::string> words = { argc > 0 ? argv[0] : "zezizuvoz" };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::error_code failure;
    for (const char* relative : { "/zezizuvoz-window", "/" ZEZ_WINDOW_FROM_BIN }) {
        failure = platform::ReplaceProcess(
            folder + relative, words, "ZEZIZUVOZ_PROGRAM_FOLDER", folder + "/");
        if (failure != std::errc::no_such_file_or_directory)
            break;
    }
    std::fprintf(stderr, "zezizuvoz: cannot start the window: %s\n", failure.message().c_str());
    return 1;
}
