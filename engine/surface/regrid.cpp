// After every change of the water levels: the level keeping, the new grid
// between the bed and the new surface with the solution carried over, the
// requests for the flow driver, and the surface trace file "zidido-t".
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/state/surface_state.h"
#include "engine/flow/kernels/surface_fluxes.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/setup/result_check.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/solver.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/flow_field.h"
#include "engine/state/run_state.h"
#include "engine/state/surface_state.h"
#include "engine/state/water_flow.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

namespace {

OncePerLog traceWarned;  // in the log of each run

void copyCells(double* to, const double* from) {
    if (!to || !from) return;
    for (int c = FirstCell < 1 ? 1 : FirstCell; c <= LastCell && c <= NoCells; ++c) to[c] = from[c];
}

void clampBlockOneLevels() {
    if (NoBlocks < 1 || !zval) return;
    const double low = F381, high = F381_2 < F381 ? F381 : F381_2;
    const PointRange r = pointRange(Blocks[1]);
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j) {
            double& z = zval[i][j][znumber];
            if (z < low) z = low;
            if (z > high) z = high;
        }
}

// A steady run keeps no previous-step arrays, yet the new grid numbers its
// cells anew wherever a column gains or loses cells: without a copy of the
// old solution the flow would stay at the old numbers and land in the wrong
// cells. For the time of the regeneration these buffers stand in as the old
// arrays, so the transfer carries the flow over exactly as in a transient run.
// The transfer moves the inverse momentum diagonals too and does nothing at
// all while any old array is missing, so a run without them gets one here
// holding the present diagonals.
struct SteadyTransfer {
    std::vector<double> u, v, w, p, k, e, inverse;
    bool active = false, inverseActive = false;

    void begin() {
        if (MaxCeller < 1) return;
        if (!Cxvel_old) {
            for (std::vector<double>* a : {&u, &v, &w, &p, &k, &e})
                if (a->size() != static_cast<std::size_t>(MaxCeller)) a->assign(MaxCeller, 0.0);
            Cxvel_old = u.data();
            Cyvel_old = v.data();
            Czvel_old = w.data();
            Pres_old = p.data();
            Ckinen_old = k.data();
            Cepsilon_old = e.data();
            active = true;
        }
        if (!CinvAp_old) {
            inverse.assign(MaxCeller, 0.0);
            if (CinvAp)
                for (int c = 1; c <= NoCells && c < MaxCeller; ++c) inverse[c] = CinvAp[c];
            CinvAp_old = inverse.data();
            inverseActive = true;
        }
    }
    void end() {
        if (active) Cxvel_old = Cyvel_old = Czvel_old = Pres_old = Ckinen_old = Cepsilon_old = nullptr;
        if (inverseActive) CinvAp_old = nullptr;
        active = inverseActive = false;
    }
};
SteadyTransfer steadyTransfer;

bool regenerateGrid() {
    // The transfer places the old values by the old cell levels: they must be
    // those of the grid being replaced, also on the first regeneration.
    makeBedColumnArrays();
    for (int c = 1; c <= NoCells; ++c) {
        if (Cz_old && Cz) Cz_old[c] = Cz[c];
        if (Ckdist_old && Ckdist) Ckdist_old[c] = Ckdist[c];
    }
    if (Unstructure() < 0) return false;
    if (metric() == MetricStopped) return false;
    BedMake();
    return true;
}

// The cell above and below every cell: the same lists before and after a
// regeneration mean every cell kept its number and its column.
std::vector<int> cellColumns() {
    std::vector<int> links;
    if (!Ccellt || !Ccellb) return links;
    links.reserve(2 * static_cast<std::size_t>(NoCells));
    for (int c = 1; c <= NoCells; ++c) {
        links.push_back(Ccellt[c]);
        links.push_back(Ccellb[c]);
    }
    return links;
}

