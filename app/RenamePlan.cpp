#include "app/RenamePlan.h"

#include "platform/FileRename.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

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

namespace {

// Sizes a vector of the room for count elements; one far larger than needed, left by a bigger
// folder, is given back.
template <class Element> void fit(std::vector<Element>& room, std::size_t count)
{
    if (room.capacity() > 2 * count + 1024)
        std::vector<Element>().swap(room);
    room.resize(count);
}

void planNamesInto(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
    const std::vector<char>& marks, names::Rule rule, const names::NameOptions& options,
    names::NameCounters& counters)
{
    const std::size_t count = std::min(entries.size(), marks.size());
    // The plan stays as long as the preview shows it: no room beyond its rows.
    const auto marked = static_cast<std::size_t>(std::count_if(marks.begin(),
        marks.begin() + static_cast<std::ptrdiff_t>(count), [](char mark) { return mark != 0; }));
    if (plan.capacity() > 2 * marked + 1024)
        std::vector<PlannedName>().swap(plan);
    plan.clear();
    plan.reserve(marked);
    for (std::size_t index = 0; index < count; ++index) {
        if (!marks[index])
            continue;
        plan.push_back({ names::MakeName(rule, entries[index], options, counters),
            static_cast<int>(index), State::Changed });
        names::AdvanceCounters(rule, options, counters);
    }
}

} // namespace

std::vector<PlannedName> PlanNames(const std::vector<std::string>& entries,
    const std::vector<char>& marks, names::Rule rule, const names::NameOptions& options,
    names::NameCounters& counters)
{
    std::vector<PlannedName> plan;
    planNamesInto(plan, entries, marks, rule, options, counters);
    return plan;
}

namespace {

// A quick hash of a name, eight bytes at a time; names are short, and 200,000 of them must
// cost little more than building them.
std::uint32_t hashName(std::string_view name)
{
    const auto load = [&name](std::size_t at, std::size_t bytes) {
        std::uint64_t word = 0;
        std::memcpy(&word, name.data() + at, bytes);
        return word;
    };
    const std::size_t size = name.size();
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ size;
    std::size_t at = 0;
    for (; at + 8 < size; at += 8) {
        hash = (hash ^ load(at, 8)) * 0xff51afd7ed558ccdULL;
        hash ^= hash >> 32;
    }
    // The last up to eight bytes, read in fixed widths: a copy of a varying width costs a
    // call and a stall.
    std::uint64_t tail;
    if (size >= 8)
        tail = load(size - 8, 8);
    else if (size >= 4)
        tail = load(0, 4) | load(size - 4, 4) << 32;
    else
        tail = size == 0 ? 0 : load(0, 1) | load(size / 2, 1) << 8 | load(size - 1, 1) << 16;
    hash = (hash ^ tail) * 0xc4ceb9fe1a85ec53ULL;
    return static_cast<std::uint32_t>(hash >> 32);
}

// Equal names have equal hashes. The names are sorted into partitions by the top bits of
// their hashes, each small enough for a table in the processor's nearest cache: one table of
// 200,000 names would miss the cache at nearly every step.
constexpr int kPartitionBits = 8;
constexpr std::size_t kPartitions = std::size_t(1) << kPartitionBits;

std::size_t partitionOf(std::uint32_t hash)
{
    return hash >> (32 - kPartitionBits);
}

// A slot of a partition's table: the name's hash above, its id plus one below (0: empty, so
// that clearing the bytes empties the table).
std::uint64_t slotOf(std::uint32_t hash, int id)
{
    return std::uint64_t(hash) << 32 | static_cast<std::uint32_t>(id + 1);
}

int idIn(std::uint64_t slot)
{
    return static_cast<int>(slot & 0xffffffffU) - 1;
}

} // namespace

