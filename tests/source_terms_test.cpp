// Momentum and pressure source terms: the wind drag laws and the wind stress
// against hand computation, the wind of a "timei" series, the Coriolis
// force, the weights and slope forces, the averaging of supercritical columns,
// the vertical velocity from continuity and the pressure limiter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/flow/source_terms.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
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

using Values = std::vector<double>;

Values copyOf(const double* a) { return Values(a, a + NoCells + 1); }

void clearEquation() {
    for (int c = 0; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
}

// ---------------------------------------------------------------------------
// Wind.

TEST(Wind, DragLawsAgainstHandComputation) {
    struct Case {
        int f73;
        double speed, drag;
    } cases[] = {
        // Below and at 5.6 m/s s^2; above it s^2 (1 + 1.9 (1 - 5.6/s)^2):
        // at 15 m/s 225 (1 + 1.9 (47/75)^2) = 225 + 167.884.
        {0, 1.0, 1.0},
        {0, 5.6, 31.36},
        {0, 15.0, 392.884},
        {1, 1.0, 1.1},
        {1, 5.6, 34.496},
        {1, 15.0, 247.5},
        // 1.25 s^1.5 below 1 m/s, 0.5 s^2.5 below 15, 2.6 s^2 from 15: the
        // speeds 1 and 15 take the middle and the last law.
        {2, 0.64, 0.64},
        {2, 1.0, 0.5},
        {2, 5.6, 0.5 * 31.36 * 2.3664319132398464},
        {2, 15.0, 585.0},
        {7, 15.0, 15.0},
    };
    for (const Case& k : cases) {
        F73 = k.f73;
        EXPECT_NEAR(windDrag(k.speed), k.drag, 1e-12 * k.drag) << "F 73 = " << k.f73 << ", " << k.speed << " m/s";
    }
}

// 2 x 2 columns of three 1 m cells with top faces of 2 m x 1 m.
struct WindGrid {
    BoxGrid grid{{.blocks = {{2, 2}}, .cellsPerColumn = 3, .dx = 2.0, .water = 3.0}};
};

TEST(Wind, StressOnTheTopCellsOfEachEquation) {
    const double drag = 392.884;  // 15 m/s, F 73 = 0
    const double ks = 1.99998e-6 * drag;
    struct Case {
        int equation;
        double cap, source;  // in every top cell
    } cases[] = {
        {EquationU, 0.0, 0.6 * 0.0012 * drag * 2.0},
        {EquationV, 0.0, -0.8 * 0.0012 * drag * 2.0},
        {EquationK, 1e30, 1e30 * ks},
        {EquationEpsilon, 1e30, 1e30 * 0.164317 * 2.5 * ks * std::sqrt(ks) / 0.5},
        {EquationW, 0.0, 0.0},
        {EquationPressure, 0.0, 0.0},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        WindGrid g;
        F52 = 15.0;
        F52_2 = 0.6;
        F52_3 = -0.8;
        clearEquation();
        addWindStress(k.equation);
        for (int c = 1; c <= NoCells; ++c) {
            const bool top = Ccellt[c] == 0;
            EXPECT_DOUBLE_EQ(Cap[c], top ? k.cap : 0.0) << "equation " << k.equation << ", cell " << c;
            EXPECT_NEAR(Csource[c], top ? k.source : 0.0, 1e-12 * std::fabs(k.source))
                << "equation " << k.equation << ", cell " << c;
        }
    }
}

TEST(Wind, TheTimeiSeriesIsInterpolatedAndHeldAtItsEnds) {
    // Rows at 0, 100 and 200 s with speeds 2, 4, 8 and x factors 1, 0.5,
    // 0.5. With F 73 = 7 the drag value is the speed, so the U source of a
    // top cell is 0.0012 x 2 m2 x (factor x speed).
    std::vector<double> times{0.0, 100.0, 200.0};
    std::vector<std::vector<double>> rows{{2.0, 1.0, 0.0}, {4.0, 0.5, 0.0}, {8.0, 0.5, 0.0}};
    std::vector<double*> rowPointers{rows[0].data(), rows[1].data(), rows[2].data()};
    struct Case {
        int count;
        double time, factorTimesSpeed;
    } cases[] = {
        {3, -50.0, 2.0},  // before the first row: the first row, not extrapolated
        {3, 0.0, 2.0},    {3, 50.0, 0.75 * 3.0}, {3, 100.0, 2.0}, {3, 150.0, 3.0},
        {3, 250.0, 4.0},  // past the last row: the last row
        {1, 150.0, 2.0},  // a single row
    };
    for (const Case& k : cases) {
        CaseDir dir;
        WindGrid g;
        TimeiTimes = times.data();
        TimeiWind = rowPointers.data();
        TimeiCount = k.count;
        F52 = 1.0;  // what the caller tested; the series replaces it
        F73 = 7;
        setStimet(k.time);
        clearEquation();
        addWindStress(EquationU);
        const int top = g.grid.topCell(2, 2);
        EXPECT_NEAR(Csource[top], 0.0012 * 2.0 * k.factorTimesSpeed, 1e-15) << k.count << " rows at " << k.time << " s";
    }
}

// ---------------------------------------------------------------------------
// Coriolis.

TEST(Coriolis, SourceAndDampingOfUAndVAgainstHandComputation) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{1, 1}}, .cellsPerColumn = 1, .dx = 2.0, .dy = 2.0, .water = 2.0});  // Cvol 8, Ckdist 1
    Cxvel[1] = 1.0;
    Cyvel[1] = 2.0;
    F51 = 1e-4;
    F80_2 = 0.5;
    const double scale = 4.0;  // sqrt(2 x 8 x 1)
    struct Case {
        int equation;
        double cap, source;
    } cases[] = {
        {EquationU, scale * std::fabs(0.2 - 1000.0) * 0.5, 8.0 * 2.0 * 1e-4 * 1000.0},
        // The V damping takes U in both terms.
        {EquationV, scale * std::fabs(0.1 - 1000.0) * 0.5, -8.0 * 1.0 * 1e-4 * 1000.0},
        {EquationW, 0.0, 0.0},
    };
    for (const Case& k : cases) {
        Equation = k.equation;
        Cap[1] = Csource[1] = 0.0;
        addCoriolis();
        EXPECT_DOUBLE_EQ(Cap[1], k.cap) << k.equation;
        EXPECT_DOUBLE_EQ(Csource[1], k.source) << k.equation;
    }
}

