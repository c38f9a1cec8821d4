// The longitudinal and cross-section profile windows: the converged channel
// in both (bed and surface lines parallel at the computed depth, the shades
// of the speed, the filled area of the section), the bed layers of a sediment
// case, the edge commands, the class timers, and lines outside the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <wx/image.h>

#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/engine_lock.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "gui/main/contour_scale_dialog.h"
#include "gui/main/floxa_frame.h"
#include "gui/main/contour_vector_frame.h"
#include "gui/main/long_frame.h"
#include "gui/main/map_frame.h"
#include "gui/main/profile_frame.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/case_dir.h"

namespace {

constexpr Rgb Red{255, 0, 0};
constexpr Rgb Blue{0, 0, 255};

void savePng(const wxBitmap& bitmap, const std::string& file) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    EXPECT_TRUE(bitmap.ConvertToImage().SaveFile(file, wxBITMAP_TYPE_PNG)) << file;
}

// The mean row of the pixels of `colour` in column x; -1 for none.
double meanRow(const Picture& p, int x, const Rgb& colour) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        if (p.at(x, y) == colour) sum += y, ++n;
    return n ? sum / n : -1.0;
}

// Least-squares slope of y over x.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t k = 0; k < x.size(); ++k) sx += x[k], sy += y[k], sxx += x[k] * x[k], sxy += x[k] * y[k];
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

double speed(int c) { return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]); }

// The converged channel example in memory and the main window.
class ChannelProfiles : public ::testing::Test {
protected:
    CaseDir dir;
    FLOXAFrame* main = nullptr;
    void SetUp() override {
        copyChannelExample(dir, 1500);
        resetEngineState();
        ASSERT_EQ(startEngine(), 1);
        ASSERT_TRUE(waitForRunSequence()) << statusText();
        main = openMainWindow("FLOXA3 - Straight channel");
        chooseMenu(main, ID_WATER_FLOW);
        ASSERT_TRUE(pumpUntil([] { return !computationRunning(); }, 120s)) << statusText();
    }
    void TearDown() override { closeAllPlotWindows(); }
};

