#pragma once
// The output dispatcher: the single road by which the engine writes its result
// files, as F 329 (OutputFlags) and F 48 select them.
//
// `writeOutputFiles` sets WritingOutput to 1 and the status line to "Writing
// output files", runs its steps in a fixed order and ends with "have written
// output files  " and WritingOutput 0. The steps, each run when any one of its
// conditions holds:
//   1  F 552 > 0: dune statistics, a 'Z' 108 item appended to the G 24 list,
//      the ParaView plan file
//   2  F 236 = 1 or 2: the velocities of the bed cells of soil blocks set to 0
//   3  F 329 value 1 = 1: the result file
//   4  F 329 value 3 = 1; F 48 = 7, 8, 87, 88: the Tecplot plan file
//   5  F 329 value 4 = 1; F 48 = 18: a Tecplot plan file per block
//   6  F 329 value 5 = 1; F 48 = 8, 9, 88, 89: the Tecplot 3-D file
//   7  F 329 value 6 = 1; F 48 = 10, 90: the ParaView 3-D file, and with
//      F 134 > 2 the ParaView bed files chosen by F 522 and F 449 (a range
//      of lines F 449..F 449 value 2 visits only block 1's lines in it)
//   8  F 329 value 17 = 1: the ParaView plan bed file
//   9  F 329 value 7 = 1; F 48 = 11, 91: the ParaView plan file
//   10 F 329 value 8 = 1; F 48 = 19: a ParaView plan file per block
//   11 F 329 value 16 = 1: the fracres file
//   12 F 329 value 9 = 1; F 48 = 13: the cell list file
//   13 F 329 value 10 = 1; F 48 = 22: "beddata.sim"
//   14 F 329 value 11 in 1..99; F 309 > 0; F 48 in 1..6: the interpolation
//      point files
//   15 F 329 value 12 = 1; F 48 = 17: "rimpts"
//   16 F 329 value 2 > 0 with bed cells and the bed arrays: the bed restart
//      file "bedres"
//   17 F 48 = 25; F 329 value 13 not 0: "habitat"
//   18 F 212 = 8; F 329 value 14 not 0: the sloping-bed check
//   19 F 212 = 9; F 329 value 15 = 1: the cross-section discharge check
//   20..24 F 329 value 15 = 6, 2, 3, 4, 5: the numbered koosurf file, the
//      soil-block profiles (new, appended), "bedfluxes", "fluxres"
//
// A writer that could not open a numbered or small file reports it in
// "zidido"; the dispatcher adds a line naming the step and goes on with the
// remaining steps, so one unwritable file never costs the others and the call
// always ends with WritingOutput 0. A fixed-name result or restart file that
// cannot be created ends the process with -3 (status "cannot open file '%s' ").
//
// The dispatcher runs on the calling thread between computation steps; it
// takes no lock.

#include "engine/setup/writer_result.h"  // OutputWritten, OutputFailed

int writeOutputFiles();

// The writers the dispatcher calls, in one table so that tests can stand in
// for the ones whose files they want to fail or count. The table starts with
// the real writers.
struct OutputWriters {
    int (*writeResult)();
    int (*writeBedres)();
    int (*writeDuneStatistics)();
    int (*writeTecplot2D)(int numbered, int block);
    int (*writeTecplot3D)(int numbered);
    int (*writeParaView3D)(int numbered);
    int (*writeParaBed2D)(int block, int line);
    int (*writeParaBed2DC)(int block, int line);
    int (*writeParaBed3D)(int block);
    int (*writeParaView2D)(int numbered, int block);
    int (*writeFracres)(int numbered);
    int (*writeInterres)(int numbered);
    int (*writeCellList)();
    int (*writeBedDataSim)();
    int (*writeRimPoints)();
    int (*writeHabitat)();
    int (*writeSlopingBedCheck)();
    int (*writeSectionDischargeCheck)();
    int (*writeKoosurfNumbered)();
    int (*writeSoilProfiles)(int append);
    int (*writeBedFluxes)();
    int (*writeFluxComparison)();
};
OutputWriters& outputWriters();
