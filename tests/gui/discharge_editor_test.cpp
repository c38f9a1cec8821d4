// The discharge editor: its picture of the channel example's groups, marking
// boundary columns with the mouse (one column per press, the modes, full
// groups), "Remove all in group", the values window, and the marked groups
// through the grid file and a water flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include "engine/setup/case_files.h"
#include "engine/setup/run/engine_start.h"
#include "engine/grid/metric.h"
#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/engine_lock.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "gui/editors/discharge_box.h"
#include "gui/editors/discharge_editor_frame.h"
#include "gui/main/floxa_frame.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/case_dir.h"

namespace {

constexpr Rgb Blue{0, 0, 255};
constexpr Rgb Green{0, 255, 0};
constexpr Rgb Red{255, 0, 0};

bool colourNear(const Picture& p, int x, int y, const Rgb& colour, int r = 1) {
    for (int yy = std::max(y - r, 0); yy <= std::min(y + r, p.height - 1); ++yy)
        for (int xx = std::max(x - r, 0); xx <= std::min(x + r, p.width - 1); ++xx)
            if (p.at(xx, yy) == colour) return true;
    return false;
}

bool hasText(const DischargeEditorFrame* e, const std::string& text) {
    const auto& texts = e->lastTexts();
    return std::any_of(texts.begin(), texts.end(), [&](const DischargeEditorText& t) { return t.text == text; });
}

int pixelX(const DischargeEditorFrame* e, double x) {
    return static_cast<int>(std::trunc(e->pixelsPerMetre * (x - e->worldXMin) + e->offsetX));
}
int pixelY(const DischargeEditorFrame* e, double y) {
    return static_cast<int>(std::trunc(e->windowHeight - e->offsetY - e->pixelsPerMetre * (y - e->worldYMin)));
}

// A left press on the mid-point of the segment between grid points
// (i0, j0) and (i1, j1).
void pressOnSegment(DischargeEditorFrame* e, int i0, int j0, int i1, int j1) {
    const double x = 0.5 * (xval[i0][j0] + xval[i1][j1]), y = 0.5 * (yval[i0][j0] + yval[i1][j1]);
    // The nearest pixel: within half a pixel of the mid-point.
    const double px = e->pixelsPerMetre * (x - e->worldXMin) + e->offsetX;
    const double py = e->windowHeight - e->offsetY - e->pixelsPerMetre * (y - e->worldYMin);
    e->handleMouse({EditorMouse::LeftDown, static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))});
}

template <class Box>
Box* newestBox() {
    Box* found = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* box = dynamic_cast<Box*>(w); box && box->IsShown()) found = box;
    return found;
}

void press(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

std::multiset<int> facesOf(int g) {
    const DischargeGroup& group = DischargeGroups[g];
    return std::multiset<int>(group.surf, group.surf + group.surfno);
}

// The channel example cut to the grid; without its "F 314" line when asked.
void channelCase(const CaseDir& dir, bool automaticGroups, int iterations = 20) {
    copyChannelExample(dir, iterations);
    if (!automaticGroups)
        dir.write("control", std::regex_replace(dir.read("control"), std::regex(R"((^|\n)F 314[^\n]*)"), "$1"));
}

DischargeEditorFrame* openEditorFrom(FLOXAFrame* main) {
    chooseMenu(main, ID_VIEW_DISCHARGE_EDITOR);
    return openDischargeEditorFrame();
}

}  // namespace

