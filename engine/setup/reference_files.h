#pragma once
// What a case reads once its grid exists: the structured reference points of
// the free-surface reference cells (G 6 / G 62), the bed roughness file
// "bedrough" and the water-fraction file "alpha1".

// Turns the reference cells of G 6 / G 62, given as cell numbers or as
// outflow groups, into the structured reference points (iPres, jPres) and
// (iPres2, jPres2), logs "G 6/62 2D reference indexes: ..." and checks that the
// first reference cell belongs to its outflow group. A cell found in no column
// ends the process with -1; a cell outside its group with -4.
void findReferenceIndexes();

// Sets the default roughness (F 16, or (26 / W 1)^6 m when F 16 is negative;
// at least 1e-5 m) on columns 2..ni x 2..nj, then reads the local values of
// "bedrough" ("bedrough.mpi%d" in a partition run). A missing file is only
// noted in the status line, unless F 90 is 1, which ends the process with -5.
void readBedrough();

// Reads the per-cell water fractions of "alpha1" into row 0 of Cconc and sets
// the water levels of block 1 from them. A missing file ends the process with
// -88, a missing or wrong cell count with -89, a missing value with -90.
void readAlpha1();

