// The sources of the scalar transport equations: releases, the inflows of the
// discharge groups and of the M data sets, and the processes of the Q data
// sets that act on single cells or move a scalar between the cells of a
// column.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/scalar_step.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_q.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/scalar_sources.h"
#include "engine/state/sediment.h"
#include "engine/state/timei_arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/water_flow.h"

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isTopCell(int c) { return Ccellt[c] == 0; }
bool isBottomCell(int c) { return Ccellb[c] == 0; }
bool validScalar(int x) { return x >= 0 && x < F50 && x < ScalarSourceCount; }

// C_x of a cell; 0 for a scalar number outside the case's scalars, so that a
// record naming one reads nothing beyond the rows.
double conc(int x, int c) { return validScalar(x) && Ccomp && Ccomp[x] ? Ccomp[x][c] : 0.0; }

double faceArea(int f) { return f >= 1 && f <= NoSurfaces ? Farea[f] : 0.0; }
double topArea(int c) { return faceArea(Csurft[c]); }
double bottomArea(int c) { return faceArea(Csurfb[c]); }

bool takesScalarInflow(int g) {
    const DischargeGroup& grp = DischargeGroups[g];
    return grp.surfno > 0 && grp.surf != nullptr && grp.type == 1;
}

// The inflow of one group with concentration c: the water of each face enters
// its cell at c. The group's current discharge is the one the flow equations
// carry in, so that the scalar enters with that water.
void addGroupInflow(int g, double c) {
    const DischargeGroup& grp = DischargeGroups[g];
    const double r = GroupDischarge[g] / (grp.area + 1e-30);
    if (!(r > 0.0)) return;
    for (int k = 0; k < grp.surfno; ++k) {
        const int f = grp.surf[k];
        if (f < 1 || f > NoSurfaces) continue;
        const int cell = groupFaceCell(f);
        if (!isCell(cell)) continue;
        Cap[cell] += Farea[f] * r;
        Csource[cell] += c * Farea[f] * r;
    }
}

// The M line of group g for scalar s, or -1.
int mLineOf(int g, int s) {
    if (NoMDataSets <= 0 || g < 0 || g >= MGroups || s < 0 || s >= MSlots) return -1;
    return M_5[g].runningNumber[s];
}

// The M inflow value of group g for scalar s: the M line's value in a steady
// case, its column of the "timei" series at the current time otherwise.
double mInflowValue(int g, int s) {
    const int column = mLineOf(g, s);
    int row = 0;
    double w = 0.0;
    if (TimeiCount > 0 && TimeiConc && column < 20 && timeiInterpolation(stimet(), row, w))
        return w * TimeiConc[row - 1][column] + (1.0 - w) * TimeiConc[row][column];
    return M_5[g].value[s];
}

// A released mass acts over the first time step only, spread by the areas
// of the top faces of the record's cells.
void releases(int s) {
    if (!(F17 > 1e-8)) {
        for (const ScalarSource& r : ScalarSources)
            if (r.count > 0 && r.scalar == s) {
                zlogOnce("steady-scalar-release",
                         "Warning: A scalar release in a steady case is ignored (it acts in the first time step "
                         "of a transient run)\n");
                break;
            }
        return;
    }
    if (!(std::fabs(stimet() - F17) < 0.001)) return;
    for (const ScalarSource& r : ScalarSources) {
        if (r.count <= 0 || r.scalar != s) continue;
        const int n = std::min(r.count, MaxScalarSourceCells);
        double sum = 0.0;
        for (int k = 0; k < n; ++k)
            if (isCell(r.cell[k])) sum += topArea(r.cell[k]);
        for (int k = 0; k < n; ++k) {
            const int c = r.cell[k];
            if (isCell(c)) Csource[c] += r.amount / (sum * F17 + 1e-30) * topArea(c);
        }
    }
}

double michaelis(double x, double k) { return x / (k + x); }

// A term that is not a finite number (a decay factor of a negative base, a
// saturation constant of 0 at a concentration of 0) is left out rather than
// spoil the whole field.
void addFinite(int c, double term) {
    if (std::isfinite(term)) Csource[c] += term;
}

