// The sediment flume examples as a user runs them: each case directory of
// examples/flume copied into a fresh directory, floxa3-batch run there, and
// the physics checked from the files it leaves, not from inside the engine:
// the bed moves the expected way and the sediment mass balance closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"
#include "tests/support/result_cells.h"

namespace {

namespace fs = std::filesystem;

// The material of both cases (their F 11 and F 26 lines).
constexpr double RelativeDensity = 2.65;
constexpr double SolidFraction = 0.6;
constexpr double InitialBedLevel = 10.0;

// Two grain sizes, half of each in the bed.
const char* const TwoSizes = "G 1 23 5 10 2\nS 1 0.001 0.1\nS 2 0.0003 0.04\nN 0 1 0.5\nN 0 2 0.5\n";

struct FlumeRun {
    ProgramRun run;
    std::vector<std::string> log;  // "zidido"
    std::string pav2;              // the plan-view VTK file with the bed levels
};

// `extra` control lines are added at the end of the example's "control";
// `koosurf`, when given, replaces the example's block outline.
FlumeRun runExample(const CaseDir& dir, const char* variant, const std::string& extra = "",
                    const std::string& koosurf = "") {
    const fs::path source = fs::path(FLOXA3_SOURCE_DIR) / "examples" / "flume" / variant;
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.path().filename() != "README.md")
            fs::copy_file(entry.path(), dir.path() / entry.path().filename());
    if (!extra.empty()) dir.write("control", dir.read("control") + extra);
    if (!koosurf.empty()) dir.write("koosurf", koosurf);
    FlumeRun r{runProgram(FLOXA3_BATCH_PATH, dir.path()), {}, {}};
    r.log = dir.lines("zidido");
    if (dir.exists("pav2_00000.vtk")) r.pav2 = dir.read("pav2_00000.vtk");
    return r;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What the log says about the run's sediment.
struct Balance {
    double suspendedAtStart = NAN;
    int reports = 0;  // per-step continuity reports
    // Row 0 (all sizes) of the last continuity table.
    double inflow = NAN, outflow = NAN, suspended = NAN, layers = NAN;
    // The end summary's running totals.
    double bedChangeMass = NAN, summaryInflow = NAN, summaryOutflow = NAN;
    double bedVolume = NAN;      // m3 between the final and the initial bed
    double bedVolumeMass = NAN;  // the same as the summary gives it in kg
    int cellsAtEnd = 0;
};

Balance readBalance(const std::vector<std::string>& log) {
    Balance b;
    bool tableNext = false;
    for (const std::string& line : log) {
        std::sscanf(line.c_str(), "Suspended sediment at the start: %lg kg", &b.suspendedAtStart);
        if (startsWith(line, "Time: ") && line.find(". Continuity: Bedchange ") != std::string::npos) ++b.reports;
        if (startsWith(line, "Size   Inflow (kg)")) {
            tableNext = true;
            continue;
        }
        if (tableNext) {
            int size = -1;
            double in, out, susp, layers;
            if (std::sscanf(line.c_str(), " %d %lg %lg %lg %lg", &size, &in, &out, &susp, &layers) == 5 && size == 0) {
                b.inflow = in;
                b.outflow = out;
                b.suspended = susp;
                b.layers = layers;
            }
            tableNext = false;
        }
        std::sscanf(line.c_str(), "Continuity: Bedchange %lg kg, Inflow %lg kg, Outflow %lg kg", &b.bedChangeMass,
                    &b.summaryInflow, &b.summaryOutflow);
        std::sscanf(line.c_str(), "Grid size: Cells: %d", &b.cellsAtEnd);
        std::sscanf(line.c_str(), "Total change in bed levels: %le qubic meters or %le kg", &b.bedVolume,
                    &b.bedVolumeMass);
    }
    return b;
}

// The bed levels of the plan-view file: the z of its points, row by row
// along the flume (x fastest).
struct PlanBed {
    int ni = 0, nj = 0;
    std::vector<double> z;
    double at(int i, int j) const { return z[static_cast<size_t>(j) * ni + i]; }
};

PlanBed readPlanBed(const std::string& vtk) {
    PlanBed bed;
    std::istringstream in(vtk);
    std::string line;
    int k = 0;
    while (std::getline(in, line)) {
        if (std::sscanf(line.c_str(), "DIMENSIONS %d %d %d", &bed.ni, &bed.nj, &k) == 3) continue;
        int points = 0;
        if (std::sscanf(line.c_str(), "POINTS %d", &points) == 1) {
            for (int p = 0; p < points; ++p) {
                double x, y, z;
                in >> x >> y >> z;
                bed.z.push_back(z);
            }
            break;
        }
    }
    return bed;
}

// inflow - outflow = change of suspended mass + change of bed volume
// x solid fraction x density, to 0.1 % of the sediment that passed through.
void expectBalanceCloses(const Balance& b) {
    ASSERT_FALSE(std::isnan(b.suspendedAtStart)) << "no start line";
    ASSERT_FALSE(std::isnan(b.inflow)) << "no continuity table";
    ASSERT_FALSE(std::isnan(b.bedVolume)) << "no bed volume in the end summary";
    const double bedMass = b.bedVolume * SolidFraction * 1000.0 * RelativeDensity;
    const double defect = b.inflow - b.outflow - (b.suspended - b.suspendedAtStart) - bedMass;
    const double through = std::max(b.inflow, b.outflow);
    ASSERT_GT(through, 1.0) << "hardly any sediment moved";
    EXPECT_LT(std::fabs(defect), 1e-3 * through)
        << "inflow " << b.inflow << " kg, outflow " << b.outflow << " kg, suspended " << b.suspendedAtStart << " -> "
        << b.suspended << " kg, bed " << bedMass << " kg";
    // The running totals and the table book the same masses.
    EXPECT_NEAR(b.summaryInflow, b.inflow, 1e-5 * through);
    EXPECT_NEAR(b.summaryOutflow, b.outflow, 1e-5 * through);
    // The loop's own bookings agree with the bed that the grid shows.
    EXPECT_NEAR(b.bedChangeMass, bedMass, 1e-3 * std::fabs(bedMass));
    EXPECT_NEAR(b.layers, bedMass, 1e-3 * std::fabs(bedMass));
    EXPECT_NEAR(b.bedVolumeMass, bedMass, 1e-6 * std::fabs(bedMass)) << "the summary's mass uses F 11 and F 26";
}

// One row of the last continuity table: the masses of one size (0: all).
struct SizeRow {
    int size = -1;
    double inflow = NAN, outflow = NAN, suspended = NAN, layers = NAN;
};

std::vector<SizeRow> lastTableRows(const std::vector<std::string>& log) {
    std::vector<SizeRow> rows;
    bool inTable = false;
    for (const std::string& line : log) {
        if (startsWith(line, "Size   Inflow (kg)")) {
            rows.clear();
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        SizeRow r;
        if (std::sscanf(line.c_str(), " %d %lg %lg %lg %lg", &r.size, &r.inflow, &r.outflow, &r.suspended,
                        &r.layers) == 5 && r.size == static_cast<int>(rows.size()))
            rows.push_back(r);
        else
            inTable = false;
    }
    return rows;
}

// The last continuity table by itself: inflow - outflow - change of
// suspended mass - change of the bed layers, to 0.01 % of the outflow.
void expectTableClosesTightly(const Balance& b) {
    const double defect = b.inflow - b.outflow - (b.suspended - b.suspendedAtStart) - b.layers;
    EXPECT_LT(std::fabs(defect), 1e-4 * b.outflow);
}

TEST(FlumeExample, ClearWaterErodesTheBedAndKeepsTheMassBalance) {
    CaseDir dir;
    const FlumeRun r = runExample(dir, "erosion");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
    const Balance b = readBalance(r.log);
    EXPECT_GE(b.reports, 10) << "the bed changes over several steps";
    EXPECT_EQ(b.suspendedAtStart, 0.0);
    EXPECT_EQ(b.inflow, 0.0) << "clear water";
    EXPECT_LT(b.bedVolume, 0.0);
    expectBalanceCloses(b);

    const PlanBed bed = readPlanBed(r.pav2);
    ASSERT_EQ(bed.z.size(), static_cast<size_t>(bed.ni * bed.nj)) << "no bed levels in pav2_00000.vtk";
    for (double z : bed.z) EXPECT_LT(z, InitialBedLevel);
    // The clear inflow picks up most where it enters.
    const int mid = bed.nj / 2;
    EXPECT_LT(bed.at(1, mid), bed.at(bed.ni - 2, mid));
}

// The classic formulas in place of the default bed concentration: the clear
// inflow still erodes the bed most where it enters, the last continuity
// table closes to 0.01 % of the outflow as with the default formula, and no
// concentration fails the check of F 369.
TEST(FlumeExample, ClassicFormulasErodeTheBedAndKeepTheMassBalance) {
    for (const char* letter : {"E", "M"}) {
        SCOPED_TRACE(std::string("F 10 ") + letter);
        CaseDir dir;
        const FlumeRun r = runExample(dir, "erosion", std::string("F 10 ") + letter + "\nF 369 1\n");
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        for (const std::string& line : r.log)
            EXPECT_EQ(line.find("Bug found in sediment concentration"), std::string::npos) << line;
        const Balance b = readBalance(r.log);
        EXPECT_GE(b.reports, 10);
        EXPECT_LT(b.bedVolume, 0.0);
        expectBalanceCloses(b);
        expectTableClosesTightly(b);

        const PlanBed bed = readPlanBed(r.pav2);
        ASSERT_EQ(bed.z.size(), static_cast<size_t>(bed.ni * bed.nj)) << "no bed levels in pav2_00000.vtk";
        for (double z : bed.z) EXPECT_LE(z, InitialBedLevel);
        const int mid = bed.nj / 2;
        EXPECT_LT(bed.at(1, mid), bed.at(bed.ni - 2, mid));
    }
}

// The implicit pick-up of two sizes (F 303 2) exchanges with the bed as the
// explicit form does, w A (Ceq - C): the clear inflow scours most where it
// enters and about as much as with F 303 0 (an exchange sized by the water's
// coefficients scoured four times as much, most at the outlet).
TEST(FlumeExample, ImplicitPickUpScoursLikeTheExplicitOne) {
    double scour[2] = {0.0, 0.0};
    for (int f303 : {0, 2}) {
        SCOPED_TRACE("F 303 " + std::to_string(f303));
        CaseDir dir;
        const FlumeRun r = runExample(dir, "erosion", std::string(TwoSizes) + "F 303 " + std::to_string(f303) + "\n");
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        const Balance b = readBalance(r.log);
        expectBalanceCloses(b);
        ASSERT_LT(b.bedVolume, 0.0);
        scour[f303 / 2] = -b.bedVolume;
        const PlanBed bed = readPlanBed(r.pav2);
        ASSERT_EQ(bed.z.size(), static_cast<size_t>(bed.ni * bed.nj)) << "no bed levels in pav2_00000.vtk";
        const int mid = bed.nj / 2;
        EXPECT_LT(bed.at(1, mid), bed.at(bed.ni / 2, mid));
        EXPECT_LT(bed.at(bed.ni / 2, mid), bed.at(bed.ni - 2, mid));
    }
    EXPECT_GT(scour[1], 0.25 * scour[0]);
    EXPECT_LT(scour[1], 1.5 * scour[0]);
}

// The Defect column of row 0 (all sizes) of every continuity table, with the
// larger of that table's inflow and outflow.
std::vector<std::pair<double, double>> stepDefects(const std::vector<std::string>& log) {
    std::vector<std::pair<double, double>> defects;
    bool tableNext = false;
    for (const std::string& line : log) {
        if (tableNext) {
            int size = -1;
            double in, out, susp, layers, bed, defect;
            if (std::sscanf(line.c_str(), " %d %lg %lg %lg %lg %lg %lg", &size, &in, &out, &susp, &layers, &bed,
                            &defect) == 7 && size == 0)
                defects.push_back({defect, std::max(in, out)});
        }
        tableNext = startsWith(line, "Size   Inflow (kg)");
    }
    return defects;
}

// The "koosurf" of the erosion flume example, as it stands.
std::string erosionExampleKoosurf() {
    std::ifstream in(fs::path(FLOXA3_SOURCE_DIR) / "examples/flume/erosion/koosurf");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The erosion flume's outline with the bed rising `rise` metres across its
// 1 m width.
std::string slopingKoosurf(double rise) {
    return movedKoosurf(erosionExampleKoosurf(),
                        [rise](int, int, double&, double& y, double& bed, double&) { bed += rise * y; });
}

// The erosion flume with its bed rising 0.05 m across its 1 m width, so that
// the downslope terms have a slope to act on. Run with enough inner flow
// iterations that the flow's own continuity does not blur the check, every
// step's table closes to 1e-4 % with either downslope option. The move along
// the slope of F 78 = 200 once shifted the concentrations before the bed
// booked its exchange (2 % of the throughflow created), and before the
// outflow was booked (5e-4 of the outflow lost every step).
TEST(FlumeExample, DownslopeTermsOnASlopingBedKeepEveryStepsBalance) {
    const std::string koosurf = slopingKoosurf(0.05);
    for (const char* option : {"F 78 200 0.6\n", "F 78 22 0.6\n"}) {
        SCOPED_TRACE(option);
        CaseDir dir;
        const FlumeRun r = runExample(dir, "erosion", std::string(option) + "F 33 10.0 400\nK 1 5 5000\n", koosurf);
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        const auto defects = stepDefects(r.log);
        ASSERT_EQ(defects.size(), 5u);
        for (const auto& [defect, through] : defects) {
            ASSERT_GT(through, 1.0);
            EXPECT_LT(std::fabs(defect), 1e-6 * through);
        }
    }
}

TEST(FlumeExample, LadenInflowDepositsAndKeepsTheMassBalance) {
    CaseDir dir;
    const FlumeRun r = runExample(dir, "deposition");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
    const Balance b = readBalance(r.log);
    EXPECT_GE(b.reports, 10);
    // 0.15 m3/s of water at a volume fraction of 0.002 for 30 steps of 10 s,
    // in kg of sediment.
    EXPECT_NEAR(b.inflow, 0.15 * 1000.0 * 0.002 * RelativeDensity * 10.0 * 30, 1e-3);
    EXPECT_GT(b.bedVolume, 0.0);
    // More comes in than leaves: the rest settles.
    EXPECT_GT(b.inflow, b.outflow + (b.suspended - b.suspendedAtStart));
    expectBalanceCloses(b);

    const PlanBed bed = readPlanBed(r.pav2);
    ASSERT_EQ(bed.z.size(), static_cast<size_t>(bed.ni * bed.nj)) << "no bed levels in pav2_00000.vtk";
    // The coarse load settles soon after the inlet.
    const int mid = bed.nj / 2;
    EXPECT_GT(bed.at(1, mid), InitialBedLevel);
    EXPECT_GT(bed.at(1, mid), bed.at(bed.ni - 2, mid));
}

// A heavier load raises the bed near the inlet past the lowest grid level
// within a few steps: those columns lose a cell, the faces are numbered anew,
// and the discharge groups must follow, or the next metric computation finds
// a group face that no longer exists and the run stops.
TEST(FlumeExample, BedRisingPastAGridLevelKeepsTheGroupsAndTheBalance) {
    CaseDir dir;
    const FlumeRun r = runExample(dir, "deposition", "M 1 1 0.01\n");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
    for (const std::string& line : r.log) EXPECT_EQ(line.find("which does not exist"), std::string::npos) << line;
    const Balance b = readBalance(r.log);
    EXPECT_GT(b.cellsAtEnd, 0);
    EXPECT_LT(b.cellsAtEnd, 320) << "no column lost a cell; the case does not show what it should";
    EXPECT_GT(b.bedVolume, 0.0);
    expectBalanceCloses(b);
}

// The fall velocity is a settling speed. Given negative (as if it pointed
// down), the bed exchange runs backwards: the bed grows under clear water
// that holds no sediment. The run says so before its first step, and the
// sediment it books out of nothing leaves its balance open: the end gate
// ends the run with exit code 2 (Def,PST -100 %).
TEST(FlumeExample, NegativeFallVelocityIsReported) {
    CaseDir dir;
    const FlumeRun r = runExample(dir, "erosion", "S 1 0.0003 -0.04\nK 1 1 5000\n");
    ASSERT_EQ(r.run.exitCode, 2) << r.run.output;
    EXPECT_NE(std::find_if(r.log.begin(), r.log.end(),
                           [](const std::string& line) {
                               return startsWith(line, "End check after letter S: the sediment balance does not close");
                           }),
              r.log.end());
    const auto warning = std::find_if(r.log.begin(), r.log.end(), [](const std::string& line) {
        return startsWith(line, "Warning: the fall velocity of size 1 is -0.04 m/s (S data set).");
    });
    ASSERT_NE(warning, r.log.end());
    const auto start = std::find(r.log.begin(), r.log.end(), " ***** In morphology_tsc **********");
    EXPECT_LT(warning, start) << "the warning comes with the settings, before the steps";
}

// The second-order scheme of the concentration spreads each face's
// convection over two upwind cells; the sediment loop's central coefficient
// must hold the second neighbours as well, or the balance misses sediment by
// many times the inflow.
TEST(FlumeExample, SecondOrderConcentrationKeepsTheMassBalance) {
    for (const char* variant : {"erosion", "deposition"}) {
        SCOPED_TRACE(variant);
        CaseDir dir;
        const FlumeRun r = runExample(dir, variant, "F 63 1\n");
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        const Balance b = readBalance(r.log);
        EXPECT_EQ(b.bedVolume < 0.0, std::string(variant) == "erosion");
        expectBalanceCloses(b);
    }
}

// Point smoothing (F 144 11) and the slope-driven exchange between columns
// (F 78 101) in the run: the continuity table still closes to 0.01 % of the
// outflow.
TEST(FlumeExample, LateralSmoothingAndSlopeExchangeKeepTheMassBalance) {
    CaseDir dir;
    const FlumeRun r = runExample(dir, "erosion", "F 144 11 0.1\nF 78 101 0.6\n");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
    const Balance b = readBalance(r.log);
    EXPECT_GE(b.reports, 10);
    EXPECT_LT(b.bedVolume, 0.0);
    expectBalanceCloses(b);
    expectTableClosesTightly(b);
}

// The multi-layer bed (three sizes, five layers) has its own bed change,
// which rebuilds the grid's bed from the layer stacks: the clear inflow
// erodes most where it enters, and the volume between the final and the
// initial grid bed is the volume the layers lost. With F 255 2 no bed change
// runs: the layers still lose their sediment, but the grid bed stays put.
TEST(FlumeExample, MultiLayerBedFollowsItsLayerStacks) {
    const std::string multiLayer =
        "F 79 0 3\nF 37 3\nF 134 5\nS 1 0.0006 0.07\nS 2 0.0003 0.04\nS 3 0.00015 0.015\n"
        "N 0 1 0.3\nN 0 2 0.4\nN 0 3 0.3\n";
    for (int algorithm : {5, 2}) {
        SCOPED_TRACE("F 255 " + std::to_string(algorithm));
        CaseDir dir;
        const FlumeRun r = runExample(dir, "erosion", multiLayer + "F 255 " + std::to_string(algorithm) + "\n");
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        for (const std::string& line : r.log) EXPECT_EQ(line.find("F 255"), std::string::npos) << line;
        const Balance b = readBalance(r.log);
        EXPECT_GE(b.reports, 10);
        ASSERT_LT(b.layers, -1.0) << "the layers lost hardly any sediment";

        const PlanBed bed = readPlanBed(r.pav2);
        ASSERT_EQ(bed.z.size(), static_cast<size_t>(bed.ni * bed.nj)) << "no bed levels in pav2_00000.vtk";
        const int mid = bed.nj / 2;
        if (algorithm == 5) {
            EXPECT_NEAR(b.bedVolumeMass, b.layers, 1e-3 * std::fabs(b.layers));
            for (double z : bed.z) EXPECT_LT(z, InitialBedLevel);
            EXPECT_LT(bed.at(1, mid), bed.at(bed.ni - 2, mid));
        } else {
            EXPECT_EQ(b.bedVolume, 0.0);
            for (double z : bed.z) EXPECT_EQ(z, InitialBedLevel);
        }
    }
}

// Each grain size is a balance of its own: what the clear inflow brings
// (nothing), what leaves, what is held in suspension and what the bed layers
// lost close size by size, for several sizes over the two-layer bed, for the
// multi-layer bed with one size and with three sizes, and without any bed
// change. The water each size's equation lets in at the inlet must be the
// water the flow lets in there (a logarithmic profile, F 202 1), or every
// size misses mass in proportion to how strongly it is stratified.
TEST(FlumeExample, EverySizeKeepsItsOwnMassBalance) {
    const std::string threeSizes =
        "F 79 0 3\nS 1 0.0006 0.07\nS 2 0.0003 0.04\nS 3 0.00015 0.015\nN 0 1 0.3\nN 0 2 0.4\nN 0 3 0.3\n";
    const std::string multiLayer = "F 37 3\nF 134 5\n";
    const struct {
        const char* name;
        std::string extra;
        int sizes;
    } cases[] = {
        {"three sizes, two layers", threeSizes, 3},
        {"three sizes, two layers, no bed change", threeSizes + "F 255 2\n", 3},
        {"one size, multi-layer bed", multiLayer + "F 255 5\n", 1},
        {"three sizes, multi-layer bed", threeSizes + multiLayer + "F 255 5\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        const FlumeRun r = runExample(dir, "erosion", c.extra + "K 1 10 5000\n");
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        const Balance b = readBalance(r.log);
        ASSERT_EQ(b.suspendedAtStart, 0.0) << "the per-size rows start from clear water";
        const std::vector<SizeRow> rows = lastTableRows(r.log);
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.sizes + 1)) << "no continuity table with every size";
        double outflowOfSizes = 0.0;
        for (const SizeRow& row : rows) {
            SCOPED_TRACE("size " + std::to_string(row.size));
            if (row.size > 0) outflowOfSizes += row.outflow;
            EXPECT_EQ(row.inflow, 0.0) << "clear water";
            ASSERT_GT(row.outflow, 0.1) << "hardly any sediment of this size moved";
            EXPECT_LT(row.layers, 0.0);
            const double defect = row.inflow - row.outflow - row.suspended - row.layers;
            EXPECT_LT(std::fabs(defect), 1e-3 * std::max(row.inflow, row.outflow))
                << "outflow " << row.outflow << " kg, suspended " << row.suspended << " kg, bed layers "
                << row.layers << " kg";
        }
        EXPECT_NEAR(outflowOfSizes, rows[0].outflow, 1e-5 * rows[0].outflow) << "row 0 is the sum of the sizes";
    }
}

// A stronger clear flow over 20 cell layers: the pick-up near the inlet is
// large and thin cells spread it slowly, and the deepening bed takes cells
// out of some columns when the grid is built again. The bed's loss is still
// found as outflow and suspension: the suspended sediment the bed gives up
// must all reach the water, however slowly its equation converges.
double erodingFlumeDefectShare(const Balance& b) {
    const double bedMass = b.bedVolume * SolidFraction * 1000.0 * RelativeDensity;
    const double defect = b.inflow - b.outflow - (b.suspended - b.suspendedAtStart) - bedMass;
    return std::fabs(defect) / std::max(b.outflow, std::fabs(bedMass));
}

void runErodingFlumeWithThinCells(const CaseDir& dir, Balance& b) {
    const FlumeRun r = runExample(dir, "erosion", "G 1 23 5 22 1\nF 237 1 0.3\nF 237 2 0.3\nK 1 15 5000\n");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
    b = readBalance(r.log);
    ASSERT_FALSE(std::isnan(b.bedVolume)) << "no bed volume in the end summary";
}

TEST(FlumeExample, ErodingFlumeWithThinCellsKeepsTheMassBalance) {
    CaseDir dir;
    Balance b;
    ASSERT_NO_FATAL_FAILURE(runErodingFlumeWithThinCells(dir, b));
    EXPECT_GT(b.cellsAtEnd, 0);
    EXPECT_LT(b.cellsAtEnd, 800) << "no column lost a cell; the case does not show what it should";
    EXPECT_LT(erodingFlumeDefectShare(b), 0.01) << "outflow " << b.outflow << " kg, suspended " << b.suspended
                                                 << " kg, bed volume " << b.bedVolume << " m3";
}

// The same run to 0.1 %, the closure of a case whose grid changes every
// step. In the first steps and after columns lose a cell, the flow's few
// iterations leave the water fluxes of the cells just above the bottom cells
// off by up to 1 % of what flows through them; the concentration's central
// coefficient, the sum of its neighbour coefficients, would turn that water
// imbalance into sediment lost or gained (0.7 % of the run, about 7 kg in
// each of the two steps after the rebuild).
TEST(FlumeExample, ErodingFlumeWithThinCellsClosesToATenthOfAPercent) {
    CaseDir dir;
    Balance b;
    ASSERT_NO_FATAL_FAILURE(runErodingFlumeWithThinCells(dir, b));
    EXPECT_LT(erodingFlumeDefectShare(b), 0.001);
}

}  // namespace

namespace {

// The volumes of the "bag_res" lines (after the header and the count line):
// dredged (negative) and fed (positive) summed apart.
struct BaggerVolumes {
    double dredged = 0.0, fed = 0.0;
    int lines = 0;
};

BaggerVolumes readBagRes(const CaseDir& dir) {
    BaggerVolumes v;
    const auto lines = dir.lines("bag_res");
    for (std::size_t n = 3; n < lines.size(); ++n) {
        double t = 0, volume = 0;
        if (std::sscanf(lines[n].c_str(), "%lf, %lf", &t, &volume) != 2) continue;
        ++v.lines;
        (volume < 0 ? v.dredged : v.fed) += volume;
    }
    return v;
}

// The eroding flume (30 steps of 10 s) with a pit dredged 5 cm below the bed
// in its middle (columns i 13..16, j 3, 100 s to 250 s) and 2 cm of sand fed
// over its upper end (columns i 4..6, j 2..3, 50 s to 250 s): the clear
// inflow carries no sediment, so the fed mass is all the inflow, and the
// sediment that left the flume, was dredged or stayed in the water is what
// the bed lost.
TEST(FlumeExample, DredgingAndFeedingKeepTheMassBalance) {
    CaseDir dir;
    std::string bagger = "T 100 250\nN 12 16 2 3\n";
    for (int i = 12; i <= 16; ++i)
        for (int j = 2; j <= 3; ++j) bagger += "K " + std::to_string(i) + " " + std::to_string(j) + " 0 0 9.95\n";
    bagger += "T 50 250\nN 4 6 2 3\nZ 0.02\nF 1\n";
    dir.write("bagger", bagger);
    const FlumeRun r = runExample(dir, "erosion", "F 386 1 2\n");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
    const Balance b = readBalance(r.log);
    const BaggerVolumes v = readBagRes(dir);
    // Steps 60..240 feed, 110..240 dredge.
    EXPECT_EQ(v.lines, 19 + 14);
    const double density = SolidFraction * 1000.0 * RelativeDensity;
    // Six columns of 0.5 m x 0.5 m get 2 cm each.
    EXPECT_NEAR(v.fed, 0.02 * 6 * 0.25, 1e-9);
    EXPECT_LT(v.dredged, 0.0);
    EXPECT_NEAR(b.inflow, v.fed * density, 1e-6 * v.fed * density) << "the feed is the inflow";
    ASSERT_FALSE(std::isnan(b.bedVolume));
    const double dredged = -v.dredged * density, bed = b.bedVolume * density;
    // The table's outflow holds the dredged mass beside what the water took
    // out at the outlet.
    const double defect = b.inflow - b.outflow - (b.suspended - b.suspendedAtStart) - bed;
    const double moved = std::max({b.inflow, b.outflow, dredged});
    EXPECT_NEAR(b.summaryOutflow, b.outflow, 1e-6 * moved) << "the headline outflow holds the dredged mass too";
    EXPECT_NEAR(b.summaryInflow, b.inflow, 1e-6 * moved) << "the headline inflow holds the fed mass";
    std::printf("fed %g kg, outflow %g kg, dredged %g kg, suspended %g kg, bed %g kg, defect %g kg\n", b.inflow,
                b.outflow, dredged, b.suspended - b.suspendedAtStart, bed, defect);
    EXPECT_LT(std::fabs(defect), 1e-3 * moved);
    // The layer stacks lost and gained what the grid did.
    EXPECT_NEAR(b.layers, bed, 1e-3 * moved);
}

}  // namespace

// F 350: the discharge of 150 l/s against the reference 1000 x 0.6 gives
// 20 x (600 / 150)^1 = 80 s, which the following steps advance by.
TEST(FlumeExample, DischargeSetsTheTimeStepOfTheFollowingSteps) {
    CaseDir dir;
    const FlumeRun r = runExample(dir, "erosion", "F 350 20 1 0.6 1\n");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
    std::vector<double> times;
    for (const std::string& line : r.log) {
        double t = 0.0;
        if (line.find(". Continuity: Bedchange ") != std::string::npos &&
            std::sscanf(line.c_str(), "Time: %lg.", &t) == 1)
            times.push_back(t);
    }
    ASSERT_GE(times.size(), 3u);
    EXPECT_NEAR(times[2] - times[1], 80.0, 1e-6);
    // Later reports come every few steps: always whole steps of 80 s.
    for (size_t k = 2; k < times.size(); ++k) {
        const double steps = (times[k] - times[k - 1]) / 80.0;
        EXPECT_GE(steps, 1.0 - 1e-9) << "report " << k;
        EXPECT_NEAR(steps, std::round(steps), 1e-9) << "report " << k;
    }
}

// F 413 = 1: the i-lines of the flume rescaled to the inflow in every
// sediment step; the run ends normally and its balance still closes.
TEST(FlumeExample, LineFluxesRescaledToTheInflowKeepTheMassBalance) {
    CaseDir dir;
    const FlumeRun r = runExample(dir, "erosion", "F 413 1\n");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
    const Balance b = readBalance(r.log);
    EXPECT_GE(b.reports, 10);
    expectBalanceCloses(b);
}

namespace {

// Row 0 (all sizes) of a continuity table as printed, with the dredged and
// fed columns where the run has them and the grid's own bed change.
struct TotalsRow {
    double inflow = NAN, outflow = NAN, suspended = NAN, layers = NAN, bed = NAN;
    double defect = NAN, defect2 = NAN, percent = NAN, percent2 = NAN;
    double fed = 0.0, dredged = 0.0;
    double grid = NAN, gridDefect = NAN, gridPercent = NAN;
};

// The columns of the table header: names of one or two words (those in
// parentheses belong to the name before them).
std::vector<std::string> tableColumns(const std::string& header) {
    std::vector<std::string> names;
    std::istringstream in(header);
    std::string word;
    while (in >> word) {
        if (word[0] == '(' && !names.empty())
            names.back() += " " + word;
        else
            names.push_back(word);
    }
    return names;
}

std::vector<TotalsRow> totalsRows(const std::vector<std::string>& log) {
    std::vector<TotalsRow> rows;
    std::vector<std::string> columns;
    for (const std::string& line : log) {
        if (!columns.empty()) {
            std::istringstream in(line);
            std::vector<double> values;
            double v;
            while (in >> v) values.push_back(v);
            if (values.size() == columns.size() && values[0] == 0.0) {
                TotalsRow r;
                for (std::size_t k = 1; k < columns.size(); ++k) {
                    const std::string& name = columns[k];
                    double* slot = name == "Inflow (kg)"     ? &r.inflow
                                   : name == "Outflow (kg)"  ? &r.outflow
                                   : name == "Suspension"    ? &r.suspended
                                   : name == "BedLayerCh"    ? &r.layers
                                   : name == "Bedchange"     ? &r.bed
                                   : name == "Defect"        ? &r.defect
                                   : name == "Defect2"       ? &r.defect2
                                   : name == "Def,PST"       ? &r.percent
                                   : name == "Def2,PST"      ? &r.percent2
                                   : name == "Fed (kg)"      ? &r.fed
                                   : name == "Dredged (kg)"  ? &r.dredged
                                   : name == "GridBed (kg)"  ? &r.grid
                                   : name == "GridDef"       ? &r.gridDefect
                                   : name == "GridDef,PST"   ? &r.gridPercent
                                                             : nullptr;
                    if (slot) *slot = values[k];
                }
                rows.push_back(r);
            }
        }
        columns.clear();
        if (startsWith(line, "Size   Inflow (kg)")) columns = tableColumns(line);
    }
    return rows;
}

// A pit dredged 5 cm below the bed in the middle of the flume (columns i
// 8..12, j 2..3, 50 s to 150 s) and, when asked, 2 cm of sand fed over its
// upper end (columns i 4..6, j 2..3, 50 s to 250 s).
std::string baggerFile(bool feed) {
    std::string bagger = "T 50 150\nN 8 12 2 3\n";
    for (int i = 8; i <= 12; ++i)
        for (int j = 2; j <= 3; ++j) bagger += "K " + std::to_string(i) + " " + std::to_string(j) + " 0 0 9.95\n";
    if (feed) bagger += "T 50 250\nN 4 6 2 3\nZ 0.02\nF 1\n";
    return bagger;
}

// The erosion flume's "koosurf" with `raise(i, j)` added to each point's bed
// and `wet(i, j)` to its start level.
template <class Raise, class Wet>
std::string erosionKoosurf(Raise raise, Wet wet) {
    return reshapedKoosurf(erosionExampleKoosurf(), [&](int i, int j, double& bed, double& level) {
        bed += raise(i, j);
        level += wet(i, j);
    });
}

// The erosion flume with 0.1 m added to the bed at point lines i 9..11.
std::string bumpKoosurf() {
    return erosionKoosurf([](int i, int) { return i >= 9 && i <= 11 ? 0.1 : 0.0; }, [](int, int) { return 0.0; });
}

// The erosion flume with a bar at its north wall: 0.4 m added to the bed and
// the start level of the wall points j = 3 at i 9..12 (dry at the start).
std::string barKoosurf() {
    auto bar = [](int i, int j) { return j == 3 && i >= 9 && i <= 12 ? 0.4 : 0.0; };
    return erosionKoosurf(bar, bar);
}

// A flume 3 m wide (seven point rows 0.5 m apart) with a 5 cm mound on its
// middle line at i 9..12, run with 0.3 m3/s.
const char* const WideFlume = "G 1 23 9 10 1\nF 237 1 0.3\nF 237 2 0.3\n";
std::string wideKoosurf() {
    std::string koosurf;
    char line[128];
    for (int i = 1; i <= 21; ++i)
        for (int j = 1; j <= 7; ++j) {
            const double bed = 10.0 + (j == 4 && i >= 9 && i <= 12 ? 0.05 : 0.0);
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, 0.5 * (i - 1), 0.5 * (j - 1), bed, 10.3);
            koosurf += line;
        }
    return koosurf;
}

// 10 cm of sand, half of each size, fed at the points around columns i 4..6,
// j 2..3 from 20 s to 80 s.
std::string pointFeedFile() {
    std::string bagger = "T 20 80\nN 4 6 2 3\n";
    for (int i = 3; i <= 6; ++i)
        for (int j = 1; j <= 3; ++j) bagger += "D " + std::to_string(i) + " " + std::to_string(j) + " 0 0 0.1\n";
    return bagger + "F 0.5 0.5\n";
}

struct BalanceCase {
    const char* name;
    const char* variant;  // erosion or deposition
    std::string extra;
    std::string koosurf;  // empty: the example's
    std::string bagger;   // empty: no dredging
    double tolerance;     // share of the larger of inflow and outflow
    std::string bedrough = {};  // empty: no "bedrough" file
    std::string timei = {};     // empty: no "timei" series
};

// A hydrograph in "timei": the inflow rises from 0.15 to 0.2 m3/s between
// 100 s and 200 s and brings a volume fraction of 1e-4 to 3e-4.
const char* const RisingInflow = "I 0 0.15 0.15 10.3 10.3 0.0001\nI 100 0.15 0.15 10.3 10.3 0.0001\n"
                                 "I 200 0.2 0.2 10.3 10.3 0.0003\nI 300 0.2 0.2 10.3 10.3 0.0003\n";

// A "bedrough" file giving every column the roughness ks (m).
std::string bedroughFile(double ks) {
    std::string text;
    char line[64];
    for (int i = 1; i <= 22; ++i)
        for (int j = 1; j <= 4; ++j) {
            std::snprintf(line, sizeof line, "B %d %d %g\n", i, j, ks);
            text += line;
        }
    return text;
}

std::vector<BalanceCase> balanceCases() {
    return {
        {"default_erosion", "erosion", "", "", "", 1e-4},
        {"default_deposition", "deposition", "", "", "", 1e-4},
        // Settling through the bed face taken implicitly once more.
        {"f303_1_two_sizes", "erosion", std::string(TwoSizes) + "F 303 1\n", "", "", 1e-4},
        // The implicit pick-up of the bed cells alone.
        {"f303_2_two_sizes", "erosion", std::string(TwoSizes) + "F 303 2\n", "", "", 1e-4},
        {"f386_1_dredging", "erosion", "F 386 1 1\n", "", baggerFile(false), 1e-4},
        {"f386_1_dredging_and_feeding", "erosion", "F 386 1 2\n", "", baggerFile(true), 1e-4},
        // Smoothing of the pending bed changes.
        {"f144_5", "erosion", "F 144 5 0.5\n", "", "", 1e-4},
        // The downslope move of the multi-layer bed needs a slope steeper
        // than a bottom cell between columns: 20 thin levels, and a grid
        // that changes each step (0.1 %).
        {"f78_2_sloping_bed", "erosion",
         std::string(TwoSizes) + "G 1 23 5 20 2\nF 37 3\nF 255 5\nF 78 2 0.6\nF 33 10.0 400\nK 1 5 5000\n",
         slopingKoosurf(0.12), "", 1e-3},
        {"f78_4_sloping_bed", "erosion",
         std::string(TwoSizes) + "G 1 23 5 20 2\nF 37 3\nF 255 5\nF 78 4 0.6\nF 33 10.0 400\nK 1 5 5000\n",
         slopingKoosurf(0.12), "", 1e-3},
        // The depth-averaged flow: its 3-D cells get fluxes that balance.
        {"f68_3_depth_averaged", "erosion", "F 68 3\n", "", "", 1e-4},
        // A stable soil block beside the flume.
        {"soil_block", "erosion", "G 1 23 12 10 1\nF 236 100 0 1000 0.8\n", "", "", 1e-4},
        // The flow recomputed only every n-th step while the grid follows
        // the bed every step (or every second one): the old fluxes on the
        // moved grid.
        {"f454_10_erosion", "erosion", "F 454 10\n", "", "", 1e-4},
        {"f454_10_deposition", "deposition", "F 454 10\n", "", "", 1e-4},
        {"f454_5_f99_2", "erosion", "F 454 5\nF 99 2\n", "", "", 1e-4},
        // The bed cells at the outlet lose what the outlet books (their own
        // share of the outflow lost 0.5 % of the run).
        {"f37_1_erosion", "erosion", "F 37 1\n", "", "", 1e-4},
        {"f37_1_deposition_two_sizes", "deposition", std::string(TwoSizes) + "F 37 1\nK 1 10 5000\n", "", "", 1e-4},
        // The points share out the columns' volume changes (the plain mean of
        // the columns around each point moved the bed 0.14 % off).
        {"f255_3", "erosion", "F 255 3\nK 1 10 5000\n", "", "", 1e-4},
        // The smoothing of the grid points moves volume between points by
        // the areas they stand for (a quarter of the level to an edge point
        // lost 4 % of the bed change), and the corners of a column move
        // about their mean.
        {"f144_11_wide", "erosion", std::string(WideFlume) + "F 144 11 0.5\n", wideKoosurf(), "", 1e-4},
        {"f144_13_wide", "erosion", std::string(WideFlume) + "F 144 13 0.5\n", wideKoosurf(), "", 1e-4},
        {"f144_6_wide", "erosion", std::string(WideFlume) + "F 144 6 0.5\n", wideKoosurf(), "", 1e-4},
        // The edges held at the start bed give their volume to the inner
        // corners of their columns (a fifth of the bed change was lost).
        {"f222_2_wide", "erosion", std::string(WideFlume) + "F 222 2\n", wideKoosurf(), "", 1e-4},
        // Corner areas shaped by the flow or the corner levels still place
        // the column's volume (5.5 % and 1.2 % off before).
        {"f205_5_wide", "erosion", std::string(WideFlume) + "F 205 5 2\n", wideKoosurf(), "", 1e-4},
        {"f205_1_wide", "erosion", std::string(WideFlume) + "F 205 1 2\n", wideKoosurf(), "", 1e-4},
        // Between flow computations the sediment rides the solved fluxes,
        // and a grid that gained cells as the bump eroded gets a flow of its
        // own (the fluxes the grid made from the velocities lost 22 %).
        {"f454_10_bump", "erosion", "F 454 10\n", bumpKoosurf(), "", 1e-4},
        {"f454_2_bump", "erosion", "F 454 2\n", bumpKoosurf(), "", 1e-4},
        // 22 thin levels, where the grid gains and loses cells often (10.6 %
        // before).
        {"f454_10_thin_levels", "erosion", "G 1 23 5 22 1\nF 237 1 0.3\nF 237 2 0.3\nF 454 10\n", "", "", 1e-4},
        // Steps of 1000 s, where the time term of a thin cell is a
        // thousandth of its throughflow: the water a cell gains in net from
        // a flow a few tenths of a percent off continuity keeps the sediment
        // it brings (1.7 % lost in the first step of 20 levels when it kept
        // at most half the time term), and a flow within a thousandth of
        // continuity rides balanced column fluxes too (-0.03 % made with
        // 10 levels, -0.02 % with 20).
        {"f33_1000_thin_levels", "erosion", "G 1 23 5 22 1\nF 33 1000.0 100\nK 1 14 5000\n", "", "", 1e-4},
        {"f33_1000", "erosion", "F 33 1000.0 100\n", "", "", 1e-4},
        // The bank cells of a cross slope give the lower cells what they
        // held at the start of the step (a sink on the new concentration
        // lost 17.6 % of the outflow).
        {"f78_31_sloping_bed", "erosion",
         std::string(TwoSizes) + "G 1 23 5 20 2\nF 37 3\nF 255 5\nF 78 31 0.6\nF 33 10.0 400\nK 1 5 5000\n",
         slopingKoosurf(0.12), "", 1e-3},
        {"f78_31_sloping_bed_one_size", "erosion",
         "G 1 23 5 20 1\nF 37 3\nF 255 5\nF 78 31 0.6\nF 33 10.0 400\nK 1 5 5000\n", slopingKoosurf(0.12), "", 1e-3},
        {"f78_33_sloping_bed_laden", "deposition",
         std::string(TwoSizes) + "G 1 23 5 20 2\nF 37 3\nF 255 5\nF 78 33 0.6\nF 33 10.0 400\nK 1 5 5000\n",
         slopingKoosurf(0.12), "", 1e-3},
        // The capacity scaling moves the equilibrium with the suspension: the
        // last pass's equation is swept on until the water holds what the
        // bed gave (0.32 % lost before).
        {"f484_1_two_sizes", "erosion", std::string(TwoSizes) + "F 484 1\n", "", "", 1e-4},
        // The near-bed velocity turned down a 5 % cross slope: the sediment
        // rides the step's fluxes plus the turn (the fluxes made again from
        // the velocities created 0.56 %).
        {"f78_1_cross_slope", "erosion", "F 78 1 0.6\n", slopingKoosurf(0.05), "", 1e-4},
        // With 1000 s steps the turn brings a cell more water than its time
        // term; the cell keeps the sediment it brings (2.7 % lost before).
        {"f78_1_cross_slope_long_steps", "erosion", "F 78 1 0.6\nF 33 1000.0 100\n", slopingKoosurf(0.05), "", 1e-4},
        // Sand fed at points into the multi-layer bed: the fed mass is in the
        // table's and the headline's bed change, and in the grid's.
        // Every corner of a column moves alike; at the walls the common
        // move places the column's whole volume (a wall column lost a
        // quarter of its change: -31.6 % of the outflow).
        // The roughness of "bedrough" on a generated grid (the file was not
        // read, the bed had a roughness of 0 and nothing moved).
        {"f90_1_bedrough", "erosion", "F 90 1\n", "", "", 1e-4, bedroughFile(0.02)},
        {"f396_1_erosion", "erosion", "F 396 1\n", "", "", 1e-4},
        {"f396_1_deposition", "deposition", "F 396 1\n", "", "", 1e-4},
        // The Richardson damping of the stratified laden inflow.
        {"f71_1_deposition", "deposition", "F 71 1\n", "", "", 1e-4},
        // The same damping on the eddy viscosity itself.
        {"f71_2_erosion", "erosion", "F 71 2\n", "", "", 1e-4},
        {"f386_2_feed_points_multi_layer", "erosion",
         std::string(TwoSizes) + "F 37 3\nF 134 5\nF 255 5\nF 386 2 1\nK 1 10 5000\n", "", pointFeedFile(), 1e-4},
        // Slides that move the grid points of the layered bed: the stacks
        // follow them, grain for grain.
        {"f56_200_bump_layered", "erosion", std::string(TwoSizes) + "F 37 3\nF 134 5\nF 255 5\nF 56 200 0.05\n",
         bumpKoosurf(), "", 1e-4},
        {"f56_207_bump_layered_deposition", "deposition",
         std::string(TwoSizes) + "F 37 3\nF 134 5\nF 255 5\nF 56 207 0.05\n", bumpKoosurf(), "", 1e-4},
        {"f56_3_bump_layered_one_size", "erosion", "F 37 3\nF 134 5\nF 255 5\nF 56 3 0.05\n", bumpKoosurf(), "",
         1e-4},
        // A slide beside the dry bar at the wall moves as much sand down as up
        // (the bar's wall points stand for half the area of the middle ones).
        {"f56_200_bar", "erosion", "F 56 200 0.5\n", barKoosurf(), "", 1e-4},
        {"f56_207_bar_deposition", "deposition", "F 56 207 0.5\n", barKoosurf(), "", 1e-4},
        // The grid follows its layer stacks beside the bar without lifting
        // the points next to it (159 kg made in the first step before).
        {"f255_4_bar", "erosion", "F 255 4\n", barKoosurf(), "", 1e-4},
        {"f255_4_bar_deposition", "deposition", "F 255 4\n", barKoosurf(), "", 1e-4},
        {"f255_4_bar_layered_two_sizes", "erosion", std::string(TwoSizes) + "F 255 4\nF 37 3\nF 134 5\n",
         barKoosurf(), "", 1e-4},
        // The bump worn down to a non-erodible level between its top and the
        // flat bed: a column's corners reach the level while its layers still
        // hold sediment (the columns beside took the shared points down), and
        // the erosion they cannot give comes from the nearest points that
        // hold some. Left unplaced, 7.8 kg (6.6 %) left the flume that no
        // bed lost; 16.7 % with F 255 3, 22.7 % with the slides of F 56 3.
        {"f42_bump", "erosion", "F 42 10.05\n", bumpKoosurf(), "", 1e-4},
        {"f42_bump_f255_1", "erosion", "F 42 10.05\nF 255 1\n", bumpKoosurf(), "", 1e-4},
        {"f42_bump_f255_3", "erosion", "F 42 10.05\nF 255 3\n", bumpKoosurf(), "", 1e-4},
        {"f42_bump_f255_4", "erosion", "F 42 10.05\nF 255 4\n", bumpKoosurf(), "", 1e-4},
        {"f42_bump_f56_3", "erosion", "F 42 10.05\nF 56 3 0.05\n", bumpKoosurf(), "", 1e-4},
        {"f42_bump_f56_200", "erosion", "F 42 10.05\nF 56 200 0.05\n", bumpKoosurf(), "", 1e-4},
        {"f42_bump_layered", "erosion", std::string(TwoSizes) + "F 42 10.05\nF 37 3\nF 134 5\nF 255 5\n",
         bumpKoosurf(), "", 1e-4},
        // A pit dredged toward 9.95 m over a fixed level above it stops at
        // the level and takes only the sand the stack holds (the sand not
        // there was booked as dredged: 46 % off); below it the booking closes
        // (a Defect of -26.7 kg failed a balance the grid kept).
        {"f42_pit_above_dredging", "erosion", "F 386 1 1\nF 42 9.97\n", "", baggerFile(false), 1e-4},
        {"f42_pit_above_dredging_f255_4", "erosion", "F 386 1 1\nF 42 9.97\nF 255 4\n", "",
         baggerFile(false), 1e-4},
        {"f42_pit_below_dredging", "erosion", "F 386 1 1\nF 42 9.94\n", "", baggerFile(false), 1e-4},
        // A hydrograph between flow computations: a step whose inflow
        // changed computes its flow (the kept fluxes carried the old inflow
        // and 0.6 % was made at the inlet).
        {"f454_10_hydrograph", "erosion", "F 454 10\n", "", "", 1e-4, "", RisingInflow},
        // The multi-neighbour grid, whose bed change is each bed cell's own
        // balance of what its neighbours bring and take: with the settling
        // model the pick-up was laid down again (37 kg in the clear flume's
        // first 10 s), and the cells beside a taller column, whose listed
        // neighbours no central coefficient or per-size sweep held, made
        // 0.08 % (one size) and 0.005 % (two sizes) of the run.
        {"f137_erosion", "erosion", "F 137 1\n", "", "", 1e-4},
        {"f137_deposition", "deposition", "F 137 1\n", "", "", 1e-4},
        {"f137_two_sizes", "erosion", std::string(TwoSizes) + "F 137 1\n", "", "", 1e-4},
        {"f137_f37_1_two_sizes", "erosion", std::string(TwoSizes) + "F 137 1\nF 37 1\n", "", "", 1e-4},
        // Forty levels make every column thin (a bottom cell of 7.5 mm under
        // a 0.5 m face): the momentum coefficient averaged over the columns
        // carries the sediment as the flow without it.
        {"f327_thin_columns", "erosion", "G 1 23 5 41 1\nF 327 1\n", "", "", 1e-4},
    };
}

void PrintTo(const BalanceCase& c, std::ostream* os) { *os << c.name; }

// Bed levels by point (i, j) of a "koosurf" text.
std::map<std::pair<int, int>, double> koosurfBeds(const std::string& text) {
    std::map<std::pair<int, int>, double> bed;
    std::istringstream in(text);
    int i, j;
    double x, y, z, water;
    while (in >> i >> j >> x >> y >> z >> water) bed[{i, j}] = z;
    return bed;
}

// Where the end bed (the last "koosurf.NNNN" the run wrote) lies below the
// non-erodible level F 42 gives, lowered to the start bed where that stands
// below it: the points below by more than the file's rounding and the
// deepest of them (m). An empty text when the case gives no F 42.
struct BelowFixedLevel {
    int points = 0;
    double deepest = 0.0;
    std::string where;
};
BelowFixedLevel endBedBelowFixedLevel(const CaseDir& dir, const std::string& extra, const std::string& startKoosurf) {
    BelowFixedLevel below;
    const std::size_t at = extra.find("F 42 ");
    if (at == std::string::npos) return below;
    const double level = std::stod(extra.substr(at + 5));
    std::string last;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("koosurf.", 0) == 0 && name.size() == 12 && name > last) last = name;
    }
    if (last.empty()) {
        below.where = "no koosurf.NNNN written";
        return below;
    }
    const auto start = koosurfBeds(startKoosurf);
    for (const auto& [point, z] : koosurfBeds(dir.read(last))) {
        const auto s = start.find(point);
        if (s == start.end()) continue;
        const double depth = std::min(level, s->second) - z;
        if (depth <= 2e-6) continue;
        ++below.points;
        if (depth > below.deepest) {
            below.deepest = depth;
            below.where = "i,j " + std::to_string(point.first) + " " + std::to_string(point.second);
        }
    }
    return below;
}

