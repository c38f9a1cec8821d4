// Boundary and surface conditions: the water-surface condition of every F 357
// mode and the profile it imposes, the chunked finishing with the condition
// against the serial one, the cross-section flux corrections of F 360, the
// wedge-cell fluxes, the corner columns and the blocked soil velocities.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/solver/boundary_conditions.h"
#include "engine/solver/equation.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

using Values = std::vector<double>;

Values copyOf(const double* a) { return Values(a, a + NoCells + 1); }

// ---------------------------------------------------------------------------
// Water-surface condition.

// Four columns of 1, 2, 3 and 7 cells in a row (columns i = 2..5). The
// regenerated numbering starts with the last column: cells 1..7 are the
// seven-cell column, 8..10 the three-cell one, 11..12 the two-cell one and 13
// the single cell.
struct SurfaceColumns {
    BoxGrid grid{{.blocks = {{4, 1}}, .cellsPerColumn = 7, .water = 7.0}};
    SurfaceColumns() {
        const int counts[4] = {1, 2, 3, 7};
        BoxColumns columns;
        columns.cells = [counts](int i, int) { return counts[i - 2]; };
        regenerateBoxColumns(grid, columns);
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = 10.0 + c;
            Cab[c] = Ccellb[c] ? 0.5 * c : 0.0;
            Csource[c] = c;
            Pres[c] = 9810.0 * Ckdist[c];  // (Pres / (9810 Ckdist))^4 = 1
        }
    }
};

struct Coefficients {
    Values cap, cab, source;
    bool operator==(const Coefficients&) const = default;
};

Coefficients current() { return {copyOf(Cap), copyOf(Cab), copyOf(Csource)}; }

TEST(TopCellCondition, EachModeChangesTheCellsItNames) {
    // Top cells with a cell below: 7, 10, 12; the single cell 13 is a top
    // cell and a bed cell; bed cells 1, 8, 11, 13.
    struct Case {
        int mode;
        double penalty;
        std::function<void(Coefficients&)> change;  // from the coefficients before the call
    };
    auto fixed = [](Coefficients& x) {
        for (int c : {7, 10, 12}) {
            x.cap[c] = 1e20;
            x.cab[c] = 1e20 / 3.0;  // equal heights: Ckdist / (3 Ckdist)
        }
    };
    auto nothing = [](Coefficients&) {};
    auto profile = [](std::map<int, int> cells, double p) {
        return [cells, p](Coefficients& x) {
            for (auto [c, k] : cells) {
                x.cap[c] += p;
                x.cab[c] += p * (2.0 * k + 1.0) / (2.0 * k + 3.0);
            }
        };
    };
    const Case cases[] = {
        {-1, 1e30, nothing},
        {-4, 1e30, nothing},
        {-10, 1e30, nothing},
        {0, 1e30, fixed},
        {1, 1e30,
         [&](Coefficients& x) {
             fixed(x);
             for (int c : {7, 10, 12, 13}) x.source[c] = 0.0;
         }},
        {2, 1e30,
         [&](Coefficients& x) {
             fixed(x);
             for (int c : {1, 8, 11, 13}) x.source[c] = 0.0;
         }},
        {-3, 1e30,
         [&](Coefficients& x) {
             fixed(x);
             x.source[6] += 7.0;
             x.source[9] += 10.0;
             x.source[11] += 12.0;
         }},
        {-2, 0.5,
         [](Coefficients& x) {
             for (int c : {7, 10, 12}) {
                 x.cap[c] *= 1.5;
                 x.cab[c] += x.cap[c] * 0.5 * 0.3333333333;
             }
         }},
        // At most m cells, never the bed cell nor the one above it, nothing
        // in the columns of one and two cells.
        {3, 7.0, profile({{7, 0}, {6, 1}, {5, 2}, {10, 0}}, 7.0)},
        {10, 7.0, profile({{7, 0}, {6, 1}, {5, 2}, {4, 3}, {3, 4}, {10, 0}}, 7.0)},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        SurfaceColumns columns;
        F357 = k.mode;
        F357_2 = k.penalty;
        Coefficients expected = current();
        k.change(expected);
        setTopCellCondition(1, NoCells);
        const Coefficients got = current();
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_DOUBLE_EQ(got.cap[c], expected.cap[c]) << "mode " << k.mode << ", cell " << c;
            EXPECT_DOUBLE_EQ(got.cab[c], expected.cab[c]) << "mode " << k.mode << ", cell " << c;
            EXPECT_DOUBLE_EQ(got.source[c], expected.source[c]) << "mode " << k.mode << ", cell " << c;
        }
    }
}

