// The column step (F 36 50) reads each column's level from its top pressure
// over one datum: a start surface that the pressure does not carry is water
// out of balance, which the steps move, not still water that they keep; on a
// steep bed the grid follows the columns without raising waves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/state/control_g.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/sloped_channel.h"

namespace {

// The surface of the middle grid line between x0 and x1: its largest
// departure from the straight line the surface slope of `r` fits.
double departureFromLine(const Reach& r, double x0, double x1) {
    const int j = (G1_2 + 1) / 2;
    double sx = 0.0, sz = 0.0;
    int n = 0;
    for (int i = 0; i <= G1 + 1; ++i)
        if (xval[i][j] >= x0 && xval[i][j] <= x1 && zval[i][j][1] > 0.0) {
            sx += xval[i][j];
            sz += zval[i][j][znumber];
            ++n;
        }
    double largest = 0.0;
    for (int i = 0; i <= G1 + 1; ++i)
        if (n > 0 && xval[i][j] >= x0 && xval[i][j] <= x1 && zval[i][j][1] > 0.0) {
            const double line = sz / n - r.surfaceSlope * (xval[i][j] - sx / n);
            largest = std::max(largest, std::fabs(zval[i][j][znumber] - line));
        }
    return largest;
}

struct Settled {
    Reach reach;       // depth as a share of the uniform depth
    double departure;  // m, of the surface from its straight line
};

// `channel` with its outlet held by a level series at 0.98 of the log-law
// depth, about the uniform depth the k-epsilon model gives, started with the
// surface parallel to the bed at `start` times that depth, run for
// `seconds` in steps of `step` s (the grid moves every 10 steps).
Settled settledReach(SlopedChannel channel, double start, double step = 0.5, double seconds = 300.0) {
    CaseDir dir;
    char timing[80];
    const int steps = static_cast<int>(std::lround(seconds / step));
    std::snprintf(timing, sizeof timing, "F 33 %g 5\nK 1 %d %d\n", step, steps, steps);
    channel.extra = std::string("F 24 0\nF 36 50\n") + timing + "K 3 0.5 0.5 0.5 0.5 0.5 0.5\nK 4 2 2 2 40 2 2\n";
    channel.letters = "YW";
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
    const double x0 = 0.35 * channel.length, x1 = 0.7 * channel.length;
    Settled s{measureReach(x0, x1), 0.0};
    s.departure = departureFromLine(s.reach, x0, x1);
    std::printf("column step, bed slope %.4f, from a start %.2f times the uniform depth %.4f m: depth %.4f m, slope "
                "%.6f, %.2f mm off its line\n",
                channel.slope, start, held, s.reach.depth, s.reach.surfaceSlope, 1000.0 * s.departure);
    s.reach.depth /= held;
    return s;
}

// The reduced channel: 40 m x 6 m, 20 x 3 columns of 2 m, 7.2 m3/s, slope 0.001.
SlopedChannel reducedChannel() {
    SlopedChannel channel;
    channel.columnsI = 20;
    channel.columnsJ = 3;
    channel.levels = 5;
    channel.length = 40.0;
    channel.width = 6.0;
    channel.discharge = 7.2;
    return channel;
}

// Started 10 % too deep or 10 % too shallow, parallel to the bed, the channel
// drains or fills to the uniform depth (before, each start shape was kept as
// still water: the channel stayed at the depth it started with).
TEST(ColumnStepStart, ASlopedStartSettlesToTheUniformDepth) {
    for (double start : {1.1, 0.9}) {
        SCOPED_TRACE(start);
        const Reach r = settledReach(reducedChannel(), start).reach;
        EXPECT_NEAR(r.depth, 1.0, 0.01);
        EXPECT_NEAR(r.surfaceSlope / r.bedSlope, 1.0, 0.1);
    }
}

// Steep channels (columns of 5 m, 1 m2/s) whose discharge follows their
// depth: the grid points follow the columns' levels leaning on the columns
// upstream of them, and the surface settles straight and uniform. On a slope
// of 0.0027 (Froude 0.6, as the example made steep), moved by the plain mean
// of the columns around them, waves of three columns grew within 300 s: the
// surface 39 to 50 mm off its line and 122 to 132 % of the bed slope. On a
// slope of 0.0068 (Froude 0.9) in steps of 0.5 s a change of depth travels
// three columns between two moves of the grid (F 105 steps), in steps of 1 s
// six: the moves took each column's whole change, and the depths of
// neighbouring columns swung against each other (after 300 s the surface 37
// mm off its line at 78 % of the bed slope, after 600 s still 5.5 to 7.6 mm
// off it). A move now takes at most the share that keeps that travel within
// three columns: 0.3 mm after 600 s.
TEST(ColumnStepStart, ASteepChannelSettlesWithoutWaves) {
    const struct {
        double slope, start, step;
    } rows[] = {{0.0027, 1.0, 0.5}, {0.0027, 1.1, 0.5}, {0.0068, 1.05, 0.5}, {0.0068, 1.0, 1.0}, {0.0068, 1.05, 1.0}};
    // Steps of 1 s move the grid every 10 s: 30 moves in 300 s, too few to settle.
    for (const auto& row : rows) {
        SCOPED_TRACE("slope " + std::to_string(row.slope) + ", start " + std::to_string(row.start) + ", steps of " +
                     std::to_string(row.step) + " s");
        SlopedChannel steep = reducedChannel();
        steep.length = 100.0;
        steep.slope = row.slope;
        steep.discharge = 6.0;
        const Settled s = settledReach(steep, row.start, row.step, row.step > 0.5 ? 600.0 : 300.0);
        EXPECT_NEAR(s.reach.depth, 1.0, 0.01);
        EXPECT_NEAR(s.reach.surfaceSlope / s.reach.bedSlope, 1.0, 0.03);
        EXPECT_LT(s.departure, 0.002);
    }
}

}  // namespace