class DischargeEditorOnTheChannel : public ::testing::Test {
protected:
    void start(bool automaticGroups, int iterations = 20) {
        channelCase(dir, automaticGroups, iterations);
        resetEngineState();
        ASSERT_EQ(startEngine(), 1);
        ASSERT_TRUE(waitForRunSequence()) << statusText();
        main = openMainWindow("FLOXA3 - Straight channel");
        editor = openEditorFrom(main);
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override { closeAllPlotWindows(); }
    CaseDir dir;
    FLOXAFrame* main = nullptr;
    DischargeEditorFrame* editor = nullptr;
};


// Groups 1 and 2 of the channel (made from the block edges by F 314) in blue
// and green, the red ticks and labels every tenth grid line, and "Numbers".
TEST_F(DischargeEditorOnTheChannel, DrawsTheGroupsTicksAndLabels) {
    start(true);
    EXPECT_EQ(openEditorFrom(main), editor);  // one editor at most
    EXPECT_EQ(editor->GetTitle().rfind("FLOXA 2wx Discharge Editor case ", 0), 0u);
    EXPECT_EQ(CurrentDischargeGroup, 1);
    ASSERT_EQ(DischargeGroups[1].type, 1);
    ASSERT_EQ(DischargeGroups[2].type, 0);
    ASSERT_GT(DischargeGroups[1].surfno, 0);
    ASSERT_GT(DischargeGroups[2].surfno, 0);

    // The fit: points i = 2..41, j = 2..9 span x 5..200 m, y 5..40 m.
    const double fit = std::min(600 / 195.00001, 500 / 35.00001);
    EXPECT_NEAR(editor->pixelsPerMetre, fit + 0.00001, 1e-12);
    chooseMenu(editor, ID_DE_RIGHT);
    chooseMenu(editor, ID_DE_UP);
    double s = fit + 0.00001;
    auto px = [&](double x, double offset) { return static_cast<int>(std::trunc(s * (x - 5) + offset)); };
    auto py = [&](double y, double offset) { return static_cast<int>(std::trunc(500 - offset - s * (y - 5))); };
    Picture p(editor->picture());
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(colourNear(p, px(0, 30), py(2.5 + 5 * k, 30), Blue)) << "west side, segment " << k;
    for (const char* label : {"10,1", "20,1", "30,1", "40,1"}) EXPECT_TRUE(hasText(editor, label)) << label;
    // The tick of i = 10 runs from y = 0 to y = 5 m at x = 45 m.
    EXPECT_TRUE(colourNear(p, px(45, 30), py(2.5, 30), Red));
    EXPECT_FALSE(colourNear(p, px(47.5, 30), py(2.5, 30), Red, 2)) << "no tick between grid lines";

    chooseMenu(editor, ID_DE_SHRINK);
    s = 0.8 * fit + 0.00001;
    const double offsetX = 30 - 0.2 * (30 - 300), offsetY = 30 - 0.2 * (30 - 250);
    EXPECT_DOUBLE_EQ(editor->offsetX, offsetX);
    EXPECT_DOUBLE_EQ(editor->offsetY, offsetY);
    p = Picture(editor->picture());
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(colourNear(p, px(200, offsetX), py(2.5 + 5 * k, offsetY), Green)) << "east side, segment " << k;
        EXPECT_TRUE(colourNear(p, px(0, offsetX), py(2.5 + 5 * k, offsetY), Blue)) << "west side, segment " << k;
    }

    if (const char* file = std::getenv("FLOXA3_SCREENSHOT")) {
        // The README's picture: both groups, with group 1's values window.
        chooseMenu(editor, ID_DE_SET_VALUES);
        dischargeBox* box = newestBox<dischargeBox>();
        ASSERT_NE(box, nullptr);
        box->Raise();
        pumpEvents(500ms);
        const wxSize size = box->GetClientSize();
        wxBitmap grab(size.GetWidth(), size.GetHeight(), 24);
        {
            wxClientDC from(box);
            wxMemoryDC to(grab);
            to.Blit(0, 0, size.GetWidth(), size.GetHeight(), &from, 0, 0);
        }
        const wxImage a = editor->picture().ConvertToImage(), b = grab.ConvertToImage();
        wxImage both(a.GetWidth() + b.GetWidth() + 10, std::max(a.GetHeight(), b.GetHeight()));
        both.SetRGB(wxRect(0, 0, both.GetWidth(), both.GetHeight()), 255, 255, 255);
        both.Paste(a, 0, 0);
        both.Paste(b, a.GetWidth() + 10, 0);
        EXPECT_TRUE(both.SaveFile(file, wxBITMAP_TYPE_PNG)) << file;
        box->Close();
    }

    // "Numbers" takes away the labels and nothing else.
    const std::size_t texts = editor->lastTexts().size();
    chooseMenu(editor, ID_DE_NUMBERS);
    EXPECT_EQ(editor->numbersShown, 0);
    for (const char* label : {"10,1", "20,1", "30,1", "40,1"}) EXPECT_FALSE(hasText(editor, label)) << label;
    EXPECT_TRUE(hasText(editor, "Discharge Editor"));
    const Picture without(editor->picture());
    EXPECT_TRUE(colourNear(without, px(45, offsetX), py(2.5, offsetY), Red));
    EXPECT_TRUE(colourNear(without, px(200, offsetX), py(7.5, offsetY), Green));
    EXPECT_LT(editor->lastTexts().size(), texts);

    // Quit clears the slot; a new editor starts again with group 1.
    chooseMenu(editor, ID_DE_GROUP1 + 3);
    EXPECT_EQ(CurrentDischargeGroup, 4);
    chooseMenu(editor, ID_DE_QUIT);
    EXPECT_EQ(openDischargeEditorFrame(), nullptr);
    pumpEvents(50ms);
    editor = openEditorFrom(main);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(CurrentDischargeGroup, 1);
}

