/*
 * Turns a triangulated surface read from text into vertical ranges per grid column, so that the
 * columns of block 1 are blocked wherever they lie inside the surface. The triangle file is read
 * twice, first to count and then to store. A vertical line through each column centre is then
 * tested against the triangles, and the crossings go unsorted into time step 0 of Bveg. Sorting
 * must follow before writing, because the writer takes neighbouring levels in pairs as the bottom
 * and top of an inside range. Bveg is the state the search, the sorting and the writing share, and
 * it must be allocated before the search starts.
 */
#include "engine/grid/stl_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/grid/geometry.h"
#include "engine/grid/grid.h"
#include "engine/platform/c_locale.h"
#include "engine/setup/arrays.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr long long CharacterLimit = 10000000000LL;
constexpr double Empty = -1e20;
// Emptiness is tested against this bound and not by equality with the marker, so an empty slot
// need not hold exactly -1e20.
constexpr double EmptyBelow = -1e15;
constexpr double SameLevel = 1e-4;
// The value of the levels inside the surface: dense enough to block the flow.
constexpr const char* InsideValues = "0.0 1000.0 1000.0 0.0 ";

bool isEmpty(double level) { return level < EmptyBelow; }

// Finds the next occurrence of `word` in the stream; false at the end of the
// file or once `chars` reaches the limit.
bool nextWord(std::FILE* in, const char* word, long long& chars) {
    // After a mismatch only the current character is tried as a new start. That is enough for
    // "facet" and "vertex", whose first letter does not occur again; a word such as "aab" would be
    // missed in "aaab".
    const std::size_t length = std::strlen(word);
    std::size_t matched = 0;
    while (chars < CharacterLimit) {
        const int c = std::fgetc(in);
        if (c == EOF) return false;
        ++chars;
        if (c == word[matched]) {
            if (++matched == length) return true;
        } else {
            matched = c == word[0] ? 1 : 0;
        }
    }
    return false;
}

// The levels and values of one column (time step 0), L slots.
struct ColumnLevels {
    double* level;
    double* value;
    int slots;
};

int vegetationSlots() { return F201_2; }
// The product is formed in long long so that a large grid cannot overflow int. Valid bed column
// indices stay below it.
long long vegetationBedCells() { return (static_cast<long long>(G1) + 3) * (static_cast<long long>(G1_2) + 3); }

// The bed column of column (i, j) of block 1, 0 when it has none (or the
// table has no room for it).
int bedColumnOf(int i, int j) {
    if (!pointbed) return 0;
    const int b = pointbed[i][j];
    return b > 0 && b < vegetationBedCells() ? b : 0;
}

ColumnLevels columnLevels(int bedColumn) {
    return {Bveg[bedColumn][0][0], Bveg[bedColumn][0][1], vegetationSlots()};
}

// The first column must be at least 1 because the centre of column (i, j) is taken from corners
// that include i - 1 and j - 1.
bool block1Usable() {
    if (NoBlocks < 1 || !xval || !yval) return false;
    const GridBlock& b = Blocks[1];
    return b.ifirst >= 1 && b.jfirst >= 1 && b.ilast <= G1 + 1 && b.jlast <= G1_2 + 1;
}

template <class Visit>
void forEachBlock1Column(Visit&& visit) {
    if (!block1Usable()) return;
    const GridBlock& b = Blocks[1];
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) visit(i, j);
}

// Counts up to the first empty slot, so the filled slots must stand together at the front of the
// column.
int filledCount(const ColumnLevels& c) {
    int m = 0;
    while (m < c.slots && !isEmpty(c.level[m])) ++m;
    return m;
}

// Closes the gap by moving the later slots down and empties the tail, keeping the filled slots
// contiguous. Removing 1 slot at 1 from levels 1, 1, 3 gives 1, 3, empty; `m` drops from 3 to 2.
void removeSlots(const ColumnLevels& c, int at, int count, int& m) {
    for (int s = at; s + count < c.slots; ++s) {
        c.level[s] = c.level[s + count];
        c.value[s] = c.value[s + count];
    }
    for (int s = c.slots - count; s < c.slots; ++s) {
        c.level[s] = Empty;
        c.value[s] = 0.0;
    }
    m -= count;
}

