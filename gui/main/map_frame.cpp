#include "gui/main/map_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <wx/dc.h>
#include <wx/pen.h>

#include "engine/grid/metric.h"
#include "engine/output/output.h"
#include "engine/output/output_letters.h"
#include "engine/platform/c_locale.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/engine_lock.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/lowest_levels.h"
#include "gui/main/contour_tracer.h"
#include "gui/main/engine_commands.h"
#include "gui/main/menu_keys.h"

int MapBlockShown = 1;

namespace {

constexpr int PanStep = 40;
constexpr int StartOffsetY = 100;
constexpr double VectorEnlargeFactor = 1.3;
constexpr double VectorShrinkFactor = 0.8;

// The settings of the window being drawn.
struct MapView {
    double scale = 1.0;
    double vectorScale = 1.0;
    int offsetX = 0;
    int offsetY = StartOffsetY;
    bool gridShown = false;
    bool vectorsShown = false;
    int numberMode = MapNumbersNone;
    bool thickLines = false;
    int level = 0;
    int blockShown = 1;
};

template <class... Args>
std::string formatted(const char* format, Args... args) {
    const CLocaleScope numbers;
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

bool isFace(int f) { return f >= 1 && f <= NoSurfaces && f < MaxFlater; }
bool isPointNumber(int p) { return p >= 1 && p <= NoPoints && p < MaxPoints; }
bool isBedCell(int b) { return b >= 1 && b <= NoBedCells; }

// The bed cell that a table holds for cell c, 0 when the table is missing or
// the number is no bed cell.
int bedCellOf(int c) { return Cbedcell && isCell(c) && isBedCell(Cbedcell[c]) ? Cbedcell[c] : 0; }
int columnBedCell(int i, int j) { return pointbed && isBedCell(pointbed[i][j]) ? pointbed[i][j] : 0; }

bool gridArraysExist() {
    return zval && xval && yval && Ccellt && Cpoint1 && Cpoint2 && Cpoint3 && Cpoint4 && PointX && PointY;
}

// The columns of a block that the structured arrays hold.
struct ColumnRange {
    int i0, i1, j0, j1;
};
ColumnRange columnsOf(const GridBlock& block) {
    return {std::max(block.ifirst, 1), std::min(block.ilast, G1 + 1), std::max(block.jfirst, 1),
            std::min(block.jlast, G1_2 + 1)};
}

// The cell `level` cells above cell c of a column, or the column's top cell
// when it has fewer. The climb ends after znumber + 1 steps, so that a broken
// upward link never loops.
int cellAtLevel(int c, int level) {
    const int steps = std::min(level, std::max(znumber, 0) + 1);
    for (int k = 0; k < steps; ++k) {
        const int up = contourNeighbour(Ccellt, c);
        if (up == 0) break;
        c = up;
    }
    return c;
}

// The plan position of corner k (1..4) of cell c; false when the cell has no
// such point.
bool cornerOf(int c, int k, double& x, double& y) {
    const int* corners[5] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4};
    const int p = corners[k][c];
    if (!isPointNumber(p)) return false;
    x = PointX[p];
    y = PointY[p];
    return true;
}

// The boundary class a side face is drawn with: a face that a discharge group
// lists lets water through (1), whatever class the metrics left it.
int boundaryClassOf(int f) {
    if (Fflagflow && Fflagflow[f] == 1) return 1;
    return FaceKind[f];
}

class MapPainter {
public:
    MapPainter(wxDC& dc, const MapView& view, int width, int height, MapDrawing& out)
        : dc_(dc), view_(view), W_(width), H_(height), out_(out) {
        const int thin = view.thickLines ? 2 : 1;
        black_ = wxPen(wxColour(0, 0, 0), thin);
        green_ = wxPen(wxColour(0, 255, 0), thin);
        darkRed_ = wxPen(wxColour(128, 0, 0), 2);
        blue_ = wxPen(wxColour(0, 0, 255), 1);
        magenta_ = wxPen(wxColour(255, 0, 255), 1);
        lightBlue_ = wxPen(wxColour(64, 64, 255), 1, wxPENSTYLE_DOT);
    }

