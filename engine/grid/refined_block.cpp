// The refined block of F 130: the coarse columns i1..i2, j1..j2 of the main
// grid computed on a grid three times finer in both directions, built as a
// block of its own beside the last block of the table.
#include <algorithm>
#include <cstdio>
#include <array>
#include <cmath>
#include <vector>

#include "engine/grid/grid.h"
#include "engine/grid/unstructure.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/block_connections.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr int RefinedConnections = 12;

// A coarse grid point whose level the free surface moves: one of its four
// columns lies in block 1 and is not masked. The points on the bank beside
// the refined block have no such column.
bool coarsePointMoves(int i, int j) {
    if (NoBlocks < 1 || !OutblockMask) return false;
    const GridBlock& coarse = Blocks[1];
    for (int ci = i; ci <= i + 1; ++ci)
        for (int cj = j; cj <= j + 1; ++cj)
            if (ci >= coarse.ifirst && ci <= coarse.ilast && cj >= coarse.jfirst && cj <= coarse.jlast &&
                OutblockMask[ci][cj] == 0)
                return true;
    return false;
}

// One of the four columns of point (i, j) had cells in the grid before.
bool hadCells(int i, int j) {
    if (!oldbottomcell) return false;
    for (int ci = i; ci <= i + 1; ++ci)
        for (int cj = j; cj <= j + 1; ++cj)
            if (ci >= 0 && cj >= 0 && ci <= G1 + 1 && cj <= G1_2 + 1 && oldbottomcell[ci][cj] > 0) return true;
    return false;
}

// The copies of coarse points to points of the block (from i, j; to i, j):
// coordinates and bed level. The water levels: from the coarse point where
// the free surface moves it; otherwise (a rebuilt block beside the bank,
// whose coarse points have no columns) the mean of the levels the copies
// kept, given to all copies of that coarse point and to the coarse point
// itself, so that points lying on one another keep one level and the faces
// the join pairs stay alike.
void applyCopies(const std::vector<std::array<int, 4>>& copies, bool keepLevels) {
    for (const auto& [fi, fj, ti, tj] : copies) {
        xval[ti][tj] = xval[fi][fj];
        yval[ti][tj] = yval[fi][fj];
        zval[ti][tj][1] = zval[fi][fj][1];
        if (!keepLevels || coarsePointMoves(fi, fj)) zval[ti][tj][znumber] = zval[fi][fj][znumber];
    }
    if (!keepLevels) return;
    for (const auto& [fi, fj, ti, tj] : copies) {
        if (coarsePointMoves(fi, fj)) continue;
        double sum = 0.0;
        int n = 0;
        for (const auto& c : copies)
            if (c[0] == fi && c[1] == fj) sum += zval[c[2]][c[3]][znumber], ++n;
        const double level = sum / n;
        for (const auto& c : copies)
            if (c[0] == fi && c[1] == fj) zval[c[2]][c[3]][znumber] = level;
        zval[fi][fj][znumber] = level;
    }
}

// The point `to` continues the straight line from point `before` through
// point `from` by one more step: coordinates, bed and (with `water`) water
// level.
void extendPoint(int beforeI, int beforeJ, int fromI, int fromJ, int toI, int toJ, bool water) {
    auto next = [](double a, double b) { return b + (b - a); };
    xval[toI][toJ] = next(xval[beforeI][beforeJ], xval[fromI][fromJ]);
    yval[toI][toJ] = next(yval[beforeI][beforeJ], yval[fromI][fromJ]);
    zval[toI][toJ][1] = next(zval[beforeI][beforeJ][1], zval[fromI][fromJ][1]);
    if (water) zval[toI][toJ][znumber] = next(zval[beforeI][beforeJ][znumber], zval[fromI][fromJ][znumber]);
}

// Bilinear interpolation inside the coarse cell with corners p00, p10, p01,
// p11 at (a/3, b/3), written as differences from p00 so that the result keeps
// its precision at large coordinates (a northing of millions of metres).
double atThirds(double p00, double p10, double p01, double p11, int a, int b) {
    const double s = a / 3.0, t = b / 3.0;
    return p00 + s * (p10 - p00) + t * (p01 - p00) + s * t * (((p11 - p10) - (p01 - p00)));
}

// The last block of the table that the generation keeps: a two-dimensional
// block at the end is built anew at the end of every generation, so the
// refined block goes before it.
int lastKeptBlock() {
    const int last = std::clamp(NoBlocks, 0, MaxBlocks);
    return last >= 1 && Blocks[last].auxKind == 1 ? last - 1 : last;
}

