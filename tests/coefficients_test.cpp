// The convection-diffusion coefficients: the power law and the conductance of a
// face by hand, faces with a missing cell, the F 61 scaling, the second-order
// mode on lines of cells and against a face-ordered serial reference, the
// chunked assembly against the serial one, the extra side diffusion, the
// presetting and check, the limiters and the scheme codes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/grid/metric.h"
#include "engine/solver/coefficients.h"
#include "engine/state/bed_arrays.h"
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

// Metrics of a box grid, uniform viscosities (CnutH 0.5, CnutV 0.2), no flux,
// equation U.
void prepare(const BoxGrid&) {
    ASSERT_EQ(metric(), 0);
    for (int c = 1; c <= NoCells; ++c) {
        CnutH[c] = 0.5;
        CnutV[c] = 0.2;
    }
    Equation = EquationU;
}

// Two columns of two cells, dx = 2, dy = 1, cells 1 m high: cells 1 (bed) and
// 2 in column i = 2, cells 3 (bed) and 4 in column i = 3. The face between 1
// and 3 has area 1 and centre distance 2 (D0 = 0.5 nu); the face between 1
// and 2 has area 2 and centre distance 1 (D0 = 2 nu).
BoxGridShape twoColumns() { return {.blocks = {{2, 1}}, .cellsPerColumn = 2, .dx = 2.0, .dy = 1.0, .water = 2.0}; }

struct Expect {
    double** array;
    const char* name;
    int cell;
    double value;
};

struct FaceCase {
    const char* name;
    std::function<void()> setUp;
    std::vector<Expect> expect;
};

int east1() { return Csurfe[1]; }  // between cells 1 and 3
int top1() { return Csurft[1]; }   // between cells 1 and 2

const FaceCase powerLawCases[] = {
    {"no flux: diffusion on both sides", [] {},
     {{&Cae, "Cae", 1, 0.25}, {&Caw, "Caw", 3, 0.25}, {&Cat, "Cat", 1, 0.4}, {&Cab, "Cab", 2, 0.4}}},
    {"side face with P = 10 keeps its full conductance and adds the inflow",
     [] { Fflux[east1()] = 2.5; },
     {{&Cae, "Cae", 1, 0.25}, {&Caw, "Caw", 3, 2.75}}},
    {"vertical face with P = 10 has no diffusion left",
     [] { Fflux[top1()] = 4.0; },
     {{&Cat, "Cat", 1, 0.0}, {&Cab, "Cab", 2, 4.0}}},
    {"vertical face with P = 2: A = 0.8^5, inflow from above",
     [] { Fflux[top1()] = -0.8; },
     {{&Cat, "Cat", 1, 0.4 * 0.32768 + 0.8}, {&Cab, "Cab", 2, 0.4 * 0.32768}}},
    {"F 76 scales side faces by its first value and vertical faces by its second",
     [] {
         F76 = 2.0;
         F76_2 = 0.5;
     },
     {{&Cae, "Cae", 1, 0.5}, {&Cat, "Cat", 1, 0.2}}},
    {"F 71 = 3: vertical faces take F 72 alone",
     [] {
         F71 = 3;
         F72 = 0.01;
         for (int c = 1; c <= NoCells; ++c) CnutV[c] = 50.0;
     },
     {{&Cat, "Cat", 1, 0.02}, {&Cae, "Cae", 1, 0.25}}},
    {"F 24 = 6: constant viscosities of F 77",
     [] {
         TurbulenceModel = 6;
         F77 = 3.0;
         F77_2 = 0.7;
     },
     {{&Cae, "Cae", 1, 1.5}, {&Cat, "Cat", 1, 1.4}}},
    {"no viscosity: F 72 is the floor",
     [] {
         for (int c = 1; c <= NoCells; ++c) CnutH[c] = 0.0;
     },
     {{&Cae, "Cae", 1, 0.0005}}},
    {"each cell's viscosity is weighted by the other cell's distance",
     [] {
         Fdist1[east1()] = 0.5;
         Fdist2[east1()] = 1.5;
         CnutH[1] = 1.0;
         CnutH[3] = 3.0;
     },
     {{&Cae, "Cae", 1, 0.75}, {&Caw, "Caw", 3, 0.75}}},
    {"F 24 = 1 scales the conductance of k by 1.3900472616068946",
     [] {
         TurbulenceModel = 1;
         Equation = EquationK;
     },
     {{&Cae, "Cae", 1, 0.25 * 1.3900472616068946}}},
    {"F 24 = 14 scales k by 1.5", [] {
         TurbulenceModel = 14;
         Equation = EquationK;
     },
     {{&Cae, "Cae", 1, 0.375}}},
    {"F 24 = 14 leaves epsilon alone", [] {
         TurbulenceModel = 14;
         Equation = EquationEpsilon;
     },
     {{&Cae, "Cae", 1, 0.25}}},
    {"F 24 = 16 halves the pressure correction", [] {
         TurbulenceModel = 16;
         Equation = EquationPressure;
     },
     {{&Cae, "Cae", 1, 0.125}}},
    {"a boundary face gives its cell only the inflow: into Fcell2",
     [] {
         Fflux[Csurfw[1]] = 3.0;
         Fflux[Csurfe[3]] = 2.0;
     },
     {{&Caw, "Caw", 1, 3.0}, {&Cae, "Cae", 3, 0.0}}},
    {"a boundary face gives its cell only the inflow: into Fcell1",
     [] {
         Fflux[Csurfw[1]] = -3.0;
         Fflux[Csurfe[3]] = -2.0;
     },
     {{&Caw, "Caw", 1, 0.0}, {&Cae, "Cae", 3, 2.0}}},
};

