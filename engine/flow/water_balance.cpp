#include "engine/flow/water_balance.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/flow/pressure_correction.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/column_step_choice.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// The discharges of one booked step (m3/s): into the reach across its first
// line, out of it, and the least and largest discharge across the column
// lines inside it.
struct StepDischarges {
    double dt, in, out, lineLow, lineHigh;
    // What the inflow groups on the inflow column line were given (m3/s).
    double given = 0.0;
    // What crossed from the inflow column line into the reach (m3/s).
    double passedOn = 0.0;
};

struct Books {
    bool started = false;
    WaterBalance figures;
    std::vector<StepDischarges> steps;
};
Books books;

bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }

// The cells of the reach the balance weighs, marked 1: the columns of block 1,
// but its first and last column line when discharge groups lie there. The
// groups' own rules decide what their boundary faces pass (an outlet column
// may be held at its level and keep no continuity of its own), so the reach
// is weighed between them, by the face fluxes of the flow across the lines
// beside them. The column lines run across the flow: lines i where the groups
// lie on the first and last lines i, lines j where they lie on the first and
// last lines j (a channel flowing north or south). Empty when the grid cannot
// be weighed so: blocks of water beside block 1, faces joined across blocks,
// or a group anywhere but on those end lines (water entering from the side).
struct ReachColumns {
    int first = 0, last = -1;
    // The column line of the inflow groups ahead of the reach, or -1.
    int inlet = -1;
    // Whether the lines are lines j (else lines i).
    bool alongJ = false;
    // Whether the flow runs from the last line to the first: the discharges
    // across the lines inside are then counted the other way.
    bool reversed = false;
    // No discharge group: the reach is the whole block, a closed basin.
    bool closed = false;
};
ReachColumns reachColumns;
std::vector<int> cellColumn;  // the column line of each cell of block 1, from the last reachCells()

// The column line of column (i, j).
int lineOf(int i, int j) { return reachColumns.alongJ ? j : i; }

std::vector<unsigned char> reachCells() {
    std::vector<unsigned char> none;
    reachColumns = ReachColumns{};
    if (NoCells < 1 || !Cvol || !Fflux || !Fcell1 || !Fcell2 || !Ccellt || !zval || NoBlocks < 1 ||
        NoBlocks > MaxBlocks || NoSurfacePairs > 0)
        return none;
    for (int b = 2; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind == 0 && block.soilBlock == 0) return none;
    }
    const GridBlock& block = Blocks[1];
    if (block.auxKind != 0 || block.soilBlock != 0 || block.level != 0 || block.noColumns != 0 || block.ifirst < 1 ||
        block.jfirst < 1 || block.ilast > G1 || block.jlast > G1_2 || block.ilast < block.ifirst ||
        block.jlast < block.jfirst)
        return none;
    std::vector<int> columnI(static_cast<std::size_t>(NoCells) + 1, 0), columnJ(columnI);
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j)
            forEachCellOfColumn(i, j, [&](int c) {
                columnI[c] = i;
                columnJ[c] = j;
            });
    // Which lines the groups lie on: the first or last line i, or j. The
    // flow's direction decides, whatever the grid's own.
    bool groups = false, onI = true, onJ = true;
    for (int g = 1; g < DischargeGroupCount; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.surfno <= 0 || !group.surf) continue;
        groups = true;
        for (int k = 0; k < group.surfno; ++k) {
            const int f = group.surf[k];
            if (!isFace(f)) continue;
            const int c = Fcell1[f] > 0 ? Fcell1[f] : Fcell2[f];
            const int i = c >= 1 && c <= NoCells ? columnI[c] : 0, j = c >= 1 && c <= NoCells ? columnJ[c] : 0;
            onI = onI && (i == block.ifirst || i == block.ilast);
            onJ = onJ && (j == block.jfirst || j == block.jlast);
        }
    }
    if (groups && !onI && !onJ) return none;
    reachColumns.alongJ = groups && !onI;
    const std::vector<int>& along = reachColumns.alongJ ? columnJ : columnI;
    const int lineFirst = reachColumns.alongJ ? block.jfirst : block.ifirst;
    const int lineLast = reachColumns.alongJ ? block.jlast : block.ilast;
    // The inflow groups and the others on each end line.
    bool inflowAt[2] = {false, false}, otherAt[2] = {false, false};
    for (int g = 1; groups && g < DischargeGroupCount; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.surfno <= 0 || !group.surf) continue;
        for (int k = 0; k < group.surfno; ++k) {
            const int f = group.surf[k];
            if (!isFace(f)) continue;
            const int c = Fcell1[f] > 0 ? Fcell1[f] : Fcell2[f];
            const int line = c >= 1 && c <= NoCells ? along[c] : 0;
            const int end = line == lineFirst ? 0 : 1;
            (group.type == 1 ? inflowAt[end] : otherAt[end]) = true;
        }
    }
    const int first = groups ? lineFirst + 1 : lineFirst, last = groups ? lineLast - 1 : lineLast;
    if (last < first) return none;
    std::vector<unsigned char> reach(static_cast<std::size_t>(NoCells) + 1, 0);
    bool any = false;
    for (int c = 1; c <= NoCells; ++c)
        if (along[c] >= first && along[c] <= last) reach[c] = 1, any = true;
    if (!any) return none;
    cellColumn = along;
    reachColumns.first = first;
    reachColumns.last = last;
    // The inflow column line is weighed with what its groups were given,
    // where only inflow groups lie on it (a single column line is the
    // reach's own end).
    if (groups && lineLast > lineFirst) {
        if (inflowAt[0] && !otherAt[0])
            reachColumns.inlet = lineFirst;
        else if (inflowAt[1] && !otherAt[1])
            reachColumns.inlet = lineLast;
    }
    reachColumns.reversed = inflowAt[1] && !inflowAt[0];
    reachColumns.closed = !groups;
    return reach;
}

}  // namespace

