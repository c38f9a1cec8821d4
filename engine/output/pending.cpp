// Result writers this build does not have yet.
#include "engine/output/output.h"
#include "engine/setup/zidido_log.h"

int writeOutputFiles() { logNotAvailable("Writing result files"); return 0; }
int writeKoosurfMpi() { logNotAvailable("Writing koosurf.mpi files"); return 0; }
int writeBedroughNew() { logNotAvailable("Writing bedrough.new"); return 0; }
int writeWeirStl() { logNotAvailable("Writing weir.stl"); return 0; }
