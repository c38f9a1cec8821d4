// The grid generator: the grids it builds through the default F 64 = 11, the
// choice of the layering by F 64, the F 65 overflow, the steps of this build
// that are not available, the post-processing steps and the stops of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/cell_creation.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timeo_requests.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"
#include "tests/support/job_recorder.h"

namespace {

// ---------------------------------------------------------------------------
// The grids of these tests come from the generator's default F 64 = 11, the
// depth-law columns. On the level and planar beds used here, whose points all
// lie deeper than the depth limits of F 94, every column gets znumber - 2
// cells hung from the water surface in the top slots, cut into equal slices of
// the depth at each corner.
//
// The depth-law columns have a module of their own. While it is not part of
// the source tree, the generator's depth-law entry is this stand-in, which
// makes exactly those cells in the order the depth law makes them.
#if !__has_include("engine/grid/depth_law_columns.cpp")
int levelBedColumns() {
    for (int b = 1; b <= NoBlocks; ++b) {
        GridBlock& block = Blocks[b];
        if (block.auxKind == 1) continue;
        const int n = znumber - 2;
        block.cellstart = NoCells + 1;
        block.firstsurface = NoSurfaces + 1;
        block.firstpoint = NoPoints + 1;
        for (int i = block.ifirst - 1; i <= block.ilast; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast; ++j) antlin[i][j] = n + 1;
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int i = block.ifirst; i <= block.ilast; ++i) {
                ant[i][j] = n;
                zval[i][j][0] = NoCells + 1;
                for (int k = znumber - n + 1; k <= znumber; ++k) cellijk[i][j][k] = ++NoCells;
            }
        auto cell = [&](int i, int j, int k) {
            const bool inside = i >= block.ifirst && i <= block.ilast && j >= block.jfirst && j <= block.jlast;
            return inside && k >= 1 && k <= znumber ? cellijk[i][j][k] : 0;
        };
        const int cornerI[5] = {0, -1, 0, 0, -1}, cornerJ[5] = {0, -1, -1, 0, 0};
        const double layers = n + 1e-10;
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int i = block.ifirst; i <= block.ilast; ++i)
                for (int k = znumber - n + 1; k <= znumber; ++k) {
                    const int m = znumber - k + 1;  // 1 = top cell
                    for (int corner = 1; corner <= 4; ++corner) {
                        const int pi = i + cornerI[corner], pj = j + cornerJ[corner];
                        const double zb = zval[pi][pj][1], zs = zval[pi][pj][znumber];
                        double fb = m / layers, ft = std::min((m - 1) / layers, 1 - 1 / layers);
                        if (m < n) fb = std::min(fb, 1 - 1 / layers);
                        fb = fb > 0.99999 ? 1 : (fb < 1e-10 ? 0 : fb);
                        ft = ft < 1e-10 ? 0 : (ft > 0.99999 ? 1 : ft);
                        if (zs < zb) fb = ft = 0;
                        PendX[corner] = PendX[corner + 4] = xval[pi][pj];
                        PendY[corner] = PendY[corner + 4] = yval[pi][pj];
                        PendZ[corner] = zb * fb + (1 - fb) * zs;
                        PendZ[corner + 4] = zb * ft + (1 - ft) * zs;
                    }
                    PendCell[SideS] = cell(i, j - 1, k);
                    PendCell[SideE] = cell(i + 1, j, k);
                    PendCell[SideN] = cell(i, j + 1, k);
                    PendCell[SideW] = cell(i - 1, j, k);
                    PendCell[SideB] = cell(i, j, k - 1);
                    PendCell[SideT] = cell(i, j, k + 1);
                    for (int side = 0; side <= SideT; ++side) PendSurf[side] = 0;
                    if (PendCell[SideW]) PendSurf[SideW] = Csurfe[PendCell[SideW]];
                    if (PendCell[SideS]) PendSurf[SideS] = Csurfn[PendCell[SideS]];
                    if (PendCell[SideB]) PendSurf[SideB] = Csurft[PendCell[SideB]];
                    const int made = createCell(cellijk[i][j][k]);
                    if (made != CellMade) return made;
                }
        block.cellend = NoCells;
        block.lastsurface = NoSurfaces;
        block.lastpoint = NoPoints;
        block.sedimentActive = 1;
    }
    return 0;
}
#endif

void useDepthLaw() {
#if !__has_include("engine/grid/depth_law_columns.cpp")
    gridAlgorithms().depthLaw = levelBedColumns;
#endif
}

// The depth law the tests' own layerings wrap.
GridLayering depthLaw = nullptr;

// A case of `znumber` levels (so znumber - 2 cells per column) on structured
// arrays of ni x nj grid lines, in its own case directory.
struct GridCase {
    explicit GridCase(KernelGridSize size = {.ni = 12, .nj = 10, .znumber = 5}) : grid(size) {
        useDepthLaw();
        depthLaw = gridAlgorithms().depthLaw;
        setStimet(0);
    }
    CaseDir dir;
    KernelGrid grid;

