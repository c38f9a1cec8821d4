// The grid metrics: cell and face geometry against hand computation, the face
// classes, the special-grid steps, the failures and the statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "engine/grid/metric.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/side_files.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/lost_output.h"

namespace {

// Absolute tolerance for values computed by hand. The cells it is applied to measure one to a few
// metres, so double rounding stays orders of magnitude below it. The summed volume uses a
// tolerance relative to the total instead.
constexpr double Tight = 1e-12;

// Corner order matters to the helpers below: entries 0 to 3 go round the bottom as (0,0), (1,0),
// (1,1), (0,1), and entries 4 to 7 go round the top in the same order. Entry k + 4 therefore
// stands above entry k.
HexCorners unitCube() {
    return {{0, 1, 1, 0, 0, 1, 1, 0}, {0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}};
}

// A parallelogram base (0,0), (2,0), (3,1), (1,1) with vertical edges and the
// planar top z = 2 + 0.5 x.
HexCorners shearedHexahedron() {
    // The top heights follow from the plane at x = 0, 2, 3, 1: 2, 3, 3.5 and 2.5. The bottom lies
    // at z = 0, so these are also the lengths of the four vertical edges.
    return {{0, 2, 3, 1, 0, 2, 3, 1}, {0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 0, 0, 2, 3, 3.5, 2.5}};
}

// Compares whole lines, so the expected text must match in full, trailing blanks included. Use
// logContains for a part of a line.
bool logHas(const CaseDir& dir, const std::string& line) {
    for (const std::string& l : dir.lines("zidido"))
        if (l == line) return true;
    return false;
}

// Searches the log as one text, which also makes it fit for showing that something was not
// reported.
bool logContains(const CaseDir& dir, const std::string& text) {
    return dir.read("zidido").find(text) != std::string::npos;
}

// Faces of the single hexahedron, in the order the fixture numbers them.
enum HexFace { W = 1, S, B, E, N, T };

// Holds the address of the global array pointer, not the array itself, so expectCell reads
// whatever array the pointer refers to at the time of the check. The name goes into the failure
// message, since all rows share one EXPECT line.
struct CellExpectation {
    const char* name;
    double* const* array;
    double value;
};

// Compares entry c of each listed array with its value. All rows are checked even after a
// mismatch, because EXPECT_NEAR does not leave the function.
void expectCell(int c, const std::vector<CellExpectation>& table) {
    for (const CellExpectation& e : table) EXPECT_NEAR((*e.array)[c], e.value, Tight) << e.name;
}

// One face of the single hexahedron. The normal is a unit vector; type1 and dist1 belong to the
// side of Fcell1, type2 and dist2 to that of Fcell2. A side without a cell has code 0 and distance
// 0.
struct FaceExpectation {
    int face;
    double area, nx, ny, nz;
    int type1, type2;
    double dist1, dist2, height;
};

// The area vector is not in the table but derived as area times unit normal. The far cells are
// expected to be 0 on both sides, which holds for a cell without neighbours, so this helper suits
// the single hexahedron and not a larger grid.
void expectFaces(const std::vector<FaceExpectation>& table) {
    for (const FaceExpectation& e : table) {
        SCOPED_TRACE("face " + std::to_string(e.face));
        const int f = e.face;
        EXPECT_NEAR(Farea[f], e.area, Tight);
        EXPECT_NEAR(FnormX[f], e.nx, Tight);
        EXPECT_NEAR(FnormY[f], e.ny, Tight);
        EXPECT_NEAR(FnormZ[f], e.nz, Tight);
        EXPECT_NEAR(FvecX[f], e.area * e.nx, Tight);
        EXPECT_NEAR(FvecY[f], e.area * e.ny, Tight);
        EXPECT_NEAR(FvecZ[f], e.area * e.nz, Tight);
        EXPECT_EQ(Ftype1[f], e.type1);
        EXPECT_EQ(Ftype2[f], e.type2);
        EXPECT_NEAR(Fdist1[f], e.dist1, Tight);
        EXPECT_NEAR(Fdist2[f], e.dist2, Tight);
        EXPECT_NEAR(Fheight[f], e.height, Tight);
        EXPECT_EQ(FfarCell1[f], 0);
        EXPECT_EQ(FfarCell2[f], 0);
        // The sign follows from the code on the Fcell2 side: 1, 4 and 5 (south, west, bottom) give
        // 1, anything else gives -1. The cube's west face has type2 = 4 and so sign 1; its east
        // face has type2 = 0 and so -1.
        EXPECT_EQ(FaceSign[f], e.type2 == 1 || e.type2 == 4 || e.type2 == 5 ? 1 : -1);
    }
}

// The simplest case: the derivative along each index direction is 1 for its own axis and 0 for the
// others, and the centre distances are half the edge length, 0.5. Each face has the cell on one
// side only, so one code and one distance per face stay 0.
TEST(Metric, UnitCube) {
    CaseDir dir;
    buildSingleHexahedron(unitCube());
    ASSERT_EQ(metric(), 0);
    // A successful run sets the flag to 1. Later calls rely on it to skip the work until something
    // sets it back to 0.
    EXPECT_EQ(MetricDone, 1);
    expectCell(1, {{"Cdxdi", &Cdxdi, 1},  {"Cdydi", &Cdydi, 0},   {"Cdzdi", &Cdzdi, 0},   {"Cdxdj", &Cdxdj, 0},
                   {"Cdydj", &Cdydj, 1},  {"Cdzdj", &Cdzdj, 0},   {"Cdxdk", &Cdxdk, 0},   {"Cdydk", &Cdydk, 0},
                   {"Cdzdk", &Cdzdk, 1},  {"Cidist", &Cidist, 0.5}, {"Cjdist", &Cjdist, 0.5}, {"Ckdist", &Ckdist, 0.5},
                   {"Cx", &Cx, 0.5},      {"Cy", &Cy, 0.5},       {"Cz", &Cz, 0.5},       {"Careaz", &Careaz, 1},
                   {"Cvol", &Cvol, 1},    {"Careax", &Careax, 1}, {"Careay", &Careay, 1}});
    // Normals point from Fcell1 to Fcell2: east, north and up.
    expectFaces({{W, 1, 1, 0, 0, 0, 4, 0, 0.5, 1},
                 {S, 1, 0, 1, 0, 0, 1, 0, 0.5, 1},
                 {B, 1, 0, 0, 1, 0, 5, 0, 0.5, 0},
                 {E, 1, 1, 0, 0, 2, 0, 0.5, 0, 1},
                 {N, 1, 0, 1, 0, 3, 0, 0.5, 0, 1},
                 {T, 1, 0, 0, 1, 6, 0, 0.5, 0, 0}});
}

TEST(Metric, SideCodesFollowTheCellsFaceNumbersInEitherSlot) {
    // The bottom face listed with the cell as its first cell is the cell's
    // bottom face seen from Fcell1.
    CaseDir dir;
    buildSingleHexahedron(unitCube());
    // Moving the cell to the other slot leaves the grid itself unchanged. Code 5 and distance 0.5
    // move from the second side to the first, and FaceSign turns from 1 to -1 because Ftype2 is
    // now 0.
    Fcell1[B] = 1;
    Fcell2[B] = 0;
    ASSERT_EQ(metric(), 0);
    EXPECT_EQ(Ftype1[B], 5);
    EXPECT_EQ(Ftype2[B], 0);
    EXPECT_DOUBLE_EQ(Fdist1[B], 0.5);
    EXPECT_EQ(FaceSign[B], -1);
}

TEST(Metric, ShearedHexahedronAgainstHandComputation) {
    CaseDir dir;
    buildSingleHexahedron(shearedHexahedron());
    ASSERT_EQ(metric(), 0);
    // Corner sums: i (8, 0, 2), j (4, 4, 1), k (0, 0, 11); plan area 2; mean
    // height 2.75, so the exact volume of the prism is 5.5.
    const double iHalf = 0.125 * std::sqrt(68.0), jHalf = 0.125 * std::sqrt(33.0), kHalf = 1.375;
    // Each derivative is a corner sum divided by 4, for example Cdxdi = 8 / 4 = 2 and Cdzdi = 2 /
    // 4 = 0.5. The distance is half the length of that vector, hence the factor 0.125 on the sums.
    // Careax and Careay are the means of opposite faces: (5 + 6) / 2 = 5.5 and (2.25 + 3.25) / 2
    // times sqrt(2).
    expectCell(1, {{"Cdxdi", &Cdxdi, 2},        {"Cdydi", &Cdydi, 0},      {"Cdzdi", &Cdzdi, 0.5},
                   {"Cdxdj", &Cdxdj, 1},        {"Cdydj", &Cdydj, 1},      {"Cdzdj", &Cdzdj, 0.25},
                   {"Cdzdk", &Cdzdk, 2.75},     {"Cidist", &Cidist, iHalf}, {"Cjdist", &Cjdist, jHalf},
                   {"Ckdist", &Ckdist, kHalf},  {"Cx", &Cx, 1.5},          {"Cy", &Cy, 0.5},
                   {"Cz", &Cz, 1.375},          {"Careaz", &Careaz, 2},    {"Cvol", &Cvol, 5.5},
                   {"Careay", &Careay, 5.5},    {"Careax", &Careax, 2.75 * std::sqrt(2.0)}});
    // The west and east faces stand on plan edges along (1, 1), so their normal is (1, -1) /
    // sqrt(2). The top z = 2 + 0.5 x has the normal (-0.5, 0, 1), which is (-1, 0, 2) / sqrt(5) as
    // a unit vector; its area is the plan area 2 times sqrt(1.25), that is sqrt(5).
    const double r = 1 / std::sqrt(2.0), s = 1 / std::sqrt(5.0);
    // Side faces: trapezoids of the plan edge length times their mean height.
    expectFaces({{W, 2.25 * std::sqrt(2.0), r, -r, 0, 0, 4, 0, iHalf, 2.25},
                 {S, 5, 0, 1, 0, 0, 1, 0, jHalf, 2.5},
                 {B, 2, 0, 0, 1, 0, 5, 0, kHalf, 0},
                 {E, 3.25 * std::sqrt(2.0), r, -r, 0, 2, 0, iHalf, 0, 3.25},
                 {N, 6, 0, 1, 0, 3, 0, jHalf, 0, 3},
                 {T, std::sqrt(5.0), -s, 0, 2 * s, 6, 0, kHalf, 0, 0}});
}

// Checks that the cells fill the column grid without gaps or overlap: shear and slopes change the
// single cells, but with planar bed and surface the sum must equal the exact integral of the
// depth.
TEST(Metric, CellVolumesOfAColumnGridAddUpToTheWaterVolume) {
    CaseDir dir;
    // Parallelogram columns under a planar sloping surface over a planar
    // sloping bed: depth d = 3 - 0.08 x + 0.06 y over the plan domain
    // 0 <= y <= 6, 0.3 y <= x <= 10 + 0.3 y (area 60, centroid (5.9, 3)).
    BoxGrid grid({.blocks = {{5, 4}},
                  .cellsPerColumn = 3,
                  .dx = 2.0,
                  .dy = 1.5,
                  .bed = 1.0,
                  .water = 4.0,
                  .bedSlopeX = 0.1,
                  .bedSlopeY = -0.05,
                  .waterSlopeX = 0.02,
                  .waterSlopeY = 0.01,
                  .shearX = 0.3});
    // Zero asks metric for a full computation. With the flag at 1 the call could return 0 without
    // touching the arrays, and the test would then check old values.
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    double total = 0;
    for (int c = 1; c <= NoCells; ++c) total += Cvol[c];
    // The integral of a linear depth over an area is the area times the depth at its centroid: 3 -
    // 0.472 + 0.18 = 2.708 m, times 60 m2 gives 162.48 m3.
    const double exact = 60.0 * (3.0 - 0.08 * 5.9 + 0.06 * 3.0);
    // The tolerance scales with the total because the sum runs over 5 x 4 x 3 = 60 cells and
    // gathers their rounding errors.
    EXPECT_NEAR(total, exact, 1e-12 * exact);
}

// Guards the rule that code which moves points must also clear MetricDone. Without that, and with
// F 523 at 0, metric returns 0 but leaves the old geometry in place.
TEST(Metric, WorksOnlyAfterAGridChangeUnlessF523AsksEveryTime) {
    for (int f523 : {0, 1}) {
        SCOPED_TRACE("F 523 = " + std::to_string(f523));
        CaseDir dir;
        buildSingleHexahedron(unitCube());
        F523 = f523;
        ASSERT_EQ(metric(), 0);
        // Points 5 to 8 are the top corners, so the height goes from 1 to 2 and the correct volume
        // becomes 2. MetricDone stays 1 on purpose.
        for (int p = 5; p <= 8; ++p) PointZ[p] = 2.0;  // the cell grows without telling metric
        ASSERT_EQ(metric(), 0);
        // With F 523 at 0 the second call leaves the stale volume 1; with F 523 at 1 it computes
        // again and finds 2.
        EXPECT_DOUBLE_EQ(Cvol[1], f523 == 1 ? 2.0 : 1.0);
        MetricDone = 0;  // a grid change
        ASSERT_EQ(metric(), 0);
        EXPECT_DOUBLE_EQ(Cvol[1], 2.0);
    }
}

// --- Failures ----------------------------------------------------------------

HexCorners shiftedTop(double d) {
    HexCorners corners = unitCube();
    // Entries 4 to 7 are the top ring. Moving them all by d in x tilts the vertical edges alike,
    // so Cdxdk becomes d while the height and the volume stay 1.
    for (int k = 4; k < 8; ++k) corners.x[k] += d;
    return corners;
}

// Together with the next test this brackets the limit of the skew test: a horizontal offset of
// 1e-8 is accepted, one of 1e-6 is not.
TEST(Metric, ATopShiftedBy1e8PassesTheSkewTest) {
    CaseDir dir;
    buildSingleHexahedron(shiftedTop(1e-8));
    EXPECT_EQ(metric(), 0);
    // The tolerance is wider than the spacing of doubles near 1, about 2e-16, because the shift is
    // recovered from differences of coordinates such as 1 + 1e-8, where its last digits are lost.
    EXPECT_NEAR(Cdxdk[1], 1e-8, 1e-15);
}

// EXPECT_EXIT runs metric in a child process, so the exit does not end the test program. The log
// that the child wrote stays in the case directory and is read afterwards. The empty pattern
// accepts any text on stderr.
TEST(MetricDeathTest, ATopShiftedBy1e6EndsTheProcessWithTheSkewReport) {
    CaseDir dir;
    buildSingleHexahedron(shiftedTop(1e-6));
    EXPECT_EXIT(metric(), testing::ExitedWithCode(shellExitCode(-1)), "");
    // The points are listed in pairs, each bottom corner followed by the top corner above it (1
    // and 5, 2 and 6, and so on), so the shift shows as 0.000000 against 0.000001. The grid
    // indexes are (0,0) because this cell is not linked to a bed column.
    const std::vector<std::string> expected = {
        "",
        "In metric, Error for cell 1, skewed in horizontal direction",
        "Iter = 0",
        "Cdxdk,Cdydk = 0.000001 0.000000",
        "Both these numbers should have very small values",
        "This error may be due to too large numbers in the geometry data",
        "A correction is to use a local coordinate system,",
        "with origo close to the work area",
        "Another cause of the error may be incorrect data in the input files",
        "Then check that pairs of coordinates below are identical:",
        "Coordinates: x and y values for the eight corners of the cell: ",
        "Point 1: 0.000000 0.000000",
        "Point 5: 0.000001 0.000000",
        "Point 2: 1.000000 0.000000",
        "Point 6: 1.000001 0.000000",
        "Point 3: 1.000000 1.000000",
        "Point 7: 1.000001 1.000000",
        "Point 4: 0.000000 1.000000",
        "Point 8: 0.000001 1.000000",
        "Indexes for pointers to cells: ",
        "Point 1: 1",
        "Point 2: 2",
        "Point 3: 3",
        "Point 4: 4",
        "Point 5: 5",
        "Point 6: 6",
        "Point 7: 7",
        "Point 8: 8",
        "Grid indexes: (0,0)",
        "Neighbour cells: ",
        "North: 0, South: 0, East: 0, West: 0, Top: 0, Bottom: 0",
    };
    const std::vector<std::string> lines = dir.lines("zidido");
    // This must stop the test when the log is too short, since the next line builds an iterator
    // expected.size() lines in. Only the start of the log is compared; lines after the report are
    // allowed.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
}

// The single hexahedron as the bed column 1 of grid column (2, 2).
void makeBedColumn() {
    // Links both ways are set: Cbedcell leads from the cell to its bed cell and Bcell leads back,
    // while Bkooi and Bkooj give the grid column. The failure reports print these indexes, so the
    // expected texts depend on the values 1, 2 and 2.
    Cbedcell[1] = 1;
    Bkooi[1] = 2;
    Bkooj[1] = 2;
    Bcell[1] = 1;
}

TEST(MetricDeathTest, AFlatCellEndsTheProcessWithTheZeroVolumeReport) {
    CaseDir dir;
    HexCorners corners = unitCube();
    // Top and bottom coincide at z = 0. The plan area stays 1, but the height, the side areas and
    // the volume become 0.
    for (int k = 4; k < 8; ++k) corners.z[k] = 0.0;
    buildSingleHexahedron(corners);
    makeBedColumn();
    // A value that occurs nowhere else in this grid, so the first number of the "Surfaces[LB]"
    // line shows that the report reads this entry.
    koominLevel[3][1][1] = -5.0;
    // A cell with zero volume ends the process, unlike an inverted cell, for which metric returns
    // MetricStopped.
    EXPECT_EXIT(metric(), testing::ExitedWithCode(shellExitCode(-1)), "");
    const std::vector<std::string> expected = {
        "",
        "In metric, Error for cell 1, zero volume: 0.000000",
        " Bed cell b=1",
        "Cell indexes: i=2, j=2, bed cell=1",
        "zval[1]: 0.000000 0.000000 0.000000 0.000000",
        "zval[znumber]: 0.000000 0.000000 0.000000 0.000000",
        "Surfaces[LB]: -5.000000 0.000000 0.000000 0.000000",
        "Iter = 0",
        "idist,jdist,kdist = 0.500000 0.500000 0.000000",
        "Careax = 0.000000, Careay = 0.000000, Careaz = 1.000000",
        "Coordinates: x: 0.000000 1.000000 1.000000 0.000000",
        "Coordinates: x: 0.000000 1.000000 1.000000 0.000000",
        "Coordinates: y: 0.000000 0.000000 1.000000 1.000000",
        "Coordinates: y: 0.000000 0.000000 1.000000 1.000000",
        "Coordinates: z: 0.000000 0.000000 0.000000 0.000000",
        "Coordinates: z: 0.000000 0.000000 0.000000 0.000000",
    };
    const std::vector<std::string> lines = dir.lines("zidido");
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
}

// The top lies at z = -1, below the bottom at 0. Cdzdk becomes -1 while Ckdist, a length, stays
// 0.5, so the sign of Cdzdk is what gives the inversion away.
HexCorners invertedCube() {
    HexCorners corners = unitCube();
    for (int k = 4; k < 8; ++k) corners.z[k] = -1.0;
    return corners;
}

// Here the failure comes back to the caller: the return code, the pause flag, the status line and
// ErrorBreak all carry it, and MetricDone stays 0 so that the faulty geometry never counts as
// finished.
TEST(Metric, AnInvertedCellStopsTheComputationAndLeavesTheProcess) {
    CaseDir dir;
    buildSingleHexahedron(invertedCube());
    makeBedColumn();
    EXPECT_EQ(metric(), MetricStopped);
    EXPECT_EQ(PauseFlag, InvertedCellPause);
    EXPECT_EQ(statusText(), "Error, negative depth");
    EXPECT_EQ(ErrorBreak, 1);
    EXPECT_EQ(MetricDone, 0);
    EXPECT_TRUE(metricFailed());
    const std::vector<std::string> expected = {
        "",
        "In metric, Error for cell 1, negative vertical direction",
        "Iter = 0",
        "Cdzdk = -1.000000e+00, Ckdist = 5.000000e-01",
        "Ccellb = 0, Ccellt = 0",
        "Cdzdk[Ccellt[ll]] = 0.000000e+00",
        "Point 1: 0.000000 0.000000 0.000000e+00",
        "Point 5: 0.000000 0.000000 -1.000000e+00",
        "Point 2: 1.000000 0.000000 0.000000e+00",
        "Point 6: 1.000000 0.000000 -1.000000e+00",
        "Point 3: 1.000000 1.000000 0.000000e+00",
        "Point 7: 1.000000 1.000000 -1.000000e+00",
        "Point 4: 0.000000 1.000000 0.000000e+00",
        "Point 8: 0.000000 1.000000 -1.000000e+00",
        "2D cell indexes: 2 2, depth = -1.000000 meters.",
        "ant = 1, antlin = 2, 2, 2, 2",
        "zval[i-1][j-1] = 0.000000 -1.000000",
        "zval[i][j-1] = 0.000000 -1.000000",
        "zval[i][j] = 0.000000 -1.000000",
        "zval[i-1][j] = 0.000000 -1.000000",
        "Bed neighbours (senw): 0 0 0 0",
        "Cell neighbours (senw): 0 0 0 0",
        "zval[0] = 1",
        "Error for F 64 in control: the grid of F 64 11 has cell 1 with its top below its bottom (outer iteration 0);",
        "on banks that wet and dry the stepped columns of F 64 9 do so, F 64 6 computes them",
    };
    // The whole log is compared, so one additional line would fail the test. The second call to
    // metric comes after this check, where whatever it writes cannot disturb the comparison.
    EXPECT_EQ(dir.lines("zidido"), expected);

    // A later call tries again (the grid is still wrong) and stops the same way.
    EXPECT_EQ(metric(), MetricStopped);
}

// Counters at namespace scope, because the replacement jobs below are lambdas without captures.
// They are set to zero for each letter sequence.
int waterSolveRuns = 0;
int writerRuns = 0;

// Shows that the state left by metric is enough to end a run. Even when a job swallows the error
// code, neither the water solver nor the output writer may start afterwards.
TEST(Metric, AnInvertedCellEndsTheRunSequenceWhateverTheCallerReturns) {
    // Letter Y's generator drops the code of metric; letter U's grid reader
    // returns it, and the run sequence keeps the metric's status line.
    for (const char* letters : {"YWM", "UWM"}) {
        SCOPED_TRACE(letters);
        CaseDir dir;
        buildSingleHexahedron(invertedCube());
        // Four bytes are copied: the three letters and the terminating zero.
        std::memcpy(RunChoice, letters, 4);
        RunRepeats = 1;
        waterSolveRuns = writerRuns = 0;
        // The reference gives access to the job table that runLetters uses, so the assignments
        // below replace the real steps by stubs.
        RunJobs& jobs = runJobs();
        jobs.readKoosurf = [] { return 0; };
        // This stub discards the result of metric and reports success, so the run sequence can
        // learn of the failure only through the global state.
        jobs.Unstructure = [] {
            metric();
            return 0;
        };
        // The other way: a negative result of metric is passed on as -1. Both ways must end with
        // the same status line and with ErrorBreak set.
        jobs.ReadUnstructure = [] { return metric() < 0 ? -1 : 0; };
        jobs.setSolverRange = [] {};
        jobs.WaterSolve = [] { return ++waterSolveRuns; };
        jobs.writeOutputFiles = [] { return ++writerRuns; };
        runLetters();
        EXPECT_EQ(waterSolveRuns, 0);
        EXPECT_EQ(writerRuns, 0);
        EXPECT_EQ(statusText(), "Error, negative depth");
        EXPECT_EQ(ErrorBreak, 1);
    }
}

// --- Same results for every team size ----------------------------------------

// Two blocks on sloping planes with sheared columns; block 2 is nested and the
// south faces of its first row are listed for donors.
BoxGridShape twoBlockShape() {
    // Makes (6 x 4 + 4 x 3) x 4 = 144 cells. With the slopes and the shear many results are not
    // round numbers, so a changed order of operations could show in the last bits.
    return {.blocks = {{6, 4}, {4, 3}},
            .cellsPerColumn = 4,
            .dx = 1.5,
            .bed = 0.5,
            .water = 5.0,
            .bedSlopeX = 0.05,
            .bedSlopeY = 0.02,
            .waterSlopeX = -0.01,
            .shearX = 0.2};
}

// The lists have to exist before they are filled, so ensureListedBoundaryCells comes first.
// Entries start at 1, which is why the count is raised before each write. For the shape above this
// lists 4 columns of 4 cells, 16 faces. A failed ASSERT leaves this helper only, not the test that
// called it.
void listSouthFacesOfBlock2(const BoxGrid& grid) {
    ASSERT_TRUE(ensureListedBoundaryCells());
    const GridBlock& block = Blocks[2];
    NoListedCells = 0;
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int k = 1; k <= grid.shape().cellsPerColumn; ++k) {
            const int c = grid.cell(i, block.jfirst, k);
            ++NoListedCells;
            ListedFace[NoListedCells] = Csurfs[c];
            ListedBlock[NoListedCells] = 2;
        }
}

