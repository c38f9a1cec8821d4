#pragma once
// The contour range and the window that sets it.
//
// Every plot window that draws contours or shades keeps its own range and
// range mode (PlotFrame::rangeMode: 0 automatic, 1 the user's range), so that
// a window's legend always belongs to the quantity it draws. The engine's
// pair `ContourMin`..`ContourMax` holds the range of the window being drawn,
// and after a drawing the range that window last used.
//
// The dialog, `contourBox`, is an ordinary window (not modal) with the two
// ends of the range and three buttons, and answers the window whose
// Scale/Values opened it: "Interpolate" takes the typed range as that
// window's range and redraws it; "Automatic" gives it automatic ranges and
// redraws it; "Cancel" puts it back to automatic without drawing. A window
// that has quit meanwhile is left alone.
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

class PlotFrame;

extern double ContourMax;
extern double ContourMin;

class contourBox : public wxFrame {
public:
    // The fields show the range of `window` (of the pair when no window is
    // given).
    contourBox(wxWindow* parent, wxWindowID id = -1, PlotFrame* window = nullptr);
    ~contourBox() override;

    wxStaticText* StaticText1;
    wxStaticText* StaticText2;
    wxButton* Button1;
    wxButton* Button2;
    wxButton* Button3;
    wxTextCtrl* TextCtrl2;
    wxTextCtrl* TextCtrl1;

    static const long ID_TEXTCTRL1;
    static const long ID_TEXTCTRL2;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_BUTTON1;
    static const long ID_BUTTON2;
    static const long ID_BUTTON3;

private:
    void OnAutomatic(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnInterpolate(wxCommandEvent& event);

    wxWeakRef<wxFrame> window_;  // the window the answer is for
    PlotFrame* window() const;

    wxDECLARE_EVENT_TABLE();
};

// A number as the dialog shows it: C "%g" (at most six significant digits).
wxString contourFieldText(double value);
// Reads the longest leading number of `text` into `value` (trailing
// characters are ignored); a text that does not start with a number, or a
// number beyond the range of a double, leaves `value` as it was and gives
// false. The editors' entry windows read their fields the same way.
bool readContourField(const wxString& text, double& value);
