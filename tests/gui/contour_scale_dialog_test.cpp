// The contour range dialog: the fields it shows, how it reads them, and what
// its three buttons do to the range modes and which windows they redraw.
#include <gtest/gtest.h>

#include <limits>

#include <wx/toplevel.h>

#include "engine/state/contact.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "gui/main/contour_map_frame.h"
#include "gui/main/contour_scale_dialog.h"
#include "gui/main/long_frame.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"

namespace {

contourBox* openDialog() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* box = dynamic_cast<contourBox*>(liveWindow(WindowSlot(dynamic_cast<wxFrame*>(window))))) return box;
    return nullptr;
}

void press(contourBox* box, long id) {
    wxCommandEvent event(wxEVT_BUTTON, static_cast<int>(id));
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
}

// Scale/Values of a contour map window: a dialog opens with the window's
// range as it stands.
contourBox* askForValues(ContourMapFrame* frame) {
    chooseMenu(frame, ID_PLOT_SCALE_VALUES);
    return openDialog();
}

bool pumpUntilNoDialog() {
    return pumpUntil([] { return openDialog() == nullptr; }, 3s);
}

TEST(ContourScaleDialog, ShowsTheRangeWithSixDigits) {
    CaseDir dir;
    const std::pair<double, const char*> numbers[] = {
        {12.5, "12.5"}, {0.25, "0.25"}, {2.0 / 3.0, "0.666667"}, {-3.0, "-3"}, {1e-7, "1e-07"}, {1234567.0, "1.23457e+06"}};
    for (const auto& [value, text] : numbers) {
        ContourMax = value;
        ContourMin = value;
        auto* box = new contourBox(nullptr, 3);
        EXPECT_EQ(box->TextCtrl1->GetValue(), text);
        EXPECT_EQ(box->TextCtrl2->GetValue(), text);
        box->Destroy();
    }
    auto* box = new contourBox(nullptr, 3);
    EXPECT_EQ(box->GetTitle(), "Give contours in meters");
    EXPECT_EQ(box->GetName(), "Give contours");
    EXPECT_EQ(box->GetId(), 3);
    EXPECT_EQ(box->GetClientSize(), wxSize(307, 267));
    EXPECT_EQ(box->StaticText1->GetLabel(), "max. contour");
    EXPECT_EQ(box->StaticText2->GetLabel(), "min. contour");
    EXPECT_EQ(box->Button1->GetLabel(), "Automatic");
    EXPECT_EQ(box->Button2->GetLabel(), "Cancel");
    EXPECT_EQ(box->Button3->GetLabel(), "Interpolate");
    EXPECT_EQ(box->TextCtrl1->GetPosition(), wxPoint(168, 72));
    EXPECT_EQ(box->Button3->GetPosition(), wxPoint(120, 160));
    EXPECT_EQ(box->TextCtrl1->GetName(), "ID_TEXTCTRL1");
    EXPECT_EQ(box->Button2->GetName(), "ID_BUTTON2");
    box->Destroy();
}

// The longest leading number of a field is taken; a field that does not
// start with a number leaves the value as it was.
TEST(ContourScaleDialog, ReadsTheLeadingNumber) {
    const std::pair<const char*, double> fields[] = {
        {"12abc", 12.0}, {"abc", 5.0}, {"", 5.0}, {"  3.5", 3.5}, {"-0.5e1x", -5.0}, {"1e999", 5.0}, {"7 8", 7.0}};
    for (const auto& [text, expected] : fields) {
        double value = 5.0;
        readContourField(text, value);
        EXPECT_EQ(value, expected) << '"' << text << '"';
    }
}

