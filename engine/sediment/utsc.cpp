// The sediment time loop: each step recomputes the water flow when it is due,
// solves the suspended concentration of every grain size, updates the bed
// layers and the bed level, keeps the mass balance and writes the monitoring
// and result files at their intervals.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/grid/metric.h"
#include "engine/output/paraview.h"
#include "engine/output/output.h"
#include "engine/sediment/bed_change.h"
#include "engine/sediment/grain_fractions.h"
#include "engine/sediment/option_effects.h"
#include "engine/sediment/sediment.h"
#include "engine/sediment/sediment_loop_helpers.h"
#include "engine/setup/case_files.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/solver.h"
#include "engine/flow/source_terms.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/engine_lock.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_jobs.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/side_files.h"
#include "engine/state/structured_grid.h"
#include "engine/state/suspended_sediment.h"
#include "engine/state/timei_arrays.h"
#include "engine/state/timei_series.h"
#include "engine/state/timeo_requests.h"
#include "engine/state/water_flow.h"

using namespace sediment_loop;

namespace {

// How one step ended.
enum class StepEnd { Continue, Return };

bool oneSizeSimple() { return sizes() == 1 && FlagTSC <= 2; }

void setWrittenFrom(const char* text) { std::snprintf(WrittenFrom, WrittenFromSize, "%s", text); }

void advanceTime(double dt) { setStimet(stimet() + dt); }

// --- Bookkeeping before the flow ---------------------------------------------

void chooseQuietness() {
    const int it = Iter;
    const bool loud = F1 == 'D' || F1 == 'E' || it <= 9 || it == iterGlobalMax || (it <= 99 && it % 10 == 0) ||
                      everySteps(F53) || (F1 == 'J' && it % 100 == 0);
    Quiet = loud ? 0 : 1;
}

void timedAlldataSave() {
    if (AlldataTimesCount <= 0 || NextAlldataTime >= AlldataTimesCount || NextAlldataTime >= MaxAlldataTimes) return;
    if (!(stimet() > AlldataTimes[NextAlldataTime])) return;
    setStatusText("Writing alldata file");
    runJobs().writeAlldata();
    writeParaView3D(0);
    forBedPoints([](int i, int j) { koominLevel[1][i][j] = 0.0; });
    ++NextAlldataTime;
    setStatusText("Have written alldata file");
}

void copyConcentrationsToOld(int first, int last) {
    if (!Cconc_old) return;
    for (int s = 1; s <= sizes(); ++s)
        for (int c = first; c <= last; ++c) Cconc_old[s][c] = Cconc[s][c];
}

// Time step from the time series, then the F 532 ramp.
void chooseTimeStep() {
    if (TimeiTimeStepGiven == 1 && TimeiCount > 0 && TimeiTimes && TimeiTimeStep) {
        const int rows = TimeiCount;
        int j = 0;
        while (j < rows && TimeiTimes[j] < stimet()) ++j;
        F17 = TimeiTimeStep[std::min(j, rows - 1)];
    }
    if (F532 > 0) {
        const int it = Iter;
        if (it > F532)
            F17 = F532_3;
        else if (it == 1)
            F17 = F532_2;
        else
            F17 = std::min(F532_3, F532_2 * std::pow(F532_3 / F532_2, static_cast<double>(it - 1) / F532));
    }
}

// --- Water flow --------------------------------------------------------------

void runFlowDriver() {
    RunJobs& jobs = runJobs();
    if (F328 == 1)
        jobs.watersolve_new();
    else if (F170 > 0)
        jobs.watersolve_fast();
    else if (Hydrostatic == 0 && F152 == 0)
        jobs.WaterSolve();
    else if (F152 > 0)
        jobs.watersolve_multilevel();
    else if (Hydrostatic == 1)
        jobs.watersolve_hystat();
    else if (Hydrostatic == 2) {
        for (int g = 1; g < DischargeGroupCount; ++g) {
            DischargeGroup& group = DischargeGroups[g];
            if (std::fabs(group.discharge) <= 1e-20 || !group.surf) continue;
            double area = 0.0;
            for (int k = 0; k < group.surfno; ++k) area += Farea[group.surf[k]];
            group.area = area;
        }
    } else if (Hydrostatic == 3) {
        jobs.watersolve_2d();
    } else if (Hydrostatic == 4) {
        // Both drivers solve the same step: each moves the time on by a
        // step, so the second starts from the time the step began.
        const double before = stimet();
        jobs.watersolve_2d();
        setStimet(before);
        jobs.WaterSolve();
    }
}

// One water-flow pass per grid group. The simulated time moves on once per
// step: the passes of the further groups cover the same interval as the
// first, so the time they add is taken back.
// The loop's error stop: the result and restart files of the state reached,
// so that a long run that has to stop still leaves them.
StepEnd stopOnError(const char* where) {
    zlog("Written from morphology due to ErrorBreak %d in %s\n", ErrorBreak.load(), where);
    setWrittenFrom("Written from morphology due to error");
    runJobs().writeOutputFiles();
    return StepEnd::Return;
}

// Whether the last water-flow pass recomputed the flow on the grid the
// sediment step uses.
bool FlowRecomputed = true;
// Whether the water-flow pass of this step has moved the time on; a bed
// change that follows a flow that did not (no flow driver) moves it itself.
bool TimeAdvanced = false;

// The face fluxes of the last flow solve. The grid built again on the moved
// bed gets fluxes made from the cell velocities, which do not keep the water
// of the cells where the bed changes (over an eroding bump a third of the
// throughflow); while the grid keeps its cells and faces, the steps without a
// new flow carry the sediment on the solved fluxes instead.
class SolvedFluxes {
  public:
    void keep() {
        if (!Fflux) return;
        fluxes_.assign(Fflux, Fflux + NoSurfaces + 1);
        cells_ = NoCells;
        SedimentSolvedFluxes.fluxes = fluxes_;
        SedimentSolvedFluxes.cells = cells_;
    }
    void forget() {
        fluxes_.clear();
        carried_ = false;
        SedimentSolvedFluxes.clear();
    }
    // A run restarted from "alldata" between two flow solves goes on with
    // the fluxes of the last solve before it, which the file kept; its first
    // step then needs no flow of its own.
    void startRun() {
        const CarriedFluxes kept = SedimentSolvedFluxes;
        forget();
        if (AlldataRestart == 0 || F454 <= 1 || GridGroupCount != 1 || kept.cells != NoCells ||
            kept.fluxes.size() != static_cast<std::size_t>(NoSurfaces) + 1)
            return;
        fluxes_ = kept.fluxes;
        cells_ = kept.cells;
        SedimentSolvedFluxes = kept;
        carried_ = true;
    }
    bool carried() const { return carried_; }
    // The grid has gained or lost cells since the flow was solved: the
    // solved fluxes have no faces to go on.
    bool stale() const {
        return !fluxes_.empty() && (cells_ != NoCells || fluxes_.size() != static_cast<std::size_t>(NoSurfaces) + 1);
    }
    // Puts the solved fluxes in place of the grid's own when the grid still
    // has the cells and faces they were solved on.
    void apply() {
        active_ = false;
        if (!Fflux || fluxes_.size() != static_cast<std::size_t>(NoSurfaces) + 1 || cells_ != NoCells) return;
        grid_.assign(Fflux, Fflux + NoSurfaces + 1);
        std::copy(fluxes_.begin(), fluxes_.end(), Fflux);
        active_ = true;
    }
    void restore() {
        if (active_) std::copy(grid_.begin(), grid_.end(), Fflux);
        active_ = false;
    }