// ---------------------------------------------------------------------------
// Gravity and slope.

// Columns of 3, 1 and 2 cells; every cell's volume is its number, so that
// the shares of the neighbours can be told apart. Cells 1..2: the two-cell
// column, 3: the single cell, 4..6: the three-cell column (numbered from the
// last column).
struct WeightColumns {
    BoxGrid grid{{.blocks = {{3, 1}}, .cellsPerColumn = 3}};
    WeightColumns() {
        const int counts[3] = {3, 1, 2};
        BoxColumns columns;
        columns.cells = [counts](int i, int) { return counts[i - 2]; };
        regenerateBoxColumns(grid, columns);
        for (int c = 1; c <= NoCells; ++c) Cvol[c] = c;
    }
};

TEST(Gravity, TheWeightOfEachCellIsSplitByF181) {
    struct Case {
        int f181;
        Values weight;  // per cell 1..6, in units of 9810
    } cases[] = {
        {1, {-(1 + 2) / 2.0, -(2 + 1) / 2.0, -3, -(4 + 5) / 2.0, -5, -(6 + 5) / 2.0}},
        {2, {-1, -2, -3, -4, -5, -6}},
        {3, {-(1 + 2) / 2.0, -(2 + 1) / 2.0, -3, -(4 + 5) / 2.0, -(2 * 5 + 4 + 6) / 4.0, -(6 + 5) / 2.0}},
        {4, {0, 0, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        WeightColumns columns;
        F181 = k.f181;
        clearEquation();
        addGravitySource(EquationW, 1, NoCells);
        double total = 0.0;
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_DOUBLE_EQ(Csource[c], k.weight[c - 1] * 9810.0) << "F 181 = " << k.f181 << ", cell " << c;
            total += Csource[c];
        }
        // Whatever the split, the columns carry the weight of their water.
        if (k.f181 >= 1 && k.f181 <= 3) {
            EXPECT_DOUBLE_EQ(total, -21.0 * 9810.0);
        }
    }
}

TEST(Gravity, TheSurfaceSlopeDrivesEveryCellOfTheColumn) {
    // A surface falling 1 cm per metre in x and rising 0.5 cm per metre in y:
    // the force per volume is 9810 times the x or y component of the unit
    // normal (-0.01, 0.005, 1) / |.|.
    for (int equation : {EquationU, EquationV}) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{3, 2}}, .cellsPerColumn = 3, .waterSlopeX = -0.01, .waterSlopeY = 0.005});
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        F135 = 1;
        clearEquation();
        addGravitySource(equation, 1, NoCells);
        const double norm = std::sqrt(1.0 + 0.01 * 0.01 + 0.005 * 0.005);
        const double component = equation == EquationU ? 0.01 / norm : -0.005 / norm;
        for (int c = 1; c <= NoCells; ++c)
            EXPECT_NEAR(Csource[c], Cvol[c] * 9810.0 * component, 1e-9) << "equation " << equation << ", cell " << c;
    }
}

