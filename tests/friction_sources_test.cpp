// The friction sinks near the bed (bed forms, roughness height), epsilon from
// k, and the order and switches of the momentum step's source list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/solver/solver.h"
#include "engine/flow/source_terms.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// Columns of four cells 0.5 m high (2 m of water): one column per block.
BoxGridShape columns(int blocks) {
    BoxGridShape shape;
    shape.blocks.assign(static_cast<std::size_t>(blocks), BoxBlockShape{1, 1});
    shape.cellsPerColumn = 4;
    shape.bed = 0.0;
    shape.water = 2.0;
    return shape;
}

void clearEquation() {
    for (int c = 0; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
}

}  // namespace

// D = 0.2 m on a column 2 m deep: k_s = 1.1 D (1 - exp(-25 D / 14.6)) =
// 0.063796 m, and each of the four cells gets (1/4) 9810/26^2 k_s^0.333 / 4
// with a top speed of 1 m/s. Block 2 is left alone even when the range
// covers it; the pressure correction gets nothing.
TEST(FrictionSources, BedformFrictionByHand) {
    CaseDir dir;
    BoxGrid grid(columns(2));
    BedMake();
    ASSERT_EQ(NoBedCells, 2);
    for (int b = 1; b <= NoBedCells; ++b) BbedformHeight[b] = 0.2;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = 0.0;
    const int top = grid.topCell(2, 2);
    Cxvel[top] = 0.6;
    Cyvel[top] = 0.8;
    FirstCell = 1;
    LastCell = NoCells;
    const double ks = 1.1 * 0.2 * (1.0 - std::exp(-25.0 * 0.2 / (7.3 * 2.0)));
    EXPECT_NEAR(ks, 0.063796, 1e-6);
    const double share = 0.25 * 9810.0 / (26.0 * 26.0) * std::pow(ks, 0.333) / 4.0;
    EXPECT_NEAR(share, 0.36274, 1e-5);

    for (int e : {EquationU, EquationW, EquationPressure}) {
        clearEquation();
        Equation = e;
        addBedformFriction();
        for (int c = 1; c <= NoCells; ++c) {
            const bool block1 = c >= Blocks[1].cellstart && c <= Blocks[1].cellend;
            const double want = block1 && e != EquationPressure ? share : 0.0;
            EXPECT_NEAR(Cap[c], want, 1e-12) << "equation " << e << ", cell " << c;
            EXPECT_EQ(Csource[c], 0.0);
        }
    }
}

// Centres at 0.25, 0.75, 1.25 and 1.75 m; speeds 0.2, 0.4, 0.6, 0.8 m/s.
TEST(FrictionSources, RoughnessHeightSinkFollowsTheCentreHeights) {
    CaseDir dir;
    BoxGrid grid(columns(1));
    F189_2 = 0.5;
    const double speed[4] = {0.2, 0.4, 0.6, 0.8};
    int cell[4];
    for (int k = 0; k < 4; ++k) {
        cell[k] = grid.cell(2, 2, k + 1);
        Cxvel[cell[k]] = 0.0;
        Cyvel[cell[k]] = speed[k];
    }
    auto sink = [&](int k, double z, double ks, double reference) {
        return std::max(0.0, 1000.0 * (speed[k] - z / ks * reference)) * Cvol[cell[k]] * 0.5;
    };
    struct Case {
        const char* what;
        double ks;
        double want[4];
    };
    const Case cases[] = {
        // Every centre below k_s: no reference speed, the full speed in every
        // cell but the top one.
        {"all centres below", 2.0, {sink(0, 0.25, 2.0, 0.0), sink(1, 0.75, 2.0, 0.0), sink(2, 1.25, 2.0, 0.0), 0.0}},
        // The bed cell's centre above k_s: none.
        {"bed centre above", 0.2, {0, 0, 0, 0}},
        // k_s between the second and third centres: the third cell's speed is
        // the reference of the two cells below.
        {"reference from the third cell", 1.0, {sink(0, 0.25, 1.0, 0.6), sink(1, 0.75, 1.0, 0.6), 0, 0}},
    };
    for (const Case& k : cases) {
        for (int c = 1; c <= NoCells; ++c) Croughness[c] = k.ks;
        for (int e : {EquationU, EquationW}) {
            clearEquation();
            Equation = e;
            addRoughnessHeightSink(1, NoCells);
            for (int n = 0; n < 4; ++n)
                EXPECT_NEAR(Cap[cell[n]], e == EquationU ? k.want[n] : 0.0, 1e-9)
                    << k.what << ", equation " << e << ", level " << n + 1;
        }
    }
    EXPECT_GT(sink(0, 0.25, 2.0, 0.0), 0.0);
}

