// The engine arrays: which are made, in which order, under which options.
//
// Each allocator walks a list of entries in order. An entry names one global
// array, the option that needs it and the shape it gets from the current
// sizes. The order of the lists is the order of the allocation (and of the
// logged totals); an array that a later part of the engine needs is added as
// an entry at its place in the list.
#include "engine/setup/arrays.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/column_step_choice.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/control_params.h"
#include "engine/state/sediment.h"
#include "engine/state/side_files.h"
#include "engine/state/structured_grid.h"
#include "engine/state/suspended_sediment.h"
#include "engine/state/timei_arrays.h"

namespace {

using Condition = bool (*)();

// One row of an allocation list, with the type of its array hidden behind closures so that arrays
// of different element types and depths fit in one vector. The closures hold a reference to the
// global and the recipe for its shape, never a size. allocateInOrder drives condition, exists and
// allocate; bytesToMake drives condition, exists and size for the estimate made beforehand;
// resetArrayPointers uses clear alone.
struct ArrayEntry {
    const char* name;
    // A plain function pointer, so a lambda given here may capture nothing: a condition can depend
    // only on global options, read at the moment it is called.
    Condition condition;
    std::function<bool()> exists;
    std::function<void()> clear;
    // False means that the array could not be obtained. The double it receives is a running total
    // shared by the whole list.
    std::function<bool(double&)> allocate;  // adds its bytes on success
    bool reportsFailure;                     // "Allocated ... when out of memory" when it fails
    std::function<double()> size;            // bytes of its data block with the sizes of now
};

// An entry for the global `target`, made with the shape that `shape()` gives
// from the sizes current at allocation time. An array with pointer levels
// reports its failure in "zidido"; a single block fails without a message.
template <class P, class ShapeFn>
ArrayEntry arrayEntry(const char* name, P& target, ShapeFn shape, Condition condition) {
    using Shape = decltype(shape());
    // Only the pointer types are compared, at compile time. An int shape on a double global does
    // not build, but two shapes with the same pointer type pass alike, so the right extents remain
    // the responsibility of the entry.
    static_assert(std::is_same_v<P, typename Shape::Pointer>, "the global's type must match its shape");
    // The target is captured by reference because the closures outlive this call; it must
    // therefore be a global and not a local variable. The clear closure only sets the pointer to
    // null and gives no memory back, which is why resetArrayPointers deals with the blocks
    // separately.
    return ArrayEntry{name,
                      condition,
                      [&target] { return target != nullptr; },
                      [&target] { target = nullptr; },
                      [&target, shape](double& bytes) { return allocateArray(shape(), target, bytes); },
                      Shape::depth > 1,
                      [shape] {
                          // The shape is evaluated anew here, so the estimate follows the options
                          // of the moment just as the allocation does.
                          std::size_t elements = 0;
                          // When no element count can be formed from the extents, the need becomes
                          // infinite. The sum in bytesToMake is then infinite too, and
                          // refuseArraysBeyondMemory refuses it against any finite room.
                          if (!array_detail::product(shape().extents, Shape::depth, elements)) return HUGE_VAL;
                          // The count is converted before it is multiplied, so the byte figure is
                          // computed in double and cannot wrap around in an integer type.
                          return static_cast<double>(elements) * sizeof(typename Shape::Element);
                      }};
}

// The shape expression is placed inside a lambda, which delays it until the allocation or the
// estimate asks for it. The preprocessor splits arguments at commas outside round brackets, so a
// shape written with braces, such as those of plotval and contourVisited, needs an extra pair of
// round brackets around it.
#define ARRAY(var, condition, shape) arrayEntry(#var, var, [] { return shape; }, condition)

// An entry whose failure is logged although its array is a single block.
ArrayEntry logged(ArrayEntry entry) {
    // Overrides the default of arrayEntry, where only a depth above 1 reports. The flag decides
    // about the message only: allocateInOrder stops at a failed entry either way.
    entry.reportsFailure = true;
    return entry;
}

// Sizes.
int nsed() { return F79_2; }
// Both factors are widened before the multiplication so that a large grid does not overflow an
// int. With G1 = 100 and G1_2 = 50 this gives 103 * 53 = 5459. The loops in this file that fill
// bed columns run from 1 to bedColumns() - 1 and leave index 0 alone.
long long bedColumns() { return (static_cast<long long>(G1) + 3) * (static_cast<long long>(G1_2) + 3); }  // NB
// An F17 of zero, below zero or up to 1e-8 counts as not transient. The arrays of the previous
// time step and the Timei tables are then not made, so code that uses them has to run under the
// same test.
bool transient() { return F17 > 1e-8; }

// Shapes that need more than one expression.
UnstructuredArray<double> perCell() { return UnstructuredArray<double>(MaxCeller); }
UnstructuredArray<int> perCellInt() { return UnstructuredArray<int>(MaxCeller); }
// One row more than there are sizes, so that size s is row s without a shift: three sizes give
// rows 0 to 3.
UnstructuredArray2D<double> perSizeAndCell() { return UnstructuredArray2D<double>(nsed() + 1, MaxCeller); }
UnstructuredArray<double> perFace() { return UnstructuredArray<double>(MaxFlater); }
UnstructuredArray<int> perFaceInt() { return UnstructuredArray<int>(MaxFlater); }
UnstructuredArray<double> perPoint() { return UnstructuredArray<double>(MaxPoints); }
UnstructuredArray<double> perBedColumn() { return UnstructuredArray<double>(bedColumns()); }
UnstructuredArray<int> perBedColumnInt() { return UnstructuredArray<int>(bedColumns()); }
UnstructuredArray2D<double> perSizeAndBedColumn() { return UnstructuredArray2D<double>(nsed() + 1, bedColumns()); }
// Widened before the 1 is added, so the sum is formed in long long.
long long timeiRows() { return static_cast<long long>(MaxTimeiSteps) + 1; }
// Layers are numbered 0 to F134. With F134 = 0 there is a single layer, which
// setInitialBedComposition has to respect.
long long bedLayers() { return static_cast<long long>(F134) + 1; }
UnstructuredArray<double> perTimeiRow() { return UnstructuredArray<double>(timeiRows()); }
// The overload for tables with several values per row: 20 for TimeiConc, 3 for TimeiWind and 10
// for TimeiDischarge.
FixedGroups<double> perTimeiRow(int values) { return FixedGroups<double>(timeiRows(), values); }
StructuredArray2D<double> plane() { return StructuredArray2D<double>(G1, G1_2); }
StructuredArray2D<int> planeInt() { return StructuredArray2D<int>(G1, G1_2); }
UnstructuredArray2D<double> perLayerAndBedColumn() { return UnstructuredArray2D<double>(bedLayers(), bedColumns()); }
// [cell][0..znumber-1]: a list per cell with room for one entry per level.
FixedGroups<int> perCellLevelInt() { return FixedGroups<int>(MaxCeller, znumber); }
FixedGroups<double> perCellLevel() { return FixedGroups<double>(MaxCeller, znumber); }
// A plan or vertical section through the structured grid: rows of
// max(ni, nj) + 2, columns of max(nj, znumber) + 2 entries.
long long sectionRows() { return std::max<long long>(G1, G1_2) + 2; }
// One buffer serves every orientation, so each extent is the larger of the two directions that can
// fall on it. With G1 = 200, G1_2 = 50 and znumber = 11 there are 202 rows and 52 columns, enough
// for a plan of 200 x 50 and for sections of 200 x 11 and 50 x 11.
long long sectionColumns() { return std::max<long long>(G1_2, znumber) + 2; }
// A grid line in any direction.
long long gridLine() {
    // The longest of the three directions plus 2, so the same work arrays TdmaP and TdmaQ fit a
    // line along any of them: 200, 50 and 11 give 202.
    return std::max({static_cast<long long>(G1), static_cast<long long>(G1_2), static_cast<long long>(znumber)}) + 2;
}
ArrayShape<double, 2> bedStatisticsWindow() {
    return ArrayShape<double, 2>{{static_cast<long long>(F358_2) + 2, static_cast<long long>(F358_4) + 2}};
}
// Used only in shapes whose condition is dredging(). Both the allocation and the estimate test the
// condition before they evaluate the shape, so no extent is formed from an F386_2 of 0. The same
// holds for other option counts used as extents, such as F50 and F79.
long long dredgingOperations() { return F386_2; }
// A pair of ints per grid point: [i][j][0..1].
ArrayShape<int, 3> pointPairs() {
    return ArrayShape<int, 3>{{static_cast<long long>(G1) + 2, static_cast<long long>(G1_2) + 2, 2}};
}
// Four donor directions (x, y, z) per listed boundary cell.
// Listed boundary cells are numbered from 1 to F65_4, so their tables hold
// F65_4 + 1 entries.
long long listedEntriesCount() { return static_cast<long long>(F65_4) + 1; }
// Indexed as [listed cell][donor 0..3][x, y, z]. With F65_4 = 2 the block holds 3 * 4 * 3 = 36
// doubles, those of entry 0 included, which lies outside the numbering from 1.
ArrayShape<double, 3> donorDirections() { return ArrayShape<double, 3>{{listedEntriesCount(), 4, 3}}; }

// The soil block of the groundwater computation (F 262) writes the
// thixotropic and slide layers too.
int koominLayers() {
    // F236 and F404 count as soon as they differ from zero, negative values included, whereas F262
    // must be above zero. With all three at 0 there are 5 layers; F262 = 1 alone gives 8.
    const int layers = (F236 != 0 || F404 != 0 || F262 > 0) ? 8 : 5;
    // This shape function has a side effect: it records the layer count that other code can read.
    // The estimate also evaluates it, before the array exists, and the allocation then evaluates
    // it again. Once koominLevel is made the record is frozen, so a later change of the options
    // cannot make it disagree with the block.
    if (!koominLevel) koominLevelLayers = layers;
    return layers;
}

// Csourcem holds a row per size, or the five rows of the five-variable solver.
bool sizeCoefficients() { return nsed() > 1 || FlagTSC == 3; }
// Together with sourcePerVariable this chooses the row count of Csourcem, and the two are never
// true at once. F170 = 0 with 3 sizes gives 4 rows, one per size and row 0. F170 = 1 with 6 sizes
// gives 7 rows, which also cover the five variables.
bool sourcePerSize() { return sizeCoefficients() && (F170 == 0 || nsed() > 4); }
// The case with fewer than five sizes: F170 = 1 with 3 sizes takes five rows, because the 4 rows
// per size would be too few. With F170 = 0, one size and FlagTSC other than 3, neither condition
// holds and Csourcem is not made.
bool sourcePerVariable() { return F170 > 0 && nsed() < 5; }

bool secondOrderSchemes() { return K6[1] == 1 || K6[3] == 1 || F63 == 1 || K6[8] == 1; }
// Wider than secondOrderSchemes: F36 from 7 to 10 also needs the far-neighbour coefficients Caee
// to Cabb. The far coefficients of the multiple neighbours, CmultiAnbbE and its companions, follow
// the narrower test.
bool secondOrderNeighbours() { return secondOrderSchemes() || (F36 >= 7 && F36 <= 10); }
bool multiNeighbours() { return F137 > 0; }
bool nestedColumns() { return F261 > 0 || F238 > 2; }
bool dredging() { return F386_2 > 0; }
bool surfaceStatistics() { return F143 > 0; }
bool bedStatistics() { return F358 > 0; }
bool listedCells() { return F65_4 > 0; }
bool shallowWater() { return F311 > 0; }
bool soilStresses() { return F248 > 0; }
// The slide arrays are also made when only F248 is set, so every run with soilStresses() has them
// as well; the reverse does not hold.
bool slides() { return F236 > 0 || F248 > 0; }
bool secondGenerator() { return F488 > 0; }
// The column sweeps also follow the two-dimensional block solution (F 344).
// The level equation of F 36 9 runs the line-sum correction unless F 343
// chooses another pre-solve.
bool columnSweeps() {
    // With F36 = 9 the outcome depends on F343: 0 and 2 make the arrays, while 1 does not unless
    // one of the other options asks for them.
    return F186 > 0 || F261 == 18 || F343 == 2 || (F36 == 9 && F343 == 0) || F344 == 1 || F344 == 2;
}
// The per-cell residuals; the two-dimensional block solution of K 5 = 10 to 12
// reads them too.
bool residualArrays() {
    // F153 = 1 decides by itself, whatever the solver options say.
    if (F153 == 1) return true;
    // The four-neighbour surface equations leave out the slope where the
    // pressure residual is large (F 427 4 and 5).
    if (F427 == 4 || F427 == 5) return true;
    // The K 5 values count only when F168 is at least 1. With F168 = 0, a K5 of 10 for some
    // equation makes no residual arrays.
    if (F168 < 1) return false;
    // Equations are numbered from 1, so slot 0 is passed over. One equation with 10, 11 or 12 is
    // enough to make the whole set of residuals.
    for (int e = 1; e < EquationSlots; ++e)
        if (K5[e] >= 10 && K5[e] <= 12) return true;
    return false;
}
bool multiLayer() { return FlagTSC == 3; }
bool bedAngles() { return F274 > 0; }
bool lowestLevels() { return F371 > 0; }
bool pressureVariants() { return F171 > 0; }
bool columnFlow() { return F71 > 0; }
bool tracers() { return F424 > 0; }
// The time-averaged profiles of interres code 19 (eleventh integer of F 329).
bool averagedProfiles() { return OutputFlags[10] == 19; }

// Shared by the list entry of Bveg and by makeVegetationTable, so both routes give the table the
// same index order and the same extents for the same options. An F201 of 4 gives 5 entries in the
// third index.
ArrayShape<double, 4> vegetationProfiles() {
    return ArrayShape<double, 4>{{bedColumns(), F201_3, static_cast<long long>(F201) + 1, F201_2}};
}

bool always() { return true; }

const std::vector<ArrayEntry>& structuredArrays() {
    // Built at the first call and kept for the rest of the run. This is sound although the options
    // may change later, because the entries hold functions and not the values these returned. The
    // same holds for the other two lists.
    static const std::vector<ArrayEntry> list = {
        ARRAY(xval, always, plane()),
        ARRAY(yval, always, plane()),
        ARRAY(zval, always, StructuredArray3D<double>(G1, G1_2, znumber)),
        ARRAY(pcontrol, always, plane()),
        ARRAY(qcontrol, always, plane()),
        ARRAY(koominLevel, always, LayeredArray<double>(koominLayers(), G1 + 2, G1_2 + 2)),
        ARRAY(ColumnArea, always, plane()),
        ARRAY(BedRoughness, always, plane()),
        ARRAY(plotval, always, (ArrayShape<double, 2>{{sectionRows(), sectionColumns()}})),
        ARRAY(contourVisited, always, (ArrayShape<int, 3>{{sectionRows(), sectionColumns(), 3}})),
        ARRAY(pointbed, always, planeInt()),
        ARRAY(OutblockMask, always, planeInt()),
        ARRAY(InspaceB, always, FixedGroups<double>(InspaceBSize, InspaceBSize)),
        ARRAY(bottomcell, [] { return F488 > 0; }, planeInt()),
        ARRAY(oldbottomcell, always, planeInt()),
        ARRAY(NestChildPoint, nestedColumns, pointPairs()),
        ARRAY(PointMark, [] { return F425 > 0; }, planeInt()),
        ARRAY(DepthSum, bedStatistics, bedStatisticsWindow()),
        ARRAY(BedLevelSum, bedStatistics, bedStatisticsWindow()),
        ARRAY(BedDeviationSum, bedStatistics, bedStatisticsWindow()),
        ARRAY(KFactorSum, bedStatistics, bedStatisticsWindow()),
        ARRAY(BaggerTarget, dredging, LayeredArray<double>(dredgingOperations(), G1 + 2, G1_2 + 2)),
        // Every structured array logs its failure, this single block too.
        logged(ARRAY(BaggerThickness, dredging, UnstructuredArray<double>(dredgingOperations()))),
        ARRAY(BaggerFractions, dredging, UnstructuredArray2D<double>(dredgingOperations(), nsed() + 1)),
        ARRAY(SurfaceStatSumP, surfaceStatistics, plane()),
        ARRAY(SurfaceStatSumNP, surfaceStatistics, plane()),
        ARRAY(SurfaceStatCount, surfaceStatistics, planeInt()),
        ARRAY(SurfaceStatSumN, surfaceStatistics, planeInt()),
        ARRAY(SurfaceStatSumN2, surfaceStatistics, planeInt()),
    };
    return list;
}

// The "inspace" time table (F 294 above 0): made after the logged total of the
// structured arrays and not counted in it.
const std::vector<ArrayEntry>& inspaceArrays() {
    // The suffix LL makes the sum a long long before it becomes an extent. F294 = 3 gives 5 rows
    // in InspaceC and 5 entries in InspaceTimes.
    static const std::vector<ArrayEntry> list = {
        ARRAY(InspaceC, [] { return F294 > 0; },
              LayeredArray<double>(F294 + 2LL, InspaceSizeSlots, InspaceValueSlots)),
        ARRAY(InspaceTimes, [] { return F294 > 0; }, UnstructuredArray<double>(F294 + 2LL)),
    };
    return list;
}

// Csurfe stands first and without an option, and the rest of the file relies on that: a non-null
// Csurfe means that this list has been started. arrayBytesNeeded then leaves the list out and
// allocateUnstructuredArrays refuses a second run, even after a first run that failed at a later
// entry. An entry that uses another array's size or state must stand after it.
const std::vector<ArrayEntry>& unstructuredArrays() {
    // Csourcem and CoarseCells occur twice with different shapes. Their conditions must exclude
    // each other: the allocation would skip the second entry because the pointer is already set,
    // but bytesToMake looks before anything is made and would count both. For CoarseCells, F152 =
    // 2 with F168 = 0 gives 2 values per cell; F152 = 1, or any F168 above 0, gives 5.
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
        ARRAY(CdischargeGroup, always, perCellInt()),
        ARRAY(CellIntTable1, always, perCellInt()),
        ARRAY(CellIntTable2, always, perCellInt()),
        ARRAY(F65CellTable, [] { return F65_4 > 1; }, perCellInt()),
        ARRAY(Cparent, [] { return F65_4 > 1; }, perCellInt()),
        ARRAY(C2Dcell, always, perCellInt()),
        ARRAY(Cdeadend, always, perCellInt()),
        ARRAY(Ctrekant, always, perCellInt()),
        ARRAY(CcellsBottom, [] { return F114 == 20; }, perCellInt()),
        ARRAY(CcelleBottom, [] { return F114 == 20; }, perCellInt()),
        ARRAY(CcellnBottom, [] { return F114 == 20; }, perCellInt()),
        ARRAY(CcellwBottom, [] { return F114 == 20; }, perCellInt()),
        ARRAY(CmultiCountE, multiNeighbours, perCellInt()),
        ARRAY(CmultiCountW, multiNeighbours, perCellInt()),
        ARRAY(CmultiCountN, multiNeighbours, perCellInt()),
        ARRAY(CmultiCountS, multiNeighbours, perCellInt()),
        ARRAY(CmultiCellE, multiNeighbours, perCellLevelInt()),
        ARRAY(CmultiCellW, multiNeighbours, perCellLevelInt()),
        ARRAY(CmultiCellN, multiNeighbours, perCellLevelInt()),
        ARRAY(CmultiCellS, multiNeighbours, perCellLevelInt()),

        // Per-cell doubles.
        ARRAY(Cdxdi, always, perCell()),
        ARRAY(Cdydi, always, perCell()),
        ARRAY(Cdzdi, always, perCell()),
        ARRAY(Cdxdj, always, perCell()),
        ARRAY(Cdydj, always, perCell()),
        ARRAY(Cdzdj, always, perCell()),
        ARRAY(Cdxdk, always, perCell()),
        ARRAY(Cdydk, always, perCell()),
        ARRAY(Cdzdk, always, perCell()),
        ARRAY(Cidist, always, perCell()),
        ARRAY(Cjdist, always, perCell()),
        ARRAY(Ckdist, always, perCell()),
        ARRAY(Cx, always, perCell()),
        ARRAY(Cy, always, perCell()),
        ARRAY(Cz, always, perCell()),
        ARRAY(CinvAp, always, perCell()),
        ARRAY(CinvApOwn, [] { return F327 == 1; }, perCell()),
        ARRAY(Cvol, always, perCell()),
        ARRAY(Cxvel, always, perCell()),
        ARRAY(Cyvel, always, perCell()),
        ARRAY(Czvel, always, perCell()),
        ARRAY(Pres, always, perCell()),
        ARRAY(Ckinen, always, perCell()),
        ARRAY(Cepsilon, always, perCell()),
        ARRAY(CbaroclinicI, always, perCell()),
        ARRAY(CbaroclinicJ, always, perCell()),
        ARRAY(Cf, always, perCell()),
        ARRAY(CellDoubleTable1, always, perCell()),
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
        ARRAY(CinvCap, always, perCell()),
        ARRAY(CatOfSize, sizeCoefficients, perSizeAndCell()),
        ARRAY(CabOfSize, sizeCoefficients, perSizeAndCell()),
        ARRAY(CapOfSize, sizeCoefficients, perSizeAndCell()),
        ARRAY(Csourcem, sourcePerSize, perSizeAndCell()),
        ARRAY(CattOfSize, [] { return sizeCoefficients() && F63 == 1; }, perSizeAndCell()),
        ARRAY(CabbOfSize, [] { return sizeCoefficients() && F63 == 1; }, perSizeAndCell()),
        ARRAY(CaeOfSize, [] { return F78 >= 5 && F78 <= 99; }, perSizeAndCell()),
        ARRAY(CawOfSize, [] { return F78 >= 5 && F78 <= 99; }, perSizeAndCell()),
        ARRAY(CanOfSize, [] { return F78 >= 5 && F78 <= 99; }, perSizeAndCell()),
        ARRAY(CasOfSize, [] { return F78 >= 5 && F78 <= 99; }, perSizeAndCell()),
        ARRAY(FiveInvCap, [] { return F170 > 0; }, UnstructuredArray2D<double>(5, MaxCeller)),
        ARRAY(FiveVariables, [] { return F170 > 0; }, UnstructuredArray2D<double>(5, MaxCeller)),
        ARRAY(Csourcem, sourcePerVariable, UnstructuredArray2D<double>(5, MaxCeller)),
        ARRAY(CmultiAnbE, multiNeighbours, perCellLevel()),
        ARRAY(CmultiAnbW, multiNeighbours, perCellLevel()),
        ARRAY(CmultiAnbN, multiNeighbours, perCellLevel()),
        ARRAY(CmultiAnbS, multiNeighbours, perCellLevel()),
        ARRAY(CmultiAnbbE, [] { return multiNeighbours() && secondOrderSchemes(); }, perCellLevel()),
        ARRAY(CmultiAnbbW, [] { return multiNeighbours() && secondOrderSchemes(); }, perCellLevel()),
        ARRAY(CmultiAnbbN, [] { return multiNeighbours() && secondOrderSchemes(); }, perCellLevel()),
        ARRAY(CmultiAnbbS, [] { return multiNeighbours() && secondOrderSchemes(); }, perCellLevel()),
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
        ARRAY(CinvAp_old, transient, perCell()),
        ARRAY(Cxvel_older, [] { return transient() && F208 > 0; }, perCell()),
        ARRAY(Cyvel_older, [] { return transient() && F208 > 0; }, perCell()),
        ARRAY(Czvel_older, [] { return transient() && F208 > 0; }, perCell()),
        ARRAY(CinvApNoNb, pressureVariants, perCell()),
        ARRAY(PseudoU, [] { return pressureVariants() && F171 != 1; }, perCell()),
        ARRAY(PseudoV, [] { return pressureVariants() && F171 != 1; }, perCell()),
        ARRAY(PseudoW, [] { return pressureVariants() && F171 != 1; }, perCell()),
        ARRAY(NestedSourceSum, nestedColumns, perCell()),
        ARRAY(NestedVolumeSum, nestedColumns, perCell()),
        ARRAY(Cconc, always, perSizeAndCell()),
        ARRAY(Cconc_old, transient, perSizeAndCell()),
        ARRAY(Ccomp, [] { return F50 > 0; }, UnstructuredArray2D<double>(F50, MaxCeller)),
        ARRAY(Ccomp_old, [] { return F50 > 0 && transient(); }, UnstructuredArray2D<double>(F50, MaxCeller)),
        ARRAY(Cu_res, residualArrays, perCell()),
        ARRAY(Cv_res, residualArrays, perCell()),
        ARRAY(Cw_res, residualArrays, perCell()),
        ARRAY(Cpres_res, residualArrays, perCell()),
        ARRAY(Ck_res, residualArrays, perCell()),
        ARRAY(Ceps_res, residualArrays, perCell()),
        ARRAY(CslideState, slides, perCellInt()),
        ARRAY(CslideRatio, slides, perCell()),
        ARRAY(Cstress, soilStresses, UnstructuredArray2D<double>(13, MaxCeller)),
        ARRAY(ShallowState, shallowWater, UnstructuredArray2D<double>(3, MaxCeller)),
        ARRAY(ShallowFluxE, shallowWater, UnstructuredArray2D<double>(3, MaxCeller)),
        ARRAY(ShallowFluxG, shallowWater, UnstructuredArray2D<double>(3, MaxCeller)),
        ARRAY(F248Table1, soilStresses, perCell()),
        ARRAY(F248Table2, soilStresses, perCell()),
        ARRAY(F248Table3, soilStresses, perCell()),
        ARRAY(Cdamping, [] { return F71 == 5; }, perCell()),

        // Per face, per point and records.
        ARRAY(Fcell1, always, perFaceInt()),
        ARRAY(Fcell2, always, perFaceInt()),
        ARRAY(FfarCell1, always, perFaceInt()),
        ARRAY(FfarCell2, always, perFaceInt()),
        ARRAY(Ftype1, always, perFaceInt()),
        ARRAY(Ftype2, always, perFaceInt()),
        ARRAY(Fpoint1, always, perFaceInt()),
        ARRAY(Fpoint2, always, perFaceInt()),
        ARRAY(Fpoint3, always, perFaceInt()),
        ARRAY(Fpoint4, always, perFaceInt()),
        ARRAY(FaceKind, always, perFaceInt()),
        ARRAY(FaceSign, always, perFaceInt()),
        ARRAY(Fflagflow, always, perFaceInt()),
        ARRAY(FaceMultiLinked, always, perFaceInt()),
        ARRAY(Fflux, always, perFace()),
        ARRAY(Fheight, always, perFace()),
        ARRAY(Fbaroclinic, always, perFace()),
        ARRAY(Farea, always, perFace()),
        ARRAY(Fdist1, always, perFace()),
        ARRAY(Fdist2, always, perFace()),
        ARRAY(FvecX, always, perFace()),
        ARRAY(FvecY, always, perFace()),
        ARRAY(FvecZ, always, perFace()),
        ARRAY(FnormX, always, perFace()),
        ARRAY(FnormY, always, perFace()),
        ARRAY(FnormZ, always, perFace()),
        ARRAY(ShallowFaceE, shallowWater, UnstructuredArray2D<double>(4, MaxFlater)),
        ARRAY(ShallowFaceG, shallowWater, UnstructuredArray2D<double>(4, MaxFlater)),
        ARRAY(PointX, always, perPoint()),
        ARRAY(PointY, always, perPoint()),
        ARRAY(PointZ, always, perPoint()),
        ARRAY(PointGridI, always, UnstructuredArray<int>(MaxPoints)),
        ARRAY(PointGridJ, always, UnstructuredArray<int>(MaxPoints)),
        ARRAY(PointRepresentative, always, UnstructuredArray<int>(MaxPoints)),
        ARRAY(ListedDonor, listedCells, FixedGroups<int>(listedEntriesCount(), 4)),
        ARRAY(ListedReserved, listedCells, UnstructuredArray<int>(listedEntriesCount())),
        ARRAY(ListedFace, listedCells, UnstructuredArray<int>(listedEntriesCount())),
        ARRAY(ListedCell, listedCells, UnstructuredArray<int>(listedEntriesCount())),
        ARRAY(ListedBlock, listedCells, UnstructuredArray<int>(listedEntriesCount())),
        ARRAY(ListedDirection, listedCells, donorDirections()),
        ARRAY(ListedWeight, listedCells, FixedGroups<double>(listedEntriesCount(), 4)),
        ARRAY(ListedFlux, listedCells, UnstructuredArray<double>(listedEntriesCount())),
        ARRAY(CoarseCells, [] { return F152 == 2 && F168 <= 0; }, FixedGroups<int>(MaxCeller, 2)),
        ARRAY(CoarseCells, [] { return (F152 > 0 && F152 != 2) || F168 > 0; },
              FixedGroups<int>(MaxCeller, 5)),
        ARRAY(TdmaP, always, UnstructuredArray<double>(gridLine())),
        ARRAY(TdmaQ, always, UnstructuredArray<double>(gridLine())),
        ARRAY(ColumnTdmaP, columnSweeps, perCell()),
        ARRAY(ColumnTdmaQ, columnSweeps, perCell()),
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
        ARRAY(PreviousLevels, always, planeInt()),
        ARRAY(PreviousBedLevel, always, plane()),
        ARRAY(cellijk, always, StructuredArray3D<int>(G1, G1_2, std::max(znumber, F168))),
        ARRAY(pointijk, [] { return F64 >= 14 && F64 <= 15; }, StructuredArray3D<int>(G1, G1_2, znumber)),
        ARRAY(StepFlag, always, planeInt()),
        ARRAY(PointMinCells, always, planeInt()),
        ARRAY(PointMaxCells, always, planeInt()),
        ARRAY(CellStepI, [] { return F64 == 9; }, planeInt()),
        ARRAY(CellStepJ, [] { return F64 == 9; }, planeInt()),
        ARRAY(CellStepMin, [] { return F64 == 9; }, planeInt()),
        ARRAY(IFaceWet, [] { return F394 > 1000; }, planeInt()),
        ARRAY(JFaceWet, [] { return F394 > 1000; }, planeInt()),
        ARRAY(LayerLevels, secondGenerator, planeInt()),
        ARRAY(LayerCells, secondGenerator, planeInt()),
        ARRAY(FirstPointAt, secondGenerator, planeInt()),
        ARRAY(FirstFaceI, secondGenerator, planeInt()),
        ARRAY(FirstFaceJ, secondGenerator, planeInt()),
        ARRAY(FirstFaceK, secondGenerator, planeInt()),
        ARRAY(F488IntTable, secondGenerator, planeInt()),
        ARRAY(LayerTop, secondGenerator, plane()),
        ARRAY(F488Table1, secondGenerator, plane()),
        ARRAY(F488Table2, secondGenerator, plane()),

        ARRAY(Cbedcell, always, perCellInt()),
        ARRAY(Cz_old, [] { return F147_2 == 0; }, perCell()),
        ARRAY(Ckdist_old, [] { return F147_2 == 2; }, perCell()),

        // Per bed column.
        ARRAY(Bcell, always, perBedColumnInt()),
        ARRAY(Bcell_old, always, perBedColumnInt()),
        ARRAY(BcellAbove_old, [] { return F339 > 0; }, perBedColumnInt()),
        ARRAY(SlideNo, always, perBedColumnInt()),
        ARRAY(Bnocells, always, perBedColumnInt()),
        ARRAY(Bnocells_old, always, perBedColumnInt()),
        ARRAY(Bkooi, always, perBedColumnInt()),
        ARRAY(Bkooj, always, perBedColumnInt()),
        ARRAY(Bparent, nestedColumns, perBedColumnInt()),
        ARRAY(ColumnDepth, always, perBedColumn()),
        ARRAY(ColumnDepth_old, always, perBedColumn()),
        ARRAY(BInflowSum, always, perBedColumn()),
        ARRAY(F400Table, [] { return F400 > 0; }, LayeredArray<double>(bedLayers(), nsed() + 1, bedColumns())),
        ARRAY(BstartLevel, [] { return F255 > 1 || FlagTSC == 3 || F236 > 0; }, perBedColumn()),
        ARRAY(Bsolidfraction, [] { return F255 > 1 || FlagTSC == 3 || F236 > 0; }, perLayerAndBedColumn()),
        ARRAY(Bcohesion, [] { return F385 > 0 || F330 > 0; }, perLayerAndBedColumn()),
        ARRAY(BminLevel, [] { return (F385 > 0 || F330 > 0) && F385 > 4; }, perBedColumn()),
        ARRAY(Bd90, always, perBedColumn()),
        ARRAY(Bd50, always, perBedColumn()),
        ARRAY(BbedformHeight, always, perBedColumn()),
        ARRAY(Broughness, always, perBedColumn()),
        ARRAY(BFroude, always, perBedColumn()),
        ARRAY(Bedmove, always, perBedColumn()),
        ARRAY(BedTwist, always, perBedColumn()),
        ARRAY(Barea, always, perBedColumn()),
        ARRAY(BedBoundaryDischarge, always, perBedColumn()),
        ARRAY(Bthixo, slides, perBedColumn()),
        ARRAY(BthixoMin, slides, perBedColumn()),
        ARRAY(FailureDepth, slides, perBedColumn()),
        ARRAY(BmeanPressure, [] { return F233 >= 6 && F233 <= 7; }, perBedColumn()),
        ARRAY(BSedDistrib, always, LayeredArray<double>(bedLayers(), nsed() + 1, bedColumns())),
        ARRAY(Bvolleft, always, perSizeAndBedColumn()),
        ARRAY(Bconc, always, perSizeAndBedColumn()),
        ARRAY(Bsource, always, perSizeAndBedColumn()),
        ARRAY(Bupflux, multiLayer, perSizeAndBedColumn()),
        ARRAY(Bscalar, [] { return F79 > 0; }, UnstructuredArray2D<double>(F79, bedColumns())),
        ARRAY(BlayerTop, always, perBedColumnInt()),
        ARRAY(Bbedchange, multiLayer, perSizeAndBedColumn()),
        ARRAY(Blevel, [] { return columnStepAlgorithm() || F271 > 0; }, perBedColumn()),
        ARRAY(F36Table, [] { return F36 == 50; }, perBedColumn()),
        ARRAY(GroundwaterLevel, [] { return F262 > 0; }, perBedColumn()),
        ARRAY(SlideBedLevel, [] { return F262 > 0 || F236 > 0; }, perBedColumn()),
        ARRAY(BslopeUp, bedAngles, perBedColumn()),
        ARRAY(BslopeDown, bedAngles, perBedColumn()),
        ARRAY(BslopeMin, bedAngles, perBedColumn()),
        ARRAY(BedAngleTan, bedAngles, perBedColumn()),
        ARRAY(Bdefect, [] { return F277 > 0; }, perBedColumn()),
        ARRAY(BFroudeLevel, [] { return F351 > 0; }, perBedColumn()),
        ARRAY(F371Level, lowestLevels, perBedColumn()),
        ARRAY(BwetFlag, [] { return F394 > 0; }, perBedColumnInt()),
        ARRAY(F371Level2, lowestLevels, perBedColumn()),
        ARRAY(ReferenceListDepth, lowestLevels, perBedColumn()),
        ARRAY(F285Table1, [] { return F285 == 3; }, perBedColumn()),
        ARRAY(F285Table2, [] { return F285 == 3; }, perBedColumn()),
        ARRAY(TimeoItemTable1, always, FixedGroups<int>(TimeoTableRequests, TimeoTableItems)),
        ARRAY(TimeoItemTable2, always, FixedGroups<int>(TimeoTableRequests, TimeoTableItems)),
        ARRAY(TimeoItemLetters, always, FixedGroups<char>(TimeoTableRequests, TimeoTableItems)),
        ARRAY(Bveg, [] { return F115 > 0; }, vegetationProfiles()),
        ARRAY(VegTime, [] { return F115 > 0; }, UnstructuredArray<double>(static_cast<long long>(F201_3) + 1)),
        ARRAY(Bap, always, perSizeAndBedColumn()),
        ARRAY(BexchangeFlux, always, perSizeAndBedColumn()),
        // These single blocks log their failure as the arrays with rows do.
        logged(ARRAY(BmeanFraction, [] { return F433 > 0; }, perBedColumn())),
        logged(ARRAY(BerosionLayer, multiLayer, perBedColumnInt())),
        ARRAY(Bplastic, [] { return F417 > 0; }, perSizeAndBedColumn()),
        ARRAY(TracerX, tracers, UnstructuredArray<double>(TracerCapacity)),
        ARRAY(TracerY, tracers, UnstructuredArray<double>(TracerCapacity)),
        ARRAY(TracerZ, tracers, UnstructuredArray<double>(TracerCapacity)),
        ARRAY(TracerBedCell, tracers, UnstructuredArray<int>(TracerCapacity)),
        ARRAY(CthinNeighbour, [] { return F548 > 0; }, perBedColumnInt()),
        ARRAY(DuneMarks, [] { return F552 > 0; },
              FixedGroups<int>(static_cast<long long>(G1) + 3, static_cast<long long>(G1_2) + 3)),
        ARRAY(BedShear, [] { return F499 > 0 || F189 > 0; }, plane()),
        logged(ARRAY(BflowDepth, columnFlow, perBedColumn())),
        logged(ARRAY(BunitDischarge, columnFlow, perBedColumn())),
        logged(ARRAY(BflowTimeScale, columnFlow, perBedColumn())),
        ARRAY(ProfileLevels, averagedProfiles, FixedGroups<double>(ProfilePoints, ProfileLevelCount)),
        ARRAY(ProfileSumU, averagedProfiles, FixedGroups<double>(ProfilePoints, ProfileLevelCount)),
        ARRAY(ProfileSumV, averagedProfiles, FixedGroups<double>(ProfilePoints, ProfileLevelCount)),
        ARRAY(ProfileSumW, averagedProfiles, FixedGroups<double>(ProfilePoints, ProfileLevelCount)),
        ARRAY(ProfileSumK, averagedProfiles, FixedGroups<double>(ProfilePoints, ProfileLevelCount)),
        ARRAY(ProfileSumEps, averagedProfiles, FixedGroups<double>(ProfilePoints, ProfileLevelCount)),
        ARRAY(ProfileSumConc, averagedProfiles, LayeredArray<double>(ProfilePoints, ProfileLevelCount, nsed() + 1)),
    };
    return list;
}

