#pragma once
// Output files of the sediment loop.

// The sediment balance of size 1 along the middle j line of block 1, one line
// per column, in "profiles" (replaced each call; engine/output/profiles.cpp);
// with F 277 = 2 each column's defect goes to Bdefect. A "profiles" that
// cannot be created ends the run with -5.
void writeProfiles();
void writeInterres30();
void meanTopLayerFractions();
void sampleInterpolProfiles();
