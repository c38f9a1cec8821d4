// The report of a diverged water-flow solution on the channel case: the worst
// cell in "zidido", the files written at the moment of divergence and the
// items added to the output list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/output/output.h"
#include "engine/output/output_dispatcher.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/state/water_flow.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_snapshot.h"
#include "tests/support/vtk_read.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int ColumnI = 20, ColumnJ = 6;  // a column in the middle of the channel

std::string format(const char* fmt, double a, double b = 0, double c = 0) {
    char text[200];
    std::snprintf(text, sizeof text, fmt, a, b, c);
    return text;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int countStarting(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

// The channel case with its grid built, the bottom cell of the middle column
// as the cell of the largest defect and a water flow in progress.
struct Diverging {
    CaseDir dir;
    int cell = 0;
    int bed = 0;
    explicit Diverging(const std::string& control = "") {
        buildChannelCase(dir, control);
        bed = pointbed[ColumnI][ColumnJ];
        cell = Bcell[bed];
        DefMaxCell = cell;
        Cont = 1.5;
        DefMax = 0.25;
        Cxvel[cell] = 0.5;
        Cyvel[cell] = -0.125;
        Czvel[cell] = 0.0625;
        Croughness[cell] = 0.05;
        Iter = 7;
        F33_2 = 1;
        Quiet = 1;  // the residual lines of the convergence check stay out of the log
        WaterFlowRunning = 1;
        std::remove("zidido");
    }
    std::vector<std::string> log() const { return dir.lines("zidido"); }
};

// The result writer, counted: once per call of the output dispatcher.
int (*realWriteResult)() = nullptr;
int resultWrites = 0;
int countedWriteResult() {
    ++resultWrites;
    return realWriteResult();
}
void countResultWrites() {
    realWriteResult = outputWriters().writeResult;
    outputWriters().writeResult = countedWriteResult;
    resultWrites = 0;
}

}  // namespace

TEST(DivergenceReport, ANotANumberResidualDescribesTheWorstCellOfASteadyRun) {
    Diverging run;
    const int c = run.cell;
    for (int k = 1; k <= 6; ++k) setMaxResidual(k, k == 2 ? NaN : 0.5);
    ASSERT_EQ(checkConvergence(1), 1);
    EXPECT_EQ(statusText(), "Solution diverged  ");
    const auto lines = run.log();

    EXPECT_EQ(countStarting(lines, "Iter: 7, Resid: 5.00e-01      nan 5.00e-01"), 1) << run.dir.read("zidido");
    EXPECT_TRUE(has(lines, "Cont: 1.50000000e+00, DefMax: 2.50000000e-01, U,V,W(" + std::to_string(c) +
                               "): 5.00000000e-01 -1.25000000e-01 6.25000000e-02"));
    // The column was chosen by its grid indexes; the report finds them back.
    EXPECT_TRUE(has(lines, "Largest residual is in cell b=" + std::to_string(run.bed) + ", c=" + std::to_string(c) +
                               ", i=" + std::to_string(ColumnI) + ", j=" + std::to_string(ColumnJ)));
    EXPECT_EQ(countStarting(lines, "Time:"), 0);
    EXPECT_EQ(countStarting(lines, "Water discharge"), 0);

    // The cell's measures from its corner points: a bed cell of the gently
    // sloping channel, its bed face nearly horizontal.
    const double height = PointZ[Cpoint5[c]] - PointZ[Cpoint1[c]];
    const double dx = PointX[Cpoint2[c]] - PointX[Cpoint1[c]];
    const double dy = PointY[Cpoint4[c]] - PointY[Cpoint1[c]];
    EXPECT_NEAR(2.0 * Ckdist[c], height, 1e-6);
    EXPECT_NEAR(2.0 * Cidist[c], dx, 1e-6);
    EXPECT_NEAR(2.0 * Cjdist[c], dy, 1e-6);
    EXPECT_TRUE(has(lines, format("Debugging information: Cell height: %lf meters", 2.0 * Ckdist[c])))
        << run.dir.read("zidido");
    EXPECT_TRUE(has(lines, format("Horizontal cell distances: %lf %lf meters", 2.0 * Cidist[c], 2.0 * Cjdist[c])));
    // Its neighbours are the bed cells of the four columns around it and the
    // cell above; nothing below.
    EXPECT_EQ(Bcell[pointbed[ColumnI - 1][ColumnJ]], Ccellw[c]);
    EXPECT_EQ(Bcell[pointbed[ColumnI][ColumnJ - 1]], Ccells[c]);
    EXPECT_EQ(Bcell[pointbed[ColumnI + 1][ColumnJ]], Ccelle[c]);
    EXPECT_EQ(Bcell[pointbed[ColumnI][ColumnJ + 1]], Ccelln[c]);
    EXPECT_EQ(Cbedcell[Ccellt[c]], run.bed);
    EXPECT_TRUE(has(lines, "Roughness 0.050000 meters, Neighbour cells (wsentb): " + std::to_string(Ccellw[c]) +
                               " " + std::to_string(Ccells[c]) + " " + std::to_string(Ccelle[c]) + " " +
                               std::to_string(Ccelln[c]) + " " + std::to_string(Ccellt[c]) + " 0"));
    // The side faces: height by the cell's width across them.
    const double west = Farea[Csurfw[c]], south = Farea[Csurfs[c]];
    EXPECT_NEAR(west, dy * height, 1e-6);
    EXPECT_NEAR(south, dx * height, 1e-6);
    EXPECT_NEAR(Farea[Csurfe[c]], dy * height, 1e-6);
    EXPECT_NEAR(Farea[Csurfn[c]], dx * height, 1e-6);
    EXPECT_TRUE(has(lines, format("Neighbour areas (wsen): %lf %lf", west, south) +
                               format(" %lf %lf", Farea[Csurfe[c]], Farea[Csurfn[c]])));
    // The bed face: a unit normal nearly vertical, its area vector the plan
    // area along it.
    const int f = Csurfb[c];
    EXPECT_NEAR(std::hypot(FnormX[f], FnormY[f], FnormZ[f]), 1.0, 1e-9);
    EXPECT_NEAR(std::fabs(FnormZ[f]), 1.0, 1e-6);
    EXPECT_NEAR(std::fabs(FvecZ[f]), dx * dy, 1e-5);
    EXPECT_TRUE(has(lines, format("Bed surface vector components: %lf %lf %lf", FnormX[f], FnormY[f], FnormZ[f])));
    EXPECT_TRUE(has(lines, format("Bed area components: %lf %lf %lf", FvecX[f], FvecY[f], FvecZ[f])));
}

TEST(DivergenceReport, ATransientRunAddsTheTimeAndTheGroupsWithDischarge) {
    Diverging run;
    F17 = 1.0;
    setStimet(3600.5);
    DischargeGroups[1].discharge = 40000.0;
    DischargeGroups[2].discharge = 40000.0;
    DischargeGroups[3].discharge = 0.0;
    DischargeGroups[4].discharge = 40000.0;  // after the first empty group: not listed
    for (int k = 1; k <= 6; ++k) setMaxResidual(k, k == 4 ? NaN : 0.5);
    ASSERT_EQ(checkConvergence(1), 1);
    const auto lines = run.log();
    EXPECT_TRUE(has(lines, "Time: 3600.500000 seconds")) << run.dir.read("zidido");
    EXPECT_EQ(countStarting(lines, "Water discharge"), 2);
    EXPECT_TRUE(has(lines, "Water discharge (l/s), group 1: 40000.000000"));
    EXPECT_TRUE(has(lines, "Water discharge (l/s), group 2: 40000.000000"));

    // Group 1 without discharge: the time alone.
    std::remove("zidido");
    DischargeGroups[1].discharge = 0.0;
    reportDivergence();
    EXPECT_EQ(countStarting(run.log(), "Time:"), 1);
    EXPECT_EQ(countStarting(run.log(), "Water discharge"), 0);
}

TEST(DivergenceReport, AnUnknownDefectCellReadsAsZeros) {
    Diverging run;
    for (int c : {0, -3, 1 << 30}) {
        std::remove("zidido");
        DefMaxCell = c;
        reportDivergence();
        const auto lines = run.log();
        const std::string n = std::to_string(c);
        EXPECT_TRUE(has(lines, "Cont: 1.50000000e+00, DefMax: 2.50000000e-01, U,V,W(" + n +
                                   "): 0.00000000e+00 0.00000000e+00 0.00000000e+00"))
            << run.dir.read("zidido");
        EXPECT_TRUE(has(lines, "Largest residual is in cell b=0, c=" + n + ", i=0, j=0"));
        EXPECT_TRUE(has(lines, "Debugging information: Cell height: 0.000000 meters"));
        EXPECT_TRUE(has(lines, "Roughness 0.000000 meters, Neighbour cells (wsentb): 0 0 0 0 0 0"));
        EXPECT_TRUE(has(lines, "Neighbour areas (wsen): 0.000000 0.000000 0.000000 0.000000"));
        EXPECT_TRUE(has(lines, "Bed area components: 0.000000 0.000000 0.000000"));
    }
}

TEST(DivergenceReport, WritesTheParaViewPlanFileOfTheNineDefaultItems) {
    Diverging run;
    F153 = 0;
    ASSERT_EQ(G24, 0);
    countResultWrites();
    reportDivergence();
    EXPECT_EQ(resultWrites, 1);
    ASSERT_EQ(G24, 9);
    const std::string letters = "yvmpsuwiz";
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(OutputVariables[k].letter, letters[k]) << k;
        EXPECT_EQ(OutputVariables[k].level, 0) << k;
        EXPECT_EQ(OutputVariables[k].size, 0) << k;
    }
    EXPECT_EQ(F48, 91);
    EXPECT_EQ(F257, 0);
    EXPECT_FALSE(run.dir.exists("result.csh"));
    ASSERT_TRUE(run.dir.exists("pav2_00000.vtk")) << testing::PrintToString(writtenFiles(run.dir));
    VtkExpect expect;
    expect.fields = {"Depth",          "Water_level",    "Bed_shear", "Pressure_0",
                     "Bed_movement",   "Horiz_velocity", "Uz_0",      "No_cells_vertical_direction",
                     "Bed_level"};
    EXPECT_TRUE(readByVtk(run.dir, "pav2_00000.vtk", expect));
    // The grid connections were checked last.
    EXPECT_GE(countStarting(run.log(), "Have checked grid from cell"), 1) << run.dir.read("zidido");
}

