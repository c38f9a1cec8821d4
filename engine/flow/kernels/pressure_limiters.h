#pragma once
// Limits around the pressure step and the pressure sources of the coupled
// five-variable driver. limitCornerPressures and clampPressure are declared in
// flow.h, neighbourMinMax in pressure_correction.h; they are defined with the
// function below in pressure_limiters.cpp.

// The pressure-gradient sources of the U, V and W equations of the coupled
// driver, subtracted from rows 0, 1 and 2 of Csourcem for FirstCell..LastCell
// (central differences, one-sided at an edge; with F 69 value 5 second order
// at a missing side neighbour where the cell beyond exists). Without the
// coupled source rows it changes nothing.
void addPressureGradientSources();
