// Checks of data-set combinations and the optional side files read with "control".
#include "engine/setup/control_reader.h"

void checkControlAfterFirstPass() {}
void checkControlAfterAllocation() {}
void finishControlReading() {}