class SedimentBalanceOption : public ::testing::TestWithParam<BalanceCase> {};

// Every continuity table closes; the last one's Def,PST is what the masses
// summed apart give: the grid's bed change from the end summary, the fed and
// dredged volumes of "bag_res", the outflow and the suspended mass; and the
// layer stacks changed as the grid bed did.
TEST_P(SedimentBalanceOption, EveryTableClosesAndThePrintedDefectIsTheSummedMasses) {
    const BalanceCase& c = GetParam();
    CaseDir dir;
    if (!c.bagger.empty()) dir.write("bagger", c.bagger);
    if (!c.bedrough.empty()) dir.write("bedrough", c.bedrough);
    if (!c.timei.empty()) dir.write("timei", c.timei);
    // With a non-erodible level the run writes its end bed ("koosurf.NNNN").
    const bool fixedLevel = c.extra.find("F 42 ") != std::string::npos;
    const FlumeRun r = runExample(dir, c.variant, c.extra + (fixedLevel ? "F 329 1 0 0 0 0 1 1 0 0 0 0 0 0 0 6\n" : ""),
                                  c.koosurf);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
    const std::vector<TotalsRow> rows = totalsRows(r.log);
    ASSERT_GE(rows.size(), 5u) << "no continuity tables";
    // Each table to the share of what passed through in the whole run: the
    // first steps move little, and a gram there is no fault.
    const double runThrough = std::max(std::fabs(rows.back().inflow), std::fabs(rows.back().outflow));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const TotalsRow& t = rows[k];
        EXPECT_LT(std::fabs(t.defect), c.tolerance * runThrough) << "table " << k;
        EXPECT_LT(std::fabs(t.defect2), c.tolerance * runThrough) << "table " << k;
    }

    const Balance b = readBalance(r.log);
    ASSERT_FALSE(std::isnan(b.bedVolume)) << "no bed volume in the end summary";
    const TotalsRow& last = rows.back();
    const double density = SolidFraction * 1000.0 * RelativeDensity;
    double fed = 0.0, dredged = 0.0, bagResRounding = 0.0;
    if (!c.bagger.empty()) {
        const BaggerVolumes v = readBagRes(dir);
        // "bag_res" prints each step's volume to 1e-6 m3 (a cubic centimetre).
        bagResRounding = v.lines * 0.5e-6 * density;
        fed = v.fed * density;
        dredged = -v.dredged * density;
        if (c.bagger.find("\nK ") != std::string::npos) {
            ASSERT_GT(dredged, 1.0) << "the pit was not dredged";
        }
    }
    const double through = std::max({last.inflow, last.outflow, 1e-10});
    ASSERT_GT(through, 1.0) << "hardly any sediment moved";
    // The table prints six figures.
    EXPECT_NEAR(last.fed, fed, 1e-5 * through + bagResRounding);
    EXPECT_NEAR(last.dredged, dredged, 1e-5 * through + bagResRounding);
    // The water's inflow and outflow apart from the bed operations: the
    // clear inflow brings nothing.
    const double boundaryInflow = last.inflow - last.fed;
    if (std::string(c.variant) == "erosion" && c.timei.empty()) {
        EXPECT_NEAR(boundaryInflow, 0.0, 1e-9);
    }
    const double gridBed = b.bedVolume * density;
    const double boundaryOutflow = last.outflow - last.dredged;
    const double summed =
        boundaryInflow + fed - boundaryOutflow - dredged - (last.suspended - b.suspendedAtStart) - gridBed;
    EXPECT_NEAR(last.percent, 100.0 * summed / through, 100.0 * c.tolerance);
    EXPECT_NEAR(last.layers, gridBed, c.tolerance * through) << "the layer stacks and the grid bed changed alike";
    EXPECT_NEAR(last.bed, gridBed, c.tolerance * through) << "the booked bed change is the grid's";
    // The table's own grid column is the bed the end summary gives, and its
    // defect is the one summed apart.
    EXPECT_NEAR(last.grid, gridBed, 1e-5 * through);
    EXPECT_NEAR(last.gridDefect, summed, c.tolerance * through);
    EXPECT_NEAR(last.gridPercent, 100.0 * summed / through, 100.0 * c.tolerance);
    // The headline totals hold the same masses as the table.
    EXPECT_NEAR(b.summaryInflow, last.inflow, 1e-5 * through);
    EXPECT_NEAR(b.summaryOutflow, last.outflow, 1e-5 * through);
    EXPECT_NEAR(b.bedChangeMass, last.bed, 1e-5 * through) << "the headline bed change is the table's";
    // No point of the end bed lies below the non-erodible level: a balance
    // that closes while the grid digs under the fixed layer is no sound end.
    if (std::string(c.variant) == "erosion") {
        const BelowFixedLevel below =
            endBedBelowFixedLevel(dir, c.extra, c.koosurf.empty() ? erosionExampleKoosurf() : c.koosurf);
        EXPECT_EQ(below.points, 0) << "deepest " << below.deepest << " m below the level at " << below.where;
        EXPECT_TRUE(below.where.empty() || below.points > 0) << below.where;
    }
}