double WaterBalance::reference() const { return std::max(std::max(entered, left), 0.1 * startVolume); }

// The water of a wet column of the reach: its plan area (two triangles of
// its corner points) times the mean depth of its corners, which is the
// volume under the bilinear surface the grid generator fills. Read from the
// grid points themselves, so that a surface moved since the cells were last
// measured counts at once.
double heldWater() { return heldWater(false); }

namespace {

// The plan area of column (i, j): two triangles of its corner points.
double columnPlanArea(int i, int j) {
    const int pi[4] = {i - 1, i, i, i - 1}, pj[4] = {j - 1, j - 1, j, j};
    auto cross = [&](int a, int b, int c) {
        return (xval[pi[b]][pj[b]] - xval[pi[a]][pj[a]]) * (yval[pi[c]][pj[c]] - yval[pi[a]][pj[a]]) -
               (yval[pi[b]][pj[b]] - yval[pi[a]][pj[a]]) * (xval[pi[c]][pj[c]] - xval[pi[a]][pj[a]]);
    };
    return 0.5 * std::fabs(cross(0, 1, 2)) + 0.5 * std::fabs(cross(0, 2, 3));
}

// The mean depth of the four corners of column (i, j).
double columnMeanDepth(int i, int j) {
    const int pi[4] = {i - 1, i, i, i - 1}, pj[4] = {j - 1, j - 1, j, j};
    double depth = 0.0;
    for (int k = 0; k < 4; ++k) depth += 0.25 * (zval[pi[k]][pj[k]][znumber] - zval[pi[k]][pj[k]][1]);
    return depth;
}

// Raises the wet points by one height that adds `volume` m3, each carrying
// the plan area `weight` sums (a point never falls below its bed); false
// where no point carries any.
bool raisePoints(const std::vector<std::pair<int, int>>& points, double weight, double volume) {
    if (points.empty() || !(weight > 0.0)) return false;
    const double shift = volume / weight;
    for (const auto& [i, j] : points) zval[i][j][znumber] = std::max(zval[i][j][znumber] + shift, zval[i][j][1]);
    return true;
}

// The water of the wet columns of block 1 on column lines l0 to l1 (see
// heldWater), or NaN where it is no number. With the column step's pending
// levels it may be below 0: on a start surface the pressure does not carry,
// a line's level read from the pressure can lie below its bed.
double columnWater(int l0, int l1, bool pendingColumnChanges) {
    const GridBlock& block = Blocks[1];
    double sum = 0.0;
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            if (lineOf(i, j) < l0 || lineOf(i, j) > l1 || columnBottomCell(i, j) < 1) continue;
            sum += columnPlanArea(i, j) * std::max(columnMeanDepth(i, j), 0.0);
        }
    // The column step keeps each column's level apart from the grid's
    // (Blevel) until it moves the grid points every F 105 steps: a run that
    // ends between two moves holds that water too.
    if (pendingColumnChanges && columnStepAlgorithm() && F17 > 1e-8 && Blevel && Barea && Bkooi && Bkooj)
        for (int b = 1; b <= NoBedCells; ++b)
            if (Bkooi[b] >= block.ifirst && Bkooi[b] <= block.ilast && Bkooj[b] >= block.jfirst &&
                Bkooj[b] <= block.jlast && lineOf(Bkooi[b], Bkooj[b]) >= l0 && lineOf(Bkooi[b], Bkooj[b]) <= l1 &&
                std::isfinite(Blevel[b]))
                sum += Barea[b] * Blevel[b];
    return std::isfinite(sum) ? sum : std::nan("");
}

