// The faces through which the water of each discharge group enters or leaves
// the grid: found from the group's plan points and level range, flagged,
// marked on their cells and summed into the group's area.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/grid/discharge_areas.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_boundary_state.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/side_files.h"
#include "engine/state/structured_grid.h"

namespace {

// Sides of a column as the face tables name them.
constexpr int SouthSide = 1, EastSide = 2, NorthSide = 3, WestSide = 4;

bool isGroup(int g) { return g >= 1 && g < DischargeGroupCount; }

bool gridReady() {
    return xval && yval && zval && Ccellt && Ccellb && Csurfs && Csurfe && Csurfn && Csurfw && Farea && Fflagflow &&
           CdischargeGroup;
}

// The block's outline lies inside the structured arrays.
bool blockFits(const GridBlock& b) {
    return b.ifirst >= 1 && b.jfirst >= 1 && b.ifirst <= b.ilast && b.jfirst <= b.jlast && b.ilast <= G1 + 1 &&
           b.jlast <= G1_2 + 1;
}

// The bottom cell that zval holds for column (i, j); 0 for a dry column or a
// value that is not a cell of the grid.
int bottomCellOf(int i, int j) {
    const double z0 = zval[i][j][0];
    if (!(z0 >= 1.0 && z0 < static_cast<double>(NoCells) + 1.0)) return 0;
    return static_cast<int>(z0);
}

// A tenth of the square root of twice the plan area of the block's corner
// column (ilast, jlast). A block whose i and j directions turn clockwise has
// a negative diagonal product; its size counts the same.
double cornerTolerance(const GridBlock& b) {
    const int il = b.ilast, jl = b.jlast;
    const double product = (xval[il][jl] - xval[il - 1][jl - 1]) * (yval[il - 1][jl] - yval[il][jl - 1]) -
                           (yval[il][jl] - yval[il - 1][jl - 1]) * (xval[il - 1][jl] - xval[il][jl - 1]);
    return 0.1 * std::sqrt(std::fabs(product));
}

struct EdgeChoice {
    double distance = 1e10;
    int side = 0;
    int bottom = 0;
};

// Takes the segment from point (i1, j1) to point (i2, j2), on `side` of column
// (ci, cj), when its midpoint is strictly nearer than the best so far. Only a
// column with cells counts: where a refined block (F 130) reaches the inlet,
// the coarse columns it replaces lie on the same edge as the block's ring
// columns, and taking them (dry, so the point was skipped) let the whole
// discharge in through the other columns: the jet lowered the levels 0.16 m
// at the inlet of the example channel.
void trySegment(EdgeChoice& best, double px, double py, int i1, int j1, int i2, int j2, int ci, int cj, int side) {
    if (bottomCellOf(ci, cj) == 0) return;
    const double mx = 0.5 * (xval[i1][j1] + xval[i2][j2]);
    const double my = 0.5 * (yval[i1][j1] + yval[i2][j2]);
    const double distance = std::fabs(px - mx) + std::fabs(py - my);
    if (distance < best.distance) {
        best.distance = distance;
        best.side = side;
        best.bottom = bottomCellOf(ci, cj);
    }
}

// Whether point (x, y) coincides with a point of the block's outline: point
// line i = `fixed` (iLine) or j = `fixed`, from `from` to `to` along it.
bool onOutline(double x, double y, double tolerance, bool iLine, int fixed, int from, int to) {
    for (int k = from; k <= to; ++k) {
        const int i = iLine ? fixed : k, j = iLine ? k : fixed;
        if (std::hypot(xval[i][j] - x, yval[i][j] - y) <= tolerance) return true;
    }
    return false;
}

// The same for the face of the next column in, from point (i1, j1) to point
// (i2, j2), where the outer column (outerI, outerJ) has no cells and both
// ends of the face lie on points of the block's outline: the outer columns
// are folded flat there, so the face is a stretch of the outline. The ring of
// a refined block (F 130) is built so at its corners: the fine column that
// carries a corner's whole coarse edge lies one column in, and without it an
// inlet beside the block lost the inflow of both corner columns (60 faces
// and 25.9 m2 of the 80 and 40 m2 on the example channel; the levels 4.4 cm
// low at the inlet).
void tryFoldedSegment(EdgeChoice& best, double px, double py, int i1, int j1, int i2, int j2, int outerI, int outerJ,
                      int ci, int cj, int side, bool iLine, int fixed, int from, int to) {
    if (bottomCellOf(outerI, outerJ) != 0 || bottomCellOf(ci, cj) == 0) return;
    const double length = std::hypot(xval[i2][j2] - xval[i1][j1], yval[i2][j2] - yval[i1][j1]);
    const double tolerance = 1e-9 * length;
    if (!(length > 0.0) || !onOutline(xval[i1][j1], yval[i1][j1], tolerance, iLine, fixed, from, to) ||
        !onOutline(xval[i2][j2], yval[i2][j2], tolerance, iLine, fixed, from, to))
        return;
    trySegment(best, px, py, i1, j1, i2, j2, ci, cj, side);
}

// The nearest block-edge segment of point (px, py) and the tolerance within
// which it is accepted, taken from the last block that takes part.
EdgeChoice nearestEdge(double px, double py, double& tolerance) {
    EdgeChoice best;
    tolerance = 1e-20;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.cellend <= 0 || block.soilBlock != 0 || !blockFits(block)) continue;
        tolerance = cornerTolerance(block);
        const int fi = block.ifirst, li = block.ilast, fj = block.jfirst, lj = block.jlast;
        for (int k = fj; k <= lj; ++k) {
            trySegment(best, px, py, fi - 1, k - 1, fi - 1, k, fi, k, WestSide);
            if (fi < li)
                tryFoldedSegment(best, px, py, fi, k - 1, fi, k, fi, k, fi + 1, k, WestSide, true, fi - 1, fj - 1, lj);
        }
        for (int k = fj; k <= lj; ++k) {
            trySegment(best, px, py, li, k - 1, li, k, li, k, EastSide);
            if (fi < li)
                tryFoldedSegment(best, px, py, li - 1, k - 1, li - 1, k, li, k, li - 1, k, EastSide, true, li, fj - 1,
                                 lj);
        }
        for (int i = fi; i <= li; ++i) {
            trySegment(best, px, py, i - 1, fj - 1, i, fj - 1, i, fj, SouthSide);
            if (fj < lj)
                tryFoldedSegment(best, px, py, i - 1, fj, i, fj, i, fj, i, fj + 1, SouthSide, false, fj - 1, fi - 1,
                                 li);
        }
        for (int i = fi; i <= li; ++i) {
            trySegment(best, px, py, i - 1, lj, i, lj, i, lj, NorthSide);
            if (fj < lj)
                tryFoldedSegment(best, px, py, i - 1, lj - 1, i, lj - 1, i, lj, i, lj - 1, NorthSide, false, lj, fi - 1,
                                 li);
        }
    }
    return best;
}

