#pragma once
// Which equation is being built and the values that go with it, besides the
// coefficient arrays of equation_arrays.h.
//
// Equation numbers: 1 U, 2 V, 3 W, 4 pressure correction, 5 k, 6 epsilon,
// 7 the suspended-sediment concentration of size SizeNumber, 8 and up further
// scalars. Every assembly, source, solver and residual routine reads
// `Equation`; the per-equation tables (K 3 to K 6, the residuals) are indexed
// by it.
constexpr int EquationU = 1;
constexpr int EquationV = 2;
constexpr int EquationW = 3;
constexpr int EquationPressure = 4;
constexpr int EquationK = 5;
constexpr int EquationEpsilon = 6;
constexpr int EquationConcentration = 7;

extern int Equation;
// The sediment size (1..number of sizes) whose concentration equation 7 is;
// 1 until the sediment loop sets it.
extern int SizeNumber;

// The solved variable one and two time steps back, set by a driver together
// with Cf (equation_arrays.h). Cf_older is set only for second-order time
// stepping (F 208 above 0); the k and epsilon drivers set it equal to Cf_old.
extern double* Cf_old;
extern double* Cf_older;

// Reference of the residual of equations 1..6 (element 0 unused), set from
// the inflow discharges by the flow initialisation; element 4 is the total
// inflow. A reference below 1e-10 means no inflow is set.
constexpr int ResidualSlots = 7;
extern double ResidualScale[ResidualSlots];

// The working relaxation factors of the flow drivers: U, V and W
// (RhieChowFactor is 1 / MomentumRelaxation), the pressure correction (used
// when the correction is added to the pressure), k and epsilon.
extern double MomentumRelaxation;
extern double RhieChowFactor;
extern double RelaxPressure;
extern double RelaxKinen;
extern double RelaxEpsilon;

// Exponent and factor of the Richardson damping of vertical exchange
// (F 71 = 1), set by the drivers before an equation is assembled (F 82 values
// 1 and 2 for the momentum equations, 3 and 4 for the others). 0 and 0 damp
// nothing.
extern double RichardsonExponent;
extern double RichardsonFactor;

// Chunk lengths of the main flow driver's cell and face loops, set at the
// start of each outer iteration when F 206 is above 0.
extern int OmpCellCount;
extern int OmpSurfaceCount;

// The signed sum of the discharge-group discharges (inflows positive), set
// with the pressure-correction source; the serial pressure-correction
// residual is taken net of it.
extern double NetGroupDischarge;

// Back to the start condition: no equation, size 1, no old-value arrays,
// references and factors 0.
void resetEquationState();

// The column-aligned partitions of the parallel solver family (F 164 = 31 to
// 33), rebuilt at every call: partition k covers (bound k-1) + 1 .. bound k,
// bound 0 being PartitionFirst and bound k PartitionBounds[k] (1..32).
extern int PartitionFirst;
extern int PartitionBounds[33];
