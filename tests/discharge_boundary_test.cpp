// Discharge groups as boundary conditions: current discharges, outflow
// modes, marks and inflow terms, and the group sources of the continuity
// defect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/pressure_correction.h"
#include "engine/grid/metric.h"
#include "engine/solver/solver.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/run_state.h"
#include "engine/state/discharge_boundary_state.h"
#include "engine/state/side_files.h"
#include "engine/state/surface_state.h"
#include "engine/state/timei_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// A straight channel of block 1 (5 x 3 columns, 3 cells each) with an inflow
// group 1 on the west end and an outflow group 2 on the east end.
struct Channel {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{5, 3}}, .cellsPerColumn = 3, .dx = 2.0, .dy = 1.5}};
    explicit Channel(double inflow = 3000.0, double outflow = 3000.0) {
        resetSurfaceState();  // no volume released by a surface before
        MetricDone = 0;
        EXPECT_EQ(metric(), 0);
        placeEdgeGroup(1, BoxEdge::West, 1, inflow);
        placeEdgeGroup(2, BoxEdge::East, 0, outflow);
        setAllDischargeAreas();
        clearEquation();
    }
    static void clearEquation() {
        for (int c = 0; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
    }
    static std::vector<int> cellsOf(int g) {
        std::vector<int> cells;
        const DischargeGroup& grp = DischargeGroups[g];
        for (int s = 0; s < grp.surfno; ++s) cells.push_back(groupFaceCell(grp.surf[s]));
        return cells;
    }
    static double sourceSum() {
        double sum = 0.0;
        for (int c = 1; c <= NoCells; ++c) sum += Csource[c];
        return sum;
    }
};

}  // namespace

TEST(GroupSources, TheAreaRuleSpreadsEachDischargeExactly) {
    struct Case {
        int type;
        int zeroGradient;
        double expectedSum;  // of 3000 kg/s
    } cases[] = {// The group lies on the west edge: a zero-gradient outlet there lets still water out by
                 // area as one on the east edge does (it once let none out, facing against x).
                 {1, 0, 3000.0}, {0, 0, -3000.0}, {2, 0, -3000.0}, {0, 1, -3000.0}, {1, 1, 3000.0}};
    for (const Case& k : cases) {
        Channel ch;
        DischargeGroups[2].surfno = 0;  // one group at a time
        DischargeGroups[1].type = k.type;
        DischargeGroups[1].zeroGradient = k.zeroGradient;
        // Unequal face areas: each face gets its own share of Q.
        const DischargeGroup& grp = DischargeGroups[1];
        for (int s = 0; s < grp.surfno; ++s) Farea[grp.surf[s]] *= 1.0 + 0.25 * s;
        double total = 0.0;
        for (int s = 0; s < grp.surfno; ++s) total += Farea[grp.surf[s]];
        GroupDischarge[1] = 3000.0;
        addDischargeGroupSources(0.0);
        EXPECT_NEAR(Channel::sourceSum(), k.expectedSum, 1e-9) << k.type << " " << k.zeroGradient;
        // Still water leaves a zero-gradient outlet by each face's own area
        // vector, which the scaled areas above leave as it was.
        const bool byAreaVector = k.type == 0 && k.zeroGradient == 1;
        if (k.expectedSum != 0.0 && !byAreaVector)
            for (int s = 0; s < grp.surfno; ++s) {
                const int f = grp.surf[s];
                EXPECT_NEAR(std::fabs(Csource[groupFaceCell(f)]), 3000.0 * Farea[f] / total, 1e-9);
            }
    }
}

TEST(GroupSources, InflowProfilesKeepTheTotalAndShapeTheSection) {
    for (int option : {1, 2, 3}) {  // F 524 linear, F 202 = 1 and 2 logarithmic
        Channel ch;
        DischargeGroups[2].surfno = 0;
        if (option == 1) F524 = 1;
        else F202 = option - 1, F202_2 = 0.05;
        GroupDischarge[1] = 3000.0;
        addDischargeGroupSources(0.0);
        EXPECT_NEAR(Channel::sourceSum(), 3000.0, 1e-9) << option;
        const int bed = ch.grid.cell(2, 3, 1), mid = ch.grid.cell(2, 3, 2), top = ch.grid.cell(2, 3, 3);
        if (option == 1) {
            // Full weight in the lower half; the top cell of a 3-cell column
            // (centre 2.5 in 0..3) weighs 2 x 0.5 / 3.
            EXPECT_NEAR(Csource[bed], Csource[mid], 1e-9);
            EXPECT_NEAR(Csource[top] / Csource[bed], 1.0 / 3.0, 1e-9);
        } else {
            EXPECT_LT(Csource[bed], Csource[mid]);
            EXPECT_LT(Csource[mid], Csource[top]);
        }
    }
}

TEST(GroupSources, LogProfileCellsCloserToTheBedThanTheRoughnessTakeTheMinimumWeight) {
    Channel ch;
    DischargeGroups[2].surfno = 0;
    F202 = 1;
    F202_2 = 30.0 * 0.6;  // bed cells' centres are 0.5 above the bed: ln(30 x 0.5 / 18) < 0
    GroupDischarge[1] = 3000.0;
    addDischargeGroupSources(0.0);
    EXPECT_NEAR(Channel::sourceSum(), 3000.0, 1e-9);
    EXPECT_LT(Csource[ch.grid.cell(2, 2, 1)], 1e-3);
}

TEST(GroupSources, CriticalOutflowIsBoundedByTheTwoFactors) {
    struct Case {
        double discharge;
        double factor;
    } cases[] = {{1e9, 0.74}, {1.0, 1.316}};  // r far below 0.3, far above 3
    for (const Case& k : cases) {
        Channel ch;
        DischargeGroups[1].surfno = 0;
        F36 = 1;
        F180 = 1;
        DischargeGroups[2].discharge = k.discharge;
        GroupDischarge[2] = k.discharge;
        addDischargeGroupSources(0.0);
        EXPECT_NEAR(Channel::sourceSum(), -k.factor * k.discharge, 1e-6 * k.discharge);
        // Without a discharge of its own the group scales the section by the
        // discharge it carries.
        Channel::clearEquation();
        DischargeGroups[2].discharge = 0.0;
        addDischargeGroupSources(0.0);
        EXPECT_NEAR(Channel::sourceSum(), -k.factor * k.discharge, 1e-6 * k.discharge) << "carried";
    }
}