    void paint(bool centresReady) {
        centres_ = centresReady && Cx && Cy;
        velocities_ = Cxvel && Cyvel;
        const int blocks = std::min(NoBlocks, MaxBlocks);

        // Extremes over every point line of the blocks, the west and south
        // sides of their first columns included, so that no boundary side
        // of the grid falls outside the picture; and the largest speed of
        // the bottom cells.
        const PlanExtent extent = planExtent(PlanPoints::AllLines);
        double vmax = 0.0;
        if (velocities_ && zval) {
            for (int b = 1; b <= blocks; ++b) {
                const ColumnRange r = columnsOf(Blocks[b]);
                for (int i = r.i0; i <= r.i1; ++i)
                    for (int j = r.j0; j <= r.j1; ++j) {
                        const int c = contourColumnCell(i, j);
                        if (c == 0) continue;
                        if (std::abs(Cxvel[c]) > vmax) vmax = std::abs(Cxvel[c]);
                        if (std::abs(Cyvel[c]) > vmax) vmax = std::abs(Cyvel[c]);
                    }
            }
        }
        vmax += 0.001;

        // The vector factor comes from the fit alone, so that zooming leaves
        // the arrows as long as they were; at the start length the fastest
        // arrow is long enough to be seen.
        t_ = fitPlanTransform(extent, W_, H_, 1.0, view_.offsetX, view_.offsetY);
        const double s0 = t_.s;
        t_.s = view_.scale * s0;
        v_ = visibleVectorFactor(s0 / vmax, vmax, W_) * view_.vectorScale;
        out_.fitScale = s0;
        out_.pixelScale = t_.s;
        out_.vectorFactor = v_;

        dc_.SetPen(*wxBLACK_PEN);
        dc_.SetBrush(*wxWHITE_BRUSH);
        dc_.DrawRectangle(0, 0, W_, H_);
        dc_.SetTextForeground(*wxBLACK);

        // A block the grid in memory does not have (a grid of fewer blocks
        // was read after it was chosen) shows block 1.
        const int shown = view_.blockShown >= 0 && view_.blockShown <= blocks ? view_.blockShown : 1;
        out_.block = shown;
        checkOverlay();
        if (gridArraysExist())
            for (int b = 1; b <= blocks; ++b)
                if (shown == 0 || shown == b) drawBlock(Blocks[b]);

        if (view_.vectorsShown) {
            dc_.SetPen(magenta_);
            dc_.DrawLine(50, H_ - 60, 130, H_ - 60);
            dc_.DrawLine(100, H_ - 80, 130, H_ - 60);
            dc_.DrawLine(100, H_ - 40, 130, H_ - 60);
            text(formatted("Velocity %le m/s", 80.0 / (v_ + 1e-15)), 50, H_ - 30);
        }
        drawInterpolationPoints();
        drawRoute();

        text(formatted("Time %lf sec.", stimet()), 50, 50);
        text(formatted("Block %d, level %d", shown, view_.level), 50, 80);
        int y = 110;
        for (const std::string& note : out_.notes) {
            text(note, 50, y);
            y += 20;
        }

        const int bar = W_ / 3;
        dc_.SetPen(black_);
        dc_.DrawLine(220, H_ - 50, 220 + bar, H_ - 50);
        dc_.DrawLine(220, H_ - 45, 220, H_ - 55);
        dc_.DrawLine(220 + bar, H_ - 45, 220 + bar, H_ - 55);
        text(formatted("%.2lf meters", bar / t_.s), 250, H_ - 35);
    }

private:
    wxDC& dc_;
    const MapView& view_;
    const int W_, H_;
    MapDrawing& out_;
    wxPen black_, green_, darkRed_, blue_, magenta_, lightBlue_;
    PlanTransform t_;
    double v_ = 0;
    bool centres_ = false;
    bool velocities_ = false;
    bool numbers_ = false;  // the chosen overlay can be written
    bool route_ = false;    // the route of the F 371 levels can be drawn

    void text(const std::string& s, int x, int y) {
        dc_.DrawText(wxString::FromUTF8(s.c_str()), x, y);
        out_.texts.push_back({x, y, s});
    }

