// Reading the scattered bed points (the geodata) of a case.
//
// The first file that exists is read: "geodata" (or "geodata.mpi%d" for a
// process of a split run), "geodatk", "geodatm", "geodatn" or "rastbed". A
// first pass counts the points, the point arrays are made for them and for
// the points the grid editor may add, and a second pass stores them.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/platform/c_locale.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/number_scan.h"
#include "engine/state/arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// Both passes stop after this many characters or lines.
constexpr long long PassLimit = 500000000;
// Room for the points the grid editor appends.
constexpr int EditorSpare = 5002;
// An E point further out than this is logged: most likely a unit mistake.
constexpr double FarCoordinate = 1e12;

enum class Format { Records, Numbered, Commas, Spaces, Raster };

struct Source {
    std::string name;
    Format format;
};

struct Point {
    double x, y, z;
};

// The points of one pass go to `store` (nullptr in the counting pass); the
// pass returns how many it found, or -1 after a raster error.
using Store = void (*)(long long n, const Point& p);

struct PassResult {
    long long points = 0;
    int lastRead = 0;     // the result of the last formatted read
    int lastChar = ' ';   // the last character taken
    bool rasterError = false;
    bool badNumber = false;  // a number that is not finite: nothing of the file is used
};

// Log "zidido.bed" of the reading, open for the whole reading; its writes are
// checked when it is closed.
std::unique_ptr<CheckedAppend> bedLog;
// The file being read, for the messages of its numbers.
const char* sourceName = "geodata";
// The file the points were last read from, kept after the reading.
std::string lastSourceName = "geodata";

void bedlog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void bedlog(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vfprintf(bedLog->get(), fmt, args);
    va_end(args);
}

bool openSource(Source& source, std::FILE*& in) {
    if (F308 != 0) {
        char name[64];
        std::snprintf(name, sizeof name, "geodata.mpi%d", F308);
        source = {name, Format::Records};
        in = std::fopen(name, "r");
        return in != nullptr;
    }
    static const Source candidates[] = {{"geodata", Format::Records}, {"geodatk", Format::Numbered},
                                        {"geodatm", Format::Commas},  {"geodatn", Format::Spaces},
                                        {"rastbed", Format::Raster}};
    for (const Source& c : candidates) {
        in = std::fopen(c.name.c_str(), "r");
        if (in) {
            source = c;
            return true;
        }
    }
    return false;
}

// "geodata": E records (scaled by F 225), S records read over, Z or the end
// of the file ends the data, every other character is skipped.
PassResult passRecords(std::FILE* in, long long capacity, Store store) {
    PassResult r;
    for (long long chars = 0; chars < PassLimit; ++chars) {
        const int c = std::fgetc(in);
        if (c == EOF || c == 'Z') break;
        r.lastChar = c;
        if (c == 'S') {
            double s[4];
            r.lastRead = scanNumbers(in, sourceName, "%lf %lf %lf %lf\n", &s[0], &s[1], &s[2], &s[3]);
            if (r.lastRead == NonFiniteNumber) {
                r.badNumber = true;
                break;
            }
            continue;
        }
        if (c != 'E') continue;
        Point p{};
        r.lastRead = scanNumbers(in, sourceName, " %lf %lf %lf", &p.x, &p.y, &p.z);
        r.badNumber = r.lastRead == NonFiniteNumber;
        if (r.lastRead != 3) break;
        if (store) {
            if (r.points >= capacity) break;
            p = {p.x * F225 + F225_2, p.y * F225 + F225_2, p.z * F225 + F225_2};
            if (std::fabs(p.x) > FarCoordinate) bedlog("xg = %le\n", p.x);
            store(r.points, p);
        }
        ++r.points;
    }
    return r;
}

// The line formats. In "geodatk" the point number of each line is checked
// against the line before: the points are stored in file order whatever the
// numbers say, and numbers out of sequence are reported once.
PassResult passLines(std::FILE* in, Format format, long long capacity, Store store) {
    PassResult r;
    bool warned = false;
    long previous = 0;
    for (long long line = 0; line < PassLimit; ++line) {
        Point p{};
        long number = 0;
        int expected = 3;
        switch (format) {
            case Format::Numbered:
                expected = 4;
                r.lastRead = scanNumbers(in, sourceName, "%ld,%lf,%lf,%lf,\n", &number, &p.x, &p.y, &p.z);
                break;
            case Format::Commas: r.lastRead = scanNumbers(in, sourceName, "%lf,%lf,%lf\n", &p.x, &p.y, &p.z); break;
            default: r.lastRead = scanNumbers(in, sourceName, "%lf %lf %lf\n", &p.x, &p.y, &p.z); break;
        }
        r.badNumber = r.lastRead == NonFiniteNumber;
        if (r.badNumber) return r;  // left where the number was read, for its line
        if (r.lastRead != expected) break;
        if (store) {
            if (r.points >= capacity) break;
            if (format == Format::Numbered && line > 0 && number != previous + 1 && !warned) {
                bedlog("Warning, point number %ld on line %lld of geodatk follows %ld: the points are stored in "
                       "file order\n",
                       number, line + 1, previous);
                warned = true;
            }
            store(r.points, p);
        }
        previous = number;
        ++r.points;
    }
    const int c = std::fgetc(in);
    r.lastChar = c == EOF ? ' ' : c;
    return r;
}

