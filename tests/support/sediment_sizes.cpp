/*
 * Replaces the engine's per-size arrays with ones that fit a test's own list of sizes, then lets a
 * test pick one size as the current equation. The size count and properties are set first, and the
 * allocations follow with one row per size plus row 0. Making the sizes again replaces Cconc, so a
 * size has to be selected again afterwards.
 */
#include "tests/support/sediment_sizes.h"

#include <stdexcept>

#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/sediment.h"
#include "engine/state/suspended_sediment.h"
#include "tests/support/box_grid.h"

namespace {

template <class Shape, class T>
void make(const Shape& shape, T*& target) {
    double bytes = 0;
    target = nullptr;
    if (!allocateArray(shape, target, bytes)) throw std::runtime_error("cannot make a sediment test array");
}

}  // namespace

void makeSedimentSizes(const std::vector<double>& fallVelocities, double diameter) {
    const int n = static_cast<int>(fallVelocities.size());
    F79_2 = n;
    for (int s = 1; s <= n; ++s) {
        S_4[s] = fallVelocities[s - 1];
        S_3[s] = diameter;
    }
    // Row s belongs to size s without an offset: two fall velocities give rows 0, 1 and 2.
    const UnstructuredArray2D<double> perCell(n + 1, MaxCeller);
    for (double*** rows : {&Cconc, &Cconc_old, &CapOfSize, &CatOfSize, &CabOfSize, &CaeOfSize, &CawOfSize,
                           &CanOfSize, &CasOfSize, &Csourcem, &CattOfSize, &CabbOfSize})
        make(perCell, *rows);
    const UnstructuredArray2D<double> perBed(n + 1, bedColumnCapacity());
    for (double*** rows : {&Bconc, &Bap, &BexchangeFlux}) make(perBed, *rows);
    make(UnstructuredArray<double>(bedColumnCapacity()), BedBoundaryDischarge);
    // Layers 0 and 1 are both made below, so the layer count is raised to at least 1; a larger
    // value stays.
    F134 = std::max(F134, 1);
    make(LayeredArray<double>(2, n + 1, bedColumnCapacity()), BSedDistrib);
    makeSecondNeighbourArrays();
}

// Cf becomes an alias of row s, not a copy, so writing through it changes Cconc[s]. s must lie in
// 1..n.
void selectSize(int s) {
    Equation = EquationConcentration;
    SizeNumber = s;
    Cf = Cconc[s];
}
