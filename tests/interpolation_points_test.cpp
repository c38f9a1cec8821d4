// The user's points of "interpol" and the files written at them: the reader
// with its marks and its refusals, levels at a grid point, a vertical profile,
// measured against computed bed change, the discharge per unit width across a
// channel, the vertical section read by VTK, the bed cores of timed points,
// the time-averaged profiles and the tracer share of the top layers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/output/output.h"
#include "engine/sediment/sediment.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/sediment_bed.h"
#include "tests/support/vtk_read.h"

namespace {

std::vector<std::string> fileLines(const CaseDir& dir, const std::string& name) {
    std::vector<std::string> lines;
    std::string text = dir.read(name), line;
    for (char ch : text) {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// A channel of 4 x 8 columns 2 m long and 1 m wide, four 0.5 m cells, on
// which the points of `interpol` are read.
struct PointGrid {
    CaseDir dir;
    BoxGrid grid;
    explicit PointGrid(const std::string& interpol, BoxGridShape shape = {.blocks = {{4, 8}},
                                                                          .cellsPerColumn = 4,
                                                                          .dx = 2.0,
                                                                          .dy = 1.0,
                                                                          .water = 2.0})
        : grid(shape) {
        metric();
        BedMake();
        dir.write("interpol", interpol);
        InterpolCount = -1;
    }
};

}  // namespace

TEST(InterpolFile, RecordsMarksAndRefusals) {
    struct Case {
        const char* what;
        const char* text;
        int count;
        std::vector<int> cut;
        std::vector<int> timed;
        const char* logLine;
    } cases[] = {
        {"two points, a break after the first", "M 10 5 C M 20 5\n", 2, {1, 0}, {0, 0},
         "Have read 2 M/N data sets from the interpol file"},
        {"measured and timed", "N 1 2 0.1\nT 100 3 4\n", 2, {0, 0}, {0, 1}, "Have read 2 M/N data sets"},
        {"a break before any point is ignored", "C M 1 1\n", 1, {0}, {0}, "C record before the first point"},
        {"a record cut short is no point", "M 1 1\nM 2\n", 1, {0}, {0}, "the M record at byte"},
        {"a coordinate not a number is no point", "M 1 1\nM 2 nan\nM 3 3\n", 1, {0}, {0},
         "Error in interpol, line 2: the value nan is not a finite number"},
        {"text between records", "first point M 1 1 second M 2 2\n", 2, {0, 0}, {0, 0}, "Have read 2"},
    };
    for (const Case& k : cases) {
        PointGrid g(k.text);
        readInterpol();
        EXPECT_EQ(InterpolCount, k.count) << k.what;
        for (int p = 0; p < std::min<int>(k.count, k.cut.size()); ++p) {
            EXPECT_EQ(InterpolCut[p], k.cut[p]) << k.what << ", point " << p;
            EXPECT_EQ(InterpolTimed[p], k.timed[p]) << k.what << ", point " << p;
        }
        EXPECT_NE(g.dir.read("zidido").find(k.logLine), std::string::npos) << k.what << "\n" << g.dir.read("zidido");
    }
    {
        PointGrid g("N 1 2 0.1\nN 3 4 -0.3\n");
        readInterpol();
        EXPECT_EQ(MeasuredCount, 2);
        EXPECT_DOUBLE_EQ(MeasuredBedChangeSum, 0.4);
        EXPECT_DOUBLE_EQ(InterpolValue[1], -0.3);
    }
}

TEST(InterpolFile, MissingFileIsReadOnce) {
    PointGrid g("M 1 1\n");
    std::remove((g.dir.path() / "interpol").c_str());
    EXPECT_EQ(writeInterres(1), OutputWritten);
    EXPECT_EQ(InterpolCount, -2);
    EXPECT_NE(g.dir.read("zidido").find("Warning: Have not been able to open interpol file"), std::string::npos);
    writeInterres30();
    sampleInterpolProfiles();
    EXPECT_EQ(writtenFiles(g.dir), std::vector<std::string>{});
}

// Mode 7: a point on a grid point of a sloping bed takes that point's levels
// (its corner weight is 1e10 against about 1 for the others).
TEST(Interres, LevelsAtAGridPoint) {
    BoxGridShape shape{.blocks = {{4, 3}}, .cellsPerColumn = 4, .dx = 2.0, .dy = 1.0, .water = 3.0,
                       .bedSlopeX = 0.1, .bedSlopeY = 0.05};
    PointGrid g("M 4 2\n", shape);  // grid point (3, 3)
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            koominLevel[0][i][j] = zval[i][j][1] - 0.01 * i;
            koominLevel[1][i][j] = 0.02 * j;
            koominLevel[3][i][j] = zval[i][j][1] - 1.0 - 0.1 * j;
        }
    OutputFlags[10] = 7;  // without slides (F 236 0) the slide movement is 0
    ASSERT_EQ(writeInterres(0), OutputWritten);
    const std::vector<std::string> lines = fileLines(g.dir, "interres");
    ASSERT_EQ(lines.size(), 2u) << g.dir.read("interres");
    EXPECT_EQ(lines[0].rfind("Variables: x-coordinate", 0), 0u);
    const std::vector<double> v = numbersOf(lines[1].substr(2));
    ASSERT_EQ(v.size(), 8u);
    const double expected[] = {4.0, 2.0, zval[3][3][1], zval[3][3][znumber], 0.0,
                               koominLevel[1][3][3], koominLevel[0][3][3], koominLevel[3][3][3]};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(v[k], expected[k], 1e-6) << "value " << k;
}

// A refined block over block 1 (its columns a quarter the size, moved into
// block 1's plan, its surface at 5 m against 3 m): a point inside it gets one
// record, with the refined block's level, not one per block; a point of
// block 1 alone gets block 1's; a point 50 m outside the grid gets the
// nearest column's, and "zidido" says it lies outside.
TEST(Interres, OneLevelPerPointFromTheFinestBlockAndANoteOutsideTheGrid) {
    BoxGridShape shape{.blocks = {{4, 8}, {4, 8}}, .cellsPerColumn = 4, .dx = 2.0, .dy = 1.0, .water = 3.0};
    PointGrid g("M 3 3.3\nM 7 7.5\nM 58 3\n", shape);
    const GridBlock& coarse = Blocks[1];
    const GridBlock& fine = Blocks[2];
    for (int i = coarse.ifirst - 1; i <= coarse.ilast; ++i)
        for (int j = coarse.jfirst - 1; j <= coarse.jlast; ++j) zval[i][j][znumber] = 3.0;
    for (int i = fine.ifirst - 1; i <= fine.ilast; ++i)
        for (int j = fine.jfirst - 1; j <= fine.jlast; ++j) {
            xval[i][j] = 2.0 + 0.5 * (i - fine.ifirst + 1);
            yval[i][j] = 2.0 + 0.5 * (j - fine.jfirst + 1);
            zval[i][j][znumber] = 5.0;
        }
    OutputFlags[10] = 7;
    ASSERT_EQ(writeInterres(0), OutputWritten);
    const std::vector<std::string> lines = fileLines(g.dir, "interres");
    ASSERT_EQ(lines.size(), 4u) << g.dir.read("interres");
    const double expected[3][3] = {{3.0, 3.3, 5.0}, {7.0, 7.5, 3.0}, {58.0, 3.0, 3.0}};
    for (int k = 0; k < 3; ++k) {
        const std::vector<double> v = numbersOf(lines[k + 1].substr(2));
        ASSERT_EQ(v.size(), 8u) << lines[k + 1];
        EXPECT_EQ(v[0], expected[k][0]);
        EXPECT_EQ(v[1], expected[k][1]);
        EXPECT_NEAR(v[3], expected[k][2], 1e-9) << lines[k + 1];
    }
    const std::string log = g.dir.read("zidido");
    EXPECT_NE(log.find("Note: point 3 of \"interpol\" (58, 3) lies outside the grid"), std::string::npos) << log;
    EXPECT_EQ(log.find("point 1 of"), std::string::npos);
    EXPECT_EQ(log.find("point 2 of"), std::string::npos);
}

// A restart (F 2 YRM: the grid generated from the computed surface, the
// flow read from "result") writes the profiles of "interres" from the cell
// geometry, which such a grid had not got before letter M: every level was 0
// and every weight the inverse distance from (0, 0) (1/63 for the point
// (60, 20)). The point (100, 20) m lies between four cell centres 2.5 m from
// it in x and y; on the channel with a refined block (F 130) the point
// (60, 20) lies in the block, whose cells are nearer than the coarse ones.
TEST(InterresExample, ProfilesAfterARestartHoldTheLevelsOfTheGrid) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* grid;   // replaces the G 1 line
        const char* extra;  // control lines added
        const char* points;
    };
    for (const Case& c : {Case{"one block", "G 1 43 11 12 1", "", "M 100 20\n"},
                          Case{"refined block", "G 1 43 30 12 1", "F 65 40000 120000 60000 100 1000\nF 130 10 12 3 5\n",
                               "M 100 20\nM 60 20\n"}}) {
        SCOPED_TRACE(c.name);
        CaseDir first;
        const fs::path example = fs::path(FLOXA3_SOURCE_DIR) / "examples" / "channel";
        fs::copy_file(example / "koosurf", first.path() / "koosurf");
        std::string control;
        {
            std::ifstream in(example / "control");
            std::stringstream text;
            text << in.rdbuf();
            control = std::regex_replace(text.str(), std::regex(R"((^|\n)K 1 [^\n]*)"), "$1K 1 20 20");
            control = std::regex_replace(control, std::regex(R"((^|\n)G 1 [^\n]*)"), std::string("$1") + c.grid);
            control = std::regex_replace(control, std::regex(R"((^|\n)F 65 [^\n]*)"), "");
            control = std::regex_replace(control, std::regex(R"((^|\n)F 2 [^\n]*)"), "$1F 2 YWMH");
        }
        control += std::string(c.extra) + "F 206 1\n";
        if (std::string(c.extra).empty()) control += "F 65 20000 60000 30000 100 100\n";
        first.write("control", control);
        ASSERT_EQ(runProgram(FLOXA3_BATCH_PATH, first.path()).exitCode, 0) << first.read("zidido");

        CaseDir second;
        fs::copy_file(first.path() / "koosurf.t", second.path() / "koosurf");
        fs::copy_file(first.path() / "result.end", second.path() / "result");
        control = std::regex_replace(control, std::regex(R"((^|\n)F 2 [^\n]*)"), "$1F 2 YRM");
        control = std::regex_replace(control, std::regex(R"((^|\n)F 329 [^\n]*)"), "$1F 329 1 0 0 0 0 0 0 0 0 0 2");
        second.write("control", control);
        second.write("interpol", c.points);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, second.path());
        ASSERT_EQ(run.exitCode, 0) << second.read("zidido");
        std::string name;
        for (const auto& entry : fs::directory_iterator(second.path()))
            if (entry.path().filename().string().rfind("interres", 0) == 0) name = entry.path().filename().string();
        ASSERT_FALSE(name.empty());
        const std::vector<std::string> lines = fileLines(second, name);
        int profiles = 0;
        double above = 1e9;
        for (const std::string& line : lines) {
            if (line.rfind("M ", 0) == 0) {
                const std::vector<double> header = numbersOf(line.substr(2));
                ASSERT_EQ(header.size(), 10u) << line;
                ++profiles;
                above = 1e9;
                if (header[0] == 100.0) {
                    for (int k = 6; k < 10; ++k) EXPECT_NEAR(header[k], 1.0 / std::hypot(2.5, 2.5), 1e-3) << line;
                } else {
                    // Cells within 5 m, and at least one of the block nearer
                    // than the coarse centres' 2.5 m in x and y.
                    double nearest = 0.0;
                    for (int k = 6; k < 10; ++k) {
                        EXPECT_GE(header[k], 0.2) << line;
                        nearest = std::max(nearest, header[k]);
                    }
                    EXPECT_GT(nearest, 1.0 / std::hypot(2.5, 2.5) + 0.05) << line;
                }
                continue;
            }
            const double level = numbersOf(line).at(0);
            EXPECT_GT(level, 10.0) << line;
            EXPECT_LT(level, 11.0) << line;
            EXPECT_LT(level, above) << "the levels fall down the column: " << line;
            above = level;
        }
        EXPECT_EQ(profiles, std::string(c.points) == "M 100 20\n" ? 1 : 2) << second.read(name);
    }
}

