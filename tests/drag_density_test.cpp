// Drag zones, the drag of shallow faces and the density pressure of a
// temperature field: each term against a hand computation on box grids, the
// head loss of a drag zone in a channel run, and still water that stays
// still.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/flow/water_density.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/setup/arrays.h"
#include "engine/flow/source_terms.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "engine/flow/flow.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"
#include "tests/support/still_lake.h"

namespace {

void clearEquation() {
    for (int c = 0; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
}

void setVelocity(double u, double v) {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = u;
        Cyvel[c] = v;
    }
}

// A temperature row for the density terms; the scalar equations stay off.
struct Temperature {
    std::vector<double> values;
    double* rows[1];
    Temperature() : values(MaxCeller, 10.0) {
        rows[0] = values.data();
        Ccomp = rows;
    }
    ~Temperature() { Ccomp = nullptr; }
};

// ---------------------------------------------------------------------------
// Drag zones.

// Columns 2 m x 2 m of four 0.5 m cells, the water from 0 to 2 m.
struct ZoneGrid {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{4, 3}}, .cellsPerColumn = 4, .dx = 2.0, .dy = 2.0, .water = 2.0}};
    ZoneGrid() {
        metric();
        BedMake();
        Equation = EquationU;
    }
};

TEST(DragZones, LinearAndQuadraticDragOverTheBand) {
    struct Case {
        const char* what;
        double low, high, c;
        // Cap of the cells at levels 1..4 of a column inside the zone, in
        // units of 1000 x width (2 m) x c; speed 0.5 m/s.
        double expected[4];
    } cases[] = {
        {"whole depth, linear", -1.0, 5.0, 1.0, {0.5, 0.5, 0.5, 0.5}},
        {"whole depth, quadratic", -1.0, 5.0, 0.5, {0.25, 0.25, 0.25, 0.25}},
        {"upper half", 1.0, 5.0, 1.0, {0.0, 0.0, 0.5, 0.5}},
        {"band cutting cells", 0.75, 1.25, 2.0, {0.0, 0.25, 0.25, 0.0}},
        {"above the water", 3.0, 4.0, 1.0, {0.0, 0.0, 0.0, 0.0}},
    };
    for (const Case& k : cases) {
        ZoneGrid g;
        setVelocity(0.3, 0.4);  // 0.5 m/s
        NoG22Records = 1;
        G22Records[1] = {3, 4, 2, 3, k.low, k.high, k.c};
        clearEquation();
        addDragZones();
        for (int i = 2; i <= 5; ++i)
            for (int j = 2; j <= 4; ++j)
                for (int level = 1; level <= 4; ++level) {
                    const bool inside = i >= 3 && i <= 4 && j <= 3;
                    const double expected = inside ? k.expected[level - 1] * 1000.0 * 2.0 * k.c : 0.0;
                    EXPECT_NEAR(Cap[g.grid.cell(i, j, level)], expected, 1e-9)
                        << k.what << ", column " << i << " " << j << ", level " << level;
                }
        EXPECT_EQ(Csource[g.grid.cell(3, 2, 1)], 0.0);
    }
}

