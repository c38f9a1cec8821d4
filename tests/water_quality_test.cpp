// The kinetic, light, heat-budget and bed-exchange processes of the scalar
// equations, each against a hand value, an exact decay or a balance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/flow/scalar_step.h"
#include "engine/grid/metric.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_q.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/scalar_sources.h"
#include "engine/state/sediment.h"
#include "engine/state/timei_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

struct ScalarRows {
    std::vector<std::vector<double>> now, old;
    std::vector<double*> nowRows, oldRows;
    ScalarRows(int count, double value)
        : now(count, std::vector<double>(NoCells + 1, value)), old(now) {
        for (int s = 0; s < count; ++s) {
            nowRows.push_back(now[s].data());
            oldRows.push_back(old[s].data());
        }
        F50 = count;
        Ccomp = nowRows.data();
        Ccomp_old = oldRows.data();
    }
    ~ScalarRows() {
        Ccomp = nullptr;
        Ccomp_old = nullptr;
    }
};

// A "timei" series of a few rows, owned by the test.
struct Series {
    std::vector<double> times, irradiance, extra;
    std::vector<std::vector<double>> wind;
    std::vector<double*> windRows;
    Series(std::vector<double> t, std::vector<double> light, std::vector<double> air = {},
           std::vector<double> speed = {})
        : times(std::move(t)), irradiance(std::move(light)), extra(std::move(air)) {
        extra.resize(times.size(), 0.0);
        speed.resize(times.size(), 0.0);
        for (double w : speed) wind.push_back({w, 0.0, 0.0});
        for (auto& row : wind) windRows.push_back(row.data());
        TimeiTimes = times.data();
        TimeiIrradiance = irradiance.data();
        TimeiExtra = extra.data();
        TimeiWind = windRows.data();
        TimeiCount = static_cast<int>(times.size());
    }
    ~Series() {
        TimeiTimes = TimeiIrradiance = TimeiExtra = nullptr;
        TimeiWind = nullptr;
        TimeiCount = 0;
    }
};

QRecord record(int scalar, int code, std::vector<int> ints, std::vector<double> values) {
    QRecord r{};
    r.k = scalar;
    r.n = code;
    for (size_t i = 0; i < ints.size(); ++i) r.ints[i] = ints[i];
    for (size_t i = 0; i < values.size(); ++i) r.values[i] = values[i];
    return r;
}

void onlyRecord(const QRecord& r) {
    QRecords[0] = r;
    NoQRecords = 1;
}

// The sources of scalar s from nothing.
void sourcesOf(int s) {
    for (int c = 0; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
    Equation = 8 + s;
    scalarSources();
}

void stillBasin() {
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    for (int g = 1; g <= 9; ++g) DischargeGroups[g].surfno = 0;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = Pres[c] = 0.0;
    TurbulenceModel = 4;
    F34 = 20.0;
    F72 = 0.0;
    clearScalarSources();
    NoQRecords = 0;
    F67 = 0;
}

// Loss at rate r per day with every limit saturated (code 261).
QRecord saturatedLoss(double r) { return record(0, 261, {0, 0}, {r, 1e-12, 1e9, 1e-12, 1.0, 1.0}); }

}  // namespace

// A well-mixed closed basin with one loss process decays as
// exp(-r t) with t in days of 84600 s.
TEST(WaterQuality, AWellMixedBasinDecaysExponentially) {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{3, 2}}, .cellsPerColumn = 2}};
    stillBasin();
    ScalarRows rows(1, 5.0);
    const double r = 1.0;
    onlyRecord(saturatedLoss(r));
    F34 = 0.01;  // little coupling: the two solver sweeps of a step settle the uniform field
    F17 = 846.0;
    F33_2 = 1;
    for (int step = 1; step <= 10; ++step) {
        for (int c = 1; c <= NoCells; ++c) Ccomp_old[0][c] = Ccomp[0][c];
        setStimet(step * F17);
        solveScalar();
        const double exact = 5.0 * std::exp(-r * ScalarRatePerDay * step * F17);
        for (int c = 1; c <= NoCells; ++c) ASSERT_NEAR(Ccomp[0][c], exact, 0.01 * exact) << "step " << step;
    }
}

