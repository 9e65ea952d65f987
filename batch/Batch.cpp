/*
 * Reads the batch arguments into one request and runs the command it names, answering help and
 * mistakes before any command starts.
 */
#include "batch/Batch.h"

#include "batch/BatchOptions.h"
#include "batch/BatchOutput.h"
#include "batch/BatchRename.h"
#include "batch/BatchUndo.h"

#include <cstdio>

namespace batch {

int RunBatch(const std::vector<std::string>& arguments)
{
    const Request request = ReadRequest(arguments);
    if (request.help) {
        Write(stdout, BatchHelpText());
        // Flushing here brings a failed write of the buffered text into the exit status.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!request.error.empty()) {
        Write(stderr,
            "zezizuvoz " + arguments.front() + ": " + request.error + " (see zezizuvoz "
                + arguments.front() + " --help)\n");
        return 2;
    }
    switch (request.command) {
    case Command::Rename:
        return RunRenameCommand(request.rename, stdout, stderr);
    case Command::Undo:
        return RunUndoCommand(request.undoFolder, stdout, stderr);
    case Command::Recover:
        // Recover leaves the switch so that the function ends in a return on every path.
        break;
    }
    return RunRecoverCommand(request.yes, stdout, stderr);
}

} // namespace batch
