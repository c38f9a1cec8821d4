// The surface tracking algorithm (F 36 1 and 11 to 19): every column's water
// level moves directly from a local quantity of its top cell (pressure head,
// net inflow or velocity through the surface), the change is spread over the
// column's four corner points with weights that favour the upstream or the
// downstream corners, limited, the boundary levels are set and the grid is
// regenerated.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/surface_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_grid.h"
#include "engine/surface/surface_tracking.h"

using namespace surface_grid;

namespace {

double slideMeans[SlideTableSize];
std::vector<double> groupFlow;  // the discharge groups' flow per face, inflow positive
std::vector<char> passingColumns;  // per bed column: 1 behind a zero-gradient outflow (see passesItsWaterOn)
std::vector<char> steadyOutflowColumns;  // per bed column: 1 at an outflow group (see keepsItsSteadyLevel)

int face(const int* faces, int c) { return faces && isCell(c) ? faces[c] : 0; }
// The flux through side `faces` of cell c, positive towards +i, +j or up. A
// discharge-group face carries its share of the group's discharge, which the
// flow solution holds as a source of the boundary cell and not in Fflux:
// without it a column at an inflow or outflow would see only the water it
// passes on and drain or fill.
double sideFlux(const int* faces, int c, bool lowSide) {
    const int f = face(faces, c);
    if (!Fflux || f < 1 || f > NoSurfaces) return 0.0;
    if (Fflux[f] != 0.0 || static_cast<size_t>(f) >= groupFlow.size()) return Fflux[f];
    return lowSide ? groupFlow[f] : -groupFlow[f];
}
double faceValue(const double* values, int f) { return values && f >= 1 && f <= NoSurfaces ? values[f] : 0.0; }

// F 36 1 reads each top cell's pressure head beyond its half height: with the
// weight of the water in the pressure and the surface left free of the
// water-surface condition (F 357 -1), that is the head of the pressure the
// water surface would need to carry, which the level then follows. The
// pressure has no datum of its own, so the head is taken relative to that of
// the reference column's top cell, and the whole surface is drawn towards the
// level held at the outlet.
double referenceHead = 0.0;  // the reference top cell's head beyond its half height, m
double datumOffset = 0.0;    // the reference point's level above the outlet level, m
double headShare = 0.0;      // the share of the head a column moves by in this call

// The time a surface wave (celerity sqrt(g h), h the mean depth of the
// line's points) needs to cross the block: along each direction the longest
// run over a grid line of that direction, and of the two directions the
// shorter (across a channel, between its walls); 0 when no line holds water.
double blockWaveCrossing(const GridBlock& block) {
    const PointRange r = pointRange(block);
    double crossing = 0.0;
    for (const auto& [di, dj] : {std::pair{1, 0}, std::pair{0, 1}}) {
        double slowest = 0.0;
        const int lines = di ? r.j1 - r.j0 + 1 : r.i1 - r.i0 + 1;
        for (int n = 0; n < lines; ++n) {
            double length = 0.0, depth = 0.0;
            int points = 0;
            for (int i = di ? r.i0 : r.i0 + n, j = di ? r.j0 + n : r.j0; i <= r.i1 && j <= r.j1; i += di, j += dj) {
                depth += std::max(level(i, j) - bedLevel(i, j), 0.0);
                ++points;
                if (i + di <= r.i1 && j + dj <= r.j1)
                    length += std::hypot(xval[i + di][j + dj] - xval[i][j], yval[i + di][j + dj] - yval[i][j]);
            }
            if (points > 0 && depth > 0.0) slowest = std::max(slowest, length / std::sqrt(9.81 * depth / points));
        }
        if (slowest > 0.0) crossing = crossing > 0.0 ? std::min(crossing, slowest) : slowest;
    }
    return crossing;
}

// F 36 1 draws each level towards the one its head asks for, by the share
// F 175 of the head in every call. A transient run calls it in every time
// step, so that share, given per step, drew the levels faster the shorter
// the step: on the channel example (40 m wide) a share of 0.1 in steps of
// 0.5 s let a tilt across the channel grow from step to step (16 mm after
// 750 s, 30 mm after 1500 s; 17 cm with steps of 0.25 s) while a share of
// 0.05 let it die out. The levels answer the flow no faster than a surface
// wave crosses the block: with a time step each call takes at most the
// share the step is of that crossing.
void prepareHeadShare(const GridBlock& block) {
    headShare = F175;
    if (!(F17 > 1e-8) || !xval || !yval) return;
    const double crossing = blockWaveCrossing(block);
    if (crossing > 0.0) headShare = std::min(F175, F17 / crossing);
}

void prepareHeadDatum() {
    referenceHead = datumOffset = 0.0;
    const int a = topOf(bottomCell(iPres, jPres));
    if (!isCell(a) || !pointInArrays(iPres, jPres)) return;
    referenceHead = Pres[a] / 9810.0 - Ckdist[a];
    datumOffset = level(iPres, jPres) - outletDatum();
}

// The slide table entry that carries label `slideNo`; -1 when none does.
int slideEntry(int slideNo) {
    if (slideNo <= 0) return -1;
    for (int k = 0; k < SlideTableSize && SlideLabel[k] != 0; ++k)
        if (SlideLabel[k] == slideNo) return k;
    return -1;
}

bool hasLayer(int layer) { return koominLevel && koominLevelLayers > layer; }

// Column sums: the sum of half heights and the half-height weighted mean
// velocity of the cells from the bottom cell c upwards.
struct ColumnMeans {
    double H = 0.0, u = 0.0, v = 0.0;
};
ColumnMeans columnMeans(int c) {
    ColumnMeans m;
    for (int k = c, n = 0; isCell(k) && n < NoCells; k = link(Ccellt, k), ++n) {
        m.H += Ckdist[k];
        m.u += Ckdist[k] * Cxvel[k];
        m.v += Ckdist[k] * Cyvel[k];
    }
    if (m.H > 0.0) {
        m.u /= m.H;
        m.v /= m.H;
    }
    return m;
}

// The corners of column (i, j): (i, j), (i, j - 1), (i - 1, j), (i - 1, j - 1).
struct Corner {
    int i, j;
};
void corners(int i, int j, Corner out[4]) {
    out[0] = {i, j};
    out[1] = {i, j - 1};
    out[2] = {i - 1, j};
    out[3] = {i - 1, j - 1};
}

double cornerMeanLayer(double** layer, int i, int j) {
    return 0.25 * (layer[i][j] + layer[i][j - 1] + layer[i - 1][j] + layer[i - 1][j - 1]);
}

// The time over which a column's change is taken: the time step of a
// transient run. A steady run has none (F 17 is 1e-20 and the surface would
// stand still), so each column takes a local pseudo time step instead, half
// the time a surface wave needs to cross its top cell. At the steady state the
// changes vanish whatever the step, so the levels settle where the transient
// form would.
//
// A steady run moves the flow by a single relaxed inner iteration between
// two calls, so the flow has not answered one call's change when the next
// comes. 11 and 13 take only the share F 175 of their change; the others
// took it whole, and on the example channel (columns of 5 m, the pseudo step
// some 0.8 s) every one of 12 and 14 to 19 diverged in its first 11 to 25
// outer iterations, the levels 20 to 60 cm apart across the channel (on
// columns of 2 m, with steps of 0.3 s, they settled). They take the same
// share of the pseudo step as 11 and 13 take of theirs; only the path to the
// steady levels changes.
double stepTime = 0.0;
double columnStepTime(int c, int t) {
    if (F17 > 1e-8) return F17;
    double H = 0.0;
    for (int k = c, n = 0; isCell(k) && n < NoCells; k = link(Ccellt, k), ++n) H += 2.0 * Ckdist[k];
    const double wave = std::hypot(Cxvel[t], Cyvel[t]) + std::sqrt(9.81 * std::max(H, 0.0));
    const double size = 2.0 * std::min(Cidist[t], Cjdist ? Cjdist[t] : Cidist[t]);
    const double share = F236 == 0 && F36 != 11 && F36 != 13 ? F175 : 1.0;
    return wave > 0.0 ? 0.5 * size / wave * share : 0.0;
}

// C of the level change: the net mass inflow of the top cell t over its top
// face's vertical projection, in m per time step.
double continuityChange(int t) {
    const double fe = sideFlux(Csurfe, t, false), fw = sideFlux(Csurfw, t, true), fn = sideFlux(Csurfn, t, false),
                 fs = sideFlux(Csurfs, t, true), fb = sideFlux(Csurfb, t, true);
    const double az = faceValue(FvecZ, face(Csurft, t));
    return -(fe - fw + fn - fs - fb) * 0.001 / (az + 1e-20) * stepTime;
}

// The lowering of a slide column is floored at the lowest admissible level
// (layer 3 of koominLevel); a raising grows by F 332 and renews the solid
// fraction of the top layer.
double slideFloor(double dh, int t, int i, int j) {
    if (dh >= 0.0 || !hasLayer(3)) return dh;
    const double room = std::max(cellTop(t) - cornerMeanLayer(koominLevel[3], i, j), 0.0);
    return std::max(dh, -room);
}
double slideRaise(double dh, int t, int p) {
    if (dh <= 0.0) return dh;
    if (Bsolidfraction && p >= 1 && p <= NoBedCells) {
        double& f = Bsolidfraction[1][p];
        const double e = cellTop(t) - 1.8 + dh;
        const double denominator = (1.0 - f) * e + (F332 - 1.0) * dh + e * f;
        if (denominator != 0.0) f = e * f / denominator;
    }
    return dh * F332;
}

double speedLimit(double dh, int t) {
    if (F359 <= 0.001) return dh;
    const double speed = std::hypot(Cxvel[t], Cyvel[t]);
    if (speed <= F359) return std::min(dh, 0.0);
    return std::min(dh, (speed - F359) * F359_2 * stepTime);
}

double courantLimit(double dh, int t) {
    if (F530 == 1) return std::clamp(dh, -Ckdist[t], Ckdist[t]);
    double factor;
    switch (F530) {
        case 2: factor = 0.2; break;
        case 3: factor = 0.1; break;
        case 4: factor = 0.3; break;
        case 5: factor = 0.25; break;
        default: return dh;
    }
    const double speed = std::sqrt(Cxvel[t] * Cxvel[t] + Cyvel[t] * Cyvel[t] + Czvel[t] * Czvel[t]);
    if (speed > 0.0 && stepTime > 0.0) dh *= std::min(Cidist[t] / speed * factor / stepTime, 1.0);
    return std::clamp(dh, -Ckdist[t], Ckdist[t]);
}

// 18: the top cell's balance, with the water through its bottom face counted
// at most up to what passes its four sides, so that a vertical surge through
// the top cell (a start from rest, a spurious vertical jet) moves the level
// no more than the water the column exchanges sideways. The rule bounded only
// the water rising into the top cell and took a falling one whole, so every
// vertical surge could lower a level and none raise it by more than the side
// exchange. With a time step, the path is the result: on the example channel
// (750 s in steps of 0.5 s) the start from rest left vertical jets of about
// 1 m/s in the bottom cells that wandered along the channel and never died
// out (after 1,500 s still 2.1 mm across and the k and epsilon residuals at
// 0.1 to 3e3), the slope at 104 % of the bed slope after 750 s, while 16,
// the same balance unbounded, settled. Bounded both ways, the bottom face
// counts at most the side exchange whichever way the water goes; the jets
// died out within 450 steps and the run settled. A steady run, which has no
// start from rest to surge through (its pseudo steps only lead to the steady
// state), keeps the one-sided bound.
double boundedBottomInflowChange(double fe, double fw, double fn, double fs, double fb, double az) {
    const double sides = std::fabs(fe) + std::fabs(fw) + std::fabs(fn) + std::fabs(fs);
    const bool bothWays = F17 > 1e-8;
    const double below = bothWays ? std::clamp(fb, -sides, sides) : std::min(sides, fb);
    return (below - (fe - fw + fn - fs)) * 0.001 / (az + 1e-20) * stepTime;
}

// The level change of column (i, j) with bed column p, bottom cell c and top
// cell t, by F 36, before the limiters.
double columnChange(int i, int j, int p, int c, int t) {
    const double u = Cxvel[t], v = Cyvel[t], w = Czvel[t];
    const int top = face(Csurft, t);
    const double fe = sideFlux(Csurfe, t, false), fw = sideFlux(Csurfw, t, true), fn = sideFlux(Csurfn, t, false),
                 fs = sideFlux(Csurfs, t, true), fb = sideFlux(Csurfb, t, true);
    const double area = faceValue(Farea, top), az = faceValue(FvecZ, top);
    const double kinematic =
        (u * faceValue(FvecX, top) + v * faceValue(FvecY, top) + w * az) / (az + 1e-20) * stepTime;
    const double continuity = continuityChange(t);
    auto columnInflow = [&] {
        double sum = 0.0;
        for (int k = c, n = 0; isCell(k) && n < NoCells; k = link(Ccellt, k), ++n)
            sum += sideFlux(Csurfe, k, false) - sideFlux(Csurfw, k, true) + sideFlux(Csurfn, k, false) -
                   sideFlux(Csurfs, k, true);
        return -sum / (area * 1000.0 + 1e-30) * stepTime;
    };
    int algorithm = F36;
    if (F236 > 1 && (algorithm != 1 && (algorithm < 11 || algorithm > 19))) algorithm = 17;
    switch (algorithm) {
        case 1: return (Pres[t] / 9810.0 - Ckdist[t] - referenceHead - datumOffset) * headShare;
        case 11: return -(fe - fw + fn - fs - fb) / (area * 1000.0 + 1e-30) * stepTime * F175;
        case 12: return columnInflow();
        case 13: return (u * faceValue(FnormX, top) + v * faceValue(FnormY, top) + w) * stepTime * F175;
        case 14: return kinematic;
        case 15: return (continuity + kinematic) * 0.5;
        case 16: return continuity;
        case 17: {
            double dh = continuity * F254 + (1.0 - F254) * kinematic;
            if (F236 > 0) {
                dh = slideFloor(dh, t, i, j);
                if (F236 == 3 && SlideNo && p >= 1 && p <= NoBedCells) dh -= tfsSlideMeanChange(SlideNo[p]);
                if (F236 != 1) dh = slideRaise(dh, t, p);
            }
            return dh;
        }
        case 18: return boundedBottomInflowChange(fe, fw, fn, fs, fb, az);
        case 19: {
            const double H = columnMeans(c).H;
            const double a = std::clamp(std::hypot(u, v) / (2.0 * H + 1e-20) * 3.33333 - 1.0, 0.0, 1.0);
            return a * (continuity + kinematic) * 0.5 + (1.0 - a) * columnInflow();
        }
        default: return 0.0;  // no algorithm of this family: the level stays
    }
}

double cornerBase(double fr) {
    switch (F179_2) {
        case 1: return 1.0 / (fr + 0.0001);
        case 2: return 1.0;
        case 3: return 1.0 / ((fr + 0.0001) * (fr + 0.0001));
        case 4: return 1.0 / std::sqrt(fr + 0.0001);
        default: return 0.0;
    }
}

double pointXY(const double* values, const int* points, int c) {
    if (!values || !points || !isCell(c)) return 0.0;
    const int p = points[c];
    return p >= 1 && p <= NoPoints ? values[p] : 0.0;
}

// With a time step the change of 11, 12 and 14 to 19 is one the flow
// carries along: it holds the velocity through the column's sloping top (the
// kinematic change of 14, and its share in 15, 17 and 19) or the water the
// column's side faces pass, whose areas come from its corner levels (11, 12
// and 16 to 19). Put on the upstream corners, such a change is a difference
// of the levels taken downstream of the point it moves, which amplifies
// every disturbance the flow carries: with shares by the flow direction
// channels of 40 and 60 columns ended with 2 to 17 cm across and up to half
// the bed slope off. On the downstream corners it is the upstream difference
// that carries a level along stably. 11 damps its change by F 175, which
// only slowed that growth: a sawtooth along the example channel grew beyond
// the boundary rules' reach (8 cm between neighbouring points after 350 s)
// until the run diverged after 660 s; on the downstream corners it settles
// at 99.7 % of the bed slope with no sawtooth along. Steady runs (which need
// the upstream corners to leave the outlet level alone), 13 (which moves by
// the velocity through the surface, damped, and settles with either) and
// slides keep the corners by the Froude number.
bool carriedChange() {
    return F17 > 1e-8 && F236 == 0 && F36 >= 11 && F36 <= 19 && F36 != 13;
}

// The corner weights: by flow direction and Froude number, then the block
// edges. May raise a lowering dh to the depth floor of the Froude branch.
void cornerWeights(int p, int c, int t, double& dh, double weight[4]) {
    for (int k = 0; k < 4; ++k) weight[k] = 0.25;
    if (F179 == 1 || F179 == 2) {
        const ColumnMeans m = columnMeans(c);
        const double speed2 = m.u * m.u + m.v * m.v;
        const double fr = std::sqrt(speed2 / (19.62 * m.H + 1e-20));
        if (BFroude && p >= 1 && p <= NoBedCells) BFroude[p] = fr;
        dh = std::max(dh, speed2 / 981.0 - 2.0 * m.H);
        const double e = cornerBase(fr);
        double ux = m.u, uy = m.v;
        if (F179 == 2) {
            ux = uy = 0.0;
            for (int n : {c, link(Ccelle, c), link(Ccellw, c), link(Ccelln, c), link(Ccells, c)})
                if (isCell(n)) {
                    ux += Cxvel[n];
                    uy += Cyvel[n];
                }
        }
        const double dax = pointXY(PointX, Cpoint3, c) - pointXY(PointX, Cpoint1, c);
        const double day = pointXY(PointY, Cpoint3, c) - pointXY(PointY, Cpoint1, c);
        const double dbx = pointXY(PointX, Cpoint2, c) - pointXY(PointX, Cpoint4, c);
        const double dby = pointXY(PointY, Cpoint2, c) - pointXY(PointY, Cpoint4, c);
        const double a = ux * dax + uy * day, b = ux * dbx + uy * dby;
        // Subcritical flow moves the upstream corners, supercritical flow the
        // downstream ones; a change the flow carries along, the downstream
        // ones (see carriedChange).
        const double s = fr < 1.0 && !carriedChange() ? 1.0 : -1.0;
        weight[0] = std::max(-s * a, 0.0) + e;
        weight[1] = std::max(-s * b, 0.0) + e;
        weight[2] = std::max(s * b, 0.0) + e;
        weight[3] = std::max(s * a, 0.0) + e;
        const double sum = weight[0] + weight[1] + weight[2] + weight[3] + 1e-30;
        for (int k = 0; k < 4; ++k) weight[k] /= sum;
    }
    const int n = F179 == 1 || F179 == 2 ? c : t;
    const bool south = link(Ccells, n) != 0, north = link(Ccelln, n) != 0;
    if (F472 > 0 && (!south || !north))
        for (int k = 0; k < 4; ++k) weight[k] = 0.25;
    if (!south) weight[1] *= F58_6, weight[3] *= F58_6;
    if (!north) weight[0] *= F58_6, weight[2] *= F58_6;
    if (link(Ccellw, n) == 0) weight[2] *= F58_6, weight[3] *= F58_6;
    if (link(Ccelle, n) == 0) weight[0] *= F58_6, weight[1] *= F58_6;
}

// The j shift from a point of block b to the same point of block b - 1; the
// previous block exists only from block 2 on.
bool previousBlockShift(int b, int& shift) {
    if (b < 2 || b > NoBlocks) return false;
    shift = Blocks[b].jlast - Blocks[b - 1].jlast;
    return true;
}

void moveGroundwater(int i, int j, int p, const double change[4]) {
    if (F262 <= 0 || F236 <= 0 || F333 <= 0 || !GroundwaterLevel || !SlideBedLevel) return;
    if (p < 1 || p > NoBedCells) return;
    double& g = GroundwaterLevel[p];
    const double bed = SlideBedLevel[p];
    if (!(bed < g)) return;
    const double surface = 0.25 * (level(i, j) + level(i, j - 1) + level(i - 1, j) + level(i - 1, j - 1));
    double r = F333 == 3 ? 0.7 : std::clamp((g - bed) / (surface - bed + 1e-20), 0.0, 1.0);
    g += (change[0] + change[1] + change[2] + change[3]) * r * 0.25;
    if (F333 == 2 && p + 1 <= NoBedCells) g = std::max(g, GroundwaterLevel[p + 1]);
}

// An outflow group with the zero-gradient condition (F 263 1) lets each of
// its faces pass on what the flow brings to it: the group's discharge leaves
// the cells behind it in proportion to their own outward velocities. A
// column there has no water of its own to gain or lose, and what 12, 13, 14,
// 18 and 19 read from it (the water its sides pass, the velocity through its
// top) follows its own level: a column whose upstream corners sank drew the
// flow towards it, its cells took a larger share of the outflow and it sank
// further (steady on the example channel 12, 13, 14 and 19 diverged within
// 30 to 40 outer iterations, the levels of the last columns 10 to 40 cm
// apart across). Those columns keep their level through the column steps;
// the boundary rules of F 353 set their corners, as they set the outlet's.
// 11 and 15 to 17 move by the top cell's own balance, which the exchange
// with the cells below settles, and settled the example channel with that
// outflow as they are.
void markPassingColumns() {
    passingColumns.assign(static_cast<size_t>(std::max(NoBedCells, 0)) + 1, 0);
    if (F36 != 12 && F36 != 13 && F36 != 14 && F36 != 18 && F36 != 19) return;
    // With a time step 13 lets its boundary rules take the share F 175 of
    // their change behind a zero-gradient outflow (relaxBoundaryRulesInAStep),
    // which settles its outflow columns; held as well, they lost their
    // balance with the rule and a rough-walled channel of 40 columns diverged.
    // 14, 18 and 19 keep their reach's water with a time step: a column held
    // at its level there would store nothing of what its faces bring.
    if (F17 > 1e-8) return;
    if (!Fcell1 || !Fcell2) return;
    for (const DischargeGroup& g : DischargeGroups) {
        if (g.type != 0 || g.zeroGradient != 1 || g.surfno <= 0 || !g.surf) continue;
        for (int n = 0; n < g.surfno; ++n) {
            const int f = g.surf[n];
            if (f < 1 || f > NoSurfaces) continue;
            const int p = bedColumnOfCell(Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f]);
            if (p > 0) passingColumns[static_cast<size_t>(p)] = 1;
        }
    }
}
bool passesItsWaterOn(int p) {
    return F236 == 0 && p >= 0 && static_cast<size_t>(p) < passingColumns.size() && passingColumns[p] != 0;
}

