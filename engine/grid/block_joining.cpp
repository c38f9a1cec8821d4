#include "engine/grid/block_joining.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/grid/cell_creation.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/state/grid_generation.h"

namespace {

// Joins refused for a full pair table since the table last had room; the
// message goes out with the first of them only.
int refusedPairs = 0;

// Fluxes whose total is smaller than this carry nothing to balance.
constexpr double NoFlux = 1e-20;

int* faceOfSide(int side) {
    int* const table[5] = {nullptr, Csurfs, Csurfe, Csurfn, Csurfw};
    return table[side];
}

int* neighbourOfSide(int side) {
    int* const table[5] = {nullptr, Ccells, Ccelle, Ccelln, Ccellw};
    return table[side];
}

// The two bottom corners of a side, in the order the join compares them.
void sidePoints(int cell, int side, int& p1, int& p2) {
    switch (side) {
        case SideS: p1 = Cpoint1[cell]; p2 = Cpoint2[cell]; break;
        case SideE: p1 = Cpoint2[cell]; p2 = Cpoint3[cell]; break;
        case SideN: p1 = Cpoint3[cell]; p2 = Cpoint4[cell]; break;
        default:    p1 = Cpoint4[cell]; p2 = Cpoint1[cell]; break;
    }
}

// The cell is Fcell1 of its faces on these sides.
bool cellIsFirstOfSide(int side) { return side == SideE || side == SideN; }

bool isCell(int c) { return c >= 1 && c < MaxCeller; }
bool isPoint(int p) { return p >= 1 && p <= NoPoints && p < MaxPoints; }

// Links A (side sA) and B (side sB): neighbour entries and both faces.
void link(int a, int sA, int b, int sB) {
    markGridChanged();
    neighbourOfSide(sB)[b] = a;
    neighbourOfSide(sA)[a] = b;
    if (const int fB = faceOfSide(sB)[b]; fB != 0) {
        Fcell1[fB] = cellIsFirstOfSide(sB) ? b : a;
        Fcell2[fB] = cellIsFirstOfSide(sB) ? a : b;
    }
    if (const int fA = faceOfSide(sA)[a]; fA != 0) {
        Fcell1[fA] = cellIsFirstOfSide(sA) ? a : b;
        Fcell2[fA] = cellIsFirstOfSide(sA) ? b : a;
    }
}

// Undoes the link of `cell` on `side` to `other`: its neighbour entry and the
// entry of its face that held the other cell.
void unlink(int cell, int side, int other) {
    markGridChanged();
    neighbourOfSide(side)[cell] = 0;
    if (const int f = faceOfSide(side)[cell]; f != 0) {
        if (Fcell1[f] == other) Fcell1[f] = 0;
        if (Fcell2[f] == other) Fcell2[f] = 0;
    }
}

// Writes the pair of A and B as pair number `number`: the face of the cell on
// the w or s side of the interface first.
void storePair(int number, int a, int sA, int b, int sB) {
    const int fA = faceOfSide(sA)[a], fB = faceOfSide(sB)[b];
    const bool foundIsFirst = cellIsFirstOfSide(sB);
    SurfacePairs[number][0] = foundIsFirst ? fB : fA;
    SurfacePairs[number][1] = foundIsFirst ? fA : fB;
}

// Appends the pair of A and B; false when the table is full.
bool appendPair(int a, int sA, int b, int sB) {
    if (SurfacePairs == nullptr || NoSurfacePairs + 1 >= F65_5) {
        if (++refusedPairs == 1 && !zlogTry("Error, increase 5th integer on F 65 data set, now at: %d\n", F65_5))
            setStatusText(CannotOpenZidido);
        return false;
    }
    refusedPairs = 0;
    storePair(++NoSurfacePairs, a, sA, b, sB);
    return true;
}

// The bottom cell of the column of `cell`.
int bottomOfColumn(int cell) {
    for (int steps = 0; steps < MaxCeller && isCell(Ccellb[cell]); ++steps) cell = Ccellb[cell];
    return cell;
}

// Grid types whose neighbouring columns may hold different numbers of cells.
bool columnsMayDiffer() { return (F64 >= 8 && F64 <= 13) || (F64 >= 30 && F64 <= 40) || F64 > 99; }

// The first free side of a top cell other than `a` in FirstCell..LastCell
// whose corners coincide with pointA, pointB.
bool findMatchingSide(int pointA, int pointB, int a, int& found, int& foundSide) {
    const double xA = PointX[pointA], yA = PointY[pointA], xB = PointX[pointB], yB = PointY[pointB];
    const int first = std::max(FirstCell, 1), last = std::min(LastCell, MaxCeller - 1);
    for (int c = first; c <= last; ++c) {
        if (c == a || Ccellt[c] != 0) continue;
        for (int side = SideS; side <= SideW; ++side) {
            if (neighbourOfSide(side)[c] != 0) continue;
            int p1 = 0, p2 = 0;
            sidePoints(c, side, p1, p2);
            if (!isPoint(p1) || !isPoint(p2)) continue;
            if (pointsCoincide(xA, xB, PointX[p1], PointX[p2], yA, yB, PointY[p1], PointY[p2]) != 0) {
                found = c;
                foundSide = side;
                return true;
            }
        }
    }
    return false;
}

// A column line of the non-matching join: the cells of column `column` of
// `block`, joined on `side`, whose arc positions are taken along grid line
// `line`.
struct JoinLine {
    int block = 0;
    int column = 0;
    int line = 0;
    int side = 0;
};

bool joinLines(JoinLine& a, JoinLine& b) {
    if (NoBlocks < 2) return false;
    const GridBlock& one = Blocks[1];
    const GridBlock& two = Blocks[2];
    if (F348 == 1) {
        a = {1, one.ilast, one.ilast, SideE};
        b = {2, two.ifirst, two.ifirst - 1, SideW};
    } else {
        a = {2, two.ifirst, two.ifirst, SideE};
        b = {1, one.ilast, one.ilast - 1, SideW};
    }
    return true;
}

bool onGrid(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

// Arc position of each column edge middle along grid line `line`, for
// j = jfirst..jlast of the line's block (index j - jfirst).
std::vector<double> arcPositions(const JoinLine& l) {
    const GridBlock& block = Blocks[l.block];
    std::vector<double> s;
    double along = 0;
    for (int j = block.jfirst; j <= block.jlast; ++j) {
        double seg = 0;
        if (onGrid(l.line, j) && onGrid(l.line, j - 1))
            seg = std::hypot(xval[l.line][j] - xval[l.line][j - 1], yval[l.line][j] - yval[l.line][j - 1]);
        s.push_back(along + 0.5 * seg);
        along += seg;
    }
    return s;
}

// The cells of column (i, j) from the bottom cell upwards.
std::vector<int> columnCells(int i, int j) {
    std::vector<int> cells;
    if (!onGrid(i, j)) return cells;
    int c = static_cast<int>(zval[i][j][0]);
    while (isCell(c) && static_cast<int>(cells.size()) < MaxCeller) {
        cells.push_back(c);
        c = Ccellt[c];
    }
    return cells;
}

// Levels of the cells of column (i, j) but its top one, bottom first: the mean
// of the grid levels q and q+1 at the points (i, j-1) and (i, j).
std::vector<double> cellLevels(int i, int j, std::size_t cells) {
    std::vector<double> levels;
    if (!onGrid(i, j) || !onGrid(i, j - 1)) return levels;
    for (int q = 1; q < static_cast<int>(cells) && q + 1 <= znumber + 1; ++q)
        levels.push_back(0.25 * (zval[i][j - 1][q] + zval[i][j - 1][q + 1] + zval[i][j][q] + zval[i][j][q + 1]));
    return levels;
}

// Index of the value in `levels` nearest to `level`; the first on ties.
std::size_t nearest(const std::vector<double>& levels, double level) {
    std::size_t best = 0;
    double bestDistance = 1e20;
    for (std::size_t q = 0; q < levels.size(); ++q) {
        const double d = std::fabs(levels[q] - level);
        if (d < bestDistance) {
            bestDistance = d;
            best = q;
        }
    }
    return best;
}

// Multiplies the fluxes through the faces on the line's side of all cells of
// its columns by `scale` and returns their sum.
double lineFlux(const JoinLine& l, double scale) {
    const GridBlock& block = Blocks[l.block];
    int* const faces = l.side == SideE ? Csurfe : Csurfw;
    double sum = 0;
    for (int j = block.jfirst; j <= block.jlast; ++j)
        for (int c : columnCells(l.column, j)) {
            const int f = faces[c];
            if (f <= 0 || f >= MaxFlater) continue;
            Fflux[f] *= scale;
            sum += Fflux[f];
        }
    return sum;
}

}  // namespace

int pointsCoincide(double xA, double xB, double x1, double x2, double yA, double yB, double y1, double y2) {
    const double tol = F191;
    if (std::fabs(xA - x1) < tol && std::fabs(yA - y1) < tol && std::fabs(xB - x2) < tol && std::fabs(yB - y2) < tol)
        return 1;
    if (std::fabs(xA - x2) < tol && std::fabs(yA - y2) < tol && std::fabs(xB - x1) < tol && std::fabs(yB - y1) < tol)
        return 2;
    return 0;
}

int connectBlockColumns(int pointA, int pointB, int cell, int side) {
    if (!isPoint(pointA) || !isPoint(pointB) || !isCell(cell) || side < SideS || side > SideW) return NoMatchingSide;
    int a = cell, sA = side, b = 0, sB = 0;
    if (!findMatchingSide(pointA, pointB, a, b, sB)) return NoMatchingSide;

    // Level by level downwards while both columns go on.
    int belowA = 0, belowB = 0;
    for (;;) {
        // A side without a face (the point-stack grids make none where a
        // vertical edge has collapsed) is no passage.
        if (faceOfSide(sA)[a] != 0 && faceOfSide(sB)[b] != 0) {
            link(a, sA, b, sB);
            if (!appendPair(a, sA, b, sB)) return SurfacePairTableFull;
        }
        belowA = Ccellb[a];
        belowB = Ccellb[b];
        if (!isCell(belowA) || !isCell(belowB)) break;
        a = belowA;
        b = belowB;
    }
    if (!columnsMayDiffer() || (!isCell(belowA) && !isCell(belowB))) return SideJoined;

    // One column ended: its bottom cell is joined with the other column's
    // bottom cell instead of the cell level with it.
    if (!isCell(belowA)) {
        unlink(b, sB, a);
        b = bottomOfColumn(b);
    } else {
        unlink(a, sA, b);
        a = bottomOfColumn(a);
    }
    link(a, sA, b, sB);
    storePair(NoSurfacePairs, a, sA, b, sB);
    return SideJoined;
}

int runBlockJoinPass() {
    NoSurfacePairs = 0;
    FirstCell = 1;
    FirstSurface = 1;
    LastCell = NoCells;
    LastSurface = NoSurfaces;
    int result = 0;
    if (NoConnections > 0) {
        for (int c = 1; c <= NoCells && c < MaxCeller; ++c) {
            if (Ccellt[c] != 0) continue;
            for (int side = SideS; side <= SideW; ++side) {
                if (neighbourOfSide(side)[c] != 0) continue;
                int p1 = 0, p2 = 0;
                sidePoints(c, side, p1, p2);
                if (connectBlockColumns(p1, p2, c, side) == SurfacePairTableFull) result = SurfacePairTableFull;
            }
        }
    }
    NoSurfacePairsWritten = NoSurfacePairs;
    if (F348 > 0) joinBlocksByArcLength();
    return result;
}

void joinBlocksByArcLength() {
    markGridChanged();
    JoinLine lineA, lineB;
    if (!joinLines(lineA, lineB)) return;
    const GridBlock& blockA = Blocks[lineA.block];
    const GridBlock& blockB = Blocks[lineB.block];
    const std::vector<double> arcA = arcPositions(lineA), arcB = arcPositions(lineB);
    if (arcB.empty()) return;

    for (int jA = blockA.jfirst; jA <= blockA.jlast; ++jA) {
        const int jB = blockB.jfirst + static_cast<int>(nearest(arcB, arcA[jA - blockA.jfirst]));
        const std::vector<int> cellsA = columnCells(lineA.column, jA);
        const std::vector<int> cellsB = columnCells(lineB.column, jB);
        const std::vector<double> levelsA = cellLevels(lineA.column, jA, cellsA.size());
        const std::vector<double> levelsB = cellLevels(lineB.column, jB, cellsB.size());
        if (levelsA.empty() || levelsB.empty()) continue;
        for (std::size_t q = 0; q < levelsA.size(); ++q) {
            const int a = cellsA[q], b = cellsB[nearest(levelsB, levelsA[q])];
            Ccelle[a] = b;
            if (const int f = Csurfe[a]; f > 0) Fcell2[f] = b;
        }
        for (std::size_t q = 0; q < levelsB.size(); ++q) {
            const int b = cellsB[q], a = cellsA[nearest(levelsA, levelsB[q])];
            Ccellw[b] = a;
            if (const int f = Csurfw[b]; f > 0) Fcell1[f] = a;
        }
    }
}

void balanceBlockInterfaceFlux() {
    JoinLine lineA, lineB;
    if (Fflux == nullptr || !joinLines(lineA, lineB)) return;
    const double sumA = lineFlux(lineA, 1.0), sumB = lineFlux(lineB, 1.0);
    if (std::fabs(sumA) < NoFlux || std::fabs(sumB) < NoFlux) return;
    const double mean = 0.5 * (sumA + sumB);
    lineFlux(lineA, mean / sumA);
    lineFlux(lineB, mean / sumB);
}
