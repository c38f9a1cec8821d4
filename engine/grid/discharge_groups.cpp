#include "engine/grid/discharge_groups.h"

#include <optional>

#include "engine/setup/zidido_log.h"
#include "engine/grid/discharge_areas.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"

namespace {

// How an F 314 value makes its group.
struct AutoGroupRule {
    int lowLevel;
    int topLevel;
    bool wetOnly;           // only segments whose end depths add up to more than F 94
    bool pointsOnlyAtStart; // points made while no outer iteration was done; later calls keep them
};

std::optional<AutoGroupRule> inflowRule(int a) {
    switch (a) {
        case 1: return AutoGroupRule{1, 999, false, false};
        case 2: return AutoGroupRule{1, 999, true, false};
        case 3: return AutoGroupRule{19, 20, true, false};
        case 4: return AutoGroupRule{1, 999, true, true};
        case 5: return AutoGroupRule{17, 19, true, false};
        case 6: return AutoGroupRule{1, 36, true, false};
        case 7: return AutoGroupRule{1, 70, true, false};
        default: break;
    }
    if (a > 10) return AutoGroupRule{a, a, false, false};  // one cell level
    return std::nullopt;
}

std::optional<AutoGroupRule> outflowRule(int b) {
    switch (b) {
        case 1: return AutoGroupRule{1, 999, false, false};
        case 2: return AutoGroupRule{1, 999, true, false};
        case 3: return AutoGroupRule{2, 2, false, false};  // bed cells only
        default: return std::nullopt;
    }
}

double depthAt(int i, int j) { return zval[i][j][znumber] - zval[i][j][1]; }

// The midpoints of the edge segments of point line i0 of block 1, from
// (i0, j-1) to (i0, j) for j = jfirst..jlast, as the group's points.
void takeEdgePoints(int g, int i0, bool wetOnly, const char* edge) {
    DischargeGroup& group = DischargeGroups[g];
    const GridBlock& block = Blocks[1];
    int kept = 0;
    int wanted = 0;
    for (int j = block.jfirst; j <= block.jlast; ++j) {
        if (wetOnly && !(depthAt(i0, j) + depthAt(i0, j - 1) > F94)) continue;
        ++wanted;
        if (kept == MaxGroupPoints) continue;
        group.x[kept] = 0.5 * (xval[i0][j - 1] + xval[i0][j]);
        group.y[kept] = 0.5 * (yval[i0][j - 1] + yval[i0][j]);
        ++kept;
    }
    group.xyno = kept;
    if (wanted > kept)
        zlog("Warning: discharge group %d would have %d points on the %s edge of block 1; it keeps the first %d\n", g,
             wanted, edge, kept);
}

void makeAutoGroup(int g, int type, const AutoGroupRule& rule, int i0, const char* edge) {
    DischargeGroup& group = DischargeGroups[g];
    group.type = type;
    group.lowLevel = rule.lowLevel;
    group.topLevel = rule.topLevel;
    // F 263 chooses the boundary condition of the group's faces. Without it
    // the inflow takes the fixed (by-area) condition and the outflow the
    // zero-gradient one: water leaving by area would force one velocity over
    // the outlet section, so that a uniform channel turned its near-bed and
    // near-wall flow sideways in the last columns to feed it. Along side
    // walls with friction it also drew the pressure of the outflow column
    // down where the slow near-wall flow had to speed up to the section's
    // mean velocity (18 mm of head below the middle on the example channel
    // under a fixed surface, against 0.06 mm with the zero-gradient outflow),
    // and F 36 1, whose levels follow the top cells' pressure, lowered the
    // levels there (4.5 mm across in the last 20 m). So did the tracking
    // variants 11, 15, 16 and 17, which move a column by its top cell's net
    // inflow: in a steady run on the example channel the levels beside the
    // walls ended 18 to 19 mm low in the last 5 m, and 0.4 mm with the
    // zero-gradient outflow. In a steady run 12, 13, 14, 18 and 19 take it
    // as well (18 to 19 mm by area there, 0.2 mm with it); with a time step
    // 13 takes it too (its boundary rules then take the share F 175 of their
    // change, and the example channel settles at 99 % of its bed slope
    // instead of 94 % by area). So do 14, 18 and 19: by area, the settled
    // flow of a sloped channel of 20 columns drew 0.9 % of the discharge
    // in through the top cells (0.064 of 7.2 m3/s), water no face counts;
    // held to the water the faces bring, the levels had to give it back and
    // settled 7 to 9 % below the bed slope. With the zero-gradient outflow
    // that inflow is 0.07 % and they settle at 96 to 97 % of it, keeping
    // their water. 12 keeps the by-area outflow, with which it settles the
    // example channel: on a channel of 40 columns it kept 9 mm across and
    // ended 7 % above the bed slope with the zero-gradient one. A group made
    // here from a generated grid has no grid file whose reading would apply
    // the choice.
    const bool byAreaOutflow = F17 > 1e-8 && F36 == 12;
    group.zeroGradient = F263[g] >= 0 ? F263[g] : (type == 0 && !byAreaOutflow ? 1 : 0);
    if (F237[g] > 0 && group.discharge < 1e-20) group.discharge = 1000.0 * F237[g];
    group.surfno = 0;
    group.reserved2 = 0.0;
    if (!rule.pointsOnlyAtStart || Iter < 1) takeEdgePoints(g, i0, rule.wetOnly, edge);
    setDischargeAreas(g);
}

// Block 1's edge lines and segments must lie inside the structured arrays.
bool blockOneFits() {
    if (NoBlocks < 1 || !xval || !yval || !zval) return false;
    const GridBlock& b = Blocks[1];
    return b.ifirst >= 1 && b.ilast <= G1 + 1 && b.jfirst >= 1 && b.jlast <= G1_2 + 1 && b.ifirst <= b.ilast;
}

}  // namespace

void setAutoDischargeGroups() {
    const std::optional<AutoGroupRule> inflow = inflowRule(F314);
    const std::optional<AutoGroupRule> outflow = outflowRule(F314_2);
    if (!inflow && !outflow) return;
    if (!blockOneFits()) {
        zlog("Warning: the discharge groups of F 314 need block 1 of the grid; groups left unchanged\n");
        return;
    }
    requireDischargeGroupLists();
    if (inflow) makeAutoGroup(1, 1, *inflow, Blocks[1].ifirst - 1, "west");
    if (outflow) makeAutoGroup(2, 0, *outflow, Blocks[1].ilast, "east");
}

void reportDischargeGroups() {
    for (int g = 1; g < DischargeGroupCount; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (!(group.discharge > 1e-20)) continue;
        zlog("In ReadUnstructure:\n");
        zlog("Group %d, surfaces %d, xyno %d, discharge %lf l/s%s\n", g, group.surfno, group.xyno, group.discharge,
             group.zeroGradient == 0 ? " Dirichlet boundary condition" : " zero gradient boundary condition");
    }
}
