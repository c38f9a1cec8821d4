// The Tecplot 3-D file: its header, the node averages over the cells that
// have the node as a corner, the grid-point letters at and between grid
// points, the node and element ranges of F 268 with the block flag, and
// elements that would point outside the zone, each file read back by VTK's
// own Tecplot reader (and by meshio).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/output_items.h"
#include "tests/support/control_case.h"
#include "tests/support/tecplot_reader.h"

namespace {

struct Node {
    double x, y, z, u, v;
    int flag;
    std::vector<double> items;
};

struct FeFile {
    std::vector<std::string> header;  // the three header lines
    std::vector<Node> nodes;
    std::vector<std::vector<int>> elements;
};

// The zone's N node lines and E element lines.
FeFile readFe(const CaseDir& dir, const std::string& name = "tecplfe.dat") {
    FeFile file;
    const std::vector<std::string> lines = dir.lines(name);
    if (lines.size() < 3) return file;
    file.header.assign(lines.begin(), lines.begin() + 3);
    int n = 0, e = 0;
    const std::size_t at = lines[2].find(" N=");
    if (at == std::string::npos || std::sscanf(lines[2].c_str() + at, " N=%d,E=%d", &n, &e) != 2) return file;
    for (int k = 0; k < n && 3 + k < static_cast<int>(lines.size()); ++k) {
        std::istringstream in(lines[3 + k]);
        Node node{};
        in >> node.x >> node.y >> node.z >> node.u >> node.v >> node.flag;
        for (double v; in >> v;) node.items.push_back(v);
        file.nodes.push_back(node);
    }
    for (int k = 0; k < e && 3 + n + k < static_cast<int>(lines.size()); ++k) {
        std::istringstream in(lines[3 + n + k]);
        std::vector<int> corners;
        for (int p; in >> p;) corners.push_back(p);
        file.elements.push_back(corners);
    }
    return file;
}



int* cornerArray(int k) {
    int* const corners[8] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    return corners[k];
}

// The cells that have point p as one of their corners.
std::vector<int> cellsWithCorner(int p) {
    std::vector<int> cells;
    for (int c = 1; c <= NoCells; ++c)
        for (int k = 0; k < 8; ++k)
            if (cornerArray(k)[c] == p) {
                cells.push_back(c);
                break;
            }
    return cells;
}

double meanOver(const std::vector<int>& cells, const double* a) {
    double sum = 0;
    for (int c : cells) sum += a[c];
    return cells.empty() ? 0.0 : sum / cells.size();
}

}  // namespace