// The grid between the bed and the new levels, with the flow carried over.
// False when the generator or the metrics stopped the job.
bool regenerate() {
    // The inverse momentum diagonals stay valid for cells that keep their
    // numbers and columns; the face fluxes below need them for the pressure
    // coupling, and without it a converged flow is thrown back by every
    // regeneration. Renumbered cells lose theirs until the next momentum step.
    const std::vector<int> columnsBefore = cellColumns();
    steadyTransfer.begin();
    copyCells(Cxvel_older, Cxvel_old);
    copyCells(Cyvel_older, Cyvel_old);
    copyCells(Czvel_older, Czvel_old);
    copyCells(Cxvel_old, Cxvel);
    copyCells(Cyvel_old, Cyvel);
    copyCells(Czvel_old, Czvel);
    copyCells(Pres_old, Pres);
    copyCells(Ckinen_old, Ckinen);
    copyCells(Cepsilon_old, Cepsilon);
    const bool built = regenerateGrid();
    steadyTransfer.end();
    if (!built || !checkRegeneration("the surface regeneration")) return false;
    if (CinvAp && cellColumns() != columnsBefore)
        for (int c = 1; c <= NoCells; ++c) CinvAp[c] = 0.0;
    // The cell and face counts may have changed with the columns: the solver
    // range of a run outside the sediment loop follows the new grid.
    if (FlagTSC == 0) setSolverRange();
    computeSurfaceFluxes(FirstSurface, LastSurface);
    if (F168 > 0 && NoBlocks >= 1 && Blocks[NoBlocks].auxKind == 0) buildMultigridLevels();
    return true;
}

void clearSurfaceStatistics() {
    SurfaceStatSample = 0;
    if (!SurfaceStatCount || !SurfaceStatSumN || !SurfaceStatSumN2 || !SurfaceStatSumP || !SurfaceStatSumNP) return;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const PointRange r = columnRange(Blocks[b]);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) {
                SurfaceStatCount[i][j] = SurfaceStatSumN[i][j] = SurfaceStatSumN2[i][j] = 0;
                SurfaceStatSumP[i][j] = SurfaceStatSumNP[i][j] = 0.0;
            }
    }
}

}  // namespace

bool regenerateSurfaceGrid() { return regenerate(); }

void appendSurfaceTrace(const char* fmt, ...) {
    const bool first = SurfaceTraceStarted == 0;
    std::FILE* out = std::fopen("zidido-t", first ? "w" : "a");
    if (!out) {
        if (traceWarned.first()) {
            zlog("Warning: cannot open file 'zidido-t'; the surface trace records are not written\n");
        }
        return;
    }
    if (first) {
        std::fputs("Time   dh  Czcenter  Ckdist  iSurfLocal  iPres  jPres   zval   GlobZRef GlobPresRef residualP BI1 dep1 "
                   "dep2\n",
                   out);
        SurfaceTraceStarted = 1;
    }
    va_list args;
    va_start(args, fmt);
    std::vfprintf(out, fmt, args);
    va_end(args);
    std::fclose(out);
}

double countChannels() {
    if (NoBlocks < 1 || !Ckinen) return 0.0;
    const GridBlock& block = Blocks[1];
    int channels = 0, lines = 0;
    for (int i = F368; i <= block.ilast; ++i) {
        ++lines;
        int run = 0;
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int c = bottomCell(i, j);
            const double v = 300.0 * Ckinen[c];
            if (v > F368_3) {
                ++run;
                if (j == block.jlast && run >= F368_6) ++channels;
            } else if (v <= F368_2) {
                if (run >= F368_6) ++channels;
                run = 0;
            }
        }
    }
    return channels / (lines + 1e-20);
}

double averagePositiveDepth() {
    if (NoBlocks < 1 || !zval) return 0.0;
    const PointRange r = pointRange(Blocks[1]);
    double sum = 0.0;
    int count = 0;
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j) {
            const double d = level(i, j) - bedLevel(i, j);
            if (d > 0.0) {
                sum += d;
                ++count;
            }
        }
    return sum / (count + 1e-20);
}

