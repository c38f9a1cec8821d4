// The optional adjustments of the eddy viscosities, the slide viscosity of
// soil blocks and the realizable model's viscosity, each against its formula
// evaluated here on a small box grid.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/flow/eddy_viscosity.h"
#include "engine/flow/eddy_viscosity_adjustments.h"
#include "engine/flow/turbulence_sources.h"
#include "engine/grid/metric.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// Puts each option set here back to a value that leaves the viscosities alone: factors at 1,
// additions at 0, switches off. build() and TearDown() call it, and so do the table-driven tests
// after each row, so that an option switched on by one row cannot leak into the next. An option
// added to a test needs its neutral value here too.
void adjustmentDefaults() {
    F14 = 0.0;
    F149 = F149_2 = 1.0;
    F544 = F544_2 = 1.0;
    F548 = 0;
    F440 = 0.0;
    F290 = 0.0;
    F281 = 0;
    F281_2 = 1.0;
    F144 = 0;
    F144_2 = 0.0;
    F236 = 0;
    F236_2 = F236_3 = 0.0;
    F236_4 = 0.8;
    F334 = 1.0;
    F338 = 1000.0;
    F189 = 0;
    F189_2 = 0.0;
    SlideSubgrid = 0;
}

// A box grid with its bed columns numbered 1.. block by block, and the
// per-column tables the adjustments read held here.
struct ColumnsFixture : ::testing::Test {
    CaseDir dir;
    std::unique_ptr<BoxGrid> grid;
    // These vectors own the storage that the engine's global table pointers refer to between
    // build() and TearDown(). Cells and columns count from 1, so slot 0 belongs to no column.
    std::vector<int> bedOf, bottom, marks;
    std::vector<double> depth, froude, bedform, groundwater, slideBed;
    std::vector<int> colI, colJ;  // grid column of each bed column

    // Returns nothing because ASSERT_EQ may only be used in a function of type void. It also
    // resets the options at its end, so a test has to set its own options after this call.
    void build(const BoxGridShape& shape) {
        grid = std::make_unique<BoxGrid>(shape);
        ASSERT_EQ(metric(), 0);
        bedOf.assign(NoCells + 1, 0);
        bottom.assign(1, 0);
        colI.assign(1, 0);
        colJ.assign(1, 0);
        int n = 0;
        for (int k = 1; k <= NoBlocks; ++k) {
            GridBlock& blk = Blocks[k];
            // Set before the column loop, while lastbedcell is set after it, so the blocks get
            // adjoining ranges: if the first block has 6 columns it holds 1 to 6 and the next one
            // starts at 7.
            blk.firstbedcell = n + 1;
            for (int i = blk.ifirst; i <= blk.ilast; ++i)
                for (int j = blk.jfirst; j <= blk.jlast; ++j) {
                    ++n;
                    const int c0 = grid->bottomCell(i, j);
                    bottom.push_back(c0);
                    colI.push_back(i);
                    colJ.push_back(j);
                    // Walks up the column through the cell above until that is 0, which gives each
                    // cell of the column the same column number.
                    for (int c = c0; c > 0; c = Ccellt[c]) bedOf[c] = n;
                }
            blk.lastbedcell = n;
        }
        NoBedCells = n;
        marks.assign(n + 1, 0);
        depth.assign(n + 1, 0.0);
        froude.assign(n + 1, 0.0);
        bedform.assign(n + 1, 0.0);
        groundwater.assign(n + 1, 0.0);
        slideBed.assign(n + 1, 0.0);
        // The pointers are taken only now that the vectors have their final size; a later
        // push_back or assign could move the storage and leave the engine with a dangling pointer.
        Cbedcell = bedOf.data();
        Bcell = bottom.data();
        CthinNeighbour = marks.data();
        ColumnDepth = depth.data();
        BFroude = froude.data();
        BbedformHeight = bedform.data();
        GroundwaterLevel = groundwater.data();
        SlideBedLevel = slideBed.data();

        F72 = 0.001;
        F34 = 0.0;
        F88 = 1000.0;
        F235 = 0;
        F121 = 0;
        F71 = 0;
        F52 = 0.0;
        F17 = 2.0;
        TurbulenceModel = 0;
        Equation = EquationU;
        adjustmentDefaults();
        // The values differ from cell to cell, so that a value taken from the wrong cell or column
        // shows up. k cycles over 0.002 to 0.008 and epsilon over 0.001 to 0.003; Cyvel falls
        // through zero at cell 5 and is negative above it, so formulas that need a magnitude are
        // tested with both signs.
        for (int c = 1; c <= NoCells; ++c) {
            Ckinen[c] = 0.002 * (1 + c % 4);
            Cepsilon[c] = 0.001 * (1 + c % 3);
            Cxvel[c] = 0.2 + 0.05 * c;
            Cyvel[c] = 0.1 - 0.02 * c;
            Czvel[c] = 0.0;
        }
    }
    // Runs before the fixture's vectors are destroyed, so the globals never point at freed
    // storage. SlideSf is cleared separately because adjustmentDefaults() does not touch it.
    void TearDown() override {
        Cbedcell = Bcell = CthinNeighbour = nullptr;
        ColumnDepth = BFroude = BbedformHeight = GroundwaterLevel = SlideBedLevel = nullptr;
        NoBedCells = 0;
        adjustmentDefaults();
        SlideSf[0] = 0.0;
    }
    int columnOf(int c) const { return bedOf[c]; }
    int bottomOf(int c) const { return bottom[bedOf[c]]; }
    double speed(int c) const { return std::hypot(Cxvel[c], Cyvel[c]); }
    // Averages the speeds of the cells, not their velocity components, so opposite flows in a
    // column do not cancel. The column must have at least one cell, as the sum is divided by the
    // count.
    double meanSpeed(int b) const {
        double s = 0.0;
        int n = 0;
        for (int c = bottom[b]; c > 0; c = Ccellt[c], ++n) s += speed(c);
        return s / n;
    }
};

