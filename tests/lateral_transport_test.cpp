// Sideways bed movement between the grid points and columns of a block: the
// smoothing options of F 144 against conservation sums and hand computations,
// and the slope limit of the layer stacks (F 451) against the per-size
// volumes of the stacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/sediment/sediment.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/sediment_bed.h"
#include "tests/support/stretched_grid.h"

namespace {

constexpr int Movement = 1;     // plane of the accumulated bed movement
constexpr int NonErodible = 3;  // plane of the non-erodible level

SedimentBedShape bedShape(int columnsI, int columnsJ, int layers, std::vector<double> fractions = {1.0}) {
    SedimentBedShape shape;
    shape.grid.blocks = {BoxBlockShape{columnsI, columnsJ}};
    shape.layers = layers;
    shape.fractions = fractions;
    shape.diameters.assign(fractions.size(), 0.0005);
    shape.fallVelocities.assign(fractions.size(), 0.04);
    return shape;
}

// A box grid of one block with a bed of layers, in its own case directory:
// columns 2..1+columnsI in i and 2..1+columnsJ in j, 1 m square, 3 m deep.
struct LateralCase {
    LateralCase(int columnsI, int columnsJ, int layers = 2, std::vector<double> fractions = {1.0})
        : bed(bedShape(columnsI, columnsJ, layers, std::move(fractions))) {
        F17 = 10.0;
        F26 = 0.6;
        F11 = 2.65;
        F11_2 = -0.047;
        F445 = 1.0;
        F412 = 1;
        for (int b = 1; b <= NoBedCells; ++b)
            for (int L = 0; L <= F134; ++L) Bsolidfraction[L][b] = F26;
    }
    CaseDir dir;
    SedimentBed bed;
};

const GridBlock& block() { return Blocks[1]; }

template <class Body>
void forPoints(Body&& body) {
    for (int i = block().ifirst - 1; i <= block().ilast; ++i)
        for (int j = block().jfirst - 1; j <= block().jlast; ++j) body(i, j);
}

template <class Level>
void setBed(Level&& level) {
    forPoints([&](int i, int j) { zval[i][j][1] = level(i, j); });
}

// A bed with bumps and hollows of a few centimetres everywhere.
double wavyBed(int i, int j) { return 0.1 * std::sin(1.7 * i + 0.9 * j) + 0.05 * std::cos(2.3 * i * j); }

struct PointLevels {
    std::vector<double> z, moved;
};
PointLevels pointLevels() {
    PointLevels p;
    forPoints([&](int i, int j) {
        p.z.push_back(zval[i][j][1]);
        p.moved.push_back(koominLevel[Movement][i][j]);
    });
    return p;
}

// Position of grid point (i, j) in PointLevels.
std::size_t pointIndex(int i, int j) {
    const int rows = block().jlast - block().jfirst + 2;
    return static_cast<std::size_t>((i - block().ifirst + 1) * rows + (j - block().jfirst + 1));
}

double sumAbs(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += std::fabs(x);
    return s;
}

// Plan area of grid point (i, j): the columns of the block around it.
double pointArea(int i, int j) {
    double a = 0.0;
    for (int ci = i; ci <= i + 1; ++ci)
        for (int cj = j; cj <= j + 1; ++cj)
            if (ci >= block().ifirst && ci <= block().ilast && cj >= block().jfirst && cj <= block().jlast)
                a += ColumnArea[ci][cj];
    return a;
}

double areaWeightedVolume() {
    double v = 0.0;
    forPoints([&](int i, int j) { v += pointArea(i, j) * zval[i][j][1]; });
    return v;
}

// ---------------------------------------------------------------------------
// lateralBedTransport
// ---------------------------------------------------------------------------

// Options 1 and 3 relax the two ends of every shared column edge towards each
// other. On equal and on unequal columns they keep the area-weighted bed
// volume, neither deepen a hollow nor raise a crest, and lower both steps of
// the bed, and leave the accumulated movement alone. The bed steps down from
// point row 3 to row 4 and up from point line 4 to line 5, so that the lower
// end of an edge is the point (i, j) in one pass and the other end in the
// other.
TEST(LateralBedTransport, EdgeRelaxationKeepsTheVolumeAndOnlyFlattensSteps) {
    struct Case {
        int option;
        double alpha;
        std::vector<double> widths;
    };
    const std::vector<double> uneven{1.0, 3.0, 1.0, 2.0, 3.0, 1.0};
    // The two steps, each far from the other.
    auto stepInJ = [] { return zval[3][3][1] - zval[3][4][1]; };
    auto stepInI = [] { return zval[5][5][1] - zval[4][5][1]; };
    for (const Case& k : {Case{1, 100.0, {}}, Case{1, 100.0, uneven}, Case{3, 2000.0, {}}, Case{3, 2000.0, uneven}}) {
        SCOPED_TRACE("option " + std::to_string(k.option) + (k.widths.empty() ? ", equal columns" : ", unequal"));
        LateralCase t(6, 5);
        if (!k.widths.empty()) stretchBoxColumns(t.bed.grid(), k.widths, {});
        t.bed.setFlow(0.5, 0.2, 0.01);
        for (int c = 1; c <= NoCells; ++c) Cconc[0][c] = 0.002;
        for (int b = 1; b <= NoBedCells; ++b) BbedformHeight[b] = 0.1;
        setBed([](int i, int j) { return (j <= 3 ? 0.3 : 0.0) + (i >= 5 ? 0.2 : 0.0); });
        F144 = k.option;
        F144_2 = k.alpha;

        const double volume = areaWeightedVolume();
        PointLevels before = pointLevels();
        double jumpJ = stepInJ(), jumpI = stepInI();
        for (int call = 1; call <= 3; ++call) {
            SCOPED_TRACE("call " + std::to_string(call));
            lateralBedTransport();
            const PointLevels after = pointLevels();
            EXPECT_NEAR(areaWeightedVolume(), volume, 1e-12 * volume);
            const auto [lo0, hi0] = std::minmax_element(before.z.begin(), before.z.end());
            const auto [lo1, hi1] = std::minmax_element(after.z.begin(), after.z.end());
            EXPECT_LE(*hi1, *hi0 + 1e-15);
            EXPECT_GE(*lo1, *lo0 - 1e-15);
            EXPECT_LT(stepInJ(), jumpJ);
            EXPECT_GE(stepInJ(), 0.0);
            EXPECT_LT(stepInI(), jumpI);
            EXPECT_GE(stepInI(), 0.0);
            EXPECT_EQ(sumAbs(after.moved), 0.0) << "plane 1 must keep its value";
            before = after;
            jumpJ = stepInJ();
            jumpI = stepInI();
        }
    }
}

// A block of two columns along i has one shared edge, from point (2, 1) to
// point (2, 2), and both ends have the same area, so each moves half of
// M = (z(2,2) - z(2,1)) x D towards the other. With a water depth of 3 m, a
// bottom cell of half height 0.5 m, |u| = 0.5 m/s, bed forms of 0.1 m, a
// concentration C, dt = 10 s and F 26 = 0.6:
//   option 1: D = dt alpha / max(T, 20 dt), T = 0.5 x 7.3 x 3 x 0.1 /
//             (2 C x 0.5 x 0.6 x 0.5 + 1e-10), about 1825 s for C = 0.002
//             and below the floor of 200 s for C = 1;
//   option 3: D = alpha R, R = 4 C x 0.5 x 0.5 x 10 x 0.1 / (7.3 x 3 x 1 x 0.6).
// Each alpha below makes D = 0.2, so the ends move by 0.03 of a 0.3 m step.
TEST(LateralBedTransport, EdgeRelaxationByHand) {
    struct Case {
        const char* what;
        int option;
        double concentration, alpha;
    };
    const double timeScale = 0.5 * 7.3 * 3.0 * 0.1 / (2.0 * 0.002 * 0.5 * 0.6 * 0.5 + 1e-10);
    const double rate = 4.0 * 0.002 * 0.5 * 0.5 * 10.0 * 0.1 / (7.3 * 3.0 * 0.6);
    for (const Case& k : {Case{"bed-form time scale", 1, 0.002, 0.2 * timeScale / 10.0},
                          Case{"time scale at its floor", 1, 1.0, 0.2 * 20.0},
                          Case{"transport rate", 3, 0.002, 0.2 / rate}}) {
        SCOPED_TRACE(k.what);
        LateralCase t(2, 1);
        t.bed.setFlow(0.3, 0.4, 0.01);
        for (int c = 1; c <= NoCells; ++c) Cconc[0][c] = k.concentration;
        for (int b = 1; b <= NoBedCells; ++b) BbedformHeight[b] = 0.1;
        zval[2][2][1] = 0.3;
        F144 = k.option;
        F144_2 = k.alpha;
        lateralBedTransport();
        EXPECT_NEAR(zval[2][2][1], 0.27, 1e-14);
        EXPECT_NEAR(zval[2][1][1], 0.03, 1e-14);
        int moved = 0;
        forPoints([&](int i, int j) { moved += zval[i][j][1] != 0.0; });
        EXPECT_EQ(moved, 2);
    }
}

// Option 12 treats a point only where the beds of all four columns around it
// are warped beyond alpha: by size going forward, with the sign coming back.
// A peak of 1 m over a flat bed with alpha = 0.4 and only the four columns
// around it warped: one treatment lowers it by 0.4 to 0.6 (the neighbours
// take 0.1 each); the second by 0.4 x (0.6 - 0.1) = 0.2 to 0.4.
TEST(LateralBedTransport, WarpedColumnSmoothingByHand) {
    struct Case {
        double warp, peak;
    };
    for (const Case& k : {Case{1.0, 0.4}, Case{-1.0, 0.6}, Case{0.2, 1.0}}) {
        SCOPED_TRACE("warp " + std::to_string(k.warp));
        LateralCase t(6, 6);
        const int pi = 4, pj = 4;
        zval[pi][pj][1] = 1.0;
        for (int di = 0; di <= 1; ++di)
            for (int dj = 0; dj <= 1; ++dj) BedTwist[pointbed[pi + di][pj + dj]] = k.warp;
        F144 = 12;
        F144_2 = 0.4;
        lateralBedTransport();
        EXPECT_NEAR(zval[pi][pj][1], k.peak, 1e-15);
        EXPECT_NEAR(zval[pi + 1][pj][1], 0.25 * (1.0 - k.peak), 1e-15);
        EXPECT_NEAR(koominLevel[Movement][pi][pj], k.peak - 1.0, 1e-15);
    }
}

// The bed volume over the block's columns: each column's area times the mean
// of its corner levels.
double bedVolume() {
    double v = 0.0;
    for (int i = block().ifirst; i <= block().ilast; ++i)
        for (int j = block().jfirst; j <= block().jlast; ++j)
            v += ColumnArea[i][j] * 0.25 * (zval[i][j][1] + zval[i - 1][j][1] + zval[i - 1][j - 1][1] + zval[i][j - 1][1]);
    return v;
}

// Options 9 to 13 move a point and its four side neighbours by volumes that
// add up to nothing (a point on the edge of the columns stands for less area
// and rises more), and move the accumulated movement with the bed.
TEST(LateralBedTransport, PointSmoothingKeepsTheBedVolumeAndMovesPlaneOneWithTheBed) {
    for (int option = 9; option <= 13; ++option) {
        SCOPED_TRACE("option " + std::to_string(option));
        LateralCase t(7, 6);
        setBed(wavyBed);
        // An isolated peak, for option 9.
        zval[5][4][1] = 2.0;
        zval[6][4][1] = zval[4][4][1] = zval[5][5][1] = zval[5][3][1] = -1.0;
        for (int b = 1; b <= NoBedCells; ++b) {
            BedTwist[b] = 1.0;
            Bedmove[b] = 0.01 * (b % 3);
        }
        F144 = option;
        F144_2 = 0.3;
        const PointLevels before = pointLevels();
        const double volume = bedVolume();
        lateralBedTransport();
        const PointLevels after = pointLevels();
        EXPECT_NEAR(bedVolume(), volume, 1e-12 * sumAbs(before.z));
        double moved = 0.0;
        for (std::size_t p = 0; p < after.z.size(); ++p) {
            EXPECT_NEAR(after.moved[p] - before.moved[p], after.z[p] - before.z[p], 1e-15) << "point " << p;
            moved += std::fabs(after.z[p] - before.z[p]);
        }
        EXPECT_GT(moved, 1e-4) << "nothing was smoothed";
    }
}

// A peak with levels 0.2, 0.3, 0.1, 0.4 around it. Isolated: the points
// beyond the neighbours lie higher again (0.5); plain: lower (0.05). Option 9
// takes only the isolated peak, option 10 both; either lowers it by
// alpha x (1 - 0.25) and gives each neighbour a quarter of that.
TEST(LateralBedTransport, IsolatedPeaksAndLocalMaxima) {
    struct Case {
        bool isolated;
        int option;
        bool treated;
    };
    const int pi = 5, pj = 4;
    const int di[4] = {1, -1, 0, 0}, dj[4] = {0, 0, 1, -1};
    const double around[4] = {0.2, 0.3, 0.1, 0.4};
    for (const Case& k : {Case{true, 9, true}, Case{false, 9, false}, Case{true, 10, true}, Case{false, 10, true}}) {
        SCOPED_TRACE(std::string(k.isolated ? "isolated" : "plain") + " peak, option " + std::to_string(k.option));
        LateralCase t(7, 6);
        setBed([](int, int) { return 0.5; });
        zval[pi][pj][1] = 1.0;
        for (int n = 0; n < 4; ++n) {
            zval[pi + di[n]][pj + dj[n]][1] = around[n];
            zval[pi + 2 * di[n]][pj + 2 * dj[n]][1] = k.isolated ? 0.5 : 0.05;
        }
        const PointLevels before = pointLevels();
        F144 = k.option;
        F144_2 = 0.4;
        lateralBedTransport();

        const double o = k.treated ? 0.4 * (1.0 - 0.25) : 0.0;
        EXPECT_NEAR(zval[pi][pj][1], 1.0 - o, 1e-15);
        EXPECT_NEAR(koominLevel[Movement][pi][pj], -o, 1e-15);
        for (int n = 0; n < 4; ++n) {
            EXPECT_NEAR(zval[pi + di[n]][pj + dj[n]][1], around[n] + 0.25 * o, 1e-15) << "neighbour " << n;
            EXPECT_NEAR(koominLevel[Movement][pi + di[n]][pj + dj[n]], 0.25 * o, 1e-15) << "neighbour " << n;
        }
        const PointLevels after = pointLevels();
        int changed = 0;
        for (std::size_t p = 0; p < after.z.size(); ++p) changed += after.z[p] != before.z[p];
        EXPECT_EQ(changed, k.treated ? 5 : 0);
    }
}

// Option 11 on a block one column wide smooths along i only, on its two
// point rows: each row keeps its sum of levels.
TEST(LateralBedTransport, OptionElevenOnANarrowBlockSmoothsEachRowAlongI) {
    LateralCase t(8, 1);
    setBed(wavyBed);
    F144 = 11;
    F144_2 = 0.3;
    const int j1 = block().jlast, j0 = block().jlast - 1;
    auto rowSum = [](int j) {
        double s = 0.0;
        for (int i = block().ifirst - 1; i <= block().ilast; ++i) s += zval[i][j][1];
        return s;
    };
    const double sum0 = rowSum(j0), sum1 = rowSum(j1);
    const PointLevels before = pointLevels();
    lateralBedTransport();
    EXPECT_NEAR(rowSum(j0), sum0, 1e-14);
    EXPECT_NEAR(rowSum(j1), sum1, 1e-14);
    const PointLevels after = pointLevels();
    double moved = 0.0;
    for (std::size_t p = 0; p < after.z.size(); ++p) moved += std::fabs(after.z[p] - before.z[p]);
    EXPECT_GT(moved, 1e-3);
}

// Option 14: only column (5, 4) carries fast flow (Froude number 1; all
// others exactly 0.6), so only the edges of that column count and only its
// four corners move, each towards the far ends of its fast edges. With
// alpha = 1 and the corners (4,3), (5,3), (4,4), (5,4) at 0, 1, 2, 3:
//   forward:  (4,3) = (1 + 2)/2 = 1.5, (4,4) = (1.5 + 3)/2 = 2.25,
//             (5,3) = (3 + 1.5)/2 = 2.25, (5,4) = (2.25 + 2.25)/2 = 2.25;
//   backward: (5,4) = 2.25, (5,3) = (2.25 + 1.5)/2 = 1.875,
//             (4,4) = (1.5 + 2.25)/2 = 1.875, (4,3) = (1.875 + 1.875)/2.
TEST(LateralBedTransport, FastFlowSmoothingUsesOnlyTheEdgesOfFastColumns) {
    LateralCase t(7, 6);
    setBed(wavyBed);
    for (int b = 1; b <= NoBedCells; ++b) BFroude[b] = 0.6;
    BFroude[pointbed[5][4]] = 1.0;
    zval[4][3][1] = 0.0;
    zval[5][3][1] = 1.0;
    zval[4][4][1] = 2.0;
    zval[5][4][1] = 3.0;
    const PointLevels before = pointLevels();
    F144 = 14;
    F144_2 = 1.0;
    lateralBedTransport();

    struct Expected {
        int i, j;
        double z;
    };
    for (const Expected& e : {Expected{4, 3, 1.875}, Expected{5, 3, 1.875}, Expected{4, 4, 1.875}, Expected{5, 4, 2.25}}) {
        EXPECT_NEAR(zval[e.i][e.j][1], e.z, 1e-15) << e.i << "," << e.j;
        EXPECT_NEAR(koominLevel[Movement][e.i][e.j], e.z - (e.i - 4 + 2 * (e.j - 3)), 1e-15) << e.i << "," << e.j;
    }
    const PointLevels after = pointLevels();
    int changed = 0;
    for (std::size_t p = 0; p < after.z.size(); ++p) changed += after.z[p] != before.z[p];
    EXPECT_EQ(changed, 4);
}

// Option 6 on a bed rising 0.1 per metre of x: only the column with bed
// shear moves (a column without it would divide by a zero Shields number),
// its corners by +-X/sqrt(2) along the bed face's normal, with
// X = 2 |u| h_c dt S / F26 and S = 0.6 theta'^(-1/2) sqrt(1 - nz^2) C.
TEST(LateralBedTransport, BedFaceRedistributionMovesOnlyShearedColumnsAlongTheNormal) {
    SedimentBedShape shape = bedShape(3, 3, 2);
    shape.grid.bedSlopeX = 0.1;
    CaseDir dir;
    SedimentBed bed(shape);
    F17 = 10.0;
    F26 = 0.6;
    F11 = 2.65;
    F11_2 = -0.047;
    bed.setFlow(0.5, 0.0, 0.0);
    bed.setColumnFlow(3, 3, 0.5, 0.0, 0.01);
    for (int c = 1; c <= NoCells; ++c) Cconc[1][c] = 0.001;
    const PointLevels before = pointLevels();
    F144 = 6;
    F144_2 = 0.0;
    lateralBedTransport();

    const int c = bed.bedCell(3, 3);
    const double theta = 300.0 * 0.01 / (0.047 * 0.0005 * 1.65 * 9810.0);
    const double sine = std::sqrt(1.0 - 1.0 / 1.01);
    const double S = 0.6 / std::sqrt(theta) * sine * 0.001;
    const double X = 2.0 * 0.5 * Ckdist[c] * 10.0 * S / 0.6;
    ASSERT_LT(X, BSedDistrib[1][0][pointbed[3][3]]);
    const double sign = FnormX[Csurfb[c]] > 0.0 ? 1.0 : -1.0;
    struct Corner {
        int i, j;
        double east;  // +1 east of the centre, -1 west
    };
    for (const Corner& k : {Corner{3, 3, 1}, Corner{3, 2, 1}, Corner{2, 2, -1}, Corner{2, 3, -1}}) {
        const double move = sign * k.east * X / std::sqrt(2.0);
        EXPECT_NEAR(zval[k.i][k.j][1] - before.z[pointIndex(k.i, k.j)], move, 1e-12 * X) << k.i << "," << k.j;
        EXPECT_NEAR(koominLevel[Movement][k.i][k.j], move, 1e-12 * X) << k.i << "," << k.j;
    }
    const PointLevels after = pointLevels();
    int changed = 0;
    for (std::size_t p = 0; p < after.z.size(); ++p) changed += after.z[p] != before.z[p];
    EXPECT_EQ(changed, 4);
}

// Option 5 smooths the pending column changes in place, forward and then
// backward. Columns (3,3) and (3,4) change by 0.01 and 0.02, the others not
// at all (they are left out and add nothing); alpha x 0.125 = 0.1:
//   forward (3,3) = 0.01 + 0.1 x 0.02 = 0.012, (3,4) = 0.02 + 0.1 x 0.012;
//   backward (3,4) = 0.0212 + 0.1 x 0.012 = 0.0224, (3,3) = 0.012 + 0.1 x 0.0224.
// The pending changes are smoothed by exchange between side neighbours:
// alpha / 8 of the difference passes over each shared side, twice. Two
// changed columns (3, 3) and (3, 4) in a block of equal columns: after the
// first pass (3, 3) has 0.01 + 0.1 x (0.02 - 0.01) - 3 x 0.1 x 0.01 = 0.008
// and (3, 4) 0.02 - 0.001 - 3 x 0.002 = 0.013, and the six columns around
// them 0.001 or 0.002 each. Whatever the passes, the volume stays that of
// the two changes, and the bed points are not touched.
TEST(LateralBedTransport, ColumnChangeSmoothingByHand) {
    LateralCase t(5, 5);
    const int a = pointbed[3][3], b = pointbed[3][4];
    ASSERT_DOUBLE_EQ(Barea[a], Barea[b]);
    Bedmove[a] = 0.01;
    Bedmove[b] = 0.02;
    const PointLevels before = pointLevels();
    F144 = 5;
    F144_2 = 0.8;
    lateralBedTransport();
    double volume = 0.0, cells = 0;
    for (int k = 1; k <= NoBedCells; ++k) {
        if (!(Barea[k] > 0.0) || Bcell[k] <= 0) continue;
        volume += Bedmove[k] * Barea[k];
        EXPECT_GE(Bedmove[k], 0.0) << "bed column " << k;
        ++cells;
    }
    ASSERT_GT(cells, 10);
    EXPECT_NEAR(volume, 0.03 * Barea[a], 1e-15);
    // The second pass from the first pass's values, by hand at the two
    // columns: (3, 3) 0.008 + 0.1 x (0.013 - 0.008) + 0.1 x (3 x 0.001 -
    // 3 x 0.008) = 0.0064; (3, 4) 0.013 - 0.0005 + 0.1 x (3 x 0.002 - 3 x
    // 0.013) = 0.0092.
    EXPECT_NEAR(Bedmove[a], 0.0064, 1e-15);
    EXPECT_NEAR(Bedmove[b], 0.0092, 1e-15);
    const PointLevels after = pointLevels();
    EXPECT_EQ(after.z, before.z);
}

TEST(LateralBedTransport, OptionsOutsideTheListAndOptionFiveWithoutFactorChangeNothing) {
    struct Case {
        int option;
        double alpha;
    };
    for (const Case& k : {Case{0, 0.5}, Case{2, 0.5}, Case{4, 0.5}, Case{7, 0.5}, Case{8, 0.5}, Case{15, 0.5},
                          Case{99, 0.5}, Case{5, 0.0}}) {
        SCOPED_TRACE("option " + std::to_string(k.option));
        LateralCase t(6, 5);
        setBed(wavyBed);
        t.bed.setFlow(0.5, 0.2, 0.01);
        std::vector<double> bedmove;
        for (int b = 1; b <= NoBedCells; ++b) bedmove.push_back(Bedmove[b] = 0.001 * b);
        const PointLevels before = pointLevels();
        F144 = k.option;
        F144_2 = k.alpha;
        lateralBedTransport();
        const PointLevels after = pointLevels();
        EXPECT_EQ(after.z, before.z);
        EXPECT_EQ(after.moved, before.moved);
        for (int b = 1; b <= NoBedCells; ++b) EXPECT_EQ(Bedmove[b], bedmove[b - 1]);
    }
}

// ---------------------------------------------------------------------------
// slopeLimitBed
// ---------------------------------------------------------------------------

double stackTop(int i, int j) {
    const int b = pointbed[i][j];
    double t = 0.0;
    for (int L = 0; L <= BlayerTop[b]; ++L) t += BSedDistrib[L][0][b];
    return t;  // the non-erodible level is 0 at every point
}

// Solid volume of size s in all stacks.
double solidVolume(int s) {
    double v = 0.0;
    for (int b = 1; b <= NoBedCells; ++b)
        for (int L = 0; L <= BlayerTop[b]; ++L)
            v += Barea[b] * BSedDistrib[L][0][b] * BSedDistrib[L][s][b] * Bsolidfraction[L][b];
    return v;
}

// Three columns in a row along i (block 3 x 1) or along j (block 1 x 3),
// each with two layers of 0.5 m over a non-erodible level of 0; the middle
// one's top layer is `extra` thicker. Layer 1 of each column has its own
// mix of the two sizes.
struct ThreeColumns {
    ThreeColumns(bool alongJ, double extra, const std::vector<double>& widths = {})
        : t(alongJ ? 1 : 3, alongJ ? 3 : 1, 6, {0.3, 0.7}) {
        if (!widths.empty())
            stretchBoxColumns(t.bed.grid(), alongJ ? std::vector<double>{} : widths,
                              alongJ ? widths : std::vector<double>{});
        forPoints([](int i, int j) { koominLevel[NonErodible][i][j] = 0.0; });
        for (int n = 0; n < 3; ++n) {
            BSedDistrib[1][1][column(n)] = 0.2 + 0.3 * n;
            BSedDistrib[1][2][column(n)] = 0.8 - 0.3 * n;
        }
        BSedDistrib[1][0][column(1)] += extra;
    }
    static bool alongJ() { return block().jlast > block().jfirst; }
    // Bed column n (0, 1, 2) of the row.
    static int column(int n) {
        return pointbed[block().ifirst + (alongJ() ? 0 : n)][block().jfirst + (alongJ() ? n : 0)];
    }
    static double top(int n) { return stackTop(Bkooi[column(n)], Bkooj[column(n)]); }
    // How far the middle stands above the level its neighbours allow.
    static double excess(double sigmaW) { return top(1) - 0.5 * (top(0) + top(2)) - sigmaW; }

