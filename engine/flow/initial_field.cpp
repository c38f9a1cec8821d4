// The preparation of a water-flow computation: group areas, inflow
// turbulence, residual references, relaxation factors, the start fields of a
// fresh start, the scalar profiles and the roughness.
#include <algorithm>
#include <cmath>

#include "engine/flow/eddy_viscosity.h"
#include "engine/flow/flow.h"
#include "engine/flow/pressure_gradients.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "engine/state/water_flow.h"

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }

// The running sums of the residual references and the start turbulence.
struct InflowReferences {
    double continuity = 10.0;  // S: kg/s
    double momentum = 0.1;     // M: kg m/s2
    double k = 0.0;
    double epsilon = 0.0;
};

void sumGroupAreas() {
    for (DischargeGroup& group : DischargeGroups) {
        if (std::fabs(group.discharge) <= 1e-20) continue;
        double area = 0.0;
        if (group.surf && Farea)
            for (int n = 0; n < std::min(group.surfno, MaxGroupFaces); ++n) {
                const int f = group.surf[n];
                if (f >= 1 && f <= NoSurfaces) area += Farea[f];
            }
        group.area = area;
    }
}

void inflowTurbulence(InflowReferences& ref) {
    const bool computed = F200 == 0;
    if (F308 == 0) {
        for (DischargeGroup& group : DischargeGroups) {
            const double q = group.discharge;
            if (group.type != 1 || std::fabs(q) <= 1e-20) continue;
            const double v = q * 0.001 / (group.area + 1e-5);
            ref.continuity += q;
            ref.momentum += q * v;
            if (computed) {
                ref.k = std::max(1e-6, 0.0025 * v * v);
                ref.epsilon = 0.8 * ref.k * std::sqrt(ref.k / (group.area + 1e-10));
            }
            group.kInflow = ref.k;
            group.epsilonInflow = ref.epsilon;
            ResidualScale[EquationK] = ref.continuity * ref.k;
            ResidualScale[EquationEpsilon] = ref.continuity * ref.epsilon;
        }
        return;
    }
    // A partitioned run counts its first group only.
    DischargeGroup& first = DischargeGroups[1];
    ref.continuity = ref.momentum = first.discharge;
    if (computed) ref.k = ref.epsilon = 0.01;
    first.kInflow = ref.k;
    first.epsilonInflow = ref.epsilon;
    ResidualScale[EquationK] = ref.continuity * ref.k;
    ResidualScale[EquationEpsilon] = ref.continuity * ref.epsilon;
}

// The area of the water surface: the top faces of the cells without a cell
// above.
double surfaceArea() {
    double area = 0.0;
    if (!Csurft || !Farea) return area;
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellt[c] != 0) continue;
        const int f = Csurft[c];
        if (f >= 1 && f <= NoSurfaces) area += Farea[f];
    }
    return area;
}

void windReferences(InflowReferences& ref) {
    const double w = F52;
    if (w <= 1e-10) return;
    const double area = surfaceArea();
    const bool computed = F200 == 0;
    if (w > 1e-5) {
        const double t = w * w * 0.001 * 1000.0 * area;
        ref.momentum += t;
        ref.continuity += 0.1 * t;
        if (computed) {
            ref.k = 0.0033333 * std::pow(std::fabs(w), 2.5) * 1.2 * 0.5 * 0.001;
            const double halfHeight = NoCells >= 1 && Ckdist ? Ckdist[1] : 0.0;
            ref.epsilon = 0.164317 * std::sqrt(ref.k) * 2.5 / (halfHeight + 1e-20);
        }
        ResidualScale[EquationK] = ref.continuity * ref.k;
        ResidualScale[EquationEpsilon] = ref.continuity * ref.epsilon;
        return;
    }
    const double t = 0.0001 * area;
    ref.momentum += t;
    ref.continuity += 0.1 * t;
    if (computed) {
        ref.k = 1.9999800000000003e-11;
        ref.epsilon = 3.599928000360001e-17;
    }
    ResidualScale[EquationK] = ResidualScale[EquationEpsilon] = 0.0001 * ref.continuity;
}

