#pragma once
// The terraced column grid: F 64 = 9 (buildSteppedColumns in grid.h).
//
// A member of the corner-fraction family (corner_fraction_columns.h): cells
// hang from the water surface and every corner places its levels at equal
// fractions of its own depth (level counts with the two F 94 thresholds and
// the exponent 0.6). In addition it finds step lines: grid-line segments
// across which the cell counts of the two columns jump by more than the first
// value of F 232 while the bed slopes the matching way (third value: the
// slope threshold). Along a step line the deeper column is not squeezed into
// the shallow one: at its corners on the line its levels go on below the bed
// with the corner's own spacing (down to as many spacings as the smallest
// step there), its cells are joined to the shallow column level by level, and
// below the shallow column's bottom they face a wall. The bed becomes terraces
// with vertical risers.
//
// Tables over the structured grid (i = 0..ni, j = 0..nj):
//   CellStepI[i][j]  across the segment of line i between columns (i, j) and
//                    (i+1, j): 0, or ant[i+1][j] - ant[i][j]
//   CellStepJ[i][j]  across the segment of line j between columns (i, j) and
//                    (i, j+1): 0, or ant[i][j+1] - ant[i][j]
//   StepFlag[i][j]   step segments meeting at point (i, j) (2 also where one
//                    ends on the block boundary); -1 where a column squeezed
//                    its surplus cells at the point
//   CellStepMin[i][j] smallest absolute step meeting at the point (0: none)
// The segments meeting at point (i, j) are CellStepI[i][j], CellStepI[i][j+1],
// CellStepJ[i][j] and CellStepJ[i+1][j].
//
// Soil blocks are left out; box blocks get nLevels equal layers.
struct GridBlock;

// The steps across the block's inner i- and j-lines from ant and the bed
// levels (the outer lines never carry one).
void findStepSegments(const GridBlock& b);
// StepFlag of the block's points, with a 1 on the block boundary made 2.
void countStepFlags(const GridBlock& b);
// CellStepMin of the block's points.
void smallestSteps(const GridBlock& b);
// Ten passes that drop step segments joining two loose ends and grow loose
// ends straight on where the counts still jump by more than 1; StepFlag is
// counted again after each pass and CellStepMin after the last.
void smoothStepLines(const GridBlock& b);
// Steps at the corners where two parallel step segments turn (no slope test).
void closeStepCorners(const GridBlock& b);

// The corners of the last stepped grid on the deep side of a step line whose
// point has two levels: one layer, so the spacing its levels go on with below
// the bed is its whole depth (up to CellStepMin whole depths below the bed).
// Their number, and the point and column of the first (i, j of the point).
struct TwoLevelStepCorners {
    int count = 0, i = 0, j = 0;
};
TwoLevelStepCorners twoLevelStepCorners();
