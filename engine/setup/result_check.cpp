/*
 * Tests the cell fields, the sediment balance and the levels of the structured grid for values
 * that no usable result can hold, and sets ErrorBreak when one is found. The checks share one
 * Reference object, which keeps the vertical range and the wet flags of an earlier grid together
 * with the first failure and its status text. Once a failure is kept, the checks return false at
 * once until the state is reset. A regenerated grid is compared with the wet flags of the last
 * check or remembered grid, so one of these has to come first for dried columns to be noticed.
 */
#include "engine/setup/result_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_q.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"

namespace {

struct Reference {
    LevelRange range;
    // Wet flags of the grid points (i, j), (G1 + 2) x (G1_2 + 2), as the last
    // check or the last remembered grid left them; empty: none yet.
    std::vector<unsigned char> wet;
    int wetCount = 0;
    // Stays true until resetResultCheck, so that later checks neither repeat the report nor
    // replace the status of the first failure.
    bool failed = false;
    bool converged = false;
    std::string status;
};
Reference reference;

// At least two levels are needed because layer 1 is read as the bed and layer znumber as the water
// surface. The callers test this before they touch zval, which may be null.
bool hasStructuredGrid() { return zval && G1 >= 1 && G1_2 >= 1 && znumber >= 2; }

// Row-major index into the wet flags. The second index runs from 0 to G1_2 + 1, hence the stride:
// with G1_2 = 10 a row takes 12 entries and point (2, 3) is entry 27.
int pointIndex(int i, int j) { return i * (G1_2 + 2) + j; }

// A grid point carries a column with cells: layer 0 holds its bottom cell.
bool wetPoint(int i, int j) {
    const double bottom = zval[i][j][0];
    // With 100 cells a value of 100 is wet and 101 is dry. A NaN fails both comparisons and counts
    // as dry.
    return bottom >= 1.0 && bottom < NoCells + 1.0;
}

// Reports the first failure of the run; later ones only stop their caller.
bool fail(const char* where, const char* what, const char* status) {
    // Set before the test below, so a repeated failure still raises the flag although it writes
    // nothing.
    ErrorBreak = 1;
    if (reference.failed) return false;
    reference.failed = true;
    zlog("Result check after %s: %s. The results are not usable; the computation stopped as diverged\n", where,
         what);
    setStatusTextF("Diverged: %s (%s)", status, where);
    // Keeps its own copy of the composed text, so the reason for the failure survives later
    // changes of the status line.
    reference.status = statusText();
    return false;
}

// Gives the place of a cell for a message, with its grid column where the bed arrays can supply
// it. A bed cell number outside 1..NoBedCells, or arrays not yet allocated, leaves the cell number
// alone.
std::string cellPlace(int c) {
    char text[96];
    const int b = Cbedcell ? Cbedcell[c] : 0;
    if (b >= 1 && b <= NoBedCells && Bkooi && Bkooj)
        std::snprintf(text, sizeof text, "cell %d (column %d, %d)", c, Bkooi[b], Bkooj[b]);
    else
        std::snprintf(text, sizeof text, "cell %d", c);
    return text;
}

// Reports the first cell, counted from 1, whose value is NaN or infinite, and stops there. A field
// that is not allocated passes, so the callers need not know which fields the case uses.
bool checkCellField(const char* where, const double* field, const char* name) {
    if (!field) return true;
    for (int c = 1; c <= NoCells; ++c) {
        if (std::isfinite(field[c])) continue;
        const std::string place = cellPlace(c);
        char what[256], status[160];
        std::snprintf(what, sizeof what, "the %s of %s is %g", name, place.c_str(), field[c]);
        std::snprintf(status, sizeof status, "%s %g in %s", name, field[c], place.c_str());
        return fail(where, what, status);
    }
    return true;
}

// Component 0 carries the water temperature when the heat budget of the
// surface (Q 1060) acts on it; it may lie below zero.
bool componentMayBeNegative(int m) {
    // The match is on the record's k, so a record 1060 with k = 2 exempts component 2. The cap
    // keeps the loop inside the table when NoQRecords is larger.
    for (int r = 0; r < std::min(NoQRecords, QRecordCapacity); ++r)
        if (QRecords[r].n == 1060 && QRecords[r].k == m) return true;
    return false;
}

// The scalar components (F 50) of letter C: finite, and a concentration no
// further below zero than round-off of its largest value (a decay or loss
// cannot take more than a cell holds).
bool checkComponents(const char* where) {
    if (!Ccomp) return true;
    for (int m = 0; m < std::min(F50, ScalarNameCount); ++m) {
        const double* c = Ccomp[m];
        if (!c) continue;
        char name[48];
        std::snprintf(name, sizeof name, "component %d", m);
        // Has to come before the search for the lowest value: a NaN compares false with everything
        // and would slip through it.
        if (!checkCellField(where, c, name)) return false;
        if (componentMayBeNegative(m)) continue;
        double largest = 0.0;
        int lowest = 0;
        for (int k = 1; k <= NoCells; ++k) {
            largest = std::max(largest, std::fabs(c[k]));
            // Zero means that no cell has been taken yet. Of equal lowest values the first cell is
            // kept.
            if (lowest == 0 || c[k] < c[lowest]) lowest = k;
        }
        // The limit scales with the largest magnitude but never gets tighter than -1e-6: a largest
        // value of 1000 allows down to -0.001, one of 0.5 allows down to -0.000001.
        if (lowest == 0 || c[lowest] >= -1e-6 * std::max(1.0, largest)) continue;
        const std::string place = cellPlace(lowest);
        char what[256], status[160];
        std::snprintf(what, sizeof what, "the %s of %s is %g, below zero (a concentration)", name, place.c_str(),
                      c[lowest]);
        std::snprintf(status, sizeof status, "%s %g in %s", name, c[lowest], place.c_str());
        return fail(where, what, status);
    }
    return true;
}

bool checkFields(const char* where) {
    if (NoCells < 1) return true;
    const struct {
        const double* field;
        const char* name;
    } fields[] = {{Cxvel, "velocity U"}, {Cyvel, "velocity V"}, {Czvel, "velocity W"},
                  {Pres, "pressure"},    {Ckinen, "k"},         {Cepsilon, "epsilon"}};
    for (const auto& f : fields)
        if (!checkCellField(where, f.field, f.name)) return false;
    // Starts at size 1 because row 0 of Cconc is not a sediment size; readAlpha1 stores the water
    // fractions there.
    if (Cconc && F79_2 > 0)
        for (int s = 1; s <= F79_2; ++s) {
            char name[48];
            std::snprintf(name, sizeof name, "concentration of size %d", s);
            if (!checkCellField(where, Cconc[s], name)) return false;
        }
    return checkComponents(where);
}

// The extent of the bed and water levels of the grid as it is now: every
// finite level of every grid point of its ordinary blocks, dry ones included
// (banks stand higher); the whole structured grid when it has no blocks.
LevelRange gridExtent() {
    LevelRange range;
    // Starts inverted, so that the first finite level sets both ends and low > high afterwards
    // means that none was found.
    double low = HUGE_VAL, high = -HUGE_VAL;
    auto take = [&](int i0, int i1, int j0, int j1) {
        // Clamped to the indexes 0..G1 + 1 and 0..G1_2 + 1, so a block reaching past the grid
        // cannot lead outside zval.
        for (int i = std::max(i0, 0); i <= std::min(i1, G1 + 1); ++i)
            for (int j = std::max(j0, 0); j <= std::min(j1, G1_2 + 1); ++j)
                for (const int layer : {1, znumber}) {
                    const double z = zval[i][j][layer];
                    if (!std::isfinite(z)) continue;
                    low = std::min(low, z);
                    high = std::max(high, z);
                }
    };
    bool blocks = false;
    for (int b = 1; b <= std::min(NoBlocks, MaxBlocks); ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind != 0 || block.ilast < block.ifirst || block.jlast < block.jfirst) continue;
        // Begins one index earlier because the cell columns ifirst..ilast lie between the point
        // lines ifirst - 1..ilast.
        take(block.ifirst - 1, block.ilast, block.jfirst - 1, block.jlast);
        blocks = true;
    }
    if (!blocks) take(0, G1 + 1, 0, G1_2 + 1);
    if (low > high) return range;
    range.low = low;
    range.high = high;
    // The margin is the grid's own height, with a lower bound for flat grids. Levels from 10 to 14
    // m give 4 m, if that is above LevelMarginMinimum, and checkLevels then accepts 6 to 18 m.
    range.margin = std::max(LevelMarginMinimum, high - low);
    range.known = true;
    return range;
}

