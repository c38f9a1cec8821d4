// Tracer stones carried over the bed: read from "tracer", moved along the
// near-bed flow each step, their positions in "traceres".
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "tests/support/case_dir.h"
#include "tests/support/lost_output.h"
#include "tests/support/sediment_bed.h"
#include "tests/support/vtk_read.h"

namespace {

// Columns of 0.1 m in x and 1 m in y, one cell 0.2 m high (Ckdist 0.1,
// Cjdist 0.5), flow (1, 0) m/s everywhere, Bconc 0.01 and F 17 = 10: a stone
// moves 0.01 * 0.1 / 0.5 * 10 = 0.02 m along x per step. Block 1 has the
// columns i = 2..5 (x 0..0.4) and j = 2..4 (y 0..3).
struct Bed {
    // Declared before bed, so the case directory is built first and destroyed last.
    CaseDir dir;
    SedimentBed bed;
    // Sets up a case that every test can step by hand. The tests then change single columns, such
    // as one Bconc or Cjdist, before the first step.
    Bed() : bed(shape()) {
        double bytes = 0;
        // A constructor cannot use the ASSERT macros, because they return, so a failed allocation
        // throws and fails the test.
        for (double** a : {&TracerX, &TracerY, &TracerZ})
            if (!allocateArray(UnstructuredArray<double>(TracerCapacity), *a, bytes)) throw std::runtime_error("x");
        if (!allocateArray(UnstructuredArray<int>(TracerCapacity), TracerBedCell, bytes)) throw std::runtime_error("b");
        F424 = 1;
        // Same 10 s as steps() adds to the clock. The distances in the tests follow from this
        // value and the times in traceres from the clock, so change both together.
        F17 = 10.0;
        bed.setFlow(1.0, 0.0, 0.0);
        // Bed cells count from 1; a TracerBedCell of 0 means that the stone lies in no bed cell.
        for (int b = 1; b <= NoBedCells; ++b) Bconc[1][b] = 0.01;
    }
    // Static because it runs in the initializer of bed, before the object is complete.
    static SedimentBedShape shape() {
        SedimentBedShape s;
        s.grid.blocks = {BoxBlockShape{4, 3}};
        s.grid.cellsPerColumn = 1;
        s.grid.dx = 0.1;
        s.grid.dy = 1.0;
        s.grid.water = 0.2;
        return s;
    }
    // Steps at 10 s, 20 s, ...
    void steps(int count) const {
        // The clock moves before the stones do, so the first row of traceres carries 10 s, not 0.
        for (int k = 0; k < count; ++k) {
            setStimet(stimet() + 10.0);
            traceParticles();
        }
    }
    std::vector<std::string> results() const { return dir.lines("traceres"); }
};

}  // namespace

TEST(Tracers, AStoneFollowsTheNearBedFlowIntoTheNextColumn) {
    Bed t;
    // The distances below are worked out by hand from these two half sizes, so the test stops here
    // if the grid gives others.
    ASSERT_DOUBLE_EQ(Ckdist[1], 0.1);
    ASSERT_DOUBLE_EQ(Cjdist[1], 0.5);
    t.dir.write("tracer", "Stones\nP 0.05 1.5 7\n");
    // Column (2, 3) spans x 0 to 0.1 and y 1 to 2, which holds the stone at (0.05, 1.5).
    const int start = t.bed.bedColumn(2, 3), next = t.bed.bedColumn(3, 3);
    Bconc[1][next] = 0.02;  // the east column moves it twice as far
    t.steps(1);
    ASSERT_EQ(TracerCount, 1);
    EXPECT_EQ(TracerStarted, 1);
    EXPECT_EQ(TracerBedCell[0], start);
    EXPECT_NEAR(TracerX[0], 0.07, 1e-12);
    EXPECT_DOUBLE_EQ(TracerY[0], 1.5);
    EXPECT_DOUBLE_EQ(TracerZ[0], 7.0);
    t.steps(2);  // 0.09, then 0.11: over the column edge at 0.1
    EXPECT_NEAR(TracerX[0], 0.11, 1e-12);
    // The step that crosses the edge is still 0.02 m long: the bed cell is looked up after the
    // move, so the new column's Bconc counts from the next step, 0.02 * 0.1 / 0.5 * 10 = 0.04 m.
    EXPECT_EQ(TracerBedCell[0], next);
    t.steps(1);
    EXPECT_NEAR(TracerX[0], 0.15, 1e-12);

    const auto lines = t.results();
    // A header, a blank line and one row for each of the four steps.
    ASSERT_EQ(lines.size(), 6u) << t.dir.read("traceres");
    EXPECT_EQ(lines[0], "Time  X0  Y0   ");
    EXPECT_EQ(lines[1], "");
    // Time, x and y; z is not written. The tolerance is wider than for the arrays because the
    // numbers are read back from printed text.
    const double expected[][3] = {{10, 0.07, 1.5}, {20, 0.09, 1.5}, {30, 0.11, 1.5}, {40, 0.15, 1.5}};
    for (int k = 0; k < 4; ++k) {
        const auto n = numbersOf(lines[2 + k]);
        ASSERT_EQ(n.size(), 3u) << lines[2 + k];
        for (int m = 0; m < 3; ++m) EXPECT_NEAR(n[m], expected[k][m], 1e-6) << k;
    }
    EXPECT_EQ(t.dir.read("zidido").find("Time step too large"), std::string::npos);
}

