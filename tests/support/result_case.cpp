/*
 * Makes a two-block grid, fills the engine state with formula values and takes a copy of it for
 * later comparison. The grid comes straight from the box builder or goes through Unstructure as
 * well; a fresh one is left without the measures and bed columns computed here. The formulas use
 * cell centres, face areas and bed numbers, so these must exist before fillAnalyticState runs.
 * captureWrittenResult copies out of the engine arrays, so it has to run before they are changed
 * or released.
 */
#include "tests/support/result_case.h"

#include <cmath>
#include <stdexcept>

#include "engine/grid/bed_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// The blocks have 12 + 6 = 18 columns. The origin (100, 200, 10) and the depth of 3 are repeated
// as constants in analyticFlow, so both places must change together.
BoxGridShape resultShape() {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{4, 3}, BoxBlockShape{3, 2}};
    shape.dx = 2.0;
    shape.dy = 1.5;
    shape.x0 = 100.0;
    shape.y0 = 200.0;
    shape.bed = 10.0;
    shape.water = 13.0;
    return shape;
}

void finishResultGrid(bool fresh) {
    if (!fresh) {
        if (metric() != 0) throw std::runtime_error("the result grid has no metrics");
        BedMake();
    }
    zididoStartFresh();
}

}  // namespace

std::unique_ptr<BoxGrid> makeResultGrid(bool fresh) {
    auto grid = std::make_unique<BoxGrid>(resultShape());
    finishResultGrid(fresh);
    return grid;
}

std::unique_ptr<BoxGrid> makeGeneratedResultGrid(bool fresh, const std::function<void()>& beforeGeneration) {
    auto grid = std::make_unique<BoxGrid>(resultShape());
    // The hook sees the box grid already built but not yet passed through Unstructure.
    if (beforeGeneration) beforeGeneration();
    // The cells the grid generator makes from these blocks and levels, so that
    // the grid the restart reader regenerates is the one the files were
    // written from.
    MaxDepth = ResultMaxDepth;
    if (Unstructure() < 0) throw std::runtime_error("the result grid cannot be generated");
    finishResultGrid(fresh);
    return grid;
}

// Values of several magnitudes and signs, so that the printed precision
// matters everywhere.
CellFlow analyticFlow(int c) {
    // Measured from the grid's origin: a centre at (101, 200.75, 10.5) gives x = 1, y = 0.75, z =
    // 0.5 and a pressure of 9810 * 2.5 + 0.123456789 = 24525.123456789. The divisor 0.5 + z stays
    // positive for cells above the bed.
    const double x = Cx[c] - 100.0, y = Cy[c] - 200.0, z = Cz[c] - 10.0;
    return {0.8 + 0.05 * x - 0.02 * y + 1e-7 * z,
            0.013 * std::sin(x + 0.3 * y),
            -1.25e-4 * z * (1 + 0.1 * x),
            1.0e-3 * (1 + z) + 1e-5 * x * y,
            2.5e-4 * (1 + x * y) / (0.5 + z),
            9810.0 * (3.0 - z) + 0.123456789 * x};
}

// The cosine moves the factor only between 0.29 and 0.31, so the flux keeps the sign of the area.
double analyticFlux(int face) { return 1000.0 * Farea[face] * (0.3 + 0.01 * std::cos(0.7 * face)); }

double analyticBedRoughness(int b) { return 0.05 + 0.001 * b; }
double analyticCellRoughness(int b) { return 0.01 + 0.0001 * b; }
// Runs through five heights, zero included: column 7 gets 0.004 and column 10 gets 0.
double analyticBedformHeight(int b) { return 0.002 * (b % 5); }
// Each index has its own decimal place, so swapped indices show up: layer 1, s 2, b 3 gives 0.25 +
// 0.01 + 0.000003 = 0.260003.
double analyticLayer(int layer, int s, int b) {
    if (s == 0) return 0.1 * (layer + 1) + 0.001 * b;
    return 0.125 * s + 0.01 * layer + 0.000001 * b;
}
// Unequal weights tell i from j: (2, 3) gives 8.517 and (3, 2) gives 8.528.
double analyticNonErodible(int i, int j) { return 8.5 + 0.01 * i - 0.001 * j; }
double analyticBedChange(int i, int j) { return 0.000123 * i * j - 0.002; }

void fillAnalyticState() {
    for (int c = 1; c <= NoCells; ++c) {
        const CellFlow v = analyticFlow(c);
        Cxvel[c] = v.u;
        Cyvel[c] = v.v;
        Czvel[c] = v.w;
        Ckinen[c] = v.k;
        Cepsilon[c] = v.epsilon;
        Pres[c] = v.p;
    }
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = analyticFlux(f);
    for (int b = 1; b <= NoBedCells; ++b) {
        Broughness[b] = analyticBedRoughness(b);
        // Indexed by the bottom cell, unlike its neighbours, which go by bed column.
        Croughness[Bcell[b]] = analyticCellRoughness(b);
        BbedformHeight[b] = analyticBedformHeight(b);
        for (int layer = 0; layer <= F134; ++layer)
            for (int s = 0; s <= F79_2; ++s) BSedDistrib[layer][s][b] = analyticLayer(layer, s, b);
    }
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            koominLevel[3][i][j] = analyticNonErodible(i, j);
            koominLevel[1][i][j] = analyticBedChange(i, j);
        }
    MaxDepth = ResultMaxDepth;
    Iter = 417;
    setStimet(3600.5);
    for (int e = 1; e <= NoResiduals; ++e) setMaxResidual(e, 0.001 * e);
}


WrittenResult captureWrittenResult() {
    WrittenResult w;
    w.cells = NoCells;
    w.faces = NoSurfaces;
    w.points = NoPoints;
    w.bedCells = NoBedCells;
    w.maxDepth = MaxDepth;
    // Starts at 0 so that the position in each vector equals the cell number.
    for (int c = 0; c <= NoCells; ++c) {
        w.flow.push_back({Cxvel[c], Cyvel[c], Czvel[c], Ckinen[c], Cepsilon[c], Pres[c]});
        w.centreX.push_back(Cx[c]);
        w.centreY.push_back(Cy[c]);
        w.centreZ.push_back(Cz[c]);
    }
    // The extra element likewise keeps face f at index f.
    w.flux.assign(Fflux, Fflux + NoSurfaces + 1);
    w.bed.resize(static_cast<std::size_t>(NoBedCells) + 1);
    for (int b = 1; b <= NoBedCells; ++b) {
        WrittenResult::BedColumn& column = w.bed[static_cast<std::size_t>(b)];
        column.bottomCell = Bcell[b];
        column.roughness = Broughness[b];
        column.cellRoughness = Croughness[Bcell[b]];
        column.bedformHeight = BbedformHeight[b];
        column.layers.resize(static_cast<std::size_t>(F134) + 1);
        for (int layer = 0; layer <= F134; ++layer)
            for (int s = 0; s <= F79_2; ++s)
                column.layers[static_cast<std::size_t>(layer)].push_back(BSedDistrib[layer][s][b]);
    }
    // Walks the corner lines, one more than the columns each way: the blocks of resultShape give 5
    // * 4 + 4 * 3 = 32 entries.
    for (int k = 1; k <= NoBlocks; ++k)
        for (int i = Blocks[k].ifirst - 1; i <= Blocks[k].ilast; ++i)
            for (int j = Blocks[k].jfirst - 1; j <= Blocks[k].jlast; ++j)
                w.gridPoints.push_back({i, j, zval[i][j][1], zval[i][j][znumber], koominLevel[3][i][j],
                                        koominLevel[1][i][j]});
    return w;
}
