/*
 * Draws the plan map of one block: contour lines of a chosen quantity, the block outline, a legend
 * and the scale bars. drawContourMap leads: it looks the quantity up in a table, checks that its
 * arrays exist, fills plotval at the grid points, finds the range, places the levels and traces
 * one set of lines per level. That order matters, since each step reads what the one before left
 * in plotval, ContourMin, ContourMax or ContourLevels. PlotLevel is shared as well and may be
 * changed while values are computed.
 */
#include "gui/main/contour_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <wx/pen.h>

#include "engine/output/output.h"
#include "engine/output/output_letters.h"
#include "engine/platform/c_locale.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "gui/main/contour_scale_dialog.h"
#include "gui/main/contour_tracer.h"
#include "gui/main/plot_frame.h"

// Overwritten with the view's variable at each drawing of a picture that has a size.
char ContourPlotVariable = 'v';
// Pixels per metre of the last drawing; 0 until the first one.
double ContourMapPixelScale = 0.0;

// ---- The quantities -----------------------------------------------------------

namespace {

using K = QuantityKind;
using N = LegendNumbers;

// One row per quantity: letter, selector, kind, menu name, legend format and the extra numbers the
// format takes. The last entry must agree with the format, because legendOf picks its arguments by
// it: N::Size passes one integer before the two doubles. Only the rows of letter Z are told apart
// by the selector.
constexpr ContourQuantity Quantities[] = {
    {'y', 0, K::Point, "Depth", "Water depth, min: %lf m, max %lf m", N::None},
    {'z', 0, K::Point, "Bed level", "Bed level, min: %lf m, max %lf m", N::None},
    {'v', 0, K::Point, "Waterlevel", "Water elevation, min: %lf m, max %lf m", N::None},
    {'s', 0, K::Point, "Bed changes", "Bed movements, min: %lf m, max %lf m", N::None},
    {'t', 0, K::Point, "Bed sediment thickness", "Sediment thickness, min: %lf m, max %lf m (Surfaces[LB])", N::None},
    {'M', 0, K::Point, "Sand slide movements", "Slide movements, min: %lf m, max %lf m", N::None},
    {'u', 0, K::Cell, "Horizontal velocity", "Water velocity, min: %lf m/s, max %lf m/s", N::None},
    {'w', 0, K::Cell, "Vertical velocity", "Vertical water velocity, min: %lf m/s, max %lf m/s", N::None},
    {'p', 0, K::Cell, "Pressure", "Pressure, min: %lf Pa, max %lf Pa", N::None},
    {'k', 0, K::Cell, "Turbulent kinetic energy", "Turbulent kinetic energy, min: %lf m2/s2, max %lf m2/s2", N::None},
    {'e', 0, K::Cell, "Epsilon", "Epsilon, min: %lf m2/s3, max %lf m2/s3", N::None},
    {'d', 0, K::Cell, "Turbulent diffusion", "Horizontal turbulent diffusion, min: %lf Pa.s, max %lf Pa.s", N::None},
    {'R', 0, K::Cell, "Pressure correction", "Pressure residual, min: %lf m3/s, max %lf m3/s", N::None},
    {'P', 0, K::Cell, "Porosity", "Porosity, min: %lf, max %lf", N::None},
    {'c', 0, K::Cell, "Sediment concentration",
     "Sediment concentration, size %d, min: %lf, max %lf (volume fraction)", N::Size},
    {'f', 0, K::Bed, "Bed sediment fraction", "Bed sediment fraction level %d, size %d, min: %lf, max %lf",
     N::LayerAndSize},
    {'U', 0, K::Cell, "Bedchange this dt", "Bedchange this time step, min: %lf, max %lf m", N::None},
    {'G', 0, K::Cell, "Groundwater level", "Groundwater level, min: %lf m, max %lf m", N::None},
    {'Q', 0, K::Cell, "Bed change defect", "Bed change defect %d, min: %lf m, max %lf m", N::F277},
    {'b', 0, K::Bed, "Bed form height", "Bed form height, min: %lf m, max %lf m", N::None},
    {'r', 0, K::Bed, "Bed roughness", "Bed roughness, min: %lf m, max %lf m", N::None},
    {'h', 0, K::Bed, "Roughness to depth ratio", "Roughness to depth ratio, min: %lf m, max %lf m", N::None},
    {'F', 0, K::Bed, "Froude number", "Froude number, min: %lf, max %lf ", N::None},
    {'m', 0, K::Bed, "Bed shear stress", "Bed shear stress, min: %lf Pa, max %lf Pa", N::None},
    {'j', 0, K::Bed, "Bed cohesion", "Bed cohesion, min: %lf Pa, max %lf Pa", N::None},
    {'C', 0, K::Cell, "Secondary currents", "Secondary current, min: %lf, max %lf degrees", N::None},
    {'X', 0, K::Cell, "Bedchange history", "Bedchange history (F 404), min: %lf m, max %lf m", N::None},
    {'Z', 100, K::Cell, "Secondary current history",
     "Secondary current history (F 404), min: %lf degrees, max %lf degrees", N::None},
    {'Z', 101, K::Cell, "Safety factor", "Safety factor, min: %lf, max %lf", N::None},
    {'Z', 104, K::Cell, "Tracer", "Bed tracer, min: %lf, max %lf", N::None},
};

// Planes of the plan arrays: 0..4, or 0..7 with F 236 or F 404, and only
// those the array was made with.
bool planeExists(int plane) {
    return koominHasLayer(plane) && plane < ((F236 != 0 || F404 != 0) ? 8 : 5);
}

// Faces and points are numbered from 1, so 0 means none. The count is an inclusive bound and the
// array size an exclusive one.
bool isFace(int f) { return f >= 1 && f <= NoSurfaces && f < MaxFlater; }
bool isPointNumber(int p) { return p >= 1 && p <= NoPoints && p < MaxPoints; }

// Column walks stop after this many steps, so that broken links never loop.
int walkLimit() { return std::max(znumber, 0) + 1; }

// Climbs the links to the cell above until there is none. A column of 0 stays 0.
int topOfColumn(int c) {
    for (int steps = 0; c != 0 && steps < walkLimit(); ++steps) {
        const int up = contourNeighbour(Ccellt, c);
        if (up == 0) break;
        c = up;
    }
    return c;
}

// Goes down at most the given number of cells and stays on the lowest one when the column is
// shorter. Zero or negative levels return the cell itself.
int stepDown(int c, int levels) {
    const int steps = std::min(levels, walkLimit());
    for (int k = 0; c != 0 && k < steps; ++k) {
        const int down = contourNeighbour(Ccellb, c);
        if (down == 0) break;
        c = down;
    }
    return c;
}

// The weight of a cell in the mean at a grid point: the inverse square root
// of its top-face area; a cell without a top face counts with the area 1e20.
double cellWeight(int c) {
    // Small cells weigh more: an area of 4 gives 0.5, an area of 25 gives 0.2. A missing cell gets
    // 1e-10, so it hardly counts beside a real one. The added 1e-20 keeps a zero area from
    // dividing by zero.
    double area = 1e20;
    if (isCell(c) && Csurft && Farea) {
        const int f = Csurft[c];
        if (isFace(f) && Farea[f] >= 0) area = Farea[f];
    }
    return 1.0 / std::sqrt(area + 1e-20);
}

// Tested once before any drawing; the helpers below then use most of these arrays without a test
// of their own. The face arrays are not in the list, so they are tested where they are read.
bool gridArraysExist() {
    return zval && xval && yval && plotval && contourVisited && Ccellt && Ccellb && Ccelle && Ccellw && Ccelln &&
           Ccells && Cpoint1 && Cpoint2 && Cpoint3 && Cpoint4 && PointX && PointY;
}

// The grid-point range of a block that the structured arrays hold.
struct PointRange {
    // All four bounds are inclusive.
    int i0, i1, j0, j1;
};
// Column i lies between points i - 1 and i, so a block of columns 2 to 10 has the points 1 to 10.
// The clamping keeps the indices within 0 to G1 + 1 and 0 to G1_2 + 1.
PointRange pointRange(const GridBlock& block) {
    return {std::max(block.ifirst - 1, 0), std::min(block.ilast, G1 + 1), std::max(block.jfirst - 1, 0),
            std::min(block.jlast, G1_2 + 1)};
}

}  // namespace