// The bed and top faces only where the grid has their tables.
constexpr int BottomSide = 5, TopSide = 6;

int faceOnSide(int cell, int side) {
    switch (side) {
        case SouthSide: return Csurfs[cell];
        case EastSide: return Csurfe[cell];
        case NorthSide: return Csurfn[cell];
        case WestSide: return Csurfw[cell];
        case BottomSide: return Csurfb ? Csurfb[cell] : 0;
        case TopSide: return Csurft ? Csurft[cell] : 0;
        default: return 0;
    }
}

bool isCell(int c) { return c >= 1 && c <= NoCells; }

// What listing one group's faces found, besides the list in its record.
struct GroupListing {
    std::vector<int> cells;  // the cell of each listed face, in list order
    long long leftOut = 0;   // faces beyond the list's room
};

// Builds group g's face list. Writes only the group's own record and
// `listing`, so the groups can be listed on several threads at once.
void listGroupFaces(int g, GroupListing& listing) {
    DischargeGroup& group = DischargeGroups[g];
    group.surfno = 0;
    listing.cells.clear();
    listing.leftOut = 0;
    // A face that several points select (points on one block edge segment)
    // is listed once, so that the group's area counts it once.
    std::vector<unsigned char> listed(static_cast<std::size_t>(NoSurfaces) + 1, 0);
    auto list = [&](int cell, int side) {
        const int m = faceOnSide(cell, side);
        if (m <= 0 || m > NoSurfaces || listed[m]) return;
        if (group.surfno >= MaxGroupFaces) {
            ++listing.leftOut;
            return;
        }
        listed[m] = 1;
        group.surf[group.surfno++] = m;
        listing.cells.push_back(cell);
    };

    const int points = std::min(group.xyno, MaxGroupPoints);
    for (int p = 0; p < points; ++p) {
        double tolerance = 0;
        const EdgeChoice edge = nearestEdge(group.x[p], group.y[p], tolerance);
        if (!(tolerance > edge.distance) || !isCell(edge.bottom)) continue;
        // The column from its bottom cell up; its cells are counted, so that
        // the top cell's level is the column's cell count.
        int top = edge.bottom, count = 1;
        while (isCell(Ccellt[top]) && count < NoCells) {
            top = Ccellt[top];
            ++count;
        }
        if (group.topLevel == 2) {
            list(edge.bottom, edge.side);  // the bed cell alone
            continue;
        }
        int level = count;
        for (int c = top; isCell(c) && level >= 1; c = Ccellb[c], --level)
            if (level >= group.lowLevel && level <= group.topLevel) list(c, edge.side);
    }
}

