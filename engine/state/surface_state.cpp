#include "engine/state/surface_state.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/structured_grid.h"

double GlobPresRef = 0.0;
double ZRef2 = 0.0;
double GlobPresRef2 = 0.0;
int ReferenceGroup = -1;
double GlobZRefPrev = 0.0;
double ZRef2Prev = 0.0;
double SurfaceRelaxation = 1.0;
double BackwaterFactor = 1.0;
double BackwaterDrop = -1e20;
double MedianPressure1 = 0.0;
double MedianPressure2 = 0.0;
double PressureResidualLimit = 0.0;
double SurfaceStartTime = 0.0;
double SurfaceTimeTotal = 0.0;
int SurfaceTraceStarted = 0;

double GroupDepthSum = 0.0;
double PreviousSurfaceUpdateTime;

int SurfaceRunsThisCall = 0;
double LastSurfaceMove = 0.0;

namespace {
// The water-surface levels when the algorithm last started, point by point.
std::vector<double> levelsAtLastRun;
}  // namespace

void noteSurfaceAlgorithmRan() {
    ++SurfaceRunsThisCall;
    if (!zval || G1 < 0 || G1_2 < 0) return;
    const size_t n = static_cast<size_t>(G1 + 2) * static_cast<size_t>(G1_2 + 2);
    const bool measured = levelsAtLastRun.size() == n;
    if (!measured) levelsAtLastRun.assign(n, 0.0);
    double move = 0.0;
    size_t k = 0;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j, ++k) {
            const double z = zval[i][j][znumber];
            if (measured && std::isfinite(z)) move = std::max(move, std::fabs(z - levelsAtLastRun[k]));
            levelsAtLastRun[k] = z;
        }
    LastSurfaceMove = measured ? move : 1e30;
}

bool surfaceStillToRun() {
    // K 2 value 2 other than 1 freezes the surface: nothing to wait for.
    if (F36 == 0 || FlagTSC != 0 || K2_2 != 1) return false;
    // A run that spaces the surface computations beyond its outer
    // iterations (F 105 above K 1) keeps the surface where it starts: it has
    // nothing to wait for. The tracking variants move every iteration.
    if (!(F36 >= 11 && F36 <= 19) && F105 > iterGlobalMax) return false;
    return SurfaceRunsThisCall < 2 || !(LastSurfaceMove <= SettledSurfaceMove);
}

void startSurfaceRunCount() {
    SurfaceRunsThisCall = 0;
    LastSurfaceMove = 0.0;
    levelsAtLastRun.clear();
}

void resetSurfaceState() {
    startSurfaceRunCount();
    GlobPresRef = ZRef2 = GlobPresRef2 = 0.0;
    ReferenceGroup = -1;
    GlobZRefPrev = ZRef2Prev = 0.0;
    SurfaceRelaxation = BackwaterFactor = 1.0;
    BackwaterDrop = -1e20;
    MedianPressure1 = MedianPressure2 = 0.0;
    PressureResidualLimit = 0.0;
    SurfaceStartTime = 0.0;
    SurfaceTimeTotal = 0.0;
    // A volume released by the last case's surface would otherwise be
    // carried out of the outflows of the next one (in the same window).
    GroupDepthSum = 0.0;
    PreviousSurfaceUpdateTime = 0.0;
    // The next case's "zidido-t" starts afresh with its heading.
    SurfaceTraceStarted = 0;
}
