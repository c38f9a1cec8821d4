// The explicit shallow-water solution of run letter L on the two-dimensional
// block of a flat channel fed at its west end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/shallow_water.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

// Per-component storage for the shallow-water arrays of the test's grid
// (the array allocation makes them only when F 311 is set before it).
struct Components {
    std::vector<std::vector<double>> data;
    std::vector<double*> rows;
    Components(int components, int size) : data(components, std::vector<double>(size + 1)) {
        for (auto& d : data) rows.push_back(d.data());
    }
};

// A channel of `ni` x `nj` columns of dx by dy over a flat bed at z = 0, the
// water `depth` deep, with its two-dimensional block (F 311); `skew` moves
// every point north by skew·x, which turns the north and south faces.
struct ShallowChannel {
    CaseDir dir;
    KernelGrid grid;
    Components state, fluxE, fluxG, faceE, faceG;
    int ni, nj;
    double dx, dy;

    static KernelGridSize size(int ni, int nj) {
        KernelGridSize s;
        s.ni = ni + 3;
        s.nj = nj + 3;
        s.znumber = 2;
        s.cells = 4 * ni * nj + 20;
        s.faces = 16 * ni * nj + 40;
        s.points = 16 * ni * nj + 40;
        return s;
    }

    ShallowChannel(int ni_, int nj_, double dx_, double dy_, double depth, double skew = 0.0)
        : grid(size(ni_, nj_)),
          state(3, size(ni_, nj_).cells),
          fluxE(3, size(ni_, nj_).cells),
          fluxG(3, size(ni_, nj_).cells),
          faceE(4, size(ni_, nj_).faces),
          faceG(3, size(ni_, nj_).faces),
          ni(ni_),
          nj(nj_),
          dx(dx_),
          dy(dy_) {
        const GridBlock block = KernelGrid::block(2, 1 + ni, 2, 1 + nj);
        KernelGrid::placeBlock(block, 0.0, 0.0, dx, dy);
        for (int i = block.ifirst - 1; i <= block.ilast; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
                yval[i][j] += skew * xval[i][j];
                KernelGrid::setLevels(i, j, 0.0, depth);
            }
        KernelGrid::buildBlock(block, 1);
        F311 = 1;
        if (add2DBlockAlt() != 0) throw std::runtime_error("no two-dimensional block");
        if (metric() != 0) throw std::runtime_error("no metrics");
        ShallowState = state.rows.data();
        ShallowFluxE = fluxE.rows.data();
        ShallowFluxG = fluxG.rows.data();
        ShallowFaceE = faceE.rows.data();
        ShallowFaceG = faceG.rows.data();
        W1 = 50.0;
    }

    // The two-dimensional cell of column i (1 = inflow) and row j.
    static int cell(int i, int j) { return static_cast<int>(zval[i + 1][j + 1][0]); }
    double x(int c) const { return Cx[c]; }
    int logCount(const std::string& text) const { return KernelGrid::logCount(text); }
};

// The wetted height of a side face of the block: its two upper corners over
// its two lower ones, on the bed at z = 0.
double wetHeightOf(int f) {
    double z[4] = {PointZ[Fpoint1[f]], PointZ[Fpoint2[f]], PointZ[Fpoint3[f]], PointZ[Fpoint4[f]]};
    std::sort(z, z + 4);
    return 0.5 * (z[2] + z[3]);
}

// The water volume through face k along its area vector: the flux per metre
// of width times the face's extent across it.
double volumeThrough(int k) {
    return (ShallowFaceE[0][k] * FvecX[k] + ShallowFaceG[0][k] * FvecY[k]) / wetHeightOf(k);
}

// dh/dx = -S_f / (1 - Fr²) with S_f = q² / (K² h^(10/3)), integrated by the
// classical Runge-Kutta rule from h0 over `length`.
double directStep(double h0, double q, double strickler, double length) {
    auto slope = [&](double h) {
        const double sf = q * q / (strickler * strickler * std::pow(h, 10.0 / 3.0));
        const double fr2 = q * q / (9.81 * h * h * h);
        return -sf / (1.0 - fr2);
    };
    const int n = 2000;
    const double step = length / n;
    double h = h0;
    for (int s = 0; s < n; ++s) {
        const double k1 = slope(h), k2 = slope(h + 0.5 * step * k1), k3 = slope(h + 0.5 * step * k2),
                     k4 = slope(h + step * k3);
        h += step / 6.0 * (k1 + 2 * k2 + 2 * k3 + k4);
    }
    return h;
}

}  // namespace

