// The sediment inflow and outflow terms of the discharge groups: discharge
// and concentration from the time series, the columns of several inflow
// groups and sizes (and the refusal of more than the series holds), the
// booked mass, the logarithmic profile, recirculation with its "outconc"
// lines and period averages, the "inspace" limit and the outflow terms of
// the bed-cell balance; the cells F 455 and F 497 choose for the inflow.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/pressure_correction.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/setup/run/option_checks.h"
#include "engine/solver/concentration.h"
#include "engine/solver/solver.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/side_files.h"
#include "engine/state/suspended_sediment.h"
#include "engine/state/timei_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/sediment_sizes.h"

namespace {

// A straight channel of 4 x 3 columns of 3 cells (1 m each): inflow group 1
// on the west end; the east end is group 2 (outflow) or group 3 (a second
// inflow).
// The bed may rise across the channel by bedSlopeY per metre of y.
struct Channel {
    CaseDir dir;
    BoxGrid grid;

    explicit Channel(std::vector<double> fallVelocities = {0.01}, bool eastInflow = false, double bedSlopeY = 0.0)
        : grid({.blocks = {{4, 3}}, .cellsPerColumn = 3, .dx = 1.0, .dy = 1.0, .water = 3.0, .bedSlopeY = bedSlopeY}) {
        EXPECT_EQ(metric(), 0);
        placeEdgeGroup(1, BoxEdge::West, 1, 3000.0);
        if (eastInflow)
            placeEdgeGroup(3, BoxEdge::East, 1, 1500.0);
        else
            placeEdgeGroup(2, BoxEdge::East, 0, 3000.0);
        setAllDischargeAreas();
        BedMake();
        makeSedimentSizes(fallVelocities);
        F17 = 5.0;
        F11 = 2.65;
        for (int c = 0; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
    }

    // Rows at 0 and 3600 s.
    static void series(std::vector<double> q1, std::vector<double> q2, std::vector<std::vector<double>> conc) {
        double bytes = 0;
        const int rows = 4;
        ASSERT_TRUE(TimeiTimes || allocateArray(UnstructuredArray<double>(rows), TimeiTimes, bytes));
        ASSERT_TRUE(TimeiDischarge || allocateArray(FixedGroups<double>(rows, 10), TimeiDischarge, bytes));
        ASSERT_TRUE(TimeiConc || allocateArray(FixedGroups<double>(rows, 20), TimeiConc, bytes));
        TimeiCount = 2;
        TimeSeriesOn = 1;
        for (int r = 0; r < 2; ++r) {
            TimeiTimes[r] = 3600.0 * r;
            TimeiDischarge[r][1] = q1[r];
            TimeiDischarge[r][3] = TimeiDischarge[r][2] = q2[r];
            for (std::size_t k = 0; k < conc[r].size(); ++k) TimeiConc[r][k + 1] = conc[r][k];
        }
    }

    // Sums of a row over the cells of group g.
    static double sumOver(int g, const double* row) {
        double sum = 0.0;
        for (int c = 1; c <= NoCells; ++c)
            if (std::abs(CdischargeGroup[c]) == g) sum += row[c];
        return sum;
    }
};

}  // namespace

TEST(SedimentInflow, SeriesGivesTheDischargeConcentrationAndBookedMassOfTheTime) {
    Channel ch;
    Channel::series({10.0, 20.0}, {10.0, 20.0}, {{0.001}, {0.003}});
    setStimet(900.0);
    sedimentInflowSingle();
    // w = 0.75: 0.75 x 10 + 0.25 x 20 m3/s, and the same weights for c.
    EXPECT_NEAR(GroupDischarge[1], 12500.0, 1e-9);
    const double c = 0.75 * 0.001 + 0.25 * 0.003;
    EXPECT_NEAR(Channel::sumOver(1, Cap), 12500.0, 1e-6);
    EXPECT_NEAR(Channel::sumOver(1, Csource), 12500.0 * c, 1e-9);
    EXPECT_NEAR(InflowMass, 12500.0 * 5.0 * c * 2.65, 1e-6);
    EXPECT_DOUBLE_EQ(SizeInflow[1], InflowMass);
    // A third of the group's faces belong to bed cells.
    double bedDischarge = 0.0;
    for (int b = 1; b <= NoBedCells; ++b) bedDischarge += BedBoundaryDischarge[b];
    EXPECT_NEAR(bedDischarge, 12500.0 / 3.0, 1e-6);
}

TEST(SedimentInflow, EachInflowGroupAndSizeTakesItsOwnColumn) {
    Channel ch({0.01, 0.002}, true);
    // Columns: size s of the m-th inflow group in s + 2 (m - 1).
    Channel::series({1.0, 1.0}, {1.0, 1.0}, {{0.01, 0.02, 0.03, 0.04}, {0.01, 0.02, 0.03, 0.04}});
    setStimet(100.0);
    for (int s = 1; s <= 2; ++s) {
        sedimentInflowMulti(s);
        for (int g : {1, 3}) {
            const int m = g == 1 ? 1 : 2;
            EXPECT_NEAR(Channel::sumOver(g, Csourcem[s]) / Channel::sumOver(g, CapOfSize[s]), 0.01 * (s + 2 * (m - 1)),
                        1e-12)
                << "size " << s << " group " << g;
        }
    }
}

TEST(SedimentInflow, MoreGroupsTimesSizesThanTheSeriesHoldsAreRefused) {
    Channel ch(std::vector<double>(10, 0.001), true);
    Channel::series({1.0, 1.0}, {1.0, 1.0}, {{}, {}});
    EXPECT_EXIT(sedimentInflowMulti(1), testing::ExitedWithCode(1), "");
    EXPECT_NE(ch.dir.read("zidido").find("inflow concentrations of 2 inflow groups for 10 sediment sizes need 20 "
                                         "values per row of the timei series, more than the 19 it holds"),
              std::string::npos)
        << ch.dir.read("zidido");
}

TEST(SedimentInflow, LogarithmicProfileWeightsTheFacesByTheirHeight) {
    Channel ch;
    F202 = 1;
    F202_2 = 0.3;
    DischargeGroups[1].discharge = 3000.0;
    sedimentInflowSingle();
    const int low = ch.grid.cell(2, 3, 1), mid = ch.grid.cell(2, 3, 2);
    EXPECT_NEAR(Cap[mid] / Cap[low], std::log(1.5 * 30 / 0.3) / std::log(0.5 * 30 / 0.3), 1e-12);
    EXPECT_NEAR(Channel::sumOver(1, Cap), 3000.0, 1e-9);
    // A roughness of zero spreads the inflow by area instead of dividing by it.
    for (int c = 0; c <= NoCells; ++c) Cap[c] = 0.0;
    F202_2 = 0.0;
    sedimentInflowSingle();
    EXPECT_NEAR(Cap[mid], Cap[low], 1e-12);
    EXPECT_NEAR(Channel::sumOver(1, Cap), 3000.0, 1e-9);
}

// F 455 and F 497 choose the cells whose water carries the sediment of the
// inflow; each face still lets in the water the flow's (logarithmic) profile
// gives it, and the group's whole load, its discharge times c, enters and is
// booked. Water let in by area while the flow's profile spread it lost 16 %
// of the inflow on a two-size flume. The bed rises 1 m across the 3 m wide
// channel, so only the lowest column (j = 2) is low.
TEST(SedimentInflow, ChosenCellsCarryTheWholeLoadWithTheFlowsWater) {
    struct Case {
        const char* name;
        int f455, f497;
        bool (*takes)(int j, int level);
    };
    const Case cases[] = {
        {"default", 0, 0, [](int, int) { return true; }},
        {"F 455 1", 1, 0, [](int, int level) { return level == 1; }},
        {"F 455 2", 2, 0, [](int, int level) { return level <= 2; }},
        {"F 455 3", 3, 0, [](int, int) { return true; }},
        {"F 497 1", 0, 1, [](int j, int) { return j == 2; }},
    };
    Channel ch({0.01, 0.002}, false, 1.0);
    Channel::series({1.0, 1.0}, {1.0, 1.0}, {{0.01, 0.02}, {0.01, 0.02}});
    setStimet(100.0);
    F202 = 1;
    F202_2 = 0.3;
    const int sizes = 2;
    std::vector<std::vector<double>> water;  // the default's central coefficients, size by size
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        F455 = k.f455;
        F497 = k.f497;
        InflowMass = 0.0;
        for (int s = 0; s <= sizes; ++s) SizeInflow[s] = 0.0;
        for (int b = 0; b <= NoBedCells; ++b) BedBoundaryDischarge[b] = 0.0;
        for (int s = 1; s <= sizes; ++s)
            for (int c = 0; c <= NoCells; ++c) CapOfSize[s][c] = Csourcem[s][c] = 0.0;
        for (int s = 1; s <= sizes; ++s) sedimentInflowMulti(s);
        const double q = GroupDischarge[1];
        ASSERT_NEAR(q, 1000.0, 1e-9);
        double bedWater = 0.0, bottomWater = 0.0;
        for (int b = 1; b <= NoBedCells; ++b) bedWater += BedBoundaryDischarge[b];
        for (int j = 2; j <= 4; ++j) bottomWater += CapOfSize[1][ch.grid.bottomCell(2, j)];
        EXPECT_NEAR(bedWater, bottomWater, 1e-9 * q) << "the bed cells take the water of the bottom faces";
        for (int s = 1; s <= sizes; ++s) {
            const double c = 0.01 * s;
            if (water.size() < static_cast<std::size_t>(s))
                water.emplace_back(CapOfSize[s], CapOfSize[s] + NoCells + 1);
            double chosenWater = 0.0;
            for (int j = 2; j <= 4; ++j)
                for (int level = 1; level <= 3; ++level) {
                    const int cell = ch.grid.cell(2, j, level);
                    EXPECT_NEAR(CapOfSize[s][cell], water[s - 1][cell], 1e-9 * q) << "j " << j << " level " << level;
                    if (k.takes(j, level)) chosenWater += CapOfSize[s][cell];
                }
            ASSERT_GT(chosenWater, 0.0);
            for (int j = 2; j <= 4; ++j)
                for (int level = 1; level <= 3; ++level) {
                    const int cell = ch.grid.cell(2, j, level);
                    const double expected = k.takes(j, level) ? c * q / chosenWater : 0.0;
                    EXPECT_NEAR(Csourcem[s][cell] / CapOfSize[s][cell], expected, 1e-12)
                        << "size " << s << " j " << j << " level " << level;
                }
            EXPECT_NEAR(Channel::sumOver(1, Csourcem[s]), q * c, 1e-9);
            EXPECT_NEAR(SizeInflow[s], q * c * F17 * F11, 1e-9) << "the booked mass is the mass that enters";
        }
        EXPECT_NEAR(InflowMass, SizeInflow[1] + SizeInflow[2], 1e-9);
    }
}

