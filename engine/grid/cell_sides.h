#pragma once
// The per-side tables of a cell reached by side code (1 s, 2 e, 3 n, 4 w,
// 5 b, 6 t): its face and its neighbour on each side.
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
