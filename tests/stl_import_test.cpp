// An STL box turned into "geodata.sl" and "vegdata.sl": the triangles read,
// the levels found per column (also on the diagonals the box's triangles
// share), the ordering and cleaning of the levels, the plane of a triangle,
// and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/stl_import.h"
#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

constexpr double Empty = -1e20;

// A closed box over x 1..3, y 1..3, from level 2 to 5, its normals outwards.
// Top and bottom are both split along the diagonal (1, 1)-(3, 3).
std::string boxStl() {
    const double t[12][9] = {
        {1, 1, 2, 3, 3, 2, 3, 1, 2}, {1, 1, 2, 1, 3, 2, 3, 3, 2},  // bottom
        {1, 1, 2, 1, 1, 5, 1, 3, 5}, {1, 1, 2, 1, 3, 5, 1, 3, 2},  // x = 1
        {3, 1, 2, 3, 3, 2, 3, 3, 5}, {3, 1, 2, 3, 3, 5, 3, 1, 5},  // x = 3
        {1, 1, 2, 3, 1, 2, 3, 1, 5}, {1, 1, 2, 3, 1, 5, 1, 1, 5},  // y = 1
        {1, 3, 2, 1, 3, 5, 3, 3, 5}, {1, 3, 2, 3, 3, 5, 3, 3, 2},  // y = 3
        // The top last: every triangle read takes part, the last one too.
        {1, 1, 5, 3, 1, 5, 3, 3, 5}, {1, 1, 5, 3, 3, 5, 1, 3, 5},  // top
    };
    std::ostringstream s;
    s << "solid box\n";
    for (const auto& v : t) {
        s << "  facet normal 0 0 0\n    outer loop\n";
        for (int k = 0; k < 3; ++k) s << "      vertex " << v[3 * k] << " " << v[3 * k + 1] << " " << v[3 * k + 2] << "\n";
        s << "    endloop\n  endfacet\n";
    }
    s << "endsolid box\n";
    return s.str();
}

// Block 1: 6 x 4 columns of 1 m from (0, 0); column (i, j) has its centre at
// (i - 1.5, j - 1.5), so columns 3..4 x 3..4 lie under the box, and the
// centres of (3, 3) and (4, 4) on its diagonal.
class StlBox : public testing::Test {
protected:
    void SetUp() override {
        const GridBlock b = KernelGrid::block(2, 7, 2, 5);
        appendBlock(b);
        KernelGrid::placeBlock(b, 0.0, 0.0, 1.0, 1.0);
        int bed = 0;
        for (int i = 2; i <= 7; ++i)
            for (int j = 2; j <= 5; ++j) pointbed[i][j] = ++bed;
        NoBedCells = bed;
        dir.write("stlfile.stl", boxStl());
    }
    CaseDir dir;
    KernelGrid grid;
};

std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line.substr(1));
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

TEST_F(StlBox, GivesTheColumnsUnderTheBoxTheirLevels) {
    ASSERT_EQ(readStlFile(), 0) << dir.read("zidido");
    EXPECT_EQ(KernelGrid::logCount("Have read 12 triangles from stlfile.stl file"), 1);
    const auto geo = dir.lines("geodata.sl");
    ASSERT_EQ(geo.size(), 13u);
    for (int n = 0; n < 12; ++n) EXPECT_EQ(geo[n].rfind("E ", 0), 0u) << geo[n];
    EXPECT_EQ(geo[0], "E 1.000000 1.000000 2.000000");
    EXPECT_EQ(geo[12], "Z 0 0 0 ");

    const auto veg = dir.lines("vegdata.sl");
    ASSERT_EQ(veg.size(), 5u) << dir.read("vegdata.sl");
    EXPECT_EQ(veg[0], "U 1 6 1");
    const int columns[4][2] = {{3, 3}, {3, 4}, {4, 3}, {4, 4}};
    for (int c = 0; c < 4; ++c) {
        const std::vector<double> v = numbers(veg[c + 1]);
        ASSERT_EQ(v.size(), 14u) << veg[c + 1];
        EXPECT_EQ(v[0], columns[c][0]);
        EXPECT_EQ(v[1], columns[c][1]);
        const std::vector<double> levels(v.begin() + 2, v.begin() + 8), values(v.begin() + 8, v.end());
        EXPECT_EQ(levels, (std::vector<double>{-8, 1.99, 2, 5, 5.01, 105})) << veg[c + 1];
        EXPECT_EQ(values, (std::vector<double>{0, 0, 1000, 1000, 0, 0})) << veg[c + 1];
    }
    // The diagonal columns found each level twice; exactly 2 and 5 remain.
    for (const int i : {3, 4}) {
        const double* level = Bveg[pointbed[i][i]][0][0];
        EXPECT_EQ(level[0], 2.0);
        EXPECT_EQ(level[1], 5.0);
        EXPECT_LT(level[2], -1e15);
        EXPECT_LT(level[3], -1e15);
    }
    EXPECT_EQ(KernelGrid::logCount("Error for cell"), 0);
}

