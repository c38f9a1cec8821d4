// Limits on the pressure, on p' and on the vertical flow, and the pressure
// sources of the coupled driver.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/pressure_gradients.h"
#include "engine/flow/kernels/pressure_limiters.h"
#include "engine/grid/metric.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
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

struct LimiterBox : testing::Test {
    CaseDir dir;
    BoxGridShape shape = [] {
        BoxGridShape s;
        s.blocks = {BoxBlockShape{4, 3}};
        s.cellsPerColumn = 1;
        s.dx = 2.0;
        s.dy = 1.0;
        s.water = 1.0;
        return s;
    }();
    std::unique_ptr<BoxGrid> grid;
    // Bed columns numbered 1.. in cell order of the bottom cells.
    std::vector<int> bedOf;
    std::vector<double> bedArea;
    std::vector<int> bedI, bedJ;

    void build() {
        grid = std::make_unique<BoxGrid>(shape);
        ASSERT_EQ(metric(), 0);
        bedOf.assign(NoCells + 1, 0);
        bedArea.assign(NoCells + 1, 0.0);
        bedI.assign(NoCells + 1, 0);
        bedJ.assign(NoCells + 1, 0);
        int columns = 0;
        const GridBlock& b = Blocks[1];
        for (int i = b.ifirst; i <= b.ilast; ++i)
            for (int j = b.jfirst; j <= b.jlast; ++j) {
                ++columns;
                bedArea[columns] = shape.dx * shape.dy;
                bedI[columns] = i;
                bedJ[columns] = j;
                for (int c = grid->bottomCell(i, j); c > 0; c = Ccellt[c]) bedOf[c] = columns;
            }
        Cbedcell = bedOf.data();
        Barea = bedArea.data();
        Bkooi = bedI.data();
        Bkooj = bedJ.data();
        for (int c = 1; c <= NoCells; ++c) Pres[c] = Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    }
    void TearDown() override { Cbedcell = nullptr, Barea = nullptr, Bkooi = nullptr, Bkooj = nullptr; }
};

}  // namespace

TEST_F(LimiterBox, ClampPressureCapsAgainstTheReferenceColumn) {
    build();
    for (int c = 1; c <= NoCells; ++c) Pres[c] = 100.0 * c;
    const int ref = grid->bottomCell(Blocks[1].ifirst, 3);
    Pres[ref] = 500.0;
    const int atBound = grid->bottomCell(4, 2), above = grid->bottomCell(5, 4);
    Pres[atBound] = 500.0 + 9810.0;
    Pres[above] = 500.0 + 9810.0 + 1e-6;
    const std::vector<double> before(Pres, Pres + NoCells + 1);
    // No reference line: nothing changes.
    F317[1] = 0;
    clampPressure();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Pres[c], before[c]);
    F317[1] = 3;
    clampPressure();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Pres[c], c == above ? 500.0 : before[c]) << c;
    // A reference line beyond the grid has no pressure to cap with.
    Pres[above] = 1e9;
    F317[1] = 98;
    clampPressure();
    EXPECT_EQ(Pres[above], 1e9);
    EXPECT_EQ(dir.lines("zidido").back(),
              "The pressure is not capped: grid column (2,98) of the F 317 reference holds no cell");
}

TEST_F(LimiterBox, CornerCellsAreHeldNearTheirClosestNeighbour) {
    build();
    F136 = 0.1;
    const double band = 0.1 * 9810.0 * shape.dx;  // two half widths in i
    const int corner = grid->bottomCell(2, 2), e = Ccelle[corner], n = Ccelln[corner];
    const int edge = grid->bottomCell(4, 2);  // three side neighbours
    ASSERT_EQ(Ccellw[corner], 0);
    ASSERT_EQ(Ccells[corner], 0);
    struct Case {
        double pe, pn, pc, expected;
    } cases[] = {
        {100.0, 9000.0, 50000.0, 9000.0 + 0.1 * 9810.0},  // n closer in pressure: the j band (half widths 0.5)
        {9000.0, 100.0, 50000.0, 9000.0 + band},          // e closer: the i band
        {100.0, 100.0, -50000.0, 100.0 - band},           // a tie: the first (e)
        {100.0, 9000.0, 150.0, 150.0},                    // inside the band: unchanged
    };
    for (const Case& k : cases) {
        Pres[e] = k.pe;
        Pres[n] = k.pn;
        Pres[corner] = k.pc;
        Pres[edge] = 1e6;
        limitCornerPressures(1);
        EXPECT_NEAR(Pres[corner], k.expected, 1e-9) << k.pe << " " << k.pn << " " << k.pc;
        EXPECT_EQ(Pres[edge], 1e6) << "three side neighbours: not a corner";
    }
    // A cell with a cell above is no corner.
    shape.cellsPerColumn = 2;
    build();
    const int stacked = grid->bottomCell(2, 2);
    Pres[stacked] = 1e6;
    limitCornerPressures(1);
    EXPECT_EQ(Pres[stacked], 1e6);
}

