// Vegetation drag: the "vegdata" reader and its refusals, the profile value at
// the cell centres over time or scour depth, and the drag terms added to the
// equations, each against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/sediment/drag/vegetation.h"
#include "engine/setup/arrays.h"
#include "engine/setup/zidido_log.h"
#include "engine/flow/source_terms.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"

namespace {

// A box of 4 x 3 columns (i 2..5, j 2..4) of 2 m x 1.5 m with three cells of
// 1 m from the bed at 0 (centres 0.5, 1.5, 2.5), in its own case directory.
struct VegCase {
    static BoxGridShape shape() {
        BoxGridShape s;
        s.dx = 2.0;
        s.dy = 1.5;
        s.water = 3.0;
        return s;
    }
    explicit VegCase(int form = 1, int rows = 1, int levels = 4, int steps = 1) : grid(shape()) {
        if (metric() != 0) throw std::runtime_error("metric refused the box grid");
        BedMake();
        F115 = form;
        setShape(rows, levels, steps);
        double bytes = 0;
        if (!allocateArray(UnstructuredArray<double>(MaxCeller), Cporosity, bytes))
            throw std::runtime_error("no porosity");
        zididoStartFresh();
    }
    static void setShape(int rows, int levels, int steps) {
        F201 = rows;
        F201_2 = levels;
        F201_3 = steps;
        double bytes = 0;
        Bveg = nullptr;
        VegTime = nullptr;
        if (!makeVegetationTable(bytes) ||
            !allocateArray(UnstructuredArray<double>(static_cast<long long>(steps) + 1), VegTime, bytes))
            throw std::runtime_error("no vegetation table");
        VegetationKind = VegetationNotRead;
    }
    int cell(int i, int j, int level) const { return grid.cell(i, j, level); }
    static void clearAssembly() {
        for (int c = 0; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
    }
    // Reads "vegdata" and interpolates without adding a term (the pressure
    // correction gets no vegetation term).
    static void interpolateOnly() {
        Equation = EquationPressure;
        updateVegetation();
    }
    CaseDir dir;
    BoxGrid grid;
};

// ---------------------------------------------------------------------------
// The reader's refusals
// ---------------------------------------------------------------------------

struct Refusal {
    const char* what;
    int rows, levels, steps;
    const char* file;  // nullptr: no "vegdata"
    int exitCode;
    std::vector<std::string> log;
};

TEST(VegetationDeathTest, EveryRefusalOfTheFileEndsWithItsCodeAndText) {
    const std::vector<Refusal> cases = {
        {"missing file", 1, 4, 1, nullptr, -4, {"Could not read 'vegdata' file", ""}},
        {"more T records than F 201 steps", 1, 4, 1, "T 0\nT 10\n", -4,
         {"Error in Vegdata file: number of time steps is larger than what is given on the F 201 data set"}},
        {"U differs from F 201", 1, 4, 1, "U 1 5 1\n", -5,
         {"Error in Vegdata file: U data set does not correspond with F 201 data set in control file"}},
        {"N number not readable", 1, 4, 1, "U 1 4 1\nN 3 3 0 1 2 x\n", -7,
         {"Error in Vegdata file, line i=3, j=3, timestep=-1, var=0, level=3"}},
        {"C number not readable", 1, 2, 1, "U 1 2 1\nC 3 3 0 1 5 x\n", -7,
         {"Error in Vegdata file, line i=3, j=3, timestep=-1, var=1, level=1"}},
        {"V index outside the grid", 1, 4, 1, "V 99 3 0 1 2 3 1 1 1 1\n", -4, {}},
        {"A index below 0", 1, 4, 1, "A 3 -1 0 1 2 3 1 1 1 1\n", -4, {}},
        // Indices past the grid would have written any (i, j) of the table.
        {"N index outside the grid", 1, 4, 1, "U 1 4 1\nN 3 40 0 1 2 3 1 1 1 1\n", -4, {}},
        {"C index outside the grid", 1, 2, 1, "U 1 2 1\nC 40 3 0 1 1 1\n", -4, {}},
        {"too few levels", 1, 4, 1, "V 3 3 0 1 x\n", -8,
         {"Error for cell (3,3) at time 0", "Have not read sufficient number of levels",
          "Error for cell (3,3) at time 0", "Have not read sufficient number of vegparam values"}},
        {"too few values", 1, 4, 1, "T 0\nV 3 3 0 1 2 3 5 5 5", -8,
         {"Error for cell (3,3) at time 1", "Have not read sufficient number of vegparam values"}},
        {"levels not rising", 1, 4, 1, "V 3 3 0 1 1 3 5 5 5 5\n", -8,
         {"Error for cell (3,3) at time 0", "Levels must be given in rising order",
          "Lev[1] = 1.000000, Lev[2] = 1.000000"}},
        // A number that is not finite is refused with the file's line.
        {"a level not a number", 1, 4, 1, "V 3 3 0 nan 2 3 5 5 5 5\n", -8,
         {"Error in vegdata, line 1: the value nan is not a finite number"}},
        {"a value infinite", 1, 4, 1, "U 1 4 1\nT 0\nV 3 3 0 1 2 3 5 inf 5 5\n", -8,
         {"Error in vegdata, line 3: the value inf is not a finite number", "Error for cell (3,3) at time 1",
          "Have not read sufficient number of vegparam values"}},
        {"an N number not finite", 1, 4, 1, "U 1 4 1\nN 3 3 0 1 2 1e999\n", -7,
         {"Error in vegdata, line 2: the value inf is not a finite number",
          "Error in Vegdata file, line i=3, j=3, timestep=-1, var=0, level=3"}},
        {"no U with F 201 not at its defaults", 1, 3, 1, "V 3 3 0 1 2 5 5 5\n", -6,
         {"Error in vegdata file, U data set is missing"}},
        {"fewer T records than F 201 steps", 1, 4, 2, "U 1 4 2\nT 0\nV 3 3 0 1 2 3 5 5 5 5\n", -8,
         {"Error in vegdata file: 1 time steps given, while the",
          "F 201 data set in the control file specifies 2 data sets"}},
    };
    VegCase c;
    for (const Refusal& r : cases) {
        SCOPED_TRACE(r.what);
        VegCase::setShape(r.rows, r.levels, r.steps);
        std::remove("vegdata");
        if (r.file) c.dir.write("vegdata", r.file);
        zididoStartFresh();
        EXPECT_EXIT(VegCase::interpolateOnly(), testing::ExitedWithCode(shellExitCode(r.exitCode)), "");
        EXPECT_EQ(c.dir.lines("zidido"), r.log);
    }
}

TEST(Vegetation, VRecordsAloneWithDefaultShapeNeedNoHeaderAndPointsWithoutCellsAreSkipped) {
    VegCase c;
    F1 = 'D';
    // Point (1, 1) has no column; (3, 3) has.
    c.dir.write("vegdata", "V 1 1 0 1 2 3 9 9 9 9\n"
                           "V 3 3 0 1 2 3 4 3 2 1\n");
    VegCase::interpolateOnly();
    EXPECT_EQ(VegetationKind, VegetationStems);
    // Centres 0.5, 1.5, 2.5: halfway between the levels.
    EXPECT_DOUBLE_EQ(Cporosity[c.cell(3, 3, 1)], 3.5);
    EXPECT_DOUBLE_EQ(Cporosity[c.cell(3, 3, 2)], 2.5);
    EXPECT_DOUBLE_EQ(Cporosity[c.cell(3, 3, 3)], 1.5);
    EXPECT_EQ(Cporosity[c.cell(2, 2, 1)], 0.0);
    const auto lines = c.dir.lines("zidido");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Have read 2 data sets from vegdata file");
    EXPECT_EQ(lines[1], "Last parameters: V 3 3");
}

// ---------------------------------------------------------------------------
// Interpolation
// ---------------------------------------------------------------------------

TEST(Vegetation, ProfileValuesByHand) {
    const double levels[] = {1.0, 2.0, 4.0};
    const double values[] = {10.0, 20.0, 60.0};
    struct Row {
        double z;
        bool several;
        double expected;
    };
    for (const Row& r : std::vector<Row>{{0.2, false, 10.0},
                                         {1.0, false, 10.0},
                                         {1.25, false, 12.5},
                                         {3.0, true, 40.0},
                                         {3.5, false, 50.0},
                                         {4.0, false, 60.0},
                                         {4.0, true, 0.0},
                                         {4.01, false, 0.0}}) {
        SCOPED_TRACE(r.z);
        EXPECT_NEAR(vegetationProfileValue(levels, values, 3, r.z, r.several), r.expected, 1e-12);
    }
}

TEST(Vegetation, TheTimeWeightFallsBetweenTwoTimes) {
    VegCase c(1, 1, 4, 2);
    c.dir.write("vegdata", "U 1 4 2\nT 10\nV 3 3 -1 10 11 12 2 2 2 2\n"
                           "T 110\nV 3 3 -1 10 11 12 6 6 6 6\n");
    const int cell = c.cell(3, 3, 2);
    struct Row {
        double time, expected;
    };
    // Before the first time the first profile holds; after the last, the last.
    for (const Row& r : std::vector<Row>{{0.0, 2.0}, {10.0, 2.0}, {35.0, 3.0}, {85.0, 5.0}, {110.0, 6.0}, {500.0, 6.0}}) {
        SCOPED_TRACE(r.time);
        setStimet(r.time);
        VegCase::interpolateOnly();
        EXPECT_NEAR(Cporosity[cell], r.expected, 1e-9);
    }
}

TEST(Vegetation, TheScourDepthNeverFallsWhenTheBedRisesAgain) {
    VegCase c(1, 1, 2, 2);
    F514 = 1;
    // Scour depths 0 and 1 m: full vegetation (200) at no scour, 100 at 1 m.
    c.dir.write("vegdata", "U 1 2 2\nT 0\nV 3 3 -1 10 200 200\nT 1\nV 3 3 -1 10 100 100\n");
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[0][i][j] = zval[i][j][1];
    VegCase::interpolateOnly();
    EXPECT_EQ(ScourDepth, 0.0);
    EXPECT_DOUBLE_EQ(Cporosity[c.cell(3, 3, 1)], 200.0);
    // The bed at (3, 3) scours 0.4 m below its reference level.
    zval[3][3][1] -= 0.4;
    VegCase::interpolateOnly();
    EXPECT_NEAR(ScourDepth, 0.4, 1e-12);
    EXPECT_NEAR(Cporosity[c.cell(3, 3, 1)], 0.6 * 200 + 0.4 * 100, 1e-9);
    // It fills up again: the depth stays.
    zval[3][3][1] += 0.3;
    VegCase::interpolateOnly();
    EXPECT_NEAR(ScourDepth, 0.4, 1e-12);
    EXPECT_NEAR(Cporosity[c.cell(3, 3, 1)], 160.0, 1e-9);
}

// ---------------------------------------------------------------------------
// Drag terms
// ---------------------------------------------------------------------------

void setVelocity(double u, double v, double w) {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = u;
        Cyvel[c] = v;
        Czvel[c] = w;
    }
}

TEST(Vegetation, TheDragOfForms1And2ForOneCellByHand) {
    struct Row {
        const char* record;  // V or A
        int form;
        int equation;
        double expectedCap, expectedSource;
    };
    // Bottom cell of (3, 3): H = 0.5, P = 3.5; u = -2, v = 0.5, w = 0.25;
    // bed-face area 2 x 1.5 = 3 for the A record.
    const double H = 0.5, P = 3.5, area = 3.0;
    const std::vector<Row> rows = {
        {"V", 1, EquationU, H * 1000 * 2.0 * P, 0.0},
        {"V", 1, EquationV, H * 1000 * 0.5 * P, 0.0},
        {"V", 1, EquationW, H * 1000 * 0.25 * P, 0.0},
        {"A", 1, EquationU, H * 1000 * 2.0 * P * area, 0.0},
        // The explicit form pushes against the flow: -H 1000 u |u| P.
        {"V", 2, EquationU, 0.0, H * 1000 * 4.0 * P},
        {"V", 2, EquationV, 0.0, -H * 1000 * 0.25 * P},
        {"A", 2, EquationV, 0.0, -H * 1000 * 0.25 * P * area},
        {"V", 2, EquationW, 0.0, 0.0},
    };
    VegCase c;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.record) + " form " + std::to_string(r.form) + " equation " +
                     std::to_string(r.equation));
        F115 = r.form;
        VegetationKind = VegetationNotRead;
        c.dir.write("vegdata", std::string(r.record) + " 3 3 0 1 2 3 4 3 2 1\n");
        setVelocity(-2.0, 0.5, 0.25);
        VegCase::clearAssembly();
        Equation = r.equation;
        updateVegetation();
        const int cell = c.cell(3, 3, 1);
        EXPECT_NEAR(Cap[cell], r.expectedCap, 1e-9);
        EXPECT_NEAR(Csource[cell], r.expectedSource, 1e-9);
        // A column without vegetation gets nothing.
        EXPECT_EQ(Cap[c.cell(2, 2, 1)], 0.0);
        EXPECT_EQ(Csource[c.cell(2, 2, 1)], 0.0);
    }
}

