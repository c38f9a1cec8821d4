// Kernels around the surface solve: the mass-balance level change of F 36 5
// and 6, the copy of the solved column values, and the report of suspicious
// rows of a surface system.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/setup/zidido_log.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_equations.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

namespace {

// The discharge groups' flow through their faces (see dischargeGroupFaceFlow).
std::vector<double> groupFaceFlow;

void collectGroupFaceFlow() { groupFaceFlow = dischargeGroupFaceFlow(); }

// The flux through side `faces` of cell c, positive towards +i or +j. A
// group face without a flux of its own carries its share of the group's
// discharge, so that a column at an inflow or outflow sees the water it
// exchanges there.
double faceFlux(const int* faces, int c, bool lowSide) {
    const int f = faces ? faces[c] : 0;
    if (f < 1 || f > NoSurfaces) return 0.0;
    if (Fflux[f] != 0.0 || static_cast<size_t>(f) >= groupFaceFlow.size()) return Fflux[f];
    return lowSide ? groupFaceFlow[f] : -groupFaceFlow[f];
}
double cornerZ(const int* corner, int c) {
    const int p = corner ? corner[c] : 0;
    return p >= 1 && p <= NoPoints ? PointZ[p] : 0.0;
}

// The row of bed cell c: the imbalance of its top cell is the source; each
// side the column's water enters through couples to the neighbour behind it,
// each side it leaves through adds to the diagonal.
void balanceRow(int c) {
    double sw = 0.0, se = 0.0, sn = 0.0, ss = 0.0;
    int t = c;
    for (int k = c, steps = 0; isCell(k) && steps < NoCells; k = Ccellt[k], ++steps) {
        sw += faceFlux(Csurfw, k, true);
        se += faceFlux(Csurfe, k, false);
        sn += faceFlux(Csurfn, k, false);
        ss += faceFlux(Csurfs, k, true);
        t = k;
    }
    // The level of a column moves by the water the whole column gains or
    // loses through its sides. The top cell's own imbalance also counts what
    // it passes on through its bottom face: in a lake at rest the small
    // currents of an uneven bed run through the top cells and down, and the
    // levels then wandered by a metre in 1000 steps.
    Csource[c] += 0.001 * (ss + sw - sn - se);
    const double hs = cornerZ(Cpoint5, t) + cornerZ(Cpoint6, t) - cornerZ(Cpoint1, c) - cornerZ(Cpoint2, c) + 1e-20;
    const double hn = cornerZ(Cpoint7, t) + cornerZ(Cpoint8, t) - cornerZ(Cpoint3, c) - cornerZ(Cpoint4, c) + 1e-20;
    const double hw = cornerZ(Cpoint5, t) + cornerZ(Cpoint8, t) - cornerZ(Cpoint1, c) - cornerZ(Cpoint4, c) + 1e-20;
    const double he = cornerZ(Cpoint7, t) + cornerZ(Cpoint6, t) - cornerZ(Cpoint3, c) - cornerZ(Cpoint2, c) + 1e-20;
    const int bottom = Csurfb ? Csurfb[c] : 0;
    Cap[c] = F17 * (bottom >= 1 && bottom <= NoSurfaces ? Farea[bottom] : 0.0);
    bool outflow = false;
    auto side = [&](double s, bool inflow, double& coefficient) {
        if (inflow) {
            coefficient = std::fabs(s);
        } else if (s != 0.0) {
            Cap[c] += std::fabs(s);
            outflow = true;
        }
    };
    side(ss / hs, ss / hs > 0.0, Cas[c]);
    side(sn / hn, sn / hn < 0.0, Can[c]);
    side(sw / hw, sw / hw > 0.0, Caw[c]);
    side(se / he, se / he < 0.0, Cae[c]);
    // In a steady run the time term is 1e-20 times the area: a column with no
    // outflow side would turn any imbalance into an absurd level. It keeps
    // its level instead.
    if (!outflow && F17 <= 1e-8) {
        Cap[c] = 1.0;
        Csource[c] = Cas[c] = Can[c] = Caw[c] = Cae[c] = 0.0;
    }
}

bool reportedRow(int c) {
    const bool odd = Cap[c] < 0.00001 || Cae[c] < -1e-10 || Caw[c] < -1e-10 || Cas[c] < -1e-10 || Can[c] < -1e-10 ||
                     !(Cf[c] >= -1000.0 && Cf[c] <= 1000.0);
    return (odd && std::fabs(Cf[c]) > 1e-10) || std::isnan(Cf[c]);
}

}  // namespace

