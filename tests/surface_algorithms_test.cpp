// Every free-surface algorithm on the two cases a hydraulic engineer tries
// first, a uniform channel and a lake at rest over an uneven bed, each run by
// the batch program and the surface read back from the ParaView file it
// writes.
//
// The channel is a reduced one, 40 m long and 6 m wide, 20 x 3 columns of
// five cells, slope 0.001, frictionless side walls, 7.2 m3/s, the outlet held
// at the uniform depth. Uniform flow is then the same depth all along: each
// algorithm that can settle a channel must give that depth within 2 %, a
// surface slope within 5 % of the bed slope and no step across the channel of
// 1 mm or more. The algorithms that by their nature keep the shape of the
// surface they start with say so in "zidido" before the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/state/surface_state.h"
#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"
#include "tests/support/sloped_channel.h"

namespace {

// The water surface of the written 3-D file: for every plan position of the
// grid points, the bed (lowest point) and the water level (highest point).
struct Surface {
    std::map<std::pair<long, long>, std::pair<double, double>> columns;  // (x, y) in mm -> (bed, level)
};

// A note of two lines is logged when each of its lines is a line of "zidido".
bool logHasNote(const CaseDir& dir, const std::string& note) {
    std::istringstream lines(note);
    for (std::string line; std::getline(lines, line);)
        if (!logHas(dir, line)) return false;
    return true;
}

Surface readSurface(const CaseDir& dir) {
    std::istringstream vtk(dir.read("ParaView3U.vtk"));
    std::string word;
    Surface s;
    while (vtk >> word) {
        if (word != "POINTS") continue;
        int n = 0;
        vtk >> n >> word;
        for (int k = 0; k < n; ++k) {
            double x = 0, y = 0, z = 0;
            vtk >> x >> y >> z;
            const auto key = std::make_pair(std::lround(1000.0 * x), std::lround(1000.0 * y));
            auto it = s.columns.find(key);
            if (it == s.columns.end())
                s.columns[key] = {z, z};
            else
                it->second = {std::min(it->second.first, z), std::max(it->second.second, z)};
        }
        break;
    }
    return s;
}

struct ChannelFigures {
    double depth = NAN;   // mean depth of the middle line between 35 % and 70 % of the length
    double slope = NAN;   // least-squares water-surface slope there, falling along x
    double spread = NAN;  // largest level difference across a cross-section between 10 % and 90 %
    double spreadEnds = NAN;  // the same over every cross-section, the inflow and outflow ones too
    // The largest departure of a point level from the mean of its two
    // neighbours along the channel, between 10 % and 90 % of the length: a
    // sawtooth along a grid line (a uniform slope has none).
    double sawtoothAlong = NAN;
};

ChannelFigures measureChannel(const Surface& s, double length) {
    std::map<long, std::vector<std::pair<long, double>>> sections;  // x -> (y, level)
    std::map<long, double> depthAt;
    for (const auto& [key, bedAndLevel] : s.columns) sections[key.first].push_back({key.second, bedAndLevel.second});
    if (sections.empty()) return {};
    std::vector<long> ys;
    for (const auto& [y, z] : sections.begin()->second) ys.push_back(y);
    std::sort(ys.begin(), ys.end());
    const long middle = ys[ys.size() / 2];
    ChannelFigures f;
    double sx = 0, sz = 0, sxx = 0, sxz = 0, depth = 0;
    int n = 0;
    f.spread = f.spreadEnds = 0.0;
    for (const auto& [xmm, levels] : sections) {
        const double x = xmm / 1000.0;
        double lo = 1e300, hi = -1e300;
        for (const auto& [y, z] : levels) {
            lo = std::min(lo, z);
            hi = std::max(hi, z);
        }
        f.spreadEnds = std::max(f.spreadEnds, hi - lo);
        if (x >= 0.1 * length && x <= 0.9 * length) f.spread = std::max(f.spread, hi - lo);
        if (x < 0.35 * length || x > 0.7 * length) continue;
        const auto it = s.columns.find({xmm, middle});
        if (it == s.columns.end()) continue;
        const double z = it->second.second;
        sx += x;
        sz += z;
        sxx += x * x;
        sxz += x * z;
        depth += z - it->second.first;
        ++n;
    }
    if (n < 3) return {};
    std::map<long, std::vector<std::pair<long, double>>> lines;  // y -> (x, level), by x
    for (const auto& [key, bedAndLevel] : s.columns) lines[key.second].push_back({key.first, bedAndLevel.second});
    f.sawtoothAlong = 0.0;
    for (const auto& [y, line] : lines)
        for (size_t k = 1; k + 1 < line.size(); ++k) {
            const double x = line[k].first / 1000.0;
            if (x < 0.1 * length || x > 0.9 * length) continue;
            f.sawtoothAlong = std::max(f.sawtoothAlong,
                                       std::fabs(line[k].second - 0.5 * (line[k - 1].second + line[k + 1].second)));
        }
    f.depth = depth / n;
    f.slope = -(n * sxz - sx * sz) / (n * sxx - sx * sx);
    return f;
}

// The reduced channel; the outlet is held at about the uniform depth that the
// k-epsilon model gives (0.98 of the log-law depth).
// A reach of the example channel, 100 m by 20 m in columns of 5 m, with its
// bed slope, discharge per unit width and rough side walls (F 70 0).
SlopedChannel roughWalledReach(const std::string& options) {
    SlopedChannel channel;
    channel.columnsI = 20;
    channel.columnsJ = 4;
    channel.length = 100.0;
    channel.width = 20.0;
    channel.slope = 0.00068;
    channel.discharge = 20.0;
    channel.letters = "YWM";
    channel.extra = options + "F 70 0\nF 24 0\nF 329 1 0 0 0 0 1 1\n";
    return channel;
}

SlopedChannel reducedChannel(const std::string& options) {
    SlopedChannel channel = smallConvergingChannel(options);
    channel.letters = "YWM";
    channel.extra += "F 329 1 0 0 0 0 1 1\n";
    return channel;
}

// The Strickler coefficient whose normal depth is the held outlet depth, for
// the algorithms that carry a Strickler backwater curve up the channel.
std::string matchingStrickler(const SlopedChannel& channel) {
    const double h = channel.outletLevel - channel.outletBed;
    const double q = channel.discharge / channel.width;
    const double w1 = q / (std::pow(h, 5.0 / 3.0) * std::sqrt(channel.slope));
    char line[80];
    std::snprintf(line, sizeof line, "W 1 %.4f %.4f %.4f\n", w1, channel.discharge, channel.outletLevel);
    return line;
}

constexpr const char* Transient = "F 33 0.5 5\nK 1 600 600\n";

// The end gate weighs every run: a steady tracking run that used up K 1 with
// a section more than 1 % off the inflow, or a run with a time step whose
// water balance is open (the tracking variants pass water through the
// surface, and a start from rest piles water up in the first steps), ends
// with 2 and says which; the files are still written, and what the tests
// below measure is in them. Empty when the run went to its end so; else what
// it did instead (a refusal before the run is exit 1).
std::string ranToItsEnd(const ProgramRun& run, const CaseDir& dir) {
    if (run.exitCode == 0) return "";
    const std::string log = dir.exists("zidido") ? dir.read("zidido") : "";
    if (run.exitCode == 2 && log.find("End check after letter W: ") != std::string::npos &&
        log.find("Iter: ") != std::string::npos)
        return "";
    return "exit " + std::to_string(run.exitCode) + "\n" + run.output + log;
}

struct ChannelRow {
    const char* name;
    std::string options;
    bool strickler = false;       // give W 1 the Strickler value of the held depth
    const char* statement = "";   // the start-up line of an algorithm that keeps its start shape
    bool outletSeries = false;    // hold the outlet level by a one-row level series "timei"
    // The lowest slope, as a share of the bed slope, that the row may end
    // with: the tracking variants whose change is taken from the flow through
    // the surface end below the bed slope once still water carries no force
    // over the bent grid lines (the boundary rule relaxes nearly every point of
    // the short channel toward its own slope).
    double lowestSlopeShare = 0.95;
    // Columns along the channel, 2 m each; 0 for the 20 of the reduced one.
    int columnsI = 0;
    // Columns across, 5 m each, with the discharge per unit width kept; 0 for
    // the 3 of 2 m of the reduced one.
    int columnsJ = 0;
    // The length of a column along the channel, m.
    double columnLength = 2.0;
    // The run letters of F 2 when not those of the reduced channel ("YS" for
    // an algorithm run in the time loop of a sediment computation).
    const char* letters = nullptr;
};

class SurfaceAlgorithmChannel : public ::testing::TestWithParam<ChannelRow> {};

TEST_P(SurfaceAlgorithmChannel, SettlesTheUniformChannelOrSaysWhyItCannot) {
    const ChannelRow& row = GetParam();
    CaseDir dir;
    SlopedChannel channel = reducedChannel(row.options);
    if (row.columnsI > 0) {
        channel.columnsI = row.columnsI;
        channel.length = row.columnLength * row.columnsI;
    }
    if (row.columnsJ > 0) {
        channel.discharge *= 5.0 * row.columnsJ / channel.width;
        channel.columnsJ = row.columnsJ;
        channel.width = 5.0 * row.columnsJ;
    }
    if (row.strickler) channel.extra += matchingStrickler(channel);
    if (row.letters) channel.letters = row.letters;
    writeSlopedChannel(dir, channel);
    if (row.outletSeries) {
        char series[80];
        std::snprintf(series, sizeof series, "H 0 -1 %.6f\n", channel.outletLevel);
        dir.write("timei", series);
    }
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    // The tracking variant 12 with a time step passes water through the top
    // cells that no face of the reach's lines carries (1.7 to 7 % of the
    // water that passed): the end gate's water balance ends it with 2 and
    // names the loss; the files still hold the surface, which must settle all
    // the same. 11, 13 and 18 lost it too; each of their steps now gives the
    // reach what its faces brought. 1, 4, 8 and 21 read the levels from the
    // pressure, which carries no storage: the surface that settles makes
    // water and loses it again on the way (1: 103 m3 made by 1.5 s, with
    // steps of 0.1 s 305 m3 by 0.4 s; 4 with F 323 1, 7, 8, 10 and 21, and 2
    // with the water's weight in the pressure (F 181 1): 28.6 m3 lost by
    // 12 s, of the 2,160 m3 the run passes), though the end closes within
    // 0.5 %; the balance weighed after every step ends them with 2 as well.
    const bool losesWater = std::set<std::string>{"F36_12_transient", "F36_1_transient", "F36_21_transient",
                                                  "F36_4_transient", "F36_8_transient",
                                                  "F36_1_transient_wide_short_steps", "F36_4_solver_stage_transient",
                                                  "F36_7_transient", "F36_10_transient",
                                                  "F36_2_weight_transient"}
                                .count(row.name) > 0;
    ASSERT_EQ(run.exitCode, losesWater ? 2 : 0) << run.output << dir.read("zidido");
    if (losesWater) {
        EXPECT_NE(dir.read("zidido").find("End check after letter W: the water balance does not close: the reach "
                                          "holds"),
                  std::string::npos)
            << dir.read("zidido");
    }
    const double held = channel.outletLevel - channel.outletBed;
    const ChannelFigures f = measureChannel(readSurface(dir), channel.length);
    std::printf("%s: depth %.4f m (held %.4f m), slope %.6f (bed %.6f), spread across %.5f m (%.5f m with the "
                "end sections), sawtooth along %.5f m\n",
                row.name, f.depth, held, f.slope, channel.slope, f.spread, f.spreadEnds, f.sawtoothAlong);
    ASSERT_TRUE(std::isfinite(f.depth) && std::isfinite(f.slope)) << dir.read("zidido");
    if (*row.statement) {
        EXPECT_EQ(logHasNote(dir, row.statement), true) << dir.read("zidido");
        // What it does instead: no more than the water it is given, no
        // absurd level and no step across the channel.
        EXPECT_LT(f.slope, 0.5 * channel.slope);
        EXPECT_NEAR(f.depth / held, 1.0, 0.1);
        EXPECT_LT(f.spread, 0.001);
        // Nor at the inflow and outflow, where the groups' water enters and
        // leaves the columns.
        EXPECT_LT(f.spreadEnds, 0.001);
        return;
    }
    EXPECT_NEAR(f.depth / held, 1.0, 0.02);
    EXPECT_GE(f.slope / channel.slope, row.lowestSlopeShare);
    EXPECT_LE(f.slope / channel.slope, 1.05);
    EXPECT_LT(f.spread, 0.001);
}

constexpr const char* ShiftNote =
    "Note: F 36 3 shifts the whole surface by one constant and keeps the shape it starts with (a lake);\n"
    "for a channel use F 36 2, 7, 8 or 21 (docs/control.md, F 36)";
std::string sourceNote(int f36) {
    return "Note: F 36 " + std::to_string(f36) +
           " moves each column only by the water it gains in a time step and keeps the shape it starts with;\n"
           "for a channel use F 36 2, 7, 8 or 21 (docs/control.md, F 36)";
}
const std::string Note5 = sourceNote(5);
const std::string Note6 = sourceNote(6);
const std::string EveryCorner = "F 353 5\nF 179 1 1\n";
// The solver settings of the example channel, with the boundary rule the
// tracking variants need.
const std::string ExampleSolver =
    "F 353 5\nK 3 0.9 0.9 0.9 0.5 0.8 0.8\nK 4 1 1 1 20 2 2\nK 5 0 0 0 1 0 0\n";
// The example channel's solver settings alone.
const std::string ExampleSolverOnly = "K 3 0.9 0.9 0.9 0.5 0.8 0.8\nK 4 1 1 1 20 2 2\nK 5 0 0 0 1 0 0\n";
// F 36 1 moves a column by its top cell's pressure head beyond its half
// height, measured from the reference column's, with the outlet held.
constexpr const char* TrackingNote1 =
    "Note: F 36 1 moves each column by its top cell's pressure head against the reference column (F 91),\n"
    "every 10 outer iterations when steady (F 105); it sets F 357 -1, F 179 0 and F 154 1 0.1 (docs/control.md, F 36)";

INSTANTIATE_TEST_SUITE_P(
    SurfaceAlgorithms, SurfaceAlgorithmChannel,
    ::testing::Values(ChannelRow{"F36_1", "F 36 1\n"},
                      ChannelRow{"F36_1_transient", std::string("F 36 1\n") + Transient, false, "", true},
                      // A channel 20 m wide in steps of 0.1 s: F 36 1 took the
                      // share F 175 of the head in every step, drew the levels
                      // the faster the shorter the step, and a tilt across the
                      // channel grew to 36 cm with the slope reversed.
                      ChannelRow{"F36_1_transient_wide_short_steps", "F 36 1\nF 33 0.1 5\nK 1 1200 1200\n", false, "", true,
                                 0.95, 0, 4},
                      // Columns of 5 m with the example channel's solver
                      // settings: a steady run that moved the levels by the
                      // share F 175 of the head in every outer iteration
                      // outran the flow and diverged in its first few.
                      ChannelRow{"F36_1_5m_columns", "F 36 1\n" + ExampleSolverOnly, false, "", false, 0.95, 20, 3, 5.0},
                      ChannelRow{"F36_2", "F 36 2\n"}, ChannelRow{"F36_2_transient", std::string("F 36 2\n") + Transient},
                      // The weight of the water in the pressure (F 181 1):
                      // the levels are read from the pressure beyond it.
                      ChannelRow{"F36_2_weight", "F 36 2\nF 181 1\n"},
                      ChannelRow{"F36_2_weight_transient", std::string("F 36 2\nF 181 1\n") + Transient},
                      ChannelRow{"F36_4_weight", "F 36 4\nF 181 1\n"},
                      ChannelRow{"F36_3", "F 36 3\n", false, ShiftNote},
                      ChannelRow{"F36_3_transient", std::string("F 36 3\n") + Transient, false, ShiftNote},
                      ChannelRow{"F36_4", "F 36 4\n"}, ChannelRow{"F36_4_transient", std::string("F 36 4\n") + Transient},
                      ChannelRow{"F36_4_solver_stage", "F 36 4\nF 323 1\n"},

                      ChannelRow{"F36_4_solver_stage_transient", std::string("F 36 4\nF 323 1\n") + Transient},
                      ChannelRow{"F36_4_backwater_seed_transient", std::string("F 36 4\nF 168 1\nF 343 30\n") + Transient},
                      ChannelRow{"F36_5", "F 36 5\n", false, Note5.c_str()},
                      ChannelRow{"F36_5_transient", std::string("F 36 5\n") + Transient, false, Note5.c_str()},
                      // With friction on the side walls the outflow columns
                      // beside them pass on less than their share of the
                      // outlet's area: taken by area, they lost water in
                      // every call and the outlet column tilted across the
                      // channel (34 cm on the channel example).
                      ChannelRow{"F36_5_wall_friction", "F 36 5\nF 70 0\n", false, Note5.c_str()},
                      ChannelRow{"F36_5_wall_friction_transient", std::string("F 36 5\nF 70 0\n") + Transient, false,
                                 Note5.c_str()},
                      // F 36 6 runs only in the time loop of a sediment
                      // computation (steady, or without F 37, it is refused);
                      // a gravel bed that this flow leaves alone.
                      ChannelRow{"F36_6_sediment_loop_transient",
                                 std::string("F 36 6\nF 37 2\nF 11 2.65 -0.047\nS 1 0.05 1.0\nN 0 1 1.0\n") + Transient, false,
                                 Note6.c_str(), false, 0.95, 0, 0, 2.0, "YS"},
                      ChannelRow{"F36_7", "F 36 7\n"}, ChannelRow{"F36_7_transient", std::string("F 36 7\n") + Transient},
                      ChannelRow{"F36_8", "F 36 8\n"}, ChannelRow{"F36_8_transient", std::string("F 36 8\n") + Transient},
                      ChannelRow{"F36_9", "F 36 9\n"}, ChannelRow{"F36_9_transient", std::string("F 36 9\n") + Transient},
                      ChannelRow{"F36_9_solver_stage", "F 36 9\nF 323 1\n", true},
                      // The coarsened pre-solver only speeds the surface up.
                      ChannelRow{"F36_9_solver_stage_coarsened", "F 36 9\nF 323 1\nF 343 1\n", true},
                      ChannelRow{"F36_9_solver_stage_transient", std::string("F 36 9\nF 323 1\n") + Transient, true},
                      ChannelRow{"F36_10", "F 36 10\n"}, ChannelRow{"F36_10_transient", std::string("F 36 10\n") + Transient},
                      ChannelRow{"F36_21", "F 36 21\n"}, ChannelRow{"F36_21_transient", std::string("F 36 21\n") + Transient},
                      // The column step: the level of each column follows its
                      // top pressure, the pressure correction carries the water
                      // the column stores, the outlet is held at the level of
                      // the series.
                      ChannelRow{"F36_50_transient", std::string("F 36 50\n") + Transient, false, "", true},
                      ChannelRow{"F36_30", "F 36 30\n", true},
                      ChannelRow{"F36_30_transient", std::string("F 36 30\n") + Transient, true},
                      ChannelRow{"F323_2", "F 36 2\nF 323 2\n"},
                      // A tenth of the head per call: the 600 steps of the
                      // other rows leave it 5.4 % below the bed slope.
                      ChannelRow{"F323_2_transient", "F 36 2\nF 323 2\nF 33 0.5 5\nK 1 1500 1500\n"},
                      // The surface tracking variants with the boundary rule
                      // that copies the inflow level and holds the outflow
                      // level, and the Strickler value of the bed, which that
                      // rule uses for the slope at the outflow. With a time
                      // step the outlet level comes from a level series, and
                      // all but 13 (which moves by the velocity through the
                      // surface, damped) give every corner a share of it:
                      // equal shares for 11, shares by the flow direction
                      // for the others.
                      ChannelRow{"F36_11", "F 36 11\nF 353 5\n", true},
                      ChannelRow{"F36_12", "F 36 12\nF 353 5\n", true},
                      ChannelRow{"F36_13", "F 36 13\nF 353 5\n", true},
                      ChannelRow{"F36_14", "F 36 14\nF 353 5\n", true},
                      ChannelRow{"F36_15", "F 36 15\nF 353 5\n", true},
                      ChannelRow{"F36_16", "F 36 16\nF 353 5\n", true},
                      ChannelRow{"F36_17", "F 36 17\nF 353 5\n", true},
                      ChannelRow{"F36_18", "F 36 18\nF 353 5\n", true},
                      ChannelRow{"F36_19", "F 36 19\nF 353 5\n", true},
                      ChannelRow{"F36_11_transient", "F 36 11\nF 353 5\nF 179 0 0\n" + std::string(Transient), true, "", true},
                      ChannelRow{"F36_13_transient", "F 36 13\nF 353 5\n" + std::string(Transient), true, "", true},
                      ChannelRow{"F36_12_transient", "F 36 12\n" + EveryCorner + Transient, true, "", true},
                      ChannelRow{"F36_14_transient", "F 36 14\n" + EveryCorner + Transient, true, "", true},
                      ChannelRow{"F36_15_transient", "F 36 15\n" + EveryCorner + Transient, true, "", true},
                      // 16 and 18 move by the top cell's own balance alone:
                      // they see the inflow's share of each face as the flow
                      // gives it (the logarithmic profile of F 202), or the
                      // inflow column's top cell keeps losing level.
                      ChannelRow{"F36_16_transient", "F 36 16\n" + EveryCorner + Transient, true, "", true},
                      ChannelRow{"F36_17_transient", "F 36 17\n" + EveryCorner + Transient, true, "", true},
                      ChannelRow{"F36_18_transient", "F 36 18\n" + EveryCorner + Transient, true, "", true},
                      ChannelRow{"F36_19_transient", "F 36 19\n" + EveryCorner + Transient, true, "", true},
                      // A channel twice as long (40 columns), beyond the reach
                      // of the boundary rule in its middle: a sawtooth of the
                      // point levels that no column mean sees grew there and
                      // the steady run diverged in its first 40 iterations.
                      ChannelRow{"F36_12_40_columns", "F 36 12\nF 353 5\n", true, "", false, 0.95, 40},
                      ChannelRow{"F36_14_40_columns", "F 36 14\nF 353 5\n", true, "", false, 0.95, 40},
                      ChannelRow{"F36_16_40_columns", "F 36 16\nF 353 5\n", true, "", false, 0.95, 40},
                      ChannelRow{"F36_19_40_columns", "F 36 19\nF 353 5\n", true, "", false, 0.95, 40},
                      // 11 and 13, whose change is damped by F 175, on a
                      // channel of 60 columns: without the sawtooth removal
                      // they diverged there (and on 40), and with the removal
                      // and the boundary rules taken whole the short channel
                      // ended 20 % above the bed slope.
                      ChannelRow{"F36_11_60_columns", "F 36 11\nF 353 5\n", true, "", false, 0.95, 60},
                      ChannelRow{"F36_13_60_columns", "F 36 13\nF 353 5\n", true, "", false, 0.95, 60},
                      // The same channel with a time step and shares by the
                      // flow direction: the change the flow carries along
                      // went to the upstream corners, and the runs ended with
                      // 3 to 8 cm across and up to half the bed slope off.
                      // 12 moves each column by the water its sides pass and
                      // keeps the pattern the start leaves beyond the reach
                      // of the boundary rules: it settled this channel only
                      // while the outflow rule laid its reach too steep (the
                      // top cells' velocity), and ends 33 % steep with 9 mm
                      // across with the columns' mean; it says so at the
                      // start (see the notes test below).
                      ChannelRow{"F36_14_40_columns_transient", "F 36 14\n" + EveryCorner + Transient, true, "", true, 0.95, 40},
                      ChannelRow{"F36_15_40_columns_transient", "F 36 15\n" + EveryCorner + Transient, true, "", true, 0.95, 40},
                      ChannelRow{"F36_16_40_columns_transient", "F 36 16\n" + EveryCorner + Transient, true, "", true, 0.95, 40},
                      ChannelRow{"F36_17_40_columns_transient", "F 36 17\n" + EveryCorner + Transient, true, "", true, 0.95, 40},
                      ChannelRow{"F36_18_40_columns_transient", "F 36 18\n" + EveryCorner + Transient, true, "", true, 0.95, 40},
                      ChannelRow{"F36_19_40_columns_transient", "F 36 19\n" + EveryCorner + Transient, true, "", true, 0.95, 40},
                      // Columns of 5 m square, as in the example channel,
                      // with its solver settings (the block correction of the
                      // pressure correction among them). Every variant
                      // diverged in its first four outer iterations: the block
                      // correction moved the top cells that the water-surface
                      // condition holds, and 12 and 14 to 19 took their whole
                      // change over the longer pseudo step.
                      ChannelRow{"F36_11_5m_columns", "F 36 11\n" + ExampleSolver, true, "", false, 0.95, 20, 3, 5.0},
                      ChannelRow{"F36_12_5m_columns", "F 36 12\n" + ExampleSolver, true, "", false, 0.95, 20, 3, 5.0},
                      ChannelRow{"F36_13_5m_columns", "F 36 13\n" + ExampleSolver, true, "", false, 0.95, 20, 3, 5.0},
                      ChannelRow{"F36_14_5m_columns", "F 36 14\n" + ExampleSolver, true, "", false, 0.95, 20, 3, 5.0},
                      ChannelRow{"F36_15_5m_columns", "F 36 15\n" + ExampleSolver, true, "", false, 0.95, 20, 3, 5.0},
                      ChannelRow{"F36_16_5m_columns", "F 36 16\n" + ExampleSolver, true, "", false, 0.95, 20, 3, 5.0},
                      ChannelRow{"F36_17_5m_columns", "F 36 17\n" + ExampleSolver, true, "", false, 0.95, 20, 3, 5.0},
                      ChannelRow{"F36_18_5m_columns", "F 36 18\n" + ExampleSolver, true, "", false, 0.95, 20, 3, 5.0},
                      ChannelRow{"F36_19_5m_columns", "F 36 19\n" + ExampleSolver, true, "", false, 0.95, 20, 3, 5.0},
                      // And on 60 columns, where the boundary rule reaches
                      // neither the middle nor the upper half of the
                      // channel. 15, 17 and 19 settle there more slowly since
                      // the outflow rule takes the columns' mean velocity
                      // (1.5 to 2.2 mm across after 300 s; 15 0.07 mm after
                      // 450 s).
                      ChannelRow{"F36_14_60_columns_transient", "F 36 14\n" + EveryCorner + "F 33 0.5 5\nK 1 1500 1500\n", true, "", true, 0.95, 60},
                      ChannelRow{"F36_15_60_columns_transient", "F 36 15\n" + EveryCorner + "F 33 0.5 5\nK 1 900 900\n", true,
                                 "", true, 0.95, 60},
                      // 16 moves by its top cell's balance alone, and the
                      // surge that starts the run (the inflow into water at
                      // rest) leaves a wave of the levels across the channel
                      // (the points along the walls against those between
                      // them) that dies out slowly: after the 300 s of the
                      // other rows it still stood 4.3 mm across in the lower
                      // third of the channel, after 450 s it is gone.
                      ChannelRow{"F36_16_60_columns_transient", "F 36 16\n" + EveryCorner + "F 33 0.5 5\nK 1 900 900\n", true,
                                 "", true, 0.95, 60},
                      ChannelRow{"F36_17_60_columns_transient", "F 36 17\n" + EveryCorner + "F 33 0.5 5\nK 1 900 900\n", true,
                                 "", true, 0.95, 60},
                      ChannelRow{"F36_18_60_columns_transient", "F 36 18\n" + EveryCorner + Transient, true, "", true, 0.95, 60},
                      ChannelRow{"F36_19_60_columns_transient", "F 36 19\n" + EveryCorner + "F 33 0.5 5\nK 1 900 900\n", true,
                                 "", true, 0.95, 60},
                      // 13 with a time step, beyond the reach of the
                      // boundary rules: left out of the sawtooth removal, a
                      // sawtooth across and along grew until the run
                      // diverged within these 1,500 steps of 0.5 s (on the
                      // example channel after 1,100). It settles more
                      // slowly than the others (it takes the share F 175 of
                      // its change), so the row runs 750 s.
                      ChannelRow{"F36_13_60_columns_transient", "F 36 13\nF 353 5\nF 33 0.5 5\nK 1 1500 1500\n", true, "", true,
                                 0.9, 60},
                      // 11 with a time step and shares by the flow direction:
                      // on the upstream corners its change (the water the top
                      // cell gains, through side faces whose areas come from
                      // the corner levels) grew a sawtooth along the channel
                      // beyond the rules' reach, and the run diverged within
                      // these 750 s (the example channel after 660 s).
                      ChannelRow{"F36_11_60_columns_transient", "F 36 11\nF 353 5\nF 179 0 0\nF 33 0.5 5\nK 1 1500 1500\n", true, "",
                                 true, 0.95, 60},
                      ChannelRow{"F36_11_60_columns_flow_shares_transient", "F 36 11\n" + EveryCorner + "F 33 0.5 5\nK 1 1500 1500\n",
                                 true, "", true, 0.95, 60}),
    [](const ::testing::TestParamInfo<ChannelRow>& info) { return std::string(info.param.name); });

// The reduced channel with friction on its side walls (F 70 0): the water
// along the walls flows slower and the pressure at the outflow columns beside
// them is lower. The held outlet level is then no longer the uniform depth,
// so the figures are compared with those of the default algorithm, which
// takes each level from the pressure relative to the reference point: the
// four-neighbour equations, inline and at the solver stage, give the same
// depth and slope and no step across the channel of 1 mm or more (they left
// 11 mm when the outflow columns beside the reference were held at the
// datum itself).
TEST(SurfaceAlgorithms, FourNeighbourEquationsKeepTheSurfaceLevelAcrossAChannelWithWallFriction) {
    const struct {
        const char* name;
        const char* options;
    } rows[] = {{"F 36 2", "F 36 2\n"}, {"F 36 4", "F 36 4\n"}, {"F 36 4, F 323 1", "F 36 4\nF 323 1\n"}};
    ChannelFigures reference;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CaseDir dir;
        SlopedChannel channel = reducedChannel(std::string(row.options) + "F 70 0\n");
        writeSlopedChannel(dir, channel);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.output << dir.read("zidido");
        const ChannelFigures f = measureChannel(readSurface(dir), channel.length);
        std::printf("%s with side-wall friction: depth %.4f m, slope %.6f, spread across %.5f m\n", row.name, f.depth,
                    f.slope, f.spread);
        ASSERT_TRUE(std::isfinite(f.depth) && std::isfinite(f.slope)) << dir.read("zidido");
        EXPECT_LT(f.spread, 0.001);
        if (!std::isfinite(reference.depth)) {
            reference = f;
            continue;
        }
        EXPECT_NEAR(f.depth / reference.depth, 1.0, 0.01);
        EXPECT_NEAR(f.slope / reference.slope, 1.0, 0.05);
    }
}

