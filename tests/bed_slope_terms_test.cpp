// Downslope transport in the concentration equations: the coefficient and
// source terms of the sloping bed and the banks, the exchange across bed
// faces and the sweep of concentrations along j, against hand computations
// on small grids and against the sediment sums they must keep.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/run/engine_start.h"
#include "engine/solver/solver.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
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
#include "tests/support/sediment_bed.h"
#include "tests/support/stretched_grid.h"

namespace {

constexpr double Beta = 0.6;
const std::vector<double> Diameters{0.0005, 0.0002};

SedimentBedShape shape(int columnsI, int columnsJ, double bedSlopeY = 0.0) {
    SedimentBedShape s;
    s.grid.blocks = {BoxBlockShape{columnsI, columnsJ}};
    s.grid.cellsPerColumn = 1;
    s.grid.water = 1.0;
    s.grid.bedSlopeY = bedSlopeY;
    s.diameters = Diameters;
    s.fallVelocities = {0.05, 0.02};
    s.fractions = {0.5, 0.5};
    return s;
}

struct SlopeCase {
    explicit SlopeCase(int columnsI, int columnsJ) : bed(shape(columnsI, columnsJ)) {
        F78_2 = Beta;
        F11 = 2.65;
        F17 = 10.0;
        FlagTSC = 3;
        for (int c = 1; c <= NoCells; ++c)
            for (int s = 0; s <= 2; ++s) {
                Cconc[s][c] = Cconc_old[s][c] = 0.0;
                CapOfSize[s][c] = 500.0;
                Csourcem[s][c] = 0.0;
            }
    }
    int cell(int i, int j) const { return bed.bedCell(i, j); }
    CaseDir dir;
    SedimentBed bed;
};

double theta(double k, int s) { return k > 0 ? 300.0 * k / (1.65 * Diameters[s - 1] * 9810.0) : 0.0; }

// Net sediment the equations of every cell gain at a fixed concentration
// (the step's start): sources less the sinks of the central coefficients.
double netSource() {
    double sum = 0.0;
    for (int s = 1; s <= 2; ++s)
        for (int c = 1; c <= NoCells; ++c) sum += Csourcem[s][c] - CapOfSize[s][c] * Cconc_old[s][c];
    return sum;
}

// Places a cell of height 2k whose bottom lies at `bedLevel`.
void placeCell(int c, double bedLevel, double k = 0.5) {
    Ckdist[c] = k;
    Cz[c] = bedLevel + k;
}

// --- bedSlope2D ------------------------------------------------------------

double sedimentMass() {
    double sum = 0.0;
    for (int s = 1; s <= 2; ++s)
        for (int c = 1; c <= NoCells; ++c) sum += Cconc[s][c] * Cvol[c];
    return sum;
}

void slopeBedAlongJ(double slope) {
    const GridBlock& g = Blocks[1];
    for (int i = g.ifirst - 1; i <= g.ilast; ++i)
        for (int j = g.jfirst - 1; j <= g.jlast; ++j) zval[i][j][1] = slope * yval[i][j];
}

TEST(BedSlope2D, SweepsMoveTheHandShareDownslopeAndKeepTheMass) {
    SlopeCase t(1, 2);
    stretchBoxColumns(t.bed.grid(), {}, {1.0, 1.6});
    slopeBedAlongJ(0.05);
    F78 = 200;
    const int low = t.cell(2, 2), high = t.cell(2, 3);
    ASSERT_NE(Cvol[low], Cvol[high]);
    const double k = 0.002;
    Ckinen[low] = 0.0;
    Ckinen[high] = k;
    const double c0[3] = {0.0, 0.01, 0.004}, lowStart[3] = {0.0, 0.002, 0.001};
    for (int s = 1; s <= 2; ++s) {
        Cconc[s][high] = c0[s];
        Cconc[s][low] = lowStart[s];
    }
    const double massBefore = sedimentMass();

    // The bed rises 0.05 along j, so the higher column gives to the lower one,
    // once in the forward and once in the backward sweep. The slope is the
    // rise of the column means (0.05 x 1.3 m between the column centres) over
    // the 2.6 m between the mid-points of the pair's outer grid lines.
    bedSlope2D();
    const double slope = 0.05 * 1.3 / 2.6;
    double share[3];
    for (int s = 1; s <= 2; ++s) {
        const double th = 300.0 * k / (9810.0 * Diameters[s - 1]);
        share[s] = std::min(Beta * slope / std::sqrt(0.4 * th * th + 0.06), 0.5);
        const double left = c0[s] * (1 - share[s]) * (1 - share[s]);
        EXPECT_NEAR(Cconc[s][high], left, 1e-15) << "size " << s;
        EXPECT_NEAR(Cconc[s][low], lowStart[s] + (c0[s] - left) * Cvol[high] / Cvol[low], 1e-15) << "size " << s;
    }
    EXPECT_NEAR(sedimentMass(), massBefore, 1e-12 * massBefore);

    // A second call starts from what the first left.
    bedSlope2D();
    for (int s = 1; s <= 2; ++s)
        EXPECT_NEAR(Cconc[s][high], c0[s] * std::pow(1 - share[s], 4), 1e-15) << "size " << s;
    EXPECT_NEAR(sedimentMass(), massBefore, 1e-12 * massBefore);
}

TEST(BedSlope2D, MovesAlongTheSlopeOnlyAboveTheThreshold) {
    // On columns of any widths the pair's slope is half the bed's (the rise
    // between the column centres over the span of the two columns), so a bed
    // slope of 0.039 stays below the 0.02 that moves sediment.
    struct Case {
        double slope;
        int gains;  // 0 nothing moves, -1 the first column gains, +1 the last
    };
    for (const Case& c : {Case{0.039, 0}, Case{-0.039, 0}, Case{0.0, 0}, Case{0.05, -1}, Case{-0.05, 1}}) {
        SlopeCase t(2, 4);
        stretchBoxColumns(t.bed.grid(), {}, {1.0, 1.4, 0.7, 1.2});
        slopeBedAlongJ(c.slope);
        F78 = 200;
        for (int cell = 1; cell <= NoCells; ++cell) {
            Ckinen[cell] = 0.001 * cell;
            Cconc[1][cell] = 0.003;
            Cconc[2][cell] = 0.001 * (cell % 3);
        }
        const std::vector<double> before(Cconc[1], Cconc[1] + NoCells + 1);
        const double mass = sedimentMass();
        bedSlope2D();
        EXPECT_NEAR(sedimentMass(), mass, 1e-12 * mass) << c.slope;
        const double first = Cconc[1][t.cell(2, 2)] - before[t.cell(2, 2)];
        const double last = Cconc[1][t.cell(2, 5)] - before[t.cell(2, 5)];
        if (c.gains == 0) {
            for (int cell = 1; cell <= NoCells; ++cell) EXPECT_EQ(Cconc[1][cell], before[cell]) << c.slope;
        } else {
            EXPECT_GT(c.gains < 0 ? first : last, 0.0) << c.slope;
            EXPECT_LT(c.gains < 0 ? last : first, 0.0) << c.slope;
        }
    }
}

// --- lateralBedExchange ----------------------------------------------------

// Two bottom cells side by side in i with the one face between them.
struct FaceCase : SlopeCase {
    FaceCase() : SlopeCase(2, 1) {
        c1 = cell(2, 2);
        c2 = cell(3, 2);
        for (int f = FirstSurface; f <= LastSurface; ++f)
            if (Fcell1[f] == c1 && Fcell2[f] == c2) face = f;
        for (int c : {c1, c2}) {
            Cxvel[c] = 0.5;
            Cyvel[c] = 0.0;
            Ckinen[c] = 0.001;
            placeCell(c, 0.0);
        }
        placeCell(c2, -0.05 * (Fdist1[face] + Fdist2[face]));  // g = -0.05: c2 lies lower
        Fflux[face] = 1000.0 * Farea[face] * 0.2;
        Cconc[1][c1] = 0.01;
        Cconc[2][c1] = 0.02;
        Cconc[1][c2] = Cconc[2][c2] = 0.005;
    }
    double sum(const double* row) const { return row[c1] + row[c2]; }
    int c1 = 0, c2 = 0, face = 0;
};

TEST(LateralBedExchange, OneFaceTransfersTheHandAmountFromTheHigherCell) {
    // A generous source and one that limits the transfer.
    for (double source : {1e6, 1e-3}) {
        FaceCase t;
        ASSERT_GT(t.face, 0);
        F78 = 23;
        for (int s = 1; s <= 2; ++s) {
            Csourcem[s][t.c1] = source;
            Csourcem[s][t.c2] = 7.0;
        }
        lateralBedExchange();
        const double e = 1.0 - 0.2 / 0.5;
        for (int s = 1; s <= 2; ++s) {
            const double th = theta(0.001, s);
            const double a = std::max(-1.0, Beta / std::sqrt(0.4 * th * th + 0.06) * -0.05);
            const double q = -Farea[t.face] * 1000.0 * 0.5 * a * e;
            const double m = std::min(q * Cconc[s][t.c1], source);
            EXPECT_NEAR(Csourcem[s][t.c1], source - m, 1e-9 * source) << s;
            EXPECT_NEAR(Csourcem[s][t.c2], 7.0 + m, 1e-12) << s;
            EXPECT_NEAR(t.sum(Csourcem[s]), source + 7.0, 1e-12 * (source + 7.0));
        }
    }
}

TEST(LateralBedExchange, SkippedFacesLeaveTheSources) {
    struct Case {
        const char* what;
        int f78;
        double slope;
        double speed;
        double k;
        bool bothFar;
        bool moves;
    };
    const Case cases[] = {
        {"reference", 21, -0.05, 0.5, 0.001, false, true},
        {"cells beyond both sides", 21, -0.05, 0.5, 0.001, true, false},
        {"other options ignore cells beyond", 23, -0.05, 0.5, 0.001, true, true},
        {"flat within 0.01", 23, -0.0099, 0.5, 0.001, false, false},
        {"still water", 23, -0.05, 0.0, 0.001, false, false},
        {"no shear with the plain Shields factor", 22, -0.05, 0.5, 0.0, false, false},
        {"no shear with the quadratic factor", 23, -0.05, 0.5, 0.0, false, true},
    };
    for (const Case& c : cases) {
        FaceCase t;
        F78 = c.f78;
        placeCell(t.c2, c.slope * (Fdist1[t.face] + Fdist2[t.face]));
        for (int cell : {t.c1, t.c2}) {
            Cxvel[cell] = c.speed;
            Ckinen[cell] = c.k;
        }
        if (c.speed == 0.0) Fflux[t.face] = 0.0;
        FfarCell1[t.face] = c.bothFar ? t.c1 : 0;
        FfarCell2[t.face] = c.bothFar ? t.c2 : 0;
        for (int s = 1; s <= 2; ++s) Csourcem[s][t.c1] = Csourcem[s][t.c2] = 3.0;
        lateralBedExchange();
        for (int s = 1; s <= 2; ++s) {
            EXPECT_TRUE(std::isfinite(Csourcem[s][t.c1])) << c.what;
            EXPECT_EQ(Csourcem[s][t.c1] < 3.0, c.moves) << c.what;
            EXPECT_NEAR(t.sum(Csourcem[s]), 6.0, 1e-12) << c.what;
        }
    }
}

TEST(LateralBedExchange, OneSizeOfTheSimpleModesWorksOnItsSingleSource) {
    FaceCase t;
    F78 = 23;
    F79_2 = 1;
    FlagTSC = 2;
    double** perSize = Csourcem;
    Csourcem = nullptr;  // not made for one size in these modes
    Csource[t.c1] = 5.0;
    Csource[t.c2] = 1.0;
    lateralBedExchange();
    Csourcem = perSize;
    EXPECT_LT(Csource[t.c1], 5.0);
    EXPECT_NEAR(Csource[t.c1] + Csource[t.c2], 6.0, 1e-12);
}

// --- bedSlopeEffect --------------------------------------------------------

// Column (3, 3) in the middle of a 3 x 3 block, its bed at 1.3 above the
// others; its neighbours' tops give the drops west 0.3, east 0.1, south 0.3
// and north -0.1 (the south drop ties with the west one and loses).
struct ColumnCase : SlopeCase {
    ColumnCase() : SlopeCase(3, 3) {
        for (int c = 1; c <= NoCells; ++c) placeCell(c, 0.0);
        c = cell(3, 3);
        west = cell(2, 3);
        east = cell(4, 3);
        south = cell(3, 2);
        north = cell(3, 4);
        placeCell(c, 1.3, k);
        placeCell(east, 0.2);
        placeCell(north, 0.4);
        for (int cell = 1; cell <= NoCells; ++cell) {
            Cconc_old[1][cell] = 0.01;
            Cconc_old[2][cell] = 0.004;
        }
        Cxvel[c] = 0.6;
        Cyvel[c] = 0.8;
    }
    void setRelief(double r) const {
        const GridBlock& g = Blocks[1];
        for (int i = g.ifirst - 1; i <= g.ilast; ++i)
            for (int j = g.jfirst - 1; j <= g.jlast; ++j) zval[i][j][1] = 0.0;
        zval[3][3][1] = r;  // one corner of (3, 3), on a 1 m square column
    }
    double k = 0.4;
    int c = 0, west = 0, east = 0, south = 0, north = 0;
};

// The source of the time term, as the step puts it in place before the
// slope terms: the mass the cell held at the start of the step.
void timeTermSource(int c, double coefficient) {
    for (int s = 1; s <= 2; ++s) {
        CapOfSize[s][c] = coefficient;
        Csourcem[s][c] = coefficient * Cconc_old[s][c];
    }
}

// The cell gives Cold x down the slope, out of the mass it held: its own
// source loses what the neighbours' sources gain, and its central
// coefficient stays, so that sink and source both see the concentration at
// the start of the step.
TEST(BedSlopeEffect, IncrementAndSharesByHand) {
    for (int option : {2, 3, 4}) {
        ColumnCase t;
        F78 = option;
        t.setRelief(0.5);
        Ckinen[t.c] = 0.0002;
        const double held = 1e6;
        timeTermSource(t.c, held);
        const double net = netSource();
        bedSlopeEffect();
        for (int s = 1; s <= 2; ++s) {
            const double th = theta(0.0002, s);
            const double phi = option == 2 ? std::max(th, 0.02) : option == 3 ? 0.4 * th * th + 0.06 : th;
            const double x = Beta / std::sqrt(phi) * 0.5 * 2 * t.k * 1.0 * 1000.0;
            ASSERT_LT(x, held);
            EXPECT_EQ(CapOfSize[s][t.c], held) << option;
            EXPECT_NEAR(Csourcem[s][t.c], Cconc_old[s][t.c] * (held - x), 1e-9 * x) << option;
            EXPECT_NEAR(Csourcem[s][t.west], Cconc_old[s][t.c] * x * 0.75, 1e-9 * x) << option;
            EXPECT_NEAR(Csourcem[s][t.east], Cconc_old[s][t.c] * x * 0.25, 1e-9 * x) << option;
            EXPECT_EQ(Csourcem[s][t.south], 0.0) << option;
            EXPECT_EQ(Csourcem[s][t.north], 0.0) << option;
        }
        EXPECT_NEAR(netSource(), net, 1e-9) << option;
    }
}

// One lower neighbour takes everything; a cell that held less than the
// slope would move gives what it held, no more.
TEST(BedSlopeEffect, SingleLowerNeighbourReceivesEverything) {
    ColumnCase t;
    F78 = 3;
    t.setRelief(0.5);
    for (int n : {t.east, t.south}) placeCell(n, 1.5);
    timeTermSource(t.c, 500.0);
    bedSlopeEffect();
    for (int s = 1; s <= 2; ++s) {
        const double held = 500.0 * Cconc_old[s][t.c];
        EXPECT_GT(Csourcem[s][t.west], 0.0);
        EXPECT_LE(Csourcem[s][t.west], held * (1 + 1e-12));
        EXPECT_NEAR(Csourcem[s][t.c] + Csourcem[s][t.west], held, 1e-12 * held);
        EXPECT_GE(Csourcem[s][t.c], 0.0);
        EXPECT_EQ(CapOfSize[s][t.c], 500.0);
    }
}

TEST(BedSlopeEffect, FlatOrShearlessPlacesChangeNothing) {
    struct Case {
        const char* what;
        int option;
        double relief;
        double k;
    };
    for (const Case& c : {Case{"relief 0.02", 3, 0.02, 0.001}, Case{"no shear, plain factor", 4, 0.5, 0.0}}) {
        ColumnCase t;
        F78 = c.option;
        t.setRelief(c.relief);
        Ckinen[t.c] = c.k;
        bedSlopeEffect();
        for (int s = 1; s <= 2; ++s)
            for (int cell = 1; cell <= NoCells; ++cell) {
                EXPECT_EQ(CapOfSize[s][cell], 500.0) << c.what;
                EXPECT_EQ(Csourcem[s][cell], 0.0) << c.what;
            }
    }
}

// --- bankSlopeErosion ------------------------------------------------------

void setBedTangent(int c, double tangent) { FnormZ[Csurfb[c]] = 1.0 / std::sqrt(1.0 + tangent * tangent); }

// The bank cell gives the lower cell the sediment it held at the start of the
// step, X C_old, at most what its source holds (the time term's old mass):
// the two sources change by the same amount and no coefficient changes. A
// sink X C on the new concentration against the source from the old one lost
// all of the moved sediment at a clear-water start.
TEST(BankSlopeErosion, EdgeColumnGivesTheLowerCellWhatItHeld) {
    // An ample and a small coefficient of the lower cell (the second caps
    // X), and a bank cell whose source holds less than X C_old.
    const struct {
        double lowerCoefficient, held;
    } cases[] = {{1e12, 1e9}, {50.0, 1e9}, {1e12, 0.5}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.lowerCoefficient);
        SlopeCase t(2, 1);
        F78 = 33;
        const int c = t.cell(2, 2), lower = t.cell(3, 2);
        placeCell(c, 1.2, 0.4);  // 0.2 above the top of the lower cell
        placeCell(lower, 0.0);
        setBedTangent(c, 0.3);
        Cxvel[c] = 0.3;
        Ckinen[c] = 0.001;
        for (int s = 1; s <= 2; ++s) {
            Cconc_old[s][c] = 0.01 * s;
            Cconc_old[s][lower] = 0.001;
            CapOfSize[s][lower] = k.lowerCoefficient;
            Csourcem[s][c] = k.held * s;
            Csourcem[s][lower] = 2.0;
        }
        bankSlopeErosion();
        for (int s = 1; s <= 2; ++s) {
            const double th = theta(0.001, s);
            double x = Beta / std::sqrt(0.4 * th * th + 0.06) * 0.3 * 2 * 0.4 * 0.3 * F17 * 1.0 * 1e6;
            x = std::min(x, 0.2 * k.lowerCoefficient);
            const double moved = std::min(Cconc_old[s][c] * x, k.held * s);
            EXPECT_EQ(CapOfSize[s][c], 500.0);
            EXPECT_EQ(CapOfSize[s][lower], k.lowerCoefficient);
            EXPECT_NEAR(Csourcem[s][c], k.held * s - moved, 1e-9 * moved);
            EXPECT_NEAR(Csourcem[s][lower], 2.0 + moved, 1e-9 * moved);
        }
    }
}

