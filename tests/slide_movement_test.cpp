// The slide movement drivers: the slide flow on the soil block and the
// velocities of the slide cells from each slide's net force.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <string>
#include <vector>

#include "engine/sediment/sediment.h"
#include "engine/setup/run/engine_start.h"
#include "engine/solver/parallel/solver_range.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/case_text.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/soil_box.h"

namespace {

struct FlowSeen {
    int firstCell, lastCell, firstSurface, lastSurface, g25, g25Block1, g25Soil, inner, subgrid;
    double timeStep;
};
std::vector<FlowSeen> flows;
int locations = 0, groundwaters = 0, writes = 0;
bool flowFails = false;

// The flow driver as the slide flow sees it: it runs its inner iterations of
// the time step, advancing the model time, and may stop on an error.
int fakeWaterSolve() {
    // The driver takes its range from the block selection, as the real one
    // does when no sediment runs.
    if (FlagTSC == 0) setSolverRange();
    flows.push_back({FirstCell, LastCell, FirstSurface, LastSurface, G25, G25_3[1], G25_3[2], F33_2, SlideSubgrid, F17});
    setStimet(stimet() + F17 * F33_2);
    F17 *= 3.0;  // a driver that changes its own step
    if (flowFails) ErrorBreak = 1;
    return 0;
}
int fakeLocation() {
    ++locations;
    return 0;
}
int fakeGroundwater() {
    ++groundwaters;
    return 0;
}
int fakeWrite() {
    ++writes;
    return 0;
}

void fakeJobs() {
    runJobs().WaterSolve = fakeWaterSolve;
    runJobs().ComputeSlideLocation = fakeLocation;
    runJobs().Groundwater = fakeGroundwater;
    runJobs().writeOutputFiles = fakeWrite;
    runJobs().Unstructure = [] { return 0; };
}

}  // namespace

// F 326 = (0.5, 5): the flow runs on the soil block with 5 inner iterations
// of 0.5 s; the time step, the iteration count, the model time and the range
// are as before afterwards.
TEST(SlideMovement, RunsTheFlowOnTheSoilBlockAndPutsEverythingBack) {
    struct Case {
        int flagTsc;
        int f289;
    } cases[] = {{1, 0}, {0, 4}};
    for (const Case& k : cases) {
        CaseDir dir;
        SoilBox box;
        fakeJobs();
        flows.clear();
        locations = groundwaters = writes = 0;
        FlagTSC = k.flagTsc;
        F289 = k.f289;
        F262 = 2;
        F326 = 0.5;
        F326_2 = 5;
        F17 = 10.0 / 3.0;
        F33_2 = 7;
        F1 = 'P';
        setStimet(1234.56789);
        FirstCell = 1;
        LastCell = Blocks[1].cellend;
        FirstSurface = 1;
        LastSurface = Blocks[1].lastsurface;
        G25 = 1;
        G25_3[1] = 1;
        G25_3[2] = 0;
        const double step = F17, time = stimet();
        const GridBlock soil = Blocks[2];  // as the flow finds it
        slideMovement();
        SCOPED_TRACE(testing::Message() << "F 37 " << k.flagTsc);
        ASSERT_EQ(flows.size(), 1u);
        const FlowSeen& f = flows[0];
        EXPECT_EQ(f.inner, 5);
        EXPECT_EQ(f.timeStep, 0.5);
        EXPECT_EQ(f.subgrid, 1);
        EXPECT_EQ(f.firstCell, soil.cellstart);
        EXPECT_EQ(f.lastCell, soil.cellend);
        EXPECT_EQ(f.firstSurface, soil.firstsurface);
        EXPECT_EQ(f.lastSurface, soil.lastsurface);
        if (k.flagTsc == 0) {
            EXPECT_EQ(f.g25, 2);
            EXPECT_EQ(f.g25Block1, 0);
            EXPECT_EQ(f.g25Soil, 1);
        }
        EXPECT_EQ(F17, step);
        EXPECT_EQ(F33_2, 7);
        EXPECT_EQ(stimet(), time);
        EXPECT_EQ(SlideSubgrid, 0);
        EXPECT_EQ(ErrorBreak.load(), 0);
        EXPECT_EQ(writes, 0);
        // What was computed before is computed again by a later flow job.
        EXPECT_EQ(FirstCell, 1);
        EXPECT_EQ(LastCell, Blocks[1].cellend);
        EXPECT_EQ(G25, 1);
        EXPECT_EQ(G25_3[1], 1);
        EXPECT_EQ(G25_3[2], 0);
        EXPECT_EQ(locations, k.f289 == 4 ? 1 : 0);
        EXPECT_EQ(groundwaters, k.f289 == 4 ? 1 : 0);
        const std::string log = dir.read("zidido");
        const auto at = log.find("Slides time: WaterSolve: ");
        ASSERT_NE(at, std::string::npos);
        if (k.f289 != 4) {
            EXPECT_NE(log.find("Groundwater: 0.000000, SlideLocation: 0.000000 seconds\n", at), std::string::npos);
        }
    }
}

TEST(SlideMovement, FailuresSetTheErrorBreak) {
    {
        // No soil block.
        CaseDir dir;
        BoxGrid grid;
        fakeJobs();
        flows.clear();
        writes = 0;
        slideMovement();
        EXPECT_EQ(ErrorBreak.load(), 1);
        EXPECT_TRUE(flows.empty());
        EXPECT_EQ(writes, 0);
        EXPECT_NE(dir.read("zidido").find(
                      "Error: Tried to compute sand slide in block 0, which is not prepared for slides\n\n"),
                  std::string::npos);
    }
    {
        // The flow stops on an error: the results are written with the reason.
        CaseDir dir;
        SoilBox box;
        fakeJobs();
        writes = 0;
        flowFails = true;
        slideMovement();
        flowFails = false;
        EXPECT_EQ(ErrorBreak.load(), 1);
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(std::string(WrittenFrom), "Written from morphology due to error");
    }
}

