// The ParaView bed files: sections through the layer stacks along a grid line
// and the stacks as solids, checked against layer levels, grain diameters and
// volumes worked out by hand, and read back by VTK's own legacy reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/lost_output.h"
#include "tests/support/sediment_bed.h"
#include "tests/support/vtk_read.h"

namespace {

using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

constexpr double Coarse = 0.001, Fine = 0.0005;  // 1.0 and 0.5 mm

// Grid points 2 m apart in i and 1 m in j, the columns sheared into
// parallelograms; two cells per column; room for four bed layers.
SedimentBedShape bedShape(std::vector<BoxBlockShape> blocks, std::vector<double> diameters = {Coarse, Fine}) {
    SedimentBedShape shape;
    shape.grid.blocks = std::move(blocks);
    shape.grid.cellsPerColumn = 2;
    shape.grid.dx = 2.0;
    shape.grid.dy = 1.0;
    shape.grid.x0 = 100.0;
    shape.grid.y0 = 50.0;
    shape.grid.shearX = 0.25;
    shape.diameters = diameters;
    shape.fallVelocities.assign(diameters.size(), 0.01);
    shape.fractions.assign(diameters.size(), 1.0 / diameters.size());
    shape.layers = 3;
    return shape;
}

// The non-erodible level of grid point (i, j): a sloping plane whose values,
// and the means over four corners, are exact binary fractions.
double nonErodible(int i, int j) { return 10.0 + 0.5 * i + 0.25 * j; }

void setNonErodiblePlane() {
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[3][i][j] = nonErodible(i, j);
}

// The level a column's stack stands on: the mean of the plane over its four
// corners, which for a plane is its value at the column's centre.
double stackBase(int i, int j) { return 10.0 + 0.5 * (i - 0.5) + 0.25 * (j - 0.5); }

struct Layer {
    double thickness;
    std::vector<double> fractions;
};

void setStack(const SedimentBed& bed, int i, int j, const std::vector<Layer>& layers) {
    const int b = bed.bedColumn(i, j);
    BlayerTop[b] = static_cast<int>(layers.size()) - 1;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        BSedDistrib[l][0][b] = layers[l].thickness;
        for (std::size_t s = 0; s < layers[l].fractions.size(); ++s) BSedDistrib[l][s + 1][b] = layers[l].fractions[s];
    }
}

// The line of three columns i = 2, 3, 4 at j = 3 with top layers 1, 0 and 2.
const std::vector<std::vector<Layer>> ThreeStacks = {
    {{0.5, {0.3, 0.7}}, {0.25, {0.6, 0.4}}},
    {{0.75, {0.3, 0.7}}},
    {{0.125, {0.5, 0.5}}, {0.0625, {0.0, 0.0}}, {0.375, {0.3, 0.7}}},
};

// ---- Sections ------------------------------------------------------------------------

