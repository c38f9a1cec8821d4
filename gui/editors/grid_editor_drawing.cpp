// The grid editor's picture, and the edits that the menus and the mouse only
// prepare and the drawing carries out: completing a new block once its four
// corners are placed, and the fixpoint modes applied to the picked point.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include "engine/grid/grid_editor_ops.h"
#include "engine/platform/c_locale.h"
#include "engine/state/block_connections.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/grid.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "gui/editors/grid_editor_frame.h"
#include "gui/main/plot_frame.h"

namespace {

// Fixpoints a drawing adds stop here, well inside the lists' capacity.
constexpr int FixpointDrawingLimit = 2000;
// Grid lines and marks reaching into the caption and menu bar rows are left
// out.
constexpr int TopRows = 51;

// Target numbers of geodata squares, one for each density level; geodataStep divides the point
// count by the chosen entry.
constexpr double DensityDivisor[11] = {1e4, 3e4, 1e5, 3e5, 1e6, 3e6, 1e7, 3e7, 1e8, 3e8, 1e9};

template <class... Args>
std::string formatted(const char* format, Args... args) {
    // Must stay alive until snprintf has run, so that numbers get a decimal point in any user
    // locale. Text beyond 255 characters is cut.
    const CLocaleScope numbers;
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Whether the structured arrays hold grid point (i, j).
bool pointHeld(int i, int j) { return xval && yval && i >= 0 && j >= 0 && i <= G1 + 1 && j <= G1_2 + 1; }

// A viewBlock of 0 means the whole grid. Blocks with auxKind 1 and soil blocks stay hidden even
// when viewBlock names them.
bool blockShown(int b, int viewBlock) {
    const GridBlock& block = Blocks[b];
    return block.auxKind != 1 && block.soilBlock == 0 && (viewBlock == b || viewBlock == 0);
}

// The thinning step of the geodata points at density level `density`.
long long geodataStep(long long n, int density) {
    // A level outside the table draws every point.
    if (density >= 11 || density < 0) return 1;
    const double d = DensityDivisor[density];
    // Thinning starts at twice the target: at level 0, 15000 points are all drawn, while 25000
    // give step 2 and so 12500 squares.
    return n >= 2 * d ? static_cast<long long>(n / d) : 1;
}

}  // namespace

// The picture being drawn: the memory context on the frame-sized bitmap, the
// view transform of this drawing, and what it records.
class GridEditorCanvas {
public:
    GridEditorCanvas(wxDC& dc, GridEditorPicture& record, wxPoint client) : dc(dc), record(record), client(client) {}
    wxDC& dc;
    GridEditorPicture& record;
    wxPoint client;  // the client area's origin in frame pixels
    // The view transform. drawInto fills it in once the extent is known; px and py give
    // meaningless places before that.
    double xmin = 0, ymin = 0, ppm = 1, height = 0;
    int offsetX = 0, offsetY = 0;

    // Pixels far outside any screen (a deep zoom) are kept to ±1e9 so that
    // they stay integers.
    static int pixel(double v) { return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9)); }
    int px(double x) const { return pixel(std::trunc((x - xmin) * ppm) + offsetX); }
    // Frame pixels grow downwards and world y upwards, hence the subtraction from the height. With
    // height 600, offset 0 and 2 pixels per metre, a point 10 m above ymin lands on pixel 580.
    int py(double y) const { return pixel(height - offsetY - std::trunc((y - ymin) * ppm)); }

    void text(const std::string& s, int x, int y, const wxColour& colour = *wxBLACK) {
        dc.SetTextForeground(colour);
        dc.DrawText(s, x, y);
        // Each text is recorded with its frame position, in the order of drawing.
        record.texts.push_back({x, y, s});
    }
    // A text placed in client-area pixels.
    void clientText(const std::string& s, int x, int y) { text(s, x + client.x, y + client.y); }
};

