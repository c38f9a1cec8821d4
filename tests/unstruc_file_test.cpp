// The grid file "unstruc": generated grids written in every version and read
// back, the numbered copies, the side files, the reader's results and exits on
// small broken files, the non-erodible level files, the column table of the
// row versions, the monitoring cells, and a case that reads its grid through
// the run sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/grid/metric.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/case_files.h"
#include "engine/setup/run/engine_start.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/scalar_sources.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timeo_requests.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_snapshot.h"
#include "tests/support/lost_output.h"

namespace {

namespace fs = std::filesystem;

// Reads the log anew at each call and matches a plain substring, so the text may be part of a line
// or span several lines. Messages of earlier steps match too, which is why tests call
// zididoStartFresh() before the step they examine.
bool logHas(const CaseDir& dir, const std::string& text) { return dir.read("zidido").find(text) != std::string::npos; }

// A final newline gives no empty last element, so the size is the number of lines in the file, and
// an index into the result is a line's position counted from 0.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Puts back the newline that splitLines drops. A `count` below the size cuts the file short after
// that many lines; the default npos is larger than a vector can be and keeps them all.
std::string joinLines(const std::vector<std::string>& lines, std::size_t count = std::string::npos) {
    std::string text;
    for (std::size_t n = 0; n < lines.size() && n < count; ++n) text += lines[n] + "\n";
    return text;
}

// The line with its whitespace-separated token `index` replaced.
std::string withToken(const std::string& line, int index, const std::string& value) {
    // Splitting on whitespace and joining with single blanks loses the column alignment, which
    // does no harm to a reader that takes numbers between blanks. Tokens count from 0, and at()
    // throws for an index past the end, so a wrong position stops the test instead of leaving the
    // line unbroken.
    std::istringstream in(line);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    tokens.at(index) = value;
    std::string out;
    for (const std::string& t : tokens) out += t + " ";
    return out;
}

// ---------------------------------------------------------------------------
// Generated grids written and read back.

class UnstrucVersions : public testing::TestWithParam<int> {};

// The snapshot comes before the write and the restart before the read, so the comparison sets the
// state in memory at the time of writing against what the reader rebuilt from the file.
TEST_P(UnstrucVersions, RestoreTheGeneratedChannelGrid) {
    const int version = GetParam();
    CaseDir dir;
    buildChannelCase(dir);
    addGridRecords();
    const GridSnapshot written = takeGridSnapshot();
    // F297 picks the version that writeUnstruc produces, here 2, 3 or 4.
    F297 = version;
    ASSERT_EQ(writeUnstruc(), 0);
    EXPECT_EQ(statusText(), " Have written unstruc file       ");
    const std::string header = splitLines(dir.read("unstruc")).at(0);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test: for
    // version 3 the header must start with "3 3600 ", the version and then the cell count.
    EXPECT_EQ(header.rfind(std::to_string(version) + " 3600 ", 0), 0u) << header;

    restartChannelCase();
    // Shows that the restart emptied the grid. Without it, a reader that did nothing could pass
    // the comparison on arrays left over from the build.
    ASSERT_EQ(NoCells, 0);
    ASSERT_EQ(ReadUnstructure(), UnstrucRead) << dir.read("zidido");
    EXPECT_EQ(UnstrucVersion, version);
    // A version-4 file holds no faces, pairs or listed cells: the grid is
    // generated again, with the join pass and the boundary listing of its own.
    // The generation lists the groups' faces again from their points: the
    // same faces, in the order of the listing.
    SnapshotParts parts;
    // Versions 2 and 3 are compared in full; for version 4 these three parts are switched off
    // together.
    parts.pairs = parts.listed = parts.groupFaceOrder = version != 4;
    EXPECT_EQ(gridDifference(written, takeGridSnapshot(), parts), "");
    EXPECT_EQ(NoBedCells, 400);
    // Reading leaves the metric computed, so a caller needs no metric() call of its own after
    // ReadUnstructure().
    EXPECT_EQ(MetricDone, 1);
    EXPECT_FALSE(logHas(dir, "Error"));
}

// Version 1 is covered by the numbered copies and version 0 by a converted file, both in the tests
// that follow.
INSTANTIATE_TEST_SUITE_P(Unstruc, UnstrucVersions, testing::Values(2, 3, 4));

// Copies are due when Iter is a multiple of F101[1], and they take the next free number. With an
// interval of 10, iteration 15 writes nothing, iteration 10 writes number 0, and iteration 20
// finds number 1 taken and writes number 2.
TEST(UnstrucRoundTrip, NumberedCopiesAreVersionOneAtTheF101IterationsAndNeverOverwritten) {
    CaseDir dir;
    buildChannelCase(dir);
    addGridRecords();
    const GridSnapshot written = takeGridSnapshot();
    F101[1] = 10;
    Iter = 15;
    writeUnstrucNumbered();
    EXPECT_FALSE(dir.exists("unstruc.0"));
    Iter = 10;
    writeUnstrucNumbered();
    ASSERT_TRUE(dir.exists("unstruc.0"));
    // Occupies the next number beforehand, so the following write has to step over a file it did
    // not make.
    dir.write("unstruc.1", "kept\n");
    Iter = 20;
    writeUnstrucNumbered();
    EXPECT_EQ(dir.read("unstruc.1"), "kept\n");
    EXPECT_TRUE(dir.exists("unstruc.2"));
    // The grid did not change between the two iterations, so equal text also shows that nothing
    // depending on Iter gets into the file.
    EXPECT_EQ(dir.read("unstruc.2"), dir.read("unstruc.0"));

    // ReadUnstructure() opens the fixed name "unstruc", so the numbered copy has to be put there
    // first. copy_file throws if the target exists, and this test has not called writeUnstruc().
    fs::copy_file("unstruc.0", "unstruc");
    restartChannelCase();
    ASSERT_EQ(ReadUnstructure(), UnstrucRead) << dir.read("zidido");
    EXPECT_EQ(UnstrucVersion, 1);
    EXPECT_EQ(gridDifference(written, takeGridSnapshot()), "");
}

// A version-0 file: seven counts, groups without points, the column table in
// rows. Made here from a version-2 file of the same grid.
std::string versionZeroFrom(const std::string& versionTwo) {
    // Walks the version-2 lines with one index `n` and emits them in the same order, changing just
    // the header and the discharge groups. The input must be a complete file, since at() throws
    // when lines run out.
    std::vector<std::string> in = splitLines(versionTwo), out;
    std::istringstream head(in.at(0));
    // A version-2 header holds the version, seven counts and then the grid sizes of G 1. The sizes
    // are not read here and so drop out of the result.
    int v, cells, faces, blocks, connections, pairs, listed, points;
    head >> v >> cells >> faces >> blocks >> connections >> pairs >> listed >> points;
    // The point count moves from last to first place and the version number disappears, so the
    // reader has to recognise the version from the size of the first number.
    out.push_back(std::to_string(points) + " " + std::to_string(cells) + " " + std::to_string(faces) + " " +
                  std::to_string(blocks) + " " + std::to_string(connections) + " " + std::to_string(pairs) + " " +
                  std::to_string(listed));
    std::size_t n = 1;
    // These six sections have one line per record and are the same in both versions, so they can
    // be copied without looking inside them.
    const std::size_t copied = static_cast<std::size_t>(points + cells + faces + blocks + connections + pairs);
    for (std::size_t k = 0; k < copied; ++k) out.push_back(in.at(n++));
    // In version 2 each of the nine groups takes a head line, a line of faces and then one line
    // per point. The number of lines to skip is known only from the head, so it must be parsed
    // before the index can move on.
    for (int g = 1; g <= 9; ++g) {
        std::istringstream first(in.at(n++));
        std::vector<std::string> t;
        for (std::string s; first >> s;) t.push_back(s);
        // Token 6 of the head is the group's point count. It is kept for the skip below and then
        // erased, because a version-0 head has no such field.
        const int xyno = std::stoi(t.at(6));
        t.erase(t.begin() + 6);
        std::string line;
        for (const std::string& s : t) line += s + " ";
        out.push_back(line);
        out.push_back(in.at(n++));  // the faces
        // Passes over the point lines. A group with three points moves the index by 3, and one
        // without points leaves it at the next group's head.
        n += static_cast<std::size_t>(xyno);
    }
    while (n < in.size()) out.push_back(in.at(n++));
    return joinLines(out);
}

TEST(UnstrucRoundTrip, AFileWhoseFirstNumberIsAPointCountIsVersionZero) {
    CaseDir dir;
    buildChannelCase(dir);
    addGridRecords();
    // Not const, unlike the snapshots of the other tests: the parts that version 0 cannot carry
    // are taken out of it before the comparison.
    GridSnapshot written = takeGridSnapshot();
    F297 = 2;
    ASSERT_EQ(writeUnstruc(), 0);
    dir.write("unstruc", versionZeroFrom(dir.read("unstruc")));

    restartChannelCase();
    ASSERT_EQ(ReadUnstructure(), UnstrucRead) << dir.read("zidido");
    EXPECT_EQ(UnstrucVersion, 0);
    // The groups keep the point count and points they had: none after the
    // fresh start.
    for (GridSnapshot::Group& g : written.groups) {
        // Position 6 of the snapshot's head is the same point count that versionZeroFrom removes
        // from the file.
        g.head[6] = 0;
        g.points.clear();
    }
    EXPECT_EQ(gridDifference(written, takeGridSnapshot()), "");
}

// Two-dimensional and multigrid records appended after the saved counts never
// reach the file.
TEST(UnstrucRoundTrip, WritesUpToTheSavedCounts) {
    CaseDir dir;
    buildChannelCase(dir);
    const GridSnapshot written = takeGridSnapshot();
    // Raises the live counts after the generator saved its own. A writer that went by the live
    // counts would put 3603 cells and two blocks into the file, and the checks after the read
    // would show them.
    NoCells += 3;
    NoSurfaces += 4;
    NoBlocks += 1;
    // Blocks are numbered from 1, so the raised NoBlocks is the index of the new record. It starts
    // as a copy of block 1 and becomes a two-dimensional one through auxKind.
    GridBlock& twoD = Blocks[NoBlocks];
    twoD = Blocks[1];
    twoD.auxKind = 1;
    ASSERT_EQ(writeUnstruc(), 0);
    restartChannelCase();
    ASSERT_EQ(ReadUnstructure(), UnstrucRead) << dir.read("zidido");
    EXPECT_EQ(NoCells, 3600);
    EXPECT_EQ(NoBlocks, 1);
    EXPECT_EQ(gridDifference(written, takeGridSnapshot()), "");
}

// A window thread may run in the user's locale, with a decimal comma.
TEST(UnstrucRoundTrip, NumbersAreWrittenAndReadWithPointsUnderACommaLocale) {
    CaseDir dir;
    buildChannelCase(dir);
    const GridSnapshot written = takeGridSnapshot();
    // setlocale returns null and changes nothing when a name is unknown, so the second spelling is
    // tried only after the first has failed, and the test is skipped when both are missing.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    ASSERT_EQ(writeUnstruc(), 0);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(dir.read("unstruc").find(','), std::string::npos);
    restartChannelCase();
    std::setlocale(LC_ALL, "de_DE.utf8");
    // The result is kept in a variable so that the locale can go back to "C" before the assertion.
    // A failing ASSERT leaves the function at once and would pass the comma locale on to the tests
    // after it.
    const int read = ReadUnstructure();
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(read, UnstrucRead) << dir.read("zidido");
    EXPECT_EQ(gridDifference(written, takeGridSnapshot()), "");
}

// ---------------------------------------------------------------------------
// The writer: file names, dry columns and the side files.

// A box grid of 4 x 3 columns (i 2..5, j 2..4) of three cells, with its
// counts saved as a generator saves them.
std::unique_ptr<BoxGrid> smallGrid(const BoxGridShape& shape = {}) {
    auto grid = std::make_unique<BoxGrid>(shape);
    // writeUnstruc() goes by the saved counts, not the live ones, so a grid built by hand has to
    // save them or its cells would not reach the file.
    saveFineGridCounts();
    // Set by hand so that files of these grids have no face-pair section. The line positions
    // computed in SmallFile rely on that.
    NoSurfacePairsWritten = 0;
    return grid;
}

TEST(UnstrucWriter, ADryColumnSendsARowVersionGridToUnstrucDry) {
    CaseDir dir;
    auto grid = smallGrid();
    zididoStartFresh();
    // Level 0 of zval holds the number of the column's bottom cell, and 0 there marks a dry
    // column. The cells themselves stay in the arrays.
    zval[3][3][0] = 0;
    F297 = 2;
    // The result is the number of dry columns left out, here 1; the smoothing test further down
    // has four and gets 4. A positive result is therefore a warning, while a failure to create the
    // file is negative.
    EXPECT_EQ(writeUnstruc(), 1);
    EXPECT_TRUE(dir.exists("unstruc.dry"));
    EXPECT_FALSE(dir.exists("unstruc"));
    EXPECT_EQ(dir.read("zidido"),
              "WARNING: this unstruc file does not cover the whole domain (dry columns left out);\n"
              "use it for graphics and debugging, not as the start of a wetting/drying computation\n\n");
    zididoStartFresh();
    // With the same dry column still in place, version 3 counts as complete: it goes to the normal
    // name, returns 0 and logs nothing.
    F297 = 3;
    EXPECT_EQ(writeUnstruc(), 0);
    EXPECT_TRUE(dir.exists("unstruc"));
    EXPECT_EQ(dir.read("zidido"), "");
    F257 = 2;
    EXPECT_EQ(writeUnstruc(), 0);
    EXPECT_TRUE(dir.exists("unstruc.dbg"));
}

TEST(UnstrucWriter, SideFilesHoldTheGridPointsOfTheirBlocks) {
    CaseDir dir;
    // The first block has 5 x 4 = 20 grid points and the second 5 x 3 = 15, which gives the line
    // counts expected of the side files below.
    auto grid = smallGrid({.blocks = {{4, 3}, {4, 2}}});
    // A level that changes with i makes it possible to tell from a single line whether the writer
    // took the right point: i = 2 gives -1.0.
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j) koominLevel[3][i][j] = -0.5 * i;
    ASSERT_EQ(writeUnstruc(), 0);
    // Block 1: points i 1..5, j 1..4; block 2: j 6..8, written from 1.
    const auto koosurf = dir.lines("koosurf.t");
    ASSERT_EQ(koosurf.size(), 20u);
    // The fields are i, j, x, y, bed level and water level; the "koordina" files end with the bed
    // level. In both j runs fastest, so the second line is point (1,2).
    EXPECT_EQ(koosurf[0], "1 1 0.000000 0.000000 0.000000 3.000000");
    EXPECT_EQ(dir.lines("koordina.si1").size(), 20u);
    EXPECT_EQ(dir.lines("koordina.si1")[1], "1 2 0.000000 1.000000 0.000000");
    const auto si2 = dir.lines("koordina.si2");
    ASSERT_EQ(si2.size(), 15u);
    // The indexes start again from 1 while the coordinates stay global: this is grid point (1,6),
    // at y = 3, where block 1 ends.
    EXPECT_EQ(si2[0], "1 1 0.000000 3.000000 0.000000");
    // Without F 535 the bed of the inner points i 1..ni-1, j 1..nj-1; with it
    // the non-erodible level of block 1.
    const auto bed = dir.lines("koomin.bed");
    ASSERT_EQ(bed.size(), static_cast<std::size_t>((G1 - 1) * (G1_2 - 1)));
    EXPECT_EQ(bed[0], "1 1 0.000000 0.000000 0.000000");
    // Two switches at once: F535 changes what the bed file holds, and F308 = 2 puts "mpi2" into
    // the file names.
    F535 = 1;
    F308 = 2;
    ASSERT_EQ(writeUnstruc(), 0);
    EXPECT_TRUE(dir.exists("unstruc.mpi2"));
    EXPECT_TRUE(dir.exists("koosurf.mpi2.t"));
    const auto minBed = dir.lines("koomin.mpi2.bed");
    ASSERT_EQ(minBed.size(), 20u);
    EXPECT_EQ(minBed[4], "2 1 1.000000 0.000000 -1.000000");
    // The last two point lines of block 1, j 1..nj-1.
    const auto mpi = dir.lines("koordina.mpi3.m");
    // The name carries 3 although F308 is 2.
    ASSERT_EQ(mpi.size(), static_cast<std::size_t>(2 * (G1_2 - 1)));
    EXPECT_EQ(mpi[0].rfind("4 1 ", 0), 0u);
    EXPECT_EQ(mpi.back().rfind("5 " + std::to_string(G1_2 - 1) + " ", 0), 0u);
}

