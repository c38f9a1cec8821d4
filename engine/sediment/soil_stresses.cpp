// The elastic stresses of the grid as a linear-elastic body under its own
// weight. The three displacement components are solved as steady diffusion
// equations in the velocity arrays, the stresses follow from their
// gradients, and from the normal stresses comes a failure ratio and a slide
// state per cell.
//
// The bed holds the soil: the bottom cell of every column is tied to a zero
// displacement at the bed, so that the weight is carried there and the
// displacement equations have a solution.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/flow/stencils/cell_operators.h"
#include "engine/flow/flow.h"
#include "engine/grid/bed_columns.h"
#include "engine/sediment/sediment.h"
#include "engine/sediment/soil_stresses.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/engine_lock.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"

namespace {

constexpr int ReportedCell = 950;

bool hasCell(int c) { return c >= 1 && c <= NoCells; }

// A derivative across a cell without thickness (a generated grid has them
// where a layer runs out) has no value; it counts as none instead of
// spreading a NaN through the equations and into the result files.
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// The vertical coefficient of the displacement form over the distance d,
// for the face of area `area` (vertical component `areaZ`).
double verticalCoefficient(int component, double area, double areaZ, double d) {
    if (d <= 0.0) return 0.0;
    const double e = F247, nu = F247_2;
    switch (F259) {
        case 2: return component == 3 ? e * areaZ / d : 0.0;
        case 5: return areaZ * e / (1.0 + nu) / d;
        case 9: return component == 3 ? e * area / ((1.0 - nu * nu) * d) : e * area / ((nu + 2.0) * d);
        default: return 0.0;
    }
}

// Row a over row b, 0 where row b is 0 (no stress to compare with).
double quotient(double a, double b) { return b != 0.0 ? a / b : 0.0; }

void assemble(int component) {
    computeCoefficientsConstantViscosity(component, FirstSurface, LastSurface);
    const double nu = F247_2;
    double* row2 = Cstress[2];
    for (int c = 1; c <= NoCells; ++c) {
        if (!hasCell(Ccellt[c])) Cat[c] = 0.0;
        if (!hasCell(Ccelle[c])) Cae[c] = 0.0;
        if (!hasCell(Ccellw[c])) Caw[c] = 0.0;
        if (!hasCell(Ccellb[c])) {
            const int f = Csurfb[c];
            Cab[c] = f > 0 ? verticalCoefficient(component, Farea[f], std::fabs(FvecZ[f]), Ckdist[c]) : 0.0;
        }
        Cap[c] = std::max(Cab[c] + Cat[c] + Cas[c] + Can[c] + Cae[c] + Caw[c], 1e-5);
        const double at = Csurft[c] > 0 ? FvecZ[Csurft[c]] : 0.0;
        if (component == 3) {
            Csource[c] = -9810.0 * Cvol[c];
        } else {
            const int dir = component;
            const double half = dir == 2 ? Cjdist[c] : Cidist[c];
            const double g = finite(cellGradientMetric(row2, dir, c));
            Csource[c] = (half != 0.0 ? nu * g * Ckdist[c] / half : 0.0) +
                         2.0 * at * (nu + 1.0) / (1.0 - nu * nu) * finite(cellDifference(row2, dir, c));
        }
    }
}

// The shear terms of the x displacement (F 259 9).
void shearRows() {
    const double* u = Cxvel;
    for (int c = 1; c <= NoCells; ++c) {
        const int e = Ccelle[c], w = Ccellw[c], t = Ccellt[c], b = Ccellb[c];
        const double fx = FvecX[Csurfe[c]] + FvecX[Csurfw[c]];
        const double side = (hasCell(w) ? (u[w] - u[c]) * Caw[c] : 0.0) + (hasCell(e) ? (u[e] - u[c]) * Cae[c] : 0.0);
        Cstress[6][c] = fx != 0.0 ? 2.0 * side / fx : 0.0;
        const double a = Csurft[c] > 0 ? FvecZ[Csurft[c]] : 0.0;
        const double up = hasCell(t) ? Cat[c] * (u[t] - u[c]) : 0.0;
        const double down = hasCell(b) ? Cab[c] * (u[b] - u[c]) : 0.0;
        double r3 = 0.0, r5 = 0.0;
        if (a != 0.0) {
            if (!hasCell(t)) {
                r3 = r5 = -down / a;
            } else if (!hasCell(b)) {
                r3 = r5 = up / a;
            } else {
                r3 = 0.5 * (up + down) / a;
                r5 = 0.5 * (up - down) / a;
            }
        }
        Cstress[3][c] = r3;
        Cstress[5][c] = r5;
        if (c == ReportedCell) {
            zlog("Forces cell %d (Newton): %lf %lf %lf %lf %lf\n", ReportedCell, 0.5 * fx * r5, a * Cstress[6][c],
                 a * r3, Csource[c], Ckdist[c]);
            zlog("Stresses cell %d (Pa): %lf %lf %lf %lf\n", ReportedCell, r5, Cstress[6][c], r3, Cstress[2][c]);
        }
    }
}

// The vertical derivative of a displacement at the centre of cell c. Inside
// a column the cell operator's; at the ends of a column the mean of the two
// face derivatives, the bed face towards the held bed (displacement 0) and
// the free top face without a normal stress (derivative 0). A one-sided
// difference there would give the end cells the stress of their inner face:
// the top cell twice the weight above its centre.
double verticalDerivative(const double* v, int c) {
    const int t = Ccellt[c], b = Ccellb[c];
    if (hasCell(t) && hasCell(b)) return finite(cellGradient(v, 3, c));
    const double up = hasCell(t) && Cz[t] != Cz[c] ? (v[t] - v[c]) / (Cz[t] - Cz[c]) : 0.0;
    double down = 0.0;
    if (hasCell(b))
        down = Cz[c] != Cz[b] ? (v[c] - v[b]) / (Cz[c] - Cz[b]) : 0.0;
    else
        down = Ckdist[c] > 0.0 ? v[c] / Ckdist[c] : 0.0;
    return 0.5 * (up + down);
}

void stresses() {
    const double e = F247, nu = F247_2, s = SoilStiffness, lame = SoilLame;
    for (int c = 1; c <= NoCells; ++c) {
        const double v = Cvol[c];
        double& r0 = Cstress[0][c];
        double& r2 = Cstress[2][c];
        if (F259 == 4) {
            const double gx = finite(cellGradientMetric(Cxvel, 1, c)), gz = finite(cellGradientMetric(Czvel, 3, c));
            r0 = v != 0.0 ? ((2 * s + lame) * gx + lame * gz) / v : 0.0;
            r2 = v != 0.0 ? ((2 * s + lame) * gz + lame * gx) / v : 0.0;
        } else if (F259 == 9) {
            const double dz = verticalDerivative(Czvel, c);
            r0 = e / (1.0 - nu * nu) * finite(cellGradient(Cxvel, 1, c)) + nu * e * dz;
            r2 = e / (1.0 - nu * nu) * dz;
            Cstress[4][c] = quotient(Cstress[6][c], r2);
            Cstress[1][c] = quotient(Cstress[5][c], r2);
        } else {
            r0 = (v != 0.0 ? s * finite(cellGradientMetric(Cxvel, 1, c)) / v : 0.0) + lame * Cstress[4][c];
            r2 = v != 0.0 ? s * finite(cellGradientMetric(Czvel, 3, c)) / v : 0.0;
        }
    }
}

void ratioAndState() {
    for (int top = 1; top <= NoCells; ++top) {
        if (Ccellt[top] != 0) continue;
        for (int c = top, steps = 0; hasCell(c) && steps < NoCells; c = Ccellb[c], ++steps) {
            const double r = soilFailureRatio(Cstress[0][c], Cstress[2][c]);
            CslideRatio[c] = r;
            CslideState[c] = slideStateOfRatio(r);
        }
    }
}

}  // namespace

