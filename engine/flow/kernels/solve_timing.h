#pragma once

// Writes the wall-clock time into slot `slot` of the timing table OmpTimes
// (outside slide sub-grid runs). The driver's steps stamp the end of each
// phase, so that the table shows where an inner iteration spends its time.
void stampWaterSolveTime(int slot);
