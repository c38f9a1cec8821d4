// The finishing of an assembled equation: the central coefficient and source
// of every finishing form on hand-built systems, the time terms, corner cells,
// the U range check, the chunked finishing against the serial one, and the
// time stepping of a decaying field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/grid/metric.h"
#include "engine/setup/control_reader.h"
#include "engine/solver/equation.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// A line of three cells from west to east (a block of 3 x 1 columns with one
// cell each; dx = 2, dy = 1, depth 2, so Cvol = 4). With F 17 = 8000 s the
// time coefficient is a0 = 1000 x 4 / 8000 = 0.5.
//
//   cell         1      2      3
//   Caw          0      1      0.5
//   Cae          2      4      0
//   Cap (in)     0.25   0      0.75     (what the source routines left)
//   Csource (in) 1      2      3
//   f            2      4      8        (Cf, and U)
//   f_old        1      3      5
//   f_older      0.5    1      2
struct Line {
    BoxGrid grid{{.blocks = {{3, 1}}, .cellsPerColumn = 1, .dx = 2.0, .dy = 1.0, .water = 2.0}};
    std::vector<double> f{0, 2, 4, 8}, fOld{0, 1, 3, 5}, fOlder{0, 0.5, 1, 2};
    Line() {
        Caw[2] = 1;
        Caw[3] = 0.5;
        Cae[1] = 2;
        Cae[2] = 4;
        const double cap[4] = {0, 0.25, 0, 0.75}, source[4] = {0, 1, 2, 3};
        for (int c = 1; c <= 3; ++c) {
            Cap[c] = cap[c];
            Csource[c] = source[c];
            Cxvel[c] = f[c];
        }
        Cf = f.data();
        Cf_old = fOld.data();
        for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
        Equation = EquationK;
    }
};

using Values = std::vector<double>;
Values cellsOf(const double* a) { return Values(a + 1, a + 4); }

void expectValues(const Values& actual, const Values& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t k = 0; k < actual.size(); ++k) EXPECT_DOUBLE_EQ(actual[k], expected[k]) << what << ", cell " << k + 1;
}

struct FormCase {
    const char* name;
    std::function<FinishingForm(Line&)> setUp;  // sets the options, returns the form
    Values cap, source;
    Values invAp = {};  // U only
};

