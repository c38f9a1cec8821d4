// The monitoring file "timeo": the record a call chooses, the items read from
// a box grid with known fields, the widths of eroded bed, the shear forces by
// hand, and the guarded reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/scalar_sources.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timeo_requests.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/lost_output.h"
#include "tests/support/measured_box.h"

namespace {

struct Item {
    char letter;
    int value = 0;
    int second = 0;  // h, z: j; q: the component
};

// Request r at `time` with `items`; TimeoCount grows to cover it.
void setRequest(int r, double time, const std::vector<Item>& items) {
    TimeoRequest& q = TimeoRequests[r];
    clearTimeoRequest(q);
    q.time = time;
    q.count = static_cast<int>(items.size());
    for (int n = 0; n < q.count; ++n) {
        q.letter[n] = items[n].letter;
        q.value[n] = items[n].value;
        if (items[n].letter == 'h' || items[n].letter == 'z') {
            q.valueCopy[n] = items[n].value;
            q.second[n] = items[n].second;
        }
        if (items[n].letter == 'q') q.index[n] = items[n].second;
    }
    // Request 0 starts a new list.
    if (r == 0 || TimeoCount < r + 1) TimeoCount = r + 1;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::vector<double> numbers(const std::string& line) {
    std::vector<double> out;
    for (const std::string& w : words(line)) out.push_back(std::stod(w));
    return out;
}

// One record written with `items` at time 10 s: the numbers of its line.
std::vector<double> recordOf(const CaseDir& dir, const std::vector<Item>& items) {
    std::remove("timeo");
    setRequest(0, 0.0, items);
    setStimet(10.0);
    EXPECT_EQ(writeTimeo(), OutputWritten);
    const std::vector<std::string> lines = dir.lines("timeo");
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? std::vector<double>{} : numbers(lines[0]);
}



}  // namespace

TEST(Timeo, CellAndGridPointItemsEqualTheField) {
    CaseDir dir;
    BoxGridShape s = singleBlockShape(4, 3, 3, 2.0, 1.5);
    s.x0 = 100.0;
    s.bed = 10.0;
    s.water = 13.0;
    s.bedSlopeX = 0.01;
    s.waterSlopeX = 0.002;
    MeasuredBox box(s);
    // An analytic field of the cell centres.
    auto field = [](double x, double y, double z, int k) { return k + 0.5 * x - 0.25 * y + 2.0 * z; };
    double* arrays[7] = {Cxvel, Cyvel, Czvel, Ckinen, Cepsilon, CnutH, Pres};
    for (int c = 1; c <= NoCells; ++c)
        for (int k = 0; k < 7; ++k) arrays[k][c] = field(Cx[c], Cy[c], Cz[c], k);

    const int cell = box.grid.cell(3, 3, 2);
    // The centre of column (3, 3) by the box's shape: x0 + 1.5 dx, y0 + 1.5 dy,
    // the bed and water levels of the planes at that x.
    const double x = 100.0 + 1.5 * 2.0, y = 1.5 * 1.5;
    const double bed = 10.0 + 0.01 * x, water = 13.0 + 0.002 * x;
    const double z = bed + 1.5 * (water - bed) / 3.0;
    const std::vector<double> rec = recordOf(dir, {{'u', cell}, {'v', cell}, {'w', cell}, {'k', cell}, {'e', cell},
                                                   {'d', cell}, {'p', cell}, {'h', 4, 2}, {'z', 4, 2}});
    ASSERT_EQ(rec.size(), 10u);
    EXPECT_DOUBLE_EQ(rec[0], 10.0);
    const int order[7] = {0, 1, 2, 3, 4, 5, 6};  // u v w k e d p
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(rec[1 + k], field(x, y, z, order[k]), 1e-6 * std::fabs(field(x, y, z, k)));
    // Grid point (4, 2) lies at x = x0 + 3 dx.
    EXPECT_NEAR(rec[8], 13.0 + 0.002 * 106.0, 1e-5);
    EXPECT_NEAR(rec[9], 10.0 + 0.01 * 106.0, 1e-5);
}

TEST(Timeo, ReadsOutsideTheGridWriteZero) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(4, 3, 3, 1.0, 1.0));
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.0;
    const std::vector<double> rec =
        recordOf(dir, {{'u', NoCells + 1}, {'u', 0}, {'q', 1, 0}, {'h', 1000, 2}, {'z', 3, -5}, {'o', 7}, {'m', 0}});
    EXPECT_EQ(rec, (std::vector<double>{10.0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Timeo, DepthAndBedShearByHand) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(4, 3, 3, 2.0, 1.5));  // 3 m deep, cells 1 m high
    double kSum = 0.0;
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 4; ++j) {
            const int b = box.grid.bottomCell(i, j);
            Ckinen[b] = 0.001 * i + 0.0001 * j;
            kSum += Ckinen[b];
            Cxvel[b] = 1.0;
            Croughness[b] = 0.01;
        }
    // Log law on the bed cells: centre 0.5 m above the bed.
    const double kappa = 0.4 / std::log(30.0 * 0.5 / 0.01);
    const double area = 2.0 * 1.5, plan = 12 * area;
    const std::vector<double> rec = recordOf(dir, {{'r'}, {'o', 0}, {'o', 2}, {'o', 2}});
    ASSERT_EQ(rec.size(), 5u);
    EXPECT_NEAR(rec[1], 3.0, 1e-6);
    EXPECT_NEAR(rec[2], 300.0 * kSum * area, 1e-4 * 300.0 * kSum * area);
    EXPECT_NEAR(rec[3], 1000.0 * kappa * kappa * plan, 1e-4 * 1000.0 * kappa * kappa * plan);
    // The averages of the sediment run add them up.
    EXPECT_NEAR(TimeAveragedDepthSum, 3.0, 1e-9);
    EXPECT_EQ(TimeAveragedSamples, 1);
    EXPECT_NEAR(TimeAveragedShearSum[0], 300.0 * kSum * area, 1e-9);
    EXPECT_NEAR(TimeAveragedShearSum[2], 2 * 1000.0 * kappa * kappa * plan, 1e-6);
}

