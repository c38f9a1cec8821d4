// The monitoring file "timeo": one record per call, the simulated time and the
// items of the O request that applies.
#include <cmath>
#include <cstdio>

#include "engine/output/column_walk.h"
#include "engine/output/output.h"
#include "engine/output/plot_points.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/run_state.h"
#include "engine/state/scalar_sources.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "engine/state/surface_state.h"
#include "engine/state/timeo_requests.h"

namespace {

// The first request whose time lies below the current time, in stored order,
// else the last one. Existing "timeo" files have their columns by this rule,
// so it stays even though a later request may also have begun.
const TimeoRequest& chooseRequest() {
    const int count = TimeoCount < MaxTimeoRequests ? TimeoCount : MaxTimeoRequests;
    const double now = stimet();
    for (int r = 0; r < count; ++r)
        if (TimeoRequests[r].time < now) return TimeoRequests[r];
    return TimeoRequests[count > 0 ? count - 1 : 0];
}

// Item a: the mean concentration of every size over the cells of each
// discharge group's faces.
void groupConcentrations(std::FILE* f) {
    const int sizes = F79_2 > 0 ? F79_2 : 0;
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.surfno <= 0 || !group.surf) continue;
        const int faces = group.surfno < MaxGroupFaces ? group.surfno : MaxGroupFaces;
        double volume = 0.0;
        double sum[SizeSlots] = {};
        for (int k = 0; k < faces; ++k) {
            const int face = group.surf[k];
            if (!isFace(face) || !Fcell1 || !Fcell2) continue;
            const int c = Fcell1[face] != 0 ? Fcell1[face] : Fcell2[face];
            if (!isCell(c)) continue;
            const double v = cellAt(Cvol, c);
            volume += v;
            for (int s = 0; s <= sizes; ++s) sum[s] += (Cconc ? cellAt(Cconc[s], c) : 0.0) * v;
        }
        std::fprintf(f, "A %d", g);
        for (int s = 0; s <= sizes; ++s) std::fprintf(f, " %10.6e", sum[s] / (volume + 1e-30));
        std::fprintf(f, "  ");
    }
}

// Width of column (i, j) across the j direction.
double columnWidth(int i, int j) {
    const double dx = gridX(i, j) + gridX(i - 1, j) - gridX(i, j - 1) - gridX(i - 1, j - 1);
    const double dy = gridY(i, j) + gridY(i - 1, j) - gridY(i, j - 1) - gridY(i - 1, j - 1);
    return 0.5 * std::sqrt(dx * dx + dy * dy);
}

// Mean lowering of the bed at the four corners of column (i, j) since the
// start.
double erosion(int i, int j) {
    double e = 0.0;
    for (int di = 0; di <= 1; ++di)
        for (int dj = 0; dj <= 1; ++dj) e += planeAt(0, i - di, j - dj) - levelAt(i - di, j - dj, 1);
    return 0.25 * e;
}

// Item i: the widest run of eroded columns and the wet width, each the mean
// over the lines of block 1 away from its ends. A run that reaches the end of
// a line counts as well, so that a line eroded across its whole width reports
// that width. Like every item it ends in a blank, so that the next item's
// number stays apart.
void erodedWidths(std::FILE* f) {
    const GridBlock& b = Blocks[1];
    double runs = 0.0, wet = 0.0;
    int lines = 0;
    for (int i = b.ifirst + 3; i < b.ilast - 3; ++i) {
        ++lines;
        double run = 0.0, longest = 0.0;
        for (int j = b.jfirst; j <= b.jlast; ++j) {
            const double w = columnWidth(i, j);
            if (static_cast<int>(levelAt(i, j, 0)) > 0) wet += w;
            if (erosion(i, j) > F94) {
                run += w;
            } else {
                if (run > longest) longest = run;
                run = 0.0;
            }
        }
        if (run > longest) longest = run;
        runs += longest;
    }
    std::fprintf(f, "%lf %lf ", runs / (lines + 1e-20), wet / (lines + 1e-20));
}

