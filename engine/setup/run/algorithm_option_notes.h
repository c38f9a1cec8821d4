#pragma once
// The start-up notes of flow options that only another algorithm reads, and
// the flow-field corrections refused before a steady run.
#include <string>

#include "engine/setup/run/option_checks.h"

// Says once in "zidido", for each such option the case sets, that it changes
// nothing in this combination and which setting reads it.
void noteInertAlgorithmOptions(RunStart run);

// The refusal of a flow-field correction that cannot converge in this run
// (one or two lines naming the data sets); empty when none applies.
std::string flowOptionRefusal(RunStart run);