INSTANTIATE_TEST_SUITE_P(FlumeExample, SedimentBalanceOption, ::testing::ValuesIn(balanceCases()),
                         [](const ::testing::TestParamInfo<BalanceCase>& info) { return info.param.name; });

// Two sizes and the pit dredged 5 cm: every size's row of the last table
// closes with the bed-change forms that allocate a table of solid fractions
// for the layered bed (F 255 3 and 4), which the two-layer bed leaves empty:
// read as zero, the dredged sand was booked with the active layer's sizes
// instead of the inactive layer's it came from (1.04 kg of one size as the
// other from the first dredging on).
TEST(FlumeExample, DredgingBooksEachSizeAsTheLayerGaveIt) {
    for (const char* form : {"F 255 3\n", "F 255 4\n"}) {
        SCOPED_TRACE(form);
        CaseDir dir;
        dir.write("bagger", baggerFile(false));
        const FlumeRun r = runExample(dir, "erosion", std::string(TwoSizes) + "F 386 1 1\n" + form);
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        const BaggerVolumes v = readBagRes(dir);
        ASSERT_LT(v.dredged, -1e-3) << "the pit was not dredged";
        const std::vector<SizeRow> rows = lastTableRows(r.log);
        ASSERT_EQ(rows.size(), 3u);
        const double through = std::max(rows[0].outflow, 1.0);
        for (const SizeRow& row : rows) {
            // Clear water and a flume that starts clear; the table prints six
            // figures.
            const double defect = row.inflow - row.outflow - row.suspended - row.layers;
            EXPECT_LT(std::fabs(defect), 1e-5 * through) << "size " << row.size;
        }
    }
}

