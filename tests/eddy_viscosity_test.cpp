// The eddy viscosities of the turbulence models, checked against the model
// formulas evaluated here, and the column operations under chunked calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/flow/eddy_viscosity.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

struct EddyFixture : ::testing::Test {
    CaseDir dir;
    BoxGrid grid{};
    void SetUp() override {
        F72 = 0.001;
        F34 = 0.0;
        F88 = 1000.0;
        F235 = 0;
        F121 = 0;
        F71 = 0;
        F52 = 0.0;
        TurbulenceModel = 0;
        Equation = EquationU;
        fill(0.01, 0.001);
        resetEddyViscosityWarnings();
    }
    void fill(double k, double e) {
        for (int c = 1; c <= NoCells; ++c) {
            Ckinen[c] = k;
            Cepsilon[c] = e;
        }
    }
};

TEST_F(EddyFixture, ModelValuesFollowTheirFormulas) {
    struct Case {
        int model;
        double k, e, expected;
    };
    const double mol = 0.001 + 0.02;
    const std::vector<Case> cases{
        {0, 0.01, 0.001, 90 * 1e-4 / (0.001 + 1e-20) + mol},
        {2, 0.02, 0.004, 90 * 4e-4 / (0.004 + 1e-20) + mol},
        {1, 0.01, 0.001, 84.5 * 1e-4 / (0.001 + 1e-20) + mol},
        {0, 0.5, 0.0, 1000.0},  // e = 0, k > 0: the upper limit
        {1, 0.5, 0.0, 1000.0},
        {0, 0.0, 0.01, mol},    // no turbulence: the molecular part
        {4, 0.01, 0.001, mol},
        {6, 0.01, 0.001, mol},
        {5, 0.01, 0.001, mol},  // wind model without wind
        {7, 0.01, 0.001, mol},
        {15, 0.01, 0.002, 0.01 / (0.002 + 1e-20)},
    };
    F34 = 0.02;
    for (const Case& cs : cases) {
        SCOPED_TRACE("model " + std::to_string(cs.model) + " k " + std::to_string(cs.k));
        TurbulenceModel = cs.model;
        fill(cs.k, cs.e);
        computeEddyViscosity(1, NoCells);
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_DOUBLE_EQ(CnutH[c], cs.expected);
            EXPECT_DOUBLE_EQ(CnutV[c], cs.expected);
        }
    }
}

// Cells whose k or epsilon is negative or not a number, among ordinary ones:
// the standard model takes such a value as 0 there and says so once in
// "zidido", and its neighbours keep their own values.
TEST_F(EddyFixture, NegativeOrUndefinedValuesAmongOrdinaryCells) {
    const double mol = 0.001;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Cell {
        int cell;
        double k, e, expected;
    };
    const std::vector<Cell> cells{
        {2, -0.01, 0.001, mol},                      // k taken as 0
        {3, 0.01, -0.001, 1000.0},                   // e taken as 0: the upper limit
        {4, nan, 0.001, mol},
        {5, 0.01, nan, 1000.0},
        {6, 0.02, 0.004, 90 * 4e-4 / (0.004 + 1e-20) + mol},
    };
    resetEddyViscosityWarnings();
    fill(0.01, 0.001);
    for (const Cell& c : cells) {
        Ckinen[c.cell] = c.k;
        Cepsilon[c.cell] = c.e;
    }
    computeEddyViscosity(1, NoCells);
    const double ordinary = 90 * 1e-4 / (0.001 + 1e-20) + mol;
    EXPECT_DOUBLE_EQ(CnutH[1], ordinary);
    EXPECT_DOUBLE_EQ(CnutH[NoCells], ordinary);
    for (const Cell& c : cells) {
        EXPECT_DOUBLE_EQ(CnutH[c.cell], c.expected) << "cell " << c.cell;
        EXPECT_DOUBLE_EQ(CnutV[c.cell], c.expected) << "cell " << c.cell;
    }
    const std::string log = dir.read("zidido");
    const std::string said = "Negative or undefined k or epsilon taken as 0 for the eddy viscosity";
    const std::size_t at = log.find(said);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) {
        EXPECT_EQ(log.find(said, at + 1), std::string::npos);
    }
}

