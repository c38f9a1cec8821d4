// Bed levels of the grid points from the geodata points.
//
// Every grid point looks for the nearest geodata point in each of the four
// quadrants around it and combines their levels. The grid lines of a block
// are split over the F 206 chunks; each point depends only on the geodata, so
// the levels are the same for any split, and the log lines are kept per grid
// line and written in line order once the lines are done.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// A search radius above this means "no radius".
constexpr double RadiusLimit = 10000.0;
constexpr double DistanceCap = 1e6;
// Levels of the points that are too far from every geodata point, before and
// after a failed gap filling.
constexpr double FarLevel = -1e10;
constexpr double UnfilledLevel = -1e9;
constexpr double FilledThreshold = -1e9;  // above: a real level
constexpr double MissingThreshold = -1e8;

enum Quadrant { NE, NW, SW, SE, Quadrants };

void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* fmt, ...) {
    char line[512];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    if (n > 0) out.append(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
}

struct Nearest {
    int point[Quadrants] = {-1, -1, -1, -1};  // -1: none in the quadrant
    double dist[Quadrants] = {0, 0, 0, 0};
    bool has(int q) const { return point[q] >= 0; }
    double z(int q) const { return GeodataZ[point[q]]; }
};

Nearest searchQuadrants(double X, double Y, int points) {
    Nearest n;
    const bool limited = F47_2 <= RadiusLimit;
    for (int p = 0; p < points; ++p) {
        const double dx = GeodataX[p] - X, dy = GeodataY[p] - Y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (limited && !(d < F47_2)) continue;
        const int q = dx >= 0 ? (dy >= 0 ? NE : SE) : (dy >= 0 ? NW : SW);
        if (!n.has(q) || d < n.dist[q]) {
            n.point[q] = p;
            n.dist[q] = d;
        }
    }
    return n;
}

// The pair value of two opposite quadrants: linear along the line through
// their points.
double pairValue(const Nearest& n, int a, int b) {
    return (n.z(b) * n.dist[a] + n.z(a) * n.dist[b]) / (n.dist[a] + n.dist[b]);
}

void setLevel(int i, int j, double z) {
    zval[i][j][1] = z;
    if (F535 > 0 && koominLevel) koominLevel[3][i][j] = z - F535;
}

struct BlockLines {
    int ifirst, ilast, jfirst, jlast;
};

// The grid points of line i of a block, j from jfirst - 1 to jlast. Writes
// only the levels of line i; its log lines go to `log`.
void interpolateBedOmp1(const BlockLines& b, int i, double exactDistance, std::string& log,
                        std::vector<double>& nearest) {
    const bool debug = F1 == 'D';
    const int points = std::min(NoGeodata, GeodataCapacity);
    for (int j = b.jfirst - 1; j <= b.jlast; ++j) {
        const Nearest n = searchQuadrants(xval[i][j], yval[i][j], points);
        double dmin = std::numeric_limits<double>::infinity();
        for (int q = 0; q < Quadrants; ++q)
            if (n.has(q)) dmin = std::min(dmin, n.dist[q]);
        nearest[static_cast<std::size_t>(j - (b.jfirst - 1))] = dmin;
        if (debug) {
            bool exact = false;
            for (const int q : {SE, SW, NW, NE})
                if (n.has(q) && n.dist[q] < exactDistance) {
                    setLevel(i, j, n.z(q));
                    appendf(log, "Using exact value for %d %d: %lf\n", i, j, n.z(q));
                    exact = true;
                    break;
                }
            if (exact) continue;
            appendf(log, "Interpolation point (%6d,%6d) from %6d %6d %6d %6d\n", i, j, n.point[NE], n.point[NW],
                    n.point[SW], n.point[SE]);
        }
        if (F129 == 2) {
            double dmin = DistanceCap;
            for (int q = 0; q < Quadrants; ++q)
                if (n.has(q)) dmin = std::min(dmin, n.dist[q]);
            // The cell size of the block's own column at this point.
            const int ci = std::clamp(i, b.ifirst, b.ilast), cj = std::clamp(j, b.jfirst, b.jlast);
            if (dmin > 2.0 * std::sqrt(ColumnArea[ci][cj])) {
                zval[i][j][1] = FarLevel;
                continue;
            }
        }
        const int found = n.has(NE) + n.has(NW) + n.has(SW) + n.has(SE);
        if (found == 0) continue;
        const bool pairA = n.has(NE) && n.has(SW), pairB = n.has(NW) && n.has(SE);
        double z = 0;
        double w[Quadrants] = {0, 0, 0, 0};
        if (pairA && pairB) {
            if (F129 == 1) {
                const double zA = pairValue(n, NE, SW), zB = pairValue(n, NW, SE);
                const double Q = (n.dist[NE] + n.dist[SW]) / (n.dist[NE] + n.dist[NW] + n.dist[SW] + n.dist[SE]);
                z = Q * zB + (1.0 - Q) * zA;
            } else {
                double sum = 0, weights = 0;
                for (int q = 0; q < Quadrants; ++q) {
                    w[q] = 1.0 / (n.dist[q] + 1e-20);
                    sum += w[q] * n.z(q);
                    weights += w[q];
                }
                z = sum / weights;
            }
        } else if (pairA) {
            z = pairValue(n, NE, SW);
        } else if (pairB) {
            z = pairValue(n, NW, SE);
        } else {
            for (int q = 0; q < Quadrants; ++q)
                if (n.has(q)) z += n.z(q);
            z /= found;
            appendf(log, "\nWarning, using approximate value for i,j=%d %d\n", i, j);
        }
        setLevel(i, j, z);
        if (debug) {
            double zg[Quadrants];
            for (int q = 0; q < Quadrants; ++q) zg[q] = n.has(q) ? n.z(q) : 0.0;
            appendf(log, "Details point (%d,%d) z-value: %lf ", i, j, z);
            appendf(log, "d: %lf %lf %lf %lf, w: %lf %lf %lf %lf, zg: %lf %lf %lf %lf\n", n.dist[NE], n.dist[NW],
                    n.dist[SW], n.dist[SE], w[NE], w[NW], w[SW], w[SE], zg[NE], zg[NW], zg[SW], zg[SE]);
        }
        if (!pairA && !pairB) appendf(log, "Warning, scewed value for i,j=%d %d\n", i, j);
    }
}

// Fills the points that were too far from every geodata point along i,
// linearly between the nearest real levels at lower and higher i.
void fillGapsAlongI(const BlockLines& b) {
    for (int i = b.ifirst - 1; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j) {
            if (zval[i][j][1] >= FilledThreshold) continue;
            int ia = -1, ib = -1;
            for (int k = i - 1; k >= b.ifirst - 1 && ia < 0; --k)
                if (zval[k][j][1] > FilledThreshold) ia = k;
            for (int k = i + 1; k <= b.ilast && ib < 0; ++k)
                if (zval[k][j][1] > FilledThreshold) ib = k;
            const bool aUsable = ia >= 0 && zval[ia][j][1] >= MissingThreshold;
            double z = UnfilledLevel;
            if (ib >= 0) {
                const double bz = zval[ib][j][1];
                if (!aUsable) z = bz;
                else if (bz < MissingThreshold) z = zval[ia][j][1];
                else {
                    const double w = static_cast<double>(i - ia) / (ib - ia);
                    z = (1.0 - w) * zval[ia][j][1] + w * bz;
                }
            } else if (aUsable) {
                z = zval[ia][j][1];
            }
            zval[i][j][1] = z;
        }
}

bool columnAreasMissing(const BlockLines& b) {
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j)
            if (ColumnArea[i][j] == 0.0) return true;
    return false;
}