TEST(FrictionSources, EpsilonFromK) {
    CaseDir dir;
    BoxGrid grid(columns(1));
    BedMake();
    ASSERT_NE(ColumnDepth, nullptr);
    FirstCell = 1;
    LastCell = NoCells;
    for (int c = 1; c <= NoCells; ++c) {
        Ckinen[c] = 0.01;
        CnutH[c] = 0.5;
    }
    for (int b = 1; b <= NoBedCells; ++b) ColumnDepth[b] = 2.0;
    struct Case {
        int model;
        double factor;
        double want;
    };
    // 20: C k^1.5 / depth = 0.001 / 2; 18: C k^2 / CnutH = 1e-4 / 0.5.
    for (const Case k : {Case{20, 1.0, 5e-4}, Case{20, 2.0, 1e-3}, Case{18, 1.0, 2e-4}}) {
        TurbulenceModel = k.model;
        F527 = k.factor;
        computeEpsilonFromK();
        for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Cepsilon[c], k.want, 1e-15) << "F 24 " << k.model;
    }
}

// F 24 19: the length scale is the depth of the column up to its first cell
// whose U runs against the bed cell's. Columns of four cells 0.5 m high, k =
// 0.04 (k^1.5 = 0.008): column 1 turns at its third cell (depth 1 m, epsilon
// 0.008), column 2 never turns (2 m, 0.004), column 3 flows upstream at the
// bed and turns at its second cell (0.5 m, 0.016), column 4 is at rest at the
// bed (no direction to turn from: 2 m).
TEST(FrictionSources, EpsilonFromKOverTheDepthToTheFirstReversedU) {
    CaseDir dir;
    BoxGrid grid(columns(4));
    BedMake();
    FirstCell = 1;
    LastCell = NoCells;
    const double u[4][4] = {{0.4, 0.3, -0.1, -0.2}, {0.4, 0.3, 0.2, 0.1}, {-0.2, 0.1, -0.3, 0.1}, {0.0, 0.3, -0.2, 0.1}};
    const double expected[4] = {0.008, 0.004, 0.016, 0.004};
    const double depths[4] = {1.0, 2.0, 0.5, 2.0};
    std::vector<std::vector<int>> cells;
    for (int c = 1; c <= NoCells; ++c) {
        Ckinen[c] = 0.04;
        if (Ccellb[c] != 0) continue;
        std::vector<int> column;
        for (int k = c; k >= 1; k = Ccellt[k]) column.push_back(k);
        cells.push_back(column);
    }
    ASSERT_EQ(cells.size(), 4u);
    for (std::size_t n = 0; n < 4; ++n) {
        ASSERT_EQ(cells[n].size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) Cxvel[cells[n][k]] = u[n][k];
    }
    TurbulenceModel = 19;
    F527 = 1.0;
    computeEpsilonFromK();
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_NEAR(Bdepth[static_cast<std::size_t>(Cbedcell[cells[n][0]])], depths[n], 1e-12) << "column " << n;
        for (int c : cells[n]) EXPECT_NEAR(Cepsilon[c], expected[n], 1e-12) << "column " << n << " cell " << c;
    }
    // The depths follow the velocities: column 1 no longer turns.
    for (int c : cells[0]) Cxvel[c] = 0.5;
    F527 = 2.0;
    computeEpsilonFromK();
    for (int c : cells[0]) EXPECT_NEAR(Cepsilon[c], 2.0 * 0.004, 1e-12);
}