// Along the middle line j = 5 with the levels 1.3^16 times higher: the red
// bed falls 0.136 m from west to east, the blue surface runs parallel to it
// at the slope of the bed, one depth above it; the speed shades the top
// cells darkest.
TEST_F(ChannelProfiles, LongitudinalBedAndSurfaceParallelAtTheDepth) {
    chooseMenu(main, ID_VIEW_LONGITUDINAL);
    auto* w = dynamic_cast<LongFrame*>(liveWindow(LongFrames[0]));
    ASSERT_NE(w, nullptr);
    const std::string title = w->GetTitle().utf8_str().data();
    EXPECT_EQ(title.rfind("FLOXA 2wx longitudinal profile window 0 case ", 0), 0u) << title;
    ASSERT_EQ(LongProfileIndex, 2);
    for (int k = 0; k < 3; ++k) chooseMenu(w, ID_SLICE_NEXT);
    ASSERT_EQ(LongProfileIndex, 5);
    for (int k = 0; k < 16; ++k) chooseMenu(w, ID_SLICE_HIGHER);
    const double vs = std::pow(1.3, 16);
    EXPECT_NEAR(w->verticalScale, vs, 1e-9);

    // The scale by hand, from the client area the picture fills.
    const wxSize client = w->GetClientSize();
    const int W = client.GetWidth(), H = client.GetHeight();
    const int j = 5;
    const GridBlock& b = Blocks[1];
    double zmin = 1e10, zmax = -1e9;
    for (int i = b.ifirst; i <= b.ilast; ++i) {
        zmin = std::min(zmin, zval[i][j][1]);
        zmax = std::max(zmax, zval[i][j][znumber]);
    }
    const double s = std::min(W / 200.00001, H / (zmax - zmin + 1e-5));
    EXPECT_NEAR(w->lastDrawing().pixelScale, s, 1e-6);
    const Picture p(w->picture());
    ASSERT_EQ(p.height, H);

    // Bed rows at the middle of the first and the last column.
    const double dx = 200.0 / (b.ilast - b.ifirst + 1);
    auto column = [&](int i) { return static_cast<int>((i - b.ifirst + 0.5) * dx * s); };
    const double west = meanRow(p, column(b.ifirst), Red), east = meanRow(p, column(b.ilast), Red);
    ASSERT_GT(west, 0);
    ASSERT_GT(east, 0);
    const double fall = (b.ilast - b.ifirst) * dx * 0.00068 * s * vs;
    EXPECT_NEAR(east - west, fall, 2.0);

    std::vector<double> xs, ys;
    for (int x = column(10); x <= column(35); ++x) {
        const double y = meanRow(p, x, Blue);
        if (y < 0) continue;
        xs.push_back(x / s);
        ys.push_back(y);
    }
    ASSERT_GT(xs.size(), 100u);
    // The surface's own slope along the line, from the grid levels.
    std::vector<double> xz, zs;
    for (int i = 10; i <= 35; ++i) {
        xz.push_back((i - b.ifirst + 1) * dx);
        zs.push_back(zval[i][j][znumber]);
    }
    const double surfaceSlope = -slope(xz, zs);
    EXPECT_NEAR(surfaceSlope, 0.00068, 0.15 * 0.00068) << "the computed surface runs parallel to the bed";
    const double expected = surfaceSlope * s * vs;
    EXPECT_NEAR(slope(xs, ys), expected, 0.05 * expected);
    for (const int i : {12, 20, 30}) {
        const double h = zval[i][j][znumber] - zval[i][j][1];
        EXPECT_NEAR(h, 0.99, 0.03);
        EXPECT_NEAR(meanRow(p, column(i), Red) - meanRow(p, column(i), Blue), h * s * vs, 2.0) << "column " << i;
    }

    // Speed shades: the top cell darkest, the bed cell lightest.
    chooseMenu(w, ID_SLICE_VAR_HORIZONTAL_VELOCITY);
    chooseMenu(w, ID_SLICE_GRID_FILL);
    double vmin = 1e9, vmax = -1e9;
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int c = static_cast<int>(zval[i][j][0]); c > 0; c = Ccellt[c]) {
            vmin = std::min(vmin, speed(c));
            vmax = std::max(vmax, speed(c));
        }
    EXPECT_DOUBLE_EQ(ContourMin, vmin);
    EXPECT_DOUBLE_EQ(ContourMax, vmax);
    char legend[128];
    std::snprintf(legend, sizeof legend, "Horizontal velocity: max %lf min %lf m/s", vmax, vmin);
    EXPECT_EQ(w->lastDrawing().legend, legend);
    {
        const Picture q(w->picture());
        const int x = column(20);
        const int bedRow = static_cast<int>(meanRow(q, x, Red)), topRow = static_cast<int>(meanRow(q, x, Blue));
        const Rgb nearBed = q.at(x, bedRow - 3), nearTop = q.at(x, topRow + 3);
        EXPECT_EQ(nearBed.r, 128);
        EXPECT_EQ(nearTop.r, 128);
        EXPECT_GT(nearBed.g, nearTop.g + 100) << "the bed cell lighter than the top cell";
        EXPECT_LE(nearTop.g, 40);
    }
    // With FLOXA3_LONG_PROFILE_SCREENSHOT set to a file name the picture,
    // cells outlined, is saved there (how the README's picture is made).
    if (const char* shot = std::getenv("FLOXA3_LONG_PROFILE_SCREENSHOT")) {
        chooseMenu(w, ID_SLICE_GRID_SHOW);
        savePng(w->picture(), shot);
    }
}

