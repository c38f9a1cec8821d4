#pragma once
// Readers of the optional side files of a case, called by the control reader
// after its second pass. A missing file is not an error; a file that cannot
// be read as its format says ends the process with a message in "zidido".

// "cyclic": "%d %lf %lf %lf" per vertical level 1..znumber.
void readCyclicFile();
// "inflow": "D i j v1 v2 v3 v4 v5" per inflow point.
void readInflowFile();
// "inspace": A, then B (constant, per size), T (a time) and C (per size, for
// the last time) data sets.
void readInspaceFile();
