// The bed-change algorithms that F 255 chooses in place of the default one:
//   1  each column's change spread over its corners (the older distribution),
//      deposition first, then strong erosion, then the other erosion;
//   3  each grid point moved by the mean change of the columns around it;
//   4  the grid moved toward the layer stacks, each column's difference
//      shared out over its corners by area;
//   5  the bed rebuilt from the layer stacks at every point, after the
//      multi-layer corrections (slides, slope limit, layer exchange).
// All four share one frame: lateral transport around the main step, the
// copy onto nested grids, the edge limit and slides, and every F 99 steps
// the grid regenerated on the new bed.
#include <algorithm>

#include "engine/setup/checked_int.h"
#include <cmath>
#include <utility>
#include <vector>

#include "engine/sediment/bed_change.h"
#include "engine/sediment/layer_transfer.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr int PlaneMovement = 1;
constexpr int PlaneNonErodible = 3;

// The bottom cell of grid column (i, j) as the grid stores it (0: none).
int columnCell(int i, int j) { return storedCellIndex(zval[i][j][0]); }

// A column counts for a layer rebuild when its bed column has cells.
bool columnPresent(int i, int j) {
    const int b = pointbed[i][j];
    return b > 0 && Bcell[b] > 0;
}

void moveBedPoint(int i, int j, double d, bool count) {
    zval[i][j][1] += d;
    if (count) koominLevel[PlaneMovement][i][j] += d;
}

// A level change or layer level that is not a number would carry over into
// the grid and every later step; the run ends with the column that had it.
[[noreturn]] void reportNotANumber(const char* routine, const char* label, double value, int b, int i, int j) {
    const double bottom = b > 0 ? BSedDistrib[0][0][b] : 0.0;
    const double top = b > 0 ? BSedDistrib[BlayerTop[b]][0][b] : 0.0;
    zlog("Error in %s: %s: %lf\nIter = %d, b=%d, i,j = (%d,%d)\nBSedDistrib[0][b] = %lf %lf\n", routine, label, value,
            Iter.load(), b, i, j, bottom, top);
    fatalExit(-4);
}

void openingLateralTransport() {
    if (F144 == 5) lateralBedTransport();
}

void closingLateralTransport(bool allKinds) {
    if (F144 == 1 || F144 == 3 || (allKinds && (F144 == 6 || F144 > 8))) lateralBedTransport();
}

// The bed points of a nested block's columns are carried over to the points
// of the coarser grid's columns they lie in.
void copyToParentColumns(bool withMovement) {
    if (!Bparent || NoListedCells <= 1) return;
    for (int b = 1; b <= NoBedCells; ++b) {
        const int p = Bparent[b];
        if (p <= 0 || p > NoBedCells) continue;
        const int i = Bkooi[b], j = Bkooj[b], pi = Bkooi[p], pj = Bkooj[p];
        zval[pi][pj][1] = zval[i][j][1];
        if (withMovement) koominLevel[PlaneMovement][pi][pj] = koominLevel[PlaneMovement][i][j];
    }
}

// Blocks of the older algorithms: every sediment block with bed columns.
template <class Body>
void forColumnBlocks(Body&& body) {
    for (int n = 1; n <= NoBlocks; ++n)
        if (lateralExchangeBlock(Blocks[n])) body(Blocks[n]);
}

// Blocks of the layer rebuilds: the same without the slide block.
template <class Body>
void forLayerBlocks(Body&& body) {
    for (int n = 1; n <= NoBlocks; ++n)
        if (bedChangeBlock(Blocks[n])) body(Blocks[n]);
}

// --- Spread over the corners (F 255 1) -----------------------------------------

enum class Sweep { Deposition, StrongErosion, OtherErosion };

bool inSweep(Sweep sweep, double dz, double thickness) {
    switch (sweep) {
        case Sweep::Deposition: return dz > 1e-12;
        // An erosion of exactly 0.9 of the two layers is strong: no sweep may
        // leave a column out, or its change would be lost unbooked.
        case Sweep::StrongErosion: return dz < -1e-12 && -dz / thickness >= 0.9;
        case Sweep::OtherErosion: return dz < -1e-12 && -dz / thickness < 0.9;
    }
    return false;
}

