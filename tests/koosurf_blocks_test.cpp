// Blocks from "koosurf" and nested grids from "koosurf.nes": the block
// records, the points as stored or placed, the covered region, and the
// refusals with their messages and exit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>

#include "engine/grid/block_table.h"
#include "engine/grid/koosurf_blocks.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/setup/checked_file.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

// The file values have at most two decimals and are printed with six, so the text loses nothing;
// the tolerance covers floating-point rounding alone.
constexpr double Tight = 1e-9;

// The values the test files give grid point (i, j).
double fileX(int i) { return 10.0 * i; }
double fileY(int j) { return 5.0 * j; }
// The fraction carries j and the whole part i, so a value stored at the wrong point shows: (3, 2)
// gives 3.02 and (2, 3) gives 2.03.
double fileBed(int i, int j) { return i + j / 100.0; }
double fileWater(int i) { return 20.0 + i; }

std::string pointLine(int i, int j) {
    // One record with its line end, such as "3 2 30.000000 10.000000 3.020000 23.000000" for (3,
    // 2). Tests below also search for this exact text to remove or swap records, so the format
    // must stay the same for writing and finding.
    char line[160];
    std::snprintf(line, sizeof line, "%d %d %.6f %.6f %.6f %.6f\n", i, j, fileX(i), fileY(j), fileBed(i, j),
                  fileWater(i));
    return line;
}

// Grid points i = 1..ni, j = 1..nj, j outer.
std::string koosurf(int ni, int nj) {
    std::string text;
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) text += pointLine(i, j);
    return text;
}

KernelGridSize gridOf(int ni, int nj) {
    KernelGridSize size;
    size.ni = ni;
    size.nj = nj;
    // The nested grid cases spell out the k range 2..6 of a covered region and are written for
    // these six levels.
    size.znumber = 6;
    return size;
}

void expectBlock(const GridBlock& b, int ilast, int jfirst, int jlast, int level) {
    // A level 0 block is expected to have creationFlag1 and referenceBlock at 1, a nested block
    // (level 1) to have both at 0.
    const int main = level == 0 ? 1 : 0;
    // A column takes the number of its upper corner point, so points 1..n make columns 2..n: the
    // first column is 2 and ilast equals the largest i in the file.
    EXPECT_EQ(b.ifirst, 2);
    EXPECT_EQ(b.ilast, ilast);
    EXPECT_EQ(b.jfirst, jfirst);
    EXPECT_EQ(b.jlast, jlast);
    EXPECT_EQ(b.level, level);
    EXPECT_EQ(b.auxKind, 0);
    EXPECT_EQ(b.bedFromGeodata, 1);
    EXPECT_EQ(b.shown, 1);
    EXPECT_EQ(b.nLevels, znumber);
    EXPECT_EQ(b.creationFlag1, main);
    EXPECT_EQ(b.creationFlag2, 0);
    EXPECT_EQ(b.referenceBlock, main);
    EXPECT_EQ(b.thickness, 0.0);
    EXPECT_EQ(b.topLevel, 0.0);
}

// File point (i, j) stored at grid point (i, j + offset), the levels between
// bed and surface untouched.
void expectStored(int i, int j, int offset) {
    const int gj = j + offset;
    EXPECT_NEAR(xval[i][gj], fileX(i), Tight) << i << " " << j;
    EXPECT_NEAR(yval[i][gj], fileY(j), Tight) << i << " " << j;
    EXPECT_NEAR(zval[i][gj][1], fileBed(i, j), Tight) << i << " " << j;
    EXPECT_NEAR(zval[i][gj][znumber], fileWater(i), Tight) << i << " " << j;
    // Compared exactly, because nothing should write this level; it relies on the level being zero
    // before the file is read.
    EXPECT_EQ(zval[i][gj][2], 0.0);
}

