// The depth-averaged, hydrostatic and multilevel drivers on a closed lake:
// the stops of each driver, the level transfers of the multilevel driver and
// the lake at rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/flow/depth_averaged.h"
#include "engine/flow/flow.h"
#include "engine/flow/water_solve_multilevel.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/still_lake.h"
#include "tests/support/surface_basin.h"

namespace {

double slopingBed(double x, double y) { return 0.1 * x + 0.04 * y; }

void withTwoDimensionalBlock() { Hydrostatic = 3; }

// The level records of F 152 = 2, which the basin's arrays (made before F 152
// is set) leave out.
struct LevelRecords {
    std::vector<int> data;
    std::vector<int*> rows;
    LevelRecords() : data(static_cast<std::size_t>(MaxCeller) * 5), rows(static_cast<std::size_t>(MaxCeller)) {
        for (int c = 0; c < MaxCeller; ++c) rows[c] = data.data() + 5 * c;
        CoarseCells = rows.data();
        F152 = 2;
    }
};

// What the depth-averaged driver saw and left at each call of a sediment run.
struct DriverCall {
    int iterBefore, iterAfter;
    double timeBefore, timeAfter;
    int errorBreak;
};
std::vector<DriverCall> driverCalls;

int (*countedDriver)() = nullptr;

int countedCall() {
    DriverCall call{Iter.load(), 0, stimet(), 0.0, 0};
    const int result = countedDriver();
    call.iterAfter = Iter.load();
    call.timeAfter = stimet();
    call.errorBreak = ErrorBreak.load();
    driverCalls.push_back(call);
    return result;
}

std::string textOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

}  // namespace

// A residual that is not a number is a divergence: the call ends at once as
// a bad stop, with the arrays it found.
TEST(DepthAveragedStops, NotANumberResidualIsADivergence) {
    for (int (*driver)() : {watersolve_2d, watersolve_hystat}) {
        SurfaceBasin basin(6, 5, SurfaceBasin::flat(0.0), SurfaceBasin::flat(3.0), withTwoDimensionalBlock);
        runStillLake(0, 1, driver);
        ASSERT_EQ(ErrorBreak.load(), 0) << statusText();
        double* const cf = Cf;
        Cxvel[Blocks[NoBlocks].cellstart] = std::numeric_limits<double>::quiet_NaN();
        driver();
        EXPECT_EQ(ErrorBreak.load(), 1);
        EXPECT_EQ(statusText(), "Solution diverged  ");
        EXPECT_EQ(countOf(basin.dir.read("zidido"), "Solution diverged\n"), 1);
        EXPECT_EQ(WaterFlowRunning.load(), 0);
        EXPECT_EQ(Cf, cf);
    }
}

// A U central coefficient below 1e-30 ends the step with its report; V is
// not solved.
TEST(DepthAveragedStops, VanishingCentralCoefficientEndsTheMomentumStep) {
    SurfaceBasin basin(6, 5, SurfaceBasin::flat(0.0), SurfaceBasin::flat(3.0));
    // A cell away from every wall: nothing but the (empty) neighbour
    // coefficients makes its central coefficient.
    const int bottom = static_cast<int>(zval[4][4][0]);
    const int c = Ccellt[Ccellt[bottom]];
    ASSERT_GT(c, 0);
    ASSERT_GT(Ccellt[c], 0);
    FirstCell = LastCell = c;
    MomentumRelaxation = RhieChowFactor = 1.0;
    for (int x = 1; x <= NoCells; ++x) Cyvel[x] = 0.25;
    momentum2DBlock(3);
    EXPECT_EQ(ErrorBreak.load(), 1);
    char line[64];
    std::snprintf(line, sizeof line, "Error 4, Cap(%d) = %e\n", c, 0.0);
    EXPECT_NE(basin.dir.read("zidido").find(line), std::string::npos) << basin.dir.read("zidido");
    std::snprintf(line, sizeof line, "Error, Cap(%d) = %e\n", c, 0.0);
    EXPECT_EQ(statusText(), line);
    EXPECT_EQ(Cyvel[c], 0.25);
}

