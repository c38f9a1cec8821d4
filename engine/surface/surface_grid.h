#pragma once
// Small helpers the free-surface files share: safe cell and column look-ups
// on the structured and unstructured arrays, and the block selection.
#include <chrono>
#include <cmath>

#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace surface_grid {

// The pressure-head factor 1 / (1000 * 9.81).
constexpr double HeadFactor = 0.000101937;

inline bool isCell(int c) { return c >= 1 && c <= NoCells; }

// The cell behind face f of a discharge group (Fcell1, or Fcell2 when that is
// 0); 0 for no face or no such cell.
inline int faceCell(int f) {
    if (f < 1 || f > NoSurfaces || !Fcell1 || !Fcell2) return 0;
    const int c = Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f];
    return isCell(c) ? c : 0;
}

// Grid point (i, j) lies inside the structured arrays.
inline bool pointInArrays(int i, int j) { return zval && i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

// The bottom cell of column (i, j) as zval keeps it; 0 for none or outside.
inline int bottomCell(int i, int j) {
    if (!pointInArrays(i, j)) return 0;
    const double v = zval[i][j][0];
    if (!(v >= 1.0) || v > NoCells) return 0;
    return static_cast<int>(v);
}

// Climbs from c through Ccellt to the top cell of its column (0 stays 0).
inline int topOf(int c) {
    if (!isCell(c) || !Ccellt) return isCell(c) ? c : 0;
    for (int steps = 0; steps < NoCells && isCell(Ccellt[c]); ++steps) c = Ccellt[c];
    return c;
}

// Goes down from c through Ccellb to the bottom cell of its column.
inline int bottomOf(int c) {
    if (!isCell(c) || !Ccellb) return isCell(c) ? c : 0;
    for (int steps = 0; steps < NoCells && isCell(Ccellb[c]); ++steps) c = Ccellb[c];
    return c;
}

// A neighbour number read safely: 0 outside the cell range.
inline int link(const int* neighbours, int c) {
    if (!neighbours || !isCell(c)) return 0;
    const int n = neighbours[c];
    return isCell(n) ? n : 0;
}

// The top of cell c (its centre plus half its height); 0 for no cell.
inline double cellTop(int c) { return isCell(c) ? Cz[c] + Ckdist[c] : 0.0; }

inline double level(int i, int j) { return zval[i][j][znumber]; }
inline double bedLevel(int i, int j) { return zval[i][j][1]; }
// Sets the water level and its copy (the previous level).
inline void setLevelBoth(int i, int j, double z) { zval[i][j][znumber] = zval[i][j][znumber + 1] = z; }

// Blocks whose surface the water-level algorithms move: they have bed
// columns and their G 26 flag is 1.
inline bool movedBlock(int b) {
    if (b < 1 || b > NoBlocks || b > MaxBlocks) return false;
    const int flag = b < 99 ? G26_2[b] : 1;
    return Blocks[b].noColumns == 0 && flag == 1;
}

// The block's point range clipped to the structured arrays.
struct PointRange {
    int i0, i1, j0, j1;
};
inline PointRange pointRange(const GridBlock& block) {
    PointRange r{block.ifirst - 1, block.ilast, block.jfirst - 1, block.jlast};
    if (r.i0 < 0) r.i0 = 0;
    if (r.j0 < 0) r.j0 = 0;
    if (r.i1 > G1 + 1) r.i1 = G1 + 1;
    if (r.j1 > G1_2 + 1) r.j1 = G1_2 + 1;
    return r;
}
// The block's column range clipped the same way.
inline PointRange columnRange(const GridBlock& block) {
    PointRange r{block.ifirst, block.ilast, block.jfirst, block.jlast};
    if (r.i0 < 0) r.i0 = 0;
    if (r.j0 < 0) r.j0 = 0;
    if (r.i1 > G1 + 1) r.i1 = G1 + 1;
    if (r.j1 > G1_2 + 1) r.j1 = G1_2 + 1;
    return r;
}

// Calls visit(i, j, bottom) for every column with cells of every moved block.
template <class Visit>
void forEachMovedColumn(Visit visit) {
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const PointRange r = columnRange(Blocks[b]);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) {
                const int bottom = bottomCell(i, j);
                if (bottom) visit(i, j, bottom);
            }
    }
}

