#pragma once
// The linear solvers of one assembled equation: a fixed number of symmetric
// Gauss-Seidel sweeps (a forward pass over the cells in ascending order, then a
// backward pass), serial, in F 206 chunks on a thread team, and for the five
// coupled variables of the fast water-flow driver. None tests convergence; the
// caller measures the residual afterwards.
//
// Point update of cell c (first-order form):
//   Cf[c] = (Cae x(e) + Caw x(w) + Can x(n) + Cas x(s) + Cat x(t) + Cab x(b)
//            [+ Caee x(ee) + Caww x(ww) + Cann x(nn) + Cass x(ss) + Catt x(tt)
//             + Cabb x(bb)] + Csource) / Cap,
// summed in the order written; the bracketed second-neighbour terms belong to
// equations whose K 6 is 1 (where the second-neighbour arrays exist). A cell to
// stay fixed carries Cap = 1e20 and Csource = 1e20 v.
//
// Chunked sweeps: the range is cut into F 206 chunks by the rule of chunks.h.
// Inside a chunk the sweep is Gauss-Seidel; a neighbour in another chunk is
// read as it stood at the start of the pass (the forward pass writes its new
// values to CfJacobi and the backward pass writes them back to Cf, so no
// thread reads a value that another thread is writing). The result depends on
// F 206 (the seams move) but never on the timing of the threads, and one chunk
// gives the bits of the serial sweep.

#include <memory>

// The method that solveEquation takes.
enum class SolverMethod {
    GaussSeidel,         // serial symmetric Gauss-Seidel
    Parallel,            // the parallel solver family of F 164 above 20
    FiveVariables,       // the coupled five-variable sweep (F 170 = 1)
    ChunkedGaussSeidel,  // symmetric Gauss-Seidel in F 206 chunks
};

// The first method that applies, in this order: a slide sub-grid solve (F 236
// above 0, SlideSubgrid 1 and the slide state array made) is serial; F 164
// above 20 takes the parallel family; F 206 = 0 with F 170 = 0 is serial; the
// ninth value of G 50 set to 1 is serial; F 206 = 0 with F 170 = 1 takes the
// five-variable sweep, except for the concentration and the scalars (Equation
// 7 and above), which are serial; F 206 above 0 takes the chunked sweep.
// F 206 = 0 with any other F 170 is serial as well.
SolverMethod chooseSolverMethod();

// The sweeps of an equation: K 4 of equations 1..6, three times that for the
// pressure correction (4), and 1 for every other equation.
int sweepCount(int equation);

// Symmetric Gauss-Seidel of Cf over first..last, `sweeps` times. With F 137
// above 0 (multi-neighbour lists) a side with listed neighbours couples the
// cell to them instead of its plain neighbour. Nothing changes for
// sweeps <= 0 or first > last.
void solveGaussSeidel(int first, int last, int sweeps);

// The same in `chunks` chunks on a team of `chunks` threads (0 or less: the
// serial sweep). Call it from outside a parallel region.
void solveGaussSeidelChunked(int first, int last, int sweeps, int chunks);

// The chunked solve of the current equation (what solveEquation() does with
// the chunked sweep) as the second part of a caller's parallel region of
// F 206 threads, so that the caller's work before it and the sweeps take one
// region: made before the region, `runs` says whether solveEquation() would
// take that sweep on a team now (else the caller keeps its own steps), and
// every thread of the region calls sweep() once the equation is finished
// (after a barrier), as the region's last work (its closing barrier ends the
// sweeps). The results are those of solveEquation().
class SeamPacing;
struct ColumnPairs;
class TeamSolve {
public:
    TeamSolve();
    ~TeamSolve();
    TeamSolve(const TeamSolve&) = delete;
    TeamSolve& operator=(const TeamSolve&) = delete;
    bool runs() const { return runs_; }
    // Whether the sweeps cut first..LastCell into `chunks` chunks of
    // `length`, as a finishing of the same region does: then a thread sweeps
    // the very cells it finished.
    bool sweepsChunksOf(int first, int chunks, int length) const {
        return runs_ && first == first_ && chunks == chunks_ && length == length_;
    }
    void sweep();

private:
    bool runs_ = false;
    int first_ = 0, last_ = -1, sweeps_ = 0, chunks_ = 0, length_ = 0;
    std::unique_ptr<SeamPacing> pacing_;
    const ColumnPairs* pairs_ = nullptr;
};

// The body of the chunked sweep, run by every thread of a region of F 206
// threads over FirstCell..LastCell with the given chunk length (as a driver
// keeps it). Outside a parallel region it does every chunk on the calling
// thread.
void solveEquationOmp1(int chunkLength, int sweeps);

// Symmetric Gauss-Seidel of the five coupled variables (FiveVariables rows
// 0..4, sources Csourcem rows 0..4, inverse central coefficients FiveInvCap),
// which share the neighbour coefficients: each cell updates the five in turn,
// value = (neighbour sum + source) x inverse central coefficient. The
// second-neighbour terms are taken when K 6 of the equation is 1 or F 137 is
// not 0 (where their arrays exist); the multi-neighbour lists are not read.
// Without the five-variable arrays the serial sweep solves Cf instead (one
// line in "zidido" the first time).
void solveFiveVariables(int first, int last, int sweeps);

// A forward pass per sweep over the cells that slide: in the first-order form
// the cells whose CslideRatio exceeds 1 are updated and all others set to 0;
// in the second-order form the cells whose CslideState exceeds 1 are updated
// and the others keep their value. Without its slide array it changes nothing.
void solveGaussSeidelFlagged(int first, int last, int sweeps);

// Symmetric Gauss-Seidel with the four side neighbours only (no top, bottom
// or source term; second order adds the four side second neighbours). With
// F 137 above 0 it changes nothing.
void solveGaussSeidel2D(int first, int last, int sweeps);

// Solves the current equation (Equation, Cf and its coefficients) over
// FirstCell..LastCell with the method of chooseSolverMethod and the sweeps of
// sweepCount.
void solveEquation();