const FormCase formCases[] = {
    {"transport, steady, factor 0.5",
     [](Line&) { return transportFinishing(0.5); }, {4.5, 10, 2.5}, {5.5, 22, 13}},
    {"transport, first-order time term",
     [](Line&) { F17 = 8000; return transportFinishing(1.0); }, {2.75, 5.5, 1.75}, {1.5, 3.5, 5.5}},
    {"second-order time term: the backward formula",
     [](Line& l) {
         F17 = 8000;
         F208 = 1;
         Cf_older = l.fOlder.data();
         return transportFinishing(1.0);
     },
     {3, 5.75, 2}, {1.875, 4.75, 7.5}},
    {"second order with the older values being the old ones stays first order",
     [](Line& l) {
         F17 = 8000;
         F208 = 1;
         Cf_older = l.fOld.data();
         return transportFinishing(1.0);
     },
     {2.75, 5.5, 1.75}, {1.5, 3.5, 5.5}},
    {"F 61 weights the old neighbour differences by F61 / (1 - F61)",
     [](Line&) {
         F17 = 8000;
         F61 = 0.5;
         return transportFinishing(1.0);
     },
     {2.75, 5.5, 1.75}, {5.5, 9.5, 4.5}},
    {"pseudo-time term of F 292 with the current value",
     [](Line&) {
         F17 = 8000;
         F292 = 1;
         F292_2 = 4000;  // a1 = 1
         return transportFinishing(1.0);
     },
     {3.75, 6.5, 2.75}, {3.5, 7.5, 13.5}},
    {"U, steady: Cap times 1 / 0.5, the source relaxed with U",
     [](Line&) {
         Equation = EquationU;
         MomentumRelaxation = 0.5;
         RhieChowFactor = 2;
         return momentumFinishing();
     },
     {4.5, 10, 2.5}, {5.5, 22, 13}, {1 / 4.5, 0.1, 0.4}},
    {"U, transient: the time term is relaxed with the rest",
     [](Line&) {
         Equation = EquationU;
         F17 = 8000;
         MomentumRelaxation = 0.5;
         RhieChowFactor = 2;
         return momentumFinishing();
     },
     {5.5, 11, 3.5}, {7, 25.5, 19.5}, {1 / 5.5, 1 / 11.0, 1 / 3.5}},
    {"U, F 74: the time term after the relaxation",
     [](Line&) {
         Equation = EquationU;
         F17 = 8000;
         F74 = 1;
         MomentumRelaxation = 0.5;
         RhieChowFactor = 2;
         return momentumFinishing();
     },
     {5, 10.5, 3}, {6, 23.5, 15.5}, {0.2, 1 / 10.5, 1 / 3.0}},
    {"V is relaxed with V",
     [](Line&) {
         Equation = EquationV;
         for (int c = 1; c <= 3; ++c) Cyvel[c] = 1;
         MomentumRelaxation = 0.5;
         RhieChowFactor = 2;
         return momentumFinishing();
     },
     {4.5, 10, 2.5}, {3.25, 7, 4.25}, {0, 0, 0}},
    {"a wedge cell with F 235 = 1 gets the time term twice",
     [](Line&) {
         Equation = EquationU;
         F17 = 8000;
         F235 = 1;
         Ctrekant[2] = 3;
         MomentumRelaxation = 1;
         RhieChowFactor = 1;
         return momentumFinishing();
     },
     {2.75, 6, 1.75}, {1.5, 5, 5.5}, {1 / 2.75, 1 / 6.0, 1 / 1.75}},
    {"a wedge cell with F 235 = 11 moves half of the way: Cap doubled, the old value's share added",
     [](Line&) {
         Equation = EquationU;
         F235 = 11;
         Ctrekant[2] = 3;
         MomentumRelaxation = 1;
         RhieChowFactor = 1;
         return momentumFinishing();
     },
     {2.25, 10, 1.25}, {1, 22, 3}, {1 / 2.25, 0.1, 0.8}},
    {"F 291 value 2 = 1: a lone cell whose column narrows at the bed is doubled the same way",
     [](Line&) {
         Equation = EquationU;
         F291_2 = 1;
         NoBedCells = 3;
         for (int c = 1; c <= 3; ++c) {
             Cbedcell[c] = c;
             FvecZ[Csurfb[c]] = 2.0;  // the 2 m x 1 m bottom face
             Barea[c] = 2.0;
         }
         Barea[1] = 6.0;
         MomentumRelaxation = 1;
         RhieChowFactor = 1;
         return momentumFinishing();
     },
     {4.5, 5, 1.25}, {5.5, 2, 3}, {1 / 4.5, 0.2, 0.8}},
    {"U with corner cells (F 382): every cell of a line has two side neighbours at most; the source keeps U",
     [](Line&) {
         Equation = EquationU;
         F382 = 1;
         MomentumRelaxation = 1;
         RhieChowFactor = 1;
         return momentumFinishing();
     },
     // Cap 2.25, 5, 1.25 rise to 5 and the source gains the rise times U
     // (2.75 x 2, 0, 3.75 x 8): a converged velocity keeps its balance.
     {5, 5, 5}, {6.5, 2, 33}, {0.2, 0.2, 0.2}},
    {"epsilon keeps a fixed cell unrelaxed",
     [](Line&) {
         Equation = EquationEpsilon;
         Cap[3] = 1e20;
         Csource[3] = 3e20;
         return transportFinishing(0.5, nullptr, false);
     },
     {4.5, 10, 1e20}, {5.5, 22, 3e20}},
    {"the transport form relaxes a fixed cell like any other",
     [](Line&) {
         Cap[3] = 1e20;
         Csource[3] = 3e20;
         return transportFinishing(0.5);
     },
     {4.5, 10, 2e20}, {5.5, 22, 1.1e21}},
    {"pressure correction: Cap is the neighbour sum",
     [](Line&) {
         Equation = EquationPressure;
         return pressureFinishing(false);
     },
     {2, 5, 0.5}, {1, 2, 3}},
    {"pressure correction, F 555: a missing side doubles the opposite one",
     [](Line&) {
         Equation = EquationPressure;
         F555 = 1;
         return pressureFinishing(true);
     },
     {4, 5, 1}, {1, 2, 3}},
    // Cell 1 has a neighbour sum of 2 and three open sides (w, s, n): 2 +
    // 3 x 0.1; cell 2: 5 + 2 x 0.25 (s, n); cell 3: 0.5 + 3 x 0.025. The
    // momentum equation's Cap the cell holds (100) plays no part.
    {"pressure correction, F 373: each side without a neighbour takes 0.05 of the neighbour sum",
     [](Line&) {
         Equation = EquationPressure;
         F373 = 1;
         Cap[2] = 100;
         return pressureFinishing(true);
     },
     {2.3, 5.5, 0.575}, {1, 2, 3}},
    {"F 373 acts in the main driver's form only",
     [](Line&) {
         Equation = EquationPressure;
         F373 = 1;
         Cap[2] = 100;
         return pressureFinishing(false);
     },
     {2, 5, 0.5}, {1, 2, 3}},
};

// Every form gives the prescribed Cap and Csource on one thread and in
// chunks (one cell per chunk, and two chunks of one and two cells).
TEST(Finishing, EachFormGivesThePrescribedCentralCoefficientAndSource) {
    for (const FormCase& c : formCases)
        for (int f206 : {0, 2, 3}) {
            CaseDir dir;
            Line line;
            const FinishingForm form = c.setUp(line);
            F206 = f206;
            finishEquation(form);
            const std::string what = std::string(c.name) + ", F 206 = " + std::to_string(f206);
            expectValues(cellsOf(Cap), c.cap, what + ": Cap");
            expectValues(cellsOf(Csource), c.source, what + ": Csource");
            if (!c.invAp.empty()) expectValues(cellsOf(CinvAp), c.invAp, what + ": CinvAp");
            if (form.kind == FinishingKind::PressureCorrection)
                expectValues(cellsOf(Cf), {0, 0, 0}, what + ": the correction starts from zero");
        }
}

