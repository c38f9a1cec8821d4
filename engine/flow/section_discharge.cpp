#include "engine/flow/section_discharge.h"

#include <cmath>
#include <vector>

#include "engine/flow/pressure_correction.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }

// Block 1 is the only block of water (others are the depth-averaged copy, a
// multigrid level or the soil) and lies inside the structured arrays.
bool mainChannelOnly() {
    if (NoBlocks < 1 || NoBlocks > MaxBlocks) return false;
    const GridBlock& main = Blocks[1];
    if (main.auxKind != 0 || main.level != 0 || main.soilBlock != 0) return false;
    if (main.ifirst < 1 || main.jfirst < 1 || main.ilast > G1 || main.jlast > G1_2 || main.ilast <= main.ifirst)
        return false;
    for (int b = 2; b <= NoBlocks; ++b)
        if (Blocks[b].auxKind == 0 && Blocks[b].soilBlock == 0) return false;
    return true;
}

// Marks the faces on the two ends of block 1: the west faces of its first
// column line and the east faces of its last.
std::vector<unsigned char> endFaces(const GridBlock& main) {
    std::vector<unsigned char> ends(static_cast<std::size_t>(NoSurfaces) + 1, 0);
    for (int j = main.jfirst; j <= main.jlast; ++j) {
        forEachCellOfColumn(main.ifirst, j, [&](int c) {
            if (isFace(Csurfw[c])) ends[Csurfw[c]] = 1;
        });
        forEachCellOfColumn(main.ilast, j, [&](int c) {
            if (isFace(Csurfe[c])) ends[Csurfe[c]] = 1;
        });
    }
    return ends;
}

}  // namespace

SectionDischarge measureSectionDischarges(bool sedimentRun) {
    SectionDischarge result;
    if ((F17 > 1e-8 && !sedimentRun) || NoCells < 1 || !Fflux || !Csurfe || !Csurfw || !Ccellt || !zval || !mainChannelOnly())
        return result;
    const GridBlock& main = Blocks[1];
    const std::vector<unsigned char> ends = endFaces(main);
    double inflow = 0.0;  // l/s
    for (int g = 1; g < DischargeGroupCount && g < GroupDischargeSlots; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.surfno <= 0 || !group.surf) continue;
        for (int k = 0; k < group.surfno; ++k) {
            const int f = group.surf[k];
            if (!isFace(f) || !ends[f]) return result;  // lateral: sections carry different shares
        }
        if (group.type == 1 && GroupDischarge[g] > 0.0) inflow += GroupDischarge[g];
    }
    if (!(inflow > 0.0)) return result;
    result.measured = true;
    result.inflow = inflow * 1e-3;
    for (int i = main.ifirst; i < main.ilast; ++i) {
        double sum = 0.0;
        for (int j = main.jfirst; j <= main.jlast; ++j)
            forEachCellOfColumn(i, j, [&](int c) {
                if (isFace(Csurfe[c])) sum += Fflux[Csurfe[c]];
            });
        const double discharge = std::fabs(sum) * 1e-3;
        const double error = std::fabs(discharge - result.inflow) / result.inflow;
        // A section that is not a number differs most of all.
        if (result.section == 0 || !(error <= result.error)) {
            result.section = i;
            result.discharge = discharge;
            result.error = error;
        }
    }
    if (result.section == 0) result.measured = false;
    return result;
}
