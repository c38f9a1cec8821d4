#pragma once
// The per-side tables of a cell reached by side code (1 s, 2 e, 3 n, 4 w,
// 5 b, 6 t): its face and its neighbour on each side.
#include <algorithm>

#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

inline int* facesOnSide(int side) {
    switch (side) {
        case SideS: return Csurfs;
        case SideE: return Csurfe;
        case SideN: return Csurfn;
        case SideW: return Csurfw;
        case SideB: return Csurfb;
        default: return Csurft;
    }
}

inline int* neighboursOnSide(int side) {
    switch (side) {
        case SideS: return Ccells;
        case SideE: return Ccelle;
        case SideN: return Ccelln;
        case SideW: return Ccellw;
        case SideB: return Ccellb;
        default: return Ccellt;
    }
}

// The points of every face by slot 0 to 3.
inline int* pointsOfFaces(int slot) {
    int* const table[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
    return table[slot];
}

// True when cell t lists cell c among its multi-neighbour cells on `side`
// (F 137; only the four horizontal sides have lists).
inline bool listsNeighbour(int t, int side, int c) {
    int* count = nullptr;
    int** cells = nullptr;
    switch (side) {
        case SideS: count = CmultiCountS; cells = CmultiCellS; break;
        case SideE: count = CmultiCountE; cells = CmultiCellE; break;
        case SideN: count = CmultiCountN; cells = CmultiCellN; break;
        case SideW: count = CmultiCountW; cells = CmultiCellW; break;
        default: return false;
    }
    if (F137 <= 0 || !count || !cells || t < 1 || t > NoCells || !cells[t]) return false;
    const int n = std::min(count[t], znumber);
    for (int k = 0; k < n; ++k)
        if (cells[t][k] == c) return true;
    return false;
}

// The side on which cell t lists cell c, 0 when it lists it on none.
inline int listedNeighbourSide(int t, int c) {
    for (int side = SideS; side <= SideW; ++side)
        if (listsNeighbour(t, side, c)) return side;
    return 0;
}
