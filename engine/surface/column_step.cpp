// The depth-averaged column step (F 36 50): inside the flow iteration every
// water column adds the level change its vertical inflow causes in one time
// step to Blevel; every F 105 outer iterations the grid points move by the
// mean of the changes of the columns around them, plainly or weighted by the
// flow direction and the Froude number, and the grid is regenerated (which
// clears Blevel).
#include <algorithm>
#include <cmath>

#include "engine/solver/concentration.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_grid.h"
#include "engine/surface/surface_tracking.h"

using namespace surface_grid;

namespace {

double flux(int f) { return Fflux && f >= 1 && f <= NoSurfaces ? Fflux[f] : 0.0; }
double area(int f) { return Farea && f >= 1 && f <= NoSurfaces ? Farea[f] : 0.0; }
int face(const int* faces, int c) { return faces && isCell(c) ? faces[c] : 0; }

bool bedColumn(int b) { return b >= 1 && b <= NoBedCells; }

double columnChangeAt(int c) {
    const int b = Cbedcell ? Cbedcell[c] : 0;
    return bedColumn(b) ? Blevel[b] : 0.0;
}

// A steady run scales the changes by an F 17 of 1e-20: the surface stands
// still while the run reports convergence. The log says so once per run, the
// status line at the run's first call.
void warnSteadyOnce() {
    static bool firstCall = true;
    if (F17 > 1e-8) return;
    zlogOnce("steady column step",
             "Warning: the surface algorithm F 36 = 50 moves the levels by the time step F 17; in a steady run it is "
             "%g, so the water surface does not move\n",
             F17);
    if (firstCall || Iter <= 1) setStatusText("F 36 = 50: steady run, the water surface does not move");
    firstCall = false;
}

}  // namespace

double froudeUpwindWeight(double a, double Fr) {
    const double p = 0.95 * a;
    // Subcritical flow weights the side through which the water leaves,
    // supercritical flow the side through which it enters.
    double o = Fr > 1.0 ? std::max(p, 0.0) : std::max(-p, 0.0);
    if (Fr > 0.5 && Fr < 1.0) o *= 2.0 - 2.0 * Fr;
    else if (Fr > 1.0 && Fr < 1.5) o *= 2.0 * Fr - 2.0;
    return 0.05 * std::fabs(a) + o;
}

double cellSlopeSource(int b, double q) {
    if (!Barea || !bedColumn(b) || !(Barea[b] > 0.0)) return 0.0;
    return q * 0.001 * F17 / Barea[b];
}

double cornerDistanceWeight(int c, int i, int j) {
    if (!isCell(c) || !pointInArrays(i, j) || !xval || !yval) return 0.0;
    const int b = Cbedcell ? Cbedcell[c] : 0;
    const double fr = BFroude && bedColumn(b) ? BFroude[b] : 0.0;
    const double dx = xval[i][j] - Cx[c], dy = yval[i][j] - Cy[c];
    const double d = std::hypot(dx, dy);
    const double u = Cxvel[c], v = Cyvel[c];
    const double cosine = d > 0.0 ? (dx * u + dy * v) / (std::sqrt(u * u + v * v + 1e-20) * d) : 0.0;
    const double r = 0.5 * (1.0 - cosine);
    if (fr > 1.5) return 1.0 - r;
    if (fr < 0.5) return r;
    return r + (fr - 0.5) * (1.0 - 2.0 * r);
}

