#pragma once
// The slide location in the soil block: the failure surface of every soil
// column, the slides it forms (labelled in SlideNo and listed in the slide
// table of engine/state/sediment.h) and their safety factors.
#include <vector>

// The equation of the failure surface over the soil columns, indexed by bed
// cell: central and neighbour coefficients and source, and the bed cells of
// the four neighbour columns (0: none).
struct FailureSurfaceEquation {
    std::vector<double> ap, ae, aw, an, as, source;
    std::vector<int> east, west, north, south;
};

// The equation the last ComputeSlideLocation call worked on (tests and the
// slide drivers may read it; it is rebuilt at every call).
FailureSurfaceEquation& failureSurfaceEquation();

// Three Gauss-Seidel double sweeps (b1..b2, then b2..b1) of the equation on
// v, each value bounded above by `cap` and used as soon as it is written.
void failureSurfaceSweeps(double* v, int b1, int b2, double cap);

// Labels the slides among the columns the horizontal solver marked, fills the
// slide table and fixes the columns outside every slide.
void setSlideBoundary();

// The plane of entry k through (x, y, zBot) of the bottom cell of bBot and
// (x, y, zTop) of that of bTop, rising linearly along the line between them.
void setBCenLevels(int k, int bTop, int bBot, double zTop, double zBot);

// The safety factor of slide table entry k; fills its force and thickness
// means and SlideSf[k].
double slideSafetyFactor(int k);

// The last block whose soilBlock is 1 (0: none) and the first one.
int lastSoilBlock();
int firstSoilBlock();

// The top of the column of bed cell b inside block `block`: Cz + Ckdist of its
// topmost cell.
double soilColumnTop(int block, int b);

// The failure surfaces, slides and safety factors of the soil block; 0.
int ComputeSlideLocation();
