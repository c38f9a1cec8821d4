// The level equations the surface computation assembles itself (F 36 4, 21,
// 7, 8 and 9): the centre row of a 3 x 3 basin against hand values for the
// options, the rows that fix the datum, the agreement with the assembled
// equations of the solver stage, still water, and the explicit update of
// F 323 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/sediment/sediment.h"
#include "engine/setup/run/option_checks.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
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
#include "engine/surface/neighbour_equations.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_equations.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/sloped_channel.h"
#include "tests/support/surface_basin.h"

namespace {

int topCell(int c) {
    while (Ccellt[c] > 0) c = Ccellt[c];
    return c;
}
double top(int c) { return Cz[c] + Ckdist[c]; }
int bed(int i, int j) { return static_cast<int>(zval[i][j][0]); }

constexpr double Pi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// The centre row of a 3 x 3 basin by hand.
//
// Flat bed, water 3 m deep, unit columns; the flow runs at 15 degrees to the
// x axis everywhere with the Froude number `fr`; the pressure is hydrostatic
// plus px x + py y, and the centre column carries `bump` Pa more. The centre
// column's four side neighbours lie 1 m away (w, s, e, n), its diagonals
// sqrt(2) m.
struct Centre {
    SurfaceBasin basin{3, 3};
    DiagonalCoefficients diagonals;
    static constexpr double px = 98.1, py = -49.05, bump = 29.43, depth = 3.0;
    double fr;
    double speed;
    explicit Centre(double froude) : fr(froude), speed(froude * std::sqrt(9.81 * depth)) {
        const int centreBed = bed(3, 3);
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = speed * std::cos(Pi / 12.0);
            Cyvel[c] = speed * std::sin(Pi / 12.0);
            Pres[c] = 9810.0 * (depth - Cz[c]) + px * Cx[c] + py * Cy[c];
        }
        for (int c = centreBed; c > 0; c = Ccellt[c]) Pres[c] += bump;
        computeColumnHydraulics(Blocks[1].firstbedcell, Blocks[1].lastbedcell);
        GlobZRef = 3.0;
        F17 = 10.0;
        F36 = 4;
    }
    int b() const { return bed(3, 3); }
};

// The direction cosines of the flow towards the neighbours, in the order w,
// s, e, n.
const double SideCosine[4] = {-std::cos(Pi / 12.0), -std::sin(Pi / 12.0), std::cos(Pi / 12.0), std::sin(Pi / 12.0)};
// Plan offsets (centre minus neighbour) of w, s, e, n.
const double SideDx[4] = {1.0, 0.0, -1.0, 0.0}, SideDy[4] = {0.0, 1.0, 0.0, -1.0};

// The weight of a neighbour for F 36 other than 7, F 278 0: flow away from
// it in supercritical flow, towards it in subcritical flow.
double weight(double a, double f) {
    double w = 0.0;
    if (f > 1.0 && a < 0.0) w = (a > -0.2 ? 5.0 * a * a : -a) * f;
    if (f < 1.0 && a > 0.0) w = (a < 0.1 ? 10.0 * a * a : a) / f + 0.03;
    return w + F406;
}

struct Row {
    double cap, source;
};

// The four-neighbour correction row of the centre by hand; `adjust` changes
// the slope of side k (its cosine a) before it is weighted.
template <class Adjust>
Row handRow4(double fr, Adjust adjust) {
    Row r{1e-20, 0.0};
    for (int k = 0; k < 4; ++k) {
        const double a = fr > 0.0 ? SideCosine[k] : 0.0;
        const double s = adjust(k, a, (Centre::px * SideDx[k] + Centre::py * SideDy[k] + Centre::bump) / 9810.0);
        const double w = weight(a, fr);
        r.cap += w;
        r.source += s * w;
    }
    return r;
}
Row handRow4(double fr) {
    return handRow4(fr, [](int, double, double s) { return s; });
}

// The critical depth's exponent is written 0.666666666667 in the engine:
// 1e-10 relative.
void expectRow(const Row& expected, int b, const std::string& what) {
    EXPECT_NEAR(Cap[b], expected.cap, 1e-10 * std::fabs(expected.cap) + 1e-15) << what;
    EXPECT_NEAR(Csource[b], expected.source, 1e-10 * std::fabs(expected.source) + 1e-15) << what;
}

