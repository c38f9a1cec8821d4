#pragma once
// Sediment state per grain size.

// Suspended concentration per size and cell, rows 1..F79_2, and its copy of
// the previous step.
extern double** Cconc;
extern double** Cconc_old;