TEST(ParaBedSection, AlongJOneQuadrilateralPerLayerStackedOnTheNonErodibleLevel) {
    CaseDir dir;
    SedimentBed bed(bedShape({BoxBlockShape{3, 3}}));
    setNonErodiblePlane();
    for (int n = 0; n < 3; ++n) setStack(bed, 2 + n, 3, ThreeStacks[n]);
    F462 = 1;
    F433 = 1;
    ASSERT_EQ(writeParaBed2D(1, 3), OutputWritten);
    EXPECT_EQ(statusText(), "have written ParaBed file  ");

    const Lines lines = dir.lines("ParaBed2D.vtk");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3], "DATASET POLYDATA");
    EXPECT_EQ(lines[4], "POINTS 24 float");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "POLYGONS 6 30"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CELL_DATA 6"), lines.end());
    EXPECT_EQ(scalarFieldNames(lines), (Names{"D50", "Sediment_fraction_1", "Sediment_fraction_2", "Dominant_size", "Tracer"}));

    // One text line of four points per layer: lower left, lower right, upper
    // right, upper left. The horizontal axis is the distance along the line
    // (2 m per column) from 0, not the map x; y is the mean of the edge's
    // grid points, 50.5 and 51.5.
    const Lines points = linesAfter(lines, "POINTS 24 float", 6);
    ASSERT_EQ(points.size(), 6u);
    std::size_t element = 0;
    for (int n = 0; n < 3; ++n) {
        double level = stackBase(2 + n, 3);
        for (const Layer& layer : ThreeStacks[n]) {
            const std::vector<double> p = numbersOf(points[element++]);
            ASSERT_EQ(p.size(), 12u);
            const double s0 = 2.0 * n, s1 = 2.0 * (n + 1);
            const std::vector<double> expected = {s0, 51.5, level, s1, 51.5, level,
                                                  s1, 51.5, level + layer.thickness, s0, 51.5, level + layer.thickness};
            for (int k = 0; k < 12; ++k) EXPECT_NEAR(p[k], expected[k], 1e-9) << "element " << element - 1 << " value " << k;
            level += layer.thickness;
        }
    }

    // D50 by the percentile rule: 0.3/0.7 gives r = 0.7 between the sizes,
    // 0.6/0.4 r = 0.4, 0.5/0.5 r = 0.5; a layer without sediment shows the
    // coarsest size. The dominant size is the larger fraction's diameter, the
    // first of equal ones, 0 without sediment.
    EXPECT_EQ(linesAfter(lines, "SCALARS D50 float 1", 1), Lines{"LOOKUP_TABLE default"});
    const std::vector<double> d50 = valuesAfter(lines, "SCALARS D50 float 1", 6);
    const std::vector<double> d50Expected = {0.7 * Fine + 0.3 * Coarse, 0.4 * Fine + 0.6 * Coarse, 0.7 * Fine + 0.3 * Coarse,
                                             0.5 * Fine + 0.5 * Coarse, Coarse, 0.7 * Fine + 0.3 * Coarse};
    ASSERT_EQ(d50.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(d50[k], d50Expected[k], 1e-12) << k;
    EXPECT_NEAR(d50[0], 0.00065, 1e-12);
    EXPECT_EQ(valuesAfter(lines, "SCALARS Dominant_size float 1", 6),
              (std::vector<double>{Fine, Coarse, Fine, Coarse, 0.0, Fine}));
    EXPECT_EQ(valuesAfter(lines, "SCALARS Sediment_fraction_2 float 1", 6),
              (std::vector<double>{0.7, 0.4, 0.7, 0.5, 0.0, 0.7}));
    // Values stand one text line per column.
    EXPECT_EQ(linesAfter(lines, "SCALARS Sediment_fraction_1 float 1", 4),
              (Lines{"LOOKUP_TABLE default", " 0.3 0.6", " 0.3", " 0.5 0.0 0.3"}));
    // Two sizes hold no tracer sizes.
    EXPECT_EQ(valuesAfter(lines, "SCALARS Tracer float 1", 6), std::vector<double>(6, 0.0));

    EXPECT_TRUE(readByVtk(dir, "ParaBed2D.vtk",
                          {24, 6, {"D50", "Sediment_fraction_1", "Sediment_fraction_2", "Dominant_size", "Tracer"},
                           false, false, 6}));
}

TEST(ParaBedSection, FractionsAndTracerOnlyWhenAskedFor) {
    struct Case {
        int f462, f433;
        Names fields;
    };
    for (const Case& c : {Case{0, 0, {"D50", "Dominant_size"}}, Case{0, 1, {"D50", "Dominant_size", "Tracer"}},
                          Case{1, 0, {"D50", "Sediment_fraction_1", "Sediment_fraction_2", "Dominant_size"}}}) {
        CaseDir dir;
        SedimentBed bed(bedShape({BoxBlockShape{3, 3}}));
        F462 = c.f462;
        F433 = c.f433;
        ASSERT_EQ(writeParaBed2D(1, 3), OutputWritten);
        EXPECT_EQ(scalarFieldNames(dir.lines("ParaBed2D.vtk")), c.fields) << c.f462 << " " << c.f433;
        // Every column of the fixture holds layers 0 and 1.
        EXPECT_TRUE(readByVtk(dir, "ParaBed2D.vtk", {24, 6, c.fields, false, false, 6}));
    }
}

