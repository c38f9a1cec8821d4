// Face mass fluxes with the Rhie-Chow pressure term.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/flow/kernels/surface_fluxes.h"
#include "engine/grid/metric.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/contact.h"
#include "engine/state/run_state.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// A box of 6 x 4 columns of 3 cells (or as many as given, 1 m each) with a
// uniform velocity and 1/a_P set.
struct FluxBox {
    CaseDir dir;
    BoxGrid grid;
    explicit FluxBox(int cells = 3)
        : grid({.blocks = {{6, 4}}, .cellsPerColumn = cells, .dx = 2.0, .dy = 1.5, .water = double(cells)}) {
        MetricDone = 0;
        EXPECT_EQ(metric(), 0);
        F21 = 1.0;
        RhieChowFactor = 1.25;
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 0.7;
            Cyvel[c] = -0.2;
            Czvel[c] = 0.05;
            CinvAp[c] = 1e-3;
            Pres[c] = 1234.0;
        }
    }
    static double velocityFlux(int f) { return 1000.0 * (0.7 * FvecX[f] - 0.2 * FvecY[f] + 0.05 * FvecZ[f]); }
    static bool interior(int f) { return Fcell1[f] != 0 && Fcell2[f] != 0; }
    static bool hasFarCells(int f) { return FfarCell1[f] != 0 && FfarCell2[f] != 0; }
    static bool isSide(int f) { return Ftype1[f] != 0 && Ftype1[f] < 5; }
    // The plain Rhie-Chow flux of an interior face with both far cells.
    static double plainFlux(int f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const double w1 = Fdist2[f] / (Fdist1[f] + Fdist2[f]), w2 = 1 - w1;
        const double d = (w1 * CinvAp[c1] + w2 * CinvAp[c2]) * RhieChowFactor * Farea[f] * Farea[f];
        const double g1 = (Pres[c2] - Pres[FfarCell1[f]]) / 2, g2 = (Pres[FfarCell2[f]] - Pres[c1]) / 2;
        return velocityFlux(f) + 1000.0 * (w1 * g1 + w2 * g2 - (Pres[c2] - Pres[c1])) * d;
    }
};

}  // namespace

TEST(SurfaceFluxes, UniformPressureGivesTheVelocityFluxInEveryVariant) {
    // Uniform pressure: no Rhie-Chow term whatever the variant; boundary faces 0.
    for (int f113 : {0, 1, 3, 4, 5, 6, 7, 8}) {
        FluxBox box;
        F113 = f113;
        computeSurfaceFluxes(1, NoSurfaces);
        for (int f = 1; f <= NoSurfaces; ++f) {
            if (FluxBox::interior(f))
                EXPECT_DOUBLE_EQ(Fflux[f], FluxBox::velocityFlux(f)) << "F 113 " << f113 << " face " << f;
            else
                EXPECT_EQ(Fflux[f], 0.0) << "F 113 " << f113 << " face " << f;
        }
    }
}

TEST(SurfaceFluxes, CheckerboardPressureGivesTheRhieChowTerm) {
    FluxBox box;
    // A checkerboard in i and j: the interpolated gradient sees nothing, the
    // face difference sees everything.
    for (int i = 2; i <= 7; ++i)
        for (int j = 2; j <= 5; ++j)
            for (int k = 1; k <= 3; ++k) Pres[box.grid.cell(i, j, k)] = ((i + j) % 2) ? 500.0 : -500.0;
    computeSurfaceFluxes(1, NoSurfaces);
    int checked = 0;
    for (int f = 1; f <= NoSurfaces; ++f) {
        if (!FluxBox::interior(f) || !FluxBox::isSide(f)) continue;
        if (FluxBox::hasFarCells(f)) {
            EXPECT_NEAR(Fflux[f], FluxBox::plainFlux(f), 1e-9) << f;
            EXPECT_GT(std::fabs(Fflux[f] - FluxBox::velocityFlux(f)), 1.0) << f;
            ++checked;
        } else {
            // Next to a block edge the plain formula has no term.
            EXPECT_DOUBLE_EQ(Fflux[f], FluxBox::velocityFlux(f)) << f;
        }
    }
    EXPECT_GT(checked, 10);
}