// In a steady run of the tracking variants behind a zero-gradient outflow,
// once the flow has started up, the columns at the outflow group's faces
// keep their level through the column steps; the outflow rule sets their
// corners (see steadyTrackingRules).
void markSteadyOutflowColumns() {
    steadyOutflowColumns.assign(static_cast<size_t>(std::max(NoBedCells, 0)) + 1, 0);
    if (!steadyFlowStartedUp() || !Fcell1 || !Fcell2) return;
    for (const DischargeGroup& g : DischargeGroups) {
        if (g.type != 0 || g.surfno <= 0 || !g.surf) continue;
        for (int n = 0; n < g.surfno; ++n) {
            const int f = g.surf[n];
            if (f < 1 || f > NoSurfaces) continue;
            const int p = bedColumnOfCell(Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f]);
            if (p > 0) steadyOutflowColumns[static_cast<size_t>(p)] = 1;
        }
    }
}
bool keepsItsSteadyLevel(int p) {
    return p >= 0 && static_cast<size_t>(p) < steadyOutflowColumns.size() && steadyOutflowColumns[p] != 0;
}

void moveColumn(int b, int i, int j) {
    const int p = pointbed ? pointbed[i][j] : 0;
    if (p < 1 || p > NoBedCells || !Bcell) return;
    const int c = Bcell[p];
    if (!isCell(c)) return;
    if (F325 >= 2 && link(Ccellt, c) == 0) return;
    const int t = topOf(c);
    stepTime = columnStepTime(c, t);
    double dh = passesItsWaterOn(p) || keepsItsSteadyLevel(p) ? 0.0 : columnChange(i, j, p, c, t);
    dh = speedLimit(dh, t);
    dh = courantLimit(dh, t);
    double weight[4];
    cornerWeights(p, c, t, dh, weight);
    Corner at[4];
    corners(i, j, at);
    double change[4];
    for (int k = 0; k < 4; ++k) {
        change[k] = weight[k] * dh;
        if (F403 == 1) {
            // A dry corner has no depth to move within: it stays.
            const double depth = level(at[k].i, at[k].j) - bedLevel(at[k].i, at[k].j);
            change[k] = depth > 0.0 ? std::clamp(change[k], -0.1 * depth, 0.1 * depth) : 0.0;
        }
    }
    int shift = 0;
    const bool previous = previousBlockShift(b, shift);
    for (int k = 0; k < 4; ++k) {
        const int pi = at[k].i, pj = at[k].j;
        zval[pi][pj][znumber] += change[k];
        if (F236 <= 0) continue;
        if (hasLayer(6)) koominLevel[6][pi][pj] += change[k];
        if (!previous || !pointInArrays(pi, pj - shift)) continue;
        if (hasLayer(6)) koominLevel[6][pi][pj - shift] += change[k];
        if (F347 == 1) zval[pi][pj - shift][znumber] += change[k];
    }
    moveGroundwater(i, j, p, change);
}