// Velocity arrows are seen from the start: on the converged channel the
// fastest arrow of a new plan map and a new longitudinal profile is at least
// 10 pixels long once the vectors are shown, and "e" and "s" then lengthen
// and shorten it by 1.3 and 0.8 (up to the whole pixels), the legend speed
// following.
TEST_F(ChannelProfiles, ArrowsSeenOnFirstOpening) {
    chooseMenu(main, ID_VIEW_PLAN);
    auto* map = dynamic_cast<MapFrame*>(liveWindow(MapFrames[0]));
    ASSERT_NE(map, nullptr);
    chooseMenu(map, ID_MAP_VECTOR_SHOW);
    const auto longestMapArrow = [map] {
        double longest = 0;
        for (const MapArrow& a : map->lastDrawing().arrows)
            longest = std::max(longest, std::hypot(a.x1 - a.x0, a.y1 - a.y0));
        return longest;
    };
    const double mapStart = longestMapArrow();
    EXPECT_GE(mapStart, 10.0);
    EXPECT_LE(mapStart, map->GetClientSize().GetWidth() / 20.0 * 1.1 + 1.0);
    const double mapFactor = map->lastDrawing().vectorFactor;
    chooseMenu(map, ID_PLOT_VECTOR_ENLARGE);
    EXPECT_NEAR(longestMapArrow(), 1.3 * mapStart, 2.0);
    EXPECT_DOUBLE_EQ(map->lastDrawing().vectorFactor, 1.3 * mapFactor);
    chooseMenu(map, ID_PLOT_VECTOR_SHRINK);
    EXPECT_NEAR(longestMapArrow(), 1.04 * mapStart, 2.0);

    chooseMenu(main, ID_VIEW_LONGITUDINAL);
    auto* w = dynamic_cast<LongFrame*>(liveWindow(LongFrames[0]));
    ASSERT_NE(w, nullptr);
    chooseMenu(w, ID_SLICE_VECTOR_SHOW);
    const double longStart = w->lastDrawing().longestArrow;
    EXPECT_GE(longStart, 10.0);
    EXPECT_GT(w->lastDrawing().arrows, 0);
    const double longFactor = w->lastDrawing().vectorFactor;
    // The legend arrow of 80 pixels stands for a speed of the channel's order
    // (about 1 m/s), not thousands.
    const std::string legend = [&] {
        for (const SliceText& t : w->lastDrawing().texts)
            if (t.text.rfind("Velocity ", 0) == 0) return t.text;
        return std::string();
    }();
    double legendSpeed = 0;
    ASSERT_EQ(std::sscanf(legend.c_str(), "Velocity %lf", &legendSpeed), 1) << legend;
    EXPECT_NEAR(legendSpeed, 80.0 / longFactor, 1e-6 * legendSpeed);
    EXPECT_LT(legendSpeed, 20.0);
    chooseMenu(w, ID_PLOT_VECTOR_ENLARGE);
    EXPECT_NEAR(w->lastDrawing().longestArrow, 1.3 * longStart, 2.0);
    EXPECT_DOUBLE_EQ(w->lastDrawing().vectorFactor, 1.3 * longFactor);
    chooseMenu(w, ID_PLOT_VECTOR_SHRINK);
    chooseMenu(w, ID_PLOT_VECTOR_SHRINK);
    EXPECT_NEAR(w->lastDrawing().longestArrow, 1.3 * 0.64 * longStart, 2.0);
}

