// What the control reader does between and after its two passes: values
// derived once all data sets are known, the geodata level scan, the thread
// team, the checks of data sets that exclude each other, the initial size
// distribution, the G 13 regions, the default grid and the side files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/platform/thread_start.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/side_files.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/column_step_choice.h"
#include "engine/state/control_params.h"
#include "engine/state/sediment_run.h"
#include "engine/state/side_files.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timeo_requests.h"

namespace {

// The first group of checks runs before the arrays exist; a failed
// combination is an ordinary input error.
constexpr int CombinationError = 1;
// The second group runs after the allocation and keeps the codes its users know.
constexpr int LateCombinationError = -1;
constexpr int FractionSumError = -4;

constexpr long MaxGeodataLines = 10000000;
constexpr int GeodataLevels = 11;

[[noreturn]] void combinationError(int code, const char* text) { fatalError(code, "%s", text); }

// Without a W 1 data set the water level and the first eleven levels of G 3
// come from the span of the bed levels in "geodata".
void scanGeodataLevels() {
    std::FILE* f = std::fopen("geodata", "r");
    if (!f) return;
    double highest = -1e20, lowest = 1e20;
    long points = 0;
    double x = 0, y = 0, z = 0;
    while (points < MaxGeodataLines && scanNumbers(f, "geodata", "E %lf %lf %lf\n", &x, &y, &z) == 3) {
        highest = std::max(highest, z);
        lowest = std::min(lowest, z);
        ++points;
    }
    std::fclose(f);
    // A file without any point gives no levels; the values of the control file stay.
    if (points == 0) return;
    W1_3 = 1.0 + highest;
    for (int k = 1; k <= GeodataLevels; ++k) G3[k] = lowest + (k - 1) * (highest - lowest) / 10;
}

void setUpThreadTeam() {
    zlog("TurbulenceModel = %d (F 24)\n", TurbulenceModel);
    if (F206 == 0) useCaseThreadSettings();
    zlog("Number of threads: %d (F 206)\n", F206);
}

// Without N data sets the size distribution may come from a "fracres" file.
void probeFracres() {
    if (NoNDataSets != 0) return;
    char name[32] = "fracres";
    if (F308 != 0) std::snprintf(name, sizeof name, "fracres.mpi%d", F308);
    if (std::FILE* f = std::fopen(name, "r")) {
        std::fclose(f);
        NoNDataSets = -1;
    }
}

// The surface algorithms that by their nature do not give a channel its
// slope say so, once, before the run.
void noteSurfaceAlgorithmLimits() {
    if (F36 == 3)
        zlog("Note: F 36 3 shifts the whole surface by one constant and keeps the shape it starts with (a lake);\n"
             "for a channel use F 36 2, 7, 8 or 21 (docs/control.md, F 36)\n\n");
    // With a time step the default algorithm moves each column by the water
    // it gains (the column step of F 36 50); where that step cannot run the
    // levels follow the pressure, and a rise of them is water no face brought.
    if (defaultAlgorithmStepsColumns())
        zlog("Note: F 36 2 with a time step moves each column by the water it gains, as F 36 50 does; the outlet "
             "columns keep\nthe downstream level of \"timei\", or their start level (docs/surface.md)\n\n");
    else if (F36 == 2 && F17 > 1e-8 && FlagTSC == 0)
        zlog("Note: F 36 2 with a time step and these settings (F 323, F 328, F 170, F 181 or F 227 2) moves the "
             "levels by the pressure:\nthe water a level rise holds comes from no face, and the run keeps no water "
             "balance (docs/surface.md)\n\n");
    // The algorithms that read the levels from the pressure carry no storage
    // into the continuity: with a time step a level rise holds water that no
    // face brought (on the example channel with an inflow rising from 40 to
    // 60 m3/s in 100 s, 9.6 % of the water that passed in 200 s with 1, 4,
    // 7, 8, 10 and 21), and the end gate's water balance fails the run.
    if (F17 > 1e-8 && FlagTSC == 0 &&
        (F36 == 1 || F36 == 4 || (F36 >= 7 && F36 <= 10) || F36 == 21 || F36 == 30))
        zlog("Note: F 36 %d with a time step reads the levels from the pressure and keeps no water balance: a rising "
             "level holds water\nno face brought, and the end gate weighs it; F 36 2 and 50 keep it "
             "(docs/surface.md)\n\n",
             F36);
    // 12 moves a column by the water its sides pass, with the outflow by
    // area: the settled flow draws water through the top cells that no face
    // counts (a sloped channel of 20 columns: 1.7 % of the discharge), and
    // held to the faces' water it settled that channel at 73 % of its slope.
    if (F36 == 12 && F17 > 1e-8 && FlagTSC == 0 && F236 == 0)
        zlog("Note: F 36 12 with a time step keeps no water balance: its settled flow passes water through the top "
             "cells that no face counts (docs/surface.md)\n\n");
    if (F36 == 5 || F36 == 6)
        zlog("Note: F 36 %d moves each column only by the water it gains in a time step and keeps the shape it starts "
             "with;\nfor a channel use F 36 2, 7, 8 or 21 (docs/control.md, F 36)\n\n",
             F36);
    // The four-neighbour equations weigh each neighbour by the flow towards
    // it: still water gives every weight 0 and every row keeps its level, so
    // a lake that starts tilted stays tilted (2 cm over the example basin,
    // steady and after 300 s of time steps).
    if (F36 == 4 || F36 == 21)
        zlog("Note: F 36 %d moves the levels only where the water flows: a lake keeps the shape it starts with;\n"
             "for a lake use F 36 2, 5, 7, 8 or 9 (docs/control.md, F 36)\n\n",
             F36);
    // F 36 1 reads the top cell's pressure head beyond its half height; with
    // the water-surface condition of the pressure correction that head stayed
    // hydrostatic and a channel kept the surface it started with.
    if (F36 == 1)
        zlog("Note: F 36 1 moves each column by its top cell's pressure head against the reference column (F 91),\n"
             "every %d outer iterations when steady (F 105); it sets F 357 -1, F 179 0 and F 154 1 0.1 "
             "(docs/control.md, F 36)\n\n",
             F105);
    // The tracking variants move the levels explicitly from local quantities
    // and lean on the boundary rule of F 353, which relaxes up to nine points
    // from each end. With the sawtooth of the point levels taken out (for 11
    // and 13 at their damped share, with the boundary rules), 11 to 19
    // settled a channel of 60 columns in a steady run. With a time step and a
    // share by the flow direction the change goes to the downstream corners,
    // and the long channels settle, 12 with a shorter step. 12 moves a
    // column by the water its sides pass, which vanishes once the flow has
    // settled in a step: whatever pattern the starting surge leaves across
    // a channel stays (the same 3 mm after 300 s and after 1,200 s on 60
    // columns). 16 sees that wave die out, slowly. On the example channel
    // the flow along the rough side walls leaves the levels beside them
    // lower at the outlet when the outflow leaves by area (not with slip
    // walls, nor with the zero-gradient outflow), and the boundary rule, which
    // sets or relaxes the levels of the first ten and the last nine columns
    // in every call, keeps their top cells from balancing: the residual
    // stays.
    // Measured on the example channel with the W 1 the reference advises
    // (the Strickler coefficient of the bed, 38.35), steady, after 5,000
    // outer iterations: 0.0076 to 0.0096 (F 36 14, 15, 19); with the default
    // W 1 of 50 the residual left was 0.008 to 0.016 and the depth within
    // 0.1 %. With a time step (0.5 s, F 179 1 1, W 1 38.35), after 750 s:
    // 0.017 to 0.020 (11, 13), 0.032 to 0.033 (15, 16, 17), 0.15 (18) and
    // 0.17 (14, 19), whose outflow leaves by area.
    if (F36 >= 11 && F36 <= 19)
        zlog("Note: F 36 %d leans on the boundary rule of F 353 and leaves a continuity residual above the limit\n"
             "(example channel: 0.008 to 0.010 steady, 0.017 to 0.17 in steps of 0.5 s); for a channel use F 36 2, 7, 8 "
             "or 21\n\n",
             F36);
}

// By default the epsilon of a cell beside a side wall takes half the
// column's width as its wall distance, however near the bed the cell lies:
// the wall columns mix over their depth and the slope follows the level
// count. The default stays the reference's; the run says which setting
// keeps the slope on every level count.
void noteSideWallEpsilon() {
    const bool flow = runAsks('W') || runAsks('S');
    const bool sideWallLaws = (F15 == 0 || F15 == 11) && (F70 == 0 || F70 == 3 || F70 == 4);
    if (flow && TurbulenceModel == 0 && sideWallLaws && F409 == 0)
        zlog("Note: F 409 0 takes half a column's width as the side walls' distance in epsilon, so the surface slope "
             "follows the level count\n(the example channel: 0.000572 on 2 levels, 0.000672 on 10, 0.000728 on 20); "
             "for a river reach use F 409 2 0.001 (docs/control.md, F 409)\n\n");
}

// The layering hung from the surface regenerates the columns as the levels
// move; beside dry bars and banks k and epsilon relaxed by more than a half
// fed that movement: a 40 m trapezoid diverged at the third outer iteration
// and the flow behind a mid-channel bar kept cycling, where 0.5 converged
// both.
void noteSurfaceLayeringRelaxation() {
    if (F64 == 6 && runAsks('W') && !(F17 > 1e-8) && (K3[5] > 0.5 || K3[6] > 0.5))
        zlog("Note: F 64 6 with k and epsilon relaxed by more than 0.5 (K 3 values 5 and 6: %g, %g) diverged in a "
             "trapezoid whose banks stand dry\nand cycled behind a dry bar; 0.5 converged both (docs/flow.md)\n\n",
             K3[5], K3[6]);
}

// Settings under which a computation of the run letters would compute nothing
// or divide by a time step of zero, and still end as if it had computed.
void checkComputationChoices() {
    // With no outer iteration the water flow stays at its start values and
    // the sediment run makes no step.
    if (iterGlobalMax < 1)
        fatalError(CombinationError,
                   "Error for K 1 in control: %d outer iterations (time steps of a sediment run) compute nothing; "
                   "give at least 1\n\n",
                   iterGlobalMax);
    // The drivers of letter W: F 328 1, F 170, F 152 and F 68 0, 1 and 3.
    const bool otherDriver = F328 == 1 || F170 > 0 || F152 > 0;
    if (runAsks('W') && !otherDriver && Hydrostatic != 0 && Hydrostatic != 1 && Hydrostatic != 3)
        fatalError(CombinationError,
                   "Error for F 68 in control: no water-flow computation exists for F 68 %d under letter W;\n"
                   "use F 68 0, 1 or 3 (F 68 2 and 4 serve a sediment run)\n\n",
                   Hydrostatic);
    if (runAsks('S') && !otherDriver && Hydrostatic > 4)
        fatalError(CombinationError,
                   "Error for F 68 in control: no water-flow computation exists for F 68 %d in a sediment run;\n"
                   "use F 68 0 to 4\n\n",
                   Hydrostatic);
    // F 68 4 starts each step's depth-averaged solution from the one the
    // step before left on the two-dimensional block. A restart from
    // "alldata" starts it from the same cells, face fluxes and turbulence,
    // yet its first step's block velocities come out 1.3e-3 m/s off the
    // whole run's (on the erosion flume; 7e-4 of the largest at the end of
    // the second half): the restart would go on from another flow.
    if (runAsks('S') && runAsks('B') && !otherDriver && Hydrostatic == 4)
        fatalError(CombinationError,
                   "Error for F 68 in control: a sediment run with F 68 4 cannot go on from \"alldata\" (letter B):\n"
                   "its first step does not continue the whole run's depth-averaged flow; run the steps in one run, or restart with F 68 0\n\n");
    // F 68 2 keeps the flow the run starts with through the sediment steps.
    if (runAsks('S') && !otherDriver && Hydrostatic == 2 && !runAsks('R') && !runAsks('B'))
        fatalError(CombinationError,
                   "Error for F 68 in control: F 68 2 keeps a restart's flow through the sediment run, and the\n"
                   "letters of F 2 read none (letter R or B); without it every step would see a flow at rest\n\n");
    // The block F 311 appends is computed by letter L alone; the 3-D flow and
    // the sediment steps on a grid with it do not give the flow of the grid
    // without it (the sediment run eroded a sixth of what it erodes alone).
    if (F311 == 1 && Hydrostatic != 1 && Hydrostatic <= 2 && (runAsks('W') || runAsks('S')))
        fatalError(CombinationError,
                   "Error for F 311 in control: its depth-averaged block serves the shallow-water letter L only;\n"
                   "leave F 311 out for a water flow (W) or sediment run (S)\n\n");
    // Letter D moves the soil block's slides: without F 236 or F 262 the grid
    // has no soil block, and the letter computed nothing.
    if (runAsks('D') && F236 <= 0 && F262 <= 0)
        fatalError(CombinationError,
                   "Error for F 2 in control: letter D moves the slides of the soil block, and without F 236 (or\n"
                   "F 262) the grid has none; give F 236 or leave D out of F 2\n\n");
    // Letter A writes the partitions of F 308; without it there are none.
    if (runAsks('A') && F308 <= 0)
        fatalError(CombinationError,
                   "Error for F 308 in control: letter A of F 2 writes the F 308 partitions (koosurf.mpiN), and\n"
                   "F 308 is not given; give F 308 with the number of partitions or leave A out of F 2\n\n");
    // This program runs as one process: a partitioned water flow diverged.
    if (F308 > 0 && runAsks('W'))
        fatalError(CombinationError,
                   "Error for F 308 in control: the water flow (letter W) of a partitioned (MPI) run cannot be\n"
                   "computed by this program; leave F 308 out, or use it to write the partitions (letter A)\n\n");
    // The partitions of a partitioned grid are layered alike only from one
    // largest depth.
    if (F308 > 0 && F209 < 0 && runAsks('Y'))
        fatalError(CombinationError,
                   "Error in control file: the F 209 data set has to be used when generating mpi grids (F 308 %d)\n\n",
                   F308);
}

// The storage terms of the pressure correction that divide by the time step.
void checkStorageTerms() {
    // Their storage terms divide by the time step, as F 171 1's coefficient.
    if (F419 >= 1 && F419 <= 3 && !(F17 > 1e-8))
        fatalError(CombinationError,
                   "Error in control file: F 419 %d needs a time step (F 17): its storage term divides by it\n\n",
                   F419);
    if ((F296 == 2 || F296 == 3) && !(F17 > 1e-8))
        fatalError(CombinationError,
                   "Error in control file: F 296 %d needs a time step (F 17): its storage term divides by it\n\n",
                   F296);
    // F 271 1 adds the surface's storage over the time step to the pressure
    // coefficient of every horizontal face, and 1 and 2 take each column's
    // level change over it off the continuity: in a steady run the step is
    // 1e-20 s, the sections carried 11 to 39 of the channel's 40 m3/s (1) or
    // the run diverged in two iterations (2).
    if ((F271 == 1 || F271 == 2) && !(F17 > 1e-8))
        fatalError(CombinationError,
                   "Error in control file: F 271 %d needs a time step (F 17): its storage term divides by it\n\n",
                   F271);
}

// The wall laws the program has, and the relaxation factors it can iterate
// with; a value outside them ran on with something else.
void checkFlowLaws() {
    // Any other wall-law code adds no friction at the bed and the walls: the
    // example channel ran at 19.6 m/s with sections of 39 to 75 m3/s.
    // (F 120 puts 1000 into F 15; the run start refuses that value, so that
    // the reading keeps what the data set sets.)
    if (F15 != 0 && F15 != 5 && F15 != 8 && F15 != 9 && F15 != 11 && F15 != 19 && F15 != 1000)
        fatalError(CombinationError,
                   "Error for F 15 in control: F 15 %d is no wall law, and the bed and the walls would have no "
                   "friction;\nuse 0 (rough, F 16), 5 (smooth), 8 or 9 (transitional), 11 or 19\n\n",
                   F15);
    // A relaxation factor of 2 or more makes every iteration overshoot by
    // more than it corrects; such values were replaced by the smallest
    // factor, and the run did not move from its start field.
    for (int e = 1; e <= 6; ++e)
        if (!(K3[e] < 2.0))
            fatalError(CombinationError,
                       "Error for K 3 in control: value %d is %g; a relaxation factor of 2 or more cannot converge.\n"
                       "Give factors above 0 and below 2 (0.2 to 0.9 are usual; the default is 0.8 0.8 0.8 0.2 0.5 0.5)\n\n",
                       e, K3[e]);
    // A factor of 0 keeps the velocities (value 1, shared by V and W) or the
    // pressure (value 4) at their start: the example channel diverged in 4
    // outer iterations with U's factor 0, the correction pushing against
    // velocities that never moved.
    for (int e : {1, 4})
        if (!(K3[e] > 0.0))
            fatalError(CombinationError,
                       "Error for K 3 in control: value %d is %g; a relaxation factor of 0 keeps the %s at their start "
                       "and cannot converge.\n"
                       "Give factors above 0 and below 2 (0.2 to 0.9 are usual; the default is 0.8 0.8 0.8 0.2 0.5 0.5)\n\n",
                       e, K3[e], e == 1 ? "velocities" : "pressures");
}

void checkFirstCombinations() {
    checkComputationChoices();
    if (F493 == 5 && F488 == 0)
        combinationError(CombinationError, "Error in control file: F 493 5 is only used with F 488 > 0\n\n");
    if (F493 == 0 && F488 > 0) zlog("Warning!! F 488 has only been tested with F 493 5.\n\n");
    if (NoNDataSets == 0 && FlagTSC > 0 && F79_2 > 1)
        combinationError(CombinationError,
                         "For sediment computations (F 37) it is necessary to specify N data sets\n"
                         "in the control file, or use a 'fracres' file with an 'O' in the F 2 data set\n");
    if (F36 == 9 && F323 != 1)
        zlog("Using F 36 9 in the control file should only be done in combination with F 323 1\n\n");
    noteSurfaceAlgorithmLimits();
    noteSideWallEpsilon();
    noteSurfaceLayeringRelaxation();
    // F 36 6 divides each column's imbalance by the water it passes on plus
    // the time term; without a time step the first call, on a flow still far
    // from continuity, lifted the levels to 1e11 m.
    if (F36 == 6 && !(F17 > 1e-8))
        combinationError(CombinationError,
                         "Error in control file: F 36 6 moves the levels in every outer iteration by the water each "
                         "column gains or loses in a time step (F 17 or F 33); a steady run has none. Give a time "
                         "step, or use F 36 5 or another surface algorithm\n\n");
    // F 36 6 moves the levels inside the pressure step of the last inner
    // iteration, from face fluxes that this iteration has not yet corrected,
    // and then ends the water-flow computation: each computation of the
    // sediment time loop is one step of it. Without that loop the run made a
    // single outer iteration, left a lake at rest several millimetres off and
    // reported its end as if the flow had been computed.
    else if (F36 == 6 && FlagTSC == 0)
        combinationError(CombinationError,
                         "Error in control file: F 36 6 ends every water-flow computation after its first surface "
                         "step, for the time loop of a sediment computation (F 37); without F 37 the run would stop "
                         "after one outer iteration. Give F 37, or use F 36 5 or another surface algorithm\n\n");
    // F 36 50 moves each column by the water it gains over the time step F 17;
    // in a steady run F 17 is 1e-20, the surface never moved and the run ended
    // as an ordinary rigid-lid computation under the surface algorithm's name.
    if (F36 == 50 && !(F17 > 1e-8))
        combinationError(CombinationError,
                         "Error in control file: F 36 50 moves each column's level by the water it gains or loses "
                         "in a time step (F 17 or F 33); a steady run has none, and the surface would not move. Give "
                         "a time step, or use another surface algorithm\n\n");
    // The column step works inside the pressure step of the main driver; the
    // driver of separate steps (F 328 1) and the coupled driver (F 170) have
    // no such step, and under them the surface stayed where it started while
    // the run reported its end.
    else if (F36 == 50 && (F328 == 1 || F170 > 0))
        combinationError(CombinationError,
                         "Error in control file: F 36 50 moves the levels inside the pressure step of the main "
                         "water-flow driver; the driver of separate steps (F 328 1) and the coupled driver (F 170) "
                         "have none, and the surface would not move. Leave out F 328 and F 170, or use another "
                         "surface algorithm\n\n");
    // The column step reads each column's level from its top pressure
    // without the weight of the water; with the weight in the pressure
    // (F 181 1 to 3) that level is the weight of the top cell's half height,
    // and the run diverged.
    if (F36 == 50 && F181 >= 1 && F181 <= 3)
        fatalError(CombinationError,
                         "Error in control file: F 36 50 reads each column's level from its top pressure without "
                         "the weight of the water, and F 181 %d puts the weight into the pressure: the run diverged. "
                         "Leave F 181 out with F 36 50\n\n",
                         F181);
    // The Froude weighting of the corner moves leans on the columns
    // downstream of each point in slow flow: with the column storage it
    // steps the depths against the way they travel, and the example channel
    // diverged within 1,000 steps of 0.5 s (the plain or upstream mean
    // settles it).
    if (F36 == 50 && F17 > 1e-8 && F58_4 == 2)
        fatalError(CombinationError,
                   "Error in control file: F 36 50 with a time step and F 58 value 4 (or F 227) = 2: the Froude "
                   "weighting moves each grid point by the columns downstream of it in slow flow, and the run "
                   "diverged. Leave F 227 out or give 1\n\n");
    if (F168 > 0 && F36 >= 13 && F36 <= 19 && F357 != -1)
        combinationError(CombinationError,
                         "Error in control file: F 168 does not work with F 36 13 to 19 unless F 357 is -1;\n"
                         "use F 168 0 with these surface algorithms\n\n");
    // F 296, F 104 and F 316 work with any F 206: the chunked finishing of
    // the pressure correction adds their terms as the serial one does.
    // Every level of every cycle would advance the simulated time by F 17 in
    // each of its outer iterations.
    if (F152 > 0 && F17 > 1e-8)
        combinationError(CombinationError,
                         "Error in control file: the multilevel water flow (F 152) computes a steady flow and "
                         "cannot be used with a time step (F 17)\n\n");
    // F 171 1 takes the pressure step's coefficient as the relaxation over the
    // momentum coefficient before its neighbours are added. Without a time
    // term that coefficient is 0 in every cell away from a wall, and the run
    // turns to values that are not numbers in its first outer iteration.
    if (F171 == 1 && !(F17 > 1e-8))
        combinationError(CombinationError,
                         "Error in control file: F 171 1 needs a time step (F 17): without it the momentum "
                         "coefficient it divides by is 0 away from the walls\n\n");
    // The coupled driver's solver takes equation 1 into the pressure-correction
    // array under any setting that does not run the five-variable sweep.
    if (F170 > 0 && F328 != 1)
        if (const char* reason = coupledDriverUnsupported())
            fatalError(CombinationError, "Error for F 170 in control: %s\n\n", reason);
    if (F419 > 0 && F328 > 0)
        combinationError(CombinationError,
                         "Error in control file: F 419 data set only works with F 206 = 0 and F 328 = 0\n\n");
    checkStorageTerms();
    checkFlowLaws();
    if (F373 > 0 && (F206 == 0 || F328 > 0))
        combinationError(CombinationError,
                         "Error in control file: F 373 data set will only work with F 206 > 0 and F 328 = 0\n\n");
    // The per-size coefficients of the bed-slope transport are assembled only
    // in the power-law form; with the second-order scheme every concentration
    // would stay as it started.
    if (F78 >= 5 && F78 <= 9 && F63 == 1)
        fatalError(CombinationError,
                   "Error in control file: F 78 %d (bed-slope transport of suspended sediment) cannot be used with "
                   "F 63 1 (second-order concentration scheme)\n\n",
                   F78);
    // With one grain size (and no bed layers) the per-size coefficient rows
    // those options solve with are not made: nothing would be assembled and
    // the concentrations and the bed would change without a balance.
    if (F78 >= 5 && F78 <= 9 && FlagTSC > 0 && FlagTSC != 3 && F79_2 < 2)
        fatalError(CombinationError,
                   "Error in control file: F 78 %d needs at least two grain sizes; the case has %d grain size%s "
                   "(G 1 value 4).\nUse F 78 1 or 3 with one size\n\n",
                   F78, F79_2, F79_2 == 1 ? "" : "s");
    if (F202 > 0 && F174 != 0)
        combinationError(CombinationError,
                         "Error in control file: F 202 and (F 174 1st integer != 0) must not be used together\n\n");
    // The ramp grows its step geometrically from value 2 to value 3 and keeps
    // value 3 after it: a step of 0 s froze the run's time at 0 (and a first
    // step of 0 grows by no factor), while the run reported its end.
    if (F532 > 0 && !(F532_2 > 0.0 && F532_3 > 0.0))
        fatalError(CombinationError,
                   "Error for F 532 in control: the ramp of the time step needs a first (value 2) and a last step\n"
                   "(value 3, kept after the ramp) above 0 s; give both, or leave F 532 out\n\n");
    // Every bed and suspended concentration is clipped to F 256: at 0
    // nothing is picked up and nothing moves, with no word.
    if (FlagTSC > 0 && !(F256 > 0.0))
        fatalError(CombinationError,
                   "Error for F 256 in control: a largest concentration of 0 clips every sediment concentration to 0,\n"
                   "and nothing would move; give a volume fraction above 0 (the default 0.1) or leave F 256 out\n\n");
    // The layers of F 37 3 carry the bed level: the emptied first layer
    // lowered the grid at the first step by a mass no balance books (795 kg
    // in the flume), while the one layer of F 37 2 keeps the bed.
    if (F30[0] == 2 && FlagTSC == 3)
        fatalError(CombinationError,
                   "Error for F 30 in control: value 1 = 2 empties the first layer of the multi-layer bed (F 37 3),\n"
                   "which lowers the bed by a mass no balance books; lower the bed in 'koosurf' instead, or use F 37 2\n\n");
    // Without room for one operation the "bagger" operations have no table.
    if (F386 > 0 && F386_2 < 1)
        fatalError(CombinationError,
                   "Error in control file: F 386 %d needs room for at least one dredging or feeding operation "
                   "(2nd. value of F 386 is %d)\n\n",
                   F386, F386_2);
}

void checkLateCombinations() {
    if (FlagTSC > 0 && F64 == 0)
        combinationError(LateCombinationError,
                         "Error in control file: When the F 37 data set is used, the F 64 data set must also be given\n"
                         "Often F 64 11 is used in combination with F 37\n");
    if (F255 > 0 && (F205 > 0 || F266 > 0 || F144 > 0))
        zlog("Warning: possible problem in control file: combination of the F 255 data with one of the F 144, "
             "F 205 or F 266 data sets");
    if (F255 == 0 && FlagTSC == 3) combinationError(LateCombinationError, "Error: Use F 255 5 data set with F 37 3\n");
    if (F202 > 0 && F524 > 0)
        combinationError(LateCombinationError,
                         "Error: Both F 524 and F 202 are used in the control file. Only one can be used\n\n");
    // Without F 62 the scalars keep the values of the start as their values of
    // the previous time step, so every step pulls them back towards the start.
    if (F17 > 1e-8 && F50 > 0 && F62 != 1)
        zlog("Warning: the F 50 scalars are computed time-dependently without F 62 1: their values of the previous "
             "time step stay those of the start\n");
    if (std::fabs(F14) > 1e-20) zlog("Warning: using artificial viscosity of %e\n", F14);
    if (F23 > 1e-10) zlog("Using accellertated deposition routine\n");
}

// The fractions of distribution 0 must add up to one.
void checkFractionSum() {
    double sum = 0;
    for (int s = 1; s <= std::min(F79_2, MaxSedimentSizes); ++s) sum += NFractions[0][s];
    if (std::fabs(sum - 1.0) > 0.0001) {
        zlog("Error, N - data sets : Sum of fractions = %e\n", sum);
        fatalError(FractionSumError, "Number of N data sets read: %d\n\n", NoNDataSets);
    }
}

// Columns inside a G 13 region are marked; the k range does not matter here.
// The regions were checked against the grid size known when each was read,
// so they are kept within the grid as it is now.
void markOutblockRegions() {
    for (int r = 1; r <= NoOutblockRegions; ++r) {
        const OutblockRegion& region = OutblockRegions[r];
        for (int i = std::max(region.i1, 0); i <= std::min(region.i2, G1 + 1); ++i)
            for (int j = std::max(region.j1, 0); j <= std::min(region.j2, G1_2 + 1); ++j) OutblockMask[i][j] = 1;
    }
}

constexpr int NonErodiblePlane = 3;
constexpr int SlidePlane = 6;

// A unit grid in plan; levels evenly from 0 to the water level of W 1, the
// non-erodible level 10 below the bed.
void setDefaultGrid() {
    for (int i = 1; i <= G1 + 1; ++i)
        for (int j = 1; j <= G1_2 + 1; ++j) {
            xval[i][j] = i;
            yval[i][j] = j;
            for (int k = 1; k <= znumber; ++k) zval[i][j][k] = (k - 1) * W1_3 / (znumber - 1);
            zval[i][j][znumber + 1] = zval[i][j][znumber];
            koominLevel[NonErodiblePlane][i][j] = zval[i][j][1] - 10.0;
        }
}

void clearSlidePlane() {
    for (int i = 1; i <= G1 + 1; ++i)
        for (int j = 1; j <= G1_2 + 1; ++j) koominLevel[SlidePlane][i][j] = 0;
}

// Letters O and R read a restart into the cells of the grid in memory; before
// the letter that builds or reads the grid (Y, U, B) there is none, and the
// run stopped with "Error reading con2res" (exit 255) or a table of array
// sizes. Without the file the letter only notes its absence, as later on.
void refuseRestartLettersBeforeTheGrid() {
    for (int k = 0; k < 10 && k < RunChoiceSize - 1; ++k) {
        const char letter = RunChoice[k];
        if (letter == 'Y' || letter == 'U' || letter == 'B') return;
        if (letter != 'O' && letter != 'R') continue;
        const char* file = letter == 'O' ? "con2res" : "result";
        if (std::FILE* f = std::fopen(file, "r")) std::fclose(f);
        else continue;
        std::string letters;
        for (int m = 0; m < 10 && m < RunChoiceSize - 1; ++m)
            if (RunChoice[m] >= 'A' && RunChoice[m] <= 'Z') letters += RunChoice[m];
        fatalError(1,
                   "Error for F 2 in control: letter %c of \"%s\" reads \"%s\" into the cells of the grid, and no "
                   "letter before it builds or reads one;\nput %c after Y, U or B\n",
                   letter, letters.c_str(), file, letter);
    }
}

// The refined block of F 130 is joined to the columns of the layering around
// it. Around the block the flow of the columns stacked on the bed (F 64 3, 4,
// 33), of the step points (7, 37) and of the stepped columns (9) does not
// converge: on the banked channel a cross-section stayed 1.1 % to 2.1 % off
// the inflow after 5,000 outer iterations (F 64 9 on the example channel with
// a residual of 2.8e-3), where the runs without the block converge. The
// second generator of F 488 builds no refined block at all while the run
// reported the coarse flow. An island of G 13 inside the block's region
// masked coarse columns that the block replaces anyway: the result was that
// without it, to the byte.
void refuseRefinedBlockCombinations() {
    if (F130 <= 0) return;
    if (F488 > 0)
        fatalError(1,
                   "Error for F 130 in control: the grid generator of F 488 %d builds no refined block; leave F 488 "
                   "out with F 130 %d %d %d %d, or F 130 out\n",
                   F488, F130, F130_2, F130_3, F130_4);
    for (const int layering : {3, 4, 33, 7, 37, 9})
        if (F64 == layering)
            fatalError(1,
                       "Error for F 130 in control: with the columns of F 64 %d the water flow around the refined block "
                       "does not converge;\nuse F 64 11 (or 6 on banks) with F 130, or leave F 130 out\n",
                       F64);
    const int i1 = F130 - 1, i2 = F130_2 + 1, j1 = F130_3 - 1, j2 = F130_4 + 1;
    for (int r = 1; r <= NoOutblockRegions; ++r) {
        const OutblockRegion& region = OutblockRegions[r];
        if (region.i2 < i1 || region.i1 > i2 || region.j2 < j1 || region.j1 > j2) continue;
        fatalError(1,
                   "Error for G 13 in control: the region i %d..%d, j %d..%d reaches into the refined block of F 130 "
                   "(columns i %d..%d, j %d..%d with its ring),\nwhose fine columns G 13 does not take out; move the "
                   "region or the block apart\n",
                   region.i1, region.i2, region.j1, region.j2, i1, i2, j1, j2);
    }
}

}  // namespace

