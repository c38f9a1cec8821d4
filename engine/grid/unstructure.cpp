#include "engine/grid/unstructure.h"

#include "engine/setup/checked_int.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/grid/block_joining.h"
#include "engine/grid/block_table.h"
#include "engine/grid/cell_creation.h"
#include "engine/grid/column_layering.h"
#include "engine/grid/depth_law_columns.h"
#include "engine/grid/discharge_groups.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/soil_blocks.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/output/output.h"
#include "engine/setup/arrays.h"
#include "engine/setup/case_files.h"
#include "engine/setup/control_writer.h"
#include "engine/setup/zidido_log.h"
#include "engine/grid/discharge_areas.h"
#include "engine/solver/parallel/solver_range.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timeo_requests.h"

namespace {

std::atomic<bool> generationFailed{false};

GridAlgorithms algorithms = {
    buildDepthLawColumns,   buildFixedLevelColumns, buildSurfaceHungColumns,    buildBedStackedColumns,
    buildStepPointColumns,  buildSteppedColumns,    buildCornerFractionColumns, buildPointStackColumns,
    buildMultiNeighbourColumns, Unstructure2,
};

// Passes of the dead-end flagging.
constexpr int DeadEndPasses = 21;
// Room one cell may need, as createCell reserves it.
constexpr int PointsPerCell = 8;
constexpr int FacesPerCell = 6;

const char* const CapacityStatus = " Error: unstructured arrays too small, increase F 65 ";
const char* const GenerationStatus = " Error in grid generation ";

double wallClockSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Ends a failed generation: the status line (unless `status` is null, when the
// failing step already wrote it), ErrorBreak and the failure flag.
int fail(int code, const char* status) {
    if (status) setStatusText(status);
    ErrorBreak = 1;
    generationFailed = true;
    MetricDone = 0;
    return code;
}

bool onStructuredGrid(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

bool structuredArraysExist() {
    return xval && yval && zval && ant && antlin && cellijk && StepFlag && oldbottomcell && ColumnArea;
}

// The block table must fit the structured arrays before any loop indexes
// them: a block's point lines ifirst-1..ilast and jfirst-1..jlast, and the
// neighbour columns beside it, lie within 0..ni+1 and 0..nj+1. A block beyond
// the last j line is the case the generation reports with -44 (at its end
// when the block only reaches the line).
int checkBlocksFitGrid() {
    if (NoBlocks < 0 || NoBlocks > MaxBlocks) {
        zlog("Error in grid generation: %d blocks in the block table, which holds %d\n", NoBlocks, MaxBlocks);
        return fail(GridBlocksOutside, GenerationStatus);
    }
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind == 1 || block.ifirst > block.ilast || block.jfirst > block.jlast) continue;
        if (block.jlast > G1_2) fatalError(-44, "Error in allocation of blocks: increase 2nd integer on G 1 data set\n\n");
        if (block.ifirst < 1 || block.jfirst < 1 || block.ilast > G1) {
            zlog("Error in grid generation: block %d has columns i = %d..%d, j = %d..%d, outside the grid lines of "
                 "the G 1 data set\n",
                 b, block.ifirst, block.ilast, block.jfirst, block.jlast);
            return fail(GridBlocksOutside, GenerationStatus);
        }
    }
    return 0;
}

// The soil block of the previous generation (see dropPreviousSoilBlock).
bool previousSoilBlock(int b) {
    if (!(F236 > 1 || F262 > 0) || b <= 1 || b > NoBlocks) return false;
    return Blocks[b].soilBlock == 1 || (b == 2 && NoBlocks == 2 && inSoilPlaceOf(Blocks[2], Blocks[1]));
}

bool absurdLevel(double z) { return std::isnan(z) || z < -1000.0 || z > 10000.0; }

// The depth of the grid points of the blocks with bed columns: the largest is
// kept in CurrentMaxDepth and sets MaxDepth by layeringDepthScale (F 209
// above 0 replaces it).
// The soil block's thickness is no water depth: it would thin the layers of
// the river once the soil block exists.
// With F 369 = 1 an absurd bed or surface level stops the generation.
bool checkLevelsAndDepth() {
    double largest = 0.0;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind != 0 || block.noColumns != 0 || previousSoilBlock(b)) continue;
        for (int j = block.jfirst - 1; j <= block.jlast; ++j)
            for (int i = block.ifirst - 1; i <= block.ilast; ++i) {
                const double bed = zval[i][j][1], surface = zval[i][j][znumber];
                if (F369 == 1 && (absurdLevel(bed) || absurdLevel(surface))) {
                    zlog("Bug found for z values in grid: (%d,%d), Iter = %d\n", i, j, Iter.load());
                    zlog("Z levels: %lf %lf\n", bed, surface);
                    zlog("Iter = %d\n", Iter.load());
                    PauseFlag = 40;
                    setStatusText("Bug in grid found");
                    return false;
                }
                const double depth = surface - bed;
                if (depth > largest) largest = depth;
            }
    }
    CurrentMaxDepth = largest;
    MaxDepth = layeringDepthScale(MaxDepth, largest);
    if (F209 > 0) MaxDepth = F209;
    return true;
}

