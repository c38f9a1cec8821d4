// Dredging and feeding from the "bagger" file: the reader's refusals, the
// dredged and fed volumes over a time window, the bed-layer mixing of the
// feed and the mass booked as inflow, against hand values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/sediment/grain_fractions.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/lost_output.h"
#include "tests/support/sediment_bed.h"

namespace {

// A box of 6 x 5 columns (i 2..7, j 2..6, grid points 1..7 x 1..6) of
// 2 m x 1.5 m (plan area 3 m2), bed at 0 with two layers of 0.5 m, two sizes
// half and half, in its own case directory.
struct BaggerCase {
    static constexpr double Area = 3.0;
    static SedimentBedShape shape(int layers) {
        SedimentBedShape s;
        s.grid.blocks = {BoxBlockShape{6, 5}};
        s.grid.dx = 2.0;
        s.grid.dy = 1.5;
        s.grid.water = 3.0;
        s.diameters = {0.002, 0.0005};
        s.fallVelocities = {0.2, 0.05};
        s.fractions = {0.5, 0.5};
        s.layers = layers;
        s.layerThickness = 0.5;
        return s;
    }
    explicit BaggerCase(int layers = 2) : bed(shape(layers)) {
        makeTables(3);
        F386 = 1;
        F17 = 30.0;
        F11 = 2.65;
        F26 = 0.6;
        FlagTSC = 2;
        BaggerCount = -1;
        for (double& m : SizeInflow) m = 0.0;
        // The non-erodible level lies under the layer stack, as the start of
        // a run places it.
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[3][i][j] = zval[i][j][1] - layers * 0.5;
        zididoStartFresh();
    }
    static void makeTables(int operations) {
        F386_2 = operations;
        double bytes = 0;
        BaggerTarget = nullptr;
        BaggerThickness = nullptr;
        BaggerFractions = nullptr;
        if (!allocateArray(LayeredArray<double>(F386_2, G1 + 2, G1_2 + 2), BaggerTarget, bytes) ||
            !allocateArray(UnstructuredArray<double>(F386_2), BaggerThickness, bytes) ||
            !allocateArray(UnstructuredArray2D<double>(F386_2, F79_2 + 1), BaggerFractions, bytes))
            throw std::runtime_error("no dredging tables");
    }
    static void clearBedmove() {
        for (int b = 0; b < bedColumnCapacity(); ++b) Bedmove[b] = 0.0;
    }
    // The volumes of the "bag_res" lines after its two header lines.
    std::vector<double> volumes() const {
        std::vector<double> v;
        const auto lines = dir.lines("bag_res");
        for (std::size_t n = 3; n < lines.size(); ++n) {
            double t = 0, volume = 0;
            if (std::sscanf(lines[n].c_str(), "%lf, %lf", &t, &volume) == 2) v.push_back(volume);
        }
        return v;
    }
    static double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }
    CaseDir dir;
    SedimentBed bed;
};

// K records at every grid point of the area's ranges i1..i2, j1..j2.
std::string targets(int i1, int i2, int j1, int j2, double level) {
    std::string text;
    for (int i = i1; i <= i2; ++i)
        for (int j = j1; j <= j2; ++j)
            text += "K " + std::to_string(i) + " " + std::to_string(j) + " 0 0 " + std::to_string(level) + "\n";
    return text;
}

// D records at every grid point of block 1.
std::string pointValues(double value) {
    std::string text;
    for (int i = Blocks[1].ifirst - 1; i <= Blocks[1].ilast; ++i)
        for (int j = Blocks[1].jfirst - 1; j <= Blocks[1].jlast; ++j)
            text += "D " + std::to_string(i) + " " + std::to_string(j) + " 0 0 " + std::to_string(value) + "\n";
    return text;
}

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

struct Refusal {
    const char* what;
    std::string file;
    int exitCode;
    std::string message;
    int operations = 3;  // F 386 value 2
    std::string before = "";  // a line logged before the message, if any
};

void expectEveryRefusal(const std::vector<Refusal>& cases) {
    BaggerCase c;
    for (const Refusal& r : cases) {
        SCOPED_TRACE(r.what);
        BaggerCase::makeTables(r.operations);
        c.dir.write("bagger", r.file);
        zididoStartFresh();
        BaggerCount = -1;
        setStimet(5.0);
        EXPECT_EXIT(dredgeAndFeed(), testing::ExitedWithCode(shellExitCode(r.exitCode)), "");
        std::vector<std::string> lines{r.message};
        if (!r.before.empty()) lines.insert(lines.begin(), r.before);
        EXPECT_EQ(c.dir.lines("zidido"), lines);
    }
}