// Copies entries 0 to last inclusive, which is last + 1 values, because cells and faces are
// numbered from 1 and entry 0 exists as well.
template <class T>
std::vector<T> copyOf(const T* array, int last) {
    return std::vector<T>(array, array + last + 1);
}

// The order of the inner vectors is fixed by takeSnapshot. Two snapshots can be compared by
// position only because both are filled the same way.
struct Snapshot {
    std::vector<std::vector<double>> doubles;
    std::vector<std::vector<int>> ints;
};

// Copies the values out of the global arrays, since the next run of metric overwrites them. Cell
// arrays are taken up to NoCells and face arrays up to NoSurfaces; the donors and their directions
// are flattened in the order entry, donor, axis.
Snapshot takeSnapshot() {
    Snapshot s;
    for (const double* a : {Cdxdi, Cdydi, Cdzdi, Cdxdj, Cdydj, Cdzdj, Cdxdk, Cdydk, Cdzdk, Cidist, Cjdist, Ckdist, Cx,
                            Cy, Cz, Careax, Careay, Careaz, Cvol})
        s.doubles.push_back(copyOf(a, NoCells));
    for (const double* a : {Farea, FnormX, FnormY, FnormZ, FvecX, FvecY, FvecZ, Fdist1, Fdist2, Fheight})
        s.doubles.push_back(copyOf(a, NoSurfaces));
    for (const int* a : {Ftype1, Ftype2, FfarCell1, FfarCell2, FaceKind, FaceSign}) s.ints.push_back(copyOf(a, NoSurfaces));
    std::vector<int> donors;
    std::vector<double> directions;
    for (int e = 1; e <= NoListedCells; ++e)
        for (int d = 0; d < 4; ++d) {
            donors.push_back(ListedDonor[e][d]);
            for (int x = 0; x < 3; ++x) directions.push_back(ListedDirection[e][d][x]);
        }
    s.ints.push_back(donors);
    s.doubles.push_back(directions);
    return s;
}

