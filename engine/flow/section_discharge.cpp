#include "engine/flow/section_discharge.h"

#include <algorithm>
#include <array>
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
// (A level of the multilevel grids, noColumns set, lies in block 1's columns.)
bool waterBlock(const GridBlock& block) {
    return block.auxKind == 0 && block.soilBlock == 0 && block.level == 0 && block.noColumns == 0 &&
           insideArrays(block);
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
        // Its columns cover the region and its ring of one coarse column.
        const int fine = block.ilast - block.ifirst + 1, coarse = F130_2 - F130 + 3;
        if (fine % coarse != 0) return refined;
        refined.block = &block;
        refined.factor = fine / coarse;
        return refined;
    }
    return refined;
}

// The discharge (l/s) through each cross-section of block b, the lines
// between its columns i and i + 1 (ifirst <= i < ilast), index i - ifirst:
// every face between a cell upstream of the line and one downstream of it
// counts, with the cells of the refined block (when block b hosts it) placed
// in the coarse column they lie in. A pair of faces joined across a block
// interface is one interface and counts once.
std::vector<double> sectionDischarges(int b, const Refined& refined) {
    const GridBlock& block = Blocks[b];
    const GridBlock* fine = b == 1 ? refined.block : nullptr;
    // The column of block b each cell lies in; 0 for a cell of no such column.
    std::vector<int> columnOf(static_cast<std::size_t>(NoCells) + 1, 0);
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) forEachCellOfColumn(i, j, [&](int c) { columnOf[c] = i; });
    // The fine columns start with the ring's: `factor` to a coarse column.
    if (fine)
        for (int i = fine->ifirst; i <= fine->ilast; ++i)
            for (int j = fine->jfirst; j <= fine->jlast; ++j)
                forEachCellOfColumn(i, j, [&](int c) { columnOf[c] = F130 - 1 + (i - fine->ifirst) / refined.factor; });
    auto column = [&](int c) { return c >= 1 && c <= NoCells ? columnOf[c] : 0; };
    const int lines = block.ilast - block.ifirst;
    std::vector<double> change(static_cast<std::size_t>(lines) + 1, 0.0);
    // Water flowing from column `from` to column `to` crosses the lines
    // between them.
    auto cross = [&](int from, int to, double flux) {
        if (from == 0 || to == 0 || from == to) return;
        const int low = std::clamp(std::min(from, to), block.ifirst, block.ilast),
                  high = std::clamp(std::max(from, to), block.ifirst, block.ilast);
        const double eastwards = from < to ? flux : -flux;
        change[low - block.ifirst] += eastwards;
        change[high - block.ifirst] -= eastwards;
    };
    // A joined pair's faces carry the same flux between the same two cells
    // once the metrics have filled in the far cell of each: the second face
    // of a pair is left out. A face still without its far cell takes it from
    // its partner.
    std::vector<unsigned char> second(static_cast<std::size_t>(NoSurfaces) + 1, 0);
    std::vector<int> partner(static_cast<std::size_t>(NoSurfaces) + 1, 0);
    const int pairs = SurfacePairs ? std::clamp(NoSurfacePairs, 0, F65_5 - 1) : 0;
    for (int p = 1; p <= pairs; ++p) {
        const int f = SurfacePairs[p][0], g = SurfacePairs[p][1];
        if (!isFace(f) || !isFace(g)) continue;
        second[g] = 1;
        partner[f] = g;
    }
    // A positive face flux runs from Fcell2 to Fcell1.
    for (int f = 1; f <= NoSurfaces; ++f) {
        if (second[f]) continue;
        // The own face of a top cell beside a taller column (F 137): its
        // water crosses by the listed faces of the taller column's cells.
        if (FaceMultiLinked && FaceMultiLinked[f] == 1) continue;
        int c1 = Fcell1[f], c2 = Fcell2[f];
        if (const int g = partner[f]; g && (c1 <= 0 || c2 <= 0)) {
            const int far = Fcell1[g] > 0 ? Fcell1[g] : Fcell2[g];
            (c1 <= 0 ? c1 : c2) = far;
        }
        if (c1 > 0 && c2 > 0) cross(column(c2), column(c1), Fflux[f]);
    }
    std::vector<double> discharge(static_cast<std::size_t>(std::max(lines, 0)));
    double running = 0.0;
    for (int k = 0; k < lines; ++k) discharge[k] = running += change[k];
    return discharge;
}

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

