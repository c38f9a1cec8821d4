// Start-up of the window program: the title word of "control", the main
// window's caption, the engine started before the window, the number format
// of the window thread.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <wx/app.h>

#include "engine/setup/run/engine_start.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/setup/run/engine_state.h"
#include "gui/main/case_title.h"
#include "gui/main/floxa3_main.h"
#include "gui/main/floxa_frame.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/case_dir.h"

namespace {

struct TitleCase {
    const char* name;
    std::optional<std::string> control;  // nullopt: no file "control"
    std::string titleBytes;              // the title text of Title afterwards
    wxString caption;                    // the main window's caption
};

const std::string Alphabet100 = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s.push_back(static_cast<char>('A' + i % 26));
    return s;
}();
const std::string A67 = std::string(67, 'a');

const TitleCase TitleCases[] = {
    {"Normal", "T River bend\nF 2 W\n", "River", "FLOXA 2wx main window case River"},
    {"CapitalTInEarlierComment", "F 2 W  aTest case\nT Real title\n", "est", "FLOXA 2wx main window case est"},
    {"EmptyFile", "", "", "FLOXA 2wx main window case "},
    {"NoTitleLetter", "F 2 W\nF 20 1\n", "", "FLOXA 2wx main window case "},
    {"MissingFile", std::nullopt, "Have not found file 'control' ",
     "FLOXA 2wx main window case Have not found file 'control' "},
    {"WordOf100Characters", "T " + Alphabet100 + " more\n", Alphabet100.substr(0, 68),
     "FLOXA 2wx main window case " + Alphabet100.substr(0, 68)},
    {"Utf8Word", "T Stra\xc3\x9f" "e am Flu\xc3\x9f\n", "Stra\xc3\x9f" "e", wxString::FromUTF8("FLOXA 2wx main window case Straße")},
    {"Latin1Word", "T Stra\xdf" "e\n", "Stra\xdf" "e", wxString::FromUTF8("FLOXA 2wx main window case Straße")},
    {"Utf8CharacterAtTheCut", "T " + A67 + "\xc3\x9f" "b\n", A67, "FLOXA 2wx main window case " + A67},
    {"Byte255BeforeTheTitle", "F 2 W\n\xff\nT Title\n", "", "FLOXA 2wx main window case "},
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class StartupTitle : public testing::TestWithParam<TitleCase> {};

// The title word as the start-up scan reads it, alone and then through the
// whole start-up; the caption keeps the word even after the engine has read
// the whole title line.
TEST_P(StartupTitle, TitleWordAndCaption) {
    const TitleCase& c = GetParam();
    CaseDir dir;
    if (c.control) dir.write("control", *c.control);

    resetEngineState();
    readTitleWordFromControl();
    EXPECT_EQ(std::string(Title + 1), c.titleBytes);
    EXPECT_FALSE(dir.exists("control") && !c.control) << "the scan alone creates no file";

    resetEngineState();
    ASSERT_TRUE(wxTheApp->OnInit());
    auto* frame = dynamic_cast<FLOXAFrame*>(wxTheApp->GetTopWindow());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), c.caption);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->drawingCount(), 1) << "start-up paints the status display once";
    EXPECT_EQ(frame->GetPosition(), wxPoint(100, 100));
    EXPECT_EQ(frame->GetSize(), wxSize(600, 400));
    EXPECT_FALSE(frame->HasFlag(wxCLOSE_BOX));
    EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));

    // The engine was started: the run sequence ends and "control" exists.
    waitForRunSequence();
    if (!c.control) {
        EXPECT_EQ(dir.read("control"), "no values given\n");
    }
    EXPECT_TRUE(dir.exists("zidido"));
    closeAndDelete(frame);
}

INSTANTIATE_TEST_SUITE_P(Control, StartupTitle, testing::ValuesIn(TitleCases),
                         [](const testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

// The toolkit may take the user's locale; the window thread, which calls the
// engine's writers, keeps the C number format.
TEST(Startup, WindowThreadKeepsTheCNumberFormat) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    char comma[32];
    std::snprintf(comma, sizeof comma, "%.1f", 1.5);
    ASSERT_STREQ(comma, "1,5");

    CaseDir dir;
    dir.write("control", "T Locale\n");
    resetEngineState();
    ASSERT_TRUE(wxTheApp->OnInit());
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char point[32];
    std::snprintf(point, sizeof point, "%.1f", 1.5);
    EXPECT_STREQ(point, "1.5");
    waitForRunSequence();

    auto* frame = dynamic_cast<FLOXAFrame*>(wxTheApp->GetTopWindow());
    ASSERT_NE(frame, nullptr);
    setStimet(5400.0);
    frame->DrawStatus();
    EXPECT_TRUE(frame->statusTexts()[3].EndsWith("5400.000000 seconds or 1.500000 hours"));
    closeAndDelete(frame);
}

TEST(CaseText, UnicodeFromUtf8ElseLatin1) {
    EXPECT_EQ(caseText(""), wxString());
    EXPECT_EQ(caseText(nullptr), wxString());
    EXPECT_EQ(caseText(" Reading data file    "), wxString(" Reading data file    "));
    EXPECT_EQ(caseText("Flu\xc3\x9f"), wxString::FromUTF8("Fluß"));
    EXPECT_EQ(caseText("Flu\xdf"), wxString::FromUTF8("Fluß"));
    EXPECT_EQ(caseText("\xe6\xb2\xb3"), wxString::FromUTF8("河"));
    EXPECT_EQ(caseText("\xff\xfe"), wxString::FromUTF8("ÿþ"));
}

}  // namespace
