// Boundary and surface conditions of an equation: the water-surface condition
// of the top cells, the cross-section flux corrections of block 1, the
// wedge-cell fluxes, the corner columns and the blocked soil velocities.
#include "engine/solver/boundary_conditions.h"

#include <algorithm>
#include <cmath>

#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }

// The flux of a face, 0 for a face that does not exist.
double flux(int f) { return isFace(f) ? Fflux[f] : 0.0; }

// The bottom cell of grid column (i, j) (level 0 of zval), 0 when the column
// has none or lies outside the structured arrays.
int columnBottom(int i, int j) {
    if (!zval || i < 0 || i > G1 + 1 || j < 0 || j > G1_2 + 1) return 0;
    const double z0 = zval[i][j][0];
    if (!(z0 >= 1.0 && z0 < static_cast<double>(NoCells) + 1.0)) return 0;
    return static_cast<int>(z0);
}

// Calls visit(c) for the cells of a column from c0 upward through Ccellt; a
// column never holds more than the grid's cells, so a link loop ends.
template <class Visit>
void forColumnUp(int c0, Visit&& visit) {
    for (int c = c0, n = 0; isCell(c) && n < NoCells; c = Ccellt[c], ++n) visit(c);
}

bool haveBlock1() { return NoBlocks >= 1; }

}  // namespace

bool topCellConditionReachesBelow() { return F357 == -3 || F357 >= 3; }

void setTopCellCoefficients(int first, int last) {
    const int m = F357;
    if (m == -1 || m <= -4 || m >= 3) return;
    first = std::max(first, 1);
    last = std::min(last, NoCells);
    for (int c = first; c <= last; ++c) {
        const bool top = Ccellt[c] == 0;
        const int b = Ccellb[c];
        if (top && b > 0) {
            if (m == -2) {
                const double q = Pres[c] / (9810.0 * Ckdist[c]);
                const double r = (q * q) * (q * q);
                Cap[c] = Cap[c] * (1.0 + F357_2 * r);
                Cab[c] += Cap[c] * F357_2 * r * 0.3333333333;
                continue;
            }
            Cap[c] = 1e20;
            Cab[c] = 1e20 * Ckdist[c] / (2.0 * Ckdist[c] + Ckdist[b]);
            if (m == 1) Csource[c] = 0.0;
        } else if (m == 1 && top) {
            Csource[c] = 0.0;
        } else if (m == 2 && b == 0) {
            Csource[c] = 0.0;
        }
    }
}

void setTopCellColumns(int first, int last) {
    const int m = F357;
    if (!topCellConditionReachesBelow()) return;
    first = std::max(first, 1);
    last = std::min(last, NoCells);
    const double penalty = F357_2;
    for (int c = first; c <= last; ++c) {
        if (Ccellt[c] != 0) continue;
        if (m == -3) {
            const int b = Ccellb[c];
            if (isCell(b)) Csource[b] += Csource[c];
            continue;
        }
        // m >= 3: walk down the column by its links, so that a one-cell column
        // (whose cell number neighbours another column's top) is left alone.
        int cell = c;
        for (int k = 0; k < m && isCell(cell); ++k) {
            const int below = Ccellb[cell];
            if (!isCell(below) || !isCell(Ccellb[below])) break;
            Cap[cell] += penalty;
            Cab[cell] += penalty * (2.0 * k + 1.0) / (2.0 * k + 3.0);
            cell = below;
        }
    }
}

void setTopCellCondition(int first, int last) {
    // The two parts touch different entries (the own cells' Cap, Cab and
    // Csource; the cells below and their Csource), so running them one after
    // the other gives the cell-by-cell result.
    setTopCellCoefficients(first, last);
    setTopCellColumns(first, last);
}

// --- Cross-section fluxes ----------------------------------------------------------------