TEST(Koosurf, ReadKoosurfMakesTheGridsOneBlockWithItsPoints) {
    CaseDir dir;
    KernelGrid grid(gridOf(10, 60));
    // A grid made or read before (an earlier letter Y, U or B) is replaced:
    // kept, the new block covered the same columns a second time.
    appendBlock(KernelGrid::block(2, 5, 2, 40));
    // Reading stops at the first line without six numbers (values are read
    // across line ends, so it is the text that stops it here).
    dir.write("koosurf", koosurf(6, 4) + "7 1 70.0 5.0 end\n" + pointLine(8, 8));
    EXPECT_EQ(readKoosurf(), 0);
    // An ASSERT, so that the test stops here instead of comparing the fields of a block that was
    // not made.
    ASSERT_EQ(NoBlocks, 1);
    expectBlock(Blocks[1], 6, 2, 4, 0);
    EXPECT_EQ(EditBlock, 1);
    // The block appended above sat in slot 1, which the new one takes over. Had the reader
    // appended instead, slot 2 would now hold ilast 6.
    EXPECT_EQ(Blocks[2].ilast, 0) << "the block before is gone";
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 4; ++j) expectStored(i, j, 0);
    // The line for (7, 1) breaks off after its x and y; the values read before the break must not
    // reach the grid. Point (8, 8) behind it would also have raised the maxima in the log to 8 and
    // 8.
    EXPECT_EQ(xval[7][1], 0.0);
    EXPECT_EQ(dir.read("zidido"), "Have read koosurf file: max i: 6, max j: 4\n\n");
}

TEST(Koosurf, AddBlockFromKoosurfPlacesTheBlockAfterTheLastOne) {
    CaseDir dir;
    KernelGrid grid(gridOf(10, 80));
    appendBlock(KernelGrid::block(2, 5, 2, 40));
    dir.write("koosurf", koosurf(6, 30));
    addBlockFromKoosurf();
    ASSERT_EQ(NoBlocks, 2);
    // The block before ends at jlast 40, which becomes the offset: file points j = 1..30 land on
    // 41..70, so the columns run from 42 to 70. The column between rows 40 and 41 belongs to
    // neither block.
    expectBlock(Blocks[2], 6, 42, 70, 0);
    EXPECT_EQ(EditBlock, 2);
    // File point (5, 1) is grid point (5, 41).
    EXPECT_NEAR(xval[5][41], fileX(5), Tight);
    EXPECT_NEAR(yval[5][41], fileY(1), Tight);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 30; ++j) expectStored(i, j, 40);
    // Adding a block logs nothing on success, whereas readKoosurf reports the largest i and j.
    EXPECT_EQ(dir.read("zidido"), "");

    // Without blocks there is no offset.
    CaseDir second;
    // The new grid must start with an empty block table although the first one is still alive;
    // otherwise the block below would not be number 1.
    KernelGrid fresh(gridOf(10, 80));
    second.write("koosurf", koosurf(3, 3));
    addBlockFromKoosurf();
    expectBlock(Blocks[1], 3, 2, 3, 0);
}

// The block must fit G 1: the largest i below ni - 1 and jlast below nj - 1.
struct SizeCase {
    const char* name;
    int maxI, maxJ;
    bool fits;
};
// GoogleTest finds this function by argument-dependent lookup and prints the case name in failure
// reports instead of the bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class KoosurfSize : public testing::TestWithParam<SizeCase> {};

TEST_P(KoosurfSize, IsCheckedAgainstG1) {
    const SizeCase& c = GetParam();
    CaseDir dir;
    // With ni = 12 and nj = 9 the largest i may be 10 and the largest j 7. A file reaching i = 11
    // needs ni of at least 13, which is where the "+ 2" in the expected message comes from.
    KernelGrid grid(gridOf(12, 9));
    dir.write("koosurf", koosurf(c.maxI, c.maxJ));
    if (c.fits) {
        readKoosurf();
        EXPECT_EQ(NoBlocks, 1);
        EXPECT_EQ(Blocks[1].ilast, c.maxI);
        return;
    }
    // The statement runs in a child process, so what comes back is its exit status and the files
    // it wrote, not its changes to the grid. If the reader returned, the child would end with 7
    // and the status would not match. A POSIX parent sees only the low eight bits of a status, 252
    // for -4, hence the conversion of the expected code.
    EXPECT_EXIT(
        {
            readKoosurf();
            std::_Exit(7);
        },
        testing::ExitedWithCode(shellExitCode(-4)), "");
    std::ostringstream expected;
    expected << "Error, increase the G 1 values in control file and try again\n"
             << "The two first integers on G 1 data set should be at least " << c.maxI + 2 << " " << c.maxJ + 2
             << "\n";
    EXPECT_EQ(dir.read("zidido"), expected.str());
    EXPECT_EQ(NoBlocks, 0);
}

