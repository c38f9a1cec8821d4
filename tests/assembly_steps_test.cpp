// The assembly steps of the flow drivers on hand-made cells: the coupling of
// parent cells to nested blocks (F 261), the weight of suspended sediment
// (F 18), the discharge of group 1 on the i-lines of block 1 (F 413), and the
// quadratic upwind face fluxes of the pressure predictor.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/flow/flow.h"
#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/zidido_log.h"
#include "engine/flow/source_terms.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"

namespace {

struct Cells {
    CaseDir dir;
    explicit Cells(int option, double factor = 0.5) {
        resetEngineState();
        G1 = 8;
        G1_2 = 8;
        znumber = 4;
        MaxCeller = 50;
        MaxFlater = 50;
        MaxPoints = 50;
        F65_4 = 5;
        F65_5 = 200;
        F261 = 19;  // makes the nesting work arrays
        F171 = 2;   // and the pseudo-velocities
        NoCells = NoSurfaces = NoPoints = NoListedCells = NoBedCells = 0;
        if (allocateStructuredArrays() != 0 || allocateUnstructuredArrays() < 0)
            throw std::runtime_error("the arrays cannot be made");
        if (!Cparent || !NestedSourceSum || !NestedVolumeSum) throw std::runtime_error("no nesting arrays");
        zididoStartFresh();
        F261 = option;
        F261_2 = factor;
        Cf = Cxvel;
    }
};

// Block 1 (level 0): cells 1 and 2 of volume 2. Block 2 (level `level`):
// the children 3 and 4 of cell 1, each of volume `childVolume`, and cell 5
// without a parent. Cell 2 has no child.
void nestedFixture(int level, double childVolume) {
    NoBlocks = 2;
    NoCells = 5;
    Blocks[1].level = 0;
    Blocks[1].cellstart = 1;
    Blocks[1].cellend = 2;
    Blocks[2].level = level;
    Blocks[2].cellstart = 3;
    Blocks[2].cellend = 5;
    MaxBlockLevel = level;
    const double vol[] = {0, 2, 2, childVolume, childVolume, 1};
    const int parent[] = {0, 0, 0, 1, 1, 0};
    for (int c = 1; c <= 5; ++c) {
        Cvol[c] = vol[c];
        Cparent[c] = parent[c];
        Cap[c] = 5.0 + c;
        Csource[c] = 10.0 * c;
        Cf[c] = 0.1 * c;
    }
}

struct CouplingRow {
    const char* name;
    int option;
    int level;
    double childVolume;
    int children;  // 1: only cell 3 is a child of cell 1
    double cap1, source1;
};

TEST(AssemblySteps, NestedCouplingByOption) {
    // Cell 1: Cap 6, source 10; cell 3: Cf 0.3, source 30; cell 4: Cf 0.4, source 40.
    const CouplingRow rows[] = {
        // The child's share d = Cvol3 Cap1 / Cvol1 = 6 doubles Cap; source += 6 x 0.3 x 0.5.
        {"16 child of the parent's volume", 16, 1, 2.0, 1, 12.0, 10.0 + 6 * 0.3 * 0.5},
        {"17 on a level-1 block", 17, 1, 2.0, 1, 6.0, 10.0},
        {"17 on a level-2 block", 17, 2, 2.0, 1, 12.0, 10.0 + 6 * 0.3 * 0.5},
        // Children 3 and 4 of volume 0.5 in a parent of 2: 30 + 40 + (1 - 1/2) x 10.
        {"19 two children", 19, 1, 0.5, 2, 6.0, 70.0 + 0.5 * 10.0},
        // a = 0.5: Cap / (1 - a) = 12; source += 0.3 x 0.5 x 12.
        {"11 one child", 11, 1, 2.0, 1, 12.0, 10.0 + 0.3 * 0.5 * 12},
        {"15 one child", 15, 1, 2.0, 1, 12.0, 10.0 + 0.3 * 0.5 * 12},
    };
    for (const CouplingRow& r : rows) {
        Cells cells(r.option);
        nestedFixture(r.level, r.childVolume);
        if (r.children == 1) {
            Cparent[4] = 0;
        }
        coupleNestedBlocks();
        EXPECT_NEAR(Cap[1], r.cap1, 1e-12) << r.name;
        EXPECT_NEAR(Csource[1], r.source1, 1e-12) << r.name;
        // The parent no child overlaps, the children and element 0 keep theirs.
        EXPECT_EQ(Cap[2], 7.0) << r.name;
        EXPECT_EQ(Csource[2], 20.0) << r.name;
        EXPECT_EQ(Csource[3], 30.0) << r.name;
        EXPECT_EQ(Cap[0], 0.0) << r.name;
        EXPECT_EQ(Csource[0], 0.0) << r.name;
    }
}

TEST(AssemblySteps, NestedCouplingFactorOfOneOrMoreIsRefused) {
    const char* refused[] = {"F 261 11 1\n", "F 261 15 2.5\n"};
    for (const char* control : refused) {
        CaseDir dir;
        dir.write("control", control);
        EXPECT_EXIT(kread(), testing::ExitedWithCode(1), "") << control;
        EXPECT_NE(dir.read("zidido").find("Error for F 261 in control"), std::string::npos) << control;
    }
    CaseDir dir;
    dir.write("control", "F 261 16 1.5\n");
    kread();
    EXPECT_EQ(F261, 16);
    EXPECT_EQ(F261_2, 1.5);
}

TEST(AssemblySteps, SedimentBuoyancyInAColumn) {
    Cells cells(0);
    NoCells = 4;
    FirstCell = 1;
    LastCell = 4;
    F11 = 2.65;
    F18 = 0.8;
    for (double c : {0.0, 0.002}) {
        for (int k = 1; k <= 4; ++k) {
            Cvol[k] = 0.5 * k;
            Csource[k] = 3.0;
            Cconc[0][k] = c;
        }
        buoyancySource();
        for (int k = 1; k <= 4; ++k)
            EXPECT_NEAR(Csource[k], 3.0 - 0.5 * k * 1000.0 * 9.81 * 1.65 * 0.8 * c, 1e-12) << c;
    }
}

// Block 1: i-lines 1..3, two columns (j 1, 2) of two cells each; the east
// face of each cell carries `flux`. F 452 asks for more lines than there are.
void lineFixture(const double lineFlux[3]) {
    NoBlocks = 1;
    Blocks[1].ifirst = 1;
    Blocks[1].ilast = 3;
    Blocks[1].jfirst = 1;
    Blocks[1].jlast = 2;
    F452_3 = 9;
    int c = 0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) {
            zval[i][j][0] = c + 1;
            for (int k = 0; k < 2; ++k) {
                ++c;
                Ccellt[c] = k == 0 ? c + 1 : 0;
                Csurfe[c] = c;
                Fflux[c] = lineFlux[i - 1] / 4.0;
                Cxvel[c] = 1.0;
                Cap[c] = 2.0;
                Csource[c] = 0.0;
            }
        }
    NoCells = NoSurfaces = c;
}

