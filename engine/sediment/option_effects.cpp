/*
 * Tells the user, in zidido, which given sediment options do not influence the result. It works in
 * two stages that share the option values and the marks kept per option. The start-up stage clears
 * the marks and judges from the input alone, naming values no computation path will read. The
 * run-end stage looks at the marks left by the computation and names options that were in range
 * but changed nothing. The first must therefore run before any step sets a mark, and the second
 * after the last step.
 */
#include "engine/sediment/option_effects.h"

#include "engine/setup/zidido_log.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/sediment.h"

namespace {

int sizeCount() { return F79_2; }

// Whether the plot list (G 24, or the single variable of P 4 without it)
// holds the letter, or letter Z with the extra code.
bool plots(char letter, int extra = 0) {
    // Without a plot list there is no extra code to compare, so a question such as Z with 103 is
    // answered false here even when P 4 is Z.
    if (G24 <= 0) return extra == 0 && P4 == letter;
    // An extra of 0 accepts an entry with the letter whatever its own extra code is. The scan ends
    // at G 24 entries or at the table limit, whichever comes first.
    for (int n = 0; n < G24 && n <= MaxOutputVariables; ++n)
        if (OutputVariables[n].letter == letter && (extra == 0 || OutputVariables[n].extra == extra)) return true;
    return false;
}

// The pick-up iterations that read F 160: those of several sizes on the
// single-layer bed read every value, those on the two-layer bed (without the
// implicit pick-up) only 1 and 2.
bool pickupReads160() {
    if (sizeCount() < 2) return false;
    if (FlagTSC == 1) return true;
    // For example, F 160 3 on the two-layer bed is not read, and neither is F 160 1 once F 303 is
    // 2.
    return FlagTSC == 2 && F303 <= 1 && (F160 == 1 || F160 == 2);
}

}  // namespace

void noteInertSedimentOptions() {
    resetOptionEffects();
    // The run-end stage tests the same predicate the other way round, so F 160 gets a note from
    // one stage at most.
    if (F160 != 0 && !pickupReads160())
        zlog("Note: F 160 %d has no effect in this run: the mass averaging is read by the pick-up of several sizes, "
             "with F 37 1 (any value) or F 37 2 (values 1 and 2 only), and this run has %s\n\n",
             F160, sizeCount() < 2 ? "one size" : FlagTSC == 2 ? "F 37 2" : "another bed model");
    // The tests exclude one another, so one reason is given: with several sizes, F 169 3 0 is
    // reported for its rule and not for its exponent.
    if (F169 != 0) {
        if (sizeCount() < 2)
            zlog("Note: F 169 %d %g has no effect in this run: hiding acts between grain sizes, and this run has one\n\n",
                 F169, F169_2);
        else if (F169 != 2 && F169 != 4)
            zlog("Note: F 169 %d has no effect: the hiding rules are 2 and 4\n\n", F169);
        else if (F169_2 == 0.0)
            zlog("Note: F 169 %d 0 has no effect: with an exponent of 0 every hiding factor is 1\n\n", F169);
    }
    if (F172 != 0 && (F172 < 1 || F172 > 3))
        zlog("Note: F 172 %d has no effect: the bed-form corrections of the shear are the rules 1, 2 and 3\n\n", F172);
    if (F90 < 0 || F90 > 6)
        zlog("Note: F 90 %d has no effect: the roughness forms are 1 to 6; the roughness of F 16 and the full bed "
             "shear stay\n\n",
             F90);
    if (F279 == 3) zlog("Note: F 279 3 has no effect: rule 3 leaves the bed shear as it is\n\n");
    if (F279 > 6) zlog("Note: F 279 %d has no effect: the corner and wall corrections are the rules 1 to 6\n\n", F279);
    if (F265 != 0.5 && !plots('a') && !plots('Z', 103))
        zlog("Note: F 265 %g has no effect in this run: only the plot letter a (and Z 103) shows the percentile "
             "diameter, and this case plots neither\n\n",
             F265);
    if (F277 == 1 && !plots('Q'))
        zlog("Note: F 277 1 has no effect on this run's files: the defect it keeps is shown only by the plot letter "
             "Q, and this case does not plot it\n\n");
}

void noteSedimentOptionsWithoutEffect() {
    auto without = [](OptionEffect option, bool given, const char* text) {
        // The text goes in as an argument of %s, not as the format, so a percent sign inside it,
        // as in the F 78 note, is printed as it stands.
        if (given && !optionActed(option)) zlog("%s\n\n", text);
    };
    if (F160 != 0 && pickupReads160())
        without(OptionEffect::PickupMass160, true,
                formatText(F160 == 1 ? "Note: F 160 %d was without effect in this run: no non-erodible level lay within "
                                       "the active layer, or its mass never limited the pick-up"
                                     : "Note: F 160 %d was without effect in this run: the active layer always held "
                                       "more than a bed cell picked up, so its mass never limited the pick-up",
                           F160)
                    .c_str());
    // The formatted string is a temporary that lives until this call ends, so the lambda may print
    // the pointer but must not keep it. It is built even when the option was not given.
    without(OptionEffect::BedFormShear172, F172 >= 1 && F172 <= 3,
            formatText("Note: F 172 %d was without effect in this run: the bed forms were too low for its depth ratio "
                       "to raise the bed shear anywhere",
                       F172)
                .c_str());
    // Parity picks the wording: F 182 4 gets the wet-edge reason, F 182 5 the bed-slope one.
    without(OptionEffect::SlopeFactor182, F182 >= 1 && F182 <= 10,
            formatText(F182 % 2 == 0 ? "Note: F 182 %d was without effect in this run: the even rules act only at "
                                       "columns of the wet edge, and no column of this run lay at one"
                                     : "Note: F 182 %d was without effect in this run: no column had a bed slope "
                                       "that changed its critical shear",
                       F182)
                .c_str());
    without(OptionEffect::DownSlope78, F78 == 200,
            "Note: F 78 200 was without effect in this run: no bed had a transverse slope above 2 % with sediment "
            "in the water above it to move down");
    // A value counts as given when it differs at all from 0.1, so 0.1001 is already reported if
    // the cap never acted.
    without(OptionEffect::ConcentrationCap256, F256 != 0.1,
            formatText("Note: F 256 %g was without effect in this run: no bed or cell concentration reached the cap",
                       F256)
                .c_str());
    // Rule 3 and values above 6 are left out because the start-up stage has already named them.
    without(OptionEffect::CornerShear279, F279 >= 1 && F279 <= 6 && F279 != 3,
            formatText("Note: F 279 %d was without effect in this run: the corner and wall correction raised or "
                       "lowered no bed shear",
                       F279)
                .c_str());
    without(OptionEffect::EddyFactor290, F290 > 1e-10,
            formatText("Note: F 290 %g was without effect in this run: F 290 times the bed-form height stayed below "
                       "the depth in every column, so the factor stayed 1",
                       F290)
                .c_str());
}
