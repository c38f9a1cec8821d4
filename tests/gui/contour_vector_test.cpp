// The contour-vector map window: its picture of the converged channel (level
// colours, bed and top arrows by the log law, the vector stride, the grey
// scheme), the shading modes and their menu rule, the one update timer of the
// class, the range dialog, and broken or missing engine data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <wx/image.h>

#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_params.h"
#include "engine/state/engine_lock.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "gui/main/contour_drawing.h"
#include "gui/main/contour_scale_dialog.h"
#include "gui/main/contour_map_frame.h"
#include "gui/main/contour_vector_frame.h"
#include "gui/main/floxa_frame.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/case_dir.h"

namespace {

constexpr Rgb Grey{128, 128, 128};
constexpr Rgb Black{0, 0, 0};

int countColour(const Picture& p, const Rgb& colour) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) n += p.at(x, y) == colour ? 1 : 0;
    return n;
}

Rgb rgbOf(const ContourColour& c) { return Rgb{c.r, c.g, c.b}; }

bool hasText(const ContourVectorDrawing& d, const std::string& text, int x, int y) {
    return std::any_of(d.texts.begin(), d.texts.end(),
                       [&](const CvText& t) { return t.text == text && t.x == x && t.y == y; });
}

double length(const CvArrow& a) { return std::hypot(a.x1 - a.x0, a.y1 - a.y0); }

void savePng(const wxBitmap& bitmap, const std::string& file) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    EXPECT_TRUE(bitmap.ConvertToImage().SaveFile(file, wxBITMAP_TYPE_PNG)) << file;
}

// Eight planes of the plan arrays, as a case with F 236 or F 404 has them,
// in place of the five the box grid makes, for the life of the object.
struct EightPlanes {
    std::vector<std::vector<std::vector<double>>> planes;
    std::vector<std::vector<double*>> rows;
    std::vector<double**> layers;
    double*** kept;
    int keptLayers;
    explicit EightPlanes(double value)
        : planes(8, std::vector<std::vector<double>>(G1 + 2, std::vector<double>(G1_2 + 2, value))),
          rows(8),
          layers(8),
          kept(koominLevel),
          keptLayers(koominLevelLayers) {
        for (int k = 0; k < 8; ++k) {
            for (auto& row : planes[k]) rows[k].push_back(row.data());
            layers[k] = rows[k].data();
        }
        koominLevel = layers.data();
        koominLevelLayers = 8;
    }
    ~EightPlanes() {
        koominLevel = kept;
        koominLevelLayers = keptLayers;
    }
};

// ---- The channel example ---------------------------------------------------------

