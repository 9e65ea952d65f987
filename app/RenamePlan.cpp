#include "app/RenamePlan.h"

#include "platform/FileRename.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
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
    // The plan stays as long as the preview shows it: no room beyond its rows.
    plan.reserve(static_cast<std::size_t>(std::count_if(marks.begin(),
        marks.begin() + static_cast<std::ptrdiff_t>(count), [](char mark) { return mark != 0; })));
    for (std::size_t index = 0; index < count; ++index) {
        if (!marks[index])
            continue;
        plan.push_back({ names::MakeName(rule, entries[index], options, counters),
            static_cast<int>(index), State::Changed });
        names::AdvanceCounters(rule, options, counters);
    }
    return plan;
}

namespace {

// A quick hash of a name, eight bytes at a time; names are short, and a table of 200,000 of
// them must cost little more than building them.
std::uint64_t hashName(std::string_view name)
{
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ name.size();
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + at, 8);
        hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
        hash ^= hash >> 32;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, name.data() + at, name.size() - at);
    hash = (hash ^ tail) * 0xc4ceb9fe1a85ec53ULL;
    return hash ^ (hash >> 29);
}

// The high half of a name's hash and its id: its index in the listing, or the listing's size
// plus its place in the plan.
struct HashedName {
    std::uint32_t hash;
    int id;
};

// Sorts by hash, eight bits at a time: sequential passes over memory, where a hash table of
// 200,000 names would miss the cache at nearly every step.
void sortByHash(std::vector<HashedName>& names)
{
    std::vector<HashedName> buffer(names.size());
    for (int shift = 0; shift < 32; shift += 8) {
        std::size_t counts[257] = {};
        for (const HashedName& name : names)
            ++counts[((name.hash >> shift) & 0xff) + 1];
        for (std::size_t bucket = 1; bucket < 257; ++bucket)
            counts[bucket] += counts[bucket - 1];
        for (const HashedName& name : names)
            buffer[counts[(name.hash >> shift) & 0xff]++] = name;
        names.swap(buffer);
    }
}

} // namespace

void JudgeNames(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
    const std::vector<std::string>& subfolders)
{
    const std::unordered_set<std::string_view> folders(subfolders.begin(), subfolders.end());
    const int listed = static_cast<int>(entries.size());
    const auto text = [&](int id) -> std::string_view {
        return id < listed ? std::string_view(entries[static_cast<std::size_t>(id)])
                           : std::string_view(plan[static_cast<std::size_t>(id - listed)].newName);
    };
    std::vector<HashedName> hashed;
    hashed.reserve(entries.size() + plan.size());
    for (int id = 0; id < listed + static_cast<int>(plan.size()); ++id)
        hashed.push_back({ static_cast<std::uint32_t>(hashName(text(id)) >> 32), id });
    sortByHash(hashed);

    // Equal names stand together now. For each planned name: the entry of the listing that
    // holds it (-1: none) and how many planned names share it.
    std::vector<int> holderOf(plan.size(), -1);
    std::vector<int> usesOf(plan.size(), 0);
    std::vector<int> group;
    for (std::size_t run = 0; run < hashed.size();) {
        std::size_t end = run + 1;
        while (end < hashed.size() && hashed[end].hash == hashed[run].hash)
            ++end;
        // A hash of its own is a name of its own: no text need be read.
        if (end == run + 1) {
            const int id = hashed[run].id;
            if (id >= listed)
                usesOf[static_cast<std::size_t>(id - listed)] = 1;
            run = end;
            continue;
        }
        // Names of one hash are nearly always one name; tell the rare others apart by text.
        for (std::size_t first = run; first < end; ++first) {
            if (hashed[first].id < 0)
                continue;
            const std::string_view name = text(hashed[first].id);
            int holder = -1;
            group.clear();
            for (std::size_t other = first; other < end; ++other) {
                const int id = hashed[other].id;
                if (id < 0 || (other != first && text(id) != name))
                    continue;
                if (id < listed) {
                    if (holder < 0)
                        holder = id;
                } else {
                    group.push_back(id - listed);
                }
                hashed[other].id = -1;
            }
            for (const int place : group) {
                holderOf[static_cast<std::size_t>(place)] = holder;
                usesOf[static_cast<std::size_t>(place)] = static_cast<int>(group.size());
            }
        }
        run = end;
    }
    // Where each entry stands in the run (-1: not in it), for telling whether a holder moves
    // on later.
    std::vector<int> position(entries.size(), -1);
    for (std::size_t place = 0; place < plan.size(); ++place)
        position[static_cast<std::size_t>(plan[place].entry)] = static_cast<int>(place);

    for (std::size_t place = 0; place < plan.size(); ++place) {
        PlannedName& planned = plan[place];
        const std::string& oldName = entries[static_cast<std::size_t>(planned.entry)];
        const std::string& newName = planned.newName;
        const int holder = holderOf[place];
        if (newName == oldName) {
            planned.state = State::Unchanged;
        } else if (!platform::IsValidFileName(newName) || newName.size() > kLongestName) {
            planned.state = State::InvalidName;
        } else if (usesOf[place] > 1) {
            planned.state = State::Duplicate;
        } else if (!folders.empty() && folders.count(newName) != 0) {
            planned.state = State::InUse;
        } else if (holder >= 0) {
            const int holderPlace = position[static_cast<std::size_t>(holder)];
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
