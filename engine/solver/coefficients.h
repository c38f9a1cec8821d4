#pragma once
// The convection-diffusion coefficients of a transport equation, face by face,
// and the stratification measures that damp its vertical exchange.
//
// A face between cells Fcell1 and Fcell2 (Ftype1, Ftype2: the side of each
// cell on which it lies, 1 s, 2 e, 3 n, 4 w, 5 b, 6 t) gives each of its cells
// the coefficient of that side (Cas, Cae, Can, Caw, Cab, Cat); a side code
// outside 1..6, or no cell, gives nothing. A face has a vertical normal when
// either side code is 5; all others are side faces.
//
// Conductance of a face with both cells: D0 = nu Farea / (Fdist1 + Fdist2 +
// 1e-20) x the equation factor, where nu is the face viscosity (the
// distance-weighted CnutV on vertical faces, CnutH on side faces; F 77 when
// F 24 is 6; F 72 on vertical faces when F 71 is 3), never below F 72. A face
// with a missing cell has no conductance.
//
// Power law (every scheme code but 1): D = D0 f, with f = A(P) x F 76 value 2
// on vertical faces (A = max(0, (1 - 0.1 min(P, 20))^5), P = |Fflux| / D0),
// f = F 76 on side faces, times the Richardson damping on vertical faces when
// F 71 is 1, plus the extra side diffusion of F 176. Fcell1 gets D +
// max(-Fflux, 0), Fcell2 gets D + max(Fflux, 0). In a transient run with F 61
// above 1e-8 every cell's six coefficients are then scaled by 1 - F 61.
//
// Second-order upwind (scheme code 1, with the second-neighbour arrays): a
// diffusion pass D = max(f, F 72 / nu) D0 without the power-law factor, then a
// convection pass in which the downwind cell of each face takes the upwind
// cell with weight w = (2 dU + dB) / (dU + dB) and the cell beyond it with
// 1 - w (the second-neighbour coefficient), and the upwind cell's coefficient
// towards the cell beyond is raised by |F| (w - 1). The convection pass is
// gathered per cell: each cell adds what its faces give it in ascending face
// order, which is the order of a serial face loop, so no two threads write one
// coefficient and any chunk count gives the same bits.
//
// The face loop runs in F 206 chunks (chunks.h) on a team of F 206 threads,
// or on the calling thread when F 206 is 0; the steps that touch every cell
// (the F 61 scaling, the multi-neighbour step) run once after it. Call these
// routines from outside a parallel region.
#include "engine/solver/parallel/chunks.h"

// --- Scheme codes -----------------------------------------------------------------

// The scheme code (K 6) of an equation; the concentration equation (7) takes
// F 63. 0 for an equation number outside the tables.
int convectionScheme(int equation);

// The limiter psi(r) of the deferred-correction scheme codes 10..19; a value
// that is not a number counts as 0. Every other code is a plain power-law
// code and has no limiter: 0, so that a deferred correction adds nothing.
double limiterValue(int code, double r);

// The factor on the conductance of every face for the turbulence model F 24
// and the equation: 1.3900472616068946 (F 24 = 1, equation 4 or above), 1.5
// (F 24 = 14, k), 0.5 (F 24 = 15 or 16, equation 4 or above), else 1.
double equationFactor(int equation);

// --- Assembly ---------------------------------------------------------------------

// Assigns the neighbour coefficients (and in second-order mode the
// second-neighbour coefficients) of the cells of the faces
// firstSurface..lastSurface for the current Equation; with F 137 above 0 the
// multi-neighbour step follows. Runs in F 206 chunks. The side a joined face
// names on the wrong side of it (see below) is left to the cell's own face.
void computeCoefficients(int firstSurface, int lastSurface);
// The same in `chunks` chunks (0: on the calling thread), for a driver that
// runs the phase serially by its G 50 switch. With F 137 above 0 (cell sides
// of several faces) the face loop runs on the calling thread, so that the
// last face of a side wins as in face order.
void computeCoefficientsInChunks(int firstSurface, int lastSurface, int chunks);

