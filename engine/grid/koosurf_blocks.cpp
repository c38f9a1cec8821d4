#include "engine/grid/koosurf_blocks.h"

#include "engine/platform/c_locale.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/grid/grid_point_bounds.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr long KoosurfLineLimit = 10000000;
constexpr int ExtraValueMarker = 999997;
constexpr int OwnLevelMarker = 999998;
constexpr int CommonLevelMarker = 999999;
constexpr double DegreesToRadians = 0.01745329251994278;

constexpr int KoosurfFailure = -4;
constexpr int NestedSizeFailure = -5;
constexpr int NestedHeaderFailure = -9999999;
constexpr int RegionTableFailure = 1;

// The first column of a block read from a file is i = 2, j = 2 (before the j
// offset); its points start one line lower.
constexpr int FirstColumn = 2;

bool isMarker(int v) { return v == ExtraValueMarker || v == OwnLevelMarker || v == CommonLevelMarker; }

struct PointRecord {
    int i = 0, j = 0;
    double x = 0, y = 0, bed = 0, water = 0;
};

// What a first pass found: the largest indexes, and the first point whose
// index lies below 1.
struct Extent {
    int maxI = 0, maxJ = 0;
    bool badIndex = false;
    int badI = 0, badJ = 0;
    long badRecord = 0;
    // A record with a value that is not a number (already reported).
    bool badValue = false;
    long records = 0;  // point records read in full

    // Takes one point; false (and the point kept as the bad one) when its
    // index is below 1.
    bool take(int i, int j, long record) {
        if (i < 1 || j < 1) {
            badIndex = true;
            badI = i;
            badJ = j;
            badRecord = record;
            return false;
        }
        if (i > maxI) maxI = i;
        if (j > maxJ) maxJ = j;
        return true;
    }
    bool holdsColumn() const { return maxI >= FirstColumn && maxJ >= FirstColumn; }
};

// The six numbers of a record: 6, or NonFiniteNumber for a value that is not
// a number (reported), or fewer at the end of the points.
int readKoosurfLine(std::FILE* in, PointRecord& p) {
    return scanNumbers(in, "koosurf", "%d %d %lf %lf %lf %lf\n", &p.i, &p.j, &p.x, &p.y, &p.bed, &p.water);
}

Extent scanKoosurf(std::FILE* in) {
    Extent extent;
    PointRecord p;
    for (long line = 1; line <= KoosurfLineLimit; ++line) {
        const int got = readKoosurfLine(in, p);
        if (got == NonFiniteNumber) extent.badValue = true;
        if (got != 6 || !extent.take(p.i, p.j, line)) break;
        extent.records = line;
    }
    return extent;
}