TEST(TopCellCondition, OnlyTheTopCellsOfTheRangeAreTreated) {
    CaseDir dir;
    SurfaceColumns columns;
    F357 = 0;
    const Coefficients before = current();
    setTopCellCondition(8, 10);  // the three-cell column alone
    const Coefficients after = current();
    for (int c = 1; c <= NoCells; ++c) {
        if (c == 10) continue;
        EXPECT_EQ(after.cap[c], before.cap[c]) << c;
        EXPECT_EQ(after.cab[c], before.cab[c]) << c;
    }
    EXPECT_EQ(after.cap[10], 1e20);
}

// The point update of a cell: (sum of a_nb f_nb + Csource) / Cap.
double pointUpdate(int c, const Values& f) {
    return (Cae[c] * f[Ccelle[c]] + Caw[c] * f[Ccellw[c]] + Can[c] * f[Ccelln[c]] + Cas[c] * f[Ccells[c]] +
            Cat[c] * f[Ccellt[c]] + Cab[c] * f[Ccellb[c]] + Csource[c]) /
           Cap[c];
}

TEST(TopCellCondition, TheTopCellTakesTheLinearInterpolationToZeroAtTheSurface) {
    // Columns of three cells of 1 m under a surface at 3 m; the top cells are
    // made half as tall (surface at 2.5 m), so that the interpolation weight
    // is not the one of equal cells.
    for (int mode : {0, 1, 2, -3}) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{3, 2}}, .cellsPerColumn = 3, .water = 3.0});
        for (int c = 1; c <= NoCells; ++c) {
            if (Ccellt[c] == 0) {
                Ckdist[c] = 0.25;
                Cz[c] = 2.25;
            }
            Cae[c] = Ccelle[c] ? 2.0 : 0.0;
            Caw[c] = Ccellw[c] ? 1.5 : 0.0;
            Can[c] = Ccelln[c] ? 3.0 : 0.0;
            Cas[c] = Ccells[c] ? 0.5 : 0.0;
            Cat[c] = Ccellt[c] ? 4.0 : 0.0;
            Cab[c] = Ccellb[c] ? 1.0 : 0.0;
            Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
            Csource[c] = 0.7;
        }
        F357 = mode;
        setTopCellCondition(1, NoCells);
        Values f(NoCells + 1, 0.0);
        for (int c = 1; c <= NoCells; ++c) f[c] = 1.0 + 0.1 * c;
        const double surface = 2.5;
        for (int c = 1; c <= NoCells; ++c) {
            if (Ccellt[c] != 0) continue;
            const int b = Ccellb[c];
            const double expected = f[b] * (surface - Cz[c]) / (surface - Cz[b]);
            EXPECT_NEAR(pointUpdate(c, f), expected, 1e-15 * f[b]) << "mode " << mode << ", cell " << c;
        }
    }
}

TEST(TopCellCondition, PenaltyModesImposeTheLinearProfileDownTheColumn) {
    // One column of seven cells of 1 m: with m = 10 the cells 3..7 follow the
    // line from cell 2 to zero at the surface (7 m); cells 1 and 2 keep their
    // own equations.
    CaseDir dir;
    BoxGrid grid({.blocks = {{1, 1}}, .cellsPerColumn = 7, .water = 7.0});
    for (int c = 1; c <= NoCells; ++c) {
        Cat[c] = Ccellt[c] ? 2.0 : 0.0;
        Cab[c] = Ccellb[c] ? 2.0 : 0.0;
        Cap[c] = Cat[c] + Cab[c];
        Csource[c] = 0.3;
    }
    F357 = 10;  // the penalty keeps its default, 1e30
    setTopCellCondition(1, NoCells);
    EXPECT_EQ(Cap[1], 2.0);
    EXPECT_EQ(Cap[2], 4.0);
    Values f(NoCells + 1, 0.0);
    f[2] = 5.0;
    for (int sweep = 0; sweep < 10; ++sweep)
        for (int c = 3; c <= 7; ++c) f[c] = pointUpdate(c, f);
    for (int c = 3; c <= 7; ++c) EXPECT_NEAR(f[c], f[2] * (7.0 - Cz[c]) / (7.0 - Cz[2]), 1e-14) << "cell " << c;
}

