#pragma once
// "Give coordinates in meters": the plan position, water level and bed level
// of one grid point. Get shows a point of block 1; OK sets the point and,
// when it lies on the boundary of block 1, makes it a fixpoint so that the
// edge interpolation keeps it.
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class coordinateBox : public wxFrame {
public:
    coordinateBox(wxWindow* parent, wxWindowID id = -1);
    ~coordinateBox() override;

    wxStaticText* StaticText1;
    wxStaticText* StaticText2;
    wxStaticText* StaticText3;
    wxStaticText* StaticText4;
    wxStaticText* StaticText5;
    wxStaticText* StaticText6;
    wxTextCtrl* TextCtrl1;  // x-coordinate
    wxTextCtrl* TextCtrl2;  // y-coordinate
    wxTextCtrl* TextCtrl3;  // z_waterlevel
    wxTextCtrl* TextCtrl4;  // z_bed
    wxTextCtrl* TextCtrl5;  // cross-section
    wxTextCtrl* TextCtrl6;  // lateral line
    wxButton* Button1;      // Get
    wxButton* Button2;      // OK
    wxButton* Button3;      // Cancel

    static const long ID_TEXTCTRL1;
    static const long ID_TEXTCTRL2;
    static const long ID_TEXTCTRL3;
    static const long ID_TEXTCTRL4;
    static const long ID_TEXTCTRL5;
    static const long ID_TEXTCTRL6;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_STATICTEXT3;
    static const long ID_STATICTEXT4;
    static const long ID_STATICTEXT5;
    static const long ID_STATICTEXT6;
    static const long ID_BUTTON1;
    static const long ID_BUTTON2;
    static const long ID_BUTTON3;

private:
    void OnGet(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};