// The largest level difference across the cross-sections between x0 and x1.
double spreadBetween(const Surface& s, double x0, double x1) {
    std::map<long, std::pair<double, double>> range;  // x in mm -> lowest and highest level
    for (const auto& [key, bedAndLevel] : s.columns) {
        const double x = key.first / 1000.0;
        if (x < x0 || x > x1) continue;
        auto [it, added] = range.try_emplace(key.first, bedAndLevel.second, bedAndLevel.second);
        if (!added)
            it->second = {std::min(it->second.first, bedAndLevel.second), std::max(it->second.second, bedAndLevel.second)};
    }
    double spread = range.empty() ? NAN : 0.0;
    for (const auto& [x, lowHigh] : range) spread = std::max(spread, lowHigh.second - lowHigh.first);
    return spread;
}

// The tracking variants with a time step on the reduced channel made five
// columns of 5 m wide, with friction on its side walls: the top cells beside
// the walls run slower, and the outflow rule sloped the nine points behind
// each outlet corner (18 m here) by the friction slope of its own face's top
// cell, which laid the levels along the walls up to 2 to 3.4 mm below those
// between them over the second half of the channel. What stays, the last
// few metres before the outlet, is the flow's along the rough walls (up to
// 1 mm), and the first 15 m, where the flow enters the channel evenly across
// and slows down along the walls, stand up to 3 mm higher at the walls with
// every algorithm. The depth is compared with that of the default algorithm
// under the same friction and time step. 11 and 16 take the Strickler value
// of the held depth (refused without W 1 with a time step).
TEST(SurfaceAlgorithms, TrackingWithATimeStepKeepsTheSurfaceLevelAcrossTheOutflowReachWithWallFriction) {
    const struct {
        const char* name;
        std::string options;
    } rows[] = {{"F 36 2", "F 36 2\n"},
                {"F 36 11", "F 36 11\nF 353 5\nF 179 0 0\n"},
                {"F 36 14", "F 36 14\n" + EveryCorner},
                {"F 36 16", "F 36 16\n" + EveryCorner},
                {"F 36 12", "F 36 12\n" + EveryCorner}};
    double referenceDepth = NAN;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CaseDir dir;
        SlopedChannel channel = reducedChannel(row.options + Transient + "F 70 0\n");
        channel.discharge *= 25.0 / channel.width;
        channel.columnsJ = 5;
        channel.width = 25.0;
        if (std::string(row.name) == "F 36 11" || std::string(row.name) == "F 36 16")
            channel.extra += matchingStrickler(channel);
        writeSlopedChannel(dir, channel);
        char series[80];
        std::snprintf(series, sizeof series, "H 0 -1 %.6f\n", channel.outletLevel);
        dir.write("timei", series);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(ranToItsEnd(run, dir), "");
        const Surface surface = readSurface(dir);
        const ChannelFigures f = measureChannel(surface, channel.length);
        const double outflowReach = spreadBetween(surface, 0.5 * channel.length, 0.85 * channel.length);
        std::printf("%s with side-wall friction and a time step: depth %.4f m, slope %.6f, spread across %.5f m "
                    "between the middle and 85 %% of the length\n",
                    row.name, f.depth, f.slope, outflowReach);
        ASSERT_TRUE(std::isfinite(f.depth) && std::isfinite(outflowReach)) << dir.read("zidido");
        EXPECT_LT(outflowReach, 0.001);
        if (std::isnan(referenceDepth)) referenceDepth = f.depth;
        EXPECT_NEAR(f.depth / referenceDepth, 1.0, 0.02);
    }
}

