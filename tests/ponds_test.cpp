// Pond removal in the grid generator: wet columns that no wet path joins to
// the columns of the discharge groups lose their cells, and nothing else
// does.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/surface.h"
#include "tests/support/surface_basin.h"

namespace {

// Columns i = 2..9, j = 2..7 (points x = 0..8, y = 0..6). A channel of bed 0
// along y <= 2 under water level 3, a dry ridge of bed 4 above it, and behind
// the ridge two pits of bed 0: columns (3, 7) and (7, 7), or a pit that
// reaches the channel only along the last row when `alongLastRow`.
double ridgeBed(double x, double y) {
    if (y <= 2.0) return 0.0;
    if (y >= 5.0 && ((x >= 1.0 && x <= 2.0) || (x >= 5.0 && x <= 6.0))) return 0.0;
    return 4.0;
}

using ColumnKey = std::pair<int, int>;
constexpr int I0 = 2, I1 = 9, J0 = 2;
int lastRow() { return Blocks[1].jlast; }

int cellsOf(int i, int j) {
    int n = 0;
    for (int c = static_cast<int>(zval[i][j][0]); c >= 1 && c <= NoCells && n < NoCells; c = Ccellt[c]) ++n;
    return n;
}
double volumeOf(int i, int j) {
    double v = 0.0;
    int n = 0;
    for (int c = static_cast<int>(zval[i][j][0]); c >= 1 && c <= NoCells && n < NoCells; c = Ccellt[c], ++n) v += Cvol[c];
    return v;
}
double gridVolume() {
    double v = 0.0;
    for (int c = 1; c <= NoCells; ++c) v += Cvol[c];
    return v;
}

// The work tables pond removal needs, which the basin (made with F 394 = 0)
// does not allocate, and the two discharge groups at the ends of the first
// two rows.
struct PondTables {
    std::vector<int> wet;
    std::vector<std::vector<int>> iRows, jRows;
    std::vector<int*> iFace, jFace;
    PondTables() : wet(NoBedCells + 1), iRows(G1 + 2, std::vector<int>(G1_2 + 2)), jRows(iRows) {
        BwetFlag = wet.data();
        for (auto& r : iRows) iFace.push_back(r.data());
        for (auto& r : jRows) jFace.push_back(r.data());
        IFaceWet = iFace.data();
        JFaceWet = jFace.data();
        requireDischargeGroupLists();
        listEnd(1, I0);
        listEnd(2, I1);
    }
    ~PondTables() { BwetFlag = nullptr, IFaceWet = JFaceWet = nullptr; }
    static void listEnd(int g, int i) {
        DischargeGroup& group = DischargeGroups[g];
        group.type = g == 1 ? 1 : 0;
        group.surfno = 1;
        int n = 0;
        for (int j = J0; j <= 3; ++j)
            if (ant[i][j] > 0) group.columns[++n] = pointbed[i][j];
        group.columns[0] = n;
    }
};

std::map<ColumnKey, int> cellCounts() {
    std::map<ColumnKey, int> m;
    for (int i = I0; i <= Blocks[1].ilast; ++i)
        for (int j = J0; j <= lastRow(); ++j) m[{i, j}] = cellsOf(i, j);
    return m;
}

void regenerate(int f394) {
    F394 = f394;
    ASSERT_GE(Unstructure(), 0);
    ASSERT_EQ(metric(), 0);
}

}  // namespace

