#include "engine/grid/column_layering.h"

#include "engine/setup/checked_int.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/setup/zidido_log.h"
#include "engine/state/arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"

int* Cmark = nullptr;

namespace {

// The block behind Cmark: owned here, not by the engine's array registry, so
// that it never outlives or is outlived by the pointer.
void* cmarkBlock = nullptr;
long long cmarkEntries = 0;

bool onGrid(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

double depthAt(int i, int j) { return zval[i][j][znumber] - zval[i][j][1]; }

// Sum of the corner depths of column (i, j).
double cornerDepthSum(int i, int j) {
    return depthAt(i - 1, j - 1) + depthAt(i, j - 1) + depthAt(i, j) + depthAt(i - 1, j);
}

bool isCell(int c) { return c >= 1 && c < MaxCeller; }

// Appends one listed cell; false when the list is full.
bool appendListed(int cell, int face, int block) {
    if (ListedCell == nullptr || NoListedCells + 1 >= F65_4) return false;
    ++NoListedCells;
    ListedCell[NoListedCells] = cell;
    ListedFace[NoListedCells] = face;
    ListedBlock[NoListedCells] = block;
    return true;
}

template <class T>
void clearPlane(T** table, int iLast, int jLast) {
    if (table == nullptr) return;
    for (int i = 0; i <= iLast; ++i)
        for (int j = 0; j <= jLast; ++j) table[i][j] = 0;
}

template <class T>
void clearEntries(T* table, int count) {
    if (table == nullptr) return;
    std::fill(table, table + count, T{});
}

}  // namespace

bool ensureCmark() {
    const long long entries = std::max(MaxCeller, 1);
    if (cmarkBlock != nullptr && cmarkEntries == entries) {
        Cmark = static_cast<int*>(cmarkBlock);
        return true;
    }
    std::free(cmarkBlock);
    cmarkBlock = obtainBlock(static_cast<std::size_t>(entries), sizeof(int));
    cmarkEntries = cmarkBlock ? entries : 0;
    Cmark = static_cast<int*>(cmarkBlock);
    return Cmark != nullptr;
}

void computeF94() {
    // Both depths are computed: values given on F 94 other than the
    // defaults (-0.001 and 0.01) are not used, which the log says.
    const double given = F94, given2 = F94_2;
    double largest = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.noColumns != 0) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j)
                if (onGrid(i, j)) largest = std::max(largest, ColumnArea[i][j]);
    }
    F94_2 = 0.1 * std::sqrt(largest);
    F94 = 0.05 * F94_2;
    if (F1 == 'D') zlog("Computed F 94 parameters to %lf %lf\n", F94, F94_2);
    if (given != -0.001 || given2 != 0.01)
        zlogOnce("F94-computed",
                 "Note: F 94 %g %g is not used: a negative value 1 lets the grid generation compute both depths, %g "
                 "and %g m here\n\n",
                 given, given2, F94, F94_2);
}

namespace {

// Levels of the depth law at a point of depth d.
int levelsOfDepth(double d, double scale, int spare) {
    if (d < F94) return 1;
    if (d < F94_2) return 2;
    // A negative product (a negative F94_2) would make the power undefined;
    // such a point gets the fewest levels of the law. A depth that is not a
    // number (levels the readers should have refused) likewise gets the
    // fewest levels.
    const double share = std::pow(std::max(d * scale, 0.0), F87) * spare;
    int levels = 0;
    if (!intFromDouble(std::min(share, static_cast<double>(spare)), levels)) levels = 0;
    return 2 + levels;
}

}  // namespace

void layersPerColumn(int ifirst, int ilast, int jfirst, int jlast, double scale) {
    const int spare = std::max(znumber - 2, 0);
    for (int j = jfirst - 1; j <= jlast; ++j)
        for (int i = ifirst - 1; i <= ilast; ++i) {
            if (!onGrid(i, j)) continue;
            for (int k = 1; k <= znumber; ++k) cellijk[i][j][k] = 0;
            const double d = depthAt(i, j);
            // A point whose depth settles on a threshold of the law would
            // otherwise change its count at every regeneration (a bank point
            // at the depth limit F94_2 went from 2 to 8 levels and back, and
            // the flow never settled).
            antlin[i][j] = keptLevelCount(i, j, d, levelsOfDepth(d, scale, spare),
                                          [&](double depth) { return levelsOfDepth(depth, scale, spare); });
        }
}

void columnCellCount(int ifirst, int ilast, int jfirst, int jlast) {
    for (int j = jfirst; j <= jlast; ++j)
        for (int i = ifirst; i <= ilast; ++i) {
            if (!onGrid(i, j) || !onGrid(i - 1, j - 1)) continue;
            const int most = std::max({antlin[i - 1][j - 1], antlin[i][j - 1], antlin[i][j], antlin[i - 1][j]});
            ant[i][j] = std::max(most - 1, 0);
            if (F64 == 13 && oldbottomcell[i][j] == 0 && F162 > 0.25 * cornerDepthSum(i, j)) ant[i][j] = 0;
            if (OutblockMask[i][j] == 1) ant[i][j] = 0;
        }
}

