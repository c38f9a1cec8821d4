// Bed material passed between two neighbouring columns along j: the
// two-layer transfer by hand, the transport laws of F 78 101 to 104, and the
// multi-layer exchanges of F 553 and F 78 101, each checked against the
// volume of every size in the pair.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/sediment/sediment.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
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

// Plan areas of the two columns, m2.
constexpr double AreaA = 1.0, AreaC = 2.0;
// Distance between their centres, m.
constexpr double CentreDistance = 1.5;

SedimentBedShape pairShape(int layers) {
    SedimentBedShape shape;
    shape.grid.blocks = {BoxBlockShape{1, 2}};
    shape.layers = layers;
    shape.diameters = {0.001, 0.0005};
    shape.fallVelocities = {0.08, 0.04};
    shape.fractions = {0.3, 0.7};
    return shape;
}

// Two columns along j: a = (2, 2), 1 m x 1 m, and c = (2, 3), 1 m x 2 m. The
// flow is the same in every cell of a column: (0.5, 0.2) m/s over c and
// (1, 0) m/s over a, k = 0.01 everywhere; concentrations 0.001 and 0.002.
struct PairCase {
    explicit PairCase(int layers) : bed(pairShape(layers)) {
        stretchBoxColumns(bed.grid(), {}, {1.0, 2.0});
        F17 = 10.0;
        F26 = 0.6;
        F106 = 0.05;
        F78_2 = 0.6;
        F445 = 1.0;
        F412 = 1;
        for (int b = 1; b <= NoBedCells; ++b) {
            Bd50[b] = 0.0005;
            for (int L = 0; L <= F134; ++L) Bsolidfraction[L][b] = F26;
        }
        bed.setColumnFlow(2, 2, 1.0, 0.0, 0.01);
        bed.setColumnFlow(2, 3, 0.5, 0.2, 0.01);
        for (int cell = 1; cell <= NoCells; ++cell) {
            Cconc[1][cell] = 0.001;
            Cconc[2][cell] = 0.002;
        }
    }
    // Mean bed level of c minus that of a: the point lines j = 1 and 3 are
    // raised, line 2 stays at 0.
    static void setRise(double d) {
        for (int i = 1; i <= 2; ++i) {
            zval[i][1][1] = std::max(-2.0 * d, 0.0);
            zval[i][2][1] = 0.0;
            zval[i][3][1] = std::max(2.0 * d, 0.0);
        }
    }
    static int a() { return pointbed[2][2]; }
    static int c() { return pointbed[2][3]; }
    static double area(int b) { return b == a() ? AreaA : AreaC; }

    CaseDir dir;
    SedimentBed bed;
};

// Shear factor of either column: theta = 300 k / (9810 d50).
double shearFactor() {
    const double theta = 300.0 * 0.01 / (9810.0 * 0.0005);
    return std::sqrt(0.06 + 0.4 * theta * theta);
}

struct TwoLayers {
    double hA;
    std::vector<double> pA;
    double hI;
    std::vector<double> pI;
};
void setLayers(int b, const TwoLayers& l) {
    BSedDistrib[1][0][b] = l.hA;
    BSedDistrib[0][0][b] = l.hI;
    for (int s = 1; s <= 2; ++s) {
        BSedDistrib[1][s][b] = l.pA[s - 1];
        BSedDistrib[0][s][b] = l.pI[s - 1];
    }
}

// Volume of size s in the two columns (pores included).
double pairVolume(int s) {
    double v = 0.0;
    for (int b : {PairCase::a(), PairCase::c()})
        for (int L = 0; L <= BlayerTop[b]; ++L) v += PairCase::area(b) * BSedDistrib[L][0][b] * BSedDistrib[L][s][b];
    return v;
}

double thickness(int b) {
    double t = 0.0;
    for (int L = 0; L <= BlayerTop[b]; ++L) t += BSedDistrib[L][0][b];
    return t;
}

// ---------------------------------------------------------------------------
// Two layers
// ---------------------------------------------------------------------------

