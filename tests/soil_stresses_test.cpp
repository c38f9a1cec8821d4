// The elastic soil stresses: displacements under the soil's own weight, the
// stresses from them, and the failure ratio and state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/sediment/sediment.h"
#include "engine/sediment/soil_stresses.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// One column of soil, H high in n cells, with the stress and slide arrays
// the box allocation leaves out.
struct SoilColumn {
    SoilColumn(double height, int n) : grid(shape(height, n)) {
        if (metric() != 0) throw std::runtime_error("no metrics");
        NoBedCells = 0;
        BedMake();
        rows.assign(13, std::vector<double>(MaxCeller, 0.0));
        for (auto& r : rows) pointers.push_back(r.data());
        Cstress = pointers.data();
        ratio.assign(MaxCeller, 0.0);
        state.assign(MaxCeller, 0);
        CslideRatio = ratio.data();
        CslideState = state.data();
        F248 = 1;
        F259 = 9;
        F247 = 6.5e7;
        F247_2 = 0.4;
        for (int k = 1; k <= 3; ++k) K4[k] = 50;
    }
    static BoxGridShape shape(double height, int n) {
        BoxGridShape s;
        s.blocks = {BoxBlockShape{1, 1}};
        s.cellsPerColumn = n;
        s.bed = 0.0;
        s.water = height;
        return s;
    }
    BoxGrid grid;
    std::vector<std::vector<double>> rows;
    std::vector<double*> pointers;
    std::vector<double> ratio;
    std::vector<int> state;
};

}  // namespace

// A laterally confined column, H = 10 m in 20 cells, E = 6.5e7, nu = 0.4,
// held at the bed: the vertical stress at every cell centre is the weight of
// the soil above it, and the settlement that of the one-dimensional
// solution w(z) = -9810 (1 - nu^2) / E (H z - z^2 / 2), -6.34 mm at the top.
TEST(SoilStresses, AConfinedColumnCarriesItsWeightToTheBed) {
    CaseDir dir;
    const double H = 10.0;
    SoilColumn column(H, 20);
    iterGlobalMax = 1500;
    soilStresses();
    const double k = 9810.0 * (1.0 - 0.4 * 0.4) / 6.5e7;
    EXPECT_NEAR(-k * (H * H - H * H / 2), -6.34e-3, 1e-5);
    const double wTop = k * H * H / 2;
    for (int c = 1; c <= NoCells; ++c) {
        const double z = Cz[c];
        EXPECT_NEAR(Cstress[2][c], -9810.0 * (H - z), 0.01 * 9810.0 * (H - z)) << "cell " << c << " z " << z;
        EXPECT_NEAR(Czvel[c], -k * (H * z - z * z / 2), 0.01 * wTop) << "cell " << c << " z " << z;
        EXPECT_EQ(Cxvel[c], 0.0);
        EXPECT_TRUE(std::isfinite(Cstress[1][c]) && std::isfinite(Cstress[4][c]));
    }
    EXPECT_NEAR(SoilStiffness, 6.5e7 / 1.4, 1e-6);
    EXPECT_NEAR(SoilShearModulus, 6.5e7 / 2.8, 1e-6);
    EXPECT_NEAR(SoilLame, 6.5e7 * 0.4 / (0.2 * 1.4), 1e-4);
}

// More passes do not change a converged answer: the bed holds the weight, so
// the displacements stop growing with the number of iterations.
TEST(SoilStresses, TheDisplacementsStopGrowingWithTheIterations) {
    CaseDir dir;
    std::vector<double> tops;
    for (int passes : {1500, 3000}) {
        SoilColumn column(10.0, 20);
        iterGlobalMax = passes;
        soilStresses();
        tops.push_back(Czvel[NoCells]);
    }
    EXPECT_NEAR(tops[1], tops[0], 1e-6 * std::fabs(tops[0]));
}