// The start values of a fresh start.
void startFields(const InflowReferences& ref) {
    if (NoG18Records == 0)
        for (int c = 0; c <= NoCells; ++c) {
            CinvAp[c] = Pres[c] = Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
            Ckinen[c] = ref.k;
            Cepsilon[c] = ref.epsilon;
            if (Cconc) Cconc[0][c] = 0.0;
            if (F71 == 5 && Cdamping) Cdamping[c] = 1.0;
        }

    // Hydrostatic start pressure: down each column from its top cell, where
    // the W equation carries the weight that balances it. Without a weight
    // the pressure is only the part beyond the hydrostatic one.
    if (hydrostaticStartHeld())
        for (int top = 1; top <= NoCells; ++top) {
            if (Ccellt[top] != 0) continue;
            double s = 0.0;
            for (int c = top, steps = 0; isCell(c) && steps < NoCells; c = Ccellb[c], ++steps) {
                s += Ckdist[c];
                Pres[c] = 9810.0 * s;
                s += Ckdist[c];
            }
        }

    // The soil block: the pressure of the water column above it added down
    // each of its columns.
    int soil = 0;
    if (F236 >= 2 && NoBlocks >= 2 && Blocks[2].soilBlock > 0) soil = 2;
    else if (F236 == 1 && NoBlocks >= 1) soil = 1;
    if (soil) {
        const int first = std::max(Blocks[soil].cellstart, 1), last = std::min(Blocks[soil].cellend, NoCells);
        for (int top = first; top <= last; ++top) {
            if (Ccellt[top] >= first) continue;
            double s = 0.0;
            for (int c = top, steps = 0; c >= first && c <= last && steps < NoCells; c = Ccellb[c], ++steps) {
                s += Ckdist[c];
                Pres[c] += 9810.0 * s;
                s += Ckdist[c];
            }
        }
    }

    // G 18 lines, each in turn: the last one holds, and a line without a
    // positive pressure leaves the pressure to the lines before it.
    for (int n = 1; n <= std::min(NoG18Records, G18Capacity); ++n) {
        const G18Record& line = G18Records[n];
        for (int c = 0; c <= NoCells; ++c) {
            CinvAp[c] = 0.0;
            if (Cconc) Cconc[0][c] = 0.0;
            Cxvel[c] = line.u;
            Cyvel[c] = line.v;
            Czvel[c] = line.w;
            Ckinen[c] = line.k;
            Cepsilon[c] = line.epsilon;
            if (line.p > 0.0) Pres[c] = line.p;
        }
    }
}

// The value of a profile of `count` pairs (level, value), from the top down,
// at level z. Above the first level a cell takes the first value, below the
// last level the last value.
double profileValue(const double (*pairs)[2], int count, double z) {
    if (count < 1) return 0.0;
    if (z >= pairs[0][0]) return pairs[0][1];
    for (int n = 0; n + 1 < count; ++n) {
        const double z1 = pairs[n][0], z2 = pairs[n + 1][0];
        if (z1 > z && z >= z2) {
            const double r = (z1 - z) / (z1 - z2 + 1e-20);
            return pairs[n + 1][1] * r + pairs[n][1] * (1.0 - r);
        }
    }
    return pairs[count - 1][1];
}

bool scalarRow(int row) { return Ccomp && row >= 0 && row < F50; }