// Wet flags of the grid as it is now, and their number.
int wetPoints(std::vector<unsigned char>& wet) {
    // Clears the old flags and sets the size for the present grid, so the caller may pass a vector
    // already in use.
    wet.assign(static_cast<std::size_t>(G1 + 2) * (G1_2 + 2), 0);
    int count = 0;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j)
            if (wetPoint(i, j)) {
                wet[pointIndex(i, j)] = 1;
                ++count;
            }
    return count;
}

// Tests the wet points against the kept range widened by its margin. The bed has to be finite but
// is not held to the range; the water level has to meet both conditions. Dry points are skipped.
bool checkLevels(const char* where) {
    if (!reference.range.known) return true;
    const double low = reference.range.low - reference.range.margin;
    const double high = reference.range.high + reference.range.margin;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            if (!wetPoint(i, j)) continue;
            const double bed = zval[i][j][1], level = zval[i][j][znumber];
            char what[320], status[160];
            if (!std::isfinite(bed)) {
                std::snprintf(what, sizeof what, "the bed level at grid point (%d, %d) is %g", i, j, bed);
                std::snprintf(status, sizeof status, "bed level %g at grid point (%d, %d)", bed, i, j);
                return fail(where, what, status);
            }
            if (std::isfinite(level) && level >= low && level <= high) continue;
            std::snprintf(what, sizeof what,
                          "the water level %g m at grid point (%d, %d) is outside the grid's vertical extent "
                          "%g to %g m with a margin of %g m",
                          level, i, j, reference.range.low, reference.range.high, reference.range.margin);
            std::snprintf(status, sizeof status, "water level %g m at grid point (%d, %d)", level, i, j);
            return fail(where, what, status);
        }
    return true;
}