// A slide block hands its surface to the previous block as that block's bed,
// and keeps the groundwater level between the two surfaces.
void handSlideSurfaceOver(int b) {
    int shift = 0;
    if (!previousBlockShift(b, shift)) return;
    const GridBlock& block = Blocks[b];
    const PointRange columns = columnRange(block);
    if (F262 > 0 && GroundwaterLevel && SlideBedLevel && pointbed)
        for (int i = columns.i0; i <= columns.i1; ++i)
            for (int j = columns.j0; j <= columns.j1; ++j) {
                const int p = pointbed[i][j];
                if (p < 1 || p > NoBedCells || !pointInArrays(i - 1, j - 1 - shift) || !pointInArrays(i, j - shift))
                    continue;
                Corner at[4];
                corners(i, j, at);
                double m = 0.0, mPrevious = 0.0, beta = 0.0;
                for (const Corner& k : at) {
                    m += 0.25 * level(k.i, k.j);
                    mPrevious += 0.25 * level(k.i, k.j - shift);
                    beta += 0.25 * bedLevel(k.i, k.j - shift);
                }
                double& g = GroundwaterLevel[p];
                if (g > SlideBedLevel[p]) g += (m - beta) * 0.5;
                g = mPrevious > m ? mPrevious : std::min(g, m);
            }
    const PointRange points = pointRange(block);
    for (int i = points.i0; i <= points.i1; ++i)
        for (int j = points.j0; j <= points.j1; ++j)
            if (pointInArrays(i, j - shift)) zval[i][j - shift][1] = level(i, j);
}

