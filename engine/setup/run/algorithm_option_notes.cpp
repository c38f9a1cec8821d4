// Flow options that only one algorithm reads: when the case runs another,
// the option is read and changes nothing, and the run says so at its start
// (a user who set it would otherwise believe it acted). Also the flow-field
// corrections that cannot converge in a steady run, refused before it.
#include "engine/setup/run/algorithm_option_notes.h"

#include <algorithm>

#include "engine/setup/zidido_log.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"

namespace {

// The surface tracking algorithm: F 36 1 and the variants 11 to 19.
bool surfaceTracking() { return F36 == 1 || (F36 >= 11 && F36 <= 19); }

// The Froude-weighted surface equations: F 36 4, 7, 8, 9 and 21, and the
// solver stage of F 323 1.
bool surfaceEquations() { return F36 == 4 || F36 == 7 || F36 == 8 || F36 == 9 || F36 == 21 || F323 == 1; }

// The two-dimensional block solution: F 168 with a K 5 code of 10 to 12.
bool twoDimensionalBlock() {
    return F168 > 0 && std::any_of(K5 + 1, K5 + 7, [](int code) { return code >= 10 && code <= 12; });
}

void noteSurfaceTrackingOptions() {
    if (surfaceTracking()) return;
    constexpr const char* tail = "only the surface tracking algorithm (F 36 1, 11 to 19) reads it";
    if (F359 > 0.001)
        zlogOnce("F359-without-tracking", "Note: F 359 %g has no effect with F 36 %d: %s\n\n", F359, F36, tail);
    if (F58_6 != 2.0)
        zlogOnce("F469-without-tracking", "Note: F 469 %g has no effect with F 36 %d: %s\n\n", F58_6, F36, tail);
    if (F472 > 0)
        zlogOnce("F472-without-tracking", "Note: F 472 %d has no effect with F 36 %d: %s\n\n", F472, F36, tail);
    if (F530 != 0)
        zlogOnce("F530-without-tracking", "Note: F 530 %d has no effect with F 36 %d: %s\n\n", F530, F36, tail);
}

void noteSurfaceEquationOptions() {
    if (!surfaceEquations()) {
        constexpr const char* tail = "only the surface equations of F 36 4, 7, 8, 9 and 21 (or the solver stage of "
                                     "F 323 1) read it";
        if (F406 != 0)
            zlogOnce("F406-without-equations", "Note: F 406 %g has no effect with F 36 %d: %s\n\n", F406, F36, tail);
        if (F427 != 0)
            zlogOnce("F427-without-equations", "Note: F 427 %d has no effect with F 36 %d: %s\n\n", F427, F36, tail);
    }
    // The velocity bound of F 470 is read by the equations F 36 9 assembles
    // in the solver stage of F 323 1 only.
    if (F470 != 0 && !(F36 == 9 && F323 == 1))
        zlogOnce("F470-without-solver-stage",
                 "Note: F 470 %d has no effect with F 36 %d: only the surface equations of F 36 9 in the solver stage "
                 "of F 323 1 read it\n\n",
                 F470, F36);
    if (F466 != 0 && F36 != 9)
        zlogOnce("F466-without-F36-9",
                 "Note: F 466 %g has no effect with F 36 %d: only the level update of F 36 9 reads it\n\n", F466, F36);
    if (F468 != 100 && !(F36 == 9 || F36 == 10 || F323 == 1))
        zlogOnce("F468-without-block-solver",
                 "Note: F 468 %d has no effect with F 36 %d: only the surface block solver (F 36 9, F 36 10 or the "
                 "solver stage of F 323 1) reads it\n\n",
                 F468, F36);
    if (F474 != 0 && F36 != 4)
        zlogOnce("F474-without-F36-4",
                 "Note: F 474 %d has no effect with F 36 %d: only the four-neighbour equations of F 36 4 read it\n\n",
                 F474, F36);
    if (F486 != 0 && F36 != 9)
        zlogOnce("F486-without-F36-9",
                 "Note: F 486 %d has no effect with F 36 %d: only the surface block solver of F 36 9 reads it\n\n",
                 F486, F36);
}

void noteLowestLevelOptions() {
    if (F371 > 0) return;
    constexpr const char* tail = "only the lowest water levels of F 371 read it, and this case has no F 371";
    if (F407 != 0) zlogOnce("F407-without-F371", "Note: F 407 %d has no effect: %s\n\n", F407, tail);
    if (F420 != -1) zlogOnce("F420-without-F371", "Note: F 420 %g has no effect: %s\n\n", F420, tail);
    if (F423 != 0) zlogOnce("F423-without-F371", "Note: F 423 %d has no effect: %s\n\n", F423, tail);
    if (F444 != 0) zlogOnce("F444-without-F371", "Note: F 444 %d has no effect: %s\n\n", F444, tail);
}

void noteSchemeOptions() {
    // Only 1 (the second neighbours along i) and 3 (the vertical ones) fold.
    if (F362 == 2)
        zlogOnce("F362-2", "Note: F 362 2 has no effect: only 1 (along i) and 3 (vertical) fold second-neighbour "
                           "terms\n\n");
    else if ((F362 == 1 || F362 == 3) && K6[1] != 1)
        zlogOnce("F362-without-second-order",
                 "Note: F 362 %d has no effect: it folds terms of the fixed-weight second-order scheme, which runs only "
                 "with K 6 value 1 = 1 (this case has %d)\n\n",
                 F362, K6[1]);
    if (!twoDimensionalBlock() && F374 != 1)
        zlogOnce("F374-without-2d-block",
                 "Note: F 374 %d has no effect: only the two-dimensional block solution (F 168 with K 5 codes 10 to "
                 "12) reads it, which this case does not run\n\n",
                 F374);
    if (!(twoDimensionalBlock() && F168 >= 2) && F520 != 3)
        zlogOnce("F520-without-2d-block",
                 "Note: F 520 %d has no effect: only the coarse levels of the two-dimensional block solution (F 168 2 "
                 "or more with K 5 codes 10 to 12) read it, which this case does not run\n\n",
                 F520);
}

void noteSourceOptions() {
    // The upwelling source is added for values above 0 only.
    if (F367 != -1 && !(F367 > 0.0))
        zlogOnce("F367-off", "Note: F 367 %g has no effect: the upwelling source is added only for values above 0\n\n",
                 F367);
    if (F505 != 0.015 && !(F181 == 4 && F236 == 0))
        zlogOnce("F505-without-F181-4",
                 "Note: F 505 %g has no effect: only F 181 4 (without F 236) drives the flow by this slope\n\n", F505);
    if (F525 != 1.0 && !(F71 >= 4 && F71 <= 6))
        zlogOnce("F525-without-F71", "Note: F 525 %g has no effect with F 71 %d: only F 71 4, 5 and 6 read it\n\n",
                 F525, F71);
    if (F534 != -0.33 && !(F71 == 5 || F71 == 6))
        zlogOnce("F534-without-F71", "Note: F 534 %g has no effect with F 71 %d: only F 71 5 and 6 read it\n\n", F534,
                 F71);
    if (F527 != 1.0 && !(F328 == 1 && TurbulenceModel >= 18 && TurbulenceModel <= 20))
        zlogOnce("F527-without-model",
                 "Note: F 527 %g has no effect: only epsilon from k (F 24 18 to 20 with F 328 1) reads it\n\n", F527);
    if (F487 != 1 && F114 != 8)
        zlogOnce("F487-without-F114-8",
                 "Note: F 487 %d has no effect with F 114 %d: only the level-corrected pressure gradient (F 114 8) reads "
                 "it\n\n",
                 F487, F114);
    if (F496 != 0 && F114 != 8)
        zlogOnce("F496-without-F114-8",
                 "Note: F 496 %d has no effect with F 114 %d: only the level-corrected pressure gradient (F 114 8) reads "
                 "it\n\n",
                 F496, F114);
}

}  // namespace

