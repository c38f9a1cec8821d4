#include "engine/grid/grid_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/grid/cell_sides.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr int South = 1, East = 2, North = 3, West = 4, Bottom = 5, Top = 6;

bool within(int value, int low, int high) { return value >= low && value <= high; }

int cellCorner(int c, int k) {
    const int* corners[9] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    return corners[k][c];
}

// The face-corner table: the cell corners that are Fpoint1..Fpoint4 of the
// face on each side, in the order the topology codes 13..36 test the sides.
struct FaceCorners {
    int side;
    int corner[4];
};
constexpr FaceCorners CornerTable[6] = {
    {East, {2, 3, 7, 6}}, {South, {1, 5, 6, 2}}, {West, {1, 4, 8, 5}},
    {North, {4, 8, 7, 3}}, {Bottom, {1, 2, 3, 4}}, {Top, {5, 6, 7, 8}},
};

bool sideFace(int side) { return side != Bottom && side != Top; }

// The cell range the checks cover: the callers' range within the grid.
int firstCheckedCell() { return std::max(FirstCell, 1); }
int lastCheckedCell() { return std::min(LastCell, NoCells); }

long long bedColumnEntries() { return (static_cast<long long>(G1) + 3) * (static_cast<long long>(G1_2) + 3); }

// The bottom cell of the bed column of cell c, 0 when the bed-column tables
// do not know it.
int bedCellOfColumn(int c) {
    if (!Cbedcell || !Bcell) return 0;
    const int b = Cbedcell[c];
    if (b < 1 || b >= bedColumnEntries()) return 0;
    const int bottom = Bcell[b];
    return within(bottom, 1, NoCells) ? bottom : 0;
}

// Lines for "zidido", written in batches of a useful size rather than one
// file opening per line.
class LogBuffer {
public:
    ~LogBuffer() { flush(); }
    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char line[256];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(line, sizeof line, fmt, args);
        va_end(args);
        text_ += line;
        if (text_.size() > 65536) flush();
    }
    void flush() {
        if (text_.empty()) return;
        zlog("%s", text_.c_str());
        text_.clear();
    }

private:
    std::string text_;
};

}  // namespace

