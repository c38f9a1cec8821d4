#pragma once
// The discharge editor: the outer sides of the grid blocks in plan view, on
// which the user marks with the mouse the boundary columns of the discharge
// groups (inflow and outflow sections), and from which the values window of
// the current group opens. It works on the engine's DischargeGroups records
// directly: every mark and every OK changes what the flow computation reads,
// and the groups' face flags, cell marks and areas are refreshed at once.
//
// As in the grid editor the picture is drawn into a bitmap of the frame's
// outer size in frame pixels, and the paint handler shows it shifted by the
// client area's place in the frame.
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "gui/editors/grid_editor_frame.h"

enum DischargeEditorId {
    ID_DE_ENLARGE = 1100,
    ID_DE_SHRINK = 1101,
    ID_DE_UP = 1132,
    ID_DE_DOWN = 1133,
    ID_DE_LEFT = 1130,
    ID_DE_RIGHT = 1131,
    ID_DE_SET_VALUES = 1300,
    ID_DE_QUIT = 10004,
    ID_DE_3D_GRID = 1210,
    ID_DE_MARK_1 = 1301,
    ID_DE_MARK_10 = 1302,
    ID_DE_MARK_SIDE = 1303,
    ID_DE_GROUP1 = 1304,  // groups 1..9: 1304..1312
    ID_DE_GROUP9 = 1312,
    ID_DE_REMOVE_ALL = 1333,
    ID_DE_NUMBERS = 1334,
};

// The group the editor and its values window act on (1..9).
extern int CurrentDischargeGroup;

struct DischargeEditorText {
    int x, y;
    std::string text;
};

class DischargeEditorFrame : public wxFrame {
public:
    DischargeEditorFrame(wxWindow* parent, const wxString& title);
    ~DischargeEditorFrame() override;

    // Draws the whole picture afresh and shows it; keeps the previous one when
    // the engine does not let go of its state in time.
    void Draw();

    // A left press on the picture (frame pixels) marks the boundary column of
    // the block side segment whose mid-point lies under the pointer; the other
    // kinds do nothing here.
    void handleMouse(const EditorMouse& mouse);

    // Appends the cell column of segment (row, col) on `side` (1..4) of
    // `block` to `group`, with the segment's mid-point and its bed column.
    // Call with the engine-state mutex held.
    void AddBoundaryFace(int row, int col, int block, int group, int side);

    double scale = 1.0;
    double pixelsPerMetre = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    double worldXMin = 0.0, worldYMin = 0.0, worldXMax = 0.0, worldYMax = 0.0;
    int markMode = 0;
    int numbersShown = 1;
    int hitRow = 0;
    int hitCol = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    wxMenuBar* menuBar = nullptr;
    wxMenu* moveMenu = nullptr;
    wxMenu* scaleMenu = nullptr;
    wxMenu* groupMenu = nullptr;
    wxMenu* defineMenu = nullptr;
    wxMenu* closeMenu = nullptr;
    wxMenu* showMenu = nullptr;

    const wxBitmap& picture() const { return picture_; }
    const std::vector<DischargeEditorText>& lastTexts() const { return texts_; }
    wxPoint clientOrigin() const;

private:
    wxBitmap picture_;
    std::vector<DischargeEditorText> texts_;
    int columnsAdded_ = 0;  // by the press being handled
    void OnScaleEnlarge(wxCommandEvent& event);
    void OnScaleShrink(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void OnMoveLeft(wxCommandEvent& event);
    void OnMoveRight(wxCommandEvent& event);
    void OnDefineSetDischargeValues(wxCommandEvent& event);
    void OnQuitDischargeEditor(wxCommandEvent& event);
    void OnGenerate3DGrid(wxCommandEvent& event);
    void OnDefineGiveDischargeBoundary1Cell(wxCommandEvent& event);
    void OnDefineGiveDischargeBoundary10Cells(wxCommandEvent& event);
    void OnDefineGiveDischargeBoundarySide(wxCommandEvent& event);
    void OnDischargeGroup(wxCommandEvent& event);
    void OnDefineRemoveAllInGroup(wxCommandEvent& event);
    void OnShowNumbers(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// The main window's "DischargeEditor": opens the editor when none is open,
// stores it in TheDischargeEditor, shows and draws it; returns the open one.
DischargeEditorFrame* openDischargeEditor();
// The open discharge editor, or nullptr.
DischargeEditorFrame* openDischargeEditorFrame();

// After a group's list or type changed by hand: refreshes the engine's face
// flags, cell marks and area of group g (the faces in `formerFaces` that left
// the list lose their flags) and notes in the status line when the
// automatic groups will replace groups 1 and 2. Call with the engine-state
// mutex held.
void dischargeGroupEdited(int g, const std::vector<int>& formerFaces);
