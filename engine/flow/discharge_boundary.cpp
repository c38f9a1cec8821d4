// The discharge groups as boundary conditions of the flow equations: their
// current discharges, their marks and the inflow terms of each equation.
#include "engine/flow/discharge_boundary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/setup/region_errors.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_boundary_state.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/run_state.h"
#include "engine/state/side_files.h"
#include "engine/state/water_flow.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timei_arrays.h"


int groupFaceCell(int f) { return Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f]; }

double checkedGroupArea(int g) {
    const double area = DischargeGroups[g].area;
    if (area > 0.0) return area;
    // The boundary is formed inside parallel regions too: there the error is
    // kept for the region's end, and a unit area keeps the numbers finite
    // until then.
    fatalErrorOrKeep(2, "Discharge group %d has faces but no area\n", g);
    return 1.0;
}

namespace {

// The marks of the call in progress, (cell, mark) in the order they are set.
// Nothing reads the marks while the boundary is formed: they go into the
// array at its end (applyMarks), where they are the same as the last call's
// in most calls and need no write at all.
std::vector<std::pair<int, int>> pendingMarks;

void setMark(int c, int mark) { pendingMarks.emplace_back(c, mark); }

// The inflow faces of the call in progress that brought their mass without
// momentum, (face, cell) (F 366 1, on the fine grid).
std::vector<std::pair<int, int>> pendingZeroMomentumFaces;

bool hasFaces(int g) { return DischargeGroups[g].surfno > 0 && DischargeGroups[g].surf != nullptr; }

// Outflow groups and inflow groups with a negative discharge only carry their
// mark; an inflow group with a positive discharge gets the terms.
bool marksOutflow(int g) { return DischargeGroups[g].type == 0 || GroupDischarge[g] < 0.0; }
bool takesInflow(int g) { return DischargeGroups[g].type == 1 && GroupDischarge[g] > 0.0; }

// A face of a group's list with what its mark and inflow terms read of it:
// its cell (groupFaceCell) and, where it has one, its area, normal and sign.
struct GroupFace {
    int face = 0, cell = 0;
    int sign = 0;
    double area = 0.0, normX = 0.0, normY = 0.0;
};

#ifndef NDEBUG
// Bit for bit (a NaN area equals itself).
bool sameFace(const GroupFace& a, const GroupFace& b) {
    return a.face == b.face && a.cell == b.cell && a.sign == b.sign &&
           std::memcmp(&a.area, &b.area, sizeof a.area) == 0 && std::memcmp(&a.normX, &b.normX, sizeof a.normX) == 0 &&
           std::memcmp(&a.normY, &b.normY, sizeof a.normY) == 0;
}
#endif

GroupFace groupFaceNow(int f) {
    GroupFace face;
    face.face = f;
    face.cell = groupFaceCell(f);
    if (face.cell < 1) return face;
    face.sign = FaceSign ? FaceSign[f] : 0;
    face.area = Farea ? Farea[f] : 0.0;
    face.normX = FnormX ? FnormX[f] : 0.0;
    face.normY = FnormY ? FnormY[f] : 0.0;
    return face;
}

// The faces of each group in list order, kept while the grid (GridGeneration,
// the face arrays, the counts) and the group's list stay. The lists name
// faces spread over the face arrays: reading the cell and four face arrays of
// every face at each of the five calls per outer iteration, on one thread
// while the team waited, took most of the boundary's time (a cache miss per
// array and face).
struct KeptGroupFaces {
    GridStamp<6> grid;
    const int* list = nullptr;
    std::vector<GroupFace> faces;
};
std::array<KeptGroupFaces, 10> keptGroupFaces;

const std::vector<GroupFace>& groupFaces(int g) {
    const DischargeGroup& grp = DischargeGroups[g];
    KeptGroupFaces& k = keptGroupFaces[static_cast<std::size_t>(g)];
    const std::array<const void*, 6> arrays = {Fcell1, Fcell2, FaceSign, Farea, FnormX, FnormY};
    const std::size_t count = static_cast<std::size_t>(std::max(grp.surfno, 0));
    bool same = k.grid.current(NoCells, NoSurfaces, arrays) && k.list == grp.surf && k.faces.size() == count;
    for (std::size_t s = 0; same && s < count; ++s) same = k.faces[s].face == grp.surf[s];
    if (!same) {
        k.faces.resize(count);
        for (std::size_t s = 0; s < count; ++s) k.faces[s] = groupFaceNow(grp.surf[s]);
        k.list = grp.surf;
        k.grid.stamp(NoCells, NoSurfaces, arrays);
    }
#ifndef NDEBUG
    // Checked builds read the faces again: a grid written without
    // markGridChanged() stops the run here instead of taking old areas.
    for (std::size_t s = 0; s < count; ++s)
        if (!sameFace(groupFaceNow(grp.surf[s]), k.faces[s])) {
            std::fprintf(stderr, "Face %d of discharge group %d changed without markGridChanged()\n", grp.surf[s], g);
            std::abort();
        }
#endif
    return k.faces;
}

void markOutflow(int g) {
    for (const GroupFace& face : groupFaces(g))
        if (face.cell > 0) setMark(face.cell, -g);
}

// A group with faces: an outflow group gets its marks here; true when the
// group takes an inflow profile.
bool isInflowGroupAfterMarking(int g) {
    if (!hasFaces(g)) return false;
    if (marksOutflow(g)) {
        markOutflow(g);
        return false;
    }
    return takesInflow(g);
}

// Face f as the face arrays hold it now.
struct ListedFace {
    int f;
    int faceNumber() const { return f; }
    double area() const { return Farea[f]; }
    double normX() const { return FnormX[f]; }
    double normY() const { return FnormY[f]; }
    int sign() const { return FaceSign[f]; }
};

// A kept face.
struct KeptFace {
    const GroupFace& face;
    int faceNumber() const { return face.face; }
    double area() const { return face.area; }
    double normX() const { return face.normX; }
    double normY() const { return face.normY; }
    int sign() const { return face.sign; }
};

// The inflow terms of one face with mass flux u per area (kg/s/m2) and the
// inflow velocity vel (m/s) of the momentum equations.
template <class Face>
void addInflowTerms(int g, const Face& face, int c, double u, double vel) {
    const DischargeGroup& grp = DischargeGroups[g];
    const double a = face.area();
    Cap[c] += a * u;
    setMark(c, g);
    if (F366 == 1 && vel == 0.0 && CurrentLevel <= 1 && u > 0.0)
        pendingZeroMomentumFaces.emplace_back(face.faceNumber(), c);
    switch (Equation) {
        case EquationU: Csource[c] += u * vel * face.normX() * face.sign() * a; break;
        case EquationV: Csource[c] += u * vel * face.normY() * face.sign() * a; break;
        case EquationK: Csource[c] += grp.kInflow * u * a; break;
        case EquationEpsilon: Csource[c] += grp.epsilonInflow * u * a; break;
        default: break;
    }
}

// The velocity an inflow carries into the momentum equations: none with
// F 366 1 (the inflow brings its mass only), whatever the profile.
double inflowVelocity(double u) { return F366 == 1 ? 0.0 : 0.001 * u; }

// The extra force of F 513 on the U equation, spread over the faces of
// discharge group 1 by area, whatever the profile of the inflow.
void addGroupForce(int g, int c, double faceArea, double groupArea) {
    if (Equation == EquationU && g == 1 && std::fabs(F513) > 1e-10 && F115 == 0)
        Csource[c] += F513 * faceArea / groupArea;
}

void logProfile(double u, double zb, double vel, double a, int c) {
    zlog("Boundary condition, logarithmic inflow. uplus = %lf\n", u);
    zlog("levbed = %lf, k = %d, Vel = %lf, Area = %lf\n", zb, -1, vel, a);
    zlog("source = %lf, Equation = %d\n", Csource[c], Equation);
}

// An outflow group that has faces but no positive discharge of its own.
bool lacksOwnDischarge(int g) {
    return hasFaces(g) && DischargeGroups[g].type == 0 && !(GroupDischarge[g] >= 1e-20);
}

// The water the last surface update released from storage (kg/s): the fall
// of the columns' levels over the time between the updates. A steady run has
// no storage: its levels move towards the steady surface, not in time, and the
// interval between its updates is a sum of steps of 1e-20 s, by which the
// level change of a few millimetres became a discharge of 1e16 kg/s and the
// continuity outflow (F 287 2) diverged.
double releasedByTheSurface() {
    if (!(F17 > 1e-8)) return 0.0;
    const double dt = std::max(F17, LastSurfaceUpdateTime - PreviousSurfaceUpdateTime);
    return dt > 0.0 ? 1000.0 * GroupDepthSum / dt : 0.0;
}

// Outflow groups without a discharge of their own carry what flows in: the
// inflow groups' discharges and the water a surface change released, less the
// discharges of the outflows that have one, shared among them by area. The
// continuity defect subtracts the discharge of every group of a type other
// than 1, so that is what is taken off here too. Without this a case that
// gives only its inflow loses all of it.
void carryInflowToOutflows() {
    double lackingArea = 0.0, net = 0.0;
    for (int g = 1; g <= 9; ++g) {
        if (!hasFaces(g)) continue;
        if (lacksOwnDischarge(g)) {
            // The preparation of the flow sums the areas of the groups with
            // a discharge only; this group now has one.
            DischargeGroup& grp = DischargeGroups[g];
            if (!(grp.area > 0.0)) {
                double area = 0.0;
                for (int s = 0; s < grp.surfno; ++s)
                    if (grp.surf[s] >= 1 && grp.surf[s] <= NoSurfaces) area += Farea[grp.surf[s]];
                grp.area = area;
            }
            lackingArea += checkedGroupArea(g);
        } else {
            net += DischargeGroups[g].type == 1 ? GroupDischarge[g] : -GroupDischarge[g];
        }
    }
    if (lackingArea <= 0.0) return;
    net += releasedByTheSurface();
    const double carried = std::max(0.0, net);
    for (int g = 1; g <= 9; ++g)
        if (lacksOwnDischarge(g)) GroupDischarge[g] = carried * DischargeGroups[g].area / lackingArea;
}

void applyOutflowModes() {
    for (int g = 1; g <= 9; ++g) {
        if (!hasFaces(g) || DischargeGroups[g].type != 0) continue;
        const double c = continuityOutflow(g);
        double& q = GroupDischarge[g];
        switch (F287) {
            case 2: q = c; break;
            case 3:
            case 7: q = std::max(c, q); break;
            case 4: q = std::min(c, q); break;
            case 5:
            case 6: q = std::max(c, F287_3 * std::min(c, F287_4 * q)); break;
            default: break;
        }
    }
}

// Parabolic profile across the width, U equation only.
void parabolicProfile() {
    for (int g = 1; g <= 9; ++g) {
        if (!hasFaces(g)) continue;
        const DischargeGroup& grp = DischargeGroups[g];
        const double qa = GroupDischarge[g] / checkedGroupArea(g);
        double y0 = 1e300, y1 = -1e300;
        for (int s = 0; s < grp.surfno; ++s) {
            const int c = groupFaceCell(grp.surf[s]);
            if (c < 1) continue;
            y0 = std::min(y0, Cy[c]);
            y1 = std::max(y1, Cy[c]);
        }
        const double width = y1 - y0;
        const double x = F524_2;
        for (int s = 0; s < grp.surfno; ++s) {
            const int f = grp.surf[s];
            const int c = groupFaceCell(f);
            if (c < 1) continue;
            // A section one cell wide has no width to shape: its cells take
            // the middle of the profile.
            const double o = width > 1e-12 ? (Cy[c] - y0) / width : 0.5;
            setMark(c, grp.type == 1 ? g : -g);
            Csource[c] += qa * 0.001 * (x * o - x * o * o) * Farea[f] * qa;
            Cap[c] += Farea[f] * qa;
        }
    }
}

// Linear in height: full weight in the lower half of the section, falling to
// 0 at the top of the highest cell.
void linearHeightProfile() {
    for (int g = 1; g <= 9; ++g) {
        if (!isInflowGroupAfterMarking(g)) continue;
        const DischargeGroup& grp = DischargeGroups[g];
        double zb = 1e300, zt = -1e300;
        for (int s = 0; s < grp.surfno; ++s) {
            const int c = groupFaceCell(grp.surf[s]);
            if (c < 1) continue;
            zb = std::min(zb, Cz[c] - Ckdist[c]);
            zt = std::max(zt, Cz[c] + Ckdist[c]);
        }
        const double d = zt - zb;
        auto weight = [&](int c) { return d > 1e-12 ? std::min(1.0, 2.0 * (zt - Cz[c]) / d) : 1.0; };
        double sum = 0.0;
        for (int s = 0; s < grp.surfno; ++s) {
            const int c = groupFaceCell(grp.surf[s]);
            if (c > 0) sum += Farea[grp.surf[s]] * weight(c);
        }
        const double b = GroupDischarge[g] / (sum + 1e-30);
        int lastCell = 0, lastFace = 0;
        double lastU = 0.0, lastVel = 0.0;
        for (int s = grp.surfno - 1; s >= 0; --s) {
            const int f = grp.surf[s];
            const int c = groupFaceCell(f);
            if (c < 1) continue;
            const double u = weight(c) * b;
            const double vel = inflowVelocity(u);
            addInflowTerms(g, ListedFace{f}, c, u, vel);
            lastCell = c, lastFace = f, lastU = u, lastVel = vel;
        }
        if (Iter == 1 && F1 == 'R' && lastCell > 0) logProfile(lastU, zb, lastVel, Farea[lastFace], lastCell);
    }
}

// The uniform inflow of one inflow group with a positive discharge.
void uniformGroup(int g) {
    const double area = checkedGroupArea(g);
    const double h = GroupDischarge[g] / area;
    const double m = inflowVelocity(h);
    for (const GroupFace& face : groupFaces(g)) {
        const int c = face.cell;
        if (c < 1) continue;
        addInflowTerms(g, KeptFace{face}, c, h, m);
        addGroupForce(g, c, face.area, area);
    }
}

void uniformProfile() {
    for (int g = 1; g <= 9; ++g)
        if (isInflowGroupAfterMarking(g)) uniformGroup(g);
}

// The vertical source of F 367 in the bed cells of the grid columns (i, 2),
// i = 2..29, as far as block 1 holds them.
void verticalSource() {
    if (!(F367 > 0.0) || Equation != EquationW || zval == nullptr || NoBlocks < 1) return;
    const GridBlock& blk = Blocks[1];
    const int j = 2;
    if (j < blk.jfirst || j > blk.jlast) return;
    for (int i = std::max(2, blk.ifirst); i <= std::min(29, blk.ilast); ++i) {
        const int c = static_cast<int>(zval[i][j][0]);
        if (c >= 1 && c <= NoCells) Csource[c] += F367;
    }
}

// The steady surface-tracking algorithms (F 36 11 to 19) move the points of
// each column every iteration, and the vertical velocity answers that motion
// through its ties to the cells above and below. Where those ties are as
// strong as the central coefficient (thin cells under the nearest-wall
// epsilon), the vertical momentum and the moving surface feed each other and
// the run diverges within tens of iterations. Counting the vertical ties a
// second time in the central coefficient, with the last vertical velocity as
// their source, relaxes the vertical velocity towards its last value by the
// column's own stiffness; at convergence the two added terms cancel and the
// solution is unchanged. Runs with a time step, the coarse levels and runs
// with sand slides are left as they are.
void relaxColumnVerticalMomentum() {
    if (Equation != EquationW || F36 < 11 || F36 > 19) return;
    if (F17 > 1e-8 || F236 != 0 || CurrentLevel > 1) return;
    if (Cap == nullptr || Cat == nullptr || Cab == nullptr || Csource == nullptr || Czvel == nullptr) return;
    for (int c = 1; c <= NoCells; ++c) {
        const double ties = Cat[c] + Cab[c];
        if (!(ties > 0.0)) continue;
        Cap[c] += ties;
        Csource[c] += ties * Czvel[c];
    }
}

double columnBedLevel(int c) {
    while (Ccellb[c] > 0) c = Ccellb[c];
    return Cz[c] - Ckdist[c];
}

// Logarithmic profile from the bed level of the group (F 202 = 1) or of each
// column (F 202 = 2).
void logarithmicProfile() {
    for (int g = 1; g <= 9; ++g) {
        if (!isInflowGroupAfterMarking(g)) continue;
        const DischargeGroup& grp = DischargeGroups[g];
        double zbGroup = 100000.0;
        for (int s = 0; s < grp.surfno; ++s) {
            const int c = groupFaceCell(grp.surf[s]);
            if (c > 0 && Ccellb[c] == 0) zbGroup = std::min(zbGroup, Cz[c] - Ckdist[c]);
        }
        // A group whose lists hold no bed cell measures each face from the
        // bed of its own column, so that the logarithm stays defined.
        const bool noBedCell = zbGroup >= 100000.0;
        const double area = std::fabs(F513) > 1e-10 ? checkedGroupArea(g) : 1.0;
        auto pass = [&](bool add, double scale) {
            double zb = zbGroup, sum = 0.0, lastU = 0.0, lastVel = 0.0;
            int lastCell = 0, lastFace = 0;
            for (int s = grp.surfno - 1; s >= 0; --s) {
                const int f = grp.surf[s];
                const int c = groupFaceCell(f);
                if (c < 1) continue;
                if (noBedCell) zb = columnBedLevel(c);
                else if (F202 == 2 && Ccellb[c] == 0) zb = Cz[c] - Ckdist[c];
                double w = std::log(30.0 * (Cz[c] - zb) / std::max(F202_2, 1e-30));
                if (!(w >= 1e-7)) w = 1e-7;
                if (!add) {
                    sum += Farea[f] * w;
                    continue;
                }
                const double u = scale * w;
                const double vel = inflowVelocity(u);
                addInflowTerms(g, ListedFace{f}, c, u, vel);
                addGroupForce(g, c, Farea[f], area);
                lastCell = c, lastFace = f, lastU = u, lastVel = vel;
            }
            if (add && Iter == 1 && F1 == 'R' && lastCell > 0) logProfile(lastU, zb, lastVel, Farea[lastFace], lastCell);
            return sum;
        };
        const double sum = pass(false, 0.0);
        pass(true, GroupDischarge[g] / (sum + 1e-30));
    }
}

// The level of the cell behind entry s of a group (1 = bed cell): the group's
// level list where the grid filled it, else counted down the column.
int faceLevel(const DischargeGroup& grp, int s, int c) {
    if (grp.level && grp.level[s] > 0) return grp.level[s];
    int level = 1;
    while (Ccellb[c] > 0) c = Ccellb[c], ++level;
    return level;
}

// The mass flux per area (kg/s/m2) of an inflow group's current discharge.
double inflowPerArea(int g) { return GroupDischarge[g] / checkedGroupArea(g); }

// The profile of the "cyclic" file (or of the averaged outflow): U, k and
// epsilon of the inflow by the level of each face's cell.
void cyclicProfileInflow() {
    for (int g = 1; g <= 9; ++g) {
        if (!isInflowGroupAfterMarking(g)) continue;
        const DischargeGroup& grp = DischargeGroups[g];
        const double h = inflowPerArea(g);
        for (int s = 0; s < grp.surfno; ++s) {
            const int f = grp.surf[s];
            const int c = groupFaceCell(f);
            if (c < 1) continue;
            const int level = std::clamp(faceLevel(grp, s, c), 0, MaxLevels);
            const double a = Farea[f];
            Cap[c] += a * h;
            setMark(c, g);
            switch (Equation) {
                case EquationU: Csource[c] += CyclicProfileA[level] * h * FnormX[f] * FaceSign[f] * a; break;
                case EquationK: Csource[c] += CyclicProfileB[level] * h * a; break;
                case EquationEpsilon: Csource[c] += CyclicProfileC[level] * h * a; break;
                default: break;
            }
        }
    }
}

// Group 1 takes the velocity, k and epsilon of the outflow group 2 at the
// same place of the lists. Entries of group 1 beyond the end of group 2's
// list take their own cell's values.
void directCoupling() {
    const DischargeGroup& in = DischargeGroups[1];
    const DischargeGroup& out = DischargeGroups[2];
    const double h = GroupDischarge[1] > 0.0 ? inflowPerArea(1) : 0.0;
    for (int m = 0; m < in.surfno; ++m) {
        const int f = in.surf[m];
        const int a = groupFaceCell(f);
        if (a < 1) continue;
        int b = m < out.surfno && out.surf ? groupFaceCell(out.surf[m]) : 0;
        if (b > 0) setMark(b, -2);
        if (b < 1) b = a;
        setMark(a, 1);
        const double area = Farea[f];
        Cap[a] += area * h;
        switch (Equation) {
            case EquationK: Csource[a] += 0.5 * (Ckinen[a] + Ckinen[b]) * h * area; break;
            case EquationEpsilon: Csource[a] += 0.5 * (Cepsilon[a] + Cepsilon[b]) * h * area; break;
            case EquationU: Csource[a] += 0.5 * (Cxvel[a] + Cxvel[b]) * h * FnormX[f] * FaceSign[f] * area; break;
            default: break;
        }
    }
}

// The averaging pass: U, k and epsilon of the outflow group 2 averaged per
// cell level into the profile the inflow takes afterwards.
void averageOutflowSection() {
    const DischargeGroup& out = DischargeGroups[2];
    const int levels = std::min(znumber + 1, MaxLevels);
    std::vector<double> u(levels + 1, 0.0), k(levels + 1, 0.0), e(levels + 1, 0.0);
    std::vector<int> n(levels + 1, 0);
    for (int s = 0; hasFaces(2) && s < out.surfno; ++s) {
        const int c = groupFaceCell(out.surf[s]);
        if (c < 1) continue;
        const int level = faceLevel(out, s, c);
        if (level < 1 || level > levels) continue;
        u[level] += Cxvel[c];
        k[level] += Ckinen[c];
        e[level] += Cepsilon[c];
        ++n[level];
    }
    for (int level = 0; level <= levels; ++level) {
        // A level the section does not reach keeps no value.
        const double w = n[level] > 0 ? 1.0 / n[level] : 0.0;
        CyclicProfileA[level] = u[level] * w;
        CyclicProfileB[level] = k[level] * w;
        CyclicProfileC[level] = e[level] * w;
    }
    zlog("Cyclic values, stimet = %lf\n", stimet());
    for (int level = 1; level <= levels; ++level)
        zlog("U, K, E (%d) = %lf %lf %lf\n", level, CyclicProfileA[level], CyclicProfileB[level],
             CyclicProfileC[level]);
}

double largestResidual() {
    double r = 0.0;
    for (int eq = 1; eq <= 6; ++eq) r = std::max(r, maxResidual(eq));
    return r;
}

// The cyclic forms of F 174; true when one of them gave the inflow.
bool cyclicInflow() {
    if (F174 < 0 && CyclicProfileRead == 0 && CyclicPasses < -F174 && Equation == EquationU &&
        largestResidual() < 0.01) {
        averageOutflowSection();
        ++CyclicPasses;
        CyclicAveraged = 1;
    }
    if (F174 == 0) return false;
    const DischargeGroup& in = DischargeGroups[1];
    const DischargeGroup& out = DischargeGroups[2];
    if (in.type == 1 && out.type == 0 && hasFaces(1) && Iter > F174 && CyclicProfileRead == 0 &&
        CyclicAveraged == 0) {
        directCoupling();
        return true;
    }
    // The averaged profile feeds the inflow of F 174 below 0 once it exists.
    const bool profile = F174 > 0 ? (ResultRead == 1 || CyclicProfileRead == 1 || CyclicAveraged == 1)
                                  : CyclicAveraged == 1;
    if (profile && CurrentLevel <= 1) {
        cyclicProfileInflow();
        return true;
    }
    return false;
}

// The "inflow" file gives group 1 its profile of U, V, k and epsilon, one
// file column per grid column of the group (from 2 on) and one file level per
// cell level. The other inflow groups keep the uniform inflow.
void inflowFileProfile() {
    for (int g = 1; g <= 9; ++g) {
        if (!isInflowGroupAfterMarking(g)) continue;
        if (g != 1) {
            uniformGroup(g);
            continue;
        }
        const DischargeGroup& grp = DischargeGroups[1];
        const double h = inflowPerArea(1);
        int column = 1;
        for (int s = 0; s < grp.surfno; ++s) {
            const int f = grp.surf[s];
            const int c = groupFaceCell(f);
            if (c < 1) continue;
            if (Ccellt[c] == 0) ++column;
            if (column > InflowMaxI || column >= InflowRows) break;
            Cap[c] += Farea[f] * h;
            setMark(c, 1);
            const int level = faceLevel(grp, s, c) + 1;
            if (level > InflowMaxJ || level >= InflowColumns) continue;
            switch (Equation) {
                case EquationU: Csource[c] += InflowValue1[column][level] * h * FvecX[f] * FaceSign[f]; break;
                case EquationV: Csource[c] += InflowValue2[column][level] * h * FvecY[f] * FaceSign[f]; break;
                case EquationK: Csource[c] += InflowValue4[column][level] * h * Farea[f]; break;
                case EquationEpsilon: Csource[c] += InflowValue5[column][level] * h * Farea[f]; break;
                default: break;
            }
        }
    }
}

// The uniform inflow on a coarse level of the multilevel driver.
void coarseLevelInflow() {
    for (int g = 1; g <= 9; ++g) {
        if (!isInflowGroupAfterMarking(g)) continue;
        const DischargeGroup& grp = DischargeGroups[g];
        const double h = inflowPerArea(g);
        for (int s = 0; s < grp.surfno; ++s) {
            const int f = grp.surf[s];
            const int c = cellAtCurrentLevel(groupFaceCell(f));
            if (c < 1) continue;
            addInflowTerms(g, ListedFace{f}, c, h, inflowVelocity(h));
        }
    }
}

}  // namespace