// A bubble sort that moves each level together with its sign. An empty slot on the right is not
// swapped: as the lowest number of all it would otherwise travel to the front and make the column
// look empty.
void sortColumn(const ColumnLevels& c) {
    for (int pass = 0; pass < c.slots - 1; ++pass) {
        bool swapped = false;
        for (int s = 0; s + 1 < c.slots; ++s)
            if (!isEmpty(c.level[s + 1]) && c.level[s + 1] < c.level[s]) {
                std::swap(c.level[s], c.level[s + 1]);
                std::swap(c.value[s], c.value[s + 1]);
                swapped = true;
            }
        if (!swapped) break;
    }
    int m = filledCount(c);
    // `a` stays in place after a removal, so the next level is compared as well: three coinciding
    // levels of one sign shrink to one. Levels 2 (+1), 2 (-1), 5 (+1) leave only 5.
    for (int a = 0; a + 1 < m;) {
        if (std::fabs(c.level[a + 1] - c.level[a]) >= SameLevel) {
            ++a;
            continue;
        }
        if (c.value[a] == c.value[a + 1]) removeSlots(c, a + 1, 1, m);
        else removeSlots(c, a, 2, m);
    }
}

struct StlFiles {
    std::FILE* stl = nullptr;
    // The files written go through temporary files: put in place when the
    // reading ended well, removed (the earlier files stay) when it did not.
    std::unique_ptr<CheckedFile> vegFile, geoFile;
    // Both pointers below are borrowed from the CheckedFile objects above, which is why the
    // destructor closes only `stl`.
    std::FILE* veg = nullptr;
    std::FILE* geo = nullptr;
    ~StlFiles() {
        if (stl) std::fclose(stl);
    }
};

int fileError(const char* logLine, const char* status) {
    zlog("%s", logLine);
    setStatusText(status);
    return StlFileError;
}

long long countTriangles(std::FILE* in) {
    long long chars = 0, facets = 0;
    while (nextWord(in, "facet", chars)) {
        ++facets;
        setStatusTextF("Point %lld  ", facets);
    }
    // The word is also found inside "endfacet", so each triangle is counted twice: 12 triangles
    // give 24 matches.
    return facets / 2;
}

// Reads up to `count` triangles: each "vertex" is followed by its x, y and z,
// three vertices to a triangle. The first vertex of each goes to "geodata.sl".
std::vector<StlTriangle> readTriangles(std::FILE* in, std::FILE* geo, long long count) {
    std::vector<StlTriangle> triangles;
    triangles.reserve(static_cast<std::size_t>(count));
    long long chars = 0;
    // Ends early when a word or a number is missing. A triangle that is only partly read is not
    // stored, so fewer than `count` may come back.
    while (static_cast<long long>(triangles.size()) < count) {
        StlTriangle t{};
        for (int v = 0; v < 3; ++v)
            if (!nextWord(in, "vertex", chars) || std::fscanf(in, "%lf %lf %lf", &t.x[v], &t.y[v], &t.z[v]) != 3)
                return triangles;
        std::fprintf(geo, "E %lf %lf %lf\n", t.x[0], t.y[0], t.z[0]);
        triangles.push_back(t);
        setStatusTextF("Point %lld of %lld ", static_cast<long long>(triangles.size()), count);
    }
    return triangles;
}

