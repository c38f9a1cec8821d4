#pragma once
// Control files written from the current parameters.
//
// Both writers compose the whole file first and put it in place by renaming
// a temporary file, so a failed write leaves any earlier file as it was. They
// read the parameters as they are at the call; a caller on another thread
// than a running computation holds the engine-state mutex while it writes.

// Writes "control.new": the most used data sets in the layout users know
// (title, F 1 to F 37, G 1, G 3, G 6, G 7, G 18, G 12, G 13, P 2, P 3, S, I,
// W 1, W 2, W 4, W 6, W 7, K 1 to K 6), followed by every other data set
// whose values the reader would not arrive at without it, so that reading the
// file gives the parameters the engine holds now. Returns 0 when the file was
// written and EOF when writing it failed (the failure is logged in "zidido").
// When the file cannot be created: StatusText "cannot open file 'control' "
// and the process ends with -4.
int writeControlNew();

// Sets G 3 to percents of the depth (0 to 100 in equal steps), W 2 to the
// cross-sections 1, G1 / 2 and G1, and writes a minimal "control" from them,
// the title, G 1 and W 1. Returns and fails as writeControlNew.
int writeMinimalControl();