// The plug flow of frictionless walls, 0.5 m/s, through a zone over
// the whole cross-section of two column rows. Between sections of uniform
// flow upstream and downstream, the pressure drop times the section's area is
// the drag of the zone's cells, c w h 1000 u (linear) or c w h 1000 u |u|
// (quadratic) with each cell's own velocity: within 1 %. The face fluxes
// carry exactly the discharge, but where the drag starts and ends the cell
// centres of the zone run slower than the flux velocity (the face
// interpolation of a co-located grid across a jump of the central
// coefficient), so the drop falls short of the plug-flow value n c 1000 U of
// n rows; on these 2 m columns by less than a fifth.
TEST(DragZones, HeadLossAcrossAZoneInAPlugFlow) {
    struct Case {
        double c, plugDrop;  // Pa, at U = 0.5 m/s
    } cases[] = {{1.0, 2 * 1.0 * 1000.0 * 0.5}, {0.5, 2 * 0.5 * 1000.0 * 0.25}};
    for (const Case& k : cases) {
        CaseDir dir;
        ChannelCase channel;  // 20 m x 4 m, 1 m deep, 2 m3/s: 0.5 m/s
        channel.levels = 4;
        char zone[96];
        // Columns 6 and 7 along the channel (x 8 m to 12 m), both across.
        std::snprintf(zone, sizeof zone, "G 22 6 7 2 3 0.0 100.0 %g\n", k.c);
        channel.frictionless = true;
        channel.extra = std::string("K 1 400 400\n") + zone;
        writeChannelCase(dir, channel);
        runGridAndWaterFlow();
        ASSERT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");
        for (int n = 0; n < 50; ++n) WaterSolve();
        const double drop = meanPressure(columnNear(3.0, 1.0)) - meanPressure(columnNear(17.0, 1.0));
        double drag = 0.0;
        for (int c = 1; c <= NoCells; ++c) {
            if (Cx[c] < 8.0 || Cx[c] > 12.0) continue;
            const double w = 2.0, h = 2.0 * Ckdist[c];
            drag += h * k.c * w * 1000.0 * Cxvel[c] * (k.c < 0.7 ? std::hypot(Cxvel[c], Cyvel[c]) : 1.0);
        }
        const double balanced = drag / (channel.width * channel.depth);
        std::printf("c = %g: drop %.3f Pa, drag per section area %.3f Pa, plug-flow value %.3f Pa\n", k.c, drop,
                    balanced, k.plugDrop);
        EXPECT_NEAR(drop, balanced, 0.01 * balanced);
        EXPECT_GT(drop, 0.8 * k.plugDrop);
        EXPECT_LT(drop, 1.01 * k.plugDrop);
    }
}

// ---------------------------------------------------------------------------
// Drag of shallow faces.

TEST(FaceDrag, ShallowFacesOfBlockOneOnly) {
    struct Case {
        double depth;   // at both corners of the face
        double factor;  // 1 - r^2, 0 for none
    } cases[] = {{0.25, 1.0 - 0.25 * 0.25}, {0.5, 0.0}, {0.6, 0.0}};
    for (const Case& k : cases) {
        CaseDir dir;
        // Two blocks of 2 x 1 columns of two 1 m cells.
        BoxGrid grid({.blocks = {{2, 1}, {2, 1}}, .cellsPerColumn = 2, .water = 2.0});
        metric();
        BedMake();
        setVelocity(0.3, -0.4);
        F341 = 1;
        Equation = EquationV;
        // The east face of column (2, 2) has the corner points (2, 1) and
        // (2, 2); r = 0.5 (h1 + h2) / (0.5 + 0.5). Block 2 is as shallow.
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 4; ++j) zval[i][j][znumber] = zval[i][j][1] + k.depth;
        clearEquation();
        addFaceDrag();
        const int f = Csurfe[grid.cell(2, 2, 1)];
        for (int c = 1; c <= NoCells; ++c) {
            const bool blockOne = c <= 4;
            const double expected =
                blockOne ? std::fabs(Cxvel[c] * FnormX[f] + Cyvel[c] * FnormY[f]) * k.factor * 1000.0 : 0.0;
            EXPECT_NEAR(Cap[c], expected, 1e-9) << "depth " << k.depth << ", cell " << c;
        }
    }
}

// ---------------------------------------------------------------------------
// Density pressure.