// Taken as the last continuity defect divided it: the inflow by its velocity
// profile (the logarithmic one of F 202 puts more water into the top cells
// than their share of the area), the outflow by its rule; by area only
// before the first defect. Shared by area, the top cell of an inflow column
// saw less water coming in than the flow gave it (surface tracking with 16
// and 18 ended some 7 % below the bed slope with a time step), and the
// outflow columns beside the rough side walls of the channel example, which
// pass on less than their share of the area, lost water in every call of
// F 36 5 (the outlet column fell 34 cm at the walls and rose 10 cm in the
// middle).
std::vector<double> dischargeGroupFaceFlow() {
    if (GroupFaceWater.size() == static_cast<size_t>(std::max(NoSurfaces, 0)) + 1) return GroupFaceWater;
    std::vector<double> flow(NoSurfaces + 1, 0.0);
    for (int g = 1; g < DischargeGroupCount; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.surfno <= 0 || !group.surf || !(group.area > 1e-20)) continue;
        for (int k = 0; k < group.surfno; ++k) {
            const int f = group.surf[k];
            if (f < 1 || f > NoSurfaces) continue;
            const double share = group.discharge * Farea[f] / group.area;
            flow[f] += group.type == 1 ? share : -share;
        }
    }
    return flow;
}

void sumSurfaceSources() {
    if (!zval || !Cf || !Cap || NoCells < 1) return;
    const bool diagonals = Caee && Caww && Cass && Cann;
    collectGroupFaceFlow();
    for (int c = 1; c <= NoCells; ++c) {
        Csource[c] = Cas[c] = Can[c] = Cae[c] = Caw[c] = Cat[c] = Cab[c] = 0.0;
        if (diagonals) Caee[c] = Caww[c] = Cass[c] = Cann[c] = 0.0;
        if (isCell(Ccellb[c]))
            Cap[c] = 1e20;
        else
            balanceRow(c);
    }
    for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.0;
    Cf[0] = 0.0;
    solveEquation();
    for (int i = 1; i <= G1; ++i)
        for (int j = 1; j <= G1_2; ++j) {
            PointColumns p = pointColumns(i, j);
            if (p.sum() <= 0) continue;
            completeAcrossJoins(p);
            double s = 0.0;
            for (int c : p.c)
                if (c) s += Cf[c];
            const double z = level(i, j) + s / (p.count() + 1e-20);
            setLevelBoth(i, j, z);
        }
}

void copyColumnSurfaceValues() {
    if (!Blevel || !Cbedcell || (F271 != 3 && F271 != 4)) return;
    forEachMovedColumn([](int, int, int c) {
        const int col = Cbedcell[c];
        if (col < 1 || col > NoBedCells) return;
        Blevel[col] = F271 == 3 ? Cf[c] : 0.5 * Blevel[col] + 0.5 * Cf[c];
    });
}

void warnStrangeSurfaceValues(int location) {
    int counted = 0;
    double sumCf = 0.0, sumCap = 0.0, sumSource = 0.0;
    forEachMovedColumn([&](int, int, int c) {
        if (!(Cap[c] < 1e10)) return;
        ++counted;
        sumCf += Cf[c];
        sumCap += Cap[c];
        sumSource += Csource[c];
    });
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const int first = Blocks[b].cellstart < 1 ? 1 : Blocks[b].cellstart;
        const int last = Blocks[b].cellend > NoCells ? NoCells : Blocks[b].cellend;
        for (int c = first; c <= last; ++c) {
            if (isCell(Ccellb[c]) || !reportedRow(c)) continue;
            const int col = Cbedcell ? Cbedcell[c] : 0;
            zlog("Warning, strange values in surface algorithm, F 36 %d, cell %d\n", F36, c);
            zlog("Called from location %d\n", location);
            zlog("Cap, Cae, Caw, Cas, Can, Cf, Csource = %lf %lf %lf %lf %lf %lf %lf\n", Cap[c], Cae[c], Caw[c],
                 Cas[c], Can[c], Cf[c], Csource[c]);
            zlog("Froude no.: %lf\n", BFroude && col >= 1 && col <= NoBedCells ? BFroude[col] : 0.0);
        }
    }
    if (location == 9 && F1 == 'D') {
        zlog("Special data for F 369 1: \n");
        for (int b = 1; b <= 12 && b <= MaxBlocks; ++b)
            zlog("Block %d, cellstart %d, cellend %d\n", b, Blocks[b].cellstart, Blocks[b].cellend);
        zlog("\n");
    }
    // Without a counted column the means have no divisor: they read 0.
    if (F36 == 4 || F36 == 7) {
        const double n = counted > 0 ? counted : 1.0;
        zlog("Surface sums: Cap = %lf, Csource = %lf, Cf = %lf\n", sumCap / n, sumSource / n, sumCf / n);
    }
}
