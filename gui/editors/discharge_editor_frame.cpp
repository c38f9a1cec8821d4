/*
 * Runs the discharge editor's window: it builds the menus and turns commands into changes of the
 * view, the marking mode, the current group or the engine's group lists. A handler typically
 * changes some members and then calls Draw, which renders the bitmap, while OnPaint merely copies
 * that bitmap to the screen. Presses are shifted from client to frame pixels and handed to
 * handleMouse. Work on engine data goes through runEngineCommand, and Draw, which takes the engine
 * lock itself, is called after that has returned.
 */
#include "gui/editors/discharge_editor_frame.h"

#include <algorithm>

#include <wx/dcclient.h>

#include "engine/grid/grid.h"
#include "engine/solver/solver.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/engine_lock.h"
#include "gui/editors/discharge_box.h"
#include "gui/main/engine_commands.h"
#include "gui/editors/editor_opening.h"
#include "gui/main/plot_frame.h"
#include "gui/main/window_registry.h"
#include "gui/main/menu_keys.h"

// Global because the values window acts on it too; it outlives the editor window.
int CurrentDischargeGroup = 1;

namespace {

constexpr int EditorX = 300;
constexpr int EditorY = 120;
// In pixels, not metres: the offsets are added after scaling, so a step looks the same at any
// zoom.
constexpr double PanStep = 30;

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(DischargeEditorFrame, wxFrame)
    EVT_MENU(ID_DE_ENLARGE, DischargeEditorFrame::OnScaleEnlarge)
    EVT_MENU(ID_DE_SHRINK, DischargeEditorFrame::OnScaleShrink)
    EVT_MENU(ID_DE_UP, DischargeEditorFrame::OnMoveUp)
    EVT_MENU(ID_DE_DOWN, DischargeEditorFrame::OnMoveDown)
    EVT_MENU(ID_DE_LEFT, DischargeEditorFrame::OnMoveLeft)
    EVT_MENU(ID_DE_RIGHT, DischargeEditorFrame::OnMoveRight)
    EVT_MENU(ID_DE_SET_VALUES, DischargeEditorFrame::OnDefineSetDischargeValues)
    EVT_MENU(ID_DE_QUIT, DischargeEditorFrame::OnQuitDischargeEditor)
    EVT_MENU(ID_DE_3D_GRID, DischargeEditorFrame::OnGenerate3DGrid)
    EVT_MENU(ID_DE_MARK_1, DischargeEditorFrame::OnDefineGiveDischargeBoundary1Cell)
    EVT_MENU(ID_DE_MARK_10, DischargeEditorFrame::OnDefineGiveDischargeBoundary10Cells)
    EVT_MENU(ID_DE_MARK_SIDE, DischargeEditorFrame::OnDefineGiveDischargeBoundarySide)
    EVT_MENU_RANGE(ID_DE_GROUP1, ID_DE_GROUP9, DischargeEditorFrame::OnDischargeGroup)
    EVT_MENU(ID_DE_REMOVE_ALL, DischargeEditorFrame::OnDefineRemoveAllInGroup)
    EVT_MENU(ID_DE_NUMBERS, DischargeEditorFrame::OnShowNumbers)
    EVT_SIZE(DischargeEditorFrame::OnSize)
    EVT_PAINT(DischargeEditorFrame::OnPaint)
    EVT_LEFT_DOWN(DischargeEditorFrame::OnLeftDown)
wxEND_EVENT_TABLE()
// clang-format on

DischargeEditorFrame::DischargeEditorFrame(wxWindow* parent, const wxString& title)
    : wxFrame(parent, wxID_ANY, title, wxPoint(EditorX, EditorY), wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL,
              "frame") {
    // OnPaint fills the client area itself, so the system need not erase it first, which would
    // flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    PointerX = 400.0;
    // The global may still hold the group chosen in an earlier editor window.
    CurrentDischargeGroup = 1;
    SetSize(600, 500);

    groupMenu = new wxMenu;
    scaleMenu = new wxMenu;
    moveMenu = new wxMenu;
    defineMenu = new wxMenu;
    closeMenu = new wxMenu;
    showMenu = new wxMenu;
    // The ids run on without a gap, so group 4 gets 1304 + 3 = 1307, and OnDischargeGroup recovers
    // the group from the id.
    for (int g = 1; g <= 9; ++g) groupMenu->Append(ID_DE_GROUP1 + g - 1, wxString::Format("%d", g), "");
    scaleMenu->Append(ID_DE_ENLARGE, "Enlarge\tPgUp", "");
    scaleMenu->Append(ID_DE_SHRINK, "Shrink\tPgDn", "");
    appendMoveItems(moveMenu, ID_DE_LEFT, ID_DE_RIGHT, ID_DE_UP, ID_DE_DOWN);
    defineMenu->Append(ID_DE_SET_VALUES, "Set Discharge Values", "");
    defineMenu->Append(ID_DE_MARK_1, "Give Discharge Boundary 1 cell", "");
    defineMenu->Append(ID_DE_MARK_10, "Give Discharge Boundary 10 cells", "");
    defineMenu->Append(ID_DE_MARK_SIDE, "Give Discharge Boundary Side", "");
    defineMenu->Append(ID_DE_REMOVE_ALL, "Remove all in group", "");
    closeMenu->Append(ID_DE_QUIT, "Quit DischargeEditor", "");
    showMenu->Append(ID_DE_NUMBERS, "Numbers", "");
    // The bar takes ownership of the appended menus and the frame that of the bar, so the
    // destructor deletes none of them.
    menuBar = new wxMenuBar;
    menuBar->Append(closeMenu, "Close window");
    menuBar->Append(showMenu, "Show");
    menuBar->Append(groupMenu, "Discharge group");
    menuBar->Append(defineMenu, "Define");
    menuBar->Append(moveMenu, "Move");
    menuBar->Append(scaleMenu, "Scale");
    SetMenuBar(menuBar);
    bindMenuKeys(this, {ID_DE_LEFT, ID_DE_RIGHT, ID_DE_UP, ID_DE_DOWN});
    // The "Hit" texts tell what the last click found; any command after it
    // draws without them.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        hitRow = 0;
        hitCol = 0;
        // Handlers added with Bind run before the event table. Skip passes the command on to its
        // table handler, which then draws with the hit already cleared.
        event.Skip();
    });
    Draw();
}

