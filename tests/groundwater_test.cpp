// Groundwater levels of the soil block: held at the river where the river is
// wet, capped at the ground where it is dry, a steady profile between two
// river levels, one time step by hand, the "wlinit" file, the stops, and the
// surface stage of the run letter G.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_params.h"
#include "engine/state/engine_lock.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/groundwater.h"
#include "engine/surface/surface.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"
#include "tests/support/soil_case.h"

namespace {

// A strip of `n` river columns along i (block 1, j = 1) over a flat bed at 5
// with the soil 3 m thick under it, and the soil block beside it (j = 4).
// The river columns in `wet` hold water at the given level; the others are
// cut out of the river (no cells). The grid is generated, measured and its
// bed columns numbered.
struct Strip {
    int n;
    std::vector<std::pair<int, double>> wet;
};

void buildStrip(const Strip& strip) {
    GridBlock block = KernelGrid::block(1, strip.n, 1, 1);
    KernelGrid::placeBlock(block, 0, 0, 1.0, 1.5);
    for (int i = 0; i <= strip.n; ++i)
        for (int j = 0; j <= 1; ++j) {
            KernelGrid::setLevels(i, j, 5.0, 5.0);
            koominLevel[3][i][j] = 2.0;
        }
    for (int i = 1; i <= strip.n; ++i) OutblockMask[i][1] = 1;
    for (const auto& [i, level] : strip.wet) {
        OutblockMask[i][1] = 0;
        for (int p : {i - 1, i})
            for (int j = 0; j <= 1; ++j) KernelGrid::setLevels(p, j, 5.0, level);
    }
    appendBlock(block);
    ASSERT_EQ(Unstructure(), GridGenerated);
    ASSERT_EQ(NoBlocks, 2);
    ASSERT_EQ(Blocks[2].soilBlock, 1);
    ASSERT_EQ(metric(), 0);
    BedMake();
}

// F 289 value 2 = 1 fills each soil column with layered cells; 0 gives the
// soil block a lower cell per column (the only cell on the first build).
SoilSize stripSize(int f262, int f289 = 1) {
    return {.ni = 24, .nj = 8, .znumber = 6, .options = [f262, f289] {
                F262 = f262;
                F289_2 = f289;
                F236 = 0;
            }};
}

int bedCellOf(int i, int j) { return Bcell[pointbed[i][j]]; }
double levelOf(int i, int j) { return GroundwaterLevel[pointbed[i][j]]; }
double riverTop(int i) {
    const int t = columnTopCell(i, 1);
    return Cz[t] + Ckdist[t];
}

// Stage calls seen by the test's surface stage.
std::vector<double> stageTimes;
std::vector<int> stageFlags;
void countStage() {
    stageTimes.push_back(stimet());
    stageFlags.push_back(Blocks[2].soilBlock);
}
// Puts the counting stage in place with nothing counted yet: the record is
// the test's own, not what an earlier test left in it.
void recordStages() {
    stageTimes.clear();
    stageFlags.clear();
    groundwaterHooks().surfaceStage = countStage;
}

TEST(Groundwater, WetRiverColumnsHoldTheRiverLevelAndTheLevelsBetweenAreLinear) {
    for (int f289 : {1, 0}) {
        SCOPED_TRACE(f289);
        SoilCase soil(stripSize(2, f289));
        buildStrip({20, {{1, 10.0}, {20, 9.0}}});
        F17 = 1e9;  // a time step long enough for the steady profile
        F33_2 = 200;
        recordStages();
        const double first = riverTop(1), last = riverTop(20);
        ASSERT_NEAR(first, 10.0, 1e-9);
        ASSERT_NEAR(last, 9.0, 1e-9);

        Groundwater();
        EXPECT_EQ(Cf[bedCellOf(1, 4)], first);
        EXPECT_EQ(levelOf(1, 4), first);
        EXPECT_EQ(levelOf(1, 1), first);
        EXPECT_EQ(levelOf(20, 4), last);
        EXPECT_EQ(levelOf(20, 1), last);
        for (int i = 1; i <= 20; ++i) {
            SCOPED_TRACE(i);
            const double linear = first + (last - first) * (i - 1) / 19.0;
            EXPECT_NEAR(levelOf(i, 4), linear, 1e-4);
            EXPECT_EQ(levelOf(i, 1), levelOf(i, 4));  // the river column mirrors it
        }
        // A free surface over a base at 0 (h^2 linear) would stand 1.3 cm higher
        // at mid-strip: the soil cells' fixed faces make a confined layer.
        const double dupuit = std::sqrt(first * first + (last * last - first * first) * 9 / 19.0);
        EXPECT_GT(dupuit - levelOf(10, 4), 0.01);

        // F 262 = 2: no surface stage and no time advance.
        EXPECT_TRUE(stageTimes.empty());
        EXPECT_EQ(stimet(), 0.0);
        EXPECT_TRUE(soil.dir.read("zidido").find("have not used") == std::string::npos);
        EXPECT_EQ(statusText(), "have not used 'wlinit' file ");
        // The bed level of each groundwater column comes from its river column.
        EXPECT_DOUBLE_EQ(SlideBedLevel[pointbed[5][4]], 5.0);
    }
}

TEST(Groundwater, ADryRiverColumnCapsTheLevelAtTheGroundAndLowersTheRiverColumnsLevel) {
    SoilCase soil(stripSize(2));
    buildStrip({3, {{1, 10.0}, {3, 9.0}}});
    const double ground = Cz[columnTopCell(2, 4)] + Ckdist[columnTopCell(2, 4)];
    ASSERT_NEAR(ground, 5.0, 1e-9);
    GroundwaterLevel[pointbed[2][4]] = 7.0;
    GroundwaterLevel[pointbed[2][1]] = 8.0;
    assembleGroundwaterCoefficients();
    const int c = bedCellOf(2, 4);
    EXPECT_EQ(levelOf(2, 4), ground);
    EXPECT_EQ(Cf[c], ground);
    EXPECT_EQ(levelOf(2, 1), ground);
    // Beside a wet river column the level is fixed at the river's.
    EXPECT_EQ(Cap[bedCellOf(1, 4)], FixedLevelWeight);
    EXPECT_EQ(Cf[bedCellOf(1, 4)], riverTop(1));
}

// The fixed point of one sweep of the free column 2 between the fixed columns
// 1 and 3: (a_w + a_e + A / 2dt) h' = a_w h_1 + a_e h_3 + (A / 2dt) h.
double oneStep(double h, double aw, double ae, double hw, double he, double storage) {
    return (aw * hw + ae * he + 0.5 * storage * h) / (aw + ae + 0.5 * storage);
}

struct ThreeColumns {
    double aw, ae, storage, hw, he;
};

ThreeColumns threeColumnCase() {
    const int c = bedCellOf(2, 4), above = Ccellt[c];
    ThreeColumns t{};
    t.aw = F262_2 * (Farea[Csurfw[c]] + Farea[Csurfw[above]]) * 0.5 / Cidist[c];
    t.ae = F262_2 * (Farea[Csurfe[c]] + Farea[Csurfe[above]]) * 0.5 / Cidist[c];
    t.storage = 1.0 * 1.5 / F17;  // plan area of the column over the time step
    t.hw = riverTop(1);
    t.he = riverTop(3);
    return t;
}

TEST(Groundwater, OneTimeStepOfAFreeColumnMatchesTheHandComputation) {
    struct Case {
        int f262;
        int sweeps;
    };
    for (const Case& run : {Case{1, 1}, Case{2, 20}}) {
        SCOPED_TRACE(run.f262);
        SoilCase soil(stripSize(run.f262));
        buildStrip({3, {{1, 10.0}, {3, 9.0}}});
        soil.dir.write("wlinit", "2 4 4.0\n");
        iterGlobalMax = 1;
        F33_2 = 200;
        F17 = 100.0;
        F262_2 = 0.001;
        recordStages();
        const ThreeColumns t = threeColumnCase();
        Groundwater();
        double h = 4.0;
        for (int s = 0; s < run.sweeps; ++s) h = oneStep(h, t.aw, t.ae, t.hw, t.he, t.storage);
        EXPECT_NEAR(levelOf(2, 4), h, 1e-9);
        EXPECT_NEAR(levelOf(2, 1), h, 1e-9);
        EXPECT_DOUBLE_EQ(stimet(), run.f262 == 1 ? 100.0 : 0.0);
        EXPECT_EQ(KernelGrid::logCount("Have read 1 water level points from wlinit file"), 1);
    }
}

TEST(Groundwater, WlinitLinesOutsideTheGridOrWithoutABedColumnAreSkipped) {
    SoilCase soil(stripSize(2));
    buildStrip({3, {{1, 10.0}, {3, 9.0}}});
    // i = 0, j = 0, i beyond G 1, a column between the blocks, then two used.
    soil.dir.write("wlinit", "0 4 3.0\n2 0 3.0\n30 4 3.0\n2 2 3.0\n2 4 4.0\n3 1 6.0\n");
    F17 = 100.0;
    Groundwater();
    EXPECT_EQ(KernelGrid::logCount("Have read 2 water level points from wlinit file"), 1);
    EXPECT_NE(statusText(), "have not used 'wlinit' file ");
}

TEST(Groundwater, AWlinitLevelThatIsNotFiniteIsNamedAndNotUsed) {
    SoilCase soil(stripSize(2));
    buildStrip({3, {{1, 10.0}, {3, 9.0}}});
    soil.dir.write("wlinit", "2 4 4.0\n3 1 nan\n");
    F17 = 100.0;
    Groundwater();
    EXPECT_EQ(KernelGrid::logCount("Error in wlinit, line 2: the value nan is not a finite number"), 1);
    EXPECT_EQ(KernelGrid::logCount("Have read 1 water level points from wlinit file"), 1);
    for (int b = 1; b <= NoBedCells; ++b) EXPECT_TRUE(std::isfinite(GroundwaterLevel[b])) << b;
}

TEST(Groundwater, RunLetterGAdvancesTheTimeAndRunsTheSurfaceStageEveryHundredSweeps) {
    SoilCase soil(stripSize(1));
    buildStrip({3, {{1, 10.0}, {3, 9.0}}});
    iterGlobalMax = 250;
    F17 = 2.0;
    F33_2 = 3;
    recordStages();
    Groundwater();
    EXPECT_EQ(stageTimes, (std::vector<double>{200.0, 400.0}));
    // Block 2 is a river block during the stage and the soil block after it:
    // the sweeps after each stage work on it still.
    EXPECT_EQ(stageFlags, (std::vector<int>{0, 0}));
    EXPECT_EQ(Blocks[2].soilBlock, 1);
    EXPECT_DOUBLE_EQ(stimet(), 500.0);
    EXPECT_EQ(levelOf(2, 4), Cf[bedCellOf(2, 4)]);
    EXPECT_EQ(levelOf(1, 4), riverTop(1));
    EXPECT_EQ(statusText(), "have not used 'wlinit' file ");
}

TEST(Groundwater, ThePausePointAfterAStageTurnsTheWindowsRequestsIntoItsCodes) {
    SoilCase soil(stripSize(1));
    buildStrip({3, {{1, 10.0}, {3, 9.0}}});
    iterGlobalMax = 100;
    F17 = 2.0;
    F33_2 = 1;
    groundwaterHooks().surfaceStage = [] { PauseFlag = 101; };
    Groundwater();
    EXPECT_EQ(PauseFlag.load(), 1);
}

TEST(Groundwater, ATimeStepOfZeroEndsTheJobWithAMessage) {
    SoilCase soil(stripSize(2));
    buildStrip({3, {{1, 10.0}, {3, 9.0}}});
    F17 = 0.0;
    const double before = levelOf(2, 4);
    Groundwater();
    EXPECT_EQ(ErrorBreak, 1);
    EXPECT_EQ(KernelGrid::logCount("the time step of F 17 is 0.000000; it must be above 0"), 1);
    EXPECT_EQ(levelOf(2, 4), before);
}

TEST(GroundwaterDeathTest, WithoutASoilBlockTheProcessEndsWithMinusNine) {
    CaseDir dir;
    EXPECT_EXIT(
        {
            startSoilEngine(stripSize(2));
            buildStrip({3, {{1, 10.0}, {3, 9.0}}});
            Blocks[2].soilBlock = 0;
            Groundwater();
        },
        ::testing::ExitedWithCode(shellExitCode(-9)), "");
    const auto log = dir.lines("zidido");
    auto line = std::find(log.begin(), log.end(), "Error in groundwater computation: groundwater grid not generated");
    ASSERT_NE(line, log.end());
    ASSERT_GE(log.end() - line, 3);
    EXPECT_EQ(line[1], "Data sets F ??? are missing in your control file");
    EXPECT_EQ(line[2], "");
}

TEST(GroundwaterDeathTest, TheEquationsWithoutASoilBlockEndTheProcessWithMinusEight) {
    CaseDir dir;
    EXPECT_EXIT(
        {
            startSoilEngine(stripSize(2));
            buildStrip({3, {{1, 10.0}, {3, 9.0}}});
            Blocks[2].soilBlock = 0;
            assembleGroundwaterCoefficients();
        },
        ::testing::ExitedWithCode(shellExitCode(-8)), "");
}

}  // namespace