TEST(Gravity, SoilOptionsAddNothingOutsideASlideSolve) {
    CaseDir dir;
    WeightColumns columns;
    F135 = 1;
    F181 = 1;
    F236 = 1;
    for (int equation : {EquationU, EquationV, EquationW}) {
        Equation = equation;
        clearEquation();
        addGravitySource(equation, 1, NoCells);
        for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.0) << equation << ", " << c;
    }
}

TEST(Gravity, BlockAndSoilBlockWeightsInASlideSolve) {
    // Block 1 and block 2 of 2 x 1 columns of three cells (cells 1..6 and
    // 7..12, every volume its cell number). F 236 = 1 weighs the cells of
    // block 1; above 1 the cells of soil block 2 above the bottom cells of
    // their columns.
    struct Case {
        int f236;
        std::vector<int> cells;
        Values weight;  // in units of 9810
    } cases[] = {
        {1, {1, 2, 3, 4, 5, 6}, {-(1 + 2) / 2.0, -2, -(3 + 2) / 2.0, -(4 + 5) / 2.0, -5, -(6 + 5) / 2.0}},
        {2, {8, 9, 11, 12}, {-8, -(9 + 8) / 2.0, -11, -(12 + 11) / 2.0}},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{2, 1}, {2, 1}}, .cellsPerColumn = 3});
        Blocks[2].soilBlock = 1;
        BedMake();
        for (int c = 1; c <= NoCells; ++c) Cvol[c] = c;
        F236 = k.f236;
        SlideSubgrid = 1;
        Equation = EquationW;
        clearEquation();
        addGravitySource(EquationW, 1, NoCells);
        Values expected(NoCells + 1, 0.0);
        for (std::size_t n = 0; n < k.cells.size(); ++n) expected[k.cells[n]] = k.weight[n] * 9810.0;
        for (int c = 1; c <= NoCells; ++c) EXPECT_DOUBLE_EQ(Csource[c], expected[c]) << "F 236 = " << k.f236 << ", cell " << c;
    }
}

TEST(Gravity, F181Of4DrivesTheFlowDownAFixedSlope) {
    CaseDir dir;
    WeightColumns columns;
    F181 = 4;
    F505 = 0.002;
    clearEquation();
    addGravitySource(EquationU, 2, 5);
    for (int c = 1; c <= NoCells; ++c)
        EXPECT_DOUBLE_EQ(Csource[c], c >= 2 && c <= 5 ? c * 9810.0 * 0.002 : 0.0) << "cell " << c;
}

