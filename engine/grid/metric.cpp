// Cell metrics, the checks that decide whether a grid can be computed with,
// their reports, and the order of the whole computation. The face steps live
// in metric_faces.cpp.
#include "engine/grid/metric.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/grid/geometry.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric_faces.h"
#include "engine/output/output.h"
#include "engine/setup/case_files.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// The checks in computeCell return the first kind that applies, and metric() acts on it: BadIndex
// and Inverted make metric() return a stop code to its caller, while ZeroVolume and Skew write
// their reports and end the process.
enum class CellFault { None, BadIndex, ZeroVolume, Skew, Inverted };

// The default, cell 0 with None, means "no fault"; cells are numbered from 1, so 0 is never a
// faulty cell.
struct FirstFault {
    int cell = 0;
    CellFault kind = CellFault::None;
};

const char* const GridDataStatus = "Error in grid data, see zidido ";

// Both ends belong to the range. A range whose high end is below its low end holds nothing:
// within(0, 0, -1) is false, so a count of 0 is refused for a table with no entries.
bool within(int value, int low, int high) { return value >= low && value <= high; }

// Corners 1 to 4 are the bottom face and 5 to 8 the top face, with k + 4 above k. k must be 1 to
// 8; any other value falls through to corner 8.
int corner(int c, int k) {
    switch (k) {
        case 1: return Cpoint1[c];
        case 2: return Cpoint2[c];
        case 3: return Cpoint3[c];
        case 4: return Cpoint4[c];
        case 5: return Cpoint5[c];
        case 6: return Cpoint6[c];
        case 7: return Cpoint7[c];
        default: return Cpoint8[c];
    }
}

// Every number a cell holds names something that exists (0 = none).
bool cellIndexesFit(int c) {
    // Number 0 passes for corners too, so computeCell may read entry 0 of the point arrays.
    for (int k = 1; k <= 8; ++k)
        if (!within(corner(c, k), 0, NoPoints)) return false;
    for (const int* faces : {Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft})
        if (!within(faces[c], 0, NoSurfaces)) return false;
    for (const int* cells : {Ccells, Ccelle, Ccelln, Ccellw, Ccellb, Ccellt})
        if (!within(cells[c], 0, NoCells)) return false;
    return true;
}

