#pragma once
// Wall functions: the quantities every wall formula of the flow code shares,
// the wall laws u+(y+, y/ks) and the per-cell wall terms of the momentum, k
// and epsilon equations (assembled in mass units: density 1000 kg/m3, the
// kinematic viscosity of water 1e-6 m2/s).

// The constants of the turbulence model in use (F 24).
struct WallConstants {
    double cmu;    // 0.09, 0.0845 for model 1
    double kappa;  // 0.4
    double N;      // 1000 sqrt(c_mu)
    double O;      // 1000 c_mu^0.75
};
WallConstants wallConstants();

// Per-cell quantities of a wall at distance y (capped at 1000 m).
double wallKf(int cell);                        // max(k, F 138)
double wallDistance(double halfWidth);          // min(halfWidth, 1000)
double wallYPlus(int cell, double y);           // sqrt(0.001 N k) y 1e6

// The wall distance the epsilon of a side wall (a face across i, or across j
// when acrossJ) takes in place of the half width y. F 409 1 raises it to
// value 2 beside the walls across j; F 409 2 takes the distance to the nearest
// wall, the bed included, at least value 2. Every wall loop takes it from
// here, so a case gives the same epsilon whichever loop builds its walls.
double sideEpsilonDistance(int cell, double y, bool acrossJ);

// Under the nearest-wall epsilon (F 409 2): whether the cell's only walls are
// side walls and its centre lies nearer the bed than each of them. Such a cell
// lies in the bed's shear layer, where its epsilon is fixed by the height above
// the bed: its k takes an interior cell's production from the strain and
// dissipation by that epsilon, not the side wall's law at the side distance.
bool inBedShearLayer(int cell);

// The root sqrt(N kf) = 31.62 u* of a wall friction term whose law gives
// `law` (u+), where the caller formed it from k as `fromK`. The turbulence
// models without a k equation (F 24 4 to 7) hold k at its start value, which
// says nothing of the flow: their walls take the friction velocity from the
// cell's speed by the same law instead (u* = |u| / u+, the local equilibrium
// the wall law stands for). Other models get `fromK` back.
double wallFrictionRoot(int cell, double fromK, double law);
bool wallKHeld();  // F 24 4 to 7

// The dimensionless velocity u+ by the wall-law option F 15: 0 rough wall,
// 5 smooth wall, 8 transitional roughness; any other option returns `other`.
// ratio is the wall distance over the roughness height (y / ks).
double wallLaw(double yplus, double ratio, double other);

// Smallest u+ a wall term divides by. The laws can give 0 or less (a wall
// distance below ks / 30 with F 139 set to 0); a friction or production
// term with such a divisor would be infinite or of the wrong sign.
constexpr double MinWallUPlus = 0.025;

// Shared term shapes, added to Cap and Csource of the equation being built.
// Friction of a wall with unit normal n and factor f: acts on the velocity
// component parallel to the wall only (Equation 1, 2, 3 picks n's component),
// except in the W equation of a cell alone in its column, where it acts on
// the whole vertical velocity.
void addWallFriction(int cell, double f, double nx, double ny, double nz);
// The k production and dissipation of a wall with law value u+ at distance y.
void addWallKTerms(int cell, double uplus, double y);
// Fixes epsilon at the wall value E (several fixings give their mean).
void addEpsilonFixing(int cell, double wallValue);

// The per-cell functions of the indexed wall loops. `sideFaces` is one of
// Csurfe..Csurfb and `sideDist` the matching half width (Cidist, Cjdist or
// Ckdist; the epsilon of Cidist and Cjdist walls takes sideEpsilonDistance).
// The caller calls them only for walls.
void wallFrictionCell(int cell, const int* sideFaces, const double* sideDist);
void wallKSourceCell(int cell, const double* sideDist);
void fixWallEpsilon(int cell, const double* sideDist);

// A negative or undefined k is taken as 0 where the wall terms take its root
// (kf has the F 138 floor), and "zidido" says so once; this lets it say so
// again.
void resetWallLawWarnings();
