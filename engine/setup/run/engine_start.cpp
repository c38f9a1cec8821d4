#include "engine/setup/run/engine_start.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "engine/flow/flow.h"
#include "engine/flow/section_discharge.h"
#include "engine/flow/water_balance.h"
#include "engine/flow/water_solve_multilevel.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/output/output.h"
#include "engine/platform/thread_start.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/arrays.h"
#include "engine/setup/case_files.h"
#include "engine/setup/run/alldata_restart.h"
#include "engine/setup/run/concentration_restart_step.h"
#include "engine/setup/run/option_checks.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/reference_files.h"
#include "engine/setup/result_check.h"
#include "engine/setup/region_errors.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/solver.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_tracking.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/engine_lock.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "engine/state/water_flow.h"

namespace {

// The job table (engine/state/run_jobs.h); the run sequence fills it with
// the real functions below, before the program starts.
RunJobs& jobs = runJobs();

// How the run-sequence thread ended, for whoever waits for it.
std::mutex runSequenceMutex;
std::condition_variable runSequenceDone;
bool runSequenceEnded = false;
std::atomic<bool> runSequenceFinished{false};

void markRunSequenceEnded() {
    std::lock_guard lock(runSequenceMutex);
    runSequenceEnded = true;
    runSequenceDone.notify_all();
}

// A file a job could not write whole (said in "zidido" or on standard error)
// ends the run sequence as failed, with the file on the status line: the run
// has lost results and must not end as finished.
bool outputLost() {
    if (lostOutputCount() == 0) return false;
    setStatusTextF("cannot write file '%s' ", firstLostOutput().c_str());
    return true;
}

constexpr int NoRunLetters = 10;  // only positions 0..9 of RunChoice run

bool isTransient() { return F17 > 1e-8; }

// Letters C, G, S and W first read the time series of a transient case; a
// failed read ends the run sequence (its status text stays).
// A sediment run takes its inflow concentrations either from the M data sets
// (without a series) or from the series' columns; with both, the M lines
// would be read and never used. The case is refused as soon as the series is
// read, before any letter computes, naming both.
void refuseSedimentInflowGivenTwice() {
    if (FlagTSC <= 0 || TimeSeriesOn <= 0 || NoMDataSets <= 0) return;
    int group = 0, slot = 0;
    for (int g = 0; g < MGroups && group == 0; ++g)
        for (int m = 0; m < MSlots; ++m)
            if (M_5[g].runningNumber[m] == 0) {
                group = g;
                slot = m;
                break;
            }
    fatalError(-6,
               "Error for M %d %d in control with the \"timei\" series: the sediment inflow (F 37) is given twice, "
               "by the M data sets and by the series;\ngive the inflow concentrations as columns of \"timei\" and "
               "leave out the M lines, or leave out the discharges of \"timei\"\n\n",
               group, slot);
}

bool readTimeSeriesFirst() {
    if (!isTransient()) return true;
    if (jobs.readTimei() > 0) return false;
    refuseSedimentInflowGivenTwice();
    return true;
}

const char* unstrucFailureText(int code) {
    switch (code) {
        case -58: return " Error in x or y values in koomin file       ";
        case -54: return " Error on 2nd integer, G 1 data set ";
        case -55: return " Error on 1st integer, G 1 data set ";
        default: return " Error reading unstruc file  ";
    }
}

// The driver a water-flow run uses. The run sequence's letter W knows one
// more driver than the window command (F 328); both run the depth-averaged
// driver for F 68 = 3.
void runWaterFlowDriver(bool letterW) {
    if (letterW && F328 == 1)
        jobs.watersolve_new();
    else if (F170 > 0)
        jobs.watersolve_fast();
    else if (Hydrostatic == 0 && F152 == 0)
        jobs.WaterSolve();
    else if (F152 > 0)
        jobs.watersolve_multilevel();
    else if (Hydrostatic == 1)
        jobs.watersolve_hystat();
    else if (Hydrostatic == 3)
        jobs.watersolve_2d();
    else {
        // Refused when "control" is read; a value set since (a window) ends here.
        zlog("Error for F 68 in control: no water flow computation exists for F 68 = %d; nothing was computed\n",
             Hydrostatic);
        setStatusTextF(" No water flow computation for F 68 %d ", Hydrostatic);
        ErrorBreak = 1;
    }
}

// The slide sub-grid is the soil block beside block 1; without one the
// water's own bed cells would be held still as if they were soil, and the
// flow beside them diverges. Refused before the computation starts.
void refuseSlidesWithoutSoilBlock(const char* computation) {
    bool soilBlock = false;
    for (int b = 2; b <= NoBlocks && b <= MaxBlocks; ++b) soilBlock = soilBlock || Blocks[b].soilBlock > 0;
    if (!soilBlock)
        fatalError(1,
                   "Error for F 236 in control: %s with sand slides (F 236 = %d) is computed on the soil block beside "
                   "block 1,\nand the grid has none (F 236 2 or more builds it); leave F 236 out to compute without "
                   "slides\n\n",
                   computation, F236);
}

[[noreturn]] void flagTscWithWaterFlowOnly() {
    fatalError(-7, "Error in control file: Remove the F 37 data set when computing the water flow only\n");
}

bool waterFlowJob() {
    if (!readTimeSeriesFirst()) return false;
    if (FlagTSC > 0)
        fatalError(-5,
                   "Error in control file. The F 37 data set should not be used\n"
                   "when computing only water flow (F 2 W)\n\n");
    if (FlagTSC < 0) flagTscWithWaterFlowOnly();
    WaterFlowRunning = 1;
    jobs.setSolverRange();
    RunState = 1;
    if (F236 > 0) {
        refuseSlidesWithoutSoilBlock("the water flow");
        SlideSubgrid = 1;
    }
    const std::string refusal = runStartRefusal(RunStart::WaterFlow);
    if (!refusal.empty()) fatalError(1, "%s", refusal.c_str());
    noteInertOptions(RunStart::WaterFlow);
    forgetFlowConverged();
    // A water-flow run replaces the flow a sediment run's steps carried the
    // sediment on: a restart file written after it must not hold those
    // fluxes as the ones to go on with.
    SedimentSolvedFluxes.clear();
    runWaterFlowDriver(true);
    WaterFlowRunning = 0;
    RunState = 0;
    // A steady flow that made no outer iteration is its start field.
    if (ErrorBreak != 1 && !isTransient() && Iter.load() == 0) {
        zlog("Error for K 1 in control: the water flow made no outer iteration (K 1 %d); nothing was computed\n",
             iterGlobalMax);
        setStatusText(" The water flow made no outer iteration (K 1) ");
        ErrorBreak = 1;
    }
    return true;
}

void copyConcentrationsToOld() {
    if (FlagTSC <= 0 || !Cconc_old || !Cconc) return;
    for (int s = 1; s <= F79_2; ++s)
        for (int c = 1; c <= NoCells; ++c) Cconc_old[s][c] = Cconc[s][c];
}

// A steady water flow that used up its K 1 outer iterations without
// converging; the end of the run sequence says so.
bool steadyFlowUnconverged = false;
double unconvergedResidual = 0.0;
double unconvergedSectionError = -1.0;  // below 0: not measured

bool isComputationLetter(char letter) { return std::strchr("WSCLGDNQ", letter) != nullptr; }

// The discharge through the cross-sections of the last flow against the
// inflow, once per computation; not measured where it does not apply.
SectionDischarge lastSections;
// Continuity tables the end gate has seen: a later one is weighed.
int tablesWeighed = 0;

void measureSections(char letter, const char* where) {
    lastSections = measureSectionDischarges(letter == 'S');
    if (lastSections.sharing[0] > 0)
        zlog("Discharge check after %s: blocks %d and %d of the grid table cover the same grid columns; the "
             "cross-sections were not measured\n",
             where, lastSections.sharing[0], lastSections.sharing[1]);
    if (!lastSections.measured) return;
    const SectionDischarge& s = lastSections;
    if (s.blocks <= 1)
        zlog("Discharge check after %s: cross-section %d carries %g m3/s of the inflow of %g m3/s (%.2f %% off)\n",
             where, s.section, s.discharge, s.inflow, 100.0 * s.error);
    else
        zlog("Discharge check after %s: cross-section %d of block %d carries %g m3/s of the %g m3/s entering the "
             "block (%.2f %% of the inflow of %g m3/s off; %d blocks of water measured)\n",
             where, s.section, s.block, s.discharge, s.expected, 100.0 * s.error, s.inflow, s.blocks);
}

// A steady water flow that ended without converging (it used up its outer
// iterations): weighed like one that converged, and its failure says both.
bool steadyFlowEndedUnconverged() {
    return !isTransient() && F308 == 0 && ErrorBreak != 1 && Iter.load() > 0 && !flowConverged();
}

// The flow at the end of a computation must carry its inflow through every
// section: every steady water flow, converged or not (a flow that used up its
// outer iterations with a section 16 % off the inflow is no result either),
// and the flow a sediment run ends with (each of its steps computes a steady
// flow).
bool sectionsCarryInflow(char letter, const char* where) {
    const SectionDischarge& s = lastSections;
    if (!s.measured || s.error <= MaxSectionError) return true;
    char state[96];
    if (letter == 'S')
        std::snprintf(state, sizeof state, "at the end of the sediment run");
    else if (steadyFlowEndedUnconverged())
        std::snprintf(state, sizeof state, "the solution did not converge (%d outer iterations, K 1 %d), and",
                      Iter.load(), iterGlobalMax);
    else
        std::snprintf(state, sizeof state, "the solution converged, but");
    char place[64];
    if (s.blocks <= 1)
        std::snprintf(place, sizeof place, "cross-section %d", s.section);
    else
        std::snprintf(place, sizeof place, "cross-section %d of block %d", s.section, s.block);
    char what[320], status[200];
    std::snprintf(what, sizeof what, "%s %s carries %g m3/s of %g m3/s (%.1f %% of the inflow off, the limit is %.0f %%)",
                  state, place, s.discharge, s.expected, 100.0 * s.error, 100.0 * MaxSectionError);
    std::snprintf(status, sizeof status, "%s%s carries %g of %g m3/s, %.1f %% off",
                  letter == 'W' && steadyFlowEndedUnconverged() ? "not converged; " : "", place, s.discharge,
                  s.expected, 100.0 * s.error);
    return failEndCheck(where, what, status);
}

// A steady free-surface flow that did not converge and whose surface never
// moved: every scheduled update waited for its largest residual to fall
// below F 224, and it never did. Its sections carry the inflow, but under
// the start levels, which are no result (on the example channel with k and
// epsilon left without their sinks, F 121 1, the largest residual stood at
// 1e6 for 2,000 outer iterations and the depth at its start of 0.932 m
// against the 0.996 m of the flow whose surface moved). A run cut short on
// purpose (a few dozen outer iterations to try an option) is judged as
// before: the example channel's residual first falls below F 224 at its 9th
// update, so a run is held to this only after SurfaceUpdatesJudged of them.
constexpr int SurfaceUpdatesJudged = 50;

bool surfaceMovedFromStart(const char* where) {
    if (!steadyFlowEndedUnconverged() || SurfaceSkipCount < SurfaceUpdatesJudged || SurfaceMoveCount > 0) return true;
    static const char* const names[] = {"", "U", "V", "W", "pressure", "k", "epsilon"};
    int equation = 0;
    double largest = 0.0;
    for (int k = 1; k <= NoResiduals; ++k)
        if (maxResidual(k) > largest) {
            largest = maxResidual(k);
            equation = k;
        }
    char name[32];
    if (equation >= 1 && equation <= 6)
        std::snprintf(name, sizeof name, "%s", names[equation]);
    else
        std::snprintf(name, sizeof name, "equation %d", equation);
    // Below 0, F 224 waits for the pressure residual alone.
    char waited[96];
    if (F224 < 0.0)
        std::snprintf(waited, sizeof waited, "the pressure residual was 0.001 or more (F 224 %g)", F224);
    else
        std::snprintf(waited, sizeof waited, "the largest residual was F 224 (%g) or more", F224);
    char what[400], status[200];
    std::snprintf(what, sizeof what,
                  "not converged (%d outer iterations, K 1 %d), and the surface never moved from its start: at all its "
                  "%d updates (F 105 %d)\n%s; at the end %.3g (%s)",
                  Iter.load(), iterGlobalMax, SurfaceSkipCount, F105, waited, largest, name);
    std::snprintf(status, sizeof status, "not converged; the surface never moved (F 224 %g), largest residual %.3g", F224,
                  largest);
    return failEndCheck(where, what, status);
}

// The sediment balance of the last continuity table written by this
// computation: what entered, left, stayed in suspension and went into the bed
// must agree within MaxBalanceDefectPercent of what passed, both as booked
// (Def,PST of each row) and as the grid's bed shows it (GridDef,PST).
bool sedimentBalanceCloses(const char* where) {
    if (ContinuityTables == tablesWeighed) return true;
    tablesWeighed = ContinuityTables;
    const double limit = MaxBalanceDefectPercent;
    char what[320], status[200], row[32];
    if (LastTableDefectSize == 0)
        std::snprintf(row, sizeof row, "all sizes");
    else
        std::snprintf(row, sizeof row, "size %d", LastTableDefectSize);
    if (!(std::fabs(LastTableDefect) <= limit)) {
        std::snprintf(what, sizeof what,
                      "the sediment balance does not close: Def,PST of %s is %g %% of the sediment that passed, the "
                      "limit is %g %%",
                      row, LastTableDefect, limit);
        std::snprintf(status, sizeof status, "sediment balance Def,PST %.4g %% (%s)", LastTableDefect, row);
        return failEndCheck(where, what, status);
    }
    // A run whose steps keep the grid's bed where it is by design (F 255 2
    // or any value without a bed-change form, F 68 2): its column says only
    // that, and the booked balance above is still weighed.
    if (gridBedChanges() && !(std::fabs(LastTableGridDefect) <= limit)) {
        std::snprintf(what, sizeof what,
                      "the bed of the grid does not agree with the sediment balance: GridDef,PST is %g %% of the "
                      "sediment that passed, the limit is %g %%",
                      LastTableGridDefect, limit);
        std::snprintf(status, sizeof status, "sediment balance GridDef,PST %.4g %%", LastTableGridDefect);
        return failEndCheck(where, what, status);
    }
    return true;
}

// A water flow with a time step keeps its water: the change of the water the
// reach holds equals what its faces brought in less what they took out,
// within MaxWaterBalanceError of the water that passed.
bool waterBalanceCloses(const WaterBalance& b, const char* where) {
    if (!b.measured) return true;
    const double defect = b.defect(), reference = b.reference();
    const double share = 100.0 * std::fabs(defect) / reference;
    const char* sense = defect >= 0.0 ? "made" : "lost";
    // What the faces brought net, without the rounding of equal sums.
    const double net = std::fabs(b.entered - b.left) < 1e-9 * reference ? 0.0 : b.entered - b.left;
    // Through a basin little passes: its water is weighed against a tenth of
    // what it held.
    char against[96];
    if (reference > std::max(b.entered, b.left))
        std::snprintf(against, sizeof against, "a tenth of the %.4g m3 the reach held", b.startVolume);
    else
        std::snprintf(against, sizeof against, "the %.4g m3 that passed", reference);
    zlog("Water balance after %s: %g s in %d steps; the reach held %.4g m3 and holds %.4g m3; %.4g m3 in, %.4g m3 "
         "out (%.2f %% of %s %s)\n",
         where, b.seconds, b.steps, b.startVolume, b.endVolume, b.entered, b.left, share, against, sense);
    if (b.inletDatumShift != 0.0) {
        const char* moreOrLess = b.inletDatumShift >= 0.0 ? "more" : "less";
        zlog("The column step's first step read the levels from the pressure above one datum: the inflow column line held %.4g m3 "
             "%s than its start levels;\nits balance is weighed from there\n",
             std::fabs(b.inletDatumShift), moreOrLess);
    }
    zlog("Weighed after every step, the reach's balance was off by at most %.4g m3 (at %g s), the inflow column line's by "
         "%.4g m3 (at %g s)\n",
         std::fabs(b.worstDefect), b.worstTime, std::fabs(b.worstInletDefect), b.worstInletTime);
    // A flow that still swings under a constant inflow is said so; what the
    // gate weighs stays the balance.
    if (!b.settled())
        zlog("The flow did not settle: over the last %g s the discharge into the reach stayed %.4g m3/s and its lines "
             "carried %.4g to %.4g m3/s (%.1f to %.1f %%)\n",
             b.settleWindow, b.settleInflow, b.settleLow, b.settleHigh, 100.0 * b.settleLow / b.settleInflow,
             100.0 * b.settleHigh / b.settleInflow);
    if (b.sawtooth != 0.0)
        zlog("The surface did not settle smooth: the grid point at x %.1f m, y %.1f m stands %.1f cm %s the mean of "
             "its neighbours on a grid line,\nand they stand off theirs the other way: the column step keeps only each "
             "column's mean level (docs/surface.md)\n",
             b.sawtoothX, b.sawtoothY, 100.0 * std::fabs(b.sawtooth), b.sawtooth > 0.0 ? "above" : "below");
    // The inflow column line ahead of the reach passes on what its groups
    // are given, less what it stores: a column whose continuity the steps
    // leave open keeps the inflow from the reach, water the reach's own
    // balance never sees (the tracking variant 11 from rest on the example
    // channel passed on 3.5 of the 40 m3/s in its first step).
    const double inletDefect = b.inletDefect(), inletReference = std::max(reference, b.given);
    const double inletShare = 100.0 * std::fabs(inletDefect) / inletReference;
    if (b.inletWeighed)
        zlog("Water balance of the inflow column line: %.4g m3 given, %.4g m3 passed into the reach, it holds %.4g m3 "
             "%s than at the start\n(%.4g m3 %s, %.2f %% of %.4g m3)\n",
             b.given, b.passedOn, std::fabs(b.inletEnd - b.inletStart), b.inletEnd >= b.inletStart ? "more" : "less",
             std::fabs(inletDefect), inletDefect >= 0.0 ? "made" : "lost", inletShare, inletReference);
    // Weighed after every step as well, against the limit of the end: a run
    // that loses water on the way and finds it again by its end has not kept
    // it. The worst step beyond the limit decides which balance the message
    // names.
    const bool reachFails = b.early == 1 || (b.early == 0 && !(std::fabs(defect) <= MaxWaterBalanceError * reference));
    const bool inletFails =
        !reachFails && (b.early == 2 || !(std::fabs(inletDefect) <= MaxWaterBalanceError * inletReference));
    if (!reachFails && !inletFails) return true;
    char first[200] = "";
    if (b.early != 0)
        std::snprintf(first, sizeof first, "; at %g s %.4g m3 %s, %.2f %% of %.4g m3", b.earlyTime,
                      std::fabs(b.earlyDefect), b.earlyDefect >= 0.0 ? "made" : "lost",
                      100.0 * std::fabs(b.earlyDefect) / b.earlyReference, b.earlyReference);
    char what[480], status[200];
    if (inletFails) {
        std::snprintf(what, sizeof what,
                      "the water balance does not close at the inflow: of the %.4g m3 the inflow was given, %.4g m3 "
                      "passed into the reach and the inflow column holds %.4g m3 %s (%.4g m3 %s, %.1f %% at the "
                      "end%s; the limit is %.0f %%)",
                      b.given, b.passedOn, std::fabs(b.inletEnd - b.inletStart),
                      b.inletEnd >= b.inletStart ? "more" : "less", std::fabs(inletDefect),
                      inletDefect >= 0.0 ? "made" : "lost", inletShare, first, 100.0 * MaxWaterBalanceError);
        if (b.early != 0)
            std::snprintf(status, sizeof status, "water balance at the inflow: %.4g m3 %s by %g s, %.1f %% of %.4g m3",
                          std::fabs(b.earlyDefect), b.earlyDefect >= 0.0 ? "made" : "lost", b.earlyTime,
                          100.0 * std::fabs(b.earlyDefect) / b.earlyReference, b.earlyReference);
        else
            std::snprintf(status, sizeof status, "water balance at the inflow: %.4g m3 %s, %.1f %% of %.4g m3",
                          std::fabs(inletDefect), inletDefect >= 0.0 ? "made" : "lost", inletShare, inletReference);
        return failEndCheck(where, what, status);
    }
    std::snprintf(what, sizeof what,
                  "the water balance does not close: the reach holds %.4g m3 %s than at the start, its faces "
                  "brought %.4g m3 %s (%.4g m3 %s, %.1f %% of %s at the end%s; the limit is %.0f %%)",
                  std::fabs(b.endVolume - b.startVolume), b.endVolume >= b.startVolume ? "more" : "less",
                  std::fabs(net), net >= 0.0 ? "in" : "out", std::fabs(defect), sense, share, against, first,
                  100.0 * MaxWaterBalanceError);
    if (b.early != 0)
        std::snprintf(status, sizeof status, "water balance: %.4g m3 %s by %g s, %.1f %% of %.4g m3",
                      std::fabs(b.earlyDefect), b.earlyDefect >= 0.0 ? "made" : "lost", b.earlyTime,
                      100.0 * std::fabs(b.earlyDefect) / b.earlyReference, b.earlyReference);
    else
        std::snprintf(status, sizeof status, "water balance: %.4g m3 %s, %.1f %% of %s", std::fabs(defect), sense,
                      share, against);
    return failEndCheck(where, what, status);
}

void noteUnconvergedSteadyFlow() {
    // A driver that made no outer iteration (none exists for the options, or
    // it refused to start) has said why itself.
    if (isTransient() || F308 > 0 || ErrorBreak == 1 || Iter.load() == 0) return;
    if (flowConverged()) return;
    // The depth-averaged drivers keep their residuals on the status board only.
    double largest = ResMax;
    for (int k = 1; k <= NoResiduals; ++k) largest = std::max(largest, maxResidual(k));
    steadyFlowUnconverged = true;
    unconvergedResidual = largest;
    unconvergedSectionError = lastSections.measured ? lastSections.error : -1.0;
    zlog("The water flow did not converge: %d outer iterations (K 1 %d) ended with a largest residual of %le\n",
         Iter.load(), iterGlobalMax, largest);
    if (lastSections.measured)
        setStatusTextF("Not converged after %d outer iterations: largest residual %8.2e, section %d %.1f %% off",
                       Iter.load(), largest, lastSections.section, 100.0 * lastSections.error);
    else
        setStatusTextF("Not converged after %d outer iterations: largest residual %8.2e", Iter.load(), largest);
}

}  // namespace

