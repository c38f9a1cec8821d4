#pragma once
// Starting the engine's threads.
//
// The engine's threads are started like the C run-time's thread start does it:
// a function that takes one ignored pointer, no argument passed, default stack
// size, never joined. Each thread reads and writes numbers in the C locale,
// whatever locale the window toolkit set for the process, so case files are
// the same on every machine, and flushes subnormal numbers to zero, it and
// the OpenMP threads it starts (see flushSubnormalsToZero).
#include <thread>

using EngineThreadFunction = void (*)(void*);

// Starts `fn(nullptr)` on a detached thread. False when the thread could not
// be started.
bool startDetachedThread(EngineThreadFunction fn);

// Puts the calling thread into the C locale for number formatting and parsing.
void useCLocaleInThisThread();
