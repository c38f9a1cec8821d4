// The column step (F 36 50) reads each column's level from its top pressure
// over one datum: a start surface that the pressure does not carry is water
// out of balance, which the steps move, not still water that they keep.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/sloped_channel.h"

namespace {

// The reduced channel (40 m x 6 m, 20 x 3 columns, 7.2 m3/s, slope 0.001)
// with its outlet held by a level series at 0.98 of the log-law depth, about
// the uniform depth the k-epsilon model gives, started with the surface
// parallel to the bed at `start` times that depth.
Reach settledReach(double start) {
    CaseDir dir;
    SlopedChannel channel{.columnsI = 20, .columnsJ = 3, .levels = 5, .length = 40.0, .width = 6.0, .discharge = 7.2,
                          .extra = "F 24 0\nF 36 50\nF 33 0.5 5\nK 1 600 600\nK 3 0.5 0.5 0.5 0.5 0.5 0.5\n"
                                   "K 4 2 2 2 40 2 2\n",
                          .letters = "YW"};
    const double held = 0.98 * logLawDepth(channel.discharge / channel.width, channel.slope, channel.ks);
    channel.outletLevel = channel.outletBed + held;
    writeSlopedChannel(dir, channel);
    std::string koosurf;
    char line[200];
    for (int i = 1; i <= channel.columnsI + 1; ++i)
        for (int j = 1; j <= channel.columnsJ + 1; ++j) {
            const double x = channel.length * (i - 1) / channel.columnsI;
            const double y = channel.width * (j - 1) / channel.columnsJ;
            const double bed = channel.outletBed + channel.slope * (channel.length - x);
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, x, y, bed, bed + start * held);
            koosurf += line;
        }
    dir.write("koosurf", koosurf);
    std::snprintf(line, sizeof line, "H 0 -1 %.6f\n", channel.outletLevel);
    dir.write("timei", line);
    runGridAndWaterFlow();
    Reach r = measureReach(0.35 * channel.length, 0.7 * channel.length);
    std::printf("column step from a start %.2f times the uniform depth %.4f m: depth %.4f m, slope %.6f (bed %.6f)\n",
                start, held, r.depth, r.surfaceSlope, r.bedSlope);
    r.depth /= held;
    return r;
}

// Started 10 % too deep or 10 % too shallow, parallel to the bed, the channel
// drains or fills to the uniform depth (before, each start shape was kept as
// still water: the channel stayed at the depth it started with).
TEST(ColumnStepStart, ASlopedStartSettlesToTheUniformDepth) {
    for (double start : {1.1, 0.9}) {
        SCOPED_TRACE(start);
        const Reach r = settledReach(start);
        EXPECT_NEAR(r.depth, 1.0, 0.01);
        EXPECT_NEAR(r.surfaceSlope / r.bedSlope, 1.0, 0.1);
    }
}

}  // namespace
