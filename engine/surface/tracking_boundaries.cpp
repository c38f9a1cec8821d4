// The boundary levels and level limiters of the surface tracking algorithm:
// the levels the time series gives at the inflow and outflow groups, the
// extrapolation of the levels at the groups' faces (F 353), the discharge
// trace across two grid lines, the limiters F 178 and F 361 and the minimum
// depth at the outflow.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timei_arrays.h"
#include "engine/surface/surface_grid.h"
#include "engine/surface/surface_tracking.h"

using namespace surface_grid;

namespace {

// A boundary face of a discharge group seen from its cell: the cell, its side
// and the column (I, J) of the cell's bottom cell.
struct GroupFace {
    int cell = 0, side = 0, I = 0, J = 0, block = 0;
};

int blockOfColumn(int I, int J) {
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const GridBlock& k = Blocks[b];
        if (I >= k.ifirst && I <= k.ilast && J >= k.jfirst && J <= k.jlast) return b;
    }
    return 0;
}

bool groupFace(int f, GroupFace& g) {
    if (f < 1 || f > NoSurfaces || !Fcell1 || !Fcell2 || !Ftype1 || !Ftype2 || !Cbedcell || !Bkooi || !Bkooj)
        return false;
    const bool first = Fcell1[f] != 0;
    g.cell = first ? Fcell1[f] : Fcell2[f];
    g.side = first ? Ftype1[f] : Ftype2[f];
    if (!isCell(g.cell) || g.side < SideS || g.side > SideW) return false;
    const int bed = Cbedcell[bottomOf(g.cell)];
    if (bed < 1 || bed > NoBedCells) return false;
    g.I = Bkooi[bed];
    g.J = Bkooj[bed];
    g.block = blockOfColumn(g.I, g.J);
    return g.block > 0;
}

// The two boundary corners of a face, and the walk from a corner into its
// block: point m of the walk (m = 0 is the corner itself).
struct Walk {
    int i, j, di, dj;
    int length;  // the last m that lies in the block
    int pi(int m) const { return i + m * di; }
    int pj(int m) const { return j + m * dj; }
    // The level of point m; a walk longer than its block reads the block's
    // last point line in place of the points beyond it.
    double z(int m) const {
        m = std::min(m, length);
        return zval[pi(m)][pj(m)][znumber];
    }
    double& at(int m) const { return zval[pi(m)][pj(m)][znumber]; }
};

void faceWalks(const GroupFace& g, Walk out[2]) {
    const int I = g.I, J = g.J;
    int ci[2], cj[2], di = 0, dj = 0;
    switch (g.side) {
        case SideS: ci[0] = I, cj[0] = J - 1, ci[1] = I - 1, cj[1] = J - 1, dj = 1; break;
        case SideE: ci[0] = I, cj[0] = J - 1, ci[1] = I, cj[1] = J, di = -1; break;
        case SideN: ci[0] = I, cj[0] = J, ci[1] = I - 1, cj[1] = J, dj = -1; break;
        default: ci[0] = I - 1, cj[0] = J, ci[1] = I - 1, cj[1] = J - 1, di = 1; break;
    }
    const PointRange r = pointRange(Blocks[g.block]);
    for (int k = 0; k < 2; ++k) {
        Walk& w = out[k];
        w.i = ci[k];
        w.j = cj[k];
        w.di = di;
        w.dj = dj;
        if (di > 0) w.length = r.i1 - w.i;
        else if (di < 0) w.length = w.i - r.i0;
        else if (dj > 0) w.length = r.j1 - w.j;
        else w.length = w.j - r.j0;
        w.length = std::max(w.length, 0);
    }
}

bool cornerInArrays(const Walk& w) { return pointInArrays(w.i, w.j); }

void copyRule(const Walk& w, double delta) { w.at(0) = w.z(1) - delta; }
void extrapolationRule(const Walk& w, double delta) {
    w.at(0) = 0.5 * (w.z(1) - delta) + 0.3 * (w.z(2) - 2.0 * delta) + 0.15 * (w.z(3) - 3.0 * delta) +
              0.05 * (w.z(4) - 4.0 * delta);
}
void relaxEastRule(const Walk& w, double delta, int reach = 9) {
    for (int m = 1; m <= reach && m <= w.length; ++m) {
        const double a = (10 - m) * 0.1;
        w.at(m) = (w.at(m - 1) + delta) * a + w.at(m) * (1.0 - a);
    }
}
void relaxWestRule(const Walk& w, double delta) {
    for (int m = 1; m <= 9 && m + 1 <= w.length; ++m) {
        const double a = (10 - m) * 0.1;
        w.at(m) = (w.at(m + 1) - delta) * a + w.at(m) * (1.0 - a);
    }
}
void smoothRule(const Walk& w) {
    if (w.length < 1) return;
    w.at(1) = 0.5 * w.at(1) + 0.25 * (w.at(0) + w.z(2));
}
void smoothingRule(const Walk& w) {
    for (int m = 1; m <= F452_3 && m + 1 <= w.length; ++m) {
        w.at(m) = F452 * (1.0 - F452_2) * w.at(m + 1) + F452_2 * w.at(m) + (1.0 - F452) * (1.0 - F452_2) * w.at(m - 1);
        if (F353 == 6) w.at(m) = std::min(w.at(m), w.at(0));
    }
}

