#pragma once
// A straight rectangular channel case written as a "koosurf" file and a
// "control" file into a test's case directory: a flat bed at level 10, a
// flat water level, the inflow through the west end (discharge group 1) and
// the outflow through the east end (group 2), both made by F 314 and given
// the same discharge by F 237. The grid is generated from "koosurf" (F 64 11)
// and the run letters are "YW" (grid, then the water flow).
#include <string>
#include <vector>

#include "tests/support/case_dir.h"

struct ChannelCase {
    int columnsI = 10;         // columns along the channel (x)
    int columnsJ = 2;          // columns across (y)
    int levels = 14;           // cells per column
    double length = 20.0;      // m
    double width = 4.0;        // m
    double depth = 1.0;        // m
    double discharge = 2.0;    // m3/s
    bool outflowDischarge = true;  // false: only the inflow group gets F 237
    std::string extra;         // further control lines, each ending in "\n"
    // Walls without friction: a wall-law code without a law (F 15 2), which
    // the control file refuses; runGridAndWaterFlow sets it after reading.
    bool frictionless = false;
};

void writeChannelCase(const CaseDir& dir, const ChannelCase& channel);

// The wide rough channel of the log-law checks: 200 m x 20 m, 1 m deep, 20 x 2
// columns of 14 cells, 20 m3/s (1 m/s), side walls and lid without friction
// (F 70 1), the bed of roughness `ks` and a logarithmic inflow profile (F 202)
// so that the flow develops within the channel's length.
ChannelCase wideRoughChannel(double ks);

// The bed level of every channel case.
constexpr double ChannelBedLevel = 10.0;

// Reads "control" and runs the letters YW (grid, then the water flow) once,
// as the run sequence does.
void runGridAndWaterFlow();

// The cells of the column whose bed cell centre is nearest (x, y), from the
// bed up.
std::vector<int> columnNear(double x, double y);

// The mean pressure of the cells of a column.
double meanPressure(const std::vector<int>& column);

// The text of file `name` of the channel example (examples/channel); empty
// when it cannot be read.
std::string channelExampleFile(const std::string& name);

// The example channel reduced to 20 x 4 columns of 5 m (100 m x 20 m) with
// 20 m3/s: the example's control (its levels, roughness, surface and
// relaxation; F 91 on the middle column at the outlet) and a "koosurf" whose
// bed falls at the example's slope 0.00068 from `inflowBed`, the water at
// 11.0 m. `extra` lines and then "F 2 `letters`" end the control. False when
// the example's control cannot be read.
constexpr int ReducedChannelColumnsI = 20, ReducedChannelColumnsJ = 4;
constexpr double ReducedChannelDx = 5.0, ReducedChannelDy = 5.0, ReducedChannelDischarge = 20.0;
bool writeReducedExampleChannel(const CaseDir& dir, double inflowBed, const std::string& extra,
                                const std::string& letters);