struct AdjustmentsTest : ColumnsFixture {
    void SetUp() override {
        BoxGridShape s;
        s.blocks = {BoxBlockShape{3, 3}};
        s.cellsPerColumn = 2;
        s.water = 2.0;  // cells 1 m high, half height 0.5
        build(s);
    }
};

// Defaults, and factors within 1 percent of 1, leave the model values bit for
// bit; the same holds for a second pass of the adjustments.
TEST_F(AdjustmentsTest, DefaultsChangeNothing) {
    for (int model : {0, 1, 8, 12}) {
        TurbulenceModel = model;
        computeEddyViscosity(1, NoCells);
        // Slot 0 is copied along so that the index in the copy is the cell number.
        const std::vector<double> h(CnutH, CnutH + NoCells + 1), v(CnutV, CnutV + NoCells + 1);
        // Set only after the reference copy, so the two calls below run on finished viscosities
        // with options that are almost neutral. EXPECT_EQ is exact: adding even the 0.001 of F14
        // would fail, so the adjustments have to be skipped, not merely be small.
        F149 = 1.005;
        F544_2 = 0.995;
        F14 = 0.001;
        F440 = 1e-21;
        F290 = 1e-11;
        applyEddyViscosityAdjustments(1, NoCells);
        applySlideViscosity();
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_EQ(CnutH[c], h[c]) << model << " " << c;
            EXPECT_EQ(CnutV[c], v[c]) << model << " " << c;
        }
        adjustmentDefaults();
    }
}

