/*
 * Turns a two-block box grid into a soil test bed and lends the engine the slide arrays. The soil
 * block is marked before the metrics and the column numbering run, and the arrays are sized from
 * the counts these leave. The engine's global pointers then refer to memory owned by the object,
 * so it must outlive every use of them, and a newer box takes them over.
 */
#include "tests/support/soil_box.h"

#include <stdexcept>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"

namespace {

BoxGridShape boxShape(const SoilBoxShape& s) {
    BoxGridShape b;
    b.blocks = {BoxBlockShape{1, 1}, BoxBlockShape{s.ni, s.nj}};
    b.cellsPerColumn = s.nk;
    b.dx = s.dx;
    b.dy = s.dy;
    b.bed = 0.0;
    b.water = s.thickness;
    // Bed and top tilt alike, so the soil keeps the same thickness everywhere.
    b.bedSlopeX = b.waterSlopeX = s.slopeX;
    b.bedSlopeY = b.waterSlopeY = s.slopeY;
    return b;
}

}  // namespace

SoilBox::SoilBox(const SoilBoxShape& shape) : grid_(boxShape(shape)) {
    Blocks[2].soilBlock = 1;
    if (metric() != 0) throw std::runtime_error("the metrics of the soil box failed");
    NoBedCells = 0;
    BedMake();
    // Bed columns count from 1, so the highest number still fits, with one entry to spare.
    const std::size_t columns = static_cast<std::size_t>(NoBedCells) + 2, cells = static_cast<std::size_t>(MaxCeller);
    thixo_.assign(columns, 0.0);
    thixoMin_.assign(columns, 0.0);
    depth_.assign(columns, 0.0);
    ratio_.assign(cells, 0.0);
    state_.assign(cells, 0);
    // From here on these vectors must not be resized, or the engine pointers would dangle.
    Bthixo = thixo_.data();
    BthixoMin = thixoMin_.data();
    FailureDepth = depth_.data();
    CslideRatio = ratio_.data();
    CslideState = state_.data();
    const int ni = G1 + 2, nj = G1_2 + 2;
    // One block of numbers holds all eight layers, and two pointer tables allow
    // koominLevel[l][i][j]. With ni = 10, row 2 of layer 3 is rows_[32] and starts at planes_[32 *
    // nj].
    planes_.assign(static_cast<std::size_t>(8) * ni * nj, 0.0);
    rows_.resize(static_cast<std::size_t>(8) * ni);
    layers_.resize(8);
    for (int l = 0; l < 8; ++l) {
        for (int i = 0; i < ni; ++i) rows_[l * ni + i] = &planes_[(static_cast<std::size_t>(l) * ni + i) * nj];
        layers_[l] = &rows_[l * ni];
    }
    koominLevel = layers_.data();
    koominLevelLayers = 8;
    // Only layer 3 gets a level; the other seven stay zero.
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < nj; ++j) koominLevel[3][i][j] = shape.nonErodible;
}

int SoilBox::column(int i, int j) const {
    const GridBlock& b = Blocks[2];
    // Block position (1, 1) maps to grid column (ifirst, jfirst).
    return pointbed[b.ifirst + i - 1][b.jfirst + j - 1];
}

double SoilBox::top(int b) const {
    // Climbs from the bottom cell through Ccellt until there is no positive cell number above.
    int c = Bcell[b];
    while (Ccellt[c] > 0) c = Ccellt[c];
    return Cz[c] + Ckdist[c];
}

int SoilBox::firstColumn() const { return Blocks[2].firstbedcell; }
int SoilBox::lastColumn() const { return Blocks[2].lastbedcell; }
