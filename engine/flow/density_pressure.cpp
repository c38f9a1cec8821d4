// The pressure force of horizontal density differences when the water
// temperature is computed (F 67 = 1, scalar 0 the temperature): warmer and
// colder water side by side drives a flow. Four forms for the horizontal
// momentum equations (F 69 values 1 and 2, the grid algorithm F 64) and a
// damping of vertical motion in a stable layering for the W equation.
//
// Pressures are integrals of the relative density over the water above a
// cell centre, in metres of water of density 1000; 9810 turns them into
// pascals. The forces of each column are made to add up to zero: their depth
// mean acts through the free surface, which the surface computation carries.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/flow/water_density.h"
#include "engine/flow/source_terms.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }

double density(int c) { return relativeDensity(Ccomp[0][c]); }

enum Side { East, West, North, South };
constexpr Side Sides[] = {East, West, North, South};

int neighbour(int c, Side s) {
    if (!isCell(c)) return 0;
    switch (s) {
    case East: return Ccelle[c];
    case West: return Ccellw[c];
    case North: return Ccelln[c];
    case South: return Ccells[c];
    }
    return 0;
}

int face(int c, Side s) {
    switch (s) {
    case East: return Csurfe[c];
    case West: return Csurfw[c];
    case North: return Csurfn[c];
    case South: return Csurfs[c];
    }
    return 0;
}

// The x (U) or y (V) component of the area vector of c's face on side s.
double areaComponent(int c, Side s, int equation) {
    const int f = face(c, s);
    if (!isFace(f)) return 0.0;
    return equation == EquationU ? FvecX[f] : FvecY[f];
}

// Central difference where both sides exist, one-sided where one does.
double faceRule(bool hasPlus, double plus, bool hasMinus, double minus, double own) {
    if (hasPlus && hasMinus) return 0.5 * (plus - minus);
    if (hasPlus) return plus - own;
    if (hasMinus) return own - minus;
    return 0.0;
}

// The force of the differences dx, dy on cell c for the equation.
double force(int c, double dx, double dy, int equation) {
    return ((areaComponent(c, East, equation) + areaComponent(c, West, equation)) * dx +
            (areaComponent(c, North, equation) + areaComponent(c, South, equation)) * dy) *
           9810.0 * 0.5;
}

// The column of top cell t, from the top down.
std::vector<int> columnFromTop(int t) {
    std::vector<int> cells;
    for (int c = t; isCell(c) && static_cast<int>(cells.size()) < NoCells; c = Ccellb[c]) cells.push_back(c);
    return cells;
}

struct LevelPressures {
    double own = 0.0;
    double side[4] = {0.0, 0.0, 0.0, 0.0};
    bool has[4] = {false, false, false, false};
};

// Pressure integrals at the cell centres of a column and at the same index
// level of its four neighbours, accumulated down the column: each step adds
// the lower half of the cell above and the upper half of this one.
std::vector<LevelPressures> levelPressures(const std::vector<int>& cells) {
    std::vector<LevelPressures> p(cells.size());
    double own = 0.0;
    double side[4] = {0.0, 0.0, 0.0, 0.0};
    for (size_t k = 0; k < cells.size(); ++k) {
        const int c = cells[k];
        own += density(c) * Ckdist[c];
        if (k > 0) own += density(cells[k - 1]) * Ckdist[cells[k - 1]];
        p[k].own = own;
        for (Side s : Sides) {
            const int n = neighbour(c, s);
            if (!isCell(n)) continue;
            side[s] += density(n) * Ckdist[n];
            if (k > 0 && isCell(Ccellt[n])) side[s] += density(Ccellt[n]) * Ckdist[Ccellt[n]];
            p[k].side[s] = side[s];
            p[k].has[s] = true;
        }
    }
    return p;
}

double differenceX(const LevelPressures& p) {
    return faceRule(p.has[East], p.side[East], p.has[West], p.side[West], p.own);
}
double differenceY(const LevelPressures& p) {
    return faceRule(p.has[North], p.side[North], p.has[South], p.side[South], p.own);
}

// Subtracts the forces less their depth mean: sum S over the column, spread
// by the half heights.
void applyWithoutDepthMean(const std::vector<int>& cells, const std::vector<double>& forces) {
    double s = 0.0, h = 0.0;
    for (size_t k = 0; k < cells.size(); ++k) {
        s += forces[k];
        h += Ckdist[cells[k]];
    }
    if (h <= 0.0) return;
    for (size_t k = 0; k < cells.size(); ++k) {
        const int c = cells[k];
        Csource[c] -= (forces[k] - s * Ckdist[c] / h) * F40;
    }
}

// ---- Form A: the neighbour's pressure at the same depth below its own surface

double surfaceLevel(int c) { return Cz[c] + Ckdist[c]; }

int topOfColumn(int c) {
    for (int n = 0; isCell(c) && isCell(Ccellt[c]) && n < NoCells; ++n) c = Ccellt[c];
    return c;
}