TEST(ParaBedSection, AlongIEdgesStandOnTheGridLinesInMapCoordinates) {
    CaseDir dir;
    SedimentBed bed(bedShape({BoxBlockShape{3, 3}}));
    setNonErodiblePlane();
    for (int n = 0; n < 3; ++n) setStack(bed, 3, 2 + n, ThreeStacks[n]);
    ASSERT_EQ(writeParaBed2DC(1, 3), OutputWritten);
    const Lines lines = dir.lines("ParaBed2DC.vtk");
    EXPECT_EQ(lines[1].rfind("FLOXA 2 2D bed file ", 0), 0u);
    // Column (3, 2): left edge on grid line j = 1 (y 50), right edge on j = 2
    // (y 51); x is the mean of grid points i = 2 and 3 on each, shifted by the
    // shear of 0.25 per metre of y.
    const std::vector<double> p = numbersOf(linesAfter(lines, "POINTS 24 float", 1).at(0));
    const double base = stackBase(3, 2), top = base + 0.5;
    EXPECT_EQ(p, (std::vector<double>{103.0, 50.0, base, 103.25, 51.0, base, 103.25, 51.0, top, 103.0, 50.0, top}));
    EXPECT_TRUE(readByVtk(dir, "ParaBed2DC.vtk", {24, 6, {"D50", "Dominant_size"}, false, false, 6}));
}

// The tracer share sums fixed sizes: 3, 5, 7 and 9 of ten; twelve of
// eighteen; none of other size sets. Fractions s/1000 tell the sizes apart.
TEST(ParaBedFiles, TracerShareSumsTheTracerSizes) {
    struct Case {
        int sizes;
        double share;
    };
    for (const Case& c : {Case{10, (3 + 5 + 7 + 9) / 1000.0},
                          Case{18, (2 + 4 + 5 + 6 + 8 + 9 + 10 + 12 + 13 + 14 + 16 + 17) / 1000.0}, Case{3, 0.0}}) {
        CaseDir dir;
        std::vector<double> diameters;
        for (int s = 1; s <= c.sizes; ++s) diameters.push_back(0.01 / s);
        SedimentBed bed(bedShape({BoxBlockShape{3, 3}}, diameters));
        std::vector<double> fractions;
        for (int s = 1; s <= c.sizes; ++s) fractions.push_back(s / 1000.0);
        bed.setFractions(0, fractions);
        bed.setFractions(1, fractions);
        F433 = 1;
        ASSERT_EQ(writeParaBed2D(1, 3), OutputWritten);
        ASSERT_EQ(writeParaBed3D(1), OutputWritten);
        EXPECT_EQ(valuesAfter(dir.lines("ParaBed2D.vtk"), "SCALARS Tracer float 1", 6), std::vector<double>(6, c.share))
            << c.sizes;
        // The solids carry the tracer share instead of the fractions.
        const Lines solids = dir.lines("ParaBed3D.vtk");
        EXPECT_EQ(scalarFieldNames(solids), Names{"Tracer"}) << c.sizes;
        EXPECT_EQ(valuesAfter(solids, "SCALARS Tracer float 1", 18), std::vector<double>(18, c.share)) << c.sizes;
        EXPECT_TRUE(readByVtk(dir, "ParaBed3D.vtk", {144, 18, {"Tracer"}, true}));
    }
}

