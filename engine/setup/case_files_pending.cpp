// Case files whose readers and writers this build does not have yet.
#include "engine/setup/case_files.h"
#include "engine/setup/zidido_log.h"

int writeCompres() { logNotAvailable("Writing the restart file compres"); return 0; }
int writeCon2res() { logNotAvailable("Writing the restart file con2res"); return 0; }
int readConcRestart() { logNotAvailable("Reading the concentration restart files"); return 0; }