TEST(Vegetation, TheTotalDragOfForm101IsF513Exactly) {
    VegCase c(101);
    F513 = 7.25;
    c.dir.write("vegdata", "V 3 3 0 1 2 3 4 3 2 1\nV 4 2 0 1 2 3 1 1 1 1\n");
    VegCase::clearAssembly();
    Equation = EquationU;
    updateVegetation();
    double sum = 0.0;
    for (int cell = 1; cell <= NoCells; ++cell) sum += Csource[cell];
    EXPECT_NEAR(sum, F513 * 1000.0, 1e-9);
    // Spread by volume x value: cells of equal volume, values 3.5 and 1.
    EXPECT_NEAR(Csource[c.cell(3, 3, 1)] / Csource[c.cell(4, 2, 1)], 3.5, 1e-12);

}

TEST(Vegetation, Form101WithoutAnyVegetatedCellAddsNothing) {
    VegCase c(101);
    F513 = 7.25;
    c.dir.write("vegdata", "V 3 3 0 1 2 3 0 0 0 0\n");
    VegCase::clearAssembly();
    Equation = EquationU;
    updateVegetation();
    for (int cell = 1; cell <= NoCells; ++cell) {
        ASSERT_EQ(Csource[cell], 0.0) << cell;
        ASSERT_EQ(Cap[cell], 0.0) << cell;
    }
}