TEST(ParaBedFiles, LineZeroTakesTheMiddleLineAndP10NumbersEveryFile) {
    CaseDir dir;
    SedimentBed bed(bedShape({BoxBlockShape{5, 10}}));  // i = 2..6, j = 2..11
    P10 = 1;
    for (int call = 0; call < 2; ++call) {
        ASSERT_EQ(writeParaBed2D(1, 0), OutputWritten);
        ASSERT_EQ(writeParaBed2DC(1, 0), OutputWritten);
        ASSERT_EQ(writeParaBed3D(1), OutputWritten);
    }
    ASSERT_EQ(writeParaBed2D(1, 11), OutputWritten);
    EXPECT_EQ(writtenFiles(dir), (Names{"pab2_11_00000.vtk", "pab2_6_00000.vtk", "pab2_6_00001.vtk", "pab3_00000.vtk",
                                   "pab3_00001.vtk", "pabc2_4_00000.vtk", "pabc2_4_00001.vtk"}));
    // Line 6 runs at y = 50 + 4.5, the mean of grid lines 5 and 6.
    EXPECT_EQ(numbersOf(linesAfter(dir.lines("pab2_6_00000.vtk"), "POINTS 40 float", 1).at(0))[1], 54.5);
    EXPECT_TRUE(readByVtk(dir, "pab2_6_00001.vtk", {40, 10, {"D50"}, false, false, 10}));
    EXPECT_TRUE(readByVtk(dir, "pabc2_4_00000.vtk", {80, 20, {"D50"}, false, false, 20}));
    EXPECT_TRUE(readByVtk(dir, "pab3_00001.vtk", {800, 100, {"Sediment_fraction_1"}, true}));
}

// Lines outside the block's columns have no stacks: nothing is written and
// nothing reported, also for lines that lie in the grid next to the block.
TEST(ParaBedFiles, LinesOutsideTheBlockWriteNothing) {
    CaseDir dir;
    SedimentBed bed(bedShape({BoxBlockShape{3, 3}, BoxBlockShape{3, 4}}));
    ASSERT_EQ(Blocks[2].jfirst, 6);
    const std::string logBefore = dir.read("zidido");
    struct Case {
        int block, line;
    };
    for (const Case& c : {Case{1, 1}, Case{1, -2}, Case{1, 5}, Case{2, 5}, Case{2, 3}, Case{2, 10}}) {
        EXPECT_EQ(writeParaBed2D(c.block, c.line), OutputWritten) << c.block << " " << c.line;
        EXPECT_FALSE(dir.exists("ParaBed2D.vtk")) << c.block << " " << c.line;
    }
    for (const Case& c : {Case{1, 1}, Case{1, -1}, Case{1, 5}, Case{2, 5}}) {
        EXPECT_EQ(writeParaBed2DC(c.block, c.line), OutputWritten) << c.block << " " << c.line;
        EXPECT_FALSE(dir.exists("ParaBed2DC.vtk")) << c.block << " " << c.line;
    }
    EXPECT_EQ(dir.read("zidido"), logBefore);
    // Block 2's own lines are written.
    ASSERT_EQ(writeParaBed2D(2, 9), OutputWritten);
    EXPECT_TRUE(readByVtk(dir, "ParaBed2D.vtk", {24, 6, {"D50"}, false, false, 6}));
    // A block the grid does not have is reported.
    EXPECT_EQ(writeParaBed3D(3), OutputFailed);
    EXPECT_NE(dir.read("zidido").find("There is no block 3 in the grid; ParaBed3D.vtk was not written"),
              std::string::npos)
        << dir.read("zidido");
    EXPECT_FALSE(dir.exists("ParaBed3D.vtk"));
}

// ---- Solids --------------------------------------------------------------------------

// The plan area of column (i, j) by the shoelace formula over its corners.
double columnArea(int i, int j) {
    const int ci[4] = {i - 1, i, i, i - 1}, cj[4] = {j - 1, j - 1, j, j};
    double twice = 0;
    for (int n = 0; n < 4; ++n) {
        const int m = (n + 1) % 4;
        twice += xval[ci[n]][cj[n]] * yval[ci[m]][cj[m]] - xval[ci[m]][cj[m]] * yval[ci[n]][cj[n]];
    }
    return twice / 2;
}