    // Whether the chosen overlay and the vectors can be drawn; what cannot is
    // named under the block line.
    void checkOverlay() {
        const char* name = nullptr;
        bool available = true;
        switch (view_.numberMode) {
            case MapNumbersSlide: name = "Slide"; available = SlideNo && Cbedcell && pointbed; break;
            case MapNumbersSlideList: name = "Slide"; available = SlideNo && pointbed; break;
            case MapNumbersBed: name = "Bed"; available = pointbed != nullptr; break;
            case MapNumbersCells: name = "Cells"; break;
            case MapNumbersPressure: name = "Pressure"; available = Pres != nullptr; break;
            case MapNumbersSurfaceChange: name = "Surface change"; available = Cf != nullptr; break;
            case MapNumbersTracer: name = "Tracer"; available = BmeanFraction && Cbedcell; break;
            case MapNumbersRute: name = "Rute"; available = Bcell != nullptr; break;
            default: break;
        }
        if (name && !available) out_.notes.push_back(std::string(name) + ": not available");
        numbers_ = name && available && view_.numberMode != MapNumbersRute;
        if (view_.vectorsShown && !velocities_) out_.notes.push_back("Velocity: not available");
        route_ = view_.numberMode == MapNumbersRute && available;
        const bool needCentres = view_.vectorsShown || numbers_ || route_;
        if (needCentres && !centres_) out_.notes.push_back("metrics not computed yet");
    }

    void gridLine(int ia, int ja, int ib, int jb) {
        dc_.DrawLine(t_.X(xval[ia][ja]), t_.Y(yval[ia][ja]), t_.X(xval[ib][jb]), t_.Y(yval[ib][jb]));
    }

    void cellEdge(int c, int ka, int kb) {
        double xa, ya, xb, yb;
        if (!cornerOf(c, ka, xa, ya) || !cornerOf(c, kb, xb, yb)) return;
        dc_.DrawLine(t_.X(xa), t_.Y(ya), t_.X(xb), t_.Y(yb));
    }

    void drawBlock(const GridBlock& block) {
        const ColumnRange r = columnsOf(block);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) drawColumn(block, i, j);
    }

    void drawColumn(const GridBlock& block, int i, int j) {
        const int bottom = contourColumnCell(i, j);
        if (bottom == 0) {
            // A dry column of a sediment case: its share of the block outline.
            if (FlagTSC < 1) return;
            dc_.SetPen(lightBlue_);
            if (i == block.ifirst) gridLine(i - 1, j - 1, i - 1, j);
            if (i == block.ilast) gridLine(i, j - 1, i, j);
            if (j == block.jfirst) gridLine(i - 1, j - 1, i, j - 1);
            if (j == block.jlast) gridLine(i, j, i - 1, j);
            return;
        }
        const int c = cellAtLevel(bottom, view_.level);
        if (view_.gridShown) {
            dc_.SetPen(black_);
            cellEdge(c, 1, 2);
            cellEdge(c, 2, 3);
            cellEdge(c, 3, 4);
            cellEdge(c, 4, 1);
        }
        if (centres_) {
            const int X0 = t_.X(Cx[c]), Y0 = t_.Y(Cy[c]);
            if (numbers_) writeNumber(c, i, j, X0, Y0);
            if (view_.vectorsShown && velocities_) drawArrow(c, X0, Y0);
        }
        drawBoundarySides(c, bottom);
    }

    void writeNumber(int c, int i, int j, int X, int Y) {
        const int b = columnBedCell(i, j);
        auto put = [&](const std::string& s) {
            dc_.DrawText(wxString::FromUTF8(s.c_str()), X, Y);
            out_.numbers.push_back({X, Y, s});
        };
        switch (view_.numberMode) {
            case MapNumbersSlide: {
                const int cb = bedCellOf(c);
                if (b != 0 && cb != 0 && SlideNo[cb] != 0) put(formatted("%d", SlideNo[b]));
                break;
            }
            case MapNumbersBed: put(formatted("%d", pointbed[i][j])); break;
            case MapNumbersCells: put(formatted("%d", c)); break;
            case MapNumbersSlideList:
                if (b == 0) break;
                for (int u = 0; u < SlideTableSize && SlideLabel[u] > 0; ++u)
                    if (SlideLabel[u] == SlideNo[b]) put(formatted("%d", u));
                break;
            case MapNumbersPressure: put(formatted("%lf", Pres[c])); break;
            case MapNumbersSurfaceChange: put(formatted("%lf", Cf[c])); break;
            case MapNumbersTracer: {
                const int cb = bedCellOf(c);
                if (cb != 0) put(formatted("%lf", BmeanFraction[cb]));
                break;
            }
            default: break;
        }
    }

