// The column step (F 36 50) on a sloping channel flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "engine/state/control_params.h"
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

}  // namespace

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
