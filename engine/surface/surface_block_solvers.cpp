// The solvers of the two-dimensional water-level equation held on the bed
// cells of the surface blocks (one unknown per water column): point sweeps in
// cell order, eight-neighbour sweeps in four column orders, the multigrid
// pre-solves on the coarse levels, the reference-level equation carried
// against the flow, and the line-sum and one-dimensional multigrid
// corrections along i.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/setup/zidido_log.h"
#include "engine/solver/multigrid.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/state/water_flow.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_equations.h"
#include "engine/surface/surface_grid.h"
#include "engine/state/grid_generation.h"

using namespace surface_grid;

namespace {

constexpr double FixedCap = 1e15;
constexpr double HoldCap = 1e20;
// The smallest central coefficient of a coarse cell: a cell without side
// coefficients keeps a finite update instead of 0 / 0.
constexpr double CoarseFloor = 1e-15;
constexpr double Gravity = 9.81;
// The head of a unit of pressure as the level formulas of this solver use it.
constexpr double PressureHead = 0.0001019;

// A surface cell: a cell of a surface block without a cell below.
inline bool isBedCell(int c) { return Ccellb[c] == 0; }

// The lower bound of cell c's level (modes 43 and 83).
inline double froudeBound(int c) {
    if (!BFroudeLevel || !Cbedcell) return -std::numeric_limits<double>::infinity();
    return BFroudeLevel[Cbedcell[c]];
}

// The corner neighbour: `a` of `b` of c, else `b` of `a` of c.
inline int corner(const int* a, const int* b, int c) {
    const int first = a[b[c]];
    return first != 0 ? first : b[a[c]];
}

template <bool Eight, bool Bound>
inline double pointUpdate(int c) {
    double sum = Cae[c] * Cf[Ccelle[c]] + Caw[c] * Cf[Ccellw[c]] + Can[c] * Cf[Ccelln[c]] + Cas[c] * Cf[Ccells[c]];
    if constexpr (Eight) {
        sum += Caee[c] * Cf[corner(Ccelle, Ccelln, c)];
        sum += Cass[c] * Cf[corner(Ccelle, Ccells, c)];
        sum += Cann[c] * Cf[corner(Ccellw, Ccelln, c)];
        sum += Caww[c] * Cf[corner(Ccellw, Ccells, c)];
    }
    const double v = (sum + Csource[c]) / Cap[c];
    if constexpr (Bound) return std::max(v, froudeBound(c));
    return v;
}

template <class Visit>
void forEachSurfaceBlock(Visit visit) {
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b)
        if (movedBlock(b)) visit(Blocks[b]);
}

// Mode 4 and 43: forward and backward passes in cell order until the mean
// absolute change of a backward pass is below F 345.
template <bool Bound>
void cellOrderIterations() {
    for (int it = 0; it < F239_2; ++it) {
        forEachSurfaceBlock([](const GridBlock& b) {
            for (int c = std::max(b.cellstart, 1); c <= b.cellend; ++c)
                if (isBedCell(c)) Cf[c] = pointUpdate<false, Bound>(c);
        });
        double sum = 0.0;
        double count = 0.0;
        forEachSurfaceBlock([&](const GridBlock& b) {
            for (int c = b.cellend; c >= std::max(b.cellstart, 1); --c)
                if (isBedCell(c)) {
                    const double v = pointUpdate<false, Bound>(c);
                    sum += std::fabs(v - Cf[c]);
                    count += 1.0;
                    Cf[c] = v;
                }
        });
        if (F345 > sum / (count + 1e-15)) break;
    }
}

// One pass over the columns of every surface block, i outer, j inner.
template <bool Eight, bool Bound>
void columnPass(bool iUp, bool jUp) {
    forEachSurfaceBlock([&](const GridBlock& b) {
        const PointRange r = columnRange(b);
        for (int n = 0; n <= r.i1 - r.i0; ++n) {
            const int i = iUp ? r.i0 + n : r.i1 - n;
            for (int m = 0; m <= r.j1 - r.j0; ++m) {
                const int j = jUp ? r.j0 + m : r.j1 - m;
                if (const int c = bottomCell(i, j)) Cf[c] = pointUpdate<Eight, Bound>(c);
            }
        }
    });
}