// ---------------------------------------------------------------------------
// The chunked finishing of the pressure correction with the surface
// condition against the serial one.

struct PressureSnapshot {
    Values cap, cab, source, f;
    double residual = 0.0;
    bool operator==(const PressureSnapshot&) const = default;
};

class PressureSystem {
public:
    // 6 x 5 columns of 4 cells (120 cells), and with `soilBlock` a second
    // block of 2 x 5 columns appended as a soil block.
    explicit PressureSystem(bool soilBlock)
        : grid_(soilBlock ? BoxGridShape{.blocks = {{6, 5}, {2, 5}}, .cellsPerColumn = 4}
                          : BoxGridShape{.blocks = {{6, 5}}, .cellsPerColumn = 4}) {
        f_.assign(MaxCeller, 0.0);
        Cf = f_.data();
        ResidualScale[EquationPressure] = 2.0;
        Equation = EquationPressure;
        // The weight of the water with a surface tracking variant, whose
        // levels move by what the top cells gain: the condition then holds.
        F181 = 1;
        F36 = 1;
        if (soilBlock) {
            Blocks[2].soilBlock = 1;
            SlideSubgrid = 1;
        }
    }

    PressureSnapshot finish(int f206) {
        unsigned state = 4711;
        auto next = [&state] {
            state = state * 1103515245u + 12345u;
            return 0.001 + (state >> 8) % 10000 / 1000.0;
        };
        for (int c = 1; c <= NoCells; ++c) {
            Cae[c] = Ccelle[c] ? next() : 0;
            Caw[c] = Ccellw[c] ? next() : 0;
            Can[c] = Ccelln[c] ? next() : 0;
            Cas[c] = Ccells[c] ? next() : 0;
            Cat[c] = Ccellt[c] ? next() : 0;
            Cab[c] = Ccellb[c] ? next() : 0;
            Cap[c] = 0.0;
            Csource[c] = next() - 5.0;
            f_[c] = next() - 5.0;
            Pres[c] = 9810.0 * next();
        }
        F206 = f206;
        finishEquation(pressureFinishing(true));
        return {copyOf(Cap), copyOf(Cab), copyOf(Csource), copyOf(Cf), maxResidual(EquationPressure)};
    }

private:
    BoxGrid grid_;
    Values f_;
};

TEST(TopCellCondition, ChunksOfTheFinishingGiveTheSerialResultBitForBit) {
    struct Case {
        int mode;
        bool soilBlock;
    } cases[] = {{0, false}, {1, false}, {2, false}, {-2, false}, {-3, false},
                 {3, false}, {10, false}, {-3, true}, {4, true}};
    for (const Case& k : cases) {
        CaseDir dir;
        PressureSystem system(k.soilBlock);
        F357 = k.mode;
        F357_2 = k.mode == -2 ? 0.5 : 3.0;
        const PressureSnapshot serial = system.finish(0);
        const std::string name = "mode " + std::to_string(k.mode) + (k.soilBlock ? " with a soil block" : "");
        ASSERT_GT(serial.residual, 0.0) << name;
        EXPECT_EQ(system.finish(1), serial) << name << ", F 206 = 1";
        for (int f206 : {2, 3, 5, 16, 23}) {
            PressureSnapshot chunked = system.finish(f206);
            EXPECT_NEAR(chunked.residual, serial.residual, 1e-12 * serial.residual) << name << ", F 206 = " << f206;
            chunked.residual = serial.residual;
            EXPECT_EQ(chunked, serial) << name << ", F 206 = " << f206;
        }
    }
}

TEST(TopCellCondition, ModeMinus3MovesTheTopSourcesIntoTheCellsBelowAcrossChunks) {
    // 16 chunks of 7 cells cut the columns of 4 cells, so cells below top
    // cells lie in other chunks; every top cell's source arrives once.
    CaseDir dir;
    PressureSystem system(false);
    F357 = -1;
    const PressureSnapshot plain = system.finish(16);
    F357 = -3;
    const PressureSnapshot moved = system.finish(16);
    for (int c = 1; c <= NoCells; ++c) {
        const int above = Ccellt[c];
        const double expected = above != 0 && Ccellt[above] == 0 ? plain.source[c] + plain.source[above] : plain.source[c];
        EXPECT_EQ(moved.source[c], expected) << "cell " << c;
    }
}

