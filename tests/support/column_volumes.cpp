/*
 * Adds up Cvol over the columns of the blocks with auxKind 0 and compares each sum with a volume
 * worked out from corner points alone. It reads the global grid arrays and assigns to none of
 * them. The walk ends at the first mismatch, which comes back as text.
 */
#include "tests/support/column_volumes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/grid/unstructured_grid.h"
#include "engine/state/blocks.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"

namespace {

int topCellFrom(int bottom) {
    int top = bottom;
    // A link that is zero, negative or above NoCells ends the climb, and n caps it at NoCells
    // steps so that a loop in the links cannot hang the test.
    for (int n = 0; Ccellt[top] > 0 && Ccellt[top] <= NoCells && n < NoCells; ++n) top = Ccellt[top];
    return top;
}

}  // namespace

double columnVolumeFromCorners(int i, int j) {
    const int bottom = columnBottomCell(i, j);
    if (bottom <= 0 || bottom > NoCells) return 0.0;
    const int top = topCellFrom(bottom);
    double height = 0.0;
    for (int corner = 1; corner <= 4; ++corner)
        height += PointZ[cellCornerTable(corner + 4)[top]] - PointZ[cellCornerTable(corner)[bottom]];
    const int p1 = Cpoint1[bottom], p2 = Cpoint2[bottom], p3 = Cpoint3[bottom], p4 = Cpoint4[bottom];
    // Corners (0,0), (2,0), (2,3), (0,3) give 0.5 * (2*3 - 3*(-2)) = 6; the opposite turning order
    // gives -6.
    const double area = 0.5 * ((PointX[p3] - PointX[p1]) * (PointY[p4] - PointY[p2]) -
                               (PointY[p3] - PointY[p1]) * (PointX[p4] - PointX[p2]));
    return area * height / 4.0;
}

std::string checkColumnVolumes(double relative) {
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind != 0) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                if (columnBottomCell(i, j) == 0) continue;
                double sum = 0.0;
                forEachCellOfColumn(i, j, [&](int c) { sum += Cvol[c]; });
                const double expected = columnVolumeFromCorners(i, j);
                // With the default, an expected 0.01 m3 still allows 1e-9 m3 of difference. A NaN
                // fails this comparison and is therefore reported.
                if (std::fabs(sum - expected) <= relative * std::max(std::fabs(expected), 1.0)) continue;
                char text[200];
                std::snprintf(text, sizeof text, "column (%d,%d) of block %d: its cells hold %.12g m3, its corners %.12g m3",
                              i, j, b, sum, expected);
                return text;
            }
    }
    return "";
}
