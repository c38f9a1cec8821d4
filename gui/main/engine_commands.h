#pragma once
// How the main window's commands call the engine.
//
// A command that reads or changes engine state runs in the window thread with
// the engine-state mutex held, so it never meets a computation half-way
// through a step: a computation lets go of the mutex at its pause points and
// between steps. When the mutex cannot be had within a moment the command is
// not run and the status line says " Engine busy: <command> was not done ".
//
// A job that this build does not have yet leaves its line in "zidido"; the
// command then also says so in the status line:
// " <command> is not available yet ".
#include <chrono>
#include <functional>

// Says in the status line that `label` is not available yet.
void sayNotAvailable(const char* label);

// How long a command waits for a computation to reach a point where it lets
// go of the engine state.
inline constexpr std::chrono::milliseconds EngineCommandWait{250};

enum class CommandOutcome { Done, Busy, NotAvailable };

// Whether a job that is not in this build is also named in the status line.
// A job that does its own work and only passes over parts still to come (the
// result writer) keeps its own status text.
enum class NotAvailableNotice { Say, Keep };

// Runs `job` with the engine-state mutex held; `label` names the command in
// the status texts.
CommandOutcome runEngineCommand(const char* label, const std::function<void()>& job,
                                NotAvailableNotice notice = NotAvailableNotice::Say);

// The "Sediments" command: runs the sediment time loop on an engine thread,
// under the one-computation claim and holding the engine-state mutex between
// its safe points, so that the windows stay live and the Pause menu can
// release it. Refused with ComputationBusyText while another computation
// runs. True when the thread was started.
bool startSedimentThread();
void sedimentThread(void* arg);