template <bool Bound>
void eightNeighbourCycles() {
    for (int cycle = 0; cycle < F239; ++cycle) {
        columnPass<true, Bound>(true, true);
        columnPass<true, Bound>(true, false);
        columnPass<true, Bound>(false, true);
        columnPass<true, Bound>(false, false);
    }
}

// Mode 42: i from the last line down, each line up and back down in j.
void referenceCycles() {
    for (int cycle = 0; cycle < 3; ++cycle)
        forEachSurfaceBlock([](const GridBlock& b) {
            const PointRange r = columnRange(b);
            for (int i = r.i1; i >= r.i0; --i) {
                for (int j = r.j0; j <= r.j1; ++j)
                    if (const int c = bottomCell(i, j)) Cf[c] = pointUpdate<false, false>(c);
                for (int j = r.j1; j >= r.j0; --j)
                    if (const int c = bottomCell(i, j)) Cf[c] = pointUpdate<false, false>(c);
            }
        });
}

// --- Multigrid pre-solves --------------------------------------------------------

struct Level {
    int first, last, noColumns;
    int cells() const { return last - first + 1; }
};

Level levelOf(int record1, int L) {
    const GridBlock& r = Blocks[record1 + L - 1];
    return {std::max(r.cellstart, 1), r.cellend, r.noColumns};
}

int child(int C, int k) { return CoarseCells[C][k]; }

// The number of levels the pre-solve uses (1 or less: none).
int levelCount(int record1) {
    int n = std::min(F168, MultigridTop);
    n = std::min(n, MaxBlocks - record1 + 1);
    for (int pass = 0; pass < 2; ++pass)
        if (n >= 2 && Blocks[record1 + n - 2].cellend - Blocks[record1 + n - 2].cellstart <= 8) --n;
    return n;
}

// The level-1 record, or 0 with one line in "zidido" when the levels do not
// exist.
int preSolveRecord() {
    const int record1 = multigridLevel1Record();
    if (record1 > 0 && CoarseCells) return record1;
    zlogOnce("surface-presolve-levels",
             "The multigrid pre-solve of the surface equation (F 168) found no multigrid levels; "
             "the surface equation is solved without it\n");
    return 0;
}

void copyBedCells(const Level& level1, bool keepSolution) {
    for (int c = level1.first; c <= level1.last; ++c) {
        const int b = child(c, CoarseChild1);
        Csource[c] = Csource[b];
        Cae[c] = Cae[b];
        Caw[c] = Caw[b];
        Can[c] = Can[b];
        Cas[c] = Cas[b];
        Cap[c] = Cap[b];
        Cf[c] = keepSolution ? Cf[b] : 0.0;
        if (keepSolution && Cap[c] > FixedCap) {
            Csource[c] = 0.0;
            Cap[c] = std::max(Caw[c] + Cae[c] + Can[c] + Cas[c], CoarseFloor);
        }
    }
}

double innerCouplings(int c1, int c2, int c3, int c4) {
    return Caw[c4] + Caw[c3] + Can[c1] + Can[c4] + Cae[c1] + Cae[c2] + Cas[c2] + Cas[c3];
}

