// The slide location in a soil block: the horizontal failure-depth solver, the
// slide labels, the slide table, the plane of a slide and its safety factor.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/sediment/sediment.h"
#include "engine/sediment/slopes/slide_location.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/soil_box.h"

namespace {

// Every column's failure level at its top, as the first call leaves it.
void failureLevelsAtTops(const SoilBox& box, double depth = 0.0) {
    for (int b = box.firstColumn(); b <= box.lastColumn(); ++b) Bthixo[b] = BthixoMin[b] = box.top(b) - depth;
}

std::set<int> labels(const SoilBox& box) {
    std::set<int> s;
    for (int b = box.firstColumn(); b <= box.lastColumn(); ++b)
        if (SlideNo[b] > 0) s.insert(SlideNo[b]);
    return s;
}

int usedEntries() {
    int k = 0;
    while (k < SlideTableSize && SlideLabel[k] > 0) ++k;
    return k;
}

}  // namespace

// A uniform dry slope at tan(beta) = 0.5 with its failure surface parallel at
// h = 2 m. The driving soil weighs 13600 N/m3 and the resisting soil
// 1.36 x 9810 = 13341.6 N/m3, so the factor is mu 13341.6 h / (13600 tan(beta)
// h) + c / (13600 tan(beta) h): the textbook infinite slope tan(phi) /
// tan(beta) = 1.2 stands 13600 / 13341.6 = 1.0194 (2 %) above it.
TEST(SlideSafetyFactor, InfiniteSlopeByHand) {
    CaseDir dir;
    SoilBoxShape shape;
    shape.ni = 5;
    shape.nj = 3;
    shape.slopeX = 0.5;
    SoilBox box(shape);
    failureLevelsAtTops(box, 2.0);
    const int label = box.column(2, 1);
    for (int i = 2; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j) SlideNo[box.column(i, j)] = label;
    SlideLabel[0] = label;
    F236_4 = 0.6;
    const double tanBeta = 0.5, h = 2.0;
    struct Case {
        double cohesion, expected;
    } cases[] = {{0.0, 1.177200}, {5000.0, 1.544847}};
    for (const Case& c : cases) {
        F236_3 = c.cohesion;
        const double byHand = (0.6 * 1.36 * 9810.0 * h + c.cohesion) / (13600.0 * tanBeta * h);
        EXPECT_NEAR(byHand, c.expected, 5e-7);
        EXPECT_NEAR(slideSafetyFactor(0), byHand, 1e-9) << "cohesion " << c.cohesion;
        EXPECT_NEAR(SlideSf[0], byHand, 1e-9);
        EXPECT_NEAR(SlideThickness[0], h, 1e-9);
        EXPECT_NEAR(SlideDryThickness[0], h, 1e-9);
        EXPECT_NEAR(SlideGravityY[0], 0.0, 1e-6);
    }
    F236_3 = 0.0;
    const double textbook = 0.6 / tanBeta;
    EXPECT_NEAR(textbook / slideSafetyFactor(0), 13600.0 / (1.36 * 9810.0), 1e-9);
}

// A slope whose resistance beats the driving term everywhere marks nothing.
TEST(SlideLocation, AStableSlopeKeepsEveryColumnAtItsTop) {
    CaseDir dir;
    SoilBoxShape shape;
    shape.slopeX = 0.3;  // driving 13600 x 0.3 against 13600 x 0.8
    SoilBox box(shape);
    ComputeSlideLocation();
    EXPECT_EQ(SlideLocationReady, 1);
    EXPECT_EQ(SlideLabel[0], 0);
    for (int b = box.firstColumn(); b <= box.lastColumn(); ++b) {
        EXPECT_EQ(FailureDepth[b], 0.0) << b;
        EXPECT_EQ(SlideNo[b], 0) << b;
        EXPECT_DOUBLE_EQ(Bthixo[b], box.top(b)) << b;
        // Plan layer 7: the resistance over the driving term, 0.8 / 0.3.
        EXPECT_NEAR(koominLevel[7][Bkooi[b]][Bkooj[b]], 0.8 / 0.3, 1e-9) << b;
    }
}

