// F 323 2: the water surface of block 1 follows the pressure head of the top
// cells around each point, a tenth of it per call, once both reference
// columns are known to be wet.
#include <chrono>

#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/flow_field.h"
#include "engine/state/run_state.h"
#include "engine/state/surface_state.h"
#include "engine/state/water_flow.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

namespace {


// The second column of the wet check: the second reference column, or the
// middle of the first i-line of block 1.
void secondColumn(int& i, int& j) {
    if (iPres2 > 0) {
        i = iPres2;
        j = jPres2;
        return;
    }
    i = NoBlocks >= 1 ? Blocks[1].ifirst : 0;
    j = NoBlocks >= 1 ? Blocks[1].jlast / 2 : 0;
}

// The mean pressure of the top cells of the columns around point (i, j);
// false when no column with cells meets there.
bool meanTopPressure(int i, int j, double& mean) {
    double sum = 0.0;
    int n = 0;
    for (int c : pointColumns(i, j).c) {
        if (!c) continue;
        sum += Pres[topOf(c)];
        ++n;
    }
    if (n == 0) return false;
    mean = sum / n;
    return true;
}

}  // namespace

void surface3() {
    int i2 = 0, j2 = 0;
    secondColumn(i2, j2);
    if (bottomCell(iPres, jPres) == 0 || bottomCell(i2, j2) == 0) {
        zlog("Error, dry upstream/downstream surface3\n\n");
        fatalExit(-1);
    }
    if (NoBlocks >= 1) {
        const PointRange r = pointRange(Blocks[1]);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) {
                double p = 0.0;
                // The pressure is measured from the datum's: the level the
                // point's head implies is the datum plus that difference.
                // Taken absolutely, the pressure's own (arbitrary) level and
                // the head of every earlier call were added again on each
                // call, and nothing held the surface to the datum.
                if (meanTopPressure(i, j, p))
                    zval[i][j][znumber] += 0.1 * ((p - GlobPresRef) / 9810.0 - (zval[i][j][znumber] - GlobZRef));
            }
    }
    if (!regridAfterSurfaceChange()) return;
    if (F1 == 'P') {
        const double spent = systemSeconds() - SurfaceStartTime;
        zlog("Surface genereation time: %lf seconds at %lf seconds\n", spent, steadySeconds() - OmpTimes[0]);
        SurfaceTimeTotal += spent;
    }
    setRoutineText("End Surface ");
}
