#pragma once
// The discharge groups: sets of boundary faces through which a given discharge
// enters (inflow) or leaves (outflow) the domain.
//
// `DischargeGroups` holds ten records; groups 1..9 are used and record 0 is
// not a group. A group is defined by its points (`x`, `y`): each point selects
// the block-edge column whose edge segment it lies on, and the level range
// `lowLevel`..`topLevel` (counted from the bed, 1 = bed cell) selects which
// cells of that column give their edge face to `surf`.
//
// The lists of a record are large (a million faces), so they live in heap
// blocks of fixed capacity, made once for the life of the process and never
// resized; the record's scalars say how much of each list is in use.

#include <vector>

constexpr int DischargeGroupCount = 10;        // records 0..9, groups 1..9
constexpr int MaxGroupPoints = 5000;           // x, y
constexpr int MaxGroupFaces = 1000000;         // surf, level
constexpr int MaxGroupColumnEntries = 10000;   // columns: count in element 0, then up to 9999 bed columns

struct DischargeGroup {
    int type;            // 1 inflow, 0 outflow
    int zeroGradient;    // boundary condition of the faces: 0 Dirichlet, 1 zero gradient
    int reserved1;       // kept in the grid and restart files only
    int lowLevel;        // lowest cell level of the group's faces (1 = bed cell)
    int topLevel;        // highest cell level; 2 selects the bed cell alone
    int surfno;          // faces in surf
    int xyno;            // points in x, y
    double discharge;    // l/s (kg/s of water)
    double reserved2;    // kept in the grid and restart files; 0 for the automatic groups
    double kInflow;      // turbulent kinetic energy on the faces (flow initialisation)
    double epsilonInflow;
    double area;         // sum of Farea over the faces (m2)
    double* x;           // [MaxGroupPoints]: points 0..xyno-1
    double* y;
    int* surf;           // [MaxGroupFaces]: faces 0..surfno-1
    int* level;          // [MaxGroupFaces]: level of each listed face's cell (1 = bed cell)
    int* columns;        // [MaxGroupColumnEntries]: element 0 the count, then the bed columns
};

extern DischargeGroup DischargeGroups[DischargeGroupCount];

// Makes the lists of all ten records when they do not exist yet (zeroed).
// Running out of memory ends the process with -3 after a line in "zidido".
void requireDischargeGroupLists();

// The defaults the control reader sets on all ten records: type 1 (inflow),
// zero-gradient flag 0, levels 1 to 151, no faces, no points, discharge 0 and
// an empty column list. The other fields keep their values. Makes the lists
// when they do not exist yet.
void setDischargeGroupDefaults();

// The program-start condition: every scalar field 0, then the defaults above.
// The list contents are not cleared (only the counts say what is in use).
// Empties GroupFaceWater.
void resetDischargeGroups();

// The water (kg/s, positive into the grid) that the last continuity defect of
// the fine grid gave the cell behind each discharge-group face, indexed by
// face (1..NoSurfaces): the inflow by its velocity profile, the outflow by
// its rule. The boundary faces keep a face flux of 0, so this records how the
// groups' water divides among them. Empty before the first defect.
extern std::vector<double> GroupFaceWater;
