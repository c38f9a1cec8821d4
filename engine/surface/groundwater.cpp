/*
 * Runs the groundwater levels forward in time with an implicit equation solved by alternating
 * sweeps. Groundwater() checks its inputs, sets the starting levels on the first call, builds the
 * equation rows and then repeats the sweeps. Levels live in GroundwaterLevel by bed column, while
 * the equation works in the shared arrays by bed cell, so each sweep reads the former and writes
 * its result back at the end. The rows have to be assembled before a sweep, because assembly also
 * sizes oldLevel, and again after a surface stage, which can change the river levels and the grid.
 */
#include "engine/surface/groundwater.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/grid/grid_checks.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_params.h"
#include "engine/state/engine_lock.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/surface.h"

namespace {

// Replaceable through groundwaterHooks(); resetGroundwaterState() leaves a replacement in place.
GroundwaterHooks hooks = {surfaceSolver};

// Missing is kept apart from Read because only a missing file lets the first call take its
// starting levels from the river.
enum class Wlinit { NotRead, Read, Missing };

// Kept between calls.
Wlinit wlinitState = Wlinit::NotRead;
bool firstCallDone = false;
int groundwaterBlock = 0;
int sweepCount = 0;

// The previous level of each bed cell (the equation's old value), owned here:
// the equation steps point the shared old-value pointer at their own arrays.
std::vector<double> oldLevel;

constexpr double DefaultLevel = 1.1;
// Lies below FixedLevelWeight, so a row given that weight counts as fixed.
constexpr double FixedTest = 1e10;
constexpr int SweepsOtherwise = 20;
constexpr int SurfaceStageInterval = 100;

// The groundwater block and the shift to the river columns it mirrors; false
// when no block has soilBlock 1.
bool findGroundwaterBlock(int& block, int& shift) {
    // Searching downward makes the last soil block win. With jlast 11 for block 1 and 21 for block
    // 2, the shift is 10 and column j = 12 mirrors j = 2. The outputs are written only on success,
    // so a caller's earlier block and shift survive a failed search.
    for (int b = std::min(NoBlocks, MaxBlocks); b >= 1; --b)
        if (Blocks[b].soilBlock == 1) {
            block = b;
            shift = b > 1 ? Blocks[b].jlast - Blocks[b - 1].jlast : 0;
            return true;
        }
    return false;
}

// One groundwater column: its bed column, its bed cell and the bed column of
// the river column it mirrors (0 when there is none).
struct Column {
    int i, j;
    int bed;       // bed column
    int cell;      // bed cell
    int riverBed;  // bed column of the river column
    int riverJ;
};

// The point arrays have one extra row at each end, so 0 and G1 + 1 are valid indices.
bool onGrid(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

// Bed columns count from 1, which leaves 0 free to mean "none" for points off the grid or without
// a column.
int bedColumnAt(int i, int j) {
    if (!pointbed || !onGrid(i, j)) return 0;
    const int p = pointbed[i][j];
    return p >= 1 && p <= NoBedCells ? p : 0;
}

// Visits the groundwater columns with a bed cell, j outer and i inner, each
// range ascending or descending.
template <class Visit>
void forEachColumn(int block, int shift, bool descending, Visit&& visit) {
    const GridBlock& b = Blocks[block];
    auto one = [&](int i, int j) {
        const int bed = bedColumnAt(i, j);
        if (bed == 0 || !Bcell) return;
        const int cell = Bcell[bed];
        if (cell < 1 || cell > NoCells) return;
        // The mirrored j may fall off the grid; riverBed is then 0, and visitors must test it
        // before use.
        visit(Column{i, j, bed, cell, bedColumnAt(i, j - shift), j - shift});
    };
    if (descending) {
        // The reverse of the ascending order. Alternating the two carries changes across the block
        // in both directions within one pass.
        for (int j = b.jlast; j >= b.jfirst; --j)
            for (int i = b.ilast; i >= b.ifirst; --i) one(i, j);
    } else {
        for (int j = b.jfirst; j <= b.jlast; ++j)
            for (int i = b.ifirst; i <= b.ilast; ++i) one(i, j);
    }
}

// Column (i, j) lies between points i - 1 and i, and j - 1 and j, so its value is the mean of
// those four corners; 0.0 when a corner is off the grid.
double cornerMean(int i, int j, int level) {
    if (!onGrid(i - 1, j - 1) || !onGrid(i, j)) return 0.0;
    return 0.25 * (zval[i - 1][j - 1][level] + zval[i][j - 1][level] + zval[i][j][level] + zval[i - 1][j][level]);
}

// Returns 0.0 without a top cell, which reads like a real level; the river branch of the assembly
// therefore checks for a bottom cell first.
double topOfColumn(int i, int j) {
    const int t = columnTopCell(i, j);
    return t > 0 ? Cz[t] + Ckdist[t] : 0.0;
}

// Area of the face of `cell` on one side; 0 without a cell or a face.
double sideArea(int cell, const int* faces) {
    if (cell < 1 || cell > NoCells) return 0.0;
    const int f = faces[cell];
    return f >= 1 && f <= NoSurfaces ? Farea[f] : 0.0;
}

double bottomFaceArea(int cell) {
    const int f = Csurfb[cell];
    return f >= 1 && f <= NoSurfaces ? FvecZ[f] : 0.0;
}

// "wlinit": lines "i j level", used where the column has a bed column.
void readWlinit() {
    std::FILE* file = std::fopen("wlinit", "r");
    if (!file) {
        wlinitState = Wlinit::Missing;
        setStatusText("have not used 'wlinit' file ");
        // Only a fallback: firstCall() replaces it with river levels when block 2 is the soil
        // block.
        for (int b = 1; b <= NoBedCells; ++b) GroundwaterLevel[b] = DefaultLevel;
        return;
    }
    int used = 0;
    // Bounds the read by the grid size; the long long factor keeps the product from overflowing an
    // int.
    const long long most = 5LL * NoCells;
    for (long long lines = 0; lines < most; ++lines) {
        int i = 0, j = 0;
        double level = 0.0;
        // The end of the file, or the first line without three readable numbers, ends the reading;
        // the levels read so far stay.
        if (scanNumbers(file, "wlinit", "%d %d %lf", &i, &j, &level) != 3) break;
        if (i <= 0 || i >= G1 || j <= 0 || j >= G1_2) continue;
        const int bed = bedColumnAt(i, j);
        if (bed == 0) continue;
        // A column listed twice keeps its last level, and columns the file does not list keep the
        // level they had.
        GroundwaterLevel[bed] = level;
        ++used;
    }
    std::fclose(file);
    wlinitState = Wlinit::Read;
    zlog("Have read %d water level points from wlinit file\n", used);
}

// Runs once, before the first assembly, and marks itself done only at its end.
void firstCall(int block, int shift) {
    if (wlinitState == Wlinit::NotRead) readWlinit();
    if (block == 0) {
        zlog("Error in groundwater computation: groundwater grid not generated\n"
             "Data sets F ??? are missing in your control file\n\n");
        fatalExit(-9);
    }
    // Levels read from "wlinit" take precedence; the river's water surface is used only without
    // that file.
    const bool fromRiver = wlinitState == Wlinit::Missing && NoBlocks >= 2 && Blocks[2].soilBlock == 1;
    forEachColumn(block, shift, false, [&](const Column& c) {
        if (fromRiver) GroundwaterLevel[c.bed] = cornerMean(c.i, c.riverJ, znumber);
        if (SlideBedLevel) SlideBedLevel[c.bed] = cornerMean(c.i, c.riverJ, 1);
    });
    computeColumnAreas();
    firstCallDone = true;
}

// Pause point 3, then the windows' requests: 100 holds here again, 101 at the
// next grid generation.
void pausePointThree() {
    pausePoint(3, "PauseFlag = 3");
    int expected = 100;
    // Changes the flag only if it still holds 100, so a different request made meanwhile is not
    // overwritten. A failed exchange stores the actual value in expected, which is why it is set
    // again before the test for 101.
    if (!PauseFlag.compare_exchange_strong(expected, 3)) {
        expected = 101;
        PauseFlag.compare_exchange_strong(expected, 1);
    }
}

// Sides at the block's edge have a zero coefficient, so whatever Cf holds behind them adds
// nothing.
double neighbourSum(int c) {
    return Cae[c] * Cf[Ccelle[c]] + Caw[c] * Cf[Ccellw[c]] + Can[c] * Cf[Ccelln[c]] + Cas[c] * Cf[Ccells[c]];
}

bool fixedCell(int c) { return Cap[c] >= FixedTest; }

// One time step. GroundwaterLevel stays at the step's starting level until the final loop, so
// every pass refers to the same old level.
void sweep(int block, int shift) {
    const double dt = F17;
    forEachColumn(block, shift, true, [&](const Column& col) {
        const int c = col.cell;
        if (fixedCell(c)) return;
        const double level = GroundwaterLevel[col.bed];
        oldLevel[c] = level;
        Csource[c] = level * bottomFaceArea(c) / dt;
    });
    for (int pass = 0; pass < F33_2; ++pass) {
        // A fixed column keeps its level exactly: it is the river's.
        forEachColumn(block, shift, false, [&](const Column& col) {
            const int c = col.cell;
            // New values are used at once by the columns visited later in the same loop.
            if (!fixedCell(c)) Cf[c] = (neighbourSum(c) + Csource[c]) / Cap[c];
        });
        forEachColumn(block, shift, true, [&](const Column& col) {
            const int c = col.cell;
            if (fixedCell(c)) return;
            Cf[c] = (neighbourSum(c) + Csource[c]) / Cap[c];
            const double level = GroundwaterLevel[col.bed];
            oldLevel[c] = level;
            // The next pass starts from the mean of the old and new levels: with 2.0 before and
            // 3.0 now, the source is 2.5 times the bottom area over dt.
            Csource[c] = (0.5 * level + 0.5 * Cf[c]) * bottomFaceArea(c) / dt;
        });
    }
    forEachColumn(block, shift, false, [&](const Column& col) {
        GroundwaterLevel[col.bed] = Cf[col.cell];
        // The mirrored river column gets the same level, so both bed columns agree after each
        // sweep.
        if (col.riverBed > 0) GroundwaterLevel[col.riverBed] = Cf[col.cell];
    });
}

bool arraysExist() {
    return GroundwaterLevel && Cap && Cae && Caw && Can && Cas && Csource && Cf && Bcell && pointbed &&
           Cz && Ckdist && Cidist && Cjdist && Farea && FvecZ && ColumnArea && zval;
}

}  // namespace

GroundwaterHooks& groundwaterHooks() { return hooks; }

void resetGroundwaterState() {
    wlinitState = Wlinit::NotRead;
    firstCallDone = false;
    groundwaterBlock = 0;
    sweepCount = 0;
    // Swapping with an empty vector releases the memory, which clear() would not; the next
    // assembly sizes it again.
    std::vector<double>().swap(oldLevel);
}

void assembleGroundwaterCoefficients() {
    int block = 0, shift = 0;
    if (!findGroundwaterBlock(block, shift)) fatalExit(-8);
    const double k = F262_2, dt = F17;
    const GridBlock& b = Blocks[block];
    oldLevel.assign(static_cast<std::size_t>(std::max(MaxCeller, 1)), 0.0);
    // Starts the iteration from the current levels, so Cf holds a valid neighbour value before any
    // row is solved.
    forEachColumn(block, shift, false, [&](const Column& col) {
        Cf[col.cell] = oldLevel[col.cell] = GroundwaterLevel[col.bed];
    });
    forEachColumn(block, shift, false, [&](const Column& col) {
        const int c = col.cell;
        // The flow section is made of the bed cell and the cell above it; without an upper cell,
        // index 0 gives an area of 0.
        const int above = Ccellt[c] >= 1 && Ccellt[c] <= NoCells ? Ccellt[c] : 0;
        auto conductance = [&](const int* faces, double distance) {
            // For face areas 4 and 2, k = 0.01 and a distance of 10, this is 6 * 0.01 * 0.5 / 10 =
            // 0.003.
            return (sideArea(c, faces) + sideArea(above, faces)) * k * 0.5 / distance;
        };
        // A zero coefficient at the block's edge closes that side, so no water crosses it.
        Cas[c] = col.j > b.jfirst ? conductance(Csurfs, Cjdist[c]) : 0.0;
        Can[c] = col.j < b.jlast ? conductance(Csurfn, Cjdist[c]) : 0.0;
        Caw[c] = col.i > b.ifirst ? conductance(Csurfw, Cidist[c]) : 0.0;
        Cae[c] = col.i < b.ilast ? conductance(Csurfe, Cidist[c]) : 0.0;
        // The storage term makes the diagonal larger than the sum of the side coefficients, which
        // the sweeps need to converge.
        const double storage = ColumnArea[col.i][col.j] / dt;
        Cap[c] = Cas[c] + Cae[c] + Can[c] + Caw[c] + storage;
        Csource[c] = oldLevel[c] * storage;
    });
    forEachColumn(block, shift, false, [&](const Column& col) {
        const int c = col.cell;
        if (onGrid(col.i, col.riverJ) && columnBottomCell(col.i, col.riverJ) > 0) {
            const double river = topOfColumn(col.i, col.riverJ);
            // With this weight on both diagonal and source, the row's solution is the river level
            // whatever the neighbours hold. It also passes the fixedCell() test, so the sweeps
            // leave Cf alone and copy it to GroundwaterLevel at their end.
            Cap[c] = FixedLevelWeight;
            Csource[c] = river * FixedLevelWeight;
            Cf[c] = river;
            return;
        }
        const double ground = topOfColumn(col.i, col.j);
        // A level of 3.2 under ground at 2.9 becomes 2.9. Cf, oldLevel and the source are then set
        // again so that the whole row starts from the capped level.
        const double level = std::min(GroundwaterLevel[col.bed], ground);
        GroundwaterLevel[col.bed] = level;
        Cf[c] = oldLevel[c] = level;
        Csource[c] = level * ColumnArea[col.i][col.j] / dt;
        if (col.riverBed > 0) GroundwaterLevel[col.riverBed] = std::min(GroundwaterLevel[col.riverBed], ground);
    });
}

// The return value is 0 on failure too; callers have to look at ErrorBreak.
int Groundwater() {
    setRoutineText(" Groundwater ");
    if (!arraysExist()) {
        zlog("Error in groundwater computation: the arrays of the groundwater levels do not exist (F 262 = %d)\n",
             F262);
        setStatusText("Error in groundwater computation: no groundwater arrays");
        ErrorBreak = 1;
        return 0;
    }
    // Written as a negation so that a NaN time step is refused as well.
    if (!(F17 > 0.0)) {
        // The storage term divides by the time step.
        zlog("Error in groundwater computation: the time step of F 17 is %lf; it must be above 0\n", F17);
        setStatusText("Error in groundwater computation: F 17 must be above 0");
        ErrorBreak = 1;
        return 0;
    }
    const int sweeps = F262 == 1 ? iterGlobalMax : SweepsOtherwise;
    int block = 0, shift = 0;
    // A missing block is passed on as 0, so that the first call can log its message and exit with
    // -9; later calls exit with -8.
    if (!findGroundwaterBlock(block, shift)) block = 0;
    if (!firstCallDone) firstCall(block, shift);
    if (block == 0) fatalExit(-8);
    groundwaterBlock = block;

    assembleGroundwaterCoefficients();
    for (int n = 1; n <= sweeps; ++n) {
        sweepCount = n;
        sweep(groundwaterBlock, shift);
        // Outside F 262 = 1 the sweeps run on one assembly, without advancing the clock or calling
        // the surface stage.
        if (F262 != 1) continue;
        setStimet(stimet() + F17);
        // With iterGlobalMax = 250 the stage runs after sweeps 100 and 200, and the last 50 sweeps
        // end without one.
        if (n % SurfaceStageInterval != 0) continue;
        // The surface stage moves the river's levels with block 2 taken as a
        // river block; the groundwater block is the soil block again after it,
        // whether or not the regeneration inside it rebuilt the soil block.
        const int blockTwoFlag = NoBlocks >= 2 ? Blocks[2].soilBlock : 0;
        if (NoBlocks >= 2) Blocks[2].soilBlock = 0;
        hooks.surfaceStage();
        // A value the stage itself has set is kept; only a flag still at 0 is put back.
        if (NoBlocks >= 2 && Blocks[2].soilBlock == 0) Blocks[2].soilBlock = blockTwoFlag;
        int again = 0;
        if (findGroundwaterBlock(again, shift)) groundwaterBlock = again;
        // The old rows hold river levels and cell numbers from before the stage, so they cannot be
        // swept again.
        assembleGroundwaterCoefficients();
        pausePointThree();
    }
    pausePoint(3, "PauseFlag = 3");
    setRoutineText("End groundwater");
    return 0;
}
