/*
 * Builds layered columns in which selected lines between columns are steps, where the layers of a
 * deeper column may go on below a shallower bed instead of collapsing onto it. For a block, the
 * levels and cells are counted and numbered, step segments are found from count differences and
 * bed slopes, the step lines are tidied, and the cells are made. The stages communicate through
 * shared grid arrays: CellStepI and CellStepJ hold signed count differences across column sides,
 * StepFlag and CellStepMin summarise the segments meeting at a point. Each stage reads what
 * earlier ones left there, so their order matters. A separate query scans the same arrays for deep
 * steps at points of two levels.
 */
#include "engine/grid/stepped_columns.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/grid/cell_creation.h"
#include "engine/grid/corner_fraction_columns.h"
#include "engine/grid/depth_law_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/layer_counts.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr double NoFraction = 1e-10;
// The exponent of the level counts of this grid (F 87 is not used).
constexpr double LevelExponent = 0.6;
// A loose end grows by at most one segment per pass, so this also bounds how far a step line can
// be extended.
constexpr int SmoothingPasses = 10;

bool gridArraysExist() {
    return zval && xval && yval && ant && antlin && cellijk && StepFlag && CellStepI && CellStepJ && CellStepMin &&
           Csurfe && Fcell1 && PointX;
}

double bedAt(int i, int j) { return zval[i][j][1]; }

// The four step segments that meet at point (i, j).
int segmentsAt(int i, int j, int values[4]) {
    // Point (i, j) is shared by columns (i, j), (i+1, j), (i, j+1) and (i+1, j+1), so the arrays
    // are read one index beyond the point.
    values[0] = CellStepI[i][j];
    values[1] = CellStepI[i][j + 1];
    values[2] = CellStepJ[i][j];
    values[3] = CellStepJ[i + 1][j];
    int count = 0;
    for (int v = 0; v < 4; ++v) count += values[v] != 0;
    return count;
}

// A step of dc across a line along which the bed rises by `slope` towards
// the second column: a drop of the count where the bed rises, a rise where it
// falls.
int stepOf(int dc, double slope) {
    // The limit is strict: with F232 at 1, a difference of -1 never makes a step, while -2 does if
    // the slope condition also holds.
    if (dc < -F232 && slope > F232_3) return dc;
    if (dc > F232 && slope < F232_3) return dc;
    return 0;
}

// The corner side values of the deep-step condition: this column's count
// minus its neighbour's on the two sides that meet at corner m.
bool deepStep(int i, int j, int m) {
    // Entries are stored as the higher-numbered column minus the lower one, so the east and north
    // values change sign to read as this column minus its neighbour.
    const int west = CellStepI[i - 1][j], east = -CellStepI[i][j];
    const int south = CellStepJ[i][j - 1], north = -CellStepJ[i][j];
    int a = 0, b = 0;
    switch (m) {
        case 1: a = west, b = south; break;
        case 2: a = east, b = south; break;
        case 3: a = east, b = north; break;
        default: a = west, b = north; break;
    }
    // True where this column has at least two cells more than the neighbour on one side and the
    // other side carries no step. With 6 cells against 3 in the west and no step in the south,
    // corner 1 gives a = 3, b = 0 and qualifies; a step on both sides does not.
    return (a > 1 && b == 0) || (b > 1 && a == 0);
}

// Fractions run from 0 at the water surface to 1 at the bed, and values above 1 pass through here
// so that layers can continue below the bed. A dry corner gets 0 for both its bottom and top
// level.
double cutStepFraction(double f, double bed, double water) {
    if (f < NoFraction || water < bed) return 0;
    return f;
}