TEST_F(AdjustmentsTest, EachOptionFollowsItsFormula) {
    // Columns: bed-form height 1.0 in odd columns (between the centres of the
    // first and second cell), 0.4 in even ones (below the first centre).
    auto setColumns = [&] {
        for (int b = 1; b <= NoBedCells; ++b) {
            bedform[b] = b % 2 ? 1.0 : 0.4;
            // The expectations below use a depth of 2, so the bed-form rows pass only if the
            // viscosity code works out the depth itself instead of reading this 0.
            depth[b] = 0.0;   // as a water-flow run leaves them
            froude[b] = 0.1 * b;
            marks[b] = (b == 2 || b == 5) ? 1 : 0;
        }
        marks[0] = 1;
    };
    const double h = 2.0;  // two cells of 1 m
    // Froude number from the depth-averaged velocity: each 1 m cell weighs 0.5 of the 2 m depth,
    // and the components are averaged before the magnitude is taken. Cell velocities of 0.3 and
    // 0.5 along x give 0.4 / sqrt(19.62), about 0.09. The F281 rows expect this value, not the one
    // in the froude table.
    auto fr = [&](int b) {
        double su = 0.0, sv = 0.0;
        for (int c = bottom[b]; c > 0; c = Ccellt[c]) su += 0.5 * Cxvel[c], sv += 0.5 * Cyvel[c];
        return std::hypot(su, sv) / std::sqrt(9.81 * h);
    };
    // True only where the column is at an end of the block in both directions. Columns along an
    // edge but not at a corner must stay unchanged under F440.
    auto corner = [&](int b) {
        const GridBlock& k = Blocks[1];
        return (colI[b] == k.ifirst || colI[b] == k.ilast) && (colJ[b] == k.jfirst || colJ[b] == k.jlast);
    };
    auto level = [&](int c) { return Ccellb[c] == 0 ? 1 : 2; };

    using Expect = std::function<void(int c, double& H, double& V)>;
    // One option with its expected effect. The equation is in force for both the reference run and
    // the run with the option; expect then changes the reference values of a cell in place into
    // the wanted ones.
    struct Row {
        std::string name;
        int equation;
        std::function<void()> set;
        Expect expect;
    };
    const double w = 0.7, C = 0.01;
    // The plain name acts on the vertical viscosity and the name ending in _2 on the horizontal
    // one. F544 depends on the equation as well: a factor of 1.5 counts for momentum but not for
    // k, while 0.5 also counts for k.
    std::vector<Row> rows{
        {"F14", EquationU, [] { F14 = 0.5; }, [](int, double& H, double& V) { H += 0.5, V += 0.5; }},
        {"F149 1", EquationU, [] { F149 = 2.0; }, [](int, double&, double& V) { V *= 2.0; }},
        {"F149 2", EquationK, [] { F149_2 = 3.0; }, [](int, double& H, double&) { H *= 3.0; }},
        {"F544 1.5 U", EquationU, [] { F544 = 1.5; }, [](int, double&, double& V) { V *= 1.5; }},
        {"F544 1.5 k", EquationK, [] { F544 = 1.5; }, [](int, double&, double&) {}},
        {"F544 0.5 k", EquationK, [] { F544 = 0.5; }, [](int, double&, double& V) { V *= 0.5; }},
        {"F544 2 0.5 eps", EquationEpsilon, [] { F544_2 = 0.5; }, [](int, double& H, double&) { H *= 0.5; }},
    };
    for (int o = 1; o <= 3; ++o) {
        const double f = o == 1 ? 100.0 : o == 2 ? 20.0 : 5.0;
        // o and f are captured by value because the row runs after this loop has ended, when
        // references to them would dangle.
        rows.push_back({"F548 " + std::to_string(o), EquationV, [o] { F548 = o; },
                        [&, f](int c, double&, double& V) {
                            if (marks[columnOf(c)]) V *= f;
                        }});
    }
    rows.push_back({"F548 k", EquationK, [] { F548 = 1; }, [](int, double&, double&) {}});
    rows.push_back({"F440", EquationK, [] { F440 = 4.0; }, [&](int c, double& H, double&) {
                        if (corner(columnOf(c))) H *= 4.0;
                    }});
    // The factor is 10 * 1.0 / 2 = 5 in odd columns and 10 * 0.4 / 2 = 2 in even ones. With 1.5,
    // as in the next row, it would be 0.75 and 0.3, and the lower bound of 1 leaves the viscosity
    // as it is.
    rows.push_back({"F290 above h", EquationU, [] { F290 = 10.0; }, [&](int c, double&, double& V) {
                        V *= std::max(1.0, 10.0 * bedform[columnOf(c)] / h);
                    }});
    rows.push_back({"F290 below h", EquationU, [] { F290 = 1.5; }, [](int, double&, double&) {}});
    // Adds a row whose increase is one value for the whole column, always on the vertical
    // viscosity and on the horizontal one only if both is set. The add function is copied into the
    // row, since the parameter is gone once this helper returns.
    auto f281 = [&](int option, int equation, std::function<double(int b)> add, bool both) {
        rows.push_back({"F281 " + std::to_string(option) + " eq " + std::to_string(equation), equation,
                        [option, w] {
                            F281 = option;
                            F281_2 = w;
                        },
                        [add, both, this](int c, double& H, double& V) {
                            const double a = add(columnOf(c));
                            V += a;
                            if (both) H += a;
                        }});
    };
    const double kb = 0.5;
    f281(1, EquationU, [&](int b) { return bedform[b] * 1000 * std::sqrt(9.81 * h) * fr(b) * kb / (14 * h) * w; }, false);
    f281(1, EquationK, [](int) { return 0.0; }, false);
    f281(2, EquationK, [&](int b) { return bedform[b] * 1000 * std::sqrt(9.81 * h) * fr(b) / (28.8 * h * kb) * w; }, true);
    f281(3, EquationK, [&](int b) { return w * 1000 * bedform[b] * std::sqrt(9.81 * h) * fr(b); }, true);
    f281(4, EquationW, [&](int b) { return w * 1000 * bedform[b] * meanSpeed(b); }, false);
    // Options 5 and 6 take half the depth, 1.0, where option 4 takes the bed-form height. Both
    // lengths are 1.0 in odd columns, so only the even ones, at 0.4, tell them apart. A mean speed
    // of 0.3 gives 0.7 * 1000 * 1.0 * 0.3 = 210.
    f281(5, EquationU, [&](int b) { return w * 1000 * 0.5 * h * meanSpeed(b); }, false);
    f281(5, EquationK, [](int) { return 0.0; }, false);
    f281(6, EquationK, [&](int b) { return w * 1000 * 0.5 * h * meanSpeed(b); }, false);
    f281(6, EquationEpsilon, [&](int b) { return w * 1000 * 0.5 * h * meanSpeed(b) * 0.7692; }, false);
    rows.push_back({"F144 2", EquationU, [C] { F144 = 2, F144_2 = C; }, [&, C](int c, double& H, double&) {
                        if (level(c) == 1) H += C / 1.0 * speed(c);
                    }});
    rows.push_back({"F144 4", EquationU, [C] { F144 = 4, F144_2 = C; }, [&, C](int c, double& H, double& V) {
                        if (level(c) == 1) H += C * speed(c), V += C * speed(c);
                    }});
    // The increase is 2 * 0.01 * 0.5 * 1000 = 10 times the cell's own speed, and it reaches both
    // cells of the column, unlike options 2 and 4, which stop at the bed cell.
    rows.push_back({"F144 7", EquationK, [C] { F144 = 7, F144_2 = C; }, [&, C](int c, double& H, double& V) {
                        const double a = 2 * C * 0.5 * 1000 * speed(c);
                        H += a, V += a;
                    }});
    rows.push_back({"F144 8", EquationK, [C] { F144 = 8, F144_2 = C; }, [&, C](int c, double& H, double& V) {
                        // The Froude number from the table is held between 0.2 and 1, so columns 1
                        // and 2 get no increase and the root never sees a negative number. At 0.6
                        // the increase is sqrt(0.4 / 0.8), about 0.71 of that of option 7.
                        const double f = std::min(1.0, std::max(0.2, 0.1 * columnOf(c)));
                        const double a = 2 * C * 0.5 * 1000 * speed(c) * std::sqrt((f - 0.2) / 0.8);
                        H += a, V += a;
                    }});
    // The cell centres lie at 0.5 and 1.5 m above the bed, so a height of 1.0 reaches the bed cell
    // of odd columns only, and 0.4 reaches none. Option 12 multiplies there and 13 adds; option 14
    // adds in every cell, whatever the height.
    rows.push_back({"F189 12", EquationEpsilon, [] { F189 = 12, F189_2 = 3.0; }, [&](int c, double& H, double& V) {
                        if (level(c) == 1 && columnOf(c) % 2) H *= 3.0, V *= 3.0;
                    }});
    rows.push_back({"F189 13", EquationU, [] { F189 = 13, F189_2 = 0.2; }, [&](int c, double& H, double& V) {
                        if (level(c) == 1 && columnOf(c) % 2) H += 0.2, V += 0.2;
                    }});
    rows.push_back({"F189 14", EquationK, [] { F189 = 14, F189_2 = 0.2; }, [](int, double& H, double& V) {
                        H += 0.2, V += 0.2;
                    }});
    rows.push_back({"F189 14 conc", EquationConcentration, [] { F189 = 14, F189_2 = 0.2; },
                    [](int, double&, double&) {}});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Equation = row.equation;
        setColumns();
        computeEddyViscosity(1, NoCells);
        const std::vector<double> h0(CnutH, CnutH + NoCells + 1), v0(CnutV, CnutV + NoCells + 1);
        // Puts the column tables back, so that the run with the option cannot lean on depths left
        // by the reference run.
        setColumns();
        row.set();
        computeEddyViscosity(1, NoCells);
        for (int c = 1; c <= NoCells; ++c) {
            double H = h0[c], V = v0[c];
            row.expect(c, H, V);
            EXPECT_NEAR(CnutH[c], H, 1e-12 * std::fabs(H)) << "cell " << c;
            EXPECT_NEAR(CnutV[c], V, 1e-12 * std::fabs(V)) << "cell " << c;
        }
        adjustmentDefaults();
    }
}

