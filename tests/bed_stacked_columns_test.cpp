// The layered columns stacked on the bed (F 64 = 3, 4, 33): the corner law
// against hand computation, the joins between columns of different heights,
// the smoothing of F 231, and the level counts where the depth scale leaves a
// block out or every point is dry.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/layer_counts.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/column_volumes.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

constexpr double Tight = 1e-9;

template <class Depth>
int addBlock(int ifirst, int ilast, int jfirst, int jlast, double dx, double dy, Depth depthAt) {
    const GridBlock b = KernelGrid::block(ifirst, ilast, jfirst, jlast);
    KernelGrid::placeBlock(b, 0, 0, dx, dy);
    for (int i = ifirst - 1; i <= ilast; ++i)
        for (int j = jfirst - 1; j <= jlast; ++j) KernelGrid::setDepth(i, j, depthAt(i, j));
    return appendBlock(b);
}

// 7 levels; the level counts 2 + trunc(d / 6 * 5): 3 m gives 4, 5 m gives 6.
struct StackedCase {
    CaseDir dir;
    KernelGrid grid{KernelGridSize{.znumber = 7}};
    explicit StackedCase(int f64, double currentMaxDepth = 6.0) {
        F64 = f64;
        F87 = 1.0;
        F94 = 0.05;
        F94_2 = 0.1;
        CurrentMaxDepth = currentMaxDepth;
    }
};

double cornerZ(int cell, int corner) { return PointZ[cellCornerTable(corner)[cell]]; }

// Cell m (1 = bottom) of column (i, j); 0 beyond its cells.
int nthCell(int i, int j, int m) { return m >= 1 && m <= ant[i][j] ? cellijk[i][j][m] : 0; }

std::string zididoText() {
    std::ifstream in("zidido");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void expectSoundGrid() {
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    FirstCell = FirstSurface = 1;
    LastCell = NoCells;
    LastSurface = NoSurfaces;
    zididoStartFresh();
    checkGridTopology();
    EXPECT_EQ(KernelGrid::logCount("in grid for cell"), 0) << zididoText();
    EXPECT_EQ(checkColumnNumbering(), "");
    EXPECT_EQ(checkFaceSides(), "");
    EXPECT_EQ(checkColumnVolumes(), "");
}

// Lines of the topology check with codes below 100 (links, face owners and
// face corners).
int linkAndCornerErrors() {
    std::istringstream lines(zididoText());
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        int code = 0, cell = 0;
        if (std::sscanf(line.c_str(), "Error %d in grid for cell %d", &code, &cell) == 2 && code < 100) ++count;
    }
    return count;
}

std::string family(int f64) { return "F 64 = " + std::to_string(f64); }

}  // namespace

TEST(BedStackedColumns, CornerLawByHand) {
    // A corner of 3 layers (4 levels) 3 m deep, bed at 7, for the boundaries
    // of a 5-cell column (0 to 5 layers beneath). The top boundary of the top
    // cell and the boundaries of cells below levels - 1 keep no layer.
    struct Case {
        bool keep[6];  // whether the F 64 = 4 floor applies to boundary q
        double above[6];
    };
    const Case cases[] = {
        {{false, false, false, false, false, false}, {0, 1, 2, 3, 3, 3}},
        {{true, true, true, true, true, false}, {0, 1, 2, 2, 2, 3}},
    };
    for (const Case& t : cases)
        for (int q = 0; q <= 5; ++q) {
            EXPECT_NEAR(bedStackedBoundary(4, q, 7.0, 10.0, t.keep[q]) - 7.0, t.above[q], Tight) << "q = " << q;
            // A dry corner puts every boundary at its water level.
            EXPECT_DOUBLE_EQ(bedStackedBoundary(4, q, 10.5, 10.0, t.keep[q]), 10.0);
        }
    // Two levels: no floor, whatever is asked.
    EXPECT_NEAR(bedStackedBoundary(2, 1, 7.0, 10.0, true), 10.0, Tight);
}

