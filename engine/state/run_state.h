#pragma once
// Counters and flags of a run that the control reader puts back to their start
// values before it reads a case (the data-set parameters have their own
// defaults).

extern int ReinitFlow;          // 1 asks the flow drivers to re-initialise at their next inner iteration
extern int MpiPartitionRun;     // 1 when the run-choice letters hold an A
extern int SlideSubgrid;        // set by letter W when sand slides are on
extern int FlowInitialised;
extern int StartingComponents;  // 1 while letter C carries the components through a fixed flow
extern int TotalFlushings;
extern int TimeiCount;
extern int TimeoCount;
extern int TimeSeriesOn;        // the "timei" series carries the discharges
extern int WriteRequest;
extern int SurfaceUpdateCount;
extern double LastSurfaceUpdateTime;
extern double GlobZRef;
extern int AlldataTimesCount;
extern int BaggerCount;
extern int VegetationKind;     // what "vegdata" gave (engine/sediment/vegetation.h), -1 until it has been read
extern int BlockOutCount;
extern int EditBlock;
extern int Slides;
extern int SingleSweepsPressure;
extern int ZVariableSelector;
// The selections the plot files share with the contour windows: the bed
// layer shown (0-based), the grain size shown, which "bedangle" value the
// letter S shows (0 to 4) and which soil-stress row the letter T shows. The
// control reader sets the first two to 1 and BedAngleShown to 0; StressShown
// starts at 0 with the engine state.
extern int PlotLayer;
extern int PlotSize;
extern int BedAngleShown;
extern int StressShown;
extern int iPres2;
extern int jPres2;
extern int SaveOldColumns;
extern int UnstrucVersion;
extern int GridFromUnstruc;  // 1 once the grid was read from "unstruc" (letter U)
extern int ResultRead;
extern int AlldataRestart;
extern int InterpolationPending;
extern int FracresRead;
// Wall-clock seconds at which the running computation driver started; 0 until
// a driver records it. The grid generation's timing line counts from it.
extern double ComputationStartTime;

// Puts the counters above (and the contact flags the reader owns) back to the
// values a fresh read of "control" starts from.
void resetRunCounters();