  private:
    std::vector<double> fluxes_, grid_;
    int cells_ = 0;
    bool active_ = false;
    bool carried_ = false;
};

SolvedFluxes FlowFluxes;

// The group discharges (m3/s) a "timei" series gives at time t, as the
// inflow of the sediment step interpolates them; empty without a series.
std::vector<double> seriesDischarges(double t) {
    if (!(TimeSeriesOn > 0 && TimeiCount >= 1 && TimeiTimes && TimeiDischarge)) return {};
    const int rows = TimeiCount;
    std::vector<double> q(10, 0.0);
    if (rows < 2) {
        for (int g = 1; g <= 9; ++g) q[static_cast<std::size_t>(g)] = TimeiDischarge[0][g];
        return q;
    }
    int k = 1;
    while (k < rows && !(TimeiTimes[k] > t)) ++k;
    k = std::min(k, rows - 1);
    const double w = std::min(1.0, std::max(0.0, TimeiTimes[k] - t) / (TimeiTimes[k] - TimeiTimes[k - 1] + 1e-20));
    for (int g = 1; g <= 9; ++g)
        q[static_cast<std::size_t>(g)] = TimeiDischarge[k - 1][g] * w + TimeiDischarge[k][g] * (1.0 - w);
    return q;
}

// The series' discharges the kept fluxes were solved for. A step between two
// solves whose series brings more or less water than the kept fluxes carry
// would make or lose the sediment of the difference at the inflow (a
// hydrograph with F 454 10 ended 0.6 % off, 3.4 % on a steeper one): such a
// step solves its flow, so F 454 thins the solves only while the inflow holds.
std::vector<double> SolvedSeriesDischarges;

bool seriesInflowChanged(double t) {
    const std::vector<double> now = seriesDischarges(t);
    if (now.empty() || SolvedSeriesDischarges.size() != now.size()) return false;
    for (std::size_t g = 1; g < now.size(); ++g)
        if (std::fabs(now[g] - SolvedSeriesDischarges[g]) > 1e-12 * std::max(1.0, std::fabs(now[g]))) return true;
    return false;
}

StepEnd waterFlow() {
    const double timeBefore = stimet();
    FlowRecomputed = true;
    double timeAfterFirst = timeBefore;
    for (int group = 1; group <= GridGroupCount; ++group) {
        setSedimentRange(group);
        if (group > 1) setStimet(timeBefore);
        const int it = Iter;
        // A grid that gained or lost cells since the last flow has no flow
        // of its own to carry the sediment: the flow is solved on it.
        // A restart that carries the last solve's fluxes goes on with them.
        const bool flowDue = (it <= 1 && !FlowFluxes.carried()) || everySteps(F454) || F454 <= 0 ||
                             (group == 1 && FlowFluxes.stale()) || seriesInflowChanged(timeBefore + F17);
        const double started = wallSeconds();
        if (!flowDue) {
            FlowRecomputed = false;
            if (group == 1) advanceTime(F17);
        } else {
            runFlowDriver();
            if (ErrorBreak == 1) return stopOnError("a WaterSolve function");
            if (F1 == 'P') logWaterSolveTime(started);
        }
        // One grid group's fluxes only: with several, each solve holds its
        // own group's faces.
        if (GridGroupCount == 1 && F454 > 1) {
            if (flowDue) {
                FlowFluxes.keep();
                SolvedSeriesDischarges = seriesDischarges(stimet());
            }
        } else {
            FlowFluxes.forget();
        }
        if (group == 1)
            timeAfterFirst = stimet();
        else
            setStimet(timeAfterFirst);
    }
    TimeAdvanced = stimet() != timeBefore;
    return StepEnd::Continue;
}

// --- Sediment concentration ----------------------------------------------

// The concentration's central coefficient is the sum of its neighbour
// coefficients, which keeps the sediment only where the water fluxes of the
// cell's faces balance. They do only as far as the flow has converged: on a
// grid built again on the moved bed when the flow was not recomputed since
// (F 454 above 1), in the steps after the rebuild took cells out of (or
// added cells to) columns, and after the few iterations of a step on a fine
// vertical grid, cells are off by up to a percent of their throughflow, and
// the water a cell gains or loses in net took its concentration with it:
// cells off by less than a thousandth of their throughflow (a 20-level
// flume with 1000 s steps) still made 0.02 % of the pick-up.
// Every step the faces between the cells of each column therefore carry,
// from the bed up, what the horizontal faces and the discharge groups leave
// each cell, so that the suspended sediment rides on a balanced flow. The
// flow's own fluxes are given back after the concentration is solved.
// The water cell c sends out through one horizontal side: through its own
// face, or, for a top cell beside a taller column (F 137), through the faces
// of the cells its list on that side names (its own face there is only a
// stand-in that the equations skip). `facing` is the listed cells' face
// towards c; `sign` turns the face's flux into an outflow of c.
double sideOutflow(int c, int* own, const int* count, int* const* cells, const int* facing, double sign) {
    if (F137 <= 0 || !count || !cells || count[c] <= 0 || !cells[c]) return sign * Fflux[own[c]];
    double out = 0.0;
    for (int k = 0; k < std::min(count[c], znumber); ++k) {
        const int n = cells[c][k];
        if (n >= 1 && n <= NoCells) out += sign * Fflux[facing[n]];
    }
    return out;
}

double horizontalOutflow(int c) {
    return sideOutflow(c, Csurfe, CmultiCountE, CmultiCellE, Csurfw, 1.0) +
           sideOutflow(c, Csurfw, CmultiCountW, CmultiCellW, Csurfe, -1.0) +
           sideOutflow(c, Csurfn, CmultiCountN, CmultiCellN, Csurfs, 1.0) +
           sideOutflow(c, Csurfs, CmultiCountS, CmultiCellS, Csurfn, -1.0);
}

// The coefficients of the listed cells of a top cell beside a taller column
// (F 137): they take the place of the cell's plain coefficient on that side,
// so its central coefficient holds them as well.
double listCoefficientSum(int c) {
    if (F137 <= 0) return 0.0;
    auto side = [c](const int* count, double* const* anb) {
        double sum = 0.0;
        if (!count || !anb || count[c] <= 0 || !anb[c]) return sum;
        for (int k = 0; k < std::min(count[c], znumber); ++k) sum += anb[c][k];
        return sum;
    };
    return side(CmultiCountE, CmultiAnbE) + side(CmultiCountW, CmultiAnbW) + side(CmultiCountN, CmultiAnbN) +
           side(CmultiCountS, CmultiAnbS);
}

class BalancedColumnFluxes {
  public:
    void apply() {
        if (!Csource || !Fflux || !Ccellb || !Ccellt || !Csurft || !Cvol) return;
        active_ = true;
        const int n = NoCells;
        std::vector<double> source(Csource, Csource + n + 1);
        for (int c = FirstCell; c <= LastCell; ++c) Csource[c] = -horizontalOutflow(c);
        // The outlet's cells give up the water the flow's continuity took
        // out of them, as the outflow's sediment is booked by it.
        addDischargeGroupSources(seriesDownstreamLevel(), GroupSourcePass::Balance);
        faces_.clear();
        defect_.assign(static_cast<std::size_t>(n) + 1, 0.0);
        auto above = [n](int k) { return Ccellt[k] > 0 && Ccellt[k] <= n; };
        for (int c = FirstCell; c <= LastCell; ++c) {
            if (Ccellb[c] != 0 || !above(c)) continue;
            // What the column takes in net through its horizontal faces has
            // nowhere to go but the water surface. It stays in the cells
            // above the bed cell, by their volumes, and their central
            // coefficients book it (see cellDefect).
            double net = 0.0, volume = 0.0;
            int steps = 0;
            for (int k = c; steps < n; k = Ccellt[k], ++steps) {
                net += Csource[k];
                if (k != c) volume += Cvol[k];
                if (!above(k)) break;
            }
            if (!(volume > 0.0)) continue;
            double sum = 0.0;
            steps = 0;
            int k = c;
            for (; above(k) && steps < n; k = Ccellt[k], ++steps) {
                if (k != c) defect_[static_cast<std::size_t>(k)] = net * Cvol[k] / volume;
                sum += Csource[k] - defect_[static_cast<std::size_t>(k)];
                const int f = Csurft[k];
                faces_.push_back({f, Fflux[f]});
                Fflux[f] = sum;
            }
            defect_[static_cast<std::size_t>(k)] = net * Cvol[k] / volume;
        }
        std::copy(source.begin(), source.end(), Csource);
    }
    // The water a cell above the bed cell keeps in net, booked in its
    // central coefficient so that the cell's sediment balance holds over the
    // faces it has (the conservative form): without it the cell would lose
    // (or gain) its concentration times that water. The bed cell is solved
    // with the bed and keeps its own coefficient. A net inflow takes the
    // coefficient below its neighbours' sum, but never below its time term
    // plus what the cell passes on to its neighbours, so the equation keeps
    // a positive solution that the sweeps reach. Held at half the time term,
    // a cell kept less than the sediment flowing in and the rest was lost:
    // with 1000 s steps the time term of a 20-level flume is a thousandth of
    // the throughflow, and its first flows, a few tenths of a percent off
    // continuity, lost 1.7 % of the pick-up.
    double cellDefect(int c) const {
        if (!active_ || c < 0 || static_cast<std::size_t>(c) >= defect_.size()) return 0.0;
        return defect_[static_cast<std::size_t>(c)];
    }
    void restore() {
        if (!active_) return;
        for (auto it = faces_.rbegin(); it != faces_.rend(); ++it) Fflux[it->first] = it->second;
        faces_.clear();
        defect_.clear();
        active_ = false;
    }

