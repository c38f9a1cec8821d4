// The small files the output dispatcher writes itself: point lists, the
// habitat statistic, two checks and the soil profiles in "zidido.spe", a
// numbered grid-point file and the bed fluxes with their comparison.
//
// Each writer returns OutputWritten, or OutputFailed after a line in "zidido"
// and on standard error when its file cannot be written (counted as lost
// output), so that the dispatcher goes on with the other files. A damaged
// "bedfluxes" read back for "fluxres" ends the run with its own message.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/output/column_walk.h"
#include "engine/setup/numbered_names.h"
#include "engine/output/output.h"
#include "engine/output/paraview.h"
#include "engine/setup/checked_file.h"
#include "engine/output/plot_points.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/output_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"

namespace {

double pointX(const int* table, int c) {
    const int p = table && isCell(c) ? table[c] : 0;
    return PointX && p >= 1 && p <= NoPoints ? PointX[p] : 0.0;
}
double pointY(const int* table, int c) {
    const int p = table && isCell(c) ? table[c] : 0;
    return PointY && p >= 1 && p <= NoPoints ? PointY[p] : 0.0;
}

// Flux per unit area through face f; 0 for a face without area.
double unitFlux(int f) {
    const double area = faceAt(Farea, f);
    return area != 0.0 ? faceAt(Fflux, f) / area : 0.0;
}

int faceOf(const int* table, int c) { return table && isCell(c) ? table[c] : 0; }

}  // namespace

int writeCellList() {
    VtkFile file;
    const std::string name = numberedOutputOn() ? NumberedOutputName("nagel_", 5, ".dat") : "NagelPkt.dat";
    if (!file.open(name, true)) return OutputFailed;
    std::FILE* f = file.stream();
    const double* conc = Cconc ? Cconc[0] : nullptr;
    for (int c = 1; c <= NoCells; ++c)
        std::fprintf(f, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %le\n", cellAt(Cx, c), cellAt(Cy, c), cellAt(Cz, c),
                     cellAt(Cxvel, c), cellAt(Cyvel, c), cellAt(Czvel, c), cellAt(Pres, c), cellAt(Ckinen, c),
                     cellAt(Cepsilon, c), cellAt(CnutH, c), cellAt(conc, c));
    return file.close();
}

int writeBedDataSim() {
    VtkFile file;
    if (!file.open("beddata.sim", true)) return OutputFailed;
    for (int c = 1; c <= NoCells; ++c)
        if (isBottomCell(c))
            std::fprintf(file.stream(), "%lf %lf %lf\n", cellAt(Cx, c), cellAt(Cy, c), cellAt(Cz, c) - cellAt(Ckdist, c));
    return file.close();
}

int writeRimPoints() {
    VtkFile file;
    if (!file.open("rimpts", true)) return OutputFailed;
    std::FILE* f = file.stream();
    // The open sides in the order south, east, north, west, each by its two
    // corners.
    struct Side {
        const int* neighbour;
        const int* first;
        const int* second;
    };
    const Side sides[4] = {{Ccells, Cpoint1, Cpoint2}, {Ccelle, Cpoint2, Cpoint3}, {Ccelln, Cpoint4, Cpoint3},
                           {Ccellw, Cpoint1, Cpoint4}};
    for (int c = 1; c <= NoCells; ++c) {
        if (!isBottomCell(c)) continue;
        for (const Side& side : sides)
            if (side.neighbour && side.neighbour[c] == 0)
                std::fprintf(f, "%lf %lf\n", 0.5 * (pointX(side.first, c) + pointX(side.second, c)),
                             0.5 * (pointY(side.first, c) + pointY(side.second, c)));
    }
    return file.close();
}

