#pragma once
// The sanity check that every computation letter and every regeneration of
// the grid ends through, so that a run whose results no engineer could use
// never ends as finished.
//
// It looks at what a computation leaves: every velocity, pressure, k,
// epsilon and concentration of the cells, every water and bed level of the
// wet grid points and the sediment balance figures must be finite numbers;
// the water levels must lie within the grid's vertical extent (taken from the
// first grid of the run) plus a margin; a regeneration must not empty the grid
// nor dry out more than half of the columns that were wet before it (columns
// it dries are named in "zidido" with their level and bed).
//
// A failure is reported once per run: a line in "zidido" naming what was
// found, where (cell and column, or grid point) and the value, the status
// line "Diverged: ..." and ErrorBreak = 1. The caller stops its computation
// as it does on any error; the run sequence then writes the error-stop files.
// The check only reads the engine state: a sound run is not changed by it.

#include <string>

// The margin (m) above and below the grid's vertical extent that water levels
// may reach: the extent's own height, at least this much.
inline constexpr double LevelMarginMinimum = 10.0;

// Checks the state at the end of a computation (`where`: "letter W", ...).
// True when it is sound, and when no grid exists yet.
bool checkResults(const char* where);

// After letter Q: every cross-section of block 1 must have water above its
// lowest bed point (a section with its level below the whole bed lets no
// water through). Reported as a failed check.
bool checkSectionLevels(const char* where);

// A failure found by a check of a later layer: reported as the checks here
// report theirs; false.
bool failResultCheck(const char* where, const char* what, const char* status);

// A result that is made of numbers but does not hold (the sediment balance
// not closed, a section not carrying the inflow): the line "End check after
// <where>: <what>" in "zidido", the status "Failed result: <status>
// (<where>)" and ErrorBreak = 1. The run's later letters still write their
// files, which then hold the failed result. Every failure is logged; the
// status keeps the first of the run. False.
bool failEndCheck(const char* where, const char* what, const char* status);

// The largest share of the sediment that passed (percent) that the last
// continuity table's Def,PST and GridDef,PST may leave unexplained.
inline constexpr double MaxBalanceDefectPercent = 1.0;

// The same after a regeneration of the grid, which also compares the wet
// columns with those of the previous check.
bool checkRegeneration(const char* where);

// Takes the current grid as the run's reference: its vertical extent and its
// wet columns. Called when a grid has been read or generated; the first check
// of a run without one takes it itself.
void rememberGridForCheck();

// A water-flow driver says that its solution converged; forgetFlowConverged
// starts the next computation without it.
void noteFlowConverged();
void forgetFlowConverged();
bool flowConverged();

// True once a check of this run has failed, and the status line it set.
bool resultCheckFailed();
std::string resultCheckStatus();

// Forgets the reference grid and any failure (a new run).
void resetResultCheck();

// The reference extent of the water levels, lowest and highest (m), and the
// margin; valid once a grid was remembered.
struct LevelRange {
    double low = 0.0;
    double high = 0.0;
    double margin = LevelMarginMinimum;
    bool known = false;
};
LevelRange checkedLevelRange();
