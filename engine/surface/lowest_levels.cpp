// The lowest allowed water levels of block 1 (F 371): from the bed geometry,
// the flow field and a prescribed Froude number, so that shallow and
// supercritical reaches neither run dry nor pond. The grid points are then
// lifted to them after every surface or bed change.
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <cmath>
#include <tuple>
#include <vector>

#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/surface_state.h"
#include "engine/surface/backwater.h"
#include "engine/surface/lowest_levels.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

// Lowest allowed levels are computed per column, stored by bed cell in F371Level, and then applied
// to the grid points. computeF371Levels resets the stored values, lets the value of F371 choose
// one algorithm, and runs the follow-up steps that need ReferenceList. That list holds the bed
// cells of the path which dischargePath traces through the block, and its first zero ends it.
// raiseLevelsToF371 must come after this, because it only reads the stored levels and lifts the
// points around each column.
int ReferenceList[MaxReferenceList + 1];

namespace {

using Pairs = std::initializer_list<std::pair<int, int>>;

// Inclusive index ranges of the columns of a block. The defaults are an empty range, so loops over
// an unfilled one do nothing.
struct Columns {
    int i0 = 0, i1 = -1, j0 = 0, j1 = -1;
};

// The lower bound of 1 matters because column (i, j) has its corners at i - 1 and j - 1; the check
// at i1 + 1, j1 + 1 keeps the next column readable. The ranges in r may be used only when this
// returns true.
bool blockOne(Columns& r) {
    if (NoBlocks < 1 || !zval || !pointbed || !F371Level) return false;
    const GridBlock& b = Blocks[1];
    r = Columns{b.ifirst, b.ilast, b.jfirst, b.jlast};
    return r.i0 >= 1 && r.j0 >= 1 && r.i0 <= r.i1 && r.j0 <= r.j1 && pointInArrays(r.i1 + 1, r.j1 + 1);
}
bool inside(const Columns& r, int i, int j) { return i >= r.i0 && i <= r.i1 && j >= r.j0 && j <= r.j1; }
// Returns 0 for a column without a valid bed cell, so callers can test the index and never write
// to entry 0.
int bedColumn(int i, int j) {
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells ? b : 0;
}
// The bed cell of column (i, j); 0 when the column has no cells.
int bedCellOf(int i, int j) {
    const int b = bedColumn(i, j);
    return b && Bcell && isCell(Bcell[b]) ? Bcell[b] : 0;
}
// The small term under the root gives an existing cell at rest a speed of about 0.003, while a
// missing cell gives exactly 0.
double speed(int c) {
    return isCell(c) && Cxvel && Cyvel ? std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c] + 0.00001) : 0.0;
}
double meanCornerBed(int i, int j) {
    return 0.25 * (bedLevel(i, j) + bedLevel(i - 1, j) + bedLevel(i, j - 1) + bedLevel(i - 1, j - 1));
}
double lowestCornerBed(int i, int j) {
    return std::min({bedLevel(i, j), bedLevel(i - 1, j), bedLevel(i, j - 1), bedLevel(i - 1, j - 1)});
}
// Only ever lifts a stored level, so repeated calls in different order give the same maximum.
// Columns outside the block are ignored, which lets callers pass neighbours without checking them.
void raiseColumn(const Columns& r, int i, int j, double value) {
    if (!inside(r, i, j)) return;
    if (const int b = bedColumn(i, j)) F371Level[b] = std::max(F371Level[b], value);
}
// Overwrites, so here the last caller wins, unlike in raiseColumn.
void setColumn(const Columns& r, int i, int j, double value) {
    if (!inside(r, i, j)) return;
    if (const int b = bedColumn(i, j)) F371Level[b] = value;
}
// Σ |v|·Ckdist over the cells of column (i, j): its unit discharge.
double unitDischarge(int i, int j) {
    double d = 0.0;
    // Walks upwards from the bed cell. The counter ends the loop even if the links upwards form a
    // ring.
    for (int c = bedCellOf(i, j), n = 0; isCell(c) && n < NoCells; c = link(Ccellt, c), ++n)
        d += speed(c) * Ckdist[c];
    return d;
}