// The cell table of one cell from its eight corners, then its checks in their
// order (zero volume, skew, inverted).
CellFault computeCell(int c) {
    // This has to come first, because the corner numbers index the point arrays just below. A cell
    // refused here keeps whatever its metric entries held before.
    if (!cellIndexesFit(c)) return CellFault::BadIndex;
    // Nine entries let the index be the corner number itself; entry 0 stays unused.
    double x[9], y[9], z[9];
    for (int k = 1; k <= 8; ++k) {
        const int p = corner(c, k);
        x[k] = PointX[p];
        y[k] = PointY[p];
        z[k] = PointZ[p];
    }
    // i: corners 2, 3, 6, 7 minus 1, 4, 5, 8.
    const double ix = (x[2] + x[3] + x[6] + x[7]) - (x[1] + x[4] + x[5] + x[8]);
    const double iy = (y[2] + y[3] + y[6] + y[7]) - (y[1] + y[4] + y[5] + y[8]);
    const double iz = (z[2] + z[3] + z[6] + z[7]) - (z[1] + z[4] + z[5] + z[8]);
    // The sum runs over four corner pairs, so a quarter of it is the vector between the centres of
    // two opposite faces, and an eighth of its length is half their distance. A box 4 m long along
    // i gives ix = 16, Cdxdi = 4 and Cidist = 2. The j and k directions follow the same pattern,
    // so Ckdist is half the cell height.
    Cdxdi[c] = 0.25 * ix;
    Cdydi[c] = 0.25 * iy;
    Cdzdi[c] = 0.25 * iz;
    Cidist[c] = 0.125 * std::sqrt(ix * ix + iy * iy + iz * iz);
    Cx[c] = 0.125 * (x[1] + x[2] + x[3] + x[4] + x[5] + x[6] + x[7] + x[8]);
    // j: corners 3, 4, 7, 8 minus 1, 2, 5, 6.
    const double jx = (x[3] + x[4] + x[7] + x[8]) - (x[1] + x[2] + x[5] + x[6]);
    const double jy = (y[3] + y[4] + y[7] + y[8]) - (y[1] + y[2] + y[5] + y[6]);
    const double jz = (z[3] + z[4] + z[7] + z[8]) - (z[1] + z[2] + z[5] + z[6]);
    Cdxdj[c] = 0.25 * jx;
    Cdydj[c] = 0.25 * jy;
    Cdzdj[c] = 0.25 * jz;
    Cjdist[c] = 0.125 * std::sqrt(jx * jx + jy * jy + jz * jz);
    Cy[c] = 0.125 * (y[1] + y[2] + y[3] + y[4] + y[5] + y[6] + y[7] + y[8]);
    // k: corners 5, 6, 7, 8 minus 1, 2, 3, 4.
    const double kx = (x[5] + x[6] + x[7] + x[8]) - (x[1] + x[2] + x[3] + x[4]);
    const double ky = (y[5] + y[6] + y[7] + y[8]) - (y[1] + y[2] + y[3] + y[4]);
    const double kz = (z[5] + z[6] + z[7] + z[8]) - (z[1] + z[2] + z[3] + z[4]);
    Cdxdk[c] = 0.25 * kx;
    Cdydk[c] = 0.25 * ky;
    Cdzdk[c] = 0.25 * kz;
    Ckdist[c] = 0.125 * std::sqrt(kx * kx + ky * ky + kz * kz);
    Cz[c] = 0.125 * (z[1] + z[2] + z[3] + z[4] + z[5] + z[6] + z[7] + z[8]);

    // Half the cross product of the bottom face's diagonals, which carries a sign: positive when
    // corners 1, 2, 3, 4 run counterclockwise in plan. The unit square (0,0), (1,0), (1,1), (0,1)
    // gives 0.5 * (1 + 1) = 1; the same square numbered clockwise gives -1 and so a negative
    // volume.
    Careaz[c] = 0.5 * ((x[1] - x[3]) * (y[2] - y[4]) - (y[1] - y[3]) * (x[2] - x[4]));
    // Twice Ckdist is the full height. Ckdist is a root and cannot be negative, so a cell turned
    // upside down still gets a positive volume here and has to be found through the sign of Cdzdk.
    Cvol[c] = 2.0 * Careaz[c] * Ckdist[c];
    // Side areas are height times plan length: Careay uses the length along i, Careax the length
    // along j. A box 4 m by 3 m in plan and 2 m high gets Careay = 8 and Careax = 6.
    Careay[c] = 2.0 * Ckdist[c] * std::sqrt(Cdxdi[c] * Cdxdi[c] + Cdydi[c] * Cdydi[c]);
    Careax[c] = 2.0 * Ckdist[c] * std::sqrt(Cdxdj[c] * Cdxdj[c] + Cdydj[c] * Cdydj[c]);

    // Catches negative volumes as well as zero ones. NaN needs its own test because every
    // comparison with it is false and it would otherwise pass.
    if (Cvol[c] < 1e-30 || std::isnan(Cvol[c])) return CellFault::ZeroVolume;
    // Cdxdk and Cdydk are the horizontal shift between the bottom and top face centres. The volume
    // above takes the plan area from the bottom face alone, which holds for vertical columns.
    if (std::fabs(Cdxdk[c]) > 1e-7 || std::fabs(Cdydk[c]) > 1e-7) return CellFault::Skew;
    // With the bottom centre at 2 m and the top centre at 1 m, Cdzdk is -1 but Ckdist is 0.5, so
    // the volume test lets the cell through and this one stops it.
    if (Cdzdk[c] < 1e-30) return CellFault::Inverted;
    return CellFault::None;
}