TEST(ParaBed3D, OneHexahedronPerLayerWhoseVolumesSumToTheStacks) {
    CaseDir dir;
    SedimentBed bed(bedShape({BoxBlockShape{3, 2}}));
    setNonErodiblePlane();
    // Stacks of one to four layers, one layer without thickness.
    const std::vector<std::vector<Layer>> stacks = {
        {{0.5, {0.3, 0.7}}},
        {{0.25, {0.3, 0.7}}, {0.125, {1.0, 0.0}}},
        {{0.125, {0.5, 0.5}}, {0.0, {0.5, 0.5}}, {0.375, {0.3, 0.7}}},
        {{1.0, {0.2, 0.8}}, {0.0625, {0.3, 0.7}}, {0.5, {0.3, 0.7}}, {0.25, {0.9, 0.1}}},
        {{0.75, {0.3, 0.7}}},
        {{0.375, {0.4, 0.6}}, {0.125, {0.3, 0.7}}},
    };
    // Columns j outer, i inner, as the file orders them.
    std::vector<std::pair<int, int>> columns;
    for (int j = 2; j <= 3; ++j)
        for (int i = 2; i <= 4; ++i) columns.push_back({i, j});
    double expectedVolume = 0;
    std::vector<double> thicknesses;
    for (std::size_t n = 0; n < columns.size(); ++n) {
        setStack(bed, columns[n].first, columns[n].second, stacks[n]);
        for (const Layer& layer : stacks[n]) {
            expectedVolume += columnArea(columns[n].first, columns[n].second) * layer.thickness;
            thicknesses.push_back(layer.thickness);
        }
    }
    const int k = static_cast<int>(thicknesses.size());
    ASSERT_EQ(k, 13);
    ASSERT_EQ(writeParaBed3D(1), OutputWritten);

    const Lines lines = dir.lines("ParaBed3D.vtk");
    EXPECT_EQ(lines[1].rfind("FLOXA 2 3D bed file ", 0), 0u);
    EXPECT_EQ(lines[3], "DATASET UNSTRUCTURED_GRID");
    EXPECT_EQ(lines[4], "POINTS 104 float");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CELLS 13 117"), lines.end());
    EXPECT_EQ(scalarFieldNames(lines), (Names{"Sediment_fraction_1", "Sediment_fraction_2"}));
    // The top of the last layer of column (4, 3), all four corners at one level.
    const std::vector<double> top = numbersOf(linesAfter(lines, "POINTS 104 float", 2 * k).back());
    ASSERT_EQ(top.size(), 12u);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(top[3 * n + 2], stackBase(4, 3) + 0.375 + 0.125);
    EXPECT_EQ(valuesAfter(lines, "SCALARS Sediment_fraction_1 float 1", 3),
              (std::vector<double>{0.3, 0.3, 1.0}));

    std::vector<double> volumes;
    ASSERT_TRUE(readByVtk(dir, "ParaBed3D.vtk", {8 * k, k, {"Sediment_fraction_1", "Sediment_fraction_2"}, true, true},
                          &volumes));
    ASSERT_EQ(volumes.size(), thicknesses.size());
    double sum = 0;
    for (int e = 0; e < k; ++e) {
        if (thicknesses[e] > 0)
            EXPECT_GT(volumes[e], 0.0) << e;
        else
            EXPECT_EQ(volumes[e], 0.0) << e;
        sum += volumes[e];
    }
    EXPECT_NEAR(sum, expectedVolume, 1e-9 * expectedVolume);
}

// ---- The continuity test file --------------------------------------------------------