// The face loop of the power-law assembly that reports, before it assembles,
// every face with both cells whose side codes break the orientation rule
// (Fcell1 on its e, n or t side, Fcell2 on its s, w or b side): "Error in
// coefficient1 computation, surface %d, cells %d %d, type %d, area %lf\n"
// for Fcell1 (face, cells, Ftype1, Farea), and the "coefficient2" line for
// Fcell2, in face order. Such a cell keeps what its coefficient held; the
// run goes on. A joined face (two columns joined w to s or e to n) names one
// of its cells on such a side as the stand-in of that cell's own face, which
// joins the same two cells with the cell on the right side: that side is no
// fault, and its coefficient comes from the cell's own face. Otherwise the
// coefficients are those of computeCoefficients (second-order mode
// included), so that the parallel k assembly of the drivers agrees with the
// serial one.
void computeCoefficientsReportedInChunks(int firstSurface, int lastSurface, int chunks);

// The same face loop within a caller's parallel region of `chunks` threads,
// for the plain power law (no second-order code, no F 137 lists, no
// constant viscosity, Richardson damping, extra diffusion or F 61 time
// weighting): prepared outside the region for the current equation (false,
// having done nothing, where it does not apply), with the report of
// computeCoefficientsReportedInChunks first when `reported`; then face chunk
// `chunk` (1..chunks of firstSurface..lastSurface) in the region, after
// every viscosity it reads is written, or part `part` of it. The coefficients of
// computeCoefficientsInChunks, or of the reporting form when `reported`.
bool prepareFacesInRegion(int firstSurface, int lastSurface, int chunks, bool reported);
void facesOfChunkInRegion(int chunk, ChunkPart part = {});

// The checked power law: always the power law (whatever the scheme code),
// with the conductance max(f, F 72 / nu) f D0 (the face factor f twice where
// it keeps the damped viscosity at or above F 72) plus the extra diffusion.
// The e, n or t side of Fcell1 takes D + max(-F, 0), the s, w or b side of
// Fcell2 D + max(F, 0); a face with a missing cell sets the coefficients of
// both its sides to 0. A face with both cells whose side code breaks that
// rule is reported as above and its cell keeps its coefficient. No F 61
// time weighting and no multi-neighbour (F 137) step; element 0 of Cidist,
// Cjdist, U and V is set to 0. Runs in F 206 chunks (or `chunks`).
void computeCoefficientsChecked(int firstSurface, int lastSurface);
void computeCoefficientsCheckedInChunks(int firstSurface, int lastSurface, int chunks);

// Second-order upwind with fixed weights 1.5 and -0.5, each face settling its
// own two cells completely (coefficient_variants.cpp): conductance D =
// max(f, F 72 / nu) D0 plus the extra diffusion; the e, n or t side of
// Fcell1 takes D + 1.5 max(-F, 0) and -0.5 max(-F, 0) as second neighbour
// when Fcell2 has a neighbour beyond (else D + max(-F, 0) and 0), plus half
// the outflow through Fcell1's opposite face; the s, w or b side of Fcell2
// likewise with max(F, 0). A face with a missing cell zeroes both its sides.
// F 362 = 1 (e-w faces) or 3 (t-b faces) folds the second-neighbour terms
// into the first. A face on the wrong side of a cell is logged to "zidido"
// with its cells and side code and ends the process with -77 (Fcell1) or -78
// (Fcell2). Runs in F 206 chunks; without the second-neighbour arrays the
// main assembly stands in.
void computeCoefficientsSOU(int firstSurface, int lastSurface);
void computeCoefficientsSOUInChunks(int firstSurface, int lastSurface, int chunks);

