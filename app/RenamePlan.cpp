#include "app/RenamePlan.h"

#include "platform/FileRename.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace planning {

namespace {

// Longer names are refused before any system call, as the run refuses them.
constexpr std::size_t kLongestName = 255;

} // namespace

bool IsProblem(State state)
{
    return state != State::Unchanged && state != State::Changed;
}

const char* StateText(State state)
{
    switch (state) {
    case State::Unchanged:
        return "変更なし";
    case State::InvalidName:
        return "使えない名前";
    case State::Duplicate:
        return "重複";
    case State::InUse:
        return "使用中";
    case State::WaitsForOrder:
        return "順序待ち";
    case State::Changed:
        break;
    }
    return "変更";
}

std::vector<PlannedName> PlanNames(const std::vector<std::string>& entries,
    const std::vector<char>& marks, names::Rule rule, const names::NameOptions& options,
    names::NameCounters& counters)
{
    std::vector<PlannedName> plan;
    const std::size_t count = std::min(entries.size(), marks.size());
    for (std::size_t index = 0; index < count; ++index) {
        if (!marks[index])
            continue;
        plan.push_back({ static_cast<int>(index),
            names::MakeName(rule, entries[index], options, counters), State::Changed });
        names::AdvanceCounters(rule, options, counters);
    }
    return plan;
}

void JudgeNames(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
    const std::vector<std::string>& subfolders)
{
    std::unordered_map<std::string_view, int> holders;
    holders.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index)
        holders.emplace(entries[index], static_cast<int>(index));
    const std::unordered_set<std::string_view> folders(subfolders.begin(), subfolders.end());

    std::unordered_map<std::string_view, int> uses;
    uses.reserve(plan.size());
    // Where each entry stands in the run (-1: not in it), for telling whether a holder moves
    // on later.
    std::vector<int> position(entries.size(), -1);
    for (std::size_t place = 0; place < plan.size(); ++place) {
        ++uses[plan[place].newName];
        position[static_cast<std::size_t>(plan[place].entry)] = static_cast<int>(place);
    }

    for (std::size_t place = 0; place < plan.size(); ++place) {
        PlannedName& planned = plan[place];
        const std::string& oldName = entries[static_cast<std::size_t>(planned.entry)];
        const std::string& newName = planned.newName;
        if (newName == oldName) {
            planned.state = State::Unchanged;
        } else if (!platform::IsValidFileName(newName) || newName.size() > kLongestName) {
            planned.state = State::InvalidName;
        } else if (uses[newName] > 1) {
            planned.state = State::Duplicate;
        } else if (folders.count(newName) != 0) {
            planned.state = State::InUse;
        } else if (const auto holder = holders.find(newName); holder != holders.end()) {
            const int holderPlace = position[static_cast<std::size_t>(holder->second)];
            if (holderPlace < 0)
                planned.state = State::InUse;
            else if (static_cast<std::size_t>(holderPlace) > place)
                planned.state = State::WaitsForOrder;
            else
                planned.state = State::Changed;
        } else {
            planned.state = State::Changed;
        }
    }
}

Plan MakePlan(const std::vector<std::string>& entries, const std::vector<char>& marks,
    names::Rule rule, const names::NameOptions& options, names::NameCounters start,
    const std::vector<std::string>& subfolders)
{
    Plan plan;
    plan.names = PlanNames(entries, marks, rule, options, start);
    JudgeNames(plan.names, entries, subfolders);
    for (const PlannedName& planned : plan.names) {
        plan.changes += planned.state == State::Changed ? 1 : 0;
        plan.problems += IsProblem(planned.state) ? 1 : 0;
    }
    return plan;
}

} // namespace planning