bool refinedRecordAt(int b) { return b >= 2 && Blocks[b].level == 2 && Blocks[b].creationFlag1 == 1; }

// The block of the table that holds the refined block, 0 when none does.
int refinedBlockNumber() {
    for (int b = 2; b <= std::min(NoBlocks, MaxBlocks); ++b)
        if (refinedRecordAt(b)) return b;
    return 0;
}

// The plan area point (i, j) of block b stands for in the grid's bed: a
// quarter of each of its columns that lies in the block and is part of the
// bed.
double pointBedArea(int b, int i, int j) {
    const GridBlock& block = Blocks[b];
    double area = 0.0;
    for (int ci = i; ci <= i + 1; ++ci)
        for (int cj = j; cj <= j + 1; ++cj)
            if (ci >= block.ifirst && ci <= block.ilast && cj >= block.jfirst && cj <= block.jlast &&
                !columnReplacedByRefinedBlock(b, ci, cj))
                area += 0.25 * ColumnArea[ci][cj];
    return area;
}

}  // namespace

bool columnReplacedByRefinedBlock(int b, int i, int j) {
    const int r = refinedBlockNumber();
    if (r == 0 || F130 <= 0) return false;
    if (b == r) return OutblockMask && OutblockMask[i][j] == 1;
    return b == 1 && i >= F130 - 1 && i <= F130_2 + 1 && j >= F130_3 - 1 && j <= F130_4 + 1;
}

void shareRefinedRingBed() {
    const int r = refinedBlockNumber();
    if (r == 0 || F130 <= 0 || !zval || !xval || !yval || !ColumnArea || !koominLevel || !koominLevel[1]) return;
    const int i1 = F130, i2 = F130_2, j1 = F130_3, j2 = F130_4;
    if (i1 - 2 < 0 || j1 - 2 < 0 || i2 + 1 > G1 + 1 || j2 + 1 > G1_2 + 1) return;
    const GridBlock& fine = Blocks[r];
    const int I0 = fine.ifirst - 1, I1 = fine.ilast, J0 = fine.jfirst - 1, J1 = fine.jlast;
    if (I0 < 0 || J0 < 0 || I1 > G1 + 1 || J1 > G1_2 + 1) return;
    // The block's points that can lie on a coarse point: its two outer point
    // lines on every side.
    std::vector<std::array<int, 2>> outer;
    for (int i = I0; i <= I1; ++i)
        for (int j = J0; j <= J1; ++j)
            if (i <= I0 + 1 || i >= I1 - 1 || j <= J0 + 1 || j >= J1 - 1) outer.push_back({i, j});
    struct Member {
        int b, i, j;
        double area;
    };
    std::vector<Member> members;
    for (int ci = i1 - 2; ci <= i2 + 1; ++ci)
        for (int cj = j1 - 2; cj <= j2 + 1; ++cj) {
            if (ci != i1 - 2 && ci != i2 + 1 && cj != j1 - 2 && cj != j2 + 1) continue;
            members.clear();
            members.push_back({1, ci, cj, pointBedArea(1, ci, cj)});
            for (const auto& [fi, fj] : outer)
                if (xval[fi][fj] == xval[ci][cj] && yval[fi][fj] == yval[ci][cj])
                    members.push_back({r, fi, fj, pointBedArea(r, fi, fj)});
            double area = 0.0, volume = 0.0;
            for (const Member& m : members) {
                area += m.area;
                volume += m.area * zval[m.i][m.j][1];
            }
            if (members.size() < 2 || !(area > 0.0)) continue;
            const double level = volume / area;
            for (const Member& m : members) {
                koominLevel[1][m.i][m.j] += level - zval[m.i][m.j][1];
                zval[m.i][m.j][1] = level;
            }
        }
}