TEST(GroupDischarges, TimeSeriesMatchesAHandTable) {
    Channel ch;
    // rows at 0, 10, 20 s; groups 1 and 2 in m3/s, group 5 has no faces
    double times[3] = {0.0, 10.0, 20.0};
    double r0[10] = {0, 1.0, 2.0, 0, 0, 7.0}, r1[10] = {0, 3.0, 2.0, 0, 0, 7.0}, r2[10] = {0, 4.0, 1.0, 0, 0, 7.0};
    double* rows[3] = {r0, r1, r2};
    TimeiTimes = times;
    TimeiDischarge = rows;
    TimeiCount = 3;
    TimeSeriesOn = 1;
    GroupDischarge[5] = 55.0;
    struct Case {
        double t, q1, q2;
    } cases[] = {{-5.0, 0.0, 2.0},    // before the first row: extrapolated
                 {0.0, 1.0, 2.0},     {5.0, 2.0, 2.0}, {10.0, 3.0, 2.0},
                 {15.0, 3.5, 1.5},    {20.0, 4.0, 1.0},
                 {100.0, 4.0, 1.0}};  // after the last row: the last row
    for (const Case& k : cases) {
        setGroupDischargesAt(k.t);
        EXPECT_NEAR(GroupDischarge[1], 1000.0 * k.q1, 1e-9) << k.t;
        EXPECT_NEAR(GroupDischarge[2], 1000.0 * k.q2, 1e-9) << k.t;
        EXPECT_EQ(GroupDischarge[5], 55.0) << "a group without faces keeps its value";
    }
    // F 435 keeps the group's own discharge in kg/s.
    F435 = 1;
    setGroupDischargesAt(15.0);
    EXPECT_NEAR(DischargeGroups[1].discharge, 3500.0, 1e-9);
    // Without a series the groups' own discharges hold.
    TimeSeriesOn = 0;
    DischargeGroups[1].discharge = 1234.0;
    setGroupDischargesAt(15.0);
    EXPECT_EQ(GroupDischarge[1], 1234.0);
    TimeiTimes = nullptr;
    TimeiDischarge = nullptr;
    TimeiCount = 0;
}

TEST(DischargeBoundary, OutflowModesAgainstTheContinuityDischarge) {
    // C = 3000 (group 1) + 0 (no surface change); the outflow's set value 1000 or 5000.
    struct Case {
        int mode;
        double set, expected;
    } cases[] = {{0, 1000, 1000}, {2, 1000, 3000}, {3, 1000, 3000}, {7, 5000, 5000}, {4, 5000, 3000},
                 {4, 1000, 1000}, {5, 1000, 3000}, {6, 5000, 3000}, {5, 10000, 3000}};
    for (const Case& k : cases) {
        Channel ch(3000.0, k.set);
        F287 = k.mode;
        F287_3 = 0.5;
        F287_4 = 2.0;
        F17 = 1.0;
        Equation = EquationU;
        setDischargeBoundary();
        EXPECT_NEAR(GroupDischarge[2], k.expected, 1e-9) << k.mode << " " << k.set;
    }
    // A G 7 line with a non-zero first value makes its group count against.
    Channel ch(3000.0, 1000.0);
    NoG7Records = 1;
    G7Records[1].ints[0] = 1;
    GroupDischarge[1] = 3000.0;
    EXPECT_EQ(continuityOutflow(2), 0.0);
    GroupDepthSum = 2.0;
    F17 = 1.0;
    // Group 2 has no G 7 line of its own: it is added.
    GroupDischarge[2] = 400.0;
    EXPECT_NEAR(continuityOutflow(1), 1000.0 * 2.0 + 400.0, 1e-9);
}

TEST(DischargeBoundary, UniformInflowTermsAndMarks) {
    for (int noMomentum : {0, 1}) {
        for (int eq : {EquationU, EquationV, EquationK, EquationPressure}) {
            Channel ch;
            F366 = noMomentum;
            Equation = eq;
            DischargeGroups[1].kInflow = 0.01;
            setDischargeBoundary();
            const double h = 3000.0 / DischargeGroups[1].area;
            const DischargeGroup& grp = DischargeGroups[1];
            double capSum = 0.0;
            for (int s = 0; s < grp.surfno; ++s) {
                const int f = grp.surf[s], c = groupFaceCell(f);
                capSum += Cap[c];
                EXPECT_NEAR(Cap[c], Farea[f] * h, 1e-9);
                double expected = 0.0;
                const double m = noMomentum ? 0.0 : 0.001 * h;
                if (eq == EquationU) expected = m * h * FnormX[f] * FaceSign[f] * Farea[f];
                if (eq == EquationV) expected = m * h * FnormY[f] * FaceSign[f] * Farea[f];
                if (eq == EquationK) expected = 0.01 * h * Farea[f];
                EXPECT_NEAR(Csource[c], expected, 1e-9) << eq << " " << noMomentum;
            }
            EXPECT_NEAR(capSum, 3000.0, 1e-9) << "Cap carries the whole inflow";
            if (eq == EquationU && !noMomentum) {
                // Inflow through the west end pushes in +x.
                EXPECT_GT(Csource[ch.grid.cell(2, 2, 1)], 0.0);
            }
            for (int c = 1; c <= NoCells; ++c) {
                const int expected = Ccellw[c] == 0 ? 1 : Ccelle[c] == 0 ? -2 : 0;
                EXPECT_EQ(CdischargeGroup[c], expected) << c;
            }
            // The outflow group gets its mark and no terms.
            for (int c : Channel::cellsOf(2)) EXPECT_EQ(Cap[c], 0.0);
        }
    }
}

TEST(DischargeBoundary, AnInflowWithoutDischargeGetsNeitherMarkNorTerms) {
    Channel ch(0.0, 1000.0);
    Equation = EquationU;
    setDischargeBoundary();
    for (int c : Channel::cellsOf(1)) {
        EXPECT_EQ(CdischargeGroup[c], 0);
        EXPECT_EQ(Cap[c], 0.0);
    }
}

