// Reading the geodata points: the file formats, the scaling of E points, the
// raster that becomes block 1, and the failures (no file, an unreadable or
// oversized raster, no memory) with what they leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

// Each test puts an input file into a temporary case directory, calls readGeodata and checks what
// it leaves in global engine state: the point arrays, their count, the blocks and grid levels, the
// status text and the log "zidido.bed". The reading takes no arguments, so the file present and
// the F 225 values select its behaviour. That makes the order fixed: case directory first, then
// resetEngineState or a KernelGrid, then the file, then the reading. Parameterised suites cover
// the accepted formats, the unreadable rasters and the numbers that are not finite; single tests
// cover repeated reading, refused memory and the exit from a run.
struct P3 {
    double x, y, z;
};

// Copies points 0 to NoGeodata - 1 out of the engine's arrays, which count from 0, unlike the
// blocks and grid points. With a count of zero the arrays are not touched, so it may follow a
// failed reading.
std::vector<P3> loadedPoints() {
    std::vector<P3> points;
    for (int n = 0; n < NoGeodata; ++n) points.push_back({GeodataX[n], GeodataY[n], GeodataZ[n]});
    return points;
}

// Counts the lines that contain the text, not its occurrences. An expected count of 1 therefore
// checks both that a message was logged and that it was not repeated on another line.
int linesWith(const CaseDir& dir, const std::string& file, const std::string& text) {
    const auto lines = dir.lines(file);
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

struct FileCase {
    const char* name;
    const char* file;
    const char* text;
    // An E coordinate v is expected as v * scale + shift, on all three axes; 1 and 0 leave it as
    // it stands in the file.
    double scale, shift;  // F 225
    std::vector<P3> expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class GeodataFiles : public testing::TestWithParam<FileCase> {};

TEST_P(GeodataFiles, ReadsThePointsInFileOrder) {
    CaseDir dir;
    resetEngineState();
    F225 = GetParam().scale;
    F225_2 = GetParam().shift;
    dir.write(GetParam().file, GetParam().text);
    ASSERT_EQ(readGeodata(), 0) << dir.read("zidido.bed");
    const std::vector<P3> points = loadedPoints();
    // This must stop the test on a mismatch, because the loop below indexes the expected points
    // with the loaded count.
    ASSERT_EQ(points.size(), GetParam().expected.size()) << dir.read("zidido.bed");
    for (std::size_t n = 0; n < points.size(); ++n) {
        EXPECT_DOUBLE_EQ(points[n].x, GetParam().expected[n].x) << n;
        EXPECT_DOUBLE_EQ(points[n].y, GetParam().expected[n].y) << n;
        EXPECT_DOUBLE_EQ(points[n].z, GetParam().expected[n].z) << n;
    }
    // Room for the points the grid editor adds, every flag cleared.
    EXPECT_EQ(GeodataCapacity, NoGeodata + 5002);
    // The loop runs to the capacity, not to the point count, so the spare entries behind the last
    // point are checked too.
    for (int n = 0; n < GeodataCapacity; ++n) ASSERT_EQ(GeodataFlag[n], 0);
    EXPECT_EQ(linesWith(dir, "zidido.bed", "Number of points read from geodata file: " +
                                                std::to_string(points.size())),
              1);
}

// In RecordsEndAtZ the S record gives no point, the word before the second E is passed over, and
// the E after Z is not read: two points remain. With scale 2 and shift 10, the record 1 2 3
// becomes 1 * 2 + 10 = 12, 14 and 16. NumberedLines uses the same two values and expects unchanged
// points, which pins the scaling to E records.
INSTANTIATE_TEST_SUITE_P(
    Formats, GeodataFiles,
    testing::Values(
        FileCase{"RecordsEndAtZ", "geodata", "E 1 2 3\nS 9 9 9 9\nnoise E 4 5 6\nZ\nE 7 8 9\n", 1, 0,
                 {{1, 2, 3}, {4, 5, 6}}},
        FileCase{"RecordsScaledThenShifted", "geodata", "E 1 2 3\nZ 0 0 0\n", 2, 10, {{12, 14, 16}}},
        FileCase{"NumberedLines", "geodatk", "0,1,2,3,\n1,4,5,6,\n", 2, 10, {{1, 2, 3}, {4, 5, 6}}},
        // Numbers out of sequence no longer steer where a point goes.
        FileCase{"NumberedOutOfSequence", "geodatk", "7,1,2,3,\n3,4,5,6,\n900000,7,8,9,\n", 1, 0,
                 {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
        FileCase{"CommaLines", "geodatm", "1,2,3\n4.5,5,6\n", 1, 0, {{1, 2, 3}, {4.5, 5, 6}}},
        FileCase{"SpaceLines", "geodatn", "1 2 3\n4 5 6\n7 8 9\n", 1, 0, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Two numbers break the sequence here, 9 where 3 is due and 3 where 4 is due, yet one warning is
// expected and all four points are kept.
TEST(Geodata, NumbersOutOfSequenceAreReportedOnce) {
    CaseDir dir;
    resetEngineState();
    dir.write("geodatk", "1,1,2,3,\n2,4,5,6,\n9,7,8,9,\n3,1,1,1,\n");
    ASSERT_EQ(readGeodata(), 0);
    EXPECT_EQ(NoGeodata, 4);
    EXPECT_EQ(linesWith(dir, "zidido.bed", "Warning, point number"), 1) << dir.read("zidido.bed");
}

// "geodatn" is written first but "geodatm" must win: the fixed search order decides, not the age
// of the files. Two points and a first x of 4 can only come from "geodatm".
TEST(Geodata, TheFirstFileThatExistsIsRead) {
    CaseDir dir;
    resetEngineState();
    dir.write("geodatn", "1 2 3\n");
    dir.write("geodatm", "4,5,6\n7,8,9\n");
    ASSERT_EQ(readGeodata(), 0);
    EXPECT_EQ(NoGeodata, 2);
    EXPECT_EQ(GeodataX[0], 4.0);
}

TEST(Geodata, NoFileGivesMinusTwoAndALogLine) {
    CaseDir dir;
    resetEngineState();
    EXPECT_EQ(readGeodata(), GeodataNoFile);
    EXPECT_EQ(NoGeodata, 0);
    EXPECT_EQ(linesWith(dir, "zidido.bed", "Could not open file geodata/geodatk/geodatm"), 1);
}

// A file without any E record still returns 0, so a caller has to look at NoGeodata as well as at
// the code.
TEST(Geodata, AnEmptyFileIsReportedAsAProbableError) {
    CaseDir dir;
    resetEngineState();
    dir.write("geodata", "Q 1 2 3\nZ\n");
    ASSERT_EQ(readGeodata(), 0);
    EXPECT_EQ(NoGeodata, 0);
    EXPECT_EQ(linesWith(dir, "zidido.bed", "Probable error in geodata file"), 1);
}

// A second reading replaces the points and frees the arrays of the first.
TEST(Geodata, ASecondReadingFreesTheFirstArrays) {
    CaseDir dir;
    resetEngineState();
    dir.write("geodatn", "1 2 3\n4 5 6\n");
    ASSERT_EQ(readGeodata(), 0);
    // The count is of blocks, not bytes, so it must come out equal although the second file holds
    // one point instead of two. A higher count would mean that arrays of the first reading were
    // still held.
    const std::size_t kept = keptBlockCount();
    dir.write("geodatn", "7 8 9\n");
    ASSERT_EQ(readGeodata(), 0);
    EXPECT_EQ(keptBlockCount(), kept);
    EXPECT_EQ(NoGeodata, 1);
    EXPECT_EQ(GeodataZ[0], 9.0);
}

// The limit is on the number of elements, not on bytes. Two points ask for 2 + 5002 = 5004 entries
// and are refused, while small requests still get zeroed memory.
void* refuseLargeBlocks(std::size_t count, std::size_t size) {
    return count > 1000 ? nullptr : std::calloc(count, size);
}

// Without memory the reading fails visibly: no points, a negative code, a
// log line and a status text; the bed interpolation then changes no level.
TEST(Geodata, FailedAllocationLeavesNoPointsAndNoLevelChanged) {
    CaseDir dir;
    KernelGrid grid;
    const GridBlock b = KernelGrid::block(2, 4, 2, 4);
    appendBlock(b);
    Blocks[1].bedFromGeodata = 1;
    KernelGrid::placeBlock(b, 0, 0, 1, 1);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) KernelGrid::setLevels(i, j, 7.0, 10.0);
    dir.write("geodatn", "1 1 3\n2 2 3\n");
    // Installed only now, so that the grid and block above are set up with the normal allocator.
    // The checks up to the reset are EXPECT, not ASSERT: a failing one must not leave the test
    // with the refusing allocator still in place for later tests.
    setBlockAllocator(refuseLargeBlocks);
    EXPECT_EQ(readGeodata(), GeodataOutOfMemory);
    EXPECT_EQ(NoGeodata, 0);
    EXPECT_EQ(linesWith(dir, "zidido.bed", "Could not allocate"), 1);
    EXPECT_EQ(statusText(), "Not enough memory for the geodata points ");
    EXPECT_EQ(interpolateBed(), GeodataOutOfMemory);
    setBlockAllocator(nullptr);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(zval[i][j][1], 7.0);
}

// A raster without blocks becomes block 1: point (r, c) at grid point
// (r + 1, c + 1) and number r * nc + c.
TEST(GeodataRaster, MakesBlockOneWithoutBlocks) {
    CaseDir dir;
    KernelGrid grid;
    dir.write("rastbed", "3 4\n10 20 30 40\n1 5 6 7 8\n2 9 10 11 12\n3 13 14 15 16\n");
    ASSERT_EQ(readGeodata(), 0) << dir.read("zidido.bed");
    ASSERT_EQ(NoGeodata, 12);
    ASSERT_EQ(NoBlocks, 1);
    // The block's range starts at 2 because a column is numbered by its upper grid line: 3 rows of
    // points give columns 2 to 3 in i, and 4 points across give 2 to 4 in j.
    EXPECT_EQ(Blocks[1].ifirst, 2);
    EXPECT_EQ(Blocks[1].ilast, 3);
    EXPECT_EQ(Blocks[1].jfirst, 2);
    EXPECT_EQ(Blocks[1].jlast, 4);
    EXPECT_EQ(Blocks[1].bedFromGeodata, 1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            // For r = 2 and c = 1 the number is 2 * 4 + 1 = 9, the level 5 + 9 = 14, and the grid
            // point (3, 2).
            const int n = r * 4 + c;
            EXPECT_EQ(GeodataX[n], r + 1.0);
            EXPECT_EQ(GeodataY[n], 10.0 * (c + 1));
            EXPECT_EQ(GeodataZ[n], 5.0 + n);
            EXPECT_EQ(xval[r + 1][c + 1], r + 1.0);
            EXPECT_EQ(yval[r + 1][c + 1], 10.0 * (c + 1));
            EXPECT_EQ(zval[r + 1][c + 1][1], 5.0 + n);
        }
}

TEST(GeodataRaster, WithBlocksGivesOnlyThePoints) {
    CaseDir dir;
    KernelGrid grid;
    appendBlock(KernelGrid::block(2, 3, 2, 3));
    dir.write("rastbed", "2 2\n10 20\n1 5 6\n2 7 8\n");
    ASSERT_EQ(readGeodata(), 0);
    EXPECT_EQ(NoGeodata, 4);
    EXPECT_EQ(NoBlocks, 1);
    // The raster's first level is 5, so a 0 here shows that the existing block kept the raster
    // from being laid onto the grid.
    EXPECT_EQ(zval[1][1][1], 0.0);
}

struct RasterError {
    const char* name;
    const char* text;
    const char* logLine;
};
void PrintTo(const RasterError& c, std::ostream* os) { *os << c.name; }

class GeodataRasterErrors : public testing::TestWithParam<RasterError> {};

// The grid of KernelGrid has G 1 = 8 8: a raster of 8 rows fits, one of 8
// columns does not (its last grid line would lie on the border).
TEST_P(GeodataRasterErrors, ReturnTheCodeAndLeaveNoBlock) {
    CaseDir dir;
    KernelGrid grid;
    dir.write("rastbed", GetParam().text);
    EXPECT_EQ(readGeodata(), GeodataRasterError);
    EXPECT_EQ(NoBlocks, 0);
    EXPECT_EQ(NoGeodata, 0);
    EXPECT_EQ(linesWith(dir, "zidido.bed", GetParam().logLine), 1) << dir.read("zidido.bed");
    EXPECT_NE(statusText().find("rastbed"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Rasters, GeodataRasterErrors,
    testing::Values(RasterError{"NoSize", "three\n", "Error reading file, two integers are required initially"},
                    RasterError{"ShortYLine", "2 3\n10 20\n", "Error reading file, first line, j=3"},
                    RasterError{"MissingX", "2 2\n10 20\n1 5 6\n", "Error reading file, first number line, j=2"},
                    RasterError{"MissingLevel", "2 3\n10 20 30\n1 5 6 7\n2 8 x\n",
                                "Error reading file, line 2, number, 2"},
                    RasterError{"TooManyColumnsForG1", "2 8\n1 2 3 4 5 6 7 8\n", "needs G 1 values of at least 2 9"},
                    RasterError{"TooManyRowsForG1", "9 2\n1 2\n", "needs G 1 values of at least 9 3"}),
    [](const testing::TestParamInfo<RasterError>& info) { return std::string(info.param.name); });

// A number that is not finite makes the whole file unusable: the reading
// fails with its own code, names the file and the line in "zidido.bed" (and
// the value in "zidido"), and keeps no point, not even those of an earlier
// reading.
struct BadNumberCase {
    const char* name;
    const char* file;
    const char* text;
    int line;
};
void PrintTo(const BadNumberCase& c, std::ostream* os) { *os << c.name; }

class GeodataBadNumbers : public testing::TestWithParam<BadNumberCase> {};

TEST_P(GeodataBadNumbers, FailTheReadingAndKeepNoPoint) {
    const BadNumberCase& c = GetParam();
    CaseDir dir;
    resetEngineState();
    // A good reading comes first, so that the zero count after the bad one shows the earlier point
    // was dropped and not merely that none was added.
    dir.write("geodatn", "1 2 3\n");
    ASSERT_EQ(readGeodata(), 0);
    ASSERT_EQ(NoGeodata, 1);
    // Removed so that the bad file is the only one the search can find.
    std::remove("geodatn");
    dir.write(c.file, c.text);
    EXPECT_EQ(readGeodata(), GeodataBadNumber);
    EXPECT_EQ(NoGeodata, 0);
    const std::string where = std::string(c.file) + ", line " + std::to_string(c.line);
    EXPECT_EQ(linesWith(dir, "zidido.bed", "Error reading file " + where + ": a number is not finite"), 1)
        << dir.read("zidido.bed");
    EXPECT_EQ(linesWith(dir, "zidido", "Error in " + where + ": the value"), 1) << dir.read("zidido");
    EXPECT_NE(statusText().find(c.file), std::string::npos);
    EXPECT_EQ(interpolateBed(), GeodataBadNumber) << "nothing is interpolated from the file";
}

// 1e999 is too large for a double and counts as not finite, like a written inf or nan.
// SkippedRecord shows that the numbers of a record that gives no point are checked as well.
INSTANTIATE_TEST_SUITE_P(
    Formats, GeodataBadNumbers,
    testing::Values(BadNumberCase{"RecordLevel", "geodata", "E 1 2 3\nE 4 5 nan\nE 7 8 9\nZ\n", 2},
                    BadNumberCase{"RecordCoordinate", "geodata", "E 1 2 3\n\nE 1e999 5 6\n", 3},
                    BadNumberCase{"SkippedRecord", "geodata", "S 1 inf 1 1\nE 1 2 3\n", 1},
                    BadNumberCase{"NumberedLine", "geodatk", "1,1,2,3,\n2,4,-inf,6,\n", 2},
                    BadNumberCase{"CommaLine", "geodatm", "1,2,3\n4,5,6\n7,8,NaN\n", 3},
                    BadNumberCase{"SpaceLine", "geodatn", "inf 2 3\n4 5 6\n", 1}),
    [](const testing::TestParamInfo<BadNumberCase>& info) { return std::string(info.param.name); });

// A raster that breaks off or holds a bad number changes no grid point, even
// in the rows read before the fault.
TEST(GeodataRaster, AFaultyRasterChangesNoGridPoint) {
    // Both texts have a complete first row and fail in the second, on a nan and on a missing
    // level, so a reader that stored rows as it went would already have changed the grid.
    for (const char* text : {"2 2\n10 20\n1 5 6\n2 7 nan\n", "2 2\n10 20\n1 5 6\n2 7\n"}) {
        CaseDir dir;
        KernelGrid grid;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                // The marks are negative and differ per array, and no raster value equals one of
                // them, so any write would show. The 3 x 3 points cover the 2 x 2 raster and one
                // grid line beyond it.
                xval[i][j] = -1.0;
                yval[i][j] = -2.0;
                zval[i][j][1] = -3.0;
            }
        dir.write("rastbed", text);
        EXPECT_EQ(readGeodata(), GeodataRasterError) << text;
        EXPECT_EQ(NoGeodata, 0);
        EXPECT_EQ(NoBlocks, 0);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                EXPECT_EQ(xval[i][j], -1.0) << text << i << j;
                EXPECT_EQ(yval[i][j], -2.0) << text << i << j;
                EXPECT_EQ(zval[i][j][1], -3.0) << text << i << j;
            }
    }
}

// From the run sequence (letter V) an unreadable raster ends the process.
TEST(GeodataRaster, EndsTheRunWithMinusOneFromLetterV) {
    CaseDir dir;
    dir.write("control", "G 1 8 8 6\nF 2 V\n");
    dir.write("rastbed", "2 2\n10\n");
    resetEngineState();
    kread();
    // EXPECT_EXIT runs the letters in a child process, so the exit does not end the test program.
    // The raster promises two y values and has one, which makes the reading fail; the empty
    // pattern accepts any error output.
    EXPECT_EXIT(runLetters(), testing::ExitedWithCode(shellExitCode(-1)), "");
}

}  // namespace
