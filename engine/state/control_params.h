#pragma once
// The parameters of the control file, all letters: what the checks across
// data sets, the array allocation and the control writer read.
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_q.h"