// Column c lies 0.15 m higher (slope 0.1) and gains 1 m in the step, so law
// 101 takes the cap T = 0.5 hA = 0.02 m off c:
//   c: R = min(0.02, hI 0.01) = 0.01 refills from below; its active layer
//      keeps 0.02 m of (0.6, 0.4) and takes 0.01 m of (0.2, 0.8):
//      (0.014, 0.016) / 0.03 = (7/15, 8/15); hA 0.03, hI 0.
//   a: T' = 0.02 x 2 m2 / 1 m2 = 0.04; P = min(0.04, 0.05 - 0.03) = 0.02 and
//      Q = 0.02. Mixed with the active layer: (0.1 x 0.03 + 0.6 x 0.04,
//      0.9 x 0.03 + 0.4 x 0.04) / 0.07 = (27/70, 43/70); the inactive layer
//      takes Q of that mixture: (0.5 x 0.5 + 0.02 x 27/70) / 0.52 ...
TEST(LayerSlopeChange, TwoLayerTransferByHand) {
    PairCase pair(2);
    const int a = PairCase::a(), c = PairCase::c();
    PairCase::setRise(0.15);
    setLayers(c, {0.04, {0.6, 0.4}, 0.01, {0.2, 0.8}});
    setLayers(a, {0.03, {0.1, 0.9}, 0.5, {0.5, 0.5}});
    Bedmove[c] = 1.0;
    Bedmove[a] = 0.0;
    const double size1 = pairVolume(1), size2 = pairVolume(2);
    F78 = 101;
    layerSlopeChange();

    EXPECT_NEAR(BSedDistrib[1][0][c], 0.03, 1e-15);
    EXPECT_NEAR(BSedDistrib[0][0][c], 0.0, 1e-15);
    EXPECT_NEAR(BSedDistrib[1][1][c], 7.0 / 15.0, 1e-12);
    EXPECT_NEAR(BSedDistrib[1][2][c], 8.0 / 15.0, 1e-12);
    EXPECT_NEAR(Bedmove[c], 0.98, 1e-15);

    EXPECT_NEAR(BSedDistrib[1][0][a], 0.05, 1e-15);
    EXPECT_NEAR(BSedDistrib[0][0][a], 0.52, 1e-15);
    EXPECT_NEAR(BSedDistrib[1][1][a], 27.0 / 70.0, 1e-12);
    EXPECT_NEAR(BSedDistrib[1][2][a], 43.0 / 70.0, 1e-12);
    EXPECT_NEAR(BSedDistrib[0][1][a], (0.25 + 0.02 * 27.0 / 70.0) / 0.52, 1e-12);
    EXPECT_NEAR(BSedDistrib[0][2][a], (0.25 + 0.02 * 43.0 / 70.0) / 0.52, 1e-12);
    EXPECT_NEAR(Bedmove[a], 0.04, 1e-15);

    EXPECT_NEAR(pairVolume(1), size1, 1e-12);
    EXPECT_NEAR(pairVolume(2), size2, 1e-12);
}