    bool logHas(const std::string& line) const {
        const auto lines = dir.lines("zidido");
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    int logCount(const std::string& text) const { return KernelGrid::logCount(text); }
};

using Level = std::function<double(double x, double y)>;

// Appends a block whose point line ifirst-1 lies at x0 and jfirst-1 at y0,
// with unit spacing, the bed and water levels given as functions of x and y.
int addBlock(int ifirst, int ilast, int jfirst, int jlast, double x0, double y0, const Level& bed,
             const Level& water) {
    const GridBlock block = KernelGrid::block(ifirst, ilast, jfirst, jlast);
    KernelGrid::placeBlock(block, x0, y0, 1.0, 1.0);
    for (int i = ifirst - 1; i <= ilast; ++i)
        for (int j = jfirst - 1; j <= jlast; ++j)
            KernelGrid::setLevels(i, j, bed(xval[i][j], yval[i][j]), water(xval[i][j], yval[i][j]));
    return appendBlock(block);
}

Level flat(double level) {
    return [level](double, double) { return level; };
}

// The default box: 4 x 3 columns from (2, 2), bed 0, water 3.
int addBox(int columnsI = 4, int columnsJ = 3) { return addBlock(2, 1 + columnsI, 2, 1 + columnsJ, 0, 0, flat(0), flat(3)); }

// What every grid must hold to: the topology checks of the grid code, the
// column numbering and face sides of the grid model, the block table, and
// metrics that exist (as the callers compute them after a generation).
void expectSoundGrid() {
    ASSERT_EQ(metric(), 0);
    const int errorsBefore = KernelGrid::logCount("in grid for cell");
    checkGridTopology();
    EXPECT_EQ(KernelGrid::logCount("in grid for cell"), errorsBefore) << "the topology check found faults";
    EXPECT_EQ(checkColumnNumbering(), "");
    EXPECT_EQ(checkFaceSides(), "");
    EXPECT_EQ(checkBlockTable(), "");
}

double totalVolume() {
    double sum = 0.0;
    for (int c = 1; c <= NoCells; ++c) sum += Cvol[c];
    return sum;
}

// ---------------------------------------------------------------------------
// Grids through F 64 = 11.

TEST(Unstructure, AFlatBoxGivesItsCellsFacesAndPointsExactly) {
    GridCase box;
    F1 = 'Q';
    const int ni = 4, nj = 3, k = znumber - 2;
    addBox(ni, nj);
    ASSERT_EQ(Unstructure(), GridGenerated);

    EXPECT_EQ(NoCells, ni * nj * k);
    EXPECT_EQ(NoSurfaces, ni * nj * (k + 1) + (ni + 1) * nj * k + ni * (nj + 1) * k);
    EXPECT_EQ(NoPoints, (ni + 1) * (nj + 1) * (k + 1));
    const GridBlock& block = Blocks[1];
    EXPECT_EQ(block.cellstart, 1);
    EXPECT_EQ(block.cellend, NoCells);
    EXPECT_EQ(block.firstsurface, 1);
    EXPECT_EQ(block.lastsurface, NoSurfaces);
    EXPECT_EQ(block.firstpoint, 1);
    EXPECT_EQ(block.lastpoint, NoPoints);

    // Columns numbered in rows (j outer), each from its bottom cell up, in the
    // top slots of cellijk.
    int expected = 1;
    for (int j = 2; j <= 1 + nj; ++j)
        for (int i = 2; i <= 1 + ni; ++i) {
            EXPECT_EQ(columnBottomCell(i, j), expected);
            EXPECT_EQ(ant[i][j], k);
            for (int slot = znumber - k + 1; slot <= znumber; ++slot) EXPECT_EQ(cellijk[i][j][slot], expected++);
            EXPECT_EQ(cellijk[i][j][znumber - k], 0);
        }

    // The flags and counts a generation leaves.
    EXPECT_EQ(SaveOldColumns, 1);
    EXPECT_EQ(InterpolationPending, 1);
    EXPECT_EQ(MetricDone, 0);
    EXPECT_EQ(NoCellsWritten, NoCells);
    EXPECT_EQ(NoSurfacesWritten, NoSurfaces);
    EXPECT_EQ(NoBlocksWritten, 1);
    EXPECT_EQ(FirstCell, 1);
    EXPECT_EQ(LastCell, NoCells);
    EXPECT_EQ(LastSurface, NoSurfaces);
    EXPECT_DOUBLE_EQ(MaxDepth, 3.0);
    EXPECT_FALSE(gridGenerationFailed());

    EXPECT_TRUE(box.logHas("Generating grid with F 64 11 algorithm. "));
    EXPECT_TRUE(box.logHas("End of Unstructure, Iter = 0, NoCells = " + std::to_string(NoCells)));
    // antlin: znumber - 1 levels at each of the 5 x 4 points of block 1.
    EXPECT_TRUE(box.logHas("Number of antlin points: " + std::to_string(20 * (znumber - 1)) +
                           ", NoPoints: " + std::to_string(NoPoints)));
    EXPECT_TRUE(box.logHas("End Unstructure " + std::to_string(NoCells) + " cells"));
    expectSoundGrid();
}

TEST(Unstructure, CellVolumesAddUpToTheWaterVolume) {
    // Two blocks side by side in i, joined along their common edge, over a
    // planar bed sloping in x and y under a level surface: depth
    // d = 4 - 0.1 x - 0.05 y over 0 <= x <= 7, 0 <= y <= 3.
    GridCase slope;
    const Level bed = [](double x, double y) { return 0.1 * x + 0.05 * y; };
    addBlock(2, 5, 2, 4, 0, 0, bed, flat(4));
    addBlock(7, 9, 2, 4, 4, 0, bed, flat(4));
    NoConnections = 1;
    ASSERT_EQ(Unstructure(), GridGenerated);
    expectSoundGrid();
    const double area = 7.0 * 3.0;
    const double exact = area * (4.0 - 0.1 * 3.5 - 0.05 * 1.5);
    EXPECT_NEAR(totalVolume(), exact, 1e-12 * exact);

    // The join linked every level of the 3 facing column pairs.
    EXPECT_EQ(NoSurfacePairs, 3 * (znumber - 2));
    EXPECT_EQ(NoSurfacePairsWritten, NoSurfacePairs);
    for (int j = 2; j <= 4; ++j) {
        const int west = columnTopCell(5, j), east = columnTopCell(7, j);
        EXPECT_EQ(Ccelle[west], east);
        EXPECT_EQ(Ccellw[east], west);
    }
}

// The arrays of a grid, up to its counts, and the structured views.
struct GridSnapshot {
    std::vector<int> ints;
    std::vector<double> doubles;