DischargeEditorFrame::~DischargeEditorFrame() = default;

wxPoint DischargeEditorFrame::clientOrigin() const { return clientOriginInFrame(this); }

void DischargeEditorFrame::OnPaint(wxPaintEvent&) {
    // The paint DC must be created even with nothing to show, or Windows keeps sending paint
    // events.
    wxPaintDC dc(this);
    if (picture_.IsOk()) {
        const wxPoint origin = clientOrigin();
        // With the client area at (8, 50) in the frame, bitmap pixel (8, 50) lands on client pixel
        // (0, 0).
        dc.DrawBitmap(picture_, -origin.x, -origin.y, false);
    } else {
        // Reached as long as no Draw has yet obtained the engine lock and made a bitmap.
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
    }
}

void DischargeEditorFrame::OnLeftDown(wxMouseEvent& event) {
    const wxPoint origin = clientOrigin();
    // The reverse of the shift in OnPaint: with origin (8, 50), a press at (100, 60) becomes (108,
    // 110), the pixel Draw used for that spot.
    handleMouse({EditorMouse::LeftDown, event.GetX() + origin.x, event.GetY() + origin.y});
    event.Skip();
}

// Zooming keeps the point at the window centre in place.
void DischargeEditorFrame::OnScaleEnlarge(wxCommandEvent&) {
    scale *= 1.2;
    // With width 600 and offsetX 100, the centre pixel 300 shows a point 200 pixels from the
    // origin. Enlarged, that is 240, and the new offset 100 + 0.2 * (100 - 300) = 60 puts it at
    // 300 again.
    offsetX += 0.2 * (offsetX - windowWidth / 2);
    offsetY += 0.2 * (offsetY - windowHeight / 2);
    Draw();
}
void DischargeEditorFrame::OnScaleShrink(wxCommandEvent&) {
    // Not the exact inverse of enlarging: one step each way leaves 1.2 * 0.8 = 0.96 of the scale.
    scale *= 0.8;
    offsetX -= 0.2 * (offsetX - windowWidth / 2);
    offsetY -= 0.2 * (offsetY - windowHeight / 2);
    Draw();
}
void DischargeEditorFrame::OnMoveUp(wxCommandEvent&) {
    // offsetY is measured from the bottom edge, so a larger value moves the picture up.
    offsetY += PanStep;
    Draw();
}
void DischargeEditorFrame::OnMoveDown(wxCommandEvent&) {
    offsetY -= PanStep;
    Draw();
}
void DischargeEditorFrame::OnMoveLeft(wxCommandEvent&) {
    offsetX -= PanStep;
    Draw();
}
void DischargeEditorFrame::OnMoveRight(wxCommandEvent&) {
    offsetX += PanStep;
    Draw();
}

