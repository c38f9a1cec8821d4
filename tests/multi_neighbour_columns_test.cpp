// The multi-neighbour columns of F 137: columns of different heights side by
// side, their layers, the lists of the shorter columns' top cells, the level
// counts on unusual depths, a whole basin (topology, volumes, a still lake),
// and the coefficients of the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/equation.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/solver/solver.h"
#include "engine/state/arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/flow/flow.h"
#include "engine/flow/pressure_step.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/column_volumes.h"
#include "tests/support/grid_kernels_fixture.h"
#include "tests/support/still_lake.h"

namespace {

// The depth of a point that gets `cells` + 1 levels when the largest depth
// of the grid is 4.5 m and znumber is 6 (2 + trunc(d / 4.5 * 4) levels).
double depthFor(int cells) { return cells - 0.5; }

// One block of two unit columns in a row, west (2, 2) and east (3, 2): the
// west points (i = 1) get the depth of `west` cells, the east ones (i = 3)
// that of `east` cells and the points between them that of the smaller one.
// One of the two is always 5, so the largest depth is 4.5 m.
struct Pair {
    CaseDir dir;
    KernelGrid grid{KernelGridSize{.ni = 6, .nj = 6, .znumber = 6, .f137 = 1}};
    int west, east;

    Pair(int w, int e) : west(w), east(e) {
        F137 = 1;
        F94 = 0.05;
        F94_2 = 0.1;
        F87 = 1.0;
        const GridBlock b = KernelGrid::block(2, 3, 2, 2);
        KernelGrid::placeBlock(b, 0.0, 0.0, 1.0, 1.0);
        for (int j = 1; j <= 2; ++j) {
            KernelGrid::setDepth(1, j, depthFor(w));
            KernelGrid::setDepth(2, j, depthFor(std::min(w, e)));
            KernelGrid::setDepth(3, j, depthFor(e));
        }
        appendBlock(b);
    }
    static int westCell(int slot) { return cellijk[2][2][slot]; }
    static int eastCell(int slot) { return cellijk[3][2][slot]; }
};

int listedTotal() {
    int total = 0;
    for (int c = 1; c <= NoCells && c < MaxCeller; ++c) total += CmultiCountE[c] + CmultiCountW[c] + CmultiCountN[c] + CmultiCountS[c];
    return total;
}

// The grid's topology checks and its columns' volumes, as one text (empty
// when all hold). Runs the metric.
std::string gridFaults() {
    std::string faults;
    FirstCell = 1;
    LastCell = NoCells;
    zididoStartFresh();
    checkGridTopology();
    const int topology = KernelGrid::logCount("in grid for cell");
    if (topology > 0) faults += std::to_string(topology) + " topology errors; ";
    faults += checkColumnNumbering();
    faults += checkFaceSides();
    MetricDone = 0;
    if (metric() != 0) return faults + "the metric stopped";
    return faults + checkColumnVolumes();
}

}  // namespace