bool hasFaces(const DischargeGroup& g) { return g.surfno > 0 && g.surf; }

const DischargeGroup* firstOutflowGroup() {
    for (const DischargeGroup& g : DischargeGroups)
        if (g.type == 0 && hasFaces(g)) return &g;
    return nullptr;
}

// Calls visit(walk) for both boundary corners of every face of group g whose
// cell is a bottom cell.
template <class Visit>
void forBottomCorners(const DischargeGroup& g, Visit visit) {
    for (int n = 0; n < g.surfno && n < MaxGroupFaces; ++n) {
        GroupFace face;
        if (!groupFace(g.surf[n], face) || link(Ccellb, face.cell) != 0) continue;
        Walk walks[2];
        faceWalks(face, walks);
        for (const Walk& w : walks)
            if (cornerInArrays(w)) visit(w);
    }
}

// The friction slope (Strickler, W 1) of the water through the column of the
// top cell c of a group face, from the column's depth-mean velocity and its
// depth. Strickler's law relates the energy slope to the mean velocity of the
// column; the top cell's velocity is the fastest of the column, so it laid
// the outflow reach steeper than the flow with the value the reference
// advises (W 1 38.35 on the example channel, whose normal depth is the
// flow's). With a time step the points along the walls then stood above the
// middle: 9 mm for 15 and 17 after 300 s, 18 mm for 12 after 750 s; with the
// column's mean they end under 0.4 mm across (14 to 19).
double faceFrictionSlope(int c) {
    double H = 0.0, u = 0.0, v = 0.0;
    for (int k = c, steps = 0; isCell(k) && steps < NoCells; k = link(Ccellb, k), ++steps) {
        H += Ckdist[k];
        u += Ckdist[k] * Cxvel[k];
        v += Ckdist[k] * Cyvel[k];
    }
    if (H > 0.0) u /= H, v /= H;
    const double e = F353 == 1 ? 0.0 : 1e-20;
    const double denominator = W1 * W1 * std::pow(2.0 * H, 1.333) + e;
    return denominator > 0.0 ? (u * u + v * v) / denominator : 0.0;
}

// The rules slope the levels at a group's faces by the friction slope of the
// water there. The water surface across a group's faces shares one energy
// slope, while the top cells beside rough side walls run slower: each face's
// own slope laid the levels along the walls up to 3.4 mm below those between
// them over the nine points the outflow rule relaxes on the example channel.
// Every face takes the group's slope, the mean of its top faces' by area.
double groupFrictionSlope(const DischargeGroup& g) {
    double sum = 0.0, area = 0.0;
    for (int n = 0; n < g.surfno && n < MaxGroupFaces; ++n) {
        GroupFace face;
        const int f = g.surf[n];
        if (!groupFace(f, face) || link(Ccellt, face.cell) != 0 || !Farea) continue;
        sum += Farea[f] * faceFrictionSlope(face.cell);
        area += Farea[f];
    }
    return area > 0.0 ? sum / area : 0.0;
}

// The outer iteration at which the continuity residual of a steady tracking
// run first fell below 0.3; -1 before (and in a new run, whose iterations
// count from 1 again).
int startedUpAt = -1;
bool steadyInflowRuleKept();

