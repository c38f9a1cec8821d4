// The start-up notes of flow options that the chosen combination leaves
// without effect: each was given on the channel example (200 m x 40 m,
// 40 m3/s, F 36 2 on a grid from G 1) and left every output file as it was
// without it, while the run said nothing.
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/flow/pressure_step.h"
#include "engine/setup/run/option_checks.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"

namespace {

// The surface equations that weigh their neighbours by the Froude number.
bool froudeWeightedSurface() { return F36 == 4 || F36 == 7 || F36 == 8 || F36 == 9 || F36 == 21 || F323 == 1; }

void noteSurfaceOptions() {
    // The energy bound of the level update acts only above 0.5.
    if (F132 > 0.0 && F132 <= 0.5)
        zlogOnce("F132-off",
                 "Note: F 132 %g has no effect: the energy bound on the water surface acts only above 0.5 (values of "
                 "0.5 or less are off, as 0)\n\n",
                 F132);
    // The surface tracking (F 36 1, 11 to 19) is the only reader of F 175
    // in a water-flow run; the slides of a sediment run call it too.
    if (F175 != 0.1 && !surfaceTrackingAlgorithm() && !runAsks('S'))
        zlogOnce("F175-no-tracking",
                 "Note: F 175 %g has no effect: it relaxes the level change of the surface tracking (F 36 1, 11 to 19), "
                 "and F 36 %d does not track the surface\n\n",
                 F175, F36);
    if (F254 != 0.5 && F36 != 17 && F236 != 3)
        zlogOnce("F254-not-17",
                 "Note: F 254 %g has no effect: only the surface tracking F 36 17 blends its level change by it, and "
                 "this case uses F 36 %d\n\n",
                 F254, F36);
    if ((F352 != 0 || F352_2 != 0) && !froudeWeightedSurface())
        zlogOnce("F352-no-surface-equations",
                 "Note: F 352 %d %d has no effect: only the surface equations of F 36 4, 7, 8, 9 and 21 (and the "
                 "solver stage of F 323 1) weigh by the Froude number, and this case uses F 36 %d\n\n",
                 F352, F352_2, F36);
    // Only 1 and 2 hand the surface computation over; every other value
    // keeps the standard one, as 0 does.
    if (F323 != 0 && F323 != 1 && F323 != 2)
        zlogOnce("F323-standard",
                 "Note: F 323 %d has no effect: only 1 (the surface solver stage) and 2 (the wet-upstream update) hand "
                 "the surface computation over; other values keep the standard one, as 0 does\n\n",
                 F323);
    // The top-cell condition of the pressure correction is set in the step
    // of F 36 13 to 19 and where the pressure holds the water's weight.
    if ((F357 != 0 || F357_2 != 1e30) && !(F36 >= 13 && F36 <= 19) && !surfaceConditionOfWeight() && F236 <= 0)
        zlogOnce("F357-no-condition",
                 "Note: F 357 %d %g has no effect: the water-surface condition of the top cells is set only in the step "
                 "of F 36 13 to 19 and where the pressure holds the water's weight (F 181 with the surface tracking, "
                 "or F 236), and this case has neither\n\n",
                 F357, F357_2);
}

void notePressureOptions() {
    // Value 1 chooses the form of the pressure force of temperature
    // differences, which only F 67 1 with a positive F 40 computes.
    if (F69 != 0 && !(F67 == 1 && F40 > 0.0))
        zlogOnce("F69-no-density-force",
                 "Note: F 69 value 1 = %d has no effect: it chooses the form of the pressure force of temperature "
                 "differences, which needs F 67 1 and F 40 above 0\n\n",
                 F69);
    if ((F355 != 0 || F355_2 != 0.5) && F114 != 8 && F114 != 9)
        zlogOnce("F355-not-level-corrected",
                 "Note: F 355 %d %g has no effect: only the level-corrected pressure gradients (F 114 8 and 9) read it, "
                 "and this case uses F 114 %d\n\n",
                 F355, F355_2, F114);
    // The per-cell residual arrays of F 153 1 (the default) replace the
    // scan that writes the "Large residual" lines.
    if (F38 != 1e12 && F153 == 1)
        zlogOnce("F38-no-report",
                 "Note: F 38 %g has no effect with F 153 1: the solver keeps its residuals per cell and writes no "
                 "\"Large residual\" lines (an F 153 other than 1 writes them)\n\n",
                 F38);
}

void noteGridOptions() {
    if ((F232 != 1 || F232_2 != 0 || F232_3 != 0) && F64 != 9)
        zlogOnce("F232-not-64-9",
                 "Note: F 232 %d %d %g has no effect: it shapes the step lines of the grid algorithm F 64 9, and this "
                 "case uses F 64 %d\n\n",
                 F232, F232_2, F232_3, F64);
    // Only the reader of the grid file "unstruc" (letter U) takes these two.
    if (!runAsks('U')) {
        if (F276 != 1)
            zlogOnce("F276-no-unstruc",
                     "Note: F 276 %d has no effect: only the reading of the grid file \"unstruc\" (letter U of F 2) "
                     "takes it\n\n",
                     F276);
        if (F340 != 0)
            zlogOnce("F340-no-unstruc",
                     "Note: F 340 %d has no effect: it makes a discharge group of the grid file \"unstruc\" an inflow "
                     "when that file is read (letter U of F 2), and this run reads none\n\n",
                     F340);
    }
    if (F259 != 9 && !(F248 > 0))
        zlogOnce("F259-no-soil-stresses",
                 "Note: F 259 %d has no effect: only the soil-stress computation (a positive F 248) reads it\n\n", F259);
    // The search of the groups' faces spreads over the threads of F 206.
    if (F269 == 0 && F206 <= 1)
        zlogOnce("F269-one-thread",
                 "Note: F 269 0 has no effect with one thread (F 206 %d): it spreads the search for the faces of the "
                 "discharge groups over the threads\n\n",
                 F206);
}

}  // namespace

