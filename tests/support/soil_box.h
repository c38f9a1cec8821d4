#pragma once
// A box grid whose block 2 is a soil block, for the slide tests: block 1 is a
// single water column, block 2 the soil columns (ni x nj, nk cells each,
// `thickness` deep), both tilted by the slopes. The metrics are computed and
// the bed columns numbered; the slide arrays the box allocation leaves out
// (failure levels, slide ratio and state, the eight plan layers) are made here.
#include <vector>

#include "tests/support/box_grid.h"

struct SoilBoxShape {
    int ni = 5, nj = 3, nk = 4;
    double dx = 1.0, dy = 1.0;
    double thickness = 4.0;
    double slopeX = 0.0, slopeY = 0.0;
    double nonErodible = -100.0;  // plan layer 3 at every grid point
};

class SoilBox {
public:
    explicit SoilBox(const SoilBoxShape& shape = {});
    const BoxGrid& grid() const { return grid_; }
    // Bed cell of soil column (i, j), i = 1..ni, j = 1..nj counted in the block.
    int column(int i, int j) const;
    // Top of the soil column of bed cell b (Cz + Ckdist of its top cell).
    double top(int b) const;
    int firstColumn() const;
    int lastColumn() const;
    // Sets the top grid level (the level the driving term reads) at every
    // point line j of the soil block: level(i, j) with i, j point-line numbers
    // counted from 0 at the block's first line.
    template <class F>
    void setSurface(F level);

private:
    BoxGrid grid_;
    std::vector<double> thixo_, thixoMin_, depth_, ratio_;
    std::vector<int> state_;
    std::vector<double> planes_;
    std::vector<double*> rows_;
    std::vector<double**> layers_;
};

#include "engine/state/blocks.h"
#include "engine/state/control_g.h"
#include "engine/state/structured_grid.h"

template <class F>
void SoilBox::setSurface(F level) {
    const GridBlock& b = Blocks[2];
    for (int i = b.ifirst - 1; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j) zval[i][j][znumber] = level(i - b.ifirst + 1, j - b.jfirst + 1);
}
