// The free-surface computation: still water stays flat through repeated
// computations and regenerations, the regenerated columns hold exactly the
// water their levels enclose, the flow is carried over without a new spike,
// the datum, the halts, the explicit level update and its variants, the
// surface update, the level keeping and the trace file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/flow.h"
#include "engine/flow/water_solve.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/solver/solver.h"
#include "engine/setup/checked_file.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "engine/state/surface_state.h"
#include "engine/state/timei_arrays.h"
#include "engine/state/water_flow.h"
#include "engine/surface/surface.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"
#include "tests/support/surface_basin.h"

namespace {

using Level = SurfaceBasin::Level;
using SurfaceCase = SurfaceBasin;
constexpr auto flat = SurfaceBasin::flat;

// The cells of bed column b and their summed volume.
double columnVolume(int b) {
    double v = 0.0;
    for (int c = Bcell[b]; c >= 1 && c <= NoCells; c = Ccellt[c]) v += Cvol[c];
    return v;
}

// The water the four corner levels of column (i, j) enclose over its plan area.
double waterBetweenLevels(int i, int j) {
    double d = 0.0;
    for (auto [pi, pj] : {std::pair{i, j}, {i - 1, j}, {i - 1, j - 1}, {i, j - 1}})
        d += zval[pi][pj][znumber] - zval[pi][pj][1];
    return 0.25 * d * ColumnArea[i][j];
}

// Lets the engine hold at `code` and releases it once the hold is seen.
struct Releaser {
    std::atomic<bool> seen{false};
    std::thread thread;
    explicit Releaser(int code) {
        thread = std::thread([this, code] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (PauseFlag.load() != code && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            seen = PauseFlag.load() == code;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            PauseFlag = 0;
        });
    }
    ~Releaser() {
        if (thread.joinable()) thread.join();
    }
    bool held() {
        if (thread.joinable()) thread.join();
        return seen;
    }
};

void setUniformPressure(double p) {
    for (int c = 0; c <= NoCells; ++c) Pres[c] = p;
}

// ---------------------------------------------------------------------------
// Still water, water volume, solution transfer.

// Still water over an uneven bed: the pressure is uniform, so every surface
// computation must leave the surface where it is, and every regeneration must
// rebuild the same water body. Run for each algorithm that moves the levels
// from the pressure (plain, reverse sweep, energy bound with slope limit).
TEST(Surface, StillWaterInAClosedBasinStaysFlat) {
    struct Variant {
        const char* name;
        std::function<void()> set;
    };
    const std::vector<Variant> variants = {
        {"plain", [] {}},
        {"reverse sweep", [] { F480 = 1; }},
        {"energy bound and slope limit", [] {
             F132 = 0.8;
             F148 = 0.01;
         }},
        {"constant shift", [] { F36 = 3; }},
    };
    for (const Variant& v : variants) {
        SurfaceCase basin(6, 4, [](double x, double y) { return 0.3 * std::sin(x) + 0.1 * y; }, flat(3.0));
        v.set();
        G6_4 = 1.0;
        for (int round = 0; round < 5; ++round) {
            setUniformPressure(1234.0);
            surface();
            ASSERT_EQ(ErrorBreak.load(), 0) << v.name;
        }
        EXPECT_EQ(SurfaceUpdateCount, 5) << v.name;
        EXPECT_EQ(ReinitFlow, 1) << v.name;
        double worst = 0.0;
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 5; ++j) worst = std::max(worst, std::fabs(SurfaceCase::level(i, j) - 3.0));
        EXPECT_LT(worst, 1e-6) << v.name;
        for (int c = 1; c <= NoCells; ++c)
            if (Ccellt[c] == 0) {
                EXPECT_NEAR(Cz[c] + Ckdist[c], 3.0, 1e-6) << v.name << " top cell " << c;
            }
    }
}

// After a surface change the regenerated grid holds, column by column, the
// water between the bed and the new levels; the volume sum of the level
// keeping agrees with it.
TEST(Surface, RegenerationKeepsTheWaterVolumeOfEveryColumn) {
    SurfaceCase basin(6, 4, [](double x, double) { return 0.05 * x; }, flat(3.0));
    G6_4 = 1.0;
    SurfaceRelaxation = 1.0;
    for (int b = 1; b <= NoBedCells; ++b) Cf[Bcell[b]] = 0.02 * Bkooi[b] - 0.01 * Bkooj[b];
    surfaceUpdate();
    ASSERT_GT(std::fabs(SurfaceCase::level(4, 3) - 3.0), 0.01);
    ASSERT_TRUE(regridAfterSurfaceChange());

    double total = 0.0;
    for (int b = 1; b <= NoBedCells; ++b) {
        const int i = Bkooi[b], j = Bkooj[b];
        EXPECT_NEAR(columnVolume(b), waterBetweenLevels(i, j), 1e-9) << "column " << i << " " << j;
        total += columnVolume(b);
    }
    EXPECT_NEAR(sumColumnDepthWeighted(), total, 1e-9);
}