// The water of the inflow column line (pending column changes included), or
// NaN where the reach has none ahead of it. Call after reachCells().
double inletWater(bool pendingColumnChanges) {
    return reachColumns.inlet >= 1 ? columnWater(reachColumns.inlet, reachColumns.inlet, pendingColumnChanges)
                                   : std::nan("");
}

// The discharge (m3/s) the inflow groups on the inflow column line are given
// in the step just computed.
double givenInflow() {
    if (reachColumns.inlet < 1) return 0.0;
    double q = 0.0;
    for (int g = 1; g < DischargeGroupCount && g < GroupDischargeSlots; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.type != 1 || group.surfno <= 0 || !group.surf || !(GroupDischarge[g] > 0.0)) continue;
        const int f = group.surf[0];
        const int c = isFace(f) ? (Fcell1[f] > 0 ? Fcell1[f] : Fcell2[f]) : 0;
        if (c >= 1 && c <= NoCells && static_cast<std::size_t>(c) < cellColumn.size() &&
            cellColumn[c] == reachColumns.inlet)
            q += GroupDischarge[g];
    }
    return 1e-3 * q;
}

}  // namespace

double heldWater(bool pendingColumnChanges) {
    const std::vector<unsigned char> reach = reachCells();
    if (reach.empty() || !xval || !yval) return -1.0;
    const double held = columnWater(reachColumns.first, reachColumns.last, pendingColumnChanges);
    return std::isfinite(held) ? held : -1.0;
}

void startWaterBalance() {
    books = Books{};
    const double held = heldWater();
    if (held < 0.0) return;
    books.started = true;
    books.figures.startVolume = held;
    const double inlet = inletWater(false);
    books.figures.inletWeighed = std::isfinite(inlet);
    books.figures.inletStart = books.figures.inletWeighed ? inlet : 0.0;
}

