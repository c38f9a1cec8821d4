// Sand slides: every family brings slopes steeper than the angle of repose
// back to it and keeps the sediment (the volume leaving one place arrives at
// another, per size), and the "bedangle" file gives columns their own angles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/sediment/bed_layers.h"
#include "engine/sediment/sand_slides.h"
#include "engine/sediment/sediment.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"
#include "tests/support/sediment_bed.h"

namespace {

// ---- Helpers --------------------------------------------------------------------

template <class Shape, class Pointer>
void make(const Shape& shape, Pointer& target) {
    double bytes = 0;
    target = nullptr;
    if (!allocateArray(shape, target, bytes)) throw std::runtime_error("an array cannot be made");
}

void makeBedAngleArrays() {
    for (double** a : {&BslopeUp, &BslopeDown, &BslopeMin, &BedAngleTan})
        make(UnstructuredArray<double>(bedColumnCapacity()), *a);
}

const GridBlock& block1() { return Blocks[1]; }

void setNonErodible(double level) {
    const GridBlock& b = block1();
    for (int i = b.ifirst - 1; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j) koominLevel[3][i][j] = level;
}

template <class Level>
void setBed(Level&& level) {
    const GridBlock& b = block1();
    for (int i = b.ifirst - 1; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j) zval[i][j][1] = level(xval[i][j], yval[i][j]);
}

double cornerMeanBed(int i, int j) {
    return 0.25 * (zval[i][j][1] + zval[i - 1][j][1] + zval[i - 1][j - 1][1] + zval[i][j - 1][1]);
}

// The bed volume as the columns see it: plan area times the mean corner level.
double bedVolume() {
    const GridBlock& b = block1();
    double v = 0.0;
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) v += ColumnArea[i][j] * cornerMeanBed(i, j);
    return v;
}

// The volume the points moved, from their accumulated movement.
double movedVolume() {
    const GridBlock& b = block1();
    double v = 0.0;
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) {
            const double corners = std::fabs(koominLevel[1][i][j]) + std::fabs(koominLevel[1][i - 1][j]) +
                                   std::fabs(koominLevel[1][i - 1][j - 1]) + std::fabs(koominLevel[1][i][j - 1]);
            v += 0.25 * ColumnArea[i][j] * corners;
        }
    return 0.5 * v;
}

// The largest excess of a pair of neighbouring points over distance x t.
double largestExcess(double t) {
    const GridBlock& b = block1();
    double worst = -1e300;
    for (int i = b.ifirst - 1; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j) {
            if (i < b.ilast) {
                const double L = std::hypot(xval[i + 1][j] - xval[i][j], yval[i + 1][j] - yval[i][j]);
                worst = std::max(worst, std::fabs(zval[i + 1][j][1] - zval[i][j][1]) - L * t);
            }
            if (j < b.jlast) {
                const double L = std::hypot(xval[i][j + 1] - xval[i][j], yval[i][j + 1] - yval[i][j]);
                worst = std::max(worst, std::fabs(zval[i][j + 1][1] - zval[i][j][1]) - L * t);
            }
        }
    return worst;
}

std::string logText(const CaseDir& dir) { return dir.exists("zidido") ? dir.read("zidido") : std::string(); }

// ---- Point relaxation, one size ------------------------------------------------

struct RelaxCase {
    const char* name;
    std::vector<double> widths;  // column widths in x, repeated along the block
};

class OneSizeRelaxation : public ::testing::TestWithParam<RelaxCase> {};

