// Dunes on a bed of sine waves along i: the statistics of every dune between
// two crests, the bed-form heights under them, and the diffusion model that
// follows one grid line through time (speed, K_A, alpha_diff, its files).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/sediment/sediment.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"
#include "tests/support/sediment_bed.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double WaveHeight = 0.1;
constexpr int Wavelength = 8;  // columns

// Block 1 has the columns i = 2..41, j = 2..4; every column 2 m deep.
SedimentBedShape duneShape(int cellsPerColumn, double layerThickness) {
    SedimentBedShape shape;
    shape.grid.blocks = {BoxBlockShape{40, 3}};
    shape.grid.cellsPerColumn = cellsPerColumn;
    shape.grid.bed = 0.0;
    shape.grid.water = 2.0;
    shape.layerThickness = layerThickness;  // of each of the two layers
    return shape;
}

// The bed at index i, shifted by `shift` columns downstream: crests at
// i = 4 + 8k + shift, troughs at i = 8 + 8k + shift.
double sineBed(int i, int shift) { return 0.5 * WaveHeight * std::sin(2.0 * Pi * (i - 2 - shift) / Wavelength); }

// Puts the bed level under each column's lowest cell and at each grid point
// on the waves (or flat); the start bed stays at 0, so the bed rise is the
// bed level.
void shapeBed(const SedimentBed& bed, bool waves, int shift = 0) {
    const GridBlock& b = Blocks[1];
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) {
            const int e = bed.bedCell(i, j);
            Cz[e] = Ckdist[e] + (waves ? sineBed(i, shift) : 0.0);
        }
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            zval[i][j][1] = waves ? sineBed(i, shift) : 0.0;
            koominLevel[0][i][j] = 0.0;
        }
}

struct DuneCase {
    explicit DuneCase(int cellsPerColumn = 3, double layerThickness = 0.25)
        : bed(duneShape(cellsPerColumn, layerThickness)) {
        F370 = 10;
        F370_2 = 4;
        F370_3 = 38;
        F370_4 = 3;
        F370_5 = 3;
        F552 = 1;
        F17 = 2.0;
        setStimet(100.0);
        // The marks the plan views draw; the allocation makes them only when
        // "control" asks for F 552.
        markRows.assign(G1 + 3, std::vector<int>(G1_2 + 3, 0));
        markPointers.clear();
        for (auto& row : markRows) markPointers.push_back(row.data());
        DuneMarks = markPointers.data();
        resetDuneDiffusionModel();
    }
    CaseDir dir;
    SedimentBed bed;
    std::vector<std::vector<int>> markRows;
    std::vector<int*> markPointers;
};

std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> values;
    double v;
    while (in >> v) values.push_back(v);
    return values;
}

}  // namespace

// --- The dune statistics -------------------------------------------------------

TEST(DuneStatistics, MeasureEveryCompleteWaveOfTheStretch) {
    DuneCase c;
    shapeBed(c.bed, true);
    // Velocity and k grow along i, so a dune's means are those of its columns.
    for (int i = 2; i <= 41; ++i)
        for (int j = 2; j <= 4; ++j) c.bed.setColumnFlow(i, j, 0.1 * i, 0.0, 0.001 * i);
    for (int b = 1; b <= NoBedCells; ++b) Bd50[b] = 0.0;
    Bd50[c.bed.bedColumn(5, 2)] = 0.008;  // one column of the first dune on j = 2
    ASSERT_EQ(writeDuneStatistics(), OutputWritten);

    // Crests at 4, 12, 20, 28, 36 inside 4..38: four complete waves per line.
    for (int j = 2; j <= 4; ++j)
        for (int i = 2; i <= 41; ++i) {
            const int expected = (i >= 4 && i <= 38) ? ((i - 4) % 8 == 0 ? 1 : (i - 8) % 8 == 0 ? -1 : 0) : 0;
            EXPECT_EQ(DuneMarks[i][j], expected) << i << " " << j;
        }
    const std::vector<std::string> detail = c.dir.lines("dunedetail");
    ASSERT_EQ(detail.size(), 13u);
    EXPECT_EQ(detail[0],
              "Waterdepth,  duneheight, dunelength, velocity, Froude number, bed shear, sediment thickness, d50, d90, "
              "x-coordinate, y-coordinate");
    for (int k = 0; k < 12; ++k) {
        const int j = 2 + k / 4, crest = 4 + 8 * (k % 4);
        const std::vector<double> v = numbers(detail[k + 1]);
        ASSERT_EQ(v.size(), 11u);
        const double velocity = 0.1 * (crest + 3.5);  // mean of columns crest..crest+7
        EXPECT_NEAR(v[0], 2.0, 1e-6);
        EXPECT_NEAR(v[1], WaveHeight, 1e-6);
        EXPECT_NEAR(v[2], 8.0, 1e-6);
        EXPECT_NEAR(v[3], velocity, 1e-6);
        EXPECT_NEAR(v[4], velocity / std::sqrt(9.81 * 2.0), 1e-6);
        EXPECT_NEAR(v[5], 300.0 * 0.001 * (crest + 3.5), 1e-6);
        EXPECT_NEAR(v[6], 0.5, 1e-6);
        EXPECT_NEAR(v[7], k == 0 ? 0.001 : 0.0, 1e-6) << "d50 is the mean of the dune's 8 columns";
        EXPECT_NEAR(v[9], Cx[c.bed.bedCell(crest + 4, j)], 1e-6) << "x of the trough";
        EXPECT_NEAR(v[10], Cy[c.bed.bedCell(crest + 4, j)], 1e-6);
    }
    const std::vector<std::string> dune = c.dir.lines("dune");
    ASSERT_EQ(dune.size(), 2u);
    EXPECT_EQ(dune[0], "Number of dunes, time, waterdepth, duneheight, dunelength, velocity");
    const std::vector<double> line = numbers(dune[1]);
    ASSERT_EQ(line.size(), 6u);
    EXPECT_EQ(line[0], 12);
    EXPECT_NEAR(line[1], 100.0, 1e-9);
    EXPECT_NEAR(line[2], 2.0, 1e-6);
    EXPECT_NEAR(line[3], WaveHeight, 1e-6);
    EXPECT_NEAR(line[4], 8.0, 1e-6);
    EXPECT_NEAR(line[5], 0.1 * (16 + 3.5), 1e-6);  // mean over crests 4, 12, 20, 28
}