void computeColumnLevelChanges() {
    if (!Blevel || NoBlocks < 1 || !Ccellb || !Ccellt || !Cbedcell || !Bcell) return;
    warnSteadyOnce();
    Blevel[0] = 0.0;
    const GridBlock& block = Blocks[1];
    for (int c = std::max(block.cellstart, 1); c <= std::min(block.cellend, NoCells); ++c) {
        if (Ccellb[c] != 0) continue;
        const int b = Cbedcell[c];
        if (!bedColumn(b) || !isCell(Bcell[b])) continue;
        double q = 0.0, H = 0.0, fw = 0.0, fe = 0.0, fs = 0.0, fn = 0.0, aw = 0.0, ae = 0.0, as = 0.0, an = 0.0;
        bool below = false;
        for (int k = Bcell[b], n = 0; isCell(k) && n < NoCells; k = link(Ccellt, k), ++n) {
            if (link(Ccellt, k) != 0) {
                q = flux(face(Csurft, k));
                below = true;
            }
            H += Ckdist[k];
            fw += flux(face(Csurfw, k));
            fe += flux(face(Csurfe, k));
            fs += flux(face(Csurfs, k));
            fn += flux(face(Csurfn, k));
            aw += area(face(Csurfw, k));
            ae += area(face(Csurfe, k));
            as += area(face(Csurfs, k));
            an += area(face(Csurfn, k));
        }
        // A column of one cell has no face below its top cell: its change
        // comes from its net horizontal inflow.
        if (!below) q = fw - fe + fs - fn;
        const double ui = 0.001 * (fw - fe) / (ae + aw + 1e-20);
        const double uj = 0.001 * (fs - fn) / (as + an + 1e-20);
        const double fr = std::sqrt((ui * ui + uj * uj) / (9.81 * 2.0 * H + 1e-20));
        if (Caw && Cae && Cas && Can && Cap) {
            Caw[c] = froudeUpwindWeight(fw, fr);
            Cae[c] = froudeUpwindWeight(-fe, fr);
            Cas[c] = froudeUpwindWeight(fs, fr);
            Can[c] = froudeUpwindWeight(-fn, fr);
            Cap[c] = Caw[c] + Cae[c] + Cas[c] + Can[c] + 1e-80;
            const int bottom = face(Csurfb, c);
            if (FvecZ && bottom >= 1 && bottom <= NoSurfaces) Cap[c] += FvecZ[bottom] * 2.0 * H * 1000.0 / (F17 + 1e-30);
        }
        Blevel[b] += cellSlopeSource(b, q);
    }
}

void averageCornerLevels() {
    if (!zval || !Blevel) return;
    if (F58_4 <= 1 || F58_4 == 2) {
        const bool weighted = F58_4 == 2;
        for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
            const GridBlock& block = Blocks[b];
            if (block.noColumns != 0) continue;
            if (weighted) computeColumnHydraulics(block.firstbedcell, block.lastbedcell);
            const PointRange points = pointRange(block), columns = columnRange(block);
            auto inBlock = [&](int i, int j) {
                return i >= columns.i0 && i <= columns.i1 && j >= columns.j0 && j <= columns.j1 ? bottomCell(i, j) : 0;
            };
            for (int i = points.i0; i <= points.i1; ++i)
                for (int j = points.j0; j <= points.j1; ++j) {
                    PointColumns around{{inBlock(i, j), inBlock(i, j + 1), inBlock(i + 1, j + 1), inBlock(i + 1, j)}};
                    if (around.count() == 0) continue;
                    completeAcrossJoins(around);
                    double plain = 0.0, sum = 0.0, weights = 0.0;
                    int n = 0;
                    for (int c : around.c) {
                        if (c == 0) continue;
                        const double change = columnChangeAt(c);
                        plain += change;
                        ++n;
                        if (weighted) {
                            const double w = cornerDistanceWeight(c, i, j);
                            sum += w * change;
                            weights += w;
                        }
                    }
                    // Where no column leans on the point the plain mean moves it.
                    const double delta = weighted && weights > 0.0 ? sum / weights : plain / n;
                    zval[i][j][znumber] += delta;
                    zval[i][j][znumber + 1] = zval[i][j][znumber];
                }
        }
    }
    if (F154 == 1) smoothWaterLevels();
    // Inside the sediment loop the levels move but the grid stays.
    if (FlagTSC != 0 && F166 != 1) return;
    if (!regenerateSurfaceGrid()) return;
    ReinitFlow = 1;
}
