#pragma once
// Checked reads of cells, faces and columns for the monitoring and check
// writers. A cell or face outside the grid, or an array the case does not
// have, reads as 0; a column walk follows Ccellt or Ccellb for at most
// znumber + 1 steps, so a broken link never makes it run on.
#include "engine/output/output_letters.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

inline bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }

// a[c] for a cell c, 0 otherwise.
inline double cellAt(const double* a, int c) { return a && isCell(c) ? a[c] : 0.0; }
// a[f] for a face f, 0 otherwise.
inline double faceAt(const double* a, int f) { return a && isFace(f) ? a[f] : 0.0; }
// The neighbour of c in `table` (Ccellt, Ccelle, ...), 0 for none.
inline int neighbourOf(const int* table, int c) {
    if (!table || !isCell(c)) return 0;
    const int n = table[c];
    return isCell(n) ? n : 0;
}

// The last cell reached from c through `table` (Ccellt: the top of its
// column, Ccellb: the bottom), at most znumber + 1 steps.
inline int columnEnd(const int* table, int c) {
    for (int step = 0; step <= znumber; ++step) {
        const int next = neighbourOf(table, c);
        if (next == 0) break;
        c = next;
    }
    return c;
}

// Calls visit(cell) for c and the cells after it through `table`, at most
// znumber + 1 cells.
template <class Visit>
void walkColumn(const int* table, int c, Visit visit) {
    for (int step = 0; step <= znumber && isCell(c); ++step) {
        visit(c);
        c = neighbourOf(table, c);
    }
}

// A bottom cell: a cell without a cell below it.
inline bool isBottomCell(int c) { return isCell(c) && Ccellb && Ccellb[c] == 0; }
inline bool isTopCell(int c) { return isCell(c) && Ccellt && Ccellt[c] == 0; }

// Σ Ckdist (half the column height) from c through `table`.
inline double halfColumnHeight(const int* table, int c) {
    double sum = 0.0;
    walkColumn(table, c, [&](int cell) { sum += cellAt(Ckdist, cell); });
    return sum;
}
