/*
 * Gives each corner point a quarter of its bed columns' areas and weights the point's movement
 * with the sum.
 */
#include "tests/support/bed_point_volume.h"

#include "engine/state/control_g.h"
#include "engine/state/structured_grid.h"

double bedPointArea(int i, int j) {
    double area = 0.0;
    // Columns past the last grid line are skipped before pointbed is read.
    for (int ci = i; ci <= i + 1; ++ci)
        for (int cj = j; cj <= j + 1; ++cj)
            if (ci <= G1 + 1 && cj <= G1_2 + 1 && pointbed[ci][cj] > 0) area += 0.25 * ColumnArea[ci][cj];
    return area;
}

double movedBedVolume() {
    double volume = 0.0;
    for (int i = 0; i <= G1; ++i)
        for (int j = 0; j <= G1_2; ++j) volume += koominLevel[1][i][j] * bedPointArea(i, j);
    return volume;
}
