// The default bed change: the column changes spread over the corner points,
// the corner weightings, the limits and defects, and the grid regenerated on
// the new bed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/sediment/bed_change.h"
#include "engine/sediment/sediment.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/bed_point_volume.h"
#include "tests/support/case_dir.h"
#include "tests/support/generated_bed_case.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

// A box grid of 4 x 3 columns of 2 m x 1.5 m with its bed columns numbered,
// in its own case directory.
struct BedCase {
    static BoxGridShape shape() {
        BoxGridShape s;
        s.dx = 2.0;
        s.dy = 1.5;
        s.bed = 0.0;
        s.water = 1.5;
        return s;
    }
    BedCase() : grid(shape()) {
        BedMake();
        Iter = 2;  // a step without regeneration unless a test asks for one
        F99 = 1000;
    }
    int bed(int i, int j) const { return pointbed[i][j]; }
    CaseDir dir;
    BoxGrid grid;
};


double massFactor(double area) { return area * F26 * 1000.0 * F11; }

// A column with uneven corners, water above them, a flow and a tilted bed
// face, so that every weighting has something to act on.
BedColumnCorners unevenColumn(double dz) {
    const int i = 3, j = 3;
    const double levels[4] = {0.30, 0.05, 0.0, 0.12};
    for (int k = 0; k < 4; ++k) {
        zval[i + CornerI[k]][j + CornerJ[k]][1] = levels[k];
        zval[i + CornerI[k]][j + CornerJ[k]][znumber] = 1.5 + 0.1 * k;
    }
    const int c = static_cast<int>(zval[i][j][0]);
    Cxvel[c] = 0.8;
    Cyvel[c] = 0.3;
    const int f = Csurfb[c];
    FnormX[f] = 0.3;
    FnormY[f] = 0.1;
    FnormZ[f] = 0.95;
    const int b = pointbed[i][j];
    BedTwist[b] = 0.05;
    for (int n : {pointbed[i + 1][j], pointbed[i - 1][j], pointbed[i][j + 1], pointbed[i][j - 1]}) BedTwist[n] = -0.08;

    BedColumnCorners col = columnCorners(i, j, b, c, dz, ColumnArea[i][j] + 1e-20);
    // Corner areas as at the edge of a block: unequal.
    const double a = ColumnArea[i][j];
    const double A[4] = {4 * a, 3 * a, 2 * a, 2.5 * a};
    std::copy(A, A + 4, col.A);
    return col;
}

}  // namespace

// ---------------------------------------------------------------------------
// Corner weightings