// The temperature density of the neighbour column at `level`, walking down
// from `start` to the first cell whose centre lies below it and interpolating
// with the cell above. False when the walk runs out below the column.
bool densityAtLevel(int start, double level, double& r) {
    int q = start;
    for (int n = 0; isCell(q) && Cz[q] >= level && n < NoCells; ++n) q = Ccellb[q];
    if (!isCell(q)) return false;
    const int up = Ccellt[q];
    if (!isCell(up)) {
        r = density(q);
        return true;
    }
    const double w = (Cz[up] - level) / (Cz[up] - Cz[q] + 1e-30);
    r = relativeDensity(w * Ccomp[0][q] + (1.0 - w) * Ccomp[0][up]);
    return true;
}

void formA(int top, int equation) {
    const std::vector<int> cells = columnFromTop(top);
    const double eta0 = surfaceLevel(top);
    double shift[4] = {0.0, 0.0, 0.0, 0.0};
    int topNeighbour[4] = {0, 0, 0, 0};
    for (Side s : Sides) {
        topNeighbour[s] = neighbour(top, s);
        if (isCell(topNeighbour[s])) shift[s] = eta0 - surfaceLevel(topOfColumn(topNeighbour[s]));
    }
    std::vector<double> forces(cells.size(), 0.0);
    double own = 0.0;
    for (size_t k = 0; k < cells.size(); ++k) {
        const int e = cells[k];
        const double p0 = own + density(e) * Ckdist[e];
        LevelPressures p;
        p.own = p0;
        for (Side s : Sides) {
            // The cells above e contribute their full heights, e its half.
            double sum = 0.0;
            bool present = true;
            for (size_t m = 0; m <= k && present; ++m) {
                const int f = cells[m];
                const int g = neighbour(f, s);
                if (!isCell(g)) {
                    present = false;
                    break;
                }
                const double height = m < k ? 2.0 * Ckdist[f] : Ckdist[f];
                if (std::fabs(Cz[f] - Cz[g]) <= 1e-7) {
                    sum += density(g) * (m < k ? 2.0 * Ckdist[g] : Ckdist[g]);
                    continue;
                }
                double r = 0.0;
                const int from = m < k ? g : topNeighbour[s];
                if (!densityAtLevel(from, Cz[f] - shift[s], r)) {
                    present = false;
                    break;
                }
                sum += r * height;
            }
            p.has[s] = present;
            p.side[s] = present ? sum : 0.0;
        }
        forces[k] = force(e, differenceX(p), differenceY(p), equation);
        own += density(e) * 2.0 * Ckdist[e];
    }
    applyWithoutDepthMean(cells, forces);
}

// ---- Form B: depth-mean part from column-mean densities, with a limiter

void formB(int top, int equation) {
    const std::vector<int> cells = columnFromTop(top);
    if (cells.empty()) return;
    double ownSum = 0.0, ownHeight = 0.0;
    double sideSum[4] = {0.0, 0.0, 0.0, 0.0}, sideHeight[4] = {0.0, 0.0, 0.0, 0.0};
    int walk[4];
    for (Side s : Sides) walk[s] = neighbour(top, s);
    for (const int c : cells) {
        ownSum += density(c) * Ckdist[c];
        ownHeight += Ckdist[c];
        for (Side s : Sides) {
            if (!isCell(walk[s])) continue;
            sideSum[s] += density(walk[s]) * Ckdist[walk[s]];
            sideHeight[s] += Ckdist[walk[s]];
            walk[s] = Ccellb[walk[s]];
        }
    }
    const double h = ownHeight;
    if (h <= 0.0) return;
    LevelPressures mean;
    mean.own = ownSum / ownHeight;
    const int bottom = cells.back();
    for (Side s : Sides) {
        // A side counts when the bottom cell has a neighbour there and the
        // column-mean density of that neighbour column could be formed.
        mean.has[s] = isCell(neighbour(bottom, s)) && isCell(neighbour(top, s));
        mean.side[s] = sideSum[s] / (sideHeight[s] + 1e-30);
    }
    const double meanForce =
        force(bottom, differenceX(mean), differenceY(mean), equation) * h * h / Ckdist[bottom];

    const std::vector<LevelPressures> p = levelPressures(cells);
    std::vector<double> forces(cells.size());
    double columnForce = 0.0;
    for (size_t k = 0; k < cells.size(); ++k) {
        forces[k] = force(cells[k], differenceX(p[k]), differenceY(p[k]), equation);
        columnForce += forces[k];
    }
    double factor = 1.0;
    if (F69 == 3) {
        const double c = -columnForce * F40;
        const double l = -meanForce / (c + 1e-30);
        factor = l > 0.1 ? std::min(l, 1.0) : 0.1;
    }
    for (size_t k = 0; k < cells.size(); ++k) {
        const int c = cells[k];
        Csource[c] -= (forces[k] * factor - meanForce * Ckdist[c] / h) * F40;
    }
}

