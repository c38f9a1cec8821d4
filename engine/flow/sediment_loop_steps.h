#pragma once
// Steps of the sediment loop that work on the flow field.

// F 350: the time step from the total discharge.
void timeStepFromDischarge();
// F 413 = 1: every i-line of block 1 carries group 1's discharge.
void scaleLineFluxes();
// F 404: the bed-change and secondary-current angle history layers.
void updateBedHistory();
// F 414: bed change of columns grown too high moves to their lowest neighbour.
void moveExcessBedChange();