#undef ARRAY

// The extents OutblockMask was made with, so that clearing it never reaches
// past its block when G 1 changes after the allocation.
long long maskRows = 0;
// Both extents are 0 until the mask is made. The clearing loops then have -1 as their upper bound
// and do not touch the null pointer.
long long maskColumns = 0;

// Makes the arrays of `list` in order. False when one could not be obtained;
// the arrays made before it stay.
bool allocateInOrder(const std::vector<ArrayEntry>& list, double& bytes) {
    // Entries are visited strictly in list order, and the total in bytes grows along with them, so
    // at a failure it holds what this call obtained before the failing array.
    for (const ArrayEntry& entry : list) {
        // An array that is already there is skipped and not counted. Calling again therefore adds
        // only what is still absent, for instance after an option has been switched on, but it
        // does not resize an array when the grid has changed.
        if (!entry.condition() || entry.exists()) continue;
        if (!entry.allocate(bytes)) {
            // The total is in millions of bytes, not in units of 1024 * 1024: 250000000 bytes are
            // logged as 250.000000.
            if (entry.reportsFailure) zlog("Allocated %lf Mbyte when out of memory\n", bytes * 1e-6);
            // Stops at the first failure, so no later entry is tried, not even a small one that
            // might still fit.
            return false;
        }
    }
    return true;
}