// Every vegetation line holds as many levels and values as the first line
// says, also when F 201 leaves room for an odd number of level pairs.
TEST_F(StlBox, EveryLineHoldsTheLevelsItsHeadSays) {
    for (const int slots : {4, 6, 8}) {
        F201_2 = slots;
        Bveg = nullptr;  // made anew with the new number of levels
        ASSERT_EQ(readStlFile(), 0);
        const auto veg = dir.lines("vegdata.sl");
        ASSERT_EQ(veg.size(), 5u);
        const std::vector<double> head = numbers(veg[0]);
        const int levels = static_cast<int>(head[1]);
        EXPECT_EQ(levels % 4, 2) << slots;
        for (std::size_t n = 1; n < veg.size(); ++n) {
            const std::vector<double> v = numbers(veg[n]);
            ASSERT_EQ(v.size(), 2u + 2u * levels) << slots << ": " << veg[n];
            for (int k = 3; k < 2 + levels; ++k) EXPECT_LT(v[k - 1], v[k]) << slots << ": " << veg[n];
        }
    }
}

TEST_F(StlBox, ColumnsWithoutABedColumnAreSkippedWithOneLine) {
    for (int i = 2; i <= 7; ++i)
        for (int j = 2; j <= 5; ++j) pointbed[i][j] = 0;
    ASSERT_EQ(readStlFile(), 0);
    EXPECT_EQ(dir.lines("vegdata.sl").size(), 1u);
    EXPECT_EQ(KernelGrid::logCount("have no bed column"), 1);
}

TEST_F(StlBox, AMissingFileIsReportedToTheWindow) {
    std::remove("stlfile.stl");
    EXPECT_EQ(readStlFile(), StlFileError);
    EXPECT_NE(statusText().find("stlfile.stl"), std::string::npos);
    EXPECT_EQ(KernelGrid::logCount("Could not read 'stlfile.stl' or 'stlfileb.stl' files"), 1);
}

TEST(StlImport, AMissingFileEndsTheRunFromLetterP) {
    CaseDir dir;
    dir.write("control", "G 1 8 8 6\nF 2 P\n");
    resetEngineState();
    kread();
    EXPECT_EXIT(runLetters(), testing::ExitedWithCode(shellExitCode(-4)), "");
}

TEST(StlImport, PlaneLevelOfATriangle) {
    const StlTriangle sloped{{0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
    ASSERT_TRUE(stlPlaneZ(sloped, 0.2, 0.5).has_value());
    EXPECT_NEAR(*stlPlaneZ(sloped, 0.2, 0.5), 0.5, 1e-15);
    EXPECT_NEAR(*stlPlaneZ(sloped, 3.0, -2.0), -2.0, 1e-15);
    // A vertical face has no level at a point of its plan line.
    const StlTriangle vertical{{1, 1, 1}, {0, 2, 2}, {0, 0, 5}};
    EXPECT_FALSE(stlPlaneZ(vertical, 1.0, 1.0).has_value());
}

// The levels of one column (4 slots): sorted, duplicates resolved by their
// orientation signs, freed slots emptied.
struct SortCase {
    const char* name;
    std::vector<double> levels, signs;
    std::vector<double> expected;
};
void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class ColumnLevels : public testing::TestWithParam<SortCase> {};

TEST_P(ColumnLevels, AreSortedAndCleaned) {
    CaseDir dir;
    KernelGrid grid;
    appendBlock(KernelGrid::block(2, 2, 2, 2));
    pointbed[2][2] = 1;
    double bytes = 0;
    ASSERT_TRUE(makeVegetationTable(bytes));
    double* level = Bveg[1][0][0];
    double* value = Bveg[1][0][1];
    for (int s = 0; s < 4; ++s) {
        level[s] = GetParam().levels[s];
        value[s] = GetParam().signs[s];
    }
    sortColumnLevels();
    for (int s = 0; s < 4; ++s) EXPECT_EQ(level[s], GetParam().expected[s]) << s;
}

INSTANTIATE_TEST_SUITE_P(
    Columns, ColumnLevels,
    testing::Values(
        SortCase{"Unsorted", {5, 2, Empty, Empty}, {-1, 1, 0, 0}, {2, 5, Empty, Empty}},
        // Top and bottom diagonals over one centre: one crossing each.
        SortCase{"BothDiagonals", {5, 2, 5, 2}, {-1, 1, -1, 1}, {2, 5, Empty, Empty}},
        // A shared top edge: three levels, one crossing twice.
        SortCase{"SharedEdge", {5, 2, 5 + 5e-5, Empty}, {-1, 1, -1, 0}, {2, 5, Empty, Empty}},
        // Touching the surface at an edge: opposite signs, no crossing.
        SortCase{"Touching", {7, 3, 3, 9}, {1, 1, -1, -1}, {7, 9, Empty, Empty}},
        SortCase{"FullWithoutDuplicates", {4, 3, 2, 1}, {1, -1, 1, -1}, {1, 2, 3, 4}}),
    [](const testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

}  // namespace