TEST(BankSlopeErosion, LeavesInteriorAndGentleColumns) {
    struct Case {
        const char* what;
        double tangent;
        bool interior;
    };
    for (const Case& k : {Case{"interior, steep", 2.0, true}, Case{"edge, tangent below 0.1", 0.099, false}}) {
        SlopeCase t(3, 3);
        F78 = 31;
        for (int c = 1; c <= NoCells; ++c) placeCell(c, 0.0);
        // Interior column (3, 3), or edge column (2, 3) with the same drop.
        const int c = k.interior ? t.cell(3, 3) : t.cell(2, 3);
        placeCell(c, 1.5);
        setBedTangent(c, k.tangent);
        Cxvel[c] = 0.5;
        Ckinen[c] = 0.001;
        for (int s = 1; s <= 2; ++s) Cconc_old[s][c] = 0.01;
        bankSlopeErosion();
        for (int s = 1; s <= 2; ++s)
            for (int cell = 1; cell <= NoCells; ++cell) {
                EXPECT_EQ(CapOfSize[s][cell], 500.0) << k.what;
                EXPECT_EQ(Csourcem[s][cell], 0.0) << k.what;
            }
    }
}

// --- In the sediment loop ---------------------------------------------------

int flowSteps = 0;
int flowStep() {
    ++flowSteps;
    setStimet(stimet() + F17);
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.4;
        Ckinen[c] = 0.001;
    }
    return 0;
}
int noFiles() { return 0; }

