// The grid editor's operations: interpolation and smoothing of the plan-view
// grid of one block, fixpoints along a line, and the "koordina.new" writer.
#include "engine/grid/grid_editor_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/grid/geodata_files.h"
#include "engine/grid/grid_point_bounds.h"
#include "engine/setup/unstruc_sections.h"
#include "engine/state/block_connections.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"

namespace {

// The points of the edited block and which of them are fixed.
class EditedBlock {
public:
    int number = 0;
    int ifirst = 0, ilast = 0, jfirst = 0, jlast = 0;
    // The first point line in i that the operations work on: ifirst-1, or
    // ifirst when that line belongs to the neighbouring process.
    int iStart = 0;

    bool fixed(int i, int j) const {
        if (i < ifirst - 1 || i > ilast || j < jfirst - 1 || j > jlast) return false;
        return fixed_[index(i, j)] != 0;
    }
    void markFixedPoints() {
        fixed_.assign(static_cast<std::size_t>(ilast - ifirst + 2) * static_cast<std::size_t>(jlast - jfirst + 2), 0);
        auto mark = [this](int i, int j) {
            if (i >= ifirst - 1 && i <= ilast && j >= jfirst - 1 && j <= jlast) fixed_[index(i, j)] = 1;
        };
        const int fixpoints = std::clamp(NoFixpoints, 0, FixpointCapacity);
        for (int n = 1; n <= fixpoints; ++n) mark(W6[n], W6_2[n]);
        const int connections = std::clamp(NoConnections, 0, MaxConnections);
        for (int n = 0; n < connections; ++n) {
            mark(BlockConnections[n].iA, BlockConnections[n].jA);
            mark(BlockConnections[n].iB, BlockConnections[n].jB);
        }
    }

private:
    std::size_t index(int i, int j) const {
        return static_cast<std::size_t>(i - (ifirst - 1)) * static_cast<std::size_t>(jlast - jfirst + 2) +
               static_cast<std::size_t>(j - (jfirst - 1));
    }
    std::vector<char> fixed_;
};

bool structuredGridExists() { return xval && yval && zval && znumber >= 1; }

// The block the editor works on, with its fixed points marked; false (and a
// status text) when there is no such block in memory.
bool takeEditedBlock(EditedBlock& e) {
    if (EditBlock == 0) EditBlock = 1;
    const int b = EditBlock;
    if (!structuredGridExists() || b < 1 || b > NoBlocks || b > MaxBlocks) {
        setStatusTextF(" No block %d in the grid to edit       ", b);
        return false;
    }
    const GridBlock& block = Blocks[b];
    if (!grid_file::blockPointsOnGrid(block) || block.ilast < block.ifirst || block.jlast < block.jfirst) {
        setStatusTextF(" Block %d lies outside the grid lines of G 1       ", b);
        return false;
    }
    e.number = b;
    e.ifirst = block.ifirst;
    e.ilast = block.ilast;
    e.jfirst = block.jfirst;
    e.jlast = block.jlast;
    e.iStart = F308 >= 2 ? block.ifirst : block.ifirst - 1;
    e.markFixedPoints();
    return true;
}

struct GridPoint {
    int i, j;
};

// Point t of a straight run of points: (i0 + t*di, j0 + t*dj).
struct Line {
    int i0, j0, di, dj;
    GridPoint at(int t) const { return {i0 + t * di, j0 + t * dj}; }
};

// Sets point p to (1 - w) a + w b: x, y and the bed level, and with
// `water` also the water level.
void blend(GridPoint p, GridPoint a, GridPoint b, double w, bool water) {
    auto mix = [w](double va, double vb) { return (1.0 - w) * va + w * vb; };
    xval[p.i][p.j] = mix(xval[a.i][a.j], xval[b.i][b.j]);
    yval[p.i][p.j] = mix(yval[a.i][a.j], yval[b.i][b.j]);
    zval[p.i][p.j][1] = mix(zval[a.i][a.j][1], zval[b.i][b.j][1]);
    if (water) zval[p.i][p.j][znumber] = mix(zval[a.i][a.j][znumber], zval[b.i][b.j][znumber]);
}

// Places the points strictly between t = from and t = to of the line
// linearly in t.
void placeBetween(const Line& line, int from, int to, bool water) {
    const GridPoint a = line.at(from), b = line.at(to);
    for (int t = from + 1; t < to; ++t)
        blend(line.at(t), a, b, static_cast<double>(t - from) / static_cast<double>(to - from), water);
}

// Points 0..last of the line, placed linearly between consecutive anchors:
// the first and the last point and every fixed point between them. The walk
// is bounded by the line's own points, however many fixed points it holds.
void placeBetweenAnchors(const EditedBlock& e, const Line& line, int last) {
    int from = 0;
    for (int t = 1; t <= last; ++t) {
        const GridPoint p = line.at(t);
        if (t < last && !e.fixed(p.i, p.j)) continue;
        placeBetween(line, from, t, true);
        from = t;
    }
}

constexpr int EllipticSweeps = 21;
constexpr double EllipticRelaxation = 0.5;

// The largest and smallest of all x and y of the block's points, starting
// from 0 and 10000.
void coordinateRange(const EditedBlock& e, double& g, double& h) {
    g = 0.0;
    h = 10000.0;
    for (int i = e.ifirst - 1; i <= e.ilast; ++i)
        for (int j = e.jfirst - 1; j <= e.jlast; ++j) {
            g = std::max({g, xval[i][j], yval[i][j]});
            h = std::min({h, xval[i][j], yval[i][j]});
        }
}

// The control functions of the W 7 attraction records, scaled by c.
void addAttraction(const EditedBlock& e, double c) {
    const int records = std::clamp(NoW7Records, 0, W7Capacity);
    for (int n = 1; n <= records; ++n) {
        const W7Record& r = W7Records[n];
        const double amplitude = r.value1, decay = r.value2;
        for (int i = e.ifirst - 1; i <= e.ilast; ++i)
            for (int j = e.jfirst - 1; j <= e.jlast; ++j) {
                const double di = i - r.i, dj = j - r.j;
                const double si = di / (std::fabs(di) + 1e-20), sj = dj / (std::fabs(dj) + 1e-20);
                const double dist = std::sqrt(di * di + dj * dj);
                switch (r.kind) {
                    case 0: pcontrol[i][j] -= amplitude * c * si * std::exp(-decay * dist); break;
                    case 1: qcontrol[i][j] -= amplitude * c * sj * std::exp(-decay * dist); break;
                    case 2: pcontrol[i][j] -= 0.2 * amplitude * c * si * std::exp(-decay * std::fabs(di)); break;
                    case 3: qcontrol[i][j] -= 0.2 * amplitude * c * sj * std::exp(-decay * std::fabs(dj)); break;
                    default: break;
                }
            }
    }
}

// One point of the elliptic equations, with central differences; false when
// the point's neighbours span no area (the equations do not hold there).
bool ellipticPoint(int i, int j, double& xNew, double& yNew) {
    double** x = xval;
    double** y = yval;
    const double xXi = 0.5 * (x[i + 1][j] - x[i - 1][j]), xEta = 0.5 * (x[i][j + 1] - x[i][j - 1]);
    const double yXi = 0.5 * (y[i + 1][j] - y[i - 1][j]), yEta = 0.5 * (y[i][j + 1] - y[i][j - 1]);
    const double jacobian = xXi * yEta - xEta * yXi;
    if (jacobian == 0.0 || !std::isfinite(jacobian)) return false;
    const double j2 = jacobian * jacobian;
    const double alpha = (xEta * xEta + yEta * yEta) / j2;
    const double beta = (xXi * xEta + yXi * yEta) / j2;
    const double gamma = (xXi * xXi + yXi * yXi) / j2;
    const double p = pcontrol[i][j], q = qcontrol[i][j];
    auto solve = [&](double** v, double vXi, double vEta) {
        const double cross = v[i + 1][j + 1] - v[i + 1][j - 1] - v[i - 1][j + 1] + v[i - 1][j - 1];
        return (alpha * (v[i + 1][j] + v[i - 1][j]) + gamma * (v[i][j + 1] + v[i][j - 1]) + 2.0 * beta * cross / 4.0 +
                p * vXi + q * vEta) /
               (2.0 * (alpha + gamma));
    };
    xNew = solve(x, xXi, xEta);
    yNew = solve(y, yXi, yEta);
    return std::isfinite(xNew) && std::isfinite(yNew);
}

}  // namespace