// Wipes results between runs. Without this a run that skipped some cells or faces would leave the
// values of the run before it, and the comparison would pass wrongly.
void clearOutputs() {
    for (double* a : {Cdxdi, Cdydi, Cdzdi, Cdxdj, Cdydj, Cdzdj, Cdxdk, Cdydk, Cdzdk, Cidist, Cjdist, Ckdist, Cx, Cy,
                      Cz, Careax, Careay, Careaz, Cvol})
        std::fill(a, a + NoCells + 1, 0.0);
    for (double* a : {Farea, FnormX, FnormY, FnormZ, FvecX, FvecY, FvecZ, Fdist1, Fdist2, Fheight})
        std::fill(a, a + NoSurfaces + 1, 0.0);
    for (int* a : {FaceKind, FaceSign}) std::fill(a, a + NoSurfaces + 1, 0);
    for (int e = 1; e <= NoListedCells; ++e)
        for (int d = 0; d < 4; ++d) ListedDonor[e][d] = 0;
}

// Compares bytes and not values: 0.0 and -0.0 count as different, and two NaNs with the same bits
// count as equal. The sizes are checked before memcmp so that it never reads past the shorter
// vector.
bool sameBits(const Snapshot& a, const Snapshot& b) {
    if (a.doubles.size() != b.doubles.size() || a.ints != b.ints) return false;
    for (std::size_t k = 0; k < a.doubles.size(); ++k)
        if (a.doubles[k].size() != b.doubles[k].size() ||
            std::memcmp(a.doubles[k].data(), b.doubles[k].data(), a.doubles[k].size() * sizeof(double)) != 0)
            return false;
    return true;
}