// The two checks before anything is set: the run ends as refused
// (ErrorBreak), not with results of a flow it never computed.
TEST(ShallowWater, RefusesWithoutItsBlock) {
    struct Case {
        const char* name;
        void (*spoil)();
        std::string message;
    };
    const Case cases[] = {
        {"F 311 not set", [] { F311 = 0; },
         "The F 311 data set has to be used in the control file when computing the \nShallow-Water equations\n\n"},
        {"last block not two-dimensional", [] { Blocks[NoBlocks].auxKind = 0; },
         "Error in computation of Shallow Water Equations: 2D block not correctly made\n"},
    };
    for (const Case& t : cases) {
        ShallowChannel channel(4, 2, 1.0, 1.0, 0.2);
        iterGlobalMax = 5;
        F17 = 0.1;
        t.spoil();
        const int first = Blocks[NoBlocks].cellstart;
        shallowWater2D();
        EXPECT_EQ(channel.dir.read("zidido"), t.message) << t.name;
        EXPECT_EQ(ShallowState[0][first], 0.0) << t.name;
        EXPECT_EQ(ErrorBreak.load(), 1) << t.name;
        ErrorBreak = 0;
    }
}

// With no steps only the start values are set.
TEST(ShallowWater, NoStepsSetsTheStartValuesOnly) {
    ShallowChannel channel(4, 2, 1.0, 1.0, 0.3);
    iterGlobalMax = 0;
    F17 = 0.1;
    const int inflow = ShallowChannel::cell(1, 2), inner = ShallowChannel::cell(3, 1);
    const double top = PointZ[Cpoint7[inner]];
    shallowWater2D();
    EXPECT_EQ(FirstCell, Blocks[NoBlocks].cellstart);
    EXPECT_EQ(LastSurface, Blocks[NoBlocks].lastsurface);
    EXPECT_DOUBLE_EQ(ShallowState[0][inner], 0.3);
    EXPECT_DOUBLE_EQ(ShallowState[1][inner], 0.06);
    EXPECT_DOUBLE_EQ(ShallowFluxE[1][inner], 0.04 * 0.3 + 4.905 * 0.09);
    EXPECT_DOUBLE_EQ(ShallowFluxG[2][inner], 4.905 * 0.09);
    // The inflow: 0.22 m at 0.3 m/s through the west face.
    EXPECT_EQ(PointZ[Cpoint5[inflow]], 0.22);
    EXPECT_EQ(PointZ[Cpoint8[inflow]], 0.22);
    EXPECT_DOUBLE_EQ(ShallowFaceE[0][Csurfw[inflow]], 0.066);
    EXPECT_NEAR(ShallowFaceE[1][Csurfw[inflow]], 0.066 * 0.3 + 4.905 * 0.22 * 0.22, 1e-6);
    EXPECT_EQ(ShallowFaceE[3][Csurfw[inflow]], 0.22);
    EXPECT_DOUBLE_EQ(ShallowFluxE[0][inflow], 0.066);
    EXPECT_EQ(PointZ[Cpoint7[inner]], top);
    EXPECT_EQ(channel.logCount("Iter"), 0);
}

// The face correction d is kept within ±0.05·|m| whatever the sign of m.
TEST(ShallowWater, FaceCorrectionIsBoundedByTheFaceMean) {
    struct Case {
        double d, m, limited;
    };
    const Case cases[] = {
        {0.3, 2.0, 0.1},     {-0.3, 2.0, -0.1},   {0.3, -2.0, 0.1}, {-0.3, -2.0, -0.1},
        {0.05, 2.0, 0.05},   {-0.05, -2.0, -0.05}, {0.2, 0.0, 0.0},  {-1e-3, 0.1, -1e-3},
    };
    for (const Case& t : cases)
        EXPECT_DOUBLE_EQ(limitShallowCorrection(t.d, t.m), t.limited) << "d " << t.d << ", m " << t.m;
}