// The east side marked as group 2 on the channel without F 314: the same 80
// faces as the automatic group and the list builder give, and their area is
// the outlet section.
TEST_F(DischargeEditorOnTheChannel, MarkingTheOutletSideGivesTheOutletFaces) {
    std::multiset<int> automatic;
    {
        CaseDir original;
        channelCase(original, true);
        resetEngineState();
        ASSERT_EQ(startEngine(), 1);
        ASSERT_TRUE(waitForRunSequence()) << statusText();
        automatic = facesOf(2);
        ASSERT_EQ(automatic.size(), 80u);
    }
    start(false);
    ASSERT_EQ(F314, 0);
    ASSERT_EQ(DischargeGroups[2].surfno, 0);
    ASSERT_EQ(DischargeGroups[2].xyno, 0);
    ASSERT_EQ(metric(), 0);  // the face areas

    chooseMenu(editor, ID_DE_GROUP1 + 1);
    chooseMenu(editor, ID_DE_MARK_SIDE);
    chooseMenu(editor, ID_DE_LEFT);
    chooseMenu(editor, ID_DE_LEFT);
    ASSERT_LT(1 / editor->pixelsPerMetre, 0.354);
    const GridBlock& b = Blocks[1];
    ASSERT_EQ(b.ilast, 41);
    pressOnSegment(editor, 41, 5, 41, 6);
    const DischargeGroup& g = DischargeGroups[2];
    ASSERT_EQ(g.xyno, 8);
    ASSERT_EQ(g.surfno, 80);
    EXPECT_EQ(g.columns[0], 8);
    EXPECT_TRUE(hasText(editor, "Hit point (41,9)")) << "the last column added";
    double section = 0, area = 0;
    for (int k = 0; k < 8; ++k) {
        EXPECT_DOUBLE_EQ(g.x[k], 200.0);
        EXPECT_DOUBLE_EQ(g.y[k], 2.5 + 5 * k);
        EXPECT_EQ(g.columns[k + 1], pointbed[41][k + 2]);
        const int bottom = static_cast<int>(zval[41][k + 2][0]);
        EXPECT_EQ(g.surf[10 * k], Csurfe[bottom]) << "bed cell first";
        for (int n = 0; n < 10; ++n) EXPECT_EQ(g.level[10 * k + n], n + 1);
        const double depth0 = zval[41][k + 1][znumber] - zval[41][k + 1][1];
        const double depth1 = zval[41][k + 2][znumber] - zval[41][k + 2][1];
        section += 5.0 * 0.5 * (depth0 + depth1);
    }
    for (int k = 0; k < 80; ++k) area += Farea[g.surf[k]];
    EXPECT_NEAR(area, section, 1e-9 * section);
    EXPECT_NEAR(g.area, section, 1e-9 * section);
    for (int k = 0; k < 80; ++k) EXPECT_EQ(Fflagflow[g.surf[k]], 1);
    EXPECT_EQ(facesOf(2), automatic);

    // The list builder finds the same faces from the marked points.
    const std::multiset<int> marked = facesOf(2);
    ASSERT_EQ(setDischargeAreas(2), 80);
    EXPECT_EQ(facesOf(2), marked);
}