TEST(MultiNeighbourColumns, TheTopCellOfTheShorterColumnListsTheCellsBesideIt) {
    struct Case {
        int west, east;
    };
    // (4, 5): the middle of a two-entry list; (1, 5): a one-cell column.
    for (const Case k : {Case{3, 5}, Case{4, 5}, Case{1, 5}, Case{5, 3}, Case{5, 2}, Case{5, 5}}) {
        SCOPED_TRACE(std::to_string(k.west) + " beside " + std::to_string(k.east));
        Pair pair(k.west, k.east);
        ASSERT_EQ(Unstructure(), GridGenerated) << pair.dir.read("zidido");
        ASSERT_EQ(ant[2][2], k.west);
        ASSERT_EQ(ant[3][2], k.east);
        EXPECT_EQ(NoCells, k.west + k.east);
        EXPECT_EQ(Pair::westCell(1), 0);  // slot 1 stays empty
        EXPECT_EQ(Pair::westCell(2), 1);
        EXPECT_EQ(Pair::eastCell(2), k.west + 1);

        // The cells below the shorter column's top share their faces.
        const int lower = std::min(k.west, k.east);
        const int sharedUpTo = k.west == k.east ? lower + 1 : lower;
        for (int slot = 2; slot <= sharedUpTo; ++slot) {
            EXPECT_EQ(Csurfe[Pair::westCell(slot)], Csurfw[Pair::eastCell(slot)]) << "slot " << slot;
            EXPECT_EQ(Ccelle[Pair::westCell(slot)], Pair::eastCell(slot));
        }
        if (k.west == k.east) {
            EXPECT_EQ(listedTotal(), 0);
            for (int f = 1; f <= NoSurfaces; ++f) EXPECT_EQ(FaceMultiLinked[f], 0);
        } else {
            // The top cell T of the shorter column and the taller column's
            // cells from T's slot up.
            const bool westShorter = k.west < k.east;
            const int t = westShorter ? Pair::westCell(lower + 1) : Pair::eastCell(lower + 1);
            const int count = std::abs(k.east - k.west) + 1;
            int* counts = westShorter ? CmultiCountE : CmultiCountW;
            int** lists = westShorter ? CmultiCellE : CmultiCellW;
            EXPECT_EQ(counts[t], count);
            EXPECT_EQ(listedTotal(), count);
            for (int e = 0; e < count; ++e) {
                const int n = westShorter ? Pair::eastCell(lower + 1 + e) : Pair::westCell(lower + 1 + e);
                EXPECT_EQ(lists[t][e], n) << "entry " << e;
                EXPECT_EQ(westShorter ? Ccellw[n] : Ccelle[n], t);
                const int f = westShorter ? Csurfw[n] : Csurfe[n];
                EXPECT_EQ(westShorter ? Fcell1[f] : Fcell2[f], t);
                EXPECT_EQ(FaceMultiLinked[f], 0);
            }
            // T's own face joins the middle entry, always inside the list.
            const int own = westShorter ? Csurfe[t] : Csurfw[t];
            EXPECT_EQ(FaceMultiLinked[own], 1);
            EXPECT_EQ(westShorter ? Fcell2[own] : Fcell1[own], lists[t][count / 2]);
            EXPECT_EQ(westShorter ? Ccelle[t] : Ccellw[t], lists[t][0]);
        }
        EXPECT_EQ(gridFaults(), "") << pair.dir.read("zidido");
    }
}

TEST(MultiNeighbourColumns, TheTopThirdSplitsIntoNinthsWhereThreeCellsMeetFive) {
    Pair pair(3, 5);
    ASSERT_EQ(Unstructure(), GridGenerated) << pair.dir.read("zidido");
    // The points between the columns and west of them are 2.5 m deep, those
    // east of them 4.5 m.
    auto fraction = [](int point, double depth) { return (PointZ[point] - (10.0 - depth)) / depth; };
    const double shallow = depthFor(3), deep = depthFor(5);
    // Corners 5 to 8 are the tops above the points (i-1, j-1), (i, j-1),
    // (i, j), (i-1, j); for the east column 5 and 8 stand on the shared line.
    const double shared[5] = {1.0 / 3, 2.0 / 3, 7.0 / 9, 8.0 / 9, 1.0};
    for (int t = 0; t < 5; ++t) {
        const int c = Pair::eastCell(t + 2);
        EXPECT_NEAR(fraction(Cpoint5[c], shallow), shared[t], 1e-9) << "cell " << t;
        EXPECT_NEAR(fraction(Cpoint8[c], shallow), shared[t], 1e-9) << "cell " << t;
        EXPECT_NEAR(fraction(Cpoint6[c], deep), (t + 1) / 5.0, 1e-9) << "cell " << t;
        EXPECT_NEAR(fraction(Cpoint7[c], deep), (t + 1) / 5.0, 1e-9) << "cell " << t;
    }
    for (int t = 0; t < 3; ++t) {
        const int c = Pair::westCell(t + 2);
        for (const int* corner : {Cpoint1, Cpoint2, Cpoint3, Cpoint4})
            EXPECT_NEAR(fraction(corner[c], shallow), t / 3.0, 1e-9) << "cell " << t;
        for (const int* corner : {Cpoint5, Cpoint6, Cpoint7, Cpoint8})
            EXPECT_NEAR(fraction(corner[c], shallow), (t + 1) / 3.0, 1e-9) << "cell " << t;
    }
    EXPECT_EQ(PointMinCells[2][1], 3);
    EXPECT_EQ(PointMaxCells[2][1], 5);
    EXPECT_EQ(PointMinCells[3][1], 5);
    EXPECT_EQ(PointMaxCells[1][2], 3);
}

