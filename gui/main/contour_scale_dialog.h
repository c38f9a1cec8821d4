#pragma once
// The contour range and the window that sets it.
//
// One range, `ContourMin`..`ContourMax`, is shared by every plot window. Each
// window kind has a range mode: 0, automatic (every drawing finds the range of
// its values and writes it into the pair); −1, the dialog was opened from a
// window of that kind and not yet answered; 1, the user's range (drawings take
// the pair as it is). The drawings test only for 0. The cross-section windows
// keep a mode of their own in each window, which this dialog leaves alone.
//
// The dialog, `contourBox`, is an ordinary window (not modal) with the two
// ends of the range and three buttons: "Interpolate" takes the typed range
// and gives every kind whose dialog is open the user's range; "Automatic"
// gives those kinds automatic ranges; "Cancel" puts every kind back to
// automatic. Interpolate and Automatic redraw the window in slot 0 of each
// kind they change (the lowest slot that holds a window, when slot 0 is
// empty).
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

extern double ContourMax;
extern double ContourMin;
extern int ContourMapScaleMode;
extern int ContourVectorScaleMode;
extern int LongScaleMode;

class contourBox : public wxFrame {
public:
    contourBox(wxWindow* parent, wxWindowID id = -1);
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

    wxDECLARE_EVENT_TABLE();
};

// A number as the dialog shows it: C "%g" (at most six significant digits).
wxString contourFieldText(double value);
// Reads the longest leading number of `text` into `value` (trailing
// characters are ignored); a text that does not start with a number, or a
// number beyond the range of a double, leaves `value` as it was.
void readContourField(const wxString& text, double& value);
