#pragma once
// What the plot windows share: the frame they are built on, the picture they
// draw into, their update timer, zoom and pan, the plan-view transform from
// metres to pixels, and the opener that registers a new window.
//
// A plot window draws into its own bitmap at the moments it is asked to (on
// opening, after a setting command, on a size event, on a timer tick) and
// then shows it; the paint handler only copies the bitmap to the screen. A
// drawing reads the engine state only while it holds the engine-state mutex;
// when the engine keeps it longer than a moment the window keeps its previous
// picture.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "gui/main/pixel_coordinates.h"
#include "gui/main/window_registry.h"

// Command and timer ids of the plot windows (the same numbers in every plot
// class; another window kind may give a number another meaning).
enum PlotFrameId {
    ID_PLOT_QUIT = 10004,
    ID_PLOT_SAVE_PARAVIEW2D = 10012,
    ID_PLOT_ENLARGE = 1100,
    ID_PLOT_SHRINK = 1101,
    ID_PLOT_SCALE_VALUES = 1102,
    ID_PLOT_MOVE_LEFT = 1130,
    ID_PLOT_MOVE_RIGHT = 1131,
    ID_PLOT_MOVE_UP = 1132,
    ID_PLOT_MOVE_DOWN = 1133,
    ID_PLOT_VECTOR_ENLARGE = 10202,
    ID_PLOT_VECTOR_SHRINK = 10203,
    ID_PLOT_UPDATE_EVERY_1 = 10217,
    ID_PLOT_UPDATE_EVERY_10 = 10218,
    ID_PLOT_UPDATE_EVERY_100 = 10219,
    ID_PLOT_STOP_UPDATES = 10220,
    ID_PLOT_UPDATE_WINDOW = 10221,
    ID_PLOT_TIMER = 10241,
};

// Where a plot window opens and how big.
constexpr int PlotFrameX = 300;
constexpr int PlotFrameY = 100;
constexpr int PlotFrameWidth = 600;
constexpr int PlotFrameHeight = 500;

// How long a drawing waits for the engine to reach a safe point before it
// keeps its previous picture.
inline constexpr std::chrono::milliseconds DrawingWait{50};

// The status text of an opener while the engine has no grid (29 characters,
// the last a blank).
inline constexpr const char* NoGridText = "No grid loaded in memory yet ";

// Holds the engine-state mutex for window code for its lifetime. The window
// thread may already hold it through an outer lock of this kind (an opener
// whose new window draws while it is being made): then the inner lock counts
// as held without locking again.
class WindowEngineLock {
public:
    explicit WindowEngineLock(std::chrono::milliseconds wait);
    ~WindowEngineLock();
    WindowEngineLock(const WindowEngineLock&) = delete;
    WindowEngineLock& operator=(const WindowEngineLock&) = delete;
    bool held() const { return held_; }

private:
    bool held_ = false;
    std::unique_lock<std::timed_mutex> lock_;  // owns the mutex when this object took it
};

// ---- Zoom, pan and the plan-view transform -----------------------------------

// Offsets beyond this many pixels are of no use to any screen; zooming far in
// keeps them here, so that they stay integers.
constexpr double OffsetLimit = 1e9;

// The zoom factors and the share by which the offsets move away from (or
// towards) the window centre.
constexpr double EnlargeFactor = 1.2;
constexpr double ShrinkFactor = 0.8;
constexpr double ZoomShift = 0.2;

// The offset after a zoom about the window centre: offset + shift × (offset −
// size/2), size/2 an integer half, computed in double and truncated toward
// zero (shift 0.2 for Enlarge, −0.2 for Shrink). Kept within ±OffsetLimit.
int zoomedOffset(int offset, int windowSize, double shift);

// Adds a pan step to an offset, kept within ±OffsetLimit.
int pannedOffset(int offset, int step);

