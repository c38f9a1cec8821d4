// Face mass fluxes with the Rhie-Chow interpolation.
#include "engine/flow/kernels/surface_fluxes.h"

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/grid/block_joining.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/state/column_step_choice.h"
#include "engine/state/control_f.h"
#include "engine/state/discharge_boundary_state.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment_load.h"

namespace {

bool coupledFluxRebuildRequested = false;

// How the cell pressure differences G1, G2 of the Rhie-Chow term are formed
// where a far cell is missing.
enum class Gradient {
    Plain,       // both far cells needed, else no term
    OneSided,    // first-order one-sided difference at a missing far cell
    SecondOrder  // second-order one-sided difference at a missing far cell
};

struct Variant {
    Gradient gradient = Gradient::Plain;
    bool equalWeights = false;   // R from the plain mean of G1 and G2
    bool averageOld = true;      // F 61 averaging with the previous time step
    bool verticalRule = true;    // no term between vertically stacked cells (F 69 value 2 > 9)
    bool limit = false;          // |R| <= 0.2 |V|
    bool limitAtWedge = false;   // that limit only next to a wedge cell
    bool singleLayerRule = false;
    bool doubleAtWedge = false;  // D doubled next to a wedge cell
    bool thinSideCut = false;    // side faces lower than F 86 carry nothing
    bool density = false;        // density-pressure terms of the j and i faces
    bool level = true;           // the pressure compared with the level term (`facePressure`)
    // Settings read once per pass rather than once per face (a store into
    // Fflux may alias any double for the compiler, which then reads them
    // again for every face): the old-time averaging in force, the vertical
    // rule in force, and the Rhie-Chow factors, multiplied in their order.
    bool averageOldNow = false;
    bool verticalRuleNow = false;
    double rhieChowFactor = 0.0;
    double rhieChowScale = 0.0;
    const double* sedimentLoad = nullptr;  // sedimentLoadPressure(), read once per pass
};

// Whether the pressure holds its hydrostatic part: the W equation then
// carries the weight of the water (the cell weights of F 181 1 to 3, or the
// block weights of a slide sub-grid, which also come with F 181 above 0),
// and the weight balances the pressure's fall with depth. Otherwise (F 181 0,
// the default) the W equation has no weight and the pressure is only the
// part beyond the hydrostatic one; in a run with slides the water flow
// outside the slide sub-grid carries no weight either.
bool pressureHoldsItsWeight() {
    if (F181 <= 0) return false;
    if (F236 > 0) return SlideSubgrid != 0;
    return F181 <= 3;
}

bool chooseVariant(Variant& v) {
    v.level = pressureHoldsItsWeight();
    // The piezometric variant takes precedence over the F 113 choices; the
    // weight of its pressure (F 181 1) gives it the level term.
    if (F36 == 11) return true;
    if (F235 == 13) {
        v.doubleAtWedge = true;
        v.averageOld = false;
        v.verticalRule = false;
        return true;
    }
    if (F113 != 0 || F69_6 != 0) {
        switch (F113) {
        case 1: return true;
        case 2: v.thinSideCut = true; return true;
        case 3: v.gradient = Gradient::OneSided; return true;
        case 4: v.gradient = Gradient::OneSided; v.limit = true; return true;
        case 5:
            v.gradient = Gradient::SecondOrder;
            v.averageOld = false;
            v.singleLayerRule = true;
            return true;
        case 6: v.gradient = Gradient::SecondOrder; v.equalWeights = true; return true;
        case 7: v.equalWeights = true; v.limit = true; return true;
        case 8:
            v.equalWeights = true;
            v.limit = true;
            v.limitAtWedge = true;
            v.averageOld = false;
            v.verticalRule = false;
            return true;
        default:
            if (F69_6 >= 1) {
                v.gradient = Gradient::SecondOrder;
                v.density = true;
                return true;
            }
            return false;  // the fluxes of the range keep their values
        }
    }
    return true;
}

bool isWedge(int c) { return Ctrekant != nullptr && Ctrekant[c] > 0; }

// The pressure the Rhie-Chow term compares. Where the pressure holds its
// hydrostatic part it is the pressure plus the weight of water down to the
// cell centre (p + 9810 z), since only the rest may drive a face flux: with
// the plain pressure the term is zero in still water only where the centres
// lie evenly along a straight grid line; between columns of different cell
// counts, in layers of different thickness and along a bent bed it pushed
// water through the faces of a lake at rest, and the pressure correction
// built that up until the run diverged. Where the pressure has no
// hydrostatic part, the level term would be that same fault the other way
// round: 9810 Pa/m times the unevenness of the centres' spacing along a grid
// line. Over a thin wedge-shaped bed cell (fixed levels crossing a sloping
// bed) it drove the cells above the wedge up at metres per second in the
// first outer iteration.
double facePressure(int c, bool level) { return level ? Pres[c] + 9810.0 * Cz[c] : Pres[c]; }

// The interpolation weight of face f's first cell. A face between two cells
// of no thickness (a collapsed soil layer) has both centre distances 0: its
// cells weigh equally instead of 0/0.
inline double faceWeight(int f) {
    const double distances = Fdist1[f] + Fdist2[f];
    return distances > 0.0 ? Fdist2[f] / distances : 0.5;
}

// The weights of every face, kept while the grid stays (the grid generation,
// the face count and the distance arrays): a division per face and pass
// that gave the same quotient every time. Formed outside parallel regions
// only; a pass that finds them stale forms its own per face.
struct KeptWeights {
    bool formed = false;
    unsigned long long generation = 0;
    int surfaces = 0;
    const double* first = nullptr;
    const double* second = nullptr;
    std::vector<double> weight;
};
KeptWeights keptWeights;

const double* currentWeights() {
    const KeptWeights& k = keptWeights;
    if (k.formed && k.generation == GridGeneration.load(std::memory_order_relaxed) && k.surfaces == NoSurfaces &&
        k.first == Fdist1 && k.second == Fdist2)
        return k.weight.data();
    return nullptr;
}

const double* keepFaceWeights() {
    if (const double* w = currentWeights()) {
#ifndef NDEBUG
        // The checked builds compare with the weights formed anew: a grid
        // written without markGridChanged() stops the run here.
        for (int f = 1; f <= NoSurfaces; ++f) {
            const double now = faceWeight(f);
            if (std::memcmp(&now, &w[f], sizeof now) != 0) {
                std::fprintf(stderr, "The grid of face %d changed without markGridChanged(): its kept weight is stale\n",
                             f);
                std::abort();
            }
        }
#endif
        return w;
    }
    if (omp_in_parallel() || !Fdist1 || !Fdist2 || NoSurfaces < 1) return nullptr;
    KeptWeights& k = keptWeights;
    k.formed = false;
    k.weight.resize(static_cast<std::size_t>(NoSurfaces) + 1);
    k.weight[0] = 0.5;
    for (int f = 1; f <= NoSurfaces; ++f) k.weight[static_cast<std::size_t>(f)] = faceWeight(f);
    k.generation = GridGeneration.load(std::memory_order_relaxed);
    k.surfaces = NoSurfaces;
    k.first = Fdist1;
    k.second = Fdist2;
    k.formed = true;
    return k.weight.data();
}

// `Common` leaves out the tests of the options a variant without them (the
// default one) never takes: the same flux, without their tests per face.
// `Level` stands for v.level where `Common` holds; `weights` are the kept
// weights of the faces' first cells (faceWeight), or null to form them here.
template <bool Common, bool Level>
inline double faceFlux(int f, const Variant& v, const double* weights) {
    const int c1 = Fcell1[f];
    const int c2 = Fcell2[f];
    if (c1 == 0 || c2 == 0) return 0.0;
    const int a1 = FfarCell1[f];
    const int a2 = FfarCell2[f];
    const double w1 = weights ? weights[f] : faceWeight(f);
    const double w2 = 1.0 - w1;
    const bool level = Common ? Level : v.level;
    const double area = Farea[f];

    double u = w1 * Cxvel[c1] + w2 * Cxvel[c2];
    double vv = w1 * Cyvel[c1] + w2 * Cyvel[c2];
    double w = w1 * Czvel[c1] + w2 * Czvel[c2];
    if (!Common && v.averageOldNow) {
        u = 0.5 * (u + w1 * Cxvel_old[c1] + w2 * Cxvel_old[c2]);
        vv = 0.5 * (vv + w1 * Cyvel_old[c1] + w2 * Cyvel_old[c2]);
        w = 0.5 * (w + w1 * Czvel_old[c1] + w2 * Czvel_old[c2]);
    }
    const double velocityFlux = u * FvecX[f] + vv * FvecY[f] + w * FvecZ[f];

    double d = (w1 * CinvAp[c1] + w2 * CinvAp[c2]) * v.rhieChowFactor * v.rhieChowScale * area * area;
    if (!Common && v.doubleAtWedge && (isWedge(c1) || isWedge(c2))) d *= 2.0;

    double p1 = facePressure(c1, level);
    double p2 = facePressure(c2, level);
    double pa1 = a1 ? facePressure(a1, level) : 0.0;
    double pa2 = a2 ? facePressure(a2, level) : 0.0;
    // Between cells of one column the pressure holds the load of suspended
    // sediment (F 18, buoyancySource), which only the W equation feels.
    if (const double* load = v.sedimentLoad; load && (Ccellt[c1] == c2 || Ccellt[c2] == c1)) {
        p1 -= load[c1];
        p2 -= load[c2];
        if (a1) pa1 -= load[a1];
        if (a2) pa2 -= load[a2];
    }

    double r = 0.0;
    bool haveTerm = true;
    double g1 = 0.0, g2 = 0.0;
    switch (Common ? Gradient::Plain : v.gradient) {
    case Gradient::Plain:
        haveTerm = a1 != 0 && a2 != 0;
        if (haveTerm) {
            g1 = (p2 - pa1) / 2.0;
            g2 = (pa2 - p1) / 2.0;
        }
        break;
    case Gradient::OneSided:
        haveTerm = a1 != 0 || a2 != 0;
        g1 = a1 ? (p2 - pa1) / 2.0 : p2 - p1;
        g2 = a2 ? (pa2 - p1) / 2.0 : p2 - p1;
        break;
    case Gradient::SecondOrder:
        haveTerm = a1 != 0 || a2 != 0;
        g1 = a1 ? (p2 - pa1) / 2.0 : (4.0 * p2 - 3.0 * p1 - pa2) / 2.0;
        g2 = a2 ? (pa2 - p1) / 2.0 : (3.0 * p2 - 4.0 * p1 + pa1) / 2.0;
        break;
    }
    if (haveTerm) {
        double baroclinic = 0.0;
        if (!Common && v.density) {
            if (Ftype1[f] == 1 || Ftype2[f] == 1) {
                g1 += CbaroclinicJ[c1] / 2.0;
                g2 += CbaroclinicJ[c2] / 2.0;
                baroclinic = Fbaroclinic[f];
            } else if (Ftype1[f] == 2 || Ftype2[f] == 2) {
                g1 += CbaroclinicI[c1] / 2.0;
                g2 += CbaroclinicI[c2] / 2.0;
                baroclinic = Fbaroclinic[f];
            }
        }
        const double mean = !Common && v.equalWeights ? (g1 + g2) / 2.0 : w1 * g1 + w2 * g2;
        r = (mean - (p2 - p1) - baroclinic) * d;
    }
    if (v.verticalRuleNow && (Ftype1[f] == 5 || Ftype2[f] == 5)) r = 0.0;
    if (!Common && v.singleLayerRule && Ccellb[c1] == 0 && Ccellt[c1] == 0 && Ccellb[c2] == 0 && Ccellt[c2] == 0 &&
        (Ckdist[c2] < F94 || Ckdist[c1] < F94))
        r = 0.0;
    if (!Common && v.limit && (!v.limitAtWedge || isWedge(c1) || isWedge(c2))) {
        const double cap = 0.2 * std::fabs(velocityFlux);
        if (std::fabs(r) > cap) r = r > 0.0 ? cap : -cap;
    }
    double flux = 1000.0 * (velocityFlux + r);
    if (!Common && v.thinSideCut && Ftype1[f] <= 4 && Fheight[f] < F86) flux = 0.0;
    return flux;
}

// Sum of the fluxes of the faces `faces[first..first+n-1]` of the listed
// neighbours, or 0 when the face array is missing.
void sumMultiSide(int c, const int* counts, int* const* cells, int* ownFaces, const int* facingFaces) {
    if (counts == nullptr || cells == nullptr || cells[c] == nullptr) return;
    const int n = counts[c];
    if (n <= 0) return;
    const int first = cells[c][0];
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += Fflux[facingFaces[first + k]];
    Fflux[ownFaces[c]] = sum;
}

}  // namespace