void keepPreviousBottomCells() {
    for (int i = 0; i <= G1; ++i)
        for (int j = 0; j <= G1_2; ++j) {
            oldbottomcell[i][j] = storedCellIndex(zval[i][j][0]);
            zval[i][j][0] = 0;
        }
}

// The coarse blocks of the multilevel driver (F 152) follow the blocks of
// the grid; a new grid starts without them and gets them again from the
// builder that made them.
void dropCoarseLevelBlocks() {
    if (F152 <= 0) return;
    while (NoBlocks > 1 && Blocks[NoBlocks].auxKind == 0 && Blocks[NoBlocks].noColumns >= 2) NoBlocks -= 1;
}

// The soil block of the previous generation sits at the end of the table; it
// is built again after the layering. A computation may have cleared its flag
// for a while (the groundwater levels do around their surface stage): it is
// still the soil block when it lies in the soil block's place.
void dropPreviousSoilBlock() {
    if (!(F236 > 1 || F262 > 0) || NoBlocks <= 1) return;
    if (previousSoilBlock(NoBlocks)) NoBlocks -= 1;
}

// A capacity stop of the layering: the refused cell left the counts within
// one cell's room of a capacity (createCell keeps that reserve), or the
// layering returned the capacity code itself.
bool layeringRanOutOfRoom(int result) {
    const int capacityCode = -std::max({NoCells, NoSurfaces, NoPoints, 1});
    return (result < CellRequestInvalid && result == capacityCode) || NoPoints + PointsPerCell >= MaxPoints - 1 ||
           NoSurfaces + FacesPerCell >= MaxFlater - 1 || NoCells + 1 >= MaxCeller - 1;
}

int overflow(bool countsReported) {
    const int code = handleCapacityOverflow(countsReported);
    return fail(code, statusText() == CannotOpenZidido ? nullptr : CapacityStatus);
}

int runLayering() {
    const GridLayering layering = chooseGridLayering();
    if (!layering) return 0;
    const int result = layering();
    if (result < 0) {
        if (layeringRanOutOfRoom(result)) return overflow(true);
        zlog("Error in grid generation: the F 64 %d grid stopped with code %d\n", F64, result);
        return fail(result, GenerationStatus);
    }
    // The counts the cells left must stay below the capacities minus 1.
    if (unstructuredCapacityReached() || NoCells < 0 || NoSurfaces < 0 || NoPoints < 0) return overflow(false);
    return 0;
}


// The soil block beside block 1 (F 236 above 1 or F 262 above 0); a block that
// does not fit ends the process after the builder's own messages. A block
// table where record 2 is another block keeps it: the generation fails.
int buildSoilBlockStep() {
    if (!(F236 > 1 || F262 > 0)) return 0;
    if (F262 > 0 && F236 == 0) zlog("Warning: F 262 data is set without setting slide data set F 236\n\n");
    const int result = F289_2 != 0 ? buildSoilBlock2(1) : buildSoilBlock(1);
    if (result == SoilBlockRefused) return fail(GridBlocksOutside, " Error in grid generation: no room for the soil block ");
    if (result != 0) fatalExit(-1);
    return 0;
}