void spreadColumns(const GridBlock& block) {
    for (Sweep sweep : {Sweep::Deposition, Sweep::StrongErosion, Sweep::OtherErosion})
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const int c = columnCell(i, j);
                if (c <= 0) continue;
                const int b = Cbedcell[c];
                const double dz = Bedmove[b];
                if (std::isnan(dz)) reportNotANumber("bedchange1", "Bedmove", dz, b, i, j);
                const double thickness = BSedDistrib[1][0][b] + BSedDistrib[0][0][b] + 1e-20;
                if (inSweep(sweep, dz, thickness))
                    distributeBedChange(i, j, b, block.ifirst, block.ilast, block.jfirst, block.jlast);
            }
}

// --- Shared out over the corners (F 255 3) -------------------------------------

// Each column of the block gives a quarter of its volume change (area times
// Bedmove) to each of its corner points, and a point rises by what it got
// over the quarters of the columns it belongs to. The bed volume over the
// columns (the area times the mean of the corners) then changes by what the
// columns booked. A point that took the plain mean of the columns around it,
// with the columns outside the block replaced by those inside, gave the
// edges changes of columns that were not theirs and lost or made bed.
// A point that would sink below the non-erodible level stops at it; the
// volume it could not give is taken from the nearest points that hold
// sediment (a bump worn to its fixed level lost 17 % of its erosion here).
void movePointsByColumnMean(const GridBlock& block) {
    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
            double volume = 0.0, area = 0.0;
            for (const auto& col : {std::pair{i, j}, std::pair{i + 1, j}, std::pair{i, j + 1}, std::pair{i + 1, j + 1}}) {
                const int ci = col.first, cj = col.second;
                if (ci < block.ifirst || ci > block.ilast || cj < block.jfirst || cj > block.jlast) continue;
                const int c = columnCell(ci, cj);
                if (c <= 0) continue;
                const int b = Cbedcell[c];
                if (b <= 0 || !(Barea[b] > 0)) continue;
                if (std::isnan(Bedmove[b])) reportNotANumber("bedchange3", "Bedmove", Bedmove[b], b, i, j);
                volume += 0.25 * Barea[b] * Bedmove[b];
                area += 0.25 * Barea[b];
            }
            if (!(area > 0)) continue;
            const double wanted = zval[i][j][1] + volume / area;
            const double z = std::max(koominLevel[PlaneNonErodible][i][j], wanted);
            koominLevel[PlaneMovement][i][j] += z - zval[i][j][1];
            zval[i][j][1] = z;
            if (z > wanted && volume < 0.0) {
                const double missing = (z - wanted) * area;
                const double left = takeErosionNearby(i, i, j, j, block.ifirst - 1, block.ilast, block.jfirst - 1,
                                                      block.jlast, missing);
                BedMoveDef -= left * F26 * 1000.0 * F11;
                BedMoveDefAbs += left * F26 * 1000.0 * F11;
            }
        }
}

// --- Layer rebuild (F 255 4 and 5) -------------------------------------------

// The bed levels of a block's points, [ifirst-1..ilast] x [jfirst-1..jlast].
std::vector<double> blockPointLevels(const GridBlock& block) {
    std::vector<double> levels;
    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j) levels.push_back(zval[i][j][1]);
    return levels;
}

