// The lowest allowed water levels along the grid lines through the reference
// columns: where the line carrying more discharge flows supercritically, its
// columns may not fall below the reference bed plus the reference depth times
// a power of the Froude number.
#include <cmath>

#include "engine/state/bed_arrays.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/lowest_levels.h"

namespace {

bool isCellNumber(int c) { return c > 0 && c <= NoCells; }

// The grid keeps the bottom cell's number as a double in layer 0 of zval; 0 is returned for a dry
// column.
int bottomCellOf(int i, int j) {
    const int c = static_cast<int>(zval[i][j][0]);
    return isCellNumber(c) ? c : 0;
}

// Cells without a face on one side hold a number of 0 or less there, which adds nothing to the
// sums.
double faceArea(int f) { return f > 0 ? Farea[f] : 0.0; }
double faceFlux(int f) { return f > 0 ? Fflux[f] : 0.0; }

struct LineSums {
    double area = 0.0, flux = 0.0, width = 0.0;
};

// The first and last wet columns of the stretch through `at` along one index,
// searched only over the grid's columns 1..last.
void wetStretch(int at, int last, bool alongI, int other, int& from, int& to) {
    auto wet = [&](int k) { return alongI ? bottomCellOf(k, other) != 0 : bottomCellOf(other, k) != 0; };
    // hi is the first column beyond the stretch: with last = 10 and column 8 dry, the stretch ends
    // at 7; with none dry it ends at 10.
    int hi = last + 1;
    for (int k = at + 1; k <= last; ++k)
        if (!wet(k)) {
            hi = k;
            break;
        }
    int lo = 1;
    for (int k = at - 1; k >= 1; --k)
        if (!wet(k)) {
            lo = k;
            break;
        }
    from = lo + 1;
    to = hi - 1;
}

// Stores the level without comparing it with the present one, so where the lines of two reference
// columns cross, the later list entry wins.
void raise(int i, int j, double level) {
    const int b = pointbed[i][j];
    if (b > 0 && b <= NoBedCells) F371Level[b] = level;
}

}  // namespace

void referenceCellLevels() {
    if (!zval || !pointbed || !F371Level || !Bkooi || !Bkooj || !Farea || !Fflux) return;
    for (int k = 0; k < MaxReferenceList; ++k) {
        const int b = ReferenceList[k];
        // The first entry below 1 ends the list, while a number beyond the bed cells is merely
        // skipped.
        if (b < 1) break;
        if (b > NoBedCells) continue;
        const int i0 = Bkooi[b], j0 = Bkooj[b];
        if (i0 < 1 || i0 > G1 || j0 < 1 || j0 > G1_2) continue;
        const int reference = bottomCellOf(i0, j0);
        if (reference == 0) continue;

        int iFrom = 0, iTo = 0, jFrom = 0, jTo = 0;
        wetStretch(i0, G1, true, j0, iFrom, iTo);
        wetStretch(j0, G1_2, false, i0, jFrom, jTo);

        LineSums alongI, alongJ;
        for (int i = iFrom; i <= iTo; ++i) {
            int top = 0;
            for (int c = bottomCellOf(i, j0); isCellNumber(c); c = Ccellt[c]) {
                // The mean of two opposite faces gives the section and flux through the cell's
                // middle.
                alongI.area += 0.5 * (faceArea(Csurfs[c]) + faceArea(Csurfn[c]));
                alongI.flux += 0.5 * (faceFlux(Csurfs[c]) + faceFlux(Csurfn[c]));
                top = c;
            }
            // The width counts once per column, taken from its top cell, where the free surface
            // lies.
            if (top) alongI.width += Cjdist[top];
        }
        for (int j = jFrom; j <= jTo; ++j) {
            int top = 0;
            for (int c = bottomCellOf(i0, j); isCellNumber(c); c = Ccellt[c]) {
                alongJ.area += 0.5 * (faceArea(Csurfe[c]) + faceArea(Csurfw[c]));
                alongJ.flux += 0.5 * (faceFlux(Csurfe[c]) + faceFlux(Csurfw[c]));
                top = c;
            }
            if (top) alongJ.width += Cidist[top];
        }

        double depth = 0.0;
        // Ckdist is half the cell height, hence the factor 2 here and the single subtraction from
        // the centre to reach the bed.
        for (int c = reference; isCellNumber(c); c = Ccellt[c]) depth += 2.0 * Ckdist[c];
        const double bed = Cz[reference] - Ckdist[reference];

        const bool useI = 0.001 * std::fabs(alongJ.flux) < 0.001 * std::fabs(alongI.flux);
        const LineSums& line = useI ? alongI : alongJ;
        // Mean velocity over the wave speed of the mean depth, area / width. A discharge of 40
        // through area 10 and width 10 gives 4 / 3.13 = 1.28.
        const double froude = 0.001 * std::fabs(line.flux) / (line.area + 1e-20) /
                              std::sqrt(9.81 * line.area / (line.width + 1e-20));
        // Written as a negation so that a NaN also skips the line.
        if (!(froude > 1.0)) continue;
        // For a Froude number of 1.28 and a depth of 1 the level lies about 1.10 above the
        // reference bed; the same level goes to every column of the stretch.
        const double level = std::pow(froude, 0.4) * depth + bed;
        if (useI)
            for (int i = iFrom; i <= iTo; ++i) raise(i, j0, level);
        else
            for (int j = jFrom; j <= jTo; ++j) raise(i0, j, level);
    }
}
