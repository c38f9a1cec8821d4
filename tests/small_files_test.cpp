// The small files of the output dispatcher on box grids with known fields:
// point lists, the habitat classes, the sloping-bed and section checks, the
// numbered koosurf file, the soil profiles and the bed-flux comparison.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/setup/checked_file.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/lost_output.h"
#include "tests/support/measured_box.h"

namespace {

using Lines = std::vector<std::string>;

// Reading stops at the first token that is not a number, so an empty line gives an empty vector
// and a text line gives fewer values than it has words.
std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> out;
    for (double v; in >> v;) out.push_back(v);
    return out;
}

// The search resumes one character after the last match, so overlapping matches would count
// separately.
int countIn(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}



// Every face carries the flux of a uniform velocity (u, v) in kg/s.
void uniformFlow(double u, double v) {
    // Call this after the box is built, since NoCells, the face numbers and Farea come from the
    // grid. The loop writes each cell's east and north face; an inner west or south face is
    // reached as the east or north face of the neighbour, while those on the west and south rims
    // are not set here. The factor 1000 turns m3/s into kg/s.
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = u;
        Cyvel[c] = v;
        Fflux[Csurfe[c]] = 1000.0 * u * Farea[Csurfe[c]];
        Fflux[Csurfn[c]] = 1000.0 * v * Farea[Csurfn[c]];
    }
}

}  // namespace

// ---- Point lists ---------------------------------------------------------------------

TEST(SmallFiles, CellListAndBedPoints) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(3, 2, 2, 2.0, 1.0, 5.0, 7.0));
    // Columns are numbered from 2, so column (3, 3) is the second in both directions: x runs from
    // 2 to 4 and y from 1 to 2. The two levels between 5 and 7 are 1 m high each, hence the upper
    // centre at 6.5.
    const int c = box.grid.cell(3, 3, 2);
    Cxvel[c] = 0.5;
    Pres[c] = 1234.5;
    Cconc[0][c] = 2.5e-7;
    ASSERT_EQ(writeCellList(), OutputWritten);
    const Lines cells = dir.lines("NagelPkt.dat");
    // The list has one line per cell and no header, so cell c stands on line c - 1.
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(NoCells));
    // Column (3, 3) is centred at (3, 1.5); its upper cell at 6.5.
    EXPECT_EQ(numbers(cells[c - 1]), (std::vector<double>{3.0, 1.5, 6.5, 0.5, 0, 0, 1234.5, 0, 0, 0, 2.5e-7}));

    // With P15 set the name carries a number. The two calls below take 0 and 1, so the unnumbered
    // call above has not used one up.
    P15 = 1;
    ASSERT_EQ(writeCellList(), OutputWritten);
    ASSERT_EQ(writeCellList(), OutputWritten);
    EXPECT_TRUE(dir.exists("nagel_00000.dat"));
    EXPECT_TRUE(dir.exists("nagel_00001.dat"));

    ASSERT_EQ(writeBedDataSim(), OutputWritten);
    const Lines bed = dir.lines("beddata.sim");
    // One line for each of the 3 x 2 columns, with the bed level of 5 as its third value.
    ASSERT_EQ(bed.size(), 6u);
    for (const std::string& line : bed) EXPECT_NEAR(numbers(line).at(2), 5.0, 1e-9) << line;
}

TEST(SmallFiles, RimPointsAreTheMidpointsOfTheOpenEdges) {
    CaseDir dir;
    const int nx = 4, ny = 3;
    MeasuredBox box(singleBlockShape(nx, ny, 2, 2.0, 1.0));
    ASSERT_EQ(writeRimPoints(), OutputWritten);
    const Lines lines = dir.lines("rimpts");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 * (nx + ny)));
    int onX = 0, onY = 0;
    for (const std::string& line : lines) {
        const std::vector<double> p = numbers(line);
        // An edge midpoint has exactly one coordinate on the rim of the 8 x 3 m box. A corner
        // would make both flags true and an inner point neither. The exact comparison holds
        // because 0, 3 and 8 survive the printed decimals.
        const bool westEast = p[0] == 0.0 || p[0] == 8.0, southNorth = p[1] == 0.0 || p[1] == 3.0;
        EXPECT_TRUE(westEast != southNorth) << line;
        onX += westEast;
        onY += southNorth;
    }
    // The west and east sides have ny edges each, the south and north sides nx each: 6 and 8 of
    // the 14 points.
    EXPECT_EQ(onX, 2 * ny);
    EXPECT_EQ(onY, 2 * nx);
}