void JudgeNames(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
    const std::vector<std::string>& subfolders, LetterCase letterCase, JudgeRoom& room)
{
    // Ids: the listing's entries, then the subfolders, then the planned names.
    const int listed = static_cast<int>(entries.size());
    const int firstPlanned = listed + static_cast<int>(subfolders.size());
    const int ids = firstPlanned + static_cast<int>(plan.size());
    const auto name = [&](int id) -> const std::string& {
        if (id < listed)
            return entries[static_cast<std::size_t>(id)];
        if (id < firstPlanned)
            return subfolders[static_cast<std::size_t>(id - listed)];
        return plan[static_cast<std::size_t>(id - firstPlanned)].newName;
    };
    // Where letter case is folded, names meet by their lower case.
    const bool folded = letterCase == LetterCase::Folded;
    std::vector<std::string> lowerCase;
    if (folded) {
        lowerCase.reserve(static_cast<std::size_t>(ids));
        for (int id = 0; id < ids; ++id)
            lowerCase.push_back(platform::AnsiLowerCase(name(id)));
    }
    const auto key = [&](int id) -> const std::string& {
        return folded ? lowerCase[static_cast<std::size_t>(id)] : name(id);
    };

    std::size_t starts[kPartitions + 1] = {};
    fit(room.hashes, static_cast<std::size_t>(ids));
    const auto hash = [&](int id) {
        const std::uint32_t hashed = hashName(key(id));
        room.hashes[static_cast<std::size_t>(id)] = hashed;
        ++starts[partitionOf(hashed) + 1];
    };
    for (int id = 0; id < firstPlanned; ++id)
        hash(id);
    fit(room.position, entries.size());
    std::fill(room.position.begin(), room.position.end(), -1);
    for (std::size_t place = 0; place < plan.size(); ++place) {
        PlannedName& planned = plan[place];
        hash(firstPlanned + static_cast<int>(place));
        room.position[static_cast<std::size_t>(planned.entry)] = static_cast<int>(place);
        // The first two states in the order of checking need only the new and the old name;
        // the state kept is the first in that order of all that a name meets.
        if (planned.newName == entries[static_cast<std::size_t>(planned.entry)])
            planned.state = State::Unchanged;
        else if (!platform::IsValidFileName(planned.newName)
            || planned.newName.size() > kLongestName)
            planned.state = State::InvalidName;
        else
            planned.state = State::Changed;
    }
    for (std::size_t part = 1; part <= kPartitions; ++part)
        starts[part] += starts[part - 1];
    // One stable pass: in each partition the listing comes first, then the planned names in
    // run order, so a name meets the listing as it was and the names planned before it.
    fit(room.byPartition, static_cast<std::size_t>(ids));
    {
        std::size_t next[kPartitions];
        std::copy(starts, starts + kPartitions, next);
        for (int id = 0; id < ids; ++id)
            room.byPartition[next[partitionOf(room.hashes[static_cast<std::size_t>(id)])]++] = id;
    }

    for (std::size_t part = 0; part < kPartitions; ++part) {
        const std::size_t first = starts[part];
        const std::size_t end = starts[part + 1];
        // At most half full: a name's chain is nearly always one or two slots.
        std::size_t size = 16;
        while (size < 2 * (end - first))
            size *= 2;
        const std::size_t mask = size - 1;
        if (room.table.size() < size)
            room.table.resize(size);
        std::memset(room.table.data(), 0, size * sizeof(room.table[0]));
        for (std::size_t next = first; next < end; ++next) {
            const int id = room.byPartition[next];
            const std::uint32_t hash = room.hashes[static_cast<std::size_t>(id)];
            std::size_t at = hash & mask;
            if (id < firstPlanned) {
                while (room.table[at] != 0)
                    at = (at + 1) & mask;
                room.table[at] = slotOf(hash, id);
                continue;
            }
            // Names are read only where their hashes meet.
            const auto place = static_cast<std::size_t>(id - firstPlanned);
            PlannedName& planned = plan[place];
            State state = State::Changed;
            for (; room.table[at] != 0; at = (at + 1) & mask) {
                const int other = idIn(room.table[at]);
                if (room.table[at] >> 32 != hash || key(other) != key(id))
                    continue;
                if (other >= firstPlanned) {
                    State& earlier = plan[static_cast<std::size_t>(other - firstPlanned)].state;
                    earlier = std::min(earlier, State::Duplicate);
                    state = State::Duplicate;
                    break;
                }
                // A change of letter case alone finds the file itself; only an entry of
                // exactly the new bytes is another one.
                if (folded && key(planned.entry) == key(id) && name(other) != planned.newName)
                    continue;
                const int holderPlace
                    = other < listed ? room.position[static_cast<std::size_t>(other)] : -1;
                if (holderPlace < 0)
                    state = std::min(state, State::InUse);
                else if (static_cast<std::size_t>(holderPlace) > place)
                    state = std::min(state, State::WaitsForOrder);
            }
            // The first of a name stands for it; the later ones find it.
            if (room.table[at] == 0)
                room.table[at] = slotOf(hash, id);
            // A name that met nothing leaves its entry of the plan unread.
            if (state != State::Changed)
                planned.state = std::min(planned.state, state);
        }
    }
}

void JudgeNames(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
    const std::vector<std::string>& subfolders, LetterCase letterCase)
{
    JudgeRoom room;
    JudgeNames(plan, entries, subfolders, letterCase, room);
}

namespace {

void makePlan(Plan& plan, const std::vector<std::string>& entries, const std::vector<char>& marks,
    names::Rule rule, const names::NameOptions& options, names::NameCounters start,
    const std::vector<std::string>& subfolders, LetterCase letterCase, JudgeRoom& room)
{
    planNamesInto(plan.names, entries, marks, rule, options, start);
    JudgeNames(plan.names, entries, subfolders, letterCase, room);
    plan.changes = 0;
    plan.problems = 0;
    for (const PlannedName& planned : plan.names) {
        plan.changes += planned.state == State::Changed ? 1 : 0;
        plan.problems += IsProblem(planned.state) ? 1 : 0;
    }
}

} // namespace

Plan MakePlan(const std::vector<std::string>& entries, const std::vector<char>& marks,
    names::Rule rule, const names::NameOptions& options, names::NameCounters start,
    const std::vector<std::string>& subfolders, LetterCase letterCase)
{
    Plan plan;
    JudgeRoom room;
    makePlan(plan, entries, marks, rule, options, start, subfolders, letterCase, room);
    return plan;
}

const Plan& Planner::Make(const std::vector<std::string>& entries, const std::vector<char>& marks,
    names::Rule rule, const names::NameOptions& options, names::NameCounters start,
    const std::vector<std::string>& subfolders, LetterCase letterCase)
{
    makePlan(m_plan, entries, marks, rule, options, start, subfolders, letterCase, m_room);
    return m_plan;
}

} // namespace planning