// Where the source of scalar component q releases: the centre of the first
// cell of the last of source records 1 to 7 that feeds q. A record without
// cells is no source (unused records read as component 0). False when none
// is.
bool sourcePosition(int q, double& x, double& y) {
    bool found = false;
    for (int r = 1; r <= 7 && r < ScalarSourceCount; ++r) {
        const ScalarSource& source = ScalarSources[r];
        if (source.scalar != q || source.count < 1 || !isCell(source.cell[0])) continue;
        x = cellAt(Cx, source.cell[0]);
        y = cellAt(Cy, source.cell[0]);
        found = true;
    }
    return found;
}

// Item m: the distance from the source of component q to the column with the
// largest depth-averaged concentration, and that concentration. Each item
// measures from the source of its own component. Without a source, or for a
// component the case does not have, it writes zeros.
void plumeDistance(std::FILE* f, int q) {
    double sx = 0.0, sy = 0.0;
    if (!Ccomp || q < 0 || q >= F50 || !sourcePosition(q, sx, sy)) {
        std::fprintf(f, "%10.6e %10.6e ", 0.0, 0.0);
        return;
    }
    double best = 0.0;
    int bestCell = 0;
    for (int c = 1; c <= NoCells; ++c) {
        if (!isTopCell(c)) continue;
        double sum = 0.0;
        int n = 0;
        walkColumn(Ccellb, c, [&](int cell) {
            sum += Ccomp[q][cell];
            ++n;
        });
        const double mean = n > 0 ? sum / n : 0.0;
        if (mean > best) {
            best = mean;
            bestCell = c;
        }
    }
    const double dx = cellAt(Cx, bestCell) - sx, dy = cellAt(Cy, bestCell) - sy;
    std::fprintf(f, "%10.6e %10.6e ", bestCell ? std::sqrt(dx * dx + dy * dy) : 0.0, best);
}

// The pressure gradient of cell c in one direction: central with both
// neighbours, one-sided with one.
double pressureGradient(int c, const int* ahead, const int* behind, const double* half) {
    const int a = neighbourOf(ahead, c), b = neighbourOf(behind, c);
    const double d = cellAt(half, c);
    if (d <= 0.0) return 0.0;
    if (a && b) return (cellAt(Pres, a) - cellAt(Pres, b)) / (4.0 * d);
    if (a) return (cellAt(Pres, a) - cellAt(Pres, c)) / (2.0 * d);
    if (b) return (cellAt(Pres, b) - cellAt(Pres, c)) / (2.0 * d);
    return 0.0;
}

// Item o: a shear force in newton over the whole grid, by mode. A mode the
// item does not know gives 0.
double shearForce(int mode) {
    double sum = 0.0;
    bool badRoughness = false;
    for (int c = 1; c <= NoCells; ++c) {
        switch (mode) {
            case 0:
                if (isBottomCell(c) && Csurfb) sum += 300.0 * cellAt(Ckinen, c) * faceAt(Farea, Csurfb[c]);
                break;
            case 1:
                if (isTopCell(c) && Csurft) {
                    const int top = Csurft[c];
                    double nz = faceAt(FnormZ, top);
                    nz = nz > 1.0 ? 1.0 : (nz < -1.0 ? -1.0 : nz);
                    sum += 19600.0 * halfColumnHeight(Ccellb, c) * std::tan(std::acos(nz)) * faceAt(Farea, top);
                }
                break;
            case 2:
                if (isBottomCell(c)) {
                    // The log law needs the cell centre above the roughness
                    // height; a cell without that adds nothing.
                    const double ks = cellAt(Croughness, c), ratio = 30.0 * cellAt(Ckdist, c) / ks;
                    if (!(ks > 0.0) || !(ratio > 1.0) || !std::isfinite(ratio)) {
                        badRoughness = true;
                        break;
                    }
                    const double u = cellAt(Cxvel, c), v = cellAt(Cyvel, c), kappa = 0.4 / std::log(ratio);
                    const int b = Cbedcell ? Cbedcell[c] : 0;
                    const double area = Barea && isBedColumn(b) ? Barea[b] : 0.0;
                    sum += 1000.0 * (u * u + v * v) * kappa * kappa * area;
                }
                break;
            case 3:
                if (isTopCell(c) && Csurft) {
                    const double gx = pressureGradient(c, Ccelle, Ccellw, Cidist);
                    const double gy = pressureGradient(c, Ccelln, Ccells, Cjdist);
                    sum += 2.0 * halfColumnHeight(Ccellb, c) * std::sqrt(gx * gx + gy * gy) * faceAt(Farea, Csurft[c]);
                }
                break;
            default: return 0.0;
        }
    }
    if (badRoughness)
        zlogOnce("timeo bed shear",
                 "Warning: bed cells whose centre does not lie above their roughness height (or without a roughness) "
                 "add nothing to the bed shear force of \"timeo\"\n");
    return sum;
}