TEST(ContourVectorMapOnTheChannel, ContoursArrowsStrideAndGreyScheme) {
    CaseDir dir;
    copyChannelExample(dir, 1000);
    resetEngineState();
    ASSERT_EQ(startEngine(), 1);
    ASSERT_TRUE(waitForRunSequence()) << statusText();
    FLOXAFrame* main = openMainWindow("FLOXA3 - Straight channel");
    chooseMenu(main, ID_WATER_FLOW);
    ASSERT_TRUE(pumpUntil([] { return !computationRunning(); }, 120s)) << statusText();

    chooseMenu(main, ID_VIEW_CONTOURS_VECTORS);
    auto* w = dynamic_cast<ContourVectorFrame*>(liveWindow(ContourVectorFrames[0]));
    ASSERT_NE(w, nullptr);
    const std::string title = w->GetTitle().utf8_str().data();
    EXPECT_EQ(title.rfind("FLOXA 2wx contour vector map case ", 0), 0u) << title;
    EXPECT_EQ(title.substr(title.size() - 7), ", win 0") << title;

    // A new window: no contour line, the request for a variable at
    // (20, H − 30) of a picture as large as the client area, so that the text
    // is seen.
    const wxSize client = w->GetClientSize();
    const int W = client.GetWidth(), H = client.GetHeight();
    {
        const Picture p(w->picture());
        ASSERT_EQ(p.width, W);
        ASSERT_EQ(p.height, H);
        EXPECT_EQ(w->lastDrawing().lines, 0);
        EXPECT_TRUE(hasText(w->lastDrawing(), "Choose a variable from the menu", 20, H - 30));
        EXPECT_GT(p.inkIn(20, H - 30, 200, H - 15), 20) << "the text's pixels";
        for (int L = 0; L < ContourLevelCount; ++L)
        {
            // The legend line, 60 pixels and its end point.
            const int n = countColour(p, rgbOf(ContourLevelColours[L]));
            EXPECT_TRUE(n == 60 || n == 61) << "only the legend line of level " << L << ": " << n;
        }
    }

    chooseMenu(w, ID_CV_VAR_HORIZONTAL_VELOCITY);
    chooseMenu(w, ID_CV_VECTOR_SHOW);
    // At the start length the fastest bed arrow is a twentieth of the width;
    // four steps longer make the arrows in mid-channel about a column long
    // at the bed.
    for (int k = 0; k < 4; ++k) chooseMenu(w, ID_PLOT_VECTOR_ENLARGE);
    const ContourVectorDrawing d = w->lastDrawing();
    const Picture p(w->picture());
    EXPECT_GT(d.lines, 7);
    for (int L = 0; L < ContourLevelCount; ++L)
        EXPECT_GT(countColour(p, rgbOf(ContourLevelColours[L])), 20) << "lines of level " << L;
    EXPECT_GT(countColour(p, Grey), 320 * 10);
    EXPECT_GT(countColour(p, Black), 320 * 20);
    int bed = 0, top = 0;
    for (const CvArrow& a : d.arrows) {
        EXPECT_GT(a.x1, a.x0) << "arrow of column " << a.i << "," << a.j;
        (a.bedPen ? bed : top) += 1;
    }
    EXPECT_EQ(bed, 320);
    EXPECT_EQ(top, 320);
    // Mid-channel columns (x = 90..110 m, y = 15..25 m): the top cell's
    // centre 0.94 m and the bed cell's 0.05 m above a bed of roughness
    // 0.05 m.
    const double logLaw = std::log(30 * 0.94 / 0.05) / std::log(30 * 0.05 / 0.05);
    int compared = 0;
    for (const CvArrow& b : d.arrows) {
        if (!b.bedPen || b.i < 19 || b.i > 23 || b.j < 4 || b.j > 6) continue;
        for (const CvArrow& t : d.arrows)
            if (!t.bedPen && t.i == b.i && t.j == b.j) {
                EXPECT_GE(length(b), 25.0);
                EXPECT_LE(length(t), 70.0 * logLaw);
                EXPECT_NEAR(length(t) / length(b), logLaw, 0.15 * logLaw) << "column " << b.i << "," << b.j;
                ++compared;
            }
    }
    EXPECT_EQ(compared, 15);
    // With FLOXA3_CONTOUR_VECTOR_SCREENSHOT set to a file name the picture
    // with arrows of about a column's length at every second column, lifted
    // clear of the legends, is saved there (how the README's picture is made).
    if (const char* shot = std::getenv("FLOXA3_CONTOUR_VECTOR_SCREENSHOT")) {
        const double kept = w->vectorScale;
        for (int k = 0; k < 9; ++k) chooseMenu(w, ID_PLOT_VECTOR_SHRINK);
        chooseMenu(w, ID_CV_VECTOR_INTERVAL);
        for (int k = 0; k < 3; ++k) chooseMenu(w, ID_PLOT_MOVE_UP);  // clear of the legends
        savePng(w->picture(), shot);
        for (int k = 0; k < 3; ++k) chooseMenu(w, ID_PLOT_MOVE_DOWN);
        w->vectorScale = kept;
        w->vectorInterval = 1;
    }

    // Vector interval: 2, 3, 4, 5, 6, 1; at 6 the arrows and the boundary
    // sides stand in the columns i = 2, 8, ..., 38 only.
    const int expected[] = {2, 3, 4, 5, 6};
    for (const int interval : expected) {
        chooseMenu(w, ID_CV_VECTOR_INTERVAL);
        EXPECT_EQ(w->vectorInterval, interval);
    }
    const ContourVectorDrawing six = w->lastDrawing();
    std::set<int> columns;
    for (const CvArrow& a : six.arrows) columns.insert(a.i);
    for (const CvSide& s : six.sides) columns.insert(s.i);
    EXPECT_EQ(columns, (std::set<int>{2, 8, 14, 20, 26, 32, 38}));
    EXPECT_FALSE(six.sides.empty());
    {
        // Shorter arrows (12 to 30 pixels); in the rows of the columns
        // j = 8 (y = 30..35 m) ink at the columns' centres, none in the
        // stretch before each (x = centre − 12 m .. centre − 1.5 m).
        for (int k = 0; k < 4; ++k) chooseMenu(w, ID_PLOT_VECTOR_SHRINK);
        const Picture q(w->picture());
        const double s = six.fitScale;
        // The extents start at the first column's corner x = 5 m, y = 5 m.
        auto xOf = [&](double x) { return static_cast<int>((x - 5.0) * s); };
        const int y0 = H - static_cast<int>(30.0 * s), y1 = H - static_cast<int>(25.0 * s);
        auto greyOrBlack = [&](int x0, int x1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) n += q.at(x, y) == Grey || q.at(x, y) == Black ? 1 : 0;
            return n;
        };
        for (const int i : {14, 20, 26, 32}) {
            const double centre = (i - 1.5) * 5.0;  // columns of 5 m
            EXPECT_GT(greyOrBlack(xOf(centre) - 1, xOf(centre) + 4), 0) << "column " << i;
            EXPECT_EQ(greyOrBlack(xOf(centre - 12.0), xOf(centre - 1.5)), 0) << "before column " << i;
        }
        for (int k = 0; k < 4; ++k) chooseMenu(w, ID_PLOT_VECTOR_ENLARGE);
    }
    chooseMenu(w, ID_CV_VECTOR_INTERVAL);
    EXPECT_EQ(w->vectorInterval, 1);

    // Level/Surface and Vector level: only the black top-cell arrows.
    chooseMenu(w, ID_CV_LEVEL_SURFACE);
    chooseMenu(w, ID_CV_VECTOR_LEVEL);
    {
        const ContourVectorDrawing& top = w->lastDrawing();
        EXPECT_EQ(top.arrows.size(), 320u);
        EXPECT_TRUE(std::none_of(top.arrows.begin(), top.arrows.end(), [](const CvArrow& a) { return a.bedPen; }));
        const Picture q(w->picture());
        EXPECT_EQ(countColour(q, Grey), 0);
        EXPECT_GT(countColour(q, Black), 320 * 20);
    }

    // Change colour: the contours and the colour legend in the greys (the
    // arrows hidden, which would cover the legend).
    chooseMenu(w, ID_CV_VECTOR_HIDE);
    chooseMenu(w, ID_CV_CHANGE_COLOUR);
    {
        const Picture q(w->picture());
        for (int L = 0; L < ContourLevelCount; ++L) {
            const int g = 180 - 30 * L;
            if (L < 6) {
                EXPECT_GT(countColour(q, Rgb{g, g, g}), 60) << "grey " << g;
            }
            const int y = H - 70 - 2 * L;
            EXPECT_EQ(q.at(50, y), (Rgb{g, g, g})) << "legend line " << L;
            if (L != 6) {
                EXPECT_EQ(countColour(q, rgbOf(ContourLevelColours[L])), 0) << "level colour " << L;
            }
        }
    }
    closeAllPlotWindows();
}

