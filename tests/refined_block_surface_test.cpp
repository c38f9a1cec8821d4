// The refined block of F 130 beside the inlet, in the middle and beside the
// outlet of the example channel and of the banked (trapezoidal) one, run by floxa3-batch: the water levels of the
// coarse grid points the surface moves end where the run without the block
// ends them. Beside the outlet the column between the block's ring and the
// outlet was dropped (the reference column with it, and the run stopped
// calling it dry); beside the inlet the inflow missed the block's columns and
// came in through the others as a jet that lowered the levels by 0.16 m, and
// the ring's corner columns took none until the fine columns one in, which
// carry their edges, counted as lying on the inlet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"

namespace {

namespace fs = std::filesystem;

struct Level {
    double x = 0, level = 0;
};
using Levels = std::map<std::pair<int, int>, Level>;

// The grid's own levels at the end: the last numbered "koosurf.NNNN" that
// F 329 value 15 = 6 writes (block 1's points only).
Levels endLevels(const CaseDir& dir) {
    std::string last;
    for (int n = 0; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "koosurf.%04d", n);
        if (!dir.exists(name)) break;
        last = name;
    }
    Levels levels;
    if (last.empty()) return levels;
    std::istringstream in(dir.read(last));
    int i = 0, j = 0;
    double x = 0, y = 0, bed = 0, level = 0;
    while (in >> i >> j >> x >> y >> bed >> level) levels[{i, j}] = {x, level};
    return levels;
}

// The reach a block is put in: a case folder of the source tree, the G 1
// line and F 65 that give room for a block, and block 1's last column.
struct Reach {
    const char* folder;
    const char* g1;
    const char* f65;
    int ilast, jlast;
};

const Reach Channel{"examples/channel", "G 1 43 30 12 1", "F 65 40000 120000 60000 100 1000", 41, 9};
// The trapezoidal channel: banks over three columns on either side.
const Reach BankedChannel{"tests/sweep/cases/trap", "G 1 33 30 12 1", "F 65 40000 120000 60000 200 1000", 31, 11};

// Runs the reach with `block` as F 130 (empty: none) and the control lines
// `extra` (each ending in a line end); its end levels.
Levels runReach(const Reach& reach, const std::string& block, const std::string& extraLines = "") {
    CaseDir dir;
    for (const auto& entry : fs::directory_iterator(fs::path(FLOXA3_SOURCE_DIR) / reach.folder))
        if (entry.is_regular_file() && entry.path().filename().string().rfind("README", 0) != 0)
            fs::copy_file(entry.path(), dir.path() / entry.path().filename(), fs::copy_options::overwrite_existing);
    std::string control = dir.read("control");
    control = setControlLine(control, "G 1 ", reach.g1);
    control = setControlLine(control, "F 329 ", "F 329 1 0 0 0 0 1 1 0 0 0 0 0 0 0 6");
    control = setControlLine(control, "F 206 ", "F 206 1");
    std::string extra = std::string(reach.f65) + "\n" + extraLines;
    if (!block.empty()) extra += "F 130 " + block + "\n";
    control.insert(control.find("F 2 "), extra);
    dir.write("control", control);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.output << dir.read("zidido");
    return endLevels(dir);
}

struct BlockCase {
    const Reach* reach;
    const char* block;  // F 130 i1 i2 j1 j2
    int i1, i2, j1, j2;
};

// The largest difference of the end levels of the points the surface moves:
// one of the point's four columns (i..i+1, j..j+1) lies in block 1 outside
// the block's ring. `compared` counts them.
double worstLevelDifference(const BlockCase& c, const Levels& without, const Levels& refined, int& compared) {
    double worst = 0.0;
    compared = 0;
    for (const auto& [point, level] : without) {
        const auto [i, j] = point;
        bool moves = false;
        for (int ci = i; ci <= i + 1; ++ci)
            for (int cj = j; cj <= j + 1; ++cj)
                moves = moves || (ci >= 2 && ci <= c.reach->ilast && cj >= 2 && cj <= c.reach->jlast &&
                                  !(ci >= c.i1 - 1 && ci <= c.i2 + 1 && cj >= c.j1 - 1 && cj <= c.j2 + 1));
        if (!moves || !refined.count(point)) continue;
        worst = std::max(worst, std::fabs(refined.at(point).level - level.level));
        ++compared;
    }
    return worst;
}

