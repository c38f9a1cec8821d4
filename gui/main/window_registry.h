#pragma once
// The open plot windows and editors, which the main window's Quit closes.
//
// A slot is a weak reference: it becomes empty by itself when its window is
// destroyed, however the window was closed, so no slot ever points at a
// window that is gone.
#include <wx/frame.h>
#include <wx/weakref.h>

constexpr int PlotWindowSlots = 10;
using WindowSlot = wxWeakRef<wxFrame>;

extern WindowSlot MapFrames[PlotWindowSlots];
extern WindowSlot ContourMapFrames[PlotWindowSlots];
extern WindowSlot ContourVectorFrames[PlotWindowSlots];
extern WindowSlot LongFrames[PlotWindowSlots];
extern WindowSlot ProfileFrames[PlotWindowSlots];
extern WindowSlot TheGridEditor;
extern WindowSlot TheDischargeEditor;

// Asks every registered window to close, in the order the plan maps, the grid
// editor, the discharge editor, the contour maps, the longitudinal profiles,
// the cross-section profiles, the contour-vector maps.
void closeRegisteredWindows();

// True when no slot holds a window.
bool noRegisteredWindows();

// The window of a slot, or nullptr when the slot is empty or its window is
// already on its way out (closed, waiting for the toolkit to delete it).
wxFrame* liveWindow(const WindowSlot& slot);

// The first slot, from 0 upwards, that holds no live window; -1 when all ten
// are in use.
int firstFreeSlot(const WindowSlot (&slots)[PlotWindowSlots]);