// Each direction is tried alone just past its limit. The 40 x 30 file goes far beyond the 12 x 9
// grid, and its message must still name 42 and 32, so points that have no place in the grid have
// to be counted too.
INSTANTIATE_TEST_SUITE_P(G1, KoosurfSize,
                         testing::Values(SizeCase{"LargestIIsNiMinus2", 10, 7, true},
                                         SizeCase{"LargestIIsNiMinus1", 11, 7, false},
                                         SizeCase{"LargestJIsNjMinus1", 10, 8, false},
                                         SizeCase{"FarTooLarge", 40, 30, false}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(Koosurf, AddBlockFromKoosurfChecksG1WithTheOffset) {
    CaseDir dir;
    KernelGrid grid(gridOf(10, 20));
    appendBlock(KernelGrid::block(2, 5, 2, 10));
    dir.write("koosurf", koosurf(4, 9));  // jlast 19 reaches nj - 1
    EXPECT_EXIT(
        {
            addBlockFromKoosurf();
            std::_Exit(7);
        },
        testing::ExitedWithCode(shellExitCode(-4)), "");
    // 6 is 4 + 2 and 21 is 10 + 9 + 2. The message gives the need in both directions, so the first
    // number may lie below the ni of 10 already in use when only j is too small.
    EXPECT_EQ(dir.read("zidido"),
              "Error, increase the G 1 values in control file and try again\n"
              "The two first integers on G 1 data set should be at least 6 21\n");
}

TEST(Koosurf, MissingFiles) {
    CaseDir dir;
    KernelGrid grid(gridOf(10, 10));
    // readKoosurf treats a missing file as fatal, while the two functions that add a block log it
    // and return, as the calls below show.
    EXPECT_EXIT(readKoosurf(), testing::ExitedWithCode(shellExitCode(-4)), "");
    EXPECT_EQ(dir.read("zidido"), "Error, can not open koosurf file\n");

    KernelGrid again(gridOf(10, 10));
    addBlockFromKoosurf();
    addNestedBlock();
    // The log is expected to hold these two messages alone, without the line the child process
    // wrote before them.
    EXPECT_EQ(dir.read("zidido"), "Error opening koosurf file\n\nError opening koosurf.nes file\n\n");
    EXPECT_EQ(NoBlocks, 0);
    EXPECT_FALSE(dir.exists("control.nes"));
}

TEST(Koosurf, FilesWithoutAUsableBlockAreRefused) {
    struct Case {
        std::string file;
        std::string message;
    };
    // Record numbers count from the start of the file: nine points of the 3 x 3 net come first, so
    // the bad one is record 10. A single row of points (5 x 1) encloses no column, and the empty
    // file leaves both maxima at 0.
    const Case cases[] = {
        {koosurf(3, 3) + "0 2 1.0 2.0 3.0 4.0\n",
         "Error in koosurf file: grid point (0, 2) of record 10 lies outside the grid; i and j start at 1\n"},
        {pointLine(2, 1) + "4 -3 1.0 2.0 3.0 4.0\n",
         "Error in koosurf file: grid point (4, -3) of record 2 lies outside the grid; i and j start at 1\n"},
        {koosurf(5, 1),
         "Error in koosurf file: no column of grid points (largest i 5, largest j 1; both must be at least 2)\n"},
        {"", "Error in koosurf file: no column of grid points (largest i 0, largest j 0; both must be at least 2)\n"},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        KernelGrid grid(gridOf(10, 10));
        dir.write("koosurf", c.file);
        addBlockFromKoosurf();
        EXPECT_EQ(dir.read("zidido"), c.message);
        EXPECT_EQ(NoBlocks, 0);
        EXPECT_EXIT(readKoosurf(), testing::ExitedWithCode(shellExitCode(-4)), "");
        // The first copy comes from addBlockFromKoosurf in this process, the second from
        // readKoosurf in the child, which has to add to the log and not start it over.
        EXPECT_EQ(dir.read("zidido"), c.message + c.message);
    }
}

// Grid points i = 1..ni, j = 1..nj, i outer: the order the program writes.
std::string koosurfByI(int ni, int nj) {
    std::string text;
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j) text += pointLine(i, j);
    return text;
}

// A point the file leaves out kept its coordinates from before, and the grid
// made a cell of zero volume there; the reader names the point instead.
TEST(Koosurf, APointMissingRepeatedOutOfPlaceOrFarOffIsNamed) {
    std::string dropped = koosurfByI(5, 4);
    // Searching for the whole line is unambiguous because i has one digit in this net; from i = 10
    // on, the text of point (2, 3) would also be found inside that of (12, 3).
    dropped.erase(dropped.find(pointLine(3, 2)), pointLine(3, 2).size());
    std::string cut = koosurfByI(5, 4);
    // This leaves i = 1..3 complete with 12 records, plus (4, 1) and (4, 2): 14 in all.
    cut.resize(cut.find(pointLine(4, 3)));
    std::string twice = koosurfByI(5, 4);
    // Points of i = 2 are records 5 to 8, so record 7 becomes a second (2, 2). The count stays at
    // 20, which means a check of the number of records alone would not notice.
    twice.replace(twice.find(pointLine(2, 3)), pointLine(2, 3).size(), pointLine(2, 2));
    std::string swapped = koosurfByI(5, 4);
    // The point (2, 4) is put in front of (2, 3), then the search from the end removes its
    // original. No point is missing or doubled; records 7 and 8 have merely changed places.
    swapped.replace(swapped.find(pointLine(2, 3)), pointLine(2, 3).size(), pointLine(2, 4) + pointLine(2, 3));
    swapped.erase(swapped.rfind(pointLine(2, 4)), pointLine(2, 4).size());
    std::string swappedByJ = koosurf(5, 4);
    // The same exchange with j outer: five points per row make (1, 2) record 6, and after the
    // exchange (2, 2) stands there. The expected message must name the order this file uses, j by
    // j.
    swappedByJ.replace(swappedByJ.find(pointLine(1, 2)), pointLine(1, 2).size(), pointLine(2, 2) + pointLine(1, 2));
    swappedByJ.erase(swappedByJ.rfind(pointLine(2, 2)), pointLine(2, 2).size());
    std::string far = koosurfByI(5, 4);
    far.replace(far.find(pointLine(2, 2)), pointLine(2, 2).size(), "2 2 1e300 10.0 2.02 22.0\n");
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        // Finite, but no grid has it: the generator found no wet column.
        {far, "Error in koosurf file: point (2, 2) of record 6 has x 1e+300, beyond any grid (coordinates up to 1e+09 "
              "m, levels up to 100000 m)\n"},
        {dropped, "Error in koosurf file: point (3, 2) is missing; the points of i 1..5 and j 1..4 make 20 records, "
                  "the file holds 19\n"},
        // Cut in the middle of i = 4: the points before make a net of i 1..4.
        {cut, "Error in koosurf file: point (4, 3) is missing; the points of i 1..4 and j 1..4 make 16 records, the "
              "file holds 14\n"},
        {twice, "Error in koosurf file: point (2, 2) is given twice, in records 6 and 7\n"},
        {swapped, "Error in koosurf file: record 7 holds point (2, 4) where point (2, 3) belongs; the points run i by "
                  "i, with j rising within each i\n"},
        {swappedByJ, "Error in koosurf file: record 6 holds point (2, 2) where point (1, 2) belongs; the points run "
                     "j by j, with i rising within each j\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CaseDir dir;
        KernelGrid grid(gridOf(10, 10));
        dir.write("koosurf", c.file);
        EXPECT_EXIT(readKoosurf(), testing::ExitedWithCode(shellExitCode(-4)), "");
        // Read before the next call, so that the log holds the message of the child alone.
        EXPECT_EQ(dir.read("zidido"), c.message);
        // The adding function must refuse the same files, but by returning without a block instead
        // of ending the process.
        addBlockFromKoosurf();
        EXPECT_EQ(NoBlocks, 0);
    }
    // Both orders of a whole net read alike.
    for (const std::string& file : {koosurfByI(5, 4), koosurf(5, 4)}) {
        CaseDir dir;
        KernelGrid grid(gridOf(10, 10));
        dir.write("koosurf", file);
        EXPECT_EQ(readKoosurf(), 0);
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 4; ++j) expectStored(i, j, 0);
    }
}

