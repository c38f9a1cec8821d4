// The default bed change of the sediment loop: the level change of every bed
// column (Bedmove) becomes moves of its four corner points, weighted by the
// areas around the corners and the F 205 option, limited by the erodible
// thickness or the water depth. What cannot be placed is booked as a mass
// defect. Every F 99 steps the free surface follows and the grid is
// regenerated on the new bed.
#include <algorithm>

#include "engine/setup/checked_int.h"
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/grid/multilevel_blocks.h"
#include "engine/sediment/bed_change.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/result_check.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/solver.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/surface.h"

// The multilevel driver's coarse blocks over the fine grid; the builder reads
// the level count itself.
int buildBedLayerBlock(int) { return buildMultilevelBlocks(); }

namespace {

constexpr int PlaneStartBed = 0;
constexpr int PlaneMovement = 1;
constexpr int PlaneNonErodible = 3;
constexpr int PlaneSlide = 6;

bool insideStructured(int i, int j) { return i >= 0 && j >= 0 && i <= G1 + 1 && j <= G1_2 + 1; }

// The lowest cell of the column of bed cell at grid column (i, j); 0 when the
// column has no bed cell or lies outside the structured arrays.
int lowestNeighbourCell(int i, int j) {
    if (!insideStructured(i, j)) return 0;
    const int b = pointbed[i][j];
    if (b <= 0) return 0;
    int c = Bcell[b];
    if (c <= 0) return 0;
    while (Ccellb[c] > 0) c = Ccellb[c];
    return c;
}

// Neighbour columns in the order the corner areas add them.
enum Neighbour { West, East, South, North, SouthWest, NorthEast, SouthEast, NorthWest, NeighbourCount };
constexpr int NeighbourDi[NeighbourCount] = {-1, 1, 0, 0, -1, 1, 1, -1};
constexpr int NeighbourDj[NeighbourCount] = {0, 0, -1, 1, -1, 1, -1, 1};
// The corners each neighbour shares with the column (-1: none).
constexpr int NeighbourCorners[NeighbourCount][2] = {{2, 3}, {0, 1}, {1, 2}, {0, 3}, {2, -1}, {0, -1}, {1, -1}, {3, -1}};

// The lines that tell the user why a column's change could not be placed.
void warnUnplacedChange(const BedColumnCorners& col, const CornerPassResult& pass) {
    const int b = col.b;
    const int c = Bcell[b];
    std::string text;
    appendBedText(text, "Warning in bed change, i,j,b,ii,l,Bedmove,rest,dz,area = %d %d %d %d %d %lg %lg %lg %lg\n", col.i,
            col.j, b, pass.ii, pass.passes, Bedmove[b], pass.rest, col.dz, col.arp);
    appendColumnDiagnostics(text, col, true);
    for (int k = 0; k < 4; ++k)
        appendBedText(text, "Corner %d, move, factor, minmove, weight = %lg %lg %lg %lg\n", k + 1, col.m[k], col.A[k],
                col.M[k], col.W[k]);
    for (int s = 1; s <= F79_2; ++s)
        appendBedText(text, "Cell P: Size %d, Conc: %lg, Fraction: %lg, Bbedmove %lg, Bsource %lg\n", s, Cconc[s][c],
                BSedDistrib[1][s][b], Bbedchange ? Bbedchange[s][b] : 0.0, Bsource[s][b]);
    zlog("%s", text.c_str());
}

void reportBadMoves(const BedColumnCorners& col) {
    std::string text;
    for (int k = 0; k < 4; ++k) {
        if (std::isfinite(col.m[k])) continue;
        appendBedText(text, "Bug in bedchange: i,j=(%d,%d), move(%d) = %lf\n", col.i, col.j, k + 1, col.m[k]);
        appendBedText(text, "factor = %lf, minmove = %lf, arp = %lf\n", col.A[k], col.M[k], col.arp);
        if (F205 > 0) text += "This could be due to the F 205 data set\n";
    }
    if (!text.empty()) zlog("%s", text.c_str());
}

// Adds the corner increments to the coincident points of the neighbouring
// blocks. A point gets each increment once: the corner itself and every
// point already moved for this column are left alone, so a grid point shared
// by two blocks does not move twice.
void moveCoincidentPoints(const GridBlock& block, const BedColumnCorners& col, const int neighbourCell[NeighbourCount]) {
    // The four corners and at most one point per row of the table below.
    std::array<std::pair<int, int>, 16> moved;
    int count = 0;
    for (int k = 0; k < 4; ++k) moved[count++] = {col.i + CornerI[k], col.j + CornerJ[k]};
    auto give = [&](int n, int di, int dj, int k) {
        const int X = neighbourCell[n];
        if (X <= 0) return;
        const int nb = Cbedcell[X];
        const int pi = Bkooi[nb] + di, pj = Bkooj[nb] + dj;
        if (!insideStructured(pi, pj)) return;
        for (int p = 0; p < count; ++p)
            if (moved[p].first == pi && moved[p].second == pj) return;
        moved[count++] = {pi, pj};
        addToBedPoint(pi, pj, col.m[k]);
    };
    const int i = col.i, j = col.j;
    const bool east = neighbourCell[East] > 0, south = neighbourCell[South] > 0;
    const bool west = neighbourCell[West] > 0, north = neighbourCell[North] > 0;
    if (east && i == block.ilast) { give(East, -1, 0, 0); give(East, -1, -1, 1); }
    if (south && j == block.jfirst) { give(South, -1, 0, 2); give(South, 0, 0, 1); }
    if (west && i == block.ifirst) { give(West, 0, 0, 3); give(West, 0, -1, 2); }
    if (north && j == block.jlast) { give(North, 0, -1, 0); give(North, -1, -1, 3); }
    if (j == block.jfirst && i != block.ifirst && !south) give(SouthWest, 0, 0, 2);
    if (j == block.jfirst && i != block.ilast && !south) give(SouthEast, -1, 0, 1);
    if (j == block.jlast && i != block.ifirst && !north) give(NorthWest, 0, -1, 3);
    if (j == block.jlast && i != block.ilast && !north) give(NorthEast, -1, -1, 0);
    if (i == block.ifirst && j != block.jfirst && !west) give(SouthWest, 0, 0, 2);
    if (i == block.ifirst && j != block.jlast && !west) give(NorthWest, 0, -1, 3);
    if (i == block.ilast && j != block.jfirst && !east) give(SouthEast, -1, 0, 1);
    if (i == block.ilast && j != block.jlast && !east) give(NorthEast, -1, -1, 0);
}

void distributeColumn(const GridBlock& block, int i, int j) {
    int c = storedCellIndex(zval[i][j][0]);
    if (c <= 0) return;
    const int b = Cbedcell[c];
    if (Bcell[b] <= 0) return;
    const double dz = Bedmove[b];
    if (!std::isfinite(dz)) {
        // Nothing of a change that is not a number can be placed or booked.
        if (F369 == 1)
            zlog("Bug in bedchange: i,j=(%d,%d), Bedmove[%d] = %lf, the column is left unchanged\n", i, j, b, dz);
        return;
    }
    if (std::fabs(dz) <= 1e-12) return;
    if (F64flag == 1)
        while (Ccellt[c] > 0) c = Ccellt[c];

    BedColumnCorners col = columnCorners(i, j, b, c, dz, ColumnArea[i][j] + 1e-20);

    int neighbourCell[NeighbourCount];
    for (int n = 0; n < NeighbourCount; ++n) neighbourCell[n] = lowestNeighbourCell(i + NeighbourDi[n], j + NeighbourDj[n]);

    for (int k = 0; k < 4; ++k) col.A[k] = col.arp;
    for (int n = 0; n < NeighbourCount; ++n) {
        const int ni = i + NeighbourDi[n], nj = j + NeighbourDj[n];
        const bool inside = ni >= block.ifirst && ni <= block.ilast && nj >= block.jfirst && nj <= block.jlast;
        // A column the refined block replaces is no bed: the corner on its
        // edge stands for the columns of its own block beside it, and the
        // block's points on it for theirs (shareRefinedRingBed joins them).
        const double area = !inside ? Barea[Cbedcell[neighbourCell[n]]]
                            : columnReplacedByRefinedBlock(static_cast<int>(&block - Blocks), ni, nj) ? 0.0
                                                                                                    : ColumnArea[ni][nj];
        for (int corner : NeighbourCorners[n])
            if (corner >= 0) col.A[corner] += area;
    }
    if (F396 != 0) {
        // The four corners move alike, as with four times the column area
        // at every corner; the grid takes a corner's move over the columns
        // around it, fewer at a wall, so the common move places the column's
        // volume over what its corners stand for (a wall column lost a
        // quarter of its change).
        double placed = 0.0;
        for (int k = 0; k < 4; ++k) placed += 0.25 * col.A[k] / (4.0 * col.arp);
        for (int k = 0; k < 4; ++k) col.A[k] = 4.0 * col.arp * placed;
    }

    weightBedCorners(col);
    setCornerLimits(col);
    CornerPassResult pass = placeCornerMoves(col, true, 1e-9, 1e-9);

    bool finite = true;
    for (int k = 0; k < 4; ++k) finite = finite && std::isfinite(col.m[k]);
    if (!finite) {
        if (F369 == 1) reportBadMoves(col);
        // A move that is not a number would corrupt the grid: the column
        // keeps its corners and its whole change is booked as unplaced.
        for (double& move : col.m) move = 0.0;
        pass.rest = std::fabs(dz);
    }

    if (dz < 0)
        for (double& move : col.m) move = -move;
    for (int k = 0; k < 4; ++k) addToBedPoint(i + CornerI[k], j + CornerJ[k], col.m[k]);
    if (NoBlocks > 1) moveCoincidentPoints(block, col, neighbourCell);

    // Erosion the corners could not give (the columns around them took them
    // down to the non-erodible level first, while this column's layers still
    // held sediment) comes from the nearest points that hold some: the
    // sediment the water picked up here left the bed, and the grid's bed
    // must lose it as the layers and the booked change did. Left unplaced, a
    // 0.1 m bump worn to its fixed level lost 7.8 kg in 300 s that no bed gave.
    if (dz < 0 && pass.rest > 0.0 && finite && F502 != 1)
        pass.rest = takeErosionNearby(i - 1, i, j - 1, j, block.ifirst - 1, block.ilast, block.jfirst - 1, block.jlast,
                                      pass.rest * col.arp) /
                    col.arp;
    const double f = col.arp * F26 * 1000.0 * F11;
    BedMoveDef += dz / std::fabs(1e-20 + dz) * pass.rest * f;
    BedMoveDefAbs += pass.rest * f;
    if (std::fabs(pass.rest) > F501) warnUnplacedChange(col, pass);
}

bool everySteps(int n, int step) { return n > 0 && std::fabs(std::fmod(static_cast<double>(step), n)) < 0.001; }

void updateSurfaceAfterBedChange() {
    double r = 0.0;
    for (int e = 1; e <= NoResiduals; ++e) r = std::max(r, maxResidual(e));
    const int iter = Iter.load();
    const bool surfaceKind = F36 == 2 || F36 == 3 || F36 == 4 || F36 == 5 || F36 == 7 || F36 == 8 || F36 == 9 ||
                             F36 == 10 || F36 == 30;
    if (F432 == 1 && surfaceKind && K2_2 == 1 && iter != 0 && SlideSubgrid == 0 && everySteps(F105, iter)) {
        if (F224 > r || (F224 < 0 && maxResidual(4) < 0.001) || F308 > 0 || F36 == 3) surface();
        else ++SurfaceUpdateFailures;
    }
}

void raiseToF371Levels() {
    if (!(F371 > 0 && F371_3 > 0)) return;
    if (F371_3 == 2) {
        if (!F371Level || NoBlocks < 1) return;
        const GridBlock& block = Blocks[1];
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const int b = pointbed[i][j];
                if (b > 0 && F371Level[b] > -10) F371Level[b] += Bedmove[b];
            }
    } else {
        // With F 371 value 3 = 2 the levels move with the bed; recomputing
        // them here would throw that away.
        computeF371Levels();
    }
    raiseLevelsToF371();
}

