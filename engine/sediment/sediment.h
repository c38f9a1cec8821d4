#pragma once
// Sediment services used by the run sequence.

void morphology_tsc();        // the sediment time loop
int concRijn();               // bed concentration and bed load per bed cell and size
void slideMovement();
int ComputeSlideLocation();
void soilStresses();
