// The discharge groups in the continuity defect: each group's discharge
// spread over the cells behind its faces (inflow adds, outflow subtracts,
// kg/s), by area or by a velocity profile, with the outflow options.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/pressure_correction.h"
#include "engine/state/control_f.h"
#include "engine/state/contact.h"
#include "engine/state/discharge_boundary_state.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/side_files.h"

namespace {

// The outward volume flux through face f from the velocities of its cell c,
// with `outwardShift` (m/s) added along the face's outward normal. The shift
// was once added to the x velocity: an outlet facing north or west (a channel
// turned by 90 or 180 degrees) then let no water out of still water, and a
// run under a fixed surface stopped at its first iteration with the whole
// inflow as its continuity defect.
double outwardFlux(int f, int c, double outwardShift = 0.0) {
    return -(Cxvel[c] * FvecX[f] + Cyvel[c] * FvecY[f]) * FaceSign[f] + outwardShift * std::hypot(FvecX[f], FvecY[f]);
}

// Where a group's water goes: add(s, c, w) hands the water w (kg/s) of
// entry s of the face list, whose cell is c, to the continuity defect or to
// a record of the shares.
void addToDefect(int, int c, double w) { Csource[c] += w; }

// Spreads `q` over the group's faces by the weights (one per list entry):
// each cell gets sign x q x weight / (sum + eps).
template <class Weight, class Add>
void spread(const DischargeGroup& grp, double q, double sign, double eps, Weight weight, Add add) {
    double sum = 0.0;
    for (int s = 0; s < grp.surfno; ++s)
        if (groupFaceCell(grp.surf[s]) > 0) sum += weight(s);
    for (int s = 0; s < grp.surfno; ++s) {
        const int c = groupFaceCell(grp.surf[s]);
        if (c > 0) add(s, c, sign * q * weight(s) / (sum + eps));
    }
}

// The same spreading as entries of `share` (q x weight / (sum + eps) for
// every entry with a cell, 0 for the others).
template <class Weight>
void spreadShares(const DischargeGroup& grp, double q, double eps, std::vector<double>& share, Weight weight) {
    double sum = 0.0;
    for (int s = 0; s < grp.surfno; ++s)
        if (groupFaceCell(grp.surf[s]) > 0) sum += weight(s);
    for (int s = 0; s < grp.surfno; ++s)
        if (groupFaceCell(grp.surf[s]) > 0) share[s] = q * weight(s) / (sum + eps);
}

bool surfaceTrackingRun() { return F36 == 1 || (F36 >= 15 && F36 <= 19); }

// Outflow options of the surface-tracking runs: the water (kg/s) leaving
// through each entry of the group's list; false when none applies.
bool surfaceTrackingOutflow(const DischargeGroup& grp, double current, std::vector<double>& share) {
    if (F180 == 3) {
        for (int s = 0; s < grp.surfno; ++s) {
            const int f = grp.surf[s];
            const int c = groupFaceCell(f);
            if (c < 1) continue;
            share[s] = 1000.0 * std::max(0.0, -(Cxvel[c] * FnormX[f] + Cyvel[c] * FnormY[f]) * FaceSign[f] * Farea[f]);
        }
        return true;
    }
    if (F180 != 1) return false;
    // Critical flow through the section.
    // A group without a discharge of its own scales the section by the
    // discharge it carries.
    const double qg = grp.discharge > 0.0 ? grp.discharge : current;
    if (!(qg > 0.0)) return true;  // nothing to impose
    double a = 1e-20;
    for (int s = 0; s < grp.surfno; ++s) a += Farea[grp.surf[s]];
    const int cl = groupFaceCell(grp.surf[grp.surfno - 1]);
    const int cf = groupFaceCell(grp.surf[0]);
    if (cl < 1 || cf < 1) return true;
    const double w = std::hypot(Cx[cf] - Cx[cl], Cy[cf] - Cy[cl]) + 1e-20 + Cjdist[cl] + Cjdist[cf];
    const double r = std::sqrt(9.81 * a / w) * 1000.0 / qg;
    const double q = r > 3.0 ? 1.316 * qg : r < 0.3 ? 0.74 * qg : std::pow(r, 0.25) * qg;
    for (int s = 0; s < grp.surfno; ++s) {
        const int f = grp.surf[s];
        const int c = groupFaceCell(f);
        if (c > 0) share[s] = q / a * Farea[f];
    }
    return true;
}

// Profile of an inflow group; false when none applies.
template <class Add>
bool inflowProfile(const DischargeGroup& grp, double q, Add add) {
    if (F524 == 1 && q > 0.0) {
        double zmax = -100000.0, zmin = 100000.0;
        for (int s = 0; s < grp.surfno; ++s) {
            const int c = groupFaceCell(grp.surf[s]);
            if (c < 1) continue;
            zmax = std::max(zmax, Cz[c] + Ckdist[c]);
            zmin = std::min(zmin, Cz[c] - Ckdist[c]);
        }
        const double d = zmax - zmin;
        spread(grp, q, 1.0, 1e-30, [&](int s) {
            const int f = grp.surf[s];
            const int c = groupFaceCell(f);
            const double w = d > 1e-12 ? std::min(1.0, 2.0 * (zmax - Cz[c]) / d) : 1.0;
            return w * Farea[f];
        }, add);
        return true;
    }
    if (F202 > 0 && q > 0.0) {
        double zbGroup = 100000.0;
        for (int s = 0; s < grp.surfno; ++s) {
            const int c = groupFaceCell(grp.surf[s]);
            if (c > 0 && Ccellb[c] == 0) zbGroup = std::min(zbGroup, Cz[c] - Ckdist[c]);
        }
        const bool noBedCell = zbGroup >= 100000.0;
        double zb = zbGroup;
        auto weight = [&](int c) {
            if (noBedCell) {
                int b = c;
                while (Ccellb[b] > 0) b = Ccellb[b];
                zb = Cz[b] - Ckdist[b];
            } else if (F202 == 2 && Ccellb[c] == 0) {
                zb = Cz[c] - Ckdist[c];
            }
            const double w = std::log(30.0 * (Cz[c] - zb) / std::max(F202_2, 1e-30));
            return w >= 1e-7 ? w : 1e-7;
        };
        double sum = 0.0;
        for (int s = grp.surfno - 1; s >= 0; --s) {
            const int c = groupFaceCell(grp.surf[s]);
            if (c > 0) sum += weight(c) * Farea[grp.surf[s]];
        }
        // The reference level carries over from the summing pass, as the
        // faces are visited in the same order again.
        for (int s = grp.surfno - 1; s >= 0; --s) {
            const int f = grp.surf[s];
            const int c = groupFaceCell(f);
            if (c > 0) add(s, c, q * weight(c) * Farea[f] / (sum + 1e-30));
        }
        return true;
    }
    if (F174 != 0 && CyclicProfileRead == 1) {
        spread(grp, grp.discharge, 1.0, 1e-30, [&](int s) {
            const int level = std::clamp(grp.level[s], 0, MaxLevels);
            return CyclicProfileA[level] * Farea[grp.surf[s]];
        }, add);
        return true;
    }
    return false;
}

// Group 1 following the outflow of group 2 (F 174 > 0 after F 174
// iterations); false when it does not apply.
template <class Add>
bool followOutflow(int g, const DischargeGroup& grp, Add add) {
    if (F174 <= 0 || g != 1 || grp.type != 1 || Iter <= F174 || CyclicProfileRead == 1) return false;
    const DischargeGroup& out = DischargeGroups[2];
    if (out.type != 0 || out.surfno < 1) return false;
    const int n = std::min(grp.surfno, out.surfno);
    double sum = 0.0;
    auto weight = [&](int s) {
        const int cin = groupFaceCell(grp.surf[s]);
        const int cout = groupFaceCell(out.surf[s]);
        if (cin < 1 || cout < 1) return 0.0;
        return std::max(1e-4, 0.5 * (Cxvel[cin] + Cxvel[cout])) * Farea[grp.surf[s]];
    };
    for (int s = 0; s < n; ++s) sum += weight(s);
    for (int s = 0; s < n; ++s) {
        const int c = groupFaceCell(grp.surf[s]);
        if (c > 0) add(s, c, grp.discharge * weight(s) / (sum + 1e-30));
    }
    return true;
}

double meanTop(const DischargeGroup& grp) {
    double top = 0.0;
    int n = 0;
    for (int s = 0; s < grp.surfno; ++s) {
        const int c = groupFaceCell(grp.surf[s]);
        if (c > 0 && Ccellt[c] == 0) top += Cz[c] + Ckdist[c], ++n;
    }
    return n > 0 ? top / n : 0.0;
}

// The zero-gradient outflow lets each face out what its cell's own outward
// velocity carries, scaled to the group's discharge. While that outflow is
// not yet established, as when the run starts from rest and the water next
// to the outlet still flows back, the cells' own velocities carry a small
// part of the discharge, and the scaling turned the few small outward
// velocities into the whole discharge: one cell of fifteen let out fifteen
// times its share by area, the flow beside it blew up. So while the cells
// together carry less than the share `EstablishedOutflow` of the discharge,
// each cell lets out its own outflow taken up to that share, and what is left
// leaves by area; from there on the scaling is never larger than
// 1 / EstablishedOutflow, and both rules meet where the share is reached.
// Water at rest (no outward velocity beyond the small shift that orders the
// faces then) leaves by the horizontal part of the faces' areas, whichever way they face.
// `cellOf(fine)` is the cell that takes the water of the fine cell `fine`
// (0: none); false, with `share` untouched, when the outflow is established
// or the water at rest.
constexpr double EstablishedOutflow = 0.5;
constexpr double RestShift = 1e-10;  // m/s

template <class CellOf>
bool takeNotEstablishedOutflow(const DischargeGroup& grp, double q, CellOf cellOf, std::vector<double>& share) {
    double carried = 0.0, area = 0.0;
    bool moving = false;
    for (int s = 0; s < grp.surfno; ++s) {
        const int f = grp.surf[s];
        const int fine = groupFaceCell(f);
        if (fine < 1 || cellOf(fine) < 1) continue;
        carried += std::max(0.0, outwardFlux(f, fine, RestShift));
        area += Farea[f];
        moving = moving || std::abs(outwardFlux(f, fine)) > RestShift * Farea[f];
    }
    const double scale = 1000.0 / EstablishedOutflow;
    if (!moving || !(q > scale * carried) || !(area > 0.0)) return false;
    const double byArea = (q - scale * carried) / area;
    for (int s = 0; s < grp.surfno; ++s) {
        const int f = grp.surf[s];
        const int fine = groupFaceCell(f);
        if (fine > 0 && cellOf(fine) > 0)
            share[s] = scale * std::max(0.0, outwardFlux(f, fine, RestShift)) + byArea * Farea[f];
    }
    return true;
}

// Outflow options of F 234 and the zero-gradient outflow: the water (kg/s)
// leaving through each entry of the group's list; false when none applies.
bool outflowByOption(int g, const DischargeGroup& grp, double q, double downstreamLevel, std::vector<double>& share) {
    if (F234 == 3 || F234 == 4) {
        const double v = 0.001 * q / checkedGroupArea(g);
        bool takeMax;
        if (F234 == 3) {
            const double hc = v * v / 9.81;
            double top = 0.0, bottom = 0.0;
            int nb = 0;
            for (int s = 0; s < grp.surfno; ++s) {
                const int c = groupFaceCell(grp.surf[s]);
                if (c < 1) continue;
                if (Ccellt[c] == 0) top += Cz[c] + Ckdist[c];
                if (Ccellb[c] == 0) bottom += Cz[c] - Ckdist[c], ++nb;
            }
            const double depth = nb > 0 ? (top - bottom) / nb : 0.0;
            takeMax = depth > hc;
        } else {
            takeMax = meanTop(grp) > downstreamLevel;
        }
        for (int s = 0; s < grp.surfno; ++s) {
            const int f = grp.surf[s];
            const int c = groupFaceCell(f);
            if (c < 1) continue;
            const double vout = outwardFlux(f, c) + 1e-20;
            const double vm = v * Farea[f];
            share[s] = 1000.0 * (takeMax ? std::max(vout, vm) : std::min(vout, vm));
        }
        // Each face takes the larger (or smaller) of its own outflow and its
        // share by area, so together they let out more (or less) than the
        // group's discharge wherever the outlet's velocities are not uniform:
        // continuity could then never close. On the example channel with
        // F 234 3 the velocities settled to 1e-13 while the pressure residual
        // stood at 0.195 for 6,000 outer iterations, a section 0.36 % over
        // the inflow. The faces keep their proportions and carry the
        // discharge together.
        double total = 0.0;
        for (double w : share) total += w;
        if (total > 0.0 && std::isfinite(total))
            for (double& w : share) w *= q / total;
        return true;
    }
    if (grp.zeroGradient == 1) {
        if (takeNotEstablishedOutflow(grp, q, [](int fine) { return fine; }, share)) return true;
        spreadShares(grp, q, 1e-40, share, [&](int s) {
            const int f = grp.surf[s];
            return std::max(0.0, outwardFlux(f, groupFaceCell(f), RestShift));
        });
        return true;
    }
    return false;
}

// The zero-gradient outflow takes its shares from the velocities of the
// sweep before, and the cells' velocities answer the shares: a cell given
// more of the outflow draws more water towards it and takes a still larger
// share the next time. Where the flow by the outlet is far from uniform
// (behind a dry side bar on the erosion flume with the nearest-wall epsilon:
// the bar side's outlet cells carried 0.15 m/s against 0.9 m/s beside them)
// that loop swung the bar side's share between 19 and 25 kg/s every 16 outer
// iterations, and faces whose cells turned back shut and opened with it; the
// flow never settled (bars starting at i 9 and 10: residuals 2e-2 and 4e-2
// after 3,000 outer iterations, sections 0.3 % off the inflow), where the
// outflow by area settled such bars in 800 to 1,100. Each sweep of the flow
// iteration (momentum and pressure correction, an outer iteration of a
// steady run with one inner iteration) moves the shares the part
// `OutflowRelaxation` of the way from those of the sweep before to the new
// ones, as the other lagged couplings of the iteration are relaxed: those
// bars settle in 1,000 and 900. A settled flow keeps its shares, so the
// settled state is the same (u within 7e-7 m/s on the example channel and
// on the bars that settled before).
//
// The step is taken once per sweep, however often the sweep works out the
// continuity defect (a second pressure correction, a predictor, the column
// storage): each of them relaxes from the shares the sweep started with.
// Those of a time step are the last ones of the step before: the sweeps of a
// step relax towards the step's own velocities (a fifth of the difference
// left after 20 sweeps is 1 %), so the shares follow a hydrograph, whose
// discharge they carry in every sweep; relaxing between time steps only
// would tie each step's outflow to the velocities of the steps before it. A
// run starts without shares, as does a group whose face list or grid
// changed: the first sweep takes the shares of its velocities.
constexpr double OutflowRelaxation = 0.2;

bool relaxesShares(const DischargeGroup& grp) {
    return grp.type == 0 && grp.zeroGradient == 1 && F234 != 3 && F234 != 4 &&
           !(surfaceTrackingRun() && (F180 == 1 || F180 == 3));
}

// The kept shares of group g, when they belong to its face list on this grid.
const OutflowShareMemory* keptShares(int g) {
    if (g < 0 || g >= static_cast<int>(KeptOutflowShares.size())) return nullptr;
    const DischargeGroup& grp = DischargeGroups[g];
    const OutflowShareMemory& kept = KeptOutflowShares[static_cast<std::size_t>(g)];
    if (!grp.surf || !relaxesShares(grp) || kept.cells != NoCells || kept.surfaces != NoSurfaces ||
        kept.faces.size() != static_cast<std::size_t>(std::max(0, grp.surfno)) || kept.taken.size() != kept.faces.size())
        return nullptr;
    for (std::size_t s = 0; s < kept.faces.size(); ++s)
        if (kept.faces[s] != grp.surf[s]) return nullptr;
    return &kept;
}

// The shares the continuity took out last for the discharge q (scaled to it
// where the discharge changed since); false when none are kept, or when they
// were taken for no discharge and cannot be scaled to one.
bool takenShares(int g, double q, std::vector<double>& share) {
    const OutflowShareMemory* kept = keptShares(g);
    if (!kept) return false;
    if (q != kept->discharge && !(kept->discharge > 0.0)) return false;
    share = kept->taken;
    if (q != kept->discharge)
        for (double& w : share) w *= q / kept->discharge;
    return true;
}

// The shares of the continuity: the new ones (`share`, from the velocities)
// relaxed from those the sweep started with, kept as the ones taken out.
void relaxShares(int g, double q, std::vector<double>& share) {
    const DischargeGroup& grp = DischargeGroups[g];
    const OutflowShareMemory* fitting = keptShares(g);
    if (fitting && fitting->start.size() == share.size()) {
        double sum = 0.0;
        for (std::size_t s = 0; s < share.size(); ++s) {
            share[s] = fitting->start[s] + OutflowRelaxation * (share[s] - fitting->start[s]);
            // A face that stays shut decays towards 0 without reaching it.
            if (share[s] < 1e-30) share[s] = 0.0;
            sum += share[s];
        }
        if (sum > 0.0)
            for (double& w : share) w *= q / sum;
    }
    OutflowShareMemory& kept = KeptOutflowShares[static_cast<std::size_t>(g)];
    if (!fitting) {
        kept = OutflowShareMemory{};
        kept.faces.assign(grp.surf, grp.surf + grp.surfno);
        kept.cells = NoCells;
        kept.surfaces = NoSurfaces;
    }
    kept.taken = share;
    kept.discharge = q;
}

template <class Add>
void areaRule(const DischargeGroup& grp, double q, Add add) {
    if (grp.zeroGradient != 0 && grp.type != 1) return;
    spread(grp, q, grp.type == 1 ? 1.0 : -1.0, 1e-30, [&](int s) { return Farea[grp.surf[s]]; }, add);
}

}  // namespace