// The boundary writes its marks only where they differ from its last call's
// and keeps each group's faces while the grid and the list stay: from call
// to call the marks and inflow terms follow every change of the groups, of
// their lists, of the grid and of marks written by the listing, as if each
// call had started from a cleared array and read the faces afresh.
TEST(DischargeBoundary, MarksAndInflowTermsFollowTheGroupsFromCallToCall) {
    Channel ch;
    const std::vector<int> west = Channel::cellsOf(1), east = Channel::cellsOf(2);
    const std::vector<int> westFaces(DischargeGroups[1].surf, DischargeGroups[1].surf + DischargeGroups[1].surfno);
    const std::vector<int> eastFaces(DischargeGroups[2].surf, DischargeGroups[2].surf + DischargeGroups[2].surfno);
    ASSERT_EQ(westFaces.size(), eastFaces.size());
    struct Step {
        const char* name;
        void (*change)();
        int westMark, eastMark;  // the marks of the cells of each end, 0 elsewhere
    };
    static std::vector<int> moved;  // group 1's list moved to the east end
    moved = eastFaces;
    const Step steps[] = {
        {"first call", [] {}, 1, -2},
        {"the same again", [] {}, 1, -2},
        {"no inflow", [] { DischargeGroups[1].discharge = 0.0; }, 0, -2},
        {"a negative inflow marks as an outflow", [] { DischargeGroups[1].discharge = -500.0; }, -1, -2},
        {"the inflow back", [] { DischargeGroups[1].discharge = 3000.0; }, 1, -2},
        {"the outflow turned into an inflow",
         [] {
             DischargeGroups[2].type = 1;
             DischargeGroups[2].discharge = 1000.0;
         },
         1, 2},
        {"the outflow back",
         [] {
             DischargeGroups[2].type = 0;
             DischargeGroups[2].discharge = 3000.0;
         },
         1, -2},
        {"larger west faces on a changed grid",
         [] {
             const DischargeGroup& grp = DischargeGroups[1];
             for (int s = 0; s < grp.surfno; ++s) Farea[grp.surf[s]] *= 1.5 + 0.25 * s;
             markGridChanged();
         },
         1, -2},
        {"no inflow again", [] { DischargeGroups[1].discharge = 0.0; }, 0, -2},
        // The same marks as the call before, but the listing marked the
        // inflow's cells in between.
        {"the listing marks the west cells", [] { setDischargeAreas(1); }, 0, -2},
        {"the inflow's list rewritten in place with the east faces, no outflow",
         [] {
             DischargeGroups[1].discharge = 3000.0;
             std::copy(moved.begin(), moved.end(), DischargeGroups[1].surf);
             DischargeGroups[2].surfno = 0;
         },
         0, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        Channel::clearEquation();
        Equation = EquationU;
        setDischargeBoundary();
        for (int c = 1; c <= NoCells; ++c) {
            const bool w = std::find(west.begin(), west.end(), c) != west.end();
            const bool e = std::find(east.begin(), east.end(), c) != east.end();
            ASSERT_EQ(CdischargeGroup[c], w ? step.westMark : e ? step.eastMark : 0) << "cell " << c;
        }
        // Each inflow face gives its cell the area share of the discharge,
        // from the face areas of the grid as it is now.
        for (int g = 1; g <= 2; ++g) {
            const DischargeGroup& grp = DischargeGroups[g];
            const bool inflow = grp.type == 1 && GroupDischarge[g] > 0.0;
            for (int s = 0; s < grp.surfno; ++s) {
                const int f = grp.surf[s], c = groupFaceCell(f);
                EXPECT_EQ(Cap[c], inflow ? Farea[f] * (GroupDischarge[g] / grp.area) : 0.0) << g << " " << s;
            }
        }
    }
}

TEST(DischargeBoundary, LinearAndParabolicProfiles) {
    {
        Channel ch;
        F524 = 1;
        Equation = EquationU;
        setDischargeBoundary();
        double sum = 0.0;
        for (int c : Channel::cellsOf(1)) sum += Cap[c];
        EXPECT_NEAR(sum, 3000.0, 1e-9);
        const int bed = ch.grid.cell(2, 2, 1), mid = ch.grid.cell(2, 2, 2), top = ch.grid.cell(2, 2, 3);
        EXPECT_NEAR(Cap[bed], Cap[mid], 1e-9);
        EXPECT_NEAR(Cap[top] / Cap[bed], 1.0 / 3.0, 1e-9);
    }
    {
        // One column wide: the profile takes its middle instead of dividing by 0.
        Channel ch;
        F524 = 2;
        F524_2 = 6.0;
        Equation = EquationU;
        for (int g : {1, 2}) {
            DischargeGroup& grp = DischargeGroups[g];
            int kept = 0;
            for (int s = 0; s < grp.surfno; ++s)
                if (Cy[groupFaceCell(grp.surf[s])] == Cy[groupFaceCell(grp.surf[0])]) grp.surf[kept++] = grp.surf[s];
            grp.surfno = kept;
        }
        setDischargeBoundary();
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_TRUE(std::isfinite(Csource[c])) << c;
            EXPECT_TRUE(std::isfinite(Cap[c])) << c;
        }
        const int f = DischargeGroups[1].surf[0], c = groupFaceCell(f);
        const double qa = 3000.0 / DischargeGroups[1].area;
        // o = 0.5: X o - X o^2 = 3 - 1.5 with X = 6.
        EXPECT_NEAR(Csource[c], qa * 0.001 * 1.5 * Farea[f] * qa, 1e-9);
        EXPECT_EQ(CdischargeGroup[c], 1);
    }
}

TEST(DischargeBoundary, VerticalSourceStaysInsideBlockOne) {
    Channel ch;  // columns i = 2..6 only
    F367 = 2.5;
    Equation = EquationW;
    setDischargeBoundary();
    for (int i = 2; i <= 6; ++i) EXPECT_EQ(Csource[ch.grid.bottomCell(i, 2)], 2.5) << i;
    EXPECT_EQ(Csource[0], 0.0);
    EXPECT_NEAR(Channel::sourceSum(), 5 * 2.5, 1e-12);
}

TEST(DischargeBoundary, AGroupWithFacesButNoAreaIsAnInputError) {
    Channel ch;
    DischargeGroups[1].area = 0.0;
    Equation = EquationU;
    EXPECT_EXIT(setDischargeBoundary(), testing::ExitedWithCode(shellExitCode(2)), "");
    EXPECT_NE(ch.dir.read("zidido").find("Discharge group 1 has faces but no area"), std::string::npos);
}

