// The damping of vertical exchange by a stable density step: the Richardson
// factor by hand for temperature and sediment stratification, the length
// scales, the distance of cells one apart, the buoyancy term, and the factor in
// the assembled coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/grid/metric.h"
#include "engine/solver/coefficients.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/sediment.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// Density peaks at 4.029325 degrees and falls off on both sides. The fabs keeps the base of pow
// non-negative, because a negative base with a fractional exponent gives NaN. For 20 over 10
// degrees the difference is about -0.0015.
double density(double t) { return 0.9999726 * (1.0 - 9.297173e-6 * std::pow(std::fabs(t - 4.029325), 1.894816)); }

// A column of three cells 1 m high (half heights 0.5, centres 1 m apart) with
// temperatures in row 0 of Ccomp and concentrations in row 0 of Cconc.
struct Column {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{1, 1}}, .cellsPerColumn = 3, .water = 3.0}};
    std::vector<double> temperature, concentration, timeScale;
    double* temperatureRows[1];
    double* concentrationRows[1];
    // The grid member is built before this body runs, so MaxCeller is already set (3 + 1 + 10 = 14
    // for three cells). The globals then point into vectors owned by the column: they hold only
    // while it lives, and the vectors must not be resized.
    Column() {
        temperature.assign(MaxCeller, 15.0);
        concentration.assign(MaxCeller, 0.0);
        timeScale.assign(100, 0.0);
        temperatureRows[0] = temperature.data();
        concentrationRows[0] = concentration.data();
        Ccomp = temperatureRows;
        Cconc = concentrationRows;
        BflowTimeScale = timeScale.data();
        // Cases that do not choose an equation themselves rely on this call and expect exponent
        // -0.5 and factor 10.
        setRichardsonParameters(EquationU);
    }
};

// expected is a function, so it is evaluated after setUp and the damping call, not when the table
// is built.
struct DampingCase {
    const char* name;
    std::function<void(Column&)> setUp;
    std::function<double()> expected;
};

// Warm (20 degrees) over cold (10): a stable step.
double warmOverCold() { return density(20.0) - density(10.0); }

const DampingCase dampingCases[] = {
    {"equal temperatures", [](Column&) {}, [] { return 1.0; }},
    {"warm over cold, momentum factors",
     [](Column& c) {
         c.temperature[1] = 10.0;
         c.temperature[2] = 20.0;
         Cxvel[2] = 0.5;
     },
     [] {
         // The centres are 1 m apart and the velocities differ by 0.5, so length is just under 2.
         // Ri is then about 9.81 * 0.0015 * 4 = 0.059, and the factor about 1.59^-0.5 = 0.79.
         const double length = 1.0 / (0.5 + 1e-6);
         const double ri = -9.81 * warmOverCold() * length * length;
         return std::pow(1.0 + 10.0 * ri, -0.5);
     }},
    {"warm over cold, the factors of the other equations",
     [](Column& c) {
         c.temperature[1] = 10.0;
         c.temperature[2] = 20.0;
         // The opposite signs matter: the difference is 0.4, while comparing magnitudes would give
         // 0.2 and another factor.
         Cyvel[1] = 0.3;
         Cyvel[2] = -0.1;
         setRichardsonParameters(EquationK);
     },
     [] {
         const double length = 1.0 / (0.4 + 1e-6);
         const double ri = -9.81 * warmOverCold() * length * length;
         return std::pow(1.0 + 3.33 * ri, -1.5);
     }},
    {"cold over warm is not damped",
     [](Column& c) {
         // Ri is negative here. Without a limit the formula would give about (1 - 0.59)^-0.5 =
         // 1.56, an amplification, so exactly 1 is expected.
         c.temperature[1] = 20.0;
         c.temperature[2] = 10.0;
         Cxvel[2] = 0.5;
     },
     [] { return 1.0; }},
    {"sediment over clear water",
     [](Column& c) {
         FlagTSC = 1;
         c.temperature[1] = 30.0;  // not read in sediment runs
         // The load makes the lower cell heavier by 0.002 * 2.65 = 0.0053. With a velocity
         // difference of 1 this gives Ri of about 0.052 and a factor of about 0.81.
         c.concentration[1] = 0.002;
         Cxvel[1] = 1.0;
     },
     [] {
         const double length = 1.0 / (1.0 + 1e-6);
         const double ri = -9.81 * (-0.002 * 2.65) * length * length;
         return std::pow(1.0 + 10.0 * ri, -0.5);
     }},
    {"F 526 = 1 takes the bed column's time scale and reads no velocity",
     [](Column& c) {
         F526 = 1;
         c.temperature[1] = 10.0;
         c.temperature[2] = 20.0;
         Cbedcell[1] = 7;
         // The time scale takes the place of distance over velocity difference, so its square is
         // the 4.0 below. The bed column number must stay under the 100 entries of timeScale.
         c.timeScale[7] = 2.0;
         // A NaN that entered the result would fail the comparison, so a pass shows that these
         // velocities had no influence.
         Cxvel[1] = Cxvel[2] = std::numeric_limits<double>::quiet_NaN();
     },
     [] {
         const double ri = -9.81 * warmOverCold() * 4.0;
         return std::pow(1.0 + 10.0 * ri, -0.5);
     }},
};