// The points of a block file make the block's whole net of points: each point
// i = 1..maxI, j = 1..maxJ once, in one order throughout: i by i with j rising
// (as the program writes them), or j by j with i rising, as the first two
// records set it. A point left out (a line lost, a file cut short) kept its
// coordinates from before, and the grid made a cell of zero volume there; a
// point given twice or out of place is a file put together wrongly. The first
// such point goes to "zidido" with its i, j and record; true then.
bool reportPointNetFaults(std::FILE* in, const Extent& extent, const char* file) {
    std::rewind(in);
    const long long points = static_cast<long long>(extent.maxI) * extent.maxJ;
    std::vector<long> recordOf(static_cast<std::size_t>(points), 0);
    long outOfPlace = 0;
    bool jFirst = false;  // the order of the file: j by j with i rising
    PointRecord misplaced, expected;
    PointRecord p;
    for (long record = 1; record <= extent.records && readKoosurfLine(in, p) == 6; ++record) {
        const long long at = static_cast<long long>(p.i - 1) * extent.maxJ + (p.j - 1);
        if (recordOf[static_cast<std::size_t>(at)] != 0) {
            zlog("Error in %s file: point (%d, %d) is given twice, in records %ld and %ld\n", file, p.i, p.j,
                 recordOf[static_cast<std::size_t>(at)], record);
            return true;
        }
        recordOf[static_cast<std::size_t>(at)] = record;
        // A finite value no grid can have (1e300) went on into the generator,
        // which reported a grid without wet columns instead.
        const char* name = std::fabs(p.x) > MaxCoordinate     ? "x"
                           : std::fabs(p.y) > MaxCoordinate   ? "y"
                           : std::fabs(p.bed) > MaxLevel      ? "the bed level"
                           : std::fabs(p.water) > MaxLevel    ? "the water level"
                                                              : nullptr;
        if (name) {
            const double v = name[0] == 'x' ? p.x : name[0] == 'y' ? p.y : name[4] == 'b' ? p.bed : p.water;
            zlog("Error in %s file: point (%d, %d) of record %ld has %s %g, beyond any grid (coordinates up to %g m, "
                 "levels up to %g m)\n",
                 file, p.i, p.j, record, name, v, MaxCoordinate, MaxLevel);
            return true;
        }
        if (record == 2) jFirst = p.i == 2 && p.j == 1;
        const long k = record - 1;
        PointRecord want;
        want.i = jFirst ? static_cast<int>(k % extent.maxI) + 1 : static_cast<int>(k / extent.maxJ) + 1;
        want.j = jFirst ? static_cast<int>(k / extent.maxI) + 1 : static_cast<int>(k % extent.maxJ) + 1;
        if (outOfPlace == 0 && (p.i != want.i || p.j != want.j)) outOfPlace = record, misplaced = p, expected = want;
    }
    for (long long at = 0; at < points; ++at)
        if (recordOf[static_cast<std::size_t>(at)] == 0) {
            zlog("Error in %s file: point (%lld, %lld) is missing; the points of i 1..%d and j 1..%d make %lld "
                 "records, the file holds %ld\n",
                 file, at / extent.maxJ + 1, at % extent.maxJ + 1, extent.maxI, extent.maxJ, points, extent.records);
            return true;
        }
    if (outOfPlace != 0) {
        zlog("Error in %s file: record %ld holds point (%d, %d) where point (%d, %d) belongs; the points run %s\n",
             file, outOfPlace, misplaced.i, misplaced.j, expected.i, expected.j,
             jFirst ? "j by j, with i rising within each j" : "i by i, with j rising within each i");
        return true;
    }
    return false;
}

bool structuredArraysExist() { return xval && yval && zval; }

// A point that a first pass accepted (the file may have changed since).
bool insideExtent(const PointRecord& p, const Extent& e) {
    return p.i >= 1 && p.i <= e.maxI && p.j >= 1 && p.j <= e.maxJ;
}

void storePoint(const PointRecord& p, int offset, double water) {
    const int j = p.j + offset;
    xval[p.i][j] = p.x;
    yval[p.i][j] = p.y;
    zval[p.i][j][1] = p.bed;
    zval[p.i][j][znumber] = water;
}

void storeKoosurf(std::FILE* in, const Extent& extent, int offset) {
    PointRecord p;
    for (long line = 1; line <= KoosurfLineLimit && readKoosurfLine(in, p) == 6; ++line)
        if (insideExtent(p, extent)) storePoint(p, offset, p.water);
}

// The grid's cells are built with j rising to the left of rising i (seen
// from above, x to the east and y to the north). A net numbered from the
// other bank (y -> width - y, j by j from the right bank) turns every cell
// inside out: the metric stopped on a cell of zero volume and dumped its
// coordinates. The area of the net, summed over its quadrilaterals in the
// order of their points, tells the two numberings apart; a net numbered from
// the other bank is reported in "zidido" with the remedy: true then.
bool reportNetFromTheOtherBank(const Extent& extent, int offset, const char* file) {
    double area = 0.0;
    for (int i = 1; i < extent.maxI; ++i)
        for (int j = 1 + offset; j < extent.maxJ + offset; ++j) {
            const double x[4] = {xval[i][j], xval[i + 1][j], xval[i + 1][j + 1], xval[i][j + 1]};
            const double y[4] = {yval[i][j], yval[i + 1][j], yval[i + 1][j + 1], yval[i][j + 1]};
            for (int k = 0; k < 4; ++k) area += 0.5 * (x[k] * y[(k + 1) % 4] - x[(k + 1) % 4] * y[k]);
        }
    if (!(area < 0.0)) return false;
    zlog("Error in %s file: j is numbered from the other bank (rising j lies to the right of rising i; the net's "
         "area is %.6g m2),\nwhich turns every cell inside out; number j from the other bank (j -> %d - j)\n",
         file, area, extent.maxJ + 1);
    return true;
}