// Finishes a block whose corners were placed with the mouse. It does nothing until a block is
// pending and all four corner flags are 1, and it runs under the engine lock that Draw holds.
void GridEditorFrame::completeNewBlock() {
    if (newBlockPending != 1 || !std::all_of(std::begin(cornerSet), std::end(cornerSet), [](int c) { return c == 1; }))
        return;
    // The flags are cleared before the work, so the next drawing does not complete the same block
    // again.
    newBlockPending = 0;
    std::fill(std::begin(cornerSet), std::end(cornerSet), 0);
    // Without a block there is nothing to complete; the block table's record 0
    // is not a block.
    if (!editorBlockExists(NoBlocks)) return;
    // Viewing the new block also hides the others from this drawing on, until viewBlock changes.
    viewBlock = EditBlock = NoBlocks;
    GridBlock& block = Blocks[NoBlocks];
    // Level 0 marks a main block, drawn in black; other levels are drawn in navy.
    block.level = nestedBlock;
    block.bedFromGeodata = 1;
    block.nLevels = znumber;
    block.creationFlag1 = 1;
    block.creationFlag2 = 0;
    block.referenceBlock = 1;
    block.thickness = 0;
    block.topLevel = NewBlockWaterLevel;
    block.shown = 1;
    block.auxKind = 0;
    block.noColumns = 0;
    setBlockWaterLevel(NoBlocks, NewBlockWaterLevel);
    interpolateBlockEdges();
    interpolateLinesJ();
}

// Applies the active mode to the picked point: 1 adds it if it lies on the boundary of block 1, 2
// deletes it from the list, 3 adds it wherever it lies. It is called once per drawing, so each
// branch must guard against repeating its edit when the window is merely redrawn.
void GridEditorFrame::applyFixpointMode() {
    const bool picked = PickedPointI >= 1 && PickedPointJ >= 1;
    // The lists start at index 1, so the last entry sits at NoFixpoints. Mode 1 keeps the picked
    // point after adding it, and this comparison is what stops the next drawing from adding it
    // again.
    const bool sameAsLast =
        NoFixpoints > 0 && W6[NoFixpoints] == PickedPointI && W6_2[NoFixpoints] == PickedPointJ;
    auto append = [&]() {
        if (NoFixpoints >= FixpointDrawingLimit || NoFixpoints >= FixpointCapacity) {
            setStatusText(" Fixpoint list full: the point was not added ");
            return false;
        }
        // The count moves first because it is also the index of the new entry.
        ++NoFixpoints;
        W6[NoFixpoints] = PickedPointI;
        W6_2[NoFixpoints] = PickedPointJ;
        return true;
    };
    if (fixpointMode == 3) {
        // Clearing the picked i marks the point as used. It stays set when the list was full.
        if (picked && !sameAsLast && append()) PickedPointI = 0;
    } else if (fixpointMode == 1) {
        if (!picked || sameAsLast || NoBlocks < 1) return;
        const GridBlock& b = Blocks[1];
        // For ifirst 2, ilast 9, jfirst 2 and jlast 6, a point with i 1 or 9, or with j 1 or 6, is
        // on the boundary; (4,3) is not.
        const bool onBoundary = PickedPointI == b.ilast || PickedPointI == b.ifirst - 1 || PickedPointJ == b.jlast ||
                                PickedPointJ == b.jfirst - 1;
        if (onBoundary) append();
    } else if (fixpointMode == 2) {
        if (!picked || NoFixpoints <= 0) return;
        for (int k = 1; k <= NoFixpoints && k <= FixpointCapacity; ++k) {
            if (W6[k] != PickedPointI || W6_2[k] != PickedPointJ) continue;
            // Closes the gap by moving later entries down one place: deleting entry 2 of 5 moves
            // 3, 4 and 5 to 2, 3 and 4. The bounds keep m + 1 inside the list.
            for (int m = k; m < NoFixpoints && m < FixpointCapacity; ++m) {
                W6[m] = W6[m + 1];
                W6_2[m] = W6_2[m + 1];
            }
            --NoFixpoints;
            // One match is removed per pick. Without this reset, a second entry for the same point
            // would go at the next drawing.
            PickedPointI = 0;
            break;
        }
    }
}

