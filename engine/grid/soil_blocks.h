#pragma once
#include "engine/state/blocks.h"

// The soil block: one more grid block under the river bed of block a (block 1
// in the system), for the groundwater and sand-slide computations. Record
// b = a + 1 of the block table; its columns repeat block a's one for one,
// shifted in j by D = jlast(b) - jlast(a), and run from the non-erodible level
// (koominLevel layer 3) up to block a's bed. The thixotropic level (layer 5)
// splits the soil: buildSoilBlock puts one lower cell under it and a stack of
// layered cells above it; buildSoilBlock2 fills the whole soil column with
// one layered stack.
//
// Both builders (declared in grid.h) return 0 when the block is built;
// SoilBlockRefused when record b is already another kind of block (nothing
// is written then); minus the largest of NoCells, NoSurfaces and NoPoints when
// the unstructured arrays are full, after "koosurf", "control.new" and the
// ten lines of the capacity report. A soil block whose last j line would
// reach the last line of G 1 ends the process with -44 before any point of it
// is written.

// Record a + 1 exists and is not a soil block (a second user block, a nested
// or refined block): the builder leaves it alone.
constexpr int SoilBlockRefused = 1;

// Whether `record` lies exactly where the soil block of `blockA` goes (same
// columns in i, j from jlast + 3 on with as many lines as blockA), as an
// ordinary 3-D block: the soil block itself, even while a computation has
// cleared its soilBlock flag.
bool inSoilPlaceOf(const GridBlock& record, const GridBlock& blockA);

// Per soil column: 1 where buildSoilBlock makes a lower cell, 0 where the
// column is cut out. Per soil grid point: the level count of the lower part.
// Both [i][j] over the structured grid, made on first use (null before) and
// again when G 1 changes; owned by the soil builders.
extern int** SoilCellFlag;
extern int** SoilPointLevels;
bool ensureSoilTables();

// Back to the process start: the next buildSoilBlock call is a first call
// again, and the tables are freed.
void resetSoilBlockState();
