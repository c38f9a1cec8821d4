/*
 * Gathers the coefficients of a cell range into a dense matrix with the right-hand side as its
 * last column, then eliminates downwards and substitutes back.
 */
#include "tests/support/dense_solve.h"

#include <cmath>
#include <utility>

#include "engine/state/equation_arrays.h"
#include "engine/state/grid_arrays.h"

std::vector<double> solveDense(std::vector<std::vector<double>> a) {
    const int n = static_cast<int>(a.size());
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        // Taking the largest remaining entry keeps the factors f at or below 1 in size and avoids
        // a zero pivot while the matrix is regular.
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        std::swap(a[col], a[pivot]);
        for (int r = col + 1; r < n; ++r) {
            const double f = a[r][col] / a[col][col];
            if (f == 0.0) continue;
            for (int k = col; k <= n; ++k) a[r][k] -= f * a[col][k];
        }
    }
    std::vector<double> x(n, 0.0);
    for (int r = n - 1; r >= 0; --r) {
        double s = a[r][n];
        for (int k = r + 1; k < n; ++k) s -= a[r][k] * x[k];
        x[r] = s / a[r][r];
    }
    return x;
}

std::vector<double> solveFourNeighbourCells(int first, int last) {
    const int n = last - first + 1;
    std::vector<std::vector<double>> rows(n, std::vector<double>(n + 1, 0.0));
    for (int c = first; c <= last; ++c) {
        auto& row = rows[c - first];
        row[c - first] = Cap[c];
        row[n] = Csource[c];
        const int nb[4] = {Ccelle[c], Ccellw[c], Ccelln[c], Ccells[c]};
        const double a[4] = {Cae[c], Caw[c], Can[c], Cas[c]};
        // The equation reads Cap * x = sum of a * x(neighbour) + Csource, so neighbours move to
        // the left side with a minus. An index of 0 or less adds no term.
        for (int k = 0; k < 4; ++k)
            if (nb[k] > 0) row[nb[k] - first] -= a[k];
    }
    return solveDense(rows);
}
