// Optional steps of the sediment time loop: the time step from the discharge,
// the rescaling of the i-line fluxes of block 1 to the inflow, the move of the
// bed change of columns that have grown too high, and the history layers of
// bed change and secondary-current angle that the result views show.
#include <algorithm>
#include <cmath>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/sediment_loop_steps.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "engine/state/water_flow.h"

namespace {

bool isCellNumber(int c) { return c > 0 && c <= NoCells; }

int bottomCellOf(int i, int j) { return static_cast<int>(zval[i][j][0]); }

bool insidePlane(int i, int j) { return i >= 0 && j >= 0 && i <= G1 + 1 && j <= G1_2 + 1; }

double cornerMean(const double* const* plane, int i, int j) {
    return 0.25 * (plane[i - 1][j - 1] + plane[i][j - 1] + plane[i][j] + plane[i - 1][j]);
}

double cornerBedMean(int i, int j) {
    return 0.25 * (zval[i - 1][j - 1][1] + zval[i][j - 1][1] + zval[i][j][1] + zval[i - 1][j][1]);
}

// The top of the bed layers of column (i, j) with bed column b.
double layerSurface(int i, int j, int b) {
    double k = cornerMean(koominLevel[3], i, j);
    for (int l = 0; l <= BlayerTop[b]; ++l) k += BSedDistrib[l][0][b];
    return k;
}

double activeLayerLength() {
    if (F106 > 0.0) return F106;
    double a = 0.0;
    for (int s = 1; s <= F79_2 && s < SizeSlots; ++s) a = std::max(a, S_3[s]);
    return a;
}

}  // namespace

void timeStepFromDischarge() {
    // The discharge is that of the last flow solve; the first step of a run
    // has had none yet and takes the inflow the groups give at its start, so
    // that every step (the first of a restart too) has the step of the formula.
    if (Discharge <= 1e-10) setGroupDischargesAt(stimet());
    // Without a discharge the formula has no value: the step keeps its time
    // step rather than take an infinite or zero one.
    if (Discharge <= 1e-10) {
        zlogOnce("time step from discharge",
                 "No discharge for the time step of F 350: the time step stays %g s\n", F17);
        return;
    }
    F17 = std::max(F350 * std::pow(1000.0 * F350_3 / Discharge, F350_4), F350_2);
}

void scaleLineFluxes() {
    if (NoBlocks < 1 || !zval || !Fflux) return;
    const GridBlock& block = Blocks[1];
    const double q = GroupDischarge[1];
    for (int i = block.ifirst; i <= block.ilast; ++i) {
        double sum = 0.0;
        bool anyFlux = false;
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int c = bottomCellOf(i, j); isCellNumber(c); c = Ccellt[c]) {
                sum += Fflux[Csurfe[c]];
                anyFlux = anyFlux || Fflux[Csurfe[c]] != 0.0;
            }
        // Opposite flows that nearly cancel would scale the line by orders of
        // magnitude: such a line keeps its fluxes.
        if (std::fabs(sum) < 1e-6 * std::fabs(q)) {
            if (anyFlux)
                zlogOnce("line flux rescaling",
                         "The fluxes of grid line i = %d of block 1 nearly cancel; the line is not rescaled to "
                         "the discharge\n",
                         i);
            continue;
        }
        const double factor = q / (sum + 1e-20);
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int c = bottomCellOf(i, j); isCellNumber(c); c = Ccellt[c])
                if (Csurfe[c] > 0) Fflux[Csurfe[c]] *= factor;
    }
}

void moveExcessBedChange() {
    if (NoBlocks < 1 || !pointbed || !koominLevel || !BSedDistrib || !BlayerTop || !Bedmove || !Bcell) return;
    const double a = activeLayerLength();
    const GridBlock& block = Blocks[1];
    struct Side {
        int di, dj;
        int* const* toward;
    };
    const Side sides[] = {{-1, 0, &Ccellw}, {0, -1, &Ccells}, {1, 0, &Ccelle}, {0, 1, &Ccelln}};
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int b = pointbed[i][j];
            if (b <= 0 || b > NoBedCells || !isCellNumber(Bcell[b])) continue;
            if (!(layerSurface(i, j, b) > 2.0 * a + cornerBedMean(i, j) && Bedmove[b] > 0.0)) continue;
            double lowest = 10000.0;
            int chosen = 0;
            for (const Side& side : sides) {
                const int ni = i + side.di, nj = j + side.dj;
                if (!insidePlane(ni, nj) || ni < 1 || nj < 1) continue;
                const int n = pointbed[ni][nj];
                const int nc = (*side.toward)[Bcell[b]];
                if (n <= 0 || n > NoBedCells || !isCellNumber(nc)) continue;
                const double height = layerSurface(ni, nj, n) - (Cz[nc] - Ckdist[nc]);
                if (height < lowest) lowest = height, chosen = n;
            }
            if (chosen == 0 || !(F414 == 2 || std::fabs(lowest) > 2.0 * a)) continue;
            if (Bbedchange)
                for (int s = 1; s <= F79_2; ++s) {
                    Bbedchange[s][chosen] += Bbedchange[s][b];
                    Bbedchange[s][b] = 0.0;
                }
            Bedmove[chosen] += Bedmove[b];
            Bedmove[b] = 0.0;
        }
}

void updateBedHistory() {
    if (!koominLevel || koominLevelLayers < 7 || !pointbed || !Bedmove) return;
    const double w = F404_2;
    if (LevelHistoryFlag == 0) {
        for (int k = 1; k <= NoBlocks; ++k) {
            if (Blocks[k].sedimentActive <= 0) continue;
            for (int i = Blocks[k].ifirst; i <= Blocks[k].ilast; ++i)
                for (int j = Blocks[k].jfirst; j <= Blocks[k].jlast; ++j) koominLevel[5][i][j] = koominLevel[6][i][j] = 0.0;
        }
        LevelHistoryFlag = 1;
    }
    for (int k = 1; k <= NoBlocks; ++k) {
        if (Blocks[k].sedimentActive <= 0) continue;
        for (int i = Blocks[k].ifirst; i <= Blocks[k].ilast; ++i)
            for (int j = Blocks[k].jfirst; j <= Blocks[k].jlast; ++j) {
                const int b = pointbed[i][j];
                if (b <= 0 || b > NoBedCells) continue;
                double& change = koominLevel[5][i][j];
                change = F404 == 5 ? change + Bedmove[b] : Bedmove[b] * w + change * (1.0 - w);
                const int cb = Bcell ? Bcell[b] : 0;
                if (!isCellNumber(cb)) continue;
                int ct = cb;
                while (isCellNumber(Ccellt[ct])) ct = Ccellt[ct];
                double g = 0.0;
                if (ct != cb) {
                    const double ub = Cxvel[cb], vb = Cyvel[cb], ut = Cxvel[ct], vt = Cyvel[ct];
                    const double s =
                        (ub * vt - ut * vb) / std::sqrt((ub * ub + vb * vb) * (ut * ut + vt * vt) + 1e-20);
                    // Rounding can put the ratio of parallel vectors just past 1.
                    g = std::asin(std::clamp(s, -1.0, 1.0)) * 180.0 / M_PI;
                }
                koominLevel[6][i][j] = g * w + koominLevel[6][i][j] * (1.0 - w);
            }
    }
}
