#pragma once
// The pieces of a SIMPLE pressure correction (equation 4) that the main
// driver's inline step and the separate step solvePressureCorrection (flow.h)
// share. Each piece runs serially or in F 206 chunks by its G 50 switch, and
// both forms give the same bits for one chunk and agree to round-off for more.
#include "engine/flow/pressure_correction.h"

// Which finishing of the pressure-correction equation: the main driver's,
// with its options of F 555, F 373, F 184, F 181 (and the soil block of a
// slide sub-grid) and F 419, or the separate step's, whose surface condition
// comes from F 36 values 13..19; both take F 316, F 296 and F 104. The coupled
// driver's takes F 104 only.
enum class PressureFinishing { MainDriver, SeparateStep, CoupledDriver };

// Whether the F 206 chunks may run the phase of the G 50 switch with 0-based
// index `g50Index` (value 1 of the switch keeps it serial).
bool parallelPressurePhase(int g50Index);

// The face fluxes of FirstSurface..LastSurface from the current velocities,
// in chunks unless the 4th switch of G 50 is 1.
void pressureFaceFluxes();
// Whether the options leave the steps from the face fluxes to the finished
// equation free of serial passes between them (no flux finishing, no F 137
// lists, no wedge halving, no listed cells) and F 206 chunks run them, so
// that assemblePressureCorrectionInOneRegion may take them; the driver adds
// its own conditions (its hooks between the steps).
bool pressureAssemblyFitsOneRegion();
// pressureFaceFluxes, computePressureCorrectionCoefficients,
// computeContinuityDefect and finishPressureCorrectionEquation(MainDriver) in
// one parallel region with the same bits; stamps slots 10, 11 and 12 of the
// timing table on the master as the driver's steps do.
// It also looks whether any cell's central coefficient holds it (Cap of 1e15
// or more) when the range is the whole grid, for the block correction that
// follows; when `blockCorrectionDue` (the caller's K 5 code asks for it now)
// and no cell is held, the same team applies the block correction as well
// (blockCorrected; then slot 33 is stamped before it).
struct HeldCells {
    bool known = false;
    bool any = false;
    bool blockCorrected = false;
};
HeldCells assemblePressureCorrectionInOneRegion(bool blockCorrectionDue);
// Whether the K 5 code `code` asks for the block correction in this inner
// iteration (1 every call, 2 in inner iteration 1, 3 in inner iteration 1 of
// Iter 1).
bool pressureBlockCorrectionDue(int code, int innerIteration);
// F 235 = 7: the defect of every wedge cell (Ctrekant set) halved.
void halveWedgeDefects();
// The central coefficients with the options of `form`, the residual of the
// defect into MaxResidual[4], and the correction started from zero, over
// FirstCell..LastCell, in chunks unless the 8th switch of G 50 is 1.
void finishPressureCorrectionEquation(PressureFinishing form);
// The block solve (when `twoDimensional` and the K 5 code `code` asks for it
// in this inner iteration: 10 every call, 11 in inner iteration 1, 12 in
// inner iteration 1 of Iter 1) and the block correction (1, 2, 3 likewise).
bool pressureBlockSolveRuleHolds(int code, int innerIteration);
// `knownHeld` as for applyBlockCorrection (null: it looks itself).
void pressureBlockSteps(int code, int innerIteration, bool twoDimensional, const bool* knownHeld);
// Whether the water-surface condition that comes with the weight of the water
// (F 181 above 0) holds the correction at the surface: only where the levels
// move by the water the top cells gain or lose (the surface tracking
// variants) and in runs with slides. Elsewhere every cell keeps its
// continuity.
bool surfaceConditionOfWeight();
// The debug dumps of the correction, its shift relative to the last cell of
// the grid (when no surface condition of the weight holds it, and F 183 is 0)
// and the F 93 supercritical columns.
void pressureDebugAndShift(int innerIteration);
// Pause point 3 and the hand-over codes of the windows: 100 holds here at the
// next pass, 101 at the next grid generation.
void pausePointThree();
// Whether pressureDebugAndShift, pausePointThree and
// correctFlowAndLimitCorners of this inner iteration may run as
// shiftAndCorrectInOneRegion: the plain shift relative to the last cell
// without debug dumps or F 93 columns, corrections in F 206 chunks without
// F 372 = 1 or F 258, and no pause asked for at point 3.
bool shiftAndCorrectionFitOneRegion(int innerIteration);
// Those three steps on one team with the same bits (slot 15 of the timing
// table stamped between the shift and the corrections). With `defects` the
// team also forms the record of the continuity defects as they stand (see
// correctFlowFromPressureOnTeam), for a caller whose steps after it leave the
// defects standing (defectsStandAfterCorrection).
void shiftAndCorrectInOneRegion(int innerIteration, DefectRecord* defects = nullptr);
// Whether the steps of the main driver's pressure step after the corrections
// and before its continuity record leave the defects (Csource) as they are:
// no line discharge of F 413 = 3 and no column storage of F 36 50, the only
// ones that write them.
bool defectsStandAfterCorrection();
// The flux, velocity and pressure corrections (in chunks unless the 5th
// switch of G 50 is 1), then the corner-pressure limits.
void correctFlowAndLimitCorners(int innerIteration);
// The pressure of each top cell of first..last with a cell below falls
// linearly to zero at the water level.
void extrapolateTopPressure(int first, int last);
// Listed (nested) cells with a parent cell move F 66 of the way to its
// velocities.
void blendVelocitiesWithParents();
// Cont, DefMax and DefMaxCell from the defects in Csource over the range:
// the sum in cell order, the largest magnitude and the first cell that has
// it (1 when every defect is 0).
void recordContinuity();
// Cont, DefMax and DefMaxCell from a record formed on a team. The checked
// builds form the record on one thread again and stop the run where it
// differs (a step that wrote a defect after the team had read it).
void recordContinuity(const DefectRecord& record);
// F 373 = 1: what the central pressure-correction coefficient of cell c
// gains when each horizontal side without a neighbour couples at least a
// twentieth of `pressureCap` (the cell's neighbour sum).
double sideFloor(int c, double pressureCap);