    static GridSnapshot take() {
        GridSnapshot s;
        s.ints = {NoCells, NoSurfaces, NoPoints, NoBlocks, NoSurfacePairs, NoListedCells};
        for (int* table : {Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft, Ccells, Ccelle, Ccelln, Ccellw, Ccellb,
                           Ccellt, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8, C2Dcell,
                           Cdeadend, Ctrekant, Cbedcell})
            s.ints.insert(s.ints.end(), table, table + MaxCeller);
        for (int* table : {Fcell1, Fcell2, Fpoint1, Fpoint2, Fpoint3, Fpoint4, FaceMultiLinked})
            s.ints.insert(s.ints.end(), table, table + NoSurfaces + 1);
        for (double* table : {PointX, PointY, PointZ}) s.doubles.insert(s.doubles.end(), table, table + NoPoints + 1);
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) {
                s.ints.insert(s.ints.end(), {ant[i][j], antlin[i][j], pointbed[i][j]});
                s.ints.insert(s.ints.end(), cellijk[i][j], cellijk[i][j] + znumber + 2);
                s.doubles.push_back(zval[i][j][0]);
            }
        for (int p = 0; p < F65_5; ++p) s.ints.insert(s.ints.end(), {SurfacePairs[p][0], SurfacePairs[p][1]});
        for (int b = 1; b <= NoBlocks; ++b)
            s.ints.insert(s.ints.end(), {Blocks[b].cellstart, Blocks[b].cellend, Blocks[b].firstsurface,
                                         Blocks[b].lastsurface, Blocks[b].firstpoint, Blocks[b].lastpoint});
        return s;
    }
    bool operator==(const GridSnapshot&) const = default;
};

TEST(Unstructure, RegeneratingTheSameGridGivesIdenticalArrays) {
    GridCase twice;
    const Level bed = [](double x, double y) { return 0.2 * x - 0.1 * y; };
    addBlock(2, 4, 2, 5, 0, 0, bed, flat(5));
    addBlock(2, 4, 7, 8, 0, 4, bed, flat(5));
    NoConnections = 1;
    ASSERT_EQ(Unstructure(), GridGenerated);
    const GridSnapshot first = GridSnapshot::take();
    ASSERT_EQ(Unstructure(), GridGenerated);
    EXPECT_TRUE(GridSnapshot::take() == first);
    expectSoundGrid();
    // The previous bottom cells are kept for the solution transfer.
    EXPECT_EQ(oldbottomcell[2][2], 1);
}

TEST(Unstructure, ARegenerationLeavesNothingOfTheGridBefore) {
    // Block 1 alone, generated in a fresh state, against block 1 generated
    // after a generation that joined it to a second block.
    GridSnapshot alone;
    {
        GridCase fresh;
        addBlock(2, 4, 2, 3, 0, 0, flat(0), flat(3));
        ASSERT_EQ(Unstructure(), GridGenerated);
        alone = GridSnapshot::take();
    }
    GridCase again;
    addBlock(2, 4, 2, 3, 0, 0, flat(0), flat(3));
    addBlock(2, 4, 5, 7, 0, 2, flat(0), flat(3));
    NoConnections = 1;
    ASSERT_EQ(Unstructure(), GridGenerated);
    ASSERT_GT(NoSurfacePairs, 0);
    NoBlocks = 1;
    NoConnections = 0;
    ASSERT_EQ(Unstructure(), GridGenerated);
    GridSnapshot after = GridSnapshot::take();
    // The cells and faces beyond the new counts keep what the bigger grid left
    // there; compare the grid itself. The corner points are overwritten, not
    // cleared, so the point and corner tables are compared up to the counts.
    auto upToCounts = [](GridSnapshot s) {
        GridSnapshot cut;
        cut.ints.assign(s.ints.begin(), s.ints.begin() + 6);
        const size_t perCell = static_cast<size_t>(MaxCeller);
        for (int table = 0; table < 24; ++table) {
            auto begin = s.ints.begin() + 6 + table * perCell;
            cut.ints.insert(cut.ints.end(), begin, begin + NoCells + 1);
        }
        return cut;
    };
    EXPECT_TRUE(upToCounts(after) == upToCounts(alone));
    EXPECT_EQ(NoSurfacePairs, 0);
    for (int p = 0; p < F65_5; ++p) EXPECT_EQ(SurfacePairs[p][0] + SurfacePairs[p][1], 0);
    for (int f = NoSurfaces + 1; f < MaxFlater; ++f) ASSERT_EQ(Fcell1[f] + Fcell2[f], 0) << "face " << f;
    expectSoundGrid();
}

// ---------------------------------------------------------------------------
// The choice of the layering.

std::vector<std::string> calledLayerings;

template <int N>
int recordLayering() {
    static const char* const names[] = {"depthLaw",       "fixedLevel",     "surfaceHung",
                                        "bedStacked",     "stepPoints",     "steppedColumns",
                                        "cornerFraction", "pointStacks",    "multiNeighbour",
                                        "secondGenerator"};
    calledLayerings.push_back(names[N]);
    return 0;
}