// In a steady case a rate term is its limit for a vanishing time step, not
// 0 / 0: every cell stays a number and the source equals what a very short
// time step gives.
TEST(WaterQuality, RateTermsOfASteadyCaseAreTheirShortStepLimits) {
    struct Case {
        const char* what;
        QRecord r;
    } cases[] = {
        {"loss (261)", saturatedLoss(2.0)},
        {"production (122)", record(0, 122, {1}, {0.8, 0.0})},
        {"production (121)", record(0, 121, {1}, {0.8, 0.0})},
        {"relaxation to a scalar (113)", record(0, 113, {1}, {600.0})},
        {"relaxation to the light (133)", record(0, 133, {1}, {0.0, 0.5, 600.0})},
        {"growth by light (42)", record(0, 42, {}, {0.1, 0.2, 1.5, 50.0})},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        BoxGrid grid{{.blocks = {{2, 2}}, .cellsPerColumn = 2}};
        stillBasin();
        ScalarRows rows(2, 3.0);
        for (int c = 1; c <= NoCells; ++c) Ccomp[1][c] = 1.0 + 0.1 * c;
        Series light({0.0, 1e6}, {120.0, 120.0});
        onlyRecord(k.r);
        F33_2 = 4;
        F17 = 0.0;
        setStimet(0.0);
        sourcesOf(0);
        const std::vector<double> steady(Csource, Csource + NoCells + 1);
        F17 = 1e-4;
        sourcesOf(0);
        for (int c = 1; c <= NoCells; ++c) {
            ASSERT_TRUE(std::isfinite(steady[c])) << k.what;
            EXPECT_NE(steady[c], 0.0) << k.what;
            EXPECT_NEAR(steady[c], Csource[c], 1e-5 * std::fabs(steady[c])) << k.what << " cell " << c;
        }
        // A whole steady solve stays finite.
        F17 = 0.0;
        solveScalar();
        for (int c = 1; c <= NoCells; ++c) EXPECT_TRUE(std::isfinite(Ccomp[0][c])) << k.what;
    }
}

// The light under the surface of a column of three 1 m cells: the scalar
// fixed to the surface light, or to the light below one absorbing
// component, at the depths of the cell centres (0.5, 1.5 and 2.5 m).
TEST(WaterQuality, ScalarFixedToTheLight) {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{1, 1}}, .cellsPerColumn = 3}};
    stillBasin();
    ScalarRows rows(2, 0.0);
    for (int c = 1; c <= NoCells; ++c) Ccomp[1][c] = 2.0;
    Series light({0.0, 100.0}, {100.0, 300.0});
    setStimet(50.0);  // halfway: 200
    F17 = 10.0;
    F33_2 = 1;
    const double depth[] = {2.5, 1.5, 0.5};  // bottom cell first
    for (int absorbers : {0, 1}) {
        onlyRecord(record(0, 6100, {absorbers, 1, 0, 0, 0, 0}, {0.3, 0.1, 0, 0, 0, 0, 0, 0, 0, 0}));
        sourcesOf(0);
        for (int level = 1; level <= 3; ++level) {
            const int c = grid.cell(2, 2, level);
            const double expected = absorbers == 0 ? 200.0 : 200.0 * std::exp(-(0.3 * 2.0 + 0.1) * depth[level - 1]);
            EXPECT_NEAR(Csource[c] / Cap[c], expected, 1e-9 * expected) << absorbers << " level " << level;
        }
    }
    // Without a series the surface light is 0, and the log says so once.
    TimeiCount = 0;
    sourcesOf(0);
    sourcesOf(0);
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.0);
    const std::string log = dir.read("zidido");
    const auto first = log.find("no irradiance series");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("no irradiance series", first + 1), std::string::npos) << log;
}

