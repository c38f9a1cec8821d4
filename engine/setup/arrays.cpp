#include "engine/setup/arrays.h"

#include "engine/setup/control_reader.h"
#include "engine/state/sediment.h"

void resetArrayPointers() {
    Cconc = nullptr;
    Cconc_old = nullptr;
}

int allocateStructuredArrays() { return 0; }

double allocateUnstructuredArrays() { return 0.0; }