TEST(Stratification, RichardsonDampingByHand) {
    for (const DampingCase& k : dampingCases) {
        // A new column per case rebuilds the grid and sets the momentum parameters again, so one
        // case's choice of equation does not reach the next.
        Column column;
        k.setUp(column);
        const double factor = richardsonDamping(1, 2);
        EXPECT_NEAR(factor, k.expected(), 1e-12) << k.name;
        EXPECT_LE(factor, 1.0) << k.name;
    }
}

TEST(Stratification, EqualVelocitiesDampAnyStableStepAlmostCompletely) {
    Column column;
    column.temperature[1] = 10.0;
    column.temperature[2] = 10.5;
    // L = 1 m / 1e-6 m/s: Ri is of order 1e8.
    EXPECT_LT(richardsonDamping(1, 2), 1e-3);
    // The 1e-6 added to the velocity difference keeps the length finite, so the factor is tiny,
    // about 1.5e-5, but not zero.
    EXPECT_GT(richardsonDamping(1, 2), 0.0);
}

TEST(Stratification, CellsOneApartSpanTheCellBetween) {
    Column column;
    Ckdist[1] = 0.5;
    Ckdist[2] = 1.0;
    Ckdist[3] = 0.25;
    column.temperature[1] = 10.0;
    column.temperature[3] = 20.0;
    // Ckdist holds half heights: the two end cells count with one half each, the cell between with
    // its full height, 2.75 in total.
    const double dz = 0.5 + 0.25 + 2.0 * 1.0;
    EXPECT_NEAR(buoyancyFrequency(1, 3), 9.81 * warmOverCold() / dz, 1e-15);
    // Direct neighbours add only their half heights, 0.5 + 1.0, and cell 2 still has its initial
    // 15 degrees.
    EXPECT_NEAR(buoyancyFrequency(1, 2), 9.81 * (density(15.0) - density(10.0)) / 1.5, 1e-15);
}

TEST(Stratification, BuoyancyIsNegativeForAStableStepAndPositiveForAnUnstableOne) {
    Column column;
    FlagTSC = 1;
    column.concentration[1] = 0.001;
    EXPECT_DOUBLE_EQ(buoyancyFrequency(1, 2), 9.81 * (-0.001 * 2.65) / 1.0);
    column.concentration[1] = 0.0;
    column.concentration[2] = 0.001;
    EXPECT_DOUBLE_EQ(buoyancyFrequency(1, 2), 9.81 * (0.001 * 2.65) / 1.0);
    // An unstable step gives a positive buoyancy term but leaves the exchange undamped.
    EXPECT_EQ(richardsonDamping(1, 2), 1.0);
}

TEST(Stratification, ParametersOfTheDrivers) {
    struct Case {
        int equation;
        double exponent, factor;
    };
    // The two sets differ noticeably: at Ri = 0.1 the first gives 2^-0.5 = 0.71, the second
    // 1.333^-1.5 = 0.65.
    for (const Case& k : {Case{1, -0.5, 10.0}, Case{3, -0.5, 10.0}, Case{5, -1.5, 3.33}, Case{6, -1.5, 3.33},
                          Case{7, -1.5, 3.33}, Case{9, -1.5, 3.33}}) {
        setRichardsonParameters(k.equation);
        EXPECT_EQ(RichardsonExponent, k.exponent) << "equation " << k.equation;
        EXPECT_EQ(RichardsonFactor, k.factor) << "equation " << k.equation;
    }
}

TEST(Stratification, DampsTheVerticalCoefficientsOfTheAssembly) {
    Column column;
    ASSERT_EQ(metric(), 0);
    for (int c = 1; c <= NoCells; ++c) CnutH[c] = CnutV[c] = 0.3;
    column.temperature[1] = 10.0;
    column.temperature[2] = 20.0;
    Cxvel[2] = 0.5;
    Equation = EquationU;
    // Unit area and centre distance: D0 = 0.3 on the vertical faces.
    computeCoefficients(FirstSurface, LastSurface);
    // The stable step is already in place, so this value shows that the coefficient stays undamped
    // until F71 is set.
    EXPECT_DOUBLE_EQ(Cat[1], 0.3);
    F71 = 1;
    computeCoefficients(FirstSurface, LastSurface);
    const double factor = richardsonDamping(1, 2);
    // Guards the checks below: with a factor near 1 they could not tell a damped coefficient from
    // an undamped one.
    ASSERT_LT(factor, 0.9);
    EXPECT_DOUBLE_EQ(Cat[1], 0.3 * factor);
    // Cat of cell 1 and Cab of cell 2 belong to the same face, so both must carry the same factor.
    EXPECT_DOUBLE_EQ(Cab[2], 0.3 * factor);
    EXPECT_DOUBLE_EQ(Cat[2], 0.3) << "equal temperatures above";
}

}  // namespace