// ---- Box grids ---------------------------------------------------------------------

// Colourshade: F 404 alternates 0 and 1, F 236 alone steps 0, 2, 3, 0, and
// without either the mode becomes 0; each from every start mode.
TEST(ContourVectorShading, ColourshadeRule) {
    struct Case {
        int F404, F236;
        int next[4];  // from modes 0..3
    };
    const Case cases[] = {{1, 1, {1, 0, 0, 0}}, {1, 0, {1, 0, 0, 0}}, {0, 1, {2, 0, 3, 0}}, {0, 0, {0, 0, 0, 0}}};
    GridInMemory g(slopedBlock(6, 4));
    const EightPlanes planes(0.0);
    auto* w = new ContourVectorFrame(nullptr, "shade", 0);
    w->Show();
    for (const Case& c : cases)
        for (int from = 0; from < 4; ++from) {
            F404 = c.F404;
            F236 = c.F236;
            w->colourShade = from;
            const int drawn = w->drawingCount();
            chooseMenu(w, ID_CV_COLOURSHADE);
            EXPECT_EQ(w->colourShade, c.next[from]) << "F404 " << c.F404 << " F236 " << c.F236 << " from " << from;
            EXPECT_EQ(w->drawingCount(), drawn + 1);
        }
    F404 = F236 = 0;
    closeAllPlotWindows();
}