// The tracking variants, in a steady run on a channel of 20 x 5 columns of
// 5 m with friction on its side walls and the example channel's solver
// settings. Leaving by area, the outflow forces the section's mean velocity
// on the slow flow along the walls, whose pressure falls in the outflow
// column; the top cells there lose water through the surface and the levels
// beside the walls sink (18 to 20 mm in the last 5 m of the example channel). Their outflow group leaves by the
// zero-gradient condition unless F 263 says otherwise; the by-area rows show
// that the figure tells the two apart. The wall friction lowers the normal
// depth below the held outlet level, so the depth and slope are compared with
// those of the default algorithm on the same channel.
TEST(SurfaceAlgorithms, SteadyTrackingKeepsTheLevelAcrossTheOutletAlongRoughWalls) {
    const struct {
        const char* name;
        std::string options;
        bool byArea = false;
    } rows[] = {{"F 36 2", "F 36 2\n"},
                {"F 36 11", "F 36 11\n" + ExampleSolver},
                {"F 36 15", "F 36 15\n" + ExampleSolver},
                {"F 36 16", "F 36 16\n" + ExampleSolver},
                {"F 36 17", "F 36 17\n" + ExampleSolver},
                {"F 36 12", "F 36 12\n" + ExampleSolver},
                {"F 36 13", "F 36 13\n" + ExampleSolver},
                {"F 36 18", "F 36 18\n" + ExampleSolver},
                {"F 36 19", "F 36 19\n" + ExampleSolver},
                {"F 36 16 leaving by area", "F 36 16\n" + ExampleSolver + "F 263 2 0\n", true},
                {"F 36 19 leaving by area", "F 36 19\n" + ExampleSolver + "F 263 2 0\n", true}};
    double referenceDepth = NAN, referenceSlope = NAN;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CaseDir dir;
        SlopedChannel channel = reducedChannel(row.options + "F 70 0\n");
        channel.columnsI = 20;
        channel.length = 100.0;
        channel.discharge *= 25.0 / channel.width;
        channel.columnsJ = 5;
        channel.width = 25.0;
        writeSlopedChannel(dir, channel);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(ranToItsEnd(run, dir), "");
        const Surface surface = readSurface(dir);
        const ChannelFigures f = measureChannel(surface, channel.length);
        // The outlet section itself is held level: the last section before it.
        const double lastColumn = spreadBetween(surface, channel.length - 6.0, channel.length - 4.0);
        const double reach = spreadBetween(surface, 0.2 * channel.length, channel.length - 4.0);
        std::printf("%s, steady, with side-wall friction: depth %.4f m, slope %.6f (bed %.6f), spread across %.5f m "
                    "5 m before the outlet, %.5f m from 20 m on\n",
                    row.name, f.depth, f.slope, channel.slope, lastColumn, reach);
        ASSERT_TRUE(std::isfinite(f.depth) && std::isfinite(lastColumn)) << dir.read("zidido");
        if (std::isnan(referenceDepth)) referenceDepth = f.depth, referenceSlope = f.slope;
        if (row.byArea) {
            EXPECT_GT(lastColumn, 0.002);
            continue;
        }
        EXPECT_LT(lastColumn, 0.001);
        EXPECT_LT(reach, 0.001);
        EXPECT_NEAR(f.depth / referenceDepth, 1.0, 0.02);
        EXPECT_NEAR(f.slope / referenceSlope, 1.0, 0.05);
    }
}

// The largest vertical velocity at the grid points of "ParaView3U.vtk" between
// x0 and x1, and the residuals of the last iteration the log reports.
double steepestVerticalVelocity(const CaseDir& dir, double x0, double x1) {
    std::istringstream vtk(dir.read("ParaView3U.vtk"));
    std::string word;
    std::vector<double> xs;
    double steepest = -1.0;
    while (vtk >> word) {
        if (word == "POINTS") {
            int n = 0;
            vtk >> n >> word;
            xs.resize(static_cast<size_t>(n));
            for (double& x : xs) {
                double y = 0, z = 0;
                vtk >> x >> y >> z;
            }
        } else if (word == "VECTORS") {
            vtk >> word >> word;
            for (double x : xs) {
                double u = 0, v = 0, w = 0;
                vtk >> u >> v >> w;
                if (x >= x0 && x <= x1) steepest = std::max(steepest, std::fabs(w));
            }
            break;
        }
    }
    return steepest;
}
std::vector<double> lastResiduals(const CaseDir& dir) {
    std::istringstream log(dir.read("zidido"));
    std::string line, last;
    while (std::getline(log, line))
        if (line.find("Resid:") != std::string::npos) last = line;
    std::istringstream values(last.substr(last.find("Resid:") + 6));
    std::vector<double> r;
    for (double v = 0; values >> v;) r.push_back(v);
    return r;
}