TEST(Unstructure, F64AndF137ChooseTheLayering) {
    struct Case {
        int f64, f137, f488;
        const char* expected;  // "" when no layering runs
    };
    const Case cases[] = {
        {0, 0, 0, "fixedLevel"},      {30, 0, 0, "fixedLevel"},     {1, 0, 0, "fixedLevel"},
        {31, 0, 0, "fixedLevel"},     {2, 0, 0, "surfaceHung"},     {32, 0, 0, "surfaceHung"},
        {5, 0, 0, "surfaceHung"},     {35, 0, 0, "surfaceHung"},    {6, 0, 0, "surfaceHung"},
        {36, 0, 0, "surfaceHung"},    {3, 0, 0, "bedStacked"},      {4, 0, 0, "bedStacked"},
        {33, 0, 0, "bedStacked"},     {7, 0, 0, "stepPoints"},      {37, 0, 0, "stepPoints"},
        {8, 0, 0, "depthLaw"},        {11, 0, 0, "depthLaw"},       {13, 0, 0, "depthLaw"},
        {38, 0, 0, "depthLaw"},       {100, 0, 0, "depthLaw"},      {112, 0, 0, "depthLaw"},
        {9, 0, 0, "steppedColumns"},  {10, 0, 0, "cornerFraction"}, {12, 0, 0, "cornerFraction"},
        {14, 0, 0, "pointStacks"},    {15, 0, 0, "pointStacks"},    {16, 0, 0, ""},
        {20, 0, 0, ""},               {29, 0, 0, ""},               {34, 0, 0, ""},
        {39, 0, 0, ""},               {41, 0, 0, ""},               {99, 0, 0, ""},
        {-1, 0, 0, ""},               {3, 1, 0, "multiNeighbour"},  {41, 2, 0, "multiNeighbour"},
        {11, 1, 1, "secondGenerator"},
    };
    GridCase choice;
    addBox();
    gridAlgorithms() = GridAlgorithms{recordLayering<0>, recordLayering<1>, recordLayering<2>, recordLayering<3>,
                                      recordLayering<4>, recordLayering<5>, recordLayering<6>, recordLayering<7>,
                                      recordLayering<8>, recordLayering<9>};
    for (const Case& c : cases) {
        SCOPED_TRACE("F 64 " + std::to_string(c.f64) + ", F 137 " + std::to_string(c.f137));
        F64 = c.f64;
        F137 = c.f137;
        F488 = c.f488;
        calledLayerings.clear();
        const int result = Unstructure();
        EXPECT_EQ(calledLayerings, c.expected[0] ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
        EXPECT_EQ(result, c.f488 > 0 ? GridFromSecondGenerator : GridGenerated);
    }
}

TEST(Unstructure, AValueWithoutLayeringMakesNoCellsAndSaysSo) {
    GridCase none;
    F64 = 20;
    addBox();
    ASSERT_EQ(Unstructure(), GridGenerated);
    EXPECT_EQ(NoCells, 0);
    EXPECT_TRUE(none.logHas("Warning: No cells were generated in grid"));
    EXPECT_EQ(statusText(), "Warning: No cells generated in grid. For 2D: remember F 159");
    // With F 159 = 1 (its default) the two-dimensional hint follows.
    EXPECT_EQ(none.logCount("you need need to modify the F 159 data set so that the 4th integer is 1"), 1);
    F159 = 0;
    ASSERT_EQ(Unstructure(), GridGenerated);
    EXPECT_EQ(none.logCount("you need need to modify the F 159 data set"), 1);
    EXPECT_EQ(none.logCount("Warning: No cells were generated in grid"), 2);
}

TEST(Unstructure, ItsMessagesFollowTheTimeAndTheDebugLetter) {
    struct Case {
        const char* name;
        double time;
        char f1;
        int f308;
        std::vector<std::string> logged, notLogged;
    };
    const std::string start = "Generating grid with F 64 11 algorithm. ", end = "End Unstructure 36 cells",
                      mpi = "Error: the F 209 data set has to be used when generating mpi grids",
                      counts = "End of Unstructure, Iter = 0, NoCells = 36", timing = "Grid genereation time: ";
    const Case cases[] = {
        {"start of a case", 0.0, 'N', 0, {start, end}, {mpi, counts, timing}},
        {"later in a run", 5.0, 'N', 0, {}, {start, end, counts, timing}},
        {"debug letter D", 5.0, 'D', 0, {start, end}, {}},
        {"debug letter Q", 5.0, 'Q', 0, {counts}, {start, end}},
        {"timing letter P", 5.0, 'P', 0, {timing}, {start, end}},
        {"a partition without F 209", 5.0, 'N', 1, {mpi}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridCase messages;
        addBox();
        setStimet(c.time);
        F1 = c.f1;
        F308 = c.f308;
        ASSERT_EQ(Unstructure(), GridGenerated);
        for (const std::string& text : c.logged) EXPECT_EQ(messages.logCount(text), 1) << text;
        for (const std::string& text : c.notLogged) EXPECT_EQ(messages.logCount(text), 0) << text;
    }
}

// ---------------------------------------------------------------------------
// The F 65 overflow.

const std::vector<std::string> OverflowAdvice = {
    "The coordinates are in \"koosurf\" (Grid Editor: Add block from koosurf), the fixed points in \"control.new\" "
    "as W 6 lines:",
    "copy those into control; \"control.new\" does not hold every data set",
};

TEST(Unstructure, ACapacityOfF65RunningOutWritesTheFilesAndEndsTheGeneration) {
    struct Case {
        const char* name;
        int cells, faces, points;
    };
    for (const Case& c : {Case{"cells", 20, 1600, 1200}, Case{"faces", 400, 70, 1200}, Case{"points", 400, 1600, 50}}) {
        SCOPED_TRACE(c.name);
        GridCase full({.ni = 12, .nj = 10, .znumber = 5, .cells = c.cells, .faces = c.faces, .points = c.points});
        addBox();
        const int result = Unstructure();
        EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
        EXPECT_LT(NoPoints, MaxPoints - 1);
        EXPECT_LT(NoSurfaces, MaxFlater - 1);

        const auto log = full.dir.lines("zidido");
        auto first = std::find(log.begin(), log.end(), "Error: Unstructured arrays are too small. Increase with the F 65 data set.");
        ASSERT_NE(first, log.end());
        ASSERT_GE(log.end() - first, 4);
        EXPECT_EQ(first[1], "NoPoints=" + std::to_string(NoPoints) + ", MaxPoints=" + std::to_string(MaxPoints) +
                                ", NoSurface=" + std::to_string(NoSurfaces) + ", MaxFlater=" +
                                std::to_string(MaxFlater) + ", NoCells=" + std::to_string(NoCells) +
                                ", MaxCeller=" + std::to_string(MaxCeller));
        // The koosurf writer ran (its files, or its line while it is not part
        // of this build), then "control.new", then the advice.
        EXPECT_TRUE(full.dir.exists("koosurf.1"));
        EXPECT_TRUE(full.dir.exists("control.new"));
        auto advice = std::search(log.begin(), log.end(), OverflowAdvice.begin(), OverflowAdvice.end());
        EXPECT_NE(advice, log.end());

        // Fatal for the job: no post-processing ran.
        EXPECT_EQ(statusText(), " Error: unstructured arrays too small, increase F 65 ");
        EXPECT_EQ(ErrorBreak, 1);
        EXPECT_TRUE(gridGenerationFailed());
        EXPECT_EQ(NoCellsWritten, 0);
        EXPECT_EQ(full.logCount("End Unstructure"), 0);
    }
}

// A layering that runs out of room after the log became a directory.
int overflowWithoutLog() {
    std::filesystem::remove("zidido");
    std::filesystem::create_directory("zidido");
    return depthLaw();
}

TEST(Unstructure, AnOverflowWithoutALogWritesNoFilesAndOnlyTheStatusLine) {
    GridCase full({.ni = 12, .nj = 10, .znumber = 5, .cells = 20});
    addBox();
    gridAlgorithms().depthLaw = overflowWithoutLog;
    const int result = Unstructure();
    EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
    EXPECT_EQ(statusText(), "cannot open file 'zidido' ");
    EXPECT_FALSE(full.dir.exists("control.new"));
    EXPECT_FALSE(full.dir.exists("koosurf.1"));
    EXPECT_EQ(ErrorBreak, 1);
    EXPECT_TRUE(gridGenerationFailed());
}

// ---------------------------------------------------------------------------
// The stops of the run.

TEST(UnstructureDeathTest, ABlockReachingTheLastJLineEndsTheRunWithMinus44) {
    // Reaching the last line ends the run after the grid is built; lying
    // beyond it ends the run before a cell is made.
    for (int jlast : {10, 11}) {
        SCOPED_TRACE(jlast);
        GridCase edge;
        addBlock(2, 4, jlast - 2, jlast, 0, 0, flat(0), flat(3));
        EXPECT_EXIT(Unstructure(), testing::ExitedWithCode(shellExitCode(-44)), "");
        EXPECT_TRUE(edge.logHas("Error in allocation of blocks: increase 2nd integer on G 1 data set"));
    }
}

TEST(Unstructure, ABlockBeyondTheGridLinesInIIsRefusedBeforeAnythingChanges) {
    GridCase outside;
    addBox();
    ASSERT_EQ(Unstructure(), GridGenerated);
    const int cells = NoCells;
    Blocks[1].ilast = G1 + 1;
    EXPECT_EQ(Unstructure(), GridBlocksOutside);
    EXPECT_EQ(NoCells, cells);
    EXPECT_EQ(outside.logCount("outside the grid lines of the G 1 data set"), 1);
    EXPECT_EQ(ErrorBreak, 1);
}

// A layering that leaves cross-section i = 3 of block 1 without cells.
int splitAtThree() {
    const int result = depthLaw();
    for (int j = Blocks[1].jfirst; j <= Blocks[1].jlast; ++j) zval[3][j][0] = 0;
    return result;
}

TEST(UnstructureDeathTest, AGridSplitFoundWithLetterDEndsTheRunWithMinus77) {
    GridCase split;
    addBox();
    gridAlgorithms().depthLaw = splitAtThree;
    F1 = 'D';
    EXPECT_EXIT(Unstructure(), testing::ExitedWithCode(shellExitCode(-77)), "");
    EXPECT_TRUE(split.logHas("Error: Grid split for cross-section no 3"));
    EXPECT_TRUE(split.logHas("Cross-section profile: zval[1],zval[i][znumber],zval[i-1][znumber],Bminwaterlevel"));
    EXPECT_EQ(split.logCount("Error: Grid split"), 1);
}

// With F 371 every profile line ends with the column's lowest water level,
// read through the column's bed number (block 1 numbers its columns i outer,
// j inner: (3, 2) is bed column 4, (3, 4) is 6).
TEST(UnstructureDeathTest, TheSplitProfileWithF371EndsWithTheLowestWaterLevel) {
    GridCase split;
    addBox();
    gridAlgorithms().depthLaw = splitAtThree;
    F1 = 'D';
    F371 = 1;
    static double lowest[64];
    for (int b = 0; b < 64; ++b) lowest[b] = 100.0 + b + 0.5;
    F371Level = lowest;
    EXPECT_EXIT(Unstructure(), testing::ExitedWithCode(shellExitCode(-77)), "");
    F371Level = nullptr;
    const auto lines = split.dir.lines("zidido");
    auto profile = std::find(lines.begin(), lines.end(),
                             "Cross-section profile: zval[1],zval[i][znumber],zval[i-1][znumber],Bminwaterlevel");
    ASSERT_NE(profile, lines.end());
    ASSERT_GE(lines.end() - profile, 4);
    const char* expected[3] = {" 0.000000 3.000000 3.000000 104.500000", " 0.000000 3.000000 3.000000 105.500000",
                               " 0.000000 3.000000 3.000000 106.500000"};
    for (int j = 2; j <= 4; ++j) {
        const std::string& line = profile[j - 1];
        const std::string head = std::to_string(j) + " " + std::to_string(j + 2) + " ";
        EXPECT_EQ(line.rfind(head, 0), 0u) << line;
        const std::string tail = expected[j - 2];
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 6) << line;
    }
}

TEST(Unstructure, AbsurdLevelsStopTheGenerationWithF369) {
    GridCase absurd;
    addBox();
    zval[3][2][1] = std::nan("");
    F369 = 0;
    ASSERT_EQ(Unstructure(), GridGenerated);  // not checked without F 369
    F369 = 1;
    EXPECT_EQ(Unstructure(), GridGenerationHalted);
    EXPECT_TRUE(absurd.logHas("Bug found for z values in grid: (3,2), Iter = 0"));
    EXPECT_EQ(absurd.logCount("Z levels: "), 1);
    EXPECT_EQ(PauseFlag, 40);
    EXPECT_EQ(statusText(), "Bug in grid found");
    EXPECT_EQ(ErrorBreak, 1);
}

// ---------------------------------------------------------------------------
// The depth scale.

TEST(Unstructure, MaxDepthKeepsTheLargestDepthOrTakesF209) {
    GridCase depth;
    addBlock(2, 4, 2, 3, 0, 0, flat(0), flat(4));
    // A block without bed columns does not count.
    const int noColumns = addBlock(2, 4, 5, 6, 0, 5, flat(-10), flat(4));
    Blocks[noColumns].noColumns = 1;
    ASSERT_EQ(Unstructure(), GridGenerated);
    EXPECT_DOUBLE_EQ(MaxDepth, 4.0);
    EXPECT_DOUBLE_EQ(CurrentMaxDepth, 4.0);
    auto surfaceAt = [](double level) {
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 3; ++j) zval[i][j][znumber] = level;
    };
    // A small fall keeps the scale (the layer counts do not flicker); a
    // surge that has passed does not thin the columns for good.
    surfaceAt(3.8);
    ASSERT_EQ(Unstructure(), GridGenerated);
    EXPECT_DOUBLE_EQ(MaxDepth, 4.0);
    EXPECT_DOUBLE_EQ(CurrentMaxDepth, 3.8);
    surfaceAt(2.0);
    ASSERT_EQ(Unstructure(), GridGenerated);
    EXPECT_DOUBLE_EQ(MaxDepth, 2.0);
    EXPECT_DOUBLE_EQ(CurrentMaxDepth, 2.0);
    F209 = 5.0;
    ASSERT_EQ(Unstructure(), GridGenerated);
    EXPECT_DOUBLE_EQ(MaxDepth, 5.0);
    EXPECT_DOUBLE_EQ(CurrentMaxDepth, 2.0);
}

