#pragma once
// Vegetation in the flow: the "vegdata" profiles per bed column, their value
// at every cell centre (`Cporosity`) and the drag they add to the equations.

// Kinds of vegetation a "vegdata" file gives (`VegetationKind`, run state):
// -1 while the file has not been read in this run.
constexpr int VegetationNotRead = -1;
constexpr int VegetationNone = 0;
constexpr int VegetationStems = 1;     // V records only
constexpr int VegetationAreal = 2;     // A or C records only: drag scaled by the bed-face area
constexpr int VegetationMixed = 3;     // both
constexpr int VegetationCanopy = 4;    // any N record: volume drag and canopy-edge turbulence

// The value of one profile (levels rising, `count` of them) at level z: the
// lowest value below the profile, 0 above it, linear in between. Exactly at
// the top level it is the top value when the profile set has one time step
// and 0 when it has several.
double vegetationProfileValue(const double* levels, const double* values, int count, double z, bool severalSteps);

// The time index and weight for the axis value x (time or scour depth) over
// `VegTime`[0..steps-1]: the value is weight x profile[index] +
// (1 - weight) x profile[index - 1]; weight 1 uses profile[index] alone.
struct VegetationStep {
    int index;
    double weight;
};
VegetationStep vegetationStep(double x, int steps);

// The vegetation drag of the "vegdata" profiles (F 115 1 or more) on the
// equation `Equation` names; reads the file on its first call of a run.
void updateVegetation();

// Reads "vegdata" now when the first drag update of the run is still to
// come (F 115 with its arrays, the file not read yet). A step that runs the
// drag update inside a parallel region calls it before the region: a
// missing or faulty file is then met on the starting thread, where it ends
// a computation the windows started alone instead of the whole program.
void readVegetationBeforeRegion();