// Both options at once would place the inflow twice over (the run let none
// in): refused before the sediment run. One size without the layer model has
// an inflow routine of its own that reads neither, and says so.
TEST(SedimentInflow, F455WithF497IsRefusedAndOneSizeSaysItDoesNotUseThem) {
    CaseDir dir;
    F455 = 1;
    F497 = 2;
    const std::string refusal = runStartRefusal(RunStart::SedimentLoop);
    EXPECT_NE(refusal.find("F 455 1 and F 497 2"), std::string::npos) << refusal;
    EXPECT_EQ(runStartRefusal(RunStart::WaterFlow).find("F 455"), std::string::npos);
    RunChoice[0] = 'S';
    struct Case {
        int sizes, mode;
        bool note;
    };
    for (const Case& k : {Case{2, 2, false}, Case{1, 3, false}, Case{1, 2, true}}) {
        SCOPED_TRACE(testing::Message() << k.sizes << " sizes, F 37 " << k.mode);
        CaseDir here;
        F79_2 = k.sizes;
        FlagTSC = k.mode;
        F455 = 0;
        F497 = 1;
        noteInertOptions(RunStart::SedimentLoop);
        const std::string log = here.read("zidido");
        EXPECT_EQ(log.find("Note: F 497 is not used with one sediment size") != std::string::npos, k.note) << log;
        EXPECT_EQ(log.find("F 455"), std::string::npos) << log;
    }
}

