// The multilevel driver: the fine grid and F 152 - 1 coarser levels (one cell
// per water column, then four cells of the level below per cell), each cycle
// solving every level with WaterSolve from the coarsest down and carrying the
// change of a coarse solution down to the next finer level before that level
// is solved.
//
// The correction a coarse level hands down is the change of its solution in
// the cycle (what the next coarser level handed it and its own solve), not
// its solution less the mean of the finer cells: from the second cycle on a
// coarse level starts from its own solution, a discretisation of its own,
// and the difference from the finer mean moved a converged fine solution in
// every cycle (on a channel the friction slope came out 1.9 % off that of
// the fine grid alone). On the first cycle after the restriction the two are
// the same.
//
// A bad stop of any level (divergence, continuity) ends the cycle and the
// call with ErrorBreak 1: the next WaterSolve would clear it and the
// diverged level would pass for a success.
#include <algorithm>
#include <cstdio>
#include <string>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/flow/water_solve_multilevel.h"

#include "engine/flow/flow.h"
#include "engine/grid/multilevel_blocks.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/discharge_boundary_state.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }

int levelBlock(int level) { return NoBlocks + level - F152; }

double** carried() {
    static double* fields[6];
    fields[0] = Cxvel;
    fields[1] = Cyvel;
    fields[2] = Czvel;
    fields[3] = Pres;
    fields[4] = Ckinen;
    fields[5] = Cepsilon;
    return fields;
}

// The fine cells a level-2 cell covers (its water column) or the four
// children of a cell of level 3 or higher.
template <class Visit>
void children(int level, int c, Visit&& visit) {
    if (level == 2) {
        for (int f = CoarseCells[c][1], n = 0; isCell(f) && n < NoCells; f = Ccellt[f], ++n) visit(f);
        return;
    }
    for (int k = 1; k <= 4; ++k)
        if (CoarseCells[c][k] > 0) visit(CoarseCells[c][k]);
}

double childMean(int level, int c, const double* v) {
    double sum = 0.0;
    int count = 0;
    children(level, c, [&](int f) {
        sum += v[f];
        ++count;
    });
    if (level == 2) return count > 0 ? sum / count : 0.0;
    return 0.25 * sum;
}

void setLevel(int level) {
    const GridBlock& block = Blocks[levelBlock(level)];
    CurrentLevel = level;
    EditBlock = levelBlock(level);
    FirstCell = block.cellstart;
    LastCell = block.cellend;
    FirstSurface = block.firstsurface;
    LastSurface = block.lastsurface;
    if (level == 1) FirstCell = FirstSurface = 1;
}

// The level blocks after the grid's blocks; false, with the run stopped,
// when they could not be built.
bool levelBlocksReady() {
    if (F152 > 1 && Blocks[NoBlocks].noColumns == 0) {
        buildMultilevelBlocks();
        MetricDone = 0;  // the coarse cells need their metrics too
    }
    if (F152 > 1 && (NoBlocks < F152 || !CoarseCells)) {
        zlog("Error: the %d levels of F 152 could not be built\n\n", F152);
        setStatusText(" The multilevel blocks could not be built ");
        ErrorBreak = 1;
        return false;
    }
    return true;
}

// Whether the fine level, converged in this cycle, ends with the velocities
// of the cycle before to within 1e-4 of the largest speed; `last` keeps the
// converged fine velocities of the previous cycle (cleared when it did not
// converge).
bool fineFlowSettled(bool converged, std::vector<double>& last) {
    const GridBlock& fine = Blocks[levelBlock(1)];
    const int n = fine.cellend;
    if (!converged || n < 1) {
        last.clear();
        return false;
    }
    std::vector<double> now;
    now.reserve(3 * static_cast<std::size_t>(n));
    for (const double* v : {Cxvel, Cyvel, Czvel}) now.insert(now.end(), v + 1, v + n + 1);
    bool settled = last.size() == now.size();
    double largest = 0.0, change = 0.0;
    for (std::size_t k = 0; k < now.size(); ++k) {
        largest = std::max(largest, std::fabs(now[k]));
        if (settled) change = std::max(change, std::fabs(now[k] - last[k]));
    }
    settled = settled && change <= 1e-4 * largest;
    last = std::move(now);
    return settled;
}

}  // namespace

void restrictLevel(int level) {
    const GridBlock& block = Blocks[levelBlock(level)];
    double** v = carried();
    for (int n = 0; n < 6; ++n) {
        if (!v[n]) continue;
        for (int c = block.cellstart; c <= block.cellend; ++c) v[n][c] = childMean(level, c, v[n]);
    }
}

LevelStart levelStart(int level) {
    const GridBlock& block = Blocks[levelBlock(level)];
    LevelStart start;
    start.first = block.cellstart;
    double** v = carried();
    for (int n = 0; n < 6; ++n)
        if (v[n] && block.cellend >= block.cellstart)
            start.values[n].assign(v[n] + block.cellstart, v[n] + block.cellend + 1);
    return start;
}

