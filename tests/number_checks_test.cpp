// The two helpers every reader and the grid and bed code rely on: doubles
// become ints only when they have one, and scanned numbers that are not
// finite are reported with the line they stand on.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/setup/checked_int.h"
#include "engine/setup/number_scan.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"

namespace {

TEST(CheckedInt, ConvertsOnlyValuesThatHaveAnInt) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        bool converts;
        int expected;
    } cases[] = {
        {2.7, true, 2},
        {-2.7, true, -2},
        {2147483647.0, true, INT_MAX},
        {2147483647.9, true, INT_MAX},
        {-2147483648.0, true, INT_MIN},
        {-2147483648.9, true, INT_MIN},
        {2147483648.0, false, 0},
        {-2147483649.0, false, 0},
        {1e20, false, 0},
        {-1e20, false, 0},
        {inf, false, 0},
        {-inf, false, 0},
        {std::nan(""), false, 0},
    };
    for (const auto& c : cases) {
        int out = 12345;
        EXPECT_EQ(intFromDouble(c.v, out), c.converts) << c.v;
        EXPECT_EQ(out, c.converts ? c.expected : 12345) << c.v;
    }
    // A stored cell index: anything that is no cell reads as 0 (no cell).
    EXPECT_EQ(storedCellIndex(17.0), 17);
    EXPECT_EQ(storedCellIndex(17.9), 17);
    for (double v : {0.0, -1.0, -1e20, 1e20, inf, -inf, std::nan("")}) EXPECT_EQ(storedCellIndex(v), 0) << v;
}

TEST(NumberScan, ReportsTheLineOfTheValueAndTellsTheReaderToStop) {
    CaseDir dir;
    dir.write("zidido", "");
    dir.write("numbers", "1 2.5\n\n  3 4.5\n4 nan\n5 6\n");
    std::FILE* f = std::fopen("numbers", "r");
    ASSERT_NE(f, nullptr);
    int i = 0;
    double x = 0;
    // A format that reads past the line end still names the value's line.
    EXPECT_EQ(scanNumbers(f, "numbers", "%d %lf\n", &i, &x), 2);
    EXPECT_EQ(scanNumbers(f, "numbers", "%d %lf\n", &i, &x), 2);
    EXPECT_EQ(x, 4.5);
    EXPECT_EQ(scanNumbers(f, "numbers", "%d %lf\n", &i, &x), NonFiniteNumber);
    // The stream stays after the value, so a reader may go on if it wants.
    EXPECT_EQ(scanNumbers(f, "numbers", "%d %lf\n", &i, &x), 2);
    EXPECT_EQ(i, 5);
    std::fclose(f);
    EXPECT_EQ(dir.read("zidido"), "Error in numbers, line 4: the value nan is not a finite number\n");

    // Integers and a value that was not converted are not looked at.
    f = std::fopen("numbers", "r");
    char letter = 0;
    EXPECT_EQ(scanNumbers(f, "numbers", "%c %lf", &letter, &x), 2);
    std::fclose(f);
}

}  // namespace
