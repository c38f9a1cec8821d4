// Run letter K: the bed roughness from the scatter of the geodata points
// around the bed, spread to the columns without points by a smoothing solve.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/measured_box.h"

namespace {

// Points handed to the writer as the reader leaves them.
struct Points {
    std::vector<double> x, y, z;
    Points(std::vector<double> px, std::vector<double> py, std::vector<double> pz)
        : x(std::move(px)), y(std::move(py)), z(std::move(pz)) {
        GeodataX = x.data();
        GeodataY = y.data();
        GeodataZ = z.data();
        GeodataCapacity = NoGeodata = static_cast<int>(x.size());
    }
    ~Points() {
        GeodataX = GeodataY = GeodataZ = nullptr;
        GeodataCapacity = NoGeodata = 0;
    }
};

// A row of five 1 m columns (i = 2..6, j = 2) on a flat bed at level 0, with
// the smoothing run to convergence.
struct RowOfColumns {
    CaseDir dir;
    MeasuredBox box{singleBlockShape(5, 1, 2, 1.0, 1.0, 0.0, 3.0)};
    RowOfColumns() {
        F295 = 2.0;
        F239_2 = 5000;
        F345 = 0.0;
        F168 = 0;
        for (int c = 1; c <= NoCells; ++c) Croughness[c] = 0.05;
    }
    double roughness(int i) const { return Croughness[static_cast<int>(zval[i][2][0])]; }
};

TEST(BedRoughnessFile, PointDistancesFromTheBedFixTheirColumnsAndTheSolveSpreadsThem) {
    RowOfColumns row;
    // Column 2: points 0.2 above and below the bed, mean distance 0.2.
    // Column 6: one point 0.6 above it.
    Points points({0.3, 0.7, 4.5}, {0.5, 0.4, 0.5}, {0.2, -0.2, 0.6});
    double other[4] = {};
    Cf = other;

    EXPECT_EQ(writeBedroughNew(), 1);

    EXPECT_EQ(Cf, other);
    // Fixed: F 295 times the mean distance. Between them the equal weights of
    // a uniform row make the solution of the discrete Laplace equation linear.
    const double expected[] = {0.4, 0.6, 0.8, 1.0, 1.2};
    for (int i = 2; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(row.roughness(i), expected[i - 2], 1e-6);
        EXPECT_NEAR(BedRoughness[i][2], expected[i - 2], 1e-6);
        EXPECT_NEAR(Broughness[Cbedcell[static_cast<int>(zval[i][2][0])]], expected[i - 2], 1e-6);
    }
    const std::vector<std::string> lines = row.dir.lines("bedrough.new");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "B 2 2 0.400000");
    EXPECT_EQ(lines[2], "B 4 2 0.800000");
    EXPECT_EQ(lines[4], "B 6 2 1.200000");
    Cf = nullptr;
}

TEST(BedRoughnessFile, PointsOutsideTheBlockFixNothing) {
    RowOfColumns row;
    Points points({-3.0, 2.5, 50.0}, {0.5, 7.0, 0.5}, {1.0, 1.0, 1.0});
    EXPECT_EQ(writeBedroughNew(), 1);
    // Nothing is fixed and nothing drives the solve: each column keeps the
    // mean of its neighbours, which the start value already is.
    for (int i = 2; i <= 6; ++i) EXPECT_NEAR(row.roughness(i), 0.05, 1e-9) << i;
}

TEST(BedRoughnessFile, WithoutPointsNothingIsWritten) {
    RowOfColumns row;
    EXPECT_EQ(writeBedroughNew(), 0);
    EXPECT_FALSE(row.dir.exists("bedrough.new"));
    EXPECT_DOUBLE_EQ(row.roughness(4), 0.05);
}

TEST(BedRoughnessFile, AFileThatCannotBeCreatedIsAFailure) {
    RowOfColumns row;
    Points points({0.5}, {0.5}, {0.1});
    std::filesystem::create_directory(row.dir.path() / "bedrough.new");
    EXPECT_EQ(writeBedroughNew(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(row.dir.path() / "bedrough.new"));
    EXPECT_NE(BedRoughness[2][2], 0.2);
}

TEST(BedRoughnessFile, PointsNearTheSlantedEdgesOfShearedColumnsCountInTheirOwnColumn) {
    CaseDir dir;
    BoxGridShape shape = singleBlockShape(3, 3, 2, 1.0, 1.0, 0.0, 3.0);
    shape.shearX = 0.5;
    MeasuredBox box(shape);
    F295 = 1.0;
    F239_2 = 5000;
    F345 = 0.0;
    F168 = 0;
    for (int c = 1; c <= NoCells; ++c) Croughness[c] = 0.0;
    // Every column but the centre one (i = 3, j = 3) gets two points at the
    // level of its roughness, just inside its left and right slanted edges.
    struct Fixed {
        int i, j;
        double value;
    };
    const Fixed fixed[] = {{2, 2, 0.3}, {3, 2, 0.2}, {4, 2, 0.3}, {2, 3, 0.8},
                           {4, 3, 0.4}, {2, 4, 0.3}, {3, 4, 1.0}, {4, 4, 0.3}};
    std::vector<double> x, y, z;
    for (const Fixed& f : fixed) {
        const double py = (f.j - 2) + 0.5;
        for (const double across : {0.03, 0.97}) {
            x.push_back(0.5 * py + (f.i - 2) + across);
            y.push_back(py);
            z.push_back(f.value);
        }
    }
    Points points(x, y, z);

    EXPECT_EQ(writeBedroughNew(), 1);

    for (const Fixed& f : fixed) EXPECT_NEAR(BedRoughness[f.i][f.j], f.value, 1e-6) << f.i << " " << f.j;
    // North plus south equals east plus west, so whatever the two weights the
    // centre is their mean.
    EXPECT_NEAR(BedRoughness[3][3], 0.6, 1e-6);
    EXPECT_EQ(dir.lines("bedrough.new").size(), 9u);
}

}  // namespace
