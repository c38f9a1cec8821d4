#pragma once
// The scalars of the "timei" time series beside its rows (timei_arrays.h)
// and its output requests (timeo_requests.h). `TimeiCount`, `TimeSeriesOn`
// and `AlldataTimesCount` live with the run counters (run_state.h).

// The A times: moments at which the sediment time loop saves "alldata".
constexpr int MaxAlldataTimes = 100;
extern double AlldataTimes[MaxAlldataTimes];

// 1 when the last row read gave its own time step (J, M, N rows), 0 after an
// H or I row; the sediment time loop then takes its time step from the rows.
extern int TimeiTimeStepGiven;

// The program-start condition of the time series scalars, the A times and the
// output requests (the rows themselves go with the arrays).
void resetTimeSeriesState();
