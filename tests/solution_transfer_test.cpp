// The solution transfer onto a regenerated grid: a known linear field on the
// old cells is carried onto new columns by each interpolation method, newly wet
// columns are filled by each extrapolation variant, and the soil, dried-column,
// smoothing, check and pause steps act as described.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/solution_transfer.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

using namespace std::chrono_literals;

bool logHas(const CaseDir& dir, const std::string& text) { return dir.read("zidido").find(text) != std::string::npos; }

struct Point {
    double x, y, z;
};

// A field linear in position.
struct Linear {
    double c, x, y, z;
    double operator()(const Point& p) const { return c + x * p.x + y * p.y + z * p.z; }
};

// U, V, W, pressure, k, epsilon, CinvAp, in this order, and the concentration.
constexpr int Variables = 7;
enum { U, V, W, P, K, E, A, C };
const std::array<Linear, Variables> Fields = {{{1.0, 0.1, 0.2, 0.3},
                                               {-2.0, 0.05, -0.1, 0.2},
                                               {0.01, 0.001, 0.002, -0.003},
                                               {50000.0, 100.0, 10.0, -9810.0},
                                               {0.02, 0.001, 0.003, 0.002},
                                               {0.005, 0.0002, 0.0001, 0.0004},
                                               {0.5, 0.01, 0.02, 0.03}}};
const Linear Concentration = {0.001, 0.0001, 0.0002, 0.0003};

std::array<double*, Variables> currentArrays() { return {Cxvel, Cyvel, Czvel, Pres, Ckinen, Cepsilon, CinvAp}; }
std::array<double*, Variables> oldArrays() {
    return {Cxvel_old, Cyvel_old, Czvel_old, Pres_old, Ckinen_old, Cepsilon_old, CinvAp_old};
}

// The eight values of a cell: the seven variables and the concentration.
using Values = std::array<double, Variables + 1>;

Values valuesOf(int c, bool old) {
    Values v{};
    const auto arrays = old ? oldArrays() : currentArrays();
    for (int k = 0; k < Variables; ++k) v[k] = arrays[k][c];
    v[C] = old ? Cconc_old[1][c] : Cconc[1][c];
    return v;
}

Values fieldAt(const Point& p) {
    Values v{};
    for (int k = 0; k < Variables; ++k) v[k] = Fields[k](p);
    v[C] = Concentration(p);
    return v;
}

// Centre of grid column (i, j) in the horizontal.
Point columnCentre(int i, int j, double z) {
    return {(xval[i - 1][j - 1] + xval[i][j]) / 2.0, (yval[i - 1][j - 1] + yval[i][j]) / 2.0, z};
}

Point cellCentre(int c) {
    const int b = Cbedcell[c];
    return columnCentre(Bkooi[b], Bkooj[b], Cz[c]);
}

void expectValues(const Values& actual, const Values& expected, const std::string& where) {
    static const char* names[] = {"U", "V", "W", "P", "k", "eps", "CinvAp", "conc"};
    for (int k = 0; k <= Variables; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-9 * std::max(1.0, std::fabs(expected[k]))) << where << " " << names[k];
}

// A box grid whose cells are generated twice: first the old grid, on which the
// linear fields are laid into the previous-grid arrays (as the regridding
// routine leaves them), then the new grid, whose BedMake carries them over.
class TransferCase {
public:
    TransferCase(const BoxGridShape& shape, const BoxColumns& before, const std::function<void()>& options = {})
        : grid_(shape) {
        if (options) options();
        makePreviousStepArrays();
        regenerateBoxColumns(grid_, before);
        BedMake();
        for (int c = 1; c <= NoCells; ++c) {
            const Values v = fieldAt(cellCentre(c));
            const auto old = oldArrays();
            for (int k = 0; k < Variables; ++k) old[k][c] = v[k];
            Cconc_old[1][c] = v[C];
            Cconc_old[0][c] = v[C];
        }
    }

    // The old values of grid column (i, j), bottom cell first.
    std::vector<Values> oldColumn(int i, int j) const {
        std::vector<Values> column;
        const int b = pointbed[i][j];
        for (int m = 0; m < Bnocells[b]; ++m) column.push_back(valuesOf(Bcell[b] + m, true));
        return column;
    }