// A transient flow with a smooth vertical profile: the regeneration copies it
// to the old arrays and carries it onto the new cells; the largest jump
// between vertical neighbours is no larger than before.
TEST(Surface, TheSolutionTransferAddsNoSpike) {
    SurfaceCase basin(6, 4, flat(0.0), flat(3.0), [] { F17 = 1.0; });
    makePreviousStepArrays();
    ASSERT_NE(Cxvel_old, nullptr);
    auto profile = [](int c) {
        const int b = Cbedcell[c];
        const double bed = zval[Bkooi[b]][Bkooj[b]][1];
        return std::log(30.0 * (Cz[c] - bed) / 0.05) * 0.1 + 0.01 * Cx[c];
    };
    auto largestJump = [] {
        double jump = 0.0;
        for (int c = 1; c <= NoCells; ++c)
            if (Ccellt[c] >= 1) jump = std::max(jump, std::fabs(Cxvel[Ccellt[c]] - Cxvel[c]));
        return jump;
    };
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = profile(c);
        Cyvel[c] = 0.1 * Cxvel[c];
        Pres[c] = 10.0 * Cx[c];
    }
    const double before = largestJump();
    G6_4 = 1.0;
    SurfaceRelaxation = 1.0;
    for (int b = 1; b <= NoBedCells; ++b) Cf[Bcell[b]] = 0.05 * Bkooi[b];
    surfaceUpdate();
    ASSERT_TRUE(regridAfterSurfaceChange());

    EXPECT_LE(largestJump(), before * 1.0001);
    for (int c = 1; c <= NoCells; ++c) {
        ASSERT_TRUE(std::isfinite(Cxvel[c]));
        EXPECT_GT(Cxvel[c], 0.0) << "cell " << c;
    }
    // The old arrays hold the flow of the grid before the change.
    EXPECT_GT(Cxvel_old[1], 0.0);
}

// A steady run has no previous-step arrays, and where the water deepens the
// columns gain cells and every cell after them a new number: the flow must
// still land in its own column and stay within the values the column had.
TEST(Surface, ASteadyRegenerationCarriesTheFlowOntoRenumberedCells) {
    SurfaceCase basin(6, 4, [](double x, double) { return 0.45 * x; }, flat(3.0));
    ASSERT_EQ(Cxvel_old, nullptr);
    std::vector<int> countBefore(NoBedCells + 1), columnOfCell;
    std::vector<std::pair<double, double>> range(NoBedCells + 1, {1e30, -1e30});
    for (int b = 1; b <= NoBedCells; ++b) {
        countBefore[b] = Bnocells[b];
        int n = 0;
        for (int c = Bcell[b]; c >= 1 && c <= NoCells; c = Ccellt[c], ++n) {
            Cxvel[c] = 0.5 + 0.3 * n / countBefore[b] + 0.05 * Bkooi[b] + 0.01 * Bkooj[b];
            range[b].first = std::min(range[b].first, Cxvel[c]);
            range[b].second = std::max(range[b].second, Cxvel[c]);
        }
    }
    G6_4 = 1.0;
    SurfaceRelaxation = 1.0;
    for (int b = 1; b <= NoBedCells; ++b) Cf[Bcell[b]] = 1.5;
    surfaceUpdate();
    ASSERT_TRUE(regridAfterSurfaceChange());
    ASSERT_EQ(Cxvel_old, nullptr);

    int grown = 0;
    for (int b = 1; b <= NoBedCells; ++b) {
        grown += Bnocells[b] != countBefore[b];
        for (int c = Bcell[b]; c >= 1 && c <= NoCells; c = Ccellt[c]) {
            EXPECT_GE(Cxvel[c], range[b].first - 1e-9) << "column " << b;
            EXPECT_LE(Cxvel[c], range[b].second + 1e-9) << "column " << b;
        }
    }
    ASSERT_GT(grown, 0) << "the case must change the cell counts";
}

