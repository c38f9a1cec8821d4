// The result check every computation letter and every grid regeneration ends
// through: a value that is not a number, a water level far outside the grid,
// an emptied grid and a balance figure that is not a number are each caught
// and named; a sound state passes untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/setup/result_check.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A box grid of 4 x 3 columns of 3 cells, bed 0 m, water 3 m, with a sound
// flow field (a uniform stream with a hydrostatic pressure) and the check's
// reference taken from it.
struct SoundBox {
    BoxGrid grid;
    SoundBox() {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 0.5;
            Pres[c] = 9810.0 * (3.0 - grid.cellCentre(1 + (c - 1) % 3));
            Ckinen[c] = 1e-3;
            Cepsilon[c] = 1e-4;
        }
        ErrorBreak = 0;
        resetResultCheck();
        rememberGridForCheck();
    }
};

std::string logText(const CaseDir& dir) { return dir.exists("zidido") ? dir.read("zidido") : std::string(); }

TEST(ResultCheck, SoundStatePassesUnchanged) {
    CaseDir dir;
    SoundBox box;
    const std::vector<double> u(Cxvel, Cxvel + NoCells + 1), p(Pres, Pres + NoCells + 1);
    const double top = zval[3][3][znumber];
    const std::string status = statusText();

    EXPECT_TRUE(checkResults("letter W"));
    EXPECT_TRUE(checkRegeneration("the surface regeneration"));
    EXPECT_FALSE(resultCheckFailed());
    EXPECT_EQ(ErrorBreak.load(), 0);
    EXPECT_EQ(statusText(), status);
    EXPECT_EQ(std::vector<double>(Cxvel, Cxvel + NoCells + 1), u);
    EXPECT_EQ(std::vector<double>(Pres, Pres + NoCells + 1), p);
    EXPECT_EQ(zval[3][3][znumber], top);
    EXPECT_EQ(logText(dir).find("Result check"), std::string::npos) << logText(dir);

    // The extent is the box's own: bed 0 m, water 3 m, and the least margin.
    const LevelRange range = checkedLevelRange();
    EXPECT_TRUE(range.known);
    EXPECT_DOUBLE_EQ(range.low, 0.0);
    EXPECT_DOUBLE_EQ(range.high, 3.0);
    EXPECT_DOUBLE_EQ(range.margin, LevelMarginMinimum);
}

// Each fault: what is spoilt, and the words the log line and the status line
// must hold (the quantity, where it is and its value).
TEST(ResultCheck, EachFaultIsCaughtAndNamed) {
    struct Case {
        const char* label;
        void (*spoil)(const BoxGrid&);
        std::vector<std::string> logWords;
        std::string statusWords;
    };
    const Case cases[] = {
        {"one pressure that is not a number",
         [](const BoxGrid& g) { Pres[g.cell(3, 3, 2)] = NaN; },
         {"Result check after letter W", "pressure of cell", "is nan"},
         "Diverged: pressure nan in cell"},
        {"an infinite k",
         [](const BoxGrid& g) { Ckinen[g.cell(4, 2, 1)] = HUGE_VAL; },
         {"the k of cell", "is inf"},
         "Diverged: k inf"},
        {"a water level 1e6 m above the grid",
         [](const BoxGrid&) { zval[3][3][znumber] = 1e6; },
         {"water level 1e+06 m at grid point (3, 3)", "vertical extent 0 to 3 m with a margin of 10 m"},
         "Diverged: water level 1e+06 m at grid point (3, 3)"},
        {"a bed level that is not a number",
         [](const BoxGrid&) { zval[2][4][1] = NaN; },
         {"bed level at grid point (2, 4) is nan"},
         "Diverged: bed level nan"},
        {"a sediment balance figure that is not a number",
         [](const BoxGrid&) { SizeBedChange[0] = -NaN; },
         {"sediment balance figure 'Bedchange' of size 0 is -nan"},
         "Diverged: sediment balance Bedchange of size 0 is -nan"},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        SoundBox box;
        c.spoil(box.grid);
        EXPECT_FALSE(checkResults("letter W")) << c.label;
        EXPECT_TRUE(resultCheckFailed()) << c.label;
        EXPECT_EQ(ErrorBreak.load(), 1) << c.label;
        const std::string log = logText(dir);
        for (const std::string& word : c.logWords) EXPECT_NE(log.find(word), std::string::npos) << c.label << "\n" << log;
        EXPECT_NE(log.find("the computation stopped as diverged"), std::string::npos) << c.label << "\n" << log;
        EXPECT_EQ(statusText().rfind(c.statusWords, 0), 0u) << c.label << ": " << statusText();
        EXPECT_NE(statusText().find("(letter W)"), std::string::npos) << statusText();
        // Reported once: a second check stops its caller without a second line.
        EXPECT_FALSE(checkResults("letter M")) << c.label;
        EXPECT_EQ(logText(dir), log) << c.label;
        resetResultCheck();
        SizeBedChange[0] = 0.0;
    }
}

TEST(ResultCheck, EmptiedGridIsCaught) {
    CaseDir dir;
    SoundBox box;
    regenerateBoxColumns(box.grid, {[](int, int) { return 0; }, {}, {}});
    EXPECT_FALSE(checkRegeneration("the surface regeneration"));
    const std::string log = logText(dir);
    EXPECT_NE(log.find("Grid regeneration (the surface regeneration): 12 of 12 wet columns fell dry"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("the grid was emptied: none of its 12 wet columns has cells left (0 cells)"),
              std::string::npos)
        << log;
    EXPECT_EQ(statusText(), "Diverged: the grid was emptied (the surface regeneration)");
    EXPECT_EQ(ErrorBreak.load(), 1);
}

TEST(ResultCheck, EmptiedGridAtTheEndOfALetterIsCaught) {
    CaseDir dir;
    SoundBox box;
    regenerateBoxColumns(box.grid, {[](int, int) { return 0; }, {}, {}});
    EXPECT_FALSE(checkResults("letter W"));
    EXPECT_EQ(statusText(), "Diverged: the grid was emptied (letter W)");
}

// Columns a regeneration dries are named with their level and bed; a few of
// them are a shore moving, most of the grid at once is a failed surface.
TEST(ResultCheck, DriedColumnsAreNamedAndMostOfTheGridAtOnceFails) {
    {
        CaseDir dir;
        SoundBox box;
        // Column i = 2 (three of twelve) falls dry.
        regenerateBoxColumns(box.grid, {[](int i, int) { return i == 2 ? 0 : 3; }, {}, {}});
        EXPECT_TRUE(checkRegeneration("the bed regeneration"));
        const std::string log = logText(dir);
        EXPECT_NE(log.find("Grid regeneration (the bed regeneration): 3 of 12 wet columns fell dry, their water "
                           "level below the bed plus the least depth: (2, 2) level 3 m, bed 0 m;"),
                  std::string::npos)
            << log;
        EXPECT_FALSE(resultCheckFailed());
        // The next regeneration compares with the nine columns left.
        EXPECT_TRUE(checkRegeneration("the bed regeneration"));
    }
    {
        CaseDir dir;
        SoundBox box;
        regenerateBoxColumns(box.grid, {[](int i, int) { return i <= 4 ? 0 : 3; }, {}, {}});
        EXPECT_FALSE(checkRegeneration("the surface regeneration"));
        EXPECT_EQ(statusText(), "Diverged: the grid regeneration dried 9 of 12 wet columns (the surface regeneration)");
    }
}

}  // namespace