// All cells, on the team of F 206; the first faulty cell in cell order.
FirstFault computeCells() {
    // computeCell writes only the entries of its own cell, and each chunk stores its result in its
    // own slot of faults, so the chunks need no locking. The slots are then searched in chunk
    // order.
    const int team = gridTeamSize();
    std::vector<FirstFault> faults(team > 0 ? team : 1);
    forEachChunk(1, NoCells, team, [&faults](int chunk, int first, int last) {
        FirstFault found;
        for (int c = first; c <= last; ++c) {
            const CellFault fault = computeCell(c);
            // The loop goes on after a fault, so the remaining cells still get their metrics; only
            // the chunk's first fault is kept.
            if (fault != CellFault::None && found.kind == CellFault::None) found = {c, fault};
        }
        faults[chunk] = found;
    });
    for (const FirstFault& f : faults)
        if (f.kind != CellFault::None) return f;
    return {};
}

// --- Reports ----------------------------------------------------------------

// The grid column of a cell, through its bed column, when the bed-column
// tables know it and its corner points (i-1, j-1) .. (i, j) lie in the
// structured arrays.
struct Column {
    bool known = false;
    int i = 0;
    int j = 0;
};

// The factors are widened before they are multiplied: with G1 and G1_2 both 50000 the product is
// 2,500,300,009, more than a 32-bit int holds.
long long bedColumnEntries() { return (static_cast<long long>(G1) + 3) * (static_cast<long long>(G1_2) + 3); }

// The failure reports call this when the grid is already known to be bad, so null tables or a bed
// column number out of range give known = false rather than a read outside the arrays.
Column columnOf(int c) {
    Column column;
    if (!Cbedcell || !Bkooi || !Bkooj || !zval) return column;
    const int b = Cbedcell[c];
    if (b < 1 || b >= bedColumnEntries()) return column;
    column.i = Bkooi[b];
    column.j = Bkooj[b];
    // The lower limit is 1 because the callers also read i - 1 and j - 1.
    column.known = within(column.i, 1, G1 + 1) && within(column.j, 1, G1_2 + 1);
    return column;
}

// The bottom cell that zval keeps as a real number; -1 for a value that is no
// cell number at all.
int bottomCellAt(int i, int j) {
    const double v = zval[i][j][0];
    // The range test comes before the cast because converting a double that does not fit an int is
    // undefined; NaN fails both comparisons and gives -1 too.
    return v >= -1e9 && v <= 1e9 ? static_cast<int>(v) : -1;
}

// Goes round the column: (i-1, j-1), (i, j-1), (i, j), (i-1, j). The point (i, j) must come from a
// Column that is known.
void logCornerLevels(const char* label, int i, int j, int layer) {
    zlog("%s: %lf %lf %lf %lf\n", label, zval[i - 1][j - 1][layer], zval[i][j - 1][layer], zval[i][j][layer],
         zval[i - 1][j][layer]);
}

// The corners in the order 1, 5, 2, 6, 3, 7, 4, 8: each bottom corner with the
// top corner that should stand above it.
constexpr int PairedCorners[8] = {1, 5, 2, 6, 3, 7, 4, 8};