bool checkBalance(const char* where) {
    // Keeps s below SedimentSizeSlots. Slot 0 is checked even when F79_2 is zero or negative.
    const int sizes = std::clamp(F79_2, 0, SedimentSizeSlots - 1);
    // A negative size marks a total and selects the wording without a size number.
    auto bad = [&](double value, const char* name, int size) {
        char what[200], status[120];
        if (size >= 0) {
            std::snprintf(what, sizeof what, "the sediment balance figure '%s' of size %d is %g", name, size, value);
            std::snprintf(status, sizeof status, "sediment balance %s of size %d is %g", name, size, value);
        } else {
            std::snprintf(what, sizeof what, "the sediment balance figure '%s' is %g", name, value);
            std::snprintf(status, sizeof status, "sediment balance %s is %g", name, value);
        }
        return fail(where, what, status);
    };
    const struct {
        double value;
        const char* name;
    } totals[] = {{BedChangeMass, "Bedchange"},
                  {InflowMass, "Inflow"},
                  {OutflowMass, "Outflow"},
                  {BedChangeVolume, "Volume bed change"},
                  {SuspVolumeDefect, "Susp. volume change defect"},
                  {ErosionBelowFixedBed, "Defect from erosion under non-movable bed"},
                  {BedOutflowDefect, "Bed outflow move defect"},
                  {AverageBedChange, "Average bedchange"},
                  {LargestBedChange, "max bedchange"}};
    for (const auto& t : totals)
        if (!std::isfinite(t.value)) return bad(t.value, t.name, -1);
    for (int s = 0; s <= sizes; ++s) {
        // Inflow 100, outflow 60, a suspension gain of 10 and a bed layer change of 25 leave a
        // Defect of 5. That passes, as the size of a defect is not judged here, only whether it is
        // finite. SizeSuspendedStart has no row of its own; a bad value in it shows in the two
        // defect rows.
        const double in = SizeInflow[s], out = SizeOutflow[s], susp = SizeSuspended[s] - SizeSuspendedStart[s];
        const struct {
            double value;
            const char* name;
        } rows[] = {{in, "Inflow"},
                    {out, "Outflow"},
                    {SizeSuspended[s], "Suspension"},
                    {SizeBedLayerChange[s], "BedLayerCh"},
                    {SizeBedChange[s] * F11, "Bedchange"},
                    {in - out - susp - SizeBedLayerChange[s], "Defect"},
                    {in - out - susp - SizeBedChange[s] * F11, "Defect2"}};
        for (const auto& r : rows)
            if (!std::isfinite(r.value)) return bad(r.value, r.name, s);
    }
    return true;
}

// Names the columns a regeneration dried (at most a few) with their level
// and bed, so that a shrinking grid is never silent; false when it emptied
// the grid or dried more than half of the wet columns at once.
bool compareWetColumns(const char* where, const std::vector<unsigned char>& wetNow, int countNow) {
    // Flags of another size belong to a grid with other dimensions and cannot be compared point by
    // point.
    if (reference.wet.size() != wetNow.size() || reference.wetCount == 0) return true;
    int dried = 0;
    std::string named;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            const int p = pointIndex(i, j);
            // Counts changes from wet to dry; columns that became wet are ignored.
            if (!reference.wet[p] || wetNow[p]) continue;
            // Counts before it skips, so dried is the full number although five columns at most
            // are named.
            if (++dried > 5) continue;
            char one[96];
            std::snprintf(one, sizeof one, " (%d, %d) level %g m, bed %g m;", i, j, zval[i][j][znumber],
                          zval[i][j][1]);
            named += one;
        }
    if (dried == 0) return true;
    zlog("Grid regeneration (%s): %d of %d wet columns fell dry, their water level below the bed plus the least "
         "depth:%s%s\n",
         where, dried, reference.wetCount, named.c_str(), dried > 5 ? " ..." : "");
    // Of 10 wet columns, 5 dried pass and 6 fail. A grid with no wet column left is passed on to
    // check, which reports it as emptied.
    if (countNow > 0 && 2 * dried > reference.wetCount) {
        char what[200], status[120];
        std::snprintf(what, sizeof what, "the grid regeneration dried %d of the %d wet columns at once", dried,
                      reference.wetCount);
        std::snprintf(status, sizeof status, "the grid regeneration dried %d of %d wet columns", dried,
                      reference.wetCount);
        return fail(where, what, status);
    }
    return true;
}