void prolongLevel(int level, const LevelStart& start) {
    const GridBlock& block = Blocks[levelBlock(level)];
    double** v = carried();
    for (int n = 0; n < 6; ++n) {
        if (!v[n]) continue;
        const std::vector<double>& before = start.values[n];
        for (int c = block.cellstart; c <= block.cellend; ++c) {
            const long at = static_cast<long>(c) - start.first;
            double d = 0.0;
            if (before.empty())
                d = v[n][c] - childMean(level, c, v[n]);
            else if (at >= 0 && at < static_cast<long>(before.size()))
                d = v[n][c] - before[static_cast<std::size_t>(at)];
            else
                continue;
            children(level, c, [&](int f) {
                v[n][f] += d;
                if (n == 4) v[n][f] = std::max(v[n][f], F138);
                if (n == 5) v[n][f] = std::max(v[n][f], 1e-15);
            });
        }
    }
}

int watersolve_multilevel() {
    ErrorBreak = 0;
    if (F152 < 1 || NoBlocks < 1 || NoCells < 1) {
        zlog("Error: the multilevel water flow needs a grid and F 152 levels\n\n");
        setStatusText(" No grid for the multilevel water flow ");
        ErrorBreak = 1;
        return 0;
    }
    if (!levelBlocksReady()) return 0;
    if (FlowInitialised == 1)
        for (int level = 2; level <= F152; ++level) {
            setLevel(level);
            restrictLevel(level);
        }
    const int cycles = FlagTSC > 0 ? 20 : iterGlobalMax;
    std::vector<double> lastFine;
    for (int s = 1; s <= cycles; ++s) {
        if (FlagTSC == 0) Iter = s;
        // Taken before a coarser level's correction reaches them, so that
        // what a level hands down holds what it received too. Not in the
        // first cycle of a fresh start: the first solve sets the start
        // fields of every level, the same in each cell, so that the coarse
        // cells start from the mean of the finer ones.
        // A free-surface step of the fine level generates the grid again,
        // without the level blocks: they are built anew on the new grid and
        // start from its flow.
        if (F152 > 1 && Blocks[NoBlocks].noColumns == 0) {
            // A free surface generates the grid again inside a level's solve, which
    // takes the level blocks with it, and moves with the cycle count rather
    // than with the flow: the levels compute under a rigid lid only.
    if (F36 != 0) {
        zlog("Error: the multilevel water flow (F 152 = %d) computes under a rigid lid: it cannot follow the free "
             "surface of F 36 = %d. Use F 36 0 with F 152, or leave F 152 out for the free surface\n\n",
             F152, F36);
        setStatusText(" Error for F 152 with F 36 in control ");
        ErrorBreak = 1;
        return 0;
    }
    if (!levelBlocksReady()) return 0;
            for (int level = 2; level <= F152; ++level) {
                setLevel(level);
                restrictLevel(level);
            }
        }
        std::vector<LevelStart> start(static_cast<std::size_t>(F152) + 1);
        if (FlowInitialised == 1)
            for (int level = 2; level <= F152; ++level) start[level] = levelStart(level);
        for (int level = F152; level >= 1; --level) {
            setLevel(level);
            clearConvergenceRecord();
            WaterSolve();
            if (ErrorBreak == 1) {
                setLevel(1);
                return 0;
            }
            if (level >= 2) prolongLevel(level, start[level]);
        }
        // The fine grid converged to the flow of the cycle before: the cycles
        // have nothing left to do.
        if (FlagTSC == 0 && fineFlowSettled(convergedOuterIteration() > 0, lastFine)) {
            zlog("Multilevel water flow converged in cycle %d\n", s);
            break;
        }
    }
    setLevel(1);
    return 0;
}

std::string freeSurfaceRefusal() {
    char text[400] = "";
    // A free surface generates the grid again inside a level's solve, which
    // takes the level blocks with it, and moves with the cycle count rather
    // than with the flow: the multilevel driver computes under a rigid lid.
    if (F328 != 1 && F170 <= 0 && F152 > 0 && F36 != 0)
        std::snprintf(text, sizeof text,
                      "Error: the multilevel water flow (F 152 = %d) computes under a rigid lid: it cannot follow the "
                      "free surface of F 36 = %d. Use F 36 0 with F 152, or leave F 152 out for the free surface\n\n",
                      F152, F36);
    // Neither depth-averaged driver moves the water surface: a free surface
    // asked for with them would silently stay where it started.
    else if (F328 != 1 && F170 <= 0 && F152 == 0 && (Hydrostatic == 1 || Hydrostatic == 3) && F36 != 0)
        std::snprintf(text, sizeof text,
                      "Error: the depth-averaged water flow (F 68 = %d) computes under the water surface it starts "
                      "from and cannot follow the free surface of F 36 = %d. Use F 36 0 with F 68 %d, or leave F 68 "
                      "out for the free surface\n\n",
                      Hydrostatic, F36, Hydrostatic);
    return text;
}