// The options of the four-neighbour rows, each on the centre row.
TEST(NeighbourEquations, FourNeighbourOptionsMatchHandValues) {
    const double fr = 1.5;
    // The critical depth of a level bed at Froude number 1.5: h Fr^(2/3).
    const double bound = Centre::depth * std::pow(fr, 2.0 / 3.0) - Centre::depth;
    ASSERT_NEAR(bound, 0.931, 0.001);
    struct Case {
        const char* name;
        double fr;
        void (*set)();
        Row (*expected)(double fr, double bound);
    };
    const Case cases[] = {
        {"plain, subcritical", 0.5, [] {}, [](double f, double) { return handRow4(f); }},
        {"plain, supercritical with F 406", 1.5, [] { F406 = 0.1; }, [](double f, double) { return handRow4(f); }},
        // The bound acts on the sides the flow runs away from (w and s) only.
        {"F 246 1", 1.5, [] { F406 = 0.1; F246 = 1; },
         [](double f, double hb) {
             return handRow4(f, [hb](int, double a, double s) { return a < 0.0 ? std::max(s, hb) : s; });
         }},
        {"F 246 2", 1.5, [] { F406 = 0.1; F246 = 2; },
         [](double f, double hb) { return handRow4(f, [hb](int, double, double s) { return std::max(s, hb); }); }},
        // w runs away steeply (a = -0.97), s gently (a = -0.26).
        {"F 246 5", 1.5, [] { F406 = 0.1; F246 = 5; },
         [](double f, double hb) {
             return handRow4(f, [hb](int, double a, double s) {
                 const double m = std::max(s, hb);
                 if (a < -0.4) return m;
                 return a < 0.0 ? s + 2.5 * (s - m) * a : s;
             });
         }},
        // All corners 3 m deep: 3 / 1.5 - 1.5 = 0.5 of every slope.
        {"F 427 1", 0.5, [] { F427 = 1; F94 = 1.5; },
         [](double f, double) { return handRow4(f, [](int, double, double s) { return 0.5 * s; }); }},
        // The west neighbour had no cells before the last regeneration.
        {"F 427 2", 0.5, [] {
             F427 = 2;
             oldbottomcell[2][3] = 0;
             oldbottomcell[4][3] = oldbottomcell[3][2] = oldbottomcell[3][4] = 1;
         },
         [](double f, double) { return handRow4(f, [](int k, double, double s) { return k == 0 ? 0.0 : s; }); }},
        // The centre has all four side neighbours: nothing changes there.
        {"F 427 6", 0.5, [] { F427 = 6; }, [](double f, double) { return handRow4(f); }},
        {"F 322 1", 0.5, [] { F322 = 1; },
         [](double f, double) { Row r = handRow4(f); r.cap += f; return r; }},
        {"F 322 4", 0.5, [] { F322 = 4; },
         [](double f, double) { Row r = handRow4(f); r.cap += 4.0 * f; return r; }},
        {"F 322 5", 0.5, [] { F322 = 5; },
         [](double f, double) { Row r = handRow4(f); r.cap += 1.0; return r; }},
        // At rest every weight is F 406's 0.001: the diagonal 0.004 is
        // raised to 1 by F 246 value 2 = 2, 4 and 5.
        {"F 246 value 2 = 2", 0.0, [] { F406 = 0.001; F246_2 = 2; },
         [](double f, double) { Row r = handRow4(f); r.cap = 1.0; return r; }},
        {"F 246 value 2 = 4", 0.0, [] { F406 = 0.001; F246_2 = 4; },
         [](double, double) { return Row{1.0, -Centre::depth}; }},
        {"F 246 value 2 = 5", 0.0, [] { F406 = 0.001; F246_2 = 5; }, [](double, double) { return Row{1.0, 0.0}; }},
    };
    for (const Case& c : cases) {
        Centre centre(c.fr);
        c.set();
        assembleNeighbourRows4();
        expectRow(c.expected(c.fr, bound), centre.b(), c.name);
        if (F427 == 6) {
            // A corner column lacks two side neighbours: no slope reaches it.
            EXPECT_EQ(Csource[bed(2, 2)], 0.0);
            EXPECT_GT(Cap[bed(2, 2)], 0.0);
        }
    }
}