// A serial range that starts above a bottom cell: its first cell takes the
// bed-form factor of its own column, from that column's fresh depth.
TEST_F(AdjustmentsTest, RangeStartingInsideAColumnUsesItsColumnFactor) {
    const int upper = Ccellt[bottom[1]];
    // With these heights the factor is 10 * 0.2 b / 2 = b, the column's own number, so a factor
    // taken from a neighbouring column is noticed.
    for (int b = 1; b <= NoBedCells; ++b) bedform[b] = 0.2 * b, depth[b] = 0.0;
    computeEddyViscosity(upper, NoCells);
    const std::vector<double> v0(CnutV, CnutV + NoCells + 1);
    F290 = 10.0;
    computeEddyViscosity(upper, NoCells);
    for (int c = upper; c <= NoCells; ++c)
        EXPECT_NEAR(CnutV[c], v0[c] * std::max(1.0, 10.0 * bedform[columnOf(c)] / 2.0), 1e-12 * v0[c]) << c;
}

// Chunked calls (in a parallel region) with every kind of option on give the
// serial viscosities.
TEST_F(AdjustmentsTest, ChunksGiveTheSerialResult) {
    struct Set {
        int f281, f144, f189;
    };
    for (const Set& s : {Set{2, 8, 12}, Set{6, 4, 13}, Set{1, 2, 14}}) {
        SCOPED_TRACE(s.f281);
        for (int b = 1; b <= NoBedCells; ++b) {
            bedform[b] = b % 2 ? 1.0 : 0.4;
            froude[b] = 0.1 * b;
            marks[b] = b % 3 == 0;
        }
        marks[0] = 1;
        F14 = 0.3, F149 = 1.2, F149_2 = 0.8, F544 = 1.1, F544_2 = 0.9, F548 = 2, F440 = 3.0, F290 = 10.0;
        F281 = s.f281, F281_2 = 0.5, F144 = s.f144, F144_2 = 0.02, F189 = s.f189, F189_2 = 1.5;
        computeEddyViscosity(1, NoCells);
        const std::vector<double> h(CnutH, CnutH + NoCells + 1), v(CnutV, CnutV + NoCells + 1);
        // No viscosity here is negative, so a cell that no chunk reaches keeps -1 and fails the
        // comparison.
        for (int c = 1; c <= NoCells; ++c) CnutH[c] = CnutV[c] = -1.0;
        forEachChunk(1, NoCells, 4, [](int, int from, int to) { computeEddyViscosity(from, to); });
        applySlideViscosity();
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_NEAR(CnutH[c], h[c], 1e-12 * std::fabs(h[c])) << c;
            EXPECT_NEAR(CnutV[c], v[c], 1e-12 * std::fabs(v[c])) << c;
        }
        adjustmentDefaults();
    }
}

