/*
 * Describes a one-block box grid and completes it in a fixed order: the grid member is built
 * before the constructor body measures it and numbers its bed columns.
 */
#include "tests/support/measured_box.h"

#include <stdexcept>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"

BoxGridShape singleBlockShape(int ni, int nj, int levels, double dx, double dy, double bed, double water) {
    BoxGridShape s;
    s.blocks = {BoxBlockShape{ni, nj}};
    s.cellsPerColumn = levels;
    s.dx = dx;
    s.dy = dy;
    s.bed = bed;
    s.water = water;
    return s;
}

MeasuredBox::MeasuredBox(const BoxGridShape& shape) : grid(shape) {
    if (metric() != 0) throw std::runtime_error("metric failed on the box grid");
    BedMake();
}