// A level that diverges ends the cycle: the finer levels are not solved and
// ErrorBreak stays 1.
TEST(MultilevelStops, ADivergedLevelEndsTheCycle) {
    SurfaceBasin basin(6, 5, SurfaceBasin::flat(0.0), SurfaceBasin::flat(3.0));
    const LevelRecords records;
    const int fineLast = Blocks[NoBlocks].cellend;
    runStillLake(0, 1, watersolve_multilevel);
    ASSERT_EQ(ErrorBreak.load(), 0) << statusText();
    basin.dir.write("zidido", "");
    // Moving water on every level, and every residual counts as diverged.
    for (int c = 1; c <= fineLast; ++c) Cxvel[c] = 0.3;
    F219 = 0;
    F301 = 1e-300;
    iterGlobalMax = 3;
    watersolve_multilevel();
    EXPECT_EQ(ErrorBreak.load(), 1);
    EXPECT_EQ(statusText(), "Solution diverged  ");
    EXPECT_EQ(countOf(basin.dir.read("zidido"), "Solution diverged"), 1) << basin.dir.read("zidido");
    // The range is the fine grid again.
    EXPECT_EQ(FirstCell, 1);
    EXPECT_EQ(LastCell, fineLast);
}

// Restriction takes each column's mean; prolongation hands the change of a
// coarse cell during its level's solve to every cell of the column and keeps
// k and epsilon above their floors. A coarse cell that kept its value hands
// nothing, though it differs from its column's mean (from the second cycle on
// a coarse level starts from its own solution, which is not the mean of the
// fine one). Without start values, on a fresh start, the difference from
// the mean is handed down.
TEST(MultilevelTransfers, ColumnMeansAndCorrections) {
    SurfaceBasin basin(6, 5, SurfaceBasin::flat(0.0), SurfaceBasin::flat(3.0));
    const LevelRecords records;
    const int fineLast = Blocks[NoBlocks].cellend;
    ASSERT_EQ(buildBedLayerBlock(2), 0);
    const GridBlock& level2 = Blocks[NoBlocks];
    ASSERT_GT(level2.cellend, level2.cellstart);
    // A field linear in z: every column of the flat basin has the mean of
    // its mid-depth, 1.5 m.
    for (int c = 1; c <= fineLast; ++c) {
        Cxvel[c] = 2.0 + 3.0 * Cz[c];
        Ckinen[c] = 1e-4;
        Cepsilon[c] = 1e-6;
    }
    restrictLevel(2);
    for (int c = level2.cellstart; c <= level2.cellend; ++c) EXPECT_NEAR(Cxvel[c], 6.5, 1e-9) << c;
    const int first = level2.cellstart;
    const double firstMean = Cxvel[first];

    F138 = 1e-5;
    const int coarse = level2.cellstart + 3;
    Cxvel[first] = 9.0;  // the coarse level's own solution
    const LevelStart start = levelStart(2);
    Cxvel[coarse] += 0.25;        // a change of the coarse solution
    Ckinen[coarse] = -1.0;        // far below the column's k
    Cepsilon[coarse] = -1.0;
    prolongLevel(2, start);
    int cells = 0;
    for (int f = CoarseCells[coarse][1]; f > 0; f = Ccellt[f], ++cells) {
        EXPECT_NEAR(Cxvel[f], 2.0 + 3.0 * Cz[f] + 0.25, 1e-12) << f;
        EXPECT_EQ(Ckinen[f], 1e-5);
        EXPECT_EQ(Cepsilon[f], 1e-15);
    }
    EXPECT_GT(cells, 1);
    // The other columns keep their values, the one under the coarse cell
    // that is not their mean too.
    for (int c = level2.cellstart; c <= level2.cellend; ++c) {
        if (c == coarse) continue;
        for (int f = CoarseCells[c][1]; f > 0; f = Ccellt[f]) {
            EXPECT_NEAR(Cxvel[f], 2.0 + 3.0 * Cz[f], 1e-12) << f;
            EXPECT_EQ(Ckinen[f], 1e-4);
        }
    }

    // On a fresh start the levels start from the same fields, and a coarse
    // cell hands down its difference from its column's mean.
    Cxvel[first] = firstMean + 0.5;
    prolongLevel(2, LevelStart{});
    for (int f = CoarseCells[first][1]; f > 0; f = Ccellt[f])
        EXPECT_NEAR(Cxvel[f], 2.0 + 3.0 * Cz[f] + 0.5, 1e-12) << f;
}