struct SlideTest : ColumnsFixture {
    void make(int cellsPerColumn, int blocks) {
        BoxGridShape s;
        s.blocks.assign(blocks, BoxBlockShape{3, 2});
        s.cellsPerColumn = cellsPerColumn;
        s.water = cellsPerColumn;  // cells 1 m high
        build(s);
    }
};

TEST_F(SlideTest, OneCellPerColumnGetsTheRigidValue) {
    make(1, 1);
    Blocks[1].soilBlock = 1;
    // Must follow make(), which resets the options.
    F236 = 1;
    computeEddyViscosity(1, NoCells);
    for (int c = 1; c <= NoCells; ++c) {
        // With a single cell there is nothing above the bed cell to take loads and velocities
        // from, so a constant is expected.
        EXPECT_EQ(CnutH[c], 1e7);
        EXPECT_EQ(CnutV[c], 1e7);
    }
}

TEST_F(SlideTest, ViscosityFromLoadsAndVelocities) {
    make(3, 1);
    Blocks[1].soilBlock = 1;
    F236 = 2, F236_2 = 0.0, F236_3 = 150.0, F236_4 = 0.7;
    F334 = 1.0, F338 = 1000.0, F17 = 2.0;
    SlideSf[0] = 0.3;
    for (int b = 1; b <= NoBedCells; ++b) slideBed[b] = 5.0, groundwater[b] = 4.6;
    auto expected = [&](double d) {
        // Above the bed cell: two cells of 1 m, H = 2; a = 1 m2.
        const double s = std::max(0.0, 2.0 - d);
        // The mean of the absolute x velocity in the cell just above each bed cell.
        double sU = 0.0;
        int n = 0;
        for (int b = 1; b <= NoBedCells; ++b, ++n) sU += std::fabs(Cxvel[Ccellt[bottom[b]]]);
        // For d = 0.4, s is 1.6 and each column adds (1.32 + 0.544) * 9810 * 0.7 + 150, about
        // 12950, to T, and 9810 * 3.464, about 33982, to S. The 1e-8 terms below keep the
        // quotients defined when speeds or loads are zero.
        const double T = n * ((0.825 * s + 1.36 * d) * 9810 * 0.7 + 150.0);
        const double S = n * 9810 * (1.825 * s + 1.36 * d);
        return 0.5 * T / (sU / n + 0.7 * 2.0 * T / (S + 1e-8) + 1e-8) + 1000.0;
    };
    // The order matters: the pass for 0 removes the groundwater table and does not put it back.
    for (double d : {0.4, 0.0}) {
        SCOPED_TRACE(d);
        if (d == 0.0) GroundwaterLevel = nullptr;  // no groundwater computation
        computeEddyViscosity(1, NoCells);
        const double V = expected(d);
        for (int c = 1; c <= NoCells; ++c) {
            // The bed cell and the one above it take V; the top cell of the three takes ten times
            // as much.
            const double want = Ccellb[c] == 0 || Ccellb[Ccellb[c]] == 0 ? V : 10 * V;
            EXPECT_NEAR(CnutH[c], want, 1e-12 * want) << c;
            EXPECT_NEAR(CnutV[c], want, 1e-12 * want) << c;
        }
    }
    // Only the call whose range ends at the last cell sets it.
    for (int c = 1; c <= NoCells; ++c) CnutH[c] = 0.0;
    // The range stops three cells short of the end. Cell 1 then holds the model's value, 90 *
    // 0.004 * 0.004 / 0.002 + 0.001 = 0.721, whereas a slide value would be above the 1000 that
    // the formula adds last.
    computeEddyViscosity(1, NoCells - 3);
    EXPECT_LT(CnutH[1], 100.0);
}

