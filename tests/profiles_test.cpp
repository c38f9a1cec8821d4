// The "profiles" file: the sediment balance of size 1 along the middle line
// of block 1, column by column, checked against hand sums on two columns.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/sediment/sediment.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/lost_output.h"
#include "tests/support/sediment_bed.h"

namespace {

// Two columns (2, 2) and (3, 2) of two cells each, 2 m x 1 m x 1 m: cells 1
// (bed) and 2 in the west column, 3 and 4 in the east one. The west faces of
// the west column bring the inflow, the east faces of the east column take
// the outflow; between the columns the lower face carries 80 kg/s east, the
// upper one 20 kg/s back west.
struct TwoColumns {
    CaseDir dir;
    SedimentBed bed;
    int west = 0, east = 0;  // bed columns
    TwoColumns() : bed(shape()) {
        west = bed.bedColumn(2, 2);
        east = bed.bedColumn(3, 2);
        F17 = 10.0;
        F11 = 2.0;  // not the quartz density: every term must use the same one
        F26 = 0.6;
        setStimet(250.0);
        const double conc[] = {0, 0.001, 0.002, 0.003, 0.005};
        const double source[] = {0, 0.1, 0.05, 0.3, 0.0};
        for (int c = 1; c <= 4; ++c) {
            Cconc[1][c] = conc[c];
            Csourcem[1][c] = source[c];
        }
        Fflux[Csurfw[1]] = 100.0;
        Fflux[Csurfw[2]] = 50.0;
        Fflux[Csurfe[1]] = 80.0;
        Fflux[Csurfe[2]] = -20.0;
        Fflux[Csurfe[3]] = 70.0;
        Fflux[Csurfe[4]] = 30.0;
        SizeInflow[1] = 5.0;
        SizeOutflow[1] = 3.0;
        Bbedchange[1][west] = 0.001;
        Bbedchange[1][east] = -0.002;
        Bedmove[west] = 0.0015;
        Bedmove[east] = -0.0025;
        Bupflux[1][west] = 0.1;
        Bupflux[1][east] = 0.05;
        // Non-erodible level 1 m below the bed, under the 1 m of the two
        // layers: no level difference anywhere.
        for (int i = 1; i <= 3; ++i) koominLevel[3][i][2] = -1.0;
    }
    static SedimentBedShape shape() {
        SedimentBedShape s;
        s.grid.blocks = {BoxBlockShape{2, 1}};
        s.grid.cellsPerColumn = 2;
        s.grid.dx = 2.0;
        s.grid.dy = 1.0;
        s.grid.bed = 0.0;
        s.grid.water = 2.0;
        s.fallVelocities = {0.05};
        s.layers = 3;
        return s;
    }
};

// The decimal numbers of line k, words around them left out.
std::vector<double> lineNumbers(const std::vector<std::string>& lines, std::size_t k) {
    std::vector<double> numbers;
    if (k >= lines.size()) return numbers;
    static const std::regex decimal("-?[0-9]+\\.[0-9]+");
    for (std::sregex_iterator m(lines[k].begin(), lines[k].end(), decimal), end; m != end; ++m)
        numbers.push_back(std::stod(m->str()));
    return numbers;
}

void expectNumbers(const std::vector<double>& actual, const std::vector<double>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(actual[k], expected[k], 1e-6) << what << " " << k;
}

}  // namespace