TEST(DredgingDeathTest, EveryRecordErrorEndsWithItsMessageAndCode) {
    std::string hundredAndOne;
    for (int n = 0; n < 101; ++n) hundredAndOne += "T 0 10\n";
    std::string twentyOneAreas = "T 0 10\n";
    for (int n = 0; n < 21; ++n) twentyOneAreas += "N 2 3 2 3\n";
    const std::vector<Refusal> cases = {
        {"end before start", "T 10 5\n", -5, "Error for T data set no. 1 in bagger file"},
        {"T not readable", "T 0 x\n", -5, "Error for T data set no. 1 in bagger file"},
        {"T beyond the operations of F 386", "T 0 10\nT 0 10\nT 0 10\nT 0 10\n", -5,
         "Error for T data set no. 4 in bagger file"},
        {"a 101st T", hundredAndOne, -5, "Error for T data set no. 101 in bagger file", 200},
        {"L before any T", "L 3\n", -4, "Error for L data set no. 0 in bagger file"},
        {"L not readable", "T 0 10\nL x\n", -4, "Error for L data set no. 1 in bagger file"},
        {"N with i1 = 1", "T 0 10\nN 1 3 2 3\n", -5, "Error for dredging no. 1, N data set no. 0, in bagger file"},
        {"N with i2 past the grid", "T 0 10\nN 2 3 2 3\nN 2 9 2 3\n", -5,
         "Error for dredging no. 1, N data set no. 1, in bagger file"},
        {"N with j2 below j1", "T 0 10\nN 2 3 4 3\n", -5, "Error for dredging no. 1, N data set no. 0, in bagger file"},
        {"a 21st N", twentyOneAreas, -5, "Error for dredging no. 1, N data set no. 20, in bagger file"},
        {"N before any T", "N 2 3 2 3\n", -5, "Error for dredging no. 0, N data set no. 0, in bagger file"},
        {"K outside its area", "T 0 10\nN 2 3 2 3\nK 4 2 0 0 1.5\n", -6,
         "Error for K data set in bagger file: Dredging no. 1, area no. 1, i=4, j=2, level=1.500000"},
        {"K without an area", "T 0 10\nK 2 2 0 0 1.5\n", -6,
         "Error for K data set in bagger file: Dredging no. 1, area no. 0, i=2, j=2, level=1.500000"},
        {"K before any T", "K 2 2 0 0 1.5\n", -6,
         "Error for K data set in bagger file: Dredging no. 0, area no. 0, i=2, j=2, level=1.500000"},
        {"K not readable", "T 0 10\nN 2 3 2 3\nK 2 2 0 x\n", -6,
         "Error for K data set in bagger file: Dredging no. 1, area no. 1, i=2, j=2, level=0.000000"},
        {"D outside block 1", "T 0 10\nD 9 2 0 0 0.3\n", -6,
         "Error for D data set in bagger file: Feeding no. 1, area no. 0, i=9, j=2, level=0.300000"},
        {"E outside block 1", "T 0 10\nE 3 0 0 0 0.3\n", -6,
         "Error for E data set in bagger file: Feeding no. 1, area no. 0, i=3, j=0, level=0.300000"},
        {"D before any T", "D 3 3 0 0 0.3\n", -6,
         "Error for D data set in bagger file: Feeding no. 0, area no. 0, i=3, j=3, level=0.300000"},
        {"fraction above 1", "T 0 10\nN 2 3 2 3\nF 0.5 1.5\n", -6,
         "Error for F data set in bagger file: Feeding no. 1, area no. 1, i=0, j=0, size = 2, fraction=1.500000"},
        {"fraction missing", "T 0 10\nF 0.5\n", -6,
         "Error for F data set in bagger file: Feeding no. 1, area no. 0, i=0, j=0, size = 2, fraction=0.000000"},
        {"Z not readable", "T 0 10\nZ x\n", -6,
         "Error for Z data set in bagger file: Feeding no. 1, area no. 0, level=0.000000"},
        {"Z before any T", "Z 0.2\n", -6,
         "Error for Z data set in bagger file: Feeding no. 0, area no. 0, level=0.200000"},
    };
    expectEveryRefusal(cases);
}