// 18 moves a column by its top cell's balance with the water through the
// bottom face counted at most up to what the cell's sides pass. Started from
// rest, the inflow surges through water that barely moves sideways, and the
// bound holds back the rise of most columns. Bounded only upwards (a falling
// water taken whole), the channel below, 100 m by 20 m in columns of 5 m and
// ten cells deep with rough walls, the example channel's slope, roughness and
// solver settings, kept a jet into the bed near the inflow (0.34 m/s at a bed
// point, the k and epsilon residuals at 0.7 and 64 after 300 s) where 16, the
// same balance unbounded, settles. A uniform channel has no vertical flow to
// speak of: the reference is a tenth of the mean velocity, about 1 m/s, and a
// flow that settled has small residuals. 16 takes the W 1 of the example
// channel's depth (1 m2/s, as here; refused without it with a time step).
TEST(SurfaceAlgorithms, TrackingBalanceWithABoundedBottomFaceSettlesAfterAStartFromRest) {
    for (const char* f36 : {"16", "18"}) {
        SCOPED_TRACE(std::string("F 36 ") + f36);
        CaseDir dir;
        const std::string strickler = std::string(f36) == "16" ? "W 1 38.35 20.0 11.0\n" : "";
        const SlopedChannel channel = roughWalledReach(std::string("F 36 ") + f36 + "\n" + EveryCorner +
                                                       ExampleSolverOnly + "F 33 0.5 5\nK 1 600 600\n" + strickler);
        writeSlopedChannel(dir, channel);
        dir.write("timei", "H 0 -1 11.0\n");
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(ranToItsEnd(run, dir), "");
        const double w = steepestVerticalVelocity(dir, 0.1 * channel.length, 0.9 * channel.length);
        const std::vector<double> r = lastResiduals(dir);
        ASSERT_EQ(r.size(), 6u) << dir.read("zidido");
        std::printf("F 36 %s from rest: largest vertical velocity %.3g m/s, k and epsilon residuals %.3g %.3g\n", f36,
                    w, r[4], r[5]);
        EXPECT_GE(w, 0.0);
        EXPECT_LT(w, 0.1);
        EXPECT_LT(r[4], 0.1);
        EXPECT_LT(r[5], 0.1);
    }
}

// The cells of "result.end" in columns from the bed up, each with its centre
// level (the mean of its eight corners in "ParaView3U.vtk"), its vertical
// velocity and its pressure. The cells of a column are numbered from the bed
// up, so a cell no higher than the one before starts the next column.
struct ColumnCell {
    double z, w, p;
};
std::vector<std::vector<ColumnCell>> cellColumns(const CaseDir& dir) {
    std::istringstream vtk(dir.read("ParaView3U.vtk"));
    std::string word;
    std::vector<double> pointZ, centreZ;
    while (vtk >> word) {
        if (word == "POINTS") {
            int n = 0;
            vtk >> n >> word;
            pointZ.resize(static_cast<size_t>(n));
            for (double& z : pointZ) {
                double x = 0, y = 0;
                vtk >> x >> y >> z;
            }
        } else if (word == "CELLS") {
            int n = 0, size = 0;
            vtk >> n >> size;
            centreZ.resize(static_cast<size_t>(n));
            for (double& z : centreZ) {
                int corners = 0;
                vtk >> corners;
                double sum = 0.0;
                for (int k = 0; k < corners; ++k) {
                    size_t point = 0;
                    vtk >> point;
                    sum += point < pointZ.size() ? pointZ[point] : NAN;
                }
                z = sum / corners;
            }
            break;
        }
    }
    std::istringstream result(dir.read("result.end"));
    std::string line;
    std::vector<std::vector<ColumnCell>> columns;
    while (std::getline(result, line)) {
        int c = 0;
        double u = 0, v = 0, w = 0, k = 0, e = 0, p = 0;
        if (std::sscanf(line.c_str(), "C %d %lf %lf %lf %lf %lf %lf", &c, &u, &v, &w, &k, &e, &p) != 7) continue;
        const double z = c >= 1 && c <= static_cast<int>(centreZ.size()) ? centreZ[static_cast<size_t>(c - 1)] : NAN;
        if (columns.empty() || !(z > columns.back().back().z)) columns.emplace_back();
        columns.back().push_back({z, w, p});
    }
    return columns;
}

// 16 and 18 with a time step on channels 15 m wide (three columns of 5 m),
// 20 and 30 columns long, about ten cells deep, with rough walls (as the
// channel above). Where the grid ends a layer over the falling bed, the cells
// of a column differ in height: a wedge about half as tall as the 0.1 m cells
// around it. With the weight of the water in the pressure (F 181 1, which
// these variants set) the W equation of a cell between two others weighed
// its own height of water against a pressure difference that spans half the
// distance between the centres above and below: the wedge was pushed up, the
// cells beside it down, and a jet alternating from cell to cell up the
// column stood in the bottom cells to the end (18 on 20 columns: 0.68 m/s
// down in the bed cell, the pressure falling by only 68 % of the hydrostatic
// step and the epsilon residual at 37; 16 on 30 columns: 0.10 m/s and 78 %).
// Uniform flow has no such structure: the vertical velocity changes smoothly
// up each column and the pressure is hydrostatic. 16 takes the W 1 of the
// example channel's depth (1 m2/s, as here; refused without it with a time
// step).
TEST(SurfaceAlgorithms, TrackingWithATimeStepKeepsNoVerticalJetBesideAnEndingLayer) {
    const struct {
        const char* f36;
        int columnsI;
    } rows[] = {{"16", 20}, {"18", 20}, {"16", 30}, {"18", 30}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("F 36 ") + row.f36 + ", " + std::to_string(row.columnsI) + " columns");
        CaseDir dir;
        // The surge that starts the run dies out more slowly on the longer
        // channel since the outflow rule takes the columns' mean velocity:
        // 16 still carried it after 300 s (0.06 m/s alternating), not after
        // 450 s (0.002 m/s).
        const std::string steps = row.columnsI > 20 ? "K 1 900 900\n" : "K 1 600 600\n";
        SlopedChannel channel;
        channel.columnsI = row.columnsI;
        channel.columnsJ = 3;
        channel.length = 5.0 * row.columnsI;
        channel.width = 15.0;
        channel.slope = 0.00068;
        channel.discharge = 15.0;
        channel.letters = "YWM";
        channel.extra = std::string("F 36 ") + row.f36 + "\nF 70 0\nF 24 0\nF 329 1 0 0 0 0 1 1\n" + EveryCorner +
                        ExampleSolverOnly + "F 33 0.5 5\n" + steps;
        if (std::string(row.f36) == "16") channel.extra += "W 1 38.35 15.0 11.0\n";
        writeSlopedChannel(dir, channel);
        dir.write("timei", "H 0 -1 11.0\n");
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(ranToItsEnd(run, dir), "");
        const std::vector<std::vector<ColumnCell>> columns = cellColumns(dir);
        ASSERT_EQ(columns.size(), 3u * row.columnsI);
        // The alternating part of the vertical velocity (its second
        // difference up the column) and the pressure difference between
        // neighbouring cells against the weight of the water between their
        // centres.
        double alternating = 0.0, offHydrostatic = 0.0;
        for (const std::vector<ColumnCell>& column : columns) {
            ASSERT_GE(column.size(), 3u);
            for (size_t k = 1; k + 1 < column.size(); ++k)
                alternating =
                    std::max(alternating, std::fabs(column[k - 1].w - 2.0 * column[k].w + column[k + 1].w));
            for (size_t k = 0; k + 1 < column.size(); ++k) {
                const double weight = 9810.0 * (column[k + 1].z - column[k].z);
                offHydrostatic =
                    std::max(offHydrostatic, std::fabs((column[k].p - column[k + 1].p) / weight - 1.0));
            }
        }
        std::printf("F 36 %s, %d columns: alternating vertical velocity %.3g m/s, pressure off hydrostatic by "
                    "%.3g\n",
                    row.f36, row.columnsI, alternating, offHydrostatic);
        EXPECT_LT(alternating, 0.02);
        EXPECT_LT(offHydrostatic, 0.03);
    }
}

// In a steady run the tracking variants move each column by what its top
// cell gains or loses, and the run converges only when no top cell passes
// water through the surface. Behind a zero-gradient outflow the outflow rule
// relaxed nine points behind every outlet corner towards a straight line
// while the column steps moved the same points towards the flow's own
// surface, and the two pulls settled against each other: the top cells of
// the outflow reach and of the outflow column kept passing water, and the
// continuity residual (the sum of those defects over the discharge) stood
// at 0.14 to 0.18 on the channel below, 100 m by 20 m in columns of 5 m with
// rough side walls, after 5,000 outer iterations, the depth 0.85 % and the
// slope 4 % below those of F 36 2 on the same channel, which converges and
// is the reference here. The inflow rule, which copied the inflow levels
// from the first inner point and smoothed nine points behind them, did the
// same at the other end.
TEST(SurfaceAlgorithms, SteadyTrackingLeavesTheBoundaryReachesNoWaterToPassThroughTheSurface) {
    const struct {
        const char* name;
        std::string options;
    } rows[] = {{"F 36 2", "F 36 2\n"},
                {"F 36 11", "F 36 11\n" + ExampleSolver},
                {"F 36 16", "F 36 16\n" + ExampleSolver},
                {"F 36 12, zero-gradient outflow", "F 36 12\nF 263 2 1\n" + ExampleSolver},
                {"F 36 19, zero-gradient outflow", "F 36 19\nF 263 2 1\n" + ExampleSolver}};
    double referenceDepth = NAN, referenceSlope = NAN;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CaseDir dir;
        const SlopedChannel channel = roughWalledReach(row.options + "K 1 5000 5000\n");
        writeSlopedChannel(dir, channel);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(ranToItsEnd(run, dir), "");
        const ChannelFigures f = measureChannel(readSurface(dir), channel.length);
        const std::vector<double> r = lastResiduals(dir);
        ASSERT_EQ(r.size(), 6u) << dir.read("zidido");
        std::printf("%s, steady: depth %.4f m, slope %.6f (bed %.6f), spread across %.5f m, continuity residual "
                    "%.3g\n",
                    row.name, f.depth, f.slope, channel.slope, f.spread, r[3]);
        ASSERT_TRUE(std::isfinite(f.depth) && std::isfinite(f.slope)) << dir.read("zidido");
        if (std::isnan(referenceDepth)) {
            referenceDepth = f.depth, referenceSlope = f.slope;
            continue;
        }
        EXPECT_LT(r[3], 0.06);
        EXPECT_NEAR(f.depth / referenceDepth, 1.0, 0.003);
        EXPECT_NEAR(f.slope / referenceSlope, 1.0, 0.02);
        EXPECT_LT(f.spread, 0.001);
    }
}

// The discharge through each cross-section x = const of the grid points in
// "ParaView3U.vtk": the point velocities along x integrated over the depth
// and the width by the trapezoidal rule (m3/s), from the first section to
// the last.
std::vector<double> sectionDischarges(const CaseDir& dir) {
    std::istringstream vtk(dir.read("ParaView3U.vtk"));
    std::string word;
    std::vector<std::array<double, 4>> points;  // x, y, z, u
    while (vtk >> word) {
        if (word == "POINTS") {
            int n = 0;
            vtk >> n >> word;
            points.resize(static_cast<size_t>(n));
            for (auto& p : points) vtk >> p[0] >> p[1] >> p[2];
        } else if (word == "VECTORS") {
            vtk >> word >> word;
            for (auto& p : points) {
                double v = 0, w = 0;
                vtk >> p[3] >> v >> w;
            }
            break;
        }
    }
    std::map<long, std::map<long, std::vector<std::pair<double, double>>>> sections;  // x -> y -> (z, u)
    for (const auto& p : points)
        sections[std::lround(1000.0 * p[0])][std::lround(1000.0 * p[1])].push_back({p[2], p[3]});
    std::vector<double> q;
    for (auto& [x, columns] : sections) {
        std::vector<std::pair<double, double>> perWidth;  // (y, depth-integrated u)
        for (auto& [y, column] : columns) {
            std::sort(column.begin(), column.end());
            double sum = 0.0;
            for (size_t k = 0; k + 1 < column.size(); ++k)
                sum += 0.5 * (column[k].second + column[k + 1].second) * (column[k + 1].first - column[k].first);
            perWidth.push_back({y / 1000.0, sum});
        }
        double total = 0.0;
        for (size_t k = 0; k + 1 < perWidth.size(); ++k)
            total += 0.5 * (perWidth[k].second + perWidth[k + 1].second) * (perWidth[k + 1].first - perWidth[k].first);
        q.push_back(total);
    }
    return q;
}

// Every section of "ParaView3U.vtk" but the two at the ends, which hold the
// boundary values of the point velocities, carries the discharge within 1 %.
std::vector<double> expectInnerSectionsCarry(const CaseDir& dir, double discharge) {
    std::vector<double> q = sectionDischarges(dir);
    EXPECT_GT(q.size(), 10u);
    for (size_t k = 1; k + 1 < q.size(); ++k) EXPECT_NEAR(q[k], discharge, 0.01 * discharge) << k;
    return q;
}

// The velocities of the cells in "result.end", by cell number.
std::map<int, std::array<double, 3>> cellVelocities(const CaseDir& dir) {
    std::istringstream result(dir.read("result.end"));
    std::string line;
    std::map<int, std::array<double, 3>> cells;
    while (std::getline(result, line)) {
        int c = 0;
        double u = 0, v = 0, w = 0;
        if (std::sscanf(line.c_str(), "C %d %lf %lf %lf", &c, &u, &v, &w) == 4) cells[c] = {u, v, w};
    }
    return cells;
}