int bedColumnIndex(const int* table, int b) {
    if (!table || b > NoBedCells || b >= bedColumnCapacity()) return 0;
    return table[b];
}

// Flags the listed faces, marks their cells, sums the area and writes the
// group's reports. Runs for one group at a time, in group order.
void finishGroup(int g, const GroupListing& listing) {
    DischargeGroup& group = DischargeGroups[g];
    double area = 0.0;
    for (int k = 0; k < group.surfno; ++k) {
        const int m = group.surf[k];
        Fflagflow[m] = 1;
        CdischargeGroup[listing.cells[k]] = group.type == 1 ? g : -g;
        area += Farea[m];
    }
    group.area = area;

    if (listing.leftOut > 0)
        zlog("\nWarning: discharge group no. %d has %lld faces more than its list holds (%d); they are left out\n",
             g, listing.leftOut, MaxGroupFaces);
    const std::string bedColumn3 = [] {
        char line[96];
        std::snprintf(line, sizeof line, "Bkooi[3] = %d, Bkooj[3] = %d\n\n", bedColumnIndex(Bkooi, 3),
                      bedColumnIndex(Bkooj, 3));
        return std::string(line);
    }();
    if (group.surfno == 0)
        zlog("\nWarning: discharge group %d has no inflow/outflow area: its levels %d to %d (top node %d) may lie "
             "below the bed\n%s",
             g, group.lowLevel, group.topLevel, znumber, bedColumn3.c_str());
    if (static_cast<long long>(group.surfno) > static_cast<long long>(group.xyno) * (znumber - 1))
        zlog("\nWarning: Too many inflow/outflow areas for discharge group no. %d\n%s", g, bedColumn3.c_str());
    if (F1 == 'D' && F308 > 0) {
        zlog("Have interpolated %d surfaces for discharge group %d\n", group.surfno, g);
        for (int k = 0; k < group.surfno; ++k) {
            const int m = group.surf[k];
            if ((Fcell1 && Fcell1[m] != 0) || (Fcell2 && Fcell2[m] != 0)) continue;
            const int p = Fpoint1 ? Fpoint1[m] : 0;
            const bool point = PointX && PointY && p >= 0 && p <= NoPoints;
            zlog("Error setting boundary conditions for surface %d %d\n"
                 "Farea = %lf, Ftype1 = %d, Ftype2 = %d, Px1 = %lf, Py1 = %lf\n",
                 k, m, Farea[m], Ftype1 ? Ftype1[m] : 0, Ftype2 ? Ftype2[m] : 0, point ? PointX[p] : 0.0,
                 point ? PointY[p] : 0.0);
        }
    }
}

