// The ParaView cross-section file: the cells of one grid line as polygons in
// the distance-level plane, the velocity across the section and the output
// variables per cell, checked by hand and read back by VTK's own reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/lost_output.h"
#include "tests/support/output_items.h"
#include "tests/support/vtk_read.h"

namespace {

using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Block 1 with columns i = 2..3 and j = 2..4 of three cells; on line i = 3
// column j = 3 is dry and column j = 4 holds two cells.
BoxGridShape threeColumnShape() {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{2, 3}};
    shape.cellsPerColumn = 3;
    return shape;
}

void makeThreeZeroTwo(const BoxGrid& grid) {
    zval[3][3][0] = 0;
    Ccellt[grid.cell(3, 4, 2)] = 0;
}

TEST(ParaCross, ColumnsOfThreeNoneAndTwoCellsGiveFivePolygons) {
    CaseDir dir;
    BoxGrid grid(threeColumnShape());
    makeThreeZeroTwo(grid);
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0.001 * c;
    F265 = 0.5;
    setOutputItems({{1, 0, 0, 'k'}, {0, 0, 0, 'z'}, {1, 0, 0, 'H'}, {1, 1, 0, 'O'}, {1, 0, 0, 'Z'},
                    {1, 0, 0, 'j'}, {1, 1, 0, 'q'}, {2, 0, 0, 'a'}});
    ASSERT_EQ(writeParaCross(1, 3), OutputWritten);
    EXPECT_EQ(statusText(), "have written ParaCross file  ");

    const Lines lines = dir.lines("ParaCross_1_3.vtk");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1].rfind("FLOXA 2 2D cross-section file ", 0), 0u);
    EXPECT_EQ(lines[3], "DATASET POLYDATA");
    EXPECT_EQ(lines[4], "POINTS 20 float");
    EXPECT_TRUE(contains(lines, "POLYGONS 5 25"));
    EXPECT_TRUE(contains(lines, "CELL_DATA 5"));
    // Names with blanks, and names the file already holds, become names a
    // reader keeps.
    const Names names = {"Turbulent_k", "Bed_level", "Residual_horizontal_velocity", "Potential_bed_concentration",
                         "Error", "Error_2", "Water_Quality_1", "D50_level2"};
    EXPECT_EQ(scalarFieldNames(lines), names);

    // One value line per column that has cells, in the order bottom to top.
    const Lines k = linesAfter(lines, "SCALARS Turbulent_k float", 4);
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(k[0], "LOOKUP_TABLE default");
    EXPECT_EQ(numbersOf(k[1]), (std::vector<double>{Ckinen[grid.cell(3, 2, 1)], Ckinen[grid.cell(3, 2, 2)],
                                                    Ckinen[grid.cell(3, 2, 3)]}));
    EXPECT_EQ(numbersOf(k[2]), (std::vector<double>{Ckinen[grid.cell(3, 4, 1)], Ckinen[grid.cell(3, 4, 2)]}));
    EXPECT_EQ(k[3], "");
    // The bed level is a grid-point quantity this file does not show.
    EXPECT_EQ(linesAfter(lines, "SCALARS Bed_level float", 3), (Lines{"LOOKUP_TABLE default", "0.0 0.0 0.0 ", "0.0 0.0 "}));
    EXPECT_EQ(linesAfter(lines, "VECTORS Velocity float", 3).at(2), "");

    Names fields = names;
    fields.push_back("Velocity");
    EXPECT_TRUE(readByVtk(dir, "ParaCross_1_3.vtk", {20, 5, fields, false, false, 5}));
}

