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

// The default bed change of the sediment loop (F 255 = 0): the level change
// of every bed column spread over its corner points, with the options that
// follow it, and every F 99 steps the surface update and the grid regenerated
// on the new bed.
void bedchange();
// The bank check at the edge of the wet area (F 266).
void seepageSlopeCheck();
// One column's change spread over its corners for the older bed-change
// algorithm (F 255 = 1).
void distributeBedChange(int i, int j, int b, int ifirst, int ilast, int jfirst, int jlast);
// Keeps the bed at the outflow edges in line (F 222).
void limitEdgeCornerBed();

// Steps the bed change calls that later work provides.
void lateralBedTransport();          // F 144
void sandSlide();                    // F 56, F 198
void computeF371Levels();            // F 371
void raiseLevelsToF371();            // F 371
int buildBedLayerBlock(int levels);  // F 152
