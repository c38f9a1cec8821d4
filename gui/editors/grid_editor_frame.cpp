/*
 * Builds the grid editor's window and menus and carries out its menu commands, painting and
 * resizing. Commands that concern only the view change members such as scale, offsetX or viewBlock
 * and then call Draw, which makes a new picture for OnPaint to show. Commands that touch engine
 * data hand a lambda to runEngineCommand, or to runGridCommand when a running computation has to
 * keep them out. The Generate commands copy viewBlock into the shared EditBlock inside that
 * lambda, and those that move points also go through refuseFoldedResult. Some settings live in
 * variables outside the class, so they outlast a single frame.
 */
#include "gui/editors/grid_editor_frame.h"

#include <algorithm>

#include <wx/dcclient.h>

#include "engine/grid/geodata_files.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_editor_ops.h"
#include "engine/grid/koosurf_blocks.h"
#include "engine/surface/surface.h"
#include "engine/state/block_connections.h"
#include "engine/state/flow_field.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/engine_lock.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "gui/editors/coordinate_box.h"
#include "gui/editors/geodata_box.h"
#include "gui/editors/grid_box.h"
#include "gui/editors/grid_scale_box.h"
#include "gui/main/engine_commands.h"
#include "gui/editors/editor_opening.h"
#include "gui/main/plot_frame.h"
#include "gui/main/window_registry.h"
#include "gui/main/menu_keys.h"

// These variables belong to the program, not to one frame. The constructor resets the picked and
// hit points, the pointer, the modes and the drawing flag; the colour levels, the new geodata and
// water levels and the last geodata mouse position are not reset there, so they carry over when
// the editor is opened again.
int PickedPointI = 0, PickedPointJ = 0;
int HitPointI = 0, HitPointJ = 0;
double PointerX = 400, PointerY = 300;
int CornerMode = 0;
int UserColourRange = 0;
double ColourLevelMin = 0, ColourLevelMax = 0;
int GeodataEditMode = 0;
double NewGeodataLevel = 0;
double NewWaterLevel = 0;
double NewBlockWaterLevel = 0;
int LastGeodataMouseX = 0, LastGeodataMouseY = 0;
int GridEditorDrawing = 0;