namespace {

// Calls visit(c) for every cell of the cross-section i of block 1.
template <class Visit>
void forCrossSection(int i, Visit&& visit) {
    const GridBlock& block = Blocks[1];
    for (int j = block.jfirst; j <= block.jlast; ++j) forColumnUp(columnBottom(i, j), visit);
}

void scaleFace(int f, double factor) {
    if (isFace(f)) Fflux[f] *= factor;
}

void limitToDischarge(int first, int last, double c) {
    const double discharge = DischargeGroups[1].discharge;
    for (int i = first; i <= last - 1; ++i) {
        double sum = 0.0;
        forCrossSection(i, [&](int cell) { sum += flux(Csurfe[cell]); });
        const double d = discharge / sum;
        double factor = 1.0;
        if (d > c)
            factor = c;
        else if (d < 1.0 / c)
            factor = 1.0 / c;
        else
            continue;
        forCrossSection(i, [&](int cell) { scaleFace(Csurfe[cell], factor); });
    }
}

// |F(t) + F(b)| / |F(e) + F(w)| of a cell.
double verticalRatio(int cell) {
    return std::fabs(flux(Csurft[cell]) + flux(Csurfb[cell])) / std::fabs(flux(Csurfe[cell]) + flux(Csurfw[cell]));
}

void limitVertical(int first, int last, double c) {
    for (int i = first; i <= last - 1; ++i)
        forCrossSection(i, [&](int cell) {
            const double ratio = verticalRatio(cell);
            if (!(ratio > c)) return;
            const double factor = std::max(0.01, c / ratio);
            scaleFace(Csurft[cell], factor);
            scaleFace(Csurfb[cell], factor);
        });
}

void raiseHorizontal(int first, int last, double c) {
    for (int i = first; i <= last - 1; ++i)
        forCrossSection(i, [&](int cell) {
            const double ratio = verticalRatio(cell);
            // Horizontal fluxes that sum to zero give no finite factor: they
            // are left as they are rather than made infinite.
            if (!(ratio > c) || !std::isfinite(ratio)) return;
            const double factor = ratio - c + 1.0;
            scaleFace(Csurfe[cell], factor);
            scaleFace(Csurfw[cell], factor);
        });
}

void balanceEastWest(int first, int last, double c) {
    for (int i = first + 1; i <= last - 2; ++i) {
        double east = 0.0, west = 0.0;
        forCrossSection(i, [&](int cell) {
            east += flux(Csurfe[cell]);
            west += flux(Csurfw[cell]);
        });
        // A zero sum has no ratio to scale the other side by.
        if (east != 0.0 && west / east > c) {
            const double factor = west / east;
            forCrossSection(i, [&](int cell) { scaleFace(Csurfe[cell], factor); });
        }
        if (west != 0.0 && east / west > c) {
            const double factor = east / west;
            forCrossSection(i, [&](int cell) { scaleFace(Csurfw[cell], factor); });
        }
    }
}

void minimumUpperVelocity(int first, int last, double c) {
    const GridBlock& block = Blocks[1];
    for (int i = first; i <= last - 1; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            int count = 0;
            forColumnUp(columnBottom(i, j), [&](int cell) {
                if (count++ < 11) return;
                const int f = Csurfe[cell];
                if (isFace(f)) Fflux[f] = std::max(Fflux[f], 1000.0 * c * Farea[f]);
                Cxvel[cell] = std::max(Cxvel[cell], c);
            });
        }
}

}  // namespace

void correctCrossSectionFluxes(int first, int last) {
    if (!haveBlock1() || !Fflux) return;
    const double c = F360_2;
    switch (F360) {
        case 1: limitToDischarge(first, last, c); break;
        case 2: limitVertical(first, last, c); break;
        case 3: balanceEastWest(first, last, c); break;
        case 4: minimumUpperVelocity(first, last, c); break;
        case 5: raiseHorizontal(first, last, c); break;
        default: break;
    }
}

// --- Wedge cells ----------------------------------------------------------------------