TEST(Vegetation, CanopyRecordsGiveVolumeDragAndTheEdgeTermsOfKAndEpsilon) {
    VegCase c(1, 1, 2, 1);
    F16 = 0.05;
    F138 = 1e-20;
    F139_3 = 1.0;
    // Every number scaled by F 514 value 3 = 2: levels 0 and 1 m, values 8
    // and 0, so P = 4 at the bottom centre (0.5 m) and 0 above 1 m.
    F514_3 = 2.0;
    c.dir.write("vegdata", "U 1 2 1\nN 3 3 0 0.5 4 0\n");
    setVelocity(1.0, 2.0, 0.5);
    for (int cell = 1; cell <= NoCells; ++cell) Ckinen[cell] = 0.04;
    const int bottom = c.cell(3, 3, 1), edge = c.cell(3, 3, 2), top = c.cell(3, 3, 3);
    const double volume = 3.0, H = 0.5;

    VegCase::clearAssembly();
    Equation = EquationV;
    updateVegetation();
    EXPECT_EQ(VegetationKind, VegetationCanopy);
    EXPECT_DOUBLE_EQ(Cporosity[bottom], 4.0);
    EXPECT_EQ(Cporosity[edge], 0.0);
    EXPECT_NEAR(Cap[bottom], volume * 1000.0 * 4.0, 1e-9);
    EXPECT_EQ(Cap[edge], 0.0);

    VegCase::clearAssembly();
    Equation = EquationK;
    updateVegetation();
    const double kappa = 2.5 * std::log(30.0 * H / 0.05);
    EXPECT_NEAR(Cap[edge], std::sqrt(0.04) * 164.31676725154983 * kappa / H * volume, 1e-9);
    EXPECT_NEAR(Csource[edge], std::sqrt(300.0 * 0.04) * 31.62 / kappa * 5.25 / H * volume, 1e-9);
    // Only the edge cell: the vegetated one below and the top cell (whose
    // neighbour below is bare) get nothing.
    EXPECT_EQ(Cap[bottom], 0.0);
    EXPECT_EQ(Cap[top], 0.0);

    VegCase::clearAssembly();
    Equation = EquationEpsilon;
    updateVegetation();
    EXPECT_EQ(Cap[edge], 1e30);
    // Cap x epsilon = Csource: epsilon = 0.1643 k^1.5 / (0.4 H).
    EXPECT_NEAR(Csource[edge] / Cap[edge], 0.1643 * std::pow(0.04, 1.5) / (0.4 * H), 1e-15);
    EXPECT_EQ(Csource[top], 0.0);
}

}  // namespace

