#include "gui/main/contour_scale_dialog.h"

#include <cstdio>

#include "engine/platform/c_locale.h"
#include "gui/main/plot_frame.h"
#include "gui/main/window_registry.h"

double ContourMax = 0.0;
double ContourMin = 0.0;
int ContourMapScaleMode = 0;
int ContourVectorScaleMode = 0;
int LongScaleMode = 0;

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
    const CLocaleScope numbers;
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return wxString::FromUTF8(text);
}

void readContourField(const wxString& text, double& value) {
    // The number is taken even when text follows it; a text without a
    // leading number leaves the value alone.
    double read = value;
    (void)text.ToCDouble(&read);
    value = read;
}

contourBox::contourBox(wxWindow* parent, wxWindowID id)
    : wxFrame(parent, id, "Give contours in meters", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "Give contours") {
    SetClientSize(wxSize(307, 267));
    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, contourFieldText(ContourMax), wxPoint(168, 72), wxDefaultSize, 0,
                               wxDefaultValidator, "ID_TEXTCTRL1");
    TextCtrl2 = new wxTextCtrl(this, ID_TEXTCTRL2, contourFieldText(ContourMin), wxPoint(168, 112), wxDefaultSize,
                               0, wxDefaultValidator, "ID_TEXTCTRL2");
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

namespace {

// Redraws the window in slot 0 of a kind; when slot 0 holds none, the window
// in the lowest slot that holds one. A kind without windows is left alone.
void redrawFirstWindow(const WindowSlot (&slots)[PlotWindowSlots]) {
    for (const WindowSlot& slot : slots)
        if (PlotFrame* frame = plotWindowIn(slot)) {
            frame->Draw();
            return;
        }
}

}  // namespace

void contourBox::OnInterpolate(wxCommandEvent&) {
    readContourField(TextCtrl1->GetValue(), ContourMax);
    readContourField(TextCtrl2->GetValue(), ContourMin);
    if (ContourMapScaleMode == -1) {
        redrawFirstWindow(ContourMapFrames);
        ContourMapScaleMode = 1;
    }
    if (LongScaleMode == -1) {
        redrawFirstWindow(LongFrames);
        LongScaleMode = 1;
    }
    if (ContourVectorScaleMode == -1) {
        redrawFirstWindow(ContourVectorFrames);
        ContourVectorScaleMode = 1;
    }
    Close();
}

void contourBox::OnAutomatic(wxCommandEvent&) {
    if (ContourMapScaleMode == -1) {
        ContourMapScaleMode = 0;
        redrawFirstWindow(ContourMapFrames);
    }
    if (LongScaleMode == -1) {
        LongScaleMode = 0;
        redrawFirstWindow(LongFrames);
    }
    if (ContourVectorScaleMode == -1) {
        ContourVectorScaleMode = 0;
        redrawFirstWindow(ContourVectorFrames);
    }
    Close();
}

void contourBox::OnCancel(wxCommandEvent&) {
    ContourMapScaleMode = 0;
    LongScaleMode = 0;
    ContourVectorScaleMode = 0;
    Close();
}
