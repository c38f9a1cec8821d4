// The depth-integrated solution of an equation on the multigrid levels: the
// equation summed over each water column into its level-1 coarse cell,
// aggregated onto the coarser levels, solved from the coarsest level down and
// carried back into the columns (the new pressure correction, or a correction
// added to the other variables), and the column-wise tridiagonal sweeps.
#include <algorithm>
#include <atomic>

#include "engine/setup/zidido_log.h"
#include "engine/solver/multigrid.h"
#include "engine/solver/point_update.h"
#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr double FixedCap = 1e15;
// The central coefficient of a coarse cell without side coefficients (walled
// on every side): any finite value keeps its solution at 0 instead of 0 / 0.
constexpr double EmptyCap = 100.0;

OncePerLog refusedBesideTwoDimensionalBlock;
OncePerLog refusedWithoutLevels;
OncePerLog refusedEquation;
OncePerLog refusedWithoutResiduals;
OncePerLog refusedWithoutColumnArrays;

void refuseOnce(OncePerLog& said, const char* message) {
    if (!said.first()) return;
    zlog("%s", message);
    setStatusText(" Error: the two-dimensional block solution (K 5) cannot run, see zidido ");
}

// The per-cell residual array of equation e (residual divided by Cap);
// nullptr for an equation that has none.
double* residualsOf(int e) {
    switch (e) {
        case EquationU: return Cu_res;
        case EquationV: return Cv_res;
        case EquationW: return Cw_res;
        case EquationK: return Ck_res;
        case EquationEpsilon: return Ceps_res;
        default: return nullptr;
    }
}

double floored(double sum) { return sum < 1e-15 ? EmptyCap : sum; }

struct Level {
    int first, last, noColumns;
};

Level levelOf(int record1, int L) {
    const GridBlock& r = Blocks[record1 + L - 1];
    return {std::max(r.cellstart, 1), r.cellend, r.noColumns};
}

// Sums the four side coefficients of a level-1 cell over its column b..t.
void sumColumnCoefficients(int c, int b, int t) {
    double e = 0.0, w = 0.0, n = 0.0, s = 0.0;
    for (int x = b; x <= t; ++x) {
        e += Cae[x];
        w += Caw[x];
        n += Can[x];
        s += Cas[x];
    }
    Cae[c] = e;
    Caw[c] = w;
    Can[c] = n;
    Cas[c] = s;
}

double sideSum(int c) { return Caw[c] + Cae[c] + Can[c] + Cas[c]; }

// The four side coefficients of coarse cell C from its children: the west
// side from the two western children, and so on; a missing child (0) adds
// element 0, which is 0.
void aggregateCoefficients(int C) {
    const int* const k = CoarseCells[C];
    const int c1 = k[CoarseChild1], c2 = k[CoarseChild2], c3 = k[CoarseChild3], c4 = k[CoarseChild4];
    Caw[C] = Caw[c1] + Caw[c2];
    Cas[C] = Cas[c1] + Cas[c4];
    Can[C] = Can[c2] + Can[c3];
    Cae[C] = Cae[c3] + Cae[c4];
}

// Each existing child of the cells of `level` takes its parent's value.
void handDown(const Level& level) {
    for (int C = level.first; C <= level.last; ++C)
        for (int k = CoarseChild1; k <= CoarseChild4; ++k)
            if (const int child = CoarseCells[C][k]; child > 0) Cf[child] = Cf[C];
}

// The coarse levels from the coarsest down to level 2, each solved with
// F 520 sweeps and handed to the level below.
void solveCoarseLevels(int record1) {
    for (int L = MultigridTop - 1; L >= 2; --L) {
        const Level level = levelOf(record1, L);
        if (level.noColumns <= 2) continue;
        solveCoarseCells(level.first, level.last, F520);
        handDown(level);
    }
}

void solvePressureCorrection(int record1) {
    const Level level1 = levelOf(record1, 1);
    for (int c = level1.first; c <= level1.last; ++c) {
        const int b = CoarseCells[c][CoarseChild1], t = CoarseCells[c][CoarseChild2];
        sumColumnCoefficients(c, b, t);
        double source = 0.0;
        for (int x = b; x <= t; ++x)
            if (F36 != 16 || Cap[x] < FixedCap) source += Csource[x];
        Csource[c] = source;
        Cap[c] = floored(sideSum(c));
        Cf[c] = 0.0;
    }
    for (int L = 2; L <= MultigridTop - 1; ++L) {
        const Level level = levelOf(record1, L);
        for (int C = level.first; C <= level.last; ++C) {
            double source = 0.0;
            for (int k = CoarseChild1; k <= CoarseChild4; ++k)
                if (const int child = CoarseCells[C][k]; child > 0) source += Csource[child];
            Csource[C] = source;
            aggregateCoefficients(C);
            Cap[C] = floored(sideSum(C));
            Cf[C] = 0.0;
        }
    }
    if (F168 >= 2) solveCoarseLevels(record1);
    if (F206 != 0 && G50[8] != 1 && F164 <= 26)
        solveCoarseCellsInChunks(record1, F374);
    else
        solveCoarseCells(level1.first, level1.last, F374);
    for (int c = level1.first; c <= level1.last; ++c)
        for (int x = CoarseCells[c][CoarseChild1]; x <= CoarseCells[c][CoarseChild2]; ++x) Cf[x] = Cf[c];
}

