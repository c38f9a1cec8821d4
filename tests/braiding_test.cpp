// The braiding index on crafted shear fields: the run counting of each
// indicator, the thalweg and its sinuosity, the drop report and the collapse
// that halts a sediment run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/grid/metric.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"

namespace {

constexpr const char* BraidedHeader =
    "Time, BIactive1, BIactive2, BIactive3,   BItotal,  BIcell,  BIdepth, sinuosity, sidesfrac\n\n";

struct BraidCase {
    explicit BraidCase(int sections, int columns, double dx = 1.0, double dy = 1.0)
        : grid([&] {
              BoxGridShape shape;
              shape.blocks = {BoxBlockShape{sections, columns}};
              shape.cellsPerColumn = 2;
              shape.dx = dx;
              shape.dy = dy;
              shape.bed = 0.0;
              shape.water = 2.0;
              return shape;
          }()) {
        if (metric() != 0) throw std::runtime_error("metric refused the box grid");
        F368 = 2;
        F368_2 = 0.001;
        F368_3 = 0.1;
        F368_4 = 0.2;
        F368_5 = 0.3;
        F368_6 = 4;
        F368set = 1;
        F17 = 10.0;
        resetBraidingIndex();
        setStimet(1000.0);
        dir.write("braided", BraidedHeader);
        for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0.0;
    }
    // The bed shear of column (i, j).
    void shear(int i, int j, double tau) const { Ckinen[grid.bottomCell(i, j)] = tau / 300.0; }
    // The last record of "braided".
    std::vector<double> record() const {
        const std::vector<std::string> lines = dir.lines("braided");
        std::istringstream in(lines.back());
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        return v;
    }
    CaseDir dir;
    BoxGrid grid;
};

enum Column { Time, A1, A2, A3, Total, CellRuns, DepthRuns, Sinuosity, Sides };

}  // namespace

// One cross-section (i = 3) of ten columns j = 2..11.
struct ShearRow {
    const char* name;
    std::vector<double> tau;
    double a1, a2, a3, total;
};
void PrintTo(const ShearRow& row, std::ostream* os) { *os << row.name; }

class BraidingRuns : public testing::TestWithParam<ShearRow> {};

