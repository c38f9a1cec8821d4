#include "engine/state/control_letters.h"

int NoMDataSets;