// Across the channel at i = 20 with the levels 1.3^10 times higher, lifted
// by two Ups: the fill between the bed and the surface covers B × h pixels
// at the section's scale; the speed is highest near the surface in the
// middle and lowest at the bed and walls.
TEST_F(ChannelProfiles, CrossSectionAreaShadesAndFill) {
    chooseMenu(main, ID_VIEW_CROSS_SECTION);
    auto* w = dynamic_cast<ProfileFrame*>(liveWindow(ProfileFrames[0]));
    ASSERT_NE(w, nullptr);
    const std::string title = w->GetTitle().utf8_str().data();
    EXPECT_EQ(title.rfind("FLOXA 2wx profile window 0 case ", 0), 0u) << title;
    ASSERT_EQ(CrossSectionIndex, 2);
    for (int k = 0; k < 18; ++k) chooseMenu(w, ID_SLICE_NEXT);
    ASSERT_EQ(CrossSectionIndex, 20);
    for (int k = 0; k < 10; ++k) chooseMenu(w, ID_SLICE_HIGHER);
    // With offsetY 0 the bed lies on y = H, just under the picture.
    EXPECT_LT(meanRow(Picture(w->picture()), w->GetClientSize().GetWidth() / 2, Red), 0);
    chooseMenu(w, ID_PLOT_MOVE_UP);
    chooseMenu(w, ID_PLOT_MOVE_UP);
    const double vs = std::pow(1.3, 10);
    const wxSize client = w->GetClientSize();
    const int W = client.GetWidth(), H = client.GetHeight();
    const int i = 20;
    const GridBlock& b = Blocks[1];
    double zmin = 1e10, zmax = -1e9;
    for (int j = b.jfirst; j <= b.jlast; ++j) {
        zmin = std::min(zmin, zval[i][j][1]);
        zmax = std::max(zmax, zval[i][j][znumber]);
    }
    const double s = std::min(W / 40.00001, H / (zmax - zmin + 1e-5));
    EXPECT_NEAR(w->lastDrawing().pixelScale, s, 1e-6);
    const double h = zval[i][5][znumber] - zval[i][5][1];
    const Picture p(w->picture());
    const int bed = H - 80, top = bed - static_cast<int>(h * s * vs) - 3;
    int filled = 0;
    for (int y = top; y <= bed; ++y)
        for (int x = 0; x < W; ++x) filled += p.isWhite(x, y) ? 0 : 1;
    const double area = 40.0 * h * s * s * vs;
    EXPECT_NEAR(filled, area, 0.03 * area);
    EXPECT_EQ(p.at(0, bed - 50), Red) << "south wall";
    EXPECT_EQ(p.at(static_cast<int>(40.0 * s), bed - 50), Red) << "north wall";

    // The speed: darkest in the upper half of the middle third, cyan at the
    // bed next to the walls.
    chooseMenu(w, ID_SLICE_VAR_HORIZONTAL_VELOCITY);
    const Picture q(w->picture());
    // Over most of the 40 m width the converged speed is nearly uniform, so
    // the darkest shade covers a band: its centre is what lies in the middle.
    int darkest = 256;
    for (int y = top + 2; y < bed - 1; ++y)
        for (int x = 2; x < W - 2; ++x) {
            const Rgb c = q.at(x, y);
            if (c.r == 0 && c.g == c.b && c.g > 0 && c.g < darkest) darkest = c.g;
        }
    ASSERT_LT(darkest, 256);
    long sumX = 0, sumY = 0, count = 0;
    for (int y = top + 2; y < bed - 1; ++y)
        for (int x = 2; x < W - 2; ++x) {
            const Rgb c = q.at(x, y);
            if (c.r == 0 && c.g == c.b && c.g == darkest) sumX += x, sumY += y, ++count;
        }
    const int dx = static_cast<int>(sumX / count), dy = static_cast<int>(sumY / count);
    EXPECT_GT(dx, W / 3);
    EXPECT_LT(dx, 2 * W / 3);
    EXPECT_LT(dy, (top + bed) / 2);
    // Along the bed light shades only, the lightest, cyan (0, 255, 255), in
    // the bed cells near each wall.
    int cyanSouth = 0, cyanNorth = 0;
    for (int x = 2; x < W - 2; ++x) {
        const Rgb c = q.at(x, bed - 3);
        if (c.r != 0 || c.g != c.b || c.g == 0) continue;  // a cell's outline
        EXPECT_GE(c.g, 200) << "x " << x;
        if (c != Rgb{0, 255, 255}) continue;
        if (x < W / 4) ++cyanSouth;
        if (x > 3 * W / 4) ++cyanNorth;
    }
    EXPECT_GT(cyanSouth, 10);
    EXPECT_GT(cyanNorth, 10);
    // With FLOXA3_CROSS_SECTION_SCREENSHOT set, the same with the vectors.
    if (const char* shot = std::getenv("FLOXA3_CROSS_SECTION_SCREENSHOT")) {
        chooseMenu(w, ID_SLICE_VECTOR_SHOW);
        for (int k = 0; k < 8; ++k) chooseMenu(w, ID_PLOT_VECTOR_ENLARGE);
        savePng(w->picture(), shot);
        chooseMenu(w, ID_SLICE_VECTOR_HIDE);
    }

    // No variable, then Pressure: no fill; Horizontal velocity: fill.
    chooseMenu(w, ID_SLICE_NO_VARIABLE);
    chooseMenu(w, ID_SLICE_VAR_PRESSURE);
    EXPECT_FALSE(w->lastDrawing().filled);
    chooseMenu(w, ID_SLICE_VAR_HORIZONTAL_VELOCITY);
    EXPECT_TRUE(w->lastDrawing().filled);
}

// ---- Box grids ---------------------------------------------------------------------

