#pragma once
// "Give grid size (2D)": the size and water level of a new block, appended to
// the block table by OK. With geodata the block covers their bounding box at
// once; without, its corners are placed with the mouse.
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

extern int NewBlockCrossSections;
extern int NewBlockPointsInCs;

class gridBox : public wxFrame {
public:
    gridBox(wxWindow* parent, wxWindowID id = -1);
    ~gridBox() override;

    wxStaticText* StaticText1;
    wxStaticText* StaticText2;
    wxStaticText* StaticText3;
    wxStaticText* StaticText4;
    wxTextCtrl* TextCtrl1;
    wxTextCtrl* TextCtrl2;
    wxTextCtrl* TextCtrl3;
    wxButton* Button1;
    wxButton* Button2;

    static const long ID_TEXTCTRL1;
    static const long ID_TEXTCTRL2;
    static const long ID_TEXTCTRL3;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_STATICTEXT3;
    static const long ID_STATICTEXT4;
    static const long ID_BUTTON1;
    static const long ID_BUTTON2;

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};