// --- Nested grids -------------------------------------------------------------

std::string nestHeader(int marker, int i1, int i2, int j1, int j2, int ir, int jr, double xr, double yr, double s,
                       double r, double h) {
    // The marker stands where a point record has its i. Eleven numbers follow: the covered range
    // i1 i2 j1 j2, the anchor point ir jr, its target xr yr, the scale, the clockwise rotation in
    // degrees, and a water level that counts with marker 999999 only.
    char line[200];
    std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d %.6f %.6f %.6f %.6f %.6f\n", marker, i1, i2, j1, j2, ir,
                  jr, xr, yr, s, r, h);
    return line;
}

// With marker 999997 each point carries one value more.
std::string nestPoints(int ni, int nj, bool extraValue = false) {
    std::string text;
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            std::string line = pointLine(i, j);
            // The last character is the line end, so the extra value goes in just before it and
            // stays in the same record.
            if (extraValue) line.insert(line.size() - 1, " 77.0");
            text += line;
        }
    return text;
}

struct NestCase {
    const char* name;
    // 999998 takes the water level from each point, 999999 sets the level of the header
    // everywhere, and 999997 expects one more value in each point record.
    int marker;
    double scale, rotation;
};
void PrintTo(const NestCase& c, std::ostream* os) { *os << c.name; }