// After a rebuild from the layer stacks, no point of the block may lie below
// its non-erodible level (or below where it stood, if it stood lower). The
// stacks never go below the mean level of their columns' corners, but a
// point moved by the columns around it can: where the level steps from a
// flat bed to a bump over it, the mean of the columns put the bump's foot
// 12.5 mm under its level, and shared corners moved toward one column's
// stack sank the flat bed beside it by 4 mm. A point stopped at its level
// takes the volume it could not give from the nearest points that hold
// sediment above theirs, so the grid's bed keeps the stacks' volume.
void holdPointsAtLevel(const GridBlock& block, const std::vector<double>& before, bool count) {
    size_t n = 0;
    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j, ++n) {
            const double floor = std::min(koominLevel[PlaneNonErodible][i][j], before[n]);
            if (!(zval[i][j][1] < floor - 1e-12)) continue;
            double area = 0.0;
            for (int ci = i; ci <= i + 1; ++ci)
                for (int cj = j; cj <= j + 1; ++cj)
                    if (ci >= block.ifirst && ci <= block.ilast && cj >= block.jfirst && cj <= block.jlast &&
                        columnCell(ci, cj) > 0)
                        area += 0.25 * ColumnArea[ci][cj];
            const double missing = (floor - zval[i][j][1]) * area;
            moveBedPoint(i, j, floor - zval[i][j][1], count);
            if (!(missing > 0.0)) continue;
            const double left = takeErosionNearby(i, i, j, j, block.ifirst - 1, block.ilast, block.jfirst - 1,
                                                  block.jlast, missing, count);
            BedMoveDef -= left * F26 * 1000.0 * F11;
            BedMoveDefAbs += left * F26 * 1000.0 * F11;
        }
}

// The stack level of a present column, or the end of the run when it is not
// a number.
double checkedStackLevel(const char* routine, const char* label, int ci, int cj, int pi, int pj) {
    const double level = stackLevel(ci, cj);
    if (std::isnan(level)) reportNotANumber(routine, label, level, pointbed[ci][cj], pi, pj);
    return level;
}

// The stack level of every bed column at the last rebuild from the stacks
// (F 255 4), and the step it was made in.
struct RebuiltStacks {
    std::vector<double> level;
    int step = -1;
};
RebuiltStacks& rebuiltStacks() {
    static RebuiltStacks saved;
    return saved;
}

// The grid follows the layer stacks: every column of the block gives each of
// its corners a quarter of its change times its area, and a point moves by
// what it got over the area it stands for (a quarter of every column around
// it). The grid's bed volume then changes by exactly what the stacks did. A
// point that took the plain mean of its columns' stack levels, while the edge
// rows moved by their columns' changes, lifted the points beside a bar at the
// wall and made half the bar's volume of sand.
// The first step sets the grid to the stacks (the change is the stack level
// less the column's mean level); after it a column's change is how far its
// stack moved since the last rebuild. Moved by the difference between stack
// and grid in every step instead, the points chased what no point move can
// show: where neighbouring stacks part (one column scoured, the next not) the
// grid can follow only their mean, the differences stay (+-0.01 m at the end
// of a layered bar), and every step moved the point beside them by the same
// 3.7 mm again, 0.11 m in 30 steps where the default form moved it 0.047 m.
void moveTowardStacks(const GridBlock& block, bool sinceLastRebuild, bool count) {
    const int columnsJ = block.jlast - block.jfirst + 1;
    auto slot = [&](int i, int j) { return static_cast<size_t>(i - block.ifirst) * columnsJ + (j - block.jfirst); };
    std::vector<double> difference(static_cast<size_t>(block.ilast - block.ifirst + 1) * columnsJ, 0.0);
    const std::vector<double> before = blockPointLevels(block);
    std::vector<double>& saved = rebuiltStacks().level;
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int b = pointbed[i][j];
            if (b <= 0 || !(ColumnArea[i][j] > 0.0)) continue;
            const double level = checkedStackLevel("bedchange4", "NAN1", i, j, i, j);
            difference[slot(i, j)] = sinceLastRebuild ? level - saved[b]
                                                      : level - 0.25 * (zval[i][j][1] + zval[i - 1][j][1] +
                                                                        zval[i - 1][j - 1][1] + zval[i][j - 1][1]);
            saved[b] = level;
        }
    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
            double volume = 0.0, area = 0.0;
            for (int ci = i; ci <= i + 1; ++ci)
                for (int cj = j; cj <= j + 1; ++cj) {
                    if (ci < block.ifirst || ci > block.ilast || cj < block.jfirst || cj > block.jlast) continue;
                    const double a = 0.25 * ColumnArea[ci][cj];
                    area += a;
                    volume += a * difference[slot(ci, cj)];
                }
            if (area > 0.0) moveBedPoint(i, j, volume / area, count);
        }
    holdPointsAtLevel(block, before, count);
}