// ---------------------------------------------------------------------------
// Pause points.

TEST(Unstructure, WaitsAtPausePointsOneAndTwoWhileTheFlagHoldsThem) {
    GridCase pause;
    addBox();
    ASSERT_EQ(Unstructure(), GridGenerated);
    const int cells = NoCells;
    for (int point : {1, 2}) {
        SCOPED_TRACE(point);
        pause.dir.write("zidido", "");
        PauseFlag = point;
        int result = 0;
        std::thread generation([&] { result = Unstructure(); });
        const std::string waiting = "PauseFlag = " + std::to_string(point);
        for (int n = 0; n < 2000 && statusText() != waiting; ++n) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(statusText(), waiting);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Pause 1 comes before the reset; pause 2 after the post-processing,
        // before the end message.
        EXPECT_EQ(pause.logCount("End Unstructure"), 0);
        if (point == 1) {
            EXPECT_EQ(pause.logCount("Generating grid with F 64"), 1);
        }
        PauseFlag = 0;
        generation.join();
        EXPECT_EQ(result, GridGenerated);
        EXPECT_EQ(NoCells, cells);
        EXPECT_EQ(pause.logCount("End Unstructure"), 1);
    }
}

TEST(Unstructure, PauseFlagThirtyEndsTheGenerationBeforeTheReset) {
    GridCase pause;
    addBox();
    ASSERT_EQ(Unstructure(), GridGenerated);
    const int cells = NoCells;
    PauseFlag = 30;
    EXPECT_EQ(Unstructure(), GridGenerationHalted);
    EXPECT_EQ(statusText(), "PauseFlag = 30");
    EXPECT_EQ(NoCells, cells);
    EXPECT_EQ(ErrorBreak, 1);
}

