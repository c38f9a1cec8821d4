#pragma once
// The result file and its companion, the bed restart file "bedres": together
// they hold the state a later run starts from (the reader is `readres`).
//
// Result file, text form: a first line with the title buffer from its first
// byte (empty in a normal run, so the line starts with a blank) and the time,
// the iteration, the six residuals, the F 16 roughness, "U" with the saved
// fine-grid counts (points, cells, faces, blocks, connections, face pairs),
// a column header, then a "C" line per cell (u, v, w, k, epsilon, p) and an
// "F" line per face (flux) of the fine grid, each value with 17 significant
// digits ("%.16e"). The reader takes a line that
// starts with C, U or F and a number for a record and never reads the first
// line as one. Binary form (F 48 = 15): no header; NoCells + 1 doubles each
// of u, v, w, k, epsilon and p (element 0 first), then NoSurfaces + 1 fluxes,
// in the machine's byte order.
//
// Names of the result file, in this order: F 257 = 2 "result.csh"; numbering on
// (P 10 or P 15) "result.0000".. ("result.mpi<F 308>.0000"..); F 48 = 15
// "resultb"; else "result.end" ("result.mpi<F 308>"). The form follows F 48
// alone. The bed restart file is "bedres.t" ("bedres.mpi<F 308>.t"), or
// numbered "bedres.0000".. ("bedres.mpi<F 308>.0000"..). The reader opens
// "result", "resultb" and "bedres": files written under the fixed names are
// copied to those names before a restart.
//
// Numbers are written in the C locale whatever the calling thread's locale.
// A file that cannot be created or written completely is reported in "zidido"
// and on standard error, counts as lost output (the run does not end as
// finished) and gives OutputFailed.

// Writes the result file; an OutputResult.
int writeResult();

// Writes the bed restart file: the header "Results from FLOXA 2, iter = %d",
// the "K" line with the grid sizes, a line per grid point of the blocks that
// have bed columns (bottom cell, bed and water level, non-erodible level,
// accumulated bed change) and a line per bed cell (bottom cell, roughness,
// bed-form height and the bed layers). An OutputResult.
int writeBedres();