// On a skewed block (north and south faces with an x component) one step
// changes the water volume by Δt times what flows in through the boundary.
TEST(ShallowWater, OneStepConservesTheWaterOfASkewedBlock) {
    ShallowChannel channel(6, 3, 1.5, 1.0, 0.25, 0.4);
    iterGlobalMax = 1;
    F17 = 0.05;
    const GridBlock block = Blocks[NoBlocks];
    std::vector<double> vx(NoSurfaces + 1), vy(NoSurfaces + 1), height(NoSurfaces + 1);
    bool skewed = false;
    for (int f = 1; f <= NoSurfaces; ++f) {
        vx[f] = FvecX[f];
        vy[f] = FvecY[f];
        height[f] = wetHeightOf(f);
    }
    double before = 0.0;
    const double start = 2.0 * Ckdist[block.cellstart];
    std::vector<double> area(NoCells + 1);
    for (int c = block.cellstart; c <= block.cellend; ++c) {
        area[c] = FvecZ[Csurfb[c]];
        before += start * area[c];
        skewed = skewed || std::abs(vx[Csurfn[c]]) > 0.1;
    }
    ASSERT_TRUE(skewed);

    shallowWater2D();
    ASSERT_EQ(ErrorBreak.load(), 0);
    double after = 0.0, inflow = 0.0;
    for (int c = block.cellstart; c <= block.cellend; ++c) {
        after += ShallowState[0][c] * area[c];
        for (int f : {Csurfe[c], Csurfw[c], Csurfn[c], Csurfs[c]}) {
            const int other = Fcell1[f] == c ? Fcell2[f] : Fcell1[f];
            if (other >= block.cellstart && other <= block.cellend) continue;
            const double along = (ShallowFaceE[0][f] * vx[f] + ShallowFaceG[0][f] * vy[f]) / height[f];
            // The area vector points out of its first cell.
            inflow += Fcell1[f] == c ? -along : along;
        }
    }
    EXPECT_GT(std::abs(inflow), 0.0);
    EXPECT_NEAR(after - before, F17 * inflow, 1e-10 * before);
    EXPECT_NE(after, before);
}

// Over many steps the inflow corners stay at 0.22 m, every corner keeps the
// floors, and each step writes its line.
TEST(ShallowWater, StepsKeepTheInflowAndTheCornerFloors) {
    ShallowChannel channel(8, 2, 2.0, 1.0, 0.2);
    iterGlobalMax = 40;
    F17 = 0.1;
    shallowWater2D();
    ASSERT_EQ(ErrorBreak.load(), 0);
    EXPECT_EQ(channel.logCount("Iter "), 40);
    EXPECT_EQ(channel.logCount("Iter 39"), 1);
    for (int j = 1; j <= channel.nj; ++j) {
        const int in = ShallowChannel::cell(1, j), out = ShallowChannel::cell(channel.ni, j);
        EXPECT_EQ(PointZ[Cpoint5[in]], 0.22);
        EXPECT_EQ(PointZ[Cpoint8[in]], 0.22);
        for (int* corner : {Cpoint5, Cpoint6, Cpoint7, Cpoint8}) EXPECT_GE(PointZ[corner[out]], 0.2);
        for (int i = 1; i <= channel.ni; ++i) {
            const int c = ShallowChannel::cell(i, j);
            for (int* corner : {Cpoint5, Cpoint6, Cpoint7, Cpoint8}) EXPECT_GE(PointZ[corner[c]], 0.1);
            // The velocity of the field is the cell's discharge over its depth.
            EXPECT_DOUBLE_EQ(Cxvel[c], ShallowState[1][c] / ShallowState[0][c]);
            EXPECT_EQ(Cyvel[c], 0.0);
        }
    }
    // The grid follows the water: a cell's height is the mean of its corner
    // depths.
    const int c = ShallowChannel::cell(4, 1);
    const double mean =
        0.25 * (PointZ[Cpoint5[c]] + PointZ[Cpoint6[c]] + PointZ[Cpoint7[c]] + PointZ[Cpoint8[c]]);
    EXPECT_NEAR(2.0 * Ckdist[c], mean, 1e-9);
}

