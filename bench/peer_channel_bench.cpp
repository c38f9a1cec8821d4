// Time to a converged straight channel: FLOXA3 beside OpenFOAM's simpleFoam on
// the same machine in the same run (the OpenFOAM case and how it is run are in
// bench/peer/README.md).
//
// Both solve the 200 m x 40 m x 1 m rigid-lid channel with Q = 40 m3/s and a
// bed roughness of 0.05 m, on 200 x 40 x 12 cells (the default) or on
// 400 x 80 x 32 cells (--full), serially and on 8 threads (FLOXA3, F 206 = 8)
// or 8 ranks (simpleFoam), first at second-order convection (FLOXA3
// `K 6 1 1 1 0 14 14` beside simpleFoam's linearUpwind: the main table), then
// at first order (FLOXA3's default K 6 beside simpleFoam's upwind, set in the
// run's copy of fvSchemes). Per solver and thread count the table gives the
// outer iterations to converged, the wall time of the iterations, the
// nanoseconds per cell and iteration, and FLOXA3's time over the peer's.
//
// Both clocks run from the start of the solver's first iteration to the end
// of the iteration at which its stopping rule is met:
// - FLOXA3: from the first momentum step of its first outer iteration to the
//   convergence check that says "Solution converged"; the grid, the set-up of
//   the flow solver (metrics, start field, start fluxes and pressures) and the
//   result files are outside it.
// - simpleFoam: from the arrival of its "Time = 1" line (the first iteration's
//   start) to the arrival of the "ExecutionTime" line that closes the first
//   iteration meeting the rule (the end of that iteration); the environment
//   script, the mpirun launch, reading the mesh and fields, the iteration or
//   two it runs before it sees STOP and its final write are outside it. Its
//   own ExecutionTime stamps (the master's CPU seconds) are printed beside,
//   over the iterations from the end of the first to the stop, as a check.
// A row whose run failed (FLOXA3 not converged, simpleFoam at its iteration
// cap or ended with an error) gets no ratio; the lines under the table say
// which side failed and why. Without OpenFOAM the peer's rows say so and
// FLOXA3 runs alone.
//
// FLOXA3 uses the one recipe of relaxation (also of the eddy viscosity),
// sweeps, block correction and k floor of `RecommendedSettings` on every
// grid (at first order with k and epsilon relaxed by 0.8:
// `FirstOrderRelaxation`) unless FLOXA3_PEER_SETTINGS gives
// other control lines (separated by ";"), for example
// "K 3 0.5 0.5 0.5 0.5 0.5 0.5;K 4 2 2 2 40 2 2"; the K 6 line of the
// second-order table comes after them. FLOXA3_PEER_SHAPE
// ("columnsI,columnsJ,levels"), FLOXA3_PEER_THREADS ("1,8") and
// FLOXA3_PEER_ORDERS ("2,1": the tables, by convection order) change the
// channel, the thread counts and the tables, for a quick look at a smaller case;
// FLOXA3_PEER_LOG (a directory) keeps each FLOXA3 run's "zidido";
// FLOXA3_PEER_REPEAT (1) runs each side and thread count that many times and
// reports the run of the median time, with the fastest and slowest beside it.
//
// Like the programs, the benchmark bounds the OpenMP runtime's spin before the
// runtime starts (apps/thread_environment.h); --runtime-defaults leaves the
// runtime's own defaults, for a comparison. --load N runs N busy processes
// beside the solvers for the whole run, as other users' work on a shared
// machine; --floxa3-only leaves the peer out.
//
// For each FLOXA3 run the benchmark also prints the phases of an inner
// iteration (momentum, the pressure-correction steps, k and epsilon) in
// nanoseconds per cell and outer iteration, each with its time over the time
// needed to move its bytes per cell (estimated in
// bench/support/phase_table.h) at the triad bandwidth of the same thread
// count, measured right after the run; 1.0 is a phase at the memory limit.
#include <omp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "apps/thread_environment.h"
#include "bench/support/bench_support.h"
#include "bench/support/phase_table.h"
#include "engine/flow/water_solve.h"
#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/output/output_dispatcher.h"
#include "engine/setup/run/engine_start.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/water_flow.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/openfoam_case.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Shape {
    int columnsI, columnsJ, levels;
    long cells() const { return static_cast<long>(columnsI) * columnsJ * levels; }
};