TEST(DischargeBoundary, LogarithmicInflowCarriesTheDischargeAndLogsItsLastFace) {
    for (int variant : {1, 2}) {
        Channel ch;
        F202 = variant;
        F202_2 = 0.05;
        F1 = 'R';
        Iter = 1;
        Equation = EquationU;
        setDischargeBoundary();
        double sum = 0.0;
        for (int c : Channel::cellsOf(1)) sum += Cap[c];
        EXPECT_NEAR(sum, 3000.0, 1e-9) << variant;
        const int bed = ch.grid.cell(2, 2, 1), top = ch.grid.cell(2, 2, 3);
        EXPECT_LT(Cap[bed], Cap[top]);
        EXPECT_EQ(CdischargeGroup[bed], 1);
        const std::string log = ch.dir.read("zidido");
        EXPECT_NE(log.find("Boundary condition, logarithmic inflow. uplus = "), std::string::npos);
        EXPECT_NE(log.find("levbed = 0.000000, k = -1, Vel = "), std::string::npos);
        EXPECT_NE(log.find("Equation = 1\n"), std::string::npos);
    }
}

// F 366 1 (no inflow momentum) and the force of F 513 on group 1 hold for
// the logarithmic profile as for the uniform one: the logarithmic profile of
// F 202 (the example channel's) used to ignore both.
TEST(DischargeBoundary, EveryInflowProfileTakesF366AndTheForceOfF513) {
    for (int profile : {0, 1, 2}) {
        for (double force : {0.0, 5.0}) {
            Channel ch;
            F202 = profile;
            F202_2 = 0.05;
            F366 = 1;
            F513 = force;
            Equation = EquationU;
            setDischargeBoundary();
            double source = 0.0, cap = 0.0;
            for (int c : Channel::cellsOf(1)) source += Csource[c], cap += Cap[c];
            EXPECT_NEAR(cap, 3000.0, 1e-9) << profile << " " << force;
            // Without momentum the only U source of the group is the force,
            // spread over its faces by area.
            EXPECT_NEAR(source, force, 1e-9) << profile << " " << force;
            F366 = 0;
            F513 = 0.0;
            F202 = 0;
        }
    }
}

namespace {

double capOf(const std::vector<int>& cells) {
    double sum = 0.0;
    for (int c : cells) sum += Cap[c];
    return sum;
}

}  // namespace

TEST(DischargeBoundary, InflowFileGivesGroupOneItsProfileColumnByColumn) {
    // The west group lists the columns j = 2, 3, 4 of i = 2: file columns
    // 2, 3, 4 and file level = cell level + 1. The file has columns up to 3
    // and levels up to 3: the third grid column gets nothing, the top cells
    // get the inflow mass but no profile value.
    Channel ch(3000.0, 1000.0);
    DischargeGroups[2].type = 1;  // a second inflow keeps the uniform form
    InflowMaxI = 3;
    InflowMaxJ = 3;
    for (int e = 0; e <= 3; ++e)
        for (int l = 0; l <= 3; ++l) {
            InflowValue1[e][l] = 10.0 * e + l;
            InflowValue4[e][l] = 0.1 * (e + l);
        }
    const double h = 3000.0 / DischargeGroups[1].area;
    for (int eq : {EquationU, EquationK}) {
        Channel::clearEquation();
        Equation = eq;
        setDischargeBoundary();
        const DischargeGroup& grp = DischargeGroups[1];
        for (int s = 0; s < grp.surfno; ++s) {
            const int f = grp.surf[s], c = groupFaceCell(f);
            int j = 0, k = 0;
            for (int jj = 2; jj <= 4; ++jj)
                for (int kk = 1; kk <= 3; ++kk)
                    if (ch.grid.cell(2, jj, kk) == c) j = jj, k = kk;
            ASSERT_GT(j, 0);
            if (j > 3) {
                EXPECT_EQ(Cap[c], 0.0) << c;
                EXPECT_EQ(CdischargeGroup[c], 0) << c;
                continue;
            }
            EXPECT_NEAR(Cap[c], Farea[f] * h, 1e-9) << c;
            EXPECT_EQ(CdischargeGroup[c], 1) << c;
            double expected = 0.0;
            if (k + 1 <= 3) {
                expected = eq == EquationU ? InflowValue1[j][k + 1] * h * FvecX[f] * FaceSign[f]
                                           : InflowValue4[j][k + 1] * h * Farea[f];
            }
            EXPECT_NEAR(Csource[c], expected, 1e-9) << eq << " " << c;
        }
        EXPECT_NEAR(capOf(Channel::cellsOf(2)), 1000.0, 1e-9);
    }
    InflowMaxI = InflowMaxJ = 0;
}

TEST(DischargeBoundary, CyclicInflowUniformThenCoupledToTheOutflow) {
    // F 174 = 50 without a "cyclic" file or a restart: the uniform inflow up
    // to and including iteration 50, then the velocity of the outflow face
    // at the same place of the lists.
    Channel ch;
    F174 = 50;
    Equation = EquationU;
    for (int c : Channel::cellsOf(1)) Cxvel[c] = 0.4;
    for (int c : Channel::cellsOf(2)) Cxvel[c] = 0.6;
    const double h = 3000.0 / DischargeGroups[1].area;
    for (int it : {10, 50, 51}) {
        Iter = it;
        Channel::clearEquation();
        setDischargeBoundary();
        EXPECT_NEAR(capOf(Channel::cellsOf(1)), 3000.0, 1e-9) << it;
        const double velocity = it > 50 ? 0.5 : 0.001 * h;
        const DischargeGroup& grp = DischargeGroups[1];
        for (int s = 0; s < grp.surfno; ++s) {
            const int f = grp.surf[s], c = groupFaceCell(f);
            EXPECT_NEAR(Csource[c], velocity * h * FnormX[f] * FaceSign[f] * Farea[f], 1e-9) << it;
            EXPECT_EQ(CdischargeGroup[c], 1);
        }
        for (int c : Channel::cellsOf(2)) EXPECT_EQ(CdischargeGroup[c], -2);
    }
    // Without an outflow group to couple to, the uniform inflow goes on.
    DischargeGroups[2].type = 1;
    Iter = 60;
    Channel::clearEquation();
    setDischargeBoundary();
    EXPECT_NEAR(capOf(Channel::cellsOf(1)), 3000.0, 1e-9);
    for (int c : Channel::cellsOf(1)) EXPECT_EQ(CdischargeGroup[c], 1);
    DischargeGroups[2].type = 0;
    // With a "cyclic" file the profile by level from the first iteration.
    CyclicProfileRead = 1;
    for (int k = 1; k <= 3; ++k) CyclicProfileA[k] = 0.2 * k;
    Iter = 1;
    Channel::clearEquation();
    setDischargeBoundary();
    for (int j = 2; j <= 4; ++j)
        for (int k = 1; k <= 3; ++k) {
            const int c = ch.grid.cell(2, j, k), f = Csurfw[c];
            EXPECT_NEAR(Csource[c], 0.2 * k * h * FnormX[f] * FaceSign[f] * Farea[f], 1e-9);
        }
    CyclicProfileRead = 0;
}