// Pre-solve A: the coarse cell sums the unfixed rows of its children, starts
// from their mean and keeps half of each outer coupling.
void aggregateA(int C, int L) {
    const int c1 = child(C, CoarseChild1), c2 = child(C, CoarseChild2), c3 = child(C, CoarseChild3),
              c4 = child(C, CoarseChild4);
    double source = 0.0, ap = 0.0, f = 0.0;
    int wet = 0;
    for (const int k : {c1, c2, c3, c4}) {
        if (k <= 0) continue;
        if (Cap[k] < FixedCap) {
            source += Csource[k];
            ap += Cap[k];
        }
        if (Cap[k] > 1e-14) {
            f += Cf[k];
            ++wet;
        }
    }
    Csource[C] = source;
    Cf[C] = wet > 0 ? f / wet : 0.0;
    Caw[C] = 0.5 * (Caw[c1] + Caw[c2]);
    Cas[C] = 0.5 * (Cas[c1] + Cas[c4]);
    Can[C] = 0.5 * (Can[c2] + Can[c3]);
    Cae[C] = 0.5 * (Cae[c3] + Cae[c4]);
    ap -= innerCouplings(c1, c2, c3, c4);
    ap -= 0.5 * (Caw[c1] + Cas[c1] + Can[c2] + Cae[c3] + Caw[c2] + Cas[c4] + Can[c3] + Cae[c4]);
    Cap[C] = std::max(ap, CoarseFloor);
    if (L > F468 + 1) {
        Cap[C] = std::max(Cap[C] - Can[C] - Cas[C], CoarseFloor);
        Can[C] = Cas[C] = 0.0;
    }
}

// Pre-solve B: plain sums of all children, starting from zero.
void aggregateB(int C) {
    const int c1 = child(C, CoarseChild1), c2 = child(C, CoarseChild2), c3 = child(C, CoarseChild3),
              c4 = child(C, CoarseChild4);
    double source = 0.0, ap = 0.0;
    for (const int k : {c1, c2, c3, c4})
        if (k > 0) {
            source += Csource[k];
            ap += Cap[k];
        }
    Csource[C] = source;
    Cf[C] = 0.0;
    Caw[C] = Caw[c1] + Caw[c2];
    Cas[C] = Cas[c1] + Cas[c4];
    Can[C] = Can[c2] + Can[c3];
    Cae[C] = Cae[c3] + Cae[c4];
    Cap[C] = std::max(ap - innerCouplings(c1, c2, c3, c4), CoarseFloor);
}

// Ties each coarse cell that contains the reference column and is open only
// to the west to the reference bed cell on its east side.
void tieToReference(int record1, int n) {
    const int q = bottomCell(iPres, jPres);
    if (!q || !(Cap[q] != 0.0)) return;
    Cf[q] = Csource[q] / Cap[q];
    int A = q;
    for (int L = 1; L <= n - 1; ++L) {
        A = CoarseCells[A][CoarseParent];
        const GridBlock& r = Blocks[record1 + L - 1];
        if (A <= 0 || r.cellend <= 0) break;
        if (r.sedimentActive != 0) continue;
        if (Caw[A] > 0.0 && Cae[A] < 1e-15) {
            Cae[A] = Caw[A];
            Cap[A] += Caw[A];
            Ccelle[A] = q;
            markGridChanged();
        }
    }
}

void handDown(const Level& level) {
    for (int C = level.first; C <= level.last; ++C)
        for (int k = CoarseChild1; k <= CoarseChild4; ++k)
            if (const int c = child(C, k); c > 0) Cf[c] = Cf[C];
}

void runPreSolve(bool variantA) {
    const int record1 = preSolveRecord();
    if (record1 == 0) return;
    Caw[0] = Cae[0] = Can[0] = Cas[0] = 0.0;
    const int n = levelCount(record1);
    if (n <= 1) return;
    const Level level1 = levelOf(record1, 1);
    copyBedCells(level1, variantA);
    for (int L = 2; L <= n - 1; ++L) {
        const Level level = levelOf(record1, L);
        if (Blocks[record1 + L - 1].cellend <= 0) continue;
        for (int C = level.first; C <= level.last; ++C) {
            if (variantA)
                aggregateA(C, L);
            else
                aggregateB(C);
        }
    }
    if (variantA && F343 == 3) tieToReference(record1, n);
    if (F168 > 1)
        for (int L = n - 1; L >= 2; --L) {
            const Level level = levelOf(record1, L);
            if (level.noColumns <= 2) continue;
            solveCoarseCells(level.first, level.last, 6);
            handDown(level);
        }
    Cf[0] = 0.0;
    if (F206 != 0 && G50[8] != 1 && F164 <= 26)
        solveCoarseCellsInChunks(record1, 1);
    else
        solveCoarseCells(level1.first, level1.last, 1);
    for (int c = level1.first; c <= level1.last; ++c) Cf[child(c, CoarseChild1)] = Cf[c];
}