// Runs the tests from the cell values to the grid, as the fields and the balance can be judged
// without a structured grid. The first test that fails ends it.
bool check(const char* where, bool regeneration) {
    if (reference.failed) return false;
    if (!checkFields(where) || !checkBalance(where)) return false;
    if (!hasStructuredGrid()) return true;
    // Measured once and then kept, so a water level that drifts away step by step is held against
    // the earlier grid and not against itself.
    if (!reference.range.known) reference.range = gridExtent();
    std::vector<unsigned char> wetNow;
    const int countNow = wetPoints(wetNow);
    if (regeneration && !compareWetColumns(where, wetNow, countNow)) return false;
    if (countNow == 0 && reference.wetCount > 0) {
        char what[200];
        std::snprintf(what, sizeof what, "the grid was emptied: none of its %d wet columns has cells left (%d cells)",
                      reference.wetCount, NoCells);
        return fail(where, what, "the grid was emptied");
    }
    // Done before the level check and after a plain check too, so the next regeneration is
    // compared with this grid. A failure above leaves the older flags in place.
    reference.wet.swap(wetNow);
    reference.wetCount = countNow;
    return checkLevels(where);
}

}  // namespace

bool failResultCheck(const char* where, const char* what, const char* status) { return fail(where, what, status); }

// Differs from fail in writing its log line before the test for an earlier failure, and in a
// status that speaks of a failed result instead of divergence.
bool failEndCheck(const char* where, const char* what, const char* status) {
    ErrorBreak = 1;
    // Every check that fails is named in the log; the status keeps the first.
    zlog("End check after %s: %s. The results are not usable; the files written hold this failed result\n", where,
         what);
    if (reference.failed) return false;
    reference.failed = true;
    setStatusTextF("Failed result: %s (%s)", status, where);
    reference.status = statusText();
    return false;
}

bool checkResults(const char* where) { return check(where, false); }

// Compares, for each cross-section i of block 1, the highest water level with the lowest bed. With
// beds of 2.0, 1.2 and 1.8 m a highest level of 1.1 m fails, while 1.2 m passes.
bool checkSectionLevels(const char* where) {
    if (reference.failed) return false;
    if (!hasStructuredGrid() || NoBlocks < 1) return true;
    const GridBlock& block = Blocks[1];
    // Ensures that the loops below, which start one index before the block, stay within 0..G1 and
    // 0..G1_2. Other blocks are passed over without a verdict.
    if (block.auxKind != 0 || block.ifirst < 1 || block.jfirst < 1 || block.ilast > G1 || block.jlast > G1_2)
        return true;
    for (int i = block.ifirst - 1; i <= block.ilast; ++i) {
        double bed = HUGE_VAL, level = -HUGE_VAL;
        for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
            bed = std::min(bed, zval[i][j][1]);
            level = std::max(level, zval[i][j][znumber]);
        }
        if (!(level < bed)) continue;
        char what[256], status[160];
        std::snprintf(what, sizeof what,
                      "the water level %g m of cross-section %d lies below its lowest bed %g m: no water can pass", level,
                      i, bed);
        std::snprintf(status, sizeof status, "water level %g m below the bed %g m at cross-section %d", level, bed, i);
        return fail(where, what, status);
    }
    return true;
}

bool checkRegeneration(const char* where) { return check(where, true); }

// Makes the present grid the base of later checks, replacing both the range and the wet flags. An
// earlier failure and the convergence flag are untouched.
void rememberGridForCheck() {
    if (!hasStructuredGrid()) return;
    reference.range = gridExtent();
    reference.wetCount = wetPoints(reference.wet);
}

bool resultCheckFailed() { return reference.failed; }

std::string resultCheckStatus() { return reference.status; }

// The checks neither read nor change this flag; it holds until forgetFlowConverged or
// resetResultCheck clears it.
void noteFlowConverged() { reference.converged = true; }

void forgetFlowConverged() { reference.converged = false; }

bool flowConverged() { return reference.converged; }

// Needed before another run in the same process: a failure left over would make its checks return
// false at once, and old wet flags would be compared with its grid.
void resetResultCheck() { reference = Reference{}; }

// Returns a copy of the range without its margin applied. Its known flag has to be tested first,
// since no range may have been measured yet.
LevelRange checkedLevelRange() { return reference.range; }
