#pragma once
// One-dimensional hydraulics of the free surface: critical and normal depth of
// a column, rating-curve levels (G 28), the Froude number of a cross-section,
// the standard-step backwater levels of block 1 and the relaxation factors
// that compare them with the pressure field. Cross-sections are the grid
// lines i = const of block 1; the river runs from i = ifirst - 1 (upstream)
// to i = ilast (downstream).

// The critical or normal depth (m) of the column of bed cell c with Froude
// number F and velocity V, by the depth law of F 246 value 3; 0 where the law
// gives none.
double computeCriticalDepth(int c, double F, double V);

// Fixes the bed-cell rows of every rating-curve line in the assembled level
// equation (F 36 9) to z0 + (Q/a)^(1/b), Q the discharge across the line.
void setRatingCurveLevels();

// Froude number of cross-section i for discharge Q (m3/s) at level z.
double crossSectionFroude(int i, double Q, double z);

// The standard-step backwater computation from the downstream level up block
// 1; sets BackwaterDrop. Returns 0, or -1 when there is no grid to work on.
int computeBackwaterLevels();
// The same march inside the four-neighbour surface equations (F 36 4 with
// F 343 30), which solve for changes: computeBackwaterDrop moves no level but
// the downstream line's (to the datum) and sets BackwaterDrop;
// seedChangesFromBackwater also writes
// each column's start value as the backwater level less its present top.
int computeBackwaterDrop();
int seedChangesFromBackwater();

// Start values of the level change per cross-section of block 1 from the
// pressure of the top cells, written to Cf of the bed cells.
void levelsFromPressure();

// The median pressure of the top cells along discharge group g; not a number
// when the group has no face on a top cell.
double medianGroupPressure(int g);

// The weight of the backwater levels in the four-neighbour surface equations
// (F 36 4 with F 343 30), from the backwater drop and the pressure heads of
// groups 1 and 2.
double backwaterWeight(double drop, double p1, double p2);

// The relaxation factor of F 477 mode 1, 2 or 3 (1 for any other mode); dz is
// the present level drop along the middle line of block 1 (mode 2 only). A
// result that is not a number gives 1; modes 2 and 3 are kept within [0, 1].
// Mode 1 returns the factor before it is limited to 1, so that the caller can
// compare it with F 479.
double relaxationFactor(int mode, double drop, double p1, double p2, double dz);
