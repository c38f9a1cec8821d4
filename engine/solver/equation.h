#pragma once
// The one-equation step: an assembled equation (the neighbour coefficients
// Cae..Cab, the second-neighbour and multi-neighbour coefficients, and in Cap
// and Csource the contributions of the boundary and source routines) is
// finished cell by cell - time terms, central coefficient, corner cells,
// under-relaxation, the inverse central coefficient of U with its range check -
// and its residual is measured, over FirstCell..LastCell on the calling thread
// or in the F 206 chunks of a parallel region (engine/solver/chunks.h).
//
// A cell's equation is Cap f_P = sum of a_nb f_nb + Csource. A cell with
// Cap >= 1e15 is fixed (a boundary routine imposes v by Cap = 1e20 and
// Csource = 1e20 v) and the residual leaves it out.
//
// The chunked finishing computes exactly the terms of the serial one, in the
// same order per cell: work that reads other cells' values (the corner cells,
// the side-wall factors, the column averaging of the inverse central
// coefficient, the range check) runs once over the whole range between the
// chunk phases, and the residuals of the chunks are added in chunk order. So
// F 206 = 0 and F 206 = 1 give the same bits, and a given F 206 gives the same
// bits run after run.
//
// Failures end the process with EquationErrorExit after their lines in
// "zidido" and ErrorBreak = 1: a U central coefficient outside 1e-30..1e20 or
// not a number (reportCapError), a residual reference below 1e-10, an
// equation number the momentum relaxation cannot read, a relaxation factor
// that is not above 0, a time term without the previous time step's values.
// When several threads fail at once only the first one reports.
#include <string>
#include <vector>

constexpr int EquationErrorExit = -1;

// --- Parts of the finishing -----------------------------------------------------

// The time terms of the current equation over a cell range, when the run is
// transient (F 17 above 1e-8; nothing otherwise): with a0 = 1000 Cvol / F 17,
//  - first order: Cap += a0, Csource += a0 f_old;
//  - second order (F 208 above 0, Cf_older set and not the same array as
//    Cf_old): the backward formula Cap += 1.5 a0, Csource += a0 (2 f_old -
//    0.5 f_older);
//  - time-weighted neighbour terms (F 61 at least 1e-8, or F 208 below 0):
//    Cap += a0, Csource += a0 f_old + F61 / (1 - F61) * sum of
//    a_nb (f_old[nb] - f_old[P]), which leaves a uniform field uniform;
// then the pseudo-time terms of F 292 (a1 = 1000 Cvol / F 292 value 2 with
// the current value), the wedge-cell options of F 235 for U, V and W, and,
// once, the side-wall factors of F 415 on the columns of block 1 (4 on the
// outer j columns, 2 on the next ones). F 482 restricts the terms outside
// slide sub-grid solves.
void addTransientTerm(int first, int last);
// Cap += the six neighbour coefficients of each cell of first..last, with the
// second neighbours when the equation's scheme code is 1 and the extra
// neighbour lists of F 137, as the momentum finishing sums them.
void addNeighbourSums(int first, int last);
// The per-cell time terms alone (no side-wall factors), for a chunk.
void addTransientCells(int first, int last);
// The side-wall factors of F 415, once per equation (whatever the range).
void applySideWallFactors();
// True when the side-wall factors apply to the current equation.
bool sideWallFactorsApply();

// The half-way relaxation of special cells over first..last: Cap doubled and
// half of Cf times the new Cap added to Csource in wedge cells (F 235 = 11)
// and, by F 291 value 2, in cells whose bed column is over 1.1 times wider
// than their bottom face (1: only cells without a bottom and a top neighbour;
// 2: all of them; 3: also each existing side neighbour, once per such cell).
void dampSpecialCells(int first, int last);
// The two parts of it, each under its own option.
void dampWedgeCells(int first, int last);
void dampNarrowedBedCells(int first, int last);
// True when one of those options is on.
bool specialCellDamping();

// Cells of the range with at most two side neighbours take at least each
// neighbour's Cap scaled by the ratio of the half heights (east, west, south,
// north in turn). Cells are taken in ascending order.
void treatCornerCells(int first, int last);

// Appends the cell's dump to "zidido", puts "Error, Cap(%d) = %e\n" into the
// status text, sets ErrorBreak and ends the process with EquationErrorExit.
[[noreturn]] void reportCapError(int cell);

