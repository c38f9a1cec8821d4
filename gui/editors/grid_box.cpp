/*
 * Asks for the size and water level of a new grid block and appends that block to the shared block
 * table. OK first reads and checks the three fields, then runs an engine command that tests the
 * size against the table and the arrays before it counts the block. With geodata the block gets
 * its coordinates at once; otherwise the grid editor completes it during a drawing, after its four
 * corners are set. The window closes after a block was added or on Cancel, and a refusal keeps it
 * open.
 */
#include "gui/editors/grid_box.h"

#include <algorithm>
#include <cmath>

#include "engine/grid/grid_editor_ops.h"
#include "engine/grid/grid_point_bounds.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/grid.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "gui/editors/entry_fields.h"
#include "gui/editors/grid_editor_frame.h"
#include "gui/main/engine_commands.h"

int NewBlockCrossSections = 0;
int NewBlockPointsInCs = 0;

const long gridBox::ID_TEXTCTRL1 = wxNewId();
const long gridBox::ID_TEXTCTRL2 = wxNewId();
const long gridBox::ID_TEXTCTRL3 = wxNewId();
const long gridBox::ID_STATICTEXT1 = wxNewId();
const long gridBox::ID_STATICTEXT2 = wxNewId();
const long gridBox::ID_STATICTEXT3 = wxNewId();
const long gridBox::ID_STATICTEXT4 = wxNewId();
const long gridBox::ID_BUTTON1 = wxNewId();
const long gridBox::ID_BUTTON2 = wxNewId();

// clang-format off
wxBEGIN_EVENT_TABLE(gridBox, wxFrame)
    EVT_BUTTON(gridBox::ID_BUTTON1, gridBox::OnOK)
    EVT_BUTTON(gridBox::ID_BUTTON2, gridBox::OnCancel)
wxEND_EVENT_TABLE()
// clang-format on