bool interpolated(const GridBlock& block) {
    return block.bedFromGeodata == 1 && block.auxKind != 1 && block.noColumns == 0;
}

// The block's point lines must lie within the structured arrays.
bool insideGrid(const GridBlock& block) {
    return block.ifirst >= 1 && block.jfirst >= 1 && block.ilast <= G1 + 1 && block.jlast <= G1_2 + 1 &&
           block.ifirst <= block.ilast && block.jfirst <= block.jlast;
}

// How far the geodata points lie from the grid points: a survey in another
// coordinate system (10 km off) or of part of the reach gave every point, or
// the far part, the level of the nearest surveyed points however far they
// lay, and said nothing.
struct Coverage {
    long long points = 0;  // grid points interpolated
    long long far = 0;     // of them, farther than FarSpacings grid spacings from every geodata point
    double farthest = -1.0, farthestSpacings = 0.0;
    double nearest = std::numeric_limits<double>::infinity();  // the grid point nearest to the survey
    double nearestSpacings = std::numeric_limits<double>::infinity();  // its distance in spacings of its block
    int fi = 0, fj = 0, fblock = 0;
};
constexpr double FarSpacings = 3.0;
// Every grid point farther than this many spacings: the survey covers none of
// the grid.
constexpr double OffSpacings = 10.0;

