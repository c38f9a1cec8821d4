// The output variable letters: the quantities against hand computations on a
// box grid, the percentile diameter, the temperature gradient, quantities
// whose arrays do not exist under the case's options, the Tecplot names and
// the plan evaluation up a column.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/output/output_letters.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/result_case.h"

namespace {

constexpr double Degrees = 180.0 / 3.1415;

template <class Shape>
void remake(const Shape& shape, typename Shape::Pointer& target) {
    double bytes = 0;
    if (!allocateArray(shape, target, bytes)) throw std::runtime_error("an array cannot be made");
}

// Gives the case the grain sizes of `diameters` (size 1 the coarsest): the
// per-size arrays are made again with a row per size.
void useSizes(const std::vector<double>& diameters) {
    F79_2 = static_cast<int>(diameters.size());
    const long long rows = F79_2 + 1, columns = bedColumnCapacity();
    remake(UnstructuredArray2D<double>(rows, MaxCeller), Cconc);
    remake(UnstructuredArray2D<double>(rows, columns), Bconc);
    remake(LayeredArray<double>(F134 + 1, rows, columns), BSedDistrib);
    for (int s = 1; s <= F79_2; ++s) S_3[s] = diameters[s - 1];
}

// The eight plan planes of a case with slides (F 236), made after the grid.
void useSlidePlanes() {
    F236 = 1;
    remake(LayeredArray<double>(8, G1 + 2, G1_2 + 2), koominLevel);
    koominLevelLayers = 8;
}

LetterPlace placeOf(int cell) {
    LetterPlace at;
    at.cell = cell;
    at.bedColumn = Cbedcell[cell];
    return at;
}

// ---- Percentile diameter ------------------------------------------------------------

struct MixCase {
    const char* name;
    std::vector<double> fractions;  // size 1 (coarsest) first
    double p;
    double expected;
};

// The diameters are 8, 2 and 0.5 mm; each size stands at the middle of its
// own fraction on the cumulative curve counted from the finest size.
class Percentile : public testing::TestWithParam<MixCase> {};

TEST_P(Percentile, InterpolatesBetweenTheSizesAroundTheFraction) {
    const MixCase& mix = GetParam();
    const double d[] = {0, 0.008, 0.002, 0.0005};
    std::vector<double> f = {0};
    f.insert(f.end(), mix.fractions.begin(), mix.fractions.end());
    const int n = static_cast<int>(mix.fractions.size());
    EXPECT_NEAR(percentileDiameter(f.data(), d, n, mix.p), mix.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, Percentile,
    testing::Values(
        // 0.5 mm stands at 0.35, 2 mm at 0.85: D50 lies 0.3 of the way.
        MixCase{"TwoSizesD50", {0.3, 0.7}, 0.5, 0.002 + 0.3 * (0.008 - 0.002)},
        // Only the fine size: the curve starts at its middle, 0.5.
        MixCase{"AllFine", {0.0, 1.0}, 0.5, 0.002},
        MixCase{"BelowTheFinestMiddle", {0.4, 0.6}, 0.2, 0.002},
        MixCase{"AboveTheCoarsestMiddle", {0.6, 0.4}, 0.9, 0.008},
        MixCase{"OneSize", {1.0}, 0.5, 0.008},
        // Three sizes 0.2, 0.3, 0.5 from the coarsest: middles at 0.25 (0.5 mm),
        // 0.65 (2 mm), 0.9 (8 mm); D50 is 0.625 of the way from 0.5 to 2 mm.
        MixCase{"ThreeSizesD50", {0.2, 0.3, 0.5}, 0.5, 0.0005 + 0.625 * (0.002 - 0.0005)},
        MixCase{"ThreeSizesD90", {0.2, 0.3, 0.5}, 0.9, 0.008}),
    [](const testing::TestParamInfo<MixCase>& info) { return std::string(info.param.name); });

TEST(OutputLetters, D50OfATwoSizeMixInTheBedAndInSuspension) {
    CaseDir dir;
    auto grid = makeResultGrid();
    useSizes({0.002, 0.0005});
    const int c = grid->cell(3, 3, 2), b = Cbedcell[c];
    ASSERT_GT(b, 0);
    // Layer 1 of the bed: 30 % of 2 mm, 70 % of 0.5 mm.
    BSedDistrib[1][1][b] = 0.3;
    BSedDistrib[1][2][b] = 0.7;
    LetterPlace at = placeOf(c);
    at.layer = 1;
    const double handD50 = 0.0005 + (0.5 - 0.35) / (0.85 - 0.35) * (0.002 - 0.0005);  // 0.95 mm
    EXPECT_NEAR(letterQuantity('a', at), handD50, 1e-12);
    at.layer = 0;  // an empty layer: no fraction reaches 0.5, the coarsest size
    EXPECT_DOUBLE_EQ(letterQuantity('a', at), 0.002);

    // The same mix in suspension: 0.03 and 0.07 by volume of 0.1.
    Cconc[0][c] = 0.1;
    Cconc[1][c] = 0.03;
    Cconc[2][c] = 0.07;
    at.zCode = 103;
    EXPECT_NEAR(letterQuantity('Z', at), handD50, 1e-12);
    // F 265 = 0.9 gives D90: beyond the coarse size's middle, the coarse size.
    F265 = 0.9;
    EXPECT_DOUBLE_EQ(letterQuantity('Z', at), 0.002);
}

// ---- Column letters -------------------------------------------------------------------

// Column (3, 3) of the result grid: three cells of 1 m, depth 3 m.
class ColumnLetters : public testing::Test {
protected:
    void SetUp() override {
        grid = makeResultGrid();
        bottom = grid->cell(3, 3, 1);
        middle = grid->cell(3, 3, 2);
        top = grid->cell(3, 3, 3);
        const double u[] = {1.0, 1.0, 0.0}, v[] = {0.0, 1.0, 1.0}, k[] = {0.02, 0.05, 0.01};
        const int cells[] = {bottom, middle, top};
        for (int n = 0; n < 3; ++n) {
            Cxvel[cells[n]] = u[n];
            Cyvel[cells[n]] = v[n];
            Ckinen[cells[n]] = k[n];
        }
    }
    CaseDir dir;
    std::unique_ptr<BoxGrid> grid;
    int bottom = 0, middle = 0, top = 0;
};

TEST_F(ColumnLetters, WholeColumnQuantitiesFromAnyCellOfTheColumn) {
    const double speeds = 1.0 + std::sqrt(2.0) + 1.0, depth = 3.0;
    for (int e : {bottom, middle, top}) {
        const LetterPlace at = placeOf(e);
        EXPECT_NEAR(letterQuantity('A', at), 1e6 * speeds / 3 * depth, 1e-6) << e;
        EXPECT_NEAR(letterQuantity('D', at), speeds / 3, 1e-12) << e;
        EXPECT_NEAR(letterQuantity('F', at), speeds / (3 * std::sqrt(9.81 * depth)), 1e-12) << e;
        // From the bottom velocity (1, 0) to the top velocity (0, 1): a quarter
        // turn to the left, in degrees of 180/3.1415.
        EXPECT_NEAR(letterQuantity('C', at), M_PI / 2 * Degrees, 1e-9) << e;
        EXPECT_NEAR(letterQuantity('B', at), 0.0, 1e-6) << e;  // flat bed
        EXPECT_NEAR(letterQuantity('m', at), 300 * 0.02, 1e-12) << e;
    }
}

TEST_F(ColumnLetters, QuantitiesFromTheEvaluationCellUpward) {
    const LetterPlace at = placeOf(middle);
    EXPECT_NEAR(letterQuantity('V', at), std::sqrt(2.0), 1e-12);
    EXPECT_EQ(letterQuantity('i', at), 2.0);
    EXPECT_EQ(letterQuantity('i', placeOf(bottom)), 3.0);
    EXPECT_EQ(letterQuantity('J', at), 0.05);
    EXPECT_EQ(letterQuantity('J', placeOf(top)), 0.01);
    EXPECT_EQ(letterQuantity('J', placeOf(bottom)), 0.05);
    Broughness[at.bedColumn] = 0.1;
    EXPECT_NEAR(letterQuantity('h', at), 0.1 / 2.0, 1e-12);  // two cells of 1 m
    // Without a bed roughness the cell's own, unless the writer has no fall-back.
    Broughness[at.bedColumn] = 0.0;
    Croughness[middle] = 0.03;
    EXPECT_EQ(letterQuantity('r', at), 0.03);
    LetterPlace noFallback = at;
    noFallback.roughnessFallback = false;
    EXPECT_EQ(letterQuantity('r', noFallback), 0.0);
}

TEST(OutputLetters, BedSlopeOfASlopingBedInTheDegreesOfTheFiles) {
    CaseDir dir;
    BoxGridShape shape;
    shape.bedSlopeX = 0.1;
    BoxGrid grid(shape);
    ASSERT_EQ(metric(), 0);
    BedMake();
    EXPECT_NEAR(letterQuantity('B', placeOf(grid.cell(3, 3, 2))), std::atan(0.1) * Degrees, 1e-9);
}

// ---- Letters that read one array --------------------------------------------------------

struct ArrayCase {
    const char* name;
    char letter;
    void (*set)(int e, int b);  // writes the quantity's array at cell e, bed column b
    double expected;
    LetterPlace change;         // layer, size, zCode, qualityRow of the place
};

class ArrayLetters : public testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayLetters, ReadTheirArrayAtTheCellOrBedColumn) {
    CaseDir dir;
    auto grid = makeResultGrid();
    useSizes({0.004, 0.001, 0.00025});
    useSlidePlanes();
    F50 = 3;
    double bytes = 0;
    for (double** a : {&Cu_res, &Cv_res, &Cw_res, &Cpres_res, &Ck_res, &Ceps_res, &Cporosity})
        if (!*a) { ASSERT_TRUE(allocateArray(UnstructuredArray<double>(MaxCeller), *a, bytes)); }
    for (double** a : {&GroundwaterLevel, &Bdefect, &F371Level, &BmeanFraction, &BslopeUp, &BslopeDown, &BslopeMin,
                       &BedAngleTan})
        if (!*a) { ASSERT_TRUE(allocateArray(UnstructuredArray<double>(bedColumnCapacity()), *a, bytes)); }
    if (!Ccomp) { ASSERT_TRUE(allocateArray(UnstructuredArray2D<double>(F50, MaxCeller), Ccomp, bytes)); }
    if (!Cstress) { ASSERT_TRUE(allocateArray(UnstructuredArray2D<double>(13, MaxCeller), Cstress, bytes)); }
    for (double*** a : {&Bsolidfraction, &Bcohesion})
        if (!*a) { ASSERT_TRUE(allocateArray(UnstructuredArray2D<double>(F134 + 1, bedColumnCapacity()), *a, bytes)); }

