// Pressure-correction coefficients, continuity defect and the corrections
// of fluxes, velocities and pressures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/flow/pressure_correction.h"
#include "engine/flow/kernels/surface_fluxes.h"
#include "engine/grid/metric.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/timei_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// Checks a pressure-correction step on a box of 5 x 4 columns and three layers, comparing the
// engine's results with formulas recomputed here. Almost everything passes through global arrays:
// the fixture's constructor sets up the grid, CinvAp and the bed columns, a test then sets options
// and fields, calls the engine and reads the arrays back. Surface fluxes must be in Fflux before
// the continuity defect is formed, because the defect in Csource is summed from them. The
// correction takes Cf and changes Fflux, Pres and the cell velocities. Cells, faces and bed
// columns are numbered from 1, and a neighbour below 1 means there is none.
struct PressureBox {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{5, 4}}, .cellsPerColumn = 3, .dx = 2.0, .dy = 1.5}};
    PressureBox() {
        MetricDone = 0;
        EXPECT_EQ(metric(), 0);
        // The values vary from 1.0e-3 to 1.6e-3 between cells, so a face formula that took only
        // one side's value, or swapped the two distance weights, would show up.
        for (int c = 1; c <= NoCells; ++c) CinvAp[c] = 1e-3 * (1.0 + 0.1 * (c % 7));
        // Without under-relaxation the pressure change equals Cf itself, which the flux and
        // pressure checks below count on.
        RelaxPressure = 1.0;
        // Bed columns, one per column, as the bed builder lists them.
        NoBedCells = 0;
        for (int i = 2; i <= 6; ++i)
            for (int j = 2; j <= 5; ++j) {
                const int b = ++NoBedCells;
                Bcell[b] = grid.bottomCell(i, j);
                Bnocells[b] = 3;
                // The plan area of a column, dx times dy = 2.0 x 1.5; the surface-term test uses
                // it as a literal 3.0 for each of the two columns.
                Barea[b] = 3.0;
                // The way back from a cell to its column: all three layers must point to the same
                // b, so that a face can find the columns on its two sides.
                for (int k = 1; k <= 3; ++k) Cbedcell[grid.cell(i, j, k)] = b;
            }
    }
    // The coefficient stored in cell c on side code `side`.
    static double coefficient(int c, int side) {
        // Side codes run from 1 to 6 in the order south, east, north, west, bottom, top. The null
        // entry lets a code index directly, so a code of 0 must not be passed. Codes 5 and 6 are
        // the faces between layers, which the tests select with Ftype1 >= 5.
        const double* arrays[7] = {nullptr, Cas, Cae, Can, Caw, Cab, Cat};
        return arrays[side][c];
    }
};

}  // namespace

TEST(PressureCorrectionCoefficients, SymmetricPlainAndZeroTowardsBoundaries) {
    for (int f184 : {0, 1, 3}) {
        PressureBox box;
        F184 = f184;
        computePressureCorrectionCoefficients();
        for (int f = 1; f <= NoSurfaces; ++f) {
            const int c1 = Fcell1[f], c2 = Fcell2[f];
            if (c1 >= 1 && c2 >= 1) {
                // Exact equality is meant: both cells must hold the same stored number for their
                // common face, or what leaves one cell would not be what enters the other.
                EXPECT_EQ(PressureBox::coefficient(c1, Ftype1[f]), PressureBox::coefficient(c2, Ftype2[f])) << f;
                // Linear interpolation to the face: each cell's value is weighted by the distance
                // on the other side, so the nearer cell counts more. With distances 1 and 3 the
                // first cell has weight 3/4; with equal distances, 1.0e-3 and 1.2e-3 give 1.1e-3,
                // and a face of area 3 then gets 1000 x 9 x 1.1e-3 = 9.9.
                const double d = (Fdist1[f] * CinvAp[c2] + Fdist2[f] * CinvAp[c1]) / (Fdist1[f] + Fdist2[f]);
                const double plain = 1000.0 * Farea[f] * Farea[f] * d;
                if (f184 == 0) {
                    EXPECT_DOUBLE_EQ(PressureBox::coefficient(c1, Ftype1[f]), plain);
                }
                if (f184 == 3) {
                    // The larger of two values is never below their weighted mean, so this option
                    // can only raise the coefficient.
                    EXPECT_GE(PressureBox::coefficient(c1, Ftype1[f]), plain);
                }
            } else {
                // A boundary face has a cell on one side only, and either side may be the empty
                // one. A zero coefficient there keeps the face out of the correction equation.
                const int c = c1 >= 1 ? c1 : c2;
                const int side = c1 >= 1 ? Ftype1[f] : Ftype2[f];
                EXPECT_EQ(PressureBox::coefficient(c, side), 0.0) << f;
            }
        }
    }
}