// Each column moves by what its top cell gains, and its level is the mean of
// its four corners: a sawtooth of the corner levels along a grid line (every
// other point up, the ones between down) leaves every column's mean, and so
// the flow, unchanged, and nothing in the column steps acts against it. On a
// channel longer than the boundary rules reach it grew to decimetres between
// neighbouring points along the channel and the run diverged. Each pass
// along a grid line takes out that sawtooth: the fourth difference over five
// points (which leaves a level surface, a uniform slope and a parabolic
// backwater curve as they are), at the points with two others on either
// side in the block that the boundary rules did not set in this call.
double sawtoothRemoval(int i, int j, int di, int dj) {
    auto wet = [](int pi, int pj) { return pointInArrays(pi, pj) && level(pi, pj) > bedLevel(pi, pj); };
    auto z = [&](int m) { return level(i + m * di, j + m * dj); };
    for (int m = -2; m <= 2; ++m)
        if (!wet(i + m * di, j + m * dj)) return 0.0;
    return -(z(-2) - 4.0 * z(-1) + 6.0 * z(0) - 4.0 * z(1) + z(2)) / 16.0;
}

// The alternating part (-1)^m of the point levels along a line of n points
// from (i, j) in steps (di, dj), fitted together with the polynomials up to
// `degree` (orthonormal by Gram-Schmidt over the line, positions scaled to
// [-1, 1]), is taken out by `share`. An alternating pattern adds to one
// corner of each column what it takes from the next, so it leaves every
// column's mean level, and the flow, as it is; a line the polynomials
// describe keeps its shape. A line with a dry point or a point the boundary
// rules own is left alone.
//
// A line of three or four points (a channel two or three columns wide,
// across) has no room for the fourth difference: there the part beside a
// level or uniformly tilted line (degree 1) is taken out. The lines across of
// six points or more take out the part beside a cubic (degree 3), steady and
// with a time step: the fourth difference takes out more than the sawtooth, it
// also pulls against a shape the flow gives the levels across (lower along
// rough side walls, a bulge between them), and the column steps, which move by
// what the top cells gain or lose, pull back. The levels then stood still with
// the top cells of the middle columns gaining or losing water in every call:
// in a steady run 0.4 to 0.9 kg/s each, all along the example channel, and the
// run could not reach its residual limit; with a time step, on a channel of
// bed slope 0.0027 (750 s in steps of 0.5 s), the grid lines of 14, 15, 17
// and 19 fell to 1.0 to 1.4 % below the inflow before the outlet, and those
// of 16, which moves by the top cell's balance alone, to 0.7 % below, the
// same after 1,500 s. With the part beside a cubic 15 to 19 carry the inflow
// within 0.9 % there and 14 within 1.1 %.
template <class Ruled>
void removeAlternatingPart(int i, int j, int di, int dj, int n, int degree, Ruled ruled, double share) {
    std::vector<double> z(static_cast<size_t>(n)), alternating(static_cast<size_t>(n));
    for (int m = 0; m < n; ++m) {
        const int pi = i + m * di, pj = j + m * dj;
        if (!pointInArrays(pi, pj) || !(level(pi, pj) > bedLevel(pi, pj)) || ruled(pi, pj)) return;
        z[m] = level(pi, pj);
        alternating[m] = m % 2 == 0 ? 1.0 : -1.0;
    }
    auto dot = [n](const std::vector<double>& a, const std::vector<double>& b) {
        double sum = 0.0;
        for (int m = 0; m < n; ++m) sum += a[m] * b[m];
        return sum;
    };
    std::vector<std::vector<double>> polynomials;
    std::vector<double> beyond = alternating;
    for (int power = 0; power <= degree; ++power) {
        std::vector<double> v(static_cast<size_t>(n));
        for (int m = 0; m < n; ++m) v[m] = std::pow(2.0 * m / (n - 1) - 1.0, power);
        for (const auto& u : polynomials) {
            const double d = dot(u, v);
            for (int m = 0; m < n; ++m) v[m] -= d * u[m];
        }
        const double norm = std::sqrt(dot(v, v));
        for (double& x : v) x /= norm;
        const double d = dot(v, beyond);
        for (int m = 0; m < n; ++m) beyond[m] -= d * v[m];
        polynomials.push_back(std::move(v));
    }
    const double norm2 = dot(beyond, beyond);
    if (!(norm2 > 1e-12)) return;
    const double c = share * dot(beyond, z) / norm2;
    for (int m = 0; m < n; ++m) zval[i + m * di][j + m * dj][znumber] -= c * alternating[m];
}

