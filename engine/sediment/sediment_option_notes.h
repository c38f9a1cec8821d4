#pragma once

// At the start of a sediment run: refuses F 424 without its "tracer" file,
// and notes in "zidido" each sediment option whose value has no effect in
// this run (the partner or the kind of run it needs is missing).
void noteSedimentOptionsWithoutPartner();
