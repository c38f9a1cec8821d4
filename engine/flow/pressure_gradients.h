#pragma once
// The pressure force of the momentum equation being assembled (Equation 1 U,
// 2 V, 3 W): for every cell of first..last, Csource is reduced by the pressure
// differences across the cell times the face area vectors. F 114 chooses how
// the differences are formed; negative values add nothing.
//
// Methods: 0 (central differences, full form), 1 (piezometric differences,
// horizontal form), 2 (as 1 with second-order differences at the edges),
// 3 (central differences, second-order at the edges, full form),
// 4 (differences along inclined grid lines less their vertical part,
// horizontal form), 5 (central differences, horizontal form), 7 (as 4 with
// the vertical difference leaning upwards in sliding soil), 8 (central
// differences less the vertical difference along the level change, by the
// options F 355, F 496 and F 487; full form), 11 and above (one-sided
// differences across thin faces; from 20 on with the bed-cell substitute
// neighbours). 6, 9 and 10 take the neighbours' pressures at the cell's own
// level (level_pressure_forces.h): 6 in both horizontal directions, except
// in the bottom cell of each column, which gets nothing; 9 and 10 blended in
// i with the plain difference by the bed slope or the top-face slope.
//
// Writes Csource of the cells of the range only; parallel chunks need no lock.
void pressureGradients(int first, int last);

// One momentum step (U, V and W on the same pressure and grid) from its
// construction to its end: the plain differences of F 114 0 and 5 that the U
// equation forms for a cell are kept for the V and W equations, which take
// them instead of forming them again, where they cannot differ between the
// components (a pressure without the weight of the water). A cell that U did
// not form in this step is formed as before. Outside such a step, and in a
// step nested in another, nothing is kept.
class SharedPressureDifferences {
public:
    SharedPressureDifferences();
    ~SharedPressureDifferences();
    SharedPressureDifferences(const SharedPressureDifferences&) = delete;
    SharedPressureDifferences& operator=(const SharedPressureDifferences&) = delete;

private:
    bool opened_ = false;
};

// True when the methods along grid lines (0 and 3) give a cell alone in its
// column the vertical difference from its bed to its surface in U and V (see
// pressure_gradients.cpp): its pressure is then balanced as the pressure at
// its centre; otherwise the plain methods balance it as a piezometric head.
bool loneCellsTakeTheirHeight();

// True when the pressure holds the weight of the water: the W equation
// carries the cell weights (F 181 1 to 3, no soil blocks), so the pressure
// falls by 9810 Pa per metre of height. Otherwise it is the part beyond the
// hydrostatic one, a piezometric pressure already.
bool pressureHoldsWeight();

// True when a start pressure that F 181 (or F 545 with it) makes hydrostatic
// may be so: the W equation carries a weight that balances it (the cell
// weights of F 181 1 to 3, the block weights of a run with soil blocks).
// Above 3 it carries none, and a hydrostatic start pushed every cell upwards
// at 9.81 m/s2: the erosion flume with F 181 19 diverged in its first outer
// iteration.
bool hydrostaticStartHeld();

// The vertical pressure difference of cell c's W equation, `difference`
// taken over the level difference `span` of its stencil, scaled to the
// height of water whose weight the cell weights of F 181 1 to 3 give the
// cell, so that a hydrostatic pressure holds that weight exactly. The plain
// central difference spans half the distance between the centres above and
// below, the cell's own height only where the cells of the column are equally
// tall; with the own-height weights of 1 and 2 a thin cell between thicker
// ones (a layer that ends in a wedge over a sloping bed) was pushed up by
// 9810 Pa/m times half the difference of the heights and the cells beside it
// down, and the flow kept a vertical jet alternating from cell to cell in
// the bottom cells of that column (0.7 m/s on a small channel). Where the
// span and the height agree to rounding, and without the cell weights, the
// difference is returned as it is, bit for bit.
double weightBalancedVertical(int c, double difference, double span);

// The pressure-gradient sources of pressureGradients for a pressure that
// holds the weight of the water whatever F 181 says: the hydrostatic phase of
// the depth-averaged driver hands its 3-D cells the hydrostatic pressure under
// the 2-D solution. The methods along grid lines (0, 1, 2, 3, 5) take the
// piezometric differences of method 1 (2 for 2); the others are those of F 114
// for a pressure that falls to 0 at the water surface.
void pressureGradientsWithWeight(int first, int last);

// True when the pressure the sources are formed of holds the weight of the
// water: pressureHoldsWeight, or inside pressureGradientsWithWeight.
bool pressureTakenWithWeight();