TEST(MultiNeighbourColumns, BoxBlocksAndDryGridsMakeNoUndefinedColumns) {
    {
        SCOPED_TRACE("a box block");
        CaseDir dir;
        KernelGrid grid{KernelGridSize{.ni = 6, .nj = 6, .znumber = 6, .f137 = 1}};
        F137 = 1;
        const GridBlock b = KernelGrid::boxBlock(2, 4, 2, 4, 3, 2.0, 10.0);
        KernelGrid::placeBlock(b, 0.0, 0.0, 1.0, 1.0);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) KernelGrid::setDepth(i, j, 3.0);
        appendBlock(b);
        EXPECT_EQ(buildMultiNeighbourColumns(), 0);
        EXPECT_EQ(NoCells, 0);
        for (int i = 2; i <= 4; ++i)
            for (int j = 2; j <= 4; ++j) EXPECT_EQ(ant[i][j], 0);
    }
    struct Case {
        const char* name;
        double depth, largest;  // CurrentMaxDepth as the driver found it
        double f94, f94_2;
        int cells;
    };
    // Every point dry with no depth limits: no depth to scale by, one cell.
    // Deeper than the largest depth (a block that the driver's maximum left
    // out): the levels stop at znumber, the cells at znumber - 1.
    for (const Case k : {Case{"every point dry", 0.0, 0.0, 0.0, 0.0, 1}, Case{"deeper than the largest depth", 4.0, 1.0, 0.05, 0.1, 5},
                         Case{"shallower than F 94", 0.01, 2.0, 0.05, 0.1, 0}}) {
        SCOPED_TRACE(k.name);
        CaseDir dir;
        KernelGrid grid{KernelGridSize{.ni = 6, .nj = 6, .znumber = 6, .f137 = 1}};
        F137 = 1;
        F94 = k.f94;
        F94_2 = k.f94_2;
        F87 = 1.0;
        const GridBlock b = KernelGrid::block(2, 3, 2, 3);
        KernelGrid::placeBlock(b, 0.0, 0.0, 1.0, 1.0);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) KernelGrid::setDepth(i, j, k.depth);
        appendBlock(b);
        CurrentMaxDepth = k.largest;
        EXPECT_EQ(buildMultiNeighbourColumns(), 0);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_LE(antlin[i][j], znumber);
        for (int i = 2; i <= 3; ++i)
            for (int j = 2; j <= 3; ++j) EXPECT_EQ(ant[i][j], k.cells);
        EXPECT_EQ(NoCells, 4 * k.cells);
        EXPECT_EQ(PointMaxCells[2][2], k.cells);
    }
}

namespace {

// A closed basin of 5 x 4 unit columns (i = 2..6, j = 2..5) with water at
// 10 m: 4.5 m deep, but 2.5 m over a raised square of bed around the points
// (3..4, 3..4). Column (4, 4), all of whose corners stand on the square, has
// three cells; every column around it has five, so its top cell has lists on
// all four sides, and its neighbours' cells above its top have wall-less
// faces towards it.
struct Basin {
    CaseDir dir;
    KernelGrid grid;

    explicit Basin(int cells = 600)
        : grid(KernelGridSize{.ni = 9, .nj = 9, .znumber = 6, .cells = cells, .faces = 2400, .points = 2000, .f137 = 1}) {
        F137 = 1;
        F94 = F86 = 0.05;
        F94_2 = 0.1;
        F87 = 1.0;
        NoConnections = 1;
        setStimet(0);
        const GridBlock b = KernelGrid::block(2, 6, 2, 5);
        KernelGrid::placeBlock(b, 0.0, 0.0, 1.0, 1.0);
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 5; ++j) {
                const bool raised = i >= 3 && i <= 4 && j >= 3 && j <= 4;
                KernelGrid::setDepth(i, j, depthFor(raised ? 3 : 5));
            }
        appendBlock(b);
    }
};

}  // namespace

