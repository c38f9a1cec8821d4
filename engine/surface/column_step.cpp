// The depth-averaged column step (F 36 50): inside the flow iteration every
// water column moves by the water it gains or loses in a time step, which the
// pressure correction carries as the column's storage (the column storage
// below); Blevel holds how far each column's level lies from the grid's.
// Every F 105 outer iterations the grid points move by the mean of the
// changes of the columns around them, weighted towards the columns upstream
// of each point (or, with F 58 value 4 = 2, by the flow direction and the
// Froude number), and the grid is regenerated (which clears Blevel).
// computeColumnLevelChanges, the change from the water passing up into each
// top cell, is left for a run without a time step, which the control checks
// refuse.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/solver/concentration.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/column_step_choice.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/state/surface_state.h"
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

// The share of its level change a column gives the points in one move of
// the grid. Between two moves (F 105 time steps) the flow sees the depths of
// the last one; where the discharge follows the depth (a steep bed, whose
// friction holds the flow) a change of depth travels downstream at about one
// and a half times the water's speed. On the example channel made 0.0068
// steep (Froude 0.9, steps of 1 s, F 105 10) it travelled six columns
// between two moves; taken whole, the moves stepped the depths like an
// explicit step far beyond its Courant limit, and after 300 s a bore of
// 0.28 to 0.86 m stood before the outlet (sections 99 to 106 % of the
// inflow). Where the travel exceeds MaxTravelColumns a move takes only the
// share that keeps it there; the rest stays in the column's level (its
// pressure) for the next move, so no water is lost and a settled surface is
// the same. (Cut to one column, the moves lagged the water so far that the
// channel still drained after 600 s; three columns, the travel at which a
// reach of slope 0.0068 in steps of 0.5 s settled, keep it within 0.0126 m
// from column to column after 300 s.)
constexpr double MaxTravelColumns = 3.0;