// The pit's points each have their target (9.95 m, i 8..12, j 2..3). With
// the bed-change forms that move the points from column values the pit
// ended where those rules put its points: a wall point took its column's
// whole change, a shared point half (9.925 m with F 255 3, 9.870 m with
// F 255 4 for two sizes), and with the fixed level of F 42 the far wall
// point of the column beside the pit rose by 2.5 cm. Measured from the end
// bed the run wrote: every pit point ends at its target (the window ends
// with the run, so only the last step's scour or settling lies between),
// the far wall beside the pit moves only as the flume scours it, and the grid's own bed lost
// what the table sends out of the flume (outflow and dredged) and keeps in
// suspension.
TEST(FlumeExample, ADredgedPitEndsAtEachPointsTargetAndTheGridLosesWhatIsBooked) {
    struct PitCase {
        const char* name;
        std::string extra;
        double level;  // where the pit's points are to end
    };
    const std::vector<PitCase> cases = {
        {"one size, F 255 3", "F 386 1 1\nF 255 3\n", 9.95},
        {"one size, F 255 4", "F 386 1 1\nF 255 4\n", 9.95},
        {"two sizes, F 255 3", std::string(TwoSizes) + "F 386 1 1\nF 255 3\n", 9.95},
        {"two sizes, F 255 4", std::string(TwoSizes) + "F 386 1 1\nF 255 4\n", 9.95},
        {"fixed level above the target, F 255 4", "F 386 1 1\nF 42 9.97\nF 255 4\n", 9.97},
        // Dredged after the fraction update of the step.
        {"dredging that waits for the update, F 255 3", "F 386 2 1\nF 255 3\n", 9.95},
    };
    std::string bagger = "T 50 300\nN 8 12 2 3\n";
    for (int i = 8; i <= 12; ++i)
        for (int j = 2; j <= 3; ++j) bagger += "K " + std::to_string(i) + " " + std::to_string(j) + " 0 0 9.95\n";
    for (const PitCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        dir.write("bagger", bagger);
        const FlumeRun r = runExample(dir, "erosion", c.extra + "F 329 1 0 0 0 0 1 1 0 0 0 0 0 0 0 6\n");
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        std::string last;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("koosurf.", 0) == 0 && name.size() == 12 && name > last) last = name;
        }
        ASSERT_FALSE(last.empty()) << "no end bed written";
        const auto start = koosurfBeds(erosionExampleKoosurf());
        const auto end = koosurfBeds(dir.read(last));
        ASSERT_EQ(end.size(), start.size());
        for (int i = 8; i <= 12; ++i)
            for (int j = 2; j <= 3; ++j) EXPECT_NEAR(end.at({i, j}), c.level, 0.002) << "pit point " << i << "," << j;
        for (int i = 8; i <= 12; ++i)
            EXPECT_LT(std::fabs(end.at({i, 1}) - start.at({i, 1})), 0.015) << "far wall point " << i << " beside the pit";

        // The grid's own bed: every column's area times its corners' mean.
        std::map<std::pair<int, int>, std::pair<double, double>> xy;
        {
            std::istringstream in(erosionExampleKoosurf());
            int i, j;
            double x, y, z, w;
            while (in >> i >> j >> x >> y >> z >> w) xy[{i, j}] = {x, y};
        }
        double volume = 0.0;
        for (const auto& [point, z] : end) {
            const auto [i, j] = point;
            if (!end.count({i - 1, j - 1})) continue;
            const double area = (xy[{i, j}].first - xy[{i - 1, j}].first) * (xy[{i, j}].second - xy[{i, j - 1}].second);
            double change = 0.0;
            for (const auto& corner : {std::pair{i, j}, std::pair{i - 1, j}, std::pair{i - 1, j - 1}, std::pair{i, j - 1}})
                change += 0.25 * (end.at(corner) - start.at(corner));
            volume += area * change;
        }
        const double gridMass = volume * SolidFraction * 1000.0 * RelativeDensity;
        const std::vector<SizeRow> rows = lastTableRows(r.log);
        ASSERT_FALSE(rows.empty());
        const BaggerVolumes v = readBagRes(dir);
        ASSERT_LT(v.dredged, -0.01) << "the pit was not dredged";
        // Clear water in, a clear flume at the start; the koosurf file
        // prints levels to a micrometre (40 columns of 0.25 m2).
        const double through = std::max(rows[0].outflow, 1.0);
        EXPECT_NEAR(-gridMass, rows[0].outflow + rows[0].suspended, 1e-4 * through + 40 * 0.25 * 1e-6 * 1590.0);
    }
}