TEST(Finishing, PressureCorrectionCentralCoefficientAtItsFloors) {
    struct Case {
        double sum, cap;
    } cases[] = {{0, 1}, {1e-31, 1}, {1e-30, 1e-10}, {1e-20, 1e-10}, {2e-10, 2e-10}, {3, 3}};
    for (const Case& c : cases) {
        CaseDir dir;
        Line line;
        Equation = EquationPressure;
        Cae[1] = c.sum;
        finishEquation(pressureFinishing(false));
        EXPECT_EQ(Cap[1], c.cap) << "neighbour sum " << c.sum;
    }
}

TEST(Finishing, CornerCellsTakeTheirNeighboursScaledCentralCoefficient) {
    CaseDir dir;
    {
        // A line: cell 2 sees cell 1 as already treated (cells in order).
        Line line;
        const double cap[4] = {0, 1, 2, 8};
        for (int c = 1; c <= 3; ++c) Cap[c] = cap[c];
        treatCornerCells(1, 3);
        expectValues(cellsOf(Cap), {2, 8, 8}, "line");
        Cap[1] = 1;
        Cap[2] = 2;
        Cap[3] = 8;
        Ckdist[1] = 0.5;  // half the height of its neighbour: half its Cap
        treatCornerCells(1, 3);
        expectValues(cellsOf(Cap), {1, 8, 8}, "line with a thin first cell");
    }
    // 3 x 3 columns of one cell, Cap = cell number: the corners take the
    // largest of their two neighbours, edge and centre cells keep theirs.
    BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 1});
    for (int c = 1; c <= 9; ++c) Cap[c] = c;
    treatCornerCells(1, 9);
    EXPECT_EQ(std::vector<double>(Cap + 1, Cap + 10), (std::vector<double>{4, 2, 6, 4, 5, 6, 8, 8, 9}));
}

// The side-wall factors of F 415 multiply the columns of block 1 once per
// equation, whatever the chunks: 4 on the outer j columns, 2 on the next.
TEST(Finishing, SideWallFactorsAreAppliedOncePerEquation) {
    for (int f206 : {0, 3}) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{1, 5}}, .cellsPerColumn = 1, .dx = 2.0, .dy = 1.0, .water = 2.0});
        std::vector<double> u(6, 1.0);
        Cf = Cf_old = u.data();
        for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
        Equation = EquationU;
        F17 = 8000;  // a0 = 0.5
        F415 = 1;
        MomentumRelaxation = RhieChowFactor = 1;
        F206 = f206;
        finishEquation(momentumFinishing());
        EXPECT_EQ(std::vector<double>(Cap + 1, Cap + 6), (std::vector<double>{2, 1, 0.5, 1, 2})) << f206;
    }
}

// ---------------------------------------------------------------------------
// The range check of U's central coefficient.

TEST(Finishing, TheBoundsOfTheRangeCheckPass) {
    CaseDir dir;
    Line line;
    Equation = EquationU;
    MomentumRelaxation = RhieChowFactor = 1;
    Cae[1] = Cae[2] = Caw[2] = Caw[3] = 0;
    Cap[1] = 1e-30;
    Cap[2] = 1e20;
    Cap[3] = 1;
    finishEquation(momentumFinishing());
    EXPECT_DOUBLE_EQ(CinvAp[1], 1e30);
    EXPECT_DOUBLE_EQ(CinvAp[2], 1e-20);
}

// A Cap outside 1e-30..1e20, or not a number, ends the run with the dump of
// the first such cell, on one thread or in chunks.
TEST(Finishing, ACentralCoefficientOutOfRangeEndsTheRun) {
    struct Case {
        double cap2, cap3;
        const char* first;
    } cases[] = {
        {std::nan(""), 0.5, "Error 2, Cap(2) = nan"},
        {1.0, -1e-31, "Error 2, Cap(3) = -1.000000e-31"},
        {2e20, std::nan(""), "Error 2, Cap(2) = 2.000000e+20"},
    };
    for (const Case& c : cases)
        for (int f206 : {0, 3}) {
            CaseDir dir;
            Line line;
            Equation = EquationU;
            MomentumRelaxation = RhieChowFactor = 1;
            Cae[1] = Cae[2] = Caw[2] = Caw[3] = 0;
            Cap[2] = c.cap2;
            Cap[3] = c.cap3;
            F206 = f206;
            EXPECT_EXIT(finishEquation(momentumFinishing()), testing::ExitedWithCode(shellExitCode(EquationErrorExit)),
                        "");
            const std::vector<std::string> log = dir.lines("zidido");
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log[0].rfind(c.first, 0), 0u) << log[0] << ", F 206 = " << f206;
            std::vector<std::string> labels;
            for (std::size_t k = 1; k < log.size(); ++k) labels.push_back(log[k].substr(0, log[k].find_first_of(":=")));
            EXPECT_EQ(labels, (std::vector<std::string>{"Velocities", "Volume ", "Neighbour indexes",
                                                         "Ftype1", "Ftype2", "Neighbour anb", "Cidist, l+nb",
                                                         "Cjdist, l+nb", "Side fluxes (tbenws)",
                                                         "Side-side fluxes (tbenws)", "Side areas (tbenws)",
                                                         "Gammas", "Bed level", "Water level"}));
        }
}

