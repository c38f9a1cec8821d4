#pragma once
// Limits around the pressure step and the pressure sources of the coupled
// five-variable driver.

// The pressure-gradient sources of the U, V and W equations of the coupled
// driver, subtracted from rows 0, 1 and 2 of Csourcem for FirstCell..LastCell
// (central differences, one-sided at an edge; with F 69 value 5 second order
// at a missing side neighbour where the cell beyond exists). Without the
// coupled source rows it changes nothing.
void addPressureGradientSources();

// The corner, vertical and flow-direction limits of F 136, F 203 and F 550
// (nothing happens without them).
void limitCornerPressures(int innerIteration);
// F 316 = 8 with F 308: the pressure capped at the F 317 reference.
void clampPressure();
// Limits p' of the edge cells of block 1 before it is applied (F 372 = 1).
void neighbourMinMax();
