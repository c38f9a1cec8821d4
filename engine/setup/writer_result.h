#pragma once
// What a writer called by the output dispatcher (engine/output/output_dispatcher.h)
// reports back; here, below the dispatcher, because the restart-file writers
// of engine/setup report the same way.

// What a writer called by the dispatcher reports back.
enum OutputResult : int {
    OutputWritten = 0,
    OutputFailed = 2,        // its file could not be opened; it said so in "zidido"
};