void dampPointSawtooth(const GridBlock& block, const std::vector<char>& ruled) {
    if (F36 < 11 || F36 > 19 || F236 != 0) return;
    // 11 and 13 take only the share F 175 of their change in a call. In a
    // steady run surface_tfs takes the same share of this removal (see
    // relaxBoundaryAndRemoval). With a time step 13 takes that share of the
    // removal alone (the boundary rules stay whole, so that the held outlet
    // level follows its series): taken out whole, the removal pulled 13 some
    // 13 % above the bed slope of a short channel, and without it a sawtooth
    // across and along the example channel grew beyond the rules' reach
    // until 13 diverged after 1,100 steps of 0.5 s.
    //
    // 11 with a time step takes that share of a part of the removal. Along
    // the lines only with an equal share of its change on every corner (F 179 0):
    // there a sawtooth along a grid line is what the column steps neither
    // raise nor damp (what one of a point's columns gives it, the other
    // takes away), and on the example channel the start left one of 1.5 mm
    // between the boundary rules' reaches that stayed to the end (now
    // 0.1 mm); with shares by the flow direction the downstream corners damp
    // it themselves (see carriedChange). Across, only the alternating part
    // beside a cubic on lines of six points or more, as every other run takes
    // it: an alternating pattern across is invisible to every column mean
    // and face whatever the shares, and the example channel kept 0.9 to
    // 1.0 mm of it across at x 20 m (now 0.2 mm; under 0.4 mm across from
    // 20 to 150 m, the depth and slope as they were). On narrower lines the part
    // beside a tilted line, taken out at that share, ended 6 % above the
    // bed slope of a short channel.
    const bool dampedInAStep = F36 == 11 && F17 > 1e-8;
    const bool flowShares = dampedInAStep && (F179 == 1 || F179 == 2);
    const double share = (F36 == 13 || F36 == 11) && F17 > 1e-8 ? F175 : 1.0;
    const PointRange r = pointRange(block);
    const int columnsJ = r.j1 - r.j0 + 1;
    auto index = [&](int i, int j) { return static_cast<size_t>((i - r.i0) * columnsJ + (j - r.j0)); };
    // `ruled`: bit 1 a point the boundary rules changed in this call, bits 2
    // and 4 the boundary corners of faces whose rules walk along i and j.
    // The rules walk from the corners into the block, each line on its own:
    // the points they relax take part in the removal across their walks,
    // where a sawtooth across the channel otherwise stayed in the reach of
    // the rules (2 to 4 mm on the example channel in a steady run; with a
    // time step the spread across over x 15-170 m went from 2.9 to 2.6 mm,
    // and what remains is the flow's: lower along the rough walls towards
    // the outflow). The corners stay the rules' own.
    int walks = 0;
    for (char v : ruled) walks |= v;
    std::vector<double> change;
    for (const auto& [di, dj] : {std::pair{1, 0}, std::pair{0, 1}}) {
        const bool walkedAlong = (walks & (di ? 2 : 4)) != 0;
        auto isRuled = [&](int i, int j) {
            if (index(i, j) >= ruled.size()) return false;
            const char v = ruled[index(i, j)];
            return (v & 6) != 0 || ((v & 1) != 0 && walkedAlong);
        };
        const int points = di ? r.i1 - r.i0 + 1 : r.j1 - r.j0 + 1;
        if (dampedInAStep && (di ? flowShares : points < 6)) continue;
        if (points == 3 || points == 4) {
            if (di)
                for (int j = r.j0; j <= r.j1; ++j) removeAlternatingPart(r.i0, j, 1, 0, points, 1, isRuled, share);
            else
                for (int i = r.i0; i <= r.i1; ++i) removeAlternatingPart(i, r.j0, 0, 1, points, 1, isRuled, share);
            continue;
        }
        if (dj && points >= 6) {
            for (int i = r.i0; i <= r.i1; ++i) removeAlternatingPart(i, r.j0, 0, 1, points, 3, isRuled, share);
            continue;
        }
        change.assign(static_cast<size_t>((r.i1 - r.i0 + 1) * columnsJ), 0.0);
        for (int i = r.i0 + 2 * di; i <= r.i1 - 2 * di; ++i)
            for (int j = r.j0 + 2 * dj; j <= r.j1 - 2 * dj; ++j)
                if (!isRuled(i, j)) change[index(i, j)] = share * sawtoothRemoval(i, j, di, dj);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) zval[i][j][znumber] += change[index(i, j)];
    }
}

