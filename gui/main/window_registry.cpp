/*
 * Keeps the slots of the plot windows and editors and applies two tests to them. Closing and
 * noRegisteredWindows go by whether a window object still exists, while firstFreeSlot goes through
 * liveWindow, which also rules out windows that are closed but not yet deleted.
 */
#include "gui/main/window_registry.h"

#include <wx/app.h>

WindowSlot MapFrames[PlotWindowSlots];
WindowSlot ContourMapFrames[PlotWindowSlots];
WindowSlot ContourVectorFrames[PlotWindowSlots];
WindowSlot LongFrames[PlotWindowSlots];
WindowSlot ProfileFrames[PlotWindowSlots];
WindowSlot TheGridEditor;
WindowSlot TheDischargeEditor;

namespace {

// Close() without force lets the window's close handler veto, so the slot may stay filled.
void closeWindow(WindowSlot& slot) {
    // A window already on its way out has had its close.
    if (wxFrame* frame = slot.get(); frame && !frame->IsBeingDeleted()) frame->Close();
}

void closeAll(WindowSlot (&slots)[PlotWindowSlots]) {
    for (WindowSlot& slot : slots) closeWindow(slot);
}

bool allEmpty(const WindowSlot (&slots)[PlotWindowSlots]) {
    for (const WindowSlot& slot : slots)
        if (slot) return false;
    return true;
}

}  // namespace

void closeRegisteredWindows() {
    closeAll(MapFrames);
    closeWindow(TheGridEditor);
    closeWindow(TheDischargeEditor);
    closeAll(ContourMapFrames);
    closeAll(LongFrames);
    closeAll(ProfileFrames);
    closeAll(ContourVectorFrames);
}

// A closed window counts here until it is deleted, so this can be false while firstFreeSlot
// already offers its slot.
bool noRegisteredWindows() {
    return allEmpty(MapFrames) && allEmpty(ContourMapFrames) && allEmpty(ContourVectorFrames) &&
           allEmpty(LongFrames) && allEmpty(ProfileFrames) && !TheGridEditor && !TheDischargeEditor;
}

wxFrame* liveWindow(const WindowSlot& slot) {
    wxFrame* frame = slot.get();
    if (!frame || frame->IsBeingDeleted()) return nullptr;
    // A closed frame waits for the next idle time to be deleted.
    if (wxTheApp && wxTheApp->IsScheduledForDestruction(frame)) return nullptr;
    return frame;
}

// With live windows in 0 and 1 and a closed, undeleted one in 2, the result is 2.
int firstFreeSlot(const WindowSlot (&slots)[PlotWindowSlots]) {
    for (int k = 0; k < PlotWindowSlots; ++k)
        if (!liveWindow(slots[k])) return k;
    return -1;
}
