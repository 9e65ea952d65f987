#pragma once

// zezizuvoz undo and zezizuvoz recover: the window's undo and its start-up repair, asking
// nothing.

#include <cstdio>
#include <string>

namespace batch {

/// Undoes the newest run (in folder, when it is not empty) as the window's undo does. Returns
/// 0 when all of it was undone, 1 when there was nothing to undo, another copy of the program
/// held the journal, or a rename could not be undone.
int RunUndoCommand(const std::string& folder, std::FILE* out, std::FILE* err);

/// Settles a run cut short as the window's start does: repairs what a kill left in the middle
/// of a rename and closes the journal; with yes, undoes the run first (the window's "yes").
/// Returns 0 when nothing was cut short or it was settled, 1 when another copy of the program
/// held it or an undo failed.
int RunRecoverCommand(bool yes, std::FILE* out, std::FILE* err);

} // namespace batch