namespace {

// A straight channel fully covered by stems of one value P (F 115 1) between
// a frictionless bed and walls: at uniform flow the drag of each column,
// 1000 P U^2 h / 2 (half the cell heights summed), balances the pressure
// force 1000 g S A_c h, so the water surface falls with S = P U^2 / (2 g A_c).
TEST(VegetationChannel, UniformStemsBalanceTheWaterSurfaceSlope) {
    CaseDir dir;
    ChannelCase channel;  // 20 m x 4 m, 1 m deep, 2 m3/s, 10 x 2 columns
    channel.levels = 4;
    channel.frictionless = true;
    channel.extra = "K 1 400 400\nF 115 1\n";
    writeChannelCase(dir, channel);
    const double P = 0.2;
    std::string vegdata;
    // Every grid point the control's G 1 allows; those without cells are
    // skipped. The profile spans the water column from below the bed.
    for (int i = 0; i <= channel.columnsI + 4; ++i)
        for (int j = 0; j <= channel.columnsJ + 4; ++j)
            vegdata += "V " + std::to_string(i) + " " + std::to_string(j) + " 0 20 30 40 " + std::to_string(P) + " " +
                       std::to_string(P) + " " + std::to_string(P) + " " + std::to_string(P) + "\n";
    dir.write("vegdata", vegdata);
    runGridAndWaterFlow();
    ASSERT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");
    for (int n = 0; n < 200; ++n) WaterSolve();

    const double g = 9.81, U = channel.discharge / (channel.width * channel.depth);
    const double cellArea = (channel.length / channel.columnsI) * (channel.width / channel.columnsJ);
    const double expected = P * U * U / (2.0 * g * cellArea);
    const double xa = 5.0, xb = 15.0, y = 1.0;
    const std::vector<int> upstream = columnNear(xa, y), downstream = columnNear(xb, y);
    const double slope = (meanPressure(upstream) - meanPressure(downstream)) /
                         (1000.0 * g * (Cx[downstream[0]] - Cx[upstream[0]]));
    std::printf("surface slope %.6g, expected %.6g\n", slope, expected);
    EXPECT_NEAR(slope, expected, 0.03 * expected);
    for (int c = 1; c <= NoCells; ++c) ASSERT_DOUBLE_EQ(Cporosity[c], P) << c;
}

}  // namespace