TEST(SmallFiles, RimPointsOfALoneColumnGoSouthEastNorthWest) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(1, 1, 2, 2.0, 1.0));
    ASSERT_EQ(writeRimPoints(), OutputWritten);
    EXPECT_EQ(dir.lines("rimpts"),
              (Lines{"1.000000 0.000000", "2.000000 0.500000", "1.000000 1.000000", "0.000000 0.500000"}));
}

// ---- Habitat ------------------------------------------------------------------------------

std::vector<std::vector<double>> habitatRows(const CaseDir& dir) {
    const Lines lines = dir.lines("habitat");
    // An ASSERT cannot stand in a function that returns a value, so a wrong line count is recorded
    // and the reading goes on. On an empty file the at(0) below throws instead of reading past the
    // end.
    EXPECT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.at(0), "Depth (m), area (m2), velocity (m/s), area(m2)");
    std::vector<std::vector<double>> rows;
    for (std::size_t k = 1; k < lines.size(); ++k) rows.push_back(numbers(lines[k]));
    return rows;
}

TEST(SmallFiles, HabitatClassesCoverThePlanArea) {
    struct Case {
        const char* what;
        double speed;
        int speedClass;  // where all the area goes
    };
    for (const Case& k : {Case{"1 m deep, 1 m/s: the top classes", 1.0, 19}, Case{"still water: class 0", 0.0, 0}}) {
        SCOPED_TRACE(k.what);
        CaseDir dir;
        BoxGridShape s = singleBlockShape(5, 4, 4, 1.5, 2.0);
        s.water = 1.0;
        MeasuredBox box(s);
        // The components 0.6 and 0.8 of the speed give a vector of exactly that speed, so the test
        // also shows that both components enter the class.
        uniformFlow(k.speed * 0.6, k.speed * 0.8);
        ASSERT_EQ(writeHabitat(), OutputWritten);
        const auto rows = habitatRows(dir);
        const double plan = 5 * 1.5 * 4 * 2.0;
        double depthSum = 0.0, speedSum = 0.0;
        for (int e = 0; e < 20; ++e) {
            ASSERT_EQ(rows[e].size(), 4u);
            // The first and third columns are the upper class limits, twentieths of the largest
            // value: for 1 m depth they run from 0.05 to 1. In still water the speed limits are
            // all 0.
            EXPECT_NEAR(rows[e][0], (e + 1) * 1.0 / 20, 1e-6);
            EXPECT_NEAR(rows[e][2], (e + 1) * k.speed / 20, 1e-6);
            depthSum += rows[e][1];
            speedSum += rows[e][3];
        }
        // The plan area is 60 m2. Each column must be counted once by depth and once by speed, so
        // either area column adds up to it.
        EXPECT_NEAR(depthSum, plan, 1e-9);
        EXPECT_NEAR(speedSum, plan, 1e-9);
        EXPECT_NEAR(rows[19][1], plan, 1e-9);
        EXPECT_NEAR(rows[k.speedClass][3], plan, 1e-9);
    }
}

TEST(SmallFiles, HabitatClassesSpreadOverDepthAndSpeed) {
    CaseDir dir;
    BoxGridShape s = singleBlockShape(4, 1, 2, 1.0, 1.0);
    s.water = 2.0;
    s.bedSlopeX = 0.25;  // columns 1.875, 1.625, 1.375, 1.125 m deep
    MeasuredBox box(s);
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cx[c];  // 0.5 .. 3.5 m/s
    ASSERT_EQ(writeHabitat(), OutputWritten);
    const auto rows = habitatRows(dir);
    // Depth classes: int(h / 1.875 * 20 - 0.01).
    // Each column adds its sloping bed face.
    const double area = std::sqrt(1.0 + 0.25 * 0.25);
    // The 0.01 puts a value lying on a class limit into the class below it: 1.125 / 1.875 * 20 is
    // 12, which becomes 11.99 and class 11. The four depths fall in classes 19, 17, 14 and 11 and
    // the speeds 0.5 to 3.5 in 2, 8, 14 and 19, so no class holds two columns.
    for (double h : {1.875, 1.625, 1.375, 1.125}) EXPECT_NEAR(rows[int(h / 1.875 * 20 - 0.01)][1], area, 1e-6) << h;
    for (double v : {0.5, 1.5, 2.5, 3.5}) EXPECT_NEAR(rows[int(v / 3.5 * 20 - 0.01)][3], area, 1e-6) << v;
}

