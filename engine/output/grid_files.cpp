// Grid and geometry files written from the running case, for the user or a
// later run to read as input: the grid points of block 1 in the "koosurf"
// point-list format (as it is, coarsened, refined twice and in column order),
// the same grid cut into strips along i for parallel runs, and the closed STL
// surface of a weir outline.
//
// Every file goes through a temporary file and is put in place only when it
// was written whole; a file that cannot be written is reported in "zidido"
// and on standard error and counts as lost output, and an earlier file of
// that name stays as it was.
#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/output/output_letters.h"
#include "engine/output/plot_points.h"
#include "engine/setup/bagger_file.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"

namespace {

// One grid point line of the koosurf format.
void writePointLine(std::FILE* f, int i, int j, double x, double y, double bed, double water) {
    std::fprintf(f, "%d %d %lf %lf %lf %lf\n", i, j, x, y, bed, water);
}

void writeGridPoint(std::FILE* f, int i, int j, int number_i, int number_j) {
    writePointLine(f, number_i, number_j, gridX(i, j), gridY(i, j), levelAt(i, j, 1), levelAt(i, j, znumber));
}

// The values a refined point is interpolated from.
struct PointValues {
    double x, y, bed, water, minimum;
};

PointValues valuesAt(int i, int j) {
    return {gridX(i, j), gridY(i, j), levelAt(i, j, 1), levelAt(i, j, znumber), planeAt(3, i, j)};
}

PointValues meanOf(std::initializer_list<PointValues> points) {
    PointValues m{0, 0, 0, 0, 0};
    const double n = static_cast<double>(points.size());
    for (const PointValues& p : points) {
        m.x += p.x / n;
        m.y += p.y / n;
        m.bed += p.bed / n;
        m.water += p.water / n;
        m.minimum += p.minimum / n;
    }
    return m;
}

// "koosurf.fin" and "koomin.fin": block 1 refined twice in each direction,
// the new points at the midpoints of the grid lines and the centres of the
// columns holding the means of the points around them.
void writeRefined(const GridBlock& b, std::FILE* fin, std::FILE* min) {
    const auto put = [&](int i, int j, const PointValues& v) {
        writePointLine(fin, i, j, v.x, v.y, v.bed, v.water);
        std::fprintf(min, "%d %d %lf %lf %lf\n", i, j, v.x, v.y, v.minimum);
    };
    for (int i = b.ifirst - 1; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j) {
            const PointValues p = valuesAt(i, j);
            put(2 * i - 1, 2 * j - 1, p);
            if (i < b.ilast) put(2 * i, 2 * j - 1, meanOf({p, valuesAt(i + 1, j)}));
            if (j < b.jlast) put(2 * i - 1, 2 * j, meanOf({p, valuesAt(i, j + 1)}));
            if (i < b.ilast && j < b.jlast)
                put(2 * i, 2 * j, meanOf({p, valuesAt(i, j + 1), valuesAt(i + 1, j), valuesAt(i + 1, j + 1)}));
        }
}

int bedColumnAt(int i, int j) { return isGridPoint(i, j) && pointbed ? pointbed[i][j] : 0; }

double layer0Fraction(int s, int bed) {
    return bed > 0 && isBedColumn(bed) && BSedDistrib ? BSedDistrib[0][s][bed] : 0.0;
}

// "fracres.cor": the composition of bed layer 0 on the coarse grid, each
// coarse column the mean of its four fine columns. A row ends at the first
// column whose far corner has no bed.
void writeCoarseFractions(const GridBlock& b, std::FILE* f) {
    int row = 2;
    for (int i = b.ifirst; i <= b.ilast; i += 2, ++row) {
        int column = 2;
        for (int j = b.jfirst; j <= b.jlast; j += 2, ++column) {
            if (bedColumnAt(i + 1, j + 1) <= 0) break;
            const int beds[4] = {bedColumnAt(i, j), bedColumnAt(i + 1, j), bedColumnAt(i, j + 1),
                                 bedColumnAt(i + 1, j + 1)};
            std::fprintf(f, "%d %d", row, column);
            for (int s = 1; s <= F79_2; ++s) {
                double sum = 0.0;
                for (int bed : beds) sum += layer0Fraction(s, bed);
                std::fprintf(f, " %lf", 0.25 * sum);
            }
            std::fprintf(f, "\n");
        }
    }
}

// The last dredging operation read, on the coarse points of "koosurf.cor":
// its window, its fractions and the points whose target is not about 0.
void writeCoarseDredging(const GridBlock& b, std::FILE* f) {
    const int op = BaggerCount;
    std::fprintf(f, "T %lf %lf\n", BaggerStart[op], BaggerEnd[op]);
    std::fprintf(f, "F ");
    for (int s = 1; s <= F79_2; ++s) std::fprintf(f, "%lf ", BaggerFractions[op][s]);
    std::fprintf(f, "\n");
    int row = 1;
    for (int i = b.ifirst - 1; i <= b.ilast; i += 2, ++row) {
        int column = 1;
        for (int j = b.jfirst - 1; j <= b.jlast; j += 2, ++column) {
            const double target = BaggerTarget[op][i][j];
            if (std::fabs(target) > 0.01)
                std::fprintf(f, "D %d %d %lf %lf %lf\n", row, column, gridX(i, j), gridY(i, j), target);
        }
    }
}

}  // namespace

