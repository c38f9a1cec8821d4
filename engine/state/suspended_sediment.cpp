/*
 * Defines the storage the concentration solvers keep between steps and one function that resets
 * it. The pointer arrays stay out of that reset, which neither frees nor clears them.
 */
#include "engine/state/suspended_sediment.h"

#include <algorithm>

double** BexchangeFlux;
double** CattOfSize;
double** CabbOfSize;

int ConcPartitionFirst;
int ConcPartitionBounds[ConcPartitionCapacity + 1];
int ConcOwnPartitionFirst;
int ConcOwnPartitionBounds[ConcPartitionCapacity + 1];
int Conc2DPartitionFirst;
int Conc2DPartitionBounds[ConcPartitionCapacity + 1];

double RecircConc[SedimentSizeSlots];
double RecircAverage[3][SedimentSizeSlots];
int RecircSamples = 0;
int RecircPeriod = 0;
int RecircStarted = 0;

void resetSuspendedSedimentState() {
    ConcPartitionFirst = ConcOwnPartitionFirst = Conc2DPartitionFirst = 0;
    // With First and the bounds all 0, a partition covers cells 1..0, so it is empty.
    for (int* table : {ConcPartitionBounds, ConcOwnPartitionBounds, Conc2DPartitionBounds})
        std::fill(table, table + ConcPartitionCapacity + 1, 0);
    std::fill(RecircConc, RecircConc + SedimentSizeSlots, 0.0);
    for (double* row : RecircAverage) std::fill(row, row + SedimentSizeSlots, 0.0);
    RecircSamples = 0;
    RecircPeriod = 0;
    RecircStarted = 0;
}
