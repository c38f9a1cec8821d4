// The result file in its text and binary forms and the bed restart file
// "bedres": their lines, number formats and layer order, and the C decimal
// point under a comma-decimal locale.
#include <gtest/gtest.h>

#include <sstream>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/result_case.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int HeaderLines = 6;  // title, iteration, residuals, roughness, counts, column header

TEST(ResultFile, TextFormHoldsTheHeaderAndOneRecordPerFineGridCellAndFace) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    F16 = 0.05;
    // A grid with appended cells and faces writes its fine grid only.
    saveFineGridCounts();
    // Both counts are set below those of the grid in memory, so a writer that used NoCells or
    // NoSurfaces would give too many lines and a different "U" line.
    NoCellsWritten = NoCells - 9;
    NoSurfacesWritten = NoSurfaces - 5;
    Cxvel[1] = 1.5;
    Cyvel[1] = -0.000123456789;
    Czvel[1] = 0.0;
    Ckinen[1] = 1e-3;
    Cepsilon[1] = 12345.678;
    Pres[1] = -9810.5;
    Fflux[1] = 2.0;
    Fflux[NoSurfacesWritten] = -0.5;

    ASSERT_EQ(writeResult(), OutputWritten);
    const Lines lines = dir.lines("result.end");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(HeaderLines + NoCellsWritten + NoSurfacesWritten));
    EXPECT_EQ(lines[0], " 3600.500000 seconds");
    EXPECT_EQ(lines[1], "Results, iter = 417");
    EXPECT_EQ(lines[2], "Residuals: 0.001000 0.002000 0.003000 0.004000 0.005000 0.006000");
    EXPECT_EQ(lines[3], "Roughness : 0.050000");
    EXPECT_EQ(lines[4], "U " + std::to_string(NoPoints) + " " + std::to_string(NoCellsWritten) + " " +
                            std::to_string(NoSurfacesWritten) + " 2 0 0");
    EXPECT_EQ(lines[5], " i     u     v     w     k    e     p");
    // Seventeen significant digits: each value reads back as the same double.
    EXPECT_EQ(lines[6], "C 1 1.5000000000000000e+00 -1.2345678900000000e-04 0.0000000000000000e+00 "
                        "1.0000000000000000e-03 1.2345678000000000e+04 -9.8105000000000000e+03");
    EXPECT_EQ(lines[HeaderLines + NoCellsWritten], "F 1 2.0000000000000000e+00");
    EXPECT_EQ(lines.back(), "F " + std::to_string(NoSurfacesWritten) + " -5.0000000000000000e-01");
    // Each record is parsed again and compared exactly with the arrays. Comparing whole vectors
    // also fails a record with too few or too many values. substr(2) skips the letter and the
    // space after it.
    for (std::size_t n = HeaderLines; n < lines.size(); ++n) {
        std::istringstream record(lines[n].substr(2));
        int c = 0;
        record >> c;
        std::vector<double> values;
        for (double v; record >> v;) values.push_back(v);
        const std::vector<double> held =
            lines[n][0] == 'C' ? std::vector<double>{Cxvel[c], Cyvel[c], Czvel[c], Ckinen[c], Cepsilon[c], Pres[c]}
                               : std::vector<double>{Fflux[c]};
        ASSERT_EQ(values, held) << lines[n];
    }
    // The reader finds the records by their capitals: none stands elsewhere.
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Header lines are searched from their first character, records from their second, which
        // leaves out their own leading letter. Only the counts line, index 4, may match, and there
        // the "U" must stand at position 0.
        const std::size_t from = n < HeaderLines ? 0 : 1;
        EXPECT_EQ(lines[n].find_first_of("CUF", from), n == 4 ? 0 : std::string::npos) << lines[n];
    }
}