void bookWaterBalanceStep(double dt) {
    if (!books.started || !(dt > 0.0)) return;
    const std::vector<unsigned char> reach = reachCells();
    if (reach.empty()) {
        // The grid changed into one that cannot be weighed.
        books = Books{};
        return;
    }
    // A positive face flux (kg/s) runs from Fcell1 to Fcell2 (the cell on its
    // west, south or bottom side to the one beyond). Only faces with
    // a cell on both sides count: water passing through the surface or a
    // wall is no inflow.
    double in = 0.0, out = 0.0, fromInlet = 0.0;
    auto inside = [&](int c) { return c >= 1 && c <= NoCells && reach[c]; };
    // The discharge across each line between two columns of the reach, along i.
    const int lines = reachColumns.last - reachColumns.first;
    std::vector<double> across(static_cast<std::size_t>(std::max(lines, 0)), 0.0);
    for (int f = 1; f <= NoSurfaces; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 < 1 || c2 < 1 || c1 > NoCells || c2 > NoCells) continue;
        if (inside(c1) && inside(c2)) {
            const int i1 = cellColumn[c1], i2 = cellColumn[c2];
            const double downstream = reachColumns.reversed ? -Fflux[f] : Fflux[f];
            if (i2 == i1 + 1 && i1 >= reachColumns.first && i1 < reachColumns.last)
                across[i1 - reachColumns.first] += downstream;
            else if (i1 == i2 + 1 && i2 >= reachColumns.first && i2 < reachColumns.last)
                across[i2 - reachColumns.first] -= downstream;
            continue;
        }
        if (inside(c1) == inside(c2)) continue;
        const double into = inside(c2) ? Fflux[f] : -Fflux[f];
        (into > 0.0 ? in : out) += std::fabs(into);
        // The inflow column line passes on only what crosses its own faces.
        // Water running back into the reach across its outlet line (the
        // surge of a channel filled from rest, reflected at the held outlet)
        // is none of it: booked as passed on, it was taken from the inflow
        // column, and 15 on the example channel lost 8.7 m3 in its first
        // 25 s while both books closed.
        const int beyond = inside(c2) ? c1 : c2;
        if (reachColumns.inlet >= 1 && cellColumn[beyond] == reachColumns.inlet) fromInlet += into;
    }
    StepDischarges step{dt, 1e-3 * in, 1e-3 * out, 1e-3 * in, 1e-3 * in, givenInflow(), 1e-3 * fromInlet};
    for (const double q : across) {
        step.lineLow = std::min(step.lineLow, 1e-3 * q);
        step.lineHigh = std::max(step.lineHigh, 1e-3 * q);
    }
    books.steps.push_back(step);
    WaterBalance& b = books.figures;
    b.entered += 1e-3 * in * dt;
    b.left += 1e-3 * out * dt;
    b.given += step.given * dt;
    b.passedOn += step.passedOn * dt;
    b.seconds += dt;
    ++b.steps;
}

void weighWaterBalanceStep(double clock) {
    WaterBalance& b = books.figures;
    if (!books.started || b.steps < 1) return;
    const double held = heldWater(true);
    if (held < 0.0) return;
    const double defect = held - b.startVolume - (b.entered - b.left);
    if (std::fabs(defect) > std::fabs(b.worstDefect)) {
        b.worstDefect = defect;
        b.worstTime = clock;
    }
    if (!b.inletWeighed) return;
    // The pending levels may put the line's water below 0 (see columnWater):
    // that is a figure to weigh, not a line that cannot be weighed. Taken
    // for one, the first step of a start 0.5 m above a bed of 0.0068 was
    // skipped, and the 132.6 m3 its datum moved stood as lost to the end.
    const double inlet = inletWater(true);
    if (!std::isfinite(inlet)) return;
    // The column step's first step moves the water of a start surface the
    // pressure does not carry between the columns (one datum keeps the whole
    // grid's volume, not each line's): on the example channel started at
    // rest with its surface laid at the bed's slope, 13.26 m3 left the
    // inflow column line in the first step of 0.5 s, and not one more in the
    // next 2,999. Its balance is weighed from there, and the end says how
    // much that was.
    if (b.steps == 1 && columnStepAlgorithm()) {
        b.inletDatumShift = inlet - b.inletStart - (b.given - b.passedOn);
        b.inletStart += b.inletDatumShift;
    }
    const double inletDefect = inlet - b.inletStart - (b.given - b.passedOn);
    if (std::fabs(inletDefect) > std::fabs(b.worstInletDefect)) {
        b.worstInletDefect = inletDefect;
        b.worstInletTime = clock;
    }
}

bool reachIsClosedBasin() { return !reachCells().empty() && reachColumns.closed; }

double bookedReachWater() {
    if (!books.started) return std::nan("");
    const WaterBalance& b = books.figures;
    return b.startVolume + b.entered - b.left;
}

double lastBookedStepNetWater() {
    if (!books.started || books.steps.empty()) return std::nan("");
    const StepDischarges& s = books.steps.back();
    return (s.in - s.out) * s.dt;
}