TEST(Metric, EveryTeamSizeGivesTheSameBits) {
    CaseDir dir;
    BoxGrid grid(twoBlockShape());
    // Block 2 has to be nested, or no donors would be searched for its listed faces and that part
    // of the comparison would be empty.
    Blocks[2].level = 1;
    listSouthFacesOfBlock2(grid);
    F70 = 0;
    F206 = 0;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    // The run with F 206 = 0 is the reference for all the team sizes below.
    const Snapshot serial = takeSnapshot();
    // The fourth donor of the first entry is filled last, so a nonzero value means that the search
    // found a full set.
    EXPECT_NE(ListedDonor[1][3], 0);  // the donor search ran
    // A team of 1 is compared with the reference too, and 7 does not divide the 144 cells evenly,
    // so uneven shares are covered.
    for (int team : {1, 2, 3, 7}) {
        SCOPED_TRACE("F 206 = " + std::to_string(team));
        F206 = team;
        clearOutputs();
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        EXPECT_TRUE(sameBits(takeSnapshot(), serial));
    }
}

TEST(Metric, TheFirstFaultyCellIsReportedWhateverTheTeamSize) {
    // Cells 5 and 30 are both inverted; every team reports cell 5.
    for (int team : {0, 4}) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{4, 4}}, .cellsPerColumn = 3});
        F206 = team;
        // Exchanging the bottom and top corner numbers turns the cell upside down without moving a
        // point, so the cells that share these points stay valid.
        for (int c : {5, 30}) {
            std::swap(Cpoint1[c], Cpoint5[c]);
            std::swap(Cpoint2[c], Cpoint6[c]);
            std::swap(Cpoint3[c], Cpoint7[c]);
            std::swap(Cpoint4[c], Cpoint8[c]);
        }
        MetricDone = 0;
        EXPECT_EQ(metric(), MetricStopped);
        EXPECT_TRUE(logHas(dir, "In metric, Error for cell 5, negative vertical direction")) << team;
        // Cell 30 must not appear at all, even when another thread has found it, so the report
        // does not depend on timing.
        EXPECT_FALSE(logContains(dir, "cell 30")) << team;
    }
}