// A flume of 4 x 3 columns whose bed rises 0.05 along j, with inflow on its
// west end, run for five steps of 10 s with one size.
class SlopedFlumeRun : public testing::TestWithParam<int> {};

TEST_P(SlopedFlumeRun, BoundaryDischargeOfABedCellIsThatOfOneStep) {
    CaseDir dir;
    BoxGridShape shape;
    shape.bed = 1.0;
    shape.water = 3.0;
    shape.bedSlopeY = 0.05;
    BoxGrid grid(shape);
    FlagTSC = 2;
    F17 = 10.0;
    F11 = 2.65;
    F79_2 = 1;
    NoNDataSets = 1;
    NFractions[0][1] = 1.0;
    S_3[1] = 0.001;
    S_4[1] = -0.01;
    F78 = GetParam();
    F78_2 = 0.6;
    F99 = 0;
    iterGlobalMax = 5;
    makePreviousStepArrays();
    ASSERT_EQ(metric(), 0);
    placeEdgeGroup(1, BoxEdge::West, 1, 3000.0);
    placeEdgeGroup(2, BoxEdge::East, 0, 3000.0);
    setAllDischargeAreas();
    runJobs().WaterSolve = flowStep;
    runJobs().writeOutputFiles = noFiles;
    runJobs().writeCon2res = noFiles;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[0][i][j] = zval[i][j][1];
    for (int c = 1; c <= NoCells; ++c) Cconc[1][c] = 0.001;

    flowSteps = 0;
    morphology_tsc();
    ASSERT_EQ(flowSteps, 5) << dir.read("zidido");

    const DischargeGroup& in = DischargeGroups[1];
    ASSERT_GT(in.surfno, 0);
    int checked = 0;
    for (int k = 0; k < in.surfno; ++k) {
        const int f = in.surf[k], c = Fcell2[f];
        if (c <= 0 || Ccellb[c] > 0) continue;
        EXPECT_NEAR(BedBoundaryDischarge[Cbedcell[c]], 3000.0 * Farea[f] / in.area, 1e-9) << "face " << f;
        ++checked;
    }
    EXPECT_EQ(checked, 3);
    for (int c = 1; c <= NoCells; ++c) ASSERT_TRUE(std::isfinite(Cconc[1][c])) << c;
}

INSTANTIATE_TEST_SUITE_P(DownslopeOptions, SlopedFlumeRun, testing::Values(200, 22));

}  // namespace