    const ArrayCase& test = GetParam();
    const int e = grid->cell(4, 3, 2), b = Cbedcell[e];
    ASSERT_GT(b, 0);
    test.set(e, b);
    LetterPlace at = test.change;
    at.cell = e;
    at.bedColumn = b;
    EXPECT_NEAR(letterQuantity(test.letter, at), test.expected, 1e-12);
}

LetterPlace with(int layer, int size, int zCode = 0, int qualityRow = 0) {
    LetterPlace at;
    at.layer = layer;
    at.size = size;
    at.zCode = zCode;
    at.qualityRow = qualityRow;
    return at;
}

INSTANTIATE_TEST_SUITE_P(
    Output, ArrayLetters,
    testing::Values(
        ArrayCase{"E", 'E', [](int e, int) { Ceps_res[e] = 0.11; }, 0.11, {}},
        ArrayCase{"H", 'H', [](int e, int) { Cu_res[e] = 3; Cv_res[e] = -4; }, 5.0, {}},
        ArrayCase{"I", 'I', [](int e, int) { CnutV[e] = 0.12; }, 0.12, {}},
        ArrayCase{"K", 'K', [](int e, int) { Ck_res[e] = 0.13; }, 0.13, {}},
        ArrayCase{"P", 'P', [](int e, int) { Cporosity[e] = 0.14; }, 0.14, {}},
        ArrayCase{"R", 'R', [](int e, int) { Cpres_res[e] = 0.15; }, 0.15, {}},
        ArrayCase{"W", 'W', [](int e, int) { Cw_res[e] = 0.16; }, 0.16, {}},
        ArrayCase{"d", 'd', [](int e, int) { CnutH[e] = 0.17; }, 0.17, {}},
        ArrayCase{"e", 'e', [](int e, int) { Cepsilon[e] = 0.18; }, 0.18, {}},
        ArrayCase{"k", 'k', [](int e, int) { Ckinen[e] = 0.19; }, 0.19, {}},
        ArrayCase{"p", 'p', [](int e, int) { Pres[e] = 0.21; }, 0.21, {}},
        ArrayCase{"w", 'w', [](int e, int) { Czvel[e] = -0.22; }, -0.22, {}},
        ArrayCase{"cOfSize2", 'c', [](int e, int) { Cconc[2][e] = 0.23; Cconc[1][e] = 9; }, 0.23, with(0, 2)},
        ArrayCase{"qOfRow2", 'q', [](int e, int) { Ccomp[2][e] = 0.24; Ccomp[0][e] = 9; }, 0.24, with(0, 0, 0, 2)},
        ArrayCase{"TOfRow5", 'T', [](int e, int) { StressShown = 5; Cstress[5][e] = 0.25; }, 0.25, {}},
        ArrayCase{"G", 'G', [](int, int b) { GroundwaterLevel[b] = 0.31; }, 0.31, {}},
        ArrayCase{"Q", 'Q', [](int, int b) { Bdefect[b] = 0.32; }, 0.32, {}},
        ArrayCase{"U", 'U', [](int, int b) { Bedmove[b] = -0.33; }, -0.33, {}},
        ArrayCase{"YIsTheMagnitude", 'Y', [](int, int b) { BedTwist[b] = -0.34; }, 0.34, {}},
        ArrayCase{"b", 'b', [](int, int b) { BbedformHeight[b] = 0.35; }, 0.35, {}},
        ArrayCase{"OOfSize3", 'O', [](int, int b) { Bconc[3][b] = 0.36; }, 0.36, with(0, 3)},
        ArrayCase{"LOfLayer2", 'L', [](int, int b) { BSedDistrib[2][0][b] = 0.37; }, 0.37, with(2, 0)},
        ArrayCase{"fOfLayer1Size2", 'f', [](int, int b) { BSedDistrib[1][2][b] = 0.38; }, 0.38, with(1, 2)},
        ArrayCase{"NOfLayer1", 'N', [](int, int b) { Bsolidfraction[1][b] = 0.39; }, 0.39, with(1, 0)},
        ArrayCase{"jOfLayer2", 'j', [](int, int b) { Bcohesion[2][b] = 0.41; }, 0.41, with(2, 0)},
        // Layers 0 and 1 of the two below the top layer 2 (F 134 = 2).
        ArrayCase{"lSumsTheLayersBelowF134", 'l',
                  [](int, int b) { BSedDistrib[0][0][b] = 0.5; BSedDistrib[1][0][b] = 0.25; BSedDistrib[2][0][b] = 9; },
                  0.75, {}},
        ArrayCase{"oLargestFractionOfLayer1", 'o',
                  [](int, int b) { BSedDistrib[1][1][b] = 0.2; BSedDistrib[1][2][b] = 0.5; BSedDistrib[1][3][b] = 0.3; },
                  2.0, {}},
        ArrayCase{"oFirstOnTies", 'o',
                  [](int, int b) { BSedDistrib[1][2][b] = 0.4; BSedDistrib[1][3][b] = 0.4; }, 2.0, {}},
        ArrayCase{"oWithoutFractions", 'o', [](int, int) {}, 0.0, {}},
        ArrayCase{"S1", 'S', [](int, int b) { BedAngleShown = 1; BslopeUp[b] = 1.0; }, M_PI / 4 * Degrees, {}},
        ArrayCase{"S2", 'S', [](int, int b) { BedAngleShown = 2; BslopeDown[b] = std::sqrt(3.0); }, M_PI / 6 * Degrees, {}},
        ArrayCase{"S3", 'S', [](int, int b) { BedAngleShown = 3; BslopeMin[b] = 0.42; }, 0.42, {}},
        ArrayCase{"S4", 'S', [](int, int b) { BedAngleShown = 4; BedAngleTan[b] = std::sqrt(3.0); }, M_PI / 3 * Degrees, {}},
        ArrayCase{"S0", 'S', [](int, int b) { BslopeMin[b] = 0.42; }, 0.0, {}},
        ArrayCase{"XPlane5AtTheBedColumn", 'X',
                  [](int, int b) { koominLevel[5][Bkooi[b]][Bkooj[b]] = 0.43; }, 0.43, {}},
        ArrayCase{"Z100", 'Z', [](int, int b) { koominLevel[6][Bkooi[b]][Bkooj[b]] = 0.44; }, 0.44, with(0, 0, 100)},
        ArrayCase{"Z101", 'Z', [](int, int b) { koominLevel[7][Bkooi[b]][Bkooj[b]] = 0.45; }, 0.45, with(0, 0, 101)},
        ArrayCase{"Z102", 'Z', [](int e, int) { Cconc[0][e] = 0.5; Cconc[2][e] = 0.2; }, 0.4, with(0, 2, 102)},
        ArrayCase{"Z104", 'Z', [](int, int b) { BmeanFraction[b] = 0.46; }, 0.46, with(0, 0, 104)},
        ArrayCase{"Z105SumsTheSizesOfTheBottomCell", 'Z',
                  [](int, int b) { Cconc[1][Bcell[b]] = 0.1; Cconc[3][Bcell[b]] = 0.2; Cconc[0][Bcell[b]] = 9; },
                  0.3, with(0, 0, 105)},
        ArrayCase{"Z107", 'Z', [](int, int b) { F371Level[b] = 0.47; }, 0.47, with(0, 0, 107)},
        ArrayCase{"Z106IsNotATecplotCode", 'Z', [](int, int) {}, 0.0, with(0, 0, 106)},
        ArrayCase{"M", 'M', [](int, int b) { koominLevel[6][Bkooi[b]][Bkooj[b]] = 0.44; }, 0.0, {}},
        ArrayCase{"gnAndUnknownLettersHaveNoQuantity", 'g', [](int e, int) { Ckinen[e] = 1; }, 0.0, {}},
        // Out of range: no layer 3 with F 134 = 2, no size 4 of three.
        ArrayCase{"LayerBeyondF134", 'L', [](int, int b) { BSedDistrib[2][0][b] = 0.37; }, 0.0, with(3, 0)},
        ArrayCase{"SizeBeyondTheSizes", 'c', [](int e, int) { Cconc[3][e] = 0.23; }, 0.0, with(0, 4)},
        ArrayCase{"QualityRowBeyondF50", 'q', [](int e, int) { Ccomp[2][e] = 0.24; }, 0.0, with(0, 0, 0, 3)},
        ArrayCase{"StressRowBeyond12", 'T', [](int e, int) { StressShown = 13; Cstress[12][e] = 0.25; }, 0.0, {}}),
    [](const testing::TestParamInfo<ArrayCase>& info) { return std::string(info.param.name); });

TEST(OutputLetters, QuantitiesWhoseArraysTheOptionsLeaveOutReadAsZero) {
    CaseDir dir;
    auto grid = makeResultGrid();  // default options: no groundwater, water quality, stresses, ...
    for (const void* missing : {static_cast<const void*>(GroundwaterLevel), static_cast<const void*>(Ccomp),
                                static_cast<const void*>(Cporosity), static_cast<const void*>(Cstress),
                                static_cast<const void*>(Bcohesion), static_cast<const void*>(BslopeUp),
                                static_cast<const void*>(Bdefect), static_cast<const void*>(BmeanFraction)})
        ASSERT_EQ(missing, nullptr);
    const LetterPlace at = placeOf(grid->cell(2, 2, 1));
    BedAngleShown = 1;
    StressShown = 2;
    for (char letter : std::string("GPqTjSQ")) EXPECT_EQ(letterQuantity(letter, at), 0.0) << letter;
    LetterPlace quality = at;
    quality.qualityRow = 0;
    const int levels = znumber;
    znumber = 12;  // the temperature gradient would read water-quality row 0
    EXPECT_EQ(letterQuantity('x', quality), 0.0);
    znumber = levels;
    LetterPlace z = at;
    for (int code : {100, 101, 104, 107}) {
        z.zCode = code;
        EXPECT_EQ(letterQuantity('Z', z), 0.0) << code;
    }
    EXPECT_EQ(letterQuantity('X', at), 0.0);  // five plan planes: no plane 5
    EXPECT_EQ(gridPointQuantity('M', 2, 2), 0.0);
    // No cell and no bed column: nothing to read.
    for (char letter : std::string("ABCDFJVhikmr")) EXPECT_EQ(letterQuantity(letter, LetterPlace{}), 0.0) << letter;
}

TEST(OutputLetters, GridPointQuantities) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    useSlidePlanes();
    koominLevel[1][3][2] = 0.5;
    koominLevel[3][3][2] = 9.25;
    koominLevel[5][3][2] = 0.125;
    koominLevel[6][3][2] = -0.25;
    EXPECT_EQ(gridPointQuantity('z', 3, 2), 10.0);
    EXPECT_EQ(gridPointQuantity('v', 3, 2), 13.0);
    EXPECT_EQ(gridPointQuantity('y', 3, 2), 3.0);
    EXPECT_EQ(gridPointQuantity('s', 3, 2), 0.5);
    EXPECT_EQ(gridPointQuantity('t', 3, 2), 0.75);
    EXPECT_EQ(gridPointQuantity('X', 3, 2), 0.125);
    EXPECT_EQ(gridPointQuantity('M', 3, 2), -0.25);
    EXPECT_EQ(gridPointQuantity('z', -1, 2), 0.0);
    EXPECT_EQ(gridPointQuantity('z', 3, G1_2 + 2), 0.0);
}