// The bottom and top levels of corner m of the n-th cell (slot k) of column
// (i, j) into PendZ[m] and PendZ[m + 4].
void steppedCornerLevels(int i, int j, int k, int n, int m) {
    const int pi = i + ColumnCornerDi[m], pj = j + ColumnCornerDj[m];
    int& flag = StepFlag[pi][pj];
    const int a = antlin[pi][pj];
    // The share of the depth taken by one layer at this point; the small term avoids a division by
    // zero at a point of one level.
    const double u = 1 / (a - 1 + 1e-20);
    const int least = CellStepMin[pi][pj];
    // A point of one level has no spacing to go on with below its bed: on a
    // step line its fractions are limited as at a corner without steps.
    const bool single = a <= 1;
    const bool deep = flag == 2 && least > 1 && !single && deepStep(i, j, m);
    const bool asWithoutSteps = flag <= 0 || (flag >= 2 && single);

    // Counted down from the surface: the top slot, k = znumber, has its bottom at u and its top at
    // 0.
    double fb = (znumber - k + 1) * u;
    if (fb > 1) {
        if (flag == 1) {
            // At the loose end of a step line nothing goes below the bed, so surplus cells have no
            // height at this corner.
            fb = 1;
        } else if (deep) {
            // Limits how far the layers pass the bed. With 4 levels u is 1/3; if the smallest step
            // is 2, the lowest cell's bottom stops at 5/3 and cell tops at 4/3, which leaves that
            // cell one layer of height.
            fb = std::min(fb, (n == 1 ? least : least - 1) * u + 1);
        } else if (asWithoutSteps) {
            // The mark is written to the shared point, but a point on a step line keeps its
            // segment count, because deepStep corners of other columns still depend on it.
            if (flag <= 0) flag = -1;
            fb = n == 1 ? 1 : std::min(fb, 1 - u);
        }
    }
    double ft = (znumber - k) * u;
    if (flag == 1) {
        if (ft > 1) ft = 1;
    } else if (deep) {
        ft = std::min(ft, (least - 1) * u + 1);
    } else if (flag <= 0 || asWithoutSteps) {
        // For a point of one level u is huge and this turns negative; cutStepFraction then makes
        // it 0, so the cell top lies at the water surface.
        ft = std::min(ft, 1 - u);
    }
    const double bed = zval[pi][pj][1], water = zval[pi][pj][znumber];
    PendZ[m] = levelAtFraction(cutStepFraction(fb, bed, water), bed, water);
    PendZ[m + 4] = levelAtFraction(cutStepFraction(ft, bed, water), bed, water);
}

// The step entry of each side (1 s, 2 e, 3 n, 4 w) of column (i, j).
int sideStep(int i, int j, int side) {
    switch (side) {
        case SideS: return CellStepJ[i][j - 1];
        case SideE: return CellStepI[i][j];
        case SideN: return CellStepJ[i][j];
        default: return CellStepI[i - 1][j];
    }
}

// Numbering: every column with cells, bed and box blocks alike.
void numberCells(const GridBlock& b) { numberColumnCells(b); }

int makeCells(const GridBlock& b) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            const int c = ant[i][j];
            if (c <= 0) continue;
            loadColumnCornerPositions(i, j);
            for (int n = 1; n <= c; ++n) {
                // Columns fill the top slots of cellijk: with 3 cells they occupy znumber - 2 to
                // znumber, and n = 1 is the lowest.
                const int k = znumber - c + n;
                const int cell = cellijk[i][j][k];
                for (int m = 1; m <= 4; ++m) steppedCornerLevels(i, j, k, n, m);
                for (int side = SideS; side <= SideW; ++side)
                    PendCell[side] = cornerFractionNeighbour(b, side, i, j, k, n, c, sideStep(i, j, side) != 0);
                PendCell[SideB] = n > 1 ? cellijk[i][j][k - 1] : 0;
                PendCell[SideT] = k < znumber ? cellijk[i][j][k + 1] : 0;
                // The corner levels and neighbours of the pending cell must be set before this
                // call, and the cell is created only after it.
                takeOverBuiltFaces(b, i, j, n, cell);
                if (const int made = createCellAt(cell, i, j, k); made != CellMade) return made;
            }
        }
    return CellMade;
}

}  // namespace

void findStepSegments(const GridBlock& b) {
    auto slope = [](double dx, double dy, double dz) {
        const double h = std::sqrt(dx * dx + dy * dy);
        // dz and h both sum two point pairs, so the result is half the mean bed gradient: a rise
        // of 2 over a distance of 4 gives dz = 4, h = 8 and a slope of 0.25. F232_3 is compared
        // with this halved value.
        return 0.25 * dz / (0.5 * h + 1e-20);
    };
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast - 1; ++i) {
            const double dx = xval[i + 1][j] + xval[i + 1][j - 1] - xval[i - 1][j] - xval[i - 1][j - 1];
            const double dy = yval[i + 1][j] + yval[i + 1][j - 1] - yval[i - 1][j] - yval[i - 1][j - 1];
            const double dz = bedAt(i + 1, j) + bedAt(i + 1, j - 1) - bedAt(i - 1, j) - bedAt(i - 1, j - 1);
            // Only steps are written; other entries keep their contents.
            if (const int step = stepOf(ant[i + 1][j] - ant[i][j], slope(dx, dy, dz)); step != 0)
                CellStepI[i][j] = step;
        }
    for (int j = b.jfirst; j <= b.jlast - 1; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            const double dx = xval[i][j + 1] + xval[i - 1][j + 1] - xval[i][j - 1] - xval[i - 1][j - 1];
            const double dy = yval[i][j + 1] + yval[i - 1][j + 1] - yval[i][j - 1] - yval[i - 1][j - 1];
            const double dz = bedAt(i, j + 1) + bedAt(i - 1, j + 1) - bedAt(i, j - 1) - bedAt(i - 1, j - 1);
            if (const int step = stepOf(ant[i][j + 1] - ant[i][j], slope(dx, dy, dz)); step != 0)
                CellStepJ[i][j] = step;
        }
}