TEST_F(SlideTest, FixedViscosityOfBlockOneOrTheSoilBlock) {
    make(2, 2);
    // The negative sign picks block 1 and the magnitude is the viscosity. No block is marked as
    // soil at this point.
    F236 = 1, F236_2 = -0.25;
    computeEddyViscosity(1, NoCells);
    for (int c = 1; c <= NoCells; ++c) {
        const bool first = c <= Blocks[1].cellend;
        if (first) {
            EXPECT_EQ(CnutH[c], 0.25);
            EXPECT_EQ(CnutV[c], 0.25);
        } else {
            EXPECT_NE(CnutH[c], 0.25) << c;
        }
    }
    // A slide run: the last block is the soil block and gets the fixed value
    // whatever F 236 says.
    F236 = 0, F236_2 = 7.0;
    SlideSubgrid = 1;
    Blocks[2].soilBlock = 1;
    computeEddyViscosity(1, NoCells);
    // Compares two truth values, so it checks both directions: 7 in each cell of the second block
    // and in none of the first.
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(CnutH[c] == 7.0, c > Blocks[1].cellend) << c;
}

// The slide viscosity of a soil block beside a water block: chunked calls and
// the one call after the region give the serial values.
TEST_F(SlideTest, ChunksGiveTheSerialSlideViscosity) {
    make(3, 2);
    Blocks[2].soilBlock = 1;
    F236 = 2, F236_3 = 100.0, F14 = 0.2, F440 = 2.0, F281 = 5, F144 = 7, F144_2 = 0.01, F189 = 13, F189_2 = 0.5;
    for (int b = 1; b <= NoBedCells; ++b) bedform[b] = 1.0, slideBed[b] = 3.0, groundwater[b] = 2.5;
    computeEddyViscosity(1, NoCells);
    const std::vector<double> h(CnutH, CnutH + NoCells + 1), v(CnutV, CnutV + NoCells + 1);
    for (int c = 1; c <= NoCells; ++c) CnutH[c] = CnutV[c] = -1.0;
    forEachChunk(1, NoCells, 4, [](int, int from, int to) { computeEddyViscosity(from, to); });
    // A serial call over the full range includes this step, as the reference above shows. After
    // chunked calls it has to follow the region as one call, since it draws on sums over the whole
    // soil block.
    applySlideViscosity();
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_NEAR(CnutH[c], h[c], 1e-12 * std::fabs(h[c])) << c;
        EXPECT_NEAR(CnutV[c], v[c], 1e-12 * std::fabs(v[c])) << c;
    }
    // The soil block holds the slide value, with the near-bed increase in
    // its bed cells (bed-form height 1 m reaches the first centre only); the
    // water block its own.
    const int s0 = Blocks[2].cellstart;
    // These exact relations fix the order of steps. The 0.5 of F189 comes after the slide value,
    // while the increases of F14, F281 and F144 and the F440 factor come before it and are
    // overwritten; otherwise the ratio of 10 in the next line would not hold.
    EXPECT_EQ(CnutH[s0], CnutH[s0 + 1] + 0.5);
    EXPECT_EQ(CnutH[s0 + 2], 10 * CnutH[s0 + 1]);
    EXPECT_NE(CnutH[Blocks[1].cellstart], CnutH[Blocks[2].cellstart]);
}

