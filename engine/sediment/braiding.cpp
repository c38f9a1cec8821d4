// The braiding index: how many separate active channels cross the river.
//
// Every cross-section of block 1 is scanned across; runs of neighbouring
// columns whose bed shear, depth or cell existence passes a threshold count
// as channels when they are long enough. The averages per cross-section, the
// sinuosity of the thalweg and the share of cross-sections with active banks
// go to "braided", the thalweg itself optionally to "thalweg". A sudden drop
// of the index is logged; a collapse halts the run.
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/sediment/sediment.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// Values kept for the whole sediment run.
struct BraidingState {
    double previousActive1 = 0.0;
    std::array<double, 3> periodSums{};
};
BraidingState state;

enum Indicator { Total, Active1, Active2, Active3, CellExists, Depth, IndicatorCount };

int lowestCell(int i, int j) {
    if (i < 0 || i > G1 + 1 || j < 0 || j > G1_2 + 1) return 0;
    const int c = static_cast<int>(zval[i][j][0]);
    return c > 0 && c <= NoCells ? c : 0;
}

double shearOf(int c) { return c > 0 ? 300.0 * Ckinen[c] : 0.0; }

double depthAt(int i, int j) {
    if (i < 0 || i > G1 + 1 || j < 0 || j > G1_2 + 1) return 0.0;
    return zval[i][j][znumber] - zval[i][j][1];
}

// The thalweg's y, moved to the vertex of the parabola through the centre
// levels of the cell and its two side neighbours. Without both neighbours
// the cell's own y stays.
double correctedY(int c) {
    const int north = Ccelln[c], south = Ccells[c];
    if (north <= 0 || south <= 0) return Cy[c];
    const double zN = Cz[north], zS = Cz[south];
    return Cy[c] - (zN - zS) / (zS + zN - 2.0 * Cz[c] + 1e-10) * Cjdist[c];
}

}  // namespace

void resetBraidingIndex() { state = BraidingState{}; }

void braidingIndex() {
    if (NoBlocks < 1 || !zval || NoCells <= 0) return;
    const GridBlock& block = Blocks[1];
    const double thresholds[4] = {F368_2, F368_3, F368_4, F368_5};
    const int shortest = F368_6;
    const double now = stimet();

    // A file that cannot be written is reported and counted as lost output;
    // the index is still computed.
    CheckedAppend braidedFile("braided");
    std::FILE* braided = braidedFile.getOrDiscard();
    std::unique_ptr<CheckedAppend> thalwegFile;
    std::FILE* thalweg = nullptr;
    if (F378 > 0) {
        thalwegFile = std::make_unique<CheckedAppend>("thalweg");
        thalweg = thalwegFile->getOrDiscard();
        std::fprintf(thalweg, "\n\nTime %lf sec.\n", now);
    }

    std::array<int, IndicatorCount> runs{};
    int sections = 0, activeBanks = 0;
    int previousThalweg = 0, thalwegCell = 0;
    double thalwegLength = 0.0, straightLength = 0.0;
    for (int i = F368; i <= block.ilast; ++i) {
        ++sections;
        std::array<int, IndicatorCount> length{};
        int lowest = 0;
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int e = lowestCell(i, j);
            const double tau = shearOf(e);
            const double depth = depthAt(i, j) + depthAt(i - 1, j) + depthAt(i, j - 1) + depthAt(i - 1, j - 1);
            const bool on[IndicatorCount] = {tau > thresholds[0], tau > thresholds[1], tau > thresholds[2],
                                             tau > thresholds[3], e > 0, depth > 0.0};
            for (int x = 0; x < IndicatorCount; ++x) {
                if (on[x]) {
                    ++length[x];
                    if (j == block.jlast && length[x] >= shortest) ++runs[x];
                    continue;
                }
                // An active run holds over columns that still move sediment.
                if (x >= Active1 && x <= Active3 && tau > thresholds[0]) continue;
                if (length[x] >= shortest) ++runs[x];
                length[x] = 0;
            }
            if (e > 0 && (lowest == 0 || Cz[e] - Ckdist[e] < Cz[lowest] - Ckdist[lowest])) lowest = e;
        }
        if (shearOf(lowestCell(i, block.jfirst)) > 0.01 || shearOf(lowestCell(i, block.jlast)) > 0.01) ++activeBanks;

        // A section without cells keeps the thalweg of the one before it.
        if (lowest > 0) thalwegCell = lowest;
        if (thalwegCell > 0 && previousThalweg > 0) {
            thalwegLength += std::hypot(Cx[thalwegCell] - Cx[previousThalweg], Cy[thalwegCell] - Cy[previousThalweg]);
            straightLength += Cidist[thalwegCell] + Cidist[previousThalweg];
        }
        previousThalweg = thalwegCell;
        if (thalweg && thalwegCell > 0)
            std::fprintf(thalweg, "%lf %lf %lf\n", Cx[thalwegCell], correctedY(thalwegCell),
                         Cz[thalwegCell] - Ckdist[thalwegCell]);
    }

    const double n = sections;
    auto index = [&](int x) { return sections > 0 ? runs[x] / n : 0.0; };
    const double active1 = index(Active1);
    const double total = index(Total);
    std::fprintf(braided, "%lf %lf %lf %lf %lf %lf %lf %lf %lf\n", now, active1, index(Active2), index(Active3), total,
                 index(CellExists), index(Depth), thalwegLength / (straightLength + 1e-20),
                 activeBanks / (n + 1e-20));

    if (active1 < 0.3 * state.previousActive1) {
        const int jm = block.jlast / 2;
        zlog("Drop in BI index, %lf -> %lf, wl downstream %lf, wl upstream %lf\n\n", state.previousActive1, active1,
             zval[block.ilast][jm][znumber], zval[block.ifirst][jm][znumber]);
    }
    state.previousActive1 = active1;

    state.periodSums[now < 252000.0 ? 0 : now < 504000.0 ? 1 : 2] += active1;
    if (now > 755999.0 && now < 756001.0) {
        const double calls = 2520.0 / F17;
        for (double& sum : state.periodSums) sum /= calls;
        std::fprintf(braided, "Averaged BI: %lf %lf %lf\n", state.periodSums[0], state.periodSums[1],
                     state.periodSums[2]);
    }
    braidedFile.finish();
    if (thalwegFile) thalwegFile->finish();

    // A collapsed index means the flow left the channels: the run stops
    // there. With windows the halt holds until released; the loop then writes
    // the results and returns.
    if (Iter > 10 && sections > 0 && total < 0.1) {
        haltPoint(111, "PauseFlag = 111, BI problem");
        ErrorBreak = 1;
    }
}