void smoothSurfaceNearDry() {
    if (NoBlocks < 1 || !zval || !PointMark || !ant || !pointbed || !Bcell) return;
    const GridBlock& block = Blocks[1];
    const PointRange points = pointRange(block);
    const PointRange columns = columnRange(block);
    for (int i = points.i0; i <= points.i1; ++i)
        for (int j = points.j0; j <= points.j1; ++j) PointMark[i][j] = 1;
    auto columnDry = [](int i, int j) {
        const int b = pointbed[i][j];
        return b < 1 || b > NoBedCells || Bcell[b] == 0;
    };
    for (int i = columns.i0; i <= columns.i1; ++i)
        for (int j = columns.j0; j <= columns.j1; ++j) {
            if (!columnDry(i, j)) continue;
            PointMark[i][j] = PointMark[i - 1][j] = PointMark[i][j - 1] = PointMark[i - 1][j - 1] = 0;
        }
    if (F425 == 1)
        for (int i = columns.i0; i <= columns.i1; ++i)
            for (int j = columns.j0; j <= columns.j1; ++j) {
                if (!columnDry(i, j) || ant[i][j] <= 0) continue;
                for (int* mark : {&PointMark[i][j], &PointMark[i - 1][j], &PointMark[i][j - 1], &PointMark[i - 1][j - 1]})
                    if (*mark == 0) *mark = 2;
            }
    if (F425 == 2)
        for (int i = columns.i0; i < columns.i1; ++i)
            for (int j = columns.j0; j < columns.j1; ++j) {
                if ((ant[i][j] == 0) != (ant[i + 1][j] == 0) && ant[i][j] >= 0 && ant[i + 1][j] >= 0)
                    PointMark[i][j] = PointMark[i][j - 1] = 2;
                if ((ant[i][j] == 0) != (ant[i][j + 1] == 0) && ant[i][j] >= 0 && ant[i][j + 1] >= 0)
                    PointMark[i][j] = PointMark[i - 1][j] = 2;
            }
    auto smoothPoint = [](int i, int j) {
        if (PointMark[i][j] != 2) return;
        double sum = 0.0;
        int n = 0;
        const int neighbours[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
        for (const auto& p : neighbours)
            if (PointMark[p[0]][p[1]] > 0) {
                sum += level(p[0], p[1]);
                ++n;
            }
        if (n == 0) return;
        setLevelBoth(i, j, 0.5 * level(i, j) + 0.5 * sum / n);
    };
    for (int round = 0; round < 4; ++round)
        for (int i = block.ifirst; i <= block.ilast - 1 && i <= G1; ++i) {
            for (int j = block.jfirst; j <= block.jlast - 1 && j <= G1_2; ++j) smoothPoint(i, j);
            for (int j = block.jlast - 1 < G1_2 ? block.jlast - 1 : G1_2; j >= block.jfirst; --j) smoothPoint(i, j);
        }
}

bool regridAfterSurfaceChange() {
    if (ReferenceGroup > 0 && Bkooi) setGroupColumnLevels();
    if (F187 != 0) setEdgeLevels(GlobZRef);
    if (F238 == 3 || F238 == 5) nestedSurfaceFromParent();
    if (F381set == 1) clampBlockOneLevels();
    if (F425 > 0) smoothSurfaceNearDry();
    if (F154 > 0) smoothWaterLevels();
    if (F371 > 0 && F351 != 2) {
        raiseLevelsToF371();
        if (surfaceJobEnded()) return false;
    }
    if (F379 > 0) enforceMinimumDepth();
    if (FlagTSC == 0 || F166 == 1 || F308 > 0) {
        if (!regenerate()) return false;
    }
    if (F271 > 0 && Blevel)
        for (int b = 1; b <= NoBedCells; ++b) Blevel[b] = 0.0;
    if (F287 > 0) GroupDepthSum -= sumColumnDepthWeighted();
    ReinitFlow = 1;
    if (F128 != 0) adjustSurfacePressure();
    if (F143 > 0) clearSurfaceStatistics();
    if (F1 == 'C' || F1 == 'D' || F1 == 'E') appendSurfaceTrace("%lf\n", averagePositiveDepth());
    return true;
}