// Called before any allocation, since both allocators report their totals and their failures
// through the log. A log that cannot be written is thus found before the arrays are made.
void requireLog() {
    if (!zlogTry("%s", "")) {
        cannotOpenLogExit();
    }
}

// Layers 0 and 1 of every bed column start with the size distribution of the
// N data sets, or with size 1 only when there is none; thicknesses stay 0.
void setInitialBedComposition() {
    // The column count is computed again from G1 and G1_2, so these must still be what they were
    // when BSedDistrib was made; a larger grid would send the loop past the rows.
    const long long columns = bedColumns();
    const int sizes = nsed();
    // BSedDistrib has F134 + 1 layers, so with F134 = 0 only layer 0 exists and the loop must not
    // reach layer 1.
    for (int layer = 0; layer <= std::min(1, F134); ++layer) {
        for (int s = 1; s <= sizes; ++s) {
            // This 0 remains for a size number of SizeSlots or more, for which NFractions is not
            // read. Only data set 0 supplies the fractions, whatever the number of sets. Without a
            // set, three sizes start as 1, 0, 0, so the fractions of a layer still add up to 1.
            double fraction = 0.0;
            if (NoNDataSets < 1)
                fraction = s == 1 ? 1.0 : 0.0;
            else if (s < SizeSlots)
                fraction = NFractions[0][s];
            // The row is looked up once per size, since the fraction is the same for every column.
            // The pointer is valid only after the unstructured list has been made completely, so
            // this function is called after that success.
            double* row = BSedDistrib[layer][s];
            for (long long b = 1; b < columns; ++b) row[b] = fraction;
        }
    }
}

}  // namespace

