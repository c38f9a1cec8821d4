/*
 * Paints one vertical slice through the grid onto a wxDC and returns a record of what was painted.
 * A painter first picks the grid line of each block to be shown, then measures those lines for
 * distance, height and value range, turns the results into scales, and draws column by column with
 * the legends last. The order matters: the pixel and shade conversions read the extents and scales
 * that the measuring step leaves in the painter. The colour range is also shared outside the
 * painter: ContourMin and ContourMax are read when the view's scaleMode is nonzero and are
 * otherwise overwritten with the range found here.
 */
#include "gui/main/slice_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <wx/brush.h>
#include <wx/pen.h>

#include "engine/output/output_letters.h"
#include "engine/platform/c_locale.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "gui/main/contour_scale_dialog.h"
#include "gui/main/contour_tracer.h"
#include "gui/main/pixel_coordinates.h"
#include "gui/main/plot_frame.h"

namespace {

// The legend is a printf format that must hold exactly two %lf, because legends() passes two
// doubles in the order minFirst selects.
struct SliceQuantity {
    char letter;
    const char* item;    // the Variable item that chooses it
    const char* legend;  // nullptr: no legend
    bool minFirst;       // the legend takes the minimum first
};

// A null legend, as for 'c', still shades the cells but writes no range; the item name is used
// only for the "not available" text.
constexpr SliceQuantity LongQuantities[] = {
    {'p', "Pressure", "Pressure: max %lf min %lf Pa", false},
    {'h', "Horizontal velocity", "Horizontal velocity: max %lf min %lf m/s", false},
    {'v', "Vertical velocity", "Vertical velocity: max %lf min %lf m/s", false},
    {'d', "Turbulent diffusion", "Turbulent viscosity: max %lf Pa.s, min %lf Pa.s", false},
    {'R', "Water defect", "Water continuity defect: max %lf min %lf m3/s", false},
    {'k', "Turbulent kinetic energy", "Turbulent kinetic energy: max %lf min %lf m2/s2 ", false},
    {'e', "Epsilon", "Epsilon: max %lf min %lf m2/s3 ", false},
    {'c', "Sediment concentration", nullptr, false},
    {'P', "Porosity", "Porosity, min: %lf, max %lf", true},
};

constexpr SliceQuantity SectionQuantities[] = {
    {'p', "Pressure", "Pressure: max %lf min %lf Pa", false},
    {'h', "Horizontal velocity", "Horizontal velocity: max %lf min %lf m/s", false},
    {'v', "Vertical velocity", "Vertical velocity: max %lf min %lf m/s", false},
    {'d', "Turbulent diffusion", "Turbulent viscosity: max %lf min %lf Pa.s", false},
    {'P', "Porosity", "Porosity, min: %lf, max %lf", true},
};

// A null result means no variable is chosen, which drawCell fills with a flat colour. A listed
// letter without data is a different case and gets no fill.
const SliceQuantity* findQuantity(SliceKind kind, char letter) {
    if (kind == SliceKind::Longitudinal) {
        for (const SliceQuantity& q : LongQuantities)
            if (q.letter == letter) return &q;
    } else {
        for (const SliceQuantity& q : SectionQuantities)
            if (q.letter == letter) return &q;
    }
    return nullptr;
}

// Must be true before valueOf is called with the same letter, since valueOf indexes the arrays
// without testing them.
bool available(char letter) {
    switch (letter) {
        case 'p': return Pres != nullptr;
        case 'h': return Cxvel && Cyvel;
        case 'v': return Czvel != nullptr;
        case 'd': return CnutH != nullptr;
        case 'R': return Cpres_res != nullptr;
        case 'k': return Ckinen != nullptr;
        case 'e': return Cepsilon != nullptr;
        // The sediment arrays exist in a flow-only case too, with zeros in
        // them: only a case with F 37 computes a concentration.
        case 'c': return Cconc && Cconc[0] && FlagTSC > 0;
        case 'P': return Cporosity != nullptr;
        default: return false;
    }
}

double valueOf(char letter, int c) {
    switch (letter) {
        case 'p': return Pres[c];
        // The size of the horizontal velocity without direction: components 3 and -4 give 5.
        case 'h': return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]);
        case 'v': return Czvel[c];
        case 'd': return CnutH[c];
        case 'R': return Cpres_res[c];
        case 'k': return Ckinen[c];
        case 'e': return Cepsilon[c];
        case 'c': return Cconc[0][c];
        case 'P': return Cporosity[c];
        default: return 0.0;
    }
}

