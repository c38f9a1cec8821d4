// The contour range dialog: the fields it shows, how it reads them, and what
// its three buttons do to the range modes and which windows they redraw.
#include <gtest/gtest.h>

#include <limits>

#include <wx/toplevel.h>

#include "engine/state/control_letters.h"
#include "gui/main/contour_map_frame.h"
#include "gui/main/contour_scale_dialog.h"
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

// Scale/Values of a contour map window: the mode of its kind becomes −1 and a
// dialog opens with the range as it stands.
contourBox* askForValues(ContourMapFrame* frame) {
    chooseMenu(frame, ID_PLOT_SCALE_VALUES);
    EXPECT_EQ(ContourMapScaleMode, -1);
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

// Interpolate takes the typed range: the contour map kind gets the user's
// range (mode 1) and its window in slot 0 is drawn with it; the modes of the
// other kinds stay; the dialog closes. Later drawings keep the range.
TEST(ContourScaleDialog, InterpolateGivesTheUsersRange) {
    GridInMemory grid;  // z = x, automatic range 1..20
    ContourMapFrame* frame = openContourMapWindow();
    chooseMenu(frame, ID_CONTOUR_VAR_BED_LEVEL);
    LongScaleMode = 1;
    ContourVectorScaleMode = 0;
    contourBox* box = askForValues(frame);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->TextCtrl1->GetValue(), "20");
    EXPECT_EQ(box->TextCtrl2->GetValue(), "1");
    box->TextCtrl1->SetValue("12abc");
    box->TextCtrl2->SetValue("3");
    const int drawn = frame->drawingCount();
    press(box, contourBox::ID_BUTTON3);
    EXPECT_EQ(ContourMax, 12.0);
    EXPECT_EQ(ContourMin, 3.0);
    EXPECT_EQ(ContourMapScaleMode, 1);
    EXPECT_EQ(LongScaleMode, 1);
    EXPECT_EQ(ContourVectorScaleMode, 0);
    EXPECT_EQ(frame->drawingCount(), drawn + 1);
    EXPECT_EQ(frame->lastDrawing().legend, "Bed level, min: 3.000000 m, max 12.000000 m");
    EXPECT_DOUBLE_EQ(ContourLevels[0], 3.45);
    EXPECT_TRUE(pumpUntilNoDialog());

    chooseMenu(frame, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(ContourMin, 3.0);
    EXPECT_EQ(ContourMax, 12.0);
    closeAllPlotWindows();
}

// Automatic hands every kind whose dialog is open back to automatic ranges
// and redraws its window 0 (a kind without windows is passed over); Cancel
// puts every kind back to automatic without drawing.
TEST(ContourScaleDialog, AutomaticAndCancel) {
    GridInMemory grid;
    ContourMapFrame* frame = openContourMapWindow();
    chooseMenu(frame, ID_CONTOUR_VAR_BED_LEVEL);
    ContourMin = 5.0;
    ContourMax = 6.0;
    contourBox* box = askForValues(frame);
    LongScaleMode = -1;
    ContourVectorScaleMode = 1;
    box->TextCtrl1->SetValue("99");
    const int drawn = frame->drawingCount();
    press(box, contourBox::ID_BUTTON1);
    EXPECT_EQ(ContourMapScaleMode, 0);
    EXPECT_EQ(LongScaleMode, 0);
    EXPECT_EQ(ContourVectorScaleMode, 1);
    EXPECT_EQ(frame->drawingCount(), drawn + 1);
    EXPECT_EQ(ContourMin, 1.0) << "found afresh by the drawing; the field was not read";
    EXPECT_EQ(ContourMax, 20.0);
    EXPECT_TRUE(pumpUntilNoDialog());

    ContourMapScaleMode = 1;
    box = askForValues(frame);
    const int before = frame->drawingCount();
    press(box, contourBox::ID_BUTTON2);
    EXPECT_EQ(ContourMapScaleMode, 0);
    EXPECT_EQ(LongScaleMode, 0);
    EXPECT_EQ(ContourVectorScaleMode, 0);
    EXPECT_EQ(frame->drawingCount(), before);
    EXPECT_TRUE(pumpUntilNoDialog());
    closeAllPlotWindows();
}

// The window in slot 0 has quit while the dialog was opened from the window
// in slot 1: Interpolate redraws the window of the lowest slot that holds one
// and touches no empty slot. A new contour map window resets the mode, so a
// dialog answered later sets only the range.
TEST(ContourScaleDialog, EmptySlotZeroAndANewWindow) {
    GridInMemory grid;
    ContourMapFrame* first = openContourMapWindow();
    ContourMapFrame* second = openContourMapWindow();
    ASSERT_EQ(second->windowIndex, 1);
    chooseMenu(first, ID_PLOT_QUIT);
    ASSERT_TRUE(pumpUntil([] { return !ContourMapFrames[0]; }));
    contourBox* box = askForValues(second);
    box->TextCtrl1->SetValue("4");
    box->TextCtrl2->SetValue("2");
    const int drawn = second->drawingCount();
    press(box, contourBox::ID_BUTTON3);
    EXPECT_EQ(ContourMapScaleMode, 1);
    EXPECT_EQ(second->drawingCount(), drawn + 1);
    EXPECT_TRUE(pumpUntilNoDialog());

    box = askForValues(second);
    ContourMapFrame* third = openContourMapWindow();
    EXPECT_EQ(third->windowIndex, 0);
    EXPECT_EQ(ContourMapScaleMode, 0);
    const int thirdDrawn = third->drawingCount();
    box->TextCtrl1->SetValue("8");
    press(box, contourBox::ID_BUTTON3);
    EXPECT_EQ(ContourMapScaleMode, 0);
    EXPECT_EQ(ContourMax, 8.0);
    EXPECT_EQ(third->drawingCount(), thirdDrawn) << "no kind was waiting for the dialog";
    closeAllPlotWindows();
}

// Closing the dialog with its close box answers nothing: the mode stays −1
// and the drawings use the pair as it is.
TEST(ContourScaleDialog, TheCloseBoxLeavesTheModes) {
    GridInMemory grid;
    ContourMapFrame* frame = openContourMapWindow();
    chooseMenu(frame, ID_CONTOUR_VAR_BED_LEVEL);
    contourBox* box = askForValues(frame);
    box->Close();
    EXPECT_TRUE(pumpUntilNoDialog());
    EXPECT_EQ(ContourMapScaleMode, -1);
    ContourMin = 2.0;
    ContourMax = 4.0;
    chooseMenu(frame, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(ContourMin, 2.0);
    EXPECT_EQ(frame->lastDrawing().legend, "Bed level, min: 2.000000 m, max 4.000000 m");
    closeAllPlotWindows();
}

}  // namespace
