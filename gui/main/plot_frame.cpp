/*
 * Holds the common machinery of the plot windows. A command handler changes a zoom, pan or range
 * member and calls the virtual `Draw`; the derived class works out its picture there and passes a
 * drawing function to `drawPicture`, which runs it on the window's bitmap under the engine-state
 * lock and then has `OnPaint` copy the bitmap to the screen. The plan transform and offset helpers
 * turn metres into bounded pixels. `openPlotWindow` creates a window, enters it in its registry
 * and draws it; `quit` takes it out again.
 */
#include "gui/main/plot_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include "engine/setup/run/engine_start.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/engine_lock.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"
#include "gui/main/case_title.h"
#include "gui/main/contour_scale_dialog.h"
#include "gui/main/engine_commands.h"
#include "gui/main/menu_keys.h"

// ---- The engine-state lock of the window code ----------------------------------

namespace {
// Counts the held locks of this thread alone. A std::timed_mutex must not be locked again by the
// thread that owns it, so an inner lock needs this count to know that an outer one exists.
thread_local int windowLockDepth = 0;
}  // namespace

WindowEngineLock::WindowEngineLock(std::chrono::milliseconds wait) {
    if (windowLockDepth > 0) {
        held_ = true;
    } else {
        lock_ = lockEngineForDrawing(wait);
        held_ = lock_.owns_lock();
    }
    // A lock that timed out leaves the count alone, and the destructor tests the same flag, so the
    // count returns to 0 when the outermost lock ends.
    if (held_) ++windowLockDepth;
}

WindowEngineLock::~WindowEngineLock() {
    if (held_) --windowLockDepth;
}

// ---- Zoom, pan and the transform ---------------------------------------------------

namespace {

// Converting NaN or a double beyond int's range to int is undefined, so both cases are settled
// before the cast.
int toOffset(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, -OffsetLimit, OffsetLimit));
}

}  // namespace

int zoomedOffset(int offset, int windowSize, double shift) {
    const int half = windowSize / 2;
    return toOffset(std::trunc(offset + shift * (static_cast<double>(offset) - half)));
}

// The sum is made in double, so it cannot overflow int before it is limited.
int pannedOffset(int offset, int step) { return toOffset(static_cast<double>(offset) + step); }

// Truncating before the whole-number offset is added makes a pan move each point by the same
// number of pixels, short of the limits. A product of 25.4 with offset 40 gives 65. The clamp
// bounds an infinite product, while NaN passes through it and becomes 0 in `toPixel`.
int PlanTransform::X(double x) const {
    return toPixel(std::trunc(std::clamp((x - xmin) * s, -2 * PixelLimit, 2 * PixelLimit)) + offsetX);
}

int PlanTransform::Y(double y) const {
    return toPixel(height - offsetY - std::trunc(std::clamp((y - ymin) * s, -2 * PixelLimit, 2 * PixelLimit)));
}

// Without coordinate arrays or points the extent keeps its starting values, maxima below minima,
// which `fitPlanTransform` recognises by a negative range.
PlanExtent planExtent(PlanPoints points) {
    PlanExtent e;
    if (!xval || !yval) return e;
    const int blocks = std::min(NoBlocks, MaxBlocks);
    const int first = points == PlanPoints::AllLines ? 1 : 0;
    for (int b = 1; b <= blocks; ++b) {
        const GridBlock& block = Blocks[b];
        // Only the points the structured arrays hold.
        const int i0 = std::max(block.ifirst - first, 0), i1 = std::min(block.ilast, G1 + 1);
        const int j0 = std::max(block.jfirst - first, 0), j1 = std::min(block.jlast, G1_2 + 1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                // The argument order matters: std::min and std::max return their first argument
                // when the second is NaN, so a NaN coordinate leaves the extent as it was.
                e.xmin = std::min(e.xmin, xval[i][j]);
                e.xmax = std::max(e.xmax, xval[i][j]);
                e.ymin = std::min(e.ymin, yval[i][j]);
                e.ymax = std::max(e.ymax, yval[i][j]);
            }
    }
    return e;
}

PlanTransform fitPlanTransform(const PlanExtent& extent, int width, int height, double scale, int offsetX,
                               int offsetY) {
    PlanTransform t;
    t.xmin = extent.xmin;
    t.ymin = extent.ymin;
    t.offsetX = offsetX;
    t.offsetY = offsetY;
    t.height = height;
    const double xr = extent.xmax - extent.xmin + 1e-5;
    const double yr = extent.ymax - extent.ymin + 1e-5;
    double fit = width / xr;
    // The smaller ratio lets both directions fit. An extent of 1000 × 500 m in 600 × 500 pixels
    // gives about 0.6 and 1.0, so 0.6 is taken.
    if (height / yr <= fit) fit = height / yr;
    // No points, or no room: no fit to make.
    if (!(xr > 0 && yr > 0 && fit > 0) || !std::isfinite(fit)) fit = 1.0;
    t.s = scale * fit;
    return t;
}