// Puts the levels at which the vertical line through every column centre of
// block 1 crosses the surface into the column's slots, with the orientation
// of the crossed triangle.
void findColumnLevels(const std::vector<StlTriangle>& triangles) {
    long long skipped = 0, dropped = 0;
    // Limits the clearing to rows the table has, even if NoBedCells is larger.
    const long long bedCells = std::min<long long>(NoBedCells, vegetationBedCells() - 1);
    for (long long b = 1; b <= bedCells; ++b) std::fill_n(Bveg[b][0][0], vegetationSlots(), Empty);
    forEachBlock1Column([&](int i, int j) {
        const int bed = bedColumnOf(i, j);
        if (bed == 0) {
            ++skipped;
            return;
        }
        const ColumnLevels c = columnLevels(bed);
        // Cleared here too, since the column's index may lie above NoBedCells, where the loop
        // before does not reach.
        std::fill_n(c.level, c.slots, Empty);
        const double X = (xval[i - 1][j - 1] + xval[i][j - 1] + xval[i][j] + xval[i - 1][j]) / 4.0;
        const double Y = (yval[i - 1][j - 1] + yval[i][j - 1] + yval[i][j] + yval[i - 1][j]) / 4.0;
        int used = 0;
        for (const StlTriangle& t : triangles) {
            // Zero means that the centre lies outside the triangle in plan; otherwise the sign
            // gives the orientation, which later tells a shared edge from a mere touch.
            const int sign = pointInTriangleOriented(X, Y, t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2]);
            if (sign == 0) continue;
            const std::optional<double> z = stlPlaneZ(t, X, Y);
            if (!z) continue;
            // A full column keeps the crossings found first in file order, not the lowest ones;
            // the rest are only counted for the warning.
            if (used == c.slots) {
                ++dropped;
                continue;
            }
            c.level[used] = *z;
            c.value[used] = sign;
            ++used;
        }
    });
    if (skipped > 0)
        zlog("%lld columns of block 1 have no bed column (no grid yet): they get no vegetation line\n", skipped);
    if (dropped > 0)
        zlog("Warning, %lld surface levels dropped: a column crosses more surfaces than the %d levels of F 201\n",
             dropped, vegetationSlots());
}

void writeVegdata(std::FILE* veg) {
    int most = 0;
    forEachBlock1Column([&](int i, int j) {
        if (const int bed = bedColumnOf(i, j)) most = std::max(most, filledCount(columnLevels(bed)));
    });
    // The header announces one level count for all lines, so P must cover the fullest column.
    // Shorter columns are padded up to it.
    int P = std::max(most, (vegetationSlots() - 2) / 2);
    // Every line has 2P + 2 levels only when P is even.
    P += P % 2;
    std::fprintf(veg, "U 1 %ld 1\n", static_cast<long>(2 * P + 2));
    const double D = F551;
    forEachBlock1Column([&](int i, int j) {
        const int bed = bedColumnOf(i, j);
        if (bed == 0) return;
        const ColumnLevels c = columnLevels(bed);
        const int w = filledCount(c);
        if (w % 2 != 0) zlog("Error for cell (%ld,%ld), number of surfaces is %d\n\n", static_cast<long>(i),
                             static_cast<long>(j), w);
        // Fewer than two levels enclose no range, so the column gets no line.
        if (w < 2) return;
        const double* z = c.level;
        std::fprintf(veg, "N %ld %ld %lf ", static_cast<long>(i), static_cast<long>(j), z[0] - 10.0);
        // Each pair becomes four levels, and InsideValues supplies their four values: zero at
        // distance D outside the range, full at its two ends. With an odd count the highest level
        // has no partner and forms no range.
        for (int k = 0; 2 * k + 1 < w; ++k)
            std::fprintf(veg, "%lf %lf %lf %lf ", z[2 * k] - D, z[2 * k], z[2 * k + 1], z[2 * k + 1] + D);
        int fillers = 0;
        // Padding above the surface with zero values. With w = 2 and P = 4 one filler is written,
        // so the line has 1 + 4 + 4 + 1 = 10 levels, the announced 2P + 2.
        for (int d = w; d < P; d += 2, ++fillers) {
            const double F = z[w - 1] + 10.0 + d;
            std::fprintf(veg, "%lf %lf %lf %lf ", F, F + 0.2, F + 0.4, F + 0.6);
        }
        std::fprintf(veg, "%lf ", z[w - 1] + 100.0);
        std::fputs("0.0 ", veg);
        for (int k = 0; 2 * k + 1 < w; ++k) std::fputs(InsideValues, veg);
        for (int k = 0; k < fillers; ++k) std::fputs("0.0 0.0 0.0 0.0 ", veg);
        std::fputs("0.0 \n", veg);
    });
}

}  // namespace