TEST(DischargeBoundary, CyclicAveragingFeedsTheOutflowProfileBackAtMostTheGivenTimes) {
    Channel ch;
    F174 = -2;
    Equation = EquationU;
    for (int j = 2; j <= 4; ++j)
        for (int k = 1; k <= 3; ++k) Cxvel[ch.grid.cell(6, j, k)] = 0.1 * k + 0.01 * j;
    const double h = 3000.0 / DischargeGroups[1].area;
    // Not converged: the outflow is coupled directly.
    for (int eq = 1; eq <= 6; ++eq) setMaxResidual(eq, 1.0);
    Iter = 1;
    setDischargeBoundary();
    EXPECT_EQ(CyclicAveraged, 0);
    const int first = ch.grid.cell(2, 2, 1);
    const double coupled = Csource[first];
    // Converged: each call of the U equation averages the outflow section per
    // level, at most twice; the inflow takes the averaged profile.
    for (int eq = 1; eq <= 6; ++eq) setMaxResidual(eq, 0.001);
    for (int call = 0; call < 4; ++call) {
        Channel::clearEquation();
        setDischargeBoundary();
    }
    EXPECT_EQ(CyclicPasses, 2);
    EXPECT_EQ(CyclicAveraged, 1);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(CyclicProfileA[k], 0.1 * k + 0.03, 1e-12) << k;
    for (int j = 2; j <= 4; ++j)
        for (int k = 1; k <= 3; ++k) {
            const int c = ch.grid.cell(2, j, k), f = Csurfw[c];
            EXPECT_NEAR(Csource[c], (0.1 * k + 0.03) * h * FnormX[f] * FaceSign[f] * Farea[f], 1e-9);
        }
    EXPECT_NE(Csource[first], coupled);
    int logged = 0;
    for (const auto& l : ch.dir.lines("zidido")) logged += l.rfind("Cyclic values, stimet = ", 0) == 0;
    EXPECT_EQ(logged, 2);
}

TEST(DischargeBoundary, FastVariantFillsTheFiveEquationsAtOnce) {
    Channel ch;
    std::vector<std::vector<double>> cap(5, std::vector<double>(NoCells + 1, 0.0));
    std::vector<std::vector<double>> src(5, std::vector<double>(NoCells + 1, 0.0));
    std::vector<double*> capRows, srcRows;
    for (int r = 0; r < 5; ++r) capRows.push_back(cap[r].data()), srcRows.push_back(src[r].data());
    FiveInvCap = capRows.data();
    Csourcem = srcRows.data();
    DischargeGroups[1].kInflow = 0.02;
    DischargeGroups[1].epsilonInflow = 0.003;
    double times[2] = {0.0, 10.0};
    double r0[10] = {0, -1.0}, r1[10] = {0, -1.0};
    double* rows[2] = {r0, r1};
    // Without a series the groups' own discharges (kg/s); a negative series
    // value falls back on them; a positive one is taken in m3/s.
    struct Case {
        bool series;
        double q1, expected;
    } cases[] = {{false, 0.0, 3000.0}, {true, -1.0, 3000.0}, {true, 2.0, 2000.0}};
    for (const Case& k : cases) {
        for (auto* table : {&cap, &src})
            for (auto& r : *table) std::fill(r.begin(), r.end(), 0.0);
        r0[1] = r1[1] = k.q1;
        TimeiTimes = times;
        TimeiDischarge = rows;
        TimeiCount = 2;
        TimeSeriesOn = k.series ? 1 : 0;
        dischargeBoundaryFast();
        const double h = k.expected / DischargeGroups[1].area;
        for (int r = 0; r < 5; ++r) {
            double sum = 0.0;
            for (int c : Channel::cellsOf(1)) sum += cap[r][c];
            EXPECT_NEAR(sum, k.expected, 1e-9) << r;
        }
        const DischargeGroup& grp = DischargeGroups[1];
        for (int s = 0; s < grp.surfno; ++s) {
            const int f = grp.surf[s], c = groupFaceCell(f);
            EXPECT_NEAR(src[0][c], FnormX[f] * 0.001 * h * h * FaceSign[f] * Farea[f], 1e-9);
            EXPECT_NEAR(src[3][c], 0.02 * h * Farea[f], 1e-12);
            EXPECT_NEAR(src[4][c], 0.003 * h * Farea[f], 1e-12);
            EXPECT_EQ(src[2][c], 0.0);
            EXPECT_EQ(CdischargeGroup[c], 1);
        }
        for (int c : Channel::cellsOf(2)) EXPECT_EQ(CdischargeGroup[c], -2);
    }
    TimeSeriesOn = 0;
    TimeiTimes = nullptr;
    TimeiDischarge = nullptr;
    TimeiCount = 0;
    FiveInvCap = nullptr;
    Csourcem = nullptr;
}

TEST(DischargeBoundary, CoarseLevelsTakeTheInflowInTheCellsThatHoldTheFaces) {
    Channel ch;
    // Level 2 of a multilevel run: every fine cell of column (2, j) lies in
    // the coarse cell numbered by the column's bed cell in column i = 4.
    std::vector<std::vector<int>> links(NoCells + 1, std::vector<int>(5, 0));
    std::vector<int*> table(NoCells + 1, nullptr);
    for (int c = 1; c <= NoCells; ++c) table[c] = links[c].data();
    for (int j = 2; j <= 4; ++j)
        for (int k = 1; k <= 3; ++k) links[ch.grid.cell(2, j, k)][0] = ch.grid.cell(4, j, 1);
    CoarseCells = table.data();
    CurrentLevel = 2;
    Equation = EquationU;
    setDischargeBoundary();
    for (int c : Channel::cellsOf(1)) EXPECT_EQ(Cap[c], 0.0);
    double sum = 0.0;
    for (int j = 2; j <= 4; ++j) {
        sum += Cap[ch.grid.cell(4, j, 1)];
        EXPECT_EQ(CdischargeGroup[ch.grid.cell(4, j, 1)], 1);
    }
    EXPECT_NEAR(sum, 3000.0, 1e-9);
    CurrentLevel = 1;
    CoarseCells = nullptr;
}