// ---- Checks in zidido.spe -------------------------------------------------------------------

TEST(SmallFiles, SlopingBedFractionByTheSignedAngle) {
    struct Case {
        double degrees;  // bed slope, positive: rising in x
        double flowX;
        const char* expected;
    };
    // The sign is taken along the flow: a bed falling 20 degrees downstream counts, one falling 10
    // degrees does not, and one rising 20 degrees counts only once the flow is reversed.
    const Case cases[] = {
        {-20.0, 1.0, "Fraction of sloping area: 1.000000"},
        {-10.0, 1.0, "Fraction of sloping area: 0.000000"},
        {20.0, 1.0, "Fraction of sloping area: 0.000000"},
        {20.0, -1.0, "Fraction of sloping area: 1.000000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.degrees);
        CaseDir dir;
        BoxGridShape s = singleBlockShape(4, 2, 3, 1.0, 1.0);
        // A slope of 20 degrees moves the bed by about 1.46 m over the 4 m length. Starting from 5
        // it stays between 3.5 and 6.5, so the columns are wet for both signs.
        s.bed = 5.0;
        s.water = 10.0;
        s.bedSlopeX = std::tan(k.degrees * M_PI / 180.0);
        MeasuredBox box(s);
        uniformFlow(k.flowX, 0.0);
        ASSERT_EQ(writeSlopingBedCheck(), OutputWritten);
        EXPECT_EQ(dir.lines("zidido.spe"), (Lines{k.expected}));
    }
}

TEST(SmallFiles, SectionDischargeSumsTheEastFacesOfOneLine) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(6, 6, 3, 2.0, 1.0));  // 6 m wide, 3 m deep
    // The cross flow of 0.2 passes through the north faces and must not appear in the discharge.
    uniformFlow(0.5, 0.2);
    ASSERT_EQ(writeSectionDischargeCheck(), OutputWritten);
    // 0.5 m/s through 18 m2: 9 m3/s.
    EXPECT_EQ(dir.lines("zidido.spe"), (Lines{"Discharge (l/s): flux: 9000.000000, velocity*area: 9000.000000"}));
}

// ---- Grid points and soil profiles --------------------------------------------------------

TEST(SmallFiles, NumberedKoosurfIsAlwaysNumbered) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(3, 2, 2, 2.0, 1.0, 4.0, 6.0));
    // P15 is not set here, yet both calls must add a number to the name.
    ASSERT_EQ(writeKoosurfNumbered(), OutputWritten);
    ASSERT_EQ(writeKoosurfNumbered(), OutputWritten);
    EXPECT_FALSE(dir.exists("koosurf."));
    EXPECT_TRUE(dir.exists("koosurf.0001"));
    const Lines lines = dir.lines("koosurf.0000");
    // A grid of 3 x 2 columns has 4 x 3 points. Each line holds the two point indices, counted
    // from 1, then x, y, the bed and the water level.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "1 1 0.000000 0.000000 4.000000 6.000000");
    EXPECT_EQ(lines[11], "4 3 6.000000 2.000000 4.000000 6.000000");
}

namespace {
// A soil block 1 with its failure and groundwater levels, in a process whose
// appended profile file has no header yet.
void soilBlock() {
    // Needs a finished box, because the block record and NoBedCells are used below.
    SpeHeaderDone = 0;
    Blocks[1].soilBlock = 1;
    // The title starts with a blank that the expected headers do not have: the writer has to drop
    // it.
    std::snprintf(Title, TitleSize, " Dike test");
    // Static, because Bthixo and GroundwaterLevel keep pointers into these vectors after the
    // function returns. Each call refills them for the current number of bed cells, which count
    // from 1.
    static std::vector<double> thixo, ground;
    thixo.assign(NoBedCells + 2, 0.0);
    ground.assign(NoBedCells + 2, 0.0);
    for (int b = 1; b <= NoBedCells; ++b) {
        // A different level for each bed cell, so a value taken from the wrong column shows in the
        // file.
        thixo[b] = 1.0 + 0.1 * b;
        ground[b] = 2.0;
    }
    Bthixo = thixo.data();
    GroundwaterLevel = ground.data();
}
}  // namespace

