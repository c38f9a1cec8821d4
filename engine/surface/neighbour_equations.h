#pragma once
// The level equations the surface computation assembles itself for F 36 4,
// 21, 7, 8 and 9: one row per water column at its bottom cell in the equation
// arrays. F 36 4, 7, 8 and 9 solve for the change of each column's level
// (the reference rows fix GlobZRef minus the present top), F 36 21 for the
// level itself from the mean of the column's corner levels.

// The rows of F 36 4 with the reference rows; Cf of every cell is 0 after it.
void assembleNeighbourRows4();
// The rows of F 36 21; Cf of each bottom cell holds its start level. Only the
// bottom cells of the faces of group G 6 value 3 are fixed (at GlobZRef).
void assembleNeighbourRows21();
// The rows of F 36 8 with the reference rows; Cf of the solver range is 0.
void assembleNeighbourRows8();
// The rows of F 36 7 and 9 (with F 36 9 the eight neighbour coefficients
// stay 0) with the reference rows; Cf of the solver range is 0.
void assembleNeighbourRows79();

// The whole branch of F 36 (4, 21, 7, 8 or 9) inside the surface computation:
// assembly, solve, and the levels carried to the grid points. False when the
// job ended on the way.
bool moveLevelsByNeighbourEquations();

// Forgets which outer iteration's solve took the backwater seed of F 343 30.
void resetNeighbourEquationState();