// The lake at rest over a sloping bed, with the plain pressure difference
// (F 114 = 0) and with a method that balances the hydrostatic pressure on
// inclined grid lines (F 114 = 1). With method 0 the pressure correction
// gave the 2-D cells a W of about 29 m/s (their vertical pressure gradient),
// which through the wall law's speed drove a circulation of about 1 cm/s.
TEST(DriverLake, DepthAveragedStaysAtRest) {
    for (int method : {0, 1}) {
        SurfaceBasin basin(6, 5, slopingBed, SurfaceBasin::flat(3.0), withTwoDimensionalBlock);
        const StillLake s = runStillLake(method, 200, watersolve_2d);
        EXPECT_EQ(ErrorBreak.load(), 0) << statusText();
        EXPECT_EQ(s.calls, 200);
        EXPECT_LT(s.fastest, 1e-5) << "F 114 = " << method;
        for (int c = Blocks[NoBlocks].cellstart; c <= Blocks[NoBlocks].cellend; ++c) EXPECT_EQ(Czvel[c], 0.0) << c;
    }
}

// The coarse level holds one cell per column: with the plain pressure
// difference (F 114 = 0) nothing within a column gave its cell a vertical
// difference to balance the difference between the centres of neighbouring
// columns over the sloping bed, and the first coarse solve diverged (2.3e5
// m/s). The cell alone in its column takes its bed-to-surface difference.
TEST(DriverLake, MultilevelStaysAtRest) {
    for (int method : {0, 1}) {
        SurfaceBasin basin(6, 5, slopingBed, SurfaceBasin::flat(3.0));
        const LevelRecords records;
        const StillLake s = runStillLake(method, 5, watersolve_multilevel);
        EXPECT_EQ(ErrorBreak.load(), 0) << statusText();
        EXPECT_EQ(s.calls, 5);
        EXPECT_LT(s.fastest, 1e-5) << "F 114 = " << method;
    }
}

// The 3-D phase has no pressure correction of its own: each cell must take
// the hydrostatic pressure under its 2-D cell's water surface. The 2-D
// cell's pressure unchanged in every cell of a column over the sloping bed
// drove the 3-D velocities to hundreds of m/s in 200 iterations. With the
// plain pressure difference (F 114 = 0) and no vertical difference for a
// cell alone in its column (F 181 = 0) the 2-D pressure is the column's
// piezometric head, not the pressure at its centre: read as the latter it
// gave the lake 1.4e3 m/s; and while the 2-D pressure settled from the
// hydrostatic start, the 3-D momentum, which nothing corrected, kept the
// water moving at 13 m/s after 200 iterations.
TEST(DriverLake, HydrostaticStaysAtRest) {
    // F 181 = 0: the plain difference gives a 2-D cell no vertical
    // difference, and its pressure is the column's head.
    for (int weights : {3, 0})
        for (int method : {0, 1}) {
            SurfaceBasin basin(6, 5, slopingBed, SurfaceBasin::flat(3.0), withTwoDimensionalBlock);
            const StillLake s = runStillLake(method, 200, watersolve_hystat, weights);
            EXPECT_EQ(ErrorBreak.load(), 0) << statusText();
            EXPECT_EQ(s.calls, 200);
            EXPECT_LT(s.fastest, 1e-5) << "F 114 = " << method << ", F 181 = " << weights;
        }
}

// Inside the sediment loop a call is one time step: the loop keeps its own
// step count in Iter, and the simulated time goes on from where it was.
TEST(DepthAveragedSedimentStep, OneStepPerCallAndTheLoopKeepsItsCount) {
    for (int (*driver)() : {watersolve_2d, watersolve_hystat}) {
        SurfaceBasin basin(6, 5, SurfaceBasin::flat(0.0), SurfaceBasin::flat(3.0), withTwoDimensionalBlock);
        runStillLake(0, 1, driver);
        ASSERT_EQ(ErrorBreak.load(), 0) << statusText();
        F17 = 0.5;
        makePreviousStepArrays();
        FlagTSC = 1;
        iterGlobalMax = 3;
        setStimet(10.0);
        for (int step = 1; step <= 3; ++step) {
            Iter = step;
            Quiet = 0;
            basin.dir.write("zidido", "");
            driver();
            EXPECT_EQ(ErrorBreak.load(), 0) << statusText();
            EXPECT_EQ(Iter.load(), step);
            EXPECT_DOUBLE_EQ(stimet(), 10.0 + 0.5 * step);
            // One outer iteration: its residual line is written once.
            EXPECT_EQ(countOf(basin.dir.read("zidido"), "Iter: "), 1) << basin.dir.read("zidido");
        }
    }
}

