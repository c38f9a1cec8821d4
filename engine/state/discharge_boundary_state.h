#pragma once
// Run values of the discharge-group boundary conditions.

#include <array>
#include <utility>
#include <vector>

// Cyclic inflow (F 174): 1 once the outflow section was averaged into the
// inflow profile, and the number of averaging passes made (F 174 below 0
// allows -F 174 of them).
extern int CyclicAveraged;
extern int CyclicPasses;

// The grid level the multilevel driver is working on (1 = the fine grid,
// the only level of every other driver). Above 1 the inflow is uniform and
// goes to the coarse cells that hold the groups' face cells.
extern int CurrentLevel;

// The marks the discharge boundary set in CdischargeGroup when it last ran
// ((cell, mark) in the order it set them), and the array and cell count it
// set them in. The next one writes only where its marks differ, as long as
// nothing else wrote marks meanwhile: code that writes CdischargeGroup
// otherwise (the listing of the groups on a new grid) calls
// forgetDischargeMarkCells, and the next one clears every cell.
struct DischargeMarkCells {
    const int* array = nullptr;
    int cellCount = 0;
    bool known = false;  // the array holds these marks and 0 elsewhere
    std::vector<std::pair<int, int>> marks;
};
extern DischargeMarkCells LastDischargeMarks;
void forgetDischargeMarkCells();

// Where an inflow brought its mass but no momentum (F 366 1): the water enters
// at rest and the cell behind the inflow face (`inflowCell`) accelerates it,
// by the pressure it holds above its downstream neighbour (`cell`, across the
// cell from the inflow face, along the i lines with `alongI`, else along j).
// The pressure differences of `cell` and the Rhie-Chow term of its face away
// from the inflow cell do not reach back across that step (see
// pressure_gradients.cpp and surface_fluxes.cpp). Set by the discharge
// boundary of the fine grid; empty without F 366 1.
struct ZeroMomentumInflowNeighbour {
    int cell = 0;
    int inflowCell = 0;
    bool alongI = true;
};
extern std::vector<ZeroMomentumInflowNeighbour> ZeroMomentumInflowNeighbours;

// What a zero-gradient outflow group's faces took out of the continuity, for
// the relaxation of its shares from one sweep of the flow iteration to the
// next (see group_sources.cpp); one per group number. `faces`, `cells` and
// `surfaces` name the face list and the grid the shares belong to. `taken`
// holds the water (kg/s, one entry per face) the continuity took out last,
// adding up to `discharge`; `start` the shares the running sweep relaxes from
// (empty until a sweep starts after the continuity took water out).
struct OutflowShareMemory {
    std::vector<int> faces;
    int cells = -1, surfaces = -1;
    std::vector<double> start, taken;
    double discharge = 0.0;
};
extern std::array<OutflowShareMemory, 10> KeptOutflowShares;
void forgetOutflowShares();

// The start of a run: no averaging yet, the fine grid, no marks known, no
// inflow without momentum, no outflow shares kept.
void resetDischargeBoundaryState();
