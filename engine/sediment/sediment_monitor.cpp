// The sediment loop's own monitoring output: the history files along one grid
// line, the scour, inflow and residual records, the per-step continuity
// report, warnings and timing lines in "zidido", and the end summary.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "engine/grid/grid.h"
#include "engine/sediment/sediment.h"
#include "engine/sediment/sediment_loop_helpers.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/run_jobs.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/side_files.h"
#include "engine/state/structured_grid.h"
#include "engine/state/water_flow.h"

using namespace sediment_loop;

namespace {

std::FILE* bootimeoFile = nullptr;

// Creates (truncates) a monitoring file, optionally with a header. A file
// that cannot be written, here or at a later record, is reported in "zidido"
// and on standard error and counts as lost output; the run goes on.
void createFile(const char* name, const char* header) {
    CheckedAppend file(name, "w");
    if (file && header) std::fputs(header, file.get());
}

// Relative density of the sediment (F 11): sediment masses are volumes times
// 1000 times it.
double sedimentDensity() { return 1000.0 * F11; }

}  // namespace

void createHistoryFiles() {
    if (F522 > 0) {
        createFile("barcelona", nullptr);
        createFile("barcelona_wl", nullptr);
    }
    if (F514 > 0) createFile("scour", "Time iteration, time (sec), scour depth (m)\n");
}

void createModelFiles() {
    if (F368set) {
        createFile("braided",
                   "Time, BIactive1, BIactive2, BIactive3,   BItotal,  BIcell,  BIdepth, sinuosity, sidesfrac\n\n");
        if (F378 > 0) createFile("thalweg", "Thalweg file, time, x, y, z\n\n");
    }
    if (F174_3 > 1 || F377 > 0 || F464 > 0) createFile("outconc", nullptr);
    if (F1 == 'D' && InspaceA > 0)
        createFile("inconc.res", "Time (sec), inflow (kg) for different sizes\n\n");
    if (F1 == 'H') {
        createFile("bootime", nullptr);
        if (bootimeoFile) std::fclose(bootimeoFile);
        bootimeoFile = std::fopen("bootimeo", "r");
        if (!bootimeoFile) setStatusText("have not open file 'bootimeo' ");
    }
}

void closeBootimeo() {
    if (bootimeoFile) std::fclose(bootimeoFile);
    bootimeoFile = nullptr;
}

void writeBarcelonaRecords() {
    const GridBlock& block = Blocks[1];
    const int i0 = F522_2;
    if (i0 < 0 || i0 > G1 + 1) {
        // A grid line outside the grid has no levels to record.
        static OncePerLog told;  // in the log of each run
        if (told.first()) zlog("Error for F 522: grid line %d is outside the grid; no barcelona records\n", i0);
        return;
    }
    const double time = stimet();
    auto record = [&](const char* name, int level) {
        CheckedAppend file(name);
        std::FILE* f = file.get();
        if (!f) return;
        std::fprintf(f, "%lf ", time);
        for (int j = block.jfirst - 1; j <= block.jlast; ++j) std::fprintf(f, "%lf ", zval[i0][j][level]);
        std::fprintf(f, "\n");
    };
    record("barcelona", 1);
    record("barcelona_wl", znumber);
}

void writeInconcRecord() {
    CheckedAppend file("inconc.res");
    std::FILE* f = file.get();
    if (!f) return;
    std::fprintf(f, "%lf", stimet());
    for (int s = 1; s <= sizes(); ++s) std::fprintf(f, " %lf", SizeInflow[s]);
    std::fprintf(f, "\n");
}

void writeBootimeRecord() {
    CheckedAppend file("bootime");
    std::FILE* f = file.get();
    if (!f) return;
    std::fprintf(f, "%d ", Iter.load());
    std::fprintf(f, "%d %d %d %d ", InnerIterUsed, NoCells, NoSurfaces, NoPoints);
    for (int k = 1; k <= NoResiduals; ++k) std::fprintf(f, "%22.16le ", maxResidual(k));
    // The suspended volume of each size takes the slots after the residuals.
    for (int s = 1; s <= sizes(); ++s) {
        double volume = 0.0;
        for (int c = 1; c <= NoCells; ++c) volume += Cvol[c] * Cconc[s][c];
        std::fprintf(f, "%22.16le ", volume);
    }
    std::fprintf(f, "\n");
}

