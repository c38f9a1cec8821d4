#pragma once
#include "engine/flow/sediment_loop_steps.h"
#include "engine/output/sediment_output.h"
#include "engine/sediment/slopes/slide_location.h"
#include "engine/sediment/slopes/slope_failure.h"
#include "engine/platform/wall_clock.h"
// Sediment services used by the run sequence.

void morphology_tsc();        // the sediment time loop
int concRijn();               // bed concentration and bed load per bed cell and size
// The slide flow of the soil block; a failure sets ErrorBreak to 1.
void slideMovement();
// ComputeSlideLocation: engine/sediment/slopes/slide_location.h.
void soilStresses();
// Merges away the bed layers of bed column b thinner than 1e-10 m (lowering
// BlayerTop[b]); the number of layers removed.
int removeEmptyLayers(int b);
// Whether a sediment step moves the grid's bed: F 255 values other than 0, 1
// and 3 to 5 (and F 68 2) leave it where it is and only book the change.
bool gridBedChanges();
// Reads the optional per-column slope and repose angles of "bedangle".
void readBedangle();

// slopeFailureRatio...: engine/sediment/slopes/slope_failure.h.

// --- Bed concentration ---------------------------------------------------------

// The cosine of the angle between the horizontal vectors (a, b) and (c, d);
// 0 when either is zero.
double cosAngle2D(double a, double b, double c, double d);
// The sand-mud bed concentration of one size (volume fraction, never
// negative). `fractions` and `diameters` are indexed 1..n.
double concRijnMud(double tau, double tauc, double d, int f60, double f6a, double f6b, double f6c, double halfHeight,
                   double depth, double dstarFactor, double roughness, double fallVelocity, double d50,
                   double solidFraction, const double* fractions, const double* diameters, int n);

// The bed concentration by the classic formula that F 10 picks (A Ackers and
// White, E Engelund-Hansen, I Einstein, M Meyer-Peter-Mueller, S Shen and
// Hung, Y Yang), with d90, bed-form height and roughness of every bed column;
// any other letter computes nothing here.
void transportFormulas();

// Bed-shear adjustments that the bed concentration runs first, each switched
// on by its own option: k of bed cells at discharge-group faces (F 320, F 512)
// and the bed shear per column of block 1 (F 499, F 189).
void adjustBoundaryBedK();
void bedShearFactor();
void addGroupBedShear();
void nearBedShear();

// --- Suspended-sediment iterations --------------------------------------------

void sedimentIterSingle1();
void sedimentIterMulti1();
void sedimentIterSingle2();
void sedimentIterMulti2();
void sedimentIterMulti2Implicit();
void sedimentIterLayers();
// Adds the lateral downslope flux of size s to the concentration sources.
void bedLoadDirection(int s);
// A factor >= 1 that raises the equilibrium of bed column b when its sizes
// together carry less than their capacity.
double concCapacityRatio(int b);
// The erodible depth of bed column b (negative) by F 447; stores the lowest
// layer it reaches in BerosionLayer[b].
double activeLayerDepth(int b, double dref);

// Services of the concentration solver and the bed-layer model that the
// iterations call.
void solveConcSize(int s);
void solveConcSizeOwnCoefs(int s);
void solveConcSize2D(int s);
void sizeVolumesToDepthSolid(int b, double* v, double x);
void computeBedmove(int b);

// --- The sediment run: start, step routines and monitoring ------------------

// The start of a sediment run: resets the totals and ranges, creates the
// monitoring files, checks the control data (each failure ends the process
// with its own code), logs the settings and sets up the initial bed layers
// and masses. Leaves Iter at 1.
void startSedimentRun();
// The line naming the transport formula that the start of a sediment run
// writes to "zidido": the F 10 formula, or with F 10 R the F 84 one (null
// for an F 84 value without a name).
const char* sedimentFormulaLine();

// Step routines of the time loop.
void sumSuspendedMass();           // SuspMass[s] = sum of Cconc x Cvol
void setSedimentRange(int group);  // the ranges of grid group `group` (G 25)
void outletBedLevel();             // OutletBedRise and InletBedRise
// Cohesion of the bed layers from F 385 or the file "cohesion": 0, or
// CohesionFileMissing when F 385 = 2 and the file cannot be read, or
// CohesionBadNumber when it holds a number that is not finite ("zidido" names
// the line; no value of the file is used).
int readCohesion();
constexpr int CohesionFileMissing = -20;
constexpr int CohesionBadNumber = -21;
void scaleConcGridMove2();         // concentrations rescaled after a grid move
void updateBedCohesion();          // per-step cohesion of the top layers
void columnDepthVelocity(int i1, int i2);
// F 417 = 1: the top and bed terms of every size with a negative (buoyant)
// fall velocity, added to CapOfSize of the top and bed cells of the range
// (and to Cap with one size and F 37 at most 2), after the time term.
void fallThroughTopAndBed();