TEST(Coefficients, PowerLawFacesByHand) {
    for (const FaceCase& k : powerLawCases) {
        CaseDir dir;
        BoxGrid grid(twoColumns());
        prepare(grid);
        k.setUp();
        computeCoefficients(FirstSurface, LastSurface);
        for (const Expect& e : k.expect)
            EXPECT_NEAR((*e.array)[e.cell], e.value, 1e-14 * (1 + std::fabs(e.value)))
                << k.name << ": " << e.name << "[" << e.cell << "]";
    }
}

TEST(Coefficients, EquationFactorsOfTheTurbulenceModels) {
    struct Case {
        int model, equation;
        double factor;
    };
    const Case cases[] = {{1, 3, 1.0},  {1, 4, 1.3900472616068946}, {1, 9, 1.3900472616068946}, {14, 5, 1.5},
                          {14, 6, 1.0}, {15, 4, 0.5},                {16, 7, 0.5},                {16, 1, 1.0},
                          {0, 5, 1.0}};
    for (const Case& k : cases) {
        TurbulenceModel = k.model;
        EXPECT_EQ(equationFactor(k.equation), k.factor) << "F 24 = " << k.model << ", equation " << k.equation;
    }
}

std::vector<double> values(double* a) { return std::vector<double>(a, a + NoCells + 1); }

TEST(Coefficients, TimeWeightingScalesThePowerLawOnceAndNotTheSecondOrderMode) {
    CaseDir dir;
    BoxGrid grid(twoColumns());
    prepare(grid);
    makeSecondNeighbourArrays();
    Fflux[east1()] = 0.1;
    for (int scheme : {0, 1}) {
        K6[EquationU] = scheme;
        F17 = 0.0;
        computeCoefficients(FirstSurface, LastSurface);
        const std::vector<double> steady[6] = {values(Cae), values(Caw), values(Can),
                                               values(Cas), values(Cat), values(Cab)};
        F17 = 10.0;
        F61 = 0.5;
        computeCoefficients(FirstSurface, LastSurface);
        double* arrays[6] = {Cae, Caw, Can, Cas, Cat, Cab};
        const double factor = scheme == 1 ? 1.0 : 0.5;
        for (int a = 0; a < 6; ++a)
            for (int c = 1; c <= NoCells; ++c)
                EXPECT_EQ(arrays[a][c], factor * steady[a][c]) << "scheme " << scheme << ", array " << a << ", cell " << c;
        F61 = 0.0;
    }
}