// ---------------------------------------------------------------------------
// Cross-section fluxes.

struct CrossSections {
    BoxGrid grid;
    explicit CrossSections(const BoxGridShape& shape) : grid(shape) {
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    }
    int cell(int i, int j, int level = 1) const { return grid.cell(i, j, level); }
};

TEST(CrossSectionFluxes, Mode1ChangesTheEastFluxesByExactlyCOrOneOverC) {
    CaseDir dir;
    // Lines i = 2..6 of 3 columns with 2 cells; the discharge 60 against the
    // line sums 6 q: d = 10 / q.
    CrossSections x({.blocks = {{5, 3}}, .cellsPerColumn = 2});
    requireDischargeGroupLists();
    DischargeGroups[1].discharge = 60.0;
    F360 = 1;
    const double c = 1.1;
    const double q[7] = {0, 0, 4.0, 10.0, 9.5, 20.0, 4.0};  // by line
    const double factor[7] = {0, 0, c, 1.0, 1.0, 1.0 / c, 1.0};  // the last line is never treated
    const double share[3] = {0, 0.5, 1.5};                    // by level
    for (int i = 2; i <= 6; ++i)
        for (int j = 2; j <= 4; ++j)
            for (int level = 1; level <= 2; ++level) Fflux[Csurfe[x.cell(i, j, level)]] = q[i] * share[level];
    correctCrossSectionFluxes(Blocks[1].ifirst, Blocks[1].ilast);
    for (int i = 2; i <= 6; ++i)
        for (int j = 2; j <= 4; ++j)
            for (int level = 1; level <= 2; ++level) {
                const double before = q[i] * share[level];
                const double expected = factor[i] == 1.0 ? before : before * factor[i];
                EXPECT_EQ(Fflux[Csurfe[x.cell(i, j, level)]], expected) << "line " << i << ", level " << level;
            }
}

TEST(CrossSectionFluxes, Modes2And5LimitTheVerticalToHorizontalRatioPerCell) {
    // Line 2 of a block of 2 x 2 single-cell columns: cell A has vertical
    // fluxes 2 + 1 against horizontal 0.5 + 0.5 (ratio 3), cell B the
    // horizontal fluxes 1 and `bWest`.
    struct Case {
        int mode;
        double c;
        double bWest;
        double aVertical, aHorizontal, bVertical, bHorizontal;  // factors on the fluxes
    } cases[] = {
        {2, 1.1, 1.0, 1.1 / 3.0, 1, 1, 1},
        {5, 1.1, 1.0, 1, 3.0 - 1.1 + 1.0, 1, 1},
        {2, 10.0, 1.0, 1, 1, 1, 1},
        {5, 10.0, 1.0, 1, 1, 1, 1},
        {2, 1e-5, 1.0, 0.01, 1, 0.01, 1},  // c / ratio is below 0.01: the factor is 0.01
        // Horizontal fluxes that cancel: the vertical ones shrink to 0.01 in
        // mode 2; mode 5 has no finite factor and leaves them.
        {2, 1.1, -1.0, 1.1 / 3.0, 1, 0.01, 1},
        {5, 1.1, -1.0, 1, 3.0 - 1.1 + 1.0, 1, 1},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        CrossSections x({.blocks = {{2, 2}}, .cellsPerColumn = 1});
        const int a = x.cell(2, 2), b = x.cell(2, 3);
        Fflux[Csurft[a]] = 2.0;
        Fflux[Csurfb[a]] = 1.0;
        Fflux[Csurfe[a]] = Fflux[Csurfw[a]] = 0.5;
        Fflux[Csurft[b]] = Fflux[Csurfb[b]] = 0.25;
        Fflux[Csurfe[b]] = 1.0;
        Fflux[Csurfw[b]] = k.bWest;
        const Values before = Values(Fflux, Fflux + NoSurfaces + 1);
        F360 = k.mode;
        F360_2 = k.c;
        correctCrossSectionFluxes(2, 3);
        const std::string name = "mode " + std::to_string(k.mode) + ", c " + std::to_string(k.c);
        auto check = [&](int f, double factor, const char* face) {
            EXPECT_DOUBLE_EQ(Fflux[f], before[f] * factor) << name << ", " << face;
        };
        check(Csurft[a], k.aVertical, "A top");
        check(Csurfb[a], k.aVertical, "A bottom");
        check(Csurfe[a], k.aHorizontal, "A east");
        check(Csurfw[a], k.aHorizontal, "A west");
        check(Csurft[b], k.bVertical, "B top");
        check(Csurfb[b], k.bVertical, "B bottom");
        check(Csurfe[b], k.bHorizontal, "B east");
        check(Csurfw[b], k.bHorizontal, "B west");
        for (int f = 1; f <= NoSurfaces; ++f) EXPECT_TRUE(std::isfinite(Fflux[f])) << name << ", face " << f;
    }
}