    void drawArrow(int c, int X0, int Y0) {
        const int X1 = toPixel(X0 + std::trunc(Cxvel[c] * v_));
        const int Y1 = toPixel(Y0 - std::trunc(Cyvel[c] * v_));
        dc_.SetPen(green_);
        dc_.DrawLine(X0, Y0, X1, Y1);
        // Each head line ends 5/8 of the way along the shaft and 1/8 of its
        // length to the side, in integer steps.
        dc_.DrawLine(X1, Y1, (((X1 - Y1 + Y0 + X0) / 2 + X0) / 2 + X1) / 2,
                     (((Y1 + X1 - X0 + Y0) / 2 + Y0) / 2 + Y1) / 2);
        dc_.DrawLine(X1, Y1, (((X0 + Y1 + X1 - Y0) / 2 + X0) / 2 + X1) / 2,
                     (((Y1 - X1 + X0 + Y0) / 2 + Y0) / 2 + Y1) / 2);
        out_.arrows.push_back({X0, Y0, X1, Y1});
    }

    // The sides of the column where its bottom cell has no neighbour, in the
    // colour of the face's class: wall dark red, through-flow blue, open
    // dotted light blue.
    void drawBoundarySides(int c, int bottom) {
        if (!Csurfn || !Csurfe || !Csurfw || !Csurfs || !FaceKind) return;
        // The bottom cell of the bed column, or of the (i, j) column when the
        // bed columns are not made yet.
        int cb = bottom;
        if (const int bed = bedCellOf(c); bed != 0 && Bcell && isCell(Bcell[bed])) cb = Bcell[bed];
        struct Side {
            const int* neighbours;
            const int* faces;
            int ka, kb;
        };
        const Side sides[4] = {{Ccelln, Csurfn, 3, 4}, {Ccelle, Csurfe, 3, 2}, {Ccellw, Csurfw, 1, 4},
                               {Ccells, Csurfs, 1, 2}};
        for (const Side& side : sides) {
            if (contourNeighbour(side.neighbours, cb) != 0) continue;
            const int f = side.faces[c];
            if (!isFace(f)) continue;
            const int kind = boundaryClassOf(f);
            if (kind == -1) dc_.SetPen(darkRed_);
            else if (kind == 1) dc_.SetPen(blue_);
            else if (kind == 0) dc_.SetPen(lightBlue_);
            else continue;
            cellEdge(c, side.ka, side.kb);
        }
    }

    // The bed columns of the F 371 route in their order: a 4-pixel circle and
    // the position u at the centre of each column's bottom cell. The list
    // ends at its first number below 1; a number outside the bed columns, or
    // a column without a cell, ends it too.
    void drawRoute() {
        if (!route_ || !centres_ || ReferenceList[0] <= 0) return;
        dc_.SetPen(blue_);
        dc_.SetBrush(*wxTRANSPARENT_BRUSH);
        for (int u = 0; u < MaxReferenceList && ReferenceList[u] > 0; ++u) {
            const int b = ReferenceList[u];
            if (b > NoBedCells) break;
            const int c = Bcell[b];
            if (c < 1 || c > NoCells) break;
            const int X = t_.X(Cx[c]), Y = t_.Y(Cy[c]);
            dc_.DrawEllipse(X - 2, Y - 2, 4, 4);
            const std::string number = formatted("%d", u);
            dc_.DrawText(wxString::FromUTF8(number.c_str()), X, Y);
            out_.numbers.push_back({X, Y, number});
        }
        dc_.SetBrush(*wxWHITE_BRUSH);
    }