// Does not return: the report and the data dump are written first, then the process ends with -1.
[[noreturn]] void zeroVolumeFailure(int c) {
    zlog("\nIn metric, Error for cell %d, zero volume: %lf\n ", c, Cvol[c]);
    zlog("Bed cell b=%d\n", Cbedcell ? Cbedcell[c] : 0);
    const Column column = columnOf(c);
    if (column.known) {
        const int i = column.i, j = column.j;
        zlog("Cell indexes: i=%d, j=%d, bed cell=%d\n", i, j, bottomCellAt(i, j));
        logCornerLevels("zval[1]", i, j, 1);
        logCornerLevels("zval[znumber]", i, j, znumber);
        if (koominLevel)
            zlog("Surfaces[LB]: %lf %lf %lf %lf\n", koominLevel[3][i - 1][j - 1], koominLevel[3][i][j - 1],
                 koominLevel[3][i][j], koominLevel[3][i - 1][j]);
    }
    zlog("Iter = %d\n", Iter.load());
    zlog("idist,jdist,kdist = %lf %lf %lf\n", Cidist[c], Cjdist[c], Ckdist[c]);
    zlog("Careax = %lf, Careay = %lf, Careaz = %lf\n", Careax[c], Careay[c], Careaz[c]);
    const double* coordinates[3] = {PointX, PointY, PointZ};
    const char* names[3] = {"x", "y", "z"};
    // Two lines for each axis: corners 1 to 4 of the bottom face, then 5 to 8 of the top face.
    for (int axis = 0; axis < 3; ++axis)
        for (int first = 1; first <= 5; first += 4) {
            const double* v = coordinates[axis];
            zlog("Coordinates: %s: %lf %lf %lf %lf\n", names[axis], v[corner(c, first)], v[corner(c, first + 1)],
                 v[corner(c, first + 2)], v[corner(c, first + 3)]);
        }
    if (F488 > 0)
        zlog("Point numbers: %d %d %d %d %d %d %d %d\n", Cpoint1[c], Cpoint2[c], Cpoint3[c], Cpoint4[c], Cpoint5[c],
             Cpoint6[c], Cpoint7[c], Cpoint8[c]);
    writeAlldata();
    fatalExit(-1);
}

// Does not return. Besides the data dump it writes the output files before the process ends.
[[noreturn]] void skewFailure(int c) {
    zlog("\nIn metric, Error for cell %d, skewed in horizontal direction\n", c);
    zlog("Iter = %d\n", Iter.load());
    zlog("Cdxdk,Cdydk = %lf %lf\n", Cdxdk[c], Cdydk[c]);
    zlog("Both these numbers should have very small values\n");
    zlog("This error may be due to too large numbers in the geometry data\n");
    zlog("A correction is to use a local coordinate system,\n");
    zlog("with origo close to the work area\n");
    zlog("Another cause of the error may be incorrect data in the input files\n");
    zlog("Then check that pairs of coordinates below are identical:\n");
    zlog("Coordinates: x and y values for the eight corners of the cell: \n");
    for (int k : PairedCorners) zlog("Point %d: %lf %lf\n", k, PointX[corner(c, k)], PointY[corner(c, k)]);
    zlog("Indexes for pointers to cells: \n");
    for (int k = 1; k <= 8; ++k) zlog("Point %d: %d\n", k, corner(c, k));
    if (Cbedcell) {
        const int b = Cbedcell[c];
        // Looser than columnOf, with entry 0 let through, because the two values are only printed
        // and never used as indexes.
        const bool known = Bkooi && Bkooj && b >= 0 && b < bedColumnEntries();
        zlog("Grid indexes: (%d,%d)\n", known ? Bkooi[b] : 0, known ? Bkooj[b] : 0);
    }
    zlog("Neighbour cells: \n");
    zlog("North: %d, South: %d, East: %d, West: %d, Top: %d, Bottom: %d\n", Ccelln[c], Ccells[c], Ccelle[c], Ccellw[c],
         Ccellt[c], Ccellb[c]);
    writeAlldata();
    writeOutputFiles();
    fatalExit(-1);
}

// Records a stop that leaves the process running. It returns the same code it stores in
// MetricFailure, so a caller can return it directly, and metricFailed() reports it afterwards.
int stopComputation(const char* status) {
    setStatusText(status);
    ErrorBreak = 1;
    MetricFailure = MetricStopped;
    return MetricStopped;
}

