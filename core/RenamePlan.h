#pragma once

// The plan of a rename run, apart from any widget: the new name of every marked entry in run
// order and what the run will meet when it tries it. The run takes its names from here, so
// the preview and the run cannot disagree.

#include "core/NameRules.h"
#include "core/RunOrder.h"
#include "core/VolumeRules.h"

#include <cstdint>
#include <string>
#include <vector>

namespace planning {

/// What the run does with one new name when every question is answered "leave this file":
/// each name is judged against the folder as the run leaves it at that entry's turn.
enum class State : unsigned char {
    Unchanged, ///< the new name is the old one, byte for byte
    InvalidName, ///< a name that the volume refuses (PlannedName::fault says why)
    Duplicate, ///< an entry earlier in the run was renamed to this name
    InUse, ///< held by an entry that stays: unmarked, a subfolder, or one left earlier
    WaitsForOrder, ///< held by a marked entry whose turn to move away comes later
    Changed, ///< free: the run renames the file
};

/// Unchanged and Changed are no problem; the other states make the run ask.
bool IsProblem(State state);
/// The state's words for the user ("変更", "重複", ...).
const char* StateText(State state);

/// One marked entry of the plan.
struct PlannedName {
    std::string newName;
    int entry = 0; ///< index in the list
    /// What holds the name for Duplicate, InUse and WaitsForOrder: an entry's index in the
    /// list, or past the entries a subfolder's index plus the number of entries; else -1.
    int holder = -1;
    State state = State::Changed;
    platform::NameFault fault = platform::NameFault::None; ///< why InvalidName
    /// With chains resolved: the first file of a cycle, which waits at a temporary name while
    /// the rest of its cycle moves.
    bool throughTemporary = false;
};

/// The new names of the marked entries, in list order, by rule, prepared with the entries and
/// marks first; the counters move on as the run moves them and are left where the run leaves
/// them.
std::vector<PlannedName> PlanNames(const std::vector<std::string>& entries,
    const std::vector<char>& marks, names::NameRule& rule, names::NameCounters& counters);

/// What JudgeNames works in. Kept from one plan to the next, it is allocated once for a
/// folder: the preview judges 100,000 names at every keystroke.
struct JudgeRoom {
    /// By id (the listing, the subfolders, the plan): its name's hash, then the first id of
    /// the same name.
    std::vector<std::uint32_t> hashes;
    /// The ids, partitioned by hash; then by first id, what holds the name as the run goes.
    std::vector<int> byPartition;
    std::vector<int> position; ///< by entry: its place in the run, or -1
    std::vector<std::uint64_t> table; ///< one partition's names
};

/// Judges each planned name (the marked entries, in list order) against the listing and the
/// names of the folder's subfolders, without touching the disk, by playing the run: at each
/// entry's turn the name is taken when another entry holds it then (one that stays, one that
/// moves later, or one renamed to it earlier), and a name that the entry before it left is
/// free. The volume says which names it refuses and which spellings are one name; a change of
/// letter case of a file's own name is free.
/// With chains, the run resolves chains and cycles instead (RunOrder.h), in the order written
/// there (each step's move is a place in the plan): a name held by an entry of the run that
/// moves away is free once it moved, so no entry waits for order; a name held by anything
/// else, or wanted by an earlier entry, is taken as before, and so is the name of an entry
/// that stays because of it.
void JudgeNames(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
    const std::vector<std::string>& subfolders, const platform::VolumeRules& volume,
    JudgeRoom& room, RunOrder* chains = nullptr);
void JudgeNames(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
    const std::vector<std::string>& subfolders, const platform::VolumeRules& volume = {});

/// A plan with its counts.
struct Plan {
    std::vector<PlannedName> names;
    int changes = 0; ///< entries in the state Changed: the ones the run renames
    int problems = 0; ///< entries in a problem state
    std::vector<names::NumberWrap> wraps; ///< the running numbers that wrap
    /// With chains resolved, the run's order; else empty, and the run goes in list order.
    RunOrder order;
};

/// Makes plan after plan in the same room, for a caller that plans again and again.
class Planner {
public:
    /// PlanNames and JudgeNames in one, counted; the counters start at start. The plan stays
    /// until the next call.
    const Plan& Make(const std::vector<std::string>& entries, const std::vector<char>& marks,
        names::NameRule& rule, names::NameCounters start,
        const std::vector<std::string>& subfolders, const platform::VolumeRules& volume = {},
        bool resolveChains = false);

private:
    Plan m_plan;
    JudgeRoom m_room;
};

} // namespace planning