long GridBuilds = 0;

// The grid on the new bed. A generation that fails leaves a grid nothing may
// compute on; it has said why and set ErrorBreak, and the rest is left out.
void regenerateGrid(bool checkConnectivity) {
    ++GridBuilds;
    const int firstCell = FirstCell, lastCell = LastCell, firstSurface = FirstSurface, lastSurface = LastSurface;
    const int cells = NoCells, surfaces = NoSurfaces;
    if (Unstructure() < 0) return;
    // The generator leaves the range on the block it built last (the
    // depth-averaged block of F 68); the step goes on over its own range,
    // the whole grid as it now is when the step had the whole grid.
    FirstCell = firstCell;
    FirstSurface = firstSurface;
    LastCell = lastCell == cells ? NoCells : lastCell;
    LastSurface = lastSurface == surfaces ? NoSurfaces : lastSurface;
    if (F152 > 0 && buildBedLayerBlock(F152) < 0) {
        // The coarse levels did not fit: the status text says why.
        ErrorBreak = 1;
        return;
    }
    if (metric() != 0) return;
    if (checkConnectivity && Iter.load() == 1 && F488 == 0) checkGridConnectivity();
    BedMake();
    checkRegeneration("the bed regeneration");
    for (int c = FirstCell; c <= LastCell; ++c) CinvAp[c] = 0.0;
    computeSurfaceFluxes(FirstSurface, LastSurface);
}

