#pragma once
// A box grid with bed columns and a bed of sediment, for the tests of the
// bed concentration and the suspended-sediment iterations: `metric` and
// `BedMake` have run, the sizes (diameter, fall velocity) are set, and the
// per-size and per-layer arrays are made for them. Every bed column starts
// with its top layer 1 holding `layerThickness` of the given fractions (layer
// 0 the same), FirstBedCell..LastBedCell covering all bed columns, and the
// flow field at rest.
#include <vector>

#include "tests/support/box_grid.h"

struct SedimentBedShape {
    BoxGridShape grid;
    std::vector<double> diameters{0.0005};  // size 1 (coarsest) first, m
    std::vector<double> fallVelocities{0.05};
    std::vector<double> fractions{1.0};
    int layers = 2;                 // F 134
    double layerThickness = 0.5;    // of layers 0 and 1
};

class SedimentBed {
public:
    // Run inside a CaseDir. Throws std::runtime_error when the arrays cannot
    // be made.
    explicit SedimentBed(const SedimentBedShape& shape = {});

    const BoxGrid& grid() const { return grid_; }
    // Bed column of grid column (i, j) and its bottom cell.
    int bedColumn(int i, int j) const;
    int bedCell(int i, int j) const { return grid_.bottomCell(i, j); }
    // Same velocity (u, v) and k in every cell.
    void setFlow(double u, double v, double k) const;
    // Velocity and k of every cell of column (i, j).
    void setColumnFlow(int i, int j, double u, double v, double k) const;
    // Fractions of sizes 1..n in layer `layer` of every bed column.
    void setFractions(int layer, const std::vector<double>& fractions) const;

private:
    BoxGrid grid_;
};
