// The residual of an assembled equation: its four neighbour forms on systems
// with a known solution, the per-cell arrays, the pressure correction's mass
// defects, the reports of large residuals, a missing reference, and the
// coupled five-variable form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/solver/equation.h"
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

// A channel of six columns (i = 2..7) of two cells: column i holds cells
// 2(i-2)+1 (bed) and 2(i-2)+2. The field f = i is linear in i, and for the
// coefficients below it solves every non-fixed cell's equation exactly.
//  - first order: Cae = Caw = 4, Cap = 8; columns 2 and 7 fixed;
//  - second order: in addition Caee = Caww = -1, Cap = 6; columns 2, 3, 6
//    and 7 fixed;
//  - lists: the cells of column 4 see the two cells of column 5 through an
//    east list (coefficients 1 and 3, with -0.5 and -0.5 beyond them for
//    second order) instead of their plain east coefficients.
class Channel {
public:
    enum class Form { PlainFirst, PlainSecond, ListsFirst, ListsSecond };

    explicit Channel(Form form) : grid_({.blocks = {{6, 1}}, .cellsPerColumn = 2}) {
        const std::size_t n = static_cast<std::size_t>(MaxCeller);
        for (auto* v : {&f_, &caee_, &caww_, &zero_}) v->assign(n, 0.0);
        count_.assign(n, 0);
        cells_.assign(2 * n, 0);
        anb_.assign(2 * n, 0.0);
        anbb_.assign(2 * n, 0.0);
        for (std::size_t c = 0; c < n; ++c) {
            cellRows_.push_back(&cells_[2 * c]);
            anbRows_.push_back(&anb_[2 * c]);
            anbbRows_.push_back(&anbb_[2 * c]);
        }
        const bool second = form == Form::PlainSecond || form == Form::ListsSecond;
        const bool lists = form == Form::ListsFirst || form == Form::ListsSecond;
        Equation = EquationK;
        K6[EquationK] = second ? 1 : 0;
        Caee = caee_.data();
        Caww = caww_.data();
        Cann = Cass = Catt = Cabb = zero_.data();
        if (lists) {
            F137 = 1;
            CmultiCountE = count_.data();
            CmultiCountW = CmultiCountN = CmultiCountS = zeroCount();
            CmultiCellE = CmultiCellW = CmultiCellN = CmultiCellS = cellRows_.data();
            CmultiAnbE = CmultiAnbW = CmultiAnbN = CmultiAnbS = anbRows_.data();
            CmultiAnbbE = CmultiAnbbW = CmultiAnbbN = CmultiAnbbS = anbbRows_.data();
        }
        for (int c = 1; c <= NoCells; ++c) {
            const int i = column(c);
            f_[c] = i;
            Cae[c] = Caw[c] = 4;
            Cap[c] = second ? 6 : 8;
            if (second) Caee[c] = Caww[c] = -1;
            Csource[c] = 0;
            const bool fixed = i == 2 || i == 7 || (second && (i == 3 || i == 6));
            if (fixed) Cap[c] = 1e20;
            if (lists && i == 4) {
                Cae[c] = Caee[c] = 0;
                count_[c] = 2;
                cellRows_[c][0] = grid_.cell(5, 2, 1);
                anbRows_[c][0] = 1;
                anbRows_[c][1] = 3;
                anbbRows_[c][0] = anbbRows_[c][1] = -0.5;
            }
        }
        Cf = f_.data();
        for (int e = 1; e <= 6; ++e) ResidualScale[e] = 2.0;
    }

    static int column(int c) { return (c - 1) / 2 + 2; }
    double& f(int c) { return f_[c]; }

private:
    int* zeroCount() {
        zeroCount_.assign(count_.size(), 0);
        return zeroCount_.data();
    }
    BoxGrid grid_;
    std::vector<double> f_, caee_, caww_, zero_, anb_, anbb_;
    std::vector<int> count_, zeroCount_, cells_;
    std::vector<int*> cellRows_;
    std::vector<double*> anbRows_, anbbRows_;
};

double residualOfAllCells() {
    setMaxResidual(Equation, 0.0);
    computeResidual(1, NoCells);
    return maxResidual(Equation);
}

