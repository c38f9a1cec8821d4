// The horizontal momentum equations of the depth-averaged and hydrostatic
// drivers, with their own Coriolis, wind and density-driven terms.
#include <cmath>
#include <cstdio>

#include "engine/flow/depth_averaged.h"
#include "engine/flow/flow.h"
#include "engine/flow/pressure_gradients.h"
#include "engine/flow/wall_boundary.h"
#include "engine/flow/water_density.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/equation.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/flow/source_terms.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }

bool threeDimensionalBlock(const GridBlock& b) { return b.level == 0 && b.auxKind == 0; }

int twoDimensionalBlock() {
    for (int b = 1; b <= NoBlocks; ++b)
        if (Blocks[b].auxKind == 1) return b;
    return 0;
}

// Walks the column from its top cell down.
template <class Visit>
void downColumn(int top, Visit&& visit) {
    for (int c = top, n = 0; isCell(c) && n < NoCells; c = Ccellb[c], ++n) visit(c);
}

double* velocity(int e) { return e == EquationU ? Cxvel : Cyvel; }

// Mode 2: the 3-D cells hand their boundary terms to their 2-D cells.
void gatherColumnTerms() {
    for (int b = 1; b < NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!threeDimensionalBlock(block)) continue;
        for (int c = block.cellstart; c <= block.cellend; ++c) Cap[c] = Csource[c] = 0.0;
    }
    setDischargeBoundary();
    for (const auto& [top, cell2d] : depthAveragedColumns())
        downColumn(top, [&, cell2d = cell2d](int c) {
            Cap[cell2d] += Cap[c];
            Csource[cell2d] += Csource[c];
        });
}

void addCoriolisTerm(int e) {
    if (F51set == 0) return;
    for (int c = FirstCell; c <= LastCell; ++c) {
        if (e == EquationU)
            Csource[c] += F51 * 1000.0 * Cvol[c] * Cyvel[c];
        else
            Csource[c] -= F51 * 1000.0 * Cvol[c] * Cxvel[c];
    }
}

void addWindTerm(int e) {
    if (!(F52 > 1e-10)) return;
    const Wind wind = windNow();
    const double drag = windDrag(wind.speed);
    const double factor = e == EquationU ? wind.xFactor : wind.yFactor;
    for (int c = FirstCell; c <= LastCell; ++c)
        if (Ccellt[c] == 0) Csource[c] += factor * 0.0012 * drag * Farea[Csurft[c]];
}

double density(int c) { return relativeDensity(Ccomp[0][c]); }

// ρ·Ckdist of cell c and of the cell above it: the head between two centres.
double headStep(int c) {
    if (!isCell(c)) return 0.0;
    const int up = Ccellt[c];
    return density(c) * Ckdist[c] + (isCell(up) ? density(up) * Ckdist[up] : 0.0);
}

double difference(int c, int plus, int minus) {
    const bool p = isCell(plus), m = isCell(minus);
    if (p && m) return 0.5 * (headStep(plus) - headStep(minus));
    if (p) return headStep(plus) - headStep(c);
    if (m) return headStep(c) - headStep(minus);
    return 0.0;
}

// The density-driven force on every cell of the column standing below `top`,
// summed down from the surface; visit(c, force).
template <class Visit>
void densityColumn(int top, int e, Visit&& visit) {
    const double* area = e == EquationU ? FvecX : FvecY;
    double x = 0.0, y = 0.0;
    downColumn(top, [&](int c) {
        x += difference(c, Ccelle[c], Ccellw[c]);
        y += difference(c, Ccelln[c], Ccells[c]);
        const double force = -9810.0 * 0.5 *
                             ((area[Csurfe[c]] + area[Csurfw[c]]) * x + (area[Csurfn[c]] + area[Csurfs[c]]) * y);
        visit(c, force);
    });
}

void addDensityTerm(int mode, int e) {
    if (!(F67 == 1 && F40 > 0.0) || !Ccomp || !Ccomp[0]) return;
    if (mode == 3) {
        for (int c = FirstCell; c <= LastCell; ++c)
            if (Ccellt[c] == 0) densityColumn(c, e, [](int cell, double f) { Csource[cell] += f; });
        return;
    }
    for (const auto& [top, cell2d] : depthAveragedColumns())
        densityColumn(top, e, [&, cell2d = cell2d](int, double f) { Csource[cell2d] += f; });
}

void addNeighbourTerms() {
    // Both components take the U scheme's neighbour sums.
    const int saved = Equation;
    Equation = EquationU;
    addNeighbourSums(FirstCell, LastCell);
    Equation = saved;
}

void relax(int e) {
    const double* v = velocity(e);
    for (int c = FirstCell; c <= LastCell; ++c) {
        Cap[c] *= RhieChowFactor;
        Csource[c] += (1.0 - MomentumRelaxation) * v[c] * Cap[c];
    }
}