// Numbers start at 1, so 0 fails the test. The index is held against both the count in use and the
// array capacity.
bool isPointNumber(int p) { return p >= 1 && p <= NoPoints && p < MaxPoints; }
bool isFace(int f) { return f >= 1 && f <= NoSurfaces && f < MaxFlater; }
bool isBed(int b) { return b >= 1 && b <= NoBedCells && isBedColumn(b); }
// Planes 5 to 7 are accepted only with F236 or F404 set; otherwise the highest usable plane is 4.
bool planeExists(int plane) {
    return koominHasLayer(plane) && plane < ((F236 != 0 || F404 != 0) ? 8 : 5);
}

// The cells of a column from its lowest upward; the walk stops after
// znumber + 1 steps, so that broken links never loop.
template <class Visit>
void forColumnCells(int i, int j, Visit visit) {
    int c = contourColumnCell(i, j);
    for (int steps = 0; c != 0 && steps <= std::max(znumber, 0); ++steps) {
        visit(c);
        c = contourNeighbour(Ccellt, c);
    }
}

// The arguments must match the format by type and count, as the format is often chosen at run
// time. Text beyond 255 characters is cut off.
template <class... Args>
std::string formatted(const char* format, Args... args) {
    const CLocaleScope numbers;
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// One grid line of one block: the block, its fixed index across the line
// and the range of point indices along it (first − 1 .. last).
struct SliceLine {
    int block;
    int across;
    // Column a lies between points a − 1 and a, so first = 2 and last = 4 mean three columns
    // bounded by the four points 1 to 4.
    int first, last;
};

// Made for a single paint() call: it keeps references to the DC, view and result, which must
// outlive it, and it adds to the counters and lists in the result, which should therefore start
// empty.
class SlicePainter {
public:
    SlicePainter(wxDC& dc, const SliceView& v, int lineIndex, int W, int H, SliceDrawing& out)
        : dc_(dc), v_(v), lineIndex_(lineIndex), W_(W), H_(H), out_(out), lon_(v.kind == SliceKind::Longitudinal) {
        // The line thickness setting acts on cross-sections only; a longitudinal slice keeps pens
        // one pixel wide.
        const int width = !lon_ && v.lineThickness > 0 ? 2 : 1;
        black_ = wxPen(wxColour(0, 0, 0), width);
        green_ = wxPen(wxColour(0, 255, 0), width);
        red_ = wxPen(wxColour(255, 0, 0), width);
        blue_ = wxPen(wxColour(0, 0, 255), width);
    }

    void paint() {
        out_.drawn = true;
        // Has to come before measure(), which walks lines_ and writes into dist_, both filled
        // here.
        chooseLines();
        const SliceQuantity* q = findQuantity(v_.kind, v_.variable);
        const bool hasValues = q && available(q->letter);
        // q_ is set before measure() because the value range is gathered only when it is non-null.
        // The local q survives so that the legend can still name a quantity without data.
        q_ = hasValues ? q : nullptr;
        measure();

        // The range of the shades.
        if (v_.scaleMode != 0) {
            vmin_ = ContourMin;
            vmax_ = ContourMax;
        } else if (hasValues) {
            ContourMin = vmin_;
            ContourMax = vmax_;
        }
        out_.vmin = vmin_;
        out_.vmax = vmax_;

        dc_.SetPen(*wxBLACK_PEN);
        dc_.SetBrush(*wxWHITE_BRUSH);
        // Wipes the previous picture, so everything else must be drawn after it.
        dc_.DrawRectangle(0, 0, W_, H_);
        dc_.SetTextForeground(*wxBLACK);

        if (!lines_.empty()) {
            // The smaller ratio lets both length and height fit. A slice 500 long and 10 high in a
            // 1000 by 600 window gives min(2, 60) = 2 pixels per metre. The 1e-5 avoids division
            // by zero.
            const double fit = std::min(W_ / (length_ + 1e-5), H_ / (zmax_ - zmin_ + 1e-5));
            // Coordinates that give an infinite, undefined or negative fit fall back to one pixel
            // per metre.
            fit_ = std::isfinite(fit) && fit > 0 ? fit : 1.0;
            s_ = v_.scale * fit_;
            // At the window's start length the fastest arrow is long enough
            // to be seen; the vector commands scale it from there.
            const double speed = velmax_ + 0.001;
            const double start = v_.startVectorScale > 0 ? v_.startVectorScale : 1.0;
            // The visibility adjustment is made for the start scale only, and the user's change is
            // multiplied in afterwards. Doubling vectorScale therefore doubles the arrows whatever
            // factor was returned.
            fv_ = visibleVectorFactor(fit_ / speed * start, speed, W_) * (v_.vectorScale / start);
            // The tiny term keeps the division defined when all values are equal.
            cf_ = 1.0 / (vmax_ - vmin_ + 1e-15);
            out_.fitScale = fit_;
            out_.pixelScale = s_;
            out_.vectorFactor = fv_;
            for (const SliceLine& line : lines_) drawLine(line);
        }
        // Runs even when no line was chosen; s_ is then still 1 and fv_ 0, which the legend
        // divisions can handle. Coming last, the texts lie on top of the cells.
        legends(q, hasValues);
    }

private:
    wxDC& dc_;
    const SliceView& v_;
    int lineIndex_;
    int W_, H_;
    SliceDrawing& out_;
    bool lon_;
    wxPen black_, green_, red_, blue_;
    const SliceQuantity* q_ = nullptr;
    std::vector<SliceLine> lines_;
    std::vector<double> dist_;
    // Minima start high and maxima low so that the first ordinary value measured replaces both.
    double length_ = 0, zmin_ = 1e10, zmax_ = -1e9, velmax_ = 0, vmin_ = 1e9, vmax_ = -1e9;
    double fit_ = 1, s_ = 1, fv_ = 0, cf_ = 0;

    // Grid point (or column) `a` along the line `across`.
    int pi(const SliceLine& l, int a) const { return lon_ ? a : l.across; }
    // With across = 5 and a = 3, a longitudinal slice reads point i = 3, j = 5 and a cross-section
    // reads i = 5, j = 3.
    int pj(const SliceLine& l, int a) const { return lon_ ? l.across : a; }

    void chooseLines() {
        const int blocks = std::min(NoBlocks, MaxBlocks);
        // blockShown 2 selects block 2 alone; other values select block 1, joined by block 2 when
        // F236 is positive.
        const int first = v_.blockShown == 2 ? 2 : 1;
        const int last = v_.blockShown == 2 ? 2 : (F236 > 0 ? 2 : 1);
        const int alongLimit = lon_ ? G1 + 1 : G1_2 + 1;
        const int acrossLimit = lon_ ? G1_2 + 1 : G1 + 1;
        for (int b = first; b <= last && b <= blocks; ++b) {
            const GridBlock& B = Blocks[b];
            const int a0 = lon_ ? B.ifirst : B.jfirst, a1 = lon_ ? B.ilast : B.jlast;
            // An empty block record draws nothing.
            if (a0 < 1 || a1 < a0) continue;
            int across = lineIndex_;
            // For the last block of a longitudinal slice the index counts from that block's own
            // first line: lineIndex_ 3 with jfirst 12 gives 13, while jfirst 2 leaves it at 3.
            if (lon_ && b == last) across = lineIndex_ + B.jfirst - 2;
            // A line outside the block's points, or outside the structured
            // arrays, draws nothing for this block.
            const int c0 = lon_ ? B.jfirst - 1 : B.ifirst - 1, c1 = lon_ ? B.jlast : B.ilast;
            if (across < std::max(c0, 0) || across > std::min(c1, acrossLimit)) continue;
            if (a1 > alongLimit) continue;
            lines_.push_back({b, across, a0, a1});
            // blocks and lines grow together, so the same position in each describes one drawn
            // line.
            out_.blocks.push_back(b);
            out_.lines.push_back(across);
        }
        // NaN marks points that no line has reached; measure() relies on it to tell whether block
        // 1's end was measured.
        dist_.assign(static_cast<size_t>(std::max(alongLimit, 0)) + 1, std::numeric_limits<double>::quiet_NaN());
    }

    void measure() {
        double lastDistance = 0;
        for (const SliceLine& l : lines_) {
            dist_[l.first - 1] = 0.0;
            for (int a = l.first; a <= l.last; ++a) {
                const int i = pi(l, a), j = pj(l, a);
                const int ip = lon_ ? i - 1 : i, jp = lon_ ? j : j - 1;
                // Distances are summed along the line in plan, so a bent line is unrolled: points
                // (0,0), (3,4), (3,10) get 0, 5 and 11.
                dist_[a] = dist_[a - 1] + std::hypot(xval[i][j] - xval[ip][jp], yval[i][j] - yval[ip][jp]);
                lastDistance = dist_[a];
                zmin_ = std::min(zmin_, zval[i][j][1]);
                zmax_ = std::max(zmax_, zval[i][j][std::max(znumber, 0)]);
                forColumnCells(i, j, [&](int c) {
                    // Takes the largest single component, not the speed: (3, 4) counts as 4.
                    if (Cxvel && Cyvel) velmax_ = std::max({velmax_, std::abs(Cxvel[c]), std::abs(Cyvel[c])});
                    if (q_) {
                        const double v = valueOf(q_->letter, c);
                        // A NaN fails both comparisons and so leaves the range untouched.
                        if (v < vmin_) vmin_ = v;
                        if (v > vmax_) vmax_ = v;
                    }
                });
            }
        }
        // The width is fitted to block 1's line; when block 1 was not
        // measured, to the last point measured.
        const int b1Last = lon_ ? Blocks[1].ilast : Blocks[1].jlast;
        length_ = lastDistance;
        if (b1Last >= 0 && b1Last < static_cast<int>(dist_.size()) && !std::isnan(dist_[b1Last])) length_ = dist_[b1Last];
        out_.length = length_;
        out_.zmin = zmin_;
        out_.zmax = zmax_;
    }

    // The distance is cut to whole pixels before the pan is added, so panning shifts all points
    // equally. With s_ = 2 and offset 10, d = 12.3 becomes 24 + 10 = 34. The clamp bounds the
    // value before toPixel.
    int X(double d) const { return toPixel(std::trunc(std::clamp(d * s_, -2 * PixelLimit, 2 * PixelLimit)) + v_.offsetX); }
    double yExact(double z) const {
        // Pixel rows grow downward, so height is subtracted from the window height. With H = 600,
        // no offset, s_ = 2 and verticalScale 10, a point 3 m above zmin_ lies at row 540.
        return H_ - v_.offsetY - std::trunc(std::clamp((z - zmin_) * s_ * v_.verticalScale, -2 * PixelLimit, 2 * PixelLimit));
    }
    int Y(double z) const { return toPixel(yExact(z)); }

    int shadeOf(int c) const {
        if (!q_) return 0;
        // The minimum gives 255 and the maximum 0. In a range of 0 to 10, the value 2.5 gives 255
        // − 63 = 192. Values outside a fixed range end at the nearest limit through the clamp.
        const double value = 255.0 - std::trunc((valueOf(q_->letter, c) - vmin_) * cf_ * 255.0);
        // Must precede the cast, since converting NaN to int is undefined.
        if (std::isnan(value)) return 255;
        return static_cast<int>(std::clamp(value, 0.0, 255.0));
    }

    void drawArrow(int x0, int y0, int x1, int y1) {
        dc_.SetPen(green_);
        dc_.DrawLine(x0, y0, x1, y1);
        // These points, halved and averaged with the tip, give the ends of the two barbs. An arrow
        // from (100,100) to (140,100) gets barbs from its tip to (125,105) and (125,95).
        const int a1 = x0 + (x0 + x1 + y0 - y1) / 2, b1 = y0 + (x1 - x0 + y0 + y1) / 2;
        const int a2 = x0 + (x0 + x1 + y1 - y0) / 2, b2 = y0 + (x0 - x1 + y0 + y1) / 2;
        dc_.DrawLine(x1, y1, (a1 / 2 + x1) / 2, (b1 / 2 + y1) / 2);
        dc_.DrawLine(x1, y1, (a2 / 2 + x1) / 2, (b2 / 2 + y1) / 2);
        ++out_.arrows;
        out_.longestArrow = std::max(out_.longestArrow, std::hypot(x1 - x0, y1 - y0));
    }

    // Draws from back to front: outline, fill, arrow, then bed, surface and closed sides. A fill
    // moved later would cover the arrow and lines of its own cell.
    void drawCell(int c, bool soil, int x1, int x2, int xm) {
        // The corners in the plane of the slice: bottom at x1 and x2, top at
        // x1 and x2.
        const int* bottomA = Cpoint1;
        const int* bottomB = lon_ ? Cpoint2 : Cpoint4;
        const int* topA = Cpoint5;
        const int* topB = lon_ ? Cpoint6 : Cpoint8;
        if (!bottomA || !bottomB || !topA || !topB || !PointZ) return;
        const int p1 = bottomA[c], p2 = bottomB[c], p5 = topA[c], p6 = topB[c];
        // A cell with an invalid corner is skipped before the counter, so out_.cells holds only
        // cells that were drawn.
        if (!isPointNumber(p1) || !isPointNumber(p2) || !isPointNumber(p5) || !isPointNumber(p6)) return;
        const double z1 = PointZ[p1], z2 = PointZ[p2], z5 = PointZ[p5], z6 = PointZ[p6];
        const int y1 = Y(z1), y2 = Y(z2), y5 = Y(z5), y6 = Y(z6);
        ++out_.cells;
        if (v_.gridShown == 1) {
            dc_.SetPen(black_);
            dc_.DrawLine(x1, y1, x2, y2);
            dc_.DrawLine(x2, y2, x2, y6);
            dc_.DrawLine(x2, y6, x1, y5);
            dc_.DrawLine(x1, y5, x1, y1);
        }
        // Fills when there are values or when no listed quantity is chosen; in the second case
        // shadeOf returns 0 for each cell.
        if (v_.fillShown == 1 && (q_ || !findQuantity(v_.kind, v_.variable))) {
            const int k = shadeOf(c);
            wxColour colour(lon_ ? 128 : 0, k, k);
            if (!lon_ && soil) {
                // A soil cell turns grey only if its bed number and the bed table point at each
                // other; other soil cells are shaded from white to red.
                const bool bedCell = Cbedcell && Bcell && isBed(Cbedcell[c]) && Bcell[Cbedcell[c]] == c;
                colour = bedCell ? wxColour(k, k, k) : wxColour(255, k, k);
            }
            // With the grid hidden in a longitudinal slice, the polygon's edge takes the fill
            // colour so that no cell outline shows.
            if (lon_ && v_.gridShown == 0) dc_.SetPen(wxPen(colour, 1));
            else dc_.SetPen(black_);
            dc_.SetBrush(wxBrush(colour));
            const wxPoint quad[4] = {{x1, y1}, {x2, y2}, {x2, y6}, {x1, y5}};
            dc_.DrawPolygon(4, quad, 0, 0, wxWINDING_RULE);
            out_.filled = true;
        }
        if (v_.vectorsShown == 1 && Cxvel && Cyvel && Czvel && FnormX && FnormY) {
            const int f = lon_ ? (Csurfe ? Csurfe[c] : 0) : (Csurfs ? Csurfs[c] : 0);
            if (isFace(f)) {
                const int X0 = xm, Y0 = Y((z1 + z2 + z6 + z5) * 0.25);
                // Projects the horizontal velocity onto the face normal to get the part in the
                // slice plane: velocity (2, 1) with normal (0.6, 0.8) gives 2.0.
                const double u = Cxvel[c] * FnormX[f] + Cyvel[c] * FnormY[f];
                // The vertical part is subtracted because rows grow downward; a positive Czvel
                // points up on the screen.
                drawArrow(X0, Y0, toPixel(X0 + std::trunc(u * fv_)), toPixel(Y0 - std::trunc(Czvel[c] * fv_)));
            }
        }
        // Neighbour 0 means there is no cell below, so this bottom edge is the bed; the same test
        // upward finds the surface.
        if (contourNeighbour(Ccellb, c) == 0) {
            dc_.SetPen(red_);
            dc_.DrawLine(x1, y1, x2, y2);
        }
        if (contourNeighbour(Ccellt, c) == 0) {
            dc_.SetPen(blue_);
            dc_.DrawLine(x1, y5, x2, y6);
        }
        const int* backCells = lon_ ? Ccellw : Ccells;
        const int* backFaces = lon_ ? Csurfw : Csurfs;
        const int* frontCells = lon_ ? Ccelle : Ccelln;
        const int* frontFaces = lon_ ? Csurfe : Csurfn;
        // A side without a neighbour is drawn as closed only if its face has some area; sides with
        // practically none are left out.
        if (Farea && backFaces && contourNeighbour(backCells, c) == 0 && isFace(backFaces[c]) &&
            Farea[backFaces[c]] > 1e-7) {
            dc_.SetPen(red_);
            dc_.DrawLine(x1, y1, x1, y5);
        }
        if (Farea && frontFaces && contourNeighbour(frontCells, c) == 0 && isFace(frontFaces[c]) &&
            Farea[frontFaces[c]] > 1e-7) {
            dc_.SetPen(red_);
            dc_.DrawLine(x2, y2, x2, y6);
        }
    }

    static wxColour sizeColour(int k) {
        switch (k) {
            case 1: return wxColour(0, 0, 128);
            case 2: return wxColour(0, 0, 255);
            case 3: return wxColour(0, 255, 255);
            case 4: return wxColour(0, 255, 0);
            case 5: return wxColour(255, 128, 128);
            case 6: return wxColour(255, 0, 0);
            // Also catches 0, which bedLayers passes when no size has a positive share.
            default: return wxColour(128, 0, 0);
        }
    }

    // The bed layers under column (i, j) of the longitudinal profile, each
    // coloured by its dominant size, stretched to fill the room between the
    // bed and the lower limit.
    void bedLayers(int i, int j, int x1, int x2) {
        if (FlagTSC != 3 || v_.bedMode <= 0 || !Cbedcell || !BlayerTop || !BSedDistrib || !planeExists(3)) return;
        const int c0 = contourColumnCell(i, j);
        if (c0 == 0 || !Cpoint1 || !Cpoint2 || !PointZ) return;
        const int bc = Cbedcell[c0];
        if (!isBed(bc)) return;
        const int n = std::min(BlayerTop[bc], F134);
        if (n < 0) return;
        const int pa = Cpoint1[c0], pb = Cpoint2[c0];
        if (!isPointNumber(pa) || !isPointNumber(pb)) return;
        // Starts just above zero so that layers of zero thickness cannot cause a division by zero.
        double total = 1e-20;
        for (int l = n; l >= 0; --l) total += BSedDistrib[l][0][bc];
        const double z1 = PointZ[pa], z2 = PointZ[pb];
        const double low1 = koominLevel[3][i - 1][j], low2 = koominLevel[3][i][j];
        // Stretch per end of the column, as the room can differ: layers totalling 2 m in a room of
        // 6 m give 3, so a 0.5 m layer is drawn 1.5 m thick.
        const double r1 = (z1 - low1) / total, r2 = (z2 - low2) / total;
        const double stretch = s_ * v_.verticalScale;
        double t1 = yExact(z1), t2 = yExact(z2);
        for (int l = n; l >= 0; --l) {
            const double th = BSedDistrib[l][0][bc];
            const double b1 = t1 + th * stretch * r1, b2 = t2 + th * stretch * r2;
            int yb1 = toPixel(b1), yb2 = toPixel(b2);
            // The lowest layer is pinned to the limiting level itself, so rounding leaves no gap
            // or overlap there.
            if (l == 0) {
                yb1 = Y(low1);
                yb2 = Y(low2);
            }
            int dominant = 0;
            double largest = 0.0;
            // Index 0 holds the layer thickness, so sizes start at 1. On a tie the lower size
            // number wins.
            for (int k = 1; k <= F79_2; ++k)
                if (BSedDistrib[l][k][bc] > largest) largest = BSedDistrib[l][k][bc], dominant = k;
            const wxColour colour = sizeColour(dominant);
            dc_.SetPen(wxPen(colour, 1));
            dc_.SetBrush(v_.bedMode == 2 ? *wxWHITE_BRUSH : wxBrush(colour));
            const wxPoint quad[4] = {{x1, toPixel(t1)}, {x2, toPixel(t2)}, {x2, yb2}, {x1, yb1}};
            dc_.DrawPolygon(4, quad, 0, 0, wxWINDING_RULE);
            ++out_.layers;
            // The next layer starts from the unrounded bottom, which keeps pixel rounding from
            // adding up.
            t1 = b1;
            t2 = b2;
        }
    }

    void drawLine(const SliceLine& l) {
        const bool soil = Blocks[l.block].soilBlock != 0;
        const wxPen pink(wxColour(255, 128, 128), 1), violet(wxColour(255, 128, 255), 1),
            lightBlue(wxColour(128, 128, 255), 1);
        for (int a = l.first; a <= l.last; ++a) {
            const int i = pi(l, a), j = pj(l, a);
            // Neighbouring columns convert the same distance for their common edge, so they meet
            // without a gap.
            const int x1 = X(dist_[a - 1]), x2 = X(dist_[a]), xm = (x1 + x2) / 2;
            forColumnCells(i, j, [&](int c) { drawCell(c, soil, x1, x2, xm); });
            if (lon_) bedLayers(i, j, x1, x2);
            // The previous point of the line.
            const int ip = lon_ ? i - 1 : i, jp = lon_ ? j : j - 1;
            if (F236 > 0 && l.block == 1) {
                if (planeExists(0)) {
                    dc_.SetPen(pink);
                    dc_.DrawLine(x1, Y(koominLevel[0][ip][jp]), x2, Y(koominLevel[0][i][j]));
                }
                // Plane 3 is drawn as a line in cross-sections only; in a longitudinal slice it
                // serves as the lower limit in bedLayers.
                if (!lon_ && planeExists(3)) {
                    dc_.SetPen(violet);
                    dc_.DrawLine(x1, Y(koominLevel[3][ip][jp]), x2, Y(koominLevel[3][i][j]));
                }
            }
            // The first column is skipped because it has no column before it to join to.
            if (F262 > 0 && l.block == 2 && a != l.first && GroundwaterLevel && pointbed) {
                const int before = pointbed[ip][jp], here = pointbed[i][j];
                if (isBed(before) && isBed(here)) {
                    dc_.SetPen(lightBlue);
                    // Joins column middles. The previous middle is mirrored about x1, taking equal
                    // widths: x1 = 100 and xm = 110 start the line at 90.
                    dc_.DrawLine(2 * x1 - xm, Y(GroundwaterLevel[before]), xm, Y(GroundwaterLevel[here]));
                }
            }
        }
    }

    void text(const std::string& s, int x, int y) {
        dc_.DrawText(wxString::FromUTF8(s.c_str()), x, y);
        // Records each text with its position, so the result tells what was written as well as
        // where.
        out_.texts.push_back({x, y, s});
    }

    void legends(const SliceQuantity* q, bool hasValues) {
        const int W = W_, H = H_;
        if (v_.vectorsShown == 1) {
            // The sample arrow is 80 pixels long, so its speed is 80 divided by the pixels per
            // m/s: a factor of 40 gives 2 m/s.
            const std::string speed = formatted("Velocity %le m/s", 80.0 / (fv_ + 1e-15));
            if (lon_) {
                dc_.SetPen(wxPen(wxColour(255, 0, 255), 1));
                dc_.DrawLine(50, 100, 130, 100);
                dc_.DrawLine(100, 80, 130, 100);
                dc_.DrawLine(100, 120, 130, 100);
                text(speed, 50, 140);
            } else {
                dc_.SetPen(green_);
                dc_.DrawLine(50, H - 60, 130, H - 60);
                dc_.DrawLine(100, H - 80, 130, H - 60);
                dc_.DrawLine(100, H - 40, 130, H - 60);
                dc_.SetTextForeground(wxColour(0, 255, 0));
                text(speed, 50, H - 30);
                // The texts that follow use the same DC and would otherwise come out green.
                dc_.SetTextForeground(*wxBLACK);
            }
        }
        if (q && !hasValues) out_.legend = std::string(q->item) + ": not available";
        else if (q && q->legend)
            out_.legend = q->minFirst ? formatted(q->legend, vmin_, vmax_) : formatted(q->legend, vmax_, vmin_);
        if (!out_.legend.empty()) text(out_.legend, 50, 60);
        text(formatted(lon_ ? "Time %lf sec, profile %d" : "Time %lf sec, section %d", stimet(), lineIndex_), 50, 30);

        dc_.SetPen(black_);
        if (lon_) {
            const int sixth5 = (5 * W) / 6;
            dc_.DrawLine(W / 2, H - 20, sixth5 + 5, H - 20);
            dc_.DrawLine(W / 2, H - 15, W / 2, H - 25);
            dc_.DrawLine(W / 2 + W / 3, H - 15, sixth5, H - 25);
            // W / 3 is the bar's length in whole pixels: W = 900 and s_ = 2 give 300 pixels,
            // labelled 150 m.
            text(formatted("%.2lf meters", (W / 3) / s_), W / 2 + (W / 3 + 100) / 2 - W / 15, H - 40);
            dc_.DrawLine(sixth5, H - 20, sixth5, H - 50);
            dc_.DrawLine(sixth5 - 5, H - 50, sixth5 + 5, H - 50);
            // The upright bar is 30 pixels high and must include the exaggeration: s_ = 2 and
            // verticalScale 10 give 1.5 m.
            text(formatted("%.2lf meters", 30 / (s_ * v_.verticalScale)), sixth5 + 20, H - 40);
        } else {
            dc_.DrawLine(20, H - 100, W / 3 + 20, H - 100);
            dc_.DrawLine(20, H - 95, 20, H - 105);
            dc_.DrawLine(W / 3 + 20, H - 95, W / 3 + 20, H - 105);
            text(formatted("%.2lf meters", (W / 3) / s_), 50, H - 85);
        }
    }
};

}  // namespace

// A window without area returns an untouched result with nothing painted. When the grid arrays are
// absent the window is only cleared to white, yet drawn is set, so drawn alone does not mean that
// cells were painted.
SliceDrawing drawSlice(wxDC& dc, const SliceView& view, int lineIndex, int width, int height) {
    SliceDrawing out;
    if (width <= 0 || height <= 0) return out;
    if (!xval || !yval || !zval || !Ccellt) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(0, 0, width, height);
        out.drawn = true;
        return out;
    }
    SlicePainter(dc, view, lineIndex, width, height, out).paint();
    return out;
}