void smallestSteps(const GridBlock& b) {
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) {
            int values[4];
            segmentsAt(i, j, values);
            int least = 0;
            // Zero entries are passed over, so segments of -3, 0, 2 and 0 give 2, and a point
            // without segments gets 0.
            for (int v : values)
                if (v != 0 && (least == 0 || std::abs(v) < least)) least = std::abs(v);
            CellStepMin[i][j] = least;
        }
}

void countStepFlags(const GridBlock& b) {
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) {
            int values[4];
            // Overwrites the flag with a count from 0 to 4; a 1 marks a loose end.
            StepFlag[i][j] = segmentsAt(i, j, values);
        }
    // A step line that reaches the block boundary ends there, not loose.
    auto boundary = [](int i, int j) {
        if (StepFlag[i][j] == 1) StepFlag[i][j] = 2;
    };
    for (int j = b.jfirst - 1; j <= b.jlast; ++j) {
        boundary(b.ifirst - 1, j);
        boundary(b.ilast, j);
    }
    for (int i = b.ifirst; i <= b.ilast - 1; ++i) {
        boundary(i, b.jfirst - 1);
        boundary(i, b.jlast);
    }
}

void smoothStepLines(const GridBlock& b) {
    for (int pass = 0; pass < SmoothingPasses; ++pass) {
        for (int jj = b.jfirst; jj <= b.jlast - 1; ++jj)
            for (int i = b.ifirst; i <= b.ilast - 1; ++i) {
                if (StepFlag[i][jj] != 1) continue;
                // Two adjacent loose ends: the segment between them is removed. Clearing both
                // flags keeps them out of the rest of the pass, until the recount.
                if (StepFlag[i - 1][jj] == 1) {
                    StepFlag[i][jj] = StepFlag[i - 1][jj] = 0;
                    CellStepJ[i][jj] = 0;
                }
                if (StepFlag[i][jj] == 1 && StepFlag[i][jj - 1] == 1) {
                    StepFlag[i][jj] = StepFlag[i][jj - 1] = 0;
                    CellStepI[i][jj] = 0;
                }
                if (StepFlag[i][jj] != 1) continue;
                // A remaining loose end is continued straight ahead, in whichever of the four
                // directions its line points, if the counts there differ by more than one. Neither
                // F232 nor the slope is tested here.
                if (CellStepI[i][jj] != 0 && std::abs(ant[i][jj + 1] - ant[i + 1][jj + 1]) > 1)
                    CellStepI[i][jj + 1] = ant[i + 1][jj + 1] - ant[i][jj + 1];
                if (CellStepI[i][jj + 1] != 0 && std::abs(ant[i][jj] - ant[i + 1][jj]) > 1)
                    CellStepI[i][jj] = ant[i + 1][jj] - ant[i][jj];
                if (CellStepJ[i][jj] != 0 && std::abs(ant[i + 1][jj] - ant[i + 1][jj + 1]) > 1)
                    CellStepJ[i + 1][jj] = ant[i + 1][jj + 1] - ant[i + 1][jj];
                if (CellStepJ[i + 1][jj] != 0 && std::abs(ant[i][jj] - ant[i][jj + 1]) > 1)
                    CellStepJ[i][jj] = ant[i][jj + 1] - ant[i][jj];
            }
        // The segments have changed, so the flags are renewed to show the next pass the new line
        // ends.
        countStepFlags(b);
    }
    smallestSteps(b);
}