TEST(MultiNeighbourColumns, ABasinWithARaisedBedIsSoundAndHoldsItsWater) {
    Basin basin;
    ASSERT_EQ(Unstructure(), GridGenerated) << basin.dir.read("zidido");
    ASSERT_EQ(ant[4][4], 3);
    const int t = cellijk[4][4][4];
    EXPECT_EQ(CmultiCountS[t], 3);
    EXPECT_EQ(CmultiCountE[t], 3);
    EXPECT_EQ(CmultiCountN[t], 3);
    EXPECT_EQ(CmultiCountW[t], 3);
    EXPECT_EQ(listedTotal(), 12);
    EXPECT_EQ(CmultiCellN[t][2], cellijk[4][5][6]);
    EXPECT_EQ(CmultiCellS[t][0], cellijk[4][3][4]);
    EXPECT_EQ(gridFaults(), "") << basin.dir.read("zidido");
    // The water of each column: plan area times the mean of its corner
    // depths, from the levels the grid was made from.
    for (int i = 2; i <= 6; ++i)
        for (int j = 2; j <= 5; ++j) {
            double volume = 0.0;
            for (int c = static_cast<int>(zval[i][j][0]); c > 0; c = Ccellt[c]) volume += Cvol[c];
            const double mean = 0.25 * (KernelGrid::depth(i - 1, j - 1) + KernelGrid::depth(i, j - 1) +
                                        KernelGrid::depth(i, j) + KernelGrid::depth(i - 1, j));
            EXPECT_NEAR(volume, mean, 1e-9 * mean) << "column " << i << ", " << j;
        }
}

TEST(MultiNeighbourColumns, AStillLakeOverARaisedBedStaysStill) {
    Basin basin;
    ASSERT_EQ(Unstructure(), GridGenerated);
    expectGeneratedLakeStaysStill("multi-neighbour basin");
}

// The pressure correction across the joins: for any correction p', the
// corrected fluxes leave in every cell the defect -(Cap p' - sum a_nb p'_nb)
// that the correction equation balances, the listed neighbours included, and
// the joined face of the raised column's top cell carries exactly what the
// listed cells' faces carry. Without the lists in the top cell's central
// coefficient, or with the joined face corrected by its own pressure
// difference, the top cell's row and its fluxes disagree.
TEST(MultiNeighbourColumns, ThePressureCorrectionBalancesTheFluxesAcrossTheJoins) {
    Basin basin;
    ASSERT_EQ(Unstructure(), GridGenerated);
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    ASSERT_NE(Cf, nullptr);
    FirstCell = FirstSurface = 1;
    LastCell = NoCells;
    LastSurface = NoSurfaces;
    Equation = EquationPressure;
    ResidualScale[EquationPressure] = 1.0;
    RelaxPressure = 1.0;
    for (int c = 1; c <= NoCells; ++c) CinvAp[c] = 1e-3 * (1.0 + 0.1 * (c % 7));
    computePressureCorrectionCoefficients();
    finishPressureCorrectionEquation(PressureFinishing::MainDriver);
    for (int c = 1; c <= NoCells; ++c) Cf[c] = std::cos(0.9 * c);
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    correctFlowFromPressure(1, NoSurfaces, 1, NoCells);
    computeContinuityDefect();

    struct Side {
        const int* count;
        int* const* cells;
        double* const* anb;
        const int* next;
        const double* plain;
        const int* own;     // the cell's face on this side
        const int* facing;   // a listed cell's face towards it
        const double* back;  // a listed cell's coefficient towards it
    };
    const Side sides[4] = {{CmultiCountE, CmultiCellE, CmultiAnbE, Ccelle, Cae, Csurfe, Csurfw, Caw},
                           {CmultiCountW, CmultiCellW, CmultiAnbW, Ccellw, Caw, Csurfw, Csurfe, Cae},
                           {CmultiCountN, CmultiCellN, CmultiAnbN, Ccelln, Can, Csurfn, Csurfs, Cas},
                           {CmultiCountS, CmultiCellS, CmultiAnbS, Ccells, Cas, Csurfs, Csurfn, Can}};
    const int t = cellijk[4][4][4];
    int joinedFaces = 0;
    double largest = 0.0;
    for (int c = 1; c <= NoCells; ++c) {
        double nb = Cat[c] * Cf[Ccellt[c]] + Cab[c] * Cf[Ccellb[c]];
        for (const Side& s : sides) {
            if (s.count[c] == 0) {
                nb += s.plain[c] * Cf[s.next[c]];
                continue;
            }
            double listed = 0.0;
            for (int k = 0; k < s.count[c]; ++k) {
                const int n = s.cells[c][k];
                nb += s.anb[c][k] * Cf[n];
                listed += Fflux[s.facing[n]];
                // The listed cell's coefficient towards the cell is the
                // same coupling.
                EXPECT_EQ(s.back[n], s.anb[c][k]) << "cell " << c << ", listed cell " << n;
            }
            EXPECT_EQ(c, t);
            EXPECT_DOUBLE_EQ(s.plain[c], 0.0) << "cell " << c;
            EXPECT_NEAR(Fflux[s.own[c]], listed, 1e-12 * std::fabs(listed) + 1e-12) << "joined face of cell " << c;
            ++joinedFaces;
        }
        const double expected = -(Cap[c] * Cf[c] - nb);
        largest = std::max(largest, std::fabs(Cap[c] * Cf[c]));
        EXPECT_NEAR(Csource[c], expected, 1e-9 * std::max(1.0, std::fabs(Cap[c]))) << "cell " << c;
    }
    EXPECT_EQ(joinedFaces, 4);
    EXPECT_GT(largest, 0.0);
}

