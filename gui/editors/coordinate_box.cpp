/*
 * Shows one grid point in a small entry window and writes typed values back to the grid arrays.
 * The constructor fills the fields from the picked point, OnGet refills the four value fields for
 * the typed indices, and OnOK checks the entries and stores them. Array reads and writes run in
 * lambdas given to runEngineCommand; plain locals carry the values between these and the text
 * fields. OnOK may also append the point to the fixpoint list, and it closes the window unless the
 * command was busy or the point refused.
 */
#include "gui/editors/coordinate_box.h"

#include <cmath>
#include <cstdio>

#include "engine/grid/grid_editor_ops.h"
#include "engine/platform/c_locale.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"
#include "gui/editors/entry_fields.h"
#include "gui/editors/grid_editor_frame.h"
#include "gui/main/engine_commands.h"

// The event table below takes the button ids by value when it is initialised, and statics in one
// source file are initialised in order of definition, so the ids must stay above it.
const long coordinateBox::ID_TEXTCTRL1 = wxNewId();
const long coordinateBox::ID_TEXTCTRL2 = wxNewId();
const long coordinateBox::ID_TEXTCTRL3 = wxNewId();
const long coordinateBox::ID_TEXTCTRL4 = wxNewId();
const long coordinateBox::ID_TEXTCTRL5 = wxNewId();
const long coordinateBox::ID_TEXTCTRL6 = wxNewId();
const long coordinateBox::ID_STATICTEXT1 = wxNewId();
const long coordinateBox::ID_STATICTEXT2 = wxNewId();
const long coordinateBox::ID_STATICTEXT3 = wxNewId();
const long coordinateBox::ID_STATICTEXT4 = wxNewId();
const long coordinateBox::ID_STATICTEXT5 = wxNewId();
const long coordinateBox::ID_STATICTEXT6 = wxNewId();
const long coordinateBox::ID_BUTTON1 = wxNewId();
const long coordinateBox::ID_BUTTON2 = wxNewId();
const long coordinateBox::ID_BUTTON3 = wxNewId();

// clang-format off
wxBEGIN_EVENT_TABLE(coordinateBox, wxFrame)
    EVT_BUTTON(coordinateBox::ID_BUTTON1, coordinateBox::OnGet)
    EVT_BUTTON(coordinateBox::ID_BUTTON2, coordinateBox::OnOK)
    EVT_BUTTON(coordinateBox::ID_BUTTON3, coordinateBox::OnCancel)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// Tests the array pointers before any index, so it must come ahead of each xval, yval or zval
// access. Both upper bounds are inclusive: with G1 = 50, i may run from 0 to 51. Callers that need
// indices from 1 test that themselves.
bool pointHeld(int i, int j) { return xval && yval && zval && i >= 0 && j >= 0 && i <= G1 + 1 && j <= G1_2 + 1; }

// Writes six decimals, so 12.5 becomes 12.500000. snprintf takes its decimal sign from the C
// locale, hence the scope object that lives until the function returns.
wxString longFieldText(double value) {
    const CLocaleScope numbers;
    char text[64];
    std::snprintf(text, sizeof text, "%lf", value);
    return wxString::FromUTF8(text);
}

}  // namespace