// Two steep stretches of a strip of columns (along i), far apart: each is one
// slide labelled with the smallest bed cell among its columns.
TEST(SlideLocation, TwoSteepZonesGetTwoLabels) {
    CaseDir dir;
    SoilBoxShape shape;
    shape.ni = 16;
    shape.nj = 1;
    SoilBox box(shape);
    // Point lines 0..16: steep (1.5) over columns 2..4 and 12..14, flat elsewhere.
    auto steep = [](int column) { return (column >= 2 && column <= 4) || (column >= 12 && column <= 14); };
    std::vector<double> line(17, 4.0);
    for (int i = 1; i <= 16; ++i) line[i] = line[i - 1] - (steep(i) ? 1.5 : 0.0);
    box.setSurface([&](int i, int) { return line[i]; });
    ComputeSlideLocation();
    std::set<int> zoneA, zoneB;
    for (int i = 1; i <= 16; ++i) {
        const int b = box.column(i, 1);
        if (steep(i)) {
            EXPECT_GT(SlideNo[b], 0) << "steep column " << i;
        }
        if (i >= 7 && i <= 9) {
            EXPECT_EQ(SlideNo[b], 0) << "flat column " << i;
        }
        if (SlideNo[b] > 0) (i < 8 ? zoneA : zoneB).insert(b);
    }
    ASSERT_FALSE(zoneA.empty());
    ASSERT_FALSE(zoneB.empty());
    for (int b : zoneA) EXPECT_EQ(SlideNo[b], *zoneA.begin());
    for (int b : zoneB) EXPECT_EQ(SlideNo[b], *zoneB.begin());
    EXPECT_EQ(labels(box), (std::set<int>{*zoneA.begin(), *zoneB.begin()}));
    EXPECT_EQ(usedEntries(), 2);
    EXPECT_EQ(SlideColumns[0] + SlideColumns[1], static_cast<int>(zoneA.size() + zoneB.size()));
}

// The simple labelling (F 159 0) along a row: a single steep column is
// dropped; a flat column between two steep ones is filled in. Columns of the
// next row are never taken for row neighbours.
TEST(SlideLocation, SimpleLabellingDropsSingleColumnsAndFillsGaps) {
    CaseDir dir;
    SoilBoxShape shape;
    shape.ni = 2;
    shape.nj = 14;
    SoilBox box(shape);
    F159 = 0;
    // Moderately steep columns (driving 13600 x 1.1 against 13600 x 0.8): the
    // flat column between two of them stays above the failure depth itself.
    // Columns 1 and 14 are single steep columns at the two ends of a row:
    // bed cells (1, 14) and (2, 1) follow each other but are no neighbours.
    auto steep = [](int j) { return j == 1 || j == 5 || j == 9 || j == 11 || j == 14; };
    std::vector<double> line(15, 20.0);
    for (int j = 1; j <= 14; ++j) line[j] = line[j - 1] - (steep(j) ? 1.1 : 0.0);
    box.setSurface([&](int, int j) { return line[j]; });
    ComputeSlideLocation();
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(SlideNo[box.column(i, 5)], 0) << "single steep column of row " << i;
        EXPECT_EQ(FailureDepth[box.column(i, 10)], 0.0) << "the gap is not marked by the solver";
        // The rows join through their west neighbours: one label, the smallest.
        for (int j : {9, 10, 11}) EXPECT_EQ(SlideNo[box.column(i, j)], box.column(1, 9)) << "row " << i << " j " << j;
        EXPECT_EQ(SlideNo[box.column(i, 14)], 0) << "row end " << i;
        EXPECT_EQ(SlideNo[box.column(i, 1)], 0) << "row start " << i;
    }
}

