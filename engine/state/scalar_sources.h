#pragma once
// Scalar sources: ten records (0..9), each releasing `amount` of one scalar
// transport equation into up to 100 cells, spread over them in proportion to
// the areas of their top faces. The grid and restart files keep them; the
// monitoring output takes the first cell of a record as a monitoring cell.

constexpr int ScalarSourceCount = 10;
constexpr int MaxScalarSourceCells = 100;

struct ScalarSource {
    int scalar;                        // the scalar equation fed: equation number minus 8
    int count;                         // cells in use, 0..MaxScalarSourceCells
    double amount;
    int cell[MaxScalarSourceCells];
};

extern ScalarSource ScalarSources[ScalarSourceCount];

// Every record back to zero.
void clearScalarSources();
