// The erosion flume's pick-up against the number of cell levels. Taken at
// the bed cell's centre (F 60 0) with the shear of the bed cell's turbulent
// energy, the bed of the flume gave 29, 64, 121, 227 and 487 kg in 300 s on
// 2, 5, 8, 12 and 20 levels: both the reference level and the shear follow
// the bed cell's height. F 60 3 takes both from the column, so the level
// count must leave the erosion alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"
#include "tests/support/result_cells.h"

namespace {

// The flume's plan area (m2) and its bed's dry density (kg/m3: 2,650 times
// the solid fraction F 26 of the example, 0.6).
constexpr double FlumeArea = 10.0;
constexpr double BedDensity = 2650.0 * 0.6;
constexpr double StartBed = 10.0;

// The sand the bed lost in the run (kg), measured on the end state's grid:
// the mean lowering of the columns' bottoms below the flat start bed.
double erodedMass(const CaseDir& dir) {
    std::map<std::pair<long, long>, double> bottom;  // column centre (mm) -> lowest cell bottom
    for (const ResultCell& c : readResultCells(dir)) {
        const auto key = std::make_pair(std::lround(c.centre.x * 1000), std::lround(c.centre.y * 1000));
        auto [it, fresh] = bottom.emplace(key, c.bottom);
        if (!fresh) it->second = std::min(it->second, c.bottom);
    }
    if (bottom.empty()) return 0.0;
    double drop = 0.0;
    for (const auto& [key, z] : bottom) drop += StartBed - z;
    return drop / static_cast<double>(bottom.size()) * FlumeArea * BedDensity;
}

double erosionWithLevels(int levels, const std::string& referenceLevel) {
    CaseDir dir;
    std::string control = copyExample(dir, "flume/erosion");
    char line[80];
    std::snprintf(line, sizeof line, "G 1 23 5 %d 1", levels + 2);
    control = setControlLine(control, "G 1 ", line);
    control = setControlLine(control, "F 2 ", "F 206 1\n" + referenceLevel + "\nF 2 YS");
    dir.write("control", control);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 0) << levels << " levels: " << run.output;
    return erodedMass(dir);
}

}  // namespace

// F 60 3: 5, 12 and 20 levels erode within 20 % of each other (measured 49.5,
// 44.8 and 47.0 kg). The default on the same grids spreads more than
// threefold, so the grids do test the bed cell's height.
TEST(ErosionLevelCount, TheReferenceLevelOfTheColumnKeepsThePickUpOffTheLevelCount) {
    for (const std::string& setting : {std::string("F 60 3 0"), std::string("F 60 0 0")}) {
        SCOPED_TRACE(setting);
        std::vector<double> mass;
        for (int levels : {5, 12, 20}) mass.push_back(erosionWithLevels(levels, setting));
        const auto [low, high] = std::minmax_element(mass.begin(), mass.end());
        ASSERT_GT(*low, 1.0) << "the flume's bed must erode";
        if (setting == "F 60 3 0")
            EXPECT_LT(*high / *low, 1.2) << mass[0] << " " << mass[1] << " " << mass[2] << " kg";
        else
            EXPECT_GT(*high / *low, 3.0) << mass[0] << " " << mass[1] << " " << mass[2] << " kg";
    }
}
