#pragma once
// The engine state as a whole.

// Puts every global of the engine back to its program-start condition: the
// contact flags and status board, the run counters, the control parameters'
// defaults, the case texts, and every array pointer empty.
void resetEngineState();
