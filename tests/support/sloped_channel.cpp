/*
 * Writes the input files of a sloping channel, runs it, and measures the resulting surface. The
 * outlet level is derived from the log-law depth in the variants that should flow nearly
 * uniformly, so that depth is solved before the files are written. The measurement reads the
 * engine's grid arrays, not the files, and so belongs after the run.
 */
#include "tests/support/sloped_channel.h"

#include <cmath>
#include <cstdio>

#include "engine/state/control_g.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"
#include "engine/state/structured_grid.h"

// Solves by bisection, since the carried discharge grows with h. The search starts at 2 ks, where
// the logarithm is ln 22 and positive, and ends at 100 m; a depth outside this range comes back as
// the nearer bound. For q = 1.2, s = 0.001 and ks = 0.05 it gives about 0.94 m.
double logLawDepth(double q, double s, double ks) {
    double lo = 2.0 * ks, hi = 100.0;
    for (int k = 0; k < 200; ++k) {
        const double h = 0.5 * (lo + hi);
        const double carried = h * std::sqrt(Gravity * h * s) / 0.4 * std::log(11.0 * h / ks);
        (carried < q ? lo : hi) = h;
    }
    return 0.5 * (lo + hi);
}

void writeSlopedChannel(const CaseDir& dir, const SlopedChannel& ch) {
    std::string koosurf;
    char line[200];
    for (int i = 1; i <= ch.columnsI + 1; ++i)
        for (int j = 1; j <= ch.columnsJ + 1; ++j) {
            // Point 1 lies at x = 0 and point columnsI + 1 at the full length, so n columns need n
            // + 1 points. With the defaults the bed falls from 10.12 m at the inlet to 10.0 m at
            // the outlet.
            const double x = ch.length * (i - 1) / ch.columnsI;
            const double y = ch.width * (j - 1) / ch.columnsJ;
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, x, y,
                          ch.outletBed + ch.slope * (ch.length - x), ch.outletLevel);
            koosurf += line;
        }
    dir.write("koosurf", koosurf);

    std::string control = "T sloping channel with a free surface\n";
    // Grid lines two beyond the points; levels + 2 vertical grid levels give
    // `levels` cells per column.
    std::snprintf(line, sizeof line, "G 1 %d %d %d 1\n", ch.columnsI + 3, ch.columnsJ + 3, ch.levels + 2);
    // The default 60 x 5 columns with 10 levels give "G 1 63 8 12 1".
    control += line;
    control += "F 64 11\nF 65 20000 60000 30000 100 100\nF 314 1 1\nF 70 1\n";
    std::snprintf(line, sizeof line, "F 237 1 %f\nF 16 %g\nF 202 1 %g\n", ch.discharge, ch.ks, ch.ks);
    control += line;
    if (ch.outflowDischarge) {
        std::snprintf(line, sizeof line, "F 237 2 %f\n", ch.discharge);
        control += line;
    }
    // Columns are numbered from 2 along both directions.
    std::snprintf(line, sizeof line, "F 36 2\nF 105 10\nF 91 %d %d\nG 6 0 0 0 0.2 0.01\n", ch.columnsI + 1,
                  ch.columnsJ / 2 + 2);
    // The F 91 column follows that numbering: with 60 x 5 columns it is 61, the last one along the
    // channel, and 5 / 2 + 2 = 4, the middle of columns 2 to 6.
    control += line;
    // Pasted in unchanged, so a last line without its newline would run into the F 2 line.
    control += ch.extra;
    control += "F 2 " + ch.letters + "\n";
    dir.write("control", control);
}

// Gathers the sums of two straight-line fits over x in one pass, one for the water level and one
// for the bed. The range should hold at least two points with different x, because a single point
// makes the divisor d zero.
Reach measureReach(double x0, double x1) {
    double sx = 0, sz = 0, sxx = 0, sxz = 0, sb = 0, sxb = 0, depth = 0;
    int n = 0;
    const int j = (G1_2 + 1) / 2;
    for (int i = 0; i <= G1 + 1; ++i) {
        const double x = xval[i][j];
        if (x < x0 || x > x1 || zval[i][j][1] <= 0.0) continue;
        const double z = zval[i][j][znumber], bed = zval[i][j][1];
        sx += x;
        sz += z;
        sb += bed;
        sxx += x * x;
        sxz += x * z;
        sxb += x * bed;
        depth += z - bed;
        ++n;
    }
    // Returns before the divisions by n and d when no point qualifies.
    if (n == 0) return {0.0, 0.0, 0.0, 0};
    const double d = n * sxx - sx * sx;
    // The minus sign makes a falling level a positive slope. Bed levels 10.12 at x = 0 and 10.0 at
    // x = 120 give d = 14400 and -(-14.4) / 14400 = 0.001.
    return {depth / n, -(n * sxz - sx * sz) / d, -(n * sxb - sx * sb) / d, n};
}

SlopedChannel shortChannelWithoutSurfaceSteps() {
    SlopedChannel channel;
    channel.columnsI = 20;
    channel.columnsJ = 2;
    channel.levels = 6;
    channel.length = 40.0;
    channel.width = 4.0;
    channel.discharge = 4.0;
    channel.outletLevel = 10.95;
    channel.extra = "K 1 1500 1500\nK 3 0.5 0.5 0.5 0.5 0.5 0.5\nK 4 2 2 2 40 2 2\nF 105 100000\n";
    return channel;
}

SlopedChannel smallConvergingChannel(const std::string& options) {
    SlopedChannel channel{.columnsI = 20,
                          .columnsJ = 3,
                          .levels = 5,
                          .length = 40.0,
                          .width = 6.0,
                          .discharge = 7.2,
                          .extra = "F 24 0\nK 1 3000 3000\nK 3 0.5 0.5 0.5 0.5 0.5 0.5\nK 4 2 2 2 40 2 2\n" + options,
                          .letters = "YW"};
    // The 1.2 is 7.2 m3/s over 6 m of width and has to follow any change of either. With the
    // default slope and roughness the outlet stands near 10.92 m.
    channel.outletLevel = channel.outletBed + 0.98 * logLawDepth(1.2, channel.slope, channel.ks);
    return channel;
}

LongChannelRun runLongChannel(const CaseDir& dir, const std::string& options) {
    SlopedChannel channel;
    const double h = logLawDepth(channel.discharge / channel.width, channel.slope, channel.ks);
    channel.outletLevel = channel.outletBed + 0.98 * h;
    channel.extra = "K 1 3000 3000\nK 3 0.5 0.5 0.5 0.5 0.5 0.5\nK 4 2 2 2 40 2 2\n" + options;
    writeSlopedChannel(dir, channel);
    // The log and the grid levels read below are results of this run, so it has to come first.
    runGridAndWaterFlow();
    return {logHas(dir, "Solution converged"), h, channel.outletLevel,
            measureReach(0.35 * channel.length, 0.7 * channel.length)};
}