// ---------------------------------------------------------------------------
// Supercritical columns.

TEST(SupercriticalColumns, OnlyColumnsFasterThanTheWaveSpeedAreAveraged) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 1}}, .cellsPerColumn = 2});
    BedMake();
    // A depth h with 9.81 h exactly 16, so that a mean speed of 4 m/s is
    // exactly critical.
    double h = 16.0 / 9.81;
    while (9.81 * h < 16.0) h = std::nextafter(h, 100.0);
    while (9.81 * h > 16.0) h = std::nextafter(h, 0.0);
    ASSERT_EQ(9.81 * h, 16.0);
    std::vector<double> solved(MaxCeller, 0.0);
    Cf = solved.data();
    for (int c = 1; c <= NoCells; ++c) {
        Ckdist[c] = h / 4.0;
        Pres[c] = 100.0 * c;
        solved[c] = -c;
    }
    // Bed columns 1 (critical), 2 (5 m/s) and 3 (fast but outside the range).
    const double u[4] = {0, 4.0, 3.0, 10.0}, v[4] = {0, 0.0, 4.0, 0.0};
    for (int b = 1; b <= 3; ++b)
        for (int c = Bcell[b]; c > 0; c = Ccellt[c]) {
            Cxvel[c] = u[b];
            Cyvel[c] = v[b];
        }
    FirstBedCell = 1;
    LastBedCell = 2;
    const Values pressure = copyOf(Pres), values = copyOf(Cf);
    averageSupercriticalColumns();
    for (int c = 1; c <= NoCells; ++c) {
        const bool averaged = Cbedcell[c] == 2;
        const int c0 = Bcell[2];
        EXPECT_DOUBLE_EQ(Pres[c], averaged ? 0.5 * (pressure[c0] + pressure[c0 + 1]) : pressure[c]) << c;
        EXPECT_DOUBLE_EQ(Cf[c], averaged ? 0.5 * (values[c0] + values[c0 + 1]) : values[c]) << c;
    }
}

// ---------------------------------------------------------------------------
// Vertical velocity from continuity.

// 2 x 2 columns of four cells of 1 m x 2 m x 0.5 m; every cell has an
// imbalance (net inflow through its side faces) that is not zero, the
// vertical faces carry 1 kg/s and W is 0.1.
struct ContinuityColumns {
    BoxGrid grid{{.blocks = {{2, 2}}, .cellsPerColumn = 4, .dy = 2.0, .water = 2.0}};
    Values imbalance;
    ContinuityColumns() {
        imbalance.assign(NoCells + 1, 0.0);
        for (int c = 1; c <= NoCells; ++c) {
            imbalance[c] = Csource[c] = (c % 4 == 2 ? -1.0 : 1.0) * (0.25 * c + 0.5);
            Czvel[c] = 0.1;
            Fflux[Csurft[c]] = 1.0;
            Fflux[Csurfb[c]] = 1.0;
        }
    }
    // The net inflow of a cell with its new vertical fluxes.
    static double net(int c) { return Csource[c] + Fflux[Csurfb[c]] - Fflux[Csurft[c]]; }
    static double topArea(int c) { return Farea[Csurft[c]]; }
};

TEST(VerticalVelocity, Mode3BalancesEveryCellFromTheSurfaceDown) {
    CaseDir dir;
    ContinuityColumns x;
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellt[c] == 0) Fflux[Csurft[c]] = 0.0;  // nothing through the surface
    F69_4 = 3;
    computeVerticalVelocity();
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_NEAR(ContinuityColumns::net(c), 0.0, 1e-12) << "cell " << c;
        EXPECT_DOUBLE_EQ(Czvel[c], (Fflux[Csurft[c]] + Fflux[Csurfb[c]]) * 5e-4 / ContinuityColumns::topArea(c));
    }
    // Through the bed goes what the column's cells do not balance among
    // themselves.
    for (int i = 2; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j) {
            double sum = 0.0;
            for (int level = 1; level <= 4; ++level) sum += x.imbalance[x.grid.cell(i, j, level)];
            EXPECT_NEAR(Fflux[Csurfb[x.grid.bottomCell(i, j)]], -sum, 1e-12);
        }
}