    void regenerate(const BoxColumns& after, const std::function<void()>& beforeBedMake = {}) {
        regenerateBoxColumns(grid_, after);
        if (beforeBedMake) beforeBedMake();
        BedMake();
    }

    // The new values of grid column (i, j), bottom cell first.
    static std::vector<Values> column(int i, int j) {
        std::vector<Values> values;
        const int b = pointbed[i][j];
        for (int m = 0; m < Bnocells[b]; ++m) values.push_back(valuesOf(Bcell[b] + m, false));
        return values;
    }

    const BoxGrid& grid() const { return grid_; }

private:
    BoxGrid grid_;
};

BoxGridShape oneColumn() {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{1, 1}};
    return shape;
}

BoxColumns uniform(int cells, double water) { return {[cells](int, int) { return cells; }, {}, [water](int, int) { return water; }}; }

Values scaled(Values v, double velocities, double others, double conc) {
    for (int k = 0; k < Variables; ++k) v[k] *= k <= W ? velocities : others;
    v[C] *= conc;
    return v;
}

// ---------------------------------------------------------------------------
// Columns that keep cells.

TEST(SolutionTransfer, ColumnsWithTheSameCountScaleByTheDepthRatio) {
    for (int depthScaling : {0, 1}) {
        CaseDir dir;
        TransferCase transfer(oneColumn(), uniform(5, 2.0), [&] { F518 = depthScaling; });
        const auto before = transfer.oldColumn(2, 2);
        transfer.regenerate(uniform(5, 4.0));  // the depth doubles
        const auto after = TransferCase::column(2, 2);
        ASSERT_EQ(after.size(), 5u);
        for (int m = 0; m < 5; ++m)
            expectValues(after[m], scaled(before[m], depthScaling ? 0.5 : 1.0, 1.0, 0.5),
                         "F 518 " + std::to_string(depthScaling) + ", cell " + std::to_string(m));
    }
}

TEST(SolutionTransfer, AColumnShrinkingToOneCellTakesTheMeansTimesTheVelocityFactor) {
    CaseDir dir;
    TransferCase transfer(oneColumn(), uniform(6, 2.0), [] { F518 = 1; });
    transfer.regenerate(uniform(1, 4.0));
    // The mean of a linear field over six equal cells is its value at mid-depth;
    // the depth ratio 0.5 scales every variable, and the concentration twice.
    const Values mean = fieldAt(columnCentre(2, 2, 1.0));
    expectValues(TransferCase::column(2, 2).at(0), scaled(mean, 0.5, 0.5, 0.25), "single cell");
}

TEST(SolutionTransfer, ASingleOldCellFillsEveryNewCell) {
    CaseDir dir;
    TransferCase transfer(oneColumn(), uniform(1, 1.0), [] { F518 = 1; });
    const Values old = transfer.oldColumn(2, 2).at(0);
    transfer.regenerate(uniform(3, 2.0));
    const auto after = TransferCase::column(2, 2);
    ASSERT_EQ(after.size(), 3u);
    for (int m = 0; m < 3; ++m) expectValues(after[m], scaled(old, 0.5, 1.0, 0.5), "cell " + std::to_string(m));
}

struct CountChange {
    int method, before, after;
};

TEST(SolutionTransfer, ByLevelAndByRelativeHeightTheCellsBetweenReproduceALinearField) {
    const std::vector<CountChange> cases = {{0, 4, 6}, {0, 6, 3}, {0, 3, 5}, {2, 4, 6}, {2, 6, 3}, {2, 3, 5}};
    for (const CountChange& c : cases) {
        CaseDir dir;
        const std::string name = "method " + std::to_string(c.method) + ", " + std::to_string(c.before) + " to " +
                                 std::to_string(c.after) + " cells";
        TransferCase transfer(oneColumn(), uniform(c.before, 3.0), [&] { F147_2 = c.method; });
        const auto before = transfer.oldColumn(2, 2);
        double oldContent = 0;
        for (int m = 0; m < c.before; ++m) oldContent += before[m][C] * 1.5 / c.before;
        transfer.regenerate(uniform(c.after, 3.0));

        const auto after = TransferCase::column(2, 2);
        ASSERT_EQ(static_cast<int>(after.size()), c.after) << name;
        // Bottom to bottom and top to top, unchanged.
        expectValues(after.front(), before.front(), name + ", bottom");
        expectValues(after.back(), before.back(), name + ", top");
        const int b = pointbed[2][2];
        double newContent = 0;
        for (int m = 0; m < c.after; ++m) {
            const int cell = Bcell[b] + m;
            newContent += after[m][C] * Ckdist[cell];
            if (m == 0 || m == c.after - 1) continue;
            Values expected = fieldAt(columnCentre(2, 2, Cz[cell]));
            if (c.method == 2) expected[C] = after[m][C];  // rescaled below
            expectValues(after[m], expected, name + ", cell " + std::to_string(m));
        }
        // By relative height the suspended content of the column is kept.
        if (c.method == 2) {
            EXPECT_NEAR(newContent, oldContent, 1e-14) << name;
        }
    }
}