TEST(DivergenceReport, F257KeepsTheStateInTheirOwnFiles) {
    Diverging run("F 257 1\n");
    ASSERT_EQ(F257, 1);
    countResultWrites();
    reportDivergence();
    EXPECT_EQ(resultWrites, 2);  // the state files, then the ParaView plan file
    EXPECT_EQ(F257, 2);
    EXPECT_TRUE(run.dir.exists("result.csh")) << testing::PrintToString(writtenFiles(run.dir));
    EXPECT_TRUE(run.dir.exists("unstruc.dbg"));
    EXPECT_TRUE(run.dir.exists("alldata.0"));
    EXPECT_FALSE(run.dir.exists("result"));
}

TEST(DivergenceReport, RoughnessItemsJoinAListWithRoom) {
    struct Case {
        int f153, items, expected;
    } cases[] = {{0, 4, 4}, {1, 0, 11}, {1, 4, 6}, {1, 294, 296}, {1, 295, 295}, {1, 299, 299}};
    Diverging run;
    for (const Case& c : cases) {
        F153 = c.f153;
        G24 = c.items;
        for (int k = 0; k < c.items; ++k) OutputVariables[k] = {2, 1, 7, 'd'};
        reportDivergence();
        EXPECT_EQ(G24, c.expected) << c.items;
        for (int k = 0; k < std::min(c.items, 9); ++k) EXPECT_EQ(OutputVariables[k].letter, 'd');
        if (c.expected == c.items + 2 || (c.items == 0 && c.expected == 11)) {
            EXPECT_EQ(OutputVariables[G24 - 2].letter, 'R');
            EXPECT_EQ(OutputVariables[G24 - 1].letter, 'K');
            EXPECT_EQ(OutputVariables[G24 - 1].level, 1);
            EXPECT_EQ(OutputVariables[G24 - 1].size, 0);
        }
    }
}