// The zero-gradient outflow on a coarse level of the multilevel driver: each
// face's share follows the outward velocity of its own fine cell and lands
// in the coarse cell that holds it, and the shares add up to the discharge
// whatever velocities the coarse cells have.
TEST(GroupSources, ZeroGradientOutflowOnACoarseLevelTakesOutTheWholeDischarge) {
    Channel ch;
    DischargeGroups[1].surfno = 0;
    DischargeGroups[2].zeroGradient = 1;
    GroupDischarge[2] = 3000.0;
    std::vector<std::vector<int>> links(NoCells + 1, std::vector<int>(5, 0));
    std::vector<int*> table(NoCells + 1, nullptr);
    for (int c = 1; c <= NoCells; ++c) table[c] = links[c].data();
    // The outlet column i = 6: velocities growing up the column and across;
    // its cells lie in the bed cells of column 4, which flow much faster.
    double all = 0.0;
    std::vector<double> column(5, 0.0);
    for (int j = 2; j <= 4; ++j) {
        for (int k = 1; k <= 3; ++k) {
            const int fine = ch.grid.cell(6, j, k);
            Cxvel[fine] = 0.2 * k + 0.1 * j;
            Cyvel[fine] = 0.0;
            links[fine][0] = ch.grid.cell(4, j, 1);
            column[j] += Cxvel[fine];
            all += Cxvel[fine];
        }
        Cxvel[ch.grid.cell(4, j, 1)] = 5.0 + j;
    }
    CoarseCells = table.data();
    CurrentLevel = 2;
    addDischargeGroupSources(0.0);
    // Equal face areas: a coarse cell takes the discharge times its fine
    // cells' share of the summed velocity.
    EXPECT_NEAR(Channel::sourceSum(), -3000.0, 1e-9);
    for (int j = 2; j <= 4; ++j) EXPECT_NEAR(Csource[ch.grid.cell(4, j, 1)], -3000.0 * column[j] / all, 1e-6) << j;
    CurrentLevel = 1;
    CoarseCells = nullptr;
}

// The zero-gradient outflow lets each cell out its own outward flow, scaled
// to the discharge. Until the cells' own velocities carry half the discharge
// (a run starting from rest, where the water by the outlet first flows back)
// each cell lets out twice its own outward flow and the rest leaves by area:
// scaled alone, one slow outward cell among cells flowing back took the
// whole discharge (nine times its share by area here; on a steady tracking
// run the flow beside it blew up). Water at rest leaves by area. The same
// shares hold on a coarse level, where each fine cell's water goes to the
// coarse cell holding it (here each cell holds itself). The first sweep of a
// run takes these shares as they are; the sweeps after it relax towards
// them from wherever the outflow stood, so a flow that settles with these
// velocities takes them out too, on the fine grid and on a coarse level.
TEST(GroupSources, ZeroGradientOutflowFollowsTheCellsOwnOutflowOnlyOnceItCarriesHalfTheDischarge) {
    struct Row {
        const char* what;
        double (*velocity)(int j, int k);  // of the outlet column's cells, m/s
    } rows[] = {
        {"at rest", [](int, int) { return 0.0; }},
        {"established, one cell flowing back", [](int j, int k) { return j == 3 && k == 1 ? -0.1 : 0.2 * k + 0.1 * j; }},
        {"flowing back but for one slow cell", [](int j, int k) { return j == 3 && k == 3 ? 0.002 : -0.05; }},
        {"all leaving, slowly", [](int j, int k) { return 0.01 * k + 0.02 * j; }},
    };
    const double q = 3000.0;  // kg/s
    for (const Row& row : rows)
        for (int level : {1, 2}) {
            SCOPED_TRACE(std::string(row.what) + (level == 1 ? ", fine grid" : ", coarse level"));
            Channel ch;
            DischargeGroups[1].surfno = 0;
            DischargeGroups[2].zeroGradient = 1;
            GroupDischarge[2] = q;
            std::vector<std::vector<int>> links(NoCells + 1, std::vector<int>(5, 0));
            std::vector<int*> table(NoCells + 1, nullptr);
            for (int c = 1; c <= NoCells; ++c) links[c][0] = c, table[c] = links[c].data();
            for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = 0.0;
            for (int j = 2; j <= 4; ++j)
                for (int k = 1; k <= 3; ++k) Cxvel[ch.grid.cell(6, j, k)] = row.velocity(j, k);
            // By hand: each cell's own outward flow (m3/s) and the section.
            const DischargeGroup& grp = DischargeGroups[2];
            double carried = 0.0, area = 0.0;
            for (int s = 0; s < grp.surfno; ++s) {
                const int f = grp.surf[s];
                carried += std::max(0.0, Cxvel[groupFaceCell(f)]) * Farea[f];
                area += Farea[f];
            }
            // The share the rule gives face f of cell c: by area at rest, the
            // cell's own outward flow once the cells carry half the
            // discharge, twice it and the rest by area before.
            auto expectedShare = [&](int f, int c) {
                const double own = 1000.0 * std::max(0.0, Cxvel[c]) * Farea[f];
                return carried == 0.0               ? q * Farea[f] / area
                       : 1000.0 * carried >= 0.5 * q ? q * own / (1000.0 * carried)
                                                     : 2.0 * own + (q - 2000.0 * carried) * Farea[f] / area;
            };
            if (level == 2) CoarseCells = table.data(), CurrentLevel = 2;
            addDischargeGroupSources(0.0);
            CurrentLevel = 1;
            CoarseCells = nullptr;
            EXPECT_NEAR(Channel::sourceSum(), -q, 1e-9);
            double largest = 0.0;  // share against the share by area
            for (int s = 0; s < grp.surfno; ++s) {
                const int f = grp.surf[s];
                const int c = groupFaceCell(f);
                const double expected = expectedShare(f, c);
                EXPECT_NEAR(-Csource[c], expected, 1e-6 * q) << "cell " << c;
                largest = std::max(largest, -Csource[c] / (q * Farea[f] / area));
            }
            if (1000.0 * carried < 0.5 * q) {
                EXPECT_LT(largest, 2.0);
            }

            // The outflow stood elsewhere (every face but the last shut):
            // each sweep carries the discharge, and the sweeps settle on the
            // same shares.
            addDischargeGroupSources(0.0);  // the fine grid's continuity keeps its shares
            ASSERT_EQ(KeptOutflowShares[2].taken.size(), static_cast<std::size_t>(grp.surfno));
            KeptOutflowShares[2].taken.assign(static_cast<std::size_t>(grp.surfno), 0.0);
            KeptOutflowShares[2].taken.back() = q;
            KeptOutflowShares[2].discharge = q;
            for (int sweep = 1; sweep <= 150; ++sweep) {
                startOutflowShareSweep();
                Channel::clearEquation();
                addDischargeGroupSources(0.0);
                ASSERT_NEAR(Channel::sourceSum(), -q, 1e-9) << "sweep " << sweep;
            }
            if (level == 2) CoarseCells = table.data(), CurrentLevel = 2;
            Channel::clearEquation();
            addDischargeGroupSources(0.0);
            CurrentLevel = 1;
            CoarseCells = nullptr;
            EXPECT_NEAR(Channel::sourceSum(), -q, 1e-9) << "relaxed";
            for (int s = 0; s < grp.surfno; ++s) {
                const int f = grp.surf[s];
                const int c = groupFaceCell(f);
                const double expected = expectedShare(f, c);
                EXPECT_NEAR(-Csource[c], expected, 1e-6 * q) << "cell " << c << ", relaxed";
            }
        }
}

