#pragma once
// The case title as the window program reads and shows it.
#include <wx/string.h>

// How much of "control" the start-up scan looks at for the title letter.
constexpr int TitleScanLimit = 10000;
// The longest title word kept (the title text of `Title` holds 68 bytes).
constexpr int TitleWordLimit = 68;

// Reads the title word of "control" into the title text of `Title`: the word
// after the first capital T within the first 10,000 bytes (the scan also stops
// at a byte 255), at most 68 bytes of it and never half a UTF-8 character.
// No T, or a T with no word after it, leaves `Title` as it is; without a
// readable "control" the title text becomes "Have not found file 'control' ".
void readTitleWordFromControl();

// A byte text of the case (title, status and routine lines) as the toolkit's
// text: UTF-8 when it is valid UTF-8, otherwise Latin-1. The C library's
// locale plays no part.
wxString caseText(const char* bytes);

// "FLOXA 2wx main window case <title word>".
wxString mainWindowCaption(const char* titleText);
