// Start-of-run notes for sediment options whose value this run cannot use:
// each acts only with a partner data set, in a kind of run or on a bed this
// case lacks, and a user reading a result identical to the run without it
// should learn why from the log rather than believe the option acted.
#include "engine/sediment/sediment_option_notes.h"

#include <algorithm>
#include <cstdio>

#include "engine/sediment/sediment_loop_helpers.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/run_state.h"
#include "engine/state/timei_arrays.h"
#include "engine/state/timei_series.h"

using namespace sediment_loop;

namespace {

// The defaults of the data sets noted here: a value equal to its default is
// the run without the data set and needs no note.
constexpr double F326Default = 1.0;
constexpr double F335Default = 1e50;
constexpr double F457Default = 1.0;
constexpr double F500Default = 0.05;
constexpr double F501Default = 10.0;
// The recirculation averages close their third period past this time (s).
constexpr double RecircLastPeriodEnd = 755990.0;

bool severalSizesRoutine() { return !(sizes() == 1 && FlagTSC <= 2); }

// Group 1 takes the outflow concentration of group 2 (F 174 value 3 or F 464).
bool recirculation() {
    return (F174_3 > 0 || F464 > 0) && DischargeGroups[2].type == 0 && DischargeGroups[1].type == 1;
}

// The latest time the run can reach: its steps (K 1) at the longest step any
// of its step rules gives.
double latestEndTime() {
    double step = F17;
    if (F532 > 0) step = std::max(F532_2, F532_3);
    if (TimeiTimeStepGiven == 1 && TimeiCount > 0 && TimeiTimeStep)
        for (int k = 0; k < TimeiCount; ++k) step = std::max(step, TimeiTimeStep[k]);
    return stimet() + static_cast<double>(iterGlobalMax) * step;
}

// The ParaView bed files of the multi-layer bed: with the ParaView 3-D file
// when the bed has more than two layers.
bool paraViewBedFiles() { return F134 > 2 && (OutputFlags[5] == 1 || F48 == 10 || F48 == 90); }

bool planQuantity(char letter, int extra) {
    for (int k = 1; k <= G24 && k <= MaxOutputVariables; ++k)
        if (OutputVariables[k].letter == letter && OutputVariables[k].extra == extra) return true;
    return false;
}

bool engelundHansenBedConcentration() {
    return F10 == 'R' && F111 == 0 && (F84 == 6 || F84 == 8 || F84 == 9 || F84 == 11 || F84 == 12);
}

void noteSlideFlow() {
    if (F326 == F326Default && F326_2 == 0) return;
    const bool slideMovement = runAsks('D') || (F236 > 1 && F236 != 3 && F236 != 100);
    if (F326_2 <= 0)
        zlog("Note: F 326 %g %d has no effect: value 2 is 0, so the flow of the slide movement keeps the time step "
             "of F 17 and the iterations of F 33 value 2\n\n",
             F326, F326_2);
    else if (!slideMovement)
        zlog("Note: F 326 %g %d has no effect: only the slide movement (letter D of F 2, or F 236 above 1) reads it, "
             "and this run has none\n\n",
             F326, F326_2);
}

void noteStopTime() {
    if (F335 == F335Default) return;
    const double end = latestEndTime();
    if (F335 >= end)
        zlog("Note: F 335 %g has no effect: this run ends at %g s at the latest (%d steps), before that time\n\n",
             F335, end, iterGlobalMax);
}

void noteChecks() {
    if (F369 == 1)
        zlog("Note: F 369 1 only checks the bed and water levels, the bed moves and the concentrations for absurd "
             "values: where they are sound it has no effect, and a value it finds is named in this log\n\n");
}

void noteThalweg() {
    if (F378 > 0 && !F368set)
        zlog("Note: F 378 %d has no effect: the thalweg is written with the braiding index (F 368), which this run "
             "does not compute\n\n",
             F378);
}

void noteTracerMeans() {
    if (F433 <= 0 || paraViewBedFiles() || planQuantity('Z', 104)) return;
    zlog("Note: F 433 %d %g has no effect: the mean of the top-layer fractions is shown only in the ParaView bed files "
         "(F 134 above 2 with F 329 value 6) and by the plan quantity Z 104 of G 24, and this run writes neither\n\n",
         F433, F433_2);
}

void noteLayerOptions() {
    if (FlagTSC != 3) {
        if (F445 < 1.0)
            zlog("Note: F 445 %g has no effect: only the multi-layer bed (F 37 3) gives up and takes volumes by its "
                 "layers, and this run has F 37 %d\n\n",
                 F445, FlagTSC);
        if (F447 != 0)
            zlog("Note: F 447 %d has no effect: only the multi-layer bed (F 37 3) takes its erosion depth, and this "
                 "run has F 37 %d\n\n",
                 F447, FlagTSC);
    }
    if (F553 > 0) {
        if (F134 <= 2)
            zlog("Note: F 553 %d %g has no effect: material moves between layer stacks only with more than two bed "
                 "layers (F 134 above 2), and this run has F 134 %d\n\n",
                 F553, F553_2, F134);
        else if (F553 != 1)
            zlog("Note: F 553 %d %g has no effect: only F 553 1 exchanges material between the layer stacks\n\n",
                 F553, F553_2);
        else if (F553_2 == 0)
            zlog("Note: F 553 %d %g has no effect: value 2, the factor on the difference of the bed changes, is 0, so "
                 "no material moves\n\n",
                 F553, F553_2);
    }
}

void noteRecirculation() {
    const bool multi = severalSizesRoutine() && recirculation();
    if (F457 != F457Default && !(multi && F174_3 >= 1 && F174_3 <= 6))
        zlog("Note: F 457 %g has no effect: it scales the recirculated inflow concentration of several grain sizes "
             "(F 174 value 3 from 1 to 6, with group 1 an inflow and group 2 an outflow), and this run has %s\n\n",
             F457, multi ? "another F 174 value 3" : severalSizesRoutine() ? "no recirculated inflow" : "one size");
    if (F537 == 1) {
        const bool written = multi && (F174_3 > 1 || F464 > 0);
        const double end = latestEndTime();
        if (!written || end <= RecircLastPeriodEnd)
            zlog("Note: F 537 1 has no effect: the three period averages of the recirculated inflow concentration of "
                 "several sizes (F 174 value 3 above 1, or F 464) are written once the run passes 755990 s, and "
                 "this run %s\n\n",
                 !written ? "has no such inflow" : "ends before");
    }
}

void noteRoughnessSmoothing() {
    if (F460 == 0) return;
    if (F90 <= 1) {
        zlog("Note: F 460 %d has no effect: the sediment smooths the bed roughness only where it computes it from the "
             "bed forms (F 90 above 1), and this run has F 90 %d\n\n",
             F460, F90);
        return;
    }
    // 1 smooths inside a single row of columns, 2 also the columns of a
    // two-dimensional block that have neighbours on all four sides; the
    // edge columns keep their roughness.
    bool singleRow = false, inner = false;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.jfirst == block.jlast) {
            singleRow = singleRow || block.ilast - block.ifirst >= 2;
        } else {
            inner = inner || (block.ilast - block.ifirst >= 2 && block.jlast - block.jfirst >= 2);
        }
    }
    if (F460 == 1 && !singleRow)
        zlog("Note: F 460 1 has no effect: it smooths along blocks of a single row of columns, and this grid has none "
             "(2 smooths two-dimensional blocks)\n\n");
    else if (F460 == 2 && !singleRow && !inner)
        zlog("Note: F 460 2 has no effect: it smooths the columns with neighbours on all sides, and no block of this "
             "grid has one (its edge columns keep their roughness)\n\n");
    else if (F460 != 1 && F460 != 2)
        zlog("Note: F 460 %d has no effect: only 1 and 2 smooth the bed roughness\n\n", F460);
}