// Unlike the zero-volume and skew reports this one returns, so the caller of metric() gets the
// stop code. It also sets PauseFlag, which the other stops here leave alone.
int invertedCellFailure(int c) {
    zlog("\nIn metric, Error for cell %d, negative vertical direction\n", c);
    zlog("Iter = %d\n", Iter.load());
    zlog("Cdzdk = %le, Ckdist = %le\n", Cdzdk[c], Ckdist[c]);
    zlog("Ccellb = %d, Ccellt = %d\n", Ccellb[c], Ccellt[c]);
    // The neighbour number was checked by cellIndexesFit; a cell with nothing above it has 0 there
    // and prints entry 0.
    zlog("Cdzdk[Ccellt[ll]] = %le\n", Cdzdk[Ccellt[c]]);
    for (int k : PairedCorners)
        zlog("Point %d: %lf %lf %le\n", k, PointX[corner(c, k)], PointY[corner(c, k)], PointZ[corner(c, k)]);
    const Column column = columnOf(c);
    // Stricter than columnOf, which lets i or j be 1: here the neighbours i - 1 and j - 1 are at
    // least 1 as well.
    if (column.known && column.i > 1 && column.j > 1) {
        const int i = column.i, j = column.j, top = znumber;
        // The mean over the four corners of water level minus bed level: corner depths of 1, 1, 2
        // and 0 m give 1 m.
        const double depth = 0.25 * ((zval[i - 1][j - 1][top] - zval[i - 1][j - 1][1]) +
                                     (zval[i][j - 1][top] - zval[i][j - 1][1]) + (zval[i][j][top] - zval[i][j][1]) +
                                     (zval[i - 1][j][top] - zval[i - 1][j][1]));
        zlog("2D cell indexes: %d %d, depth = %lf meters.\n", i, j, depth);
        if (ant && antlin)
            zlog("ant = %d, antlin = %d, %d, %d, %d\n", ant[i][j], antlin[i - 1][j - 1], antlin[i][j - 1],
                 antlin[i][j], antlin[i - 1][j]);
        zlog("zval[i-1][j-1] = %lf %lf\n", zval[i - 1][j - 1][1], zval[i - 1][j - 1][top]);
        zlog("zval[i][j-1] = %lf %lf\n", zval[i][j - 1][1], zval[i][j - 1][top]);
        zlog("zval[i][j] = %lf %lf\n", zval[i][j][1], zval[i][j][top]);
        zlog("zval[i-1][j] = %lf %lf\n", zval[i - 1][j][1], zval[i - 1][j][top]);
        // The east and north neighbours lie on the structured arrays only up
        // to the last grid line; beyond it they count as none.
        const bool east = i + 1 <= G1 + 1, north = j + 1 <= G1_2 + 1;
        auto bed = [](int ii, int jj) { return pointbed ? pointbed[ii][jj] : 0; };
        zlog("Bed neighbours (senw): %d %d %d %d\n", bed(i, j - 1), east ? bed(i + 1, j) : 0,
             north ? bed(i, j + 1) : 0, bed(i - 1, j));
        zlog("Cell neighbours (senw): %d %d %d %d\n", bottomCellAt(i, j - 1), east ? bottomCellAt(i + 1, j) : 0,
             north ? bottomCellAt(i, j + 1) : 0, bottomCellAt(i - 1, j));
        zlog("zval[0] = %d\n", bottomCellAt(i, j));
    }
    // The cells come from the grid algorithm: the last line names it, since
    // the numbers above say nothing of what to change.
    zlog("Error for F 64 in control: the grid of F 64 %d has cell %d with its top below its bottom (outer iteration "
         "%d);\non banks that wet and dry the stepped columns of F 64 9 do so, F 64 6 computes them\n",
         F64, c, Iter.load());
    PauseFlag = InvertedCellPause;
    return stopComputation("Error, negative depth");
}

// Prints the counts but no coordinates, since a corner number of this cell may itself be the one
// that cannot be used as an index.
int badCellFailure(int c) {
    zlog("\nIn metric, Error for cell %d: a corner point, face or neighbour number of the cell lies outside the "
         "grid (%d points, %d faces, %d cells)\n",
         c, NoPoints, NoSurfaces, NoCells);
    return stopComputation(GridDataStatus);
}