// One block, F 268 = 0: a node per point and an element per cell; each node
// averages the cells that have it as a corner (eight inside, four on the
// bed, ...), and the grid-point letters show the node's own grid point.
TEST(Tecplot3D, EveryNodeAveragesTheCellsItIsACornerOf) {
    CaseDir dir;
    BoxGridShape shape;
    shape.bedSlopeX = 0.1;
    shape.waterSlopeY = 0.05;
    BoxGrid grid(shape);
    fillDistinctCellValues();
    std::snprintf(Title, TitleSize, " Box channel");
    DischargeGroups[1].discharge = 1000.0;
    setStimet(3600.0);
    setOutputItems({{1, 0, 0, 'k'}, {0, 0, 0, 'z'}, {0, 0, 0, 'y'}});

    ASSERT_EQ(writeTecplot3D(1), OutputWritten);
    const FeFile file = readFe(dir);
    ASSERT_EQ(file.header.size(), 3u);
    EXPECT_EQ(file.header[0], "TITLE = \"FE_Box channel 3600.000000 sec. \"");
    EXPECT_EQ(file.header[1], "VARIABLES=\"X1\",\"X2\",\"X3\",\"Ux\",\"Uy\",\"No\",\"Turbulent k 1 \",\"Bed level\",\"Depth\"");
    EXPECT_EQ(file.header[2],
              "ZONE T=\"Discharge: 1000.000000 l/s, time: 3600.000000 sec\" N=80,E=36,F=FEPOINT, ET=BRICK");
    ASSERT_EQ(static_cast<int>(file.nodes.size()), NoPoints);
    ASSERT_EQ(static_cast<int>(file.elements.size()), NoCells);
    EXPECT_EQ(dir.lines("tecplfe.dat").size(), 3u + NoPoints + NoCells) << "nothing follows the elements";

    int eightCells = 0, fourCells = 0;
    for (int p = 1; p <= NoPoints; ++p) {
        SCOPED_TRACE("node " + std::to_string(p));
        const Node& node = file.nodes[p - 1];
        const std::vector<int> around = cellsWithCorner(p);
        eightCells += around.size() == 8;
        fourCells += around.size() == 4;
        EXPECT_NEAR(node.x, PointX[p], 1e-6);
        EXPECT_NEAR(node.y, PointY[p], 1e-6);
        EXPECT_NEAR(node.z, PointZ[p], 1e-6);
        EXPECT_NEAR(node.u, meanOver(around, Cxvel), 1e-6);
        EXPECT_NEAR(node.v, meanOver(around, Cyvel), 1e-6);
        EXPECT_EQ(node.flag, 0);
        ASSERT_EQ(node.items.size(), 3u);
        EXPECT_NEAR(node.items[0], meanOver(around, Ckinen), 1e-9);
        const double bed = 0.1 * PointX[p], water = 3.0 + 0.05 * PointY[p];
        EXPECT_NEAR(node.items[1], bed, 1e-6);
        EXPECT_NEAR(node.items[2], water - bed, 1e-6);
    }
    EXPECT_EQ(eightCells, 3 * 2 * 2) << "the interior nodes";
    EXPECT_EQ(fourCells, 2 * 3 * 2 + 2 * 2 * 2 + 2 * 3 * 2) << "inner nodes of the bed and surface and of the sides";
    for (int c = 1; c <= NoCells; ++c)
        for (int k = 0; k < 8; ++k) ASSERT_EQ(file.elements[c - 1][k], cornerArray(k)[c]) << "cell " << c;

    const TecplotRead read = readTecplot(dir.path() / "tecplfe.dat", true);
    ASSERT_TRUE(read.ok) << read.failure;
    EXPECT_TRUE(read.messages.empty()) << read.messages.front();
    ASSERT_EQ(read.zones.size(), 1u);
    EXPECT_EQ(read.zones[0].type, "vtkUnstructuredGrid");
    EXPECT_EQ(read.zones[0].points, NoPoints);
    EXPECT_EQ(read.zones[0].cells, NoCells);
    EXPECT_EQ(read.zones[0].cellTypes, std::vector<int>{12}) << "hexahedra";
    EXPECT_EQ(read.zones[0].arrayNames,
              (std::vector<std::string>{"X1", "X2", "X3", "Ux", "Uy", "No", "Turbulent k 1 ", "Bed level", "Depth"}));
    EXPECT_EQ(read.meshioPoints, NoPoints);
    EXPECT_EQ(read.meshioHexahedra, NoCells);
}

// A point that is no cell's corner has no grid position: it takes the
// grid-point letters of the nearest grid point of a block when it lies on
// one, else interpolates between the two nearest by their distances
// (|dx| + |dy|), and shows 0 farther than 1000 from every grid point. The
// unused entries of the structured arrays (at x = y = 0) are no grid points.
TEST(Tecplot3D, ANodeWithoutAGridPositionTakesTheNearestGridPoints) {
    CaseDir dir;
    BoxGridShape shape;
    shape.x0 = 1.0;
    shape.y0 = 0.5;
    shape.bedSlopeX = 0.1;
    shape.spareLines = 2;
    BoxGrid grid(shape);
    const int points = NoPoints;
    struct Extra {
        double x, y;
        double bed;  // expected
    };
    // Grid lines lie at x = 1, 2, ... and y = 0.5, 1.5, ...
    const std::vector<Extra> extras = {
        {3.0, 1.5, 0.3},                       // on grid point (3, 2)
        {1.25, 0.5, 0.75 * 0.1 + 0.25 * 0.2},  // a quarter of the way from (1, 1) to (2, 1)
        // Nearest (1, 1) at d = 1.2 and next (1, 2) at 2.2, both at bed 0.1;
        // the unused entries at (0, 0), 0.3 away, are no grid points.
        {0.2, 0.1, 0.1},
        {5000.0, 5000.0, 0.0},  // farther than 1000 from every grid point
    };
    for (std::size_t n = 0; n < extras.size(); ++n) {
        const int p = ++NoPoints;
        PointX[p] = extras[n].x;
        PointY[p] = extras[n].y;
        PointZ[p] = 7.0;
    }
    setOutputItems({{0, 0, 0, 'z'}, {1, 0, 0, 'k'}});
    ASSERT_EQ(writeTecplot3D(1), OutputWritten);
    const FeFile file = readFe(dir);
    ASSERT_EQ(static_cast<int>(file.nodes.size()), points + 4);
    for (std::size_t n = 0; n < extras.size(); ++n) {
        SCOPED_TRACE("extra point " + std::to_string(n));
        const Node& node = file.nodes[points + n];
        EXPECT_NEAR(node.items[0], extras[n].bed, 1e-9);
        EXPECT_EQ(node.items[1], 0.0) << "no cell has the point as a corner";
        EXPECT_EQ(node.u, 0.0);
    }
}