// 11 and 13 with a time step move a column by the share F 175 of its change,
// while the boundary rules relax up to nine points behind every inflow and
// outflow corner towards their own lines. Taken whole against the damped
// column steps, the rules held the levels of their reach where the flow
// wanted others, and the top cells there passed water through the surface in
// every step: the sections between the reaches carried 1.5 % less than the
// inflow on the narrow channel, and 13 on the wide one diverged (on the
// example channel, whose outflow by area keeps the rules whole, the middle
// carries 3.5 % less and the surface there ends 6 % below the bed slope). The
// channels have rough side walls, the Strickler value of the held depth (with
// a time step 11 and 13 are refused without W 1) and the zero-gradient
// outflow; 40
// columns of 2 m, so that the sections from 30 to 50 m lie beyond both
// reaches.
TEST(SurfaceAlgorithms, DampedTrackingWithATimeStepCarriesTheInflowBetweenTheBoundaryRulesReaches) {
    const struct {
        const char* name;
        std::string options;
        double width;  // m, in columns of 2 m (6 m) or 5 m (25 m)
    } rows[] = {{"F 36 11, 6 m wide", "F 36 11\nF 353 5\nF 179 0 0\n", 6.0},
                {"F 36 11, 25 m wide", "F 36 11\nF 353 5\nF 179 0 0\n", 25.0},
                {"F 36 13, 25 m wide", "F 36 13\nF 353 5\n", 25.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CaseDir dir;
        SlopedChannel channel = reducedChannel(row.options + "F 33 0.5 5\nK 1 1200 1200\nF 70 0\nF 263 2 1\n");
        channel.columnsI = 40;
        channel.length = 80.0;
        if (row.width > channel.width) {
            channel.discharge *= row.width / channel.width;
            channel.columnsJ = 5;
            channel.width = row.width;
        }
        channel.extra += matchingStrickler(channel);
        writeSlopedChannel(dir, channel);
        char series[80];
        std::snprintf(series, sizeof series, "H 0 -1 %.6f\n", channel.outletLevel);
        dir.write("timei", series);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(ranToItsEnd(run, dir), "");
        const std::vector<double> q = sectionDischarges(dir);
        ASSERT_EQ(q.size(), 41u);
        const auto middle = std::minmax_element(q.begin() + 15, q.end() - 15);
        std::printf("%s with a time step: sections x 30-50 m carry %.3f to %.3f m3/s of %.3f\n", row.name,
                    *middle.first, *middle.second, channel.discharge);
        for (size_t k = 15; k + 15 < q.size(); ++k) EXPECT_NEAR(q[k], channel.discharge, 0.01 * channel.discharge) << k;
    }
}

// The mean water level of each line of points across the channel, by x.
std::map<long, double> meanLevelsAlongX(const Surface& s) {
    std::map<long, std::pair<double, int>> sums;  // x -> (sum of levels, points)
    for (const auto& [key, bedAndLevel] : s.columns) {
        sums[key.first].first += bedAndLevel.second;
        sums[key.first].second += 1;
    }
    std::map<long, double> means;
    for (const auto& [x, sum] : sums) means[x] = sum.first / sum.second;
    return means;
}

// The column step with a time step on the reduced channel: once settled,
// every cross-section carries the inflow, and the outlet column stands at the
// level of the series (the mean of its corner levels), also when the series
// holds it 5 cm above the level the run starts from and the channel has to
// fill up to it; without a series at the level it starts with (the flat
// start surface at the outlet level).
TEST(SurfaceAlgorithms, ColumnStepCarriesTheInflowAndHoldsTheOutletAtTheSeriesLevel) {
    const struct {
        double raise;
        bool series;
    } rows[] = {{0.0, true}, {0.05, true}, {0.0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.raise) + (row.series ? " with a series" : " without a series"));
        CaseDir dir;
        const SlopedChannel channel = reducedChannel(std::string("F 36 50\n") + Transient);
        writeSlopedChannel(dir, channel);
        const double held = channel.outletLevel + row.raise;
        char series[80];
        std::snprintf(series, sizeof series, "H 0 -1 %.6f\n", held);
        if (row.series) dir.write("timei", series);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.output << dir.read("zidido");
        const std::vector<double> q = expectInnerSectionsCarry(dir, channel.discharge);
        ASSERT_GT(q.size(), 10u);
        // The outlet column lies between the last two sections of points.
        const Surface s = readSurface(dir);
        const std::map<long, double> sections = meanLevelsAlongX(s);
        ASSERT_GE(sections.size(), 2u);
        const auto last = std::prev(sections.end()), before = std::prev(last);
        const double outlet = 0.5 * (last->second + before->second);
        std::printf("column step, outlet held at %.4f m: outlet column at %.4f m, sections carry %.3f to %.3f m3/s\n",
                    held, outlet, *std::min_element(q.begin() + 1, q.end() - 1),
                    *std::max_element(q.begin() + 1, q.end() - 1));
        EXPECT_NEAR(outlet, held, 0.001);
    }
}

// Every algorithm that moves the surface with a time step takes the outlet
// level of the series: the reduced channel starts at its own outlet level
// and the series holds the outlet 5 cm above it, so the channel has to fill
// up to it. F 36 21 held no row of its own without the outflow group as the
// datum (G 6 value 3) and kept the level it started with (the example channel
// started 0.3 m low stayed there, twice as steep as its bed).
TEST(SurfaceAlgorithms, EveryAlgorithmWithATimeStepTakesTheOutletLevelOfTheSeries) {
    const struct {
        const char* name;
        const char* options;
    } rows[] = {{"F 36 2", "F 36 2\n"}, {"F 36 4", "F 36 4\n"}, {"F 36 7", "F 36 7\n"},
                {"F 36 8", "F 36 8\n"}, {"F 36 21", "F 36 21\n"}, {"F 36 50", "F 36 50\n"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CaseDir dir;
        const SlopedChannel channel = reducedChannel(std::string(row.options) + Transient);
        writeSlopedChannel(dir, channel);
        const double held = channel.outletLevel + 0.05;
        char series[80];
        std::snprintf(series, sizeof series, "H 0 -1 %.6f\n", held);
        dir.write("timei", series);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        // 4, 7, 8 and 21 read the levels from the pressure and keep no water
        // balance with a time step (said at their start): the balance
        // weighed after every step may end them with 2 (8: 24 m3 lost by
        // 12 s, 1.1 % of the 2,160 m3 the run passed); the outlet level their
        // files hold is what is weighed here.
        const bool keepsWater = std::string(row.options).find("F 36 2\n") == 0 ||
                                std::string(row.options).find("F 36 50\n") == 0;
        if (keepsWater || run.exitCode != 2 ||
            dir.read("zidido").find("End check after letter W: the water balance does not close") == std::string::npos) {
            ASSERT_EQ(run.exitCode, 0) << run.output << dir.read("zidido");
        }
        // The mean level of the last line of points, across the channel.
        const Surface s = readSurface(dir);
        const std::map<long, double> sections = meanLevelsAlongX(s);
        ASSERT_GE(sections.size(), 2u);
        const auto last = std::prev(sections.end());
        const double outlet = last->second;
        const ChannelFigures f = measureChannel(s, channel.length);
        std::printf("%s with a time step, outlet held at %.4f m: outlet line at %.4f m, depth %.4f m, slope %.6f "
                    "(bed %.6f)\n",
                    row.name, held, outlet, f.depth, f.slope, channel.slope);
        EXPECT_NEAR(outlet, held, 0.002);
        // The channel filled up to it: the level held at the outlet is no
        // step at the end of a surface that kept its start.
        EXPECT_NEAR(f.depth, held - channel.outletBed, 0.02);
    }
}

// The level rows of F 36 4, 7, 8 and 21 move columns, and each grid point
// takes the mean change of the columns around it: a pattern alternating from
// point to point along the channel is seen by no column. From an uneven start
// the settling columns built one up, largest at the inflow (the example
// channel from a start 5 cm higher above x 100 m: 34 mm at the inlet, steady
// runs that never converged). Each algorithm from a start with a step, and
// from one with a sine along the channel, ends where it ends from the flat
// start, point for point, as F 36 2 does. (The reference column at the outlet
// keeps its start level as the datum, so both starts leave it alone.)
TEST(SurfaceAlgorithms, LevelRowsForgetAnUnevenStart) {
    const struct {
        const char* name;
        std::function<double(double x, double level)> start;
    } starts[] = {{"5 cm step at half the length", [](double x, double z) { return x < 20.0 ? z + 0.05 : z; }},
                  {"sine of 2 cm, 10 m long, up to x 30 m",
                   [](double x, double z) { return x < 30.0 ? z + 0.02 * std::sin(2.0 * M_PI * x / 10.0) : z; }}};
    const char* algorithms[] = {"F 36 4\n", "F 36 7\n", "F 36 8\n", "F 36 21\n", "F 36 4\nF 33 0.5 5\nK 1 300 300\n"};
    for (const char* options : algorithms) {
        SCOPED_TRACE(options);
        auto run = [&](const std::function<double(double, double)>* start) {
            CaseDir dir;
            const SlopedChannel channel = reducedChannel(options);
            writeSlopedChannel(dir, channel);
            if (start) {
                std::istringstream rows(dir.read("koosurf"));
                std::string koosurf;
                int i = 0, j = 0;
                double x = 0, y = 0, zb = 0, zs = 0;
                char line[200];
                while (rows >> i >> j >> x >> y >> zb >> zs) {
                    std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, x, y, zb, (*start)(x, zs));
                    koosurf += line;
                }
                dir.write("koosurf", koosurf);
            }
            const ProgramRun ran = runProgram(FLOXA3_BATCH_PATH, dir.path());
            const bool steady = std::string(options).find("F 33") == std::string::npos;
            // With a time step 4 reads the levels from the pressure and keeps
            // no water balance (said at its start): the balance weighed after
            // every step ends it with 2, and its files still hold the surface
            // compared here.
            EXPECT_EQ(ran.exitCode, steady ? 0 : 2) << ran.output << dir.read("zidido");
            if (steady) {
                EXPECT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");
            }
            return readSurface(dir);
        };
        const Surface flat = run(nullptr);
        for (const auto& start : starts) {
            SCOPED_TRACE(start.name);
            const Surface uneven = run(&start.start);
            ASSERT_EQ(uneven.columns.size(), flat.columns.size());
            double largest = 0.0, atX = 0.0;
            for (const auto& [key, bedAndLevel] : uneven.columns) {
                const double d = std::fabs(bedAndLevel.second - flat.columns.at(key).second);
                if (d > largest) {
                    largest = d;
                    atX = key.first / 1000.0;
                }
            }
            std::printf("%.*s from a %s: levels within %.2f mm of the flat start's (largest at x %.0f m)\n",
                        static_cast<int>(std::string(options).find('\n')), options, start.name, 1000.0 * largest, atX);
            EXPECT_LT(largest, 0.001);
        }
    }
}

// The weight of the water in the pressure (F 181 1) under a rigid lid: the
// water-surface condition of the pressure correction let the inflow out
// through the lid (the channel example diverged in its second outer
// iteration). Every cell keeps its continuity now, the pressure holds its
// weight and the flow is the one without it: each cross-section carries the
// inflow, and every velocity agrees with the run without the weight.
TEST(WeightOfTheWater, RigidLidChannelCarriesTheFlowOfTheRunWithoutIt) {
    std::map<int, std::array<double, 3>> without;
    for (const char* weight : {"F 181 0\n", "F 181 1\n"}) {
        SCOPED_TRACE(weight);
        CaseDir dir;
        const SlopedChannel channel = reducedChannel(std::string("F 36 0\n") + weight);
        writeSlopedChannel(dir, channel);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.output << dir.read("zidido");
        expectInnerSectionsCarry(dir, channel.discharge);
        const auto cells = cellVelocities(dir);
        ASSERT_FALSE(cells.empty());
        if (without.empty()) {
            without = cells;
            continue;
        }
        ASSERT_EQ(cells.size(), without.size());
        double largest = 0.0;
        for (const auto& [c, v] : cells)
            for (int k = 0; k < 3; ++k) largest = std::max(largest, std::fabs(v[k] - without.at(c)[k]));
        std::printf("rigid lid with the weight of the water: velocities within %.3g m/s of the run without it\n", largest);
        EXPECT_LT(largest, 1e-6);
    }
}

// --- The lake at rest -----------------------------------------------------------

struct LakeRow {
    const char* name;
    const char* options;
    const char* letters = "YWM";  // F 2; "YS" for the algorithms run in the time loop of a sediment computation
    bool flatBed = false;         // a level bed instead of the uneven one
};

// A closed basin of 6 x 4 columns of 1 m over an uneven bed (a 2 % slope with
// bumps of 5 cm: depths from 1.8 to 2 m), the water level at 3 m and no
// discharge group, run by the batch program for 1000 time steps of 1 s with a
// surface computation in each and a constant eddy viscosity (still water has
// no turbulence to scale). The bumps bend the grid lines in every direction.
constexpr int LakeColumnsI = 6, LakeColumnsJ = 4;
constexpr double LakeLevel = 3.0;

void writeLake(CaseDir& dir, const std::string& options, const std::string& letters, bool flatBed = false) {
    std::string koosurf;
    char line[200];
    for (int i = 1; i <= LakeColumnsI + 1; ++i)
        for (int j = 1; j <= LakeColumnsJ + 1; ++j) {
            const double x = i - 1.0, y = j - 1.0;
            const double bed = flatBed ? 1.0 : 1.0 + 0.05 * std::sin(0.9 * x) * std::cos(1.1 * y) + 0.02 * x;
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, x, y, bed, LakeLevel);
            koosurf += line;
        }
    dir.write("koosurf", koosurf);
    std::snprintf(line, sizeof line, "G 1 %d %d 5 1\nF 91 %d 2\n", LakeColumnsI + 3, LakeColumnsJ + 3,
                  LakeColumnsI + 1);
    dir.write("control", std::string("T lake at rest\n") + line +
                             "F 64 11\nF 65 20000 60000 30000 100 100\nF 24 6\nF 105 1\nG 6 0 0 0 0.2 0.01\n"
                             "F 33 1 5\nK 1 1000 1000\nF 329 1 0 0 0 0 1 1\n" +
                             options + "F 2 " + letters + "\n");
}

