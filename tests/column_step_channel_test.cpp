// The column step (F 36 50) on a sloping channel flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "engine/state/bed_arrays.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"
#include "tests/support/sloped_channel.h"

namespace {

struct ResidualHistory {
    int lastIteration = 0;
    double largest = 0.0;  // of the mass residual
    double last = 0.0;     // the mass residual of the last outer iteration
};

ResidualHistory massResiduals(const std::string& log) {
    ResidualHistory h;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        int iter = 0;
        double mass = 0.0;
        if (std::sscanf(line.c_str(), "Iter: %d, Resid: %lf", &iter, &mass) != 2) continue;
        h.lastIteration = iter;
        h.largest = std::max(h.largest, mass);
        h.last = mass;
    }
    return h;
}

// The discharge (m3/s) across each line between grid columns i and i + 1,
// summed from the face fluxes of the grid the run ends on.
std::map<int, double> lineDischarges() {
    std::map<int, double> q;
    auto columnI = [](int c) { return c >= 1 && c <= NoCells && Cbedcell[c] >= 1 ? Bkooi[Cbedcell[c]] : -1; };
    for (int f = 1; f <= NoSurfaces; ++f) {
        const int i1 = columnI(Fcell1[f]), i2 = columnI(Fcell2[f]);
        if (i1 < 0 || i2 < 0) continue;
        if (i2 == i1 + 1) q[i1] += 1e-3 * Fflux[f];
        if (i1 == i2 + 1) q[i2] -= 1e-3 * Fflux[f];
    }
    return q;
}

}  // namespace

// The flow a run with a time step ends with is its last step's, on the grid
// that step was computed on. Beside a bed step the grid rebuilt after a move
// of the surface numbers the cells of the columns anew, and face fluxes
// rebuilt there from the cell velocities alone are not the step's: on this
// channel a move in the last step left lines of 3.88 to 4.17 of 4 m3/s in
// the end result, where the step before carried 3.9991 to 3.9998.
TEST(ColumnStepChannel, ARunWithATimeStepEndsWithItsLastStepsFlowBesideABedStep) {
    for (const int steps : {199, 200}) {  // the last step moves the grid points or not (F 105 10)
        CaseDir dir;
        SlopedChannel channel = shortChannelWithoutSurfaceSteps();
        char extra[160];
        std::snprintf(extra, sizeof extra, "K 1 %d %d\nK 3 0.5 0.5 0.5 0.5 0.5 0.5\nK 4 2 2 2 40 2 2\nF 33 1 5\n", steps,
                      steps);
        channel.extra = extra;
        writeSlopedChannel(dir, channel);
        // A bed 0.3 m higher from the middle of the channel on.
        std::istringstream rows(dir.read("koosurf"));
        std::string koosurf, row;
        while (std::getline(rows, row)) {
            int i = 0, j = 0;
            double x = 0, y = 0, bed = 0, level = 0;
            ASSERT_EQ(std::sscanf(row.c_str(), "%d %d %lf %lf %lf %lf", &i, &j, &x, &y, &bed, &level), 6);
            char line[200];
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, x, y, bed + (x >= 20.0 - 1e-9 ? 0.3 : 0.0), level);
            koosurf += line;
        }
        dir.write("koosurf", koosurf);
        runGridAndWaterFlow();
        const std::map<int, double> q = lineDischarges();
        ASSERT_GE(q.size(), 19u);
        for (const auto& [i, discharge] : q)
            EXPECT_NEAR(discharge, channel.discharge, 1e-3 * channel.discharge) << steps << " steps, line after column " << i;
    }
}

// With the surface held still (no corner averaging within the run) the flow
// under the column step converges like that of the default algorithm: only
// the face under the top cell of each column takes its flux from the cell
// below it alone, the faces further down keep their pressure coupling.
// (Taking every inner horizontal face from the lower cell's velocity drove
// the mass residual from 5 to 50 within 50 iterations and the run diverged.)
// The column step needs a time step: long ones here, so that the flow
// settles as in a steady run.
TEST(ColumnStepChannel, FlowUnderAStillSurfaceConverges) {
    CaseDir dir;
    SlopedChannel channel = shortChannelWithoutSurfaceSteps();
    channel.extra += "F 36 50\nF 33 1000 20\nK 1 75 75\n";
    writeSlopedChannel(dir, channel);
    runGridAndWaterFlow();
    const std::string log = dir.read("zidido");
    const std::string tail = log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_EQ(F36, 50);
    const ResidualHistory h = massResiduals(log);
    EXPECT_EQ(h.lastIteration, 75) << tail;
    EXPECT_LT(h.largest, 10.0) << tail;
    EXPECT_LT(h.last, 1e-4) << tail;
}