bool groupIsActive(const DischargeGroup& group) { return std::fabs(group.discharge) > 1e-20 && group.xyno > 0; }

// Whether a rebuild of all lists renews the group's faces: the groups with a
// discharge, and every group with points whose faces were listed before. A
// group without a discharge of its own may still carry water (an outflow
// carries the inflow, a series gives a discharge); after the grid is rebuilt
// its old list would name faces of the old numbering.
bool groupIsRelisted(const DischargeGroup& group) {
    return groupIsActive(group) || (group.surfno > 0 && group.xyno > 0);
}

// Cells from `cell` down to the bed, the cell itself included; 0 for no cell.
int levelFromBed(int cell) {
    int level = 0;
    for (int c = cell; isCell(c) && level < NoCells; c = Ccellb[c]) ++level;
    return level;
}

// A group whose faces are listed without points (a grid file may hold such
// lists) cannot be listed again from its points. Before the grid is replaced
// each of its faces is held by where it lies: the column's grid point, the
// level of the face's cell from the bed and the cell's side; on the new grid
// the list is made of the faces found there again.
struct HeldFace {
    int i = 0, j = 0, level = 0, side = 0;  // level 0: the face had no cell
};
std::array<std::vector<HeldFace>, DischargeGroupCount> heldFaces;
bool facesHeld = false;

bool listedWithoutPoints(const DischargeGroup& group) { return group.surfno > 0 && group.xyno <= 0 && group.surf; }

int cellOfFace(int f) {
    if (f < 1 || f > NoSurfaces) return 0;
    return Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f];
}

HeldFace holdFace(int f, const std::vector<std::array<int, 2>>& columnOfBottom) {
    HeldFace held;
    const int cell = cellOfFace(f);
    if (!isCell(cell)) return held;
    int bottom = cell;
    for (int steps = 0; isCell(Ccellb[bottom]) && steps < NoCells; ++steps) bottom = Ccellb[bottom];
    for (int side = SouthSide; side <= TopSide; ++side)
        if (faceOnSide(cell, side) == f) held.side = side;
    if (held.side == 0 || columnOfBottom[bottom][0] < 0) return held;
    held.i = columnOfBottom[bottom][0];
    held.j = columnOfBottom[bottom][1];
    held.level = levelFromBed(cell);
    return held;
}

// The face at the held place on the present grid; 0 where the column has no
// cell at that level any more.
int heldFaceNow(const HeldFace& held, int& cell) {
    cell = held.level > 0 ? bottomCellOf(held.i, held.j) : 0;
    for (int level = 1; isCell(cell) && level < held.level; ++level) cell = Ccellt[cell];
    if (!isCell(cell)) return 0;
    const int f = faceOnSide(cell, held.side);
    return f >= 1 && f <= NoSurfaces ? f : 0;
}

// Lists the held faces of each group without points on the new grid.
void findHeldFaces() {
    facesHeld = false;
    for (int g = 1; g < DischargeGroupCount; ++g) {
        std::vector<HeldFace>& held = heldFaces[g];
        if (held.empty()) continue;
        DischargeGroup& group = DischargeGroups[g];
        group.surfno = 0;
        int lost = 0;
        for (const HeldFace& h : held) {
            int cell = 0;
            const int f = heldFaceNow(h, cell);
            if (f == 0) {
                ++lost;
                continue;
            }
            group.surf[group.surfno++] = f;
            Fflagflow[f] = 1;
            CdischargeGroup[cell] = group.type == 1 ? g : -g;
        }
        if (lost > 0)
            zlog("\nWarning: discharge group no. %d lists its faces without points; %d of its %zu faces lie in cells "
                 "the new grid does not have and are left out\n",
                 g, lost, held.size());
        held.clear();
    }
}

}  // namespace