void outflowFaceWater(int g, double q, double downstreamLevel, std::vector<double>& share) {
    if (takenShares(g, q, share)) return;
    outflowFaceDischarges(g, q, downstreamLevel, share);
}

void startOutflowShareSweep() {
    for (OutflowShareMemory& kept : KeptOutflowShares) kept.start = kept.taken;
}

void outflowFaceDischarges(int g, double q, double downstreamLevel, std::vector<double>& share) {
    const DischargeGroup& grp = DischargeGroups[g];
    share.assign(static_cast<std::size_t>(std::max(0, grp.surfno)), 0.0);
    if (grp.surfno < 1 || grp.surf == nullptr || grp.type != 0) return;
    if (surfaceTrackingRun() && surfaceTrackingOutflow(grp, q, share)) return;
    if (outflowByOption(g, grp, q, downstreamLevel, share)) return;
    // By area; a boundary condition other than these two takes nothing out.
    if (grp.zeroGradient != 0) return;
    spreadShares(grp, q, 1e-30, share, [&](int s) { return Farea[grp.surf[s]]; });
}

namespace {

// On a coarse level of the multilevel driver the groups' water enters and
// leaves the coarse cells that hold the faces' cells: by area, or an outflow
// with the zero-gradient flag by the outward flux of each face (the fine
// cell's velocity in the sum, the coarse cell's in the share).
void addCoarseLevelSources() {
    std::vector<double> notEstablished, taken;
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& grp = DischargeGroups[g];
        if (grp.surfno < 1 || grp.surf == nullptr) continue;
        const double q = GroupDischarge[g];
        if (grp.zeroGradient == 0 || grp.type == 1) {
            double area = 0.0;
            for (int s = 0; s < grp.surfno; ++s) area += Farea[grp.surf[s]];
            const double sign = grp.type == 1 ? 1.0 : -1.0;
            for (int s = 0; s < grp.surfno; ++s) {
                const int f = grp.surf[s];
                const int c = cellAtCurrentLevel(groupFaceCell(f));
                if (c > 0) Csource[c] += sign * q * Farea[f] / (area + 1e-30);
            }
            continue;
        }
        if (grp.type != 0) continue;
        // The shares the fine grid's continuity took out, relaxed there:
        // the coarse levels correct the fine grid's flow and take its
        // outflow as it stands, without a relaxation step of their own.
        // A face whose cell no coarse cell holds leaves its water to the
        // others, so that the level takes the whole discharge out.
        if (takenShares(g, q, taken)) {
            double held = 0.0;
            bool all = true;
            for (int s = 0; s < grp.surfno; ++s) {
                const int fine = groupFaceCell(grp.surf[s]);
                if (fine > 0 && cellAtCurrentLevel(fine) > 0)
                    held += taken[static_cast<std::size_t>(s)];
                else
                    all = all && fine < 1;
            }
            const double scale = all || !(held > 0.0) ? 1.0 : q / held;
            for (int s = 0; s < grp.surfno; ++s) {
                const int fine = groupFaceCell(grp.surf[s]);
                const int c = fine > 0 ? cellAtCurrentLevel(fine) : 0;
                if (c > 0) Csource[c] -= scale * taken[static_cast<std::size_t>(s)];
            }
            continue;
        }
        // Before the fine grid took any out, each face's share is the one
        // the fine grid gives it, from the outward flow of its own fine
        // cell, summed and distributed alike:
        // the shares add up to the discharge on every level (weights of the
        // coarse cells against a sum of the fine ones took more or less than
        // it out), and still water leaves by area as on the fine grid
        // instead of not at all.
        notEstablished.assign(static_cast<std::size_t>(grp.surfno), 0.0);
        if (takeNotEstablishedOutflow(grp, q, [](int fine) { return cellAtCurrentLevel(fine); }, notEstablished)) {
            for (int s = 0; s < grp.surfno; ++s) {
                const int fine = groupFaceCell(grp.surf[s]);
                const int c = fine > 0 ? cellAtCurrentLevel(fine) : 0;
                if (c > 0) Csource[c] -= notEstablished[static_cast<std::size_t>(s)];
            }
            continue;
        }
        auto weight = [](int f, int fine) { return std::max(0.0, outwardFlux(f, fine, RestShift)); };
        double sum = 0.0;
        for (int s = 0; s < grp.surfno; ++s) {
            const int f = grp.surf[s];
            const int fine = groupFaceCell(f);
            if (fine > 0 && cellAtCurrentLevel(fine) > 0) sum += weight(f, fine);
        }
        for (int s = 0; s < grp.surfno; ++s) {
            const int f = grp.surf[s];
            const int fine = groupFaceCell(f);
            const int c = fine > 0 ? cellAtCurrentLevel(fine) : 0;
            if (c > 0) Csource[c] -= weight(f, fine) * q / (sum + 1e-40);
        }
    }
}

}  // namespace