// Bed layers of a sediment case (F 37 = 3): a layer of 0.2 m mostly of size
// 1 over one of 0.3 m mostly of size 2, down to a lower limit 0.5 m under
// the bed: a navy and a blue band between y(bed), y(bed − 0.2) and
// y(bed − 0.5); outlined on white after the second ShowBed; none with F 37 =
// 2.
TEST(LongProfileBedLayers, TwoLayersInTheirSizeColours) {
    GridInMemory g(slopedBlock(10, 4));
    ASSERT_TRUE(Cbedcell && BlayerTop && pointbed);
    const int columns = (G1 + 3) * (G1_2 + 3);
    // [layer][entry][bed column]: entry 0 the thickness, 1 and 2 the sizes.
    std::vector<std::vector<std::vector<double>>> table(3, std::vector<std::vector<double>>(3, std::vector<double>(columns, 0.0)));
    std::vector<std::vector<double*>> rows(3);
    std::vector<double**> layers(3);
    for (int l = 0; l < 3; ++l) {
        for (auto& row : table[l]) rows[l].push_back(row.data());
        layers[l] = rows[l].data();
    }
    double*** kept = BSedDistrib;
    BSedDistrib = layers.data();
    const int keptSizes = F79_2, keptLayers = F134;
    F79_2 = 2;
    F134 = 2;
    int bc = 0;
    const GridBlock& B = Blocks[1];
    for (int i = B.ifirst; i <= B.ilast; ++i)
        for (int j = B.jfirst; j <= B.jlast; ++j) {
            pointbed[i][j] = ++bc;
            for (int k = 1; k <= 3; ++k) Cbedcell[g.grid.cell(i, j, k)] = bc;
            BlayerTop[bc] = 1;
            table[1][0][bc] = 0.2, table[1][1][bc] = 0.7, table[1][2][bc] = 0.3;
            table[0][0][bc] = 0.3, table[0][1][bc] = 0.4, table[0][2][bc] = 0.6;
        }
    NoBedCells = bc;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[3][i][j] = zval[i][j][1] - 0.5;
    FlagTSC = 3;
    auto* w = new LongFrame(nullptr, "layers", 0);
    w->Show();
    w->offsetY = -100;
    for (int k = 0; k < 5; ++k) chooseMenu(w, ID_SLICE_HIGHER);
    chooseMenu(w, ID_SLICE_GRID_SHOW_BED);
    const SliceDrawing& d = w->lastDrawing();
    EXPECT_EQ(d.layers, 2 * 10);
    const Picture p(w->picture());
    const double s = d.pixelScale * w->verticalScale;
    const int H = p.height;
    // Column i = 6 spans x = 4..5 m; its bed at x = 4.5 m is 4.5 m high.
    const int x = static_cast<int>(4.5 * d.pixelScale);
    auto y = [&](double z) { return H + 100 - static_cast<int>((z - d.zmin) * s); };
    const double bedZ = 4.5;
    EXPECT_EQ(p.at(x, y(bedZ - 0.1)), (Rgb{0, 0, 128}));
    EXPECT_EQ(p.at(x, y(bedZ - 0.35)), (Rgb{0, 0, 255}));
    EXPECT_TRUE(p.isWhite(x, y(bedZ - 0.6)));
    chooseMenu(w, ID_SLICE_GRID_SHOW_BED);
    EXPECT_EQ(w->bedMode, 2);
    {
        const Picture q(w->picture());
        EXPECT_TRUE(q.isWhite(x, y(bedZ - 0.1)));
        EXPECT_TRUE(q.isWhite(x, y(bedZ - 0.35)));
        const int edge = y(bedZ - 0.5);
        EXPECT_TRUE(q.at(x, edge - 1) == Blue || q.at(x, edge) == Blue || q.at(x, edge + 1) == Blue)
            << "the lower layer's bottom edge";
    }
    chooseMenu(w, ID_SLICE_GRID_SHOW_BED);
    EXPECT_EQ(w->bedMode, 0);
    FlagTSC = 2;
    w->bedMode = 1;
    chooseMenu(w, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(w->lastDrawing().layers, 0);
    closeAllPlotWindows();
    BSedDistrib = kept;
    F79_2 = keptSizes;
    F134 = keptLayers;
}

// The edge commands: Next at the last line stays and redraws; Thinner then
// Thicker restores both scales; Block 2 of a one-block case does nothing;
// Stop refreshing freezes the picture; the cross-section's zoom keeps the
// offsets.
TEST(ProfileWindowsEdges, LastLineScalesBlocksAndFreezing) {
    GridInMemory g(slopedBlock(8, 5));
    LongFrame* lw = openLongWindow();
    ProfileFrame* pw = openProfileWindow();
    ASSERT_TRUE(lw && pw);
    struct Step {
        PlotFrame* frame;
        int* index;
        int last;
    };
    const Step steps[] = {{lw, &LongProfileIndex, Blocks[1].jlast}, {pw, &CrossSectionIndex, Blocks[1].ilast}};
    for (const Step& st : steps) {
        *st.index = st.last;
        const int drawn = st.frame->drawingCount();
        chooseMenu(st.frame, ID_SLICE_NEXT);
        EXPECT_EQ(*st.index, st.last);
        EXPECT_EQ(st.frame->drawingCount(), drawn + 1);
        chooseMenu(st.frame, ID_SLICE_PREVIOUS);
        EXPECT_EQ(*st.index, st.last - 1);
    }
    chooseMenu(lw, ID_SLICE_THINNER);
    chooseMenu(lw, ID_SLICE_THICKER);
    EXPECT_NEAR(lw->scale, 1.0, 1e-12);
    EXPECT_NEAR(lw->verticalScale, 1.0, 1e-12);

    for (PlotFrame* f : {static_cast<PlotFrame*>(lw), static_cast<PlotFrame*>(pw)}) {
        const int drawn = f->drawingCount();
        chooseMenu(f, ID_SLICE_GRID_BLOCK2);
        EXPECT_EQ(f->drawingCount(), drawn);
    }
    EXPECT_EQ(LongBlockShown, 1);
    EXPECT_EQ(ProfileBlockShown, 1);

    pw->offsetX = 100;
    pw->offsetY = 60;
    chooseMenu(pw, ID_PLOT_ENLARGE);
    EXPECT_DOUBLE_EQ(pw->scale, 1.2);
    EXPECT_EQ(pw->offsetX, 100);
    EXPECT_EQ(pw->offsetY, 60);

    chooseMenu(lw, ID_SLICE_STOP_REFRESHING);
    const int frozen = lw->drawingCount();
    chooseMenu(lw, ID_PLOT_UPDATE_WINDOW);
    chooseMenu(lw, ID_SLICE_HIGHER);
    EXPECT_EQ(lw->drawingCount(), frozen);
    chooseMenu(lw, ID_SLICE_STOP_REFRESHING);
    chooseMenu(lw, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(lw->drawingCount(), frozen + 1);

    // A line outside the grid draws no cell and reads nothing past the
    // arrays; a one-column block gives a finite vector scale.
    LongProfileIndex = 5000;
    CrossSectionIndex = -7;
    chooseMenu(lw, ID_PLOT_UPDATE_WINDOW);
    chooseMenu(pw, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(lw->lastDrawing().cells, 0);
    EXPECT_EQ(pw->lastDrawing().cells, 0);
    closeAllPlotWindows();
}

// The class timers of both profile kinds: ticks go to the window that made
// the timer; a window closed by the window manager takes it along.
TEST(ProfileWindowsTimers, TicksToTheOwnerAndNoneAfterItCloses) {
    GridInMemory g(slopedBlock(6, 4));
    struct Kind {
        std::function<PlotFrame*()> open;
        wxTimer** timer;
    };
    const Kind kinds[] = {{[] { return static_cast<PlotFrame*>(openLongWindow()); }, &LongTimer},
                          {[] { return static_cast<PlotFrame*>(openProfileWindow()); }, &ProfileTimer}};
    for (const Kind& k : kinds) {
        PlotFrame* a = k.open();
        PlotFrame* b = k.open();
        ASSERT_TRUE(a && b);
        chooseMenu(a, ID_PLOT_UPDATE_EVERY_1);
        ASSERT_NE(*k.timer, nullptr);
        const int aDrawn = a->drawingCount(), bDrawn = b->drawingCount();
        chooseMenu(b, ID_PLOT_UPDATE_EVERY_10);
        EXPECT_EQ((*k.timer)->GetInterval(), 1000);
        pumpEvents(2500ms);
        EXPECT_GE(a->drawingCount(), aDrawn + 2);
        EXPECT_EQ(b->drawingCount(), bDrawn);
        a->Close(true);
        pumpEvents(200ms);
        EXPECT_EQ(*k.timer, nullptr);
        pumpEvents(1200ms);
        chooseMenu(b, ID_PLOT_UPDATE_EVERY_1);
        ASSERT_NE(*k.timer, nullptr);
        chooseMenu(b, ID_PLOT_QUIT);
        EXPECT_EQ(*k.timer, nullptr);
        closeAllPlotWindows();
    }
}

// The range: Scale/Values of a longitudinal window and Interpolate redraw
// that window with the typed range; a cross-section window keeps its own
// automatic range until its own Values fix another, which leaves the
// longitudinal window's range alone.
TEST(ProfileWindowsRange, ValuesOfBothKinds) {
    GridInMemory g(slopedBlock(8, 5));
    ASSERT_TRUE(Pres);
    for (int c = 1; c <= NoCells; ++c) Pres[c] = 0.01 * c;
    LongFrame* lw = openLongWindow();
    ProfileFrame* pw = openProfileWindow();
    ASSERT_TRUE(lw && pw);
    EXPECT_EQ(lw->rangeMode, 0);
    chooseMenu(lw, ID_PLOT_SCALE_VALUES);
    contourBox* box = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* found = dynamic_cast<contourBox*>(window)) box = found;
    ASSERT_NE(box, nullptr);
    box->TextCtrl1->SetValue("2.5");
    box->TextCtrl2->SetValue("-0.5");
    const int drawn = lw->drawingCount();
    wxCommandEvent press(wxEVT_BUTTON, static_cast<int>(contourBox::ID_BUTTON3));
    press.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(press);
    EXPECT_EQ(lw->rangeMode, 1);
    EXPECT_GT(lw->drawingCount(), drawn);
    EXPECT_EQ(lw->lastDrawing().legend, "Pressure: max 2.500000 min -0.500000 Pa");

    // The cross-section keeps its automatic range ...
    chooseMenu(pw, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(pw->rangeMode, 0);
    EXPECT_NE(pw->rangeMax, 2.5);
    const std::string automatic = pw->lastDrawing().legend;
    // ... and its own Values answer it alone.
    chooseMenu(pw, ID_PLOT_SCALE_VALUES);
    box = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* found = dynamic_cast<contourBox*>(window); found && liveWindow(WindowSlot(found))) box = found;
    ASSERT_NE(box, nullptr);
    box->TextCtrl1->SetValue("3");
    box->TextCtrl2->SetValue("1");
    press.SetId(static_cast<int>(contourBox::ID_BUTTON3));
    press.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(press);
    EXPECT_EQ(pw->rangeMode, 1);
    EXPECT_EQ(pw->lastDrawing().legend, "Pressure: max 3.000000 min 1.000000 Pa");
    chooseMenu(lw, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(lw->lastDrawing().legend, "Pressure: max 2.500000 min -0.500000 Pa");
    closeAllPlotWindows();
}

// A block one column long gives the longitudinal window a vector scale of 1,
// not a division by zero; with F 236 on a one-block case the missing block
// 2 is passed over and the width is fitted to block 1.
TEST(ProfileWindowsBlocks, OneColumnAndAnEmptySecondBlock) {
    GridInMemory g(slopedBlock(1, 4));
    F236 = 1;
    auto* w = new LongFrame(nullptr, "one column", 0);
    EXPECT_EQ(w->vectorScale, 1.0);
    w->Show();
    chooseMenu(w, ID_PLOT_UPDATE_WINDOW);
    const SliceDrawing& d = w->lastDrawing();
    EXPECT_EQ(d.blocks, std::vector<int>{1});
    EXPECT_NEAR(d.length, 1.0, 1e-12);
    EXPECT_EQ(d.cells, 3);
    F236 = 0;
    closeAllPlotWindows();
}

// The main window's Quit with a contour-vector map, a longitudinal profile
// and a cross-section each owning its class's running timer: every timer
// goes with its window and no tick reaches a window that is gone.
TEST(ClassTimers, MainQuitTakesEveryClassTimerAlong) {
    GridInMemory g(slopedBlock(6, 4));
    FLOXAFrame* main = openMainWindow();
    chooseMenu(main, ID_VIEW_CONTOURS_VECTORS);
    chooseMenu(main, ID_VIEW_LONGITUDINAL);
    chooseMenu(main, ID_VIEW_CROSS_SECTION);
    PlotFrame* windows[] = {plotWindowIn(ContourVectorFrames[0]), plotWindowIn(LongFrames[0]),
                            plotWindowIn(ProfileFrames[0])};
    for (PlotFrame* w : windows) {
        ASSERT_NE(w, nullptr);
        chooseMenu(w, ID_PLOT_UPDATE_EVERY_1);
    }
    ASSERT_TRUE(ContourVectorTimer && LongTimer && ProfileTimer);
    pumpEvents(1200ms);
    chooseMenu(main, ID_QUIT);
    ASSERT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }, 3s));
    EXPECT_EQ(ContourVectorTimer, nullptr);
    EXPECT_EQ(LongTimer, nullptr);
    EXPECT_EQ(ProfileTimer, nullptr);
    pumpEvents(1200ms);  // a timer that had outlived its window would tick now
}

