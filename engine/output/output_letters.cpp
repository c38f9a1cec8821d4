/*
 * Turns an output letter and a place (cell, bed column, layer, size) into one number, and supplies
 * the Tecplot names and values for such letters. The checked reads at the top give 0 for a null
 * array or an index out of range, so an array the case lacks reads as zeros. letterQuantity serves
 * cell and bed letters, walking the Ccellt and Ccellb links where it needs the column;
 * gridPointQuantity serves letters defined at a grid point i, j. The Tecplot functions share the
 * global PlotLayer: tecplotPlanValue sets it, while tecplotCellValue and tecplot3DName read it, so
 * the order of calls affects their results.
 */
#include "engine/output/output_letters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/state/bed_arrays.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"

// ---- Checked reads ----------------------------------------------------------

bool isCell(int c) { return c >= 1 && c <= NoCells && c < MaxCeller; }
// Bed columns count from 1; index 0 stands for "no bed column" and makes the bed reads below
// return 0.
bool isBedColumn(int b) { return b >= 1 && b < bedColumnCapacity(); }
// Points run one step past G1 and G1_2, so the outer ring of the grid arrays is readable too.
bool isGridPoint(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

// Accepts k from 0 to znumber + 1. Index 0 is no height: lowestCell reads a cell number from it.
double levelAt(int i, int j, int k) {
    return zval && isGridPoint(i, j) && k >= 0 && k <= znumber + 1 ? zval[i][j][k] : 0.0;
}

// The cell number is stored as a double in level slot 0 of zval, hence the cast. A value that is
// no valid cell becomes 0, which later reads treat as "no cell".
int lowestCell(int i, int j) {
    const int c = static_cast<int>(levelAt(i, j, 0));
    return isCell(c) ? c : 0;
}

namespace {

// Every walk along a column stops after this many steps, so that broken
// links never make a writer loop.
int walkLimit() { return std::max(NoCells, 0); }

// 0 marks the end of a column for every walk here, whether the link is missing or points outside
// the cells. The argument itself indexes the link array unchecked, so callers must pass a valid
// cell; the same holds for below.
int above(int c) { return Ccellt && isCell(Ccellt[c]) ? Ccellt[c] : 0; }
int below(int c) { return Ccellb && isCell(Ccellb[c]) ? Ccellb[c] : 0; }

}  // namespace

// Climbs level - 1 links from the lowest cell and stays on the top cell when the column is
// shorter: level 5 in a three-cell column gives the third cell. Level 1 or less gives the lowest
// cell itself.
int cellAtLevel(int lowest, int level) {
    if (!isCell(lowest)) return 0;
    int c = lowest;
    for (int count = 1; count < level && count <= walkLimit(); ++count) {
        const int next = above(c);
        if (next == 0) break;
        c = next;
    }
    return c;
}

namespace {

// Needs a cell already checked with isCell, because the first step reads its link directly; topOf
// has the same precondition.
int bottomOf(int c) {
    for (int steps = 0; steps < walkLimit(); ++steps) {
        const int next = below(c);
        if (next == 0) break;
        c = next;
    }
    return c;
}

int topOf(int c) {
    for (int steps = 0; steps < walkLimit(); ++steps) {
        const int next = above(c);
        if (next == 0) break;
        c = next;
    }
    return c;
}

// Calls visit(c) for every cell from `from` up to the top of its column.
template <class Visit>
void upFrom(int from, Visit visit) {
    int c = from;
    // The test for 0 comes before the visit, so starting from cell 0 visits nothing.
    for (int steps = 0; c != 0 && steps <= walkLimit(); ++steps) {
        visit(c);
        c = above(c);
    }
}

template <class Visit>
void wholeColumn(int e, Visit visit) {
    // Any cell of the column will do as the starting point: the walk first goes down to the
    // bottom, then visits upward.
    if (isCell(e)) upFrom(bottomOf(e), visit);
}

double cellValue(const double* a, int c) { return a && isCell(c) ? a[c] : 0.0; }
double bedValue(const double* a, int b) { return a && isBedColumn(b) ? a[b] : 0.0; }
// Row 0 is allowed beside the sizes 1 to F79_2, since it holds a total or a thickness: Cconc row 0
// divides the size rows below, and BSedDistrib entry 0 is the layer thickness.
bool isSizeRow(int s) { return s >= 0 && s <= F79_2; }
// Layer F134 itself is readable, so a layer array needs F134 + 1 rows.
bool isLayer(int k) { return k >= 0 && k <= F134; }
double sizeCellValue(double* const* a, int s, int c) { return a && isSizeRow(s) && isCell(c) ? a[s][c] : 0.0; }
double sizeBedValue(double* const* a, int s, int b) { return a && isSizeRow(s) && isBedColumn(b) ? a[s][b] : 0.0; }
double layerBedValue(double* const* a, int k, int b) { return a && isLayer(k) && isBedColumn(b) ? a[k][b] : 0.0; }
// BSedDistrib[k][entry][b], entry 0 the thickness, 1..n the size fractions.
double layerEntry(int k, int entry, int b) {
    return BSedDistrib && isLayer(k) && isSizeRow(entry) && isBedColumn(b) ? BSedDistrib[k][entry][b] : 0.0;
}
double quality(int row, int c) { return Ccomp && row >= 0 && row < F50 && isCell(c) ? Ccomp[row][c] : 0.0; }
constexpr int StressRows = 13;
double stress(int row, int c) { return Cstress && row >= 0 && row < StressRows && isCell(c) ? Cstress[row][c] : 0.0; }

int bedColumnCell(int b) { return Bcell && isBedColumn(b) && isCell(Bcell[b]) ? Bcell[b] : 0; }

double speed(int c) { return std::sqrt(cellValue(Cxvel, c) * cellValue(Cxvel, c) + cellValue(Cyvel, c) * cellValue(Cyvel, c)); }

// Plane p of the plan arrays at the grid point of bed column B.
double planeAtBedColumn(int plane, int b) {
    if (!Bkooi || !Bkooj || !isBedColumn(b)) return 0.0;
    return planeAt(plane, Bkooi[b], Bkooj[b]);
}

// Cosines a hair outside -1..1 from rounding still give the angle.
double clampedUnit(double x) { return std::clamp(x, -1.0, 1.0); }

struct ColumnSums {
    int cells = 0;
    double speeds = 0;     // sum of the horizontal speeds
    double depth = 0;      // sum of 2 Ckdist
    double weighted = 0;   // sum of speed x Ckdist
    // Sum of Ckdist, half of depth; it is the divisor that turns weighted into a depth-averaged
    // speed.
    double halfHeights = 0;
};

// Two cells with speeds 1 and 2 and Ckdist 0.5 and 0.25 give speeds 3, depth 1.5, weighted 1.0 and
// halfHeights 0.75. Letter D then shows 1.0 / 0.75 = 1.33, whereas the plain mean speed in A and F
// is 1.5.
ColumnSums columnSums(int e) {
    ColumnSums s;
    wholeColumn(e, [&](int c) {
        const double u = speed(c), half = cellValue(Ckdist, c);
        ++s.cells;
        s.speeds += u;
        s.depth += 2.0 * half;
        s.weighted += u * half;
        s.halfHeights += half;
    });
    return s;
}

double secondaryCurrentAngle(int e) {
    if (!isCell(e)) return 0.0;
    const int b = bottomOf(e), t = topOf(e);
    const double ub = cellValue(Cxvel, b), vb = cellValue(Cyvel, b);
    const double ut = cellValue(Cxvel, t), vt = cellValue(Cyvel, t);
    // The cross product of the bottom and top velocities over the product of their lengths is the
    // sine of the turn between them. Bottom (1, 0) and top (1, 1) give 0.707, so 45 degrees;
    // counter-clockwise from bottom to top is positive. The 1e-20 makes still water give 0 instead
    // of 0/0.
    const double sine = (ub * vt - ut * vb) / std::sqrt((ub * ub + vb * vb) * (ut * ut + vt * vt) + 1e-20);
    return std::asin(clampedUnit(sine)) * DegreesPerRadian;
}

double bedSlope(int e) {
    if (!isCell(e) || !Csurfb || !FnormZ) return 0.0;
    // The slope belongs to the bottom face of the column, so any cell of it gives the same angle.
    // A vertical normal component of 1 means 0 degrees and 0.5 means 60 degrees.
    const int f = Csurfb[bottomOf(e)];
    if (f < 1 || f > NoSurfaces || f >= MaxFlater) return 0.0;
    return std::acos(clampedUnit(FnormZ[f])) * DegreesPerRadian;
}

// Letter S: one of the "bedangle" values of bed column B, by BedAngleShown;
// 0 where the case has no "bedangle" values.
double bedAngle(int b) {
    if (!BslopeUp || !BslopeDown || !BslopeMin || !BedAngleTan || !isBedColumn(b)) return 0.0;
    switch (BedAngleShown) {
        // Cases 1 and 2 take the reciprocal first, so a stored 2 gives 26.6 degrees. Case 4 treats
        // its value as a tangent, so 2 gives 63.4 degrees, and case 3 passes its value on without
        // conversion.
        case 1: return std::atan(1.0 / bedValue(BslopeUp, b)) * DegreesPerRadian;
        case 2: return std::atan(1.0 / bedValue(BslopeDown, b)) * DegreesPerRadian;
        case 3: return bedValue(BslopeMin, b);
        case 4: return std::atan(bedValue(BedAngleTan, b)) * DegreesPerRadian;
        default: return 0.0;
    }
}

double zQuantity(const LetterPlace& at) {
    const int e = at.cell, b = at.bedColumn;
    switch (at.zCode) {
        case 100: return planeAtBedColumn(6, b);
        case 101: return planeAtBedColumn(7, b);
        // Share of one size in the cell's total concentration, row 0; the 1e-20 keeps a cell
        // without sediment at 0.
        case 102: return sizeCellValue(Cconc, at.size, e) / (sizeCellValue(Cconc, 0, e) + 1e-20);
        case 103: return suspendedPercentileDiameter(e);
        case 104: return bedValue(BmeanFraction, b);
        case 105: {
            // Uses the cell stored for the bed column, not at.cell, and adds the size rows from 1
            // up; row 0 is left out of the sum.
            const int c = bedColumnCell(b);
            double sum = 0;
            for (int s = 1; s <= F79_2; ++s) sum += sizeCellValue(Cconc, s, c);
            return sum;
        }
        case 107: return bedValue(F371Level, b);
        default: return 0.0;
    }
}

// Letter o: the size with the largest fraction in layer index 1, the first
// on ties, 0 when no fraction is above 0.
double dominantSize(int b) {
    int best = 0;
    double largest = 0;
    for (int s = 1; s <= F79_2; ++s) {
        const double f = layerEntry(1, s, b);
        if (f > largest) {
            largest = f;
            best = s;
        }
    }
    return best;
}

}  // namespace

double planeAt(int plane, int i, int j) {
    // With F 236 and F 404 both 0 only planes 0 to 4 count, so letters X and M and the Z codes 100
    // and 101, which read planes 5 to 7, show 0.
    const int planes = (F236 != 0 || F404 != 0) ? 8 : 5;
    return koominHasLayer(plane) && plane < planes && isGridPoint(i, j) ? koominLevel[plane][i][j] : 0.0;
}

// Adds the fractions from size n down to size 1 and compares p with the sum at the middle of each
// size, then interpolates between two neighbouring middles. Arrays f and d are indexed from 1.
// With f = 0.2, 0.5, 0.3 and p = 0.5 the sum is 0.15 at size 3 and 0.55 at size 2; r = 2 x 0.05 /
// 0.8 = 0.125, so the result is 0.125 d[3] + 0.875 d[2].
double percentileDiameter(const double* f, const double* d, int n, double p) {
    if (n < 1) return 0.0;
    double sum = 0;
    int s = n;
    while (s > 0) {
        sum += f[s] / 2;
        if (sum > p || s == 1) break;
        sum += f[s] / 2;
        --s;
    }
    // p within the first half of size n has no neighbour s + 1 to interpolate with; returning here
    // also keeps f[s + 1] and d[s + 1] inside the n sizes.
    if (n == 1 || s == n) return d[n];
    // p beyond the middle of size 1 gives d[1]. Fractions that are all 0 end here as well when p
    // is above 0.
    if (sum < p) return d[1];
    const double r = std::clamp(2 * (sum - p) / (f[s] + f[s + 1] + 1e-20), 0.0, 1.0);
    return r * d[s + 1] + (1 - r) * d[s];
}

double bedPercentileDiameter(int layer, int bedColumn) {
    double f[SizeSlots] = {};
    // The cap keeps the fractions within the fixed local array, however large F 79 value 2 is.
    const int n = std::min(F79_2, MaxSedimentSizes);
    for (int s = 1; s <= n; ++s) f[s] = layerEntry(layer, s, bedColumn);
    return percentileDiameter(f, S_3, n, F265);
}

double suspendedPercentileDiameter(int cell) {
    double f[SizeSlots] = {};
    const int n = std::min(F79_2, MaxSedimentSizes);
    // Dividing by the total in row 0 turns concentrations into the fractions percentileDiameter
    // expects.
    const double total = sizeCellValue(Cconc, 0, cell) + 1e-20;
    for (int s = 1; s <= n; ++s) f[s] = sizeCellValue(Cconc, s, cell) / total;
    return percentileDiameter(f, S_3, n, F265);
}

double temperatureGradient(int cell) {
    // The weights below fit only grids with 12 or 20 levels; other grids show 0.
    if (!isCell(cell) || (znumber != 12 && znumber != 20)) return 0.0;
    // T[0] the top cell, T[m] the m-th cell below it; 0 below the bottom.
    double T[8] = {};
    int c = topOf(cell);
    for (int m = 0; m < 8 && c != 0; ++m) {
        T[m] = quality(0, c);
        c = below(c);
    }
    // Each set of weights adds up to 0, so a uniform temperature gives 0. A rise of one degree per
    // cell downward gives 1.5 with 12 levels and 3.0 with 20, so a positive value means warmer
    // water below.
    if (znumber == 12) return -0.222 * T[0] - 0.639 * T[1] + 0.444 * T[2] + 0.417 * T[3];
    return -0.1667 * T[1] - 0.5 * T[2] - 0.3333 * T[3] + 0.4167 * T[4] + 0.0833 * T[5] + 0.4167 * T[6] +
           0.0833 * T[7];
}

// Each letter reads only the parts of the place it needs; a cell or bed column left at 0 makes its
// reads 0 rather than failing.
double letterQuantity(char letter, const LetterPlace& at) {
    const int e = at.cell, b = at.bedColumn, k = at.layer;
    switch (letter) {
        case 'A': {
            const ColumnSums s = columnSums(e);
            // Mean speed times depth times 1e6. A mean speed of 1.5 over a depth of 1.5 gives
            // 2.25e6.
            return 1e6 * s.speeds / (s.cells + 1e-20) * s.depth;
        }
        case 'B': return bedSlope(e);
        case 'C': return secondaryCurrentAngle(e);
        case 'D': {
            const ColumnSums s = columnSums(e);
            return s.weighted / (s.halfHeights + 1e-20);
        }
        case 'E': return cellValue(Ceps_res, e);
        case 'F': {
            const ColumnSums s = columnSums(e);
            return s.speeds / (s.cells * std::sqrt(9.81 * s.depth) + 1e-20);
        }
        case 'G': return bedValue(GroundwaterLevel, b);
        case 'H': return std::hypot(cellValue(Cu_res, e), cellValue(Cv_res, e));
        case 'I': return cellValue(CnutV, e);
        case 'J': {
            double largest = cellValue(Ckinen, e);
            // Looks only from the given cell upward, as letters h and i do. Callers that want the
            // whole column must pass its lowest cell: from the third of five cells, letter i
            // counts 3.
            if (isCell(e)) upFrom(e, [&](int c) { largest = std::max(largest, cellValue(Ckinen, c)); });
            return largest;
        }
        case 'K': return cellValue(Ck_res, e);
        case 'L': return layerEntry(k, 0, b);
        case 'N': return layerBedValue(Bsolidfraction, k, b);
        case 'O': return sizeBedValue(Bconc, at.size, b);
        case 'P': return cellValue(Cporosity, e);
        case 'Q': return bedValue(Bdefect, b);
        case 'R': return cellValue(Cpres_res, e);
        case 'S': return bedAngle(b);
        case 'T': return stress(StressShown, e);
        case 'U': return bedValue(Bedmove, b);
        case 'V':
        case 'u': return speed(e);
        case 'W': return cellValue(Cw_res, e);
        case 'X': return planeAtBedColumn(5, b);
        case 'Y': return std::fabs(bedValue(BedTwist, b));
        case 'Z': return zQuantity(at);
        case 'a': return bedPercentileDiameter(k, b);
        case 'b': return bedValue(BbedformHeight, b);
        case 'c': return sizeCellValue(Cconc, at.size, e);
        case 'd': return cellValue(CnutH, e);
        case 'e': return cellValue(Cepsilon, e);
        case 'f': return layerEntry(k, at.size, b);
        case 'h': {
            double depth = 0;
            if (isCell(e)) upFrom(e, [&](int c) { depth += 2.0 * cellValue(Ckdist, c); });
            return bedValue(Broughness, b) / (depth + 1e-20);
        }
        case 'i': {
            int count = 0;
            if (isCell(e)) upFrom(e, [&](int) { ++count; });
            return count;
        }
        case 'j': return layerBedValue(Bcohesion, k, b);
        case 'k': return cellValue(Ckinen, e);
        case 'l': {
            double thickness = 0;
            // Adds layers 0 to F134 - 1; layer F134 is readable but not part of this thickness.
            for (int m = 0; m <= F134 - 1; ++m) thickness += layerEntry(m, 0, b);
            return thickness;
        }
        // Takes the cell from the bed column, so at.cell may stay unset for this letter.
        case 'm': return 300.0 * cellValue(Ckinen, bedColumnCell(b));
        case 'o': return dominantSize(b);
        case 'p': return cellValue(Pres, e);
        case 'q': return quality(at.qualityRow, e);
        case 'r': {
            const double bed = bedValue(Broughness, b);
            // Cell roughness replaces the bed value only if the caller asked for it and the bed
            // value is practically 0.
            return at.roughnessFallback && bed < 1e-15 ? cellValue(Croughness, e) : bed;
        }
        case 'w': return cellValue(Czvel, e);
        case 'x': return temperatureGradient(e);
        // M, g, n, letters without a quantity, and the grid-point letters
        // y, z, v, s and t, which the writers read with gridPointQuantity.
        default: return 0.0;
    }
}

bool isGridPointLetter(char letter) {
    switch (letter) {
        // X is served both ways: here at a given grid point, and in letterQuantity at the grid
        // point of the bed column.
        case 'y': case 'z': case 'v': case 's': case 't': case 'M': case 'X': return true;
        default: return false;
    }
}

double gridPointQuantity(char letter, int i, int j) {
    switch (letter) {
        // Level 1 is the bed and level znumber the water surface, so depth is their difference:
        // 12.5 over a bed at 10.0 gives 2.5.
        case 'y': return levelAt(i, j, znumber) - levelAt(i, j, 1);
        case 'z': return levelAt(i, j, 1);
        case 'v': return levelAt(i, j, znumber);
        case 's': return planeAt(1, i, j);
        case 't': return levelAt(i, j, 1) - planeAt(3, i, j);
        case 'M': return planeAt(6, i, j);
        case 'X': return planeAt(5, i, j);
        default: return 0.0;
    }
}

// ---- Tecplot names ------------------------------------------------------------

namespace {

// Names without arguments take this overload and are copied unchanged, so they never pass through
// snprintf as a format.
std::string formatted(const char* text) { return text; }

template <class... Args>
std::string formatted(const char* fmt, Args... args) {
    char name[128];
    // snprintf cuts a name at 127 characters instead of running past the buffer.
    std::snprintf(name, sizeof name, fmt, args...);
    return name;
}

// F 265 is a fraction and the names show a percentage: 0.5 gives "D50".
int percentileNumber() { return static_cast<int>(F265 * 100); }

// The names both Tecplot files share; nullptr-like empty result for the
// letters whose names differ.
std::string sharedTecplotName(const OutputVariable& item) {
    const int lv = item.level, sz = item.size;
    switch (item.letter) {
        case 'A': return formatted(",\"Reynolds number\"");
        case 'B': return formatted(",\"Bed slope \"");
        case 'C': return formatted(",\"Secondary current angle \"");
        case 'D': return formatted(",\"Depth-averaged velocity\"");
        case 'E': return formatted(",\"Residual epsilon %d \"", lv);
        case 'F': return formatted(",\"Froude number\"");
        case 'H': return formatted(",\"Residual horizontal velocity %d \"", lv);
        case 'K': return formatted(",\"Residual k %d \"", lv);
        case 'O': return formatted(",\"Potential bed concentration \"");
        case 'P': return formatted(",\"Porosity %d \"", lv);
        case 'R': return formatted(",\"Residual pressure %d \"", lv);
        case 'V':
        case 'u': return formatted(",\"Horiz. velocity\"");
        case 'W': return formatted(",\"Residual vertical velocity %d \"", lv);
        case 'b': return formatted(",\"Bed form height\"");
        case 'c': return formatted(",\"Sediment conc. lev %d size %d\"", lv, sz);
        case 'd': return formatted(",\"Eddy-viscosity-horiz %d \"", lv);
        case 'e': return formatted(",\"Epsilon\"");
        case 'h': return formatted(",\"Roughness/Depth\"");
        case 'k': return formatted(",\"Turbulent k %d \"", lv);
        case 'l': return formatted(",\"Bed sediment thickness\"");
        case 'q': return formatted(",\"Water Quality %d \"", lv);
        case 'r': return formatted(",\"Roughness\"");
        case 's': return formatted(",\"Bed movement\"");
        case 't': return formatted(",\"Sediment thickness\"");
        case 'v': return formatted(",\"Water level\"");
        case 'w': return formatted(",\"Uz %d \"", lv);
        case 'x': return formatted(",\"Temperature gradient\"");
        case 'y': return formatted(",\"Depth\"");
        case 'z': return formatted(",\"Bed level\"");
        default: return {};
    }
}

// A letter without a name still gets a quoted entry, so the two name functions never return an
// empty string.
const char* const ErrorName = ",\"Error\"";

}  // namespace

std::string tecplotPlanName(const OutputVariable& item) {
    if (std::string name = sharedTecplotName(item); !name.empty()) return name;
    const int lv = item.level, sz = item.size;
    switch (item.letter) {
        case 'I': return formatted(",\"Eddy-viscosity-vert%d \"", lv);
        case 'L': return formatted(",\"Sediment layer %d thickness\"", lv);
        case 'N': return formatted(",\"Bed solid fraction layer %d \"", lv);
        case 'a': return formatted(",\"D%2d level %d\"", percentileNumber(), lv);
        case 'f': return formatted(",\"Bed sediment fraction, size %d, level %d\"", sz, lv);
        case 'i': return formatted(",\"No. cells vertical direction\"");
        case 'm': return formatted(",\"Bed shear\"");
        case 'o': return formatted(",\"Maximum size fraction \"");
        case 'p': return formatted(",\"Pressure %d \"", lv);
        default: return ErrorName;
    }
}

std::string tecplot3DName(const OutputVariable& item) {
    if (std::string name = sharedTecplotName(item); !name.empty()) return name;
    const int lv = item.level, sz = item.size;
    switch (item.letter) {
        case 'I': return formatted(",\"Eddy-viscosity-vert %d \"", lv);
        case 'L': return formatted(",\"Top sediment layer thickness\"");
        // This name depends on PlotLayer, not on the item's level, so PlotLayer must be set before
        // the name is asked for. Its count from 0 is shown from 1.
        case 'a': return formatted(",\"D%2d layer %d\"", percentileNumber(), PlotLayer + 1);
        case 'f': return formatted(",\"Bed sediment fraction, size %d\"", sz);
        case 'g': return formatted(",\"Water_level\"");
        case 'i': return formatted(",\"No_cells vertical direction\"");
        case 'm': return formatted(",\"Bed_shear\"");
        case 'p': return formatted(",\"Pressure_%d \"", lv);
        default: return ErrorName;
    }
}

// ---- Tecplot evaluation -----------------------------------------------------------

double tecplotPlanValue(const OutputVariable& item, int ci, int cj, const GridCorners& corners) {
    const char letter = item.letter;
    switch (letter) {
        case 'y': case 'z': case 'v': case 's': case 't': {
            double sum = 0;
            // These letters live at grid points, so the cell shows the mean of its four corners:
            // 1.0, 1.2, 1.4 and 1.6 give 1.3.
            for (int n = 0; n < 4; ++n) sum += gridPointQuantity(letter, corners.i[n], corners.j[n]);
            return sum / 4;
        }
        default: break;
    }
    // A plan position without a cell gives 0 here, and through it bed column 0, so the letters
    // read 0 there.
    const int b0 = lowestCell(ci, cj);
    const int bed = Cbedcell && isCell(b0) ? Cbedcell[b0] : 0;
    LetterPlace at;
    at.bedColumn = bed;
    at.size = item.size;
    at.zCode = ZVariableSelector;
    at.qualityRow = 0;
    // Both letters need only the bed column; returning here leaves PlotLayer and PlotSize as they
    // were.
    if (letter == 'o' || letter == 'm') return letterQuantity(letter, at);
    if (letter == 'N') {
        PlotLayer = item.level;
        // Letter N uses the level directly as layer index, while the letters below use level - 1:
        // level 2 means layer 2 here but layer 1 for a, f and L.
        at.layer = item.level;
        return letterQuantity(letter, at);
    }
    at.cell = cellAtLevel(b0, item.level);
    // Levels 1 and below all mean layer 0, the first index. PlotLayer keeps this value after the
    // call.
    at.layer = item.level > 1 ? item.level - 1 : 0;
    PlotLayer = at.layer;
    PlotSize = item.size;
    return letterQuantity(letter, at);
}

double tecplotCellValue(const OutputVariable& item, int cell) {
    PlotSize = item.size;
    LetterPlace at;
    at.cell = cell;
    at.bedColumn = Cbedcell && isCell(cell) ? Cbedcell[cell] : 0;
    // The layer comes from whatever last set PlotLayer, not from item.level, so a caller wanting a
    // certain layer must set it first.
    at.layer = PlotLayer;
    at.size = item.size;
    at.zCode = ZVariableSelector;
    at.qualityRow = 0;
    return letterQuantity(item.letter, at);
}