TEST(Finishing, AMomentumFormForAnotherEquationEndsTheRunWithAMessage) {
    CaseDir dir;
    Line line;
    Equation = EquationK;
    MomentumRelaxation = RhieChowFactor = 1;
    EXPECT_EXIT(finishEquation(momentumFinishing()), testing::ExitedWithCode(shellExitCode(EquationErrorExit)), "");
    EXPECT_EQ(dir.read("zidido"),
              "Error in the momentum relaxation: equation 5 is not a velocity component (1, 2 or 3)\n");
}

TEST(Finishing, ARelaxationFactorThatIsNotAboveZeroEndsTheRun) {
    for (double factor : {0.0, -0.5, std::nan("")}) {
        CaseDir dir;
        Line line;
        EXPECT_EXIT(finishEquation(transportFinishing(factor)),
                    testing::ExitedWithCode(shellExitCode(EquationErrorExit)), "");
        EXPECT_EQ(dir.read("zidido").rfind("Error: the relaxation factor of equation 5 (the transport relaxation) is ",
                                           0),
                  0u)
            << factor;
    }
}

// ---------------------------------------------------------------------------
// The chunked finishing against the serial one, on a grid with every option
// of the finishing switched on.

struct Snapshot {
    std::vector<double> cap, source, invAp, invApNoNb, f, cae, caw, cat, cab, cellResidual;
    double residual = 0;
    bool operator==(const Snapshot&) const = default;
};

class FullSystem {
public:
    // 6 x 5 columns of 4 cells: 120 cells.
    FullSystem() : grid_({.blocks = {{6, 5}}, .cellsPerColumn = 4, .water = 3.0}) {
        const std::size_t n = static_cast<std::size_t>(MaxCeller);
        for (auto* v : {&caee_, &caww_, &cann_, &cass_, &catt_, &cabb_, &noNb_, &f_, &fOld_, &res_}) v->assign(n, 0.0);
        Caee = caee_.data();
        Caww = caww_.data();
        Cann = cann_.data();
        Cass = cass_.data();
        Catt = catt_.data();
        Cabb = cabb_.data();
        CinvApNoNb = noNb_.data();
        Cu_res = Ck_res = Cpres_res = res_.data();
        multiCount_.assign(n, 0);
        multiCell_.assign(n * 2, 0);
        for (auto* v : {&multiAnb_, &multiAnbb_}) v->assign(n * 2, 0.0);
        for (std::size_t c = 0; c < n; ++c) {
            cellRows_.push_back(&multiCell_[2 * c]);
            anbRows_.push_back(&multiAnb_[2 * c]);
            anbbRows_.push_back(&multiAnbb_[2 * c]);
        }
        CmultiCountE = CmultiCountW = CmultiCountN = CmultiCountS = multiCount_.data();
        CmultiCellE = CmultiCellW = CmultiCellN = CmultiCellS = cellRows_.data();
        CmultiAnbE = CmultiAnbW = CmultiAnbN = CmultiAnbS = anbRows_.data();
        CmultiAnbbE = CmultiAnbbW = CmultiAnbbN = CmultiAnbbS = anbbRows_.data();
        Cf = f_.data();
        Cf_old = fOld_.data();
        for (int e = 1; e <= 6; ++e) ResidualScale[e] = 3.0;
        F17 = 10;
        F61 = 0.25;
        F171 = 1;
        F382 = 1;
        F327 = 1;
        F415 = 1;
        F137 = 1;
        F153 = 1;
        F555 = 1;
        F373 = 1;
        K6[EquationU] = K6[EquationK] = 1;
        MomentumRelaxation = 0.7;
        RhieChowFactor = 1 / 0.7;
        NetGroupDischarge = 0.125;
        // Thin bed columns for the averaging of CinvAp: bottom faces of a
        // large horizontal area.
        for (int c = 1; c <= NoCells; ++c)
            if (Ccellb[c] == 0) FvecZ[Csurfb[c]] = c % 3 == 0 ? 5000.0 : 1.0;
    }

