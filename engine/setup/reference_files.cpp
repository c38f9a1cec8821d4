#include "engine/setup/reference_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"

namespace {

// ---------------------------------------------------------------------------
// Columns and cells.

bool isCell(int c) { return c > 0 && c < MaxCeller; }
bool isFace(int f) { return f > 0 && f < MaxFlater; }

// The bottom cell of column (i, j), 0 when the column has no cells.
int bottomCellOf(int i, int j) { return static_cast<int>(zval[i][j][0]); }

// Follows `next` (Ccellb or Ccellt) from `cell` while there is a further cell.
// A column holds at most NoCells cells, so a broken link cannot loop for ever.
int walkColumn(int cell, const int* next) {
    for (int steps = 0; isCell(cell) && isCell(next[cell]) && steps < NoCells; ++steps) cell = next[cell];
    return cell;
}

// The grid column whose bottom cell is `cell`: rows i = 1..ni, columns
// j = 1..nj; the first match of a row counts and a later row replaces it.
bool columnOfBottomCell(int cell, int& iFound, int& jFound) {
    bool found = false;
    for (int i = 1; i <= G1; ++i)
        for (int j = 1; j <= G1_2; ++j)
            if (bottomCellOf(i, j) == cell) {
                iFound = i;
                jFound = j;
                found = true;
                break;
            }
    return found;
}

const DischargeGroup* groupOf(int g) {
    if (g < 1 || g >= DischargeGroupCount) return nullptr;
    return &DischargeGroups[g];
}

// The cell a listed face belongs to: Fcell1, or Fcell2 where Fcell1 is 0.
int cellOfFace(int face) {
    if (!isFace(face)) return 0;
    return Fcell1[face] > 0 ? Fcell1[face] : Fcell2[face];
}

// ---------------------------------------------------------------------------
// The reference point of an outflow group.

struct ReferencePoint {
    int i = 0;
    int j = 0;
    int cell = 0;
};

// The group point nearest to the centre of the bounding box of points
// 1..xyno-1 (point 0 does not count).
std::optional<std::pair<double, double>> groupTarget(const DischargeGroup& group) {
    const int last = std::min(group.xyno, MaxGroupPoints) - 1;
    if (last < 1) return std::nullopt;
    double xmin = group.x[1], xmax = group.x[1], ymin = group.y[1], ymax = group.y[1];
    for (int n = 2; n <= last; ++n) {
        xmin = std::min(xmin, group.x[n]);
        xmax = std::max(xmax, group.x[n]);
        ymin = std::min(ymin, group.y[n]);
        ymax = std::max(ymax, group.y[n]);
    }
    const double cx = 0.5 * (xmin + xmax), cy = 0.5 * (ymin + ymax);
    int nearest = 1;
    double best = std::hypot(group.x[1] - cx, group.y[1] - cy);
    for (int n = 2; n <= last; ++n) {
        const double d = std::hypot(group.x[n] - cx, group.y[n] - cy);
        if (d < best) {
            best = d;
            nearest = n;
        }
    }
    return std::pair{group.x[nearest], group.y[nearest]};
}

// 1e-4 times the square root of the top-face area of the cell of the group's
// first face; 0 (nothing matches) when the group has no usable face.
double groupTolerance(const DischargeGroup& group) {
    if (group.surfno < 1) return 0.0;
    const int cell = cellOfFace(group.surf[0]);
    if (!isCell(cell) || !isFace(Csurft[cell])) return 0.0;
    return 1e-4 * std::sqrt(Farea[Csurft[cell]]);
}

bool pointLinesInside(const GridBlock& b) {
    return b.ifirst >= 1 && b.ilast <= G1 + 1 && b.jfirst >= 1 && b.jlast <= G1_2 + 1;
}

// Searches the edges of the reference blocks for the segment whose midpoint
// lies on the group's target point. Each edge stops at its first match; a
// later match replaces an earlier one. The reference point is the column
// inside the block next to the segment, and the reference cell the top cell
// of that column.
ReferencePoint searchGroup(int g) {
    ReferencePoint found;
    const DischargeGroup* group = groupOf(g);
    if (!group) return found;
    const auto target = groupTarget(*group);
    if (!target) return found;
    const double x = target->first, y = target->second;
    const double t = groupTolerance(*group);
    auto onTarget = [&](int ia, int ja, int ib, int jb) {
        const double mx = 0.5 * (xval[ia][ja] + xval[ib][jb]);
        const double my = 0.5 * (yval[ia][ja] + yval[ib][jb]);
        return std::fabs(mx - x) < t && std::fabs(my - y) < t;
    };
    auto take = [&](int i, int j) {
        found.i = i;
        found.j = j;
        found.cell = walkColumn(bottomCellOf(i, j), Ccellt);
    };
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.referenceBlock != 1 || !pointLinesInside(block)) continue;
        const int iw = block.ifirst - 1, ie = block.ilast, js = block.jfirst - 1, jn = block.jlast;
        for (int j = block.jfirst; j <= block.jlast; ++j)  // east edge
            if (onTarget(ie, j - 1, ie, j)) {
                take(block.ilast, j);
                break;
            }
        for (int j = block.jfirst; j <= block.jlast; ++j)  // west edge
            if (onTarget(iw, j - 1, iw, j)) {
                take(block.ifirst, j);
                break;
            }
        for (int i = block.ifirst; i <= block.ilast; ++i)  // north edge
            if (onTarget(i - 1, jn, i, jn)) {
                take(i, block.jlast);
                break;
            }
        for (int i = block.ifirst; i <= block.ilast; ++i)  // south edge
            if (onTarget(i - 1, js, i, js)) {
                take(i, block.jfirst);
                break;
            }
    }
    return found;
}