// --- Counts read from outside against the room they have -------------------

bool gridDataFits() {
    // Logs the reason and returns false, so each check can end with "return fail(...)". The counts
    // are checked before the lists, because the later checks compare list entries with NoSurfaces,
    // NoBlocks and NoCells.
    auto fail = [](const char* what, long long count, long long room) {
        zlog("\nIn metric, Error: %s: %lld, but there is room for %lld\n", what, count, room);
        return false;
    };
    // Cells are numbered from 1 and entry 0 is kept for "none", so a table of 1001 entries has
    // room for 1000 cells. Faces and points follow the same rule.
    if (!within(NoCells, 0, metricCellEntries() - 1))
        return fail("number of cells (increase the 1st integer of F 65)", NoCells, metricCellEntries() - 1);
    if (!within(NoSurfaces, 0, metricFaceEntries() - 1))
        return fail("number of faces (increase the 2nd integer of F 65)", NoSurfaces, metricFaceEntries() - 1);
    if (!within(NoPoints, 0, MaxPoints - 1))
        return fail("number of points (increase the 3rd integer of F 65)", NoPoints, MaxPoints - 1);
    // A grid without cells and faces passes this test even when the arrays are null.
    if ((NoCells > 0 || NoSurfaces > 0) && (!Csurfe || !Fcell1 || !PointX)) {
        zlog("\nIn metric, Error: the grid has cells but its arrays are not allocated\n");
        return false;
    }
    if (!within(NoBlocks, 0, MaxBlocks)) return fail("number of blocks", NoBlocks, MaxBlocks);
    if (NoListedCells < 0 || NoListedCells > F65_4)
        return fail("number of listed boundary cells (increase the 4th integer of F 65)", NoListedCells, F65_4);
    if (NoListedCells > 0) {
        if (!ListedFace || !ListedBlock || !ListedDonor || !ListedDirection || NoListedCells >= listedEntries())
            return fail("listed boundary cells without their table", NoListedCells, ListedFace ? listedEntries() - 1 : 0);
        for (int e = 1; e <= NoListedCells; ++e)
            if (!within(ListedFace[e], 1, NoSurfaces) || !within(ListedBlock[e], 1, NoBlocks)) {
                zlog("\nIn metric, Error: listed boundary cell %d names face %d of block %d, which does not exist\n", e,
                     ListedFace[e], ListedBlock[e]);
                return false;
            }
    }
    if (NoSurfacePairs < 0 || NoSurfacePairs > F65_5 - 1 || (NoSurfacePairs > 0 && !SurfacePairs))
        return fail("number of block-join face pairs (increase the 5th integer of F 65)", NoSurfacePairs, F65_5 - 1);
    for (int p = 1; p <= NoSurfacePairs; ++p)
        if (!within(SurfacePairs[p][0], 1, NoSurfaces) || !within(SurfacePairs[p][1], 1, NoSurfaces)) {
            zlog("\nIn metric, Error: block-join pair %d names faces %d and %d, which do not both exist\n", p,
                 SurfacePairs[p][0], SurfacePairs[p][1]);
            return false;
        }
    // Groups are numbered from 1, but the faces within a group from 0. A null list is accepted
    // only with a face count of 0, and face 0 is refused, because renewGroupAreas later uses these
    // numbers as indexes into Farea.
    for (int g = 1; g < DischargeGroupCount; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.surfno < 0 || group.surfno > MaxGroupFaces || (group.surfno > 0 && !group.surf))
            return fail("number of faces of a discharge group", group.surfno, MaxGroupFaces);
        for (int k = 0; k < group.surfno; ++k)
            if (!within(group.surf[k], 1, NoSurfaces)) {
                zlog("\nIn metric, Error: discharge group %d lists face %d, which does not exist\n", g, group.surf[k]);
                return false;
            }
    }
    if (NoBlocks >= 1) {
        const GridBlock& first = Blocks[1];
        // A range whose end lies before its start counts as an empty block and passes.
        if (first.cellend >= first.cellstart && (first.cellstart < 1 || first.cellend > NoCells)) {
            zlog("\nIn metric, Error: block 1 holds cells %d to %d, but the grid has %d cells\n", first.cellstart,
                 first.cellend, NoCells);
            return false;
        }
    }
    return metric_faces::multiNeighbourListsFit();
}