// --- Face classes ------------------------------------------------------------

TEST(Metric, FaceClassesFollowF70) {
    // One row per value m of F 70, with the class expected for each kind of face.
    struct Case {
        int m;
        int interior, top, bed, eastEdge, westEdge;
    };
    // Interior faces have class 1 in each row; the boundary classes vary. F 70 = 0 and 3 give -1
    // on bed and edges, 1 and 2 give -1 on the bed but 0 at the edges, 4 gives -1 throughout, and
    // 5 gives -1 at the top but 0 on bed and edges.
    const Case cases[] = {
        {0, 1, 0, -1, -1, -1}, {1, 1, 0, -1, 0, 0},  {2, 1, 0, -1, 0, 0},
        {3, 1, 0, -1, -1, -1}, {4, 1, -1, -1, -1, -1}, {5, 1, -1, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("F 70 = " + std::to_string(k.m));
        CaseDir dir;
        BoxGrid grid({.blocks = {{2, 2}}, .cellsPerColumn = 2});
        F70 = k.m;
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        // Columns are numbered from 2, so in a 2 x 2 block column (2, 2) touches the west and
        // south edges and column (3, 2) the east edge. Layers are numbered from 1, so c is the bed
        // cell of its column.
        const int c = grid.cell(2, 2, 1), top = grid.topCell(2, 2), east = grid.cell(3, 2, 1);
        EXPECT_EQ(FaceKind[Csurfe[c]], k.interior);
        EXPECT_EQ(FaceKind[Csurft[c]], k.interior);
        EXPECT_EQ(FaceKind[Csurft[top]], k.top);
        EXPECT_EQ(FaceKind[Csurfb[c]], k.bed);
        EXPECT_EQ(FaceKind[Csurfe[east]], k.eastEdge);
        EXPECT_EQ(FaceKind[Csurfw[c]], k.westEdge);
        EXPECT_EQ(FaceKind[Csurfs[c]], k.westEdge);  // a south edge is classed like a west edge
    }
}

TEST(Metric, ThinBoundarySideFacesAboveALowerColumnGetClassTwo) {
    // Columns (2..4, 2) with two cells each. The upper cell of column 3 has
    // lost its east neighbour: its east column is lower there.
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 1}}, .cellsPerColumn = 2});
    const int upper = grid.cell(3, 2, 2), eastUpper = grid.cell(4, 2, 2);
    // The cut must be made in three places to be consistent: the face loses its second cell, and
    // each of the two cells loses its link to the other. The bed cells below stay joined, which is
    // what marks the east column as lower and not absent.
    const int cut = Csurfe[upper];
    Fcell2[cut] = 0;
    Ccelle[upper] = 0;
    Ccellw[eastUpper] = 0;
    F70 = 0;
    F193 = 1e9;  // every face counts as thin
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    struct Case {
        const char* name;
        int face;
        int kind;
    };
    const Case cases[] = {
        {"east face above a lower east column", cut, 2},
        {"east face at the block edge", Csurfe[grid.cell(4, 2, 2)], 0},
        {"west face at the block edge", Csurfw[grid.cell(2, 2, 2)], 0},
        {"east face of a bed cell at the block edge", Csurfe[grid.cell(4, 2, 1)], 0},
        {"interior face", Csurfe[grid.cell(2, 2, 2)], 1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(FaceKind[k.face], k.kind) << k.name;
        // The interior face is checked through metric alone. For the boundary faces a direct call
        // must give the same class as the one metric stored.
        if (k.face != Csurfe[grid.cell(2, 2, 2)]) {
            EXPECT_EQ(classifySurfaceColumn(k.face), k.kind) << k.name;
        }
    }
    // Seen from a second cell: the west face of an upper cell whose bed cell
    // has a west neighbour.
    const int westFace = Csurfw[grid.cell(3, 2, 2)];
    // With the first cell removed, the face belongs to the upper cell of column 3 as its second
    // cell. The bed cell of that column still has a west neighbour, so the class is 2 as for the
    // east face.
    Fcell1[westFace] = 0;
    Ftype1[westFace] = 0;
    EXPECT_EQ(classifySurfaceColumn(westFace), 2);
    // Face numbers run from 1 to NoSurfaces; a number just outside either end gives class 0.
    EXPECT_EQ(classifySurfaceColumn(0), 0);
    EXPECT_EQ(classifySurfaceColumn(NoSurfaces + 1), 0);
}

TEST(Metric, DischargeFacesGetClassZeroAndTheirCellLevelsWithF174) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 2}}, .cellsPerColumn = 3});
    requireDischargeGroupLists();
    DischargeGroup& group = DischargeGroups[1];
    // Fills the group from the bed up. The slots of surf start at 0 while the layers start at 1,
    // which is why level k + 1 is expected in slot k below.
    for (int k = 1; k <= 3; ++k) group.surf[group.surfno++] = Csurfw[grid.cell(2, 3, k)];
    F70 = 0;
    F174 = 1;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(FaceKind[group.surf[k]], 0);
        EXPECT_EQ(group.level[k], k + 1);
    }
    // A west edge face of the same grid that is not in the group keeps the class -1 that F 70 = 0
    // gives it, so the 0 above comes from the membership in the group.
    EXPECT_EQ(FaceKind[Csurfw[grid.cell(2, 2, 1)]], -1);  // not in the group
}

TEST(Metric, AnInflowFileGivesTheGroupFacesTheirLevelsWithoutF174) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 2}}, .cellsPerColumn = 3});
    requireDischargeGroupLists();
    DischargeGroup& group = DischargeGroups[1];
    // The west faces of column (2, 3) from the top down, and the bottom face
    // of its bed cell (a face with no first cell: its second cell counts).
    for (int k = 3; k >= 1; --k) group.surf[group.surfno++] = Csurfw[grid.cell(2, 3, k)];
    group.surf[group.surfno++] = Csurfb[grid.cell(2, 3, 1)];
    // A level is at least 1, so -1 shows whether metric has written to a slot.
    for (int k = 0; k < group.surfno; ++k) group.level[k] = -1;
    F174 = 0;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    for (int k = 0; k < group.surfno; ++k) EXPECT_EQ(group.level[k], -1) << "no levels without F 174 or a cross-section";
    InflowMaxI = 2;  // an "inflow" file with cross-section points was read
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    // The levels follow the cell behind each face and not the slot: 3, 2, 1 for the faces listed
    // from the top down, then 1 again for the bottom face of the bed cell.
    const int expected[4] = {3, 2, 1, 1};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(group.level[k], expected[k]) << k;
}

TEST(Metric, PartitionEdgesOfBlockOneCarryNoWallLaw) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 2}}, .cellsPerColumn = 2});
    F70 = 0;
    // With F 70 = 0 alone the edge faces would have class -1. F 308 changes the west and east
    // edges of block 1 to 0, while the south edge keeps -1, as the last check shows.
    F308 = 1;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    for (int j = 2; j <= 3; ++j)
        for (int k = 1; k <= 2; ++k) {
            EXPECT_EQ(FaceKind[Csurfw[grid.cell(2, j, k)]], 0);
            EXPECT_EQ(FaceKind[Csurfe[grid.cell(4, j, k)]], 0);
        }
    EXPECT_EQ(FaceKind[Csurfs[grid.cell(3, 2, 1)]], -1);
}