namespace {

// The bed level of grid point (i, j) when the sediment run started.
double startBedAt(int i, int j) { return SedimentStartBed[static_cast<std::size_t>(i) * (G1_2 + 2) + j]; }

bool startBedKnown() { return SedimentStartBed.size() == static_cast<std::size_t>(G1 + 2) * (G1_2 + 2); }

// Volume between the current bed and the bed at the start of this sediment
// run (m3), over the columns of the river's bed blocks: the grid's own bed
// change. The columns a refined block replaces are left out: its own columns
// hold that bed. After a restart the start is the bed read with it; the first run's
// start bed (plane 0 of koominLevel) would count the change of the run that
// wrote the restart, which the booked figures do not hold.
double gridBedVolumeChange() {
    if (!koominLevel || !koominLevel[0] || !ColumnArea) return 0.0;
    if (startBedKnown()) {
        double volume = 0.0;
        for (int blk = 1; blk <= NoBlocks; ++blk) {
            const GridBlock& block = Blocks[blk];
            if (block.auxKind != 0 || block.noColumns != 0 || block.soilBlock != 0) continue;
            for (int i = block.ifirst; i <= block.ilast; ++i)
                for (int j = block.jfirst; j <= block.jlast; ++j) {
                    if (columnReplacedByRefinedBlock(blk, i, j)) continue;
                    const double start =
                        0.25 * (startBedAt(i, j) + startBedAt(i - 1, j) + startBedAt(i - 1, j - 1) + startBedAt(i, j - 1));
                    volume += ColumnArea[i][j] * (bedLevelMean(i, j) - start);
                }
        }
        return volume;
    }
    double volume = 0.0;
    for (int blk = 1; blk <= NoBlocks; ++blk) {
        const GridBlock& block = Blocks[blk];
        // The depth-averaged and coarse blocks have no bed columns of their
        // own: their plan indices are not the plan arrays'.
        if (block.auxKind != 0 || block.noColumns != 0 || block.soilBlock != 0) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j)
                if (!columnReplacedByRefinedBlock(blk, i, j))
                    volume += ColumnArea[i][j] * (bedLevelMean(i, j) - cornerMean(koominLevel[0], i, j));
    }
    return volume;
}

}  // namespace

void rememberSedimentStartBed() {
    SedimentStartBed.clear();
    SedimentStartMovementVolume = 0.0;
    if (!zval || G1 < 1 || G1_2 < 1) return;
    SedimentStartBed.resize(static_cast<std::size_t>(G1 + 2) * (G1_2 + 2));
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) SedimentStartBed[static_cast<std::size_t>(i) * (G1_2 + 2) + j] = zval[i][j][1];
    SedimentStartMovementVolume = movementPlaneVolume();
}

double movementPlaneVolume() {
    if (!koominLevel || !koominLevel[1] || !ColumnArea) return 0.0;
    double volume = 0.0;
    for (int i = 2; i <= G1; ++i)
        for (int j = 2; j <= G1_2; ++j) volume += ColumnArea[i][j] * cornerMean(koominLevel[1], i, j);
    return volume;
}

namespace {

// The mass of a bed volume: the solid fraction (F 26) of it at the
// sediment's density (F 11).
double bedVolumeMass(double volume) { return volume * F26 * sedimentDensity(); }

// The share of a defect in percent of what passed through, the larger of
// inflow and outflow. Where less than a gram passed, of the largest mass the
// row moved at all, and of a gram at least: a remainder of a run in which
// nothing moved has no share worth a percentage.
double defectPercent(double defect, double in, double out, std::initializer_list<double> moved) {
    double scale = std::max(std::fabs(in), std::fabs(out));
    if (scale < 1e-3) {
        for (double m : moved) scale = std::max(scale, std::fabs(m));
        scale = std::max(scale, 1e-3);
    }
    return 100.0 * defect / scale;
}

}  // namespace