// The marking rules on the channel without F 314 (block 1: i = 2..41,
// j = 2..9).
TEST_F(DischargeEditorOnTheChannel, MarkingRules) {
    start(false);
    ASSERT_EQ(Blocks[1].jlast, 9);
    auto counts = [](int g) {
        const DischargeGroup& group = DischargeGroups[g];
        return std::array<int, 3>{group.xyno, group.surfno, group.columns[0]};
    };
    chooseMenu(editor, ID_DE_GROUP1 + 2);  // group 3
    chooseMenu(editor, ID_DE_LEFT);
    chooseMenu(editor, ID_DE_LEFT);
    chooseMenu(editor, ID_DE_UP);  // the south bank into the picture

    // Mode 0: hits are shown on the banks only, no group changes.
    pressOnSegment(editor, 19, 1, 20, 1);
    EXPECT_EQ(counts(3), (std::array<int, 3>{0, 0, 0}));
    EXPECT_TRUE(hasText(editor, "Hit point (20,1)"));
    pressOnSegment(editor, 41, 5, 41, 6);
    EXPECT_FALSE(hasText(editor, "Hit point (41,6)"));
    EXPECT_EQ(counts(3), (std::array<int, 3>{0, 0, 0}));

    // Mode 10 on the east side at col = jlast - 3: four columns.
    chooseMenu(editor, ID_DE_MARK_10);
    pressOnSegment(editor, 41, 5, 41, 6);
    EXPECT_EQ(counts(3), (std::array<int, 3>{4, 40, 4}));
    EXPECT_DOUBLE_EQ(DischargeGroups[3].y[0], 22.5);
    EXPECT_DOUBLE_EQ(DischargeGroups[3].y[3], 37.5);

    // Mode 10 and mode 100 on a bank: the hit column alone.
    pressOnSegment(editor, 19, 1, 20, 1);
    EXPECT_EQ(counts(3), (std::array<int, 3>{5, 50, 5}));
    chooseMenu(editor, ID_DE_MARK_SIDE);
    pressOnSegment(editor, 19, 9, 20, 9);
    EXPECT_EQ(counts(3), (std::array<int, 3>{6, 60, 6}));
    EXPECT_EQ(DischargeGroups[3].surf[50], Csurfn[static_cast<int>(zval[20][9][0])]);

    // Mode 1: the east column just added is not added again; a bank column
    // is added once per press, however long the button is held.
    chooseMenu(editor, ID_DE_MARK_1);
    pressOnSegment(editor, 41, 7, 41, 8);
    EXPECT_EQ(counts(3), (std::array<int, 3>{7, 70, 7}));
    pressOnSegment(editor, 41, 7, 41, 8);
    EXPECT_EQ(counts(3), (std::array<int, 3>{7, 70, 7}));
    pressOnSegment(editor, 9, 1, 10, 1);
    pumpEvents(100ms);
    EXPECT_EQ(counts(3), (std::array<int, 3>{8, 80, 8}));

    // Its faces are drawn; "Remove all in group" takes them away at once and
    // touches nothing else.
    DischargeGroups[3].discharge = 5000;
    DischargeGroups[3].type = 1;
    editor->Draw();
    const int x10 = pixelX(editor, 42.5), y10 = pixelY(editor, 0);  // the bank column (10, 2)
    EXPECT_TRUE(colourNear(Picture(editor->picture()), x10, y10, Blue));
    const int faces3 = DischargeGroups[3].surf[79];
    EXPECT_EQ(Fflagflow[faces3], 1);
    const auto before1 = counts(1);
    chooseMenu(editor, ID_DE_REMOVE_ALL);
    EXPECT_EQ(counts(3), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(DischargeGroups[3].discharge, 5000);
    EXPECT_EQ(DischargeGroups[3].type, 1);
    EXPECT_EQ(counts(1), before1);
    EXPECT_EQ(Fflagflow[faces3], 0);
    EXPECT_FALSE(colourNear(Picture(editor->picture()), x10, y10, Blue));

    // A full group refuses a column whole.
    DischargeGroups[3].surfno = MaxGroupFaces - 5;
    DischargeGroups[3].xyno = 1;
    pressOnSegment(editor, 9, 1, 10, 1);
    EXPECT_EQ(DischargeGroups[3].surfno, MaxGroupFaces - 5);
    EXPECT_EQ(DischargeGroups[3].xyno, 1);
    EXPECT_EQ(statusText(), " Discharge group 3 is full: the column was not added ");
}

// ---- The values window ---------------------------------------------------------

TEST_F(DischargeEditorOnTheChannel, ValuesWindowRules) {
    start(false);
    auto open = [&] {
        chooseMenu(editor, ID_DE_SET_VALUES);
        return newestBox<dischargeBox>();
    };
    // A group as the control reader leaves it: no discharge, an inflow by
    // default, levels 1 to 151.
    chooseMenu(editor, ID_DE_GROUP1 + 4);
    dischargeBox* box = open();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetTitle(), "Give data for discharge group");
    EXPECT_EQ(box->GetName(), "Give discharge data");
    EXPECT_EQ(box->TextCtrl1->GetValue(), "0");
    EXPECT_EQ(box->CheckBox1->GetValue(), DischargeGroups[5].type == 1);
    EXPECT_FALSE(box->CheckBox2->GetValue());
    EXPECT_FALSE(box->CheckBox3->GetValue());
    box->CheckBox1->SetValue(false);
    press(box->Button1);
    EXPECT_EQ(DischargeGroups[5].discharge, 0);
    EXPECT_EQ(DischargeGroups[5].type, 0);
    EXPECT_EQ(DischargeGroups[5].zeroGradient, 0);
    EXPECT_EQ(DischargeGroups[5].topLevel, 200);

    struct Case {
        const char* text;
        double stored;
    };
    for (const Case& c : {Case{"2.5", 2500}, Case{"12 m3/s", 12000}}) {
        box = open();
        box->TextCtrl1->SetValue(c.text);
        press(box->Button1);
        EXPECT_DOUBLE_EQ(DischargeGroups[5].discharge, c.stored) << c.text;
    }
    DischargeGroups[5].discharge = 2500;
    box = open();
    EXPECT_EQ(box->TextCtrl1->GetValue(), "2.5");

    // Not a number: nothing changes, the window stays and says so.
    box->TextCtrl1->SetValue("abc");
    box->CheckBox2->SetValue(true);
    press(box->Button1);
    EXPECT_EQ(DischargeGroups[5].discharge, 2500);
    EXPECT_EQ(DischargeGroups[5].zeroGradient, 0);
    EXPECT_EQ(statusText(), " The discharge of group 5 is not a number: it was left unchanged ");
    EXPECT_TRUE(box->IsShown());
    press(box->Button2);

    // The group current at OK, not at opening.
    box = open();
    box->TextCtrl1->SetValue("7");
    box->CheckBox1->SetValue(true);
    box->CheckBox3->SetValue(true);
    chooseMenu(editor, ID_DE_GROUP1 + 3);
    press(box->Button1);
    EXPECT_EQ(DischargeGroups[4].discharge, 7000);
    EXPECT_EQ(DischargeGroups[4].type, 1);
    EXPECT_EQ(DischargeGroups[4].topLevel, 2);
    EXPECT_EQ(DischargeGroups[5].discharge, 2500);
    // Cancel writes nothing.
    box = open();
    box->TextCtrl1->SetValue("99");
    press(box->Button2);
    EXPECT_EQ(DischargeGroups[4].discharge, 7000);
}