bool shiftReachLevelsToHold(double target) {
    const double held = heldWater();
    if (held < 0.0 || !std::isfinite(target)) return false;
    const GridBlock& block = Blocks[1];
    // Each point carries a quarter of the plan area of every wet column around
    // it: that is what a change of its level adds to heldWater(). The points
    // moved are those whose every column lies in the reach or beyond a wall.
    if (reachColumns.last - 1 < reachColumns.first && !reachColumns.closed) return false;
    const bool alongJ = reachColumns.alongJ;
    auto columnArea = [&](int i, int j) {
        if (columnBottomCell(i, j) < 1 || !(columnMeanDepth(i, j) > 0.0)) return 0.0;
        return columnPlanArea(i, j);
    };
    const int acrossFirst = alongJ ? block.ifirst : block.jfirst, acrossLast = alongJ ? block.ilast : block.jlast;
    std::vector<std::pair<int, int>> points;
    double weight = 0.0;
    const int lineLow = reachColumns.closed ? reachColumns.first - 1 : reachColumns.first;
    const int lineHigh = reachColumns.closed ? reachColumns.last : reachColumns.last - 1;
    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
            const int line = alongJ ? j : i;
            if (line < lineLow || line > lineHigh) continue;
            if (!(zval[i][j][znumber] > zval[i][j][1])) continue;
            double w = 0.0;
            bool inside = true;
            for (const auto& [ci, cj] : {std::pair{i, j}, std::pair{i + 1, j}, std::pair{i, j + 1}, std::pair{i + 1, j + 1}}) {
                const int acrossAt = alongJ ? ci : cj, alongAt = alongJ ? cj : ci;
                if (acrossAt < acrossFirst || acrossAt > acrossLast) continue;  // beyond a wall
                const bool beyondEnd = alongAt < reachColumns.first || alongAt > reachColumns.last;
                // A closed basin's ends are walls too.
                if (beyondEnd && reachColumns.closed) continue;
                if (beyondEnd)
                    inside = false;
                else
                    w += 0.25 * columnArea(ci, cj);
            }
            if (!inside || !(w > 0.0)) continue;
            points.emplace_back(i, j);
            weight += w;
        }
    return raisePoints(points, weight, target - held);
}

double inflowColumnWater() {
    if (reachCells().empty() || !xval || !yval) return -1.0;
    const double water = inletWater(false);
    return std::isfinite(water) ? water : -1.0;
}

double lastBookedStepInflowColumnWater() {
    if (!books.started || books.steps.empty() || reachColumns.inlet < 1) return std::nan("");
    const StepDischarges& s = books.steps.back();
    return (s.given - s.passedOn) * s.dt;
}

bool shiftInflowColumnToHold(double target) {
    const double held = inflowColumnWater();
    if (held < 0.0 || !std::isfinite(target) || reachColumns.inlet < 1) return false;
    const GridBlock& block = Blocks[1];
    const bool alongJ = reachColumns.alongJ;
    const int line = reachColumns.inlet;
    const int acrossFirst = alongJ ? block.ifirst : block.jfirst, acrossLast = alongJ ? block.ilast : block.jlast;
    // Both point lines of the column line rise as one; each wet point carries
    // a quarter of the plan area of the columns beside it on the line (the
    // column's water is its area times the mean depth of its four corners).
    std::vector<std::pair<int, int>> points;
    double weight = 0.0;
    for (int pl = line - 1; pl <= line; ++pl)
        for (int a = acrossFirst - 1; a <= acrossLast; ++a) {
            const int pi = alongJ ? a : pl, pj = alongJ ? pl : a;
            if (!(zval[pi][pj][znumber] > zval[pi][pj][1])) continue;
            double w = 0.0;
            for (const int ca : {a, a + 1}) {
                const int ci = alongJ ? ca : line, cj = alongJ ? line : ca;
                if (ca < acrossFirst || ca > acrossLast || columnBottomCell(ci, cj) < 1) continue;
                w += 0.25 * columnPlanArea(ci, cj);
            }
            if (!(w > 0.0)) continue;
            points.emplace_back(pi, pj);
            weight += w;
        }
    return raisePoints(points, weight, target - held);
}