TEST(SolutionTransfer, ByRelativeHeightTheSuspendedContentOfAColumnIsKept) {
    // A profile that falls steeply from the bed: interpolation alone would
    // change the column's content.
    CaseDir dir;
    TransferCase transfer(oneColumn(), uniform(4, 3.0), [] { F147_2 = 2; });
    const int b = pointbed[2][2];
    double oldContent = 0;
    for (int m = 0; m < 4; ++m) {
        const int c = Bcell[b] + m;
        Cconc_old[1][c] = 0.05 * std::exp(-3.0 * Cz[c]);
        oldContent += Cconc_old[1][c] * Ckdist[c];
    }
    transfer.regenerate(uniform(7, 3.0));
    double newContent = 0;
    for (int m = 0; m < 7; ++m) {
        const int c = Bcell[b] + m;
        EXPECT_GT(Cconc[1][c], 0.0);
        newContent += Cconc[1][c] * Ckdist[c];
    }
    EXPECT_NEAR(newContent, oldContent, 1e-15);
    // The shape stays: concentrations still fall with height.
    for (int m = 1; m < 7; ++m) EXPECT_LT(Cconc[1][Bcell[b] + m], Cconc[1][Bcell[b] + m - 1]);
}

// Weighted sum of two old cells' values.
Values blend(const Values& lower, double wLower, const Values& upper, double wUpper) {
    Values v{};
    for (int k = 0; k <= Variables; ++k) v[k] = lower[k] * wLower + upper[k] * wUpper;
    return v;
}

TEST(SolutionTransfer, ByIndexTheCellsBetweenFollowTheClampedIndexRatio) {
    // 2 to 4 cells: both cells between take the old bottom cell. 3 to 5 cells:
    // D = 1.2, 1.8 and 2.4 (clamped to 2). A method with no meaning is taken
    // as this one.
    for (int method : {1, 7}) {
        {
            CaseDir dir;
            TransferCase transfer(oneColumn(), uniform(2, 3.0), [&] { F147_2 = method; });
            const auto o = transfer.oldColumn(2, 2);
            transfer.regenerate(uniform(4, 3.0));
            const auto n = TransferCase::column(2, 2);
            const std::vector<Values> expected = {o[0], o[0], o[0], o[1]};
            for (int m = 0; m < 4; ++m) expectValues(n[m], expected[m], "2 to 4, cell " + std::to_string(m));
            EXPECT_EQ(logHas(dir, "Warning in InterpolateGrid: F 147 interpolation method 7 is unknown; columns are "
                                  "interpolated by cell index"),
                      method == 7);
        }
        CaseDir dir;
        TransferCase transfer(oneColumn(), uniform(3, 3.0), [&] { F147_2 = method; });
        const auto o = transfer.oldColumn(2, 2);
        transfer.regenerate(uniform(5, 3.0));
        const auto n = TransferCase::column(2, 2);
        const std::vector<Values> expected = {o[0], blend(o[0], 0.8, o[1], 0.2), blend(o[0], 0.2, o[1], 0.8), o[1],
                                              o[2]};
        for (int m = 0; m < 5; ++m)
            expectValues(n[m], expected[m], "method " + std::to_string(method) + ", 3 to 5, cell " + std::to_string(m));
    }
}

