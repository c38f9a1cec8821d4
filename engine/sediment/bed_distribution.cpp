// The corner distribution of the older bed-change algorithm, which finds a
// column's neighbours through the cell links and shapes its corner areas
// with a fixed offset per F 205 option, and the edge-corner limit (F 222)
// that every bed-change algorithm runs after its distribution.
#include <algorithm>

#include "engine/setup/checked_int.h"
#include <cmath>
#include <string>

#include "engine/sediment/bed_change.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr int PlaneStartBed = 0;
constexpr int PlaneMovement = 1;

int lowestCell(int c) {
    while (c > 0 && Ccellb[c] > 0) c = Ccellb[c];
    return c;
}

double shapingOffset() {
    switch (F205) {
        case 1: return 1.5;
        case 2: return 2.0;
        case 3: return 5.0;
        case 4: return 10.0;
        default: return 50.0;
    }
}

// The shaped areas are scaled so that the corners still place the column's
// volume (a corner moves by the volume over its area; the grid takes the
// move over its area before the shaping).
void rescaleAreas(BedColumnCorners& col, const double (&unshaped)[4]) {
    double placed = 0.0;
    for (int k = 0; k < 4; ++k) {
        if (!(col.A[k] > 0.0)) return;
        placed += 0.25 * unshaped[k] / col.A[k];
    }
    for (double& a : col.A) a *= placed;
}

int cornerCellPoint(int c, int k) {
    switch (k) {
        case 0: return Cpoint3[c];
        case 1: return Cpoint2[c];
        case 2: return Cpoint1[c];
        default: return Cpoint4[c];
    }
}

// Larger areas, and so smaller moves, at the high corners when eroding and at
// the low corners when depositing (options 1 to 4); larger areas downstream
// of the cell centre (options 5, and 6 when eroding).
void shapeCornerAreas(BedColumnCorners& col) {
    double before[4];
    for (int k = 0; k < 4; ++k) before[k] = col.A[k];
    if (F205 >= 1 && F205 <= 4) {
        const double u = shapingOffset();
        const double zmax = std::max({col.z[0], col.z[1], col.z[2], col.z[3]});
        const double zmin = std::min({col.z[0], col.z[1], col.z[2], col.z[3]});
        const double r = 1.0 / (zmax - zmin + 1e-20);
        if (col.dz < 0)
            for (int k = 0; k < 4; ++k) col.A[k] *= (zmax - col.z[k]) * r + u;
        else if (col.dz > 0)
            for (int k = 0; k < 4; ++k) col.A[k] *= (col.z[k] - zmin) * r + u;
        rescaleAreas(col, before);
    } else if (F205 == 5 || (F205 == 6 && col.dz < 0)) {
        const int c = col.c;
        const double U = Cxvel[c], V = Cyvel[c];
        for (int k = 0; k < 4; ++k) {
            const int p = cornerCellPoint(c, k);
            const double dx = PointX[p] - Cx[c], dy = PointY[p] - Cy[c];
            const double e = (U * dx + V * dy) /
                             ((std::sqrt(U * U + V * V) + 1e-20) * (std::sqrt(dx * dx + dy * dy) + 1e-20));
            if (e > 0) col.A[k] *= 1.0 + e;
        }
        rescaleAreas(col, before);
    }
}

void warnUnplaced(const BedColumnCorners& col, const CornerPassResult& pass) {
    const int b = col.b;
    const int c = Bcell[b];
    std::string text;
    appendBedText(text, "Warning in bed change, i,j,ii,Bedmove,rest,dz,area = %d %d %d %lg %lg %lg %lg\n", col.i,
                  col.j, pass.ii, Bedmove[b], pass.rest, col.dz, col.arp);
    appendColumnDiagnostics(text, col, false);
    for (int k = 0; k < 4; ++k)
        appendBedText(text, "Corner %d, move, factor, minmove = %lg %lg %lg\n", k + 1, col.m[k], col.A[k], col.M[k]);
    for (int s = 1; s <= F79_2; ++s)
        appendBedText(text, "Cell P: Size %d, Conc: %lg, Fraction: %lg\n", s, Cconc[s][c], BSedDistrib[1][s][b]);
    zlog("%s", text.c_str());
}

