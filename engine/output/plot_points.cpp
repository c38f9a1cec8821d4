#include "engine/output/plot_points.h"

#include <algorithm>
#include <utility>

#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// The two grid lines around point index n of a block running first..last:
// the boundary line itself on the first ring line, the last line on the last
// ring line, else the two lines bounding column n.
void linePair(int n, int first, int last, int& a, int& b) {
    if (n == first - 1) {
        a = b = n;
    } else if (n == last + 1) {
        a = b = last;
    } else {
        a = n - 1;
        b = n;
    }
}

}  // namespace

PlanPoint planPoint(const GridBlock& block, int i, int j) {
    PlanPoint p{};
    p.i = i;
    p.j = j;
    p.ic = std::clamp(i, block.ifirst, block.ilast);
    p.jc = std::clamp(j, block.jfirst, block.jlast);
    int i1, i2, j1, j2;
    linePair(i, block.ifirst, block.ilast, i1, i2);
    linePair(j, block.jfirst, block.jlast, j1, j2);
    p.corners = GridCorners{{i1, i2, i2, i1}, {j1, j1, j2, j2}};
    return p;
}

double gridX(int i, int j) { return xval && isGridPoint(i, j) ? xval[i][j] : 0.0; }
double gridY(int i, int j) { return yval && isGridPoint(i, j) ? yval[i][j] : 0.0; }

double meanOverCorners(const PlanPoint& p, double (*at)(int i, int j)) {
    double sum = 0;
    for (int n = 0; n < 4; ++n) sum += at(p.corners.i[n], p.corners.j[n]);
    return sum / 4;
}

int* const* cornerArrays() {
    static int* corners[8];
    int* const now[8] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    std::copy(now, now + 8, corners);
    return corners;
}

bool gridInMemory() {
    if (NoBlocks < 1 || !PointX || !PointY || !PointZ || !Ccellt) return false;
    int* const* corners = cornerArrays();
    return std::all_of(corners, corners + 8, [](int* a) { return a != nullptr; });
}

PointTables::PointTables(int points) : points_(std::max(points, 0)) {
    const std::size_t n = static_cast<std::size_t>(points_) + 1;
    // The shared per-point tables hold MaxPoints entries; a grid whose points
    // do not fit them is served by tables of this call.
    const bool shared = PointGridI && PointGridJ && PointRepresentative && points_ < MaxPoints;
    if (!shared) {
        localI_.assign(n, 0);
        localJ_.assign(n, 0);
        localRep_.assign(n, 0);
    }
    gridI_ = shared ? PointGridI : localI_.data();
    gridJ_ = shared ? PointGridJ : localJ_.data();
    rep_ = shared ? PointRepresentative : localRep_.data();
    placed_.assign(n, 0);
    start_.assign(n + 1, 0);
}

void PointTables::fillGridPositions(int ifirst, int ilast, int jfirst, int jlast) {
    int* const* corner = cornerArrays();
    const int di[8] = {-1, 0, 0, -1, -1, 0, 0, -1}, dj[8] = {-1, -1, 0, 0, -1, -1, 0, 0};
    for (int i = ifirst; i <= ilast; ++i)
        for (int j = jfirst; j <= jlast; ++j) {
            int c = lowestCell(i, j);
            for (int steps = 0; c != 0 && steps <= NoCells; ++steps) {
                for (int k = 0; k < 8; ++k) {
                    const int p = corner[k][c];
                    if (p < 1 || p > points_) continue;
                    gridI_[p] = i + di[k];
                    gridJ_[p] = j + dj[k];
                    placed_[p] = 1;
                }
                c = isCell(Ccellt[c]) ? Ccellt[c] : 0;
            }
        }
}

namespace {

// The block whose points include p; 0 for none.
int blockOfPoint(int p) {
    for (int k = 1; k <= std::min(NoBlocks, MaxBlocks); ++k)
        if (p >= Blocks[k].firstpoint && p <= Blocks[k].lastpoint) return k;
    return 0;
}

}  // namespace