TEST(Timeo, CellsWithoutAValidRoughnessAddNoShearAndWarnOnce) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(2, 2, 2, 1.0, 1.0));  // cells 1.5 m high: centre 0.75 m up
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.0;
    Croughness[box.grid.bottomCell(2, 2)] = 0.0;
    Croughness[box.grid.bottomCell(2, 3)] = 30.0 * 0.75;  // log argument 1: ln 0
    Croughness[box.grid.bottomCell(3, 2)] = 100.0;
    Croughness[box.grid.bottomCell(3, 3)] = 0.01;
    const double kappa = 0.4 / std::log(30.0 * 0.75 / 0.01);
    std::vector<double> rec = recordOf(dir, {{'o', 2}});
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_NEAR(rec[1], 1000.0 * kappa * kappa, 1e-4);
    recordOf(dir, {{'o', 2}});
    const std::string log = dir.read("zidido");
    std::size_t n = 0;
    for (std::size_t at = log.find("Warning: bed cells"); at != std::string::npos;
         at = log.find("Warning: bed cells", at + 1))
        ++n;
    EXPECT_EQ(n, 1u) << log;
    EXPECT_TRUE(std::isfinite(TimeAveragedShearSum[2]));
}

TEST(Timeo, ContinuityItemEndsItsLine) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(4, 3, 3, 1.0, 1.0));
    Cxvel[5] = 0.5;
    Cxvel[7] = 0.75;
    BedChangeMass = 12.5;
    InflowMass = 100.0;
    OutflowMass = 80.0;
    setMaxResidual(4, 0.003);
    setRequest(0, 0.0, {{'u', 5}, {'f'}, {'u', 7}});
    setStimet(2.0);
    writeTimeo();
    const std::vector<std::string> lines = dir.lines("timeo");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(words(lines[0]), (std::vector<std::string>{"2.0000e+00", "5.000000e-01", "Cont:", "B", "I", "O", "R",
                                                         "1.250000e+01", "1.000000e+02", "8.000000e+01",
                                                         "3.000000e-03"}));
    EXPECT_EQ(lines[1], "7.500000e-01 ");
}