TEST(DredgingDeathTest, ANumberThatIsNotFiniteIsNamedBeforeTheRecordIsRefused) {
    expectEveryRefusal({
        {"T end infinite", "T 0 inf\n", -5, "Error for T data set no. 1 in bagger file", 3,
         "Error in bagger, line 1: the value inf is not a finite number"},
        {"K level not a number", "T 0 10\nN 2 3 2 3\nK 2 2 0 0 nan\n", -6,
         "Error for K data set in bagger file: Dredging no. 1, area no. 1, i=2, j=2, level=nan", 3,
         "Error in bagger, line 3: the value nan is not a finite number"},
        {"fraction not a number", "T 0 10\nN 2 3 2 3\nF nan 0.5\n", -6,
         "Error for F data set in bagger file: Feeding no. 1, area no. 1, i=0, j=0, size = 1, fraction=nan", 3,
         "Error in bagger, line 3: the value nan is not a finite number"},
    });
}

// A missing "bagger" ends the run; a "bag_res" that cannot be made is lost
// output, and the operations are still read.
TEST(DredgingDeathTest, MissingInputEndsTheRunAndAnUnwritableResultFileIsLost) {
    BaggerCase c;
    EXPECT_EXIT(dredgeAndFeed(), testing::ExitedWithCode(shellExitCode(-8)), "");
    EXPECT_EQ(c.dir.lines("zidido"), std::vector<std::string>{"Could not open 'baggger' file"});

    c.dir.write("bagger", "T 0 10\n");
    std::filesystem::create_directory(c.dir.path() / "bag_res");
    zididoStartFresh();
    EXPECT_TRUE(reportedAsLost(c.dir, "bag_res", [] { dredgeAndFeed(); }));
}

TEST(Dredging, TheReaderCountsItsRecordsAndAFileWithoutTIsReadAgain) {
    BaggerCase c;
    c.dir.write("bagger", "T 0 90\nN 2 6 2 5\n" + targets(2, 3, 2, 2, -0.5) + "T 5 50\nL 2.5\nZ 0.1\nF 0.25 0.75\n");
    setStimet(0.0);
    dredgeAndFeed();
    EXPECT_EQ(BaggerCount, 1);
    EXPECT_EQ(c.dir.lines("bag_res"),
              (std::vector<std::string>{"Time [sec], Volume [m3]", "",
                                        "Have read 2 T data sets and 4 D/E/F/N/K data sets from bagger file"}));
    EXPECT_EQ(BaggerKind[0], BaggerDredging);
    EXPECT_EQ(BaggerKind[1], BaggerFeedThickness);
    EXPECT_EQ(BaggerTarget[0][3][2], -0.5);
    EXPECT_EQ(BaggerFractions[1][2], 0.75);
    EXPECT_EQ(BaggerLevel[1], 2.5);

    // Without a T record nothing is kept, and the next call reads again.
    c.dir.write("bagger", "# no operation\n");
    BaggerCount = -1;
    dredgeAndFeed();
    c.dir.write("bag_res", "stale\n");
    dredgeAndFeed();
    EXPECT_EQ(BaggerCount, -1);
    EXPECT_EQ(c.dir.lines("bag_res").size(), 3u);
}

// ---------------------------------------------------------------------------
// Dredging
// ---------------------------------------------------------------------------

// The dredged box: columns i 3..6, j 3..5 (area N 2 6 2 5), 12 columns.
constexpr int BoxColumns = 12;

// Lowers the grid points of the box by the bed change of its columns, which
// are all the same; the bed of every box column is then the mean of its
// corners as before.
void lowerBox(const SedimentBed& bed) {
    const double d = Bedmove[bed.bedColumn(3, 3)];
    for (int i = 3; i <= 6; ++i)
        for (int j = 3; j <= 5; ++j) ASSERT_NEAR(Bedmove[bed.bedColumn(i, j)], d, 1e-15);
    for (int i = 2; i <= 6; ++i)
        for (int j = 2; j <= 5; ++j) zval[i][j][1] += d;
}

double columnBed(int i, int j) {
    return 0.25 * (zval[i][j][1] + zval[i - 1][j][1] + zval[i][j - 1][1] + zval[i - 1][j - 1][1]);
}