void topCellProcesses(int s, int c) {
    const double h = topArea(c) * 1000.0;
    for (int q = 0; q < NoQRecords; ++q) {
        const QRecord& r = QRecords[q];
        if (r.k != s) continue;
        const double p1 = r.values[0];
        switch (r.n) {
            case 1001: addFinite(c, p1 * h); break;
            case 1002: addFinite(c, p1 * h * (r.values[1] - conc(s, c))); break;
            case 1003: addFinite(c, p1 * h * conc(r.ints[0], c) * conc(r.ints[1], c)); break;
            case 1004: addFinite(c, std::max(p1 * conc(r.ints[0], c) * conc(r.ints[1], c), conc(r.ints[1], c)) * h); break;
            case 1012: addFinite(c, p1 * h * conc(r.ints[0], c)); break;
            default: break;
        }
    }
}

void bottomCellProcesses(int s, int c) {
    const double h = Cvol[c] * 1000.0;
    for (int q = 0; q < NoQRecords; ++q) {
        const QRecord& r = QRecords[q];
        if (r.k != s) continue;
        const double p1 = r.values[0];
        switch (r.n) {
            case 2001: addFinite(c, p1 * h); break;
            case 2002: addFinite(c, p1 * h * conc(r.ints[0], c)); break;
            case 2003: addFinite(c, p1 * h * conc(r.ints[0], c) * conc(r.ints[1], c)); break;
            case 2004: addFinite(c, std::max(p1 * conc(r.ints[0], c) * conc(r.ints[1], c), conc(r.ints[1], c)) * h); break;
            default: break;
        }
    }
}

void allCellProcesses(int s, int c) {
    const double h = Cvol[c] * 1000.0;
    const double decayPower = static_cast<double>(F33_2) * F17 - 1.0;
    const double cs = conc(s, c);
    for (int q = 0; q < NoQRecords; ++q) {
        const QRecord& r = QRecords[q];
        if (r.k != s) continue;
        const double* p = r.values;
        const double c1 = conc(r.ints[0], c), c2 = conc(r.ints[1], c), c3 = conc(r.ints[2], c);
        switch (r.n) {
            case 1: addFinite(c, p[0] * h * std::pow(1.0 - std::fabs(p[0]), decayPower)); break;
            case 2: addFinite(c, p[0] * h * c1 * std::pow(1.0 - std::fabs(p[0]), decayPower)); break;
            case 3: addFinite(c, p[0] * h * c1 * c2); break;
            case 4: addFinite(c, std::max(p[0] * c1 * c2, c2) * h); break;
            case 120: addFinite(c, cs * h * p[0] * michaelis(c1, p[1])); break;
            case 230: addFinite(c, cs * h * p[0] * std::min(michaelis(c1, p[1]), michaelis(c2, p[2]))); break;
            case 340:
                addFinite(c, cs * h * p[0] *
                                 std::min({michaelis(c1, p[1]), michaelis(c2, p[2]), michaelis(c3, p[3])}));
                break;
            default: break;
        }
    }
}

// A value of a "timei" series at the current time; one row is a constant.
// Without the series the value is 0, and the log says so once.
double seriesNow(const double* first, int stride, const char* what) {
    if (first && TimeiCount == 1) return first[0];
    int row = 0;
    double w = 0.0;
    if (first && TimeiCount >= 2 && timeiInterpolation(stimet(), row, w))
        return w * first[(row - 1) * stride] + (1.0 - w) * first[row * stride];
    const std::string key = std::string("surface heat exchange without ") + what;
    zlogOnce(key.c_str(), "Warning: no %s series in \"timei\": the surface heat exchange (Q 1060) takes 0\n", what);
    return 0.0;
}

double windNow() {
    if (!TimeiWind) return seriesNow(nullptr, 1, "wind");
    if (TimeiCount == 1) return TimeiWind[0][0];
    int row = 0;
    double w = 0.0;
    if (TimeiCount >= 2 && timeiInterpolation(stimet(), row, w))
        return w * TimeiWind[row - 1][0] + (1.0 - w) * TimeiWind[row][0];
    return seriesNow(nullptr, 1, "wind");
}

