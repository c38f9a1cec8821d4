#pragma once
// State of the bed exchange within one sediment time step.

// Sediment mass (kg) that the bed changes of the current iteration of the
// layer iterations (F 37 = 3) put into the bed: cleared before each bed-change
// pass, summed by the bed change of each bed column.
extern double IterBedChangeMass;
