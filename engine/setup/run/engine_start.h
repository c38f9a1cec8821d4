#pragma once
// Engine start-up and the run sequence of a case.
#include <functional>
#include <string>

#include "engine/state/run_jobs.h"

// Prepares the shared state, makes sure "control" exists (creating it with
// "no values given") and starts the run-sequence thread. Returns 1, or 0 when
// "control" can neither be opened nor created: then the status line and the
// standard error say so and no thread starts.
int startEngine();

// Thread entry: runs `initial` once.
void initialThread(void* arg);

// Reads the case, allocates the engine state and runs the run-choice letters.
void initial();

// The letters of the run choice (steps after the allocation): runs each
// capital among positions 0..9 of RunChoice, RunRepeats times, then finishes.
void runLetters();

// Forgets what the last run sequence noted for its end: an unconverged
// steady flow, the section discharges measured, the status it stopped on.
void resetRunSequenceState();

// Waits until the run sequence has returned. True when it finished normally
// (status " Initial run finished       "), false when it ended early.
bool waitForRunSequence();
// After waitForRunSequence returned false: why the run sequence did not
// finish, in the words of "zidido" and the status line (one or two lines).
std::string runSequenceStopReason();

// The window's "Water flow computations" command. Starts `waterFlowThread`
// when no other computation runs; otherwise the status line says why not.
// True when the thread was started.
bool startWaterFlowThread();
void waterFlowThread(void* arg);

// A computation started from the windows meets the start checks of its
// letter first (runStartRefusal, option_checks.h); a refusal keeps the
// windows and the data in memory (the batch program ends on the same
// words): it goes to "zidido", its first line to the status line as
// " <line>; <computation> was not started ". True when `refusal` is not empty.
bool refusedFromTheWindows(const std::string& refusal, const char* computation);

// Runs `body` (the whole of a computation the windows started, or a window
// command's engine job) so that a fatal condition in it ends only it (see
// EndingOnlyThisComputation, zidido_log.h): the windows and the data in
// memory stay. The error's lines are in "zidido" as the batch program writes
// them; a line after them says what stopped, the batch program's exit code
// and what the data in memory hold (the fields as it left them, not a
// finished result); the status line gives the error's first line, what
// stopped and the iteration. ErrorBreak stays 1. False when it stopped so.
// A failure of the library on this thread (std::bad_alloc, a file system
// error) ends only the computation the same way, with its own line in
// "zidido" ("Error: <computation> stopped on ...") and " Error, <what>; ..."
// in the status line.
bool runEndingOnlyThisComputation(const char* computation, const std::function<void()>& body);

// Called by the view commands after they wrote their refusal into the status
// line; nothing more is needed.
void statusTextHook();

// The end gate every computation ends through, in the run sequence and in
// the window commands alike (`letter` the job: W a water flow, S a sediment
// run; `where` names it in the messages): the result check (finite fields,
// levels inside the grid, a grid not emptied), the sediment balance of the
// continuity table the computation wrote, and the discharge of the end flow
// through every section of every block of water. Diverged: the state cannot
// be used and the error-stop files are written; Failed: the result does not
// hold, "zidido" and the status line say which check and by how much, and
// the files written after it hold that failed result.
enum class EndGate { Sound, Failed, Diverged };
EndGate passEndGate(char letter, const char* where);

// The status text of a refused computation start.
inline constexpr const char* ComputationBusyText = " Another computation is running; not started ";
