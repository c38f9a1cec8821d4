#include "gui/main/contour_tracer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/output/output_letters.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/structured_grid.h"
#include "gui/main/pixel_coordinates.h"

namespace {

bool isPoint(int p) { return p >= 1 && p <= NoPoints && p < MaxPoints; }

// A column (i, j) whose four grid points the structured arrays hold.
bool isColumn(int i, int j) { return i >= 1 && i <= G1 + 1 && j >= 1 && j <= G1_2 + 1; }

bool wet(int i, int j) { return contourColumnCell(i, j) > 0; }

struct Triangle {
    int i = 0, j = 0, o = 0;
    bool operator==(const Triangle&) const = default;
};

struct Vertex {
    double X = 0, Y = 0;  // pixel position in floating point
    double v = 0;         // value
};

// Corner k of a column: 1 south-west, 2 south-east, 3 north-east, 4
// north-west (the cell corner points Cpoint1..Cpoint4).
enum Corner { SW = 1, SE = 2, NE = 3, NW = 4 };

class Tracer {
public:
    Tracer(ContourLineSink& sink, double level, const GridBlock& block, const ContourTransform& t)
        : sink_(sink), level_(level), block_(block), t_(t) {
        bedIndex_ = Bkooi && Bkooj && Cbedcell;
    }

    void run() {
        const long long budget = static_cast<long long>(block_.cellend) - block_.cellstart + 1;
        for (long long line = 0; line < budget; ++line) {
            Triangle start;
            int entry = 0;
            if (!findStart(start, entry)) return;
            trace(start, entry);
        }
    }

private:
    ContourLineSink& sink_;
    const double level_;
    const GridBlock& block_;
    const ContourTransform& t_;
    bool bedIndex_ = false;
    std::array<ContourPixel, ContourLinePoints> points_;
    int count_ = 0;

    int& visited(const Triangle& tri) { return contourVisited[tri.i][tri.j][tri.o]; }

    Vertex vertex(int i, int j, Corner k) const {
        const int gi = (k == SE || k == NE) ? i : i - 1;
        const int gj = (k == NE || k == NW) ? j : j - 1;
        double x = xval[gi][gj], y = yval[gi][gj];
        const int c = contourColumnCell(i, j);
        if (c > 0) {
            const int* corners[5] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4};
            const int p = corners[k][c];
            if (isPoint(p)) {
                x = PointX[p];
                y = PointY[p];
            }
        }
        return {(x - t_.xmin) * t_.s + t_.offsetX, -(y - t_.ymin) * t_.s - t_.offsetY + t_.windowHeight,
                plotval[gi][gj]};
    }

    // Edge e of a triangle from its first corner P to its second Q. With A
    // the south-east, B the north-west and C the south-west (triangle 0) or
    // north-east (triangle 1) corner: edge 1 is C→A, 2 is B→C, 3 is A→B.
    void edge(const Triangle& tri, int e, Vertex& P, Vertex& Q) const {
        const Corner a = SE, b = NW, c = tri.o == 0 ? SW : NE;
        Corner first = c, second = a;
        if (e == 2) first = b, second = c;
        else if (e == 3) first = a, second = b;
        P = vertex(tri.i, tri.j, first);
        Q = vertex(tri.i, tri.j, second);
    }

    // A start edge has its two values strictly on both sides of the level.
    bool startsLine(const Triangle& tri, int e) const {
        Vertex P, Q;
        edge(tri, e, P, Q);
        return (P.v < level_ && level_ < Q.v) || (Q.v < level_ && level_ < P.v);
    }

    // An exit edge reaches the level, an end touching it included; a NaN
    // never does.
    bool reachesLevel(const Triangle& tri, int e) const {
        Vertex P, Q;
        edge(tri, e, P, Q);
        return (P.v - level_) * (Q.v - level_) <= 0;
    }

    void append(const Triangle& tri, int e) {
        if (count_ >= ContourLinePoints) return;
        Vertex P, Q;
        edge(tri, e, P, Q);
        const double t = std::clamp(std::fabs(level_ - P.v) / (std::fabs(Q.v - P.v) + 1e-30), 0.0, 1.0);
        points_[count_++] = {toPixel(P.X + t * (Q.X - P.X)), toPixel(P.Y + t * (Q.Y - P.Y))};
    }

    // Tries a start in triangle o of column (i, j) through edge e.
    bool tryStart(int i, int j, int o, int e, Triangle& start, int& entry) {
        const Triangle tri{i, j, o};
        if (!wet(i, j) || visited(tri) != 0 || !startsLine(tri, e)) return false;
        visited(tri) = 1;
        start = tri;
        entry = e;
        return true;
    }

    bool findStart(Triangle& start, int& entry) {
        const int i0 = std::max(block_.ifirst, 1), i1 = std::min(block_.ilast, G1 + 1);
        const int j0 = std::max(block_.jfirst, 1), j1 = std::min(block_.jlast, G1_2 + 1);
        if (i0 > i1 || j0 > j1) return false;
        // The block's edges first: the south row, the east column, the north
        // row and the west column, then the inner columns.
        for (int i = i0; i <= i1; ++i)
            if (tryStart(i, j0, 0, 1, start, entry) || tryStart(i, j0, 1, 2, start, entry)) return true;
        for (int j = j0; j <= j1; ++j)
            if (tryStart(i1, j, 1, 1, start, entry) || tryStart(i1, j, 0, 2, start, entry)) return true;
        for (int i = i1; i >= i0; --i)
            if (tryStart(i, j1, 1, 2, start, entry) || tryStart(i, j1, 0, 1, start, entry)) return true;
        for (int j = j1; j >= j0; --j)
            if (tryStart(i0, j, 0, 2, start, entry) || tryStart(i0, j, 1, 1, start, entry)) return true;
        for (int j = j0 + 1; j <= j1 - 1; ++j)
            for (int i = i0 + 1; i <= i1 - 1; ++i) {
                if (tryStart(i, j, 0, 1, start, entry) || tryStart(i, j, 0, 2, start, entry)) return true;
                if (tryStart(i, j, 1, 1, start, entry) || tryStart(i, j, 1, 2, start, entry)) return true;
            }
        return false;
    }