// The polygons fill the wet section: their areas in the distance-level plane
// sum to the segment lengths along the line times the mean depths at their
// ends, with the distance running from 0 along the sheared grid line.
TEST(ParaCross, PolygonsCoverTheWetAreaOfTheSection) {
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{2, 4}};
    shape.cellsPerColumn = 3;
    shape.dx = 3.0;
    shape.dy = 2.0;
    shape.shearX = 0.5;
    shape.bed = 0.0;
    shape.bedSlopeX = 0.05;
    shape.bedSlopeY = 0.1;
    shape.water = 3.0;
    BoxGrid grid(shape);
    ASSERT_EQ(writeParaCross(1, 3), OutputWritten);

    // The cells' levels are those of their faces on grid line i - 1 = 2,
    // where x = dx + shear y.
    const double segment = shape.dy * std::sqrt(1.0 + shape.shearX * shape.shearX);
    auto depth = [&](int j) {
        const double y = (j - 1) * shape.dy, x = shape.dx + shape.shearX * y;
        return shape.water - shape.bedSlopeX * x - shape.bedSlopeY * y;
    };
    double wetArea = 0;
    for (int j = 2; j <= 5; ++j) wetArea += segment * (depth(j - 1) + depth(j)) / 2;

    std::vector<double> areas;
    ASSERT_TRUE(readByVtk(dir, "ParaCross_1_3.vtk", {48, 12, {"Velocity"}, false, false, 12}, &areas));
    double sum = 0;
    for (double a : areas) sum += a;
    EXPECT_NEAR(sum, wetArea, 1e-5 * wetArea);

    const Lines points = linesAfter(dir.lines("ParaCross_1_3.vtk"), "POINTS 48 float", 12);
    ASSERT_EQ(points.size(), 12u);
    const std::vector<double> first = numbersOf(points.front()), last = numbersOf(points.back());
    EXPECT_EQ(first[0], 0.0);
    EXPECT_NEAR(last[3], 4 * segment, 1e-6);  // the right end of the last column
    EXPECT_EQ(first[1], 0.0);
}