// A discharge the batch program refuses in "F 237" is refused by the window
// with the reader's own words, and the group keeps its discharge; a water
// flow started afterwards runs on the kept discharge and the program goes on.
TEST_F(DischargeEditorOnTheChannel, ValuesTheBatchProgramRefusesAreRefusedWithItsWords) {
    start(true, 5);
    const std::string control = dir.read("control");
    ASSERT_NE(control.find("F 237 1 40.0"), std::string::npos);
    const double kept = DischargeGroups[1].discharge;
    ASSERT_EQ(kept, 40000.0);
    for (const char* typed : {"-5", "0", "1e-30", "1e308"}) {
        SCOPED_TRACE(typed);
        // The batch program's words for the same value in "control".
        CaseDir batchDir;
        batchDir.write("control", std::regex_replace(control, std::regex("F 237 1 40.0"), std::string("F 237 1 ") + typed));
        const ProgramRun batch = runProgram(FLOXA3_BATCH_PATH, batchDir.path());
        EXPECT_EQ(batch.exitCode, 1);
        const std::vector<std::string> log = batchDir.lines("zidido");
        ASSERT_FALSE(log.empty());
        const std::string words = log.back();
        EXPECT_EQ(words.rfind("Error for F 237", 0), 0u) << words;
        std::filesystem::current_path(dir.path());

        chooseMenu(editor, ID_DE_GROUP1);
        chooseMenu(editor, ID_DE_SET_VALUES);
        dischargeBox* box = newestBox<dischargeBox>();
        ASSERT_NE(box, nullptr);
        box->TextCtrl1->SetValue(typed);
        press(box->Button1);
        EXPECT_NE(statusText().find(words), std::string::npos) << statusText();
        EXPECT_NE(statusText().find("the discharge of group 1 was left unchanged"), std::string::npos);
        EXPECT_EQ(DischargeGroups[1].discharge, kept);
        EXPECT_TRUE(box->IsShown());
        press(box->Button2);
    }
    chooseMenu(main, ID_WATER_FLOW);
    EXPECT_TRUE(pumpUntil([] { return computationRunning(); }, 5s));
    EXPECT_TRUE(pumpUntil([] { return !computationRunning(); }, 100s)) << statusText();
    EXPECT_EQ(DischargeGroups[1].discharge, kept);
    EXPECT_GT(Iter.load(), 0);
}