// The eight neighbours of the centre in the order n, nw, w, sw, s, se, e, ne:
// plan offsets (neighbour minus centre) and the coefficient arrays.
const int EightDx[8] = {0, -1, -1, -1, 0, 1, 1, 1}, EightDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
double* eightArray(int k) {
    double* const arrays[8] = {Can, Cann, Caw, Caww, Cas, Cass, Cae, Caee};
    return arrays[k];
}

// The eight-neighbour row of the centre for F 36 7 and 9 by hand: the
// direction of the summed velocities is the flow's, the head difference is
// that of the pressures (the levels are flat), diagonal weights times F 428
// when it is given.
Row handRow79(double fr, double diagonalFactor, double w[8]) {
    Row r{1e-20, 0.0};
    for (int k = 0; k < 8; ++k) {
        const double d = std::hypot(EightDx[k], EightDy[k]);
        const double a = (std::cos(Pi / 12.0) * EightDx[k] + std::sin(Pi / 12.0) * EightDy[k]) / d;
        // F 36 7 scales the subcritical weight by 4 - 4 F below F 0.75, which
        // is 1 / F at F 0.5: both forms give the same weights here.
        w[k] = weight(a, fr) * (k % 2 == 1 ? diagonalFactor : 1.0);
        const double s = 0.000101937 * (Centre::bump - Centre::px * EightDx[k] - Centre::py * EightDy[k]);
        r.cap += w[k];
        r.source += s * w[k];
    }
    return r;
}

TEST(NeighbourEquations, EightNeighbourRowsMatchHandValues) {
    struct Case {
        const char* name;
        int f36;
        double f428;
    };
    for (const Case& c : {Case{"F 36 7", 7, -1.0}, Case{"F 36 7, F 428 0", 7, 0.0}, Case{"F 36 7, F 428 0.5", 7, 0.5},
                          Case{"F 36 9", 9, -1.0}}) {
        Centre centre(0.5);
        F36 = c.f36;
        F428 = c.f428;
        assembleNeighbourRows79();
        double w[8];
        const Row expected = handRow79(0.5, c.f428 > -0.1 ? c.f428 : 1.0, w);
        expectRow(expected, centre.b(), c.name);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(eightArray(k)[centre.b()], c.f36 == 9 ? 0.0 : w[k], 1e-12) << c.name << ", neighbour " << k;
        if (c.f428 == 0.0) {
            EXPECT_GT(Cae[centre.b()], 1.0);  // the sides stay coupled
        }
    }
}

// The start-up notes of F 246 (the depth-bound rule, value 1) and F 431 (the
// depth weight) say "changes nothing" exactly where the rows the algorithm
// assembles come out the same with and without the value: measured on the
// supercritical centre (Froude 1.5), where every bound and weight has a
// neighbour to act on, so that a value read but idle here would show.
TEST(NeighbourEquations, TheDepthRuleNotesSayInertWhereTheRowsStayTheSame) {
    struct Case {
        int f36, f246, f431;
    };
    const Case cases[] = {
        {4, 2, 0}, {4, 8, 0}, {4, 9, 0}, {4, 100, 0}, {7, 2, 0}, {7, 5, 0}, {9, 2, 0},
        {8, 2, 0}, {21, 1, 0}, {4, 0, 1}, {4, 0, 3}, {7, 0, 1}, {21, 0, 1},
    };
    // Every coefficient of every row the algorithm assembles.
    auto rows = [](int f36) {
        switch (f36) {
            case 4: assembleNeighbourRows4(); break;
            case 8: assembleNeighbourRows8(); break;
            case 21: assembleNeighbourRows21(); break;
            default: assembleNeighbourRows79(); break;
        }
        std::vector<double> all;
        for (const double* a : {Cap, Csource, Caw, Cae, Cas, Can, Caww, Caee, Cass, Cann})
            all.insert(all.end(), a, a + NoCells + 1);
        return all;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "F 36 " << c.f36 << ", F 246 " << c.f246 << ", F 431 " << c.f431);
        Centre centre(1.5);
        F36 = c.f36;
        F406 = 0.1;
        // The eight-neighbour rows take their bound from value 3 (-1: the
        // column's own depth in supercritical flow; at 0 it is the bed), the
        // four-neighbour rows the critical depth of law 0.
        F246_3 = c.f36 == 7 || c.f36 == 9 ? -1 : 0;
        const std::vector<double> plain = rows(c.f36);
        F246 = c.f246;
        F431 = c.f431;
        const bool same = rows(c.f36) == plain;
        ASSERT_TRUE(zididoStartFresh());
        noteInertOptions(RunStart::WaterFlow);
        // The basin's case directory is the working directory.
        const std::string log = centre.basin.dir.read("zidido");
        const std::string note = c.f246 ? "Note: F 246 " + std::to_string(c.f246) + " "
                                         : "Note: F 431 " + std::to_string(c.f431) + " changes nothing";
        EXPECT_EQ(log.find(note) != std::string::npos, same) << log;
        EXPECT_EQ(log.find("changes nothing") != std::string::npos, same) << log;
    }
}

