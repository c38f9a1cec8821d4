#pragma once
// Parameters and record counts of the K, W, P, S, N, M, I, H, L and B data sets.

extern int NoMDataSets;  // M data sets read from "control"