// The points of nested blocks take the bed of the main grid at the points
// they share; the table links each main-grid point to its nested point.
void copyNestedPoints() {
    if (!NestChildPoint || NoListedCells <= 1) return;
    for (int n = NoBlocks; n >= 1; --n) {
        const GridBlock& block = Blocks[n];
        if (block.level != 0) continue;
        for (int i = block.ifirst - 1; i <= block.ilast; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
                const int ci = NestChildPoint[i][j][0], cj = NestChildPoint[i][j][1];
                if (ci <= 0 || !insideStructured(ci, cj)) continue;
                zval[ci][cj][1] = zval[i][j][1];
                koominLevel[PlaneMovement][ci][cj] = koominLevel[PlaneMovement][i][j];
            }
    }
}

}  // namespace

void appendBedText(std::string& out, const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buffer) {
        out += buffer;
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(args, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    va_end(args);
    big.resize(static_cast<size_t>(n));
    out += big;
}

void appendColumnDiagnostics(std::string& text, const BedColumnCorners& col, bool withConcentrations) {
    const int b = col.b;
    const int c = Bcell[b];
    double available = 0.0, eroded = 0.0, sumM = 0.0, sumMove = 0.0;
    for (int k = 0; k < 4; ++k) {
        available += 0.25 * col.A[k] * col.M[k];
        eroded += 0.25 * col.A[k] * col.m[k];
        sumM += col.M[k];
        sumMove += col.m[k];
    }
    const double top = BSedDistrib[1][0][b], bottom = BSedDistrib[0][0][b];
    appendBedText(text, "Iter: %d, Thickness top: %lg bottom: %lg\n", Iter.load(), top, bottom);
    appendBedText(text, "Velocity, pressure, bedshear: %lg m/s, %lg m/s, %lg m/s, %lg Pa, %lg Pa\n", Cxvel[c], Cyvel[c],
            Czvel[c], Pres[c], 300.0 * Ckinen[c]);
    if (withConcentrations) {
        for (int s = 1; s <= F79_2; ++s) appendBedText(text, " Conc[%d] = %lg", s, Cconc[s][c]);
        text += "\n";
    }
    appendBedText(text, "Volume available: %lg, eroded: %lg, supp_eroded: %lg, avl_box_2: %lg, avl_box_1: %lg\n", available,
            eroded, col.dz * col.arp, col.arp * 0.25 * sumM, top * col.arp);
    appendBedText(text, "Fluxes through cell (tenws): %e %e %e %e %e\n", Fflux[Csurft[c]], Fflux[Csurfe[c]],
            Fflux[Csurfn[c]], Fflux[Csurfw[c]], Fflux[Csurfs[c]]);
    appendBedText(text, "Neighbour cell indexes (tenws): %d %d %d %d %d\n", Ccellt[c], Ccelle[c], Ccelln[c], Ccellw[c],
            Ccells[c]);
    appendBedText(text, "Distances: i: %lf j: %lf k: %lf\n", Cidist[c], Cjdist[c], Ckdist[c]);
    appendBedText(text, "Barea: %lf, m_armap: %lf, Careaz: %lf\n", Barea[b], ColumnArea[col.i][col.j], Careaz[c]);
    appendBedText(text,
            "Distances: av_minmove: %lg, av_move: %lg, vaval/area: %lg, BSedDistrib[TOP]: %lg, BSedDistrib[BED]: "
            "%lg, dz: %lg\n",
            0.25 * sumM, 0.25 * sumMove, available / col.arp, top, bottom, col.dz);
}

bool bedChangeBlock(const GridBlock& block) {
    return block.auxKind == 0 && block.noColumns == 0 && block.sedimentActive == 1 && block.soilBlock == 0;
}

void readCornerLevels(BedColumnCorners& col) {
    for (int k = 0; k < 4; ++k) {
        const int pi = col.i + CornerI[k], pj = col.j + CornerJ[k];
        col.z[k] = zval[pi][pj][1];
        col.s[k] = zval[pi][pj][znumber];
    }
}

BedColumnCorners columnCorners(int i, int j, int b, int c, double dz, double arp) {
    BedColumnCorners col;
    col.i = i;
    col.j = j;
    col.b = b;
    col.c = c;
    col.dz = dz;
    col.arp = arp;
    readCornerLevels(col);
    return col;
}

void setCornerLimits(BedColumnCorners& col) {
    for (int k = 0; k < 4; ++k) {
        const int pi = col.i + CornerI[k], pj = col.j + CornerJ[k];
        if (F163 == 2) col.M[k] = 1000.0;
        else if (col.dz < 0) col.M[k] = std::max(col.z[k] - koominLevel[PlaneNonErodible][pi][pj], 0.0);
        else if (F163 == 1) col.M[k] = std::max(col.s[k] - col.z[k], 0.0);
        else col.M[k] = 1000.0;
    }
}

CornerPassResult placeCornerMoves(BedColumnCorners& col, bool useWeights, double stopEven, double stopOdd) {
    CornerPassResult result;
    const double magnitude = std::fabs(col.dz);
    for (double& move : col.m) move = 0.0;
    auto weight = [&](int k) { return useWeights ? col.W[k] : 1.0; };

    if (F502 == 1 && useWeights) {
        // One unlimited pass: every corner takes its full share. Nothing is
        // left unplaced by a deposition; for an erosion the rest reports the
        // volume taken below the corner limits, in the units of the passes.
        double rest = 0.0;
        for (int k = 0; k < 4; ++k) {
            col.m[k] = weight(k) * magnitude * col.arp / col.A[k];
            if (col.dz < 0) rest += std::max((col.m[k] - col.M[k]) * col.A[k] * 0.25 / col.arp, 0.0);
        }
        result.rest = rest;
        return result;
    }

    const bool odd = std::fabs(std::fmod(static_cast<double>(col.c), 2.0)) >= 0.001;
    static constexpr int EvenOrder[4] = {0, 1, 2, 3};
    static constexpr int OddOrder[4] = {1, 0, 3, 2};
    const int* order = odd ? OddOrder : EvenOrder;
    const double stop = odd ? stopOdd : stopEven;
    double rest = magnitude;
    for (int pass = 0; pass < F242; ++pass) {
        for (int k = 0; k < 4; ++k) col.m[k] += weight(k) * rest * col.arp / col.A[k];
        rest = 0.0;
        for (int n = 0; n < 4; ++n) {
            const int k = order[n];
            if (col.m[k] > col.M[k]) {
                rest += (col.m[k] - col.M[k]) * col.A[k] * 0.25 / col.arp;
                col.m[k] = col.M[k];
            }
        }
        if (odd) result.ii = 3;
        if (rest < stop) break;
        ++result.passes;
    }
    result.rest = rest;
    return result;
}

double takeErosionNearby(int i0, int i1, int j0, int j1, int pi0, int pi1, int pj0, int pj1, double volume,
                         bool count) {
    if (!(volume > 1e-15)) return 0.0;
    // The plan area of point (pi, pj): a quarter of each column of the range
    // around it, as the grid's bed volume counts it.
    auto share = [&](int pi, int pj) {
        double a = 0.0;
        for (int ci = pi; ci <= pi + 1; ++ci)
            for (int cj = pj; cj <= pj + 1; ++cj)
                if (ci > pi0 && ci <= pi1 && cj > pj0 && cj <= pj1 && storedCellIndex(zval[ci][cj][0]) > 0)
                    a += 0.25 * ColumnArea[ci][cj];
        return a;
    };
    auto held = [&](int pi, int pj) {
        return std::max(zval[pi][pj][1] - koominLevel[PlaneNonErodible][pi][pj], 0.0);
    };
    const int rings = std::max(pi1 - pi0, pj1 - pj0) + 1;
    std::vector<std::array<double, 4>> ring;  // i, j, depth held, area
    for (int r = 0; r <= rings && volume > 1e-15; ++r) {
        ring.clear();
        double capacity = 0.0;
        const int a0 = std::max(i0 - r, pi0), a1 = std::min(i1 + r, pi1);
        const int b0 = std::max(j0 - r, pj0), b1 = std::min(j1 + r, pj1);
        for (int pi = a0; pi <= a1; ++pi)
            for (int pj = b0; pj <= b1; ++pj) {
                const bool onRing = r == 0 || pi == i0 - r || pi == i1 + r || pj == j0 - r || pj == j1 + r;
                if (!onRing) continue;
                const double h = held(pi, pj), a = share(pi, pj);
                if (!(h > 0.0) || !(a > 0.0)) continue;
                ring.push_back({static_cast<double>(pi), static_cast<double>(pj), h, a});
                capacity += h * a;
            }
        if (!(capacity > 0.0)) continue;
        const double part = std::min(1.0, volume / capacity);
        for (const auto& p : ring) {
            const int pi = static_cast<int>(p[0]), pj = static_cast<int>(p[1]);
            if (count) addToBedPoint(pi, pj, -p[2] * part);
            else zval[pi][pj][1] -= p[2] * part;
        }
        volume -= part * capacity;
        if (part < 1.0) volume = 0.0;
    }
    return std::max(volume, 0.0);
}

void addToBedPoint(int i, int j, double move) {
    zval[i][j][1] += move;
    koominLevel[PlaneMovement][i][j] += move;
}

void bedchange() {
    Barea[0] = 0.0;
    Cbedcell[0] = 0;
    Bcell[0] = 0;

    if (F471 == 1 && F236 > 0) {
        for (int n = 1; n <= NoBlocks; ++n) {
            const GridBlock& block = Blocks[n];
            if (!bedChangeBlock(block)) continue;
            for (int i = block.ifirst - 1; i <= block.ilast; ++i)
                for (int j = block.jfirst - 1; j <= block.jlast; ++j)
                    zval[i][j][1] = koominLevel[PlaneStartBed][i][j] + koominLevel[PlaneMovement][i][j] +
                                    koominLevel[PlaneSlide][i][j];
        }
    }
    if (F144 == 5) lateralBedTransport();

    for (int n = 1; n <= NoBlocks; ++n) {
        const GridBlock& block = Blocks[n];
        if (!bedChangeBlock(block)) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) distributeColumn(block, i, j);
    }

    if (F144 == 1 || F144 == 3 || F144 == 6 || F144 > 8) lateralBedTransport();
    if (F266 > 0) seepageSlopeCheck();
    copyNestedPoints();
    if (F222 != 0) limitEdgeCornerBed();
    slidesAfterBedChange();
    finishBedChange(true);
}

