/*
 * Makes the geometry arrays on demand and remembers how long they are. The two ensure functions
 * fill only pointers that are still null, so they can be called repeatedly, and the lengths are
 * recorded once and kept until release. Code that loops over the arrays can ask the entry
 * functions for the usable length. The release function clears pointers, lengths and ranges
 * together, so that no count outlives the arrays it described.
 */
#include "engine/state/metric_arrays.h"

#include <algorithm>

#include "engine/state/arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"




int NestedBlockFlag[BlockTableSize];

double* GeodataX;
double* GeodataY;
double* GeodataZ;
int* GeodataFlag;
int GeodataCapacity;

double TriangleX[5];
double TriangleY[5];


std::atomic<int> MetricFailure{0};

namespace {

// Entries of the arrays made here; -1 while none was made here.
int cellEntries = -1;
int faceEntries = -1;
int listedCount = -1;

// An existing array counts as success whatever its length; the byte count from the allocator is
// not used.
template <class T>
bool makeIfMissing(T*& target, long long entries) {
    if (target) return true;
    double bytes = 0;
    return allocateArray(UnstructuredArray<T>(entries), target, bytes);
}

}  // namespace

bool ensureMetricArrays() {
    const long long cells = MaxCeller, faces = MaxFlater;
    bool madeCells = false, madeFaces = false;
    for (double** a : {&Cdxdi, &Cdydi, &Cdzdi, &Cdxdj, &Cdydj, &Cdzdj, &Cdxdk, &Cdydk, &Cx, &Cy}) {
        // Tested before the call below, which leaves the pointer non-null and would hide that the
        // array was new.
        madeCells = madeCells || *a == nullptr;
        if (!makeIfMissing(*a, cells)) return false;
    }
    madeCells = madeCells || Cparent == nullptr;
    if (!makeIfMissing(Cparent, cells)) return false;
    for (int** a : {&Fpoint1, &Fpoint2, &Fpoint3, &Fpoint4, &FaceKind, &FaceSign}) {
        madeFaces = madeFaces || *a == nullptr;
        if (!makeIfMissing(*a, faces)) return false;
    }
    for (double** a : {&Fheight, &FnormX, &FnormY, &FnormZ}) {
        madeFaces = madeFaces || *a == nullptr;
        if (!makeIfMissing(*a, faces)) return false;
    }
    if (madeCells && cellEntries < 0) cellEntries = MaxCeller;
    if (madeFaces && faceEntries < 0) faceEntries = MaxFlater;
    return true;
}

bool ensureListedBoundaryCells() {
    // One entry more than F65_4 because the entries are numbered from 1: 10000 gives 10001, and a
    // negative value still gives one.
    const long long entries = static_cast<long long>(std::max(F65_4, 0)) + 1;
    double bytes = 0;
    if (!makeIfMissing(ListedFace, entries) || !makeIfMissing(ListedBlock, entries)) return false;
    if (!ListedDonor && !allocateArray(FixedGroups<int>(entries, 4), ListedDonor, bytes)) return false;
    if (!ListedDirection && !allocateArray(LayeredArray<double>(entries, 4, 3), ListedDirection, bytes)) return false;
    if (listedCount < 0) listedCount = static_cast<int>(entries);
    return true;
}

int metricCellEntries() { return cellEntries < 0 ? MaxCeller : std::min(cellEntries, MaxCeller); }
// With faces made for 80000, a MaxFlater raised to 100000 still gives 80000, and one lowered to
// 50000 gives 50000.
int metricFaceEntries() { return faceEntries < 0 ? MaxFlater : std::min(faceEntries, MaxFlater); }
int listedEntries() { return listedCount < 0 ? std::max(F65_4, 0) + 1 : listedCount; }

void releaseMetricArrays() {
    for (double** a : {&Cdxdi, &Cdydi, &Cdzdi, &Cdxdj, &Cdydj, &Cdzdj, &Cdxdk, &Cdydk, &Cx, &Cy, &Fheight, &FnormX,
                       &FnormY, &FnormZ, &GeodataX, &GeodataY, &GeodataZ})
        *a = nullptr;
    for (int** a : {&Fpoint1, &Fpoint2, &Fpoint3, &Fpoint4, &FaceKind, &FaceSign, &ListedFace, &ListedBlock,
                    &CmultiCountE, &CmultiCountW, &CmultiCountN, &CmultiCountS, &GeodataFlag})
        *a = nullptr;
    ListedDonor = nullptr;
    ListedDirection = nullptr;
    // Back to -1, so the entry functions follow the current capacities until arrays are made
    // again.
    cellEntries = faceEntries = listedCount = -1;
    std::fill(std::begin(NestedBlockFlag), std::end(NestedBlockFlag), 0);
    std::fill(std::begin(TriangleX), std::end(TriangleX), 0.0);
    std::fill(std::begin(TriangleY), std::end(TriangleY), 0.0);
    NoSurfacePairs = 0;
    FirstCell = LastCell = FirstSurface = LastSurface = 0;
    GeodataCapacity = 0;
    MetricFailure = 0;
}