// Interpolate takes the typed range: the window that asked gets the user's
// range (mode 1) and is drawn with it; another window of the kind keeps its
// automatic range; the dialog closes. Later drawings keep the range.
TEST(ContourScaleDialog, InterpolateGivesTheUsersRange) {
    GridInMemory grid;  // z = x, automatic range 1..20
    ContourMapFrame* frame = openContourMapWindow();
    ContourMapFrame* other = openContourMapWindow();
    chooseMenu(frame, ID_CONTOUR_VAR_BED_LEVEL);
    chooseMenu(other, ID_CONTOUR_VAR_BED_LEVEL);
    contourBox* box = askForValues(frame);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->TextCtrl1->GetValue(), "20");
    EXPECT_EQ(box->TextCtrl2->GetValue(), "1");
    box->TextCtrl1->SetValue("12abc");
    box->TextCtrl2->SetValue("3");
    const int drawn = frame->drawingCount(), otherDrawn = other->drawingCount();
    press(box, contourBox::ID_BUTTON3);
    EXPECT_EQ(frame->rangeMax, 12.0);
    EXPECT_EQ(frame->rangeMin, 3.0);
    EXPECT_EQ(frame->rangeMode, 1);
    EXPECT_EQ(other->rangeMode, 0);
    EXPECT_EQ(frame->drawingCount(), drawn + 1);
    EXPECT_EQ(other->drawingCount(), otherDrawn);
    EXPECT_EQ(frame->lastDrawing().legend, "Bed level, min: 3.000000 m, max 12.000000 m");
    EXPECT_DOUBLE_EQ(ContourLevels[0], 3.45);
    EXPECT_TRUE(pumpUntilNoDialog());

    chooseMenu(other, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(other->lastDrawing().legend, "Bed level, min: 1.000000 m, max 20.000000 m");
    chooseMenu(frame, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(frame->lastDrawing().legend, "Bed level, min: 3.000000 m, max 12.000000 m");
    EXPECT_EQ(ContourMin, 3.0);
    EXPECT_EQ(ContourMax, 12.0);
    closeAllPlotWindows();
}

// A range the window cannot draw is refused with a status text that names
// the field, and changes nothing: a minimum above the maximum (it would draw
// the colours the wrong way round) and a field without a number. The dialog
// stays for a corrected range, which it then takes.
TEST(ContourScaleDialog, RefusesAnInvertedRangeAndAFieldWithoutANumber) {
    GridInMemory grid;  // z = x, automatic range 1..20
    ContourMapFrame* frame = openContourMapWindow();
    chooseMenu(frame, ID_CONTOUR_VAR_BED_LEVEL);
    contourBox* box = askForValues(frame);
    ASSERT_NE(box, nullptr);
    const struct {
        const char* max;
        const char* min;
        const char* status;
    } refused[] = {
        {"10.9", "11.1", " min. contour 11.1 is above max. contour 10.9: the contour range was not changed "},
        {"abc", "3", " max. contour is not a number: the contour range was not changed "},
        {"12", "", " min. contour is not a number: the contour range was not changed "},
    };
    const int drawn = frame->drawingCount();
    for (const auto& r : refused) {
        box->TextCtrl1->SetValue(r.max);
        box->TextCtrl2->SetValue(r.min);
        press(box, contourBox::ID_BUTTON3);
        EXPECT_EQ(statusText(), r.status);
        EXPECT_EQ(frame->rangeMode, 0) << r.max << " " << r.min;
        EXPECT_EQ(frame->rangeMin, 1.0);
        EXPECT_EQ(frame->rangeMax, 20.0);
        EXPECT_EQ(frame->drawingCount(), drawn);
        EXPECT_EQ(openDialog(), box);
    }
    // An equal minimum and maximum is a range of one contour value.
    box->TextCtrl1->SetValue("11");
    box->TextCtrl2->SetValue("11");
    press(box, contourBox::ID_BUTTON3);
    EXPECT_EQ(frame->rangeMode, 1);
    EXPECT_EQ(frame->rangeMin, 11.0);
    EXPECT_EQ(frame->rangeMax, 11.0);
    EXPECT_EQ(frame->drawingCount(), drawn + 1);
    EXPECT_TRUE(pumpUntilNoDialog());
    closeAllPlotWindows();
}

// Automatic hands the window back to automatic ranges and redraws it (the
// field is not read); Cancel puts it back to automatic without drawing.
TEST(ContourScaleDialog, AutomaticAndCancel) {
    GridInMemory grid;
    ContourMapFrame* frame = openContourMapWindow();
    chooseMenu(frame, ID_CONTOUR_VAR_BED_LEVEL);
    frame->rangeMode = 1;
    frame->rangeMin = 5.0;
    frame->rangeMax = 6.0;
    contourBox* box = askForValues(frame);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->TextCtrl1->GetValue(), "6");
    box->TextCtrl1->SetValue("99");
    const int drawn = frame->drawingCount();
    press(box, contourBox::ID_BUTTON1);
    EXPECT_EQ(frame->rangeMode, 0);
    EXPECT_EQ(frame->drawingCount(), drawn + 1);
    EXPECT_EQ(frame->rangeMin, 1.0) << "found afresh by the drawing; the field was not read";
    EXPECT_EQ(frame->rangeMax, 20.0);
    EXPECT_TRUE(pumpUntilNoDialog());

    frame->rangeMode = 1;
    box = askForValues(frame);
    ASSERT_NE(box, nullptr);
    const int before = frame->drawingCount();
    press(box, contourBox::ID_BUTTON2);
    EXPECT_EQ(frame->rangeMode, 0);
    EXPECT_EQ(frame->drawingCount(), before);
    EXPECT_TRUE(pumpUntilNoDialog());
    closeAllPlotWindows();
}