// The j offset that places a new block after the last block in j.
int offsetAfterLastBlock() { return NoBlocks >= 1 && NoBlocks <= MaxBlocks ? Blocks[NoBlocks].jlast : 0; }

// The block must fit the structured arrays of G 1. The indexes come from the
// file (up to the largest int) and are added to in a wider type.
void requireFitInG1(long long maxI, long long jlast, const char* firstLine, int code) {
    if (maxI < G1 - 1 && jlast < G1_2 - 1) return;
    zlog("%s", firstLine);
    fatalError(code, "The two first integers on G 1 data set should be at least %lld %lld\n", maxI + 2, jlast + 2);
}

GridBlock blockFromFile(const Extent& extent, int offset, int level) {
    GridBlock b{};
    b.ifirst = FirstColumn;
    b.ilast = extent.maxI;
    b.jfirst = FirstColumn + offset;
    b.jlast = extent.maxJ + offset;
    b.level = level;
    b.bedFromGeodata = 1;
    b.shown = 1;
    b.nLevels = znumber;
    const int mainBlock = level == 0 ? 1 : 0;
    b.creationFlag1 = mainBlock;
    b.creationFlag2 = 0;
    b.referenceBlock = mainBlock;
    b.thickness = 0;
    b.topLevel = 0;
    return b;
}

// A file whose points cannot make a block: the reason goes to "zidido".
bool reportUnusable(const char* file, const Extent& extent) {
    if (extent.badValue) return true;
    if (extent.badIndex) {
        zlog("Error in %s file: grid point (%d, %d) of record %ld lies outside the grid; i and j start at 1\n", file,
             extent.badI, extent.badJ, extent.badRecord);
        return true;
    }
    if (!extent.holdsColumn()) {
        zlog("Error in %s file: no column of grid points (largest i %d, largest j %d; both must be at least 2)\n",
             file, extent.maxI, extent.maxJ);
        return true;
    }
    return false;
}

// --- koosurf.nes --------------------------------------------------------------

struct NestHeader {
    int i1 = 0, i2 = 0, j1 = 0, j2 = 0, ir = 0, jr = 0;
    double xr = 0, yr = 0, scale = 0, rotation = 0, level = 0;
};

bool readNestHeader(std::FILE* in, NestHeader& h) {
    return scanNumbers(in, "koosurf.nes", " %d %d %d %d %d %d %lf %lf %lf %lf %lf\n", &h.i1, &h.i2, &h.j1, &h.j2,
                       &h.ir, &h.jr, &h.xr, &h.yr, &h.scale, &h.rotation, &h.level) == 11;
}

// The rest of a point record after its i, in the layout of `mode`: true when
// it is there in full; `nonFinite` tells a value that is not a number
// (reported) from a record cut short.
bool readNestPoint(std::FILE* in, int mode, PointRecord& p, bool* nonFinite = nullptr) {
    int got = 0;
    const int wanted = mode == ExtraValueMarker ? 6 : 5;
    if (mode == ExtraValueMarker) {
        double unused = 0;
        got = scanNumbers(in, "koosurf.nes", " %d %lf %lf %lf %lf %lf\n", &p.j, &p.x, &p.y, &p.bed, &p.water,
                          &unused);
    } else {
        got = scanNumbers(in, "koosurf.nes", " %d %lf %lf %lf %lf\n", &p.j, &p.x, &p.y, &p.bed, &p.water);
    }
    if (nonFinite) *nonFinite = got == NonFiniteNumber;
    return got == wanted;
}

struct NestScan {
    int mode = 0;  // the last marker, 0 without one
    NestHeader header;
    Extent extent;
    long records = 0;  // records read in full, headers included
};

[[noreturn]] void badNestHeader(long record) {
    fatalError(NestedHeaderFailure,
               "Error in koosurf.nes file: the header of record %ld needs eleven numbers i1 i2 j1 j2 ir jr xr yr "
               "scale rotation level, with i2 >= i1, j2 >= j1 and scale >= 0\n",
               record);
}