// --- Second-order mode ------------------------------------------------------------

// Four cells in a line along i (east) or up a column, with the same flux F
// through every interior face, flowing towards the line's far end or back.
struct LineCase {
    const char* name;
    bool vertical;
    double flux;  // > 0: from cell 1 towards cell 4
    double** upstream;        // the coefficient towards the upstream neighbour
    double** upstreamSecond;  // and its second-neighbour coefficient
    double** downstream;
};

const LineCase lineCases[] = {
    {"eastward flow", false, 0.3, &Caw, &Caww, &Cae},
    {"westward flow", false, -0.3, &Cae, &Caee, &Caw},
    {"upward flow", true, 0.3, &Cab, &Cabb, &Cat},
    {"downward flow", true, -0.3, &Cat, &Catt, &Cab},
};

TEST(Coefficients, SecondOrderUpwindOnALine) {
    for (const LineCase& k : lineCases) {
        CaseDir dir;
        BoxGrid grid(k.vertical ? BoxGridShape{.blocks = {{1, 1}}, .cellsPerColumn = 4, .water = 4.0}
                                : BoxGridShape{.blocks = {{4, 1}}, .cellsPerColumn = 1, .water = 1.0});
        prepare(grid);
        makeSecondNeighbourArrays();
        K6[EquationU] = 1;
        // Cells 1..4 lie along the line in their number order; cell p counted
        // from the upstream end is p or 5 - p.
        for (int c = 1; c <= 3; ++c) Fflux[k.vertical ? Csurft[c] : Csurfe[c]] = k.flux;
        auto cellAt = [&](int p) { return k.flux > 0 ? p : 5 - p; };
        computeCoefficients(FirstSurface, LastSurface);
        const double d = k.vertical ? 0.2 : 0.5;  // D0: unit areas and distances
        const double f = std::fabs(k.flux);
        const double up[5] = {0, 0, d + 1.5 * f, d + 2 * f, d + 1.5 * f};
        const double second[5] = {0, 0, 0, -0.5 * f, -0.5 * f};
        const double down[5] = {0, d, d, d, 0};
        for (int p = 1; p <= 4; ++p) {
            const int c = cellAt(p);
            EXPECT_NEAR((*k.upstream)[c], up[p], 1e-15) << k.name << ", cell " << p << " from upstream";
            EXPECT_NEAR((*k.upstreamSecond)[c], second[p], 1e-15) << k.name << ", cell " << p << " from upstream";
            EXPECT_NEAR((*k.downstream)[c], down[p], 1e-15) << k.name << ", cell " << p << " from upstream";
        }
    }
}

TEST(Coefficients, SecondOrderWeightsFollowTheExtents) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{4, 1}}, .cellsPerColumn = 1, .water = 1.0});
    prepare(grid);
    makeSecondNeighbourArrays();
    K6[EquationU] = 1;
    for (int c = 1; c <= 3; ++c) Fflux[Csurfe[c]] = 2.0;
    // Upwind cell 2 (half size 0.5) with the cell beyond, 1, of half size 1.5:
    // w = (2 x 0.5 + 1.5) / (0.5 + 1.5) = 1.25.
    Cidist[1] = 1.5;
    computeCoefficients(FirstSurface, LastSurface);
    EXPECT_DOUBLE_EQ(Caw[3], 0.5 + 2.0 * 1.25 + 2.0 * 0.5);  // its own face, and its share as upwind cell of 4
    EXPECT_DOUBLE_EQ(Caww[3], 2.0 * -0.25);
    EXPECT_DOUBLE_EQ(Caw[2], 0.5 + 2.0 + 2.0 * 0.25);
}