class NestedGrid : public testing::TestWithParam<NestCase> {};

TEST_P(NestedGrid, IsScaledTurnedAndMovedOntoItsAnchor) {
    const NestCase& c = GetParam();
    CaseDir dir;
    KernelGrid grid(gridOf(10, 60));
    appendBlock(KernelGrid::block(2, 5, 2, 40));
    // Anchor (2, 2) of a 3 x 3 point grid goes to (500, 600); it covers
    // i = 3..4, j = 5..6 of the outer grid.
    dir.write("koosurf.nes", nestHeader(c.marker, 3, 4, 5, 6, 2, 2, 500, 600, c.scale, c.rotation, 33.5) +
                                 nestPoints(3, 3, c.marker == 999997));
    addNestedBlock();
    ASSERT_EQ(NoBlocks, 2);
    // Three points each way make columns 2..3, and the 40 rows in use before move j to 42..43.
    expectBlock(Blocks[2], 3, 42, 43, 1);
    // The koosurf readers set EditBlock to the number of the new block; after a nested block it is
    // expected to be 0.
    EXPECT_EQ(EditBlock, 0);

    const double turn = c.rotation * std::numbers::pi / 180;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            // Clockwise by `rotation` about the anchor, then scaled.
            const double u = fileX(i) - fileX(2), v = fileY(j) - fileY(2);
            // For a quarter turn at scale 1, point (2, 3) has u = 0 and v = 5 and lands on (505,
            // 600): what lay north of the anchor now lies east of it.
            const double x = 500 + c.scale * (u * std::cos(turn) + v * std::sin(turn));
            const double y = 600 + c.scale * (-u * std::sin(turn) + v * std::cos(turn));
            EXPECT_NEAR(xval[i][j + 40], x, 1e-6) << i << " " << j;
            EXPECT_NEAR(yval[i][j + 40], y, 1e-6) << i << " " << j;
            EXPECT_NEAR(zval[i][j + 40][1], fileBed(i, j), Tight);
            EXPECT_NEAR(zval[i][j + 40][znumber], c.marker == 999999 ? 33.5 : fileWater(i), Tight);
        }
    // The advice carries kind, i range, j range and k range. The j range 5..6 of the header is
    // moved by the same 40 rows as the block, to 45..46, and the region recorded below must hold
    // the same numbers.
    EXPECT_EQ(dir.read("control.nes"), "Add new data set for outblocking to control file: G 13 1 3 4 45 46 2 6\n");
    ASSERT_EQ(NoOutblockRegions, 1);
    const OutblockRegion& r = OutblockRegions[1];
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.i1, 3);
    EXPECT_EQ(r.i2, 4);
    EXPECT_EQ(r.j1, 45);
    EXPECT_EQ(r.j2, 46);
    EXPECT_EQ(r.k1, 2);
    EXPECT_EQ(r.k2, 6);
    EXPECT_EQ(dir.read("zidido"), "");
}

