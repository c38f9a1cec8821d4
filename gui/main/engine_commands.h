#pragma once
// How the main window's commands call the engine.
//
// A command that reads or changes engine state runs in the window thread with
// the engine-state mutex held, so it never meets a computation half-way
// through a step: a computation lets go of the mutex at its pause points and
// between steps. When the mutex cannot be had within a moment the command is
// not run and the status line says " Engine busy: <command> was not done ".
#include <chrono>
#include <functional>

// How long a command waits for a computation to reach a point where it lets
// go of the engine state.
inline constexpr std::chrono::milliseconds EngineCommandWait{250};

enum class CommandOutcome { Done, Busy };

// Runs `job` with the engine-state mutex held; `label` names the command in
// the status text when it cannot be run. An engine error in the job ends
// only the job (runEndingOnlyThisComputation): the windows stay.
CommandOutcome runEngineCommand(const char* label, const std::function<void()>& job);

// The "Sediments" command: runs the sediment time loop on an engine thread,
// under the one-computation claim and holding the engine-state mutex between
// its safe points, so that the windows stay live and the Pause menu can
// release it. Refused with ComputationBusyText while another computation
// runs. True when the thread was started.
bool startSedimentThread();
void sedimentThread(void* arg);