TEST(PressureCorrectionCoefficients, MaximumOptionEqualsPlainForEqualCells) {
    PressureBox box;
    // With one value everywhere the maximum and the interpolated mean coincide, so option 3 must
    // reproduce the plain coefficients.
    for (int c = 1; c <= NoCells; ++c) CinvAp[c] = 2e-3;
    computePressureCorrectionCoefficients();
    std::vector<double> plain(Cae, Cae + NoCells + 1);
    F184 = 3;
    computePressureCorrectionCoefficients();
    for (int c = 1; c <= NoCells; ++c) EXPECT_DOUBLE_EQ(Cae[c], plain[c]);
}

TEST(PressureCorrectionCoefficients, SurfaceTermOnlyBetweenColumns) {
    PressureBox box;
    F271 = 1;
    F17 = 10.0;
    computePressureCorrectionCoefficients();
    for (int f = 1; f <= NoSurfaces; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 < 1 || c2 < 1) continue;
        const double d = (Fdist1[f] * CinvAp[c2] + Fdist2[f] * CinvAp[c1]) / (Fdist1[f] + Fdist2[f]);
        const double plain = 1000.0 * Farea[f] * Farea[f] * d;
        const double got = PressureBox::coefficient(c1, Ftype1[f]);
        if (Ftype1[f] >= 5) {
            EXPECT_DOUBLE_EQ(got, plain) << f;
        } else {
            // The extra term is (3 + 3) x 0.125 / (10 x 9.81) = 0.00765 for a pair of columns,
            // shared evenly by their three layers: about 0.00255 per face. F17 = 10 is the 10 in
            // the divisor.
            EXPECT_NEAR(got - plain, (3.0 + 3.0) * 0.125 / (10.0 * 9.81) / 3.0, 1e-12) << f;
        }
    }
}

TEST(ContinuityDefect, ClosedBoxHasNoDefect) {
    PressureBox box;
    // Water at rest under a hydrostatic pressure: no face carries anything.
    for (int c = 1; c <= NoCells; ++c) Pres[c] = -9810.0 * Cz[c] + 5e4;
    computeSurfaceFluxes(1, NoSurfaces);
    computeContinuityDefect();
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Csource[c], 0.0, 1e-9) << c;
    // Any flow in the closed box: every interior flux leaves one cell and
    // enters the other, so the defects add up to nothing.
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.3 + 0.01 * c;
        Cyvel[c] = 0.1;
        Pres[c] = 100.0 * std::sin(2.0 * c);
    }
    computeSurfaceFluxes(1, NoSurfaces);
    computeContinuityDefect();
    double sum = 0.0, largest = 0.0;
    for (int c = 1; c <= NoCells; ++c) {
        sum += Csource[c];
        largest = std::max(largest, std::fabs(Csource[c]));
    }
    // Guards against an empty check: without sizeable defects in single cells, a sum of zero would
    // prove nothing.
    EXPECT_GT(largest, 1.0);
    EXPECT_NEAR(sum, 0.0, 1e-9 * largest * NoCells);
}

TEST(ContinuityDefect, ClampAndInflowGroup) {
    PressureBox box;
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    const int c = box.grid.cell(3, 3, 2);
    Fflux[Csurfe[c]] = 2.0;  // 2 kg/s leave c eastwards...
    // A positive flux runs from Fcell1 to Fcell2, so the sign is turned when c is the second cell
    // of its east face.
    if (Fcell1[Csurfe[c]] != c) Fflux[Csurfe[c]] = -2.0;
    computeContinuityDefect();
    EXPECT_NEAR(std::fabs(Csource[c]), 2.0, 1e-12);
    // With this option the defect of 2 is cut to 0.05; with F373 = 1 further down it passes
    // unchanged. Fflux is not set again between the calls, so each call must rebuild Csource from
    // zero.
    F373 = 5;
    computeContinuityDefect();
    EXPECT_NEAR(std::fabs(Csource[c]), 0.05, 1e-12);
    F373 = 1;
    computeContinuityDefect();
    EXPECT_NEAR(std::fabs(Csource[c]), 2.0, 1e-12);
}