// ---- Temperature gradient -----------------------------------------------------------

// A column of znumber - 1 cells with T = `temperature(m)` in the cell m
// places below the top cell.
double gradientFor(int cellsPerColumn, double (*temperature)(int m)) {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{1, 1}};
    shape.cellsPerColumn = cellsPerColumn;
    BoxGrid grid(shape);
    F50 = 1;
    double bytes = 0;
    if (!allocateArray(UnstructuredArray2D<double>(1, MaxCeller), Ccomp, bytes)) throw std::runtime_error("Ccomp");
    for (int m = 0; m < cellsPerColumn; ++m) Ccomp[0][grid.cell(2, 2, cellsPerColumn - m)] = temperature(m);
    LetterPlace at;
    at.cell = grid.cell(2, 2, 1);
    return letterQuantity('x', at);
}

TEST(OutputLetters, TemperatureGradientOfTwelveAndTwentyLevels) {
    CaseDir dir;
    // Temperatures 1, 2, 3, ... from the top cell down.
    auto fromTop = [](int m) { return 1.0 + m; };
    // 12 levels: -0.222 x 1 - 0.639 x 2 + 0.444 x 3 + 0.417 x 4.
    EXPECT_NEAR(gradientFor(11, fromTop), 1.5, 1e-12);
    // 20 levels, from the cell below the top: -0.1667 x 2 - 0.5 x 3
    // - 0.3333 x 4 + 0.4167 x 5 + 0.0833 x 6 + 0.4167 x 7 + 0.0833 x 8.
    EXPECT_NEAR(gradientFor(19, fromTop), 3.0, 1e-12);
    // A uniform temperature has no gradient.
    EXPECT_NEAR(gradientFor(11, [](int) { return 15.0; }), 0.0, 1e-12);
    EXPECT_NEAR(gradientFor(19, [](int) { return 15.0; }), 0.0, 1e-12);
    EXPECT_EQ(gradientFor(10, fromTop), 0.0);
}

