// The sediment run: its start checks, the time loop's time steps, flow
// passes, halts and end, the step routines, and the mass balance that the
// monitoring lines let a reader check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/flow/pressure_correction.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/output/output.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/discharge_boundary_state.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/engine_lock.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"

namespace {

// What the fake water-flow driver saw at each call.
struct FlowCall {
    int iter;
    double timeStep;
    double timeBefore;
    int firstCell;
    int lastCell;
};
std::vector<FlowCall> flowCalls;
std::vector<std::string> writtenFrom;  // WrittenFrom at each result write
int con2resWrites = 0;
// Optional work the fake driver does after recording (the test's "physics").
void (*flowWork)() = nullptr;

// A driver advances the simulated time by one time step, as the real ones do.
int fakeWaterSolve() {
    flowCalls.push_back({Iter.load(), F17, stimet(), FirstCell, LastCell});
    setStimet(stimet() + F17);
    if (flowWork) flowWork();
    return 0;
}
int fakeWriteOutputFiles() {
    writtenFrom.emplace_back(WrittenFrom);
    return 0;
}
int fakeWriteCon2res() {
    ++con2resWrites;
    return 0;
}

// A sediment case on a box grid: one size, a 1 m sand bed above the
// non-erodible level (at 0), 2 m of water, a 10 s time step, F 37 2.
struct SedimentCase {
    explicit SedimentCase(BoxGridShape shape = flume()) : grid(shape) {
        // What the fakes recorded in an earlier test of the process.
        flowCalls.clear();
        writtenFrom.clear();
        con2resWrites = 0;
        flowWork = nullptr;
        FlagTSC = 2;
        F17 = 10.0;
        F79_2 = 1;
        NoNDataSets = 1;
        NFractions[0][1] = 1.0;
        S_3[1] = 0.001;
        S_4[1] = -0.1;
        iterGlobalMax = 3;
        // The grid stays as it is: these tests follow the loop, not the
        // regeneration on a moved bed.
        F99 = 0;
        // No physics of an earlier test rides on the fake driver.
        flowWork = nullptr;
        makePreviousStepArrays();
        if (metric() != 0) throw std::runtime_error("the sediment grid has no metrics");
        runJobs().WaterSolve = fakeWaterSolve;
        runJobs().writeOutputFiles = fakeWriteOutputFiles;
        runJobs().writeCon2res = fakeWriteCon2res;
        // The bed at the start, as the grid reader leaves it.
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[0][i][j] = zval[i][j][1];
    }
    static BoxGridShape flume() {
        BoxGridShape shape;
        shape.bed = 1.0;
        shape.water = 3.0;
        return shape;
    }
    CaseDir dir;
    BoxGrid grid;
};

// The cohesion tables, which the allocation makes only when F 385 or F 330
// is set in "control".
void makeCohesionTables() {
    static std::vector<std::vector<double>> layers;
    static std::vector<double*> rows;
    static std::vector<double> minLevel;
    const size_t columns = static_cast<size_t>(bedColumnCapacity());
    layers.assign(F134 + 1, std::vector<double>(columns, 0.0));
    rows.clear();
    for (auto& layer : layers) rows.push_back(layer.data());
    minLevel.assign(columns, 0.0);
    Bcohesion = rows.data();
    BminLevel = minLevel.data();
}

std::vector<int> flowIters() {
    std::vector<int> iters;
    for (const FlowCall& call : flowCalls) iters.push_back(call.iter);
    return iters;
}

}  // namespace

// --- Time steps and flow passes -----------------------------------------