TEST(RefinedBlockSurface, TheBlockAnywhereLeavesTheLevelsOfTheChannelWithoutIt) {
    std::map<const Reach*, Levels> plain;
    for (const Reach* reach : {&Channel, &BankedChannel}) {
        plain[reach] = runReach(*reach, "");
        ASSERT_EQ(plain[reach].size(), static_cast<std::size_t>(reach->ilast * reach->jlast));
    }
    const BlockCase cases[] = {
        // Beside the inlet and one column from it: the ring's corner columns
        // take their share of the inflow through the fine column one in (the
        // first points were 4.4 cm low without it).
        {&Channel, "3 5 3 5", 3, 5, 3, 5},
        {&Channel, "4 6 3 5", 4, 6, 3, 5},
        {&Channel, "10 12 3 5", 10, 12, 3, 5},
        {&Channel, "37 39 3 5", 37, 39, 3, 5},
        // The banked channel: in the middle, over a bank, beside the inlet
        // and one column before the outlet.
        {&BankedChannel, "10 12 5 7", 10, 12, 5, 7},
        {&BankedChannel, "10 12 3 5", 10, 12, 3, 5},
        {&BankedChannel, "3 5 5 7", 3, 5, 5, 7},
        {&BankedChannel, "27 29 5 7", 27, 29, 5, 7},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(std::string(c.reach->folder) + " F 130 " + c.block);
        const Levels& without = plain[c.reach];
        const Levels refined = runReach(*c.reach, c.block);
        ASSERT_EQ(refined.size(), without.size());
        int compared = 0;
        const double worst = worstLevelDifference(c, without, refined, compared);
        EXPECT_GT(compared, static_cast<int>(without.size()) * 3 / 4);
        EXPECT_LT(worst, 0.01);
    }
}

// The layerings other than the default: their builders of columns gave the
// block's folded ring columns cells of their own (negative volumes at the
// first grid), and the block was refused with them. One layering of each
// builder that converges around the block, on the channel and over a bank of
// the banked channel.
TEST(RefinedBlockSurface, TheLayeringsBuildTheBlockAndKeepTheLevelsWithoutIt) {
    struct LayeringCase {
        const Reach* reach;
        int layering;
        BlockCase block;
    };
    const LayeringCase cases[] = {
        {&Channel, 6, {&Channel, "10 12 3 5", 10, 12, 3, 5}},   // hung from the surface (2, 5, 6)
        {&Channel, 10, {&Channel, "10 12 3 5", 10, 12, 3, 5}},  // corner fractions (10, 12)
        {&Channel, 15, {&Channel, "10 12 3 5", 10, 12, 3, 5}},  // point stacks
        {&BankedChannel, 6, {&BankedChannel, "10 12 3 5", 10, 12, 3, 5}},
        {&BankedChannel, 10, {&BankedChannel, "10 12 3 5", 10, 12, 3, 5}},
        {&BankedChannel, 15, {&BankedChannel, "10 12 3 5", 10, 12, 3, 5}},
    };
    for (const LayeringCase& c : cases) {
        const std::string layering = "F 64 " + std::to_string(c.layering) + "\n";
        SCOPED_TRACE(std::string(c.reach->folder) + " " + layering + "F 130 " + c.block.block);
        const Levels without = runReach(*c.reach, "", layering);
        ASSERT_EQ(without.size(), static_cast<std::size_t>(c.reach->ilast * c.reach->jlast));
        const Levels refined = runReach(*c.reach, c.block.block, layering);
        ASSERT_EQ(refined.size(), without.size());
        int compared = 0;
        const double worst = worstLevelDifference(c.block, without, refined, compared);
        EXPECT_GT(compared, static_cast<int>(without.size()) * 3 / 4);
        EXPECT_LT(worst, 0.01);
    }
}

}  // namespace