// The heat budget of the water surface (code 1060) for the temperature,
// scalar 0: radiation in from the air and the sun, long-wave radiation out,
// conduction to the air and evaporation, per m2 of the top faces.
void surfaceHeatExchange(const QRecord& r) {
    const double* p = r.values;
    const double airTemperature = seriesNow(TimeiExtra, 1, "air temperature");
    const double irradiance = seriesNow(TimeiIrradiance, 1, "irradiance");
    const double wind = windNow();
    const double radiationIn = 0.0049 * std::pow(airTemperature + 273.0, 4.0) *
                                   (p[1] + 0.031 * std::sqrt(std::max(p[2], 0.0))) * (1.0 - p[3]) +
                               p[0] * irradiance;
    for (int c = 1; c <= NoCells; ++c) {
        if (!isTopCell(c)) continue;
        const double t = conc(0, c);
        const double saturationPressure = 4.596 * std::exp(17.27 * t / (237.3 + t));
        // Evaporation from the vapour-pressure deficit of the air (p3, the
        // vapour pressure the emissivity term takes): it cools the water.
        const double evaporation = wind * (saturationPressure - p[2]);
        const double net = radiationIn - p[4] * 0.0049 * std::pow(t + 273.0, 4.0) -
                           p[5] * wind * (t - airTemperature) - evaporation;
        addFinite(c, net * topArea(c) * 1000.0);
    }
}

// The iterative exchange of scalar s with the bed (code 2149), column by
// column at its bottom cell, with the state of each bed column in three rows
// of Bscalar.
void bedExchange(const QRecord& r) {
    const double* p = r.values;
    const int s = r.k;
    const int rowX = r.ints[1], rowY = r.ints[2], rowR = r.ints[3];
    auto validRow = [](int row) { return row >= 0 && row < F79 && row < 10; };
    if (!Bscalar || !Bcell || !validRow(rowX) || !validRow(rowY) || !validRow(rowR)) {
        zlogOnce("bed exchange rows", "Warning: Q 2149 names bed rows outside F 79; the bed exchange is left out\n");
        return;
    }
    const double pp = 0.5 * p[4] / p[3];
    for (int b = 1; b <= NoBedCells; ++b) {
        const int cell = Bcell[b];
        if (!isCell(cell)) continue;
        const double ci1 = conc(r.ints[0], cell), cs = conc(s, cell);
        const double b2 = Bscalar[rowX][b], b3 = Bscalar[rowY][b];
        double rr = Bscalar[rowR][b], x = 0.0, y = 0.0, flux = 0.0, next = rr;
        bool finite = true;
        for (int it = 0; it < 100; ++it) {
            const double d = pp / (0.5 * p[4] / rr + pp + rr * p[1]);
            x = ci1 * p[6] / p[3] + b2 - x * p[0];
            y = p[2] * p[0] * ci1 + b3 + y * (d - 1.0) * pp / p[3];
            flux = p[8] * rr * d * x + p[2] * p[7] * rr * d * y;
            next = p[4] * cs / flux;
            if (!std::isfinite(next) || !std::isfinite(flux)) {
                finite = false;
                break;
            }
            if ((next - rr) / (rr + next) < 0.01) break;
            rr = next;
        }
        if (!finite) continue;
        Bscalar[rowX][b] = x;
        Bscalar[rowY][b] = y;
        Bscalar[rowR][b] = next;
        addFinite(cell, -p[1] * bottomArea(cell) * 1000.0 * flux);
    }
}