// The selector counts for letter Z alone and is ignored for other letters. The result is null when
// no row matches, for example Z with 102.
const ContourQuantity* findContourQuantity(char letter, int zSelector) {
    for (const ContourQuantity& q : Quantities)
        if (q.letter == letter && (letter != 'Z' || q.zSelector == zSelector)) return &q;
    return nullptr;
}

// Tells whether the arrays and run options behind a quantity are there. drawContourMap asks this
// before it computes, so a new table row needs a case here too: an unknown letter counts as not
// available.
bool contourQuantityAvailable(const ContourQuantity& q) {
    const bool bedColumns = Cbedcell != nullptr;
    switch (q.letter) {
        case 'y': case 'z': case 'v': return zval != nullptr;
        case 's': return zval && planeExists(1);
        case 't': return zval && planeExists(3);
        case 'M': return planeExists(6);
        case 'u': case 'C': return Cxvel && Cyvel;
        case 'F': return Cxvel && Cyvel && Ckdist;
        case 'w': return Czvel != nullptr;
        case 'p': return Pres != nullptr;
        case 'k': return Ckinen != nullptr;
        case 'e': return Cepsilon != nullptr;
        case 'd': return CnutH != nullptr;
        case 'R': return Cpres_res != nullptr;
        case 'P': return Cporosity != nullptr;
        // The arrays of the sediment exist in a flow-only case too, with
        // zeros in them: a case without F 37 computes no concentration.
        case 'c': return Cconc != nullptr && FlagTSC > 0;
        case 'f': return bedColumns && BSedDistrib;
        case 'U': return bedColumns && Bedmove;
        case 'G': return bedColumns && GroundwaterLevel;
        case 'Q': return bedColumns && Bdefect;
        case 'b': return bedColumns && BbedformHeight;
        // Either source is enough here: Croughness by itself, or Broughness together with the bed
        // columns.
        case 'r': return Croughness || (bedColumns && Broughness);
        case 'h': return bedColumns && Broughness && Ckdist;
        case 'm': return bedColumns && Bcell && Ckinen;
        case 'j': return F385 > 0 && bedColumns && Bcohesion;
        case 'X': return (F236 != 0 || F404 != 0) && bedColumns && Bkooi && Bkooj && planeExists(5);
        case 'Z':
            switch (q.zSelector) {
                case 100: return (F236 != 0 || F404 != 0) && bedColumns && Bkooi && Bkooj && planeExists(6);
                case 101: return (F236 != 0 || F404 != 0) && bedColumns && Bkooi && Bkooj && planeExists(7);
                case 104: return F433 != 0 && bedColumns && BmeanFraction;
                default: return false;
            }
        default: return false;
    }
}