namespace {

struct Pull {
    double alpha;
    double t;
    void towards(int f) const {
        if (isFace(f)) Fflux[f] = alpha * t + (1.0 - alpha) * Fflux[f];
    }
    void away(int f) const {
        if (isFace(f)) Fflux[f] = (1.0 - alpha) * Fflux[f] - alpha * t;
    }
};

// Face `faces` of neighbour `cell` (0 when there is none).
int faceOf(const int* faces, int cell) { return isCell(cell) ? faces[cell] : 0; }

void adjustOwnFaces(int c, double alpha) {
    const int n = Csurfn[c], s = Csurfs[c], e = Csurfe[c], w = Csurfw[c];
    switch (Ctrekant[c]) {
        case 1: {
            const Pull p{alpha, (flux(n) - flux(e)) * 0.5};
            p.towards(n);
            p.away(e);
            break;
        }
        case 2: {
            const Pull p{alpha, (flux(w) + flux(n)) * 0.5};
            p.towards(n);
            p.towards(w);
            break;
        }
        case 3: {
            const Pull p{alpha, (flux(s) - flux(w)) * 0.5};
            p.towards(s);
            p.away(w);
            break;
        }
        case 4: {
            const Pull p{alpha, (flux(e) + flux(s)) * 0.5};
            p.towards(s);
            p.towards(e);
            break;
        }
        default: break;
    }
}

void adjustNeighbourFaces(int c, double alpha) {
    const int n = Csurfn[c], s = Csurfs[c], e = Csurfe[c], w = Csurfw[c];
    // x_E is face x of the east neighbour, and so on.
    const int nE = faceOf(Csurfn, Ccelle[c]), eN = faceOf(Csurfe, Ccelln[c]);
    const int wN = faceOf(Csurfw, Ccelln[c]), nW = faceOf(Csurfn, Ccellw[c]);
    const int sW = faceOf(Csurfs, Ccellw[c]), wS = faceOf(Csurfw, Ccells[c]);
    const int eS = faceOf(Csurfe, Ccells[c]), sE = faceOf(Csurfs, Ccelle[c]);
    switch (Ctrekant[c]) {
        case 5: {
            const Pull p{alpha, (flux(n) - flux(e) - flux(nE)) * 0.3333};
            p.towards(n);
            p.away(e);
            p.away(nE);
            break;
        }
        case 7: {
            const Pull p{alpha, (flux(n) + flux(w) - flux(wN)) * 0.3333};
            p.towards(w);
            p.towards(n);
            p.away(wN);
            break;
        }
        case 9: {
            const Pull p{alpha, (flux(s) - flux(w) - flux(sW)) * 0.3333};
            p.towards(s);
            p.away(w);
            p.away(sW);
            break;
        }
        case 11: {
            const Pull p{alpha, (flux(e) + flux(s) - flux(eS)) * 0.3333};
            p.towards(e);
            p.towards(s);
            p.away(eS);
            break;
        }
        case 13: {
            const Pull p{alpha, (flux(eN) - flux(nE)) * 0.5};
            p.towards(eN);
            p.towards(n);
            p.away(nE);
            p.away(e);
            break;
        }
        case 16: {
            const Pull p{alpha, (flux(nW) + flux(wN)) * 0.5};
            p.towards(nW);
            p.towards(wN);
            p.away(n);
            p.away(w);
            break;
        }
        case 19: {
            const Pull p{alpha, (flux(wS) - flux(sW)) * 0.5};
            p.towards(wS);
            p.towards(s);
            p.away(sW);
            p.away(w);
            break;
        }
        case 22: {
            const Pull p{alpha, (flux(sE) + flux(eS)) * 0.5};
            p.towards(sE);
            p.towards(eS);
            p.away(e);
            p.away(s);
            break;
        }
        default: break;
    }
}

}  // namespace

void adjustSpecialSurfaceFluxes(int first, int last) {
    if (!Fflux || !Ctrekant) return;
    first = std::max(first, 1);
    last = std::min(last, NoCells);
    const double alpha = F244_2;
    for (int c = first; c <= last; ++c) adjustOwnFaces(c, alpha);
    if (F235 > 8 && F164 <= 19)
        for (int c = first; c <= last; ++c) adjustNeighbourFaces(c, alpha);
}

// --- Corner columns ---------------------------------------------------------------------

namespace {

// Calls visit(i, j, c0) for every interior column of block 1 that has a
// bottom cell.
template <class Visit>
void forInteriorColumns(Visit&& visit) {
    if (!haveBlock1()) return;
    const GridBlock& block = Blocks[1];
    for (int i = block.ifirst + 1; i <= block.ilast - 1; ++i)
        for (int j = block.jfirst + 1; j <= block.jlast - 1; ++j) {
            const int c0 = columnBottom(i, j);
            if (c0 > 0) visit(c0);
        }
}

struct CornerCase {
    int* missing1;   // the two neighbours of the bottom cell that are missing
    int* missing2;
    int* faceX;      // the two open sides
    int* faceY;
    double signQX;   // g = (signQX Q_X + Q_Y) x 0.5 x 0.9
    double signX;    // s_X
};

void smoothCorner(int c0, const CornerCase& k) {
    if (k.missing1[c0] != 0 || k.missing2[c0] != 0) return;
    double areaX = 0.0, areaY = 0.0, qX = 0.0, qY = 0.0;
    forColumnUp(c0, [&](int c) {
        const int fx = k.faceX[c], fy = k.faceY[c];
        if (isFace(fx)) {
            areaX += Farea[fx];
            qX += Fflux[fx];
        }
        if (isFace(fy)) {
            areaY += Farea[fy];
            qY += Fflux[fy];
        }
    });
    // Sides without area have nothing to share the flux over.
    if (!(areaX > 0.0) || !(areaY > 0.0)) return;
    const double g = (k.signQX * qX + qY) * 0.5 * 0.9;
    forColumnUp(c0, [&](int c) {
        const int fx = k.faceX[c], fy = k.faceY[c];
        if (isFace(fx)) Fflux[fx] = 0.1 * Fflux[fx] + k.signX * Farea[fx] * g / areaX;
        if (isFace(fy)) Fflux[fy] = 0.1 * Fflux[fy] + Farea[fy] * g / areaY;
    });
}

// The mean pressure of the column that starts at cell c0.
double columnMeanPressure(int c0) {
    double sum = 0.0;
    int n = 0;
    forColumnUp(c0, [&](int c) {
        sum += Pres[c];
        ++n;
    });
    return n > 0 ? sum / n : 0.0;
}

}  // namespace