TEST(VerticalVelocity, Mode4MakesEveryColumnsNetFluxVanish) {
    CaseDir dir;
    ContinuityColumns x;
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    F69_4 = 4;
    computeVerticalVelocity();
    for (int i = 2; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j) {
            double positive = 0.0, negative = 0.0, before = 0.0, after = 0.0;
            for (int level = 1; level <= 4; ++level) {
                const int c = x.grid.cell(i, j, level);
                EXPECT_EQ(Csource[c] > 0, x.imbalance[c] > 0) << "cell " << c << " keeps its sign";
                (x.imbalance[c] > 0 ? positive : negative) += std::fabs(x.imbalance[c]);
                before += x.imbalance[c];
                after += Csource[c];
            }
            ASSERT_GT(std::fabs(before), 0.1);
            EXPECT_NEAR(after, 0.0, 1e-9) << "column " << i << ", " << j;
            // Nothing leaves through the bed or the surface.
            EXPECT_NEAR(Fflux[Csurfb[x.grid.bottomCell(i, j)]], 0.0, 1e-9);
            EXPECT_EQ(Fflux[Csurft[x.grid.topCell(i, j)]], 0.0);
            // The face fluxes move a fifth of the way to the balance.
            double r = 0.0;
            for (int level = 4; level >= 1; --level) {
                const int c = x.grid.cell(i, j, level);
                r -= Csource[c];
                EXPECT_NEAR(Fflux[Csurfb[c]], 0.2 * r, 1e-12);
            }
        }
}

TEST(VerticalVelocity, Mode5BalancesEveryCellFromTheBedUp) {
    CaseDir dir;
    ContinuityColumns x;
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellt[c] == 0) Fflux[Csurft[c]] = 0.0;
        if (Ccellb[c] == 0) Fflux[Csurfb[c]] = 0.0;
    }
    F69_4 = 5;
    computeVerticalVelocity();
    for (int i = 2; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j) {
            double sum = 0.0;
            for (int level = 1; level <= 4; ++level) {
                const int c = x.grid.cell(i, j, level);
                sum += x.imbalance[c];
                if (level < 4)
                    EXPECT_NEAR(ContinuityColumns::net(c), 0.0, 1e-12) << "cell " << c;
                else  // what the column does not balance stays with its top cell
                    EXPECT_NEAR(ContinuityColumns::net(c), sum, 1e-12) << "cell " << c;
                EXPECT_DOUBLE_EQ(Czvel[c], (Fflux[Csurft[c]] + Fflux[Csurfb[c]]) * 5e-4 / ContinuityColumns::topArea(c));
            }
            EXPECT_EQ(Fflux[Csurfb[x.grid.bottomCell(i, j)]], 0.0);
            EXPECT_EQ(Fflux[Csurft[x.grid.topCell(i, j)]], 0.0);
        }
}

TEST(VerticalVelocity, RelaxedAndVelocityModes) {
    CaseDir dir;
    {
        ContinuityColumns x;
        F69_4 = 1;
        computeVerticalVelocity();
        for (int i = 2; i <= 3; ++i)
            for (int j = 2; j <= 3; ++j) {
                double r = 0.0;
                for (int level = 4; level >= 1; --level) {
                    const int c = x.grid.cell(i, j, level);
                    r -= x.imbalance[c];
                    EXPECT_NEAR(Fflux[Csurfb[c]], 0.2 * r + 0.8, 1e-12) << c;
                    EXPECT_DOUBLE_EQ(Czvel[c], (Fflux[Csurft[c]] + Fflux[Csurfb[c]]) * 1e-4 /
                                                       ContinuityColumns::topArea(c) + 0.08);
                }
            }
    }
    {
        ContinuityColumns x;
        F69_4 = 2;
        computeVerticalVelocity();
        for (int c = 1; c <= NoCells; ++c) {
            const double a = ContinuityColumns::topArea(c);
            EXPECT_DOUBLE_EQ(Czvel[c], -0.001 * x.imbalance[c] / a) << c;
            if (Ccellt[c] != 0)
                EXPECT_DOUBLE_EQ(Fflux[Csurft[c]], (Czvel[c] + Czvel[Ccellt[c]]) * 500.0 * a) << c;
            else
                EXPECT_EQ(Fflux[Csurft[c]], 1.0) << c;
        }
    }
    for (int mode : {0, 6}) {
        ContinuityColumns x;
        const Values w = copyOf(Czvel);
        F69_4 = mode;
        computeVerticalVelocity();
        EXPECT_EQ(copyOf(Czvel), w) << mode;
    }
}