// Realizable model: pure shear u = a z in the middle cell of a column.
TEST_F(SlideTest, RealizableViscosityOfPureShear) {
    make(3, 1);
    const double a = 1.0;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = a * Cz[c];
        Cyvel[c] = Czvel[c] = 0.0;
    }
    // The middle of three cells, so that it has a neighbour above and below for the vertical
    // gradient.
    const int mid = grid->cell(3, 2, 2);
    struct Case {
        double k, e;
    };
    // The two cases fall on either side of the cap. With k / e = 10 the denominator is about 2.2 *
    // 10 * 0.866 + 4.04 = 23.1 and cmu about 0.043; with k / e = 0.1 it is about 4.23, and the
    // resulting 0.236 is cut to 0.09.
    for (const Case& cs : {Case{0.01, 0.001}, Case{0.001, 0.01}}) {
        Ckinen[mid] = cs.k;
        Cepsilon[mid] = cs.e;
        velocityGradients(mid, mid);
        const double gxz = a;  // G(u, z) / V
        const double st = std::sqrt(2 * (gxz / 2) * (gxz / 2));
        const double ust = std::sqrt(st * st + 0.25 * gxz * gxz);
        const double as = 2.54 * std::cos(M_PI / 6);
        const double cmu = std::min(0.09, 1.0 / (as * cs.k * ust / cs.e + 4.04));
        EXPECT_NEAR(CnutH[mid], cmu * 1000 * cs.k * cs.k / cs.e, 1e-6 * CnutH[mid]);
    }
    // At rest, and without dissipation: the equilibrium value, never NaN.
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.0;
    Ckinen[mid] = 0.01, Cepsilon[mid] = 0.001;
    velocityGradients(mid, mid);
    // Without strain cmu would be 1 / 4.04, about 0.25, so the cap of 0.09 applies and the
    // viscosity is 9.
    EXPECT_DOUBLE_EQ(CnutH[mid], 0.09 * 1000 * 1e-4 / (0.001 + 1e-20));
    Cepsilon[mid] = 0.0;
    velocityGradients(mid, mid);
    // With epsilon 0 only the 1e-20 is left in the divisor, and the huge quotient is cut to the
    // upper limit.
    EXPECT_EQ(CnutH[mid], 1000.0);

    // Through the model choice, without a "not available" line.
    TurbulenceModel = 17;
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0.01, Cepsilon[c] = 0.002;
    computeEddyViscosity(1, NoCells);
    for (int c = 1; c <= NoCells; ++c) {
        // The expected 4.5 has no molecular part, unlike the standard model, and a stray 0.001
        // would fail here. The gradients were asked for in the middle cell only, so the other
        // cells depend on this call for their values.
        EXPECT_DOUBLE_EQ(CnutH[c], 0.09 * 1000 * 1e-4 / 0.002) << c;
        EXPECT_EQ(CnutV[c], CnutH[c]);
    }
    for (const std::string& l : dir.lines("zidido")) EXPECT_EQ(l.find("not available"), std::string::npos) << l;
    TurbulenceModel = 0;
}

}  // namespace
