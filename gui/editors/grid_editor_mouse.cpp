// The grid editor's mouse: presses and right-button drags on its picture.
//
// The picture's own mouse events drive it (a press acts once; clicks on the
// menu bar or in other windows never reach it). Positions are frame pixels,
// the client position plus the client area's place in the frame, so that
// they meet the points of the last drawing, which draws in frame pixels.
// Edits of the engine's arrays run under the engine-state mutex; when a
// computation does not let go of it in time the press is refused with a
// status text.
#include <algorithm>
#include <cmath>

#include <wx/event.h>

#include "engine/grid/grid_editor_ops.h"
#include "engine/state/block_connections.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "gui/editors/grid_editor_frame.h"
#include "gui/main/engine_commands.h"
#include "gui/main/plot_frame.h"

namespace {

// A grid point is picked when it lies within this share of the reference
// length of the pointer, in x and in y.
constexpr double PickShare = 0.01;
// A point is under the pointer within this many pixels in x and in y.
constexpr int UnderPointer = 4;

bool pointHeld(int i, int j) { return xval && yval && i >= 0 && j >= 0 && i <= G1 + 1 && j <= G1_2 + 1; }

bool geodataArraysExist() { return GeodataX && GeodataY && GeodataZ && GeodataCapacity > 0; }

}  // namespace

void GridEditorFrame::OnLeftDown(wxMouseEvent& event) {
    const wxPoint origin = clientOrigin();
    handleMouse({EditorMouse::LeftDown, event.GetX() + origin.x, event.GetY() + origin.y});
    event.Skip();
}

void GridEditorFrame::OnRightDown(wxMouseEvent& event) {
    const wxPoint origin = clientOrigin();
    handleMouse({EditorMouse::RightDown, event.GetX() + origin.x, event.GetY() + origin.y});
    event.Skip();
}

void GridEditorFrame::OnMotion(wxMouseEvent& event) {
    if (event.Dragging() && event.RightIsDown()) {
        const wxPoint origin = clientOrigin();
        handleMouse({EditorMouse::RightDrag, event.GetX() + origin.x, event.GetY() + origin.y});
    }
    event.Skip();
}

void GridEditorFrame::handleMouse(const EditorMouse& mouse) {
    // The inverse of the last drawing's view transform.
    const double wx = (mouse.x - offsetX) / pixelsPerMetre + worldXMin;
    const double wy = (windowHeight - offsetY - mouse.y) / pixelsPerMetre + worldYMin;
    if (mouse.kind == EditorMouse::LeftDown) leftPress(mouse.x, mouse.y, wx, wy);
    else rightPress(mouse.x, mouse.y, wx, wy, mouse.kind == EditorMouse::RightDrag);
}

void GridEditorFrame::leftPress(int mx, int my, double wx, double wy) {
    leftClicked = 1;
    bool draw = false;
    const CommandOutcome outcome = runEngineCommand("Mouse click", [&] {
        if (CornerMode >= 1 && CornerMode <= 4) {
            // A corner belongs to the block being edited; with none named the
            // click places nothing and the corner command stays chosen.
            if (!editorBlockExists(EditBlock)) {
                setStatusText(" No block to place the corner in: add a block or choose one first ");
                return;
            }
            const GridBlock& b = Blocks[EditBlock];
            const int corner[4][2] = {
                {b.ifirst - 1, b.jfirst - 1}, {b.ifirst - 1, b.jlast}, {b.ilast, b.jlast}, {b.ilast, b.jfirst - 1}};
            const int i = corner[CornerMode - 1][0], j = corner[CornerMode - 1][1];
            if (!pointHeld(i, j) || !zval) {
                setStatusText(" The corner lies outside the grid arrays: it was not placed ");
                return;
            }
            PointerX = wx;
            PointerY = wy;
            xval[i][j] = wx;
            yval[i][j] = wy;
            zval[i][j][znumber] = NewBlockWaterLevel;
            cornerSet[CornerMode - 1] = 1;
            CornerMode = 0;
            draw = true;
            return;
        }
        if (GeodataEditMode == 1 && geodataArraysExist() && mx != LastGeodataMouseX && my != LastGeodataMouseY) {
            if (NoGeodata < 0 || NoGeodata >= GeodataCapacity) {
                setStatusTextF(" No room for more geodata points (%d): the point was not added ", GeodataCapacity);
                return;
            }
            LastGeodataMouseX = mx;
            LastGeodataMouseY = my;
            GeodataX[NoGeodata] = wx;
            GeodataY[NoGeodata] = wy;
            GeodataZ[NoGeodata] = NewGeodataLevel;
            if (GeodataFlag) GeodataFlag[NoGeodata] = 0;
            ++NoGeodata;
            draw = true;
            return;
        }
        if (NoBlocks <= 0) return;
        // Picking: the nearest grid point within 1 % of the reference length
        // in x and in y; on equal distances the first in block, i, j order.
        double length = 1e-20;
        if (editorBlockExists(1) && pointHeld(1, 1) && pointHeld(Blocks[1].ilast, Blocks[1].jlast)) {
            const double dx = xval[Blocks[1].ilast][Blocks[1].jlast] - xval[1][1];
            const double dy = yval[Blocks[1].ilast][Blocks[1].jlast] - yval[1][1];
            length = std::sqrt(dx * dx + dy * dy + 1e-20);
        }
        PickedPointI = PickedPointJ = 0;
        double best = 100000.0;
        for (int b = 1; editorBlockExists(b); ++b) {
            if (EditBlock != 0 && b != EditBlock) continue;
            const GridBlock& k = Blocks[b];
            for (int i = k.ifirst - 1; i <= k.ilast; ++i)
                for (int j = k.jfirst - 1; j <= k.jlast; ++j) {
                    if (!pointHeld(i, j)) continue;
                    const double dx = std::fabs(wx - xval[i][j]), dy = std::fabs(wy - yval[i][j]);
                    if (dx / length >= PickShare || dy / length >= PickShare) continue;
                    const double distance = std::sqrt(dx * dx + dy * dy);
                    if (distance >= best) continue;
                    best = distance;
                    PickedPointI = i;
                    PickedPointJ = j;
                    pickedBlock = b;
                    PointerX = xval[i][j];
                    PointerY = yval[i][j];
                }
        }
        draw = PickedPointI != 0;
    });
    if (outcome == CommandOutcome::Busy) return;
    if (draw) Draw();
}