TEST(SmallFiles, SoilProfilesOfANewFile) {
    CaseDir dir;
    BoxGridShape s = singleBlockShape(3, 3, 2, 2.0, 1.0);
    s.water = 3.0;
    MeasuredBox box(s);
    soilBlock();
    setStimet(12.0);
    ASSERT_EQ(writeSoilProfiles(0), OutputWritten);
    const Lines lines = dir.lines("zidido.spe");
    // Title with time, column names, an empty line and one line for each of the three columns.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Dike test time: 12.000000 seconds");
    EXPECT_EQ(lines[1], "X, Zsurf, Zthixo, Zgroundwater");
    EXPECT_EQ(lines[2], "");
    // The middle line j = 3: columns at x = 1, 3, 5, the top at 3 m.
    const int b = Cbedcell[box.grid.bottomCell(2, 3)];
    char first[100];
    std::snprintf(first, sizeof first, "1.000000 3.000000 %lf 2.000000", 1.0 + 0.1 * b);
    EXPECT_EQ(lines[3], first);
    EXPECT_EQ(numbers(lines[5]).at(0), 5.0);

    // The numbers 0 and 1 are already taken by files on disk, so the writer has to move on to 2.
    P15 = 1;
    dir.write("zidido.spe0000", "");
    dir.write("zidido.spe0001", "");
    ASSERT_EQ(writeSoilProfiles(0), OutputWritten);
    EXPECT_EQ(dir.lines("zidido.spe0002").size(), 6u);
}

TEST(SmallFiles, AppendedSoilProfilesHaveOneHeader) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(3, 3, 2, 2.0, 1.0));
    soilBlock();
    // While SpeHeaderDone is 0 the first call replaces what is there: the header is expected at
    // position 0, with nothing of the older text before it.
    dir.write("zidido.spe", "an older file\n");
    for (double t : {1.0, 2.0}) {
        setStimet(t);
        ASSERT_EQ(writeSoilProfiles(1), OutputWritten);
    }
    EXPECT_EQ(SpeHeaderDone, 1);
    const std::string text = dir.read("zidido.spe");
    EXPECT_EQ(text.rfind("Dike test\nX, Zsurf, Zthixo, Zgroundwater\n\n\nTime: 1.000000 seconds\n", 0), 0u) << text;
    EXPECT_EQ(countIn(text, "X, Zsurf"), 1);
    EXPECT_EQ(countIn(text, "Time: "), 2);
    EXPECT_EQ(countIn(text, "\nTime: 2.000000 seconds\n"), 1);
    // Three header lines, then per call an empty line, the time line and three columns: 13 lines.
    EXPECT_EQ(dir.lines("zidido.spe").size(), 3u + 2u * 5u);
}

// ---- Bed fluxes -------------------------------------------------------------------------------

TEST(SmallFiles, BedFluxesReadBackOnTheSameGridGiveRatioZero) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(4, 3, 2, 2.0, 1.0));
    uniformFlow(0.5, 0.25);
    setStimet(3.0);
    ASSERT_EQ(writeBedFluxes(), OutputWritten);
    const Lines lines = dir.lines("bedfluxes");
    ASSERT_EQ(lines.size(), 13u);
    // The header gives the cell counts plus one in each direction: 4 x 3 x 2 cells give 5 4 3.
    EXPECT_EQ(lines[0], "Grid 5 4 3, Time: 3.000000 seconds");
    // Fluxes are per unit of face area: 0.5 m/s times 1000 gives 500 whatever the face size.
    EXPECT_EQ(lines[1], "2 2 500.000000 250.000000");
    ASSERT_EQ(writeFluxComparison(), OutputWritten);
    EXPECT_EQ(dir.read("fluxres"), "Ratio: 0.000000\n\n");

    // A finer flow now: each counted record differs by 250 in qn.
    uniformFlow(0.5, 0.5);
    ASSERT_EQ(writeFluxComparison(), OutputWritten);
    char expected[64];
    // The root is 750, apart from the tiny term that keeps it above zero, so the expected ratio is
    // 250 / 750 = 0.333333.
    std::snprintf(expected, sizeof expected, "Ratio: %lf\n\n", 250.0 / std::sqrt(500.0 * 500 + 250 * 250 + 500 * 500 + 1e-10));
    EXPECT_EQ(dir.read("fluxres"), expected);
}