// The bottom cells of the four columns that meet at point (i, j): (i, j),
// (i, j+1), (i+1, j+1), (i+1, j).
struct PointColumns {
    int c[4];
    int sum() const { return c[0] + c[1] + c[2] + c[3]; }
    int count() const { return (c[0] != 0) + (c[1] != 0) + (c[2] != 0) + (c[3] != 0); }
};
inline PointColumns pointColumns(int i, int j) {
    return PointColumns{{bottomCell(i, j), bottomCell(i, j + 1), bottomCell(i + 1, j + 1), bottomCell(i + 1, j)}};
}
// Fills the missing columns of a point on a join between blocks through the
// cell neighbours, each step only where the target is 0 and the source not.
inline void completeAcrossJoins(PointColumns& p) {
    int& c1 = p.c[0];
    int& c2 = p.c[1];
    int& c3 = p.c[2];
    int& c4 = p.c[3];
    auto fill = [](int& target, const int* neighbours, int source) {
        if (target == 0 && source != 0) target = link(neighbours, source);
    };
    fill(c1, Ccells, c2);
    fill(c1, Ccellw, c4);
    fill(c2, Ccelln, c1);
    fill(c2, Ccellw, c3);
    fill(c3, Ccelle, c2);
    fill(c3, Ccelln, c4);
    fill(c4, Ccelle, c1);
    fill(c4, Ccells, c3);
}

// The bed column under cell c; 0 when it has none.
inline int bedColumnOfCell(int c) {
    if (!Cbedcell || !isCell(c)) return 0;
    const int b = Cbedcell[c];
    return b >= 1 && b <= NoBedCells ? b : 0;
}
inline double columnFroudeOf(int c) { return BFroude ? BFroude[bedColumnOfCell(c)] : 0.0; }
inline double columnDepthOf(int c) { return ColumnDepth ? ColumnDepth[bedColumnOfCell(c)] : 0.0; }

// The horizontal distance between two cell centres.
inline double planDistance(int a, int b) { return std::hypot(Cx[a] - Cx[b], Cy[a] - Cy[b]); }

// The coefficient arrays of the eight-neighbour level equations.
inline bool eightNeighbourArrays() { return Caee && Caww && Cass && Cann; }

// The mean water level of the four corner points of column (i, j), and the
// water depth at point (i, j).
inline double meanCornerLevel(int i, int j) {
    double z = 0.0;
    for (auto [pi, pj] : {std::pair{i, j}, {i - 1, j}, {i - 1, j - 1}, {i, j - 1}})
        if (pointInArrays(pi, pj)) z += level(pi, pj);
    return 0.25 * z;
}
inline double pointDepth(int i, int j) { return pointInArrays(i, j) ? level(i, j) - bedLevel(i, j) : 0.0; }

// The clocks the surface's time stamps are taken with: the surface start on
// the system clock, the driver stamps on the steady clock.
inline double systemSeconds() {
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}
inline double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The eight neighbours of cell b in the order n, nw, w, sw, s, se, e, ne; a
// diagonal missing one way round is taken the other way.
struct EightNeighbours {
    int c[8];
};
inline EightNeighbours eightNeighbours(int b) {
    const int n = link(Ccelln, b), w = link(Ccellw, b), s = link(Ccells, b), e = link(Ccelle, b);
    auto either = [](int x, int y) { return x ? x : y; };
    return EightNeighbours{{n, either(link(Ccellw, n), link(Ccelln, w)), w, either(link(Ccellw, s), link(Ccells, w)),
                            s, either(link(Ccelle, s), link(Ccells, e)), e, either(link(Ccelle, n), link(Ccelln, e))}};
}
// The coefficient array of neighbour k of that order.
inline double* eightNeighbourCoefficients(int k) {
    double* const arrays[8] = {Can, Cann, Caw, Caww, Cas, Cass, Cae, Caee};
    return arrays[k];
}

}  // namespace surface_grid

// Holds the computation at `code` the way the windows expect a halt: PauseFlag
// and the status line name the code, the thread sleeps until a window writes
// another value, and then the job ends with ErrorBreak 1 (the caller returns
// at once and the drivers stop on ErrorBreak).
void haltSurfaceComputation(int code, const char* status);

// Ends the job for a free-surface step reached without the arrays its options
// make: one line in "zidido" and the status line, ErrorBreak 1, levels
// untouched.
void refuseSurfaceStep(const char* what);

// True when a halt or a refusal ended the job in the running surface
// computation.
bool surfaceJobEnded();
// A surface step entered on its own (not through surface()) starts afresh.
void startSurfaceJob();

// Appends printf-formatted text to the surface trace "zidido-t". The first
// record of the program run creates the file with its header line. A file
// that cannot be opened loses the record; "zidido" says so once.
void appendSurfaceTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Error 1 of the datum (the reference column is dry and no outflow group can
// stand in for it): the lines to "zidido", the routine text, and the halt at
// pause code 11.
void haltDryReference();