// The window that asked has quit before the answer: Interpolate sets the
// pair alone and draws no other window.
TEST(ContourScaleDialog, TheAskingWindowHasQuit) {
    GridInMemory grid;
    ContourMapFrame* first = openContourMapWindow();
    ContourMapFrame* second = openContourMapWindow();
    ASSERT_EQ(second->windowIndex, 1);
    contourBox* box = askForValues(second);
    ASSERT_NE(box, nullptr);
    chooseMenu(second, ID_PLOT_QUIT);
    ASSERT_TRUE(pumpUntil([] { return !ContourMapFrames[1]; }));
    box->TextCtrl1->SetValue("8");
    box->TextCtrl2->SetValue("2");
    const int drawn = first->drawingCount();
    press(box, contourBox::ID_BUTTON3);
    EXPECT_EQ(ContourMax, 8.0);
    EXPECT_EQ(ContourMin, 2.0);
    EXPECT_EQ(first->rangeMode, 0);
    EXPECT_EQ(first->drawingCount(), drawn);
    EXPECT_TRUE(pumpUntilNoDialog());
    closeAllPlotWindows();
}

// Closing the dialog with its close box answers nothing: the window keeps
// its automatic range.
TEST(ContourScaleDialog, TheCloseBoxLeavesTheRange) {
    GridInMemory grid;
    ContourMapFrame* frame = openContourMapWindow();
    chooseMenu(frame, ID_CONTOUR_VAR_BED_LEVEL);
    contourBox* box = askForValues(frame);
    ASSERT_NE(box, nullptr);
    box->Close();
    EXPECT_TRUE(pumpUntilNoDialog());
    EXPECT_EQ(frame->rangeMode, 0);
    chooseMenu(frame, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(frame->lastDrawing().legend, "Bed level, min: 1.000000 m, max 20.000000 m");
    closeAllPlotWindows();
}

// Two contour maps of two quantities, one with the range its Values fixed,
// and a longitudinal profile of a third, drawn by turns: each legend keeps
// its own quantity's range, whichever window drew last.
TEST(ContourScaleDialog, EveryWindowKeepsItsOwnRange) {
    GridInMemory grid;  // bed z = x (1..20), surface at 30: depth 10..29
    ASSERT_TRUE(Pres);
    for (int c = 1; c <= NoCells; ++c) Pres[c] = 1000.0 + c;
    ContourMapFrame* bed = openContourMapWindow();
    ContourMapFrame* depth = openContourMapWindow();
    LongFrame* pressure = openLongWindow();
    ASSERT_TRUE(bed && depth && pressure);
    chooseMenu(bed, ID_CONTOUR_VAR_BED_LEVEL);
    chooseMenu(depth, ID_CONTOUR_VAR_DEPTH);
    const std::string bedLegend = bed->lastDrawing().legend, depthLegend = depth->lastDrawing().legend;
    const std::string pressureLegend = pressure->lastDrawing().legend;
    EXPECT_EQ(bedLegend, "Bed level, min: 1.000000 m, max 20.000000 m");
    ASSERT_EQ(depthLegend.rfind("Water depth", 0), 0u) << depthLegend;
    ASSERT_NE(depth->rangeMax, bed->rangeMax);

    contourBox* box = askForValues(bed);
    ASSERT_NE(box, nullptr);
    box->TextCtrl1->SetValue("15");
    box->TextCtrl2->SetValue("5");
    press(box, contourBox::ID_BUTTON3);
    const std::string fixedLegend = "Bed level, min: 5.000000 m, max 15.000000 m";
    EXPECT_EQ(bed->lastDrawing().legend, fixedLegend);
    EXPECT_TRUE(pumpUntilNoDialog());

    for (int round = 0; round < 2; ++round) {
        for (wxFrame* w : {static_cast<wxFrame*>(depth), static_cast<wxFrame*>(pressure), static_cast<wxFrame*>(bed)})
            chooseMenu(w, ID_PLOT_UPDATE_WINDOW);
        EXPECT_EQ(bed->lastDrawing().legend, fixedLegend);
        EXPECT_EQ(depth->lastDrawing().legend, depthLegend);
        EXPECT_EQ(pressure->lastDrawing().legend, pressureLegend);
        chooseMenu(bed, ID_PLOT_UPDATE_WINDOW);
        chooseMenu(depth, ID_PLOT_UPDATE_WINDOW);
        EXPECT_EQ(depth->lastDrawing().legend, depthLegend) << "drawn after the fixed window";
    }
    closeAllPlotWindows();
}

}  // namespace