TEST_F(EddyFixture, EpsilonEquationScalesTheStandardModelAndRelaxationHalves) {
    computeEddyViscosity(1, NoCells);
    const double kValue = CnutH[1];
    Equation = EquationEpsilon;
    computeEddyViscosity(1, NoCells);
    EXPECT_DOUBLE_EQ(CnutH[1], 0.7692 * kValue);
    // The strain-rate model changes c_mu only: its epsilon equation is the
    // standard one, with the same 1/1.3 (the 1.3 the epsilon production
    // carries assumes it).
    TurbulenceModel = 17;
    Equation = EquationK;
    computeEddyViscosity(1, NoCells);
    const double strainRateValue = CnutH[1];
    Equation = EquationEpsilon;
    computeEddyViscosity(1, NoCells);
    EXPECT_DOUBLE_EQ(CnutH[1], 0.7692 * strainRateValue);
    TurbulenceModel = 1;  // model 1 is not scaled
    computeEddyViscosity(1, NoCells);
    EXPECT_DOUBLE_EQ(CnutH[1], 84.5 * 0.1 + 0.001);

    Equation = EquationU;
    TurbulenceModel = 0;
    F235 = 24;
    for (int c = 1; c <= NoCells; ++c) CnutH[c] = 2.0;
    computeEddyViscosity(1, NoCells);
    EXPECT_DOUBLE_EQ(CnutH[1], 0.5 * (9.0 + 0.001) + 1.0);
}

// The relaxed k-epsilon value (F 235 = 24) blends the model's value with the
// previous eddy viscosity, not with the epsilon equation's diffusivity (the
// viscosity over 1.3) nor with an already damped value: with k and epsilon
// unchanged, every equation's viscosity relaxes to what the model gives
// without the relaxation.
TEST_F(EddyFixture, RelaxedValueBlendsTheEddyViscosityNotTheDiffusivity) {
    F235 = 24;
    const double model = 90 * 1e-4 / (0.001 + 1e-20) + 0.001;  // 9.001
    for (int c = 1; c <= NoCells; ++c) CnutH[c] = 2.0;
    const auto call = [](int equation) {
        Equation = equation;
        computeEddyViscosity(1, NoCells);
        return CnutH[1];
    };
    // One outer iteration by hand from 2.0: each call halves the distance to
    // 9.001; the epsilon equation then takes 1/1.3 of its blended value.
    EXPECT_DOUBLE_EQ(call(EquationU), 5.5005);
    EXPECT_DOUBLE_EQ(call(EquationK), 7.25075);
    EXPECT_DOUBLE_EQ(call(EquationEpsilon), 0.7692 * 8.125875);
    // The next momentum call blends with 8.125875, not with 0.7692 of it.
    // A cell whose viscosity was written by something else meanwhile (here
    // by hand, as a result file read would) blends with what it holds.
    CnutH[5] = 3.0;
    EXPECT_DOUBLE_EQ(call(EquationU), 0.5 * model + 0.5 * 8.125875);
    EXPECT_DOUBLE_EQ(CnutH[5], 0.5 * model + 1.5);

    struct Case {
        const char* what;
        int damping;        // F 71
        double factor;      // Cdamping
    };
    const std::vector<Case> cases{{"undamped", 0, 1.0}, {"damped by 0.25", 5, 0.25}};
    std::vector<double> damping(NoCells + 1);
    double* const kept = Cdamping;
    Cdamping = damping.data();
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        F71 = cs.damping;
        std::fill(damping.begin(), damping.end(), cs.factor);
        double u = 0, k = 0, e = 0;
        for (int it = 0; it < 80; ++it) {
            u = call(EquationU);
            k = call(EquationK);
            e = call(EquationEpsilon);
        }
        EXPECT_NEAR(u, cs.factor * model, 1e-12);
        EXPECT_NEAR(k, cs.factor * model, 1e-12);
        EXPECT_NEAR(e, cs.factor * 0.7692 * model, 1e-12);
        EXPECT_DOUBLE_EQ(CnutV[1], e);
    }
    Cdamping = kept;
}