void noteInertAlgorithmOptions(RunStart) {
    noteSurfaceTrackingOptions();
    noteSurfaceEquationOptions();
    noteLowestLevelOptions();
    noteSchemeOptions();
    noteSourceOptions();
    // F 359 reads its speed limit only above 0.001 m/s.
    if (F359 != 0 && F359 <= 0.001)
        zlogOnce("F359-off", "Note: F 359 %g has no effect: the speed limiter is used only above 0.001 m/s\n\n", F359);
    if (F415 != 0 && !(F17 > 1e-8))
        zlogOnce("F415-steady",
                 "Note: F 415 %d has no effect in a steady run: its side-wall factors apply only with a time step "
                 "(F 17)\n\n",
                 F415);
    if (F463 != 0 && !(F439 > 0))
        zlogOnce("F463-without-F439",
                 "Note: F 463 %d has no effect: only the outlet bed level of F 439 reads it, and this case has no "
                 "F 439\n\n",
                 F463);
    if ((F449 != 0 || F449_2 != 0) && F134 <= 2)
        zlogOnce("F449-without-F134",
                 "Note: F 449 %d %d has no effect: the ParaView bed files are written only with F 134 above 2\n\n",
                 F449, F449_2);
}

std::string flowOptionRefusal(RunStart) {
    // Modes 2 and 5 scale the fluxes of single cells after the pressure step,
    // which leaves neighbouring cells out of balance: from the uniform start
    // of the example channel the cells of the inflow column (no west face
    // flux) and the cells of the starting vertical flow gave ratios of 1.4
    // to 42, and both modes diverged (5 in 5, 2 in 26 outer iterations).
    if ((F360 == 2 || F360 == 5) && !(F17 > 1e-8))
        return formatText("Error for F 360 in control: mode %d scales the fluxes of single cells by their vertical "
                          "flow, which breaks the mass balance between neighbours;\nin a steady run (no time step, "
                          "F 17) a channel diverged within 26 iterations. Use F 360 1, 3 or 4, or leave it out\n\n",
                          F360);
    // The factor of the velocity correction (read where F 69 value 3 and
    // F 157 are 0): with 0 the velocities never take the pressure
    // correction and the channel diverged in 3 outer iterations; 1.5 and 2
    // over-correct and diverged in 13 and 4; 0.5 to 1.2 converged.
    if (F69_3 == 0 && F157 == 0 && (!(F388 > 0.0) || F388 > 1.2))
        return formatText("Error for F 388 in control: a velocity-correction factor of %g diverged on a channel "
                          "(%s).\nGive a factor above 0 and at most 1.2 (the default is 1)\n\n",
                          F388, F388 > 0.0 ? "it over-corrects the velocities" : "the velocities never take the "
                                                                               "pressure correction");
    return {};
}
