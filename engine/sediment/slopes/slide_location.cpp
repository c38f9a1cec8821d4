// The slide location in the soil block. A horizontal equation of the soil
// columns (stiffness between neighbours, resistance minus the driving term of
// the sloping soil as its source) marks the columns that tend to slide; the
// connected marked columns form numbered slides; a depth equation then moves
// each slide's failure surface down towards a target depth, and the slides
// whose safety factor shows them stable are dissolved again.
//
// The equations work on arrays of their own, indexed by bed cell, so that the
// coefficients and the solved variable of the flow equations are left alone.
#include "engine/sediment/slopes/slide_location.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/grid/bed_columns.h"
#include "engine/platform/wall_clock.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/solver.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/engine_lock.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"

namespace {

// Finds the slides by solving two equations over the soil columns, one after the other, in the
// same coefficient arrays. ComputeSlideLocation builds the horizontal equation, sweeps
// FailureDepth, and pins the columns that stay; setSlideBoundary reads those pins, labels the rest
// in SlideNo and fills the slide table. The arrays are then refilled for the depth equation, whose
// result in level goes back to Bthixo and BthixoMin, and slideSafetyFactor decides which slides
// remain. The table is packed from entry 0, and a label of 0 ends each walk through it. Bthixo,
// BthixoMin, SlideNo and SlideLocationReady carry over to the next call.
constexpr double Fixed = 1e20;
constexpr double SoilWeight = 13600.0;       // driving terms (N/m3)
constexpr double WaterWeight = 9810.0;
constexpr double SaturatedWeight = 17903.25; // 1.825 x 9810
// The entries that take slides; the last entry of the table stays free, so
// that a walk "up to the first free entry" always ends inside the table.
constexpr int SlideCapacity = SlideTableSize - 1;

// Indexed by bed cell. Index 0 stands for a missing neighbour and goes with a coefficient of 0, so
// the sweeps can read it without a test.
FailureSurfaceEquation equation;
// The failure level of the depth iteration, per bed cell.
std::vector<double> level;

// The test against the grid comes on top of the block range, so cell 0, the mark for no neighbour,
// is outside even when a block range would include it.
bool inBlock(int c, const GridBlock& block) { return c >= block.cellstart && c <= block.cellend && c >= 1 && c <= NoCells; }

// Gives 0 for a bed cell number out of range, so callers need only test for a result below 1.
int bottomOf(int b) { return b >= 1 && b <= NoBedCells ? Bcell[b] : 0; }

// Climbs while the cell above belongs to the block. The step count ends the walk even if the links
// form a ring.
int topCellOf(int c, const GridBlock& block) {
    for (int steps = 0; steps < NoCells && inBlock(Ccellt[c], block); ++steps) c = Ccellt[c];
    return c;
}

// The bed cell of neighbour cell n when it lies in the block, else 0.
int columnOf(int n, const GridBlock& block) { return inBlock(n, block) && Cbedcell ? Cbedcell[n] : 0; }

double cornerMean(double** plane, int i, int j) {
    return 0.25 * (plane[i][j] + plane[i - 1][j] + plane[i][j - 1] + plane[i - 1][j - 1]);
}

// Layers are counted from 0, so layer 7 needs at least eight allocated planes.
bool hasPlane(int layer) { return koominLevel && koominLevelLayers > layer; }

// Because the table is packed, this is also the number of slides. A full table gives
// SlideCapacity, which is still a valid index.
int freeEntry() {
    for (int k = 0; k < SlideCapacity; ++k)
        if (SlideLabel[k] <= 0) return k;
    return SlideCapacity;
}

bool threeDimensional(const GridBlock& block) {
    // More cells than bed cells means that at least one column has several layers. Before the
    // first location has finished the answer is false whatever the grid looks like.
    return SlideLocationReady && (block.cellend - block.cellstart) != (block.lastbedcell - block.firstbedcell);
}

// Moves every field of entry from to entry to.
void moveEntry(int to, int from) {
    // A field added to the slide table must be added here and in clearEntry, or it would stay
    // behind when later entries move down after a slide is removed.
    SlideLabel[to] = SlideLabel[from];
    SlideSf[to] = SlideSf[from];
    SlideColumns[to] = SlideColumns[from];
    SlideCentre[to] = SlideCentre[from];
    for (double* a : {SlideHeight, SlideLength, SlideDepthRatio, SlideCentreLevel, SlidePlaneA, SlidePlaneB, SlidePlaneC,
                      SlidePlaneD, SlideAxisLength2, SlideExcess, SlideSourceFactor, SlideCohesion, SlideFriction,
                      SlideGravityX, SlideGravityY, SlideGroundwX, SlideGroundwY, SlideThickness, SlideWetThickness,
                      SlideDryThickness})
        a[to] = a[from];
}

void clearEntry(int k) {
    // The zero label is what makes the entry free; the other fields are cleared so that no old
    // value shows up in a new slide.
    SlideLabel[k] = 0;
    SlideSf[k] = 0.0;
    SlideColumns[k] = SlideCentre[k] = 0;
    for (double* a : {SlideHeight, SlideLength, SlideDepthRatio, SlideCentreLevel, SlidePlaneA, SlidePlaneB, SlidePlaneC,
                      SlidePlaneD, SlideAxisLength2, SlideExcess, SlideSourceFactor, SlideCohesion, SlideFriction,
                      SlideGravityX, SlideGravityY, SlideGroundwX, SlideGroundwY, SlideThickness, SlideWetThickness,
                      SlideDryThickness})
        a[k] = 0.0;
}

void fix(int b, double value) {
    equation.ap[b] = Fixed;
    equation.source[b] = Fixed * value;
}

void setRoutineNumbered(const char* format, int n) {
    char text[80];
    std::snprintf(text, sizeof text, format, n);
    setRoutineText(text);
}

}  // namespace

int lastSoilBlock() {
    int found = 0;
    for (int k = 1; k <= NoBlocks && k <= MaxBlocks; ++k)
        if (Blocks[k].soilBlock == 1) found = k;
    return found;
}

