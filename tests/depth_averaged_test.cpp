// The depth-averaged and hydrostatic steps: W from the continuity defects of
// a column, and the stop of the momentum step on a vanishing U coefficient.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "engine/flow/depth_averaged.h"
#include "engine/grid/metric.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// One column of three cells, 1 m by 2 m in plan (top area 2 m²), 1.5 m deep.
struct Column {
    CaseDir dir;
    BoxGrid grid;
    int bed, middle, top;
    static BoxGridShape shape() {
        BoxGridShape s;
        s.blocks = {BoxBlockShape{1, 1}};
        s.cellsPerColumn = 3;
        s.dx = 1.0;
        s.dy = 2.0;
        s.water = 1.5;
        return s;
    }
    Column() : grid(shape()) {
        if (metric() != 0) throw std::runtime_error("no metrics");
        bed = grid.cell(2, 2, 1);
        middle = grid.cell(2, 2, 2);
        top = grid.cell(2, 2, 3);
        FirstCell = 1;
        LastCell = NoCells;
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    }
    double faceAbove(int c) const { return Fflux[Csurft[c]]; }
};

}  // namespace

// Csource is the net horizontal inflow (kg/s) of bed, middle and top cell:
// 2, -1 and 3. Fluxes of the inner faces are upward (the face vectors point
// from the lower to the upper cell); W = mean face flux / (1000 A).
TEST(VerticalVelocity, ColumnFluxesByMode) {
    struct Case {
        int mode;
        double belowMiddle, belowTop;  // fluxes of the two inner faces
        std::array<double, 3> w;        // bed, middle, top
    };
    const double third = 1.0 / 3.0;
    const Case cases[] = {
        // From the surface down: each face takes what the cells above it
        // take in; the bed cell is left with the column's whole imbalance.
        {0, -2.0, -3.0, {-2.0 * 0.00025, -5.0 * 0.00025, -3.0 * 0.00025}},
        // From the bed up: each face carries what the cells below take in.
        {1, 2.0, 1.0, {2.0 * 0.00025, 3.0 * 0.00025, 1.0 * 0.00025}},
        // Each cell from its own defect: W = -0.001 Csource / A.
        {2, (-0.001 + 0.0005) * 500.0 * 2.0, (0.0005 - 0.0015) * 500.0 * 2.0, {-0.001, 0.0005, -0.0015}},
        // The column's imbalance of 4 spread by height (0.5 m each) first:
        // the defects become 2/3, -7/3 and 5/3.
        {4, 2.0 * third, -5.0 * third, {2.0 * third * 0.00025, -1.0 * 0.00025, -5.0 * third * 0.00025}},
    };
    for (const Case& t : cases) {
        Column column;
        Csource[column.bed] = 2.0;
        Csource[column.middle] = -1.0;
        Csource[column.top] = 3.0;
        verticalVelocityFromContinuity(t.mode);
        EXPECT_NEAR(column.faceAbove(column.bed), t.belowMiddle, 1e-12) << "mode " << t.mode;
        EXPECT_NEAR(column.faceAbove(column.middle), t.belowTop, 1e-12) << "mode " << t.mode;
        EXPECT_NEAR(Czvel[column.bed], t.w[0], 1e-12) << "mode " << t.mode;
        EXPECT_NEAR(Czvel[column.middle], t.w[1], 1e-12) << "mode " << t.mode;
        EXPECT_NEAR(Czvel[column.top], t.w[2], 1e-12) << "mode " << t.mode;
    }
}

// After spreading every cell closes (horizontal plus vertical inflow is
// zero); integrated from the bed every cell but the top one closes, and the
// top cell is left with the column's imbalance.
TEST(VerticalVelocity, IntegratedColumnsClose) {
    for (int mode : {1, 4}) {
        Column column;
        const double defect[3] = {0.7, -2.5, 1.1};
        const int cells[3] = {column.bed, column.middle, column.top};
        for (int k = 0; k < 3; ++k) Csource[cells[k]] = defect[k];
        verticalVelocityFromContinuity(mode);
        for (int k = 0; k < 3; ++k) {
            const int c = cells[k];
            const double net = Csource[c] + Fflux[Csurfb[c]] - Fflux[Csurft[c]];
            const double left = mode == 1 && k == 2 ? defect[0] + defect[1] + defect[2] : 0.0;
            EXPECT_NEAR(net, left, 1e-12) << "mode " << mode << ", level " << k + 1;
        }
    }
}
