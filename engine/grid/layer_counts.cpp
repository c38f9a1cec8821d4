#include "engine/grid/layer_counts.h"

#include <algorithm>
#include <cmath>

#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"

void depthLawLevels(const GridBlock& b, NotedPoints& capped) {
    const double spare = znumber - 2;
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) {
            for (int k = 1; k <= znumber; ++k) cellijk[i][j][k] = 0;
            const double d = zval[i][j][znumber] - zval[i][j][1];
            if (d < F94) {
                antlin[i][j] = 1;
                continue;
            }
            if (d < F94_2) {
                antlin[i][j] = 2;
                continue;
            }
            // Where every point is dry there is no depth to scale by.
            const double ratio = CurrentMaxDepth > 0 ? std::max(d, 0.0) / CurrentMaxDepth : 0.0;
            const double levels = 2 + std::trunc(std::pow(ratio, F87) * spare);
            if (levels <= znumber) {
                antlin[i][j] = static_cast<int>(levels);
                continue;
            }
            antlin[i][j] = znumber;
            capped.add(i, j, CurrentMaxDepth);
        }
}

void reportCappedLevels(const NotedPoints& capped) {
    if (capped.count == 0) return;
    zlogTry("Warning: grid point (%d,%d) and %d more are deeper than the depth %lf m that scales the level counts; "
            "they get the %d levels of G 1\n",
            capped.i, capped.j, capped.count - 1, capped.value, znumber);
}