// A box of varied extents, viscosities and fluxes of both signs.
struct Varied {
    BoxGrid grid{{.blocks = {{5, 4}}, .cellsPerColumn = 4, .dx = 1.5, .dy = 0.75, .water = 2.0}};
    Varied() {
        prepare(grid);
        makeSecondNeighbourArrays();
        std::mt19937 random(7);
        std::uniform_real_distribution<double> flux(-2.0, 2.0), nu(0.01, 1.0), size(0.2, 1.5);
        for (int c = 1; c <= NoCells; ++c) {
            CnutH[c] = nu(random);
            CnutV[c] = nu(random);
            Cidist[c] = size(random);
            Cjdist[c] = size(random);
            Ckdist[c] = size(random);
        }
        for (int s = 1; s <= NoSurfaces; ++s) Fflux[s] = flux(random);
    }
};

// The convection pass as a face loop in face order, for a grid whose faces lie
// on the e, n or t side of Fcell1 and the w, s or b side of Fcell2.
void referenceConvectionPass() {
    auto next = [](int side, int c) {
        switch (side) {
            case 2: return Ccelle[c];
            case 3: return Ccelln[c];
            case 6: return Ccellt[c];
            case 4: return Ccellw[c];
            case 1: return Ccells[c];
            default: return Ccellb[c];
        }
    };
    auto extent = [](int side, int c) { return side == 2 || side == 4 ? Cidist[c] : side == 1 || side == 3 ? Cjdist[c] : Ckdist[c]; };
    double* first[7] = {nullptr, Cas, Cae, Can, Caw, Cab, Cat};
    double* second[7] = {nullptr, Cass, Caee, Cann, Caww, Cabb, Catt};
    for (int s = FirstSurface; s <= LastSurface; ++s) {
        const double f = Fflux[s];
        const int down = f < 0 ? Fcell1[s] : Fcell2[s], up = f < 0 ? Fcell2[s] : Fcell1[s];
        const int side = f < 0 ? Ftype1[s] : Ftype2[s];
        if (down == 0 || next(side, down) == 0) continue;
        const int beyond = next(side, up);
        const double a = std::fabs(f);
        const double w = beyond ? (2 * extent(side, up) + extent(side, beyond)) / (extent(side, up) + extent(side, beyond)) : 1.0;
        first[side][down] += a * w;
        second[side][down] = a * (1 - w);
        if (beyond) first[side][up] += a * (w - 1);
    }
}

using Snapshot = std::vector<std::vector<double>>;
Snapshot snapshot() {
    Snapshot s;
    for (double* a : {Cae, Caw, Can, Cas, Cat, Cab, Caee, Caww, Cann, Cass, Catt, Cabb}) s.push_back(values(a));
    return s;
}

TEST(Coefficients, SecondOrderModeEqualsTheFaceOrderedSerialLoopBitForBit) {
    CaseDir dir;
    Varied v;
    K6[EquationU] = 1;
    const std::vector<double> flux(Fflux, Fflux + NoSurfaces + 1);
    // The diffusion pass alone (no flux), then the reference convection pass.
    std::fill(Fflux, Fflux + NoSurfaces + 1, 0.0);
    computeCoefficients(FirstSurface, LastSurface);
    std::copy(flux.begin(), flux.end(), Fflux);
    referenceConvectionPass();
    const Snapshot expected = snapshot();
    for (int chunks : {0, 1, 3, 8}) {
        F206 = chunks;
        computeCoefficients(FirstSurface, LastSurface);
        EXPECT_TRUE(snapshot() == expected) << "F 206 = " << chunks;
    }
}

