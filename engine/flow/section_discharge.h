#pragma once
// The discharge through each cross-section of every block of water against
// the inflow of the discharge groups: a steady flow that carries its inflow
// passes every section whole. Measured once per computation (after letter W
// and at the end of a sediment run), one pass over the cells.

// A flow whose section differs more than this from the inflow (a share of
// the inflow) has not carried its inflow: the end gate stops the run.
inline constexpr double MaxSectionError = 0.01;

struct SectionDischarge {
    bool measured = false;  // the check applies to this grid and these groups
    int block = 0;          // the block of the section that differs most
    int section = 0;        // i of that section (its east faces at column i)
    double discharge = 0;   // its discharge (m3/s), in the direction of the flow
    double expected = 0;    // what it should carry (m3/s): the groups' inflow, or
                            // what enters its block through its upstream end
    double inflow = 0;      // the inflow of the groups (m3/s)
    double error = 0;       // |discharge - expected| / inflow
    int blocks = 0;         // the blocks of water measured
    int sharing[2] = {0, 0};  // two blocks of water whose columns overlap: not measured
};

// The section whose discharge differs most from what it should carry, over
// every block of water of the main grid (blocks of level 0 that are neither
// soil nor a depth-averaged or multigrid copy). A section of a block is the
// line between its columns i and i + 1, ifirst <= i < ilast: every face
// between a cell on one side and a cell on the other counts. Where a refined
// block (F 130) has taken out columns of block 1, its cells count in the
// coarse column they lie in, and a pair of faces joined across the block
// interface counts once. With one block of water each section should carry the
// groups' inflow; with several, each section of a block what enters the block
// through its upstream end (a block joined to the next in series carries the
// whole inflow, a branch its share).
// Measured only where that comparison holds: a steady flow (no time step, or
// a sediment run), inflow groups with a positive discharge, every face of
// every group on the upstream or downstream end of a block of water (no
// lateral inflow or outflow), and for each block no flow through its sides.
// Blocks of water whose columns overlap (a grid table that holds a block
// twice) cannot be told apart: nothing is measured, and `sharing` names them.
// A sediment run (`sedimentRun`) computes a steady flow in each of its time
// steps: it is measured whatever its time step.
SectionDischarge measureSectionDischarges(bool sedimentRun);