bool rasterSize(std::FILE* in, int& nr, int& nc) {
    if (std::fscanf(in, "%d %d\n", &nr, &nc) != 2) {
        bedlog("Error reading file, two integers are required initially\n\n");
        return false;
    }
    if (nr < 1 || nc < 1 || static_cast<long long>(nr) * nc > PassLimit) {
        bedlog("Error reading file, %d rows and %d columns do not make a raster\n\n", nr, nc);
        return false;
    }
    return true;
}

// A raster that is to become block 1 must fit the grid lines of G 1: its
// points go to grid points (r + 1, c + 1).
bool rasterFitsGrid(int nr, int nc) {
    if (!xval || !yval || !zval) {
        bedlog("Error reading file, the raster is to become the grid, and the grid arrays do not exist\n\n");
        return false;
    }
    if (nr <= G1 && nc < G1_2) return true;
    bedlog("Error reading file, a raster of %d rows and %d columns needs G 1 values of at least %d %d\n\n", nr, nc,
           nr, nc + 1);
    return false;
}

GridBlock rasterBlock(int nr, int nc) {
    GridBlock b{};
    b.ifirst = 2;
    b.ilast = nr;
    b.jfirst = 2;
    b.jlast = nc;
    b.bedFromGeodata = 1;
    b.shown = 1;
    b.nLevels = znumber;
    b.creationFlag1 = 1;
    b.referenceBlock = 1;
    return b;
}

// "rastbed": rows nr and columns nc, a line of nc y values, then nr lines of
// an x value and nc levels. Without blocks the raster also becomes the grid.
PassResult passRaster(std::FILE* in, long long capacity, Store store) {
    PassResult r;
    int nr = 0, nc = 0;
    if (!rasterSize(in, nr, nc)) {
        r.rasterError = true;
        return r;
    }
    if (!store) {
        r.points = static_cast<long long>(nr) * nc;
        return r;
    }
    const bool makesGrid = NoBlocks == 0;
    if (makesGrid && !rasterFitsGrid(nr, nc)) {
        r.rasterError = true;
        return r;
    }
    // The grid points are set only once the whole raster has been read, so
    // that a file that breaks off or holds a bad number changes none of them
    // (the points read so far are not used either: the reading fails). The
    // levels are kept for that only when the raster becomes the grid, which
    // bounds it by G 1.
    std::vector<double> ys(nc), xs(nr), levels(makesGrid ? static_cast<std::size_t>(nr) * nc : 0);
    for (int c = 0; c < nc; ++c)
        if (scanNumbers(in, sourceName, "%lf", &ys[c]) != 1) {
            bedlog("Error reading file, first line, j=%d\n\n", c + 1);
            r.rasterError = true;
            return r;
        }
    for (int row = 0; row < nr; ++row) {
        if (scanNumbers(in, sourceName, "%lf", &xs[row]) != 1) {
            bedlog("Error reading file, first number line, j=%d\n\n", row + 1);
            r.rasterError = true;
            return r;
        }
        for (int c = 0; c < nc; ++c) {
            double z = 0;
            if (scanNumbers(in, sourceName, "%lf", &z) != 1) {
                bedlog("Error reading file, line %d, number, %d\n\n", row + 1, c + 1);
                r.rasterError = true;
                return r;
            }
            const long long n = static_cast<long long>(row) * nc + c;
            if (n < capacity) store(n, Point{xs[row], ys[c], z});
            if (makesGrid) levels[static_cast<std::size_t>(n)] = z;
        }
    }
    if (makesGrid)
        for (int row = 0; row < nr; ++row)
            for (int c = 0; c < nc; ++c) {
                xval[row + 1][c + 1] = xs[row];
                yval[row + 1][c + 1] = ys[c];
                zval[row + 1][c + 1][1] = levels[static_cast<std::size_t>(row) * nc + c];
            }
    if (makesGrid) appendBlock(rasterBlock(nr, nc));
    r.points = std::min(static_cast<long long>(nr) * nc, capacity);
    return r;
}

PassResult runPass(std::FILE* in, Format format, long long capacity, Store store) {
    switch (format) {
        case Format::Records: return passRecords(in, capacity, store);
        case Format::Raster: return passRaster(in, capacity, store);
        default: return passLines(in, format, capacity, store);
    }
}

// The arrays being filled by the second pass.
double* newX = nullptr;
double* newY = nullptr;
double* newZ = nullptr;

void storePoint(long long n, const Point& p) {
    newX[n] = p.x;
    newY[n] = p.y;
    newZ[n] = p.z;
}