// 11 and 13 take the share F 175 of their column change in a call (the
// others, in a steady run, of their pseudo step), and in a steady run the
// boundary rules and the sawtooth removal take the same share of theirs: the
// levels `before` them (after the column step) move by F 175 of what they
// did. Taken whole, the rules pulled against the small column
// changes (the rule at the outflow slopes the levels by the top cell's
// velocity, faster than the column's mean) and a short channel settled some
// 20 % above the bed slope, while without the removal a sawtooth of the
// point levels grew on a long one until the run diverged. At one share for
// everything a call does, the relaxation changes the path and not where the
// levels settle. With a time step the rules hold the outlet level of the
// series at every step and are left whole.
void relaxBoundaryAndRemoval(const PointRange& r, const std::vector<double>& before) {
    if (F36 < 11 || F36 > 19 || F17 > 1e-8 || F236 != 0) return;
    size_t k = 0;
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j, ++k) {
            double& z = zval[i][j][znumber];
            z = before[k] + F175 * (z - before[k]);
        }
}

// With a time step 11 and 13 move a column by the share F 175 of its
// change, while the boundary rules, taken whole, relaxed up to nine points
// behind every inflow and outflow corner towards their own lines in every
// step. Where those lines and the flow disagree, the levels of the rules'
// reach stood still with its top cells passing water through the surface in
// every step, ten times what the whole change would leave: on the example
// channel 38.6 of the 40 m3/s flowed through the middle and the surface
// there ended 6 % below the bed slope; on a rough-walled channel of 40
// columns 11 carried 1.5 % less than the inflow through its middle and 13
// diverged. The rules take the same share as the column steps, as in a
// steady run, so the levels settle where the whole change would (the
// example channel: 99 % of the bed slope, 40.0 m3/s through the middle);
// the corners the level series holds stay held.
//
// Only where the water leaves by a zero-gradient outflow (F 263): an
// outflow by area drives every outlet face at the section's mean velocity,
// and the slower water beside rough side walls has to speed up there, which
// draws the levels along the walls down (11 to 17 mm at the last point line
// of the example channel when the rule took the share). Held whole, the rule
// keeps the outlet line level against that.
bool zeroGradientOutflow() {
    bool any = false;
    for (const DischargeGroup& g : DischargeGroups)
        if (g.type == 0 && g.surfno > 0) {
            if (!g.zeroGradient) return false;
            any = true;
        }
    return any;
}
void relaxBoundaryRulesInAStep(const PointRange& r, const std::vector<double>& before) {
    if ((F36 != 11 && F36 != 13) || !(F17 > 1e-8) || F236 != 0 || !zeroGradientOutflow()) return;
    size_t k = 0;
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j, ++k) {
            double& z = zval[i][j][znumber];
            z = before[k] + F175 * (z - before[k]);
        }
    holdSeriesLevels();
}