// Item r: the mean water depth of the columns.
double meanDepth() {
    double sum = 0.0;
    int columns = 0;
    for (int c = 1; c <= NoCells; ++c) {
        if (!isBottomCell(c)) continue;
        sum += halfColumnHeight(Ccellt, c);
        ++columns;
    }
    return columns > 0 ? 2.0 * sum / columns : 0.0;
}

void cellItem(std::FILE* f, const double* field, int cell) { std::fprintf(f, "%10.6e ", cellAt(field, cell)); }

void writeItem(std::FILE* f, char letter, int value, const TimeoRequest& r, int n) {
    switch (letter) {
        case 'a': groupConcentrations(f); break;
        case 'b': std::fprintf(f, "%lf %lf %lf ", BackwaterDrop, SurfaceRelaxation, BackwaterFactor); break;
        case 'd': cellItem(f, CnutH, value); break;
        case 'e': cellItem(f, Cepsilon, value); break;
        case 'f':
            std::fprintf(f, "Cont: B I O R %10.6e %10.6e %10.6e %10.6e\n", BedChangeMass, InflowMass, OutflowMass,
                         maxResidual(4));
            break;
        case 'g': std::fprintf(f, "%lf ", DischargeGroups[1].discharge); break;
        case 'h': std::fprintf(f, "%10.6e ", levelAt(r.valueCopy[n], r.second[n], znumber)); break;
        case 'i': erodedWidths(f); break;
        case 'k': cellItem(f, Ckinen, value); break;
        case 'm': plumeDistance(f, value); break;
        case 'n': std::fprintf(f, "%d ", NoCells); break;
        case 'o': {
            const double force = shearForce(value);
            if (value >= 0 && value <= 3) TimeAveragedShearSum[value] += force;
            std::fprintf(f, "%10.5le ", force);
            break;
        }
        case 'p': cellItem(f, Pres, value); break;
        case 'q': {
            const int q = r.index[n];
            cellItem(f, Ccomp && q >= 0 && q < F50 ? Ccomp[q] : nullptr, value);
            break;
        }
        case 'r': {
            const double depth = meanDepth();
            TimeAveragedDepthSum += depth;
            ++TimeAveragedSamples;
            std::fprintf(f, "%lf ", depth);
            break;
        }
        case 's': std::fprintf(f, "%lf ", BedChangeVolume); break;
        case 't': std::fprintf(f, "%10.5le %10.5le ", MedianPressure1, MedianPressure2); break;
        case 'u': cellItem(f, Cxvel, value); break;
        case 'v': cellItem(f, Cyvel, value); break;
        case 'w': cellItem(f, Czvel, value); break;
        case 'x': std::fprintf(f, "%10.5le ", MaxContinuityDefect); break;
        case 'y': {
            const GridBlock& b = Blocks[1];
            const int j = b.jlast / 2 + 1;
            std::fprintf(f, "%lf %lf ", levelAt(b.ifirst - 1, j, znumber), levelAt(b.ilast, j, znumber));
            break;
        }
        case 'z': std::fprintf(f, "%10.6e ", levelAt(r.valueCopy[n], r.second[n], 1)); break;
        default: break;  // c, j, l and any other letter add nothing
    }
}

}  // namespace

void startTimeo() { CheckedAppend("timeo", "w").finish(); }

int writeTimeo() {
    CheckedAppend file("timeo");
    std::FILE* f = file.get();
    if (!f) return OutputFailed;
    const TimeoRequest& r = chooseRequest();
    std::fprintf(f, "%10.4e ", stimet());
    const int items = r.count < 0 ? 0 : (r.count < MaxTimeoItems ? r.count : MaxTimeoItems);
    for (int n = 0; n < items; ++n) writeItem(f, r.letter[n], r.value[n], r, n);
    std::fprintf(f, "\n");
    return file.finish() ? OutputWritten : OutputFailed;
}
