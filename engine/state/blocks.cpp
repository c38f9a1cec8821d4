/*
 * Storage for the block table and its resets, which build on each other: block defaults, then
 * discharge group defaults, then a full reset across four tables.
 */
#include "engine/state/blocks.h"

#include "engine/state/block_connections.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/scalar_sources.h"

GridBlock Blocks[BlockTableSize];

void setBlockTableDefaults() {
    for (GridBlock& block : Blocks) {
        block = GridBlock{};
        // Set after the record is zeroed, which would clear it.
        block.shown = 1;
    }
    NoBlocks = 0;
}

void setGridTableDefaults() {
    setBlockTableDefaults();
    setDischargeGroupDefaults();
}

void resetGridTables() {
    setBlockTableDefaults();
    resetDischargeGroups();
    clearBlockConnections();
    clearScalarSources();
}