// The one recipe of solver settings for every grid of the benchmark (the
// README's recommended settings; the first-order table relaxes k and
// epsilon less, see FirstOrderRelaxation):
// - K 3: momentum relaxed by 0.9, as the peer's; the pressure correction by
//   0.1 = 1 - 0.9. The block correction gives a whole cross-section one
//   correction and corrects the long wave along the channel exactly; the
//   neighbours of a cell then take the same correction and do not resist it,
//   so the velocities answer it about 1 / (1 - momentum relaxation) times
//   more strongly than the SIMPLE coefficient 1 / a_P assumes (a_P is nearly
//   the sum of the neighbour coefficients, above all the vertical ones of
//   flat cells). A pressure relaxation of 1 - momentum relaxation keeps that
//   at once over: 0.5 (five times over) converged on 200 x 40 x 12 cells but
//   diverged on 400 x 80 x 12 (after 18 outer iterations) and on
//   400 x 80 x 32 (after 2). k and epsilon relaxed by 0.95 and 0.93 with
//   the eddy viscosity relaxed (F 235 24, below). Without that: 0.85 was
//   the most they took: with 0.8 they were the last residuals above the limit for longer
//   (200 x 40 x 12 cells 110 outer iterations, 400 x 80 x 12 149,
//   100 x 20 x 32 592); both at 0.9 took 118 on 200 x 40 x 12 cells and
//   did not settle on 100 x 20 x 32 cells (epsilon's residual 1.7e7 after
//   100 outer iterations, above 200 with the floor below), k at 0.85 with
//   epsilon at 0.9 fell behind there, and either at 0.95 stalled. k at 0.9
//   with epsilon at 0.85 and the floor took 428 there (a motion across the
//   channel held the pressure correction's residual above the limit), 93
//   on 100 x 20 x 12 and 101 on 200 x 40 x 12 cells: too little for the
//   risk of a grid where it does not settle.
//   Less relaxation of only one of them (0.7) was slower too.
// - K 4: three sweeps per momentum equation. At second order the momentum
//   matrix holds the second neighbours and the solver sweeps it without the
//   block correction, so one sweep left the velocities far from the solution
//   of their equation: on 200 x 40 x 12 cells 154 outer iterations with one
//   sweep, 116 with two, 110 with three, 108 with four (k and epsilon at
//   0.8). Six sweeps of the pressure correction (five now, see below the
//   counts): with the block correction
//   the outer iterations hardly depend on them (100 x 20 x 12 cells 96 with
//   3, 6, 10 or 20 sweeps; 200 x 40 x 12 cells 104 with 3, 103 with 6, 10
//   or 20; 100 x 20 x 32 cells 438 with 6, 10 or 20), and the pressure
//   solve, the largest phase of an outer iteration with twenty (501 of
//   1,315 ns per cell on one thread), takes about 6/20 of that time with
//   six sweeps. Three sweeps for k and epsilon: with their second-order flux
//   limited (secondOrderLine), 100 x 20 x 32 cells took 808 outer
//   iterations with one sweep, 449 with two, 339 with three, 344 with four,
//   332 with five, 557 with six and 341 with eight, 400 columns on 32 levels
//   555 with two and 395 with three; on 12 levels three take as many as two
//   (100 columns 101 against 100, 200 106 against 107, 400 125 both). With
//   the limited scheme k and epsilon still take no more than 0.85: at 0.88
//   (also with four sweeps) or 0.9 the residuals of 100 x 20 x 32 cells
//   stopped falling (epsilon's at 25 after 2,000 outer iterations).
// - F 235 24 and five sweeps of k and epsilon: see below, after the counts.
// - K 5: the block correction of the pressure correction in every inner
//   iteration. The solver skips it for a second-order equation, so K 5 of
//   U would change only the first-order table; k and epsilon keep their
//   upwind coefficients with code 14 and take it, but it made
//   100 x 2 x 32 cells slower (492 outer iterations instead of 339; the
//   two-dimensional block solution of k and epsilon, K 5 10 with F 168 1,
//   diverged on 100 x 20 x 32 cells).
// - F 138 1e-5: the floor of k, far below any k of this flow (the inflow's
//   0.01, at least 1e-3 in the converged channel), so that the converged
//   results are the same as with the default floor (bit for bit on
//   100 x 20 x 12 and 200 x 40 x 12 cells). In the first outer iterations
//   the second-order convection can drive k below zero in a cell of the
//   first columns at the inflow, beside the side wall and near the bed (on
//   400 x 80 x 32 cells in the third outer iteration); the default floor of
//   1e-20 then gives epsilon's equation a ratio epsilon / k of about 1e17 in
//   that cell, and epsilon's residual jumped three iterations later: to
//   9.6e8 with twenty pressure sweeps, to 3.8e10 with six, above the limit
//   of F 301 at which the run stops as diverged. With the floor at 1e-5 the
//   same run had no jump (epsilon's residual 274 in that iteration) and ran
//   on. It is no fault of the wall laws: with F 70 1 the side walls have no
//   wall law, and the bed cell's epsilon is fixed by its own.
// Outer iterations to "Solution converged" at second order from the peer's
// start, against simpleFoam's to its stopping rule (one rank), and
// FLOXA3's with the recipe before (unlimited second order for k and
// epsilon, two sweeps each). The channels only two columns wide (the
// columns x 2 x levels rows) give the counts of the full width: the flow is
// the same in every column, and 100 x 2 x 32 took 438 with the recipe
// before where 100 x 20 x 32 took 439.
//   cells (columns x levels)     FLOXA3  simpleFoam  before
//   24,000 (100 x 20 x 12)          101         101      96
//   96,000 (200 x 40 x 12)          106         110     103
//   384,000 (400 x 80 x 12)         126         128     127
//   64,000 (100 x 20 x 32)          339         278     439
//   256,000 (200 x 40 x 32)         376         285     538
//   1,024,000 (400 x 80 x 32)       397         298     never (a cycle of three)
// (FLOXA3's 1,024,000 cells with this recipe on four threads; 400 x 2 x 32
// cells took 395, 400 x 2 x 12 125 and 200 x 2 x 32 376.)
// On the 32 thin levels k and epsilon are the last residuals above the
// limit by far, and the velocity profile settles as late (on 100 x 20 x 32
// cells it is within 1e-4 m/s of the converged one from outer iteration 326
// of 438 on, within 3e-5 from 418; on 200 x 40 x 12 cells from 89 and 96 of
// 103). Their slowest part is a front in k and epsilon under the lid that
// moves down the channel by 0.25 to 0.5 m per outer iteration. The vertical
// diffusion of cells 3 cm thick makes the central coefficients of k and
// epsilon large, so under-relaxation by 0.85 moves them less per outer
// iteration than on 12 levels (the front moves about
// a / (1 - a) x convective / central coefficient x cell length per outer
// iteration, a the relaxation), and the k-epsilon model with its wall laws
// takes no larger relaxation there (see above); the third sweep makes up
// part of it. Above 0.85 the first columns at the inflow, two to seven cells
// above the bed, flip between two states in alternate outer iterations: k
// is solved before epsilon, and epsilon takes its viscosity and its ratio
// epsilon / k from the k just solved (simpleFoam solves epsilon first). The
// counts above are each solver's to its own rule, which on 32 levels stops
// simpleFoam about 2e-4 m/s from its converged profile and FLOXA3 within
// 3e-5; to simpleFoam's distance FLOXA3 needed 280, 302 and 324 outer
// iterations on 100, 200 and 400 x 2 x 32 cells (simpleFoam 278, 285, 297).
// bench/peer/README.md and README.md have the measurements.
//
// The recipe now relaxes the eddy viscosity too (F 235 24: every equation's
// viscosity halfway from the one before to the model's new value), which
// ends that flip: k and epsilon then take 0.95 and 0.93 with five sweeps.
// The viscosity relaxation had blended with the epsilon equation's
// viscosity over 1.3, so its converged viscosity was 13 % low in the
// momentum equations; with that mended the converged profile is the
// recipe's before within 3e-5 m/s. Outer iterations with this recipe (one
// thread unless given; simpleFoam's counts as above):
//   cells (columns x levels)     FLOXA3  simpleFoam  recipe of 0.85 above
//   24,000 (100 x 20 x 12)       77 (8 threads 80)    101   101
//   96,000 (200 x 40 x 12)       84 (four threads)    110   106
//   384,000 (400 x 80 x 12)      98 (four threads)    128   126
//   64,000 (100 x 20 x 32)       258 (8 threads 259)  278   339
//   256,000 (200 x 40 x 32)      265 (four threads)   285   376
//   100, 200, 400 x 2 x 32       258, 265, 261        278, 285, 297
//   100, 200, 400 x 2 x 12       71, 84, 97           101, 110, 128
// (the last two rows: FLOXA3's and simpleFoam's counts only)
// It is close to the edge of what converges smoothly: with k and epsilon at
// 0.96 and 0.95 the channels converged as fast on one to four threads, but
// 100 x 20 x 32 cells on eight took 332 (a motion across the channel held
// the pressure correction's residual); at 0.97 and 0.95, 100 x 20 x 12 cells
// took 108; at 0.97 for both, 400 x 2 x 12 cells 723; with four sweeps
// instead of five at 0.97 and 0.95, 100 x 20 x 12 cells 182.
// Five pressure-correction sweeps (K 4 value 4; the solve runs three times
// that) instead of six: the same outer iterations on every channel two
// columns wide (100, 200, 400 x 2 x 12 cells 71, 84, 97; x 32 258, 264,
// 261 against 258, 265, 261) for five sixths of the pressure solve, the
// second largest phase. On the full width: 100 x 20 x 12 cells 79 on one
// thread and 82 on eight (77 and 80 with six), 200 x 40 x 12 84 and
// 400 x 80 x 12 98 (four threads), 100 x 20 x 32 259 (eight),
// 200 x 40 x 32 265 (four) and 400 x 80 x 32 262 (eight), as with six. Four sweeps took 71, 86, 97 and 258, 264, 262 (and
// 85 instead of 80 on 100 x 20 x 12 cells on eight threads), three 81, 97,
// 97 and 259, 266, 267, two 111, 123, 113 and 260, 288, 381. Two momentum
// sweeps took 93, 93, 102 and 273, 269, 282; four k and epsilon sweeps 76,
// 86, 99 and 265, 271, 278.
const char* const RecommendedSettings =
    "K 3 0.9 0.9 0.9 0.1 0.95 0.93\nK 4 3 3 3 5 5 5\nK 5 0 0 0 1 0 0\nF 138 1e-5\nF 235 24\n";