// Height in metres added to the bed by the algorithms that take an offset; velocityHeadLevels uses
// it as the upper bound of the velocity term instead. Values of F371 without a case get 0.05.
double offsetFor(int family) {
    switch (family) {
        case 1: case 11: case 12: case 36: case 62: return 1.5 * F94;
        case 2: case 13: case 65: return F94;
        case 3: case 14: case 19: return 0.5 * F94;
        case 4: case 17: case 28: case 38: case 58: return 2.0 * F94_2;
        case 5: case 15: case 25: return 3.0 * F94;
        case 6: case 16: case 29: case 39: case 59: return 3.0 * F94_2;
        case 18: case 27: case 37: case 57: return F94_2;
        case 26: return 2.0 * F94;
        case 60: return 0.0;
        case 61: return 1.1 * F94;
        case 63: return 10.0 * F94_2;
        case 64: {
            const double q1 = DischargeGroups[1].discharge;
            return std::pow(0.001 * q1 / (9.81 * F351_2), 0.33333333);
        }
        default: return 0.05;
    }
}

double totalDischarge() {
    double q = 0.0;
    for (int g = 1; g < DischargeGroupCount; ++g)
        if (DischargeGroups[g].type == 1 && DischargeGroups[g].surfno > 0) q += DischargeGroups[g].discharge;
    return q;
}

// Gives a whole cross-section the third lowest bed level among its points with flow, plus f, so
// one or two deep points do not set it. Beds of 1.2, 0.9, 1.0 and 1.5 are kept as 0.9, 1.0 and
// 1.2, and the level becomes 1.2 + f.
void lowestBeds(const Columns& r, double f) {
    for (int i = r.i0; i <= r.i1; ++i) {
        double b[3] = {1e30, 1e30, 1e30}, w[3] = {0.0, 0.0, 0.0};
        int found = 0;
        for (int j = r.j0; j <= r.j1 - 1; ++j) {
            const double v = std::max(speed(bedCellOf(i, j)), j > r.j0 ? speed(bedCellOf(i, j - 1)) : 0.0);
            if (v <= 0.1) continue;
            const double z = bedLevel(i, j), wl = level(i, j);
            ++found;
            for (int k = 0; k < 3; ++k)
                if (z < b[k]) {
                    // Higher entries move down one place before the new one goes in; the water
                    // level moves with its bed level so that the pairs stay together.
                    for (int m = 2; m > k; --m) b[m] = b[m - 1], w[m] = w[m - 1];
                    b[k] = z;
                    w[k] = wl;
                    break;
                }
        }
        // With fewer than three points the 1e30 start values would otherwise become levels; -10
        // replaces them.
        if (found < 3) b[2] = b[1] = -10.0, w[1] = 0.0;
        for (int j = r.j0; j <= r.j1; ++j)
            if (const int c = bedColumn(i, j)) {
                F371Level[c] = b[2] + f;
                if (F371Level2) F371Level2[c] = b[1] + f - w[1];
            }
    }
}

// Raises columns whose Froude number exceeds FroudeSplit to the depth at which the same unit
// discharge has exactly that number. The others keep their level unless a neighbour lifts them.
void froudeDepth(const Columns& r) {
    if (!BFroude || !ColumnDepth) return;
    const double g = F371 == 10 ? 0.0 : 1.0;
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j) {
            const int b = bedColumn(i, j);
            if (!b || !bedCellOf(i, j)) continue;
            const double v = std::min(BFroude[b], 3.0);
            if (v <= FroudeSplit) continue;
            // Since unit discharge grows with Froude number times depth to the power 1.5, this is
            // depth · (v / FroudeSplit)^(2/3). A depth of 0.5 with v = 1.6 and FroudeSplit = 0.8
            // gives 0.5 · 1.587 = 0.79.
            const double w =
                std::pow(std::pow(std::max(ColumnDepth[b], 0.0), 1.5) * v * 3.132 / (3.132 * FroudeSplit), 0.6666666667);
            const double E = g > 0.5 ? meanCornerBed(i, j) : 0.5 * lowestCornerBed(i, j) + 0.5 * meanCornerBed(i, j);
            F371Level[b] = std::max(F371Level[b], E + w);
            for (const auto& [a, c] : Pairs{{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}})
                raiseColumn(r, a, c, E + 0.6 * w);
        }
}