    LateralCase t;
};

std::vector<double> solidVolumes() { return {solidVolume(1), solidVolume(2)}; }

// sigma = 0.1 over W = twice the 1 m column width: the middle may stand
// 0.2 m above the mean of its neighbours. It stands x = 0.04 m higher: it
// gives x/2, each neighbour takes x/4, and the excess falls to x/4.
TEST(SlopeLimitBed, AColumnAboveTheLimitGivesHalfItsExcessToItsNeighbours) {
    const double sigma = 0.1, sigmaW = 0.2, x = 0.04;
    for (bool alongJ : {false, true}) {
        SCOPED_TRACE(alongJ ? "along j (F 451 2)" : "along i (F 451 1)");
        ThreeColumns row(alongJ, sigmaW + x);
        F451 = alongJ ? 2 : 1;
        F451_2 = sigma;
        const double t0 = ThreeColumns::top(0), t1 = ThreeColumns::top(1), t2 = ThreeColumns::top(2);
        ASSERT_NEAR(ThreeColumns::excess(sigmaW), x, 1e-15);
        slopeLimitBed();
        EXPECT_NEAR(ThreeColumns::top(1), t1 - x / 2, 1e-12);
        EXPECT_NEAR(ThreeColumns::top(0), t0 + x / 4, 1e-12);
        EXPECT_NEAR(ThreeColumns::top(2), t2 + x / 4, 1e-12);
        EXPECT_NEAR(ThreeColumns::excess(sigmaW), x / 4, 1e-12);
        for (int call = 2; call <= 20; ++call) slopeLimitBed();
        EXPECT_LT(ThreeColumns::excess(sigmaW), 1e-9);
        EXPECT_GT(ThreeColumns::excess(sigmaW), 0.0);
    }
}

// Columns 1, 3 and 2 m wide, the middle one standing 0.5 m too high or too
// low, their layers packed more loosely (0.55) and more densely (0.65) than
// a new deposit (0.6): whichever way the material goes, each size keeps its
// solid volume.
TEST(SlopeLimitBed, EverySizeKeepsItsSolidVolumeOnUnequalColumns) {
    for (bool alongJ : {false, true})
        for (double extra : {0.9, -0.5}) {
            SCOPED_TRACE(std::string(alongJ ? "along j" : "along i") + (extra > 0 ? ", middle high" : ", middle low"));
            ThreeColumns row(alongJ, extra, {1.0, 3.0, 2.0});
            for (int b = 1; b <= NoBedCells; ++b) {
                Bsolidfraction[0][b] = 0.65;
                Bsolidfraction[1][b] = 0.55;
            }
            F451 = alongJ ? 2 : 1;
            F451_2 = 0.05;
            const std::vector<double> volumes = solidVolumes();
            const double middle = ThreeColumns::top(1);
            for (int call = 1; call <= 5; ++call) {
                slopeLimitBed();
                const std::vector<double> now = solidVolumes();
                for (int s = 0; s < 2; ++s) EXPECT_NEAR(now[s], volumes[s], 1e-9) << "size " << s + 1 << ", call " << call;
            }
            EXPECT_GT(std::fabs(ThreeColumns::top(1) - middle), 0.05) << "nothing moved";
        }
}

TEST(SlopeLimitBed, NothingMovesWithinTheLimitOrBesideAColumnWithoutAStack) {
    struct Case {
        const char* what;
        bool alongJ;
        int f451;
        double sigma;
        bool dropNeighbour;
    };
    for (const Case& k : {Case{"sigma large", false, 1, 10.0, false},
                          Case{"along j with F 451 1", true, 1, 0.1, false},
                          Case{"a neighbour without a bed column", false, 1, 0.1, true}}) {
        SCOPED_TRACE(k.what);
        ThreeColumns row(k.alongJ, 0.5);
        F451 = k.f451;
        F451_2 = k.sigma;
        if (k.dropNeighbour) pointbed[block().ifirst][block().jfirst] = 0;
        const double t1 = ThreeColumns::top(1);
        const std::vector<double> volumes = solidVolumes();
        slopeLimitBed();
        EXPECT_EQ(ThreeColumns::top(1), t1);
        EXPECT_EQ(solidVolumes(), volumes);
        EXPECT_EQ(BlayerTop[0], 0);
        EXPECT_EQ(BSedDistrib[0][0][0], 0.0);
    }
}

}  // namespace