// ---- Forms C and D: same index level; the differences are kept for the
// face fluxes

void formCD(int top, int equation, bool stopWhereLevelsDiffer) {
    std::vector<int> cells = columnFromTop(top);
    if (stopWhereLevelsDiffer) {
        size_t k = 0;
        for (; k < cells.size(); ++k) {
            bool aligned = true;
            for (Side s : Sides) {
                const int n = neighbour(cells[k], s);
                if (isCell(n) && std::fabs(Cz[n] - Cz[cells[k]]) > 1e-7) aligned = false;
            }
            if (!aligned) break;
        }
        cells.resize(k);
    }
    if (cells.empty()) return;
    const std::vector<LevelPressures> p = levelPressures(cells);
    std::vector<double> forces(cells.size()), dx(cells.size()), dy(cells.size());
    double h = 0.0, hEast = 0.0, hNorth = 0.0, x = 0.0, y = 0.0, aEast = 0.0, aNorth = 0.0;
    for (size_t k = 0; k < cells.size(); ++k) {
        const int c = cells[k];
        dx[k] = differenceX(p[k]);
        dy[k] = differenceY(p[k]);
        forces[k] = force(c, dx[k], dy[k], equation);
        h += Ckdist[c];
        x += dx[k] * Ckdist[c];
        y += dy[k] * Ckdist[c];
        if (p[k].has[East]) {
            hEast += Ckdist[c];
            aEast += (p[k].side[East] - p[k].own) * Ckdist[c];
        }
        if (p[k].has[North]) {
            hNorth += Ckdist[c];
            aNorth += (p[k].side[North] - p[k].own) * Ckdist[c];
        }
    }
    if (h <= 0.0) return;
    applyWithoutDepthMean(cells, forces);
    const double meanEast = aEast / (hEast + 1e-30), meanNorth = aNorth / (hNorth + 1e-30);
    for (size_t k = 0; k < cells.size(); ++k) {
        const int c = cells[k];
        CbaroclinicI[c] = dx[k] - x / h;
        CbaroclinicJ[c] = dy[k] - y / h;
        // Across the faces to the east and north neighbours: the running
        // difference of the pressure integrals less its depth mean.
        if (p[k].has[East] && isFace(Csurfe[c])) Fbaroclinic[Csurfe[c]] = p[k].side[East] - p[k].own - meanEast;
        if (p[k].has[North] && isFace(Csurfn[c])) Fbaroclinic[Csurfn[c]] = p[k].side[North] - p[k].own - meanNorth;
    }
}

// ---- Form E: vertical stability damping of W

double densityGradient(int c) {
    const int t = Ccellt[c], b = Ccellb[c];
    if (isCell(t) && isCell(b)) {
        const double dz = Cz[t] - Cz[b];
        return dz != 0.0 ? (density(b) - density(t)) / dz : 0.0;
    }
    if (isCell(b)) return (density(b) - density(c)) / (Ckdist[c] + Ckdist[b]);
    if (isCell(t)) return (density(c) - density(t)) / (Ckdist[c] + Ckdist[t]);
    return 0.0;
}

void formE() {
    const int first = std::max(FirstCell, 1), last = std::min(LastCell, NoCells);
    for (int c = first; c <= last; ++c) {
        const double b = std::max(F17 * Cvol[c] * densityGradient(c) * 1000.0 * 9.81, 0.0);
        if (b <= 0.0) continue;
        // The restoring term b W is taken into the source as far as the
        // source allows, the rest into the central coefficient.
        const double ratio = Csource[c] / (b * Czvel[c] + 1e-10);
        const double t = ratio > 0.0 ? std::min(ratio, 1.0) : 0.0;
        Csource[c] -= b * t * Czvel[c];
        Cap[c] += (1.0 - t) * b;
    }
}

template <class Form>
void forEachTopCell(Form&& form) {
    const int first = std::max(FirstCell, 1), last = std::min(LastCell, NoCells);
    for (int c = first; c <= last; ++c)
        if (Ccellt[c] == 0) form(c);
}

}  // namespace

void densityPressure() {
    if (F67 != 1 || !(F40 > 0.0) || !Ccomp || !Ccomp[0] || !Csource || !Cap) return;
    const int e = Equation;
    const bool horizontal = e == EquationU || e == EquationV;
    if (horizontal && F69_2 == 3) {
        forEachTopCell([e](int t) { formA(t, e); });
    } else if (horizontal && (F69 == 2 || F69 == 3)) {
        forEachTopCell([e](int t) { formB(t, e); });
    } else if (horizontal && F69 <= 1 && (F64 == 0 || F64 == 1200)) {
        const bool stop = F64 == 0;
        forEachTopCell([e, stop](int t) { formCD(t, e, stop); });
    } else if (e == EquationW && F69 > 0 && G40 > 0) {
        formE();
    }
}