void interpolateBlockEdges() {
    EditedBlock e;
    if (!takeEditedBlock(e)) return;
    const int alongI = e.ilast - e.iStart;
    const int alongJ = e.jlast - (e.jfirst - 1);
    placeBetweenAnchors(e, Line{e.iStart, e.jfirst - 1, 1, 0}, alongI);
    placeBetweenAnchors(e, Line{e.iStart, e.jlast, 1, 0}, alongI);
    if (F308 <= 0) placeBetweenAnchors(e, Line{e.ifirst - 1, e.jfirst - 1, 0, 1}, alongJ);
    placeBetweenAnchors(e, Line{e.ilast, e.jfirst - 1, 0, 1}, alongJ);
}

void interpolateLinesJ() {
    EditedBlock e;
    if (!takeEditedBlock(e)) return;
    for (int i = e.iStart + 1; i <= e.ilast - 1; ++i)
        placeBetweenAnchors(e, Line{i, e.jfirst - 1, 0, 1}, e.jlast - (e.jfirst - 1));
}

void interpolateLinesI() {
    EditedBlock e;
    if (!takeEditedBlock(e)) return;
    const double span = e.ilast - e.iStart;
    for (int i = e.iStart + 1; i <= e.ilast - 1; ++i)
        for (int j = e.jfirst; j <= e.jlast - 1; ++j)
            blend({i, j}, {e.iStart, j}, {e.ilast, j}, (i - e.iStart) / span, false);
}

