// The bed roughness from the geodata points ("bedrough.new"): the roughness
// of each bottom cell of block 1 from the spread of the geodata points in it
// about its bed plane, spread to the cells without points by the surface
// block solver, written for a later run to read.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/grid/geometry.h"
#include "engine/grid/grid.h"
#include "engine/output/output.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/surface_equations.h"

namespace {

int blockOneBottomCell(int i, int j) {
    const int c = static_cast<int>(zval[i][j][0]);
    return c >= 1 && c <= NoCells ? c : 0;
}

// The geodata points of each bottom cell of block 1, found once: the columns
// are binned by the plan box of their bottom face, so each point is tested
// only against the few columns of its bin instead of against every cell.
std::vector<std::vector<int>> geodataPointsPerCell(const GridBlock& b) {
    std::vector<std::vector<int>> points(static_cast<std::size_t>(NoCells) + 1);
    struct Box {
        int c;
        double x0, x1, y0, y1;
    };
    std::vector<Box> boxes;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) {
            const int c = blockOneBottomCell(i, j);
            if (!c) continue;
            Box box{c, 1e300, -1e300, 1e300, -1e300};
            for (const int p : {Cpoint1[c], Cpoint2[c], Cpoint3[c], Cpoint4[c]}) {
                if (p < 1 || p > NoPoints) continue;
                box.x0 = std::min(box.x0, PointX[p]);
                box.x1 = std::max(box.x1, PointX[p]);
                box.y0 = std::min(box.y0, PointY[p]);
                box.y1 = std::max(box.y1, PointY[p]);
            }
            if (box.x0 > box.x1 || box.y0 > box.y1) continue;
            boxes.push_back(box);
            x0 = std::min(x0, box.x0);
            x1 = std::max(x1, box.x1);
            y0 = std::min(y0, box.y0);
            y1 = std::max(y1, box.y1);
        }
    if (boxes.empty()) return points;
    const int ni = std::max(1, b.ilast - b.ifirst + 1), nj = std::max(1, b.jlast - b.jfirst + 1);
    const double wx = std::max((x1 - x0) / ni, 1e-300), wy = std::max((y1 - y0) / nj, 1e-300);
    auto binX = [&](double x) { return std::clamp(static_cast<int>((x - x0) / wx), 0, ni - 1); };
    auto binY = [&](double y) { return std::clamp(static_cast<int>((y - y0) / wy), 0, nj - 1); };
    std::vector<std::vector<int>> bins(static_cast<std::size_t>(ni) * nj);
    for (const Box& box : boxes)
        for (int bx = binX(box.x0); bx <= binX(box.x1); ++bx)
            for (int by = binY(box.y0); by <= binY(box.y1); ++by)
                bins[static_cast<std::size_t>(bx) * nj + by].push_back(box.c);
    const int count = std::min(NoGeodata, GeodataCapacity);
    for (int n = 0; n < count; ++n) {
        const double x = GeodataX[n], y = GeodataY[n];
        if (!(x >= x0 && x <= x1 && y >= y0 && y <= y1)) continue;
        for (const int c : bins[static_cast<std::size_t>(binX(x)) * nj + binY(y)])
            if (geodataPointInCell(n, c) == 1) {
                points[c].push_back(n);
                break;
            }
    }
    return points;
}

// The weight of a neighbour in the smoothing: the face width over the centre
// distance of a rectangular cell, 1 where the cell has no extent.
double neighbourWeight(int neighbour, double across, double along) {
    if (neighbour < 1) return 0.0;
    return across > 0.0 && along > 0.0 ? across / along : 1.0;
}

}  // namespace

int writeBedroughNew() {
    if (NoGeodata == 0) readGeodata();
    if (NoGeodata <= 0 || !GeodataX || !GeodataY || !GeodataZ) return 0;
    if (!zval || !Croughness || !Cap || !Csource || !Ccellb) {
        zlog("Error: no grid for the roughness from the geodata points; bedrough.new not written\n");
        return 1;
    }
    const GridBlock& b = Blocks[1];
    double* const oldTarget = Cf;
    Cf = Croughness;

    // Bed cells of the other blocks are solved too: hold them at their
    // roughness so that coefficients left from another equation cannot move them.
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellb[c] == 0) {
            Can[c] = Cas[c] = Cae[c] = Caw[c] = 0.0;
            Cap[c] = 1e20;
            Csource[c] = Croughness[c] * 1e20;
        }
    const std::vector<std::vector<int>> points = geodataPointsPerCell(b);
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) {
            const int c = blockOneBottomCell(i, j);
            if (!c) continue;
            Can[c] = neighbourWeight(Ccelln[c], Cidist[c], Cjdist[c]);
            Cas[c] = neighbourWeight(Ccells[c], Cidist[c], Cjdist[c]);
            Cae[c] = neighbourWeight(Ccelle[c], Cjdist[c], Cidist[c]);
            Caw[c] = neighbourWeight(Ccellw[c], Cjdist[c], Cidist[c]);
            Cap[c] = Can[c] + Cas[c] + Cae[c] + Caw[c] + 1e-20;
            Csource[c] = 0.0;
            if (points[c].empty()) continue;
            const int f = Csurfb[c];
            const double nx = FnormX[f], ny = FnormY[f], nz = FnormZ[f];
            const double plane = Cx[c] * nx + Cy[c] * ny + (Cz[c] - Ckdist[c]) * nz;
            double sum = 0.0;
            for (const int m : points[c]) sum += std::fabs(GeodataX[m] * nx + GeodataY[m] * ny + GeodataZ[m] * nz - plane);
            Croughness[c] = F295 * sum / (static_cast<double>(points[c].size()) + 1e-10);
            Cap[c] = 1e20;
            Csource[c] = Croughness[c] * 1e20;
        }
    solveSurfaceBlock(4);
    Cf = oldTarget;

    // A file that cannot be made is reported and counted as lost output.
    CheckedFile out("bedrough.new");
    if (!out) {
        setStatusText("have not used 'bedrough.new' file ");
        return 1;
    }
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) {
            const int c = blockOneBottomCell(i, j);
            if (!c) continue;
            std::fprintf(out.get(), "B %d %d %lf\n", i, j, Croughness[c]);
            if (BedRoughness) BedRoughness[i][j] = Croughness[c];
            if (Broughness && Cbedcell && Cbedcell[c] >= 1 && Cbedcell[c] <= NoBedCells) Broughness[Cbedcell[c]] = Croughness[c];
        }
    out.finish();
    return 1;
}
