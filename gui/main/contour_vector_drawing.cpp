// The picture of a contour-vector window: shading, contour lines, block
// outline, legends, and the vectors with the boundary sides of their columns.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <wx/pen.h>

#include "engine/platform/c_locale.h"
#include "engine/output/output_letters.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "gui/main/contour_drawing.h"
#include "gui/main/contour_scale_dialog.h"
#include "gui/main/contour_tracer.h"
#include "gui/main/contour_vector_frame.h"

namespace {

using K = QuantityKind;
using N = LegendNumbers;

// The quantities of this window and their legends.
constexpr ContourQuantity VectorMapQuantities[] = {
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
    {'c', 0, K::Cell, "Sediment concentration", "Sediment concentration, min: %lf, max %lf (volume fraction)",
     N::None},
    {'G', 0, K::Cell, "Groundwater level", "Groundwater level, min: %lf m, max %lf m", N::None},
    {'b', 0, K::Bed, "Bed form height", "Bed from height, min: %lf m, max %lf m", N::None},
    {'r', 0, K::Bed, "Bed roughness", "Bed roughness, min: %lf m, max %lf m", N::None},
    {'h', 0, K::Bed, "Roughness to depth ratio", "Roughness to depth ratio, min: %lf, max %lf", N::None},
    {'F', 0, K::Bed, "Froude number", "Froude number, min: %lf, max %lf ", N::None},
    {'R', 0, K::Cell, "Pressure correction", "Pressure residual, min: %lf m3/s, max %lf m3/s", N::None},
    {'P', 0, K::Cell, "Porosity", "Porosity, min: %lf, max %lf", N::None},
};

// Letter case matters here: 'p' finds Pressure and 'P' finds Porosity. An unknown letter gives
// nullptr, and the picture then shows a prompt instead of contour lines.
const ContourQuantity* vectorMapQuantity(char letter) {
    for (const ContourQuantity& q : VectorMapQuantities)
        if (q.letter == letter) return &q;
    return nullptr;
}

bool isPointNumber(int p) { return p >= 1 && p <= NoPoints && p < MaxPoints; }
bool isFace(int f) { return f >= 1 && f <= NoSurfaces && f < MaxFlater; }
bool isBedCell(int n) { return n >= 1 && n <= NoBedCells; }
// Planes 5 to 7 count only while F236 or F404 is non-zero; with both zero the limit is 5 and
// planeExists(5) is false. Ask this before reading koominLevel for a plane.
bool planeExists(int plane) {
    return koominHasLayer(plane) && plane < ((F236 != 0 || F404 != 0) ? 8 : 5);
}

// Column walks stop after this many steps, so that broken links never loop.
int walkLimit() { return std::max(znumber, 0) + 1; }

int topOf(int c) {
    for (int steps = 0; c != 0 && steps < walkLimit(); ++steps) {
        const int up = contourNeighbour(Ccellt, c);
        if (up == 0) break;
        c = up;
    }
    return c;
}

// Goes down at most `levels` cells and stops early at the lowest one, so a short column yields its
// bottom cell rather than 0. A zero or negative `levels` leaves c unchanged, which drawVectors
// relies on when PlotLevel equals znumber.
int downFrom(int c, int levels) {
    const int steps = std::min(levels, walkLimit());
    for (int k = 0; c != 0 && k < steps; ++k) {
        const int down = contourNeighbour(Ccellb, c);
        if (down == 0) break;
        c = down;
    }
    return c;
}

wxColour colourOf(const ContourColour& c) { return wxColour(c.r, c.g, c.b); }

template <class... Args>
std::string formatted(const char* format, Args... args) {
    // The scope object is declared first so that it spans the snprintf call. A very large value
    // under %lf can need over 300 characters; snprintf then cuts the text at 255 and still
    // terminates it.
    const CLocaleScope numbers;
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

class DcLineSink : public ContourLineSink {
public:
    explicit DcLineSink(wxDC& dc) : dc_(dc) {}
    void line(const ContourPixel* points, int count) override {
        ++lines;
        if (count == 2) {
            dc_.DrawLine(points[0].x, points[0].y, points[1].x, points[1].y);
            return;
        }
        // The buffer holds ContourLinePoints entries and count is not checked here; the tracer
        // cutting its lines at that length is what keeps k in range.
        for (int k = 0; k < count; ++k) wxPoints_[k] = wxPoint(points[k].x, points[k].y);
        dc_.DrawSpline(count, wxPoints_.data());
    }
    int lines = 0;

private:
    wxDC& dc_;
    std::array<wxPoint, ContourLinePoints> wxPoints_;
};

// The settings of the window being drawn.
struct VectorMapView {
    double scale, vectorScale;
    int offsetX, offsetY;
    int vectorsShown, colourScheme, colourShade, vectorColour, vectorThickness, vectorInterval, lineThickness,
        vectorLevel;
    char variable;
    int scaleMode;  // 0: the range is found afresh; else ContourMin..ContourMax
};

// Paints one picture and is then discarded. The constructor prepares the pens; paint() sets the
// transform, vector factor, block and column ranges before it calls the helpers that need them.
class VectorMapPainter {
public:
    VectorMapPainter(wxDC& dc, const VectorMapView& v, int W, int H, ContourVectorDrawing& out)
        : dc_(dc), v_(v), W_(W), H_(H), out_(out) {
        const int thickness = std::max(v.lineThickness, 1);
        for (int L = 0; L < ContourLevelCount; ++L) {
            levelPens_[L] = wxPen(colourOf(ContourLevelColours[L]), thickness);
            // Greys darken with the level: L = 0 gives 180 and L = 5 gives 30.
            const int g = 180 - 30 * L;
            greyPens_[L] = wxPen(wxColour(g, g, g), 2);
        }
        // Under the grey scheme the red pen is black.
        if (v.colourScheme == 1) levelPens_[5] = wxPen(wxColour(0, 0, 0), thickness);
        outline_ = v.colourShade == 2 ? wxPen(colourOf(ContourOutlineColour), 2)
                                      : wxPen(colourOf(ContourOutlineColour), 1, wxPENSTYLE_DOT);
        const int vt = std::max(v.vectorThickness, 1);
        // The colour is copied out of the level pen after the grey scheme has had its chance to
        // turn it black, and the arrows keep their own thickness vt. With colourScheme 1 and
        // vectorColour 1 the bed arrows are therefore black.
        penA_ = v.vectorColour == 0 ? wxPen(wxColour(128, 128, 128), vt) : wxPen(levelPens_[5].GetColour(), vt);
        penB_ = v.vectorColour == 0 ? wxPen(wxColour(0, 0, 0), vt) : wxPen(wxColour(0, 0, 255), vt);
    }

    // Works from back to front: background, shading, contour lines, outline, legend, vectors,
    // texts. In another order the filled shading polygons could cover the lines.
    void paint() {
        out_.drawn = true;
        // Extents of the grid points and the largest speed of the bed cells.
        const PlanExtent extent = planExtent();
        const int blocks = std::min(NoBlocks, MaxBlocks);
        // The speed and history extremes run over all blocks, not just the one shown, so arrow
        // length and shading keep their meaning when another block is chosen. The history limits
        // start inverted so that the first ordinary value replaces both.
        double vmax = 0.0, lmin = 1e20, lmax = -1e20;
        const bool speeds = Cxvel && Cyvel;
        const bool history = v_.colourShade == 1 && planeExists(5);
        for (int b = 1; b <= blocks; ++b) {
            const GridBlock& block = Blocks[b];
            for (int i = std::max(block.ifirst, 0); i <= std::min(block.ilast, G1 + 1); ++i)
                for (int j = std::max(block.jfirst, 0); j <= std::min(block.jlast, G1_2 + 1); ++j) {
                    const int cb = contourColumnCell(i, j);
                    if (speeds && cb != 0) vmax = std::max({vmax, std::abs(Cxvel[cb]), std::abs(Cyvel[cb])});
                    if (history) {
                        const double h = koominLevel[5][i][j];
                        if (h < lmin) lmin = h;
                        if (h > lmax) lmax = h;
                    }
                }
        }
        // Keeps the division s0 / vmax below finite when the water stands still or the velocity
        // arrays do not exist.
        vmax += 0.001;
        const double k = 1.0 / (lmax - lmin + 1e-20);
        // The fit is made with scale 1.0 and the user's zoom is multiplied in afterwards. The
        // vector factor is built from the unzoomed s0, so enlarging the map leaves the arrows'
        // length in pixels as it was.
        t_ = fitPlanTransform(extent, W_, H_, 1.0, v_.offsetX, v_.offsetY);
        const double s0 = t_.s;
        t_.s = s0 * v_.scale;
        ContourVectorPixelScale = t_.s;
        out_.fitScale = s0;
        vf_ = visibleVectorFactor(s0 / vmax, vmax, W_) * v_.vectorScale;
        out_.vectorFactor = vf_;

        dc_.SetPen(*wxBLACK_PEN);
        dc_.SetBrush(*wxWHITE_BRUSH);
        dc_.DrawRectangle(0, 0, W_, H_);
        dc_.SetTextForeground(*wxBLACK);

        // A missing array ends the painting with background and texts only; several helpers below
        // index these arrays without testing them again.
        const bool grid = zval && xval && yval && plotval && contourVisited && Ccellt && Ccellb && Cpoint1 &&
                          Cpoint2 && Cpoint3 && Cpoint4 && PointX && PointY;
        if (blocks <= 0 || !grid) {
            drawTexts(nullptr, false, ContourRange{});
            return;
        }
        // A block the grid in memory lacks (a grid of fewer blocks read
        // while block 2 was chosen) shows block 1.
        const int b = ContourVectorBlockShown >= 1 && ContourVectorBlockShown <= blocks ? ContourVectorBlockShown : 1;
        block_ = &Blocks[b];
        out_.block = b;
        // The lower limits are 1 because a column reads the grid points i − 1 and j − 1; the upper
        // ones keep within the structured arrays. A block wholly outside gives an empty range and
        // the loops do nothing.
        i0_ = std::max(block_->ifirst, 1);
        i1_ = std::min(block_->ilast, G1 + 1);
        j0_ = std::max(block_->jfirst, 1);
        j1_ = std::min(block_->jlast, G1_2 + 1);

        shade(lmin, k);

        const ContourQuantity* q = vectorMapQuantity(v_.variable);
        const bool available = q && contourQuantityAvailable(*q);
        ContourRange range{ContourMin, ContourMax};
        if (available) {
            computeContourValues(*block_, *q, ContourChoice{PlotLayer, PlotSize, 0});
            if (v_.scaleMode == 0) {
                range = findContourRange(*block_);
                // Writes the found range to the shared limits, which a painting with a non-zero
                // scaleMode takes as its fixed range.
                ContourMin = range.min;
                ContourMax = range.max;
            }
            placeContourLevels(range);
            const ContourTransform tracing{t_.xmin, t_.ymin, t_.s, v_.offsetX, v_.offsetY, H_};
            DcLineSink sink(dc_);
            for (int L = 0; L < ContourLevelCount; ++L) {
                // Flags left by the previous level would make the tracer pass over triangles that
                // this level also crosses.
                clearContourVisited();
                for (int kb = 1; kb <= blocks; ++kb) {
                    // Only block b can get past this test, and only with auxKind 0 and shown 1.
                    // Otherwise its outline is still drawn, without contour lines.
                    if (Blocks[kb].auxKind != 0 || Blocks[kb].shown != 1 || kb != b) continue;
                    dc_.SetPen(v_.colourScheme == 1 ? greyPens_[L] : levelPens_[L]);
                    traceContourLines(sink, ContourLevels[L], Blocks[kb], tracing);
                }
            }
            out_.lines = sink.lines;
        }

        drawOutline();
        // Colour legend.
        for (int L = 0; L < ContourLevelCount; ++L) {
            const int y = v_.colourScheme == 1 ? H_ - 70 - 2 * L : H_ - 70 - 3 * L;
            dc_.SetPen(v_.colourScheme == 1 ? greyPens_[L] : levelPens_[L]);
            dc_.DrawLine(20, y, 80, y);
        }
        text("Minimum", 20, H_ - 65);
        text("Maximum", 20, H_ - 105);

        if (v_.vectorsShown == 1 && v_.colourShade != 2) drawVectors();
        drawTexts(q, available, range);
    }

private:
    wxDC& dc_;
    const VectorMapView& v_;
    int W_, H_;
    ContourVectorDrawing& out_;
    PlanTransform t_;
    double vf_ = 0.0;
    const GridBlock* block_ = nullptr;
    int i0_ = 0, i1_ = -1, j0_ = 0, j1_ = -1;
    std::array<wxPen, ContourLevelCount> levelPens_, greyPens_;
    wxPen outline_, penA_, penB_;

    void text(const std::string& s, int x, int y) {
        dc_.DrawText(wxString::FromUTF8(s.c_str()), x, y);
        out_.texts.push_back({x, y, s});
    }

    // k runs from 1 to 4; entry 0 is a null filler that keeps the numbering. On an invalid point
    // number p is left untouched and the caller has to skip the shape.
    bool corner(int c, int k, wxPoint& p) const {
        const int* corners[5] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4};
        const int n = corners[k][c];
        if (!isPointNumber(n)) return false;
        p = wxPoint(t_.X(PointX[n]), t_.Y(PointY[n]));
        return true;
    }

    // Shade 1 fills columns by history plane 5, shade 2 fills those with a positive SlideNo in
    // grey 128, and shade 3 writes the pointbed number instead of filling.
    void shade(double lmin, double k) {
        if (v_.colourShade < 1 || v_.colourShade > 3) return;
        for (int i = i0_; i <= i1_; ++i)
            for (int j = j0_; j <= j1_; ++j) {
                const int c = contourColumnCell(i, j);
                if (c == 0) continue;
                if (v_.colourShade == 3) {
                    if (pointbed && Cx && Cy) text(formatted("%d", pointbed[i][j]), t_.X(Cx[c]), t_.Y(Cy[c]));
                    continue;
                }
                int g = 128;
                if (v_.colourShade == 1) {
                    if (!planeExists(5)) return;
                    // The smallest history is white and the largest a middle grey. With lmin 1,
                    // lmax 3 and a level of 2, k is 0.5, the product is 64 and the grey is 191.
                    const double value = 255.0 - std::trunc((koominLevel[5][i][j] - lmin) * k * 128.0);
                    // A history that is no number shades white.
                    g = std::isnan(value) ? 255 : static_cast<int>(std::clamp(value, 0.0, 255.0));
                } else {
                    if (!pointbed || !SlideNo) return;
                    const int n = pointbed[i][j];
                    if (!isBedCell(n) || SlideNo[n] <= 0) continue;
                }
                wxPoint quad[4];
                bool ok = true;
                for (int m = 0; m < 4; ++m) ok = ok && corner(c, m + 1, quad[m]);
                if (!ok) continue;
                const wxColour colour(g, g, g);
                dc_.SetBrush(wxBrush(colour));
                dc_.SetPen(wxPen(colour, 1));
                dc_.DrawPolygon(4, quad, 0, 0, wxWINDING_RULE);
            }
        dc_.SetBrush(*wxWHITE_BRUSH);
    }

    void gridLine(int ia, int ja, int ib, int jb) {
        dc_.DrawLine(t_.X(xval[ia][ja]), t_.Y(yval[ia][ja]), t_.X(xval[ib][jb]), t_.Y(yval[ib][jb]));
    }

    // Draws one segment per column along each block side. A side is drawn only if its column lies
    // in the clamped range: with ifirst = 0 the loop starts at 1 and the side at ifirst is left
    // out.
    void drawOutline() {
        dc_.SetPen(outline_);
        const GridBlock& bl = *block_;
        for (int i = i0_; i <= i1_; ++i)
            for (int j = j0_; j <= j1_; ++j) {
                if (i == bl.ifirst) gridLine(i - 1, j - 1, i - 1, j);
                if (i == bl.ilast) gridLine(i, j - 1, i, j);
                if (j == bl.jfirst) gridLine(i - 1, j - 1, i, j - 1);
                if (j == bl.jlast) gridLine(i, j, i - 1, j);
            }
    }

    void arrow(int c, const wxPen& pen, bool bedPen, int i, int j) {
        if (!Cx || !Cy) return;
        if (std::abs(Cxvel[c]) + std::abs(Cyvel[c]) <= 1e-6) return;
        const int x0 = t_.X(Cx[c]), y0 = t_.Y(Cy[c]);
        // Tips through the pixel clamp: a diverged speed stays a number of
        // pixels.
        const int x1 = toPixel(x0 + std::trunc(Cxvel[c] * vf_));
        const int y1 = toPixel(y0 - std::trunc(Cyvel[c] * vf_));
        dc_.SetPen(pen);
        dc_.DrawLine(x0, y0, x1, y1);
        // The two barbs come from repeated halving in integers. For an arrow from (0, 0) to (80,
        // 0) they end at (50, 10) and (50, −10), so the head takes three eighths of the length.
        dc_.DrawLine(x1, y1, (((x1 - y1 + y0 + x0) / 2 + x0) / 2 + x1) / 2,
                     (((y1 + x1 - x0 + y0) / 2 + y0) / 2 + y1) / 2);
        dc_.DrawLine(x1, y1, (((x1 + y1 - y0 + x0) / 2 + x0) / 2 + x1) / 2,
                     (((y1 - x1 + x0 + y0) / 2 + y0) / 2 + y1) / 2);
        out_.arrows.push_back({x0, y0, x1, y1, bedPen, i, j});
    }

    // Draws the sides of the column's cell cb that have a valid face of a kind other than 1. If
    // one of the arrays is missing, no side is drawn.
    void sides(int cb, int i, int j) {
        if (!Csurfn || !Csurfe || !Csurfw || !Csurfs || !FaceKind) return;
        struct Side {
            const int* faces;
            int ka, kb;
        };
        const Side list[4] = {{Csurfn, 3, 4}, {Csurfe, 3, 2}, {Csurfw, 1, 4}, {Csurfs, 1, 2}};
        for (const Side& side : list) {
            const int f = side.faces[cb];
            if (!isFace(f)) continue;
            // A face of a discharge group lets water through.
            const int kind = Fflagflow && Fflagflow[f] == 1 ? 1 : FaceKind[f];
            if (kind == 1) continue;
            wxPoint a, b;
            if (!corner(cb, side.ka, a) || !corner(cb, side.kb, b)) continue;
            // Kind −1 takes level pen 5, which is black under the grey scheme, and the remaining
            // kinds take pen 1.
            dc_.SetPen(kind == -1 ? levelPens_[5] : levelPens_[1]);
            dc_.DrawLine(a, b);
            out_.sides.push_back({i, j, kind == -1});
        }
    }

    void drawVectors() {
        const int stride = std::max(v_.vectorInterval, 1);
        if (Cxvel && Cyvel) {
            // The stride counts from the block's first column; columns
            // outside the structured arrays are passed over.
            auto firstAt = [stride](int first, int lowest) {
                // Moves up to the first column in range that is still on the stride. With first =
                // −3, lowest = 1 and stride 3 it adds (4 + 2) / 3 × 3 = 6 and starts at 3;
                // starting at 1 would shift the pattern.
                return first >= lowest ? first : first + (lowest - first + stride - 1) / stride * stride;
            };
            for (int i = firstAt(block_->ifirst, i0_); i <= i1_; i += stride) {
                for (int j = firstAt(block_->jfirst, j0_); j <= j1_; j += stride) {
                    const int cb = contourColumnCell(i, j);
                    if (cb == 0) continue;
                    const int ct = topOf(cb);
                    if (v_.vectorLevel == 0) {
                        arrow(cb, penA_, true, i, j);
                        if (ct != cb) arrow(ct, penB_, false, i, j);
                    } else {
                        // Counts down from the top cell. With znumber 11, PlotLevel 1 goes up to 9
                        // cells down, PlotLevel 10 stays at the top, and 11 gives −1, which also
                        // stays there.
                        const int cl = downFrom(ct, znumber - 1 - PlotLevel);
                        arrow(cl, penB_, false, i, j);
                    }
                    // Sides are drawn just for the columns the stride visits, so a wider interval
                    // thins them out together with the arrows.
                    sides(cb, i, j);
                }
            }
        }
        // The legend arrow: 80 pixels.
        dc_.SetPen(*wxBLACK_PEN);
        dc_.DrawLine(30, H_ - 200, 110, H_ - 200);
        dc_.DrawLine(80, H_ - 220, 110, H_ - 200);
        dc_.DrawLine(80, H_ - 180, 110, H_ - 200);
        // Turns the 80 pixels back into a speed: at 20 pixels per m/s it reads 4 m/s. The small
        // addend guards against a zero factor.
        text(formatted("Velocity %le m/s", 80.0 / (vf_ + 1e-15)), 30, H_ - 170);
    }

    // Runs last, also when there is no usable grid; then q is null and out_.block is still 0, so
    // the chosen block number is shown instead.
    void drawTexts(const ContourQuantity* q, bool available, const ContourRange& r) {
        text(formatted("Time %lf sec.", stimet()), 20, 50);
        text(formatted("Block %d, level %d", out_.block != 0 ? out_.block : ContourVectorBlockShown, PlotLevel), 20,
             80);
        if (!q) out_.legend = "Choose a variable from the menu";
        else if (!available) out_.legend = std::string(q->name) + ": not available";
        else out_.legend = formatted(q->legend, r.min, r.max);
        text(out_.legend, 20, H_ - 30);
    }
};

}  // namespace

void ContourVectorFrame::Draw() {
    const wxSize size = pictureSize();
    windowWidth = size.GetWidth();
    windowHeight = size.GetHeight();
    // The members are filled by position, so this list must follow the order in VectorMapView. The
    // copy fixes the settings for this painting.
    const VectorMapView view{scale,        vectorScale,  offsetX,        offsetY,      vectorsShown,
                             colourScheme, colourShade,  vectorColour,   vectorThickness, vectorInterval,
                             lineThickness, vectorLevel, variable,     rangeMode};
    const int W = windowWidth, H = windowHeight;
    drawPicture(W, H, [&](wxDC& dc) {
        ContourPlotVariable = variable;
        ContourVectorDrawing d;
        VectorMapPainter(dc, view, W, H, d).paint();
        lastDrawing_ = std::move(d);
    });
}