TEST(SmallFiles, BedFluxesOfDryColumnsAndFacesWithoutArea) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(2, 2, 2, 1.0, 1.0));
    uniformFlow(1.0, 1.0);
    // A face without area must give a flux of 0 in the record, not a division by zero.
    Farea[Csurfn[box.grid.bottomCell(2, 2)]] = 0.0;
    zval[3][3][0] = 0.0;  // column (3, 3) dry
    // The dry column still gets a record, filled with zeros, so the file keeps one line per
    // column.
    ASSERT_EQ(writeBedFluxes(), OutputWritten);
    EXPECT_EQ(dir.lines("bedfluxes"), (Lines{"Grid 3 3 3, Time: 0.000000 seconds", "2 2 1000.000000 0.000000",
                                             "2 3 1000.000000 1000.000000", "3 2 1000.000000 1000.000000",
                                             "0 0 0.0 0.0"}));
}

TEST(SmallFiles, FluxComparisonWithoutQualifyingRecordsWritesZero) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(2, 2, 2, 1.0, 1.0));
    // Each record has at least one flux of zero, so none qualifies and the result must be a plain
    // 0.
    dir.write("bedfluxes", "Grid 3 3 3, Time: 0.000000 seconds\n0 0 0.0 0.0\n0 0 0.0 0.0\n2 3 0.0 1.0\n3 3 1.0 0.0\n");
    ASSERT_EQ(writeFluxComparison(), OutputWritten);
    EXPECT_EQ(dir.read("fluxres"), "Ratio: 0.000000\n\n");
}

TEST(SmallFiles, BedFluxesThatDoNotFitTheGridEndTheRun) {
    struct Case {
        const char* file;  // nullptr: no file
        const char* message;
    };
    // The box has 2 x 2 x 2 cells, so a fitting header reads 3 3 3. The cases are a missing file,
    // a wrong level count, line counts too small or too large, a file that ends after the first of
    // four records, and a header that cannot be read.
    const Case cases[] = {
        {nullptr, "Error, can not open bedfluxes file\n\n"},
        {"Grid 3 3 4, Time: 0.0 seconds\n", "Error in bedfluxes file, vertical cell numbers: 4 3\n\n"},
        {"Grid 1 3 3, Time: 0.0 seconds\n", "Error in bedfluxes file, grid lines 1 3"},
        {"Grid 3 1 3, Time: 0.0 seconds\n", "Error in bedfluxes file, grid lines 3 1"},
        {"Grid 30 3 3, Time: 0.0 seconds\n", "Error in bedfluxes file, grid lines 30 3"},
        {"Grid 3 3 3, Time: 0.0 seconds\n2 2 1.0 1.0\n", "Error in bedfluxes file, the record for column 2 3"},
        {"a text\n", "Error in bedfluxes file, its first line"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        CaseDir dir;
        MeasuredBox box(singleBlockShape(2, 2, 2, 1.0, 1.0));
        if (k.file) dir.write("bedfluxes", k.file);
        // The call runs in a child process that ends there. Its log stays in the case directory,
        // where the parent reads it on the next line.
        EXPECT_EXIT(writeFluxComparison(), testing::ExitedWithCode(shellExitCode(-14)), "");
        EXPECT_EQ(countIn(dir.read("zidido"), k.message), 1) << dir.read("zidido");
    }
}

TEST(SmallFiles, UnwritableFilesAreReported) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(2, 2, 2, 1.0, 1.0));
    SpeHeaderDone = 0;
    // A directory under the output name makes opening the file for writing fail, even for a user
    // whom file permissions would not stop.
    for (const char* name : {"habitat", "zidido.spe", "NagelPkt.dat", "rimpts", "beddata.sim"})
        ASSERT_EQ(mkdir(name, 0755), 0);
    EXPECT_EQ(writeHabitat(), OutputFailed);
    EXPECT_EQ(writeSlopingBedCheck(), OutputFailed);
    EXPECT_EQ(writeSectionDischargeCheck(), OutputFailed);
    EXPECT_EQ(writeSoilProfiles(1), OutputFailed);
    EXPECT_EQ(SpeHeaderDone, 0) << "the header is still to be written";
    EXPECT_EQ(writeCellList(), OutputFailed);
    EXPECT_EQ(writeRimPoints(), OutputFailed);
    EXPECT_EQ(writeBedDataSim(), OutputFailed);
    // Each name once: "zidido.spe" is tried by three writers.
    EXPECT_EQ(countIn(dir.read("zidido"), "Error writing the file '"), 5);
    // Seven failed calls are counted, although they share five names.
    EXPECT_EQ(lostOutputCount(), 7);
    resetLostOutput();

    ASSERT_EQ(mkdir("bedfluxes", 0755), 0);
    EXPECT_TRUE(reportedAsLost(dir, "bedfluxes", [] { EXPECT_EQ(writeBedFluxes(), OutputFailed); }));
    // The comparison below reads bedfluxes and ends the process if it cannot open it, so the
    // directory must give way to a real file first.
    ASSERT_EQ(rmdir("bedfluxes"), 0);
    ASSERT_EQ(writeBedFluxes(), OutputWritten);
    ASSERT_EQ(mkdir("fluxres", 0755), 0);
    EXPECT_TRUE(reportedAsLost(dir, "fluxres", [] { EXPECT_EQ(writeFluxComparison(), OutputFailed); }));
}

