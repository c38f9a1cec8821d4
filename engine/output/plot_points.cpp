#include "engine/output/plot_points.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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

void PointTables::findCellsAround() {
    int* const* corner = cornerArrays();
    // Which cells use each point as one of their corners, from the cells'
    // own corner lists: a walk through the columns around a point's grid
    // position misses cells whose columns lie elsewhere in the structured
    // arrays (a refined block's finer columns) and would give such a node
    // the values of another.
    const int points = std::max(points_, NoPoints);
    const std::size_t n = static_cast<std::size_t>(points) + 2;
    std::vector<int> userStart(n, 0), users;
    auto cornersOf = [corner, points](int c, int* out) {
        int used = 0;
        for (int k = 0; k < 8; ++k) {
            const int p = corner[k][c];
            // A corner named twice (a cell of no height) counts once.
            if (p >= 1 && p <= points && std::find(out, out + used, p) == out + used) out[used++] = p;
        }
        return used;
    };
    int own[8];
    for (int c = 1; c <= NoCells; ++c) {
        const int used = cornersOf(c, own);
        for (int k = 0; k < used; ++k) ++userStart[static_cast<std::size_t>(own[k]) + 1];
    }
    for (std::size_t p = 1; p < n; ++p) userStart[p] += userStart[p - 1];
    users.resize(static_cast<std::size_t>(userStart[n - 1]));
    std::vector<int> next(userStart.begin(), userStart.end() - 1);
    for (int c = 1; c <= NoCells; ++c) {
        const int used = cornersOf(c, own);
        for (int k = 0; k < used; ++k) users[static_cast<std::size_t>(next[static_cast<std::size_t>(own[k])]++)] = c;
    }
    auto usersOf = [&](int p, auto&& each) {
        if (p < 1 || p > points) return 0;
        const int a = userStart[static_cast<std::size_t>(p)], b = userStart[static_cast<std::size_t>(p) + 1];
        for (int m = a; m < b; ++m) each(users[static_cast<std::size_t>(m)]);
        return b - a;
    };

    // Across a block join a point takes the cells of the point it stands
    // for, when the two lie on each other, so that both show one value. A
    // point of a refined block keeps its own: the coarse point it is paired
    // with meets other cells than its fine ones, and each node of the file
    // is then the mean of the elements that list it.
    auto sharesItsPartner = [this, points](int p) {
        const int rep = rep_[p];
        if (rep == p || rep < 1 || rep > points || !PointX || !PointY || !PointZ) return false;
        const int block = blockOfPoint(p);
        if (block > 0 && Blocks[block].level == 2) return false;
        return std::fabs(PointX[p] - PointX[rep]) + std::fabs(PointY[p] - PointY[rep]) +
                   std::fabs(PointZ[p] - PointZ[rep]) <
               1e-6;
    };
    around_.clear();
    for (int p = 1; p <= points_; ++p) {
        start_[p] = static_cast<int>(around_.size());
        if (!sharesItsPartner(p) || usersOf(rep_[p], [this](int c) { around_.push_back(c); }) == 0)
            usersOf(p, [this](int c) { around_.push_back(c); });
    }
    start_[points_ + 1] = static_cast<int>(around_.size());
}