    void drawInterpolationPoints() {
        if (F365 != 1) return;
        if (InterpolCount == -1) readInterpol();
        const int count = std::min(InterpolCount, InterpolCapacity);
        dc_.SetPen(blue_);
        dc_.SetBrush(*wxWHITE_BRUSH);
        for (int k = 0; k < count; ++k) dc_.DrawEllipse(t_.X(InterpolX[k]) - 2, t_.Y(InterpolY[k]) - 2, 4, 4);
    }
};

}  // namespace

MapMenuOptions MapMenuOptions::current() { return {::F236, ::F371, ::F433}; }

// clang-format off
wxBEGIN_EVENT_TABLE(MapFrame, PlotFrame)
    EVT_MENU(ID_PLOT_QUIT, MapFrame::OnQuit)
    EVT_MENU(ID_PLOT_SAVE_PARAVIEW2D, MapFrame::OnSaveParaView2D)
    EVT_MENU(ID_MAP_GRID_SHOW, MapFrame::OnGridShow)
    EVT_MENU(ID_MAP_GRID_HIDE, MapFrame::OnGridHide)
    EVT_MENU(ID_MAP_GRID_BLOCK1, MapFrame::OnGridBlock1)
    EVT_MENU(ID_MAP_GRID_BLOCK2, MapFrame::OnGridBlock2)
    EVT_MENU(ID_MAP_GRID_BLOCK3, MapFrame::OnGridBlock3)
    EVT_MENU(ID_MAP_GRID_ALL_BLOCKS, MapFrame::OnGridAllBlocks)
    EVT_MENU(ID_MAP_GRID_THICK_LINES, MapFrame::OnGridThickLines)
    EVT_MENU(ID_PLOT_ENLARGE, MapFrame::OnScaleEnlarge)
    EVT_MENU(ID_PLOT_SHRINK, MapFrame::OnScaleShrink)
    EVT_MENU(ID_PLOT_MOVE_LEFT, MapFrame::OnMoveLeft)
    EVT_MENU(ID_PLOT_MOVE_RIGHT, MapFrame::OnMoveRight)
    EVT_MENU(ID_PLOT_MOVE_UP, MapFrame::OnMoveUp)
    EVT_MENU(ID_PLOT_MOVE_DOWN, MapFrame::OnMoveDown)
    EVT_MENU(ID_MAP_VECTOR_SHOW, MapFrame::OnVectorShow)
    EVT_MENU(ID_MAP_VECTOR_HIDE, MapFrame::OnVectorHide)
    EVT_MENU(ID_PLOT_VECTOR_ENLARGE, MapFrame::OnVectorEnlarge)
    EVT_MENU(ID_PLOT_VECTOR_SHRINK, MapFrame::OnVectorShrink)
    EVT_MENU(ID_MAP_NUMBERS_NONE, MapFrame::OnNumbersNone)
    EVT_MENU(ID_MAP_NUMBERS_SLIDE, MapFrame::OnNumbersSlide)
    EVT_MENU(ID_MAP_NUMBERS_CELLS, MapFrame::OnNumbersCells)
    EVT_MENU(ID_MAP_NUMBERS_BED, MapFrame::OnNumbersBed)
    EVT_MENU(ID_MAP_NUMBERS_PRESSURE, MapFrame::OnNumbersPressure)
    EVT_MENU(ID_MAP_NUMBERS_SURFACE_CHANGE, MapFrame::OnNumbersSurfaceChange)
    EVT_MENU(ID_MAP_NUMBERS_RUTE, MapFrame::OnNumbersRute)
    EVT_MENU(ID_MAP_NUMBERS_TRACER, MapFrame::OnNumbersTracer)
    EVT_MENU(ID_MAP_LEVEL_BED, MapFrame::OnLevelBed)
    EVT_MENU(ID_MAP_LEVEL_SURFACE, MapFrame::OnLevelSurface)
    EVT_MENU(ID_MAP_LEVEL_UP, MapFrame::OnLevelUp)
    EVT_MENU(ID_MAP_LEVEL_DOWN, MapFrame::OnLevelDown)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_1, MapFrame::OnUpdateEvery1Second)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_10, MapFrame::OnUpdateEvery10Seconds)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_100, MapFrame::OnUpdateEvery100Seconds)
    EVT_MENU(ID_PLOT_STOP_UPDATES, MapFrame::OnStopAutomaticUpdates)
    EVT_TIMER(ID_PLOT_TIMER, MapFrame::OnTimer)
