#pragma once
// The second grid generator, Unstructure2 (declared in grid.h), which the
// grid generator hands over to when F 488 is above 0.
//
// Every grid point gets a vertical stack of points: a terrain-following layer
// from the bed up to LayerTop, its points spread by the power F 511, and with
// F 488 = 1 the G 3 levels above it up to the water level (and a point at the
// water level). Faces are numbered per block in three groups (the grid lines
// in i, the grid lines in j, the horizontal faces of the columns), their cells
// and corner points are set directly, and the cells' tables are derived from
// them. Blocks are not joined: the faces along a block's edge keep one cell.
//
// Results: 0 when the grid is built; GridArraysMissing (unstructure.h) when
// the arrays cannot be made; GridGenerationHalted on PauseFlag 30 or absurd
// levels (F 369); SecondGeneratorModeUnknown for an F 488 other than 1 or 2;
// the result of listBoundaryCells when it fails. Points, cells or faces beyond
// the capacities of F 65 end the process with -4 (after the lines in
// "zidido") before any array is written past its end; a soil block that
// cannot be built ends it with -1.

constexpr int SecondGeneratorModeUnknown = -63;

// The level counts of the points of one block with the relative-roughness
// rule of F 531 (LayerLevels 2 where F 531 is below the mean bed roughness of
// the columns around the point over its layer thickness), and the fixed
// levels of F 488 = 1 on top in antlin. `scale` is 1 / MaxDepth; `factor` the
// count factor of the block (F 192, or 1 for a block of level 1).
void layersPerColumn2(int ifirst, int ilast, int jfirst, int jlast, double scale, double factor = 1.0);