TEST(ParaBedFiles, BedtestGetsItsHeadingOnceAndOneBlockOfLinesPerSection) {
    CaseDir dir;
    SedimentBed bed(bedShape({BoxBlockShape{2, 2}}));
    // The continuity test reads plane 5, which the plan arrays hold only when
    // made with F 404 set.
    F404 = 5;
    double bytes = 0;
    koominLevel = nullptr;
    ASSERT_TRUE(allocateArray(LayeredArray<double>(8, G1 + 2, G1_2 + 2), koominLevel, bytes));
    koominLevelLayers = 8;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            koominLevel[0][i][j] = 12.0 + 0.125 * j;
            koominLevel[3][i][j] = nonErodible(i, j);
            koominLevel[5][i][j] = 0.0625 * i;
        }
    setStack(bed, 2, 2, {{0.5, {0.3, 0.7}}, {0.25, {0.3, 0.7}}});
    const int cell = bed.bedCell(2, 2);
    Cxvel[cell] = 1.5;
    Czvel[cell] = -0.25;
    Ckinen[cell] = 0.125;

    Iter = 7;
    ASSERT_EQ(writeParaBed2D(1, 2), OutputWritten);
    Iter = 8;
    ASSERT_EQ(writeParaBed2D(1, 3), OutputWritten);
    const Lines lines = dir.lines("bedtest");
    ASSERT_EQ(lines.size(), 2u + 2 * (3 + 4));
    EXPECT_EQ(lines[0],
              "Continuity test file: Bed defect, Bedmove[b],Sum BSedDistrib[0], Surf[OR]-Surf[LB], Cxvel, Cyvel, Ckinen");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ((Lines{lines[2], lines[3], lines[4]}), (Lines{"", "Iter 7", ""}));
    EXPECT_EQ((Lines{lines[9], lines[10], lines[11]}), (Lines{"", "Iter 8", ""}));
    // Column (2, 2) first: T the stack's thickness, D the start bed less the
    // non-erodible level (both means over the corners), M plane 5 at (2, 2).
    const double t = 0.75, p3 = stackBase(2, 2), d = 12.0 + 0.125 * 1.5 - p3, m = 0.125;
    const std::vector<double> expected = {m - t + d, m, t - d, t, d, p3, 1.5, -0.25, 0.125};
    const std::vector<double> got = numbersOf(lines[5]);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) EXPECT_NEAR(got[n], expected[n], 1e-6) << n;
}

TEST(ParaBedFiles, ABedtestThatCannotBeWrittenCostsOneLogLineNotTheSection) {
    CaseDir dir;
    SedimentBed bed(bedShape({BoxBlockShape{2, 2}}));
    F404 = 5;
    ASSERT_EQ(mkdir("bedtest", 0755), 0);
    EXPECT_TRUE(reportedAsLost(dir, "bedtest", [] { ASSERT_EQ(writeParaBed2D(1, 2), OutputWritten); }));
    EXPECT_TRUE(readByVtk(dir, "ParaBed2D.vtk", {16, 4, {"D50"}, false, false, 4}));
    const std::string log = dir.read("zidido");
    EXPECT_EQ(log.find("bedtest"), log.rfind("bedtest")) << log;
}

TEST(ParaBedFiles, AFixedNameThatCannotBeCreatedEndsTheRun) {
    CaseDir dir;
    SedimentBed bed(bedShape({BoxBlockShape{2, 2}}));
    for (const char* name : {"ParaBed2D.vtk", "ParaBed2DC.vtk", "ParaBed3D.vtk"}) ASSERT_EQ(mkdir(name, 0755), 0);
    EXPECT_TRUE(reportedAsLost(dir, "ParaBed2D.vtk", [] { EXPECT_EQ(writeParaBed2D(1, 2), OutputFailed); }));
    EXPECT_TRUE(reportedAsLost(dir, "ParaBed2DC.vtk", [] { EXPECT_EQ(writeParaBed2DC(1, 2), OutputFailed); }));
    EXPECT_TRUE(reportedAsLost(dir, "ParaBed3D.vtk", [] { EXPECT_EQ(writeParaBed3D(1), OutputFailed); }));
}

// ---- Through the dispatcher ---------------------------------------------------------

TEST(ParaBedFiles, TheDispatcherWritesTheBedFilesWithTheThreeDFile) {
    CaseDir dir;
    SedimentBed bed(bedShape({BoxBlockShape{3, 3}}));
    F48 = 10;
    F134 = 3;
    F449_2 = -10;
    F522 = 1;
    F522_2 = 3;
    writeOutputFiles();
    EXPECT_TRUE(dir.exists("ParaView3U.vtk"));
    EXPECT_EQ(dir.read("zidido").find("ParaBed"), std::string::npos) << dir.read("zidido");
    EXPECT_EQ(dir.read("zidido").find("not available"), std::string::npos) << dir.read("zidido");
    EXPECT_TRUE(readByVtk(dir, "ParaBed3D.vtk", {144, 18, {"Sediment_fraction_1"}, true}));
    EXPECT_TRUE(readByVtk(dir, "ParaBed2DC.vtk", {24, 6, {"D50"}, false, false, 6}));
}

}  // namespace
