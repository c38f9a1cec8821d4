#pragma once
// The marks of the sediment options whose effect depends on what the run
// meets: the code that applies each one (in the flow or the sediment
// computation) marks it when it changed a value, and the end of the run
// names the given ones that changed nothing.

enum class OptionEffect {
    PickupMass160,     // F 160: the averaged or limited mass changed a pick-up
    BedFormShear172,   // F 172: the bed-form factor on the shear was not 1
    SlopeFactor182,    // F 182: the slope factor on the critical shear was not 1
    DownSlope78,       // F 78 200: sediment moved down a transverse slope
    ConcentrationCap256,  // F 256: a bed or cell concentration was capped
    CornerShear279,    // F 279: the corner or wall correction changed a shear
    EddyFactor290,     // F 290: the bed-form factor on the eddy viscosity was above 1
    Count
};

// Marks the option as having changed a value in this run (any thread).
void markOptionActed(OptionEffect option);
bool optionActed(OptionEffect option);
// Forgets the marks: at the start of every sediment run and between cases.
void resetOptionEffects();
