/*
 * Shows one level field and, on OK, hands its value to the grid editor through shared state. The
 * text must pass the number test and then the bound test before anything is written, so a refused
 * entry changes nothing and leaves the window open for another try. Cancel closes without writing.
 */
#include "gui/editors/geodata_box.h"

#include <cmath>

#include "engine/grid/grid_point_bounds.h"
#include "engine/state/contact.h"
#include "gui/editors/entry_fields.h"
#include "gui/editors/grid_editor_frame.h"

const long geodataBox::ID_TEXTCTRL1 = wxNewId();
const long geodataBox::ID_STATICTEXT1 = wxNewId();
const long geodataBox::ID_BUTTON1 = wxNewId();
const long geodataBox::ID_BUTTON2 = wxNewId();

// clang-format off
wxBEGIN_EVENT_TABLE(geodataBox, wxFrame)
    EVT_BUTTON(geodataBox::ID_BUTTON1, geodataBox::OnOK)
    EVT_BUTTON(geodataBox::ID_BUTTON2, geodataBox::OnCancel)
wxEND_EVENT_TABLE()
// clang-format on

geodataBox::geodataBox(wxWindow* parent, wxWindowID id)
    : wxFrame(parent, id, "Give level in meters", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "Give geodatas") {
    SetClientSize(wxSize(307, 267));
    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, numberFieldText(NewGeodataLevel), wxPoint(168, 72),
                               wxDefaultSize, 0, wxDefaultValidator, "ID_TEXTCTRL1");
    StaticText1 =
        new wxStaticText(this, ID_STATICTEXT1, "vertical level", wxPoint(72, 72), wxDefaultSize, 0, "ID_STATICTEXT1");
    Button1 =
        new wxButton(this, ID_BUTTON1, "OK", wxPoint(40, 208), wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON1");
    Button2 = new wxButton(this, ID_BUTTON2, "Cancel", wxPoint(184, 208), wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON2");
    // Runs last, since it measures the controls created above.
    fitEntryWindow(this, 307, 267);
}

geodataBox::~geodataBox() = default;

void geodataBox::OnOK(wxCommandEvent&) {
    double level = 0;
    // An empty field fails here too, because no number can be read from it.
    if (!readNumberField(TextCtrl1->GetValue(), level)) {
        setStatusText(" vertical level is not a number: nothing was changed ");
        return;
    }
    // The bound the grid files and the point entries hold a level to.
    if (std::fabs(level) > MaxLevel) {
        setStatusTextF(" vertical level %g is beyond any grid (levels up to %g m): nothing was changed ", level,
                       MaxLevel);
        return;
    }
    // The three assignments belong together: mode 1 makes the editor's picture show the geopoint
    // count, and both levels take the same checked value.
    NewGeodataLevel = level;
    GeodataEditMode = 1;
    NewWaterLevel = NewGeodataLevel;
    Close();
}

void geodataBox::OnCancel(wxCommandEvent&) { Close(); }