TEST(CrossSectionFluxes, Mode3BalancesEastAndWestOnTheInnerLinesOnly) {
    // A row of six single cells, lines 2..7: line 3 takes its west flux up to
    // its east flux, line 5 its east flux up to its west flux; lines 2, 6 and
    // 7, which would change too, are outside first + 1..last - 2.
    CaseDir dir;
    CrossSections x({.blocks = {{6, 1}}, .cellsPerColumn = 1});
    auto east = [&](int i) -> double& { return Fflux[Csurfe[x.cell(i, 2)]]; };
    double& westEdge = Fflux[Csurfw[x.cell(2, 2)]];
    westEdge = 3.0;
    const double e[8] = {0, 0, 1, 2, 2, 1, 1, 1};
    for (int i = 2; i <= 7; ++i) east(i) = e[i];
    F360 = 3;
    correctCrossSectionFluxes(2, 7);
    EXPECT_EQ(westEdge, 3.0);
    const double expected[8] = {0, 0, 2, 2, 2, 2, 1, 1};
    for (int i = 2; i <= 7; ++i) EXPECT_EQ(east(i), expected[i]) << "east face of line " << i;

    // A zero sum on one side scales nothing and leaves every flux finite.
    for (int i = 2; i <= 7; ++i) east(i) = i == 4 ? 0.0 : 1.0;
    correctCrossSectionFluxes(2, 7);
    for (int i = 2; i <= 7; ++i) EXPECT_EQ(east(i), i == 4 ? 0.0 : 1.0) << "east face of line " << i;
}

TEST(CrossSectionFluxes, Mode4GivesTheUpperCellsAMinimumVelocity) {
    CaseDir dir;
    CrossSections x({.blocks = {{2, 1}}, .cellsPerColumn = 13, .water = 13.0});
    F360 = 4;
    F360_2 = 0.2;
    for (int level = 1; level <= 13; ++level) {
        const int c = x.cell(2, 2, level);
        Fflux[Csurfe[c]] = level == 13 ? 500.0 : 1.0;
        Cxvel[c] = level == 13 ? 0.7 : 0.05;
    }
    correctCrossSectionFluxes(2, 3);
    for (int level = 1; level <= 13; ++level) {
        const int c = x.cell(2, 2, level);
        const double area = Farea[Csurfe[c]];  // 1 m x 1 m
        if (level <= 11) {
            EXPECT_EQ(Fflux[Csurfe[c]], 1.0) << level;
            EXPECT_EQ(Cxvel[c], 0.05) << level;
        } else if (level == 12) {
            EXPECT_DOUBLE_EQ(Fflux[Csurfe[c]], 1000.0 * 0.2 * area);
            EXPECT_EQ(Cxvel[c], 0.2);
        } else {
            EXPECT_EQ(Fflux[Csurfe[c]], 500.0);
            EXPECT_EQ(Cxvel[c], 0.7);
        }
    }
}

// ---------------------------------------------------------------------------
// Wedge cells.