  private:
    bool active_ = false;
    std::vector<std::pair<int, double>> faces_;
    std::vector<double> defect_;
};

BalancedColumnFluxes BalancedFluxes;

void setWholeRange() {
    FirstCell = FirstSurface = FirstBedCell = 1;
    LastCell = NoCells;
    LastSurface = NoSurfaces;
    LastBedCell = NoBedCells;
    for (int b = 1; b <= NoBlocks; ++b) Blocks[b].sedimentActive = Blocks[b].noColumns == 0 ? 1 : 0;
}

// A soil block (groundwater, slides) is not river bed: its columns take no
// part in the suspended sediment and the bed exchange, and the balance
// leaves them out. With the soil block last, the range stops before it.
bool soilBlockLast() { return NoBlocks >= 2 && Blocks[NoBlocks].soilBlock == 1; }

void setStepRange() {
    if (F188 == 0) {
        if (soilBlockLast())
            selectSedimentBlocks([](int b) { return Blocks[b].noColumns == 0 && Blocks[b].soilBlock == 0; });
        else
            setWholeRange();
        return;
    }
    selectSedimentBlocks([](int b) { return F188 == -1 ? Blocks[b].level > 0 : b == F188; });
}

double layerSum(int b) {
    double sum = 0.0;
    for (int k = BlayerTop[b]; k >= 0; --k) sum += BSedDistrib[k][0][b];
    return sum;
}

void computeCoefficientsForStep() {
    if (F78 >= 5 && F78 <= 9)
        computeConcCoefficientsAllSizesUpwind(FirstSurface, LastSurface);
    else if (oneSizeSimple())
        computeConcCoefficients(FirstSurface, LastSurface);
    else
        computeConcCoefficientsAllSizes(FirstSurface, LastSurface);
}

// The near-bed velocity turned by the bed slope (F 78 1 with one size, or
// F 84 10), for the coefficients of the bed cells only. The sediment rides
// the fluxes the step uses (the solved or balanced ones) plus the change the
// turn makes to each face between two cells; the faces' fluxes made again
// from the velocities lost their balance and half a percent of the sediment
// on a cross slope. The change does not balance in each cell, so the
// cell's central coefficient takes what it sends out in net (see
// deflectionOutflow), and the fluxes are given back once the coefficients
// are made.
std::vector<double> DeflectionOutflow;

void bedSlopeDeflection() {
    const double d1 = S_3[1], dn = S_3[sizes()];
    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        const int c = Bcell[b];
        if (c <= 0) continue;
        Cxvel_old[c] = Cxvel[c];
        Cyvel_old[c] = Cyvel[c];
    }
    const std::vector<double> used(Fflux, Fflux + NoSurfaces + 1);
    computeSurfaceFluxes(FirstSurface, LastSurface);
    const std::vector<double> straight(Fflux, Fflux + NoSurfaces + 1);
    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        const int c = Bcell[b];
        if (c <= 0) continue;
        const int f = Csurfb[c];
        const double tau = Ckinen[c] > 0 ? 300.0 * Ckinen[c] : 0.0;
        double theta = tau / (std::fabs(F11_2) * d1 * (F11 - 1.0) * 9810.0);
        if (F78 == 10) {
            double mean = 0.0;
            for (int s = 1; s <= sizes(); ++s) mean += S_3[s] * BSedDistrib[1][s][b];
            theta *= d1 / std::max(mean, dn);
        }
        // Without shear nothing moves on the bed, so nothing is turned (the
        // factor below would be unbounded).
        if (!(theta > 0) || !std::isfinite(theta)) continue;
        const double u = Cxvel[c], v = Cyvel[c];
        const double nx = FnormX[f], ny = FnormY[f], nz = FnormZ[f];
        const double a = F78_2 / std::sqrt(theta) * std::sqrt(std::max(0.0, 1.0 - nz * nz)) * (nx * v - ny * u) /
                         (std::sqrt((u * u + v * v) * (nx * nx + ny * ny)) + 1e-30);
        Cxvel[c] += a * Cyvel_old[c];
        Cyvel[c] -= a * Cxvel_old[c];
    }
    computeSurfaceFluxes(FirstSurface, LastSurface);
    DeflectionOutflow.assign(static_cast<std::size_t>(NoCells) + 1, 0.0);
    for (int f = 1; f <= NoSurfaces; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        // The horizontal faces between two cells, whose coefficients are
        // made again below; a boundary face keeps the flux its group books.
        const bool turned = f >= FirstSurface && f <= LastSurface && c1 > 0 && c2 > 0 && Ftype1[f] != SideT &&
                            Ftype2[f] != SideT && Ftype1[f] != SideB && Ftype2[f] != SideB;
        const double turn = turned ? Fflux[f] - straight[static_cast<std::size_t>(f)] : 0.0;
        Fflux[f] = used[static_cast<std::size_t>(f)] + turn;
        if (turn == 0.0) continue;
        DeflectionOutflow[static_cast<std::size_t>(c1)] += turn;
        DeflectionOutflow[static_cast<std::size_t>(c2)] -= turn;
    }
    computeConcCoefficientsNoTop(FirstSurface, LastSurface);
    std::copy(used.begin(), used.end(), Fflux);
    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        const int c = Bcell[b];
        if (c <= 0) continue;
        Cxvel[c] = Cxvel_old[c];
        Cyvel[c] = Cyvel_old[c];
    }
}