void noteBedFileFractions() {
    if (F462 > 0 && !(paraViewBedFiles() && F449_2 != -10))
        zlog("Note: F 462 %d has no effect: the fractions are added to the ParaView bed section files, written only "
             "for more than two bed layers (F 134 above 2) with the ParaView 3-D file (F 329 value 6)\n\n",
             F462);
}

void noteBedConcentrationFactors() {
    if (F500 != F500Default && !engelundHansenBedConcentration())
        zlog("Note: F 500 %g has no effect: only the Engelund-Hansen bed concentrations (F 84 6, 8, 9, 11 and 12, "
             "with F 10 R) read it, and this run has F 84 %d\n\n",
             F500, F84);
    if (F512 > 1e-20 && !(F512_2 > 0.0))
        zlog("Note: F 512 %g %g has no effect: only columns shallower than its depth limit (value 2) get the extra bed "
             "shear, and that limit is 0\n\n",
             F512, F512_2);
}

void noteUnplacedWarning() {
    if (F501 != F501Default)
        zlog("Note: F 501 %g has no effect on the results: it only sets the rest of a bed change (m) left unplaced "
             "above which this log warns with the column's values\n\n",
             F501);
}

// The tracer stones are read in the first sediment step; without their file
// the run would stop after its first flow computation.
void checkTracerFile() {
    if (F424 <= 0) return;
    std::FILE* f = std::fopen("tracer", "r");
    if (!f) fatalError(-1, "Could not read file 'tracer'. This file is required for the F 424 data set\n\n");
    std::fclose(f);
}

}  // namespace

void noteSedimentOptionsWithoutPartner() {
    checkTracerFile();
    noteSlideFlow();
    noteStopTime();
    noteChecks();
    noteThalweg();
    noteTracerMeans();
    noteLayerOptions();
    noteRecirculation();
    noteRoughnessSmoothing();
    noteBedFileFractions();
    noteBedConcentrationFactors();
    noteUnplacedWarning();
}