// The cross product of two edges gives the normal, and the plane equation is solved for z. For
// corners (0,0,0), (1,0,1), (0,1,0) the normal is (-1,0,1), so x = 0.25 gives z = 0.25.
std::optional<double> stlPlaneZ(const StlTriangle& t, double x, double y) {
    const double ax = t.x[0] - t.x[1], ay = t.y[0] - t.y[1], az = t.z[0] - t.z[1];
    const double bx = t.x[0] - t.x[2], by = t.y[0] - t.y[2], bz = t.z[0] - t.z[2];
    const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The bound scales with the normal's length, so the triangle's size does not matter. The
    // negated comparison also rejects NaN, and the zero test is needed because 0 >= 0 would let a
    // triangle collapsed to a point or line through.
    if (!(std::fabs(nz) >= 1e-12 * length) || length == 0.0) return std::nullopt;
    return t.z[0] + (nx * (t.x[0] - x) + ny * (t.y[0] - y)) / nz;
}

void sortColumnLevels() {
    if (!Bveg || vegetationSlots() < 1) return;
    forEachBlock1Column([](int i, int j) {
        const int bed = bedColumnOf(i, j);
        if (bed == 0) return;
        const ColumnLevels c = columnLevels(bed);
        if (!isEmpty(c.level[0])) sortColumn(c);
    });
}

int readStlFile() {
    // Held for the whole conversion, because fscanf and fprintf take their decimal sign from the
    // locale.
    const CLocaleScope cLocale;
    StlFiles files;
    files.stl = std::fopen("stlfile.stl", "r");
    if (!files.stl)
        return fileError("Could not read 'stlfile.stl' or 'stlfileb.stl' files\n\n", "Could not read stlfile.stl file ");
    // A file that cannot be written has been reported and counted as lost
    // output: the run sequence ends after this letter as failed.
    files.vegFile = std::make_unique<CheckedFile>("vegdata.sl");
    files.veg = files.vegFile->get();
    if (!files.veg) return 0;
    files.geoFile = std::make_unique<CheckedFile>("geodata.sl");
    files.geo = files.geoFile->get();
    if (!files.geo) return 0;

    const long long count = countTriangles(files.stl);
    zlog("Have read %ld triangles from stlfile.stl file\n", static_cast<long>(count));
    if (count == 0) {
        // No triangles: the files stay empty, as the case gives them.
        files.vegFile->finish();
        files.geoFile->finish();
        return 0;
    }
    // Checked before the allocation, because the levels and signs are stored at time step 0 of
    // this table.
    if (F201_2 < 1 || F201_3 < 1 || F201 < 1) {
        zlog("The vegetation table needs at least one level, one time step and one row of values (F 201)\n\n");
        setStatusText("Error: F 201 gives no room for the STL levels ");
        return StlFileError;
    }

    double bytes = 0;
    if (!makeVegetationTable(bytes)) {
        zlog("Allocated %lf Mbyte when out of memory\n", bytes * 1e-6);
        return StlOutOfMemory;
    }
    // Counting has read the stream onward, so the second pass must start again at the beginning.
    std::rewind(files.stl);
    std::vector<StlTriangle> triangles;
    // Reserving room for all counted triangles can exhaust memory. The exception becomes a return
    // code here, and leaving before finish() keeps the earlier output files.
    try {
        triangles = readTriangles(files.stl, files.geo, count);
    } catch (const std::bad_alloc&) {
        zlog("Allocated %lf Mbyte when out of memory\n", bytes * 1e-6);
        return StlOutOfMemory;
    }
    bytes += static_cast<double>(triangles.capacity()) * sizeof(StlTriangle);
    zlog("Have allocated %lf MB arrays of vegparameters and %ld triangles\n", bytes * 1e-6,
         static_cast<long>(count));
    std::fputs("Z 0 0 0 \n", files.geo);

    // The order of these three calls matters: the search leaves levels in triangle order, sorting
    // makes them ascend and removes doubles, and only then do neighbouring levels bound a range.
    findColumnLevels(triangles);
    sortColumnLevels();
    writeVegdata(files.veg);
    files.vegFile->finish();
    files.geoFile->finish();
    return 0;
}