// The x and y extremes of the grid points i = ifirst..ilast, j = jfirst..jlast
// of every block 1..NoBlocks; minima start at 1e10 and maxima at −1e9. Reads
// the engine state. With `PlanPoints::AllLines` the extremes also take the
// blocks' first point lines ifirst − 1 and jfirst − 1, the west and south
// sides of their first columns, so that the whole grid fits the picture.
struct PlanExtent {
    double xmin = 1e10;
    double xmax = -1e9;
    double ymin = 1e10;
    double ymax = -1e9;
};
enum class PlanPoints { FromFirstColumn, AllLines };
PlanExtent planExtent(PlanPoints points = PlanPoints::FromFirstColumn);

// The plan-view transform: a point (x, y) in metres goes to the pixel column
// (x − xmin) × s + offsetX and the pixel row height − offsetY − (y − ymin) × s,
// so that north is up.
struct PlanTransform {
    double xmin = 0.0;
    double ymin = 0.0;
    double s = 1.0;  // pixels per metre
    int offsetX = 0;
    int offsetY = 0;
    int height = 0;

    // The pixel in floating point.
    double pixelX(double x) const { return (x - xmin) * s + offsetX; }
    double pixelY(double y) const { return height - offsetY - (y - ymin) * s; }
    // The pixel with the product (x − xmin) × s truncated before the offset
    // is added (grid outlines and marks).
    int X(double x) const;
    int Y(double y) const;
};

// Fits the extent to a picture of width × height: s = `scale` × the smaller
// of width / (xmax − xmin + 1e-5) and height / (ymax − ymin + 1e-5). An extent
// without points (or a picture without area) gives s = `scale`.
PlanTransform fitPlanTransform(const PlanExtent& extent, int width, int height, double scale, int offsetX,
                               int offsetY);

// ---- Vector length -------------------------------------------------------------

// The fastest arrow a window draws at its start length is at least this many
// pixels long; when the window's own rule would draw it shorter, it is drawn
// this share of the picture's width (and never below the least length).
constexpr double ShortestStartArrow = 10.0;
constexpr double StartArrowShare = 1.0 / 20.0;

// Pixels per m/s of the vectors at a window's start length: `ruleFactor`, the
// factor the window's own rule gives at its start length, when the fastest
// speed `vmax` (m/s, above 0) then makes an arrow of ShortestStartArrow
// pixels or more; else the factor that draws the fastest arrow
// max(StartArrowShare × `width`, ShortestStartArrow) pixels long. The
// window's vector commands multiply the result as they multiply the rule's.
double visibleVectorFactor(double ruleFactor, double vmax, int width);

// ---- The frame ---------------------------------------------------------------

class PlotFrame : public wxFrame {
public:
    // A frame without parent at (300, 100), 600 × 500 pixels, resizable,
    // without a close box: a plot window closes through its own Quit.
    PlotFrame(wxWindow* parent, const wxString& caption, int windowIndex, int startOffsetY);
    ~PlotFrame() override;

    // Draws the whole picture afresh from the engine's current state and
    // shows it.
    virtual void Draw() = 0;

    // The size of the picture a drawing makes: the client area, so that the
    // legends placed near the bottom of the picture are seen below the menu
    // bar (and a window manager's caption).
    wxSize pictureSize() const { return GetClientSize(); }

    // The members every plot window has.
    double scale = 1.0;        // zoom on top of the fit-to-window scale
    double vectorScale = 1.0;  // length factor of drawn vectors
    double startVectorScale = 1.0;  // the length factor the window started with
    int offsetX = 0;           // pan offsets in pixels
    int offsetY = 0;
    int windowWidth = 0;       // the size the last drawing used
    int windowHeight = 0;
    int windowIndex = 0;       // registry slot 0..9

    // The contour range of this window alone, so that its legend belongs to
    // the quantity it draws whatever other windows show. rangeMode 0: every
    // drawing finds the range of its values (and keeps it here); 1: the
    // range its Scale/Values fixed. The engine's pair ContourMin/ContourMax
    // holds the range of the window being drawn, for the drawing's time.
    int rangeMode = 0;
    double rangeMin = 0.0;
    double rangeMax = 0.0;

