// The slope-failure ratio of a flowing soil block: the relaxed ratio from the
// pressure field, the failure level it moves and the slide state.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/sediment/sediment.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "tests/support/case_dir.h"
#include "tests/support/soil_box.h"

namespace {

// Hydrostatic pressure below each column's top.
void hydrostatic(const SoilBox& box) {
    for (int b = box.firstColumn(); b <= box.lastColumn(); ++b)
        for (int c = Bcell[b]; c > 0; c = Ccellt[c]) Pres[c] = 9810.0 * (box.top(b) - Cz[c]);
}

// The ratio the pressure field drives the cells towards, by the shear of the
// pressure on the soil above each cell over its strength, evaluated here
// from the geometry: the differences of a hydrostatic field have
// dp / dz = -9810 and no horizontal part along the slope.
std::vector<double> targetRatio(const SoilBox& box) {
    std::vector<double> r(MaxCeller, 0.0);
    for (int b = box.firstColumn(); b <= box.lastColumn(); ++b) {
        int top = Bcell[b];
        while (Ccellt[top] > 0) top = Ccellt[top];
        double S = 0.0;
        for (int c = top; c > 0; c = Ccellb[c]) {
            const int e = Ccelle[c], w = Ccellw[c];
            const int from = w > 0 ? w : c, to = e > 0 ? e : c;
            const double hx = Cx[to] - Cx[from], hz = Cz[to] - Cz[from];
            const double lh = e > 0 && w > 0 ? 0.5 * std::fabs(hx) : std::fabs(hx);
            const double D = std::hypot(hx, hz);
            const double beta = 1.570796326 - std::asin(hz / D);
            const double dpdz = -9810.0;
            const double gamma = std::atan((0.0 - std::cos(beta)) / std::sin(beta));
            const double tau = dpdz / std::cos(gamma) * std::sin(gamma) * lh;
            const double a = 4.0 * Ckdist[c] * Cjdist[c] * (Ccellt[c] == 0 ? 0.5 : 1.0);
            S += tau * a;
            r[c] = std::fabs(S) / FvecZ[Csurfb[c]] / (Pres[c] * F236_4 + F236_3 + 1e-20);
        }
    }
    return r;
}

}  // namespace

// Two-cell form on a tilted block. The shear of the hydrostatic pressure
// gives the target ratio r* (near tan(beta) / mu): a field at r* stays there,
// and a field away from it relaxes towards it by 0.95 per call, the
// smoothing across the row mixing in neighbours that are a call behind, so
// that the distance shrinks by no less than 0.95 and no more than
// 0.75 x 0.95 + 0.25 per call. A column whose ratio stays below 1 moves its
// failure level a tenth of the way to its top per call.
TEST(SlopeFailure, TwoCellRatioRelaxesAndTheLevelClimbsATenthPerCall) {
    CaseDir dir;
    SoilBoxShape shape;
    shape.slopeX = 0.5;
    SoilBox box(shape);
    F236_3 = 0.0;
    F236_4 = 0.8;
    hydrostatic(box);
    const std::vector<double> target = targetRatio(box);
    const int first = Blocks[2].cellstart, last = Blocks[2].cellend;
    ASSERT_NEAR(target[first], 0.5 / 0.8, 0.01);

    for (int c = first; c <= last; ++c) CslideRatio[c] = target[c];
    for (int n = 1; n <= 3; ++n) slopeFailureRatioTwoCell(2);
    for (int c = first; c <= last; ++c) ASSERT_NEAR(CslideRatio[c], target[c], 1e-12) << c;

    const double r0 = 0.1;
    for (int c = first; c <= last; ++c) CslideRatio[c] = r0;
    for (int b = box.firstColumn(); b <= box.lastColumn(); ++b) Bthixo[b] = box.top(b) - 1.0;
    for (int n = 1; n <= 3; ++n) {
        slopeFailureRatioTwoCell(2);
        for (int c = first; c <= last; ++c) {
            const double left = (target[c] - CslideRatio[c]) / (target[c] - r0);
            ASSERT_GE(left, std::pow(0.95, n) - 1e-12) << c;
            ASSERT_LE(left, std::pow(0.9625, n) + 1e-12) << c;
        }
        for (int b = box.firstColumn(); b <= box.lastColumn(); ++b)
            ASSERT_NEAR(Bthixo[b], box.top(b) - std::pow(0.9, n), 1e-12) << "call " << n << " column " << b;
    }
    // A column without east and west neighbours would feel no shear; here
    // every cell has one, so none may be left at the start value.
    for (int n = 4; n <= 400; ++n) slopeFailureRatioTwoCell(2);
    for (int c = first; c <= last; ++c) EXPECT_NEAR(CslideRatio[c], target[c], 1e-6) << c;
    // The top cells stand above the failure level, the cells below it not.
    for (int b = box.firstColumn(); b <= box.lastColumn(); ++b)
        for (int c = Bcell[b]; c > 0; c = Ccellt[c]) EXPECT_EQ(CslideState[c], Cz[c] >= Bthixo[b] ? 2 : 0);
}