// With a single soil block this is the same block that lastSoilBlock gives. slideSafetyFactor uses
// this one, while the labelling and the location use the last.
int firstSoilBlock() {
    for (int k = 1; k <= NoBlocks && k <= MaxBlocks; ++k)
        if (Blocks[k].soilBlock == 1) return k;
    return 0;
}

// The level of the upper side of the topmost soil cell: the cell centre plus half its height, so
// 10.4 and 0.1 give 10.5. A column without a bed cell gives 0, which callers must not take for a
// level.
double soilColumnTop(int block, int b) {
    const int c = bottomOf(b);
    if (c < 1 || block < 1) return 0.0;
    const int t = topCellOf(c, Blocks[block]);
    return Cz[t] + Ckdist[t];
}

// The arrays inside are assigned anew at each location, so pointers to their elements may not
// outlast the next call of ComputeSlideLocation.
FailureSurfaceEquation& failureSurfaceEquation() { return equation; }

// Gauss-Seidel sweeps in place over b1 to b2, which are first cut to the size of the equation. v
// needs an element 0, since columns without a neighbour read it. Columns without a bed cell keep
// their value.
void failureSurfaceSweeps(double* v, int b1, int b2, double cap) {
    const FailureSurfaceEquation& q = equation;
    const int n = static_cast<int>(q.ap.size());
    b1 = std::max(b1, 1);
    b2 = std::min(b2, n - 1);
    auto update = [&](int b) {
        if (bottomOf(b) < 1) return;
        const double sum =
            q.an[b] * v[q.north[b]] + q.as[b] * v[q.south[b]] + q.ae[b] * v[q.east[b]] + q.aw[b] * v[q.west[b]];
        // The cap is applied at every update, so neighbours already see the limited value. With a
        // cap of 0, ap = 4 and a neighbour sum of -3, a source of 1 gives -0.5, while a source of
        // 5 would give 0.5 and is cut to 0.
        v[b] = std::min(cap, (sum + q.source[b]) / q.ap[b]);
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (int b = b1; b <= b2; ++b) update(b);
        // The return sweep carries changes towards lower numbers as fast as the first carries them
        // towards higher ones.
        for (int b = b2; b >= b1; --b) update(b);
    }
}

// Sets up a plane through the lowest and the highest column, level across the line between them.
// Its level at x, y is (A x + B y + C) D. From level 10 at (0, 0) to level 30 at (100, 0): A =
// -2000, B = 0, C = -100000 and D = -0.0001, which gives 20 at x = 50.
void setBCenLevels(int k, int bTop, int bBot, double zTop, double zBot) {
    // One column defines no direction, so nothing is written; setSlideBoundary clears the plane
    // fields itself in that case.
    if (bTop == bBot || k < 0 || k >= SlideTableSize) return;
    const int top = bottomOf(bTop), bot = bottomOf(bBot);
    const double dx = Cx[top] - Cx[bot], dy = Cy[top] - Cy[bot];
    const double xB = Cx[bot], yB = Cy[bot], h = zTop - zBot;
    SlidePlaneA[k] = -dx * h;
    SlidePlaneB[k] = -dy * h;
    SlideAxisLength2[k] = dx * dx + dy * dy;
    SlidePlaneC[k] = -(SlidePlaneA[k] * xB + SlidePlaneB[k] * yB + zBot * SlideAxisLength2[k]);
    // The small term keeps the division finite when both columns have the same centre.
    SlidePlaneD[k] = -1.0 / (SlideAxisLength2[k] + 1e-10);
}

// Sums resistance and driving force over the columns that carry the label of entry k and returns
// their ratio. It also overwrites the force, thickness and SlideSf fields of the entry, so a
// caller that needs the previous factor must read it first.
double slideSafetyFactor(int k) {
    if (k < 0 || k >= SlideTableSize) return 0.0;
    const int sb = firstSoilBlock();
    SlideCohesion[k] = SlideFriction[k] = SlideGravityX[k] = SlideGravityY[k] = 0.0;
    SlideGroundwX[k] = SlideGroundwY[k] = 0.0;
    SlideThickness[k] = SlideWetThickness[k] = SlideDryThickness[k] = 0.0;
    // The fields are already zeroed here, so an entry that cannot be computed shows zeros and not
    // the forces of an earlier call.
    if (sb == 0 || !Bthixo || !SlideNo) return SlideSf[k] = 0.0;
    const GridBlock& block = Blocks[sb];
    const bool threeD = threeDimensional(block);
    const bool groundwater = F262 > 0 && GroundwaterLevel;
    double A = 0, cohesion = 0, friction = 0, gx = 0, gy = 0, wx = 0, wy = 0, thick = 0, wet = 0, dry = 0;
    auto column = [](int i, int j) { return pointbed[i][j]; };
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int b = pointbed[i][j];
            const int c = static_cast<int>(zval[i][j][0]);
            if (b < 1 || c < 1 || SlideNo[b] != SlideLabel[k]) continue;
            const double a = FvecZ[Csurft[c]];
            A += a;
            const double zt = soilColumnTop(sb, b);
            // A failure level above the soil is cut to the soil top, so the thickness cannot
            // become negative.
            const double zs = std::min(Bthixo[b], zt);
            const double h = zt - zs;
            // Without groundwater the water level is put on the failure surface, which makes the
            // whole thickness dry. With a top of 10, a failure level of 7 and water at 9, h = 3,
            // hw = 2 and hd = 1.
            const double zw = groundwater ? std::min(GroundwaterLevel[b], zt) : zs;
            const double hw = std::max(zw - zs, 0.0);
            const double hd = h - hw;
            thick += h * a;
            wet += hw * a;
            dry += std::max(hd, 0.0) * a;
            const int w = Ccellw[c], e = Ccelle[c], s = Ccells[c], n = Ccelln[c];
            // The slope is a central difference and needs neighbours on both sides. A column
            // without them adds area and resistance but no driving force in that direction.
            if (w > 0 && e > 0) {
                const double L = std::hypot(Cx[e] - Cx[w], Cy[e] - Cy[w]);
                // A rise of the failure level of 2 over L = 20 under a thickness of 3 gives 2 x
                // 13600 / 20 x 3 = 4080 per unit of area.
                gx += (Bthixo[column(i + 1, j)] - Bthixo[column(i - 1, j)]) * SoilWeight / L * h * a;
                if (groundwater)
                    wx += (GroundwaterLevel[column(i + 1, j)] - GroundwaterLevel[column(i - 1, j)]) * WaterWeight / L * h * a;
            }
            if (s > 0 && n > 0) {
                const double L = std::hypot(Cx[n] - Cx[s], Cy[n] - Cy[s]);
                gy += (Bthixo[column(i, j + 1)] - Bthixo[column(i, j - 1)]) * SoilWeight / L * h * a;
                if (groundwater)
                    wy += (GroundwaterLevel[column(i, j + 1)] - GroundwaterLevel[column(i, j - 1)]) * WaterWeight / L * h * a;
            }
            // The wet part counts with its weight less buoyancy, 1.825 - 1 = 0.825 times that of
            // water, and the dry part with 1.36 times. For hw = 2 and hd = 1 the bracket is 3.01.
            friction += F236_4 * a * WaterWeight * (0.825 * hw + 1.36 * std::max(hd, 0.0));
            // A failure level more than 0.01 above the lowest one reached marks soil that has
            // failed before; its cohesion is multiplied by F 334_2.
            const bool disturbed = BthixoMin && BthixoMin[b] + 0.01 < Bthixo[b] && threeD;
            cohesion += F236_3 * a * (disturbed ? F334_2 : 1.0);
        }
    // Keeps the averages at zero for an entry without columns.
    const double norm = A + 1e-20;
    SlideFriction[k] = friction / norm;
    SlideCohesion[k] = cohesion / norm;
    SlideGravityX[k] = gx / norm;
    SlideGravityY[k] = gy / norm;
    SlideGroundwX[k] = wx / norm;
    SlideGroundwY[k] = wy / norm;
    SlideThickness[k] = thick / norm;
    SlideWetThickness[k] = wet / norm;
    SlideDryThickness[k] = dry / norm;
    // The area cancels in the ratio, so the sums are used directly. Without a driving force the
    // small term gives a very large factor, and the slide counts as stable.
    const double sf = (cohesion + friction) / (std::hypot(gx + wx, gy + wy) + 1e-20);
    SlideSf[k] = sf;
    return sf;
}