TEST(SedimentInflow, RecirculationFeedsTheOutflowConcentrationBackAndLogsIt) {
    Channel ch;
    F174_3 = 2;
    for (int c = 1; c <= NoCells; ++c) Cconc[1][c] = CdischargeGroup[c] == -2 ? 0.003 : 0.0;
    setStimet(900.0);
    Iter = 100;
    sedimentInflowSingle();
    EXPECT_NEAR(Channel::sumOver(1, Csource) / Channel::sumOver(1, Cap), 0.003, 1e-15);
    EXPECT_NEAR(RecircConc[1], 0.003, 1e-15);
    EXPECT_EQ(ch.dir.read("outconc"), "900.000000 sec, 0.003\n");
}

// Several sizes: one line per write with the time and every size; with F 537
// the means of the three periods are written once, when the third ends, each
// size averaged over the same writes.
TEST(SedimentInflow, MultiSizeOutconcLinesAndPeriodAverages) {
    Channel ch({0.01, 0.002});
    F174_3 = 2;
    F457 = 1.0;
    F537 = 1;
    Iter = 100;
    auto step = [](double time, double n1, double n2) {
        for (int c = 1; c <= NoCells; ++c)
            if (CdischargeGroup[c] == -2) {
                Cconc[1][c] = n1;
                Cconc[2][c] = n2;
            }
        setStimet(time);
        sedimentInflowMulti(1);
        sedimentInflowMulti(2);
    };
    step(100000.0, 0.1, 0.2);
    step(300000.0, 0.3, 0.4);
    step(600000.0, 0.5, 0.6);
    step(800000.0, 0.7, 0.8);
    step(900000.0, 0.9, 1.0);
    const std::vector<std::string> lines = ch.dir.lines("outconc");
    const std::vector<std::string> expected = {
        "100000.000000 sec, 0.1 0.2 ", "300000.000000 sec, 0.3 0.4 ", "600000.000000 sec, 0.5 0.6 ",
        "800000.000000 sec, 0.7 0.8 ", "Av0: 0.100000 0.200000 ",     "Av1: 0.300000 0.400000 ",
        "Av2: 0.600000 0.700000 ",     "900000.000000 sec, 0.9 1 "};
    EXPECT_EQ(lines, expected);
}