TEST(DuneStatistics, BedFormHeightOnlyUnderDunesOnThickSediment) {
    for (double layer : {0.25, 0.04}) {  // 0.5 m and 0.08 m of sediment
        DuneCase c(3, layer);
        shapeBed(c.bed, true);
        for (int b = 1; b <= NoBedCells; ++b) BbedformHeight[b] = 7.0;  // stale values go
        writeDuneStatistics();
        for (int i = 2; i <= 41; ++i)
            for (int j = 2; j <= 4; ++j) {
                const bool underDune = i >= 4 && i < 36;
                const double expected = layer > 0.1 && underDune ? WaveHeight : 0.0;
                EXPECT_NEAR(BbedformHeight[c.bed.bedColumn(i, j)], expected, 1e-9) << layer << " " << i << " " << j;
            }
    }
    // F 535 asks for more sediment than there is.
    DuneCase c(3, 0.25);
    shapeBed(c.bed, true);
    F535 = 1;
    writeDuneStatistics();
    for (int b = 1; b <= NoBedCells; ++b) EXPECT_EQ(BbedformHeight[b], 0.0);
}

TEST(DuneStatistics, FlatBedGivesNoDuneAndZeroMeans) {
    DuneCase c;
    shapeBed(c.bed, false);
    writeDuneStatistics();
    EXPECT_EQ(c.dir.lines("dune").at(1), "0 100.000000 0.000000 0.000000 0.000000 0.000000");
    EXPECT_EQ(c.dir.lines("dunedetail").size(), 1u);
    EXPECT_EQ(DuneMarks[10][3], -1) << "a flat bed is a trough everywhere";
}

TEST(DuneStatistics, AColumnWithoutCellsDropsItsDune) {
    DuneCase c;
    shapeBed(c.bed, true);
    zval[6][2][0] = 0.0;  // inside the first dune of line j = 2
    writeDuneStatistics();
    EXPECT_EQ(numbers(c.dir.lines("dune").at(1)).at(0), 11);
}

TEST(DuneStatistics, AWindowBeyondBlock1IsRefused) {
    DuneCase c;
    shapeBed(c.bed, true);
    F370_3 = 39;  // 39 + 3 reaches past column 41
    // With the result files: said, and the other files are still written.
    EXPECT_EQ(writeDuneStatistics(), OutputFailed);
    EXPECT_TRUE(logHas(c.dir, "Error for F 370 in control"));
    EXPECT_FALSE(c.dir.exists("dune"));
    // Before a sediment run computes anything: the run ends.
    EXPECT_EXIT(startSedimentRun(), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(duneDiffusionModel(), testing::ExitedWithCode(1), "");
    F370_3 = 38;
    F370_2 = 3;  // 3 - 3 reaches before grid line 1
    EXPECT_EXIT(checkDuneStretch(), testing::ExitedWithCode(1), "");
    F370_2 = 4;
    checkDuneStretch();
}

// --- The dune diffusion model ------------------------------------------------

namespace {

// Uniform flow over the waves: velocity u along i, eddy viscosity nu and the
// flux q through every top face of area a.
void uniformModelFlow(double u, double nu, double q, double a) {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = u;
        Cyvel[c] = 0.0;
        CnutH[c] = nu;
        Fflux[Csurft[c]] = q;
        Farea[Csurft[c]] = a;
    }
}

// The water level falls by `slope` per metre of x.
void slopedWater(double slope) {
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) zval[i][j][znumber] = 2.0 - slope * xval[i][j];
}

}  // namespace

