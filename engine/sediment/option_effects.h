#pragma once
// Options of the sediment computation whose effect depends on what the run
// meets: a correction that only binds beyond a threshold, a term that needs
// a wet edge or a sloping bed. The code that applies each one marks it when
// it changed a value; at the end of the run the given options that changed
// nothing are named in "zidido", so the user does not take an unchanged
// result for the option's effect.
#include "engine/state/option_marks.h"


// Start-up notes for given values that the run's path never reads.
void noteInertSedimentOptions();
// Run-end notes for given values that changed nothing in this run.
void noteSedimentOptionsWithoutEffect();