// The first component of the velocity is the horizontal velocity across the
// section: at right angles to the mean flow of the section's cells, or in a
// soil block through each cell's north face.
TEST(ParaCross, VelocityAcrossTheSection) {
    struct Case {
        const char* name;
        std::function<void(const BoxGrid&, const std::vector<int>&)> set;
        std::vector<double> across;
    };
    const std::vector<Case> cases = {
        {"FlowAlongXWithLateralV",
         [](const BoxGrid&, const std::vector<int>& cells) {
             // The section's lateral velocities cancel, so its mean flow runs
             // along x; the other line's cells do not count.
             for (int c = 1; c <= NoCells; ++c) Cyvel[c] = 5.0;
             const double v[4] = {0.2, -0.1, 0.05, -0.15};
             for (std::size_t n = 0; n < cells.size(); ++n) {
                 Cxvel[cells[n]] = 1.25;
                 Cyvel[cells[n]] = v[n];
             }
         },
         {0.2, -0.1, 0.05, -0.15}},
        {"UniformObliqueFlowHasNoCrossFlow",
         [](const BoxGrid&, const std::vector<int>& cells) {
             for (int c : cells) {
                 Cxvel[c] = 3.0;
                 Cyvel[c] = 4.0;
             }
         },
         {0.0, 0.0, 0.0, 0.0}},
        {"SoilBlockThroughTheNorthFace",
         [](const BoxGrid&, const std::vector<int>& cells) {
             Blocks[1].soilBlock = 1;
             for (int c : cells) {
                 Cxvel[c] = 1.0;
                 Cyvel[c] = 2.0;
                 FnormX[Csurfn[c]] = 0.6;
                 FnormY[Csurfn[c]] = 0.8;
             }
         },
         {2.2, 2.2, 2.2, 2.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        BoxGridShape shape;
        shape.blocks = {BoxBlockShape{2, 2}};
        shape.cellsPerColumn = 2;
        BoxGrid grid(shape);
        const std::vector<int> cells = {grid.cell(3, 2, 1), grid.cell(3, 2, 2), grid.cell(3, 3, 1), grid.cell(3, 3, 2)};
        for (int cell = 1; cell <= NoCells; ++cell) Czvel[cell] = 0.01 * cell;
        c.set(grid, cells);
        ASSERT_EQ(writeParaCross(1, 3), OutputWritten);

        const Lines lines = dir.lines("ParaCross_1_3.vtk");
        const Lines vectors = linesAfter(lines, "VECTORS Velocity float", 2);
        ASSERT_EQ(vectors.size(), 2u);
        std::vector<double> values = numbersOf(vectors[0]), second = numbersOf(vectors[1]);
        values.insert(values.end(), second.begin(), second.end());
        ASSERT_EQ(values.size(), 12u);
        for (std::size_t n = 0; n < cells.size(); ++n) {
            EXPECT_NEAR(values[3 * n], c.across[n], 1e-9) << n;
            EXPECT_EQ(values[3 * n + 1], 0.0);
            EXPECT_NEAR(values[3 * n + 2], Czvel[cells[n]], 1e-9) << n;
        }
        // Without output variables the file ends with the velocity.
        EXPECT_TRUE(scalarFieldNames(lines).empty());
        EXPECT_TRUE(readByVtk(dir, "ParaCross_1_3.vtk", {16, 4, {"Velocity"}, false, false, 4}));
    }
}

// ---- Names, and lines that are not the block's ---------------------------------------------

TEST(ParaCross, FileNamesFollowTheNumberingAndTheProcessNumber) {
    struct Case {
        const char* name;
        void (*set)();
        Names files;  // after two sections of line 3
    };
    const std::vector<Case> cases = {
        {"Fixed", [] {}, {"ParaCross_1_3.vtk"}},
        {"NumberedByP10", [] { P10 = 1; }, {"parc1_3_00000.vtk", "parc1_3_00001.vtk"}},
        {"NumberedByP15", [] { P15 = 1; }, {"parc1_3_00000.vtk", "parc1_3_00001.vtk"}},
        {"NumberedBySnapshots", [] { AlldataTimesCount = 3; }, {"parc1_3_00000.vtk", "parc1_3_00001.vtk"}},
        {"NumberedMpi", [] { P10 = 1; F308 = 2; }, {"parc.mpi2.00000.vtk", "parc.mpi2.00001.vtk"}},
        {"FixedMpi", [] { F308 = 2; }, {"ParaCross_1_3.mpi2.vtk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        BoxGrid grid(threeColumnShape());
        c.set();
        ASSERT_EQ(writeParaCross(1, 3), OutputWritten);
        ASSERT_EQ(writeParaCross(1, 3), OutputWritten);
        EXPECT_EQ(writtenFiles(dir), c.files);
        for (const std::string& file : writtenFiles(dir)) EXPECT_TRUE(readByVtk(dir, file, {36, 9, {}, false, false, 9}));
    }
}

// Under a process number the section keeps a name of its own beside the 3-D
// file, and sections of other lines keep theirs.
TEST(ParaCross, UnderAProcessNumberNoFileReplacesAnother) {
    CaseDir dir;
    BoxGrid grid(threeColumnShape());
    F308 = 2;
    ASSERT_EQ(writeParaView3D(1), OutputWritten);
    ASSERT_EQ(writeParaCross(1, 3), OutputWritten);
    ASSERT_EQ(writeParaCross(1, 2), OutputWritten);
    EXPECT_EQ(writtenFiles(dir), (Names{"ParaCross_1_2.mpi2.vtk", "ParaCross_1_3.mpi2.vtk", "ParaView3U.mpi2.vtk"}));
    EXPECT_TRUE(readByVtk(dir, "ParaView3U.mpi2.vtk", {48, 18, {"Velocity"}, true}));
    EXPECT_TRUE(readByVtk(dir, "ParaCross_1_3.mpi2.vtk", {36, 9, {"Velocity"}, false, false, 9}));
}

TEST(ParaCross, ALineOrBlockTheGridDoesNotHaveIsReportedAndWritesNothing) {
    CaseDir dir;
    BoxGrid grid(threeColumnShape());
    struct Case {
        int block, line;
    };
    for (const Case& c : {Case{1, 1}, Case{1, 4}, Case{1, 0}, Case{2, 3}, Case{0, 3}}) {
        EXPECT_EQ(writeParaCross(c.block, c.line), OutputFailed) << c.block << " " << c.line;
        char expected[160];
        std::snprintf(expected, sizeof expected,
                      "Grid line %d is not a line of the columns of block %d; its ParaView cross-section file was "
                      "not written\n",
                      c.line, c.block);
        EXPECT_NE(dir.read("zidido").find(expected), std::string::npos) << dir.read("zidido");
    }
    EXPECT_EQ(writtenFiles(dir), Names{});
}

TEST(ParaCross, AFixedNameThatCannotBeCreatedEndsTheRun) {
    CaseDir dir;
    BoxGrid grid(threeColumnShape());
    ASSERT_EQ(mkdir("ParaCross_1_3.vtk", 0755), 0);
    EXPECT_TRUE(reportedAsLost(dir, "ParaCross_1_3.vtk", [] { EXPECT_EQ(writeParaCross(1, 3), OutputFailed); }));
}

}  // namespace