// ---------------------------------------------------------------------------
// Post-processing steps.

TEST(Unstructure, BedColumnsAreNumberedBlockByBlockIOuterAndEveryCellKnowsItsColumn) {
    GridCase bed;
    addBlock(2, 3, 2, 4, 0, 0, flat(0), flat(3));
    addBlock(2, 4, 6, 7, 0, 4, flat(0), flat(3));
    ASSERT_EQ(Unstructure(), GridGenerated);
    int n = 0;
    for (int b = 1; b <= 2; ++b)
        for (int i = Blocks[b].ifirst; i <= Blocks[b].ilast; ++i)
            for (int j = Blocks[b].jfirst; j <= Blocks[b].jlast; ++j) {
                ++n;
                EXPECT_EQ(pointbed[i][j], n);
                EXPECT_EQ(Bkooi[n], i);
                EXPECT_EQ(Bkooj[n], j);
                forEachCellOfColumn(i, j, [&](int c) { EXPECT_EQ(Cbedcell[c], n) << "cell " << c; });
            }
    EXPECT_EQ(Cbedcell[0], 0);

    // From the second outer iteration on the numbering stays; the cells
    // follow the column numbers that pointbed holds.
    Iter = 2;
    pointbed[2][2] = 77;
    Bkooi[1] = 0;
    ASSERT_EQ(Unstructure(), GridGenerated);
    EXPECT_EQ(pointbed[2][2], 77);
    EXPECT_EQ(Bkooi[1], 0);
    forEachCellOfColumn(2, 2, [](int c) { EXPECT_EQ(Cbedcell[c], 77); });
}

TEST(Unstructure, MonitoringItemsFindTheirCellAboveTheBottomOfTheirColumn) {
    GridCase monitor;  // three cells per column
    addBox();
    TimeoCount = 1;
    TimeoRequest& request = TimeoRequests[0];
    request.count = 4;
    const struct {
        int i, j, levels, expectedLevel;  // levels up from the bottom cell; expectedLevel 0: left alone
    } items[] = {{3, 2, 0, 2}, {4, 3, 1, 3}, {2, 4, 7, 3}, {0, 3, 0, 0}};
    for (int n = 0; n < 4; ++n) {
        request.valueCopy[n] = items[n].i;
        request.second[n] = items[n].j;
        request.index[n] = items[n].levels;
        request.value[n] = -5;
    }
    ASSERT_EQ(Unstructure(), GridGenerated);
    for (int n = 0; n < 4; ++n) {
        const int expected = items[n].expectedLevel ? columnBottomCell(items[n].i, items[n].j) + items[n].expectedLevel - 1 : -5;
        EXPECT_EQ(request.value[n], expected) << "item " << n;
    }
}