// Returns the engine to the state before any allocation, so that both allocators can run again in
// the same process. Conditions are not consulted: an array made under an option that has been
// switched off since then is dropped too. Other pointers copied from these globals are not reset
// here and must not be used afterwards.
void resetArrayPointers() {
    for (const ArrayEntry& entry : structuredArrays()) entry.clear();
    for (const ArrayEntry& entry : unstructuredArrays()) entry.clear();
    for (const ArrayEntry& entry : inspaceArrays()) entry.clear();
    releaseMetricArrays();
    // Comes after the pointers have been cleared, so that no listed global still points into a
    // block when the blocks are given up.
    releaseArrayBlocks();
    // Without this the next clearing of OutblockMask would be bounded by the extents of the mask
    // that is gone.
    maskRows = maskColumns = 0;
}

namespace {

double memoryBudget = 0.0;  // 0: the machine's memory

// The bytes the arrays of `list` that are still to be made need.
double bytesToMake(const std::vector<ArrayEntry>& list) {
    // A double holds totals beyond the range of the integer types and lets one infinite entry
    // carry through to the sum. Only data blocks are counted, not the pointer levels of arrays
    // with rows, so the real use is somewhat higher.
    double bytes = 0;
    for (const ArrayEntry& entry : list)
        if (entry.condition() && !entry.exists()) bytes += entry.size();
    return bytes;
}

// A value of /proc/meminfo ("MemAvailable:"), in bytes; -1 when absent.
double memInfoBytes(const char* key) {
    // Where the system offers no such file the answer is -1, which the callers take as unknown and
    // not as an empty machine.
    std::FILE* in = std::fopen("/proc/meminfo", "r");
    if (!in) return -1.0;
    char line[256];
    double bytes = -1.0;
    // The key includes its colon, so the comparison of the first characters matches that one name
    // and not a longer name that begins in the same way.
    const std::size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, in))
        if (std::strncmp(line, key, keyLength) == 0) {
            // The file gives its figures in kB of 1024 bytes. The conversion skips the blanks
            // after the key and stops at the unit: "MemAvailable:   2048 kB" becomes 2097152.
            bytes = std::strtod(line + keyLength, nullptr) * 1024.0;
            break;
        }
    std::fclose(in);
    return bytes;
}