TEST(Metric, F159CutsThinFacesBetweenTwoCells) {
    CaseDir dir;
    // e and w faces 1 m2, n and s faces 2 m2, horizontal faces 2 m2.
    BoxGrid grid({.blocks = {{3, 2}}, .cellsPerColumn = 3, .dx = 2.0, .dy = 1.0});
    F159_5 = 5;
    // The limit lies between the two side areas: the east face with 1 m2 is below 1.5 and is cut,
    // the north face with 2 m2 is above it and stays.
    F193 = 1.5;
    const int c = grid.cell(2, 2, 2), east = grid.cell(3, 2, 2), north = grid.cell(2, 3, 2);
    const int cut = Csurfe[c], kept = Csurfn[c];
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    // A cut clears both cells of the face and both neighbour links. If one of them remained, one
    // cell would still see the other across a closed face.
    EXPECT_EQ(Fcell1[cut], 0);
    EXPECT_EQ(Fcell2[cut], 0);
    EXPECT_EQ(FaceKind[cut], 0);
    EXPECT_EQ(Ccelle[c], 0);
    EXPECT_EQ(Ccellw[east], 0);
    EXPECT_EQ(Fcell1[kept], c);
    EXPECT_EQ(Fcell2[kept], north);
    EXPECT_EQ(Ccelln[c], north);
}

TEST(Metric, WedgeCellsByF235) {
    // Only the area of the east face is in the table; the south face is always expected to have
    // twice that, since dx is twice dy.
    struct Case {
        int f235;
        double sideArea, volume, areaX, areaY;
    };
    // dx 2, dy 1, layer height 1: e/w faces 1 m2, s/n faces 2 m2, volume 2.
    const Case cases[] = {{2, 2, 2, 1, 2}, {3, 1, 4, 1, 2}, {22, 1, 2, 1, 2}, {5, 1, 2, 1, 2}};
    // Without a wedge rule the cell would have side areas 1 and 2 and volume 2. F 235 = 2 doubles
    // the side areas but not Careax and Careay, F 235 = 3 doubles the volume to 4, and 22 and 5
    // change nothing here because opposite faces are equal.
    for (const Case& k : cases) {
        SCOPED_TRACE("F 235 = " + std::to_string(k.f235));
        CaseDir dir;
        BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 3, .dx = 2.0, .dy = 1.0});
        const int c = grid.cell(3, 3, 2);
        Ctrekant[c] = 1;
        F235 = k.f235;
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        EXPECT_DOUBLE_EQ(Farea[Csurfe[c]], k.sideArea);
        EXPECT_DOUBLE_EQ(Farea[Csurfs[c]], 2 * k.sideArea);
        EXPECT_DOUBLE_EQ(Farea[Csurft[c]], 2);
        EXPECT_DOUBLE_EQ(Cvol[c], k.volume);
        EXPECT_DOUBLE_EQ(Careax[c], k.areaX);
        EXPECT_DOUBLE_EQ(Careay[c], k.areaY);
    }
    // With F 235 = 22 the areas come from the larger face of each pair.
    CaseDir dir;
    // A fresh grid for the case where opposite faces differ; in the loop above, the larger face
    // and the mean of the pair were the same number.
    BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 3, .dx = 2.0, .dy = 1.0});
    const int c = grid.cell(3, 3, 2);
    Ctrekant[c] = 1;
    F235 = 22;
    // Moving the whole vertical line of points at the cell's north-east corner
    // widens its east face only.
    const double x = PointX[Cpoint3[c]], y = PointY[Cpoint3[c]];
    // Every point on the line is moved, so the vertical edges stay vertical and the skew test
    // passes. The exact comparison finds the points through the copies x and y, which keep the old
    // position although the loop also moves the point they came from.
    for (int p = 1; p <= NoPoints; ++p)
        if (PointX[p] == x && PointY[p] == y) PointY[p] += 0.5;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    EXPECT_DOUBLE_EQ(Careax[c], Farea[Csurfe[c]]);
    EXPECT_GT(Farea[Csurfe[c]], Farea[Csurfw[c]]);
}

TEST(Metric, F230TurnsNearVerticalFacesTowardsTheSurfaceSlope) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 1}}, .cellsPerColumn = 1, .waterSlopeX = 0.1});
    F230 = 1;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    // Both cells' top faces have FnormZ w = 1 / sqrt(1.01); the vertical face
    // between them gets (1, 0, sqrt(1 - w^2)) made unit.
    const int f = Csurfe[grid.cell(2, 2, 1)];
    // With a slope of 0.1 the squared FnormZ of the top is 1 / 1.01, so nz = sqrt(0.0099), about
    // 0.0995, and the length used to normalise is about 1.005.
    const double nz = std::sqrt(1 - 1 / 1.01), length = std::sqrt(1 + nz * nz);
    EXPECT_NEAR(FnormX[f], 1 / length, Tight);
    EXPECT_NEAR(FnormY[f], 0, Tight);
    EXPECT_NEAR(FnormZ[f], nz / length, Tight);
    // The area vector must follow the turned normal while the area itself keeps its size.
    EXPECT_NEAR(FvecZ[f], Farea[f] * nz / length, Tight);
    const int edge = Csurfw[grid.cell(2, 2, 1)];  // a boundary face keeps its normal
    EXPECT_NEAR(FnormZ[edge], 0, Tight);
}

TEST(Metric, BlockJoinFacesTakeTheSideDataOfTheirPartner) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 2}, {2, 2}}, .cellsPerColumn = 2, .dy = 2.0});
    // The rows of block 1 are j = 2 and 3 and block 2 starts at j = 5. Cells a and b lie opposite
    // each other, but their faces are two separate ones, each with a cell on one side.
    const int a = grid.cell(2, 3, 1), b = grid.cell(2, 5, 1);  // block 1's north row, block 2's south row
    const int faceA = Csurfn[a], faceB = Csurfs[b];
    // Pairs are counted from 1, the two faces of a pair from 0.
    NoSurfacePairs = 1;
    SurfacePairs[1][0] = faceA;
    SurfacePairs[1][1] = faceB;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    // Both faces of the pair end up with the same codes: north (3) on the side of a, south (1) on
    // the side of b. The missing side is filled from the partner: its distance, and as far cell
    // the neighbour beyond the partner's cell.
    EXPECT_EQ(Ftype1[faceA], 3);
    EXPECT_EQ(Ftype2[faceA], 1);
    EXPECT_EQ(FfarCell2[faceA], Ccelln[b]);
    EXPECT_DOUBLE_EQ(Fdist2[faceA], Cjdist[b]);
    EXPECT_EQ(Ftype1[faceB], 3);
    EXPECT_EQ(Ftype2[faceB], 1);
    EXPECT_EQ(FfarCell1[faceB], Ccells[a]);
    EXPECT_DOUBLE_EQ(Fdist1[faceB], Cjdist[a]);
    EXPECT_EQ(Fcell2[faceA], 0);  // the cells stay
    EXPECT_EQ(Fcell1[faceB], 0);
}

// The reference lets the allocation set the global pointer itself. ASSERT_TRUE requires a function
// returning void, and on failure it leaves this function only.
template <class T>
void makeCellArray(T*& target) {
    double bytes = 0;
    ASSERT_TRUE(allocateArray(UnstructuredArray<T>(MaxCeller), target, bytes));
}

