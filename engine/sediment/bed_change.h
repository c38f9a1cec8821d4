#pragma once
#include <string>
// The pieces of the bed change shared by its algorithms and their tests: one
// column's change spread over its four corner points.
//
// Corner k of column (i, j): 0 = grid point (i, j) (north-east, cell corner
// Cpoint3), 1 = (i, j-1) (south-east, Cpoint2), 2 = (i-1, j-1) (south-west,
// Cpoint1), 3 = (i-1, j) (north-west, Cpoint4).

constexpr int CornerI[4] = {0, 0, -1, -1};  // offsets of corner k from (i, j)
constexpr int CornerJ[4] = {0, -1, -1, 0};

struct BedColumnCorners {
    int i = 0, j = 0;  // the column
    int b = 0;         // its bed cell
    int c = 0;         // its reference cell (velocity, bottom face)
    double dz = 0.0;   // level change of the column, positive for deposition
    double arp = 0.0;  // plan area of the column
    double A[4] = {};  // corner areas: the summed area of the columns around the corner
    double W[4] = {1.0, 1.0, 1.0, 1.0};  // corner weights
    double M[4] = {};  // largest move allowed at the corner
    double m[4] = {};  // corner moves (magnitudes until the sign is applied)
    double z[4] = {};  // bed levels of the corners
    double s[4] = {};  // water levels of the corners
};

// Fills z and s of the corners from zval.
void readCornerLevels(BedColumnCorners& col);

// Column (i, j) with bed cell b, reference cell c, level change dz and plan
// area arp, its corner levels read from zval.
BedColumnCorners columnCorners(int i, int j, int b, int c, double dz, double arp);

// The F 205 shaping of the corner areas or weights of one column (all W_k 1
// on entry). Option 12 ends the run with -3.
void weightBedCorners(BedColumnCorners& col);

// The corner limits M_k of F 163 from the corner levels and the non-erodible
// level (plane 3 of koominLevel).
void setCornerLimits(BedColumnCorners& col);

// How the passes went.
struct CornerPassResult {
    double rest = 0.0;  // the part of |dz| not placed (level over the column area)
    int ii = 5;         // pass code of the warning dump
    int passes = 0;     // passes that left a rest at or above the threshold
};

// Places |dz| on the corners by repeated passes: every pass adds
// W_k x rest x arp / A_k to each move, clips the moves at M_k and carries the
// clipped volume into the next pass. At most F 242 passes; the passes end
// once the rest falls below `stopEven` (an even reference cell) or
// `stopOdd` (an odd one). With `useWeights` false every W_k counts as 1.
CornerPassResult placeCornerMoves(BedColumnCorners& col, bool useWeights, double stopEven, double stopOdd);

// The bed-level increments of the corner points and of their accumulated
// movement (plane 1 of koominLevel).
void addToBedPoint(int i, int j, double move);

// Erosion that the grid points [i0..i1] x [j0..j1] could not give (they
// reached the non-erodible level, plane 3 of koominLevel) taken from the
// nearest points of the block's range of points [pi0..pi1] x [pj0..pj1] that
// still hold sediment above that level: ring by ring around the points, each
// point of a ring in proportion to what it holds over the plan area it stands
// for (a quarter of each column around it in the range). `volume` in m3;
// returns what no point could give. With `count` false the points move
// without adding to their accumulated movement (plane 1).
double takeErosionNearby(int i0, int i1, int j0, int j1, int pi0, int pi1, int pj0, int pj1, double volume,
                         bool count = true);

// True for a block the bed change works on: auxKind 0, noColumns 0,
// sedimentActive 1 and soilBlock 0.
struct GridBlock;
bool bedChangeBlock(const GridBlock& block);

// The cosine between two horizontal vectors (a, b) and (c, d).
double cornerCosine(double a, double b, double c, double d);


// printf-style text appended to `out`.
void appendBedText(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The lines of the bed-change warning that describe the column, its
// reference cell and its corners' totals (the concentrations by option).
void appendColumnDiagnostics(std::string& text, const BedColumnCorners& col, bool withConcentrations);

// The suspended sediment volume of the cells FirstCell..LastCell, sizes 1..n
// (m3).
double suspendedVolume();

// The sand slides that follow a bed change: F 56 above 0 (but not 205 or
// 206, which slide in the sediment loop itself), or F 198 above 0.
void slidesAfterBedChange();

// The end of every bed change: every F 99 steps (counted from step 1) the
// grid is regenerated on the new bed, preceded with `withSurface` by the
// surface update and the F 371 levels and followed by the connectivity check
// of the first step; the suspended mass the regeneration gains or loses is
// booked in SuspVolumeDefect.
void finishBedChange(bool withSurface);

// How many grids the bed changes of this process have built on a moved bed;
// a step that raised it leaves its flow on a grid the flow was not solved on.
long bedGridBuilds();