void extrapolate(const DischargeGroup& g, double upstream, double downstream) {
    const bool outflow = g.type == 0;
    const double slope = groupFrictionSlope(g);
    // The rules walk from both corners of every face, so the line behind a
    // corner between two faces is relaxed twice in a call and the line
    // behind a corner at a side wall once. With a time step the column steps
    // move the levels between the calls, and the lines along the walls,
    // held half as firmly, ended the outflow rule's reach with a step to the
    // free levels beyond it: on the example channel 12 stood 3.1 mm higher at
    // the walls 40 m above the outlet, and 14 to 19 up to 1 mm lower in the
    // last 45 m. With a time step every line is relaxed as firmly as those
    // between two faces: a corner that one east face alone walks is walked
    // twice. 11, which takes no sawtooth removal with a time step, keeps the
    // rule as it was: relaxed twice, the lines along the walls started a
    // sawtooth along the middle of the example channel (5 mm after 750 s,
    // against 0.5 mm).
    std::vector<std::pair<int, int>> walkedCorners;
    if (F17 > 1e-8 && F36 != 11)
        for (int n = 0; n < g.surfno && n < MaxGroupFaces; ++n) {
            GroupFace face;
            if (!groupFace(g.surf[n], face) || link(Ccellt, face.cell) != 0 || face.side != SideE) continue;
            Walk walks[2];
            faceWalks(face, walks);
            for (const Walk& w : walks) walkedCorners.emplace_back(w.i, w.j);
        }
    // In a steady run of the tracking variants, once the flow has started
    // up, the outflow rule relaxes only the two lines behind the outlet and
    // the inflow rule stands aside (see steadyTrackingRules).
    // With a time step the outflow rule relaxes only the lines next to the
    // outlet from the first step: over nine lines it held the levels of the
    // outflow reach on its straight line of the W 1 friction slope against
    // the column steps, and the top cells there passed water through the
    // surface in every step. On the example channel after 750 s in steps of
    // 0.5 s (F 179 1 1, W 1 38.35) the last 45 m of 14, 18 and 19 carried up
    // to 3.2 % more than the inflow and their last column 3.9 %, 15 on the
    // steep channel 4 %. 11 and 13, which move by the share F 175 of their
    // change, relax two lines and carry the inflow within 0.6 % to the
    // outlet. 14 to 19 relax one. With two, 15, 16 and 17 carried it within
    // 0.6 % from a level start, but from a start 1 m above the bed (parallel
    // to it) the outflow rule and the column steps settled the last columns
    // elsewhere, and the last lines carried 1.25 % (16) to 1.9 % (15, 17)
    // more than the inflow, the same after 1,500 s; with one every section
    // carries it within 0.7 % from both starts. 14, which moves by the
    // velocity through the surface alone, carried 2.7 % more over the last
    // 45 m with nine lines and settles within 1 % with one, though more
    // slowly (after 300 s the surface still stood 6 % below the bed slope on
    // the example, 6.6 % above on a channel of 60 columns of 2 m; after 750 s
    // within 4 % and 0.1 %). 18 carried 3.2 % more at the line before the
    // outlet with nine lines, from a level, a sloped and a humped start
    // alike, within 0.6 % with one. 12 keeps the nine: it moves a column
    // only by the water its sides pass and settles only where the rules
    // reach (with two lines a channel of 20 columns ended 59 % steep with
    // 17 mm across). With no line at all the levels behind the outlet ran
    // away within 35 steps.
    const bool startedUp = steadyFlowStartedUp();
    const bool inflowRuleAside = startedUp && !steadyInflowRuleKept();
    int reach = 9;
    if (startedUp) reach = 2;
    else if (F17 > 1e-8 && F36 >= 11 && F36 <= 19 && F36 != 12)
        reach = F36 == 11 || F36 == 13 ? 2 : 1;
    auto relaxEast = [&](const Walk& w, double delta) {
        relaxEastRule(w, delta, reach);
        if (std::count(walkedCorners.begin(), walkedCorners.end(), std::pair{w.i, w.j}) == 1)
            relaxEastRule(w, delta, reach);
    };
    for (int n = 0; n < g.surfno && n < MaxGroupFaces; ++n) {
        GroupFace face;
        if (!groupFace(g.surf[n], face) || link(Ccellt, face.cell) != 0) continue;
        const int c = face.cell;
        double s = slope;
        if (g.type == 1) s = -s;
        const bool alongJ = face.side == SideS || face.side == SideN;
        const double delta = s * 2.0 * (alongJ ? Cjdist[c] : Cidist[c]);
        Walk walks[2];
        faceWalks(face, walks);
        for (const Walk& w : walks) {
            if (!cornerInArrays(w)) continue;
            auto copyOrExtrapolate = [&] {
                if (outflow) copyRule(w, delta);
                else extrapolationRule(w, delta);
            };
            switch (F353) {
                case 1:
                    if (face.side != SideE || downstream < 0.0) copyOrExtrapolate();
                    break;
                case 2:
                case 3:
                    if (face.side == SideE) {
                        if (outflow) relaxEast(w, delta);
                        else extrapolationRule(w, delta);
                    } else if (face.side == SideW && !outflow) {
                        extrapolationRule(w, delta);
                        smoothRule(w);
                    } else {
                        copyOrExtrapolate();
                    }
                    break;
                case 4:
                    if (face.side == SideW) relaxWestRule(w, delta);
                    if (outflow) {
                        if (face.side == SideE) relaxEast(w, delta);
                        else copyRule(w, delta);
                    }
                    break;
                case 5:
                case 6:
                    if (face.side == SideW && !inflowRuleAside) {
                        if (upstream < 0.0) copyRule(w, delta);
                        smoothingRule(w);
                    }
                    if (outflow) {
                        if (face.side == SideE) relaxEast(w, delta);
                        else copyRule(w, delta);
                    }
                    break;
                default: break;
            }
        }
    }
}

}  // namespace

// In a steady run of the tracking variants behind a zero-gradient outflow
// the boundary rules pulled against the column steps: on every call the
// outflow rule relaxed nine points behind each outflow corner towards a
// straight line of the group's friction slope, and the inflow rule copied
// the inflow levels from the first inner point and smoothed nine points
// behind them, while the column steps moved the same points by what their
// top cells gained or lost. The flow's own surface there is not the rules',
// so the levels settled where the pulls cancelled, with the top cells of
// both reaches and of the outflow column passing water through the surface
// in every call: the largest residual (all continuity, in those top cells)
// stayed at 0.05 on the example channel and the run ended unconverged.
//
// Once the flow has started up (its continuity residual below 0.3) the
// column steps carry both reaches, as they carry the channel between them:
// - the inflow rule stands aside; each inflow column puts its change on its
//   upstream corners, the inflow corners, whose levels its downstream face's
//   flow answers, and the corners across the inflow take part in the
//   sawtooth removal like the points inside;
// - the outflow rule relaxes only the two lines behind the outlet, whose
//   level (the datum) it keeps.
// - the outflow column keeps its level through the column steps (see
//   keepsItsSteadyLevel): the outflow condition fixes the water through its
//   downstream face, so its change, put on its upstream corners, shrank its
//   inflow face as it lost water and it lost more (with the column's own
//   change and the short reach the line behind the outlet fell into a
//   sawtooth and the example channel diverged within 30 outer iterations).
// During the start-up everything stays as it was: with the short outflow
// reach from the first call, while the inflow still fills the channel, 15,
// 16 and 17 diverged on the example channel within 90 to 140 outer
// iterations, with the inflow corners left to the column steps within 20,
// and with the outflow columns held a channel of 20 x 3 columns of 5 m
// within 23.
//
// On the example channel the largest residual then falls to about 0.008 to
// 0.009, the depth is 0.9967 m (F 36 2 gives 0.9958 m; 0.9934 m before) and
// the slope 98.7 % of the bed slope (F 36 2: 98.9 %). Behind an outflow by
// area the rules keep their whole reaches: there the short outflow reach
// left the residual at 0.14.
bool steadyTrackingRules() {
    if (F17 > 1e-8 || F36 < 11 || F36 > 19 || F236 != 0 || F353 < 5) return false;
    bool any = false;
    for (const DischargeGroup& g : DischargeGroups)
        if (g.type == 0 && hasFaces(g)) {
            if (g.zeroGradient != 1) return false;
            any = true;
        }
    return any;
}

