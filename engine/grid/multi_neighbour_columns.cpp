#include "engine/grid/multi_neighbour_columns.h"

#include <algorithm>

#include "engine/grid/cell_creation.h"
#include "engine/grid/depth_law_columns.h"
#include "engine/grid/fixed_level_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/layer_counts.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// Keeps the divisions of the corner law defined; fractions this close to 0 or
// 1 are the bed or the water surface.
constexpr double LayerGuard = 1e-10;
constexpr double FullFraction = 0.99999;

bool arraysExist() {
    return zval && xval && yval && ant && antlin && cellijk && OutblockMask && PointMinCells && PointMaxCells &&
           Csurfe && Fcell1 && PointX && CmultiCountE && CmultiCountW && CmultiCountN && CmultiCountS &&
           CmultiCellE && CmultiCellW && CmultiCellN && CmultiCellS && FaceMultiLinked;
}

struct SideColumn {
    int code;
    int di, dj;
};
constexpr SideColumn SideColumns[4] = {{SideS, 0, -1}, {SideE, 1, 0}, {SideN, 0, 1}, {SideW, -1, 0}};

// The cell count of the neighbour column on `side` of column (i, j) within
// the block; 0 across the block edge.
int neighbourCount(const GridBlock& b, const SideColumn& s, int i, int j) {
    return atBlockEdge(b, s.code, i, j) ? 0 : ant[i + s.di][j + s.dj];
}

// Level counts and cell counts of a bed block, and the smallest and largest
// cell counts of the block's columns around each of its points.
void countCells(const GridBlock& b, NotedPoints& capped) {
    depthLawLevels(b, capped);
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            int c = std::min(mostCornerLevels(i, j) - 1, znumber - 1);
            if (OutblockMask[i][j] == 1) c = 0;
            ant[i][j] = std::max(c, 0);
        }
    // Columns of other blocks are not joined to this one, so only the block's
    // own columns shape the layers at its points.
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) {
            int lo = 0, hi = 0;
            for (int ci = i; ci <= i + 1; ++ci)
                for (int cj = j; cj <= j + 1; ++cj) {
                    if (ci < b.ifirst || ci > b.ilast || cj < b.jfirst || cj > b.jlast) continue;
                    const int c = ant[ci][cj];
                    if (c <= 0) continue;
                    lo = lo == 0 ? c : std::min(lo, c);
                    hi = std::max(hi, c);
                }
            PointMinCells[i][j] = lo;
            PointMaxCells[i][j] = hi;
        }
}

// Rows from jfirst up, i ascending; a column of c cells takes the slots
// 2..c+1, numbered from its bottom cell up.
void numberCells(const GridBlock& b, bool bedBlock) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            if (!bedBlock) ant[i][j] = 0;
            const int c = ant[i][j];
            zval[i][j][0] = c > 0 ? NoCells + 1 : 0;
            for (int k = 2; k <= c + 1; ++k) cellijk[i][j][k] = ++NoCells;
        }
}

// Neighbours and the faces taken over from the cells made before: the s and w
// neighbours' faces where the two cells lie side by side (same heights below
// the top of the shorter column), and the face of the cell below.
void setNeighboursAndFaces(const GridBlock& b, int i, int j, int k, int c) {
    for (int side = 0; side <= SideT; ++side) PendSurf[side] = 0;
    for (const SideColumn& s : SideColumns) {
        const int other = neighbourCount(b, s, i, j);
        PendCell[s.code] = other > 0 ? cellijk[i + s.di][j + s.dj][std::min(k, other + 1)] : 0;
        if (s.code != SideS && s.code != SideW) continue;
        const int n = PendCell[s.code];
        if (n <= 0) continue;
        const bool beside = c == other || (c < other && k != c + 1) || (c > other && k <= other);
        if (!beside) continue;
        const int f = s.code == SideS ? Csurfn[n] : Csurfe[n];
        if (f >= 1 && f <= NoSurfaces) PendSurf[s.code] = f;
    }
    PendCell[SideB] = cellijk[i][j][k - 1];
    PendCell[SideT] = cellijk[i][j][k + 1];
    if (PendCell[SideB] > 0) {
        const int f = Csurft[PendCell[SideB]];
        if (f >= 1 && f <= NoSurfaces) PendSurf[SideB] = f;
    }
}

