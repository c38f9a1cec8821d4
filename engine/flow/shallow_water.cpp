// Run letter L: an explicit two-step finite-volume solution of the shallow-
// water equations on the two-dimensional block, for a channel fed at its west
// end (0.22 m deep at 0.3 m/s) over a flat bed at z = 0 with a free outflow at
// its east end. The depth is carried into the grid: after every step the top
// corners of the block take the local depth and the metrics are recomputed.
#include "engine/flow/shallow_water.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/flow/depth_averaged.h"
#include "engine/flow/flow.h"
#include "engine/grid/metric.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

namespace {

constexpr double HalfG = 4.905;
constexpr double G = 9.81;
constexpr std::size_t FaceDepth = 3;  // index of the face depth in ShallowFaceE

double* h() { return ShallowState[0]; }
double* hu() { return ShallowState[1]; }
double* hv() { return ShallowState[2]; }

bool inRange(int c) { return c >= FirstCell && c <= LastCell && c > 0; }

void setCellFluxes(int c, double u, double depth) {
    ShallowFluxE[0][c] = u * depth;
    ShallowFluxE[1][c] = u * u * depth + HalfG * depth * depth;
    ShallowFluxE[2][c] = 0.0;
    ShallowFluxG[0][c] = 0.0;
    ShallowFluxG[1][c] = 0.0;
    ShallowFluxG[2][c] = HalfG * depth * depth;
}

// A depth that is not positive would divide by zero in every later step: the
// job ends there, naming the cell.
bool depthFailed(int c, double depth, int step) {
    if (depth > 0.0 && std::isfinite(depth)) return false;
    zlog("Shallow-water computation stopped: the depth of cell %d is %g m at step %d\n", c, depth, step);
    setStatusTextF(" Shallow water stopped: cell %d ran dry at step %d ", c, step);
    ErrorBreak = 1;
    return true;
}

void startValues() {
    const double depth = 2.0 * Ckdist[FirstCell];
    for (int c = FirstCell; c <= LastCell; ++c) {
        h()[c] = depth;
        hu()[c] = 0.2 * depth;
        hv()[c] = 0.0;
        setCellFluxes(c, 0.2, depth);
    }
    // The inflow column: 0.22 m deep at 0.3 m/s through its west face.
    const double q = ShallowInflowDischarge, d = ShallowInflowDepth;
    for (int c = FirstCell; c <= LastCell; ++c) {
        if (Ccellw[c] != 0) continue;
        PointZ[Cpoint5[c]] = d;
        PointZ[Cpoint8[c]] = d;
        const int w = Csurfw[c];
        ShallowFaceE[0][w] = q;
        ShallowFaceE[1][w] = q * q / d + HalfG * d * d;
        ShallowFaceE[2][w] = 0.0;
        ShallowFaceE[FaceDepth][w] = d;
        ShallowFaceG[0][w] = ShallowFaceG[1][w] = 0.0;
        ShallowFaceG[2][w] = HalfG * d * d;
        ShallowFluxE[0][c] = q;
        ShallowFluxE[1][c] = q * q / d + HalfG * d * d;
        ShallowFluxE[2][c] = 0.0;
        const int t = Csurft[c];
        FnormX[t] = 0.1;
        FnormZ[t] = 0.994987;
    }
}

void copyFace(int to, int from) {
    for (int l = 0; l < 4; ++l) ShallowFaceE[l][to] = ShallowFaceE[l][from];
    for (int l = 0; l < 3; ++l) ShallowFaceG[l][to] = ShallowFaceG[l][from];
}

void faceFluxes(double dt) {
    for (int f = FirstSurface; f <= LastSurface; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (inRange(c1) && inRange(c2)) {
            double value[3];
            const double factor = dt / (2.0 * (Fdist1[f] + Fdist2[f]));
            for (int l = 0; l < 3; ++l) {
                ShallowFaceG[l][f] = 0.5 * (ShallowFluxG[l][c1] + ShallowFluxG[l][c2]);
                const double m = 0.5 * (ShallowState[l][c1] + ShallowState[l][c2]);
                const double d = factor * (ShallowFluxE[l][c2] - ShallowFluxE[l][c1]);
                value[l] = m - limitShallowCorrection(d, m);
            }
            const double hf = value[0], huf = value[1];
            ShallowFaceE[0][f] = huf;
            ShallowFaceE[1][f] = huf * huf / hf + HalfG * hf * hf;
            ShallowFaceE[2][f] = 0.0;
            ShallowFaceE[FaceDepth][f] = hf;
            continue;
        }
        const int c = inRange(c1) ? c1 : c2;
        if (!inRange(c)) continue;
        if (f == Csurfw[c]) {
            // The inflow fixes the discharge. A channel flowing slower than
            // its waves takes only that one condition from upstream: the
            // depth that presses on the inflow face is the one the channel
            // sets in the inflow column. Fixing it as well reflects every
            // wave that comes up the channel back into the column next to
            // the inflow, where it grows from step to step until a cell runs
            // dry.
            const double q = ShallowInflowDischarge, depth = h()[c];
            ShallowFaceE[1][f] = q * q / depth + HalfG * depth * depth;
            continue;
        }
        if (f == Csurfe[c]) {
            // The outflow passes on the water that enters the outflow
            // column, which holds the column's depth. The momentum through
            // it is the column's own: the momentum that enters would leave
            // the column only the bed friction, which would stop its water
            // and with it the channel.
            copyFace(f, Csurfw[c]);
            const double depth = h()[c], discharge = hu()[c];
            ShallowFaceE[1][f] = discharge * discharge / depth + HalfG * depth * depth;
            ShallowFaceE[FaceDepth][f] = depth;
            continue;
        }
        for (int l = 0; l < 3; ++l) {
            ShallowFaceE[l][f] = ShallowFluxE[l][c] * FnormX[f];
            ShallowFaceG[l][f] = ShallowFluxG[l][c] * FnormY[f];
        }
        ShallowFaceE[FaceDepth][f] = h()[c];
    }
}

// The fluxes E and G are per metre of width. A side face's area vector over
// its wetted height (the mean level of its two upper corners over that of its
// two lower ones) is its extent across the flow, whatever the depth of the
// water that the face values carry: the water and the momentum through a
// face take the same width, so that a channel at rest stays at rest and the
// pressure of a depth h pushes with g h²/2 per metre.
// The heights are those of the geometry the area vectors were made from,
// measured whenever the metrics are: the start moves the inflow corners
// before the first metrics follow them.
std::vector<double> faceHeights;

double measuredHeight(int k) {
    double z[4] = {PointZ[Fpoint1[k]], PointZ[Fpoint2[k]], PointZ[Fpoint3[k]], PointZ[Fpoint4[k]]};
    std::sort(z, z + 4);
    return 0.5 * (z[2] + z[3] - z[0] - z[1]);
}

void measureFaceHeights() {
    faceHeights.assign(static_cast<std::size_t>(LastSurface) + 1, 0.0);
    for (int k = FirstSurface; k <= LastSurface; ++k) faceHeights[static_cast<std::size_t>(k)] = measuredHeight(k);
}

double wetHeight(int k) {
    return k >= FirstSurface && k <= LastSurface ? faceHeights[static_cast<std::size_t>(k)] : measuredHeight(k);
}

// The water volume through face k along its area vector (m³/s), and the x
// momentum through it.
double volumeFlux(int k) {
    return (ShallowFaceE[0][k] * FvecX[k] + ShallowFaceG[0][k] * FvecY[k]) / wetHeight(k);
}
double momentumFlux(int k) { return ShallowFaceE[1][k] * FvecX[k] / wetHeight(k); }

// Returns false when a cell ran dry.
bool updateCells(double dt, int step) {
    for (int c = FirstCell; c <= LastCell; ++c) {
        const double h0 = h()[c];
        const double area = FvecZ[Csurfb[c]];
        const int e = Csurfe[c], w = Csurfw[c], n = Csurfn[c], s = Csurfs[c];
        for (int k : {e, w, n, s})
            if (depthFailed(c, wetHeight(k), step)) return false;
        // Face vectors point from Fcell1 to Fcell2: out of the cell on its
        // east and north faces, into it on its west and south faces.
        const double out = volumeFlux(e) - volumeFlux(w) + volumeFlux(n) - volumeFlux(s);
        const double momentumOut = momentumFlux(e) - momentumFlux(w) + momentumFlux(n) - momentumFlux(s);
        const double depth = h0 - out * dt / area;
        double discharge = hu()[c] - momentumOut * dt / area;
        // Bed friction by the Strickler law with coefficient W 1.
        const double u0 = discharge / h0;
        discharge -= G * u0 * std::abs(u0) / (W1 * W1 * std::cbrt(h0)) * dt;
        if (depthFailed(c, depth, step)) return false;
        h()[c] = depth;
        hu()[c] = discharge;
        hv()[c] = 0.0;
        const double u = discharge / depth;
        Cxvel[c] = u;
        Cyvel[c] = 0.0;
        setCellFluxes(c, u, h0);
    }
    return true;
}

int diagonal(int viaA, int sideB, int viaB, int sideA) {
    // viaA's neighbour on side B, or viaB's neighbour on side A.
    const int* const linkB = sideB == SideS ? Ccells : sideB == SideN ? Ccelln : sideB == SideE ? Ccelle : Ccellw;
    const int* const linkA = sideA == SideS ? Ccells : sideA == SideN ? Ccelln : sideA == SideE ? Ccelle : Ccellw;
    if (inRange(viaA) && inRange(linkB[viaA])) return linkB[viaA];
    if (inRange(viaB) && inRange(linkA[viaB])) return linkA[viaB];
    return 0;
}

// The mean depth of the cells around the corner of c between its neighbours
// on sides a (north or south) and b (east or west).
double cornerDepth(int c, int sideA, int sideB) {
    const int* const linkA = sideA == SideS ? Ccells : Ccelln;
    const int* const linkB = sideB == SideE ? Ccelle : Ccellw;
    const int a = inRange(linkA[c]) ? linkA[c] : 0;
    const int b = inRange(linkB[c]) ? linkB[c] : 0;
    const int d = diagonal(a, sideB, b, sideA);
    double sum = h()[c];
    int count = 1;
    for (int x : {a, b, d})
        if (x > 0) {
            sum += h()[x];
            ++count;
        }
    return sum / count;
}

void cornerDepths() {
    for (int c = FirstCell; c <= LastCell; ++c) {
        PointZ[Cpoint5[c]] = cornerDepth(c, SideS, SideW);
        PointZ[Cpoint6[c]] = cornerDepth(c, SideS, SideE);
        PointZ[Cpoint7[c]] = cornerDepth(c, SideN, SideE);
        PointZ[Cpoint8[c]] = cornerDepth(c, SideN, SideW);
    }
    // The floors come after every mean is set: a corner shared by cells of
    // the outflow column and their west neighbours ends at the same level
    // whatever order the cells are visited in.
    int* const top[4] = {Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    for (int c = FirstCell; c <= LastCell; ++c)
        if (!inRange(Ccelle[c]))
            for (int* corner : top) PointZ[corner[c]] = std::max(PointZ[corner[c]], 0.2);
    for (int c = FirstCell; c <= LastCell; ++c)
        for (int* corner : top) PointZ[corner[c]] = std::max(PointZ[corner[c]], 0.1);
}

void boundaries() {
    for (int c = FirstCell; c <= LastCell; ++c) {
        if (Ccellw[c] == 0) {
            PointZ[Cpoint5[c]] = ShallowInflowDepth;
            PointZ[Cpoint8[c]] = ShallowInflowDepth;
        }
        for (int f : {Ccelln[c] == 0 ? Csurfn[c] : 0, Ccells[c] == 0 ? Csurfs[c] : 0})
            if (f > 0)
                for (int l = 0; l < 3; ++l) ShallowFaceG[l][f] *= FnormX[f];
    }
}

// The depth-averaged velocity of each 2-D cell goes to every cell of its 3-D
// column, as the other depth-averaged drivers hand on their solution, so
// that the result files (letter M) hold the computed flow.
void copyToColumns() {
    for (const auto& [top, cell2d] : depthAveragedColumns())
        for (int c = top, steps = 0; c >= 1 && c <= NoCells && steps < NoCells; c = Ccellb[c], ++steps) {
            Cxvel[c] = Cxvel[cell2d];
            Cyvel[c] = Cyvel[cell2d];
            Czvel[c] = 0.0;
        }
}

// The largest step the explicit scheme keeps stable on this grid: half the
// time a wave takes through the shortest cell along the channel, the wave
// running at the inflow velocity plus the celerity of the deeper of the start
// and the inflow depth. (Steps up to about 0.58 of that time hold on the
// channel; beyond it the depth oscillates from step to step until a cell runs
// dry.)
double stableShallowStep() {
    double length = 1e300;
    for (int c = FirstCell; c <= LastCell; ++c) length = std::min(length, 2.0 * Cidist[c]);
    const double depth = std::max(ShallowInflowDepth, 2.0 * Ckdist[FirstCell]);
    const double velocity = ShallowInflowDischarge / ShallowInflowDepth;
    return 0.5 * length / (velocity + std::sqrt(G * depth));
}

}  // namespace

double limitShallowCorrection(double d, double m) {
    const double bound = 0.05 * std::abs(m);
    return std::clamp(d, -bound, bound);
}

int shallowWater2D() {
    // A run that asked for the shallow-water computation and got none ends
    // as refused, not with the results of the flow it never computed.
    if (F311 == 0) {
        zlog("The F 311 data set has to be used in the control file when computing the \n");
        zlog("Shallow-Water equations\n\n");
        setStatusText(" Shallow water (letter L) needs F 311 ");
        ErrorBreak = 1;
        return 0;
    }
    if (NoBlocks < 1 || Blocks[NoBlocks].auxKind != 1) {
        zlog("Error in computation of Shallow Water Equations: 2D block not correctly made\n");
        setStatusText(" Shallow water without its 2D block ");
        ErrorBreak = 1;
        return 0;
    }
    if (ShallowState == nullptr || ShallowFluxE == nullptr || ShallowFluxG == nullptr || ShallowFaceE == nullptr ||
        ShallowFaceG == nullptr) {
        zlog("Error in computation of Shallow Water Equations: the arrays of F 311 were not made\n");
        setStatusText(" Shallow water without its arrays ");
        ErrorBreak = 1;
        return 0;
    }
    // Straight after the grid generation (letters Y L) the cells have no
    // heights yet: every depth would read 0.
    if (MetricDone == 0 && metric() != 0) {
        zlog("Shallow-water computation stopped: the grid has no valid metrics\n");
        ErrorBreak = 1;
        return 0;
    }
    const GridBlock& block = Blocks[NoBlocks];
    FirstCell = block.cellstart;
    LastCell = block.cellend;
    FirstSurface = block.firstsurface;
    LastSurface = block.lastsurface;
    if (depthFailed(FirstCell, 2.0 * Ckdist[FirstCell], 0)) return 0;
    // The depths are carried as the levels of the top corners, over a bed at
    // level 0: a bed elsewhere would turn every cell upside down.
    for (int c = FirstCell; c <= LastCell; ++c) {
        const double bed = std::max({PointZ[Cpoint1[c]], PointZ[Cpoint2[c]], PointZ[Cpoint3[c]], PointZ[Cpoint4[c]]});
        if (std::fabs(bed) > 1e-6) {
            zlog("Shallow-water computation (letter L) refused: it computes a channel with a flat bed at level 0, and "
                 "the bed of cell %d lies at %g m\n",
                 c, bed);
            setStatusText(" Shallow water needs a flat bed at level 0 ");
            ErrorBreak = 1;
            return 0;
        }
    }
    measureFaceHeights();
    startValues();

    // A step of F 17 longer than the grid keeps stable is taken as so many
    // equal shorter steps: the run covers the same time and reaches the same
    // flow instead of oscillating until a cell runs dry.
    const double stable = stableShallowStep();
    int parts = 1;
    if (F17 > stable && stable > 0.0) {
        parts = static_cast<int>(std::ceil(F17 / stable - 1e-9));
        zlog("Shallow-water computation: the time step of F 17 (%g s) is longer than this grid keeps stable (%g s); "
             "each step is taken as %d steps of %g s\n",
             F17, stable, parts, F17 / parts);
    }
    const double dt = F17 / parts;
    for (int n = 0; n < iterGlobalMax; ++n) {
        for (int part = 0; part < parts; ++part) {
            faceFluxes(dt);
            if (!updateCells(dt, n)) return 0;
            cornerDepths();
            boundaries();
            MetricDone = 0;  // the top corners moved
            if (metric() != 0) {
                // The metric has said which cell failed.
                zlog("Shallow-water computation stopped: the grid of step %d has no valid metrics\n", n);
                ErrorBreak = 1;
                return 0;
            }
            measureFaceHeights();
        }
        zlog("Iter %d\n", n);
        safePoint();
    }
    copyToColumns();
    return 0;
}