// ---- Vector length -------------------------------------------------------------

double visibleVectorFactor(double ruleFactor, double vmax, int width) {
    if (!(vmax > 0) || !std::isfinite(vmax)) return ruleFactor;
    if (ruleFactor * vmax >= ShortestStartArrow) return ruleFactor;
    // With a rule factor of 10, `vmax` 0.5 and width 600, the rule's arrow would be 5 pixels; the
    // result is 30 / 0.5 = 60, an arrow of 30 pixels.
    return std::max(StartArrowShare * width, ShortestStartArrow) / vmax;
}

// ---- The frame ---------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(PlotFrame, wxFrame)
    EVT_PAINT(PlotFrame::OnPaint)
    EVT_MENU(ID_PLOT_MOVE_LEFT, PlotFrame::OnMoveLeft)
    EVT_MENU(ID_PLOT_MOVE_RIGHT, PlotFrame::OnMoveRight)
    EVT_MENU(ID_PLOT_MOVE_UP, PlotFrame::OnMoveUp)
    EVT_MENU(ID_PLOT_MOVE_DOWN, PlotFrame::OnMoveDown)
    EVT_MENU(ID_PLOT_UPDATE_WINDOW, PlotFrame::OnUpdateWindow)
    EVT_SIZE(PlotFrame::OnSize)
wxEND_EVENT_TABLE()
// clang-format on

void PlotFrame::OnMoveLeft(wxCommandEvent&) {
    pan(-panStep, 0);
    Draw();
}

void PlotFrame::OnMoveRight(wxCommandEvent&) {
    pan(panStep, 0);
    Draw();
}

void PlotFrame::OnMoveUp(wxCommandEvent&) {
    pan(0, panStep);
    Draw();
}

void PlotFrame::OnMoveDown(wxCommandEvent&) {
    pan(0, -panStep);
    Draw();
}

void PlotFrame::OnUpdateWindow(wxCommandEvent&) { Draw(); }

void PlotFrame::OnSize(wxSizeEvent& event) {
    Draw();
    // Skipping the event lets wxFrame's own size handling run as well.
    event.Skip();
}

PlotFrame::PlotFrame(wxWindow* parent, const wxString& caption, int index, int startOffsetY)
    : wxFrame(parent, wxID_ANY, caption, wxPoint(PlotFrameX, PlotFrameY), wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL,
              "frame"),
      offsetY(startOffsetY),
      windowIndex(index) {
    // The paint handler covers the window with the picture; nothing is to be
    // erased before it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The menu bar is looked up when a key is pressed, so this may come before the derived class
    // builds its menus.
    bindMenuKeys(this, {ID_PLOT_MOVE_LEFT, ID_PLOT_MOVE_RIGHT, ID_PLOT_MOVE_UP, ID_PLOT_MOVE_DOWN});
}

// `ownedClassTimer_` points to the shared pointer, not to the timer. Another window may since have
// deleted that timer and a third made a new one, so the owner is compared before anything is
// deleted.
PlotFrame::~PlotFrame() {
    // A shared timer that reports to this window goes with it.
    if (ownedClassTimer_ && *ownedClassTimer_ && (*ownedClassTimer_)->GetOwner() == this) {
        delete *ownedClassTimer_;
        *ownedClassTimer_ = nullptr;
    }
}

// The offset shift matches the scale factor, so the centre stays put: in a 600-pixel window a
// point at 200 + offset 100 = 300 goes to 240 + 60 = 300. The caller must redraw afterwards.
void PlotFrame::enlarge() {
    scale *= EnlargeFactor;
    offsetX = zoomedOffset(offsetX, windowWidth, ZoomShift);
    offsetY = zoomedOffset(offsetY, windowHeight, ZoomShift);
}

void PlotFrame::shrink() {
    scale *= ShrinkFactor;
    offsetX = zoomedOffset(offsetX, windowWidth, -ZoomShift);
    offsetY = zoomedOffset(offsetY, windowHeight, -ZoomShift);
}

// A positive `dy` moves the picture up, because the plan transform subtracts `offsetY` from the
// row.
void PlotFrame::pan(int dx, int dy) {
    offsetX = pannedOffset(offsetX, dx);
    offsetY = pannedOffset(offsetY, dy);
}

void PlotFrame::startUpdates(wxTimer*& timer, int milliseconds) {
    if (!timer) timer = new wxTimer(this, ID_PLOT_TIMER);
    if (!timer->IsRunning()) timer->Start(milliseconds, wxTIMER_CONTINUOUS);
}