EndGate passEndGate(char letter, const char* where) {
    // A computation that stopped on an error of its own has said why.
    const bool stoppedItself = ErrorBreak == 1;
    // Taken whatever the end, so that no later computation weighs this one's.
    const WaterBalance balance = letter == 'W' ? takeWaterBalance() : WaterBalance{};
    bool sound = checkResults(where);
    if (sound && letter == 'Q') sound = checkSectionLevels(where);
    if (!sound) {
        // The files written on the way end with "have written output files";
        // the status line must still say what the check found.
        reportDivergence();
        setStatusText(resultCheckStatus().c_str());
        return EndGate::Diverged;
    }
    if (stoppedItself || resultCheckFailed()) return EndGate::Sound;
    bool holds = true;
    if (letter == 'W' || letter == 'S') {
        measureSections(letter, where);
        holds = sectionsCarryInflow(letter, where);
    }
    if (letter == 'W') holds = surfaceMovedFromStart(where) && holds;
    if (letter == 'W') holds = waterBalanceCloses(balance, where) && holds;
    // Weighed whatever the sections showed, so that the log names both.
    holds = sedimentBalanceCloses(where) && holds;
    if (!holds) return EndGate::Failed;
    if (letter == 'W') noteUnconvergedSteadyFlow();
    return EndGate::Sound;
}