void interpolateTransfinite() {
    EditedBlock e;
    if (!takeEditedBlock(e)) return;
    const double spanI = e.ilast - e.iStart;
    const double spanJ = e.jlast - (e.jfirst - 1);
    const int j0 = e.jfirst - 1;
    for (int i = e.iStart + 1; i <= e.ilast - 1; ++i)
        for (int j = e.jfirst; j <= e.jlast - 1; ++j) {
            const double w = (i - e.iStart) / spanI, g = (j - j0) / spanJ;
            auto mean = [&](double** v) {
                const double alongI = (1.0 - w) * v[e.iStart][j] + w * v[e.ilast][j];
                const double alongJ = (1.0 - g) * v[i][j0] + g * v[i][e.jlast];
                return 0.5 * (alongI + alongJ);
            };
            const double x = mean(xval), y = mean(yval);
            const double alongI = (1.0 - w) * zval[e.iStart][j][1] + w * zval[e.ilast][j][1];
            const double alongJ = (1.0 - g) * zval[i][j0][1] + g * zval[i][e.jlast][1];
            xval[i][j] = x;
            yval[i][j] = y;
            zval[i][j][1] = 0.5 * (alongI + alongJ);
        }
}

constexpr int LaplaceSweeps = 501;

void smoothGridLaplace() {
    EditedBlock e;
    if (!takeEditedBlock(e)) return;
    for (int sweep = 0; sweep < LaplaceSweeps; ++sweep)
        for (int i = e.iStart + 1; i <= e.ilast - 1; ++i)
            for (int j = e.jfirst; j <= e.jlast - 1; ++j) {
                if (e.fixed(i, j)) continue;
                xval[i][j] = 0.25 * (xval[i - 1][j - 1] + xval[i - 1][j + 1] + xval[i + 1][j - 1] + xval[i + 1][j + 1]);
                yval[i][j] = 0.25 * (yval[i - 1][j - 1] + yval[i - 1][j + 1] + yval[i + 1][j - 1] + yval[i + 1][j + 1]);
            }
}

void smoothGridElliptic() {
    EditedBlock e;
    if (!takeEditedBlock(e)) return;
    if (!pcontrol || !qcontrol) {
        setStatusText(" No room for the control functions of the smoothing       ");
        return;
    }
    for (int i = e.ifirst - 1; i <= e.ilast; ++i)
        for (int j = e.jfirst - 1; j <= e.jlast; ++j) pcontrol[i][j] = qcontrol[i][j] = 0.0;

    double g, h;
    coordinateRange(e, g, h);
    // A block whose coordinates span no range has no scale for the
    // attraction terms; it is smoothed without them.
    if (g > h) {
        const double n = std::sqrt(static_cast<double>(e.ilast) * static_cast<double>(e.jlast));
        const double cell = (g - h) / n;
        addAttraction(e, 1.0 / (cell * cell));
    }

    for (int sweep = 0; sweep < EllipticSweeps; ++sweep)
        for (int i = e.iStart + 1; i <= e.ilast - 1; ++i)
            for (int j = e.jfirst; j <= e.jlast - 1; ++j) {
                if (e.fixed(i, j)) continue;
                double xNew, yNew;
                if (!ellipticPoint(i, j, xNew, yNew)) continue;
                xNew = std::clamp(xNew, h, g);
                yNew = std::clamp(yNew, h, g);
                xval[i][j] = EllipticRelaxation * xNew + (1.0 - EllipticRelaxation) * xval[i][j];
                yval[i][j] = EllipticRelaxation * yNew + (1.0 - EllipticRelaxation) * yval[i][j];
            }
}

