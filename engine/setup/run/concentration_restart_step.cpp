#include "engine/setup/run/concentration_restart_step.h"

#include "engine/grid/bed_columns.h"
#include "engine/platform/c_locale.h"
#include "engine/setup/case_files.h"
#include "engine/state/grid.h"

int readConcRestart() {
    CLocaleScope cLocale;
    // A grid just generated (letter Y) has no bed columns yet, and the first
    // numbering of them carries the solution over from the grid before, on
    // which every column counts as newly wet. Done after the read, it would
    // put start values over what the files gave; done first, what is read stays.
    if (NoBedCells == 0 && NoCells > 0) BedMake();
    // The reader numbers them itself when there are still none as it opens
    // "fracres".
    return readConcRestartFiles(BedMake);
}