TEST_P(BraidingRuns, CountRunsOfAtLeastLminColumns) {
    const ShearRow& row = GetParam();
    BraidCase c(2, 10);
    F368 = 3;
    for (int j = 2; j <= 11; ++j) c.shear(3, j, row.tau[j - 2]);
    braidingIndex();
    const std::vector<double> v = c.record();
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[A1], row.a1);
    EXPECT_EQ(v[A2], row.a2);
    EXPECT_EQ(v[A3], row.a3);
    EXPECT_EQ(v[Total], row.total);
    EXPECT_EQ(v[CellRuns], 1.0);
    EXPECT_EQ(v[DepthRuns], 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Braiding, BraidingRuns,
    testing::Values(
        ShearRow{"ThreeColumnsAreNoChannel", {0, 0.5, 0.5, 0.5, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0},
        ShearRow{"FourColumnsAre", {0, 0.5, 0.5, 0.5, 0.5, 0, 0, 0, 0, 0}, 1, 1, 1, 1},
        ShearRow{"TwoChannels", {0.5, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0.5, 0.5}, 2, 2, 2, 2},
        // Whole width: one run per passing indicator, taken at the last column.
        ShearRow{"WholeWidth", {0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25}, 1, 1, 0, 1},
        // 0.15 holds an active-2 run: 1 + held + 2 = 3 columns.
        ShearRow{"HeldColumnDoesNotExtend", {0.25, 0.15, 0.25, 0.25, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 1},
        ShearRow{"HeldColumnDoesNotEnd", {0.25, 0.25, 0.15, 0.25, 0.25, 0, 0, 0, 0, 0}, 1, 1, 0, 1},
        // A run of 0.0005 ends every active run: it is below T0.
        ShearRow{"BelowT0Ends", {0.25, 0.25, 0.0005, 0.25, 0.25, 0, 0, 0, 0, 0}, 0, 0, 0, 0},
        // Four active-2 columns, then one held at the last column: not counted.
        ShearRow{"HeldAtTheLastColumn", {0, 0, 0, 0, 0, 0.25, 0.25, 0.25, 0.25, 0.15}, 1, 0, 0, 1}),
    [](const testing::TestParamInfo<ShearRow>& info) { return std::string(info.param.name); });

TEST(Braiding, CellAndDepthRunsFollowTheirTests) {
    BraidCase c(2, 10);
    F368 = 3;
    zval[3][6][0] = 0.0;  // column 6 without cells: runs 2..5 and 7..11
    // No water at the points j = 4..6 of the section's two point lines: the
    // columns 5 and 6 are dry on all four corners, 4 and 7 are not.
    for (int i = 2; i <= 3; ++i)
        for (int j = 4; j <= 6; ++j) zval[i][j][znumber] = zval[i][j][1];
    braidingIndex();
    const std::vector<double> v = c.record();
    EXPECT_EQ(v[CellRuns], 2.0);
    EXPECT_EQ(v[DepthRuns], 1.0) << "2..4 is three columns, 7..11 five";
    EXPECT_EQ(v[Total], 0.0);
    EXPECT_EQ(v[Sides], 0.0);
}

TEST(Braiding, ActiveBanksShareOfTheSections) {
    BraidCase c(4, 6);  // sections 2..5
    c.shear(3, 2, 0.02);
    c.shear(5, 7, 0.02);
    c.shear(4, 4, 0.5);  // inside: not a bank
    braidingIndex();
    EXPECT_NEAR(c.record()[Sides], 0.5, 1e-6);
}

// --- Thalweg and sinuosity ----------------------------------------------------

namespace {
// Lowers the bed under the lowest cell of column (i, j) by `drop`.
void lower(const BoxGrid& grid, int i, int j, double drop) { Cz[grid.bottomCell(i, j)] -= drop; }

std::vector<std::vector<double>> thalwegLines(const CaseDir& dir) {
    std::vector<std::vector<double>> out;
    for (const std::string& line : dir.lines("thalweg")) {
        double x, y, z;
        if (std::sscanf(line.c_str(), "%lf %lf %lf", &x, &y, &z) == 3 && line.rfind("Time", 0) != 0)
            out.push_back({x, y, z});
    }
    return out;
}
}  // namespace

TEST(Braiding, StraightThalwegHasSinuosityOne) {
    BraidCase c(6, 5, 2.0, 1.5);
    for (int i = 2; i <= 7; ++i) lower(c.grid, i, 4, 0.3);
    braidingIndex();
    const std::vector<std::string> lines = c.dir.lines("braided");
    EXPECT_NE(lines.back().find(" 1.000000 "), std::string::npos) << lines.back();
    EXPECT_NEAR(c.record()[Sinuosity], 1.0, 1e-9);
}

TEST(Braiding, SidewaysStepsLengthenTheThalweg) {
    const double dx = 2.0, dy = 1.5;
    BraidCase c(5, 6, dx, dy);
    for (int i = 2; i <= 6; ++i) lower(c.grid, i, i, 0.3);  // one column to the north per section
    braidingIndex();
    // Cidist and Cjdist are the half sizes: each step is (2 Cidist, 2 Cjdist).
    const double expected = std::sqrt(dx * dx + dy * dy) / dx;  // 1.25
    EXPECT_NEAR(c.record()[Sinuosity], expected, 1e-6);
    EXPECT_NEAR(c.record()[Sinuosity], 1.25, 1e-6);
}

TEST(Braiding, ThalwegFileRepeatsADrySectionAndCorrectsY) {
    const double dy = 1.5;
    BraidCase c(4, 5, 2.0, dy);
    F378 = 1;
    c.dir.write("thalweg", "Thalweg file, time, x, y, z\n\n");
    // Thalweg at j = 4 of every section; section 3 dry.
    for (int i = 2; i <= 5; ++i) lower(c.grid, i, 4, 0.5);
    for (int j = 2; j <= 6; ++j) zval[3][j][0] = 0.0;
    // Section 4: neighbours north (j = 5) 0.3 and south (j = 3) 0.1 above the
    // thalweg cell's centre.
    lower(c.grid, 4, 5, 0.2);
    lower(c.grid, 4, 3, 0.4);
    // Section 5: the thalweg on the block edge has no south neighbour.
    lower(c.grid, 5, 2, 1.0);
    braidingIndex();
    const std::vector<std::vector<double>> t = thalwegLines(c.dir);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1], t[0]) << "a dry section repeats the thalweg before it";
    const int thalweg = c.grid.bottomCell(4, 4);
    // Parabola through (-2 Cjdist, 0.1), (0, 0), (2 Cjdist, 0.3) above the
    // cell: z = a y + b y^2 with a = 0.2 / (2 dy), b = 0.4 / (2 dy^2); its
    // vertex is at -a / (2 b) = -0.25 dy.
    EXPECT_NEAR(t[2][1], Cy[thalweg] - 0.25 * dy, 1e-6);
    EXPECT_NEAR(t[2][2], Cz[thalweg] - Ckdist[thalweg], 1e-6);
    const int edge = c.grid.bottomCell(5, 2);
    EXPECT_NEAR(t[3][1], Cy[edge], 1e-6) << "without a south neighbour y stays";
    EXPECT_TRUE(c.dir.read("thalweg").find("\n\nTime 1000.000000 sec.\n") != std::string::npos);
}