TEST(SurfaceFluxes, OneSidedVariantsKeepATermAtBlockEdges) {
    // F 113 = 6 is left out: its equal-weight mean of a second-order one-sided
    // and a central difference equals the face difference identically, so its
    // edge term is 0 whatever the pressure.
    for (int f113 : {1, 2, 3, 4, 5, 7, 8}) {
        FluxBox box;
        F113 = f113;
        F86 = -1.0;  // no side face is cut for being thin
        // Off-centre faces: with equal weights the second-order form of
        // F 113 = 5 also cancels exactly.
        for (int f = 1; f <= NoSurfaces; ++f) {
            Fdist1[f] *= 0.5;
            Fdist2[f] *= 1.5;
        }
        for (int c = 1; c <= NoCells; ++c) Pres[c] = 1000.0 * std::sin(0.7 * Cx[c]);  // no one-sided form is exact for it
        computeSurfaceFluxes(1, NoSurfaces);
        bool sawEdgeTerm = false;
        for (int f = 1; f <= NoSurfaces; ++f) {
            if (!FluxBox::interior(f) || FluxBox::hasFarCells(f) || (FfarCell1[f] == 0 && FfarCell2[f] == 0))
                continue;
            if (Ftype1[f] != 2 && Ftype1[f] != 4) continue;
            if (std::fabs(Fflux[f] - FluxBox::velocityFlux(f)) > 1e-9) sawEdgeTerm = true;
        }
        const bool oneSided = f113 >= 3 && f113 <= 6;
        EXPECT_EQ(sawEdgeTerm, oneSided) << "F 113 " << f113;
    }
}

TEST(SurfaceFluxes, LimitedVariantsCutTheTermToAFifthOfTheVelocityFlux) {
    for (int f113 : {4, 7}) {
        FluxBox box;
        F113 = f113;
        for (int i = 2; i <= 7; ++i)
            for (int j = 2; j <= 5; ++j)
                for (int k = 1; k <= 3; ++k) Pres[box.grid.cell(i, j, k)] = ((i + j) % 2) ? 5e5 : -5e5;
        computeSurfaceFluxes(1, NoSurfaces);
        int limited = 0;
        for (int f = 1; f <= NoSurfaces; ++f) {
            if (!FluxBox::interior(f) || !FluxBox::hasFarCells(f) || !FluxBox::isSide(f)) continue;
            const double v = FluxBox::velocityFlux(f);
            const double r = Fflux[f] - v;
            EXPECT_NEAR(std::fabs(r), 0.2 * std::fabs(v), 1e-9 * std::fabs(v) + 1e-12) << f;
            EXPECT_EQ(r > 0, Pres[Fcell1[f]] > Pres[Fcell2[f]]) << f;  // sign of the unlimited term
            ++limited;
        }
        EXPECT_GT(limited, 10) << "F 113 " << f113;
    }
}

TEST(SurfaceFluxes, HydrostaticPressureGivesNoTermInThePiezometricVariant) {
    FluxBox box;
    F36 = 11;
    for (int c = 1; c <= NoCells; ++c) Pres[c] = -9810.0 * Cz[c] + 3e4;
    computeSurfaceFluxes(1, NoSurfaces);
    for (int f = 1; f <= NoSurfaces; ++f)
        if (FluxBox::interior(f) && FluxBox::isSide(f)) {
            EXPECT_NEAR(Fflux[f], FluxBox::velocityFlux(f), 1e-9) << f;
        }

}

// Still water in columns of five layers, the second of them thin (1, 0.1,
// 1.9, 1 and 1 m), so that the centres lie unevenly along every vertical
// grid line: no face may carry a pressure term. Without the weight of the
// water in the W equation (F 181 0) the pressure is uniform; with it
// (F 181 3) it is the hydrostatic pressure under the surface at 5 m.
TEST(SurfaceFluxes, StillWaterGivesNoTermOverUnevenLayers) {
    for (int weights : {0, 3}) {
        FluxBox box(5);
        for (int p = 1; p <= NoPoints; ++p)
            if (std::fabs(PointZ[p] - 2.0) < 1e-12) PointZ[p] = 1.1;
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        F181 = weights;
        for (int c = 1; c <= NoCells; ++c) Pres[c] = weights == 0 ? 1234.0 : 9810.0 * (5.0 - Cz[c]);
        computeSurfaceFluxes(1, NoSurfaces);
        int vertical = 0;
        for (int f = 1; f <= NoSurfaces; ++f) {
            if (!FluxBox::interior(f)) continue;
            vertical += !FluxBox::isSide(f);
            EXPECT_NEAR(Fflux[f], FluxBox::velocityFlux(f), 1e-9 * (1.0 + std::fabs(FluxBox::velocityFlux(f))))
                << "F 181 " << weights << " face " << f;
        }
        EXPECT_EQ(vertical, 6 * 4 * 4);
    }
}

