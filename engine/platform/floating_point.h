#pragma once
// The processor's floating-point settings for the engine's threads.

// Makes the calling thread and every thread of its OpenMP team pool flush
// subnormal numbers (below about 2.2e-308) to zero, in results and operands.
// Such values carry nothing a flow computation could use, but they appear
// wherever a correction or a concentration decays towards zero (the pressure
// correction far from any continuity defect, for one), and every operation on
// them costs the processor a hundred cycles or more: with them the sweeps of
// a large grid ran two to four times slower. Threads started later by the
// calling thread inherit the setting. Call it before a computation, outside a
// parallel region.
void flushSubnormalsToZero();