void smoothColumnFluxes(int, int) {
    if (!Fflux) return;
    // Open sides X, Y and the signs that make g the mean flux through the
    // corner: in through one side, out through the other.
    const CornerCase cases[4] = {
        {Ccelle, Ccells, Csurfw, Csurfn, +1.0, +1.0},  // east and south missing
        {Ccellw, Ccells, Csurfe, Csurfn, -1.0, -1.0},  // west and south missing
        {Ccelle, Ccelln, Csurfw, Csurfs, -1.0, -1.0},  // east and north missing
        {Ccellw, Ccelln, Csurfe, Csurfs, +1.0, +1.0},  // west and north missing
    };
    forInteriorColumns([&](int c0) {
        for (const CornerCase& k : cases) smoothCorner(c0, k);
    });
}

void averageColumnPressure(int, int) {
    if (!Pres) return;
    forInteriorColumns([](int c0) {
        const int e = Ccelle[c0], w = Ccellw[c0], n = Ccelln[c0], s = Ccells[c0];
        double value = 0.0;
        if (e == 0 && s == 0 && n > 0 && w > 0)
            value = 0.5 * columnMeanPressure(n) + 0.5 * columnMeanPressure(w);
        else if (e > 0 && s > 0 && n == 0 && w == 0)
            value = 0.5 * columnMeanPressure(e) + 0.5 * columnMeanPressure(s);
        else if (e > 0 && n > 0 && s == 0 && w == 0)
            value = 0.5 * columnMeanPressure(e) + 0.5 * columnMeanPressure(n);
        else if (s > 0 && w > 0 && e == 0 && n == 0)
            value = 0.5 * columnMeanPressure(s) + 0.5 * columnMeanPressure(w);
        else
            return;
        forColumnUp(c0, [&](int c) { Pres[c] = value; });
    });
}

// --- Soil block ---------------------------------------------------------------------------

namespace {

void zeroVelocity(int c) { Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0; }
void scaleVelocity(int c, double a) {
    Cxvel[c] *= a;
    Cyvel[c] *= a;
    Czvel[c] *= a;
}

// The smallest of a and the ratio of neighbour nb, when nb is a cell.
double withNeighbour(double a, int nb) { return nb > 0 && isCell(nb) ? std::min(a, CslideRatio[nb]) : a; }

}  // namespace

void zeroBlockedVelocities() {
    int soil = 0;
    if (NoBlocks >= 1 && Blocks[1].soilBlock > 0)
        soil = 1;
    else if (NoBlocks >= 2 && Blocks[2].soilBlock > 0)
        soil = 2;
    if (soil == 0) return;
    const int first = std::max(Blocks[soil].cellstart, 1), last = std::min(Blocks[soil].cellend, NoCells);
    const int mode = F289_4;
    const bool needState = mode == 1, needRatio = mode >= 2 && mode <= 5, needLevel = mode == 6;
    if ((needState && !CslideState) || (needRatio && !CslideRatio) || (needLevel && (!Bthixo || !Cbedcell))) return;
    for (int c = first; c <= last; ++c) {
        switch (mode) {
            case 1:
                if (CslideState[c] < 1) zeroVelocity(c);
                break;
            case 2:
                if (CslideRatio[c] < 0.0) zeroVelocity(c);
                break;
            case 3:
                if (CslideRatio[c] < 1.0) zeroVelocity(c);
                break;
            case 4: scaleVelocity(c, std::min(1.0, CslideRatio[c])); break;
            case 5: {
                double a = std::min(1.0, CslideRatio[c]);
                const double west = flux(Csurfw[c]);
                if (west < 0.0)
                    a = withNeighbour(a, Ccelle[c]);
                else if (west > 0.0)
                    a = withNeighbour(a, Ccellw[c]);
                a = withNeighbour(a, Ccells[c]);
                a = withNeighbour(a, Ccelln[c]);
                scaleVelocity(c, a * a * a * a);
                break;
            }
            case 6: {
                const int b = Cbedcell[c];
                if (b >= 1 && b <= NoBedCells && Bthixo[b] > Cz[c]) zeroVelocity(c);
                break;
            }
            case 7:
                if (Ccellb[c] == 0) zeroVelocity(c);
                break;
            default: return;
        }
    }
}