// Neighbour links set by hand for the dead-end passes: a chain of `length`
// cells along j ends at one cell of a ring of four (which never closes).
// With `fromClosedEnd` the chain's cells are numbered from its closed end,
// otherwise from the end at the ring.
struct Branch {
    Branch(int length, bool fromClosedEnd) {
        NoCells = 4 + length;
        // The ring: 1-2 east, 2-3 north, 3-4 west, 4-1 south.
        Ccelle[1] = 2, Ccellw[2] = 1, Ccelln[2] = 3, Ccells[3] = 2;
        Ccellw[3] = 4, Ccelle[4] = 3, Ccells[4] = 1, Ccelln[1] = 4;
        for (int n = 0; n < length; ++n) chain.push_back(fromClosedEnd ? 4 + length - n : 5 + n);
        // chain[0] touches the ring (south of cell 1), chain[n+1] lies south of chain[n].
        Ccells[1] = chain[0], Ccelln[chain[0]] = 1;
        for (int n = 0; n + 1 < length; ++n) Ccells[chain[n]] = chain[n + 1], Ccelln[chain[n + 1]] = chain[n];
    }
    int flagged() const {
        int count = 0;
        for (int c : chain) count += Cdeadend[c];
        return count;
    }
    std::vector<int> chain;
};

TEST(Unstructure, DeadEndsAreFlaggedFromTheirClosedEndInTwentyOnePasses) {
    {
        GridCase closedFirst;
        Branch branch(25, true);
        flagDeadEndCells();
        EXPECT_EQ(branch.flagged(), 25);
        for (int c = 1; c <= 4; ++c) EXPECT_EQ(Cdeadend[c], 0);
    }
    {
        // Numbered from the ring outwards, each pass flags one more cell from
        // the closed end: four cells next to the ring stay open.
        GridCase openFirst;
        Branch branch(25, false);
        flagDeadEndCells();
        EXPECT_EQ(branch.flagged(), 21);
        for (int n = 0; n < 4; ++n) EXPECT_EQ(Cdeadend[branch.chain[n]], 0);
    }
    {
        // A cell of a discharge group keeps its single opening, and so keeps
        // the cells between it and the ring open.
        GridCase inflow;
        Branch branch(5, true);
        CdischargeGroup[branch.chain[4]] = 1;
        flagDeadEndCells();
        EXPECT_EQ(branch.flagged(), 0);
        CdischargeGroup[branch.chain[4]] = 0;
        flagDeadEndCells();
        EXPECT_EQ(branch.flagged(), 5);
    }
}

TEST(Unstructure, TheBottomNeighbourTablesOfF114TakeTheNeighboursOfTheColumnsBottomCell) {
    GridCase bottom;
    // The tables exist only with F 114 = 20 at allocation time.
    std::vector<int> s(MaxCeller), e(MaxCeller), n(MaxCeller), w(MaxCeller);
    CcellsBottom = s.data(), CcelleBottom = e.data(), CcellnBottom = n.data(), CcellwBottom = w.data();
    KernelGrid::placeBlock(KernelGrid::block(2, 3, 2, 2), 0, 0, 1, 1);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) KernelGrid::setLevels(i, j, 0, 3);
    KernelGrid::buildBlock(KernelGrid::block(2, 3, 2, 2), 3);
    // Only the bottom cells of the two columns stay linked east-west.
    const int west = KernelGrid::cellAt(2, 2, 1), east = KernelGrid::cellAt(3, 2, 1);
    for (int level = 2; level <= 3; ++level) {
        Ccelle[KernelGrid::cellAt(2, 2, level)] = 0;
        Ccellw[KernelGrid::cellAt(3, 2, level)] = 0;
    }
    e[0] = 99;  // cleared first
    fillBottomNeighbourTables();
    EXPECT_EQ(e[0], 0);
    for (int level = 2; level <= 3; ++level) {
        EXPECT_EQ(e[KernelGrid::cellAt(2, 2, level)], east);
        EXPECT_EQ(w[KernelGrid::cellAt(3, 2, level)], west);
        EXPECT_EQ(s[KernelGrid::cellAt(2, 2, level)], 0);
    }
    EXPECT_EQ(e[west], 0);  // bed cells have no cell below
    CcellsBottom = CcelleBottom = CcellnBottom = CcellwBottom = nullptr;
}

TEST(Unstructure, BedStatisticsSumTheirWindowOverTheSamples) {
    GridCase statistics;  // three cells per column
    F358 = 2, F358_2 = 3, F358_3 = 2, F358_4 = 2, F358_5 = 10, F358_6 = 20;
    ASSERT_EQ(allocateStructuredArrays(), 0);  // the statistics tables
    addBlock(2, 4, 2, 3, 0, 0, flat(1), flat(4));
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[0][i][j] = 1.5;
    ASSERT_EQ(Unstructure(), GridGenerated);
    ASSERT_EQ(metric(), 0);
    EXPECT_EQ(BedStatisticsSamples, 0);  // outside the time window

    // Column (2, 2) flows at 1 m/s with an upward flux of twice the plan area
    // through each cell top; column (3, 2) is at rest.
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = 0;
    forEachCellOfColumn(2, 2, [](int c) {
        Cxvel[c] = 0.6, Cyvel[c] = 0.8;
        Fflux[Csurft[c]] = 2.0 * FvecZ[Csurft[c]];
    });
    DepthSum[2][2] = 99;  // cleared before the first sample
    setStimet(15);
    ASSERT_EQ(Unstructure(), GridGenerated);
    ASSERT_EQ(Unstructure(), GridGenerated);
    EXPECT_EQ(BedStatisticsSamples, 2);
    for (int i = 2; i <= 3; ++i) {
        EXPECT_DOUBLE_EQ(DepthSum[i][2], 6.0);
        EXPECT_DOUBLE_EQ(BedLevelSum[i][2], 2.0);
        EXPECT_DOUBLE_EQ(BedDeviationSum[i][2], 1.0);
    }
    // Two cells below the top: (2 + 2) / (1 + 1) per sample.
    EXPECT_DOUBLE_EQ(KFactorSum[2][2], 4.0);
    EXPECT_DOUBLE_EQ(KFactorSum[3][2], 0.0);
    EXPECT_DOUBLE_EQ(DepthSum[4][2], 0.0);  // outside the i window
}

TEST(Unstructure, TheDischargeGroupsOfF314AreMadeWhileGroupOneHasNoFaces) {
    GridCase groups;
    addBox();
    F314 = 1;
    ASSERT_EQ(Unstructure(), GridGenerated);
    EXPECT_EQ(DischargeGroups[1].xyno, 3);  // one point per edge segment of the west line
    DischargeGroups[1].xyno = 0;
    DischargeGroups[1].surfno = 5;
    ASSERT_EQ(Unstructure(), GridGenerated);
    EXPECT_EQ(DischargeGroups[1].xyno, 0);
}