// A strip one column wide with its end columns fixed (F 408 1) and the same
// negative source in every column: the horizontal solver reaches the
// solution of the tridiagonal system and never rises above 0.
TEST(SlideLocation, HorizontalSolverMeetsTheTridiagonalSolution) {
    CaseDir dir;
    SoilBoxShape shape;
    shape.ni = 1;
    shape.nj = 9;
    shape.dx = 2.0;
    shape.slopeY = 1.5;
    SoilBox box(shape);
    F408 = 1;
    ComputeSlideLocation();
    // Columns 2..8 solve a (2 v_j - v_{j-1} - v_{j+1}) = s with v_1 = v_9 = 0,
    // a = 2 Ky Cidist (the half length in i is dx / 2), s = 13600 mu - 13600 x 1.5.
    const double a = 2.0 * F247 * 0.5 * shape.dx;
    const double s = 13600.0 * F236_4 - 13600.0 * 1.5;
    const int n = 7;
    std::vector<double> cp(n), dp(n), v(n);
    for (int k = 0; k < n; ++k) {
        const double diag = 2.0 * a, off = -a;
        const double denom = diag - (k > 0 ? off * cp[k - 1] : 0.0);
        cp[k] = off / denom;
        dp[k] = (s - (k > 0 ? off * dp[k - 1] : 0.0)) / denom;
    }
    for (int k = n - 1; k >= 0; --k) v[k] = dp[k] - (k < n - 1 ? cp[k] * v[k + 1] : 0.0);
    // The fixed ends: the neighbour terms over 1e20 leave them at 0 but for
    // rounding.
    EXPECT_NEAR(FailureDepth[box.column(1, 1)], 0.0, 1e-12 * std::fabs(v[3]));
    EXPECT_NEAR(FailureDepth[box.column(1, 9)], 0.0, 1e-12 * std::fabs(v[3]));
    for (int j = 2; j <= 8; ++j) {
        EXPECT_NEAR(FailureDepth[box.column(1, j)], v[j - 2], 1e-12 * std::fabs(v[3])) << j;
        EXPECT_LE(FailureDepth[box.column(1, j)], 0.0);
    }
}

TEST(SlideLocation, ThePlaneRunsThroughTheLowestAndTheHighestColumnTop) {
    CaseDir dir;
    SoilBoxShape shape;
    shape.ni = 4;
    shape.nj = 4;
    shape.dx = 6.0;
    shape.dy = 5.0;
    SoilBox box(shape);
    const int bBot = box.column(1, 1), bTop = box.column(4, 3);
    const double zBot = 1.25, zTop = 3.5;
    setBCenLevels(7, bTop, bBot, zTop, zBot);
    auto plane = [](int b) {
        const int c = Bcell[b];
        return (SlidePlaneA[7] * Cx[c] + SlidePlaneB[7] * Cy[c] + SlidePlaneC[7]) * SlidePlaneD[7];
    };
    EXPECT_NEAR(plane(bBot), zBot, 1e-12);
    EXPECT_NEAR(plane(bTop), zTop, 1e-12);
    // Halfway along the line between them, halfway up.
    const int cb = Bcell[bBot], ct = Bcell[bTop];
    const double xm = 0.5 * (Cx[cb] + Cx[ct]), ym = 0.5 * (Cy[cb] + Cy[ct]);
    EXPECT_NEAR((SlidePlaneA[7] * xm + SlidePlaneB[7] * ym + SlidePlaneC[7]) * SlidePlaneD[7], 0.5 * (zBot + zTop), 1e-12);
    // The same column for both ends leaves the entry alone.
    SlidePlaneA[6] = 42.0;
    setBCenLevels(6, bTop, bTop, zTop, zBot);
    EXPECT_EQ(SlidePlaneA[6], 42.0);
}