bool steadyFlowStartedUp() {
    if (!steadyTrackingRules()) return false;
    if (startedUpAt > Iter) startedUpAt = -1;
    const double continuity = maxResidual(EquationPressure);
    if (startedUpAt < 0 && continuity > 0.0 && continuity < 0.3) startedUpAt = Iter;
    return startedUpAt >= 0;
}

namespace {

bool columnExists(const PointRange& columns, int i, int j) {
    return i >= columns.i0 && i <= columns.i1 && j >= columns.j0 && j <= columns.j1 && bottomCell(i, j) > 0;
}

double distance(int i1, int j1, int i2, int j2) {
    return std::hypot(xval[i1][j1] - xval[i2][j2], yval[i1][j1] - yval[i2][j2]);
}

double columnDepthSum(int c) {
    double H = 0.0;
    for (int k = c, n = 0; isCell(k) && n < NoCells; k = link(Ccellt, k), ++n) H += Ckdist[k];
    return H;
}

// F 178 1: a point no column of which is supercritical stays at or below the
// energy level of its highest column plus this call's change.
void energyCap(const GridBlock& block) {
    const PointRange columns = columnRange(block), points = pointRange(block);
    for (int i = points.i0; i <= points.i1; ++i)
        for (int j = points.j0; j <= points.j1; ++j) {
            const int around[4][2] = {{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}};
            bool any = false, supercritical = false;
            // E starts from 0 when the point's own column is missing.
            double E = columnExists(columns, i, j) ? -HUGE_VAL : 0.0;
            for (const auto& a : around) {
                if (!columnExists(columns, a[0], a[1])) continue;
                const int c = bottomCell(a[0], a[1]), t = topOf(c);
                const int bed = Cbedcell ? Cbedcell[c] : 0;
                if (BFroude && bed >= 1 && bed <= NoBedCells && BFroude[bed] >= 1.0) supercritical = true;
                const double H = columnDepthSum(c);
                const double e = Cz[t] + Ckdist[t] +
                                 (Cxvel[t] * Cxvel[t] + Cyvel[t] * Cyvel[t]) * std::pow(Croughness[c], 0.333333) /
                                     (std::pow(2.0 * H, 1.333333) * 26.0 * 26.0 + 1e-30) *
                                     std::sqrt(Cidist[t] * Cidist[t] + Cjdist[t] * Cjdist[t]);
                E = std::max(E, e);
                any = true;
            }
            if (!any || supercritical) continue;
            double& z = zval[i][j][znumber];
            z = std::min(z, E + z - zval[i][j][znumber + 1]);
        }
}

// F 178 2: along i, the upstream point of a subcritical reach falls to the
// downstream point plus the friction loss over the edge between them.
void frictionDrop(const GridBlock& block) {
    const PointRange columns = columnRange(block), points = pointRange(block);
    for (int i = std::max(block.ifirst, points.i0 + 1); i <= points.i1; ++i)
        for (int j = points.j0; j <= points.j1; ++j) {
            double n = 0.0, U = 0.0, H = 0.0;
            int count = 0;
            for (int side = 0; side < 2; ++side) {
                const int cj = j + side;
                if (!columnExists(columns, i, cj)) continue;
                const int c = bottomCell(i, cj);
                const int f = side == 0 ? (Csurfn ? Csurfn[c] : 0) : (Csurfs ? Csurfs[c] : 0);
                const double nx = f >= 1 && f <= NoSurfaces ? FnormX[f] : 0.0;
                const double ny = f >= 1 && f <= NoSurfaces ? FnormY[f] : 0.0;
                double h = 0.0, u = 0.0;
                for (int k = c, m = 0; isCell(k) && m < NoCells; k = link(Ccellt, k), ++m) {
                    h += Ckdist[k];
                    u += Ckdist[k] * (Cxvel[k] * ny + Cyvel[k] * nx);
                }
                n += Croughness[c];
                U += h > 0.0 ? u / h : 0.0;
                H += h;
                ++count;
            }
            if (count == 0) continue;
            n /= count;
            U /= count;
            H /= count;
            const double q = 2.0 * U * H;
            auto froude = [q](double h) {
                const double r = q / (h + 1e-20);
                return std::sqrt(r * r * r / (9.81 * q + 1e-20));
            };
            double& upstream = zval[i - 1][j][znumber];
            const double downstream = zval[i][j][znumber];
            const double loss = std::fabs(U) * U * std::pow(n, 0.333333) /
                                (std::pow(2.0 * H, 1.333333) * 26.0 * 26.0 + 1e-30) * distance(i, j, i - 1, j);
            const double drop = upstream - downstream;
            if (drop > 0.0 && loss < drop && froude(upstream - zval[i - 1][j][1]) < 1.0 &&
                froude(downstream - zval[i][j][1]) < 1.0)
                upstream = downstream + loss;
        }
}

bool innerAlongI(const PointRange& c, int i, int j) {
    return (columnExists(c, i, j) && columnExists(c, i + 1, j)) ||
           (columnExists(c, i, j + 1) && columnExists(c, i + 1, j + 1));
}
bool innerAlongJ(const PointRange& c, int i, int j) {
    return (columnExists(c, i, j) && columnExists(c, i, j + 1)) ||
           (columnExists(c, i + 1, j) && columnExists(c, i + 1, j + 1));
}

// Passes over the points inner along i and then along j, giving each its two
// neighbours on the line and their distance.
template <class Rule>
void neighbourPasses(const GridBlock& block, Rule rule) {
    const PointRange columns = columnRange(block), points = pointRange(block);
    for (int i = std::max(block.ifirst, points.i0 + 1); i <= points.i1 && i + 1 <= G1 + 1; ++i)
        for (int j = points.j0; j <= points.j1; ++j)
            if (innerAlongI(columns, i, j))
                rule(zval[i][j][znumber], level(i - 1, j), level(i + 1, j), distance(i - 1, j, i + 1, j));
    for (int i = points.i0; i <= points.i1; ++i)
        for (int j = std::max(block.jfirst, points.j0 + 1); j <= points.j1 && j + 1 <= G1_2 + 1; ++j)
            if (innerAlongJ(columns, i, j))
                rule(zval[i][j][znumber], level(i, j - 1), level(i, j + 1), distance(i, j - 1, i, j + 1));
}

void alternatingClamp(const GridBlock& block, double factor) {
    const PointRange columns = columnRange(block), points = pointRange(block);
    for (int start : {block.ifirst, block.ifirst + 1})
        for (int i = std::max(start, points.i0 + 1); i < block.ilast && i + 1 <= G1 + 1; i += 2)
            for (int j = points.j0; j <= points.j1; ++j) {
                if (!innerAlongI(columns, i, j)) continue;
                const double a = level(i - 1, j), b = level(i + 1, j), d = distance(i - 1, j, i + 1, j);
                double& z = zval[i][j][znumber];
                z = std::clamp(z, std::min(a, b) - factor * d, std::max(a, b) + factor * d);
            }
}

}  // namespace