// Each law on one pair with slope 0.1 (or -0.1: a higher). T is seen in the
// source's bed change, which falls by T, while the destination's rises by
// T x A_source / A_destination. The flow of law 104 is always that of the
// lowest cell of column (i, j) = c; law 103 takes the source's cell and runs
// the pair forward and backward, so it moves T twice.
TEST(LayerSlopeChange, TransportLawsMoveTheirThicknessAndKeepEverySize) {
    const double G = shearFactor(), S = 0.15 / CentreDistance;
    const double speedC = std::hypot(0.5, 0.2), speedA = 1.0, conc = 0.003;
    struct Case {
        const char* what;
        int law;
        double rise;
        double bedmoveA, bedmoveC;
        double T;       // per transfer, m of the source
        int transfers;  // 0: nothing moves
        bool zeroD50 = false;
    };
    // Three cells over 3 m of water: bottom cells of half height 0.5 m.
    const double hA = 0.5, hC = 0.5;
    const double law103C = 2.0 * hC / std::sqrt(AreaC) * speedC * conc * (10.0 / 0.6) * S * 0.6 / G;
    const double law103A = 2.0 * hA / std::sqrt(AreaA) * speedA * conc * (10.0 / 0.6) * S * 0.6 / G;
    const double law104 = conc * hC * speedC * 10.0 * S * 0.6 / G;
    const std::vector<Case> cases{
            {"101", 101, 0.15, 0.0, 0.05, 0.05 * S * 0.6 / G, 1},
            {"101, a higher", 101, -0.15, 0.05, 0.0, 0.05 * S * 0.6 / G, 1},
            {"101, the higher column erodes", 101, 0.15, 0.1, -0.1, 0.0, 0},
            {"102", 102, 0.15, 0.06, 0.1, 0.04 * S * 0.6 / G, 1},
            {"102, the higher column gains less", 102, 0.15, 0.1, 0.06, 0.0, 0},
            {"103", 103, 0.15, 0.0, 0.0, law103C, 2},
            {"103, a higher", 103, -0.15, 0.0, 0.0, law103A, 2},
            {"104", 104, 0.15, 0.0, 0.0, law104, 1},
            {"104, a higher", 104, -0.15, 0.0, 0.0, law104, 1},
            {"same level", 101, 0.0, 0.0, 0.1, 0.0, 0},
            {"a law that does not exist", 150, 0.15, 0.0, 0.1, 0.0, 0},
            {"median diameter not known", 101, 0.15, 0.0, 0.1, 0.0, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PairCase pair(2);
        const int a = PairCase::a(), c = PairCase::c();
        PairCase::setRise(k.rise);
        setLayers(c, {0.04, {0.6, 0.4}, 0.01, {0.2, 0.8}});
        setLayers(a, {0.04, {0.1, 0.9}, 0.5, {0.5, 0.5}});
        Bedmove[a] = k.bedmoveA;
        Bedmove[c] = k.bedmoveC;
        if (k.zeroD50) Bd50[c] = 0.0;
        const double size1 = pairVolume(1), size2 = pairVolume(2);
        const double ta = thickness(a), tc = thickness(c);
        F78 = k.law;
        layerSlopeChange();

        const int src = k.rise > 0 ? c : a, dst = k.rise > 0 ? a : c;
        const double moved = k.transfers * k.T;
        const double arrived = moved * PairCase::area(src) / PairCase::area(dst);
        const double bedmoveSrc = src == a ? k.bedmoveA : k.bedmoveC;
        const double bedmoveDst = src == a ? k.bedmoveC : k.bedmoveA;
        ASSERT_LT(k.T, 0.2 * 0.04) << "the case must stay below every cap";
        EXPECT_NEAR(Bedmove[src], bedmoveSrc - moved, 1e-15);
        EXPECT_NEAR(Bedmove[dst], bedmoveDst + arrived, 1e-15);
        EXPECT_NEAR(thickness(src), (src == a ? ta : tc) - moved, 1e-15);
        EXPECT_NEAR(thickness(dst), (src == a ? tc : ta) + arrived, 1e-15);
        EXPECT_NEAR(pairVolume(1), size1, 1e-12);
        EXPECT_NEAR(pairVolume(2), size2, 1e-12);
        EXPECT_EQ(moved > 1e-4, k.transfers > 0);
    }
}

// ---------------------------------------------------------------------------
// Several layers
// ---------------------------------------------------------------------------

// Four layers allowed; every column holds two layers of 0.5 m, c's top one
// of other sizes than a's. F 553 (1, 0.5) moves m = min(d, 0.5 x the
// difference of the bed changes, the stack) from the higher column when it
// gains faster; F 78 101 moves T = min(S x Bedmove x 0.6 / G, the stack)
// from the higher column when it gains. The other column takes
// m x A_source / A_destination, so every size keeps its solid volume.
TEST(LayerExchange, MultiLayerExchangesMoveTheTopOfTheHigherColumn) {
    const double G = shearFactor(), S = 0.15 / CentreDistance;
    struct Case {
        const char* what;
        void (*routine)();
        int layers, f553;
        double factor;
        double rise, bedmoveA, bedmoveC;
        double m;  // 0: nothing moves
    };
    const std::vector<Case> cases{
            {"c higher and gaining faster", layerExchange, 4, 1, 0.5, 0.15, 0.02, 0.1, 0.04},
            {"a higher and gaining faster", layerExchange, 4, 1, 0.5, -0.15, 0.1, 0.02, 0.04},
            {"a step smaller than the gain", layerExchange, 4, 1, 0.5, 0.01, 0.02, 0.1, 0.01},
            {"the higher column gains less", layerExchange, 4, 1, 0.5, 0.15, 0.1, 0.02, 0.0},
            {"F 553 value 2 = 0", layerExchange, 4, 1, 0.0, 0.15, 0.02, 0.1, 0.0},
            {"F 553 mode 2", layerExchange, 4, 2, 0.5, 0.15, 0.02, 0.1, 0.0},
            {"two layers", layerExchange, 2, 1, 0.5, 0.15, 0.02, 0.1, 0.0},
            {"slope law 101", layerSlopeChange, 4, 0, 0.0, 0.15, 0.0, 0.1, 0.1 * S * 0.6 / G},
            {"slope law 101, a higher", layerSlopeChange, 4, 0, 0.0, -0.15, 0.1, 0.0, 0.1 * S * 0.6 / G},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PairCase pair(k.layers);
        const int a = PairCase::a(), c = PairCase::c();
        PairCase::setRise(k.rise);
        BSedDistrib[1][1][c] = 0.8;
        BSedDistrib[1][2][c] = 0.2;
        Bedmove[a] = k.bedmoveA;
        Bedmove[c] = k.bedmoveC;
        F553 = k.f553;
        F553_2 = k.factor;
        F78 = k.routine == layerSlopeChange ? 101 : 0;
        auto solid = [](int s) { return pairVolume(s) * F26; };
        const double size1 = solid(1), size2 = solid(2);
        const double ta = thickness(a), tc = thickness(c);
        k.routine();

        const int src = k.rise > 0 ? c : a, dst = k.rise > 0 ? a : c;
        EXPECT_NEAR(thickness(src), (src == a ? ta : tc) - k.m, 1e-12);
        EXPECT_NEAR(thickness(dst), (src == a ? tc : ta) + k.m * PairCase::area(src) / PairCase::area(dst), 1e-12);
        EXPECT_NEAR(solid(1), size1, 1e-9);
        EXPECT_NEAR(solid(2), size2, 1e-9);
    }
}

}  // namespace
