#pragma once

// zezizuvoz rename: the window's list, plan and run, without the window. The list is read and
// ordered as the check list shows it, the plan is the preview's, and the run is the window's
// run with every question answered "leave this file".

#include "batch/BatchOptions.h"
#include "core/RenamePlan.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace batch {

/// The folder's list as the window would show it, and the plan over it.
struct FolderPlan {
    std::vector<std::string> files; ///< the files shown, in the list's order
    std::vector<char> marks; ///< by file: to be renamed
    /// What holds names beside the files: the subfolders, then the files the filter hides.
    std::vector<std::string> beside;
    std::size_t subfolders = 0; ///< how many of beside are subfolders
    platform::VolumeRules volume;
    planning::Plan plan;
    /// The capture times read for the plan (the date rule, the capture order), kept for the run.
    std::shared_ptr<capture::Cache> times = std::make_shared<capture::Cache>();
    /// Why no plan could be made (a NAME that is no file shown), one line; empty when made.
    std::string error;
};

/// Reads the request's folder and plans the run over it, without touching a file.
FolderPlan PlanFolder(const RenameRequest& request);

/// Prints the plan (and with apply, runs it); returns the exit status: 0 when every file is
/// (or would be) renamed or unchanged, 1 when one has a problem or failed, 2 for a NAME that
/// is no file of the list.
int RunRenameCommand(const RenameRequest& request, std::FILE* out, std::FILE* err);

} // namespace batch
