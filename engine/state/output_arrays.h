#pragma once
// Work arrays of the result writers and the plot windows.
#include <vector>

// Plot values and the visited flags of the contour tracer: one value per
// point of a plan or vertical section, [max(ni, nj) + 2][max(nj, znumber) + 2],
// and three flags per entry.
extern double** plotval;
extern int*** contourVisited;

// The points of the "interpol" file, indexes 0..InterpolCount - 1: -1 while
// the file has not been read (the control reader sets it), -2 when it is
// missing, so that it is read once per case.
constexpr int InterpolCapacity = 10000;
extern double InterpolX[InterpolCapacity];
extern double InterpolY[InterpolCapacity];
extern int InterpolCount;
// Per point: the measured bed change of an N record, the time of a T record,
// 1 when a C record (a break of the point line) followed the point, and 1 for
// a T point not written yet. MeasuredCount counts the N records.
extern double InterpolValue[InterpolCapacity];
extern double InterpolTime[InterpolCapacity];
extern int InterpolCut[InterpolCapacity];
extern int InterpolTimed[InterpolCapacity];
extern int MeasuredCount;

// Per point of the unstructured grid: its grid-line indexes and the point
// that stands for it across block joins (3-D plot files).
extern int* PointGridI;
extern int* PointGridJ;
extern int* PointRepresentative;

// Tracer particles, at most 1000 (F 424 above 0 only): position and the bed
// column each lies in.
constexpr int TracerCapacity = 1000;
extern double* TracerX;
extern double* TracerY;
extern double* TracerZ;
extern int* TracerBedCell;
// Particles read from "tracer" (0..999) and 1 once the first tracer step has
// read the file and located them; the file is never read again in the run.
extern int TracerCount;
extern int TracerStarted;

// Time-averaged profiles at 4 points on 200 levels (interres code 19 only):
// [point][level], and the concentrations [point][level][0..nsed].
constexpr int ProfilePoints = 4;
constexpr int ProfileLevelCount = 200;
extern double** ProfileLevels;
extern double** ProfileSumU;
extern double** ProfileSumV;
extern double** ProfileSumW;
extern double** ProfileSumK;
extern double** ProfileSumEps;
extern double*** ProfileSumConc;
// Samples summed since the last "interres" and the grid line of each
// profile point (0: the point lies outside the grid lines).
extern int ProfileSampleCount;
extern int ProfileColumn[ProfilePoints];
// 1 once "interres30" (and "interres40") were created in this process; later
// calls append.
extern int Interres30Started;

// 1 once the soil-profile file "zidido.spe" that later calls append to has
// its title and header; 0 at program start and never reset, so the header
// goes in once per process.
extern int SpeHeaderDone;

// The engine face written at each position of the OpenFOAM "faces" file
// (positions 0..NoSurfaces - 1), which the owner and neighbour files follow.
extern std::vector<int> FoamFaceList;