TEST(SedimentLoop, F532RampsTheTimeStepGeometrically) {
    SedimentCase c;
    F532 = 4;
    F532_2 = 10;
    F532_3 = 100;
    iterGlobalMax = 6;
    morphology_tsc();
    const double expected[] = {10, 17.7828, 31.6228, 56.2341, 100, 100};
    ASSERT_EQ(flowCalls.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(flowCalls[k].timeStep, expected[k], 1e-3) << "step " << k + 1;
    EXPECT_NEAR(stimet(), 10 + 17.7828 + 31.6228 + 56.2341 + 200, 1e-3);
}

TEST(SedimentLoop, F454ComputesTheFlowInTheFirstStepAndEveryNthStep) {
    SedimentCase c;
    F454 = 3;
    iterGlobalMax = 10;
    morphology_tsc();
    EXPECT_EQ(flowIters(), (std::vector<int>{1, 3, 6, 9}));
    // Steps without a flow computation still move the time on by one step.
    EXPECT_DOUBLE_EQ(stimet(), 100.0);
    EXPECT_EQ(Iter, 11);
}

TEST(SedimentLoop, TwoGridGroupsRunTwoPassesButAdvanceTheTimeOncePerStep) {
    BoxGridShape shape = SedimentCase::flume();
    shape.blocks = {BoxBlockShape{}, BoxBlockShape{}};
    SedimentCase c(shape);
    G25 = 2;
    G25_3[1] = 1;
    G25_3[2] = 2;
    F454 = 2;
    iterGlobalMax = 4;
    morphology_tsc();
    // Flow in steps 1, 2 and 4, one pass per group, each over its block.
    EXPECT_EQ(flowIters(), (std::vector<int>{1, 1, 2, 2, 4, 4}));
    for (size_t k = 0; k < flowCalls.size(); ++k) {
        const GridBlock& block = Blocks[k % 2 + 1];
        EXPECT_EQ(flowCalls[k].firstCell, block.cellstart);
        EXPECT_EQ(flowCalls[k].lastCell, block.cellend);
    }
    // The second pass covers the same interval as the first.
    EXPECT_DOUBLE_EQ(flowCalls[1].timeBefore, flowCalls[0].timeBefore);
    EXPECT_DOUBLE_EQ(stimet(), 40.0);
}

TEST(SedimentLoop, NoStepStillWritesTheSummaryTheRestartAndTheResults) {
    SedimentCase c;
    iterGlobalMax = 0;
    morphology_tsc();
    EXPECT_TRUE(flowCalls.empty());
    EXPECT_EQ(con2resWrites, 1);
    EXPECT_EQ(writtenFrom, (std::vector<std::string>{"Written from end of morphology"}));
    EXPECT_EQ(statusText(), "Sediment calculation finished");
    EXPECT_TRUE(logHas(c.dir, "Time: 0.000000 seconds")) << c.dir.read("zidido");
    EXPECT_TRUE(logHas(c.dir, "Have written con2res file "));
    EXPECT_TRUE(logHas(c.dir, "Grid size: Cells: 36, Surfaces: " + std::to_string(NoSurfaces) + ", Points: " +
                                  std::to_string(NoPoints)));
}

TEST(SedimentLoop, TracerStonesStepAndProfilesAreWrittenAtTheirIntervals) {
    SedimentCase c;
    double bytes = 0;
    for (double** a : {&TracerX, &TracerY, &TracerZ})
        ASSERT_TRUE(allocateArray(UnstructuredArray<double>(TracerCapacity), *a, bytes));
    ASSERT_TRUE(allocateArray(UnstructuredArray<int>(TracerCapacity), TracerBedCell, bytes));
    F424 = 1;
    F453 = 2;
    c.dir.write("tracer", "P 1.5 1.5 0\n");
    iterGlobalMax = 3;
    morphology_tsc();
    // One line of positions per step after the header and its blank line.
    const auto lines = c.dir.lines("traceres");
    ASSERT_EQ(lines.size(), 5u) << c.dir.read("traceres");
    EXPECT_EQ(lines[0], "Time  X0  Y0   ");
    EXPECT_EQ(lines[4].rfind("30.000000 ", 0), 0u) << lines[4];
    EXPECT_EQ(TracerBedCell[0], pointbed[3][3]);  // the flow is at rest
    // The balance of step 2 along the middle line of the 4 columns.
    const auto profiles = c.dir.lines("profiles");
    ASSERT_EQ(profiles.size(), 2u + 4u + 3u) << c.dir.read("profiles");
    EXPECT_NE(profiles[0].find("time = 20.000000 sec"), std::string::npos) << profiles[0];
}

TEST(SedimentLoop, ADriverErrorWritesTheResultsAndEndsTheRunWithoutSummary) {
    SedimentCase c;
    iterGlobalMax = 5;
    flowWork = [] {
        if (Iter == 2) ErrorBreak = 1;
    };
    morphology_tsc();
    EXPECT_EQ(flowIters(), (std::vector<int>{1, 2}));
    EXPECT_EQ(writtenFrom, (std::vector<std::string>{"Written from morphology due to error"}));
    EXPECT_EQ(con2resWrites, 0);
    EXPECT_TRUE(logHas(c.dir, "Written from morphology due to ErrorBreak 1 in a WaterSolve function"));
}

// The slide step of a case that asks for slides (F 236 2) but has no soil
// block: the slide driver says why, and the loop ends at once, before the
// flow, without its end summary and without result files.
TEST(SedimentLoop, ASlideStepWithoutASoilBlockEndsTheLoopAtOnce) {
    SedimentCase c;
    F236 = 2;
    morphology_tsc();
    EXPECT_TRUE(flowCalls.empty());
    EXPECT_TRUE(writtenFrom.empty());
    EXPECT_EQ(ErrorBreak.load(), 1);
    EXPECT_TRUE(logHas(c.dir, "Error: Tried to compute sand slide in block 0, which is not prepared for slides"));
    EXPECT_NE(statusText(), "Sediment calculation finished");
}

// --- The F 369 halt -------------------------------------------------------

namespace {
void spoilAConcentrationInStep2() {
    if (Iter == 2) Cconc[1][5] = -0.5;
}
}  // namespace

TEST(SedimentLoop, ABadConcentrationHaltsWritesTheResultsAndReturns) {
    SedimentCase c;
    F369 = 1;
    F4_2 = 0;  // no concentration pass solves the spoiled value away before the check
    iterGlobalMax = 5;
    flowWork = spoilAConcentrationInStep2;
    morphology_tsc();
    EXPECT_EQ(flowIters(), (std::vector<int>{1, 2}));
    EXPECT_EQ(writtenFrom, (std::vector<std::string>{"Written from morphology due to error"}));
    EXPECT_EQ(ErrorBreak, 1);
    EXPECT_EQ(PauseFlag, 41);
    EXPECT_EQ(statusText(), "Bug in conc. comp. found");
    EXPECT_TRUE(logHas(c.dir, "Bug found in sediment concentration, size 1, Cell 5, Iter = 2"));
    EXPECT_NE(c.dir.read("zidido").find("Concentration = -0.500000, shear = "), std::string::npos);
    EXPECT_EQ(con2resWrites, 0);
}

TEST(SedimentLoop, WithWindowsTheHaltHoldsUntilReleased) {
    SedimentCase c;
    F369 = 1;
    iterGlobalMax = 5;
    HaltsWaitForWindows = 1;
    F4_2 = 0;  // as above: no concentration pass
    flowWork = spoilAConcentrationInStep2;
    std::thread run(morphology_tsc);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (PauseFlag != 41 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(PauseFlag, 41);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(writtenFrom.empty()) << "the results come after the release";
    PauseFlag = 0;
    run.join();
    EXPECT_EQ(writtenFrom, (std::vector<std::string>{"Written from morphology due to error"}));
}

// --- Start checks ---------------------------------------------------------

namespace {

struct StartCheck {
    const char* name;
    void (*breakCase)();
    int code;
    const char* lastLine;
};
void PrintTo(const StartCheck& c, std::ostream* os) { *os << c.name; }

// Each case breaks one more rule than the one after it, so a case also shows
// that its check comes before the later ones.
void slideAngleIn3D() {
    F56 = 203;
    NoNDataSets = 0;
    FlagTSC = 0;
}
void noGrainSizes() {
    NoNDataSets = 0;
    FlagTSC = 0;
    F17 = 0;
}
void noSedimentMode() {
    FlagTSC = 0;
    F17 = 0;
}
void noTimeStep() {
    F17 = 0;
    F277 = 2;
}
void f277WithoutProfiles() { F277 = 2; }
void cohesionFileMissing() { F385 = 2; }
void cohesionFileWithABadNumber() {
    F385 = 2;
    std::FILE* f = std::fopen("cohesion", "w");
    std::fputs("2 2 inf 1\n", f);
    std::fclose(f);
}

class SedimentStartChecks : public testing::TestWithParam<StartCheck> {};

}  // namespace

TEST_P(SedimentStartChecks, EndTheRunWithTheirCode) {
    SedimentCase c;
    GetParam().breakCase();
    if (F385 > 0) makeCohesionTables();
    EXPECT_EXIT(morphology_tsc(), testing::ExitedWithCode(shellExitCode(GetParam().code)), "");
    EXPECT_TRUE(logEndsWith(c.dir, GetParam().lastLine)) << c.dir.read("zidido");
}

INSTANTIATE_TEST_SUITE_P(
    InOrder, SedimentStartChecks,
    testing::Values(
        StartCheck{"SlideAngleIn3D", slideAngleIn3D, 1, "use F 56 200 or 202 on a grid wider than one column\n\n"},
        StartCheck{"NoGrainSizes", noGrainSizes, -8, "give N data sets in control, or read a \"fracres\" file with the "
                                                     "letter O in F 2\n\n"},
        StartCheck{"NoSedimentMode", noSedimentMode, -9,
                   "in the control file to compute sediment transport\n\n"},
        StartCheck{"NoTimeStep", noTimeStep, -7, "a sediment computation needs a time step;\ngive F 33 (or F 17) in "
                                                 "control\n\n"},
        StartCheck{"F277WithoutProfiles", f277WithoutProfiles, -5,
                   "Error in control file: If you use F 277 2, you also have to use F 453 with an integer above "
                   "zero\n"},
        // A missing input file is a failure, not a normal end.
        StartCheck{"CohesionFileMissing", cohesionFileMissing, -20,
                   "\nError: F 385 2 data set is specified in 'control' file and 'cohesion' file can not be "
                   "read\n\n"},
        StartCheck{"CohesionFileWithABadNumber", cohesionFileWithABadNumber, -20,
                   "\nError: the 'cohesion' file is not used: it holds a number that is not finite\n\n"}),
    [](const testing::TestParamInfo<StartCheck>& info) { return std::string(info.param.name); });

TEST(SedimentStart, MoreThan49SizesAreRefusedWhenTheControlFileIsRead) {
    CaseDir dir;
    dir.write("control", "G 1 10 10 5 50\n");
    EXPECT_EXIT(kread(), testing::ExitedWithCode(shellExitCode(1)), "");
    EXPECT_TRUE(logEndsWith(dir, "Error- Increase nsm in utsc and recompile\n")) << dir.read("zidido");
}

TEST(SedimentStart, SetsUpTheInitialBedLayersAndMasses) {
    SedimentCase c;
    F106 = 0.2;  // active layer
    F26 = 0.6;
    F11 = 2.0;
    iterGlobalMax = 0;
    morphology_tsc();
    EXPECT_DOUBLE_EQ(maxgrain, 0.2);
    ASSERT_EQ(NoBedCells, 12);
    for (int b = 1; b <= NoBedCells; ++b) {
        EXPECT_NEAR(BSedDistrib[1][0][b], 0.2, 1e-12);
        EXPECT_NEAR(BSedDistrib[0][0][b], 0.8, 1e-12);
        EXPECT_DOUBLE_EQ(BSedDistrib[1][1][b], 1.0);
    }
    // 12 m2 of bed, 1 m of sediment at solid fraction 0.6 and density 2000.
    EXPECT_NEAR(SizeBedLayerStart[0], 12 * 1.0 * 0.6 * 2000.0, 1e-6);
    EXPECT_NEAR(SizeBedLayerStart[1], SizeBedLayerStart[0], 1e-6);
    EXPECT_NEAR(StartVolume, 12 * 2.0, 1e-9);
    EXPECT_EQ(Iter, 1);
}

// --- Step routines --------------------------------------------------------

TEST(SedimentSteps, CohesionFileFillsTheNamedColumnsAndSkipsBadRecords) {
    SedimentCase c;
    F385 = 2;
    F385_2 = 50;
    makeCohesionTables();
    BedMake();
    c.dir.write("cohesion", "3 4 500 800 trailing words\n99 99 1 1\n2 2 7\n");
    ASSERT_EQ(readCohesion(), 0);
    const int b = pointbed[3][4];
    ASSERT_GT(b, 0);
    EXPECT_DOUBLE_EQ(Bcohesion[1][b], 500);
    EXPECT_DOUBLE_EQ(Bcohesion[0][b], 800);
    // The incomplete last record stops the reading; (2, 2) keeps F 385 value 2.
    EXPECT_DOUBLE_EQ(Bcohesion[1][pointbed[2][2]], 50);
    EXPECT_DOUBLE_EQ(Bcohesion[0][pointbed[2][2]], 50);
}

// A number that is not finite in any record makes the whole file unusable:
// no column gets a value of it, those of the records before included, and
// the log names the file and the line; the start then ends as for a file
// that cannot be read.
TEST(SedimentSteps, CohesionFileWithANumberThatIsNotFiniteIsNotUsed) {
    for (const char* bad : {"2 2 nan 800\n", "2 2 500 inf\n", "2 2 500 800 1e999\n"}) {
        SedimentCase c;
        F385 = 2;
        F385_2 = 50;
        F134 = 3;
        makeCohesionTables();
        BedMake();
        c.dir.write("cohesion", std::string("3 4 500 800 900\n") + bad + "4 4 1 2 3\n");
        EXPECT_EQ(readCohesion(), CohesionBadNumber) << bad;
        for (int b : {pointbed[3][4], pointbed[2][2], pointbed[4][4]}) {
            ASSERT_GT(b, 0);
            for (int layer = 0; layer < 3; ++layer) EXPECT_DOUBLE_EQ(Bcohesion[layer][b], 50) << bad << layer;
        }
        EXPECT_NE(c.dir.read("zidido").find("Error in cohesion, line 2: the value"), std::string::npos)
            << c.dir.read("zidido");
    }
}

TEST(SedimentSteps, CohesionFollowsTheSedimentAboveTheReferenceLevel) {
    SedimentCase c;
    F385 = 5;
    F385_2 = 100;
    F94 = 0.1;
    makeCohesionTables();
    BedMake();
    const int b = pointbed[2][2];
    struct Row {
        double above;
        double cohesion;
    };
    for (const Row& row : {Row{0.0, 100}, Row{0.04, 60}, Row{0.12, 0}}) {
        BminLevel[b] = 1.0 - row.above;
        updateBedCohesion();
        EXPECT_NEAR(Bcohesion[1][b], row.cohesion, 1e-9) << row.above;  // the top of two layers
    }
}

TEST(SedimentSteps, GridGroupRangeCoversItsBlocksOnly) {
    BoxGridShape shape = SedimentCase::flume();
    shape.blocks = {BoxBlockShape{}, BoxBlockShape{}, BoxBlockShape{}};
    SedimentCase c(shape);
    BedMake();
    G25 = 3;
    G25_3[1] = 1;
    G25_3[2] = 1;
    G25_3[3] = 2;
    setSedimentRange(2);
    EXPECT_EQ((std::vector<int>{Blocks[1].sedimentActive, Blocks[2].sedimentActive, Blocks[3].sedimentActive}),
              (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(FirstCell, Blocks[3].cellstart);
    EXPECT_EQ(LastCell, Blocks[3].cellend);
    EXPECT_EQ(FirstBedCell, Blocks[3].firstbedcell);
    EXPECT_EQ(LastBedCell, Blocks[3].lastbedcell);
    setSedimentRange(1);
    EXPECT_EQ(FirstCell, Blocks[1].cellstart);
    EXPECT_EQ(LastCell, Blocks[2].cellend);
}

TEST(SedimentSteps, RescalingKeepsTheSuspendedVolumeWithinTheDefectLimit) {
    SedimentCase c;
    for (int cell = 1; cell <= NoCells; ++cell) Cconc[1][cell] = 0.001 * cell;
    sumSuspendedMass();
    const double before = SuspMass[1];
    for (int cell = 1; cell <= NoCells; ++cell) Cvol[cell] *= 0.5;  // the grid moved
    struct Row {
        int f448;
        double defect;
        double factor;
    };
    for (const Row& row : {Row{0, 0.05, 1.0}, Row{1, 0.05, 1.05}, Row{1, 0.3, 1.1}, Row{1, -0.3, 0.9}}) {
        for (int cell = 1; cell <= NoCells; ++cell) Cconc[1][cell] = 0.001 * cell;
        F448 = row.f448;
        SizeDefectRatio[1] = row.defect;
        scaleConcGridMove2();
        double after = 0.0;
        for (int cell = 1; cell <= NoCells; ++cell) after += Cconc[1][cell] * Cvol[cell];
        EXPECT_NEAR(after, before * row.factor, 1e-12) << row.f448 << " " << row.defect;
    }
}

TEST(SedimentSteps, OutletAndInletRiseAverageOverTheirReaches) {
    BoxGridShape shape = SedimentCase::flume();
    shape.blocks = {BoxBlockShape{60, 2}};
    SedimentCase c(shape);
    ASSERT_EQ(Blocks[1].ilast, 61);
    // The bed rose by i/100 m at point line i.
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            koominLevel[0][i][j] = zval[i][j][1];
            zval[i][j][1] += i / 100.0;
        }
    F463 = 0;
    outletBedLevel();
    EXPECT_EQ(F463, 10);
    EXPECT_NEAR(OutletBedRise, 0.555, 1e-12);  // i = 51..60
    EXPECT_NEAR(InletBedRise, 0.065, 1e-12);   // i = 2..11
}

// --- Monitoring files and the mass balance -----------------------------

namespace {

double totalOf(const double* a, int first, int last) {
    double sum = 0.0;
    for (int k = first; k <= last; ++k) sum += a[k];
    return sum;
}

// Each step 60 kg of sediment enter and stay in suspension (no settling:
// the case's fall velocity is 0), and the bed points rise a little, as a bed
// change would leave them, for the summary's bed volume.
void inflowThatSettles() {
    const double inflow = 60.0, density = 1000.0 * F11;
    SizeInflow[1] += inflow;
    InflowMass += inflow;
    const double rise = inflow / (density * totalOf(Cvol, 1, NoCells));
    for (int c = 1; c <= NoCells; ++c) Cconc[1][c] += rise;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j) zval[i][j][1] += 0.01;
}

// The last value following `key` in "zidido".
double lastValueAfter(const CaseDir& dir, const std::string& key) {
    const std::string log = dir.read("zidido");
    const size_t at = log.rfind(key);
    EXPECT_NE(at, std::string::npos) << key;
    return at == std::string::npos ? NAN : std::stod(log.substr(at + key.size()));
}

// The numbers of the last table row for size `s` in "zidido".
std::vector<double> lastTableRow(const CaseDir& dir, int s) {
    std::vector<double> row;
    for (const std::string& line : dir.lines("zidido")) {
        std::istringstream in(line);
        int size = -1;
        if (line.rfind("  ", 0) != 0 || !(in >> size) || size != s) continue;
        row.clear();
        double v;
        while (in >> v) row.push_back(v);
    }
    return row;
}

}  // namespace

TEST(SedimentMonitoring, TheLogLetsAReaderCloseTheMassBalance) {
    SedimentCase c;
    // The bed-change form, the log letter, the material and the
    // concentrations are put back for the tests after this one.
    struct Restore {
        int f255 = F255;
        char f1 = F1;
        double f11 = F11, f26 = F26;
        ~Restore() {
            F255 = f255;
            F1 = f1;
            F11 = f11;
            F26 = f26;
            for (int cell = 1; cell <= NoCells; ++cell) Cconc[1][cell] = 0.0;
        }
    } restore;
    F1 = 'D';
    F11 = 2.0;  // not quartz: every mass must use it
    F26 = 0.6;
    F255 = 2;  // the loop moves the plan arrays itself
    S_4[1] = 0.0;  // nothing settles: the bed exchange is 0
    iterGlobalMax = 4;
    for (int cell = 1; cell <= NoCells; ++cell) Cconc[1][cell] = 0.002;
    flowWork = inflowThatSettles;
    morphology_tsc();

    const double start = lastValueAfter(c.dir, "Suspended sediment at the start: ");
    const std::vector<double> total = lastTableRow(c.dir, 0);
    // Row 0 ends with the grid's own bed change and its defect.
    ASSERT_EQ(total.size(), 12u) << c.dir.read("zidido");
    const double in = total[0], out = total[1], suspended = total[2];
    const double bedMass = lastValueAfter(c.dir, ". Continuity: Bedchange ");
    EXPECT_NEAR(in, 240.0, 1e-6);
    EXPECT_NEAR(out, 0.0, 1e-9);
    // inflow - outflow = change of the suspended mass + change of the bed
    EXPECT_NEAR(in - out, (suspended - start) + bedMass, 1e-3 * in);
    EXPECT_NEAR(start, 0.002 * 24.0 * 2000.0, 1e-6);

    // The bed volume of the summary carries the case's own density.
    const std::string log = c.dir.read("zidido");
    const size_t at = log.rfind("Total change in bed levels: ");
    ASSERT_NE(at, std::string::npos);
    double volume = 0, mass = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "Total change in bed levels: %le qubic meters or %le kg", &volume, &mass),
              2);
    EXPECT_GT(volume, 0.0);
    EXPECT_NEAR(mass, volume * F26 * 2000.0, 1e-6 * mass);
}