// Each cell gets a count per side and a list with znumber places per side, so a count above
// znumber has no room. The entries start at 0.
void makeMultiNeighbourLists() {
    for (int** a : {&CmultiCountE, &CmultiCountW, &CmultiCountN, &CmultiCountS}) makeCellArray(*a);
    double bytes = 0;
    for (int*** a : {&CmultiCellE, &CmultiCellW, &CmultiCellN, &CmultiCellS})
        ASSERT_TRUE(allocateArray(FixedGroups<int>(MaxCeller, znumber), *a, bytes));
}

TEST(Metric, MultiNeighbourFacesTakeTheirCell) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 2}, {2, 2}}, .cellsPerColumn = 2});
    makeMultiNeighbourLists();
    // Block 1's north-row cell a lists block 2's cell b as a north neighbour:
    // b's south face becomes a face of a.
    const int a = grid.cell(2, 3, 1), b = grid.cell(2, 5, 1);
    const int extra = Csurfs[b];
    // One entry in the first place of the list is enough to join a and b across the blocks.
    CmultiCountN[a] = 1;
    CmultiCellN[a][0] = b;
    F137 = 1;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    // The south face of b had no first cell. Metric now enters a there with the side data of its
    // north side: code 3, its own distance, and its south neighbour as far cell.
    EXPECT_EQ(Fcell1[extra], a);
    EXPECT_EQ(Ftype1[extra], 3);
    EXPECT_EQ(FfarCell1[extra], Ccells[a]);
    EXPECT_DOUBLE_EQ(Fdist1[extra], Cjdist[a]);
    EXPECT_EQ(FaceKind[extra], 1);  // now between two cells
}

// --- Nested blocks -------------------------------------------------------------

TEST(Metric, DonorsOfNestedBoundaryFacesAreTheNearestOuterCells) {
    CaseDir dir;
    // Block 1: columns i = 2..5, j = 2..4 (centres x = i - 1.5, y = j - 1.5);
    // block 2 from j = 6, its first row's south faces on y = 3. Cells 1 m high.
    BoxGrid grid({.blocks = {{4, 3}, {4, 2}}, .cellsPerColumn = 3});
    // The donor search applies to nested blocks, so block 2 needs a level above 0.
    Blocks[2].level = 1;
    ASSERT_TRUE(ensureListedBoundaryCells());
    const int listed = grid.cell(3, 6, 2);
    NoListedCells = 2;
    ListedFace[1] = Csurfs[listed];  // centre (1.5, 3, 1.5), no first cell
    ListedBlock[1] = 2;
    ListedFace[2] = Csurft[listed];  // centre (1.5, 3.5, 2), a top face of its first cell
    ListedBlock[2] = 2;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    // Nearest top cells in plan south of the face: column (3, 4) at 0.5, then
    // (2, 4) and (4, 4) at sqrt(1.25) (the first in cell order first), then
    // (3, 3); each taken at level 2, whose centre is level with the face.
    const int expected[4] = {grid.cell(3, 4, 2), grid.cell(2, 4, 2), grid.cell(4, 4, 2), grid.cell(3, 3, 2)};
    // The second donor shows how a direction comes about: its centre (0.5, 2.5) minus the face
    // centre (1.5, 3) is (-1, -0.5), with length sqrt(1.25). There is no vertical part, because
    // the cells at level 2 have their centre at the height of the face, 1.5.
    const double r = 1 / std::sqrt(1.25);
    const double direction[4][3] = {{0, -1, 0}, {-r, -0.5 * r, 0}, {r, -0.5 * r, 0}, {0, -1, 0}};
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(ListedDonor[1][d], expected[d]) << d;
        for (int x = 0; x < 3; ++x) EXPECT_NEAR(ListedDirection[1][d][x], direction[d][x], 1e-9) << d << x;
    }
    // The same search for the top face: only the outer side counts, and there
    // is none for a horizontal face.
    for (int d = 0; d < 4; ++d) EXPECT_EQ(ListedDonor[2][d], 0);
    // A listed side face loses its class; a horizontal face between two
    // cells is the bed face of the upper one and keeps it on a geodata bed.
    EXPECT_EQ(FaceKind[ListedFace[1]], 0);
    EXPECT_EQ(FaceKind[ListedFace[2]], 1);

    // With F 241 a top face takes the nearest block-1 cell above it: level 3 of
    // column (3, 4), 1 m south and 0.5 m up.
    F241 = 1;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    // The first place alone is filled for a top face. From the face centre (1.5, 3.5, 2) to the
    // cell centre (1.5, 2.5, 2.5) the step is (0, -1, 0.5), again with length sqrt(1.25); the
    // unused places hold 0.
    EXPECT_EQ(ListedDonor[2][0], grid.cell(3, 4, 3));
    for (int d = 1; d < 4; ++d) EXPECT_EQ(ListedDonor[2][d], 0);
    const double s = 1 / std::sqrt(1.25);
    EXPECT_NEAR(ListedDirection[2][0][1], -s, 1e-9);
    EXPECT_NEAR(ListedDirection[2][0][2], 0.5 * s, 1e-9);
    EXPECT_EQ(ListedDirection[2][1][0], 0.0);
}

TEST(Metric, ListedBedFacesKeepTheirClassOnlyOnAGeodataBed) {
    for (int geodata : {0, 1}) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{2, 2}, {2, 2}}, .cellsPerColumn = 2});
        // The flag belongs to the block named in ListedBlock, here block 2. On a geodata bed the
        // listed face keeps the class -1 that F 70 = 0 gives a bed face; otherwise being listed
        // sets it to 0.
        Blocks[2].bedFromGeodata = geodata;
        ASSERT_TRUE(ensureListedBoundaryCells());
        NoListedCells = 1;
        ListedFace[1] = Csurfb[grid.cell(2, 5, 1)];
        ListedBlock[1] = 2;
        F70 = 0;
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        EXPECT_EQ(FaceKind[ListedFace[1]], geodata == 1 ? -1 : 0);
    }
}

TEST(Metric, F126MarksTheNestedBlocksInsteadOfSearchingDonors) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 2}, {2, 2}, {2, 2}}, .cellsPerColumn = 2});
    Blocks[2].level = 1;
    Blocks[3].level = 2;
    ASSERT_TRUE(ensureListedBoundaryCells());
    NoListedCells = 2;
    // Both listed faces belong to block 2. Block 3 also has a level, but without a listed face its
    // flag stays 0, just like that of block 1.
    for (int e = 1; e <= 2; ++e) {
        ListedFace[e] = Csurfs[grid.cell(2, 5, e)];
        ListedBlock[e] = 2;
    }
    F126 = 1;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    EXPECT_EQ(NestedBlockFlag[1], 0);
    EXPECT_EQ(NestedBlockFlag[2], 1);
    EXPECT_EQ(NestedBlockFlag[3], 0);
    // No donor is entered, so F 126 replaces the search and does not add to it.
    EXPECT_EQ(ListedDonor[1][0], 0);
}

TEST(Metric, ParentCellsAreClearedAndSearchedWhenNestingAsksForThem) {
    CaseDir dir;
    // Block 2 (level 1) starts where block 1 ends: the cells of its first row
    // lie 1 m north of those of block 1's last row.
    BoxGrid grid({.blocks = {{2, 2}, {2, 2}}, .cellsPerColumn = 2});
    Blocks[2].level = 1;
    // 7 stands for old content. The first call must clear it, since a parent left over from
    // earlier nesting would name the wrong cell.
    for (int c = 1; c <= NoCells; ++c) Cparent[c] = 7;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cparent[c], 0);
    // With F 238 = 4 the parents are searched. Each cell in the first row of block 2 gets the
    // block 1 cell of the same column and layer one row south; cells of block 1 have no parent and
    // stay at 0.
    F238 = 4;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    EXPECT_EQ(Cparent[grid.cell(2, 5, 1)], grid.cell(2, 3, 1));
    EXPECT_EQ(Cparent[grid.cell(3, 5, 2)], grid.cell(3, 3, 2));
    EXPECT_EQ(Cparent[grid.cell(2, 2, 1)], 0);
}

