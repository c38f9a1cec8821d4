// Coupling of nested blocks in the solvers: the listed edge cells fed by
// donor cells of the parent grid (upwind inflow, the pressure-correction
// balance of each nested block, sediment and scalars), and the blending of
// the solution back into the coarser blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/setup/arrays.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/sediment.h"
#include "tests/support/case_dir.h"

namespace {

// Cells and faces set by hand: block 1 (level 0) holds cells 1..40, block 2
// (level 1) cells 41..60, block 3 (level 1) cells 61..80. Listed entries name
// their cell, face, block and four donors; every face has a second cell unless
// a test removes it.
struct Coupling {
    CaseDir dir;
    explicit Coupling(int sizes = 1, int scalars = 0) {
        resetEngineState();
        G1 = G1_2 = 6;
        znumber = 4;
        MaxCeller = MaxFlater = MaxPoints = 120;
        F65_4 = 20;
        F65_5 = 10;
        F79_2 = sizes;
        F50 = scalars;
        NoCells = NoSurfaces = NoPoints = NoListedCells = NoBedCells = 0;
        if (allocateStructuredArrays() != 0 || allocateUnstructuredArrays() < 0 || !ensureMetricArrays() ||
            !ensureListedBoundaryCells())
            throw std::runtime_error("the coupling arrays cannot be made");
        zididoStartFresh();
        NoCells = 80;
        NoSurfaces = 20;
        NoBlocks = 3;
        for (int b = 1; b <= 3; ++b) {
            Blocks[b].cellstart = b == 1 ? 1 : 21 + 20 * (b - 1);
            Blocks[b].cellend = 20 + 20 * b;
            Blocks[b].level = b == 1 ? 0 : 1;
        }
        MaxBlockLevel = 1;
        for (int f = 1; f <= NoSurfaces; ++f) Fcell2[f] = 99;
    }

