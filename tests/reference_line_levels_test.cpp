// The supercritical levels along the grid lines through the reference columns.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/lowest_levels.h"
#include "tests/support/box_grid.h"

namespace {

// A row of `columns` columns along i (one column wide in j) of two 1.5 m cells
// on a bed at 0.5, with bed columns and the lists the step reads. Each cell
// carries `cellFlux` kg/s through its south and its north face.
struct FlumeRow {
    FlumeRow(int columns, int spareLines, double cellFlux) {
        BoxGridShape s;
        s.blocks = {BoxBlockShape{columns, 1}};
        s.cellsPerColumn = 2;
        s.bed = 0.5;
        s.water = 3.5;
        s.spareLines = spareLines;
        grid = std::make_unique<BoxGrid>(s);
        kooi.assign(columns + 1, 0);
        kooj.assign(columns + 1, 0);
        levels.assign(columns + 1, -1000.0);
        int b = 0;
        for (int i = Blocks[1].ifirst; i <= Blocks[1].ilast; ++i) {
            ++b;
            kooi[b] = i, kooj[b] = 2;
            pointbed[i][2] = b;
        }
        NoBedCells = b;
        Bkooi = kooi.data();
        Bkooj = kooj.data();
        F371Level = levels.data();
        for (int c = 1; c <= NoCells; ++c) {
            Farea[Csurfs[c]] = Farea[Csurfn[c]] = 1.5;  // 1 m wide, 1.5 m high
            Fflux[Csurfs[c]] = Fflux[Csurfn[c]] = cellFlux;
            Fflux[Csurfe[c]] = Fflux[Csurfw[c]] = 0.0;
        }
    }
    std::unique_ptr<BoxGrid> grid;
    std::vector<int> kooi, kooj;
    std::vector<double> levels;
};

// The flux per cell that gives the Froude number fr on the row: area 3 m2
// and width 0.5 m (half a column) per column.
double fluxFor(double fr) { return 1000.0 * fr * 3.0 * std::sqrt(9.81 * 6.0) / 2.0; }

}  // namespace

TEST(ReferenceLineLevels, SupercriticalLineRaisesItsColumns) {
    FlumeRow row(5, 1, fluxFor(2.0));
    ReferenceList[0] = 3;
    ReferenceList[1] = 0;
    referenceCellLevels();
    // Depth 3 m on a bed at 0.5 m: 2^0.4 · 3 + 0.5.
    for (int b = 1; b <= 5; ++b) EXPECT_NEAR(F371Level[b], 1.3195079107728942 * 3.0 + 0.5, 1e-9) << b;
}

TEST(ReferenceLineLevels, SubcriticalLineAndEmptyListChangeNothing) {
    FlumeRow row(5, 1, fluxFor(0.9));
    ReferenceList[0] = 3;
    ReferenceList[1] = 0;
    referenceCellLevels();
    for (int b = 1; b <= 5; ++b) EXPECT_EQ(F371Level[b], -1000.0);

    FlumeRow fast(5, 1, fluxFor(2.0));
    ReferenceList[0] = 0;
    ReferenceList[1] = 3;
    referenceCellLevels();
    for (int b = 1; b <= 5; ++b) EXPECT_EQ(F371Level[b], -1000.0);
}

// With no spare lines the wet row runs to the last line of the structured
// arrays: the search stays inside them.
TEST(ReferenceLineLevels, ReferenceColumnAtTheGridEdge) {
    FlumeRow row(4, 0, fluxFor(2.0));
    ReferenceList[0] = 4;
    ReferenceList[1] = 0;
    referenceCellLevels();
    for (int b = 1; b <= 4; ++b) EXPECT_NEAR(F371Level[b], 1.3195079107728942 * 3.0 + 0.5, 1e-9) << b;
}