// A face reaches only the cells that list it among their sides (several
// faces may join a column to one cell side, which lists one of them): the
// serial face pass and the chunked cell pass give such cells the same bits,
// and leaving the faces out changes what those cells get.
TEST(Coefficients, SecondOrderTermsReachOnlyTheCellsThatListTheFace) {
    CaseDir dir;
    Varied v;
    K6[EquationU] = 1;
    auto assemble = [](int chunks) {
        for (double* a : {Cae, Caw, Can, Cas, Cat, Cab, Caee, Caww, Cann, Cass, Catt, Cabb})
            std::fill(a, a + NoCells + 1, 0.0);
        F206 = chunks;
        computeCoefficients(FirstSurface, LastSurface);
        return snapshot();
    };
    const Snapshot listed = assemble(0);
    int* sideFaces[7] = {nullptr, Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft};
    int unlisted = 0;
    for (int s = 1; s <= NoSurfaces; ++s) {
        if (s % 5 != 0 || Fcell1[s] <= 0 || Fcell2[s] <= 0) continue;
        // From the downwind cell on every fifth face, from the upwind one on
        // every tenth.
        const bool second = (s % 10 == 0) == (Fflux[s] < 0.0);
        const int cell = second ? Fcell2[s] : Fcell1[s], side = second ? Ftype2[s] : Ftype1[s];
        ASSERT_EQ(sideFaces[side][cell], s);
        sideFaces[side][cell] = 0;
        ++unlisted;
    }
    ASSERT_GT(unlisted, 10);
    const Snapshot serial = assemble(0);
    EXPECT_FALSE(serial == listed);
    for (int chunks : {1, 3, 8}) EXPECT_TRUE(assemble(chunks) == serial) << "F 206 = " << chunks;
}

// Equations assembled one after another on the same fluxes share the faces'
// convection terms: an assembly on the kept terms has the bits of its own,
// whatever the chunk counts of the two. A later assembly that forms its own
// sees fluxes changed after the keeping.
TEST(Coefficients, SecondOrderTermsKeptForTheNextEquationGiveItsOwnBits) {
    CaseDir dir;
    Varied v;
    K6[EquationU] = 1;
    computeCoefficients(FirstSurface, LastSurface);
    const Snapshot own = snapshot();
    for (int keptWith : {0, 3})
        for (int reusedWith : {0, 1, 8}) {
            F206 = keptWith;
            useSharedConvection(SharedConvectionUse::Keep);
            computeCoefficients(FirstSurface, LastSurface);
            F206 = reusedWith;
            useSharedConvection(SharedConvectionUse::Reuse);
            computeCoefficients(FirstSurface, LastSurface);
            EXPECT_TRUE(snapshot() == own) << "kept with F 206 = " << keptWith << ", reused with " << reusedWith;
        }
    useSharedConvection(SharedConvectionUse::Form);
    for (int s = 1; s <= NoSurfaces; ++s) Fflux[s] = -Fflux[s];
    computeCoefficients(FirstSurface, LastSurface);
    const Snapshot reversed = snapshot();
    EXPECT_FALSE(reversed == own);
    for (int s = 1; s <= NoSurfaces; ++s) Fflux[s] = -Fflux[s];
    computeCoefficients(FirstSurface, LastSurface);
    EXPECT_TRUE(snapshot() == own);
}

TEST(Coefficients, ChunkedAssemblyGivesTheSerialBits) {
    struct Mode {
        const char* name;
        std::function<void()> setUp;
    };
    const Mode modes[] = {
        {"power law", [] {}},
        {"power law with Richardson damping and F 61",
         [] {
             F71 = 1;
             setRichardsonParameters(EquationU);
             F17 = 1.0;
             F61 = 0.25;
         }},
        {"power law with extra diffusion next to the bed (F 176 = 2)",
         [] {
             F176 = 2;
             F176_2 = 0.05;
             for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.1 * c;
         }},
        {"second order", [] { K6[EquationU] = 1; }},
        {"second order with extra diffusion (F 176 = 4)",
         [] {
             K6[EquationU] = 1;
             F176 = 4;
             F176_2 = 0.05;
             for (int c = 1; c <= NoCells; ++c) Cyvel[c] = 0.2 * c;
             for (int b = 0; b < 50; ++b) {
                 BbedformHeight[b] = 0.01 * b;
                 ColumnDepth[b] = 1.0 + b;
             }
             for (int c = 1; c <= NoCells; ++c) Cbedcell[c] = c % 50;
         }},
    };
    for (const Mode& m : modes) {
        CaseDir dir;
        Varied v;
        m.setUp();
        auto assemble = [](int chunks) {
            for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) std::fill(a, a + NoCells + 1, 0.0);
            F206 = chunks;
            computeCoefficients(FirstSurface, LastSurface);
            return snapshot();
        };
        const Snapshot serial = assemble(0);
        for (int chunks : {1, 2, 3, 4, 7, 8})
            for (int run = 0; run < 3; ++run)
                EXPECT_TRUE(assemble(chunks) == serial) << m.name << ", F 206 = " << chunks << ", run " << run;
    }
}