// Five columns in x of four 0.5 m cells, 1 m x 2 m in plan, level bed and
// surface; the temperature varies with the column only.
struct DensityGrid {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{5, 3}}, .cellsPerColumn = 4, .dx = 1.0, .dy = 2.0, .water = 2.0}};
    Temperature temperature;
    DensityGrid() {
        metric();
        BedMake();
        F67 = 1;
        F40 = 1.5;
        Equation = EquationU;
    }
    void columnTemperatures(double t0, double perColumn) {
        for (int c = 1; c <= NoCells; ++c) temperature.values[c] = t0 + perColumn * Cx[c];
    }
    // The forces of every column add up to zero.
    void expectColumnsBalanced(const char* what) const {
        double largest = 0.0;
        for (int c = 1; c <= NoCells; ++c) largest = std::max(largest, std::fabs(Csource[c]));
        for (int i = 2; i <= 6; ++i)
            for (int j = 2; j <= 4; ++j) {
                double sum = 0.0;
                for (int level = 1; level <= 4; ++level) sum += Csource[grid.cell(i, j, level)];
                EXPECT_LE(std::fabs(sum), 1e-12 * largest) << what << ", column " << i << " " << j;
            }
    }
};

struct Form {
    const char* what;
    int f69, f69_2, f64;
};
const Form HorizontalForms[] = {
    {"A", 0, 3, 11}, {"B", 2, 0, 11}, {"B limited", 3, 0, 11}, {"C", 0, 0, 0}, {"D", 1, 0, 1200}};

void select(const Form& form) {
    F69 = form.f69;
    F69_2 = form.f69_2;
    F64 = form.f64;
}

TEST(DensityPressure, UniformTemperatureGivesNoForce) {
    for (const Form& form : HorizontalForms) {
        DensityGrid g;
        select(form);
        for (int e : {EquationU, EquationV}) {
            Equation = e;
            clearEquation();
            densityPressure();
            for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.0) << form.what << ", cell " << c;
        }
    }
}

// Form B takes the depth-mean part from column-mean densities, so its column
// sums vanish only where each column is of one density (the hand test below).
TEST(DensityPressure, ForcesOfEveryColumnAddUpToZero) {
    for (const Form& form : {HorizontalForms[0], HorizontalForms[3], HorizontalForms[4]}) {
        DensityGrid g;
        select(form);
        // A temperature that varies in x, y and z.
        for (int c = 1; c <= NoCells; ++c) g.temperature.values[c] = 8.0 + 1.5 * Cx[c] - 0.7 * Cy[c] + 2.0 * Cz[c];
        for (int e : {EquationU, EquationV}) {
            Equation = e;
            clearEquation();
            densityPressure();
            g.expectColumnsBalanced(form.what);
        }
    }
}

// With a temperature that changes only from column to column, the pressure
// integral at level k from the top is r (2k - 1) h, h the half height, and
// an interior cell gets
//   Csource = -F40 9810 dy h^2 (r_east - r_west) (2k - 1 - n)
// with n cells per column (the central difference less its depth mean). The
// forms B and C agree on such a field.
TEST(DensityPressure, ColumnTemperaturesAgainstTheHandIntegral) {
    for (const Form& form : {HorizontalForms[1], HorizontalForms[3]}) {
        DensityGrid g;
        select(form);
        g.columnTemperatures(6.0, 3.0);
        clearEquation();
        densityPressure();
        const double h = 0.25, dy = 2.0;
        for (int i = 3; i <= 5; ++i)
            for (int j = 2; j <= 4; ++j)
                for (int k = 1; k <= 4; ++k) {
                    const int c = g.grid.cell(i, j, 5 - k);  // k counts from the top
                    const double rEast = relativeDensity(g.temperature.values[g.grid.cell(i + 1, j, 1)]);
                    const double rWest = relativeDensity(g.temperature.values[g.grid.cell(i - 1, j, 1)]);
                    const double expected = -F40 * 9810.0 * dy * h * h * (rEast - rWest) * (2 * k - 1 - 4);
                    EXPECT_NEAR(Csource[c], expected, 1e-9 * std::fabs(expected))
                        << form.what << ", column " << i << " " << j << ", level " << k;
                }
    }
}

