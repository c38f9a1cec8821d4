#pragma once
// Direct solutions of small linear systems, the reference of the solver tests.
#include <vector>

// Solves the dense system whose rows hold n coefficients and then the
// right-hand side, by Gaussian elimination with partial pivoting.
std::vector<double> solveDense(std::vector<std::vector<double>> rows);

// The direct solution of the current equation on cells first..last when each
// couples only to its four horizontal neighbours inside that range (Cap,
// Cae, Caw, Can, Cas, Csource); entry k is cell first + k.
std::vector<double> solveFourNeighbourCells(int first, int last);