namespace {
// The depth and depth-averaged speed of the column above bottom cell c.
struct ColumnFlow {
    double halfDepth;  // Σ Ckdist
    double speedSum;   // Σ Ckdist·|u, v|
};
ColumnFlow columnFlow(int c) {
    ColumnFlow flow{0.0, 0.0};
    walkColumn(Ccellt, c, [&](int cell) {
        const double u = cellAt(Cxvel, cell), v = cellAt(Cyvel, cell), d = cellAt(Ckdist, cell);
        flow.halfDepth += d;
        flow.speedSum += d * std::sqrt(u * u + v * v);
    });
    return flow;
}

// Class 0..19 of `value` on a scale up to `top`; everything in class 0 when
// the scale is empty.
int classOf(double value, double top) {
    if (!(top > 0.0)) return 0;
    const double k = value * 20.0 / top - 0.01;
    if (!(k > 0.0)) return 0;
    return k >= 19.0 ? 19 : static_cast<int>(k);
}
}  // namespace

int writeHabitat() {
    const int first = FirstCell > 1 ? FirstCell : 1, last = LastCell < NoCells ? LastCell : NoCells;
    double hmax = 0.0, vmax = 0.0;
    for (int c = first; c <= last; ++c) {
        if (!isBottomCell(c)) continue;
        const ColumnFlow flow = columnFlow(c);
        if (!(flow.halfDepth > 0.0)) continue;
        if (2.0 * flow.halfDepth > hmax) hmax = 2.0 * flow.halfDepth;
        if (flow.speedSum / flow.halfDepth > vmax) vmax = flow.speedSum / flow.halfDepth;
    }
    double depthArea[20] = {}, speedArea[20] = {};
    for (int c = first; c <= last; ++c) {
        if (!isBottomCell(c)) continue;
        const ColumnFlow flow = columnFlow(c);
        if (!(flow.halfDepth > 0.0)) continue;
        const double area = faceAt(Farea, faceOf(Csurfb, c));
        depthArea[classOf(2.0 * flow.halfDepth, hmax)] += area;
        speedArea[classOf(flow.speedSum / flow.halfDepth, vmax)] += area;
    }
    VtkFile file;
    if (!file.open("habitat", true)) return OutputFailed;
    std::FILE* f = file.stream();
    std::fprintf(f, "Depth (m), area (m2), velocity (m/s), area(m2)\n");
    for (int e = 0; e < 20; ++e)
        std::fprintf(f, "%lf %lf %lf %lf\n", (e + 1) * hmax / 20.0, depthArea[e], (e + 1) * vmax / 20.0, speedArea[e]);
    return file.close();
}

int writeSlopingBedCheck() {
    const int first = FirstCell > 1 ? FirstCell : 1, last = LastCell < NoCells ? LastCell : NoCells;
    double sloping = 0.0, flat = 0.0;
    for (int c = first; c <= last; ++c) {
        if (!isBottomCell(c)) continue;
        const int t = columnEnd(Ccellt, c);
        const int face = faceOf(Csurfb, c);
        const double u = cellAt(Cxvel, t), v = cellAt(Cyvel, t);
        const double nx = faceAt(FnormX, face), ny = faceAt(FnormY, face);
        double nz = faceAt(FnormZ, face);
        nz = nz > 1.0 ? 1.0 : (nz < -1.0 ? -1.0 : nz);
        // The bed angle, signed positive where the bed falls along the flow.
        const double s = std::acos(nz) * (u * nx + v * ny) / std::sqrt((u * u + v * v) * (nx * nx + ny * ny) + 1e-20);
        (s > 0.2967 ? sloping : flat) += faceAt(Farea, face);
        if (t > c) c = t;  // the rest of the column holds no bottom cell
    }
    VtkFile file;
    if (!file.open("zidido.spe", true)) return OutputFailed;
    std::fprintf(file.stream(), "Fraction of sloping area: %lf\n", sloping / (flat + sloping + 1e-20));
    return file.close();
}