TEST(BedStackedColumns, BesideAShorterColumn) {
    // Column A = (2, 2) with 5 cells (west corners 5 m deep, 6 levels) beside
    // column B = (3, 2) with 3 (every corner 3 m deep, 4 levels). At A's east
    // corners, 3 layers in a 5-cell column 3 m deep (bed at 7), the boundaries
    // lie above the bed at
    //   3/33: 0, 1, 2, 3, 3, 3 m;   4: 0, 1, 2, 2, 2, 3 m.
    // Joins as cell positions of the other column (0: no neighbour).
    struct Case {
        int f64;
        double above[6];
        int eastOfA[5];
        int westOfB[3];
    };
    const Case cases[] = {
        {3, {0, 1, 2, 3, 3, 3}, {1, 2, 3, 0, 0}, {1, 2, 3}},
        {33, {0, 1, 2, 3, 3, 3}, {1, 2, 3, 0, 0}, {1, 2, 3}},
        {4, {0, 1, 2, 2, 2, 3}, {1, 2, 0, 0, 3}, {1, 2, 5}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(family(t.f64));
        StackedCase stacked(t.f64);
        addBlock(2, 3, 2, 2, 8, 8, [](int i, int) { return i == 1 ? 5.0 : 3.0; });
        ASSERT_EQ(buildBedStackedColumns(), 0);
        ASSERT_EQ(ant[2][2], 5);
        ASSERT_EQ(ant[3][2], 3);
        for (int m = 1; m <= 5; ++m) {
            const int c = nthCell(2, 2, m);
            for (int corner : {2, 3}) {  // SE and NE
                EXPECT_NEAR(cornerZ(c, corner) - 7.0, t.above[m - 1], Tight) << "cell " << m;
                EXPECT_NEAR(cornerZ(c, corner + 4) - 7.0, t.above[m], Tight) << "cell " << m;
            }
            EXPECT_EQ(Ccelle[c], nthCell(3, 2, t.eastOfA[m - 1])) << "cell " << m;
            // No boundary of the column lies above the water.
            for (int corner = 1; corner <= 8; ++corner) EXPECT_LE(cornerZ(c, corner), 10.0);
        }
        for (int m = 1; m <= 3; ++m) {
            const int c = nthCell(3, 2, m);
            EXPECT_EQ(Ccellw[c], nthCell(2, 2, t.westOfB[m - 1])) << "cell " << m;
            for (int corner = 1; corner <= 4; ++corner) EXPECT_NEAR(cornerZ(c, corner), 6.0 + m, Tight);
        }
        expectSoundGrid();
    }
}

TEST(BedStackedColumns, SmoothingRaisesTheDeeperEndOfALowSide) {
    // A block of 3 x 3 columns over points 3 m deep (4 levels, 3 cells), with
    // two points 5 m deep (6 levels) that give two columns 5 cells:
    //  - east: (1,1) and (3,1) deep; the east side of column (2,2) has end
    //    points (2,1) and (2,2) with 4 levels against c = 5;
    //  - north: (1,1) and (1,3) deep; the north side of column (2,2) has end
    //    points (1,2) and (2,2) against c = 5.
    // On equal depths the lower-index end is raised to 5 levels, else the
    // strictly deeper one (here (2,2), 3.3 m: still 4 levels of its own).
    struct Case {
        std::string name;
        int f231;
        std::vector<std::pair<int, int>> deep;
        double depth22;
        int lowEnd, highEnd;  // expected antlin of (2,1) or (1,2), and (2,2)
        bool east;
    };
    const Case cases[] = {
        {"east, equal depths", 1, {{1, 1}, {3, 1}}, 3.0, 5, 4, true},
        {"east, (2,2) deeper", 1, {{1, 1}, {3, 1}}, 3.3, 4, 5, true},
        {"east, no smoothing", 0, {{1, 1}, {3, 1}}, 3.0, 4, 4, true},
        {"north, equal depths", 1, {{1, 1}, {1, 3}}, 3.0, 5, 4, false},
        {"north, (2,2) deeper", 1, {{1, 1}, {1, 3}}, 3.3, 4, 5, false},
        {"north, no smoothing", 0, {{1, 1}, {1, 3}}, 3.0, 4, 4, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        StackedCase stacked(3);
        F231 = t.f231;
        addBlock(2, 4, 2, 4, 8, 8, [&](int i, int j) {
            for (auto [di, dj] : t.deep)
                if (i == di && j == dj) return 5.0;
            return i == 2 && j == 2 ? t.depth22 : 3.0;
        });
        ASSERT_EQ(buildBedStackedColumns(), 0);
        EXPECT_EQ(t.east ? antlin[2][1] : antlin[1][2], t.lowEnd);
        EXPECT_EQ(antlin[2][2], t.highEnd);
        // The other end of the other side stays.
        EXPECT_EQ(t.east ? antlin[1][2] : antlin[2][1], 4);
        // The counts of the columns follow the raised points.
        EXPECT_EQ(ant[2][2], 5);
        EXPECT_EQ(ant[3][3], t.highEnd - 1 > 3 ? 4 : 3);
        expectSoundGrid();
    }
    F231 = 0;
}

TEST(BedStackedColumns, CountsStayWithinTheGridWhateverTheDepthScale) {
    // Depths of 3 m against a depth scale of 1 m (a block the largest depth
    // leaves out): every point gets the 7 levels of the grid, said once. With
    // no wet point (scale 0) a point beyond the two-level depth gets 2.
    struct Case {
        int f64;
        double scale;
        int levels;
        bool capped;
    };
    const Case cases[] = {{3, 1.0, 7, true}, {4, 1.0, 7, true}, {3, 0.0, 2, false}, {4, 0.0, 2, false}};
    for (const Case& t : cases) {
        SCOPED_TRACE(family(t.f64) + ", scale " + std::to_string(t.scale));
        StackedCase stacked(t.f64, t.scale);
        addBlock(2, 3, 2, 2, 1, 1, [](int, int) { return 3.0; });
        ASSERT_EQ(buildBedStackedColumns(), 0);
        EXPECT_EQ(antlin[1][1], t.levels);
        EXPECT_EQ(ant[2][2], t.levels - 1);
        EXPECT_EQ(KernelGrid::logCount("that scales the level counts"), t.capped ? 1 : 0);
        if (t.capped) {
            EXPECT_EQ(KernelGrid::logCount("Warning: grid point (1,1) and 5 more are deeper"), 1);
        }
        expectSoundGrid();
    }
}

TEST(BedStackedColumns, BoxBlocksAreLayeredLikeAnyOther) {
    // A box block takes its bed and water from levels 1 and znumber as any
    // block: 3 m deep, 4 levels, 3 equal cells from the bed at 7.
    StackedCase stacked(3);
    const GridBlock box = KernelGrid::boxBlock(2, 3, 2, 2, 2, 1.0, 10.0);
    KernelGrid::placeBlock(box, 0, 0, 1, 1);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) KernelGrid::setDepth(i, j, 3.0);
    appendBlock(box);
    ASSERT_EQ(buildBedStackedColumns(), 0);
    ASSERT_EQ(ant[2][2], 3);
    for (int m = 1; m <= 3; ++m)
        for (int corner = 1; corner <= 4; ++corner) EXPECT_NEAR(cornerZ(nthCell(2, 2, m), corner), 6.0 + m, Tight);
    expectSoundGrid();
}

TEST(BedStackedColumns, TopCellsBesideAOneCellColumnKeepTheirLinksMutual) {
    // Column A = (2, 2) with 3 cells (west corners 3 m deep) beside B = (3, 2)
    // with 1 (every corner 1 m deep, 2 levels). B's only cell is its bottom
    // cell and its top cell at once: it faces A's bottom cell, with which it
    // shares the whole side at the shared corners (A's upper cells have no
    // height there), so A's top cell gets no neighbour on that side.
    for (int f64 : {3, 4}) {
        SCOPED_TRACE(family(f64));
        StackedCase stacked(f64);
        addBlock(2, 3, 2, 2, 8, 8, [](int i, int) { return i == 1 ? 3.0 : 1.0; });
        ASSERT_EQ(buildBedStackedColumns(), 0);
        ASSERT_EQ(ant[2][2], 3);
        ASSERT_EQ(ant[3][2], 1);
        EXPECT_EQ(Ccellw[nthCell(3, 2, 1)], nthCell(2, 2, 1));
        for (int m = 1; m <= 3; ++m) EXPECT_EQ(Ccelle[nthCell(2, 2, m)], m == 1 ? nthCell(3, 2, 1) : 0) << m;
        // Under 3 the corner law leaves A's second cell a sliver 1e-10 m high
        // at the shared corners, which faces a wall: links, faces and corners
        // are checked here.
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        FirstCell = FirstSurface = 1;
        LastCell = NoCells;
        LastSurface = NoSurfaces;
        zididoStartFresh();
        checkGridTopology();
        EXPECT_EQ(linkAndCornerErrors(), 0) << zididoText();
        EXPECT_EQ(checkColumnNumbering(), "");
        EXPECT_EQ(checkFaceSides(), "");
        EXPECT_EQ(checkColumnVolumes(), "");
    }
}