TEST(Timeo, TheFirstRecordThatHasBegunIsUsedElseTheLast) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(4, 3, 3, 1.0, 1.0));
    setRequest(0, 0.0, {{'n'}});
    setRequest(1, 100.0, {{'n'}, {'n'}});
    for (double t : {50.0, 150.0, 0.0}) {
        setStimet(t);
        writeTimeo();
    }
    const std::vector<std::string> lines = dir.lines("timeo");
    ASSERT_EQ(lines.size(), 3u);
    const std::string cells = std::to_string(NoCells);
    EXPECT_EQ(words(lines[0]), (std::vector<std::string>{"5.0000e+01", cells}));
    EXPECT_EQ(words(lines[1]), (std::vector<std::string>{"1.5000e+02", cells}));
    EXPECT_EQ(words(lines[2]), (std::vector<std::string>{"0.0000e+00", cells, cells}));
}

// Item i on a 10 x 8 block: lines i = 5, 6, 7 count. The bed is lowered at
// some point lines j (for all i); a column's erosion is the mean over its
// four corners.
TEST(Timeo, ErodedAndWetWidths) {
    struct Case {
        const char* what;
        std::vector<int> loweredPointLines;
        double erodedColumns;
    };
    const Case cases[] = {
        {"points 3 and 4: columns 3, 4, 5 eroded", {3, 4}, 3.0},
        {"every point: the whole width, a run open at the line's end", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 8.0},
        {"points 8 and 9: a run reaching the end", {8, 9}, 2.0},
        {"no erosion", {}, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CaseDir dir;
        MeasuredBox box(singleBlockShape(10, 8, 2, 1.0, 0.75));
        F94 = 0.1;
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[0][i][j] = zval[i][j][1];
        for (int j : k.loweredPointLines)
            for (int i = 0; i <= G1 + 1; ++i) zval[i][j][1] -= 1.0;
        const std::vector<double> rec = recordOf(dir, {{'i'}});
        ASSERT_EQ(rec.size(), 3u);
        EXPECT_NEAR(rec[1], k.erodedColumns * 0.75, 1e-6);
        EXPECT_NEAR(rec[2], 8 * 0.75, 1e-6);
    }
}

TEST(Timeo, ErodedWidthsOfANarrowBlockAreZero) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(7, 3, 2, 1.0, 1.0));  // ilast - ifirst = 6: no line counts
    setRequest(0, 0.0, {{'i'}});
    setStimet(1.0);
    writeTimeo();
    EXPECT_EQ(dir.lines("timeo"), (std::vector<std::string>{"1.0000e+00 0.000000 0.000000 "}));
}