// The mean length of the block's point-line segments in i and j.
double meanSpacing(const BlockLines& b) {
    double sum = 0.0;
    long long n = 0;
    for (int i = b.ifirst - 1; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j) {
            if (i < b.ilast) sum += std::hypot(xval[i + 1][j] - xval[i][j], yval[i + 1][j] - yval[i][j]), ++n;
            if (j < b.jlast) sum += std::hypot(xval[i][j + 1] - xval[i][j], yval[i][j + 1] - yval[i][j]), ++n;
        }
    return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

void interpolateBlock(int number, std::FILE* log, Coverage& coverage) {
    const GridBlock& block = Blocks[number];
    const BlockLines b{block.ifirst, block.ilast, block.jfirst, block.jlast};
    setStatusTextF(" Interpolating block %d ", number);
    const int first = b.ifirst - 1, last = b.ilast;
    // The levels before, for the points that no geodata point and no gap
    // filling reaches.
    std::vector<double> before;
    if (F129 == 2)
        for (int i = first; i <= last; ++i)
            for (int j = b.jfirst - 1; j <= b.jlast; ++j) before.push_back(zval[i][j][1]);
    std::vector<std::string> lineLogs(static_cast<std::size_t>(last - first + 1));
    const std::size_t perLine = static_cast<std::size_t>(b.jlast - b.jfirst + 2);
    std::vector<std::vector<double>> nearest(static_cast<std::size_t>(last - first + 1), std::vector<double>(perLine));
    const double exactDistance = F47;
    forEachChunk(first, last, parallelChunks(), [&](int, int from, int to) {
        for (int i = from; i <= to; ++i) interpolateBedOmp1(b, i, exactDistance, lineLogs[i - first], nearest[i - first]);
    });
    for (const std::string& lines : lineLogs) std::fputs(lines.c_str(), log);
    const double spacing = meanSpacing(b);
    for (int i = first; i <= last; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j) {
            const double d = nearest[static_cast<std::size_t>(i - first)][static_cast<std::size_t>(j - (b.jfirst - 1))];
            ++coverage.points;
            const double spacings = spacing > 0.0 ? d / spacing : std::numeric_limits<double>::infinity();
            if (d < coverage.nearest) coverage.nearest = d, coverage.nearestSpacings = spacings;
            if (!(d > FarSpacings * spacing)) continue;
            ++coverage.far;
            if (d > coverage.farthest) {
                coverage.farthest = d;
                coverage.farthestSpacings = spacings;
                coverage.fi = i, coverage.fj = j, coverage.fblock = number;
            }
        }
    if (F129 != 2) return;
    fillGapsAlongI(b);
    std::size_t n = 0;
    for (int i = first; i <= last; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j, ++n)
            if (zval[i][j][1] <= FilledThreshold) {
                zval[i][j][1] = before[n];
                std::fprintf(log, "Warning, no geodata point near point (%d,%d) of block %d: it keeps its level %lf\n",
                             i, j, number, before[n]);
            }
}

}  // namespace

int interpolateBed() {
    if (NoGeodata == 0) {
        const int read = readGeodata();
        if (read != 0) return read;
    }
    if (!xval || !yval || !zval || !ColumnArea) {
        setStatusText("Bed interpolation needs the grid arrays ");
        return 0;
    }
    const int blocks = std::min(NoBlocks, MaxBlocks);
    if (F535 > 0 && koominLevel && blocks >= 1 && insideGrid(Blocks[1])) {
        const GridBlock& b = Blocks[1];
        for (int i = b.ifirst - 1; i <= b.ilast; ++i)
            for (int j = b.jfirst - 1; j <= b.jlast; ++j) koominLevel[3][i][j] = zval[i][j][1];
    }
    CheckedAppend logFile("zidido.bed");
    std::FILE* log = logFile.get();
    if (!log) return 0;
    if (F129 == 2) {
        bool missing = false;
        for (int b = 1; b <= blocks; ++b)
            if (interpolated(Blocks[b]) && insideGrid(Blocks[b]))
                missing = missing || columnAreasMissing({Blocks[b].ifirst, Blocks[b].ilast, Blocks[b].jfirst,
                                                         Blocks[b].jlast});
        if (missing) computeColumnAreas();
    }
    // The levels before, given back when the survey covers none of the grid.
    std::vector<double> levels;
    for (int b = 1; b <= blocks; ++b)
        if (interpolated(Blocks[b]) && insideGrid(Blocks[b]))
            for (int i = Blocks[b].ifirst - 1; i <= Blocks[b].ilast; ++i)
                for (int j = Blocks[b].jfirst - 1; j <= Blocks[b].jlast; ++j) levels.push_back(zval[i][j][1]);
    Coverage coverage;
    for (int b = 1; b <= blocks; ++b)
        if (interpolated(Blocks[b]) && insideGrid(Blocks[b])) interpolateBlock(b, log, coverage);
    logFile.finish();
    const char* file = geodataFileName();
    // A search radius (F 47 value 2) leaves the points beyond it as they are
    // by the user's choice; without one every point takes a level.
    const bool noRadius = !(F47_2 <= RadiusLimit);
    // With no points at all the caller says so in its own words.
    if (noRadius && NoGeodata > 0 && coverage.points > 0 && coverage.nearestSpacings > OffSpacings) {
        std::size_t n = 0;
        for (int b = 1; b <= blocks; ++b)
            if (interpolated(Blocks[b]) && insideGrid(Blocks[b]))
                for (int i = Blocks[b].ifirst - 1; i <= Blocks[b].ilast; ++i)
                    for (int j = Blocks[b].jfirst - 1; j <= Blocks[b].jlast; ++j) zval[i][j][1] = levels[n++];
        zlog("Error: the points of \"%s\" cover none of the grid: the nearest lies %.4g m from a grid point, more "
             "than %g grid spacings (another coordinate system?);\nthe bed was not interpolated\n",
             file, coverage.nearest, OffSpacings);
        setStatusTextF(" The points of %s cover none of the grid ", file);
        return GeodataOffTheGrid;
    }
    if (noRadius && coverage.far > 0)
        zlog("Warning: %lld of the %lld grid points lie more than %g grid spacings from every point of \"%s\" "
             "(point (%d,%d) of block %d: %.4g m, %.0f spacings);\ntheir bed levels come from the nearest points however "
             "far\n",
             coverage.far, coverage.points, FarSpacings, file, coverage.fi, coverage.fj, coverage.fblock,
             coverage.farthest, coverage.farthestSpacings);
    setStatusText("Finished bed interpolation");
    return 0;
}