// The two-dimensional block of F 68 or F 311, or the record of a previous one
// dropped. 0, or the code of the failed generation.
int twoDimensionalBlockStep() {
    int result = 0;
    if (Hydrostatic == 1 || Hydrostatic > 2)
        result = add2DBlock();
    else if (F311 == 1)
        result = add2DBlockAlt();
    else if (NoBlocks >= 1 && Blocks[NoBlocks].auxKind == 1)
        NoBlocks -= 1;
    if (result == GridBlocksOutside) return fail(result, GenerationStatus);
    if (result < 0) return overflow(true);
    return 0;
}

bool bedStatisticsWindowOpen() {
    const double t = stimet();
    return F358 > 0 && F358_5 < t && t < F358_6;
}

void logEndCounts() {
    int points = 0;
    if (NoBlocks >= 1) {
        const GridBlock& block = Blocks[1];
        for (int i = block.ifirst - 1; i <= block.ilast; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast; ++j)
                if (onStructuredGrid(i, j)) points += antlin[i][j];
    }
    zlog("End of Unstructure, Iter = %d, NoCells = %d\n", Iter.load(), NoCells);
    zlog("Number of antlin points: %d, NoPoints: %d\n", points, NoPoints);
}

void warnNoCells() {
    zlog("Warning: No cells were generated in grid\n");
    setStatusText("Warning: No cells generated in grid. For 2D: remember F 159");
    if (F159 == 1)
        zlog("If you are generating a 2D width-averaged grid, you need need to modify the F 159 data set so that "
             "the 4th integer is 1\n");
}

void checkLastJLine() {
    for (int b = 1; b <= NoBlocks; ++b)
        if (Blocks[b].jlast >= G1_2)
            fatalError(-44, "Error in allocation of blocks: increase 2nd integer on G 1 data set\n\n");
}

// With the debug letter D: a cross-section of block 1 without any cell splits
// the grid in two; the results are written and the run ends.
void checkGridSplit() {
    if (F1 != 'D' || NoBlocks < 1 || Blocks[1].auxKind == 1) return;
    const GridBlock& block = Blocks[1];
    bool split = false;
    for (int i = block.ifirst; i <= block.ilast; ++i) {
        double sum = 0.0;
        for (int j = block.jfirst; j <= block.jlast; ++j) sum += zval[i][j][0];
        if (sum != 0.0) continue;
        split = true;
        zlog("Error: Grid split for cross-section no %d\n", i);
        zlog("Cross-section profile: zval[1],zval[i][znumber],zval[i-1][znumber],Bminwaterlevel\n");
        // With F 371 each line ends with the column's lowest water level.
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int b = pointbed ? pointbed[i][j] : 0;
            if (F371 > 0)
                zlog("%d %d %d %lf %lf %lf %lf\n", j, b, ant[i][j], zval[i][j][1], zval[i][j][znumber],
                     zval[i - 1][j][znumber], F371Level && b >= 1 && b < bedColumnCapacity() ? F371Level[b] : 0.0);
            else
                zlog("%d %d %d %lf %lf %lf\n", j, b, ant[i][j], zval[i][j][1], zval[i][j][znumber],
                     zval[i - 1][j][znumber]);
        }
    }
    if (!split) return;
    writeOutputFiles();
    F257 = 2;
    writeUnstruc();
    fatalExit(-77);
}

void logGenerationTime() {
    const double now = wallClockSeconds();
    const double since = ComputationStartTime > 0.0 ? GridStartTime - ComputationStartTime : 0.0;
    zlog("Grid genereation time: %lf seconds at %lf seconds\n", now - GridStartTime, since);
    GridTime += now - GridStartTime;
}