// At first order the recipe takes k and epsilon relaxed by 0.8: with 0.85 on
// 100 x 20 x 32 cells epsilon's residual fell to 3e-3 by outer iteration 400
// and then grew again by 0.7 % per iteration (also with the block correction
// of k and epsilon, which acts at first order); with 0.8 it converged. With
// the eddy viscosity relaxed and five sweeps, 100 x 2 x 32 cells took 333
// outer iterations (358 with the recipe of 0.85), 100 x 2 x 12 71 (87) and
// 200 x 2 x 12 82 (96).
const char* const FirstOrderRelaxation = "K 3 0.9 0.9 0.9 0.1 0.8 0.8\n";

// The peer's start and inflow, given to FLOXA3 too: simpleFoam starts from
// the bulk velocity 1 m/s with its inflow k 0.01 and epsilon 0.0017 in every
// cell (openfoam-channel/0) and holds those at the inlet. G 18 gives FLOXA3
// the same start, F 200 value 1 = 1 the same inflow k and epsilon. F 200 also
// sets the scales of FLOXA3's k and epsilon residuals (discharge times the
// inflow value): the values FLOXA3 computes without it (k 0.0025 and epsilon
// 1.6e-5, from the square root of the inflow area as length scale) scale
// epsilon's residual by a value about 100 times smaller than the peer's
// inflow epsilon and 1,000 times smaller than the epsilon of the developed
// flow near the bed, so epsilon's residual was the last to reach the limit by
// hundreds of outer iterations on fine grids, long after the velocities had
// stopped changing. From a start at rest, the first outer iterations also
// carried the flow from zero to the discharge: on 200 x 40 x 32 cells the
// earlier fine-grid settings (K 3 0.95 0.95 0.95 0.05 0.8 0.8) diverged
// within 11 outer iterations from rest and converge from the bulk velocity.
// With the earlier settings (first order, K 3 0.9 0.9 0.9 0.5 0.8 0.8 and one
// momentum sweep) 200 x 40 x 12 cells took 141 outer iterations instead of
// 403, and 100 x 20 x 32 cells (the fine-grid ones) 658 instead of 1,344,
// with the velocity profile at x 150 m within 5e-5 m/s of the one from rest.
const char* const PeerStartAndInflow = "G 18 1 0 0 0 0.01 0.0017\nF 200 1 0.01 0.0017\n";