void writeContinuityReport() {
    setRoutineText(" Continuity check            ");
    const int n = sizes();
    zlog("Time: %lf. Continuity: Bedchange %lf kg, Inflow %lf kg, Outflow %lf kg, Volume bed change %lf m3\n",
         stimet(), BedChangeMass, InflowMass, OutflowMass, BedChangeVolume);
    zlog("Defect from erosion under non-movable bed: %lf kg\n", ErosionBelowFixedBed);
    zlog("Bed outflow move defect: %lf kg\n", BedOutflowDefect);
    zlog("Susp. volume change defect: %lg kg\n", SuspVolumeDefect);
    if (FlagTSC == 3) {
        const int b = MaxFractionDefectCell, k = MaxFractionDefectLayer;
        const double thickness = (b > 0 && BSedDistrib) ? BSedDistrib[k][0][b] : 0.0;
        const int top = (b > 0 && BlayerTop) ? BlayerTop[b] : 0;
        zlog("Max def. fractions: %lg (%d,%d) BSD[0]=%lg, BtopL=%d, delta solidfrac: %lg, AvBedThick %lg, "
             "AvSedD0: %lg\n",
             MaxFractionDefect, b, k, thickness, top, MeanSolidFractionDelta, MeanSedimentDepth,
             MeanLayerThickness);
    }
    // Dredging and feeding have columns of their own: the parts of the
    // outflow and the inflow that left or entered through the bed.
    // The last columns hold the bed change the grid's levels show (their
    // change times the solid density) and the defect against it, so that a
    // bed that moved otherwise than the layers and the booked bed change
    // say is seen. The grid keeps no sizes: only row 0 has them.
    const bool bagger = F386 > 0;
    zlog("Size   Inflow (kg)     Outflow (kg)    Suspension      BedLayerCh      Bedchange  Defect     Defect2    "
         "Def,PST    Def2,PST%s    GridBed (kg)   GridDef    GridDef,PST\n",
         bagger ? "   Fed (kg)        Dredged (kg)" : "");
    MaxContinuityDefect = 0.0;
    LastTableDefect = LastTableGridDefect = 0.0;
    LastTableDefectSize = 0;
    ++ContinuityTables;
    double lastD1 = 0.0;
    const double grid = bedVolumeMass(gridBedVolumeChange());
    for (int s = 0; s <= n; ++s) {
        const double in = SizeInflow[s], out = SizeOutflow[s], susp = SizeSuspended[s];
        const double change = susp - SizeSuspendedStart[s];
        const double layers = SizeBedLayerChange[s], bed = SizeBedChange[s] * F11;
        const double d1 = in - out - change - layers;
        const double d2 = in - out - change - bed;
        const double p1 = defectPercent(d1, in, out, {change, layers, bed});
        const double p2 = defectPercent(d2, in, out, {change, layers, bed});
        zlog("  %2d %15lg %15lg %15lg %15lg %15lg %10lg %10lg %10lg %10lg", s, in, out, susp, layers, bed, d1, d2, p1,
             p2);
        if (bagger) zlog(" %15lg %15lg", SizeFed[s], SizeDredged[s]);
        if (s == 0) {
            const double d3 = in - out - change - grid;
            const double p3 = defectPercent(d3, in, out, {change, layers, bed, grid});
            zlog(" %15lg %10lg %10lg", grid, d3, p3);
            MaxContinuityDefect = std::max(std::fabs(MaxContinuityDefect), std::fabs(p3));
            LastTableGridDefect = p3;
        }
        // A figure that is not a number is the farthest of all.
        if (s == 0 || !(std::fabs(p1) <= std::fabs(LastTableDefect))) {
            LastTableDefect = p1;
            LastTableDefectSize = s;
        }
        zlog("\n");
        MaxContinuityDefect = std::max(std::fabs(MaxContinuityDefect), p1);
        MaxContinuityDefect = std::max(std::fabs(MaxContinuityDefect), std::fabs(p2));
        lastD1 = d1;
    }
    // A soil block is no river bed and the table leaves it out; what its
    // columns' bed did stands on a line of its own.
    for (int blk = 1; blk <= NoBlocks; ++blk) {
        const GridBlock& block = Blocks[blk];
        if (block.soilBlock != 1 || block.sedimentActive == 1 || !koominLevel || !koominLevel[1] || !ColumnArea)
            continue;
        double volume = 0.0;
        for (int i = std::max(block.ifirst, 2); i <= std::min(block.ilast, G1); ++i)
            for (int j = std::max(block.jfirst, 2); j <= std::min(block.jlast, G1_2); ++j)
                volume += ColumnArea[i][j] * cornerMean(koominLevel[1], i, j);
        zlog("Soil block %d, not in the table: bed change %lg m3 or %lg kg\n", blk, volume,
             volume * F26 * 1000.0 * F11);
    }
    if (FlagTSC == 3)
        for (int s = 1; s <= n; ++s)
            if (std::fabs(Bvollefttot[s]) > 1e-8) zlog("Bvollefttot[%d] = %lf kg\n", s, Bvollefttot[s]);
    if (lastD1 > 10.0 && n == 1 && F78 == 1)
        zlog("Possible cause of continuity error: F 78 1. Try F 78 3 instead\n");
    if (F369 == 1 && std::isnan(SuspVolumeDefect) && NoCells >= 1)
        zlog("Bugfind: Vol(1) = %lf, Cconc[1][1] = %lf\n", Cvol[1], n >= 1 ? Cconc[1][1] : 0.0);
    zlog("Average bedchange: %lf, max: %lf\n", AverageBedChange, LargestBedChange);
}

