#pragma once
// The rows of the "timei" time series, 0..MaxTimeiSteps (F 81); made only in
// a transient case (F 17 above 1e-8).

extern double* TimeiTimes;
extern double* TimeiTimeStep;
extern double* TimeiLevel1;
extern double* TimeiLevel2;
extern double** TimeiConc;       // [row][0..19]
extern double** TimeiWind;       // [row][0..2]
extern double* TimeiIrradiance;
extern double* TimeiExtra;
extern double** TimeiDischarge;  // [row][0..9], one per discharge group

// Item tables of the "timei" output requests, [request][item]: two integer
// tables and the item letters. Their use belongs to the monitoring output.
constexpr int TimeoTableRequests = 20;
constexpr int TimeoTableItems = 25;
extern int** TimeoItemTable1;
extern int** TimeoItemTable2;
extern char** TimeoItemLetters;
