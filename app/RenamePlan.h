#pragma once

// The plan of a rename run, apart from any widget: the new name of every marked entry in run
// order and what the run will meet when it tries it. The run takes its names from here, so
// the preview and the run cannot disagree.

#include "app/NameRules.h"

#include <cstdint>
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

/// How the folder tells names apart, as the run's taken test meets it.
enum class LetterCase : unsigned char {
    Exact, ///< a name is its bytes
    /// A name finds an entry under any spelling of its letters (exFAT, FAT): names that differ
    /// only in letter case are one name, save that a file may change the case of its own.
    Folded,
};

/// What JudgeNames works in. Kept from one plan to the next, it is allocated once for a
/// folder: the preview judges 100,000 names at every keystroke.
struct JudgeRoom {
    std::vector<std::uint32_t> hashes; ///< by id: the listing, the subfolders, the plan
    std::vector<int> byPartition; ///< the ids, partitioned by hash
    std::vector<int> position; ///< by entry: its place in the run, or -1
    std::vector<std::uint64_t> table; ///< one partition's names
};

/// Judges each planned name (the marked entries, in list order) against the listing and the
/// names of the folder's subfolders, without touching the disk, as the run's taken test will:
/// another entry of the name makes it taken, a change of letter case alone is free, and where
/// letter case is folded, another entry of the name in other letter case takes it too.
void JudgeNames(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
    const std::vector<std::string>& subfolders, LetterCase letterCase, JudgeRoom& room);
void JudgeNames(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
    const std::vector<std::string>& subfolders, LetterCase letterCase = LetterCase::Exact);

/// A plan with its counts.
struct Plan {
    std::vector<PlannedName> names;
    int changes = 0; ///< entries in the state Changed: renamed without a question
    int problems = 0; ///< entries in a problem state
    std::vector<names::NumberWrap> wraps; ///< the running numbers that wrap
};

/// PlanNames and JudgeNames in one, counted; the counters start at start.
Plan MakePlan(const std::vector<std::string>& entries, const std::vector<char>& marks,
    names::Rule rule, const names::NameOptions& options, names::NameCounters start,
    const std::vector<std::string>& subfolders, LetterCase letterCase = LetterCase::Exact);

/// Makes plan after plan in the same room: MakePlan for a caller that plans again and again.
class Planner {
public:
    /// The plan of these options, as MakePlan gives it; it stays until the next call.
    const Plan& Make(const std::vector<std::string>& entries, const std::vector<char>& marks,
        names::Rule rule, const names::NameOptions& options, names::NameCounters start,
        const std::vector<std::string>& subfolders, LetterCase letterCase = LetterCase::Exact);

private:
    Plan m_plan;
    JudgeRoom m_room;
};

} // namespace planning