TEST(WedgeCells, TheFacesArePulledTowardsTheCommonFlux) {
    // The centre cell of 3 x 3 single cells, with its own faces and the faces
    // of its neighbours that the codes reach; alpha = 0.8.
    enum Face { n, e, s, w, nE, eN, wN, nW, sW, wS, eS, sE, FaceCount };
    const double start[FaceCount] = {3, 1, 2, 4, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5};
    struct Case {
        int code;
        int f235, f164;
        std::map<Face, double> changed;  // every other face keeps its flux
    } cases[] = {
        {1, 9, 0, {{n, 1.4}, {e, -0.6}}},
        {2, 9, 0, {{n, 3.4}, {w, 3.6}}},
        {3, 9, 0, {{s, -0.4}, {w, 1.6}}},
        {4, 9, 0, {{s, 1.6}, {e, 1.4}}},
        {4, 8, 0, {{s, 1.6}, {e, 1.4}}},
        {5, 9, 0, {{n, 0.99996}, {e, -0.19996}, {nE, -0.29996}}},
        {13, 9, 0, {{eN, 0.7}, {n, 1.0}, {nE, -0.3}, {e, -0.2}}},
        {16, 9, 0, {{nW, 3.1}, {wN, 2.9}, {n, -1.8}, {w, -1.6}}},
        {22, 9, 0, {{sE, 7.1}, {eS, 6.9}, {e, -5.4}, {s, -5.2}}},
        // The codes reaching into the neighbours need F 235 above 8 and F 164
        // at most 19.
        {5, 8, 0, {}},
        {13, 9, 20, {}},
        {0, 9, 0, {}},
        {6, 9, 0, {}},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 1});
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 100.0 + f;
        const int c = grid.cell(3, 3, 1);
        const int faces[FaceCount] = {Csurfn[c],           Csurfe[c],           Csurfs[c],           Csurfw[c],
                                      Csurfn[Ccelle[c]],   Csurfe[Ccelln[c]],   Csurfw[Ccelln[c]],   Csurfn[Ccellw[c]],
                                      Csurfs[Ccellw[c]],   Csurfw[Ccells[c]],   Csurfe[Ccells[c]],   Csurfs[Ccelle[c]]};
        for (int k2 = 0; k2 < FaceCount; ++k2) Fflux[faces[k2]] = start[k2];
        const Values before(Fflux, Fflux + NoSurfaces + 1);
        Ctrekant[c] = k.code;
        F235 = k.f235;
        F164 = k.f164;
        adjustSpecialSurfaceFluxes(1, NoCells);
        Values expected = before;
        for (auto [face, value] : k.changed) expected[faces[face]] = value;
        for (int f = 1; f <= NoSurfaces; ++f)
            EXPECT_NEAR(Fflux[f], expected[f], 1e-12) << "code " << k.code << ", F 235 " << k.f235 << ", face " << f;
    }
}

// ---------------------------------------------------------------------------
// Corner columns.

// A block of 5 x 5 columns of 2 cells (interior columns i, j = 3..5); column
// (4, 4) loses its neighbours on two sides.
struct Corner {
    BoxGrid grid{{.blocks = {{5, 5}}, .cellsPerColumn = 2}};
    Corner(BoxSide a, BoxSide b) {
        unlinkColumnSide(grid, 4, 4, a);
        unlinkColumnSide(grid, 4, 4, b);
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.01 * f;
    }
    int cell(int i, int j, int level) const { return grid.cell(i, j, level); }
};

int* facesOf(BoxSide side) {
    switch (side) {
        case BoxSide::East: return Csurfe;
        case BoxSide::West: return Csurfw;
        case BoxSide::North: return Csurfn;
        default: return Csurfs;
    }
}

TEST(CornerColumns, TheFluxThroughACornerIsMadeEqualOnBothOpenSides) {
    // The same corner flow in the four orientations: 4 in through one open
    // side (1 and 3 in the two cells), 2 out through the other (2 and 0);
    // fluxes count positive towards east and north. With g = 0.9 x 3 the
    // sides carry 0.1 of their old flux and g / 2 per cell of equal area.
    struct Case {
        BoxSide missing1, missing2, inSide, outSide;
        double inSign, outSign;  // the sign of an inflow / outflow on that side
    } cases[] = {
        {BoxSide::East, BoxSide::South, BoxSide::West, BoxSide::North, +1, +1},
        {BoxSide::West, BoxSide::South, BoxSide::East, BoxSide::North, -1, +1},
        {BoxSide::East, BoxSide::North, BoxSide::West, BoxSide::South, +1, -1},
        {BoxSide::West, BoxSide::North, BoxSide::East, BoxSide::South, -1, -1},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        Corner corner(k.missing1, k.missing2);
        const int c1 = corner.cell(4, 4, 1), c2 = corner.cell(4, 4, 2);
        int* in = facesOf(k.inSide);
        int* out = facesOf(k.outSide);
        Fflux[in[c1]] = 1.0 * k.inSign;
        Fflux[in[c2]] = 3.0 * k.inSign;
        Fflux[out[c1]] = 2.0 * k.outSign;
        Fflux[out[c2]] = 0.0;
        Values expected(Fflux, Fflux + NoSurfaces + 1);
        expected[in[c1]] = 1.45 * k.inSign;
        expected[in[c2]] = 1.65 * k.inSign;
        expected[out[c1]] = 1.55 * k.outSign;
        expected[out[c2]] = 1.35 * k.outSign;
        smoothColumnFluxes(1, NoCells);
        for (int f = 1; f <= NoSurfaces; ++f) EXPECT_NEAR(Fflux[f], expected[f], 1e-12) << "face " << f;
        // In and out now differ by a tenth of what they did.
        const double inflow = k.inSign * (Fflux[in[c1]] + Fflux[in[c2]]);
        const double outflow = k.outSign * (Fflux[out[c1]] + Fflux[out[c2]]);
        EXPECT_NEAR(inflow - outflow, 0.1 * (4.0 - 2.0), 1e-12);
    }
}