namespace {

constexpr int EditorX = 300;
constexpr int EditorY = 120;
// Amount that one Move command adds to or takes from an offset: Left and Down pass it as negative,
// Right and Up as positive.
constexpr int PanStep = 30;
// Upper end of geodataDensity. The two handlers that step it keep it between 0 and 11, and a step
// past either end changes nothing but still redraws.
constexpr int MaxDensity = 11;
// The fixpoint commands move the stored pointer far away, so that no grid
// point is under the hit marker until the mouse is used again.
constexpr double FarAway = 1e20;

// A command that regenerates or rewrites the grid: refused while a
// computation runs (it would rebuild the arrays the computation works on),
// otherwise run under the engine-state mutex.
CommandOutcome runGridCommand(const char* label, const std::function<void()>& job) {
    // The test comes before the job starts, so a refused command has no partial effect: nothing
    // inside the lambda has run. State that must stay unchanged on a refusal therefore belongs
    // inside the job, or behind a test of the returned outcome as in OnBlockFromKoosurf.
    if (computationRunning()) {
        setStatusTextF(" Engine busy: %s was not done ", label);
        return CommandOutcome::Busy;
    }
    return runEngineCommand(label, job);
}

// A command that moves many points keeps its result only when it folds no
// cell; otherwise the grid stays as it was and the status line names the
// cell (as a typed or dragged point is refused).
void refuseFoldedResult(const char* command, void (*change)()) {
    // The change is a plain function pointer without arguments, so it cannot capture the block to
    // work on; a caller that wants the viewed block used has to set EditBlock first. An empty
    // string means that the result was kept, and any other text is the reason shown to the user.
    const std::string refusal = changeWithoutFoldingCells(command, change);
    if (!refusal.empty()) setStatusTextF(" %s: nothing was changed ", refusal.c_str());
}

// Speaks up only for a failed opening or a failed write. Any other result leaves the status line
// as it is, so a successful write gives no message from here.
void reportFileResult(GeodataFileResult result, const char* name) {
    if (result == FileOpenFailed) setStatusTextF("Error opening %s file ", name);
    else if (result == FileWriteFailed) setStatusTextF("Error writing %s file ", name);
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(GridEditorFrame, wxFrame)
    EVT_MENU(ID_GE_QUIT, GridEditorFrame::OnQuitGridEditor)
    EVT_MENU(ID_GE_WRITE_FIXPOINTS, GridEditorFrame::OnWriteFixpoints)
    EVT_MENU(ID_GE_SHOW_ALL_NUMBERS, GridEditorFrame::OnViewShowAllGridNumbers)
    EVT_MENU(ID_GE_SHOW_10TH_NUMBERS, GridEditorFrame::OnViewShow10thGridNumbers)
    EVT_MENU(ID_GE_SHOW_100TH_NUMBERS, GridEditorFrame::OnViewShow100thGridNumbers)
    EVT_MENU(ID_GE_VIEW_GRID_CELLS, GridEditorFrame::OnViewGridCells)
    EVT_MENU(ID_GE_LINE_THICKNESS, GridEditorFrame::OnViewLineThickness)
    EVT_MENU(ID_GE_ALL_BLOCKS, GridEditorFrame::OnViewAllBlocks)
    EVT_MENU(ID_GE_BLOCK1, GridEditorFrame::OnViewBlock1)
    EVT_MENU(ID_GE_BLOCK2, GridEditorFrame::OnViewBlock2)
    EVT_MENU(ID_GE_BLOCK3, GridEditorFrame::OnViewBlock3)
    EVT_MENU(ID_GE_BLOCK4, GridEditorFrame::OnViewBlock4)
    EVT_MENU(ID_GE_BLOCK5, GridEditorFrame::OnViewBlock5)
    EVT_MENU(ID_GE_READ_GEODATA, GridEditorFrame::OnReadGeodata)
    EVT_MENU(ID_GE_WRITE_GEODATA, GridEditorFrame::OnWriteGeodata)
    EVT_MENU(ID_GE_SHOW_GEODATA, GridEditorFrame::OnShowGeodata)
    EVT_MENU(ID_GE_SHOW_GEODATA3, GridEditorFrame::OnShowGeodata)
    EVT_MENU(ID_GE_SHOW_GEODATA2, GridEditorFrame::OnShowGeodata2)
    EVT_MENU(ID_GE_HIDE_GEODATA, GridEditorFrame::OnHideGeodata)
    EVT_MENU(ID_GE_MORE_POINTS, GridEditorFrame::OnGeodataShowMorePoints)
    EVT_MENU(ID_GE_LESS_POINTS, GridEditorFrame::OnGeodataShowLessPoints)
    EVT_MENU(ID_GE_EDIT_GEODATA, GridEditorFrame::OnAddDeleteGeodataPoints)
    EVT_MENU(ID_GE_STOP_EDIT_GEODATA, GridEditorFrame::OnStopAddingDeletingGeodataPoints)
    EVT_MENU(ID_GE_NEW_SIZE, GridEditorFrame::OnAddBlockNewSize)
    EVT_MENU(ID_GE_ADD_NESTED, GridEditorFrame::OnAddNestedBlock)
    EVT_MENU(ID_GE_CORNER1, GridEditorFrame::OnAddBlockUpstreamRightCorner)
    EVT_MENU(ID_GE_CORNER2, GridEditorFrame::OnAddBlockUpstreamLeftCorner)
    EVT_MENU(ID_GE_CORNER3, GridEditorFrame::OnAddBlockDownstreamLeftCorner)
    EVT_MENU(ID_GE_CORNER4, GridEditorFrame::OnAddBlockDownstreamRightCorner)
    EVT_MENU(ID_GE_DELETE_BLOCK, GridEditorFrame::OnAddBlockDelete)
    EVT_MENU(ID_GE_BLOCK_FROM_KOOSURF, GridEditorFrame::OnBlockFromKoosurf)
    EVT_MENU(ID_GE_NESTED_FROM_KOOSURF, GridEditorFrame::OnAddNestedFromKoosurf)
    EVT_MENU(ID_GE_COORDINATES, GridEditorFrame::OnDefineCoordinates)
    EVT_MENU(ID_GE_FIXPOINTS_ALL, GridEditorFrame::OnDefineSetFixpointsAll)
    EVT_MENU(ID_GE_FIXPOINTS_SIDES, GridEditorFrame::OnDefineSetFixpointsSides)
    EVT_MENU(ID_GE_DELETE_LAST_FIXPOINT, GridEditorFrame::OnDefineDeleteLastFixpoint)
    EVT_MENU(ID_GE_DELETE_FIXPOINT_MOUSE, GridEditorFrame::OnDefineDeleteFixpointWithMouse)
    EVT_MENU(ID_GE_FIXPOINTS_ON_LINE, GridEditorFrame::OnDefineAddFixpointsOnLine)
    EVT_MENU(ID_GE_CONNECT_MODE, GridEditorFrame::OnDefineConnectPointsMode)
    EVT_MENU(ID_GE_DELETE_LAST_CONNECTION, GridEditorFrame::OnDefineDeleteLastConnection)
    EVT_MENU(ID_GE_NEW_WATER_LEVEL, GridEditorFrame::OnDefineNewWaterLevel)
    EVT_MENU(ID_GE_LEFT, GridEditorFrame::OnMoveLeft)
    EVT_MENU(ID_GE_RIGHT, GridEditorFrame::OnMoveRight)
    EVT_MENU(ID_GE_UP, GridEditorFrame::OnMoveUp)
    EVT_MENU(ID_GE_DOWN, GridEditorFrame::OnMoveDown)
    EVT_MENU(ID_GE_ENLARGE, GridEditorFrame::OnScaleEnlarge)
    EVT_MENU(ID_GE_SHRINK, GridEditorFrame::OnScaleShrink)
    EVT_MENU(ID_GE_SQUARES_ENLARGE, GridEditorFrame::OnScaleGeodataSquaresEnlarge)
    EVT_MENU(ID_GE_SQUARES_SHRINK, GridEditorFrame::OnScaleGeodataSquaresShrink)
    EVT_MENU(ID_GE_CONTRAST_ENLARGE, GridEditorFrame::OnScaleEnlargeGeopointContrast)
    EVT_MENU(ID_GE_CONTRAST_SHRINK, GridEditorFrame::OnScaleShrinkGeopointContrast)
    EVT_MENU(ID_GE_SCALE_COLOURS, GridEditorFrame::OnScaleGeodataPointColours)
    EVT_MENU(ID_GE_COLOUR_MODE, GridEditorFrame::OnScaleChangeColourMaxMin)
    EVT_MENU(ID_GE_SIDES, GridEditorFrame::OnGenerateSides)
    EVT_MENU(ID_GE_ELLIPTIC, GridEditorFrame::OnGenerateElliptic)
    EVT_MENU(ID_GE_TRANSFINITE_I, GridEditorFrame::OnGenerateTransfiniteI)
    EVT_MENU(ID_GE_TRANSFINITE_J, GridEditorFrame::OnGenerateTransfiniteJ)
    EVT_MENU(ID_GE_BED_INTERPOLATION, GridEditorFrame::OnGenerateBedInterpolation)
    EVT_MENU(ID_GE_3D_GRID, GridEditorFrame::OnGenerate3DGrid)
    EVT_SIZE(GridEditorFrame::OnSize)
    EVT_PAINT(GridEditorFrame::OnPaint)
    EVT_LEFT_DOWN(GridEditorFrame::OnLeftDown)
    EVT_RIGHT_DOWN(GridEditorFrame::OnRightDown)
    EVT_MOTION(GridEditorFrame::OnMotion)
wxEND_EVENT_TABLE()
// clang-format on

GridEditorFrame::GridEditorFrame(wxWindow* parent, const wxString& title)
    : wxFrame(parent, wxID_ANY, title, wxPoint(EditorX, EditorY), wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL,
              "frame") {
    // The paint handler covers the window with the picture.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetSize(600, 500);
    // The shared variables may still hold values from an editor that was closed earlier. Without
    // these resets a new window could start in the middle of a corner placement or a geodata edit,
    // or with an old point still picked.
    PointerX = 400;
    PointerY = 300;
    GeodataEditMode = CornerMode = UserColourRange = 0;
    HitPointI = HitPointJ = PickedPointI = PickedPointJ = 0;
    GridEditorDrawing = 0;
    buildMenus();
}

// Nothing is deleted by hand: wxWidgets makes the frame the owner of the menu bar set on it, and
// the menu bar the owner of its menus. The menu members are only extra pointers to them, and
// deleting through them would free the menus twice.
GridEditorFrame::~GridEditorFrame() = default;

// Each item is tied to its handler only through its ID_GE_ number in the event table above. A new
// command therefore needs an enum value, an Append here and an EVT_MENU line; an item without the
// last of these appears in the menu but does nothing.
void GridEditorFrame::buildMenus() {
    menuBar = new wxMenuBar;
    moveMenu = new wxMenu;
    scaleMenu = new wxMenu;
    addBlockMenu = new wxMenu;
    defineMenu = new wxMenu;
    fileMenu = new wxMenu;
    generateMenu = new wxMenu;
    geodataMenu = new wxMenu;
    viewMenu = new wxMenu;

    fileMenu->Append(ID_GE_QUIT, "Quit GridEditor", "");
    fileMenu->Append(ID_GE_WRITE_FIXPOINTS, "Write fixpoints", "");

    viewMenu->Append(ID_GE_SHOW_ALL_NUMBERS, "Show all grid numbers", "");
    viewMenu->Append(ID_GE_SHOW_10TH_NUMBERS, "Show 10th grid numbers", "");
    viewMenu->Append(ID_GE_SHOW_100TH_NUMBERS, "Show 100th grid numbers", "");
    viewMenu->Append(ID_GE_VIEW_GRID_CELLS, "View grid cells", "");
    viewMenu->Append(ID_GE_LINE_THICKNESS, "Line thickness", "");
    viewMenu->AppendSeparator();
    viewMenu->Append(ID_GE_ALL_BLOCKS, "All blocks", "");
    viewMenu->Append(ID_GE_BLOCK1, "Block 1", "");
    viewMenu->Append(ID_GE_BLOCK2, "Block 2", "");
    viewMenu->Append(ID_GE_BLOCK3, "Block 3", "");
    viewMenu->Append(ID_GE_BLOCK4, "Block 4", "");
    viewMenu->Append(ID_GE_BLOCK5, "Block 5", "");

    geodataMenu->Append(ID_GE_READ_GEODATA, "Read geodata", "");
    geodataMenu->Append(ID_GE_WRITE_GEODATA, "Write geodata", "");
    geodataMenu->Append(ID_GE_SHOW_GEODATA, "Show geodata", "");
    geodataMenu->Append(ID_GE_HIDE_GEODATA, "Hide geodata", "");
    geodataMenu->Append(ID_GE_MORE_POINTS, "Show more points", "");
    geodataMenu->Append(ID_GE_LESS_POINTS, "Show less points", "");
    geodataMenu->AppendSeparator();
    geodataMenu->Append(ID_GE_EDIT_GEODATA, "Add/delete geodata points", "");
    geodataMenu->Append(ID_GE_STOP_EDIT_GEODATA, "Stop adding/deleting geodata points", "");

    addBlockMenu->Append(ID_GE_NEW_SIZE, "New - size", "");
    addBlockMenu->Append(ID_GE_CORNER1, "Upstream right corner", "");
    addBlockMenu->Append(ID_GE_CORNER2, "Upstream left corner", "");
    addBlockMenu->Append(ID_GE_CORNER3, "Downstream left corner", "");
    addBlockMenu->Append(ID_GE_CORNER4, "Downstream right corner", "");
    addBlockMenu->Append(ID_GE_DELETE_BLOCK, "Delete", "");
    addBlockMenu->Append(ID_GE_BLOCK_FROM_KOOSURF, "Block from koosurf", "");
    addBlockMenu->Append(ID_GE_ADD_NESTED, "Add nested block", "");
    addBlockMenu->Append(ID_GE_NESTED_FROM_KOOSURF, "Add nested from koosurf", "");

    defineMenu->Append(ID_GE_COORDINATES, "Coordinates", "");
    defineMenu->AppendSeparator();
    defineMenu->Append(ID_GE_FIXPOINTS_ALL, "Set Fixpoints all", "");
    defineMenu->Append(ID_GE_FIXPOINTS_SIDES, "Set Fixpoints sides", "");
    defineMenu->Append(ID_GE_DELETE_LAST_FIXPOINT, "Delete last Fixpoint", "");
    defineMenu->Append(ID_GE_DELETE_FIXPOINT_MOUSE, "Delete Fixpoint with mouse", "");
    defineMenu->Append(ID_GE_FIXPOINTS_ON_LINE, "Add Fixpoints on line", "");
    defineMenu->AppendSeparator();
    defineMenu->Append(ID_GE_CONNECT_MODE, "Connect points mode", "");
    defineMenu->Append(ID_GE_DELETE_LAST_CONNECTION, "Delete last connection", "");
    defineMenu->Append(ID_GE_NEW_WATER_LEVEL, "New water level", "");

    appendMoveItems(moveMenu, ID_GE_LEFT, ID_GE_RIGHT, ID_GE_UP, ID_GE_DOWN);

    // In a wxWidgets menu label the text after the tab is the keyboard shortcut, so Page Up and
    // Page Down zoom without further code. The Move items get their keys through bindMenuKeys
    // below instead.
    scaleMenu->Append(ID_GE_ENLARGE, "Enlarge\tPgUp", "");
    scaleMenu->Append(ID_GE_SHRINK, "Shrink\tPgDn", "");
    scaleMenu->AppendSeparator();
    scaleMenu->Append(ID_GE_SQUARES_ENLARGE, "Geodata squares enlarge", "");
    scaleMenu->Append(ID_GE_SQUARES_SHRINK, "Geodata squares shrink", "");
    scaleMenu->Append(ID_GE_CONTRAST_ENLARGE, "Enlarge geopoint contrast", "");
    scaleMenu->Append(ID_GE_CONTRAST_SHRINK, "Shrink geopoint contrast", "");
    scaleMenu->Append(ID_GE_SCALE_COLOURS, "Scale geodata point colours", "");
    scaleMenu->Append(ID_GE_COLOUR_MODE, "Change colour max/min", "");

    generateMenu->Append(ID_GE_SIDES, "Sides", "");
    generateMenu->AppendSeparator();
    generateMenu->Append(ID_GE_ELLIPTIC, "Elliptic", "");
    generateMenu->Append(ID_GE_TRANSFINITE_I, "Transfinite I", "");
    generateMenu->Append(ID_GE_TRANSFINITE_J, "Transfinite J", "");
    generateMenu->AppendSeparator();
    generateMenu->Append(ID_GE_BED_INTERPOLATION, "Bed interpolation", "");
    generateMenu->AppendSeparator();
    generateMenu->Append(ID_GE_3D_GRID, "3D grid", "");

    menuBar->Append(fileMenu, "File");
    menuBar->Append(viewMenu, "View");
    menuBar->Append(geodataMenu, "Geodata");
    menuBar->Append(addBlockMenu, "Add Block");
    menuBar->Append(defineMenu, "Define");
    menuBar->Append(moveMenu, "Move");
    menuBar->Append(scaleMenu, "Scale");
    menuBar->Append(generateMenu, "Generate");
    SetMenuBar(menuBar);
    // The four ids must be the same ones that appendMoveItems received, since the keys are tied to
    // the commands by id.
    bindMenuKeys(this, {ID_GE_LEFT, ID_GE_RIGHT, ID_GE_UP, ID_GE_DOWN});
}

wxPoint GridEditorFrame::clientOrigin() const { return clientOriginInFrame(this); }

void GridEditorFrame::OnPaint(wxPaintEvent&) {
    // wxWidgets requires a wxPaintDC in every paint handler, even when there is little to draw. On
    // some platforms the area otherwise stays marked as unpainted and paint events keep coming.
    wxPaintDC dc(this);
    if (picture_.IsOk()) {
        const wxPoint origin = clientOrigin();
        // The picture is in frame pixels while the paint DC starts at the client area, hence the
        // negative shift. With a client origin of (8, 50) the bitmap goes to (-8, -50), so a point
        // drawn at frame pixel (100, 200) shows at client pixel (92, 150).
        dc.DrawBitmap(picture_, -origin.x, -origin.y, false);
    } else {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
    }
}

void GridEditorFrame::drawAndRefresh() { Draw(); }

// ---- File ------------------------------------------------------------------------

void GridEditorFrame::OnQuitGridEditor(wxCommandEvent&) {
    // The default close handling of a wxFrame destroys it with a delay, so this handler can still
    // finish. The shared pointer is cleared right away so that it does not go on naming a frame
    // that is about to be deleted.
    Close();
    TheGridEditor = nullptr;
}

void GridEditorFrame::OnWriteFixpoints(wxCommandEvent&) {
    // Goes straight to runEngineCommand, so the refusal in runGridCommand does not apply: writing
    // the file leaves the grid's arrays to the computation and needs only the engine-state mutex.
    runEngineCommand("Write fixpoints", [] { reportFileResult(writeFixpointFile("control.fix"), "control.fix"); });
}

// ---- View ------------------------------------------------------------------------

void GridEditorFrame::OnViewShowAllGridNumbers(wxCommandEvent&) {
    // Any value other than 0 counts as on. From the starting value 10 the first choice therefore
    // gives 0, the second 1, and after that it alternates between the two.
    numberInterval = numberInterval == 0 ? 1 : 0;
    Draw();
}
void GridEditorFrame::OnViewShow10thGridNumbers(wxCommandEvent&) {
    numberInterval = 10;
    Draw();
}
void GridEditorFrame::OnViewShow100thGridNumbers(wxCommandEvent&) {
    numberInterval = 100;
    Draw();
}
void GridEditorFrame::OnViewGridCells(wxCommandEvent&) {
    outlineOnly = outlineOnly == 0 ? 1 : 0;
    Draw();
}
void GridEditorFrame::OnViewLineThickness(wxCommandEvent&) {
    lineThickness = lineThickness == 1 ? 2 : 1;
    Draw();
}
void GridEditorFrame::OnViewAllBlocks(wxCommandEvent&) {
    viewBlock = 0;
    Draw();
}
void GridEditorFrame::OnViewBlock1(wxCommandEvent&) {
    viewBlock = 1;
    Draw();
}
void GridEditorFrame::OnViewBlock2(wxCommandEvent&) {
    // The limit keeps the view on a block that exists: with one block, "Block 2" to "Block 5" all
    // show block 1. With no blocks the result is 0, which is the value for viewing all blocks.
    viewBlock = std::min(2, NoBlocks);
    Draw();
}
void GridEditorFrame::OnViewBlock3(wxCommandEvent&) {
    viewBlock = std::min(3, NoBlocks);
    Draw();
}
void GridEditorFrame::OnViewBlock4(wxCommandEvent&) {
    viewBlock = std::min(4, NoBlocks);
    Draw();
}
void GridEditorFrame::OnViewBlock5(wxCommandEvent&) {
    viewBlock = std::min(5, NoBlocks);
    Draw();
}

// ---- Geodata ---------------------------------------------------------------------

void GridEditorFrame::OnReadGeodata(wxCommandEvent&) {
    // A reader that fails leaves the arrays as it says; the picture shows them.
    runEngineCommand("Read geodata", [] { readGeodata(); });
    geodataShown = 1;
    Draw();
}

void GridEditorFrame::OnWriteGeodata(wxCommandEvent&) {
    runEngineCommand("Write geodata", [] { reportFileResult(writeGeodataFile("geodata.new"), "geodata.new"); });
}

void GridEditorFrame::OnShowGeodata(wxCommandEvent&) {
    geodataShown = 1;
    Draw();
}
void GridEditorFrame::OnShowGeodata2(wxCommandEvent&) {
    geodataShown = 1;
    Draw();
}
void GridEditorFrame::OnHideGeodata(wxCommandEvent&) {
    geodataShown = 0;
    Draw();
}
void GridEditorFrame::OnGeodataShowMorePoints(wxCommandEvent&) {
    if (geodataDensity < MaxDensity) ++geodataDensity;
    Draw();
}
void GridEditorFrame::OnGeodataShowLessPoints(wxCommandEvent&) {
    if (geodataDensity > 0) --geodataDensity;
    Draw();
}
void GridEditorFrame::OnAddDeleteGeodataPoints(wxCommandEvent&) { (new geodataBox(nullptr, 0))->Show(); }
void GridEditorFrame::OnStopAddingDeletingGeodataPoints(wxCommandEvent&) {
    GeodataEditMode = 0;
    Draw();
}

// ---- Add Block -------------------------------------------------------------------

// The size window appends the block on OK (and makes the block before a new
// main block a reference block then); its Cancel ends the placement.
void GridEditorFrame::OnAddBlockNewSize(wxCommandEvent&) {
    (new gridBox(nullptr, 0))->Show();
    // Show does not wait for the size window to be answered, so both flags are set while it is
    // still open. nestedBlock is what tells this command from "Add nested block", as both open the
    // same window.
    nestedBlock = 0;
    newBlockPending = 1;
}
void GridEditorFrame::OnAddNestedBlock(wxCommandEvent&) {
    (new gridBox(nullptr, 0))->Show();
    nestedBlock = 1;
    newBlockPending = 1;
}

void GridEditorFrame::OnAddBlockUpstreamRightCorner(wxCommandEvent&) {
    // The codes 1 to 4 go round the block: upstream right, upstream left, downstream left,
    // downstream right. The command only chooses which corner is meant; the corner gets its place
    // from a later left press, and 0 means that none is being placed.
    CornerMode = 1;
    Draw();
}
void GridEditorFrame::OnAddBlockUpstreamLeftCorner(wxCommandEvent&) {
    CornerMode = 2;
    Draw();
}
void GridEditorFrame::OnAddBlockDownstreamLeftCorner(wxCommandEvent&) {
    CornerMode = 3;
    Draw();
}
void GridEditorFrame::OnAddBlockDownstreamRightCorner(wxCommandEvent&) {
    CornerMode = 4;
    Draw();
}

void GridEditorFrame::OnAddBlockDelete(wxCommandEvent&) {
    runGridCommand("Delete", [this] {
        // With no block there is nothing to delete; the count stays at 0.
        if (NoBlocks <= 0) return;
        // Removes the last block of the table, whichever block is viewed. Only the count goes
        // down; the entry in Blocks stays as it was, but editorBlockExists no longer accepts its
        // number.
        --NoBlocks;
        // Must follow the decrement, as it compares with the new count. With three blocks and
        // block 3 viewed, the view moves to block 2; a view of all blocks (0) stays 0.
        viewBlock = std::min(viewBlock, NoBlocks);
    });
    Draw();
}

void GridEditorFrame::OnBlockFromKoosurf(wxCommandEvent&) {
    // The view switches to all blocks unless the command was refused as busy, in which case the
    // user keeps the block that was on screen.
    if (runGridCommand("Block from koosurf", [] { addBlockFromKoosurf(); }) != CommandOutcome::Busy) viewBlock = 0;
    Draw();
}

void GridEditorFrame::OnAddNestedFromKoosurf(wxCommandEvent&) {
    if (runGridCommand("Add nested from koosurf", [] { addNestedBlock(); }) != CommandOutcome::Busy) viewBlock = 0;
    Draw();
}

// ---- Define ----------------------------------------------------------------------

void GridEditorFrame::OnDefineCoordinates(wxCommandEvent&) { (new coordinateBox(nullptr, 0))->Show(); }

void GridEditorFrame::OnDefineSetFixpointsAll(wxCommandEvent&) {
    // fixpointMode is 3 for all points, 1 for the sides, 2 for deleting with the mouse and 0 for
    // none. Choosing the active mode again ends it, while choosing another one switches directly,
    // so going from sides to all takes one step (1 to 3).
    fixpointMode = fixpointMode == 3 ? 0 : 3;
    // Has to happen before Draw, because Draw applies the fixpoint mode. A pointer left over from
    // an earlier click could otherwise mark a point that the user did not choose in this mode.
    PointerX = FarAway;
    PointerY = -FarAway;
    Draw();
}
void GridEditorFrame::OnDefineSetFixpointsSides(wxCommandEvent&) {
    fixpointMode = fixpointMode == 1 ? 0 : 1;
    PointerX = FarAway;
    PointerY = -FarAway;
    Draw();
}
void GridEditorFrame::OnDefineDeleteLastFixpoint(wxCommandEvent&) {
    runEngineCommand("Delete last Fixpoint", [] {
        // Only the count is lowered, so the last entry stops counting and no array is changed. The
        // test keeps the count from going below zero when there are no fixpoints.
        if (NoFixpoints > 0) --NoFixpoints;
    });
    PointerX = FarAway;
    PointerY = -FarAway;
    Draw();
}
void GridEditorFrame::OnDefineDeleteFixpointWithMouse(wxCommandEvent&) {
    // This one is not a toggle: choosing it again keeps mode 2. The two "Set Fixpoints" commands
    // lead out of it, to mode 3 or 1, and a second choice of the same command then gives 0.
    fixpointMode = 2;
    Draw();
}
void GridEditorFrame::OnDefineAddFixpointsOnLine(wxCommandEvent&) {
    runGridCommand("Add Fixpoints on line", [] { fillLineBetweenFixpoints(); });
    Draw();
}
void GridEditorFrame::OnDefineConnectPointsMode(wxCommandEvent&) {
    connectMode = connectMode == 0 ? 1 : 0;
    Draw();
}
void GridEditorFrame::OnDefineDeleteLastConnection(wxCommandEvent&) {
    runEngineCommand("Delete last connection", [] {
        if (NoConnections > 0) --NoConnections;
    });
    Draw();
}
void GridEditorFrame::OnDefineNewWaterLevel(wxCommandEvent&) {
    (new geodataBox(nullptr, 0))->Show();
    // Only notes that a level is waiting. OnGenerate3DGrid reads NewWaterLevel when it runs,
    // writes it to the viewed block and clears this flag.
    newWaterLevelGiven = 1;
}

// ---- Move and Scale --------------------------------------------------------------

void GridEditorFrame::OnMoveLeft(wxCommandEvent&) {
    offsetX = pannedOffset(offsetX, -PanStep);
    Draw();
}
void GridEditorFrame::OnMoveRight(wxCommandEvent&) {
    offsetX = pannedOffset(offsetX, PanStep);
    Draw();
}
void GridEditorFrame::OnMoveUp(wxCommandEvent&) {
    offsetY = pannedOffset(offsetY, PanStep);
    Draw();
}
void GridEditorFrame::OnMoveDown(wxCommandEvent&) {
    offsetY = pannedOffset(offsetY, -PanStep);
    Draw();
}

// Zooming keeps the point at the window centre in place (the window size of
// the last drawing).
void GridEditorFrame::OnScaleEnlarge(wxCommandEvent&) {
    // Scale and both offsets belong together: changing the scale alone would make the picture
    // slide away from the window centre. Shrinking uses the same helper with the opposite sign of
    // ZoomShift.
    scale *= EnlargeFactor;
    offsetX = zoomedOffset(offsetX, static_cast<int>(windowWidth), ZoomShift);
    offsetY = zoomedOffset(offsetY, static_cast<int>(windowHeight), ZoomShift);
    Draw();
}
void GridEditorFrame::OnScaleShrink(wxCommandEvent&) {
    scale *= ShrinkFactor;
    offsetX = zoomedOffset(offsetX, static_cast<int>(windowWidth), -ZoomShift);
    offsetY = zoomedOffset(offsetY, static_cast<int>(windowHeight), -ZoomShift);
    Draw();
}
void GridEditorFrame::OnScaleGeodataSquaresEnlarge(wxCommandEvent&) {
    ++squareSize;
    Draw();
}
void GridEditorFrame::OnScaleGeodataSquaresShrink(wxCommandEvent&) {
    // A square keeps a size of at least 1; enlarging has no upper limit here.
    if (squareSize > 1) --squareSize;
    Draw();
}
void GridEditorFrame::OnScaleEnlargeGeopointContrast(wxCommandEvent&) {
    // A smaller factor stands for more contrast. Because it is multiplied, it stays positive
    // however often the command is used. The two steps are not exact opposites: from 1.0, one
    // enlarge and one shrink give 0.8 * 1.2 = 0.96.
    contrast *= 0.8;
    Draw();
}
void GridEditorFrame::OnScaleShrinkGeopointContrast(wxCommandEvent&) {
    contrast *= 1.2;
    Draw();
}
void GridEditorFrame::OnScaleGeodataPointColours(wxCommandEvent&) { (new gridScaleBox(nullptr, 0))->Show(); }
void GridEditorFrame::OnScaleChangeColourMaxMin(wxCommandEvent&) {
    // Steps through 0, 1 and 2 and then starts again at 0.
    colourMode = (colourMode + 1) % 3;
    Draw();
}

// ---- Generate --------------------------------------------------------------------

void GridEditorFrame::OnGenerateSides(wxCommandEvent&) {
    runGridCommand("Sides", [this] {
        // Set inside the job, so it changes under the engine-state mutex and not at all when the
        // command is refused. It has to come before the routine, which runs without arguments.
        EditBlock = viewBlock;
        refuseFoldedResult("Sides", interpolateBlockEdges);
    });
    Draw();
}

// Smooths the block that was the edit block until now; only then does the
// viewed block become the edit block.
void GridEditorFrame::OnGenerateElliptic(wxCommandEvent&) {
    runGridCommand("Elliptic", [this] {
        // With block 1 as the edit block and block 2 viewed, the first choice smooths block 1 and
        // the second smooths block 2. The edit block moves on even when the smoothed grid was
        // refused for a folded cell.
        refuseFoldedResult("Elliptic", smoothGridElliptic);
        EditBlock = viewBlock;
    });
    Draw();
}

void GridEditorFrame::OnGenerateTransfiniteI(wxCommandEvent&) {
    runGridCommand("Transfinite I", [this] {
        EditBlock = viewBlock;
        refuseFoldedResult("Transfinite I", interpolateLinesJ);
    });
    Draw();
}

void GridEditorFrame::OnGenerateTransfiniteJ(wxCommandEvent&) {
    runGridCommand("Transfinite J", [this] {
        EditBlock = viewBlock;
        refuseFoldedResult("Transfinite J", interpolateLinesI);
    });
    Draw();
}

void GridEditorFrame::OnGenerateBedInterpolation(wxCommandEvent&) {
    runGridCommand("Bed interpolation", [this] {
        EditBlock = viewBlock;
        // With all blocks viewed, viewBlock is 0 and names no entry of the table, so no block is
        // marked. The mark is set before the interpolation runs.
        if (editorBlockExists(viewBlock)) Blocks[viewBlock].bedFromGeodata = 1;
        interpolateBed();
    });
    Draw();
}

void GridEditorFrame::OnGenerate3DGrid(wxCommandEvent&) {
    runGridCommand("3D grid", [this] {
        EditBlock = viewBlock;
        // The level is written before the grid is rebuilt below, so that the rebuilding starts
        // from the new surface. If the command is refused as busy, this part does not run and the
        // level keeps waiting for the next "3D grid".
        if (newWaterLevelGiven == 1) {
            if (editorBlockExists(EditBlock)) {
                W1_3 = NewWaterLevel;
                setBlockWaterLevel(EditBlock, W1_3);
                // Clearing the flag makes the level count once; a later "3D grid" leaves the water
                // level alone until a new one is given.
                newWaterLevelGiven = 0;
            } else {
                // With all blocks viewed no block is named: the level waits
                // until one is.
                setStatusText(" New water level not written: no block is viewed ");
            }
        }
        // A flow in memory is carried onto the new cells as a regeneration of
        // the running case carries it (column by column, the newly wet columns
        // filled from their neighbours); otherwise the plan map would draw the
        // old cells' values on the new ones.
        if (FlowInitialised == 1 && Cxvel && NoCells > 0)
            regenerateSurfaceGrid();
        else
            Unstructure();
    });
    Draw();
}

void GridEditorFrame::OnSize(wxSizeEvent& event) {
    // Lets wxWidgets do its own handling of the size change as well. The drawing that follows is
    // needed because the bitmap has the size of the frame and would no longer fit it.
    event.Skip();
    Draw();
}

// ---- Shared with the drawing ------------------------------------------------------

bool editorBlockExists(int b) { return b >= 1 && b <= NoBlocks && b < BlockTableSize; }

// Does nothing for a block number that is not in use, including 0 for all blocks, or while the
// level array does not exist.
void setBlockWaterLevel(int b, double level) {
    if (!editorBlockExists(b) || !zval) return;
    const GridBlock& block = Blocks[b];
    // The points of a block start one index before its first cell, so cells 2 to 10 have points 1
    // to 10. The limits keep both loops within 0 to G1 + 1 and 0 to G1_2 + 1, so a block that
    // reaches past the structured arrays is filled only as far as they go.
    for (int i = std::max(block.ifirst - 1, 0); i <= std::min(block.ilast, G1 + 1); ++i)
        for (int j = std::max(block.jfirst - 1, 0); j <= std::min(block.jlast, G1_2 + 1); ++j) {
            zval[i][j][znumber] = level;
            zval[i][j][znumber + 1] = level;
        }
}

// ---- Opening ---------------------------------------------------------------------

GridEditorFrame* openGridEditorFrame() { return dynamic_cast<GridEditorFrame*>(liveWindow(TheGridEditor)); }

// Works together with OnQuitGridEditor, which clears TheGridEditor: after a quit the next call
// builds a new frame, and its zoom, offsets and viewed block start from the defaults in the class.
GridEditorFrame* openGridEditor() {
    return openSingleEditor<GridEditorFrame>(TheGridEditor, "GridEditor", "FLOXA 2wx Grid Editor case %s");
}