namespace {

// The bottom cell of column (i, j), 0 when the column has none.
int bottomCellOf(int i, int j) {
    const int c = static_cast<int>(zval[i][j][0]);
    return c >= 1 && c <= NoCells ? c : 0;
}

// Matches the points of the coarser blocks inside fine block `fine`.
void matchPointsUnder(const GridBlock& fine) {
    const int corners[4][2] = {{fine.ifirst - 1, fine.jfirst - 1},
                               {fine.ifirst - 1, fine.jlast},
                               {fine.ilast, fine.jfirst - 1},
                               {fine.ilast, fine.jlast}};
    double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
    for (const auto& p : corners) {
        xMin = std::min(xMin, xval[p[0]][p[1]]);
        xMax = std::max(xMax, xval[p[0]][p[1]]);
        yMin = std::min(yMin, yval[p[0]][p[1]]);
        yMax = std::max(yMax, yval[p[0]][p[1]]);
    }
    const int blocks = std::min(NoBlocks, MaxBlocks);
    for (int o = 1; o <= blocks; ++o) {
        const GridBlock& coarse = Blocks[o];
        if (&coarse == &fine || coarse.noColumns != 0 || coarse.level >= fine.level || !insideGrid(coarse)) continue;
        for (int i = coarse.ifirst - 1; i <= coarse.ilast; ++i)
            for (int j = coarse.jfirst - 1; j <= coarse.jlast; ++j) {
                const double x = xval[i][j], y = yval[i][j];
                if (!(x > xMin && x < xMax && y > yMin && y < yMax)) continue;
                // The nearest bottom-cell centre of the fine block within
                // 1000 m; the first column wins among equal distances.
                int bestM = 0, bestN = 0;
                double best = 1000.0;
                for (int m = fine.ifirst; m <= fine.ilast; ++m)
                    for (int n = fine.jfirst; n <= fine.jlast; ++n) {
                        const int c = bottomCellOf(m, n);
                        if (c == 0) continue;
                        const double d = std::hypot(Cx[c] - x, Cy[c] - y);
                        if (d < best) {
                            best = d;
                            bestM = m;
                            bestN = n;
                        }
                    }
                if (bestM == 0) continue;
                // The point's own bottom cell: that of the column it is the
                // north-east corner of, or the block's first column on its
                // south and west edges.
                const int own = bottomCellOf(std::max(i, coarse.ifirst), std::max(j, coarse.jfirst));
                if (own == 0 || !(best < 2.0 * (Cidist[own] + Cjdist[own]))) continue;
                zval[i][j][1] = zval[bestM][bestN][1];
                if (koominLevel) koominLevel[1][i][j] = koominLevel[1][bestM][bestN];
            }
    }
}

}  // namespace

void matchBlockBedLevels() {
    if (!xval || !yval || !zval || !Cx || !Cy || !Cidist || !Cjdist) return;
    const int blocks = std::min(NoBlocks, MaxBlocks);
    for (int b = 1; b <= blocks; ++b) {
        const GridBlock& fine = Blocks[b];
        if (fine.level > 0 && fine.noColumns == 0 && insideGrid(fine)) matchPointsUnder(fine);
    }
}
