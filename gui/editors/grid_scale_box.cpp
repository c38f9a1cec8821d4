/*
 * Lets the user type the top and bottom of a colour range and hands them to the grid editor
 * through shared globals. The fields open with the current ColourLevelMax and ColourLevelMin. OK
 * checks both entries before it stores either, sets UserColourRange, redraws the editor if one is
 * open and closes the window. Cancel only clears UserColourRange and closes, leaving the stored
 * levels as they are.
 */
#include "gui/editors/grid_scale_box.h"

#include <cmath>

#include "engine/state/contact.h"
#include "gui/editors/entry_fields.h"
#include "gui/editors/grid_editor_frame.h"

// The ids are defined ahead of the event table because its entries copy the button ids when they
// are built, and statics of one source file are initialised in order.
const long gridScaleBox::ID_TEXTCTRL1 = wxNewId();
const long gridScaleBox::ID_TEXTCTRL2 = wxNewId();
const long gridScaleBox::ID_STATICTEXT1 = wxNewId();
const long gridScaleBox::ID_STATICTEXT2 = wxNewId();
const long gridScaleBox::ID_STATICTEXT3 = wxNewId();
const long gridScaleBox::ID_BUTTON1 = wxNewId();
const long gridScaleBox::ID_BUTTON2 = wxNewId();

// clang-format off
wxBEGIN_EVENT_TABLE(gridScaleBox, wxFrame)
    EVT_BUTTON(gridScaleBox::ID_BUTTON1, gridScaleBox::OnOK)
    EVT_BUTTON(gridScaleBox::ID_BUTTON2, gridScaleBox::OnCancel)
wxEND_EVENT_TABLE()
// clang-format on

gridScaleBox::gridScaleBox(wxWindow* parent, wxWindowID id)
    : wxFrame(parent, id, "Give grid size (2D)", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "Give max and min levels") {
    SetClientSize(wxSize(307, 267));
    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, numberFieldText(ColourLevelMax), wxPoint(168, 72), wxDefaultSize,
                               0, wxDefaultValidator, "ID_TEXTCTRL1");
    TextCtrl2 = new wxTextCtrl(this, ID_TEXTCTRL2, numberFieldText(ColourLevelMin), wxPoint(168, 112), wxDefaultSize,
                               0, wxDefaultValidator, "ID_TEXTCTRL2");
    StaticText1 =
        new wxStaticText(this, ID_STATICTEXT1, "Max level", wxPoint(55, 72), wxDefaultSize, 0, "ID_STATICTEXT1");
    StaticText2 =
        new wxStaticText(this, ID_STATICTEXT2, "Min level", wxPoint(55, 112), wxDefaultSize, 0, "ID_STATICTEXT2");
    StaticText3 = new wxStaticText(this, ID_STATICTEXT3, "Give max and min levels for scaling", wxPoint(46, 32),
                                   wxSize(120, 13), 0, "ID_STATICTEXT3");
    // The heading grows to its best size when the font needs more than 120 by 13 pixels, and never
    // gets smaller than that.
    wxSize headingSize = StaticText3->GetBestSize();
    headingSize.IncTo(wxSize(120, 13));
    StaticText3->SetSize(headingSize);
    Button1 =
        new wxButton(this, ID_BUTTON1, "OK", wxPoint(40, 208), wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON1");
    Button2 = new wxButton(this, ID_BUTTON2, "Cancel", wxPoint(184, 208), wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON2");
    fitEntryWindow(this, 307, 267);
}

gridScaleBox::~gridScaleBox() = default;

void gridScaleBox::OnOK(wxCommandEvent&) {
    double top = 0, bottom = 0;
    // Both entries go into locals first, so one bad field leaves both stored levels unchanged and
    // the window open for another try.
    if (!readNumberField(TextCtrl1->GetValue(), top) || !readNumberField(TextCtrl2->GetValue(), bottom)) {
        setStatusText(" Max level and Min level must be numbers: the colour range was not changed ");
        return;
    }
    // A range the wrong way round would colour the points upside down.
    if (bottom > top) {
        // Equal levels pass this test; only a minimum strictly above the maximum is refused.
        setStatusTextF(" Min level %g is above Max level %g: the colour range was not changed ", bottom, top);
        return;
    }
    // Whole metres, truncated toward zero.
    ColourLevelMax = std::trunc(top);
    // Truncation cannot reverse the order checked above: 12.9 and -3.7 become 12 and -3.
    ColourLevelMin = std::trunc(bottom);
    UserColourRange = 1;
    // The levels are stored even when no editor is open; then there is just nothing to redraw.
    if (GridEditorFrame* editor = openGridEditorFrame()) editor->Draw();
    Close();
}

void gridScaleBox::OnCancel(wxCommandEvent&) {
    UserColourRange = 0;
    Close();
}
