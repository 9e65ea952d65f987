#include "core/RenamePlan.h"

#include "core/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace planning {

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

// The new names of the marked entries into plan; madeFor(index, planned) is told of every
// entry of the listing, after its new name is in the plan where it is marked.
template <class MadeFor>
void planNamesInto(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
    const std::vector<char>& marks, names::NameRule& rule, names::NameCounters& counters,
    MadeFor madeFor)
{
    rule.Prepare(entries, marks);
    const std::size_t count = std::min(entries.size(), marks.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const bool planned = index < count && marks[index];
        if (planned) {
            plan.push_back({ rule.Name(static_cast<int>(index), entries[index], counters),
                static_cast<int>(index), -1, State::Changed });
            rule.Advance(counters);
        }
        madeFor(index, planned);
    }
}

// Empties plan for count names: the plan stays as long as the preview shows it, so no room
// beyond its rows is kept.
void emptyPlan(std::vector<PlannedName>& plan, std::size_t count)
{
    if (plan.capacity() > 2 * count + 1024)
        std::vector<PlannedName>().swap(plan);
    plan.clear();
    plan.reserve(count);
}

std::size_t markedIn(const std::vector<std::string>& entries, const std::vector<char>& marks)
{
    const std::size_t count = std::min(entries.size(), marks.size());
    return static_cast<std::size_t>(std::count_if(marks.begin(),
        marks.begin() + static_cast<std::ptrdiff_t>(count), [](char mark) { return mark != 0; }));
}

} // namespace

