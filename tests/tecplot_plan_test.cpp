// The Tecplot plan file: its header, the ring of points around the plot
// block's columns, the level the points show, columns without cells, the
// choice of the plot block and zone counts that match the points written,
// each file read back by VTK's own Tecplot reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/output_items.h"
#include "tests/support/tecplot_reader.h"

namespace {

struct Point {
    double x, y, z, u, v;
    std::vector<double> items;
};

struct PlanFile {
    std::vector<std::string> header;  // the four header lines
    std::vector<Point> points;
};

PlanFile readPlan(const CaseDir& dir, const std::string& name = "tecplot2.dat") {
    PlanFile file;
    const std::vector<std::string> lines = dir.lines(name);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (n < 4) {
            file.header.push_back(lines[n]);
            continue;
        }
        std::istringstream in(lines[n]);
        Point p{};
        in >> p.x >> p.y >> p.z >> p.u >> p.v;
        for (double v; in >> v;) p.items.push_back(v);
        file.points.push_back(p);
    }
    return file;
}



// The x (or y) of point index n of a block running first..last with lines
// at (line - 1) * step: the boundary line on the ring, else the column centre.
double ringCoordinate(int n, int first, int last, double step, double origin = 0.0) {
    if (n == first - 1) return origin + (n - (first - 1)) * step;
    if (n == last + 1) return origin + (last - (first - 1)) * step;
    return origin + (n - (first - 1) - 0.5) * step;
}

int zoneCount(const std::string& zone, const char* key) {
    const std::size_t at = zone.find(key);
    return at == std::string::npos ? -1 : std::atoi(zone.c_str() + at + std::strlen(key));
}

}  // namespace

// A block of 4 x 3 columns gives 6 x 5 points: the ring points lie on the
// boundary lines and repeat the first and last columns' values, the others
// lie at the column centres; z is the mean bed level at plot level 1.
TEST(TecplotPlan, OneBlockGivesItsColumnsAndTheRingAroundThem) {
    CaseDir dir;
    BoxGridShape shape;
    shape.bedSlopeX = 0.1;
    shape.bedSlopeY = 0.02;
    BoxGrid grid(shape);
    fillDistinctCellValues();
    std::snprintf(Title, TitleSize, " Box channel");
    std::snprintf(WrittenFrom, WrittenFromSize, "Written from test");
    LongProfileIndex = 3;
    PlotLevel = 1;
    setStimet(3600);
    setOutputItems({{1, 0, 0, 'V'}, {0, 0, 0, 'z'}, {2, 0, 0, 'k'}});

    ASSERT_EQ(writeTecplot2D(1, 0), OutputWritten);
    const PlanFile file = readPlan(dir);
    ASSERT_EQ(file.header.size(), 4u);
    EXPECT_EQ(file.header[0], "TITLE = \"PLAN-3_Box channel Written from test\"");
    EXPECT_EQ(file.header[1], "VARIABLES=\"X1\",\"X2\",\"X3\",\"Ux\",\"Uy\",\"Horiz. velocity\",\"Bed level\",\"Turbulent k 2 \"");
    EXPECT_EQ(file.header[2], "ZONE I=6,J=5,F=POINT");
    EXPECT_EQ(file.header[3], "SOLUTIONTIME=3600.000000");
    ASSERT_EQ(file.points.size(), 30u);

    std::size_t n = 0;
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 6; ++i, ++n) {
            SCOPED_TRACE("point (" + std::to_string(i) + ", " + std::to_string(j) + ")");
            const Point& p = file.points[n];
            const double x = ringCoordinate(i, 2, 5, 1.0), y = ringCoordinate(j, 2, 4, 1.0);
            const int ic = std::min(std::max(i, 2), 5), jc = std::min(std::max(j, 2), 4);
            const int bottom = grid.bottomCell(ic, jc);
            EXPECT_NEAR(p.x, x, 1e-6);
            EXPECT_NEAR(p.y, y, 1e-6);
            EXPECT_NEAR(p.z, 0.1 * x + 0.02 * y, 1e-6) << "the mean bed level of a plane bed is its level here";
            EXPECT_NEAR(p.u, Cxvel[bottom], 1e-6);
            EXPECT_NEAR(p.v, Cyvel[bottom], 1e-6);
            ASSERT_EQ(p.items.size(), 3u);
            EXPECT_NEAR(p.items[0], std::hypot(Cxvel[bottom], Cyvel[bottom]), 1e-6);
            EXPECT_NEAR(p.items[1], 0.1 * x + 0.02 * y, 1e-6);
            EXPECT_NEAR(p.items[2], Ckinen[grid.cell(ic, jc, 2)], 1e-9);
        }

    const TecplotRead read = readTecplot(dir.path() / "tecplot2.dat");
    ASSERT_TRUE(read.ok) << read.failure;
    ASSERT_EQ(read.zones.size(), 1u);
    EXPECT_EQ(read.zones[0].type, "vtkStructuredGrid");
    EXPECT_EQ(read.zones[0].points, 30);
    EXPECT_EQ(read.zones[0].arrayNames,
              (std::vector<std::string>{"X1", "X2", "X3", "Ux", "Uy", "Horiz. velocity", "Bed level", "Turbulent k 2 "}));
    ASSERT_EQ(read.messages.size(), 1u);
    EXPECT_NE(read.messages[0].find("'SOLUTIONTIME' is currently unsupported"), std::string::npos) << read.messages[0];
}