// Follows the fastest bed cell of each cross-section and gives a band of columns around it a level
// that falls off to both sides.
void fastestColumn(const Columns& r, double f) {
    for (int i = r.i0; i <= r.i1; ++i) {
        int m = 0;
        double best = -1.0;
        // F371_2 columns at either side of the block cannot become the fastest one, though the
        // band may still cover them.
        for (int j = r.j0 + F371_2; j <= r.j1 - F371_2; ++j) {
            const int c = bedCellOf(i, j);
            if (c && speed(c) > best) best = speed(c), m = j;
        }
        // Without a column with cells there is no thread to follow here.
        if (m == 0) continue;
        const int c = bedCellOf(i, m);
        double g = 0.0;
        // Cz - Ckdist is the underside of the bed cell, as Ckdist is half its height. F444 chooses
        // this, the mean of the corners, or the average of both.
        if (F444 == 0) g = Cz[c] - Ckdist[c];
        else if (F444 == 1) g = meanCornerBed(i, m);
        else g = 0.5 * (Cz[c] - Ckdist[c]) + 0.5 * meanCornerBed(i, m);
        // The band reaches four columns to each side, cut off at the block. With m = 10 and
        // columns 1 to 12 it covers 6 to 12.
        const int ja = m - 3 <= r.j0 ? r.j0 : std::max(r.j0, m - 4);
        const int jb = m + 3 >= r.j1 ? r.j1 : std::min(r.j1, m + 4);
        for (int j = ja; j <= jb; ++j) {
            // The share of f drops by 0.2 per column, from 1 at the fastest column to 0.2 at the
            // edge of the band.
            const double w = (1.0 - std::abs(0.2 * (j - m))) * f + g;
            setColumn(r, i, j, w);
            // The next cross-section gets these values provisionally and overwrites those in its
            // own band; the previous one is finished and may only be raised. The result therefore
            // depends on i running upwards.
            if (i < r.i1) setColumn(r, i + 1, j, w);
            if (i > r.i0) raiseColumn(r, i - 1, j, w);
        }
    }
}

void pressureSlope(const Columns& r, double f) {
    if (!Pres || !Cidist || !Cjdist) return;
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0 + F371_2; j <= r.j1 - F371_2 - 1; ++j) {
            const int c = bedCellOf(i, j);
            if (!c) continue;
            // Steepest pressure difference to a side neighbour, as a head over 20 half cell
            // lengths: 981 Pa with d = 0.5 gives 0.01. Missing neighbours have index 0 and are
            // skipped.
            double S = 0.0;
            for (const auto& [n, d] : std::initializer_list<std::pair<int, double>>{{link(Ccelle, c), Cidist[c]}, {link(Ccellw, c), Cidist[c]},
                                      {link(Ccelln, c), Cjdist[c]}, {link(Ccells, c), Cjdist[c]}})
                if (n) S = std::max(S, std::abs(Pres[n] - Pres[c]) / (20.0 * d * 9810.0 + 1e-30));
            // The offset is reduced per column, so the result does not depend on
            // the order of the sweep.
            double g = f;
            // With f = 0.05, a slope of 0.03 leaves the offset at 0.05 and one of 0.07 reduces it
            // to 0.02; from 2f upwards the minimum gives f again.
            if (S > f) g = std::min(f, S - f);
            const double zmin = lowestCornerBed(i, j);
            raiseColumn(r, i, j, zmin + g);
            for (const auto& [a, b] : Pairs{{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}})
                raiseColumn(r, a, b, zmin + 0.5 * g);
        }
}