// Each adjustment option acts on the model's value as on the relaxed value
// (F 235 = 24): after the value is formed, and on the viscosities it names
// only. The k and epsilon assemblies take the value, the epsilon share, the
// vertical copy (and the kept relaxed value) in one pass where no adjustment
// is on; an option that is on must still be applied. The model gives
// 9.001; one relaxed call from 2.0 gives the blend 5.5005.
TEST_F(EddyFixture, EachAdjustmentActsAfterTheModelOrRelaxedValue) {
    struct Case {
        const char* what;
        double* option;
        double value;
        int equation;
        double horizontal, vertical;  // CnutH and CnutV over the value formed
        double added;                 // added to both after the factors
    };
    const double share = 0.7692;
    const std::vector<Case> cases{
        {"none, k", nullptr, 0.0, EquationK, 1.0, 1.0, 0.0},
        {"none, epsilon", nullptr, 0.0, EquationEpsilon, share, share, 0.0},
        {"F 14 increase", &F14, 0.5, EquationK, 1.0, 1.0, 0.5},
        {"F 149 vertical factor", &F149, 2.0, EquationK, 1.0, 2.0, 0.0},
        {"F 149 horizontal factor", &F149_2, 3.0, EquationEpsilon, 3.0 * share, share, 0.0},
        {"F 544 vertical factor below 1", &F544, 0.5, EquationK, 1.0, 0.5, 0.0},
        {"F 544 horizontal factor below 1", &F544_2, 0.25, EquationK, 0.25, 1.0, 0.0},
    };
    for (const int relaxation : {0, 24}) {
        const double formed = relaxation == 24 ? 5.5005 : 9.001;
        for (const Case& cs : cases) {
            SCOPED_TRACE(std::string(cs.what) + (relaxation == 24 ? ", relaxed" : ", model value"));
            F235 = relaxation;
            resetEddyViscosityWarnings();
            for (int c = 1; c <= NoCells; ++c) CnutH[c] = CnutV[c] = 2.0;
            double kept = 0.0;
            if (cs.option) {
                kept = *cs.option;
                *cs.option = cs.value;
            }
            Equation = cs.equation;
            computeEddyViscosity(1, NoCells);
            if (cs.option) *cs.option = kept;
            for (int c : {1, NoCells / 2, NoCells}) {
                EXPECT_DOUBLE_EQ(CnutH[c], cs.horizontal * formed + cs.added) << c;
                EXPECT_DOUBLE_EQ(CnutV[c], cs.vertical * formed + cs.added) << c;
            }
        }
    }
}

// The relaxed value computed by chunks of a parallel region, the first call
// of which makes the kept values, is the serial one.
TEST_F(EddyFixture, RelaxedValueInChunksGivesTheSerialResult) {
    F235 = 24;
    for (int c = 1; c <= NoCells; ++c) {
        Ckinen[c] = 1e-3 * (1 + c % 5);
        Cepsilon[c] = 1e-4 * (1 + c % 3);
    }
    const auto run = [](bool chunked) {
        resetEddyViscosityWarnings();
        for (int c = 1; c <= NoCells; ++c) CnutH[c] = 0.5 + 0.01 * c;
        std::vector<double> seen;
        for (int equation : {EquationU, EquationK, EquationEpsilon, EquationU}) {
            Equation = equation;
            if (chunked)
                forEachChunk(1, NoCells, 5, [](int, int from, int to) { computeEddyViscosity(from, to); });
            else
                computeEddyViscosity(1, NoCells);
            seen.insert(seen.end(), CnutH + 1, CnutH + NoCells + 1);
        }
        return seen;
    };
    const std::vector<double> serial = run(false), chunked = run(true);
    ASSERT_EQ(serial.size(), chunked.size());
    for (std::size_t i = 0; i < serial.size(); ++i) EXPECT_EQ(serial[i], chunked[i]) << i;
}

TEST_F(EddyFixture, DampingFactorAndKeptVerticalValue) {
    F71 = 5;
    F121 = 1;
    // The damping array is made only for F 71 = 5 runs.
    std::vector<double> damping(NoCells + 1, 0.25);
    double* const kept = Cdamping;
    Cdamping = damping.data();
    for (int c = 1; c <= NoCells; ++c) {
        CnutV[c] = -7.0;
    }
    computeEddyViscosity(1, NoCells);
    EXPECT_DOUBLE_EQ(CnutH[2], 0.25 * (9.0 + 0.001));
    EXPECT_EQ(CnutV[2], -7.0);  // F 121: the vertical value is not copied
    Cdamping = kept;
}