// The lower bound of F 371 on the solved surface values of block 1's columns:
// F 36 9 solves levels, which may not fall below the column's lowest level
// F371Level; the other algorithms solve level changes, which may not fall
// below the column's lowest change F371Level2.
void applyF371Bound() {
    if (F371 <= 0 || NoBlocks < 1 || !pointbed) return;
    const double* bound = F36 == 9 ? F371Level : F371Level2;
    if (!bound) return;
    const GridBlock& b = Blocks[1];
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) {
            if (!surface_grid::pointInArrays(i, j)) continue;
            const int column = pointbed[i][j];
            const int bed = surface_grid::bottomCell(i, j);
            if (column < 1 || column > NoBedCells || bed < 1) continue;
            Cf[bed] = std::max(Cf[bed], bound[column]);
        }
}

// --- The one-dimensional multigrid along i -------------------------------------

struct LineLevel {
    int first, last;
    int lines() const { return last - first + 1; }
};

// Gauss-Seidel on one level; both ends closed (no coupling past them).
void lineCycles(const LineLevel& l, double* D, double* E, double* W, double* S, double* X) {
    auto update = [&](int j) {
        const double east = j < l.last ? E[j] * X[j + 1] : 0.0;
        const double west = j > l.first ? W[j] * X[j - 1] : 0.0;
        X[j] = (east + west + S[j]) / (D[j] + 1e-30);
    };
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int j = l.first; j <= l.last; ++j) update(j);
        for (int j = l.last; j >= l.first; --j) update(j);
    }
}

}  // namespace

void solveSurfaceBlock(int mode) {
    if (!Cf || !Cap || !Ccellb || !zval) return;
    Cf[0] = 0.0;
    switch (mode) {
        case 4:
            if (F369 == 1) warnStrangeSurfaceValues(8);
            if (F168 > 0 && F343 > 2) {
                if (F36 == 9 && F486 == 0)
                    runSurfaceBlockSolverA();
                else
                    runSurfaceBlockSolverB();
            }
            if (F369 == 1) warnStrangeSurfaceValues(9);
            cellOrderIterations<false>();
            break;
        case 43:
            if (F168 > 0 && (F239_2 < 10 || F343 == 3)) runSurfaceBlockSolverB();
            cellOrderIterations<true>();
            break;
        case 8:
        case 83:
            if (!eightNeighbourArrays()) {
                refuseSurfaceStep("The eight-neighbour surface solver (corner coefficients)");
                return;
            }
            if (mode == 8)
                eightNeighbourCycles<false>();
            else
                eightNeighbourCycles<true>();
            break;
        case 42: referenceCycles(); break;
        default:
            zlog("Error: the surface block solver has no mode %d; the levels are left as they are\n", mode);
            return;
    }
    applyF371Bound();
}

void runSurfaceBlockSolverA() { runPreSolve(true); }
void runSurfaceBlockSolverB() { runPreSolve(false); }

