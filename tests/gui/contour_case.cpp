#include "tests/gui/contour_case.h"

#include <vector>

#include <wx/toplevel.h>

#include "tests/gui/gui_harness.h"

void closeAllPlotWindows() {
    const std::vector<wxWindow*> windows(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow* window : windows) window->Close(true);
    pumpUntil([] { return wxTopLevelWindows.empty(); }, 3s);
}