// An inflow that no steady flow can carry away (1000 m3/s in, 40 out) is
// refused when the water flow is started from the windows, with the words
// the batch program ends on for the same "control": nothing is computed, the
// windows and the groups stay, and the balanced groups compute afterwards.
TEST_F(DischargeEditorOnTheChannel, AnUnbalancedInflowIsRefusedAtTheStartAndTheWindowsStay) {
    start(true, 3);
    chooseMenu(editor, ID_DE_GROUP1);
    chooseMenu(editor, ID_DE_SET_VALUES);
    dischargeBox* box = newestBox<dischargeBox>();
    ASSERT_NE(box, nullptr);
    box->TextCtrl1->SetValue("1000");
    press(box->Button1);
    ASSERT_EQ(DischargeGroups[1].discharge, 1e6);
    const int iterations = Iter.load();
    chooseMenu(main, ID_WATER_FLOW);
    ASSERT_TRUE(pumpUntil([] { return !computationRunning(); }, 10s));
    EXPECT_EQ(statusText(), " Error for F 237 in control: the inflow groups carry 1000 m3/s and the outflow groups 40 "
                            "m3/s, which no steady flow can carry; the water flow was not started ");
    EXPECT_EQ(Iter.load(), iterations);
    EXPECT_NE(dir.read("zidido").find("Give the outflow the inflow's discharge"), std::string::npos);
    EXPECT_EQ(DischargeGroups[1].discharge, 1e6);
    EXPECT_EQ(openEditorFrom(main), editor);

    chooseMenu(editor, ID_DE_SET_VALUES);
    box = newestBox<dischargeBox>();
    ASSERT_NE(box, nullptr);
    box->TextCtrl1->SetValue("40");
    press(box->Button1);
    chooseMenu(main, ID_WATER_FLOW);
    EXPECT_TRUE(pumpUntil([] { return computationRunning(); }, 5s));
    EXPECT_TRUE(pumpUntil([] { return !computationRunning(); }, 100s)) << statusText();
    EXPECT_GT(Iter.load(), 0);
}

// ---- Through the grid file and a water flow ------------------------------------

namespace {

constexpr int FlowIterations = 1200;

// The water depth of the mid-channel column after a water flow run from the
// main window.
double runWaterFlow(FLOXAFrame* main) {
    chooseMenu(main, ID_WATER_FLOW);
    EXPECT_TRUE(pumpUntil([] { return computationRunning(); }, 5s));
    EXPECT_TRUE(pumpUntil([] { return !computationRunning(); }, 100s)) << statusText();
    return zval[21][5][znumber] - zval[21][5][1];
}

// The water that reaches a group's cells through their other faces (kg/s, as
// the discharges count): at an outlet the boundary faces carry no face flux,
// and the cells pass on what flows into them.
double flowInto(int g) {
    auto flux = [](const int* faces, int c) { return faces && faces[c] > 0 ? Fflux[faces[c]] : 0.0; };
    double sum = 0;
    const DischargeGroup& group = DischargeGroups[g];
    for (int k = 0; k < group.surfno; ++k) {
        const int f = group.surf[k];
        const int c = Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f];
        sum += flux(Csurfw, c) - flux(Csurfe, c) + flux(Csurfs, c) - flux(Csurfn, c) + flux(Csurfb, c) -
               flux(Csurft, c);
    }
    return sum;
}

}  // namespace

