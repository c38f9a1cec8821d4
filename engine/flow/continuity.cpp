// The continuity defect: the source of the pressure-correction equation.
#include <omp.h>

#include <algorithm>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/pressure_correction.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timei_arrays.h"
#include "engine/state/water_flow.h"

namespace {

// Faces are numbered from 1, and index 0 means the cell has no face on that side, which then
// carries nothing.
double faceFlux(const int* faces, int c) { return faces[c] > 0 ? Fflux[faces[c]] : 0.0; }

// The source is minus the net outflow: fluxes count as leaving through the e, n and t faces and as
// entering through the w, s and b faces. With 5 entering at the west and 3 leaving at the east,
// the source is -(3 - 5) = 2, so a positive source is water gained. It is assigned, not added, so
// every other term has to come after it.
void balance(int from, int to) {
    for (int c = from; c <= to; ++c)
        Csource[c] = -(faceFlux(Csurfe, c) - faceFlux(Csurfw, c) + faceFlux(Csurfn, c) - faceFlux(Csurfs, c) +
                       faceFlux(Csurft, c) - faceFlux(Csurfb, c));
}

// Each cell writes only its own source, so the cells are spread over the
// F 206 threads with the serial bits; on eight threads the balance was the
// largest serial part of the pressure correction's assembly.
void fluxBalance() {
    const int first = FirstCell, last = LastCell;
    const int threads = omp_in_parallel() ? 1 : std::max(1, parallelChunks());
    // Too few cells to give each thread one, or a call from inside a parallel region, is done by
    // the calling thread alone.
    if (threads <= 1 || last - first + 1 < threads) {
        balance(first, last);
        return;
    }
#pragma omp parallel num_threads(threads)
    {
        const IndexRange mine = teamChunk(first, last, omp_get_num_threads(), omp_get_thread_num());
        balance(mine.first, mine.last);
    }
}

// Climbs from the given cell through the upper neighbours until the link is 0. A negative value
// adds to the sources.
void subtractOverColumn(int bottom, double value) {
    for (int k = bottom; k > 0; k = Ccellt[k]) Csource[k] -= value;
}

void columnStorage() {
    if (F271 <= 0 || Blevel == nullptr) return;
    // The longer of the time step and the span between the last two surface updates is used, so
    // that equal update times still leave the time step as divisor.
    const double interval = std::max(F17, LastSurfaceUpdateTime - PreviousSurfaceUpdateTime);
    for (int b = 1; b <= NoBedCells; ++b) {
        if (Bcell[b] < 1 || Bnocells[b] < 1) continue;
        // Spreads the column's water evenly over its cells as a mass rate: a Blevel of 0.01 on an
        // area of 2 with 4 cells and an interval of 10 takes 0.01 * 1000 * 2 / (4 * 10) = 0.5 from
        // each.
        const double s = Blevel[b] * 1000.0 * Barea[b] / (Bnocells[b] * interval + 1e-30);
        subtractOverColumn(Bcell[b], s);
    }
}

// Level change of the grid points at the last surface update.
double levelChange(int i, int j) { return koominLevel != nullptr ? koominLevel[4][i][j] : 0.0; }

void levelChangeOutflow() {
    // A steady run stores no water: its level changes are steps towards the
    // steady surface, which over a step of 1e-20 s would be a flood.
    if (F36 <= 0 || F287 != 7 || zval == nullptr || !(F17 > 1e-8)) return;
    for (int h = 1; h <= NoBlocks; ++h) {
        const GridBlock& blk = Blocks[h];
        if (blk.noColumns != 0 || G26_2[h] != 1) continue;
        // The lower bound of 1 keeps the corner indices i - 1 and j - 1 below from going under 0.
        for (int i = std::max(1, blk.ifirst - 1); i <= blk.ilast; ++i) {
            for (int j = std::max(1, blk.jfirst - 1); j <= blk.jlast; ++j) {
                const int c = static_cast<int>(zval[i][j][0]);
                if (c < 1) continue;
                const int bed = Cbedcell[c];
                const int n = bed > 0 ? Bnocells[bed] : 0;
                if (n < 1) continue;
                // The factor 250 is 1000 / 4: the density of water times the mean of the four
                // corner changes. Corners that all rise by 0.01 on an area of 2, with F 105 at 1,
                // a step of 10 and 4 cells, give 0.04 * 250 * 2 / 10 / 4 = 0.5 per cell. A falling
                // level gives a negative value, which releases water into the column.
                const double x = (levelChange(i, j) + levelChange(i - 1, j) + levelChange(i, j - 1) +
                                  levelChange(i - 1, j - 1)) *
                                 250.0 * Barea[bed] / (F105 * F17 + 1e-30) / n;
                subtractOverColumn(c, x);
            }
        }
    }
}

bool groupHasFaces(int g) { return DischargeGroups[g].surfno > 0; }

// Sets GroupDischarge from the series or the group records; returns the
// downstream level of the series (0 without one).
double currentGroupDischarges() {
    int row = 0;
    double w = 0.0;
    if (TimeSeriesOn && timeiInterpolation(stimet(), row, w)) {
        for (int g = 1; g <= 9; ++g) {
            // Groups 1 and 2 follow the series even without faces; a higher group without faces
            // keeps the GroupDischarge it had.
            if (!groupHasFaces(g) && g > 2) continue;
            GroupDischarge[g] = 1000.0 * (w * TimeiDischarge[row - 1][g] + (1.0 - w) * TimeiDischarge[row][g]);
        }
        Discharge = GroupDischarge[1];
        return w * TimeiLevel2[row - 1] + (1.0 - w) * TimeiLevel2[row];
    }
    for (int g = 1; g <= 9; ++g) GroupDischarge[g] = DischargeGroups[g].discharge;
    Discharge = GroupDischarge[1];
    return 0.0;
}

// Groups of nonzero type count as positive and groups of type 0 as negative, so 50 in and 30 out
// leave 20. It has to run after applyOutflowDischarges, to see the discharges finally in force.
void netGroupDischarge() {
    NetGroupDischarge = 0.0;
    if (F308 != 0) return;
    for (int g = 1; g <= 9; ++g) {
        if (!groupHasFaces(g) || GroupDischarge[g] <= 1e-8) continue;
        NetGroupDischarge += DischargeGroups[g].type != 0 ? GroupDischarge[g] : -GroupDischarge[g];
    }
}

// The first cell of the range stands for the whole range.
bool depthAveragedRange() { return C2Dcell != nullptr && FirstCell >= 1 && C2Dcell[FirstCell] == 1; }

// Empties the columns before the group sources are added, so that carryColumnsToDepthAveraged
// moves only what was added in between. Both functions must select the same blocks.
void clearColumnBlocks() {
    for (int h = 1; h <= NoBlocks - 1; ++h) {
        const GridBlock& blk = Blocks[h];
        if (blk.level != 0 || blk.auxKind != 0) continue;
        for (int c = blk.cellstart; c <= blk.cellend; ++c) Csource[c] = 0.0;
    }
}

// Sums each column from its top cell down and adds the sum to the next depth-averaged cell. The
// pairing is by order alone: the n-th top cell met goes to cell FirstCell + n - 1, so both must be
// numbered in the same order.
void carryColumnsToDepthAveraged() {
    int k = FirstCell;
    for (int h = 1; h <= NoBlocks - 1; ++h) {
        const GridBlock& blk = Blocks[h];
        if (blk.level != 0 || blk.auxKind != 0) continue;
        for (int c = blk.cellstart; c <= blk.cellend; ++c) {
            if (Ccellt[c] != 0) continue;
            double sum = 0.0;
            for (int x = c; x > 0; x = Ccellb[x]) sum += Csource[x];
            if (k >= 1 && k <= NoCells) Csource[k] += sum;
            ++k;
        }
    }
}

void outflowPressure() {
    if (F181 <= 0 || (F234 != 1 && F234 != 2)) return;
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& grp = DischargeGroups[g];
        if (grp.type != 0 || grp.surfno < 1) continue;
        for (int s = 0; s < grp.surfno; ++s) {
            const int f = grp.surf[s];
            const int c = groupFaceCell(f);
            if (c < 1) continue;
            // With no source left, the cell's own defect no longer drives its pressure correction.
            Csource[c] = 0.0;
            if (F234 == 1) {
                double above = 0.0;
                for (int k = Ccellt[c]; k > 0; k = Ccellt[k]) above += Ckdist[k];
                // Hydrostatic pressure at the cell centre, with Ckdist as half the cell height:
                // the cell itself counts once and each cell above twice. A cell of 0.1 under one
                // of 0.2 gets 9810 * (0.1 + 2 * 0.2) = 4905.
                Pres[c] = 9.81 * 1000.0 * (Ckdist[c] + 2.0 * above);
            }
        }
    }
}

