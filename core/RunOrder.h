#pragma once

// The order of a run that resolves chains and cycles of renames, apart from names: each rename
// is a move from one key to another (a key stands for all spellings that the volume takes for
// one name), and a move goes after the move that frees its target. A cycle (a swap, a
// rotation) goes through one temporary name: its first file waits there until the rest of the
// cycle has moved.

#include <vector>

namespace planning {

/// One rename of the run: the keys of its old and its new name. A move that is not tried as a
/// rename (an unchanged or an unusable name) holds its old key and frees nothing.
struct Move {
    int oldKey = 0;
    int newKey = 0;
    bool tried = true;
};

/// How the run makes a move at its turn.
enum class StepKind : unsigned char {
    Straight, ///< renamed to its new name (or tried, and met by a question)
    ToTemporary, ///< a cycle's first file, moved to a temporary name
    FromTemporary, ///< that file, moved on to its new name once the rest of its cycle moved
};

struct RunStep {
    int move = 0; ///< the index of the move
    StepKind kind = StepKind::Straight;
};

/// The run's order and what it found.
struct RunOrder {
    std::vector<RunStep> steps; ///< every move once, a cycle's first twice
    /// By move: the move whose file holds its new key and moves first, else -1.
    std::vector<int> waitsFor;
    /// By move: an earlier move (in the list) that has the same new key, which it takes; -1.
    std::vector<int> duplicateOf;
};

/// Orders the moves, keys below keyCount, in one pass: moves are taken in their order, each
/// after the chain of moves that frees its target. Every key is the old key of at most one
/// move that frees it; where several moves hold one key, none frees it.
void OrderMoves(const std::vector<Move>& moves, int keyCount, RunOrder& order);

} // namespace planning
