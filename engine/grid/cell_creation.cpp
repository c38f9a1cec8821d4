#include "engine/grid/cell_creation.h"

#include <algorithm>
#include <cmath>

#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/state/grid_generation.h"

const int FaceCornerLayout[7][4] = {
    {0, 0, 0, 0},
    {1, 5, 6, 2},  // s
    {2, 3, 7, 6},  // e
    {4, 8, 7, 3},  // n
    {1, 4, 8, 5},  // w
    {1, 2, 3, 4},  // b
    {5, 6, 7, 8},  // t
};

double PendX[9];
double PendY[9];
double PendZ[9];
int PendCell[7];
int PendSurf[7];

namespace {

// A new face of createCell numbers its new points in increasing corner
// number; these are the slots of FaceCornerLayout in that order.
constexpr int CornerOrderSlots[7][4] = {
    {0, 0, 0, 0},
    {0, 3, 1, 2},  // s: corners 1, 2, 5, 6
    {0, 1, 3, 2},  // e: 2, 3, 6, 7
    {3, 0, 2, 1},  // n: 3, 4, 7, 8
    {0, 1, 3, 2},  // w: 1, 4, 5, 8
    {0, 1, 2, 3},  // b
    {0, 1, 2, 3},  // t
};
constexpr int SlotOrderSlots[4] = {0, 1, 2, 3};

// Zero-height test of a vertical cell edge (metres).
constexpr double CollapseHeight = 1e-8;

// Room that one cell may need.
constexpr int FacesPerCell = 6;
constexpr int PointsPerCell = 8;

const char* const SideNames[7] = {"", "south", "east", "north", "west", "bottom", "top"};

int* faceOfSide(int side) {
    int* const table[7] = {nullptr, Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft};
    return table[side];
}

int* neighbourOfSide(int side) {
    int* const table[7] = {nullptr, Ccells, Ccelle, Ccelln, Ccellw, Ccellb, Ccellt};
    return table[side];
}

int* facePointSlot(int slot) {
    int* const table[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
    return table[slot];
}

int* cellCorner(int corner) {
    int* const table[9] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    return table[corner];
}

// The cell is Fcell1 of the faces on these sides.
bool cellIsFirstOfSide(int side) { return side == SideE || side == SideN || side == SideT; }

// The local corner points of the cell being made; 0 = not known yet.
using Corners = int[9];

// Checks what the cell would write before anything is written. CellMade when
// the cell may be made.
int checkRequest(int n) {
    if (n < 1) {
        zlogTry("Error in grid generation: %d is not a cell number\n", n);
        return CellRequestInvalid;
    }
    for (int side = SideS; side <= SideT; ++side) {
        const int f = PendSurf[side];
        if (f > NoSurfaces) {
            zlogTry("Error in grid generation: cell %d cannot take over face %d on its %s side, only %d faces exist\n",
                    n, f, SideNames[side], NoSurfaces);
            return CellRequestInvalid;
        }
    }
    // Every count stays below its capacity minus 1, as the grid generators
    // keep them, whatever the cell needs.
    if (NoPoints + PointsPerCell >= MaxPoints - 1 || NoSurfaces + FacesPerCell >= MaxFlater - 1 ||
        n >= MaxCeller - 1)
        return reportUnstructuredCapacity();
    return CellMade;
}

// Corners known from the faces the cell takes over; a corner shared by several
// of them takes the value of the last one in side order.
void takeOverFacePoints(Corners c) {
    for (int side = SideS; side <= SideT; ++side) {
        const int f = PendSurf[side];
        if (f <= 0) continue;
        for (int slot = 0; slot < 4; ++slot) c[FaceCornerLayout[side][slot]] = facePointSlot(slot)[f];
    }
}

// A top corner at the height of its known bottom corner is the same point (a
// wedge with a collapsed vertical edge there).
void collapseKnownEdges(Corners c) {
    for (int m = 1; m <= 4; ++m)
        if (c[m] != 0 && PendZ[m + 4] - PendZ[m] < CollapseHeight) c[m + 4] = c[m];
}

// Appends a face on `side` of cell n. Its corners are visited in the order
// `slots` gives; a corner not known yet gets a new point there.
int makeFace(int n, int side, Corners c, const int* slots) {
    markGridChanged();
    const int f = ++NoSurfaces;
    Fcell1[f] = cellIsFirstOfSide(side) ? n : 0;
    Fcell2[f] = cellIsFirstOfSide(side) ? 0 : n;
    faceOfSide(side)[n] = f;
    for (int v = 0; v < 4; ++v) {
        const int slot = slots[v];
        const int corner = FaceCornerLayout[side][slot];
        if (c[corner] == 0) {
            const int p = ++NoPoints;
            PointX[p] = PendX[corner];
            PointY[p] = PendY[corner];
            PointZ[p] = PendZ[corner];
            c[corner] = p;
        }
        facePointSlot(slot)[f] = c[corner];
    }
    return f;
}

void takeOverFace(int n, int side, int f) {
    markGridChanged();
    faceOfSide(side)[n] = f;
    if (Fcell1[f] == 0)
        Fcell1[f] = n;
    else
        Fcell2[f] = n;
}

void finishCell(int n, const Corners c) {
    for (int corner = 1; corner <= 8; ++corner) cellCorner(corner)[n] = c[corner];
    for (int side = SideS; side <= SideT; ++side) neighbourOfSide(side)[n] = PendCell[side];
}

// The first cell at level k or above of column (i, j); 0 when there is none.
int firstCellFrom(int i, int j, int k) {
    for (int kk = k; kk <= znumber; ++kk)
        if (cellijk[i][j][kk] != 0) return cellijk[i][j][kk];
    return 0;
}

// A bottom corner m shared with a neighbouring column's point p at the same
// height: both the bottom and the top corner become p.
void shareLevelPoint(Corners c, int m, int p) {
    if (c[m] != 0 || p <= 0) return;
    if (PointZ[p] - PendZ[m] < CollapseHeight) c[m] = c[m + 4] = p;
}

}  // namespace

int reportUnstructuredCapacity() {
    if (!zlogTry("Error: Unstructured arrays are too small. Increase with the F 65 data set.\n"
                 "NoPoints=%d, MaxPoints=%d, NoSurface=%d, MaxFlater=%d, NoCells=%d, MaxCeller=%d\n",
                 NoPoints, MaxPoints, NoSurfaces, MaxFlater, NoCells, MaxCeller))
        setStatusText(CannotOpenZidido);
    return -std::max({NoCells, NoSurfaces, NoPoints, 1});
}

int createCell(int n) {
    if (const int refused = checkRequest(n); refused != CellMade) return refused;
    Corners c = {};
    takeOverFacePoints(c);
    if (F299 > 0) collapseKnownEdges(c);
    for (int side = SideS; side <= SideT; ++side) {
        if (PendSurf[side] > 0)
            takeOverFace(n, side, PendSurf[side]);
        else
            makeFace(n, side, c, CornerOrderSlots[side]);
    }
    finishCell(n, c);
    return CellMade;
}

int createCellAt(int n, int i, int j, int k) {
    markGridChanged();
    if (i < 1 || i > G1 + 1 || j < 1 || j > G1_2 + 1 || k < 1 || k > znumber) {
        zlogTry("Error in grid generation: cell %d cannot be made at level %d of column (%d, %d)\n", n, k, i, j);
        return CellRequestInvalid;
    }
    if (const int refused = checkRequest(n); refused != CellMade) return refused;
    Corners c = {};
    takeOverFacePoints(c);
    if (F299 > 0) collapseKnownEdges(c);

    // A neighbour column whose cells start one level higher: its cell at level
    // k+1 stands on the top corners of this cell, where its bottom corners lie
    // at this cell's top levels. A shallow neighbour whose lowest cell stands
    // on its own bed below them keeps its points: taking them would fold this
    // cell and pull that bed up to the water.
    const auto atTopLevel = [](int corner, int p) { return p > 0 && std::abs(PointZ[p] - PendZ[corner]) < CollapseHeight; };
    if (PendSurf[SideW] <= 0 && k < znumber) {
        const int e = cellijk[i - 1][j][k + 1];
        if (e != 0 && c[5] == 0 && c[8] == 0 && atTopLevel(5, Cpoint2[e]) && atTopLevel(8, Cpoint3[e])) {
            c[5] = Cpoint2[e];
            c[8] = Cpoint3[e];
        }
    }
    if (PendSurf[SideS] <= 0 && k < znumber) {
        const int e = cellijk[i][j - 1][k + 1];
        if (e != 0 && c[5] == 0 && c[6] == 0 && atTopLevel(5, Cpoint4[e]) && atTopLevel(6, Cpoint3[e])) {
            c[5] = Cpoint4[e];
            c[6] = Cpoint3[e];
        }
    }

    if (F64 == 2) {
        if (PendSurf[SideS] <= 0) {
            if (const int e = firstCellFrom(i, j - 1, k); e != 0) {
                shareLevelPoint(c, 1, Cpoint4[e]);
                shareLevelPoint(c, 2, Cpoint3[e]);
            }
        }
        if (PendSurf[SideW] <= 0) {
            if (const int e = firstCellFrom(i - 1, j, k); e != 0) {
                shareLevelPoint(c, 1, Cpoint2[e]);
                shareLevelPoint(c, 4, Cpoint3[e]);
            }
        }
        if (cellijk[i][j][k - 1] == 0) {
            PendSurf[SideB] = makeFace(n, SideB, c, SlotOrderSlots);
            for (int m = 1; m <= 4; ++m)
                if (PendZ[m + 4] - PendZ[m] < CollapseHeight) c[m + 4] = c[m];
        }
    }

    for (int side = SideS; side <= SideT; ++side) {
        const int f = PendSurf[side];
        if (f <= 0) {
            makeFace(n, side, c, SlotOrderSlots);
        } else if (side == SideB) {
            Csurfb[n] = f;
            Fcell2[f] = n;
        } else if (side == SideT) {
            Csurft[n] = f;
            Fcell1[f] = n;
        } else {
            takeOverFace(n, side, f);
        }
    }
    finishCell(n, c);
    return CellMade;
}