// Mode 2: a point on a column centre gives that column's profile (weight 1e6
// against about 1): u = 1 + 0.5 z at every cell centre.
TEST(Interres, VerticalProfileAtAColumnCentre) {
    PointGrid g("M 3 2.5\n");  // centre of column (3, 4)
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.0 + 0.5 * Cz[c];
    OutputFlags[10] = 2;
    ASSERT_EQ(writeInterres(0), OutputWritten);
    const std::vector<std::string> lines = fileLines(g.dir, "interres");
    ASSERT_GE(lines.size(), 5u) << g.dir.read("interres");
    EXPECT_EQ(lines[0].rfind("M 3.000000 2.500000 ", 0), 0u) << lines[0];
    // Four cells down the column, then the walk ends with the columns.
    ASSERT_EQ(lines.size(), 5u) << g.dir.read("interres");
    for (int k = 1; k <= 4; ++k) {
        const std::vector<double> v = numbersOf(lines[k]);
        ASSERT_EQ(v.size(), 6u);
        EXPECT_NEAR(v[0], 2.0 - 0.25 - 0.5 * (k - 1), 1e-5) << lines[k];
        EXPECT_NEAR(v[1], 1.0 + 0.5 * v[0], 1e-5) << lines[k];
    }
}

// Mode 4: two points with measured changes 0.1 and -0.2 on a bed that rose by
// 0.05: the misfit sum is 0.05 + 0.25.
TEST(Interres, MeasuredAgainstComputedBedChange) {
    PointGrid g("N 3 2.5 0.1\nN 5 6.5 -0.2\n");
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[0][i][j] = zval[i][j][1] - 0.05;
    F48 = 4;
    ASSERT_EQ(writeInterres(0), OutputWritten);
    EXPECT_NEAR(BedChangeDeviationSum, 0.3, 1e-12);
    const std::vector<std::string> lines = fileLines(g.dir, "interres");
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<double> v = numbersOf(lines[1].substr(2));
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[4], 0.05, 1e-12);
    EXPECT_NEAR(v[5], -0.2, 1e-12);
}

