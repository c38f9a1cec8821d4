#pragma once
// "Give data for discharge group": the discharge (m3/s) and the options of
// the discharge editor's current group. OK writes them into the group current
// at the moment of the click; Cancel writes nothing.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class dischargeBox : public wxFrame {
public:
    dischargeBox(wxWindow* parent, wxWindowID id = -1);
    ~dischargeBox() override;

    wxStaticText* StaticText2;
    wxButton* Button1;
    wxStaticText* StaticText1;
    wxStaticText* StaticText3;
    wxStaticText* StaticText4;
    wxButton* Button2;
    wxTextCtrl* TextCtrl1;
    wxCheckBox* CheckBox1;
    wxCheckBox* CheckBox2;
    wxCheckBox* CheckBox3;

    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL1;
    static const long ID_CHECKBOX1;
    static const long ID_CHECKBOX2;
    static const long ID_CHECKBOX3;
    static const long ID_BUTTON1;
    static const long ID_BUTTON2;

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};