// --- Statistics ----------------------------------------------------------------

TEST(Metric, F212Of12WritesTheBedLevelHistogram) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{4, 3}}, .cellsPerColumn = 3});  // cells 1 m high from 0 to 3
    F212 = 12;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    // From the lowest bottom 0 to the highest centre 2.5: bins of 0.025 m; the
    // 12 bed cells all stand on 0.
    std::vector<std::string> lines = dir.lines("cellvol");
    // 100 steps of 0.025 m from 0 to 2.5 give 101 lines, both ends included. Each line holds the
    // level and the number of beds there.
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[0], "0.000000 12.000000");
    EXPECT_EQ(lines[1], "0.025000 0.000000");
    EXPECT_EQ(lines[100], "2.500000 0.000000");

    // With geodata the file goes on with the histogram of its points; a point
    // above the range is left out.
    dir.write("geodata", "E 1 2 0.5\nE 3 4 1.0\nE 5 6 9.0\nE 7 8 1.0\nS 1 2 3 4\nE 9 9 9\n");
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    lines = dir.lines("cellvol");
    // The earlier 101 lines, one line with the number of points and 101 lines for the second
    // histogram, which uses the same levels.
    ASSERT_EQ(lines.size(), 203u);
    // The four points before the S line are counted, including the one at 9.0, which then falls
    // into no bin. The E line after the S line is not read.
    EXPECT_EQ(lines[101], "No. points used in geodata file: 4");
    // The line index is the level divided by the step: 0.5 / 0.025 = 20 and 1.0 / 0.025 = 40, the
    // latter with two points.
    EXPECT_EQ(lines[102 + 20], "0.500000 1.000000");
    EXPECT_EQ(lines[102 + 40], "1.000000 2.000000");
    EXPECT_EQ(lines[102], "0.000000 0.000000");
}

TEST(Metric, ACellvolThatCannotBeWrittenIsReportedAsLost) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 2}}, .cellsPerColumn = 1});
    // A directory with the name of the file keeps it from being opened for writing.
    std::filesystem::create_directory(dir.path() / "cellvol");
    F212 = 12;
    MetricDone = 0;
    EXPECT_TRUE(reportedAsLost(dir, "cellvol", [] { metric(); }));
}

TEST(Metric, F212Of15And16LogCellSizes) {
    // Cells 2 m wide, 1 m deep and 2 m high.
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 2}}, .cellsPerColumn = 3, .dx = 2.0, .dy = 1.0, .water = 6.0});
    F212 = 15;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    // The water depth of 6 m is divided into 3 layers of equal height, so largest, smallest and
    // average height are all 2 m.
    EXPECT_TRUE(logHas(dir, "Vertical cell size: Max: 2.000000, Min: 2.000000, Average: 2.000000 m"));
    F212 = 16;
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    // Half sizes 1, 0.5 and 1: 1 / sqrt(0.5).
    EXPECT_TRUE(logHas(dir, "Average cell height/width = 1.414214"));
}

// --- Counts and indexes from outside -------------------------------------------

TEST(Metric, GridDataThatDoesNotFitItsArraysStopsTheComputation) {
    // Each spoil function damages one count or index after the grid has been built, so the stop
    // can be traced to that entry.
    struct Case {
        const char* name;
        std::function<void(const BoxGrid&)> spoil;
    };
    // Several counts are also the last index used, with entry 0 present as well. That is why
    // NoCells = MaxCeller and NoSurfacePairs = F65_5 are already one too many.
    const Case cases[] = {
        {"more cells than room", [](const BoxGrid&) { NoCells = MaxCeller; }},
        {"more faces than room", [](const BoxGrid&) { NoSurfaces = MaxFlater + 5; }},
        {"a negative point count", [](const BoxGrid&) { NoPoints = -1; }},
        {"a corner point past the points", [](const BoxGrid& g) { Cpoint7[g.cell(3, 3, 2)] = NoPoints + 1; }},
        {"a negative neighbour", [](const BoxGrid& g) { Ccelln[g.cell(2, 2, 1)] = -4; }},
        {"a face past the faces", [](const BoxGrid& g) { Csurft[g.cell(2, 2, 1)] = NoSurfaces + 3; }},
        {"a face cell past the cells", [](const BoxGrid&) { Fcell1[4] = NoCells + 1; }},
        {"a face corner past the points", [](const BoxGrid&) { Fpoint3[5] = NoPoints + 9; }},
        {"listed cells beyond F 65", [](const BoxGrid&) {
             ensureListedBoundaryCells();
             NoListedCells = F65_4 + 1;
         }},
        {"a listed face that does not exist", [](const BoxGrid&) {
             // The first entry is made valid so that the second one alone, a face number past
             // NoSurfaces, causes the stop. A check of the first entry only would not pass this
             // case.
             ensureListedBoundaryCells();
             NoListedCells = 2;
             ListedFace[1] = ListedFace[2] = 1;
             ListedBlock[1] = ListedBlock[2] = 1;
             ListedFace[2] = NoSurfaces + 1;
         }},
        {"pairs beyond F 65", [](const BoxGrid&) { NoSurfacePairs = F65_5; }},
        {"a pair face that does not exist", [](const BoxGrid&) {
             NoSurfacePairs = 1;
             SurfacePairs[1][0] = 1;
             SurfacePairs[1][1] = -2;
         }},
        {"a discharge group beyond its room", [](const BoxGrid&) {
             requireDischargeGroupLists();
             DischargeGroups[3].surfno = MaxGroupFaces + 1;
         }},
        {"a discharge face that does not exist", [](const BoxGrid&) {
             requireDischargeGroupLists();
             DischargeGroups[2].surfno = 1;
             DischargeGroups[2].surf[0] = NoSurfaces + 1;
         }},
        {"block 1 beyond the cells", [](const BoxGrid&) { Blocks[1].cellend = NoCells + 2; }},
        {"a multi-neighbour list beyond its room", [](const BoxGrid& g) {
             makeMultiNeighbourLists();
             F137 = 1;
             CmultiCountE[g.cell(2, 2, 1)] = znumber + 1;
         }},
        {"a multi-neighbour list naming a cell that does not exist", [](const BoxGrid& g) {
             // Again the first listed cell exists and the second does not, so the check has to
             // cover the whole list up to its count.
             makeMultiNeighbourLists();
             F137 = 1;
             CmultiCountE[g.cell(2, 2, 1)] = 2;
             CmultiCellE[g.cell(2, 2, 1)][0] = g.cell(3, 2, 1);
             CmultiCellE[g.cell(2, 2, 1)][1] = NoCells + 1;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets its own directory and grid, so the damage and the log of one case do not
        // reach the next.
        CaseDir dir;
        BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 2});
        k.spoil(grid);
        MetricDone = 0;
        EXPECT_EQ(metric(), MetricStopped);
        EXPECT_EQ(ErrorBreak, 1);
        EXPECT_EQ(statusText(), "Error in grid data, see zidido ");
        EXPECT_TRUE(logContains(dir, "In metric, Error"));
        // The flag stays 0 after a stop, so a later call checks the grid again and does not take
        // the computation as finished.
        EXPECT_EQ(MetricDone, 0);
    }
}

}  // namespace
