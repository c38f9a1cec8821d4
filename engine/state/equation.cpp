/*
 * Holds the shared choice of equation and its relaxation, damping and partition values;
 * resetEquationState puts them all back to the start condition.
 */
#include "engine/state/equation.h"

#include <algorithm>

int Equation;
int SizeNumber = 1;
double* Cf_old;
double* Cf_older;
double ResidualScale[ResidualSlots];
double MomentumRelaxation;
double RhieChowFactor;
double RelaxPressure;
double RelaxKinen;
double RelaxEpsilon;
double RichardsonExponent;
double RichardsonFactor;
int OmpCellCount;
int OmpSurfaceCount;
double NetGroupDischarge;
int PartitionFirst;
int PartitionBounds[33];

void resetEquationState() {
    Equation = 0;
    SizeNumber = 1;
    // Only the pointers are dropped; the arrays they point to are not freed here.
    Cf_old = Cf_older = nullptr;
    std::fill(ResidualScale, ResidualScale + ResidualSlots, 0.0);
    MomentumRelaxation = RhieChowFactor = RelaxPressure = RelaxKinen = RelaxEpsilon = 0.0;
    RichardsonExponent = RichardsonFactor = 0.0;
    OmpCellCount = OmpSurfaceCount = 0;
    NetGroupDischarge = 0.0;
    PartitionFirst = 0;
    // The 33 must match the declared length of PartitionBounds.
    std::fill(PartitionBounds, PartitionBounds + 33, 0);
}
