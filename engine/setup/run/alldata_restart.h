#pragma once

// The restart from "alldata": reads the file (readAlldataFile) and builds
// what the computation needs from it: the grid's cells from its points where
// F 112 is 2, the metric, the column areas, the reference indexes, the bed
// roughness and bed angles, the bed columns, and the face fluxes with the
// coupling of the momentum equations, which the flow driver rebuilds. The
// result is that of readAlldataFile; 0 also where the grid cannot be built
// (the metric or the regeneration has said why).
int readAlldata();