TEST(DensityPressure, NothingWithoutStrength) {
    DensityGrid g;
    select(HorizontalForms[1]);
    g.columnTemperatures(6.0, 3.0);
    F40 = 0.0;
    clearEquation();
    densityPressure();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.0);
}

// Form E on W: in a stable column (denser water below) b W is taken into the
// source as far as the source allows and into Cap for the rest; an unstable
// column gets nothing.
TEST(DensityPressure, StabilityDampingOfTheVerticalVelocity) {
    struct Case {
        const char* what;
        double bottom, top;  // temperatures of the lower and upper half of the column
        double source;       // Csource before the term
        bool stable;
    } cases[] = {
        {"stable, source covers b W", 4.0, 20.0, 1.0e3, true},
        {"stable, source covers part", 4.0, 20.0, 1.0e-3, true},
        {"stable, source of the other sign", 4.0, 20.0, -5.0, true},
        {"unstable", 20.0, 4.0, 1.0, false},
    };
    for (const Case& k : cases) {
        DensityGrid g;
        F69 = 1;
        G40 = 1;
        F17 = 10.0;
        Equation = EquationW;
        for (int c = 1; c <= NoCells; ++c) {
            g.temperature.values[c] = Cz[c] < 1.0 ? k.bottom : k.top;
            Czvel[c] = 0.01;
            Csource[c] = k.source;
            Cap[c] = 0.0;
        }
        densityPressure();
        const int below = g.grid.cell(4, 3, 2), above = g.grid.cell(4, 3, 3);
        // The two cells at the interface: centres 0.75 and 1.25.
        for (int c : {below, above}) {
            const double gradient =
                (relativeDensity(g.temperature.values[Ccellb[c]]) - relativeDensity(g.temperature.values[Ccellt[c]])) /
                (Cz[Ccellt[c]] - Cz[Ccellb[c]]);
            const double b = std::max(F17 * Cvol[c] * gradient * 1000.0 * 9.81, 0.0);
            const double ratio = k.source / (b * 0.01 + 1e-10);
            const double t = ratio > 0.0 ? std::min(ratio, 1.0) : 0.0;
            EXPECT_EQ(b > 0.0, k.stable) << k.what;
            EXPECT_NEAR(Csource[c], k.source - b * t * 0.01, 1e-9 * std::max(1.0, std::fabs(k.source))) << k.what;
            EXPECT_NEAR(Cap[c], (1.0 - t) * b, 1e-9 * std::max(1.0, b)) << k.what;
        }
        // Cells away from the interface see a uniform temperature.
        EXPECT_EQ(Cap[g.grid.cell(4, 3, 1)], 0.0) << k.what;
    }
}

// Still water of one temperature with the density pressure on stays still;
// so does a stable two-layer column with the damping of W.
TEST(DensityPressure, StillWaterStaysStill) {
    struct Case {
        const char* what;
        int f69, f64;
        bool layered;
    } cases[] = {{"form B, uniform", 2, 11, false}, {"form C, uniform", 0, 0, false},
                 {"form E, two layers", 1, 11, true}};
    for (const Case& k : cases) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{5, 4}}, .cellsPerColumn = 4, .dx = 2.0, .dy = 1.5, .water = 3.0});
        metric();
        BedMake();
        Temperature temperature;
        for (int c = 1; c <= NoCells; ++c) temperature.values[c] = k.layered && Cz[c] < 1.5 ? 4.0 : 12.0;
        F67 = 1;
        F40 = 1.0;
        F69 = k.f69;
        F64 = k.f64;
        G40 = k.layered ? 1 : 0;
        const StillLake s = runStillLake(0, 500);
        std::printf("%s: fastest %.3g m/s after %d calls\n", k.what, s.fastest, s.calls);
        EXPECT_EQ(ErrorBreak.load(), 0) << k.what << "\n" << dir.read("zidido");
        EXPECT_LT(s.fastest, 1e-5) << k.what;
    }
}

}  // namespace