// Where the cells' own outflow reaches half the discharge, both rules give
// the same shares: no jump as the flow establishes, neither in the first
// sweep nor in a sweep that relaxes from the shares before it (here those of
// water at rest, by area).
TEST(GroupSources, ZeroGradientOutflowSharesDoNotJumpWhereTheOwnOutflowReachesHalfTheDischarge) {
    const double q = 3000.0;
    std::vector<double> below, above, relaxedBelow, relaxedAbove;
    for (double factor : {1.0 - 1e-9, 1.0 + 1e-9}) {
        Channel ch;
        DischargeGroups[1].surfno = 0;
        DischargeGroups[2].zeroGradient = 1;
        GroupDischarge[2] = q;
        const DischargeGroup& grp = DischargeGroups[2];
        double weights = 0.0;
        for (int s = 0; s < grp.surfno; ++s) weights += (1.0 + s) * Farea[grp.surf[s]];
        // Velocities growing along the list, scaled to carry half of q.
        for (int s = 0; s < grp.surfno; ++s)
            Cxvel[groupFaceCell(grp.surf[s])] = factor * (1.0 + s) * 0.5 * q / (1000.0 * weights);
        addDischargeGroupSources(0.0);
        std::vector<double>& shares = factor < 1.0 ? below : above;
        for (int s = 0; s < grp.surfno; ++s) shares.push_back(-Csource[groupFaceCell(grp.surf[s])]);

        std::vector<double>& relaxed = factor < 1.0 ? relaxedBelow : relaxedAbove;
        double area = 0.0;
        for (int s = 0; s < grp.surfno; ++s) area += Farea[grp.surf[s]];
        for (int s = 0; s < grp.surfno; ++s) KeptOutflowShares[2].taken[s] = q * Farea[grp.surf[s]] / area;
        startOutflowShareSweep();
        Channel::clearEquation();
        addDischargeGroupSources(0.0);
        for (int s = 0; s < grp.surfno; ++s) relaxed.push_back(-Csource[groupFaceCell(grp.surf[s])]);
        // A fifth of the way from the shares by area.
        EXPECT_NEAR(relaxed.front(), 0.8 * q * Farea[grp.surf[0]] / area + 0.2 * shares.front(), 1e-9 * q);
    }
    ASSERT_EQ(below.size(), above.size());
    for (std::size_t s = 0; s < below.size(); ++s) EXPECT_NEAR(below[s], above[s], 1e-5) << s;
    for (std::size_t s = 0; s < below.size(); ++s) EXPECT_NEAR(relaxedBelow[s], relaxedAbove[s], 1e-5) << s;
}