int cellAtCurrentLevel(int c) {
    for (int l = 1; l < CurrentLevel && c > 0; ++l) {
        if (!CoarseCells || c > NoCells || !CoarseCells[c]) return 0;
        c = CoarseCells[c][0];
    }
    return c >= 1 && c <= NoCells ? c : 0;
}

void setGroupDischargesAt(double time) {
    int row = 0;
    double w = 0.0;
    if (TimeSeriesOn && TimeiDischarge != nullptr && timeiInterpolation(time, row, w)) {
        for (int g = 1; g <= 9; ++g) {
            if (!hasFaces(g) && g > 2) continue;
            const double q = w * TimeiDischarge[row - 1][g] + (1.0 - w) * TimeiDischarge[row][g];
            GroupDischarge[g] = 1000.0 * q;
            if (F1 == 'H' && Equation == EquationU)
                zlog("Discharge for group %d = %lf, stimet = %lf\n", g, 1000.0 * q, time);
            // The group's own discharge is kept in kg/s like every other.
            if (F435 == 1) DischargeGroups[g].discharge = 1000.0 * q;
        }
        Discharge = GroupDischarge[1];
        return;
    }
    for (int g = 1; g <= 9; ++g) GroupDischarge[g] = DischargeGroups[g].discharge;
    Discharge = GroupDischarge[1];
}