TEST(BedCornerWeights, EveryWeightingPlacesTheWholeColumnVolume) {
    BedCase bed;
    ASSERT_EQ(metric(), 0);
    F163 = 2;  // no corner limits
    struct Case {
        int option;
        double dz;
        bool shapes;  // whether the option changes the moves of this column
    };
    const std::vector<Case> cases = {
        {0, 0.01, false},  {1, 0.01, true},   {1, -0.02, true},  {2, -0.02, true},  {2, 0.01, false},
        {3, 0.01, true},   {3, -0.02, true},  {4, 0.01, true},   {4, -0.02, true},  {5, 0.01, true},
        {6, -0.02, true},  {6, 0.01, false},  {9, 0.01, true},   {9, -0.02, true},  {11, -0.02, true},
        {11, 0.01, false}, {13, 0.01, true},  {13, -0.02, true}, {14, 0.01, true},  {14, -0.02, true},
        {15, 0.01, true},  {15, -0.02, true}, {16, 0.01, true},  {16, -0.02, true}, {17, 0.01, false},
        {18, 0.01, true},  {19, 0.01, true},  {19, -0.02, false}, {20, 0.01, true}, {20, -0.02, true},
        {21, 0.01, true},  {21, -0.02, true}, {7, 0.01, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE("F 205 = " + std::to_string(t.option) + ", dz = " + std::to_string(t.dz));
        F205 = t.option;
        BedColumnCorners col = unevenColumn(t.dz);
        const BedColumnCorners plain = col;
        weightBedCorners(col);
        setCornerLimits(col);
        const CornerPassResult pass = placeCornerMoves(col, true, 1e-9, 1e-9);
        EXPECT_LT(pass.rest, 1e-9);

        double volume = 0.0;
        bool changed = false;
        for (int k = 0; k < 4; ++k) {
            volume += 0.25 * col.A[k] * col.m[k];
            const double plainMove = std::fabs(t.dz) * plain.arp / plain.A[k];
            changed = changed || std::fabs(col.m[k] - plainMove) > 1e-9 * plainMove;
        }
        const double expected = std::fabs(t.dz) * col.arp;
        EXPECT_NEAR(volume, expected, 1e-12 * expected);
        EXPECT_EQ(changed, t.shapes);
    }
}

TEST(BedCornerWeights, LevelWeightsFollowTheCornerHeights) {
    BedCase bed;
    F205_2 = 2.0;
    auto weights = [](int option, double dz, const double z[4], const double s[4]) {
        F205 = option;
        BedColumnCorners col;
        col.dz = dz;
        std::copy(z, z + 4, col.z);
        std::copy(s, s + 4, col.s);
        weightBedCorners(col);
        return std::vector<double>(col.W, col.W + 4);
    };
    const double z[4] = {1.0, 1.0, 1.0, 2.0};
    const double s[4] = {3.0, 3.0, 3.0, 3.0};
    // F-low with top 2, bottom 1: 3, 3, 3, 2, scaled to a sum of 4: the high
    // corner receives the least deposit.
    const std::vector<double> w14 = weights(14, 0.01, z, s);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(w14[k], 12.0 / 11.0, 1e-14);
    EXPECT_NEAR(w14[3], 8.0 / 11.0, 1e-14);
    // Option 21 eroding: F-high with top 3 (water), bottom 1: 2, 2, 2, 2.5;
    // scaled to a sum of 4 like the others, so nothing of the change is lost.
    const std::vector<double> w21 = weights(21, -0.01, z, s);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(w21[k], 4.0 * 2.0 / 8.5, 1e-14);
    EXPECT_NEAR(w21[3], 4.0 * 2.5 / 8.5, 1e-14);
    EXPECT_NEAR(w21[0] + w21[1] + w21[2] + w21[3], 4.0, 1e-14);
}

TEST(BedCornerWeights, NeutralColumnsKeepThePlainMoves) {
    BedCase bed;
    ASSERT_EQ(metric(), 0);
    // A flat column under option 1: every factor is the offset, the rescaling
    // restores the areas.
    F205 = 1;
    BedColumnCorners flat = unevenColumn(-0.01);
    for (double& z : flat.z) z = 0.0;
    const BedColumnCorners before = flat;
    weightBedCorners(flat);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(flat.A[k], before.A[k], 1e-12 * before.A[k]);
    // Option 9 on a horizontal bed face: the cosines are 0, every weight 1.
    F205 = 9;
    BedColumnCorners level = unevenColumn(0.01);
    const int f = Csurfb[level.c];
    FnormX[f] = FnormY[f] = 0.0;
    FnormZ[f] = 1.0;
    weightBedCorners(level);
    for (double w : level.W) EXPECT_DOUBLE_EQ(w, 1.0);
}

TEST(BedCornerWeights, AZeroOffsetLeavesNoCornerWithoutArea) {
    // With the offset 0 the highest corner's level factor is 0 when eroding;
    // its area must not vanish, or its move would be infinite.
    BedCase bed;
    F163 = 2;
    F205_2 = 0.0;
    for (int option : {1, 2, 4}) {
        SCOPED_TRACE("F 205 = " + std::to_string(option));
        F205 = option;
        BedColumnCorners col = unevenColumn(-0.02);
        weightBedCorners(col);
        setCornerLimits(col);
        placeCornerMoves(col, true, 1e-9, 1e-9);
        double volume = 0.0;
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(std::isfinite(col.m[k])) << "corner " << k;
            volume += 0.25 * col.A[k] * col.m[k];
        }
        EXPECT_NEAR(volume, 0.02 * col.arp, 1e-12 * 0.02 * col.arp);
    }
}

TEST(BedCornerWeightsDeathTest, OptionTwelveEndsTheRun) {
    BedCase bed;
    F205 = 12;
    Bedmove[bed.bed(3, 3)] = 0.01;
    EXPECT_EXIT(bedchange(), testing::ExitedWithCode(shellExitCode(1)), "");
    const auto lines = bed.dir.lines("zidido");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Error in F 205 data set. Option 12 is discontinued due to bug"),
              lines.end());
}

// ---------------------------------------------------------------------------
// The distribution over the grid