void logCoefficientWarnings() {
    if (!CapOfSize || !Csourcem) return;
    for (int c = FirstCell; c <= LastCell; ++c)
        for (int s = 1; s <= sizes(); ++s) {
            if (!(CapOfSize[s][c] < 1e-8 || Csourcem[s][c] > 1e8)) continue;
            const int b = Cbedcell ? Cbedcell[c] : 0;
            const int bedFace = Csurfb[c];
            zlog("Warning in TSC method: l=%d, i=%d, j=%d, Capm = %lf, Csourcem = %lf\n", s, b > 0 ? Bkooi[b] : 0,
                 b > 0 ? Bkooj[b] : 0, CapOfSize[s][c], Csourcem[s][c]);
            zlog("Vol = %lf, Az = %lf\n", Cvol[c], bedFace > 0 ? FvecZ[bedFace] : 0.0);
        }
}

void logInstabilityWarning(int s, int c) {
    double depth = 0.0;
    int cells = 0;
    for (int up = c; up > 0; up = Ccellt[up]) {
        depth += 2.0 * Ckdist[up];
        ++cells;
    }
    const int b = Cbedcell ? Cbedcell[c] : 0;
    const int above = Ccellt[c];
    zlog("Warning for instability in TSC method: high sediment conc(%d,%d)=%lf, depth = %lf ", s, c, Cconc[s][c],
         depth);
    zlog("Bconc[%d] = %lf, frac = %lf\n", b, (Bconc && b > 0) ? Bconc[s][b] : 0.0,
         (BSedDistrib && b > 0) ? BSedDistrib[1][s][b] : 0.0);
    zlog("NoVcells = %d, c_bed = %d, 300k = %lf, velocity = %lf %lf %lf, Ckdist = %lf, Cconc[top] = %lf\n", cells,
         b > 0 ? Bcell[b] : 0, 300.0 * Ckinen[c], Cxvel[c], Cyvel[c], Czvel[c], Ckdist[c],
         above > 0 ? Cconc[s][above] : 0.0);
    const double bedSource = (Bsource && b > 0) ? Bsource[s][b] : 0.0;
    if (sizes() == 1)
        zlog("Cap = %lf, Csource = %lf Bsource = %lf, Vol = %le", Cap[c], Csource[c], bedSource, Cvol[c]);
    else
        zlog("Capm = %lf, Csourcem = %lf Bsource = %lf, Vol = %lf", CapOfSize ? CapOfSize[s][c] : 0.0,
             Csourcem ? Csourcem[s][c] : 0.0, bedSource, Cvol[c]);
    if (F499 > 0 && BedShear && b > 0) zlog(", bedshear = %lf", BedShear[Bkooi[b]][Bkooj[b]]);
    zlog("\n");
}