// Writes one value per grid point of the block into plotval. Point quantities are taken directly;
// the others are a weighted mean over the four columns that meet at the point.
void computeContourValues(const GridBlock& block, const ContourQuantity& q, const ContourChoice& choice) {
    if (!plotval) return;
    const PointRange r = pointRange(block);
    // Handled before the P 8 test, so point quantities are computed afresh at each call.
    if (q.kind == QuantityKind::Point) {
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) plotval[i][j] = gridPointQuantity(q.letter, i, j);
        return;
    }
    // Cell values are kept from the last computation while P 8 asks so.
    if (P8 != 0) return;
    // This changes the shared level, not a local copy: the picture's level text then shows 1, and
    // a cell quantity drawn afterwards starts from level 1 too.
    if (q.kind == QuantityKind::Bed) PlotLevel = 1;

    LetterPlace at;
    at.layer = choice.bedLayer;
    at.size = choice.sedimentSize;
    at.zCode = choice.zSelector;
    // Levels are counted down from the top cell. With znumber 11, level 11 is the top cell and
    // level 9 lies two cells below it; a column with fewer cells gives its lowest one.
    const int down = znumber - PlotLevel;
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j) {
            // The four columns around the point; a missing one through its
            // neighbours.
            int sw = contourColumnCell(i, j), nw = contourColumnCell(i, j + 1);
            int se = contourColumnCell(i + 1, j), ne = contourColumnCell(i + 1, j + 1);
            // Each gap is tried through the two columns beside it, and a column found on one line
            // can serve the next ones: sw found through se can then supply nw. The order of these
            // lines therefore matters.
            if (!sw) sw = contourNeighbour(Ccellw, se);
            if (!sw) sw = contourNeighbour(Ccells, nw);
            if (!nw) nw = contourNeighbour(Ccelln, sw);
            if (!nw) nw = contourNeighbour(Ccellw, ne);
            if (!se) se = contourNeighbour(Ccells, ne);
            if (!se) se = contourNeighbour(Ccelle, sw);
            if (!ne) ne = contourNeighbour(Ccelln, se);
            if (!ne) ne = contourNeighbour(Ccelle, nw);
            // A column reached through a neighbour may have been entered below its top, so all
            // four are raised before the edge rules and the count down use them.
            sw = topOfColumn(sw);
            nw = topOfColumn(nw);
            se = topOfColumn(se);
            ne = topOfColumn(ne);
            // At the block's edges the outside columns come from the inside
            // ones, across an interface from the neighbouring block.
            if (i == block.ifirst - 1) {
                sw = contourNeighbour(Ccellw, se);
                nw = contourNeighbour(Ccellw, ne);
            }
            if (i == block.ilast) {
                se = contourNeighbour(Ccelle, sw);
                ne = contourNeighbour(Ccelle, nw);
            }
            // At a block corner both an i rule and a j rule apply. At the low corner only ne lies
            // inside: nw becomes its western neighbour, se its southern one, and sw the southern
            // neighbour of nw.
            if (j == block.jfirst - 1) {
                sw = contourNeighbour(Ccells, nw);
                se = contourNeighbour(Ccells, ne);
            }
            if (j == block.jlast) {
                nw = contourNeighbour(Ccelln, sw);
                ne = contourNeighbour(Ccelln, se);
            }
            const std::array<int, 4> cells = {stepDown(sw, down), stepDown(nw, down), stepDown(se, down),
                                              stepDown(ne, down)};
            double sum = 0, weights = 0;
            for (const int c : cells) {
                at.cell = c;
                // A missing cell gets bed column 0, so Cbedcell is never indexed with an invalid
                // cell.
                at.bedColumn = Cbedcell && isCell(c) ? Cbedcell[c] : 0;
                const double w = cellWeight(c);
                sum += w * letterQuantity(q.letter, at);
                weights += w;
            }
            // The divisor cannot be zero, because even four missing cells add up to 4e-10. As an
            // example, values 1 and 2 with weights 0.5 and 0.2 give 0.9 / 0.7, about 1.29.
            plotval[i][j] = sum / weights;
        }
}

