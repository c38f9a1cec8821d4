/*
 * Lets the user replace the contour range of one plot window and keeps the pair used when there is
 * no such window. The constructor fills the two fields, and each button handler looks the plot
 * window up again, since the dialog does not block and that window may have gone. Typed text
 * passes through local copies and is stored only once both ends are accepted. Each handler closes
 * the dialog when done, except after rejected input.
 */
#include "gui/main/contour_scale_dialog.h"

#include <cstdio>

#include "engine/platform/c_locale.h"
#include "engine/state/contact.h"
#include "gui/editors/entry_fields.h"
#include "gui/main/plot_frame.h"
#include "gui/main/window_registry.h"

// Both ends start at zero, so a dialog opened without a plot window before any range is set shows
// 0 and 0.
double ContourMax = 0.0;
double ContourMin = 0.0;

// The event table copies these ids when it is initialised, and objects in one source file are
// initialised in order, so the definitions must stay above the table.
const long contourBox::ID_TEXTCTRL1 = wxNewId();
const long contourBox::ID_TEXTCTRL2 = wxNewId();
const long contourBox::ID_STATICTEXT1 = wxNewId();
const long contourBox::ID_STATICTEXT2 = wxNewId();
const long contourBox::ID_BUTTON1 = wxNewId();
const long contourBox::ID_BUTTON2 = wxNewId();
const long contourBox::ID_BUTTON3 = wxNewId();

// clang-format off
wxBEGIN_EVENT_TABLE(contourBox, wxFrame)
    EVT_BUTTON(contourBox::ID_BUTTON1, contourBox::OnAutomatic)
    EVT_BUTTON(contourBox::ID_BUTTON2, contourBox::OnCancel)
    EVT_BUTTON(contourBox::ID_BUTTON3, contourBox::OnInterpolate)
wxEND_EVENT_TABLE()
// clang-format on

wxString contourFieldText(double value) {
    // Keeps the decimal sign a point whatever the user's locale, matching how the field is read
    // back; 12.3456789 gives "12.3457".
    const CLocaleScope numbers;
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return wxString::FromUTF8(text);
}

bool readContourField(const wxString& text, double& value) { return readNumberField(text, value); }

contourBox::contourBox(wxWindow* parent, wxWindowID id, PlotFrame* window)
    : wxFrame(parent, id, "Give contours in meters", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "Give contours"),
      window_(window) {
    SetClientSize(wxSize(307, 267));
    const double max = window ? window->rangeMax : ContourMax;
    const double min = window ? window->rangeMin : ContourMin;
    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, contourFieldText(max), wxPoint(168, 72), wxDefaultSize, 0,
                               wxDefaultValidator, "ID_TEXTCTRL1");
    TextCtrl2 = new wxTextCtrl(this, ID_TEXTCTRL2, contourFieldText(min), wxPoint(168, 112), wxDefaultSize, 0,
                               wxDefaultValidator, "ID_TEXTCTRL2");
    StaticText1 = new wxStaticText(this, ID_STATICTEXT1, "max. contour", wxPoint(72, 72), wxDefaultSize, 0,
                                   "ID_STATICTEXT1");
    StaticText2 = new wxStaticText(this, ID_STATICTEXT2, "min. contour", wxPoint(72, 112), wxDefaultSize, 0,
                                   "ID_STATICTEXT2");
    Button1 = new wxButton(this, ID_BUTTON1, "Automatic", wxPoint(40, 208), wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON1");
    Button2 = new wxButton(this, ID_BUTTON2, "Cancel", wxPoint(185, 208), wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON2");
    Button3 = new wxButton(this, ID_BUTTON3, "Interpolate", wxPoint(120, 160), wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON3");
}

contourBox::~contourBox() = default;

// Gives null once the plot window is gone or if it is not a PlotFrame, so callers must test the
// result.
PlotFrame* contourBox::window() const { return dynamic_cast<PlotFrame*>(liveWindow(window_)); }

void contourBox::OnInterpolate(wxCommandEvent&) {
    PlotFrame* frame = window();
    double max = frame ? frame->rangeMax : ContourMax;
    double min = frame ? frame->rangeMin : ContourMin;
    // The fields are read as the editors read theirs (a leading number, in
    // the C locale). A field without a number, or a range whose minimum
    // lies above its maximum (it would draw the colours the wrong way round),
    // changes nothing: the window stays for a corrected range.
    if (!readContourField(TextCtrl1->GetValue(), max)) {
        setStatusText(" max. contour is not a number: the contour range was not changed ");
        return;
    }
    if (!readContourField(TextCtrl2->GetValue(), min)) {
        setStatusText(" min. contour is not a number: the contour range was not changed ");
        return;
    }
    // Equal ends pass; max 5 with min 7 stops here, before either value has been stored.
    if (min > max) {
        setStatusTextF(" min. contour %g is above max. contour %g: the contour range was not changed ", min, max);
        return;
    }
    // The pair is updated even when the plot window is gone; only the redraw is then skipped.
    ContourMax = max;
    ContourMin = min;
    if (frame) {
        // Mode and both ends are set before Draw so that the redraw already uses them.
        frame->rangeMode = 1;
        frame->rangeMax = max;
        frame->rangeMin = min;
        frame->Draw();
    }
    Close();
}

void contourBox::OnAutomatic(wxCommandEvent&) {
    if (PlotFrame* frame = window()) {
        // The window's stored ends are not touched here, only the mode.
        frame->rangeMode = 0;
        frame->Draw();
    }
    Close();
}

void contourBox::OnCancel(wxCommandEvent&) {
    // With no redraw, the picture on screen stays until the window next draws.
    if (PlotFrame* frame = window()) frame->rangeMode = 0;
    Close();
}