// A steady run has no time step for the changes of F 36 11 to 19: they are
// taken over each column's local pseudo time step. The log says so once per
// run, the status line at the run's first call.
void noteSteadyOnce() {
    static bool firstCall = true;
    if (F17 > 1e-8 || F36 == 1) return;
    zlogOnce("steady surface tracking",
             "Note: the surface algorithm F 36 = %d moves the levels by a time step; a steady run has none (F 17 "
             "is %g), so each column takes a pseudo time step of half the time a surface wave needs to cross its "
             "top cell\n",
             F36, F17);
    if (firstCall || Iter <= 1) setStatusTextF("F 36 = %d: steady run, levels moved by a pseudo time step", F36);
    firstCall = false;
}

// In a steady run no level series sets the outlet, and the outflow rule of
// F 353 5 and 6 relaxes the points behind the outlet towards the outlet
// corners without setting them: they keep the level they start with (the
// datum at the reference column of the example). The column steps put the
// change on the upstream corners, but where the flow in an outflow column
// runs sideways (towards a rough side wall, to feed the outflow by area, and
// more so in the first iterations before the flow has developed) a share
// reached the outlet corners, which nothing put back: on the example channel
// the outlet corners at the walls fell 5 cm and the rule carried that up the
// channel. They keep their level through the column steps; the boundary
// rules then set them where the rules do (the inflow corners are set from
// the points behind them).
struct BoundaryCorners {
    std::vector<Corner> at;
    std::vector<double> level;
};
BoundaryCorners steadyBoundaryCorners(const GridBlock& block) {
    BoundaryCorners held;
    if (F17 > 1e-8 || F36 < 11 || F36 > 19 || F236 != 0 || block.soilBlock != 0) return held;
    const PointRange r = pointRange(block);
    std::vector<char> marks(static_cast<size_t>((r.i1 - r.i0 + 1) * (r.j1 - r.j0 + 1)), 0);
    markGroupBoundaryCorners(r.i0, r.i1, r.j0, r.j1, marks);
    size_t k = 0;
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j, ++k)
            if (marks[k]) {
                held.at.push_back({i, j});
                held.level.push_back(zval[i][j][znumber]);
            }
    return held;
}
void restoreBoundaryCorners(const BoundaryCorners& held) {
    for (size_t k = 0; k < held.at.size(); ++k) zval[held.at[k].i][held.at[k].j][znumber] = held.level[k];
}

}  // namespace