    // The assembled system, the same every time.
    void assemble() {
        unsigned state = 12345;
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
            Cab[c] = Ccellb[c] ? 0.5 * next() : 0;
            Caee[c] = -0.1 * next();
            Caww[c] = -0.1 * next();
            Cann[c] = Cass[c] = Catt[c] = Cabb[c] = -0.01 * next();
            Cap[c] = 0.1 * next();
            Csource[c] = next() - 5.0;
            Cxvel[c] = f_[c] = next() - 5.0;
            fOld_[c] = next() - 5.0;
            multiCount_[c] = 0;
            res_[c] = 0;
        }
        // Cells in the third column get a list of two cells on their east
        // side (the two lowest cells of the column east of them).
        for (int c = 1; c <= NoCells; ++c)
            if (Ccelle[c] && c % 7 == 0) {
                const int east = Ccelle[c];
                const int bottom = east - (east - 1) % 4;
                multiCount_[c] = 2;
                cellRows_[c][0] = bottom;
                anbRows_[c][0] = next();
                anbRows_[c][1] = next();
                anbbRows_[c][0] = -0.1 * next();
                anbbRows_[c][1] = -0.1 * next();
            }
    }

    Snapshot finish(const FinishingForm& form, int f206) {
        assemble();
        F206 = f206;
        finishEquation(form);
        Snapshot s;
        auto take = [](const double* a) { return std::vector<double>(a, a + NoCells + 1); };
        s.cap = take(Cap);
        s.source = take(Csource);
        s.invAp = take(CinvAp);
        s.invApNoNb = take(CinvApNoNb);
        s.f = take(Cf);
        s.cae = take(Cae);
        s.caw = take(Caw);
        s.cat = take(Cat);
        s.cab = take(Cab);
        s.cellResidual = take(res_.data());
        s.residual = maxResidual(Equation);
        return s;
    }

private:
    BoxGrid grid_;
    std::vector<double> caee_, caww_, cann_, cass_, catt_, cabb_, noNb_, f_, fOld_, res_, multiAnb_, multiAnbb_;
    std::vector<int> multiCount_, multiCell_;
    std::vector<int*> cellRows_;
    std::vector<double*> anbRows_, anbbRows_;
};

TEST(Finishing, ChunksGiveTheSerialResultBitForBit) {
    struct Case {
        const char* name;
        int equation;
        std::function<FinishingForm()> form;
    } cases[] = {
        {"U", EquationU, [] { return momentumFinishing(); }},
        {"U, time term after the relaxation", EquationU,
         [] {
             F74 = 1;
             return momentumFinishing();
         }},
        {"k", EquationK, [] { return transportFinishing(0.6); }},
        {"pressure correction", EquationPressure, [] { return pressureFinishing(true); }},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        FullSystem system;
        Equation = c.equation;
        const FinishingForm form = c.form();
        const Snapshot serial = system.finish(form, 0);
        ASSERT_GT(serial.residual, 0.0) << c.name;
        EXPECT_EQ(system.finish(form, 1), serial) << c.name << ": F 206 = 1";
        for (int f206 : {2, 3, 5, 16}) {
            const Snapshot chunked = system.finish(form, f206);
            EXPECT_EQ(system.finish(form, f206), chunked) << c.name << ": F 206 = " << f206 << " run again";
            // Every cell's result is the serial one; only the order in which
            // the chunks' residuals are added differs.
            Snapshot cells = chunked;
            cells.residual = serial.residual;
            EXPECT_EQ(cells, serial) << c.name << ": F 206 = " << f206;
            EXPECT_NEAR(chunked.residual, serial.residual, 1e-12 * serial.residual) << c.name << ": F 206 = " << f206;
        }
        EXPECT_EQ(dir.read("zidido"), "") << c.name;
    }
}

// A steady momentum equation without the finishing's options: the serial
// finishing and the chunked one (here one chunk) take the neighbour sums,
// the relaxation, 1/a_P and the residual in passes of their own, and give
// the same bits, the reports of large residuals among them.
TEST(Finishing, PlainMomentumFinishingIsTheSeparatePassesBitForBit) {
    struct Case {
        int equation, order;
        bool reports, cellArrays;  // F 153 = 1: the residual of each cell kept instead of reported
    } cases[] = {{EquationU, 1, false, false}, {EquationU, 2, false, false}, {EquationV, 2, false, false},
                 {EquationV, 1, true, false},  {EquationU, 2, true, false},  {EquationU, 2, true, true},
                 {EquationV, 1, true, true}};
    for (const Case& c : cases) {
        CaseDir dir;
        FullSystem system;
        F17 = F61 = 0;
        F171 = F382 = F327 = F415 = F137 = F555 = F373 = 0;
        F153 = c.cellArrays ? 1 : 0;
        // The V equation's residual array is the fixture's one as well.
        double* const ownV = Cv_res;
        Cv_res = Cu_res;
        K6[EquationU] = K6[EquationV] = c.order == 2 ? 1 : 0;
        // Large residuals are reported below this threshold's own floor.
        F38 = c.reports ? 0.0 : 1e12;
        for (int cell = 1; cell <= NoCells; ++cell) Cyvel[cell] = 0.5 - 0.01 * cell;
        Equation = c.equation;
        const std::string what = "equation " + std::to_string(c.equation) + ", order " + std::to_string(c.order);
        const Snapshot serial = system.finish(momentumFinishing(), 0);
        const std::string serialLog = dir.read("zidido");
        const Snapshot chunk = system.finish(momentumFinishing(), 1);
        const std::string chunkLog = dir.read("zidido").substr(serialLog.size());
        ASSERT_GT(serial.residual, 0.0) << what;
        EXPECT_EQ(serial, chunk) << what;
        EXPECT_EQ(serialLog, chunkLog) << what;
        EXPECT_EQ(serialLog.find("Large residual") != std::string::npos, c.reports && !c.cellArrays) << what;
        if (c.cellArrays) {
            EXPECT_NE(serial.cellResidual[5], 0.0) << what;
        }
        Cv_res = ownV;
    }
}