// The pits behind the ridge lose their cells, every other column keeps its
// cells, and the grid loses exactly the pits' water, for the ordinary and the
// strict fill.
TEST(PondRemoval, PitsBehindARidgeLoseExactlyTheirWater) {
    for (const int f394 : {20, 1020}) {
        SCOPED_TRACE(f394);
        SurfaceBasin basin(8, 6, ridgeBed, SurfaceBasin::flat(3.0));
        const auto before = cellCounts();
        // The ridge line j = 5 is dry: the pits are cut off from the channel.
        for (int i = I0; i <= I1; ++i) ASSERT_EQ(before.at({i, 5}), 0) << i;
        ASSERT_GT(before.at({3, 7}), 0);
        ASSERT_GT(before.at({7, 7}), 0);
        double pits = 0.0;
        for (int i = I0; i <= I1; ++i)
            for (int j = 6; j <= 7; ++j) pits += volumeOf(i, j);
        const double total = gridVolume();
        PondTables tables;
        regenerate(f394);
        const auto after = cellCounts();
        for (int i = I0; i <= I1; ++i)
            for (int j = J0; j <= 7; ++j) {
                if (j >= 6) EXPECT_EQ(after.at({i, j}), 0) << i << " " << j;
                else EXPECT_EQ(after.at({i, j}), before.at({i, j})) << i << " " << j;
            }
        EXPECT_NEAR(gridVolume(), total - pits, 1e-9 * total);
    }
}

// The strict fill crosses only flagged sides; a channel whose wet connection
// to its far end runs along the last row j = jlast and the last line
// i = ilast must keep all of it.
TEST(PondRemoval, StrictFillCrossesTheLastRowAndLine) {
    // A wet L: the first column line i = 2 and the last row j = 7, joined to
    // the outflow at the last line; everything else dry.
    auto bed = [](double x, double y) { return (x <= 1.0 || y >= 5.0) ? 0.0 : 4.0; };
    SurfaceBasin basin(8, 6, bed, SurfaceBasin::flat(3.0));
    const int J1 = lastRow();
    const auto before = cellCounts();
    ASSERT_GT(before.at({I1, J1}), 0);
    const double total = gridVolume();
    PondTables tables;
    regenerate(1020);
    EXPECT_EQ(cellCounts(), before);
    EXPECT_NEAR(gridVolume(), total, 1e-9 * total);
    // Both tables flag every side between two columns with a wet end point,
    // those of the last row and line included.
    EXPECT_EQ(IFaceWet[I1 - 1][J1], 1);
    EXPECT_EQ(JFaceWet[I1][J1 - 1], 1);
}

// One sweep is two passes: the forward pass carries the flag towards larger
// i and j, the backward pass towards smaller ones, so a reach that turns back
// needs more sweeps; with too few it stays cut off and dries.
TEST(PondRemoval, TooFewSweepsLeaveAFarReachCutOff) {
    // A meander of three wet lines, two point lines of dry ridge between them:
    // x 0..1 joined at the north end (y >= 3) to x 4..5, joined at the south
    // end (y <= 1) to x 8..9. Only the south end of the first line seeds the
    // fill.
    auto bed = [](double x, double y) {
        const bool line = x <= 1.0 || (x >= 4.0 && x <= 5.0) || x >= 8.0;
        const bool link = (y >= 3.0 && x <= 5.0) || (y <= 1.0 && x >= 4.0);
        return line || link ? 0.0 : 4.0;
    };
    for (const int sweeps : {1, 3}) {
        SCOPED_TRACE(sweeps);
        SurfaceBasin basin(9, 4, bed, SurfaceBasin::flat(3.0));
        const int I1 = Blocks[1].ilast, J1 = lastRow();
        const auto before = cellCounts();
        ASSERT_GT(before.at({I1, J1}), 0);
        ASSERT_EQ(before.at({4, 3}), 0);
        ASSERT_EQ(before.at({8, 4}), 0);
        PondTables tables;
        for (int g : {1, 2}) {
            DischargeGroups[g].columns[0] = 1;
            DischargeGroups[g].columns[1] = pointbed[I0][J0];
        }
        regenerate(sweeps);
        const auto after = cellCounts();
        EXPECT_EQ(after.at({I0, J1}), before.at({I0, J1}));
        EXPECT_EQ(after.at({6, J0}), before.at({6, J0}));
        if (sweeps == 1) EXPECT_EQ(after.at({I1, J1}), 0);
        else EXPECT_EQ(after, before);
    }
}