// F 249 keeps a non-erodible level above the bed, and the bed cannot start
// below its fixed level: the run is refused before its first step, in the
// terms of the data sets (the layers' own "negative bed layer at i,j=2 2"
// named neither F 249 nor F 42).
TEST(FlumeExample, KeptLevelAboveTheBedIsRefusedNamingItsDataSets) {
    CaseDir dir;
    const FlumeRun r = runExample(dir, "erosion", "F 42 10.05\nF 249 1\n", bumpKoosurf());
    EXPECT_EQ(r.run.exitCode, shellExitCode(-44)) << r.run.output;
    int refusals = 0, reports = 0;
    for (const std::string& line : r.log) {
        if (startsWith(line, "Error for F 249 1 with F 42 10.05 in control: the non-erodible level lies 0.05 m above "
                             "the bed at grid point i,j="))
            ++refusals;
        if (line.find(". Continuity: Bedchange ") != std::string::npos) ++reports;
    }
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(reports, 0) << "refused before the first step";
}

// The stable soil block beside the flume takes no part in the river's
// sediment: the river's masses are those of the plain flume, figure for
// figure, and the soil block's own line shows its bed unchanged.
// F 71 1 damps the vertical exchange where the suspended sediment stratifies
// the water, with the exponents and factors of F 82: less sediment is lifted
// from the bed and carried out, the balance still closes, and exponents of 0
// (no damping) give the undamped run's masses.
TEST(FlumeExample, RichardsonDampingHoldsTheSedimentNearTheBedByTheFactorsOfF82) {
    const std::string shortRun = "K 1 10 5000\n";
    CaseDir plainDir, dampedDir, neutralDir;
    const FlumeRun plain = runExample(plainDir, "erosion", shortRun);
    const FlumeRun damped = runExample(dampedDir, "erosion", shortRun + "F 71 1\n");
    const FlumeRun neutral = runExample(neutralDir, "erosion", shortRun + "F 71 1\nF 82 0 10 0 3.33 1e-6\n");
    ASSERT_EQ(plain.run.exitCode, 0) << plain.run.output;
    ASSERT_EQ(damped.run.exitCode, 0) << damped.run.output;
    ASSERT_EQ(neutral.run.exitCode, 0) << neutral.run.output;
    const Balance a = readBalance(plain.log), b = readBalance(damped.log), n = readBalance(neutral.log);
    expectBalanceCloses(b);
    // The example's figures: 115 kg out in 30 steps undamped, 44 kg damped.
    EXPECT_LT(b.outflow, 0.8 * a.outflow) << b.outflow << " kg damped against " << a.outflow << " kg";
    EXPECT_GT(b.bedVolume, a.bedVolume) << "the damped flow scours less";
    EXPECT_LT(b.bedVolume, 0.0);
    EXPECT_NEAR(n.outflow, a.outflow, 1e-6 * a.outflow);
    EXPECT_NEAR(n.bedVolume, a.bedVolume, 1e-6 * std::fabs(a.bedVolume));
}

