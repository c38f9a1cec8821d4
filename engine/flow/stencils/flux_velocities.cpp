// Cell velocities that agree with the face fluxes (flux_velocities.h).
#include "engine/flow/stencils/flux_velocities.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/state/control_f.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"

namespace {

struct Moment {
    double x = 0.0, y = 0.0, z = 0.0, net = 0.0, through = 0.0;
    // The discharge groups' open faces of the cell, their area and its
    // moments: [0] the side faces, [1] the top and bottom ones.
    double groupArea[2] = {0.0, 0.0}, gx[2] = {0.0, 0.0}, gy[2] = {0.0, 0.0}, gz[2] = {0.0, 0.0};
};

// The faces the discharge groups list, marked by fluxCellVelocities.
std::vector<char> groupFaces;

void markGroupFaces() {
    groupFaces.assign(static_cast<std::size_t>(NoSurfaces) + 1, 0);
    for (const DischargeGroup& g : DischargeGroups) {
        if (!g.surf) continue;
        for (int k = 0; k < g.surfno; ++k)
            if (g.surf[k] >= 1 && g.surf[k] <= NoSurfaces) groupFaces[static_cast<std::size_t>(g.surf[k])] = 1;
    }
}

void addFace(int c, int f, bool side, Moment& m) {
    if (f < 1 || f > NoSurfaces) return;
    double out;
    if (Fcell1[f] == c) out = Fflux[f];
    else if (Fcell2[f] == c) out = -Fflux[f];
    else return;
    double x = 0.0, y = 0.0, z = 0.0;
    for (const int k : {Fpoint1[f], Fpoint2[f], Fpoint3[f], Fpoint4[f]}) {
        x += PointX[k];
        y += PointY[k];
        z += PointZ[k];
    }
    x = 0.25 * x - Cx[c];
    y = 0.25 * y - Cy[c];
    z = 0.25 * z - Cz[c];
    m.x += out * x;
    m.y += out * y;
    m.z += out * z;
    m.net += out;
    m.through += std::fabs(out);
    if (groupFaces[static_cast<std::size_t>(f)] && (Fcell1[f] == 0 || Fcell2[f] == 0)) {
        const double a = Farea[f];
        const int k = side ? 0 : 1;
        m.groupArea[k] += a;
        m.gx[k] += a * x;
        m.gy[k] += a * y;
        m.gz[k] += a * z;
    }
}

std::size_t at(int c) { return 3 * static_cast<std::size_t>(c); }

void fluxVelocitiesInto(std::vector<double>& into) {
    into.assign(at(NoCells + 1), 0.0);
    std::vector<double> u(static_cast<std::size_t>(NoCells) + 1), v(u.size()), w(u.size());
    fluxCellVelocities(1, NoCells, u.data(), v.data(), w.data());
    for (int c = 1; c <= NoCells; ++c) {
        into[at(c)] = u[c];
        into[at(c) + 1] = v[c];
        into[at(c) + 2] = w[c];
    }
}

void ownInto(std::vector<double>& into) {
    into.assign(at(NoCells + 1), 0.0);
    for (int c = 1; c <= NoCells; ++c) {
        into[at(c)] = Cxvel[c];
        into[at(c) + 1] = Cyvel[c];
        into[at(c) + 2] = Czvel[c];
    }
}

void intoCells(const std::vector<double>& from) {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = from[at(c)];
        Cyvel[c] = from[at(c) + 1];
        Czvel[c] = from[at(c) + 2];
    }
}

// The momentum equations' velocities while a FluxVelocitiesInTheCells lives.
std::vector<double> sessionOwn;

}  // namespace

bool fluxCellVelocitiesApply() {
    return NoCells >= 1 && Cxvel && Cyvel && Czvel && Fflux && Cvol && PointX && Fpoint1 && SlideSubgrid == 0;
}