void writeKoosurf() {
    // Only the operations are wanted here: applying them would move the bed
    // a second time in a step of a running computation.
    if (F386 > 0 && BaggerCount == -1 && BaggerTarget) readBaggerOperations();
    const GridBlock& b = Blocks[1];

    // All files are created before any is written, so that one that cannot be
    // created leaves no half set behind: those created before it are removed
    // when the call returns, and the earlier set stays.
    std::vector<const char*> names = {"koosurf.1", "koosurf.fin", "koomin.fin", "koosurf.cor"};
    const bool fractions = FracresRead > 0;
    if (fractions) names.push_back("fracres.cor");
    // The coarse dredging operation needs the operations of the "bagger"
    // file; without them no file is written rather than an empty one.
    const bool dredging = F386 > 0 && BaggerCount >= 0 && BaggerTarget && BaggerFractions;
    if (F386 > 0 && !dredging) zlog("No dredging operation has been read: 'bagger.cor' is not written\n");
    if (dredging) names.push_back("bagger.cor");
    std::vector<std::unique_ptr<CheckedFile>> files;
    for (const char* name : names) {
        files.push_back(std::make_unique<CheckedFile>(name));
        if (!*files.back()) {
            zlog("Cannot create the grid file '%s': the koosurf files were not written\n", name);
            return;
        }
    }
    std::FILE* full = files[0]->get();
    std::FILE* fin = files[1]->get();
    std::FILE* min = files[2]->get();
    std::FILE* coarse = files[3]->get();

    for (int i = b.ifirst - 1; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j) writeGridPoint(full, i, j, i, j);

    int row = 1;
    for (int i = b.ifirst - 1; i <= b.ilast; i += 2, ++row) {
        int column = 1;
        for (int j = b.jfirst - 1; j <= b.jlast; j += 2, ++column) writeGridPoint(coarse, i, j, row, column);
    }
    if (fractions) writeCoarseFractions(b, files[4]->get());
    if (dredging) writeCoarseDredging(b, files.back()->get());

    writeRefined(b, fin, min);
    for (const auto& file : files) file->finish();
    files.clear();

    CheckedFile columns("koosurf.2");
    if (!columns) return;
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) writeGridPoint(columns.get(), i, j, i, j);
    columns.finish();
}