TEST(SurfaceFluxes, VerticalFaceRuleDropsTheTermBetweenStackedCells) {
    FluxBox box;
    for (int c = 1; c <= NoCells; ++c) Pres[c] = 1000.0 * Cz[c] * Cz[c];
    F69_2 = 10;
    computeSurfaceFluxes(1, NoSurfaces);
    for (int f = 1; f <= NoSurfaces; ++f)
        if (FluxBox::interior(f) && (Ftype1[f] == 5 || Ftype2[f] == 5)) {
            EXPECT_DOUBLE_EQ(Fflux[f], FluxBox::velocityFlux(f)) << f;
        }
}

// The time weighting of F 61 takes the face velocity as the mean of the new
// and the old one (uniform pressure: no Rhie-Chow term); without it, and in
// the variant that does not average, the old velocities are not read.
TEST(SurfaceFluxes, TimeWeightingAveragesTheOldVelocities) {
    struct Case {
        double f61;
        int f113;
        bool averaged;
    };
    for (const Case& k : {Case{0.0, 0, false}, Case{0.5, 0, true}, Case{0.5, 5, false}}) {
        FluxBox box;
        // The old velocities of a transient run, uniform.
        std::vector<double> u(NoCells + 1, 0.3), v(NoCells + 1, 0.4), w(NoCells + 1, -0.15);
        struct OldVelocities {
            ~OldVelocities() { Cxvel_old = Cyvel_old = Czvel_old = nullptr; }
        } restore;
        Cxvel_old = u.data();
        Cyvel_old = v.data();
        Czvel_old = w.data();
        F61 = k.f61;
        F113 = k.f113;
        computeSurfaceFluxes(1, NoSurfaces);
        const double mu = k.averaged ? 0.5 : 0.7, mv = k.averaged ? 0.1 : -0.2, mw = k.averaged ? -0.05 : 0.05;
        for (int f = 1; f <= NoSurfaces; ++f) {
            if (!FluxBox::interior(f)) continue;
            const double expected = 1000.0 * (mu * FvecX[f] + mv * FvecY[f] + mw * FvecZ[f]);
            EXPECT_NEAR(Fflux[f], expected, 1e-9 * (1.0 + std::fabs(expected)))
                << "F 61 " << k.f61 << ", F 113 " << k.f113 << ", face " << f;
        }
    }
}

TEST(SurfaceFluxes, UnknownVariantLeavesTheFluxes) {
    FluxBox box;
    F113 = 12;
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 7.0;
    computeSurfaceFluxes(1, NoSurfaces);
    for (int f = 1; f <= NoSurfaces; ++f) EXPECT_EQ(Fflux[f], 7.0);
}

TEST(SurfaceFluxes, ChunkedPassGivesTheSerialFluxes) {
    FluxBox box;
    for (int c = 1; c <= NoCells; ++c) Pres[c] = std::sin(3.0 * c);
    computeSurfaceFluxes(1, NoSurfaces);
    std::vector<double> serial(Fflux, Fflux + NoSurfaces + 1);
    for (int chunks : {1, 3, 7}) {
        F206 = chunks;
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = -1.0;
        computeSurfaceFluxesChunked(1, NoSurfaces);
        for (int f = 1; f <= NoSurfaces; ++f) EXPECT_EQ(Fflux[f], serial[f]) << chunks << " " << f;
    }
}

// F 226 1 and F 36 50 take the flux through the face under the top cell of
// a column from the velocity of the cell below it alone; every other face,
// the faces further down a column and the closed surface included, keeps the
// flux with its pressure coupling.
TEST(SurfaceFluxes, TopFacesFromTheLowerCell) {
    struct Case {
        const char* name;
        int f226, f36;
    };
    for (const Case& k : {Case{"F 226 1", 1, 2}, Case{"F 36 50", 0, 50}}) {
        SCOPED_TRACE(k.name);
        FluxBox box;
        // A pressure that is not hydrostatic, so the coupling term is not 0.
        for (int c = 1; c <= NoCells; ++c) Pres[c] = 1000.0 * std::sin(3.0 * c);
        const int top = box.grid.topCell(3, 3);
        const int below = Ccellb[top];
        ASSERT_NE(below, 0);
        Czvel[below] = 0.4;
        F226 = 0;
        F36 = 2;
        computeSurfaceFluxes(1, NoSurfaces);
        const std::vector<double> coupled(Fflux, Fflux + NoSurfaces + 1);
        F226 = k.f226;
        F36 = k.f36;
        computeSurfaceFluxes(1, NoSurfaces);
        const int f = Csurft[below];
        ASSERT_EQ(Fcell2[f], top);
        EXPECT_DOUBLE_EQ(Fflux[f], 1000.0 * (0.7 * FvecX[f] - 0.2 * FvecY[f] + 0.4 * FvecZ[f]));
        int underTop = 0, changed = 0;
        for (int g = 1; g <= NoSurfaces; ++g) {
            const int c1 = Fcell1[g], c2 = Fcell2[g];
            if (c1 != 0 && Csurft[c1] == g && c2 != 0 && Ccellt[c2] == 0) {
                ++underTop;
                if (std::fabs(coupled[g] - FluxBox::velocityFlux(g)) > 1e-6) ++changed;
                continue;
            }
            EXPECT_DOUBLE_EQ(Fflux[g], coupled[g]) << "face " << g;
        }
        EXPECT_EQ(underTop, 6 * 4);  // one per column
        EXPECT_GT(changed, 0);       // the rule dropped a coupling term that was not 0
    }
}

