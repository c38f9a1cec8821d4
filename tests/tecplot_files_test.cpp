// What both Tecplot writers share: the file names with numbering and the
// process number, files that cannot be created, values that are not finite,
// repeated variable names, and the decimal point under a comma locale.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/lost_output.h"
#include "tests/support/output_items.h"
#include "tests/support/control_case.h"
#include "tests/support/tecplot_reader.h"

namespace {


// The files of the case directory whose names start with "tec".
std::vector<std::string> tecplotFiles(const CaseDir& dir) {
    // The path of a file is split off and only the bare name is kept, so the lists below can be
    // compared with plain names, wherever the case directory lies.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test. Other files of the case, such as the log, drop out.
        if (name.rfind("tec", 0) == 0) names.push_back(name);
    }
    // A directory iterator gives its entries in no particular order, so the names are sorted
    // before anyone compares them.
    std::sort(names.begin(), names.end());
    return names;
}

// One row of the naming table: the settings P 10, P 15 and F 308, the block to write, what already
// lies in the directory and the one new name that must appear.
struct NameCase {
    const char* name;
    int p10, p15, f308;
    int block;  // -1: the 3-D file
    const char* existing;  // a file already there, or ""
    const char* expected;
};

// GoogleTest finds this overload through the namespace of NameCase, so it has to stay beside the
// struct. Failures then show the row's name instead of its raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class TecplotFileNames : public testing::TestWithParam<NameCase> {};

}  // namespace

// The whole set of matching names is compared, not just the presence of one. A stray second file
// fails the test, and so does a file already there that disappears.
TEST_P(TecplotFileNames, FollowTheNumberingAndTheProcessNumber) {
    const NameCase& c = GetParam();
    CaseDir dir;
    BoxGrid grid;
    P10 = c.p10;
    P15 = c.p15;
    F308 = c.f308;
    // Occupying the first number forces the writer on to the next: with tec2_00000.dat taken, the
    // new file has to be tec2_00001.dat.
    if (*c.existing) dir.write(c.existing, "taken\n");
    ASSERT_EQ(c.block < 0 ? writeTecplot3D(1) : writeTecplot2D(1, c.block), OutputWritten);
    std::vector<std::string> expected = {c.expected};
    if (*c.existing) expected.push_back(c.existing);
    // The file already there may sort before or after the new one, and tecplotFiles returns sorted
    // names, so both lists need the same order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tecplotFiles(dir), expected);
}