class SurfaceAlgorithmLake : public ::testing::TestWithParam<LakeRow> {};

// Every surface algorithm keeps the lake level within 1 mm.
TEST_P(SurfaceAlgorithmLake, KeepsALakeAtRestLevel) {
    const LakeRow& row = GetParam();
    CaseDir dir;
    writeLake(dir, row.options, row.letters, row.flatBed);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output << dir.read("zidido");
    const Surface s = readSurface(dir);
    ASSERT_EQ(s.columns.size(), static_cast<size_t>((LakeColumnsI + 1) * (LakeColumnsJ + 1)));
    double worst = 0.0;
    for (const auto& [xy, bedAndLevel] : s.columns) {
        ASSERT_TRUE(std::isfinite(bedAndLevel.second));
        worst = std::max(worst, std::fabs(bedAndLevel.second - LakeLevel));
    }
    std::printf("%s: level off by at most %.3g m after 1000 steps\n", row.name, worst);
    EXPECT_LT(worst, 0.001);
    // The time loop of a sediment computation counts the surface steps: the
    // level is kept by the algorithm, not by a surface that never moved.
    if (std::string(row.letters) == "YS") {
        EXPECT_TRUE(logHas(dir, "Surface updated 1000 times")) << dir.read("zidido");
    }
}

INSTANTIATE_TEST_SUITE_P(
    SurfaceAlgorithms, SurfaceAlgorithmLake,
    ::testing::Values(LakeRow{"F36_2", "F 36 2\n"}, LakeRow{"F36_3", "F 36 3\n"}, LakeRow{"F36_4", "F 36 4\n"},
                      LakeRow{"F36_5", "F 36 5\n"},
                      LakeRow{"F36_4_solver_stage", "F 36 4\nF 323 1\n"}, LakeRow{"F36_7", "F 36 7\n"},
                      LakeRow{"F36_4_backwater_seed", "F 36 4\nF 168 1\nF 343 30\n"},
                      LakeRow{"F36_8", "F 36 8\n"}, LakeRow{"F36_9_solver_stage", "F 36 9\nF 323 1\n"},
                      LakeRow{"F36_10", "F 36 10\n"}, LakeRow{"F36_21", "F 36 21\n"}, LakeRow{"F36_30", "F 36 30\n"},
                      LakeRow{"F323_2", "F 36 2\nF 323 2\n"}, LakeRow{"F36_9", "F 36 9\n"},
                      LakeRow{"F36_2_weight", "F 36 2\nF 181 1\n"}, LakeRow{"F36_4_weight", "F 36 4\nF 181 1\n"},
                      // F 36 6 moves the levels inside the pressure step of
                      // the time loop of a sediment computation: a sand bed
                      // that still water leaves alone. It moves them only in
                      // the last of a step's inner iterations, which still
                      // water, converged at once, never reached with five:
                      // one inner iteration per step has it move the levels
                      // in every step.
                      LakeRow{"F36_6", "F 36 6\nF 33 1 1\nF 37 2\nF 11 2.65 -0.047\nS 1 0.0003 0.04\nN 0 1 1.0\n", "YS"},
                      // The surface tracking variants with a step below the
                      // time a surface wave needs to cross a 1 m column 2 m
                      // deep (0.226 s; with 1 s they are refused, and on a
                      // flat bed they grew without bound from round-off).
                      // They need the weight of the water in the pressure
                      // (F 181 1); the lake lies on a level bed and, below,
                      // on the uneven one.
                      LakeRow{"F36_1_level_bed", "F 36 1\n", "YWM", true}, LakeRow{"F36_50_level_bed", "F 36 50\n", "YWM", true},
                      LakeRow{"F36_11_level_bed", "F 36 11\nF 353 5\nF 179 0 0\nF 33 0.2 5\n", "YWM", true},
                      LakeRow{"F36_11_flow_shares_level_bed", "F 36 11\nF 353 5\nF 179 1 1\nF 33 0.2 5\n", "YWM", true},
                      LakeRow{"F36_12_level_bed", "F 36 12\nF 353 5\nF 179 1 1\nF 33 0.2 5\n", "YWM", true},
                      LakeRow{"F36_13_level_bed", "F 36 13\nF 353 5\nF 33 0.2 5\n", "YWM", true},
                      LakeRow{"F36_14_level_bed", "F 36 14\nF 353 5\nF 179 1 1\nF 33 0.2 5\n", "YWM", true},
                      LakeRow{"F36_15_level_bed", "F 36 15\nF 353 5\nF 179 1 1\nF 33 0.2 5\n", "YWM", true},
                      LakeRow{"F36_16_level_bed", "F 36 16\nF 353 5\nF 179 1 1\nF 33 0.2 5\n", "YWM", true},
                      LakeRow{"F36_17_level_bed", "F 36 17\nF 353 5\nF 179 1 1\nF 33 0.2 5\n", "YWM", true},
                      LakeRow{"F36_18_level_bed", "F 36 18\nF 353 5\nF 179 1 1\nF 33 0.2 5\n", "YWM", true},
                      LakeRow{"F36_19_level_bed", "F 36 19\nF 353 5\nF 179 1 1\nF 33 0.2 5\n", "YWM", true},
                      LakeRow{"F36_50", "F 36 50\n"},
                      LakeRow{"F36_1", "F 36 1\n"},
                      LakeRow{"F36_11", "F 36 11\nF 353 5\nF 179 0 0\nF 33 0.2 5\n"},
                      LakeRow{"F36_11_flow_shares", "F 36 11\nF 353 5\nF 179 1 1\nF 33 0.2 5\n"},
                      LakeRow{"F36_12", "F 36 12\nF 353 5\nF 179 1 1\nF 33 0.2 5\n"},
                      LakeRow{"F36_13", "F 36 13\nF 353 5\nF 33 0.2 5\n"},
                      LakeRow{"F36_14", "F 36 14\nF 353 5\nF 179 1 1\nF 33 0.2 5\n"},
                      LakeRow{"F36_15", "F 36 15\nF 353 5\nF 179 1 1\nF 33 0.2 5\n"},
                      LakeRow{"F36_16", "F 36 16\nF 353 5\nF 179 1 1\nF 33 0.2 5\n"},
                      LakeRow{"F36_17", "F 36 17\nF 353 5\nF 179 1 1\nF 33 0.2 5\n"},
                      LakeRow{"F36_18", "F 36 18\nF 353 5\nF 179 1 1\nF 33 0.2 5\n"},
                      LakeRow{"F36_19", "F 36 19\nF 353 5\nF 179 1 1\nF 33 0.2 5\n"}),
    [](const ::testing::TestParamInfo<LakeRow>& info) { return std::string(info.param.name); });

// The largest velocity component of the cells in "result.end".
double fastestCell(const CaseDir& dir) {
    std::istringstream result(dir.read("result.end"));
    std::string line;
    double fastest = -1.0;
    while (std::getline(result, line)) {
        int c = 0;
        double u = 0, v = 0, w = 0;
        if (std::sscanf(line.c_str(), "C %d %lf %lf %lf", &c, &u, &v, &w) != 4) continue;
        fastest = std::max({fastest, std::fabs(u), std::fabs(v), std::fabs(w)});
    }
    return fastest;
}

// The water of the lake above stays still in the flow computation itself, with
// the surface held (rigid lid) or moved by the default algorithm, with the
// pressure of the default form (no weight of the water in it) and with the
// weight of the water in the W equation and a pressure-gradient method that
// balances it. Still water has no force to move it: every velocity stays at
// round-off, far below 1 mm/s, after 1000 time steps.
TEST(StillLake, WaterOverAnUnevenBedStaysStill) {
    const struct {
        const char* name;
        const char* options;
    } rows[] = {
        {"rigid lid", "F 36 0\n"},
        {"default surface", "F 36 2\n"},
        {"weight of the water, level-corrected gradients", "F 36 0\nF 181 3\nF 114 1\n"},
        {"weight of the water, gradients along inclined lines", "F 36 0\nF 181 3\nF 114 4\n"},
        // The methods that take the pressure differences along the grid
        // lines bent by the bed: with the weight in the pressure they take
        // those of p + 9810 z in the U and V equations.
        {"weight of the water, plain differences (default method)", "F 36 0\nF 181 3\nF 114 0\n"},
        {"weight of the water, second-order edge differences", "F 36 0\nF 181 3\nF 114 3\n"},
        {"weight of the water, horizontal form", "F 36 0\nF 181 3\nF 114 5\n"},
        {"weight of the water, level-corrected differences", "F 36 0\nF 181 3\nF 114 8\n"},
        {"weight of the water, bed-slope blend", "F 36 0\nF 181 3\nF 114 9\n"},
        {"weight of the water, top-slope blend", "F 36 0\nF 181 3\nF 114 10\n"},
        {"weight of the water from F 181 1, default method", "F 36 0\nF 181 1\n"},
        {"weight of the water from F 181 1, default surface", "F 36 2\nF 181 1\n"},
        // Without the weight the pressure of still water is one value: the
        // methods that add the level to the pressure differences (1, 2) add
        // it only to a pressure that holds the weight, and the others take
        // the plain differences.
        {"no weight, piezometric differences", "F 36 0\nF 114 1\n"},
        {"no weight, piezometric differences, second-order edges", "F 36 0\nF 114 2\n"},
        {"no weight, second-order edge differences", "F 36 0\nF 114 3\n"},
        {"no weight, gradients along inclined lines", "F 36 0\nF 114 4\n"},
        {"no weight, horizontal form", "F 36 0\nF 114 5\n"},
        {"no weight, level-corrected differences", "F 36 0\nF 114 8\n"},
        {"no weight, neighbours' pressures at the cell's level", "F 36 0\nF 114 6\n"},
        {"no weight, bed-slope blend", "F 36 0\nF 114 9\n"},
        {"no weight, top-slope blend", "F 36 0\nF 114 10\n"},
        {"no weight, piezometric differences, default surface", "F 36 2\nF 114 1\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CaseDir dir;
        writeLake(dir, row.options, "YWM");
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.output << dir.read("zidido");
        const double fastest = fastestCell(dir);
        std::printf("%s: fastest velocity component %.3g m/s after 1000 steps\n", row.name, fastest);
        ASSERT_GE(fastest, 0.0) << "the result file has the cells' velocities";
        EXPECT_LT(fastest, 1e-5);
    }
}

}  // namespace