TfsSeriesLevels tfsSeriesLevels() {
    TfsSeriesLevels levels;
    if (TimeiCount <= 0 || !TimeiTimes || !TimeiLevel1 || !TimeiLevel2) return levels;
    const double now = stimet();
    double w = 0.0;  // weight of row k - 1
    int k = 0;
    // A single row holds its levels at every time.
    if (TimeiCount > 1) {
        k = TimeiCount - 1;
        for (int row = 1; row < TimeiCount; ++row)
            if (TimeiTimes[row] > now) {
                k = row;
                break;
            }
        w = std::max(TimeiTimes[k] - now, 0.0) / (TimeiTimes[k] - TimeiTimes[k - 1] + 1e-20);
    }
    auto interpolated = [&](const double* x) { return k > 0 ? x[k - 1] * w + x[k] * (1.0 - w) : x[0]; };
    const double outlet = OutletBedRise, inlet = InletBedRise;
    switch (F439) {
        case 0:
            levels.downstream = interpolated(TimeiLevel2);
            levels.upstream = interpolated(TimeiLevel1);
            break;
        case 2:
            levels.downstream = TimeiLevel2[0] + outlet;
            levels.upstream = TimeiLevel1[0] + inlet;
            break;
        case 3:
            levels.downstream = TimeiLevel2[0] + (outlet + inlet) * 0.5;
            levels.upstream = TimeiLevel1[0] + (outlet + inlet) * 0.5;
            break;
        case 4:
            levels.downstream = TimeiLevel2[0] + outlet + inlet;
            levels.upstream = TimeiLevel1[0] + outlet + inlet;
            break;
        default:
            levels.downstream = TimeiLevel2[0] + outlet;
            levels.upstream = interpolated(TimeiLevel1);
            break;
    }
    return levels;
}

double outletDatum() {
    const TfsSeriesLevels series = tfsSeriesLevels();
    if (series.downstream > 0.0) return series.downstream;
    if (GlobZRef < -1e10 && zval && pointInArrays(iPres, jPres)) GlobZRef = level(iPres, jPres);
    return GlobZRef;
}

void holdOutflowLevel(double z) {
    if (!zval) return;
    if (const DischargeGroup* g = firstOutflowGroup()) forBottomCorners(*g, [&](const Walk& w) { w.at(0) = z; });
}

void holdSeriesLevels() {
    if (!zval || TimeiCount <= 0) return;
    const TfsSeriesLevels levels = tfsSeriesLevels();
    if (levels.downstream > 0.0)
        if (const DischargeGroup* g = firstOutflowGroup())
            forBottomCorners(*g, [&](const Walk& w) { w.at(0) = levels.downstream; });
    if (levels.upstream > 0.0)
        for (const DischargeGroup& g : DischargeGroups)
            if (g.type == 1 && hasFaces(g)) forBottomCorners(g, [&](const Walk& w) { w.at(0) = levels.upstream; });
}

