// The assembled surface equations: the rows that fix the datum are exact
// after a direct solve, a row without a diagonal keeps its column's level, a
// second datum that was never found fixes nothing, and suspicious rows are
// reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "engine/solver/concentration.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_g.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/state/surface_state.h"
#include "engine/surface/surface_equations.h"
#include "tests/support/dense_solve.h"
#include "tests/support/surface_basin.h"

namespace {

int topCell(int c) {
    while (Ccellt[c] > 0) c = Ccellt[c];
    return c;
}
double top(int c) { return Cz[c] + Ckdist[c]; }
int bed(int i, int j) { return static_cast<int>(zval[i][j][0]); }

// A 6 x 4 basin whose surface falls along x, with a flow towards +x and a
// pressure that is not hydrostatic, so that every row has weights and
// sources; the datum lies 0.25 m above the reference column's top.
struct Fixture {
    SurfaceBasin basin{6, 4, [](double x, double y) { return 0.2 * std::sin(x) + 0.05 * y; },
                       [](double x, double) { return 3.0 - 0.01 * x; }};
    DiagonalCoefficients diagonals;
    Fixture() {
        for (int c = 1; c <= NoCells; ++c) {
            Pres[c] = 9810.0 * (3.1 - Cz[c]) + 30.0 * Cx[c] - 20.0 * Cy[c];
            Cxvel[c] = 0.5;
            Cyvel[c] = 0.1;
            // The face fluxes of that flow.
            if (Csurfw[c] > 0) Fflux[Csurfw[c]] = 1000.0 * 0.5 * Farea[Csurfw[c]];
            if (Csurfs[c] > 0) Fflux[Csurfs[c]] = 1000.0 * 0.1 * Farea[Csurfs[c]];
        }
        computeColumnHydraulics(Blocks[1].firstbedcell, Blocks[1].lastbedcell);
        GlobZRef = top(topCell(bed(iPres, jPres))) + 0.25;
        F17 = 10.0;
    }
};

// Cap x_b = sum of a_n x_n + Csource over the bed cells, solved directly.
std::map<int, double> solveDirect(bool eightNeighbours) {
    std::vector<int> cells;
    std::map<int, int> index;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j)
            if (bed(i, j) > 0) {
                index[bed(i, j)] = static_cast<int>(cells.size());
                cells.push_back(bed(i, j));
            }
    const size_t n = cells.size();
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
    auto couple = [&](size_t row, int neighbour, double coefficient) {
        if (neighbour > 0 && index.count(neighbour)) a[row][index[neighbour]] -= coefficient;
    };
    for (size_t r = 0; r < n; ++r) {
        const int c = cells[r];
        a[r][r] = Cap[c];
        a[r][n] = Csource[c];
        const int e = Ccelle[c], w = Ccellw[c], no = Ccelln[c], s = Ccells[c];
        couple(r, e, Cae[c]);
        couple(r, w, Caw[c]);
        couple(r, no, Can[c]);
        couple(r, s, Cas[c]);
        if (!eightNeighbours) continue;
        auto either = [](int x, int y) { return x > 0 ? x : y; };
        couple(r, either(no > 0 ? Ccelle[no] : 0, e > 0 ? Ccelln[e] : 0), Caee[c]);
        couple(r, either(s > 0 ? Ccelle[s] : 0, e > 0 ? Ccells[e] : 0), Cass[c]);
        couple(r, either(no > 0 ? Ccellw[no] : 0, w > 0 ? Ccelln[w] : 0), Cann[c]);
        couple(r, either(s > 0 ? Ccellw[s] : 0, w > 0 ? Ccells[w] : 0), Caww[c]);
    }
    const std::vector<double> x = solveDense(a);
    std::map<int, double> solution;
    for (size_t r = 0; r < n; ++r) solution[cells[r]] = x[r];
    return solution;
}