// Pages of the process now (/proc/self/statm): field 0 the address space,
// field 5 the data and stack; -1 when unknown.
double processBytes(int field) {
    std::FILE* in = std::fopen("/proc/self/statm", "r");
    if (!in) return -1.0;
    long values[7] = {};
    // The count of numbers read tells below whether the wanted field was reached; an empty read
    // gives a negative count, which is not above field 0 either.
    const int n = std::fscanf(in, "%ld %ld %ld %ld %ld %ld %ld", &values[0], &values[1], &values[2], &values[3],
                              &values[4], &values[5], &values[6]);
    std::fclose(in);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // Field numbers start at 0, so field 5 needs at least six numbers read. The file counts in
    // pages: 1000 pages of 4096 bytes are 4096000 bytes.
    return n > field && pageSize > 0 ? static_cast<double>(values[field]) * static_cast<double>(pageSize) : -1.0;
}

// What this process may still allocate, and which limit says so: its
// address-space and data limits less what it uses, and the memory the
// machine has available (with the free swap); the machine's total says
// nothing of the memory other processes hold or of a limit on this one.
struct MemoryRoom {
    // Starts as infinite, so the first known limit replaces it. If no limit can be read at all, it
    // stays infinite and nothing is refused.
    double bytes = HUGE_VAL;
    // Points to a string literal, as do the texts given to lower, so the text remains valid when
    // the structure is copied or returned.
    const char* limit = "the memory of the machine";
};