// ---------------------------------------------------------------------------
// The reference rows.

// A 6 x 4 basin whose surface falls along x with a flow towards +x and a
// pressure that is not hydrostatic; the datum lies 0.25 m above the reference
// column's top. The outflow group is the east faces of the last column line.
struct Sloped {
    SurfaceBasin basin{6, 4, [](double x, double y) { return 0.2 * std::sin(x) + 0.05 * y; },
                       [](double x, double) { return 3.0 - 0.01 * x; }};
    DiagonalCoefficients diagonals;
    Sloped() {
        for (int c = 1; c <= NoCells; ++c) {
            Pres[c] = 9810.0 * (3.1 - Cz[c]) + 30.0 * Cx[c] - 20.0 * Cy[c];
            Cxvel[c] = 0.5;
            Cyvel[c] = 0.1;
            if (Csurfw[c] > 0) Fflux[Csurfw[c]] = 1000.0 * 0.5 * Farea[Csurfw[c]];
            if (Csurfs[c] > 0) Fflux[Csurfs[c]] = 1000.0 * 0.1 * Farea[Csurfs[c]];
        }
        computeColumnHydraulics(Blocks[1].firstbedcell, Blocks[1].lastbedcell);
        GlobZRef = top(topCell(bed(iPres, jPres))) + 0.25;
        F17 = 10.0;
        requireDischargeGroupLists();
        DischargeGroup& group = DischargeGroups[3];
        group.type = 0;
        group.surfno = 0;
        for (int j = jPres; j <= jPres + 3; ++j) group.surf[group.surfno++] = Csurfe[bed(iPres, j)];
    }
};

// The solved change at the reference column is the datum minus its top, for
// F 36 4, 7 and 8; with F 36 21 and the outlet group fixed, the outlet
// columns' levels are the datum. Without that group 21 held no row at all:
// the levels kept whatever datum they started with, and the outlet level of
// a level series was never taken. It now holds the reference column at the
// datum and the other columns of its outflow group at the datum plus their
// pressure head over the reference column's, as 4 holds them.
TEST(NeighbourEquations, ReferenceRowsHoldTheDatum) {
    for (int f36 : {4, 7, 8, 21, -21}) {
        SCOPED_TRACE("F 36 " + std::to_string(std::abs(f36)) + (f36 == -21 ? " without G 6 value 3" : ""));
        Sloped basin;
        F36 = std::abs(f36);
        if (f36 == 21) G6_3 = 3;
        if (f36 == 4) assembleNeighbourRows4();
        if (f36 == 7) assembleNeighbourRows79();
        if (f36 == 8) assembleNeighbourRows8();
        if (F36 == 21) assembleNeighbourRows21();
        solveSurfaceBlock(F36 == 4 || F36 == 21 ? 4 : 8);
        const int b = bed(iPres, jPres);
        if (f36 == 21) {
            for (int j = jPres; j <= jPres + 3; ++j) EXPECT_NEAR(Cf[bed(iPres, j)], GlobZRef, 1e-12 * GlobZRef) << j;
            // Elsewhere the level is solved, not fixed.
            EXPECT_LT(Cap[bed(3, 3)], 1e10);
        } else if (f36 == -21) {
            const int reference = topCell(b);
            for (int j = jPres; j <= jPres + 3; ++j) {
                const double level = GlobZRef + (Pres[topCell(bed(iPres, j))] - Pres[reference]) / 9810.0;
                EXPECT_NEAR(Cf[bed(iPres, j)], level, 1e-9) << j;
            }
            EXPECT_NEAR(Cf[b], GlobZRef, 1e-12 * GlobZRef);
            EXPECT_LT(Cap[bed(iPres - 1, jPres + 1)], 1e10);
        } else {
            const double expected = GlobZRef - top(topCell(b));
            EXPECT_NEAR(Cf[b], expected, 1e-12 * std::fabs(expected)) << "F 36 " << f36;
        }
    }
}

