// The Tecplot 3-D file: the grid as a finite-element zone of bricks, one node
// per grid point with its coordinates, the horizontal velocity and the G 24
// output variables averaged over the cells around the point, and one element
// per cell given by its eight corner nodes. F 268 chooses the whole grid, the
// main grid or the nested blocks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/setup/numbered_names.h"
#include "engine/output/output_dispatcher.h"
#include "engine/output/output_letters.h"
#include "engine/output/paraview.h"
#include "engine/output/plot_points.h"
#include "engine/output/tecplot.h"
#include "engine/platform/c_locale.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

struct FileName {
    std::string name;
    bool numbered;
};

FileName fileName3D() {
    if (numberedOutputOn()) return {NumberedOutputName("tec3_", 5, ".dat"), true};
    return {mpiName("tecplfe.dat", "tecplfe.mpi%d.dat"), false};
}

int blockCount() { return std::clamp(NoBlocks, 0, MaxBlocks); }

// The last block of the main grid (level 0); 0 when there is none.
int lastMainBlock() {
    for (int k = blockCount(); k >= 1; --k)
        if (Blocks[k].level == 0) return k;
    return 0;
}

// The nodes and elements the file holds; node numbers in the element lines
// are the point numbers less `offset`.
struct Ranges {
    int firstNode = 1, lastNode = 0;
    int firstCell = 1, lastCell = 0;
    int offset = 0;
    int nodes() const { return lastNode - firstNode + 1; }
    int cells() const { return lastCell - firstCell + 1; }
};

// The nested blocks: from the block that starts the last run of consecutive
// blocks above level 0 to the last block above level 0. False when there is
// no such block.
bool nestedBlocks(int& first, int& last) {
    first = last = 0;
    for (int k = 1; k <= blockCount(); ++k) {
        if (Blocks[k].level <= 0) continue;
        last = k;
        if (k == 1 || Blocks[k - 1].level == 0) first = k;
    }
    return first > 0;
}

// The ranges F 268 asks for; false, with the reason in "zidido", when the
// grid has no such part.
bool rangesFor(Ranges& r) {
    if (F268 == 1) {
        const int main = lastMainBlock();
        if (main == 0) {
            zlog("F 268 = 1 asks for the main grid, but no block has level 0; the Tecplot 3-D file was not written\n");
            return false;
        }
        r.lastNode = Blocks[main].lastpoint;
        r.lastCell = Blocks[main].cellend;
    } else if (F268 == 2) {
        int first = 0, last = 0;
        if (!nestedBlocks(first, last)) {
            zlog("F 268 = 2 asks for the nested blocks, but no block has a level above 0; the Tecplot 3-D file was "
                 "not written\n");
            return false;
        }
        r.firstNode = Blocks[first].firstpoint;
        r.lastNode = Blocks[last].lastpoint;
        r.firstCell = Blocks[first].cellstart;
        r.lastCell = Blocks[last].cellend;
    } else {
        if (F268 > 2) zlog("F 268 = %d: the Tecplot 3-D file holds the whole grid, as for F 268 = 0\n", F268);
        r.lastNode = NoPoints;
        r.lastCell = NoCells;
    }
    r.firstNode = std::max(r.firstNode, 1);
    r.lastNode = std::min(r.lastNode, NoPoints);
    r.firstCell = std::max(r.firstCell, 1);
    r.lastCell = std::min(r.lastCell, NoCells);
    // Node numbers count from 1 in the order of the node lines.
    r.offset = r.firstNode - 1;
    if (r.nodes() < 1 || r.cells() < 1) {
        zlog("The grid part that F 268 = %d chooses holds no %s; the Tecplot 3-D file was not written\n", F268,
             r.nodes() < 1 ? "points" : "cells");
        return false;
    }
    return true;
}