// The sediment run of the clear-water flume with the depth-averaged flow
// (F 68 = 3) and with the hydrostatic flow (F 68 = 1), three time steps of
// 10 s: one call of the driver per step, each advancing the time by one step,
// and the run ends after the third with its summary. The summary used to read
// the plan arrays at the 2-D block's (unset) plan indices and crash the run
// after its last step; the grid rebuilt on the moved bed left the step's range
// on the 2-D block, which counted the suspended sediment of the 3-D cells as
// lost (2.1 kg in the first step). After the last bed change the driver
// solves the end state's flow on the final bed once more: over the last step's
// interval, with its step count, and the time stays where the step ended.
TEST(DepthAveragedSedimentRun, ThreeStepsCallTheDriverOncePerStep) {
    for (int hydrostatic : {3, 1}) {
        CaseDir dir;
        const std::filesystem::path example =
            std::filesystem::path(FLOXA3_SOURCE_DIR) / "examples" / "flume" / "erosion";
        dir.write("koosurf", textOf(example / "koosurf"));
        std::string control = textOf(example / "control");
        const std::size_t steps = control.find("K 1 30 5000\n");
        ASSERT_NE(steps, std::string::npos);
        control.replace(steps, 12, "K 1 3 5000\n");
        dir.write("control", control + "F 68 " + std::to_string(hydrostatic) + "\n");

        resetArrayPointers();
        kread();
        ASSERT_EQ(Hydrostatic, hydrostatic);
        ASSERT_EQ(iterGlobalMax, 3);
        driverCalls.clear();
        if (hydrostatic == 3) {
            countedDriver = runJobs().watersolve_2d;
            runJobs().watersolve_2d = countedCall;
        } else {
            countedDriver = runJobs().watersolve_hystat;
            runJobs().watersolve_hystat = countedCall;
        }
        runLetters();
        ASSERT_TRUE(countedDriver == watersolve_2d || countedDriver == watersolve_hystat);

        ASSERT_EQ(driverCalls.size(), 4u) << dir.read("zidido");
        for (int k = 1; k <= 4; ++k) {
            const int step = std::min(k, 3);
            const DriverCall& call = driverCalls[k - 1];
            EXPECT_EQ(call.iterBefore, step);
            EXPECT_EQ(call.iterAfter, step) << "the loop keeps its own step count";
            EXPECT_DOUBLE_EQ(call.timeBefore, 10.0 * (step - 1));
            EXPECT_DOUBLE_EQ(call.timeAfter, 10.0 * step);
            EXPECT_EQ(call.errorBreak, 0);
        }
        EXPECT_EQ(countOf(dir.read("zidido"), "The flow of the end state is solved again"), 1);
        EXPECT_EQ(Iter.load(), 4);
        EXPECT_DOUBLE_EQ(stimet(), 30.0);
        const std::string log = dir.read("zidido");
        EXPECT_EQ(countOf(log, ". Continuity: Bedchange "), 3) << log;
        EXPECT_NE(log.find("Time: 30.000000 seconds\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Total change in bed levels: "), std::string::npos) << log;
        double lost = NAN;
        const std::size_t at = log.rfind("Susp. volume change defect: ");
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(std::sscanf(log.c_str() + at, "Susp. volume change defect: %lg", &lost), 1);
        EXPECT_LT(std::fabs(lost), 1e-9) << "F 68 = " << hydrostatic;
        if (hydrostatic != 1) continue;
        // Every cell of the hydrostatic flow closes, so the sediment it
        // carries keeps its balance: the last table's defect (row 0, sixth
        // column) against the sediment eroded.
        const std::size_t table = log.rfind("Size   Inflow (kg)");
        ASSERT_NE(table, std::string::npos);
        double in, out, suspended, layers, bed, defect;
        int size = -1;
        ASSERT_EQ(std::sscanf(log.c_str() + log.find('\n', table) + 1, " %d %lg %lg %lg %lg %lg %lg", &size, &in, &out,
                              &suspended, &layers, &bed, &defect),
                  7);
        EXPECT_EQ(size, 0);
        EXPECT_GT(-bed, 1.0) << "hardly any sediment moved";
        EXPECT_LT(std::fabs(defect), 1e-5 * -bed) << log;
    }
}