// 5 CnutV 0.0005 / Ckdist: 5 * 0.2 * 0.0005 / 0.25 = 0.002 for a cell 0.5 m
// high; nothing outside the grid.
TEST(FrictionSources, ScaleByHalfHeight) {
    CaseDir dir;
    BoxGrid grid(columns(1));
    CnutV[2] = 0.2;
    EXPECT_NEAR(Ckdist[2], 0.25, 1e-12);
    EXPECT_NEAR(scaleByHalfHeight(2), 0.002, 1e-15);
    EXPECT_EQ(scaleByHalfHeight(0), 0.0);
    EXPECT_EQ(scaleByHalfHeight(NoCells + 1), 0.0);
}

TEST(FrictionSources, EpsilonFromKRefusesOtherModels) {
    for (int model : {7, 17, 21}) {
        CaseDir dir;
        BoxGrid grid(columns(1));
        TurbulenceModel = model;
        EXPECT_EXIT(computeEpsilonFromK(), testing::ExitedWithCode(shellExitCode(-8)), "");
        EXPECT_NE(dir.read("zidido").find("Error in combination of F 24 and F 328 in control file\n\n"),
                  std::string::npos)
            << "F 24 " << model;
    }
}

// --- The source list -------------------------------------------------------------

namespace {

std::vector<std::string> seen;

// Each step's run replaced by one that records the step's name.
template <int N>
void record() {
    seen.push_back(equationSourceSteps()[N].name);
}
template <int... N>
void replaceRuns(std::integer_sequence<int, N...>) {
    ((equationSourceSteps()[N].run = record<N>), ...);
}

// Every switch of the list at its "on" value, or each at its "off" value.
void allSwitches(bool on) {
    F115 = on ? 1 : 0;
    F498 = on ? 1 : 0;
    SlideSubgrid = on ? 0 : 1;
    F181 = on ? 1 : 0;
    F135 = 0;
    NoListedCells = on ? 1 : 0;
    F52 = on ? 2.0 : 0.0;
    F67 = on ? 1 : 0;
    F75set = 0;
    F51set = on ? 1 : 0;
    F18 = on ? 0.01 : 0.0;
    K6[EquationU] = K6[EquationV] = K6[EquationW] = on ? 11 : 0;
    F96 = on ? 1 : 0;
    F235 = on ? 11 : 0;
    F291_2 = on ? 2 : 0;
    F341 = on ? 1 : 0;
    NoG22Records = on ? 1 : 0;
}

}  // namespace