TEST(Tracers, AStepPastTheNeighboursKeepsTheOldBedCell) {
    Bed t;
    t.dir.write("tracer", "P 0.05 1.5 0\nP 0.05 2.5 0\n");
    const int start = t.bed.bedColumn(2, 3);
    Bconc[1][start] = 0.2;  // 0.4 m in one step: four columns on
    t.steps(1);
    // The position takes the whole step even though 0.45 lies past the block's end at 0.4; just
    // the bed cell stays as it was.
    EXPECT_NEAR(TracerX[0], 0.45, 1e-12);
    EXPECT_EQ(TracerBedCell[0], start);
    EXPECT_NEAR(TracerX[1], 0.07, 1e-12);  // the other stone goes on as before
    // velocity: 0.2 * 0.1 / 0.5 / 1 m/s
    EXPECT_NE(t.dir.read("zidido").find("Time step too large for stone number 0, cell indexes (2,3), b=" +
                                        std::to_string(start) + ", velocity = 0.040000\n\n"),
              std::string::npos)
        << t.dir.read("zidido");
}

TEST(Tracers, AStoneWithoutAStepStaysWhereItIs) {
    Bed t;
    // The first stone lies outside the block, the second in a column whose
    // bottom cell has no width.
    t.dir.write("tracer", "P 5.0 1.5 0\nP 0.25 2.5 0\n");
    // The step length divides by Cjdist, so a zero here would give inf or nan without the check
    // for width. Column (4, 4) spans x 0.2 to 0.3 and y 2 to 3, around the second stone.
    Cjdist[t.bed.bedCell(4, 4)] = 0.0;
    t.steps(3);
    EXPECT_EQ(TracerBedCell[0], 0);
    EXPECT_DOUBLE_EQ(TracerX[0], 5.0);
    EXPECT_DOUBLE_EQ(TracerX[1], 0.25);
    const std::string log = t.dir.read("zidido");
    EXPECT_NE(log.find("Stone number 0 lies in no bed cell and is not moved\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Stone number 1 lies in a bed cell without width and is not moved\n"), std::string::npos);
    // Searches again from just after the first hit. Without a first hit, npos + 1 wraps to 0 and
    // this line would pass, so it relies on the check of the full message above.
    EXPECT_EQ(log.find("Stone number 0", log.find("Stone number 0") + 1), std::string::npos);  // said once
    const auto lines = t.results();
    // Stones that do not move still get their row in each of the three steps.
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t k = 2; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].find("nan"), std::string::npos);
        EXPECT_EQ(lines[k].find("inf"), std::string::npos);
    }
}

TEST(Tracers, TheTracerFileListsStonesUpToTheFirstIncompleteRecord) {
    struct Case {
        const char* name;
        const char* file;
        int count;
        const char* header;
        // Two steps add two rows to the two opening lines; with no stones, no rows follow.
        std::size_t lines;
    } cases[] = {
        {"no P at all", "stones 0.05 1.5 0\n", 0, "Time  ", 2},
        {"a P with two numbers ends the list", "P 0.05 0.5 1\nP 0.07 1.5 2\nP 0.09 2.5\nP 0.11 2.5 3\n", 2,
         "Time  X0  Y0   X1  Y1   ", 4},
        {"a coordinate not a number ends the list", "P 0.05 0.5 1\nP 0.07 nan 2\nP 0.09 2.5 3\n", 1,
         "Time  X0  Y0   ", 4},
        {"every P starts a record", "stones: P 0.05 0.5 1 xP0.07 1.5 2", 2, "Time  X0  Y0   X1  Y1   ", 4},
    };
    for (const Case& c : cases) {
        // Each case has its own directory and bed, and its count can match just when the tracer
        // file is read anew.
        Bed t;
        t.dir.write("tracer", c.file);
        t.steps(2);
        EXPECT_EQ(TracerCount, c.count) << c.name;
        const auto lines = t.results();
        ASSERT_EQ(lines.size(), c.lines) << c.name << ": " << t.dir.read("traceres");
        EXPECT_EQ(lines[0], c.header) << c.name;
        // Both cases with two stones have the same y and z in their second record, which shows
        // that the records stay aligned.
        if (c.count == 2) {
            EXPECT_DOUBLE_EQ(TracerY[1], 1.5) << c.name;
            EXPECT_DOUBLE_EQ(TracerZ[1], 2.0) << c.name;
        }
    }
}

TEST(TracersDeathTest, AMissingTracerFileEndsTheRunWithMinus1) {
    Bed t;
    // No tracer file is written here. The call runs in a child process, so its message is checked
    // through the log file on disk.
    EXPECT_EXIT(traceParticles(), testing::ExitedWithCode(shellExitCode(-1)), "");
    EXPECT_NE(t.dir.read("zidido").find(
                  "Could not read file 'tracer'. This file is required for the F 424 data set\n\n"),
              std::string::npos);
}

// The particles still move; the run does not end as finished.
TEST(Tracers, ATraceresThatCannotBeOpenedIsReportedAsLost) {
    // With 0 the very first call meets the blocked file; with 1 an earlier step has already
    // written traceres.
    for (int started : {0, 1}) {
        Bed t;
        t.dir.write("tracer", "P 0.05 1.5 0\n");
        if (started) t.steps(1);
        // Does nothing when the file does not exist yet, as in the first round.
        std::filesystem::remove(t.dir.path() / "traceres");
        // A directory under the same name makes opening the file for writing fail.
        std::filesystem::create_directory(t.dir.path() / "traceres");
        EXPECT_TRUE(reportedAsLost(t.dir, "traceres", [] { traceParticles(); })) << started;
    }
}