// Away from the inflow the start state is uniform, so one step changes the
// discharge of an inner cell by the bed friction alone: the Strickler slope
// S_f = u² / (K² h^(4/3)) with K = W 1, acting as g h S_f.
TEST(ShallowWater, BedFrictionFollowsTheStricklerLaw) {
    for (double strickler : {50.0, 25.0}) {
        ShallowChannel channel(6, 1, 1.0, 1.0, 0.3);
        W1 = strickler;
        iterGlobalMax = 1;
        F17 = 0.1;
        shallowWater2D();
        ASSERT_EQ(ErrorBreak.load(), 0);
        const int c = ShallowChannel::cell(4, 1);
        const double h = 0.3, u = 0.2;
        const double slope = u * u / (strickler * strickler * std::pow(h, 4.0 / 3.0));
        EXPECT_NEAR(ShallowState[0][c], h, 1e-12);
        EXPECT_NEAR(ShallowState[1][c], u * h - 9.81 * h * slope * F17, 1e-12) << "K = " << strickler;
    }
}

// A depth that falls to zero ends the job: the line names the cell and the
// step, and the windows learn of it. (A Strickler coefficient of 0.5 brakes
// the flow so hard that its discharge turns round within a step.)
TEST(ShallowWater, ACellRunningDryEndsTheJob) {
    ShallowChannel channel(8, 1, 1.0, 1.0, 0.2);
    iterGlobalMax = 200;
    F17 = 0.1;
    W1 = 0.5;
    shallowWater2D();
    EXPECT_EQ(ErrorBreak.load(), 1);
    EXPECT_EQ(channel.logCount("Shallow-water computation stopped: the depth of cell "), 1);
    EXPECT_NE(statusText().find("ran dry"), std::string::npos) << statusText();
    EXPECT_LT(channel.logCount("Iter "), 200);
}

// The steady backwater curve of the 100 m channel (q = 0.066 m²/s, Strickler
// 50) is the analytic check of the channel: the inflow gives the discharge,
// the outflow column holds its start depth, and between them the depth falls
// as a direct-step integration of the friction slope says.
//
// A time step of 0.8 s is longer than the explicit scheme keeps stable on
// 2 m cells (about 0.65 s): the job takes each step as two of 0.4 s, says so,
// and settles on the same curve in half the steps.
TEST(ShallowWater, ChannelSettlesOnTheBackwaterCurve) {
    for (const double step : {0.4, 0.8}) {
        SCOPED_TRACE(step);
        ShallowChannel channel(50, 2, 2.0, 1.0, 0.2);
        F17 = step;
        iterGlobalMax = static_cast<int>(std::lround(2400.0 / step));
        shallowWater2D();
        ASSERT_EQ(ErrorBreak.load(), 0) << statusText();
        EXPECT_EQ(channel.logCount("each step is taken as 2 steps of 0.4 s"), step > 0.5 ? 1 : 0);

        const double q = ShallowInflowDischarge;
        for (int i = 1; i <= channel.ni; ++i) {
            double section = 0.0;
            for (int j = 1; j <= channel.nj; ++j) {
                const int c = ShallowChannel::cell(i, j);
                EXPECT_NEAR(ShallowState[1][c], q, 0.01 * q) << "column " << i << " row " << j;
                section += volumeThrough(Csurfe[c]);
            }
            EXPECT_NEAR(section / (channel.nj * channel.dy), q, 0.01 * q) << "section east of column " << i;
        }
        // Cell centres at x = 25 m and 75 m.
        const int upstream = ShallowChannel::cell(13, 1), downstream = ShallowChannel::cell(38, 1);
        ASSERT_NEAR(channel.x(upstream), 25.0, 1e-9);
        ASSERT_NEAR(channel.x(downstream), 75.0, 1e-9);
        const double h25 = ShallowState[0][upstream], h75 = ShallowState[0][downstream];
        const double fall = h25 - directStep(h25, q, 50.0, 50.0);
        EXPECT_GT(fall, 0.010);
        EXPECT_NEAR(h25 - h75, fall, 0.1 * fall);
        for (int j = 1; j <= channel.nj; ++j) {
            const int c = ShallowChannel::cell(1, j);
            EXPECT_DOUBLE_EQ(PointZ[Cpoint5[c]], 0.22);
            EXPECT_DOUBLE_EQ(PointZ[Cpoint8[c]], 0.22);
        }
    }
}