void logSlideTime(double started) {
    const double now = wallSeconds();
    SlideTime += now - started;
    zlog("Slide computation time: %lf seconds at %lf seconds\n", now - started, now - SedimentRunStartTime);
}

void logWaterSolveTime(double started) {
    const double now = wallSeconds();
    WaterSolveTime += now - started;
    zlog("Main grid WaterSolve time %lf seconds, at %lf seconds\n", now - started, now - SedimentRunStartTime);
}

void logStepTimes() {
    for (int k = 0; k < MorphTimeSlots; ++k) {
        const double previous = k > 0 ? MorphTimes[k - 1] : MorphTimes[0];
        zlog("MORPH: OpenMP %d = %.16g, %16lf\n", 34 + k, MorphTimes[k] - SedimentRunStartTime,
             MorphTimes[k] - previous);
    }
    const double phase = MorphTimes[18] - MorphTimes[0];
    SedimentPhaseTime += phase;
    zlog("Sediment computation time: %lf seconds at %lf seconds\n", phase, MorphTimes[18] - SedimentRunStartTime);
}

namespace {

// Suspended transport per unit width of the column above bed cell b (kg/s/m).
double columnTransport(int b) {
    double sum = 0.0;
    for (int c = Bcell[b]; c > 0; c = Ccellt[c]) {
        double conc = 0.0;
        for (int s = 1; s <= sizes(); ++s) conc += Cconc[s][c];
        sum += std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]) * conc * 2.0 * Ckdist[c] * sedimentDensity();
    }
    return sum;
}

void logBedCellTable() {
    zlog("\n2D cell, 3D cell, Bedmove (m), 1/2 cell height (m), Bed shear (Pa), sediment transp. (kg/s/m)\n");
    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        const int c = Bcell[b];
        if (c <= 0) continue;
        zlog("%8d %8d %16lg %12lf %16lg %16lg\n", b, c, Bedmove[b], Ckdist[c], 300.0 * Ckinen[c], columnTransport(b));
    }
}

void logTime() {
    const double t = stimet();
    if (t < 10000)
        zlog("Time: %lf seconds\n", t);
    else if (t < 5000000)
        zlog("Time: %lf hours\n", t / 3600);
    else
        zlog("Time: %lf days\n", t / 86400);
}

void logSurfaceUpdates() {
    if (SurfaceUpdateCount > 0) zlog("Surface updated %d times\n", SurfaceUpdateCount);
    if (SurfaceUpdateFailures <= 0) return;
    zlog("Surface update failed %d times\n", SurfaceUpdateFailures);
    if (SurfaceUpdateCount / 10 < SurfaceUpdateFailures)
        zlog("Advice for solving problem of too few surface updates: more inner iterations per step (F 33), "
             "lower relaxation (K 3),\n"
             "the block correction (K 5, F 168), a larger residual limit for updates (F 224) or F 200\n");
}

// Mean over the four corners of column (i, j) of a plane of the plan arrays.
double planeMean(int plane, int i, int j) { return cornerMean(koominLevel[plane], i, j); }

void logG29Volume() {
    double volume = 0.0;
    for (int i = G29; i <= G29_2; ++i)
        for (int j = G29_3; j <= G29_4; ++j) {
            const int b = pointbed[i][j];
            if (b > 0) volume += koominLevel[1][i][j] * Barea[b];
        }
    zlog("G 29 data set deposited volume: %lf m3\n", volume);
}