namespace {

std::string trimmedStatus() {
    const std::string text = statusText();
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "missing, empty or not a file";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The G 13 regions, as "i 1..43 j 1..11", when together they take out every
// column of the grid's blocks; empty otherwise.
std::string outblockRegionsTakingEveryColumn() {
    if (NoOutblockRegions < 1 || !OutblockMask || NoBlocks < 1) return {};
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        for (int i = std::max(block.ifirst, 0); i <= std::min(block.ilast, G1 + 1); ++i)
            for (int j = std::max(block.jfirst, 0); j <= std::min(block.jlast, G1_2 + 1); ++j)
                if (OutblockMask[i][j] == 0) return {};
    }
    std::string regions;
    for (int r = 1; r <= NoOutblockRegions && r <= 3; ++r) {
        const OutblockRegion& region = OutblockRegions[r];
        regions += formatText("%si %d..%d j %d..%d", r > 1 ? ", " : "", region.i1, region.i2, region.j1, region.j2);
    }
    if (NoOutblockRegions > 3) regions += " and more";
    return regions;
}

// Runs the job of one letter. False when the run sequence ends here.
bool runLetter(char letter, int pass) {
    switch (letter) {
        case 'A': jobs.writeKoosurfMpi(); break;
        case 'B':
            // A grid restart that could not be read leaves nothing to compute
            // on; its message says why (a damaged file ends the job itself).
            if (jobs.readAlldata() != 0) {
                ErrorBreak = 1;
                return false;
            }
            break;
        case 'C':
            if (!readTimeSeriesFirst()) return false;
            StartingComponents = 1;
            jobs.startComponents();
            StartingComponents = 0;
            break;
        case 'D': jobs.slideMovement(); break;
        case 'E':
            // The letters below write or compute nothing when the case lacks
            // their subject; the log says so, since their files or results are
            // otherwise simply missing.
            if (F50 == 0)
                zlogOnce("F2-E", "Note: letter E of F 2 has no effect: \"compres\" holds the scalar components, and "
                                 "F 50 is 0\n\n");
            jobs.writeCompres();
            break;
        case 'F': jobs.writeCon2res(); break;
        case 'G':
            if (!readTimeSeriesFirst()) return false;
            if (F262 == 1)
                jobs.Groundwater();
            else
                zlogOnce("F2-G", "Note: letter G of F 2 has no effect: the groundwater is computed only with F 262 1\n\n");
            break;
        case 'H': jobs.writeUnstruc(); break;
        case 'I':
            jobs.concRijn();
            copyConcentrationsToOld();
            break;
        case 'J': jobs.writeAlldata(); break;
        case 'K':
            // The roughness is measured from the bed faces: a grid only read or
            // generated (letters U, Y) has no cell geometry yet.
            if (MetricDone == 0 && NoCells > 0 && metric() == MetricStopped) return false;
            jobs.writeBedroughNew();
            if (NoGeodata <= 0) {
                // Without geodata points there is no roughness to measure;
                // a case that asks for "bedrough.new" must hear that none came.
                zlog("Error: letter K of F 2 writes \"bedrough.new\" from the spread of the points of \"geodata\" "
                     "about the bed, and \"geodata\" gave no point (missing, empty or not a file); "
                     "\"bedrough.new\" was not written\n");
                setStatusText(" Letter K: bedrough.new was not written ");
                ErrorBreak = 1;
                return false;
            }
            break;
        case 'L':
            jobs.shallowWater2D();
            // A refused or stopped shallow-water computation leaves no flow
            // that the later letters may write as a result; its line in
            // "zidido" says why.
            if (ErrorBreak == 1) return false;
            break;
        case 'M':
            // Nothing to write: a result file of no grid would replace a good
            // one in the folder.
            if (NoCells < 1) {
                zlog("Error: letter M of F 2 writes the results of the grid in memory, and there is none (no letter "
                     "Y, U or B before it); \"result.end\" and the other result files were left as they were\n");
                setStatusText(" Letter M: no grid in memory; no result was written ");
                ErrorBreak = 1;
                return false;
            }
            // The profiles and levels of "interres" and the plot files are
            // taken from the cell geometry, which a grid only read or
            // generated (letters U, Y) with a restarted flow (R) has not
            // got: every level came out 0 and every weight from (0, 0).
            if (MetricDone == 0 && metric() == MetricStopped) return false;
            std::snprintf(WrittenFrom, WrittenFromSize, "%s", "Written from initial");
            jobs.writeOutputFiles();
            break;
        case 'N':
            if (F248 == 1) {
                jobs.initFlowField();
                jobs.soilStresses();
            } else if (F248 == 2) {
                jobs.initFlowField();
                jobs.ComputeSlideLocation();
            } else {
                zlogOnce("F2-N", "Note: letter N of F 2 has no effect: F 248 chooses its job (1 the soil stresses, 2 "
                                 "the slide location)\n\n");
            }
            break;
        case 'O': {
            // A restart that was refused has said why; computing on from the
            // state it would have replaced is not what the case asked for.
            const int result = jobs.readConcRestart();
            if (result == ConcRestartBadIndex || result == ConcRestartDamaged) {
                ErrorBreak = 1;
                return false;
            }
            if (result == ConcRestartNoFracres)
                zlogOnce("F2-O", "Note: letter O of F 2 has no effect: there is no file \"fracres\" to read the bed "
                                 "restart from\n\n");
            break;
        }
        case 'P':
            if (jobs.readStlFile() == StlFileError) fatalExit(-4);
            break;
        case 'Q':
            jobs.computeBackwaterLevels();
            // Without F 36 30 or F 343 30 the backwater computation sets only
            // the downstream line and the backwater drop.
            if (ErrorBreak != 1 && F36 != 30 && F343 != 30)
                zlogOnce("F2-Q", "Note: letter Q of F 2 sets the water levels of the cross-sections only with F 36 30 "
                                 "or F 343 30; here it set the downstream line's level and the backwater drop only\n\n");
            break;
        case 'R': {
            // A restart that stopped part-way leaves a flow field partly from
            // the file: nothing may compute on it or write it as a result. A
            // missing "result" keeps what "bedres" gave, and the run goes on.
            const int result = jobs.readres();
            if (result >= 2) {
                ErrorBreak = 1;
                return false;
            }
            break;
        }
        case 'S': {
            if (!readTimeSeriesFirst()) return false;
            // The sediment loop computes the water flow with the same drivers:
            // what they cannot compute is refused here too.
            if (F236 > 0) refuseSlidesWithoutSoilBlock("the sediment computation");
            const std::string refusal = runStartRefusal(RunStart::SedimentLoop);
            if (!refusal.empty()) fatalError(1, "%s", refusal.c_str());
            noteInertOptions(RunStart::SedimentLoop);
            SedimentRunning = 1;
            RunState = 2;
            jobs.morphology_tsc();
            SedimentRunning = 0;
            RunState = 0;
            break;
        }
        case 'T': break;
        case 'U': {
            if (pass != 1) break;  // the grid is read once, whatever the repeats
            const int result = jobs.ReadUnstructure();
            GridReady = 1;
            if (result < 0) {
                // A grid the metrics stopped on keeps the status line they set.
                if (!metricFailed()) setStatusText(unstrucFailureText(result));
                return false;
            }
            break;
        }
        case 'V':
            // A window command only reports an unreadable raster or a bad
            // number; the run ends.
            if (const int read = jobs.interpolateBed(); read == GeodataRasterError || read == GeodataBadNumber)
                fatalExit(-1);
            else if (read == GeodataOffTheGrid) {
                // Said in "zidido"; the bed stays that of the grid.
                ErrorBreak = 1;
                return false;
            } else if (read != 0 || NoGeodata <= 0) {
                // The bed would stay that of the grid while the case asked
                // for the geodata's: said in "zidido", and the run ends.
                zlog("Error: letter V of F 2 interpolates the bed from the points of \"geodata\", and it gave no "
                     "point (%s); the bed was not interpolated\n",
                     trimmedStatus().c_str());
                setStatusText(" Letter V: no geodata points; the bed was not interpolated ");
                ErrorBreak = 1;
                return false;
            }
            break;
        case 'W': return waterFlowJob();
        case 'X': fatalExit(0);
        case 'Y': {
            jobs.readKoosurf();
            const int result = jobs.Unstructure();
            GridReady = 1;
            // A failed generation leaves a partly built grid that nothing may
            // compute on; its messages and status line say why.
            if (result < 0) {
                ErrorBreak = 1;
                return false;
            }
            if (NoCells < 1) {
                // The fixed-level algorithms cut the columns at the levels of
                // G 3, in metres: levels written as fractions of the depth lie
                // below a bed above the datum.
                const bool fixedLevels = F488 <= 0 && F137 <= 0 && (F64 == 0 || F64 == 1 || F64 == 30 || F64 == 31);
                if (const std::string regions = outblockRegionsTakingEveryColumn(); !regions.empty())
                    zlog("Error: the grid generation (letter Y) made no cell: the G 13 data sets of control (%s) take "
                         "out\nevery column of the grid; leave at least the columns of the flow out of G 13\n",
                         regions.c_str());
                else if (fixedLevels)
                    zlog("Error: the grid generation (letter Y) made no cell: F 64 %d cuts the columns at the levels "
                         "of G 3 (%g to %g m),\nwhich lie below every column's bed; give G 3 in metres between the "
                         "bed and the water level\n",
                         F64, G3[1], G3[znumber]);
                else
                    zlog("Error: the grid generation (letter Y) made no cell: no column has its water level above its\n"
                         "bed (the levels of 'koosurf' or W 1); nothing can be computed\n");
                setStatusText(" No cells were generated in the grid ");
                ErrorBreak = 1;
                return false;
            }
            // The roughness of F 90 1 comes from "bedrough"; a grid read from
            // "unstruc" reads it there, a generated one here (without it the
            // bed had a roughness of 0 and the flow stood still).
            if (F90 == 1) readBedrough();
            // Erosion stops at the non-erodible level of "koomin", "koomink",
            // F 41, F 42 or F 375 on a generated grid as on a grid read from a
            // file (without it the bed eroded through F 42 unhindered).
            // A metric that failed on the new grid has set its status; nothing
            // more is read onto that grid.
            if (ErrorBreak != 0) return false;
            if (const int levels = readNonErodibleLevelsOfGrid(); levels < 0) {
                setStatusText(unstrucFailureText(levels));
                ErrorBreak = 1;
                return false;
            }
            break;
        }
        case 'Z':
            if (std::FILE* weir = std::fopen("weir.txt", "r"))
                std::fclose(weir);
            else
                zlogOnce("F2-Z", "Note: letter Z of F 2 has no effect: there is no file \"weir.txt\" to make the weir "
                                 "STL file from\n\n");
            jobs.writeWeirStl();
            break;
        default: break;
    }
    return true;
}

}  // namespace