// FLOXA3's K 6 line of each convection order (first order: the default).
// Second order: the velocities by the second-order upwind coefficients (code
// 1), k and epsilon by the second-order upwind flux limited by van Leer's
// limiter, added as a deferred correction (code 14). With code 1 for k and
// epsilon too, the channels 400 columns long on 32 levels (400 x 2 x 32,
// 400 x 10 x 32 and 400 x 80 x 32 cells alike) fell into a cycle of three
// outer iterations from the fifth on and never converged: the unlimited
// second-order epsilon over- and undershoots beside the bed cells at the
// inflow, where the wall law fixes epsilon at about twenty times the
// inflow's, and the residuals of U, W, k and epsilon there rose in every
// third outer iteration (first-order epsilon, or k and epsilon relaxed by
// 0.7, ended the cycle too, but fall short of the peer's order or take
// longer). Limited, they converge there in 555 outer iterations
// (400 x 2 x 32 cells); 100 x 20 x 32 cells took 449 instead of 439.
const char* secondOrderLine(int order) { return order == 2 ? "K 6 1 1 1 0 14 14\n" : ""; }

struct Outcome {
    bool ran = false;
    bool converged = false;
    int iterations = 0;
    double seconds = 0.0;
    std::string note;
    // Why the run gives no time to compare (empty when it converged).
    std::string failure;
    bool ok() const { return ran && converged && failure.empty(); }
    // simpleFoam's own ExecutionTime stamps from the end of its first
    // iteration to the end of the stopping one, and the wall clock between
    // the same two lines (negative when not seen).
    double ownSeconds = -1.0;
    double wallSameSpan = -1.0;
    // FLOXA3's velocity along the channel in the column at x 150 m, y 20 m,
    // from the bed up, and its volume-weighted depth mean: for comparing the
    // converged flow of different settings.
    std::vector<double> profile;
    double depthMean = 0.0;
    // FLOXA3's phase times summed over the run (seconds), their bytes per
    // cell, and the triad bandwidth of its thread count measured after it.
    double phase[PhaseCount] = {};
    double phaseBytes[PhaseCount] = {};
    double bytesPerSecond = 0.0;
};

// The first result file of a run is written when it converges (or when it
// ends otherwise): the outer iteration and time then are the run's. The files
// themselves are not written, as they are no part of the solver's time. The
// clock starts with the first momentum step, after the flow solver's set-up.
struct FirstResult {
    Clock::time_point start;
    bool started = false;
    bool seen = false;
    int iteration = 0;
    double seconds = 0.0;
};
FirstResult firstResult;

// The phase times of the timing table, summed over the inner iterations of a
// run: each inner iteration starts with the momentum step, when the stamps of
// the one before are complete; the last one is added after the run.
struct PhaseSums {
    double seconds[PhaseCount] = {};
    bool pending = false;
    void (*momentum)(int) = nullptr;

    void addLast() {
        if (!pending) return;
        for (int k = 0; k < PhaseCount; ++k) seconds[k] += OmpTimes[Phases[k].to] - OmpTimes[Phases[k].from];
        pending = false;
    }
};
PhaseSums phaseSums;

void timedMomentumStep(int innerIteration) {
    if (!firstResult.started) {
        firstResult.started = true;
        firstResult.start = Clock::now();
    }
    phaseSums.addLast();
    phaseSums.momentum(innerIteration);
    phaseSums.pending = true;
}

// The best of a few triad passes on `threads` threads (bytes per second).
double triadBandwidth(int threads) {
    double best = 0.0;
    for (int pass = 0; pass < 5; ++pass) best = std::max(best, TriadBytes / triadPassSeconds(threads));
    return best;
}

std::string settingsLines(int order) {
    const char* given = std::getenv("FLOXA3_PEER_SETTINGS");
    if (!given) return std::string(RecommendedSettings) + (order == 1 ? FirstOrderRelaxation : "");
    std::string lines;
    std::stringstream in(given);
    for (std::string line; std::getline(in, line, ';');)
        if (!line.empty()) lines += line + "\n";
    return lines;
}

int recordFirstResult() {
    if (!firstResult.seen) {
        firstResult.seen = true;
        firstResult.iteration = Iter.load();
        firstResult.seconds = std::chrono::duration<double>(Clock::now() - firstResult.start).count();
    }
    return OutputWritten;
}

// Why a FLOXA3 run did not converge, from its log.
std::string floxaFailure(const std::string& log, int iterations) {
    for (const char* said : {"Solution diverged", "Error in continuity"})
        if (const std::size_t at = log.find(said); at != std::string::npos)
            return log.substr(at, log.find('\n', at) - at);
    if (iterations >= iterGlobalMax)
        return "not converged within its cap of " + std::to_string(iterGlobalMax) + " outer iterations (K 1)";
    return "not converged: stopped after " + std::to_string(iterations) +
           " outer iterations without \"Solution converged\" (see its log)";
}