NestScan scanNested(std::FILE* in) {
    NestScan scan;
    int mode = 0;
    for (long record = 1; record <= KoosurfLineLimit; ++record) {
        int first = 0;
        if (std::fscanf(in, "%d", &first) != 1) break;
        if (isMarker(first)) {
            NestHeader h;
            if (!readNestHeader(in, h) || h.i2 < h.i1 || h.j2 < h.j1 || !(h.scale >= 0)) badNestHeader(record);
            mode = first;
            scan.mode = first;
            scan.header = h;
            scan.records = record;
            continue;
        }
        PointRecord p;
        p.i = first;
        bool nonFinite = false;
        if (!readNestPoint(in, mode, p, &nonFinite)) {
            if (nonFinite) {
                scan.extent.badValue = true;
                break;
            }
            zlog("Error in koosurf.nes file: record %ld (a grid point with i = %d) cannot be read; it needs %d numbers "
                 "after i. Reading stops there\n",
                 record, first, mode == ExtraValueMarker ? 6 : 5);
            break;
        }
        if (!scan.extent.take(p.i, p.j, record)) break;
        scan.records = record;
    }
    return scan;
}

// The second pass: the records the first pass accepted, in the same layouts.
void storeNested(std::FILE* in, const NestScan& scan, int offset) {
    int mode = 0;
    for (long record = 1; record <= scan.records; ++record) {
        int first = 0;
        if (std::fscanf(in, "%d", &first) != 1) return;
        if (isMarker(first)) {
            NestHeader ignored;
            if (!readNestHeader(in, ignored)) return;
            mode = first;
            continue;
        }
        PointRecord p;
        p.i = first;
        if (!readNestPoint(in, mode, p)) return;
        if (insideExtent(p, scan.extent))
            storePoint(p, offset, scan.mode == CommonLevelMarker ? scan.header.level : p.water);
    }
}

// Scales, turns and moves every point of the nested block about its anchor.
void placeNestedGrid(const NestHeader& h, const Extent& extent, int offset) {
    const double xa = xval[h.ir][h.jr + offset], ya = yval[h.ir][h.jr + offset];
    for (int i = 1; i <= extent.maxI; ++i)
        for (int j = 1 + offset; j <= extent.maxJ + offset; ++j) {
            const double u = h.scale * (xval[i][j] - xa), v = h.scale * (yval[i][j] - ya);
            const double d = std::sqrt(u * u + v * v);
            double bearing = std::acos(v / (d + 1e-30));
            if (u < 0) bearing = 2 * std::numbers::pi - bearing;
            bearing += h.rotation * DegreesToRadians;
            xval[i][j] = h.xr + d * std::sin(bearing);
            yval[i][j] = h.yr + d * std::cos(bearing);
        }
}

// The region the nested grid covers: advice for the control file, and with
// i1 above 0 a G 13 region of its own.
void recordCoveredRegion(const NestHeader& h, int offset) {
    // The header's indexes come from the file: added to in a wider type.
    const long long j1 = static_cast<long long>(h.j1) + offset, j2 = static_cast<long long>(h.j2) + offset;
    // A file that cannot be written is reported and counted as lost output.
    {
        CheckedAppend out("control.nes");
        if (!out) return;
        std::fprintf(out.get(), "Add new data set for outblocking to control file: G 13 1 %d %d %lld %lld 2 %d\n",
                     h.i1, h.i2, j1, j2, znumber);
    }
    if (h.i1 <= 0) return;
    if (h.i2 > G1 + 1 || j1 < 1 || j2 > G1_2 + 1) {
        zlog("Error in koosurf.nes file: the covered region i = %d..%d, j = %lld..%lld lies outside the grid of the "
             "G 1 data set; it is not taken out\n",
             h.i1, h.i2, j1, j2);
        return;
    }
    if (NoOutblockRegions >= OutblockCapacity) {
        zlog("Input error for outblocked areas (G 13 in control)\n");
        fatalError(RegionTableFailure, "Data sets must not exceed 499\n");
    }
    OutblockRegions[++NoOutblockRegions] =
        OutblockRegion{1, h.i1, h.i2, static_cast<int>(j1), static_cast<int>(j2), 2, znumber};
}

}  // namespace

