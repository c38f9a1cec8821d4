#pragma once
// The discharge through each cross-section of the main channel (block 1)
// against the inflow of the discharge groups: a steady flow that carries its
// inflow passes every section whole. Measured once per computation (after
// letter W and at the end of a sediment run), one pass over the cells.

// A converged flow whose section differs more than this from the inflow has
// not carried its inflow: it ends as diverged.
inline constexpr double MaxSectionError = 0.01;

struct SectionDischarge {
    bool measured = false;  // the check applies to this grid and these groups
    int section = 0;        // i of the section that differs most from the inflow
    double discharge = 0;   // its discharge (m3/s), in the direction of the flow
    double inflow = 0;      // the inflow of the groups (m3/s)
    double error = 0;       // |discharge - inflow| / inflow
};

// The section of block 1 (its east faces at column i, ifirst <= i < ilast)
// whose discharge differs most from the groups' inflow. Measured only where
// that comparison holds: a steady flow (no time step, or a sediment run), inflow groups with a
// positive discharge, and every face of every group on the upstream or
// downstream end of block 1 (no lateral inflow or outflow), with no other
// block of water beside block 1 that could carry part of the flow.
// A sediment run (`sedimentRun`) computes a steady flow in each of its time
// steps: it is measured whatever its time step.
SectionDischarge measureSectionDischarges(bool sedimentRun);
