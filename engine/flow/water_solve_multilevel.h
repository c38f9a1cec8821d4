#pragma once
#include <array>
#include <string>
#include <vector>

// The level transfers of the multilevel driver (watersolve_multilevel in
// flow.h), over the level blocks that buildMultilevelBlocks appended: level L
// (2..F 152) is block NoBlocks - F 152 + L.
//
// Restriction: every cell of level L takes, for U, V, W, p, k and epsilon,
// the mean over the fine water column it covers (L = 2) or 0.25 times the sum
// over its four children (L >= 3).
void restrictLevel(int level);
// The six carried variables of the cells of level L at the start of a cycle.
struct LevelStart {
    int first = 0;                              // the level's first cell
    std::array<std::vector<double>, 6> values;  // U, V, W, p, k, epsilon
};
LevelStart levelStart(int level);
// Prolongation: the change of a cell of level L since `start` is added to
// every cell of its column (L = 2) or to its children; k is then kept at
// least F 138 and epsilon at least 1e-15 there. Without start values (a
// fresh start, whose levels all start from the same fields) the difference
// between the cell and the mean of the cells it covers is added instead.
void prolongLevel(int level, const LevelStart& start);

// The refusal of letter W for a driver that cannot follow the free surface
// the case asks for (the multilevel driver and the depth-averaged drivers);
// empty when the combination runs.
std::string freeSurfaceRefusal();
