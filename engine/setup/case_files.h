#pragma once
#include <string>

// Case and restart files read and written by the run sequence.

// Reads "timei" when the case is transient. 0 on success or when there is no
// file; a positive code after writing its own status text otherwise.
int readTimei();

// The grid file "unstruc" (unstruc_file.cpp).
//
// ReadUnstructure reads "unstruc" ("unstruc.mpi%d" for a partition of an MPI
// case) and completes the grid: metrics, reference cells, "koordina", the
// non-erodible levels, "alpha1", "bedrough", the regeneration the file or F 112
// asks for, the bed columns and the monitoring cells. Every count and index of
// the file is checked against the arrays before it is used. Its results:
constexpr int UnstrucRead = 0;
constexpr int UnstrucArraysMissing = -1;    // the engine arrays cannot be allocated
constexpr int UnstrucBlockBeyondJ = -54;    // a block reaches the 2nd value of G 1
constexpr int UnstrucBlockBeyondI = -55;    // a block reaches the 1st value of G 1
constexpr int UnstrucMissing = -56;         // no grid file to read
constexpr int UnstrucBadContent = -57;      // a count or index of the file does not fit the grid or its arrays
constexpr int UnstrucKoominOffGrid = -58;   // a "koomink" or "koomin" point off its grid point
// A grid the metrics or the regeneration stop on gives their code (metric.h,
// unstructure.h). After any failure while the file itself is read (-54, -55,
// -57) no grid is left in memory: the counts of cells, faces, points, blocks,
// connections, face pairs and listed cells are 0. Some faults end the process
// instead ("zidido" says why): a G 25 block count beyond the file's blocks
// (1), a version-2 file made with other G 1 sizes (1), counts beyond the F 65
// capacities (-5), point, cell or face lists cut short (-1), a "koomin" or
// "koomink" index outside the grid (-1).
int ReadUnstructure();

// The non-erodible levels of the grid in memory, however it was made: from
// "koomink" or "koomin" when one exists, else from F 41, F 42, F 375 (and
// F 450), else 10 m below the bed. A generated grid (letter Y) takes them here,
// a grid file's reader as it reads the file. Returns 0, or -58 when a point of
// the file lies off its grid point.
int readNonErodibleLevelsOfGrid();

// Writes "unstruc" in the version of F 297 (2 to 4) up to the saved grid
// counts, then the side files "koomin.bed", "koosurf.t", "koordina.mpi%d.m"
// (F 308 above 0), "koordina.si1" and "koordina.si2" (more than one block).
// The file is "unstruc.dbg" with F 257 above 1 and "unstruc.dry" when a column
// of a version-2 grid has no cells. Returns the number of dry columns (0 for
// versions 3 and 4), -4 when the grid file cannot be created, 1 when a side
// file cannot be created (the side files after it are not written).
int writeUnstruc();

// True when the grid in memory ends with the depth-averaged block of F 311 1
// appended after the fine grid: the grid file then holds the whole grid, and
// the result file holds the values of the same cells and faces.
bool gridFilesHoldAppendedBlock();

// With F 101: every F 101 (first value) outer iterations, a version-1 copy of
// the grid at its current counts under the first free name "unstruc.0",
// "unstruc.1", ...; an existing copy is never overwritten.
void writeUnstrucNumbered();
// The same copy at any iteration.
void writeUnstrucCopy();

// The restart file (alldata_file.cpp): the grid in the unstruc layout, the
// flow field, the concentrations, the time and the bed layers of every grid
// point. writeAlldata writes the first free "alldata.%d" (version 4 with
// F 404 = 1, else 3); readAlldataFile reads alldataFileToRead() into the
// engine state (the restart from it, readAlldata, is the run sequence's). A
// missing file is reported in "zidido" and nothing changes (result 1); every
// other fault of the file ends the process ("zidido" says why). 0 once the
// file is read.
int readAlldataFile();
// The restart file that readAlldataFile reads: "alldata" where it exists,
// else the "alldata.N" written last (so what writeAlldata wrote reads back);
// "" when there is neither.
std::string alldataFileToRead();
int writeAlldata();

// The concentration restart files (concentration_restart.cpp).
//
// writeCompres writes the F 50 component concentrations per cell to "compres"
// ("compres.000", "compres.001", ... with P 9): -1 without writing when F 50
// is 0, 1 when the file cannot be written completely, else 0. writeCon2res
// first sets row 0 of Cconc to the sum of the sizes, then writes the suspended
// concentrations to "con2res.new" ("con2res.mpi%d.new" with F 308, numbered
// with P 9): 1 when the file cannot be written completely, else 0.
int writeCompres();
int writeCon2res();
// readConcRestartFiles reads "compres" (F 50 above 0), "con2res" (F 37 above
// 0) and, unless F 306 is above 0, "fracres", and sets FracresRead; where
// there are no bed columns as "fracres" opens, it calls makeBedColumns first.
// A missing file is passed over. A file cut short or holding a column outside
// the grid changes nothing: "zidido" names the file and the line. Counts that
// do not fit the grid (-1) or fractions that do not sum to 1 (-3) end the
// process. The restart from them, readConcRestart, is the run sequence's.
constexpr int ConcRestartRead = 0;
constexpr int ConcRestartNoFracres = 2;
constexpr int ConcRestartBadIndex = 88;
constexpr int ConcRestartDamaged = 89;
int readConcRestartFiles(void (*makeBedColumns)());
int readres();

// The bed layers per grid column, "fracres.new" ("fracres.mpi%d.new" with
// F 308; with `numbered` 1 and P 10 or P 15, the first free "fracres_00000.new"
// or "fracres.mpi%d.00000.new"); written by engine/setup/concentration_restart.cpp.
// A fixed name that cannot be created ends the process with -3.
int writeFracres(int numbered);