void solveCorrection(int record1, const double* residual) {
    const Level level1 = levelOf(record1, 1);
    for (int c = level1.first; c <= level1.last; ++c) {
        const int b = CoarseCells[c][CoarseChild1], t = CoarseCells[c][CoarseChild2];
        double sum = 0.0;
        for (int x = b; x <= t; ++x) sum += residual[x];
        sumColumnCoefficients(c, b, t);
        const double a = floored(sideSum(c));
        Csource[c] = sum / std::max(t - b + 1, 1) * a;
        Cap[c] = 2.0 * a;
        Cf[c] = 0.0;
    }
    if (F168 >= 2) {
        for (int L = 2; L <= MultigridTop - 1; ++L) {
            const Level level = levelOf(record1, L);
            for (int C = level.first; C <= level.last; ++C) {
                int children = 0;
                double mean = 0.0;
                for (int k = CoarseChild1; k <= CoarseChild4; ++k)
                    if (const int child = CoarseCells[C][k]; child > 0) {
                        ++children;
                        mean += Csource[child] / Cap[child];
                    }
                aggregateCoefficients(C);
                const double a = floored(sideSum(C));
                Csource[C] = a * mean / (children + 1e-20);
                Cap[C] = 2.0 * a;
                Cf[C] = 0.0;
            }
        }
        solveCoarseLevels(record1);
    }
    solveCoarseCells(level1.first, level1.last, 1);
    for (int c = level1.first; c <= level1.last; ++c)
        for (int x = CoarseCells[c][CoarseChild1]; x <= CoarseCells[c][CoarseChild2]; ++x) Cf[x] += Cf[c];
}

// The record of level 1 for this call, or 0 (with a message the first time)
// when the solution cannot run.
int usableLevels() {
    if (NoBlocks >= 1 && Blocks[NoBlocks].auxKind == 1) {
        refuseOnce(refusedBesideTwoDimensionalBlock,
                   "Error: the two-dimensional block solution (K 5 = 10 to 12) cannot be used with the "
                   "two-dimensional block of F 68 or F 311; the equations are solved without it\n");
        return 0;
    }
    const int record1 = multigridLevel1Record();
    if (record1 == 0 || !CoarseCells)
        refuseOnce(refusedWithoutLevels,
                   "Error: the two-dimensional block solution (K 5 = 10 to 12) found no multigrid levels "
                   "(F 168); the equations are solved without it\n");
    return CoarseCells ? record1 : 0;
}

// The forward coefficients of one tridiagonal line over the cells first..last
// in number order, the cell above a cell being the next number, and the back
// substitution into Cf.
void columnLine(int first, int last, double* p, double* q) {
    double prevP = 0.0, prevQ = 0.0;
    for (int n = first; n <= last; ++n) {
        const double d = Cap[n] - prevP * Cab[n] + 1e-20;
        p[n] = Cat[n] / d;
        q[n] = (Can[n] * Cf[Ccelln[n]] + Cas[n] * Cf[Ccells[n]] + Cae[n] * Cf[Ccelle[n]] + Caw[n] * Cf[Ccellw[n]] +
                Csource[n] + Cab[n] * prevQ) /
               d;
        prevP = p[n];
        prevQ = q[n];
    }
    // Above the line's last cell is its own cell above (none at a column top).
    Cf[last] = Cf[Ccellt[last]] * p[last] + q[last];
    for (int n = last - 1; n >= first; --n) Cf[n] = Cf[n + 1] * p[n] + q[n];
}

bool columnArraysExist() {
    if (ColumnTdmaP && ColumnTdmaQ) return true;
    refuseOnce(refusedWithoutColumnArrays,
               "Error: the column sweeps (F 344, F 186) have no column arrays in this run; they are left out\n");
    return false;
}

}  // namespace

void solveEquationOn2DBlock() {
    const int record1 = usableLevels();
    if (record1 != 0) {
        Cae[0] = Caw[0] = Can[0] = Cas[0] = 0.0;
        if (Equation == EquationPressure) {
            solvePressureCorrection(record1);
        } else if (const double* residual = residualsOf(Equation)) {
            solveCorrection(record1, residual);
        } else if (Equation >= EquationU && Equation <= EquationEpsilon) {
            refuseOnce(refusedWithoutResiduals,
                       "Error: the two-dimensional block solution (K 5 = 10 to 12) needs the per-cell residuals, "
                       "which this run did not make; the equations are solved without it\n");
        } else {
            refuseOnce(refusedEquation,
                       "Error: the two-dimensional block solution (K 5 = 10 to 12) is made for the flow, pressure "
                       "and turbulence equations only; the other equations are solved without it\n");
        }
    }
    if (F344 == 1) sweepAllBlocksTdma();
    if (F344 == 2) sweepBlockTdma();
}

void sweepBlockTdma() {
    if (!columnArraysExist()) return;
    const bool whole = secondOrderSweep();
    const int first = whole ? 1 : std::max(FirstCell, 1), last = whole ? NoCells : LastCell;
    if (last < first) return;
    columnLine(first, last, ColumnTdmaP, ColumnTdmaQ);
}

void sweepAllBlocksTdma() {
    if (!columnArraysExist()) return;
    for (int k = 1; k <= NoBlocks; ++k) {
        const GridBlock& block = Blocks[k];
        if (block.noColumns != 0) continue;
        for (int i = block.ilast; i >= block.ifirst; --i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const int b = static_cast<int>(zval[i][j][0]);
                if (b <= 0) continue;
                int t = b;
                for (int steps = 0; Ccellt[t] > 0 && steps < MaxCeller; ++steps) t = Ccellt[t];
                if (t - b >= 4) columnLine(b, t, ColumnTdmaP, ColumnTdmaQ);
            }
    }
}