// ---- Tecplot names -------------------------------------------------------------------

struct NameCase {
    OutputVariable item;
    double f265;
    const char* plan;
    const char* threeD;
};

TEST(OutputLetters, TecplotNames) {
    CaseDir dir;
    PlotLayer = 2;
    const NameCase cases[] = {
        {{0, 0, 0, 'A'}, 0.5, ",\"Reynolds number\"", ",\"Reynolds number\""},
        {{3, 0, 0, 'E'}, 0.5, ",\"Residual epsilon 3 \"", ",\"Residual epsilon 3 \""},
        {{4, 0, 0, 'I'}, 0.5, ",\"Eddy-viscosity-vert4 \"", ",\"Eddy-viscosity-vert 4 \""},
        {{2, 0, 0, 'L'}, 0.5, ",\"Sediment layer 2 thickness\"", ",\"Top sediment layer thickness\""},
        {{1, 0, 0, 'a'}, 0.5, ",\"D50 level 1\"", ",\"D50 layer 3\""},
        {{1, 0, 0, 'a'}, 0.05, ",\"D 5 level 1\"", ",\"D 5 layer 3\""},
        {{2, 3, 0, 'c'}, 0.5, ",\"Sediment conc. lev 2 size 3\"", ",\"Sediment conc. lev 2 size 3\""},
        {{2, 3, 0, 'f'}, 0.5, ",\"Bed sediment fraction, size 3, level 2\"", ",\"Bed sediment fraction, size 3\""},
        {{0, 0, 0, 'g'}, 0.5, ",\"Error\"", ",\"Water_level\""},
        {{0, 0, 0, 'i'}, 0.5, ",\"No. cells vertical direction\"", ",\"No_cells vertical direction\""},
        {{0, 0, 0, 'm'}, 0.5, ",\"Bed shear\"", ",\"Bed_shear\""},
        {{0, 0, 0, 'o'}, 0.5, ",\"Maximum size fraction \"", ",\"Error\""},
        {{5, 0, 0, 'p'}, 0.5, ",\"Pressure 5 \"", ",\"Pressure_5 \""},
        {{0, 0, 0, 'V'}, 0.5, ",\"Horiz. velocity\"", ",\"Horiz. velocity\""},
        {{0, 0, 104, 'Z'}, 0.5, ",\"Error\"", ",\"Error\""},
        {{0, 0, 0, '#'}, 0.5, ",\"Error\"", ",\"Error\""},
    };
    for (const NameCase& c : cases) {
        F265 = c.f265;
        EXPECT_EQ(tecplotPlanName(c.item), c.plan) << c.item.letter;
        EXPECT_EQ(tecplot3DName(c.item), c.threeD) << c.item.letter;
    }
}