// F 325 0 solves once and keeps every slide; F 325 5 dissolves a slide whose
// safety factor exceeds the limit, F 334 in a three-dimensional soil block.
TEST(SlideLocation, TheSourceUpdateDecidesWhichSlidesStay) {
    struct Case {
        int f325;
        double f334;
        bool stays;
    } cases[] = {{0, 1e-6, true}, {5, 1e-6, false}, {5, 1e9, true}};
    for (const Case& c : cases) {
        CaseDir dir;
        SoilBoxShape shape;
        shape.ni = 6;
        shape.nj = 3;
        shape.slopeX = 2.0;
        SoilBox box(shape);
        F236_3 = 1000.0;
        // The first call sets the soil up (and the block counts as
        // three-dimensional only afterwards).
        F325 = 0;
        ComputeSlideLocation();
        ASSERT_GT(SlideLabel[0], 0);
        EXPECT_EQ(SlideSf[0], 1000.0) << "no safety factor with F 325 0";
        F325 = c.f325;
        F334 = c.f334;
        F1 = 'D';
        ComputeSlideLocation();
        const std::string log = dir.read("zidido");
        // The safety factor the F 325 5 update read last is the 1000 of the
        // start of the call; without that update the line shows 10.
        EXPECT_NE(log.find(c.f325 == 5 ? "sf1 = 1000.000000\n" : "sf1 = 10.000000\n"), std::string::npos);
        SCOPED_TRACE(testing::Message() << "F 325 " << c.f325 << ", F 334 " << c.f334);
        if (c.stays) {
            EXPECT_GT(SlideLabel[0], 0);
            EXPECT_FALSE(labels(box).empty());
        } else {
            EXPECT_EQ(SlideLabel[0], 0);
            for (int b = box.firstColumn(); b <= box.lastColumn(); ++b) {
                EXPECT_EQ(SlideNo[b], 0);
                EXPECT_DOUBLE_EQ(Bthixo[b], box.top(b));
            }
        }
    }
}

// More slides than the table holds: the first 2999 are kept, the others stay
// unlabelled and fixed, and the log says so once instead of letting later
// slides overwrite the last entry.
TEST(SlideLocation, AFullSlideTableKeepsItsSlidesAndFixesTheRest) {
    CaseDir dir;
    SoilBoxShape shape;
    const int pairs = SlideTableSize + 1;
    shape.ni = 1;
    shape.nj = 3 * pairs + 1;
    shape.nk = 1;
    shape.thickness = 1.0;
    shape.nonErodible = -1e5;  // far below the falling surface
    SoilBox box(shape);
    // One flat column, two steep ones, over and over, and a flat one at the
    // end: each pair of steep columns is a slide of its own.
    std::vector<double> line(shape.nj + 1, 0.0);
    for (int j = 1; j <= shape.nj; ++j) line[j] = line[j - 1] - (j % 3 != 1 ? 1.1 : 0.0);
    box.setSurface([&](int, int j) { return line[j]; });
    F1 = 'D';
    ComputeSlideLocation();
    EXPECT_EQ(usedEntries(), SlideTableSize - 1);
    for (int p = 0; p < pairs; ++p) {
        const int first = box.column(1, 3 * p + 2), second = box.column(1, 3 * p + 3);
        const int expected = p < SlideTableSize - 1 ? first : 0;
        ASSERT_EQ(SlideNo[first], expected) << "pair " << p;
        ASSERT_EQ(SlideNo[second], expected) << "pair " << p;
        if (p < SlideTableSize - 1) {
            ASSERT_EQ(SlideLabel[p], first);
        } else {
            EXPECT_EQ(Bthixo[first], box.top(first));
        }
    }
    const std::string log = dir.read("zidido");
    const std::string full = "The slide table is full: 2999 slides are kept and 2 further slides are left fixed\n";
    ASSERT_NE(log.find(full), std::string::npos);
    EXPECT_EQ(log.find(full, log.find(full) + 1), std::string::npos);
    EXPECT_NE(log.find("Sand slide data, noslides = 2999, diffmax = 0.000000, diffav = 0.000000, sf1 = 10.000000\n"),
              std::string::npos);
}