int readKoosurf() {
    const CLocaleScope cLocale;
    if (!structuredArraysExist()) fatalError(KoosurfFailure, "Error, can not read koosurf file: no grid arrays\n");
    std::FILE* in = std::fopen("koosurf", "r");
    if (!in) fatalError(KoosurfFailure, "Error, can not open koosurf file\n");
    const Extent extent = scanKoosurf(in);
    if (reportUnusable("koosurf", extent)) {
        std::fclose(in);
        fatalExit(KoosurfFailure);
    }
    requireFitInG1(extent.maxI, extent.maxJ, "Error, increase the G 1 values in control file and try again\n",
                   KoosurfFailure);
    // Within G 1: the table of points has room.
    if (reportPointNetFaults(in, extent, "koosurf")) {
        std::fclose(in);
        setStatusText(" Error in koosurf file ");
        fatalExit(KoosurfFailure);
    }
    // The file is the grid's first block: a grid generated before (an earlier
    // letter Y, a repeat of the run sequence) or read from "unstruc" or
    // "alldata" (letters U, B) is replaced, not kept beside the new one, which
    // would cover the same columns a second time.
    setBlockTableDefaults();
    EditBlock = appendBlock(blockFromFile(extent, 0, 0));
    std::rewind(in);
    storeKoosurf(in, extent, 0);
    std::fclose(in);
    if (reportNetFromTheOtherBank(extent, 0, "koosurf")) {
        setStatusText(" Error in koosurf file ");
        fatalExit(KoosurfFailure);
    }
    zlog("Have read koosurf file: max i: %d, max j: %d\n\n", extent.maxI, extent.maxJ);
    return 0;
}

void addBlockFromKoosurf() {
    const CLocaleScope cLocale;
    if (!structuredArraysExist()) {
        zlog("Error opening koosurf file: no grid arrays\n\n");
        return;
    }
    std::FILE* in = std::fopen("koosurf", "r");
    if (!in) {
        zlog("Error opening koosurf file\n\n");
        return;
    }
    const Extent extent = scanKoosurf(in);
    if (reportUnusable("koosurf", extent)) {
        std::fclose(in);
        return;
    }
    const int offset = offsetAfterLastBlock();
    requireFitInG1(extent.maxI, static_cast<long long>(extent.maxJ) + offset,
                   "Error, increase the G 1 values in control file and try again\n", KoosurfFailure);
    if (reportPointNetFaults(in, extent, "koosurf")) {
        std::fclose(in);
        return;
    }
    EditBlock = appendBlock(blockFromFile(extent, offset, 0));
    std::rewind(in);
    storeKoosurf(in, extent, offset);
    std::fclose(in);
    reportNetFromTheOtherBank(extent, offset, "koosurf");
}

void addNestedBlock() {
    const CLocaleScope cLocale;
    if (!structuredArraysExist()) {
        zlog("Error opening koosurf.nes file: no grid arrays\n\n");
        return;
    }
    std::FILE* in = std::fopen("koosurf.nes", "r");
    if (!in) {
        zlog("Error opening koosurf.nes file\n\n");
        return;
    }
    const NestScan scan = scanNested(in);
    if (reportUnusable("koosurf.nes", scan.extent)) {
        std::fclose(in);
        return;
    }
    const NestHeader& h = scan.header;
    if (scan.mode != 0 && (h.ir < 1 || h.ir > scan.extent.maxI || h.jr < 1 || h.jr > scan.extent.maxJ)) {
        std::fclose(in);
        fatalError(NestedHeaderFailure,
                   "Error in koosurf.nes file: the anchor point (%d, %d) is not a point of the nested grid (i 1..%d, "
                   "j 1..%d)\n",
                   h.ir, h.jr, scan.extent.maxI, scan.extent.maxJ);
    }
    const int offset = offsetAfterLastBlock();
    requireFitInG1(scan.extent.maxI, static_cast<long long>(scan.extent.maxJ) + offset,
                   "Error, increase G 1 values in control file and try again\n", NestedSizeFailure);
    EditBlock = appendBlock(blockFromFile(scan.extent, offset, 1));
    std::rewind(in);
    if (scan.mode == 0) {
        storeKoosurf(in, scan.extent, offset);
        std::fclose(in);
        return;
    }
    storeNested(in, scan, offset);
    std::fclose(in);
    placeNestedGrid(h, scan.extent, offset);
    recordCoveredRegion(h, offset);
    EditBlock = 0;
}
