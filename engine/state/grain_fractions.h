#pragma once
// Totals of the grain-fraction updates.

// Bed-change mass (kg) of the current sediment iteration: the per-size bed
// changes of all bed columns times their area, the density of the grains and
// the solid fraction of their top layer. The iteration clears it before its
// bed-column loop.
extern double BedChangeMassIter;