wxEND_EVENT_TABLE()
// clang-format on

MapFrame::MapFrame(wxWindow* parent, const wxString& caption, int index)
    : MapFrame(parent, caption, index, MapMenuOptions::current()) {}

MapFrame::MapFrame(wxWindow* parent, const wxString& caption, int index, const MapMenuOptions& options)
    : PlotFrame(parent, caption, index, StartOffsetY) {
    MapBlockShown = 1;
    SetSize(wxSize(PlotFrameWidth, PlotFrameHeight));
    buildMenus(options);
}

MapFrame::~MapFrame() {
    // The timer reports to this window: it goes with it.
    delete timer;
    timer = nullptr;
}

void MapFrame::buildMenus(const MapMenuOptions& options) {
    menuBar = new wxMenuBar;
    fileMenu = new wxMenu;
    scaleMenu = new wxMenu;
    moveMenu = new wxMenu;
    vectorMenu = new wxMenu;
    levelMenu = new wxMenu;
    timerMenu = new wxMenu;
    gridMenu = new wxMenu;
    numbersMenu = new wxMenu;

    fileMenu->Append(ID_PLOT_SAVE_PARAVIEW2D, "&Save 2D ParaView file");
    fileMenu->Append(ID_PLOT_QUIT, "&Quit");

    gridMenu->Append(ID_MAP_GRID_SHOW, "Show");
    gridMenu->Append(ID_MAP_GRID_HIDE, "Hide");
    gridMenu->Append(ID_MAP_GRID_BLOCK1, "Block1");
    gridMenu->Append(ID_MAP_GRID_BLOCK2, "Block2");
    gridMenu->Append(ID_MAP_GRID_BLOCK3, "Block3");
    gridMenu->Append(ID_MAP_GRID_ALL_BLOCKS, "All blocks");
    gridMenu->Append(ID_MAP_GRID_THICK_LINES, "Thick/thin lines");

    scaleMenu->Append(ID_PLOT_ENLARGE, "Enlarge\tPgUp");
    scaleMenu->Append(ID_PLOT_SHRINK, "Shrink\tPgDn");

    appendMoveItems(moveMenu, ID_PLOT_MOVE_LEFT, ID_PLOT_MOVE_RIGHT, ID_PLOT_MOVE_UP, ID_PLOT_MOVE_DOWN);

    vectorMenu->Append(ID_MAP_VECTOR_SHOW, "Show");
    vectorMenu->Append(ID_MAP_VECTOR_HIDE, "Hide");
    vectorMenu->Append(ID_PLOT_VECTOR_ENLARGE, "Enlarge\te");
    vectorMenu->Append(ID_PLOT_VECTOR_SHRINK, "Shrink\ts");

    numbersMenu->Append(ID_MAP_NUMBERS_NONE, "None\tn");
    if (options.F236 > 0) numbersMenu->Append(ID_MAP_NUMBERS_SLIDE, "Slide\ts");
    numbersMenu->Append(ID_MAP_NUMBERS_CELLS, "Cells");
    numbersMenu->Append(ID_MAP_NUMBERS_BED, "Bed\tb");
    numbersMenu->Append(ID_MAP_NUMBERS_PRESSURE, "Pressure");
    numbersMenu->Append(ID_MAP_NUMBERS_SURFACE_CHANGE, "Surface change");
    if (options.F371 > 0) numbersMenu->Append(ID_MAP_NUMBERS_RUTE, "Rute");
    if (options.F433 > 0) numbersMenu->Append(ID_MAP_NUMBERS_TRACER, "Tracer");

    levelMenu->Append(ID_MAP_LEVEL_BED, "Bed\tCtrl-B");
    levelMenu->Append(ID_MAP_LEVEL_SURFACE, "Surface\tCtrl-S");
    levelMenu->Append(ID_MAP_LEVEL_UP, "Up\t+");
    levelMenu->Append(ID_MAP_LEVEL_DOWN, "Down\t-");

    timerMenu->Append(ID_PLOT_UPDATE_WINDOW, "Update window\tu");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_1, "Update every 1 second\t1");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_10, "Update every 10 seconds");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_100, "Update every 100 seconds");
    timerMenu->Append(ID_PLOT_STOP_UPDATES, "Stop automatic updates\ts");

    menuBar->Append(fileMenu, "File");
    menuBar->Append(gridMenu, "Grid");
    menuBar->Append(scaleMenu, "Scale");
    menuBar->Append(moveMenu, "Move");
    menuBar->Append(vectorMenu, "Vector");
    menuBar->Append(numbersMenu, "Numbers");
    menuBar->Append(levelMenu, "Level");
    menuBar->Append(timerMenu, "Timer");
    SetMenuBar(menuBar);
}