void PlotFrame::startClassUpdates(wxTimer*& classTimer, int milliseconds) {
    if (!classTimer) {
        classTimer = new wxTimer(this, ID_PLOT_TIMER);
        ownedClassTimer_ = &classTimer;
    }
    if (!classTimer->IsRunning()) classTimer->Start(milliseconds, wxTIMER_CONTINUOUS);
}

void PlotFrame::askForContourRange(int dialogId) {
    auto* box = new contourBox(nullptr, dialogId, this);
    box->Show();
}

void PlotFrame::stopUpdates(wxTimer* timer) {
    if (timer) timer->Stop();
}

// Members are still used after `Close` because wxWidgets puts off deleting a destroyed top-level
// window. `timer` is a reference, so for a shared timer the class pointer itself is emptied and
// the destructor finds nothing left to delete.
void PlotFrame::quit(WindowSlot (&slots)[PlotWindowSlots], wxTimer*& timer) {
    Close();
    if (windowIndex >= 0 && windowIndex < PlotWindowSlots && slots[windowIndex].get() == this)
        slots[windowIndex] = nullptr;
    // The timer ends with the window's place in the registry; deleting it
    // also stops it.
    delete timer;
    timer = nullptr;
}

bool PlotFrame::drawPicture(int width, int height, const std::function<void(wxDC&)>& draw) {
    if (width <= 0 || height <= 0) return false;
    {
        const WindowEngineLock engine(DrawingWait);
        if (!engine.held()) {
            ++skipped_;
            return false;
        }
        // The bitmap is reused while the size stays the same and is not cleared here, so `draw`
        // has to paint the background itself.
        if (!picture_.IsOk() || picture_.GetWidth() != width || picture_.GetHeight() != height)
            picture_ = wxBitmap(width, height, 24);
        wxMemoryDC dc(picture_);
        // Lines in the plain colours of their pens, one pixel wide where the
        // pen is.
        if (wxGraphicsContext* gc = dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
        dc.SetFont(GetFont());
        // The drawing reads and finds the range in the shared pair: it is
        // this window's range for the time of the drawing.
        ContourMin = rangeMin;
        ContourMax = rangeMax;
        draw(dc);
        // Copied back before the lock is released, since the next window to draw puts its own
        // range in the shared pair.
        rangeMin = ContourMin;
        rangeMax = ContourMax;
    }
    ++drawings_;
    // By now the memory DC is gone, so the bitmap is free to be drawn from, and the engine can go
    // on while the window is painted. `Update` paints at once instead of waiting for the event
    // loop.
    Refresh(false);
    Update();
    return true;
}

void PlotFrame::OnPaint(wxPaintEvent&) {
    // A paint handler has to create this DC even with nothing to show, or the window stays marked
    // for repainting.
    wxPaintDC dc(this);
    if (picture_.IsOk()) {
        dc.DrawBitmap(picture_, 0, 0, false);
    } else {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
    }
}

// ---- Opening -------------------------------------------------------------------

wxString plotCaption(const char* format, int slot, bool slotFirst) {
    // `slotFirst` must agree with the order of %d and %s in `format`; otherwise snprintf would
    // take the slot number for a string pointer. A caption over 255 characters is cut off.
    char caption[256];
    const char* title = Title + 1;
    if (slotFirst) std::snprintf(caption, sizeof caption, format, slot, title);
    else std::snprintf(caption, sizeof caption, format, title, slot);
    return caseText(caption);
}

PlotFrame* openPlotWindow(WindowSlot (&slots)[PlotWindowSlots], const char* label,
                          const std::function<PlotFrame*(int slot)>& make) {
    if (GridReady.load() != 1) {
        setStatusText(NoGridText);
        statusTextHook();
        return nullptr;
    }
    const int slot = firstFreeSlot(slots);
    if (slot < 0) return nullptr;
    PlotFrame* frame = nullptr;
    {
        // The lock ends with this block, before the window is shown, so the `Draw` below takes its
        // own lock with the shorter drawing wait. If that fails, the window stays open and is
        // registered all the same.
        const WindowEngineLock engine(EngineCommandWait);
        if (!engine.held()) {
            setStatusTextF(" Engine busy: %s was not done ", label);
            return nullptr;
        }
        frame = make(slot);
    }
    if (!frame) return nullptr;
    slots[slot] = frame;
    frame->SetBackgroundColour(*wxWHITE);
    frame->Show(true);
    frame->Draw();
    return frame;
}

PlotFrame* plotWindowIn(const WindowSlot& slot) { return dynamic_cast<PlotFrame*>(liveWindow(slot)); }