TEST(MultiNeighbourColumns, ACapacityOfF65EndsTheGenerationBeforeTheLists) {
    Basin basin(60);
    const int result = Unstructure();
    EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
    EXPECT_EQ(KernelGrid::logCount("Error: Unstructured arrays are too small"), 1);
    EXPECT_TRUE(gridGenerationFailed());
    EXPECT_EQ(listedTotal(), 0);
}

// A channel with a flat bed has columns of one height: the multi-neighbour
// grid has the cells of the plain grid and no lists, and the flow on it,
// solved through the list forms of the solvers, is the flow of the plain grid.
// (Its columns have one cell fewer than the levels of G 1, the plain ones two.)
TEST(MultiNeighbourColumns, AUniformChannelFlowsAsOnThePlainGrid) {
    auto run = [](const std::string& options, int levels) {
        CaseDir dir;
        ChannelCase channel;
        channel.levels = levels;
        channel.extra = options;
        writeChannelCase(dir, channel);
        runGridAndWaterFlow();
        const std::string log = dir.read("zidido");
        EXPECT_NE(log.find("Solution converged"), std::string::npos) << log;
        EXPECT_EQ(log.find("not available"), std::string::npos) << log;
        // On towards the flow itself, past the path each solver form takes.
        for (int calls = 0; calls < 500 && ErrorBreak.load() == 0; ++calls) WaterSolve();
        EXPECT_EQ(ErrorBreak.load(), 0);
        // The pressure is known up to a constant.
        double mean = 0.0;
        for (int c = 1; c <= NoCells; ++c) mean += Pres[c] / NoCells;
        std::vector<double> field;
        for (int c = 1; c <= NoCells; ++c)
            for (double v : {Cx[c], Cy[c], Cz[c], Cvol[c], Cxvel[c], Cyvel[c], Czvel[c], Pres[c] - mean})
                field.push_back(v);
        return field;
    };
    const std::vector<double> plain = run("", 5);
    const std::vector<double> multi = run("F 137 1\n", 4);
    ASSERT_EQ(multi.size(), plain.size());
    ASSERT_FALSE(plain.empty());
    // Positions, volumes and velocities to 1e-4 (m, m3, m/s); the pressure,
    // which the solvers' different paths leave a little further from its
    // end, to 1e-3 of its largest departure from the mean.
    double pressure = 0.0;
    for (std::size_t k = 7; k < plain.size(); k += 8) pressure = std::max(pressure, std::fabs(plain[k]));
    ASSERT_GT(pressure, 1.0);
    for (std::size_t k = 0; k < plain.size(); ++k) {
        const double tolerance = k % 8 == 7 ? 1e-3 * pressure : 1e-4 * std::max(1.0, std::fabs(plain[k]));
        EXPECT_NEAR(multi[k], plain[k], tolerance) << "cell " << k / 8 + 1 << ", value " << k % 8;
    }
}

// --- Coefficients of the lists ------------------------------------------------------

namespace {

// Cell 1 with three listed neighbours, cells 2, 3 and 4, on one side. Their
// faces towards it are faces 1 to 3: half sizes 0.5 on each side, area 2,
// and a horizontal viscosity of 0.1 everywhere, so D = 0.1 * 2 / 1 = 0.2.
struct CellWithList {
    CaseDir dir;
    KernelGrid grid{KernelGridSize{.ni = 6, .nj = 6, .znumber = 6, .f137 = 1}};

