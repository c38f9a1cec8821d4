// The slide routines of the water-flow drivers on small box grids whose bed
// columns the tests lay out themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/water_solve.h"
#include "engine/flow/source_terms.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_params.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"

namespace {

// Bed columns for every column of a box grid, numbered block by block in the
// order of the cells, with the slide arrays the routines read.
struct SlideColumnSet {
    explicit SlideColumnSet(const BoxGrid& grid) {
        const int columns = NoCells / grid.shape().cellsPerColumn;
        bcell.assign(columns + 2, 0);
        bedcell.assign(NoCells + 2, 0);
        plane.assign(columns + 2, 0.0);
        slideNo.assign(columns + 2, 0);
        state.assign(NoCells + 2, 0);
        ratio.assign(NoCells + 2, 0.0);
        old.assign(NoCells + 2, 0.0);
        int b = 0;
        for (int k = 1; k <= NoBlocks; ++k) {
            GridBlock& block = Blocks[k];
            block.firstbedcell = b + 1;
            for (int i = block.ifirst; i <= block.ilast; ++i)
                for (int j = block.jfirst; j <= block.jlast; ++j) {
                    bcell[++b] = grid.bottomCell(i, j);
                    for (int c = bcell[b]; c > 0; c = Ccellt[c]) bedcell[c] = b;
                }
            block.lastbedcell = b;
        }
        NoBedCells = b;
        Bcell = bcell.data();
        Cbedcell = bedcell.data();
        SlideBedLevel = plane.data();
        SlideNo = slideNo.data();
        CslideState = state.data();
        CslideRatio = ratio.data();
        Cxvel_old = old.data();
    }
    std::vector<int> bcell, bedcell, slideNo, state;
    std::vector<double> plane, ratio, old;
};

BoxGridShape row(int columns, int cellsPerColumn) {
    BoxGridShape s;
    s.blocks = {BoxBlockShape{columns, 1}};
    s.cellsPerColumn = cellsPerColumn;
    s.water = 3.0;
    return s;
}

// The pressure of the cells of a column above W 1 value 3, the cell that the
// level cuts counted from z, by the cell levels of a box column.
double pressureAbove(int top, double z) {
    double sum = 0.0;
    for (int x = top; x > 0; x = Ccellb[x]) {
        const double lo = Cz[x] - Ckdist[x], hi = Cz[x] + Ckdist[x];
        if (lo > W1_3)
            sum += Pres[x] * (hi - lo);
        else if (hi > W1_3)
            sum += Pres[x] * std::max(0.0, std::min(hi - z, hi - lo));
        else
            break;
    }
    return sum;
}

}  // namespace

TEST(SlideSteps, RatioFollowsTheColumnPressuresOnBothOneAndNoSides) {
    BoxGrid grid(row(3, 2));
    SlideColumnSet cols(grid);
    F17 = 10.0;
    F236_3 = 0.1;
    F236_4 = 0.5;
    W1_3 = 1.0;
    for (int c = 1; c <= NoCells; ++c) {
        FvecZ[Csurfb[c]] = 1.0;  // the vertical component of the 1 m x 1 m bottom face
        Pres[c] = 100.0 * c + 7.0 * c * c;
        Cxvel_old[c] = 0.01 * c;
    }
    // The third column loses its west neighbour: the first and third have one
    // side, the middle both.
    const int lonely = grid.topCell(4, 2);
    Ccellw[lonely] = 0;
    Ccellw[Ccellb[lonely]] = 0;
    slopeFailureRatioColumns(1);
    auto expected = [&](int x, int top, double o) {
        const double inertia = 2.0 * Cxvel_old[x] * Ckdist[x] * 1000.0 / F17;
        return (std::fabs(o) * Cjdist[x] / FvecZ[Csurfb[x]] + inertia) / (Pres[x] * F236_4 + F236_3 + 1e-20);
        (void)top;
    };
    const int t1 = grid.topCell(2, 2), t2 = grid.topCell(3, 2), t3 = grid.topCell(4, 2);
    for (int x : {t1, Ccellb[t1]})
        EXPECT_NEAR(CslideRatio[x], expected(x, t1, 2.0 * (pressureAbove(t1, Cz[x]) - pressureAbove(t2, Cz[x]))),
                    1e-9 * CslideRatio[x]);
    for (int x : {t2, Ccellb[t2]})
        EXPECT_NEAR(CslideRatio[x], expected(x, t2, pressureAbove(t1, Cz[x]) - pressureAbove(t3, Cz[x])),
                    1e-9 * CslideRatio[x]);
    for (int x : {t3, Ccellb[t3]}) EXPECT_NEAR(CslideRatio[x], expected(x, t3, 0.0), 1e-9 * CslideRatio[x]);

    // A steady run has no inertia term rather than an infinite one.
    F17 = 0.0;
    slopeFailureRatioColumns(1);
    for (int x : {t3, Ccellb[t3]}) EXPECT_EQ(CslideRatio[x], 0.0);
    EXPECT_TRUE(std::isfinite(CslideRatio[t1]));
}

