#pragma once
// The checks of option combinations at the start of a water-flow or
// sediment run, once the grid exists: combinations that cannot give a sound
// flow are refused before the first outer iteration, and options that change
// nothing in the chosen combination say so.
#include <string>

enum class RunStart { WaterFlow, SedimentLoop };

// The first refusal that applies, with its message (one or two lines naming
// the data sets and what to use instead); empty when the run may start.
std::string runStartRefusal(RunStart run);
// The values of the flow options that cannot be computed (flow_option_notes.cpp).
std::string flowValueRefusal(RunStart run);

// The start-up notes of the options that the chosen combination leaves
// without effect; said once in each run's log.
void noteInertOptions(RunStart run);
// Those of the flow options (flow_option_notes.cpp), called by it.
void noteInertFlowOptions(RunStart run);

// The note of an F 48 code that the output dispatcher does not read; said once
// at the start of every run, after "control" is read.
void noteInertOutputCodes();