TEST(FlumeExample, StableSoilBlockLeavesTheRiverBalanceAsInThePlainFlume) {
    CaseDir plainDir, soilDir;
    const FlumeRun plain = runExample(plainDir, "erosion");
    const FlumeRun soil = runExample(soilDir, "erosion", "G 1 23 12 10 1\nF 236 100 0 1000 0.8\n");
    ASSERT_EQ(plain.run.exitCode, 0) << plain.run.output;
    ASSERT_EQ(soil.run.exitCode, 0) << soil.run.output;
    const std::vector<TotalsRow> a = totalsRows(plain.log), b = totalsRows(soil.log);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    EXPECT_DOUBLE_EQ(b.back().outflow, a.back().outflow);
    EXPECT_DOUBLE_EQ(b.back().layers, a.back().layers);
    EXPECT_DOUBLE_EQ(b.back().bed, a.back().bed);
    int soilLines = 0;
    for (const std::string& line : soil.log) {
        double volume = NAN, mass = NAN;
        int block = 0;
        if (std::sscanf(line.c_str(), "Soil block %d, not in the table: bed change %lg m3 or %lg kg", &block, &volume,
                        &mass) == 3) {
            ++soilLines;
            EXPECT_EQ(block, 2);
            EXPECT_EQ(volume, 0.0);
        }
    }
    EXPECT_EQ(soilLines, static_cast<int>(b.size()));
}