// F 36 9 solves each column from its own row: the other columns of the
// outflow group that holds the reference column are held with it, each at
// the datum plus its top cell's pressure head over the reference column's
// (left to their own rows, they stood 1.6 cm above the datum on a long
// channel). Their solved change reaches that level; a column upstream is
// not held.
TEST(NeighbourEquations, TheOwnRowEquationHoldsTheOutflowColumnsBesideTheReference) {
    Sloped basin;
    F36 = 9;
    assembleNeighbourRows79();
    solveSurfaceBlock(8);
    const int reference = topCell(bed(iPres, jPres));
    for (int j = jPres; j <= jPres + 3; ++j) {
        const int t = topCell(bed(iPres, j));
        const double level = GlobZRef + (Pres[t] - Pres[reference]) / 9810.0;
        EXPECT_NEAR(top(t) + Cf[bed(iPres, j)], level, 1e-9) << j;
    }
    EXPECT_LT(Cap[bed(iPres - 1, jPres + 1)], 1e10);
}

// The four-neighbour equations with their start values from the pressure of
// each cross-section (F 343 4) or from the backwater levels (F 343 30), and
// the eight-neighbour ones with the upwind update (F 282), the edge raise
// (F 229) and the kept column values (F 271 3): each path solves and moves
// the levels, which stay finite, and F 271 3 keeps each column's change.
TEST(NeighbourEquations, TheOptionalStepsAroundTheSolveRun) {
    struct Case {
        const char* name;
        int f36;
        void (*set)();
    };
    const Case cases[] = {
        {"F 36 4, F 343 4", 4, [] { F343 = 4; }},
        {"F 36 4, F 343 30", 4, [] { F343 = 30; }},
        {"F 36 7, F 282 1, F 229 1", 7, [] { F282 = 1; F229 = 1; }},
        {"F 36 9, F 271 3", 9, [] { F271 = 3; }},
        // The upwind update takes a change: handed the level, it lifted
        // every point by its whole level times the relaxation.
        {"F 36 9, F 282 1", 9, [] { F282 = 1; }},
    };
    for (const Case& c : cases) {
        Sloped basin;
        std::vector<double> kept(NoBedCells + 1, -7.0);
        Blevel = kept.data();
        F36 = c.f36;
        c.set();
        std::vector<double> before;
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 5; ++j) before.push_back(SurfaceBasin::level(i, j));
        EXPECT_TRUE(moveLevelsByNeighbourEquations()) << c.name;
        EXPECT_EQ(ErrorBreak.load(), 0) << c.name;
        bool moved = false;
        size_t k = 0;
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 5; ++j, ++k) {
                ASSERT_TRUE(std::isfinite(SurfaceBasin::level(i, j))) << c.name;
                moved = moved || std::fabs(SurfaceBasin::level(i, j) - before[k]) > 1e-6;
                EXPECT_LT(std::fabs(SurfaceBasin::level(i, j) - before[k]), 0.5) << c.name << " " << i << " " << j;
            }
        EXPECT_TRUE(moved) << c.name;
        if (F271 == 3) {
            const int b = bed(4, 3);
            EXPECT_EQ(kept[Cbedcell[b]], Cf[b]);
            // A change of level, which the continuity defect reads as the
            // water the column stored since the last update; the level itself
            // (some 3 m here) was read as 3 m of water stored in one interval.
            EXPECT_LT(std::fabs(Cf[b]), 0.5);
        }
        Blevel = nullptr;
    }
}

