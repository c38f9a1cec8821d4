#pragma once
// The cells of a finished run as the user's files give them: the corners of
// each cell from the ParaView 3-D file "ParaView3U.vtk" and its velocities
// from "result.end", both in cell order.
#include <vector>

#include "tests/support/case_dir.h"

struct ResultPoint {
    double x = 0.0, y = 0.0, z = 0.0;
};

struct ResultCell {
    ResultPoint centre;
    double bottom = 0.0, top = 0.0;  // mean level of the lower and of the upper four corners
    double u = 0.0, v = 0.0;         // velocities along and across the channel
    double w = 0.0;                  // vertical velocity
};

// The cells of the 3-D file with their velocities; `found`, when given,
// counts the cells that have a record in the result file.
std::vector<ResultCell> readResultCells(const CaseDir& dir, int* found = nullptr);