double continuityOutflow(int g) {
    double sum = 0.0;
    for (int j = 1; j <= 9; ++j) {
        if (j == g) continue;
        const bool subtract = j <= NoG7Records && j <= G7Capacity && G7Records[j].ints[0] != 0;
        sum += subtract ? -GroupDischarge[j] : GroupDischarge[j];
    }
    return std::max(0.0, releasedByTheSurface() + sum);
}

void applyOutflowDischarges() {
    carryInflowToOutflows();
    applyOutflowModes();
}

namespace {

// The marks of this call in place of the last call's. Where the last call set
// its marks in the same array and nothing else wrote marks since, the array
// holds those and zero elsewhere: the same marks in the same order leave it
// as it is, others clear the last call's cells only. A clear of every cell
// wrote the whole array five times per outer iteration, on one thread while
// the team waited (about 50 microseconds each on 96,000 cells); it remains
// for a first call, a new array or cell count and marks written elsewhere,
// through a local pointer and count (a loop storing through the global
// pointer has to read NoCells again after every store, as an int store may
// change it, which kept it from becoming one block clear).
void applyMarks() {
    int* const marks = CdischargeGroup;
    const int cells = NoCells;
    DischargeMarkCells& last = LastDischargeMarks;
    if (last.known && last.array == marks && last.cellCount == cells) {
        if (pendingMarks != last.marks) {
            for (const auto& [c, mark] : last.marks) marks[c] = 0;
            for (const auto& [c, mark] : pendingMarks) marks[c] = mark;
        }
    } else {
        if (cells >= 1) std::fill(marks + 1, marks + cells + 1, 0);
        for (const auto& [c, mark] : pendingMarks) marks[c] = mark;
    }
#ifndef NDEBUG
    // Checked builds compare every cell: a mark written elsewhere without
    // forgetDischargeMarkCells would stay.
    std::vector<int> expected(static_cast<std::size_t>(std::max(cells, 0)) + 1, 0);
    for (const auto& [c, mark] : pendingMarks)
        if (c >= 1 && c <= cells) expected[static_cast<std::size_t>(c)] = mark;
    for (int c = 1; c <= cells; ++c)
        if (marks[c] != expected[static_cast<std::size_t>(c)]) {
            std::fprintf(stderr, "Discharge mark %d of cell %d was set without forgetDischargeMarkCells\n", marks[c],
                         c);
            std::abort();
        }
#endif
    last.array = marks;
    last.cellCount = cells;
    last.known = true;
    last.marks.swap(pendingMarks);
    pendingMarks.clear();
}

// The neighbours beyond the cells whose inflow came without momentum, from
// this call's faces. An inflow cell's neighbour across from the inflow face
// (along the i lines for an e or w face, along j for an n or s face) that is
// not itself an inflow cell. The kept list changes only where the faces do:
// the momentum steps read it.
void keepZeroMomentumNeighbours() {
    std::vector<ZeroMomentumInflowNeighbour> list;
    if (!pendingZeroMomentumFaces.empty()) {
        std::vector<int> inflowCells;
        for (const auto& [c, mark] : pendingMarks)
            if (mark > 0) inflowCells.push_back(c);
        std::sort(inflowCells.begin(), inflowCells.end());
        auto isInflowCell = [&](int c) { return std::binary_search(inflowCells.begin(), inflowCells.end(), c); };
        for (const auto& [f, c] : pendingZeroMomentumFaces) {
            int d = 0;
            bool alongI = true;
            if (Csurfw[c] == f) d = Ccelle[c];
            else if (Csurfe[c] == f) d = Ccellw[c];
            else if (Csurfs[c] == f) d = Ccelln[c], alongI = false;
            else if (Csurfn[c] == f) d = Ccells[c], alongI = false;
            if (d < 1 || d > NoCells || isInflowCell(d)) continue;
            list.push_back({d, c, alongI});
        }
    }
    pendingZeroMomentumFaces.clear();
    auto same = [](const ZeroMomentumInflowNeighbour& a, const ZeroMomentumInflowNeighbour& b) {
        return a.cell == b.cell && a.inflowCell == b.inflowCell && a.alongI == b.alongI;
    };
    if (!std::equal(list.begin(), list.end(), ZeroMomentumInflowNeighbours.begin(), ZeroMomentumInflowNeighbours.end(),
                    same))
        ZeroMomentumInflowNeighbours.swap(list);
}

}  // namespace