// Without a parent the box stays open when the editor closes. No pointer is kept, since wx deletes
// a frame when it is destroyed.
void DischargeEditorFrame::OnDefineSetDischargeValues(wxCommandEvent&) { (new dischargeBox(nullptr, 0))->Show(); }

void DischargeEditorFrame::OnQuitDischargeEditor(wxCommandEvent&) {
    Close();
    // Close destroys a frame later, not at once, so this handler can still finish; clearing the
    // pointer lets the next opening make a new window.
    TheDischargeEditor = nullptr;
}

// The grid generator replaces the arrays a running computation works on, so
// it waits until no computation holds its claim.
void DischargeEditorFrame::OnGenerate3DGrid(wxCommandEvent&) {
    if (computationRunning()) {
        setStatusText(" Engine busy: 3D grid was not done ");
        return;
    }
    // The picture is made from the coordinate arrays the generator replaces, so it has to be drawn
    // again afterwards.
    runEngineCommand("3D grid", [] { Unstructure(); });
    Draw();
}

void DischargeEditorFrame::OnDefineGiveDischargeBoundary1Cell(wxCommandEvent&) {
    // handleMouse reads the mode at the next press: 1 adds the hit column alone. In the initial
    // mode 0 a press shows its hit but adds nothing.
    markMode = 1;
    Draw();
}
void DischargeEditorFrame::OnDefineGiveDischargeBoundary10Cells(wxCommandEvent&) {
    // Adds the hit column and up to nine after it, ending at the block's edge: a hit at column 15
    // with jlast = 20 adds 15..20.
    markMode = 10;
    Draw();
}
void DischargeEditorFrame::OnDefineGiveDischargeBoundarySide(wxCommandEvent&) {
    // Adds the whole cross-section side, from jfirst to jlast, wherever on it the press hits.
    markMode = 100;
    Draw();
}
void DischargeEditorFrame::OnDischargeGroup(wxCommandEvent& event) {
    CurrentDischargeGroup = event.GetId() - ID_DE_GROUP1 + 1;
    Draw();
}

// The group's points, faces and columns all go, and its faces stop carrying
// water at once; its discharge and options stay.
void DischargeEditorFrame::OnDefineRemoveAllInGroup(wxCommandEvent&) {
    const int g = CurrentDischargeGroup;
    runEngineCommand("Remove all in group", [g] {
        if (g < 1 || g >= DischargeGroupCount) return;
        requireDischargeGroupLists();
        DischargeGroup& group = DischargeGroups[g];
        const int count = std::clamp(group.surfno, 0, MaxGroupFaces);
        // Copied before the counts are cleared, because dischargeGroupEdited needs the faces that
        // left the list to take their flags away.
        std::vector<int> former(group.surf, group.surf + count);
        // Zero counts empty the lists without wiping the entries. columns[0] is the count of the
        // columns stored from index 1 on.
        group.surfno = 0;
        group.xyno = 0;
        group.columns[0] = 0;
        dischargeGroupEdited(g, former);
    });
    Draw();
}

void DischargeEditorFrame::OnShowNumbers(wxCommandEvent&) {
    numbersShown = numbersShown == 0 ? 1 : 0;
    Draw();
}

// The "Hit" texts stand at the place of the last click; after a resize the
// picture is drawn anew without them, as after a command.
void DischargeEditorFrame::OnSize(wxSizeEvent& event) {
    // Lets the frame's own size handling run as well.
    event.Skip();
    hitRow = 0;
    hitCol = 0;
    Draw();
}

void dischargeGroupEdited(int g, const std::vector<int>& formerFaces) {
    // Marking passes an empty former list, as it only adds faces; removing passes the old ones.
    // The lists must already hold their new contents here.
    reflagDischargeGroup(g, formerFaces);
    if ((F314 > 0 || F314_2 > 0) && (g == 1 || g == 2))
        setStatusText(" F 314: groups 1 and 2 are rebuilt from the block edges at the next grid generation ");
}

DischargeEditorFrame* openDischargeEditorFrame() {
    // A null pointer or a window of another type comes out of the cast as nullptr.
    return dynamic_cast<DischargeEditorFrame*>(liveWindow(TheDischargeEditor));
}

DischargeEditorFrame* openDischargeEditor() {
    return openSingleEditor<DischargeEditorFrame>(TheDischargeEditor, "DischargeEditor",
                                                 "FLOXA 2wx Discharge Editor case %s");
}
