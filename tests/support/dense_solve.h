#pragma once
// Direct solutions of small linear systems, the reference of the solver tests.
#include <vector>

// Solves the dense system whose rows hold n coefficients and then the
// right-hand side, by Gaussian elimination with partial pivoting.
std::vector<double> solveDense(std::vector<std::vector<double>> rows);
