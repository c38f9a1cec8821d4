#pragma once
// Tables of the bed columns and of the solution transfer after a grid change
// that the allocation list (engine/setup/arrays.cpp) does not make yet.
//
// The ones the bed-column numbering and the transfer fill themselves are made
// here on first use, zeroed, through the array registry, and never resized:
// `makeBedColumnArrays()` makes every one whose option holds and that is still
// empty. The others belong to code that makes and fills them (nested blocks,
// sand slides, pond removal); the column code only reads them when they exist.

// Per cell (MaxCeller entries).
// Vertical positions of the previous grid for the next transfer: centre levels
// (F 147 value 2 = 0) or half heights (F 147 value 2 = 2).
extern double* Cz_old;
extern double* Ckdist_old;
// The inverse central coefficient of the previous grid (with the other
// previous-grid arrays, transient case).
extern double* CinvAp_old;

// Per bed column ((ni + 3)(nj + 3) entries).
// The cell above the bottom cell of block 2's columns, kept for the next
// transfer of the soil columns (F 339 above 0).
extern int* BcellAbove_old;
extern double* BInflowSum;  // sediment-inflow accumulator; cleared when the columns are renumbered
// Sediment left by columns that fell dry, [size][bed column] (F 417 above 0).
extern double** Bplastic;
// Made by their own code; read here only when they exist.
extern int* Bparent;     // parent column in the next lower nesting level
extern double* Bthixo;   // thixotropic (failure) level of a column, sand slides
extern int* BwetFlag;    // pond removal: 1 = the column is connected to a discharge group

// Cells of the grid before two-dimensional and multigrid cells are appended.
extern int NoCellsWritten;

// Number of entries of a per-bed-column array: (ni + 3)(nj + 3) from G 1.
long long bedColumnCapacity();

// Makes, zeroed, each array above that the column code fills, when its option
// holds and it does not exist yet. An array that cannot be obtained stays
// empty (the step that needs it is then left out) and is named in "zidido".
void makeBedColumnArrays();

// Empties the pointers above and NoCellsWritten (the registry frees the blocks
// when the engine state starts afresh).
void forgetBedColumnArrays();
