// The velocity filter: the field cleared except in the bottom and top cells of
// the columns the P 17 records select, the previous arrays keeping the field.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/state/contact.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

double u0(int c) { return 1.0 + c; }
double v0(int c) { return -2.0 * c; }
double w0(int c) { return 0.5 + 3.0 * c; }

void fillVelocities() {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = u0(c);
        Cyvel[c] = v0(c);
        Czvel[c] = w0(c);
        Cxvel_old[c] = Cyvel_old[c] = Czvel_old[c] = -99.0;
    }
}

void addRecord(int a1, int a2, int c1, int b1, int b2, int c2) {
    P17Records[++NoP17Records] = P17Record{a1, a2, b1, b2, c1, c2};
}

struct FilterCase {
    std::string name;
    std::vector<P17Record> records;  // a1, a2, b1, b2, c1, c2
    std::set<std::pair<int, int>> kept;  // columns (i, j) that keep their ends
};

}  // namespace

// Box grid: columns i = 2..5, j = 2..4, three cells each.
TEST(VelocityFilter, KeepsTheEndsOfTheSelectedColumnsOnly) {
    const std::set<std::pair<int, int>> all = {{2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4},
                                               {4, 2}, {4, 3}, {4, 4}, {5, 2}, {5, 3}, {5, 4}};
    const std::vector<FilterCase> cases = {
        // Without a record the command is refused: it would stop every cell.
        {"no records", {}, all},
        {"steps of one over a rectangle", {{3, 4, 2, 3, 1, 1}}, {{3, 2}, {3, 3}, {4, 2}, {4, 3}}},
        {"every second line in i", {{2, 5, 3, 3, 2, 1}}, {{2, 3}, {4, 3}}},
        {"two records", {{2, 2, 2, 2, 1, 1}, {5, 5, 4, 4, 1, 1}}, {{2, 2}, {5, 4}}},
        {"a record beyond the grid is cut to it", {{-40, 4000, -7, 900, 1, 1}}, all},
    };
    CaseDir dir;
    for (const FilterCase& t : cases) {
        BoxGridShape shape;
        shape.blocks = {BoxBlockShape{4, 3}};
        const BoxGrid grid(shape);
        makePreviousStepArrays();
        NoP17Records = 0;
        for (const P17Record& r : t.records) addRecord(r.a1, r.a2, r.c1, r.b1, r.b2, r.c2);
        fillVelocities();
        const bool refused = t.records.empty();
        EXPECT_EQ(filterVelocities(), refused ? -1 : 0) << t.name;
        std::set<int> ends;
        for (const auto& [i, j] : t.kept) {
            ends.insert(grid.bottomCell(i, j));
            ends.insert(grid.topCell(i, j));
        }
        for (int c = 1; c <= NoCells; ++c) {
            const bool keep = refused || ends.count(c) > 0;
            EXPECT_EQ(Cxvel[c], keep ? u0(c) : 0.0) << t.name << ", cell " << c;
            EXPECT_EQ(Cyvel[c], keep ? v0(c) : 0.0) << t.name << ", cell " << c;
            EXPECT_EQ(Czvel[c], keep ? w0(c) : 0.0) << t.name << ", cell " << c;
            EXPECT_EQ(Cxvel_old[c], refused ? -99.0 : u0(c)) << t.name;
            EXPECT_EQ(Cyvel_old[c], refused ? -99.0 : v0(c)) << t.name;
            EXPECT_EQ(Czvel_old[c], refused ? -99.0 : w0(c)) << t.name;
        }
    }
}

// A depth-averaged grid: the one cell of a selected column is its bottom and
// its top cell and keeps its velocity; the columns between the strides are
// cleared.
TEST(VelocityFilter, AOneCellColumnOnTheRecordKeepsItsVelocity) {
    CaseDir dir;
    BoxGridShape shape;
    shape.cellsPerColumn = 1;
    const BoxGrid grid(shape);
    makePreviousStepArrays();
    addRecord(1, 10, 2, 1, 10, 1);
    fillVelocities();
    filterVelocities();
    std::set<int> kept;
    for (int i = 1; i <= 10 && i <= G1 + 1; i += 2)
        for (int j = 1; j <= 10 && j <= G1_2 + 1; ++j) {
            const int c = static_cast<int>(zval[i][j][0]);
            if (c >= 1 && c <= NoCells) kept.insert(c);
        }
    ASSERT_FALSE(kept.empty());
    ASSERT_LT(kept.size(), static_cast<size_t>(NoCells));
    for (int c = 1; c <= NoCells; ++c) {
        const bool keep = kept.count(c) > 0;
        EXPECT_EQ(Cxvel[c], keep ? u0(c) : 0.0) << c;
        EXPECT_EQ(Cyvel[c], keep ? v0(c) : 0.0) << c;
        EXPECT_EQ(Czvel[c], keep ? w0(c) : 0.0) << c;
        EXPECT_EQ(Cxvel_old[c], u0(c));
    }
}

// A steady case keeps no previous velocities: the command filters with a copy
// of its own, and no previous-iteration arrays appear.
TEST(VelocityFilter, SteadyCaseFiltersAllTheSame) {
    CaseDir dir;
    const BoxGrid grid;
    ASSERT_EQ(Cxvel_old, nullptr);
    addRecord(2, 3, 1, 2, 3, 1);
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = u0(c);
        Cyvel[c] = v0(c);
        Czvel[c] = w0(c);
    }
    filterVelocities();
    int kept = 0;
    for (int c = 1; c <= NoCells; ++c) {
        if (Cxvel[c] == 0.0 && Cyvel[c] == 0.0 && Czvel[c] == 0.0) continue;
        ++kept;
        EXPECT_EQ(Cxvel[c], u0(c)) << c;
        EXPECT_EQ(Cyvel[c], v0(c)) << c;
        EXPECT_EQ(Czvel[c], w0(c)) << c;
    }
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, NoCells);
    EXPECT_EQ(Cxvel_old, nullptr);
    EXPECT_EQ(statusText(), " Have filtered the velocities (P 17); choose the command again to restore them ");
}
