#include "engine/state/surface_state.h"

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

void resetSurfaceState() {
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