// --- Extra side diffusion ----------------------------------------------------------

TEST(Coefficients, ExtraDiffusionModes) {
    CaseDir dir;
    BoxGrid grid(twoColumns());
    prepare(grid);
    // Mean velocity of cells 1 and 3: (2, 2), q = sqrt(8); bed columns 1 and 2
    // with bed-form heights 0.2, 0.4 and depths 2, 4.
    Cxvel[1] = 1.0;
    Cxvel[3] = 3.0;
    Cyvel[3] = 4.0;
    Cbedcell[1] = 1;
    Cbedcell[3] = 2;
    BbedformHeight[1] = 0.2;
    BbedformHeight[2] = 0.4;
    ColumnDepth[1] = 2.0;
    ColumnDepth[2] = 4.0;
    F176_2 = 0.1;
    const double plain = 1000.0 * 1.0 * 0.1 * std::sqrt(8.0);
    const double bedForms = plain * 0.5 * 0.6 / 6.0;
    struct Case {
        int mode;
        double cab1, cab3;
        double expected;
    };
    const Case cases[] = {
        {1, 1.0, 1.0, plain},  {2, 0.0, 1.0, plain},     {2, 1.0, 0.0, plain},     {2, 1.0, 1.0, 0.0},
        {3, 1.0, 1.0, bedForms}, {4, 1.0, 0.0, bedForms}, {4, 0.5, 1.0, 0.0},      {5, 0.0, 0.0, 0.0},
        {0, 0.0, 0.0, 0.0},
    };
    for (const Case& k : cases) {
        F176 = k.mode;
        Cab[1] = k.cab1;
        Cab[3] = k.cab3;
        EXPECT_NEAR(addExtraDiffusion(east1(), 1, 3), k.expected, 1e-12) << "mode " << k.mode;
    }
    F176 = 1;
    EXPECT_EQ(addExtraDiffusion(top1(), 1, 2), 0.0) << "a face on the top side of its first cell";
}

TEST(Coefficients, ExtraDiffusionNextToTheBedReadsTheAssembledBottomCoefficients) {
    // Bed cells keep Cab = 0 (no flux through the bed); the upper cells get the
    // conductance of their bottom face. Only the side face between the two
    // bed cells takes the extra diffusion, whatever the face order or chunks.
    for (int chunks : {0, 1, 2, 4}) {
        CaseDir dir;
        BoxGrid grid(twoColumns());
        prepare(grid);
        Cxvel[1] = Cxvel[2] = Cxvel[3] = Cxvel[4] = 1.0;
        F176 = 2;
        F176_2 = 0.001;
        F206 = chunks;
        computeCoefficients(FirstSurface, LastSurface);
        EXPECT_DOUBLE_EQ(Cae[1], 0.25 + 1000.0 * 1.0 * 0.001) << "bed cells, F 206 = " << chunks;
        EXPECT_DOUBLE_EQ(Cae[2], 0.25) << "upper cells, F 206 = " << chunks;
    }
}

// --- Presetting and check -------------------------------------------------------------