int bottomOf(int c) {
    for (int n = 0; isCell(Ccellb[c]) && n < NoCells; ++n) c = Ccellb[c];
    return c;
}
int topOf(int c) {
    for (int n = 0; isCell(Ccellt[c]) && n < NoCells; ++n) c = Ccellt[c];
    return c;
}

void reportCap(int c) {
    zlog("Error 4, Cap(%d) = %e\n", c, Cap[c]);
    zlog("Velocities: %e %e %e\n", Cxvel[c], Cyvel[c], Czvel[c]);
    zlog("Volume = %e\n", Cvol[c]);
    zlog("Neighbour indexes: %d %d %d %d %d %d\n", Ccellt[c], Ccellb[c], Ccelle[c], Ccelln[c], Ccellw[c], Ccells[c]);
    const int bottom = bottomOf(c), top = topOf(c);
    zlog("Bed level: %e", Cz[bottom] - Ckdist[bottom]);
    const int bed = Cbedcell ? Cbedcell[bottom] : 0;
    if (bed > 0 && bed <= NoBedCells && Bkooi && Bkooj) zlog("b = %d, i = %d, j = %d\n", bed, Bkooi[bed], Bkooj[bed]);
    zlog("Water level: %e", Cz[top] + Ckdist[top]);
    setStatusTextF("Error, Cap(%d) = %e\n", c, Cap[c]);
    ErrorBreak = 1;
}

// False after a U central coefficient below 1e-30.
bool checkCentralCoefficients() {
    for (int c = FirstCell; c <= LastCell; ++c) {
        // Not a number counts as failed too.
        if (!(Cap[c] >= 1e-30)) {
            reportCap(c);
            return false;
        }
        CinvAp[c] = 1.0 / Cap[c];
        if (CinvApOwn) CinvApOwn[c] = CinvAp[c];
    }
    return true;
}

void blendListedCells() {
    if (!(NoListedCells > 0 && F66 > 1e-8) || !Cparent) return;
    for (int c = 1; c <= NoCells; ++c) {
        const int p = Cparent[c];
        if (isCell(p)) Cf[c] = F66 * Cf[p] + (1.0 - F66) * Cf[c];
    }
}

}  // namespace

bool plainPressureDifferences() {
    if (F114 == 5) return true;
    // Methods 1 and 2 add the level only to a pressure with the weight in it.
    if (F114 == 1 || F114 == 2) return !pressureHoldsWeight();
    return (F114 == 0 || F114 == 3) && !loneCellsTakeTheirHeight();
}

namespace {

// The 3-D cells of the hydrostatic phase hold the hydrostatic pressure under
// the 2-D solution, and no pressure correction follows their momentum. Plain
// differences of that pressure along grid lines that follow a sloping bed
// take the weight of the water as a push sideways (a lake at rest reached
// hundreds of m/s): there the force is the horizontal difference of the
// piezometric head, which is the hydrostatic pressure gradient at one level.
// Every method takes that pressure as one with the weight in it, whatever
// F 181 says.
void pressureForce(int mode) {
    if (mode != 3) {
        pressureGradients(FirstCell, LastCell);
        return;
    }
    pressureGradientsWithWeight(FirstCell, LastCell);
}

}  // namespace

std::vector<std::pair<int, int>> depthAveragedColumns() {
    std::vector<std::pair<int, int>> columns;
    const int block2d = twoDimensionalBlock();
    if (block2d == 0) return columns;
    int next = Blocks[block2d].cellstart;
    const int last = Blocks[block2d].cellend;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (b == block2d || !threeDimensionalBlock(block)) continue;
        for (int c = block.cellstart; c <= block.cellend && next <= last; ++c)
            if (isCell(c) && Ccellt[c] == 0) columns.emplace_back(c, next++);
    }
    return columns;
}

void momentum2DBlock(int mode) {
    for (int e = EquationU; e <= EquationV; ++e) {
        Equation = e;
        Cf_old = e == EquationU ? Cxvel_old : Cyvel_old;
        if (F208 > 0) Cf_older = e == EquationU ? Cxvel_older : Cyvel_older;
        for (int c = FirstCell; c <= LastCell; ++c) Cap[c] = Csource[c] = 0.0;
        wallLaws(FirstCell, LastCell);
        pressureForce(mode);
        if (mode == 2)
            gatherColumnTerms();
        else
            setDischargeBoundary();
        addCoriolisTerm(e);
        addWindTerm(e);
        addDensityTerm(mode, e);
        const bool transient = F17 > 1e-8;
        if (F74 == 1 && transient) addTransientTerm(FirstCell, LastCell);
        addNeighbourTerms();
        relax(e);
        if (F74 != 1 && transient) addTransientTerm(FirstCell, LastCell);
        if (e == EquationU && !checkCentralCoefficients()) return;
        Cf = velocity(e);
        setMaxResidual(e, 0.0);
        computeResidual(FirstCell, LastCell);
        solveEquation();
        blendListedCells();
    }
}