// Light-seeking migration (code 51) in a column of three 1 m cells, light
// 60.7, 22.3 and 8.2 at the centres: up where the light is below the
// preferred value, down where above; the column loses only what leaves
// through the bed.
TEST(WaterQuality, MigrationTowardsAPreferredLight) {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{1, 1}}, .cellsPerColumn = 3}};
    stillBasin();
    ScalarRows rows(1, 2.0);
    Series light({0.0, 100.0}, {100.0, 100.0});
    setStimet(10.0);
    F17 = 10.0;
    F33_2 = 1;
    const int bottom = grid.cell(2, 2, 1), middle = grid.cell(2, 2, 2), top = grid.cell(2, 2, 3);
    const double unit = 1.0 * 1000.0 * 2.0;  // A_t * 1000 * C per m/s
    struct Case {
        double preferred;
        double wBottom, wMiddle, wTop;  // velocities, up positive
    } cases[] = {
        // Light above the preferred 30 only in the top cell.
        {30.0, 0.001, 0.001 * (30.0 - 100.0 * std::exp(-1.5)) / 10.0, -0.001},
        // Every cell has more light than it wants: all sink, the bottom's
        // share leaves through the bed.
        {0.0, -0.001 * std::min((100.0 * std::exp(-2.5)) / 10.0, 1.0), -0.001, -0.001},
    };
    for (const Case& k : cases) {
        onlyRecord(record(0, 51, {}, {0.0, 1.0, k.preferred, 0.001, 10.0}));
        sourcesOf(0);
        const double dB = k.wBottom * unit, dM = k.wMiddle * unit, dT = k.wTop * unit;
        // Flux out of each cell: up into the one above, down into the one below.
        double expectBottom = 0.0, expectMiddle = 0.0, expectTop = 0.0;
        auto move = [&](double d, double& from, double* above, double* below) {
            if (d > 0 && above) { from -= d; *above += d; }
            if (d < 0) { from += d; if (below) *below -= d; }
        };
        move(dB, expectBottom, &expectMiddle, nullptr);
        move(dM, expectMiddle, &expectTop, &expectBottom);
        move(dT, expectTop, nullptr, &expectMiddle);
        EXPECT_NEAR(Csource[bottom], expectBottom, 1e-9 * unit) << k.preferred;
        EXPECT_NEAR(Csource[middle], expectMiddle, 1e-9 * unit) << k.preferred;
        EXPECT_NEAR(Csource[top], expectTop, 1e-9 * unit) << k.preferred;
        const double lostThroughBed = std::min(dB, 0.0);
        EXPECT_NEAR(Csource[bottom] + Csource[middle] + Csource[top], lostThroughBed, 1e-9 * unit);
    }
    // The directions of the first case by hand.
    onlyRecord(record(0, 51, {}, {0.0, 1.0, 30.0, 0.001, 10.0}));
    sourcesOf(0);
    EXPECT_LT(Csource[bottom], 0.0) << "rises out of the dim bottom cell";
    EXPECT_LT(Csource[top], 0.0) << "sinks out of the bright top cell";
    EXPECT_GT(Csource[middle], 0.0);
}

// The surface heat budget (code 1060) of one top cell of 2 m x 1.5 m, by
// hand: warm water under cool air loses heat, cool water under warm air
// gains it.
TEST(WaterQuality, SurfaceHeatBudgetOfOneCell) {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{1, 1}}, .cellsPerColumn = 1, .dx = 2.0, .dy = 1.5, .water = 1.0}};
    stillBasin();
    F17 = 60.0;
    setStimet(60.0);
    const double p[] = {0.5, 0.8, 10.0, 0.03, 0.97, 1.5};
    onlyRecord(record(0, 1060, {}, {p[0], p[1], p[2], p[3], p[4], p[5]}));
    struct Case {
        double water, air;
        int sign;
    } cases[] = {{25.0, 5.0, -1}, {5.0, 25.0, 1}};
    for (const Case& k : cases) {
        ScalarRows rows(1, k.water);
        Series one({0.0}, {40.0}, {k.air}, {3.0});  // one row: a constant
        sourcesOf(0);
        const double in = 0.0049 * std::pow(k.air + 273.0, 4) * (0.8 + 0.031 * std::sqrt(10.0)) * 0.97 + 0.5 * 40.0;
        const double es = 4.596 * std::exp(17.27 * k.water / (237.3 + k.water));
        const double net = in - 0.97 * 0.0049 * std::pow(k.water + 273.0, 4) - 1.5 * 3.0 * (k.water - k.air) -
                           3.0 * (es - 10.0);
        const int c = grid.topCell(2, 2);
        EXPECT_NEAR(Csource[c], net * 3.0 * 1000.0, 1e-9 * std::fabs(net * 3000.0)) << k.water;
        EXPECT_EQ(Csource[c] > 0 ? 1 : -1, k.sign) << k.water;
    }
}