bool cellInGroup(int cell, int g) {
    const DischargeGroup* group = groupOf(g);
    if (!group) return false;
    const int faces = std::min(group->surfno, MaxGroupFaces);
    for (int k = 0; k < faces; ++k)
        if (cellOfFace(group->surf[k]) == cell) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Bed roughness.

void requireBedRoughness() {
    if (BedRoughness) return;
    double bytes = 0;
    if (!allocateArray(StructuredArray2D<double>(G1, G1_2), BedRoughness, bytes))
        fatalError(2, "Could not allocate enough memory for the bed roughness\n");
}

// ---------------------------------------------------------------------------
// alpha1.

double alpha(int cell) { return Cconc[0][cell]; }

// The level of the water surface in column (i, j) from the water fractions of
// its cells: the bed when the bottom cell is mostly air; else the level where
// the fraction falls through 0.5, interpolated between the centres of the two
// cells it falls between; the previous level when it never does.
double columnWaterLevel(int i, int j) {
    int c = bottomCellOf(i, j);
    if (!isCell(c) || alpha(c) < 0.5) return zval[i][j][1];
    for (int steps = 0; steps < NoCells; ++steps) {
        const int d = Ccellt[c];
        if (!isCell(d)) break;
        if (alpha(c) > 0.5 && alpha(d) < 0.5) {
            const double f = (alpha(c) - 0.5) / (alpha(c) - alpha(d));
            return (1.0 - f) * Cz[c] + f * Cz[d];
        }
        c = d;
    }
    return zval[i][j][znumber];
}

// Water levels of the points of block 1 from the column levels L(i, j) kept in
// layer znumber + 1: the mean of the columns around each point.
void pointLevelsFromColumns(const GridBlock& b) {
    const int w = znumber;
    auto L = [&](int i, int j) { return zval[i][j][w + 1]; };
    for (int i = b.ifirst; i <= b.ilast - 1; ++i)
        for (int j = b.jfirst; j <= b.jlast - 1; ++j)
            zval[i][j][w] = 0.25 * (L(i, j) + L(i + 1, j) + L(i, j + 1) + L(i + 1, j + 1));
    for (int i = b.ifirst; i <= b.ilast - 1; ++i) {
        zval[i][b.jfirst - 1][w] = 0.5 * (L(i, b.jfirst) + L(i + 1, b.jfirst));
        zval[i][b.jlast][w] = 0.5 * (L(i, b.jlast) + L(i + 1, b.jlast));
    }
    for (int j = b.jfirst; j <= b.jlast - 1; ++j) {
        zval[b.ifirst - 1][j][w] = 0.5 * (L(b.ifirst, j) + L(b.ifirst, j + 1));
        zval[b.ilast][j][w] = 0.5 * (L(b.ilast, j) + L(b.ilast, j + 1));
    }
    zval[b.ifirst - 1][b.jfirst - 1][w] = L(b.ifirst, b.jfirst);
    zval[b.ilast][b.jfirst - 1][w] = L(b.ilast, b.jfirst);
    zval[b.ifirst - 1][b.jlast][w] = L(b.ifirst, b.jlast);
    zval[b.ilast][b.jlast][w] = L(b.ilast, b.jlast);
    // The copy layer holds the point's water level again at every point of
    // the block, the east and north edges included.
    for (int i = b.ifirst - 1; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j) zval[i][j][w + 1] = zval[i][j][w];
}

// Skips the header of an OpenFOAM field file up to its first '>'.
void skipHeader(std::FILE* in) {
    constexpr int MaxHeaderCharacters = 100000;
    for (int n = 0; n < MaxHeaderCharacters; ++n) {
        const int c = std::fgetc(in);
        if (c == '>' || c == EOF) return;
    }
}

// Skips white space and the '(' that opens the list of values.
void skipListStart(std::FILE* in) {
    int c;
    do c = std::fgetc(in);
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    if (c != '(' && c != EOF) std::ungetc(c, in);
}

}  // namespace