// The discharge groups across a regeneration. Where the water rises, columns
// gain cells and the cells and faces after them new numbers; every group the
// flow uses must then list faces of the new grid. That includes an outflow
// group with points and faces but no discharge of its own, which carries the
// inflow: without its faces renewed the outflow would leave through whatever
// faces now hold its old numbers. Its points are given either as a grid file
// holds them (F 314 0) or by F 314, whose groups are rebuilt on each new grid.
namespace groups {

// Midpoints of the edge segments of point line i0 of the basin block.
void edgePoints(DischargeGroup& group, const GridBlock& block, int i0) {
    group.xyno = 0;
    for (int j = block.jfirst; j <= block.jlast; ++j) {
        group.x[group.xyno] = 0.5 * (xval[i0][j - 1] + xval[i0][j]);
        group.y[group.xyno] = 0.5 * (yval[i0][j - 1] + yval[i0][j]);
        ++group.xyno;
    }
}

void givenByPoints() {
    requireDischargeGroupLists();
    const GridBlock& block = Blocks[1];
    DischargeGroup& in = DischargeGroups[1];
    in.type = 1;
    in.discharge = 1000.0;
    edgePoints(in, block, block.ifirst - 1);
    DischargeGroup& out = DischargeGroups[2];
    out.type = 0;
    out.discharge = 0.0;
    edgePoints(out, block, block.ilast);
}

void byF314() {
    F314 = 1;
    F314_2 = 1;
    F237[1] = 1.0;
}

std::vector<int> faceList(int g) {
    const DischargeGroup& group = DischargeGroups[g];
    return std::vector<int>(group.surf, group.surf + group.surfno);
}

}  // namespace groups

TEST(Surface, RegenerationRelistsTheFacesOfEveryGroupTheFlowUses) {
    struct Row {
        const char* name;
        bool byF314;
    };
    for (const Row row : {Row{"groups given by their points", false}, Row{"groups of F 314", true}}) {
        SCOPED_TRACE(row.name);
        SurfaceCase basin(6, 4, [](double x, double) { return 0.45 * x; }, flat(3.0),
                          row.byF314 ? groups::byF314 : nullptr);
        if (!row.byF314) {
            // As a grid file leaves them: points and faces, no discharge for group 2.
            groups::givenByPoints();
            setDischargeAreas(1);
            setDischargeAreas(2);
        }
        ASSERT_GT(DischargeGroups[2].surfno, 0);
        ASSERT_EQ(std::fabs(DischargeGroups[2].discharge), 0.0);
        const std::vector<int> before = groups::faceList(2);

        G6_4 = 1.0;
        SurfaceRelaxation = 1.0;
        for (int b = 1; b <= NoBedCells; ++b) Cf[Bcell[b]] = 1.5;
        surfaceUpdate();
        ASSERT_TRUE(regridAfterSurfaceChange());

        // The east columns hold more cells now, and the group's faces other numbers.
        const GridBlock& block = Blocks[1];
        int eastCells = 0;
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int c = static_cast<int>(zval[block.ilast][j][0]); c >= 1 && c <= NoCells; c = Ccellt[c])
                ++eastCells;
        ASSERT_GT(eastCells, static_cast<int>(before.size())) << "the case must renumber the outlet";

        for (int g : {1, 2}) {
            const std::vector<int> kept = groups::faceList(g);
            const double keptArea = DischargeGroups[g].area;
            setDischargeAreas(g);  // the faces the group's points select on the new grid
            EXPECT_EQ(kept, groups::faceList(g)) << "group " << g;
            EXPECT_NEAR(keptArea, DischargeGroups[g].area, 1e-9) << "group " << g;
        }
        // Each face of the outflow is the east face of a cell of the east columns.
        const std::vector<int> out = groups::faceList(2);
        EXPECT_EQ(static_cast<int>(out.size()), eastCells);
        for (int f : out) {
            const int c = groupFaceCell(f);
            ASSERT_GE(c, 1) << "face " << f;
            EXPECT_EQ(Csurfe[c], f);
            EXPECT_EQ(Cbedcell[c] >= 1 ? Bkooi[Cbedcell[c]] : 0, block.ilast) << "face " << f;
        }
    }
}

// The water-flow driver runs the surface computation on its schedule; the
// regeneration asks it to re-initialise, and it goes on. A halt in the
// surface computation ends the driver's job.
namespace driven {
void noStep(int) {}
bool stillPressure(int, double) {
    for (int c = 0; c <= NoCells; ++c) Pres[c] = 0.0;
    for (int k = 1; k <= 6; ++k) setMaxResidual(k, 1.0);
    return false;
}
}  // namespace driven