TEST(Dredging, TheBoxReachesItsTargetAtTheEndOfTheWindow) {
    for (double end : {90.0, 100.0}) {
        SCOPED_TRACE(end);
        BaggerCase c;
        c.dir.write("bagger", "T 0 " + std::to_string(end) + "\nN 2 6 2 5\n" + targets(2, 6, 2, 5, -0.5) +
                                  // A second operation whose targets lie above the bed.
                                  "T 0 " + std::to_string(end) + "\nN 2 6 2 5\n" + targets(2, 6, 2, 5, 1.0));
        for (double t : {0.0, 30.0, 60.0, 90.0, 120.0}) {
            setStimet(t);
            BaggerCase::clearBedmove();
            dredgeAndFeed();
            lowerBox(c.bed);
        }
        for (int i = 3; i <= 6; ++i)
            for (int j = 3; j <= 5; ++j) EXPECT_NEAR(columnBed(i, j), -0.5, 1e-12) << i << " " << j;
        // Columns outside the area keep their bed.
        EXPECT_EQ(Bedmove[c.bed.bedColumn(2, 3)], 0.0);
        // Steps 30, 60 (and 90 inside the longer window), both operations;
        // 0 and the window's end are not inside it.
        const auto v = c.volumes();
        ASSERT_EQ(v.size(), end == 90.0 ? 4u : 6u);
        double dredged = 0.0;
        for (std::size_t n = 0; n < v.size(); n += 2) {
            dredged += v[n];
            EXPECT_EQ(v[n + 1], 0.0);
        }
        EXPECT_NEAR(dredged, -0.5 * BoxColumns * BaggerCase::Area, 1e-9 * 0.5 * BoxColumns * BaggerCase::Area);
        // The two-layer stack loses its inactive layer, the active one stays.
        const int b = c.bed.bedColumn(4, 4);
        EXPECT_NEAR(BSedDistrib[0][0][b], 0.0, 1e-12);
        EXPECT_NEAR(BSedDistrib[1][0][b], 0.5, 1e-12);
    }
}

// A pit stops at the non-erodible level where it lies above the target, and
// takes no more than the layer stack holds where that is less: the sand that
// is not there is neither taken from the grid's bed nor booked as dredged.
TEST(Dredging, ThePitStopsAtTheFixedLevelAndTakesOnlyWhatTheStackHolds) {
    const struct {
        const char* name;
        double level;   // the non-erodible level at every point
        double layer;   // the thickness of each of the two layers
        double depth;   // what each box column loses
    } cases[] = {
        {"level above the target", -0.3, 0.5, 0.3},
        {"stack thinner than the target", -1.0, 0.1, 0.2},
        {"target above both", -1.0, 0.5, 0.5},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        BaggerCase c;
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[3][i][j] = t.level;
        for (int b = 1; b <= NoBedCells; ++b) BSedDistrib[0][0][b] = BSedDistrib[1][0][b] = t.layer;
        for (double& m : SizeDredged) m = 0.0;
        c.dir.write("bagger", "T 0 90\nN 2 6 2 5\n" + targets(2, 6, 2, 5, -0.5));
        for (double time : {30.0, 60.0, 90.0, 120.0, 150.0}) {
            setStimet(time);
            BaggerCase::clearBedmove();
            dredgeAndFeed();
            lowerBox(c.bed);
        }
        for (int i = 3; i <= 6; ++i)
            for (int j = 3; j <= 5; ++j) EXPECT_NEAR(columnBed(i, j), -t.depth, 1e-12) << i << " " << j;
        const int b = c.bed.bedColumn(4, 4);
        EXPECT_NEAR(BSedDistrib[0][0][b] + BSedDistrib[1][0][b], 2.0 * t.layer - t.depth, 1e-12);
        const double volume = t.depth * BoxColumns * BaggerCase::Area;
        EXPECT_NEAR(BaggerCase::sum(c.volumes()), -volume, 1e-9);
        EXPECT_NEAR(SizeDredged[1] + SizeDredged[2], volume * 0.6 * 1000.0 * 2.65, 1e-6);
    }
}

TEST(Dredging, BeforeTheFractionUpdateTheDredgingWaitsForIt) {
    BaggerCase c;
    F386 = 2;
    c.dir.write("bagger", "T 0 90\nN 2 6 2 5\n" + targets(2, 6, 2, 5, -0.5));
    setStimet(30.0);
    BaggerCase::clearBedmove();
    dredgeAndFeed();
    const int b = c.bed.bedColumn(4, 4);
    EXPECT_EQ(Bedmove[b], 0.0);
    // The update sets the bed change of the step afresh; then the dredging.
    Bedmove[b] = 0.01;
    finishDredging();
    EXPECT_NEAR(Bedmove[b], 0.01 - 0.5 / 3, 1e-12);
    EXPECT_NEAR(BSedDistrib[0][0][b], 0.5 - 0.5 / 3, 1e-12);
    EXPECT_NEAR(BaggerCase::sum(c.volumes()), -0.5 / 3 * BoxColumns * BaggerCase::Area, 1e-9);
    // Nothing is applied twice.
    finishDredging();
    EXPECT_NEAR(Bedmove[b], 0.01 - 0.5 / 3, 1e-12);
}

