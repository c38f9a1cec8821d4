#pragma once
// The optional increases and factors applied to CnutH and CnutV after the
// turbulence model has set them, and the viscosity of sliding soil blocks.
// Every adjustment is off at its default value and then leaves the
// viscosities bit for bit as the model set them.

// The adjustments of the cells first..last, in this order: F 14 increase,
// F 149 and F 544 factors, F 548 factors of marked columns, F 440 factor of
// corner columns, F 290 bed-form factor, F 281 bed-form or depth viscosity,
// F 144 velocity viscosity, F 189 increase or factor near the bed. Column
// operations start at the range's bottom cells and write their whole column
// (computeEddyViscosity hands over ranges that own whole columns inside a
// parallel region). Depth and Froude number of the range's columns are
// brought up to date first when F 290 or an F 281 option that reads them is
// on. An array an option needs that is not made turns the option off.
void applyEddyViscosityAdjustments(int first, int last);

// Whether applyEddyViscosityAdjustments leaves CnutH and CnutV as they are
// for the present options and equation, whatever the range (every option at
// its default, or set to a value that acts on no equation of this kind).
// Conservative: true only where it writes nothing at all.
bool eddyViscosityAdjustmentsChangeNothing();

// The slide viscosity of F 236 in every soil block, written over the whole
// block: the bed cell and the cell above it get V, higher cells 10 V, and
// the near-bed option of F 189 is then applied to the block. Runs
// serially; computeEddyViscosity calls it when its range ends at the last
// cell outside a parallel region, parallel callers once after their region.
// Nothing when F 236 is 0 or below.
void applySlideViscosity();

// Whether applySlideViscosity writes anything now: false when it would
// return at once (F 236 0 or below, or the arrays it needs not made), so
// that a parallel caller may leave out the barrier around it.
bool slideViscosityApplies();