void MapFrame::Draw() {
    // The client area: the picture leaves out the border, caption and menus.
    const wxSize size = GetClientSize();
    windowWidth = size.GetWidth();
    windowHeight = size.GetHeight();
    MapView view;
    view.scale = scale;
    view.vectorScale = vectorScale;
    view.offsetX = offsetX;
    view.offsetY = offsetY;
    view.gridShown = gridShown == 1;
    view.vectorsShown = vectorsShown == 1;
    view.numberMode = numberMode;
    view.thickLines = thickLines == 1;
    view.level = level;
    view.blockShown = MapBlockShown;
    const int W = windowWidth, H = windowHeight;
    drawPicture(W, H, [&](wxDC& dc) {
        MapDrawing drawing;
        drawing.drawn = true;
        // The vectors and numbers stand at the cell centres. They are
        // computed here only while no computation runs: beside one they
        // would race its grid rebuild, and a grid they cannot be computed
        // for would end the program.
        if (MetricDone.load() == 0 && NoCells > 10 && !computationRunning()) {
            metric();
            drawing.metricRun = true;
            ++metricRuns_;
        }
        MapPainter(dc, view, W, H, drawing).paint(MetricDone.load() == 1);
        lastDrawing_ = std::move(drawing);
    });
}

// ---- File, scale and move ------------------------------------------------------

void MapFrame::OnQuit(wxCommandEvent&) { quit(MapFrames, timer); }

// The main window's command, for the grid in memory.
void MapFrame::OnSaveParaView2D(wxCommandEvent&) {
    runEngineCommand("Save 2D ParaView file", [] { writeParaView2D(0, 1); });
}

void MapFrame::set(int& member, int value) {
    member = value;
    Draw();
}

void MapFrame::OnScaleEnlarge(wxCommandEvent&) {
    enlarge();
    Draw();
}

void MapFrame::OnScaleShrink(wxCommandEvent&) {
    shrink();
    Draw();
}

void MapFrame::OnMoveLeft(wxCommandEvent&) { set(offsetX, pannedOffset(offsetX, -PanStep)); }
void MapFrame::OnMoveRight(wxCommandEvent&) { set(offsetX, pannedOffset(offsetX, PanStep)); }
void MapFrame::OnMoveUp(wxCommandEvent&) { set(offsetY, pannedOffset(offsetY, PanStep)); }
void MapFrame::OnMoveDown(wxCommandEvent&) { set(offsetY, pannedOffset(offsetY, -PanStep)); }

// ---- Grid ------------------------------------------------------------------------

void MapFrame::OnGridShow(wxCommandEvent&) { set(gridShown, 1); }
void MapFrame::OnGridHide(wxCommandEvent&) { set(gridShown, 0); }
void MapFrame::OnGridThickLines(wxCommandEvent&) { set(thickLines, thickLines == 0 ? 1 : 0); }
void MapFrame::OnGridBlock1(wxCommandEvent&) { set(MapBlockShown, 1); }
void MapFrame::OnGridAllBlocks(wxCommandEvent&) { set(MapBlockShown, 0); }