// What cell c sends out in net through the turned fluxes, for its central
// coefficient (the conservative form). A net inflow lowers the coefficient
// below its neighbours' sum but not below its time term plus what the cell
// passes on, as in the balanced column fluxes; held at half the time term it
// lost the rest (2.7 % of a cross-sloping flume with 1000 s steps).
double deflectionOutflow(int c) {
    if (c < 0 || static_cast<std::size_t>(c) >= DeflectionOutflow.size()) return 0.0;
    return DeflectionOutflow[static_cast<std::size_t>(c)];
}

// The second-order scheme of the concentration (F 63 1) puts part of each
// face's convection on the second neighbours; the central coefficient must
// hold them too, or every cell keeps or loses sediment that no face carries.
bool secondNeighbourScheme() {
    return convectionScheme(EquationConcentration) == 1 && Caee && Caww && Cann && Cass && Catt && Cabb;
}

double secondNeighbourSum(int c, int s) {
    const double top = CattOfSize && s > 0 ? CattOfSize[s][c] : Catt[c];
    const double bottom = CabbOfSize && s > 0 ? CabbOfSize[s][c] : Cabb[c];
    return Caee[c] + Caww[c] + Cann[c] + Cass[c] + top + bottom;
}

void timeTerm() {
    const bool second = secondNeighbourScheme();
    if (oneSizeSimple()) {
        for (int c = FirstCell; c <= LastCell; ++c) {
            Cap[c] = 1000.0 * Cvol[c] / F17;
            Csource[c] = Cap[c] * (Cconc_old ? Cconc_old[1][c] : Cconc[1][c]);
            Cap[c] += Cae[c] + Caw[c] + Cab[c] + Cat[c] + Can[c] + Cas[c] + listCoefficientSum(c);
            if (second) Cap[c] += secondNeighbourSum(c, 0);
            Cap[c] -= BalancedFluxes.cellDefect(c);
            Cap[c] += deflectionOutflow(c);
        }
        DeflectionOutflow.clear();
        return;
    }
    if (!CapOfSize || !Csourcem) return;
    const bool ownCoefficients = F78 >= 5 && F78 <= 9 && CaeOfSize && CawOfSize && CanOfSize && CasOfSize;
    for (int c = FirstCell; c <= LastCell; ++c)
        for (int s = 1; s <= sizes(); ++s) {
            const double term = 1000.0 * Cvol[c] / F17;
            CapOfSize[s][c] = term;
            Csourcem[s][c] = term * (Cconc_old ? Cconc_old[s][c] : Cconc[s][c]);
            if (ownCoefficients)
                CapOfSize[s][c] += CaeOfSize[s][c] + CawOfSize[s][c] + CabOfSize[s][c] + CatOfSize[s][c] +
                                   CanOfSize[s][c] + CasOfSize[s][c];
            else
                CapOfSize[s][c] += Cae[c] + Caw[c] + CabOfSize[s][c] + CatOfSize[s][c] + Can[c] + Cas[c] +
                                   listCoefficientSum(c);
            if (second && !ownCoefficients) CapOfSize[s][c] += secondNeighbourSum(c, s);
            CapOfSize[s][c] -= BalancedFluxes.cellDefect(c);
            CapOfSize[s][c] += deflectionOutflow(c);
        }
    DeflectionOutflow.clear();
}

void bedSlopeOptions() {
    if (F78 >= 2 && F78 <= 4 && FlagTSC == 3)
        bedSlopeEffect();
    else if (F78 >= 11 && F78 <= 19 && FlagTSC == 3)
        fatalError(-8, "F 78 between 11 and 19 does not work\n\n");
    else if (F78 >= 21 && F78 <= 29)
        lateralBedExchange();
    else if (F78 >= 31 && F78 <= 39 && FlagTSC == 3)
        bankSlopeErosion();
    else if (F78 >= 5 && F78 <= 9)
        addBedSlopeSedimentFlux(FirstSurface, LastSurface);
}

// Central coefficient of the bed cell's concentration balance: each
// neighbour's coefficient towards the bottom cell plus the time term.
double bedCentralCoefficient(int c, const double* bottomCoefficient) {
    auto coef = [](const double* a, int cell) { return cell > 0 ? a[cell] : 0.0; };
    return coef(Can, Ccells[c]) + coef(Cas, Ccelln[c]) + coef(Cae, Ccellw[c]) + coef(Caw, Ccelle[c]) +
           coef(bottomCoefficient, Ccellt[c]) + 1000.0 * Cvol[c] / F17;
}

// The bed change by the bed cell's own balance (F 37 1, and the grid of
// F 137 whatever the bed model) needs each bed cell's outflow coefficient.
bool ownCellBalance() { return FlagTSC == 1 || F137 > 0; }

void inflowBoundaries() {
    if (oneSizeSimple()) {
        sedimentInflowSingle();
        if (NoListedCells > 0) {
            Equation = 7;
            SizeNumber = 1;
            updateListedBoundaryCells();
        }
        if (FlagTSC == 2 || FlagTSC == 1)
            for (int b = FirstBedCell; b <= LastBedCell; ++b)
                if (Bcell[b] > 0) Bsource[1][b] = Csource[Bcell[b]];
        if (ownCellBalance()) {
            for (int b = FirstBedCell; b <= LastBedCell; ++b)
                if (Bcell[b] > 0) Bap[1][b] = bedCentralCoefficient(Bcell[b], Cab);
            sedimentGroupBoundary(1);
        }
        return;
    }
    for (int s = 1; s <= sizes(); ++s) {
        sedimentInflowMulti(s);
        if (NoListedCells > 0) {
            Equation = 7;
            SizeNumber = s;
            updateListedBoundaryCells();
        }
        if ((FlagTSC == 2 || FlagTSC == 3 || FlagTSC == 1) && Csourcem)
            for (int b = FirstBedCell; b <= LastBedCell; ++b)
                if (Bcell[b] > 0) Bsource[s][b] = Csourcem[s][Bcell[b]];
        if (ownCellBalance()) {
            for (int b = FirstBedCell; b <= LastBedCell; ++b)
                if (Bcell[b] > 0 && CabOfSize) Bap[s][b] = bedCentralCoefficient(Bcell[b], CabOfSize[s]);
            sedimentGroupBoundary(s);
        }
    }
}

// Extra connections (F 137): the first connection of each side list adds its
// coefficient to the central coefficient of the connected bed cell.
void extraConnections() {
    struct Side {
        int* count;
        int** cells;
        double** coefficients;
    };
    const Side sides[4] = {{CmultiCountE, CmultiCellE, CmultiAnbE},
                           {CmultiCountW, CmultiCellW, CmultiAnbW},
                           {CmultiCountN, CmultiCellN, CmultiAnbN},
                           {CmultiCountS, CmultiCellS, CmultiAnbS}};
    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        const int c = Bcell[b];
        if (c <= 0) continue;
        for (const Side& side : sides) {
            if (!side.count || !side.cells || !side.coefficients || side.count[c] <= 0) continue;
            const int other = side.cells[c][0];
            const int target = other > 0 ? Cbedcell[other] : 0;
            if (target <= 0) continue;
            for (int s = 1; s <= sizes(); ++s) Bap[s][target] += side.coefficients[c][0];
        }
    }
}

void bedConcentration() {
    if (F111 != 0) return;
    if (F10 == 'R')
        runJobs().concRijn();
    else if (F10 == 'A' || F10 == 'E' || F10 == 'I' || F10 == 'M' || F10 == 'S' || F10 == 'Y')
        transportFormulas();
}

