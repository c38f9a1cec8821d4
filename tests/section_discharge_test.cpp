// The discharge through the cross-sections of block 1 against the inflow of
// the groups, on a box grid whose face fluxes the test sets by hand: the
// section that loses water is found with its figures, and the comparison is
// left out where it does not hold (lateral groups, a transient flow).
#include <gtest/gtest.h>

#include "engine/flow/pressure_correction.h"
#include "engine/flow/section_discharge.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

constexpr double CellFlux = 1000.0;  // l/s through the east face of every cell

// Block 1: 5 x 3 columns of 2 cells; inflow group 1 on its west end (6 l/s
// per face, 6,000 l/s), outflow group 2 on its east end; every east face
// carries CellFlux, so every section carries the inflow.
class SectionDischargeTest : public testing::Test {
protected:
    SectionDischargeTest() : grid(shape()) {
        requireDischargeGroupLists();
        const GridBlock& b = Blocks[1];
        for (int g : {1, 2}) DischargeGroups[g].surfno = 0;
        DischargeGroups[1].type = 1;
        DischargeGroups[2].type = 0;
        for (int j = b.jfirst; j <= b.jlast; ++j)
            for (int level = 1; level <= 2; ++level) {
                DischargeGroup& in = DischargeGroups[1];
                in.surf[in.surfno++] = Csurfw[grid.cell(b.ifirst, j, level)];
                DischargeGroup& out = DischargeGroups[2];
                out.surf[out.surfno++] = Csurfe[grid.cell(b.ilast, j, level)];
            }
        GroupDischarge[1] = 6.0 * CellFlux;
        GroupDischarge[2] = -6.0 * CellFlux;
        for (int i = b.ifirst; i < b.ilast; ++i) setSection(i, CellFlux);
    }
    ~SectionDischargeTest() override {
        for (int g : {1, 2}) {
            DischargeGroups[g].surfno = 0;
            GroupDischarge[g] = 0.0;
        }
        F17 = savedF17;
    }

    static BoxGridShape shape() {
        BoxGridShape s;
        s.blocks = {BoxBlockShape{5, 3}};
        s.cellsPerColumn = 2;
        return s;
    }

    void setSection(int i, double flux) {
        const GridBlock& b = Blocks[1];
        for (int j = b.jfirst; j <= b.jlast; ++j)
            for (int level = 1; level <= 2; ++level) Fflux[Csurfe[grid.cell(i, j, level)]] = flux;
    }

    CaseDir dir;
    BoxGrid grid;
    double savedF17 = F17;
};

TEST_F(SectionDischargeTest, FindsTheSectionThatDiffersMostFromTheInflow) {
    SectionDischarge whole = measureSectionDischarges(false);
    ASSERT_TRUE(whole.measured);
    EXPECT_DOUBLE_EQ(whole.inflow, 6.0);
    EXPECT_DOUBLE_EQ(whole.error, 0.0);

    const int lossy = Blocks[1].ifirst + 2;
    setSection(lossy, 0.97 * CellFlux);  // 3 % of the inflow lost here
    setSection(lossy + 1, 0.995 * CellFlux);
    const SectionDischarge found = measureSectionDischarges(false);
    ASSERT_TRUE(found.measured);
    EXPECT_EQ(found.section, lossy);
    EXPECT_NEAR(found.discharge, 5.82, 1e-12);
    EXPECT_NEAR(found.error, 0.03, 1e-12);
    EXPECT_GT(found.error, MaxSectionError);

    // A flow in the other direction counts by its size.
    for (int i = Blocks[1].ifirst; i < Blocks[1].ilast; ++i) setSection(i, -CellFlux);
    EXPECT_DOUBLE_EQ(measureSectionDischarges(false).error, 0.0);
}

TEST_F(SectionDischargeTest, LeftOutWhereTheSectionsNeedNotCarryTheInflow) {
    // A group face on the side of the channel: the sections carry different shares.
    {
        DischargeGroup& in = DischargeGroups[1];
        in.surf[in.surfno++] = Csurfs[grid.cell(Blocks[1].ifirst + 2, Blocks[1].jfirst, 1)];
        EXPECT_FALSE(measureSectionDischarges(false).measured);
        --in.surfno;
    }
    // A transient flow stores water between the sections; the steady flow of
    // each step of a sediment run does not.
    F17 = 10.0;
    EXPECT_FALSE(measureSectionDischarges(false).measured);
    EXPECT_TRUE(measureSectionDischarges(true).measured);
    F17 = savedF17;
    // No inflow to compare with.
    GroupDischarge[1] = 0.0;
    EXPECT_FALSE(measureSectionDischarges(false).measured);
}

}  // namespace

namespace {

// Two blocks of water side by side (branches), each with its own inflow on
// its west end and outflow on its east end: block 1 carries 6,000 l/s, block
// 2 3,000 l/s. Every section of each block is measured against what enters
// the block, as a share of the whole inflow; a grid with a second block of
// water was once not measured at all.
TEST(SectionDischargeBlocks, EveryBlockOfWaterIsMeasured) {
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{5, 3}, BoxBlockShape{5, 3}};
    shape.cellsPerColumn = 2;
    BoxGrid grid(shape);
    requireDischargeGroupLists();
    const double perFace[] = {0.0, CellFlux, 0.5 * CellFlux};
    for (int b : {1, 2}) {
        const GridBlock& block = Blocks[b];
        DischargeGroup& in = DischargeGroups[2 * b - 1];
        DischargeGroup& out = DischargeGroups[2 * b];
        in.surfno = out.surfno = 0;
        in.type = 1;
        out.type = 0;
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int level = 1; level <= 2; ++level) {
                in.surf[in.surfno++] = Csurfw[grid.cell(block.ifirst, j, level)];
                out.surf[out.surfno++] = Csurfe[grid.cell(block.ilast, j, level)];
                for (int i = block.ifirst; i <= block.ilast; ++i) Fflux[Csurfe[grid.cell(i, j, level)]] = perFace[b];
            }
        GroupDischarge[2 * b - 1] = 6.0 * perFace[b];
        GroupDischarge[2 * b] = -6.0 * perFace[b];
    }
    SectionDischarge sound = measureSectionDischarges(false);
    ASSERT_TRUE(sound.measured);
    EXPECT_EQ(sound.blocks, 2);
    EXPECT_DOUBLE_EQ(sound.inflow, 9.0);
    EXPECT_NEAR(sound.error, 0.0, 1e-12);

    // Block 2 loses 5 % of its share at one section: 150 of the 9,000 l/s.
    const GridBlock& second = Blocks[2];
    const int lossy = second.ifirst + 2;
    for (int j = second.jfirst; j <= second.jlast; ++j)
        for (int level = 1; level <= 2; ++level) Fflux[Csurfe[grid.cell(lossy, j, level)]] = 0.95 * perFace[2];
    const SectionDischarge found = measureSectionDischarges(false);
    ASSERT_TRUE(found.measured);
    EXPECT_EQ(found.block, 2);
    EXPECT_EQ(found.section, lossy);
    EXPECT_NEAR(found.discharge, 2.85, 1e-12);
    EXPECT_NEAR(found.expected, 3.0, 1e-12);
    EXPECT_NEAR(found.error, 150.0 / 9000.0, 1e-12);
    EXPECT_GT(found.error, MaxSectionError);

    for (int g = 1; g <= 4; ++g) {
        DischargeGroups[g].surfno = 0;
        GroupDischarge[g] = 0.0;
    }
}

}  // namespace