// "interres14": 8 points at the column centres of one cross-section of the
// channel with a uniform 0.4 m/s: q = 2 Σ u Ckdist = 0.4 x 2 m at every point,
// and Σ q x 1 m the discharge.
TEST(Interres, DischargePerUnitWidthAcrossTheChannel) {
    std::string points;
    for (int j = 0; j < 8; ++j) points += "M 3 " + std::to_string(j + 0.5) + "\n";
    PointGrid g(points);
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.4;
    F48 = 14;
    ASSERT_EQ(writeInterres(0), OutputWritten);
    const std::vector<std::string> lines = fileLines(g.dir, "interres14");
    ASSERT_EQ(lines.size(), 8u) << g.dir.read("interres14");
    double total = 0.0;
    for (const std::string& line : lines) {
        const std::vector<double> v = numbersOf(line.substr(2));
        ASSERT_EQ(v.size(), 3u);
        EXPECT_NEAR(v[2], 0.8, 1e-9) << line;
        total += v[2] * 1.0;
    }
    EXPECT_NEAR(total, 0.4 * 8.0 * 2.0, 1e-8);
}

TEST(Interres, OnePointGivesNoDischargeDirection) {
    PointGrid g("M 3 2.5\n");
    F48 = 14;
    ASSERT_EQ(writeInterres(0), OutputWritten);
    EXPECT_EQ(fileLines(g.dir, "interres14"), std::vector<std::string>{"Q 3.000000 2.500000 0.000000"});
    EXPECT_NE(g.dir.read("zidido").find("interres14 needs two points"), std::string::npos);
}