// A 12 x 12 block whose bed rises with slope 1 over the middle four columns
// from 0 to 4 m (a step across the block), relaxed to a repose slope of 0.5.
TEST_P(OneSizeRelaxation, EndsAtTheAngleOfReposeAndKeepsTheBedVolume) {
    CaseDir dir;
    SedimentBedShape shape;
    shape.grid.blocks = {BoxBlockShape{12, 12}};
    shape.grid.cellsPerColumn = 1;
    SedimentBed bed(shape);
    const std::vector<double>& widths = GetParam().widths;
    // Stretch the columns in x to the given widths, then the metrics and the
    // areas follow.
    const GridBlock& b = block1();
    for (int i = b.ifirst; i <= b.ilast + 1; ++i) {
        const double w = widths[static_cast<size_t>(i - b.ifirst) % widths.size()];
        for (int j = 0; j <= G1_2 + 1; ++j) xval[i][j] = xval[i - 1][j] + w;
    }
    const double xStart = xval[b.ifirst + 3][0];
    setBed([&](double x, double) { return std::clamp(x - xStart, 0.0, 4.0); });
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) {
            const int c = bed.bedCell(i, j);
            Cidist[c] = 0.5 * (xval[i][j] - xval[i - 1][j]);
            ColumnArea[i][j] = (xval[i][j] - xval[i - 1][j]) * (yval[i][j] - yval[i][j - 1]);
            Barea[bed.bedColumn(i, j)] = ColumnArea[i][j];
        }
    setNonErodible(-100.0);
    F56 = 50;
    F56_2 = 0.5;

    const double volume = bedVolume();
    ASSERT_GT(largestExcess(0.5), 0.4);
    int calls = 0;
    for (; calls < 500 && largestExcess(0.5) > 1e-9; ++calls) {
        sandSlide();
        ASSERT_NEAR(bedVolume(), volume, 1e-9 * std::max(movedVolume(), 1.0)) << "after call " << calls + 1;
    }
    EXPECT_LE(largestExcess(0.5), 1e-9) << "after " << calls << " calls";
    EXPECT_GT(movedVolume(), 1.0);
    // The accumulated movement records every point's move.
    for (int i = b.ifirst - 1; i <= b.ilast; ++i)
        EXPECT_NEAR(koominLevel[1][i][b.jfirst],
                    zval[i][b.jfirst][1] - std::clamp(xval[i][b.jfirst] - xStart, 0.0, 4.0), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(SandSlides, OneSizeRelaxation,
                         ::testing::Values(RelaxCase{"EqualColumns", {1.0}},
                                           RelaxCase{"UnequalColumns", {1.0, 1.7, 0.6}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A pair exactly at the permitted difference is left alone (the test is
// strict), code 0 does nothing at all, and a higher point standing on the
// non-erodible level gives nothing.
TEST(SandSlides, PointsAtTheAngleOrOnTheFixedBedDoNotMove) {
    struct Case {
        const char* name;
        int code;
        double slope;
        double nonErodible;  // below the bed at x = 0
        bool moves;
    } cases[] = {
        {"at the angle", 7, 0.5, -100.0, false},
        {"code 0", 0, 2.0, -100.0, false},
        {"steeper", 7, 2.0, -100.0, true},
        {"fixed bed", 7, 2.0, 0.0, false},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        SedimentBedShape shape;
        shape.grid.blocks = {BoxBlockShape{4, 1}};
        SedimentBed bed(shape);
        setBed([&](double x, double) { return c.slope * x; });
        // The fixed bed follows the bed itself where the case asks for it.
        const GridBlock& b = block1();
        for (int i = b.ifirst - 1; i <= b.ilast; ++i)
            for (int j = b.jfirst - 1; j <= b.jlast; ++j)
                koominLevel[3][i][j] = c.nonErodible == 0.0 ? zval[i][j][1] : c.nonErodible;
        F56 = c.code;
        F56_2 = 0.5;
        std::vector<double> before;
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) before.push_back(zval[i][b.jfirst][1]);
        sandSlide();
        bool moved = false;
        for (int i = b.ifirst - 1; i <= b.ilast; ++i)
            moved = moved || zval[i][b.jfirst][1] != before[static_cast<size_t>(i - b.ifirst + 1)];
        EXPECT_EQ(moved, c.moves) << c.name;
        // Nothing is ever taken from below the fixed bed.
        for (int i = b.ifirst - 1; i <= b.ilast; ++i)
            for (int j = b.jfirst - 1; j <= b.jlast; ++j)
                EXPECT_GE(zval[i][j][1], koominLevel[3][i][j] - 1e-12) << c.name;
    }
}

// ---- Plane rotation --------------------------------------------------------------

// Angle between the bed plane of column (i, j) and the horizontal.
double columnSlopeAngle(int i, int j) {
    const double Ux = xval[i][j] - xval[i - 1][j - 1], Uy = yval[i][j] - yval[i - 1][j - 1];
    const double Uz = zval[i][j][1] - zval[i - 1][j - 1][1];
    const double Vx = xval[i][j - 1] - xval[i - 1][j], Vy = yval[i][j - 1] - yval[i - 1][j];
    const double Vz = zval[i][j - 1][1] - zval[i - 1][j][1];
    const double Nx = Vy * Uz - Vz * Uy, Ny = Vz * Ux - Vx * Uz, Nz = Vx * Uy - Vy * Ux;
    return std::acos(Nz / std::sqrt(Nx * Nx + Ny * Ny + Nz * Nz));
}

// One column (2, 2), 1 m x 1 m, its bed rising with `slope` in x from 0.
struct SingleColumn {
    explicit SingleColumn(double slope, double nonErodible = -100.0) : bed(shape()) {
        setBed([slope](double x, double) { return slope * x; });
        setNonErodible(nonErodible);
        c = bed.bedCell(2, 2);
        b = bed.bedColumn(2, 2);
    }
    static SedimentBedShape shape() {
        SedimentBedShape s;
        s.grid.blocks = {BoxBlockShape{1, 1}};
        s.grid.cellsPerColumn = 1;
        return s;
    }
    std::vector<double> corners() const {
        return {zval[2][2][1], zval[1][2][1], zval[1][1][1], zval[2][1][1]};
    }
    CaseDir dir;
    SedimentBed bed;
    int c = 0, b = 0;
};

// The plane turns to the tangent each code asks for, about the column's mean
// level, and plane 1 records each corner's move. Code 201 takes F 56 with the
// flow down the bed normal's horizontal part, F 270 against it, their mean
// across it.
TEST(SandSlides, PlaneRotationTurnsTheColumnToItsAngleOfRepose) {
    struct Case {
        const char* name;
        int code;
        double u, v;  // bottom-cell velocity
        bool ownAngle;
        double tangent;
    } cases[] = {
        {"200", 200, 0.0, 0.0, false, 0.5},
        {"207", 207, 0.0, 0.0, false, 0.5},
        {"200 own angle", 200, 0.0, 0.0, true, 0.25},
        {"207 own angle", 207, 0.0, 0.0, true, 0.25},
        {"201 along", 201, 1.0, 0.0, false, 0.5},
        {"201 against", 201, -1.0, 0.0, false, 0.3},
        {"201 across", 201, 0.0, 1.0, false, 0.4},
    };
    for (const Case& k : cases) {
        SingleColumn col(1.0);
        F56 = k.code;
        F56_2 = 0.5;
        F270_2 = 0.3;
        if (k.ownAngle) {
            makeBedAngleArrays();
            F274 = 2;
            BedAngleTan[col.b] = 0.25;
        }
        FnormX[Csurfb[col.c]] = 1.0;
        FnormY[Csurfb[col.c]] = 0.0;
        Cxvel[col.c] = k.u;
        Cyvel[col.c] = k.v;
        const std::vector<double> before = col.corners();
        sandSlide();
        const std::vector<double> after = col.corners();
        EXPECT_NEAR(columnSlopeAngle(2, 2), std::atan(k.tangent), 1e-12) << k.name;
        EXPECT_NEAR(after[0] + after[1] + after[2] + after[3], before[0] + before[1] + before[2] + before[3], 4e-12)
            << k.name;
        const double moved[4] = {koominLevel[1][2][2], koominLevel[1][1][2], koominLevel[1][1][1],
                                 koominLevel[1][2][1]};
        for (int n = 0; n < 4; ++n) EXPECT_NEAR(moved[n], after[n] - before[n], 1e-15) << k.name;
        EXPECT_EQ(F56_2, 0.5) << k.name;
    }
}

TEST(SandSlides, PlaneRotationLeavesColumnsAtTheAngleOrOnTheFixedBed) {
    {
        SingleColumn col(0.5);
        F56 = 200;
        F56_2 = 0.5;
        const std::vector<double> before = col.corners();
        sandSlide();
        for (int n = 0; n < 4; ++n) EXPECT_NEAR(col.corners()[n], before[n], 1e-12);
    }
    {
        SingleColumn col(1.0);
        setNonErodible(0.0);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) koominLevel[3][i][j] = zval[i][j][1];
        F56 = 200;
        F56_2 = 0.5;
        const std::vector<double> before = col.corners();
        sandSlide();
        EXPECT_EQ(col.corners(), before);
    }
}

// A steep column (slope 10) turned to tangent 5 would put its high corners
// 1.5 m below the fixed bed, which lies 1 m under them. They stay on the fixed
// bed and the low corners give back what that lifted: the column keeps its
// mean level and nothing cuts into the fixed bed.
TEST(SandSlides, PlaneRotationKeepsTheMeanWithoutCuttingIntoTheFixedBed) {
    SingleColumn col(10.0);
    koominLevel[3][2][2] = koominLevel[3][2][1] = 9.0;
    koominLevel[3][1][2] = koominLevel[3][1][1] = -10.0;
    F56 = 200;
    F56_2 = 5.0;
    sandSlide();
    const std::vector<double> z = col.corners();  // (2,2), (1,2), (1,1), (2,1)
    // By hand: the plane would give 7.5 and 2.5; the high corners stop at 9,
    // which lifts the mean by 0.75, taken back by the low corners (1.5 each).
    EXPECT_NEAR(z[0], 9.0, 1e-12);
    EXPECT_NEAR(z[3], 9.0, 1e-12);
    EXPECT_NEAR(z[1], 1.0, 1e-12);
    EXPECT_NEAR(z[2], 1.0, 1e-12);
    EXPECT_NEAR(0.25 * (z[0] + z[1] + z[2] + z[3]), 5.0, 1e-12);
}

// A bar along the north wall of a block 3 columns long and 2 wide: the wall
// points stand 0.4 m above the rest, a cross slope of 0.4 against the
// tangent 0.1. A wall point stands for half the area of a middle one, so a
// tilt that lowered the wall points and raised the middle ones by as much
// (the column's mean kept) made sand; each corner now moves by the volume it
// stands for, and the bed volume is what it was.
TEST(SandSlides, PlaneRotationBesideAWallKeepsTheBedVolume) {
    for (int code : {200, 207}) {
        SCOPED_TRACE(code);
        CaseDir dir;
        SedimentBedShape shape;
        shape.grid.blocks = {BoxBlockShape{3, 2}};
        shape.grid.cellsPerColumn = 1;
        SedimentBed bed(shape);
        setBed([](double, double y) { return y > 1.5 ? 0.4 : 0.0; });
        setNonErodible(-100.0);
        F56 = code;
        F56_2 = 0.1;
        const double before = bedVolume();
        const double wallBefore = zval[3][3][1];
        sandSlide();
        EXPECT_LT(zval[3][3][1], wallBefore - 0.05) << "the bar slid";
        EXPECT_NEAR(bedVolume(), before, 1e-12);
    }
}

// ---- Exchanges between columns ---------------------------------------------------

// Two columns (2, 2) and (3, 2) of 1 m x 1 m (or (2, 2) and (2, 3) along j)
// with three sizes on a fixed bed at 0, multi-layer bed.
struct ColumnPair {
    explicit ColumnPair(bool alongJ = false) : bed(shape(alongJ)) {
        FlagTSC = 3;
        F26 = 0.6;
        F445 = 1.0;
        F434 = 0;
        setNonErodible(0.0);
        A = bed.bedColumn(2, 2);
        B = alongJ ? bed.bedColumn(2, 3) : bed.bedColumn(3, 2);
        F56_2 = 0.5;  // permitted difference 0.5 m between the centres 1 m apart
    }
    static SedimentBedShape shape(bool alongJ) {
        SedimentBedShape s;
        s.grid.blocks = {alongJ ? BoxBlockShape{1, 2} : BoxBlockShape{2, 1}};
        s.grid.cellsPerColumn = 1;
        s.diameters = {0.004, 0.001, 0.0002};
        s.fallVelocities = {0.2, 0.1, 0.02};
        s.fractions = {0.2, 0.3, 0.5};
        s.layers = 4;
        return s;
    }
    static double surface(int b) {
        double z = 0.0;
        for (int L = 0; L <= BlayerTop[b]; ++L) z += BSedDistrib[L][0][b];
        return z;
    }
    // Solid volume of size s in the pair, area-weighted.
    double solid(int s) const {
        double v = 0.0;
        for (int b : {A, B})
            for (int L = 0; L <= BlayerTop[b]; ++L)
                v += Barea[b] * BSedDistrib[L][0][b] * BSedDistrib[L][s][b] * Bsolidfraction[L][b];
        return v;
    }
    CaseDir dir;
    SedimentBed bed;
    int A = 0, B = 0;
};

struct Layer {
    double thickness;
    std::vector<double> fractions;
    double solid = 0.6;
};

// The stack of b from the bottom up; the slots above it empty.
void setStack(int b, const std::vector<Layer>& layers) {
    for (int L = 0; L <= F134; ++L) {
        for (int s = 0; s <= F79_2; ++s) BSedDistrib[L][s][b] = 0.0;
        Bsolidfraction[L][b] = F26;
    }
    for (size_t L = 0; L < layers.size(); ++L) {
        BSedDistrib[L][0][b] = layers[L].thickness;
        for (size_t s = 0; s < layers[L].fractions.size(); ++s) BSedDistrib[L][s + 1][b] = layers[L].fractions[s];
        Bsolidfraction[L][b] = layers[L].solid;
    }
    BlayerTop[b] = static_cast<int>(layers.size()) - 1;
}

const std::vector<double> Lower{0.2, 0.3, 0.5};
const std::vector<double> Upper{0.6, 0.3, 0.1};

// The higher column's top share moves to the lower one with the composition
// of the top of its stack, both end at the permitted difference, and every
// size keeps its solid volume, on equal and unequal areas. By hand: the
// higher stack is 1.4 m (0.4 m of the upper mix on 1 m), the lower 0.5 m, so
// the excess over the permitted 0.5 m is 0.4 m; the higher column gives
// 0.4 x A_low / (A_high + A_low).
TEST(SandSlides, LayeredExchangeMovesTheTopMaterialAndKeepsEverySize) {
    struct Case {
        const char* name;
        int code;
        bool aHigher;
        double areaRatio;  // A_low / A_high
        double topSolid;   // solid fraction of the higher stack's top layer
        bool alongJ = false;
    } cases[] = {
        {"202 A higher", 202, true, 1.0, 0.6},
        {"202 B higher", 202, false, 1.0, 0.6},
        {"204 A higher", 204, true, 2.0, 0.6},
        {"204 B higher", 204, false, 0.5, 0.6},
        {"202 unequal", 202, false, 3.0, 0.6},
        {"204 looser top", 204, true, 1.0, 0.5},
        {"202 along j, A higher", 202, true, 2.0, 0.6, true},
        {"202 along j, B higher", 202, false, 1.0, 0.6, true},
    };
    for (const Case& c : cases) {
        ColumnPair pair(c.alongJ);
        const int high = c.aHigher ? pair.A : pair.B, low = c.aHigher ? pair.B : pair.A;
        Barea[low] = c.areaRatio * Barea[high];
        setStack(high, {{1.0, Lower}, {0.4, Upper, c.topSolid}});
        setStack(low, {{0.5, Lower}});
        double before[4];
        for (int s = 1; s <= 3; ++s) before[s] = pair.solid(s);
        F56 = c.code;
        sandSlide();

        for (int s = 1; s <= 3; ++s) EXPECT_NEAR(pair.solid(s), before[s], 1e-9) << c.name << " size " << s;
        EXPECT_EQ(bedLayerInvariantViolation(high), "") << c.name;
        EXPECT_EQ(bedLayerInvariantViolation(low), "") << c.name;
        const double d = 0.4 * c.areaRatio / (1.0 + c.areaRatio);
        EXPECT_NEAR(ColumnPair::surface(high), 1.4 - d, 1e-12) << c.name;
        const int top = BlayerTop[low];
        ASSERT_EQ(top, 1) << c.name;
        for (int s = 1; s <= 3; ++s) EXPECT_NEAR(BSedDistrib[top][s][low], Upper[s - 1], 1e-12) << c.name;
        if (c.topSolid == F26) {
            EXPECT_NEAR(ColumnPair::surface(high) - ColumnPair::surface(low), 0.5, 1e-12) << c.name;
        }
    }
}

// Code 203 moves whole top layers: onto a full stack the receiver first
// merges two of its layers and still holds F 134 layers; a column's only
// layer stays where it is.
TEST(SandSlides, TopLayerExchangeKeepsTheStacksWhole) {
    {
        ColumnPair pair;
        F134 = 3;
        Barea[pair.B] = 2.0 * Barea[pair.A];
        setStack(pair.A, {{1.5, Lower}, {0.3, Upper}});
        setStack(pair.B, {{0.2, Lower}, {0.2, Upper}, {0.2, Lower}});
        double before[4];
        for (int s = 1; s <= 3; ++s) before[s] = pair.solid(s);
        F56 = 203;
        sandSlide();
        EXPECT_EQ(BlayerTop[pair.A], 0);
        EXPECT_EQ(BlayerTop[pair.B], F134 - 1);
        EXPECT_NEAR(BSedDistrib[2][0][pair.B], 0.15, 1e-12) << "0.3 m over twice the area";
        for (int s = 1; s <= 3; ++s) {
            EXPECT_NEAR(BSedDistrib[2][s][pair.B], Upper[s - 1], 1e-12);
            EXPECT_NEAR(pair.solid(s), before[s], 1e-12) << "size " << s;
        }
        EXPECT_EQ(bedLayerInvariantViolation(pair.A), "");
        EXPECT_EQ(bedLayerInvariantViolation(pair.B), "");
    }
    {
        ColumnPair pair;
        setStack(pair.A, {{2.0, Lower}});
        setStack(pair.B, {{0.2, Lower}});
        F56 = 203;
        sandSlide();
        EXPECT_EQ(BlayerTop[pair.A], 0);
        EXPECT_EQ(BSedDistrib[0][0][pair.A], 2.0);
        EXPECT_EQ(BlayerTop[pair.B], 0);
        EXPECT_EQ(BSedDistrib[0][0][pair.B], 0.2);
    }
}

// Codes 205 and 206 move the pending change of the step between columns of
// unequal areas; the area-weighted sums of Bedmove and of each size's
// Bbedchange stay the same.
TEST(SandSlides, PendingChangeExchangesKeepTheAreaWeightedSums) {
    struct Case {
        const char* name;
        int code;
        double pendingA;
        bool moves;
    } cases[] = {
        {"205", 205, 1.0, true},
        {"206 deposition", 206, 0.3, true},
        {"206 erosion", 206, -0.3, false},
    };
    for (const Case& c : cases) {
        ColumnPair pair;
        Barea[pair.B] = 2.0 * Barea[pair.A];
        setStack(pair.A, {{1.0, Lower}});
        setStack(pair.B, {{1.0, Lower}});
        // 206 compares the bed levels: A 1 m above B.
        setBed([](double x, double) { return -x; });
        Bedmove[pair.A] = c.pendingA;
        Bedmove[pair.B] = 0.0;
        for (int s = 1; s <= 3; ++s) {
            Bbedchange[s][pair.A] = c.pendingA * Lower[s - 1];
            Bbedchange[s][pair.B] = 0.0;
        }
        auto sum = [&](const double* a) { return Barea[pair.A] * a[pair.A] + Barea[pair.B] * a[pair.B]; };
        const double moveBefore = sum(Bedmove);
        double sizeBefore[4];
        for (int s = 1; s <= 3; ++s) sizeBefore[s] = sum(Bbedchange[s]);
        F56 = c.code;
        sandSlide();
        EXPECT_NEAR(sum(Bedmove), moveBefore, 1e-12) << c.name;
        for (int s = 1; s <= 3; ++s) EXPECT_NEAR(sum(Bbedchange[s]), sizeBefore[s], 1e-12) << c.name;
        EXPECT_EQ(Bedmove[pair.B] != 0.0, c.moves) << c.name;
        if (c.code == 205) {
            // The surfaces with their pending changes end at the permitted
            // difference: A gives 0.5 x 2/3 of the 0.5 m excess.
            EXPECT_NEAR(Bedmove[pair.A], 1.0 - 1.0 / 3.0, 1e-12);
            EXPECT_NEAR((1.0 + Bedmove[pair.A]) - (1.0 + Bedmove[pair.B]), 0.5, 1e-12);
        } else if (c.moves) {
            EXPECT_EQ(Bedmove[pair.A], 0.0);
            EXPECT_NEAR(Bedmove[pair.B], 0.15, 1e-12);
        }
    }
}

// The exchanges between stacks need the multi-layer bed; without it they
// are refused in "zidido" and the bed is left alone.
TEST(SandSlides, ColumnExchangesWithoutTheMultiLayerBedChangeNothing) {
    ColumnPair pair;
    FlagTSC = 2;
    setStack(pair.A, {{2.0, Lower}});
    setStack(pair.B, {{0.2, Lower}});
    Bedmove[pair.A] = 1.0;
    for (int code : {202, 203, 204, 205, 206}) {
        F56 = code;
        sandSlide();
    }
    EXPECT_EQ(BSedDistrib[0][0][pair.A], 2.0);
    EXPECT_EQ(Bedmove[pair.A], 1.0);
    EXPECT_EQ(Bedmove[pair.B], 0.0);
    EXPECT_NE(logText(pair.dir).find("need the multi-layer bed (F 37 3)"), std::string::npos);
}

// ---- Point relaxation, several sizes -------------------------------------------

// A 3 x 3 block, two sizes, the two-layer bed: layer 1 0.04 m of (0.7, 0.3),
// layer 0 1 m of (0.2, 0.8); the nominal active layer 0.05 m.
struct TwoLayerBed {
    explicit TwoLayerBed(int columns = 3) : bed(shape(columns)) {
        FlagTSC = 2;
        F106 = 0.05;
        setNonErodible(-100.0);
        for (int b = 1; b <= NoBedCells; ++b) {
            BSedDistrib[1][0][b] = 0.04;
            BSedDistrib[1][1][b] = 0.7;
            BSedDistrib[1][2][b] = 0.3;
            BSedDistrib[0][0][b] = 1.0;
            BSedDistrib[0][1][b] = 0.2;
            BSedDistrib[0][2][b] = 0.8;
        }
    }
    static SedimentBedShape shape(int columns) {
        SedimentBedShape s;
        s.grid.blocks = {BoxBlockShape{columns, columns}};
        s.grid.cellsPerColumn = 1;
        s.diameters = {0.002, 0.0003};
        s.fallVelocities = {0.15, 0.04};
        s.fractions = {0.5, 0.5};
        return s;
    }
    // Volume of size s in both layers of every bed column.
    static double sizeVolume(int s) {
        double v = 0.0;
        for (int b = 1; b <= NoBedCells; ++b)
            v += Barea[b] * (BSedDistrib[1][0][b] * BSedDistrib[1][s][b] + BSedDistrib[0][0][b] * BSedDistrib[0][s][b]);
        return v;
    }
    int at(int i, int j) const { return bed.bedColumn(i, j); }
    CaseDir dir;
    SedimentBed bed;
};

// One move from grid point (3, 3) to (2, 3): the source columns give a
// quarter of the drop each from their layers 1, the source falls by what was
// found, the target rises by the same volume over its columns, the receivers
// take the material of the source layers 1 and keep layer 1 at most 0.05 m.
TEST(SandSlides, SlideWithFractionsMovesWhatItFindsWithItsComposition) {
    struct Case {
        const char* name;
        bool thinSource;  // one source-only column holds only 0.005 m
        double volume;    // m3 moved, by hand
    } cases[] = {
        {"full layers", false, 4 * 0.02},
        {"thin source column", true, 3 * 0.02 + 0.005},
    };
    for (const Case& c : cases) {
        TwoLayerBed bed;
        if (c.thinSource) {
            BSedDistrib[1][0][bed.at(4, 3)] = 0.005;
            BSedDistrib[0][0][bed.at(4, 3)] = 0.0;
        }
        const double z33 = zval[3][3][1], z23 = zval[2][3][1];
        const double volume = bedVolume();
        const double size1 = TwoLayerBed::sizeVolume(1), size2 = TwoLayerBed::sizeVolume(2);
        const double moved = slideWithFractions(0.08, bed.at(3, 3), bed.at(3, 4), bed.at(4, 3), bed.at(4, 4),
                                                bed.at(2, 3), bed.at(2, 4), 3, 3, 2, 3);
        EXPECT_NEAR(moved, c.volume, 1e-12) << c.name;
        // Every column is 1 m2, the points have four columns each.
        EXPECT_NEAR(z33 - zval[3][3][1], c.volume, 1e-12) << c.name;
        EXPECT_NEAR(zval[2][3][1] - z23, c.volume, 1e-12) << c.name;
        EXPECT_NEAR(bedVolume(), volume, 1e-12) << c.name;
        EXPECT_NEAR(TwoLayerBed::sizeVolume(1), size1, 1e-12) << c.name;
        EXPECT_NEAR(TwoLayerBed::sizeVolume(2), size2, 1e-12) << c.name;
        EXPECT_NEAR(SlideMaterial[1], 0.7, 1e-12) << c.name;
        EXPECT_NEAR(SlideMaterial[2], 0.3, 1e-12) << c.name;
        for (int b : {bed.at(3, 3), bed.at(3, 4), bed.at(2, 3), bed.at(2, 4)})
            EXPECT_LE(BSedDistrib[1][0][b], 0.05 + 1e-15) << c.name;
        // A receiver that gave nothing: its layer 1 takes 0.01 m of the moved
        // material on its 0.04 m, and stays of that mix.
        const int w = bed.at(2, 3);
        EXPECT_NEAR(BSedDistrib[1][0][w], 0.05, 1e-12) << c.name;
        EXPECT_NEAR(BSedDistrib[1][1][w], 0.7, 1e-12) << c.name;
        EXPECT_NEAR(BSedDistrib[0][0][w], 1.0 + c.volume / 4 - 0.01, 1e-12) << c.name;
    }
}

// Repeated calls on a bed sloping 1.2 in j end at the angle of repose for
// every pair, with the volume of the bed, of every size and the layer limit
// kept; with the multi-layer bed the code does nothing.
TEST(SandSlides, SeveralSizesRelaxToTheAngleOfRepose) {
    {
        TwoLayerBed bed(5);
        for (int b = 1; b <= NoBedCells; ++b) BSedDistrib[0][0][b] = 10.0;  // enough to slide down
        setBed([](double, double y) { return 1.2 * y; });
        F56 = 20;
        F56_2 = 0.5;
        const double volume = bedVolume();
        const double size1 = TwoLayerBed::sizeVolume(1), size2 = TwoLayerBed::sizeVolume(2);
        int calls = 0;
        for (; calls < 3000 && largestExcess(0.5) > 1e-9; ++calls) sandSlide();
        EXPECT_LE(largestExcess(0.5), 1e-9) << "after " << calls << " calls";
        EXPECT_NEAR(bedVolume(), volume, 1e-9);
        EXPECT_NEAR(TwoLayerBed::sizeVolume(1), size1, 1e-9);
        EXPECT_NEAR(TwoLayerBed::sizeVolume(2), size2, 1e-9);
        for (int b = 1; b <= NoBedCells; ++b) EXPECT_LE(BSedDistrib[1][0][b], 0.05 + 1e-12);
    }
    {
        TwoLayerBed bed;
        FlagTSC = 3;
        setBed([](double, double y) { return 1.2 * y; });
        F56 = 20;
        F56_2 = 0.5;
        const double z = zval[3][3][1];
        sandSlide();
        EXPECT_EQ(zval[3][3][1], z);
    }
}

// ---- The "bedangle" file ---------------------------------------------------------

struct BedangleCase {
    BedangleCase() : bed() {
        makeBedAngleArrays();
        F274 = 1;
        F109 = 1.1;
        F109_2 = 1.2;
        F109_3 = 0.3;
        F56_2 = 0.8;
    }
    int at(int i, int j) const { return bed.bedColumn(i, j); }
    CaseDir dir;
    SedimentBed bed;  // 4 x 3 columns (2..5, 2..4); ni = 6, nj = 5
};

TEST(Bedangle, GivesTheNamedColumnsTheirAnglesAndTheOthersTheControlValues) {
    BedangleCase c;
    ASSERT_EQ(G1, 6);
    c.dir.write("bedangle",
                "2 2 30 45 0.2 35\n"
                "4 3 30 45 0.2 35\n"
                "6 3 20 20 0.5 20\n"   // i = ni: not a column
                "3 3 0 45 0.2 35\n"    // a flat angle has no coefficient
                "1 1 30 45 0.2 35\n"   // on the grid, but no column of a block
                "5 4 30 45\n"          // short: the reading ends here
                "3 2 20 20 0.5 20\n");
    readBedangle();
    EXPECT_EQ(F274, 2);
    for (int b : {c.at(2, 2), c.at(4, 3)}) {
        EXPECT_NEAR(BslopeUp[b], 1.7321126, 1e-7);
        EXPECT_NEAR(BslopeDown[b], 1.0000463, 1e-7);
        EXPECT_EQ(BslopeMin[b], 0.2);
        EXPECT_NEAR(BedAngleTan[b], 0.7001807, 1e-7);
    }
    for (int b : {c.at(3, 3), c.at(3, 2), c.at(5, 4), c.at(5, 3)}) {
        EXPECT_EQ(BslopeUp[b], 1.1);
        EXPECT_EQ(BslopeDown[b], 1.2);
        EXPECT_EQ(BslopeMin[b], 0.3);
        EXPECT_EQ(BedAngleTan[b], 0.8);
    }
    EXPECT_EQ(BslopeUp[0], 0.0);
    const std::string log = logText(c.dir);
    EXPECT_NE(log.find("Have read 2 bed angle data sets bedangle file\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Warning: bedangle line for column 3 3 is not used"), std::string::npos) << log;
}

// A number that is not finite anywhere in the file (the third value, the
// only one no angle check would catch, included) makes the whole file
// unusable: every column keeps the control values, also those named on the
// lines before it, and the log names the file and the line.
TEST(Bedangle, ANumberThatIsNotFiniteLeavesEveryColumnAtTheControlValues) {
    struct Case {
        const char* badLine;
        int line;
    } cases[] = {
        {"4 3 30 45 inf 35\n", 3},
        {"4 3 nan 45 0.2 35\n", 3},
        {"4 3 30 45 0.2 1e999\n", 3},
    };
    for (const Case& bad : cases) {
        BedangleCase c;
        c.dir.write("bedangle", std::string("2 2 30 45 0.2 35\n\n") + bad.badLine + "5 4 30 45 0.2 35\n");
        readBedangle();
        EXPECT_EQ(F274, 1) << bad.badLine;
        for (int b : {c.at(2, 2), c.at(4, 3), c.at(5, 4)}) {
            EXPECT_EQ(BslopeUp[b], 1.1) << bad.badLine;
            EXPECT_EQ(BslopeDown[b], 1.2);
            EXPECT_EQ(BslopeMin[b], 0.3);
            EXPECT_EQ(BedAngleTan[b], 0.8);
        }
        const std::string log = logText(c.dir);
        EXPECT_NE(log.find("Error in bedangle, line " + std::to_string(bad.line) + ": the value"), std::string::npos)
            << log;
        EXPECT_NE(log.find("Error: the bedangle file is not used"), std::string::npos) << log;
        EXPECT_EQ(log.find("Have read"), std::string::npos) << log;
    }
}

TEST(Bedangle, MissingFileOnlySetsTheStatusText) {
    BedangleCase c;
    BedAngleTan[c.at(2, 2)] = 0.123;
    readBedangle();
    EXPECT_EQ(statusText(), "have not used 'bedangle' file ");
    EXPECT_EQ(F274, 1);
    EXPECT_EQ(BedAngleTan[c.at(2, 2)], 0.123);
    EXPECT_EQ(logText(c.dir).find("bed angle"), std::string::npos);
}

// ---- A sediment run -------------------------------------------------------------

namespace fs = std::filesystem;

// The bed levels at the grid points of a flume with 0.5 m spacing: the lowest
// point of every vertical of the 3-D ParaView file, by its grid position.
std::map<std::pair<int, int>, double> bedPointLevels(const std::string& vtk) {
    std::istringstream in(vtk);
    std::string line;
    std::map<std::pair<int, int>, double> bed;
    while (std::getline(in, line)) {
        int points = 0;
        if (std::sscanf(line.c_str(), "POINTS %d", &points) != 1) continue;
        for (int p = 0; p < points; ++p) {
            double x, y, z;
            in >> x >> y >> z;
            const std::pair<int, int> at{static_cast<int>(std::lround(x / 0.5)),
                                         static_cast<int>(std::lround(y / 0.5))};
            auto found = bed.find(at);
            if (found == bed.end())
                bed[at] = z;
            else
                found->second = std::min(found->second, z);
        }
        break;
    }
    return bed;
}

// The erosion flume with a 0.1 m deep trench across it, whose sides (0.1 m
// over 0.5 m) are twice as steep as the repose tangent 0.1: by the end the
// slides have flattened every side to the angle and the sediment balance
// still closes.
TEST(SandSlides, FlumeRunFlattensATrenchToTheAngleOfRepose) {
    CaseDir dir;
    const fs::path source = fs::path(FLOXA3_SOURCE_DIR) / "examples" / "flume" / "erosion";
    dir.write("control", dir.read(source / "control") + "F 56 7 0.1\n");
    dir.write("koosurf", reshapedKoosurf(dir.read(source / "koosurf"), [](int i, int, double& bed, double&) {
                  if (i >= 10 && i <= 12) bed -= 0.1;
              }));

    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(dir.exists("ParaView3U.vtk"));
    const auto bed = bedPointLevels(dir.read("ParaView3U.vtk"));
    ASSERT_EQ(bed.size(), 21u * 3u);
    int pairs = 0;
    for (const auto& [at, z] : bed)
        for (const auto& next : {std::pair{at.first + 1, at.second}, std::pair{at.first, at.second + 1}}) {
            const auto other = bed.find(next);
            if (other == bed.end()) continue;
            ++pairs;
            EXPECT_LE(std::fabs(other->second - z), 0.5 * 0.1 + 1e-6) << "points " << at.first << ", " << at.second;
        }
    EXPECT_EQ(pairs, 20 * 3 + 21 * 2);

    // The last continuity table: the defects of row 0, in per cent.
    std::istringstream log(dir.read("zidido"));
    bool tableNext = false;
    double p1 = NAN, p2 = NAN;
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("Size   Inflow (kg)", 0) == 0) {
            tableNext = true;
            continue;
        }
        if (tableNext) {
            int size = -1;
            double v[8];
            if (std::sscanf(line.c_str(), " %d %lg %lg %lg %lg %lg %lg %lg %lg %lg", &size, &v[0], &v[1], &v[2],
                            &v[3], &v[4], &v[5], &v[6], &p1, &p2) == 10 &&
                size != 0)
                p1 = p2 = NAN;
            tableNext = false;
        }
    }
    ASSERT_FALSE(std::isnan(p1)) << "no continuity table";
    EXPECT_LT(std::fabs(p1), 0.01);
    EXPECT_LT(std::fabs(p2), 0.01);
}

}  // namespace