// Filled at static initialisation, so that every program and test that links
// the run sequence finds the real functions in the table before main; the
// engine library's link interface names this symbol, which pulls this file
// into every program that links the library (engine/CMakeLists.txt).
extern "C" const bool floxa3RunJobsFilled;
const bool floxa3RunJobsFilled = (jobs = RunJobs{
    allocateUnstructuredArrays, readTimei, ReadUnstructure, writeUnstruc, readAlldata, writeAlldata,
    writeCompres, writeCon2res, readConcRestart, readres, writeKoosurfMpi, writeBedroughNew,
    writeWeirStl, writeOutputFiles, startComponents, initFlowField, shallowWater2D, Groundwater,
    computeBackwaterLevels, concRijn, slideMovement, ComputeSlideLocation, soilStresses, morphology_tsc,
    readKoosurf, Unstructure, readStlFile, interpolateBed, setSolverRange, WaterSolve, watersolve_new,
    watersolve_fast, watersolve_multilevel, watersolve_hystat, watersolve_2d,
}, true);

// Why the run sequence ended without finishing, for the line the batch
// runner ends on: the status line the failing letter left, else the last
// error line of "zidido".
std::string stopStatus;

void noteStopStatus() {
    if (!stopStatus.empty()) return;
    const std::string status = statusText();
    if (status.find("have written output files") == std::string::npos &&
        status.find_first_not_of(' ') != std::string::npos)
        stopStatus = status;
}