TEST(Timeo, GroupConcentrationsAndPlumeDistance) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(4, 3, 2, 1.0, 1.0));
    // Group 2 takes the east faces of the two cells of column (5, 2); group 1
    // has none and is left out.
    const int low = box.grid.cell(5, 2, 1), high = box.grid.cell(5, 2, 2);
    requireDischargeGroupLists();
    DischargeGroups[2].surfno = 2;
    DischargeGroups[2].surf[0] = Csurfe[low];
    DischargeGroups[2].surf[1] = Csurfe[high];
    Cconc[0][low] = 0.002;
    Cconc[0][high] = 0.004;
    Cvol[high] = 3.0 * Cvol[low];
    const double mean = (0.002 + 0.004 * 3.0) / 4.0;

    // Component 1 is released at column (2, 2) (the last of records 1 to 7
    // that feed it) and is strongest in column (4, 4); component 0 at
    // column (4, 2), strongest in column (2, 3).
    std::vector<double> c0(MaxCeller), c1(MaxCeller);
    double* rows[2] = {c0.data(), c1.data()};
    Ccomp = rows;
    F50 = 2;
    ScalarSources[1].count = 1;
    ScalarSources[1].scalar = 1;
    ScalarSources[1].cell[0] = box.grid.cell(5, 4, 1);
    ScalarSources[3].count = 1;
    ScalarSources[3].scalar = 1;
    ScalarSources[3].cell[0] = box.grid.cell(2, 2, 2);
    ScalarSources[4].count = 1;
    ScalarSources[4].scalar = 0;
    ScalarSources[4].cell[0] = box.grid.cell(4, 2, 1);
    ScalarSources[8].count = 1;
    ScalarSources[8].scalar = 0;  // beyond record 7: not a source
    ScalarSources[8].cell[0] = box.grid.cell(2, 4, 1);
    c1[box.grid.cell(4, 4, 1)] = 3.0;
    c1[box.grid.cell(4, 4, 2)] = 1.0;
    c1[box.grid.cell(3, 3, 2)] = 3.9;
    c0[box.grid.cell(2, 3, 1)] = 5.0;
    setRequest(0, 0.0, {{'a'}, {'m', 1}, {'m', 0}, {'n'}});
    setStimet(1.0);
    writeTimeo();
    const std::vector<std::string> w = words(dir.lines("timeo").at(0));
    const int sizes = F79_2 + 1;
    ASSERT_EQ(w.size(), 1u + 2u + sizes + 4u + 1u);
    EXPECT_EQ(w[1], "A");
    EXPECT_EQ(w[2], "2");
    EXPECT_NEAR(std::stod(w[3]), mean, 1e-9);
    const std::size_t m = 3 + sizes;
    EXPECT_NEAR(std::stod(w[m]), 2.0 * std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(std::stod(w[m + 1]), 2.0, 1e-6);
    EXPECT_NEAR(std::stod(w[m + 2]), std::sqrt(5.0), 1e-6);
    EXPECT_NEAR(std::stod(w[m + 3]), 2.5, 1e-6);
    EXPECT_EQ(w[m + 4], std::to_string(NoCells));
}

// A file that cannot be opened, or whose records do not reach the disk (a
// link to a full device), is reported as lost output.
TEST(Timeo, AFileThatCannotBeWrittenIsReportedAsLost) {
    CaseDir dir;
    MeasuredBox box(singleBlockShape(2, 2, 2, 1.0, 1.0));
    setRequest(0, 0.0, {{'n'}});
    ASSERT_EQ(mkdir("timeo", 0755), 0);
    EXPECT_TRUE(reportedAsLost(dir, "timeo", [] { EXPECT_EQ(writeTimeo(), OutputFailed); }));
    ASSERT_EQ(rmdir("timeo"), 0);
    ASSERT_EQ(symlink("/dev/full", "timeo"), 0);
    EXPECT_TRUE(reportedAsLost(dir, "timeo", [] { EXPECT_EQ(writeTimeo(), OutputFailed); }));
}

// ---- Runs of the examples -----------------------------------------------------------

namespace {

// Copies examples/<example> into `dir`, adds `extra` to its "control", writes
// `timei` and runs the batch program there.
// `k1` replaces the example's K 1 line (the iteration counts) when given.
ProgramRun runExample(const CaseDir& dir, const char* example, const std::string& extra, const std::string& timei,
                      const std::string& k1 = "") {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(FLOXA3_SOURCE_DIR) / "examples" / example;
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.path().filename() != "README.md" && entry.path().filename() != "README")
            fs::copy_file(entry.path(), dir.path() / entry.path().filename());
    std::string control = dir.read("control");
    const std::size_t at = control.find("K 1 ");
    if (!k1.empty() && at != std::string::npos) control.replace(at, control.find('\n', at) - at, k1);
    dir.write("control", control + extra);
    dir.write("timei", timei);
    return runProgram(FLOXA3_BATCH_PATH, dir.path());
}

}  // namespace

