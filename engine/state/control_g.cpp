#include "engine/state/control_g.h"

int F79_2;
