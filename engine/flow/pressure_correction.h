#pragma once
#include "engine/flow/kernels/pressure_limiters.h"
#include "engine/state/surface_state.h"
// The SIMPLE pressure correction: the coefficients of the pressure-correction
// equation, its source (the continuity defect of every cell) and the
// correction of fluxes, velocities and pressures from its solution.
#include <atomic>
#include <functional>
#include <vector>

#include "engine/solver/parallel/chunks.h"

// Current discharge of groups 1..9 in kg/s (element 0 unused), set with the
// continuity defect from the group records or the "timei" series.
constexpr int GroupDischargeSlots = 10;
extern double GroupDischarge[GroupDischargeSlots];

// Neighbour coefficients Cae..Cat of the pressure-correction equation for the
// faces FirstSurface..LastSurface: 1000 x area^2 x (1/a_P interpolated to the
// face), by the options F 184 and F 271; with F 137 the multi-neighbour lists
// too. Cap and Csource are not touched.
void computePressureCorrectionCoefficients();

// Amin of the F 184 = 1 option: 0.2 x the mean area of the interior side
// faces of first..last; 0 when the range has none, so the option then leaves
// every coefficient at its plain value.
double pressureCorrectionAreaMinimum(int firstSurface, int lastSurface);

// The plain face loop of computePressureCorrectionCoefficients over faces
// first..last, for a caller that spreads the faces over a team of its own:
// each face writes only the sides of its two cells that face it. Only when
// pressureCoefficientsByFaceAlone() holds (no F 137 lists, which are formed
// once over the cells after every face).
bool pressureCoefficientsByFaceAlone();
void pressureCoefficientRange(int firstFace, int lastFace, double areaMinimum);
// The F 184 = 1 area minimum the face loop takes (0 for the other options),
// formed once before the faces are spread.
double pressureCoefficientAreaMinimum();

// The source of the pressure-correction equation (Csource, kg/s, positive
// for a net inflow) of FirstCell..LastCell with the storage terms, the group
// discharges and the block and limit rules; sets GroupDischarge and
// NetGroupDischarge.
void computeContinuityDefect();
// The same in two parts, for a caller that spreads the cells over a team of
// its own: the flux balance of cells first..last (each writes only its own
// source), then, once every cell has its balance, the storage terms, the
// group discharges and the block and limit rules on one thread.
void continuityFluxBalance(int firstCell, int lastCell);
void finishContinuityDefect();

// Weight w of row J-1 and the row J of the "timei" series for the time t:
// J is the first row from 1 with a time above t, at most TimeiCount - 1.
// Returns false when the series has fewer than two rows.
bool timeiInterpolation(double t, int& row, double& weight);

// Who asks for the discharge-group sources: the continuity defect of a sweep
// of the flow iteration, which relaxes a zero-gradient outflow's shares (see
// startOutflowShareSweep), or a balance of fluxes after the flow (the 3-D
// cells under a depth-averaged flow, the sediment loop's columns), which
// takes the shares the continuity took out.
enum class GroupSourcePass { Continuity, Balance };

// The discharge-group sources of the continuity defect (inflow adds, outflow
// subtracts), given the downstream level of the series.
void addDischargeGroupSources(double downstreamLevel, GroupSourcePass pass = GroupSourcePass::Continuity);

// A sweep of the flow iteration starts (a momentum and pressure step, an
// inner iteration of the drivers): the zero-gradient outflow's shares relax
// from those the continuity took out last, once in the sweep however often
// it works out the continuity defect. Without a sweep started since the
// continuity last took water out, the continuity takes the shares of the
// velocities as they are.
void startOutflowShareSweep();

// The water (kg/s, positive out of the grid) that outflow group g with the
// discharge q takes out of the cell behind each entry of its face list, by the
// rule the continuity defect subtracts it with (by area, by the outward
// velocities of a zero-gradient group, or by the F 234 and F 180 options).
// The boundary faces keep a face flux of 0, so this is the only record of how
// the outflow divides among them. `share` gets one entry per listed face; all
// 0 for a group that is not an outflow group or has no faces.
void outflowFaceDischarges(int g, double q, double downstreamLevel, std::vector<double>& share);
// The water (kg/s) the continuity last took out through each face of outflow
// group g, scaled to the discharge q: a zero-gradient outflow's relaxed
// shares; the others, and a zero-gradient outflow before the continuity took
// any out (or after its faces or the grid changed), as outflowFaceDischarges
// gives them.
void outflowFaceWater(int g, double q, double downstreamLevel, std::vector<double>& share);