void fillLineBetweenFixpoints() {
    if (EditBlock == 0) EditBlock = 1;
    const int count = std::min(NoFixpoints, FixpointCapacity);
    if (count < 2) return;
    const GridPoint a{W6[count - 1], W6_2[count - 1]}, b{W6[count], W6_2[count]};
    Line line{};
    int steps = 0;
    if (a.j == b.j) {
        line = {std::min(a.i, b.i), a.j, 1, 0};
        steps = std::abs(b.i - a.i);
    } else if (a.i == b.i) {
        line = {a.i, std::min(a.j, b.j), 0, 1};
        steps = std::abs(b.j - a.j);
    } else {
        return;
    }
    const int added = steps - 1;
    if (added <= 0) return;
    const GridPoint low = line.at(0), high = line.at(steps);
    if (!structuredGridExists() || low.i < 0 || low.j < 0 || high.i > G1 + 1 || high.j > G1_2 + 1) {
        setStatusTextF(" Fixpoints (%d,%d) and (%d,%d) lie outside the grid       ", a.i, a.j, b.i, b.j);
        return;
    }
    if (count + added > FixpointCapacity) {
        setStatusTextF(" No room for %d more fixpoints: at most %d       ", added, FixpointCapacity);
        return;
    }
    for (int t = 1; t <= added; ++t) {
        blend(line.at(t), low, high, static_cast<double>(t) / steps, false);
        W6[count + t] = line.at(t).i;
        W6_2[count + t] = line.at(t).j;
    }
    NoFixpoints = count + added;
}

int writeKoordinaNew() {
    if (!structuredGridExists() || NoBlocks < 1 || !grid_file::blockPointsOnGrid(Blocks[1])) return 2;
    const GridBlock& block = Blocks[1];
    // With the second K 2 value at 1 (its default) "koordina.new" holds five
    // values a line, without the water level. The "koordina" reader takes six
    // values a line and would read such a file out of step: only the
    // six-value form can be copied to "koordina" as it is.
    const bool withWater = K2_2 != 1;
    auto pointLines = [&](bool water) {
        return [&, water](std::FILE* f) {
            bool good = true;
            grid_file::forEachBlockPoint(block, [&](int i, int j) {
                const int n = water ? std::fprintf(f, "%d %d %lf %lf %lf %lf\n", i, j, xval[i][j], yval[i][j],
                                                   zval[i][j][1], zval[i][j][znumber])
                                    : std::fprintf(f, "%d %d %lf %lf %lf\n", i, j, xval[i][j], yval[i][j],
                                                   zval[i][j][1]);
                good = good && n >= 0;
            });
            return good;
        };
    };
    char name[64] = "koordina.new";
    if (F308 != 0) std::snprintf(name, sizeof name, "koordina.mpi%d.new", F308);
    int failed = 0;
    // A file that cannot be written is skipped; an earlier one stays whole.
    if (writeFileThroughTemporary(name, pointLines(withWater)) != FileWritten) ++failed;
    if (writeFileThroughTemporary("koordina.si1", pointLines(false)) != FileWritten) ++failed;
    return failed;
}

namespace {

// The plan area of the cell whose corners are points (i0-1, j0-1), (i0, j0-1),
// (i0, j0) and (i0-1, j0), as the grid metrics take it (half the cross
// product of the diagonals), and how many of its corners turn the other way
// round than the area does (two for a cell whose sides cross).
struct CellShape {
    double area;
    int turnedCorners;
};

CellShape cellShape(int i0, int j0) {
    const double x[4] = {xval[i0 - 1][j0 - 1], xval[i0][j0 - 1], xval[i0][j0], xval[i0 - 1][j0]};
    const double y[4] = {yval[i0 - 1][j0 - 1], yval[i0][j0 - 1], yval[i0][j0], yval[i0 - 1][j0]};
    CellShape shape{0.5 * ((x[0] - x[2]) * (y[1] - y[3]) - (y[0] - y[2]) * (x[1] - x[3])), 0};
    for (int k = 0; k < 4; ++k) {
        const int before = (k + 3) % 4, after = (k + 1) % 4;
        const double turn = (x[k] - x[before]) * (y[after] - y[k]) - (y[k] - y[before]) * (x[after] - x[k]);
        if (turn * shape.area < 0.0) ++shape.turnedCorners;
    }
    return shape;
}

bool folded(const CellShape& before, const CellShape& after) {
    if (before.area == 0.0) return false;  // a cell without area had nothing to fold
    return after.area * before.area <= 0.0 || (after.turnedCorners >= 2 && before.turnedCorners < 2);
}

}  // namespace