// Takes the smallest of all the limits that can be read, together with its name. With 16 GB in the
// machine, 6 GB available and an address-space limit of 4 GB of which 1 GB is in use, the result
// is 3 GB and the text of the address-space limit.
MemoryRoom memoryRoom() {
    MemoryRoom room;
    auto lower = [&](double bytes, const char* limit) {
        // A negative figure means unknown and is ignored. On a tie the limit tried earlier keeps
        // its place, and so does its text.
        if (bytes >= 0.0 && bytes < room.bytes) room = {bytes, limit};
    };
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    // The machine's total is the fallback for systems that do not report the available memory.
    // sysconf gives -1 for a value it does not know, so both are tested before they are
    // multiplied.
    if (pages > 0 && pageSize > 0) lower(static_cast<double>(pages) * static_cast<double>(pageSize), room.limit);
    const double available = memInfoBytes("MemAvailable:");
    // A missing SwapFree line returns -1, which must count as no swap and not be subtracted from
    // the available memory.
    if (available >= 0.0) lower(available + std::max(0.0, memInfoBytes("SwapFree:")), "the memory available now");
    struct rlimit limit {};
    // The soft limit is the one in force. What the process already uses is taken off, or nothing
    // when that is unknown. The outer maximum matters: with a limit of 4 GB and 4.5 GB in use the
    // difference is negative, and lower would ignore it as unknown instead of reporting that there
    // is no room.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        lower(std::max(0.0, static_cast<double>(limit.rlim_cur) - std::max(0.0, processBytes(0))),
              "the address-space limit of the process");
    // The same calculation for the data limit, measured against the data and stack pages of field
    // 5 and not against the whole address space.
    if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        lower(std::max(0.0, static_cast<double>(limit.rlim_cur) - std::max(0.0, processBytes(5))),
              "the data limit of the process");
    // The budget can only reduce the room. A budget above what the machine or the process limits
    // allow has no effect, and 0 or a negative value sets none.
    if (memoryBudget > 0.0) lower(memoryBudget, "the budget set for the arrays");
    return room;
}

}  // namespace