std::vector<PlannedName> PlanNames(const std::vector<std::string>& entries,
    const std::vector<char>& marks, names::NameRule& rule, names::NameCounters& counters)
{
    std::vector<PlannedName> plan;
    emptyPlan(plan, markedIn(entries, marks));
    planNamesInto(plan, entries, marks, rule, counters, [](std::size_t, bool) {});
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

// One judging of a plan: every name is noted (each entry of the listing and subfolder, each
// planned name once it is in the plan, in any order); then names of one key are found at once,
// and the run is played in its order over them.
class Judgement {
public:
    Judgement(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
        const std::vector<std::string>& subfolders, std::size_t planned,
        const platform::VolumeRules& volume, JudgeRoom& room)
        : m_plan(plan)
        , m_entries(entries)
        , m_subfolders(subfolders)
        , m_listed(static_cast<int>(entries.size()))
        , m_firstPlanned(m_listed + static_cast<int>(subfolders.size()))
        , m_ids(m_firstPlanned + static_cast<int>(planned))
        , m_volume(volume)
        , m_folded(volume.letterCase != platform::LetterCase::Exact)
        , m_room(room)
    {
        fit(room.hashes, static_cast<std::size_t>(m_ids));
        fit(room.position, entries.size());
        std::fill(room.position.begin(), room.position.end(), -1);
        if (m_folded)
            m_keys.resize(static_cast<std::size_t>(m_ids));
    }

    /// The listing's names: id is an entry's index, or past the entries a subfolder's.
    void noteListed(int id) { note(id); }

    /// The planned name at place. The first two states need only the new and the old name.
    void notePlanned(std::size_t place)
    {
        PlannedName& planned = m_plan[place];
        note(m_firstPlanned + static_cast<int>(place));
        m_room.position[static_cast<std::size_t>(planned.entry)] = static_cast<int>(place);
        planned.holder = -1;
        planned.fault = platform::NameFault::None;
        planned.throughTemporary = false;
        if (planned.newName == m_entries[static_cast<std::size_t>(planned.entry)])
            planned.state = State::Unchanged;
        else if ((planned.fault = platform::FaultOfName(m_volume, planned.newName))
            != platform::NameFault::None)
            planned.state = State::InvalidName;
        else
            planned.state = State::Changed;
    }

    /// The other states, once every name is noted; with chains, resolving them in that order.
    void judge(RunOrder* chains)
    {
        partition();
        std::size_t first = 0;
        for (std::size_t part = 0; part < kPartitions; ++part) {
            findSameNames(first, m_starts[part]);
            first = m_starts[part];
        }
        if (chains)
            playChains(*chains);
        else
            playRun();
    }

private:
    const std::string& name(int id) const
    {
        if (id < m_listed)
            return m_entries[static_cast<std::size_t>(id)];
        if (id < m_firstPlanned)
            return m_subfolders[static_cast<std::size_t>(id - m_listed)];
        return m_plan[static_cast<std::size_t>(id - m_firstPlanned)].newName;
    }
    // Where the volume folds letter case, names meet by the spelling it files them under.
    const std::string& key(int id) const
    {
        return m_folded ? m_keys[static_cast<std::size_t>(id)] : name(id);
    }
    void note(int id)
    {
        if (m_folded)
            m_keys[static_cast<std::size_t>(id)] = platform::CaseKey(m_volume.letterCase, name(id));
        const std::uint32_t hash = hashName(key(id));
        m_room.hashes[static_cast<std::size_t>(id)] = hash;
        ++m_starts[partitionOf(hash)];
    }
    // Once the names are found, an id's hash gives way to the first id of its name.
    int sameAs(int id) const
    {
        return static_cast<int>(m_room.hashes[static_cast<std::size_t>(id)]);
    }

    // One stable pass; m_starts[part] ends as the end of the partition.
    void partition()
    {
        for (std::size_t part = 1; part < kPartitions; ++part)
            m_starts[part] += m_starts[part - 1];
        std::size_t next[kPartitions];
        next[0] = 0;
        std::copy(m_starts, m_starts + kPartitions - 1, next + 1);
        fit(m_room.byPartition, static_cast<std::size_t>(m_ids));
        for (int id = 0; id < m_ids; ++id) {
            const std::uint32_t hash = m_room.hashes[static_cast<std::size_t>(id)];
            m_room.byPartition[next[partitionOf(hash)]++] = id;
        }
    }

    // Each name of the partition learns the first id of its key; names are read only where
    // their hashes meet.
    void findSameNames(std::size_t first, std::size_t end)
    {
        // At most half full: a name's chain is nearly always one or two slots.
        std::size_t size = 16;
        while (size < 2 * (end - first))
            size *= 2;
        const std::size_t mask = size - 1;
        std::vector<std::uint64_t>& table = m_room.table;
        if (table.size() < size)
            table.resize(size);
        std::memset(table.data(), 0, size * sizeof(table[0]));
        for (std::size_t next = first; next < end; ++next) {
            const int id = m_room.byPartition[next];
            const std::uint32_t hash = m_room.hashes[static_cast<std::size_t>(id)];
            std::size_t at = hash & mask;
            for (; table[at] != 0; at = (at + 1) & mask) {
                if (table[at] >> 32 == hash && key(idIn(table[at])) == key(id))
                    break;
            }
            if (table[at] == 0)
                table[at] = slotOf(hash, id);
            m_room.hashes[static_cast<std::size_t>(id)]
                = static_cast<std::uint32_t>(idIn(table[at]));
        }
    }

    // The run in its order, every question answered "leave": holder[key] is what holds the
    // name now, a listed id (an entry under its old name, a subfolder) or a planned id (the
    // entry renamed to it). The partitions' room is free by now and holds it.
    void playRun()
    {
        std::vector<int>& holder = m_room.byPartition;
        std::fill(holder.begin(), holder.end(), -1);
        bool crowded = false;
        for (int id = 0; id < m_firstPlanned; ++id) {
            int& held = holder[static_cast<std::size_t>(sameAs(id))];
            crowded = crowded || held >= 0;
            if (held < 0)
                held = id;
        }
        for (std::size_t place = 0; place < m_plan.size(); ++place) {
            PlannedName& planned = m_plan[place];
            if (planned.state != State::Changed)
                continue;
            const int newId = m_firstPlanned + static_cast<int>(place);
            int& held = holder[static_cast<std::size_t>(sameAs(newId))];
            // The entry's own name in other letter case is the file itself.
            if (held < 0 || held == planned.entry) {
                int& old = holder[static_cast<std::size_t>(sameAs(planned.entry))];
                if (old == planned.entry)
                    old = crowded ? otherHolder(planned.entry, place) : -1;
                held = newId;
                continue;
            }
            planned.state = heldBy(held, place);
            planned.holder = held >= m_firstPlanned
                ? m_plan[static_cast<std::size_t>(held - m_firstPlanned)].entry
                : held;
        }
    }

    // The run that resolves chains: the order's moves are the plan's by place, from key to
    // key; each entry is judged at its step, after the entry it waits for.
    void playChains(RunOrder& order)
    {
        std::vector<Move> moves(m_plan.size());
        for (std::size_t place = 0; place < m_plan.size(); ++place) {
            const PlannedName& planned = m_plan[place];
            moves[place] = { sameAs(planned.entry),
                sameAs(m_firstPlanned + static_cast<int>(place)), planned.state == State::Changed };
        }
        OrderMoves(moves, m_ids, order);
        const auto frees = [&](std::size_t place) {
            return moves[place].tried && moves[place].newKey != moves[place].oldKey
                && order.duplicateOf[place] < 0;
        };
        // By key: what holds it and stays (an unmarked entry, a subfolder, an entry that keeps
        // its name), else -1.
        std::vector<int>& stays = m_room.byPartition;
        std::fill(stays.begin(), stays.end(), -1);
        for (int id = m_firstPlanned; id-- > 0;) {
            const int place = id < m_listed ? m_room.position[static_cast<std::size_t>(id)] : -1;
            if (place < 0 || !frees(static_cast<std::size_t>(place)))
                stays[static_cast<std::size_t>(sameAs(id))] = id;
        }
        for (const RunStep& step : order.steps) {
            PlannedName& planned = m_plan[static_cast<std::size_t>(step.move)];
            const Move& move = moves[static_cast<std::size_t>(step.move)];
            planned.throughTemporary = step.kind != StepKind::Straight;
            if (!move.tried || step.kind != StepKind::Straight || move.newKey == move.oldKey)
                continue;
            const int stayer = stays[static_cast<std::size_t>(move.newKey)];
            const int duplicate = order.duplicateOf[static_cast<std::size_t>(step.move)];
            const int waits = order.waitsFor[static_cast<std::size_t>(step.move)];
            if (stayer >= 0) {
                planned.state = State::InUse;
                planned.holder = stayer;
            } else if (duplicate >= 0) {
                planned.state = State::Duplicate;
                planned.holder = m_plan[static_cast<std::size_t>(duplicate)].entry;
            } else if (waits >= 0
                && m_plan[static_cast<std::size_t>(waits)].state != State::Changed) {
                planned.state = State::InUse;
                planned.holder = m_plan[static_cast<std::size_t>(waits)].entry;
            }
        }
    }

    // Where the listing holds two names of one key (the volume keeps apart what the key
    // joins), the other still holds it once the entry has moved away.
    int otherHolder(int leaving, std::size_t place) const
    {
        const int key = sameAs(leaving);
        for (int id = 0; id < m_firstPlanned; ++id) {
            if (id == leaving || sameAs(id) != key)
                continue;
            const int at = id < m_listed ? m_room.position[static_cast<std::size_t>(id)] : -1;
            const bool moved = at >= 0 && static_cast<std::size_t>(at) < place
                && m_plan[static_cast<std::size_t>(at)].state == State::Changed;
            if (!moved)
                return id;
        }
        return -1;
    }

    // What the planned name at place meets in held, which holds its name at its turn.
    State heldBy(int held, std::size_t place) const
    {
        if (held >= m_firstPlanned)
            return State::Duplicate;
        if (held >= m_listed)
            return State::InUse;
        const int holderPlace = m_room.position[static_cast<std::size_t>(held)];
        if (holderPlace < 0 || static_cast<std::size_t>(holderPlace) < place)
            return State::InUse;
        // Its turn comes later; it leaves the name only for a name of another key.
        const PlannedName& later = m_plan[static_cast<std::size_t>(holderPlace)];
        const bool movesAway
            = later.state == State::Changed && sameAs(m_firstPlanned + holderPlace) != sameAs(held);
        return movesAway ? State::WaitsForOrder : State::InUse;
    }

    std::vector<PlannedName>& m_plan;
    const std::vector<std::string>& m_entries;
    const std::vector<std::string>& m_subfolders;
    const int m_listed;
    const int m_firstPlanned;
    const int m_ids;
    const platform::VolumeRules& m_volume;
    const bool m_folded;
    JudgeRoom& m_room;
    std::vector<std::string> m_keys;
    // Per partition: how many names it holds, then where it ends.
    std::size_t m_starts[kPartitions] = {};
};

} // namespace