TEST_F(EddyFixture, NegativeOrUndefinedTurbulenceGivesMolecularValueLoggedOnce) {
    Ckinen[1] = -0.5;
    Cepsilon[2] = std::numeric_limits<double>::quiet_NaN();
    Ckinen[3] = std::numeric_limits<double>::quiet_NaN();
    Cepsilon[4] = -1.0;  // k^2 / (0 + 1e-20) reaches the upper limit
    computeEddyViscosity(1, NoCells);
    computeEddyViscosity(1, NoCells);
    EXPECT_DOUBLE_EQ(CnutH[1], 0.001);
    EXPECT_DOUBLE_EQ(CnutH[2], 1000.0);
    EXPECT_DOUBLE_EQ(CnutH[3], 0.001);
    EXPECT_DOUBLE_EQ(CnutH[4], 1000.0);
    for (int c = 1; c <= NoCells; ++c) EXPECT_TRUE(std::isfinite(CnutV[c]) && CnutV[c] > 0) << c;
    int warnings = 0;
    for (const std::string& l : dir.lines("zidido"))
        if (l.find("Negative or undefined k or epsilon") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
}

TEST_F(EddyFixture, WindModels) {
    EXPECT_DOUBLE_EQ(windDragTerm(5.0, 0), 25.0);
    EXPECT_DOUBLE_EQ(windDragTerm(10.0, 0), 100.0 * (1 + 1.9 * 0.44 * 0.44));
    EXPECT_DOUBLE_EQ(windDragTerm(10.0, 1), 110.0);
    EXPECT_DOUBLE_EQ(windDragTerm(0.5, 2), 1.25 * std::pow(0.5, 1.5));
    EXPECT_DOUBLE_EQ(windDragTerm(4.0, 2), 0.5 * 32.0);
    EXPECT_DOUBLE_EQ(windDragTerm(20.0, 2), 2.6 * 400.0);
    EXPECT_DOUBLE_EQ(windDragTerm(3.0, 9), 3.0);

    F52 = 10.0;
    F73 = 1;
    const double ustar = std::sqrt(0.0012 * 110.0 * 0.001);
    TurbulenceModel = 7;
    computeEddyViscosity(1, NoCells);
    // Three cells of half height 0.5 per column: H = 1.5.
    for (int c = 1; c <= NoCells; ++c) EXPECT_DOUBLE_EQ(CnutH[c], 0.11 * 2 * 1.5 * 1000 * ustar + 0.001);
    TurbulenceModel = 5;
    computeEddyViscosity(1, NoCells);
    for (int c = 1; c <= NoCells; ++c) EXPECT_DOUBLE_EQ(CnutH[c], ustar * 400 * 0.5 * 0.5477 + 0.001);
}

TEST_F(EddyFixture, NearWallDampingOfTheVerticalViscosity) {
    TurbulenceModel = 8;
    // Fast flow: Re >= 3000, no damping.
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.0;
    computeEddyViscosity(1, NoCells);
    for (int c = 1; c <= NoCells; ++c) EXPECT_DOUBLE_EQ(CnutV[c], CnutH[c]);
    // Still water and a tiny k at the bed: f about 0, so CnutV about 0.001.
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.0;
    fill(1e-22, 1e-3);
    computeEddyViscosity(1, NoCells);
    EXPECT_NEAR(CnutV[grid.bottomCell(2, 2)], 0.001, 1e-9);
    // A hand evaluation of model 8 in the second cell of a column.
    fill(1e-14, 1e-3);
    computeEddyViscosity(1, NoCells);
    const int c2 = grid.cell(3, 3, 2);
    const double y = 1.5 * std::sqrt(0.3 * 1e-14) * 1e6;
    const double f = 1 - std::exp(-0.0002 * y - 0.00065 * y * y);
    EXPECT_DOUBLE_EQ(CnutV[c2], f * CnutH[c2] + 0.001);
}

// Chunks cut through columns must give the serial result: each column is
// computed by one chunk only.
TEST_F(EddyFixture, ChunksCutThroughColumnsGiveTheSerialResult) {
    for (int model : {0, 8, 9, 11, 12, 13}) {
        SCOPED_TRACE(model);
        TurbulenceModel = model;
        for (int c = 1; c <= NoCells; ++c) {
            Ckinen[c] = 1e-9 * (1 + c % 5);
            Cepsilon[c] = 1e-6 * (1 + c % 3);
            Cxvel[c] = 1e-4 * c;
        }
        computeEddyViscosity(1, NoCells);
        const std::vector<double> h(CnutH, CnutH + NoCells + 1), v(CnutV, CnutV + NoCells + 1);
        for (int c = 1; c <= NoCells; ++c) CnutH[c] = CnutV[c] = -1.0;
        forEachChunk(1, NoCells, 5, [](int, int from, int to) { computeEddyViscosity(from, to); });
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_EQ(CnutH[c], h[c]) << c;
            EXPECT_EQ(CnutV[c], v[c]) << c;
        }
    }
}

}  // namespace