TEST(BedChange, TheBedPointsTakeTheVolumeOfEveryColumn) {
    // Deposition and erosion in every column, interior and edge, with each
    // weighting that keeps the corner areas: the points' moves times their
    // plan areas add up to the columns' changes.
    for (int option : {0, 13, 14, 16, 20, 21}) {
        SCOPED_TRACE("F 205 = " + std::to_string(option));
        BedCase bed;
        F205 = option;
        F163 = 2;
        double expected = 0.0;
        const GridBlock& block = Blocks[1];
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const double dz = 0.001 * ((i * 7 + j * 3) % 5 - 2) + 0.0003;
                Bedmove[bed.bed(i, j)] = dz;
                expected += dz * ColumnArea[i][j];
                zval[i][j][1] = 0.01 * ((i + 2 * j) % 3);  // uneven corners
            }
        bedchange();
        EXPECT_NEAR(movedBedVolume(), expected, 1e-12 * 24.0);
        EXPECT_EQ(BedMoveDefAbs, 0.0);
        // The bed levels move with the accumulated movement.
        EXPECT_NEAR(zval[3][3][1] - 0.01 * ((3 + 6) % 3), koominLevel[1][3][3], 1e-15);
    }
}

TEST(BedChange, APointSharedByTwoBlocksMovesOnce) {
    // The box split into two blocks joined along the point line i = 3: the
    // columns on either side of the join are each other's neighbours, and
    // the points of the join belong to both.
    BedCase bed;
    GridBlock west = Blocks[1], east = Blocks[1];
    west.ilast = 3;
    east.ifirst = 4;
    Blocks[1] = west;
    Blocks[2] = east;
    NoBlocks = 2;
    F163 = 2;
    double expected = 0.0;
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 4; ++j) {
            const double dz = 0.002 * (i - 1) + 0.001 * j;
            Bedmove[bed.bed(i, j)] = dz;
            expected += dz * ColumnArea[i][j];
        }
    bedchange();
    EXPECT_NEAR(movedBedVolume(), expected, 1e-13);
    // The join point (3, 3) takes the shares of its four columns once each:
    // all corner areas around it are four columns.
    const double share = (Bedmove[bed.bed(3, 3)] + Bedmove[bed.bed(4, 3)] + Bedmove[bed.bed(3, 4)] +
                          Bedmove[bed.bed(4, 4)]) / 4.0;
    EXPECT_NEAR(koominLevel[1][3][3], share, 1e-15);
}

TEST(BedChange, ErosionStopsAtTheNonErodibleLevelAndBooksTheRest) {
    BedCase bed;
    const int b = bed.bed(3, 3);  // interior: every corner area is 4 columns
    const double a = ColumnArea[3][3];
    const double dz = -0.01;
    struct Case {
        double erodible;  // bed above the non-erodible level at every point
        int f163;
        double unplaced;  // level over the column area
    };
    // Each corner can give `erodible` over a corner area of 4a, so the column
    // places 4 x 4a x erodible / 4 = 4a x erodible of its 0.01 a on its own
    // corners; the rest comes from the nearest points that hold sediment (the
    // ring around them holds 12 x erodible x a), and only what no point
    // holds stays unplaced.
    const std::vector<Case> cases = {{0.0, 0, 0.01}, {0.002, 0, 0.0}, {0.004, 0, 0.0}, {0.0, 2, 0.0}};
    for (const Case& t : cases) {
        SCOPED_TRACE("erodible " + std::to_string(t.erodible) + ", F 163 " + std::to_string(t.f163));
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) {
                zval[i][j][1] = 0.0;
                koominLevel[1][i][j] = 0.0;
                koominLevel[3][i][j] = -t.erodible;
            }
        BedMoveDef = BedMoveDefAbs = 0.0;
        F163 = t.f163;
        Bedmove[b] = dz;
        bedchange();
        const double placed = std::fabs(dz) - t.unplaced;
        EXPECT_NEAR(-movedBedVolume(), placed * a, 1e-12);
        EXPECT_NEAR(BedMoveDefAbs, t.unplaced * massFactor(a), 1e-9);
        EXPECT_NEAR(BedMoveDef, -t.unplaced * massFactor(a), 1e-9);
        if (t.f163 != 2) {
            for (int k = 0; k < 4; ++k)
                EXPECT_GE(zval[3 + CornerI[k]][3 + CornerJ[k]][1], -t.erodible - 1e-15) << "corner " << k;
            for (int i = 0; i <= G1 + 1; ++i)
                for (int j = 0; j <= G1_2 + 1; ++j)
                    EXPECT_GE(zval[i][j][1], -t.erodible - 1e-15) << "point " << i << " " << j;
        }
    }
}