void JudgeNames(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
    const std::vector<std::string>& subfolders, const platform::VolumeRules& volume,
    JudgeRoom& room, RunOrder* chains)
{
    Judgement judgement(plan, entries, subfolders, plan.size(), volume, room);
    for (int id = 0; id < static_cast<int>(entries.size() + subfolders.size()); ++id)
        judgement.noteListed(id);
    for (std::size_t place = 0; place < plan.size(); ++place)
        judgement.notePlanned(place);
    judgement.judge(chains);
}

void JudgeNames(std::vector<PlannedName>& plan, const std::vector<std::string>& entries,
    const std::vector<std::string>& subfolders, const platform::VolumeRules& volume)
{
    JudgeRoom room;
    JudgeNames(plan, entries, subfolders, volume, room);
}

namespace {

void makePlan(Plan& plan, const std::vector<std::string>& entries, const std::vector<char>& marks,
    names::NameRule& rule, names::NameCounters start, const std::vector<std::string>& subfolders,
    const platform::VolumeRules& volume, JudgeRoom& room, bool resolveChains)
{
    const std::size_t marked = markedIn(entries, marks);
    emptyPlan(plan.names, marked);
    Judgement judgement(plan.names, entries, subfolders, marked, volume, room);
    // Each name is noted as it is made, while it is at hand.
    names::NameCounters counters = start;
    planNamesInto(plan.names, entries, marks, rule, counters, [&](std::size_t index, bool planned) {
        if (planned)
            judgement.notePlanned(plan.names.size() - 1);
        judgement.noteListed(static_cast<int>(index));
    });
    for (std::size_t folder = 0; folder < subfolders.size(); ++folder)
        judgement.noteListed(static_cast<int>(entries.size() + folder));
    plan.order.steps.clear();
    judgement.judge(resolveChains ? &plan.order : nullptr);
    plan.changes = 0;
    plan.problems = 0;
    for (const PlannedName& planned : plan.names) {
        plan.changes += planned.state == State::Changed ? 1 : 0;
        plan.problems += IsProblem(planned.state) ? 1 : 0;
    }
    plan.wraps = rule.Wraps(start, static_cast<int>(plan.names.size()));
}

} // namespace

const Plan& Planner::Make(const std::vector<std::string>& entries, const std::vector<char>& marks,
    names::NameRule& rule, names::NameCounters start, const std::vector<std::string>& subfolders,
    const platform::VolumeRules& volume, bool resolveChains)
{
    makePlan(m_plan, entries, marks, rule, start, subfolders, volume, m_room, resolveChains);
    return m_plan;
}

} // namespace planning