// Every assembler, then the reference rows and a direct solve: the reference
// column and the bottom cells of the outflow group's faces meet the datum,
// each with its own top (the change for F 36 4, 7, 8; the level for 9). With
// F 64's flag the neighbours are looked up from the top cells, but the rows
// stay at the bed cells, where the block solver and the surface update read
// them.
TEST(SurfaceEquations, ReferenceRowsAreExact) {
    for (int f36 : {4, 7, 8, 9, -4, -9}) {
        Fixture fixture;
        F64flag = f36 < 0 ? 1 : 0;
        f36 = std::abs(f36);
        F36 = f36;
        F322 = f36 == 9 ? 1 : 0;
        // The outflow group: the east faces of the bed cells of the last
        // column line, but not the reference column's.
        requireDischargeGroupLists();
        DischargeGroup& group = DischargeGroups[3];
        group.type = 0;
        group.surfno = 0;
        const int ilast = iPres;
        for (int j = jPres + 1; j <= jPres + 3; ++j) group.surf[group.surfno++] = Csurfe[bed(ilast, j)];
        G6_3 = 3;

        if (f36 == 4) assembleSurfaceEquation4();
        if (f36 == 8) assembleSurfaceEquation8();
        if (f36 == 7) {
            assembleSurfaceEquation7();
            setReferenceLevel();
        }
        if (f36 == 9) {
            assembleSurfaceEquation9();
            setReferenceLevel();
        }
        const std::map<int, double> x = solveDirect(f36 == 7 || f36 == 8);
        for (int j = jPres; j <= jPres + 3; ++j) {
            const int b = bed(ilast, j);
            const double expected = f36 == 9 ? GlobZRef : GlobZRef - top(topCell(b));
            EXPECT_NEAR(x.at(b), expected, 1e-12 * std::fabs(expected))
                << "F 36 " << f36 << ", F 64 flag " << F64flag << ", j " << j;
        }
        // The other columns are coupled, not fixed.
        EXPECT_LT(Cap[bed(3, 3)], 1e10) << "F 36 " << f36;
        EXPECT_GT(Cap[bed(3, 3)], 0.0) << "F 36 " << f36;
    }
}

// Still water at rest: every weight is 0 and every column's change is 0 (F 36
// 9: its own level), with no division by a zero speed.
TEST(SurfaceEquations, WaterAtRestAssemblesToNoChange) {
    for (int f36 : {4, 7, 8, 9}) {
        SurfaceBasin basin;
        DiagonalCoefficients diagonals;
        F36 = f36;
        F17 = 10.0;
        F322 = f36 == 9 ? 1 : 0;
        for (int c = 1; c <= NoCells; ++c) Pres[c] = 9810.0 * (3.0 - Cz[c]);
        GlobZRef = 3.0;
        if (f36 == 4) assembleSurfaceEquation4();
        if (f36 == 8) assembleSurfaceEquation8();
        if (f36 == 7) assembleSurfaceEquation7();
        if (f36 == 9) assembleSurfaceEquation9();
        if (f36 == 7 || f36 == 9) setReferenceLevel();
        EXPECT_EQ(settleSingularSurfaceRows(), 0) << "F 36 " << f36;
        for (const auto& [cell, value] : solveDirect(f36 == 7 || f36 == 8)) {
            ASSERT_FALSE(std::isnan(value)) << "F 36 " << f36 << ", cell " << cell;
            EXPECT_NEAR(value, f36 == 9 ? 3.0 : 0.0, 1e-9) << "F 36 " << f36 << ", cell " << cell;
        }
    }
}

// A row whose diagonal is zero or not a number would put 0/0 into the solve:
// it keeps its column's level instead (F 36 9: its start value) and the log
// names it. A column between dry ones in the level equation without a time
// term is such a row.
TEST(SurfaceEquations, ARowWithoutDiagonalKeepsItsLevel) {
    {
        SurfaceBasin basin(1, 1);
        F36 = 9;
        F322 = 0;
        iPres = jPres = 0;  // no reference column to fix it
        assembleSurfaceEquation9();
        setReferenceLevel();
        const int b = bed(2, 2);
        ASSERT_EQ(Cap[b], 0.0);
        EXPECT_EQ(settleSingularSurfaceRows(), 1);
        EXPECT_EQ(Cap[b], 1.0);
        EXPECT_NEAR(Csource[b], 3.0, 1e-12);
        EXPECT_EQ(basin.logCount("has Cap = 0.000000; the column keeps its level"), 1);
    }
    {
        Fixture fixture;
        F36 = 4;
        assembleSurfaceEquation4();
        const int zero = bed(3, 3), nan = bed(4, 4), sound = bed(5, 3);
        Cap[zero] = 0.0;
        Cap[nan] = std::numeric_limits<double>::quiet_NaN();
        const double soundCap = Cap[sound], soundSource = Csource[sound];
        EXPECT_EQ(settleSingularSurfaceRows(), 2);
        for (int b : {zero, nan}) {
            EXPECT_EQ(Cap[b], 1.0);
            EXPECT_EQ(Csource[b], 0.0);
            EXPECT_EQ(Cae[b] + Caw[b] + Can[b] + Cas[b], 0.0);
        }
        EXPECT_EQ(Cap[sound], soundCap);
        EXPECT_EQ(Csource[sound], soundSource);
        const std::map<int, double> x = solveDirect(false);
        EXPECT_EQ(x.at(zero), 0.0);
        EXPECT_EQ(x.at(nan), 0.0);
    }
}