// Traces the main flow from the column with the largest unit discharge in the first cross-section
// to the last cross-section, one neighbouring column at a time, and steps back out of dead ends.
// Columns on the path get their mean bed level plus f.
void dischargePath(const Columns& r, double f) {
    // The default is stored in the global itself, so it remains after this call.
    if (F420 < 0) F420 = 10.0 * F94;
    int i = r.i0, m = 0;
    double best = -1.0;
    for (int j = r.j0; j <= r.j1; ++j)
        if (bedCellOf(i, j) && unitDischarge(i, j) > best) best = unitDischarge(i, j), m = j;
    if (!m) return;
    const int clear = std::min(5 * r.i1, MaxReferenceList);
    for (int k = 0; k < clear; ++k) ReferenceList[k] = 0;
    const int limit = std::min(r.i1 * r.j1, MaxReferenceList);
    // ReferenceList holds only bed cell numbers, so the grid indices needed for stepping back are
    // kept here under the same index n.
    std::vector<std::pair<int, int>> trail;
    int n = 0;
    bool reachedEnd = false;
    // Stepping back lowers n, so n alone does not bound the loop; the step count does. The limit
    // on n keeps the writes inside ReferenceList.
    for (int steps = 0; steps < 20000 && n >= 0 && n < limit; ++steps) {
        if (static_cast<int>(trail.size()) <= n) trail.resize(n + 1);
        trail[n] = {i, m};
        const int b = bedColumn(i, m);
        ReferenceList[n] = b;
        const double L = meanCornerBed(i, m);
        F371Level[b] = L + f;
        if (F423 > 0) raiseNeighbourLevels(i, m, L, f);
        if (F423 > 2 && n > 0 && ReferenceList[n - 1] > 0)
            F371Level[ReferenceList[n - 1]] = std::max(F371Level[ReferenceList[n - 1]], L + f);
        if (i == r.i1) {
            reachedEnd = true;
            break;
        }
        const int top = topOf(bedCellOf(i, m));
        int E = -1, H = -1;
        double bestValue = -1e300, bestDepth = -1e300;
        const std::pair<int, int> cand[4] = {{i, m - 1}, {i + 1, m}, {i, m + 1}, {i - 1, m}};
        for (int k = 0; k < 4; ++k) {
            const auto [a, c] = cand[k];
            // Only columns of the block with cells can carry the path.
            if (!inside(r, a, c) || !bedCellOf(a, c)) continue;
            const int cb = bedColumn(a, c);
            // A level of -10 or more means the column already has one and is not entered again.
            // This relies on the reset to -1000 in computeF371Levels.
            if (F371Level[cb] >= -10) continue;
            const int ct = topOf(bedCellOf(a, c));
            // Distance times velocity towards the candidate, capped at 0.1, so among clearly
            // downstream columns the unit discharge decides. 5 m along a velocity of 0.3 gives
            // 1.5, capped to 0.1; a unit discharge of 2 makes it 0.2. Upstream candidates score
            // negative but can still win when nothing better is left.
            const double value =
                std::min(0.1, (Cx[ct] - Cx[top]) * Cxvel[top] + (Cy[ct] - Cy[top]) * Cyvel[top]) * unitDischarge(a, c);
            if (value > bestValue) bestValue = value, E = k;
            if (n > 0 && ColumnDepth && ColumnDepth[cb] > bestDepth) bestDepth = ColumnDepth[cb], H = k;
        }
        if (E < 0) {
            // A dead end: back to the previous entry of the path.
            n -= 1;
            if (n < 0) break;
            std::tie(i, m) = trail[n];
            continue;
        }
        // The deepest candidate takes precedence over the best scoring one once its depth exceeds
        // F420; the first step always goes by score.
        const int k = H >= 0 && bestDepth > F420 ? H : E;
        i = cand[k].first;
        m = cand[k].second;
        ++n;
    }
    // Entries beyond the end of the path are left from dead ends. Their level of -100 is one that
    // raiseLevelsToF371 ignores, and the zeros end the list for later readers.
    if (reachedEnd)
        for (int k = n + 1; k < clear; ++k) {
            if (ReferenceList[k] > 0) F371Level[ReferenceList[k]] = -100.0;
            ReferenceList[k] = 0;
        }
}

}  // namespace