int writeSectionDischargeCheck() {
    const GridBlock& b = Blocks[1];
    // The section runs across block 1 in j through the middle of its i range,
    // from its southern edge. It starts in the column (ilast/2 - 1,
    // jlast/2 - 1), taken into the block: on a flume two columns wide that
    // column lay outside it, and the check wrote a discharge of 0.
    const int i = std::clamp(b.ilast / 2 - 1, b.ifirst, std::max(b.ifirst, b.ilast));
    const int j = std::clamp(b.jlast / 2 - 1, b.jfirst, std::max(b.jfirst, b.jlast));
    if (lowestCell(i, j) == 0) {
        // A dry start column: the file says so rather than keep an older
        // measurement or give 0.
        VtkFile file;
        if (!file.open("zidido.spe", true)) return OutputFailed;
        std::fprintf(file.stream(), "Discharge (l/s): not measured, column (%d, %d) of block 1 has no cells\n", i, j);
        return file.close();
    }
    int c = columnEnd(Ccellt, lowestCell(i, j));
    for (int step = 0; step <= G1_2 + 1 && neighbourOf(Ccells, c); ++step) c = neighbourOf(Ccells, c);
    double flux = 0.0, velocityArea = 0.0;
    for (int step = 0; step <= G1_2 + 1 && isCell(c); ++step) {
        walkColumn(Ccellb, c, [&](int h) {
            const int e = faceOf(Csurfe, h);
            flux += faceAt(Fflux, e);
            velocityArea += cellAt(Cxvel, h) * faceAt(Farea, e);
        });
        c = neighbourOf(Ccelln, c);
    }
    VtkFile file;
    if (!file.open("zidido.spe", true)) return OutputFailed;
    std::fprintf(file.stream(), "Discharge (l/s): flux: %lf, velocity*area: %lf\n", flux, 1000.0 * velocityArea);
    return file.close();
}

int writeKoosurfNumbered() {
    VtkFile file;
    if (!file.open(NumberedOutputName("koosurf.", 4), true)) return OutputFailed;
    const GridBlock& b = Blocks[1];
    for (int i = b.ifirst - 1; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j)
            std::fprintf(file.stream(), "%d %d %lf %lf %lf %lf\n", i, j, gridX(i, j), gridY(i, j), levelAt(i, j, 1),
                         levelAt(i, j, znumber));
    return file.close();
}

int writeSoilProfiles(int append) {
    VtkFile file;
    if (append == 0) {
        const std::string name = numberedOutputOn() ? NumberedOutputName("zidido.spe", 4) : "zidido.spe";
        if (!file.open(name, true)) return OutputFailed;
        std::fprintf(file.stream(), "%s time: %lf seconds\n", vtkTitle().c_str(), stimet());
        std::fprintf(file.stream(), "X, Zsurf, Zthixo, Zgroundwater\n\n");
    } else {
        // The header goes in once per process; later calls add their time
        // blocks to the same file.
        if (!file.open("zidido.spe", true, SpeHeaderDone == 0 ? "w" : "a")) return OutputFailed;
        if (SpeHeaderDone == 0) std::fprintf(file.stream(), "%s\nX, Zsurf, Zthixo, Zgroundwater\n\n", vtkTitle().c_str());
        SpeHeaderDone = 1;
        std::fprintf(file.stream(), "\nTime: %lf seconds\n", stimet());
    }
    for (int k = 1; k <= NoBlocks && k < BlockTableSize; ++k) {
        const GridBlock& b = Blocks[k];
        if (b.soilBlock != 1) continue;
        const int j = (b.jfirst + b.jlast) / 2;
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            const int c = lowestCell(i, j);
            if (c == 0) continue;  // a dry column has no profile point
            const int bed = Cbedcell ? Cbedcell[c] : 0;
            const int t = columnEnd(Ccellt, c);
            const bool column = isBedColumn(bed);
            std::fprintf(file.stream(), "%lf %lf %lf %lf\n", cellAt(Cx, t), cellAt(Cz, t) + cellAt(Ckdist, t),
                         column && Bthixo ? Bthixo[bed] : 0.0, column && GroundwaterLevel ? GroundwaterLevel[bed] : 0.0);
        }
    }
    return file.close();
}