TEST(DuneDiffusion, SpeedFromTheShiftOfTheCrests) {
    DuneCase c;
    uniformModelFlow(0.5, 0.01, 0.0, 1.0);
    shapeBed(c.bed, true);
    duneDiffusionModel();
    shapeBed(c.bed, true, 1);  // every crest one column downstream
    setStimet(120.0);
    duneDiffusionModel();
    shapeBed(c.bed, true, 1);  // no move
    setStimet(140.0);
    duneDiffusionModel();
    const std::vector<std::string> dune = c.dir.lines("dune");
    ASSERT_EQ(dune.size(), 4u);
    EXPECT_EQ(dune[0], "Time,  depth,  duneheight, dunelength, dunespeed, K_A, alpha_diff");
    const double dx = xval[5][3] - xval[4][3];
    // One column length in F 370 steps of F 17 seconds, whatever the number
    // of dunes between the five crests.
    EXPECT_NEAR(numbers(dune[1]).at(4), 0.0, 1e-12) << "no earlier crests";
    EXPECT_NEAR(numbers(dune[2]).at(4), dx / (10 * 2.0), 1e-6);
    EXPECT_NEAR(numbers(dune[3]).at(4), 0.0, 1e-12) << "crests that stay give no speed";
    EXPECT_NEAR(numbers(dune[2]).at(2), WaveHeight, 1e-6);
    EXPECT_NEAR(numbers(dune[2]).at(3), 8.0 * dx, 1e-6);
}

TEST(DuneDiffusion, KAAndAlphaDiffOfOneDuneByHand) {
    for (int cells : {3, 1}) {
        DuneCase c(cells);
        const double u = 0.5, nu = 0.02, q = 0.6, a = 2.0, slope = 1e-3;
        uniformModelFlow(u, nu, q, a);
        shapeBed(c.bed, true);
        slopedWater(slope);
        duneDiffusionModel();
        // All but the top cell count; a column of one cell counts that cell.
        const int used = cells > 1 ? cells - 1 : 1;
        const double half = 1.0 / cells;  // half height of each of the column's cells
        const double depth = 2.0 * used * half;
        const double w = q / a * 0.001 * half;
        const double gamma = nu;  // the summed nu over the walk's cells, per cell
        const double uStar = std::sqrt(9.81 * slope * depth);
        const double kA = 0.001 * gamma / (uStar * depth);
        const double alpha = w / (u * WaveHeight);

        const std::vector<std::string> diff = c.dir.lines("dunediff");
        ASSERT_EQ(diff.size(), 5u) << cells;  // header and four dunes
        const std::vector<double> v = numbers(diff[1]);
        ASSERT_EQ(v.size(), 10u);
        EXPECT_NEAR(v[0], kA, 1e-6 * kA + 1e-6) << cells;
        EXPECT_NEAR(v[1], alpha, 1e-6) << cells;
        EXPECT_NEAR(v[2], gamma, 1e-6) << cells;
        EXPECT_NEAR(v[3], u / std::sqrt(9.81 * depth), 1e-6);
        EXPECT_NEAR(v[4], u, 1e-6);
        EXPECT_NEAR(v[5], WaveHeight, 1e-6);
        EXPECT_NEAR(v[7], depth, 1e-6);
        EXPECT_EQ(v[9], 1);
        EXPECT_EQ(numbers(diff[4]).at(9), 4);

        // The vertical profile: per level the summed w / U over the dune's
        // columns, over H x M, per dune.
        const std::vector<std::string> vert = c.dir.lines("dunevert");
        ASSERT_EQ(vert.size(), 2u + used) << cells;
        EXPECT_EQ(vert[1], "Vertical distribution of diffusion parameter [-]:");
        const std::vector<double> level1 = numbers(vert[2]);
        EXPECT_NEAR(level1.at(1), (w / u) / WaveHeight, 1e-9);
    }
}

TEST(DuneDiffusion, F439AddsExactlyTheTwoBedRises) {
    for (int f439 : {0, 1}) {
        DuneCase c;
        F439 = f439;
        InletBedRise = 0.25;
        OutletBedRise = -0.125;
        uniformModelFlow(0.5, 0.01, 0.0, 1.0);
        shapeBed(c.bed, true);
        duneDiffusionModel();
        duneDiffusionModel();
        const std::vector<std::string> dune = c.dir.lines("dune");
        ASSERT_EQ(dune.size(), 3u);
        EXPECT_EQ(dune[0], f439 ? "Time,   depth,  duneheigh,  dunelength, dunespeed, K_A, alpha_diff, bech1, bech2"
                                : "Time,  depth,  duneheight, dunelength, dunespeed, K_A, alpha_diff");
        for (int k = 1; k <= 2; ++k) {
            const std::vector<double> v = numbers(dune[k]);
            ASSERT_EQ(v.size(), f439 ? 9u : 7u);
            if (f439) {
                EXPECT_EQ(v[7], 0.25);
                EXPECT_EQ(v[8], -0.125);
            }
        }
    }
}