namespace {

// 0 below `low`, 1 above `high`, a smooth cubic between.
double smoothStep(double x, double low, double high) {
    if (x <= low) return 0.0;
    if (x >= high) return 1.0;
    const double t = (x - low) / (high - low);
    return t * t * (3.0 - 2.0 * t);
}

// The largest volume of the cells across c's faces.
double largestNeighbourVolume(int c) {
    double largest = 0.0;
    for (const int f : {Csurfe[c], Csurfw[c], Csurfn[c], Csurfs[c], Csurft[c], Csurfb[c]}) {
        if (f < 1 || f > NoSurfaces) continue;
        const int n = Fcell1[f] == c ? Fcell2[f] : Fcell1[f];
        if (n >= 1 && n <= NoCells && n != c && Cvol[n] > largest) largest = Cvol[n];
    }
    return largest;
}

}  // namespace

double fluxVelocityWeight(double imbalance, double volumeRatio) {
    return (1.0 - smoothStep(imbalance, 0.02, 0.1)) * smoothStep(volumeRatio, 0.6, 0.9);
}

void fluxCellVelocities(int firstCell, int lastCell, double* u, double* v, double* w) {
    markGroupFaces();
    for (int c = firstCell; c <= lastCell; ++c) {
        u[c] = Cxvel[c];
        v[c] = Cyvel[c];
        w[c] = Czvel[c];
        if (!(Cvol[c] > 0.0)) continue;
        // A cell alone in its column (a film of a few centimetres over a bar
        // or a bank) has side neighbours as thin as itself, so the volume
        // guard below does not see it; its faces balance only loosely while
        // the film wets and dries, and the rebuilt velocity drove its k.
        if (Ccellt[c] == 0 && Ccellb[c] == 0) continue;
        // A cell of a discharge group keeps its own velocity: half of its
        // rebuilt one would be the group's water, spread over the group's
        // faces by their area, not a velocity the flow computed. On a bank
        // at the inlet (thin bed cells) that put 0.54 m/s beside the
        // momentum equations' 0.29 into the bed cell's k; there the volume
        // guard below keeps such a cell off only while a deeper column is
        // its neighbour, and with a refined block's ring beside it the run
        // stalled in a swing between two states (residual of epsilon 136).
        if (CdischargeGroup && CdischargeGroup[c] != 0) continue;
        Moment m;
        for (const int f : {Csurfe[c], Csurfw[c], Csurfn[c], Csurfs[c]}) addFace(c, f, true, m);
        for (const int f : {Csurft[c], Csurfb[c]}) addFace(c, f, false, m);
        // The water a discharge group brings in or takes out enters the
        // cell's balance as a source, not through its face flux: in a cell
        // with the group's faces but without its mark it passes those open
        // faces, spread by their area (its side faces where it lists any: a
        // river enters through its ends).
        const int k = m.groupArea[0] > 0.0 ? 0 : 1;
        double imbalance = m.net;
        if (m.groupArea[k] > 0.0) {
            const double missing = -m.net / m.groupArea[k];
            m.x += missing * m.gx[k];
            m.y += missing * m.gy[k];
            m.z += missing * m.gz[k];
            imbalance = 0.0;  // the group's water is what balances it
        }
        const double throughput = 0.5 * (m.through + std::fabs(imbalance));
        const double neighbour = largestNeighbourVolume(c);
        const double weight = fluxVelocityWeight(throughput > 0.0 ? std::fabs(imbalance) / throughput : 1.0,
                                                 neighbour > 0.0 ? Cvol[c] / neighbour : 1.0);
        if (weight <= 0.0) continue;
        const double scale = 1.0 / (1000.0 * Cvol[c]);
        u[c] += weight * (m.x * scale - u[c]);
        v[c] += weight * (m.y * scale - v[c]);
        w[c] += weight * (m.z * scale - w[c]);
    }
}

FluxVelocitiesInTheCells::FluxVelocitiesInTheCells() {
    if (!fluxCellVelocitiesApply()) return;
    ownInto(sessionOwn);
    std::vector<double> flux;
    fluxVelocitiesInto(flux);
    intoCells(flux);
    active_ = true;
}

FluxVelocitiesInTheCells::~FluxVelocitiesInTheCells() {
    if (active_) intoCells(sessionOwn);
}