// Only stores the value. It acts on the next call of refuseArraysBeyondMemory; the allocators
// themselves do not look at it.
void setArrayMemoryBudget(double bytes) { memoryBudget = bytes; }

// The need as seen from the present state: arrays that exist add nothing, so after a complete
// allocation with unchanged options the result is 0.
double arrayBytesNeeded() {
    double bytes = bytesToMake(structuredArrays()) + bytesToMake(inspaceArrays());
    // The unstructured list is made in one go or not at all, so once Csurfe exists its remaining
    // entries will not be made and must not count as a need.
    if (!Csurfe) bytes += bytesToMake(unstructuredArrays());
    return bytes;
}

// To be called when the sizes and options are final and before the allocators run. It compares the
// whole need with the room at once, so a grid that is too large ends with a message naming the
// figures and the limit, and not halfway through the list.
void refuseArraysBeyondMemory() {
    const double needed = arrayBytesNeeded();
    const MemoryRoom room = memoryRoom();
    // A need exactly equal to the room is accepted. An infinite need, from extents whose product
    // cannot be formed, passes only when the room is infinite as well.
    if (needed <= room.bytes) return;
    setStatusText(" Error in control file ");
    // Both figures are in millions of bytes and rounded to whole numbers: a need of 3.2e9 bytes is
    // shown as 3200 MB.
    fatalError(1,
               "Error for G 1 in control: the arrays of a grid of %d x %d x %d points (G 1) and %d cells (F 65) need "
               "%.0f MB,\nmore than the %.0f MB %s allows; use a smaller grid (G 1, F 65)\n",
               G1, G1_2, znumber, MaxCeller, needed * 1e-6, room.bytes * 1e-6, room.limit);
}