// K 1 = 1: one pass, which leaves the sideways displacement 0 (its source
// reads the stresses of the pass before, which start at 0), and a column
// that stands still gives ratio and state from its normal stresses.
TEST(SoilStresses, OnePassAndTheFailureRatio) {
    CaseDir dir;
    SoilColumn column(10.0, 20);
    iterGlobalMax = 1;
    soilStresses();
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(Cxvel[c], 0.0);
        EXPECT_LT(Czvel[c], 0.0) << "the weight moved the soil in the one pass";
        EXPECT_EQ(CslideRatio[c], soilFailureRatio(Cstress[0][c], Cstress[2][c]));
    }
    EXPECT_EQ(routineText(), "Iter 0");
    EXPECT_EQ(dir.read("zidido").find("cell 950"), std::string::npos) << "a grid of 20 cells";

    struct Case {
        double sx, sz, ratio;
        int state;
    } cases[] = {{-5000.0, -5000.0, 0.0, 0}, {-1000.0, 1000.0, 2e23, 2}, {-2100.0, 100.0, 1.1, 1}};
    for (const Case& k : cases) {
        const double r = soilFailureRatio(k.sx, k.sz);
        EXPECT_NEAR(r, k.ratio, 1e-12 * k.ratio);
        EXPECT_EQ(slideStateOfRatio(k.ratio), k.state) << k.ratio;
    }
    EXPECT_EQ(slideStateOfRatio(0.9), 1);
    EXPECT_EQ(slideStateOfRatio(0.8999), 0);
}

// Pause point 4 holds between the passes without spinning; 101 is turned
// into 4 for a run without sediment, so that the next pass waits again.
TEST(SoilStresses, PausePointFourHoldsBetweenPasses) {
    CaseDir dir;
    SoilColumn column(10.0, 20);
    iterGlobalMax = 3;
    FlagTSC = 0;
    PauseFlag = 4;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        soilStresses();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(routineText(), "") << "held in the first pass";
    PauseFlag = 101;  // one step: the pass ends and the next waits again
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(PauseFlag.load(), 4);
    EXPECT_EQ(routineText(), "Iter 0");
    PauseFlag = 0;
    worker.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(routineText(), "Iter 2");
}

// On a grid that has a cell 950, each pass reports its forces and stresses.
TEST(SoilStresses, ReportsCell950InEachPass) {
    CaseDir dir;
    SoilColumn column(10.0, 1000);
    iterGlobalMax = 2;
    soilStresses();
    const std::string log = dir.read("zidido");
    int forces = 0, stresses = 0;
    for (std::size_t at = log.find("Forces cell 950 (Newton): "); at != std::string::npos;
         at = log.find("Forces cell 950 (Newton): ", at + 1))
        ++forces;
    for (std::size_t at = log.find("Stresses cell 950 (Pa): "); at != std::string::npos;
         at = log.find("Stresses cell 950 (Pa): ", at + 1))
        ++stresses;
    EXPECT_EQ(forces, 2);
    EXPECT_EQ(stresses, 2);
}

// A column whose cells have no thickness (a generated grid has them where
// the soil runs out) carries no stress, and no NaN reaches the stress rows,
// the ratio or the displacements.
TEST(SoilStresses, CellsWithoutThicknessStayFinite) {
    CaseDir dir;
    SoilColumn column(10.0, 5);
    for (int c = 1; c <= NoCells; ++c) {
        Cz[c] = 0.0;
        Ckdist[c] = 0.0;
        Cvol[c] = 0.0;
    }
    iterGlobalMax = 3;
    soilStresses();
    for (int c = 1; c <= NoCells; ++c) {
        for (int row = 0; row <= 6; ++row) EXPECT_TRUE(std::isfinite(Cstress[row][c])) << "row " << row << " cell " << c;
        EXPECT_TRUE(std::isfinite(CslideRatio[c])) << c;
        EXPECT_TRUE(std::isfinite(Cxvel[c]) && std::isfinite(Cyvel[c]) && std::isfinite(Czvel[c])) << c;
    }
}