void setTfsBoundaryLevels() {
    if (!zval) return;
    const TfsSeriesLevels levels = tfsSeriesLevels();
    holdSeriesLevels();
    if (F353 < 1 || F353 > 6 || !Cxvel || !Ckdist) return;
    for (const DischargeGroup& g : DischargeGroups)
        if (hasFaces(g)) extrapolate(g, levels.upstream, levels.downstream);
}

void traceCrossContinuity() {
    if (NoBlocks < 1 || !Csurfw || !FvecX || !Cxvel) return;
    const GridBlock& block = Blocks[1];
    auto discharge = [&](int i) {
        double q = 0.0;
        for (int c = bottomCell(i, block.jfirst), n = 0; isCell(c) && n < NoCells; c = link(Ccellt, c), ++n) {
            const int f = Csurfw[c];
            if (f >= 1 && f <= NoSurfaces) q += Cxvel[c] * FvecX[f];
        }
        return q;
    };
    const int i1 = F452_3 >= 1 ? F452_3 + 1 : block.ilast / 4;
    const double q1 = discharge(i1), q2 = discharge(block.ilast / 2);
    zlog("Cross-continuity = %lf ", q1);
    zlog("%lf m3/s\n", q2);
}

void computeTfsLevelChanges(int b) {
    if (b < 1 || b > NoBlocks || b > MaxBlocks || !zval || !xval || !yval) return;
    if (!Cz || !Ckdist || !Cxvel || !Cyvel || !Croughness || !FnormX || !FnormY) return;
    if (BFroude) BFroude[0] = 0.0;
    const GridBlock& block = Blocks[b];
    switch (F178) {
        case 1: energyCap(block); break;
        case 2: frictionDrop(block); break;
        case 3:
            neighbourPasses(block, [](double& z, double a, double c, double d) { z = std::min(z, (a + c) * 0.5 + 0.1 * d); });
            break;
        case 4:
        case 5:
            neighbourPasses(block, [](double& z, double a, double c, double d) {
                z = std::clamp(z, std::min(a, c) - 0.03 * d, std::max(a, c) + 0.01 * d);
            });
            break;
        case 6: alternatingClamp(block, 0.1); break;
        case 7: alternatingClamp(block, 0.2); break;
        default: break;
    }
    if (F361 == 1) {
        const PointRange columns = columnRange(block), points = pointRange(block);
        for (int i = std::max(block.ifirst, points.i0 + 1); i <= block.ilast - 1 && i + 1 <= G1 + 1; ++i)
            for (int j = points.j0; j <= points.j1; ++j)
                if (innerAlongI(columns, i, j)) {
                    double& z = zval[i][j][znumber];
                    z = std::min(z, level(i - 1, j) + F361_2 * distance(i - 1, j, i + 1, j));
                }
    }
}

void markGroupBoundaryCorners(int i0, int i1, int j0, int j1, std::vector<char>& marks) {
    if (!zval) return;
    const int columnsJ = j1 - j0 + 1;
    const bool outflowOnly = steadyFlowStartedUp();
    for (const DischargeGroup& g : DischargeGroups) {
        if (!hasFaces(g) || (outflowOnly && g.type != 0)) continue;
        for (int n = 0; n < g.surfno && n < MaxGroupFaces; ++n) {
            GroupFace face;
            if (!groupFace(g.surf[n], face)) continue;
            Walk walks[2];
            faceWalks(face, walks);
            for (const Walk& w : walks) {
                if (w.i < i0 || w.i > i1 || w.j < j0 || w.j > j1) continue;
                const size_t k = static_cast<size_t>((w.i - i0) * columnsJ + (w.j - j0));
                if (k < marks.size()) marks[k] |= face.side == SideE || face.side == SideW ? 2 : 4;
            }
        }
    }
}

void setOutflowMinimumDepth() {
    if (!zval) return;
    if (const DischargeGroup* g = firstOutflowGroup())
        forBottomCorners(*g, [](const Walk& w) { w.at(0) = std::max(w.at(0), bedLevel(w.i, w.j) + F403_2); });
}

namespace {

// The shortest time a surface wave (celerity sqrt(g h), h the column's mean
// depth at its corners) needs to cross a column of a block whose surface
// moves, with the column's shorter side; read from the grid points, since the
// cell metrics are made only when the water flow starts. 0 when no column
// holds water.
struct WaveCrossing {
    double time = 0.0, size = 0.0, depth = 0.0;
};
WaveCrossing shortestWaveCrossing() {
    WaveCrossing shortest;
    if (!zval || !xval || !yval) return shortest;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const PointRange r = columnRange(Blocks[b]);
        for (int i = std::max(r.i0, 1); i <= r.i1; ++i)
            for (int j = std::max(r.j0, 1); j <= r.j1; ++j) {
                if (bottomCell(i, j) == 0) continue;
                const double depth = 0.25 * (level(i, j) - bedLevel(i, j) + level(i - 1, j) - bedLevel(i - 1, j) +
                                             level(i, j - 1) - bedLevel(i, j - 1) + level(i - 1, j - 1) -
                                             bedLevel(i - 1, j - 1));
                const double size = std::min(std::hypot(xval[i][j] - xval[i - 1][j], yval[i][j] - yval[i - 1][j]),
                                             std::hypot(xval[i][j] - xval[i][j - 1], yval[i][j] - yval[i][j - 1]));
                if (!(depth > 0.0) || !(size > 0.0)) continue;
                const double time = size / std::sqrt(9.81 * depth);
                if (shortest.time == 0.0 || time < shortest.time) shortest = {time, size, depth};
            }
    }
    return shortest;
}