// Gives 0 on success and -1 when an array could not be obtained; what was made until then is kept.
// It may be called again: existing arrays stay as they are, absent ones are added and OutblockMask
// is cleared once more.
int allocateStructuredArrays() {
    requireLog();
    setStatusText("Initializing arrays");
    // Has to be noted before the allocation, because afterwards the pointer is set whether this
    // call or an earlier one made the mask.
    const bool maskWasEmpty = OutblockMask == nullptr;
    double bytes = 0;
    if (!allocateInOrder(structuredArrays(), bytes)) return -1;
    if (maskWasEmpty) {
        // These extents must agree with those planeInt() gives the mask. They are recorded only by
        // the call that made it, so a later call with another G1 keeps the true size of the block.
        maskRows = static_cast<long long>(G1) + 2;
        maskColumns = static_cast<long long>(G1_2) + 2;
    }
    // The arrays above take their size from znumber, so this bound is not about them but about the
    // zdistrib array named in the message. The figure printed is znumber + 2, not znumber itself.
    if (znumber > MaxGridLevels)
        fatalError(-2, "Error - increase zdistrib array, nz = %lld\n", static_cast<long long>(znumber) + 2);
    zlog("Have allocated %12.2lf Mbytes structured arrays\n", bytes * 1e-6);
    double inspaceBytes = 0;  // not in the total above
    if (!allocateInOrder(inspaceArrays(), inspaceBytes)) return -1;
    // The smaller of the present grid and the recorded block sets the bound. If the mask was made
    // with G1 = 10 it has 12 rows; after G1 has grown to 20 the loop still ends at row 11, and
    // with G1 = 5 it ends at row 5.
    for (long long i = 0; i <= std::min<long long>(G1, maskRows - 1); ++i)
        for (long long j = 0; j <= std::min<long long>(G1_2, maskColumns - 1); ++j) OutblockMask[i][j] = 0;
    setStatusText("Initiation of arrays o.k");
    return 0;
}

// Gives the bytes obtained, or -1.0 when an array could not be made, so a caller must test for a
// negative value before it adds the result to a total. The starting values that are not zero are
// set here too, after the whole list has succeeded.
double allocateUnstructuredArrays() {
    requireLog();
    setStatusText("Initializing arrays");
    if (Csurfe) fatalExit(-1);  // the unstructured arrays are made once per program
    double bytes = 0;
    if (!allocateInOrder(unstructuredArrays(), bytes)) return -1.0;
    // Needs BSedDistrib, which the list makes without an option, so no test for null is needed
    // here as it is for the optional tables below.
    setInitialBedComposition();
    // The pointer stands for the option: the table exists only if F371 was above 0 during the
    // allocation. Testing it and not F371 keeps the loop right even if the option changes later.
    // Column 0 is not set.
    if (F371Level)
        for (long long b = 1; b < bedColumns(); ++b) F371Level[b] = -1000.0;
    if (ReferenceListDepth)
        for (long long b = 1; b < bedColumns(); ++b) ReferenceListDepth[b] = -1000.0;
    if (CthinNeighbour) CthinNeighbour[0] = 0;  // the table reads as not yet filled
    zlog("Have allocated %12.2lf Mbytes unstructured arrays\n\n", bytes * 1e-6);
    setStatusText("Unstructured arrays o.k     ");
    return bytes;
}

// Makes the table for a caller that needs it although F115 did not ask for it during the
// allocation. VegTime, the other array under that option, is not made here.
bool makeVegetationTable(double& bytes) {
    // A table that exists counts as success and adds no bytes. It is not compared with the present
    // F201 values, so these must not grow once the table has been made.
    if (Bveg) return true;
    return allocateArray(vegetationProfiles(), Bveg, bytes);
}