TEST(CornerColumns, TheCornerColumnTakesTheMeanPressureOfItsTwoNeighbourColumns) {
    struct Case {
        BoxSide missing1, missing2;
        int i1, j1, i2, j2;  // the two neighbouring columns
    } cases[] = {
        {BoxSide::East, BoxSide::South, 4, 5, 3, 4},
        {BoxSide::North, BoxSide::West, 5, 4, 4, 3},
        {BoxSide::South, BoxSide::West, 5, 4, 4, 5},
        {BoxSide::East, BoxSide::North, 4, 3, 3, 4},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        Corner corner(k.missing1, k.missing2);
        auto pressureOf = [](int i, int j, int level) { return 100.0 * i + 10.0 * j + level; };
        for (int i = 2; i <= 6; ++i)
            for (int j = 2; j <= 6; ++j)
                for (int level = 1; level <= 2; ++level) Pres[corner.cell(i, j, level)] = pressureOf(i, j, level);
        averageColumnPressure(0, 0);
        const double expected = 0.5 * (pressureOf(k.i1, k.j1, 1) + pressureOf(k.i1, k.j1, 2)) / 2 +
                                0.5 * (pressureOf(k.i2, k.j2, 1) + pressureOf(k.i2, k.j2, 2)) / 2;
        for (int i = 2; i <= 6; ++i)
            for (int j = 2; j <= 6; ++j)
                for (int level = 1; level <= 2; ++level) {
                    const double want = i == 4 && j == 4 ? expected : pressureOf(i, j, level);
                    EXPECT_DOUBLE_EQ(Pres[corner.cell(i, j, level)], want) << i << ", " << j << ", " << level;
                }
    }
}

TEST(CornerColumns, OuterColumnsOtherBlocksAndNegativeNeighboursAreLeftAlone) {
    CaseDir dir;
    // Block 1 of 5 x 5 columns and a second block of 5 x 3 above it in j. The
    // outer columns of block 1 and all of block 2 have corners of their own.
    BoxGrid grid({.blocks = {{5, 5}, {5, 3}}, .cellsPerColumn = 2});
    unlinkColumnSide(grid, 4, 9, BoxSide::East);  // an interior corner of block 2
    unlinkColumnSide(grid, 4, 9, BoxSide::South);
    unlinkColumnSide(grid, 3, 3, BoxSide::East);
    for (int level = 1; level <= 2; ++level) Ccells[grid.cell(3, 3, level)] = -1;
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.01 * f;
    for (int c = 1; c <= NoCells; ++c) Pres[c] = c;
    const Values flux(Fflux, Fflux + NoSurfaces + 1), pressure = copyOf(Pres);
    smoothColumnFluxes(1, NoCells);
    averageColumnPressure(1, NoCells);
    EXPECT_EQ(Values(Fflux, Fflux + NoSurfaces + 1), flux);
    EXPECT_EQ(copyOf(Pres), pressure);
}

// ---------------------------------------------------------------------------
// Blocked velocities of a soil block.

struct SoilState {
    std::vector<int> state;
    Values ratio, thixo;
    std::vector<int> bedcell;
    SoilState() {
        state.assign(MaxCeller, 0);
        ratio.assign(MaxCeller, 0.0);
        thixo.assign(MaxCeller, 0.0);
        bedcell.assign(MaxCeller, 0);
        CslideState = state.data();
        CslideRatio = ratio.data();
        Bthixo = thixo.data();
        Cbedcell = bedcell.data();
    }
};