// After the smoothing no failure level stands above both its row neighbours
// or more than one bottom-cell height below the lower one; the ends of a row
// are not smoothed against the next row.
TEST(SlopeFailure, FailureLevelsAreSmoothedAlongEachRow) {
    CaseDir dir;
    SoilBoxShape shape;
    shape.ni = 3;
    shape.nj = 7;
    SoilBox box(shape);
    F236_3 = 0.0;
    F236_4 = 0.01;  // every ratio far above 1: no level moves towards the top
    hydrostatic(box);
    for (int c = Blocks[2].cellstart; c <= Blocks[2].cellend; ++c) CslideRatio[c] = 50.0;
    const double pattern[] = {0.0, 3.0, 0.5, 0.0, -5.0, 0.2, 0.0};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 7; ++j) Bthixo[box.column(i, j)] = 2.0 + pattern[j - 1];
    Bthixo[box.column(2, 1)] = 11.0;  // a peak at a row start, after the previous row's end
    slopeFailureRatioTwoCell(2);
    const double cellHeight = 2.0 * Ckdist[Bcell[box.column(1, 1)]];
    for (int i = 1; i <= 3; ++i)
        for (int j = 2; j <= 6; ++j) {
            const double here = Bthixo[box.column(i, j)], s = Bthixo[box.column(i, j - 1)],
                         n = Bthixo[box.column(i, j + 1)];
            EXPECT_LE(here, std::max(s, n) + 1e-12) << i << " " << j;
            EXPECT_GE(here, std::min(s, n) - cellHeight - 1e-12) << i << " " << j;
        }
    EXPECT_EQ(Bthixo[box.column(1, 2)], 2.5) << "the peak is cut to its higher neighbour";
    EXPECT_EQ(Bthixo[box.column(1, 5)], 2.0 - cellHeight) << "the pit is lifted to one cell below";
    EXPECT_EQ(Bthixo[box.column(2, 1)], 11.0) << "a row end keeps its level";
    EXPECT_EQ(Bthixo[box.column(1, 7)], 2.0);
}

// The relaxed form's state counters on one column of three cells (centres 0.5,
// 1.5, 2.5, top 3) with its failure level at -10 and no pressure, so that the
// ratio only decays by 0.9 per call. A steady run (F 17 0) leaves the
// inertia term out instead of dividing by the zero time step. By hand:
// - ratio 1.8 (above 1.1): the counters give the upper cells 1, the top cell
//   moves the level to 0.9 (-10) + 0.3 = -8.7, and the final counters, every
//   cell lying above it, make [1, 2, 2]: sliding after one call;
// - ratio 1.08 then 0.972 (between 0.9 and 1.1): only the final counters
//   count, [1, 1, 1] after one call and [1, 2, 2] after two.
TEST(SlopeFailure, RelaxedFormCountsTheStatePerCall) {
    struct Case {
        double r0;
        std::vector<std::vector<int>> states;  // after each call
        std::vector<double> levels;
    } cases[] = {{2.0, {{1, 2, 2}, {1, 3, 3}}, {-8.7, -7.73}},
                 {1.2, {{1, 1, 1}, {1, 2, 2}}, {-8.7, -7.53}}};
    for (const Case& k : cases) {
        CaseDir dir;
        SoilBoxShape shape;
        shape.ni = shape.nj = 1;
        shape.nk = 3;
        shape.thickness = 3.0;
        SoilBox box(shape);
        std::vector<double> old(MaxCeller, 1.0);
        Cxvel_old = old.data();
        F17 = 0.0;
        F236_3 = 1.0;
        const int b = box.firstColumn(), c1 = Bcell[b];
        Bthixo[b] = -10.0;
        for (int c = c1; c < c1 + 3; ++c) {
            Pres[c] = 0.0;
            CslideRatio[c] = k.r0;
        }
        for (std::size_t n = 0; n < k.states.size(); ++n) {
            slopeFailureRatio(2);
            SCOPED_TRACE(testing::Message() << "r0 " << k.r0 << ", call " << n + 1);
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(CslideState[c1 + x], k.states[n][x]) << "cell " << x;
                EXPECT_NEAR(CslideRatio[c1 + x], k.r0 * std::pow(0.9, n + 1), 1e-12);
            }
            EXPECT_NEAR(Bthixo[b], k.levels[n], 1e-12);
        }
    }
}

// The implicit form solves the ratio as a field through the equation
// machinery and gives the solved variable back; the ratio it leaves never
// decreases upwards, and the state marks the cells above the failure level.
TEST(SlopeFailure, ImplicitFormSolvesTheRatioAndGivesTheVariableBack) {
    CaseDir dir;
    SoilBoxShape shape;
    shape.slopeX = 0.5;
    SoilBox box(shape);
    F236_3 = 0.0;
    F236_4 = 0.8;
    hydrostatic(box);
    for (int b = box.firstColumn(); b <= box.lastColumn(); ++b) Bthixo[b] = box.top(b) - 1.0;
    double* const solved = Cf;
    FirstCell = Blocks[2].cellstart;
    LastCell = Blocks[2].cellend;
    slopeFailureRatioImplicit(2);
    EXPECT_EQ(Cf, solved);
    for (int b = box.firstColumn(); b <= box.lastColumn(); ++b)
        for (int c = Bcell[b]; c > 0; c = Ccellt[c]) {
            ASSERT_TRUE(std::isfinite(CslideRatio[c])) << c;
            if (Ccellb[c] > 0) {
                EXPECT_GE(CslideRatio[c], CslideRatio[Ccellb[c]]) << c;
            }
            EXPECT_EQ(CslideState[c], Bthixo[b] <= Cz[c] ? 2 : 0) << c;
        }
}