// --- Statistics of F 212 ------------------------------------------------------

constexpr int HistogramBins = 101;

// The width is a hundredth of the span, so the top of the span needs a bin of its own, the 101st.
// With start 0 and highest level 50 the width is 0.5, and a level of 50 falls in bin 100.
struct Histogram {
    double start = 10000.0;  // lowest bottom level of all cells
    double width = 0.0;
    double count[HistogramBins] = {};

    void add(double level) {
        // Written as a negation so that NaN is dropped together with zero and negative widths.
        // Without any cells writeCellvol gets a width of -1100, and nothing is counted.
        if (!(width > 0)) return;
        // The small addition keeps a level that lies on a bin edge from dropping into the bin
        // below through rounding.
        const double position = (level - start) / width + 1e-6;
        // Levels outside the 101 bins (only geodata points can lie there) are
        // left out of the histogram.
        if (!(position >= 0) || position >= HistogramBins) return;
        count[static_cast<int>(position)] += 1.0;
    }
    void write(std::FILE* file) const {
        for (int k = 0; k < HistogramBins; ++k) std::fprintf(file, "%lf %lf\n", start + k * width, count[k]);
    }
};

void writeCellvol() {
    Histogram histogram;
    double highest = -100000.0;
    for (int c = 1; c <= NoCells; ++c) {
        histogram.start = std::min(histogram.start, Cz[c] - Ckdist[c]);
        highest = std::max(highest, Cz[c]);
    }
    histogram.width = (highest - histogram.start) / 100.0;
    // Copied before anything is counted, so both histograms share the same bins and start from
    // zero; they can be compared line by line.
    Histogram geodata = histogram;
    // Counts only cells with no cell below them, each by the level of its bottom: the centre minus
    // half the height.
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellb[c] == 0) histogram.add(Cz[c] - Ckdist[c]);
    // A file that cannot be written is reported and counted as lost output.
    CheckedFile out("cellvol");
    std::FILE* file = out.get();
    if (!file) return;
    histogram.write(file);

    // Without a "geodata" file the output ends after the first histogram, and it is still finished
    // properly.
    std::FILE* points = std::fopen("geodata", "r");
    if (!points) {
        out.finish();
        return;
    }
    long read = 0;
    double x, y, z;
    // Ends at the first record that does not give three numbers, so points after a malformed
    // record are not counted.
    while (read < 1000000000L && scanNumbers(points, "geodata", "E %lf %lf %lf\n", &x, &y, &z) == 3) {
        geodata.add(z);
        // Counts each record read, including points the histogram leaves out.
        ++read;
    }
    std::fclose(points);
    std::fprintf(file, "No. points used in geodata file: %ld\n", read);
    geodata.write(file);
    out.finish();
}

// F212 picks one statistic; values other than 12, 15 and 16 produce nothing.
void logStatistics() {
    if (F212 == 12) {
        writeCellvol();
    } else if (F212 == 15) {
        // Cdzdk is the rise from the bottom-face centre to the top-face centre:
        // the cell height itself.
        double largest = 0.0, smallest = 1e7, sum = 0.0;
        for (int c = 1; c <= NoCells; ++c) {
            const double height = Cdzdk[c];
            largest = std::max(largest, height);
            smallest = std::min(smallest, height);
            sum += height;
        }
        zlog("Vertical cell size: Max: %lf, Min: %lf, Average: %lf m\n\n", largest, smallest,
             NoCells > 0 ? sum / NoCells : 0.0);
    } else if (F212 == 16) {
        double sum = 0.0;
        // All three are half distances, so the halves cancel. A cell 4 m by 9 m in plan and 3 m
        // high gives 1.5 / sqrt(2 * 4.5) = 0.5, the same as 3 / 6. The small term keeps the
        // divisor above zero.
        for (int c = 1; c <= NoCells; ++c) sum += Ckdist[c] / std::sqrt(Cidist[c] * Cjdist[c] + 1e-20);
        zlog("Average cell height/width = %lf\n", NoCells > 0 ? sum / NoCells : 0.0);
    }
}