void GridEditorFrame::rightPress(int mx, int my, double wx, double wy, bool drag) {
    // The pixel of a point in the last drawing, the offsets added before
    // truncating.
    auto under = [&](double x, double y) {
        const double px = std::trunc((x - worldXMin) * pixelsPerMetre + offsetX);
        const double py = std::trunc(windowHeight - offsetY - (y - worldYMin) * pixelsPerMetre);
        return std::fabs(mx - px) <= UnderPointer && std::fabs(my - py) <= UnderPointer;
    };
    bool draw = false;
    const CommandOutcome outcome = runEngineCommand("Mouse click", [&] {
        if (PickedPointI > 0 && leftClicked == 1 && GeodataEditMode == 0 && connectMode == 0) {
            if (!pointHeld(PickedPointI, PickedPointJ)) return;
            // A drag past a neighbouring point would fold a cell: the point
            // stays where it last was good.
            const int i = PickedPointI, j = PickedPointJ;
            const std::string refusal =
                zval ? pointMoveRefusal(i, j, wx, wy, zval[i][j][1], zval[i][j][znumber]) : std::string();
            if (!refusal.empty()) {
                setStatusTextF(" %s: the point stays ", refusal.c_str());
                return;
            }
            PointerX = wx;
            PointerY = wy;
            xval[PickedPointI][PickedPointJ] = wx;
            yval[PickedPointI][PickedPointJ] = wy;
            draw = true;
        }
        // Connections and deletions act once per press, not along a drag.
        if (drag) return;
        if (connectMode == 1 && PickedPointI > 0 && GeodataEditMode == 0) {
            draw = true;
            for (int b = 1; editorBlockExists(b); ++b) {
                if (b == pickedBlock) continue;
                const GridBlock& k = Blocks[b];
                for (int i = k.ifirst - 1; i <= k.ilast; ++i)
                    for (int j = k.jfirst - 1; j <= k.jlast; ++j) {
                        if (!pointHeld(i, j) || (i == PickedPointI && j == PickedPointJ)) continue;
                        const bool onEdge = i == k.ifirst - 1 || i == k.ilast || j == k.jfirst - 1 || j == k.jlast;
                        if (!onEdge || !under(xval[i][j], yval[i][j])) continue;
                        if (NoConnections < 0 || NoConnections >= MaxConnections) {
                            setStatusTextF(" Connection list full (%d): the points were not connected ",
                                           MaxConnections);
                            return;
                        }
                        BlockConnections[NoConnections] = {PickedPointI, i, PickedPointJ, j, pickedBlock, b};
                        ++NoConnections;
                        if (pointHeld(PickedPointI, PickedPointJ)) {
                            xval[PickedPointI][PickedPointJ] = xval[i][j];
                            yval[PickedPointI][PickedPointJ] = yval[i][j];
                        }
                        PickedPointI = PickedPointJ = 0;
                        return;
                    }
            }
        }
        if (GeodataEditMode > 0 && connectMode == 0 && geodataArraysExist() && mx != LastGeodataMouseX &&
            my != LastGeodataMouseY) {
            draw = true;
            LastGeodataMouseX = mx;
            LastGeodataMouseY = my;
            const int count = std::min(NoGeodata, GeodataCapacity);
            for (int g = 0; g < count; ++g) {
                if (!under(GeodataX[g], GeodataY[g])) continue;
                for (int m = g; m + 1 < count; ++m) {
                    GeodataX[m] = GeodataX[m + 1];
                    GeodataY[m] = GeodataY[m + 1];
                    GeodataZ[m] = GeodataZ[m + 1];
                    if (GeodataFlag) GeodataFlag[m] = GeodataFlag[m + 1];
                }
                NoGeodata = count - 1;
                break;
            }
        }
    });
    if (outcome == CommandOutcome::Busy) return;
    if (draw) Draw();
}