// The corner-level equation solves for levels; the update carries the change
// from each column's start, so a surface at the datum is where it stays even
// with every point weighted fully (without that every point would rise by
// its own level).
TEST(NeighbourEquations, TheCornerLevelEquationMovesByTheChange) {
    Sloped basin;
    F36 = 21;
    G6_3 = 3;
    G6_4 = 1.0;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = 0.0;
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 5; ++j) zval[i][j][znumber] = zval[i][j][znumber + 1] = GlobZRef;
    ASSERT_TRUE(moveLevelsByNeighbourEquations());
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 5; ++j) EXPECT_NEAR(SurfaceBasin::level(i, j), GlobZRef, 1e-9) << i << " " << j;
}

// ---------------------------------------------------------------------------
// F 323 2: the explicit update with the wet check.

// A mean top-cell pressure 9810 Pa above the datum's raises a point at the
// datum level by 0.1 m; points whose top cells are at the datum's pressure
// keep their level. One column carries 4 x 9810 Pa: its four corners see a
// quarter of it each, which is 9810 Pa on average.
TEST(NeighbourEquations, TheWetUpstreamUpdateRaisesByATenthOfTheHead) {
    SurfaceBasin basin;
    F323 = 2;
    F1 = 'P';
    GlobZRef = 3.0;
    GlobPresRef = 0.0;
    for (int c = 1; c <= NoCells; ++c) Pres[c] = 0.0;
    for (int c = bed(4, 3); c > 0; c = Ccellt[c]) Pres[c] = 4.0 * 9810.0;
    surface3();
    ASSERT_EQ(ErrorBreak.load(), 0);
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 5; ++j) {
            const bool corner = (i == 3 || i == 4) && (j == 2 || j == 3);
            EXPECT_NEAR(SurfaceBasin::level(i, j), corner ? 3.1 : 3.0, 1e-12) << i << " " << j;
        }
    EXPECT_EQ(ReinitFlow, 1);
    EXPECT_EQ(routineText(), "End Surface ");
    EXPECT_EQ(basin.logCount("Surface genereation time: "), 1);
}

// Still water, with the pressures taken relative to the top cells of the
// outlet group (G 6 value 3 and F 416 2) or as they are: five surface
// computations under F 323 2 leave the level flat. The top cells carry their
// hydrostatic half height; the update measures it from the datum's, so it
// does not lift the surface by a tenth of it on every call.
TEST(NeighbourEquations, TheWetUpstreamUpdateKeepsStillWater) {
    for (const int f416 : {2, 0}) {
        SurfaceBasin basin;
        F323 = 2;
        F416 = f416;
        requireDischargeGroupLists();
        DischargeGroup& group = DischargeGroups[2];
        group.type = 0;
        group.surfno = 0;
        group.discharge = 0.0;
        for (int j = 2; j <= 5; ++j) group.surf[group.surfno++] = Csurfe[topCell(bed(7, j))];
        G6_3 = 2;
        for (int round = 0; round < 5; ++round) {
            for (int c = 1; c <= NoCells; ++c) Pres[c] = 9810.0 * (3.0 - Cz[c]);
            surface();
            ASSERT_EQ(ErrorBreak.load(), 0);
        }
        EXPECT_EQ(SurfaceUpdateCount, 5);
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 5; ++j) EXPECT_NEAR(SurfaceBasin::level(i, j), 3.0, 1e-6) << i << " " << j;
    }
}