TEST(SedimentMonitoring, HistoryFilesGainOneLinePerIntervalAlongTheirGridLine) {
    BoxGridShape shape = SedimentCase::flume();
    shape.blocks = {BoxBlockShape{4, 5}};
    SedimentCase c(shape);
    F522 = 5;
    F522_2 = 3;
    iterGlobalMax = 10;
    morphology_tsc();
    for (const char* name : {"barcelona", "barcelona_wl"}) {
        const std::vector<std::string> lines = c.dir.lines(name);
        ASSERT_EQ(lines.size(), 2u) << name;
        std::istringstream in(lines[1]);
        std::vector<double> values;
        double v;
        while (in >> v) values.push_back(v);
        ASSERT_EQ(values.size(), 7u) << lines[1];  // the time and j = 1..6
        EXPECT_DOUBLE_EQ(values[0], 100.0);
        EXPECT_DOUBLE_EQ(values[1], std::string(name) == "barcelona" ? 1.0 : 3.0);
    }
}

// --- Callers, clipping and the summary ------------------------------------

namespace {
int runningDuringLoop = -1;
int runStateDuringLoop = -1;
void recordRunFlags() {
    runningDuringLoop = SedimentRunning;
    runStateDuringLoop = RunState;
}
}  // namespace

TEST(SedimentLoop, LetterSMarksTheRunWhileItLasts) {
    CaseDir dir;
    dir.write("control", "F 2 S\n");
    runJobs().morphology_tsc = recordRunFlags;
    initial();
    EXPECT_EQ(runningDuringLoop, 1);
    EXPECT_EQ(runStateDuringLoop, 2);
    EXPECT_EQ(SedimentRunning, 0);
    EXPECT_EQ(RunState, 0);
}