TEST(ContinuityDefect, TimeSeriesInterpolation) {
    // rows at 0, 10, 20 s
    double times[3] = {0.0, 10.0, 20.0};
    TimeiTimes = times;
    TimeiCount = 3;
    struct Case {
        double t;
        int row;
        double weight;
    } cases[] = {{0.0, 1, 1.0}, {5.0, 1, 0.5}, {-5.0, 1, 1.5}, {15.0, 2, 0.5}, {30.0, 2, 0.0}, {10.0, 2, 1.0}};
    // The weight belongs to the returned row, counted from 1, and the next row gets the rest: at
    // 15 s row 2 has (20 - 15) / 10 = 0.5. Before the first time the line is extended, so -5 s
    // gives (10 + 5) / 10 = 1.5, while after the last time the last row holds with weight 0 for
    // row 2.
    for (const Case& k : cases) {
        int row = 0;
        double w = 0.0;
        ASSERT_TRUE(timeiInterpolation(k.t, row, w));
        EXPECT_EQ(row, k.row) << k.t;
        EXPECT_NEAR(w, k.weight, 1e-12) << k.t;
    }
    // A single row has no interval to interpolate in, so the call reports false.
    TimeiCount = 1;
    int row = 0;
    double w = 0.0;
    EXPECT_FALSE(timeiInterpolation(5.0, row, w));
    // The pointer refers to an array on this test's stack and must be cleared before the array
    // goes out of scope.
    TimeiTimes = nullptr;
    TimeiCount = 0;
}

TEST(FlowCorrection, NoCorrectionChangesNothing) {
    PressureBox box;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.5;
        Pres[c] = 7.0;
        Cf[c] = 0.0;
    }
    computeSurfaceFluxes(1, NoSurfaces);
    std::vector<double> flux(Fflux, Fflux + NoSurfaces + 1);
    // Nothing is reset between the variants, since each must leave fluxes, velocities and
    // pressures bit for bit as they were.
    for (int f157 : {0, 3, 5, 10}) {
        F157 = f157;
        correctFlowFromPressure(1, NoSurfaces, 1, NoCells);
        for (int f = 1; f <= NoSurfaces; ++f) EXPECT_EQ(Fflux[f], flux[f]);
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_EQ(Cxvel[c], 0.5);
            EXPECT_EQ(Pres[c], 7.0);
        }
    }
}

TEST(FlowCorrection, FluxesFollowTheCoefficientsAndOptions) {
    struct Case {
        int f157, f171, f69_3;
        // Which parts the options leave active: F157 = 12 stops the flux correction, F171 = 2 the
        // pressure update, and F69_3 = 1 the correction of the faces between layers.
        bool fluxes, pressure, vertical;
    } cases[] = {{0, 0, 0, true, true, true},
                 {0, 2, 0, true, false, true},
                 {0, 0, 1, true, true, false},
                 {12, 0, 0, false, true, false}};
    for (const Case& k : cases) {
        PressureBox box;
        F157 = k.f157;
        F171 = k.f171;
        F69_3 = k.f69_3;
        for (int c = 1; c <= NoCells; ++c) Cf[c] = std::sin(1.3 * c);
        // Starting from 1 instead of 0 tells a face left alone from one that was overwritten.
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 1.0;
        correctFlowFromPressure(1, NoSurfaces, 1, NoCells);
        for (int f = 1; f <= NoSurfaces; ++f) {
            const int c1 = Fcell1[f], c2 = Fcell2[f];
            double expected = 1.0;
            const bool vertical = Ftype1[f] >= 5;
            if (c1 >= 1 && c2 >= 1 && k.fluxes && (k.vertical || !vertical)) {
                const double d = (Fdist1[f] * CinvAp[c2] + Fdist2[f] * CinvAp[c1]) / (Fdist1[f] + Fdist2[f]);
                expected += 1000.0 * Farea[f] * Farea[f] * d * (Cf[c1] - Cf[c2]);
            }
            EXPECT_DOUBLE_EQ(Fflux[f], expected) << "F 157 " << k.f157 << " face " << f;
        }
        for (int c = 1; c <= NoCells; ++c) EXPECT_DOUBLE_EQ(Pres[c], k.pressure ? Cf[c] : 0.0);
    }
}

