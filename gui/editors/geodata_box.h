#pragma once
// "Give level in meters": the level of the geodata points added with the
// mouse, which is also the new water level of the next "3D grid". OK turns
// the editor's geodata mouse mode on.
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class geodataBox : public wxFrame {
public:
    geodataBox(wxWindow* parent, wxWindowID id = -1);
    ~geodataBox() override;

    wxStaticText* StaticText1;
    wxTextCtrl* TextCtrl1;
    wxButton* Button1;
    wxButton* Button2;

    static const long ID_TEXTCTRL1;
    static const long ID_STATICTEXT1;
    static const long ID_BUTTON1;
    static const long ID_BUTTON2;

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};