double suspendedVolume() {
    double sum = 0.0;
    if (!Cconc || !Cvol) return sum;
    for (int s = 1; s <= F79_2; ++s)
        for (int c = FirstCell; c <= LastCell; ++c) sum += Cvol[c] * Cconc[s][c];
    return sum;
}

void slidesAfterBedChange() {
    // Codes 205 and 206 slide inside the sediment loop, before the bed change.
    if (F56 > 0) {
        if (F56 != 205 && F56 != 206) sandSlide();
    } else if (F198 > 0) {
        sandSlide();
    }
}

long bedGridBuilds() { return GridBuilds; }

void finishBedChange(bool withSurface) {
    shareRefinedRingBed();
    const double before = suspendedVolume();
    if (everySteps(F99, Iter.load() + SedimentStepsBefore - 1)) {
        if (withSurface) {
            updateSurfaceAfterBedChange();
            raiseToF371Levels();
        }
        regenerateGrid(withSurface);
    }
    SuspVolumeDefect += (before - suspendedVolume()) * 1000.0 * F11;
}

void seepageSlopeCheck() {
    if (F262 > 0) Groundwater();
    if (F266 != 1) return;
    Bedmove[0] = 0.0;
    auto hasCells = [](int i, int j) { return insideStructured(i, j) && storedCellIndex(zval[i][j][0]) != 0; };
    for (int n = 1; n <= NoBlocks; ++n) {
        const GridBlock& block = Blocks[n];
        if (!(block.auxKind == 0 && block.noColumns == 0 && block.sedimentActive == 1)) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const int c = storedCellIndex(zval[i][j][0]);
                if (c <= 0) continue;
                if (hasCells(i, j + 1) && hasCells(i, j - 1) && hasCells(i + 1, j) && hasCells(i - 1, j)) continue;
                const int b = Cbedcell[c];
                if (Barea[b] <= 0.0) continue;  // no plan area, nothing to slide
                const double z1 = PointZ[Cpoint1[c]], z2 = PointZ[Cpoint2[c]];
                const double z3 = PointZ[Cpoint3[c]], z4 = PointZ[Cpoint4[c]];
                const double sx = 0.5 * (z2 - z1 + z3 - z4), sy = 0.5 * (z3 + z4 - z1 - z2);
                const double L = std::sqrt(sx * sx + sy * sy);
                const double V = 0.4 * Barea[b] * L;
                const double G = 9810.0 * F11 * F26 * V;
                double D;
                if (F262 == 0 || !GroundwaterLevel) {
                    D = std::tan(std::acos(std::clamp(FnormZ[Csurfb[c]], -1.0, 1.0))) * G;
                } else {
                    Cbedcell[0] = b;
                    auto g = [](int X) { return GroundwaterLevel[Cbedcell[X]]; };
                    const double w = 0.4 * Barea[b] * sx * 1000.0 * 9.81 * F11;
                    const double Fx = (g(Ccellw[c]) - g(Ccelle[c])) * 0.5 * sx * 2.0 * Cjdist[c] * 1000.0 * 9.81 +
                                      sx * w / (2.0 * Cidist[c] + 1e-20);
                    const double Fy = (g(Ccelln[c]) - g(Ccells[c])) * 0.5 * sy * 2.0 * Cidist[c] * 1000.0 * 9.81 +
                                      sy * w / (2.0 * Cjdist[c] + 1e-20);
                    D = std::sqrt(Fx * Fx + Fy * Fy);
                }
                const double R = F266_3 * Barea[b];
                const double Fr = G * F266_2;
                if (!(D - R > Fr)) continue;
                const double s = (0.02 + R / (1e-30 + std::max(Fr, R))) * V / Barea[b];
                const double zm = 0.25 * (z1 + z2 + z3 + z4);
                double e[4] = {zm - z1, zm - z2, zm - z3, zm - z4};
                const double sum = std::fabs(e[0]) + std::fabs(e[1]) + std::fabs(e[2]) + std::fabs(e[3]) + 1e-20;
                // Corners (i-1, j-1), (i, j-1), (i, j), (i-1, j): corners 2, 1, 0, 3.
                static constexpr int Corner[4] = {2, 1, 0, 3};
                for (int k = 0; k < 4; ++k) {
                    const int pi = i + CornerI[Corner[k]], pj = j + CornerJ[Corner[k]];
                    const double move = e[k] / sum * s;
                    zval[pi][pj][1] += move;
                    zval[pi][pj][1] = std::max(zval[pi][pj][1], koominLevel[PlaneNonErodible][pi][pj]);
                    koominLevel[PlaneMovement][pi][pj] += move;
                }
            }
    }
    Cbedcell[0] = 0;
}