// F 268 chooses the nodes and elements: 0 the whole grid, 1 the main grid
// (the blocks of level 0), 2 the nested blocks, whose element lines count
// their nodes from 1; a value above 2 writes the whole grid and says so. The
// block flag marks the nodes past the main grid's last point.
TEST(Tecplot3D, F268ChoosesTheNodesAndElementsAndTheBlockFlagMarksNestedNodes) {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{4, 3}, BoxBlockShape{3, 2}};
    struct Case {
        const char* name;
        int f268;
        bool nestedSecond;  // block 2 has level 1
        int firstBlock, lastBlock;
        bool flagsSecond;   // block 2's nodes carry flag 1
        const char* log;
    };
    for (const Case& c :
         {Case{"WholeGrid", 0, true, 1, 2, true, nullptr}, Case{"MainGrid", 1, true, 1, 1, false, nullptr},
          Case{"NestedBlocks", 2, true, 2, 2, true, nullptr},
          Case{"AboveTwo", 3, true, 1, 2, true, "F 268 = 3: the Tecplot 3-D file holds the whole grid, as for F 268 = 0"},
          Case{"NoMainBlock", 0, true, 1, 2, false, nullptr}}) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        BoxGrid grid(shape);
        fillDistinctCellValues();
        setOutputItems({{1, 0, 0, 'k'}});
        Blocks[2].level = c.nestedSecond ? 1 : 0;
        if (std::string(c.name) == "NoMainBlock") Blocks[1].level = 2;
        F268 = c.f268;
        ASSERT_EQ(writeTecplot3D(1), OutputWritten);
        const GridBlock &first = Blocks[c.firstBlock], &last = Blocks[c.lastBlock];
        const int nodes = last.lastpoint - first.firstpoint + 1, cells = last.cellend - first.cellstart + 1;
        const FeFile file = readFe(dir);
        ASSERT_EQ(static_cast<int>(file.nodes.size()), nodes);
        ASSERT_EQ(static_cast<int>(file.elements.size()), cells);
        const int offset = first.firstpoint - 1;
        for (int n = 0; n < nodes; ++n) {
            const int p = first.firstpoint + n;
            EXPECT_NEAR(file.nodes[n].x, PointX[p], 1e-6);
            EXPECT_NEAR(file.nodes[n].z, PointZ[p], 1e-6);
            EXPECT_EQ(file.nodes[n].flag, c.flagsSecond && p > Blocks[1].lastpoint ? 1 : 0) << "point " << p;
        }
        for (int e = 0; e < cells; ++e)
            for (int k = 0; k < 8; ++k) {
                const int node = file.elements[e][k];
                ASSERT_GE(node, 1);
                ASSERT_LE(node, nodes);
                ASSERT_EQ(node + offset, cornerArray(k)[first.cellstart + e]);
            }
        if (c.log) {
            EXPECT_TRUE(logHas(dir, c.log)) << dir.read("zidido");
        }
        if (c.f268 != 2) continue;
        const TecplotRead read = readTecplot(dir.path() / "tecplfe.dat");
        ASSERT_TRUE(read.ok) << read.failure;
        EXPECT_TRUE(read.messages.empty()) << read.messages.front();
        ASSERT_EQ(read.zones.size(), 1u);
        EXPECT_EQ(read.zones[0].points, nodes);
        EXPECT_EQ(read.zones[0].cells, cells);
        EXPECT_EQ(read.zones[0].arrays.at("No"), std::vector<double>(nodes, 1.0));
    }
}

