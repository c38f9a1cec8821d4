#pragma once
// Starting the engine's threads.
//
// The engine's threads are started like the C run-time's thread start does it:
// a function that takes one ignored pointer, no argument passed, default stack
// size, never joined. Each thread reads and writes numbers in the C locale,
// whatever locale the window toolkit set for the process, so case files are
// the same on every machine, and flushes subnormal numbers to zero, it and
// the OpenMP threads it starts (see flushSubnormalsToZero), and starts its
// teams as the case's F 206 asks (see useCaseThreadSettings).
#include <thread>

using EngineThreadFunction = void (*)(void*);

// Starts `fn(nullptr)` on a detached thread. False when the thread could not
// be started.
bool startDetachedThread(EngineThreadFunction fn);

// Gives the calling thread the team settings of the case read last: teams of
// F 206 threads (one for F 206 = 0) and no dynamic shrinking of a team. The
// OpenMP runtime keeps these settings per thread, so the thread that reads
// "control" applies them for itself and every computation thread started
// later (the window program's water-flow and sediment threads) for itself;
// a team shrunk below its chunk count would give the chunks to fewer threads
// than the case asked for.
void useCaseThreadSettings();

// Puts the calling thread into the C locale for number formatting and parsing.
void useCLocaleInThisThread();