    int exitEdge(const Triangle& tri, int entry) const {
        static constexpr int order[4][2] = {{0, 0}, {3, 2}, {1, 3}, {1, 2}};
        for (const int e : order[entry])
            if (reachesLevel(tri, e)) return e;
        return 0;
    }

    bool onRing(int i, int j) const {
        return i == block_.ilast + 1 || i == block_.ifirst - 1 || j == block_.jlast + 1 || j == block_.jfirst - 1;
    }
    bool withinRing(int i, int j) const {
        return i >= block_.ifirst - 1 && i <= block_.ilast + 1 && j >= block_.jfirst - 1 && j <= block_.jlast + 1;
    }

    enum class Step { Moved, MovedLast, End };

    // The nesting level of the block that holds column (i, j); the traced
    // block's own when no block does.
    int levelOfColumn(int i, int j) const {
        for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
            const GridBlock& k = Blocks[b];
            if (i >= k.ifirst && i <= k.ilast && j >= k.jfirst && j <= k.jlast) return k.level;
        }
        return block_.level;
    }

    // Moves across exit edge `exit` of `tri`. End: the line leaves the wet
    // area here; its last point is the crossing on the exit edge.
    Step move(Triangle& tri, int exit, int& entry) {
        if (exit == 3) {
            tri.o = 1 - tri.o;
            entry = 3;
            return Step::Moved;
        }
        Triangle next = tri;
        const int* side = nullptr;
        if (tri.o == 0 && exit == 1) next.j -= 1, next.o = 1, entry = 2, side = Ccells;
        else if (tri.o == 0) next.i -= 1, next.o = 1, entry = 1, side = Ccellw;
        else if (exit == 1) next.i += 1, next.o = 0, entry = 2, side = Ccelle;
        else next.j += 1, next.o = 0, entry = 1, side = Ccelln;

        if (wet(next.i, next.j)) {
            if (!bedIndex_ && !withinRing(next.i, next.j)) return Step::End;
            tri = next;
            return !bedIndex_ && onRing(next.i, next.j) ? Step::MovedLast : Step::Moved;
        }
        if (!bedIndex_ || NoBlocks <= 1) return Step::End;
        // Across a block interface: the neighbour cell on this side lies in
        // another block's column.
        const int here = contourColumnCell(tri.i, tri.j);
        const int nb = contourNeighbour(side, here);
        if (nb == 0) return Step::End;
        const int bed = Cbedcell[nb];
        if (bed < 1 || bed >= bedColumnCapacity()) return Step::End;
        const int ni = Bkooi[bed], nj = Bkooj[bed];
        if (!wet(ni, nj)) return Step::End;
        // A refined block and the coarser grid around it overlap in the plan:
        // a line of the one shown ends at its outline rather than run on
        // through the other's columns.
        if (levelOfColumn(ni, nj) != block_.level) return Step::End;
        Triangle across{ni, nj, 0};
        if (contourNeighbour(Ccells, nb) == here) across.o = 0, entry = 1;
        else if (contourNeighbour(Ccellw, nb) == here) across.o = 0, entry = 2;
        else if (contourNeighbour(Ccelle, nb) == here) across.o = 1, entry = 1;
        else if (contourNeighbour(Ccelln, nb) == here) across.o = 1, entry = 2;
        else return Step::End;
        tri = across;
        return Step::Moved;
    }

    void trace(const Triangle& start, int startEntry) {
        Triangle tri = start;
        int entry = startEntry;
        bool last = false;
        count_ = 0;
        for (int steps = 0;;) {
            append(tri, entry);
            if (last) break;
            if (visited(tri) != 0 && steps > 0) last = true;  // one more triangle to meet the part traced before
            visited(tri) = 1;
            const int exit = exitEdge(tri, entry);
            if (exit == 0) break;
            const Triangle from = tri;
            const Step step = move(tri, exit, entry);
            if (step == Step::End) {
                append(from, exit);
                break;
            }
            if (step == Step::MovedLast) last = true;
            if (tri == start && steps > 0) last = true;  // closed: the last point repeats the first
            if (++steps >= ContourLinePoints) break;
        }
        if (count_ >= 2) sink_.line(points_.data(), count_);
    }
};

bool arraysExist() {
    return zval && xval && yval && plotval && contourVisited && Cpoint1 && Cpoint2 && Cpoint3 && Cpoint4 && PointX &&
           PointY;
}

}  // namespace

int contourNeighbour(const int* side, int c) {
    if (!side || !isCell(c)) return 0;
    return isCell(side[c]) ? side[c] : 0;
}

int contourColumnCell(int i, int j) {
    if (!zval || !isColumn(i, j)) return 0;
    const double v = zval[i][j][0];
    if (!(v >= 1.0 && v < static_cast<double>(NoCells) + 1.0)) return 0;
    const int c = static_cast<int>(v);
    return isCell(c) ? c : 0;
}

void clearContourVisited() {
    if (!contourVisited) return;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) contourVisited[i][j][0] = contourVisited[i][j][1] = 0;
}

void traceContourLines(ContourLineSink& sink, double level, const GridBlock& block, const ContourTransform& transform) {
    if (!arraysExist()) return;
    Tracer(sink, level, block, transform).run();
}