// Raises the water level of the corners where the flow would be faster than
// the F 132 Froude number allows.
void froudeCheck(const BedColumnCorners& col) {
    const int c = col.c;
    const double U = Cxvel[c], V = Cyvel[c];
    const double N = (U * U + V * V) / (F132 * F132 * 9.81);
    double s[4], t[4];
    double sumS = 0.0;
    for (int k = 0; k < 4; ++k) {
        const int pi = col.i + CornerI[k], pj = col.j + CornerJ[k];
        s[k] = zval[pi][pj][znumber];
        t[k] = zval[pi][pj][znumber + 1];
        sumS += s[k];
    }
    const double sumZ = PointZ[Cpoint1[c]] + PointZ[Cpoint2[c]] + PointZ[Cpoint3[c]] + PointZ[Cpoint4[c]];
    const double P = (sumS - sumZ) * 0.25;
    if (N > P && P > 0) {
        for (double& level : s) level += N - P;
    } else if (F105 > 10000 && P > 0) {
        const double d = std::max(N - P, 0.0);
        for (int k = 0; k < 4; ++k) {
            const double x = std::max(d, s[k] - t[k]);
            if (x > 0) s[k] = t[k] + 0.97 * x;
        }
    } else {
        return;
    }
    for (int k = 0; k < 4; ++k) zval[col.i + CornerI[k]][col.j + CornerJ[k]][znumber] = s[k];
}

}  // namespace

void distributeBedChange(int i, int j, int b, int ifirst, int ilast, int jfirst, int jlast) {
    Barea[0] = 0.0;
    const double dz = Bedmove[b];
    int c = Bcell[b];
    if (c <= 0) return;  // a column without cells has no corners to move
    if (!std::isfinite(dz)) return;
    const double arp = ColumnArea[i][j];
    if (!(arp > 0.0)) return;  // no plan area: no volume to place
    if (F64flag == 1)
        while (Ccellt[c] > 0) c = Ccellt[c];

    BedColumnCorners col = columnCorners(i, j, b, c, dz, arp);

    // Neighbour columns through the links of the reference cell, each taken
    // at its lowest cell.
    const int east = Ccelle[c], south = Ccells[c], west = Ccellw[c], north = Ccelln[c];
    const int southEast = Ccelle[south] ? Ccelle[south] : Ccells[east];
    const int southWest = Ccellw[south] ? Ccellw[south] : Ccells[west];
    const int northWest = Ccellw[north] ? Ccellw[north] : Ccelln[west];
    const int northEast = Ccelle[north] ? Ccelle[north] : Ccelln[east];
    struct Side {
        int cell, di, dj, k1, k2;
    };
    const Side sides[8] = {{lowestCell(west), -1, 0, 2, 3},     {lowestCell(east), 1, 0, 0, 1},
                           {lowestCell(south), 0, -1, 1, 2},    {lowestCell(north), 0, 1, 0, 3},
                           {lowestCell(southWest), -1, -1, 2, -1}, {lowestCell(northEast), 1, 1, 0, -1},
                           {lowestCell(southEast), 1, -1, 1, -1},  {lowestCell(northWest), -1, 1, 3, -1}};
    for (double& a : col.A) a = arp;
    for (const Side& side : sides) {
        const int ni = i + side.di, nj = j + side.dj;
        const bool inside = ni >= ifirst && ni <= ilast && nj >= jfirst && nj <= jlast;
        const double area = inside ? ColumnArea[ni][nj] : Barea[Cbedcell[side.cell]];
        col.A[side.k1] += area;
        if (side.k2 >= 0) col.A[side.k2] += area;
    }

    shapeCornerAreas(col);
    setCornerLimits(col);
    CornerPassResult pass = placeCornerMoves(col, false, 1e-9, 1e-10);

    if (dz < 0)
        for (double& move : col.m) move = -move;
    for (int k = 0; k < 4; ++k) addToBedPoint(i + CornerI[k], j + CornerJ[k], col.m[k]);
    // Erosion the corners could not give comes from the nearest points that
    // hold sediment above the non-erodible level, as in the default bed
    // change: the water picked it up and the grid's bed must lose it.
    if (dz < 0 && pass.rest > 0.0)
        pass.rest = takeErosionNearby(i - 1, i, j - 1, j, ifirst - 1, ilast, jfirst - 1, jlast, pass.rest * arp) / arp;

    const double f = arp * F26 * 1000.0 * F11;
    BedMoveDef += dz / std::fabs(1e-20 + dz) * pass.rest * f;
    BedMoveDefAbs += pass.rest * f;
    if (std::fabs(pass.rest) > 1e-6 && F1 == 'S') warnUnplaced(col, pass);

    if (F132 > 0.5) froudeCheck(col);
}