// The section starts in column (ilast/2 - 1, jlast/2 - 1) taken into the
// block: on a flume two columns wide (or one) that column lay outside the
// block and the check wrote 0 l/s. Every width carries 0.5 m/s through its
// section of 3 m depth.
TEST(SmallFiles, SectionDischargeOfNarrowBlocksStartsInsideTheBlock) {
    // Columns are numbered from 2, so two of them give a last index of 3, and 3 / 2 - 1 is 0,
    // outside the block. The expected values follow from the width: 2 m x 3 m x 0.5 m/s = 3 m3/s =
    // 3000 l/s. The last case is narrow along i instead of j.
    const struct {
        int columnsI, columnsJ;
        const char* expected;
    } cases[] = {
        {20, 2, "Discharge (l/s): flux: 3000.000000, velocity*area: 3000.000000"},
        {20, 1, "Discharge (l/s): flux: 1500.000000, velocity*area: 1500.000000"},
        {2, 4, "Discharge (l/s): flux: 6000.000000, velocity*area: 6000.000000"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.expected);
        CaseDir dir;
        MeasuredBox box(singleBlockShape(k.columnsI, k.columnsJ, 3, 2.0, 1.0));
        uniformFlow(0.5, 0.0);
        ASSERT_EQ(writeSectionDischargeCheck(), OutputWritten);
        EXPECT_EQ(dir.lines("zidido.spe"), (Lines{k.expected}));
    }
}

// The channel example, 40 m3/s, converged: the section through the middle of
// the channel carries the discharge.
TEST(SmallFilesExample, SectionDischargeOfTheConvergedChannel) {
    namespace fs = std::filesystem;
    CaseDir dir;
    const fs::path source = fs::path(FLOXA3_SOURCE_DIR) / "examples" / "channel";
    for (const char* name : {"control", "koosurf"}) fs::copy_file(source / name, dir.path() / name);
    // F 329 value 15 = 1 and nothing else at the final write.
    std::string control = dir.read("control");
    const std::size_t at = control.find("F 329 ");
    ASSERT_NE(at, std::string::npos);
    // Replaces the line up to its end. If it is the last one without a line break, the length
    // becomes huge and replace cuts it off at the end of the text.
    control.replace(at, control.find('\n', at) - at, "F 329 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1");
    dir.write("control", control);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    double flux = 0.0, velocityArea = 0.0;
    ASSERT_EQ(std::sscanf(dir.read("zidido.spe").c_str(), "Discharge (l/s): flux: %lf, velocity*area: %lf", &flux,
                          &velocityArea),
              2)
        << dir.read("zidido.spe");
    // 40 m3/s are 40000 l/s. The flux sum may be off by 0.1 percent, velocity times area by 2
    // percent.
    EXPECT_NEAR(flux, 40000.0, 40.0);
    EXPECT_NEAR(velocityArea, 40000.0, 800.0);
}