void sedimentIterations() {
    if (sizes() == 1 && FlagTSC <= 2) {
        if (FlagTSC == 1) sedimentIterSingle1();
        if (FlagTSC == 2) sedimentIterSingle2();
        return;
    }
    if (FlagTSC == 1)
        sedimentIterMulti1();
    else if (FlagTSC == 2 && F303 <= 1)
        sedimentIterMulti2();
    else if (FlagTSC == 2 && F303 == 2)
        sedimentIterMulti2Implicit();
    else if (FlagTSC == 3)
        sedimentIterLayers();
}

void clipHighConcentrations() {
    for (int c = FirstCell; c <= LastCell; ++c)
        for (int s = 1; s <= sizes(); ++s)
            if (Cconc[s][c] > 1.5 * F256) {
                markOptionActed(OptionEffect::ConcentrationCap256);
                logInstabilityWarning(s, c);
                Cconc[s][c] = F256;
            }
}

// The first concentration outside 0..1 (or undefined) of the range, scanned
// size by size; false when all are sound.
bool findBadConcentration(int& size, int& cell) {
    for (int s = 1; s <= sizes(); ++s)
        for (int c = FirstCell; c <= LastCell; ++c) {
            const double value = Cconc[s][c];
            if (value < 0 || value > 1 || std::isnan(value)) {
                size = s;
                cell = c;
                return true;
            }
        }
    return false;
}

// A concentration that cannot be right halts the run: the window may look at
// the state while the halt holds it; then the results are written and the
// loop returns with the computation marked as stopped on an error.
void haltOnBadConcentration(int s, int c) {
    zlog("Bug found in sediment concentration, size %d, Cell %d, Iter = %d\n", s, c, Iter.load());
    zlog("Concentration = %lf, shear = %lf\n", Cconc[s][c], 300.0 * Ckinen[c]);
    // 41 marks the stopped computation; a window may hold it there.
    haltPoint(41, "Bug in conc. comp. found");
    ErrorBreak = 1;
    setWrittenFrom("Written from morphology due to error");
    runJobs().writeOutputFiles();
}

void computeFractions() {
    setStatusText(" Morphology_fractions            ");
    if (F137 > 0)
        TSC1(maxgrain);
    else if (FlagTSC == 1)
        morphology1_fractions(maxgrain);
    else if (FlagTSC == 2)
        morphology2_fractions(maxgrain);
    else if (FlagTSC == 3)
        Morphology_fractions(maxgrain);
}

void keepOldValues() {
    for (int c = FirstCell; c <= LastCell; ++c) {
        if (Cconc_old)
            for (int s = 1; s <= sizes(); ++s) Cconc_old[s][c] = Cconc[s][c];
        if (Cxvel_old) Cxvel_old[c] = Cxvel[c];
        if (Cyvel_old) Cyvel_old[c] = Cyvel[c];
        if (Czvel_old) Czvel_old[c] = Czvel[c];
        if (Pres_old) Pres_old[c] = Pres[c];
        if (Ckinen_old) Ckinen_old[c] = Ckinen[c];
        if (Cepsilon_old) Cepsilon_old[c] = Cepsilon[c];
        if (CinvAp_old && CinvAp) CinvAp_old[c] = CinvAp[c];
    }
}

void groupDischarges() {
    if (TimeSeriesOn && TimeiCount > 0 && TimeiTimes && TimeiDischarge) {
        const int rows = TimeiCount;
        int j = 1;
        while (j < rows && !(TimeiTimes[j] > stimet())) ++j;
        const int k = std::max(1, std::min(j, rows - 1));
        const double w = std::max(0.0, TimeiTimes[k] - stimet()) / (TimeiTimes[k] - TimeiTimes[k - 1] + 1e-20);
        for (int g = 1; g <= 9; ++g) {
            if (g > 2 && DischargeGroups[g].surfno <= 0) continue;
            GroupDischarge[g] = (TimeiDischarge[k - 1][g] * w + TimeiDischarge[k][g] * (1.0 - w)) * 1000.0;
        }
        Discharge = GroupDischarge[1];
        return;
    }
    for (int g = 1; g <= 9; ++g) GroupDischarge[g] = DischargeGroups[g].discharge;
    Discharge = GroupDischarge[1];
}

// The sediment that left through the outflow groups in the step: each face
// carries its cell's concentration out with the water the flow took out
// there. The boundary faces have no face flux, so that water is the share the
// continuity defect gave the face: by area for an ordinary outflow, by the
// outward velocities for a zero-gradient one. An outflow group without a
// discharge of its own carries the inflow, as in the flow.
void outflowMass() {
    applyOutflowDischarges();
    const double downstreamLevel = seriesDownstreamLevel();
    std::vector<double> share;
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.surfno <= 0 || group.type != 0 || !group.surf) continue;
        outflowFaceWater(g, GroupDischarge[g], downstreamLevel, share);
        for (int k = 0; k < group.surfno; ++k) {
            const int f = group.surf[k];
            const int cell = groupFaceCell(f);
            if (cell <= 0) continue;
            for (int s = 1; s <= sizes(); ++s) {
                const double mass = Cconc[s][cell] * share[k] * F17 * F11;
                OutflowMass += mass;
                SizeOutflow[s] += mass;
            }
        }
    }
}

// --- Bed change ----------------------------------------------------------

void addBedmoveToPlane() {
    // The time moves on once per step: a flow driver that ran has moved it.
    if (!TimeAdvanced) advanceTime(F17);
    char text[64];
    std::snprintf(text, sizeof text, "Morphology_tsc, %lf sec.", stimet());
    setRoutineText(text);
    forBedColumns([](int i, int j) {
        if (!columnHasCells(i, j)) return;
        const int b = pointbed[i][j];
        if (b <= 0 || Bcell[b] <= 0 || std::fabs(Bedmove[b]) <= 1e-12) return;
        const double quarter = Bedmove[b] / 4.0;
        koominLevel[1][i][j] += quarter;
        koominLevel[1][i - 1][j] += quarter;
        koominLevel[1][i - 1][j - 1] += quarter;
        koominLevel[1][i][j - 1] += quarter;
    });
}

}  // namespace

bool gridBedChanges() {
    if (Hydrostatic == 2) return false;
    switch (F255) {
        case 0:
        case 1:
        case 3:
        case 4:
        case 5: return true;
        default: return false;
    }
}

namespace {

void changeBed() {
    setStatusText(" Bedchanges                     ");
    if (gridBedChanges()) switch (F255) {
            case 0: bedchange(); return;
            case 1: bedchange1(); return;
            case 3: bedchange3(); return;
            case 4: bedchange4(Iter > 1 ? 1 : 0); return;
            case 5: bedchange5(); return;
            default: break;
        }
    addBedmoveToPlane();
}

// --- Mass balance --------------------------------------------------------

void layerStatistics() {
    const int n = sizes();
    const double density = 1000.0 * F11;
    MaxFractionDefect = 0.0;
    MaxFractionDefectCell = MaxFractionDefectLayer = 0;
    double thickness = 0.0, solid = 0.0, depth = 0.0;
    long long entries = 0, cells = 0;
    for (int s = 0; s <= n; ++s) SizeBedLayerChange[s] = 0.0;
    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        ++cells;
        for (int k = 0; k <= BlayerTop[b]; ++k) {
            double sum = 0.0;
            for (int s = 1; s <= n; ++s) sum += BSedDistrib[k][s][b];
            if (std::fabs(1.0 - sum) > std::fabs(MaxFractionDefect)) {
                MaxFractionDefect = 1.0 - sum;
                MaxFractionDefectCell = b;
                MaxFractionDefectLayer = k;
            }
            const double layerSolid = Bsolidfraction ? Bsolidfraction[k][b] : F26;
            thickness += BSedDistrib[k][0][b];
            solid += layerSolid;
            ++entries;
            const double mass = Barea[b] * BSedDistrib[k][0][b] * layerSolid * density;
            SizeBedLayerChange[0] += mass;
            for (int s = 1; s <= n; ++s) SizeBedLayerChange[s] += mass * BSedDistrib[k][s][b];
        }
        const int i = Bkooi[b], j = Bkooj[b];
        depth += bedLevelMean(i, j) - cornerMean(koominLevel[3], i, j);
    }
    for (int s = 0; s <= n; ++s) SizeBedLayerChange[s] -= SizeBedLayerStart[s];
    MeanLayerThickness = cells > 0 ? thickness / cells : 0.0;
    MeanSolidFractionDelta = entries > 0 ? solid / entries - F26 : 0.0;
    MeanSedimentDepth = cells > 0 ? depth / cells : 0.0;
}