    explicit CellWithList(int side) {
        F137 = 1;
        NoCells = 6;
        NoSurfaces = 3;
        FirstCell = 1;
        LastCell = NoCells;
        Equation = EquationU;
        K6[EquationU] = 0;
        int* counts[5] = {nullptr, CmultiCountS, CmultiCountE, CmultiCountN, CmultiCountW};
        int** cells[5] = {nullptr, CmultiCellS, CmultiCellE, CmultiCellN, CmultiCellW};
        int* facing[5] = {nullptr, Csurfn, Csurfw, Csurfs, Csurfe};
        counts[side][1] = 3;
        for (int e = 0; e < 3; ++e) {
            cells[side][1][e] = 2 + e;
            facing[side][2 + e] = 1 + e;
        }
        for (int f = 1; f <= 3; ++f) {
            Fdist1[f] = Fdist2[f] = 0.5;
            Farea[f] = 2.0;
        }
        for (int c = 1; c <= NoCells; ++c) {
            CnutH[c] = 0.1;
            Cae[c] = Caw[c] = Can[c] = Cas[c] = 99.0;
            Cidist[c] = 1.0;
        }
    }
};

}  // namespace

TEST(MultiNeighbourCoefficients, EachEntryIsTheFaceCouplingAndTheNeighbourGetsItsSideOfIt) {
    // A flux of 0.5 has a Peclet number of 2.5: A = 0.75^5.
    const double d = 0.2, a = std::pow(0.75, 5);
    struct Case {
        const char* name;
        int side;
        double flux;
        double entry, back;  // the list entry of cell 1, the neighbour's coefficient towards it
    };
    const Case cases[] = {
        {"east, no flux", SideE, 0.0, d, d},
        {"east, out of the cell", SideE, 0.5, a * d, a * d + 0.5},
        {"east, into the cell", SideE, -0.5, a * d + 0.5, a * d},
        {"north, out of the cell", SideN, 0.5, a * d, a * d + 0.5},
        {"west, into the cell", SideW, 0.5, a * d + 0.5, a * d},
        {"south, out of the cell", SideS, -0.5, a * d, a * d + 0.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CellWithList cell(k.side);
        for (int f = 1; f <= 3; ++f) Fflux[f] = k.flux;
        computeMultiNeighbourCoefficients();
        double** anb[5] = {nullptr, CmultiAnbS, CmultiAnbE, CmultiAnbN, CmultiAnbW};
        double* plain[5] = {nullptr, Cas, Cae, Can, Caw};
        double* back[5] = {nullptr, Can, Caw, Cas, Cae};
        for (int e = 0; e < 3; ++e) {
            EXPECT_NEAR(anb[k.side][1][e], k.entry, 1e-14) << "entry " << e;
            EXPECT_NEAR(back[k.side][2 + e], k.entry == k.back ? anb[k.side][1][e] : k.back, 1e-14) << "entry " << e;
        }
        EXPECT_EQ(plain[k.side][1], 0.0);
        // Nothing else changes.
        for (int s = 1; s <= 4; ++s)
            if (s != k.side) {
                EXPECT_EQ(plain[s][1], 99.0);
            }
        EXPECT_EQ(Cae[5] + Caw[5] + Can[5] + Cas[5], 4 * 99.0);
    }
}

TEST(MultiNeighbourCoefficients, WithoutF137NothingChangesWhateverCountsAreLeft) {
    CellWithList cell(SideE);
    for (int f = 1; f <= 3; ++f) Fflux[f] = 0.5;
    CmultiAnbE[1][0] = 7.0;
    F137 = 0;
    computeMultiNeighbourCoefficients();
    EXPECT_EQ(Cae[1], 99.0);
    EXPECT_EQ(Caw[2], 99.0);
    EXPECT_EQ(CmultiAnbE[1][0], 7.0);
}

TEST(MultiNeighbourCoefficients, SecondOrderInflowWeighsTheCellBeyondTheNeighbour) {
    CellWithList cell(SideE);
    double bytes = 0;
    for (double*** a : {&CmultiAnbbE, &CmultiAnbbW, &CmultiAnbbN, &CmultiAnbbS})
        ASSERT_TRUE(allocateArray(FixedGroups<double>(MaxCeller, znumber), *a, bytes));
    K6[EquationU] = 1;
    // Into the cell through faces 1 and 2, out through face 3. Cell 2 has
    // cell 5 beyond it and cell 1 on the side facing it; cell 3 has cell 6
    // beyond it and no plain neighbour facing the cell; cell 4 has nothing
    // beyond it. Equal sizes give w = (2 + 1) / (1 + 1) = 1.5.
    Fflux[1] = Fflux[2] = -0.5;
    Fflux[3] = 0.5;
    Ccelle[2] = 5;
    Ccellw[2] = 1;
    Ccelle[3] = 6;
    const double d = 0.2, a = std::pow(0.75, 5) * d, w = 1.5;
    computeMultiNeighbourCoefficients();
    EXPECT_NEAR(CmultiAnbE[1][0], a + 1.33 * w * 0.5, 1e-14);
    EXPECT_NEAR(CmultiAnbE[1][1], a + w * 0.5, 1e-14);
    EXPECT_NEAR((CmultiAnbE[1][0] - a) / (CmultiAnbE[1][1] - a), 1.33, 1e-12);
    EXPECT_NEAR(CmultiAnbbE[1][0], 0.5 * (1 - w), 1e-14);
    EXPECT_NEAR(CmultiAnbbE[1][1], 0.5 * (1 - w), 1e-14);
    EXPECT_NEAR(CmultiAnbE[1][2], a, 1e-14);
    EXPECT_EQ(CmultiAnbbE[1][2], 0.0);
    EXPECT_EQ(Cae[1], 0.0);
    // The neighbours keep their own coefficients.
    EXPECT_EQ(Caw[2], 99.0);
    // Without a cell beyond, the inflow is taken upwind.
    Ccelle[2] = 0;
    computeMultiNeighbourCoefficients();
    EXPECT_NEAR(CmultiAnbE[1][0], a + 0.5, 1e-14);
    EXPECT_EQ(CmultiAnbbE[1][0], 0.0);
}

TEST(MultiNeighbourCoefficients, StillWaterGivesASymmetricSystemThatAUniformFieldSolves) {
    Basin basin;
    ASSERT_EQ(Unstructure(), GridGenerated);
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    FirstCell = 1;
    LastCell = NoCells;
    Equation = EquationU;
    K6[EquationU] = 0;
    F153 = 0;
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    for (int c = 1; c <= NoCells; ++c) CnutH[c] = CnutV[c] = 0.01;
    computeCoefficients(1, NoSurfaces);

    struct Side {
        int* count;
        int** cells;
        double** anb;
        double* plain;
        int* neighbour;
        double* back;       // the neighbour's coefficient of the opposite side
        int* backCount;     // the neighbour's list count of the opposite side
        int** backCells;
        double** backAnb;
    };
    const Side sides[4] = {
        {CmultiCountE, CmultiCellE, CmultiAnbE, Cae, Ccelle, Caw, CmultiCountW, CmultiCellW, CmultiAnbW},
        {CmultiCountW, CmultiCellW, CmultiAnbW, Caw, Ccellw, Cae, CmultiCountE, CmultiCellE, CmultiAnbE},
        {CmultiCountN, CmultiCellN, CmultiAnbN, Can, Ccelln, Cas, CmultiCountS, CmultiCellS, CmultiAnbS},
        {CmultiCountS, CmultiCellS, CmultiAnbS, Cas, Ccells, Can, CmultiCountN, CmultiCellN, CmultiAnbN},
    };
    int listed = 0;
    for (int c = 1; c <= NoCells; ++c) {
        Cap[c] = Cat[c] + Cab[c];
        for (const Side& s : sides) {
            Cap[c] += s.plain[c];
            if (s.count[c] > 0) {
                EXPECT_EQ(s.plain[c], 0.0) << "cell " << c;
                for (int e = 0; e < s.count[c]; ++e) {
                    const int n = s.cells[c][e];
                    EXPECT_GT(s.anb[c][e], 0.0);
                    EXPECT_NEAR(s.anb[c][e], s.back[n], 1e-15) << "cell " << c << ", entry " << e;
                    Cap[c] += s.anb[c][e];
                    ++listed;
                }
                continue;
            }
            const int n = s.neighbour[c];
            if (n <= 0) continue;
            double back = s.back[n];
            // A cell beside a shorter column's top cell is reached through
            // that cell's list.
            for (int e = 0; e < s.backCount[n]; ++e)
                if (s.backCells[n][e] == c) back = s.backAnb[n][e];
            EXPECT_NEAR(s.plain[c], back, 1e-15) << "cell " << c;
        }
        Csource[c] = 0.0;
        Cf[c] = 1.0;
    }
    EXPECT_EQ(listed, 12);
    EXPECT_LT(residualSumOfRange(1, NoCells), 1e-12);
    solveGaussSeidel(1, NoCells, 5);
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Cf[c], 1.0, 1e-12) << "cell " << c;
}