// The shaded cells of a slice: (128, k, k) in a longitudinal profile,
// (0, k, k) with k above 0 in a cross-section (black is the grid's lines).
int shadedPixels(PlotFrame* f, bool longitudinal) {
    const Picture p(f->picture());
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Rgb c = p.at(x, y);
            if (c.g == c.b && (longitudinal ? c.r == 128 : c.r == 0 && c.g > 0)) ++n;
        }
    return n;
}

// A quantity the case does not compute (porosity without its data, the
// sediment concentration of a flow-only case, whose arrays exist full of
// zeros) is chosen all the same and said to be "not available": no shade of
// the pressure drawn before stays, and no zeros are shaded. With the data
// (porosity given, F 37 set) the same items shade the cells.
TEST(ProfileWindowsVariables, QuantitiesTheCaseDoesNotComputeAreNotAvailable) {
    GridInMemory g(slopedBlock(6, 4));
    ASSERT_NE(Pres, nullptr);
    for (int c = 1; c <= NoCells; ++c) Pres[c] = 1000.0 * c;
    double* keptPorosity = Cporosity;
    double** keptConc = Cconc;
    std::vector<double> porosity(MaxCeller, 0.4), conc(MaxCeller, 0.0), size1(MaxCeller, 0.0);
    for (int c = 1; c <= NoCells; ++c) conc[static_cast<std::size_t>(c)] = 0.001 * c;
    double* rows[2] = {conc.data(), size1.data()};
    Cconc = rows;
    Cporosity = nullptr;
    ASSERT_EQ(FlagTSC, 0);
    LongFrame* lw = openLongWindow();
    ProfileFrame* pw = openProfileWindow();
    ASSERT_TRUE(lw && pw);
    lw->fillShown = 1;
    const struct {
        PlotFrame* frame;
        bool longitudinal;
        int item;
        char letter;
        const char* missing;    // the legend without the data
        const char* available;  // the start of the legend with it
    } rows_[] = {
        {lw, true, ID_SLICE_VAR_SEDIMENT_CONCENTRATION, 'c', "Sediment concentration: not available", ""},
        {lw, true, ID_SLICE_VAR_POROSITY, 'P', "Porosity: not available", "Porosity, min: 0.4"},
        {pw, false, ID_SLICE_VAR_POROSITY, 'P', "Porosity: not available", "Porosity, min: 0.4"},
    };
    for (const auto& r : rows_) {
        chooseMenu(r.frame, ID_SLICE_VAR_PRESSURE);
        ASSERT_GT(shadedPixels(r.frame, r.longitudinal), 100) << r.missing;
        const int drawn = r.frame->drawingCount();
        chooseMenu(r.frame, r.item);
        EXPECT_EQ(r.frame->drawingCount(), drawn + 1) << r.missing;
        const SliceDrawing& d = r.longitudinal ? lw->lastDrawing() : pw->lastDrawing();
        EXPECT_EQ(d.legend, r.missing);
        EXPECT_FALSE(d.filled) << r.missing;
        EXPECT_EQ(shadedPixels(r.frame, r.longitudinal), 0) << r.missing;
        EXPECT_EQ(r.longitudinal ? lw->variable : pw->variable, r.letter);

        FlagTSC = 1;
        Cporosity = porosity.data();
        chooseMenu(r.frame, ID_PLOT_UPDATE_WINDOW);
        const SliceDrawing& e = r.longitudinal ? lw->lastDrawing() : pw->lastDrawing();
        EXPECT_EQ(e.legend.rfind(r.available, 0), 0u) << e.legend;
        EXPECT_TRUE(e.filled) << r.available;
        EXPECT_GT(shadedPixels(r.frame, r.longitudinal), 100) << r.available;
        FlagTSC = 0;
        Cporosity = nullptr;
    }
    Cporosity = keptPorosity;
    Cconc = keptConc;
    closeAllPlotWindows();
}