// The common post-processing after the layering. GridGenerated, or the code
// of a failed step.
int postProcess() {
    if (F114 == 20) fillBottomNeighbourTables();

    if (const int listed = listBoundaryCells(); listed != 0)
        return fail(listed, " Error listing the boundary cells of nested blocks ");

    if (runBlockJoinPass() == SurfacePairTableFull)
        return fail(SurfacePairTableFull, " Error: increase 5th integer on F 65 data set ");

    if (Iter < 2 && Cbedcell && !numberBedColumns()) return fail(GridBlocksOutside, GenerationStatus);
    if (Cbedcell) linkCellsToBedColumns();
    zval[0][0][1] = 0.0;
    zval[0][0][znumber] = 0.0;

    applyWaterEdgeOptions();
    if (const int soil = buildSoilBlockStep(); soil != 0) return soil;
    saveFineGridCounts();
    if (const int failed = twoDimensionalBlockStep(); failed != 0) return failed;

    flagDeadEndCells();
    findMonitoringCells();
    if (bedStatisticsWindowOpen()) sampleBedStatistics();

    pausePoint(2, "PauseFlag = 2");

    if (F1 == 'Q' || F299 > 0) logEndCounts();
    if (NoCells == 0) warnNoCells();
    checkLastJLine();
    checkGridSplit();
    // A column that gained or lost a cell numbers the faces after it anew:
    // every group lists the faces of this grid before anything reads them.
    setAllDischargeAreas();
    if ((F314 > 0 || F314_2 > 0) && DischargeGroups[1].surfno == 0) setAutoDischargeGroups();
    if (stimet() < 0.001 || F1 == 'D') zlog("End Unstructure %d cells\n", NoCells);
    if (F1 == 'P') logGenerationTime();
    MetricDone = 0;
    return GridGenerated;
}

int generate() {
    if (F1 == 'P') GridStartTime = wallClockSeconds();
    if (F488 > 0) {
        const int result = algorithms.secondGenerator();
        if (result < 0) return fail(result, GenerationStatus);
        return GridFromSecondGenerator;
    }
    if (stimet() < 0.001 || F1 == 'D') zlog("Generating grid with F 64 %d algorithm. \n", F64);
    if (F308 > 0 && F209 < 0) zlog("Error: the F 209 data set has to be used when generating mpi grids\n");

    MaxBlockLevel = 0;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b)
        MaxBlockLevel = b == 1 ? Blocks[b].level : std::max(MaxBlockLevel, Blocks[b].level);

    if (!Cxvel && allocateUnstructuredArrays() < -0.01) {
        zlog("Error in allocation of arrays. The array size is probably\n"
             "larger than what is available of memory on your computer\n\n");
        return fail(GridArraysMissing, " Error in array allocation       ");
    }
    if (!structuredArraysExist() || !Ccellt || !Fcell1 || !PointX) {
        zlog("Error in grid generation: the arrays of the grid do not exist\n");
        return fail(GridArraysMissing, " Error in array allocation       ");
    }
    if (const int blocks = checkBlocksFitGrid(); blocks != 0) return blocks;

    pausePoint(1, "PauseFlag = 1");
    if (PauseFlag == 30) return fail(GridGenerationHalted, "PauseFlag = 30");

    holdUnlistableGroupFaces();
    resetUnstructuredGrid();
    SaveOldColumns = 1;
    InterpolationPending = 1;
    MetricDone = 0;

    if (!checkLevelsAndDepth()) return fail(GridGenerationHalted, nullptr);
    keepPreviousBottomCells();
    computeColumnAreas();
    if (F94 < 0) computeF94();
    dropCoarseLevelBlocks();
    dropPreviousSoilBlock();
    if (F130 > 0 && NoBlocks <= 8) {
        if (addRefinedBlock() != 0) return fail(GridBlocksOutside, GenerationStatus);
        // The new block's columns need their areas like those of every block.
        computeColumnAreas();
        if (const int blocks = checkBlocksFitGrid(); blocks != 0) return blocks;
    }

    if (const int layered = runLayering(); layered != 0) return layered;
    return postProcess();
}

}  // namespace