TEST_F(DischargeEditorOnTheChannel, MarkedGroupsThroughTheGridFileAndAWaterFlow) {
    double originalDepth = 0;
    {
        CaseDir original;
        channelCase(original, true, FlowIterations);
        resetEngineState();
        ASSERT_EQ(startEngine(), 1);
        ASSERT_TRUE(waitForRunSequence()) << statusText();
        originalDepth = runWaterFlow(openMainWindow("FLOXA3 - Straight channel"));
        closeAllPlotWindows();
    }
    start(false, FlowIterations);
    chooseMenu(editor, ID_DE_RIGHT);  // the west side into the picture
    chooseMenu(editor, ID_DE_SHRINK);
    chooseMenu(editor, ID_DE_MARK_SIDE);
    ASSERT_LT(1 / editor->pixelsPerMetre, 0.6);
    chooseMenu(editor, ID_DE_GROUP1 + 1);
    pressOnSegment(editor, 41, 5, 41, 6);
    chooseMenu(editor, ID_DE_GROUP1);
    pressOnSegment(editor, 1, 5, 1, 6);
    ASSERT_EQ(DischargeGroups[1].surfno, 80);
    ASSERT_EQ(DischargeGroups[2].surfno, 80);
    auto values = [&](int g, const char* text, bool inflow) {
        chooseMenu(editor, ID_DE_GROUP1 + g - 1);
        chooseMenu(editor, ID_DE_SET_VALUES);
        dischargeBox* box = newestBox<dischargeBox>();
        ASSERT_NE(box, nullptr);
        box->TextCtrl1->SetValue(text);
        box->CheckBox1->SetValue(inflow);
        box->CheckBox2->SetValue(false);
        box->CheckBox3->SetValue(false);
        press(box->Button1);
    };
    values(1, "40", true);
    values(2, "40", false);
    EXPECT_EQ(DischargeGroups[1].discharge, 40000);
    EXPECT_EQ(DischargeGroups[1].type, 1);
    EXPECT_EQ(DischargeGroups[1].zeroGradient, 0);
    EXPECT_EQ(DischargeGroups[1].topLevel, 200);
    chooseMenu(main, ID_SAVE_UNSTRUC);
    ASSERT_TRUE(dir.exists("unstruc"));

    struct Kept {
        int type, surfno, xyno;
        double discharge;
        std::multiset<int> faces;
        std::vector<double> x, y;
    };
    auto keep = [](int g) {
        const DischargeGroup& group = DischargeGroups[g];
        return Kept{group.type, group.surfno, group.xyno, group.discharge, facesOf(g),
                    std::vector<double>(group.x, group.x + group.xyno), std::vector<double>(group.y, group.y + group.xyno)};
    };
    const Kept saved[2] = {keep(1), keep(2)};

    // A fresh engine on the same case: grid without groups, then the file.
    closeAllPlotWindows();
    resetEngineState();
    ASSERT_EQ(startEngine(), 1);
    ASSERT_TRUE(waitForRunSequence()) << statusText();
    ASSERT_EQ(DischargeGroups[1].surfno, 0);
    main = openMainWindow("FLOXA3 - Straight channel");
    chooseMenu(main, ID_READ_UNSTRUC);
    for (int g = 1; g <= 2; ++g) {
        const Kept now = keep(g);
        EXPECT_EQ(now.type, saved[g - 1].type) << g;
        EXPECT_EQ(now.discharge, saved[g - 1].discharge) << g;
        EXPECT_EQ(now.faces, saved[g - 1].faces) << g;
        EXPECT_EQ(now.x, saved[g - 1].x) << g;
        EXPECT_EQ(now.y, saved[g - 1].y) << g;
    }

    const double depth = runWaterFlow(main);
    EXPECT_NEAR(flowInto(2), 40000, 40);
    EXPECT_NEAR(depth, originalDepth, 0.01 * originalDepth);
}

// ---- Refusals ------------------------------------------------------------------------

// Without a grid the editor opens and a press only says why nothing happens;
// beside a computation in the middle of a step a press and the values window
// change nothing, and the grid generator waits for the computation to end.
TEST(DischargeEditorRefusals, NoGridBusyEngineAndRunningComputation) {
    CaseDir dir;
    resetEngineState();
    FLOXAFrame* main = openMainWindow();
    DischargeEditorFrame* editor = openEditorFrom(main);
    ASSERT_NE(editor, nullptr);
    chooseMenu(editor, ID_DE_MARK_SIDE);
    editor->handleMouse({EditorMouse::LeftDown, 300, 300});
    EXPECT_EQ(statusText(), " No grid with cells: the discharge editor marks faces of the grid made by the case ");
    closeAllPlotWindows();

    channelCase(dir, true);
    resetEngineState();
    ASSERT_EQ(startEngine(), 1);
    ASSERT_TRUE(waitForRunSequence()) << statusText();
    main = openMainWindow("FLOXA3 - Straight channel");
    editor = openEditorFrom(main);
    ASSERT_NE(editor, nullptr);
    chooseMenu(editor, ID_DE_GROUP1 + 2);
    chooseMenu(editor, ID_DE_MARK_SIDE);
    chooseMenu(editor, ID_DE_LEFT);
    chooseMenu(editor, ID_DE_LEFT);
    chooseMenu(editor, ID_DE_SET_VALUES);
    dischargeBox* box = newestBox<dischargeBox>();
    ASSERT_NE(box, nullptr);
    box->TextCtrl1->SetValue("5");
    {
        EngineStateHeld computing;
        pressOnSegment(editor, 41, 5, 41, 6);
        EXPECT_EQ(statusText(), " Engine busy: Discharge boundary was not done ");
        press(box->Button1);
        EXPECT_EQ(statusText(), " Engine busy: Set Discharge Values was not done ");
    }
    EXPECT_EQ(DischargeGroups[3].surfno, 0);
    EXPECT_EQ(DischargeGroups[3].discharge, 0);
    EXPECT_TRUE(box->IsShown()) << "the values stay for another try";

    ASSERT_TRUE(claimComputation());
    chooseMenu(editor, ID_DE_3D_GRID);
    EXPECT_EQ(statusText(), " Engine busy: 3D grid was not done ");
    releaseComputation();

    // With F 314 the automatic groups will replace a hand-marked group 1 or 2.
    chooseMenu(editor, ID_DE_GROUP1 + 1);
    pressOnSegment(editor, 41, 5, 41, 6);
    EXPECT_EQ(statusText(), " F 314: groups 1 and 2 are rebuilt from the block edges at the next grid generation ");
    closeAllPlotWindows();
}

