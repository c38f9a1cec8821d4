// The discharge editor's picture: the outer sides of the blocks with a tick
// at every grid line (red every tenth, with its indices), the faces of every
// discharge group (blue for an inflow, green otherwise), the last hit and the
// mode texts.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include "engine/platform/c_locale.h"
#include "engine/state/blocks.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "gui/editors/discharge_editor_frame.h"
#include "gui/main/plot_frame.h"

namespace {

// Lines and labels whose points lie in the top rows (caption and menu bar)
// are left out.
constexpr int TopBand = 50;

// The coordinate arrays must exist and the indices must lie in 0..G1+1 and 0..G1_2+1, so callers
// can test a point before reading xval or yval. With G1 = 20, i = 21 still passes and i = 22 does
// not.
bool pointHeld(int i, int j) { return xval && yval && i >= 0 && j >= 0 && i <= G1 + 1 && j <= G1_2 + 1; }

// The format must take exactly two ints; snprintf cuts a result longer than 63 characters instead
// of overrunning the buffer.
std::string formatted(const char* format, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// handleMouse skips blocks by the same test, so the sides drawn here are the ones a press can hit;
// change both together.
bool markable(const GridBlock& b) { return b.auxKind != 1 && b.soilBlock == 0; }

}  // namespace

void DischargeEditorFrame::Draw() {
    const wxSize outer = GetSize();
    windowWidth = outer.GetWidth();
    windowHeight = outer.GetHeight();
    // A bitmap needs a positive width and height, so without them the earlier picture stays.
    if (windowWidth <= 0 || windowHeight <= 0) return;
    // Held until the function returns, because the blocks, coordinates and group lists are read
    // throughout the drawing. It is taken before the bitmap is touched, so giving up leaves the
    // old picture whole.
    const WindowEngineLock engine(DrawingWait);
    if (!engine.held()) return;
    if (!picture_.IsOk() || picture_.GetWidth() != windowWidth || picture_.GetHeight() != windowHeight)
        picture_ = wxBitmap(windowWidth, windowHeight, 24);
    // Collected apart from texts_ and moved in at the end, so that the list and the picture change
    // together.
    std::vector<DischargeEditorText> texts;
    {
        wxMemoryDC dc(picture_);
        // A DC without a graphics context returns null here and needs no switch; with one, thin
        // lines would otherwise be blurred over neighbouring pixels.
        if (wxGraphicsContext* gc = dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
        dc.SetFont(GetFont());
        dc.SetBackgroundMode(wxTRANSPARENT);
        const wxPoint client = clientOrigin();
        auto text = [&](const std::string& s, int x, int y) {
            dc.DrawText(s, x, y);
            texts.push_back({x, y, s});
        };

        // Extent over the points i = ifirst..ilast, j = jfirst..jlast of
        // every block.
        double xmin = 1e20, ymin = 1e20, xmax = -1e20, ymax = -1e20;
        for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
            const GridBlock& k = Blocks[b];
            for (int i = k.ifirst; i <= k.ilast; ++i)
                for (int j = k.jfirst; j <= k.jlast; ++j) {
                    if (!pointHeld(i, j)) continue;
                    xmin = std::min(xmin, xval[i][j]), xmax = std::max(xmax, xval[i][j]);
                    ymin = std::min(ymin, yval[i][j]), ymax = std::max(ymax, yval[i][j]);
                }
        }
        // The limits are still crossed only if the loop accepted no point; zeros then replace the
        // 1e20 start values.
        if (xmin > xmax) xmin = xmax = ymin = ymax = 0;  // no grid: an empty picture
        // handleMouse turns a press back into grid coordinates with these limits, pixelsPerMetre
        // and the offsets, so they must be the ones the picture was drawn with.
        worldXMin = xmin, worldYMin = ymin, worldXMax = xmax, worldYMax = ymax;

        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(client.x, client.y, windowWidth, windowHeight);

        // The smaller ratio lets the whole extent fit at scale 1: a 600 x 500 window over 100 x 50
        // m gives min(6, 10) = 6 pixels per metre. The small terms prevent a division by zero for
        // an empty extent and keep the result above zero, since handleMouse divides by it.
        pixelsPerMetre =
            scale * std::min(windowWidth / (xmax - xmin + 0.00001), windowHeight / (ymax - ymin + 0.00001)) + 0.00001;
        const double s = pixelsPerMetre;
        // Clamped before the cast, because converting a double outside the int range is undefined.
        // With s = 6, xmin = 10 and offsetX = 30, x = 20 falls on pixel 90.
        auto px = [&](double x) { return static_cast<int>(std::clamp(std::trunc(s * (x - xmin) + offsetX), -1e9, 1e9)); };
        // World y grows upwards and pixel y downwards, so offsetY counts from the bottom edge.
        // With height 500, offsetY 30 and s = 6, a point 5 m above ymin falls on 500 - 30 - 30 =
        // 440.
        auto py = [&](double y) {
            return static_cast<int>(std::clamp(std::trunc(windowHeight - offsetY - s * (y - ymin)), -1e9, 1e9));
        };

        const wxPen blue(wxColour(0, 0, 255), 2), black(wxColour(0, 0, 0), 1), green(wxColour(0, 255, 0), 2),
            red(wxColour(255, 0, 0), 2);
        dc.SetPen(black);
        dc.SetTextForeground(*wxBLUE);
        // A line with either end in the top band is dropped whole, not clipped at its edge.
        auto line = [&](int i0, int j0, int i1, int j1) {
            if (!pointHeld(i0, j0) || !pointHeld(i1, j1)) return;
            const int y0 = py(yval[i0][j0]), y1 = py(yval[i1][j1]);
            if (y0 <= TopBand || y1 <= TopBand) return;
            dc.DrawLine(px(xval[i0][j0]), y0, px(xval[i1][j1]), y1);
        };
        // One step along a side: the segment B-C, the tick from C inwards and
        // every tenth index its label.
        auto step = [&](int bi, int bj, int ci, int cj, int ti, int tj, int running) {
            dc.SetPen(black);
            line(bi, bj, ci, cj);
            const bool tenth = running % 10 == 0;
            dc.SetPen(tenth ? red : black);
            line(ci, cj, ti, tj);
            if (tenth && numbersShown == 1 && pointHeld(ci, cj)) {
                const int x = px(xval[ci][cj]), y = py(yval[ci][cj]);
                if (y > TopBand) text(formatted("%d,%d", ci, cj), x, y);
            }
        };
        for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
            const GridBlock& k = Blocks[b];
            if (!markable(k)) continue;
            // The low side of a block runs along point line ifirst - 1 and the high side along
            // ilast. With jfirst = 2 and jlast = 4 the segments are 1-2, 2-3 and 3-4, one for each
            // cell, and the tick goes one point line into the block.
            for (int j = k.jfirst; j <= k.jlast; ++j) step(k.ifirst - 1, j - 1, k.ifirst - 1, j, k.ifirst, j, j);
            for (int j = k.jfirst; j <= k.jlast; ++j) step(k.ilast, j - 1, k.ilast, j, k.ilast - 1, j, j);
            for (int i = k.ifirst; i <= k.ilast; ++i) step(i - 1, k.jfirst - 1, i, k.jfirst - 1, i, k.jfirst, i);
            for (int i = k.ifirst; i <= k.ilast; ++i) step(i - 1, k.jlast, i, k.jlast, i, k.jlast - 1, i);
        }

        // hitRow 0 means no hit. Otherwise the label stands at the hit segment's end point
        // (hitRow, hitCol), not at the mid-point that was tested.
        if (hitRow > 0 && pointHeld(hitRow, hitCol)) {
            dc.SetTextForeground(*wxRED);
            text(formatted("Hit (%d,%d)", hitRow, hitCol), px(xval[hitRow][hitCol]), py(yval[hitRow][hitCol]));
        }

        // The groups' faces: the plan line between a face's first and third
        // corners is the boundary segment of its column.
        if (Fpoint1 && Fpoint3 && PointX && PointY)
            for (int g = 1; g < DischargeGroupCount; ++g) {
                const DischargeGroup& group = DischargeGroups[g];
                if (group.surfno <= 0 || !group.surf) continue;
                dc.SetPen(group.type == 1 ? blue : green);
                // surfno is capped because it bounds the reading of surf.
                const int count = std::min(group.surfno, MaxGroupFaces);
                for (int k = 0; k < count; ++k) {
                    const int f = group.surf[k];
                    // Faces and points are numbered from 1, so an entry of 0 or beyond the current
                    // counts is passed over rather than used as an index.
                    if (f < 1 || f > NoSurfaces) continue;
                    const int p1 = Fpoint1[f], p3 = Fpoint3[f];
                    if (p1 < 1 || p1 > NoPoints || p3 < 1 || p3 > NoPoints) continue;
                    const int y0 = py(PointY[p1]), y1 = py(PointY[p3]);
                    if (y0 <= TopBand || y1 <= TopBand) continue;
                    dc.DrawLine(px(PointX[p1]), y0, px(PointX[p3]), y1);
                }
            }

        if (markMode == 1) text("Add Discharges", 50, 50);
        if (hitRow > 0) {
            dc.SetTextForeground(*wxBLACK);
            text(formatted("Hit point (%d,%d)", hitRow, hitCol), 50, 80);
        }
        dc.SetTextForeground(*wxBLACK);
        text("Discharge Editor", client.x + 50, client.y + 50);
        // The bitmap must leave this DC before OnPaint draws it through another one.
        dc.SelectObject(wxNullBitmap);
    }
    texts_ = std::move(texts);
    // Asks for a paint without erasing first; OnPaint then copies the finished bitmap.
    Refresh(false);
}