void massBalance() {
    const int n = sizes();
    const double density = 1000.0 * F11;
    if (FlagTSC <= 2) {
        for (int s = 0; s <= n; ++s) SizeBedLayerChange[s] = 0.0;
        for (int b = FirstBedCell; b <= LastBedCell; ++b) {
            const double scale = Barea[b] * F26 * density;
            SizeBedLayerChange[0] += (BSedDistrib[0][0][b] + BSedDistrib[1][0][b]) * scale;
            for (int s = 1; s <= n; ++s)
                SizeBedLayerChange[s] +=
                    (BSedDistrib[0][0][b] * BSedDistrib[0][s][b] + BSedDistrib[1][0][b] * BSedDistrib[1][s][b]) *
                    scale;
        }
        for (int s = 0; s <= n; ++s) SizeBedLayerChange[s] -= SizeBedLayerStart[s];
    } else {
        layerStatistics();
    }
    for (int s = 1; s <= n; ++s) {
        double mass = 0.0;
        for (int c = FirstCell; c <= LastCell; ++c) mass += Cconc[s][c] * Cvol[c] * density;
        SizeSuspended[s] = mass;
    }
    for (double* table :
         {SizeSuspended, SizeSuspendedStart, SizeInflow, SizeOutflow, SizeBedChange, SizeDredged, SizeFed}) {
        table[0] = 0.0;
        for (int s = 1; s <= n; ++s) table[0] += table[s];
    }
    // The running total of the report's headline and the end summary is the
    // table's booked bed change: the pick-up and settling, and what dredging,
    // feeding and the bed rules added, which the iterations alone miss.
    BedChangeMass = SizeBedChange[0] * F11;
    // Counted from the bed this run started on (a restart's own bed).
    BedChangeVolume = movementPlaneVolume() - SedimentStartMovementVolume;
    double sum = 0.0, largest = 0.0;
    int count = 0;
    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        if (Bcell[b] <= 0) continue;
        sum += Bedmove[b];
        ++count;
        if (std::fabs(Bedmove[b]) > std::fabs(largest)) largest = Bedmove[b];
    }
    AverageBedChange = sum / (count + 1e-20);
    LargestBedChange = largest;
}

void defectRatios() {
    for (int s = 1; s <= sizes(); ++s) {
        const double d = SizeInflow[s] - SizeOutflow[s] - (SizeSuspended[s] - SizeSuspendedStart[s]) -
                         SizeBedLayerChange[s];
        const double all = SizeInflow[s] + SizeSuspended[s] + SizeOutflow[s] + 1e-20;
        switch (F448) {
            case 1: SizeDefectRatio[s] = d / (SizeSuspended[s] + 1e-20); break;
            case 2: SizeDefectRatio[s] = std::clamp(d / all, -1.0, 1.0); break;
            case 3: SizeDefectRatio[s] = std::clamp(d / all, -10.0, 10.0); break;
            default: break;
        }
    }
}

void fractionSumCheck() {
    if (FlagTSC != 3 || std::fabs(MaxFractionDefect) <= 0.5) return;
    const int b = MaxFractionDefectCell, k = MaxFractionDefectLayer;
    if (b <= 0) return;
    // A bad sum in an empty bottom layer is tolerated.
    if (k == 0 && BSedDistrib[0][0][b] <= 1e-7) return;
    zlog("Error sum fractions = %lf. Bedmove[%d] = %le, lb=%d, BlayerTop = %d\n", MaxFractionDefect, b, Bedmove[b],
         k, BlayerTop[b]);
    fatalError(-4, "BSedDistrib[%d][0][%d] = %le\n", k, b, BSedDistrib[k][0][b]);
}

void writeScourRecord() {
    CheckedAppend file("scour");
    if (file) std::fprintf(file.get(), "%d, %lf, %lf\n", Iter.load(), stimet(), ScourDepth);
}

StepEnd intervalOutputs() {
    if ((Hydrostatic == 2 || F454 > 1) && everySteps(P10)) {
        setWrittenFrom("Written from morphology");
        runJobs().writeOutputFiles();
    }
    if (F368set && everySteps(100)) {
        braidingIndex();
        // A collapsed braiding index has halted the run; its status line
        // stays once the results are written.
        if (ErrorBreak == 1) {
            const std::string status = statusText();
            stopOnError("the braiding index");
            setStatusText(status.c_str());
            return StepEnd::Return;
        }
    }
    if (F370_2 > 0 && everySteps(F370)) duneDiffusionModel();
    if (F48 == 30 || OutputFlags[10] == 130) writeInterres30();
    if (F433 > 0) meanTopLayerFractions();
    if (OutputFlags[10] == 19) sampleInterpolProfiles();
    return StepEnd::Continue;
}

// --- One step ------------------------------------------------------------