// The vertical sections read by VTK's reader: dimensions (znumber + 1) x 8,
// the velocity field finite, the top level the water surface.
TEST(Interres, VerticalSectionsReadByVtk) {
    std::string points;
    for (int j = 0; j < 8; ++j) points += "M 3 " + std::to_string(j + 0.5) + "\n";
    struct Case {
        int code;
        const char* file;
        const char* field;
        int levels;
    } cases[] = {{103, "ParaView2c.vtk", "Velocities", 6}, {104, "ParaView2cc.vtk", "Concentrations_1", 6},
                 {120, "ParaView2cc.vtk", "Concentrations_0", 3 * 5 / 2 + 1}};
    for (const Case& k : cases) {
        PointGrid g(points);
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 0.4;
            Cyvel[c] = 0.3;
            Cconc[1][c] = 0.001 * Cz[c];
        }
        OutputFlags[10] = k.code;
        ASSERT_EQ(writeInterres(0), OutputWritten);
        EXPECT_TRUE(readByVtk(g.dir, k.file, {.points = k.levels * 8, .fields = {k.field}})) << k.code;
        const std::vector<std::string> lines = fileLines(g.dir, k.file);
        const std::vector<double> first = numbersOf(linesAfter(lines, "POINTS " + std::to_string(k.levels * 8) + " float", 1).at(0));
        EXPECT_NEAR(first[2], 2.0, 1e-9) << k.code << ": the top of the section is the water surface";
        if (k.code == 103) {
            // The surface and the four cell levels carry the speed; at the
            // bed level the columns have ended.
            const std::vector<double> speeds = valuesAfter(lines, "SCALARS Velocities float", k.levels * 8);
            for (std::size_t n = 0; n < speeds.size(); ++n)
                EXPECT_NEAR(speeds[n], n % k.levels == 5u ? 0.0 : 0.5, 1e-6) << "value " << n;
        }
    }
}