double tfsSlideMeanChange(int slideNo) {
    const int k = slideEntry(slideNo);
    return k < 0 ? 0.0 : slideMeans[k];
}

void prepareTfsSurfaceBlock() {
    if (SlideLabel[0] == 0) return;
    int soil = 0;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b)
        if (Blocks[b].soilBlock == 1) soil = b;
    if (soil == 0) fatalError(-99, "The slide table has slides but no block is a soil block (G 25)\n");
    int count[SlideTableSize] = {};
    for (double& m : slideMeans) m = 0.0;
    if (!pointbed || !Bcell || !SlideNo || !zval) return;
    const PointRange columns = columnRange(Blocks[soil]);
    for (int i = columns.i0; i <= columns.i1; ++i)
        for (int j = columns.j0; j <= columns.j1; ++j) {
            const int p = pointbed[i][j];
            if (p < 1 || p > NoBedCells) continue;
            const int c = Bcell[p];
            if (!isCell(c) || link(Ccellt, c) == 0 || SlideNo[p] <= 0) continue;
            const int t = topOf(c);
            stepTime = columnStepTime(c, t);
            double dh = continuityChange(t);
            dh = slideRaise(dh, t, p);
            dh = speedLimit(dh, t);
            if (F179 == 1 || F179 == 2) {
                const ColumnMeans m = columnMeans(c);
                dh = std::max(dh, (m.u * m.u + m.v * m.v) / 981.0 - 2.0 * m.H);
            }
            dh = slideFloor(dh, t, i, j);
            const int k = slideEntry(SlideNo[p]);
            if (k < 0) continue;
            slideMeans[k] += dh;
            ++count[k];
        }
    // A slide without a qualifying column has no mean change.
    for (int k = 0; k < SlideTableSize; ++k) slideMeans[k] = count[k] > 0 ? slideMeans[k] / count[k] : 0.0;
}

void resetSurfaceTrackingState() {
    // The face flows index the last grid's faces: read on the next grid they
    // gave its side faces the last case's inflow.
    groupFlow.clear();
    passingColumns.clear();
    steadyOutflowColumns.clear();
    for (double& m : slideMeans) m = 0.0;
}

void surface_tfs(int, int b) {
    setRoutineText(" Surface_tfs ");
    pausePoint(70, "Pause in surface_tfs");
    if (b < 1 || b > NoBlocks || b > MaxBlocks || !zval || !Cxvel || !Cyvel) return;
    noteSurfaceAlgorithmRan();
    noteSteadyOnce();
    groupFlow = dischargeGroupFaceFlow();
    markPassingColumns();
    markSteadyOutflowColumns();
    Cxvel[0] = Cyvel[0] = 0.0;
    if (F236 == 3) F254 = 1.0;
    const GridBlock& block = Blocks[b];
    const PointRange points = pointRange(block);
    if (F325 > 0)
        for (int i = points.i0; i <= points.i1; ++i)
            for (int j = points.j0; j <= points.j1; ++j) zval[i][j][znumber + 1] = zval[i][j][znumber];
    if (F236 == 3) prepareTfsSurfaceBlock();
    if (F36 == 1) {
        prepareHeadDatum();
        prepareHeadShare(block);
    }

    const PointRange columns = columnRange(block);
    const BoundaryCorners held = steadyBoundaryCorners(block);
    for (int i = std::max(columns.i0, 1); i <= columns.i1; ++i)
        for (int j = std::max(columns.j0, 1); j <= columns.j1; ++j) moveColumn(b, i, j);
    restoreBoundaryCorners(held);

    if (block.soilBlock == 0) {
        // The points the boundary rules set or relax are theirs; the sawtooth
        // is taken out of the others.
        const PointRange r = pointRange(block);
        std::vector<double> before;
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) before.push_back(zval[i][j][znumber]);
        setTfsBoundaryLevels();
        relaxBoundaryRulesInAStep(r, before);
        std::vector<char> ruled;
        size_t k = 0;
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) ruled.push_back(zval[i][j][znumber] != before[k++] ? 1 : 0);
        // The boundary corners are the rules' own even where a rule left
        // them as they were: the outflow rule relaxes the points behind the
        // outlet towards them, and nothing else holds them in a steady run.
        // Taken into the removal across the channel, the outlet line drifted
        // call by call into a bow (10 cm between the middle and the rough
        // side walls of the example channel after 5,000 iterations).
        markGroupBoundaryCorners(r.i0, r.i1, r.j0, r.j1, ruled);
        dampPointSawtooth(block, ruled);
        relaxBoundaryAndRemoval(r, before);
    }
    // F 36 1 measures every head from the reference column's and holds the
    // outlet at the datum those heads are measured from.
    if (F36 == 1 && block.soilBlock == 0) holdOutflowLevel(outletDatum());
    if (F1 == 'J' && std::fabs(std::fmod(static_cast<double>(Iter), 100.0)) < 0.001 && NoBlocks >= 1 &&
        Blocks[1].jlast == Blocks[1].jfirst)
        traceCrossContinuity();
    if (F178 > 0 || F361 > 0) computeTfsLevelChanges(b);
    if (F154 > 0) smoothWaterLevels();
    if (block.soilBlock == 0) setOutflowMinimumDepth();
    if (F236 > 1 && block.soilBlock > 0) handSlideSurfaceOver(b);

    // Inside the sediment loop the levels move but the grid stays.
    if (FlagTSC != 0 && F166 != 1) return;
    if (!regenerateSurfaceGrid()) return;
    ReinitFlow = 1;
}