// One real click through the toolkit marks a column (the event wiring, not
// only the entry point).
TEST_F(DischargeEditorOnTheChannel, ARealClickMarksAColumn) {
    start(false);
    chooseMenu(editor, ID_DE_GROUP1 + 2);
    chooseMenu(editor, ID_DE_MARK_1);
    chooseMenu(editor, ID_DE_LEFT);
    chooseMenu(editor, ID_DE_LEFT);
    // The segment's pixel from the picture the editor shows when the pointer
    // gets there (a size event may still redraw it at another scale).
    const auto segment = [this] {
        const double x = 200, y = 22.5;  // segment (41,5)-(41,6)
        const int px = static_cast<int>(std::lround(editor->pixelsPerMetre * (x - editor->worldXMin) + editor->offsetX));
        const int py = static_cast<int>(
            std::lround(editor->windowHeight - editor->offsetY - editor->pixelsPerMetre * (y - editor->worldYMin)));
        return editor->GetScreenPosition() + wxPoint(px, py);
    };
    ASSERT_TRUE(realLeftClick(editor, segment));
    EXPECT_TRUE(pumpUntil([] { return DischargeGroups[3].xyno == 1; }, 10s)) << DischargeGroups[3].xyno;
    EXPECT_EQ(DischargeGroups[3].surfno, 10);
    EXPECT_DOUBLE_EQ(DischargeGroups[3].y[0], 22.5);
}

// The "Hit" texts tell what the last click found: a command that redraws
// afterwards (a move, a group, "Numbers") draws without them.
TEST_F(DischargeEditorOnTheChannel, AnotherCommandClearsTheHitTexts) {
    start(false);
    chooseMenu(editor, ID_DE_GROUP1 + 2);
    chooseMenu(editor, ID_DE_MARK_1);
    const auto anyHit = [this] {
        for (const DischargeEditorText& t : editor->lastTexts())
            if (t.text.rfind("Hit", 0) == 0) return true;
        return false;
    };
    for (const int command : {static_cast<int>(ID_DE_LEFT), static_cast<int>(ID_DE_GROUP1 + 2),
                              static_cast<int>(ID_DE_NUMBERS)}) {
        pressOnSegment(editor, 41, 5, 41, 6);
        EXPECT_TRUE(hasText(editor, "Hit point (41,6)"));
        EXPECT_TRUE(anyHit());
        chooseMenu(editor, command);
        EXPECT_FALSE(anyHit()) << "after command " << command;
        EXPECT_EQ(editor->hitRow, 0);
        // A resize draws again, still without them.
        const wxSize size = editor->GetSize();
        editor->SetSize(size + wxSize(40, 30));
        pumpEvents(100ms);
        editor->SetSize(size);
        pumpEvents(100ms);
        EXPECT_FALSE(anyHit()) << "after a resize following command " << command;
    }
    // A resize straight after the click takes them away too: they stood at
    // the place of the click on the picture before it.
    pressOnSegment(editor, 41, 5, 41, 6);
    ASSERT_TRUE(anyHit());
    const wxSize size = editor->GetSize();
    editor->SetSize(size + wxSize(40, 30));
    EXPECT_TRUE(pumpUntil([&] { return !anyHit(); }, 3s));
    EXPECT_EQ(editor->hitRow, 0);
    editor->SetSize(size);
    pumpEvents(100ms);
}

// Opening the grid and the discharge editor asks for no screen position of a
// window the toolkit has not put on the screen yet: nothing is logged (the
// toolkit's debug note went to the standard error).
TEST_F(DischargeEditorOnTheChannel, OpeningTheEditorsLogsNothing) {
    struct Collector : wxLog {
        std::vector<std::string> messages;
        void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { messages.push_back(text.utf8_string()); }
    };
    auto* collector = new Collector;
    wxLog* former = wxLog::SetActiveTarget(collector);
    const wxLogLevel level = wxLog::GetLogLevel();
    wxLog::SetLogLevel(wxLOG_Max);
    start(false);
    chooseMenu(main, ID_VIEW_GRID_EDITOR);
    pumpEvents(300ms);
    wxLog::FlushActive();
    for (const std::string& m : collector->messages) ADD_FAILURE() << m;
    wxLog::SetLogLevel(level);
    delete wxLog::SetActiveTarget(former);
}
