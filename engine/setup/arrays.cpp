// The engine arrays: which are made, in which order, under which options.
//
// Each allocator walks a list of entries in order. An entry names one global
// array, the option that needs it and the shape it gets from the current
// sizes. The order of the lists is the order of the allocation (and of the
// logged totals); an array that a later part of the engine needs is added as
// an entry at its place in the list. The comments in brackets mark the places
// of arrays whose users are not in this build yet.
#include "engine/setup/arrays.h"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/control_params.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timei_arrays.h"

namespace {

using Condition = bool (*)();

struct ArrayEntry {
    const char* name;
    Condition condition;
    std::function<bool()> exists;
    std::function<void()> clear;
    std::function<bool(double&)> allocate;  // adds its bytes on success
    bool reportsFailure;                     // "Allocated ... when out of memory" when it fails
};

// An entry for the global `target`, made with the shape that `shape()` gives
// from the sizes current at allocation time. An array with pointer levels
// reports its failure in "zidido"; a single block fails without a message.
template <class P, class ShapeFn>
ArrayEntry arrayEntry(const char* name, P& target, ShapeFn shape, Condition condition) {
    using Shape = decltype(shape());
    static_assert(std::is_same_v<P, typename Shape::Pointer>, "the global's type must match its shape");
    return ArrayEntry{name,
                      condition,
                      [&target] { return target != nullptr; },
                      [&target] { target = nullptr; },
                      [&target, shape](double& bytes) { return allocateArray(shape(), target, bytes); },
                      Shape::depth > 1};
}

#define ARRAY(var, condition, shape) arrayEntry(#var, var, [] { return shape; }, condition)

// Sizes.
int nsed() { return F79_2; }
long long bedColumns() { return (static_cast<long long>(G1) + 3) * (static_cast<long long>(G1_2) + 3); }  // NB
bool transient() { return F17 > 1e-8; }

// Shapes that need more than one expression.
UnstructuredArray<double> perCell() { return UnstructuredArray<double>(MaxCeller); }
UnstructuredArray<int> perCellInt() { return UnstructuredArray<int>(MaxCeller); }
UnstructuredArray2D<double> perSizeAndCell() { return UnstructuredArray2D<double>(nsed() + 1, MaxCeller); }
UnstructuredArray<double> perFace() { return UnstructuredArray<double>(MaxFlater); }
UnstructuredArray<int> perFaceInt() { return UnstructuredArray<int>(MaxFlater); }
UnstructuredArray<double> perPoint() { return UnstructuredArray<double>(MaxPoints); }
UnstructuredArray<double> perBedColumn() { return UnstructuredArray<double>(bedColumns()); }
UnstructuredArray<int> perBedColumnInt() { return UnstructuredArray<int>(bedColumns()); }
UnstructuredArray2D<double> perSizeAndBedColumn() { return UnstructuredArray2D<double>(nsed() + 1, bedColumns()); }
long long timeiRows() { return static_cast<long long>(MaxTimeiSteps) + 1; }
long long bedLayers() { return static_cast<long long>(F134) + 1; }
UnstructuredArray<double> perTimeiRow() { return UnstructuredArray<double>(timeiRows()); }
FixedGroups<double> perTimeiRow(int values) { return FixedGroups<double>(timeiRows(), values); }
StructuredArray2D<double> plane() { return StructuredArray2D<double>(G1, G1_2); }
StructuredArray2D<int> planeInt() { return StructuredArray2D<int>(G1, G1_2); }

int koominLayers() { return (F236 != 0 || F404 != 0) ? 8 : 5; }

// Csourcem holds a row per size, or the five rows of the five-variable solver.
bool sizeCoefficients() { return nsed() > 1 || FlagTSC == 3; }
bool sourcePerSize() { return sizeCoefficients() && (F170 == 0 || nsed() > 4); }
bool sourcePerVariable() { return F170 > 0 && nsed() < 5; }

bool secondOrderNeighbours() {
    return K6[1] == 1 || K6[3] == 1 || F63 == 1 || K6[8] == 1 || (F36 >= 7 && F36 <= 10);
}

ArrayShape<double, 4> vegetationProfiles() {
    return ArrayShape<double, 4>{{bedColumns(), F201_3, static_cast<long long>(F201) + 1, F201_2}};
}

bool always() { return true; }

const std::vector<ArrayEntry>& structuredArrays() {
    static const std::vector<ArrayEntry> list = {
        ARRAY(xval, always, plane()),
        ARRAY(yval, always, plane()),
        ARRAY(zval, always, StructuredArray3D<double>(G1, G1_2, znumber)),
        // [two double planes]
        ARRAY(koominLevel, always, LayeredArray<double>(koominLayers(), G1 + 2, G1_2 + 2)),
        ARRAY(ColumnArea, always, plane()),
        // [one double plane; double [max(ni,nj)+2][max(nj,nk)+2]; int [max(ni,nj)+2][max(nj,nk)+2][3]]
        ARRAY(pointbed, always, planeInt()),
        ARRAY(OutblockMask, always, planeInt()),
        // [double [20][20]]
        ARRAY(bottomcell, [] { return F488 > 0; }, planeInt()),
        ARRAY(oldbottomcell, always, planeInt()),
        // [F 261 > 0 or F 238 > 2: int [ni+2][nj+2][2]; F 425 > 0: one int plane;
        //  F 358 > 0: four double tables; F 386 value 2 > 0: three arrays;
        //  F 143 > 0: two double and three int planes]
    };
    return list;
}

const std::vector<ArrayEntry>& unstructuredArrays() {
    static const std::vector<ArrayEntry> list = {
        // Per-cell integers.
        ARRAY(Csurfe, always, perCellInt()),
        ARRAY(Csurfw, always, perCellInt()),
        ARRAY(Csurfs, always, perCellInt()),
        ARRAY(Csurfn, always, perCellInt()),
        ARRAY(Csurft, always, perCellInt()),
        ARRAY(Csurfb, always, perCellInt()),
        ARRAY(Ccelle, always, perCellInt()),
        ARRAY(Ccellw, always, perCellInt()),
        ARRAY(Ccells, always, perCellInt()),
        ARRAY(Ccelln, always, perCellInt()),
        ARRAY(Ccellt, always, perCellInt()),
        ARRAY(Ccellb, always, perCellInt()),
        ARRAY(Cpoint1, always, perCellInt()),
        ARRAY(Cpoint2, always, perCellInt()),
        ARRAY(Cpoint3, always, perCellInt()),
        ARRAY(Cpoint4, always, perCellInt()),
        ARRAY(Cpoint5, always, perCellInt()),
        ARRAY(Cpoint6, always, perCellInt()),
        ARRAY(Cpoint7, always, perCellInt()),
        ARRAY(Cpoint8, always, perCellInt()),
        // [three int per cell]
        // [F 65 value 4 > 1: one int per cell, before Cparent]
        ARRAY(Cparent, [] { return F65_4 > 1; }, perCellInt()),
        // [one int per cell]
        ARRAY(Cdeadend, always, perCellInt()),
        ARRAY(Ctrekant, always, perCellInt()),
        // [F 114 = 20: four int per cell; F 137 > 0: four int per cell, four int [MaxCeller][nk]]

        // Per-cell doubles.
        // [eight double per cell]
        ARRAY(Cdzdk, always, perCell()),
        ARRAY(Cidist, always, perCell()),
        ARRAY(Cjdist, always, perCell()),
        ARRAY(Ckdist, always, perCell()),
        // [two double per cell]
        ARRAY(Cz, always, perCell()),
        ARRAY(CinvAp, always, perCell()),
        ARRAY(Cvol, always, perCell()),
        ARRAY(Cxvel, always, perCell()),
        ARRAY(Cyvel, always, perCell()),
        ARRAY(Czvel, always, perCell()),
        ARRAY(Pres, always, perCell()),
        ARRAY(Ckinen, always, perCell()),
        ARRAY(Cepsilon, always, perCell()),
        // [two double per cell]
        ARRAY(Cf, always, perCell()),
        // [one double per cell]
        ARRAY(CnutH, always, perCell()),
        ARRAY(CnutV, always, perCell()),
        ARRAY(Careax, always, perCell()),
        ARRAY(Careay, always, perCell()),
        ARRAY(Careaz, always, perCell()),
        ARRAY(Croughness, always, perCell()),
        ARRAY(Cporosity, [] { return F115 > 0; }, perCell()),
        ARRAY(Cap, always, perCell()),
        ARRAY(Cae, always, perCell()),
        ARRAY(Caw, always, perCell()),
        ARRAY(Cas, always, perCell()),
        ARRAY(Can, always, perCell()),
        ARRAY(Cat, always, perCell()),
        ARRAY(Cab, always, perCell()),
        ARRAY(CfJacobi, always, perCell()),
        // [one double per cell]
        ARRAY(CatOfSize, sizeCoefficients, perSizeAndCell()),
        ARRAY(CabOfSize, sizeCoefficients, perSizeAndCell()),
        ARRAY(CapOfSize, sizeCoefficients, perSizeAndCell()),
        ARRAY(Csourcem, sourcePerSize, perSizeAndCell()),
        // [5 <= F 78 <= 99: four [nsed+1][MaxCeller]]
        // [F 170 > 0: one [5][MaxCeller], before FiveVariables]
        ARRAY(FiveVariables, [] { return F170 > 0; }, UnstructuredArray2D<double>(5, MaxCeller)),
        ARRAY(Csourcem, sourcePerVariable, UnstructuredArray2D<double>(5, MaxCeller)),
        // [F 137 > 0: four [MaxCeller][nk], and four more with second-order options]
        ARRAY(Caee, secondOrderNeighbours, perCell()),
        ARRAY(Caww, secondOrderNeighbours, perCell()),
        ARRAY(Cass, secondOrderNeighbours, perCell()),
        ARRAY(Cann, secondOrderNeighbours, perCell()),
        ARRAY(Catt, secondOrderNeighbours, perCell()),
        ARRAY(Cabb, secondOrderNeighbours, perCell()),
        ARRAY(Csource, always, perCell()),
        ARRAY(Cxvel_old, transient, perCell()),
        ARRAY(Cyvel_old, transient, perCell()),
        ARRAY(Czvel_old, transient, perCell()),
        ARRAY(Pres_old, transient, perCell()),
        ARRAY(Ckinen_old, transient, perCell()),
        ARRAY(Cepsilon_old, transient, perCell()),
        // [transient: one double per cell]
        ARRAY(Cxvel_older, [] { return transient() && F208 > 0; }, perCell()),
        ARRAY(Cyvel_older, [] { return transient() && F208 > 0; }, perCell()),
        ARRAY(Czvel_older, [] { return transient() && F208 > 0; }, perCell()),
        // [F 171 > 0: one double per cell, three more when F 171 is not 1]
        ARRAY(Cconc, always, perSizeAndCell()),
        ARRAY(Cconc_old, transient, perSizeAndCell()),
        ARRAY(Ccomp, [] { return F50 > 0; }, UnstructuredArray2D<double>(F50, MaxCeller)),
        // [F 50 > 0 and transient: one [F 50][MaxCeller]]
        ARRAY(Cu_res, [] { return F153 == 1; }, perCell()),
        ARRAY(Cv_res, [] { return F153 == 1; }, perCell()),
        ARRAY(Cw_res, [] { return F153 == 1; }, perCell()),
        ARRAY(Cpres_res, [] { return F153 == 1; }, perCell()),
        ARRAY(Ck_res, [] { return F153 == 1; }, perCell()),
        ARRAY(Ceps_res, [] { return F153 == 1; }, perCell()),
        ARRAY(CslideState, [] { return F236 > 0 || F248 > 0; }, perCellInt()),
        ARRAY(CslideRatio, [] { return F236 > 0 || F248 > 0; }, perCell()),
        // [F 248 > 0: one [13][MaxCeller]; F 311 > 0: three [3][MaxCeller];
        //  F 248 > 0: three double per cell; F 71 = 5: one double per cell]

        // Per face, per point and records.
        ARRAY(Fcell1, always, perFaceInt()),
        ARRAY(Fcell2, always, perFaceInt()),
        ARRAY(FfarCell1, always, perFaceInt()),
        ARRAY(FfarCell2, always, perFaceInt()),
        ARRAY(Ftype1, always, perFaceInt()),
        ARRAY(Ftype2, always, perFaceInt()),
        // [eight int per face]
        ARRAY(Fflux, always, perFace()),
        // [two double per face]
        ARRAY(Farea, always, perFace()),
        ARRAY(Fdist1, always, perFace()),
        ARRAY(Fdist2, always, perFace()),
        ARRAY(FvecX, always, perFace()),
        ARRAY(FvecY, always, perFace()),
        ARRAY(FvecZ, always, perFace()),
        // [three double per face; F 311 > 0: two [4][MaxFlater]]
        ARRAY(PointX, always, perPoint()),
        ARRAY(PointY, always, perPoint()),
        ARRAY(PointZ, always, perPoint()),
        // [three int per point; F 65 value 4 > 0: the F65_4 record arrays]
        ARRAY(CoarseCells, [] { return F152 == 2; }, FixedGroups<int>(MaxCeller, 2)),
        ARRAY(CoarseCells, [] { return (F152 > 0 && F152 != 2) || (F152 <= 0 && F168 > 0); },
              FixedGroups<int>(MaxCeller, 5)),
        // [two double [NL]; F 186 > 0, F 261 = 18 or F 343 = 2: two double per cell]
        ARRAY(TimeiTimes, transient, perTimeiRow()),
        ARRAY(TimeiTimeStep, transient, perTimeiRow()),
        ARRAY(TimeiLevel1, transient, perTimeiRow()),
        ARRAY(TimeiLevel2, transient, perTimeiRow()),
        ARRAY(TimeiConc, transient, perTimeiRow(20)),
        ARRAY(TimeiWind, transient, perTimeiRow(3)),
        ARRAY(TimeiIrradiance, transient, perTimeiRow()),
        ARRAY(TimeiExtra, transient, perTimeiRow()),
        ARRAY(TimeiDischarge, transient, perTimeiRow(10)),
        ARRAY(SurfacePairs, always, FixedGroups<int>(F65_5, 2)),

        // Structured arrays.
        ARRAY(ant, always, planeInt()),
        ARRAY(antlin, always, planeInt()),
        ARRAY(cellijk, always, StructuredArray3D<int>(G1, G1_2, std::max(znumber, F168))),
        // [14 <= F 64 <= 15: one int 3-D array; three int planes; F 64 = 9: three int planes;
        //  F 394 > 1000: two int planes; F 488 > 0: seven int and three double planes]

        ARRAY(Cbedcell, always, perCellInt()),
        // [F 147 value 2 = 0: one double per cell; = 2: one double per cell]

        // Per bed column.
        ARRAY(Bcell, always, perBedColumnInt()),
        ARRAY(Bcell_old, always, perBedColumnInt()),
        // [F 339 > 0: one int]
        ARRAY(SlideNo, always, perBedColumnInt()),
        ARRAY(Bnocells, always, perBedColumnInt()),
        ARRAY(Bnocells_old, always, perBedColumnInt()),
        ARRAY(Bkooi, always, perBedColumnInt()),
        ARRAY(Bkooj, always, perBedColumnInt()),
        // [F 261 > 0 or F 238 > 2: one int]
        ARRAY(ColumnDepth, always, perBedColumn()),
        ARRAY(ColumnDepth_old, always, perBedColumn()),
        // [one double; F 400 > 0: one [F134+1][nsed+1][NB]]
        // [F 255 > 1, F 37 = 3 or F 236 > 0: one double, before Bsolidfraction]
        ARRAY(Bsolidfraction, [] { return F255 > 1 || FlagTSC == 3 || F236 > 0; },
              UnstructuredArray2D<double>(bedLayers(), bedColumns())),
        // [F 385 or F 330 > 0: one [F134+1][NB], one double more when F 385 > 4]
        // [five double]
        ARRAY(Bedmove, always, perBedColumn()),
        // [one double]
        ARRAY(Barea, always, perBedColumn()),
        // [F 236 or F 248 > 0: three double; 6 <= F 233 <= 7: one double]
        ARRAY(BSedDistrib, always, LayeredArray<double>(bedLayers(), nsed() + 1, bedColumns())),
        // [three [nsed+1][NB]]
        ARRAY(Bupflux, [] { return FlagTSC == 3; }, perSizeAndBedColumn()),
        // [F 79 value 1 > 0: one [F 79][NB]]
        ARRAY(BlayerTop, always, perBedColumnInt()),
        ARRAY(Bbedchange, [] { return FlagTSC == 3; }, perSizeAndBedColumn()),
        ARRAY(Blevel, [] { return F36 == 50 || F271 > 0; }, perBedColumn()),
        // [F 36 = 50: one double; F 262 > 0: one double; F 274 > 0: four double;
        //  F 277 > 0: one double; F 351 > 0: one double]
        ARRAY(F371Level, [] { return F371 > 0; }, perBedColumn()),
        // [F 394 > 0: one int; F 371 > 0: one double; F 285 = 3: two double;
        //  two int [20][25] and one char [20][25]]
        ARRAY(Bveg, [] { return F115 > 0; }, vegetationProfiles()),
        // [F 115 > 0: one double [F 201 value 3 + 1]; one [nsed+1][NB]; F 433 > 0: one double;
        //  F 37 = 3: one int; F 417 > 0: one [nsed+1][NB]; F 424 > 0: four [1000];
        //  F 548 > 0: one int; F 552 > 0: one int [ni+3][nj+3]]
        ARRAY(BedShear, [] { return F499 > 0 || F189 > 0; }, plane()),
        // [F 71 > 0: three double; F 329 value 11 = 19: six [4][200], one [4][200][nsed+1]]
    };
    return list;
}

#undef ARRAY

// The extents OutblockMask was made with, so that clearing it never reaches
// past its block when G 1 changes after the allocation.
long long maskRows = 0;
long long maskColumns = 0;

// Makes the arrays of `list` in order. False when one could not be obtained;
// the arrays made before it stay.
bool allocateInOrder(const std::vector<ArrayEntry>& list, double& bytes) {
    for (const ArrayEntry& entry : list) {
        if (!entry.condition() || entry.exists()) continue;
        if (!entry.allocate(bytes)) {
            if (entry.reportsFailure) zlog("Allocated %lf Mbyte when out of memory\n", bytes * 1e-6);
            return false;
        }
    }
    return true;
}

void requireLog() {
    if (!zlogTry("%s", "")) {
        setStatusText(CannotOpenZidido);
        fatalExit(-3);
    }
}

// Layers 0 and 1 of every bed column start with the size distribution of the
// N data sets, or with size 1 only when there is none; thicknesses stay 0.
void setInitialBedComposition() {
    const long long columns = bedColumns();
    const int sizes = nsed();
    for (int layer = 0; layer <= std::min(1, F134); ++layer) {
        for (int s = 1; s <= sizes; ++s) {
            double fraction = 0.0;
            if (NoNDataSets < 1)
                fraction = s == 1 ? 1.0 : 0.0;
            else if (s < SizeSlots)
                fraction = NFractions[0][s];
            double* row = BSedDistrib[layer][s];
            for (long long b = 1; b < columns; ++b) row[b] = fraction;
        }
    }
}

}  // namespace