int writeBedFluxes() {
    CheckedFile file("bedfluxes");
    std::FILE* f = file.get();
    if (!f) return OutputFailed;
    const GridBlock& b = Blocks[1];
    std::fprintf(f, "Grid %d %d %d, Time: %lf seconds\n", b.ilast, b.jlast, znumber, stimet());
    // Cell 0 stands for a dry column; it has no faces.
    if (Csurfe) Csurfe[0] = 0;
    if (Csurfn) Csurfn[0] = 0;
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) {
            const int c = lowestCell(i, j), e = faceOf(Csurfe, c), n = faceOf(Csurfn, c);
            if (c > 0 && e > 0 && n > 0)
                std::fprintf(f, "%d %d %lf %lf\n", i, j, unitFlux(e), unitFlux(n));
            else
                std::fprintf(f, "0 0 0.0 0.0\n");
        }
    if (!file.finish()) return OutputFailed;
    setStatusText("have written output files  ");
    WritingOutput = 0;
    return OutputWritten;
}

int writeFluxComparison() {
    std::FILE* in = std::fopen("bedfluxes", "r");
    if (!in) {
        fatalError(-14, "Error, can not open bedfluxes file\n\n");
    }
    int ni = 0, nj = 0, nk = 0;
    double time = 0.0;
    if (std::fscanf(in, "Grid %d %d %d, Time: %lf seconds\n ", &ni, &nj, &nk, &time) != 4) {
        std::fclose(in);
        fatalError(-14, "Error in bedfluxes file, its first line is not \"Grid ni nj nk, Time: t seconds\"\n\n");
    }
    if (nk != znumber) {
        std::fclose(in);
        fatalError(-14, "Error in bedfluxes file, vertical cell numbers: %d %d\n\n", nk, znumber);
    }
    const GridBlock& b = Blocks[1];
    // The file's grid must have at least two lines each way and be no finer
    // than this one, so that every step through this grid is at least one
    // line.
    const int si = ni >= 2 ? (b.ilast - 1) / (ni - 1) : 0;
    const int sj = nj >= 2 ? (b.jlast - 1) / (nj - 1) : 0;
    if (si < 1 || sj < 1) {
        std::fclose(in);
        fatalError(-14,
                   "Error in bedfluxes file, grid lines %d %d: it needs at least 2 in i and in j and no more than this "
                   "grid's %d %d\n\n",
                   ni, nj, b.ilast, b.jlast);
    }
    double sum = 0.0;
    int count = 0;
    for (int i = b.ifirst; i <= b.ilast; i += si)
        for (int j = b.jfirst; j <= b.jlast; j += sj) {
            int a = 0, bb = 0;
            double qe = 0.0, qn = 0.0;
            if (std::fscanf(in, "%d %d %lf %lf\n", &a, &bb, &qe, &qn) != 4) {
                std::fclose(in);
                fatalError(-14, "Error in bedfluxes file, the record for column %d %d is missing or unreadable\n\n", i,
                           j);
            }
            if (!(a > 0 && bb > 0 && std::fabs(qe) > 1e-10 && std::fabs(qn) > 1e-9)) continue;
            double mean = 0.0;
            int cells = 0;
            for (int r = 0; r < si; ++r) {
                const int c = lowestCell(i + r, j), n = faceOf(Csurfn, c);
                if (c > 0 && n > 0 && faceOf(Csurfe, c) > 0) {
                    mean += unitFlux(n);
                    ++cells;
                }
            }
            if (cells == 0) continue;
            mean /= cells;
            sum += std::fabs(mean - qn) / std::sqrt(qe * qe + qn * qn + mean * mean + 1e-10);
            ++count;
        }
    std::fclose(in);
    // Written once the comparison is complete: a damaged "bedfluxes" ends the
    // run above without leaving a "fluxres" behind.
    CheckedFile out("fluxres");
    if (!out) return OutputFailed;
    std::fprintf(out.get(), "Ratio: %lf\n\n", count > 0 ? sum / count : 0.0);
    return out.finish() ? OutputWritten : OutputFailed;
}
