// The flux law of the surface epsilon (F 185 3) on a box grid whose bed and
// side faces are walls and whose surface is open.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/flow/wall_boundary.h"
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

// The middle column's top cell has no wall: the law alone decides its terms.
// With a viscosity of 1 everywhere the law's value is k_top - 2 k_middle +
// k_bed, what diffusion brings up to the top cell.
TEST(SurfaceEpsilon, TheFluxLawFixesATopCellOnlyWhereDiffusionBringsKUpToIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double bed, middle, top, viscosity;
        bool fixed;
    } cases[] = {
        {"k falling faster near the bed: fixed at the law's value", 0.010, 0.006, 0.004, 1.0, true},
        {"k falling evenly: nothing comes up, the cell keeps its equation", 0.010, 0.007, 0.004, 1.0, false},
        {"k falling faster near the surface: the cell keeps its equation", 0.010, 0.009, 0.004, 1.0, false},
        {"an undefined viscosity fixes nothing", 0.010, 0.006, 0.004, nan, false},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        BoxGrid grid{BoxGridShape{.blocks = {{3, 3}}, .cellsPerColumn = 3}};
        F70 = 0;
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        F15 = 0;
        F16 = 0.02;
        TurbulenceModel = 0;
        F185 = 3;
        for (int c = 1; c <= NoCells; ++c) {
            Ckinen[c] = 0.004;
            Cepsilon[c] = 0.001;
            CnutV[c] = 1.0;
            Croughness[c] = 0.02;
            Cxvel[c] = 0.5;
        }
        const int bed = grid.cell(3, 3, 1), middle = grid.cell(3, 3, 2), top = grid.cell(3, 3, 3);
        Ckinen[bed] = k.bed;
        Ckinen[middle] = k.middle;
        Ckinen[top] = k.top;
        CnutV[top] = k.viscosity;
        Equation = EquationEpsilon;
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = 7.0;
            Csource[c] = 3.0;
        }
        wallLaws(1, NoCells);
        if (k.fixed) {
            const double law = k.top - 2.0 * k.middle + k.bed;
            EXPECT_GT(Cap[top], 1e29) << k.name;
            EXPECT_NEAR(Csource[top] / Cap[top], law, 1e-12) << k.name;
        } else {
            EXPECT_EQ(Cap[top], 7.0) << k.name;
            EXPECT_EQ(Csource[top], 3.0) << k.name;
        }
    }
}

}  // namespace