void addDischargeGroupSources(double downstreamLevel, GroupSourcePass pass) {
    if (CurrentLevel > 1) {
        addCoarseLevelSources();
        return;
    }
    std::vector<double> share;
    const std::size_t faces = static_cast<std::size_t>(std::max(NoSurfaces, 0)) + 1;
    if (GroupFaceWater.size() != faces) GroupFaceWater.assign(faces, 0.0);
    for (int g = 1; g <= 9; ++g)
        for (int s = 0; DischargeGroups[g].surf && s < DischargeGroups[g].surfno; ++s) {
            const int f = DischargeGroups[g].surf[s];
            if (f >= 1 && f <= NoSurfaces) GroupFaceWater[static_cast<std::size_t>(f)] = 0.0;
        }
    auto record = [](int f, double w) {
        if (f >= 1 && f <= NoSurfaces) GroupFaceWater[static_cast<std::size_t>(f)] += w;
    };
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& grp = DischargeGroups[g];
        if (grp.surfno < 1 || grp.surf == nullptr) continue;
        const double q = GroupDischarge[g];
        if (grp.type == 0) {
            // The outflow leaves the cells behind the faces; the face fluxes
            // of the boundary stay 0.
            if (pass == GroupSourcePass::Continuity) {
                outflowFaceDischarges(g, q, downstreamLevel, share);
                if (relaxesShares(grp)) relaxShares(g, q, share);
            } else {
                outflowFaceWater(g, q, downstreamLevel, share);
            }
            for (int s = 0; s < grp.surfno; ++s) {
                const int c = groupFaceCell(grp.surf[s]);
                if (c > 0) Csource[c] -= share[s], record(grp.surf[s], -share[s]);
            }
            continue;
        }
        auto add = [&](int s, int c, double w) {
            addToDefect(s, c, w);
            record(grp.surf[s], w);
        };
        if (grp.type == 1 && inflowProfile(grp, q, add)) continue;
        if (grp.type == 1 && followOutflow(g, grp, add)) continue;
        areaRule(grp, q, add);
    }
}