int addRefinedBlock() {
    const int i1 = F130, i2 = F130_2, j1 = F130_3, j2 = F130_4;
    // The block is built once: a table that already ends with it (from an
    // earlier generation or a grid file) gets that record rebuilt in place.
    const int last = lastKeptBlock();
    const bool rebuild = refinedRecordAt(last);
    const int number = rebuild ? last : last + 1;
    auto refuse = [&](const char* why) {
        zlog("Error in grid generation: the refined block of F 130 (columns i = %d..%d, j = %d..%d) %s\n", i1, i2,
             j1, j2, why);
        return GridBlocksOutside;
    };
    if (number < 2 || number > MaxBlocks) return refuse("does not fit the block table");
    if (i2 < i1 || j2 < j1) return refuse("is empty: the last column lies before the first");
    if (i1 - 2 < 0 || j1 - 2 < 0 || i2 + 1 > G1 + 1 || j2 + 1 > G1_2 + 1)
        return refuse("with its ring of one column lies outside the grid lines of the G 1 data set");
    // The ring takes its points from block 1: a region at a wall of it would
    // build cells of no volume beside the wall.
    if (const GridBlock& main = Blocks[1];
        NoBlocks >= 1 && (i1 - 1 < main.ifirst || i2 + 1 > main.ilast || j1 - 1 < main.jfirst || j2 + 1 > main.jlast)) {
        char why[160];
        std::snprintf(why, sizeof why, "with its ring of one column reaches beyond block 1 (columns i = %d..%d, j = %d..%d)",
                      main.ifirst, main.ilast, main.jfirst, main.jlast);
        return refuse(why);
    }
    if (!rebuild && NoConnections + RefinedConnections > MaxConnections)
        return refuse("needs 12 point connections, and the table of connections is full");

    const int Jp = Blocks[number - 1].jlast;
    const int I0 = 2, I1 = 3 * (i2 - i1) + 10, J0 = Jp + 2, J1 = Jp + 3 * (j2 - j1) + 10;
    if (I1 > G1 || J1 >= G1_2) {
        zlog("The refined block needs grid lines up to i = %d and j = %d: increase the G 1 values\n", I1, J1);
        return refuse("does not fit the grid lines of the G 1 data set");
    }

    GridBlock block{};
    block.shown = 1;
    block.ifirst = I0;
    block.ilast = I1;
    block.jfirst = J0;
    block.jlast = J1;
    block.level = 2;
    block.auxKind = 0;
    block.bedFromGeodata = 1;
    block.nLevels = znumber;
    block.creationFlag1 = 1;
    block.creationFlag2 = 0;
    block.referenceBlock = 1;
    block.thickness = 0.0;
    block.topLevel = 0.0;
    Blocks[number] = block;
    NoBlocks = number;

    // The points by coarse cells: the rectangle and the ring of one column.
    for (int oi = i1 - 2; oi <= i2; ++oi)
        for (int ok = j1 - 2; ok <= j2; ++ok) {
            const int ni = I0 - 1 + 3 * (oi - i1 + 2), nj = J0 - 1 + 3 * (ok - j1 + 2);
            for (int a = 0; a <= 2; ++a)
                for (int b = 0; b <= 2; ++b) {
                    auto fill = [&](auto value) {
                        return atThirds(value(oi, ok), value(oi + 1, ok), value(oi, ok + 1), value(oi + 1, ok + 1), a,
                                        b);
                    };
                    xval[ni + a][nj + b] = fill([](int i, int j) { return xval[i][j]; });
                    yval[ni + a][nj + b] = fill([](int i, int j) { return yval[i][j]; });
                    // The water level as the bed; F 238 may replace it. A
                    // rebuilt block keeps the bed and the levels its points
                    // were given since: the coarse points inside the
                    // rectangle have no cells around them, so their bed and
                    // levels never move, and taking them from there again at
                    // every new grid would hold the block's surface at its
                    // start and undo its bed change (the eroded widened flume
                    // ended with GridDef,PST -9.7 %).
                    // A point of no column that had cells (one the grid file
                    // did not give) takes the bed again.
                    if (!rebuild || !hadCells(ni + a, nj + b))
                        zval[ni + a][nj + b][1] = fill([](int i, int j) { return zval[i][j][1]; });
                    if (!rebuild)
                        zval[ni + a][nj + b][znumber] = fill([](int i, int j) { return zval[i][j][znumber]; });
                }
        }

    // The fill stops one line short of the block's last point lines. Their
    // points belong to masked columns only, except where the copies below
    // set them; the others continue the block's last two point lines, so that
    // no point of the block keeps the levels of whatever the arrays held (a
    // level of 0 there would count as a deep point in every later depth
    // check) and the corner column (I1, J1) keeps the plan area of a fine
    // column: the discharge-face tolerance is taken from it.
    for (int i = I0 - 1; i <= I1 - 1; ++i) extendPoint(i, J1 - 2, i, J1 - 1, i, J1, !rebuild);
    for (int j = J0 - 1; j <= J1; ++j) extendPoint(I1 - 2, j, I1 - 1, j, I1, j, !rebuild);

    // Masks: the coarse columns the block replaces, and most of its own ring.
    if (OutblockMask) {
        for (int i = i1 - 1; i <= i2 + 1; ++i)
            for (int j = j1 - 1; j <= j2 + 1; ++j) OutblockMask[i][j] = 1;
        for (int i = I0; i <= I1; ++i)
            for (int j = J0; j <= J1; ++j) OutblockMask[i][j] = 1;
        for (int i = I0 + 1; i <= I1 - 1; ++i)
            for (int j = J0 + 1; j <= J1 - 1; ++j) OutblockMask[i][j] = 0;
        OutblockMask[I0 + 1][J0 + 1] = OutblockMask[I0 + 1][J1 - 1] = 1;
        OutblockMask[I1 - 1][J0 + 1] = OutblockMask[I1 - 1][J1 - 1] = 1;
        for (int i = I0 + 4; i < I1 - 3; i += 3) OutblockMask[i][J0] = OutblockMask[i][J1] = 0;
        for (int j = J0 + 4; j < J1 - 3; j += 3) OutblockMask[I0][j] = OutblockMask[I1][j] = 0;
    }

    // Corner copies.
    std::vector<std::array<int, 4>> copies;
    copies.push_back({i1 - 2, j1 - 2, I0 + 1, J0});
    copies.push_back({i1 - 2, j1 - 2, I0, J0 + 1});
    copies.push_back({i2 + 1, j2 + 1, I1 - 2, J1 - 1});
    copies.push_back({i2 + 1, j2 + 1, I1 - 1, J1 - 2});
    copies.push_back({i1 - 2, j2 + 1, I0 + 1, J1 - 1});
    copies.push_back({i1 - 2, j2 + 1, I0, J1 - 2});
    copies.push_back({i2 + 1, j1 - 2, I1 - 1, J0 + 1});
    copies.push_back({i2 + 1, j1 - 2, I1 - 2, J0});

    // Edge copies.
    for (int m = 0; m <= i2 - i1; ++m) {
        copies.push_back({i1 - 1 + m, j1 - 2, I0 + 3 + 3 * m, J0 - 1});
        copies.push_back({i1 - 1 + m, j1 - 2, I0 + 2 + 3 * m, J0});
        copies.push_back({i1 + m, j1 - 2, I0 + 4 + 3 * m, J0 - 1});
        copies.push_back({i1 + m, j1 - 2, I0 + 5 + 3 * m, J0});
        copies.push_back({i1 - 1 + m, j2 + 1, I0 + 3 + 3 * m, J1});
        copies.push_back({i1 - 1 + m, j2 + 1, I0 + 2 + 3 * m, J1 - 1});
        copies.push_back({i1 + m, j2 + 1, I0 + 4 + 3 * m, J1});
        copies.push_back({i1 + m, j2 + 1, I0 + 5 + 3 * m, J1 - 1});
    }
    for (int n = 0; n <= j2 - j1; ++n) {
        copies.push_back({i1 - 2, j1 - 1 + n, I0 - 1, J0 + 3 + 3 * n});
        copies.push_back({i1 - 2, j1 - 1 + n, I0, J0 + 2 + 3 * n});
        copies.push_back({i1 - 2, j1 + n, I0 - 1, J0 + 4 + 3 * n});
        copies.push_back({i1 - 2, j1 + n, I0, J0 + 5 + 3 * n});
        copies.push_back({i2 + 1, j1 - 1 + n, I1, J0 + 3 + 3 * n});
        copies.push_back({i2 + 1, j1 - 1 + n, I1 - 1, J0 + 2 + 3 * n});
        copies.push_back({i2 + 1, j1 + n, I1, J0 + 4 + 3 * n});
        copies.push_back({i2 + 1, j1 + n, I1 - 1, J0 + 5 + 3 * n});
    }

    applyCopies(copies, rebuild);

    if (rebuild) return 0;
    const int points[RefinedConnections][4] = {
        {I0 + 1, J0, I0, J0 + 1},         {I0 + 1, J0, i1 - 2, j1 - 2},     {I0, J0 + 1, i1 - 2, j1 - 2},
        {I1 - 1, J1 - 2, I1 - 2, J1 - 1}, {I1 - 1, J1 - 2, i2 + 1, j2 + 1}, {I1 - 2, J1 - 1, i2 + 1, j2 + 1},
        {I1 - 2, J0, I1 - 1, J0 + 1},     {I1 - 2, J0, i2 + 1, j1 - 2},     {I1 - 1, J0 + 1, i2 + 1, j1 - 2},
        {I0, J1 - 2, I0 + 1, J1 - 1},     {I0, J1 - 2, i1 - 2, j2 + 1},     {I0 + 1, J1 - 1, i1 - 2, j2 + 1},
    };
    for (const auto& p : points) {
        BlockConnection& c = BlockConnections[NoConnections++];
        c.iA = p[0];
        c.jA = p[1];
        c.iB = p[2];
        c.jB = p[3];
    }
    return 0;
}