// Lifts the four side neighbours of a column to 0.8 f above the bed level L, and the diagonal ones
// too when F423 exceeds 1. With f = 0.05 that is 0.04 above L.
void raiseNeighbourLevels(int i, int j, double L, double f) {
    Columns r;
    if (!blockOne(r)) return;
    const double b = L + 0.8 * f;
    for (const auto& [a, c] : Pairs{{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}}) raiseColumn(r, a, c, b);
    if (F423 > 1)
        for (const auto& [a, c] : Pairs{{i - 1, j - 1}, {i + 1, j + 1}, {i + 1, j - 1}, {i - 1, j + 1}})
            raiseColumn(r, a, c, b);
}

// The only cell of column (i, j) (bed cell without a cell above); 0 otherwise.
int singleCellOf(int i, int j) {
    const int c = bedCellOf(i, j);
    return c && link(Ccellt, c) == 0 ? c : 0;
}

// The velocity head of the flow through face f, at most f0.
double velocityHead(int f, double f0) {
    if (f < 1 || f > NoSurfaces || !Fflux || !Farea || Farea[f] <= 0.0) return 0.0;
    // A flux of 2000 through an area of 2 gives a speed of 1 and a term of 0.10, which f0 = 0.05
    // would cut to 0.05.
    const double q = 0.001 * Fflux[f] / Farea[f];
    return std::min(q * q / 9.81, f0);
}

// F 371 24 to 35: in shallow columns of one cell the water stands at least a
// velocity head above the lower bed corner of the side the flow leaves by.
void velocityHeadLevels(const Columns& r, double f) {
    if (!Csurfw || !Csurfn) return;
    // The last cross-section is left out because each pass also reads column i + 1.
    for (int i = r.i0; i <= r.i1 - 1; ++i)
        for (int j = r.j0 + F371_2; j <= r.j1 - F371_2 - 1; ++j) {
            const int c = singleCellOf(i, j);
            if (!c) continue;
            const double l = velocityHead(Csurfw[c], f) + std::min(bedLevel(i, j - 1), bedLevel(i, j));
            raiseColumn(r, i, j, l);
            const int c2 = singleCellOf(i + 1, j);
            if (!c2) continue;
            raiseColumn(r, i + 1, j, l);
            const double l2 = velocityHead(Csurfn[c2], f) + std::min(bedLevel(i, j), bedLevel(i + 1, j));
            raiseColumn(r, i + 1, j, l2);
            if (singleCellOf(i, j + 1)) raiseColumn(r, i, j + 1, l2);
        }
}

// Treats each unbroken run of columns with cells in a cross-section as a channel of its own, and
// gives it one level at which its discharge flows with Froude number FroudeSplit.
void levelsFromFroudeSplit() {
    Columns r;
    if (!blockOne(r) || !Fflux || !Csurfe || !Csurfw) return;
    auto face = [](const int* surf, int c) {
        const int s = surf[c];
        return s >= 1 && s <= NoSurfaces ? Fflux[s] : 0.0;
    };
    for (int i = r.i0; i <= r.i1; ++i) {
        int j = r.j0;
        while (j <= r.j1) {
            if (!bedCellOf(i, j)) {
                ++j;
                continue;
            }
            const int start = j;
            double A = 0.0, Q = 0.0, W = 0.0, Z = 0.0;
            for (; j <= r.j1 && bedCellOf(i, j); ++j) {
                int top = 0;
                for (int c = bedCellOf(i, j), n = 0; isCell(c) && n < NoCells; c = link(Ccellt, c), ++n) {
                    // Ckdist and Cjdist are half sizes, hence the factor 4 for the area and 2 for
                    // the surface width. The discharge through a cell is the mean of its two
                    // opposite faces.
                    A += 4.0 * Ckdist[c] * Cjdist[c];
                    Q += 0.5 * (face(Csurfe, c) + face(Csurfw, c));
                    top = c;
                }
                W += 2.0 * Cjdist[top];
                Z += Cz[top] + Ckdist[top];
            }
            const int n = j - start;
            const double V = std::abs(0.001 * Q / (A + 1e-30));
            const double Fr = V / std::sqrt(9.81 * (A + 1e-30) / (W + 1e-30));
            // The exact exponent 2/3, so that the level is the depth of the Froude
            // number FroudeSplit itself rather than an approximation of it.
            const double F = std::pow(FroudeSplit / Fr, 2.0 / 3.0) + 1e-30;
            // Lowers or raises the mean surface by the change in mean depth A / W. With depth 1,
            // Fr = 0.1 and FroudeSplit = 0.8, F is 8^(2/3) = 4, so the level drops by 0.75 to a
            // depth of 0.25. Without discharge F is infinite and the level falls to the mean bed.
            const double z = Z / n - (1.0 - 1.0 / F) * A / (W + 1e-30);
            for (int k = start; k < j; ++k) setColumn(r, i, k, z);
        }
    }
}

