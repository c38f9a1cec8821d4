#pragma once
// Writing a whole file so that it is either complete or not there at all.
//
// The name is checked first: one that cannot be written (a directory, a link
// into nothing, no permission) fails at once, as its open would. The text
// then goes to "<name>.tmp"; finish() flushes and closes it, checks that
// every write reached the disk and only then renames it over `name`. A file
// that could not be written whole is reported in "zidido" and on standard
// error with its name and the reason, the temporary file is removed and an
// earlier file of that name stays as it was. Every such loss is counted, so
// that the run that lost it does not end as finished.
//
// A file that grows over a run (a log, a history) cannot be replaced at each
// record: CheckedAppend adds to it in place and checks every write and the
// close, so that records lost on the way (a full disk) are reported and
// counted in the same way.
#include <cstdio>
#include <string>

class CheckedFile {
public:
    // Opens "<name>.tmp" for writing with `mode` ("w" or "wb"). A link is
    // followed: the file it leads to is replaced, not the link. A name that
    // cannot be written is reported and counted at once.
    explicit CheckedFile(std::string name, const char* mode = "w");
    // A file not finished is removed (the earlier file stays).
    ~CheckedFile();
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    std::FILE* get() const { return f_; }
    explicit operator bool() const { return f_ != nullptr; }
    const std::string& name() const { return name_; }
    // The reason the open failed (errno), 0 when it opened.
    int openError() const { return openError_; }

    // Flushes, closes and puts the file in place. False when any write, the
    // close or the rename failed: reported and counted as lost output.
    bool finish();

private:
    std::string name_;
    std::string target_;  // `name_`, or the file a link of that name leads to
    std::string temporary_;  // where the text goes
    bool direct_ = false;    // a device or pipe: written in place
    std::FILE* f_ = nullptr;
    int openError_ = 0;
};

// A file that grows in place: opened with `mode` "a" (or "w" for a log that
// starts afresh), its writes checked when it is finished or destroyed.
class CheckedAppend {
public:
    // A name that cannot be opened is reported and counted at once.
    explicit CheckedAppend(std::string name, const char* mode = "a");
    // Finishes the file when that was not done.
    ~CheckedAppend();
    CheckedAppend(const CheckedAppend&) = delete;
    CheckedAppend& operator=(const CheckedAppend&) = delete;

    std::FILE* get() const { return f_; }
    // The file, or a stream that discards what is written when the file
    // could not be opened (it has been reported): for a history written
    // along a computation that goes on without it.
    std::FILE* getOrDiscard() const;
    explicit operator bool() const { return f_ != nullptr; }
    const std::string& name() const { return name_; }

    // Flushes and closes the file. False when it never opened, or when any
    // write, the flush or the close failed: then reported and counted.
    bool finish();

private:
    std::string name_;
    std::FILE* f_ = nullptr;
};

// Says that the file `name` could not be written, for the reason `error` (an
// errno value; 0 gives EIO) with `consequence` ending the line: one line in
// "zidido" (when the log itself can be written) and the same line on
// standard error; the file counts as lost output. A name already reported
// since the count was reset is counted again but not said again.
void reportLostOutput(const std::string& name, int error, const char* consequence);

// Files lost since the count was last reset (a write, close or rename that
// failed, in this module or reported through noteLostOutput), and the name of
// the first of them.
int lostOutputCount();
std::string firstLostOutput();
void resetLostOutput();
// Counts a file that could not be written whole (the caller reported it).
void noteLostOutput(const std::string& name);