TEST(BedChange, ColumnsWithoutAChangeOrWithoutCellsAreLeftAlone) {
    BedCase bed;
    F501 = -1;  // any rest would be reported
    koominLevel[3][2][2] = 100.0;
    Bedmove[bed.bed(2, 2)] = 1e-12;    // at most 1e-12: no change
    Bedmove[bed.bed(4, 3)] = std::nan("");  // not a number: nothing can be placed
    Bcell[bed.bed(5, 4)] = 0;
    Bedmove[bed.bed(5, 4)] = 0.5;      // no bottom cell
    bedchange();
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            EXPECT_EQ(zval[i][j][1], 0.0);
            EXPECT_EQ(koominLevel[1][i][j], 0.0);
        }
    EXPECT_EQ(BedMoveDefAbs, 0.0);
    EXPECT_TRUE(bed.dir.read("zidido").empty());

    // With the check of F 369 the change that is not a number is named.
    F369 = 1;
    bedchange();
    EXPECT_EQ(zval[3][3][1], 0.0);
    EXPECT_EQ(KernelGrid::logCount("Bug in bedchange: i,j=(4,3), Bedmove["), 1);
}

TEST(BedChange, ASinglePassPlacesEverythingAndReportsErosionBelowTheLimit) {
    // F 502 = 1 moves every corner by its full share. A deposition leaves
    // nothing unplaced; an erosion reports the part taken below the
    // non-erodible level, as a volume over the column area like the passes.
    BedCase bed;
    F502 = 1;
    const int b = bed.bed(3, 3);
    const double a = ColumnArea[3][3];
    for (double dz : {0.01, -0.01}) {
        SCOPED_TRACE("dz = " + std::to_string(dz));
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) {
                zval[i][j][1] = koominLevel[1][i][j] = 0.0;
                koominLevel[3][i][j] = -0.001;  // each corner may erode 1 mm
            }
        BedMoveDefAbs = 0.0;
        Bedmove[b] = dz;
        bedchange();
        EXPECT_NEAR(movedBedVolume(), dz * a, 1e-13);
        // Corner moves of 0.01 / 4 against 0.001 allowed: 0.0015 below the
        // limit at each of the four corners of area 4a.
        const double below = dz < 0 ? 4 * 0.0015 * 4 * a * 0.25 / a : 0.0;
        EXPECT_NEAR(BedMoveDefAbs, below * massFactor(a), 1e-9);
    }
}

TEST(BedChange, F471RebuildsTheBedFromItsPlanesFirst) {
    BedCase bed;
    F471 = 1;
    F236 = 1;
    // The slide planes exist with F 236: eight planes in place of five.
    const int ni = G1 + 2, nj = G1_2 + 2;
    std::vector<double> store(8 * ni * nj, 0.0);
    std::vector<double*> rows(8 * ni);
    std::vector<double**> planes(8);
    for (int p = 0; p < 8; ++p) {
        for (int i = 0; i < ni; ++i) rows[p * ni + i] = &store[(p * ni + i) * nj];
        planes[p] = &rows[p * ni];
    }
    koominLevel = planes.data();
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j) {
            koominLevel[0][i][j] = 0.1 * i;
            koominLevel[1][i][j] = 0.01 * j;
            koominLevel[6][i][j] = -0.002;
        }
    bedchange();
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_DOUBLE_EQ(zval[i][j][1], 0.1 * i + 0.01 * j - 0.002);
}

TEST(BedChange, AnUnplacedRestIsReportedWithTheColumn) {
    BedCase bed;
    const int b = bed.bed(3, 3);
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[3][i][j] = 0.0;  // nothing erodible
    F501 = 0.001;
    Bedmove[b] = -0.01;
    bedchange();
    const auto lines = bed.dir.lines("zidido");
    ASSERT_FALSE(lines.empty());
    char first[256];
    std::snprintf(first, sizeof first,
                  "Warning in bed change, i,j,b,ii,l,Bedmove,rest,dz,area = 3 3 %d %d 100 -0.01 0.01 -0.01 3", b,
                  static_cast<int>(zval[3][3][0]) % 2 ? 3 : 5);
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Corner ", 0) == 0; }),
              4);
}