// The angles include a negative one and one beyond a half turn, so a sign error or a formula valid
// only for small turns shows up.
INSTANTIATE_TEST_SUITE_P(Placements, NestedGrid,
                         testing::Values(NestCase{"ShiftedOnly", 999998, 1, 0},
                                         NestCase{"QuarterTurnNorthBecomesEast", 999998, 1, 90},
                                         NestCase{"ScaledAndTurned", 999998, 2.5, 30},
                                         NestCase{"CommonWaterLevel", 999999, 1, 200},
                                         NestCase{"ExtraValuePerPoint", 999997, 0.5, -45}),
                         [](const testing::TestParamInfo<NestCase>& info) { return std::string(info.param.name); });

TEST(NestedGridFile, QuarterTurnPutsThePointNorthOfTheAnchorEastOfIt) {
    CaseDir dir;
    KernelGrid grid(gridOf(10, 10));
    // Points 10 m apart in j: (2, 3) lies 10 m north of the anchor (2, 2).
    std::string points;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) {
            char line[100];
            std::snprintf(line, sizeof line, "%d %d %d %d 1 2\n", i, j, 10 * i, 10 * j);
            points += line;
        }
    dir.write("koosurf.nes", nestHeader(999998, 0, 0, 0, 0, 2, 2, 7, 8, 1, 90, 0) + points);
    addNestedBlock();
    // The anchor goes to (7, 8), and the 10 m of northing become easting: x = 7 + 10 and y = 8.
    EXPECT_NEAR(xval[2][3], 17.0, 1e-9);
    EXPECT_NEAR(yval[2][3], 8.0, 1e-9);
    EXPECT_NEAR(xval[2][2], 7.0, 1e-9);
    EXPECT_NEAR(yval[2][2], 8.0, 1e-9);
    // i1 = 0: the advice is written, no region is taken out.
    EXPECT_EQ(dir.read("control.nes"), "Add new data set for outblocking to control file: G 13 1 0 0 0 0 2 6\n");
    EXPECT_EQ(NoOutblockRegions, 0);
}

TEST(NestedGridFile, WithoutMarkerItIsReadLikeKoosurf) {
    CaseDir dir;
    KernelGrid grid(gridOf(10, 30));
    appendBlock(KernelGrid::block(2, 5, 2, 10));
    dir.write("koosurf.nes", koosurf(4, 3));
    addNestedBlock();
    ASSERT_EQ(NoBlocks, 2);
    // The coordinates stay as in the file and the rows follow the 10 in use, yet the block still
    // counts as nested, with level 1.
    expectBlock(Blocks[2], 4, 12, 13, 1);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j) expectStored(i, j, 10);
    EXPECT_FALSE(dir.exists("control.nes"));
    EXPECT_EQ(NoOutblockRegions, 0);
}

TEST(NestedGridFile, LastHeaderCounts) {
    CaseDir dir;
    KernelGrid grid(gridOf(10, 10));
    // A first header with another anchor, scale and marker is overridden by
    // the one after the points.
    dir.write("koosurf.nes", nestHeader(999999, 2, 3, 2, 3, 1, 1, 0, 0, 3, 45, 99) + nestPoints(3, 3) +
                                 nestHeader(999998, 2, 3, 4, 5, 2, 2, 500, 600, 1, 0, 33));
    addNestedBlock();
    // Point (3, 2) lies 10 m east of the anchor and goes to 510 without scale or turn. The points
    // stand before the header that counts, so they can be placed only after the whole file has
    // been read.
    EXPECT_NEAR(xval[3][2], 500 + fileX(3) - fileX(2), 1e-6);
    EXPECT_NEAR(zval[3][2][znumber], fileWater(3), Tight);
    EXPECT_EQ(OutblockRegions[1].j1, 4);
}