TEST(SedimentLoop, HighConcentrationsAreLoggedAndClippedToF256) {
    SedimentCase c;
    F256 = 0.1;
    F4_2 = 0;  // no concentration pass smooths the set values before the clip
    iterGlobalMax = 1;
    flowWork = [] {
        Cconc[1][4] = 0.2;
        Cconc[1][7] = 0.14;
    };
    morphology_tsc();
    EXPECT_DOUBLE_EQ(Cconc[1][4], 0.1);
    EXPECT_DOUBLE_EQ(Cconc[1][7], 0.14);
    const std::string log = c.dir.read("zidido");
    EXPECT_NE(log.find("Warning for instability in TSC method: high sediment conc(1,4)=0.200000, depth = "),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("high sediment conc(1,7)"), std::string::npos);
}

namespace {
struct SummaryCase {
    double time;
    int updates;
    int failures;
    std::vector<std::string> lines;  // expected in the log
    bool advice;
};
void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.time << " s, " << c.updates << "/" << c.failures; }
class SedimentSummary : public testing::TestWithParam<SummaryCase> {};
}  // namespace

TEST_P(SedimentSummary, GivesTheTimeInItsUnitAndAdviceOnFailedSurfaceUpdates) {
    SedimentCase c;
    BedMake();
    const SummaryCase& p = GetParam();
    setStimet(p.time);
    SurfaceUpdateCount = p.updates;
    SurfaceUpdateFailures = p.failures;
    writeSedimentSummary();
    for (const std::string& line : p.lines) EXPECT_TRUE(logHas(c.dir, line)) << line << "\n" << c.dir.read("zidido");
    EXPECT_EQ(logHas(c.dir, "Advice for solving problem of too few surface updates: more inner iterations per step "
                            "(F 33), lower relaxation (K 3),"),
              p.advice);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SedimentSummary,
    testing::Values(SummaryCase{9999, 0, 0, {"Time: 9999.000000 seconds"}, false},
                    SummaryCase{36000, 25, 3, {"Time: 10.000000 hours", "Surface updated 25 times",
                                              "Surface update failed 3 times"}, true},
                    SummaryCase{9e6, 30, 3, {"Time: 104.166667 days", "Surface update failed 3 times"}, false}));