TEST(Surface, TheDriverRunsTheScheduleAndStopsOnAHalt) {
    for (bool dry : {false, true}) {
        SurfaceCase basin(6, 4, [](double x, double) { return 0.2 * std::cos(x); }, flat(3.0));
        waterSolveSteps() = {driven::noStep, driven::stillPressure, driven::noStep};
        iterGlobalMax = 25;
        F33_2 = 2;
        F105 = 10;
        if (dry) {
            iPres = 1;  // a point line: no column, no outflow group
            jPres = 2;
        }
        std::unique_ptr<Releaser> releaser = dry ? std::make_unique<Releaser>(11) : nullptr;
        WaterSolve();
        if (dry) {
            EXPECT_TRUE(releaser->held());
            EXPECT_EQ(ErrorBreak.load(), 1);
            EXPECT_EQ(Iter.load(), 10) << "the driver ends with the surface computation that halted";
        } else {
            EXPECT_EQ(ErrorBreak.load(), 0);
            EXPECT_EQ(Iter.load(), 25);
            EXPECT_EQ(SurfaceUpdateCount, 2);
            for (int i = 1; i <= 7; ++i)
                for (int j = 1; j <= 5; ++j) EXPECT_NEAR(SurfaceCase::level(i, j), 3.0, 1e-6);
        }
        EXPECT_EQ(WaterFlowRunning.load(), 0);
    }
}

// ---------------------------------------------------------------------------
// The datum.

// F 36 = 3 moves the whole surface by one amount so that the reference point
// meets the prescribed level.
TEST(Surface, ConstantShiftMeetsThePrescribedLevel) {
    SurfaceCase basin(6, 4, flat(0.0), [](double x, double) { return 3.0 + 0.01 * x; });
    F36 = 3;
    setUniformPressure(0.0);
    const double at = SurfaceCase::level(4, 3);
    surface();
    // With F 36 = 3 the datum is the reference point's own level: no change.
    EXPECT_NEAR(SurfaceCase::level(4, 3), at, 1e-12);
}

// The level series: a time between rows interpolates, a time past the last
// row keeps the last row, a single row holds at every time; F 439 adds the
// bed rise.
TEST(Surface, PrescribedLevelsFollowTheSeriesAndTheBedRise) {
    struct Case {
        std::vector<std::array<double, 3>> rows;  // time, upstream, downstream
        double time;
        int f439;
        double expected;
    };
    const std::vector<Case> cases = {
        {{{0, 5, 2}, {10, 6, 3}}, 5.0, 0, 2.5},
        {{{0, 5, 2}, {10, 6, 3}}, 50.0, 0, 3.0},
        {{{0, 5, 2}, {10, 6, 3}}, 0.0, 0, 2.0},
        {{{0, 5, 2.25}}, 7.0, 0, 2.25},
        {{{0, 5, 2}, {10, 6, 3}}, 5.0, 1, 2.0 + 0.3},
        {{{0, 5, 2}, {10, 6, 3}}, 5.0, 3, 2.0 + 0.2},
        {{{0, 5, 2}, {10, 6, 3}}, 5.0, 4, 2.0 + 0.4},
    };
    for (const Case& c : cases) {
        SurfaceCase basin;
        std::vector<double> times, up, down;
        for (const auto& r : c.rows) {
            times.push_back(r[0]);
            up.push_back(r[1]);
            down.push_back(r[2]);
        }
        TimeiTimes = times.data();
        TimeiLevel1 = up.data();
        TimeiLevel2 = down.data();
        TimeiCount = static_cast<int>(c.rows.size());
        F439 = c.f439;
        OutletBedRise = 0.3;
        InletBedRise = 0.1;
        setStimet(c.time);
        setUniformPressure(0.0);
        const int a = checkReferenceCell();
        EXPECT_GT(a, 0);
        EXPECT_NEAR(GlobZRef, c.expected, 1e-9) << "time " << c.time << " F 439 " << c.f439;
        TimeiTimes = TimeiLevel1 = TimeiLevel2 = nullptr;
        TimeiCount = 0;
    }
}