void sweepSurfaceTdmaI() {
    if (NoBlocks < 1 || !Cf || !ColumnTdmaP || !ColumnTdmaQ) return;
    const PointRange r = columnRange(Blocks[1]);
    Cf[0] = 0.0;
    double prevP = 0.0, prevQ = 0.0;
    for (int i = r.i0; i <= r.i1; ++i) {
        double D = 0.0, aE = 0.0, aW = 0.0, R = 0.0;
        for (int j = r.j0; j <= r.j1; ++j) {
            const int c = bottomCell(i, j);
            if (!c) continue;
            D += Cap[c] - Can[c] - Cas[c];
            aE += Cae[c];
            aW += Caw[c];
            R += Csource[c] - Cap[c] * Cf[c] + Can[c] * Cf[Ccelln[c]] + Cas[c] * Cf[Ccells[c]] +
                 Cae[c] * Cf[Ccelle[c]] + Caw[c] * Cf[Ccellw[c]];
        }
        const double d = D - aW * prevP - 1e-30;
        prevP = ColumnTdmaP[i + 1] = aE / d;
        prevQ = ColumnTdmaQ[i + 1] = (aW * prevQ + R) / d;
    }
    double c = 0.0;
    for (int i = r.i1; i >= r.i0; --i) {
        c = c * ColumnTdmaP[i + 1] + ColumnTdmaQ[i + 1];
        for (int j = r.j0; j <= r.j1; ++j)
            if (const int b = bottomCell(i, j)) Cf[b] += c;
    }
}

void coarsenSurfaceBlock() {
    if (NoBlocks < 1 || !Cf) return;
    const PointRange r = columnRange(Blocks[1]);
    if (r.i1 < r.i0) return;
    const std::size_t size = 3 * static_cast<std::size_t>(G1 + 2);
    // One set of work arrays per thread, kept between calls.
    thread_local std::vector<double> work;
    work.assign(5 * size, 0.0);
    double* D = work.data();
    double* E = D + size;
    double* W = E + size;
    double* S = W + size;
    double* X = S + size;
    Cf[0] = 0.0;
    // The lines solve for a correction of the levels, one per line, from the
    // residuals of the equations: levels that already solve them stay as
    // they are, so the pre-solver changes how fast the levels settle, not
    // where. (Solved for the levels themselves from the summed equations,
    // the lines' answer differed from the equations' and the point
    // iterations after it stopped short of undoing that: the example channel
    // settled 16 % above its bed slope.)
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j) {
            const int c = bottomCell(i, j);
            if (!c) continue;
            D[i] += Cap[c] - Can[c] - Cas[c];
            E[i] += Cae[c];
            W[i] += Caw[c];
            S[i] += Csource[c] - Cap[c] * Cf[c] + Cae[c] * Cf[Ccelle[c]] + Caw[c] * Cf[Ccellw[c]] +
                    Can[c] * Cf[Ccelln[c]] + Cas[c] * Cf[Ccells[c]];
        }
    LineLevel levels[11];
    levels[0] = {r.i0, r.i1};
    int count = 1;
    while (count < 11 && levels[count - 1].lines() > 3) {
        const LineLevel& fine = levels[count - 1];
        const LineLevel coarse{fine.last + 1, fine.last + fine.lines() / 2};
        if (static_cast<std::size_t>(coarse.last) >= size) break;
        levels[count++] = coarse;
        for (int j = fine.first; j <= fine.last; ++j) {
            const int offset = j - fine.first;
            const int J = std::min(coarse.last, coarse.first + offset / 2);
            D[J] += D[j];
            S[J] += S[j];
            if (offset % 2 == 0) {
                W[J] = 0.5 * W[j];
                X[J] = X[j];
                D[J] -= 0.5 * W[j] + E[j];
            } else {
                E[J] = 0.5 * E[j];
                D[J] -= 0.5 * E[j] + W[j];
            }
        }
        if (fine.lines() % 2 == 0) E[coarse.last] = E[fine.last];
    }
    for (int k = count - 1; k >= 1; --k) {
        const LineLevel& l = levels[k];
        if (l.lines() < 3) continue;
        lineCycles(l, D, E, W, S, X);
        const LineLevel& fine = levels[k - 1];
        for (int j = fine.first; j <= fine.last; ++j) X[j] = X[std::min(l.last, l.first + (j - fine.first) / 2)];
    }
    lineCycles(levels[0], D, E, W, S, X);
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j)
            if (const int c = bottomCell(i, j)) Cf[c] += X[i];
}