TEST(BedChange, SandSlidesRunByF56OrElseF198) {
    struct Case {
        int f56, f198;
        bool slides;
    };
    // A bed rising 2 m per metre in x, steeper than the repose tangent 1, and
    // no pending change: only a slide moves it. Codes 205 and 206 slide from
    // the sediment loop itself; here they would be refused for want of the
    // multi-layer bed, which "zidido" would say.
    for (const Case& t : {Case{1, 0, true}, Case{205, 1, false}, Case{206, 0, false}, Case{0, 1, false},
                          Case{0, 0, false}}) {
        SCOPED_TRACE("F 56 = " + std::to_string(t.f56) + ", F 198 = " + std::to_string(t.f198));
        BedCase bed;
        F56 = t.f56;
        F56_2 = 1.0;
        F198 = t.f198;
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 4; ++j) {
                zval[i][j][1] = 2.0 * xval[i][j];
                koominLevel[3][i][j] = -100.0;
            }
        const double before = zval[3][2][1];
        bedchange();
        EXPECT_EQ(zval[3][2][1] != before, t.slides);
        EXPECT_EQ(KernelGrid::logCount("need the multi-layer bed"), 0);
    }
}

// ---------------------------------------------------------------------------
// Surface update and grid regeneration

TEST(BedChange, EveryF99StepsTheGridIsRegeneratedOnTheNewBed) {
    GeneratedBedCase grid;
    F99 = 3;
    const int before = grid.regenerations();
    std::vector<int> regenerated;
    for (int step = 1; step <= 8; ++step) {
        Iter = step;
        for (int c = FirstCell; c <= LastCell; ++c) CinvAp[c] = 1.0;
        Bedmove[pointbed[3][3]] = -0.05;
        const int count = grid.regenerations();
        bedchange();
        if (grid.regenerations() > count) {
            regenerated.push_back(step);
            for (int c = FirstCell; c <= LastCell; ++c) ASSERT_EQ(CinvAp[c], 0.0);
        }
        if (step == 7) {
            // Corner (3, 3) of the eroding interior column (unit columns, so a
            // corner area of 4) has gone down 0.05 / 4 per step, and the grid
            // of step 7 stands on that bed.
            EXPECT_NEAR(zval[3][3][1], -7 * 0.0125, 1e-14);
            const int c = static_cast<int>(zval[3][3][0]);
            ASSERT_GT(c, 0);
            EXPECT_NEAR(PointZ[Cpoint3[c]], zval[3][3][1], 1e-14);
        }
    }
    EXPECT_EQ(regenerated, (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(grid.regenerations() - before, 3);
}

TEST(BedChange, TheSurfaceFollowsTheBedWhenTheResidualsAllowIt) {
    struct Case {
        const char* name;
        double f224;
        double pressureResidual;
        int f36;
        bool moved;
    };
    const Case cases[] = {
        {"residuals below F 224", 100.0, 0.5, 2, true},
        {"residuals above F 224", 0.1, 0.5, 2, false},
        {"negative F 224, small pressure residual", -1.0, 0.0005, 2, true},
        {"negative F 224, large pressure residual", -1.0, 0.5, 2, false},
        {"F 36 = 3 moves it anyway", 0.1, 0.5, 3, true},
        {"a surface algorithm that does not follow", 100.0, 0.5, 1, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        GeneratedBedCase grid;
        F99 = 1;
        F432 = 1;
        K2_2 = 1;
        F105 = 1;
        F224 = t.f224;
        F36 = t.f36;
        setMaxResidual(4, t.pressureResidual);
        Iter = 1;
        SurfaceUpdateFailures = 0;
        const int updatesBefore = SurfaceUpdateCount;
        ErrorBreak = 0;
        bedchange();
        // The surface computation ran when it counted an update, or when it
        // stopped the job on its reference-cell check (this grid has no
        // reference column).
        const bool surfaceRan = SurfaceUpdateCount > updatesBefore || ErrorBreak == 1;
        EXPECT_EQ(surfaceRan, t.moved);
        const bool refused = !t.moved && t.f36 != 1;
        EXPECT_EQ(SurfaceUpdateFailures, refused ? 1 : 0);
    }
}