// A T point at 100 s goes to "interres30" at the first call past 100 s, once.
TEST(Interres30, TimedPointIsWrittenOnce) {
    CaseDir dir;
    SedimentBed bed({.grid = {.blocks = {{4, 3}}, .cellsPerColumn = 2, .dx = 2.0, .dy = 1.0, .water = 2.0},
                     .layerThickness = 0.2});
    dir.write("interpol", "T 100 4 1\n");
    InterpolCount = -1;
    setStimet(50.0);
    writeInterres30();
    EXPECT_EQ(dir.read("interres30"), "");
    setStimet(150.0);
    writeInterres30();
    writeInterres30();
    // One layer above layer 0, 0.2 m thick in all four columns: its middle
    // 0.1 m down, all of size 1.
    EXPECT_EQ(dir.read("interres30"), "F 4.000000 1.000000 150.000000 sec.  1 0.100000 1.000000 \n");
}

// The tracer sizes of 10-size beds are 3, 5, 7, 9; the top layers are summed
// until they are deeper than F 433 value 2.
TEST(TopLayerFractions, TracerShareOfTheTopLayers) {
    for (int n : {10, 12}) {
        CaseDir dir;
        std::vector<double> d(n), w(n, 0.01), f(n, 1.0 / n);
        for (int s = 0; s < n; ++s) d[s] = 0.001 * (n - s);
        SedimentBed bed({.grid = {.blocks = {{2, 1}}, .cellsPerColumn = 2}, .diameters = d, .fallVelocities = w,
                         .fractions = f, .layerThickness = 0.2});
        std::vector<double> mean(NoBedCells + 1, -1.0);
        BmeanFraction = mean.data();
        F433 = 1;
        F433_2 = 0.3;
        std::vector<double> top(n, 0.0), below(n, 0.0);
        // Tracer share 0.8 on top, 0.4 below.
        for (int s : {3, 5, 7, 9}) {
            top[s - 1] = 0.2;
            below[s - 1] = 0.1;
        }
        top[0] = 0.2;
        below[0] = 0.6;
        bed.setFractions(1, top);
        bed.setFractions(0, below);
        meanTopLayerFractions();
        for (int b = 1; b <= NoBedCells; ++b) EXPECT_NEAR(BmeanFraction[b], n == 10 ? 0.6 : -1.0, 1e-12) << n;
        BmeanFraction = nullptr;
    }
}

