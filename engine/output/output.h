#pragma once
#include "engine/setup/case_files.h"
// Result-file writers used by the run sequence, the grid code and the windows.
#include "engine/output/output_dispatcher.h"
#include "engine/output/paraview.h"
#include "engine/output/result_file.h"
#include "engine/output/tecplot.h"

int writeKoosurfMpi();
int writeBedroughNew();
int writeWeirStl();
void writeKoosurf();   // the grid files "koosurf.1", "koosurf.fin", ... from the current levels
// An OpenFOAM case of the current grid and flow set-up, flat in the case
// directory: "blockMeshDict", the field files "alpha.water", "U", "k",
// "epsilon", "nut", "p_rgh", "p", the polyMesh files "points", "faces",
// "owner", "neighbour", "boundary", and "levels". Without a grid it only sets
// the status line. A file that cannot be written, or a grid whose boundary the
// polyMesh files cannot cover (several blocks), stops the export with a
// message in "zidido" and the status line; the process goes on.
void writeOpenFoam();
void exportOpenFoam();  // the window's command: writeOpenFoam
// Reads the points of "interpol" into InterpolX, InterpolY and InterpolCount
// (-2 when the file is missing). Callers call it while InterpolCount is -1.
void readInterpol();

// More writers the dispatcher calls; each returns an OutputResult. The first
// argument 1 asks for a numbered file where the writer has one.
// The dune statistics "dune" and "dunedetail" of the bed of block 1 (F 552),
// with the crest and trough marks DuneMarks and the bed-form heights.
int writeDuneStatistics();
// writeFracres: engine/setup/case_files.h.
int writeInterres(int numbered);
// The small files of the dispatcher. Each returns OutputWritten, or
// OutputFailed after a line in "zidido" when its file cannot be opened.
// "bedfluxes" and "fluxres" instead end the run: -7 when a file cannot be
// opened for writing, -14 when "bedfluxes" cannot be read or does not fit
// this grid.
int writeCellList();               // "NagelPkt.dat" or numbered "nagel_"
int writeBedDataSim();             // "beddata.sim"
int writeRimPoints();              // "rimpts"
int writeHabitat();                // "habitat"
int writeSlopingBedCheck();        // "zidido.spe": fraction of sloping bed
int writeSectionDischargeCheck();  // "zidido.spe": discharge through a cross-section
int writeKoosurfNumbered();        // numbered "koosurf."
// Soil-block profiles in "zidido.spe": 0 a new file (numbered when numbering
// is on) with its own header; 1 the file that every later call appends to.
int writeSoilProfiles(int append);
int writeBedFluxes();              // "bedfluxes"
int writeFluxComparison();         // "fluxres"
// The koosurf files of the current structured grid, which the grid editor can
// import again ("koosurf.1", "koosurf.fin" and others).

// Appends one record of the current O request of "timei" to "timeo": the
// time and the requested items (cell values, levels, balances, forces and
// widths). Items o and r add to the time averages of the sediment run.
// OutputWritten, or OutputFailed when the record was lost (reported in
// "zidido" and on standard error and counted as lost output).
int writeTimeo();
// Empties "timeo" at the start of a run that writes it; a "timeo" that cannot
// be made is reported and counted as lost output.
void startTimeo();
// Called once when the water flow has diverged: describes the cell with the
// largest continuity defect in "zidido" (zeros when that cell is not known),
// writes the grid, restart and result files with F 257 above 0 (F 257 then 2,
// "result.csh"), fills an empty G 24 list with its nine default items (R and K
// added with F 153 = 1 while there is room), writes the ParaView plan file
// (F 48 left at 91) and checks the grid connections.
void reportDivergence();

// One tracer step: the first call reads the particles of "tracer" (missing:
// the run ends with -1), locates them and starts "traceres"; every call moves
// every particle along the near-bed flow and appends one line of positions to
// "traceres" (that cannot be opened: the run ends with -1).
void traceParticles();
// Moves particle n (0-based) one step and records the bed column it lands in.
void moveTracer(int n);