TEST(ResultFile, AGridWithoutSavedCountsWritesAllItsCellsAndFaces) {
    CaseDir dir;
    auto grid = makeGeneratedResultGrid();
    // The generator saved the counts of the whole grid it made; a grid that
    // was not generated in this run (read from a grid file) has none.
    ASSERT_EQ(NoCellsWritten, NoCells);
    ASSERT_EQ(NoSurfacesWritten, NoSurfaces);
    // Zero counts stand for a grid with no saved ones, and the writer must then fall back to
    // NoCells and NoSurfaces. The two assertions above show that the counts were filled before, so
    // the change comes from clearing them.
    NoCellsWritten = NoSurfacesWritten = NoBlocksWritten = 0;
    writeResult();
    const Lines lines = dir.lines("result.end");
    EXPECT_EQ(lines[4], "U " + std::to_string(NoPoints) + " " + std::to_string(NoCells) + " " +
                            std::to_string(NoSurfaces) + " 2 0 0");
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(HeaderLines + NoCells + NoSurfaces));
}

TEST(ResultFile, BinaryFormHoldsEveryCellValueAndFluxOfTheGridInMemory) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    saveFineGridCounts();
    NoCellsWritten = 3;  // the binary form ignores the saved counts
    F48 = 15;
    writeResult();
    const std::string bytes = dir.read("resultb");
    // The arrays are written from element 0, although cells and faces are numbered from 1, so each
    // array in the file is one value longer than its count.
    const std::size_t cells = NoCells + 1, faces = NoSurfaces + 1;
    ASSERT_EQ(bytes.size(), sizeof(double) * (6 * cells + faces));
    std::vector<double> values(6 * cells + faces);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    // The file has no header or separators. The six cell arrays follow each other in this order
    // and the fluxes come last, so value c of array a is at a * cells + c.
    const double* arrays[] = {Cxvel, Cyvel, Czvel, Ckinen, Cepsilon, Pres};
    for (std::size_t a = 0; a < 6; ++a)
        for (std::size_t c = 0; c < cells; ++c) ASSERT_EQ(values[a * cells + c], arrays[a][c]) << a << " " << c;
    for (std::size_t f = 0; f < faces; ++f) ASSERT_EQ(values[6 * cells + f], Fflux[f]);
}

// ---- Bed restart file ----------------------------------------------------------

int pointLines() {
    // A block with the cells ifirst to ilast has the grid lines ifirst - 1 to ilast, one more than
    // its cells, hence the + 2. Block 1 gives 5 * 4 = 20 points and block 2 the other 12.
    int n = 0;
    for (int b = 1; b <= NoBlocks; ++b)
        n += (Blocks[b].ilast - Blocks[b].ifirst + 2) * (Blocks[b].jlast - Blocks[b].jfirst + 2);
    return n;
}

TEST(BedresFile, HoldsTheSizesAPointLinePerGridPointAndABedCellLineEach) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    // This shows up as the third number on the line of point (2, 2). That line has index 7: two
    // size lines, the four points of i = 1 and then (2, 1) stand before it.
    zval[2][2][0] = 123;
    ASSERT_EQ(writeBedres(), OutputWritten);
    const Lines lines = dir.lines("bedres.t");
    ASSERT_EQ(pointLines(), 32);
    ASSERT_EQ(lines.size(), 2u + 32 + NoBedCells);
    EXPECT_EQ(lines[0], "Results from FLOXA 2, iter = 417");
    EXPECT_EQ(lines[1], "K " + std::to_string(G1) + " " + std::to_string(G1_2) + " 4 1 18    3.00000000000000044 " +
                            std::to_string(NoCells));
    // Block 1 from point (1, 1), i outer and j inner.
    EXPECT_EQ(lines[2], "1 1    0.0    10.00000000000000    13.00000000000000 8.509000 -0.001877");
    EXPECT_EQ(lines[7].substr(0, 11), "2 2  123.0 ");
    // Block 2 follows block 1 (its points from line 5 in j).
    EXPECT_EQ(lines[2 + 20].substr(0, 4), "1 5 ");
    // Two layers: layer 1, then layer 0, each the thickness and the fraction.
    EXPECT_EQ(lines[2 + 32], "1 " + std::to_string(Bcell[1]) + " 0.051000 0.010100 0.002000 0.201000 0.135001 0.101000 0.125001 ");
    EXPECT_EQ(lines.back().substr(0, 3), "18 ");
}