// Runs the job of one run letter: every other position of the sequence
// cleared, as the letters read from "control" stay in it.
void runOnly(char letter) {
    std::memset(RunChoice, 0, sizeof RunChoice);
    RunChoice[0] = letter;
    runLetters();
}

// With FLOXA3_PEER_LOG naming a directory, each FLOXA3 run's "zidido" is
// kept there as floxa3-<columnsI>x<columnsJ>x<levels>-<threads>t-order<order>.zidido,
// for its residual history (the case directory is removed after the run).
void keepLog(const std::string& log, const Shape& shape, int threads, int order) {
    const char* where = std::getenv("FLOXA3_PEER_LOG");
    if (!where || !*where) return;
    char name[128];
    std::snprintf(name, sizeof name, "floxa3-%dx%dx%d-%dt-order%d.zidido", shape.columnsI, shape.columnsJ,
                  shape.levels, threads, order);
    std::error_code ignored;
    fs::create_directories(where, ignored);
    std::ofstream(fs::path(where) / name) << log;
}

// A case the engine refuses (a control line it does not take, say) ends the
// process from inside the engine; the benchmark says so with the end of the
// case's "zidido" (its working directory) before it ends.
[[noreturn]] void reportFatalExit(int code) {
    std::ifstream in("zidido");
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    const std::size_t keep = 1500;
    std::fprintf(stderr, "FLOXA3 stopped the benchmark (exit code %d); the end of its log \"zidido\":\n%s\n", code,
                 log.size() > keep ? log.substr(log.size() - keep).c_str() : log.c_str());
    std::fflush(nullptr);
    std::_Exit(code);
}

Outcome runFloxa(const Shape& shape, int threads, int order) {
    CaseDir dir;
    ChannelCase channel;
    channel.columnsI = shape.columnsI;
    channel.columnsJ = shape.columnsJ;
    channel.levels = shape.levels;
    channel.length = 200.0;
    channel.width = 40.0;
    channel.depth = 1.0;
    channel.discharge = 40.0;
    // Array room for the channel's cells, faces and points (the case file's
    // F 65 holds a small channel; the later line counts).
    const long points = static_cast<long>(shape.columnsI + 1) * (shape.columnsJ + 1) * (shape.levels + 1);
    char lines[256];
    std::snprintf(lines, sizeof lines, "F 65 %ld %ld %ld 100 100\nF 70 1\nF 16 0.05\nF 206 %d\nK 1 30000 30000\n",
                  shape.cells() + shape.cells() / 10 + 1000, 4 * shape.cells() + 10000, points + points / 10 + 1000,
                  threads > 1 ? threads : 0);
    channel.extra = lines + std::string(PeerStartAndInflow) + settingsLines(order) + secondOrderLine(order);
    writeChannelCase(dir, channel);

    // The grid first, untimed, as the peer's mesh is made before its run.
    resetArrayPointers();
    omp_set_dynamic(0);
    omp_set_num_threads(threads);
    kread();
    RunRepeats = 1;
    runOnly('Y');

    Outcome out;
    const auto writeResult = outputWriters().writeResult;
    outputWriters().writeResult = recordFirstResult;
    firstResult = FirstResult{};
    phaseSums = PhaseSums{};
    phaseSums.momentum = waterSolveSteps().momentum;
    waterSolveSteps().momentum = timedMomentumStep;
    runOnly('W');
    const Clock::time_point end = Clock::now();
    waterSolveSteps().momentum = phaseSums.momentum;
    phaseSums.addLast();
    outputWriters().writeResult = writeResult;
    out.ran = firstResult.started;
    out.iterations = firstResult.seen ? firstResult.iteration : Iter.load();
    out.seconds = firstResult.seen || !firstResult.started
                      ? firstResult.seconds
                      : std::chrono::duration<double>(end - firstResult.start).count();
    const std::string log = dir.read("zidido");
    keepLog(log, shape, threads, order);
    out.converged = log.find("Solution converged") != std::string::npos;
    double volume = 0.0, flow = 0.0;
    for (int c : columnNear(150.0, 20.0)) {
        out.profile.push_back(Cxvel[c]);
        volume += Cvol[c];
        flow += Cvol[c] * Cxvel[c];
    }
    out.depthMean = volume > 0.0 ? flow / volume : 0.0;
    for (int k = 0; k < PhaseCount; ++k) {
        out.phase[k] = phaseSums.seconds[k];
        out.phaseBytes[k] = phaseBytes(Phases[k]);
    }
    out.bytesPerSecond = triadBandwidth(threads);
    if (!out.ran) out.note = out.failure = "the flow solver did not start: see the engine's log";
    else if (!out.converged) out.failure = floxaFailure(log, out.iterations);
    if (!out.failure.empty()) out.note = "failed";
    return out;
}

// --- The peer ----------------------------------------------------------------------------

std::string benchSource() { return std::string(FLOXA3_SOURCE_DIR) + "/bench/peer/openfoam-channel"; }

// Sets the entry `key` (at the start of a line, after `indent`) of an
// OpenFOAM dictionary to `value`.
void setDictionaryValue(const fs::path& file, const std::string& key, const std::string& value,
                        const std::string& indent = "") {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const std::string start = "\n" + indent + key;
    for (std::size_t at = s.find(start); at != std::string::npos; at = s.find(start, at + 1)) {
        const std::size_t after = at + start.size();
        if (after >= s.size() || (s[after] != ' ' && s[after] != '\t')) continue;
        const std::size_t end = s.find(';', after);
        if (end == std::string::npos) break;
        s.replace(after, end - after, " " + value);
        break;
    }
    std::ofstream(file) << s;
}