namespace {

struct Means {
    double gx, gy, wx, wy, friction, cohesion, thickness;
};
Means means;
// The slide location as the test sets it: one slide of the given means.
int handSetSlide() {
    SlideGravityX[0] = means.gx;
    SlideGravityY[0] = means.gy;
    SlideGroundwX[0] = means.wx;
    SlideGroundwY[0] = means.wy;
    SlideFriction[0] = means.friction;
    SlideCohesion[0] = means.cohesion;
    SlideThickness[0] = means.thickness;
    return 0;
}

}  // namespace

// One slide over the middle columns of a flat block of parallel columns: the
// east and west faces have the normal (1, 0, 0), the south and north faces
// (0, 1, 0), so that U = -(Fx') h / mu and V = -(Fy') h / mu with the net
// force (Fx', Fy') = (Fx, Fy) (F - R) / F, limited to
// vmax = min(Cidist, Cjdist, h) / F 17.
TEST(SlideMovement3, SetsTheSlideCellsFromTheNetForce) {
    struct Case {
        Means m;
        double viscosity;
        const char* what;
    } cases[] = {
        {{2000.0, -1500.0, 1000.0, 500.0, 600.0, 400.0, 2.0}, 1e6, "by the formula"},
        {{2000.0, -1500.0, 0.0, 0.0, 2000.0, 1000.0, 2.0}, 1e6, "resistance beats the driving force"},
        {{-9e9, 4e9, 0.0, 0.0, 0.0, 0.0, 0.3}, 1.0, "a large force: the limit"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CaseDir dir;
        SoilBoxShape shape;
        shape.ni = 4;
        shape.nj = 3;
        shape.dx = 2.0;
        shape.dy = 1.5;
        SoilBox box(shape);
        fakeJobs();
        runJobs().ComputeSlideLocation = handSetSlide;
        means = k.m;
        F236 = 3;
        F236_2 = k.viscosity;
        F17 = 2.0;
        F21 = 0.7;
        const int label = box.column(2, 1);
        SlideLabel[0] = label;
        std::vector<int> slide;
        for (int i = 2; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                SlideNo[box.column(i, j)] = label;
                slide.push_back(box.column(i, j));
            }
        for (int c = Blocks[2].cellstart; c <= Blocks[2].cellend; ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = 9.0;
        slideMovement3();

        const double fx = k.m.gx + k.m.wx, fy = k.m.gy + k.m.wy, F = std::hypot(fx, fy);
        const double share = std::max(0.0, (F - k.m.friction - k.m.cohesion) / F);
        const double vmax = std::min({0.5 * shape.dx, 0.5 * shape.dy, k.m.thickness}) / F17;
        const double u = std::clamp(-fx * share * k.m.thickness / k.viscosity, -vmax, vmax);
        const double v = std::clamp(-fy * share * k.m.thickness / k.viscosity, -vmax, vmax);
        for (int b = box.firstColumn(); b <= box.lastColumn(); ++b) {
            const bool inSlide = std::find(slide.begin(), slide.end(), b) != slide.end();
            for (int c = Bcell[b], level = 1; c > 0; c = Ccellt[c], ++level) {
                const bool moved = inSlide && level == 2;
                EXPECT_NEAR(Cxvel[c], moved ? u : 0.0, 1e-12 * (1 + std::fabs(u))) << b << " " << level;
                EXPECT_NEAR(Cyvel[c], moved ? v : 0.0, 1e-12 * (1 + std::fabs(v))) << b << " " << level;
                EXPECT_NEAR(Czvel[c], 0.0, 1e-12);
            }
        }
        if (std::string(k.what).find("limit") != std::string::npos) {
            EXPECT_EQ(std::fabs(u), vmax);
            EXPECT_EQ(std::fabs(v), vmax);
            EXPECT_EQ(vmax, 0.3 / F17);
        }
        if (share == 0.0) {
            EXPECT_EQ(u, 0.0);
        }
        EXPECT_EQ(F21, 0.7);
    }
}

// As a user meets it: a grid without a soil block, read from "unstruc", and a
// sediment run that asks for slides. The run is refused before the sediment
// computation, naming F 236 and the missing soil block; it writes no results
// and no end summary.
TEST(SlideMovement, ABatchSedimentRunWithoutASoilBlockStopsAndSaysWhy) {
    namespace fs = std::filesystem;
    const fs::path channel = fs::path(FLOXA3_SOURCE_DIR) / "tests" / "cases" / "grid_channel";
    std::ifstream in(channel / "control");
    std::string base((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto withLetters = [&](const std::string& extra) {
        std::string control = base;
        control.replace(control.find("F 2 YM"), 6, extra);
        return control;
    };
    CaseDir dir;
    fs::copy_file(channel / "koosurf", dir.path() / "koosurf");
    dir.write("control", withLetters("F 2 YH"));
    ASSERT_EQ(runProgram(FLOXA3_BATCH_PATH, dir.path()).exitCode, 0);
    dir.write("control", withLetters("F 2 US\nF 236 2 0 0 0.8\nF 37 2\nF 17 10\nK 1 3 1\nN 1 1\nS 1 0.001 -0.1"));
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string log = dir.read("zidido");
    EXPECT_NE(log.find("Error for F 236 in control: the sediment computation with sand slides (F 236 = 2) is computed "
                       "on the soil block"),
              std::string::npos)
        << log;
    EXPECT_EQ(run.output.find("Sediment calculation finished"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir.path() / "result.end"));
}