// Takes the smallest and largest plotval of the block. With no plotval, or no point that counts,
// the range keeps its starting values.
ContourRange findContourRange(const GridBlock& block) {
    ContourRange range;
    if (!plotval) return range;
    const PointRange r = pointRange(block);
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j) {
            // Point (i, j) counts only if the column with the same indices, the one on its low
            // side, has a cell.
            if (contourColumnCell(i, j) == 0) continue;
            const double v = plotval[i][j];
            // A value that is not a number fails both comparisons and so stays out of the range.
            if (v < range.min) range.min = v;
            if (v > range.max) range.max = v;
        }
    return range;
}

// Each level is a share of the span above the minimum: a share of 0.5 in a range from 2 to 6 gives
// 4. When minimum and maximum are equal, all levels coincide.
void placeContourLevels(const ContourRange& range) {
    for (int L = 0; L < ContourLevelCount; ++L)
        ContourLevels[L] = range.min + ContourLevelShares[L] * (range.max - range.min);
}

// ---- The picture ----------------------------------------------------------------

namespace {

wxColour colourOf(const ContourColour& c) { return wxColour(c.r, c.g, c.b); }

// Hands the traced lines to the device context: splines, or a straight line
// for two points.
class DcLineSink : public ContourLineSink {
public:
    // Keeps a reference, so the device context must outlive the sink. Lines come out in whatever
    // pen the caller has set.
    explicit DcLineSink(wxDC& dc) : dc_(dc) {}
    void line(const ContourPixel* points, int count) override {
        ++lines;
        if (count == 2) {
            dc_.DrawLine(points[0].x, points[0].y, points[1].x, points[1].y);
            return;
        }
        // The buffer holds ContourLinePoints points and the count is not checked here, so a tracer
        // must not pass more.
        for (int k = 0; k < count; ++k) wxPoints_[k] = wxPoint(points[k].x, points[k].y);
        dc_.DrawSpline(count, wxPoints_.data());
    }
    int lines = 0;

private:
    wxDC& dc_;
    std::array<wxPoint, ContourLinePoints> wxPoints_;
};

// The plan position of corner k (1..4) of cell c, or of the grid point when
// the cell has no such point.
void cornerOf(int c, int k, int gi, int gj, double& x, double& y) {
    // The grid point is stored first as the fallback and replaced only when the cell has a valid
    // point number. It is read in every case, so gi and gj must be valid indices.
    x = xval[gi][gj];
    y = yval[gi][gj];
    if (!isCell(c)) return;
    // Corners are numbered from 1; entry 0 only fills the place.
    const int* corners[5] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4};
    const int p = corners[k][c];
    if (isPointNumber(p)) {
        x = PointX[p];
        y = PointY[p];
    }
}