// The columns the boundary rules reach from the inflow and the outflow
// together, and the longest run of columns along i of a moved block.
constexpr int RulesReach = 20;
int longestColumnRun() {
    int longest = 0;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const PointRange r = columnRange(Blocks[b]);
        longest = std::max(longest, r.i1 - r.i0 + 1);
    }
    return longest;
}

// The steepest bed along i of a moved block: the bed's fall between the
// first and the last point of its middle line of points over their
// distance; 0 where the grid has no bed levels yet.
double steepestBedSlope() {
    double steepest = 0.0;
    if (!zval || !xval || !yval) return steepest;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const PointRange r = pointRange(Blocks[b]);
        const int j = (r.j0 + r.j1) / 2;
        if (r.i1 <= r.i0) continue;
        const double run = std::hypot(xval[r.i1][j] - xval[r.i0][j], yval[r.i1][j] - yval[r.i0][j]);
        if (run > 0.0) steepest = std::max(steepest, std::fabs(bedLevel(r.i0, j) - bedLevel(r.i1, j)) / run);
    }
    return steepest;
}
constexpr double SteepBed = 0.0015;

// Once a steady flow has started up the inflow rule stands aside and each
// inflow column puts its change on the inflow corners (see
// steadyTrackingRules). On a channel steeper than SteepBed (0.0027, Froude
// number 0.6) that left F 36 18 with nothing to hold the inflow corners
// across the channel: their spread swung with a period of some 200 outer
// iterations and grew (3 mm at iteration 2,000, 45 mm at 2,100, 120 mm at
// 2,700), the swing reached down the channel, and the run diverged after
// 2,827 outer iterations (residual 2.3e16 in a top cell 55 m down). With the
// rule copying the first inner line to the inflow there as during the
// start-up, the spread stays at 16 mm at the inflow and under 2 mm from
// 20 m down, and the residuals keep falling. On gentler beds the rule
// stands aside as before.
bool steadyInflowRuleKept() { return steepestBedSlope() > SteepBed; }

bool hasInflowGroup() {
    for (const DischargeGroup& g : DischargeGroups)
        if (g.type == 1 && hasFaces(g)) return true;
    return false;
}

}  // namespace