// When a stable slide leaves the table, every later entry moves down whole,
// with its own forces and safety factor.
TEST(SlideLocation, ADissolvedSlideTakesItsWholeEntryAlong) {
    CaseDir dir;
    SoilBoxShape shape;
    shape.ni = 16;
    shape.nj = 1;
    SoilBox box(shape);
    // Zone A barely steep (0.9 against mu 0.8), zone B steep (3.0): the
    // safety factor finds A stable (it leaves entry 0) and B not, so B's
    // entry moves down to 0.
    std::vector<double> line(17, 40.0);
    for (int i = 1; i <= 16; ++i) line[i] = line[i - 1] - ((i >= 2 && i <= 4) ? 0.9 : (i >= 11 && i <= 13) ? 3.0 : 0.0);
    box.setSurface([&](int i, int) { return line[i]; });
    // Tops that follow the surface, so that each slide has a length.
    for (int i = 1; i <= 16; ++i) {
        const int b = box.column(i, 1);
        for (int c = Bcell[b]; c > 0; c = Ccellt[c]) Cz[c] += 0.5 * (line[i - 1] + line[i]) - 40.0;
    }
    F325 = 0;
    ComputeSlideLocation();
    ASSERT_EQ(usedEntries(), 2);
    const int labelB = SlideLabel[1];
    F325 = 1;
    F334 = 1.0;
    ComputeSlideLocation();
    // The entry left carries B's own safety factor, not A's.
    for (int k = 0; k < usedEntries(); ++k) {
        const double kept = SlideSf[k];
        EXPECT_DOUBLE_EQ(slideSafetyFactor(k), kept) << "entry " << k;
    }
    EXPECT_EQ(usedEntries(), 1);
    EXPECT_EQ(SlideLabel[0], labelB);
}

// Pause point 49: the routine holds at its end while slides exist, without
// spinning, and goes on when the window changes the flag; 101 becomes 4 for a
// run without sediment.
TEST(SlideLocation, PausePointFortyNineHoldsWithoutSpinning) {
    CaseDir dir;
    SoilBoxShape shape;
    shape.slopeX = 2.0;
    SoilBox box(shape);
    FlagTSC = 0;
    PauseFlag = 49;
    std::atomic<bool> done{false};
    std::atomic<double> cpu{0.0};
    std::thread worker([&] {
        ComputeSlideLocation();
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        cpu = t.tv_sec + 1e-9 * t.tv_nsec;
        done = true;
    });
    // Long enough for the computation itself to have ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(done.load()) << "the routine did not hold at pause point 49";
    PauseFlag = 101;
    worker.join();
    EXPECT_TRUE(done.load());
    EXPECT_GT(SlideLabel[0], 0);
    EXPECT_EQ(PauseFlag.load(), 4);
    // The thread's own processor time stays far below the time it waited.
    EXPECT_LT(cpu.load(), 1.0);
}

// Every source update keeps the slides of an unstable slope and leaves each
// failure level between the non-erodible level and the column top.
TEST(SlideLocation, EverySourceUpdateKeepsTheFailureLevelsInTheSoil) {
    for (int f325 : {1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(testing::Message() << "F 325 " << f325);
        CaseDir dir;
        SoilBoxShape shape;
        shape.ni = 7;
        shape.nj = 4;
        shape.slopeX = 1.5;
        shape.nonErodible = -20.0;
        SoilBox box(shape);
        F236_3 = 0.0;  // friction 0.8 against a slope of 1.5: unstable
        F325 = f325;
        F334 = 50.0;  // keep the slides, so that their levels are seen
        for (int call = 0; call < 2; ++call) ComputeSlideLocation();
        EXPECT_GT(SlideLabel[0], 0);
        for (int b = box.firstColumn(); b <= box.lastColumn(); ++b) {
            ASSERT_TRUE(std::isfinite(Bthixo[b])) << b;
            EXPECT_LE(Bthixo[b], box.top(b) + 1e-12) << b;
            EXPECT_GE(Bthixo[b], -20.0) << b;
            EXPECT_LE(BthixoMin[b], Bthixo[b] + 1e-12) << b;
        }
    }
}