// Settings whose input would be ignored, or whose sediment balance cannot
// close, are refused before the first step with the data sets named: every
// size enters with the M value of slot 1, so a slot 2 would be read and never
// used; the implicit pick-up solves the bed cells alone and cannot carry a
// laden inflow; the Z feed reaches the two-layer bed only through F 386 1.
// The default run and one that recomputes the flow only every tenth step
// (its sediment rides balanced fluxes) say nothing.
TEST(FlumeExample, SettingsThatCannotWorkAreRefusedAtTheStart) {
    const struct {
        const char* variant;
        std::string extra;
        std::string bagger;
        const char* names;
    } cases[] = {
        {"deposition", std::string(TwoSizes) + "M 1 2 0.001\n", "", "Error for M 1 2 in control"},
        {"deposition", std::string(TwoSizes) + "F 303 2\n", "", "Error for F 303 2 in control"},
        {"erosion", "F 386 2 2\n", baggerFile(true), "Error for F 386 2 with F 37 2: the Z feed"},
        {"erosion", std::string(TwoSizes) + "F 386 3 1\nF 37 1\n", pointFeedFile(),
         "Error for F 386 3 with F 37 1: the D feed"},
        // Slide method 201 without the second tangent of F 270.
        {"erosion", "F 56 201 0.1\n", "", "Error for F 56 201 in control"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        CaseDir dir;
        if (!c.bagger.empty()) dir.write("bagger", c.bagger);
        const FlumeRun r = runExample(dir, c.variant, c.extra);
        EXPECT_EQ(r.run.exitCode, 1) << r.run.output;
        int refusals = 0, reports = 0;
        for (const std::string& line : r.log) {
            if (startsWith(line, c.names)) ++refusals;
            if (line.find(". Continuity: Bedchange ") != std::string::npos) ++reports;
        }
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(reports, 0) << "refused before the first step";
    }
    for (const char* extra : {"K 1 2 5000\n", "F 454 10\nK 1 3 5000\n"}) {
        SCOPED_TRACE(extra);
        CaseDir dir;
        const FlumeRun r = runExample(dir, "erosion", extra);
        for (const std::string& line : r.log) EXPECT_FALSE(startsWith(line, "Warning: ")) << line;
    }
}

// The time moves on once per step whoever moves the bed: with F 255 2 the
// loop's own bed step came on top of the flow driver's, and with F 68 4 both
// flow drivers moved it, so 30 steps of 10 s ended at 600 s. F 255 2 keeps
// the grid's bed, and the table's grid column says so.
TEST(FlumeExample, TheTimeMovesOnOncePerStep) {
    for (const char* extra : {"F 255 2\n", "F 68 4\n"}) {
        SCOPED_TRACE(extra);
        CaseDir dir;
        const FlumeRun r = runExample(dir, "erosion", extra);
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        const std::vector<double> times = reportTimes(r.log);
        ASSERT_GE(times.size(), 10u);
        for (std::size_t k = 0; k < 10; ++k) EXPECT_DOUBLE_EQ(times[k], 10.0 * static_cast<double>(k + 1));
        EXPECT_DOUBLE_EQ(times.back(), 300.0);
        const std::vector<TotalsRow> rows = totalsRows(r.log);
        ASSERT_FALSE(rows.empty());
        const TotalsRow& last = rows.back();
        ASSERT_GT(last.outflow, 1.0);
        if (std::string(extra) == "F 255 2\n") {
            EXPECT_EQ(last.grid, 0.0) << "the grid keeps its bed";
            EXPECT_NEAR(last.gridDefect, last.bed, 1e-4 * last.outflow) << "the booked change the grid did not take";
        } else {
            EXPECT_LT(std::fabs(last.gridDefect), 1e-4 * last.outflow);
        }
    }
}

// The end state written (result.end, the VTK files) is the flow on the bed
// the last step left. A step solves its flow before it moves the bed, and the
// grid built again on the moved bed took the old bed's velocities: after ten
// steps of a low critical Shields parameter (the last one lowering the bed
// by up to 3 cm) a section carried 4.6 % more than the inflow. The flow is
// solved once more on the final bed, and nothing else moves: no time is
// added, the bed and the balance are the last step's. Where the grid keeps
// its bed (F 255 2) the last flow was solved on it and is left as it is.
TEST(FlumeExample, TheWrittenEndStateCarriesTheInflowOnTheFinalBed) {
    struct Case {
        const char* variant;
        const char* extra;
        bool gridRebuilt;
    };
    for (const Case c : {Case{"erosion", "K 1 10 5000\nF 11 1 -0.047\n", true},
                         Case{"deposition", "K 1 10 5000\nF 11 1 -0.047\n", true},
                         Case{"erosion", "K 1 10 5000\nF 255 2\n", false}}) {
        SCOPED_TRACE(std::string(c.variant) + " " + c.extra);
        CaseDir dir;
        const FlumeRun r = runExample(dir, c.variant, c.extra);
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        int solvedAgain = 0;
        double section = NAN, inflow = NAN, percent = NAN;
        for (const std::string& line : r.log) {
            if (startsWith(line, "The flow of the end state is solved again")) ++solvedAgain;
            int at = 0;
            std::sscanf(line.c_str(),
                        "Discharge check after letter S: cross-section %d carries %lg m3/s of the inflow of %lg m3/s "
                        "(%lg",
                        &at, &section, &inflow, &percent);
        }
        EXPECT_EQ(solvedAgain, c.gridRebuilt ? 1 : 0);
        ASSERT_FALSE(std::isnan(percent)) << "no discharge check after the run";
        EXPECT_NEAR(inflow, 0.15, 1e-9);
        EXPECT_LT(std::fabs(section - inflow), 0.01 * inflow);
        // No time is counted for the flow of the end: the result is that of
        // the tenth step, which the last report closed.
        const std::vector<double> times = reportTimes(r.log);
        ASSERT_EQ(times.size(), 10u);
        EXPECT_DOUBLE_EQ(times.back(), 100.0);
        EXPECT_EQ(dir.lines("result.end").at(0), " 100.000000 seconds");
        // The balance is the last step's (F 11 1 makes the sand as light as
        // water: the example's material constants do not hold here). With
        // F 255 2 the grid column holds the change the grid did not take.
        const std::vector<TotalsRow> rows = totalsRows(r.log);
        ASSERT_FALSE(rows.empty());
        EXPECT_LT(std::fabs(rows.back().percent), 0.1);
        if (c.gridRebuilt) {
            EXPECT_LT(std::fabs(rows.back().gridPercent), 0.1);
        }
    }
}

// Runs in which nothing moves: with F 84 10 the table's percentages are no
// share of a remainder of 1e-10 kg (-58 % was printed); with F 30 2 the first
// layer emptied before the run is the start bed, not a change of the layers
// (its 795 kg were booked as lost, 7.95e14 %).
TEST(FlumeExample, ABalanceInWhichNothingMovedHasNoLargePercentage) {
    for (const char* extra : {"F 84 10\nK 1 3 5000\n", "F 30 2 0 0 0 0 0\nK 1 3 5000\n"}) {
        SCOPED_TRACE(extra);
        CaseDir dir;
        const FlumeRun r = runExample(dir, "erosion", extra);
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        const std::vector<TotalsRow> rows = totalsRows(r.log);
        ASSERT_EQ(rows.size(), 3u);
        for (const TotalsRow& t : rows) {
            EXPECT_LT(std::max({std::fabs(t.outflow), std::fabs(t.bed), std::fabs(t.layers), std::fabs(t.grid)}),
                      1e-6)
                << "something moved";
            EXPECT_LT(std::fabs(t.percent), 1e-3);
            EXPECT_LT(std::fabs(t.percent2), 1e-3);
            EXPECT_LT(std::fabs(t.gridPercent), 1e-3);
        }
    }
}

}  // namespace

