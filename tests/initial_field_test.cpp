// The preparation of a water-flow computation: group areas, inflow
// turbulence, residual references, relaxation factors, start fields, scalar
// profiles and roughness.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "engine/setup/arrays.h"
#include "engine/state/arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// A straight channel 6 columns long and 5 wide, 2 m deep in two layers: its
// west end is 5 x 2 = 10 m2.
BoxGridShape channelShape() {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{6, 5}};
    shape.cellsPerColumn = 2;
    shape.water = 2.0;
    return shape;
}

struct Channel {
    CaseDir dir;
    BoxGrid grid{channelShape()};

    // Group 1 enters at the west end, group 2 leaves at the east end.
    void groups(double inflow, double outflow = 0.0) {
        placeEdgeGroup(1, BoxEdge::West, 1, inflow);
        if (outflow != 0.0) placeEdgeGroup(2, BoxEdge::East, 0, outflow);
        setAllDischargeAreas();
        for (DischargeGroup& g : DischargeGroups) g.area = 0.0;  // initFlowField sums them again
    }
    std::vector<std::string> log() const { return dir.lines("zidido"); }
};

double cellsOf(const double* a, double (*reduce)(double, double), double start) {
    double r = start;
    for (int c = 1; c <= NoCells; ++c) r = reduce(r, a[c]);
    return r;
}
double largest(const double* a) { return cellsOf(a, [](double x, double y) { return std::max(x, y); }, -1e300); }
double smallest(const double* a) { return cellsOf(a, [](double x, double y) { return std::min(x, y); }, 1e300); }

}  // namespace

// 1000 kg/s through 10 m2: v = 0.1 m/s, k = 0.0025 v^2, epsilon =
// 0.8 k sqrt(k / A); the references S = 10 + Q and M = 0.1 + Q v.
TEST(InitialField, AnInflowOfOneTonnePerSecondThroughTenSquareMetres) {
    Channel channel;
    channel.groups(1000.0, 1000.0);
    initFlowField();

    const double area = 10.0;
    const double v = 1000.0 * 0.001 / (area + 1e-5);
    const double k = 0.0025 * v * v;
    const double e = 0.8 * k * std::sqrt(k / (area + 1e-10));
    EXPECT_NEAR(v, 0.1, 1e-6);
    EXPECT_NEAR(k, 2.5e-5, 1e-10);

    const DischargeGroup& in = DischargeGroups[1];
    EXPECT_NEAR(in.area, area, 1e-12);
    EXPECT_NEAR(DischargeGroups[2].area, area, 1e-12);  // an outflow gets its area too
    EXPECT_DOUBLE_EQ(in.kInflow, k);
    EXPECT_DOUBLE_EQ(in.epsilonInflow, e);
    EXPECT_EQ(DischargeGroups[2].kInflow, 0.0);  // only inflows get turbulence

    const double S = 10.0 + 1000.0, M = 0.1 + 1000.0 * v;
    for (int eq : {EquationU, EquationV, EquationW}) EXPECT_DOUBLE_EQ(ResidualScale[eq], M) << eq;
    EXPECT_DOUBLE_EQ(ResidualScale[EquationPressure], S);
    EXPECT_DOUBLE_EQ(ResidualScale[EquationK], S * k);
    EXPECT_DOUBLE_EQ(ResidualScale[EquationEpsilon], S * e);

    // A fresh start: the fields start from rest with the inflow turbulence.
    EXPECT_EQ(smallest(Ckinen), k);
    EXPECT_EQ(largest(Ckinen), k);
    EXPECT_EQ(smallest(Cepsilon), e);
    EXPECT_EQ(largest(Cxvel), 0.0);
    EXPECT_EQ(largest(Pres), 0.0);
    EXPECT_EQ(Blocks[0].cellstart, 1);
    EXPECT_EQ(Blocks[0].cellend, NoCells);
    EXPECT_EQ(channel.log(), (std::vector<std::string>{"Relaxation: 0.800000 0.200000 0.500000 0.500000"}));
}

TEST(InitialField, WithoutInflowTheStartTurbulenceIsTheF200ValuesAndTheContinuityReferenceTen) {
    Channel channel;
    F200_2 = 3e-4;
    F200_3 = 2e-5;
    initFlowField();
    EXPECT_EQ(ResidualScale[EquationPressure], 10.0);
    EXPECT_DOUBLE_EQ(ResidualScale[EquationU], 0.1);
    EXPECT_EQ(smallest(Ckinen), 3e-4);
    EXPECT_EQ(largest(Cepsilon), 2e-5);
    // No inflow sets the turbulence references: the solver reports them as
    // missing ("residual not set").
    EXPECT_EQ(ResidualScale[EquationK], 0.0);
}