    // Entry n: cell, face with area vector (ax, 0, 0), block, donors with
    // direction (1, 0, 0).
    static void entry(int n, int cell, int face, double ax, int block, std::array<int, 4> donors) {
        NoListedCells = std::max(NoListedCells, n);
        ListedCell[n] = cell;
        ListedFace[n] = face;
        ListedBlock[n] = block;
        FvecX[face] = ax;
        FvecY[face] = FvecZ[face] = 0.0;
        for (int i = 0; i < 4; ++i) {
            ListedDonor[n][i] = donors[i];
            ListedDirection[n][i][0] = 1.0;
            ListedDirection[n][i][1] = ListedDirection[n][i][2] = 0.0;
        }
    }
    static void clearCoefficients() {
        for (int c = 0; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
    }
};

// ---------------------------------------------------------------------------
// Donor inflow.

TEST(ListedBoundaryCells, FourDonorsCarryTheirValuesIntoTheListedCellByHand) {
    Coupling grid;
    // Donors 1..4 at (0.5, 0, 0) m/s, a listed face with area vector (2, 0, 0)
    // and a second cell: q = 1.0 m3/s, each weight 250 kg/s.
    Coupling::entry(1, 41, 1, 2.0, 2, {1, 2, 3, 4});
    const double v[5] = {0, 0.1, 0.2, 0.3, 0.4}, w[5] = {0, -0.01, 0.02, 0.0, 0.05};
    const double k[5] = {0, 0.01, 0.02, 0.03, 0.04}, eps[5] = {0, 1e-3, 2e-3, 3e-3, 5e-3};
    for (int d = 1; d <= 4; ++d) {
        Cxvel[d] = 0.5;
        Cyvel[d] = v[d];
        Czvel[d] = w[d];
        Ckinen[d] = k[d];
        Cepsilon[d] = eps[d];
    }
    struct Row {
        int equation;
        const double* phi;
    };
    const double u[5] = {0, 0.5, 0.5, 0.5, 0.5};
    for (const Row& r : {Row{EquationU, u}, Row{EquationV, v}, Row{EquationW, w}, Row{EquationK, k},
                         Row{EquationEpsilon, eps}}) {
        SCOPED_TRACE(r.equation);
        Coupling::clearCoefficients();
        Equation = r.equation;
        updateListedBoundaryCells();
        EXPECT_NEAR(ListedFlux[1], 1.0, 1e-12);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(ListedWeight[1][i], 250.0, 1e-9);
        EXPECT_NEAR(Cap[41], 1000.0, 1e-9);
        EXPECT_NEAR(Csource[41], 250.0 * (r.phi[1] + r.phi[2] + r.phi[3] + r.phi[4]), 1e-9);
        for (int c = 1; c <= NoCells; ++c)
            if (c != 41) {
                EXPECT_EQ(Cap[c] + Csource[c], 0.0) << c;
            }
    }
    EXPECT_EQ(NestedBlockFlag[1], 0);
    EXPECT_EQ(NestedBlockFlag[2], 1);
    EXPECT_EQ(NestedBlockFlag[3], 1);
}

TEST(ListedBoundaryCells, AnOutflowOrDonorsAtRestAddNothing) {
    struct Case {
        const char* name;
        double donorU;
        bool secondCell;
        double flux;
    };
    const Case cases[] = {
        {"flow against the face direction", -0.5, true, -1.0},
        {"a face without a second cell points the other way", 0.5, false, -1.0},
        {"donors at rest", 0.0, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Coupling grid;
        Coupling::entry(1, 41, 1, 2.0, 2, {1, 2, 3, 4});
        if (!c.secondCell) Fcell2[1] = 0;
        for (int d = 1; d <= 4; ++d) Cxvel[d] = c.donorU, Ckinen[d] = 0.01;
        for (int e : {EquationU, EquationV, EquationW, EquationK, EquationEpsilon}) {
            Equation = e;
            updateListedBoundaryCells();
        }
        EXPECT_NEAR(ListedFlux[1], c.flux, 1e-12);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(ListedWeight[1][i], 0.0);
        EXPECT_EQ(Cap[41], 0.0);
        EXPECT_EQ(Csource[41], 0.0);
    }
}

// ---------------------------------------------------------------------------
// The pressure correction.

// Entries of block `block` with the fluxes `q` (unit faces, cells and donors
// moving at q): the interpolated flux and the cell's own flux are both q.
void fluxEntries(int block, const std::vector<double>& q, int firstEntry, int firstCell, int firstDonor) {
    for (std::size_t n = 0; n < q.size(); ++n) {
        const int e = firstEntry + static_cast<int>(n), c = firstCell + static_cast<int>(n);
        const int d = firstDonor + 4 * static_cast<int>(n);
        Coupling::entry(e, c, e, 1.0, block, {d, d + 1, d + 2, d + 3});
        Cxvel[c] = q[n];
        for (int i = 0; i < 4; ++i) Cxvel[d + i] = q[n];
    }
}

TEST(ListedBoundaryCells, ThePressureCorrectionBalancesEachNestedBlock) {
    Coupling grid;
    // Block 2: inflows 1.2 + 0.8 = 2, outflows -1 and -0.5: scaled by 2 / 1.5.
    fluxEntries(2, {1.2, 0.8, -1.0, -0.5}, 1, 41, 1);
    // Block 3: outflows only, scaled to 0.
    fluxEntries(3, {-0.3, -0.2}, 5, 61, 17);
    Equation = EquationPressure;
    updateListedBoundaryCells();
    const double expected[7] = {0, 1.2, 0.8, -1.0 * 2 / 1.5, -0.5 * 2 / 1.5, 0.0, 0.0};
    double sum = 0.0, source = 0.0;
    for (int e = 1; e <= 4; ++e) {
        EXPECT_NEAR(ListedFlux[e], expected[e], 1e-12) << e;
        sum += ListedFlux[e];
        EXPECT_NEAR(Csource[ListedCell[e]], 1000.0 * expected[e], 1e-9) << e;
    }
    for (int c = Blocks[2].cellstart; c <= Blocks[2].cellend; ++c) source += Csource[c];
    EXPECT_NEAR(sum, 0.0, 1e-12);
    EXPECT_NEAR(source, 0.0, 1e-9);
    for (int e = 5; e <= 6; ++e) {
        EXPECT_EQ(ListedFlux[e], 0.0) << e;
        EXPECT_EQ(Csource[ListedCell[e]], 0.0) << e;
    }
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cap[c], 0.0);
}

TEST(ListedBoundaryCells, TheRelaxationRowsOfF280) {
    // Block 2 of level 2 follows F 280. Entry 1 starts from the donors' flux
    // (set by the weights) and the cell's own flux Q; entries 2 (+2) and 3 (-1)
    // have both equal, which every row keeps.
    struct Case {
        const char* name;
        int f280;
        double donorQ, cellQ, relaxed;
    };
    const Case cases[] = {
        {"row 0: the mean", 0, 0.4, 0.8, 0.6},
        {"row 0: the mean, an outflow", 0, 0.4, -1.6, -0.6},
        {"row 1: an inflow is kept", 1, 0.4, -0.8, 0.4},
        {"row 1: otherwise a cell outflow is taken", 1, -0.4, -0.8, -0.8},
        {"row 1: otherwise the mean", 1, -0.4, 0.2, -0.1},
        {"row 2: a cell outflow is taken", 2, 0.4, -0.8, -0.8},
        {"row 2: otherwise an inflow is kept", 2, 0.4, 0.8, 0.4},
        {"row 2: otherwise the mean", 2, -0.4, 0.2, -0.1},
        {"row 3: the mean where the cell flows in", 3, 0.4, 0.8, 0.6},
        {"row 3: unchanged otherwise", 3, 0.4, -0.8, 0.4},
        {"row 4: as the donors give it", 4, 0.4, 0.8, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Coupling grid;
        Blocks[2].level = 2;
        MaxBlockLevel = 2;
        F280 = c.f280;
        DischargeGroups[1].discharge = 400.0;  // row 3: the outflow is 0.4 m3/s
        fluxEntries(2, {c.donorQ, 2.0, -1.0}, 1, 41, 1);
        Cxvel[41] = c.cellQ;
        Equation = EquationPressure;
        updateListedBoundaryCells();
        const double r = c.relaxed;
        double in = 2.0 + std::max(r, 0.0), out = 1.0 + std::max(-r, 0.0);
        // Row 3 counts only the entries it updated (where the cell flows in),
        // against the discharge.
        if (c.f280 == 3) in = 2.0 + (c.cellQ > 0.0 ? std::max(r, 0.0) : 0.0), out = 0.4;
        const double factor = c.f280 <= 3 ? in / out : 1.0;
        const double expected[4] = {0, r < 0 ? r * factor : r, 2.0, -1.0 * factor};
        for (int e = 1; e <= 3; ++e) {
            EXPECT_NEAR(ListedFlux[e], expected[e], 1e-12) << e;
            EXPECT_NEAR(Csource[40 + e], 1000.0 * expected[e], 1e-9) << e;
        }
    }
}

TEST(ListedBoundaryCells, RowFourAndAboveKeepTheFluxesUnscaled) {
    // With F 280 of 4 a scaling by In / Out (both 0) would remove every
    // outflow and leave the inflows as a source: the fluxes stand instead.
    Coupling grid;
    Blocks[2].level = 2;
    MaxBlockLevel = 2;
    F280 = 4;
    fluxEntries(2, {1.2, 0.8, -1.0, -0.5}, 1, 41, 1);
    Equation = EquationPressure;
    updateListedBoundaryCells();
    const double expected[5] = {0, 1.2, 0.8, -1.0, -0.5};
    for (int e = 1; e <= 4; ++e) {
        EXPECT_NEAR(ListedFlux[e], expected[e], 1e-12) << e;
        EXPECT_NEAR(Csource[ListedCell[e]], 1000.0 * expected[e], 1e-9) << e;
    }
}

TEST(ListedBoundaryCells, F126OnlyMarksTheNestedBlocks) {
    Coupling grid;
    fluxEntries(2, {1.2, -0.5}, 1, 41, 1);
    for (int e = 1; e <= 2; ++e) ListedFlux[e] = 7.0;
    F126 = 1;
    for (int eq : {EquationU, EquationPressure, EquationK}) {
        Equation = eq;
        updateListedBoundaryCells();
    }
    EXPECT_EQ(NestedBlockFlag[0], 0);
    EXPECT_EQ(NestedBlockFlag[1], 0);
    EXPECT_EQ(NestedBlockFlag[2], 1);
    EXPECT_EQ(NestedBlockFlag[3], 1);
    EXPECT_EQ(NestedBlockFlag[4], 0);
    for (int c = 0; c <= NoCells; ++c) {
        EXPECT_EQ(Cap[c], 0.0);
        EXPECT_EQ(Csource[c], 0.0);
    }
    EXPECT_EQ(ListedFlux[1], 7.0);
    EXPECT_EQ(ListedWeight[1][0], 0.0);
}

// ---------------------------------------------------------------------------
// Sediment and scalars: the weights of U carry each equation's own values.

TEST(ListedBoundaryCells, SedimentSizesAndScalarsTakeTheirOwnDonorValues) {
    struct Case {
        const char* name;
        int sizes;
        int equation;
        int sizeNumber;
    };
    const Case cases[] = {
        {"one size", 1, EquationConcentration, 1},
        {"size 2 of 3", 3, EquationConcentration, 2},
        {"the first scalar", 1, 8, 1},
        {"the second scalar", 1, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Coupling grid(c.sizes, 2);
        FlagTSC = 1;
        Coupling::entry(1, 41, 1, 2.0, 2, {1, 2, 3, 4});
        for (int d = 1; d <= 4; ++d) {
            Cxvel[d] = 0.5;
            for (int s = 1; s <= c.sizes; ++s) Cconc[s][d] = 0.001 * s * d;
            for (int n = 0; n < 2; ++n) Ccomp[n][d] = 10.0 * (n + 1) + d;
        }
        Equation = EquationU;
        updateListedBoundaryCells();  // the weights: 250 kg/s each
        Coupling::clearCoefficients();
        Equation = c.equation;
        SizeNumber = c.sizeNumber;
        updateListedBoundaryCells();
        double expected = 0.0;
        for (int d = 1; d <= 4; ++d)
            expected += 250.0 * (c.equation == EquationConcentration ? Cconc[c.sizeNumber][d] : Ccomp[c.equation - 8][d]);
        const bool perSize = c.equation == EquationConcentration && c.sizes > 1;
        const double cap = perSize ? CapOfSize[c.sizeNumber][41] : Cap[41];
        const double source = perSize ? Csourcem[c.sizeNumber][41] : Csource[41];
        EXPECT_NEAR(cap, 1000.0, 1e-9);
        EXPECT_NEAR(source, expected, 1e-9);
        if (perSize) {
            EXPECT_EQ(Cap[41], 0.0);
            EXPECT_EQ(CapOfSize[1][41], 0.0);
        }
    }
}

// ---------------------------------------------------------------------------
// Blending.

// A coarse cell 1 of block 1 (volume 8, value 10) and its four children
// 41..44 in block 2 (volume 1, values 1..4); every other cell volume 1.
struct Family {
    Coupling grid;
    Family() {
        for (int c = 1; c <= NoCells; ++c) Cvol[c] = 1.0, Cf[c] = 0.5 * c;
        Cvol[1] = 8.0;
        Cf[1] = 10.0;
        for (int n = 0; n < 4; ++n) {
            Cparent[41 + n] = 1;
            Cf[41 + n] = n + 1.0;
        }
    }
};

TEST(BlendNestedBlocks, ACoarseCellMovesTowardsTheMeanOfItsChildrenByHand) {
    for (const auto& [w, expected] : {std::pair{0.5, 8.125}, std::pair{1.0, 6.25}}) {
        SCOPED_TRACE(w);
        Family family;
        F261_2 = w;
        const std::vector<double> before(Cf, Cf + NoCells + 1);
        blendNestedBlocks();
        EXPECT_NEAR(Cf[1], expected, 1e-12);
        // Coarse cells without children keep their value; the finest blocks
        // are never changed.
        for (int c = 2; c <= NoCells; ++c) EXPECT_EQ(Cf[c], before[c]) << c;
        EXPECT_EQ(Cap[0], 0.0);
        EXPECT_EQ(Csource[0], 0.0);
    }
}

TEST(BlendNestedBlocks, ChildrenThatFillTheirParentGiveItTheirVolumeWeightedMean) {
    Family family;
    F261_2 = 1.0;
    Cvol[1] = 4.0;
    // Children of unequal volumes, one child in block 3.
    const double volumes[4] = {0.5, 1.5, 1.25, 0.75};
    const int children[4] = {41, 42, 43, 61};
    double sum = 0.0;
    for (int n = 0; n < 4; ++n) {
        Cparent[41 + n] = 0;
        Cvol[children[n]] = volumes[n];
        Cparent[children[n]] = 1;
        Cf[children[n]] = 3.0 + 0.7 * n;
        sum += volumes[n] * Cf[children[n]];
    }
    // A child without a parent adds nowhere.
    Cf[50] = 1e6;
    blendNestedBlocks();
    EXPECT_NEAR(Cvol[1] * Cf[1], sum, 1e-12);
    EXPECT_EQ(Cap[0] + Csource[0], 0.0);
}

TEST(BlendNestedBlocks, AGridWithoutNestedBlocksIsUnchangedBitForBit) {
    Coupling grid;
    for (int b = 1; b <= 3; ++b) Blocks[b].level = 0;
    MaxBlockLevel = 0;
    for (int c = 1; c <= NoCells; ++c) Cf[c] = 1.0 / (c + 3), Cvol[c] = 0.3 * c, Cparent[c] = 1 + c % 5;
    const std::vector<double> before(Cf, Cf + NoCells + 1);
    F261_2 = 0.7;
    blendNestedBlocks();
    EXPECT_EQ(std::memcmp(before.data(), Cf, before.size() * sizeof(double)), 0);
}

TEST(BlendNestedBlocks, ContributionsUseTheValuesFromBeforeTheBlending) {
    // Three levels: cell 1 (level 0) has child 41 (level 1), which has child
    // 61 (level 2). Cell 41 is blended, but cell 1 takes its value from before.
    Coupling grid;
    Blocks[3].level = 2;
    MaxBlockLevel = 2;
    for (int c = 1; c <= NoCells; ++c) Cvol[c] = 1.0, Cf[c] = 0.0;
    Cf[1] = 2.0, Cf[41] = 4.0, Cf[61] = 8.0;
    Cparent[41] = 1;
    Cparent[61] = 41;
    F261_2 = 0.5;
    blendNestedBlocks();
    EXPECT_NEAR(Cf[41], 6.0, 1e-12);  // 0.5 x 8 + 0.5 x 4
    EXPECT_NEAR(Cf[1], 3.0, 1e-12);   // 0.5 x 4 + 0.5 x 2
    EXPECT_EQ(Cf[61], 8.0);
}

}  // namespace