// The inflow group F 250 fixes its columns to the second datum only when one
// was found; a dry second reference column fixes nothing either (before, both
// fixed their columns at level 0).
TEST(SurfaceEquations, ASecondDatumThatWasNotFoundFixesNothing) {
    for (double zRef2 : {0.0, 3.4}) {
        Fixture fixture;
        F36 = 4;
        requireDischargeGroupLists();
        DischargeGroup& inflow = DischargeGroups[1];
        inflow.type = 1;
        inflow.surfno = 0;
        // The west faces of the bed cells of the first column line: none is a
        // top cell, so the group itself gives no second datum.
        for (int j = 2; j <= 5; ++j) inflow.surf[inflow.surfno++] = Csurfw[bed(2, j)];
        F250 = 1;
        G6_2 = 1;
        iPres2 = 11;  // a column without cells
        jPres2 = 8;
        ZRef2 = zRef2;
        assembleSurfaceEquation4();
        for (int j = 2; j <= 5; ++j) {
            const int b = bed(2, j);
            if (zRef2 == 0.0) {
                EXPECT_LT(Cap[b], 1e10) << j;
            } else {
                EXPECT_EQ(Cap[b], 1e20) << j;
                EXPECT_NEAR(Csource[b] / 1e20, zRef2 - top(topCell(b)), 1e-12) << j;
            }
        }
        EXPECT_LT(Cap[0], 1e10);
    }
}

// A solution that is not a number is reported with its four lines even when
// its coefficients are sound; a sound row is not; the sums line reads 0 when
// no column was counted.
TEST(SurfaceEquations, StrangeValuesAreReported) {
    Fixture fixture;
    F36 = 4;
    assembleSurfaceEquation4();
    for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.0;
    const int b = bed(4, 3);
    Cf[b] = std::numeric_limits<double>::quiet_NaN();
    warnStrangeSurfaceValues(5);
    EXPECT_EQ(fixture.basin.logCount("Warning, strange values in surface algorithm, F 36 4, cell "), 1);
    EXPECT_EQ(fixture.basin.logCount("Warning, strange values in surface algorithm, F 36 4, cell " +
                                     std::to_string(b)),
              1);
    EXPECT_EQ(fixture.basin.logCount("Called from location 5"), 1);
    EXPECT_EQ(fixture.basin.logCount("Cap, Cae, Caw, Cas, Can, Cf, Csource = "), 1);
    EXPECT_EQ(fixture.basin.logCount("Froude no.: "), 1);
    EXPECT_EQ(fixture.basin.logCount("Surface sums: Cap = "), 1);

    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j)
            if (bed(i, j) > 0) Cap[bed(i, j)] = 1e20;
    for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.0;
    warnStrangeSurfaceValues(5);
    EXPECT_EQ(fixture.basin.logCount("Surface sums: Cap = 0.000000, Csource = 0.000000, Cf = 0.000000"), 1);
    // The block solver's second location lists the block ranges with F 1 D.
    F1 = 'D';
    warnStrangeSurfaceValues(9);
    EXPECT_EQ(fixture.basin.logCount("Special data for F 369 1: "), 1);
    EXPECT_EQ(fixture.basin.logCount("Block 1, cellstart " + std::to_string(Blocks[1].cellstart)), 1);
    EXPECT_EQ(fixture.basin.logCount("Block 12, cellstart "), 1);
}

// F 271 3 keeps the solved column values, 4 blends them with the kept ones.
TEST(SurfaceEquations, SolvedColumnValuesAreKept) {
    SurfaceBasin basin(2, 1);
    std::vector<double> kept(NoBedCells + 1, 1.0);
    Blevel = kept.data();
    const int a = bed(2, 2), b = bed(3, 2);
    Cf[a] = 0.4;
    Cf[b] = -0.2;
    F271 = 3;
    copyColumnSurfaceValues();
    EXPECT_EQ(kept[Cbedcell[a]], 0.4);
    EXPECT_EQ(kept[Cbedcell[b]], -0.2);
    F271 = 4;
    Cf[a] = 0.0;
    copyColumnSurfaceValues();
    EXPECT_NEAR(kept[Cbedcell[a]], 0.2, 1e-15);
    EXPECT_NEAR(kept[Cbedcell[b]], -0.2, 1e-15);
}

// Two columns side by side, 3 m deep and 1 m wide, the east one flowing at
// 1 m/s and the west one at 0.5 m/s: the exchange through the side is
// depth x side area x velocity difference / distance = 3 x 3 x 0.5 / 1,
// taken from the east column and given to the west one per bed area (1 m2).
TEST(SurfaceEquations, TheExchangeTermMovesMomentumAcrossASide) {
    SurfaceBasin basin(2, 1);
    F36 = 9;
    const int west = bed(2, 2), east = bed(3, 2);
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = Cbedcell[c] == Cbedcell[east] ? 1.0 : 0.5;
        Cyvel[c] = 0.0;
    }
    for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
    addColumnFluxDifference();
    const double nx = FnormX[Csurfw[east]];
    ASSERT_NEAR(std::fabs(nx), 1.0, 1e-12);
    EXPECT_NEAR(Csource[east], -4.5 * nx, 1e-12);
    EXPECT_NEAR(Csource[west], 4.5 * nx, 1e-12);
}

}  // namespace