coordinateBox::coordinateBox(wxWindow* parent, wxWindowID id)
    : wxFrame(parent, id, "Give coordinates in meters", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "Give coordinates") {
    SetClientSize(wxSize(307, 400));
    // The fields show the picked point, when there is one the arrays hold.
    wxString shown[6];
    const int i = PickedPointI, j = PickedPointJ;
    // Without a picked point the six strings stay empty and the fields open blank.
    if (i >= 1 && j >= 1)
        runEngineCommand("Coordinates", [&] {
            if (!pointHeld(i, j)) return;
            shown[0] = numberFieldText(xval[i][j]);
            shown[1] = numberFieldText(yval[i][j]);
            shown[2] = numberFieldText(zval[i][j][znumber]);
            shown[3] = numberFieldText(zval[i][j][1]);
            shown[4] = integerFieldText(i);
            shown[5] = integerFieldText(j);
        });
    const long ids[6] = {ID_TEXTCTRL1, ID_TEXTCTRL2, ID_TEXTCTRL3, ID_TEXTCTRL4, ID_TEXTCTRL5, ID_TEXTCTRL6};
    const int rows[6] = {150, 190, 230, 270, 70, 110};
    // Pointers to the members, so that the loop can assign them. Index k ties all these arrays to
    // shown: k = 4 makes TextCtrl5 at height 70, labelled cross-section and holding i.
    wxTextCtrl** fields[6] = {&TextCtrl1, &TextCtrl2, &TextCtrl3, &TextCtrl4, &TextCtrl5, &TextCtrl6};
    const long labelIds[6] = {ID_STATICTEXT1, ID_STATICTEXT2, ID_STATICTEXT3,
                              ID_STATICTEXT4, ID_STATICTEXT5, ID_STATICTEXT6};
    const char* labels[6] = {"x-coordinate", "y-coordinate", "z_waterlevel", "z_bed", "cross-section", "lateral line"};
    wxStaticText** labelControls[6] = {&StaticText1, &StaticText2, &StaticText3,
                                       &StaticText4, &StaticText5, &StaticText6};
    for (int k = 0; k < 6; ++k) {
        const wxString name = wxString::Format("ID_TEXTCTRL%d", k + 1);
        *fields[k] = new wxTextCtrl(this, ids[k], shown[k], wxPoint(168, rows[k]), wxDefaultSize, 0,
                                    wxDefaultValidator, name);
        *labelControls[k] = new wxStaticText(this, labelIds[k], labels[k], wxPoint(72, rows[k]), wxDefaultSize, 0,
                                             wxString::Format("ID_STATICTEXT%d", k + 1));
    }
    Button1 =
        new wxButton(this, ID_BUTTON1, "Get", wxPoint(20, 330), wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON1");
    Button2 =
        new wxButton(this, ID_BUTTON2, "OK", wxPoint(120, 330), wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON2");
    Button3 = new wxButton(this, ID_BUTTON3, "Cancel", wxPoint(220, 330), wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON3");
    fitEntryWindow(this, 307, 400);
}

coordinateBox::~coordinateBox() = default;

void coordinateBox::OnGet(wxCommandEvent&) {
    double ci = 0, cj = 0;
    if (!readNumberField(TextCtrl5->GetValue(), ci) || !readNumberField(TextCtrl6->GetValue(), cj)) return;
    if (std::fabs(ci) > 1e9 || std::fabs(cj) > 1e9) return;
    const int i = static_cast<int>(ci), j = static_cast<int>(cj);
    wxString shown[4];
    bool found = false;
    runEngineCommand("Get", [&] {
        // Only points of block 1 are shown.
        if (NoBlocks < 1 || i < 1 || j < 1 || i > Blocks[1].ilast || j > Blocks[1].jlast || !pointHeld(i, j)) return;
        // These texts are what OnOK parses later, so a coordinate of 1.2345678 fetched here and
        // confirmed unchanged is stored as 1.234568.
        shown[0] = longFieldText(xval[i][j]);
        shown[1] = longFieldText(yval[i][j]);
        shown[2] = longFieldText(zval[i][j][znumber]);
        shown[3] = longFieldText(zval[i][j][1]);
        found = true;
    });
    // For a point outside block 1 or the arrays, the fields keep their earlier text.
    if (!found) return;
    TextCtrl1->SetValue(shown[0]);
    TextCtrl2->SetValue(shown[1]);
    TextCtrl3->SetValue(shown[2]);
    TextCtrl4->SetValue(shown[3]);
}

void coordinateBox::OnOK(wxCommandEvent&) {
    // value follows the field order: x, y, water level, bed. The pointMoveRefusal call below
    // passes the bed, value[3], ahead of the water level, value[2].
    double value[4] = {0, 0, 0, 0}, ci = 0, cj = 0;
    wxTextCtrl* fields[4] = {TextCtrl1, TextCtrl2, TextCtrl3, TextCtrl4};
    if (!readNumberField(TextCtrl5->GetValue(), ci) || !readNumberField(TextCtrl6->GetValue(), cj) ||
        std::fabs(ci) > 1e9 || std::fabs(cj) > 1e9) {
        setStatusText(" cross-section and lateral line must be numbers: nothing was changed ");
        return;
    }
    for (int k = 0; k < 4; ++k)
        if (!readNumberField(fields[k]->GetValue(), value[k])) {
            setStatusText(" The coordinates and levels must be numbers: nothing was changed ");
            return;
        }
    const int i = static_cast<int>(ci), j = static_cast<int>(cj);
    // Set where the point is turned down with a message inside the command; the window then stays
    // open with the entries for correction.
    bool refused = false;
    const CommandOutcome outcome = runEngineCommand("Coordinates", [&] {
        if (i < 1 || j < 1) return;
        // Wider than the range of OnGet: a point outside block 1 can be set too, as long as the
        // arrays hold it. This must precede pointMoveRefusal and the writes, which use the
        // indices.
        if (i > G1 + 1 || j > G1_2 + 1 || !pointHeld(i, j)) {
            setStatusTextF(" Point (%d,%d) lies outside the grid arrays: nothing was changed ", i, j);
            refused = true;
            return;
        }
        // Checked as the grid files are: a point beyond any grid, or one
        // that folds a cell (x typed 1000 for 100), stopped the water flow
        // that followed on a cell of no volume.
        const std::string refusal = pointMoveRefusal(i, j, value[0], value[1], value[3], value[2]);
        if (!refusal.empty()) {
            setStatusTextF(" %s: nothing was changed ", refusal.c_str());
            refused = true;
            return;
        }
        // Reached after all checks have passed, so a refused entry leaves no half-moved point
        // behind.
        xval[i][j] = value[0];
        yval[i][j] = value[1];
        zval[i][j][znumber] = value[2];
        zval[i][j][1] = value[3];
        if (NoBlocks < 1) return;
        // A boundary point of block 1 becomes a fixpoint, once.
        const GridBlock& b = Blocks[1];
        // The boundary point lines are ifirst - 1 and ilast, and likewise for j: with ifirst = 2
        // and ilast = 10, i = 1 and i = 10 count.
        const bool onBoundary = i == b.ifirst - 1 || i == b.ilast || j == b.jfirst - 1 || j == b.jlast;
        // The list starts at index 1, so NoFixpoints is also the index of its newest entry, the
        // one compared here.
        const bool sameAsLast = NoFixpoints > 0 && W6[NoFixpoints] == i && W6_2[NoFixpoints] == j;
        if (!onBoundary || sameAsLast) return;
        // The highest index written is FixpointCapacity itself. When the list is full the new
        // coordinates are already stored and stay so; just the fixpoint entry is left out.
        if (NoFixpoints >= FixpointCapacity) {
            setStatusText(" Fixpoint list full: the point was not added ");
            return;
        }
        ++NoFixpoints;
        W6[NoFixpoints] = i;
        W6_2[NoFixpoints] = j;
    });
    if (outcome == CommandOutcome::Busy || refused) return;
    Close();
    // wxWidgets deletes a closed frame later, in idle time, so this still runs after Close. The
    // redraw is skipped when no grid editor is open.
    if (GridEditorFrame* editor = openGridEditorFrame()) editor->Draw();
}

void coordinateBox::OnCancel(wxCommandEvent&) { Close(); }