TEST(SlideSteps, PressureShareOfACellIsBoundedByTheCell) {
    BoxGrid grid(row(1, 2));
    W1_3 = 1.0;
    const int top = grid.topCell(2, 2), bottom = Ccellb[top];
    Pres[top] = 2.0;
    Pres[bottom] = 3.0;
    // Cells 0..1.5 and 1.5..3: the bottom one is cut by W 1 value 3.
    EXPECT_DOUBLE_EQ(columnPressureAbove(top, 1.2), 2.0 * 1.5 + 3.0 * 0.3);
    EXPECT_DOUBLE_EQ(columnPressureAbove(top, 2.0), 2.0 * 1.5);         // z above the cut cell
    EXPECT_DOUBLE_EQ(columnPressureAbove(top, -5.0), 2.0 * 1.5 + 3.0 * 1.5);  // z below it
}

// Ratios are set through the inertia term alone: no pressure, F 236 value 3
// one, and a time step that makes the ratio equal the old U.
TEST(SlideSteps, StateCountersFollowTheRatioAndSpreadUpwards) {
    BoxGrid grid(row(3, 2));
    SlideColumnSet cols(grid);
    SlideBedLevel = nullptr;
    F17 = 1500.0;
    F236_3 = 1.0;
    F236_4 = 0.0;
    for (int c = 1; c <= NoCells; ++c) Pres[c] = 0.0, CslideState[c] = 1;
    const int t1 = grid.topCell(2, 2), t2 = grid.topCell(3, 2), t3 = grid.topCell(4, 2);
    Cxvel_old[t1] = 3.7, Cxvel_old[t2] = 0.95, Cxvel_old[t3] = 0.8;
    for (int t : {t1, t2, t3}) Cxvel_old[Ccellb[t]] = 3.7;
    slopeFailureRatioColumns(1);
    EXPECT_NEAR(CslideRatio[t1], 3.7, 1e-12);
    EXPECT_EQ(CslideState[t1], 4);
    EXPECT_EQ(CslideState[t2], 1);
    EXPECT_EQ(CslideState[t3], 0);
    for (int t : {t1, t2, t3}) EXPECT_EQ(CslideState[Ccellb[t]], 0);

    // A sliding middle cell carries the cell above it.
    BoxGrid tall(row(1, 3));
    SlideColumnSet tallCols(tall);
    SlideBedLevel = nullptr;
    F17 = 1000.0;  // cells 1 m high here
    F236_3 = 1.0;
    F236_4 = 0.0;
    for (int c = 1; c <= NoCells; ++c) Pres[c] = 0.0, CslideState[c] = 0, Cxvel_old[c] = 0.0;
    Cxvel_old[tall.cell(2, 2, 2)] = 3.7;
    Cxvel_old[tall.cell(2, 2, 3)] = 1.0;
    slopeFailureRatioColumns(1);
    EXPECT_EQ(CslideState[tall.cell(2, 2, 2)], 3);
    EXPECT_EQ(CslideState[tall.cell(2, 2, 3)], 2);
}

TEST(SlideSteps, SlidePlaneLosesSinglePeaksAndDeepPits) {
    BoxGrid grid(row(5, 2));
    SlideColumnSet cols(grid);
    F17 = 1500.0;
    F236_3 = 1.0;
    F236_4 = 0.0;
    for (int c = 1; c <= NoCells; ++c) Pres[c] = 0.0, CslideState[c] = 0, Cxvel_old[c] = 3.7;
    // Every top cell slides, so only the bottom cells move the plane:
    // 0.05 (0.75 + 2.25) + 0.9 plane.
    const double smoothed[] = {1.0, 2.0, 1.2, -1.0, 1.1};
    for (int b = 1; b <= 5; ++b) SlideBedLevel[b] = (smoothed[b - 1] - 0.15) / 0.9;
    slopeFailureRatioColumns(1);
    // The peak of 2.0 drops to its higher neighbour 1.2; the pit at -1.0 lies
    // more than a bottom cell (1.5) below both and rises to 1.1 - 1.5.
    const double expected[] = {1.0, 1.2, 1.2, -0.4, 1.1};
    for (int b = 1; b <= 5; ++b) EXPECT_NEAR(SlideBedLevel[b], expected[b - 1], 1e-12) << "bed column " << b;
}