// A reader cannot take an element whose corner is not one of the zone's
// nodes, which happens when a cell of the range uses a point of a block
// outside it.
bool cornersInRange(const Ranges& r) {
    int* const* corner = cornerArrays();
    for (int c = r.firstCell; c <= r.lastCell; ++c)
        for (int k = 0; k < 8; ++k) {
            const int p = corner[k][c];
            if (p >= r.firstNode && p <= r.lastNode) continue;
            zlog("Corner %d of cell %d is point %d, not one of the points %d to %d of the Tecplot 3-D file (F 268 = "
                 "%d); the file was not written\n",
                 k + 1, c, p, r.firstNode, r.lastNode, F268);
            return false;
        }
    return true;
}

double cellValue(const double* a, int c) { return a ? a[c] : 0.0; }

// The letters read at the grid point nearest a node rather than averaged.
bool isNodeGridLetter(char letter) {
    switch (letter) {
        case 'y': case 'z': case 'v': case 's': case 't': return true;
        default: return false;
    }
}

// The grid points whose values a node shows for the grid-point letters: the
// nearest (in |dx| + |dy|), and when that is not on the node the second
// nearest with the weight of the interpolation between them.
struct NodeGridPoint {
    bool found = false;
    int i1 = 0, j1 = 0;
    bool second = false;
    int i2 = 0, j2 = 0;
    double w = 0.0;  // weight of the second point

    double value(char letter) const {
        if (!found) return 0.0;
        const double q1 = gridPointQuantity(letter, i1, j1);
        if (!second) return q1;
        return (1.0 - w) * q1 + w * gridPointQuantity(letter, i2, j2);
    }
};

// Only grid points closer than this count as near a node.
constexpr double NearLimit = 1000.0;
// A node closer than this to its nearest grid point takes that point's values.
constexpr double OnPoint = 0.001;

double gridDistance(int i, int j, double x, double y) {
    return std::fabs(xval[i][j] - x) + std::fabs(yval[i][j] - y);
}

// The grid points a node may take its grid-point letters from: the point
// lines of the blocks. The rest of the structured arrays holds no grid point
// (its entries stand at x = y = 0) and would otherwise pass for one near the
// origin.
class GridPointSearch {
public:
    GridPointSearch() : inBlock_(static_cast<std::size_t>(std::max(G1 + 2, 0)) * std::max(G1_2 + 2, 0), 0) {
        for (int k = 1; k <= blockCount(); ++k) {
            const GridBlock& b = Blocks[k];
            for (int i = std::max(b.ifirst - 1, 1); i <= std::min(b.ilast, G1); ++i)
                for (int j = std::max(b.jfirst - 1, 1); j <= std::min(b.jlast, G1_2); ++j) inBlock_[index(i, j)] = 1;
        }
    }

    // The grid points whose values node p shows. A node placed at a grid
    // position lies on that grid point, so the scan over the whole grid
    // (which costs grid points x nodes) is needed only for the other nodes.
    NodeGridPoint at(const PointTables& tables, int p) const {
        NodeGridPoint g;
        const double x = PointX[p], y = PointY[p];
        if (tables.placed(p)) {
            const int i = tables.gridI(p), j = tables.gridJ(p);
            if (i >= 1 && i <= G1 && j >= 1 && j <= G1_2 && gridDistance(i, j, x, y) < OnPoint) {
                g.found = true;
                g.i1 = i;
                g.j1 = j;
                return g;
            }
        }
        double d1 = 0, d2 = 0;
        g.found = nearest(x, y, 0, -1, g.i1, g.j1, d1);
        if (!g.found || d1 < OnPoint) return g;
        g.second = nearest(x, y, g.i1, g.j1, g.i2, g.j2, d2);
        if (g.second) g.w = d1 / (d1 + d2);
        return g;
    }

private:
    std::size_t index(int i, int j) const {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(G1_2 + 2) + static_cast<std::size_t>(j);
    }