// With F 416 = 3 the outflow group's cells whose pressure magnitude reaches
// F 416 value 3 are left out of the datum pressure, and F 416 2 and 3 make the
// pressure field relative to it.
TEST(Surface, TheOutflowGroupDatumLeavesOutLargePressures) {
    SurfaceCase basin;
    DischargeGroup& group = DischargeGroups[2];
    ASSERT_NE(group.surf, nullptr);
    group.type = 0;
    group.surfno = 0;
    const int i = Blocks[1].ilast;
    for (int j = Blocks[1].jfirst; j <= Blocks[1].jlast; ++j) {
        int c = static_cast<int>(zval[i][j][0]);
        while (Ccellt[c]) c = Ccellt[c];
        group.surf[group.surfno++] = Csurfe[c];
    }
    G6_3 = 2;
    F416 = 3;
    F416_3 = 100.0;
    setUniformPressure(10.0);
    int c0 = static_cast<int>(zval[i][Blocks[1].jfirst][0]);
    while (Ccellt[c0]) c0 = Ccellt[c0];
    Pres[c0] = 500.0;  // left out
    checkReferenceCell();
    EXPECT_DOUBLE_EQ(GlobPresRef, 0.0);
    EXPECT_NEAR(Pres[1], 0.0, 1e-9);  // 10 - 10
    EXPECT_NEAR(Pres[c0], 490.0, 1e-9);
    EXPECT_NEAR(GlobZRef, 3.0, 1e-9);
    EXPECT_EQ(ReferenceGroup, 2);
}

// ---------------------------------------------------------------------------
// Halts and refusals.

// A dry reference column without an outflow group holds at 11 until a window
// releases it; the job then ends with ErrorBreak 1, the levels untouched and
// the status line still naming the hold. A reference that the grid cannot
// find (error 9) stops the same way instead of going on with cell 0.
TEST(Surface, ADryReferenceHoldsAndEndsTheJob) {
    for (bool error9 : {false, true}) {
        SurfaceCase basin;
        // (1, 2) lies on the block's first point line: no column stands there.
        iPres = 1;
        jPres = 2;
        // F 36 = 3 accepts a dry datum column; the surface computation then
        // has no reference cell at all (error 9).
        if (error9) F36 = 3;
        setUniformPressure(0.0);
        const double before = SurfaceCase::level(4, 3);
        Releaser releaser(11);
        surface();
        EXPECT_TRUE(releaser.held());
        EXPECT_EQ(ErrorBreak.load(), 1);
        EXPECT_EQ(statusText(), "PauseFlag = 11");
        EXPECT_EQ(SurfaceCase::level(4, 3), before);
        EXPECT_EQ(basin.logCount("Error 1 in Surface update, reference cell"), 1);
        EXPECT_EQ(basin.logCount("Error 9 in surface computation, reference cell is zero"), error9 ? 1 : 0);
        EXPECT_EQ(ReinitFlow, 0);
    }
}

// A pressure reference that is not a number holds at 311 and ends the job.
TEST(Surface, ANanPressureReferenceHoldsAt311) {
    SurfaceCase basin;
    setUniformPressure(std::numeric_limits<double>::quiet_NaN());
    Releaser releaser(311);
    surface();
    EXPECT_TRUE(releaser.held());
    EXPECT_EQ(ErrorBreak.load(), 1);
    EXPECT_EQ(statusText(), "PauseFlag = 311");
    EXPECT_EQ(basin.logCount("due to NAN value for pressure reference"), 1);
    EXPECT_EQ(ReinitFlow, 0);
}

// The level equations of F 36 4, 21, 7, 8 and 9 run inside the surface
// computation and end with the regeneration; without the diagonal
// coefficients the eight-neighbour ones refuse the job with their name
// instead of leaving a surface that no longer follows the flow.
TEST(Surface, TheLevelEquationsRunOrRefuseTheJob) {
    for (const int f36 : {4, 21, 7, 8, 9}) {
        SurfaceCase basin;
        DiagonalCoefficients diagonals;
        F36 = f36;
        setUniformPressure(0.0);
        surface();
        EXPECT_EQ(ErrorBreak.load(), 0) << f36;
        EXPECT_EQ(ReinitFlow, 1) << f36;
    }
    SurfaceCase basin;
    Caee = nullptr;
    F36 = 8;
    setUniformPressure(0.0);
    surface();
    EXPECT_EQ(ErrorBreak.load(), 1);
    EXPECT_EQ(basin.logCount("The eight-neighbour surface equations (F 36 7, 8, 9, diagonal coefficients): the "
                             "arrays were not made"),
              1);
    EXPECT_EQ(ReinitFlow, 0);
}

