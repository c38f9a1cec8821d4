// The grid-file reader `ReadUnstructure` (run letter U and the window's "Read
// unstruc"): the grid of "unstruc" in any of its versions 0 to 4, then what
// completes it: the metrics, the discharge and reference settings of the
// control file, the coordinate file "koordina", the non-erodible levels of
// "koomink" or "koomin" (or their defaults), "alpha1" and "bedrough", the
// regeneration that a version-4 file or F 112 asks for, the bed columns and
// the monitoring cells of the timei output requests.
//
// Every count of the file is checked against the room it has before a list
// is read, and every number that addresses something (a point, face or cell
// of the file, a block range, a bed cell of the column table, a group face) is
// checked before it is used. A file that does not fit gives
// UnstrucBadContent with a line in "zidido" that names the file and the value,
// and leaves no grid in memory.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/platform/c_file.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/discharge_groups.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/platform/c_locale.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/arrays.h"
#include "engine/setup/case_files.h"
#include "engine/setup/reference_files.h"
#include "engine/setup/unstruc_sections.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timeo_requests.h"

using namespace grid_file;

namespace {

using InputFile = CFile;

// The name of a case file read by this reader: the MPI form for a partition
// of an MPI case (F 308 not 0) that is not itself the partitioning run.
std::string readerName(const char* plain, const char* withMpi) {
    if (F308 == 0 || MpiPartitionRun == 1) return plain;
    char name[256];
    std::snprintf(name, sizeof name, withMpi, F308);
    return name;
}

int badContent(const GridFileReader& in) {
    zlog("Error reading the '%s' file: %s\n\n", in.name().c_str(), in.error().c_str());
    clearGridCounts();
    return UnstrucBadContent;
}

void skipRestOfLine(std::FILE* f) {
    int c;
    do c = std::fgetc(f);
    while (c != '\n' && c != EOF);
}

bool onGrid(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

// ---- the column table ------------------------------------------------------

// The plan extent of the grid points the column table set.
struct Extent {
    bool any = false;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    void add(double x, double y) {
        if (!any) {
            xmin = xmax = x;
            ymin = ymax = y;
            any = true;
            return;
        }
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    double range() const { return std::max(xmax - xmin, ymax - ymin); }
};

void clearBottomCells() {
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) zval[i][j][0] = 0.0;
}

// Column (i, j) takes its corner points from its cells: bed from the bottom
// corners of its bottom cell c, water level from the top corners of its top
// cell. The cell's references were checked against the file's counts.
void columnFromCells(int i, int j, int c, Extent& extent) {
    const int pi[4] = {i - 1, i, i, i - 1}, pj[4] = {j - 1, j - 1, j, j};
    int* const bottom[4] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4};
    int* const top[4] = {Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    for (int k = 0; k < 4; ++k) {
        const int p = bottom[k][c];
        xval[pi[k]][pj[k]] = PointX[p];
        yval[pi[k]][pj[k]] = PointY[p];
        zval[pi[k]][pj[k]][1] = PointZ[p];
        koominLevel[0][pi[k]][pj[k]] = PointZ[p];
        extent.add(PointX[p], PointY[p]);
    }
    int t = c;
    for (int steps = 0; steps < NoCells && Ccellt[t] >= 1 && Ccellt[t] <= NoCells; ++steps) t = Ccellt[t];
    for (int k = 0; k < 4; ++k) {
        const int p = top[k][t];
        zval[pi[k]][pj[k]][znumber] = PointZ[p];
        zval[pi[k]][pj[k]][znumber + 1] = PointZ[p];
    }
}

// Versions 0 to 2: rows of bottom cells read as pairs of a number and the
// character after it. A line break ends a row early; the end of the file ends
// the table, and every column not read has no cells.
bool readColumnRows(GridFileReader& in, Extent& extent) {
    int i = 1, j = 1;
    while (i <= G1 + 1) {
        int c = 0;
        char after = 0;
        const int got = std::fscanf(in.file(), "%d%c", &c, &after);
        if (got >= 1) {
            if (c < 0 || c > NoCells)
                return in.fail("the column table gives column (%d,%d) the bottom cell %d, and the file has the cells "
                               "1 to %d",
                               i, j, c, NoCells);
            zval[i][j][0] = c;
            if (c > 0) columnFromCells(i, j, c, extent);
        }
        if (got < 2) break;  // the end of the file: all further columns are dry
        if (after == '\n' || after == '\r') {
            ++i;
            j = 1;
        } else if (++j > G1_2 + 1) {
            ++i;
            j = 1;
        }
    }
    return true;
}

// Versions 3 and 4: one line per grid point of every block.
bool readColumnLines(GridFileReader& in, Extent& extent) {
    for (int b = 1; b <= NoBlocks; ++b) {
        bool ok = true;
        forEachBlockPoint(Blocks[b], [&](int i, int j) {
            if (!ok) return;
            int c = 0;
            double bed, water, x, y;
            if (!in.next(c) || !in.next(bed) || !in.next(water) || !in.next(x) || !in.next(y)) {
                ok = in.fail("the column table line of grid point (%d,%d) of block %d cannot be read", i, j, b);
                return;
            }
            if (c < 0 || c > NoCells) {
                ok = in.fail("the column table gives grid point (%d,%d) the bottom cell %d, and the file has the "
                             "cells 1 to %d",
                             i, j, c, NoCells);
                return;
            }
            zval[i][j][0] = c;
            zval[i][j][1] = bed;
            zval[i][j][znumber] = water;
            zval[i][j][znumber + 1] = water;
            xval[i][j] = x;
            yval[i][j] = y;
            koominLevel[0][i][j] = bed;
            extent.add(x, y);
        });
        if (!ok) return false;
    }
    return true;
}

// ---- the grid of the file ----------------------------------------------------

[[noreturn]] void listCutShort(const char* what, int read, int expected) {
    fatalError(-1, "Error in reading unstruc file. Have only read %d %s, while supposed to read %d %s\n", read, what,
               expected, what);
}

void warnLowTopLevel(int g, int version) {
    zlog("Warning, low value on TO integer in dialog box for discharge group %d\n", g);
    if (version == 0)
        zlog("Advice: if you are not sure what you are doing: increase number to at least %d,\n"
             "Regenerate the discharge groups and make a new unstruc file\n\n",
             znumber + 2);
    else
        zlog("Advice: if you are not sure what you are doing: increase number to at least %d \n", znumber + 2);
}

bool readGroups(GridFileReader& in, int version) {
    requireDischargeGroupLists();
    for (int g = 1; g < DischargeGroupCount; ++g) {
        if (!readGroupHeader(in, g, version > 0)) return false;
        DischargeGroup& group = DischargeGroups[g];
        if (group.topLevel < znumber && F276 == 1)
            group.topLevel = znumber;
        else if (group.topLevel <= znumber && group.discharge > 1e-20)
            warnLowTopLevel(g, version);
        if (!readGroupFaces(in, g, NoSurfaces, false)) return false;
        if (version > 0 && !readGroupPoints(in, g)) return false;
    }
    return true;
}

// Steps 3 to 15: the file itself. UnstrucRead, or the code of a fault that
// does not end the process.
int readGridFile(std::FILE* f, const std::string& name, Extent& extent) {
    GridFileReader in(f, name);
    int head[7];
    for (int& value : head)
        if (!in.next(value)) {
            in.fail("its first line does not hold the counts of the grid");
            return badContent(in);
        }
    NoPoints = head[0];
    NoCells = head[1];
    NoSurfaces = head[2];
    NoBlocks = head[3];
    NoConnections = head[4];
    NoSurfacePairs = head[5];
    NoListedCells = head[6];

    if (G25 > NoBlocks + (F236 > 0 ? 1 : 0))
        fatalError(1, "Error on first integer on G 25 data set in control file\n");

    NoBlocksWritten = NoBlocks;
    NoCellsWritten = NoCells;
    NoSurfacesWritten = NoSurfaces;
    NoConnectionsWritten = NoConnections;
    NoSurfacePairsWritten = NoSurfacePairs;

    const int version = NoPoints < 11 ? NoPoints : 0;
    UnstrucVersion = version;
    GridFromUnstruc = 1;
    if (version < 0 || version > 4) {
        in.fail("its first number, %d, is no version of the grid file (1 to 4, or a number of points of 11 or more)",
                version);
        return badContent(in);
    }
    int fileNi = G1, fileNj = G1_2;
    if (version > 0 && !in.next(NoPoints)) {
        in.fail("the number of points on its first line cannot be read");
        return badContent(in);
    }
    if (version == 2 && (!in.next(fileNi) || !in.next(fileNj))) {
        in.fail("the grid sizes of G 1 on its first line cannot be read");
        return badContent(in);
    }
    skipRestOfLine(f);

    // A version-2 file belongs to the G 1 sizes it was made with; the case
    // cannot go on with other sizes.
    if (version == 2 && (fileNi != G1 || fileNj != G1_2))
        fatalError(1,
                   "Error: The two first integers on the G 1 data set in the control file\n"
                   "must be the same as when the unstruc file was created (G 1 %d %d ..).\n",
                   fileNi, fileNj);

    const Counts counts{NoPoints, NoCells, NoSurfaces, NoBlocks, NoConnections, NoSurfacePairs, NoListedCells};
    if (!countsFitTables(in, counts)) return badContent(in);
    if (!countsFitCapacities(counts)) {
        setStatusText(" Error reading unstruc file - arrays ");
        fatalError(-5,
                   "Error reading the '%s' file: the arrays are smaller than its data;\n"
                   "increase them with F 65 in control\n\n",
                   name.c_str());
    }

    if (version <= 3) {
        const int points = readPoints(in, NoPoints);
        if (points < NoPoints) listCutShort("points", points, NoPoints);
        int cells = 0;
        while (cells < NoCells && readCellTopology(in, cells + 1)) ++cells;
        if (cells < NoCells) listCutShort("cells", cells, NoCells);
        const int faces = readFaces(in, NoSurfaces);
        if (faces < NoSurfaces) listCutShort("faces", faces, NoSurfaces);
        if (!checkCellReferences(in, counts) || !checkFaceReferences(in, counts)) return badContent(in);
    }

    if (!readBlocks(in, NoBlocks)) return badContent(in);
    for (int b = 1; b <= NoBlocks; ++b) {
        GridBlock& block = Blocks[b];
        if (block.ilast > 2) block.sedimentActive = 1;
        if (block.jlast >= G1_2) {
            zlog("Error in the '%s' file: block %d reaches the grid line j = %d, and the 2nd integer of the G 1 data "
                 "set is %d\n",
                 name.c_str(), b, block.jlast, G1_2);
            clearGridCounts();
            return UnstrucBlockBeyondJ;
        }
        if (block.ilast >= G1) {
            zlog("Error in the '%s' file: block %d reaches the grid line i = %d, and the 1st integer of the G 1 data "
                 "set is %d\n",
                 name.c_str(), b, block.ilast, G1);
            clearGridCounts();
            return UnstrucBlockBeyondI;
        }
        // The refined block of F 130 is rebuilt at every regeneration; without
        // F 130 the first one built cells of negative volume.
        if (b >= 2 && block.level == 2 && block.creationFlag1 == 1 && F130 <= 0) {
            in.fail("its block %d is the refined block of F 130, and control has no F 130; give the F 130 line of the "
                    "run that wrote it",
                    b);
            return badContent(in);
        }
    }
    if (!checkBlockIndexes(in, counts)) return badContent(in);

    if (!readConnections(in, NoConnections) || !readSurfacePairs(in, counts)) return badContent(in);
    if (!readGroups(in, version)) return badContent(in);
    if (!readScalarSources(in, NoCells)) return badContent(in);

    clearBottomCells();
    const bool table = version <= 2 ? readColumnRows(in, extent) : readColumnLines(in, extent);
    if (!table) return badContent(in);
    if (version <= 3 && !readListedCells(in, counts)) return badContent(in);
    return UnstrucRead;
}

// ---- what completes the grid ---------------------------------------------

void applyControlOverrides() {
    for (int g = 1; g < DischargeGroupCount; ++g) {
        if (F237[g] > 0) DischargeGroups[g].discharge = 1000.0 * F237[g];
        if (F263[g] >= 0) DischargeGroups[g].zeroGradient = F263[g];
    }
    if (F340 > 0 && F340 < DischargeGroupCount) DischargeGroups[F340].type = 1;
}

// The columns of the G 13 regions, marked in OutblockMask; the number of marks
// set is the number of smoothing passes.
int markOutblockRegions() {
    int marks = 0;
    const int regions = std::clamp(NoOutblockRegions, 0, OutblockCapacity);
    for (int r = 1; r <= regions; ++r) {
        const OutblockRegion& region = OutblockRegions[r];
        for (int j = std::max(region.j1, 0); j <= std::min(region.j2, G1_2 + 1); ++j)
            for (int i = std::max(region.i1, 0); i <= std::min(region.i2, G1 + 1); ++i) {
                OutblockMask[i][j] = 1;
                ++marks;
            }
    }
    return marks;
}

// Grid points inside dry areas (the four columns around them have no cells)
// move to the mean of their four neighbours; points moved earlier in a pass
// count for the later ones.
void smoothDryPoints(int passes) {
    auto dry = [](int i, int j) { return static_cast<int>(zval[i][j][0]) == 0; };
    for (int pass = 0; pass < passes; ++pass)
        for (int b = 1; b <= NoBlocks; ++b) {
            const GridBlock& block = Blocks[b];
            for (int i = block.ifirst + 1; i <= block.ilast - 1; ++i)
                for (int j = block.jfirst + 1; j <= block.jlast - 1; ++j) {
                    if (!(dry(i, j) && dry(i + 1, j) && dry(i, j + 1) && dry(i + 1, j + 1))) continue;
                    xval[i][j] = 0.25 * (xval[i - 1][j] + xval[i + 1][j] + xval[i][j - 1] + xval[i][j + 1]);
                    yval[i][j] = 0.25 * (yval[i - 1][j] + yval[i + 1][j] + yval[i][j - 1] + yval[i][j + 1]);
                }
        }
}

// "koordina": plan coordinates and levels of grid points. True when the file
// was read.
bool readKoordina() {
    const std::string name = readerName("koordina", "koordina.mpi%d");
    InputFile file(name);
    if (!file) {
        setStatusTextF("have not used %s file ", name.c_str());
        return false;
    }
    const long long maxLines = 5LL * G1 * G1_2;
    int skipped = 0, firstI = 0, firstJ = 0;
    for (long long n = 0; n < maxLines; ++n) {
        int i, j;
        double x, y, bed, water;
        const int got = scanNumbers(file.get(), name.c_str(), "%d %d %lf %lf %lf %lf", &i, &j, &x, &y, &bed, &water);
        if (got == NonFiniteNumber) fatalError(-1, "Error reading %s file\n", name.c_str());
        if (got != 6) break;
        if (!onGrid(i, j)) {
            if (skipped++ == 0) {
                firstI = i;
                firstJ = j;
            }
            continue;
        }
        xval[i][j] = x;
        yval[i][j] = y;
        zval[i][j][1] = bed;
        koominLevel[0][i][j] = bed;
        zval[i][j][znumber] = water;
        zval[i][j][znumber + 1] = water;
    }
    if (skipped > 0)
        zlog("Warning: %d lines of the '%s' file lie outside the grid (i from 0 to %d, j from 0 to %d) and are "
             "skipped; the first has the indexes (%d,%d)\n",
             skipped, name.c_str(), G1 + 1, G1_2 + 1, firstI, firstJ);
    return true;
}

// Layer 3 (and 5 for the soil computation) of the non-erodible level at (i, j),
// never above the bed unless F 249 allows it.
void setNonErodible(int i, int j, double level, const char* file) {
    const double bed = zval[i][j][1];
    if (level > bed) {
        zlog("Warning, %s levels above koordina levels at grid line intersection (%d,%d).\n", file, i, j);
        if (F249 == 0) {
            zlog("Lowering %s level from %lf m. to %lf m. at this point.\n", file, level, bed);
            level = bed;
        }
    }
    koominLevel[3][i][j] = level;
    if (F236 > 0) koominLevel[5][i][j] = level + 0.1;
}

bool offPoint(int i, int j, double x, double y, double tolerance, const char* file) {
    if (std::fabs(x - xval[i][j]) <= tolerance && std::fabs(y - yval[i][j]) <= tolerance) return false;
    zlog("Error in %s file for point (%d,%d): x grid %lf, file %lf;\n"
         "y grid %lf, file %lf\n",
         file, i, j, xval[i][j], x, yval[i][j], y);
    return true;
}

int readKoomink(std::FILE* f, const Extent& extent) {
    const double tolerance = 1e-5 * extent.range();
    const long long maxLines = 5LL * G1 * G1_2;
    for (long long n = 0; n < maxLines; ++n) {
        int i, j;
        double x, y, level, unused;
        const int got = scanNumbers(f, "koomink", "%d %d %lf %lf %lf %lf", &i, &j, &x, &y, &level, &unused);
        if (got == NonFiniteNumber) fatalError(-1, "Error reading koomink file.\n");
        if (got != 6) break;
        if (!onGrid(i, j))
            fatalError(-1,
                       "Error reading koomink file: the indexes (%d,%d) lie outside the grid of G 1\n"
                       "(i from 0 to %d, j from 0 to %d)\n\n",
                       i, j, G1 + 1, G1_2 + 1);
        if (offPoint(i, j, x, y, tolerance, "koomink")) return UnstrucKoominOffGrid;
        setNonErodible(i, j, level, "koomink");
    }
    return UnstrucRead;
}

int readKoomin(std::FILE* f) {
    const long long maxLines = 5LL * G1 * G1_2;
    for (long long n = 0; n < maxLines; ++n) {
        int i, j;
        double x, y, level;
        const int got = scanNumbers(f, "koomin", "%d %d %lf %lf %lf", &i, &j, &x, &y, &level);
        if (got == NonFiniteNumber) fatalError(-1, "Error reading koomin file.\n");
        if (got != 5) break;
        if (i >= G1 - 1 || j >= G1_2 - 1)
            fatalError(-1,
                       "Error reading koomin file: the indexes (%d,%d) are larger than G 1 allows\n\n",
                       i, j);
        if (i < 0 || j < 0)
            fatalError(-1,
                       "Error reading koomin file.\n"
                       "One of the indexes (%d,%d) in the koomin file is negative\n\n",
                       i, j);
        if (F399 == 0 && offPoint(i, j, x, y, 0.01, "koomin")) return UnstrucKoominOffGrid;
        setNonErodible(i, j, level, "koomin");
    }
    return UnstrucRead;
}

void defaultNonErodible(const std::string& koominName) {
    setStatusTextF("Have not used %s file", koominName.c_str());
    auto bed = [](int i, int j) { return zval[i][j][1]; };
    if (F41which == 375) {
        if (NoBlocks >= 1) {
            const GridBlock& block = Blocks[1];
            const int n = block.jlast - block.jfirst + 1;
            const int half = G1_2 / 2;
            // The spacing of the points across the block, whichever way the
            // block lies (its x difference alone is 0 in a block along x,
            // which fixed the whole bed).
            const double d = half >= 1 ? 0.2 * std::sqrt(2.0) *
                                             std::hypot(xval[1][half] - xval[1][half - 1],
                                                        yval[1][half] - yval[1][half - 1])
                                       : 0.0;
            forEachBlockPoint(block, [&](int i, int j) {
                const int k = j - (block.jfirst - 1);
                koominLevel[3][i][j] = bed(i, j) - std::min(F41, d * std::min(k, n - k));
            });
        }
    } else {
        for (int i = 1; i <= G1; ++i)
            for (int j = 1; j <= G1_2; ++j) {
                if (F41which == 41)
                    koominLevel[3][i][j] = bed(i, j) - F41;
                else if (F41which == 42)
                    koominLevel[3][i][j] = F42;
                else
                    koominLevel[3][i][j] = bed(i, j) - 10.0;
            }
    }
    if (F450 == 1)
        for (int i = 1; i <= G1; ++i)
            for (int j = 1; j <= G1_2; ++j) {
                const double depth = zval[i][j][znumber] - bed(i, j);
                koominLevel[3][i][j] = bed(i, j) - std::max(0.0, std::min(depth - F450_2, F41));
            }
    // A level above the bed (F 42 above it) would give the bed a negative
    // thickness of sediment; as with the files, it is lowered to the bed
    // unless F 249 keeps it, and the bed there cannot erode.
    if (F249 == 0) {
        int raised = 0;
        for (int b = 1; b <= NoBlocks; ++b)
            forEachBlockPoint(Blocks[b], [&](int i, int j) {
                if (i >= 1 && i <= G1 && j >= 1 && j <= G1_2 && koominLevel[3][i][j] > bed(i, j)) ++raised;
            });
        for (int i = 1; i <= G1; ++i)
            for (int j = 1; j <= G1_2; ++j) koominLevel[3][i][j] = std::min(koominLevel[3][i][j], bed(i, j));
        if (raised > 0)
            zlog("Warning: the non-erodible level of F %d lies above the bed at %d grid points; it is lowered to "
                 "the bed there, where the bed cannot erode\n",
                 F41which == 0 ? 41 : F41which, raised);
    }
    if (F236 > 0)
        for (int i = 1; i <= G1; ++i)
            for (int j = 1; j <= G1_2; ++j) koominLevel[5][i][j] = std::max(koominLevel[3][i][j], 0.1);
}

int readNonErodibleLevels(const Extent& extent) {
    {
        InputFile koomink("koomink");
        if (koomink) return readKoomink(koomink.get(), extent);
    }
    const std::string name = readerName("koomin", "koomin.mpi%d");
    InputFile koomin(name);
    if (koomin) return readKoomin(koomin.get());
    defaultNonErodible(name);
    return UnstrucRead;
}

// Partition runs keep the first two point lines of block 1 in place.
void fixFirstPointLines() {
    if (F308 <= 1 || NoBlocks < 1) return;
    const GridBlock& block = Blocks[1];
    for (int i = block.ifirst - 1; i <= block.ifirst; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            bool fixed = false;
            for (int n = 1; n <= NoFixpoints && !fixed; ++n) fixed = W6[n] == i && W6_2[n] == j;
            if (fixed) continue;
            if (NoFixpoints >= FixpointCapacity) {
                zlog("Warning: the W 6 fixpoint table is full (%d points); point (%d,%d) is not fixed\n",
                     FixpointCapacity, i, j);
                return;
            }
            ++NoFixpoints;
            W6[NoFixpoints] = i;
            W6_2[NoFixpoints] = j;
        }
}

// The options of the regeneration act on the points of block 1.
void prepareRegeneration() {
    if (NoBlocks < 1) return;
    forEachBlockPoint(Blocks[1], [](int i, int j) {
        if (F363set == 1) {
            xval[i][j] *= F363;
            yval[i][j] *= F363_2;
        }
        if (F478 == 1) zval[i][j][znumber] = zval[i][j][znumber + 1] = W1_3;
    });
}

// The monitoring items that name a cell (d, e, k, p, u, v, w) keep their place
// in a regenerated grid: the grid column of the cell and its level above the
// bed cell, which grid generation turns back into a cell. The other items keep
// their fields: h and z name a grid point, c and q keep a size or component,
// and the value of o (a mode) or m (a component) is no cell at all.
void anchorMonitoringCells() {
    if (!Cbedcell || !Bkooi || !Bkooj) return;
    const long long columns = bedColumnCapacity();
    const int requests = std::clamp(TimeoCount, 0, MaxTimeoRequests);
    for (int r = 0; r < requests; ++r) {
        TimeoRequest& request = TimeoRequests[r];
        const int items = std::clamp(request.count, 0, MaxTimeoItems);
        for (int n = 0; n < items; ++n) {
            const char letter = request.letter[n];
            if (!std::strchr("dekpuvw", letter) || letter == '\0') continue;
            int c = request.value[n];
            if (c < 1 || c > NoCells) continue;
            int steps = 0;
            while (steps < 21 && Ccellb[c] >= 1 && Ccellb[c] <= NoCells) {
                c = Ccellb[c];
                ++steps;
            }
            const int b = Cbedcell[c];
            if (b < 1 || b >= columns) continue;
            request.valueCopy[n] = Bkooi[b];
            request.second[n] = Bkooj[b];
            request.index[n] = steps;
        }
    }
}

int completeGrid(int version, const Extent& extent) {
    FirstCell = 1;
    LastCell = NoCells;
    FirstSurface = 1;
    LastSurface = NoSurfaces;
    MetricDone = 0;

    applyControlOverrides();
    int passes = markOutblockRegions();
    if (NoBlocks > 1) passes = std::max(passes, 10);
    if (version <= 2) smoothDryPoints(passes);
    if (version <= 3)
        if (const int m = metric(); m != 0) return m;
    setStatusText(" Have read unstruc file       ");

    if ((F314 > 0 || F314_2 > 0) && DischargeGroups[1].surfno == 0) setAutoDischargeGroups();
    findReferenceIndexes();
    reportDischargeGroups();

    if (readKoordina()) {
        if (F112 == 0)
            zlog("\n\nWarning: a new water level from the koordina file needs F 112 1 in control;\n"
                 "without it the metric is not correct at the start\n\n\n");
        if (F238 == 3 || F238 == 5) nestedSurfaceFromParent();
    }
    fixFirstPointLines();
    if (const int levels = readNonErodibleLevels(extent); levels != UnstrucRead) return levels;

    if (F349 == 1) {
        if (const int m = metric(); m != 0) return m;
        readAlpha1();
    }
    readBedrough();
    computeColumnAreas();

    if (version == 4 || F112 == 1) {
        prepareRegeneration();
        if (const int generated = Unstructure(); generated < 0) return generated;
        if (const int m = metric(); m != 0) return m;
    }
    BedMake();
    anchorMonitoringCells();

    if (F236 == 1) Blocks[1].soilBlock = 1;
    if (F236 == 2 && F159 == 1) Blocks[2].shown = 0;
    if (NoCells > 100000) P4 = 'Z';
    if (F271 > 0 && Blevel)
        for (int b = 1; b <= NoBedCells && b < bedColumnCapacity(); ++b) Blevel[b] = 0.0;
    if (F274 > 0) readBedangle();

    MaxBlockLevel = 0;
    for (int b = 1; b <= NoBlocks; ++b)
        MaxBlockLevel = b == 1 ? Blocks[b].level : std::max(MaxBlockLevel, Blocks[b].level);
    return UnstrucRead;
}

}  // namespace

int readNonErodibleLevelsOfGrid() {
    CLocaleScope cLocale;
    if (!xval || !yval || !zval || !koominLevel) return UnstrucRead;
    // The tolerance of "koomink" scales with the plan extent of the blocks'
    // points, as it does with the extent of a grid file's column table.
    Extent extent;
    for (int n = 1; n <= NoBlocks; ++n) {
        const GridBlock& block = Blocks[n];
        for (int i = std::max(block.ifirst - 1, 0); i <= std::min(block.ilast, G1 + 1); ++i)
            for (int j = std::max(block.jfirst - 1, 0); j <= std::min(block.jlast, G1_2 + 1); ++j)
                extent.add(xval[i][j], yval[i][j]);
    }
    return readNonErodibleLevels(extent);
}

int ReadUnstructure() {
    CLocaleScope cLocale;
    if (!Cxvel && allocateUnstructuredArrays() < -0.01) {
        zlog("Error in allocation of arrays. The array size is probably\n"
             "larger than what is available of memory on your computer\n\n");
        setStatusText(" Error in array allocation       ");
        return UnstrucArraysMissing;
    }
    if (!xval || !yval || !zval || !koominLevel || !OutblockMask || !PointX || !Cpoint1 || !Fcell1 || !SurfacePairs) {
        zlog("Error: the grid arrays do not exist; the unstruc file cannot be read\n");
        setStatusText(" Error in array allocation       ");
        return UnstrucArraysMissing;
    }

    const std::string name = readerName("unstruc", "unstruc.mpi%d");
    Extent extent;
    int version = 0;
    {
        InputFile file(name);
        if (!file) {
            setStatusTextF("have not read '%s' file", name.c_str());
            zlog("Error: can not open '%s' file\n", name.c_str());
            return UnstrucMissing;
        }
        NoBedCells = 0;  // the columns of the new grid are numbered afresh
        if (const int read = readGridFile(file.get(), name, extent); read != UnstrucRead) return read;
        version = UnstrucVersion;
    }
    return completeGrid(version, extent);
}