TEST(Profiles, EachColumnBalancesItsFluxTimeAndBedTerms) {
    TwoColumns t;
    // The fixture as the hand sums assume it.
    ASSERT_EQ(Ccelle[1], 3);
    ASSERT_EQ(Ccelle[3], 0);
    ASSERT_EQ(Ccellt[1], 2);
    ASSERT_DOUBLE_EQ(Cvol[1], 2.0);
    ASSERT_DOUBLE_EQ(Barea[t.west], 2.0);
    ASSERT_EQ(Bcell[t.east], 3);
    double bytes = 0;
    ASSERT_TRUE(allocateArray(UnstructuredArray<double>(bedColumnCapacity()), Bdefect, bytes));
    F277 = 2;
    writeProfiles();

    const auto lines = t.dir.lines("profiles");
    ASSERT_GE(lines.size(), 7u) << t.dir.read("profiles");
    EXPECT_EQ(lines[0],
              "X, LB, zval[1], wl, LB+BSed[0], sdef [kg], sdefc [kg], sdefv [kg], sdefb [kg], bech [m], bmove [m], "
              "time = 250.000000 sec");
    EXPECT_EQ(lines[1], "");
    // West column, P = F 11 x F 17 = 20:
    //   Q = -80*0.001 (east through the lower face) + 20*0.005 (back west
    //       through the upper face) = 0.02; sdefc = 0.4 + 5 (inflow)
    //   T = 2*0.001*100 - 0.1 + 2*0.002*100 - 0.05 = 0.45; sdefv = 9
    //   sdefb = 0.001 * 2 m2 * 0.6 * 1000 * 2 = 2.4; sdef = 2.4 - 5.4 + 9 = 6
    expectNumbers(lineNumbers(lines, 2), {1.0, 6.0, 5.4, 9.0, 2.4, 0.001, 0.0015}, "west column");
    // East column, no east neighbours:
    //   lower cell: 80*0.001 - 70*0.003 - 80*0.003 = -0.37
    //   upper cell: -30*0.005 - 20*0.005 = -0.25; sdefc = -12.4 - 3 (outflow)
    //   T = 2*0.003*100 - 0.3 + 2*0.005*100 = 1.3; sdefv = 26
    //   sdefb = -0.002 * 2 * 0.6 * 1000 * 2 = -4.8; sdef = -4.8 + 15.4 + 26
    expectNumbers(lineNumbers(lines, 3), {3.0, 36.6, -15.4, 26.0, -4.8, -0.002, -0.0025}, "east column");
    EXPECT_EQ(lines[4], "Deltasum = 0.000000, deltamax[0] = 0.000000");
    expectNumbers(lineNumbers(lines, 5), {42.6, -10.0, 35.0, -2.4}, "totals");
    // Pick-up 0.1*2*10 + 0.05*2*10; settling 0.05 m/s of the bed cells'
    // concentration over 2 m2 for 10 s: 0.001*0.05*2*2000*10 + 0.003*...
    expectNumbers(lineNumbers(lines, 6), {3.0, 8.0, 5.0}, "bed fluxes");
    EXPECT_NEAR(Bdefect[t.west], 6.0, 1e-9);
    EXPECT_NEAR(Bdefect[t.east], 36.6, 1e-9);
}

TEST(Profiles, TheLargestLevelDifferenceKeepsItsSign) {
    struct Case {
        double westPoint, eastPoint;  // non-erodible level at points (1, 2) and (3, 2)
        const char* line;
    } cases[] = {
        {-1.4, -0.8, "Deltasum = 0.150000, deltamax[2] = -0.200000"},  // h -0.2 and 0.1
        {-1.1, -0.8, "Deltasum = 0.075000, deltamax[3] = 0.100000"},   // h -0.05 and 0.1
        {-1.5, -0.5, "Deltasum = 0.250000, deltamax[2] = -0.250000"},  // a tie keeps the first
    };
    for (const Case& c : cases) {
        TwoColumns t;
        koominLevel[3][1][2] = c.westPoint;
        koominLevel[3][3][2] = c.eastPoint;
        writeProfiles();
        const auto lines = t.dir.lines("profiles");
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[4], c.line);
    }
}

TEST(Profiles, AColumnWithoutCellsHasNoFluxOrTimeTerm) {
    TwoColumns t;
    F277 = 0;
    zval[3][2][0] = 0.0;
    writeProfiles();
    const auto lines = t.dir.lines("profiles");
    // Only the outflow since the start and the bed change remain.
    expectNumbers(lineNumbers(lines, 3), {3.0, -4.8 + 3.0, -3.0, 0.0, -4.8, -0.002, -0.0025}, "east column");
}

TEST(Profiles, AFileThatCannotBeCreatedIsReportedAsLost) {
    TwoColumns t;
    std::filesystem::create_directory(t.dir.path() / "profiles");
    EXPECT_TRUE(reportedAsLost(t.dir, "profiles", [] { writeProfiles(); }));
}