TEST(AssemblySteps, LineDischargeScalesVelocitiesOfEveryLine) {
    Cells cells(0);
    const double q = 20.0;
    DischargeGroups[1].discharge = q;
    const double flux[3] = {q, 4 * q, 0.0};
    lineFixture(flux);
    Equation = EquationPressure;
    enforceLineDischarge();
    for (int c = 1; c <= 4; ++c) EXPECT_NEAR(Cxvel[c], 1.0, 1e-12);
    for (int c = 5; c <= 8; ++c) EXPECT_NEAR(Cxvel[c] * 4 * q, q, 1e-12 * q);
    for (int c = 9; c <= 12; ++c) EXPECT_EQ(Cxvel[c], 1.0);  // a line that carries nothing
    // Other equations than U and the pressure are left alone.
    Equation = EquationV;
    enforceLineDischarge();
    for (int c = 5; c <= 8; ++c) EXPECT_NEAR(Cxvel[c], 0.25, 1e-12);
}

TEST(AssemblySteps, LineDischargePushOfTheUEquation) {
    Cells cells(0);
    const double q = 20.0;
    DischargeGroups[1].discharge = q;
    const double flux[3] = {q, 2 * q, q / 4};
    lineFixture(flux);
    // The push scales the velocity: a slow line gets a source in proportion
    // to its own velocity, (b - 1) Cap U with b limited to 3.
    for (int c = 9; c <= 12; ++c) Cxvel[c] = 0.3;
    Equation = EquationU;
    enforceLineDischarge();
    for (int c = 1; c <= 8; ++c) EXPECT_NEAR(Csource[c], 0.0, 1e-12) << c;
    for (int c = 9; c <= 12; ++c) EXPECT_NEAR(Csource[c], 2.0 * Cap[c] * 0.3, 1e-12) << c;
}

TEST(AssemblySteps, UniformPseudoVelocityGivesAreaVectorFluxes) {
    Cells cells(0);
    NoCells = 6;
    NoSurfaces = 4;
    const double u = 0.7, v = -0.2, w = 0.05;
    for (int c = 1; c <= 6; ++c) {
        PseudoU[c] = u;
        PseudoV[c] = v;
        PseudoW[c] = w;
    }
    // Face 1: far cell on side 1 only; face 2: on side 2 only; face 3: on
    // both sides; face 4: one cell only.
    const int cell1[] = {0, 2, 3, 4, 5}, cell2[] = {0, 3, 4, 5, 0};
    const int far1[] = {0, 1, 0, 3, 4}, far2[] = {0, 0, 5, 6, 0};
    for (int f = 1; f <= 4; ++f) {
        Fcell1[f] = cell1[f];
        Fcell2[f] = cell2[f];
        FfarCell1[f] = far1[f];
        FfarCell2[f] = far2[f];
        FvecX[f] = 1.0 + f;
        FvecY[f] = 0.5 * f;
        FvecZ[f] = -0.25 * f;
        Fflux[f] = -99.0;
    }
    interpolatePseudoFluxes(1, 4, PseudoU, PseudoV, PseudoW);
    for (int f = 1; f <= 2; ++f)
        EXPECT_NEAR(Fflux[f], 1000.0 * (u * FvecX[f] + v * FvecY[f] + w * FvecZ[f]), 1e-10) << f;
    EXPECT_EQ(Fflux[3], -99.0);
    EXPECT_EQ(Fflux[4], -99.0);
}

}  // namespace