// ---------------------------------------------------------------------------
// The explicit level update.

// The plain variant moves each point by G 6 value 4 of the difference between
// the level its pressure implies and its own level; a point whose columns
// are all dry does not move; the statistics variant leaves the first point
// line and column alone.
TEST(Surface, TheExplicitUpdateFollowsThePressureHead) {
    SurfaceCase basin;
    setUniformPressure(0.0);
    checkReferenceCell();
    ASSERT_NEAR(GlobZRef, 3.0, 1e-9);
    // One column's top cell 981 Pa higher: its four corners see a quarter,
    // half or all of it.
    int top = static_cast<int>(zval[4][3][0]);
    while (Ccellt[top]) top = Ccellt[top];
    Pres[top] = 981.0;
    G6_4 = 0.5;
    SurfaceRelaxation = 1.0;
    const int c = static_cast<int>(zval[iPres][jPres][0]);
    updateLevelsFromPressureField(c, 0);
    const double head = 981.0 * 0.000101937;
    EXPECT_NEAR(SurfaceCase::level(4, 3), 3.0 + 0.5 * head / 4, 1e-12);
    EXPECT_NEAR(SurfaceCase::level(3, 2), 3.0 + 0.5 * head / 4, 1e-12);
    EXPECT_NEAR(SurfaceCase::level(5, 5), 3.0, 1e-12);
    EXPECT_EQ(zval[4][3][znumber + 1], SurfaceCase::level(4, 3));
    // Outside the block the levels stay.
    EXPECT_EQ(zval[9][3][znumber], 0.0);
}

// With F 233 = 6 the surface computation first takes the mean pressure of
// every column (the column hydraulics) and moves the levels from those means:
// a pressure raised in one top cell counts as its column's mean.
TEST(Surface, ColumnMeanPressuresMoveTheLevels) {
    SurfaceCase basin;
    F233 = 6;
    std::vector<double> means(NoBedCells + 1, -1.0);  // stale values the computation must replace
    double* const keptMeans = BmeanPressure;
    BmeanPressure = means.data();
    setUniformPressure(0.0);
    int top = static_cast<int>(zval[4][3][0]);
    int cells = 1;
    while (Ccellt[top]) {
        top = Ccellt[top];
        ++cells;
    }
    ASSERT_GT(cells, 1);
    Pres[top] = 981.0;
    G6_4 = 0.5;
    surface();
    ASSERT_EQ(ErrorBreak.load(), 0);
    const double head = 981.0 / cells * 0.000101937;
    EXPECT_NEAR(SurfaceCase::level(4, 3), 3.0 + 0.5 * head / 4, 1e-9);
    EXPECT_NEAR(SurfaceCase::level(5, 5), 3.0, 1e-9);
    BmeanPressure = keptMeans;
    F233 = 0;
}

TEST(Surface, TheSlopeLimitAndTheReverseSweep) {
    {
        // A large pressure in one column: with F 148 the new level keeps
        // within the slope of its neighbours.
        SurfaceCase basin;
        setUniformPressure(0.0);
        checkReferenceCell();
        int top = static_cast<int>(zval[4][3][0]);
        while (Ccellt[top]) top = Ccellt[top];
        Pres[top] = 9810.0 * 4;
        G6_4 = 1.0;
        F148 = 0.05;
        updateLevelsFromPressureField(static_cast<int>(zval[iPres][jPres][0]), 0);
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 5; ++j) {
                if (i < 7) {
                    EXPECT_LE(std::fabs(SurfaceCase::level(i + 1, j) - SurfaceCase::level(i, j)), 0.05 + 1e-12);
                }
                if (j < 5) {
                    EXPECT_LE(std::fabs(SurfaceCase::level(i, j + 1) - SurfaceCase::level(i, j)), 0.05 + 1e-12);
                }
            }
    }
    {
        // The reverse sweep takes the change in full, whatever G 6 value 4.
        SurfaceCase basin;
        setUniformPressure(0.0);
        checkReferenceCell();
        for (int c = 1; c <= NoCells; ++c) Pres[c] = 98.1;
        Pres[static_cast<int>(zval[iPres][jPres][0])] = 98.1;
        GlobPresRef = 0.0;
        G6_4 = 0.1;
        F480 = 1;
        updateLevelsFromPressureField(static_cast<int>(zval[iPres][jPres][0]), 0);
        EXPECT_NEAR(SurfaceCase::level(4, 3), 3.0 + 98.1 * 0.000101937, 1e-12);
    }
}

