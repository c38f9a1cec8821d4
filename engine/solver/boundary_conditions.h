#pragma once
// Boundary and surface conditions of the equation being assembled: changes to
// the coefficients, or to the face fluxes and cell values that the assembly
// reads, where the plain finite-volume stencil is not wanted. None of them
// solves anything; each is selected by its own control data set and called by
// the flow drivers or the finishing step at a fixed point of an iteration.
//
// Conventions (engine/solver/equation.h): a cell's equation is
// Cap f_P = sum of a_nb f_nb + Csource; a value v is imposed by Cap = 1e20
// (and Csource = 1e20 v). Face fluxes Fflux are mass fluxes in kg/s, counted
// positive in the direction of growing i, j and k (through an east or west
// face towards the east, through a top or bottom face upward). The cells of a
// water column are numbered from the bed upward and linked by Ccellt / Ccellb.

// --- Water-surface condition -----------------------------------------------------

// The condition of F 357 (value 1 the mode m, value 2 the penalty P) on the
// top cells (Ccellt 0) of first..last. With b the cell below a top cell c:
//  -  m = 0, 1, 2, -3: when b > 0, Cap = 1e20 and Cab = 1e20 Ckdist(c) /
//     (2 Ckdist(c) + Ckdist(b)), so that c takes the value interpolated
//     linearly between b and zero at the water surface (Ckdist(c) above c's
//     centre). Mode 1 also sets Csource = 0 in every top cell, mode 2 in
//     every other bed cell (no cell below) of the range, and mode -3 adds the
//     top cell's Csource to that of b.
//  -  m = -2: when b > 0, with r = (Pres(c) / (9810 Ckdist(c)))^4, Cap
//     becomes Cap (1 + P r) and Cab grows by the new Cap P r / 3.
//  -  m >= 3: the top cell and the cells below it, at most m of them and
//     only while the cell below the next one down exists: the k-th from the
//     top (k = 0, 1, ...) gets Cap += P and Cab += P (2k + 1) / (2k + 3), the
//     linear profile to zero at the surface over cells of equal height. The
//     bed cell and the cell directly above it are never changed.
//  -  m = -1 and m <= -4: nothing.
// Cells outside first..last are written by modes -3 and m >= 3 only (the cells
// below a top cell of the range).
void setTopCellCondition(int first, int last);

// The same condition in two parts, for a finishing that runs in chunks: the
// first writes only cells of first..last and may run on every chunk at once;
// the second writes the cells below the top cells (modes -3 and m >= 3) and
// runs once, after every chunk has finished its first part, over the same
// ranges. The two in that order give exactly setTopCellCondition.
void setTopCellCoefficients(int first, int last);
void setTopCellColumns(int first, int last);
// True when the current mode writes cells below the top cells (the second part
// has work to do).
bool topCellConditionReachesBelow();

// --- Cross-section fluxes of block 1 ---------------------------------------------------

// F 360 (value 1 the mode, value 2 the limit c) over the cross-sections of
// block 1 (the columns j = jfirst..jlast of grid line i, each walked up from
// its bottom cell) for i = first..last-1 (mode 3: first+1..last-2):
//  1  S = the sum of the east-face fluxes, d = discharge of group 1 / S: the
//     east-face fluxes are multiplied by c when d > c, by 1/c when d < 1/c.
//  2  per cell, ratio = |F(t) + F(b)| / |F(e) + F(w)|: above c both vertical
//     fluxes are multiplied by max(0.01, c / ratio).
//  5  per cell with that ratio above c: both horizontal fluxes are multiplied
//     by ratio - c + 1 (not where the horizontal fluxes sum to zero).
//  3  E and W the sums of the east and the west-face fluxes: the east fluxes
//     are multiplied by W/E when W/E > c, then the west fluxes by E/W when
//     E/W > c (both ratios from the sums before the change; a zero sum
//     changes nothing).
//  4  cells from the twelfth of their column up: the east-face flux becomes
//     at least 1000 c Farea and Cxvel at least c.
// Other modes change nothing.
void correctCrossSectionFluxes(int first, int last);

// --- Wedge cells -----------------------------------------------------------------------

// The faces of the wedge cells (Ctrekant 1..4, and with F 235 above 8 and
// F 164 at most 19 also 5, 7, 9, 11, 13, 16, 19, 22) of first..last are pulled
// towards a common value t of the fluxes through their open sides, with the
// weight alpha = F 244 value 2: a face moved towards t gets
// F = alpha t + (1 - alpha) F, a face moved away gets F = (1 - alpha) F -
// alpha t. t is taken before any face of the cell changes. Faces that do not
// exist (number 0) are left out.
void adjustSpecialSurfaceFluxes(int first, int last);

// --- Corner columns of block 1 ----------------------------------------------------------

// For every interior column of block 1 whose bottom cell misses two side
// neighbours at a corner (east and south, west and south, east and north,
// west and north, tested in that order), the flux entering through one open
// side and leaving through the other is made equal: with g 0.9 of the mean
// of the two sides' summed fluxes, every cell of the column gets
// F(X) = 0.1 F(X) +- Farea(X) g / A_X on each open side X (A_X the side's
// summed area). A column whose open sides have no area is left alone. The
// arguments are not used.
void smoothColumnFluxes(int first, int last);

// Every cell of such a corner column (bottom cell with two neighbours on
// adjacent sides and none on the two other sides) takes the mean of the mean
// pressures of the two neighbouring columns. A negative neighbour number is
// neither present nor missing, and such a column is left alone. The
// arguments are not used.
void averageColumnPressure(int first, int last);

// --- Soil block ---------------------------------------------------------------------

// The velocities of the cells of the soil block (block 1 when its soilBlock is
// set, else block 2 when its soilBlock is set, else none) where the soil must
// not move, by F 289 value 4: 1 CslideState < 1, 2 CslideRatio < 0,
// 3 CslideRatio < 1 are zeroed; 4 scales by min(1, CslideRatio); 5 scales by
// a^4, a the smallest of 1, the own ratio, the upstream neighbour's ratio in i
// (by the sign of the west-face flux) and the south and north neighbours'
// ratios; 6 zeroes the cells whose centre lies below the column's failure
// level (Bthixo); 7 zeroes the bed cells. Nothing when the table a mode needs
// does not exist.
void zeroBlockedVelocities();