void holdUnlistableGroupFaces() {
    facesHeld = false;
    for (std::vector<HeldFace>& held : heldFaces) held.clear();
    if (!gridReady() || NoCells < 1 || !Fcell1 || !Fcell2) return;
    bool any = false;
    for (int g = 1; g < DischargeGroupCount; ++g) any = any || listedWithoutPoints(DischargeGroups[g]);
    if (!any) return;

    std::vector<std::array<int, 2>> columnOfBottom(static_cast<std::size_t>(NoCells) + 1, {-1, -1});
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j)
            if (const int bottom = bottomCellOf(i, j); bottom != 0) columnOfBottom[bottom] = {i, j};
    for (int g = 1; g < DischargeGroupCount; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (!listedWithoutPoints(group)) continue;
        const int count = std::min(group.surfno, MaxGroupFaces);
        heldFaces[g].reserve(count);
        for (int k = 0; k < count; ++k) heldFaces[g].push_back(holdFace(group.surf[k], columnOfBottom));
    }
    facesHeld = true;
}

int setDischargeAreas(int g) {
    if (!isGroup(g) || !gridReady()) return 0;
    requireDischargeGroupLists();
    forgetDischargeMarkCells();
    GroupListing listing;
    listGroupFaces(g, listing);
    finishGroup(g, listing);
    return DischargeGroups[g].surfno;
}

void setAllDischargeAreas() {
    if (!gridReady()) return;
    requireDischargeGroupLists();
    forgetDischargeMarkCells();
    for (int c = 1; c <= NoCells; ++c) CdischargeGroup[c] = 0;

    // Decided before any list is rebuilt, as listing clears the face count.
    std::array<bool, DischargeGroupCount> relist{};
    for (int g = 1; g < DischargeGroupCount; ++g) relist[g] = groupIsRelisted(DischargeGroups[g]);

    std::array<GroupListing, DischargeGroupCount> listings;
    const int chunks = parallelChunks();
    if (chunks == 0 || F269 == 1) {
        for (int g = 1; g < DischargeGroupCount; ++g)
            if (relist[g]) listGroupFaces(g, listings[g]);
    } else {
        // Each thread lists a contiguous run of the nine groups; the shared
        // flags and marks follow below in group order, as on one thread.
#pragma omp parallel num_threads(chunks)
        {
            const IndexRange mine =
                teamChunk(1, DischargeGroupCount - 1, omp_get_num_threads(), omp_get_thread_num());
            for (int g = mine.first; g <= mine.last; ++g)
                if (relist[g]) listGroupFaces(g, listings[g]);
        }
    }
    for (int g = 1; g < DischargeGroupCount; ++g)
        if (relist[g]) finishGroup(g, listings[g]);
    if (facesHeld) findHeldFaces();

    if (F174 != 0 || InflowMaxI > 0) {
        for (int g = 1; g < DischargeGroupCount; ++g) {
            DischargeGroup& group = DischargeGroups[g];
            for (int k = 0; k < group.surfno && k < MaxGroupFaces; ++k)
                group.level[k] = levelFromBed(cellOfFace(group.surf[k]));
        }
    }
}

void reflagDischargeGroup(int g, const std::vector<int>& formerFaces) {
    if (!isGroup(g) || !gridReady() || !Fcell1 || !Fcell2) return;
    requireDischargeGroupLists();
    forgetDischargeMarkCells();
    for (const int m : formerFaces) {
        if (m < 1 || m > NoSurfaces) continue;
        Fflagflow[m] = 0;
        const int cell = cellOfFace(m);
        if (isCell(cell) && (CdischargeGroup[cell] == g || CdischargeGroup[cell] == -g)) CdischargeGroup[cell] = 0;
    }
    for (int h = 1; h < DischargeGroupCount; ++h) {
        DischargeGroup& group = DischargeGroups[h];
        const int count = std::clamp(group.surfno, 0, MaxGroupFaces);
        double area = 0.0;
        for (int k = 0; k < count; ++k) {
            const int m = group.surf[k];
            if (m < 1 || m > NoSurfaces) continue;
            Fflagflow[m] = 1;
            const int cell = cellOfFace(m);
            if (isCell(cell)) CdischargeGroup[cell] = group.type == 1 ? h : -h;
            area += Farea[m];
        }
        if (h == g) group.area = area;
    }
}
