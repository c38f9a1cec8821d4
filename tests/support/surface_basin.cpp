/*
 * Builds a small rectangular basin in the global grid state, with bed and water levels taken from
 * two functions of the plan position. The constructor lays out the block, generates the cells from
 * it, then computes the metrics and the bed, since each stage works on what the one before left in
 * the globals. A separate helper lends storage to the four diagonal coefficient pointers for as
 * long as it lives.
 */
#include "tests/support/surface_basin.h"

#include <stdexcept>

#include "engine/grid/bed_columns.h"
#include "engine/grid/block_table.h"
#include "engine/grid/metric.h"
#include "engine/grid/grid.h"
#include "engine/grid/unstructure.h"
#include "engine/solver/solver.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"

KernelGridSize SurfaceBasin::basinSize() {
    KernelGridSize size;
    size.ni = 12;
    size.nj = 10;
    size.znumber = 6;
    size.cells = 1200;
    size.faces = 5000;
    size.points = 3000;
    return size;
}

SurfaceBasin::SurfaceBasin(int ni, int nj, Level bed, Level water, void (*options)()) {
    const GridBlock block = KernelGrid::block(2, 1 + ni, 2, 1 + nj);
    // Must come before the loop, which evaluates the bed and water functions at xval and yval.
    KernelGrid::placeBlock(block, 0.0, 0.0, 1.0, 1.0);
    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j)
            KernelGrid::setLevels(i, j, bed(xval[i][j], yval[i][j]), water(xval[i][j], yval[i][j]));
    appendBlock(block);
    // Called before Unstructure, so settings made here are in place when the cells are generated.
    if (options) options();
    setStimet(0.0);
    if (Unstructure() < 0) throw std::runtime_error("the basin could not be generated");
    if (metric() != 0) throw std::runtime_error("the basin has no metrics");
    BedMake();
    setSolverRange();
    iPres = block.ilast;
    jPres = block.jfirst;
    F36 = 2;
}

double SurfaceBasin::level(int i, int j) { return zval[i][j][znumber]; }

// The extra entry makes index MaxCeller itself valid.
DiagonalCoefficients::DiagonalCoefficients()
    : ee(MaxCeller + 1), ww(MaxCeller + 1), ss(MaxCeller + 1), nn(MaxCeller + 1) {
    Caee = ee.data();
    Caww = ww.data();
    Cass = ss.data();
    Cann = nn.data();
}

DiagonalCoefficients::~DiagonalCoefficients() {
    // Cleared only while it still points at this object's storage; a pointer set elsewhere in the
    // meantime is left alone.
    if (Caee == ee.data()) Caee = nullptr;
    if (Caww == ww.data()) Caww = nullptr;
    if (Cass == ss.data()) Cass = nullptr;
    if (Cann == nn.data()) Cann = nullptr;
}