TEST(UnstrucWriter, FilesThatCannotBeCreated) {
    {
        CaseDir dir;
        auto grid = smallGrid();
        // A directory of the same name is a simple way to make creating the file fail, whatever
        // rights the test runs with.
        fs::create_directory("unstruc");
        EXPECT_TRUE(reportedAsLost(dir, "unstruc", [] { EXPECT_EQ(writeUnstruc(), -4); }));
        F257 = 2;
        fs::create_directory("unstruc.dbg");
        EXPECT_TRUE(reportedAsLost(dir, "unstruc.dbg", [] { EXPECT_EQ(writeUnstruc(), -4); }));
        EXPECT_EQ(statusText(), "cannot open file 'unstruc.dbg' ");
    }
    {
        CaseDir dir;
        auto grid = smallGrid();
        fs::create_directory("koosurf.t");
        // A lost side file gives 1, while a lost grid file gives -4. One dry column also gives 1,
        // so the status line is needed to tell the two apart.
        EXPECT_TRUE(reportedAsLost(dir, "koosurf.t", [] { EXPECT_EQ(writeUnstruc(), 1); }));
        EXPECT_EQ(statusText(), "have not written 'koosurf.t' file");
        EXPECT_TRUE(dir.exists("unstruc"));
        // "unstruc" and the bed file come before "koosurf.t" in the order of writing, so they
        // survive its failure.
        EXPECT_TRUE(dir.exists("koomin.bed"));
        EXPECT_FALSE(dir.exists("koordina.si1")) << "the side files after it are not written";
    }
}

