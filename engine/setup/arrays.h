#pragma once
// Allocation of the engine arrays.
//
// Every array is made zeroed, once, only while its global pointer is still
// empty and only when the options that need it are set; the arrays are never
// resized. Both allocators log the bytes they made to "zidido".

// Frees every array block and sets every array pointer of the engine state to
// empty, so that the allocators make every array afresh.
void resetArrayPointers();

// Makes the arrays over the structured grid of G 1. Returns 0 when every array
// it was to make exists, -1 when one could not be obtained ("Allocated ...
// Mbyte when out of memory" in "zidido"). More than 4997 vertical grid levels
// end the process with -2. A further call makes only the arrays still empty.
int allocateStructuredArrays();

// The bytes of the data blocks of the structured, "inspace" and (while they do
// not exist) unstructured arrays that the options and sizes of now make.
double arrayBytesNeeded();

// Ends the run with 1 ("Error for G 1 in control", the megabytes needed) when
// those arrays need more than the machine's memory, or than the budget set
// below: refused before anything is allocated, rather than after seconds of
// zeroing or an allocation that fails half-way.
void refuseArraysBeyondMemory();

// A lower limit for the check above (bytes; 0: the machine's memory), for a
// harness that runs under a memory limit of its own.
void setArrayMemoryBudget(double bytes);

// Makes the arrays over cells, faces, points and bed columns, the per-size,
// per-layer and time-series arrays, and sets the initial bed composition.
// Returns the number of bytes it made, or -1.0 when an array could not be
// obtained. Runs once: a call while the arrays exist ends the process with -1.
double allocateUnstructuredArrays();

// Makes the vegetation table `Bveg` in the shape the unstructured allocator
// gives it with F 115 when it does not exist yet (its bytes are added to
// `bytes`). False when it cannot be obtained.
bool makeVegetationTable(double& bytes);

// The largest number of vertical grid levels (G 1 value 3) the engine takes.
constexpr int MaxGridLevels = 4997;