TEST(SolutionTransfer, AfterwardsThePreviousGridArraysHoldTheNewSolution) {
    CaseDir dir;
    TransferCase transfer(oneColumn(), uniform(4, 3.0));
    transfer.regenerate(uniform(6, 3.5));
    for (int c = 1; c <= NoCells; ++c) {
        expectValues(valuesOf(c, true), valuesOf(c, false), "cell " + std::to_string(c));
        EXPECT_EQ(Cconc[0][c], Cconc[1][c]) << "the sum over the sizes";
        EXPECT_EQ(Cconc_old[0][c], Cconc[0][c]);
    }
    EXPECT_NE(CinvAp[1], 0.0) << "the inverse central coefficient is carried over, not lost";
}

// ---------------------------------------------------------------------------
// Columns that became wet.

BoxGridShape blockOf(int columnsI, int columnsJ) {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{columnsI, columnsJ}};
    return shape;
}

// Three cells in every column except the listed dry ones.
BoxColumns wetExcept(std::set<std::pair<int, int>> dry) {
    return {[dry](int i, int j) { return dry.count({i, j}) ? 0 : 3; }, {}, {}};
}

TEST(SolutionTransfer, EachVariantFillsANewColumnFromItsFourWetNeighbours) {
    for (int variant : {0, 1, 2, 3, 4, 5, 6}) {
        CaseDir dir;
        const std::string name = "variant " + std::to_string(variant);
        TransferCase transfer(blockOf(3, 3), wetExcept({{3, 3}}), [&] {
            F147_3 = variant;
            F147_5 = 0.5;
            F147_6 = 2.0;
        });
        transfer.regenerate(wetExcept({}));
        // The neighbours' bottom cells stand around the centre at the same level:
        // their mean of a linear field is its value at the centre.
        const Values centre = fieldAt(columnCentre(3, 3, Cz[Bcell[pointbed[3][3]]]));
        Values expected = scaled(centre, 4 * 0.2, 1.0, 0.0);
        expected[K] = centre[K] * 0.5;
        expected[E] = centre[E] * 2.0;
        for (const Values& cell : TransferCase::column(3, 3)) expectValues(cell, expected, name);
        EXPECT_EQ(Cconc[0][Bcell[pointbed[3][3]]], 0.0) << name;
    }
}

struct StripCase {
    int variant;
    int passes;
    std::vector<double> pressureShare;  // of the wet column's bottom pressure, columns i = 3, 4, 5
    std::vector<double> velocityShare;
};

TEST(SolutionTransfer, NewColumnsOfAStripFillOneAfterAnother) {
    // A strip of four columns of which only the first had cells.
    const std::vector<StripCase> cases = {
        {0, 20, {1, 0, 0}, {0.2, -1, -1}},  // old neighbours only: the rest stays without pressure
        {1, 2, {1, 1, 1}, {0.2, 0.04, 0.008}},  // from the second pass also the filled neighbours
        {2, 20, {1, 1, 1}, {0.2, 0.04, 0.008}},
        {5, 20, {1, 1, 1}, {0.2, 0.04, 0.008}},
    };
    for (const StripCase& c : cases) {
        CaseDir dir;
        const std::string name = "variant " + std::to_string(c.variant);
        TransferCase transfer(blockOf(4, 1), {[](int i, int) { return i == 2 ? 3 : 0; }, {}, {}}, [&] {
            F147 = c.passes;
            F147_3 = c.variant;
        });
        const Values wet = transfer.oldColumn(2, 2).at(0);
        transfer.regenerate(wetExcept({}));
        for (int i = 3; i <= 5; ++i) {
            const Values bottom = TransferCase::column(i, 2).at(0);
            EXPECT_NEAR(bottom[P], wet[P] * c.pressureShare[i - 3], 1e-9) << name << ", column " << i;
            if (c.velocityShare[i - 3] >= 0) {
                EXPECT_NEAR(bottom[U], wet[U] * c.velocityShare[i - 3], 1e-12) << name << ", column " << i;
                EXPECT_NEAR(bottom[K], wet[K], 1e-12) << name << ", column " << i;
            }
        }
    }
}