// ---------------------------------------------------------------------------
// Time stepping of a decaying field: each step adds the sink k (1000 Cvol) to
// Cap, finishes the equation and solves it with point sweeps.

void sweep(int count) {
    for (int n = 0; n < count; ++n)
        for (int c = FirstCell; c <= LastCell; ++c)
            Cf[c] = (Cae[c] * Cf[Ccelle[c]] + Caw[c] * Cf[Ccellw[c]] + Can[c] * Cf[Ccelln[c]] +
                     Cas[c] * Cf[Ccells[c]] + Cat[c] * Cf[Ccellt[c]] + Cab[c] * Cf[Ccellb[c]] + Csource[c]) /
                    Cap[c];
}

struct Decay {
    std::vector<double> history;  // cell 1 after each step
    std::vector<double> last;     // every cell after the last step
};

// `steps` steps of size dt from 2.0 (and, for the second-order term, the
// exact value one step before the start).
Decay decay(double k, double dt, int steps, bool secondOrder) {
    std::vector<double> f(MaxCeller, 0.0), old(MaxCeller, 0.0), older(MaxCeller, 0.0);
    Decay out;
    for (int c = 1; c <= NoCells; ++c) {
        f[c] = old[c] = 2.0;
        older[c] = 2.0 * std::exp(k * dt);
    }
    Cf = f.data();
    Cf_old = old.data();
    Cf_older = older.data();
    F17 = dt;
    F208 = secondOrder ? 1 : 0;
    for (int n = 0; n < steps; ++n) {
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = k * 1000.0 * Cvol[c];
            Csource[c] = 0.0;
        }
        finishEquation(transportFinishing(1.0));
        sweep(100);
        out.history.push_back(f[1]);
        older = old;
        old = f;
        Cf_old = old.data();
        Cf_older = older.data();
    }
    out.last = f;
    Cf = Cf_old = Cf_older = nullptr;
    return out;
}

// A uniform field with diffusion between its cells decays as f0 / (1 + k dt)^n
// in every cell.
TEST(TimeStepping, ImplicitEulerDecayOfAUniformField) {
    for (int f206 : {0, 3}) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{3, 2}}, .cellsPerColumn = 2});
        for (int c = 1; c <= NoCells; ++c) {
            Cae[c] = Ccelle[c] ? 3 : 0;
            Caw[c] = Ccellw[c] ? 3 : 0;
            Can[c] = Ccelln[c] ? 2 : 0;
            Cas[c] = Ccells[c] ? 2 : 0;
            Cat[c] = Ccellt[c] ? 1 : 0;
            Cab[c] = Ccellb[c] ? 1 : 0;
        }
        ResidualScale[EquationK] = 1;
        Equation = EquationK;
        F206 = f206;
        const double k = 0.1, dt = 0.5;
        const Decay result = decay(k, dt, 10, false);
        for (int n = 1; n <= 10; ++n) EXPECT_NEAR(result.history[n - 1], 2.0 / std::pow(1 + k * dt, n), 1e-12) << n;
        for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(result.last[c], 2.0 / std::pow(1 + k * dt, 10), 1e-12) << c;
    }
}

// The second-order time term follows exp(-k t) with an error that falls four
// times for half the step, where implicit Euler's only halves; neither
// oscillates.
TEST(TimeStepping, SecondOrderDecayConvergesAtSecondOrderWithoutOscillating) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{1, 1}}, .cellsPerColumn = 1});
    ResidualScale[EquationK] = 1;
    Equation = EquationK;
    const double k = 1.0, end = 2.0, exact = 2.0 * std::exp(-k * end);
    auto errorAt = [&](double dt, bool second) {
        const std::vector<double> values = decay(k, dt, static_cast<int>(std::lround(end / dt)), second).history;
        for (std::size_t n = 0; n < values.size(); ++n) {
            EXPECT_GT(values[n], 0.0);
            if (n > 0) {
                EXPECT_LT(values[n], values[n - 1]);
            }
        }
        return std::fabs(values.back() - exact);
    };
    const double euler = errorAt(0.1, false) / errorAt(0.05, false);
    const double backward = errorAt(0.1, true) / errorAt(0.05, true);
    EXPECT_GT(euler, 1.8);
    EXPECT_LT(euler, 2.2);
    EXPECT_GT(backward, 3.5);
    EXPECT_LT(backward, 4.5);
}

// With the time weighting of F 61 a uniform field is a solution of every
// step: its residual is 0 and a sweep leaves it as it is.
TEST(TimeStepping, TheF61WeightingKeepsAUniformFieldUniform) {
    for (double f61 : {0.25, 0.5, 0.9}) {
        CaseDir dir;
        Line line;
        for (int c = 0; c <= 3; ++c) line.f[c] = line.fOld[c] = c == 0 ? 0.0 : 1.0;
        F17 = 8000;
        F61 = f61;
        for (int step = 0; step < 5; ++step) {
            Cap[1] = Cap[2] = Cap[3] = 0;
            Csource[1] = Csource[2] = Csource[3] = 0;
            finishEquation(transportFinishing(1.0));
            EXPECT_EQ(maxResidual(EquationK), 0.0) << f61;
            sweep(1);
            line.fOld = line.f;
        }
        expectValues(cellsOf(Cf), {1, 1, 1}, "F 61 = " + std::to_string(f61));
    }
}