TEST(Coefficients, PresetSidesThatNoFaceSetsAreReported) {
    CaseDir dir;
    BoxGrid grid(twoColumns());
    prepare(grid);
    F223 = 1;
    Iter = 7;
    presetCoefficients(FirstCell, LastCell);
    // The last face is the surface face on top of cell 4: left out, Cat of 4
    // keeps its preset value.
    computeCoefficients(FirstSurface, LastSurface - 1);
    Cae[2] = -0.005;  // within the tolerance
    checkCoefficients();
    EXPECT_EQ(dir.lines("zidido"),
              std::vector<std::string>{"Error in setting coefficients: Cat[4] = -10.000000 for Iter = 7"});
}

TEST(Coefficients, CheckReportsEachSideOfACellInItsOrder) {
    CaseDir dir;
    BoxGrid grid(twoColumns());
    F223 = 1;
    Iter = 3;
    presetCoefficients(2, 2);
    checkCoefficients();
    std::vector<std::string> expected;
    for (const char* name : {"Cab", "Cat", "Cas", "Cae", "Caw", "Can"})
        expected.push_back(std::string("Error in setting coefficients: ") + name + "[2] = -10.000000 for Iter = 3");
    EXPECT_EQ(dir.lines("zidido"), expected);
    EXPECT_EQ(Cae[1], 0.0) << "cells outside the range keep their coefficients";
}

TEST(Coefficients, PresettingOptions) {
    CaseDir dir;
    BoxGrid grid(twoColumns());
    makeSecondNeighbourArrays();
    struct Case {
        int f223, schemeOfU;
        double second;
    };
    for (const Case& k : {Case{1, 1, 0.0}, Case{2, 0, 0.0}, Case{2, 1, -10.0}}) {
        F223 = k.f223;
        K6[EquationU] = k.schemeOfU;
        Caee[1] = Cabb[1] = 0.0;
        presetCoefficients(1, 1);
        EXPECT_EQ(Can[1], -10.0);
        EXPECT_EQ(Caee[1], k.second) << "F 223 = " << k.f223 << ", K 6 of U = " << k.schemeOfU;
        EXPECT_EQ(Cabb[1], k.second);
    }
    // F 223 = 2 presets but does not check.
    F223 = 2;
    checkCoefficients();
    EXPECT_TRUE(dir.lines("zidido").empty());
}

// --- Scheme codes and limiters --------------------------------------------------------------

TEST(Coefficients, Limiters) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int code;
        double r, psi;
    };
    const Case cases[] = {
        {10, 2.0, 1.75},    {11, 1.0, 0.5 * (1.3333 + 0.666667)},
        {12, -1.0, 0.0},    {12, 0.1, 0.2},
        {12, 1.0, 1.0},     {12, 10.0, 4.0},
        {13, 1.0, 1.0},     {13, -2.0, 0.0},
        {13, -3.0, 0.0},    {14, 3.0, 1.5},
        {14, -1.0, 0.0},    {15, 0.25, 0.5},
        {15, 1.5, 1.5},     {15, 5.0, 2.0},
        {15, -1.0, 0.0},    {16, 0.5, 0.5},
        {16, 3.0, 1.0},     {16, -2.0, 0.0},
        {17, -5.0, 1.0},    {18, 5.0, 0.0},
        {19, 0.25, 0.5},    {19, 2.0, 1.5},
        {19, 9.0, 2.0},     {10, nan, 0.0},
        {0, 2.0, 0.0},      {25, 2.0, 0.0},
    };
    for (const Case& k : cases) EXPECT_DOUBLE_EQ(limiterValue(k.code, k.r), k.psi) << "code " << k.code << ", r = " << k.r;
}

TEST(Coefficients, SchemeCodeOfTheConcentrationComesFromF63) {
    K6[EquationU] = 1;
    K6[EquationK] = 12;
    K6[EquationConcentration] = 3;
    F63 = 17;
    EXPECT_EQ(convectionScheme(EquationU), 1);
    EXPECT_EQ(convectionScheme(EquationK), 12);
    EXPECT_EQ(convectionScheme(EquationConcentration), 17);
    EXPECT_EQ(convectionScheme(0), 0);
}

}  // namespace