void resetGridArrays2() {
    // The bottom cells of the grid about to be replaced.
    for (int i = 0; i <= G1; ++i)
        for (int j = 0; j <= G1_2; ++j)
            oldbottomcell[i][j] = bottomcell ? bottomcell[i][j] : storedCellIndex(zval[i][j][0]);

    NoPoints = NoCells = NoSurfaces = 0;
    SaveOldColumns = 1;
    InterpolationPending = 1;

    const int iLast = G1 + 1, jLast = G1_2 + 1;
    clearPlane(antlin, iLast, jLast);
    clearPlane(LayerLevels, iLast, jLast);
    clearPlane(ant, iLast, jLast);
    clearPlane(LayerCells, iLast, jLast);
    clearPlane(FirstPointAt, iLast, jLast);
    clearPlane(bottomcell, iLast, jLast);
    clearPlane(FirstFaceI, iLast, jLast);
    clearPlane(FirstFaceJ, iLast, jLast);
    clearPlane(FirstFaceK, iLast, jLast);
    for (int i = 0; i <= iLast; ++i)
        for (int j = 0; j <= jLast; ++j)
            for (int k = 0; k <= znumber + 1; ++k) cellijk[i][j][k] = 0;

    if (LayerTop != nullptr && (F488 == 1 || F488 == 2))
        for (int i = 0; i <= iLast; ++i)
            for (int j = 0; j <= jLast; ++j) {
                const double water = zval[i][j][znumber];
                LayerTop[i][j] = F488 == 1 ? std::min(water, zval[i][j][1] + F509) : water;
            }

    if (SurfacePairs != nullptr)
        for (int p = 0; p < F65_5; ++p) SurfacePairs[p][0] = SurfacePairs[p][1] = 0;

    ensureCmark();
    for (int* table : {Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft, Ccells, Ccelle, Ccelln, Ccellw, Ccellb, Ccellt,
                       Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8, Cmark, Cdeadend,
                       Ctrekant, C2Dcell})
        clearEntries(table, MaxCeller);
    if (F137 > 0) {
        for (int* table : {CmultiCountE, CmultiCountW, CmultiCountN, CmultiCountS}) clearEntries(table, MaxCeller);
        for (int** lists : {CmultiCellE, CmultiCellW, CmultiCellN, CmultiCellS}) {
            if (lists == nullptr) continue;
            for (int c = 0; c < MaxCeller; ++c) clearEntries(lists[c], znumber);
        }
    }
    for (int* table : {Fcell1, Fcell2, FfarCell1, FfarCell2, Ftype1, Ftype2, FaceMultiLinked})
        clearEntries(table, MaxFlater);

    for (int i = 0; i <= G1; ++i)
        for (int j = 0; j <= G1_2; ++j) zval[i][j][0] = 0;
}

int listBoundaryCells() {
    NoListedCells = 0;
    if (!ensureCmark()) {
        zlogTry("Error in grid generation: no memory for the cell marks of nested blocks\n");
        return CellMarksMissing;
    }
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.level <= 0) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                if (!onGrid(i, j)) continue;
                int c = static_cast<int>(zval[i][j][0]);
                for (int steps = 0; isCell(c) && steps < MaxCeller; ++steps, c = Ccellt[c]) {
                    Cmark[c] = 2;
                    // The refined block of F 130 is joined to the coarse grid
                    // around it face by face, or meets the bank: its edge
                    // faces take no flow from donor cells, which would count
                    // the joined flow twice and push water through the bank.
                    if (block.level == 2) continue;
                    const struct {
                        bool listed;
                        int face;
                    } sides[] = {
                        {Ccelle[c] == 0 && i == block.ilast && F280 != 3, Csurfe[c]},
                        {Ccells[c] == 0 && j == block.jfirst && F280 != 3, Csurfs[c]},
                        {Ccellw[c] == 0 && i == block.ifirst, Csurfw[c]},
                        {Ccelln[c] == 0 && j == block.jlast && F280 != 3, Csurfn[c]},
                        {Ccellt[c] == 0 && F241 == 1, Csurft[c]},
                    };
                    for (const auto& side : sides) {
                        if (!side.listed) continue;
                        if (!appendListed(c, side.face, b)) {
                            zlogTry("Error, increase 4th integer on F 65 data set, now at: %d\n", F65_4);
                            return ListedCellsFull;
                        }
                    }
                }
            }
    }
    return 0;
}

void pairCellTypes() {
    if (F235 < 1 || F235 > 30) return;
    // Cell 0 (a missing neighbour) has code 0 and is never recoded.
    auto t = [](int c) { return c > 0 ? Ctrekant[c] : 0; };
    auto set = [](int c, int code) {
        if (c > 0) Ctrekant[c] = code;
    };
    for (int c = 1; c <= NoCells && c < MaxCeller; ++c) {
        if (t(c) == 1) {
            const int e = Ccelle[c], n = Ccelln[c];
            if (t(e) == 2 && t(n) == 4) {
                set(c, 13), set(e, 14), set(n, 24);
            } else if (t(e) == 2) {
                set(c, 5), set(e, 6);
            }
            if (t(n) == 4) {
                const int ne = n > 0 ? Ccelle[n] : 0;
                if (t(ne) == 3)
                    set(c, 23), set(n, 22), set(ne, 21);
                else
                    set(c, 12), set(n, 11);
            }
        }
        if (t(c) == 3) {
            const int s = Ccells[c], w = Ccellw[c];
            if (t(s) == 2) {
                const int sw = s > 0 ? Ccellw[s] : 0;
                if (t(w) == 4)
                    set(c, 19), set(s, 18), set(w, 20);
                else if (t(sw) == 1)
                    set(c, 17), set(s, 16), set(sw, 15);
                else
                    set(c, 8), set(s, 7);
            }
            if (t(w) == 4) set(c, 9), set(w, 10);
        }
    }
}

double layeringDepthScale(double held, double largest) {
    if (!(held > 0.0) || largest > held || largest < (1.0 - DepthScaleBand) * held) return largest;
    return held;
}