TEST_F(LimiterBox, VerticalVelocityAndFluxAreBoundedByTheHorizontalSpeed) {
    shape.cellsPerColumn = 2;
    struct Case {
        int mode;
        double dx;       // cell width; height 0.5 each
        double limit;    // expected bound; negative: not limited
    } cases[] = {
        {1, 2.0, 0.1 * 2.0},           // a tenth of the mean speed 2
        {2, 2.0, 2.0 * 0.25 / 1.0},    // speed x half height / half width
        {3, 2.0, -1.0},                // r = 0.5 / 3: a face of ordinary shape
        {3, 80.0, 2.0 * 0.5 / 81.0},   // r = 0.5 / 81 < 1 %
    };
    for (const Case& k : cases) {
        shape.dx = k.dx;
        shape.dy = 1.0;
        build();
        F203 = k.mode;
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 1.2;
            Cyvel[c] = 1.6;  // speed 2
            Czvel[c] = c % 2 ? 5.0 : -5.0;
        }
        const int bottom = grid->bottomCell(3, 3), face = Csurft[bottom];
        Fflux[face] = 1e6;
        limitCornerPressures(1);
        if (k.limit < 0) {
            EXPECT_EQ(Czvel[bottom], 5.0) << k.mode;
            EXPECT_EQ(Fflux[face], 1e6) << k.mode;
            continue;
        }
        EXPECT_NEAR(std::fabs(Czvel[bottom]), k.limit, 1e-12) << k.mode;
        EXPECT_NEAR(std::fabs(Czvel[Ccellt[bottom]]), k.limit, 1e-12) << k.mode;
        EXPECT_NEAR(Fflux[face], 1000.0 * Farea[face] * k.limit, 1e-6) << k.mode;
    }
}

TEST_F(LimiterBox, OutflowOnlyCellsHaveTheirFirstOpenSideTurned) {
    build();
    F550 = 1;
    const int c = grid->bottomCell(3, 3);
    // Water leaves through the south and the east face only.
    Fflux[Csurfs[c]] = -2.0;
    Fflux[Csurfe[c]] = 1.0;
    // A neighbour whose only flux leaves through a group face is a group
    // cell: never turned.
    const int grouped = grid->bottomCell(4, 4);
    Fflux[Csurfs[grouped]] = -3.0;
    CdischargeGroup[grouped] = -2;
    F33_2 = 7;
    F1 = 'K';
    Iter = 12;
    limitCornerPressures(7);
    EXPECT_NEAR(Fflux[Csurfs[c]], 0.02, 1e-15);
    EXPECT_EQ(Fflux[Csurfe[c]], 1.0);
    EXPECT_EQ(Fflux[Csurfs[grouped]], -3.0);
    const std::string line = "WarningSC, Iter 12, [3,3], corrected direction of flows(" + std::to_string(c) + ")";
    int found = 0;
    for (const auto& l : dir.lines("zidido")) found += l == line;
    EXPECT_EQ(found, 1);
    // A cell receiving water is left alone; no line outside the last inner
    // iteration.
    Fflux[Csurfs[c]] = -2.0;
    Fflux[Csurfw[c]] = 0.5;
    const std::size_t lines = dir.lines("zidido").size();
    limitCornerPressures(3);
    EXPECT_EQ(Fflux[Csurfs[c]], -2.0);
    EXPECT_EQ(dir.lines("zidido").size(), lines);
}

TEST_F(LimiterBox, EdgeCellCorrectionsStayNearTheirNeighbours) {
    build();
    std::vector<double> p(NoCells + 1, 0.0);
    Cf = p.data();
    for (int c = 1; c <= NoCells; ++c) p[c] = 10.0 * c;
    const double s = 981.0 * std::sqrt(shape.dx * shape.dy);
    const int corner = grid->bottomCell(2, 2), inner = grid->bottomCell(3, 3), edge = grid->bottomCell(2, 3);
    p[corner] = 1e5;
    p[inner] = 1e5;
    p[edge] = -1e5;
    neighbourMinMax();
    EXPECT_NEAR(p[corner], std::max(p[Ccelle[corner]], p[Ccelln[corner]]) + s, 1e-9);
    EXPECT_NEAR(p[edge], std::min({p[Ccelle[edge]], p[Ccelln[edge]], p[Ccells[edge]]}) - s, 1e-9);
    EXPECT_EQ(p[inner], 1e5) << "four side neighbours: not limited";
    Cf = nullptr;
}

TEST_F(LimiterBox, CoupledPressureSourcesMatchTheSegregatedForce) {
    shape.cellsPerColumn = 3;
    build();
    std::vector<std::vector<double>> rows(5, std::vector<double>(NoCells + 1, 0.0));
    std::vector<double*> table{rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), rows[4].data()};
    Csourcem = table.data();
    for (int c = 1; c <= NoCells; ++c) Pres[c] = 7.0 * Cx[c] * Cx[c] + 3.0 * Cy[c] - 9810.0 * Cz[c];
    addPressureGradientSources();
    // The same differences and face vectors as the full central form.
    F114 = 0;
    for (int eq : {EquationU, EquationV, EquationW}) {
        Equation = eq;
        for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
        pressureGradients(1, NoCells);
        for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(rows[eq - 1][c], Csource[c], 1e-9) << eq << " " << c;
    }
    // With F 69 value 5 the edge difference is second order: exact for a
    // quadratic field at the west and east ends.
    for (auto& r : rows) std::fill(r.begin(), r.end(), 0.0);
    for (int c = 1; c <= NoCells; ++c) Pres[c] = 7.0 * Cx[c] * Cx[c];
    F69_5 = 1;
    addPressureGradientSources();
    for (int c : {grid->cell(2, 3, 2), grid->cell(5, 3, 2)}) {
        const double di = 14.0 * Cx[c] * shape.dx;
        EXPECT_NEAR(rows[0][c], -0.5 * (FvecX[Csurfe[c]] + FvecX[Csurfw[c]]) * di, 1e-9) << c;
    }
    Csourcem = nullptr;
}