TEST(DuneDiffusion, ARunStartsTheModelAfresh) {
    DuneCase c;
    uniformModelFlow(0.5, 0.01, 0.0, 1.0);
    shapeBed(c.bed, true);
    duneDiffusionModel();
    duneDiffusionModel();
    resetDuneDiffusionModel();
    duneDiffusionModel();
    EXPECT_EQ(c.dir.lines("dune").size(), 2u) << "the first call of a run creates the files";
}

TEST(DuneDiffusion, ProfileColumnsDeeperThanTheProfileAreRefused) {
    CaseDir dir;
    SedimentBedShape shape;
    shape.grid.blocks = {BoxBlockShape{6, 3}};
    shape.grid.cellsPerColumn = 901;
    SedimentBed bed(shape);
    F370 = 1;
    F370_2 = 3;
    F370_3 = 5;
    F370_4 = 3;
    F370_5 = 1;
    EXPECT_EXIT(duneDiffusionModel(), testing::ExitedWithCode(255), "");
    EXPECT_TRUE(logHas(dir, "Error in F 370 data set. Recompile if a profile column has more than 900 cells"));
}

TEST(DuneDiffusion, StretchesBeyond8998AreRefused) {
    DuneCase c;
    F370_3 = 9000;
    EXPECT_EXIT(duneDiffusionModel(), testing::ExitedWithCode(255), "");
    EXPECT_TRUE(logHas(c.dir, "Error in F 370 data set. Recompile if the grid has more than 9000 profiles"));
}

TEST(DuneDiffusion, AWalkWithoutTroughTakesItsLowestBedRise) {
    DuneCase c;
    uniformModelFlow(0.5, 0.01, 0.0, 1.0);
    shapeBed(c.bed, false);
    F370_2 = 4;
    F370_3 = 12;
    // Crests at 4 and 8; the low point 5 is no trough, since point 2 lies
    // lower inside its window.
    const double levels[] = {0.0, 0.15, 0.19, 0.25, 0.30, 0.20, 0.22, 0.25, 0.30,
                             0.25, 0.20, 0.15, 0.10, 0.05, 0.0, 0.0};
    for (int i = 0; i <= 15; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) zval[i][j][1] = levels[i];
    duneDiffusionModel();
    const std::vector<std::string> diff = c.dir.lines("dunediff");
    ASSERT_EQ(diff.size(), 2u);
    const std::vector<double> v = numbers(diff[1]);
    EXPECT_NEAR(v.at(5), 0.30 - 0.20, 1e-6) << "height above the lowest bed rise of the walk";
    EXPECT_NEAR(v.at(6), 4.0, 1e-6);
}

TEST(DuneDiffusion, GrainSizesOfThreeSectionsOfOneCrossSection) {
    CaseDir dir;
    SedimentBedShape shape;
    shape.grid.blocks = {BoxBlockShape{10, 10}};  // columns i = 2..11, j = 2..11
    shape.diameters = {0.001, 0.0003};
    shape.fallVelocities = {0.1, 0.03};
    shape.fractions = {0.5, 0.5};
    SedimentBed bed(shape);
    resetDuneDiffusionModel();
    FlagTSC = 3;
    F370 = 1;
    F370_2 = 4;
    F370_3 = 7;
    F370_4 = 3;
    F370_5 = 3;
    setStimet(100.0);
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[0][i][j] = zval[i][j][1];
    // Cross-section max(11 - 100, 11 / 2) = 5; sections j = 2..4, 5..8, 9..11.
    const double coarse[] = {0, 0, 0.2, 0.2, 0.2, 0.1, 0.3, 0.5, 0.7, 0.9, 0.9, 0.9};
    for (int j = 2; j <= 11; ++j) {
        const int b = bed.bedColumn(5, j);
        BSedDistrib[1][1][b] = coarse[j];
        BSedDistrib[1][2][b] = 1.0 - coarse[j];
        BSedDistrib[0][1][b] = 0.77;  // not the top layer
    }
    duneDiffusionModel();
    const std::vector<std::string> lines = dir.lines("barcelona_fr");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Grain size distributions in tree sections: ");
    EXPECT_EQ(lines[2], "100.000000 seconds 0.200000 0.800000  - 0.400000 0.600000  - 0.900000 0.100000  - ");
}