TEST(SlideSteps, SoilBlockDragActsOnTheCellAboveItsBed) {
    BoxGridShape s = row(2, 3);
    s.blocks.push_back(BoxBlockShape{2, 1});
    s.dx = 2.0;
    BoxGrid grid(s);
    SlideColumnSet cols(grid);
    F338 = 1000.0;
    std::fill(Cap, Cap + NoCells + 1, 0.0);
    slideBlockDrag();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cap[c], 0.0);

    Blocks[2].soilBlock = 1;
    slideBlockDrag();
    // Bottom face 2 m x 1 m, cells 1 m high: 2 · 1000 / 0.5.
    for (int c = 1; c <= NoCells; ++c) {
        const bool above = c > Blocks[2].cellstart - 1 && Cbedcell[c] >= Blocks[2].firstbedcell &&
                           Ccellb[c] > 0 && Ccellb[Ccellb[c]] == 0;
        EXPECT_DOUBLE_EQ(Cap[c], above ? 4000.0 : 0.0) << "cell " << c;
    }
}

TEST(SlideSteps, TimeStepIsCutBeyondBlockOneAndForgottenWithTheCase) {
    BoxGridShape s = row(2, 2);
    s.blocks.push_back(BoxBlockShape{2, 1});
    BoxGrid grid(s);
    F17 = 2.0;
    FirstCell = 1;
    slideTimeStep();
    EXPECT_DOUBLE_EQ(F17, 2.0);
    FirstCell = Blocks[2].cellstart;
    slideTimeStep();
    EXPECT_DOUBLE_EQ(F17, 0.2);
    FirstCell = 1;
    slideTimeStep();
    EXPECT_DOUBLE_EQ(F17, 2.0);
    // A fresh case (or a fresh read of "control") takes its own time step.
    resetRunCounters();
    F17 = 5.0;
    slideTimeStep();
    EXPECT_DOUBLE_EQ(F17, 5.0);
}

TEST(SlideSteps, VelocitiesOfSlideColumnsStayWithinOneLengthPerStep) {
    BoxGridShape s = row(2, 3);
    s.blocks.push_back(BoxBlockShape{3, 1});
    s.dx = 2.0;
    s.dy = 2.0;
    BoxGrid grid(s);
    SlideColumnSet cols(grid);
    F17 = 0.5;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 10.0, Cyvel[c] = -10.0, Czvel[c] = 0.3;
    const int b0 = Blocks[2].firstbedcell;
    // Cells 1 m high, 2 m wide; water to 3 m.
    SlideNo[b0] = 1, SlideBedLevel[b0] = 2.2;      // depth 0.8: L = 0.8
    SlideNo[b0 + 1] = 1, SlideBedLevel[b0 + 1] = 2.8;  // depth 0.2 < half cell: L = 0.5
    SlideNo[b0 + 2] = 0;
    limitSlideVelocities();
    const double vmax[] = {0.8 / 0.5, 0.5 / 0.5};
    for (int k = 0; k < 2; ++k)
        for (int c = Bcell[b0 + k]; c > 0; c = Ccellt[c]) {
            EXPECT_DOUBLE_EQ(Cxvel[c], vmax[k]);
            EXPECT_DOUBLE_EQ(Cyvel[c], -vmax[k]);
            EXPECT_DOUBLE_EQ(Czvel[c], 0.3);
        }
    for (int c = Bcell[b0 + 2]; c > 0; c = Ccellt[c]) EXPECT_EQ(Cxvel[c], 10.0);
    for (int c = 1; c < Blocks[2].cellstart; ++c) EXPECT_EQ(Cxvel[c], 10.0);
}

TEST(SlideSteps, PressureBlockSolveFollowsTheDischargeWithoutARule) {
    F168 = 1;
    SlideSubgrid = 0;
    K5[4] = 0;
    F541 = 5000.0;
    Discharge = 6000.0;
    EXPECT_TRUE(pressureBlockSolveRuns(2));
    Discharge = 4000.0;
    EXPECT_FALSE(pressureBlockSolveRuns(2));
    K5[4] = 10;
    EXPECT_TRUE(pressureBlockSolveRuns(2));
    K5[4] = 0;
    Discharge = 6000.0;
    F168 = 0;
    EXPECT_FALSE(pressureBlockSolveRuns(2));
    F168 = 1;
    SlideSubgrid = 1;
    EXPECT_FALSE(pressureBlockSolveRuns(2));
}