// Codes 2030, 1060, 123, 1102, 122, 11 and 2149, each over all its records.
void laterProcesses(int s) {
    const double dt = F17;
    const double n = std::max(F33_2, 1);
    for (int q = 0; q < NoQRecords; ++q) {
        const QRecord& r = QRecords[q];
        if (r.k != s || r.n != 2030) continue;
        for (int c = 1; c <= NoCells; ++c) {
            if (!isBottomCell(c) || !Ckinen) continue;
            const double p1 = r.values[0], p2 = r.values[1], p3 = r.values[2];
            addFinite(c, std::pow(std::max(300.0 * Ckinen[c] - p1, 0.0), p3) * bottomArea(c) * p2 * 1000.0);
        }
    }
    for (int q = 0; q < NoQRecords; ++q)
        if (QRecords[q].k == s && QRecords[q].n == 1060) surfaceHeatExchange(QRecords[q]);
    for (int q = 0; q < NoQRecords; ++q) {
        const QRecord& r = QRecords[q];
        if (r.k != s || r.n != 123) continue;
        for (int c = 1; c <= NoCells; ++c) {
            const double p1 = r.values[0], cs = conc(s, c);
            const double d = p1 * topArea(c) * 1000.0 * std::max(conc(r.ints[0], c) * cs / (cs + p1), 0.0);
            if (std::isfinite(d)) transferVertically(c, d);
        }
    }
    for (int q = 0; q < NoQRecords; ++q) {
        const QRecord& r = QRecords[q];
        if (r.k != s || r.n != 1102 || !CnutH) continue;
        for (int c = 1; c <= NoCells; ++c)
            if (isTopCell(c))
                addFinite(c, (r.values[0] - conc(s, c)) * CnutH[c] * r.values[1] * topArea(c) * 1000.0);
    }
    for (int q = 0; q < NoQRecords; ++q) {
        const QRecord& r = QRecords[q];
        if (r.k != s || r.n != 122) continue;
        for (int c = 1; c <= NoCells; ++c) {
            // No temperature factor: the line carries no coefficient for one.
            const double rate = r.values[0] * conc(r.ints[0], c) * conc(s, c);
            const double mass = Cvol[c] * 1000.0;
            if (dt > 1e-8)
                addFinite(c, std::expm1(rate * ScalarRatePerDay * dt / n) * mass / dt);
            else
                addFinite(c, rate * ScalarRatePerDay / n * mass);
        }
    }
    for (int q = 0; q < NoQRecords; ++q) {
        const QRecord& r = QRecords[q];
        if (r.k != s || r.n != 11) continue;
        for (int c = 1; c <= NoCells; ++c) {
            const double d = r.values[0] * topArea(c) * 1000.0 * std::max(conc(s, c), 0.0);
            if (std::isfinite(d)) transferVertically(c, d);
        }
    }
    for (int q = 0; q < NoQRecords; ++q)
        if (QRecords[q].k == s && QRecords[q].n == 2149) bedExchange(QRecords[q]);
}

}  // namespace

// The vertical transfer of a flux d out of cell c: upwards into the cell
// above, downwards into the cell below; what leaves through the surface or
// the bed is gone.
void transferVertically(int c, double d) {
    if (d > 0.0) {
        const int above = Ccellt[c];
        if (!isCell(above)) return;
        Csource[c] -= d;
        Csource[above] += d;
    } else if (d < 0.0) {
        Csource[c] += d;
        const int below = Ccellb[c];
        if (isCell(below)) Csource[below] -= d;
    }
}


void scalarSources() {
    const int s = Equation - 8;
    if (!validScalar(s) || !Cap || !Csource) return;
    releases(s);
    // A group's own scalar inflow, unless an M line gives that group's value
    // for this scalar: both would put the group's water into Cap twice and
    // leave the inflow at a blend of the two values.
    for (int g = 1; g <= 9; ++g)
        if (takesScalarInflow(g) && DischargeGroups[g].reserved1 == s && mLineOf(g, s) < 0)
            addGroupInflow(g, DischargeGroups[g].reserved2);
    if (NoMDataSets > 0)
        for (int g = 1; g <= 9; ++g)
            if (takesScalarInflow(g) && mLineOf(g, s) >= 0) addGroupInflow(g, mInflowValue(g, s));
    for (int c = 1; c <= NoCells; ++c) {
        if (isTopCell(c)) topCellProcesses(s, c);
        if (isBottomCell(c)) bottomCellProcesses(s, c);
        allCellProcesses(s, c);
    }
    waterQualityGrowth();
    laterProcesses(s);
}