// ---- Plan evaluation up a column -----------------------------------------------------

TEST(OutputLetters, TecplotPlanValueFindsTheCellByTheItemsLevel) {
    CaseDir dir;
    auto grid = makeResultGrid();
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = c;
    const GridCorners corners{{2, 3, 3, 2}, {2, 2, 3, 3}};
    struct Level {
        int level, cellLevel, layer;
    };
    // Levels 0 and 1 give the bottom cell; a level beyond the column its top.
    for (const Level& l : {Level{0, 1, 0}, Level{1, 1, 0}, Level{2, 2, 1}, Level{3, 3, 2}, Level{7, 3, 6}}) {
        const OutputVariable item{l.level, 1, 0, 'k'};
        PlotLayer = PlotSize = -1;
        EXPECT_EQ(tecplotPlanValue(item, 3, 3, corners), grid->cell(3, 3, l.cellLevel)) << l.level;
        EXPECT_EQ(PlotLayer, l.layer) << l.level;
        EXPECT_EQ(PlotSize, 1);
    }
    // N reads the layer of the item's level and leaves that level in PlotLayer.
    const OutputVariable n{2, 0, 0, 'N'};
    tecplotPlanValue(n, 3, 3, corners);
    EXPECT_EQ(PlotLayer, 2);
    // Grid-point letters: the mean of the four corners.
    fillAnalyticState();
    const OutputVariable s{0, 0, 0, 's'};
    double mean = 0;
    for (int k = 0; k < 4; ++k) mean += analyticBedChange(corners.i[k], corners.j[k]) / 4;
    EXPECT_NEAR(tecplotPlanValue(s, 3, 3, corners), mean, 1e-15);
}

}  // namespace