TEST(NestedGridFile, ARecordCutShortEndsTheReading) {
    for (int marker : {999997, 999998}) {
        CaseDir dir;
        KernelGrid grid(gridOf(10, 10));
        const bool extra = marker == 999997;
        // The eighth record is cut short by text; the point (5, 5) after it
        // is never read.
        const std::string text = nestHeader(marker, 0, 0, 0, 0, 2, 2, 0, 0, 1, 0, 0) + nestPoints(3, 2, extra) +
                                 "3 1 1.0 2.0 x\n" + pointLine(5, 5);
        dir.write("koosurf.nes", text);
        addNestedBlock();
        ASSERT_EQ(NoBlocks, 1) << marker;
        // The header and six points are records 1 to 7. The broken record 8 must add nothing, and
        // the points before it still make a block: three points in i and two in j give columns
        // 2..3 by 2..2.
        expectBlock(Blocks[1], 3, 2, 2, 1);
        std::ostringstream message;
        // After i a point needs j, x, y, bed and water level, and with marker 999997 one value
        // more.
        message << "Error in koosurf.nes file: record 8 (a grid point with i = 3) cannot be read; it needs "
                << (extra ? 6 : 5) << " numbers after i. Reading stops there\n";
        EXPECT_EQ(dir.read("zidido"), message.str());
        EXPECT_NEAR(zval[2][1][1], fileBed(2, 1), Tight);
    }
    // A record that ends the file half-way.
    CaseDir dir;
    KernelGrid grid(gridOf(10, 10));
    dir.write("koosurf.nes", nestHeader(999997, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0) + nestPoints(2, 2, true) + "3 2 5.0");
    addNestedBlock();
    // The broken record has i = 3, but it must not count towards the largest i, which stays at 2.
    EXPECT_EQ(Blocks[1].ilast, 2);
    EXPECT_EQ(dir.read("zidido"),
              "Error in koosurf.nes file: record 6 (a grid point with i = 3) cannot be read; it needs 6 numbers "
              "after i. Reading stops there\n");
}

