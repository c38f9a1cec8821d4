/*
 * Edits the discharge, direction, zero gradient setting and top level of the current discharge
 * group. The constructor copies the group into the controls; OnOK parses and checks the discharge,
 * then stores all four settings in one engine command and calls dischargeGroupEdited. Group data
 * are accessed inside runEngineCommand, with locals carrying values to and from the controls.
 * CurrentDischargeGroup is shared with the rest of the program and is read afresh by OnOK.
 */
#include "gui/editors/discharge_box.h"

#include <algorithm>
#include <vector>

#include "engine/setup/control_value_check.h"
#include "engine/state/contact.h"
#include "engine/state/discharge_groups.h"
#include "gui/editors/discharge_editor_frame.h"
#include "gui/editors/entry_fields.h"
#include "gui/main/engine_commands.h"

// Must stay above the event table, which copies the button ids during static initialisation in
// order of definition.
const long dischargeBox::ID_STATICTEXT1 = wxNewId();
const long dischargeBox::ID_STATICTEXT2 = wxNewId();
const long dischargeBox::ID_STATICTEXT3 = wxNewId();
const long dischargeBox::ID_TEXTCTRL1 = wxNewId();
const long dischargeBox::ID_CHECKBOX1 = wxNewId();
const long dischargeBox::ID_CHECKBOX2 = wxNewId();
const long dischargeBox::ID_CHECKBOX3 = wxNewId();
const long dischargeBox::ID_BUTTON1 = wxNewId();
const long dischargeBox::ID_BUTTON2 = wxNewId();

// clang-format off
wxBEGIN_EVENT_TABLE(dischargeBox, wxFrame)
    EVT_BUTTON(dischargeBox::ID_BUTTON1, dischargeBox::OnOK)
    EVT_BUTTON(dischargeBox::ID_BUTTON2, dischargeBox::OnCancel)
wxEND_EVENT_TABLE()
// clang-format on