namespace {

// The surface equation of the reference level: coefficients from the
// distances to the neighbours projected on the flow, supercritical columns
// held at critical depth, the reference column at `level`.
void assembleReferenceEquation(int cell, double level) {
    for (int c = std::max(FirstCell, 1); c <= LastCell && c <= NoCells; ++c)
        if (isBedCell(c)) {
            Cae[c] = Caw[c] = Can[c] = Cas[c] = Csource[c] = 0.0;
            Cap[c] = 1e-4;
            Cf[c] = level;
        }
    forEachSurfaceBlock([&](const GridBlock& b) {
        const PointRange r = pointRange(b);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) {
                const int c = bottomCell(i, j);
                if (!c) continue;
                const int t = topOf(c);
                auto projected = [&](int nb) {
                    if (nb == 0) return 0.0;
                    return std::max(1e-20, (Cx[nb] - Cx[c]) * Cxvel[t] + (Cy[nb] - Cy[c]) * Cyvel[t]);
                };
                Cae[c] = projected(Ccelle[c]);
                Caw[c] = projected(Ccellw[c]);
                Can[c] = projected(Ccelln[c]);
                Cas[c] = projected(Ccells[c]);
                Cap[c] = Caw[c] + Cae[c] + Cas[c] + Can[c];
                const double froude = BFroude && Cbedcell ? BFroude[Cbedcell[c]] : 0.0;
                if (froude > 1.0) {
                    int cells = 1;
                    for (int x = c; isCell(Ccellt[x]) && cells < NoCells; x = Ccellt[x]) ++cells;
                    const double h = 2.0 * cells * Ckdist[c];
                    const double q = std::sqrt(Gravity * h) * froude * h;
                    const double critical = std::pow(q * q / Gravity, 0.3333333);
                    Cap[c] = HoldCap;
                    Csource[c] = HoldCap * std::max(Cz[c] - Ckdist[c] + critical - PressureHead * Pres[t], level);
                }
            }
    });
    if (const int b = bottomOf(cell)) {
        Cap[b] = HoldCap;
        Csource[b] = HoldCap * level;
    }
}

// New point levels from the solved columns around each point, relaxed by
// G 6 value 4.
void moveReferencePoints() {
    const bool acrossJoins = NoBlocks != 1;
    forEachSurfaceBlock([&](const GridBlock& b) {
        const PointRange r = pointRange(b);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) {
                PointColumns p = pointColumns(i, j);
                if (p.count() == 0) continue;
                if (acrossJoins) completeAcrossJoins(p);
                const int k = p.count();
                double pressure = 0.0, solved = 0.0;
                for (const int c : p.c) {
                    if (!c) continue;
                    // The solution lives on the bed cell; with F64flag the
                    // pressure is the top cell's.
                    pressure += Pres[F64flag == 1 ? topOf(c) : c];
                    solved += Cf[c];
                }
                const double E = level(i, j);
                setLevelBoth(i, j, E + G6_4 * ((PressureHead * pressure + solved) / k - E));
            }
    });
}

}  // namespace

void assembleAndSolveSurfaceBlock(int cell, double level) {
    if (!zval || !Cf || !Cap || !Pres || !Ccellb || NoCells < 1) return;
    // The levels are solved in an array of their own so that the caller's Cf
    // (which may name a flow variable) keeps its values.
    thread_local std::vector<double> levels;
    levels.assign(static_cast<std::size_t>(NoCells) + 1, 0.0);
    double* const callerCf = Cf;
    Cf = levels.data();
    Pres[0] = Cf[0] = 0.0;
    assembleReferenceEquation(cell, level);
    solveSurfaceBlock(42);
    moveReferencePoints();
    Cf = callerCf;
}