// The iterative bed exchange (code 2149) on two equal columns: it stops,
// stores X, Y and R in the rows of each bed column, and takes from the
// bottom cell the flux that R stands for (R = p5 C / F). Equal columns give
// equal values: nothing is carried from one column to the next.
TEST(WaterQuality, BedExchangeStoresItsStateInTheBedRows) {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{2, 1}}, .cellsPerColumn = 2}};
    stillBasin();
    ScalarRows rows(1, 1.0);
    F17 = 10.0;
    F79 = 3;
    NoBedCells = 2;
    std::vector<int> bcell{0, grid.bottomCell(2, 2), grid.bottomCell(3, 2)};
    std::vector<std::vector<double>> bed(3, std::vector<double>(3, 0.0));
    bed[2][1] = bed[2][2] = 1.0;  // R starts at 1
    std::vector<double*> bedRows{bed[0].data(), bed[1].data(), bed[2].data()};
    int* savedBcell = Bcell;
    double** savedBscalar = Bscalar;
    Bcell = bcell.data();
    Bscalar = bedRows.data();
    const double p2 = 0.1, p5 = 1.0;
    onlyRecord(record(0, 2149, {0, 0, 1, 2}, {0.5, p2, 1.0, 2.0, p5, 0.0, 1.0, 1.0, 1.0}));
    sourcesOf(0);
    for (int b = 1; b <= 2; ++b) {
        const int c = bcell[b];
        EXPECT_NE(bed[0][b], 0.0) << b;
        EXPECT_NE(bed[1][b], 0.0) << b;
        ASSERT_GT(bed[2][b], 0.0) << b;
        const double flux = p5 * 1.0 / bed[2][b];
        EXPECT_NEAR(Csource[c], -p2 * Farea[Csurfb[c]] * 1000.0 * flux, 1e-9 * flux * 100.0) << b;
        EXPECT_EQ(Csource[Ccellt[c]], 0.0) << "only the bottom cell";
    }
    for (int row = 0; row < 3; ++row) EXPECT_EQ(bed[row][1], bed[row][2]) << "row " << row;
    Bcell = savedBcell;
    Bscalar = savedBscalar;
}

// Cell states that follow the light are held within their bounds: 0.7 to
// 1.5 for codes 151 and 161, p7 to p8 for code 282.
TEST(WaterQuality, CellStatesStayWithinTheirBounds) {
    struct Case {
        QRecord r;
        double expected;
    } cases[] = {
        {record(0, 151, {0}, {0.1, 1e3, 0.0, 0.0, 1.0}), 1.5},     // strong growth
        {record(0, 151, {0}, {0.1, 0.0, 0.0, 1e3, 1.0}), 0.7},     // strong loss
        {record(0, 161, {1}, {0.1, 0.0, 1e3, 0.0, 0.0, 1.0}), 1.5},
        {record(0, 161, {1}, {0.1, 0.0, 0.0, 0.0, 1e3, 1.0}), 0.7},
        {record(0, 282, {1, 1}, {0.1, 0.0, 1e3, 0.0, 0.0, 1.0, 0.2, 0.4}), 0.4},
        {record(0, 282, {1, 1}, {0.1, 0.0, 0.0, 0.0, 1e3, 1.0, 0.2, 0.4}), 0.2},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        BoxGrid grid{{.blocks = {{1, 1}}, .cellsPerColumn = 3}};
        stillBasin();
        ScalarRows rows(2, 1.0);
        Series light({0.0, 100.0}, {100.0, 100.0});
        setStimet(10.0);
        F17 = 10.0;
        onlyRecord(k.r);
        sourcesOf(0);
        for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Csource[c] / Cap[c], k.expected, 1e-12) << k.r.n;
    }
}

// Settling by Stokes' law (code 131) never moves the scalar faster than two
// half-heights of the cell per time step: a heavy particle in a single cell
// loses at most the cell's content per step through the bed.
TEST(WaterQuality, SettlingIsLimitedToTheCellHeightPerStep) {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{1, 1}}, .cellsPerColumn = 1, .dx = 2.0, .dy = 1.5, .water = 0.8}};
    stillBasin();
    ScalarRows rows(2, 3.0);
    F17 = 20.0;
    setStimet(20.0);
    for (int c = 1; c <= NoCells; ++c) Ccomp[1][c] = 2.5;  // relative density
    const int c = grid.topCell(2, 2);
    // A slow particle: w = d^2 / shape * (1 - rho) * 9.81 / 18 / nu.
    onlyRecord(record(0, 131, {1}, {1e-5, 1.0, 20.0}));
    sourcesOf(0);
    const double nu = std::exp(0.55234 - 0.026668 * 20.0) * 1e-6;
    const double slow = 1e-10 * (1.0 - 2.5) * 0.545 / nu;
    EXPECT_NEAR(Csource[c], slow * 3.0 * 1000.0 * 3.0, 1e-9 * std::fabs(slow * 9000.0));
    // A fast one is limited to 2 * 0.4 m / 20 s.
    onlyRecord(record(0, 131, {1}, {1e-2, 1.0, 20.0}));
    sourcesOf(0);
    EXPECT_NEAR(Csource[c], -0.8 / 20.0 * 3.0 * 1000.0 * 3.0, 1e-9);
}
