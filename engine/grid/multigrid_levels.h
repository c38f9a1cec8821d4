#pragma once
// The multigrid levels of the depth-integrated cells, built after a new grid.
//
// Coarse cells are numbered after NoCells without changing it: level 1 (one
// cell per water column) first, then each coarser level as one contiguous
// range. Their records in the block table follow NoBlocks: Blocks[NoBlocks + L]
// for level L (auxKind 2, noColumns L + 1), NoBlocks unchanged. CoarseCells
// holds per cell [parent, child1 .. child4]: for a level-1 cell child1 and
// child2 are the bottom and top cells of its column, for a coarser cell the
// south-west, north-west, north-east and south-east cells of the level below;
// a 3-D cell's parent is its column's level-1 cell.

// The level bound: levels 1 .. MultigridTop - 1 exist.
extern int MultigridTop;

// Slots of CoarseCells records.
enum CoarseSlot { CoarseParent = 0, CoarseChild1 = 1, CoarseChild2 = 2, CoarseChild3 = 3, CoarseChild4 = 4 };

// The record of level 1 of the multigrid levels: the first record after
// NoBlocks when the levels are built (auxKind 2); 0 when there are none.
int multigridLevel1Record();

// F 168: the coarse levels of the multigrid blocks (multigrid.h), built again
// after a new grid. NoCells and NoBlocks stay as they are; the process ends
// when the coarse cells do not fit the cell arrays (-1) or a block reaches the
// last j line of G 1 (-44).
void buildMultigridLevels();
