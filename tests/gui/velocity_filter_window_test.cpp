// "Filter velocities P 17" from the main window: it changes the engine's
// velocities only when it holds the engine state, in a steady case as in one
// that keeps previous velocities.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "gui/main/floxa_frame.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

std::vector<double> speeds() { return std::vector<double>(Cxvel + 1, Cxvel + NoCells + 1); }

void fill() {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.1 * c;
        Cyvel[c] = 0.2;
        Czvel[c] = -0.01 * c;
    }
}

}  // namespace

TEST(VelocityFilterWindow, MenuFiltersTheEnginesVelocitiesOrSaysWhyNot) {
    CaseDir dir;
    const BoxGrid grid;  // columns i = 2..5, j = 2..4, three cells each
    P17Records[1] = P17Record{2, 3, 2, 2, 1, 1};
    NoP17Records = 1;
    fill();
    const std::vector<double> field = speeds();
    FLOXAFrame* frame = openMainWindow();
    const int kept[] = {grid.bottomCell(2, 2), grid.topCell(2, 2), grid.bottomCell(3, 2), grid.topCell(3, 2)};
    const auto isKept = [&kept](int c) { return std::find(std::begin(kept), std::end(kept), c) != std::end(kept); };

    // A steady case keeps no previous velocities: filtered all the same.
    chooseMenu(frame, ID_FILTER_VELOCITIES);
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cxvel[c], isKept(c) ? field[c - 1] : 0.0) << "cell " << c;
    EXPECT_EQ(statusText(), " Have filtered the velocities (P 17) ");
    fill();

    F17 = 1.0;
    makePreviousStepArrays();
    {
        const EngineStateHeld computing;
        chooseMenu(frame, ID_FILTER_VELOCITIES);
        EXPECT_EQ(statusText(), " Engine busy: Filter velocities P 17 was not done ");
        EXPECT_EQ(speeds(), field);
    }

    chooseMenu(frame, 10020);
    for (int c = 1; c <= NoCells; ++c) {
        const bool keep = isKept(c);
        EXPECT_EQ(Cxvel[c], keep ? field[c - 1] : 0.0) << "cell " << c;
        EXPECT_EQ(Cyvel[c], keep ? 0.2 : 0.0) << "cell " << c;
        EXPECT_EQ(Cxvel_old[c], field[c - 1]) << "cell " << c;
    }
    EXPECT_EQ(statusText(), " Have filtered the velocities (P 17) ");
    closeAndDelete(frame);
}