// Builds the legend text, or a message when there is no such quantity or its arrays are missing.
std::string legendOf(const ContourQuantity* q, bool available, const ContourMapView& view, const ContourRange& r) {
    if (!q) return "Choose a variable from the menu";
    if (!available) return std::string(q->name) + ": not available";
    // printf takes its decimal mark from the locale, so the scope has to be in place before the
    // numbers are written.
    const CLocaleScope numbers;
    char text[256];
    switch (q->numbers) {
        case LegendNumbers::None: std::snprintf(text, sizeof text, q->legend, r.min, r.max); break;
        case LegendNumbers::Size: std::snprintf(text, sizeof text, q->legend, view.sedimentSize, r.min, r.max); break;
        case LegendNumbers::LayerAndSize:
            std::snprintf(text, sizeof text, q->legend, view.bedLayer, view.sedimentSize, r.min, r.max);
            break;
        case LegendNumbers::F277: std::snprintf(text, sizeof text, q->legend, F277, r.min, r.max); break;
    }
    return text;
}

// The arguments must match the format, as with printf. Text beyond 255 bytes is cut off.
template <class... Args>
wxString formatted(const char* format, Args... args) {
    const CLocaleScope numbers;
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return wxString::FromUTF8(text);
}

// The block outline (dotted) and the sides of wet columns that border a
// column without cells, red on a wall and blue elsewhere: the grid's lines,
// which Grid/Hide leaves out.
void drawOutline(wxDC& dc, const GridBlock& block, const PlanTransform& t, const wxPen& outline, const wxPen& wall,
                 const wxPen& open, bool gridShown) {
    // Starting at 1 or above keeps i - 1 and j - 1 from going below 0 in the lines drawn here.
    const int i0 = std::max(block.ifirst, 1), i1 = std::min(block.ilast, G1 + 1);
    const int j0 = std::max(block.jfirst, 1), j1 = std::min(block.jlast, G1_2 + 1);
    auto gridLine = [&](int ia, int ja, int ib, int jb) {
        dc.DrawLine(t.X(xval[ia][ja]), t.Y(yval[ia][ja]), t.X(xval[ib][jb]), t.Y(yval[ib][jb]));
    };
    if (!gridShown) return;
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            // Set again for each column, because the sides drawn further down change the pen.
            dc.SetPen(outline);
            if (i == block.ifirst) gridLine(i - 1, j - 1, i - 1, j);
            if (i == block.ilast) gridLine(i, j - 1, i, j);
            if (j == block.jfirst) gridLine(i - 1, j - 1, i, j - 1);
            if (j == block.jlast) gridLine(i - 1, j, i, j);
            const int c = contourColumnCell(i, j);
            if (c == 0) continue;
            struct Side {
                int ni, nj;        // the neighbouring column
                int ka, kb;        // its two corners
                const int* faces;  // the face on this side
            };
            // Corners run 1 south-west, 2 south-east, 3 north-east, 4 north-west, as the gi and gj
            // tables below show. The northern side therefore joins 3 and 4, the eastern one 3 and
            // 2.
            const Side sides[4] = {{i, j + 1, 3, 4, Csurfn}, {i + 1, j, 3, 2, Csurfe}, {i - 1, j, 1, 4, Csurfw},
                                   {i, j - 1, 1, 2, Csurfs}};
            for (const Side& side : sides) {
                // A side with cells on both of its sides is skipped, which leaves just the border
                // of the wet area.
                if (contourColumnCell(side.ni, side.nj) != 0) continue;
                // Without a face array the number is 0, which is no valid face, so the side is
                // drawn with the open pen.
                const int f = side.faces ? side.faces[c] : 0;
                const bool isWall = FaceKind && isFace(f) && FaceKind[f] == -1;
                dc.SetPen(isWall ? wall : open);
                // Corner k of column (i, j) stands at grid point:
                const int gi[5] = {0, i - 1, i, i, i - 1}, gj[5] = {0, j - 1, j - 1, j, j};
                double xa, ya, xb, yb;
                cornerOf(c, side.ka, gi[side.ka], gj[side.ka], xa, ya);
                cornerOf(c, side.kb, gi[side.kb], gj[side.kb], xb, yb);
                dc.DrawLine(t.X(xa), t.Y(ya), t.X(xb), t.Y(yb));
            }
        }
}