TEST(Braiding, NoCellsNoThalwegZeroSinuosity) {
    BraidCase c(3, 5);
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) zval[i][j][0] = 0.0;
    braidingIndex();
    EXPECT_EQ(c.record()[Sinuosity], 0.0);
}

// --- Drop report and collapse --------------------------------------------------

TEST(Braiding, DropReportBelowThreeTenthsOfThePreviousIndex) {
    for (int stillActive : {5, 6}) {  // 0.25 and 0.3 of 20 sections
        BraidCase c(20, 5);
        for (int i = 2; i <= 21; ++i)
            for (int j = 2; j <= 6; ++j) c.shear(i, j, 0.5);
        braidingIndex();
        EXPECT_EQ(c.record()[A1], 1.0);
        for (int i = 2 + stillActive; i <= 21; ++i)
            for (int j = 2; j <= 6; ++j) c.shear(i, j, 0.0);
        braidingIndex();
        const bool logged = logHas(c.dir, stillActive == 5 ? "Drop in BI index, 1.000000 -> 0.250000, wl downstream "
                                                             "2.000000, wl upstream 2.000000"
                                                           : "Drop in BI index, 1.000000 -> 0.300000, wl downstream "
                                                             "2.000000, wl upstream 2.000000");
        EXPECT_EQ(logged, stillActive == 5);
    }
}

TEST(Braiding, PeriodAveragesAt756000Seconds) {
    BraidCase c(4, 5);
    F17 = 1000.0;  // 2.52 calls per period
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 6; ++j) c.shear(i, j, 0.5);
    for (double t : {100000.0, 300000.0, 600000.0, 756000.0}) {
        setStimet(t);
        braidingIndex();
    }
    const std::vector<std::string> lines = c.dir.lines("braided");
    EXPECT_EQ(lines.back(), "Averaged BI: " + std::to_string(1 / 2.52) + " " + std::to_string(1 / 2.52) + " " +
                                std::to_string(2 / 2.52));
}

TEST(Braiding, CollapseHaltsWithCode111) {
    BraidCase c(3, 5);
    Iter = 11;
    braidingIndex();
    EXPECT_EQ(PauseFlag, 111);
    EXPECT_EQ(ErrorBreak, 1);
    EXPECT_EQ(statusText(), "PauseFlag = 111, BI problem");
    BraidCase quiet(3, 5);
    Iter = 10;
    PauseFlag = 0;
    ErrorBreak = 0;
    braidingIndex();
    EXPECT_EQ(ErrorBreak, 0) << "the first ten steps never halt";
}