TEST(BlockedVelocities, EachModeStopsTheSoilThatMustNotMove) {
    // Three blocks of 3 x 1 columns of 2 cells (6 cells each). The soil block
    // is block 1, else block 2; a soil block 3 is not looked at. In every
    // soil cell: state and ratio below, and a failure level per column.
    const int stateOf[6] = {0, 1, 2, 0, 1, -1};
    const double ratioOf[6] = {-0.5, 0.5, 1.5, 0.8, 2.0, 0.9};
    struct Case {
        int mode;
        Values factor;  // on U, V and W of the soil cells, in cell order
    } cases[] = {
        {1, {0, 1, 1, 0, 1, 0}},
        {2, {0, 1, 1, 1, 1, 1}},
        {3, {0, 0, 1, 0, 1, 0}},
        {4, {-0.5, 0.5, 1, 0.8, 1, 0.9}},
        {6, {0, 1, 0, 0, 0, 1}},
        {7, {0, 1, 0, 1, 0, 1}},
        {8, {1, 1, 1, 1, 1, 1}},
    };
    for (int soil : {1, 2, 3}) {
        for (const Case& k : cases) {
            CaseDir dir;
            BoxGrid grid({.blocks = {{3, 1}, {3, 1}, {3, 1}}, .cellsPerColumn = 2});
            SoilState arrays;
            NoBedCells = 9;
            Blocks[soil].soilBlock = 1;
            F289_4 = k.mode;
            for (int c = 1; c <= NoCells; ++c) {
                Cxvel[c] = 2.0;
                Cyvel[c] = -3.0;
                Czvel[c] = 4.0;
                const int column = (c + 1) / 2;
                arrays.bedcell[c] = column;
                // Above both cell centres (0.75, 2.25) in the second column
                // of each block, between them elsewhere.
                arrays.thixo[column] = column % 3 == 2 ? 2.5 : 1.2;
            }
            const int first = Blocks[soil].cellstart;
            for (int n = 0; n < 6; ++n) {
                arrays.state[first + n] = stateOf[n];
                arrays.ratio[first + n] = ratioOf[n];
            }
            zeroBlockedVelocities();
            for (int c = 1; c <= NoCells; ++c) {
                const bool treated = soil != 3 && c >= first && c < first + 6;
                const double a = treated ? k.factor[c - first] : 1.0;
                const std::string where = "soil block " + std::to_string(soil) + ", mode " + std::to_string(k.mode) +
                                          ", cell " + std::to_string(c);
                EXPECT_DOUBLE_EQ(Cxvel[c], 2.0 * a) << where;
                EXPECT_DOUBLE_EQ(Cyvel[c], -3.0 * a) << where;
                EXPECT_DOUBLE_EQ(Czvel[c], 4.0 * a) << where;
            }
        }
    }
}

TEST(BlockedVelocities, Mode5TakesTheSmallestRatioUpstreamAndAcross) {
    // The centre of 3 x 3 single cells (own ratio 0.9; east 0.5, west 0.7,
    // south 0.95, north 0.8): upstream is west for a positive west-face flux,
    // east for a negative one, neither for none.
    struct Case {
        double westFlux, a;
    } cases[] = {{+1.0, 0.7}, {-1.0, 0.5}, {0.0, 0.8}};
    for (const Case& k : cases) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 1});
        SoilState arrays;
        Blocks[1].soilBlock = 1;
        F289_4 = 5;
        for (int c = 1; c <= NoCells; ++c) {
            arrays.ratio[c] = 5.0;
            Cxvel[c] = Cyvel[c] = Czvel[c] = 1.0;
        }
        const int c = grid.cell(3, 3, 1);
        arrays.ratio[c] = 0.9;
        arrays.ratio[Ccelle[c]] = 0.5;
        arrays.ratio[Ccellw[c]] = 0.7;
        arrays.ratio[Ccells[c]] = 0.95;
        arrays.ratio[Ccelln[c]] = 0.8;
        Fflux[Csurfw[c]] = k.westFlux;
        zeroBlockedVelocities();
        const double a4 = k.a * k.a * k.a * k.a;
        EXPECT_DOUBLE_EQ(Cxvel[c], a4) << k.westFlux;
        EXPECT_DOUBLE_EQ(Cyvel[c], a4) << k.westFlux;
        EXPECT_DOUBLE_EQ(Czvel[c], a4) << k.westFlux;
    }
}

}  // namespace