namespace {

// Combinations refused before the run, each with what to give instead:
// F 36 6 has no time step to scale
// the water a column gains in a steady run (its first call lifted the
// channel's levels to 1e11 m and the run went on to report its end), and
// without the time loop of a sediment computation it stops after one outer
// iteration; the surface tracking variants diverged with the default
// boundary rule (F 353 1), with a time step and their whole change put on
// the upstream corners, in a steady run with a share on the downstream
// corners, and with a time step but no outlet level; 11, 13 and 16 with a
// time step left the example channel's outlet 1.2 to 2.2 % short of the
// inflow without W 1;
// F 36 50 has no time step in a steady run either (its surface stood still
// under a rigid-lid run), and the drivers of F 328 1 and F 170 have no
// pressure step of the main driver's kind to move it in; with a time step its
// Froude weighting of the corner moves (F 227 2) diverged on the example.
TEST(SurfaceAlgorithms, CombinationsThatCannotSettleAreRefusedBeforeTheRun) {
    const struct {
        const char* options;
        const char* message;
    } cases[] = {
        {"F 36 6\n",
         "Error in control file: F 36 6 moves the levels in every outer iteration by the water each column gains "
         "or loses in a time step (F 17 or F 33); a steady run has none. Give a time step, or use F 36 5 or another "
         "surface algorithm"},
        {"F 36 6\nF 33 0.5 5\n",
         "Error in control file: F 36 6 ends every water-flow computation after its first surface step, for the time "
         "loop of a sediment computation (F 37); without F 37 the run would stop after one outer iteration. Give F 37, "
         "or use F 36 5 or another surface algorithm"},
        {"F 36 16\n",
         "Error in control file: F 36 16 moves the levels at the inflow and outflow by the boundary rule of F 353, and "
         "with F 353 1 it did not settle a uniform channel (it diverged, or ended with the wrong slope). Give F 353 5 "
         "(or 6)"},
        {"F 36 19\nF 353 5\nF 33 0.5 5\n",
         "Error in control file: with a time step, F 36 19 puts each column's level change on its upstream corners "
         "only (F 179 value 2 is 0), and on a uniform channel or a lake at rest the levels then grew without bound. "
         "Give F 179 0 (an equal share on every corner) or F 179 1 1 (a share by the flow direction)"},
        {"F 36 12\nF 353 5\nF 179 1 1\n",
         "Error in control file: in a steady run F 36 12 settles a channel only with each column's level change on "
         "its upstream corners (F 179 1 0, the default): with a share on the downstream corners nothing holds the "
         "outlet level. Leave F 179 out, or give a time step and the outlet level in \"timei\""},
        {"F 36 13\nF 353 5\nF 179 1 1\nF 33 0.5 5\n",
         "Error in control file: with a time step, F 36 13 lays the levels behind the outlet by the friction slope "
         "of the Strickler coefficient of W 1, and none is given (the default 50 left the outlet of a channel 1.2 "
         "to 2.2 % short of the inflow). Give W 1 the coefficient of the bed (W 1 <Strickler> <discharge> <level>)"},
        {"F 36 16\nF 353 5\nF 179 1 1\nF 33 0.5 5\nW 1 38.35 40.0 11.0\n",
         "Error in control file: with a time step, F 36 16 needs the level of the outlet: give it as the downstream "
         "level of a time series \"timei\" (for example a row \"H 0 -1 <level>\")"},
        {"F 36 50\n",
         "Error in control file: F 36 50 moves each column's level by the water it gains or loses in a time step (F 17 "
         "or F 33); a steady run has none, and the surface would not move. Give a time step, or use another surface "
         "algorithm"},
        {"F 36 50\nF 33 0.5 5\nF 328 1\n",
         "Error in control file: F 36 50 moves the levels inside the pressure step of the main water-flow driver; the "
         "driver of separate steps (F 328 1) and the coupled driver (F 170) have none, and the surface would not "
         "move. Leave out F 328 and F 170, or use another surface algorithm"},
        {"F 36 50\nF 33 0.5 5\nF 227 2\n",
         "Error in control file: F 36 50 with a time step and F 58 value 4 (or F 227) = 2: the Froude weighting "
         "moves each grid point by the columns downstream of it in slow flow, and the run diverged. Leave F 227 out "
         "or give 1"},
    };
    for (const auto& c : cases) {
        CaseDir dir;
        writeSlopedChannel(dir, reducedChannel(c.options));
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        EXPECT_NE(run.exitCode, 0) << c.options;
        EXPECT_TRUE(logHas(dir, c.message)) << c.options << dir.read("zidido");
        EXPECT_FALSE(dir.exists("ParaView3U.vtk")) << c.options;
    }
}

// Steady on a bed steeper than 0.0015 the tracking variants but 18 are
// refused before the run (on 0.0027 they diverged within 50 outer
// iterations); 18 steady, every variant with a time step (14 among them since
// it relaxes one line behind the outlet) and every variant on a bed of 0.001
// are not.
TEST(SurfaceAlgorithms, TrackingIsRefusedOnASteepBed) {
    const std::string steady = "diverged on a channel as steep as this one (bed slope 0.0030, above 0.0015; it "
                               "settled slopes up to 0.0014): on a slope of 0.0027 the levels before the outlet ran "
                               "away within 50 outer iterations. Use F 36 18 or F 36 2, 7 or 8, or a time step";
    const struct {
        int f36;
        bool timeStep;
        double slope;
        bool refused;
    } cases[] = {{11, false, 0.003, true}, {16, false, 0.003, true}, {19, false, 0.003, true},
                 {18, false, 0.003, false}, {11, false, 0.001, false}, {14, true, 0.003, false},
                 {18, true, 0.003, false},  {15, true, 0.003, false},  {14, true, 0.001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "F 36 " << c.f36 << (c.timeStep ? " with a time step" : " steady")
                                        << ", slope " << c.slope);
        CaseDir dir;
        std::string options = "F 36 " + std::to_string(c.f36) + "\nF 353 " + (c.f36 == 16 ? "6" : "5") + "\n";
        if (c.timeStep) options += "F 179 1 1\nF 33 0.5 5\nW 1 38.35 1.0 11.0\n";
        SlopedChannel channel = reducedChannel(options + "K 1 2 2\n");
        channel.slope = c.slope;
        writeSlopedChannel(dir, channel);
        if (c.timeStep) dir.write("timei", "H 0 -1 " + std::to_string(channel.outletLevel) + "\n");
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        if (c.refused)
            EXPECT_TRUE(logHas(dir, "Error in control file: in a steady run F 36 " + std::to_string(c.f36) + " " + steady))
                << dir.read("zidido");
        else
            EXPECT_FALSE(logHas(dir, "Error in control file")) << dir.read("zidido");
        EXPECT_EQ(!ranToItsEnd(run, dir).empty(), c.refused) << dir.read("zidido");
        if (c.refused) {
            EXPECT_FALSE(dir.exists("ParaView3U.vtk"));
        }
    }
}

// 18, the one tracking variant that runs steady on a steep bed, settles the
// example channel laid at 0.0027 (Froude number 0.6) from a start 0.7 m
// above the bed, with the example's 5,000 outer iterations, where F 36 2
// settles it. Once the flow had started up, the inflow corners were left to
// the inflow columns' changes alone; their spread across swung and grew
// until the run diverged after 2,827 outer iterations.
TEST(SurfaceAlgorithms, SteadyTrackingEighteenSettlesASteepChannel) {
    const std::string control = channelExampleFile("control");
    const std::string koosurf = channelExampleFile("koosurf");
    ASSERT_FALSE(control.empty());
    ASSERT_FALSE(koosurf.empty());
    ASSERT_NE(control.find("F 36 2\n"), std::string::npos);
    auto run = [&](const char* name, const std::string& algorithm) {
        std::string text = control;
        text.replace(text.find("F 36 2\n"), 7, algorithm + "F 206 2\n");
        CaseDir dir;
        dir.write("control", text);
        dir.write("koosurf", movedKoosurf(koosurf, [](int&, int&, double& x, double&, double& bed, double& level) {
                      bed = 10.0 + 0.0027 * (200.0 - x);
                      level = bed + 0.7;
                  }));
        const ProgramRun ran = runProgram(FLOXA3_BATCH_PATH, dir.path());
        EXPECT_EQ(ran.exitCode, 0) << name << ran.output << dir.read("zidido");
        const ChannelFigures f = measureChannel(readSurface(dir), 200.0);
        std::printf("%s: depth %.4f m, slope %.6f, spread across %.5f m\n", name, f.depth, f.slope, f.spread);
        if (ran.exitCode == 0) expectInnerSectionsCarry(dir, 40.0);
        return f;
    };
    const ChannelFigures base = run("F 36 2", "F 36 2\n");
    const ChannelFigures tracked = run("F 36 18", "F 36 18\nF 353 5\nW 1 38.35 40.0 11.0\n");
    EXPECT_NEAR(tracked.depth / base.depth, 1.0, 0.01);
    EXPECT_NEAR(tracked.slope / base.slope, 1.0, 0.03);
    EXPECT_LT(tracked.spread, 0.003);
}

// 12 with a time step keeps the pattern the start leaves beyond the reach of
// the boundary rules (20 columns): it settles the reduced channel of 20
// columns (see the channel table) and is refused on one of 40.
TEST(SurfaceAlgorithms, TrackingTwelveWithATimeStepIsRefusedBeyondTheBoundaryRulesReach) {
    for (const int columns : {20, 40}) {
        SCOPED_TRACE(columns);
        CaseDir dir;
        SlopedChannel channel = reducedChannel("F 36 12\nF 353 5\nF 179 1 1\nF 33 0.4 5\nK 1 2 2\n");
        channel.columnsI = columns;
        channel.length = 2.0 * columns;
        writeSlopedChannel(dir, channel);
        dir.write("timei", "H 0 -1 " + std::to_string(channel.outletLevel) + "\n");
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        const bool refused = logHas(dir,
                                    "Error in control file: with a time step, F 36 12 moves a column only by the water "
                                    "its sides pass, and the pattern the start leaves across a channel of 40 columns "
                                    "(beyond the boundary rules' 20) stays. Use F 36 14 to 19, or a steady run");
        EXPECT_EQ(refused, columns == 40) << dir.read("zidido");
        EXPECT_EQ(!ranToItsEnd(run, dir).empty(), columns == 40) << dir.read("zidido");
    }
}

// F 36 6 moves the levels by the source sums inside the pressure step of the
// time loop of a sediment computation, the only place it runs on a channel:
// like F 36 5 it takes no slope from the flow, and says so before the run.
TEST(SurfaceAlgorithms, SourceSumsOfTheSedimentLoopSayBeforeTheRunThatTheyKeepTheStartShape) {
    CaseDir dir;
    SlopedChannel channel =
        reducedChannel("F 36 6\nF 37 2\nF 11 2.65 -0.047\nS 1 0.0003 0.04\nN 0 1 1.0\nF 33 0.5 5\nK 1 20 20\n");
    channel.letters = "YS";
    writeSlopedChannel(dir, channel);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    // Five steps of 20 outer iterations may leave an end flow whose sections
    // miss the inflow by more than 1 %: the end gate then ends the run with 2.
    if (run.exitCode != 0) {
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(dir.read("zidido").find("End check after letter S"), std::string::npos) << dir.read("zidido");
    }
    EXPECT_TRUE(logHasNote(dir, sourceNote(6))) << dir.read("zidido");
}

// The surface tracking variants move each column explicitly by what reaches
// it in one time step; a step longer than a surface wave needs to cross a
// column (its side over sqrt(g h)) amplifies every disturbance, and such a
// run is refused before it starts with the longest step it can take. On the
// reduced channel the shallowest column is the last one, 2 m long and wide,
// with the held depth less half its bed fall: a wave crosses it in 0.666 s.
TEST(SurfaceAlgorithms, TrackingVariantsRefuseATimeStepLongerThanASurfaceWaveCrossing) {
    for (const double step : {1.0, 0.5}) {
        CaseDir dir;
        char options[120];
        std::snprintf(options, sizeof options, "F 36 16\nF 353 5\nF 179 1 1\nF 33 %g 5\nK 1 2 2\nW 1 38.35 40.0 11.0\n", step);
        SlopedChannel channel = reducedChannel(options);
        writeSlopedChannel(dir, channel);
        char series[80];
        std::snprintf(series, sizeof series, "H 0 -1 %.6f\n", channel.outletLevel);
        dir.write("timei", series);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        const double size = channel.length / channel.columnsI;
        const double depth = channel.outletLevel - channel.outletBed - 0.5 * channel.slope * size;
        const double crossing = size / std::sqrt(Gravity * depth);
        char message[600];
        std::snprintf(message, sizeof message,
                      "Error in control file: with a time step, F 36 16 moves each column's level explicitly by what "
                      "reaches it in one step, and a surface wave crosses the narrowest column (%.3g m, %.3g m "
                      "deep) in %.3g s; with a step of %g s the levels grow without bound. Give a time step of at "
                      "most %.3g s (F 33 or F 17)",
                      size, depth, crossing, step, crossing);
        if (step > crossing) {
            EXPECT_NE(run.exitCode, 0);
            EXPECT_TRUE(logHas(dir, message)) << message << "\n" << dir.read("zidido");
            EXPECT_FALSE(dir.exists("ParaView3U.vtk"));
        } else {
            EXPECT_EQ(ranToItsEnd(run, dir), "");
            EXPECT_TRUE(dir.exists("ParaView3U.vtk"));
        }
    }
}

// The example channel (40 x 8 columns of 5 m, rough side walls) with the
// zero-gradient outflow (F 263 2 1): there the outflow columns' own water and
// velocities follow their levels, and 12, 13, 14 and 19, which moved those
// columns by them, diverged within 30 to 40 outer iterations (the levels of
// the last columns 10 to 40 cm apart across). The reduced channels of the
// table above did not show it. 18 diverged at the 78th: while the water by
// the outlet still flowed back after the start from rest, the outflow took
// the whole discharge out of the few cells that already left slowly. After 400 outer iterations the surface across
// the channel must be within a few millimetres of level (the flow is still
// settling; under a millimetre is reached later).
// The example channel in `dir` with `f36Lines` in place of its "F 36 2"
// line and `iterations` outer iterations in place of its 5,000.
void writeExampleChannel(const CaseDir& dir, const std::string& f36Lines, int iterations) {
    std::string text = channelExampleFile("control");
    const std::string koosurf = channelExampleFile("koosurf");
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(koosurf.empty());
    auto replaceLine = [&](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replaceLine("F 36 2\n", f36Lines);
    const std::string k1 = "K 1 " + std::to_string(iterations) + " " + std::to_string(iterations) + "\n";
    replaceLine("K 1 5000 5000\n", k1);
    dir.write("control", text);
    dir.write("koosurf", koosurf);
}

TEST(SurfaceAlgorithms, TrackingVariantsRunTheExampleChannelWithTheZeroGradientOutflow) {
    for (int f36 : {12, 13, 14, 18, 19}) {
        SCOPED_TRACE("F 36 " + std::to_string(f36));
        CaseDir dir;
        writeExampleChannel(dir, "F 36 " + std::to_string(f36) + "\nF 353 5\nF 263 2 1\n", 400);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        EXPECT_EQ(ranToItsEnd(run, dir), "");
        const ChannelFigures f = measureChannel(readSurface(dir), 200.0);
        std::printf("F 36 %d, zero-gradient outflow, 400 outer iterations: spread across %.5f m (%.5f m with the "
                    "end sections)\n",
                    f36, f.spread, f.spreadEnds);
        EXPECT_LT(f.spread, 0.005);
    }
}

// The example channel with a time step (0.5 s, 750 s, the outlet held by a
// one-row level series) for F 36 11 with each of the corner shares it takes.
// With shares by the flow direction its change went to the upstream corners
// and a sawtooth along the channel grew between the boundary rules' reaches
// (8 cm between neighbouring points after 350 s) until the run diverged
// after 660 s. With equal shares the start left a sawtooth along of 1.5 mm
// there that stayed to the end. With either, an alternating pattern across
// the channel, which no column mean or face sees, stood 0.9 to 1.0 mm across
// at x 20 m. The reduced channels of the table, with slip side walls, showed
// none of these. Both must end at the uniform depth of the default algorithm
// (0.996 m) within 2 %, within 5 % of the bed slope, under 1 mm along and
// under 0.5 mm across (the flow's own shape across, higher along the rough
// walls after the inflow, is 0.4 mm from 20 m on). W 1 gives the Strickler
// value of the flow's depth (11 is refused without it with a time step).
TEST(SurfaceAlgorithms, DampedTrackingWithATimeStepSettlesTheExampleChannelWithoutASawtooth) {
    for (const char* shares : {"F 179 0 0\n", "F 179 1 1\n"}) {
        SCOPED_TRACE(shares);
        CaseDir dir;
        writeExampleChannel(dir, std::string("F 36 11\nF 353 5\nF 33 0.5 5\nW 1 38.35 40.0 11.0\n") + shares, 1500);
        dir.write("timei", "H 0 -1 11.0\n");
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(ranToItsEnd(run, dir), "");
        const ChannelFigures f = measureChannel(readSurface(dir), 200.0);
        std::printf("F 36 11, %.9s with a time step: depth %.4f m, slope %.6f, spread across %.5f m, sawtooth "
                    "along %.5f m\n",
                    shares, f.depth, f.slope, f.spread, f.sawtoothAlong);
        EXPECT_NEAR(f.depth / 0.996, 1.0, 0.02);
        EXPECT_NEAR(f.slope / 0.00068, 1.0, 0.05);
        EXPECT_LT(f.spread, 0.0005);
        EXPECT_LT(f.sawtoothAlong, 0.001);
    }
}

// The example channel (200 m x 40 m, 40 m3/s, 0.996 m deep) with the free
// surface algorithms and the partners the reference offers them, each in
// place of its F 36 2, with the Strickler value the reference advises for
// the algorithms that read W 1 (38.35, whose normal depth is the flow's).
// Each must end at the uniform depth within 2 %, within 5 % of the bed
// slope, under 1 mm across and under 1 mm along. The rows with a time step
// hold the outlet by a one-row level series "timei".
struct ExampleRow {
    const char* name;
    std::string options;      // in place of "F 36 2"
    int iterations = 5000;    // K 1; with a time step, the steps of 0.5 s
    bool outletSeries = false;
    // Every inner section carries the inflow within 1 %, the outflow reach
    // included.
    bool sectionsCarry = false;
    // No odd-even sawtooth along the last 40 m either (the outlet point
    // aside), which the figures of the middle 80 % leave out.
    bool smoothToTheOutlet = false;
    // The run starts from a surface 1 m above the bed (parallel to it) in
    // place of the example's level 11.0 m.
    bool slopedStart = false;
    // The largest departure of a point level from the mean of its two
    // neighbours along the middle 80 % (m).
    double sawtoothLimit = 0.001;
};

// The largest departure of a point level from the mean of its two
// neighbours along the channel from x0 on (m), the last point aside.
double sawtoothAlongFrom(const Surface& s, double x0) {
    std::map<long, std::vector<std::pair<long, double>>> lines;  // y -> (x, level), by x
    for (const auto& [key, bedAndLevel] : s.columns) lines[key.second].push_back({key.first, bedAndLevel.second});
    double largest = 0.0;
    for (auto& [y, line] : lines) {
        std::sort(line.begin(), line.end());
        for (size_t k = 1; k + 1 < line.size(); ++k)
            if (line[k].first / 1000.0 >= x0)
                largest = std::max(largest, std::fabs(line[k].second - 0.5 * (line[k - 1].second + line[k + 1].second)));
    }
    return largest;
}

class SurfaceAlgorithmExampleChannel : public ::testing::TestWithParam<ExampleRow> {};

TEST_P(SurfaceAlgorithmExampleChannel, SettlesTheUniformChannel) {
    const ExampleRow& row = GetParam();
    std::string text = channelExampleFile("control");
    std::string koosurf = channelExampleFile("koosurf");
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(koosurf.empty());
    if (row.slopedStart)
        koosurf = reshapedKoosurf(koosurf, [](int, int, double& bed, double& level) { level = bed + 1.0; });
    auto replaceLine = [&](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replaceLine("F 36 2\n", row.options + "F 206 2\n");
    replaceLine("K 1 5000 5000\n", "K 1 " + std::to_string(row.iterations) + " " + std::to_string(row.iterations) + "\n");
    CaseDir dir;
    dir.write("control", text);
    dir.write("koosurf", koosurf);
    if (row.outletSeries) dir.write("timei", "H 0 -1 11.0\n");
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(ranToItsEnd(run, dir), "");
    const ChannelFigures f = measureChannel(readSurface(dir), 200.0);
    std::printf("%s: depth %.4f m, slope %.6f, spread across %.5f m, sawtooth along %.5f m\n", row.name, f.depth,
                f.slope, f.spread, f.sawtoothAlong);
    EXPECT_NEAR(f.depth / 0.996, 1.0, 0.02);
    EXPECT_NEAR(f.slope / 0.00068, 1.0, 0.05);
    EXPECT_LT(f.spread, 0.001);
    EXPECT_LT(f.sawtoothAlong, row.sawtoothLimit);
    if (row.smoothToTheOutlet) {
        EXPECT_LT(sawtoothAlongFrom(readSurface(dir), 160.0), 0.001);
    }
    if (row.sectionsCarry) expectInnerSectionsCarry(dir, 40.0);
}

const std::string AdvisedStrickler = "W 1 38.35 40.0 11.0\n";
const std::string TrackingWithAStep = "F 353 5\nF 179 1 1\nF 33 0.5 5\n" + AdvisedStrickler;

INSTANTIATE_TEST_SUITE_P(
    SurfaceAlgorithms, SurfaceAlgorithmExampleChannel,
    ::testing::Values(
        // The boundary rule took the friction slope of the outflow reach
        // from the top cells' velocity, the fastest of each column: with
        // W 1 38.35 the reach was laid too steep, and the points along the
        // walls stood 9 mm (15, 17) to 18 mm (12) above the middle.
        // 14 keeps a bend of 1.0 mm in its middle lines at x 165 m, 35 m
        // above the outlet, as 15 to 19 keep one of 0.9 mm at 165 to 175 m:
        // no alternating pattern (the slope between the points there runs
        // 2.3, 2.4, 4.4, 4.1 and 2.7 mm per 5 m), the same from 600 to
        // 1,500 s. It stood at 0.98 mm while the removal across the channel
        // took the fourth difference, which flattened the shape the rough
        // walls give the levels across and let the top cells pass water.
        ExampleRow{"F36_14_transient", "F 36 14\n" + TrackingWithAStep, 1500, true, true, false, false, 0.0011},
        ExampleRow{"F36_15_transient", "F 36 15\n" + TrackingWithAStep, 600, true},
        ExampleRow{"F36_17_transient", "F 36 17\n" + TrackingWithAStep, 600, true},
        ExampleRow{"F36_19_transient", "F 36 19\n" + TrackingWithAStep, 600, true},
        // After 750 s every inner section carries the inflow. The outflow
        // rule held nine lines behind the outlet on its straight line
        // against the column steps, and the top cells there passed water
        // through the surface: the last 45 m of 19 carried up to 2.6 % more
        // than the inflow, the last column 3.9 %.
        ExampleRow{"F36_19_transient_750s", "F 36 19\n" + TrackingWithAStep, 1500, true, true},
        // 18 moves by its top cell's own balance; with the outflow rule on
        // nine lines the line before the outlet carried 3.2 % more than the
        // inflow, from a level start as from a sloped one or a hump.
        ExampleRow{"F36_18_transient_750s", "F 36 18\n" + TrackingWithAStep, 1500, true, true},
        // From a start 1 m above the bed, with the outflow rule on two lines,
        // the last columns of 15, 16 and 17 settled elsewhere than from the
        // level start, and the last lines carried up to 1.9 % more than the
        // inflow (the same after 1,500 s).
        ExampleRow{"F36_15_sloped_start_750s", "F 36 15\n" + TrackingWithAStep, 1500, true, true, false, true},
        // The coarsened pre-solver of the solver stage changes how fast the
        // levels settle, not where (it ended 16 % steep).
        ExampleRow{"F36_9_solver_stage_coarsened", "F 36 9\nF 323 1\nF 343 1\n" + AdvisedStrickler},
        // The backwater seed of F 343 30: what the stopped solve left of it
        // stood in the settled surface as an odd-even sawtooth of 2.7 mm
        // along the last 40 m.
        ExampleRow{"F36_4_backwater_seed", "F 36 4\nF 168 1\nF 343 30\n"},
        // With a time step every solve took the seed, and its remainder stood
        // as a sawtooth of 1.9 mm at x 195 m after 300 s.
        ExampleRow{"F36_4_backwater_seed_transient", "F 36 4\nF 168 1\nF 343 30\nF 33 0.5 5\n", 600, true, false,
                   true}),
    [](const ::testing::TestParamInfo<ExampleRow>& info) { return std::string(info.param.name); });

// The tracking variants 11 to 19 settle only some channels, and F 36 1 turns
// off the water-surface condition and shares its change equally; each says
// so before the run, steady or transient. The column step settles the
// channel with a time step (see the channel table) and says nothing of the
// kind.
TEST(SurfaceAlgorithms, TheTrackingVariantsSayBeforeTheRunThatTheyDoNotSettleAChannel) {
    auto variantNote = [](int f36) {
        return "Note: F 36 " + std::to_string(f36) +
               " leans on the boundary rule of F 353 and leaves a continuity residual above the limit\n"
               "(example channel: 0.008 to 0.010 steady, 0.017 to 0.17 in steps of 0.5 s); for a channel use F 36 2, 7, "
               "8 or 21";
    };
    const struct {
        std::string options;
        std::string note;
    } cases[] = {{"F 36 1\n", TrackingNote1},
                 {"F 36 11\nF 353 5\n", variantNote(11)},
                 {"F 36 19\nF 353 5\n", variantNote(19)}};
    for (const auto& c : cases) {
        CaseDir dir;
        SlopedChannel channel = reducedChannel(c.options);
        channel.extra += "K 1 20 20\n";
        writeSlopedChannel(dir, channel);
        runProgram(FLOXA3_BATCH_PATH, dir.path());
        EXPECT_TRUE(logHasNote(dir, c.note)) << c.options << dir.read("zidido");
    }
    // With a time step 12 passes water through its top cells that no face
    // counts and says so; 14, which keeps its water, does not.
    const std::string noBalance =
        "Note: F 36 12 with a time step keeps no water balance: its settled flow passes water through the top cells "
        "that no face counts (docs/surface.md)";
    for (int f36 : {12, 14}) {
        CaseDir stepped;
        SlopedChannel channel = reducedChannel("F 36 " + std::to_string(f36) + "\n" + EveryCorner + "F 33 0.5 5\n");
        channel.extra += matchingStrickler(channel) + "K 1 20 20\n";
        writeSlopedChannel(stepped, channel);
        char series[80];
        std::snprintf(series, sizeof series, "H 0 -1 %.6f\n", channel.outletLevel);
        stepped.write("timei", series);
        runProgram(FLOXA3_BATCH_PATH, stepped.path());
        EXPECT_EQ(logHasNote(stepped, noBalance), f36 == 12) << f36 << stepped.read("zidido");
    }
    CaseDir dir;
    SlopedChannel channel = reducedChannel("F 36 50\nF 33 0.5 5\n");
    channel.extra += "K 1 20 20\n";
    writeSlopedChannel(dir, channel);
    runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(dir.read("zidido").find("Note: F 36 50"), std::string::npos) << dir.read("zidido");
}

}  // namespace

namespace {

// The example channel with the nearest-wall epsilon (F 409 2 0.001) and the
// steady tracking variants: the vertical velocity of the thin top cells
// answered the moving points faster than its relaxation damped it, and 11
// and 13 diverged within 9 to 45 outer iterations. They must settle where a
// one-dimensional step computation of the reach with the same model puts the
// flow (0.988 m, slope 0.000571), level across the channel.
TEST(SurfaceAlgorithms, SteadyTrackingSettlesTheExampleChannelWithTheNearestWallEpsilon) {
    for (int f36 : {11, 13}) {
        SCOPED_TRACE("F 36 " + std::to_string(f36));
        CaseDir dir;
        writeExampleChannel(dir, "F 36 " + std::to_string(f36) + "\nF 353 5\nF 409 2 0.001\nF 206 1\n", 2000);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(ranToItsEnd(run, dir), "");
        const ChannelFigures f = measureChannel(readSurface(dir), 200.0);
        std::printf("F 36 %d, F 409 2 0.001: depth %.4f m, slope %.6f, spread across %.5f m\n", f36, f.depth, f.slope,
                    f.spread);
        EXPECT_NEAR(f.depth / 0.988, 1.0, 0.03);
        EXPECT_NEAR(f.slope / 0.000571, 1.0, 0.05);
        EXPECT_LT(f.spread, 0.005);
    }
}

}  // namespace