namespace {

void fluxRange(int firstSurface, int lastSurface, const double* weights) {
    Variant v;
    if (!chooseVariant(v)) return;
    v.averageOldNow = v.averageOld && F61 > 1e-8 && Cxvel_old != nullptr;
    v.verticalRuleNow = v.verticalRule && F69_2 > 9;
    v.rhieChowFactor = RhieChowFactor;
    v.rhieChowScale = std::fabs(F21);
    v.sedimentLoad = sedimentLoadPressure();
    const bool common = v.gradient == Gradient::Plain && !v.averageOldNow && !v.doubleAtWedge && !v.density &&
                        !v.equalWeights && !v.singleLayerRule && !v.limit && !v.thinSideCut;
    if (common && v.level)
        for (int f = firstSurface; f <= lastSurface; ++f) Fflux[f] = faceFlux<true, true>(f, v, weights);
    else if (common)
        for (int f = firstSurface; f <= lastSurface; ++f) Fflux[f] = faceFlux<true, false>(f, v, weights);
    else
        for (int f = firstSurface; f <= lastSurface; ++f) Fflux[f] = faceFlux<false, false>(f, v, weights);
}

// The Rhie-Chow term of the face of a cell beside an inflow without momentum
// (F 366 1) that looks away from the inflow cell: the cell's own pressure
// difference is taken one-sided away from the inflow cell, as its momentum
// equation takes it (pressure_gradients.cpp), so that the step of pressure
// that accelerates the water entering at rest does not reach this face. For
// the plain term (the default variant); the other variants keep theirs.
void oneSidedBesideZeroMomentumInflow(int firstSurface, int lastSurface) {
    if (ZeroMomentumInflowNeighbours.empty() || CurrentLevel > 1) return;
    Variant v;
    if (!chooseVariant(v)) return;
    const bool averageOld = v.averageOld && F61 > 1e-8 && Cxvel_old != nullptr;
    const bool plain = v.gradient == Gradient::Plain && !averageOld && !v.doubleAtWedge && !v.density &&
                       !v.equalWeights && !v.singleLayerRule && !v.limit && !v.thinSideCut;
    if (!plain) return;
    for (const ZeroMomentumInflowNeighbour& z : ZeroMomentumInflowNeighbours) {
        const int c = z.cell;
        const int m = z.alongI ? Ccellw[c] : Ccells[c], p = z.alongI ? Ccelle[c] : Ccelln[c];
        const int f = m == z.inflowCell ? (z.alongI ? Csurfe[c] : Csurfn[c])
                                        : (p == z.inflowCell ? (z.alongI ? Csurfw[c] : Csurfs[c]) : 0);
        if (f < firstSurface || f > lastSurface || f < 1) continue;
        const int c1 = Fcell1[f], c2 = Fcell2[f], a1 = FfarCell1[f], a2 = FfarCell2[f];
        if (c1 == 0 || c2 == 0 || a1 == 0 || a2 == 0) continue;
        const double w1 = faceWeight(f), w2 = 1.0 - w1;
        const double area = Farea[f];
        const double d = (w1 * CinvAp[c1] + w2 * CinvAp[c2]) * RhieChowFactor * std::fabs(F21) * area * area;
        const double p1 = facePressure(c1, v.level), p2 = facePressure(c2, v.level);
        double change = 0.0;
        if (c1 == c && a1 == z.inflowCell) change = w1 * ((p2 - p1) - (p2 - facePressure(a1, v.level)) / 2.0);
        else if (c2 == c && a2 == z.inflowCell) change = w2 * ((p2 - p1) - (facePressure(a2, v.level) - p1) / 2.0);
        Fflux[f] += 1000.0 * change * d;
    }
}

}  // namespace

