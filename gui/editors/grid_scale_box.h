#pragma once
// "Give max and min levels": the level range of the geodata colours, in whole
// metres. OK makes it the user's range; Cancel returns to the automatic range.
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class gridScaleBox : public wxFrame {
public:
    gridScaleBox(wxWindow* parent, wxWindowID id = -1);
    ~gridScaleBox() override;

    wxStaticText* StaticText1;
    wxStaticText* StaticText2;
    wxStaticText* StaticText3;
    wxTextCtrl* TextCtrl1;
    wxTextCtrl* TextCtrl2;
    wxButton* Button1;
    wxButton* Button2;

    static const long ID_TEXTCTRL1;
    static const long ID_TEXTCTRL2;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_STATICTEXT3;
    static const long ID_BUTTON1;
    static const long ID_BUTTON2;

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};
