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
    }
    return h;
}

}  // namespace

// With the surface held still (no corner averaging within the run) the flow
// under the column step stays bounded: only the flux through the top of each
// column comes from the top cell's velocity, while the faces between the
// cells of a column keep their pressure coupling. (Taking every inner
// horizontal face from the lower cell's velocity drove the mass residual from
// 5 to 50 within 50 iterations and the run diverged.) The water that leaves
// through the still surface keeps the mass residual near 2 kg/s of the
// 4000 kg/s passing; a moving surface takes it up.
TEST(ColumnStepChannel, FlowUnderAStillSurfaceStaysBounded) {
    CaseDir dir;
    SlopedChannel channel = shortChannelWithoutSurfaceSteps();
    channel.extra += "F 36 50\n";
    writeSlopedChannel(dir, channel);
    runGridAndWaterFlow();
    const std::string log = dir.read("zidido");
    const std::string tail = log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_EQ(F36, 50);
    EXPECT_FALSE(logHas(dir, "diverged")) << tail;
    const ResidualHistory h = massResiduals(log);
    EXPECT_EQ(h.lastIteration, 1500) << tail;
    EXPECT_LT(h.largest, 10.0) << tail;
}
