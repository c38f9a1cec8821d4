#pragma once
// The case log "zidido" and the ways a run ends on a fatal condition.
//
// Every message is appended on its own: the file is opened, written and closed
// at once under a mutex, so the log survives whatever ends the process.
#include <atomic>
#include <string>

// Empties "zidido" (a fresh log for a new run) and forgets the output earlier
// runs lost. False when it cannot be opened.
bool zididoStartFresh();

// Appends printf-formatted text exactly as given (no line end added). When the
// log cannot be opened the status line becomes "cannot open file 'zidido' ",
// which goes to standard error with the reason, and the process ends with -3.
// Text the log could not hold (a full disk) goes to standard error instead,
// and the run counts the log as lost output.
void zlog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Ends the process as zlog does when the log cannot be opened for appending
// (made if missing), without writing to it: the check of a step that must
// not start, or go on, without a log. It opens no stream and does not look
// for the end of the file, as an empty zlog would.
void requireWritableLog();

// The check of a run that goes on: as requireWritableLog, unless the log was
// opened for writing (a check, a line written, the fresh start) within the
// last quarter of a second. On this machine an open and close of the log
// after a pass over the flow arrays took 30-40 microseconds, on one thread
// while the others wait, at every inner iteration; a log that can no longer
// be written still stops the run within a quarter of a second of computing,
// and any line the run writes to it finds it at once.
void requireRecentlyWritableLog();

// Like zlog, but returns false instead of ending the process.
bool zlogTry(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Sets the status line "cannot open file 'zidido' ", prints it with the reason
// the last open of the log in this thread failed on standard error and ends
// the process with -3.
[[noreturn]] void cannotOpenLogExit();

// Ends the process with `code` after flushing the C streams. No static
// destructor runs, since other threads may still be using the engine state.
[[noreturn]] void fatalExit(int code);

// A fuzz harness runs many inputs in one process: it sets a function that
// fatalExit calls instead of ending the process (it must not return; it
// throws). nullptr (the default) ends the process as above.
using FatalExitHandler = void (*)(int code);
void setFatalExitHandler(FatalExitHandler handler);

// A computation the windows started ends alone on a fatal condition: the
// windows, and the data in memory, stay. While a thread holds an
// EndingOnlyThisComputation, fatalExit (and so fatalError and the equation
// stops) called on that thread outside any OpenMP team throws
// ComputationEnded instead of ending the process; the thread's top catches
// it (runEndingOnlyThisComputation, engine_start.h). An exception cannot
// leave a parallel region, so inside a team the process still ends: a
// condition a user can provoke is reported after its region. The batch
// program never holds one, so its exit codes stay.
struct ComputationEnded {
    int code;
    // The first error line the log took since the scope began (else its last
    // line): what ended the computation.
    std::string message;
};
class EndingOnlyThisComputation {
public:
    EndingOnlyThisComputation();
    ~EndingOnlyThisComputation();
    EndingOnlyThisComputation(const EndingOnlyThisComputation&) = delete;
    EndingOnlyThisComputation& operator=(const EndingOnlyThisComputation&) = delete;
};
// Whether a fatal condition on this thread, here, would end only the
// computation (a scope is held and no team region is running).
bool fatalEndsOnlyTheComputation();

// Appends the formatted message to "zidido" and ends the process with `code`;
// a non-zero code shows the message on standard error too (fatalExit shows
// the last message of the log when it ends the process on its own).
[[noreturn]] void fatalError(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The last message (first 511 characters, without surrounding blanks and line
// ends) the log took since it started afresh, and the last that reports an
// error: one that begins "Error" or "Input error", or says "diverged" (not a
// warning). Empty when there is none. For the line a run ends on.
std::string lastLoggedMessage();
std::string lastLoggedError();

// The status text used when the log cannot be opened.
inline constexpr const char* CannotOpenZidido = "cannot open file 'zidido' ";

// Once per run: "Error: <what>: its arrays were not made for this case; the
// step is skipped" -- a step reached without the arrays its options make.
void logMissingArraysOnce(const char* what);

// A note said at most once in each run's log: first() is true for the first
// call since the log started afresh (zididoStartFresh) and false after it,
// from any thread, without a lock; a flag set once for the whole process
// would leave the note out of the logs of later runs in the same window.
class OncePerLog {
public:
    bool first();

private:
    std::atomic<unsigned long long> said_{0};
};

// Appends the formatted text only the first time `key` is given since the log
// started afresh: a note that would otherwise repeat at every surface
// computation of a run.
void zlogOnce(const char* key, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The printf-formatted text as a string, whatever its length: for messages
// built before they are logged or handed on.
std::string formatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
