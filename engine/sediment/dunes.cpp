// Dunes on the computed bed.
//
// The dune statistics of the output files (writeDuneStatistics) are in
// engine/output/dune_statistics.cpp; the crest and trough marks both use are
// in engine/output/dune_marks.h.
//
// duneDiffusionModel follows one longitudinal profile through a sediment run:
// per dune a vertical diffusion coefficient and a diffusion ratio from the
// flow over it, the dune speed from the crest shift since its previous call,
// a vertical profile of the diffusion parameter summed over the run and, with
// several bed layers, the grain sizes of three sections of one cross-section.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/output/dune_marks.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"

namespace {

using namespace dune_marks;

constexpr int MarkCapacity = 9000;    // profile indices i the model keeps marks for
constexpr int LevelCapacity = 900;    // cell levels of the kept vertical profile

void refuseStretchOutsideBlock1() {
    if (!stretchInsideBlock1()) fatalError(1, "Error for F 370 in control\n");
}

}  // namespace

// --- The dune diffusion model -------------------------------------------------

namespace {

struct DuneModel {
    int calls = 0;
    std::array<int, MarkCapacity> current{};
    std::array<int, MarkCapacity> previous{};
    int duneTotal = 0;
    std::array<double, LevelCapacity + 1> profile{};  // levels 1..LevelCapacity
};
DuneModel model;

// The cells of a column that the model averages over: all but the top cell,
// counted from the lowest; a column of one cell keeps that cell, so that its
// depth, velocity and eddy viscosity still count.
std::vector<int> modelCells(int i, int j) {
    std::vector<int> cells;
    for (int c = lowestCell(i, j); c > 0 && static_cast<int>(cells.size()) <= LevelCapacity; c = Ccellt[c])
        cells.push_back(c);
    if (cells.size() > 1) cells.pop_back();
    return cells;
}

int columnCellCount(int i, int j) {
    int count = 0;
    for (int c = lowestCell(i, j); c > 0 && count <= LevelCapacity; c = Ccellt[c]) ++count;
    return count;
}

// The per-level profiles have LevelCapacity levels: a deeper column on the
// followed line is refused, as a longer line is for the marks.
void refuseDeepColumns(int j0) {
    for (int i = F370_2; i <= F370_3; ++i)
        if (columnCellCount(i, j0) > LevelCapacity)
            fatalError(-1, "Error in F 370 data set. Recompile if a profile column has more than %d cells\n",
                       LevelCapacity);
}

double bedRise(int i, int j) { return zval[i][j][1] - koominLevel[0][i][j]; }

void writeBarcelonaFractions() {
    const GridBlock& block = Blocks[1];
    const int i0 = std::max(block.ilast - 100, block.ilast / 2);
    const int e = (block.jlast - 1) / 3;
    const int ranges[3][2] = {{block.jfirst, block.jfirst + e - 1},
                              {block.jfirst + e, block.jlast - e},
                              {block.jlast - e + 1, block.jlast}};
    CheckedAppend file("barcelona_fr");
    std::FILE* f = file.getOrDiscard();
    std::fprintf(f, "%lf seconds ", stimet());
    for (const auto& range : ranges) {
        std::vector<double> sums(static_cast<size_t>(F79_2) + 1, 0.0);
        int columns = 0;
        for (int j = range[0]; j <= range[1]; ++j) {
            const int b = insidePoints(i0, j) && pointbed ? pointbed[i0][j] : 0;
            if (b <= 0 || !BSedDistrib || !BlayerTop) continue;
            const int layer = BlayerTop[b];
            for (int s = 1; s <= F79_2; ++s) sums[s] += BSedDistrib[layer][s][b];
            ++columns;
        }
        for (int s = 1; s <= F79_2; ++s) std::fprintf(f, "%lf ", columns > 0 ? sums[s] / columns : 0.0);
        std::fprintf(f, " - ");
    }
    std::fprintf(f, "\n");
    file.finish();
}

struct DuneSums {
    int count = 0;
    double depth = 0.0, height = 0.0, length = 0.0, kA = 0.0, alpha = 0.0;
};

}  // namespace