void checkControlAfterFirstPass() {
    // The checks that tie a data set to others see the whole file.
    runCrossChecks();
    // The size count is known after the first pass; more sizes than a
    // sediment run can keep are refused before the per-size tables are filled.
    if (F79_2 > MaxRunSizes) fatalError(1, "Error- Increase nsm in utsc and recompile\n");
    if (F400 > 0) F50 = std::max(F50, F79_2 + 1);
    if (!W1Given) scanGeodataLevels();
    setUpThreadTeam();
    probeFracres();
    refuseRestartLettersBeforeTheGrid();
    refuseRefinedBlockCombinations();
    checkFirstCombinations();
}

void checkControlAfterAllocation() {
    checkLateCombinations();
    checkFractionSum();
}

void finishControlReading() {
    markOutblockRegions();
    setDefaultGrid();
    if (F370_3 > G1)
        zlog("Error in control file: index on F 370 data set larger than number of cross-sections on W 1 data "
             "set\n");
    if (F236 > 0) clearSlidePlane();
    if (CyclicProfileRead == 0 && F174 > 0) readCyclicFile();
    readInflowFile();
    clearTimeoRequests();
    readInspaceFile();
}

const char* coupledDriverUnsupported() {
    if (F170 != 1) return "the coupled solver of U, V, W, k and epsilon is F 170 = 1; no other value selects a computation";
    if (F206 > 0) return "the coupled solver runs on one thread: F 206 must be 0";
    if (F164 > 20) return "the coupled solver cannot be combined with the parallel solvers of F 164 above 20";
    if (G50[8] == 1) return "the coupled solver cannot be combined with the 9th value of G 50 set to 1";
    return nullptr;
}