// Searches, for each cross-section, the level at which crossSectionFroude returns FroudeSplit for
// the total discharge, and gives it to all columns of the section.
void levelsForFroudeNumber() {
    Columns r;
    if (!blockOne(r)) return;
    const double Q = 0.001 * totalDischarge();
    for (int i = r.i1; i >= r.i0; --i) {
        double B = 0.0, zmin = 1e30;
        int counted = 0;
        for (int j = r.j0; j <= r.j1; ++j) {
            if (!bedCellOf(i, j)) continue;
            const double wl = 0.25 * (level(i, j) + level(i - 1, j) + level(i, j - 1) + level(i - 1, j - 1));
            if (wl > 10000.0) {
                zlog("Warning, F 371 9 has too high water level as input for time %lf cross-section %d, point %d, "
                     "wlevel = %lf\n",
                     stimet(), i, j, wl);
                continue;
            }
            ++counted;
            B += std::hypot(xval[i][j] - xval[i][j - 1], yval[i][j] - yval[i][j - 1]);
            zmin = std::min(zmin, meanCornerBed(i, j));
        }
        if (!counted) {
            const int jm = std::max(r.j1 / 2, 1);
            B += std::hypot(xval[i][jm] - xval[i][jm - 1], yval[i][jm] - yval[i][jm - 1]);
            // Without a counted column the section's lowest bed is that of its
            // middle column, so that the level stays a finite height.
            zmin = meanCornerBed(i, std::clamp(jm, r.j0, r.j1));
        }
        // Depth of a rectangular channel of width B at this Froude number: Q = 10, B = 10 and
        // FroudeSplit = 0.8 give 0.54. The search starts at twice that, or at 2 F94 if larger.
        const double hc = std::pow(std::pow(Q / (B + 1e-30), 2) / (9.81 * FroudeSplit * FroudeSplit), 0.333333333);
        double z = std::max(2.0 * hc + zmin, 2.0 * F94 + zmin);
        const double maxdepth = z - zmin;
        double dz = 0.1 * maxdepth;
        double fr1 = 0.0, fr2 = 0.0, weight = 0.0;
        bool settled = false;
        // Each step moves z by the part of dz that the Froude numbers at both ends suggest: 1.0
        // here and 0.7 at z + dz with a target of 0.8 give 0.2 / 0.31 = 0.65. Only downward steps
        // shrink dz, which damps swings around the target. The step is still applied in the round
        // that settles.
        for (int k = 0; k < 100 && !settled; ++k) {
            fr1 = crossSectionFroude(i, Q, z);
            settled = std::abs(fr1 - FroudeSplit) < 0.01;
            if (fr1 > FroudeSplit) {
                fr2 = crossSectionFroude(i, Q, z + dz);
                weight = std::min(1.0, (fr1 - FroudeSplit) / (std::abs(fr1 - fr2) + 0.01));
                z += weight * dz;
            } else {
                fr2 = crossSectionFroude(i, Q, z - dz);
                weight = std::min(1.0, (FroudeSplit - fr1) / (std::abs(fr2 - fr1) + 0.01));
                z -= weight * dz;
                dz = std::max(0.9 * dz, 0.01 * maxdepth);
            }
        }
        if (!settled) {
            zlog("Warning, F 371 9 algorithm failed for time %lf cross-section %d, wlevel = %lf Froude1 = %lf, "
                 "Froude2 = %lf, weight = %lf, zmin = %lf, deltaz = %lf, maxdepth = %lf\n",
                 stimet(), i, z, fr1, fr2, weight, zmin, dz, maxdepth);
            // Reset only after the message, which reports the level where the search stopped.
            z = 2.0 * F94 + zmin;
        }
        for (int j = r.j0; j <= r.j1; ++j) setColumn(r, i, j, z);
    }
}