// Every sediment step writes the balance of the step before, as the
// continuity report of that step in "zidido" gives it.
TEST(TimeoExample, FlumeRecordsMatchTheContinuityReports) {
    CaseDir dir;
    const ProgramRun run = runExample(dir, "flume/deposition", "F 53 100 100 1 1\n", "O 0 3 f 0 g 0 s 0\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    struct Report {
        double bed, in, out, volume;
    };
    std::map<std::string, Report> reports;  // by the time as printed
    for (const std::string& line : dir.lines("zidido")) {
        double t;
        Report r;
        if (std::sscanf(line.c_str(),
                        "Time: %lf. Continuity: Bedchange %lf kg, Inflow %lf kg, Outflow %lf kg, Volume bed change %lf",
                        &t, &r.bed, &r.in, &r.out, &r.volume) == 5) {
            char key[32];
            std::snprintf(key, sizeof key, "%.4e", t);
            reports[key] = r;
        }
    }
    const std::vector<std::string> lines = dir.lines("timeo");
    ASSERT_GE(lines.size(), 20u);
    ASSERT_EQ(lines.size() % 2, 0u) << "every record spans two lines";
    int matched = 0;
    for (std::size_t k = 0; k + 1 < lines.size(); k += 2) {
        const std::vector<std::string> w = words(lines[k]);
        ASSERT_EQ(w.size(), 10u) << lines[k];
        EXPECT_EQ(w[1], "Cont:");
        const std::vector<double> second = numbers(lines[k + 1]);
        ASSERT_EQ(second.size(), 2u) << lines[k + 1];
        EXPECT_EQ(second[0], 150.0) << "0.15 m3/s in l/s";
        const auto at = reports.find(w[0]);
        if (at == reports.end()) continue;
        ++matched;
        const Report& r = at->second;
        // The report prints 6 decimals, the record 7 significant digits.
        EXPECT_NEAR(std::stod(w[6]), r.bed, 1e-6 + 1e-6 * std::fabs(r.bed)) << lines[k];
        EXPECT_NEAR(std::stod(w[7]), r.in, 1e-6 + 1e-6 * std::fabs(r.in)) << lines[k];
        EXPECT_NEAR(std::stod(w[8]), r.out, 1e-6 + 1e-6 * std::fabs(r.out)) << lines[k];
        EXPECT_NEAR(second[1], r.volume, 1e-6) << lines[k + 1];
    }
    // The log reports the first ten steps and then every hundred seconds.
    EXPECT_GE(matched, 10);
}

// A transient channel writes a record before every outer iteration; its R is
// the pressure-correction residual of the iteration before, the one the
// residual history "reshist" printed last.
TEST(TimeoExample, TransientChannelRecordsTheLastResidual) {
    CaseDir dir;
    const ProgramRun run = runExample(dir, "channel", "F 33 10.0 20\nF 293 1\n", "O 0 1 f 0\n", "K 1 60 60");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(dir.exists("reshist"));
    std::map<int, double> residual;  // by iteration
    for (const std::string& line : dir.lines("reshist")) {
        int iteration;
        double r[6];
        if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %lf %lf", &iteration, &r[0], &r[1], &r[2], &r[3], &r[4],
                        &r[5]) == 7)
            residual[iteration] = r[3];
    }
    ASSERT_GE(residual.size(), 10u);
    // Record k (from 1) is written at time 10 k, before iteration k.
    std::vector<double> recorded;
    for (const std::string& line : dir.lines("timeo"))
        if (!line.empty()) {
            const std::vector<std::string> w = words(line);
            ASSERT_EQ(w.size(), 10u) << line;
            EXPECT_DOUBLE_EQ(std::stod(w[0]), 10.0 * (recorded.size() + 1));
            recorded.push_back(std::stod(w[9]));
        }
    // The last iteration has no record after it.
    ASSERT_EQ(recorded.size(), static_cast<std::size_t>(residual.rbegin()->first));
    int compared = 0;
    for (const auto& [iteration, r] : residual)
        if (iteration < static_cast<int>(recorded.size())) {
            EXPECT_NEAR(recorded[iteration], r, 1e-6 * std::fabs(r) + 1e-6) << "iteration " << iteration;
            ++compared;
        }
    EXPECT_GE(compared, 10);
}