// Time-averaged profiles: the levels run from the bed to the surface of the
// column the point's x falls in, and the mean of two samples of u = 1 + 0.5 z
// is that line between the cell centres and the end cells' values beyond.
TEST(ProfileSamples, LevelsAndMeansOfTwoSamples) {
    PointGrid g("M 3 1.5\n");
    // The profile tables, as the arrays are made when code 19 is set.
    std::vector<std::vector<double>> rows(6 * ProfilePoints, std::vector<double>(ProfileLevelCount, 0.0));
    std::vector<double*> pointers(6 * ProfilePoints);
    for (std::size_t k = 0; k < rows.size(); ++k) pointers[k] = rows[k].data();
    ProfileLevels = &pointers[0];
    ProfileSumU = &pointers[ProfilePoints];
    ProfileSumV = &pointers[2 * ProfilePoints];
    ProfileSumW = &pointers[3 * ProfilePoints];
    ProfileSumK = &pointers[4 * ProfilePoints];
    ProfileSumEps = &pointers[5 * ProfilePoints];
    std::vector<std::vector<std::vector<double>>> conc(
        ProfilePoints, std::vector<std::vector<double>>(ProfileLevelCount, std::vector<double>(F79_2 + 1, 0.0)));
    std::vector<std::vector<double*>> concLevels(ProfilePoints);
    std::vector<double**> concPoints(ProfilePoints);
    for (int p = 0; p < ProfilePoints; ++p) {
        for (auto& level : conc[p]) concLevels[p].push_back(level.data());
        concPoints[p] = concLevels[p].data();
    }
    ProfileSumConc = concPoints.data();
    OutputFlags[10] = 19;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.0 + 0.5 * Cz[c];
    sampleInterpolProfiles();
    sampleInterpolProfiles();
    EXPECT_EQ(ProfileSampleCount, 2);
    ASSERT_EQ(writeInterres(0), OutputWritten);
    EXPECT_EQ(ProfileSampleCount, 0);
    const std::vector<std::string> lines = fileLines(g.dir, "interres");
    ASSERT_EQ(lines.size(), 2u + ProfileLevelCount) << g.dir.read("zidido");
    EXPECT_EQ(lines[1], "M 3.000000 1.500000");
    for (int l = 0; l < ProfileLevelCount; ++l) {
        const std::vector<double> v = numbersOf(lines[2 + l]);
        ASSERT_GE(v.size(), 6u);
        const double z = 2.0 * l / (ProfileLevelCount - 1);
        EXPECT_NEAR(v[0], z, 1e-5);
        const double clamped = std::min(std::max(z, 0.25), 1.75);
        EXPECT_NEAR(v[1], 1.0 + 0.5 * clamped, 1e-5) << "level " << l;
    }
    ProfileLevels = ProfileSumU = ProfileSumV = ProfileSumW = ProfileSumK = ProfileSumEps = nullptr;
    ProfileSumConc = nullptr;
}