TEST(InitialField, GivenReferencesOfF200TwoReplaceTheComputedOnes) {
    Channel channel;
    channel.groups(1000.0);
    F200 = 2;
    F200_2 = 0.01;
    F200_3 = 0.02;
    F200_4 = 30.0;
    F200_5 = 40.0;
    initFlowField();
    EXPECT_EQ(DischargeGroups[1].kInflow, 0.01);  // given, not computed
    EXPECT_EQ(ResidualScale[EquationK], 0.01);
    EXPECT_EQ(ResidualScale[EquationEpsilon], 0.02);
    EXPECT_EQ(ResidualScale[EquationU], 30.0);
    EXPECT_EQ(ResidualScale[EquationPressure], 40.0);
}

TEST(InitialField, WindAddsToTheReferences) {
    Channel channel;
    F52 = 10.0;
    initFlowField();
    const double area = 6.0 * 5.0;  // the water surface
    const double t = 10.0 * 10.0 * area;
    EXPECT_DOUBLE_EQ(ResidualScale[EquationU], 0.1 + t);
    EXPECT_DOUBLE_EQ(ResidualScale[EquationPressure], 10.0 + 0.1 * t);
    const double k = 0.0033333 * std::pow(10.0, 2.5) * 1.2 * 0.5 * 0.001;
    EXPECT_DOUBLE_EQ(ResidualScale[EquationK], (10.0 + 0.1 * t) * k);
    EXPECT_DOUBLE_EQ(smallest(Ckinen), k);
}

// The relaxation factors keep to their bands; the bounds themselves are
// outside. K 3 accepts 0, which would make RhieChowFactor infinite.
TEST(InitialField, RelaxationFactorsKeepToTheirBands) {
    struct Case {
        double given;
        double momentumOrPressure;  // band 0.001..2, else 0.001
        double turbulence;          // band 0.01..2, else 0.01
    } cases[] = {
        {0.7, 0.7, 0.7},   {2.0, 0.001, 0.01},   {0.0, 0.001, 0.01},     {-0.5, 0.001, 0.01},
        {0.001, 0.001, 0.01}, {0.005, 0.005, 0.01}, {1.999, 1.999, 1.999}, {0.01, 0.01, 0.01},
    };
    // Four levels: a grid of two or three takes a lower pressure relaxation
    // of its own (the level-count tests check that).
    BoxGridShape shape = channelShape();
    shape.cellsPerColumn = 4;
    for (const Case& c : cases) {
        CaseDir dir;
        BoxGrid grid(shape);
        for (int e : {1, 4, 5, 6}) K3[e] = c.given;
        initFlowField();
        EXPECT_EQ(MomentumRelaxation, c.momentumOrPressure) << c.given;
        EXPECT_EQ(RhieChowFactor, 1.0 / c.momentumOrPressure) << c.given;
        EXPECT_EQ(RelaxPressure, c.momentumOrPressure) << c.given;
        EXPECT_EQ(RelaxKinen, c.turbulence) << c.given;
        EXPECT_EQ(RelaxEpsilon, c.turbulence) << c.given;
    }
    CaseDir dir;
    BoxGrid grid(channelShape());
    K3[1] = 2.0;
    setRelaxationFactors();
    EXPECT_EQ(RhieChowFactor, 1000.0);
}

TEST(InitialField, ARestartKeepsTheFieldsAndWritesNoLine) {
    Channel channel;
    channel.groups(1000.0);
    FlowInitialised = 1;
    for (int c = 0; c <= NoCells; ++c) {
        Cxvel[c] = 0.3;
        Pres[c] = 5.0;
        Ckinen[c] = 0.7;
    }
    for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 2.0;
    initFlowField();
    EXPECT_EQ(smallest(Cxvel), 0.3);
    EXPECT_EQ(smallest(Pres), 5.0);
    EXPECT_EQ(largest(Ckinen), 0.7);
    EXPECT_EQ(Fflux[NoSurfaces], 2.0);
    EXPECT_EQ(channel.log(), std::vector<std::string>{});
    // The references and factors are set at every call.
    EXPECT_GT(ResidualScale[EquationK], 0.0);
    EXPECT_EQ(MomentumRelaxation, 0.8);
}