// Marks the interpolation points, only with F 365 at 1. A count of -1 makes readInterpol run
// first; the count is then limited to what the arrays hold.
void drawInterpolationPoints(wxDC& dc, const PlanTransform& t) {
    if (F365 != 1) return;
    if (InterpolCount == -1) readInterpol();
    const int count = std::min(InterpolCount, InterpolCapacity);
    if (count <= 0) return;
    dc.SetPen(wxPen(colourOf(ContourPointColour), 1));
    dc.SetBrush(*wxWHITE_BRUSH);
    for (int k = 0; k < count; ++k) dc.DrawEllipse(t.X(InterpolX[k]) - 2, t.Y(InterpolY[k]) - 2, 4, 4);
}

}  // namespace

// Draws the whole picture and reports what was drawn. Only an empty picture size leaves drawn
// false; without a grid the result is a blank picture with drawn set, block and legend left unset.
ContourMapResult drawContourMap(wxDC& dc, const ContourMapView& view, int width, int height) {
    ContourMapResult result;
    if (width <= 0 || height <= 0) return result;
    result.drawn = true;
    const int W = width, H = height;

    // The view's choices replace the shared ones. The level is not among them: PlotLevel is used
    // as it stands.
    ContourPlotVariable = view.variable;
    PlotLayer = view.bedLayer;
    PlotSize = view.sedimentSize;
    const int thickness = std::max(view.lineThickness, 1);
    std::array<wxPen, ContourLevelCount> levelPens;
    for (int L = 0; L < ContourLevelCount; ++L)
        levelPens[L] = wxPen(colourOf(ContourLevelColours[L]), thickness, wxPENSTYLE_SOLID);
    const wxPen outlinePen(colourOf(ContourOutlineColour), 1, wxPENSTYLE_DOT);
    // These refer to two of the level pens, so walls and open sides follow the chosen line
    // thickness, while the dotted outline stays one pixel wide.
    const wxPen& wallPen = levelPens[5];
    const wxPen& openPen = levelPens[1];

    const PlanTransform t = fitPlanTransform(planExtent(), W, H, view.scale, view.offsetX, view.offsetY);
    // Stored ahead of the return for a missing grid, so the scale is updated in that case too.
    ContourMapPixelScale = t.s;
    result.pixelScale = t.s;

    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(0, 0, W, H);
    if (NoBlocks <= 0 || !gridArraysExist()) return result;

    // A block that the grid in memory does not have (a grid of fewer blocks
    // was read after it was chosen) shows block 1.
    const int blocks = std::min(NoBlocks, MaxBlocks);
    // With two blocks in memory, a view of block 4 shows block 1.
    const int b = view.blockShown >= 1 && view.blockShown <= blocks ? view.blockShown : 1;
    const GridBlock& block = Blocks[b];
    result.block = b;

    const ContourQuantity* quantity = findContourQuantity(view.variable, view.zSelector);
    const bool available = quantity && contourQuantityAvailable(*quantity);
    // Starts from the stored range, which is used unchanged unless the scale mode is 0. Mode 0
    // stores the range it finds, so a later switch to another mode begins with the last automatic
    // one.
    ContourRange range{ContourMin, ContourMax};
    if (available) {
        computeContourValues(block, *quantity, ContourChoice{view.bedLayer, view.sedimentSize, view.zSelector});
        if (view.scaleMode == 0) {
            range = findContourRange(block);
            ContourMin = range.min;
            ContourMax = range.max;
        }
        placeContourLevels(range);

        // Same origin and scale as the outline's transform, so that lines and outline meet.
        const ContourTransform tracing{t.xmin, t.ymin, t.s, view.offsetX, view.offsetY, H};
        DcLineSink sink(dc);
        for (int L = 0; L < ContourLevelCount; ++L) {
            // Cleared before each level, so that marks left by one level do not carry over to the
            // next.
            clearContourVisited();
            for (int k = 1; k <= blocks; ++k) {
                // Of all blocks only b can pass, and it must also be shown and have auxKind 0.
                // Otherwise the outline and legend still appear, but no contour lines.
                if (Blocks[k].auxKind != 0 || Blocks[k].shown != 1 || k != b) continue;
                dc.SetPen(levelPens[L]);
                traceContourLines(sink, ContourLevels[L], Blocks[k], tracing);
            }
        }
        result.lines = sink.lines;
    }

    drawOutline(dc, block, t, outlinePen, wallPen, openPen, view.gridShown);
    drawInterpolationPoints(dc, t);

    // Colour bar, highest level on top.
    for (int L = 0; L < ContourLevelCount; ++L) {
        // The bar lines are 3 pixels apart: level 0 at H - 170, level 5 at H - 185.
        dc.SetPen(levelPens[L]);
        dc.DrawLine(20, H - 170 - 3 * L, 80, H - 170 - 3 * L);
    }
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText("Minimum", 20, H - 165);
    dc.DrawText("Maximum", 20, H - 205);
    dc.DrawText(formatted("Time %lf sec.", stimet()), 20, 150);
    // Printed after the values are computed, so a level changed there is the one shown.
    dc.DrawText(formatted("Block %d, level %d", b, PlotLevel), 20, 180);
    // With a scale mode other than 0 the legend gives the stored range, not the extremes of this
    // block.
    result.legend = legendOf(quantity, available, view, range);
    dc.DrawText(wxString::FromUTF8(result.legend.c_str()), 20, H - 130);

    // Scale bar, a third of the picture wide.
    const int bar = W / 3;
    dc.SetPen(levelPens[6]);
    dc.DrawLine(20, H - 100, 20 + bar, H - 100);
    dc.DrawLine(20, H - 95, 20, H - 105);
    dc.DrawLine(20 + bar, H - 95, 20 + bar, H - 105);
    // The bar's length in metres: 300 pixels at 2 pixels per metre read as 150.00 meters.
    dc.DrawText(formatted("%.2lf meters", bar / t.s), 50, H - 85);
    return result;
}
