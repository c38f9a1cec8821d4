/*
 * Puts the engine's global state into a known sediment-bed condition on a box grid. The
 * constructor sets the sizes and layer count, computes the metrics, numbers the bed columns, and
 * only then makes and fills the arrays, whose dimensions come from those steps. The setters
 * afterwards overwrite flow or bed fractions in place. They are const because they change engine
 * arrays, not the object.
 */
#include "tests/support/sediment_bed.h"

#include <stdexcept>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"

namespace {

// Clears the pointer before allocating, so the target no longer shows an array made earlier for
// other dimensions. The byte count is needed by the call and then dropped.
template <class Shape, class Pointer>
void remake(const Shape& shape, Pointer& target) {
    double bytes = 0;
    target = nullptr;
    if (!allocateArray(shape, target, bytes)) throw std::runtime_error("a sediment array cannot be made");
}

}  // namespace

SedimentBed::SedimentBed(const SedimentBedShape& shape) : grid_(shape.grid) {
    // The number of diameters alone decides the number of sizes, so fallVelocities needs at least
    // as many entries.
    const int n = static_cast<int>(shape.diameters.size());
    F79_2 = n;
    F134 = shape.layers;
    for (int s = 1; s <= n; ++s) {
        S_3[s] = shape.diameters[s - 1];
        S_4[s] = shape.fallVelocities[s - 1];
    }
    if (metric() != 0) throw std::runtime_error("metric refused the box grid");
    BedMake();

    // Sizes count from 1 and layers from 0 to F134, so both dimensions need one extra entry: one
    // size and two layers give 2 rows and 3 layers.
    const long long rows = n + 1, columns = bedColumnCapacity(), cells = MaxCeller, layers = F134 + 1;
    for (double*** a : {&Bconc, &Bsource, &Bap, &Bupflux, &Bbedchange, &Bvolleft})
        remake(UnstructuredArray2D<double>(rows, columns), *a);
    for (double*** a : {&Cconc, &Cconc_old, &CatOfSize, &CabOfSize, &CapOfSize, &Csourcem})
        remake(UnstructuredArray2D<double>(rows, cells), *a);
    // Indexed [layer][s][bed column], where s = 0 holds the thickness and s = 1..n the fractions.
    remake(LayeredArray<double>(layers, rows, columns), BSedDistrib);
    remake(UnstructuredArray2D<double>(layers, columns), Bsolidfraction);
    remake(UnstructuredArray<int>(columns), BerosionLayer);
    remake(StructuredArray2D<double>(G1, G1_2), BedShear);

    FirstBedCell = 1;
    LastBedCell = NoBedCells;
    for (int b = 1; b <= NoBedCells; ++b) {
        BlayerTop[b] = 1;
        // Every layer gets the solid fraction, but only layers 0 and 1 get a thickness here.
        for (int layer = 0; layer <= F134; ++layer) Bsolidfraction[layer][b] = F26;
        BSedDistrib[0][0][b] = BSedDistrib[1][0][b] = shape.layerThickness;
    }
    // Writes entries from s = 1 on, so the thickness just stored at s = 0 survives.
    setFractions(0, shape.fractions);
    setFractions(1, shape.fractions);
    for (int c = 1; c <= NoCells; ++c) Croughness[c] = 0.01;
}

int SedimentBed::bedColumn(int i, int j) const { return pointbed[i][j]; }

void SedimentBed::setFlow(double u, double v, double k) const {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = u;
        Cyvel[c] = v;
        Ckinen[c] = k;
    }
}

void SedimentBed::setColumnFlow(int i, int j, double u, double v, double k) const {
    // Levels count from 1 at grid_.cell, up to the number of cells the box shape gives each
    // column.
    for (int level = 1; level <= grid_.shape().cellsPerColumn; ++level) {
        const int c = grid_.cell(i, j, level);
        Cxvel[c] = u;
        Cyvel[c] = v;
        Ckinen[c] = k;
    }
}

// The vector must not be longer than the number of sizes the arrays were made for. With a shorter
// one the remaining sizes keep their old fractions.
void SedimentBed::setFractions(int layer, const std::vector<double>& fractions) const {
    for (int b = 1; b <= NoBedCells; ++b)
        for (int s = 1; s <= static_cast<int>(fractions.size()); ++s) BSedDistrib[layer][s][b] = fractions[s - 1];
}
