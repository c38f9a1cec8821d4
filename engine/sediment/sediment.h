#pragma once
// Sediment services used by the run sequence.

void morphology_tsc();        // the sediment time loop
int concRijn();               // bed concentration and bed load per bed cell and size
void slideMovement();
int ComputeSlideLocation();
void soilStresses();
// Merges away the bed layers of bed column b thinner than 1e-10 m (lowering
// BlayerTop[b]); the number of layers removed.
int removeEmptyLayers(int b);
// Reads the optional per-column slope and repose angles of "bedangle".
void readBedangle();

// The slide-stability ratio of the cells of the slide block, by the first
// value of F 289 (0 plain, 1 solved as an equation, 2 over two cells).
void slopeFailureRatio();
void slopeFailureRatioImplicit();
void slopeFailureRatioTwoCell();

// --- Bed concentration ---------------------------------------------------------

// The cosine of the angle between the horizontal vectors (a, b) and (c, d);
// 0 when either is zero.
double cosAngle2D(double a, double b, double c, double d);
// The sand-mud bed concentration of one size (volume fraction, never
// negative). `fractions` and `diameters` are indexed 1..n.
double concRijnMud(double tau, double tauc, double d, int f60, double f6a, double f6b, double f6c, double halfHeight,
                   double depth, double dstarFactor, double roughness, double fallVelocity, double d50,
                   double solidFraction, const double* fractions, const double* diameters, int n);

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