// The plot level (P 3) chooses the cell of each column and the z of its
// point: the bed at level 1, the cell centre between, the top cell for a
// level above the column's cells, the water surface at znumber + 1.
TEST(TecplotPlan, ThePlotLevelChoosesTheCellAndTheLevelOfThePoints) {
    BoxGridShape shape;
    shape.bedSlopeX = 0.1;
    shape.waterSlopeX = -0.05;
    struct Case {
        int level;
        int cellLevel;  // 1..3 up the column
        const char* z;  // "bed", "cell", "water"
    };
    for (const Case& c : {Case{1, 1, "bed"}, Case{2, 2, "cell"}, Case{3, 3, "cell"}, Case{4, 3, "cell"},
                          Case{5, 3, "water"}}) {
        SCOPED_TRACE("plot level " + std::to_string(c.level));
        CaseDir dir;
        BoxGrid grid(shape);
        ASSERT_EQ(znumber, 4);
        fillDistinctCellValues();
        setOutputItems({});
        PlotLevel = c.level;
        ASSERT_EQ(writeTecplot2D(1, 0), OutputWritten);
        const PlanFile file = readPlan(dir);
        ASSERT_EQ(file.points.size(), 30u);
        // The interior point of column (3, 3) at x 1.5 and the ring point on
        // the east line x 4 that shows column (5, 2).
        struct At {
            std::size_t index;
            int ic, jc;
            double x;
        };
        for (const At& at : {At{2 * 6 + 2, 3, 3, 1.5}, At{1 * 6 + 5, 5, 2, 4.0}}) {
            const Point& p = file.points[at.index];
            const int cell = grid.cell(at.ic, at.jc, c.cellLevel);
            const std::string z = c.z;
            const double expected = z == "bed" ? 0.1 * at.x : z == "water" ? 3.0 - 0.05 * at.x : Cz[cell];
            EXPECT_NEAR(p.x, at.x, 1e-9);
            EXPECT_NEAR(p.z, expected, 1e-6);
            EXPECT_NEAR(p.u, Cxvel[cell], 1e-6);
            EXPECT_NEAR(p.v, Cyvel[cell], 1e-6);
            EXPECT_TRUE(p.items.empty()) << "without items a line ends after the velocity";
        }
    }
}