// Appends printf-formatted text to a report that is written to "zidido" as
// one block (so that reports of several threads do not interleave).
void appendReport(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Ends the process with EquationErrorExit after appending the message to
// "zidido" and setting ErrorBreak; only the first caller of any thread writes.
[[noreturn]] void stopEquation(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// As stopEquation, for the places a parallel region reaches: inside a region
// of a computation that ends alone (fatalKeptUntilRegionEnd) the first stop
// writes its message and is kept for the region's end, later ones write
// nothing, and it returns: the caller goes on with numbers only. Anywhere
// else it does not return.
void stopEquationOrKeep(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// --- Finishing forms ----------------------------------------------------------

enum class FinishingKind { Momentum, Transport, PressureCorrection };

struct FinishingForm {
    FinishingKind kind = FinishingKind::Transport;
    // Transport: the under-relaxation factor alpha (Cap / alpha, Csource +=
    // (1 - alpha) f_P Cap) and the values f_P (nullptr: Cf).
    double relaxation = 1.0;
    const double* relaxationValues = nullptr;
    // Transport: false leaves Cap and Csource of fixed cells (Cap >= 1e20)
    // unrelaxed.
    bool relaxFixedCells = true;
    // Pressure correction: the main flow driver's form (the doubling of F 555,
    // the coefficient floor of F 373, the surface condition of F 181).
    bool secondPressureForm = false;
    // Momentum: the time term comes after the relaxation, so that it is not
    // relaxed (F 74 not 0).
    bool timeTermAfterRelaxation = false;
    // Momentum: the half-way relaxation of wedge cells (F 235 = 11) and of
    // narrowed bed cells (F 291 value 2) after the relaxation, and the
    // coupling of nested blocks (F 261 11..19) before the inverse central
    // coefficient. A driver that adds them elsewhere (with its sources, or
    // after the residual) turns them off here.
    bool specialCellsInFinishing = true;
    bool nestedCouplingInFinishing = true;
};

// U, V, W: relaxed by MomentumRelaxation (Cap * RhieChowFactor) with the
// velocity component of the equation; for U also CinvAp = 1 / Cap with its
// range check, and with F 327 = 1 the column averaging of CinvAp over thin
// bed columns; the time term after the relaxation when F 74 is not 0.
FinishingForm momentumFinishing();
// The same for the momentum step of the F 328 driver, which damps the special
// cells among its sources and couples nested blocks after the residual.
FinishingForm momentumStepFinishing();
FinishingForm transportFinishing(double relaxation, const double* values = nullptr, bool relaxFixedCells = true);
// No time term and no relaxation: Cap from the neighbour coefficients (1 when
// they sum below 1e-30, at least 1e-10), the surface condition, then the
// solved variable is set to 0 so that the solve starts from zero.
FinishingForm pressureFinishing(bool secondForm);

// Finishes the current equation over FirstCell..LastCell on the calling
// thread and sets MaxResidual of the equation (0, then computeResidual).
void finishEquationSerial(const FinishingForm& form);

// The record a finishing region shares among its threads. Made by the driver
// before the region with the chunk length of the cell range; holds one
// residual sum and one range-check result per chunk (F 206 chunks, at least
// one), and after the region the equation's residual.
struct FinishingRegion {
    explicit FinishingRegion(int chunkLength, double relaxation = 1.0);
    double residualSum = 0.0;
    int chunkLength = 0;
    double relaxation = 1.0;  // the factor of the transport body
    std::vector<double> chunkResidual;
    std::vector<int> chunkBadCell;
    // Set before the region by a caller whose region goes on into the sweeps
    // of the same chunks (TeamSolve::sweepsChunksOf): a transport or momentum
    // finishing then ends without a barrier (no sweep writes a solved value
    // that another chunk's residual reads before that chunk has finished its
    // residual: a barrier of the sweeps, or the neighbour's published start
    // values in the seam-paced form) and the caller sums the residual after
    // the region (sumFinishingResidual).
    bool sweepsFollow = false;
};

// The residual of the equation from the chunk sums of a region whose
// finishing left it to the caller (sweepsFollow), as the region would have
// formed it; called after the region.
void sumFinishingResidual(FinishingRegion& region);

// The body of a finishing region, run by every thread of the region: the
// thread's chunks of FirstCell..LastCell (chunk length `chunkLength`), with
// barriers between the phases. Once the region has ended (on return outside
// a region) region.residualSum holds the residual of the equation (the chunk
// sums added in chunk order, scaled).
// Outside a parallel region it does the whole work on the calling thread.
void finishChunks(const FinishingForm& form, FinishingRegion& region, int chunkLength);

// The finishing bodies of the drivers (each calls finishChunks): the momentum
// step's and the main flow driver's momentum form (chunk length from the
// record or from OmpCellCount), the transport form with the record's factor,
// k with Ckinen and RelaxKinen, epsilon with Cepsilon and RelaxEpsilon (fixed
// cells unrelaxed), and the two pressure-correction forms.
void solveMomentumEquationsOmp7(FinishingRegion& region);
void WaterSolveOmp7(FinishingRegion& region);
void solveTransportEquationOmp3(FinishingRegion& region);
void WaterSolveOmp13(FinishingRegion& region);
void WaterSolveOmp16(FinishingRegion& region);
void solvePressureCorrectionOmp2(FinishingRegion& region);
void WaterSolveOmp9(FinishingRegion& region);

// Runs `body` as a parallel region of as many threads as the record has
// chunks, then reportBadCapCell.
void runFinishingRegion(void (*body)(FinishingRegion&), FinishingRegion& region);

// After a finishing region: the first cell (in chunk order) whose momentum
// coefficient the finishing found out of range, reported by reportCapError.
// Every region that runs finishChunks calls it once the region has ended.
void reportBadCapCell(const FinishingRegion& region);

// Finishes the current equation serially when F 206 is 0 or `serial` (a
// driver's G 50 switch) is set, else in F 206 chunks, and sets MaxResidual of
// the equation.
void finishEquation(const FinishingForm& form, bool serial = false);

// The chunked finishing of finishEquation and the chunked sweeps of `solve`
// (engine/solver/gauss_seidel.h: made before, and `runs`) in one parallel
// region of F 206 threads; with `stampBetween` 0 or more the main thread
// takes that timing stamp of the water-flow driver between the two. Sets
// MaxResidual of the equation as finishEquation does.
class TeamSolve;
void finishAndSolveInOneRegion(const FinishingForm& form, TeamSolve& solve, int stampBetween = -1);

// --- The step from assembly to solve ------------------------------------------

struct EquationStep {
    int equation = 0;
    double* variable = nullptr;  // Cf
    double* old = nullptr;       // Cf_old (transient runs)
    double* older = nullptr;     // Cf_older (F 208 above 0; Cf_old when not given)
    FinishingForm finishing;
    bool refreshSurfaceFluxes = false;  // bring the face fluxes up to date first
    bool serial = false;                // the driver's switch for a serial finishing
    // The eddy viscosity and the clearing of the coefficients in F 206
    // chunks (each chunk owning whole columns), and the driver's switch that
    // keeps the face coefficients on one thread.
    bool chunkedAssembly = false;
    bool serialCoefficients = false;
    int innerIter = 1;                  // for the K 5 timings
    // A driver's change to the finished equation, run before the block steps
    // and the solve (nullptr: none).
    void (*beforeSolve)() = nullptr;
    // false: the equation is assembled and finished (for U this gives the
    // inverse central coefficient) and not solved.
    bool solve = true;
    // A velocity component after the first of its momentum step: where the
    // eddy viscosity and the face coefficients cannot depend on the velocity
    // just solved (momentumCoefficientsCarryOver), they are those of the
    // component assembled before it, and are not formed again.
    bool followsVelocityComponent = false;
};

// True when the eddy viscosity and the neighbour coefficients that the
// momentum assembly of one velocity component leaves hold unchanged for the
// next component: a k-epsilon viscosity from k and epsilon alone, face
// coefficients from the fluxes and that viscosity alone (no extra diffusion
// from the velocities, no joined-column lists, no coefficient presetting),
// the same scheme for every component, and no step between the components
// that rewrites coefficients (multigrid blocks, nested-block coupling, the
// line-discharge push, slide runs, the multilevel driver).
bool momentumCoefficientsCarryOver();

// One equation from the solver range to the solve: setSolverRange; Equation,
// Cf, Cf_old, Cf_older; eddy viscosity, neighbour coefficients of the cell
// range cleared (preset with F 223); face fluxes when asked; assembly over the
// face range (second-order upwind when K 6 of the equation is 1); coefficient
// check (F 223 = 1); Cap = Csource = 0 and the equation's sources; the
// finishing with its residual; the block steps of K 5; the solve.
void solveOneEquation(const EquationStep& step);

// --- Residuals (residuals.cpp) ----------------------------------------------

// Adds the residual of the cells first..last, divided by ResidualScale of
// the equation, to MaxResidual of the equation (the caller sets it to 0
// first). Equations 1..6 only: others have no reference and add nothing.
void computeResidual(int first, int last);
// The same measurement of one chunk, returned instead of added.
double computeResidualChunk(int first, int last);
// The residuals of the five variables of the coupled solver (FiveVariables),
// which are replaced by their corrections.
void computeResidualFast();
// Only the per-cell residual arrays of the range (F 153 = 1): r / Cap of the
// plain first-order form, 0 in fixed cells; Csource for the pressure
// correction.
void refreshResidualArrays(int first, int last);

// The sum of |r_P| over first..last before scaling, with the per-cell arrays
// and the large-residual reports of the measurement.
double residualSumOfRange(int first, int last);
// The |r_P| above which the measurement reports a cell's residual (the
// plain forms, without the per-cell arrays; also above 10000).
double residualReportThreshold();
// How a scaled residual reports a missing reference: with the serial
// measurement's lines or with the chunked one's.
enum class ResidualCaller { Serial, Chunked };
// sum / ResidualScale of the equation; a reference below 1e-10 ends the
// process with the caller's lines.
double scaleResidual(double sum, ResidualCaller caller);