// Whether computeCoefficientsSOU over the faces firstSurface..lastSurface
// writes every first- and second-neighbour coefficient of the cells
// firstCell..lastCell whatever they held before (the plain rules without
// folding, every face in the range and every side of every cell on a face
// of the present grid), so that a caller need not clear them first. Forms
// the grid's kept face data when stale; false inside a parallel region then.
bool fixedWeightFacesWriteEveryCoefficient(int firstCell, int lastCell, int firstSurface, int lastSurface);

// computeCoefficientsSOUInChunks(firstSurface, lastSurface, chunks) inside a
// caller's parallel region of `chunks` threads, where it has the form for
// that (the plain rules without folding, the grid's kept face data, no
// joined columns): prepareFixedWeightFacesInRegion, called before the
// region, reads the rules of the current Equation and returns whether it
// has; each thread then calls fixedWeightFacesOfChunk for its chunks (1 ..
// chunks, the same cut of the faces), or for parts of them (`part`: each
// face writes only its own cells' sides), which give the bits of the face
// loop of computeCoefficientsSOUInChunks. The element 0 of Cidist, Cjdist and
// Fflux that it clears is left to the caller.
//
// The second-neighbour coefficients come from the face fluxes and the grid
// alone. With `writeSeconds` false a chunk leaves them as they stand: for a
// caller whose previous assembly in this form wrote them from the same
// fluxes (noteFixedWeightSeconds(true) after it; false after any assembly
// that did not write them all). fixedWeightSecondsStand says whether the
// prepared assembly is on the grid, the faces and the flux array of that
// one; the caller answers for the fluxes' values and for nothing else
// having written the arrays in between.
bool prepareFixedWeightFacesInRegion(int firstSurface, int lastSurface, int chunks);
bool fixedWeightSecondsStand();
void fixedWeightFacesOfChunk(int chunk, bool writeSeconds, ChunkPart part = {});
void noteFixedWeightSeconds(bool formed);

// The linear-elastic soil-displacement coefficients of component `equation`
// (1..3) by F 259 (2, 5 or 9; others set nothing) with E = F 247 and Poisson's
// ratio nu = F 247 value 2; form 5 takes E / (1 + nu) from the same two
// values. Serial.
void computeCoefficientsConstantViscosity(int equation, int firstSurface, int lastSurface);

// --- Face conductance, shared by the assemblies -----------------------------------

// What the conductance of a face reads from the control values, once per
// assembly for the current Equation.
struct ConductanceRules {
    double factor = 1.0;
    bool constantViscosity = false;  // F 24 = 6
    double nuSide = 0.0, nuVertical = 0.0;
    bool minimumVertical = false;    // F 71 = 3
    double nuMin = 0.0;              // F 72
    double sideFactor = 1.0, verticalFactor = 1.0;
    bool richardson = false;         // F 71 = 1
    bool extraDiffusion = false;     // F 176 above 0
};
ConductanceRules readConductanceRules();
// D of face s in the power-law mode (with the extra diffusion); 0 for a face
// with a missing cell.
double powerLawConductance(const ConductanceRules& rules, int s);
// D of face s in the second-order modes: max(f, F 72 / nu) D0 without the
// power-law factor, plus the extra diffusion; 0 for a face with a missing cell.
double secondOrderConductance(const ConductanceRules& rules, int s);

// Which faces a face loop takes. When the extra diffusion reads Cab (F 176
// modes 2 and 4) the faces with a vertical normal are assembled, in every
// chunk, before the side faces.
enum class FaceSet { All, Vertical, Side };
bool extraDiffusionOrdersFaces();
bool faceInSet(FaceSet set, int s);

// The extra conductance of F 176 for face `surface` between cells cell1 and
// cell2 (both present): with q the speed of the mean horizontal velocity of
// the two cells and c the second value of F 176, mode 1 gives 1000 Farea c q,
// mode 3 that times 0.5 (h1 + h2) / (H1 + H2 + 1e-30) (bed-form heights and
// water depths of the cells' bed columns); modes 2 and 4 give the same as 1
// and 3 only when Cab of either cell is 0. Faces with Ftype1 5 or 6, and
// other modes, give 0. During an assembly the Cab that modes 2 and 4 read is
// the one the faces with a vertical normal have assigned (they are assembled
// first), so the result does not depend on the face order or on the chunks.
double addExtraDiffusion(int surface, int cell1, int cell2);

