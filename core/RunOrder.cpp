#include "core/RunOrder.h"

#include <cstddef>

namespace planning {

void OrderMoves(const std::vector<Move>& moves, int keyCount, RunOrder& order)
{
    const std::size_t count = moves.size();
    order.steps.clear();
    order.steps.reserve(count + count / 2);
    order.waitsFor.assign(count, -1);
    order.duplicateOf.assign(count, -1);
    // By key: the move that holds it (-2: several), then the first move that wants it.
    std::vector<int> holder(static_cast<std::size_t>(keyCount), -1);
    std::vector<int> claimant(static_cast<std::size_t>(keyCount), -1);
    for (std::size_t at = 0; at < count; ++at) {
        int& held = holder[static_cast<std::size_t>(moves[at].oldKey)];
        held = held == -1 ? static_cast<int>(at) : -2;
    }
    const auto changesKey
        = [&](std::size_t at) { return moves[at].tried && moves[at].newKey != moves[at].oldKey; };
    for (std::size_t at = 0; at < count; ++at) {
        if (!changesKey(at))
            continue;
        int& first = claimant[static_cast<std::size_t>(moves[at].newKey)];
        if (first < 0)
            first = static_cast<int>(at);
        else
            order.duplicateOf[at] = first;
    }
    // A move frees its old key when it changes key and is not a duplicate.
    const auto frees = [&](std::size_t at) { return changesKey(at) && order.duplicateOf[at] < 0; };
    for (std::size_t at = 0; at < count; ++at) {
        if (!frees(at))
            continue;
        const int held = holder[static_cast<std::size_t>(moves[at].newKey)];
        if (held >= 0 && frees(static_cast<std::size_t>(held)))
            order.waitsFor[at] = held;
    }

    // Each key has one claimant, so each move waits for at most one and is waited for by at
    // most one: the moves form paths and cycles, and a walk along waitsFor meets a cycle only
    // at a move of its own.
    enum : unsigned char { Unseen, OnPath, Placed };
    std::vector<unsigned char> seen(count, Unseen);
    std::vector<int> path;
    std::vector<std::size_t> placeOnPath(count, 0);
    for (std::size_t start = 0; start < count; ++start) {
        if (seen[start] == Placed)
            continue;
        path.clear();
        int at = static_cast<int>(start);
        while (at >= 0 && seen[static_cast<std::size_t>(at)] == Unseen) {
            seen[static_cast<std::size_t>(at)] = OnPath;
            placeOnPath[static_cast<std::size_t>(at)] = path.size();
            path.push_back(at);
            at = order.waitsFor[static_cast<std::size_t>(at)];
        }
        if (at >= 0 && seen[static_cast<std::size_t>(at)] == OnPath) {
            // A cycle from at to the end of the path: at moves away first, the move that wants
            // its name next, and so back along the path; at comes last to its new name.
            const std::size_t first = placeOnPath[static_cast<std::size_t>(at)];
            order.steps.push_back({ at, StepKind::ToTemporary });
            for (std::size_t back = path.size(); back-- > first + 1;)
                order.steps.push_back({ path[back], StepKind::Straight });
            order.steps.push_back({ at, StepKind::FromTemporary });
            for (std::size_t on = first; on < path.size(); ++on)
                seen[static_cast<std::size_t>(path[on])] = Placed;
            path.resize(first);
        }
        // The rest waits along the path: its end first.
        for (std::size_t back = path.size(); back-- > 0;) {
            order.steps.push_back({ path[back], StepKind::Straight });
            seen[static_cast<std::size_t>(path[back])] = Placed;
        }
    }
}

} // namespace planning