namespace {

// The plan area a grid point stands for: a quarter of each column with cells
// around it within the block.
double pointShare(const GridBlock& block, int i, int j) {
    double a = 0.0;
    for (int ci = i; ci <= i + 1; ++ci)
        for (int cj = j; cj <= j + 1; ++cj)
            if (ci >= block.ifirst && ci <= block.ilast && cj >= block.jfirst && cj <= block.jlast &&
                storedCellIndex(zval[ci][cj][0]) > 0)
                a += 0.25 * ColumnArea[ci][cj];
    return a;
}

// Holds the edge (p, q) of a column at the bed of the start and gives the
// volume that took or added to the column's other two corners (r, s), so
// that the bed keeps what the columns booked. A reset edge alone lost or made
// the bed change of every column at an inflow or outflow (a fifth of a wide
// flume's).
void holdEdgeAtStart(const GridBlock& block, const int (&edge)[2][2], const int (&inner)[2][2]) {
    double volume = 0.0;
    for (const auto& p : edge) {
        double& z = zval[p[0]][p[1]][1];
        volume += (z - koominLevel[PlaneStartBed][p[0]][p[1]]) * pointShare(block, p[0], p[1]);
        z = koominLevel[PlaneStartBed][p[0]][p[1]];
    }
    double area = 0.0;
    for (const auto& p : inner) area += pointShare(block, p[0], p[1]);
    if (!(area > 0.0)) return;
    for (const auto& p : inner) zval[p[0]][p[1]][1] += volume / area;
}

}  // namespace

void limitEdgeCornerBed() {
    if (F222 < 1 || F222 > 3 || !BedBoundaryDischarge) return;
    for (int n = 1; n <= NoBlocks; ++n) {
        const GridBlock& block = Blocks[n];
        if (!(block.auxKind == 0 && block.noColumns == 0 && block.sedimentActive == 1)) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const int c = storedCellIndex(zval[i][j][0]);
                if (c <= 0) continue;
                const int b = Cbedcell[c];
                const double q = BedBoundaryDischarge[b];
                const int e = Ccelle[c], w = Ccellw[c], s = Ccells[c], nn = Ccelln[c];

                if (F222 == 1) {
                    if (!(q < -1e-10)) continue;
                    if (!(i == block.ifirst || j == block.jfirst || i == block.ilast || j == block.jlast)) continue;
                    double h = 0.0;
                    for (int x = c; x > 0; x = Ccellt[x]) h += Ckdist[x];
                    h *= 2.0;
                    auto lower = [&](int pi, int pj) {
                        const double g = zval[pi][pj][znumber] - h - zval[pi][pj][1];
                        if (g < 0) {
                            zval[pi][pj][1] += g;
                            koominLevel[PlaneMovement][pi][pj] += g;
                            BedOutflowDefect -= g * Barea[b] * 0.25 * 1000.0 * F11 * F26;
                        }
                    };
                    if (e == 0 && s > 0 && nn > 0 && w > 0) { lower(i, j); lower(i, j - 1); }
                    if (w == 0 && s > 0 && nn > 0 && e > 0) { lower(i - 1, j); lower(i - 1, j - 1); }
                    if (s == 0 && e > 0 && nn > 0 && w > 0) { lower(i - 1, j - 1); lower(i, j - 1); }
                    if (nn == 0 && e > 0 && s > 0 && w > 0) { lower(i, j); lower(i - 1, j); }
                } else {
                    auto reset = [](int pi, int pj) { zval[pi][pj][1] = koominLevel[PlaneStartBed][pi][pj]; };
                    if (F222 == 2) {
                        if (!(std::fabs(q) > 1e-10)) continue;
                        if (i == block.ilast && e == 0 && w > 0)
                            holdEdgeAtStart(block, {{i, j}, {i, j - 1}}, {{i - 1, j}, {i - 1, j - 1}});
                        if (i == block.ifirst && w == 0 && e > 0)
                            holdEdgeAtStart(block, {{i - 1, j}, {i - 1, j - 1}}, {{i, j}, {i, j - 1}});
                        if (j == block.jfirst && s == 0 && nn > 0)
                            holdEdgeAtStart(block, {{i - 1, j - 1}, {i, j - 1}}, {{i - 1, j}, {i, j}});
                        if (j == block.jlast && nn == 0 && s != 0)
                            holdEdgeAtStart(block, {{i, j}, {i - 1, j}}, {{i, j - 1}, {i - 1, j - 1}});
                    } else if (q < -1e-10) {
                        for (int k = 0; k < 4; ++k) reset(i + CornerI[k], j + CornerJ[k]);
                    }
                }
            }
    }
}