void clearParentsAndSearch() {
    // Cleared even when no search follows, so no cell keeps a parent from an earlier grid.
    for (int c = 1; c <= NoCells; ++c) Cparent[c] = 0;
    if (F66 > 1e-8 || (F261 > 0 && F261 != 10) || F238 == 4) findParentCells();
}

// The generator lists the groups' faces as soon as it has numbered them,
// before their areas are measured here: the group areas are summed again from
// the new faces, so that no group carries the area of an earlier grid.
void renewGroupAreas() {
    for (int g = 1; g < DischargeGroupCount; ++g) {
        DischargeGroup& group = DischargeGroups[g];
        double area = 0.0;
        for (int k = 0; k < group.surfno; ++k) area += Farea[group.surf[k]];
        group.area = area;
    }
}

}  // namespace

// Tells of the last call that got past the early return in metric(); a call with nothing to do
// leaves the flag as it was.
bool metricFailed() { return MetricFailure.load() != 0; }

// Returns 0 when the metrics are ready or were already, and MetricStopped after a failure that
// leaves the process running. Each stage relies on the one before: counts are checked before the
// loops that trust them, and cells are computed before faces.
int metric() {
    // Its callers have just made or moved the grid, even where the metric
    // itself has nothing left to do.
    markGridChanged();
    // MetricDone is set at the end of a complete run; a nonzero F523 forces the computation
    // regardless.
    if (MetricDone == 1 && F523 == 0) return 0;
    MetricFailure = 0;
    if (!ensureMetricArrays()) {
        zlog("\nIn metric, Error: out of memory for the arrays of the cell and face metrics\n");
        return stopComputation(GridDataStatus);
    }
    // Has to pass before computeCells, which loops up to NoCells and writes the metric arrays
    // without further checks on the count.
    if (!gridDataFits()) return stopComputation(GridDataStatus);

    const FirstFault fault = computeCells();
    switch (fault.kind) {
        case CellFault::None: break;
        case CellFault::BadIndex: return badCellFailure(fault.cell);
        // No return is needed here or for Skew: both functions are declared noreturn, so control
        // cannot fall into the next case.
        case CellFault::ZeroVolume: zeroVolumeFailure(fault.cell);
        case CellFault::Skew: skewFailure(fault.cell);
        case CellFault::Inverted: return invertedCellFailure(fault.cell);
    }

    // A positive result is the number of a face that could not be computed.
    const int badFace = metric_faces::computeFaces();
    if (badFace > 0) {
        zlog("\nIn metric, Error for face %d: a corner point or cell number of the face lies outside the grid "
             "(%d points, %d cells)\n",
             badFace, NoPoints, NoCells);
        return stopComputation(GridDataStatus);
    }
    // Must follow computeFaces, which measures the face areas summed here.
    renewGroupAreas();
    metric_faces::wedgeCells();
    metric_faces::multiNeighbourFaces();
    metric_faces::nearVerticalFaces();
    metric_faces::blockJoins();
    metric_faces::faceClasses();
    metric_faces::partitionEdges();
    metric_faces::thinFaces();
    metric_faces::listedFaceClasses();
    metric_faces::groupLevels();
    metric_faces::nestedDonors();
    clearParentsAndSearch();
    logStatistics();
    // Reached only when no stage has stopped, so a failed run never marks the metrics as done.
    MetricDone = 1;
    return 0;
}