// ---------------------------------------------------------------------------
// Pressure limiter.

// Block 1 of 2 x 1 columns of three 1 m cells, and block 2 of one column whose
// pressures nothing may touch.
struct LimiterColumns {
    BoxGrid grid{{.blocks = {{2, 1}, {1, 1}}, .cellsPerColumn = 3}};
    LimiterColumns() { BedMake(); }
    void setColumn(int i, int j, double bed, double middle, double top) const {
        Pres[grid.cell(i, j, 1)] = bed;
        Pres[grid.cell(i, j, 2)] = middle;
        Pres[grid.cell(i, j, 3)] = top;
    }
    Values column(int i, int j) const {
        return {Pres[grid.cell(i, j, 1)], Pres[grid.cell(i, j, 2)], Pres[grid.cell(i, j, 3)]};
    }
};

TEST(PressureLimiter, Mode1BlendsTheBedPressureWithTheHydrostaticOne) {
    const double hydrostatic = 3.0 * 9810.0;  // at the bed of a 3 m column
    const double critical = std::sqrt(9.81 * 3.0);
    struct Case {
        const char* name;
        double speed, bed, factor;
    } cases[] = {
        {"e = 1: unchanged", critical, 2.0 * hydrostatic, 1.0},
        {"e = 0: the bed pressure becomes the hydrostatic one", 0.0, 2.0 * hydrostatic, 0.5},
        {"e = 0.5: halfway", critical / 6.0, 2.0 * hydrostatic, 0.75},
        {"never scaled up", 0.0, 0.5 * hydrostatic, 1.0},
        {"a bed pressure not above 0 is left alone", 0.0, -1000.0, 1.0},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        LimiterColumns x;
        // A pressure held at zero at the surface, which the blend reads as
        // it stands (the datums of the other pressures: below).
        F181 = 1;
        F36 = 11;
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = k.speed;
        x.setColumn(2, 2, k.bed, 0.6 * k.bed, 0.2 * k.bed);
        x.setColumn(3, 2, 10.0 * hydrostatic, 5.0, 1.0);
        x.setColumn(2, 4, 10.0 * hydrostatic, 5.0, 1.0);  // block 2
        const Values second = x.column(2, 4);
        F426 = 1;
        limitColumnPressure();
        const Values got = x.column(2, 2);
        const Values start{k.bed, 0.6 * k.bed, 0.2 * k.bed};
        for (int n = 0; n < 3; ++n) EXPECT_NEAR(got[n], start[n] * k.factor, 1e-9 * std::fabs(start[n])) << k.name;
        if (k.speed == 0.0) {
            EXPECT_NEAR(x.column(3, 2)[0], hydrostatic, 1e-9) << k.name;
        }
        EXPECT_EQ(x.column(2, 4), second) << k.name;
    }
}

