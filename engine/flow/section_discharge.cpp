#include "engine/flow/section_discharge.h"

#include <algorithm>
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

bool insideArrays(const GridBlock& block) {
    return block.ifirst >= 1 && block.jfirst >= 1 && block.ilast <= G1 && block.jlast <= G1_2 &&
           block.ilast >= block.ifirst && block.jlast >= block.jfirst;
}

// A block of water of the main grid: its sections carry the river's flow.
bool waterBlock(const GridBlock& block) {
    return block.auxKind == 0 && block.soilBlock == 0 && block.level == 0 && insideArrays(block);
}

// The refined block of F 130: level 2, columns F130..F130_2 of block 1 taken
// out and computed on a grid `factor` times finer, its i in block 1's i.
struct Refined {
    const GridBlock* block = nullptr;
    int factor = 0;
};

// A block of water beside the main grid that no section of it can see:
// the sections are not measured then.
bool unmappedBlock(const GridBlock& block, const Refined& refined) {
    if (block.auxKind != 0 || block.soilBlock != 0 || block.level == 0) return false;
    return &block != refined.block;
}

Refined refinedBlock() {
    Refined refined;
    if (F130 < 1 || F130_2 < F130) return refined;
    for (int b = 2; b <= std::min(NoBlocks, MaxBlocks); ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind != 0 || block.soilBlock != 0 || block.level != 2 || !insideArrays(block)) continue;
        const int fine = block.ilast - block.ifirst + 1, coarse = F130_2 - F130 + 1;
        if (fine % coarse != 0) return refined;
        refined.block = &block;
        refined.factor = fine / coarse;
        return refined;
    }
    return refined;
}

// Sum of the fluxes (l/s) of one face of each cell of column i of a block.
template <typename Face>
double columnFlux(int i, const GridBlock& block, Face face) {
    double sum = 0.0;
    for (int j = block.jfirst; j <= block.jlast; ++j)
        forEachCellOfColumn(i, j, [&](int c) {
            const int f = face(c);
            if (isFace(f)) sum += Fflux[f];
        });
    return sum;
}

double eastLine(int i, const GridBlock& block) { return columnFlux(i, block, [](int c) { return Csurfe[c]; }); }

// Flux through the south faces of the first row and the north faces of the
// last row of a block: a block whose sides pass water carries a share of it.
double sideFlux(const GridBlock& block) {
    double sum = 0.0;
    for (int i = block.ifirst; i <= block.ilast; ++i) {
        forEachCellOfColumn(i, block.jfirst, [&](int c) {
            if (isFace(Csurfs[c])) sum += std::fabs(Fflux[Csurfs[c]]);
        });
        forEachCellOfColumn(i, block.jlast, [&](int c) {
            if (isFace(Csurfn[c])) sum += std::fabs(Fflux[Csurfn[c]]);
        });
    }
    return sum;
}

// Marks the faces on the two ends of every block of water: the west faces of
// its first column line and the east faces of its last.
std::vector<unsigned char> endFaces(const std::vector<const GridBlock*>& blocks) {
    std::vector<unsigned char> ends(static_cast<std::size_t>(NoSurfaces) + 1, 0);
    for (const GridBlock* block : blocks)
        for (int j = block->jfirst; j <= block->jlast; ++j) {
            forEachCellOfColumn(block->ifirst, j, [&](int c) {
                if (isFace(Csurfw[c])) ends[Csurfw[c]] = 1;
            });
            forEachCellOfColumn(block->ilast, j, [&](int c) {
                if (isFace(Csurfe[c])) ends[Csurfe[c]] = 1;
            });
        }
    return ends;
}

}  // namespace

SectionDischarge measureSectionDischarges(bool sedimentRun) {
    SectionDischarge result;
    if ((F17 > 1e-8 && !sedimentRun) || NoCells < 1 || !Fflux || !Csurfe || !Csurfw || !Csurfs || !Csurfn ||
        !Ccellt || !zval || NoBlocks < 1 || NoBlocks > MaxBlocks)
        return result;
    const Refined refined = refinedBlock();
    std::vector<const GridBlock*> blocks;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (unmappedBlock(Blocks[b], refined)) return result;
        if (waterBlock(Blocks[b])) blocks.push_back(&Blocks[b]);
    }
    if (blocks.empty() || blocks.front() != &Blocks[1]) return result;
    const std::vector<unsigned char> ends = endFaces(blocks);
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
    result.inflow = inflow * 1e-3;
    const bool single = blocks.size() == 1;
    for (const GridBlock* block : blocks) {
        // A block whose sides pass water carries a changing share of it.
        if (!(sideFlux(*block) <= 1e-6 * inflow)) continue;
        // What the block's sections should carry: with one block the groups'
        // inflow, else what enters it through its upstream end.
        const double expected =
            single ? inflow : std::fabs(columnFlux(block->ifirst, *block, [](int c) { return Csurfw[c]; }));
        const bool hostsRefined = refined.block && block == &Blocks[1];
        ++result.blocks;
        for (int i = block->ifirst; i < block->ilast; ++i) {
            double sum = eastLine(i, *block);
            // The refined block's faces on the line of column i's east side:
            // the coarse faces beside the region are joined to the fine ones,
            // and are counted on the coarse side only.
            if (hostsRefined && i >= F130 && i <= F130_2)
                sum += eastLine(refined.block->ifirst + refined.factor * (i - F130 + 1) - 1, *refined.block);
            const double discharge = std::fabs(sum) * 1e-3;
            const double error = std::fabs(sum - std::copysign(expected, sum)) / inflow;
            // A section that is not a number differs most of all.
            if (result.section == 0 || !(error <= result.error)) {
                result.block = static_cast<int>(block - Blocks);
                result.section = i;
                result.discharge = discharge;
                result.error = error;
                result.expected = expected * 1e-3;
            }
        }
    }
    result.measured = result.section != 0;
    return result;
}