// Reallocates the layer stacks for `layers` bed layers and fills them.
void useBedLayers(int layers) {
    // F134 must be set before the allocation, which takes the number of layers from it, and the
    // fill comes last because it has to reach the new array. Layers and sizes are both indexed
    // from 0 up to their count, hence the + 1 on each.
    F134 = layers;
    double bytes = 0;
    BSedDistrib = nullptr;
    ASSERT_TRUE(allocateArray(LayeredArray<double>(F134 + 1, F79_2 + 1, bedColumnCapacity()), BSedDistrib, bytes));
    fillAnalyticState();
}

std::vector<double> layerValues(const std::string& line) {
    std::vector<double> values;
    int number = 0, bottom = 0;
    double a, b, c;
    // %n stores how many characters have been read and does not add to the result of sscanf. The
    // first call uses it to step over the five leading numbers, the loop to move on value by value
    // until no number is left, so the count of layer values is found and not assumed.
    int used = 0;
    std::sscanf(line.c_str(), "%d %d %lf %lf %lf %n", &number, &bottom, &a, &b, &c, &used);
    double v;
    for (int n = 0; std::sscanf(line.c_str() + used, "%lf%n", &v, &n) == 1; used += n) values.push_back(v);
    return values;
}

// order lists the layers as they are expected from left to right on a bed cell line. A layer left
// out of it must be missing from the line too, as the number of values is compared.
struct LayerCase {
    const char* name;
    int layers;
    int mode;  // F 37
    std::vector<int> order;
};
void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }
class BedresLayers : public testing::TestWithParam<LayerCase> {};

TEST_P(BedresLayers, StandOnEachBedCellLineInTheirOrder) {
    CaseDir dir;
    auto grid = makeResultGrid();
    useBedLayers(GetParam().layers);
    FlagTSC = GetParam().mode;
    writeBedres();
    const Lines lines = dir.lines("bedres.t");
    for (int b = 1; b <= NoBedCells; ++b) {
        std::vector<double> expected;
        for (int layer : GetParam().order)
            for (int s = 0; s <= F79_2; ++s) expected.push_back(analyticLayer(layer, s, b));
        const std::vector<double> values = layerValues(lines[1 + 32 + b]);
        ASSERT_EQ(values.size(), expected.size());
        // The layers are printed with six decimals, so a value can be off by half a unit in the
        // sixth, 5e-7.
        for (std::size_t v = 0; v < values.size(); ++v) EXPECT_NEAR(values[v], expected[v], 5e-7);
    }
}

// With FlagTSC at 3 all layers are expected, from the highest number down to 0. With 1 only layers
// 1 and 0 are, even when there are four. With two layers the modes 0 and 3 give the same order.
INSTANTIATE_TEST_SUITE_P(Output, BedresLayers,
                         testing::Values(LayerCase{"TwoLayers", 2, 0, {1, 0}},
                                         LayerCase{"FourLayersMultiLayerModel", 4, 3, {3, 2, 1, 0}},
                                         LayerCase{"FourLayersWithoutTheMultiLayerModel", 4, 1, {1, 0}},
                                         LayerCase{"TwoLayersMultiLayerModel", 2, 3, {1, 0}}),
                         [](const testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

// ---- Locale ----------------------------------------------------------------------

TEST(ResultFiles, UseTheDecimalPointUnderACommaDecimalLocale) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no de_DE locale on this machine";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Confirms that the C library really formats with a comma here. Otherwise the test would pass
    // without having tried anything.
    ASSERT_STREQ(probe, "1,5");
    writeOutputFiles();
    const std::string result = dir.read("result.end"), bedres = dir.read("bedres.t");
    // The locale belongs to the whole process, so it is put back once the files are written and
    // read, before their contents are checked.
    std::setlocale(LC_ALL, "C");
    // The only commas are those of the header texts.
    const std::regex decimalComma("[0-9],[0-9]");
    EXPECT_FALSE(std::regex_search(result, decimalComma));
    EXPECT_FALSE(std::regex_search(bedres, decimalComma));
    EXPECT_EQ(result.rfind(" 3600.500000 seconds\n", 0), 0u);
    EXPECT_EQ(dir.lines("bedres.t")[2], "1 1    0.0    10.00000000000000    13.00000000000000 8.509000 -0.001877");
}

}  // namespace