TEST(InitialField, StartPressures) {
    // F 181 1 to 3 (the cells' weights in W): 9810 times the depth of each
    // cell centre (layers 1 m thick). Above 3 W has no weight to balance it,
    // so the pressure starts at zero as without F 181.
    for (int value : {1, 2, 3, 4, 5, 19}) {
        SCOPED_TRACE("F 181 " + std::to_string(value));
        Channel channel;
        F181 = value;
        initFlowField();
        const int bed = channel.grid.bottomCell(3, 3), top = channel.grid.topCell(3, 3);
        const double weight = value <= 3 ? 9810.0 : 0.0;
        EXPECT_DOUBLE_EQ(Pres[top], weight * 0.5);
        EXPECT_DOUBLE_EQ(Pres[bed], weight * 1.5);
    }
    // G 18 lines, one after the other: the last sets the values, and a line
    // without a positive pressure keeps the pressure of the one before.
    {
        Channel channel;
        NoG18Records = 2;
        G18Records[1] = G18Record{0.1, 0.2, 0.3, 400.0, 0.01, 0.001};
        G18Records[2] = G18Record{1.0, 2.0, 3.0, 0.0, 0.04, 0.005};
        initFlowField();
        EXPECT_EQ(smallest(Cxvel), 1.0);
        EXPECT_EQ(largest(Czvel), 3.0);
        EXPECT_EQ(smallest(Ckinen), 0.04);
        EXPECT_EQ(smallest(Cepsilon), 0.005);
        EXPECT_EQ(smallest(Pres), 400.0);
        EXPECT_EQ(largest(Pres), 400.0);
    }
}

TEST(InitialField, RoughnessFromStricklerOrGivenOrTheBedroughGrid) {
    struct Case {
        const char* name;
        double f16, w1;
        double expected;
    } cases[] = {
        {"Strickler 50", -2.0, 50.0, std::pow(26.0 / 50.0, 6.0)},
        {"given", 0.05, 50.0, 0.05},
        {"floor", 1e-7, 50.0, 1e-5},
        {"no Strickler value", -2.0, 0.0, 1e-5},
    };
    for (const Case& c : cases) {
        Channel channel;
        F16 = c.f16;
        W1 = c.w1;
        initFlowField();
        EXPECT_DOUBLE_EQ(F16, c.expected) << c.name;
        EXPECT_DOUBLE_EQ(smallest(Croughness), c.expected) << c.name;
        EXPECT_DOUBLE_EQ(largest(Croughness), c.expected) << c.name;
    }
    EXPECT_NEAR(std::pow(0.52, 6.0), 0.0198, 1e-4);

    // F 90 = 1: the bottom cells take the "bedrough" grid values.
    Channel channel;
    F16 = 0.01;
    F90 = 1;
    BedRoughness[3][4] = 0.2;
    initFlowField();
    EXPECT_EQ(Croughness[channel.grid.bottomCell(3, 4)], 0.2);
    EXPECT_EQ(Croughness[channel.grid.topCell(3, 4)], 0.01);
}

// A G 41 profile from the top down: linear between its levels, the end
// values beyond them.
TEST(InitialField, ScalarProfilesAreInterpolatedBetweenTheirLevels) {
    CaseDir dir;
    BoxGridShape shape = channelShape();
    shape.cellsPerColumn = 4;  // centres 1.75, 1.25, 0.75, 0.25
    shape.water = 2.0;
    BoxGrid grid(shape);
    F50 = 2;
    double bytes = 0.0;
    ASSERT_TRUE(allocateArray(UnstructuredArray2D<double>(F50, MaxCeller), Ccomp, bytes));
    NoG41 = 1;
    G41[0] = 1;
    G41_2[0] = 2;
    G41_3[0][0][0] = 1.5;  // level, value
    G41_3[0][0][1] = 10.0;
    G41_3[0][1][0] = 0.5;
    G41_3[0][1][1] = 20.0;
    initFlowField();
    const double expected[] = {20.0, 17.5, 12.5, 10.0};  // levels 1 (bed) to 4
    for (int level = 1; level <= 4; ++level)
        EXPECT_NEAR(Ccomp[1][grid.cell(2, 2, level)], expected[level - 1], 1e-12) << level;
    EXPECT_EQ(Ccomp[0][grid.cell(2, 2, 1)], 0.0);
}

// The start pressure of block 1 from the water levels: 9810 times the height
// of each column's water level above that of the middle column of the last
// i-line, the same in every cell of the column.
TEST(InitialField, HydrostaticStartPressureFollowsTheWaterLevels) {
    CaseDir dir;
    BoxGridShape shape = channelShape();
    shape.waterSlopeX = -0.01;  // falling 1 cm per metre downstream
    BoxGrid grid(shape);
    hydrostaticPressureInit();
    const GridBlock& block = Blocks[1];
    const double z0 = zval[block.ilast][block.jlast / 2][znumber];
    for (int i = block.ifirst; i <= block.ilast; ++i) {
        const double expected = 9810.0 * (zval[i][3][znumber] - z0);
        EXPECT_DOUBLE_EQ(Pres[grid.bottomCell(i, 3)], expected) << i;
        EXPECT_DOUBLE_EQ(Pres[grid.topCell(i, 3)], expected) << i;
    }
    EXPECT_GT(Pres[grid.bottomCell(block.ifirst, 3)], 0.0);
    EXPECT_EQ(Pres[grid.bottomCell(block.ilast, 3)], 0.0);
}