// An exact solution has residual 0 in every form; raising f of cell 8
// (column 5, upper cell) by 1 gives the residual counted by hand, divided by
// the reference 2.
TEST(Residuals, EachNeighbourFormMeasuresTheDistanceFromTheSolution) {
    struct Case {
        const char* name;
        Channel::Form form;
        double perturbed;
    } cases[] = {
        // -8 in cell 8, +4 in its west and east neighbours 6 and 10.
        {"plain first order", Channel::Form::PlainFirst, 16.0 / 2},
        // -6 in cell 8, +4 in cell 6; cell 10 and the cells two away are fixed.
        {"plain second order", Channel::Form::PlainSecond, 10.0 / 2},
        // -8 in cell 8, +3 from the lists of cells 5 and 6, +4 in cell 10.
        {"lists, first order", Channel::Form::ListsFirst, 18.0 / 2},
        // -6 in cell 8, +3 from the lists of cells 5 and 6.
        {"lists, second order", Channel::Form::ListsSecond, 12.0 / 2},
    };
    for (const Case& c : cases)
        for (int f153 : {0, 1}) {
            CaseDir dir;
            Channel channel(c.form);
            F153 = f153;
            const std::string what = std::string(c.name) + ", F 153 = " + std::to_string(f153);
            EXPECT_EQ(residualOfAllCells(), 0.0) << what;
            channel.f(8) += 1;
            EXPECT_EQ(residualOfAllCells(), c.perturbed) << what;
            EXPECT_EQ(computeResidualChunk(1, 6) + computeResidualChunk(7, NoCells), c.perturbed) << what;
            EXPECT_EQ(dir.read("zidido"), "") << what;
        }
}

// A fixed cell adds nothing to the sum and reports nothing, whatever its own
// equation gives: here an undefined and an infinite source in the two cells
// of the last column (read by no other cell's residual), in every form, with
// and without the per-cell arrays.
TEST(Residuals, AFixedCellAddsNothingWhateverItsOwnEquation) {
    const std::pair<Channel::Form, double> cases[] = {{Channel::Form::PlainFirst, 16.0 / 2},
                                                      {Channel::Form::PlainSecond, 10.0 / 2},
                                                      {Channel::Form::ListsFirst, 18.0 / 2},
                                                      {Channel::Form::ListsSecond, 12.0 / 2}};
    for (const auto& [form, perturbed] : cases)
        for (int f153 : {0, 1}) {
            CaseDir dir;
            Channel channel(form);
            F153 = f153;
            channel.f(8) += 1;
            Csource[NoCells - 1] = std::nan("");
            Csource[NoCells] = std::numeric_limits<double>::infinity();
            const std::string what =
                "form " + std::to_string(static_cast<int>(form)) + ", F 153 = " + std::to_string(f153);
            EXPECT_EQ(residualOfAllCells(), perturbed) << what;
            EXPECT_EQ(computeResidualChunk(1, 6) + computeResidualChunk(7, NoCells), perturbed) << what;
            EXPECT_EQ(dir.read("zidido"), "") << what;
        }
}

TEST(Residuals, FixedCellsAreLeftOutAndTheArraysHoldResidualOverCap) {
    CaseDir dir;
    Channel channel(Channel::Form::PlainFirst);
    channel.f(8) += 1;
    for (int c = 0; c <= NoCells; ++c) Ck_res[c] = 99;
    residualOfAllCells();
    std::vector<double> expected(NoCells + 1, 0.0);
    expected[0] = 99;
    for (int c : {1, 2, 11, 12}) expected[c] = 99;  // fixed: left as they were
    expected[6] = expected[10] = 0.5;                // 4 / 8
    expected[8] = -1;                                // -8 / 8
    EXPECT_EQ(std::vector<double>(Ck_res, Ck_res + NoCells + 1), expected);

    refreshResidualArrays(1, NoCells);
    for (int c : {1, 2, 11, 12}) expected[c] = 0;
    EXPECT_EQ(std::vector<double>(Ck_res, Ck_res + NoCells + 1), expected);

    for (int c = 1; c <= NoCells; ++c) Cap[c] = 1e15;  // every cell fixed
    EXPECT_EQ(residualOfAllCells(), 0.0);
}

// The pressure correction's residual is the sum of the mass defects in
// Csource, fixed cells included. With the per-cell arrays the net group
// discharge is taken off it, in the chunked finishing as in the serial one.
TEST(Residuals, PressureCorrectionSumsTheMassDefects) {
    for (int f153 : {0, 1})
        for (int f206 : {0, 3}) {
            CaseDir dir;
            Channel channel(Channel::Form::PlainFirst);
            Equation = EquationPressure;
            double sum = 0;
            for (int c = 1; c <= NoCells; ++c) {
                Csource[c] = (c % 2 ? 1.0 : -1.0) * c / 4;
                sum += c / 4.0;
            }
            ASSERT_EQ(sum, 19.5);
            NetGroupDischarge = 1.5;
            F153 = f153;
            const double expected = f153 == 1 ? (19.5 - 1.5) / 2 : 19.5 / 2;
            const std::string what = "F 153 = " + std::to_string(f153) + ", F 206 = " + std::to_string(f206);
            EXPECT_EQ(residualOfAllCells(), expected) << what;
            EXPECT_EQ(computeResidualChunk(1, NoCells), 19.5 / 2) << what;
            F206 = f206;
            finishEquation(pressureFinishing(false));
            EXPECT_EQ(maxResidual(EquationPressure), expected) << what;
            if (f153 == 1) {
                EXPECT_EQ(Cpres_res[3], 0.75) << what;
            }
        }
}

