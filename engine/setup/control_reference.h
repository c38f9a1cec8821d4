#pragma once
// The user's reference of the control file (docs/control.md): the values,
// defaults, allowed ranges and refusal messages come from the reader's own
// tables, the meanings from a hand-written text, so that the document cannot
// drift from what the reader does.
#include <map>
#include <string>

// Hand-written meanings, keyed "F 84", "G 1", or a letter ("S", "F") for the
// text of a letter's section, and "intro" for the document's opening.
using ControlMeanings = std::map<std::string, std::string>;

// Reads the meanings text: a line "@ key" starts an entry, the lines up to the
// next "@ " line are its text. Lines before the first entry are comments.
// Returns false (with `error` naming the file and line) on a file that cannot
// be read or holds a key twice.
bool readControlMeanings(const std::string& path, ControlMeanings& meanings, std::string& error);

// The whole reference document.
std::string renderControlReference(const ControlMeanings& meanings);

// The letters whose data sets are records read by readers of their own
// (S, N, M, I, H, L, B, Q, T): each has a hand-written section only.
const char* recordLetters();