// A column without cells has no cell to take values from: its point lies at
// the mean bed level with 0 for the velocity and the cell letters, while the
// grid-point letters still show its grid points.
TEST(TecplotPlan, AColumnWithoutCellsShowsZeroForItsCellValues) {
    CaseDir dir;
    BoxGridShape shape;
    shape.bed = 1.0;
    shape.water = 2.5;
    BoxGrid grid(shape);
    fillDistinctCellValues();
    zval[3][3][0] = 0;
    // Element 0 of the cell arrays belongs to no cell.
    Cxvel[0] = Cyvel[0] = Ckinen[0] = 99.0;
    PlotLevel = 2;
    setOutputItems({{1, 0, 0, 'k'}, {0, 0, 0, 'y'}, {0, 0, 0, 'z'}, {1, 0, 0, 'V'}});
    ASSERT_EQ(writeTecplot2D(1, 0), OutputWritten);
    const PlanFile file = readPlan(dir);
    ASSERT_EQ(file.points.size(), 30u);
    const Point& empty = file.points[2 * 6 + 2];
    EXPECT_NEAR(empty.x, 1.5, 1e-9);
    EXPECT_NEAR(empty.y, 1.5, 1e-9);
    EXPECT_NEAR(empty.z, 1.0, 1e-9);
    EXPECT_EQ(empty.u, 0.0);
    EXPECT_EQ(empty.v, 0.0);
    EXPECT_EQ(empty.items, (std::vector<double>{0.0, 1.5, 1.0, 0.0}));
    const Point& beside = file.points[2 * 6 + 3];
    EXPECT_NEAR(beside.u, Cxvel[grid.cell(4, 3, 2)], 1e-6) << "the next column keeps its values";
}

// F 268 names the plot block when that block has cells; otherwise block 1
// is written. The zone counts are those of the points written, also for a
// block that does not start at index 2.
TEST(TecplotPlan, F268ChoosesThePlotBlockAndTheZoneCountsFollowThePointsWritten) {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{4, 3}, BoxBlockShape{6, 2}};
    struct Case {
        const char* name;
        int f268;
        int secondFirstI;   // ifirst of block 2 (it is 2 in the box grid)
        int secondLastCell; // 0 leaves block 2 without cells
        int block;          // the block expected
        bool read;          // read back by VTK
    };
    for (const Case& c : {Case{"F268Zero", 0, 2, -1, 1, false}, Case{"F268One", 1, 2, -1, 1, false},
                          Case{"F268Two", 2, 2, -1, 2, true}, Case{"BlockStartingAtI5", 2, 5, -1, 2, true},
                          Case{"NoSuchBlock", 3, 2, -1, 1, false}, Case{"BlockWithoutCells", 2, 2, 0, 1, false}}) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        shape.blocks[0].columnsI = 6;
        BoxGrid grid(shape);
        fillDistinctCellValues();
        setOutputItems({{1, 0, 0, 'k'}});
        Blocks[2].ifirst = c.secondFirstI;
        if (c.secondLastCell >= 0) Blocks[2].cellend = c.secondLastCell;
        F268 = c.f268;
        ASSERT_EQ(writeTecplot2D(1, 0), OutputWritten);
        const GridBlock& b = Blocks[c.block];
        const PlanFile file = readPlan(dir);
        ASSERT_EQ(file.header.size(), 4u);
        const int ni = zoneCount(file.header[2], "I="), nj = zoneCount(file.header[2], "J=");
        EXPECT_EQ(ni, b.ilast - b.ifirst + 3);
        EXPECT_EQ(nj, b.jlast - b.jfirst + 3);
        ASSERT_EQ(static_cast<int>(file.points.size()), ni * nj) << "the zone holds every point written";
        EXPECT_NEAR(file.points[0].x, xval[b.ifirst - 1][b.jfirst - 1], 1e-6);
        EXPECT_NEAR(file.points[0].y, yval[b.ifirst - 1][b.jfirst - 1], 1e-6);
        EXPECT_NEAR(file.points.back().x, xval[b.ilast][b.jlast], 1e-6);
        EXPECT_NEAR(file.points.back().y, yval[b.ilast][b.jlast], 1e-6);
        EXPECT_NEAR(file.points[0].items[0], Ckinen[grid.bottomCell(b.ifirst, b.jfirst)], 1e-9);
        if (!c.read) continue;
        const TecplotRead read = readTecplot(dir.path() / "tecplot2.dat");
        ASSERT_TRUE(read.ok) << read.failure;
        ASSERT_EQ(read.zones.size(), 1u);
        EXPECT_EQ(read.zones[0].points, ni * nj);
        EXPECT_NEAR(read.zones[0].arrays.at("X1").front(), file.points.front().x, 1e-5);
        EXPECT_NEAR(read.zones[0].arrays.at("X2").back(), file.points.back().y, 1e-5) << "the last point is read last";
    }
}