// Shade 2: the columns whose bed cell has a slide are grey, no arrows, and
// the outline is solid and 2 pixels wide. Shade 1 with the same history
// everywhere: every wet cell white; a NaN history shades white too.
TEST(ContourVectorShading, SlidesGreyAndConstantHistoryWhite) {
    GridInMemory g(slopedBlock(10, 6));
    ASSERT_TRUE(pointbed && SlideNo && Cxvel && Cyvel);
    int b = 0;
    for (int i = Blocks[1].ifirst; i <= Blocks[1].ilast; ++i)
        for (int j = Blocks[1].jfirst; j <= Blocks[1].jlast; ++j) pointbed[i][j] = ++b;
    NoBedCells = b;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.0;
    // Slides in the columns i = 4 and i = 7.
    for (const int i : {4, 7})
        for (int j = Blocks[1].jfirst; j <= Blocks[1].jlast; ++j) SlideNo[pointbed[i][j]] = 1;
    auto* w = new ContourVectorFrame(nullptr, "slides", 0);
    w->Show();
    w->vectorsShown = 1;
    w->colourShade = 2;
    chooseMenu(w, ID_PLOT_UPDATE_WINDOW);
    const ContourVectorDrawing& d = w->lastDrawing();
    EXPECT_TRUE(d.arrows.empty());
    EXPECT_TRUE(d.sides.empty());
    const Picture p(w->picture());
    const double s = d.fitScale;
    const int H = p.height;
    auto X = [&](double x) { return static_cast<int>((x - 1.0) * s); };
    auto Y = [&](double y) { return H - static_cast<int>((y - 1.0) * s); };
    // Column i spans x = i − 2 .. i − 1.
    EXPECT_EQ(p.at(X(2.5), Y(3.5)), Grey);
    EXPECT_EQ(p.at(X(5.5), Y(3.5)), Grey);
    EXPECT_TRUE(p.isWhite(X(4.5), Y(3.5)));
    EXPECT_TRUE(p.isWhite(X(7.5), Y(3.5)));
    // The north outline y = 6 m: solid, two pixels wide; dotted and one
    // pixel wide in the other modes.
    const Rgb outline{64, 64, 255};
    auto outlineRows = [&](const Picture& q, int x) {
        int n = 0;
        for (int y = Y(6.0) - 2; y <= Y(6.0) + 2; ++y) n += q.at(x, y) == outline ? 1 : 0;
        return n;
    };
    for (int x = X(2.5); x < X(3.5); ++x) EXPECT_EQ(outlineRows(p, x), 2) << "x " << x;
    w->colourShade = 0;
    chooseMenu(w, ID_PLOT_UPDATE_WINDOW);
    {
        const Picture q(w->picture());
        int gaps = 0;
        for (int x = X(2.5); x < X(3.5); ++x) {
            EXPECT_LE(outlineRows(q, x), 1);
            gaps += outlineRows(q, x) == 0 ? 1 : 0;
        }
        EXPECT_GT(gaps, 5) << "dotted";
    }

    // Shade 1, constant history: white; the contours of nothing else.
    ASSERT_EQ(F404, 0);
    EightPlanes eight(0.7);
    auto& planes = eight.planes;
    F404 = 1;
    w->colourShade = 1;
    w->vectorsShown = 0;
    chooseMenu(w, ID_PLOT_UPDATE_WINDOW);
    {
        const Picture q(w->picture());
        // The cells clear of the legends and of the picture's edges.
        for (double x = 2.5; x < 9; x += 1.0)
            for (double y = 2.5; y < 6; y += 1.0) EXPECT_TRUE(q.isWhite(X(x), Y(y))) << x << "," << y;
    }
    // One column lower than the rest: 128 greys darker ... the highest grey
    // 127; a NaN one white.
    planes[5][5][4] = 1.7;
    planes[5][8][4] = std::numeric_limits<double>::quiet_NaN();
    chooseMenu(w, ID_PLOT_UPDATE_WINDOW);
    {
        const Picture q(w->picture());
        EXPECT_EQ(q.at(X(3.5), Y(2.5)), (Rgb{127, 127, 127})) << "column (5, 4)";
        EXPECT_TRUE(q.isWhite(X(6.5), Y(2.5))) << "column (8, 4)";
    }
    F404 = 0;
    closeAllPlotWindows();
}

