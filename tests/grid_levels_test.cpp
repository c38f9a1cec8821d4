// The Z data sets of "control": grid levels as percentages of each column's
// depth inside an area, the P 3 data set read on the way, and the exits of
// bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/setup/osiio2.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"

namespace {

// Block 1 of 4 x 3 columns (points i 1..5, j 1..4; G 1 gives 6 x 5 lines)
// with two cells a column: levels 1 (bed), 2 and 3 (surface). The bed and the
// surface slope, and level 2 lies 0.1 m above the bed everywhere.
struct LevelGrid {
    BoxGrid grid;
    explicit LevelGrid(int cellsPerColumn = 2)
        : grid({.blocks = {{4, 3}},
                .cellsPerColumn = cellsPerColumn,
                .bedSlopeX = 0.05,
                .waterSlopeY = 0.2}) {
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) zval[i][j][2] = zval[i][j][1] + 0.1;
    }
};

std::vector<double> allLevels() {
    std::vector<double> v;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j)
            for (int k = 0; k <= znumber + 1; ++k) v.push_back(zval[i][j][k]);
    return v;
}

TEST(GridLevels, PercentagesPlaceTheLevelsOfTheAreaBetweenBedAndSurface) {
    CaseDir dir;
    LevelGrid levels;
    const std::vector<double> before = allLevels();
    auto old = [&before](int i, int j, int k) {
        return before[(static_cast<std::size_t>(i) * (G1_2 + 2) + j) * (znumber + 2) + k];
    };
    dir.write("control",
              "T Zone of the weir\n"
              "F 2 W\n"
              "Z 3 4 2 3 0 50 100\n"
              "P 3 3 2 2 0\n"
              "Z 5 5 4 4 10 50 100\n");
    gridchange();
    EXPECT_EQ(statusText(), " After gridchange  ");
    EXPECT_EQ(routineText(), " Gridchange  ");
    EXPECT_EQ(CrossSectionIndex, 3);
    EXPECT_EQ(LongProfileIndex, 2);
    EXPECT_EQ(PlotLevel, 2);
    EXPECT_EQ(P3_4, 0);
    EXPECT_NE(dir.read("zidido").find(" In gridchange \n\n"), std::string::npos);
    EXPECT_TRUE(logEndsWith(dir, " End of gridchange \n\n"));

    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            const double bed = old(i, j, 1), top = old(i, j, 3);
            const bool first = i >= 3 && i <= 4 && j >= 2 && j <= 3, second = i == 5 && j == 4;
            if (first) {
                EXPECT_EQ(zval[i][j][1], bed);
                EXPECT_NEAR(zval[i][j][2], 0.5 * (bed + top), 1e-12);
                EXPECT_NEAR(zval[i][j][3], top, 1e-12);
            } else if (second) {
                // A first percentage above 0 lifts the lowest level too.
                EXPECT_NEAR(zval[i][j][1], bed + 0.1 * (top - bed), 1e-12);
                EXPECT_NEAR(zval[i][j][2], 0.5 * (bed + top), 1e-12);
                EXPECT_NEAR(zval[i][j][3], top, 1e-12);
            } else {
                for (int k = 0; k <= znumber + 1; ++k) EXPECT_EQ(zval[i][j][k], old(i, j, k)) << i << "," << j;
            }
        }
}

class GridLevelErrors : public testing::TestWithParam<ControlError> {};

TEST_P(GridLevelErrors, EndTheProcessWithTheirCode) {
    CaseDir dir;
    const ControlError& c = GetParam();
    LevelGrid levels(c.code == 2 ? 28 : 2);
    dir.write("control", c.control);
    EXPECT_EXIT(gridchange(), testing::ExitedWithCode(shellExitCode(c.code)), "");
    EXPECT_TRUE(logEndsWith(dir, c.message)) << dir.read("zidido");
}

INSTANTIATE_TEST_SUITE_P(
    Control, GridLevelErrors,
    testing::Values(ControlError{"Z 3 4 2 3 0 60 50\n", 1, "Input error for Z in control"},
                    ControlError{"Z 3 4 2 3 0 50 99\n", 1, "Input error for Z in control"},
                    ControlError{"Z 3 4 2 3 -1 50 100\n", 1, "Input error for Z in control"},
                    ControlError{"Z 3 4 2 3 0 50 nan\n", 1, "Input error for Z in control"},
                    ControlError{"Z 1 4 2 3 0 50 100\n", 1, "Input error for Z in control"},
                    ControlError{"Z 4 3 2 3 0 50 100\n", 1, "Input error for Z in control"},
                    ControlError{"Z 3 4 2 6 0 50 100\n", 1, "Input error for Z in control"},
                    ControlError{"Z 3 4 2 3 0 50\n", 1, "Input error for Z in control"},
                    ControlError{"P 3 0 2 2 0\n", 1, "Input error for P 3 in control"},
                    // 29 levels: ends before a percentage is read into the table.
                    ControlError{"Z 2 2 2 2 0 50 100\n", 2, "Increase array size in osiio2, line 388\n"}));

}  // namespace