dischargeBox::dischargeBox(wxWindow* parent, wxWindowID id)
    : wxFrame(parent, id, "Give data for discharge group", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "Give discharge data") {
    // These defaults remain when there is no valid current group: the window then opens with
    // discharge 0 and all boxes clear.
    double discharge = 0;
    int type = 0, zeroGradient = 0, topLevel = 0;
    runEngineCommand("Set Discharge Values", [&] {
        const int g = CurrentDischargeGroup;
        // Slot 0 is not a group here, and the count includes it: with DischargeGroupCount = 4 the
        // valid groups are 1 to 3.
        if (g < 1 || g >= DischargeGroupCount) return;
        const DischargeGroup& group = DischargeGroups[g];
        discharge = group.discharge;
        type = group.type;
        zeroGradient = group.zeroGradient;
        topLevel = group.topLevel;
    });
    SetClientSize(wxSize(307, 267));
    StaticText1 = new wxStaticText(this, ID_STATICTEXT1, _("Discharge (m3/s)"), wxPoint(72, 42), wxDefaultSize, 0,
                                   "ID_STATICTEXT1");
    StaticText2 =
        new wxStaticText(this, ID_STATICTEXT2, _("Inflow"), wxPoint(72, 82), wxDefaultSize, 0, "ID_STATICTEXT2");
    StaticText3 = new wxStaticText(this, ID_STATICTEXT3, _("Zero gradient"), wxPoint(72, 130), wxDefaultSize, 0,
                                   "ID_STATICTEXT3");
    StaticText4 = new wxStaticText(this, ID_STATICTEXT3, _("Only bed cell"), wxPoint(72, 170), wxDefaultSize, 0,
                                   "ID_STATICTEXT3");
    // The group stores a thousand times the value shown: 25000 appears as 25. OnOK multiplies by
    // 1000 again, so the two factors must change together.
    TextCtrl1 = new wxTextCtrl(this, ID_TEXTCTRL1, numberFieldText(discharge * 0.001), wxPoint(168, 42),
                               wxDefaultSize, 0, wxDefaultValidator, "ID_TEXTCTRL1");
    CheckBox1 = new wxCheckBox(this, ID_CHECKBOX1, " ", wxPoint(168, 82), wxDefaultSize, 0, wxDefaultValidator, " ");
    CheckBox2 = new wxCheckBox(this, ID_CHECKBOX2, " ", wxPoint(168, 130), wxDefaultSize, 0, wxDefaultValidator, " ");
    CheckBox3 = new wxCheckBox(this, ID_CHECKBOX3, " ", wxPoint(168, 170), wxDefaultSize, 0, wxDefaultValidator, " ");
    CheckBox1->SetValue(type == 1);
    CheckBox2->SetValue(zeroGradient == 1);
    // A top level of 2 ticks the box; any other value leaves it clear.
    CheckBox3->SetValue(topLevel == 2);
    Button1 =
        new wxButton(this, ID_BUTTON1, _("OK"), wxPoint(40, 208), wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON1");
    Button2 = new wxButton(this, ID_BUTTON2, _("Cancel"), wxPoint(184, 208), wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON2");
    fitEntryWindow(this, 307, 267);
}

// Closing happens through the buttons or the close box.
dischargeBox::~dischargeBox() = default;

void dischargeBox::OnOK(wxCommandEvent&) {
    // The group current now, not the one the window was opened for.
    const int g = CurrentDischargeGroup;
    // Checked before g is used as an index, since the current group may have changed while the
    // window was open.
    if (g < 1 || g >= DischargeGroupCount) return;
    double value = 0;
    // A text that is no number changes nothing; the window stays for a
    // corrected one.
    if (!readNumberField(TextCtrl1->GetValue(), value)) {
        setStatusTextF(" The discharge of group %d is not a number: it was left unchanged ", g);
        return;
    }
    // The checks of F 237, which gives the same discharge in "control": a
    // value the batch program refuses is refused here with its words. The
    // value a group already holds stays allowed (a group that no F 237 gave
    // holds 0), so that its other settings can be changed.
    double held = 0;
    // Read in m3/s times 1000, the stored scale, to match the comparison below.
    runEngineCommand("Set Discharge Values", [&] { held = DischargeGroups[g].discharge; });
    // The comparison is exact. With 25000 held, typing 25 gives 25000 and skips f237Refusal, while
    // 26 gives 26000 and is checked. f237Refusal gets the value in m3/s, and an empty string from
    // it means accepted.
    const std::string refused = 1000.0 * value == held ? std::string() : f237Refusal(g, value);
    if (!refused.empty()) {
        setStatusTextF(" %s (%g m3/s): the discharge of group %d was left unchanged ", refused.c_str(), value, g);
        return;
    }
    // The controls are read into locals first, so the command below works on plain values.
    const int type = CheckBox1->GetValue() ? 1 : 0;
    const int zeroGradient = CheckBox2->GetValue() ? 1 : 0;
    // A clear box stores 200 whatever was there before, so a group with top level 5 gets 200 once
    // OK goes through.
    const int topLevel = CheckBox3->GetValue() ? 2 : 200;
    const CommandOutcome outcome = runEngineCommand("Set Discharge Values", [&] {
        DischargeGroup& group = DischargeGroups[g];
        // All four fields are set before dischargeGroupEdited is called, so that it finds the new
        // type in the group.
        group.discharge = 1000.0 * value;
        group.type = type;
        group.zeroGradient = zeroGradient;
        group.topLevel = topLevel;
        // The type decides the cells' marks.
        dischargeGroupEdited(g, {});
    });
    // On Busy the window stays open with its entries, so OK can be pressed again.
    if (outcome == CommandOutcome::Busy) return;
    Close();
}

// Edits stay in the controls until OK, so closing needs no undo.
void dischargeBox::OnCancel(wxCommandEvent&) { Close(); }
