#pragma once
// Reading and showing the numbers of the editors' small entry windows: always
// in the C locale (a decimal point whatever the user's locale), so a field
// means the same number as the case files.
#include <string>

#include <wx/string.h>

// A number as a field shows it: C "%g".
wxString numberFieldText(double value);
// An integer as a field shows it: "%d".
wxString integerFieldText(int value);

// Reads the number that `text` begins with (leading blanks skipped, trailing
// text such as a unit ignored) into `value`. False, with `value` unchanged,
// when the text does not begin with a finite number.
bool readNumberField(const wxString& text, double& value);

class wxFrame;
// Sets the window's client area to `width` × `height`, grown where the
// toolkit's controls reach further than that (its controls may be larger
// than the fixed positions allow).
void fitEntryWindow(wxFrame* window, int width, int height);
