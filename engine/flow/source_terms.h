#pragma once
#include "engine/solver/friction_sources.h"
#include "engine/sediment/drag/vegetation.h"
#include <vector>

// Physical source terms of the momentum and turbulence equations, and the
// adjustments of the flow field between the solution steps of one outer
// iteration. The source routines add to Cap and Csource of the equation being
// assembled (after the neighbour coefficients exist, before the finishing);
// the adjustments run after the pressure correction. Each is switched on by
// its control data set; the callers make the tests given with each routine.
//
// Cell loops cover FirstCell..LastCell unless said otherwise. Densities and
// gravity are fixed: water 1000 kg/m3, g = 9.81 m/s2, rho g = 9810.

// Wind stress on the top cells (Ccellt 0) of equation 1 (U), 2 (V), 5 (k) or
// 6 (epsilon); nothing for other equations. The wind speed s and the two
// direction factors come from the "timei" series when one is loaded
// (interpolated in time at stimet, the first row's values before its time and
// the last row's after its time), else from F 52. The drag value D of F 73:
//   0  s^2, times 1 + 1.9 (1 - 5.6 / s)^2 above 5.6 m/s
//   1  1.1 s^2
//   2  1.25 s^1.5 below 1 m/s, 0.5 s^2.5 below 15 m/s, 2.6 s^2 from there
//   other values: s.
// U and V get Csource += factor x 0.0012 D x (area of the top face); k is
// fixed to k_s = 1.99998e-6 D and epsilon to 0.164317 x 2.5 k_s^1.5 /
// Ckdist (Cap += 1e30, Csource += 1e30 x value).
// Caller: F 52 value 1 above 1e-10 and the equation not W; epsilon also needs
// F 96 not 1.
void addWindStress(int equation);

// The wind drag value D of F 73 for the speed s (m/s).
double windDrag(double speed);

// The wind speed and its two direction factors (for U and V) at stimet: from
// the "timei" series when one is loaded, as addWindStress reads it, else from
// F 52.
struct Wind {
    double speed;
    double xFactor;
    double yFactor;
};
Wind windNow();

// Coriolis force with f = F 51 (also set by F 80 value 1) on U (Csource +=
// Cvol V f 1000) or V (Csource -= Cvol U f 1000) of `Equation`, and with
// beta = F 80 value 2 the damping Cap += sqrt(2 Cvol Ckdist) |...| beta, where
// the V equation takes |U f 1000 - U 1000|. Other equations are unchanged.
// Caller: F 51 or F 80 given in the control file, F 75 not given.
void addCoriolis();

// Gravity and surface-slope forces on equation `equation` over first..last:
// with F 236 above 0 nothing outside a slide sub-grid solve; F 135 above 0:
// the slope force 9810 x (x or y component of the top face's unit normal) x
// Cvol on every cell of a column (U, V); F 236 = 0 and W: the weight of the
// cells by F 181 (1, 2 or 3: split between the cell and its vertical
// neighbours); F 236 = 1 and W: the same over block 1; F 236 above 1 and W:
// over a soil block 2; F 181 = 4 and U: a fixed slope F 505 driving the flow
// in x (Csource += Cvol x 9810 x F 505).
void addGravitySource(int equation, int first, int last);

// Every water column of the bed cells FirstBedCell..LastBedCell whose mean
// horizontal speed exceeds sqrt(9.81 depth) (Froude number above 1; the test
// is strict) gets in every cell the column's mean Pres and mean Cf.
// Caller: F 181 not 0 and F 93 given in the control file.
void averageSupercriticalColumns();

