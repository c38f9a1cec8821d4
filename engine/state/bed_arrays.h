#pragma once
// Arrays over the bed columns: NB = (ni + 3)(nj + 3) entries, bed columns
// numbered from 1; per-size forms are [size][bed column] with rows 0..nsed,
// per-layer forms [layer][...] with layers 0..F 134.

extern int* Bcell;        // bottom cell of a bed column
extern int* Bcell_old;
// The cell above the old bottom cell of the soil columns, kept for the
// solution transfer (F 339 above 0 only).
extern int* BcellAbove_old;
extern int* SlideNo;
extern int* Bnocells;     // number of cells of a bed column
extern int* Bnocells_old;
extern int* Bkooi;        // grid indexes of a bed column
extern int* Bkooj;
// Parent column in the next lower nesting level, 0: none (F 261 above 0 or
// F 238 above 2 only).
extern int* Bparent;
extern int* BlayerTop;    // number of the top bed layer
// Lowest layer reached by the active-layer depth (F 37 = 3 only).
extern int* BerosionLayer;
// Wet flags of the pond removal: 1 = connected to a discharge group (F 394
// above 0 only).
extern int* BwetFlag;
// Marks of thin columns beside single-cell columns (F 548 above 0 only);
// entry 0 becomes 1 once the table is filled.
extern int* CthinNeighbour;

extern double* ColumnDepth;
extern double* ColumnDepth_old;
extern double* BInflowSum;      // sediment-inflow accumulator
extern double* Bd90;            // d90 and d50 of the top layer (m)
extern double* Bd50;
extern double* BbedformHeight;  // bed-form height (m)
extern double* Broughness;      // bed roughness height (m)
extern double* BFroude;         // Froude number of the column
extern double* Bedmove;
extern double* BedTwist;        // twist of the bed surface of the column
extern double* Barea;
// Water discharge through the boundary faces of the column's bottom cell,
// summed over the step (outflow negative).
extern double* BedBoundaryDischarge;
// The bed level rebuilt from the layers (F 255 above 1, F 37 = 3 or F 236
// above 0 only).
extern double* BstartLevel;
// Reference level of the bed cohesion options (F 385 above 4 only).
extern double* BminLevel;
// Slide state per column (F 236 or F 248 above 0 only): the failure level,
// the lowest failure level so far and the depth of the horizontal solver.
extern double* Bthixo;
extern double* BthixoMin;
extern double* FailureDepth;
extern double* BmeanPressure;    // mean pressure of the column (F 233 6 or 7 only)
extern double* Blevel;           // only with F 36 = 50 or F 271 above 0
// A further table per column of the F 36 = 50 surface algorithm; its use
// belongs to that algorithm.
extern double* F36Table;
extern double* GroundwaterLevel; // only with F 262 above 0
// The bed level over each groundwater column, from the river column it mirrors
// (F 262 or F 236 above 0).
extern double* SlideBedLevel;
// Slope coefficients and tangent of the angle of repose per column, from the
// "bedangle" file (F 274 above 0 only).
extern double* BslopeUp;
extern double* BslopeDown;
extern double* BslopeMin;
extern double* BedAngleTan;
extern double* Bdefect;          // bed change defect (F 277 above 0 only)
extern double* BFroudeLevel;     // Froude-based water level (F 351 above 0 only)
// Lowest allowed water level, -1000: none, and lowest allowed change of the
// water level (F 371 above 0 only).
extern double* F371Level;
extern double* F371Level2;
// Per bed column along the path of the largest unit discharge (F 351 2): the
// level offset minus the height of the column's cells; -1000 elsewhere.
extern double* ReferenceListDepth;
// Two further tables per column (F 285 = 3 only); their use belongs to that
// option.
extern double* F285Table1;
extern double* F285Table2;
extern double* BmeanFraction;    // tracer fraction of the top layers (F 433 above 0 only)
// Depth, unit discharge and time scale of the flow of each column up to the
// first flow reversal (F 71 above 0 only).
extern double* BflowDepth;
extern double* BunitDischarge;
extern double* BflowTimeScale;

// [layer][bed column]: only with F 255 above 1, F 37 = 3 or F 236 above 0.
extern double** Bsolidfraction;
// Cohesion of each layer [layer][bed column] (F 385 or F 330 above 0 only).
extern double** Bcohesion;
// [size][bed column]: volume per unit area that could not be eroded, the
// equilibrium bed concentration, the bed source and the central coefficient
// of the bed cell.
extern double** Bvolleft;
extern double** Bconc;
extern double** Bsource;
extern double** Bap;
// [size][bed column]: only with F 37 = 3.
extern double** Bupflux;
extern double** Bbedchange;
// Scalars per bed column: [scalar][bed column], F 79 value 1 rows (F 79 above 0
// only).
extern double** Bscalar;
// Sediment deposited by columns that fell dry, [size][bed column] (F 417 above
// 0 only).
extern double** Bplastic;
// [layer][entry][bed column]: entry 0 the layer thickness, entries 1..nsed
// the size fractions.
extern double*** BSedDistrib;
// A further [layer][size][bed column] table (F 400 above 0 only); its use
// belongs to that option.
extern double*** F400Table;
// Vegetation profiles [bed column][time step][row][level] (F 201 gives the
// time steps, rows - 1 and levels) and the times of the time steps; only with
// F 115 above 0.
extern double**** Bveg;
extern double* VegTime;
// Bed shear stress over the structured grid [i][j]; only with F 499 or F 189
// above 0.
extern double** BedShear;
// Dune marks per column [i][j], i = 0..ni+2, j = 0..nj+2: 1 crest, -1
// trough, 0 elsewhere (F 552 above 0 only).
extern int** DuneMarks;

// Number of entries of a per-bed-column array: (ni + 3)(nj + 3) from G 1.
long long bedColumnCapacity();