// ---------------------------------------------------------------------------
// The surface update.

TEST(Surface, TheSurfaceUpdateDampsFallingLevelsOnly) {
    struct Case {
        double change;
        int f346;
        double expected;
    };
    // Froude 0.6 with F 346 = 2 keeps 0.001 of a fall; rises are never damped.
    const Case cases[] = {{-0.1, 2, -0.0001}, {0.1, 2, 0.1}, {-0.1, 1, -0.04}, {-0.1, 0, -0.1}};
    for (const Case& c : cases) {
        SurfaceCase basin;
        std::vector<double> froude(NoBedCells + 1, 0.6);
        froude[0] = 0.0;
        BFroude = froude.data();
        F346 = c.f346;
        G6_4 = 1.0;
        SurfaceRelaxation = 1.0;
        for (int b = 1; b <= NoBedCells; ++b) Cf[Bcell[b]] = c.change;
        surfaceUpdate();
        EXPECT_NEAR(SurfaceCase::level(4, 3) - 3.0, c.expected, 1e-12) << c.change << " " << c.f346;
        EXPECT_NEAR(koominLevel[4][4][3], c.expected, 1e-12);
        BFroude = nullptr;
    }
}

// F 36 = 9 takes the solution as levels, but leaves the grid alone when the
// solution equals the heights of the cells below the top ones.
TEST(Surface, AbsoluteLevelsAndTheirEarlyEnd) {
    SurfaceCase basin;
    F36 = 9;
    for (int b = 1; b <= NoBedCells; ++b) {
        double below = 0.0;
        for (int c = Bcell[b]; Ccellt[c]; c = Ccellt[c]) below += 2.0 * Ckdist[c];
        Cf[Bcell[b]] = below;
    }
    surfaceUpdate();
    EXPECT_EQ(SurfaceCase::level(4, 3), 3.0);
    for (int b = 1; b <= NoBedCells; ++b) Cf[Bcell[b]] = 2.5;
    surfaceUpdate();
    EXPECT_NEAR(SurfaceCase::level(4, 3), 2.5, 1e-12);
}

// The upwind update leans on the columns whose flow runs towards the point;
// a column whose flow runs away still has weight 1e-10.
TEST(Surface, TheUpwindUpdateWeightsByFlowDirection) {
    SurfaceCase basin;
    G6_4 = 1.0;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1.0;
        Cyvel[c] = 0.0;
    }
    // Point (4, 3): columns (4, 3), (4, 4) lie west of it (flow towards it),
    // (5, 4), (5, 3) east (flow away).
    Cf[static_cast<int>(zval[4][3][0])] = 0.2;
    Cf[static_cast<int>(zval[4][4][0])] = 0.2;
    Cf[static_cast<int>(zval[5][4][0])] = -1.0;
    Cf[static_cast<int>(zval[5][3][0])] = -1.0;
    surfaceUpdateUpwind();
    EXPECT_NEAR(SurfaceCase::level(4, 3), 3.2, 1e-8);
}

// ---------------------------------------------------------------------------
// Level keeping.

TEST(Surface, LevelKeepingOptions) {
    {
        // F 381 clamps block 1 after the update.
        SurfaceCase basin;
        F381set = 1;
        F381 = 2.95;
        F381_2 = 3.05;
        G6_4 = 1.0;
        SurfaceRelaxation = 1.0;
        for (int b = 1; b <= NoBedCells; ++b) Cf[Bcell[b]] = Bkooi[b] < 4 ? -0.5 : 0.5;
        surfaceUpdate();
        EXPECT_DOUBLE_EQ(SurfaceCase::level(1, 3), 2.95);
        EXPECT_DOUBLE_EQ(SurfaceCase::level(7, 3), 3.05);
    }
    {
        // F 379 lowers a shallow point only where the turbulence is weak.
        SurfaceCase basin(6, 4, flat(0.0), flat(0.5));
        F379 = 1;
        F379_2 = 2.0;
        F379_3 = 1.0;
        F94 = 0.4;
        for (int c = 1; c <= NoCells; ++c) Ckinen[c] = Cx[c] < 3.0 ? 0.001 : 0.01;
        enforceMinimumDepth();
        EXPECT_NEAR(SurfaceCase::level(1, 3), 0.2, 1e-12);
        EXPECT_NEAR(SurfaceCase::level(7, 3), 0.5, 1e-12);
    }
    {
        // F 128 = 3 sets the water-level pressure of every column.
        SurfaceCase basin(6, 4, flat(0.0), [](double x, double) { return 3.0 + 0.01 * x; });
        GlobZRef = 3.0;
        F128 = 3;
        adjustSurfacePressure();
        const int c = static_cast<int>(zval[5][3][0]);
        // Column (5, 3) spans x = 3..4: its top lies 0.035 m above the datum.
        EXPECT_NEAR(Pres[c], 9810.0 * 0.035, 1e-6);
    }
}