// Values inside the readers' ranges that the example channel could not
// compute with: each diverged within a few outer iterations.
std::string flowValueRefusal(RunStart run) {
    if (run != RunStart::WaterFlow) return {};
    // The eddy viscosity of the model is held below F 88; an artificial
    // viscosity above that limit makes a creeping flow whose friction slope
    // no free surface of the grid can carry: 2.5e10 and 5e10 diverged in the
    // first outer iteration, 1000 did not converge in 5,000, 100 converged.
    if (F14 > F88)
        return formatText("Error for F 14 in control: the artificial viscosity %g is above the upper limit of the eddy "
                          "viscosity (F 88, %g);\na flow that viscous cannot be carried by the water surface (a channel "
                          "diverged at once). Give F 14 at most F 88\n\n",
                          F14, F88);
    // F 88 caps the eddy viscosity, F 72 + F 34 is its least value: a cap
    // of at most ten times that leaves the momentum nearly without turbulent
    // diffusion (0 diverged in 13 outer iterations, 0.01 in 11; 1 converged).
    const double least = F72 + F34;
    if (F88 <= 10.0 * least)
        return formatText("Error for F 88 in control: an upper limit of the eddy viscosity of %g, at most ten times its "
                          "least value F 72 + F 34 (%g),\nleaves the flow nearly without turbulent diffusion (a channel "
                          "diverged). Give F 88 above %g (the default is 1000)\n\n",
                          F88, least, 10.0 * least);
    // Given inflow turbulence is the start of every cell as well: under the
    // k-epsilon model (F 24 0), with an eddy viscosity 90 k^2 / epsilon of
    // at most ten times its least value the flow starts nearly without
    // turbulent diffusion (k and epsilon 1e-4 diverged in 21 outer
    // iterations; 1e-4 and 1e-6 converged).
    if (TurbulenceModel == 0 && F200 != 0 && F200_3 > 0.0 && 90.0 * F200_2 * F200_2 / F200_3 <= 10.0 * least)
        return formatText("Error for F 200 in control: k %g and epsilon %g (values 2 and 3), the start of every cell, give "
                          "an eddy viscosity 90 k^2/epsilon of %g,\nat most ten times its least value F 72 + F 34 (%g): "
                          "a channel diverged from such a start. Give a larger k, a smaller epsilon or F 200 0\n\n",
                          F200_2, F200_3, 90.0 * F200_2 * F200_2 / F200_3, least);
    // Where production balances dissipation, the epsilon equation grows
    // epsilon by C1 and takes it by C2: with C1 not below C2 it has no
    // balance (1.92 and 1.92 did not converge in 5,000 outer iterations,
    // 2.88 and 1.92 diverged; 1.6 converged).
    if (TurbulenceModel == 0 && F275 >= F275_2)
        return formatText("Error for F 275 in control: C1 %g is not below C2 %g, and the epsilon equation of the k-epsilon "
                          "model has no balance\nwhere the production of k equals its dissipation (a channel diverged). "
                          "Give C1 below C2 (the defaults are 1.44 and 1.92)\n\n",
                          F275, F275_2);
    // Every residual lies above a limit of 0: the run would stop as
    // diverged at its first outer iteration.
    if (!(F301 > 0.0))
        return formatText("Error for F 301 in control: a divergence limit of %g counts every residual as divergence, and "
                          "the run would stop at its first outer iteration.\nGive a limit above the residuals of a sound "
                          "run (the default is 1e10)\n\n",
                          F301);
    // The pressure term of the face fluxes, scaled by more than 3, made the
    // correction overshoot: 4 diverged after 46 outer iterations, 5 after
    // 19, 9.5 and 20 sooner; 1.5, 2 and 3 converged to the default's flow.
    if (std::fabs(F21) > 3.0)
        return formatText("Error for F 21 in control: a factor of %g on the pressure term of the face fluxes makes the "
                          "pressure correction overshoot\n(a channel diverged with 4 and above). Give F 21 from -1 to 3 "
                          "(the default is 1)\n\n",
                          F21);
    // More than one sweep of U with the example's 20 sweeps of the pressure
    // correction and its relaxation (U 0.9, pressure 0.5): 2 sweeps diverged
    // after 144 outer iterations, 3 after 9, 4 after 7 and 5 after 6.
    if (K4[1] > 1 && K4[4] >= 20 && K3[1] + K3[4] > 1.2 + 1e-9)
        return formatText("Error for K 4 in control: %d sweeps of U with %d pressure sweeps under K 3 (%g, %g) "
                          "diverged on a channel.\nGive 1 sweep of U with 20 or more pressure sweeps, or fewer "
                          "pressure sweeps\n\n",
                          K4[1], K4[4], K3[1], K3[4]);
    return {};
}

void noteInertFlowOptions(RunStart run) {
    if (run != RunStart::WaterFlow) return;
    noteSurfaceOptions();
    notePressureOptions();
    noteGridOptions();
}