int writeKoosurfMpi() {
    const int n = F308;
    if (n <= 0) fatalError(-123, "Error writing MPI koosurf files, %d MPI blocks specified\n\n", n);
    const GridBlock& b = Blocks[1];
    std::vector<int> bounds(n + 1);
    bounds[0] = 2;
    bounds[n] = b.ilast;
    const bool given = G27[1] != -1;
    if (given && n - 1 > G27Capacity) {
        zlog("Error writing MPI koosurf files: G 27 holds at most %d strip boundaries, F 308 asks for %d\n",
             G27Capacity, n - 1);
        return 1;
    }
    for (int k = 1; k < n; ++k) bounds[k] = given ? G27[k] : ((b.ilast - b.ifirst) / n) * k + 1;
    // Strips overlap by one grid line; boundaries that do not rise strictly
    // within the block would give strips that are empty or run backwards.
    for (int k = 1; k <= n; ++k) {
        if (bounds[k] > bounds[k - 1] && bounds[k] <= b.ilast && (k == n || bounds[k] < b.ilast)) continue;
        if (given && k < n)
            zlog("Error writing MPI koosurf files: G 27 value %d (%d) does not lie between %d and %d\n", k, bounds[k],
                 bounds[k - 1], b.ilast);
        else
            zlog("Error writing MPI koosurf files: %d MPI blocks do not fit into grid lines %d to %d\n", n, bounds[0],
                 b.ilast);
        return 1;
    }
    for (int p = 1; p <= n; ++p) {
        const std::string name = "koosurf.mpi" + std::to_string(p);
        CheckedFile file(name);
        if (!file) {
            setStatusTextF("cannot open file '%s' ", name.c_str());
            return 1;
        }
        int line = 1;
        for (int i = bounds[p - 1] - 1; i <= bounds[p]; ++i, ++line)
            for (int j = b.jfirst - 1; j <= b.jlast; ++j) writeGridPoint(file.get(), i, j, line, j);
        if (!file.finish()) return 1;
    }
    return 0;
}

namespace {

using Vec = std::array<double, 3>;
using Facet = std::array<Vec, 3>;

double signedVolume(const std::vector<Facet>& facets) {
    // Divergence theorem: each facet adds the signed volume of the tetrahedron
    // it spans with the origin.
    double v = 0.0;
    for (const Facet& t : facets) {
        const Vec& a = t[0];
        const Vec& p = t[1];
        const Vec& q = t[2];
        v += a[0] * (p[1] * q[2] - p[2] * q[1]) - a[1] * (p[0] * q[2] - p[2] * q[0]) +
             a[2] * (p[0] * q[1] - p[1] * q[0]);
    }
    return v / 6.0;
}

}  // namespace

int writeWeirStl() {
    std::FILE* in = std::fopen("weir.txt", "r");
    if (!in) return 1;
    std::vector<Vec> a, bPoints;
    char line[1024];
    while (a.size() < 499 && std::fgets(line, sizeof line, in)) {
        Vec p{}, q{};
        if (std::sscanf(line, "%lf %lf %lf %lf %lf %lf", &p[0], &p[1], &p[2], &q[0], &q[1], &q[2]) != 6) break;
        a.push_back(p);
        bPoints.push_back(q);
    }
    std::fclose(in);
    const std::size_t n = a.size();
    if (n < 2) {
        zlog("'weir.txt' holds %zu usable lines, a weir needs at least 2: 'weir.stl' is not written\n", n);
        return 1;
    }
    Vec ca{0, 0, 0}, cb{0, 0, 0};
    for (std::size_t k = 0; k < n; ++k)
        for (int d = 0; d < 3; ++d) {
            ca[d] += a[k][d] / static_cast<double>(n);
            cb[d] += bPoints[k][d] / static_cast<double>(n);
        }
    std::vector<Facet> facets;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t m = (k + 1) % n;  // the ring closes on its first pair
        facets.push_back({a[k], bPoints[k], a[m]});
        facets.push_back({a[m], bPoints[k], bPoints[m]});
    }
    for (std::size_t k = 0; k < n; ++k) facets.push_back({a[k], a[(k + 1) % n], ca});
    for (std::size_t k = 0; k < n; ++k) facets.push_back({bPoints[(k + 1) % n], bPoints[k], cb});
    // The winding follows the direction of the user's ring; a ring that runs
    // the other way round would give an inside-out solid, so the facets are
    // turned over to make the normals point out of the weir.
    if (signedVolume(facets) < 0.0)
        for (Facet& t : facets) std::swap(t[1], t[2]);

    CheckedFile out("weir.stl");
    if (!out) {
        setStatusText("cannot open file 'weir.stl' ");
        return 1;
    }
    std::FILE* f = out.get();
    std::fprintf(f, "solid weir_construction\n");
    for (const Facet& t : facets) {
        std::fprintf(f, " facet normal 0 0 0\n  outer loop\n");
        for (const Vec& v : t) std::fprintf(f, "   vertex %lf %lf %lf\n", v[0], v[1], v[2]);
        std::fprintf(f, "  endloop\n endfacet\n");
    }
    std::fprintf(f, "endsolid weir_construction");
    return out.finish() ? 0 : 1;
}
