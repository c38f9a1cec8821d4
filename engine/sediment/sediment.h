#pragma once
// Sediment services used by the run sequence.

void morphology_tsc();        // the sediment time loop
int concRijn();               // bed concentration and bed load per bed cell and size
void slideMovement();
int ComputeSlideLocation();
void soilStresses();

// The slide-stability ratio of the cells of the slide block, by the first
// value of F 289 (0 plain, 1 solved as an equation, 2 over two cells).
void slopeFailureRatio();
void slopeFailureRatioImplicit();
void slopeFailureRatioTwoCell();
