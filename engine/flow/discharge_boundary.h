#pragma once
#include "engine/state/surface_state.h"
// The inflow and outflow terms of the discharge groups in the momentum, k and
// epsilon equations, and the group sources of the continuity defect.

// The current discharge (kg/s) of every group into GroupDischarge: the
// groups' own `discharge`, or with a "timei" series (TimeSeriesOn) the series
// interpolated at `time` for groups 1, 2 and every group with faces (the
// others keep their value). Before the first row the first two rows are
// extrapolated; after the last row the last row holds. With F 435 = 1 the
// interpolated value is also stored in the group's `discharge` (kg/s).
void setGroupDischargesAt(double time);

// The continuity discharge of group g (kg/s, at least 0): the water released
// by the last surface change per time plus the other groups' discharges,
// signed by the first value of their G 7 line (0 or no line: added).
double continuityOutflow(int g);

// The outflow discharges in GroupDischarge, from the current discharges of
// every group: an outflow group (type 0, with faces) whose current discharge
// is not positive carries the net inflow (inflow groups less the outflow
// groups with a discharge, plus the water released by the last surface
// change), shared by area among such groups; then the F 287 outflow modes.
void applyOutflowDischarges();

// The discharges (with the F 287 outflow modes), the group marks in
// CdischargeGroup (+g inflow, -g outflow, 0 elsewhere) and the inflow terms
// of the current Equation in Cap and Csource (cyclic by F 174, from the
// "inflow" file, uniform, F 524 linear in height or parabolic across the
// width, F 202 logarithmic), and the F 367 vertical source. A group with faces but no area ends the run with -3 and a line in
// "zidido" naming the group.
void setDischargeBoundary();

// GroupDepthSum: engine/state/surface_state.h.

// The cell behind face f of a group: Fcell1, or Fcell2 when that is 0.
int groupFaceCell(int f);

// The cell of the multilevel driver's current level (CurrentLevel) that
// holds fine-grid cell c, following CoarseCells; c itself on the fine grid,
// 0 when the links do not reach a cell.
int cellAtCurrentLevel(int c);

// The area of group g (m2) for a division by it. A group with faces whose
// area is not positive cannot carry a discharge: the run ends with -3 and
// "Discharge group g has faces but no area" in "zidido".
double checkedGroupArea(int g);

// The uniform inflow of the five equations of the coupled driver at once:
// the group marks, the inflow mass flux in rows 0..4 of FiveInvCap (the
// central coefficients before they are inverted) and the inflow terms in
// rows 0, 1, 3 and 4 of Csourcem. Without those rows it changes nothing.
void dischargeBoundaryFast();