TEST(SolutionTransfer, ANewColumnWithoutWetNeighboursIsLeftOrGivenItsLinesMeanPressure) {
    // Column (4, 4) becomes wet beside the dry columns (4, 3) and (3, 4).
    for (int variant : {0, 2, 5}) {
        CaseDir dir;
        const std::string name = "variant " + std::to_string(variant);
        TransferCase transfer(blockOf(3, 3), wetExcept({{4, 4}, {4, 3}, {3, 4}}), [&] {
            F147_3 = variant;
            F1 = 'D';
        });
        Iter = 3;
        transfer.regenerate(wetExcept({{4, 3}, {3, 4}}));
        const Values lone = TransferCase::column(4, 4).at(0);
        if (variant == 5) {
            // The mean of the non-zero bottom pressures of line i = 4 of block 1:
            // only column (4, 2) has one.
            EXPECT_NEAR(lone[P], TransferCase::column(4, 2).at(0)[P], 1e-9) << name;
            for (int k : {U, V, W, K, E}) EXPECT_EQ(lone[k], 0.0) << name << " " << k;
        } else {
            EXPECT_EQ(lone[P], 0.0) << name;
        }
        EXPECT_EQ(logHas(dir, "Error in extrapolation, non-interpolated pressure"), variant != 5) << name;
        EXPECT_EQ(logHas(dir, "The problem could be due to the choise on the F 147 data set in the control file."),
                  variant == 0)
            << name;
    }
}

struct LineCase {
    int variant;
    int iter;
    double velocityShare;
};

TEST(SolutionTransfer, VariantsThreeAndFourTakeTheBottomPressureOfTheNearestWetColumnOfTheLine) {
    // One line i = 2, j = 2..6; j = 2 and j = 6 become wet. j = 2 looks north to
    // j = 3, j = 6 (beyond the middle) south to j = 5.
    const std::vector<LineCase> cases = {{4, 1, 0.0}, {3, 1, 0.2}, {4, 0, 0.2}};
    for (const LineCase& c : cases) {
        CaseDir dir;
        const std::string name = "variant " + std::to_string(c.variant) + ", iteration " + std::to_string(c.iter);
        TransferCase transfer(blockOf(1, 5), wetExcept({{2, 2}, {2, 6}}), [&] { F147_3 = c.variant; });
        const Values south = transfer.oldColumn(2, 3).at(0), north = transfer.oldColumn(2, 5).at(0);
        Iter = c.iter;
        transfer.regenerate(wetExcept({}));
        for (const auto& [j, from] : {std::pair{2, south}, std::pair{6, north}}) {
            const auto column = TransferCase::column(2, j);
            for (const Values& cell : column) EXPECT_NEAR(cell[P], from[P], 1e-9) << name << ", column " << j;
            EXPECT_NEAR(column[0][U], from[U] * c.velocityShare, 1e-12) << name << ", column " << j;
        }
    }
}

TEST(SolutionTransfer, TheCheckReportsSteepPressureGradientsAtNewColumnsWithTheDebugLetter) {
    for (char letter : {'D', 'N'}) {
        CaseDir dir;
        TransferCase transfer(blockOf(3, 3), wetExcept({{3, 3}}), [&] {
            F1 = letter;
            F490_2 = 0.005;  // the east-west gradient is 0.01, the north-south one 0.001
        });
        Iter = 3;
        transfer.regenerate(wetExcept({}));
        const bool debug = letter == 'D';
        EXPECT_EQ(logHas(dir, "Warning in extrapolation, too high pressure gradients-east\n"), debug);
        EXPECT_EQ(logHas(dir, "Warning in extrapolation, too high pressure gradients-west\n"), debug);
        EXPECT_FALSE(logHas(dir, "gradients-north"));
        EXPECT_FALSE(logHas(dir, "gradients-south"));
        EXPECT_FALSE(logHas(dir, "non-interpolated pressure"));
        if (debug) {
            EXPECT_TRUE(logHas(dir, "Iter 3, Grid no. [3,3]\n"));
            EXPECT_TRUE(logHas(dir, "Bcellt_old, Pres_old, w = "));
        }
    }
}

