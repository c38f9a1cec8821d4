#pragma once
// Sediment state per grain size and cell, and the tables of the sediment
// inflow, dredging and soil computations.

// Suspended concentration per size and cell: [size][cell], rows 0..nsed
// (row 0 belongs to no size), and its copy of the previous step (transient
// case only).
extern double** Cconc;
extern double** Cconc_old;
// Further scalars per cell: [component][cell], F 50 rows (F 50 above 0), and
// their values of the previous time step (transient case only).
extern double** Ccomp;
extern double** Ccomp_old;
// Sand-slide state per cell (F 236 or F 248 above 0).
// The slide table: entry k (0..SlideTableSize-1) holds the label of slide k,
// the number its columns carry in SlideNo (bed_arrays.h); 0 = entry free.
constexpr int SlideTableSize = 3000;
extern int SlideLabel[SlideTableSize];
// The safety factors of the slides, by slide table entry; the slide
// viscosity reads entry 0. Zero until the slide computation fills them.
extern double SlideSf[SlideTableSize];
// The rest of each entry, filled by the slide location: the number of columns,
// the height and length between its highest and lowest column top, the
// target depth per unit length, the centre column (a bed cell) and its target
// failure level, the plane through the highest and lowest column tops
// ((A x + B y + C) D), the work value of the F 325 = 7 update, the multiplier
// of the F 325 = 5 update, and the means per unit plan area of the resisting
// terms, the driving terms of the soil weight and of the groundwater, and of
// the thicknesses of the sliding soil (all, below and above the groundwater).
extern int SlideColumns[SlideTableSize];
extern double SlideHeight[SlideTableSize];
extern double SlideLength[SlideTableSize];
extern double SlideDepthRatio[SlideTableSize];
extern int SlideCentre[SlideTableSize];
extern double SlideCentreLevel[SlideTableSize];
extern double SlidePlaneA[SlideTableSize];
extern double SlidePlaneB[SlideTableSize];
extern double SlidePlaneC[SlideTableSize];
extern double SlidePlaneD[SlideTableSize];
extern double SlideAxisLength2[SlideTableSize];
extern double SlideExcess[SlideTableSize];
extern double SlideSourceFactor[SlideTableSize];
extern double SlideCohesion[SlideTableSize];
extern double SlideFriction[SlideTableSize];
extern double SlideGravityX[SlideTableSize];
extern double SlideGravityY[SlideTableSize];
extern double SlideGroundwX[SlideTableSize];
extern double SlideGroundwY[SlideTableSize];
extern double SlideThickness[SlideTableSize];
extern double SlideWetThickness[SlideTableSize];
extern double SlideDryThickness[SlideTableSize];
// 1 once the slide location has set the failure levels of the soil columns
// up (its first call). The wall-clock seconds of its depth iterations are
// SlideSolverTime (sediment_run.h).
extern int SlideLocationReady;
// Clears the slide table, SlideLocationReady and the soil constants.
void resetSlideTable();
// The elastic constants of the soil-stress computation: E / (1 + nu), the
// shear modulus E / (2 (1 + nu)) and Lame's constant.
extern double SoilStiffness;
extern double SoilShearModulus;
extern double SoilLame;
extern int* CslideState;
extern double* CslideRatio;
// Soil stresses per cell: [row][cell], 13 rows (F 248 above 0).
extern double** Cstress;
// Three further tables per cell of the soil computation (F 248 above 0); their
// use belongs to the slide code.
extern double* F248Table1;
extern double* F248Table2;
extern double* F248Table3;

// Constant sediment inflow coefficients of the "inspace" file: [size][1..10],
// room for InspaceBSize x InspaceBSize values.
constexpr int InspaceBSize = 20;
extern double** InspaceB;

// Dredging and feeding operations of the "bagger" file, room for F 386 value 2
// operations (F 386 value 2 above 0): the target level or feeding thickness
// per operation and grid point [op][i][j], the feeding thickness per
// operation and the fed fractions per operation and size [op][0..nsed].
extern double*** BaggerTarget;
extern double* BaggerThickness;
extern double** BaggerFractions;

// The window, kind and areas of every "bagger" operation, room for
// BaggerOperationSlots operations of at most BaggerAreaSlots areas each.
// Kinds: 0 dredging, 2 feeding a thickness (Z record), 4 feeding point
// values (D record), 5 point values of an E record (stored, not applied).
constexpr int BaggerOperationSlots = 100;
constexpr int BaggerAreaSlots = 20;
constexpr int BaggerDredging = 0;
constexpr int BaggerFeedThickness = 2;
constexpr int BaggerFeedPoints = 4;
constexpr int BaggerPointsE = 5;
// The grid-point ranges of an area (N record): i1..i2, j1..j2.
struct BaggerArea {
    int i1, i2, j1, j2;
};
extern double BaggerStart[BaggerOperationSlots];
extern double BaggerEnd[BaggerOperationSlots];
extern double BaggerLevel[BaggerOperationSlots];
extern int BaggerKind[BaggerOperationSlots];
extern int BaggerAreaCount[BaggerOperationSlots];
extern BaggerArea BaggerAreas[BaggerOperationSlots][BaggerAreaSlots];