namespace {

// Whether the flow settled: over the last quarter of the run's time (at
// least ten steps), with a discharge into the reach that stayed within
// SettledShare of its mean, every line of the reach and its outlet carry
// it within SettledShare at every step. A run whose inflow still changes
// there (a hydrograph, or a reach still filling at its inlet) is not
// weighed so: the note never calls a wave what the inflow itself does.
void weighSettling(WaterBalance& b, const std::vector<StepDischarges>& steps) {
    if (steps.size() < 10) return;
    double window = 0.0;
    std::size_t first = steps.size();
    while (first > 0 && (steps.size() - first < 10 || window < 0.25 * b.seconds)) window += steps[--first].dt;
    double inLow = 1e300, inHigh = -1e300, low = 1e300, high = -1e300, inSum = 0.0;
    for (std::size_t k = first; k < steps.size(); ++k) {
        const StepDischarges& s = steps[k];
        inLow = std::min(inLow, s.in);
        inHigh = std::max(inHigh, s.in);
        inSum += s.in * s.dt;
        low = std::min({low, s.lineLow, s.out});
        high = std::max({high, s.lineHigh, s.out});
    }
    const double inflow = inSum / window;
    if (!(inflow > 0.0) || inHigh - inLow > SettledShare * inflow) return;
    b.settleWeighed = true;
    b.settleWindow = window;
    b.settleInflow = inflow;
    b.settleLow = low;
    b.settleHigh = high;
}

// The column step moves the points until every column's mean level is the
// level its top cell's pressure gives. Where that level changes sharply from
// column to column (beside a step of the bed the pressure of the columns
// over and behind the step carries the flow's turn over it), the points
// between must take twice each change, alternately up and down, and nothing
// smooths them without moving water between columns.
void weighSawtooth(WaterBalance& b) {
    if (!columnStepAlgorithm() || !zval || !xval || !yval || NoBlocks < 1) return;
    const GridBlock& block = Blocks[1];
    const bool alongJ = reachColumns.alongJ;
    const int i0 = alongJ ? block.ifirst - 1 : reachColumns.first - 1, i1 = alongJ ? block.ilast : reachColumns.last;
    const int j0 = alongJ ? reachColumns.first - 1 : block.jfirst - 1, j1 = alongJ ? reachColumns.last : block.jlast;
    auto wet = [](int i, int j) { return zval[i][j][znumber] > zval[i][j][1]; };
    // How far point (i, j) stands off the mean of its neighbours along the
    // line (di, dj); NaN beside a dry point.
    auto off = [&](int i, int j, int di, int dj) {
        if (!wet(i - di, j - dj) || !wet(i, j) || !wet(i + di, j + dj)) return std::nan("");
        return zval[i][j][znumber] - 0.5 * (zval[i - di][j - dj][znumber] + zval[i + di][j + dj][znumber]);
    };
    for (const auto& [di, dj] : {std::pair{1, 0}, std::pair{0, 1}})
        for (int i = i0 + 2 * di; i <= i1 - 2 * di; ++i)
            for (int j = j0 + 2 * dj; j <= j1 - 2 * dj; ++j) {
                const double d = off(i, j, di, dj), before = off(i - di, j - dj, di, dj),
                             after = off(i + di, j + dj, di, dj);
                if (!(std::fabs(d) > SurfaceSawtoothLimit) || !(std::fabs(d) > std::fabs(b.sawtooth)) ||
                    !(before * d < 0.0) || !(after * d < 0.0))
                    continue;
                b.sawtooth = d;
                b.sawtoothX = xval[i][j];
                b.sawtoothY = yval[i][j];
            }
}

}  // namespace

WaterBalance takeWaterBalance() {
    WaterBalance b = books.figures;
    const bool started = books.started;
    const std::vector<StepDischarges> steps = std::move(books.steps);
    books = Books{};
    if (!started || b.steps < 1) return WaterBalance{};
    b.endVolume = heldWater(true);
    b.measured = b.endVolume >= 0.0;
    const double inlet = inletWater(true);
    b.inletWeighed = b.inletWeighed && std::isfinite(inlet);
    b.inletEnd = b.inletWeighed ? inlet : 0.0;
    weighSettling(b, steps);
    if (b.measured) weighSawtooth(b);
    // The worst step against the limit of the end.
    const double reference = b.reference(), inletReference = std::max(reference, b.given);
    if (b.measured && std::fabs(b.worstDefect) > MaxWaterBalanceError * reference) {
        b.early = 1;
        b.earlyTime = b.worstTime;
        b.earlyDefect = b.worstDefect;
        b.earlyReference = reference;
    } else if (b.measured && b.inletWeighed && std::fabs(b.worstInletDefect) > MaxWaterBalanceError * inletReference) {
        b.early = 2;
        b.earlyTime = b.worstInletTime;
        b.earlyDefect = b.worstInletDefect;
        b.earlyReference = inletReference;
    }
    return b;
}

void forgetWaterBalance() { books = Books{}; }