void closeStepCorners(const GridBlock& b) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast - 1; ++i) {
            const int dc = ant[i + 1][j] - ant[i][j];
            if (dc == 0 || CellStepI[i][j] != 0) continue;
            // Both columns lie beside a column at least two cells deeper on the same side, so
            // their own difference becomes a step too, even a difference of one. Counts of 3 and 2
            // with 6 north of both have steps of 3 and 4 there, and the side between them gets -1.
            if ((CellStepJ[i][j] > 1 && CellStepJ[i + 1][j] > 1) ||
                (CellStepJ[i][j - 1] < -1 && CellStepJ[i + 1][j - 1] < -1))
                CellStepI[i][j] = dc;
        }
    // This loop also sees the CellStepI entries just added above.
    for (int j = b.jfirst; j <= b.jlast - 1; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            const int dc = ant[i][j + 1] - ant[i][j];
            if (dc == 0 || CellStepJ[i][j] != 0) continue;
            if ((CellStepI[i][j] > 1 && CellStepI[i][j + 1] > 1) ||
                (CellStepI[i - 1][j] < -1 && CellStepI[i - 1][j + 1] < -1))
                CellStepJ[i][j] = dc;
        }
}

TwoLevelStepCorners twoLevelStepCorners() {
    TwoLevelStepCorners found;
    if (F64 != 9 || !gridArraysExist()) return found;
    for (int number = 1; number <= std::min(NoBlocks, MaxBlocks); ++number) {
        const GridBlock& b = Blocks[number];
        if (b.auxKind == 1 || b.soilBlock != 0 || b.bedFromGeodata != 1) continue;
        for (int j = std::max(b.jfirst, 1); j <= std::min(b.jlast, G1_2); ++j)
            for (int i = std::max(b.ifirst, 1); i <= std::min(b.ilast, G1); ++i) {
                if (ant[i][j] <= 0) continue;
                for (int m = 1; m <= 4; ++m) {
                    const int pi = i + ColumnCornerDi[m], pj = j + ColumnCornerDj[m];
                    // These tests match the deep case in steppedCornerLevels, narrowed to points
                    // with two segments and two levels, where one layer spans the whole depth.
                    if (StepFlag[pi][pj] != 2 || CellStepMin[pi][pj] <= 1 || antlin[pi][pj] != 2) continue;
                    if (!deepStep(i, j, m)) continue;
                    // Counts pairs of column and corner, so one point can count more than once;
                    // only the first position is kept.
                    if (found.count++ == 0) found.i = pi, found.j = pj;
                }
            }
    }
    return found;
}

int buildSteppedColumns() {
    if (!gridArraysExist()) {
        zlogTry("Error in grid generation: the grid arrays of the stepped grid do not exist\n");
        return CellRequestInvalid;
    }
    NotedPoints capped;
    int result = 0;
    for (int number = 1; number <= std::min(NoBlocks, MaxBlocks) && result == 0; ++number) {
        GridBlock& b = Blocks[number];
        if (b.auxKind == 1 || b.soilBlock != 0) continue;
        if (!openColumnBlock(b, number)) continue;
        if (b.bedFromGeodata == 1) {
            cornerLevelCounts(b, F94, F94_2, LevelExponent, capped);
            for (int j = b.jfirst; j <= b.jlast; ++j)
                for (int i = b.ifirst; i <= b.ilast; ++i) ant[i][j] = unmaskedColumnCells(i, j);
        } else if (!boxBlockCounts(b, number)) {
            // A box block that cannot be counted is closed and skipped, and the remaining blocks
            // are still built.
            closeColumnBlock(b);
            continue;
        }
        // All cells need numbers before any is made, since a cell refers to neighbours and to the
        // cell above it that do not exist yet.
        numberCells(b);
        findStepSegments(b);
        smallestSteps(b);
        countStepFlags(b);
        if (F232_2 == 1) smoothStepLines(b);
        closeStepCorners(b);
        // The loose ends of the step lines: one level less, so that the
        // surplus cells of the columns there sit on the bed.
        for (int j = b.jfirst; j <= b.jlast - 1; ++j)
            for (int i = b.ifirst; i <= b.ilast - 1; ++i)
                if (StepFlag[i][j] == 1) antlin[i][j] = std::max(antlin[i][j] - 1, 1);
        // The cell counts were taken before antlin was lowered, so columns at a loose end keep
        // their cells. If antlin falls from 5 to 4, u becomes 1/3, and the lowest of 4 cells has
        // bottom 4/3, cut to 1, and top 1: no height at that corner.
        result = makeCells(b);
        if (result != CellMade) break;
        joinCoincidentCorners(b.cellstart, b.firstsurface, b.firstpoint);
        closeColumnBlock(b);
    }
    reportCappedLevels(capped);
    return result;
}