void scalarProfiles() {
    if (F67 == 1 && G40 > 0 && F69_7 == 0 && scalarRow(0))
        for (int c = 1; c <= NoCells; ++c) Ccomp[0][c] = profileValue(G40_3, std::min(G40, ProfilePairs), Cz[c]);

    for (int n = 0; n < std::min(NoG41, G41Capacity); ++n) {
        const int row = G41[n];
        if (!scalarRow(row)) continue;
        const int count = std::min(G41_2[n], ProfilePairs);
        const bool old = F17 > 1e-8 && Ccomp_old;
        for (int c = 1; c <= NoCells; ++c) {
            Ccomp[row][c] = profileValue(G41_3[n], count, Cz[c]);
            if (old) Ccomp_old[row][c] = Ccomp[row][c];
        }
    }

    if (F67 == 1 && F69_7 == 1 && scalarRow(0))
        for (int b = 1; b <= NoBlocks; ++b) {
            const int first = Blocks[b].cellstart, last = Blocks[b].cellend;
            for (int c = std::max(first, 1); c <= std::min(last, NoCells); ++c)
                Ccomp[0][c] = c <= first + (last - first) / 2 ? 10.0 : 20.0;
        }
    if (F69_7 == 2 && scalarRow(0))
        for (int c = 1; c <= NoCells; ++c) Ccomp[0][c] = W1_3 - Cz[c] <= 2.0 ? 20.0 : 10.0;
}

int bottomCellOf(int i, int j) {
    if (!zval || i < 0 || i > G1 + 1 || j < 0 || j > G1_2 + 1) return 0;
    const double z0 = zval[i][j][0];
    return z0 >= 1.0 && z0 < NoCells + 1.0 ? static_cast<int>(z0) : 0;
}

void roughness(bool freshStart) {
    double ks = F16;
    if (ks < 0.0) ks = W1 > 0.0 ? std::pow(26.0 / W1, 6.0) : 0.0;
    ks = std::max(ks, 1e-5);
    F16 = ks;
    for (int c = 1; c <= NoCells; ++c) Croughness[c] = ks;

    if (!freshStart && F90 >= 2 && F90 <= 6 && Broughness && Bcell)
        for (int b = 1; b <= NoBedCells; ++b) {
            const int c = Bcell[b];
            if (Broughness[b] > 1e-10 && isCell(c)) Croughness[c] = Broughness[b];
        }

    if (F90 == 1 && BedRoughness)
        for (int i = 2; i <= G1; ++i)
            for (int j = 2; j <= G1_2; ++j) {
                const int c = bottomCellOf(i, j);
                if (!c) continue;
                Croughness[c] = BedRoughness[i][j];
                const int b = pointbed ? pointbed[i][j] : 0;
                if (Broughness && b >= 1 && b <= NoBedCells) Broughness[b] = BedRoughness[i][j];
            }

    if (F152 > 0 && CoarseCells) {
        const int entries = F152 == 2 ? 1 : 4;  // the F 152 = 2 records hold the coarse cell alone
        for (int c = 1; c <= NoCells; ++c) {
            if (Ccellb[c] != 0) continue;
            const int coarse = CoarseCells[c][0];
            if (isCell(coarse)) Croughness[coarse] = Croughness[c];
        }
        const int block = NoBlocks - F152 + 2;
        if (F152 > 2 && entries == 4 && block >= 1 && block <= NoBlocks)
            for (int c = std::max(Blocks[block].cellstart, 1); c <= NoCells; ++c) {
                double sum = 0.0;
                for (int k = 1; k <= 4; ++k) {
                    const int finer = CoarseCells[c][k];
                    if (isCell(finer)) sum += Croughness[finer];
                }
                Croughness[c] = 0.25 * sum;
            }
    }
}

void clearSurfaceStatistics() {
    if (!SurfaceStatCount || !SurfaceStatSumN || !SurfaceStatSumN2 || !SurfaceStatSumP || !SurfaceStatSumNP) return;
    SurfaceStatSample = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (Blocks[b].auxKind != 0) continue;
        for (int i = std::max(Blocks[b].ifirst, 0); i <= std::min(Blocks[b].ilast, G1 + 1); ++i)
            for (int j = std::max(Blocks[b].jfirst, 0); j <= std::min(Blocks[b].jlast, G1_2 + 1); ++j) {
                SurfaceStatCount[i][j] = SurfaceStatSumN[i][j] = SurfaceStatSumN2[i][j] = 0;
                SurfaceStatSumP[i][j] = SurfaceStatSumNP[i][j] = 0.0;
            }
    }
}

}  // namespace

static bool cautiousTurbulenceModel() { return TurbulenceModel == 1 || TurbulenceModel == 17; }