struct HeaderCase {
    const char* name;
    std::string file;
    std::string message;
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class NestedHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(NestedHeader, EndsTheProcess) {
    const HeaderCase& c = GetParam();
    CaseDir dir;
    KernelGrid grid(gridOf(10, 10));
    dir.write("koosurf.nes", c.file);
    // A faulty header or anchor ends the process, unlike a broken point record, which merely ends
    // the reading.
    EXPECT_EXIT(
        {
            addNestedBlock();
            std::_Exit(7);
        },
        testing::ExitedWithCode(shellExitCode(-9999999)), "");
    EXPECT_EQ(dir.read("zidido"), c.message);
}

// It names record 1 because the cases that use it put the header first in the file.
const std::string BadHeader =
    "Error in koosurf.nes file: the header of record 1 needs eleven numbers i1 i2 j1 j2 ir jr xr yr scale rotation "
    "level, with i2 >= i1, j2 >= j1 and scale >= 0\n";

// The reversed ranges and the short header come without points, so the header is judged by itself.
// The anchor can be judged only against the extent of the points, which is why that case brings a
// full 3 x 3 net.
INSTANTIATE_TEST_SUITE_P(
    Refusals, NestedHeader,
    testing::Values(HeaderCase{"NegativeScale", nestHeader(999998, 2, 3, 2, 3, 2, 2, 0, 0, -1, 0, 0) + nestPoints(3, 3),
                               BadHeader},
                    HeaderCase{"IRangeReversed", nestHeader(999998, 3, 2, 2, 3, 2, 2, 0, 0, 1, 0, 0), BadHeader},
                    HeaderCase{"JRangeReversed", nestHeader(999999, 2, 3, 3, 2, 2, 2, 0, 0, 1, 0, 0), BadHeader},
                    HeaderCase{"TenNumbers", "999999 2 3 2 3 2 2 0 0 1 0\n", BadHeader},
                    HeaderCase{"AnchorOutsideTheNestedGrid",
                               nestHeader(999998, 2, 3, 2, 3, 4, 2, 0, 0, 1, 0, 0) + nestPoints(3, 3),
                               "Error in koosurf.nes file: the anchor point (4, 2) is not a point of the nested grid "
                               "(i 1..3, j 1..3)\n"}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(NestedGridFile, BlockBeyondG1EndsWithMinus5) {
    CaseDir dir;
    KernelGrid grid(gridOf(10, 10));
    // The largest i of 9 is not below ni - 1 = 9, so the message asks for 9 + 2 and 3 + 2. The
    // limit is that of the koosurf readers, but the exit code is -5 and the wording differs
    // slightly.
    dir.write("koosurf.nes", nestHeader(999998, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0) + nestPoints(9, 3));
    EXPECT_EXIT(
        {
            addNestedBlock();
            std::_Exit(7);
        },
        testing::ExitedWithCode(shellExitCode(-5)), "");
    EXPECT_EQ(dir.read("zidido"),
              "Error, increase G 1 values in control file and try again\n"
              "The two first integers on G 1 data set should be at least 11 5\n");
}

TEST(NestedGridFile, CoveredRegionThatCannotBeRecorded) {
    // control.nes cannot be opened: the block is placed, the region not.
    {
        CaseDir dir;
        KernelGrid grid(gridOf(10, 10));
        // A directory of that name makes opening the file for writing fail. The path is relative,
        // so this relies on the case directory being the working directory.
        std::filesystem::create_directory("control.nes");
        dir.write("koosurf.nes", nestHeader(999998, 2, 3, 2, 3, 2, 2, 50, 60, 1, 0, 0) + nestPoints(3, 3));
        addNestedBlock();
        EXPECT_EQ(NoBlocks, 1);
        EXPECT_NEAR(xval[2][2], 50, Tight);
        EXPECT_EQ(NoOutblockRegions, 0);
        EXPECT_EQ(dir.read("zidido"), "Error writing the file 'control.nes': Is a directory; it was not written\n");
        resetLostOutput();
    }
    // A region beyond the grid is advised but not taken out.
    {
        CaseDir dir;
        KernelGrid grid(gridOf(10, 10));
        // i2 = 30 lies beyond the ni of 10. The advice for the control file is still written as
        // given, while the region stays out of the table.
        dir.write("koosurf.nes", nestHeader(999998, 2, 30, 2, 3, 2, 2, 50, 60, 1, 0, 0) + nestPoints(3, 3));
        addNestedBlock();
        EXPECT_EQ(NoOutblockRegions, 0);
        EXPECT_EQ(dir.read("control.nes"), "Add new data set for outblocking to control file: G 13 1 2 30 2 3 2 6\n");
        EXPECT_EQ(dir.read("zidido"),
                  "Error in koosurf.nes file: the covered region i = 2..30, j = 2..3 lies outside the grid of the "
                  "G 1 data set; it is not taken out\n");
    }
    // The 500th region.
    {
        CaseDir dir;
        KernelGrid grid(gridOf(10, 10));
        // Only the count is raised, without filling in any regions; the refusal has to come from
        // the count. It ends the process with 1, not with one of the negative codes used for the
        // grid files.
        NoOutblockRegions = OutblockCapacity;
        dir.write("koosurf.nes", nestHeader(999998, 2, 3, 2, 3, 2, 2, 50, 60, 1, 0, 0) + nestPoints(3, 3));
        EXPECT_EXIT(
            {
                addNestedBlock();
                std::_Exit(7);
            },
            testing::ExitedWithCode(1), "");
        EXPECT_EQ(dir.read("zidido"), "Input error for outblocked areas (G 13 in control)\nData sets must not exceed 499\n");
    }
}

}  // namespace
