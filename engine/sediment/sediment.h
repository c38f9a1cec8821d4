#pragma once
// Sediment services used by the run sequence.

void morphology_tsc();        // the sediment time loop
int concRijn();               // bed concentration and bed load per bed cell and size
void slideMovement();
int ComputeSlideLocation();
void soilStresses();
// Merges away the bed layers of bed column b thinner than 1e-10 m (lowering
// BlayerTop[b]); the number of layers removed.
int removeEmptyLayers(int b);
// Reads the optional per-column slope and repose angles of "bedangle".
void readBedangle();

// The slide-stability ratio of the cells of the slide block, by the first
// value of F 289 (0 plain, 1 solved as an equation, 2 over two cells).
void slopeFailureRatio();
void slopeFailureRatioImplicit();
void slopeFailureRatioTwoCell();