// The one timer of the class: its ticks go to the window that made it; a
// second window's choices start or stop it but never take it over; any
// Quit ends it; a window closed by the window manager takes its timer along.
TEST(ContourVectorTimer, TicksGoToTheOwnerOnly) {
    GridInMemory g(slopedBlock(6, 4));
    ContourVectorFrame* a = openContourVectorWindow();
    ContourVectorFrame* b = openContourVectorWindow();
    ASSERT_TRUE(a && b);
    chooseMenu(a, ID_PLOT_UPDATE_EVERY_1);
    ASSERT_NE(ContourVectorTimer, nullptr);
    wxTimer* first = ContourVectorTimer;
    int aDrawn = a->drawingCount(), bDrawn = b->drawingCount();
    pumpEvents(2500ms);
    EXPECT_GE(a->drawingCount(), aDrawn + 2);
    EXPECT_EQ(b->drawingCount(), bDrawn);
    chooseMenu(b, ID_PLOT_UPDATE_EVERY_10);
    EXPECT_EQ(ContourVectorTimer, first);
    EXPECT_EQ(first->GetInterval(), 1000);
    chooseMenu(b, ID_PLOT_STOP_UPDATES);
    EXPECT_FALSE(first->IsRunning());
    aDrawn = a->drawingCount();
    pumpEvents(1500ms);
    EXPECT_EQ(a->drawingCount(), aDrawn);
    chooseMenu(b, ID_PLOT_UPDATE_EVERY_1);
    EXPECT_TRUE(first->IsRunning());
    aDrawn = a->drawingCount(), bDrawn = b->drawingCount();
    pumpEvents(1500ms);
    EXPECT_GE(a->drawingCount(), aDrawn + 1);
    EXPECT_EQ(b->drawingCount(), bDrawn);

    chooseMenu(b, ID_PLOT_QUIT);
    EXPECT_EQ(ContourVectorTimer, nullptr);
    pumpEvents(100ms);
    chooseMenu(a, ID_PLOT_UPDATE_EVERY_1);
    ASSERT_NE(ContourVectorTimer, nullptr);
    EXPECT_EQ(ContourVectorTimer->GetOwner(), a);
    EXPECT_TRUE(ContourVectorTimer->IsRunning());
    // Closed as the window manager closes it, while its timer runs.
    a->Close(true);
    pumpUntil([] { return liveWindow(ContourVectorFrames[0]) == nullptr; }, 2s);
    pumpEvents(200ms);
    EXPECT_EQ(ContourVectorTimer, nullptr);
    pumpEvents(1500ms);
    closeAllPlotWindows();
}

// Scale/Values: the typed range 0.8 .. 1.2 and Interpolate; the window
// draws its levels from it, while a contour map keeps its automatic range.
TEST(ContourVectorRange, ValuesFromTheDialog) {
    GridInMemory g(slopedBlock(10, 6));
    ContourMapFrame* map = openContourMapWindow();
    ContourVectorFrame* w = openContourVectorWindow();
    ASSERT_TRUE(map && w);
    chooseMenu(w, ID_CV_VAR_BED_LEVEL);
    chooseMenu(w, ID_PLOT_SCALE_VALUES);
    contourBox* box = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* found = dynamic_cast<contourBox*>(window)) box = found;
    ASSERT_NE(box, nullptr);
    box->TextCtrl1->SetValue("1.2");
    box->TextCtrl2->SetValue("0.8");
    const int drawn = w->drawingCount();
    wxCommandEvent press(wxEVT_BUTTON, static_cast<int>(contourBox::ID_BUTTON3));
    press.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(press);
    EXPECT_EQ(w->rangeMode, 1);
    EXPECT_EQ(map->rangeMode, 0);
    EXPECT_GT(w->drawingCount(), drawn);
    for (int L = 0; L < ContourLevelCount; ++L)
        EXPECT_NEAR(ContourLevels[L], 0.8 + ContourLevelShares[L] * 0.4, 1e-12) << "level " << L;
    EXPECT_EQ(w->lastDrawing().legend, "Bed level, min: 0.800000 m, max 1.200000 m");
    closeAllPlotWindows();
}