void setStartLevels(const GridBlock& block) {
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int b = pointbed[i][j];
            if (b <= 0) continue;
            const double t = stackThickness(b);
            if (std::isnan(t)) reportNotANumber("bedchange5", "NAN5", t, b, i, j);
            BstartLevel[b] = stackLevel(i, j);
        }
}

void movePointsToStartLevels(const GridBlock& block) {
    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
            int k = 0;
            double sum = 0.0;
            for (const auto& col : {std::pair{i, j}, std::pair{i + 1, j}, std::pair{i, j + 1}, std::pair{i + 1, j + 1}}) {
                if (!columnPresent(col.first, col.second)) continue;
                sum += BstartLevel[pointbed[col.first][col.second]];
                ++k;
            }
            if (k > 0) moveBedPoint(i, j, sum / k - zval[i][j][1], true);
        }
}

// --- Slides that move grid points, with the layer stacks (F 255 5) ----------

// The slide families that tilt or relax the grid points themselves; the
// others (202 to 204) move material between the stacks, and 205 and 206 act
// inside the sediment loop.
bool slidesMovePoints() {
    const int code = F56;
    if (code <= 0) return false;
    return code < 202 || code > 206;
}

std::vector<double>& savedBedLevels() {
    static thread_local std::vector<double> levels;
    return levels;
}

int pointSlot(int i, int j) { return i * (G1_2 + 2) + j; }

void saveBedLevels() {
    std::vector<double>& levels = savedBedLevels();
    levels.assign(static_cast<size_t>(G1 + 2) * static_cast<size_t>(G1_2 + 2), 0.0);
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) levels[pointSlot(i, j)] = zval[i][j][1];
}

// The change of the mean level of column (i, j) since saveBedLevels.
double columnMeanChange(int i, int j) {
    const std::vector<double>& before = savedBedLevels();
    double d = 0.0;
    for (const auto& p : {std::pair{i, j}, std::pair{i - 1, j}, std::pair{i - 1, j - 1}, std::pair{i, j - 1}})
        d += 0.25 * (zval[p.first][p.second][1] - before[pointSlot(p.first, p.second)]);
    return d;
}

// The layer stacks follow the grid points a slide moved, so that the next
// rebuild from the stacks keeps what the slide did. Each column whose mean
// level fell gives the top of its stack by that much; the grains given,
// pooled size by size, are laid on the columns whose mean rose, each in
// proportion to its rise times its area. Every grain that left a stack lies
// on another: a slide that keeps the bed volume keeps the stacks' too.
void stacksFollowPointMoves() {
    if (!Bbedchange || !Bsolidfraction || !BSedDistrib || !BlayerTop) return;
    const int n = F79_2;
    double pool[SizeSlots] = {};
    double gained = 0.0, given = 0.0;
    std::vector<std::pair<int, double>> risen;
    forLayerBlocks([&](const GridBlock& block) {
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const int b = pointbed[i][j];
                if (b <= 0 || !(Barea[b] > 0.0)) continue;
                const double d = columnMeanChange(i, j);
                if (d > 1e-12) {
                    risen.emplace_back(b, d);
                    gained += d * Barea[b];
                } else if (d < -1e-12) {
                    double v[SizeSlots] = {};
                    if (!takeTopMaterial(b, std::min(-d, stackThickness(b)), v)) continue;
                    for (int s = 1; s <= n; ++s) {
                        pool[s] += v[s] * Barea[b];
                        given += v[s] * Barea[b];
                    }
                }
            }
    });
    if (!(given > 0.0)) return;
    if (!(gained > 0.0)) {
        // Nothing rose (a slide cannot lower alone): the grains go back
        // over the whole block rather than be lost.
        forLayerBlocks([&](const GridBlock& block) {
            for (int i = block.ifirst; i <= block.ilast; ++i)
                for (int j = block.jfirst; j <= block.jlast; ++j) {
                    const int b = pointbed[i][j];
                    if (b <= 0 || !(Barea[b] > 0.0)) continue;
                    risen.emplace_back(b, 1.0);
                    gained += Barea[b];
                }
        });
        if (!(gained > 0.0)) return;
    }
    for (const auto& [b, d] : risen) depositMaterial(b, pool, d / gained);
}