void computeSurfaceFluxRange(int firstSurface, int lastSurface) {
    fluxRange(firstSurface, lastSurface, currentWeights());
}

void keepSurfaceFluxWeights() { keepFaceWeights(); }

void finishSurfaceFluxes(int firstSurface, int lastSurface) {
    oneSidedBesideZeroMomentumInflow(firstSurface, lastSurface);
    // Open block edges: their exchange is carried by the listed cells' own flux.
    if (ListedFace != nullptr)
        for (int i = 1; i <= NoListedCells; ++i)
            if (ListedFace[i] > 0) Fflux[ListedFace[i]] = 0.0;

    sumJoinedFaceFluxes();

    if (F203 == 4) {
        for (int f = firstSurface; f <= lastSurface; ++f) {
            const int c1 = Fcell1[f];
            const int c2 = Fcell2[f];
            if (c1 == 0 || c2 == 0 || (Ftype1[f] != 6 && Ftype2[f] != 6)) continue;
            const double r = (Ckdist[c1] + Ckdist[c2]) / (Cidist[c1] + Cidist[c2] + Cjdist[c1] + Cjdist[c2]);
            if (r >= 0.01) continue;
            const double limit = 0.5 *
                                 (std::sqrt(Cxvel[c1] * Cxvel[c1] + Cyvel[c1] * Cyvel[c1]) +
                                  std::sqrt(Cxvel[c2] * Cxvel[c2] + Cyvel[c2] * Cyvel[c2])) *
                                 r * 1000.0 * Farea[f];
            if (Fflux[f] > limit) Fflux[f] = limit;
            if (Fflux[f] < -limit) Fflux[f] = -limit;
        }
    }

    if (columnStepAlgorithm() || F226 == 1) {
        const bool averageOld = F61 > 1e-8 && Cxvel_old != nullptr;
        for (int f = firstSurface; f <= lastSurface; ++f) {
            const int c1 = Fcell1[f];
            // Only the face under the top cell of a column carries the flux
            // of the cell below it alone: that flux moves the water surface
            // of the column. The faces further down keep the pressure
            // coupling, without which the flow field has no hold and
            // diverges; the surface itself stays closed.
            const int c2 = Fcell2[f];
            if (c1 == 0 || Csurft[c1] != f || c2 == 0 || Ccellt[c2] != 0) continue;
            double u = Cxvel[c1], v = Cyvel[c1], w = Czvel[c1];
            if (averageOld) {
                u = 0.5 * (u + Cxvel_old[c1]);
                v = 0.5 * (v + Cyvel_old[c1]);
                w = 0.5 * (w + Czvel_old[c1]);
            }
            Fflux[f] = 1000.0 * (u * FvecX[f] + v * FvecY[f] + w * FvecZ[f]);
        }
    }

    if (F348 > 0) balanceBlockInterfaceFlux();
}

