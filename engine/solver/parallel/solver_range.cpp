// The cell and face ranges of the assembly and the solvers, and the slide
// column nearest to a level.
#include <algorithm>
#include <cmath>

#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/parallel/solver_range.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/sediment.h"

namespace {

void setRange(int firstCell, int lastCell, int firstSurface, int lastSurface) {
    FirstCell = firstCell;
    LastCell = lastCell;
    FirstSurface = firstSurface;
    LastSurface = lastSurface;
    // The parallel loops cut the range with these lengths; a range that
    // changes inside an outer iteration (a regenerated grid, a slide
    // sub-grid) must not leave them cutting the old one.
    if (F206 > 0) {
        OmpCellCount = chunkLength(FirstCell, LastCell, F206);
        OmpSurfaceCount = chunkLength(FirstSurface, LastSurface, F206);
    }
}

bool lastBlockIsSoil() { return NoBlocks >= 1 && NoBlocks <= MaxBlocks && Blocks[NoBlocks].soilBlock > 0; }

// The envelope of the blocks that G 25 selects. Only blocks of the grid count;
// a list that selects none of them leaves no range to compute on, which is an
// input error rather than an empty range whose residuals read as converged.
void selectedBlocksRange() {
    const int listed = std::min(G25, G25Capacity);
    const int blocks = std::min(listed, std::min(NoBlocks, MaxBlocks));
    int firstCell = NoCells, lastCell = 1, firstSurface = NoSurfaces, lastSurface = 1;
    int selected = 0;
    for (int b = 1; b <= blocks; ++b) {
        if (G25_3[b] <= 0) continue;
        const GridBlock& block = Blocks[b];
        ++selected;
        firstCell = std::min(firstCell, block.cellstart);
        lastCell = std::max(lastCell, block.cellend);
        firstSurface = std::min(firstSurface, block.firstsurface);
        lastSurface = std::max(lastSurface, block.lastsurface);
    }
    if (selected == 0)
        fatalError(1,
                   "Error for G 25 in control: none of its %d entries selects a block of the grid (%d blocks); "
                   "give a positive entry for at least one block\n",
                   G25, NoBlocks);
    setRange(firstCell, lastCell, firstSurface, lastSurface);
}

}  // namespace

void setSolverRange() {
    if (F152 != 0) return;
    if (G25 > 0) {
        // The blocks G 25 names are computed, a soil block among them too:
        // that is how the slide flow puts its solve on the soil block.
        selectedBlocksRange();
    } else if ((FlagTSC != 0 || F236 > 0) && lastBlockIsSoil()) {
        // The sediment computation, and the water flow of a run with sand
        // slides, leave the soil block at the end of the table out: it has
        // no face with the water, and its own flow is the slide step's. A
        // table that holds nothing but the soil block leaves the whole grid.
        if (NoBlocks >= 2)
            setRange(1, Blocks[NoBlocks - 1].cellend, 1, Blocks[NoBlocks - 1].lastsurface);
        else
            setRange(1, NoCells, 1, NoSurfaces);
    } else {
        setRange(1, NoCells, 1, NoSurfaces);
    }
}

void setSlideSubgridRange() {
    int soil = 0;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b)
        if (Blocks[b].soilBlock > 0) soil = b;
    if (soil == 0 || FlagTSC == 0) {
        setSolverRange();
        return;
    }
    const GridBlock& block = Blocks[soil];
    setRange(block.cellstart + (F339 != 0 ? block.lastbedcell - block.firstbedcell : 0), block.cellend,
             block.firstsurface, block.lastsurface);
}

int findBedCellNearestLevel(int entry, double level) {
    if (entry < 0 || entry >= SlideTableSize || NoBlocks < 2 || !Bcell || !SlideNo || !Ccellt || !Cz || !Ckdist)
        return 0;
    // A free entry (label 0) names no slide: the columns outside every slide
    // carry 0 as well and must not be taken for it.
    const int label = SlideLabel[entry];
    if (label <= 0) return 0;
    const GridBlock& slide = Blocks[2];
    double best = 1e10;
    int found = 0;
    for (int b = std::max(slide.firstbedcell, 1); b <= slide.lastbedcell && b <= NoBedCells; ++b) {
        if (SlideNo[b] != label) continue;
        int top = Bcell[b];
        if (top < 1 || top > NoCells) continue;  // a dry column has no top
        for (int steps = 0; steps < NoCells && Ccellt[top] > slide.cellstart && Ccellt[top] <= NoCells; ++steps)
            top = Ccellt[top];
        const double distance = std::fabs(level - (Cz[top] + Ckdist[top]));
        if (distance < best) {
            best = distance;
            found = b;
        }
    }
    return found;
}