// Stores, for the columns of the path, a minus the column height from the underside of the bed
// cell to the top of the top cell. It stops at the first invalid entry, so the list must have no
// gaps.
void setReferenceLevelsFromList(int a) {
    Columns r;
    if (!blockOne(r) || !ReferenceListDepth || !Bcell) return;
    const int n = std::min(5 * r.i1, MaxReferenceList);
    for (int k = 0; k < n; ++k) {
        const int b = ReferenceList[k];
        if (b < 1 || b > NoBedCells || !isCell(Bcell[b])) break;
        const int bed = Bcell[b], top = topOf(bed);
        ReferenceListDepth[b] = a - (Cz[top] - Cz[bed] + Ckdist[top] + Ckdist[bed]);
    }
}

void computeF371Levels() {
    Columns r;
    if (F371 <= 0 || !blockOne(r)) return;
    const double f = offsetFor(F371);
    // Marks the list as empty, so the two follow-up steps at the end run only when dischargePath
    // has filled it in this call.
    ReferenceList[0] = 0;
    if (Cxvel) Cxvel[0] = 0.0;
    if (Cyvel) Cyvel[0] = 0.0;
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j)
            if (const int b = bedColumn(i, j)) {
                // Family 9 keeps its old levels here, since levelsForFroudeNumber overwrites all
                // columns of the block itself.
                if (F371 != 9) F371Level[b] = -1000.0;
                if (F371Level2) F371Level2[b] = -10.0;
                if (ReferenceListDepth) ReferenceListDepth[b] = -1000.0;
            }
    if (F371 <= 6) lowestBeds(r, f);
    else if (F371 <= 8) levelsFromFroudeSplit();
    else if (F371 == 9) levelsForFroudeNumber();
    else if (F371 <= 11) froudeDepth(r);
    else if (F371 <= 23) fastestColumn(r, f);
    else if (F371 <= 35) velocityHeadLevels(r, f);
    else if (F371 >= 36 && F371 <= 47) pressureSlope(r, f);
    else if (F371 >= 48) dischargePath(r, f);
    if (F407 == 1 && ReferenceList[0] > 0) referenceCellLevels();
    if (F351 == 2 && ReferenceList[0] > 0) setReferenceLevelsFromList(static_cast<int>(f));
}

// Lifts each point to the highest level of the up to four columns that share it, and never lowers
// one. A point at 2.0 between columns with 1.8, 2.1 and -1000 goes to 2.1.
void raiseLevelsToF371() {
    Columns r;
    if (F371 <= 0 || !blockOne(r)) return;
    // Starts one before the first column, because the points there are corners of the first
    // columns.
    for (int i = r.i0 - 1; i <= r.i1; ++i)
        for (int j = r.j0 - 1; j <= r.j1; ++j) {
            double a = -1e20;
            for (const auto& [p, q] : Pairs{{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}})
                if (inside(r, p, q) && bedCellOf(p, q)) a = std::max(a, F371Level[bedColumn(p, q)]);
            // Values of -100 or less mean that no column around the point has been given a level.
            if (a > -100.0) setLevelBoth(i, j, std::max(level(i, j), a));
        }
}