// The four point arrays for `entries` points, through the array registry so
// that a fresh engine state frees them. False (and nothing kept) when one of
// them cannot be obtained; `bytes` then holds what the four would take.
bool makePointArrays(long long entries, int*& flags, double& bytes) {
    double made = 0;
    newX = newY = newZ = nullptr;
    flags = nullptr;
    const bool ok = allocateArray(UnstructuredArray<double>(entries), newX, made) &&
                    allocateArray(UnstructuredArray<double>(entries), newY, made) &&
                    allocateArray(UnstructuredArray<double>(entries), newZ, made) &&
                    allocateArray(UnstructuredArray<int>(entries), flags, made);
    if (ok) return true;
    for (void* block : {static_cast<void*>(newX), static_cast<void*>(newY), static_cast<void*>(newZ)})
        releaseKeptBlock(block);
    newX = newY = newZ = nullptr;
    bytes = static_cast<double>(entries) * (3 * sizeof(double) + sizeof(int));
    return false;
}

// Puts the new arrays in place of those of an earlier reading, which are
// freed: nothing else keeps them.
void replacePointArrays(int* flags, long long entries) {
    double* oldX = GeodataX;
    double* oldY = GeodataY;
    double* oldZ = GeodataZ;
    int* oldFlag = GeodataFlag;
    NoGeodata = 0;
    GeodataX = newX;
    GeodataY = newY;
    GeodataZ = newZ;
    GeodataFlag = flags;
    GeodataCapacity = static_cast<int>(entries);
    for (void* block : {static_cast<void*>(oldX), static_cast<void*>(oldY), static_cast<void*>(oldZ),
                        static_cast<void*>(oldFlag)})
        releaseKeptBlock(block);
}

int finish(std::FILE* in, int code) {
    if (in) std::fclose(in);
    bedLog->finish();
    bedLog.reset();
    return code;
}

// A number of the file that is not finite: "zidido" has the value; none of
// the file's points is kept.
int badNumber(std::FILE* in, const Source& source) {
    bedlog("Error reading file %s, line %ld: a number is not finite\n", source.name.c_str(), lineOfPosition(in));
    setStatusTextF("Error reading file %s, see zidido.bed ", source.name.c_str());
    NoGeodata = 0;
    return finish(in, GeodataBadNumber);
}

}  // namespace

const char* geodataFileName() { return lastSourceName.c_str(); }

int readGeodata() {
    const CLocaleScope cLocale;
    bedLog = std::make_unique<CheckedAppend>("zidido.bed", "w");
    if (!*bedLog) {
        bedLog.reset();
        setStatusText("Could not create file zidido.bed ");
        return GeodataLogFailure;
    }
    Source source;
    std::FILE* in = nullptr;
    if (!openSource(source, in)) {
        bedlog(F308 != 0 ? "Could not open file geodata\n" : "Could not open file geodata/geodatk/geodatm\n");
        setStatusText("could not open file geodata ");
        return finish(nullptr, GeodataNoFile);
    }
    sourceName = source.name.c_str();
    lastSourceName = source.name;
    const PassResult counted = runPass(in, source.format, 0, nullptr);
    if (counted.badNumber) return badNumber(in, source);
    std::fclose(in);
    in = nullptr;
    if (counted.rasterError) {
        setStatusTextF("Error reading file %s, see zidido.bed ", source.name.c_str());
        return finish(nullptr, GeodataRasterError);
    }
    bedlog("Number of points in geodata file: %d\n", static_cast<int>(counted.points));
    if (counted.points == 0) {
        bedlog("\nProbable error in geodata file. Last read charachter: %c\n", counted.lastChar);
        bedlog("Last read %d number of floating points.\n", counted.lastRead);
    }

    const long long entries = counted.points + EditorSpare;
    int* flags = nullptr;
    double missing = 0;
    if (entries > 2000000000LL || !makePointArrays(entries, flags, missing)) {
        bedlog("Could not allocate %.0lf bytes for %lld geodata points\n", missing, counted.points);
        setStatusText("Not enough memory for the geodata points ");
        NoGeodata = 0;
        return finish(nullptr, GeodataOutOfMemory);
    }
    replacePointArrays(flags, entries);

    in = std::fopen(source.name.c_str(), "r");
    if (!in) {
        bedlog("Could not open file %s\n", source.name.c_str());
        setStatusTextF("could not open file %s ", source.name.c_str());
        return finish(nullptr, GeodataNoFile);
    }
    const PassResult read = runPass(in, source.format, counted.points, storePoint);
    if (read.badNumber) return badNumber(in, source);
    if (read.rasterError) {
        setStatusTextF("Error reading file %s, see zidido.bed ", source.name.c_str());
        return finish(in, GeodataRasterError);
    }
    NoGeodata = static_cast<int>(read.points);
    bedlog("Number of points read from geodata file: %ld\n", static_cast<long>(read.points));
    return finish(in, 0);
}