// ---------------------------------------------------------------------------
// Small broken files.

// The version-3 file of the small grid, with group 1 given two faces and a
// point so that its lists can be broken too, split into lines by section.
struct SmallFile {
    // This initializer runs before the constructor body, so the grid exists by the time the group
    // is filled in. The body writes and reads "unstruc" in the current directory, so a CaseDir
    // must be alive before a SmallFile is made.
    std::unique_ptr<BoxGrid> grid = smallGrid();
    std::vector<std::string> lines;
    int points = 0, cells = 0, faces = 0;

    SmallFile() {
        DischargeGroup& g = DischargeGroups[1];
        g.surfno = 2;
        // The west faces of cells 1 and 2 are real face numbers, so the unedited file is valid and
        // a test breaks just the value it edits.
        g.surf[0] = Csurfw[1];
        g.surf[1] = Csurfw[2];
        g.xyno = 1;
        g.x[0] = 0.0;
        g.y[0] = 0.5;
        // Above znumber on purpose; the test of the control overrides checks that such a level is
        // left as it is.
        g.topLevel = 10;
        F297 = 3;
        // A result other than 0 would mean a dry or lost file, and the positions below would then
        // point into the wrong text. Throwing stops the test before it can draw conclusions from
        // that.
        if (writeUnstruc() != 0) throw std::runtime_error("the small grid cannot be written");
        lines = splitLines(CaseDirText("unstruc"));
        // The line positions are computed from these copies, because a test may read a broken
        // file, which resets the global counts to 0.
        points = NoPoints;
        cells = NoCells;
        faces = NoSurfaces;
    }
    // Static, so that a case can read the file again after writing another version. The character
    // is held in an int because EOF must stay distinct from each char value.
    static std::string CaseDirText(const char* name) {
        std::FILE* f = std::fopen(name, "r");
        std::string text;
        for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
        std::fclose(f);
        return text;
    }
    int cellLine(int c) const { return points + c; }
    int faceLine(int f) const { return points + cells + f; }
    int blockLine() const { return points + cells + faces + 1; }
    int groupLine() const { return blockLine() + 1; }                // group 1; no connections or pairs
    // Group 1 takes three lines and groups 2 to 9 take two each, 8 * 2 = 16. The source lists
    // count from 0, so r = 0 is the line right after group 9.
    int sourceLine(int r) const { return groupLine() + 3 + 16 + r; }  // group 1 has a point line
    // Ten source lists, 0 to 9, come before the column table, so its first line is where an
    // eleventh would be. A group or pair added to the small grid would shift all of these
    // positions.
    int columnLine() const { return sourceLine(10); }
    std::string& at(int n) { return lines.at(static_cast<std::size_t>(n)); }
    void edit(int line, int token, const std::string& value) { at(line) = withToken(at(line), token, value); }
    // Replaces the file on disk; edits to `lines` have no effect until this is called. With
    // `count`, the file ends after that many lines, header included.
    void save(std::size_t count = std::string::npos) const {
        std::FILE* f = std::fopen("unstruc", "w");
        const std::string text = joinLines(lines, count);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
};

struct BadFile {
    const char* name;
    // Edits the lines in memory; the test saves them afterwards. The FatalFile cases differ in
    // that they save the file themselves.
    std::function<void(SmallFile&)> breakIt;
    int result;
    std::string logged;  // a part of the line in "zidido"
};

// GoogleTest finds this overload through the type's namespace. Without it, a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class UnstrucBadFiles : public testing::TestWithParam<BadFile> {};

TEST_P(UnstrucBadFiles, GiveTheirCodeAndNameTheValueAndLeaveNoGrid) {
    const BadFile& c = GetParam();
    CaseDir dir;
    SmallFile file;
    c.breakIt(file);
    file.save();
    // Empties the log after the grid was built and written, so that a match below comes from the
    // reader.
    zididoStartFresh();
    EXPECT_EQ(ReadUnstructure(), c.result);
    EXPECT_TRUE(logHas(dir, c.logged)) << dir.read("zidido");
    // Before the read these counts described the small grid, so the zeros show that the reader
    // cleared them and left no half-read grid behind.
    EXPECT_EQ(NoCells, 0);
    EXPECT_EQ(NoSurfaces, 0);
    EXPECT_EQ(NoPoints, 0);
    EXPECT_EQ(NoBlocks, 0);
}

const std::string BadUnstruc = "Error reading the 'unstruc' file: ";

INSTANTIATE_TEST_SUITE_P(
    Unstruc, UnstrucBadFiles,
    testing::Values(
        BadFile{"CornerBeyondThePoints", [](SmallFile& f) { f.edit(f.cellLine(1), 0, std::to_string(f.points + 1)); },
                UnstrucBadContent, BadUnstruc + "cell 1 has the corner 1 81, and the file has the points 1 to 80"},
        BadFile{"NeighbourBeyondTheCells", [](SmallFile& f) { f.edit(f.cellLine(2), 19, "-1"); },
                UnstrucBadContent, BadUnstruc + "cell 2 has the cell above -1, and the file has the cells 1 to 36"},
        BadFile{"FaceCellBeyondTheCells", [](SmallFile& f) { f.edit(f.faceLine(1), 5, "37"); }, UnstrucBadContent,
                BadUnstruc + "face 1 has the second cell 37, and the file has the cells 1 to 36"},
        BadFile{"BlockReachesTheLastJLine", [](SmallFile& f) { f.edit(f.blockLine(), 3, "5"); },
                UnstrucBlockBeyondJ,
                "block 1 reaches the grid line j = 5, and the 2nd integer of the G 1 data set is 5"},
        BadFile{"BlockReachesTheLastILine", [](SmallFile& f) { f.edit(f.blockLine(), 1, "6"); },
                UnstrucBlockBeyondI,
                "block 1 reaches the grid line i = 6, and the 1st integer of the G 1 data set is 6"},
        BadFile{"BlockStartsBeforeTheGrid", [](SmallFile& f) { f.edit(f.blockLine(), 0, "0"); }, UnstrucBadContent,
                BadUnstruc + "block 1 has the columns i = 0..5, j = 2..4"},
        BadFile{"BlockCellsBeyondTheCells", [](SmallFile& f) { f.edit(f.blockLine(), 11, "37"); }, UnstrucBadContent,
                BadUnstruc + "block 1 has the cells 1 to 37, and the file has the cells 1 to 36"},
        BadFile{"BlockRecordCutShort", [](SmallFile& f) { f.at(f.blockLine()) = "2 5 2 4 0 0"; }, UnstrucBadContent,
                BadUnstruc + "the record of block 1 of 1 cannot be read"},
        BadFile{"MoreBlocksThanTheTable", [](SmallFile& f) { f.edit(0, 3, "100"); }, UnstrucBadContent,
                BadUnstruc + "the file has 100 blocks, and the block table holds 99"},
        BadFile{"MoreConnectionsThanTheTable", [](SmallFile& f) { f.edit(0, 4, "201"); }, UnstrucBadContent,
                BadUnstruc + "the file has 201 block connections, and the table holds 200"},
        BadFile{"NegativeFaceCount", [](SmallFile& f) { f.edit(0, 2, "-3"); }, UnstrucBadContent,
                BadUnstruc + "the number of faces is -3"},
        BadFile{"NoVersion", [](SmallFile& f) { f.edit(0, 0, "7"); }, UnstrucBadContent,
                BadUnstruc + "its first number, 7, is no version of the grid file"},
        BadFile{"GroupWithMoreFacesThanItsList", [](SmallFile& f) { f.edit(f.groupLine(), 5, "1000001"); },
                UnstrucBadContent, BadUnstruc + "discharge group 1 has 1000001 faces, and a group holds 1000000"},
        BadFile{"GroupWithMorePointsThanItsList", [](SmallFile& f) { f.edit(f.groupLine(), 6, "5001"); },
                UnstrucBadContent, BadUnstruc + "discharge group 1 has 5001 points, and a group holds 5000"},
        BadFile{"GroupFaceBeyondTheFaces", [](SmallFile& f) { f.edit(f.groupLine() + 1, 1, "9999"); },
                UnstrucBadContent, BadUnstruc + "discharge group 1 lists the face 9999"},
        BadFile{"ScalarSourceWithMoreCellsThanItsList", [](SmallFile& f) { f.edit(f.sourceLine(3), 1, "101"); },
                UnstrucBadContent, BadUnstruc + "scalar source list 3 has 101 cells, and a list holds 100"},
        BadFile{"ColumnTableCellBeyondTheCells", [](SmallFile& f) { f.edit(f.columnLine() + 5, 0, "37"); },
                UnstrucBadContent, BadUnstruc + "the column table gives grid point (2,2) the bottom cell 37"},
        BadFile{"ColumnTableCutShort", [](SmallFile& f) { f.lines.resize(f.columnLine() + 3); }, UnstrucBadContent,
                BadUnstruc + "the column table line of grid point (1,4) of block 1 cannot be read"}),
    [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

TEST(UnstrucReader, AMissingFileIsAFailureThatEndsTheRunSequence) {
    CaseDir dir;
    auto grid = smallGrid();
    zididoStartFresh();
    EXPECT_EQ(ReadUnstructure(), UnstrucMissing);
    EXPECT_EQ(statusText(), "have not read 'unstruc' file");
    EXPECT_TRUE(logHas(dir, "Error: can not open 'unstruc' file\n"));

    // Letter U reads the grid and M would write results. The missing "result.end" shows that the
    // failed read stopped the sequence in between.
    std::snprintf(RunChoice, RunChoiceSize, " UM");
    runLetters();
    // The run sequence replaces the reader's own status line with its general one, while the log
    // keeps the details.
    EXPECT_EQ(statusText(), " Error reading unstruc file  ");
    EXPECT_EQ(GridReady, 1);
    EXPECT_FALSE(dir.exists("result.end")) << "letter M did not run";
}

TEST(UnstrucReader, ABlockBeyondGOneEndsTheRunSequenceWithItsStatus) {
    CaseDir dir;
    SmallFile file;
    file.edit(file.blockLine(), 1, "6");
    file.save();
    std::snprintf(RunChoice, RunChoiceSize, " UM");
    runLetters();
    // For this code the status names the integer of G 1 that is too small, not the general text of
    // a failed read.
    EXPECT_EQ(statusText(), " Error on 1st integer, G 1 data set ");
}

struct FatalFile {
    const char* name;
    // Has to save the file itself, because some cases cut it short while saving and others change
    // a capacity or control value after it.
    std::function<void(SmallFile&)> breakIt;
    int code;
    std::string logged;
};

void PrintTo(const FatalFile& c, std::ostream* os) { *os << c.name; }

class UnstrucFatalFiles : public testing::TestWithParam<FatalFile> {};

TEST_P(UnstrucFatalFiles, EndTheProcessWithTheirCode) {
    const FatalFile& c = GetParam();
    CaseDir dir;
    SmallFile file;
    c.breakIt(file);
    zididoStartFresh();
    // The read runs in a child process, so its exit does not end the tests and its changes to the
    // globals are lost; the log is a file and can be checked afterwards. On POSIX a parent sees
    // just the low eight bits of an exit code, so -5 arrives as 251.
    EXPECT_EXIT(ReadUnstructure(), testing::ExitedWithCode(shellExitCode(c.code)), "");
    EXPECT_TRUE(logHas(dir, c.logged)) << dir.read("zidido");
}

// Saving cellLine(36) = 116 lines keeps the header, 80 points and 35 cells, so the 36th is
// missing; saving 80 lines keeps 79 points. Cells are numbered from 1, so a capacity equal to the
// cell count already fails: cell 36 would need slot 36 of an array that ends at 35.
INSTANTIATE_TEST_SUITE_P(
    Unstruc, UnstrucFatalFiles,
    testing::Values(
        FatalFile{"CellsAboveTheF65Capacity", [](SmallFile& f) { f.save(); MaxCeller = f.cells; }, -5,
                  "Error reading the 'unstruc' file: the arrays are smaller than its data;\n"
                  "increase them with F 65 in control\n\n"},
        FatalFile{"FacePairsAboveTheF65Capacity", [](SmallFile& f) { f.edit(0, 5, "1"); f.save(); F65_5 = 1; }, -5,
                  "the arrays are smaller than its data"},
        FatalFile{"CellListCutShort", [](SmallFile& f) { f.save(static_cast<std::size_t>(f.cellLine(36))); }, -1,
                  "Error in reading unstruc file. Have only read 35 cells, while supposed to read 36 cells\n"},
        FatalFile{"PointListCutShort", [](SmallFile& f) { f.save(static_cast<std::size_t>(f.cellLine(0))); }, -1,
                  "Error in reading unstruc file. Have only read 79 points, while supposed to read 80 points\n"},
        FatalFile{"GTwentyFiveBeyondTheBlocks", [](SmallFile& f) { f.save(); G25 = 2; }, 1,
                  "Error on first integer on G 25 data set in control file\n"},
        FatalFile{"VersionTwoOfOtherGOneSizes",
                  [](SmallFile& f) {
                      // The sizes of G 1 are in the version-2 header, so this case writes the grid
                      // again in that version and loads the new lines before editing.
                      F297 = 2;
                      writeUnstruc();
                      f.lines = splitLines(SmallFile::CaseDirText("unstruc"));
                      // Token 8 follows the version and the seven counts and is the first G 1
                      // size. The file now says 7 where the grid in memory has 6.
                      f.edit(0, 8, "7");
                      f.save();
                  },
                  1,
                  "Error: The two first integers on the G 1 data set in the control file\n"
                  "must be the same as when the unstruc file was created (G 1 7 5 ..).\n"}),
    [](const testing::TestParamInfo<FatalFile>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The non-erodible levels.

TEST(UnstrucNonErodible, KoominPointsMustLieOnTheirGridPoints) {
    CaseDir dir;
    SmallFile file;
    file.save();
    // Point (2,2) lies at x = 1, y = 1 with its bed at 0.
    dir.write("koomin", "2 2 1.02 1.0 -1.5\n3 2 2.0 1.0 0.5\n");
    EXPECT_EQ(ReadUnstructure(), UnstrucKoominOffGrid);
    EXPECT_TRUE(logHas(dir, "Error in koomin file for point (2,2): x grid 1.000000, file 1.020000;\n"));

    // Switches off the position check, so the same file, still 0.02 m off at point (2,2), is now
    // accepted.
    F399 = 1;
    EXPECT_EQ(ReadUnstructure(), UnstrucRead);
    EXPECT_EQ(koominLevel[3][2][2], -1.5);
    EXPECT_EQ(koominLevel[3][3][2], 0.0) << "a level above the bed is lowered to it";
    EXPECT_TRUE(logHas(dir, "Warning, koomin levels above koordina levels at grid line intersection (3,2).\n"
                            "Lowering koomin level from 0.500000 m. to 0.000000 m. at this point.\n"));
    EXPECT_EQ(koominLevel[3][4][3], 0.0) << "a point the file does not give keeps its level";
}

// The tolerance is 1e-5 of the extent, so it grows with the grid. Here an offset of 3e-5 m passes
// and one of 1e-4 m is refused.
TEST(UnstrucNonErodible, KoominkComparesWithTheExtentOfTheGrid) {
    CaseDir dir;
    SmallFile file;
    file.save();
    // The grid spans 4 m in x: the tolerance is 4e-5 m.
    dir.write("koomink", "2 2 1.00003 1.0 -2.0 0\n");
    EXPECT_EQ(ReadUnstructure(), UnstrucRead);
    EXPECT_EQ(koominLevel[3][2][2], -2.0);
    dir.write("koomink", "2 2 1.0001 1.0 -2.0 0\n");
    EXPECT_EQ(ReadUnstructure(), UnstrucKoominOffGrid);
    EXPECT_TRUE(logHas(dir, "Error in koomink file for point (2,2): x grid 1.000000, file 1.000100;\n"));
}

TEST(UnstrucNonErodible, WithoutFilesTheLevelLiesBelowTheBed) {
    CaseDir dir;
    SmallFile file;
    file.save();
    // Neither "koomin" nor "koomink" exists, so the reader falls back to a fixed depth of 10 m
    // below the bed at each grid point.
    EXPECT_EQ(ReadUnstructure(), UnstrucRead);
    for (int i = 1; i <= G1; ++i)
        for (int j = 1; j <= G1_2; ++j) EXPECT_EQ(koominLevel[3][i][j], zval[i][j][1] - 10.0) << i << " " << j;
    // F41which = 41 makes the reader take the depth from F41: 2 m below a bed at 0 gives -2.
    F41which = 41;
    F41 = 2.0;
    EXPECT_EQ(ReadUnstructure(), UnstrucRead);
    EXPECT_EQ(koominLevel[3][3][3], -2.0);
}

struct IndexCase {
    const char* file;
    const char* text;
    std::string logged;
};

TEST(UnstrucNonErodible, IndexesOutsideTheGridEndTheProcess) {
    const IndexCase cases[] = {
        {"koomin", "5 2 4.0 1.0 -1.0\n", "the indexes (5,2) are larger than G 1 allows\n"},
        {"koomin", "-1 2 0.0 1.0 -1.0\n", "One of the indexes (-1,2) in the koomin file is negative\n"},
        {"koomink", "2 9 1.0 1.0 -1.0 0\n", "the indexes (2,9) lie outside the grid of G 1"},
    };
    // A fresh directory and grid for each case, so that the level file of one does not remain for
    // the next.
    for (const IndexCase& c : cases) {
        CaseDir dir;
        SmallFile file;
        file.save();
        dir.write(c.file, c.text);
        zididoStartFresh();
        EXPECT_EXIT(ReadUnstructure(), testing::ExitedWithCode(shellExitCode(-1)), "") << c.text;
        EXPECT_TRUE(logHas(dir, c.logged)) << dir.read("zidido");
    }
}

TEST(UnstrucKoordina, LaysItsPointsOverTheGridAndSkipsThoseOutside) {
    CaseDir dir;
    SmallFile file;
    file.save();
    // One line inside the grid and two outside it, one below the lowest index and one above the
    // highest. After i and j come x, y, the bed level and the water level.
    dir.write("koordina", "3 3 2.5 2.25 -0.5 3.5\n-1 2 0 0 0 0\n9 9 0 0 0 0\n");
    EXPECT_EQ(ReadUnstructure(), UnstrucRead);
    EXPECT_EQ(xval[3][3], 2.5);
    EXPECT_EQ(yval[3][3], 2.25);
    EXPECT_EQ(zval[3][3][1], -0.5);
    // The bed level also goes into table 0 of koominLevel, so a bed from "koordina" must be kept
    // the same in both places.
    EXPECT_EQ(koominLevel[0][3][3], -0.5);
    EXPECT_EQ(zval[3][3][znumber], 3.5);
    // The slot above the water surface gets the same level as the surface itself.
    EXPECT_EQ(zval[3][3][znumber + 1], 3.5);
    EXPECT_TRUE(logHas(dir, "Warning: 2 lines of the 'koordina' file lie outside the grid (i from 0 to 7, j from 0 "
                            "to 6) and are skipped; the first has the indexes (-1,2)\n"));
    EXPECT_TRUE(logHas(dir, "Warning: a new water level from the koordina file needs F 112 1 in control;"));
}

// ---------------------------------------------------------------------------
// The column table of the row versions.

TEST(UnstrucColumnRows, ARowEndingEarlyAndATableEndingEarlyLeaveColumnsWithoutCells) {
    // The row versions take a missing entry as a column without cells and still report success,
    // unlike version 3, where a table cut short is refused as bad content.
    CaseDir dir;
    auto grid = smallGrid();
    F297 = 2;
    ASSERT_EQ(writeUnstruc(), 0);
    std::vector<std::string> lines = splitLines(dir.read("unstruc"));
    // Rows i = 1..7 of j = 1..6 end the file (no listed cells).
    const std::size_t row1 = lines.size() - 7;
    // Saved before the table is edited, because the replacement row has to repeat the valid entry
    // for j = 2 and the read then overwrites zval.
    const int c32 = static_cast<int>(zval[3][2][0]);
    lines[row1 + 2] = " 0 " + std::to_string(c32);  // row i = 3 ends after j = 2
    lines.resize(row1 + 4);                         // the table ends after row i = 4
    dir.write("unstruc", joinLines(lines));
    ASSERT_EQ(ReadUnstructure(), UnstrucRead) << dir.read("zidido");
    EXPECT_EQ(static_cast<int>(zval[3][2][0]), c32);
    EXPECT_EQ(zval[3][3][0], 0.0);
    EXPECT_EQ(zval[3][4][0], 0.0);
    // Row i = 4 is the last one kept and is untouched, which shows that the short row before it
    // did not shift the reading.
    EXPECT_EQ(zval[4][3][0], grid->bottomCell(4, 3));
    EXPECT_EQ(zval[5][3][0], 0.0);
    // The corners of a column with cells come from its cells' points.
    EXPECT_EQ(xval[4][3], 3.0);
    EXPECT_EQ(yval[4][3], 2.0);
    EXPECT_EQ(zval[4][3][znumber], 3.0);
}

TEST(UnstrucColumnRows, PointsAmongDryColumnsAreSmoothed) {
    CaseDir dir;
    // Five by five columns leave a ring of wet ones around the four dry ones, so the neighbours of
    // point (4,4) still get their coordinates from cells.
    auto grid = smallGrid({.blocks = {{5, 5}}});
    // The four columns around point (4,4) fall dry; the point is moved off the
    // mean of its neighbours, and the reader puts it back there.
    for (int i = 4; i <= 5; ++i)
        for (int j = 4; j <= 5; ++j) zval[i][j][0] = 0;
    F297 = 2;
    // Four dry columns give the result 4 and the "unstruc.dry" name, so the file is renamed before
    // the reader can find it.
    ASSERT_EQ(writeUnstruc(), 4);
    fs::rename("unstruc.dry", "unstruc");
    // Changed after the write, so it exists in memory only. No cell in the file touches this
    // point, so the reader cannot restore it from cell corners.
    xval[4][4] = 7.0;
    NoOutblockRegions = 1;
    OutblockRegions[1] = OutblockRegion{0, 4, 4, 4, 4, 1, 1};
    ASSERT_EQ(ReadUnstructure(), UnstrucRead) << dir.read("zidido");
    EXPECT_EQ(OutblockMask[4][4], 1);
    // The neighbours lie at x = 2, 3 and 4, evenly around 3, so their mean is 3 and the value 7 is
    // gone. The same holds for y.
    EXPECT_EQ(xval[4][4], 3.0);
    EXPECT_EQ(yval[4][4], 3.0);
}

// ---------------------------------------------------------------------------
// The monitoring items and the control overrides.

TEST(UnstrucReader, MonitoringCellsKeepTheirColumnAndLevel) {
    // An item can name its place by cell number or by grid point. The reader turns a cell number
    // into column and level, so that the item can find its cell again after a new grid has other
    // numbers.
    CaseDir dir;
    SmallFile file;
    file.save();
    const int cell = file.grid->cell(3, 4, 3);  // two cells above the bed cell
    TimeoCount = 1;
    TimeoRequest& r = TimeoRequests[0];
    clearTimeoRequest(r);
    r.count = 3;
    r.letter[0] = 'u';
    r.value[0] = cell;
    r.letter[1] = 'h';
    // This item is already given by its grid point (4,3), so there is nothing to convert.
    r.value[1] = r.valueCopy[1] = 4;
    r.second[1] = 3;
    r.letter[2] = 'c';
    r.value[2] = cell;
    r.index[2] = 1;
    // A shear-force mode and a component that are also cell numbers.
    r.count = 5;
    r.letter[3] = 'o';
    r.value[3] = 2;
    r.letter[4] = 'm';
    r.value[4] = 1;
    ASSERT_EQ(ReadUnstructure(), UnstrucRead);
    EXPECT_EQ(r.value[3], 2) << "an o item keeps its mode";
    EXPECT_EQ(r.value[4], 1) << "an m item keeps its component";
    EXPECT_EQ(r.valueCopy[3], 0);
    EXPECT_EQ(r.valueCopy[4], 0);
    // Cell (3,4,3) becomes i = 3, j = 4 and index 2, the number of levels above the bottom cell.
    EXPECT_EQ(r.valueCopy[0], 3);
    EXPECT_EQ(r.second[0], 4);
    EXPECT_EQ(r.index[0], 2);
    EXPECT_EQ(r.valueCopy[1], 4) << "an item of a grid point keeps its point";
    EXPECT_EQ(r.second[1], 3);
    EXPECT_EQ(r.index[2], 1) << "a concentration item keeps its size";
    // For a concentration item index holds the size, so there is no room for a level, and the
    // conversion leaves the column unset.
    EXPECT_EQ(r.valueCopy[2], 0);
}

TEST(UnstrucReader, ControlValuesOverrideTheGroups) {
    CaseDir dir;
    SmallFile file;
    file.save();
    // The control value is multiplied by 1000 on its way into the group: 2.5 becomes 2500.
    F237[1] = 2.5;
    F263[1] = 1;
    F340 = 1;
    DischargeGroups[1].type = 0;
    F276 = 1;
    // Token 4 of a group head is the top level and token 7 the discharge. Group 1 has three lines,
    // so group 2 starts at offset 3 and group 3 at offset 5.
    file.edit(file.groupLine() + 3, 4, "2");  // group 2 reaches level 2 only
    file.edit(file.groupLine() + 5, 4, "4");  // group 3 reaches znumber and carries a discharge
    file.edit(file.groupLine() + 5, 7, "5.0");
    file.save();
    ASSERT_EQ(ReadUnstructure(), UnstrucRead);
    EXPECT_EQ(DischargeGroups[1].discharge, 2500.0);
    EXPECT_EQ(DischargeGroups[1].zeroGradient, 1);
    EXPECT_EQ(DischargeGroups[1].type, 1);
    EXPECT_EQ(DischargeGroups[1].topLevel, 10) << "a top level above znumber stays";
    EXPECT_EQ(DischargeGroups[2].topLevel, znumber) << "F 276 raises a low top level to znumber";
    EXPECT_EQ(DischargeGroups[3].topLevel, znumber);
    EXPECT_TRUE(logHas(dir, "Warning, low value on TO integer in dialog box for discharge group 3\n"
                            "Advice: if you are not sure what you are doing: increase number to at least 6 \n"));
    // Group 2 has the lower level but carries no discharge, so the advice is given for group 3
    // alone.
    EXPECT_FALSE(logHas(dir, "discharge group 2\n"));
}

// ---------------------------------------------------------------------------
// A case that reads its grid through the run sequence.

TEST(UnstrucCase, ReadsTheGridOfAnEarlierRunAndGoesOnToTheWaterFlow) {
    CaseDir dir;
    const fs::path example = fs::path(FLOXA3_SOURCE_DIR) / "tests" / "cases" / "grid_channel";
    // The example is copied so that the runs change and delete files in the case directory and not
    // in the source tree.
    for (const auto& entry : fs::directory_iterator(example))
        fs::copy_file(entry.path(), dir.path() / entry.path().filename());
    std::string control = dir.read("control");
    const std::size_t letters = control.find("F 2 YM");
    // Needed before the replace, which throws when its position lies past the end of the string.
    ASSERT_NE(letters, std::string::npos);
    dir.write("control", control.replace(letters, 6, "F 2 YH"));
    // Each run is a process of its own, so the second can take the grid only from the files the
    // first one left.
    ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(dir.exists("unstruc"));

    fs::remove("koosurf");  // the grid now comes from "unstruc" alone
    // replace() changed the string in place, so the same position now holds the six characters "F
    // 2 YH", and these are swapped for the letters that read the grid and start the water flow.
    dir.write("control", control.replace(letters, 6, "F 2 UWM"));
    run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    // The grid is read, and the water-flow driver starts on it.
    const std::string log = dir.read("zidido");
    EXPECT_EQ(log.find("Error reading"), std::string::npos) << log;
    EXPECT_EQ(run.output.find("Error reading unstruc file"), std::string::npos) << run.output;
    EXPECT_NE(log.find("Relaxation:"), std::string::npos) << log;
}

}  // namespace