// F 61 weights the old neighbour terms by F61 / (1 - F61): 1 and above are
// rejected when "control" is read.
TEST(TimeStepping, F61OfOneOrMoreIsRejected) {
    struct Case {
        const char* control;
        bool accepted;
        const char* message;
    } cases[] = {
        {"F 61 1\n", false, "Error for F 61 in control: the time weighting is 1; it must be at least 0 and below 1\n"},
        {"F 61 2.5\n", false,
         "Error for F 61 in control: the time weighting is 2.5; it must be at least 0 and below 1\n"},
        {"F 61 -0.1\n", false,
         "Error for F 61 in control: the time weighting is -0.1; it must be at least 0 and below 1\n"},
        {"F 61\n", false, "Error for F 61 in control"},
        {"F 61 0.99\n", true, ""},
        {"F 61 0\n", true, ""},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        dir.write("control", c.control);
        if (c.accepted) {
            kread();
            continue;
        }
        EXPECT_EXIT(kread(), testing::ExitedWithCode(1), "") << c.control;
        const std::string log = dir.read("zidido");
        EXPECT_EQ(log.substr(log.size() - std::min(log.size(), std::strlen(c.message))), c.message) << c.control;
    }
}

// ---------------------------------------------------------------------------
// The step from assembly to solve, with the assembly, sources and solver of
// this build: the range is set, the neighbour coefficients are cleared, Cap
// and Csource start from zero, the time term and the residual follow.

TEST(EquationStep, SetsTheRangeClearsTheAssemblyAndFinishes) {
    CaseDir dir;
    Line line;
    FirstCell = 2;
    LastCell = 2;
    F17 = 8000;
    F72 = 0.0;  // no viscosity and no flux: the face assembly gives zero coefficients
    EquationStep step;
    step.equation = EquationK;
    step.variable = line.f.data();
    step.old = line.fOld.data();
    step.finishing = transportFinishing(1.0);
    solveOneEquation(step);
    EXPECT_EQ(FirstCell, 1);
    EXPECT_EQ(LastCell, 3);
    EXPECT_EQ(Cf, line.f.data());
    EXPECT_EQ(Cf_old, line.fOld.data());
    expectValues(cellsOf(Cae), {0, 0, 0}, "Cae");
    expectValues(cellsOf(Caw), {0, 0, 0}, "Caw");
    expectValues(cellsOf(Cap), {0.5, 0.5, 0.5}, "Cap");
    expectValues(cellsOf(Csource), {0.5, 1.5, 2.5}, "Csource");
    // |0.5 - 1| + |1.5 - 2| + |2.5 - 4|
    EXPECT_EQ(maxResidual(EquationK), 2.5);
}

// The fixed-weight second-order assembly belongs to a group that starts with
// U on code 1: V takes it only while U and V both use code 1. The two
// second-order forms differ at an outflow boundary: the fixed weights count
// cell 3's outflow through its boundary face as second order (Caw = 1.5 F +
// 0.5 F), the main second-order mode does not (1.5 F); the power law gives F.
TEST(EquationStep, FixedWeightSecondOrderOnlyWhileEveryEquationFromUUsesCode1) {
    struct Case {
        int codeU, codeV;
        double caw3;  // in units of the flux
    };
    const double flux = 0.4;
    for (const Case& k : {Case{1, 1, 2.0}, Case{0, 1, 1.5}, Case{1, 0, 1.0}}) {
        CaseDir dir;
        Line line;
        makeSecondNeighbourArrays();
        F72 = 0.0;
        K6[EquationU] = k.codeU;
        K6[EquationV] = k.codeV;
        for (int c = 1; c <= 3; ++c) Fflux[Csurfe[c]] = flux;
        EquationStep step;
        step.equation = EquationV;
        step.variable = line.f.data();
        step.finishing = transportFinishing(1.0);
        solveOneEquation(step);
        EXPECT_DOUBLE_EQ(Caw[3], k.caw3 * flux) << "K 6 of U " << k.codeU << ", of V " << k.codeV;
    }
}

// A sheared flow over the box of 2 m of water: strain enough that the
// strain-rate viscosity falls below its equilibrium value (so that it
// depends on the velocities), k and epsilon, a hydrostatic pressure with a
// ripple, face fluxes on the interior faces, unit residual scales and a
// momentum relaxation of 0.8.
void fillShearedFlow() {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.5 + 0.01 * (c % 7) + 0.6 * Cz[c];
        Cyvel[c] = 0.03 * std::sin(0.4 * c);
        Czvel[c] = 0.004 * std::cos(0.3 * c);
        Ckinen[c] = 0.004 + 0.0001 * (c % 5);
        Cepsilon[c] = 0.0002 + 0.00001 * (c % 3);
        Pres[c] = 9810.0 * (2.0 - Cz[c]) + 0.5 * (c % 4);
    }
    for (int s = 1; s <= NoSurfaces; ++s) Fflux[s] = Fcell1[s] > 0 && Fcell2[s] > 0 ? 0.2 * std::sin(0.7 * s) : 0.0;
    for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
    MomentumRelaxation = 0.8;
    RhieChowFactor = 1.0 / MomentumRelaxation;
}