TEST(SolutionTransfer, OldColumnsBeyondTheCellArraysAreFilledAsNewColumns) {
    CaseDir dir;
    TransferCase transfer(blockOf(3, 3), wetExcept({}));
    transfer.regenerate(wetExcept({}), [] {
        // Old column tables as a restart might leave them, the centre broken.
        for (int b = 1; b <= NoBedCells; ++b) {
            Bcell_old[b] = Bcell[b];
            Bnocells_old[b] = Bnocells[b];
            ColumnDepth_old[b] = ColumnDepth[b];
        }
        Bcell_old[pointbed[3][3]] = MaxCeller - 2;
        SaveOldColumns = 0;
    });
    EXPECT_TRUE(logHas(dir, "Warning in InterpolateGrid: bed column 5 had 3 cells from cell " +
                                std::to_string(MaxCeller - 2) + ", outside the " + std::to_string(MaxCeller - 1) +
                                " cells the arrays hold; it is filled as a new column"));
    const Values centre = TransferCase::column(3, 3).at(0);
    EXPECT_NEAR(centre[P], Fields[P](columnCentre(3, 3, 0.5)), 1e-9);
}

// ---------------------------------------------------------------------------
// Soil and slide columns, dried columns, smoothing, pause point.

// Block 1 of 1 x 1 columns, block 2 of 3 x 1 columns (i = 2..4).
BoxGridShape withSecondBlock() {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{1, 1}, BoxBlockShape{3, 1}};
    return shape;
}

TEST(SolutionTransfer, KeptCellsSetTheSoilColumnsAboveTheirBottomCell) {
    CaseDir dir;
    const auto options = [] {
        F236 = 2;
        F339 = 1;
    };
    // Block 2's columns keep 3 cells (i = 2), grow to 4 (i = 3) and shrink to 2
    // (i = 4); the kept cell of the growing column is taken as none.
    const BoxColumns after = {[](int i, int j) { return j == 2 ? 3 : (i == 2 ? 3 : i == 3 ? 4 : 2); }, {}, {}};
    TransferCase transfer(withSecondBlock(), wetExcept({}), options);
    const int jb = Blocks[2].jfirst;
    const auto kept = transfer.oldColumn(2, jb), shrinking = transfer.oldColumn(4, jb);
    transfer.regenerate(after, [&] { BcellAbove_old[pointbed[3][jb]] = 1; });

    const auto same = TransferCase::column(2, jb);
    for (int m = 1; m < 3; ++m)
        for (int k : {U, V, W, P}) EXPECT_NEAR(same[m][k], kept[m][k], 1e-9) << "kept column, cell " << m;
    const auto grown = TransferCase::column(3, jb);
    ASSERT_EQ(grown.size(), 4u);
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(grown[m][U], 0.0);
        EXPECT_NEAR(grown[m][P], 9810.0 * 0.75 * (3.5 - m), 1e-9) << "hydrostatic from the top, cell " << m;
    }
    const auto shrunk = TransferCase::column(4, jb);
    EXPECT_EQ(shrunk[0][U], 0.0);
    EXPECT_NEAR(shrunk[1][U], (shrinking[1][U] + shrinking[2][U]) / 2, 1e-12) << "the mean of the two upper old cells";
    EXPECT_NEAR(shrunk[1][W], (shrinking[1][W] + shrinking[2][W]) / 2, 1e-12);

    // A half height that is not a number among those old cells stops the run.
    CaseDir second;
    TransferCase broken(withSecondBlock(), wetExcept({}), options);
    EXPECT_EXIT(broken.regenerate(after, [&] { Ckdist[BcellAbove_old[pointbed[4][jb]]] = std::nan(""); }),
                testing::ExitedWithCode(shellExitCode(-8)), "");
    EXPECT_TRUE(logHas(second, "Error in extrapolation, AAA\n\n"));
}