int makeCells(const GridBlock& b) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            const int c = ant[i][j];
            if (c <= 0) continue;
            loadColumnCornerPositions(i, j);
            for (int k = 2; k <= c + 1; ++k) {
                for (int m = 1; m <= 4; ++m) {
                    const int pi = i + ColumnCornerDi[m], pj = j + ColumnCornerDj[m];
                    const double bed = zval[pi][pj][1], water = zval[pi][pj][znumber];
                    const int a = antlin[pi][pj], lo = PointMinCells[pi][pj], hi = PointMaxCells[pi][pj];
                    const double fb = multiNeighbourCornerFraction(a, lo, hi, c, k, false);
                    const double ft = multiNeighbourCornerFraction(a, lo, hi, c, k, true);
                    PendZ[m] = (1 - fb) * bed + fb * water;
                    PendZ[m + 4] = (1 - ft) * bed + ft * water;
                }
                setNeighboursAndFaces(b, i, j, k, c);
                if (const int result = createCell(cellijk[i][j][k]); result != CellMade) return result;
            }
        }
    return CellMade;
}

// The lists of one side of top cell T against a taller neighbour column.
struct ListSide {
    int code;
    int* count;
    int** cells;
    int* listedFace;   // the listed cells' faces towards T
    bool tFirstOfListedFace;
    int* ownFace;      // T's face on this side
};

void listTallerNeighbours(const GridBlock& b) {
    const ListSide sides[4] = {{SideS, CmultiCountS, CmultiCellS, Csurfn, false, Csurfs},
                               {SideE, CmultiCountE, CmultiCellE, Csurfw, true, Csurfe},
                               {SideN, CmultiCountN, CmultiCellN, Csurfs, true, Csurfn},
                               {SideW, CmultiCountW, CmultiCellW, Csurfe, false, Csurfw}};
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            const int c = ant[i][j];
            if (c <= 0) continue;
            const int t = cellijk[i][j][c + 1];
            for (int s = 0; s < 4; ++s) {
                const SideColumn& column = SideColumns[s];
                const ListSide& list = sides[s];
                const int other = neighbourCount(b, column, i, j);
                if (other <= c || list.cells[t] == nullptr) continue;
                const int count = other - c + 1;
                list.count[t] = count;
                for (int e = 0; e < count; ++e) {
                    const int n = cellijk[i + column.di][j + column.dj][c + 1 + e];
                    list.cells[t][e] = n;
                    const int f = list.listedFace[n];
                    if (f < 1 || f > NoSurfaces) continue;
                    (list.tFirstOfListedFace ? Fcell1 : Fcell2)[f] = t;
                }
                // T's own face takes the middle of the list as its other cell;
                // the assemblies go through the list instead of this face.
                const int own = list.ownFace[t];
                if (own < 1 || own > NoSurfaces) continue;
                (list.tFirstOfListedFace ? Fcell2 : Fcell1)[own] = list.cells[t][count / 2];
                FaceMultiLinked[own] = 1;
            }
        }
}

}  // namespace

double multiNeighbourCornerFraction(int levels, int lo, int hi, int c, int k, bool top) {
    const int t = k - 2;
    double f;
    if (levels <= 1 || (top && k == c + 1))
        f = 1.0;
    else if (k > lo && c > lo)
        f = 1.0 - static_cast<double>(hi - k + (top ? 1 : 2)) / (static_cast<double>(hi - lo + 1) * lo);
    else
        f = (t + (top ? 1 : 0)) / (lo + LayerGuard);
    if (f > FullFraction) f = 1.0;
    if (f < LayerGuard) f = 0.0;
    return f;
}

int buildMultiNeighbourColumns() {
    if (!arraysExist()) {
        zlogTry("Error in grid generation: the arrays of the multi-neighbour grid (F 137) do not exist\n");
        return CellRequestInvalid;
    }
    NotedPoints capped;
    for (int number = 1; number <= std::min(NoBlocks, MaxBlocks); ++number) {
        GridBlock& b = Blocks[number];
        if (b.auxKind == 1) continue;
        if (!openColumnBlock(b, number)) continue;
        const bool bedBlock = b.bedFromGeodata == 1;
        if (bedBlock) countCells(b, capped);
        numberCells(b, bedBlock);
        if (const int made = makeCells(b); made != CellMade) return made;
        joinCoincidentCorners(b.cellstart, b.firstsurface, b.firstpoint);
        closeColumnBlock(b);
    }
    reportCappedLevels(capped);
    for (int number = 1; number <= std::min(NoBlocks, MaxBlocks); ++number) {
        const GridBlock& b = Blocks[number];
        if (b.auxKind == 1 || b.cellend < b.cellstart) continue;
        listTallerNeighbours(b);
    }
    return 0;
}
