/*
 * Gives the columns of a one-block box grid new widths by rewriting the global grid arrays in
 * place, so the grid passed in must be the one in memory. The widths are summed into coordinates
 * of point lines, which go both to the plan arrays xval and yval and to the corner points of every
 * cell. After that the metrics, the column areas and the bed areas are computed again, in that
 * order.
 */
#include "tests/support/stretched_grid.h"

#include <stdexcept>

#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// Coordinates of the point lines first-1..last from the widths of the
// columns first..last; the line first-1 stays where it is.
std::vector<double> lineCoordinates(const std::vector<double>& widths, double start, double step, int columns) {
    // Widths 1 and 3 from a start of 10 give 10, 11 and 14: one more line than columns. An empty
    // list takes `step` for each column, which gives back equal spacing.
    std::vector<double> at(columns + 1, start);
    for (int n = 1; n <= columns; ++n) at[n] = at[n - 1] + (widths.empty() ? step : widths.at(n - 1));
    return at;
}

}  // namespace

void stretchBoxColumns(const BoxGrid& grid, const std::vector<double>& widthsI, const std::vector<double>& widthsJ) {
    const BoxGridShape& shape = grid.shape();
    if (shape.blocks.size() != 1) throw std::runtime_error("stretchBoxColumns works on grids of one block");
    const GridBlock& block = Blocks[1];
    const int ni = block.ilast - block.ifirst + 1, nj = block.jlast - block.jfirst + 1;
    // Checked before anything is written, so a list of the wrong length leaves the grid as it was.
    if ((!widthsI.empty() && static_cast<int>(widthsI.size()) != ni) ||
        (!widthsJ.empty() && static_cast<int>(widthsJ.size()) != nj))
        throw std::runtime_error("stretchBoxColumns needs one width per column");
    const std::vector<double> x = lineCoordinates(widthsI, shape.x0, shape.dx, ni);
    const std::vector<double> y = lineCoordinates(widthsJ, shape.y0, shape.dy, nj);
    auto X = [&](int i) { return x[i - (block.ifirst - 1)]; };
    auto Y = [&](int j) { return y[j - (block.jfirst - 1)]; };

    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
            xval[i][j] = X(i);
            yval[i][j] = Y(j);
        }
    // Corners 1..4 of a cell of column (i, j) lie at (i-1, j-1), (i, j-1),
    // (i, j), (i-1, j); 5..8 above them.
    const int di[4] = {-1, 0, 0, -1}, dj[4] = {-1, -1, 0, 0};
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int level = 1; level <= shape.cellsPerColumn; ++level) {
                const int c = grid.cell(i, j, level);
                const int corners[8] = {Cpoint1[c], Cpoint2[c], Cpoint3[c], Cpoint4[c],
                                        Cpoint5[c], Cpoint6[c], Cpoint7[c], Cpoint8[c]};
                // Neighbouring cells share corner points; a shared point is written several times,
                // each time with the same line's coordinate. k % 4 gives the upper corners 5..8
                // the plan position of the lower ones.
                for (int k = 0; k < 8; ++k) {
                    PointX[corners[k]] = X(i + di[k % 4]);
                    PointY[corners[k]] = Y(j + dj[k % 4]);
                }
            }
    MetricDone = 0;  // the points moved: the metrics must be computed anew
    if (metric() != 0) throw std::runtime_error("metric refused the stretched grid");
    computeColumnAreas();
    // Copies from ColumnArea, so it has to follow computeColumnAreas.
    for (int b = 1; b <= NoBedCells; ++b) Barea[b] = ColumnArea[Bkooi[b]][Bkooj[b]];
}