TEST(FlowCorrection, PressureFromTheDefect) {
    PressureBox box;
    F258 = 100;
    for (int c = 1; c <= NoCells; ++c) {
        Cf[c] = 99.0;
        Csource[c] = c;
        Pres[c] = -1.0;
    }
    correctFlowFromPressure(1, NoSurfaces, 1, NoCells);
    // The pressure is replaced by 0.2 times the defect, so cell 10 ends at 2.0; neither the old -1
    // nor the Cf of 99 may enter.
    for (int c = 1; c <= NoCells; ++c) EXPECT_DOUBLE_EQ(Pres[c], 0.2 * c);
}

TEST(FlowCorrection, CorrectedFluxesCloseTheDefect) {
    // The SIMPLE consistency: with p' the exact solution of the correction
    // equation assembled from these coefficients, the corrected fluxes satisfy
    // continuity. A Jacobi-free check: pick p', build the defect it removes.
    PressureBox box;
    computePressureCorrectionCoefficients();
    for (int c = 1; c <= NoCells; ++c) Cf[c] = std::cos(0.9 * c);
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    correctFlowFromPressure(1, NoSurfaces, 1, NoCells);
    computeContinuityDefect();
    // Defect of the corrected fluxes = -(a_P p' - sum a_nb p'_nb).
    for (int c = 1; c <= NoCells; ++c) {
        // A face with coefficient 10 between p' of 0.5 and 0.2 carries 10 x 0.3 = 3 out of the
        // first cell, adding -3 to its Csource and +3 to its neighbour's. Summed over six sides
        // this gives the expression checked below; sides without a neighbour have coefficient 0
        // and are skipped so that Cf[0] is not read.
        const double ap = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
        double nb = 0.0;
        if (Ccelle[c]) nb += Cae[c] * Cf[Ccelle[c]];
        if (Ccellw[c]) nb += Caw[c] * Cf[Ccellw[c]];
        if (Ccelln[c]) nb += Can[c] * Cf[Ccelln[c]];
        if (Ccells[c]) nb += Cas[c] * Cf[Ccells[c]];
        if (Ccellt[c]) nb += Cat[c] * Cf[Ccellt[c]];
        if (Ccellb[c]) nb += Cab[c] * Cf[Ccellb[c]];
        EXPECT_NEAR(Csource[c], -(ap * Cf[c] - nb), 1e-9) << c;
    }
}

TEST(VelocityCorrection, VariantsOnACornerAndUnknownValues) {
    {
        // An unknown variant corrects no velocity.
        PressureBox box;
        F157 = 12;
        for (int c = 1; c <= NoCells; ++c) {
            Cf[c] = 100.0 * c;
            Cxvel[c] = 1.0;
        }
        correctCellVelocities(1, NoCells, 0.0);
        for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cxvel[c], 1.0);
    }
    {
        // A linear p' in x gives every cell the same U decrement, one-sided at
        // the edges too.
        PressureBox box;
        F157 = 0;
        F69_3 = 1;
        for (int c = 1; c <= NoCells; ++c) {
            // Replaces the fixture's varying values, which would give each cell a different
            // decrement.
            CinvAp[c] = 1e-3;
            Cf[c] = 10.0 * Cx[c];
            Cxvel[c] = 1.0;
            Czvel[c] = 0.0;
        }
        correctCellVelocities(1, NoCells, 0.0);
        for (int c = 1; c <= NoCells; ++c) {
            // The p' step per cell is 10 x 2.0 = 20: half of 40 between the two neighbours inside,
            // and the whole difference to the single neighbour at an edge.
            const double expected = 1.0 - 1e-3 * Careax[c] * Careax[c] * Cdxdi[c] * (10.0 * 2.0) / Cvol[c];
            EXPECT_NEAR(Cxvel[c], expected, 1e-12) << c;
            EXPECT_EQ(Czvel[c], 0.0);  // no W with F 69 value 3 = 1
        }
    }
}