// ---------------------------------------------------------------------------
// Reports of large residuals (F 153 not 1): a cell whose |r| exceeds
// max(F 38 x reference / cells, 0.01), or 10000 in the plain forms.

TEST(Residuals, LargeResidualsAreReported) {
    CaseDir dir;
    Channel channel(Channel::Form::PlainFirst);
    F153 = 0;
    F38 = 0;  // the threshold is 0.01
    channel.f(8) += 1;
    residualOfAllCells();
    EXPECT_EQ(dir.read("zidido"),
              "Large residual for f(6,5) : 4, value: 4.000000\n"
              "Large residual for f(8,5) : 8, value: 6.000000\n"
              "Large residual for f(10,5) : 4, value: 6.000000\n");
}

TEST(Residuals, TheBoundOf10000AppliesToThePlainFormsOnly) {
    struct Case {
        const char* name;
        std::function<void(Channel&)> setUp;
        bool reported;
    } cases[] = {
        {"plain form", [](Channel&) {}, true},
        {"lists", [](Channel&) {}, false},
        {"pressure correction", [](Channel&) { Equation = EquationPressure; }, false},
        {"per-cell arrays", [](Channel&) { F153 = 1; }, false},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        Channel channel(std::string(c.name) == "lists" ? Channel::Form::ListsFirst : Channel::Form::PlainFirst);
        F153 = 0;
        c.setUp(channel);
        Csource[5] = 20000;  // F 38 keeps its default: the threshold is far above
        residualOfAllCells();
        EXPECT_EQ(dir.read("zidido").find("Large residual for f(5,") != std::string::npos, c.reported) << c.name;
    }
}

// The label of each line and how many values it holds.
std::vector<std::pair<std::string, int>> shapeOf(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, int>> shape;
    for (const std::string& line : lines) {
        const std::size_t colon = line.find_first_of(":=");
        std::istringstream values(colon == std::string::npos ? "" : line.substr(colon + 1));
        int count = 0;
        for (std::string word; values >> word;) ++count;
        shape.emplace_back(line.substr(0, colon), count);
    }
    return shape;
}

// With F 1 = 'E' every report carries the cell's coefficients, geometry and
// the flow values of it and its neighbours.
TEST(Residuals, ReportsWithDetailLines) {
    using Shape = std::vector<std::pair<std::string, int>>;
    const Shape plainFirst = {{"Large residual for f(8,5) ", 3},
                              {"Source, ap, anb ", 8},
                              {"Vol, Ckdist, areas", 6},
                              {"InvAp", 7},
                              {"Fluxes", 6},
                              {"X-velocities", 7},
                              {"Y-velocities", 7},
                              {"Z-velocities", 7},
                              {"kinen", 7},
                              {"epsilon", 7},
                              {"gamma", 7},
                              {"Pressure", 7},
                              {"TurbDensFlag", 7},
                              {"Eps-data central", 10},
                              {"Eps-data west", 10},
                              {"Eps-data east", 10},
                              {"Eps-data north", 10},
                              {"Eps-data south", 10},
                              {"", 0}};
    Shape plainSecond = plainFirst;
    plainSecond.insert(plainSecond.begin() + 2, {"anbb ", 6});
    plainSecond.insert(plainSecond.begin() + 11, {"epsilon,nbb", 6});
    const Shape pressure = {{"Large residual for f(8,4) ", 3},
                            {"Source, ap, anb ", 8},
                            {"Vol, Ckdist, areas", 6},
                            {"InvAp", 5},
                            {"Fluxes", 6},
                            {"X-velocities", 5},
                            {"Y-velocities", 5},
                            {"Z-velocities", 5},
                            {"kinen", 5},
                            {"epsilon", 5},
                            {"gamma", 5},
                            {"TurbDensFlag", 7},
                            {"Eps-data central", 10},
                            {"Eps-data west", 10},
                            {"Eps-data east", 10},
                            {"Eps-data north", 10},
                            {"Eps-data south", 10},
                            {"", 0}};
    struct Case {
        const char* name;
        Channel::Form form;
        bool pressure;
        Shape expected;
    } cases[] = {
        {"plain first order", Channel::Form::PlainFirst, false, plainFirst},
        {"plain second order", Channel::Form::PlainSecond, false, plainSecond},
        {"pressure correction", Channel::Form::PlainFirst, true, pressure},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        Channel channel(c.form);
        F153 = 0;
        F1 = 'E';
        if (c.pressure) {
            Equation = EquationPressure;
            Csource[8] = 20000;
            F38 = 0;
        } else {
            Csource[8] = 20000;
        }
        residualOfAllCells();
        EXPECT_EQ(shapeOf(dir.lines("zidido")), c.expected) << c.name;
    }
}