StepEnd sedimentStep() {
    const int n = sizes();
    chooseQuietness();
    timedAlldataSave();
    if (TimeoCount > 0 && stimet() >= TimeoRequests[0].time && stimet() > 1e-10 &&
        (everySteps(F53_4) || Iter == 2))
        writeTimeo();
    if (F350set) timeStepFromDischarge();
    copyConcentrationsToOld(FirstCell, LastCell);
    if (F439 > 0) outletBedLevel();
    if (F71 > 0) columnDepthVelocity(Blocks[1].ifirst, Blocks[1].ilast);
    chooseTimeStep();

    if (F236 > 1 && F236 != 100) {
        setRoutineText(" Slide movement             ");
        const double started = wallSeconds();
        if (F236 == 3) {
            slideMovement3();
        } else {
            runJobs().slideMovement();
            // The slide step has said why it stopped (and written its files
            // after a flow error): the loop ends here, without its end.
            if (ErrorBreak == 1) return StepEnd::Return;
        }
        if (F1 == 'P') logSlideTime(started);
    }

    MorphTimes[0] = wallSeconds();
    if (waterFlow() == StepEnd::Return) return StepEnd::Return;
    if (F128 == 1)
        for (int c = 0; c <= LastCell; ++c)
            if (c == 0 || c >= FirstCell) Pres[c] = 0.0;
    if (BedTwist && BFroude) computeColumnHydraulics(Blocks[1].firstbedcell, Blocks[1].lastbedcell);

    setRoutineText(" Sediments            ");
    setStepRange();
    if (F277 == 1 && Bdefect)
        for (int b = FirstBedCell; b <= LastBedCell; ++b) Bdefect[b] += layerSum(b);
    copyConcentrationsToOld(FirstCell, LastCell);
    Equation = EquationConcentration;
    if (F71 > 0) setRichardsonParameters(EquationConcentration);
    computeEddyViscosity(FirstCell, LastCell);
    if (F413 == 1) scaleLineFluxes();
    if (Hydrostatic == 2 && Iter == 1) computeSurfaceFluxes(FirstSurface, LastSurface);
    if (!FlowRecomputed) FlowFluxes.apply();
    BalancedFluxes.apply();
    // The concentration's scheme is that of F 63, which the assembly reads;
    // K 6 holds no code for it.
    if (convectionScheme(EquationConcentration) == 1)
        for (double* a : {Caee, Caww, Cass, Cann, Cabb, Catt})
            if (a)
                for (int c = FirstCell; c <= LastCell; ++c) a[c] = 0.0;
    computeCoefficientsForStep();
    if (ErrorBreak == 1) {
        BalancedFluxes.restore();
        FlowFluxes.restore();
        return StepEnd::Return;
    }
    if (((F78 == 1 && n == 1) || F84 == 10) && Cxvel_old && Cyvel_old) bedSlopeDeflection();
    timeTerm();
    bedSlopeOptions();
    if (convectionScheme(EquationConcentration) > 1)
        for (int s = 1; s <= n; ++s) {
            SizeNumber = s;
            addDeferredCorrection(FirstSurface, LastSurface);
        }
    if (F417 == 1) fallThroughTopAndBed();
    // The boundary routines add this step's discharge to it.
    if (BedBoundaryDischarge)
        for (int b = FirstBedCell; b <= LastBedCell; ++b) BedBoundaryDischarge[b] = 0.0;
    inflowBoundaries();
    if (F137 > 0) extraConnections();
    bedConcentration();
    if (F386 == 4) dredgeAndFeed();
    if (F1 == 'D' && n > 1) logCoefficientWarnings();
    sedimentIterations();
    BalancedFluxes.restore();
    FlowFluxes.restore();
    MorphTimes[1] = wallSeconds();
    clipHighConcentrations();
    Cf = CfAtStart;
    if (F369 == 1) {
        int s = 0, c = 0;
        if (findBadConcentration(s, c)) {
            haltOnBadConcentration(s, c);
            return StepEnd::Return;
        }
    }
    if (F414 > 0) moveExcessBedChange();
    if (F386 == 2 || F386 == 3) dredgeAndFeed();
    if (F56 == 205 || F56 == 206) sandSlide();

    computeFractions();
    // Dredging waits for the update, which would start from a bed change of
    // its own and lose it.
    if (F386 > 0) finishDredging();
    MorphTimes[2] = wallSeconds();
    if (F553 > 0 && F134 == 2) layerExchange();
    if (F134 == 2 && F78 >= 101 && F78 <= 199) layerSlopeChange();
    // The downslope move along j shifts the solved concentrations between
    // columns. The bed exchange above and the outflow are booked from the
    // concentrations the equation was solved with; moved first, the bed
    // would book settling of sediment the water never lost (2 % of the
    // throughflow on a sloping flume), and the outlet cells' moved
    // concentrations let out what the equation never carried there (5e-4 of
    // the outflow lost every step on a flume sloping 5 % across). The move
    // conserves the suspended mass and carries into the next step.
    groupDischarges();
    outflowMass();
    if (F78 == 200) bedSlope2D();
    sumSuspendedMass();
    keepOldValues();

    pausePoint(12, "PauseFlag = 12");
    if (PauseFlag == 103) PauseFlag = 12;
    if (FlagTSC == 3 && Bbedchange) {
        const GridBlock& block = Blocks[1];
        for (int s = 1; s <= n; ++s)
            for (int b = block.firstbedcell; b <= block.lastbedcell; ++b)
                SizeBedChange[s] += Bbedchange[s][b] * Barea[b] * F26 * 1000.0;
    }
    if (F386 == 1) dredgeAndFeed();
    if (F453 > 0 && everySteps(F453)) writeProfiles();
    changeBed();
    // A grid the bed change could not build again is nothing to go on with.
    if (ErrorBreak == 1) return stopOnError("the bed change");
    // Tracer stones follow the bed the step has just built.
    if (F424 > 0) traceParticles();

    if (F467 == 1) scaleConcGridMove2();
    if (F101[0] > 0 && everySteps(F101[0])) writeUnstrucNumbered();
    if (F522 > 0 && everySteps(F522)) writeBarcelonaRecords();
    if (F404 > 0) updateBedHistory();
    if (F385 > 2 || F330 > 0) updateBedCohesion();
    for (int c = FirstCell; c <= LastCell; ++c) {
        double sum = 0.0;
        for (int s = 1; s <= n; ++s) sum += Cconc[s][c];
        Cconc[0][c] = sum;
    }
    massBalance();
    MorphTimes[18] = wallSeconds();
    if (F1 == 'P') logStepTimes();
    if (F277 == 1 && Bdefect)
        for (int b = FirstBedCell; b <= LastBedCell; ++b) Bdefect[b] += Bedmove[b] - layerSum(b);
    defectRatios();
    if (F1 == 'D' || F1 == 'E' || (F1 == 'J' && Quiet == 0)) {
        writeContinuityReport();
        fractionSumCheck();
        if (F514 > 0 && (F1 == 'D' || F1 == 'E' || F1 == 'J')) writeScourRecord();
    }
    if (F1 == 'D' && InspaceA > 0) writeInconcRecord();
    if (F1 == 'H') writeBootimeRecord();
    return intervalOutputs();
}

// The flow of the end state. Each step solves its flow before its bed
// change, and the bed change builds the grid again on the moved bed with the
// velocities of the old one: the fluxes made from them do not keep the water
// of the cells where the bed moved, so that the written end state (result
// files, VTK) passes a few percent more or less than the inflow through the
// sections of an eroding bed. A step after the last one would solve its flow
// on that bed first; the end solves it likewise, over the interval of the last
// step and with its step number, so that the time, the inflow of the series
// and the surface schedule are those of the end. Nothing else of a step runs:
// the concentrations, the bed and the mass balance stay as the last step left
// them, and the time counted stays where it ended.
// F 68 2 computes no flow (it keeps the restart's), and the surface variants
// other than the scheduled ones move the surface by what reaches it in a time
// step in every solve: solved again, they would add a step the time does not
// count, and their end state stays the last step's.
bool endFlowDue(long gridBuildsBefore) {
    if (bedGridBuilds() == gridBuildsBefore || ErrorBreak == 1 || Hydrostatic == 2) return false;
    return F36 == 0 || scheduledSurfaceAlgorithm();
}

void solveFlowOnFinalBed(int lastStep) {
    setRoutineText(" Flow on the final bed        ");
    zlog("The flow of the end state is solved again on the bed the last step left (time %lf s)\n", stimet());
    const int steps = Iter;
    const double end = stimet();
    const int ranges[6] = {FirstCell, LastCell, FirstSurface, LastSurface, FirstBedCell, LastBedCell};
    std::vector<int> active;
    for (int b = 1; b <= NoBlocks; ++b) active.push_back(Blocks[b].sedimentActive);
    Iter = lastStep;
    for (int group = 1; group <= GridGroupCount && ErrorBreak != 1; ++group) {
        setSedimentRange(group);
        setStimet(end - F17);
        runFlowDriver();
    }
    setStimet(end);
    Iter = steps;
    FirstCell = ranges[0];
    LastCell = ranges[1];
    FirstSurface = ranges[2];
    LastSurface = ranges[3];
    FirstBedCell = ranges[4];
    LastBedCell = ranges[5];
    for (int b = 1; b <= NoBlocks; ++b) Blocks[b].sedimentActive = active[static_cast<std::size_t>(b - 1)];
}