void PointTables::fillRepresentatives() {
    for (int p = 1; p <= points_; ++p) rep_[p] = p;
    if (!SurfacePairs || !Fpoint1 || !Fpoint2 || !Fpoint3 || !Fpoint4) return;
    int* const facePoints[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
    auto isFace = [](int f) { return f >= 1 && f <= NoSurfaces && f < MaxFlater; };
    for (int k = 1; k <= NoSurfacePairs && k < F65_5; ++k) {
        int a = SurfacePairs[k][0], b = SurfacePairs[k][1];
        if (!isFace(a) || !isFace(b)) continue;
        // Across a block join the points of the later block stand for those
        // of the earlier one, whichever face the pair names first: a point of
        // the earlier block keeps its own cells (block 1's points are those
        // of the ParaView 3-D file, which holds no cell of another block).
        const int blockA = blockOfPoint(Fpoint1[a]), blockB = blockOfPoint(Fpoint1[b]);
        if (blockA > 0 && blockB > 0 && blockA < blockB) std::swap(a, b);
        for (int m = 0; m < 4; ++m) {
            const int p = facePoints[m][a];
            if (p >= 1 && p <= points_) rep_[p] = facePoints[m][b];
        }
    }
}

namespace {

// The neighbour of cell c through `link`; 0 for none.
int linked(const int* link, int c) { return link && isCell(c) && isCell(link[c]) ? link[c] : 0; }

// The bottom cells of the four columns around a grid point, in the order
// north-east, south-west, north-west, south-east. A column without a cell
// takes the cell reached from a column beside it through the neighbour
// links, where the grid has more than one block: the neighbouring block's
// columns lie elsewhere in the structured arrays.
void columnBottoms(int i, int j, bool acrossBlocks, int bottom[4]) {
    bottom[0] = lowestCell(i + 1, j + 1);
    bottom[1] = lowestCell(i, j);
    bottom[2] = lowestCell(i, j + 1);
    bottom[3] = lowestCell(i + 1, j);
    if (!acrossBlocks) return;
    if (bottom[0] == 0) bottom[0] = linked(Ccelle, linked(Ccelln, bottom[1]));
    if (bottom[1] == 0) {
        bottom[1] = linked(Ccellw, linked(Ccells, bottom[0]));
        if (bottom[1] == 0) bottom[1] = linked(Ccells, linked(Ccellw, bottom[0]));
    }
    if (bottom[2] == 0) {
        bottom[2] = linked(Ccellw, linked(Ccelln, bottom[3]));
        if (bottom[2] == 0) bottom[2] = linked(Ccelln, linked(Ccellw, bottom[3]));
    }
    if (bottom[3] == 0) {
        bottom[3] = linked(Ccelle, linked(Ccells, bottom[2]));
        if (bottom[3] == 0) bottom[3] = linked(Ccells, linked(Ccelle, bottom[2]));
    }
}

}  // namespace

void PointTables::findCellsAround(bool acrossBlocks) {
    int* const* corner = cornerArrays();
    // The corners (indexes 0..7) by which a cell of each of the four columns
    // touches the grid point, in the order of columnBottoms.
    const int lower[4] = {0, 2, 1, 3}, upper[4] = {4, 6, 5, 7};
    around_.clear();
    for (int p = 1; p <= points_; ++p) {
        start_[p] = static_cast<int>(around_.size());
        if (!placed_[p]) continue;
        int bottom[4];
        columnBottoms(gridI_[p], gridJ_[p], acrossBlocks, bottom);
        // The cells of the representative; where it has none here (a join
        // whose paired corners do not lie on each other, as at a refined
        // block's edge), the point's own cells.
        for (const int wanted : {rep_[p], p}) {
            for (int k = 0; k < 4; ++k) {
                int c = bottom[k];
                for (int steps = 0; c != 0 && steps <= NoCells; ++steps) {
                    if (corner[lower[k]][c] == wanted || corner[upper[k]][c] == wanted) around_.push_back(c);
                    c = isCell(Ccellt[c]) ? Ccellt[c] : 0;
                }
            }
            if (static_cast<int>(around_.size()) > start_[p] || wanted == p) break;
        }
    }
    start_[points_ + 1] = static_cast<int>(around_.size());
}