void resetArrayPointers() {
    for (const ArrayEntry& entry : structuredArrays()) entry.clear();
    for (const ArrayEntry& entry : unstructuredArrays()) entry.clear();
    releaseMetricArrays();
    releaseArrayBlocks();
    maskRows = maskColumns = 0;
}

int allocateStructuredArrays() {
    requireLog();
    setStatusText("Initializing arrays");
    const bool maskWasEmpty = OutblockMask == nullptr;
    double bytes = 0;
    if (!allocateInOrder(structuredArrays(), bytes)) return -1;
    if (maskWasEmpty) {
        maskRows = static_cast<long long>(G1) + 2;
        maskColumns = static_cast<long long>(G1_2) + 2;
    }
    if (znumber > MaxGridLevels)
        fatalError(-2, "Error - increase zdistrib array, nz = %lld\n", static_cast<long long>(znumber) + 2);
    zlog("Have allocated %12.2lf Mbytes structured arrays\n", bytes * 1e-6);
    // [F 294 > 0: double [F 294 + 2][20][20] and double [F 294 + 2], outside the logged total]
    for (long long i = 0; i <= std::min<long long>(G1, maskRows - 1); ++i)
        for (long long j = 0; j <= std::min<long long>(G1_2, maskColumns - 1); ++j) OutblockMask[i][j] = 0;
    setStatusText("Initiation of arrays o.k");
    return 0;
}

double allocateUnstructuredArrays() {
    requireLog();
    setStatusText("Initializing arrays");
    if (Csurfe) fatalExit(-1);  // the unstructured arrays are made once per program
    double bytes = 0;
    if (!allocateInOrder(unstructuredArrays(), bytes)) return -1.0;
    setInitialBedComposition();
    if (F371Level)
        for (long long b = 1; b < bedColumns(); ++b) F371Level[b] = -1000.0;
    zlog("Have allocated %12.2lf Mbytes unstructured arrays\n\n", bytes * 1e-6);
    setStatusText("Unstructured arrays o.k     ");
    return bytes;
}