// The largest of the initial residuals of the stopping rule within one
// iteration of simpleFoam's output, and whether every one of them was seen.
struct IterationResiduals {
    double largest = 0.0;
    int seen = 0;  // bit per field of StopFields
};
const char* const StopFields[] = {"Ux", "Uz", "p", "k", "epsilon"};
constexpr int AllStopFields = (1 << 5) - 1;
constexpr double StopResidual = 1e-5;

// The end of a tool's output, for the row of a run that failed.
std::string lastLines(const std::string& output) {
    const std::size_t keep = 600;
    return output.size() > keep ? output.substr(output.size() - keep) : output;
}

Outcome runPeer(const Shape& shape, int ranks, int order) {
    Outcome out;
    if (!openFoamAvailable()) {
        out.note = out.failure = "OpenFOAM is not installed";
        return out;
    }
    CaseDir dir;
    fs::copy(benchSource(), dir.path(), fs::copy_options::recursive);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    if (order == 1) {
        // First order in this run's copy only: upwind for U, k and epsilon.
        const fs::path schemes = dir.path() / "system" / "fvSchemes";
        std::ifstream in(schemes);
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        const std::regex secondOrder("linearUpwind grad\\((\\w+)\\)");
        const std::string s = text.str();
        const auto changed =
            std::distance(std::sregex_iterator(s.begin(), s.end(), secondOrder), std::sregex_iterator());
        if (changed != 3) {
            out.note = out.failure = "fvSchemes does not hold the three linearUpwind entries to set to upwind";
            return out;
        }
        std::ofstream(schemes) << std::regex_replace(s, secondOrder, "upwind");
    }
    const fs::path mesh = dir.path() / "system" / "blockMeshDict";
    setDictionaryValue(mesh, "nx", std::to_string(shape.columnsI));
    setDictionaryValue(mesh, "ny", std::to_string(shape.columnsJ));
    setDictionaryValue(mesh, "nz", std::to_string(shape.levels));
    if (const FoamRun mesh = runFoam(dir.path(), "blockMesh"); mesh.exitCode != 0) {
        out.note = out.failure = "blockMesh failed: " + lastLines(mesh.output);
        return out;
    }
    std::string command = "simpleFoam";
    if (ranks > 1) {
        const fs::path decompose = dir.path() / "system" / "decomposeParDict";
        setDictionaryValue(decompose, "numberOfSubdomains", std::to_string(ranks));
        setDictionaryValue(decompose, "n", "(" + std::to_string(ranks) + " 1 1)", "    ");
        if (const FoamRun split = runFoam(dir.path(), "decomposePar"); split.exitCode != 0) {
            out.note = out.failure = "decomposePar failed: " + lastLines(split.output);
            return out;
        }
        command = "mpirun --allow-run-as-root -np " + std::to_string(ranks) + " simpleFoam -parallel";
    }

    // Run by bash with the OpenFOAM environment, reading its output as it
    // comes to create STOP once an iteration meets the rule.
    const std::string script = ". '" + openFoamBashrc() + "' >/dev/null 2>&1; cd '" + dir.path().string() +
                               "' && GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:"
                               "glibc.malloc.trim_threshold=4294967296 exec " +
                               command + " 2>&1";
    std::string quoted;
    for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const Clock::time_point start = Clock::now();
    std::FILE* pipe = popen(("bash -c '" + quoted + "'").c_str(), "r");
    if (!pipe) {
        out.note = out.failure = "simpleFoam could not be started";
        return out;
    }
    // An iteration starts with its "Time = n" line and ends with its
    // "ExecutionTime = t s  ClockTime = ..." line; each line is stamped on the
    // benchmark's clock as it arrives (OpenFOAM flushes at every line end).
    const std::regex timeLine("^Time = (\\d+)\\s*$");
    const std::regex executionLine("^ExecutionTime = ([0-9.eE+-]+) s");
    const std::regex residualLine("Solving for (\\w+), Initial residual = ([0-9.eE+-]+)");
    IterationResiduals current;
    int iteration = 0;
    bool open = false, stopped = false, started = false, firstClosed = false;
    Clock::time_point firstStart = start, firstEnd = start, stopEnd = start;
    double ownFirst = -1.0, ownStop = -1.0, lastLargest = 0.0;
    std::vector<std::string> tail;  // the last lines, for the reason of a failure
    char buffer[4096];
    auto closeIteration = [&](Clock::time_point now, double own) {
        if (!open) return;
        open = false;
        if (!firstClosed) {
            firstClosed = true;
            firstEnd = now;
            ownFirst = own;
        }
        lastLargest = current.largest;
        if (!stopped && current.seen == AllStopFields && current.largest < StopResidual) {
            std::ofstream(dir.path() / "STOP") << "\n";
            stopped = true;
            stopEnd = now;
            ownStop = own;
            out.iterations = iteration;
            out.converged = true;
        }
        current = IterationResiduals{};
    };
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        const Clock::time_point now = Clock::now();
        if (tail.size() == 8) tail.erase(tail.begin());
        tail.emplace_back(buffer);
        std::cmatch m;
        if (std::regex_search(buffer, m, timeLine)) {
            closeIteration(now, -1.0);  // a missing ExecutionTime line
            iteration = std::atoi(m[1].first);
            open = true;
            if (!started) {
                started = true;
                firstStart = now;
            }
        } else if (std::regex_search(buffer, m, executionLine)) {
            closeIteration(now, std::atof(m[1].first));
        } else if (std::regex_search(buffer, m, residualLine)) {
            for (int f = 0; f < 5; ++f)
                if (m[1].str() == StopFields[f]) {
                    current.seen |= 1 << f;
                    current.largest = std::max(current.largest, std::atof(m[2].first));
                }
        }
    }
    const Clock::time_point end = Clock::now();
    closeIteration(end, -1.0);
    const int status = pclose(pipe);
    out.ran = true;
    const auto span = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    out.seconds = span(started ? firstStart : start, out.converged ? stopEnd : end);
    if (out.converged && ownFirst >= 0.0 && ownStop >= 0.0 && out.iterations > 1) {
        out.ownSeconds = ownStop - ownFirst;
        out.wallSameSpan = span(firstEnd, stopEnd);
    }
    std::string lastLinesSeen;
    for (const std::string& line : tail) lastLinesSeen += "    " + line;
    if (!out.converged) {
        out.iterations = iteration;
        char text[256];
        std::snprintf(text, sizeof text,
                      "no iteration met the rule (the largest initial residual of the last, %d, was %.2e)", iteration,
                      lastLargest);
        out.failure = text;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && iteration >= 3000)
            out.failure += " within its cap of 3000 iterations (controlDict endTime)";
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string how =
            WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                              : "signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        out.failure = (out.failure.empty() ? "" : out.failure + "; ") + "simpleFoam ended with " + how +
                      "; its last lines:\n" + lastLinesSeen;
    }
    if (!out.failure.empty()) out.note = "failed";
    return out;
}