// With F 308 = 2 the process number shows in the fixed names and in the numbered plan name for
// block 0. The numbered per-block name and the numbered 3-D name are expected without it.
INSTANTIATE_TEST_SUITE_P(
    Tecplot, TecplotFileNames,
    testing::Values(NameCase{"Plan", 0, 0, 0, 0, "", "tecplot2.dat"},
                    NameCase{"PlanPerBlockUnnumbered", 0, 0, 0, 3, "", "tecplot2.dat"},
                    NameCase{"PlanProcess", 0, 0, 2, 0, "", "tecplot2.mpi2.dat"},
                    NameCase{"PlanPerBlockProcess", 0, 0, 2, 1, "", "tecplot2.mpi2.dat"},
                    NameCase{"PlanP10", 1, 0, 0, 0, "", "tec2_00000.dat"},
                    NameCase{"PlanP15NextNumber", 0, 1, 0, 0, "tec2_00000.dat", "tec2_00001.dat"},
                    NameCase{"PlanNumberedProcess", 1, 0, 2, 0, "", "tec2.mpi2.00000.dat"},
                    NameCase{"PlanNumberedPerBlock", 1, 0, 2, 3, "", "tec2_n3_00000.dat"},
                    NameCase{"ThreeD", 0, 0, 0, -1, "", "tecplfe.dat"},
                    NameCase{"ThreeDProcess", 0, 0, 2, -1, "", "tecplfe.mpi2.dat"},
                    NameCase{"ThreeDP10", 1, 0, 0, -1, "", "tec3_00000.dat"},
                    NameCase{"ThreeDP15ProcessNextNumber", 0, 1, 2, -1, "tec3_00000.dat", "tec3_00001.dat"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// The dispatcher's per-block plan files (F 48 = 18): numbered, each file holds
// the block its name gives; without numbering they share "tecplot2.dat",
// which holds one zone per block, in block order. Blocks of 4 x 3, 3 x 2 and
// 2 x 2 columns, each with its ring of points.
TEST(TecplotFiles, PerBlockFilesHoldTheirBlocks) {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{4, 3}, BoxBlockShape{3, 2}, BoxBlockShape{2, 2}};
    // Each count is the block's columns plus one ring point at either end: 4 x 3 columns give I =
    // 4 + 2 = 6 and J = 3 + 2 = 5.
    const std::vector<std::string> zones = {"ZONE I=6,J=5,F=POINT", "ZONE I=5,J=4,F=POINT", "ZONE I=4,J=4,F=POINT"};
    const std::vector<int> points = {30, 20, 16};
    for (int p10 : {0, 1}) {
        SCOPED_TRACE("P 10 = " + std::to_string(p10));
        // Each pass gets its own directory, so the shared file of the unnumbered pass cannot turn
        // up in the listing of the numbered one.
        CaseDir dir;
        BoxGrid grid(shape);
        OutputFlags[0] = OutputFlags[1] = 0;
        F48 = 18;
        P10 = p10;
        writeOutputFiles();
        const std::vector<std::string> expected =
            p10 ? std::vector<std::string>{"tec2_n1_00000.dat", "tec2_n2_00000.dat", "tec2_n3_00000.dat"}
                : std::vector<std::string>{"tecplot2.dat"};
        // This has to stop the test on a mismatch, because the loop below opens the files by their
        // expected names.
        ASSERT_EQ(tecplotFiles(dir), expected);
        // The zones of each file and the y of their first point: the first
        // grid line of the block.
        for (std::size_t n = 0; n < expected.size(); ++n) {
            const std::vector<std::string> lines = dir.lines(expected[n]);
            std::vector<std::string> found;
            std::vector<double> firstY;
            for (std::size_t k = 0; k < lines.size(); ++k)
                if (lines[k].rfind("ZONE", 0) == 0) {
                    found.push_back(lines[k]);
                    double x = 0, y = 0;
                    // The zone line is followed by the solution time, so the first point stands
                    // two lines below it. The bound is checked before that line is read.
                    ASSERT_LT(k + 2, lines.size());
                    ASSERT_EQ(std::sscanf(lines[k + 2].c_str(), "%lf %lf", &x, &y), 2);
                    firstY.push_back(y);
                }
            // A numbered file holds one zone, the one at its own position in the list, while the
            // shared file holds all three from the start. For the third numbered file first is 2
            // and count is 1, which leads to Blocks[3] below.
            const std::size_t first = p10 ? n : 0, count = p10 ? 1 : zones.size();
            ASSERT_EQ(found.size(), count) << expected[n];
            for (std::size_t z = 0; z < count; ++z) {
                // Blocks counts from 1 and the zone list from 0, hence the added 1.
                const GridBlock& b = Blocks[static_cast<int>(first + z) + 1];
                EXPECT_EQ(found[z], zones[first + z]) << expected[n];
                EXPECT_DOUBLE_EQ(firstY[z], yval[b.ifirst - 1][b.jfirst - 1]) << expected[n] << " zone " << z;
            }
            if (!p10) {
                EXPECT_EQ(readTecplot(dir.path() / expected[n]).zones.size(), 3u);
            }
        }
    }
}

TEST(TecplotFiles, AFixedNameThatCannotBeCreatedIsReportedAsLost) {
    CaseDir dir;
    BoxGrid grid;
    // A directory under the file's name makes opening it for writing fail even for root, which
    // removing write permission would not do.
    ASSERT_EQ(mkdir("tecplot2.dat", 0755), 0);
    ASSERT_EQ(mkdir("tecplfe.dat", 0755), 0);
    EXPECT_TRUE(reportedAsLost(dir, "tecplot2.dat", [] { EXPECT_EQ(writeTecplot2D(1, 0), OutputFailed); }));
    EXPECT_TRUE(reportedAsLost(dir, "tecplfe.dat", [] { EXPECT_EQ(writeTecplot3D(1), OutputFailed); }));
}

TEST(TecplotFiles, ANumberedFileThatCannotBeCreatedIsLoggedAndReportedAsFailed) {
    CaseDir dir;
    BoxGrid grid;
    P10 = 1;
    // The first free names lead into a directory that does not exist.
    ASSERT_EQ(symlink("no-such-directory/plan", "tec2_00000.dat"), 0);
    // A link without a target looks absent to a check that follows it, yet creating a file through
    // it fails because the target's directory is missing.
    ASSERT_EQ(symlink("no-such-directory/fe", "tec3_00000.dat"), 0);
    EXPECT_TRUE(reportedAsLost(dir, "tec2_00000.dat", [] { EXPECT_EQ(writeTecplot2D(1, 0), OutputFailed); }));
    EXPECT_TRUE(reportedAsLost(dir, "tec3_00000.dat", [] { EXPECT_EQ(writeTecplot3D(1), OutputFailed); }));
}

// Several letters are declared as "Error": each repeat gets a suffix, so that
// a reader keeps one array per item. A value that is not finite is written
// as 0, with one warning line per file.
TEST(TecplotFiles, RepeatedNamesGetASuffixAndValuesThatAreNotFiniteAreWrittenAsZero) {
    CaseDir dir;
    BoxGrid grid;
    // Every cell starts with a finite k, so the bad values are just the two set next.
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0.01;
    // One cell gets both kinds of bad value, a NaN velocity and an infinite k, and still only one
    // warning per file may follow.
    Cxvel[grid.bottomCell(3, 3)] = std::nan("");
    Ckinen[grid.bottomCell(3, 3)] = HUGE_VAL;
    // G, J and M are the letters named "Error". The suffix counts the repeats, not the columns: k
    // stands between G and J, yet J becomes "Error 2" and M "Error 3".
    setOutputItems({{1, 0, 0, 'G'}, {1, 0, 0, 'k'}, {1, 0, 0, 'J'}, {1, 0, 0, 'M'}});
    ASSERT_EQ(writeTecplot2D(1, 0), OutputWritten);
    ASSERT_EQ(writeTecplot3D(1), OutputWritten);
    EXPECT_EQ(dir.lines("tecplot2.dat")[1],
              "VARIABLES=\"X1\",\"X2\",\"X3\",\"Ux\",\"Uy\",\"Error\",\"Turbulent k 1 \",\"Error 2\",\"Error 3\"");
    EXPECT_EQ(dir.lines("tecplfe.dat")[1],
              "VARIABLES=\"X1\",\"X2\",\"X3\",\"Ux\",\"Uy\",\"No\",\"Error\",\"Turbulent k 1 \",\"Error 2\",\"Error 3\"");
    const std::string log = dir.read("zidido");
    for (const char* file : {"tecplot2.dat", "tecplfe.dat"}) {
        SCOPED_TRACE(file);
        const std::string text = dir.read(file);
        EXPECT_EQ(text.find("nan"), std::string::npos);
        EXPECT_EQ(text.find("inf"), std::string::npos);
        // The warning names its file, so the lines of both writers can be counted apart in the one
        // log.
        const std::string warning = "of '" + std::string(file) + "' were not finite numbers";
        std::size_t count = 0;
        for (std::size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1)) ++count;
        EXPECT_EQ(count, 1u) << log;
        const TecplotRead read = readTecplot(dir.path() / file);
        ASSERT_TRUE(read.ok) << read.failure;
        ASSERT_EQ(read.zones.size(), 1u);
        for (const char* name : {"Error", "Error 2", "Error 3", "Turbulent k 1 "})
            EXPECT_EQ(read.zones[0].arrays.count(name), 1u) << name;
        for (const auto& [name, values] : read.zones[0].arrays)
            for (double v : values) ASSERT_TRUE(std::isfinite(v)) << name;
    }
}

TEST(TecplotFiles, UseTheDecimalPointUnderACommaDecimalLocale) {
    CaseDir dir;
    BoxGridShape shape;
    // The spacing and the slope give coordinates with decimals; whole numbers would show less of a
    // wrong separator.
    shape.dx = 1.25;
    shape.bedSlopeX = 0.1;
    BoxGrid grid(shape);
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.5 + 0.01 * c;
    setOutputItems({{1, 0, 0, 'V'}, {0, 0, 0, 'z'}});
    setStimet(3600.5);
    // The spelling of the locale name differs between systems. A failed call returns null and
    // leaves the locale as it was, so the second spelling can still be tried.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no de_DE locale on this machine";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // This proves that the locale really prints a comma; without it the checks below could pass
    // with nothing tested.
    ASSERT_STREQ(probe, "1,5");
    ASSERT_EQ(writeTecplot2D(1, 0), OutputWritten);
    ASSERT_EQ(writeTecplot3D(1), OutputWritten);
    // The locale holds for the whole process, so it is set back before the files are parsed and
    // before later tests run.
    std::setlocale(LC_ALL, "C");
    // Only a comma between two digits counts. The commas of the header do not match: in "I=6,J=5"
    // a letter follows, and between variable names there are quotes.
    const std::regex decimalComma("[0-9],[0-9]");
    EXPECT_EQ(dir.lines("tecplot2.dat")[3], "SOLUTIONTIME=3600.500000");
    EXPECT_NE(dir.lines("tecplfe.dat")[0].find(" 3600.500000 sec. "), std::string::npos);
    for (const char* file : {"tecplot2.dat", "tecplfe.dat"}) {
        EXPECT_FALSE(std::regex_search(dir.read(file), decimalComma)) << file;
        const TecplotRead read = readTecplot(dir.path() / file);
        ASSERT_TRUE(read.ok) << read.failure;
        ASSERT_EQ(read.zones.size(), 1u);
        // The plan holds 6 x 5 = 30 points, ring included, and the 3-D file one for each grid
        // point. A number split at a comma could upset the reading of these points.
        EXPECT_EQ(read.zones[0].points, std::string(file) == "tecplot2.dat" ? 30 : NoPoints) << file;
    }
}