// The downstream level of the "timei" series at the current time (0 without
// a series), as the continuity defect takes it.
double seriesDownstreamLevel();

// The record of the continuity defects in cell order: their sum, the
// largest magnitude and the first cell that has it (1 while every defect
// seen is 0, or not a number).
struct DefectRecord {
    double sum = 0.0;
    double largest = 0.0;
    int cell = 1;
};
// Continues `record` over the defects Csource[first..last], in that order.
void addDefects(DefectRecord& record, int first, int last);

// The record of the continuity defects of FirstCell..LastCell cut into
// `chunks` chunks of `cellLength` cells, formed by a team in cell order: the
// thread of chunks a..b continues the record that the thread of chunk a - 1
// published, over its own cells, and publishes it for chunk b + 1; after the
// team, one thread continues it over the chunks the team did not reach
// (finish). Every part adds its cells in cell order after all the cells
// before them, so the record is the one of addDefects over the whole range,
// bit for bit, however far the team carried it. No thread waits for the
// record longer than the team would wait for its slowest thread anyway: a
// thread whose own work is done waits for it only while another thread of
// the team still works or adds, and at most its spin (spin_wait.h), so that
// on a busy machine a late thread does not hold up the others one after
// another.
class DefectRelay {
public:
    DefectRelay(int chunks, int cellLength);

    // Continues the record over the chunks `mine` (those of one thread) if it
    // has reached them; true when it did. Each range is added at most once.
    bool addIfReached(const IndexRange& mine);

    // Called once by each thread of the team when its own work is done
    // (`added`: it has added its chunks): waits for the record as said above
    // and adds its chunks if the record comes.
    void correctionsDone(const IndexRange& mine, bool added);

    // After the team, on one thread: the record over every chunk.
    DefectRecord finish();

private:
    // One chunk's published record, one per cache line.
    struct alignas(64) Baton {
        std::atomic<int> ready{0};
        DefectRecord record;
    };
    Baton& baton(int chunk) { return batons_[static_cast<std::size_t>(chunk)]; }
    bool reached(const IndexRange& mine);
    void addChunks(DefectRecord& record, int first, int last) const;

    int chunks_, cellLength_;
    std::vector<Baton> batons_;
    std::atomic<int> done_{0};    // threads whose own work is done
    std::atomic<int> adding_{0};  // threads adding their chunks
};

// Applies the solved correction p' (Cf) to the fluxes of faces
// firstFace..lastFace and to the velocities and pressures of cells
// firstCell..lastCell, by F 157 and the related options. The column steps
// (water-level change, top-cell pressure) read cells of other ranges; a
// chunked caller uses correctFlowFromPressureChunked instead.
void correctFlowFromPressure(int firstFace, int lastFace, int firstCell, int lastCell);

// The same over FirstSurface..LastSurface and FirstCell..LastCell cut into
// F 206 chunks: the per-face and per-cell steps run in a parallel region, the
// column and whole-block steps once after it.
void correctFlowFromPressureChunked();

// The same on a team whose threads first run before(from, to) on their
// chunks of FirstCell..LastCell and the master beforeOnMaster(), then, after
// a barrier, the corrections; for a step that must be complete in every cell
// before any is corrected. Only where the steps before the per-range
// corrections do nothing (no F 372 = 1, no F 258) and F 206 chunks run.
// With `defects` the team also forms the record of the continuity defects
// (Csource) of FirstCell..LastCell in cell order, bit for bit the record of
// one thread (addDefects over the whole range): the threads carry it on one
// after another in chunk order, each over its own chunks, between the pieces
// of their corrections, and the master adds what they did not reach
// (DefectRelay). For a caller whose defects stand until the record is read
// (the corrections do not write Csource).
void correctFlowFromPressureOnTeam(const std::function<void(int, int)>& before,
                                   const std::function<void()>& beforeOnMaster, DefectRecord* defects = nullptr);

// The velocity correction of cells first..last from the gradient of p'
// (the variant chosen by F 157, F 69 value 3, F 291 value 3 and F 36).
// `cap` bounds the factor 1/volume of F 157 = 51.
void correctCellVelocities(int firstCell, int lastCell, double cap);

// neighbourMinMax: engine/flow/kernels/pressure_limiters.h.

// PreviousSurfaceUpdateTime: engine/state/surface_state.h.