void resetDuneDiffusionModel() { model = DuneModel{}; }

void checkDuneStretch() {
    if (F370_5 > 0 && (F552 > 0 || (F370 > 0 && F370_2 > 0))) refuseStretchOutsideBlock1();
}

void duneDiffusionModel() {
    if (NoBlocks < 1 || !zval || NoCells <= 0) return;
    const int j0 = F370_4;
    const int n = F370_5;
    const bool bedRises = F439 > 0;
    const bool fractions = FlagTSC == 3 && Blocks[1].jlast > 10;
    if (model.calls == 0) {
        if (F370_3 > 8998) fatalError(-1, "Error in F 370 data set. Recompile if the grid has more than 9000 profiles\n");
        refuseStretchOutsideBlock1();
        model = DuneModel{};
        CheckedAppend duneFile("dune", "w");
        std::fprintf(duneFile.getOrDiscard(),
                     bedRises ? "Time,   depth,  duneheigh,  dunelength, dunespeed, K_A, alpha_diff, bech1, bech2\n"
                              : "Time,  depth,  duneheight, dunelength, dunespeed, K_A, alpha_diff\n");
        duneFile.finish();
        CheckedAppend diffFile("dunediff", "w");
        std::fprintf(diffFile.getOrDiscard(),
                     "K_A [-], a_diff [-], gamma [Pa s], Froude [-], velocity [m/s], duneheight [m], dunelength "
                     "[m], waterdepth [m], stimet [s], duneno [-]\n");
        diffFile.finish();
        if (fractions) {
            CheckedAppend fractionFile("barcelona_fr", "w");
            std::fprintf(fractionFile.getOrDiscard(), "Grain size distributions in tree sections: \n\n");
        }
    }
    refuseDeepColumns(j0);
    ++model.calls;

    // Marks along the followed line, by the levels of the bed at the grid points.
    int firstCrest = 0, lastCrest = 0;
    for (int i = F370_2; i <= F370_3; ++i) {
        model.previous[i] = model.current[i];
        model.current[i] = markByWindow(i, n, false, [j0](int k) { return zval[k][j0][1]; });
        // The slope's end points are the first and last points that meet the
        // crest rule, also where the trough rule then marks them.
        bool crest = true;
        for (int k = i - n; k <= i + n; ++k)
            if (zval[i][j0][1] < zval[k][j0][1]) crest = false;
        if (crest) {
            if (firstCrest == 0) firstCrest = i;
            lastCrest = i;
        }
    }
    const int wl = znumber;
    double slope;
    if (firstCrest != lastCrest && lastCrest > 0) {
        const double dx = xval[lastCrest][j0] - xval[firstCrest][j0];
        slope = (zval[firstCrest][j0][wl] - zval[lastCrest][j0][wl]) / dx;
    } else {
        const double dx = xval[F370_3][j0] - xval[F370_2][j0];
        slope = (zval[F370_2][j0][1] - zval[F370_3][j0][1]) / dx;
    }
    if (!(slope >= 1e-8)) slope = 1e-8;

    std::array<double, LevelCapacity + 1> callProfile{};
    std::array<double, LevelCapacity + 1> duneProfile{};
    CheckedAppend diffFile("dunediff");
    std::FILE* diff = diffFile.getOrDiscard();
    DuneSums sums;
    for (int i = F370_2; i <= F370_3; ++i) {
        if (model.current[i] != Crest) continue;
        double depthSum = 0.0, velocitySum = 0.0, froudeSum = 0.0, wSum = 0.0, nutSum = 0.0;
        double troughRise = 0.0, lowestRise = 1e30;
        bool troughMet = false;
        int walked = 0, lastCells = 0, next = 0;
        for (int p = i; p < F370_3; ++p) {
            const std::vector<int> cells = modelCells(p, j0);
            if (cells.empty()) break;  // a dry column ends the dune
            const int count = static_cast<int>(cells.size());
            double half = 0.0, u = 0.0, w = 0.0;
            for (int c : cells) {
                half += Ckdist[c];
                u += Cxvel[c];
                nutSum += CnutH[c];
            }
            u /= count;
            for (int k = 0; k < count; ++k) {
                const int c = cells[k];
                const int top = Csurft[c];
                const double wc = (top > 0 && Farea[top] > 0.0 ? std::fabs(Fflux[top] / Farea[top]) : 0.0) * 0.001 *
                                  Ckdist[c];
                w += wc;
                duneProfile[k + 1] += wc / (u + 1e-30);
            }
            const double d = 2.0 * half;
            depthSum += d;
            velocitySum += u;
            froudeSum += u / std::sqrt(9.81 * d);
            wSum += w / count;
            const double rise = bedRise(p, j0);
            lowestRise = std::min(lowestRise, rise);
            if (model.current[p] == Trough) {
                troughRise = rise;
                troughMet = true;
            }
            ++walked;
            lastCells = count;
            if (model.current[p + 1] == Crest) {
                next = p + 1;
                break;
            }
        }
        if (next == 0) {
            duneProfile.fill(0.0);
            continue;
        }
        const double m = walked;
        const double depth = depthSum / m + 1e-20;
        const double velocity = velocitySum / m;
        const double froude = froudeSum / m;
        const double w = wSum / m;
        // A walk that meets no trough takes its lowest bed rise.
        const double height = 0.5 * (bedRise(i, j0) + bedRise(next, j0)) - (troughMet ? troughRise : lowestRise);
        const double length = xval[next][j0] - xval[i][j0];
        const double gamma = nutSum / (lastCells * m);
        const double uStar = std::sqrt(9.81 * slope * depth);
        const double kA = 0.001 * gamma / (uStar * depth);
        const double alpha = w / (velocity * height + 1e-20);
        ++sums.count;
        std::fprintf(diff, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %d\n", kA, alpha, gamma, froude, velocity, height,
                     length, depth, stimet(), sums.count);
        const int crestLevels = static_cast<int>(modelCells(i, j0).size());
        for (int k = 1; k <= crestLevels; ++k) callProfile[k] += duneProfile[k] / (height * m + 1e-20);
        duneProfile.fill(0.0);
        sums.depth += depth;
        sums.height += height;
        sums.length += length;
        sums.kA += kA;
        sums.alpha += alpha;
    }
    diffFile.finish();
    model.duneTotal += sums.count;
    const int startLevels = static_cast<int>(modelCells(F370_2, j0).size());
    for (int k = 1; k <= startLevels; ++k) model.profile[k] += callProfile[k];

    // The speed: each old crest moved to the first crest after it, before the
    // next old crest.
    double shift = 0.0;
    int finds = 0;
    for (int i = F370_2; i <= F370_3; ++i) {
        if (model.previous[i] != Crest) continue;
        for (int k = i + 1; k <= F370_3; ++k) {
            if (model.previous[k] == Crest) break;
            if (model.current[k] == Crest) {
                shift += xval[k][j0] - xval[i][j0];
                ++finds;
                break;
            }
        }
    }
    const double interval = F370 * F17;
    const double speed = finds > 0 && interval > 0.0 ? shift / finds / interval : 0.0;

    CheckedAppend duneFile("dune");
    std::FILE* dune = duneFile.getOrDiscard();
    const double divisor = sums.count + 1e-20;
    std::fprintf(dune, "%lf %lf %lf %lf %lf %lf %lf", stimet(), sums.depth / divisor, sums.height / divisor,
                 sums.length / divisor, speed, sums.kA / divisor, sums.alpha / divisor);
    if (bedRises) std::fprintf(dune, " %lf %lf", InletBedRise, OutletBedRise);
    std::fprintf(dune, "\n");
    duneFile.finish();

    CheckedAppend vertFile("dunevert", "w");
    std::FILE* vert = vertFile.getOrDiscard();
    std::fprintf(vert, "\nVertical distribution of diffusion parameter [-]:\n");
    for (int k = 1; k <= std::min(znumber, LevelCapacity); ++k) {
        if (!(model.profile[k] > 1e-20)) break;
        std::fprintf(vert, "%d %le\n", k, model.profile[k] / model.duneTotal);
    }
    vertFile.finish();

    if (fractions) writeBarcelonaFractions();
}