void setDischargeBoundary() {
    setGroupDischargesAt(stimet());
    applyOutflowDischarges();
    if (CdischargeGroup == nullptr) return;
    pendingMarks.clear();
    if (cyclicInflow()) {
    } else if (InflowMaxI > 0) {
        inflowFileProfile();
    } else if (CurrentLevel > 1) {
    } else if (F524 == 2 && Equation == EquationU) {
        parabolicProfile();
    } else if (F524 == 1) {
        linearHeightProfile();
    } else if (F202 == 0) {
        // With F 174 the uniform inflow holds until the coupling to the
        // outflow starts (after iteration F 174, so that iteration F 174
        // itself keeps an inflow), and wherever no cyclic form applies: the
        // groups' water is never left without its inflow terms.
        uniformProfile();
    }
    verticalSource();
    relaxColumnVerticalMomentum();
    if (CurrentLevel <= 1 && F202 > 0 && F174 == 0) logarithmicProfile();
    if (CurrentLevel > 1) coarseLevelInflow();
    // The coarse levels keep the fine grid's list.
    if (CurrentLevel <= 1) keepZeroMomentumNeighbours();
    pendingZeroMomentumFaces.clear();
    applyMarks();
}

void dischargeBoundaryFast() {
    if (!CdischargeGroup) return;
    pendingMarks.clear();
    double* cap[5] = {};
    for (int r = 0; r < 5; ++r) cap[r] = FiveInvCap ? FiveInvCap[r] : nullptr;
    const bool rows = cap[0] && cap[1] && cap[2] && cap[3] && cap[4] && Csourcem && Csourcem[0] && Csourcem[1] &&
                      Csourcem[3] && Csourcem[4];
    if (!rows) {
        applyMarks();
        logMissingArraysOnce("The inflow terms of the five-variable solver");
        return;
    }
    int row = 0;
    double w = 0.0;
    const bool series = TimeSeriesOn && TimeiDischarge != nullptr && timeiInterpolation(stimet(), row, w);
    for (int g = 1; g <= 9; ++g) {
        if (!hasFaces(g)) continue;
        const DischargeGroup& grp = DischargeGroups[g];
        if (grp.type == 0) {
            markOutflow(g);
            continue;
        }
        if (grp.type != 1) continue;
        // The discharge in kg/s: the group's own, or the series (m3/s) at
        // the current time; a negative series value falls back on the
        // group's own discharge.
        double q = grp.discharge;
        if (series) {
            const double qs = w * TimeiDischarge[row - 1][g] + (1.0 - w) * TimeiDischarge[row][g];
            q = qs >= 0.0 ? 1000.0 * qs : grp.discharge;
        }
        if (!(q > 0.0)) continue;
        const double h = q / checkedGroupArea(g);
        const double m = 0.001 * h;
        for (int s = 0; s < grp.surfno; ++s) {
            const int f = grp.surf[s];
            const int c = groupFaceCell(f);
            if (c < 1) continue;
            const double a = Farea[f];
            for (int r = 0; r < 5; ++r) cap[r][c] += a * h;
            setMark(c, g);
            Csourcem[0][c] += FnormX[f] * m * h * FaceSign[f] * a;
            Csourcem[1][c] += FnormY[f] * m * h * FaceSign[f] * a;
            Csourcem[3][c] += grp.kInflow * h * a;
            Csourcem[4][c] += grp.epsilonInflow * h * a;
        }
    }
    applyMarks();
}