// Turns the solved horizontal equation into numbered slides. It reads the pins in ap and the
// neighbours in the equation, so it has to run before the depth equation overwrites ap. It also
// reads SlideNo from the previous call.
void setSlideBoundary() {
    const int sb = lastSoilBlock();
    if (sb == 0 || !SlideNo || !Bthixo) return;
    const GridBlock& block = Blocks[sb];
    const int first = std::max(block.firstbedcell, 1), last = std::min(block.lastbedcell, NoBedCells);
    // Without an equation that covers the last soil column there is nothing to label from.
    if (static_cast<int>(equation.ap.size()) <= last) return;
    // Element 0 is read for a missing neighbour and must count as unlabelled.
    SlideNo[0] = 0;
    auto jOf = [](int b) { return Bkooj[b]; };
    // b - 1 and b + 1 are the south and north columns only inside a row.
    auto south = [&](int b) { return b - 1 >= first && jOf(b) > block.jfirst ? b - 1 : 0; };
    auto north = [&](int b) { return b + 1 <= last && jOf(b) < block.jlast ? b + 1 : 0; };

    // 1. Candidates.
    for (int b = first; b <= last; ++b) {
        const int c = bottomOf(b);
        const int i = Bkooi[b], j = Bkooj[b];
        // Without the level plane the soil counts as unlimited, and the thickness test below
        // rejects nothing.
        double soil = 1e30;
        if (hasPlane(3)) {
            soil = 0.0;
            for (int di = -1; di <= 0; ++di)
                for (int dj = -1; dj <= 0; ++dj) soil += zval[i + di][j + dj][znumber] - koominLevel[3][i + di][j + dj];
            // The mean over the four corners of the soil surface above plane 3.
            soil *= 0.25;
        }
        // A pinned column is dropped only if it had no label before; one that still carries a
        // label from the previous call stays a candidate. Each candidate starts with its own
        // number as label.
        if (c < 1 || (equation.ap[b] >= 1e10 && SlideNo[b] < 1) || soil <= 1.5 * F403_2)
            SlideNo[b] = 0;
        else
            SlideNo[b] = b;
    }

    // 2. The simple labelling fills single gaps and drops single columns.
    if (F159 == 0) {
        // Only a gap with a marked column on both sides in its row is filled, so 1 0 1 becomes 1 1
        // 1, while 1 0 0 1 stays as it is.
        for (int b = first; b <= last; ++b) {
            const int s = south(b), n = north(b);
            if (SlideNo[b] == 0 && s && n && SlideNo[s] > 0 && SlideNo[n] > 0 && bottomOf(b) > 0) SlideNo[b] = b;
        }
        // Runs after the filling, so a column that was next to a filled gap has a neighbour by now
        // and is kept.
        for (int b = first; b <= last; ++b) {
            const int s = south(b), n = north(b);
            if ((!s || SlideNo[s] == 0) && (!n || SlideNo[n] == 0)) SlideNo[b] = 0;
        }
    }

    // 3. A slide one column wide in j is widened by a neighbour in the row.
    if (F159 > 0 && F401 < 3) {
        // The sweep runs upwards and writes in place. A column added to the north is visited next,
        // finds its marked south neighbour and is not widened again.
        for (int b = first + 1; b <= last; ++b) {
            if (SlideNo[b] <= 0) continue;
            const int j = jOf(b), s = south(b), n = north(b);
            if (j == block.jfirst) {
                if (n && SlideNo[n] < 1 && bottomOf(n) > 0) SlideNo[n] = n;
            } else if (j == block.jlast) {
                if (s && SlideNo[s] <= 0 && bottomOf(s) > 0) SlideNo[s] = s;
            } else if (s && n && SlideNo[s] == 0 && SlideNo[n] == 0 && F289_2 <= 1) {
                // With F 289_2 = 0 the north neighbour is taken; with 1 it is the one with the
                // more negative FailureDepth, and the south one on a tie. Larger values leave the
                // column single.
                if (F289_2 == 0)
                    SlideNo[n] = bottomOf(n) > 0 ? n : 0;
                else {
                    const int pick = FailureDepth[n] < FailureDepth[s] ? n : s;
                    if (bottomOf(pick) > 0) SlideNo[pick] = pick;
                }
            }
        }
    }

    // 4. Connected columns share the smallest bed-cell number among them.
    auto eastOf = [&](int b) { return equation.east[b]; };
    auto westOf = [&](int b) { return equation.west[b]; };
    // Lowers a label only to another positive one, so an unmarked neighbour cannot erase it. The
    // result tells the pass whether anything changed.
    auto smaller = [](int& label, int other) {
        if (other > 0 && other < label) {
            label = other;
            return true;
        }
        return false;
    };
    if (F159 == 0) {
        // Looks only south and west, so the small number spreads towards higher columns. If
        // columns 7 and 8 are neighbours, 8 takes label 7.
        for (int pass = 0; pass < 50; ++pass) {
            bool changed = false;
            for (int b = first + 1; b <= last; ++b) {
                if (SlideNo[b] <= 0) continue;
                // The |= form evaluates the call every time; a short-circuit || would skip the
                // label update once changed is true.
                if (const int s = south(b)) changed |= smaller(SlideNo[b], SlideNo[s]);
                if (const int w = westOf(b)) changed |= smaller(SlideNo[b], SlideNo[w]);
            }
            if (!changed) break;
        }
    } else {
        // Looking to all four sides lets a label travel around bends, and the passes go on until
        // nothing changes or the limit is reached.
        for (int pass = 0; pass < 5000; ++pass) {
            bool changed = false;
            for (int b = first + 1; b <= last; ++b) {
                if (SlideNo[b] <= 0) continue;
                for (int m : {south(b), north(b), eastOf(b), westOf(b)})
                    if (m) changed |= smaller(SlideNo[b], SlideNo[m]);
            }
            if (!changed) break;
        }
        // Single columns are dropped after the labelling, and before the table is filled so that
        // they take no entry.
        for (int b = first; b <= last; ++b) {
            bool neighbour = false;
            for (int m : {south(b), north(b), eastOf(b), westOf(b)})
                if (m && SlideNo[m] > 0) neighbour = true;
            if (!neighbour) SlideNo[b] = 0;
        }
    }

    // 6. The slide table. A label that finds no room stays unlabelled.
    for (int k = 0; k < SlideTableSize; ++k) SlideLabel[k] = 0;
    // Maps a label to its entry: -1 is not met yet, -2 is refused because the table was full.
    std::vector<int> entryOf(static_cast<std::size_t>(NoBedCells) + 1, -1);
    int used = 0, refused = 0;
    for (int b = first; b <= last; ++b) {
        const int label = SlideNo[b];
        if (label <= 0 || label > NoBedCells) continue;
        if (entryOf[label] >= 0) continue;
        if (entryOf[label] == -2) {
            SlideNo[b] = 0;
            continue;
        }
        if (used < SlideCapacity) {
            // Entries follow the order in which the labels are first met, which fills the table
            // without gaps.
            entryOf[label] = used;
            SlideLabel[used++] = label;
        } else {
            entryOf[label] = -2;
            ++refused;
            SlideNo[b] = 0;
        }
    }
    if (refused > 0) {
        for (int b = first; b <= last; ++b)
            if (SlideNo[b] > 0 && entryOf[SlideNo[b]] == -2) SlideNo[b] = 0;
        zlogOnce("slide table full",
                 "The slide table is full: %d slides are kept and %d further slides are left fixed\n", SlideCapacity,
                 refused);
    }

    // 5. Every column outside a slide keeps its failure level.
    for (int b = first; b <= last; ++b)
        if (SlideNo[b] == 0) fix(b, Bthixo[b]);

    // 7. The depth ratio.
    double r0 = 0.2;
    // The depth ratio is the slide depth as a share of its length. F 325 = 3 takes it from the
    // cohesion: a value of 10 gives 0.3, 1 or less gives the lower limit 0.01, and 10000 gives
    // 1.2, cut to 0.5.
    if (F325 == 2)
        r0 = std::clamp(F418, 0.01, 0.5);
    else if (F325 == 3)
        r0 = std::clamp(0.3 * std::log10(std::max(F236_3, 1.0)), 0.01, 0.5);

    // 8. The entries.
    for (int k = 0; k < SlideCapacity && SlideLabel[k] > 0; ++k) {
        double zTop = -10000.0, zBot = 10000.0;
        int bTop = 0, bBot = 0, count = 0;
        for (int b = first; b <= last; ++b) {
            if (SlideNo[b] != SlideLabel[k]) continue;
            ++count;
            const double top = soilColumnTop(sb, b);
            // The strict comparisons keep the first of equally high columns, so a level slide ends
            // with the same column as highest and lowest.
            if (top > zTop) {
                zTop = top;
                bTop = b;
            }
            if (top < zBot) {
                zBot = top;
                bBot = b;
            }
        }
        SlideColumns[k] = count;
        // A single column or a level slide has no direction to slide in. Its length of 0 later
        // makes the stability step dissolve it when F 325 is positive, and centre 0 with level 0
        // makes its depth difference zero until then.
        if (bTop == 0 || bBot == 0 || bTop == bBot) {
            SlideHeight[k] = SlideLength[k] = SlideCentreLevel[k] = 0.0;
            SlideCentre[k] = 0;
            SlidePlaneA[k] = SlidePlaneB[k] = SlidePlaneC[k] = SlidePlaneD[k] = SlideAxisLength2[k] = 0.0;
            SlideDepthRatio[k] = r0;
            continue;
        }
        SlideHeight[k] = zTop - zBot;
        const int ct = bottomOf(bTop), cb = bottomOf(bBot);
        // The simple labelling takes the distance between the highest and lowest columns; the
        // other takes the shorter side of the grid box they span. With columns 1 m wide, 9 apart
        // in i and 3 in j, that is min(10, 4) = 4.
        if (F159 == 0)
            SlideLength[k] = std::hypot(Cx[ct] - Cx[cb], Cy[ct] - Cy[cb]);
        else
            SlideLength[k] = std::min(2.0 * Cidist[cb] * (std::abs(Bkooi[bTop] - Bkooi[bBot]) + 1),
                                      2.0 * Cjdist[cb] * (std::abs(Bkooj[bTop] - Bkooj[bBot]) + 1));
        double r = r0;
        if (F325 == 4 || F325 == 6 || F325 == 7) {
            const double a = 10.0 * F236_3 / SaturatedWeight;
            // The ratio falls as the slide grows longer and is at most 0.5. With a = 1 and F 236_4
            // x length = 9 it is 0.5 x 0.1^0.56, about 0.14.
            r = 0.5 * std::pow(a / (F236_4 * SlideLength[k] + a), 0.56);
        }
        SlideDepthRatio[k] = r;
        const double mid = 0.5 * (zTop + zBot);
        // With a top of 30, a bottom of 10, a length of 50 and a ratio of 0.2, the middle is 20
        // and the target 10.
        const double target = mid - SlideLength[k] * r;
        SlideCentre[k] = findBedCellNearestLevel(k, mid);
        if (SlideCentre[k] == 0) {
            zlog("Error setting BCen[%d] for stimet = %lf ", k, stimet());
            zlog("zTop = %lf, zBot = %lf, BVal[%d] = %d\n", zTop, zBot, k, SlideLabel[k]);
            fatalExit(-4);
        }
        const int cc = bottomOf(SlideCentre[k]);
        // The depth sweeps hold each level at or below the top of the column's bottom cell, so a
        // higher target could not be reached.
        SlideCentreLevel[k] = std::min(target, Cz[cc] + Ckdist[cc]);
        setBCenLevels(k, bTop, bBot, zTop, zBot);
    }
}

