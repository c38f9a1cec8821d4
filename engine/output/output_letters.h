#pragma once
// The output variables of the plot files: the G 24 letters, the quantity each
// letter stands for, and the names under which the Tecplot files declare
// them. The ParaView writers use the same quantities under names of their own
// (paraview.h).
//
// A letter is evaluated at a place: an evaluation cell e, the bed column B of
// that cell, a bed-layer index k and a grain size. Cell letters read e (and
// the column of e, which is reached by following Ccellb down to the bottom
// cell and Ccellt up to the top); bed letters read B; grid-point letters
// (y, z, v, s, t, and for the ParaView files M and X) read the structured
// grid at a grid point.
//
// Every read is checked: a quantity whose array does not exist under the
// case's options (the residuals without F 153 = 1, the groundwater level
// without F 262, ...), or whose cell, bed column, layer, size or grid point is
// out of range, reads as 0. The writers never stop on a missing quantity.
#include <string>

#include "engine/state/control_g.h"

// Angles are converted to degrees with 180/3.1415, the factor the result files
// have always carried (not 180/pi).
inline constexpr double DegreesPerRadian = 57.29746936176985;

// Where a letter is evaluated, and the choices that differ between writers.
struct LetterPlace {
    int cell = 0;       // evaluation cell e; 0: none
    int bedColumn = 0;  // bed column B; 0: none
    int layer = 0;      // bed-layer index k (0 = bottom layer .. F 134)
    int size = 0;       // grain size (1..F79_2; 0 is the row of no size)
    int zCode = 0;      // what Z shows: ZVariableSelector or the item's own code
    int qualityRow = 0; // the Cquality row that q shows
    // r: the bed roughness, or the cell roughness where the bed roughness is
    // below 1e-15. The ParaView plan file's bed-column form has no fall-back.
    bool roughnessFallback = true;
};

// The quantity of `letter` at `at`: 0 for a letter without one (M, g, n, ...)
// and for the grid-point letters y, z, v, s and t, which the writers read with
// gridPointQuantity.
double letterQuantity(char letter, const LetterPlace& at);

// y depth, z bed level, v water level, s bed movement (plane 1), t sediment
// thickness (bed level less plane 3), M slide elevation change (plane 6), X
// averaged bed movement (plane 5) at grid point (i, j).
bool isGridPointLetter(char letter);
double gridPointQuantity(char letter, int i, int j);

// The percentile diameter of a grain mix of `n` sizes (size 1 the coarsest)
// with fractions f[1..n] and diameters d[1..n], at the fraction p (0.5 gives
// D50): fractions are accumulated from the finest size, each size standing at
// the middle of its own fraction, and the diameter is interpolated linearly
// between the two sizes around p.
double percentileDiameter(const double* f, const double* d, int n, double p);
// Letter a: the percentile (F 265) diameter of layer `layer` of bed column B.
double bedPercentileDiameter(int layer, int bedColumn);
// Z 103: the percentile diameter of the suspended sediment in cell e.
double suspendedPercentileDiameter(int cell);
// Letter x: the temperature gradient of the column of cell e (znumber 12 or
// 20; 0 otherwise).
double temperatureGradient(int cell);

// ---- Checked reads shared with the writers ----------------------------------

bool isCell(int c);                    // 1..NoCells
bool isBedColumn(int b);               // 1..(ni+3)(nj+3)-1
bool isGridPoint(int i, int j);        // the structured arrays' i and j range
// zval[i][j][k]; 0 outside the grid.
double levelAt(int i, int j, int k);
// The lowest cell of column (i, j) (zval[i][j][0]); 0 for none.
int lowestCell(int i, int j);
// The cell `level` cells up a column from `lowest` (levels 0 and 1 give
// `lowest`); a column shorter than the level gives its top cell.
int cellAtLevel(int lowest, int level);
// Plane `plane` of the plan arrays at (i, j); 0 where the plane does not exist.
double planeAt(int plane, int i, int j);

// ---- Tecplot names and evaluation ------------------------------------------

// The variable name appended to the VARIABLES line, comma and quotes
// included: ,"Reynolds number". The 3-D form uses PlotLayer for letter a.
std::string tecplotPlanName(const OutputVariable& item);
std::string tecplot3DName(const OutputVariable& item);

// The four grid points whose mean a grid-point letter shows at a plan point.
struct GridCorners {
    int i[4];
    int j[4];
};

// The value of `item` at a plan point of column (ci, cj): the evaluation cell
// is found up the column by the item's level, the bed column is that of the
// column's bottom cell, and the layer and size are stored in PlotLayer and
// PlotSize before the letter is evaluated. Z shows ZVariableSelector's choice.
double tecplotPlanValue(const OutputVariable& item, int ci, int cj, const GridCorners& corners);

// The value of `item` in cell c for the 3-D file's node averages: the bed
// column of c, the layer PlotLayer and the item's size (stored in PlotSize).
double tecplotCellValue(const OutputVariable& item, int cell);
