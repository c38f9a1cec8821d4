/*
 * Clears the series scalars and, through clearTimeoRequests, the output requests;
 * AlldataTimesCount keeps its value.
 */
#include "engine/state/timei_series.h"

#include <algorithm>

#include "engine/state/timeo_requests.h"

double AlldataTimes[MaxAlldataTimes];
int TimeiTimeStepGiven;

void resetTimeSeriesState() {
    std::fill_n(AlldataTimes, MaxAlldataTimes, 0.0);
    TimeiTimeStepGiven = 0;
    clearTimeoRequests();
}
