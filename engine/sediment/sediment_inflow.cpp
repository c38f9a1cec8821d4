// The boundary terms of the suspended-sediment equations at the discharge
// groups: the discharge of each group for the current time, the
// concentration that enters through each inflow group (time series, M data
// sets, recirculation of the outflow, or the "inspace" polynomial), how that
// inflow is spread over the group's faces and cells, the booking of the
// inflowing mass, and the outflow terms of the bed-cell balance.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/pressure_correction.h"
#include "engine/setup/checked_file.h"
#include "engine/solver/concentration.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/side_files.h"
#include "engine/state/suspended_sediment.h"
#include "engine/state/timei_arrays.h"

namespace {

constexpr int Groups = 9;
// Values per row of the series' concentration table (TimeiConc[row][0..19]).
constexpr int ConcentrationSlots = 20;

// The cell a group face feeds: Fcell1, or Fcell2 where Fcell1 is 0.
int cellOf(int f) { return Fcell1[f] > 0 ? Fcell1[f] : Fcell2[f]; }

bool isBottomCell(int c) { return c > 0 && Ccellb[c] <= 0; }

int bedCellOf(int c) { return Cbedcell && c > 0 ? Cbedcell[c] : 0; }

bool hasFaces(int g) { return DischargeGroups[g].surfno > 0 && DischargeGroups[g].surf; }

// The equation rows the inflow of size s writes.
struct Rows {
    double* ap;
    double* source;
    int s;
    bool bookBedDischarge;  // BedBoundaryDischarge is booked once, with size 1
};

void addBedDischarge(const Rows& rows, int c, double value) {
    if (!rows.bookBedDischarge || !BedBoundaryDischarge || !isBottomCell(c)) return;
    const int b = bedCellOf(c);
    if (b >= 1) BedBoundaryDischarge[b] += value;
}

// The inflowing sediment mass (kg) of a face that receives the water mass
// flux `flux` (kg/s) with volume concentration c during one time step.
void book(int s, double flux, double c) {
    const double mass = flux * F17 * c * F11;
    InflowMass += mass;
    if (s >= 0 && s < SedimentSizeSlots) SizeInflow[s] += mass;
}

// --- Discharges and inflow concentrations ---------------------------------------

bool seriesUsable() { return TimeSeriesOn > 0 && TimeiCount >= 1 && TimeiTimes && TimeiDischarge; }

// The two rows around the current time and the weight of the earlier one.
struct Interpolation {
    int k;
    double w;
};

Interpolation seriesPosition() {
    const int rows = TimeiCount;
    if (rows < 2) return {0, 0.0};
    const double t = stimet();
    int k = 1;
    while (k < rows && !(TimeiTimes[k] > t)) ++k;
    k = std::min(k, rows - 1);
    const double w = std::min(1.0, std::max(0.0, TimeiTimes[k] - t) / (TimeiTimes[k] - TimeiTimes[k - 1] + 1e-20));
    return {k, w};
}

// Inflow groups x sizes beyond the concentration table cannot be told apart;
// such a case is refused rather than read from neighbouring columns.
void checkConcentrationRoom(int sizes) {
    int inflowGroups = 0;
    for (int g = 1; g <= Groups; ++g)
        if (DischargeGroups[g].type == 1 && hasFaces(g)) ++inflowGroups;
    const int needed = inflowGroups * sizes;
    if (needed >= ConcentrationSlots)
        fatalError(1,
                   "Error: inflow concentrations of %d inflow groups for %d sediment sizes need %d values per row of "
                   "the timei series, more than the %d it holds\n",
                   inflowGroups, sizes, needed, ConcentrationSlots - 1);
}

// GroupDischarge of every group with faces and the inflow concentration c[g]
// of size s (column `column(m)` of the series for the m-th inflow group).
template <class Column>
void dischargesAndConcentrations(int s, double* c, Column column) {
    std::fill(c, c + Groups + 1, 0.0);
    if (seriesUsable()) {
        const Interpolation at = seriesPosition();
        if (F377 > 0 && at.k >= F377) F174_3 = 2;
        int m = 0;
        for (int g = 1; g <= Groups; ++g) {
            if (!hasFaces(g)) continue;
            if (at.k == 0) {
                GroupDischarge[g] = TimeiDischarge[0][g] * 1000.0;
            } else {
                GroupDischarge[g] =
                    (TimeiDischarge[at.k - 1][g] * at.w + TimeiDischarge[at.k][g] * (1.0 - at.w)) * 1000.0;
            }
            if (DischargeGroups[g].type != 1) continue;
            const int col = column(++m);
            if (!TimeiConc || col < 0 || col >= ConcentrationSlots) continue;
            c[g] = at.k == 0 ? TimeiConc[0][col]
                             : TimeiConc[at.k - 1][col] * at.w + TimeiConc[at.k][col] * (1.0 - at.w);
        }
        return;
    }
    for (int g = 1; g <= Groups; ++g) {
        GroupDischarge[g] = DischargeGroups[g].discharge;
        if (NoMDataSets > 0)
            c[g] = M_5[g].value[1];
        else
            c[g] = TimeiConc && s >= 0 && s < ConcentrationSlots ? TimeiConc[0][s] : 0.0;
    }
}

// --- Recirculation -----------------------------------------------------------------

// Appends text to "outconc"; a file that cannot be written is said once in
// "zidido" and on standard error, counts as lost output, and the run goes on
// without its lines.
void appendOutconc(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void appendOutconc(const char* fmt, ...) {
    CheckedAppend file("outconc");
    if (!file) return;
    va_list args;
    va_start(args, fmt);
    std::vfprintf(file.get(), fmt, args);
    va_end(args);
}

bool everyIterations(int n) { return n > 0 && Iter.load() % n == 0; }

// The mean outflow concentration of size s over the faces of group 2; a
// group without area gives 0.
double outflowConcentration(int s) {
    const DischargeGroup& g = DischargeGroups[2];
    double sum = 0.0, area = 0.0;
    for (int k = 0; k < g.surfno && g.surf; ++k) {
        const int f = g.surf[k];
        sum += Farea[f] * Cconc[s][cellOf(f)];
        area += Farea[f];
    }
    if (!(area > 0.0)) return 0.0;
    const double n = sum / area;
    return std::isnan(n) ? 0.0 : n;
}

// Averages of F 537 over three periods, in the calls that wrote a value.
void periodAverages(int s, double n, int sizes) {
    if (!RecircStarted) {
        for (double* row : RecircAverage) std::fill(row, row + SedimentSizeSlots, 0.0);
        RecircSamples = 0;
        RecircPeriod = 0;
        RecircStarted = 1;
    }
    const double t = stimet();
    auto close = [&](int period) {
        for (int q = 1; q <= sizes; ++q)
            RecircAverage[period][q] = RecircSamples > 0 ? RecircAverage[period][q] / RecircSamples : 0.0;
        RecircPeriod = period + 1;
        RecircSamples = 0;
    };
    if (t > 252000.0 && RecircPeriod == 0 && s == 1) close(0);
    if (t > 504000.0 && RecircPeriod == 1 && s == 1) close(1);
    if (RecircPeriod < 3) RecircAverage[RecircPeriod][s] += n;
    if (s == sizes && RecircPeriod < 3) ++RecircSamples;
    // The last period ends with the last size of a step, after that size's
    // sample, so that every size has the same samples in its mean.
    if (t > 755990.0 && RecircPeriod == 2 && s == sizes) {
        close(2);
        for (int period = 0; period < 3; ++period) {
            appendOutconc("Av%d: ", period);
            for (int q = 1; q <= sizes; ++q) appendOutconc("%lf ", RecircAverage[period][q]);
            appendOutconc("\n");
        }
    }
}

// The concentration of group 1 from the outflow of group 2.
void recirculate(int s, double* c, bool multi) {
    if (!(F174_3 > 0 || F464 > 0) || DischargeGroups[2].type != 0 || DischargeGroups[1].type != 1) return;
    double n = outflowConcentration(s);
    if (!multi) n = std::max(0.0, n);
    const int mode = F174_3;
    if (mode > 0 && mode <= 6) {
        double value = n;
        if (mode == 6) value = 1.05 * n;
        if (multi) value *= F457;
        c[1] = value;
        RecircConc[s] = value;
    }
    const bool write = (mode > 1 && everyIterations(100)) || everyIterations(F464);
    if (!write) return;
    const int sizes = sedimentSizeCount();
    if (!multi) {
        appendOutconc("%lf sec, %lg\n", stimet(), n);
        return;
    }
    if (s == 1) appendOutconc("%lf sec, ", stimet());
    appendOutconc("%lg ", n);
    if (s == sizes) appendOutconc("\n");
    if (F537 == 1) periodAverages(s, n, sizes);
}

// --- Distribution over the faces -----------------------------------------------------

// The water each face of group g lets in (kg/s), as the flow spreads the
// group's discharge: by a logarithmic velocity profile with the bed roughness
// F 202 value 2 where F 202 is above 0, otherwise uniformly by area. Faces
// without a cell take none. A roughness that is not positive spreads the
// inflow by area instead of dividing by it.
std::vector<double> faceWater(int g) {
    const DischargeGroup& group = DischargeGroups[g];
    std::vector<double> water(static_cast<std::size_t>(group.surfno), 0.0);
    if (F202 <= 0) {
        const double speed = GroupDischarge[g] / (group.area + 1e-30);
        for (int k = 0; k < group.surfno; ++k)
            if (cellOf(group.surf[k]) > 0) water[static_cast<std::size_t>(k)] = Farea[group.surf[k]] * speed;
        return water;
    }
    const double ks = F202_2;
    double z0 = 100000.0;
    for (int k = 0; k < group.surfno; ++k) {
        const int cell = cellOf(group.surf[k]);
        if (isBottomCell(cell)) z0 = std::min(z0, Cz[cell] - Ckdist[cell]);
    }
    // The walk from the last face to the first: with F 202 2 each column's
    // bed is its bottom cell's, taken on for the faces above it.
    double bed = z0, sum = 0.0;
    for (int k = group.surfno - 1; k >= 0; --k) {
        const int f = group.surf[k], cell = cellOf(f);
        if (cell <= 0) continue;
        if (F202 == 2 && isBottomCell(cell)) bed = Cz[cell] - Ckdist[cell];
        double lambda = ks > 0.0 ? std::log((Cz[cell] - bed) * 30.0 / ks) : 1.0;
        if (!(lambda >= 1e-7)) lambda = 1e-7;
        water[static_cast<std::size_t>(k)] = lambda;
        sum += lambda * Farea[f];
    }
    const double v = GroupDischarge[g] / (sum + 1e-30);
    for (int k = 0; k < group.surfno; ++k) water[static_cast<std::size_t>(k)] *= Farea[group.surf[k]] * v;
    return water;
}

// The faces of group g in the order their terms are added: the logarithmic
// profile from the last face to the first.
template <class Visit>
void eachInflowFace(int g, Visit visit) {
    const DischargeGroup& group = DischargeGroups[g];
    if (F202 > 0)
        for (int k = group.surfno - 1; k >= 0; --k) visit(k, group.surf[k]);
    else
        for (int k = 0; k < group.surfno; ++k) visit(k, group.surf[k]);
}

// The inflow of group g with concentration c, the sediment carried by the
// water of each face in proportion.
void profileInflow(const Rows& rows, int g, double c) {
    const std::vector<double> water = faceWater(g);
    eachInflowFace(g, [&](int k, int f) {
        const int cell = cellOf(f);
        if (cell <= 0) return;
        const double flux = water[static_cast<std::size_t>(k)];
        rows.ap[cell] += flux;
        rows.source[cell] += flux * c;
        addBedDischarge(rows, cell, flux);
        book(rows.s, flux, c);
    });
}

// The bottom cell of c's column, and how many cells lie below c in it (the
// column's cells need not be numbered in order).
struct ColumnPlace {
    int bottom;
    int below;
};

ColumnPlace columnPlace(int c) {
    ColumnPlace place{c, 0};
    while (place.below < NoCells && Ccellb[place.bottom] > 0 && Ccellb[place.bottom] <= NoCells) {
        place.bottom = Ccellb[place.bottom];
        ++place.below;
    }
    return place;
}

// The inflow of group g whose sediment enters only with the water of the faces
// `takes` chooses. Every face lets its water in as the flow does (the central
// coefficients); the group's whole sediment, its discharge times c, is
// carried by the chosen faces' water, so their cells take a higher
// concentration and the others clean water. Without a chosen face that
// carries water the sediment enters with all of it.
template <class Takes>
void chosenFacesInflow(const Rows& rows, int g, double c, Takes takes) {
    const std::vector<double> water = faceWater(g);
    double all = 0.0, chosen = 0.0;
    eachInflowFace(g, [&](int k, int f) {
        const int cell = cellOf(f);
        if (cell <= 0) return;
        all += water[static_cast<std::size_t>(k)];
        if (takes(cell)) chosen += water[static_cast<std::size_t>(k)];
    });
    const bool none = !(chosen > 0.0);
    const double scale = none ? 1.0 : all / chosen;
    eachInflowFace(g, [&](int k, int f) {
        const int cell = cellOf(f);
        if (cell <= 0) return;
        const double flux = water[static_cast<std::size_t>(k)];
        rows.ap[cell] += flux;
        addBedDischarge(rows, cell, flux);
        if (!none && !takes(cell)) return;
        rows.source[cell] += flux * scale * c;
        book(rows.s, flux * scale, c);
    });
}

// The sediment enters only through the columns whose bottom cell centre lies
// below the lowest column's bottom cell top, over all their cells.
void lowColumnInflow(const Rows& rows, int g, double c) {
    const DischargeGroup& group = DischargeGroups[g];
    double h0 = 1e20;
    for (int k = 0; k < group.surfno; ++k) {
        const int cell = cellOf(group.surf[k]);
        if (isBottomCell(cell)) h0 = std::min(h0, Cz[cell] + 2.0 * Ckdist[cell]);
    }
    chosenFacesInflow(rows, g, c, [h0](int cell) { return h0 > Cz[columnPlace(cell).bottom]; });
}

// The sediment enters through the lowest F 455 cells of each column; the
// water of the cells above them enters clean.
void lowestCellsInflow(const Rows& rows, int g, double c) {
    chosenFacesInflow(rows, g, c, [](int cell) { return columnPlace(cell).below < F455; });
}

// The ten coefficients of the "inspace" polynomial of size s at the current
// time.
void inspaceCoefficients(int s, double* a) {
    std::fill(a, a + InspaceValues + 1, 0.0);
    const int count = InspaceTimeCount;
    if (count <= 0 || !InspaceC || !InspaceTimes) {
        if (InspaceB && s >= 0 && s < InspaceBSize)
            for (int v = 1; v <= InspaceValues; ++v) a[v] = InspaceB[s][v];
        return;
    }
    if (s < 0 || s >= InspaceSizeSlots) return;
    if (count == 1) {
        for (int v = 1; v <= InspaceValues; ++v) a[v] = InspaceC[0][s][v];
        return;
    }
    const double t = stimet();
    int i = 1;
    while (i < count - 1 && !(InspaceTimes[i] > t)) ++i;
    const double w = std::min(1.0, (InspaceTimes[i] - t) / (InspaceTimes[i] - InspaceTimes[i - 1] + 1e-20));
    for (int v = 1; v <= InspaceValues; ++v) a[v] = InspaceC[i][s][v] * (1.0 - w) + InspaceC[i - 1][s][v] * w;
}

void inspaceInflow(const Rows& rows, int sizeForPolynomial, bool multi) {
    double a[InspaceValues + 1];
    inspaceCoefficients(sizeForPolynomial, a);
    const double factor = sizeForPolynomial >= 0 && sizeForPolynomial <= G31Capacity ? G31_3[sizeForPolynomial] : 1.0;
    for (int g = 1; g <= Groups; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (!hasFaces(g) || group.type != 1) continue;
        const double speed = GroupDischarge[g] / (group.area + 1e-30);
        double top = -1e30;
        for (int k = 0; k < group.surfno; ++k) top = std::max(top, PointZ[Fpoint3[group.surf[k]]]);
        for (int k = 0; k < group.surfno; ++k) {
            const int f = group.surf[k], cell = cellOf(f);
            if (cell <= 0) continue;
            rows.ap[cell] += Farea[f] * speed;
            const double x = Cx[cell], y = Cy[cell], d = top - Cz[cell];
            double h = a[1] + a[2] * x + a[3] * y + a[4] * d + a[5] * x * x + a[6] * y * y + a[7] * d * d +
                       a[8] * x * y + a[9] * x * d + a[10] * y * d;
            if (h > 1.0 || h < -1e-7 || std::isnan(h)) {
                if (multi)
                    zlog("Probable error in inspace file. Concentration for size %d is %lg\n", rows.s, h);
                else
                    zlog("Probable error in inspace file. Concentration for size 1 is %lg\n", h);
                fatalError(-1, "Location xyz coordinates: (%lf,%lf,%lf)", Cx[cell], Cy[cell], Cz[cell]);
            }
            h *= factor;
            rows.source[cell] += Farea[f] * h * speed;
            addBedDischarge(rows, cell, Farea[f] * speed);
            book(rows.s, Farea[f] * speed, h);
        }
    }
}

OncePerLog reportedNoRows;

bool rowsExist(const Rows& rows) {
    if (rows.ap && rows.source && Cconc) return true;
    if (reportedNoRows.first())
        zlog("The sediment inflow has no equation rows to write in this run; no inflow terms are added\n");
    return false;
}

}  // namespace

void sedimentInflowSingle() {
    const Rows rows{Cap, Csource, 1, true};
    if (!rowsExist(rows)) return;
    if (InspaceA == 1) {
        double c[Groups + 1];
        dischargesAndConcentrations(1, c, [](int) { return -1; });
        inspaceInflow(rows, 1, false);
        return;
    }
    if (InspaceA != 0) return;
    if (seriesUsable()) checkConcentrationRoom(1);
    double c[Groups + 1];
    dischargesAndConcentrations(1, c, [](int m) { return m; });
    recirculate(1, c, false);
    if (F202 < 0) return;
    for (int g = 1; g <= Groups; ++g) {
        if (!hasFaces(g) || DischargeGroups[g].type != 1) continue;
        profileInflow(rows, g, c[g]);
    }
}

void sedimentInflowMulti(int s) {
    const int n = sedimentSizeCount();
    if (s < 1 || s > n || !CapOfSize || !Csourcem) {
        rowsExist({nullptr, nullptr, s, false});
        return;
    }
    const Rows rows{CapOfSize[s], Csourcem[s], s, s == 1};
    if (!rowsExist(rows)) return;
    // The polynomial gives each inflow cell its concentration: F 455 and
    // F 497 have nothing left to place (they left the case without inflow).
    if (InspaceA == 1) {
        double c[Groups + 1];
        dischargesAndConcentrations(s, c, [](int) { return -1; });
        inspaceInflow(rows, s, true);
        return;
    }
    if (InspaceA != 0) return;
    if (seriesUsable()) checkConcentrationRoom(n);
    double c[Groups + 1];
    dischargesAndConcentrations(s, c, [s, n](int m) { return s + n * (m - 1); });
    recirculate(s, c, true);
    for (int g = 1; g <= Groups; ++g) {
        if (!hasFaces(g) || DischargeGroups[g].type != 1) continue;
        // The water enters each cell as the flow lets it in: with a
        // logarithmic inflow profile (F 202 > 0) the sediment equation of
        // every size must take the same profile, or the water its central
        // coefficient carries in differs from the flow's cell by cell and
        // each size loses or gains mass in step with its own stratification.
        if (F455 == 0 && F497 == 0)
            profileInflow(rows, g, c[g]);
        else if (F455 == 0 && F497 > 0)
            lowColumnInflow(rows, g, c[g]);
        else if (F455 > 0 && F497 == 0)
            lowestCellsInflow(rows, g, c[g]);
    }
}

void sedimentGroupBoundary(int s) {
    if (!Bap || s < 1 || s > sedimentSizeCount()) return;
    double c[Groups + 1];
    dischargesAndConcentrations(s, c, [](int) { return -1; });
    // The outflows as the flow has them: a group without a discharge of its
    // own carries the inflow, and is no outlet without water.
    applyOutflowDischarges();
    auto addOutflow = [&](int cell, double t) {
        const int b = bedCellOf(cell);
        if (!isBottomCell(cell) || b < 1) return;
        Bap[s][b] += t;
        if (s == 1 && BedBoundaryDischarge) BedBoundaryDischarge[b] -= t;
    };
    // Each outlet face takes out of its bed cell the water the outlet's
    // booking gives it (the outflow of the continuity table): a share of its
    // own made the bed cells lose or keep sediment the outlet did not book.
    std::vector<double> share;
    const double downstreamLevel = seriesDownstreamLevel();
    for (int g = 1; g <= Groups; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (!hasFaces(g) || group.type != 0) continue;
        outflowFaceWater(g, GroupDischarge[g], downstreamLevel, share);
        for (int k = 0; k < group.surfno && k < static_cast<int>(share.size()); ++k)
            addOutflow(cellOf(group.surf[k]), share[k]);
    }
    if (NoListedCells > 0 && ListedCell && ListedFlux) {
        const int row = sedimentSizeCount() == 1 ? 1 : s;
        for (int k = 1; k <= NoListedCells; ++k) {
            const int cell = ListedCell[k];
            const int b = bedCellOf(cell);
            if (cell < 1 || cell > NoCells || !isBottomCell(cell) || b < 1 || !(ListedFlux[k] < 0.0)) continue;
            Bap[row][b] += -1000.0 * ListedFlux[k];
        }
    }
}
