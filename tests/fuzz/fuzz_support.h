#pragma once
// What every reader's fuzz target shares: one case directory for the whole
// run, a fatal end of the engine turned into an exception (so that one
// process can try many inputs), and the case the fuzzed file belongs to.
#include <cstddef>
#include <cstdint>
#include <string>

// The engine ended a run (fatalExit) with this code.
struct EngineEnded {
    int code;
};

// Makes a fresh working directory, turns fatalExit into EngineEnded and
// remembers the open descriptors. Called once.
void startFuzzing();

// Writes a file of the case in the working directory.
void writeCaseFile(const char* name, const std::uint8_t* data, std::size_t size);
void writeCaseFile(const char* name, const std::string& text);

// The small channel case (tests/cases/small_channel): its control
// file and its "koosurf" (6 x 4 grid points, 45 cells).
std::string channelControl();
std::string channelKoosurf();

// Runs `step` with a fresh engine state; a fatal end is caught. Every file
// the step left open (a fatal end leaves its reader's file open) is closed.
template <class Step>
void tryInput(Step&& step);

// Resets the engine state and removes the files a previous input left.
void beginInput();
// Closes the descriptors opened since startFuzzing.
void endInput();

template <class Step>
void tryInput(Step&& step) {
    beginInput();
    try {
        step();
    } catch (const EngineEnded&) {
    }
    endInput();
}

// Reads the channel case's control file and generates its grid from its
// "koosurf", with metrics and bed columns: the state a restart is read into.
void readChannelGrid();