// The vertical fluxes and velocities rebuilt from continuity, by F 69 value 4,
// from the cell imbalances Csource that the pressure-correction equation left
// (the net mass inflow of each cell through its other faces, kg/s):
//   1  from each top cell down, r -= Csource, F_b = 0.2 r + 0.8 F_b;
//      W = (F_t + F_b) 1e-4 / A_t + 0.8 W
//   2  from each bed cell up, W = -0.001 Csource / A_t; then every cell with
//      a cell above F_t = (W + W_above) 500 A_t
//   3  as 1 without relaxation: F_b = r, W = (F_t + F_b) 5e-4 / A_t
//   4  the column's positive and negative imbalances are first scaled to the
//      same magnitude (their mean), so that they sum to zero; then the fluxes
//      of 1 and the velocities of 3
//   5  from each bed cell up, the running sum R of the imbalances: F_t = R for
//      every cell with a cell above, so that each such cell is balanced with
//      no flux through the bed; W = (F_t + F_b) 5e-4 / A_t
// (A_t the area of the cell's top face; a cell whose top face has no area
// keeps its W). Other modes do nothing. Caller: F 69 value 4 above 0.
void computeVerticalVelocity();

// The pressure limiter of F 426 over the water columns of block 1:
//   1  with e = 3 (mean speed) / sqrt(9.81 depth) clamped to 0..1 and p_h the
//      hydrostatic pressure at the bed (depth x 9810), the column's pressure
//      is scaled down so that the bed cell's becomes at most
//      e Pres + (1 - e) p_h (never up; a bed pressure that is not above 0
//      leaves the column alone);
//   2  every cell's Pres at most twice the hydrostatic pressure at its centre;
//   3  from the second cell from the top down, Pres at most 39240 Ckdist +
//      the Pres of the cell above.
// Other values do nothing. Caller: F 426 above 0 and F 36 not 13..19.
void limitColumnPressure();

// The boundary and source terms of the momentum equation `Equation` (1 U,
// 2 V, 3 W) after its wall terms and pressure gradients, over
// FirstCell..LastCell, in the order that decides which term sees which state
// of Cap and Csource (the steps of equationSourceSteps below): the discharge
// groups, vegetation (F 115), bed-form friction (F 498), the time stamp 5,
// gravity and slope (F 181, F 135), the listed boundary cells, wind (F 52, not
// W), density pressure (F 67), temperature buoyancy (F 75, W), Coriolis (F 51,
// F 80), buoyancy (F 18, W), the deferred correction (K 6 above 9), the
// dead-end cells (F 96), the half-way relaxation of wedge cells (F 235 = 11)
// and of narrowed bed cells (F 291 value 2), the face drag (F 341) and the
// drag zones (G 22). The wall terms, the pressure gradients and the
// roughness-height sink stay with the drivers. Other equations get nothing.
// (addEquationSources, declared in solver.h.)
//
// The main flow driver's clearAndAddEquationSources (solver.h) adds the wall
// terms, the pressure gradients and the roughness-height sink (F 189) first
// and runs the same list without the time stamp and the two relaxations,
// which its finishing applies after the neighbour sums.
struct EquationSourceStep {
    const char* name;
    bool (*applies)();  // the step's switch, read at the call
    void (*run)();
    bool momentumStepOnly;  // not in the main flow driver's list
};
// The steps in their order. A test may replace `run` of an entry to see which
// steps run; the switches stay.
std::vector<EquationSourceStep>& equationSourceSteps();

// The pressure force of horizontal temperature-density differences (F 67 = 1
// without F 75; F 40 its strength) on U and V, or the stability damping of W
// (density_pressure.cpp).
void densityPressure();

// The momentum terms of component e that do not come from the pressure, for
// the pseudo-velocities of the pressure predictor: the wall terms, the
// discharge groups, vegetation, bed-form friction, gravity (F 181), the
// listed boundary cells, wind, density pressure, temperature buoyancy and
// Coriolis, in that order. No pressure gradient, no roughness-height sink, no
// sediment buoyancy and no deferred correction.
void addPressureFreeSources(int e);
// The drag of the G 22 zones and of the shallow faces of block 1 (F 341) on
// the momentum equation being assembled (drag.cpp).
void addDragZones();
void addFaceDrag();
// updateVegetation, the vegetation drag: engine/sediment/drag/vegetation.h.

// The drag of a sliding soil block (F 338 on the water cells above it) and
// the buoyancy of sediment-laden water on W.
void slideBlockDrag();
void buoyancySource();




void coupleNestedBlocks();
