#pragma once
// A straight rectangular channel with a sloping rough bed and the default
// free surface, written as "koosurf" and "control" into a test's case
// directory. The bed falls along x with the slope; the water level starts
// flat at the outlet level. The inflow enters at the west end (discharge
// group 1) and leaves at the east end (group 2), both made by F 314 and given
// the same discharge by F 237. The side walls are frictionless (F 70 1), so
// the channel flows as a wide one. The reference column of the surface is the
// middle one at the outlet (F 91); without a level series or a reference group
// its starting level stays the datum, so the outlet keeps its level.
#include <string>

#include "tests/support/case_dir.h"

struct SlopedChannel {
    int columnsI = 60, columnsJ = 5, levels = 10;
    double length = 120.0, width = 10.0;  // m
    double slope = 0.001, ks = 0.05;      // bed slope, roughness (m)
    double outletBed = 10.0, outletLevel = 11.0;
    double discharge = 12.0;              // m3/s
    bool outflowDischarge = true;         // false: only the inflow group gets F 237
    std::string extra;                    // further control lines, each ending in "\n"
    std::string letters = "YW";           // the run letters of F 2
};

void writeSlopedChannel(const CaseDir& dir, const SlopedChannel& channel);

// The depth h of uniform flow that carries the discharge per unit width q
// over a bed of slope s and roughness ks by the logarithmic law
// q = h (u* / 0.4) ln(11 h / ks), u* = sqrt(g h s).
double logLawDepth(double q, double s, double ks);

constexpr double Gravity = 9.81;

// The water surface of the middle grid line between x0 and x1 (points with a
// bed above 0): mean depth, least-squares slopes of the water level and of
// the bed (both falling along x), and the number of points.
struct Reach {
    double depth;
    double surfaceSlope;
    double bedSlope;
    int points;
};
Reach measureReach(double x0, double x1);

// The short channel of the regeneration tests: 20 x 2 columns of 2 m, six
// levels, 4 m3/s, the outlet at 10.95 m; run to convergence without a surface
// computation (F 105 100000).
SlopedChannel shortChannelWithoutSurfaceSteps();

// A small variant of the example channel for comparing solver options:
// 40 m x 6 m, 20 x 3 columns of 5 levels, 7.2 m3/s, the outlet held at 0.98
// of the log-law depth, run to convergence with the free surface; `options`
// are further control lines.
SlopedChannel smallConvergingChannel(const std::string& options);

// The long channel (the defaults) with the outlet held at 0.98 of the
// log-law depth (about the uniform depth k-epsilon gives; otherwise a
// backwater curve reaches far upstream), run through the grid generation and
// the water flow with further control lines `options`; the reach measured
// between 35 % and 70 % of the length.
struct LongChannelRun {
    bool converged;
    double logLawDepth;
    double outletLevel;
    Reach reach;
};
LongChannelRun runLongChannel(const CaseDir& dir, const std::string& options);
