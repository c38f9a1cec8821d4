// Local lowering of the bed during the water-flow iteration: the bed cell
// whose k equation converges worst gets at least a clearance of water above
// its bottom corners.
#include <algorithm>
#include <cstdio>

#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// The bed cell of FirstCell..LastCell with the largest positive residual of
// the k equation (the first of equal ones); 0 when none is positive.
int worstBedCell(double& largest) {
    int worst = 0;
    largest = 0.0;
    const int first = std::max(FirstCell, 1), last = std::min(LastCell, NoCells);
    for (int c = first; c <= last; ++c)
        if (Ccellb[c] == 0 && Ck_res[c] > largest) {
            largest = Ck_res[c];
            worst = c;
        }
    return worst;
}

// Lowers point p to the surface level of grid point (i, j) minus the
// clearance. Grid points beyond the structured arrays (the outer corners of
// a neighbour across the first or last grid line) have no surface level and
// are skipped.
void lowerTo(int p, int i, int j, double clearance) {
    if (p <= 0 || p > NoPoints || i < 0 || j < 0 || i > G1 + 1 || j > G1_2 + 1) return;
    const double limit = zval[i][j][znumber] - clearance;
    if (limit < PointZ[p]) PointZ[p] = limit;
}

}  // namespace

void ModifyGrid() {
    if (!Bkooi || !Ck_res) return;
    if (!Ccellb || !Cbedcell || !Bkooj || !Cpoint1 || !Cpoint2 || !Cpoint3 || !Cpoint4 || !PointZ || !zval) return;
    double largest = 0.0;
    const int m = worstBedCell(largest);
    if (m == 0) return;
    const int b = Cbedcell[m];
    if (b <= 0 || b >= bedColumnCapacity()) return;
    const int i = Bkooi[b], j = Bkooj[b];
    const double c = F395_3;

    lowerTo(Cpoint1[m], i - 1, j - 1, c);
    lowerTo(Cpoint2[m], i, j - 1, c);
    lowerTo(Cpoint3[m], i, j, c);
    lowerTo(Cpoint4[m], i - 1, j, c);
    if (F395 > 1) {
        if (const int e = Ccelle[m]; e > 0) {
            lowerTo(Cpoint2[e], i + 1, j - 1, c);
            lowerTo(Cpoint3[e], i + 1, j, c);
        }
        if (const int w = Ccellw[m]; w > 0) {
            lowerTo(Cpoint1[w], i - 2, j - 1, c);
            lowerTo(Cpoint4[w], i - 2, j, c);
        }
        if (const int s = Ccells[m]; s > 0) {
            lowerTo(Cpoint1[s], i - 1, j - 2, c);
            lowerTo(Cpoint2[s], i, j - 2, c);
        }
        if (const int n = Ccelln[m]; n > 0) {
            lowerTo(Cpoint3[n], i, j + 1, c);
            lowerTo(Cpoint4[n], i - 1, j + 1, c);
        }
    }

    // The metrics of the lowered cells: without clearing the done flag
    // `metric` would keep the volumes of the grid before the lowering.
    MetricDone = 0;
    metric();

    if (F1 == 'D') zlog("ModifyGrid algorithm: %d cells, maxresidualcell = %lf\n", m, largest);
}
