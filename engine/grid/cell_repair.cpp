/*
 * Mends a range of cells in place in the shared grid arrays, where 0 stands for no cell, face or
 * neighbour. The height repair moves points in PointZ and leaves the connections alone, while the
 * face repair rewrites the links between cells and faces from both ends. Faces left without a cell
 * stay listed until the cell loop ends, then the list is compacted, so face numbers held from
 * before may no longer fit.
 */
#include "engine/grid/cell_repair.h"

#include <algorithm>

#include "engine/grid/cell_creation.h"
#include "engine/grid/cell_sides.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"

namespace {

bool isPoint(int p) { return p >= 1 && p <= NoPoints; }
bool isCell(int c) { return c >= 1 && c <= NoCells; }

bool ownPoint(int c, int p) {
    for (int corner = 1; corner <= 8; ++corner)
        if (cellCornerTable(corner)[c] == p) return true;
    return false;
}

bool faceOnOwnCorners(int c, int f) {
    for (int slot = 0; slot < 4; ++slot)
        if (pointsOfFaces(slot)[f] != 0 && !ownPoint(c, pointsOfFaces(slot)[f])) return false;
    return true;
}

// Fewer than three distinct corner points on the side: no area.
bool sideWithoutArea(int c, int side) {
    int points[4];
    int distinct = 0;
    for (int slot = 0; slot < 4; ++slot) {
        const int p = cellCornerTable(FaceCornerLayout[side][slot])[c];
        // Point numbers are compared, not positions: corners 7, 7, 9, 9 give two and no area, 7,
        // 8, 9, 9 give three and still form a triangle.
        if (std::find(points, points + distinct, p) == points + distinct) points[distinct++] = p;
    }
    return distinct < 3;
}

}  // namespace

// Cells that still name f are not updated, so they must have let go of it first, or they end up
// naming the face moved in.
void removeFace(int f) {
    markGridChanged();
    const int last = NoSurfaces;
    if (f != last) {
        Fcell1[f] = Fcell1[last];
        Fcell2[f] = Fcell2[last];
        for (int slot = 0; slot < 4; ++slot) pointsOfFaces(slot)[f] = pointsOfFaces(slot)[last];
        for (int cell : {Fcell1[last], Fcell2[last]})
            if (isCell(cell))
                for (int side = SideS; side <= SideT; ++side)
                    if (facesOnSide(side)[cell] == last) facesOnSide(side)[cell] = f;
    }
    Fcell1[last] = Fcell2[last] = 0;
    for (int slot = 0; slot < 4; ++slot) pointsOfFaces(slot)[last] = 0;
    --NoSurfaces;
}

int raiseFoldedTopCorners(int firstCell, int lastCell) {
    markGridChanged();
    int raises = 0;
    const int first = std::max(firstCell, 1), last = std::min(lastCell, NoCells);
    // Each pass settles at least one more cell of every column from the
    // bottom up; a column is never taller than the cells it holds.
    for (int pass = 0; pass <= last - first + 1; ++pass) {
        bool moved = false;
        for (int c = first; c <= last; ++c)
            for (int m = 1; m <= 4; ++m) {
                const int bottom = cellCornerTable(m)[c], top = cellCornerTable(m + 4)[c];
                if (!isPoint(bottom) || !isPoint(top) || !(PointZ[top] < PointZ[bottom])) continue;
                // This point may be the bottom of the cell above, so heights 2.0, 1.5, 1.8 up a
                // column end as 2.0 throughout, one pass later if the upper cell has the lower
                // number.
                PointZ[top] = PointZ[bottom];
                moved = true;
                ++raises;
            }
        if (!moved) break;
    }
    return raises;
}

bool separateFacesOnForeignCorners(int firstCell, int lastCell, int firstFace) {
    markGridChanged();
    const int first = std::max(firstCell, 1), last = std::min(lastCell, NoCells);
    for (int c = first; c <= last; ++c)
        for (int side = SideS; side <= SideT; ++side) {
            const int f = facesOnSide(side)[c];
            if (f < 1 || f > NoSurfaces || faceOnOwnCorners(c, f)) continue;
            if (Fcell1[f] == c) Fcell1[f] = 0;
            if (Fcell2[f] == c) Fcell2[f] = 0;
            int& across = neighboursOnSide(side)[c];
            if (isCell(across) && neighboursOnSide(oppositeSide(side))[across] == c)
                neighboursOnSide(oppositeSide(side))[across] = 0;
            across = 0;
            facesOnSide(side)[c] = 0;
            if (sideWithoutArea(c, side)) continue;
            // With MaxFlater at 100 the highest number given is 98. Returning here leaves this
            // side without a face and skips the removal below.
            if (NoSurfaces + 1 >= MaxFlater - 1) return false;
            const int own = ++NoSurfaces;
            Fcell1[own] = cellIsFirstOfFace(side) ? c : 0;
            Fcell2[own] = cellIsFirstOfFace(side) ? 0 : c;
            for (int slot = 0; slot < 4; ++slot) pointsOfFaces(slot)[own] = cellCornerTable(FaceCornerLayout[side][slot])[c];
            facesOnSide(side)[c] = own;
        }
    // Counting down, the last face moved into f has already been checked and kept; counting up
    // would pass over it.
    for (int f = NoSurfaces; f >= std::max(firstFace, 1); --f)
        if (Fcell1[f] == 0 && Fcell2[f] == 0) removeFace(f);
    return true;
}
