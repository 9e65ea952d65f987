#pragma once

// The batch mode's entry: zezizuvoz rename, undo and recover run here, before and without any
// GUI, and end the process with their status.

#include "batch/BatchOptions.h"

#include <string>
#include <vector>

namespace batch {

/// Runs the batch command in arguments (those after the program's name, the command first)
/// and returns the exit status: 0 done, 1 a file or the journal had a problem, 2 a mistake on
/// the command line (told on standard error in one line, with where to find help).
int RunBatch(const std::vector<std::string>& arguments);

} // namespace batch