bool surfaceFluxFinishingIdle() {
    const bool listedFaces = ListedFace != nullptr && NoListedCells >= 1;
    return !listedFaces && F137 <= 0 && F203 != 4 && !columnStepAlgorithm() && F226 != 1 && F348 <= 0 &&
           ZeroMomentumInflowNeighbours.empty();
}

void sumJoinedFaceFluxes() {
    if (F137 <= 0) return;
    for (int c = 1; c <= NoCells; ++c) {
        sumMultiSide(c, CmultiCountE, CmultiCellE, Csurfe, Csurfw);
        sumMultiSide(c, CmultiCountW, CmultiCellW, Csurfw, Csurfe);
        sumMultiSide(c, CmultiCountS, CmultiCellS, Csurfs, Csurfn);
        sumMultiSide(c, CmultiCountN, CmultiCellN, Csurfn, Csurfs);
    }
}

void computeSurfaceFluxes(int firstSurface, int lastSurface) {
    fluxRange(firstSurface, lastSurface, keepFaceWeights());
    finishSurfaceFluxes(firstSurface, lastSurface);
}

void computeSurfaceFluxesChunked(int firstSurface, int lastSurface) {
    const double* weights = keepFaceWeights();
    forEachChunk(firstSurface, lastSurface, parallelChunks(),
                 [weights](int, int from, int to) { fluxRange(from, to, weights); });
    finishSurfaceFluxes(firstSurface, lastSurface);
}

void requestCoupledFluxRebuild() { coupledFluxRebuildRequested = true; }

bool takeCoupledFluxRebuild() {
    const bool requested = coupledFluxRebuildRequested;
    coupledFluxRebuildRequested = false;
    return requested;
}