// Every step in its place, under its own switch, with no wall or pressure
// term among them.
TEST(FrictionSources, TheSourceListRunsItsStepsInOrder) {
    CaseDir dir;
    BoxGrid grid(columns(2));
    ASSERT_EQ(equationSourceSteps().size(), 17u);
    const std::vector<EquationSourceStep> kept = equationSourceSteps();
    replaceRuns(std::make_integer_sequence<int, 17>());
    FirstCell = 1;
    LastCell = NoCells;
    for (int c = 1; c <= NoCells; ++c) {
        Cap[c] = 1.0 + c;
        Csource[c] = 2.0 * c;
    }

    const std::vector<std::string> all = {
        "setDischargeBoundary", "updateVegetation",      "addBedformFriction", "PhaseTimes 5",
        "addGravitySource",     "updateListedBoundaryCells", "addWindStress",  "densityPressure",
        "temperature buoyancy", "addCoriolis",           "buoyancySource",     "addDeferredCorrection",
        "dead-end cells",       "wedge cells",           "narrowed bed cells", "addFaceDrag",
        "addDragZones"};
    auto without = [&](std::vector<std::string> names) {
        std::vector<std::string> out;
        for (const std::string& n : all)
            if (std::find(names.begin(), names.end(), n) == names.end()) out.push_back(n);
        return out;
    };
    // The wind acts on U and V, the temperature and sediment buoyancy on W.
    allSwitches(true);
    Equation = EquationU;
    seen.clear();
    addEquationSources();
    EXPECT_EQ(seen, without({"temperature buoyancy", "buoyancySource"}));
    F75set = 1;
    Equation = EquationW;
    seen.clear();
    addEquationSources();
    EXPECT_EQ(seen, without({"addWindStress", "densityPressure"}));
    // No other equation takes them.
    Equation = EquationK;
    seen.clear();
    addEquationSources();
    EXPECT_TRUE(seen.empty());

    // Each switch alone: the discharge groups, which always run, and its step.
    struct Switch {
        const char* step;
        void (*on)();
        int equation;
    };
    const Switch switches[] = {
        {"updateVegetation", [] { F115 = 1; }, EquationU},
        {"addBedformFriction", [] { F498 = 1; }, EquationU},
        {"PhaseTimes 5", [] { SlideSubgrid = 0; }, EquationU},
        {"addGravitySource", [] { F135 = 1; }, EquationU},
        {"updateListedBoundaryCells", [] { NoListedCells = 2; }, EquationU},
        {"addWindStress", [] { F52 = 1e-9; }, EquationV},
        {"densityPressure", [] { F67 = 1; }, EquationU},
        {"temperature buoyancy", [] { F75set = 1; }, EquationW},
        {"addCoriolis", [] { F51set = 1; }, EquationV},
        {"buoyancySource", [] { F18 = 0.002; }, EquationW},
        {"addDeferredCorrection", [] { K6[EquationV] = 10; }, EquationV},
        {"dead-end cells", [] { F96 = 1; }, EquationU},
        {"wedge cells", [] { F235 = 11; }, EquationU},
        {"narrowed bed cells", [] { F291_2 = 3; }, EquationU},
        {"addFaceDrag", [] { F341 = 1; }, EquationU},
        {"addDragZones", [] { NoG22Records = 3; }, EquationU},
    };
    for (const Switch& s : switches) {
        allSwitches(false);
        s.on();
        Equation = s.equation;
        seen.clear();
        addEquationSources();
        EXPECT_EQ(seen, (std::vector<std::string>{"setDischargeBoundary", s.step})) << s.step;
    }
    // Nothing but the recorded steps touched the equation.
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(Cap[c], 1.0 + c);
        EXPECT_EQ(Csource[c], 2.0 * c);
    }
    equationSourceSteps() = kept;
}

// The wedge cells relax half-way among the sources: Cap doubled, then half
// of the value times the new Cap added to the source.
TEST(FrictionSources, WedgeCellsRelaxHalfWay) {
    CaseDir dir;
    BoxGrid grid(columns(1));
    const std::vector<EquationSourceStep> kept = equationSourceSteps();
    for (auto& step : equationSourceSteps())
        if (std::string(step.name) == "setDischargeBoundary") step.run = [] {};
    FirstCell = 1;
    LastCell = NoCells;
    Equation = EquationU;
    Cf = Cxvel;
    for (int c = 1; c <= NoCells; ++c) {
        Cap[c] = 3.0;
        Csource[c] = 1.0;
        Cxvel[c] = 2.0;
        Ctrekant[c] = c == 2 ? 1 : 0;
    }
    F235 = 11;
    addEquationSources();
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(Cap[c], c == 2 ? 6.0 : 3.0);
        EXPECT_EQ(Csource[c], c == 2 ? 7.0 : 1.0);
    }
    equationSourceSteps() = kept;
}
