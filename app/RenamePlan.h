#pragma once

// The plan of a rename run, apart from any widget: the new name of every marked entry in run
// order and what the run will meet when it tries it. The run takes its names from here, so
// the preview and the run cannot disagree.

#include "app/NameRules.h"

#include <string>
#include <vector>

namespace planning {

/// What the run will meet with one new name, judged in this order.
enum class State : unsigned char {
    Unchanged, ///< the new name is the old one, byte for byte
    InvalidName, ///< empty, ".", "..", holding "/" or NUL, or longer than 255 bytes
    Duplicate, ///< two or more marked entries get this name; every one of them
    InUse, ///< held by an entry that is not marked, or by a subfolder
    WaitsForOrder, ///< held by a marked entry that gets another name later in the run
    Changed, ///< free
};

/// Unchanged and Changed are no problem; the other states make the run ask.
bool IsProblem(State state);
/// The state's words for the user ("変更", "重複", ...).
const char* StateText(State state);

/// One marked entry of the plan.
struct PlannedName {
    std::string newName;
    int entry = 0; ///< index in the list
    State state = State::Changed;
};

/// The new names of the marked entries, in list order, by rule; the counters move on as the
/// run moves them and are left where the run leaves them.
std::vector<PlannedName> PlanNames(const std::vector<std::string>& entries,
    const std::vector<char>& marks, names::Rule rule, const names::NameOptions& options,
    names::NameCounters& counters);

/// Judges each planned name (the marked entries) against the listing and the names of the
/// folder's subfolders, without touching the disk: the run's taken test holds a name taken
/// when another entry holds exactly those bytes, so a change of letter case alone is free.
void JudgeNames(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
    const std::vector<std::string>& subfolders);

/// A plan with its counts.
struct Plan {
    std::vector<PlannedName> names;
    int changes = 0; ///< entries in the state Changed: renamed without a question
    int problems = 0; ///< entries in a problem state
};

/// PlanNames and JudgeNames in one, counted; the counters start at start.
Plan MakePlan(const std::vector<std::string>& entries, const std::vector<char>& marks,
    names::Rule rule, const names::NameOptions& options, names::NameCounters start,
    const std::vector<std::string>& subfolders);

} // namespace planning