std::vector<int> parseList(const char* text, std::vector<int> fallback) {
    if (!text) return fallback;
    std::vector<int> values;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (const int v = std::atoi(item.c_str()); v > 0) values.push_back(v);
    return values.empty() ? fallback : values;
}

void printRow(const char* solver, int threads, const Shape& shape, const Outcome& o, const Outcome* peer) {
    if (!o.ran) {
        std::printf("%-10s %7d | %s\n", solver, threads, o.note.c_str());
        return;
    }
    const double ns = o.iterations > 0 ? o.seconds * 1e9 / shape.cells() / o.iterations : 0.0;
    std::printf("%-10s %7d | %10d %10.1f %12.0f", solver, threads, o.iterations, o.seconds, ns);
    // A ratio only where both sides reached their stopping rule.
    if (peer && o.ok() && peer->ok() && peer->seconds > 0.0)
        std::printf(" %10.2f", o.seconds / peer->seconds);
    else
        std::printf(" %10s", "-");
    if (!o.profile.empty()) std::printf(" %8.5f", o.depthMean);
    std::printf("  %s\n", o.note.c_str());
}

// Under the table: which side of a row failed and why, and simpleFoam's own
// stamps beside the benchmark's clock.
void printFailuresAndStamps(int threads, const Outcome& ours, const Outcome& peer) {
    if (!ours.failure.empty())
        std::printf("No ratio at %d thread(s): FLOXA3 failed: %s\n", threads, ours.failure.c_str());
    if (!peer.failure.empty())
        std::printf("No ratio at %d rank(s): simpleFoam %s%s\n", threads, peer.ran ? "failed: " : "",
                    peer.failure.c_str());
    if (peer.ownSeconds >= 0.0)
        std::printf("simpleFoam %d rank(s), end of its first iteration to the end of the stopping one: "
                    "ExecutionTime %.1f s, wall clock %.1f s\n",
                    threads, peer.ownSeconds, peer.wallSameSpan);
}

void printProfile(int threads, const Outcome& o) {
    if (o.profile.empty()) return;
    std::printf("FLOXA3 %d thread(s), velocity at x 150 m, y 20 m from the bed up:", threads);
    for (double u : o.profile) std::printf(" %.5f", u);
    std::printf("\n");
}

// Per phase of an inner iteration: ns per cell and outer iteration, and the
// phase's time over the time to move its bytes (phase_table.h) at the triad
// bandwidth of the same thread count, measured right after the run.
void printPhases(int threads, const Shape& shape, const Outcome& o) {
    if (!o.ran || o.iterations <= 0 || o.bytesPerSecond <= 0.0) return;
    std::printf("FLOXA3 %d thread(s), per phase in ns/cell/it (time over bytes at %.1f GB/s):", threads,
                o.bytesPerSecond * 1e-9);
    const double perCellIteration = 1e9 / static_cast<double>(shape.cells()) / o.iterations;
    for (int k = 0; k < PhaseCount; ++k) {
        const double ns = o.phase[k] * perCellIteration;
        const double boundNs = o.phaseBytes[k] / o.bytesPerSecond * 1e9;
        std::printf("%s %s %.0f (%.2fx)", k % 5 == 0 ? "\n " : ",", Phases[k].name, ns, boundNs > 0 ? ns / boundNs : 0.0);
    }
    std::printf("\n");
}

// The run of one side and thread count, `repeat` times: the run of the
// median time is the one reported (with its phases), as one run on a shared
// or virtual machine can be a quarter slower than the next. A run that fails
// is reported at once: it has no time to count.
template <class Run>
Outcome medianRun(int repeat, Run run) {
    std::vector<Outcome> runs;
    for (int r = 0; r < repeat; ++r) {
        runs.push_back(run());
        if (!runs.back().ok()) return runs.back();
    }
    std::sort(runs.begin(), runs.end(), [](const Outcome& a, const Outcome& b) { return a.seconds < b.seconds; });
    Outcome median = runs[(runs.size() - 1) / 2];
    if (runs.size() > 1) {
        char text[96];
        std::snprintf(text, sizeof text, "median of %zu runs (%.2f-%.2f s)", runs.size(), runs.front().seconds,
                      runs.back().seconds);
        median.note = median.note.empty() ? text : median.note + "; " + text;
    }
    return median;
}