TEST(SurfaceFluxes, AFaceBetweenCellsOfNoThicknessGetsTheEqualMean) {
    // Both centre distances 0 (a collapsed layer): the two cells weigh
    // equally instead of giving 0/0 and a flux that is not a number.
    FluxBox box;
    int face = 0;
    for (int f = 1; f <= NoSurfaces && face == 0; ++f)
        if (FluxBox::interior(f) && FluxBox::hasFarCells(f)) face = f;
    ASSERT_NE(face, 0);
    Fdist1[face] = 0.0;
    Fdist2[face] = 0.0;
    Cxvel[Fcell2[face]] = 1.7;
    computeSurfaceFluxes(1, NoSurfaces);
    const double u = 0.5 * (0.7 + 1.7);
    EXPECT_DOUBLE_EQ(Fflux[face], 1000.0 * (u * FvecX[face] - 0.2 * FvecY[face] + 0.05 * FvecZ[face]));
}

// The fluxes follow the grid when its centre distances change and the change
// is announced: the first pass on the new distances interpolates with their
// weights, not with those of the grid before, serially and in chunks.
TEST(SurfaceFluxes, InterpolationFollowsTheGridWhenItChanges) {
    FluxBox box;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.1 * c;
        Cyvel[c] = 0.02 * (c % 7);
        Pres[c] = std::sin(3.0 * c);
    }
    // The plain flux of a side face with both far cells, from the distances
    // as they stand.
    auto expected = [](int f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const double w1 = Fdist2[f] / (Fdist1[f] + Fdist2[f]), w2 = 1 - w1;
        const double u = w1 * Cxvel[c1] + w2 * Cxvel[c2], v = w1 * Cyvel[c1] + w2 * Cyvel[c2],
                     w = w1 * Czvel[c1] + w2 * Czvel[c2];
        const double d = (w1 * CinvAp[c1] + w2 * CinvAp[c2]) * RhieChowFactor * Farea[f] * Farea[f];
        const double g1 = (Pres[c2] - Pres[FfarCell1[f]]) / 2, g2 = (Pres[FfarCell2[f]] - Pres[c1]) / 2;
        return 1000.0 * (u * FvecX[f] + v * FvecY[f] + w * FvecZ[f] + (w1 * g1 + w2 * g2 - (Pres[c2] - Pres[c1])) * d);
    };
    auto check = [&](const char* what) {
        int checked = 0;
        for (int f = 1; f <= NoSurfaces; ++f) {
            if (!FluxBox::interior(f) || !FluxBox::hasFarCells(f) || !FluxBox::isSide(f)) continue;
            EXPECT_NEAR(Fflux[f], expected(f), 1e-9 * (1.0 + std::fabs(expected(f)))) << what << ", face " << f;
            ++checked;
        }
        EXPECT_GT(checked, 10) << what;
    };
    computeSurfaceFluxes(1, NoSurfaces);
    check("first grid");
    const std::vector<double> before(Fflux, Fflux + NoSurfaces + 1);
    for (int f = 1; f <= NoSurfaces; ++f) Fdist1[f] *= 1.5;
    markGridChanged();
    computeSurfaceFluxes(1, NoSurfaces);
    check("moved centres");
    int changed = 0;
    for (int f = 1; f <= NoSurfaces; ++f) changed += Fflux[f] != before[static_cast<size_t>(f)];
    EXPECT_GT(changed, 10);
    for (int f = 1; f <= NoSurfaces; ++f) Fdist1[f] /= 1.5;
    markGridChanged();
    F206 = 3;
    computeSurfaceFluxesChunked(1, NoSurfaces);
    F206 = 0;
    check("centres back, in chunks");
}
