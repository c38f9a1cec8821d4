// The optional steps of the sediment time loop on small box grids.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/flow/pressure_correction.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

BoxGridShape box(int ni, int nj, int levels) {
    BoxGridShape s;
    s.blocks = {BoxBlockShape{ni, nj}};
    s.cellsPerColumn = levels;
    return s;
}

// Bed columns, bed layers and eight level layers for the columns of block 1.
struct BedColumns {
    explicit BedColumns(const BoxGrid& grid, int sizes = 2) {
        const GridBlock& block = Blocks[1];
        const int columns = (block.ilast - block.ifirst + 1) * (block.jlast - block.jfirst + 1);
        bcell.assign(columns + 1, 0);
        top.assign(columns + 1, 0);
        bedmove.assign(columns + 1, 0.0);
        thickness.assign(columns + 1, 0.0);
        entries = {thickness.data()};
        layers = {entries.data()};
        change.assign(sizes + 1, std::vector<double>(columns + 1, 0.0));
        for (auto& row : change) changeRows.push_back(row.data());
        planes.assign(8, std::vector<std::vector<double>>(G1 + 2, std::vector<double>(G1_2 + 2, 0.0)));
        for (auto& plane : planes) {
            planeRows.emplace_back();
            for (auto& line : plane) planeRows.back().push_back(line.data());
        }
        for (auto& rows : planeRows) planePointers.push_back(rows.data());
        int b = 0;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                bcell[++b] = grid.bottomCell(i, j);
                pointbed[i][j] = b;
            }
        Blocks[1].firstbedcell = 1;
        Blocks[1].lastbedcell = NoBedCells = b;
        F79_2 = sizes;
        Bcell = bcell.data();
        BlayerTop = top.data();
        Bedmove = bedmove.data();
        BSedDistrib = layers.data();
        Bbedchange = changeRows.data();
        koominLevel = planePointers.data();
        koominLevelLayers = 8;
    }
    std::vector<int> bcell, top;
    std::vector<double> bedmove, thickness;
    std::vector<double*> entries;
    std::vector<double**> layers;
    std::vector<std::vector<double>> change;
    std::vector<double*> changeRows;
    std::vector<std::vector<std::vector<double>>> planes;
    std::vector<std::vector<double*>> planeRows;
    std::vector<double**> planePointers;
};

std::string zididoText() {
    std::ifstream in("zidido");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(SedimentLoopSteps, TimeStepFollowsTheDischarge) {
    CaseDir dir;
    BoxGrid grid(box(1, 1, 1));
    F350 = 10.0, F350_2 = 1.0, F350_3 = 2.0, F350_4 = 0.5;
    struct Row {
        double discharge, expected;
    };
    // The reference discharge 1000 x 2 gives F 350 itself; the step falls
    // with the square root of the discharge down to F 350 value 2.
    for (const Row& r : {Row{2000.0, 10.0}, Row{8000.0, 5.0}, Row{500.0, 20.0}, Row{800000.0, 1.0}}) {
        Discharge = r.discharge;
        F17 = 99.0;
        timeStepFromDischarge();
        EXPECT_NEAR(F17, std::max(10.0 * std::pow(2000.0 / r.discharge, 0.5), 1.0), 1e-12);
        EXPECT_NEAR(F17, r.expected, 1e-12) << "discharge " << r.discharge;
    }
    // No discharge: the time step stays, and the log says so once.
    Discharge = 0.0;
    F17 = 3.0;
    timeStepFromDischarge();
    timeStepFromDischarge();
    EXPECT_EQ(F17, 3.0);
    const std::string log = zididoText();
    const auto first = log.find("No discharge for the time step of F 350");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("No discharge for the time step of F 350", first + 1), std::string::npos);
}

TEST(SedimentLoopSteps, LineFluxesCarryTheGroupDischarge) {
    CaseDir dir;
    BoxGrid grid(box(4, 3, 3));
    GroupDischarge[1] = 2500.0;
    for (int c = 1; c <= NoCells; ++c) Fflux[Csurfe[c]] = 0.0;
    // Line i = 2 uneven, i = 3 without flux, i = 4 with opposite flows that
    // nearly cancel, i = 5 with some back flow.
    for (int j = 2; j <= 4; ++j)
        for (int k = 1; k <= 3; ++k) {
            Fflux[Csurfe[grid.cell(2, j, k)]] = 100.0 * j + 10.0 * k;
            Fflux[Csurfe[grid.cell(4, j, k)]] = (j == 2 ? 1.0 : -1.0) * (k == 1 && j == 2 ? 1500.001 : 250.0);
            Fflux[Csurfe[grid.cell(5, j, k)]] = j == 3 && k == 3 ? -50.0 : 300.0;
        }
    Fflux[Csurfe[grid.cell(4, 2, 2)]] = 0.0;
    Fflux[Csurfe[grid.cell(4, 2, 3)]] = 0.0;
    const double cancelling = Fflux[Csurfe[grid.cell(4, 3, 1)]];
    scaleLineFluxes();
    auto lineSum = [&](int i) {
        double s = 0.0;
        for (int j = 2; j <= 4; ++j)
            for (int k = 1; k <= 3; ++k) s += Fflux[Csurfe[grid.cell(i, j, k)]];
        return s;
    };
    EXPECT_NEAR(lineSum(2), 2500.0, 1e-12 * 2500.0);
    EXPECT_NEAR(lineSum(5), 2500.0, 1e-12 * 2500.0);
    EXPECT_EQ(lineSum(3), 0.0);
    EXPECT_EQ(Fflux[Csurfe[grid.cell(4, 3, 1)]], cancelling);
    EXPECT_NE(zididoText().find("nearly cancel"), std::string::npos);
}