// The trace statistics: the channel count per i-line (a run of at least
// F 368 value 6 turbulent columns is one channel, calm columns end a run) and
// the mean of the positive depths of block 1.
TEST(Surface, TheTraceStatisticsCountChannelsAndMeanDepth) {
    struct Case {
        const char* name;
        std::function<double(int i, int j)> k;  // 300 k of the bottom cell of column (i, j)
        double channels;
    };
    const std::vector<Case> cases = {
        {"all turbulent", [](int, int) { return 1.0; }, 1.0},
        {"all calm", [](int, int) { return 0.0; }, 0.0},
        {"one calm column splits every line", [](int, int j) { return j == 3 ? 0.0 : 1.0; }, 0.0},
        {"between the thresholds neither grows nor ends a run",
         [](int, int j) { return j == 3 ? 0.01 : 1.0; }, 1.0},
        {"half the lines", [](int i, int) { return i <= 4 ? 1.0 : 0.0; }, 0.5},
    };
    for (const Case& c : cases) {
        SurfaceCase basin(6, 5);
        for (int i = 2; i <= 7; ++i)
            for (int j = 2; j <= 6; ++j) Ckinen[static_cast<int>(zval[i][j][0])] = c.k(i, j) / 300.0;
        EXPECT_NEAR(countChannels(), c.channels, 1e-12) << c.name;
    }
    SurfaceCase basin(6, 4);
    EXPECT_NEAR(averagePositiveDepth(), 3.0, 1e-12);
    for (int j = 1; j <= 5; ++j) zval[1][j][znumber] = -1.0;  // a dry first line is left out
    zval[7][5][znumber] = 4.0;
    EXPECT_NEAR(averagePositiveDepth(), (3.0 * 29 + 4.0) / 30, 1e-12);
}

// ---------------------------------------------------------------------------
// The surface trace file.

TEST(Surface, TheTraceFileHoldsOneLinePerComputation) {
    SurfaceCase basin;
    F1 = 'C';
    for (int round = 0; round < 2; ++round) {
        setUniformPressure(0.0);
        surface();
    }
    const auto lines = basin.dir.lines("zidido-t");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Time   dh  Czcenter  Ckdist  iSurfLocal  iPres  jPres   zval   GlobZRef GlobPresRef residualP BI1 dep1 dep2");
    int values = 0;
    std::istringstream in(lines[1]);
    std::string token;
    while (in >> token) ++values;
    EXPECT_EQ(values, 14);
}

TEST(Surface, TheTraceWithJSkipsHundredsAndHasNoLineEnds) {
    SurfaceCase basin;
    F1 = 'J';
    for (int iter : {99, 100, 101}) {
        Iter = iter;
        setUniformPressure(0.0);
        surface();
    }
    const std::string text = basin.dir.read("zidido-t");
    const auto header = text.find('\n');
    ASSERT_NE(header, std::string::npos);
    EXPECT_EQ(text.find('\n', header + 1), std::string::npos);
    int values = 0;
    std::istringstream in(text.substr(header + 1));
    std::string token;
    while (in >> token) ++values;
    EXPECT_EQ(values, 26);
}

// A trace file that cannot be opened loses its records: the log says so once,
// the loss is counted and the computation goes on.
TEST(Surface, AnUnwritableTraceFileIsReportedOnceAsLost) {
    SurfaceCase basin;
    std::filesystem::create_directory("zidido-t");
    F1 = 'D';
    resetLostOutput();
    testing::internal::CaptureStderr();
    for (int round = 0; round < 3; ++round) {
        setUniformPressure(0.0);
        surface();
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("'zidido-t'"), std::string::npos);
    EXPECT_GT(lostOutputCount(), 0);
    resetLostOutput();
    EXPECT_EQ(ErrorBreak.load(), 0);
    EXPECT_EQ(SurfaceUpdateCount, 3);
    EXPECT_EQ(basin.logCount("Error writing the file 'zidido-t'"), 1);
}

}  // namespace