void slidesWithStacks() {
    saveBedLevels();
    slidesAfterBedChange();
    stacksFollowPointMoves();
    forLayerBlocks([](const GridBlock& block) {
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j)
                if (pointbed[i][j] > 0) BstartLevel[pointbed[i][j]] = stackLevel(i, j);
    });
}

}  // namespace

void resetLayerRebuildState() { rebuiltStacks() = RebuiltStacks{}; }

void stackLoweredWithItsGrid(int b, double change) {
    RebuiltStacks& saved = rebuiltStacks();
    if (b > 0 && static_cast<std::size_t>(b) < saved.level.size()) saved.level[b] += change;
}

void bedchange1() {
    Barea[0] = 0.0;
    openingLateralTransport();
    forColumnBlocks(spreadColumns);
    closingLateralTransport(true);
    copyToParentColumns(true);
    if (F222 != 0) limitEdgeCornerBed();
    slidesAfterBedChange();
    finishBedChange(false);
}

void bedchange3() {
    Barea[0] = 0.0;
    openingLateralTransport();
    forColumnBlocks(movePointsByColumnMean);
    closingLateralTransport(false);
    copyToParentColumns(true);
    if (F222 != 0) limitEdgeCornerBed();
    slidesAfterBedChange();
    finishBedChange(false);
}

void bedchange4(int laterStep) {
    // In the first step the bed is set to the layer model; that is no bed
    // movement, so the accumulated movement counts only the later steps.
    const bool count = laterStep == 1;
    Barea[0] = 0.0;
    Bedmove[0] = 0.0;
    openingLateralTransport();
    // The stack levels of the last rebuild count only when they are the
    // previous step's of this run (a restart, or a run's first step, starts
    // from the difference between stacks and grid).
    RebuiltStacks& saved = rebuiltStacks();
    const auto columns = static_cast<std::size_t>(bedColumnCapacity());
    const bool sinceLast = count && saved.step == Iter - 1 && saved.level.size() == columns;
    if (saved.level.size() != columns) saved.level.assign(columns, 0.0);
    forLayerBlocks([&](const GridBlock& block) { moveTowardStacks(block, sinceLast, count); });
    saved.step = Iter;
    closingLateralTransport(true);
    copyToParentColumns(count);
    if (F222 != 0) limitEdgeCornerBed();
    slidesAfterBedChange();
    if (F451 > 0) slopeLimitBed();
    finishBedChange(false);
}

void bedchange5() {
    Barea[0] = 0.0;
    Bedmove[0] = 0.0;
    // The per-size changes exist only for the multi-layer bed; the two-layer
    // stacks rebuild the bed without them.
    if (Bbedchange)
        for (int s = 1; s <= F79_2; ++s)
            for (int b = 1; b <= NoBedCells; ++b) Bbedchange[s][b] = 0.0;
    // The slides that move material between the stacks come before the
    // rebuild, which carries them into the grid. Those that move the grid
    // points come after it, the stacks following them: before it, the
    // rebuild set every point from the unchanged stacks again and no slide
    // acted at all.
    const bool pointSlides = slidesMovePoints() && BstartLevel;
    if (!pointSlides) slidesAfterBedChange();
    if (F451 > 0) slopeLimitBed();
    if (F553 > 0 && F134 > 2) layerExchange();
    if (F78 >= 101 && F78 <= 199 && F134 > 2) layerSlopeChange();

    if (!BstartLevel) {
        zlog("Error in bedchange5: no start levels of the bed columns; the bed is left as it is\n");
        return;
    }
    forLayerBlocks([](const GridBlock& block) {
        const std::vector<double> before = blockPointLevels(block);
        setStartLevels(block);
        movePointsToStartLevels(block);
        holdPointsAtLevel(block, before, true);
    });
    if (pointSlides) slidesWithStacks();
    closingLateralTransport(true);
    copyToParentColumns(true);
    if (F222 != 0) limitEdgeCornerBed();
    finishBedChange(false);
}