// The zero-gradient outflow's shares relax a fifth of the way towards those
// of the velocities once per sweep of the flow iteration: a second
// continuity defect in the same sweep (a second pressure correction) relaxes
// from where the sweep started, not twice. What the continuity took out is
// what the balances after the flow, the sediment's booking and a coarse level
// of the multilevel driver take. A discharge that changes from sweep to
// sweep (a hydrograph) is carried whole in every sweep, the shares following
// the velocities; a run, a changed face list or a new grid starts without
// kept shares.
TEST(GroupSources, ZeroGradientOutflowSharesRelaxOncePerSweepAndEveryPassTakesWhatTheContinuityTookOut) {
    Channel ch;
    DischargeGroups[1].surfno = 0;
    DischargeGroups[2].zeroGradient = 1;
    const DischargeGroup& grp = DischargeGroups[2];
    double q = 3000.0;
    GroupDischarge[2] = q;
    auto setVelocities = [&](bool graded) {
        for (int j = 2; j <= 4; ++j)
            for (int k = 1; k <= 3; ++k) Cxvel[ch.grid.cell(6, j, k)] = graded ? 0.2 * k + 0.1 * j : 0.5;
    };
    // The shares of the velocities as they are, for the discharge q.
    auto ownShares = [&](double discharge) {
        std::vector<double> w(static_cast<std::size_t>(grp.surfno));
        double sum = 0.0;
        for (int s = 0; s < grp.surfno; ++s) sum += w[s] = Cxvel[groupFaceCell(grp.surf[s])] * Farea[grp.surf[s]];
        for (double& v : w) v *= discharge / sum;
        return w;
    };
    auto continuity = [&](GroupSourcePass pass = GroupSourcePass::Continuity) {
        Channel::clearEquation();
        addDischargeGroupSources(0.0, pass);
        std::vector<double> w;
        for (int s = 0; s < grp.surfno; ++s) w.push_back(-Csource[groupFaceCell(grp.surf[s])]);
        return w;
    };
    auto expectShares = [&](const std::vector<double>& got, const std::vector<double>& expected, const char* what) {
        ASSERT_EQ(got.size(), expected.size()) << what;
        for (std::size_t s = 0; s < got.size(); ++s) EXPECT_NEAR(got[s], expected[s], 1e-9 * q) << what << ", face " << s;
    };

    setVelocities(false);
    const std::vector<double> uniform = ownShares(q);
    expectShares(continuity(), uniform, "the first sweep of a run");
    startOutflowShareSweep();
    setVelocities(true);
    const std::vector<double> graded = ownShares(q);
    std::vector<double> once(uniform.size());
    for (std::size_t s = 0; s < once.size(); ++s) once[s] = uniform[s] + 0.2 * (graded[s] - uniform[s]);
    expectShares(continuity(), once, "a fifth of the way");
    expectShares(continuity(), once, "a second defect of the same sweep");
    expectShares(continuity(GroupSourcePass::Balance), once, "a balance after the flow");
    std::vector<double> booked;
    outflowFaceWater(2, q, 0.0, booked);
    expectShares(booked, once, "the sediment's booking");
    {
        // A coarse level on which each cell holds itself.
        std::vector<std::vector<int>> links(NoCells + 1, std::vector<int>(5, 0));
        std::vector<int*> table(NoCells + 1, nullptr);
        for (int c = 1; c <= NoCells; ++c) links[c][0] = c, table[c] = links[c].data();
        CoarseCells = table.data();
        CurrentLevel = 2;
        const std::vector<double> coarse = continuity();
        CurrentLevel = 1;
        CoarseCells = nullptr;
        expectShares(coarse, once, "a coarse level");
    }
    expectShares(continuity(), once, "the fine grid after the coarse level");

    // A hydrograph: the discharge grows by half a percent a sweep.
    for (int sweep = 1; sweep <= 100; ++sweep) {
        q *= 1.005;
        GroupDischarge[2] = q;
        startOutflowShareSweep();
        const std::vector<double> w = continuity();
        double sum = 0.0;
        for (double v : w) sum += v;
        ASSERT_NEAR(sum, q, 1e-9 * q) << "sweep " << sweep;
    }
    expectShares(continuity(), ownShares(q), "after a hundred sweeps");

    // A new run, and a face list that lost a face, start from the velocities.
    setVelocities(false);
    forgetOutflowShares();
    startOutflowShareSweep();
    expectShares(continuity(), ownShares(q), "a new run");
    startOutflowShareSweep();
    setVelocities(true);
    DischargeGroups[2].surfno -= 1;
    expectShares(continuity(), ownShares(q), "a changed face list");
    DischargeGroups[2].surfno += 1;

    // Shares taken for no discharge cannot be scaled to one: a discharge
    // that starts from 0 leaves by the velocities.
    GroupDischarge[2] = 0.0;
    continuity();
    outflowFaceWater(2, q, 0.0, booked);
    expectShares(booked, ownShares(q), "a discharge starting from 0");
}

// An outflow group without a discharge of its own carries the net inflow,
// shared by area with any other such group, in the momentum terms and in the
// continuity defect alike, so that the defect of a still field sums to zero.
TEST(DischargeBoundary, OutflowsWithoutOwnDischargeCarryTheInflow) {
    struct Case {
        const char* what;
        double outflow2;         // group 2's own discharge (0: none)
        bool third;              // group 3: a second outflow without a discharge
        int mode;                // F 287
        double expected2, expected3;
    } cases[] = {
        {"only the inflow given", 0.0, false, 0, 3000.0, 0.0},
        {"two outflows share by area (1 : 3)", 0.0, true, 0, 750.0, 2250.0},
        {"a given outflow is kept, the other takes the rest", 1000.0, true, 0, 1000.0, 2000.0},
        {"given outflows above the inflow leave nothing to carry", 5000.0, true, 0, 5000.0, 0.0},
        {"the outflow modes act on the carried value", 0.0, false, 4, 3000.0, 0.0},
    };
    for (const Case& k : cases) {
        Channel ch(3000.0, k.outflow2);
        F287 = k.mode;
        F17 = 1.0;
        // A group without a discharge gets its faces group by group, as the
        // groups of F 314 do, and no area from the flow's preparation.
        setDischargeAreas(2);
        DischargeGroups[2].area = 0.0;
        if (k.third) {
            // The faces of group 3 are those of the west end; only its area
            // and its type matter for the shares.
            placeEdgeGroup(3, BoxEdge::West, 0, 0.0);
            setDischargeAreas(3);
            double area2 = 0.0;
            for (int s = 0; s < DischargeGroups[2].surfno; ++s) area2 += Farea[DischargeGroups[2].surf[s]];
            DischargeGroups[3].area = 3.0 * area2;
        }
        Equation = EquationU;
        setDischargeBoundary();
        EXPECT_NEAR(GroupDischarge[2], k.expected2, 1e-9) << k.what;
        if (k.third) {
            EXPECT_NEAR(GroupDischarge[3], k.expected3, 1e-9) << k.what;
        }

        // The defect starts again from the groups' own discharges and must
        // come to the same outflows: with no face fluxes its sum is the
        // inflow less what the outflows take.
        for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
        Channel::clearEquation();
        computeContinuityDefect();
        EXPECT_NEAR(GroupDischarge[2], k.expected2, 1e-9) << k.what;
        const double taken = k.expected2 + (k.third ? k.expected3 : 0.0);
        EXPECT_NEAR(Channel::sourceSum(), 3000.0 - taken, 1e-6) << k.what;
    }
}

// Within a case the volume its free surface released goes out with the
// carried outflow; a fresh read of "control" (the next case in the same
// window) starts without the last case's volume.
TEST(DischargeBoundary, AFreshCaseCarriesNoVolumeReleasedInTheCaseBefore) {
    Channel ch(3000.0, 0.0);
    F17 = 1.0;
    setDischargeAreas(2);
    DischargeGroups[2].area = 0.0;
    Equation = EquationU;
    GroupDepthSum = 2.0;  // m3, over the one-second step: 2000 kg/s
    PreviousSurfaceUpdateTime = 3600.0;
    setDischargeBoundary();
    EXPECT_NEAR(GroupDischarge[2], 5000.0, 1e-9);
    resetRunCounters();
    F17 = 1.0;
    setDischargeBoundary();
    EXPECT_NEAR(GroupDischarge[2], 3000.0, 1e-9);
}
