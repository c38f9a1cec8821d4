#pragma once
// The explicit shallow-water solution of run letter L: depth h and discharges
// hu, hv per cell of the two-dimensional block, with the flux vectors
// E = (hu, hu²/h + g h²/2, huv) and G = (hv, huv, hv²/h + g h²/2), in the
// arrays ShallowState, ShallowFluxE/G and ShallowFaceE/G (flow_field.h).
// The inflow column: depth and discharge per metre of width.
inline constexpr double ShallowInflowDepth = 0.22;
inline constexpr double ShallowInflowDischarge = 0.066;

// The limited face correction of the face update: d kept within ±0.05·|m|.
double limitShallowCorrection(double d, double m);