// A 3 x 3 block of one-cell columns on a flat bed at 0, the layer stacks
// giving the heights: the middle one 0.5 above its neighbours' beds.
TEST(SedimentLoopSteps, ExcessBedChangeMovesToTheLowestNeighbour) {
    struct Row {
        int f414;
        double f106, largestS, eastHeight;
        bool moves;
    };
    const Row rows[] = {
        {1, 0.1, 0.0, 0.25, true},    // lowest neighbour 0.25 > 2a = 0.2
        {1, 0.1, 0.0, 0.15, false},   // lowest neighbour within 2a
        {2, 0.1, 0.0, 0.15, true},    // F 414 = 2 moves whatever the neighbour
        {1, 0.0, 0.1, 0.25, true},    // a from the largest S value 3
        {1, 0.0, 0.1, 0.15, false},
        {1, 0.0, 0.3, 0.25, false},   // 2a = 0.6: the middle is not too high
    };
    for (const Row& r : rows) {
        BoxGrid grid(box(3, 3, 1));
        BedColumns bed(grid);
        F414 = r.f414;
        F106 = r.f106;
        S_3[1] = 0.5 * r.largestS;
        S_3[2] = r.largestS;
        auto set = [&](int i, int j, double h) { bed.thickness[pointbed[i][j]] = h; };
        for (int i = 2; i <= 4; ++i)
            for (int j = 2; j <= 4; ++j) set(i, j, 0.45);
        set(3, 3, 0.5);
        set(2, 3, 0.45), set(3, 2, 0.3), set(4, 3, r.eastHeight), set(3, 4, 0.4);
        const int mid = pointbed[3][3], east = pointbed[4][3];
        Bedmove[mid] = 0.02;
        Bbedchange[1][mid] = 0.005, Bbedchange[2][mid] = 0.015;
        Bbedchange[2][east] = 0.001;
        moveExcessBedChange();
        const std::string label = "F 414 " + std::to_string(r.f414) + ", east " + std::to_string(r.eastHeight);
        double total = 0.0;
        for (int b = 1; b <= NoBedCells; ++b) total += Bedmove[b];
        EXPECT_DOUBLE_EQ(total, 0.02) << label;
        if (r.moves) {
            EXPECT_EQ(Bedmove[mid], 0.0) << label;
            EXPECT_EQ(Bbedchange[1][mid], 0.0) << label;
            // A neighbour that is itself too high passes the change on in the
            // same sweep; one that is not keeps it.
            if (r.eastHeight <= 2.0 * (r.f106 > 0 ? r.f106 : r.largestS) + 1e-12) {
                EXPECT_DOUBLE_EQ(Bedmove[east], 0.02) << label;
                EXPECT_DOUBLE_EQ(Bbedchange[2][east], 0.016) << label;
            }
        } else {
            EXPECT_EQ(Bedmove[mid], 0.02) << label;
            EXPECT_EQ(Bedmove[east], 0.0) << label;
        }
        for (int n : {pointbed[2][3], pointbed[3][2], pointbed[3][4]}) EXPECT_EQ(Bedmove[n], 0.0) << label;
    }
}

TEST(SedimentLoopSteps, HistoryLayersHoldTheTurnOfTheFlowAndTheBedChange) {
    BoxGrid grid(box(2, 1, 3));
    BedColumns bed(grid);
    Blocks[1].sedimentActive = 1;
    koominLevel[5][2][2] = koominLevel[6][2][2] = 7.0;  // cleared at the first call
    F404 = 5;
    F404_2 = 1.0;
    // Column (2, 2): top along the bottom; column (3, 2): top turned 90
    // degrees anticlockwise.
    const int b1 = grid.bottomCell(2, 2), t1 = grid.topCell(2, 2);
    const int b2 = grid.bottomCell(3, 2), t2 = grid.topCell(3, 2);
    Cxvel[b1] = 0.3, Cyvel[b1] = 0.4, Cxvel[t1] = 0.6, Cyvel[t1] = 0.8;
    Cxvel[b2] = 1.0, Cyvel[b2] = 0.0, Cxvel[t2] = 0.0, Cyvel[t2] = 2.0;
    Bedmove[pointbed[2][2]] = 0.01;
    updateBedHistory();
    EXPECT_NEAR(koominLevel[6][2][2], 0.0, 1e-9);
    EXPECT_NEAR(koominLevel[6][3][2], 90.0, 1e-9);
    EXPECT_FALSE(std::isnan(koominLevel[6][2][2]));
    Bedmove[pointbed[2][2]] = 0.02;
    updateBedHistory();
    EXPECT_DOUBLE_EQ(koominLevel[5][2][2], 0.03);

    // Smoothing instead of a sum.
    F404 = 1;
    F404_2 = 0.25;
    updateBedHistory();
    EXPECT_DOUBLE_EQ(koominLevel[5][2][2], 0.25 * 0.02 + 0.75 * 0.03);
}