// Monitoring output of the loop ("zidido" lines and the monitoring files).
// The history files ("barcelona", "barcelona_wl", "scour") and the files of
// the optional models ("braided", "thalweg", "outconc", "inconc.res",
// "bootime"), created as the options ask.
void createHistoryFiles();
void createModelFiles();
void writeBarcelonaRecords();
void writeContinuityReport();
// Takes the bed as it is now as the start of the sediment run that begins:
// the table's GridBed and the "Volume bed change" count from it (a restart's
// own bed, not the bed of the run that wrote the restart).
void rememberSedimentStartBed();
// The volume (m3) the movement plane of the bed (plane 1 of koominLevel)
// holds over the plan columns 2..G1, 2..G1_2.
double movementPlaneVolume();
void writeInconcRecord();
void writeBootimeRecord();
void writeSedimentSummary();
void closeBootimeo();
// Warning lines of the concentration phase (F 1 letter D, several sizes) and
// of a concentration above 1.5 x F 256 (logged before it is clipped).
void logCoefficientWarnings();
void logInstabilityWarning(int size, int cell);
// Timing lines of the F 1 letter P.
void logSlideTime(double started);
void logWaterSolveTime(double started);
void logStepTimes();
// wallSeconds: engine/platform/wall_clock.h.

// --- Further routines of the step -------------------------------------------

// Slides, time step and flow services.
void slideMovement3();
void computeColumnHydraulics(int firstBedCell, int lastBedCell);
// Concentration equation coefficients.
void computeConcCoefficients(int firstSurface, int lastSurface);
void computeConcCoefficientsAllSizes(int firstSurface, int lastSurface);
void computeConcCoefficientsAllSizesUpwind(int firstSurface, int lastSurface);
void computeConcCoefficientsNoTop(int firstSurface, int lastSurface);
void addBedSlopeSedimentFlux(int firstSurface, int lastSurface);
void addDeferredCorrection(int firstSurface, int lastSurface);
// Bed-slope terms of the concentration equation.
void bedSlopeEffect();
void lateralBedExchange();
void bankSlopeErosion();
void bedSlope2D();
// Inflow and outflow concentrations.
void sedimentInflowSingle();
void sedimentInflowMulti(int size);
void sedimentGroupBoundary(int size);
// Dredging and feeding of the "bagger" operations (F 386): reads the file
// while `BaggerCount` is -1, then applies the operations whose window holds
// the current time. Where the loop calls it before the fraction update
// (F 386 2, 3, 4) the dredging waits for `finishDredging`, which the loop
// runs right after that update. The reader of the file, `readBaggerOperations`,
// is in engine/setup/bagger_file.h.
void dredgeAndFeed();
void finishDredging();
// Whether a feed operation of the kind (BaggerFeedThickness, the Z feed, or
// BaggerFeedPoints, the D points) reaches the bed under the case's F 386 and
// F 37; one that does not would be read and never fed.
bool feedIsApplied(int kind);

// Forgets a dredging a run that stopped between the two left waiting.
void resetDredgingState();
// Bed material passed between neighbouring columns along j: by the level
// difference and the bed changes of the step (F 553 1, several layers only),
// and by the bed slope with the law of F 78 101..104. layerSlopePair is law
// 103 on the pair of columns (i, j-1), (i, j) of the two-layer bed.
void layerExchange();
void layerSlopeChange();
void layerSlopePair(int i, int j);
// The cap on the bed slope between neighbouring layer stacks (F 451), run by
// the multi-layer bed-change algorithms.
void slopeLimitBed();
// Optional models and output at their intervals.
// The braiding index of block 1 every 100 steps (F 368): "braided", "thalweg".
// A collapse of the index halts the run with PauseFlag 111 and ErrorBreak 1.
void braidingIndex();
// The dune diffusion model along one grid line (F 370): "dune", "dunediff",
// "dunevert", "barcelona_fr".
void duneDiffusionModel();
// Both keep their state for a sediment run; its start clears it.
void resetBraidingIndex();
void resetDuneDiffusionModel();
// Refuses, before a sediment run computes anything, a dune search (F 552 or
// the F 370 model) whose window reaches beyond the columns of block 1:
// "Error for F 370 in control", exit code 1.
void checkDuneStretch();

// The default bed change of the sediment loop (F 255 = 0): the level change
// of every bed column spread over its corner points, with the options that
// follow it, and every F 99 steps the surface update and the grid regenerated
// on the new bed.
void bedchange();
// The other bed changes of F 255: 1 each column spread over its corners, 3
// each point moved by the mean change of its columns, 4 and 5 the bed rebuilt
// from the layer stacks (4 with laterStep 0 in the first step, which does not
// count as movement; 5 after the multi-layer corrections).
void bedchange1();
void bedchange3();
void bedchange4(int laterStep);
// After its first step bed-change form 4 moves the grid by how far each
// column's stack moved since its last rebuild. A change made to a stack and
// to its grid alike (dredging that lowers the points itself) is noted here so
// that it is not moved again; the reset forgets the last rebuild for a new run.
void stackLoweredWithItsGrid(int b, double change);
void resetLayerRebuildState();
void bedchange5();
// The bank check at the edge of the wet area (F 266).
void seepageSlopeCheck();
// One column's change spread over its corners for the older bed-change
// algorithm (F 255 = 1).
void distributeBedChange(int i, int j, int b, int ifirst, int ilast, int jfirst, int jlast);
// Keeps the bed at the outflow edges in line (F 222).
void limitEdgeCornerBed();

// Sand slides by the code of F 56: slopes steeper than the angle of repose
// brought back to it (F 198 calls it with code 0 too, which changes nothing).
void sandSlide();

// Steps the bed change calls that later work provides.
void lateralBedTransport();          // F 144
void computeF371Levels();            // F 371
void raiseLevelsToF371();            // F 371
int buildBedLayerBlock(int levels);  // F 152