// max(0, (1 - 0.1 min(P, 20))^5): the power-law factor of a face with
// Peclet number P.
double powerLawFactor(double peclet);

// What the convection pass of the second-order mode does for one face: the
// downwind cell's coefficient of side `downwindSide` grows by `inflow` and
// its second-neighbour coefficient on that side becomes `second`; when there
// is a cell beyond the upwind cell (`upwind` not 0), the upwind cell's
// coefficient of side `upwindSide` grows by `correction`.
struct SecondOrderConvection {
    int downwind = 0;
    int downwindSide = 0;
    double inflow = 0.0;
    double second = 0.0;
    int upwind = 0;
    int upwindSide = 0;
    double correction = 0.0;
};

// The convection terms of face `surface` for the mass flux `flux` (Fflux, or
// a flux adjusted as the concentration equation adjusts it). False when the
// face gives no terms: no downwind cell inside, an inflow side without the
// matching neighbour, or (with skipLinked) a face joined to several cells.
bool secondOrderConvectionOf(int surface, double flux, bool skipLinked, SecondOrderConvection& out);

// How the second-order mode of the main assembly forms the convection terms
// of its faces: afresh in every assembly (the default); afresh and kept
// (Keep); or, in an assembly over the same faces, taken from what the last
// Keep assembly kept (Reuse). The terms depend on the fluxes and the grid
// only, so equations assembled one after another on unchanged fluxes (k and
// epsilon) may share them, with the same bits. Set it outside parallel
// regions; every user goes back to Form.
enum class SharedConvectionUse { Form, Keep, Reuse };
void useSharedConvection(SharedConvectionUse use);

// Sets the six neighbour coefficients of firstCell..lastCell to -10, and the
// six second-neighbour coefficients too when equation 1 uses scheme 1 and
// F 223 is 2 (where those arrays exist).
void presetCoefficients(int firstCell, int lastCell);

// With F 223 = 1: appends "Error in setting coefficients: Cab[%d] = %lf for
// Iter = %d\n" (and likewise Cat, Cas, Cae, Caw, Can, in that order) to
// "zidido" for every neighbour coefficient of FirstCell..LastCell below
// -0.01, all in one write. The run goes on.
void checkCoefficients();

// --- Stratification -------------------------------------------------------------

// The factor on the vertical diffusion between lowerCell and the cell above it,
// upperCell: (1 + RichardsonFactor max(Ri, 0))^RichardsonExponent with the
// gradient Richardson number Ri = -9.81 min(drho, 0) / dz x L^2 of the density
// step drho = rho(upper) - rho(lower) over the centre distance dz. The density
// step is (Cconc[0] upper - lower) x F 11 in sediment runs (F 37 above 0),
// else from the water temperatures (row 0 of Ccomp). L is dz over the
// velocity shear plus F 82 value 5, or with F 526 = 1 the flow time scale
// BflowTimeScale of the lower cell's bed column. Unstable or neutral pairs give
// 1; so does a pair without a measurable distance.
double richardsonDamping(int lowerCell, int upperCell);
// The same with the exponent and factor given, for a caller that may run
// while another equation's are set (the eddy viscosity of F 71 2).
double richardsonDamping(int lowerCell, int upperCell, double exponent, double factor);

// 9.81 drho / dz for the same pair: negative for a stable stratification; 0
// for a pair without a measurable distance.
double buoyancyFrequency(int lowerCell, int upperCell);

// The exponent and factor of the damping for an equation, as the drivers set
// them before an assembly: F 82 values 1 and 2 for U, V and W, values 3 and 4
// for every other equation.
void setRichardsonParameters(int equation);