void limitDefect() {
    if (F373 < 2) return;
    const double bound = 0.01 * F373;
    for (int c = FirstCell; c <= LastCell; ++c) Csource[c] = std::clamp(Csource[c], -bound, bound);
}

}  // namespace

// Returns the later row of the pair around t and the weight of the earlier one. For times 0, 10,
// 20 and t = 12, row is 2 and weight (20 - 12) / 10 = 0.8, so callers take 0.8 of row 1 and 0.2 of
// row 2. Past the last time the weight is 0, which holds the last row. Fewer than two rows return
// false and leave both outputs untouched.
bool timeiInterpolation(double t, int& row, double& weight) {
    if (TimeiTimes == nullptr || TimeiCount < 2) return false;
    int j = 1;
    while (j < TimeiCount - 1 && !(TimeiTimes[j] > t)) ++j;
    row = j;
    weight = std::max(0.0, TimeiTimes[j] - t) / (TimeiTimes[j] - TimeiTimes[j - 1] + 1e-20);
    return true;
}

// Gives the same level as currentGroupDischarges without touching the group discharges.
double seriesDownstreamLevel() {
    int row = 0;
    double w = 0.0;
    if (!(TimeSeriesOn && timeiInterpolation(stimet(), row, w))) return 0.0;
    return w * TimeiLevel2[row - 1] + (1.0 - w) * TimeiLevel2[row];
}

// Serial balance over a range the caller chooses; the storage, group and limiting terms come only
// with finishContinuityDefect.
void continuityFluxBalance(int firstCell, int lastCell) { balance(firstCell, lastCell); }

void computeContinuityDefect() {
    fluxBalance();
    finishContinuityDefect();
}

// Works on the flux balance already in Csource, so calling it twice on one balance would subtract
// the storage terms twice. The limit comes last so that it bounds the sum of all terms.
void finishContinuityDefect() {
    columnStorage();
    levelChangeOutflow();
    const double downstreamLevel = currentGroupDischarges();
    // The outflows the momentum equations saw: the carried outflow and the
    // F 287 modes, which the reset above would otherwise undo.
    applyOutflowDischarges();
    netGroupDischarge();
    const bool depthAveraged = depthAveragedRange();
    if (depthAveraged) clearColumnBlocks();
    addDischargeGroupSources(downstreamLevel);
    if (depthAveraged) carryColumnsToDepthAveraged();
    outflowPressure();
    limitDefect();
}