namespace {

bool waterEdgeFamily(int f64) {
    return (f64 >= 2 && f64 <= 4) || (f64 >= 11 && f64 <= 13) || (f64 >= 30 && f64 <= 40) || f64 > 99;
}

}  // namespace

void applyWaterEdgeOptions() {
    if (!waterEdgeFamily(F64) || !Cbedcell || F102 <= 0) return;
    if (F533 > 0) prepareWaterEdge();
    switch (F493) {
        case 0: placeWaterEdgePoints0(); break;
        case 1: placeWaterEdgePoints1(); break;
        case 2: placeWaterEdgePoints2(); break;
        case 3: placeWaterEdgePoints3(); break;
        case 4: placeWaterEdgePoints4(); break;
        case 5: placeWaterEdgePoints5(); break;
        case 6: placeWaterEdgePoints6(); break;
        default: break;
    }
    if (F235 > 0) pairCellTypes();
    if (F390 == 1) snapDischargeLines();
}

int Unstructure() {
    clearGridGenerationFailure();
    return generate();
}

bool gridGenerationFailed() { return generationFailed; }
void clearGridGenerationFailure() { generationFailed = false; }

GridAlgorithms& gridAlgorithms() { return algorithms; }

GridLayering chooseGridLayering() {
    if (F137 > 0) return algorithms.multiNeighbour;
    switch (F64) {
        case 0: case 1: case 30: case 31: return algorithms.fixedLevel;
        case 2: case 5: case 6: case 32: case 35: case 36: return algorithms.surfaceHung;
        case 3: case 4: case 33: return algorithms.bedStacked;
        case 7: case 37: return algorithms.stepPoints;
        case 8: case 11: case 13: case 38: return algorithms.depthLaw;
        case 9: return algorithms.steppedColumns;
        case 10: case 12: return algorithms.cornerFraction;
        case 14: case 15: return algorithms.pointStacks;
        default: return F64 > 99 ? algorithms.depthLaw : nullptr;
    }
}

bool unstructuredCapacityReached() {
    return NoPoints >= MaxPoints - 1 || NoSurfaces >= MaxFlater - 1 || NoCells >= MaxCeller - 1;
}

int handleCapacityOverflow(bool countsReported) {
    const int code = -std::max({NoCells, NoSurfaces, NoPoints, 1});
    if (!zlogTry("%s", "")) {
        setStatusText(CannotOpenZidido);
        return code;
    }
    writeKoosurf();
    const bool controlNewWritten = writeControlNew() == 0;
    if (!countsReported) reportUnstructuredCapacity();
    if (controlNewWritten)
        zlog("The coordinates are in \"koosurf\" (Grid Editor: Add block from koosurf), the fixed points in \"control.new\" "
             "as W 6 lines:\ncopy those into control; \"control.new\" does not hold every data set\n\n");
    return code;
}

void fillBottomNeighbourTables() {
    int* const tables[4] = {CcellnBottom, CcellsBottom, CcellwBottom, CcelleBottom};
    int* const neighbours[4] = {Ccelln, Ccells, Ccellw, Ccelle};
    for (int* table : tables)
        if (!table) return;
    for (int* table : tables)
        for (int c = 0; c < MaxCeller; ++c) table[c] = 0;
    for (int c = 1; c <= NoCells && c < MaxCeller; ++c) {
        if (Ccellb[c] == 0) continue;
        int bottom = c;
        for (int steps = 0; Ccellb[bottom] > 0 && Ccellb[bottom] < MaxCeller && steps < NoCells; ++steps)
            bottom = Ccellb[bottom];
        for (int side = 0; side < 4; ++side)
            if (neighbours[side][c] == 0) tables[side][c] = neighbours[side][bottom];
    }
}