TEST(SedimentLoop, BedSlopeDeflectionWithoutShearKeepsTheFluxesFinite) {
    SedimentCase c;
    F78 = 1;  // deflection by the bed slope, one size
    iterGlobalMax = 1;
    flowWork = [] {
        for (int cell = 1; cell <= NoCells; ++cell) {
            Cxvel[cell] = 0.5;
            Ckinen[cell] = 0.0;
        }
    };
    morphology_tsc();
    for (int f = 1; f <= NoSurfaces; ++f) ASSERT_TRUE(std::isfinite(Fflux[f])) << "face " << f;
    for (int cell = 1; cell <= NoCells; ++cell) EXPECT_DOUBLE_EQ(Cxvel[cell], 0.5);
}

TEST(SedimentLoop, OutflowMassIsTheConcentrationCarriedByTheOutflowGroup) {
    SedimentCase c;
    F1 = 'D';
    F11 = 2.0;
    F4_2 = 0;  // the concentration stays at 0.001: no pass solves it
    iterGlobalMax = 2;
    requireDischargeGroupLists();
    DischargeGroup& out = DischargeGroups[2];
    out.type = 0;
    out.discharge = 500.0;  // kg/s of water
    out.surfno = 0;
    out.area = 0.0;
    for (int f = 1; f <= NoSurfaces; ++f)
        if (Ftype1[f] == SideE && Fcell2[f] == 0) {
            out.surf[out.surfno++] = f;
            out.area += Farea[f];
        }
    ASSERT_EQ(out.surfno, 9);  // 3 columns x 3 cells on the east edge
    for (int cell = 1; cell <= NoCells; ++cell) Cconc[1][cell] = 0.001;
    morphology_tsc();
    // Two steps of 10 s: 0.001 x 500 kg/s of water x 10 s x density 2.
    EXPECT_NEAR(OutflowMass, 2 * 0.001 * 500.0 * 10.0 * 2.0, 1e-9);
    EXPECT_NEAR(SizeOutflow[1], OutflowMass, 1e-12);
    const std::vector<double> total = lastTableRow(c.dir, 0);
    ASSERT_EQ(total.size(), 12u) << "row 0 ends with the grid's bed change and its defect";
    EXPECT_NEAR(total[1], 20.0, 1e-4);
}