std::string trimmedCopy(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string stopReason() {
    const std::string logged = lastLoggedError();
    if (lostOutputCount() > 0) return trimmedCopy(statusText());
    if (resultCheckFailed()) return trimmedCopy(statusText().find(resultCheckStatus()) == 0 ? statusText()
                                                                                          : resultCheckStatus());
    if (!stopStatus.empty() && !logged.empty() && logged.find(trimmedCopy(stopStatus)) == std::string::npos)
        return trimmedCopy(stopStatus) + "\n" + logged;
    if (!logged.empty()) return logged;
    if (!stopStatus.empty()) return trimmedCopy(stopStatus);
    return trimmedCopy(statusText());
}

void runLetters() {
    flushSubnormalsToZero();
    MpiPartitionRun = std::memchr(RunChoice, 'A', NoRunLetters) ? 1 : 0;
    for (int pass = 1; pass <= RunRepeats; ++pass) {
        for (int position = 0; position < NoRunLetters; ++position) {
            const char letter = RunChoice[position];
            if (letter < 'A' || letter > 'Z') continue;
            // A result that failed the end gate is not computed on; the
            // letters that write files still write it.
            if (resultCheckFailed() && isComputationLetter(letter)) {
                zlog("Letter %c of F 2 was not run: the result before it failed the end check\n", letter);
                continue;
            }
            const bool goesOn = runLetter(letter, pass);
            if (!goesOn || ErrorBreak == 1) noteStopStatus();
            if (!goesOn) return;
            if (std::strchr("UYBR", letter)) rememberGridForCheck();
            if (isComputationLetter(letter)) {
                char where[16];
                std::snprintf(where, sizeof where, "letter %c", letter);
                if (passEndGate(letter, where) == EndGate::Diverged) return;
            }
            if (outputLost()) return;
            // A grid the metrics cannot use, or a grid generation that failed
            // inside a job, ends the run sequence, whatever the job returned.
            if (metricFailed() || gridGenerationFailed()) return;
            safePoint();
        }
    }
    GridReady = 1;
    // A job that stopped on an error (a diverged or discontinuous flow, a
    // halted surface or sediment run) still lets the later letters write
    // their files, but the run has not finished well: its status line stays
    // and the batch runner says so in its exit code.
    if (resultCheckFailed()) {
        // The files written after the failed check hold that result.
        setStatusTextF("%s; the files written hold this failed result", trimmedCopy(resultCheckStatus()).c_str());
        return;
    }
    if (ErrorBreak == 1 || outputLost()) return;
    // Not "finished": what the run leaves is not a converged flow.
    if (steadyFlowUnconverged && unconvergedSectionError >= 0.0)
        setStatusTextF(" Initial run ended; the water flow did not converge (largest residual %8.2e, largest "
                       "section error %.1f %%)",
                       unconvergedResidual, 100.0 * unconvergedSectionError);
    else if (steadyFlowUnconverged)
        setStatusTextF(" Initial run ended; the water flow did not converge (largest residual %8.2e)",
                       unconvergedResidual);
    else
        setStatusText(" Initial run finished       ");
    runSequenceFinished = true;
    if (FlagTSC > 0 && TimeSeriesOn > 0 && NoMDataSets > 0)
        fatalError(-6,
                   "Error: Sediment inflow can not be specified in both the timei file and\n"
                   "on the M data sets in the control file\n\n");
}

void resetRunSequenceState() {
    steadyFlowUnconverged = false;
    unconvergedResidual = 0.0;
    unconvergedSectionError = -1.0;
    lastSections = SectionDischarge{};
    tablesWeighed = 0;
    stopStatus.clear();
}

void initial() {
    GridReady = 0;
    resetResultCheck();
    resetRunSequenceState();
    kread();
    noteInertOutputCodes();
    // A pause point waits until a window sets the pause word back; without
    // windows the run would wait for ever at the first matching point.
    if (PauseFlag.load() != 0 && !HaltsWaitForWindows.load())
        fatalError(1,
                   "Error for F 156 in control: pause %d waits until a window releases it, and this run has no\n"
                   "window; leave F 156 out, or run the case in the window program floxa3\n\n",
                   PauseFlag.load());
    if (jobs.allocateUnstructuredArrays() < -0.01) {
        zlog("Error in allocation of arrays. The array size is probably\n"
             "larger than what is available of memory on your computer\n\n");
        setStatusText(" Error in array allocation       ");
        return;
    }
    runLetters();
}

void initialThread(void*) {
    {
        ComputationScope scope;
        if (!scope.claimed())
            setStatusText(ComputationBusyText);
        else if (HaltsWaitForWindows.load() != 0)
            // The windows opened the case: an engine error while it is read
            // and its letters run ends only this run, and the windows stay.
            runEndingOnlyThisComputation("the initial run", initial);
        else
            initial();
    }
    markRunSequenceEnded();
}

int startEngine() {
    ReinitFlow = 0;
    resetArrayPointers();
    std::FILE* control = std::fopen("control", "r");
    if (!control) {
        control = std::fopen("control", "w");
        if (!control) {
            setStatusText("cannot open file 'control' ");
            std::fprintf(stderr, "FLOXA3: cannot open or create the file 'control' in this directory\n");
            return 0;
        }
        std::fputs("no values given\n", control);
    }
    std::fclose(control);
    {
        std::lock_guard lock(runSequenceMutex);
        runSequenceEnded = false;
        runSequenceFinished = false;
    }
    if (!startDetachedThread(initialThread)) {
        setStatusText(" Could not start the computation thread ");
        std::fprintf(stderr, "FLOXA3: could not start the computation thread\n");
        return 0;
    }
    return 1;
}

bool waitForRunSequence() {
    std::unique_lock lock(runSequenceMutex);
    runSequenceDone.wait(lock, [] { return runSequenceEnded; });
    return runSequenceFinished;
}

std::string runSequenceStopReason() {
    std::unique_lock lock(runSequenceMutex);
    runSequenceDone.wait(lock, [] { return runSequenceEnded; });
    return runSequenceFinished ? std::string() : stopReason();
}

bool startWaterFlowThread() {
    if (!claimComputation()) {
        setStatusText(ComputationBusyText);
        return false;
    }
    if (!startDetachedThread(waterFlowThread)) {
        releaseComputation();
        setStatusText(" Could not start the computation thread ");
        return false;
    }
    return true;
}

bool refusedFromTheWindows(const std::string& refusal, const char* computation) {
    if (refusal.empty()) return false;
    zlog("%s", refusal.c_str());
    std::string first = refusal.substr(0, refusal.find('\n'));
    if (!first.empty() && first.back() == '.') first.pop_back();
    setStatusTextF(" %s; %s was not started ", first.c_str(), computation);
    return true;
}

namespace {
// What was running has stopped: the flags the windows read say so.
void markStopped() {
    RunState = 0;
    SedimentRunning = 0;
    WritingOutput = 0;
    ErrorBreak = 1;
}
}  // namespace

bool runEndingOnlyThisComputation(const char* computation, const std::function<void()>& body) {
    try {
        EndingOnlyThisComputation scope;
        body();
        // A condition kept in a parallel region and not yet raised.
        raiseFatalKeptInRegion();
        return true;
    } catch (const ComputationEnded& ended) {
        markStopped();
        std::string line = ended.message.empty() ? std::string("an error") : ended.message;
        // The line goes on after it: no stop of its own ("...not set;").
        while (line.size() > 1 && std::strchr(";:,. ", line.back())) line.pop_back();
        // zlogTry: a log that cannot be written (the error may have been
        // that) must not end the process from here.
        zlogTry("Note: %s stopped on the error above (the batch program ends on it with code %d); the windows\n"
                "stay, and the data in memory are as it left them at iteration %d, not a finished result\n",
                computation, ended.code, Iter.load());
        // Short enough for the main window's line; "zidido" says the rest.
        setStatusTextF(" %s; %s stopped at iteration %d ", line.c_str(), computation, Iter.load());
        return false;
    } catch (const std::exception& error) {
        // Not an engine error but one of the library (memory that could not
        // be had, a file system fault): leaving this thread it would end the
        // whole program, with the windows and the data in memory.
        markStopped();
        const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
        const std::string what = memory ? std::string("out of memory") : std::string(error.what());
        zlogTry("Error: %s stopped on %s (%s); the windows stay, and the data in memory\n"
                "are as it left them at iteration %d, not a finished result\n",
                computation, memory ? "an allocation that failed" : "an unexpected error", what.c_str(), Iter.load());
        setStatusTextF(" Error, %s; %s stopped at iteration %d ", what.c_str(), computation, Iter.load());
        return false;
    }
}

namespace {
void waterFlow() {
    if (isTransient() && jobs.readTimei() > 0) return;
    if (FlagTSC != 0 &&
        refusedFromTheWindows("Error in control file: Remove the F 37 data set when computing the water flow only\n",
                              "the water flow"))
        return;
    if (refusedFromTheWindows(runStartRefusal(RunStart::WaterFlow), "the water flow")) return;
    RunState = 1;
    forgetFlowConverged();
    runWaterFlowDriver(false);
    passEndGate('W', "the water flow");
    RunState = 0;
}
}  // namespace

void waterFlowThread(void*) {
    ComputationScope scope(std::adopt_lock);
    runEndingOnlyThisComputation("the water flow", waterFlow);
}

void statusTextHook() {}