// The non-erodible level holds the bed of the examples' own generated grid
// (letter Y) as it holds a grid read from a file: the flume erodes some 7 mm
// of its 10 m2 where nothing stops it, so a level 5 mm below the bed, however
// given, leaves exactly 5 mm x 10 m2 eroded. F 375 fixes the walls and lets
// the middle line erode 5 mm: each column has two corners on a wall and two
// on the middle line, 2.5 mm over the flume. A level above the bed is lowered
// to it (a warning says so) and nothing erodes. Each run keeps its balance.
TEST(FlumeExample, ErosionStopsAtTheNonErodibleLevelOfAGeneratedGrid) {
    std::string koomin;
    for (int i = 1; i <= 21; ++i)
        for (int j = 1; j <= 3; ++j) {
            char line[96];
            std::snprintf(line, sizeof line, "%d %d %f %f 9.995\n", i, j, 0.5 * (i - 1), 0.5 * (j - 1));
            koomin += line;
        }
    const double area = 10.0;
    const struct {
        const char* extra;
        bool koominFile;
        double eroded;  // m of the mean bed
        bool warned;
    } cases[] = {
        {"F 42 9.995\n", false, 0.005, false}, {"F 41 0.005\n", false, 0.005, false},
        {"", true, 0.005, false},              {"F 375 0.005\n", false, 0.0025, false},
        {"F 42 10000\n", false, 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.extra) + (c.koominFile ? "koomin" : ""));
        CaseDir dir;
        if (c.koominFile) dir.write("koomin", koomin);
        const FlumeRun r = runExample(dir, "erosion", c.extra);
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        const Balance b = readBalance(r.log);
        ASSERT_FALSE(std::isnan(b.bedVolume));
        EXPECT_NEAR(b.bedVolume, -c.eroded * area, 1e-6);
        int warnings = 0;
        for (const std::string& line : r.log)
            if (startsWith(line, "Warning: the non-erodible level of F 42 lies above the bed")) ++warnings;
        EXPECT_EQ(warnings, c.warned ? 1 : 0);
        const std::vector<TotalsRow> rows = totalsRows(r.log);
        ASSERT_FALSE(rows.empty());
        const double through = std::max({rows.back().inflow, rows.back().outflow, 1.0});
        EXPECT_LT(std::fabs(rows.back().defect), 1e-4 * through);
        EXPECT_LT(std::fabs(rows.back().gridDefect), 1e-4 * through);
    }
}

namespace {

// The steepest bed slope along the flume in the last "koosurf.NNNN" a run
// wrote (F 329 value 15 = 6 writes the end bed there), over every point row.
double steepestEndSlope(const CaseDir& dir) {
    std::string last;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("koosurf.", 0) == 0 && name.size() == 12 && name > last) last = name;
    }
    if (last.empty()) return NAN;
    std::map<std::pair<int, int>, std::pair<double, double>> bed;  // (j, i) -> (x, z)
    std::istringstream in(dir.read(last));
    int i, j;
    double x, y, z, water;
    while (in >> i >> j >> x >> y >> z >> water) bed[{j, i}] = {x, z};
    double steepest = 0.0;
    for (auto it = bed.begin(); it != bed.end(); ++it) {
        const auto next = bed.find({it->first.first, it->first.second + 1});
        if (next == bed.end()) continue;
        steepest = std::max(steepest, std::fabs(next->second.second - it->second.second) /
                                          (next->second.first - it->second.first));
    }
    return steepest;
}

}  // namespace

// The bump of 0.1 m over three point lines is twice as steep as the tangent
// 0.05 given. With the layered bed rebuilt from its stacks (F 255 5) the
// slides that move the grid points acted on points the rebuild then set from
// the unchanged stacks again: nothing slid. The stacks now follow the slide,
// the bed ends at the angle given after three steps (the flow alone leaves
// it at 0.088), and every table closes.
TEST(FlumeExample, SlidesOfTheLayeredBedEndAtTheAngleGiven) {
    const std::string layered = std::string(TwoSizes) + "F 37 3\nF 134 5\nF 255 5\nK 1 3 5000\n" +
                                "F 329 1 0 0 0 0 1 1 0 0 0 0 0 0 0 6\n";
    const struct {
        const char* slides;
        double steepest;
    } cases[] = {
        {"", 0.08},  // at least: the flow alone
        {"F 56 207 0.05\n", 0.05},
        {"F 56 3 0.05\n", 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slides);
        CaseDir dir;
        const FlumeRun r = runExample(dir, "erosion", layered + c.slides, bumpKoosurf());
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        const double steepest = steepestEndSlope(dir);
        if (std::string(c.slides).empty())
            EXPECT_GT(steepest, c.steepest);
        else
            EXPECT_LT(steepest, c.steepest + 5e-4);
        const std::vector<TotalsRow> rows = totalsRows(r.log);
        ASSERT_EQ(rows.size(), 3u);
        const double through = std::max(rows.back().outflow, 1.0);
        for (const TotalsRow& t : rows) {
            EXPECT_LT(std::fabs(t.defect), 1e-4 * through);
            EXPECT_LT(std::fabs(t.gridDefect), 1e-4 * through);
        }
        EXPECT_NEAR(rows.back().layers, rows.back().grid, 1e-4 * through) << "the stacks followed the grid";
    }
}

// Every F 389 steps the restart file holds the state the step left: with the
// number of steps it holds the end (300 s of 30 steps of 10 s), not the state
// of the step before, from which a restart computed the last step again.
TEST(FlumeExample, RestartFilesEveryF389StepsHoldTheStateTheStepLeft) {
    const struct {
        const char* extra;
        std::vector<double> times;
    } cases[] = {
        {"F 389 30\n", {300.0}},
        {"F 389 10\n", {100.0, 200.0, 300.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        CaseDir dir;
        const FlumeRun r = runExample(dir, "erosion", c.extra);
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        for (std::size_t n = 0; n < c.times.size(); ++n) {
            const std::string name = "alldata." + std::to_string(n);
            ASSERT_TRUE(dir.exists(name)) << name;
            const std::vector<std::string> lines = dir.lines(name);
            ASSERT_GE(lines.size(), 2u);
            int a = 0, b = 0;
            double time = NAN;
            ASSERT_EQ(std::sscanf(lines[1].c_str(), "%d %d %lf", &a, &b, &time), 3) << lines[1];
            EXPECT_DOUBLE_EQ(time, c.times[n]) << name;
        }
        EXPECT_FALSE(dir.exists("alldata." + std::to_string(c.times.size())));
    }
}

// F 303 2 acts with several sizes on the two-layer bed only; with one size or
// the multi-layer bed the run says so once at the start, naming the value,
// and runs as without it.
TEST(FlumeExample, ImplicitPickUpWithoutItsBedSaysSo) {
    const std::string layered = std::string(TwoSizes) + "F 37 3\nF 134 5\nF 255 5\n";
    for (const std::string& bed : {std::string(), layered}) {
        SCOPED_TRACE(bed.empty() ? "one size" : "multi-layer bed");
        CaseDir with, without;
        const FlumeRun r = runExample(with, "erosion", bed + "K 1 3 5000\nF 303 2\n");
        const FlumeRun plain = runExample(without, "erosion", bed + "K 1 3 5000\n");
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        int notes = 0;
        for (const std::string& line : r.log)
            if (startsWith(line, "Note: F 303 2 has no effect in this run")) ++notes;
        EXPECT_EQ(notes, 1);
        EXPECT_EQ(with.read("result.end"), without.read("result.end"));
    }
}

// F 181 above 3 puts no weight of the water into the vertical momentum, so
// the pressure is only the part beyond the hydrostatic one and must start
// without it. Started from the full weight the erosion flume's cells were
// pushed upwards at 9.81 m/s2 and the run diverged in its first outer
// iteration (residual 4.8e11, exit 2), also where F 545 asks for a
// hydrostatic start. Under the flume's rigid lid these values change nothing
// else, so the flow ends as without F 181.
TEST(FlumeExample, ValuesOfF181WithoutWeightComputeTheFlumesFlow) {
    auto run = [](const std::string& extra, std::vector<ResultCell>& cells) {
        CaseDir dir;
        std::string control = copyExample(dir, "flume/erosion");
        control = setControlLine(control, "K 1 ", "K 1 10 5000");  // ten sediment steps
        control = setControlLine(control, "F 2 ", "F 206 1\n" + extra + "F 2 YS");
        dir.write("control", control);
        const ProgramRun r = runProgram(FLOXA3_BATCH_PATH, dir.path());
        EXPECT_EQ(r.exitCode, 0) << extra << r.output;
        cells = readResultCells(dir);
    };
    std::vector<ResultCell> plain;
    run("", plain);
    ASSERT_FALSE(plain.empty());
    for (const char* lines : {"F 181 5\n", "F 181 19\n", "F 545 1\nF 181 19\n", "F 545 2\nF 181 19\n"}) {
        SCOPED_TRACE(lines);
        std::vector<ResultCell> cells;
        run(lines, cells);
        ASSERT_EQ(cells.size(), plain.size());
        for (size_t c = 0; c < cells.size(); ++c) {
            ASSERT_NEAR(cells[c].u, plain[c].u, 1e-9) << "cell " << c + 1;
            ASSERT_NEAR(cells[c].w, plain[c].w, 1e-9) << "cell " << c + 1;
        }
    }
}

// The weight of suspended sediment a hundredfold (F 18 100) on the erosion
// flume under its rigid lid. The laden water by the bed is heavier than the
// cells above it, and only the pressure may hold that: no water crosses the
// lid or the bed, and laden water at rest stays at rest. Taken as a force of
// each cell's own weight the pressure could not hold the jump of
// concentration between the bed cell and the next: the bed cells sank at
// 0.19 m/s and the cells above rose as fast, and with the nearest-wall
// epsilon (F 409 2), which mixes less near the bed, the run diverged after
// 5 sediment steps (exit 2). Each run finishes, and no cell's vertical
// velocity reaches a tenth of the 0.19 m/s.
TEST(FlumeExample, WeightOfSuspendedSedimentIsHeldByThePressure) {
    for (const char* lines : {"F 18 100\n", "F 18 100\nF 409 2 0.001\n"}) {
        SCOPED_TRACE(lines);
        CaseDir dir;
        std::string control = copyExample(dir, "flume/erosion");
        control = setControlLine(control, "K 1 ", "K 1 10 5000");  // ten sediment steps
        control = setControlLine(control, "F 2 ", std::string(lines) + "F 2 YS");
        dir.write("control", control);
        const ProgramRun r = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::vector<ResultCell> cells = readResultCells(dir);
        ASSERT_FALSE(cells.empty());
        double largest = 0.0;
        for (const ResultCell& c : cells) largest = std::max(largest, std::fabs(c.w));
        EXPECT_LT(largest, 0.019);
    }
}