// An element whose corner is not one of the zone's nodes cannot be read: no
// file is written, the log names the cell, and the writer reports failure.
// So are a main grid or nested blocks that the grid does not have.
TEST(Tecplot3D, ElementsOutsideTheNodesOrAMissingGridPartWriteNoFile) {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{4, 3}, BoxBlockShape{3, 2}};
    struct Case {
        const char* name;
        int f268;
        const char* log;
    };
    for (const Case& c : {Case{"CornerInTheMainGrid", 2,
                               "Corner 3 of cell 37 is point 5, not one of the points 81 to 128 of the Tecplot 3-D "
                               "file (F 268 = 2); the file was not written"},
                          Case{"NoNestedBlock", 2,
                               "F 268 = 2 asks for the nested blocks, but no block has a level above 0; the Tecplot "
                               "3-D file was not written"},
                          Case{"NoMainGrid", 1,
                               "F 268 = 1 asks for the main grid, but no block has level 0; the Tecplot 3-D file was "
                               "not written"}}) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        BoxGrid grid(shape);
        const std::string name = c.name;
        Blocks[2].level = name == "NoNestedBlock" ? 0 : 1;
        if (name == "NoMainGrid") Blocks[1].level = 1;
        if (name == "CornerInTheMainGrid") {
            ASSERT_EQ(Blocks[2].cellstart, 37);
            ASSERT_EQ(Blocks[2].firstpoint, 81);
            ASSERT_EQ(Blocks[2].lastpoint, 128);
            Cpoint3[37] = 5;
        }
        F268 = c.f268;
        EXPECT_EQ(writeTecplot3D(1), OutputFailed);
        EXPECT_FALSE(dir.exists("tecplfe.dat"));
        EXPECT_TRUE(logHas(dir, c.log)) << dir.read("zidido");
    }
}

// Two blocks joined along a line, as a nested block is joined to the main
// grid: the second block's first row of cells is linked to the first
// block's last row, and each face of that join is paired, the second block's
// face standing for the first block's. A node of the second block on the
// join has no cells of its own block in the columns south of it; it reaches
// the first block's cells through the neighbour links and shows, as its
// partner node does, the mean of the cells around the partner.
TEST(Tecplot3D, ANodeOnABlockJoinShowsTheCellsAroundItsPartner) {
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{4, 3}, BoxBlockShape{4, 2}};
    BoxGrid grid(shape);
    fillDistinctCellValues();
    setOutputItems({{1, 0, 0, 'k'}});
    const int south = Blocks[1].jlast, north = Blocks[2].jfirst;
    ASSERT_EQ(north, south + 2);
    ASSERT_GE(F65_5, 5);
    NoSurfacePairs = 0;
    for (int i = 2; i <= 5; ++i)
        for (int k = 1; k <= shape.cellsPerColumn; ++k) {
            const int a = grid.cell(i, north, k), b = grid.cell(i, south, k);
            Ccells[a] = b;
            Ccelln[b] = a;
            if (k == 1) {
                ++NoSurfacePairs;
                SurfacePairs[NoSurfacePairs][0] = Csurfs[a];
                SurfacePairs[NoSurfacePairs][1] = Csurfn[b];
            }
        }
    // The paired corners lie on each other.
    for (int n = 1; n <= NoSurfacePairs; ++n)
        for (int* corner : {Fpoint1, Fpoint2, Fpoint3, Fpoint4}) {
            const int p = corner[SurfacePairs[n][0]], q = corner[SurfacePairs[n][1]];
            ASSERT_EQ(PointX[p], PointX[q]);
            ASSERT_EQ(PointY[p], PointY[q]);
        }
    F268 = 0;
    ASSERT_EQ(writeTecplot3D(1), OutputWritten);
    const FeFile file = readFe(dir);
    ASSERT_EQ(static_cast<int>(file.nodes.size()), NoPoints);
    int checked = 0;
    for (int n = 1; n <= NoSurfacePairs; ++n) {
        const int a = SurfacePairs[n][0], b = SurfacePairs[n][1];
        // The bed corner of the join at the face's east end, which is not on
        // the blocks' outer edge for the first three columns.
        const int p = Fpoint4[a], q = Fpoint4[b];
        if (PointX[p] >= 4.0) continue;
        SCOPED_TRACE("node " + std::to_string(p) + " and its partner " + std::to_string(q));
        const std::vector<int> around = cellsWithCorner(q);
        ASSERT_EQ(around.size(), 2u) << "two bed cells of the first block";
        EXPECT_NEAR(file.nodes[q - 1].u, meanOver(around, Cxvel), 1e-6);
        EXPECT_NEAR(file.nodes[p - 1].u, meanOver(around, Cxvel), 1e-6);
        EXPECT_NEAR(file.nodes[p - 1].items[0], meanOver(around, Ckinen), 1e-9);
        ++checked;
    }
    EXPECT_EQ(checked, 3);
    // Away from the join every node keeps its own cells.
    const int inner = grid.cell(3, north + 1, 1);
    const std::vector<int> own = cellsWithCorner(Cpoint3[inner]);
    EXPECT_NEAR(file.nodes[Cpoint3[inner] - 1].u, meanOver(own, Cxvel), 1e-6);
}
