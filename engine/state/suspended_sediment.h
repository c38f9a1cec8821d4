#pragma once
#include "engine/state/bed_arrays.h"
// State of the suspended-sediment equations besides the coefficient arrays:
// the bed exchange and boundary discharge per bed column, the per-size
// vertical second-neighbour rows of the second-order scheme, the partition
// tables of the concentration solvers and the recirculated inflow
// concentration kept from step to step.
#include "engine/state/sediment_run.h"

// [size][bed column]: the exchange with the bed (kg/s) of the bed-exchange
// solve (F 253 = 1), as its last backward pass left it.
extern double** BexchangeFlux;
// BedBoundaryDischarge (bed_arrays.h) holds, per bed column, the water
// discharge (kg/s) through the inflow and outflow faces of its bottom cell.
// [size][cell]: the top and bottom second-neighbour coefficients of each
// size in the second-order scheme (F 63 = 1 with per-size rows), so that the
// settling of one size does not stand in for another's.
extern double** CattOfSize;
extern double** CabbOfSize;

// Column-aligned partitions of the three concentration solvers: partition k
// (1..P) covers the cells (bound k-1) + 1 .. bound k, bound 0 being the
// table's First entry and bound k entry k of its Bounds.
constexpr int ConcPartitionCapacity = 32;
extern int ConcPartitionFirst;
extern int ConcPartitionBounds[ConcPartitionCapacity + 1];
extern int ConcOwnPartitionFirst;
extern int ConcOwnPartitionBounds[ConcPartitionCapacity + 1];
extern int Conc2DPartitionFirst;
extern int Conc2DPartitionBounds[ConcPartitionCapacity + 1];

// The recirculated inflow concentration per size, and the sums of the three
// averaging periods of F 537 with their sample counter and period state
// (0..3).
extern double RecircConc[SedimentSizeSlots];
extern double RecircAverage[3][SedimentSizeSlots];
extern int RecircSamples;
extern int RecircPeriod;
extern int RecircStarted;  // 1 once the period sums were cleared by the first call

// Puts the scalars and tables above back to their start values (the arrays go
// with the other engine arrays).
void resetSuspendedSedimentState();