double soilFailureRatio(double sx, double sz) { return std::fabs((sx - sz) / (sz + sx + 1e-20)); }

int slideStateOfRatio(double r) { return r > 1.1 ? 2 : (r >= 0.9 ? 1 : 0); }

void soilStresses() {
    if (!Cstress || !CslideRatio || !CslideState || !Cxvel || !Cyvel || !Czvel || !Cap || !Csource) {
        zlog("The soil stresses need the stress and slide arrays of F 248 1 and a grid; nothing was computed\n");
        return;
    }
    const double e = F247, nu = F247_2;
    SoilStiffness = e / (1.0 + nu);
    SoilShearModulus = e / (2.0 * (1.0 + nu));
    SoilLame = e * nu / ((1.0 - 2.0 * nu) * (1.0 + nu));
    FirstCell = 1;
    LastCell = NoCells;
    FirstSurface = 1;
    LastSurface = NoSurfaces;
    Cvol[0] = 0.0;
    if (NoBedCells == 0) BedMake();

    const bool transient = F17 > 1e-8;
    double* const now[] = {Cxvel, Cyvel, Czvel};
    double* const before[] = {Cxvel_old, Cyvel_old, Czvel_old};
    for (int n = 0; n < 3; ++n) {
        std::fill(now[n], now[n] + NoCells + 1, 0.0);
        if (transient && before[n]) std::fill(before[n], before[n] + NoCells + 1, 0.0);
    }
    for (int row = 0; row <= 2; ++row) std::fill(Cstress[row], Cstress[row] + NoCells + 1, 0.0);

    double* const keptCf = Cf;
    const int keptEquation = Equation;
    for (int it = 0; it < iterGlobalMax; ++it) {
        computeSurfaceFluxes(FirstSurface, LastSurface);
        for (int c = 1; c <= NoCells; ++c)
            if (Ccellt[c] == 0 && Csurft[c] > 0) {
                const int f = Csurft[c];
                Fflux[f] = 1000.0 * (Czvel[c] * FvecZ[f] + Cxvel[c] * FvecX[f]);
            }
        for (int component : {3, 2, 1}) {
            Equation = component;
            Cf = now[component - 1];
            assemble(component);
            solveEquation();
            // Element 0 stands for "no neighbour": it stays 0.
            Cf[0] = 0.0;
            double* old = before[component - 1];
            if (transient && old) std::copy(Cf, Cf + NoCells + 1, old);
        }
        if (F259 == 9) shearRows();
        stresses();
        ratioAndState();

        pausePoint(4, "PauseFlag = 4");
        char text[40];
        std::snprintf(text, sizeof text, "Iter %d", it);
        setRoutineText(text);
        if (PauseFlag.load() == 101 && FlagTSC == 0) PauseFlag = 4;
    }
    Cf = keptCf;
    Equation = keptEquation;
}