// Renders the picture into a bitmap of the frame's size and then asks for a repaint. The shared
// drawing flag turns away a call made while a drawing is running; that call is dropped, not
// queued. If the engine lock is not obtained, the previous bitmap and record stay as they were.
void GridEditorFrame::Draw() {
    if (GridEditorDrawing == 1) return;
    GridEditorDrawing = 1;
    const wxSize outer = GetSize();
    windowWidth = outer.GetWidth();
    windowHeight = outer.GetHeight();
    const int width = outer.GetWidth(), height = outer.GetHeight();
    if (width > 0 && height > 0) {
        const WindowEngineLock engine(DrawingWait);
        if (engine.held()) {
            // The bitmap is reused until the frame changes size.
            if (!picture_.IsOk() || picture_.GetWidth() != width || picture_.GetHeight() != height)
                picture_ = wxBitmap(width, height, 24);
            GridEditorPicture record;
            {
                // The inner scope ends the memory context before the repaint is requested, so the
                // bitmap is no longer selected into it when it is used again.
                wxMemoryDC dc(picture_);
                if (wxGraphicsContext* gc = dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
                dc.SetFont(GetFont());
                GridEditorCanvas canvas(dc, record, clientOrigin());
                drawInto(canvas);
                dc.SelectObject(wxNullBitmap);
            }
            record.drawn = true;
            // The record replaces the former one in a single step, after the drawing is complete.
            lastDrawing_ = std::move(record);
            // False skips erasing the background.
            Refresh(false);
        }
    }
    // Has to be reached on each way out once the flag is set, or later drawings would all be
    // turned away.
    GridEditorDrawing = 0;
}

// Draws the picture in layers, later ones on top. It also carries out pending edits: block
// completion comes before the extent is measured, and fixpoint changes come before the fixpoints
// are drawn, so both show in this same picture.
void GridEditorFrame::drawInto(GridEditorCanvas& c) {
    wxDC& dc = c.dc;
    completeNewBlock();

    // Extent over the corners of every block, whatever is viewed, and every
    // geodata point.
    double xmin = 1e20, ymin = 1e20, xmax = -1e20, ymax = -1e20;
    auto take = [&](double x, double y) {
        xmin = std::min(xmin, x), xmax = std::max(xmax, x);
        ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    };
    for (int b = 1; editorBlockExists(b); ++b) {
        const GridBlock& k = Blocks[b];
        const int corners[4][2] = {
            {k.ifirst - 1, k.jfirst - 1}, {k.ifirst - 1, k.jlast}, {k.ilast, k.jlast}, {k.ilast, k.jfirst - 1}};
        for (const auto& p : corners)
            if (pointHeld(p[0], p[1])) take(xval[p[0]][p[1]], yval[p[0]][p[1]]);
    }
    // Zero when any of the three arrays is missing, which lets the loops below run without further
    // null tests.
    const int geodataCount = GeodataX && GeodataY && GeodataZ ? std::min(NoGeodata, GeodataCapacity) : 0;
    for (int g = 0; g < geodataCount; ++g) take(GeodataX[g], GeodataY[g]);
    // With nothing measured the limits are still reversed; a zero extent at the origin replaces
    // them.
    if (xmin > xmax) xmin = xmax = ymin = ymax = 0;
    worldXMin = xmin;
    worldYMin = ymin;

    // Background over the client area.
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.DrawRectangle(c.client.x, c.client.y, static_cast<int>(windowWidth), static_cast<int>(windowHeight));

    // The tighter direction decides and a fifth of the window stays free: 800 by 600 pixels over
    // 100 by 50 m at scale 1 gives min(8, 12) * 0.8, about 6.4 pixels per metre. The small terms
    // prevent a division by a zero extent here, and by a zero scale at the scale bar.
    pixelsPerMetre =
        std::min(windowWidth / (xmax - xmin + 1e-5), windowHeight / (ymax - ymin + 1e-5)) * 0.8 * scale + 1e-5;
    c.xmin = worldXMin, c.ymin = worldYMin, c.ppm = pixelsPerMetre, c.height = windowHeight;
    c.offsetX = offsetX, c.offsetY = offsetY;

    // Geodata squares.
    if (geodataShown == 1 && geodataCount > 0) {
        double zmax = -1e20, zmin = 1e20;
        if (UserColourRange == 0) {
            for (int g = 0; g < geodataCount; ++g) zmax = std::max(zmax, GeodataZ[g]), zmin = std::min(zmin, GeodataZ[g]);
        } else {
            zmin = ColourLevelMin, zmax = ColourLevelMax;
        }
        // Narrows the colour range evenly from both ends: levels 0 to 10 with contrast 0.8 give d
        // = 1 and a range of 1 to 9. Contrast 1 leaves it whole.
        const double d = (1 - contrast) * (zmax - zmin + 1e-20) * 0.5;
        zmax -= d, zmin += d;
        // A range set by the user is not written back; otherwise a contrast below 1 would shrink
        // it further at every drawing.
        if (UserColourRange == 0) ColourLevelMax = zmax, ColourLevelMin = zmin;
        const long long step = geodataStep(geodataCount, geodataDensity);
        for (long long g = 0; g < geodataCount; g += step) {
            const int x = c.px(GeodataX[g]), y = c.py(GeodataY[g]);
            if (x < 1 || x > 2999 || y < 50 || y > 1999) continue;
            // Maps the range to 0 to 255, from blue at the low end to red at the high end. In a
            // range of 1 to 9, level 5 gives 127. The tiny term covers points that share one
            // level.
            const double value = (GeodataZ[g] - zmin) * 255 / (zmax - zmin + 1e-20);
            int v = static_cast<int>(std::clamp(std::trunc(value), -1e9, 1e9));
            // Mode 1 holds levels outside the range at the end colours, and mode 2 gives them
            // green below and pink above. In other modes the mask wraps them round, so 256 gets
            // the colour of 0.
            if (colourMode == 1) v = std::clamp(v, 0, 255);
            const int b = v & 0xff;
            wxColour colour(b, 0, 255 - b);
            if (colourMode == 2 && v < 0) colour = wxColour(0, 128, 0);
            if (colourMode == 2 && v > 255) colour = wxColour(255, 128, 255);
            dc.SetPen(wxPen(colour, squareSize, wxPENSTYLE_SOLID));
            dc.DrawRectangle(x, y, squareSize, squareSize);
            ++c.record.geodataSquares;
        }
        c.text(formatted("Minlevel = %lf m, maxlevel = %lf m", zmin, zmax), static_cast<int>(0.5 * windowWidth),
               static_cast<int>(windowHeight - 50));
    }

    // Grid lines and numbers of the shown blocks.
    const wxPen blackPen(wxColour(0, 0, 0), lineThickness);
    const wxPen navyPen(wxColour(0, 0, 128), lineThickness);
    auto segment = [&](int i0, int j0, int i1, int j1) {
        if (!pointHeld(i0, j0) || !pointHeld(i1, j1)) return;
        const int x0 = c.px(xval[i0][j0]), y0 = c.py(yval[i0][j0]);
        const int x1 = c.px(xval[i1][j1]), y1 = c.py(yval[i1][j1]);
        // A line with either end in the top rows is left out whole, not clipped.
        if (y0 < TopRows || y1 < TopRows) return;
        dc.DrawLine(x0, y0, x1, y1);
    };
    auto number = [&](int i, int j, int running, bool alongJLine) {
        // With an interval of 5, the points whose running index is 5, 10 and so on get a number;
        // an interval of 0 turns numbers off.
        if (numberInterval <= 0 || !pointHeld(i, j) || running % numberInterval != 0) return;
        const int x = GridEditorCanvas::pixel((xval[i][j] - worldXMin) * pixelsPerMetre + offsetX);
        const int y = GridEditorCanvas::pixel(windowHeight - offsetY - (yval[i][j] - worldYMin) * pixelsPerMetre);
        if (alongJLine ? x > 0 : y > 50) c.text(formatted("%d,%d", i, j), x, y);
    };
    for (int b = 1; editorBlockExists(b); ++b) {
        if (!blockShown(b, viewBlock)) continue;
        const GridBlock& k = Blocks[b];
        dc.SetPen(k.level == 0 ? blackPen : navyPen);
        // The full grid draws lines of constant i and then of constant j; otherwise just the four
        // sides are drawn.
        if (outlineOnly == 0) {
            for (int i = k.ifirst - 1; i <= k.ilast; ++i)
                for (int j = k.jfirst; j <= k.jlast; ++j) segment(i, j - 1, i, j);
            for (int j = k.jfirst - 1; j <= k.jlast; ++j)
                for (int i = k.ifirst; i <= k.ilast; ++i) segment(i - 1, j, i, j);
            continue;
        }
        // The j lines, then the i lines; with numbers, the line across the
        // first row of cells from each edge point too.
        for (const int j : {k.jfirst - 1, k.jlast}) {
            // The neighbouring line inside the block, reached by stepping back from the last line
            // and forward from the first.
            const int inward = j == k.jlast ? j - 1 : j + 1;
            for (int i = k.ifirst; i <= k.ilast; ++i) segment(i - 1, j, i, j);
            if (numberInterval > 0)
                for (int i = k.ifirst - 1; i <= k.ilast; ++i) {
                    segment(i, j, i, inward);
                    number(i, j, i, true);
                }
        }
        for (const int i : {k.ifirst - 1, k.ilast}) {
            const int inward = i == k.ilast ? i - 1 : i + 1;
            for (int j = k.jfirst; j <= k.jlast; ++j) segment(i, j - 1, i, j);
            if (numberInterval > 0)
                for (int j = k.jfirst - 1; j <= k.jlast; ++j) {
                    segment(i, j, inward, j);
                    number(i, j, j, false);
                }
        }
    }

    // Hit marker: the stored world position of the pointer through this
    // drawing's view transform.
    if (leftClicked == 1 || (fixpointMode >= 1 && fixpointMode <= 3)) {
        // Point 0,0 stands for no hit, so a search that finds nothing clears the earlier one.
        HitPointI = HitPointJ = 0;
        // The pointer is kept in world coordinates, so the marker stays on its place in the grid
        // when the view is zoomed or moved.
        const double mx = (PointerX - worldXMin) * pixelsPerMetre + offsetX;
        const double my = windowHeight - offsetY - (PointerY - worldYMin) * pixelsPerMetre;
        double bestX = 1e8, bestY = 1e8;
        for (int b = 1; editorBlockExists(b); ++b) {
            if (!blockShown(b, viewBlock)) continue;
            const GridBlock& k = Blocks[b];
            for (int i = k.ifirst - 1; i <= k.ilast; ++i)
                for (int j = k.jfirst - 1; j <= k.jlast; ++j) {
                    if (!pointHeld(i, j)) continue;
                    const double dx = std::fabs(c.px(xval[i][j]) - mx), dy = std::fabs(c.py(yval[i][j]) - my);
                    // A hit lies within 4 pixels in both directions. A later point takes over when
                    // it is nearer in x and in y, so on equal distance the first one found stays.
                    if (dx <= 4 && dy <= 4 && dx < bestX && dy < bestY) bestX = dx, bestY = dy, HitPointI = i, HitPointJ = j;
                }
        }
        if (HitPointI > 0 || HitPointJ > 0)
            c.text(formatted("%d,%d", HitPointI, HitPointJ), static_cast<int>(mx), static_cast<int>(my), *wxRED);
    }

    // Works on the picked point, which is separate from the hit point found above.
    applyFixpointMode();

    // Connections.
    if (NoConnections > 0) {
        dc.SetPen(wxPen(wxColour(0, 200, 0), 1));
        // Connections are stored from index 0, unlike blocks and fixpoints, which start at 1. The
        // square marks the A end of each.
        for (int k = 0; k < NoConnections && k < MaxConnections; ++k) {
            const BlockConnection& con = BlockConnections[k];
            if (!pointHeld(con.iA, con.jA)) continue;
            const int x = GridEditorCanvas::pixel((xval[con.iA][con.jA] - worldXMin) * pixelsPerMetre + offsetX);
            const int y =
                GridEditorCanvas::pixel(windowHeight - offsetY - (yval[con.iA][con.jA] - worldYMin) * pixelsPerMetre);
            dc.DrawRectangle(x, y, 5, 5);
        }
    }
    if (connectMode > 0) c.text(formatted("Connect Points Mode: %d", NoConnections), 50, 50, *wxRED);
    // These positions are frame pixels, while clientText adds the client area's origin.
    if (fixpointMode == 1) c.text(formatted("Add Fixpoints side %d", NoFixpoints), 50, 50);
    else if (fixpointMode == 2) c.text(formatted("Delete Fixpoints %d", NoFixpoints), 50, 50);
    else if (fixpointMode == 3) c.text(formatted("Add Fixpoints all %d", NoFixpoints), 50, 50);
    else if (HitPointI > 0 && leftClicked == 1) c.text(formatted("Move point (%d,%d)", HitPointI, HitPointJ), 50, 50);

    // Fixpoints.
    if (NoFixpoints > 0) {
        dc.SetPen(wxPen(wxColour(255, 0, 0), 2));
        for (int k = 1; k <= NoFixpoints && k <= FixpointCapacity; ++k) {
            if (!pointHeld(W6[k], W6_2[k])) continue;
            const int x = c.px(xval[W6[k]][W6_2[k]]), y = c.py(yval[W6[k]][W6_2[k]]);
            if (y < TopRows) continue;
            dc.DrawEllipse(x - 3, y - 3, 6, 6);
        }
    }

    c.clientText("GridEditor", 50, 50);
    // Read after applyFixpointMode, so a point that was just added in mode 3 or deleted in mode 2
    // no longer appears here.
    if (PickedPointI > 0) c.text(formatted("Hit point (%d,%d)", PickedPointI, PickedPointJ), 250, 50, *wxRED);
    static const char* const cornerPrompt[5] = {nullptr, "Add upstream right corner", "Add upstream left corner",
                                                "Add downstream left corner", "Add downsream right corner"};
    if (CornerMode >= 1 && CornerMode <= 4) c.clientText(cornerPrompt[CornerMode], 250, 70);
    c.text(formatted("NoBlocks %d, BlockID %d, ViewBlockID %d", NoBlocks, EditBlock, viewBlock), 300, 70);

    if (EditBlock >= 1) {
        dc.SetPen(wxPen(wxColour(0, 0, 0), 2));
        if (editorBlockExists(EditBlock)) {
            const GridBlock& k = Blocks[EditBlock];
            // The order must match that of cornerSet, as n indexes both.
            const int corners[4][2] = {
                {k.ifirst - 1, k.jfirst - 1}, {k.ifirst - 1, k.jlast}, {k.ilast, k.jlast}, {k.ilast, k.jfirst - 1}};
            for (int n = 0; n < 4; ++n)
                if (cornerSet[n] == 1 && pointHeld(corners[n][0], corners[n][1]))
                    dc.DrawEllipse(c.px(xval[corners[n][0]][corners[n][1]]) - 4,
                                   c.py(yval[corners[n][0]][corners[n][1]]) - 4, 8, 8);
        }
    }

    // Scale bar.
    const int x1 = std::max(static_cast<int>(windowWidth / 3), 0);
    const int y = static_cast<int>(windowHeight - 30);
    dc.DrawLine(100, y, x1, y);
    dc.DrawLine(100, static_cast<int>(windowHeight - 25), 100, static_cast<int>(windowHeight - 35));
    dc.DrawLine(x1, static_cast<int>(windowHeight - 25), x1, static_cast<int>(windowHeight - 35));
    // The bar runs from pixel 100 to a third of the width. At width 900 and 4 pixels per metre
    // that is 200 pixels, shown as 50.00 meters; below width 300 the length is given as 0.
    c.text(formatted("%.2lf meters", std::max(windowWidth / 3 - 100, 0.0) / pixelsPerMetre),
           static_cast<int>((windowWidth / 3 + 100) * 0.5 - windowWidth / 15), static_cast<int>(windowHeight - 50));
    c.text(formatted("Block %d", viewBlock), static_cast<int>(windowWidth - 100), static_cast<int>(windowHeight - 30));
    if (GeodataEditMode > 0)
        c.text(formatted("No. geopoints %d", NoGeodata), static_cast<int>(windowWidth - 170),
               static_cast<int>(windowHeight - 80));
}