// A layering that reports the block count it sees.
int blocksSeen = 0;
int countBlocks() {
    blocksSeen = NoBlocks;
    return 0;
}

TEST(Unstructure, OnlyASoilBlockLeftAtTheEndOfTheTableIsDroppedBeforeTheLayering) {
    for (int soil : {1, 0}) {
        SCOPED_TRACE(soil);
        GridCase slides;
        addBlock(2, 4, 2, 3, 0, 0, flat(0), flat(3));
        const int last = addBlock(2, 4, 5, 6, 0, 3, flat(0), flat(3));
        Blocks[last].soilBlock = soil;
        F236 = 2;
        gridAlgorithms().depthLaw = countBlocks;
        Unstructure();
        EXPECT_EQ(blocksSeen, soil ? 1 : 2);
    }
}

// ---------------------------------------------------------------------------
// The run sequence: letter Y.

int failingGeneration() {
    std::FILE* f = std::fopen("jobs.log", "a");
    if (f) {
        std::fputs("Unstructure\n", f);
        std::fclose(f);
    }
    return -12;
}

TEST(UnstructureRunSequence, AFailedGenerationAtLetterYEndsTheRunSequence) {
    CaseDir dir;
    dir.write("control", "F 2 YWM\n");
    recordJobs();
    runJobs().Unstructure = failingGeneration;
    initial();
    EXPECT_EQ(recordedJobs(), (std::vector<std::string>{"readKoosurf", "Unstructure"}));
    EXPECT_EQ(GridReady, 1);
    EXPECT_EQ(ErrorBreak, 1);
    EXPECT_NE(statusText(), " Initial run finished       ");
}

// A flow driver that regenerates the grid after the surface moved.
int regeneratingDriver() {
    std::FILE* f = std::fopen("jobs.log", "a");
    if (f) {
        std::fputs("WaterSolve\n", f);
        std::fclose(f);
    }
    Unstructure();
    return 0;
}

TEST(UnstructureRunSequence, AGenerationThatFailsInsideAJobEndsTheRunSequenceAfterIt) {
    CaseDir dir;
    dir.write("control", "F 64 9\nF 2 WM\n");
    // A layering that stops with an error code of its own.
    gridAlgorithms().steppedColumns = [] { return -1; };
    recordJobs();
    runJobs().allocateUnstructuredArrays = allocateUnstructuredArrays;
    runJobs().WaterSolve = regeneratingDriver;
    initial();
    EXPECT_EQ(recordedJobs(), (std::vector<std::string>{"setSolverRange", "WaterSolve"}));
    EXPECT_TRUE(gridGenerationFailed());
    EXPECT_NE(statusText(), " Initial run finished       ");
}

// ---------------------------------------------------------------------------
// The water-edge placement inside the generation: a channel whose banks slope
// up out of the water, so that its outer columns are dry.

struct PointSet {
    std::vector<double> x, y, z;
    bool operator==(const PointSet&) const = default;
};

PointSet currentPoints() {
    PointSet p;
    for (int n = 1; n <= NoPoints; ++n) {
        p.x.push_back(PointX[n]);
        p.y.push_back(PointY[n]);
        p.z.push_back(PointZ[n]);
    }
    return p;
}

struct ChannelGrid {
    int cells, faces, points, wetColumns;
    PointSet at;
};

// A channel along x, 8 columns long and 8 wide, its bed falling from 3 m at
// the banks to 0 in the middle under a level surface at 2.2 m.
ChannelGrid generateChannel(const std::function<void()>& options) {
    GridCase channel;
    F1 = 'Q';
    const Level banks = [](double, double y) { return 0.75 * std::fabs(y - 4.0); };
    addBlock(2, 9, 2, 9, 0, 0, banks, flat(2.2));
    options();
    EXPECT_EQ(Unstructure(), GridGenerated);
    expectSoundGrid();
    for (int c = 1; c <= NoCells; ++c) EXPECT_GT(Cvol[c], 0.0) << "cell " << c;
    int wet = 0;
    for (int i = 2; i <= 9; ++i)
        for (int j = 2; j <= 9; ++j) wet += ant[i][j] > 0;
    return {NoCells, NoSurfaces, NoPoints, wet, currentPoints()};
}

TEST(Unstructure, EveryWaterEdgeRuleKeepsTheGridSoundAndItsCounts) {
    const ChannelGrid plain = generateChannel([] {});
    // Some columns of the banks are dry: the channel has a shore.
    ASSERT_GT(plain.wetColumns, 0);
    ASSERT_LT(plain.wetColumns, 64);
    for (int rule = 0; rule <= 6; ++rule)
        for (int prepare : {0, 1}) {
            SCOPED_TRACE("rule " + std::to_string(rule) + (prepare ? " after the preparation" : ""));
            const auto options = [&] {
                F102 = 1;
                F94 = 0.3;
                F493 = rule;
                F533 = prepare;
                F245_2 = 0;
            };
            const ChannelGrid moved = generateChannel(options);
            EXPECT_EQ(moved.cells, plain.cells);
            EXPECT_EQ(moved.faces, plain.faces);
            EXPECT_EQ(moved.points, plain.points);
            // The same case generated again gives the same points.
            EXPECT_TRUE(generateChannel(options).at == moved.at);
            // Without F 102 the rule leaves every point as it was.
            EXPECT_TRUE(generateChannel([&] {
                            F102 = 0;
                            F493 = rule;
                            F533 = prepare;
                        }).at == plain.at);
        }
}

TEST(Unstructure, TheDefaultWaterEdgeRuleMovesTheShoreOfTheChannel) {
    const ChannelGrid plain = generateChannel([] {});
    const ChannelGrid moved = generateChannel([] {
        F102 = 1;
        F94 = 0.3;
    });
    ASSERT_EQ(moved.points, plain.points);
    EXPECT_FALSE(moved.at == plain.at);
}

}  // namespace
