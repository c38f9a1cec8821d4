#pragma once
// Fatal conditions met inside a parallel region of a computation that ends
// alone (EndingOnlyThisComputation, zidido_log.h).
//
// There a condition can neither end the process nor leave the region (an
// exception cannot). The places where one can be met inside a region
// therefore write its lines as ever and keep it; the region goes on with
// numbers only, and the thread that started the region raises it once the
// region has ended (raiseFatalKeptInRegion), which ends the computation as
// fatalExit does. Only the first condition met is kept and reported; the
// others of the same region write nothing. Only one computation runs at a
// time, so a region runs for the computation that holds the scope. Without a
// scope in the process (the batch program) nothing is kept: the process ends
// at once with the same lines and code as ever.

// True on a thread of a team region while some thread holds a scope.
bool fatalKeptUntilRegionEnd();

// Keeps `code` for the end of the region; true for the first condition kept
// since the scope began (the caller writes its lines), false when one is
// kept already (the caller writes nothing). Race-free from any thread.
bool keepFatalForRegionEnd(int code);

// Outside any team: when a condition was kept, ends the computation with its
// code (fatalExit, which throws ComputationEnded on a thread with a scope).
// Does nothing when none was kept. Called after each region where one can be
// kept, at the log check the iterations pass (requireRecentlyWritableLog)
// and at the end of the computation, so that none is overlooked.
void raiseFatalKeptInRegion();

// As fatalError, for a place that a parallel region can reach: where
// fatalKeptUntilRegionEnd() holds, the first such condition writes its
// message and is kept (later ones write nothing), and the function returns:
// the caller goes on with numbers only. Anywhere else it does not return.
void fatalErrorOrKeep(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// For a report of several lines that a region can reach: false when a
// condition is kept already (write nothing); otherwise true, and the caller
// writes its lines and then calls fatalExitOrKeep, which ends the process
// (or the computation) as fatalExit does, or returns where the condition is
// kept for the region's end.
bool reportsFatalHere(int code);
void fatalExitOrKeep(int code);