// Runs the whole location and leaves its result in Bthixo, BthixoMin, SlideNo and the slide table.
// It returns 0 in each case, also when there is no soil block or the arrays are absent, so the
// return value does not show whether slides were computed.
int ComputeSlideLocation() {
    const double t0 = wallSeconds();
    const int sb = lastSoilBlock();
    if (sb == 0) return 0;
    setRoutineText("ComputeSlideLocation");
    if (!Bthixo || !BthixoMin || !FailureDepth || !SlideNo || !Bcell || !pointbed || !zval || !Cz) {
        zlogOnce("slide location arrays",
                 "The slide location needs the soil-column arrays of F 236 or F 248; nothing was computed\n");
        return 0;
    }
    const GridBlock& block = Blocks[sb];
    // Taken before SlideLocationReady is set below, so the first call uses the undisturbed
    // cohesion in its source and the limit 1.0 at the end.
    const bool threeD = threeDimensional(block);
    if (Cvol) Cvol[0] = 0.0;
    if (NoBedCells == 0) BedMake();
    const int first = std::max(block.firstbedcell, 1), last = std::min(block.lastbedcell, NoBedCells);

    // 2. The horizontal equation.
    const std::size_t size = static_cast<std::size_t>(NoBedCells) + 2;
    FailureSurfaceEquation& q = equation;
    for (auto* v : {&q.ap, &q.ae, &q.aw, &q.an, &q.as, &q.source}) v->assign(size, 0.0);
    for (auto* v : {&q.east, &q.west, &q.north, &q.south}) v->assign(size, 0);
    level.assign(size, 0.0);
    const double E = F247, nu = F247_2;
    // With F 410_3 set, the stiffness in i is the shear modulus; for a ratio of 0.3 it is E / 2.6.
    // In j the full modulus is used.
    const double kx = F410_3 >= 1 ? E / (2.0 * (1.0 + nu)) : F247;
    const double ky = F247;
    for (int b = first; b <= last; ++b) {
        const int c = bottomOf(b);
        if (c < 1) {
            fix(b, Bthixo[b]);
            continue;
        }
        q.east[b] = columnOf(Ccelle[c], block);
        q.west[b] = columnOf(Ccellw[c], block);
        q.north[b] = columnOf(Ccelln[c], block);
        q.south[b] = columnOf(Ccells[c], block);
        // The face width divides out no distance here: stiffness times twice the half-width, and
        // zero where the neighbour lies outside the block.
        q.ae[b] = q.east[b] ? 2.0 * kx * Cjdist[c] : 0.0;
        q.aw[b] = q.west[b] ? 2.0 * kx * Cjdist[c] : 0.0;
        q.as[b] = q.south[b] ? 2.0 * ky * Cidist[c] : 0.0;
        q.an[b] = q.north[b] ? 2.0 * ky * Cidist[c] : 0.0;
        // The lower bound of 1 prevents a division by zero in a column without neighbours.
        q.ap[b] = std::max(q.ae[b] + q.aw[b] + q.as[b] + q.an[b], 1.0);
    }

    // 3. The initial failure level.
    const bool oneWideI = block.ifirst == block.ilast, oneWideJ = block.jfirst == block.jlast;
    for (int b = first; b <= last; ++b) {
        const int c = bottomOf(b);
        if (c < 1) continue;
        // The first call puts the failure surface on the soil surface, with no depth. Later calls
        // go on from the surface found before, and BthixoMin remembers the lowest.
        if (!SlideLocationReady) {
            const double top = soilColumnTop(sb, b);
            level[b] = Bthixo[b] = BthixoMin[b] = top;
            FailureDepth[b] = 0.0;
            if (Bsolidfraction && F134 >= 1) Bsolidfraction[1][b] = 0.5;
        } else {
            level[b] = Bthixo[b];
        }
        if (CslideRatio) CslideRatio[c] = level[b];
        if (F408 == 1) {
            bool edge;
            // In a block one column wide, each column lacks neighbours across the narrow side.
            // Only the long direction is tested there, or every column would be an edge and
            // nothing could slide.
            if (oneWideI)
                edge = !q.south[b] || !q.north[b];
            else if (oneWideJ)
                edge = !q.east[b] || !q.west[b];
            else
                edge = !q.south[b] || !q.north[b] || !q.east[b] || !q.west[b];
            if (edge) {
                // Pins the edge to a failure depth of 0, so that the slide depth runs out towards
                // it.
                q.ap[b] = Fixed;
                q.source[b] = 0.0;
            }
        }
    }

    // 4. The source: resistance minus the driving term of the sloping soil.
    for (int b = first; b <= last; ++b) {
        const int c = bottomOf(b);
        // A pinned column keeps the source that holds its value; writing a new one here would move
        // it.
        if (c < 1 || q.ap[b] >= 1e19) {
            if (c >= 1 && hasPlane(7)) koominLevel[7][Bkooi[b]][Bkooj[b]] = 0.0;
            continue;
        }
        const int i = Bkooi[b], j = Bkooj[b];
        auto w = [](int ii, int jj) { return zval[ii][jj][znumber]; };
        // Adds the two opposite sides, so li is twice the mean length of the column. The level
        // differences are summed over two sides as well: a rise of 1 on both over 10 gives 2 / 20
        // = 0.1, thus 1360.
        const double li = std::hypot(xval[i][j] - xval[i - 1][j] + xval[i][j - 1] - xval[i - 1][j - 1],
                                     yval[i][j] - yval[i - 1][j] + yval[i][j - 1] - yval[i - 1][j - 1]);
        const double lj = std::hypot(xval[i][j] + xval[i - 1][j] - xval[i][j - 1] - xval[i - 1][j - 1],
                                     yval[i][j] + yval[i - 1][j] - yval[i][j - 1] - yval[i - 1][j - 1]);
        double sx = SoilWeight * (w(i, j - 1) + w(i, j) - w(i - 1, j - 1) - w(i - 1, j)) / li;
        double sy = SoilWeight * (w(i, j) + w(i - 1, j) - w(i - 1, j - 1) - w(i, j - 1)) / lj;
        if (F262 > 0 && GroundwaterLevel) {
            // The neighbours on both sides are two columns apart, which again fits the doubled
            // length li.
            if (q.east[b] && q.west[b])
                sx += WaterWeight * (GroundwaterLevel[pointbed[i + 1][j]] - GroundwaterLevel[pointbed[i - 1][j]]) / li;
            if (q.north[b] && q.south[b])
                sy += WaterWeight * (GroundwaterLevel[pointbed[i][j + 1]] - GroundwaterLevel[pointbed[i][j - 1]]) / lj;
        }
        // The small term allows the division by S below on level ground.
        const double S = std::sqrt(sx * sx + sy * sy) + 1e-20;
        double above = 0.0;
        for (int x = c; inBlock(Ccellt[x], block) && Ccellt[x] != c;) {
            x = Ccellt[x];
            // Adds the full heights of the cells above the bottom cell; the bottom cell itself is
            // not counted.
            above += 2.0 * Ckdist[x];
        }
        const double top = soilColumnTop(sb, b);
        // The second term bounds the cohesion part: F 236_3 / H cannot exceed 17903.25 / 8, about
        // 2238, however thin the soil is. For a cohesion of 5000 it is 2.23.
        const double H = std::max({above, 8.0 * F236_3 / SaturatedWeight, top - BthixoMin[b]});
        const double f = Bthixo[b] > BthixoMin[b] + 0.01 && threeD ? F334_2 : 1.0;
        const double resistance = F236_3 * f / (H + 1e-20) + SoilWeight * F236_4;
        // A surplus of resistance is positive and pushes the depth up to its cap of 0; a surplus
        // of driving force pulls it down. Plane 7 holds the same balance as a ratio, below 1 where
        // the soil tends to slide.
        q.source[b] = resistance - S;
        if (hasPlane(7)) koominLevel[7][i][j] = resistance / S;
    }
    q.source[0] = 0.0;
    const double t1 = wallSeconds();

    // 5. The horizontal solver.
    for (int n = 0; n < F465; ++n) {
        setRoutineNumbered("ComputeSlideLocation - horiz solver %d", n);
        // The cap of 0 keeps the solved depth at zero or below. FailureDepth is not reset between
        // calls, so the solver starts from the last solution.
        failureSurfaceSweeps(FailureDepth, first, last, 0.0);
    }
    const double t2 = wallSeconds();

    // 6. The columns that do not tend to slide, or are too shallow, stay.
    for (int b = first; b <= last; ++b) {
        const int c = bottomOf(b);
        double height = 0.0;
        for (int x = c, steps = 0; x >= 1 && steps <= NoCells; x = inBlock(Ccellt[x], block) ? Ccellt[x] : 0, ++steps)
            height += 2.0 * Ckdist[x];
        // These pins are how setSlideBoundary learns which columns stay. The value is the failure
        // level and no longer the depth, as the next equation solves for levels.
        if (c < 1 || FailureDepth[b] > -1e-8 || height < F94) fix(b, Bthixo[b]);
    }

    // 7. The slides.
    setSlideBoundary();

    // 8. The depth equation.
    for (int b = first; b <= last; ++b) {
        if (SlideNo[b] > 0 && bottomOf(b) > 0) {
            // Equal weights make each level the mean of its neighbours plus the source. Columns
            // outside the slide are pinned to their failure level, so the slide surface hangs from
            // its rim, and a negative source deepens it.
            q.ae[b] = q.east[b] ? 0.25 : 0.0;
            q.aw[b] = q.west[b] ? 0.25 : 0.0;
            q.an[b] = q.north[b] ? 0.25 : 0.0;
            q.as[b] = q.south[b] ? 0.25 : 0.0;
            q.ap[b] = q.ae[b] + q.aw[b] + q.an[b] + q.as[b];
            q.source[b] = 0.0;
            // A slide column without neighbours has no equation of its own.
            if (q.ap[b] <= 0.0) fix(b, Bthixo[b]);
        } else {
            fix(b, Bthixo[b]);
        }
        level[b] = Bthixo[b];
    }

    // 9, 10. The start of every slide.
    const double exponent = F159 == 0 ? 1.4 : 0.77;
    // Leads from a label to its table entry, so the column loops need no search through the table.
    std::vector<int> entryOf(size, -1);
    int entries = 0;
    for (int k = 0; k < SlideCapacity && SlideLabel[k] > 0; ++k) {
        // A start this high makes the first computed factor count as a fall from the previous one,
        // unless it exceeds 1000.
        SlideSf[k] = 1000.0;
        SlideSourceFactor[k] = 1.2;
        if (SlideLabel[k] < static_cast<int>(size)) entryOf[SlideLabel[k]] = k;
        entries = k + 1;
    }
    for (int b = first; b <= last; ++b) {
        const int label = SlideNo[b];
        if (label <= 0 || label >= static_cast<int>(size) || entryOf[label] < 0 || q.ap[b] >= 1e19) continue;
        const int k = entryOf[label];
        // The starting pull shrinks quickly with the number of columns. With F 159 = 0, a length
        // of 50 and 32 columns it is -2.5 / 32^1.4 = -2.5 / 128, about -0.02.
        q.source[b] = -0.05 * SlideLength[k] / std::pow(SlideColumns[k] + 1e-20, exponent);
    }
    const double t3 = wallSeconds();

    // 11. The depth iteration.
    auto sweepSlides = [&](int b) {
        if (SlideNo[b] <= 0 || q.ap[b] >= 1e19) return;
        const int c = bottomOf(b);
        const double sum = q.ae[b] * level[q.east[b]] + q.aw[b] * level[q.west[b]] + q.an[b] * level[q.north[b]] +
                           q.as[b] * level[q.south[b]];
        // The failure level may not rise above the top of the bottom cell of its column.
        level[b] = std::min((sum + q.source[b]) / q.ap[b], Cz[c] + Ckdist[c]);
    };
    // For an entry without a centre this reads level[0], which stays 0 and equals its stored
    // target.
    auto centreLevel = [&](int k) { return level[SlideCentre[k]]; };
    // The entry of a free slide column (one the depth equation moves), -1 else.
    auto entryOfColumn = [&](int b) {
        const int label = SlideNo[b];
        if (label <= 0 || label >= static_cast<int>(size) || q.ap[b] >= 1e19) return -1;
        return entryOf[label];
    };
    double diffav = 0.0, diffmax = 0.0, sf1 = 10.0;
    const int passes = std::max(F465_2, 1);
    for (int pass = 0; pass < passes; ++pass) {
        // The sources change only between these blocks of sweeps, so the surface has time to
        // follow before its depth is judged.
        for (int sweep = 0; sweep < 30; ++sweep) {
            for (int b = first; b <= last; ++b) sweepSlides(b);
            for (int b = last; b >= first; --b) sweepSlides(b);
        }
        int n = 0;
        double sum = 0.0;
        diffmax = 0.0;
        bool stop = false;
        if (F325 == 7) {
            for (int k = 0; k < entries; ++k) SlideExcess[k] = 0.0;
            for (int b = first; b <= last; ++b) {
                const int label = SlideNo[b];
                if (label <= 0) continue;
                const int k = label < static_cast<int>(size) ? entryOf[label] : -1;
                // Each label left in SlideNo must have an entry; without this stop the loops below
                // would index the tables with -1.
                if (k < 0) {
                    zlog("Error: slide column %d carries the label %d, which is in no entry of the slide table\n", b,
                         label);
                    fatalExit(-88);
                }
                const int c = bottomOf(b);
                const double plane = (SlidePlaneA[k] * Cx[c] + SlidePlaneB[k] * Cy[c] + SlidePlaneC[k]) * SlidePlaneD[k];
                // The greatest distance from the plane of the slope down to the failure level
                // anywhere in the slide. It starts at 0, so levels above the plane do not count.
                SlideExcess[k] = std::max(SlideExcess[k], plane - level[b]);
            }
            std::vector<double> step(static_cast<std::size_t>(entries), 0.0);
            for (int k = 0; k < entries; ++k) {
                // An excess of 12 for a length of 50 and a ratio of 0.2 is 2 too deep. Spread over
                // 40 columns, this raises each source by 0.05, though not above 0, where the pull
                // would turn into a push.
                const double d = SlideExcess[k] - SlideLength[k] * SlideDepthRatio[k];
                step[k] = d / SlideColumns[k];
                sum += std::fabs(d);
                diffmax = std::max(diffmax, std::fabs(d));
                ++n;
            }
            for (int b = first; b <= last; ++b)
                if (SlideNo[b] > 0 && q.ap[b] < 1e19)
                    q.source[b] = std::min(q.source[b] + step[entryOf[SlideNo[b]]], 0.0);
        } else if (F325 == 6) {
            std::vector<double> add(static_cast<std::size_t>(entries), 0.0);
            for (int k = 0; k < entries; ++k) {
                // Negative while the centre lies above its target, which makes the source stronger
                // and the slide deeper.
                const double d = SlideCentreLevel[k] - centreLevel(k);
                sum += std::fabs(d);
                diffmax = std::max(diffmax, std::fabs(d));
                ++n;
                add[k] = d / SlideColumns[k];
            }
            for (int b = first; b <= last; ++b)
                if (const int k = entryOfColumn(b); k >= 0) q.source[b] += add[k];
        } else if (F325 == 5) {
            std::vector<double> factor(static_cast<std::size_t>(entries), 1.0);
            for (int k = 0; k < entries; ++k) {
                // Read before the call, since slideSafetyFactor overwrites SlideSf.
                const double old = SlideSf[k];
                const double sf = slideSafetyFactor(k);
                sf1 = old;
                ++n;
                diffmax = std::max(diffmax, std::fabs(old - sf));
                const double m = sf <= old ? SlideSourceFactor[k]
                                           : (SlideSourceFactor[k] > 1.0 ? 1.02 : 0.98) / SlideSourceFactor[k];
                if (old - sf > 1e-8 && sf > 1e-8) factor[k] = m;
                SlideSf[k] = sf;
                SlideSourceFactor[k] = m;
            }
            for (int b = first; b <= last; ++b)
                if (const int k = entryOfColumn(b); k >= 0) q.source[b] *= factor[k];
            // This mode ends after one pass with diffav at 0, so its levels are accepted below.
            stop = true;
        } else if (F325 > 0) {
            std::vector<double> factor(static_cast<std::size_t>(entries), 1.0);
            for (int k = 0; k < entries; ++k) {
                // A slide without length has no depth scale; it is neither scaled nor counted in
                // the mean.
                if (SlideLength[k] <= 1e-7) continue;
                const double v =
                    std::clamp(0.5 * (SlideCentreLevel[k] - centreLevel(k)) / (SlideLength[k] + 1e-15), -0.5, 0.5);
                sum += std::fabs(v);
                diffmax = std::max(diffmax, std::fabs(v));
                ++n;
                // The factor lies between 0.5 and 1.5, so the source keeps its sign. A centre at
                // 14 with a target of 10 and a length of 50 gives v = -0.04 and a source 1.04
                // times as strong.
                factor[k] = 1.0 - v;
            }
            for (int b = first; b <= last; ++b)
                if (const int k = entryOfColumn(b); k >= 0) q.source[b] *= factor[k];
        } else {
            // With F 325 at 0 or below there is no target: the starting source stays, and a single
            // block of sweeps is the result.
            diffav = diffmax = 0.0;
            break;
        }
        if (n == 0 || stop) {
            diffav = 0.0;
            break;
        }
        diffav = sum / n;
        // The mean difference is a level in modes 6 and 7 and a share of the slide length in the
        // modes that scale the source.
        if (diffav < 0.01) break;
        setRoutineNumbered("ComputeSlideLocation - depth solver %d", pass);
    }
    const double t4 = wallSeconds();
    // From now on calls start from the stored failure surface, and threeDimensional can answer
    // true, also in the safety factors computed further down.
    SlideLocationReady = 1;

    // 13. The solved failure levels, never below the non-erodible level.
    if (SlideLabel[0] > 0 && std::fabs(diffav) < 0.1) {
        for (int b = first; b <= last; ++b) {
            if (bottomOf(b) < 1) continue;
            // The lowest level must be updated before Bthixo is replaced, because the old failure
            // level takes part in the minimum. The limit of 0.1 in the test above is wider than
            // the 0.01 of the iteration, so a run that used up its passes may still be accepted.
            BthixoMin[b] = std::min({BthixoMin[b], Bthixo[b], level[b]});
            const double floor = hasPlane(3) ? cornerMean(koominLevel[3], Bkooi[b], Bkooj[b]) : -1e30;
            Bthixo[b] = std::max(level[b], floor);
        }
    } else if (SlideLabel[0] > 0 && F1 == 'D') {
        zlog("Sand slide not converged, BVal = %d, diff = %lf, diffav = %lf, diffmax = %lf\n", SlideLabel[0],
             (SlideCentreLevel[0] - centreLevel(0)) / (SlideHeight[0] + 1e-20), diffav, diffmax);
    }

    // 14. Summary and timing.
    if (F1 == 'D') {
        const double shown = F325 == 5 && SlideLabel[0] > 0 ? sf1 : 10.0;
        zlog("Sand slide data, noslides = %d, diffmax = %lf, diffav = %lf, sf1 = %lf\n", freeEntry(), diffmax, diffav,
             shown);
    }
    if (F1 == 'P') {
        zlog("Slides time: Intro: %lf, HorSolver: %lf, IntroVert: %lf, VertSolver: %lf seconds\n", t1 - t0, t2 - t1,
             t3 - t2, t4 - t3);
        SlideSolverTime += t4 - t3;
    }

    // 15. Stable slides are dissolved.
    if (F325 > 0) {
        const double limit = threeD ? F334 : 1.0;
        // Walks backwards, as removing an entry moves the later ones down. Those have already been
        // judged, so none is skipped or judged twice.
        for (int k = freeEntry() - 1; k >= 0; --k) {
            if (SlideLabel[k] <= 0) continue;
            const double sf = slideSafetyFactor(k);
            if (F1 == 'S') {
                zlog("Slide no. %d, sf = %lf, Cohesion, Friction, Gravity, Groundw = %lf %lf %lf %lf %lf %lf", k, sf,
                     SlideCohesion[k], SlideFriction[k], SlideGravityX[k], SlideGravityY[k], SlideGroundwX[k],
                     SlideGroundwY[k]);
                zlog(" Heights: %lf %lf %lf\n", SlideThickness[k], SlideWetThickness[k], SlideDryThickness[k]);
            }
            if (!(sf > limit || SlideLength[k] < 0.0001)) continue;
            const int label = SlideLabel[k];
            for (int b = first; b <= last; ++b)
                if (SlideNo[b] == label) {
                    // The failure surface returns to the soil top, leaving no sliding thickness.
                    // BthixoMin keeps the lowest level, and this is how later calls recognise the
                    // soil as disturbed.
                    Bthixo[b] = soilColumnTop(sb, b);
                    SlideNo[b] = 0;
                }
            // With F 236 = 3 the entry stays in the table with its label and only the driving
            // forces are cleared, so the entry numbers do not shift.
            if (F236 == 3) {
                SlideGravityX[k] = SlideGravityY[k] = SlideGroundwX[k] = SlideGroundwY[k] = 0.0;
            } else {
                // The whole entry leaves the table, so that every later entry
                // keeps its own forces, thicknesses and safety factor.
                for (int m = k; m + 1 < SlideTableSize; ++m) moveEntry(m, m + 1);
                // After the shift the last entry is still a copy of what it held, so it is cleared
                // to leave a free end in the table.
                clearEntry(SlideTableSize - 1);
            }
        }
    }

    // 16. The window may hold the result on the screen.
    if (SlideLabel[0] > 0) pausePoint(49, "End computeSlideLocation");
    if (PauseFlag.load() == 101 && FlagTSC == 0) PauseFlag = 4;
    setRoutineText("End ComputeSlideLocation");
    return 0;
}