// Broken and missing data: block 2 chosen on a grid of one block draws block
// 1; the letter '*' leaves the range alone; bad cell and bed numbers, a
// diverged speed and a missing array draw without reading past the arrays.
TEST(ContourVectorData, BadNumbersMissingArraysAndBlocks) {
    GridInMemory g(slopedBlock(8, 5));
    auto* w = new ContourVectorFrame(nullptr, "data", 0);
    w->Show();
    w->rangeMin = -3.0;
    w->rangeMax = 7.0;
    ContourVectorBlockShown = 2;
    chooseMenu(w, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(w->lastDrawing().block, 1);
    EXPECT_EQ(w->lastDrawing().lines, 0);
    EXPECT_EQ(w->rangeMin, -3.0);
    EXPECT_EQ(w->rangeMax, 7.0);
    EXPECT_EQ(w->lastDrawing().legend, "Choose a variable from the menu");

    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.0;
    Cxvel[g.grid.topCell(4, 3)] = 1e30;
    Cyvel[g.grid.topCell(5, 3)] = std::numeric_limits<double>::quiet_NaN();
    pointbed[3][3] = NoBedCells + 50;
    zval[6][4][0] = NoCells + 10;
    Ccellt[g.grid.bottomCell(7, 2)] = NoCells + 3;
    w->vectorsShown = 1;
    w->colourShade = 3;
    chooseMenu(w, ID_PLOT_UPDATE_WINDOW);
    EXPECT_FALSE(w->lastDrawing().arrows.empty());
    for (const CvArrow& a : w->lastDrawing().arrows) {
        EXPECT_LE(std::abs(a.x1), 1000000);
        EXPECT_FALSE(a.i == 6 && a.j == 4);
    }
    w->colourShade = 2;
    chooseMenu(w, ID_PLOT_UPDATE_WINDOW);

    double* kept = Cporosity;
    Cporosity = nullptr;
    chooseMenu(w, ID_CV_VAR_POROSITY);
    EXPECT_EQ(w->lastDrawing().legend, "Porosity: not available");
    Cporosity = kept;
    closeAllPlotWindows();
}

// A flow-only case (no F 37) has the concentration arrays, full of zeros:
// after the bed level, the map says the case computes no concentration and
// traces none of the zeros; with F 37 the same arrays are traced.
TEST(ContourVectorData, SedimentConcentrationOfAFlowOnlyCase) {
    GridInMemory g(slopedBlock(10, 6));
    std::vector<double> size0(MaxCeller, 0.0), size1(MaxCeller, 0.0);
    for (int c = 1; c <= NoCells; ++c) {
        const auto k = static_cast<std::size_t>(c);
        size0[k] = size1[k] = 0.001 * c;
    }
    double* rows[2] = {size0.data(), size1.data()};
    double** const held = Cconc;
    Cconc = rows;
    ASSERT_EQ(FlagTSC, 0);
    ContourVectorFrame* w = openContourVectorWindow();
    ASSERT_NE(w, nullptr);
    chooseMenu(w, ID_CV_VAR_BED_LEVEL);
    ASSERT_GT(w->lastDrawing().lines, 0);
    chooseMenu(w, ID_CV_VAR_SEDIMENT_CONCENTRATION);
    EXPECT_EQ(w->lastDrawing().legend, "Sediment concentration: not available");
    EXPECT_EQ(w->lastDrawing().lines, 0);
    FlagTSC = 1;
    chooseMenu(w, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(w->lastDrawing().legend.rfind("Sediment concentration", 0), 0u) << w->lastDrawing().legend;
    EXPECT_NE(w->lastDrawing().legend, "Sediment concentration: not available");
    EXPECT_GT(w->lastDrawing().lines, 0);
    FlagTSC = 0;
    closeAllPlotWindows();
    Cconc = held;
}

// The menus: eight, in order, with the twenty quantities always offered.
TEST(ContourVectorMenus, EightMenusAndTwentyQuantities) {
    GridInMemory g(slopedBlock(4, 3));
    auto* w = new ContourVectorFrame(nullptr, "menus", 0);
    const char* titles[] = {"File", "Grid", "Scale", "Move", "Variable", "Vector", "&Level", "&Timer"};
    ASSERT_EQ(w->menuBar->GetMenuCount(), 8u);
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(w->menuBar->GetMenuLabel(k), titles[k]);
    EXPECT_EQ(w->variableMenu->GetMenuItemCount(), 20u);
    EXPECT_EQ(w->vectorMenu->GetMenuItemCount(), 8u);
    EXPECT_EQ(w->variable, '*');
    EXPECT_EQ(w->offsetY, 0);
    chooseMenu(w, ID_PLOT_MOVE_UP);
    EXPECT_EQ(w->offsetY, 80);
    chooseMenu(w, ID_CV_VAR_FROUDE_NUMBER);
    PlotLevel = 3;
    chooseMenu(w, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(PlotLevel, 1) << "a bed quantity draws at the bed";
    w->Close(true);
    closeAllPlotWindows();
}

}  // namespace