TEST(PressureLimiter, Modes2And3BoundThePressureFromTheSurfaceDown) {
    CaseDir dir;
    LimiterColumns x;
    x.setColumn(2, 2, 1e6, 1e6, 1e6);
    x.setColumn(3, 2, 100.0, 1e6, 1e6);
    x.setColumn(2, 4, 1e6, 1e6, 1e6);  // block 2
    F181 = 1;
    F36 = 11;  // the pressure held at zero at the surface
    F426 = 2;
    limitColumnPressure();
    // Twice the hydrostatic pressure at the centres (depths 2.5, 1.5, 0.5 m).
    EXPECT_EQ(x.column(2, 2), (Values{49050.0, 29430.0, 9810.0}));
    EXPECT_EQ(x.column(3, 2), (Values{100.0, 29430.0, 9810.0}));
    EXPECT_EQ(x.column(2, 4), (Values{1e6, 1e6, 1e6}));

    x.setColumn(2, 2, 1e6, 1e6, 1000.0);
    x.setColumn(3, 2, 100.0, 1e6, 1000.0);
    F426 = 3;
    limitColumnPressure();
    // At most 39240 x 0.5 more than the cell above; the top cell is kept.
    EXPECT_EQ(x.column(2, 2), (Values{40240.0, 20620.0, 1000.0}));
    EXPECT_EQ(x.column(3, 2), (Values{100.0, 20620.0, 1000.0}));
    EXPECT_EQ(x.column(2, 4), (Values{1e6, 1e6, 1e6}));
}


// Where the pressure is not held at zero at the surface it carries a datum of
// the whole grid, and a column the surface has not yet followed stands far
// above it (8.6e5 Pa at the example channel's inlet after its first outer
// iteration): the limits are set below the column's own surface, which its
// top cell gives. Columns of three 1 m cells, centres 0.5, 1.5 and 2.5 m deep.
TEST(PressureLimiter, Modes1And2LimitThePressureBelowTheColumnsOwnSurface) {
    const double D = 8.6e5, g = 9810.0;
    struct Case {
        const char* name;
        int mode, f181, f36;
        Values in, out;  // bed, middle, top
    } cases[] = {
        {"without the weight: a hydrostatic column is kept", 2, 0, 2, {D, D, D}, {D, D, D}},
        {"without the weight: the bed cell 40 kPa above hydrostatic is cut to twice it", 2, 0, 2,
         {D + 40000.0, D + 5000.0, D}, {D + 2.5 * g, D + 5000.0, D}},
        {"with the weight: a hydrostatic column is kept", 2, 1, 2, {D + 2.5 * g, D + 1.5 * g, D + 0.5 * g},
         {D + 2.5 * g, D + 1.5 * g, D + 0.5 * g}},
        {"with the weight: the bed cell 40 kPa above hydrostatic is cut to twice it", 2, 1, 2,
         {D + 2.5 * g + 40000.0, D + 1.5 * g, D + 0.5 * g}, {D + 5.0 * g, D + 1.5 * g, D + 0.5 * g}},
        {"under a rigid lid alike", 2, 0, 0, {D + 40000.0, D + 5000.0, D}, {D + 2.5 * g, D + 5000.0, D}},
        // Still water (e = 0): the bed's 2.5 g + 2.5 g = 5 g below the surface
        // is blended down to the hydrostatic 3 g, the column by 0.6 below its
        // surface, which stays where the top cell puts it.
        {"mode 1 without the weight scales the pressure below the surface", 1, 0, 2, {D + 2.5 * g, D, D},
         {D + 0.6 * 5.0 * g - 2.5 * g, D + 0.6 * 1.5 * g - 1.5 * g, D + 0.6 * 0.5 * g - 0.5 * g}},
        {"mode 1 keeps a hydrostatic column", 1, 0, 2, {D, D, D}, {D, D, D}},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        LimiterColumns x;
        F181 = k.f181;
        F36 = k.f36;
        F426 = k.mode;
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.0;
        x.setColumn(2, 2, k.in[0], k.in[1], k.in[2]);
        x.setColumn(3, 2, k.in[0], k.in[1], k.in[2]);
        limitColumnPressure();
        for (int i : {2, 3}) {
            const Values got = x.column(i, 2);
            for (int n = 0; n < 3; ++n) EXPECT_NEAR(got[n], k.out[n], 1e-9 * D) << k.name << ", cell " << n;
        }
    }
}

}  // namespace