// ---------------------------------------------------------------------------
// A reference below 1e-10 means that no inflow is set: the run ends.

TEST(Residuals, AMissingReferenceEndsTheRun) {
    struct Case {
        const char* name;
        std::function<void()> measure;
        const char* log;
    } cases[] = {
        {"serial", [] { computeResidual(1, NoCells); },
         "Error, residual not set for Equation no. 5\n"
         "This error often occur when inflow discharges are not set.\n\n"},
        {"chunk", [] { computeResidualChunk(1, NoCells); },
         "Error residual not set for equation 5: the inflow discharge is probably not set;\n"
         "set it in the DischargeEditor or with F 237, or default discharge groups with F 314\n\n"},
        {"chunked finishing",
         [] {
             F206 = 3;
             finishEquation(transportFinishing(1.0));
         },
         "Error residual not set for equation 5: the inflow discharge is probably not set;\n"
         "set it in the DischargeEditor or with F 237, or default discharge groups with F 314\n\n"},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        Channel channel(Channel::Form::PlainFirst);
        ResidualScale[EquationK] = 9e-11;
        EXPECT_EXIT(c.measure(), testing::ExitedWithCode(shellExitCode(EquationErrorExit)), "") << c.name;
        EXPECT_EQ(dir.read("zidido"), c.log) << c.name;
    }
    CaseDir dir;
    Channel channel(Channel::Form::PlainFirst);
    channel.f(8) += 1;
    ResidualScale[EquationK] = 1e-10;  // passes
    EXPECT_EQ(residualOfAllCells(), 16 / 1e-10);
}

// ---------------------------------------------------------------------------
// The coupled form: the five variables of a line of three cells share the
// neighbour coefficients (cell 1: east 2; cell 2: west 1, east 4; cell 3:
// west 0.5), each with 1 / Cap = 0.25 and sources 1, 2, 3.

TEST(Residuals, TheCoupledFormReplacesTheVariablesByTheirCorrections) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 1}}, .cellsPerColumn = 1});
    const std::size_t n = static_cast<std::size_t>(MaxCeller);
    std::vector<std::vector<double>> x(5, std::vector<double>(n, 0.0)), inv(x), source(x);
    std::vector<double*> xRows, invRows, sourceRows;
    for (int j = 0; j < 5; ++j) {
        for (int c = 1; c <= 3; ++c) {
            x[j][c] = c == 1 ? 2 : c == 2 ? 4 : 8;
            inv[j][c] = 0.25;
            source[j][c] = c;
        }
        xRows.push_back(x[j].data());
        invRows.push_back(inv[j].data());
        sourceRows.push_back(source[j].data());
    }
    inv[0][3] = 1e-14;  // not above 1e-14: U of cell 3 is left out and kept
    FiveVariables = xRows.data();
    FiveInvCap = invRows.data();
    Csourcem = sourceRows.data();
    Cae[1] = 2;
    Caw[2] = 1;
    Cae[2] = 4;
    Caw[3] = 0.5;
    for (int e = 1; e <= 6; ++e) ResidualScale[e] = 2.0;
    setMaxResidual(EquationPressure, 7.0);
    Equation = EquationU;
    computeResidualFast();
    // (2 x 4 + 1 - 2 / 0.25) 0.25, (1 x 2 + 4 x 8 + 2 - 4 / 0.25) 0.25,
    // (0.5 x 4 + 3 - 8 / 0.25) 0.25: every correction from the values as
    // they stood.
    for (int j = 1; j < 5; ++j) EXPECT_EQ(std::vector<double>(x[j].begin() + 1, x[j].begin() + 4),
                                          (std::vector<double>{0.25, 5, -6.75})) << j;
    EXPECT_EQ(std::vector<double>(x[0].begin() + 1, x[0].begin() + 4), (std::vector<double>{0.25, 5, 8}));
    EXPECT_EQ(maxResidual(EquationU), 5.25 / 2);
    for (int e : {EquationV, EquationW, EquationK, EquationEpsilon}) EXPECT_EQ(maxResidual(e), 12.0 / 2) << e;
    EXPECT_EQ(maxResidual(EquationPressure), 7.0);
    EXPECT_EQ(Cv_res[2], 5.0);

    ResidualScale[EquationW] = 0;
    EXPECT_EXIT(computeResidualFast(), testing::ExitedWithCode(shellExitCode(EquationErrorExit)), "");
    EXPECT_EQ(dir.read("zidido"), "Error, residual not set for equation no. 3\n");
}

}  // namespace