// The fixed levels over the true bed (F 64 = 1 and 31): the levels below a
// grid point's bed collapse onto it, so where the bed crosses levels, and
// most where it rises to a bank, the lowest cells of a column wedge out to no
// height at the shallow corners. With the k and epsilon relaxation of the
// example (0.8) the turbulence of those cells swings on without converging.
static bool wedgedFixedLevels() { return F64 == 1 || F64 == 31; }
constexpr double WedgedFixedLevelsTurbulenceRelaxation = 0.5;

// A grid whose deepest column holds two or three cells. With the example's
// relaxation (momentum 0.9, pressure 0.5) the pressure correction of such a
// grid overshoots: on the example channel with two levels the cross-channel
// pressure and velocity swung from one outer iteration to the next (2 m/s
// across a straight channel) and never converged, three levels stopped at a
// residual of 250; with 0.3 both converged in some 300 outer iterations (two
// levels with 0.45 too). Four and five levels converge with 0.5.
constexpr double FewLevelPressureRelaxation = 0.3;
// The cells of the deepest column, counted up to four.
static int deepestColumnCells() {
    if (!Ccellb || !Ccellt || NoCells < 2) return 0;
    int deepest = 0;
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellb[c] != 0) continue;
        int n = 0;
        for (int k = c; k >= 1 && k <= NoCells && n <= 3; k = Ccellt[k]) ++n;
        deepest = std::max(deepest, n);
        if (deepest > 3) return deepest;
    }
    return deepest;
}
static bool fewLevelGrid() {
    const int deepest = deepestColumnCells();
    return deepest >= 2 && deepest <= 3;
}

void setRelaxationFactors() {
    auto within = [](double value, double low, double fallback) { return value > low && value < 2.0 ? value : fallback; };
    MomentumRelaxation = within(K3[1], 0.001, 0.001);
    RelaxPressure = within(K3[4], 0.001, 0.001);
    // The RNG and strain-rate models (F 24 = 1 and 17) lower the eddy
    // viscosity where the strain is large, which the start field has
    // everywhere: with the relaxation the standard model takes they diverge
    // in the first outer iterations. They start from cautious values.
    if (cautiousTurbulenceModel()) {
        MomentumRelaxation = std::min(MomentumRelaxation, 0.5);
        RelaxPressure = std::min(RelaxPressure, 0.3);
    }
    if (RelaxPressure > FewLevelPressureRelaxation && fewLevelGrid()) RelaxPressure = FewLevelPressureRelaxation;
    RhieChowFactor = 1.0 / MomentumRelaxation;
    // The coarse levels of the multilevel driver (F 152) and the depth-
    // averaged drivers (F 68 = 1 and 3) diverge, or run on unconverged, with
    // the larger pressure relaxation the 3-D driver takes: they start from
    // their own safe value.
    if ((F152 > 0 || Hydrostatic == 1 || Hydrostatic == 3) && RelaxPressure > SafeDriverPressureRelaxation)
        RelaxPressure = SafeDriverPressureRelaxation;
    RelaxKinen = turbulenceRelaxation(EquationK);
    RelaxEpsilon = turbulenceRelaxation(EquationEpsilon);
}

double turbulenceRelaxation(int equation) {
    const double given = K3[equation];
    double alpha = given > 0.01 && given < 2.0 ? given : 0.01;
    if (cautiousTurbulenceModel()) alpha = std::min(alpha, 0.5);
    if (wedgedFixedLevels()) alpha = std::min(alpha, WedgedFixedLevelsTurbulenceRelaxation);
    return alpha;
}