void findReferenceIndexes() {
    requireWritableLog();  // before anything is searched

    if (F36 > 1 && iPres == 0 && G6 > 0 && F308 == 0) {
        G6 = walkColumn(G6, Ccellb);
        if (!columnOfBottomCell(G6, iPres, jPres))
            fatalError(-1,
                       "Error in algorithm for G 6/62 data set: no (i,j) indexes for cell %d, its first integer\n"
                       "(searched i=%d,%d; j=%d,%d)\n\n",
                       G6, 1, G1, 1, G1_2);
    }
    if (iPres == 0 && G6 == 0 && G6_3 > 0 && F308 == 0) {
        const ReferencePoint p = searchGroup(G6_3);
        iPres = p.i;
        jPres = p.j;
        G6 = p.cell;
    }
    if (F36 >= 2 && F36 <= 10 && G6_2 > 0 && iPres2 == 0 && F308 == 0) {
        G6_2 = walkColumn(G6_2, Ccellb);
        if (!columnOfBottomCell(G6_2, iPres2, jPres2))
            fatalError(-1,
                       "Error in algorithm for G 6/62 data set. Have not found (i,j) indexes\n"
                       "for cell number %d, second integer on data set.\n\n",
                       G6_2);
    }
    if (iPres2 == 0 && G6_2 == 0 && F250 > 0 && F308 == 0) {
        const ReferencePoint p = searchGroup(F250);
        iPres2 = p.i;
        jPres2 = p.j;
        G6_2 = p.cell;
    }
    zlog("G 6/62 2D reference indexes: %d %d %d %d\n", iPres, jPres, iPres2, jPres2);

    if (F308 == 0 && G6_3 >= 1 && UnstrucVersion != 4 && !cellInGroup(G6, G6_3))
        fatalError(-4,
                   "Error in G 6 or G 62 data set: cell %d is not in discharge group %d;\n"
                   "the group's 'to' level in the discharge editor may have been too low when \"unstruc\" was made\n",
                   G6, G6_3);
}

void readBedrough() {
    if (F16 < 0) F16 = std::pow(26.0 / W1, 6.0);
    F16 = std::max(F16, 1e-5);
    requireBedRoughness();
    for (int i = 2; i <= G1; ++i)
        for (int j = 2; j <= G1_2; ++j) BedRoughness[i][j] = F16;

    char name[64];
    if (F308 != 0 && MpiPartitionRun != 1) std::snprintf(name, sizeof name, "bedrough.mpi%d", F308);
    else std::snprintf(name, sizeof name, "bedrough");
    std::FILE* in = std::fopen(name, "r");
    if (!in) {
        setStatusTextF("have not used %s file ", name);
        if (F90 == 1) fatalError(-5, "Error: bedrough file not found when using F 90 1\n\n");
        return;
    }
    const long long maxLines = 5LL * G1 * G1_2;
    int count = 0;
    for (long long line = 0; line < maxLines; ++line) {
        int i = 0, j = 0;
        double roughness = 0;
        // A roughness that is not a number is reported and ends the reading
        // like a line that cannot be read.
        if (scanNumbers(in, name, " B %d %d %lf", &i, &j, &roughness) != 3) break;
        if (i > 0 && i < G1 && j > 0 && j < G1_2) {
            BedRoughness[i][j] = roughness;
            ++count;
        }
    }
    std::fclose(in);
    zlog("Have read %d roughness points from bedrough file\n", count);
}

void readAlpha1() {
    std::FILE* in = std::fopen("alpha1", "r");
    if (!in) fatalError(-88, "Error: can not open alpha1 file\n");
    skipHeader(in);
    int count = 0;
    if (std::fscanf(in, "%d", &count) != 1) fatalError(-89, "Error in reading number of cells from alpha 1 file\n");
    if (count != NoCells)
        fatalError(-89, "Error in reading alpha 1 file: number of cells is %d, not %d\n", count, NoCells);
    skipListStart(in);
    for (int c = 1; c <= count; ++c)
        if (scanNumbers(in, "alpha1", "%lf", &Cconc[0][c]) != 1)
            fatalError(-90, "Error in reading alpha 1 file at cell no. %d\n", c);
    std::fclose(in);

    if (NoBlocks < 1 || !pointLinesInside(Blocks[1])) return;
    const GridBlock& b = Blocks[1];
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) zval[i][j][znumber + 1] = columnWaterLevel(i, j);

    if (F354 > 0) {
        if (F354 <= G1 + 1 && F354_2 >= 0 && F354_2 <= G1_2 + 1)
            zlog("water level alpha1(%d,%d): %lf\n", F354, F354_2, zval[F354][F354_2][znumber + 1]);
        else
            zlog("Warning: the point (%d,%d) of F 354 is outside the grid; no alpha1 water level to show\n", F354,
                 F354_2);
        return;
    }
    pointLevelsFromColumns(b);
}