std::string pointMoveRefusal(int i, int j, double x, double y, double bed, double water) {
    char text[240];
    const struct {
        const char* name;
        double value, limit;
    } values[] = {{"x", x, MaxCoordinate}, {"y", y, MaxCoordinate}, {"the water level", water, MaxLevel},
                  {"the bed level", bed, MaxLevel}};
    for (const auto& v : values)
        if (!(std::fabs(v.value) <= v.limit)) {
            std::snprintf(text, sizeof text,
                          "Point (%d,%d): %s %g is beyond any grid (coordinates up to %g m, levels up to %g m)", i, j,
                          v.name, v.value, MaxCoordinate, MaxLevel);
            return text;
        }
    if (!xval || !yval) return {};
    const double oldX = xval[i][j], oldY = yval[i][j];
    std::string refusal;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks && refusal.empty(); ++b) {
        const GridBlock& block = Blocks[b];
        if (!grid_file::blockPointsOnGrid(block)) continue;
        for (int i0 = i; i0 <= i + 1 && refusal.empty(); ++i0)
            for (int j0 = j; j0 <= j + 1 && refusal.empty(); ++j0) {
                if (i0 < block.ifirst || i0 > block.ilast || j0 < block.jfirst || j0 > block.jlast) continue;
                const CellShape before = cellShape(i0, j0);
                xval[i][j] = x;
                yval[i][j] = y;
                const CellShape after = cellShape(i0, j0);
                xval[i][j] = oldX;
                yval[i][j] = oldY;
                if (!folded(before, after)) continue;
                std::snprintf(text, sizeof text, "Point (%d,%d) at (%g, %g) would fold cell (%d,%d) of block %d", i,
                              j, x, y, i0, j0, b);
                refusal = text;
            }
    }
    return refusal;
}

namespace {

// A copy of what the generating commands may change: the points of every
// block's range (x, y and every level) and the elliptic control functions.
class GridPointsCopy {
public:
    GridPointsCopy() {
        visit([this](double& v) { values_.push_back(v); });
    }
    void putBack() {
        std::size_t k = 0;
        visit([&](double& v) { v = values_[k++]; });
    }

private:
    template <class Visit>
    static void visit(Visit&& each) {
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) {
                each(xval[i][j]);
                each(yval[i][j]);
                for (int k = 0; k <= znumber + 1; ++k) each(zval[i][j][k]);
                if (pcontrol) each(pcontrol[i][j]);
                if (qcontrol) each(qcontrol[i][j]);
            }
    }
    std::vector<double> values_;
};

// The plan shapes of a block's cells (i = ifirst..ilast, j = jfirst..jlast,
// i outer) and the orientation of the block: the sign of their summed area.
struct BlockShapes {
    std::vector<CellShape> cells;
    double orientation = 0.0;
};

BlockShapes blockShapes(const GridBlock& block) {
    BlockShapes shapes;
    double sum = 0.0;
    for (int i0 = block.ifirst; i0 <= block.ilast; ++i0)
        for (int j0 = block.jfirst; j0 <= block.jlast; ++j0) {
            shapes.cells.push_back(cellShape(i0, j0));
            sum += shapes.cells.back().area;
        }
    shapes.orientation = sum > 0.0 ? 1.0 : sum < 0.0 ? -1.0 : 0.0;
    return shapes;
}

// A cell the change folded: it turned against its block (which it did not
// before), or its sides came to cross.
bool foldedInBlock(const CellShape& before, const CellShape& after, double orientation) {
    if (before.area == 0.0 || orientation == 0.0) return false;
    const bool turned = before.area * orientation > 0.0 && after.area * orientation <= 0.0;
    return turned || (after.turnedCorners >= 2 && before.turnedCorners < 2);
}

}  // namespace

std::string changeWithoutFoldingCells(const char* command, const std::function<void()>& change) {
    if (!structuredGridExists()) {
        change();
        return {};
    }
    std::vector<BlockShapes> before;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b)
        before.push_back(grid_file::blockPointsOnGrid(Blocks[b]) ? blockShapes(Blocks[b]) : BlockShapes{});
    GridPointsCopy copy;
    change();
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        const BlockShapes& was = before[static_cast<std::size_t>(b - 1)];
        if (!grid_file::blockPointsOnGrid(block) || was.cells.empty()) continue;
        const BlockShapes now = blockShapes(block);
        if (now.cells.size() != was.cells.size()) continue;
        std::size_t k = 0;
        for (int i0 = block.ifirst; i0 <= block.ilast; ++i0)
            for (int j0 = block.jfirst; j0 <= block.jlast; ++j0, ++k) {
                if (!foldedInBlock(was.cells[k], now.cells[k], was.orientation)) continue;
                copy.putBack();
                char text[160];
                std::snprintf(text, sizeof text, "%s would fold cell (%d,%d) of block %d", command, i0, j0, b);
                return text;
            }
    }
    return {};
}