int initFlowField() {
    const bool freshStart = FlowInitialised == 0;
    sumGroupAreas();

    InflowReferences ref;
    ref.k = F200_2;
    ref.epsilon = F200_3;
    inflowTurbulence(ref);
    windReferences(ref);
    setRelaxationFactors();
    setStartedFromRest(freshStart && NoG18Records == 0);
    if (freshStart) forgetEddyViscosityJumps();

    requireWritableLog();  // before anything is set up
    if (freshStart) {
        zlog("Relaxation: %lf %lf %lf %lf\n", MomentumRelaxation, RelaxPressure, RelaxKinen, RelaxEpsilon);
        if (RelaxPressure == SafeDriverPressureRelaxation && K3[4] > SafeDriverPressureRelaxation && K3[4] < 2.0)
            zlog("The pressure relaxation (4th value of K 3) is lowered to %g for the %s driver (%s)\n",
                 SafeDriverPressureRelaxation, F152 > 0 ? "multilevel" : "depth-averaged",
                 F152 > 0 ? "F 152" : "F 68");
        if (wedgedFixedLevels() && (K3[5] > WedgedFixedLevelsTurbulenceRelaxation ||
                                    K3[6] > WedgedFixedLevelsTurbulenceRelaxation))
            zlog("The relaxation of k and epsilon (5th and 6th values of K 3) is limited to %g for the fixed levels "
                 "over the true bed (F 64 = %d), whose lowest cells wedge out where the bed crosses a level\n",
                 WedgedFixedLevelsTurbulenceRelaxation, F64);
        if (RelaxPressure == FewLevelPressureRelaxation && K3[4] > FewLevelPressureRelaxation && K3[4] < 2.0 &&
            fewLevelGrid())
            zlog("The pressure relaxation (4th value of K 3) is lowered to %g for a grid of two or three cell "
                 "levels: a larger one swings between outer iterations\n",
                 FewLevelPressureRelaxation);
        // Two or three cells take the log profile at as many points: the
        // midpoint sum over them carries more water for the same bed shear,
        // so the surface slope stands lower (docs/flow.md, Level counts).
        const int deepest = deepestColumnCells();
        if (runAsks('W') && deepest >= 2 && deepest <= 3)
            zlog("Note: the deepest column holds %d cells, which take the velocity profile at %d points: the surface "
                 "slope stands 1 to 3 %% below\nten levels' (5 %% below a step computation on two); for a river reach "
                 "use five levels or more (docs/flow.md, Level counts)\n\n",
                 deepest, deepest);
        if (cautiousTurbulenceModel())
            zlog("The relaxation of K 3 is limited to 0.5 (velocities, k, epsilon) and 0.3 (pressure) for the "
                 "turbulence model F 24 = %d\n",
                 TurbulenceModel);
        if (F206 > 0 && F1 == 'D') {
            zlog("OpenMP G 50");
            for (int s : G50) zlog(" %d", s);
            zlog("\n");
        }
        startFields(ref);
    }

    if (F200 == 2) {
        ResidualScale[EquationK] = F200_2;
        ResidualScale[EquationEpsilon] = F200_3;
        ref.momentum = F200_4;
        ref.continuity = F200_5;
    }
    ResidualScale[EquationU] = ResidualScale[EquationV] = ResidualScale[EquationW] = ref.momentum;
    ResidualScale[EquationPressure] = ref.continuity;  // InflowTotal
    Blocks[0].cellstart = 1;
    Blocks[0].cellend = NoCells;

    if (freshStart)
        for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0.0;

    scalarProfiles();
    roughness(freshStart);
    if (F143 > 0 && freshStart) clearSurfaceStatistics();
    // A fresh start has no earlier solution to carry onto a new grid.
    if (freshStart) InterpolationPending = 0;
    return 0;
}

void hydrostaticPressureInit() {
    if (NoBlocks < 1 || !zval) return;
    const GridBlock& block = Blocks[1];
    const int top = znumber;
    const int jMiddle = block.jlast / 2;
    if (block.ilast < 0 || block.ilast > G1 + 1 || jMiddle < 0 || jMiddle > G1_2 + 1) return;
    const double z0 = zval[block.ilast][jMiddle][top];
    for (int i = std::min(block.ilast, G1 + 1); i >= std::max(block.ifirst, 0); --i)
        for (int j = std::max(block.jfirst, 0); j <= std::min(block.jlast, G1_2 + 1); ++j) {
            const double p = 9810.0 * (zval[i][j][top] - z0);
            int c = bottomCellOf(i, j);
            for (int steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) Pres[c] = p;
        }
}