// --- The collapse inside a sediment run ------------------------------------------

namespace {
std::vector<int> flowIters;
std::vector<std::string> writtenFrom;
int fakeWaterSolve() {
    flowIters.push_back(Iter.load());
    setStimet(stimet() + F17);
    return 0;
}
int fakeWriteOutputFiles() {
    writtenFrom.emplace_back(WrittenFrom);
    return 0;
}
int fakeWriteCon2res() { return 0; }
}  // namespace

// A sediment run on a box grid whose index collapses at its first call
// (step 100): no threshold is ever passed.
struct CollapsingRun {
    CollapsingRun() : grid([] {
        BoxGridShape shape;
        shape.bed = 1.0;
        shape.water = 3.0;
        return shape;
    }()) {
        flowIters.clear();  // what an earlier run of the process recorded
        writtenFrom.clear();
        FlagTSC = 2;
        F17 = 10.0;
        F79_2 = 1;
        NoNDataSets = 1;
        NFractions[0][1] = 1.0;
        S_3[1] = 0.001;
        S_4[1] = -0.1;
        iterGlobalMax = 150;
        F99 = 0;
        makePreviousStepArrays();
        if (metric() != 0) throw std::runtime_error("metric refused the box grid");
        runJobs().WaterSolve = fakeWaterSolve;
        runJobs().writeOutputFiles = fakeWriteOutputFiles;
        runJobs().writeCon2res = fakeWriteCon2res;
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[0][i][j] = zval[i][j][1];
        F368set = 1;
        F368 = 2;
        F368_2 = F368_3 = F368_4 = F368_5 = 1e9;
        F368_6 = 4;
    }
    CaseDir dir;
    BoxGrid grid;
};

TEST(Braiding, ACollapseAtStep100WritesTheResultsAndEndsTheRun) {
    CollapsingRun r;
    const CaseDir& dir = r.dir;
    morphology_tsc();
    ASSERT_FALSE(flowIters.empty());
    EXPECT_EQ(flowIters.back(), 100);
    EXPECT_EQ(writtenFrom, (std::vector<std::string>{"Written from morphology due to error"}));
    EXPECT_EQ(ErrorBreak, 1);
    EXPECT_EQ(PauseFlag, 111);
    EXPECT_EQ(statusText(), "PauseFlag = 111, BI problem");
    EXPECT_TRUE(logHas(dir, "Written from morphology due to ErrorBreak 1 in the braiding index"));
    EXPECT_EQ(dir.lines("braided").size(), 3u) << "header, blank line, the record of step 100";
}

TEST(Braiding, WithWindowsTheCollapseHoldsUntilReleased) {
    CollapsingRun r;
    HaltsWaitForWindows = 1;
    std::thread run(morphology_tsc);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (PauseFlag != 111 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(PauseFlag, 111);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(writtenFrom.empty()) << "the results come after the release";
    PauseFlag = 0;
    run.join();
    EXPECT_EQ(writtenFrom, (std::vector<std::string>{"Written from morphology due to error"}));
    EXPECT_EQ(flowIters.back(), 100);
}

TEST(Braiding, ACollapsedBatchRunEndsWithAnErrorCode) {
    namespace fs = std::filesystem;
    CaseDir dir;
    const fs::path source = fs::path(FLOXA3_SOURCE_DIR) / "examples" / "flume" / "erosion";
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.path().filename() != "README.md") fs::copy_file(entry.path(), dir.path() / entry.path().filename());
    // 100 steps, and thresholds no shear reaches.
    std::string control = dir.read("control");
    const size_t steps = control.find("K 1 30 5000\n");
    ASSERT_NE(steps, std::string::npos);
    control.replace(steps, 11, "K 1 100 5000");
    dir.write("control", control + "F 368 2 1000 1000 1000 1000 4\n");
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("PauseFlag = 111, BI problem"), std::string::npos) << run.output;
    EXPECT_TRUE(logHas(dir, "Written from morphology due to ErrorBreak 1 in the braiding index"));
    EXPECT_EQ(dir.lines("braided").size(), 3u);
}