// Block 2 and 3 only when the block exists with more than a few cells.
void MapFrame::chooseBlock(int block) {
    bool chosen = false;
    const CommandOutcome outcome = runEngineCommand(block == 2 ? "Block2" : "Block3", [&] {
        if (block > std::min(NoBlocks, MaxBlocks) || Blocks[block].cellend <= 10) return;
        MapBlockShown = block;
        chosen = true;
    });
    if (outcome == CommandOutcome::Done && chosen) Draw();
}

void MapFrame::OnGridBlock2(wxCommandEvent&) { chooseBlock(2); }
void MapFrame::OnGridBlock3(wxCommandEvent&) { chooseBlock(3); }

// ---- Vector ----------------------------------------------------------------------

void MapFrame::OnVectorShow(wxCommandEvent&) { set(vectorsShown, 1); }
void MapFrame::OnVectorHide(wxCommandEvent&) { set(vectorsShown, 0); }

void MapFrame::OnVectorEnlarge(wxCommandEvent&) {
    vectorScale *= VectorEnlargeFactor;
    Draw();
}

void MapFrame::OnVectorShrink(wxCommandEvent&) {
    vectorScale *= VectorShrinkFactor;
    Draw();
}

// ---- Numbers ---------------------------------------------------------------------

void MapFrame::OnNumbersNone(wxCommandEvent&) { set(numberMode, MapNumbersNone); }
// Chosen again, the slide numbers give way to their places in the slide list.
void MapFrame::OnNumbersSlide(wxCommandEvent&) {
    set(numberMode, numberMode == MapNumbersSlide ? MapNumbersSlideList : MapNumbersSlide);
}
void MapFrame::OnNumbersCells(wxCommandEvent&) { set(numberMode, MapNumbersCells); }
void MapFrame::OnNumbersBed(wxCommandEvent&) { set(numberMode, MapNumbersBed); }
void MapFrame::OnNumbersPressure(wxCommandEvent&) { set(numberMode, MapNumbersPressure); }
void MapFrame::OnNumbersSurfaceChange(wxCommandEvent&) { set(numberMode, MapNumbersSurfaceChange); }
void MapFrame::OnNumbersRute(wxCommandEvent&) { set(numberMode, MapNumbersRute); }
void MapFrame::OnNumbersTracer(wxCommandEvent&) { set(numberMode, MapNumbersTracer); }

// ---- Level -----------------------------------------------------------------------

void MapFrame::OnLevelBed(wxCommandEvent&) { set(level, 0); }
// No upper bound: a level above a column's top shows its top cell.
void MapFrame::OnLevelUp(wxCommandEvent&) { set(level, level < std::numeric_limits<int>::max() ? level + 1 : level); }
void MapFrame::OnLevelDown(wxCommandEvent&) { set(level, level >= 2 ? level - 1 : 0); }

void MapFrame::OnLevelSurface(wxCommandEvent&) {
    int surface = level;
    if (runEngineCommand("Surface", [&] { surface = znumber; }) == CommandOutcome::Done) set(level, surface);
}

// ---- Timer -----------------------------------------------------------------------

void MapFrame::OnUpdateEvery1Second(wxCommandEvent&) { startUpdates(timer, 1000); }
void MapFrame::OnUpdateEvery10Seconds(wxCommandEvent&) { startUpdates(timer, 10000); }
void MapFrame::OnUpdateEvery100Seconds(wxCommandEvent&) { startUpdates(timer, 100000); }
void MapFrame::OnStopAutomaticUpdates(wxCommandEvent&) { stopUpdates(timer); }

void MapFrame::OnTimer(wxTimerEvent&) {
    countTick();
    Draw();
}

// ---- Opening -----------------------------------------------------------------------

MapFrame* openMapWindow() {
    PlotFrame* frame = openPlotWindow(MapFrames, "Plan view vector/grid", [](int slot) -> PlotFrame* {
        return new MapFrame(nullptr, plotCaption("FLOXA 2wx plan view vectors case %s, win %d", slot), slot,
                            MapMenuOptions::current());
    });
    return static_cast<MapFrame*>(frame);
}
