// The concentration restart files "compres", "con2res" and "fracres": written
// from a box grid with a sediment bed, read back into a fresh engine state,
// the three layouts of "fracres", the names the writers take, and the files
// the reader refuses without changing anything.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/setup/case_files.h"
#include "engine/setup/run/concentration_restart_step.h"
#include "engine/setup/run/engine_start.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/job_recorder.h"
#include "tests/support/lost_output.h"
#include "tests/support/sediment_bed.h"

namespace {

namespace fs = std::filesystem;

// Two blocks, so that the block loop and the point lines before a block's
// first column are exercised; two sizes.
SedimentBedShape twoBlockBed(int layers) {
    // The two blocks differ in size, 4 by 3 and 3 by 2 columns, so a loop that takes one block's
    // extent for the other ends up with wrong line counts or columns.
    SedimentBedShape shape;
    shape.grid.blocks = {BoxBlockShape{4, 3}, BoxBlockShape{3, 2}};
    shape.diameters = {0.002, 0.0005};
    shape.fallVelocities = {0.1, 0.02};
    shape.fractions = {0.5, 0.5};
    shape.layers = layers;
    return shape;
}

// Matches a part of the log text, so other lines in the log do not disturb the check; tests that
// need the exact log compare it whole instead.
bool logHas(const CaseDir& dir, const std::string& text) { return dir.read("zidido").find(text) != std::string::npos; }

// Sets the component count in F50 together with the array it describes, because the writer goes by
// F50. Component rows count from 0, while the rows of Cconc keep 0 for the sum and start the sizes
// at 1.
void makeComponents(int count) {
    F50 = count;
    double bytes = 0;
    Ccomp = nullptr;
    ASSERT_TRUE(allocateArray(UnstructuredArray2D<double>(count, MaxCeller), Ccomp, bytes));
}

// A distinct value per row and cell, spread over several decades.
double fieldValue(int row, int c) { return (1.0 + row * 0.318309886 + c * 0.0271828) * std::pow(10.0, (c % 5) - 6); }

// "%e" keeps 7 significant digits.
void expectSevenDigits(double actual, double expected, const std::string& where) {
    // The tolerance is relative because the fields span several decades. Half a unit in the sixth
    // decimal of the mantissa is at most 5e-7 of the value: row 1, cell 1 is 1.345492686e-5,
    // printed as 1.345493e-05, off by 3.1e-12 where 6.7e-12 is allowed.
    EXPECT_NEAR(actual, expected, 5e-7 * std::fabs(expected)) << where;
}

// Splits on runs of white space, so leading blanks and column widths in the files do not change
// the count.
std::vector<std::string> tokens(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> t;
    for (std::string s; in >> s;) t.push_back(s);
    return t;
}

// Ends each line with a newline, the last one too.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// ---- con2res and compres ----------------------------------------------------

class Con2resRoundTrip : public testing::TestWithParam<bool> {};

TEST_P(Con2resRoundTrip, EveryConcentrationComesBackAndRowZeroIsTheSum) {
    // The transient run also tries the comma locale. setlocale returns null where that locale is
    // not installed, and the run then goes on in the C locale.
    const bool transient = GetParam();
    CaseDir dir;
    // One run in a comma-decimal locale: the files stay in the C locale.
    const bool comma = transient && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    {
        // This bed goes out of scope before the fresh one is built, so that the values checked
        // below have to come from the file.
        SedimentBed bed(twoBlockBed(2));
        FlagTSC = 2;
        // Row 0 is given a false sum on purpose. The check at the end wants size 1 plus size 2, so
        // a row 0 carried through the file unchanged would fail.
        for (int s = 0; s <= 2; ++s)
            for (int c = 1; c <= NoCells; ++c) Cconc[s][c] = s == 0 ? -99.0 : fieldValue(s, c);
        ASSERT_EQ(writeCon2res(), 0);
        EXPECT_EQ(statusText(), "have written 'con2res' file ");
    }
    // The writer adds ".new" to the name and the reader opens the plain one, so a restart needs
    // this rename.
    fs::rename("con2res.new", "con2res");
    SedimentBed fresh(twoBlockBed(2));
    FlagTSC = 2;
    F306 = 1;  // concentrations only
    // Stands for a steady run, which has no old concentrations: the read has to succeed with this
    // pointer null. It must come after the fresh bed, or the set-up could fill it again.
    if (!transient) Cconc_old = nullptr;
    ASSERT_EQ(readConcRestart(), ConcRestartRead);
    if (comma) std::setlocale(LC_ALL, "C");
    EXPECT_EQ(statusText(), "have read 'con2res' file ");
    for (int c = 1; c <= NoCells; ++c) {
        // Both sizes are positive, so the rounding errors of the two printed values together still
        // stay within the relative tolerance of their sum.
        const double sum = fieldValue(1, c) + fieldValue(2, c);
        expectSevenDigits(Cconc[0][c], sum, "row 0, cell " + std::to_string(c));
        for (int s = 1; s <= 2; ++s) {
            const std::string where = "size " + std::to_string(s) + ", cell " + std::to_string(c);
            expectSevenDigits(Cconc[s][c], fieldValue(s, c), where);
            // The old and the new value come from the same number in the file, so they must be
            // equal to the last bit and not just to seven digits.
            if (transient) {
                EXPECT_EQ(Cconc_old[s][c], Cconc[s][c]) << where;
            }
        }
    }
    // F 306 = 1 stops the reading before "fracres", so its flag stays down although the result is
    // ConcRestartRead.
    EXPECT_EQ(FracresRead, 0);
}

INSTANTIATE_TEST_SUITE_P(TransientAndSteady, Con2resRoundTrip, testing::Bool());

TEST(CompresFile, ComponentsComeBackAndNoComponentsMeansNoFile) {
    CaseDir dir;
    {
        // Without components the writer returns -1, which differs from the 1 of a failed write,
        // and leaves no empty file behind.
        SedimentBed bed(twoBlockBed(2));
        F50 = 0;
        EXPECT_EQ(writeCompres(), -1);
        EXPECT_FALSE(dir.exists("compres"));
        makeComponents(3);
        for (int m = 0; m < 3; ++m)
            for (int c = 1; c <= NoCells; ++c) Ccomp[m][c] = fieldValue(m + 1, c);
        // "compres" is written under the name the reader opens, so no rename follows here as it
        // does for "con2res".
        ASSERT_EQ(writeCompres(), 0);
        EXPECT_EQ(statusText(), "have written 'compres' file ");
        // One line per cell and no header, unlike "con2res", whose first line holds the counts.
        EXPECT_EQ(static_cast<int>(dir.lines("compres").size()), NoCells);
    }
    SedimentBed fresh(twoBlockBed(2));
    makeComponents(3);
    FlagTSC = 0;
    F306 = 1;
    ASSERT_EQ(readConcRestart(), ConcRestartRead);
    EXPECT_EQ(statusText(), "have read 'compres' file ");
    for (int m = 0; m < 3; ++m)
        for (int c = 1; c <= NoCells; ++c) expectSevenDigits(Ccomp[m][c], fieldValue(m + 1, c), "cell " + std::to_string(c));
}

// A write that does not reach the disk is a failure, not a written file.
TEST(CompresFile, AFullDiskIsReportedAsAFailure) {
    CaseDir dir;
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    SedimentBed bed(twoBlockBed(2));
    makeComponents(2);
    // The link lets the file open normally, and only the writing fails. With buffered output the
    // error may not show before the flush or the close, so a writer that checks just the open
    // would report success.
    fs::create_symlink("/dev/full", "compres");
    EXPECT_EQ(writeCompres(), 1);
    EXPECT_TRUE(logHas(dir, "Error writing the file 'compres': No space left on device")) << dir.read("zidido");
    EXPECT_NE(statusText(), "have written 'compres' file ");
}

TEST(Con2resFile, CountsThatDoNotFitTheGridEndTheRun) {
    struct Case {
        int cellsOffset, sizes;
    };
    // Each case has one wrong count and one right one, so both have to be compared: first a cell
    // too few, then a size too many.
    for (const Case c : {Case{-1, 2}, Case{0, 3}}) {
        CaseDir dir;
        SedimentBed bed(twoBlockBed(2));
        FlagTSC = 2;
        const int cells = NoCells + c.cellsOffset;
        dir.write("con2res", std::to_string(cells) + " " + std::to_string(c.sizes) + "\n");
        zididoStartFresh();
        // The death test runs the read in a child process, so the exit does not end the test
        // program. The log reaches the parent through the file on disk. The exit code -1 arrives
        // as 255, since only the low eight bits of an exit status are kept.
        EXPECT_EXIT(readConcRestart(), testing::ExitedWithCode(shellExitCode(-1)), "");
        const std::vector<std::string> expected = {
            "Error reading con2res file: it holds " + std::to_string(cells) + " cells and " + std::to_string(c.sizes) +
                " sizes, the grid and control " + std::to_string(NoCells) + " and 2",
        };
        EXPECT_EQ(dir.lines("zidido"), expected);
    }
}

// ---- fracres ------------------------------------------------------------------

// Thicknesses and fractions that " %lf" prints exactly and whose fractions sum
// to 1 in the printed digits.
double thicknessOf(int layer, int b) { return 0.125 * b + layer; }
// Steps of 1/8 are exact both in binary and in the printed decimals, which allows EXPECT_EQ after
// the round trip. Layer 1 of column 3 gets 4/8 = 0.5; in column 7 it wraps to 0, so size 2 holds
// the whole layer. Neighbouring layers differ, so swapped layers show.
double firstFractionOf(int layer, int b) { return ((b + layer) % 8) / 8.0; }

void fillStacks(int layers) {
    for (int b = 1; b <= NoBedCells; ++b)
        for (int layer = 0; layer < layers; ++layer) {
            // In the middle index, 0 is the thickness and 1 and 2 are the fractions of the sizes.
            // Layers count from 0, bed columns from 1.
            BSedDistrib[layer][0][b] = thicknessOf(layer, b);
            BSedDistrib[layer][1][b] = firstFractionOf(layer, b);
            BSedDistrib[layer][2][b] = 1.0 - firstFractionOf(layer, b);
        }
}

// allLayers is the layout the file is expected to have, not a switch handed to the writer, which
// sees only FlagTSC and the number of layers.
struct FracresLayout {
    const char* name;
    int flagTsc, layers;
    bool allLayers;
    bool shuffled;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const FracresLayout& c, std::ostream* os) { *os << c.name; }

class FracresRoundTrip : public testing::TestWithParam<FracresLayout> {};

TEST_P(FracresRoundTrip, EveryBedColumnComesBack) {
    const FracresLayout& layout = GetParam();
    CaseDir dir;
    std::vector<std::string> lines;
    int expectedLines = 0;
    {
        SedimentBed bed(twoBlockBed(layout.layers));
        FlagTSC = layout.flagTsc;
        fillStacks(layout.layers);
        ASSERT_EQ(writeFracres(0), OutputWritten);
        lines = dir.lines("fracres.new");
        // The all-layers layout adds one line before the first column in each direction of a
        // block: 4 by 3 columns give 12 lines, or 5 x 4 = 20 with the added ones.
        const int before = layout.allLayers ? 1 : 0;
        for (int k = 1; k <= NoBlocks; ++k)
            expectedLines += (Blocks[k].ilast - Blocks[k].ifirst + 1 + before) *
                             (Blocks[k].jlast - Blocks[k].jfirst + 1 + before);
    }
    ASSERT_EQ(static_cast<int>(lines.size()), expectedLines);
    // A layer takes three values, its thickness and two fractions. With the two indexes a line has
    // 8 tokens for two layers and 14 for four.
    const int values = (layout.allLayers ? layout.layers : 2) * 3;
    for (const std::string& line : lines) ASSERT_EQ(static_cast<int>(tokens(line).size()), 2 + values) << line;
    if (layout.allLayers) {
        // The point lines before block 1's first column lead the file.
        const std::vector<std::string> first = tokens(lines.front());
        // Column indexes of the bed start at 2, so 1 1 is a point outside it that the reader has
        // to pass over.
        EXPECT_EQ(first[0], "1");
        EXPECT_EQ(first[1], "1");
    }
    // The reader must place each line by its indexes and not by its position in the file, the
    // extra point lines included. The fixed seed makes the order repeatable.
    if (layout.shuffled) std::shuffle(lines.begin(), lines.end(), std::mt19937(56));
    dir.write("fracres", joined(lines));

    // The fresh bed does not get fillStacks, so it starts from the fixture's own thicknesses and
    // fractions.
    SedimentBed fresh(twoBlockBed(layout.layers));
    FlagTSC = layout.flagTsc;
    ASSERT_EQ(readConcRestart(), ConcRestartRead) << dir.read("zidido");
    EXPECT_EQ(FracresRead, 1);
    const int layersKept = layout.allLayers ? layout.layers : 2;
    for (int b = 1; b <= NoBedCells; ++b)
        for (int layer = 0; layer < layersKept; ++layer) {
            const std::string where = "bed column " + std::to_string(b) + ", layer " + std::to_string(layer);
            EXPECT_EQ(BSedDistrib[layer][0][b], thicknessOf(layer, b)) << where;
            EXPECT_EQ(BSedDistrib[layer][1][b], firstFractionOf(layer, b)) << where;
            EXPECT_EQ(BSedDistrib[layer][2][b], 1.0 - firstFractionOf(layer, b)) << where;
        }
}

// FlagTSC 3 alone does not give the all-layers layout: with two layers the lines are those of
// FlagTSC 2. The names become part of the test names and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, FracresRoundTrip,
                         testing::Values(FracresLayout{"TwoLayers", 2, 2, false, false},
                                         FracresLayout{"TwoLayersOfAStack", 3, 2, false, false},
                                         FracresLayout{"AllLayers", 3, 4, true, false},
                                         FracresLayout{"AllLayersShuffled", 3, 4, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// One line per bed column with the same fractions.
std::string fractionsOnlyFile(const std::string& fractions) {
    // Takes the indexes from Bkooi and Bkooj, so the bed must be built before this is called.
    std::string text;
    for (int b = 1; b <= NoBedCells; ++b)
        text += std::to_string(Bkooi[b]) + " " + std::to_string(Bkooj[b]) + " " + fractions + "\n";
    return text;
}

TEST(FracresFractionsOnly, FractionsAreScaledToOneInEveryLayer) {
    CaseDir dir;
    SedimentBed bed(twoBlockBed(4));
    FlagTSC = 3;
    // F 443 = 1 makes the reader take lines that hold only the fractions, with no thickness.
    F443 = 1;
    F1 = 'D';
    // The sum 0.99995 is close enough to 1 to be accepted but not exact, so the scaling shows: 0.5
    // / 0.99995 = 0.500025.
    dir.write("fracres", fractionsOnlyFile("0.5 0.49995"));
    zididoStartFresh();
    ASSERT_EQ(readConcRestart(), ConcRestartRead) << dir.read("zidido");
    for (int b = 1; b <= NoBedCells; ++b)
        for (int layer = 0; layer < 4; ++layer) {
            EXPECT_NEAR(BSedDistrib[layer][1][b], 0.5 / 0.99995, 1e-15);
            EXPECT_NEAR(BSedDistrib[layer][1][b] + BSedDistrib[layer][2][b], 1.0, 1e-15);
            if (layer < 2) {
                EXPECT_EQ(BSedDistrib[layer][0][b], 0.5) << "the thickness is not in the file";
            }
        }
    EXPECT_EQ(dir.read("zidido"),
              "Computed grain size distribution from fracres file: \n"
              "1 0.002000 0.500025\n"
              "2 0.000500 0.499975\n");
}

// With F 37 = 2 the sediment above the fixed bed is split between the two
// layers: the top one takes at most the active-layer thickness.
TEST(FracresFractionsOnly, TwoLayerThicknessesComeFromTheSedimentAboveTheFixedBed) {
    CaseDir dir;
    SedimentBed bed(twoBlockBed(2));
    FlagTSC = 2;
    F443 = 1;
    F106 = 0.8;
    // Bed level 1 + 0.1 i over a fixed bed at 0.5: the mean over the corners
    // of column i gives 0.45 + 0.1 i of sediment.
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            // The corners of column i lie at i - 1 and i, so its mean bed level is 1 + 0.1 (i -
            // 0.5), which is where the 0.45 comes from once the fixed bed is taken off.
            zval[i][j][1] = 1.0 + 0.1 * i;
            koominLevel[3][i][j] = 0.5;
        }
    dir.write("fracres", fractionsOnlyFile("0.25 0.75"));
    ASSERT_EQ(readConcRestart(), ConcRestartRead) << dir.read("zidido");
    for (int b = 1; b <= NoBedCells; ++b) {
        const double h = 0.45 + 0.1 * Bkooi[b];
        // Layer 1 is the active layer on top and layer 0 the store below it. Column i = 4 has 0.85
        // of sediment: 0.8 goes to the top and 0.05 is left below.
        EXPECT_NEAR(BSedDistrib[1][0][b], std::min(0.8, h), 1e-12) << "column " << b;
        EXPECT_NEAR(BSedDistrib[0][0][b], std::max(0.0, h - 0.8), 1e-12) << "column " << b;
    }
    // Columns i = 2..5: the two thin ones fit in the active layer.
    EXPECT_NEAR(BSedDistrib[1][0][bed.bedColumn(2, 2)], 0.65, 1e-12);
    // The literal values check the result apart from the formula used in the loop above.
    EXPECT_NEAR(BSedDistrib[0][0][bed.bedColumn(5, 2)], 0.15, 1e-12);
}

struct SumCase {
    const char* name;
    int flagTsc, layers, f443;
    std::string values;  // of the line of column (2, 2)
    bool passes;
    std::string logged;
    double layer0Size2 = 0;  // as stored when the line passes
};

TEST(FracresFractionSums, OutOfToleranceEndsTheRunWithTheColumnNamed) {
    // The last group of values on a line belongs to layer 0: the 0.6 + 0.5 at the end of the
    // three-layer line is reported as layer 0, and the last 0.4995 is stored there. Lines with
    // thicknesses tolerate 0.9995 and keep the fractions unscaled, while fractions-only lines are
    // stricter and refuse 0.9998.
    const SumCase cases[] = {
        {"two layers 0.9995", 2, 2, 0, "0.1 0.5 0.5 0.2 0.5 0.4995", true, "", 0.4995},
        {"two layers 0.9985", 2, 2, 0, "0.1 0.5 0.5 0.2 0.5 0.4985", false,
         "Error in fracres, i=2,j=2, sum of fractions = 0.998500\n"},
        {"two layers unscaled 0.99995", 2, 2, 0, "0.1 0.5 0.49995 0.2 0.5 0.49995", true, "", 0.49995},
        {"all layers", 3, 3, 0, "0.1 0.5 0.5 0.2 0.5 0.5 0.3 0.6 0.5", false,
         "Error in fracres, i=2,j=2, layer 0, sum of fractions = 1.100000\n"},
        {"fractions only 0.9998", 3, 2, 1, "0.5 0.4998", false,
         "Error in fracres, i=2,j=2, sum of fractions = 0.999800\n"},
    };
    for (const SumCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        SedimentBed bed(twoBlockBed(c.layers));
        FlagTSC = c.flagTsc;
        F443 = c.f443;
        // Only column (2, 2) is in the file. The passing cases show that columns without a line
        // are not an error.
        dir.write("fracres", "2 2 " + c.values + "\n");
        zididoStartFresh();
        if (c.passes) {
            EXPECT_EQ(readConcRestart(), ConcRestartRead);
            EXPECT_EQ(BSedDistrib[0][2][bed.bedColumn(2, 2)], c.layer0Size2);
        } else {
            // A bad sum ends the run with 2, where wrong counts in "con2res" end it with -1.
            EXPECT_EXIT(readConcRestart(), testing::ExitedWithCode(shellExitCode(2)), "");
            EXPECT_EQ(dir.read("zidido"), c.logged);
        }
    }
}

// ---- refused files change nothing ---------------------------------------------

struct RefusedCase {
    // The named file replaces its good version, and the others stay good, so the result can be
    // traced to this one text.
    const char* name;
    const char* file;
    std::string text;
    int result;
    std::string logged;
};

TEST(ConcRestartRefused, ADamagedFileLeavesEveryValueAsItWas) {
    // compres and con2res are read first and must be put back as well.
    auto goodCompres = [] {
        // Two values per line for the two components, both far from the 0.25 set in memory, so a
        // value left behind by a refused read is noticed.
        std::string text;
        for (int c = 1; c <= NoCells; ++c) text += "7.0 8.0\n";
        return text;
    };
    // The header promises NoCells while the number of lines follows the argument, so a smaller
    // argument makes a file that ends too early.
    auto goodCon2res = [](int cells) {
        std::string text = std::to_string(NoCells) + " 2\n";
        for (int c = 1; c <= cells; ++c) text += "0.003 0.001 0.002\n";
        return text;
    };
    // The file with the values of cell `cell` replaced.
    auto withCon2resLine = [](const std::string& text, int cell, const std::string& values) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        lines[cell] = values;
        std::string out;
        for (const std::string& line : lines) out += line + "\n";
        return out;
    };
    // A grid must exist before the cases are put together, because their texts and messages use
    // NoCells and G1. The beds in the loop have the same shape and so the same numbers.
    CaseDir probe;
    SedimentBed sizing(twoBlockBed(2));
    const int cells = NoCells;
    // Comes before each bad line in "fracres". If it were stored as soon as it was read, its
    // thickness 9 would replace the 0.5 checked at the end.
    const std::string validLine = "2 2 9 0.5 0.5 9 0.5 0.5\n";
    // Cutting 6 of the 8 characters of the last "compres" line leaves "7.", so one value can be
    // read and the second is missing. "con2res" loses a whole line, hence the line number one past
    // the cells.
    const RefusedCase cases[] = {
        {"compres cut short", "compres", goodCompres().substr(0, goodCompres().size() - 6), ConcRestartDamaged,
         "Error reading the 'compres' file: the values of a cell are missing on line " + std::to_string(cells)},
        {"con2res cut short", "con2res", goodCon2res(cells - 1), ConcRestartDamaged,
         "Error reading the 'con2res' file: the values of a cell are missing on line " + std::to_string(cells + 1)},
        // Concentrations no water can hold: more sediment than the bed (its
        // solid fraction, F 26 0.5 here), a number too large to be one, and
        // below zero. Each names the first such cell and its line.
        {"con2res above the bed's solid fraction", "con2res", withCon2resLine(goodCon2res(cells), 1, "2.0 1.0 1.0"),
         ConcRestartDamaged,
         "Error reading the 'con2res' file: the concentration of cell 1 (the sum over the sizes), 2, is above the "
         "solid fraction of the bed (F 26) 0.5 on line 2"},
        {"con2res 1e300 in one cell", "con2res", withCon2resLine(goodCon2res(cells), 3, "0.003 1e300 0.002"),
         ConcRestartDamaged,
         "Error reading the 'con2res' file: the concentration of cell 3 (size 1), 1e+300, is above the solid "
         "fraction of the bed (F 26) 0.5 on line 4"},
        {"con2res below zero", "con2res", withCon2resLine(goodCon2res(cells), 2, "0.003 0.001 -0.002"),
         ConcRestartDamaged,
         "Error reading the 'con2res' file: the concentration of cell 2 (size 2), -0.002, is below zero on line 3"},

        {"fracres column beyond the grid", "fracres", validLine + std::to_string(G1 + 2) + " 2 0.1 0.5 0.5 0.1 0.5 0.5\n",
         ConcRestartBadIndex,
         "Error reading the 'fracres' file: the column i=" + std::to_string(G1 + 2) + ", j=2 lies outside the grid on line 2"},
        {"fracres negative column", "fracres", validLine + "2 -1 0.1 0.5 0.5 0.1 0.5 0.5\n", ConcRestartBadIndex,
         "Error reading the 'fracres' file: the column i=2, j=-1 lies outside the grid on line 2"},
        {"fracres line cut short", "fracres", validLine + "3 2 0.1 0.5 0.5 0.1\n", ConcRestartDamaged,
         "Error reading the 'fracres' file: the values of the column are cut short on line 2"},
        {"fracres garbage line", "fracres", validLine + "three 2\n", ConcRestartDamaged,
         "Error reading the 'fracres' file: the column indexes cannot be read on line 2"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        SedimentBed bed(twoBlockBed(2));
        FlagTSC = 2;
        makeComponents(2);
        for (int c2 = 1; c2 <= NoCells; ++c2) {
            Ccomp[0][c2] = Ccomp[1][c2] = 0.25;
            Cconc[0][c2] = Cconc[1][c2] = Cconc[2][c2] = 0.125;
            Cconc_old[1][c2] = 0.0625;
        }
        // The good files go first so that the damaged one overwrites its own. In the "fracres"
        // cases both concentration files are valid, and what was read from them must still be
        // undone.
        dir.write("compres", goodCompres());
        dir.write("con2res", goodCon2res(cells));
        dir.write(c.file, c.text);
        zididoStartFresh();
        EXPECT_EQ(readConcRestart(), c.result);
        EXPECT_TRUE(logHas(dir, c.logged)) << dir.read("zidido");
        EXPECT_EQ(statusText(), std::string(" Error reading ") + c.file + " file ");
        EXPECT_EQ(FracresRead, 0);
        // The old concentrations are checked as well, since a transient read fills them along with
        // the new ones.
        for (int c2 = 1; c2 <= NoCells; ++c2) {
            ASSERT_EQ(Ccomp[1][c2], 0.25);
            ASSERT_EQ(Cconc[2][c2], 0.125);
            ASSERT_EQ(Cconc_old[1][c2], 0.0625);
        }
        for (int b = 1; b <= NoBedCells; ++b) {
            ASSERT_EQ(BSedDistrib[1][0][b], 0.5);  // the fixture's thickness
            ASSERT_EQ(BSedDistrib[0][1][b], 0.5);
        }
    }
}

TEST(ConcRestartRefused, LetterOEndsTheRunOnARefusedRestartButNotOnAMissingFracres) {
    for (const int result : {ConcRestartBadIndex, ConcRestartDamaged, ConcRestartNoFracres}) {
        CaseDir dir;
        dir.write("control", "F 2 OWJ\n");
        recordJobs();
        // Static so that the lambda can use it without a capture. It is assigned separately
        // because a static initialiser would run only on the first pass.
        static int fakeResult;
        fakeResult = result;
        runJobs().readConcRestart = [] { return fakeResult; };
        initial();
        const bool refused = result != ConcRestartNoFracres;
        EXPECT_EQ(ErrorBreak, refused ? 1 : 0) << result;
        // After a refused restart none of the later letters may start a job, while a missing
        // "fracres" lets them go on.
        EXPECT_EQ(recordedJobs().empty(), refused) << result;
        // The flag is global and would carry over into the next pass and the tests after it.
        ErrorBreak = 0;
    }
}

TEST(ConcRestartRefused, MissingFilesAreReportedAndTheReadingGoesOn) {
    CaseDir dir;
    SedimentBed bed(twoBlockBed(2));
    FlagTSC = 2;
    makeComponents(1);
    // None of the three files exists. The status names "fracres", the last one tried, so the
    // missing "compres" and "con2res" did not stop the reading.
    EXPECT_EQ(readConcRestart(), ConcRestartNoFracres);
    EXPECT_EQ(statusText(), "cannot open file fracres ");
    EXPECT_EQ(FracresRead, 0);
}

// ---- names ----------------------------------------------------------------------

TEST(ConcRestartNames, NumberedAndProcessNames) {
    CaseDir dir;
    SedimentBed bed(twoBlockBed(2));
    FlagTSC = 2;
    makeComponents(1);

    // Empty files are enough to occupy the numbers 00000 and 00001, so the writer must go on to
    // 00002.
    P10 = 1;
    dir.write("fracres_00000.new", "");
    dir.write("fracres_00001.new", "");
    EXPECT_EQ(writeFracres(1), OutputWritten);
    EXPECT_TRUE(dir.exists("fracres_00002.new"));

    // P9 numbers with three digits from 000 and leaves out ".new"; the second write must not
    // overwrite the first.
    P9 = 1;
    EXPECT_EQ(writeCompres(), 0);
    EXPECT_EQ(writeCompres(), 0);
    EXPECT_TRUE(dir.exists("compres.000"));
    EXPECT_TRUE(dir.exists("compres.001"));
    EXPECT_EQ(writeCon2res(), 0);
    EXPECT_TRUE(dir.exists("con2res.000"));

    // The numbering is switched off first so that the next names show the process part alone.
    P9 = 0;
    P10 = 0;
    F308 = 2;
    EXPECT_EQ(writeCon2res(), 0);
    EXPECT_TRUE(dir.exists("con2res.mpi2.new"));
    EXPECT_EQ(writeFracres(1), OutputWritten);
    EXPECT_TRUE(dir.exists("fracres.mpi2.new"));
    // Process part and number together: the number comes after "mpi2", with five digits from
    // 00000.
    P15 = 1;
    EXPECT_EQ(writeFracres(1), OutputWritten);
    EXPECT_TRUE(dir.exists("fracres.mpi2.00000.new"));
}

TEST(ConcRestartNames, AFixedNameThatCannotBeCreatedIsReportedAsLost) {
    CaseDir dir;
    SedimentBed bed(twoBlockBed(2));
    // A directory of that name makes the open fail whatever rights the user has, which a
    // write-protected file would not do for root.
    fs::create_directory("fracres.new");
    EXPECT_TRUE(reportedAsLost(dir, "fracres.new", [] { EXPECT_EQ(writeFracres(0), OutputFailed); }));
    fs::create_directory("con2res.new");
    EXPECT_TRUE(reportedAsLost(dir, "con2res.new", [] { EXPECT_EQ(writeCon2res(), 1); }));
    EXPECT_EQ(statusText(), "cannot open file 'con2res.new' ");
}

}  // namespace