// The flow of cells 0..NoCells: u, v, w, p, k, epsilon.
void keepFlow(std::vector<double> (&to)[6]) {
    const double* from[6] = {Cxvel, Cyvel, Czvel, Pres, Ckinen, Cepsilon};
    for (int k = 0; k < 6; ++k) {
        if (!from[k]) return SedimentContinuingFlow.clear();
        to[k].assign(from[k], from[k] + NoCells + 1);
    }
}

// The end flow solved again on the final bed, with the flow before and after
// the solve kept for "alldata" (see ContinuingFlow). False when the solve
// stopped on an error (its stop is written).
bool solveEndFlowKept(int lastStep) {
    keepFlow(SedimentContinuingFlow.start);
    SedimentContinuingFlow.outflowShares = KeptOutflowShares;
    solveFlowOnFinalBed(lastStep);
    keepFlow(SedimentContinuingFlow.end);
    if (ErrorBreak != 1) return true;
    stopOnError("the flow on the final bed");
    return false;
}

// True when the loop ends after this step.
bool stopAfterStep() {
    if (F421 > 0) {
        double volume = 0.0;
        for (int c = FirstCell; c <= LastCell; ++c) volume += Cvol[c];
        const double ratio = volume / StartVolume;
        if (F421 > ratio) {
            zlog("Stopped due to %lf percent left of reservoir volume\n\n", 100.0 * ratio);
            return true;
        }
    }
    if (stimet() > F335) return true;
    Iter = Iter + 1;
    return Iter > iterGlobalMax;
}

// Plane 0 of the plan arrays holds the bed at the start; the grid readers
// fill it, but a grid generated from "koosurf" leaves it at zero, and the end
// summary's bed volume change (and every reset to the start bed) would then
// count the whole bed as changed. A plane that was never filled takes the
// bed levels at the start of the run.
void fillUnsetStartBed() {
    if (!koominLevel || !koominLevel[0] || !zval) return;
    bool anyBed = false;
    for (int blk = 1; blk <= NoBlocks; ++blk) {
        const GridBlock& block = Blocks[blk];
        if (!bedBlock(block)) continue;
        for (int i = block.ifirst - 1; i <= block.ilast; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
                if (koominLevel[0][i][j] != 0.0) return;
                if (zval[i][j][1] != 0.0) anyBed = true;
            }
    }
    if (!anyBed) return;
    forBedPoints([](int i, int j) { koominLevel[0][i][j] = zval[i][j][1]; });
}

}  // namespace

// The concentration assembly takes a size's fall velocity as positive
// downwards: every face under a cell carries the size down, the surface face
// gives the top cell the outflow of what settles out of it, and the bed face
// gives nothing, so a sinking size leaves its column through the bed only. A
// negative fall velocity makes a buoyant size, and there the same assembly
// lets the size escape through the water surface while the bed cell passes
// it upwards without ever losing it. F 417 = 1 closes the columns for such
// sizes: the top cell keeps what rises into it and the bed cell loses what
// rises out of it. Sinking sizes are left alone; the same terms would leave
// their top cell feeding the cell below without losing anything, and take
// what settles through the bed twice.
void fallThroughTopAndBed() {
    for (int s = 1; s <= sizes(); ++s) {
        const double w = S_4[s];
        if (!(w < 0)) continue;
        for (int c = FirstCell; c <= LastCell; ++c) {
            double change = 0.0;
            if (Ccellt[c] == 0 && Ccellb[c] > 0) change = w * FvecZ[Csurft[c]] * 1000.0;
            if (Ccellb[c] == 0 && Ccellt[c] > 0) change = -w * FvecZ[Csurfb[c]] * 1000.0;
            if (change == 0.0) continue;
            if (CapOfSize) CapOfSize[s][c] += change;
            if (oneSizeSimple()) Cap[c] += change;
        }
    }
}

void morphology_tsc() {
    // The window command can be chosen before a case has a grid: nothing to
    // compute on, and nothing to change.
    if (NoCells <= 0 || !Cconc || !Cvol) {
        zlog("The sediment computation needs a grid; none is in memory\n");
        setStatusText(" Sediments: no grid in memory ");
        return;
    }
    // A grid generated just before (letter Y) has no cell volumes or face
    // areas yet: the start's suspended mass, reservoir volume and group areas
    // would all be zero, and the first step's time term with them.
    if (MetricDone != 1 && metric() != 0) {
        setStatusText(" Sediments: no grid metrics    ");
        return;
    }
    SedimentContinuingFlow.clear();
    fillUnsetStartBed();
    rememberSedimentStartBed();
    FlowRecomputed = true;
    TimeAdvanced = false;
    startSedimentRun();
    FlowFluxes.startRun();
    // A restart that goes on with the kept fluxes was solved for the inflow
    // of the time it starts at (a changed inflow had its own solve).
    SolvedSeriesDischarges = FlowFluxes.carried() ? seriesDischarges(stimet()) : std::vector<double>{};
    // The groups' discharges that each step leaves for the next: without a
    // flow solve of its own, the first step of a restart balances its
    // columns and takes its outflow with them.
    if (FlowFluxes.carried()) groupDischarges();
    // A restart of a run that had already passed its stop time (its steps
    // ended once the time passed F 335) would add a step past the stop the
    // run never computed: it computes none and leaves the state as the file
    // holds it. Its balance and continuity table book the nothing that passed.
    const bool pastStop = SedimentStepsBefore > 0 && stimet() > F335;
    if (pastStop) {
        zlog("Note: F 335 %g: the restart starts at %lf s, past this stop time, after %d sediment steps: no sediment "
             "step is computed, and the bed and concentrations stay as the restart file holds them\n\n",
             F335, stimet(), SedimentStepsBefore);
        // Where the run that wrote the file ended by solving the flow again
        // on its final bed, the file holds the flow before that solve: the
        // same solve gives the end state that run wrote.
        if (AlldataHoldsNextStepFlow == 1 && ErrorBreak != 1 && Hydrostatic != 2 &&
            (F36 == 0 || scheduledSurfaceAlgorithm())) {
            if (!solveEndFlowKept(SedimentStepsBefore)) return;
        }
        massBalance();
        if (F1 == 'D' || F1 == 'E' || (F1 == 'J' && Quiet == 0)) writeContinuityReport();
    } else if (Iter <= iterGlobalMax) {
        for (;;) {
            const int step = Iter;
            const long gridBuilds = bedGridBuilds();
            if (sedimentStep() == StepEnd::Return) return;
            SedimentStepsDone = runStep();
            safePoint();
            // Every F 389 steps the restart file holds the state the step
            // left, the last step's with the flow of the end. Written as the
            // next step began, it held the state one step before: F 389 with
            // the number of steps gave the state of the last step but one,
            // and a restart from it computed the last step again.
            const bool alldataDue = F389 > 0 && std::fabs(std::fmod(static_cast<double>(step), F389)) < 0.001;
            if (!stopAfterStep()) {
                if (alldataDue) runJobs().writeAlldata();
                continue;
            }
            if (endFlowDue(gridBuilds) && !solveEndFlowKept(step)) return;
            if (alldataDue) runJobs().writeAlldata();
            break;
        }
    }
    setStatusText("Sediment calculation finished");
    noteSedimentOptionsWithoutEffect();
    writeSedimentSummary();
    setWrittenFrom("Written from end of morphology");
    runJobs().writeOutputFiles();
    if (F1 == 'H') closeBootimeo();
    SedimentRunning = 0;
}