TEST(SolutionTransfer, ASoilBlockAtTheEndGetsHydrostaticPressureAndSlideStates) {
    CaseDir dir;
    std::vector<double> failureLevel;
    TransferCase transfer(withSecondBlock(), wetExcept({}), [&] {
        F236 = 2;
        F33_2 = 5;
        Blocks[2].soilBlock = 1;
        double bytes = 0;
        ASSERT_TRUE(allocateArray(UnstructuredArray<int>(MaxCeller), CslideState, bytes));
        ASSERT_TRUE(allocateArray(UnstructuredArray<double>(MaxCeller), CslideRatio, bytes));
        failureLevel.assign(bedColumnCapacity(), 1.2);
        Bthixo = failureLevel.data();
    });
    Iter = 1;
    transfer.regenerate(wetExcept({}));
    const int jb = Blocks[2].jfirst;
    for (int i = 2; i <= 4; ++i) {
        const int b = pointbed[i][jb];
        for (int m = 0; m < 3; ++m) {
            const int c = Bcell[b] + m;
            EXPECT_NEAR(Pres[c], 9810.0 * (2.5 - m), 1e-9) << i << " " << m;
            EXPECT_EQ(CslideState[c], Cz[c] > 1.2 ? 2 : -2) << i << " " << m;
            EXPECT_EQ(CslideRatio[c], Cz[c] > 1.2 ? 1.2 : 0.0) << i << " " << m;
        }
    }
    EXPECT_EQ(CslideState[Bcell[pointbed[2][2]]], 0) << "block 1 is not a soil block";
    EXPECT_NEAR(Pres[Bcell[pointbed[2][2]]], Fields[P](columnCentre(2, 2, 0.5)), 1e-9);
}

TEST(SolutionTransfer, AColumnThatFallsDryLeavesTheSedimentOfItsBottomCell) {
    for (int method : {2, 1}) {
        CaseDir dir;
        TransferCase transfer(blockOf(2, 1), {[](int, int) { return 2; }, {}, {}}, [&] {
            F417 = 1;
            F147_2 = method;
        });
        const int b = pointbed[3][2];
        const double conc = transfer.oldColumn(3, 2).at(0)[C];
        Bplastic[1][b] = 1.0;
        transfer.regenerate({[](int i, int) { return i == 3 ? 0 : 2; }, {}, {}});
        // Old bottom cell 1.5 m high, sediment density 2.65.
        EXPECT_NEAR(Bplastic[1][b], 1.0 + conc * 1.5 * 2.65 * 1000.0, 1e-9) << "method " << method;
        EXPECT_EQ(Bplastic[1][pointbed[2][2]], 0.0);
    }
}

TEST(SolutionTransfer, SmoothingEvensOutSteepBedPressureSteps) {
    for (int passes : {0, 1}) {
        CaseDir dir;
        TransferCase transfer(blockOf(1, 2), wetExcept({}), [&] { F554 = passes; });
        for (int j : {2, 3}) {
            const int b = pointbed[2][j];
            for (int m = 0; m < 3; ++m) Pres_old[Bcell[b] + m] = j == 2 ? 0.0 : 20000.0;
        }
        transfer.regenerate(wetExcept({}));
        // |0 - 20000| / (0.5 x 19620) > 1: both bottoms move a third towards
        // their mean, and their columns follow them.
        const double low = passes ? 3300.0 : 0.0, high = passes ? 16700.0 : 20000.0;
        for (const Values& cell : TransferCase::column(2, 2)) EXPECT_NEAR(cell[P], low, 1e-9) << passes;
        for (const Values& cell : TransferCase::column(2, 3)) EXPECT_NEAR(cell[P], high, 1e-9) << passes;
    }
}

TEST(SolutionTransfer, PausePointFortyHoldsTheEndOfTheTransfer) {
    CaseDir dir;
    TransferCase transfer(blockOf(2, 2), wetExcept({}));
    regenerateBoxColumns(transfer.grid(), uniform(4, 3.0));
    PauseFlag = 40;
    std::atomic<bool> done{false};
    std::thread engine([&] {
        BedMake();
        done = true;
    });
    bool paused = false;
    for (auto until = std::chrono::steady_clock::now() + 10s; !paused && std::chrono::steady_clock::now() < until;) {
        paused = statusText() == "PauseFlag = 40";
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(paused);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done);
    EXPECT_EQ(InterpolationPending, 1) << "BedMake is still inside the transfer";
    EXPECT_EQ(Pres_old[1], Pres[1]) << "the previous-grid arrays are already updated";
    PauseFlag = 0;
    engine.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(InterpolationPending, 0);
}

TEST(SolutionTransfer, NothingHappensWithoutAPendingChange) {
    CaseDir dir;
    TransferCase transfer(oneColumn(), uniform(3, 3.0));
    const double before = Pres[1];
    Pres_old[1] = before + 7.0;
    InterpolationPending = 0;
    InterpolateGrid();
    EXPECT_EQ(Pres[1], before);
    EXPECT_EQ(Pres_old[1], before + 7.0);
}

}  // namespace