bool numberBedColumns() {
    if (!pointbed || !Bkooi || !Bkooj) return true;
    const long long room = bedColumnCapacity();
    int n = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!blockHasBedColumns(block)) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                if (n + 1 >= room) {
                    zlog("Error in grid generation: the blocks have more bed columns than the %lld the bed-column "
                         "arrays hold\n",
                         room - 1);
                    return false;
                }
                ++n;
                pointbed[i][j] = n;
                const int bottom = columnBottomCell(i, j);
                if (bottom < MaxCeller) Cbedcell[bottom] = n;
                Bkooi[n] = i;
                Bkooj[n] = j;
            }
    }
    return true;
}

void linkCellsToBedColumns() {
    Cbedcell[0] = 0;
    if (Bkooi) Bkooi[0] = 0;
    if (Bkooj) Bkooj[0] = 0;
    if (!pointbed) return;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind != 0) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j)
                forEachCellOfColumn(i, j, [&](int c) { Cbedcell[c] = pointbed[i][j]; });
    }
}

void flagDeadEndCells() {
    if (!Cdeadend) return;
    const int last = std::min(NoCells, MaxCeller - 1);
    int* const neighbours[6] = {Ccells, Ccelln, Ccelle, Ccellw, Ccellt, Ccellb};
    for (int pass = 0; pass < DeadEndPasses; ++pass)
        for (int c = 1; c <= last; ++c) {
            int open = 0;
            for (int* table : neighbours) {
                const int nb = table[c];
                if (nb > 0 && nb <= last && Cdeadend[nb] == 0) ++open;
            }
            if (open == 0 || (open == 1 && !(CdischargeGroup && CdischargeGroup[c] != 0))) Cdeadend[c] = 1;
        }
}

void findMonitoringCells() {
    const int requests = std::clamp(TimeoCount, 0, MaxTimeoRequests);
    for (int r = 0; r < requests; ++r) {
        TimeoRequest& request = TimeoRequests[r];
        const int items = std::clamp(request.count, 0, MaxTimeoItems);
        for (int n = 0; n < items; ++n) {
            const int i = request.valueCopy[n], j = request.second[n];
            if (i <= 0) continue;
            int c = columnBottomCell(i, j);
            for (int step = 0; c > 0 && c < MaxCeller && step <= request.index[n] && step < NoCells; ++step) {
                const int up = Ccellt[c];
                if (up <= 0 || up > NoCells) break;
                c = up;
            }
            request.value[n] = c;
        }
    }
}

void sampleBedStatistics() {
    double** const sums[4] = {DepthSum, BedLevelSum, BedDeviationSum, KFactorSum};
    for (double** sum : sums)
        if (!sum) return;
    // The window as the arrays hold it: i up to F 358 value 2, j up to value 4,
    // both within the grid.
    const int iFirst = std::max(F358, 0), iLast = std::min(F358_2, G1 + 1);
    const int jFirst = std::max(F358_3, 0), jLast = std::min(F358_4, G1_2 + 1);
    if (BedStatisticsSamples == 0)
        for (double** sum : sums)
            for (int i = iFirst; i <= iLast; ++i)
                for (int j = jFirst; j <= jLast; ++j) sum[i][j] = 0.0;
    const bool flow = Fflux && FvecZ && Cxvel && Cyvel && Csurft;
    for (int i = iFirst; i <= iLast; ++i)
        for (int j = jFirst; j <= jLast; ++j) {
            const double bed = zval[i][j][1];
            DepthSum[i][j] += zval[i][j][znumber] - bed;
            BedLevelSum[i][j] += bed;
            if (koominLevel) BedDeviationSum[i][j] += std::fabs(bed - koominLevel[0][i][j]);
            if (!flow) continue;
            double verticalFlux = 0.0, speed = 0.0;
            forEachCellOfColumn(i, j, [&](int c) {
                if (Ccellt[c] == 0) return;  // the top cell does not count
                const int top = Csurft[c];
                if (top > 0 && top < MaxFlater && std::fabs(FvecZ[top]) > 1e-20)
                    verticalFlux += std::fabs(Fflux[top] / FvecZ[top]);
                speed += std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]);
            });
            if (speed > 0.0) KFactorSum[i][j] += verticalFlux / speed;
        }
    BedStatisticsSamples += 1;
}