// The converged channel computes no sediment (no F 37), yet its
// concentration arrays exist, full of zeros: after the shaded speed, the
// longitudinal profile says the concentration is not available and shades
// no cell. With FLOXA3_NOT_AVAILABLE_SCREENSHOT set to a file name the
// picture, cells outlined, is saved there (docs/windows.md).
TEST_F(ChannelProfiles, ConcentrationOfTheFlowOnlyChannelIsNotAvailable) {
    ASSERT_EQ(FlagTSC, 0);
    ASSERT_TRUE(Cconc && Cconc[0]);
    chooseMenu(main, ID_VIEW_LONGITUDINAL);
    auto* w = dynamic_cast<LongFrame*>(liveWindow(LongFrames[0]));
    ASSERT_NE(w, nullptr);
    for (int k = 0; k < 3; ++k) chooseMenu(w, ID_SLICE_NEXT);
    for (int k = 0; k < 16; ++k) chooseMenu(w, ID_SLICE_HIGHER);
    chooseMenu(w, ID_SLICE_GRID_FILL);
    chooseMenu(w, ID_SLICE_VAR_HORIZONTAL_VELOCITY);
    ASSERT_TRUE(w->lastDrawing().filled);
    ASSERT_GT(shadedPixels(w, true), 1000);
    chooseMenu(w, ID_SLICE_VAR_SEDIMENT_CONCENTRATION);
    EXPECT_EQ(w->variable, 'c');
    EXPECT_EQ(w->lastDrawing().legend, "Sediment concentration: not available");
    EXPECT_FALSE(w->lastDrawing().filled);
    EXPECT_EQ(shadedPixels(w, true), 0);
    EXPECT_GT(w->lastDrawing().cells, 0);
    if (const char* shot = std::getenv("FLOXA3_NOT_AVAILABLE_SCREENSHOT")) {
        chooseMenu(w, ID_SLICE_GRID_SHOW);
        savePng(w->picture(), shot);
    }
}

}  // namespace