// ---------------------------------------------------------------------------
// Feeding
// ---------------------------------------------------------------------------

TEST(Feeding, AThicknessFedIntoTheLayersOverTwoByTwoColumns) {
    // Top layers 0.5 m (the fed step stays thinner) and 0.05 m (thicker).
    for (double top : {0.5, 0.05}) {
        SCOPED_TRACE(top);
        BaggerCase c;
        for (int b = 1; b <= NoBedCells; ++b) BSedDistrib[1][0][b] = top;
        c.dir.write("bagger", "T 0 90\nN 3 4 3 4\nZ 0.2\nF 0.3 0.7\n");
        const int b = c.bed.bedColumn(3, 3);
        std::vector<double> risen(bedColumnCapacity(), 0.0);
        for (double t : {30.0, 60.0, 90.0}) {
            setStimet(t);
            BaggerCase::clearBedmove();
            dredgeAndFeed();
            for (int k = 1; k <= NoBedCells; ++k) risen[k] += Bedmove[k];
            if (t == 30.0) {
                // First step: delta = 0.2 / 3 of fractions 0.3, 0.7 onto 0.5, 0.5.
                const double delta = 0.2 / 3;
                double below1, top1;
                if (delta < top) {
                    below1 = (0.5 * delta + 0.5 * 0.5) / (0.5 + delta);
                    top1 = (0.3 * delta + (top - delta) * 0.5) / top;
                } else {
                    below1 = (0.5 * top + 0.5 * 0.5 + 0.3 * (delta - top)) / (0.5 + delta);
                    top1 = 0.3;
                }
                EXPECT_NEAR(BSedDistrib[1][1][b], top1, 1e-12);
                EXPECT_NEAR(BSedDistrib[1][2][b], 1.0 - top1, 1e-12);
                EXPECT_NEAR(BSedDistrib[0][1][b], below1, 1e-12);
                EXPECT_NEAR(BSedDistrib[0][0][b], 0.5 + delta, 1e-12);
            }
        }
        // Columns i 3..4, j 3..4, the area's first row and column included.
        for (int i = 2; i <= 7; ++i)
            for (int j = 2; j <= 6; ++j) {
                const bool fed = i >= 3 && i <= 4 && j >= 3 && j <= 4;
                EXPECT_NEAR(risen[c.bed.bedColumn(i, j)], fed ? 0.2 : 0.0, 1e-9) << i << " " << j;
            }
        EXPECT_NEAR(BSedDistrib[0][0][b] + BSedDistrib[1][0][b], 0.5 + top + 0.2, 1e-9);
        const double volume = 0.2 * 4 * BaggerCase::Area;
        EXPECT_NEAR(BaggerCase::sum(c.volumes()), volume, 1e-9);
        EXPECT_NEAR(SizeInflow[1], 0.3 * volume * 2.65 * 1000 * 0.6, 1e-6);
        EXPECT_NEAR(SizeInflow[2], 0.7 * volume * 2.65 * 1000 * 0.6, 1e-6);
    }
}

TEST(Feeding, OnALayerAloneTheFeedMixesIntoIt) {
    BaggerCase c(1);
    for (int b = 1; b <= NoBedCells; ++b) {
        BlayerTop[b] = 0;
        BSedDistrib[1][0][b] = 0.0;
    }
    c.dir.write("bagger", "T 0 90\nN 3 3 3 3\nZ 0.3\nF 1 0\n");
    setStimet(30.0);
    dredgeAndFeed();
    const int b = c.bed.bedColumn(3, 3);
    EXPECT_NEAR(BSedDistrib[0][0][b], 0.6, 1e-12);
    EXPECT_NEAR(BSedDistrib[0][1][b], (0.1 + 0.25) / 0.6, 1e-12);
    EXPECT_EQ(BSedDistrib[1][0][b], 0.0);
}

// D values 0.3 m at every point of block 1 over the window (0, 90 s).
struct PointFeed {
    explicit PointFeed(int tsc, int position) {
        FlagTSC = tsc;
        F386 = position;
        c.dir.write("bagger", "T 0 90\n" + pointValues(0.3) + "F 0.4 0.6\n");
    }
    BaggerCase c;
};

