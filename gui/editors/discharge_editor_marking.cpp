// Marking discharge boundaries with the mouse: a left press near the
// mid-point of a segment of a block's outer side appends the cell column on
// that segment (its faces on the side, bottom cell first) to the current
// group, with the segment's mid-point and the column's bed column.
//
// A press acts once (one column per press on the banks); the changes run
// under the engine-state mutex and the group's faces are flagged at once, so
// a running or later flow passes water through exactly the listed faces.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "gui/editors/discharge_editor_frame.h"
#include "gui/main/engine_commands.h"

namespace {

// A segment is hit when its mid-point lies within this share of the
// reference length of the pointer, in x and in y.
constexpr double HitShare = 0.05;

bool pointHeld(int i, int j) { return i >= 0 && j >= 0 && i <= G1 + 1 && j <= G1_2 + 1; }

// The grid and the cell lists the marking reads.
bool gridForMarking() {
    return xval && yval && zval && pointbed && Ccellt && Csurfs && Csurfn && Csurfw && Csurfe && NoCells > 0 &&
           NoBlocks >= 1;
}

}  // namespace

void DischargeEditorFrame::handleMouse(const EditorMouse& mouse) {
    if (mouse.kind != EditorMouse::LeftDown) return;
    hitRow = 0;
    PointerX = mouse.x;
    PointerY = mouse.y;
    const double X = (mouse.x - offsetX) / pixelsPerMetre + worldXMin;
    const double Y = (windowHeight - mouse.y - offsetY) / pixelsPerMetre + worldYMin;
    bool hit = false;
    columnsAdded_ = 0;
    runEngineCommand("Discharge boundary", [&] {
        if (!gridForMarking()) {
            setStatusText(" No grid with cells: the discharge editor marks faces of the grid made by the case ");
            return;
        }
        requireDischargeGroupLists();
        const int g = CurrentDischargeGroup;
        if (g < 1 || g >= DischargeGroupCount) return;
        const GridBlock& first = Blocks[1];
        const int i0 = first.ifirst - 1, j0 = first.jfirst - 1;
        if (!pointHeld(i0 + 1, j0 + 1) || i0 < 0 || j0 < 0) return;
        const double dx = xval[i0][j0 + 1] - xval[i0 + 1][j0], dy = yval[i0][j0 + 1] - yval[i0 + 1][j0];
        const double d = std::sqrt(dx * dx + dy * dy + 0.00001);
        auto near = [&](int ia, int ja, int ib, int jb) {
            if (!pointHeld(ia, ja) || !pointHeld(ib, jb)) return false;
            const double mx = 0.5 * (xval[ia][ja] + xval[ib][jb]), my = 0.5 * (yval[ia][ja] + yval[ib][jb]);
            return std::fabs(mx - X) / d < HitShare && std::fabs(my - Y) / d < HitShare;
        };
        for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
            const GridBlock& k = Blocks[b];
            if (k.auxKind == 1 || k.soilBlock != 0) continue;
            // The banks: the hit column alone, whatever the mode.
            for (const int side : {1, 2}) {
                const int col = side == 1 ? k.jfirst - 1 : k.jlast;
                for (int row = k.ifirst; row <= k.ilast; ++row)
                    if (near(row - 1, col, row, col)) {
                        hit = true;
                        AddBoundaryFace(row, col, b, g, side);
                    }
            }
            // The cross-sections: by the marking mode.
            for (const int side : {3, 4}) {
                const int row = side == 3 ? k.ifirst - 1 : k.ilast;
                for (int col = k.jfirst; col <= k.jlast; ++col) {
                    if (!near(row, col - 1, row, col)) continue;
                    hit = true;
                    if (markMode == 1) {
                        AddBoundaryFace(row, col, b, g, side);
                    } else if (markMode == 10) {
                        for (int c = col; c <= std::min(col + 9, k.jlast); ++c) AddBoundaryFace(row, c, b, g, side);
                    } else if (markMode == 100) {
                        for (int c = k.jfirst; c <= k.jlast; ++c) AddBoundaryFace(row, c, b, g, side);
                    }
                }
            }
        }
        if (columnsAdded_ > 0) dischargeGroupEdited(g, {});
    });
    if (hit) Draw();
}

void DischargeEditorFrame::AddBoundaryFace(int row, int col, int block, int group, int side) {
    hitRow = row;
    hitCol = col;
    if (markMode == 0) return;
    if (block < 1 || block > NoBlocks || block > MaxBlocks || group < 1 || group >= DischargeGroupCount) return;
    const GridBlock& k = Blocks[block];
    const bool onSide = (side == 3 && row == k.ifirst - 1) || (side == 4 && row == k.ilast) ||
                        (side == 1 && col == k.jfirst - 1) || (side == 2 && col == k.jlast);
    if (!onSide) return;
    int ci = row, cj = col;
    if (side == 1) cj = col + 1;
    if (side == 3) ci = row + 1;
    const int previousCol = side == 1 || side == 2 ? col : col - 1;
    const int previousRow = side == 1 || side == 2 ? row - 1 : row;
    if (!pointHeld(ci, cj) || !pointHeld(previousRow, previousCol) || !pointHeld(row, col)) return;
    DischargeGroup& g = DischargeGroups[group];
    const int bedColumn = pointbed[ci][cj];
    // On the cross-sections the column just added is not added again.
    if ((side == 3 || side == 4) && g.xyno >= 1 && g.columns[0] >= 1 && g.columns[0] < MaxGroupColumnEntries &&
        g.columns[g.columns[0]] == bedColumn)
        return;

    // The column's cells from the bed up, counted before anything is written,
    // so that a column that does not fit is refused whole.
    std::vector<int> faces;
    const double bottom = zval[ci][cj][0];
    int c = bottom >= 1.0 && bottom < NoCells + 1.0 ? static_cast<int>(bottom) : 0;
    const int* const faceOf = side == 1 ? Csurfs : side == 2 ? Csurfn : side == 3 ? Csurfw : Csurfe;
    while (c > 0 && c <= NoCells && static_cast<int>(faces.size()) < NoCells) {
        faces.push_back(faceOf[c]);
        c = Ccellt[c];
    }
    const int surfno = std::clamp(g.surfno, 0, MaxGroupFaces), points = std::clamp(g.xyno, 0, MaxGroupPoints);
    const int columns = std::clamp(g.columns[0], 0, MaxGroupColumnEntries - 1);
    if (surfno + static_cast<long long>(faces.size()) > MaxGroupFaces || points >= MaxGroupPoints ||
        columns + 1 >= MaxGroupColumnEntries) {
        setStatusTextF(" Discharge group %d is full: the column was not added ", group);
        return;
    }
    for (std::size_t n = 0; n < faces.size(); ++n) {
        g.surf[surfno + n] = faces[n];
        g.level[surfno + n] = static_cast<int>(n) + 1;
    }
    g.columns[columns + 1] = bedColumn;
    g.x[points] = 0.5 * (xval[previousRow][previousCol] + xval[row][col]);
    g.y[points] = 0.5 * (yval[previousRow][previousCol] + yval[row][col]);
    // The counts last, the points before the faces.
    g.columns[0] = columns + 1;
    g.xyno = points + 1;
    g.surfno = surfno + static_cast<int>(faces.size());
    ++columnsAdded_;
}