// The faces on the two ends of every block of water: +b on the west faces of
// block b's first column line, -b on the east faces of its last.
std::vector<int> endFaces(const std::vector<int>& blocks) {
    std::vector<int> ends(static_cast<std::size_t>(NoSurfaces) + 1, 0);
    for (const int b : blocks) {
        const GridBlock& block = Blocks[b];
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            forEachCellOfColumn(block.ifirst, j, [&](int c) {
                if (isFace(Csurfw[c])) ends[Csurfw[c]] = b;
            });
            forEachCellOfColumn(block.ilast, j, [&](int c) {
                if (isFace(Csurfe[c])) ends[Csurfe[c]] = -b;
            });
        }
    }
    return ends;
}

}  // namespace

SectionDischarge measureSectionDischarges(bool sedimentRun) {
    SectionDischarge result;
    if ((F17 > 1e-8 && !sedimentRun) || NoCells < 1 || !Fflux || !Csurfe || !Csurfw || !Csurfs || !Csurfn || !Ccellt ||
        !zval || !Fcell1 || !Fcell2 || NoBlocks < 1 || NoBlocks > MaxBlocks)
        return result;
    const Refined refined = refinedBlock();
    std::vector<int> blocks;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (unmappedBlock(Blocks[b], refined)) return result;
        if (waterBlock(Blocks[b])) blocks.push_back(b);
    }
    if (blocks.empty() || blocks.front() != 1) return result;
    for (std::size_t a = 0; a < blocks.size(); ++a)
        for (std::size_t b = a + 1; b < blocks.size(); ++b) {
            const GridBlock& p = Blocks[blocks[a]];
            const GridBlock& q = Blocks[blocks[b]];
            if (p.ifirst <= q.ilast && q.ifirst <= p.ilast && p.jfirst <= q.jlast && q.jfirst <= p.jlast) {
                result.sharing[0] = blocks[a];
                result.sharing[1] = blocks[b];
                return result;
            }
        }
    const std::vector<int> ends = endFaces(blocks);
    // What the groups bring to or take from each end of each block (l/s):
    // [b][0] the west end, [b][1] the east end.
    std::vector<std::array<double, 2>> groupEnds(static_cast<std::size_t>(NoBlocks) + 1, {0.0, 0.0});
    std::vector<unsigned char> groupFace(static_cast<std::size_t>(NoSurfaces) + 1, 0);
    double inflow = 0.0;  // l/s
    for (int g = 1; g < DischargeGroupCount && g < GroupDischargeSlots; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.surfno <= 0 || !group.surf) continue;
        for (int k = 0; k < group.surfno; ++k) {
            const int f = group.surf[k];
            if (!isFace(f) || !ends[f]) return result;  // lateral: sections carry different shares
            groupFace[f] = 1;
        }
        const int end = ends[group.surf[0]];
        groupEnds[std::abs(end)][end > 0 ? 0 : 1] += std::fabs(GroupDischarge[g]);
        if (group.type == 1 && GroupDischarge[g] > 0.0) inflow += GroupDischarge[g];
    }
    if (!(inflow > 0.0)) return result;
    result.inflow = inflow * 1e-3;
    const bool single = blocks.size() == 1;
    for (const int b : blocks) {
        const GridBlock& block = Blocks[b];
        // A block whose sides pass water carries a changing share of it.
        if (!(sideFlux(block) <= 1e-6 * inflow)) continue;
        // What the block's sections should carry: with one block the groups'
        // inflow, else what enters or leaves it through its ends, by the
        // groups there and through the faces joined to other blocks.
        double expected = inflow;
        if (!single) {
            auto endFlux = [&](int i, int end) {
                double sum = 0.0;
                for (int j = block.jfirst; j <= block.jlast; ++j)
                    forEachCellOfColumn(i, j, [&](int c) {
                        const int f = end == 0 ? Csurfw[c] : Csurfe[c];
                        if (isFace(f) && !groupFace[f]) sum += Fflux[f];
                    });
                return groupEnds[b][end] + std::fabs(sum);
            };
            expected = std::max(endFlux(block.ifirst, 0), endFlux(block.ilast, 1));
        }
        ++result.blocks;
        const std::vector<double> sections = sectionDischarges(b, refined);
        for (int i = block.ifirst; i < block.ilast; ++i) {
            const double sum = sections[i - block.ifirst];
            const double error = std::fabs(std::fabs(sum) - expected) / inflow;
            // A section that is not a number differs most of all.
            if (result.section == 0 || !(error <= result.error)) {
                result.block = b;
                result.section = i;
                result.discharge = std::fabs(sum) * 1e-3;
                result.error = error;
                result.expected = expected * 1e-3;
            }
        }
    }
    result.measured = result.section != 0;
    return result;
}
