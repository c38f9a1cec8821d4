// The erosion flume's water on its fixed sand bed with a dry side bar by the
// wall (the flume's points j 2 and 3 over four points in i raised 0.4 m,
// above the water) and the nearest-wall epsilon (F 409 2): the bar side's
// outlet cells carry a tenth of the speed beside them, and the zero-gradient
// outflow, whose shares follow the outlet cells' velocities, fed back on
// them. With the bar starting at i 5 the bar side's share swung between 19
// and 25 kg/s every 16 outer iterations and 3,000 of them ended at residuals
// of 3e-2, where the outflow by area settled in 800; with the side-wall terms
// of today the bar at i 5 settles, and those starting at i 9 and 10 swung
// (residuals 2e-2 and 4e-2 after 3,000, sections 0.3 % off the inflow).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"

namespace {

constexpr double Inflow = 0.15;  // m3/s
constexpr int Iterations = 3000;

struct LogFigures {
    int lastIteration = 0;
    double largestResidual = 0.0;  // of the last residual line
    bool converged = false;
    int sections = 0;
    double worstSection = 0.0;  // the largest relative miss of the inflow
};

LogFigures readLog(const std::string& log) {
    LogFigures f;
    std::istringstream in(log);
    std::string row;
    while (std::getline(in, row)) {
        int it = 0, section = 0;
        double r[6], carried = 0.0, inflow = 0.0;
        if (std::sscanf(row.c_str(), "Iter: %d, Resid: %lf %lf %lf %lf %lf %lf", &it, &r[0], &r[1], &r[2], &r[3],
                        &r[4], &r[5]) == 7) {
            f.lastIteration = it;
            f.largestResidual = 0.0;
            for (double v : r) f.largestResidual = std::fmax(f.largestResidual, v);
        } else if (row == "Solution converged") {
            f.converged = true;
        } else if (std::sscanf(row.c_str(), "Discharge check after letter W: cross-section %d carries %lf m3/s of the inflow of %lf",
                               &section, &carried, &inflow) == 3) {
            ++f.sections;
            f.worstSection = std::fmax(f.worstSection, std::fabs(carried - inflow) / inflow);
        }
    }
    return f;
}

void expectTheFlowSettles(int first) {
    CaseDir dir;
    copyExample(dir, "flume/erosion");
    dir.write("koosurf", reshapedKoosurf(dir.read("koosurf"), [first](int i, int j, double& bed, double&) {
                  if (j >= 2 && i >= first && i <= first + 3) bed += 0.4;
              }));
    // The example's grid and water without its sediment: the flow alone.
    char control[512];
    std::snprintf(control, sizeof control,
                  "T Fixed-bed flume with a side bar\nG 1 23 5 10 1\nF 64 11\nF 314 1 1\nF 237 1 %g\nF 237 2 %g\n"
                  "F 16 0.01\nF 202 1 0.01\nF 24 0\nS 1 0.0003 0.04\nN 0 1 1.0\nK 1 %d 5000\nK 4 2 2 2 40 2 2\n"
                  "F 409 2 0.001\nF 206 1\nF 2 YW\n",
                  Inflow, Inflow, Iterations);
    dir.write("control", control);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string log = dir.read("zidido");
    const LogFigures f = readLog(log);
    EXPECT_TRUE(f.converged) << "last residual " << f.largestResidual << " at iteration " << f.lastIteration;
    EXPECT_LT(f.lastIteration, Iterations);
    ASSERT_GT(f.sections, 0) << log;
    EXPECT_LT(f.worstSection, 1e-3);
}

}  // namespace

TEST(OutletSideBar, TheFixedBedFlowBesideASideBarSettlesWithTheNearestWallEpsilon) {
    for (int first : {5, 9, 10}) {
        SCOPED_TRACE(testing::Message() << "the bar from i " << first);
        expectTheFlowSettles(first);
    }
}