// V and W may take over the eddy viscosity and face coefficients that U's
// assembly left. A V that takes them over must end with the bits of a V that
// forms its own, also where the viscosity or the coefficients read the
// velocity U's solve has just changed (those settings must form them).
TEST(EquationStep, AComponentTakingOverTheCoefficientsGetsTheBitsOfItsOwnAssembly) {
    struct Setting {
        const char* name;
        std::function<void()> set;
    };
    const Setting settings[] = {
        {"power law", [] {}},
        {"second order", [] { K6[EquationU] = K6[EquationV] = K6[EquationW] = 1; }},
        {"extra side diffusion from the velocities (F 176 1)",
         [] {
             F176 = 1;
             F176_2 = 0.05;
         }},
        {"strain-rate viscosity (F 24 17)", [] { TurbulenceModel = 17; }},
    };
    for (const Setting& setting : settings) {
        CaseDir dir;
        BoxGrid grid{{.blocks = {{6, 4}}, .cellsPerColumn = 4, .dx = 1.5, .dy = 0.75, .water = 2.0}};
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        makeSecondNeighbourArrays();
        TurbulenceModel = 0;
        fillShearedFlow();
        setting.set();
        auto step = [](int equation, double* velocity, bool follows) {
            EquationStep st;
            st.equation = equation;
            st.variable = velocity;
            st.old = velocity;
            st.finishing = momentumFinishing();
            st.followsVelocityComponent = follows;
            solveOneEquation(st);
        };
        auto state = [] {
            std::vector<std::vector<double>> out;
            for (const double* a : {Cae, Caw, Can, Cas, Cat, Cab, Caee, Caww, Cann, Cass, Catt, Cabb, Cap, Csource,
                                    Cyvel, CnutH, CnutV})
                out.emplace_back(a + 1, a + NoCells + 1);
            out.push_back({maxResidual(EquationV)});
            return out;
        };
        step(EquationU, Cxvel, false);
        const std::vector<double> v(Cyvel, Cyvel + NoCells + 1);
        step(EquationV, Cyvel, true);
        const auto takenOver = state();
        std::copy(v.begin(), v.end(), Cyvel);
        step(EquationV, Cyvel, false);
        EXPECT_TRUE(state() == takenOver) << setting.name;
    }
}

// With nothing between them, the chunked finishing of an equation and its
// chunked sweeps run in one parallel region. The solved field, the finished
// coefficients and the residual must have the bits of the two steps one
// after the other (which a step with work before its solve still takes),
// for one sweep and for several.
TEST(EquationStep, FinishingAndChunkedSweepsInOneRegionGiveTheBitsOfTheSeparateSteps) {
    for (int chunks : {2, 3, 5})
        for (int sweeps : {1, 3}) {
            CaseDir dir;
            BoxGrid grid{{.blocks = {{6, 4}}, .cellsPerColumn = 4, .dx = 1.5, .dy = 0.75, .water = 2.0}};
            MetricDone = 0;
            ASSERT_EQ(metric(), 0);
            fillShearedFlow();
            F206 = chunks;
            K4[EquationU] = sweeps;
            const std::vector<double> start(Cxvel, Cxvel + NoCells + 1);
            auto solveU = [&](bool somethingBeforeTheSolve) {
                std::copy(start.begin(), start.end(), Cxvel);
                EquationStep st;
                st.equation = EquationU;
                st.variable = Cxvel;
                st.old = Cxvel;
                st.finishing = momentumFinishing();
                st.chunkedAssembly = true;
                if (somethingBeforeTheSolve) st.beforeSolve = [] {};
                solveOneEquation(st);
                std::vector<std::vector<double>> out;
                for (const double* a : {Cxvel, Cap, Csource, Cae, Cat})
                    out.emplace_back(a + 1, a + NoCells + 1);
                out.push_back({maxResidual(EquationU)});
                return out;
            };
            const auto separate = solveU(true);
            const auto together = solveU(false);
            // The equation is the one the region solved in chunks.
            Equation = EquationU;
            Cf = Cxvel;
            ASSERT_TRUE(TeamSolve().runs()) << "F 206 " << chunks;
            ASSERT_EQ(separate.size(), together.size());
            for (size_t k = 0; k < separate.size(); ++k)
                EXPECT_EQ(std::memcmp(separate[k].data(), together[k].data(), separate[k].size() * sizeof(double)), 0)
                    << "array " << k << ", F 206 " << chunks << ", " << sweeps << " sweeps";
            EXPECT_NE(std::memcmp(separate[0].data(), start.data() + 1, separate[0].size() * sizeof(double)), 0)
                << "the velocity was solved";
        }
}

}  // namespace