TEST(SedimentInflow, InspaceConcentrationAboveOneEndsTheRun) {
    Channel ch;
    double bytes = 0;
    ASSERT_TRUE(InspaceB || allocateArray(UnstructuredArray2D<double>(InspaceBSize, InspaceBSize), InspaceB, bytes));
    InspaceA = 1;
    InspaceTimeCount = 0;
    InspaceB[1][1] = 1.2;
    EXPECT_EXIT(sedimentInflowSingle(), testing::ExitedWithCode(shellExitCode(-1)), "");
    const std::string log = ch.dir.read("zidido");
    EXPECT_NE(log.find("Probable error in inspace file. Concentration for size 1 is 1.2\n"), std::string::npos);
    EXPECT_NE(log.find("Location xyz coordinates: ("), std::string::npos) << log;
}

// The polynomial of the "inspace" file gives each inflow cell its
// concentration; F 455 and F 497 left such a case without any inflow.
TEST(SedimentInflow, InspacePolynomialFeedsEverySizeWithF455OrF497) {
    for (const auto& [f455, f497] : {std::pair{1, 0}, std::pair{0, 1}}) {
        SCOPED_TRACE(testing::Message() << "F 455 " << f455 << ", F 497 " << f497);
        Channel ch({0.01, 0.002});
        double bytes = 0;
        ASSERT_TRUE(InspaceB ||
                    allocateArray(UnstructuredArray2D<double>(InspaceBSize, InspaceBSize), InspaceB, bytes));
        InspaceA = 1;
        InspaceTimeCount = 0;
        InspaceB[1][1] = 0.001;
        InspaceB[2][1] = 0.002;
        F455 = f455;
        F497 = f497;
        for (int s = 1; s <= 2; ++s) {
            sedimentInflowMulti(s);
            EXPECT_NEAR(Channel::sumOver(1, Csourcem[s]), 3000.0 * 0.001 * s, 1e-9) << "size " << s;
        }
    }
}

// The outflow group books its discharge at the bed cells under its faces, by
// area (Dirichlet faces) or by the outflowing velocity (zero gradient); a
// uniform velocity gives both the same shares. An outflow group without a
// discharge of its own carries the inflow in the flow, and the bed-cell
// balance takes that water out at its bed cells too.
TEST(SedimentGroupBoundary, OutflowAtTheBedCellsOfTheGroup) {
    struct Case {
        int zeroGradient;
        bool ownDischarge;
    };
    for (const Case& k : {Case{0, true}, Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(testing::Message() << "zero gradient " << k.zeroGradient << ", own discharge " << k.ownDischarge);
        Channel ch;
        DischargeGroups[2].zeroGradient = k.zeroGradient;
        if (!k.ownDischarge) DischargeGroups[2].discharge = 0.0;
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.4;
        sedimentGroupBoundary(1);
        const DischargeGroup& g = DischargeGroups[2];
        double total = 0.0;
        for (int n = 0; n < g.surfno; ++n) {
            const int f = g.surf[n], c = groupFaceCell(f);
            if (Ccellb[c] > 0) continue;
            const int b = Cbedcell[c];
            EXPECT_NEAR(Bap[1][b], 3000.0 / g.area * Farea[f], 1e-9);
            EXPECT_NEAR(BedBoundaryDischarge[b], -Bap[1][b], 1e-12);
            total += Bap[1][b];
        }
        EXPECT_NEAR(total, 1000.0, 1e-9) << "the bed cells' third of the outflow";
    }
}