// The concentration's scheme code is that of F 63: a code above 1 reaches the
// deferred correction, which names a code without a flux limiter once in
// "zidido"; an entry of K 6 for equation 7 is no code of the concentration and
// reaches nothing.
TEST(SedimentLoop, TheConcentrationSchemeOfF63ChoosesTheDeferredCorrection) {
    struct Case {
        int f63, k6;
        bool reached;
    };
    for (const Case& k : {Case{5, 0, true}, Case{9, 0, true}, Case{0, 5, false}, Case{0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "F 63 " << k.f63 << ", K 6 of equation 7 " << k.k6);
        const std::string line = "Scheme code " + std::to_string(k.f63 + k.k6) +
                                 " of equation 7 has no flux limiter: no deferred correction, the convection "
                                 "stays upwind (power law)";
        SedimentCase c;
        F63 = k.f63;
        K6[7] = k.k6;
        iterGlobalMax = 2;
        morphology_tsc();
        int count = 0;
        for (const std::string& l : c.dir.lines("zidido")) count += l == line;
        EXPECT_EQ(count, k.reached ? 1 : 0) << c.dir.read("zidido");
    }
}

// The outlet faces have no face flux: the water each one takes out is the
// share the continuity defect gives it. The sediment booked as leaving must be
// that water times the face's concentration, summed over the faces, also
// where the faces carry unequal water: a zero-gradient outflow goes by the
// outward velocities, and an outflow without a discharge of its own carries
// the inflow. The velocity grows and the concentration falls with the height
// of the cell, as over a bed that feeds the suspension. Where the flow's
// continuity relaxed the zero-gradient shares, the faces' water is not that
// of the velocities the sediment step sees: the booking takes what the
// continuity took out.
struct OutletCase {
    const char* name;
    int zeroGradient;
    double ownDischarge;  // kg/s; 0: the group carries the inflow of group 1
    bool byVelocity;      // the faces' water goes by u x area, else by area
    bool relaxed = false;  // the flow's continuity relaxed the shares from those of a uniform velocity
};

// The discharges (kg/s) of the inflow and outflow groups in relaxedOutletFlow.
double OutletFlowDischarge[3] = {0.0, 0.0, 0.0};

// The flow's continuity in two sweeps of a run: the first under a uniform
// velocity, the second a fifth of the way from those shares to the shares of
// the velocities the test set.
void relaxedOutletFlow() {
    const std::vector<double> set(Cxvel, Cxvel + NoCells + 1);
    GroupDischarge[1] = OutletFlowDischarge[1];
    GroupDischarge[2] = OutletFlowDischarge[2];
    forgetOutflowShares();
    for (int cell = 1; cell <= NoCells; ++cell) Cxvel[cell] = 0.5;
    addDischargeGroupSources(0.0);
    startOutflowShareSweep();
    std::copy(set.begin(), set.end(), Cxvel);
    addDischargeGroupSources(0.0);
    for (int cell = 0; cell <= NoCells; ++cell) Csource[cell] = 0.0;
}

void PrintTo(const OutletCase& row, std::ostream* os) { *os << row.name; }

class OutflowBooking : public testing::TestWithParam<OutletCase> {};

TEST_P(OutflowBooking, IsTheSumOfEachFaceWaterTimesItsConcentration) {
    const OutletCase& row = GetParam();
    SedimentCase c;
    F11 = 2.0;
    F4_2 = 0;  // no pass solves the concentrations: they stay as set
    iterGlobalMax = 2;
    requireDischargeGroupLists();
    auto listFaces = [](DischargeGroup& group, bool east) {
        group.surfno = 0;
        group.area = 0.0;
        for (int f = 1; f <= NoSurfaces; ++f) {
            const bool edge = east ? Ftype1[f] == SideE && Fcell2[f] == 0 : Ftype2[f] == SideW && Fcell1[f] == 0;
            if (!edge) continue;
            group.surf[group.surfno++] = f;
            group.area += Farea[f];
        }
    };
    const double inflow = 300.0;
    DischargeGroup& in = DischargeGroups[1];
    in.type = 1;
    in.discharge = inflow;
    listFaces(in, false);
    DischargeGroup& out = DischargeGroups[2];
    out.type = 0;
    out.zeroGradient = row.zeroGradient;
    out.discharge = row.ownDischarge;
    listFaces(out, true);
    ASSERT_EQ(out.surfno, 9);

    auto level = [](int cell) {
        int k = 1;
        while (Ccellb[cell] > 0) cell = Ccellb[cell], ++k;
        return k;
    };
    for (int cell = 1; cell <= NoCells; ++cell) {
        Cxvel[cell] = 0.2 * level(cell);
        Cyvel[cell] = 0.0;
        Cconc[1][cell] = 0.001 * (4 - level(cell));
    }

    // The water of each face and the sediment it takes out, by hand.
    const double q = row.ownDischarge > 0.0 ? row.ownDischarge : inflow;
    double weights = 0.0, areas = 0.0, perStep = 0.0;
    auto weight = [&](int f) { return (row.byVelocity ? Cxvel[Fcell1[f]] : 1.0) * Farea[f]; };
    for (int k = 0; k < out.surfno; ++k) weights += weight(out.surf[k]), areas += Farea[out.surf[k]];
    for (int k = 0; k < out.surfno; ++k) {
        const int f = out.surf[k];
        double water = q * weight(f) / weights;
        if (row.relaxed) water = 0.8 * q * Farea[f] / areas + 0.2 * water;
        perStep += water * Cconc[1][Fcell1[f]] * F17 * F11;
    }
    if (row.relaxed) {
        OutletFlowDischarge[1] = inflow;
        OutletFlowDischarge[2] = q;
        flowWork = relaxedOutletFlow;
    }

    morphology_tsc();
    EXPECT_NEAR(OutflowMass, 2 * perStep, 1e-9 * perStep) << row.name;
    EXPECT_NEAR(SizeOutflow[1], OutflowMass, 1e-12);

    // The same water leaves the outlet cells in the continuity defect.
    for (int cell = 1; cell <= NoCells; ++cell) Csource[cell] = 0.0;
    GroupDischarge[1] = inflow;
    GroupDischarge[2] = q;
    addDischargeGroupSources(0.0);
    double sunk = 0.0;
    for (int k = 0; k < out.surfno; ++k) {
        const int cell = Fcell1[out.surf[k]];
        sunk += -Csource[cell] * Cconc[1][cell] * F17 * F11;
    }
    EXPECT_NEAR(sunk, perStep, 1e-9 * perStep) << row.name;
}

std::string outletName(const testing::TestParamInfo<OutletCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(SedimentLoop, OutflowBooking,
                         testing::Values(OutletCase{"by area, own discharge", 0, 500.0, false},
                                         OutletCase{"zero gradient, own discharge", 1, 500.0, true},
                                         OutletCase{"by area, carrying the inflow", 0, 0.0, false},
                                         OutletCase{"zero gradient, carrying the inflow", 1, 0.0, true},
                                         OutletCase{"zero gradient relaxed, own discharge", 1, 500.0, true, true},
                                         OutletCase{"zero gradient relaxed, carrying the inflow", 1, 0.0, true, true}),
                         outletName);