    // The first grid point (i outer, j inner) at the smallest distance below
    // NearLimit, leaving out (skipI, skipJ); false when there is none.
    bool nearest(double x, double y, int skipI, int skipJ, int& bi, int& bj, double& best) const {
        best = NearLimit;
        bool found = false;
        for (int i = 1; i <= G1; ++i)
            for (int j = 1; j <= G1_2; ++j) {
                if (!inBlock_[index(i, j)] || (i == skipI && j == skipJ)) continue;
                const double d = gridDistance(i, j, x, y);
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                    found = true;
                }
            }
        return found;
    }

    std::vector<char> inBlock_;
};

void write3D(VtkFile& out, const Ranges& r, PointTables& tables) {
    std::FILE* f = out.stream();
    const std::vector<OutputVariable> items = tecplotItems();

    std::fprintf(f, "TITLE = \"FE_%s %lf sec. \"\n", vtkTitle().c_str(), stimet());
    std::fprintf(f, "VARIABLES=\"X1\",\"X2\",\"X3\",\"Ux\",\"Uy\",\"No\"");
    TecplotNames names{"X1", "X2", "X3", "Ux", "Uy", "No"};
    for (const OutputVariable& item : items) std::fprintf(f, "%s", names.take(tecplot3DName(item)).c_str());
    std::fprintf(f, "\n");
    // The engine keeps no total discharge; that of the first discharge group
    // stands for it.
    std::fprintf(f, "ZONE T=\"Discharge: %lf l/s, time: %lf sec\" N=%d,E=%d,F=FEPOINT, ET=BRICK\n",
                 DischargeGroups[1].discharge, stimet(), r.nodes(), r.cells());

    const bool gridLetters =
        std::any_of(items.begin(), items.end(), [](const OutputVariable& item) { return isNodeGridLetter(item.letter); });
    const GridPointSearch search;
    const int main = lastMainBlock();
    const int lastMainPoint = main > 0 ? Blocks[main].lastpoint : 0;
    for (int p = r.firstNode; p <= r.lastNode; ++p) {
        out.part("node " + std::to_string(p - r.offset));
        const double u = tables.mean(p, [](int c) { return cellValue(Cxvel, c); });
        const double v = tables.mean(p, [](int c) { return cellValue(Cyvel, c); });
        const int flag = main > 0 && p > lastMainPoint ? 1 : 0;
        std::fprintf(f, "%lf %lf %lf %lf %lf %d", out.value(PointX[p]), out.value(PointY[p]), out.value(PointZ[p]),
                     out.value(u), out.value(v), flag);
        const NodeGridPoint at = gridLetters ? search.at(tables, p) : NodeGridPoint{};
        for (const OutputVariable& item : items) {
            const double value = isNodeGridLetter(item.letter)
                                     ? at.value(item.letter)
                                     : tables.mean(p, [&](int c) { return tecplotCellValue(item, c); });
            std::fprintf(f, " %le", out.value(value));
        }
        std::fprintf(f, "\n");
    }

    int* const* corner = cornerArrays();
    for (int c = r.firstCell; c <= r.lastCell; ++c) {
        for (int k = 0; k < 8; ++k) std::fprintf(f, k == 0 ? "%d" : " %d", corner[k][c] - r.offset);
        std::fprintf(f, "\n");
    }
}

}  // namespace

int writeTecplot3D(int) {
    if (!gridInMemory() || !xval || !yval || !zval) {
        zlog("There is no grid in memory; the Tecplot 3-D file was not written\n");
        return OutputFailed;
    }
    Ranges ranges;
    if (!rangesFor(ranges) || !cornersInRange(ranges)) return OutputFailed;
    CLocaleScope cLocale;
    PointTables tables(ranges.lastNode);
    tables.fillGridPositions(2, G1, 2, G1_2);
    tables.fillRepresentatives();
    tables.findCellsAround();
    const FileName file = fileName3D();
    VtkFile out;
    if (!out.open(file.name, file.numbered)) return OutputFailed;
    write3D(out, ranges, tables);
    return out.close();
}