TEST(Feeding, PointValuesAsABedSourceRaiseTheBedThroughTheTwoLayerUpdate) {
    PointFeed p(2, 2);
    std::vector<double> risen(bedColumnCapacity(), 0.0);
    for (double t : {30.0, 60.0, 90.0}) {
        setStimet(t);
        dredgeAndFeed();
        // The update books the settled sediment against the pick-up, here
        // none but the feed.
        morphology2_fractions(0.01);
        finishDredging();
        for (int k = 1; k <= NoBedCells; ++k) risen[k] += Bedmove[k];
        EXPECT_EQ(Bsource[1][p.c.bed.bedColumn(4, 4)], 0.0);
    }
    for (int k = 1; k <= NoBedCells; ++k) EXPECT_NEAR(risen[k], 0.3, 1e-9) << k;
    const double volume = 0.3 * 30 * BaggerCase::Area;
    EXPECT_NEAR(BaggerCase::sum(p.c.volumes()), volume, 1e-9);
    EXPECT_NEAR(SizeInflow[1], 0.4 * volume * 2650 * 0.6, 1e-6);
    EXPECT_NEAR(SizeInflow[2], 0.6 * volume * 2650 * 0.6, 1e-6);
}

TEST(Feeding, PointValuesIntoTheBedChangeOfEverySize) {
    PointFeed p(3, 2);
    std::vector<double> risen(bedColumnCapacity(), 0.0), size1(bedColumnCapacity(), 0.0);
    for (double t : {30.0, 60.0, 90.0}) {
        setStimet(t);
        BaggerCase::clearBedmove();
        for (int k = 1; k <= NoBedCells; ++k) Bbedchange[1][k] = Bbedchange[2][k] = 0.0;
        dredgeAndFeed();
        for (int k = 1; k <= NoBedCells; ++k) {
            risen[k] += Bedmove[k];
            size1[k] += Bbedchange[1][k];
        }
    }
    for (int k = 1; k <= NoBedCells; ++k) {
        EXPECT_NEAR(risen[k], 0.3, 1e-9) << k;
        EXPECT_NEAR(size1[k], 0.4 * 0.3, 1e-9) << k;
    }
    EXPECT_NEAR(SizeInflow[2], 0.6 * 0.3 * 30 * BaggerCase::Area * 2650 * 0.6, 1e-6);
    EXPECT_NEAR(BaggerCase::sum(p.c.volumes()), 0.3 * 30 * BaggerCase::Area, 1e-9);
}

TEST(Feeding, PointValuesIntoTheWaterOfOneSizeGoToTheSourceOfTheTopCell) {
    BaggerCase c;
    F79_2 = 1;
    FlagTSC = 2;
    F386 = 4;
    Csourcem = nullptr;
    c.dir.write("bagger", "T 0 90\n" + pointValues(0.3) + "F 1\n");
    for (int cell = 0; cell <= NoCells; ++cell) Csource[cell] = 0.0;
    setStimet(30.0);
    dredgeAndFeed();
    const int top = c.bed.grid().topCell(4, 4);
    EXPECT_NEAR(Csource[top], 0.3 / 3 * BaggerCase::Area * 0.6 * 1000 / 30, 1e-9);
    EXPECT_EQ(Csource[c.bed.bedCell(4, 4)], 0.0);
    EXPECT_NEAR(SizeInflow[1], 0.3 / 3 * 30 * BaggerCase::Area * 2650 * 0.6, 1e-6);
    EXPECT_NEAR(BaggerCase::sum(c.volumes()), 0.3 / 3 * 30 * BaggerCase::Area, 1e-9);
}

// E records are kept like D records but move nothing.
TEST(Feeding, PointValuesOfAnERecordAreKeptAndNotApplied) {
    BaggerCase c;
    c.dir.write("bagger", "T 0 90\nE 3 3 0 0 0.4\nF 0.5 0.5\n");
    setStimet(30.0);
    dredgeAndFeed();
    EXPECT_EQ(BaggerKind[0], BaggerPointsE);
    EXPECT_EQ(BaggerTarget[0][3][3], 0.4);
    EXPECT_TRUE(c.volumes().empty());
    for (int b = 1; b <= NoBedCells; ++b) ASSERT_EQ(Bedmove[b], 0.0);
}

}  // namespace