double movedShare(int c) {
    const int b = Cbedcell ? Cbedcell[c] : 0;
    if (!bedColumn(b) || !Barea || !(Barea[b] > 0.0) || !Ccellt) return 1.0;
    double sum = 0.0;
    int n = 0;
    for (int k = c; isCell(k) && n < NoCells; k = link(Ccellt, k), ++n) sum += std::hypot(Cxvel[k], Cyvel[k]);
    const double speed = n > 0 ? sum / n : 0.0;
    const double travel = 1.5 * speed * std::max(F105, 1) * F17 / std::sqrt(Barea[b]);
    return travel > MaxTravelColumns ? MaxTravelColumns / travel : 1.0;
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

namespace {

// The cosine of the angle between the flow in bottom cell c and the direction
// from its centre to point (i, j): 1 straight downstream, 0 across the flow or
// in still water.
double downstreamCosine(int c, int i, int j) {
    const double dx = xval[i][j] - Cx[c], dy = yval[i][j] - Cy[c];
    const double d = std::hypot(dx, dy);
    const double u = Cxvel[c], v = Cyvel[c];
    return d > 0.0 ? (dx * u + dy * v) / (std::sqrt(u * u + v * v + 1e-20) * d) : 0.0;
}

bool pointOfCell(int c, int i, int j) { return isCell(c) && pointInArrays(i, j) && xval && yval; }

}  // namespace

double cornerDistanceWeight(int c, int i, int j) {
    if (!pointOfCell(c, i, j)) return 0.0;
    const int b = Cbedcell ? Cbedcell[c] : 0;
    const double fr = BFroude && bedColumn(b) ? BFroude[b] : 0.0;
    const double r = 0.5 * (1.0 - downstreamCosine(c, i, j));
    if (fr > 1.5) return 1.0 - r;
    if (fr < 0.5) return r;
    return r + (fr - 0.5) * (1.0 - 2.0 * r);
}

double upstreamCornerWeight(int c, int i, int j) {
    return pointOfCell(c, i, j) ? 0.5 * (1.0 + downstreamCosine(c, i, j)) : 0.0;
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
    noteSurfaceAlgorithmRan();
    if (F58_4 <= 1 || F58_4 == 2) {
        // With a time step the points follow the levels the pressure gives
        // the columns, every F 105 steps, and between the moves the flow
        // sees the depths of the last one. Where the discharge follows the
        // depth (a steep bed, whose friction holds the flow) a change of
        // depth travels downstream at about one and a half times the
        // water's speed; a point moved by the plain mean of the columns
        // around it then steps the depth like a centred explicit step of
        // that travel, and the waves grow. On the example channel made
        // 0.0027 steep (Froude 0.6) a wave of three to four columns grew
        // from 180 s on to a tenth of the depth, and the reach stood 17 %
        // too deep after 750 s and no nearer after 1,500 s. Weighted
        // towards the column upstream of each point, the move is an upwind
        // step that damps them; the settled surface is the same, as the
        // points move until every column's level is its pressure's.
        const bool froude = F58_4 == 2;
        const bool upstream = !froude && columnStorageOn();
        const bool weighted = froude || upstream;
        for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
            const GridBlock& block = Blocks[b];
            if (block.noColumns != 0) continue;
            if (froude) computeColumnHydraulics(block.firstbedcell, block.lastbedcell);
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
                        const double change = columnChangeAt(c) * (upstream ? movedShare(c) : 1.0);
                        plain += change;
                        ++n;
                        if (weighted) {
                            const double w = froude ? cornerDistanceWeight(c, i, j) : upstreamCornerWeight(c, i, j);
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

// --- The column storage of the pressure correction ---------------------------------
// With a time step the level of each column follows its top cell's pressure:
// the pressure without the weight of the water is the level times rho g plus
// a datum of the column, taken when the run starts, so that a level moved by
// a change of pressure moves the grid and the pressure together and neither
// drifts from the other. The water a column gains or loses in a time step is
// what its level rise stores; the pressure correction carries that storage in
// the top cell's continuity (rho A dz/dt, and A / (g dt) in its central
// coefficient), so once the inner iterations have converged the level change
// of every column is the water it gained through its sides. The outlet
// columns are held at the downstream level of the series, or without one at
// their start level, by fixing their correction; without an outflow (a lake)
// the storage alone fixes the pressure's level.
namespace {

constexpr double RhoG = 9810.0;
// A central coefficient at or above the block correction's bound for fixed
// cells: the solvers keep the correction given in the source.
constexpr double HeldCap = 1e20;

struct ColumnStorage {
    std::vector<double> datum;      // top pressure less rho g times the level, per bed column
    std::vector<double> stepStart;  // the level at the start of the time step
    std::vector<int> top;           // the top cell
    std::vector<char> held;         // 1 for the columns behind the outflow
    std::vector<double> startLevel; // the level when the datum was taken
    // The cells of the held columns: their correction is fixed, so they have
    // no continuity to keep and their defect is 0 in the residual and in the
    // continuity report.
    std::vector<int> heldCells;
};
ColumnStorage storage;

int topCellOfColumn(int bottom) {
    int c = bottom;
    for (int n = 0; isCell(link(Ccellt, c)) && n < NoCells; ++n) c = link(Ccellt, c);
    return c;
}

// The level the grid points give a column: the mean of its corners, read
// from the points themselves, so that a move of the points counts at once
// also where the grid is not regenerated after it (inside the sediment loop).
double gridLevel(int b) {
    if (zval && Bkooi && Bkooj) {
        const int i = Bkooi[b], j = Bkooj[b];
        if (pointInArrays(i, j) && pointInArrays(i - 1, j - 1)) return meanCornerLevel(i, j);
    }
    return cellTop(storage.top[b]);
}

double columnLevel(int b) { return (Pres[storage.top[b]] - storage.datum[b]) / RhoG; }

bool storageColumn(int b) {
    return bedColumn(b) && static_cast<size_t>(b) < storage.top.size() && isCell(storage.top[b]);
}

// The top cells and the held columns of the present grid; the datum when the
// run starts or the columns change.
void prepareColumns(int innerIteration) {
    const size_t n = static_cast<size_t>(NoBedCells) + 1;
    const bool fresh = storage.datum.size() != n || (Iter <= 1 && FlagTSC == 0 && innerIteration <= 1);
    storage.top.assign(n, 0);
    storage.held.assign(n, 0);
    for (int b = 1; b <= NoBedCells; ++b)
        if (isCell(Bcell[b])) storage.top[b] = topCellOfColumn(Bcell[b]);
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.type != 0 || group.surfno < 1 || !group.surf) continue;
        for (int k = 0; k < group.surfno && k < MaxGroupFaces; ++k) {
            const int c = faceCell(group.surf[k]);
            const int b = isCell(c) && Cbedcell ? Cbedcell[c] : 0;
            if (bedColumn(b)) storage.held[b] = 1;
        }
    }
    if (fresh) {
        // One datum for every column, from the pressure: the level of a
        // column is its top pressure over rho g above that datum, so a start
        // surface the pressure does not carry (a slope laid on a channel
        // started at rest, a hump on a lake) is water out of balance that
        // the step moves, not still water. The datum keeps the volume: the
        // mean level by plan area is the grid's. (A datum per column, taken
        // from its start level, counted any start shape as still water: a
        // sloped start kept 184 % of the bed slope after 1,500 s.)
        storage.datum.assign(n, 0.0);
        storage.startLevel.assign(n, 0.0);
        double sum = 0.0, areas = 0.0;
        for (int b = 1; b <= NoBedCells; ++b) {
            if (!storageColumn(b)) continue;
            storage.startLevel[b] = gridLevel(b);
            sum += Barea[b] * (Pres[storage.top[b]] - RhoG * storage.startLevel[b]);
            areas += Barea[b];
        }
        const double datum = areas > 0.0 ? sum / areas : 0.0;
        for (int b = 1; b <= NoBedCells; ++b)
            if (storageColumn(b)) storage.datum[b] = datum;
    }
    if (innerIteration <= 1 || storage.stepStart.size() != n) {
        storage.stepStart.assign(n, 0.0);
        for (int b = 1; b <= NoBedCells; ++b)
            if (storageColumn(b)) storage.stepStart[b] = columnLevel(b);
    }
}

}  // namespace

bool columnStorageOn() {
    // The main driver only: the others run no surface hook inside the pressure step.
    return columnStepAlgorithm() && K2_2 == 1 && F17 > 1e-8 && F328 != 1 && F170 <= 0 && Blevel && Pres && Cz && Ckdist &&
           Bcell && Cbedcell && Barea && NoBedCells >= 1;
}

void columnStorageDefect(int innerIteration) {
    if (!columnStorageOn()) return;
    prepareColumns(innerIteration);
    storage.heldCells.clear();
    for (int b = 1; b <= NoBedCells; ++b) {
        if (!storageColumn(b)) continue;
        if (!storage.held[b]) {
            Csource[storage.top[b]] -= 1000.0 * Barea[b] * (columnLevel(b) - storage.stepStart[b]) / F17;
            continue;
        }
        for (int c = Bcell[b], n = 0; isCell(c) && n < NoCells; c = link(Ccellt, c), ++n) {
            Csource[c] = 0.0;
            storage.heldCells.push_back(c);
        }
    }
}

void columnStorageCoefficients() {
    if (!columnStorageOn() || storage.top.size() != static_cast<size_t>(NoBedCells) + 1) return;
    // The downstream level of the series; without one each outlet column
    // keeps the level it started with.
    const double series = tfsSeriesLevels().downstream;
    for (int b = 1; b <= NoBedCells; ++b) {
        if (!storageColumn(b)) continue;
        if (!storage.held[b]) {
            Cap[storage.top[b]] += Barea[b] / (9.81 * F17);
            continue;
        }
        // The correction that brings the column to the outlet level once the
        // pressure takes it, the same in every cell of the column.
        const double outlet = series > 0.0 ? series : storage.startLevel[b];
        const double target = (RhoG * outlet + storage.datum[b] - Pres[storage.top[b]]) / RelaxPressure;
        for (int c = Bcell[b], n = 0; isCell(c) && n < NoCells; c = link(Ccellt, c), ++n) {
            Cap[c] = HeldCap;
            Csource[c] = HeldCap * target;
        }
    }
}

void columnLevelsFromPressure() {
    if (!columnStorageOn() || storage.top.size() != static_cast<size_t>(NoBedCells) + 1) return;
    for (int c : storage.heldCells)
        if (isCell(c)) Csource[c] = 0.0;
    Blevel[0] = 0.0;
    for (int b = 1; b <= NoBedCells; ++b)
        if (storageColumn(b)) Blevel[b] = columnLevel(b) - gridLevel(b);
}
