#pragma once
// The editors open one window each: a second command brings back the open
// one. The caption reads the case title, so it is made under the engine-state
// lock; a busy engine refuses with a status text.
#include <wx/colour.h>
#include <wx/frame.h>

#include "engine/state/contact.h"
#include "gui/main/engine_commands.h"
#include "gui/main/plot_frame.h"
#include "gui/main/window_registry.h"

template <class Frame>
Frame* openSingleEditor(WindowSlot& slot, const char* label, const char* captionFormat) {
    if (Frame* open = dynamic_cast<Frame*>(liveWindow(slot))) return open;
    wxString caption;
    {
        const WindowEngineLock engine(EngineCommandWait);
        if (!engine.held()) {
            setStatusTextF(" Engine busy: %s was not done ", label);
            return nullptr;
        }
        caption = plotCaption(captionFormat, 0);
    }
    auto* editor = new Frame(nullptr, caption);
    slot = editor;
    editor->SetBackgroundColour(*wxWHITE);
    editor->Show(true);
    editor->Draw();
    return editor;
}

// Where a frame's client area starts in frame pixels. A window that the
// toolkit has not put on the screen yet (not shown, or shown but not yet
// realized) has no screen place to measure: its client area then starts
// below the menu bar.
inline wxPoint clientOriginInFrame(const wxFrame* frame) {
    bool placed = frame->IsShownOnScreen();
#ifdef __WXGTK__
    placed = placed && frame->GTKGetDrawingWindow() != nullptr;
#endif
    if (!placed) return frame->GetClientAreaOrigin();
    return frame->ClientToScreen(wxPoint(0, 0)) - frame->GetScreenPosition();
}