// A dry reference column, or a dry second column (without a second reference
// the middle of the first line of block 1, column (2, 5 / 2)), ends the
// process with -1 and the message, before any level moves.
TEST(NeighbourEquations, ADryColumnEndsTheWetUpstreamUpdate) {
    struct Case {
        int i, j;
    };
    for (const Case& c : {Case{-1, -1}, Case{2, 2}}) {
        SurfaceBasin basin;
        F323 = 2;
        iPres2 = 0;
        const int i = c.i < 0 ? iPres : c.i, j = c.j < 0 ? jPres : c.j;
        zval[i][j][0] = 0.0;
        for (int cell = 1; cell <= NoCells; ++cell) Pres[cell] = 9810.0;
        EXPECT_EXIT(surface3(), testing::ExitedWithCode(shellExitCode(-1)), "");
        EXPECT_EQ(basin.logCount("Error, dry upstream/downstream surface3"), 1) << i << " " << j;
        EXPECT_EQ(SurfaceBasin::level(4, 3), 3.0);
    }
}

// ---------------------------------------------------------------------------
// The twins of the solver stage.

// A channel flow frozen after 200 outer iterations (no surface computation
// yet): 20 x 2 columns of 2 m, six levels, 4 m3/s.
struct FrozenChannel {
    CaseDir dir;
    FrozenChannel() {
        SlopedChannel channel = shortChannelWithoutSurfaceSteps();
        channel.extra = "K 1 200 200\nK 3 0.5 0.5 0.5 0.5 0.5 0.5\nK 4 2 2 2 40 2 2\nF 105 100000\n";
        writeSlopedChannel(dir, channel);
        runGridAndWaterFlow();
        checkReferenceCell();
        for (int b = 1; b <= NoBlocks; ++b)
            if (Blocks[b].noColumns == 0) computeColumnHydraulics(Blocks[b].firstbedcell, Blocks[b].lastbedcell);
    }
    static std::vector<int> bedCells() {
        std::vector<int> cells;
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j)
                if (bed(i, j) > 0) cells.push_back(bed(i, j));
        return cells;
    }
};

// The eight-neighbour rows of the surface computation are those of the
// solver stage: the same weights and sources written the other way round.
// The four-neighbour rows differ by the neighbour distance, a common factor
// of a row on a regular grid, so the solved corrections agree.
TEST(NeighbourEquations, TheRowsAgreeWithThoseOfTheSolverStage) {
    FrozenChannel channel;
    DiagonalCoefficients diagonals;
    ASSERT_GT(GlobZRef, 0.0);
    const std::vector<int> cells = FrozenChannel::bedCells();
    ASSERT_EQ(cells.size(), 40u);

    F36 = 8;
    assembleSurfaceEquation8();
    std::map<int, std::vector<double>> twin;
    auto row = [](int c) {
        return std::vector<double>{Cap[c], Csource[c], Can[c], Cann[c], Caw[c], Caww[c], Cas[c], Cass[c], Cae[c], Caee[c]};
    };
    for (int c : cells) twin[c] = row(c);
    assembleNeighbourRows8();
    int weighted = 0;
    for (int c : cells) {
        const std::vector<double> own = row(c);
        for (size_t k = 0; k < own.size(); ++k)
            EXPECT_NEAR(own[k], twin[c][k], 1e-12 * std::fabs(twin[c][k]) + 1e-300) << "cell " << c << ", value " << k;
        weighted += own[0] > 1e-10 && own[0] < 1e10;
    }
    EXPECT_GT(weighted, 20);  // a moving flow: most rows have weights

    F36 = 4;
    assembleSurfaceEquation4();
    for (int c = 0; c <= NoCells; ++c) Cf[c] = 0.0;
    solveSurfaceBlock(4);
    std::map<int, double> correction;
    for (int c : cells) correction[c] = Cf[c];
    std::map<int, double> west;
    for (int c : cells) west[c] = Caw[c];
    assembleNeighbourRows4();
    solveSurfaceBlock(4);
    double largest = 0.0;
    for (int c : cells) {
        EXPECT_NEAR(Cf[c], correction[c], 1e-9) << "cell " << c;
        largest = std::max(largest, std::fabs(Cf[c]));
        // 2 m columns: the solver stage divides each weight by 2.
        EXPECT_NEAR(Caw[c], 2.0 * west[c], 1e-9 * std::fabs(Caw[c]) + 1e-300) << "cell " << c;
    }
    EXPECT_GT(largest, 1e-4);  // the levels do move
}

}  // namespace