    // The picture of the last drawing, and how many drawings made one or
    // were skipped because the engine did not let go of its state in time.
    const wxBitmap& picture() const { return picture_; }
    int drawingCount() const { return drawings_; }
    int skippedDrawings() const { return skipped_; }
    int timerTicks() const { return ticks_; }

protected:
    // Enlarge and Shrink about the window centre (`windowWidth`,
    // `windowHeight` of the last drawing), or the scale alone.
    void enlarge();
    void shrink();
    // Zoom that keeps the offsets: `scale` times `factor` alone.
    void zoomWithoutRecentring(double factor) { scale *= factor; }
    void pan(int dx, int dy);
    int panStep = 40;  // pixels of one Move command

    // The commands every plot window answers alike: Move by `panStep` and
    // redraw, "Update window" and a new size redraw.
    void OnMoveLeft(wxCommandEvent& event);
    void OnMoveRight(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void OnUpdateWindow(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

    // The "Update every" commands: makes `timer` (owned by this window, timer
    // id 10241) when it does not exist, and starts it continuous unless it
    // runs already (a running timer keeps its period).
    void startUpdates(wxTimer*& timer, int milliseconds);
    void stopUpdates(wxTimer* timer);
    // The "Update every" commands of a class whose windows share one timer
    // (`classTimer`): the first window to choose one becomes the timer's
    // owner and receives its ticks; the others find it made and start it only
    // when it is stopped. The owner's destruction, however the window was
    // closed, deletes the timer and empties `classTimer`, so no tick ever
    // reaches a window that is gone.
    void startClassUpdates(wxTimer*& classTimer, int milliseconds);
    // Scale/Values: opens the contour scale dialog for this window (window
    // id `dialogId`); its answer sets this window's range alone.
    void askForContourRange(int dialogId);
    // File/Quit: closes the window, frees its slot `windowIndex` of `slots`
    // and ends its timer.
    void quit(WindowSlot (&slots)[PlotWindowSlots], wxTimer*& timer);

    // Counts a timer tick (then the caller draws).
    void countTick() { ++ticks_; }

    // Runs `draw` on the picture, sized width × height, while holding the
    // engine-state mutex, then shows the picture. Nothing is drawn when width
    // or height is not above 0; when the engine keeps its state the previous
    // picture stays. True when a picture was made.
    bool drawPicture(int width, int height, const std::function<void(wxDC&)>& draw);

private:
    wxBitmap picture_;
    wxTimer** ownedClassTimer_ = nullptr;  // the class pointer of a timer this window owns
    int drawings_ = 0;
    int skipped_ = 0;
    int ticks_ = 0;

    void OnPaint(wxPaintEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// ---- Opening a plot window ---------------------------------------------------

// The caption of a plot window from a format that takes the title text and the
// slot number ("...case %s, win %d"), or, with `slotFirst`, the slot number and
// then the title text. Reads `Title`: the caller holds the engine state.
wxString plotCaption(const char* format, int slot, bool slotFirst = false);

// Opens a plot window of one kind: refused with NoGridText in the status line
// while GridReady is not 1; nothing happens while all ten slots are taken;
// otherwise `make` creates the window for the first free slot (with the
// engine-state mutex held, so that it can read the title and the options),
// and the window is registered, given a white background, shown and drawn
// once. When the engine does not let go of its state in time the status line
// says " Engine busy: <label> was not done ". Returns the window, or nullptr.
PlotFrame* openPlotWindow(WindowSlot (&slots)[PlotWindowSlots], const char* label,
                          const std::function<PlotFrame*(int slot)>& make);

// The frame of slot `slot` of a registry as a plot window: nullptr when the
// slot is empty, its window is on its way out or is not a plot window.
PlotFrame* plotWindowIn(const WindowSlot& slot);
