#pragma once
// The hierarchy of coarse blocks of the multilevel flow driver (F 152 = number
// of grid levels). Appended after the fine blocks (those whose noColumns is
// 0) as one block per level: level 2 has one cell per wet column, from the
// column's bed corners to its surface corners; each level above makes one
// cell of every 2 x 2 group of cells of the level below whose four children
// all exist. The coarse cells reuse the fine grid's points; their faces are
// their own. CoarseCells links every cell to its parent (entry 0) and every
// coarse cell to its children (entries 1..4).
//
// The counts start again from those the grid generator saved after the fine
// grid (NoBlocks, NoConnections, NoSurfaces, NoSurfacePairs); NoCells and
// NoPoints are kept. Each level ends with the join pass of its cells across
// the block connections.
//
// 0 when built. A negative code when it stopped: no room for a coarse cell
// and its six faces (the F 65 lines in "zidido", the status text saying the
// same), a full block table, a full face-pair table, or a CoarseCells table
// that does not exist. The block being built is then not counted.
int buildMultilevelBlocks();

constexpr int MultilevelNoRoom = -1;
constexpr int MultilevelTablesMissing = -2;