void logBedStatistics() {
    const int samples = BedStatisticsSamples;
    if (F358 <= 0 || samples <= 0 || !DepthSum || !BedLevelSum || !BedDeviationSum) return;
    zlog("\nBed statistics after %d samples\n", samples);
    zlog("i, j, depth [m], orig. bedlevel [m], bedlevel [m], bedlevel deviation [m]\n");
    double depth = 0.0, deviation = 0.0, kFactor = 0.0;
    for (int i = F358; i <= F358_2; ++i)
        for (int j = F358_3; j <= F358_4; ++j) {
            zlog("%d %d %lf %lf %lf %lf\n", i, j, DepthSum[i][j] / samples, koominLevel[0][i][j],
                 BedLevelSum[i][j] / samples, BedDeviationSum[i][j] / samples);
            depth += DepthSum[i][j];
            deviation += BedDeviationSum[i][j];
            if (KFactorSum) kFactor += KFactorSum[i][j];
        }
    const double points = static_cast<double>(samples) * (F358_2 - F358 + 1) * (F358_4 - F358_3 + 1);
    zlog("Average depth: %lf m, Average bed deviation: %lf m\n", depth / points, deviation / points);
    zlog("Average K factor: %lf\n\n", kFactor / points);
}

// Volume between the current bed and the bed at the start, over the columns
// of the bed blocks, and with slides the slide change.
void logBedVolumeChanges() {
    const double volume = gridBedVolumeChange();
    double slide = 0.0, slideAbs = 0.0;
    const bool slidePlane = F236 > 0;
    if (slidePlane)
        for (int blk = 1; blk <= NoBlocks; ++blk) {
            const GridBlock& block = Blocks[blk];
            if (block.auxKind != 0 || block.noColumns != 0 || block.soilBlock != 0) continue;
            for (int i = block.ifirst; i <= block.ilast; ++i)
                for (int j = block.jfirst; j <= block.jlast; ++j) {
                    const double change = ColumnArea[i][j] * planeMean(6, i, j);
                    slide += change;
                    slideAbs += std::fabs(change);
                }
        }
    // The bed mass uses the sediment density of the case (F 11), whatever the
    // grain material.
    zlog("Total change in bed levels: %e qubic meters or %e kg\n", volume, sedimentDensity() * volume * F26);
    if (slidePlane)
        zlog("Total volume change due to slides: %e m3. Absolute change: %e m3\n", slide, slideAbs);
}

}  // namespace

void writeSedimentSummary() {
    if (F1 == 'B') logBedCellTable();
    logTime();
    zlog("Continuity: Bedchange %lg kg, Inflow %lg kg, Outflow %lg kg\n", BedChangeMass, InflowMass, OutflowMass);
    zlog("BedMoveDefAbs+Move: %lg %lg (kg)\n", BedMoveDefAbs, BedMoveDef);
    zlog("Bed outflow move defect: %lf (kg)\n", BedOutflowDefect);
    zlog("Susp. volume change defect: %lg (kg)\n", SuspVolumeDefect);
    logSurfaceUpdates();
    for (int k = 0; k < TrekantTypes; ++k)
        if (NoErrorsTrekant[k] > 0) zlog("NoErrorsTrekant[%d]=%d\n", k, NoErrorsTrekant[k]);
    zlog("Grid size: Cells: %d, Surfaces: %d, Points: %d\n", NoCells, NoSurfaces, NoPoints);
    if (G29 > 0) logG29Volume();
    logBedStatistics();
    if (runJobs().writeCon2res() == 0)
        zlog("Have written con2res file \n");
    else
        zlog("Could not write con2res file \n");
    if (TimeAveragedSamples > 0) {
        const double n = TimeAveragedSamples;
        zlog("Time-averaged depth: %lf m, shears: %10.5le %10.5le %10.5le %10.5le Newton\n",
             TimeAveragedDepthSum / n, TimeAveragedShearSum[0] / n, TimeAveragedShearSum[1] / n,
             TimeAveragedShearSum[2] / n, TimeAveragedShearSum[3] / n);
    }
    logBedVolumeChanges();
    if (InterpolCount > 0)
        zlog("Standard deviation measured-computed bed changes: %lf meters. Av. measured: %lf meters.\n\n",
             BedChangeDeviationSum / InterpolCount, MeasuredBedChangeSum / InterpolCount);
    if (F1 == 'P')
        zlog("Time: Watersolve: %lf, Sediments: %lf, Slides: %lf, Grid: %lf, Surface: %lf, SlideVert: %lf\n",
             WaterSolveTime, SedimentPhaseTime, SlideTime, GridTime, SurfaceTime, SlideSolverTime);
}
