/*
 * Holds the scalar state of a run and its grid, and puts it back between cases. The reset calls
 * the water-flow and discharge-boundary resets first, then sets the counters one by one, with the
 * surface state reset on the way. Its own assignments change scalars and leave the grid arrays as
 * they are.
 */
#include "engine/state/run_state.h"

#include "engine/state/contact.h"
#include "engine/state/discharge_boundary_state.h"
#include "engine/state/grid.h"
#include "engine/state/output_arrays.h"
#include "engine/state/surface_state.h"
#include "engine/state/water_flow.h"

int ReinitFlow;
int MpiPartitionRun;
int SlideSubgrid;
int FlowInitialised;
int StartingComponents;
int TotalFlushings;
int TimeiCount;
int TimeoCount;
int TimeSeriesOn;
int WriteRequest;
int SurfaceUpdateCount;
double LastSurfaceUpdateTime;
double GlobZRef = -1e20;
int AlldataTimesCount;
int BaggerCount = -1;
int VegetationKind = -1;
int BlockOutCount = -1;
int EditBlock = 1;
int Slides;
int SingleSweepsPressure;
int ZVariableSelector;
int PlotLayer = 1;
int PlotSize = 1;
int BedAngleShown;
int StressShown;
int iPres2;
int jPres2;
int SaveOldColumns;
int UnstrucVersion;
int GridFromUnstruc;
int ResultRead;
int AlldataRestart;
int InterpolationPending;
int FracresRead;
double ComputationStartTime;

int NoCells;
int NoCellsWritten;
int NoSurfacesWritten;
int NoBlocksWritten;
int NoConnectionsWritten;
int NoSurfaces;
int NoPoints;
int NoBlocks;
int NoBedCells;
int NoConnections;
int NoListedCells;
int NoGeodata;
double MaxDepth;
double CurrentMaxDepth;
int MaxBlockLevel;
double GridStartTime;
double GridTime;
int BedStatisticsSamples;
int NoSurfacePairs;
int NoSurfacePairsWritten;
int FirstCell;
int LastCell;
int FirstSurface;
int LastSurface;
int FirstBedCell;
int LastBedCell;

// Start values other than zero stand twice, in the definitions above and here, so a change to one
// must be made to both; otherwise program start and a reset would differ.
void resetRunCounters() {
    resetWaterFlowState();
    resetDischargeBoundaryState();
    Iter = 0;
    PauseFlag = 0;
    RunState = 0;
    ErrorBreak = 0;
    MetricDone = 0;
    FlowInitialised = 0;
    StartingComponents = 0;
    TotalFlushings = 0;
    TimeiCount = 0;
    TimeoCount = 0;
    TimeSeriesOn = 0;
    WriteRequest = 0;
    SurfaceUpdateCount = 0;
    LastSurfaceUpdateTime = 0;
    MaxDepth = 0;
    CurrentMaxDepth = 0;
    MaxBlockLevel = 0;
    // The grid of the case before: its counts, those its files were written
    // with, and the solver's ranges over it.
    NoCells = NoSurfaces = NoPoints = NoBlocks = 0;
    NoCellsWritten = NoSurfacesWritten = NoBlocksWritten = NoConnectionsWritten = 0;
    NoSurfacePairs = NoSurfacePairsWritten = 0;
    // Cells and faces are numbered from 1, so 0 refers to none until a new range is set.
    FirstCell = LastCell = FirstSurface = LastSurface = 0;
    GridStartTime = 0;
    // Summed over the grid generations of a run, so without this the next case would add to the
    // time of the last.
    GridTime = 0;
    BedStatisticsSamples = 0;
    NoBedCells = 0;
    FirstBedCell = LastBedCell = 0;
    NoConnections = 0;
    NoGeodata = 0;
    GlobZRef = -1e20;
    AlldataTimesCount = 0;
    BaggerCount = -1;
    VegetationKind = -1;
    // Marks the file as not yet read; 0 would pass for one already read with no points, and the
    // next case would not read its own.
    InterpolCount = -1;
    TracerCount = 0;
    // Cleared with the count so that the next case reads its tracer file again.
    TracerStarted = 0;
    MeasuredCount = 0;
    ProfileSampleCount = 0;
    BlockOutCount = -1;
    EditBlock = 1;
    Slides = 0;
    SlideSubgrid = 0;
    SingleSweepsPressure = 0;
    resetSurfaceState();
    ZVariableSelector = 0;
    PlotLayer = 1;
    PlotSize = 1;
    BedAngleShown = 0;
    NoListedCells = 0;
    iPres2 = 0;
    jPres2 = 0;
    SaveOldColumns = 0;
    UnstrucVersion = 0;
    GridFromUnstruc = 0;
    ResultRead = 0;
    AlldataRestart = 0;
    InterpolationPending = 0;
    FracresRead = 0;
    ComputationStartTime = 0;
}