std::string trackingSettingsRefusal() {
    if (F36 < 11 || F36 > 19 || F236 != 0) return {};
    char text[600] = "";
    const bool transient = F17 > 1e-8;
    const bool upstreamCornersOnly = (F179 == 1 || F179 == 2) && F179_2 == 0;
    // The other boundary rules take the inflow levels from the levels
    // downstream of them (1 to 3, 1 the default) or relax a stretch of
    // points towards them (4): on a uniform channel the tracking variants
    // diverged with them, or ended with a slope up to 9 % off. Rules 5 and 6
    // copy the first inner level to the inflow and hold the outflow level.
    if (F353 != 5 && F353 != 6)
        std::snprintf(text, sizeof text,
                      "Error in control file: F 36 %d moves the levels at the inflow and outflow by the boundary "
                      "rule of F 353, and with F 353 %d it did not settle a uniform channel (it diverged, or ended "
                      "with the wrong slope). Give F 353 5 (or 6)\n\n",
                      F36, F353);
    // Put on the upstream corners alone, the change of a time step grew
    // from step to step: on a uniform channel for the variants that take the
    // whole change, and for F 36 11, which damps it by F 175, on a lake at
    // rest, where the upstream direction is that of the round-off currents.
    // F 36 13 moves by the velocity through the surface, damped by F 175,
    // and kept both. An equal share (F 179 0) and a share by the flow
    // direction (F 179 1 1: with a time step every variant but 13 then
    // favours the downstream corners) settle a channel of 60 columns, so the
    // message offers both.
    else if (transient && F36 != 13 && upstreamCornersOnly)
        std::snprintf(text, sizeof text,
                      "Error in control file: with a time step, F 36 %d puts each column's level change on its "
                      "upstream corners only (F 179 value 2 is 0), and on a uniform channel or a lake at rest the "
                      "levels then grew without bound. Give F 179 0 (an equal share on every corner) or F 179 1 1 "
                      "(a share by the flow direction)\n\n",
                      F36);
    // A steady run has no time term to hold the levels: only the boundary
    // rules of the inflow and outflow groups do. Without either (a closed
    // basin) the column steps of the pseudo time step drove the levels
    // apart: the example basin (F 36 11) diverged after 162 outer iterations from a
    // level start, and 11 to 19 within 5 to 8 from a start tilted 2 cm with a
    // 1 cm hump, the top cells emptying until whole columns fell dry.
    else if (!transient && !hasInflowGroup() && !firstOutflowGroup())
        std::snprintf(text, sizeof text,
                      "Error in control file: in a steady run F 36 %d holds the levels only by the boundary rule of "
                      "F 353 at the inflow and outflow, and this case has no discharge group (a closed basin: no "
                      "F 237 or F 314 inflow, no outflow); there the levels ran apart and the run diverged. For a "
                      "lake use F 36 2, 7 or 8\n\n",
                      F36);
    // Steady on a steeper channel (bed slope 0.0027, the flow at Froude
    // number 0.6 against 0.4 on the example), the pseudo time steps of every
    // variant but 18 overshot: the continuity residual stayed near 3 and
    // between outer iterations 40 and 50 the levels ran away in the outflow
    // rule's reach (the largest residual four columns before the outlet). A
    // smaller share (F 175 0.05) settled 13 and 14 there, but with the
    // outlet column carrying 3.3 % more than the inflow. On a slope of 0.0014
    // 11 and 17 settled (slope 0.00142, the outlet within 0.55 %), as all
    // do on the example (0.00067). With a time step 11, 13, 15, 16, 17 and 19
    // settle the steep channel; 18 settles it steady (with the inflow rule
    // kept, see steadyInflowRuleKept).
    else if (!transient && F36 != 18 && steepestBedSlope() > SteepBed)
        std::snprintf(text, sizeof text,
                      "Error in control file: in a steady run F 36 %d diverged on a channel as steep as this one (bed "
                      "slope %.4f, above %g; it settled slopes up to 0.0014): on a slope of 0.0027 the levels "
                      "before the outlet ran away within 50 outer iterations. Use F 36 18 or F 36 2, 7 or 8, or a time "
                      "step\n\n",
                      F36, steepestBedSlope(), SteepBed);
    // A steady run reads no level series: a share of the change on the
    // downstream corners moved the outlet level with nothing to hold it, and
    // the run diverged.
    else if (!transient && !upstreamCornersOnly)
        std::snprintf(text, sizeof text,
                      "Error in control file: in a steady run F 36 %d settles a channel only with each column's "
                      "level change on its upstream corners (F 179 1 0, the default): with a share on the downstream "
                      "corners nothing holds the outlet level. Leave F 179 out, or give a time step and the outlet "
                      "level in \"timei\"\n\n",
                      F36);
    // 11, 13 and 16 move slowly with a time step (11 and 13 by the share
    // F 175 of their change), and behind the outlet the levels stay near
    // where the outflow rule lays them by the friction slope of W 1's
    // Strickler coefficient. With the default of W 1 (50), whose normal depth
    // is below the flow's, the example channel after 750 s carried only 93.4
    // to 95 % of the inflow through its last column when the rule held nine
    // lines, and still 97.8 to 98.8 % with two (the whole channel 1 % short);
    // with W 1 38.35, the flow's, every section carries it within 0.6 %.
    else if (transient && (F36 == 11 || F36 == 13 || F36 == 16) && !W1Given && hasInflowGroup())
        std::snprintf(text, sizeof text,
                      "Error in control file: with a time step, F 36 %d lays the levels behind the outlet by the "
                      "friction slope of the Strickler coefficient of W 1, and none is given (the default 50 left "
                      "the outlet of a channel 1.2 to 2.2 %% short of the inflow). Give W 1 the coefficient of the bed "
                      "(W 1 <Strickler> <discharge> <level>)\n\n",
                      F36);
    // In a time step the outflow column loses the group's discharge while
    // the flow behind it still starts up; without a level of its own the
    // outlet followed the water it lost and the run diverged.
    else if (transient && firstOutflowGroup() && tfsSeriesLevels().downstream <= 0.0)
        std::snprintf(text, sizeof text,
                      "Error in control file: with a time step, F 36 %d needs the level of the outlet: give it as "
                      "the downstream level of a time series \"timei\" (for example a row \"H 0 -1 <level>\")\n\n",
                      F36);
    // 12 moves a column only by the water its sides pass, which vanishes
    // once the flow has settled in a step: beyond the reach of the boundary
    // rules (the first ten and the last nine columns) the pattern the start
    // leaves across a channel stays. A channel of 40 columns ended 33 %
    // steep with 9 mm across, the example channel (40 columns of 5 m) with
    // 7.6 mm after 750 s (12.5 mm in steps of 0.4 s); 14 to 19 settle both.
    else if (transient && F36 == 12 && hasInflowGroup() && longestColumnRun() > RulesReach)
        std::snprintf(text, sizeof text,
                      "Error in control file: with a time step, F 36 12 moves a column only by the water its sides "
                      "pass, and the pattern the start leaves across a channel of %d columns (beyond the boundary "
                      "rules' %d) stays. Use F 36 14 to 19, or a steady run\n\n",
                      longestColumnRun(), RulesReach);
    // Each column moves explicitly by what reaches it in one step: a step
    // longer than a surface wave needs to cross a top cell amplifies every
    // disturbance from step to step (on a lake at rest the levels grew
    // without bound, on a flat bed as well).
    else if (transient) {
        const WaveCrossing wave = shortestWaveCrossing();
        if (wave.time > 0.0 && F17 > wave.time)
            std::snprintf(text, sizeof text,
                          "Error in control file: with a time step, F 36 %d moves each column's level explicitly by "
                          "what reaches it in one step, and a surface wave crosses the narrowest column (%.3g m, "
                          "%.3g m deep) in %.3g s; with a step of %g s the levels grow without bound. Give a time "
                          "step of at most %.3g s (F 33 or F 17)\n\n",
                          F36, wave.size, wave.depth, wave.time, F17, wave.time);
    }
    return text;
}
