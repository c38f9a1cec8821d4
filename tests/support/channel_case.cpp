/*
 * Writes the "koosurf" and "control" files of straight channel cases, runs them in this process
 * and picks results out of the engine's global arrays. A test first writes a case into its
 * directory, then calls the run function, which reads the files from the working directory, and
 * only then looks up columns and their pressures. The wall-law code travels from writer to runner
 * in file-level variables, because it is applied after the control file is read. A second writer
 * derives its control from the example channel by replacing single lines.
 */
#include "tests/support/channel_case.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/control_f.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

namespace {
// The wall-law code runGridAndWaterFlow sets after reading a frictionless
// channel, and the case directory it was written in: a case another helper
// writes later (a sloped channel) runs with its own control file's code, not
// with this one left from an earlier test.
int frictionlessWallLaw = 0;
std::filesystem::path frictionlessCase;
}  // namespace

void writeChannelCase(const CaseDir& dir, const ChannelCase& ch) {
    // Set on every call, so a channel with friction clears the code left by a frictionless one
    // before it.
    frictionlessWallLaw = ch.frictionless ? 2 : 0;
    frictionlessCase = dir.path();
    std::string koosurf;
    char line[160];
    for (int i = 1; i <= ch.columnsI + 1; ++i)
        for (int j = 1; j <= ch.columnsJ + 1; ++j) {
            // Points run from 0 to the full length: with 20 m and 10 columns, i = 1 gives 0, i = 2
            // gives 2 and i = 11 gives 20.
            const double x = ch.length * (i - 1) / ch.columnsI;
            const double y = ch.width * (j - 1) / ch.columnsJ;
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, x, y, ChannelBedLevel,
                          ChannelBedLevel + ch.depth);
            koosurf += line;
        }
    dir.write("koosurf", koosurf);

    std::string control = "T straight channel\n";
    // Grid lines two beyond the points; levels + 2 vertical grid levels give
    // `levels` cells per column.
    std::snprintf(line, sizeof line, "G 1 %d %d %d 1\n", ch.columnsI + 3, ch.columnsJ + 3, ch.levels + 2);
    // The default 10 x 2 columns of 14 cells give "G 1 13 5 16 1".
    control += line;
    control += "F 64 11\nF 65 20000 60000 30000 100 100\nF 314 1 1\n";
    std::snprintf(line, sizeof line, "F 237 1 %f\n", ch.discharge);
    control += line;
    if (ch.outflowDischarge) {
        std::snprintf(line, sizeof line, "F 237 2 %f\n", ch.discharge);
        control += line;
    }
    control += ch.extra;
    control += "F 2 YW\n";
    dir.write("control", control);
}

void runGridAndWaterFlow() {
    // As the program starts a case: the arrays of an earlier case in this
    // process (another test's grid) are not this case's.
    resetArrayPointers();
    kread();
    std::error_code error;
    // The paths are compared as files, so two spellings of one directory still match. With the
    // error argument a directory that no longer exists gives false instead of throwing, and F15
    // keeps the value it has.
    if (frictionlessWallLaw != 0 && std::filesystem::equivalent(std::filesystem::current_path(), frictionlessCase, error))
        F15 = frictionlessWallLaw;
    std::snprintf(RunChoice, sizeof RunChoice, "%s", "YW");
    RunRepeats = 1;
    runLetters();
}

std::vector<int> columnNear(double x, double y) {
    int best = 0;
    double bestDistance = 1e300;
    for (int c = 1; c <= NoCells; ++c) {
        // Only bed cells, which have no cell below, compete; at equal distance the lowest cell
        // number wins.
        if (Ccellb[c] != 0) continue;
        const double d = std::hypot(Cx[c] - x, Cy[c] - y);
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    std::vector<int> column;
    // Climbs until the link above is 0. Without any cells `best` stays 0 and the column is empty.
    for (int c = best; c >= 1 && c <= NoCells; c = Ccellt[c]) column.push_back(c);
    return column;
}

double meanPressure(const std::vector<int>& column) {
    double sum = 0.0;
    for (int c : column) sum += Pres[c];
    // Each cell counts equally, whatever its height. The column must not be empty, or the result
    // is 0/0.
    return sum / static_cast<double>(column.size());
}

ChannelCase wideRoughChannel(double ks) {
    ChannelCase channel;
    channel.columnsI = 20;
    channel.columnsJ = 2;
    channel.levels = 14;
    channel.length = 200.0;
    channel.width = 20.0;
    channel.depth = 1.0;
    channel.discharge = 20.0;  // 1 m/s
    char extra[200];
    // `ks` goes into both the F 16 and the F 202 line, so the two always agree.
    std::snprintf(extra, sizeof extra, "F 70 1\nF 16 %g\nF 202 1 %g\nK 1 6000 6000\nK 4 2 2 2 40 2 2\n", ks, ks);
    channel.extra = extra;
    return channel;
}

std::string channelExampleFile(const std::string& name) {
    std::ifstream in(std::string(FLOXA3_SOURCE_DIR) + "/examples/channel/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeReducedExampleChannel(const CaseDir& dir, double inflowBed, const std::string& extra,
                                const std::string& letters) {
    std::string koosurf;
    char line[160];
    for (int i = 1; i <= ReducedChannelColumnsI + 1; ++i)
        for (int j = 1; j <= ReducedChannelColumnsJ + 1; ++j) {
            const double x = (i - 1) * ReducedChannelDx, y = (j - 1) * ReducedChannelDy;
            // The bed falls 0.068 m over the 100 m, so the depth grows downstream under the level
            // water surface.
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, x, y, inflowBed - 0.00068 * x, 11.0);
            koosurf += line;
        }
    dir.write("koosurf", koosurf);
    std::istringstream example(channelExampleFile("control"));
    if (example.str().empty()) return false;
    std::string control, row;
    while (std::getline(example, row)) {
        // By the same rule as in writeChannelCase, 20 + 3 and 4 + 3 grid lines, and 12 levels for
        // 10 cells per column.
        if (row.rfind("G 1 ", 0) == 0) row = "G 1 23 7 12 1";
        if (row.rfind("F 91 ", 0) == 0) row = "F 91 21 3";  // the middle column at the outlet
        // The first 8 characters hold the group number, as in "F 237 1 ", so each group keeps its
        // own line and only the discharge changes.
        if (row.rfind("F 237 ", 0) == 0) row = row.substr(0, 8) + " 20.0";
        // The example's own run letters are dropped, leaving the F 2 line appended at the end as
        // the only one from here.
        if (row.rfind("F 2 ", 0) == 0) continue;
        control += row + "\n";
    }
    dir.write("control", control + extra + "F 2 " + letters + "\n");
    return true;
}