// FLOXA3's speed-up on each thread count over one thread, where both ran to
// the stopping rule.
void printSpeedUps(const std::vector<int>& threads, const std::vector<Outcome>& ours) {
    const Outcome* one = nullptr;
    for (std::size_t k = 0; k < threads.size(); ++k)
        if (threads[k] == 1 && ours[k].ok()) one = &ours[k];
    if (!one) return;
    for (std::size_t k = 0; k < threads.size(); ++k)
        if (threads[k] > 1 && ours[k].ok() && ours[k].seconds > 0.0)
            std::printf("FLOXA3 %d threads against one: %.2f times as fast\n", threads[k],
                        one->seconds / ours[k].seconds);
}

// Busy processes beside the run, ended when the benchmark ends.
class CompetingLoad {
public:
    explicit CompetingLoad(int processes) {
        for (int k = 0; k < processes; ++k) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the benchmark
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) children_.push_back(pid);
        }
    }
    ~CompetingLoad() {
        for (pid_t pid : children_) kill(pid, SIGKILL);
        for (pid_t pid : children_) waitpid(pid, nullptr, 0);
    }
    CompetingLoad(const CompetingLoad&) = delete;
    CompetingLoad& operator=(const CompetingLoad&) = delete;

private:
    std::vector<pid_t> children_;
};

}  // namespace

int main(int argc, char** argv) {
    bool full = false, runtimeDefaults = false, withPeer = true;
    int load = 0;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--full") == 0) {
            full = true;
        } else if (std::strcmp(argv[a], "--runtime-defaults") == 0) {
            runtimeDefaults = true;
        } else if (std::strcmp(argv[a], "--floxa3-only") == 0) {
            withPeer = false;
        } else if (std::strcmp(argv[a], "--load") == 0 && a + 1 < argc && std::atoi(argv[a + 1]) >= 0) {
            load = std::atoi(argv[++a]);
        } else {
            std::fprintf(stderr, "usage: %s [--full] [--load N] [--runtime-defaults] [--floxa3-only]\n", argv[0]);
            return 1;
        }
    }
    if (!runtimeDefaults) settleThreadEnvironment(argv);
    setFatalExitHandler(reportFatalExit);
    Shape shape = full ? Shape{400, 80, 32} : Shape{200, 40, 12};
    if (const char* s = std::getenv("FLOXA3_PEER_SHAPE")) {
        const std::vector<int> v = parseList(s, {});
        if (v.size() == 3) shape = {v[0], v[1], v[2]};
    }
    const std::vector<int> threads = parseList(std::getenv("FLOXA3_PEER_THREADS"), {1, 8});
    const std::vector<int> repeats = parseList(std::getenv("FLOXA3_PEER_REPEAT"), {1});
    const int repeat = repeats.front();

    std::printf("Straight channel 200 m x 40 m x 1 m, Q 40 m3/s, ks 0.05 m, rigid lid: %d x %d x %d = %ld cells\n",
                shape.columnsI, shape.columnsJ, shape.levels, shape.cells());
    std::printf("FLOXA3 start and inflow (the peer's):\n%sFLOXA3 settings:\n%s", PeerStartAndInflow,
                settingsLines(2).c_str());
    if (settingsLines(1) != settingsLines(2))
        std::printf("FLOXA3 settings at first order:\n%s", settingsLines(1).c_str());
    const char* const waiting[] = {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "OMP_PROC_BIND", "OMP_PLACES"};
    std::printf("OpenMP runtime:");
    for (const char* name : waiting) std::printf(" %s=%s", name, std::getenv(name) ? std::getenv(name) : "(default)");
    std::printf("\nCompeting busy processes: %d\nRuns per side and thread count: %d (the median reported)\n", load, repeat);
    std::fflush(stdout);
    const CompetingLoad competing(load);
    const std::vector<int> orders = parseList(std::getenv("FLOXA3_PEER_ORDERS"), {2, 1});
    for (int order : orders) {
        if (order != 1 && order != 2) continue;
        std::vector<Outcome> ours, peers;
        for (int t : threads) {
            ours.push_back(medianRun(repeat, [&] { return runFloxa(shape, t, order); }));
            Outcome peer;
            peer.note = peer.failure = "not run (--floxa3-only)";
            peers.push_back(withPeer ? medianRun(repeat, [&] { return runPeer(shape, t, order); }) : peer);
        }
        if (order == 2)
            std::printf("\nSecond-order convection: FLOXA3 K 6 1 1 1 0 14 14, simpleFoam linearUpwind");
        else
            std::printf("\nFirst-order convection: FLOXA3 K 6 default (upwind), simpleFoam upwind");
        std::printf("\n%-10s %7s | %10s %10s %12s %10s %8s\n", "solver", "threads", "iterations", "seconds",
                    "ns/cell/it", "FLOXA3/peer", "U mean");
        for (std::size_t k = 0; k < threads.size(); ++k) {
            printRow("FLOXA3", threads[k], shape, ours[k], &peers[k]);
            printRow("simpleFoam", threads[k], shape, peers[k], nullptr);
        }
        printSpeedUps(threads, ours);
        for (std::size_t k = 0; k < threads.size(); ++k) printFailuresAndStamps(threads[k], ours[k], peers[k]);
        for (std::size_t k = 0; k < threads.size(); ++k) printProfile(threads[k], ours[k]);
        for (std::size_t k = 0; k < threads.size(); ++k) printPhases(threads[k], shape, ours[k]);
        std::fflush(stdout);
    }
    return 0;
}