gridBox::gridBox(wxWindow* parent, wxWindowID id)
    : wxFrame(parent, id, "Give grid size (2D)", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "Give grid size (2D)") {
    SetClientSize(wxSize(307, 267));
    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, "9", wxPoint(168, 72), wxDefaultSize, 0, wxDefaultValidator,
                               "ID_TEXTCTRL1");
    TextCtrl2 = new wxTextCtrl(this, ID_TEXTCTRL2, "6", wxPoint(168, 112), wxDefaultSize, 0, wxDefaultValidator,
                               "ID_TEXTCTRL2");
    TextCtrl3 = new wxTextCtrl(this, ID_TEXTCTRL3, numberFieldText(W1_3), wxPoint(168, 160), wxDefaultSize, 0,
                               wxDefaultValidator, "ID_TEXTCTRL3");
    StaticText1 = new wxStaticText(this, ID_STATICTEXT1, "No. Cross-sections", wxPoint(55, 72), wxDefaultSize, 0,
                                   "ID_STATICTEXT1");
    StaticText2 = new wxStaticText(this, ID_STATICTEXT2, "No. points in Cs", wxPoint(55, 112), wxDefaultSize, 0,
                                   "ID_STATICTEXT2");
    StaticText3 =
        new wxStaticText(this, ID_STATICTEXT3, "Waterlevel", wxPoint(55, 160), wxDefaultSize, 0, "ID_STATICTEXT3");
    // The heading is as wide as its text needs, at least the designed 120.
    StaticText4 = new wxStaticText(this, ID_STATICTEXT4, "Give integers for initial grid size", wxPoint(46, 32),
                                   wxSize(120, 13), 0, "ID_STATICTEXT4");
    // The best size depends on the toolkit's font, so it is asked for after creation and then
    // raised to the designed minimum.
    wxSize headingSize = StaticText4->GetBestSize();
    headingSize.IncTo(wxSize(120, 13));
    StaticText4->SetSize(headingSize);
    Button1 =
        new wxButton(this, ID_BUTTON1, "OK", wxPoint(40, 208), wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON1");
    Button2 = new wxButton(this, ID_BUTTON2, "Cancel", wxPoint(184, 208), wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON2");
    fitEntryWindow(this, 307, 267);
}

// Closing happens through the buttons or the close box; the destructor has
// nothing to add.
gridBox::~gridBox() = default;

namespace {

// Keeps the later casts to int within range. Negative and small values pass here and are refused
// by the minimum of 2 in OnOK.
bool inIntRange(double v) { return std::fabs(v) < 1e9; }

// Places block b over the bounding box of the geodata points, at the lowest
// of their levels, and spreads its points evenly between the corners.
void coverGeodata(int b) {
    // Needs at least one point: with a count of 0 the limits would keep their 1e20 start values
    // and become the corners.
    const int count = std::min(NoGeodata, GeodataCapacity);
    double xmin = 1e20, xmax = -1e20, ymin = 1e20, ymax = -1e20, zmin = 1e20;
    for (int g = 0; g < count; ++g) {
        xmin = std::min(xmin, GeodataX[g]), xmax = std::max(xmax, GeodataX[g]);
        ymin = std::min(ymin, GeodataY[g]), ymax = std::max(ymax, GeodataY[g]);
        zmin = std::min(zmin, GeodataZ[g]);
    }
    const GridBlock& k = Blocks[b];
    // The block's first grid point lies one below ifirst and jfirst, which number cells. A block
    // of 9 by 6 has ifirst 2 and ilast 9, so its points run over i 1 to 9 and j 1 to 6.
    const int i0 = k.ifirst - 1, i1 = k.ilast, j0 = k.jfirst - 1, j1 = k.jlast;
    const struct {
        int i, j;
        double x, y;
    } corners[4] = {{i0, j0, xmin, ymin}, {i1, j0, xmax, ymin}, {i1, j1, xmax, ymax}, {i0, j1, xmin, ymax}};
    // i follows x and j follows y. Points spanning x 0 to 100 and y 0 to 50, the lowest at 3, put
    // (1,1) at (0,0) and (9,6) at (100,50), with level 3 at the four corners.
    for (const auto& c : corners) {
        xval[c.i][c.j] = c.x;
        yval[c.i][c.j] = c.y;
        zval[c.i][c.j][1] = zmin;
    }
    // The corners must be in place first, as the spreading starts from them.
    interpolateBlockEdges();
    interpolateLinesJ();
}

}  // namespace

void gridBox::OnOK(wxCommandEvent&) {
    double crossSections = 0, points = 0, level = 0;
    if (!readNumberField(TextCtrl1->GetValue(), crossSections) || !inIntRange(crossSections)) {
        setStatusText(" No. Cross-sections is not a number: no block was added ");
        return;
    }
    if (!readNumberField(TextCtrl2->GetValue(), points) || !inIntRange(points)) {
        setStatusText(" No. points in Cs is not a number: no block was added ");
        return;
    }
    if (!readNumberField(TextCtrl3->GetValue(), level)) {
        setStatusText(" Waterlevel is not a number: no block was added ");
        return;
    }
    // The bound the grid files and the point entries hold a level to.
    if (std::fabs(level) > MaxLevel) {
        setStatusTextF(" Waterlevel %g is beyond any grid (levels up to %g m): no block was added ", level, MaxLevel);
        return;
    }
    // The cast drops decimals, so 9.7 becomes 9.
    const int nCs = static_cast<int>(crossSections);
    const int nPts = static_cast<int>(points);
    GridEditorFrame* editor = openGridEditorFrame();
    // Set at the very end of the command, so that an early return inside it reads as "no block
    // added" afterwards.
    bool added = false;
    runEngineCommand("Give grid size (2D)", [&] {
        NewBlockCrossSections = nCs;
        NewBlockPointsInCs = nPts;
        NewBlockWaterLevel = level;
        // Everything is checked before the block is counted, so a refused
        // size leaves the table as it was.
        if (!xval || !yval || !zval) {
            setStatusText(" No grid arrays: a case with a G 1 data set must be read first ");
            return;
        }
        if (NoBlocks >= MaxBlocks) {
            setStatusTextF(" The block table is full (%d blocks): no block was added ", MaxBlocks);
            return;
        }
        if (nCs < 2 || nPts < 2) {
            setStatusText(" A block needs at least 2 cross-sections and 2 points in each ");
            return;
        }
        // Blocks lie side by side in j with two unused columns between them. After a first block
        // with jlast 6, base is 8, and a block of 5 points takes j 9 to 13.
        const int base = NoBlocks >= 1 ? Blocks[NoBlocks].jlast + 2 : 0;
        // Two spare places are kept in each direction: a first block of 9 by 6 needs sizes of at
        // least 11 and 8, which are the numbers the message gives.
        if (nCs >= G1 - 1 || base + nPts >= G1_2 - 1) {
            const char* format =
                "Error in allocation of array sizes. Increase 2D grid size on the G 1 data set to at least %d %d\n\n";
            if (!zlogTry(format, nCs + 2, base + nPts + 2)) setStatusText(CannotOpenZidido);
            else
                setStatusTextF("Error in allocation of array sizes. Increase 2D grid size on the G 1 data set to "
                               "at least %d %d",
                               nCs + 2, base + nPts + 2);
            return;
        }
        // A new main block makes the block before it a reference block.
        if (editor && editor->nestedBlock == 0 && NoBlocks >= 1) Blocks[NoBlocks].referenceBlock = 1;
        // Blocks are numbered from 1. The count goes up here, after the previous block was reached
        // through the old count.
        const int b = ++NoBlocks;
        GridBlock& k = Blocks[b];
        k.ifirst = 2;
        k.ilast = nCs;
        k.jfirst = base + 2;
        k.jlast = base + nPts;
        k.bedFromGeodata = 1;
        k.nLevels = znumber;
        k.noColumns = 0;
        k.shown = 1;
        k.creationFlag1 = 1;
        k.creationFlag2 = 0;
        k.referenceBlock = 1;
        k.thickness = 0;
        k.topLevel = NewBlockWaterLevel;
        k.auxKind = 0;
        // The level becomes the default that this window shows the next time it is created.
        W1_3 = NewBlockWaterLevel;
        EditBlock = b;
        // Without geodata the coordinates are left for completeNewBlock in the grid editor.
        if (NoGeodata > 0 && GeodataX && GeodataY && GeodataZ) coverGeodata(b);
        setBlockWaterLevel(b, W1_3);
        added = true;
    });
    if (!added) return;  // the window stays open for a corrected size
    // Draw takes the engine lock itself, so it is called after the command has returned.
    if (GridEditorFrame* open = openGridEditorFrame()) open->Draw();
    Close();
}

void gridBox::OnCancel(wxCommandEvent&) {
    // No block was added, so no corner clicks may complete one.
    if (GridEditorFrame* editor = openGridEditorFrame()) editor->newBlockPending = 0;
    Close();
}