void checkGridTopology() {
    if (!Csurfe || !Fcell1) return;
    const bool secondGenerator = F488 > 0;
    // The second generator and the point-stack grids make no side face
    // where a cell's side has collapsed.
    const bool sideFacesMayBeMissing = secondGenerator || F64 == 14 || F64 == 15;
    for (int c = firstCheckedCell(); c <= lastCheckedCell(); ++c) {
        auto fail = [c](int code) {
            zlog("Error %d in grid for cell %d\n", code, c);
            setStatusTextF("Error %d in grid for cell %d ", code, c);
        };
        // 1..6: the neighbour on each side names the cell back (or nothing).
        const int mutualPairs[6][2] = {{South, North}, {North, South}, {West, East},
                                       {East, West},   {Bottom, Top},  {Top, Bottom}};
        for (int k = 0; k < 6; ++k) {
            const int n = neighboursOnSide(mutualPairs[k][0])[c];
            if (!within(n, 0, NoCells)) {
                fail(k + 1);
                continue;
            }
            const int back = neighboursOnSide(mutualPairs[k][1])[n];
            // A top cell beside a taller column names one of the cells it
            // lists there; the others name it through the list.
            if (back != c && back != 0 && !listsNeighbour(n, mutualPairs[k][1], c)) fail(k + 1);
        }
        // 7..12: the cell is the first cell of its e, n, t faces and the
        // second of its w, s, b faces.
        const int ownSides[6] = {East, North, Top, West, South, Bottom};
        for (int k = 0; k < 6; ++k) {
            const int side = ownSides[k];
            const int f = facesOnSide(side)[c];
            if (sideFacesMayBeMissing && sideFace(side) && f == 0) continue;
            if (!within(f, 0, NoSurfaces)) {
                fail(7 + k);
                continue;
            }
            const int owner = k < 3 ? Fcell1[f] : Fcell2[f];
            if (owner != c) fail(7 + k);
        }
        // 13..36: the corner points of each face.
        for (int t = 0; t < 6 && Fpoint1; ++t) {
            const FaceCorners& entry = CornerTable[t];
            const int f = facesOnSide(entry.side)[c];
            if (sideFacesMayBeMissing && sideFace(entry.side) && f == 0) continue;
            const int* facePoints[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
            for (int k = 0; k < 4; ++k) {
                const int code = 13 + 4 * t + k;
                if (!within(f, 0, NoSurfaces) || facePoints[k][f] != cellCorner(c, entry.corner[k])) fail(code);
            }
        }
        if (secondGenerator) continue;
        // 100..103 and 110..113: a side face with an area but no neighbour
        // where the column's bed cell has one.
        auto openWhereBedIsNot = [c](int side, int bed) {
            const int f = facesOnSide(side)[c];
            if (!within(f, 1, NoSurfaces) || !(Farea[f] > 1e-10)) return false;
            return neighboursOnSide(side)[c] == 0 && neighboursOnSide(side)[bed] > 0;
        };
        const int below = Ccellb[c];
        if (within(below, 1, NoCells) && Ccellb[below] == 0) {
            const int sides[4] = {West, East, South, North};
            for (int k = 0; k < 4; ++k)
                if (openWhereBedIsNot(sides[k], below)) fail(100 + k);
        }
        const int bottom = bedCellOfColumn(c);
        if (bottom > 0) {
            const int sides[4] = {East, West, South, North};
            for (int k = 0; k < 4; ++k)
                if (openWhereBedIsNot(sides[k], bottom)) fail(110 + k);
        }
    }
}

void checkGridConnectivity() {
    if (F488 > 0) return;
    requireWritableLog();  // -3 otherwise, before anything is checked
    LogBuffer log;
    // The point-stack grids make no side face where a cell's side collapsed.
    const bool pointStackGrid = F64 == 14 || F64 == 15;
    const int firstFace = std::max(FirstSurface, 1), lastFace = std::min(LastSurface, NoSurfaces);
    if (Csurfe && Fcell1) {
        struct Check {
            int side;
            const char* label;
            bool first;  // the cell is Fcell1 (else Fcell2) of this face
        };
        if (F159_5 != 5 && F159_5 != 6) {
            const Check owners[6] = {{East, "e, Fcell1", true},  {West, "w, Fcell2", false},
                                     {South, "s, Fcell2", false}, {North, "n, Fcell1", true},
                                     {Bottom, "b, Fcell2", false}, {Top, "t, Fcell1", true}};
            for (int c = firstCheckedCell(); c <= lastCheckedCell(); ++c)
                for (const Check& check : owners) {
                    const int f = facesOnSide(check.side)[c];
                    if (f == 0 && pointStackGrid && sideFace(check.side)) continue;
                    if (!within(f, 0, NoSurfaces)) {
                        log.add("Grid error for cell %d %s: face %d is outside the grid\n", c, check.label, f);
                        continue;
                    }
                    const int value = check.first ? Fcell1[f] : Fcell2[f];
                    if (value != c) log.add("Grid error for cell %d %s[%d] = %d\n", c, check.label, f, value);
                }
        }
        const Check types[6] = {{South, "s, Ftype2", false}, {East, "e, Ftype1", true},
                                {North, "n, Ftype1", true},   {West, "w, Ftype2", false},
                                {Bottom, "b, Ftype2", false}, {Top, "t, Ftype1", true}};
        for (int c = firstCheckedCell(); c <= lastCheckedCell(); ++c)
            for (const Check& check : types) {
                const int f = facesOnSide(check.side)[c];
                if (f == 0 && pointStackGrid && sideFace(check.side)) continue;
                if (!within(f, 0, NoSurfaces)) {
                    log.add("Grid error for cell %d %s: face %d is outside the grid\n", c, check.label, f);
                    continue;
                }
                const int value = check.first ? Ftype1[f] : Ftype2[f];
                if (value != check.side) log.add("Grid error for cell %d %s[%d] = %d\n", c, check.label, f, value);
            }
        // Where blocks are joined both blocks keep their face of the join, and
        // both name both cells; the pair table records them. A cell lists one
        // of the two on its side, so its partner is no fault (a refined block
        // of F 130 gave hundreds of such lines in every sediment run).
        std::vector<int> partner(static_cast<std::size_t>(std::max(NoSurfaces, 0)) + 1, 0);
        if (SurfacePairs)
            for (int p = 1; p <= NoSurfacePairs; ++p) {
                const int a = SurfacePairs[p][0], b = SurfacePairs[p][1];
                if (!within(a, 1, NoSurfaces) || !within(b, 1, NoSurfaces)) continue;
                partner[a] = b;
                partner[b] = a;
            }
        for (int f = firstFace; f <= lastFace; ++f) {
            const int cells[2] = {Fcell1[f], Fcell2[f]};
            const int sides[2] = {Ftype1[f], Ftype2[f]};
            for (int k = 0; k < 2; ++k) {
                if (cells[k] <= 0 || !within(sides[k], South, Top)) continue;
                const int listed = cells[k] > NoCells ? 0 : facesOnSide(sides[k])[cells[k]];
                if (listed != f && (listed == 0 || partner[f] != listed))
                    log.add("Grid error for surface %d, type = %d, cell %d\n", f, sides[k], cells[k]);
            }
        }
    }
    log.add("Have checked grid from cell %d to %d\n", FirstCell, LastCell);
    log.add("Have checked grid from surface %d to %d\n\n", FirstSurface, LastSurface);
}

void computeColumnAreas() {
    if (!xval || !yval || !ColumnArea) return;
    for (int b = 1; b <= std::min(NoBlocks, MaxBlocks); ++b) {
        const GridBlock& block = Blocks[b];
        if (block.noColumns != 0) continue;
        if (block.ifirst < 1 || block.jfirst < 1 || block.ilast > G1 + 1 || block.jlast > G1_2 + 1) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const double dx = xval[i][j] - xval[i - 1][j - 1], dy = yval[i][j] - yval[i - 1][j - 1];
                const double gx = xval[i - 1][j] - xval[i][j - 1], gy = yval[i - 1][j] - yval[i][j - 1];
                const double area = std::fabs(dx * gy - dy * gx) / 2.0;
                ColumnArea[i][j] = area < 1e-20 ? 0.0 : area;
            }
    }
}
