// Keeping the water levels sound after a surface change, before the grid is
// generated again: outlet levels, edge levels, smoothing, a minimum depth,
// the water volume, and the pressure after the change.
#include <algorithm>
#include <cmath>

#include "engine/state/bed_arrays.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/run_state.h"
#include "engine/state/surface_state.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

namespace {

// The water surface lies at the top of such a cell, since no cell follows above it.
bool isTopCell(int c) { return isCell(c) && !isCell(Ccellt[c]); }

// Points outside the arrays are ignored, so callers may step over the grid's edge.
void setLevel(int i, int j, double z) {
    if (pointInArrays(i, j)) zval[i][j][znumber] = z;
}

// The column (i, j) of a cell through its bed column; false when unknown.
bool columnOf(int c, int& i, int& j) {
    // Success also means that the column's four corner points can be indexed, as both (i, j) and
    // (i - 1, j - 1) are checked. The outputs may have been changed even when the result is false.
    if (!Cbedcell || !Bkooi || !Bkooj || !isCell(c)) return false;
    const int b = Cbedcell[c];
    if (b < 1 || b > NoBedCells) return false;
    i = Bkooi[b];
    j = Bkooj[b];
    return pointInArrays(i, j) && pointInArrays(i - 1, j - 1);
}

// The top cells of the faces of a group, each column once per face.
template <class Visit>
void forGroupTopCells(int g, Visit visit) {
    // Groups count from 1; an unknown group or one without a face list visits nothing.
    if (g < 1 || g >= DischargeGroupCount) return;
    const DischargeGroup& group = DischargeGroups[g];
    if (!group.surf) return;
    for (int n = 0; n < std::min(group.surfno, MaxGroupFaces); ++n) {
        const int c = faceCell(group.surf[n]);
        // Faces lower in the column are passed over, so a column is reached only through its
        // surface cell. A corner cell with two faces in the group is visited twice, so visitors
        // should bear repetition.
        if (!isTopCell(c)) continue;
        int i = 0, j = 0;
        if (columnOf(c, i, j)) visit(c, i, j);
    }
}

enum Side { East, West, North, South };

// The two grid points of a side of column (i, j).
void sidePoints(Side side, int i, int j, int p[2][2]) {
    // Column (5, 3) has its east side at points (5, 3) and (5, 2), and its west side at (4, 3) and
    // (4, 2).
    switch (side) {
        case East: p[0][0] = i, p[0][1] = j, p[1][0] = i, p[1][1] = j - 1; break;
        case West: p[0][0] = i - 1, p[0][1] = j, p[1][0] = i - 1, p[1][1] = j - 1; break;
        case North: p[0][0] = i, p[0][1] = j, p[1][0] = i - 1, p[1][1] = j; break;
        case South: p[0][0] = i - 1, p[0][1] = j - 1, p[1][0] = i, p[1][1] = j - 1; break;
    }
}

// A side is open when no cell is linked behind it, which is where the column meets the outside.
bool openSide(int c, Side side) {
    const int* n = side == East ? Ccelle : side == West ? Ccellw : side == North ? Ccelln : Ccells;
    return link(n, c) == 0;
}

// Adds the four corner depths to sum without dividing; the caller applies the factor 0.25. A
// corner at or below the bed counts as 0 instead of reducing the others.
void pointDepthAverage(int i, int j, double& sum) {
    const int corners[4][2] = {{i, j}, {i - 1, j}, {i - 1, j - 1}, {i, j - 1}};
    for (const auto& p : corners) {
        if (!pointInArrays(p[0], p[1])) continue;
        const double d = level(p[0], p[1]) - bedLevel(p[0], p[1]);
        if (d > 0.0) sum += d;
    }
}

}  // namespace

// Holds the open sides of the reference group's columns at GlobZRef, then, depending on F353,
// blends the rows upstream into that level so that the surface has no step there.
void setGroupColumnLevels() {
    if (!zval) return;
    forGroupTopCells(ReferenceGroup, [](int c, int i, int j) {
        for (Side side : {East, West, North, South}) {
            if (!openSide(c, side)) continue;
            int p[2][2] = {};
            sidePoints(side, i, j, p);
            setLevel(p[0][0], p[0][1], GlobZRef);
            setLevel(p[1][0], p[1][1], GlobZRef);
        }
        // A straight ramp over nine rows between the outlet and row i - 10, which is only read.
        // Row i - 3 gets 0.3 of the level at i - 10 and 0.7 of GlobZRef.
        if (F353 == 10 && openSide(c, East) && i - 10 >= 0)
            for (int k = 1; k <= 9; ++k)
                for (int jj : {j, j - 1}) setLevel(i - k, jj, 0.1 * k * level(i - 10, jj) + (1.0 - 0.1 * k) * GlobZRef);
    });
    // Runs after the group's columns are set, so that the curve ends at the outlet level just
    // written.
    if (F353 == 11 && NoBlocks >= 1 && xval) {
        const GridBlock& block = Blocks[1];
        const int il = block.ilast;
        if (il - 10 < 0 || il > G1 + 1) return;
        const PointRange r = pointRange(block);
        for (int j = r.j0; j <= r.j1; ++j) {
            const double t = xval[il][j], u = xval[il - 10][j];
            // Equal x at both ends would make the divisor below zero.
            if (t == u) continue;
            // Fits a parabola that is level at row il - 10 and meets the end level at il. With 1.0
            // inside, 2.0 at the end and 10 between them, v is 0.01, and halfway the level is 2.0
            // + 0.01 * (25 - 100) = 1.25.
            const double v = (level(il, j) - level(il - 10, j)) / ((t - u) * (t - u));
            const double zEnd = level(il, j);
            for (int i = il - 1; i >= il - 9; --i) {
                const double x = xval[i][j];
                setLevel(i, j, zEnd + v * ((x - u) * (x - u) - (t - u) * (t - u)));
            }
        }
    }
}

// F187 selects one treatment: 1 copies levels outward at every edge, 2 to 99 raises that many rows
// inside the outlet, 100 and 101 build a ramp, and -1 keeps a least depth at the inflow. Other
// values change nothing.
void setEdgeLevels(double z) {
    if (!zval || F187 == 0) return;
    const int n = F187;
    if (n == 1) {
        for (int b = 1; b <= NoBlocks; ++b) {
            if (!movedBlock(b)) continue;
            const PointRange r = columnRange(Blocks[b]);
            for (int i = r.i0; i <= r.i1; ++i)
                for (int j = r.j0; j <= r.j1; ++j) {
                    if (!bottomCell(i, j)) continue;
                    // Gives edge points a and b the levels of s and t one row further in, so the
                    // surface runs flat across the edge column.
                    auto copyFrom = [&](int ai, int aj, int bi, int bj, int si, int sj, int ti, int tj) {
                        setLevelBoth(ai, aj, level(si, sj));
                        setLevelBoth(bi, bj, level(ti, tj));
                    };
                    // The four tests run in order on the current levels. In a column open to the
                    // east and north, the corner (i, j) first takes the level of (i - 1, j), then
                    // that of (i, j - 1), which by then holds the level of (i - 1, j - 1).
                    if (!bottomCell(i + 1, j)) copyFrom(i, j, i, j - 1, i - 1, j, i - 1, j - 1);
                    if (!bottomCell(i - 1, j)) copyFrom(i - 1, j, i - 1, j - 1, i, j, i, j - 1);
                    if (!bottomCell(i, j + 1)) copyFrom(i, j, i - 1, j, i, j - 1, i - 1, j - 1);
                    if (!bottomCell(i, j - 1)) copyFrom(i, j - 1, i - 1, j - 1, i, j, i - 1, j);
                }
        }
        return;
    }
    if (n >= 2 && n < 100) {
        forGroupTopCells(G6_3, [&](int c, int i, int j) {
            for (Side side : {East, West, North, South}) {
                if (!openSide(c, side)) continue;
                int p[2][2] = {};
                sidePoints(side, i, j, p);
                setLevel(p[0][0], p[0][1], z);
                setLevel(p[1][0], p[1][1], z);
                // The step points away from the open side into the grid: -1 in i for an east side,
                // +1 for a west side.
                const int di = side == East ? -1 : side == West ? 1 : 0;
                const int dj = side == North ? -1 : side == South ? 1 : 0;
                // Inner rows are only raised to z, never lowered, so a surface already sloping
                // down to the outlet is kept.
                for (int k = 1; k <= n; ++k)
                    for (const auto& q : p) {
                        const int pi = q[0] + di * k, pj = q[1] + dj * k;
                        if (pointInArrays(pi, pj) && level(pi, pj) < z) setLevel(pi, pj, z);
                    }
            }
        });
        return;
    }
    if (n == 100 || n == 101) {
        forGroupTopCells(G6_3, [&](int c, int i, int j) {
            // Only outlets on the east side are handled, because the ramp below runs towards lower
            // i.
            if (!openSide(c, East)) return;
            setLevel(i, j, z);
            setLevel(i, j - 1, z);
            // A ramp over the four rows inward: the nearest row lies closest
            // to the outlet level, the fourth keeps most of its own.
            for (int k = 1; k <= 4; ++k) {
                // The weight grows with the square of the distance: 0.04, 0.16, 0.36 and 0.64.
                // With z = 10 and a level of 11 to blend, the first row becomes 10.04 and the
                // fourth 10.64.
                const double e = (0.2 * k) * (0.2 * k);
                for (int jj : {j, j - 1}) {
                    if (!pointInArrays(i - k, jj)) continue;
                    // For 101 all four rows blend towards the level of the fifth row, which this
                    // ramp does not write; for 100, or where that row is off the arrays, each
                    // blends with its own level.
                    const double from = n == 101 && pointInArrays(i - 5, jj) ? level(i - 5, jj) : level(i - k, jj);
                    setLevel(i - k, jj, e * from + (1.0 - e) * z);
                }
            }
        });
        return;
    }
    if (n == -1 && DischargeGroups[1].type == 1) {
        forGroupTopCells(1, [&](int c, int i, int j) {
            for (Side side : {East, West, North, South}) {
                if (!openSide(c, side)) continue;
                const bool acrossI = side == East || side == West;
                // The columns on both sides along the edge must exist, so the ends of an inflow
                // section are left as they are.
                const bool neighboursExist = acrossI ? (link(Ccelln, c) && link(Ccells, c)) : (link(Ccelle, c) && link(Ccellw, c));
                if (!neighboursExist) continue;
                int p[2][2] = {};
                sidePoints(side, i, j, p);
                for (const auto& q : p) {
                    // The factor puts the depth just above F94 instead of exactly on it: bed 2.0
                    // and F94 = 0.1 give 2.10001.
                    const double least = bedLevel(q[0], q[1]) + 1.0001 * F94;
                    if (level(q[0], q[1]) < least) setLevel(q[0], q[1], least);
                }
            }
        });
    }
}

void smoothWaterLevels() {
    if (!zval || F154 <= 0) return;
    // The share taken from the neighbours: 0 leaves a level unchanged, and 1 replaces it by their
    // mean. With w = 0.4, a level of 2.0 and a mean of 3.0 the result is 2.4.
    const double w = F154_2;
    auto copyLevels = [](const PointRange& r) {
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) zval[i][j][znumber + 1] = level(i, j);
    };
    // Reads layer znumber + 1, which serves as the working copy; copyLevels must have filled it
    // for this block first.
    auto old = [](int i, int j) { return zval[i][j][znumber + 1]; };
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const GridBlock& block = Blocks[b];
        const PointRange r = pointRange(block);
        // An interior point needs a neighbour on both sides, so at least three points each way.
        if (r.i1 - r.i0 < 2 || r.j1 - r.j0 < 2) continue;
        if (F154 == 1 || F154 == 2) {
            copyLevels(r);
            for (int i = r.i0 + 1; i <= r.i1 - 1; ++i) {
                for (int j = r.j0 + 1; j <= r.j1 - 1; ++j)
                    setLevelBoth(i, j, (1 - w) * level(i, j) +
                                           w * 0.25 * (old(i - 1, j) + old(i + 1, j) + old(i, j - 1) + old(i, j + 1)));
                // The two j edges have no neighbour across the edge, so they are averaged along it
                // only.
                for (int j : {r.j0, r.j1})
                    setLevelBoth(i, j, (1 - w) * level(i, j) + w * 0.5 * (level(i - 1, j) + level(i + 1, j)));
            }
            if (F154 == 2) {
                // Value 2 extends the same averaging to the i edges, which value 1 leaves alone.
                for (int i : {r.i0, r.i1})
                    for (int j = r.j0 + 1; j <= r.j1 - 1; ++j)
                        setLevelBoth(i, j, (1 - w) * level(i, j) + w * 0.5 * (level(i, j - 1) + level(i, j + 1)));
                for (int i : {r.i0, r.i1})
                    for (int j : {r.j0, r.j1}) {
                        const int ni = i == r.i0 ? i + 1 : i - 1;
                        zval[i][j][znumber + 1] = (1 - w) * old(i, j) + w * level(ni, j);
                    }
            }
        } else if (F154 == 3 || F154 == 4) {
            copyLevels(r);
            for (int i = r.i0 + 1; i <= r.i1 - 1; ++i)
                for (int j = r.j0 + 1; j <= r.j1 - 1; ++j) {
                    // Only points with a column on all four sides are smoothed, so a dry
                    // neighbour's level is not mixed into the water surface.
                    if (pointColumns(i, j).count() < 4) continue;
                    setLevelBoth(i, j, (1 - w) * old(i, j) +
                                           w * 0.25 * (old(i - 1, j) + old(i + 1, j) + old(i, j - 1) + old(i, j + 1)));
                }
            if (F154 == 4) {
                for (int i = r.i0 + 1; i <= r.i1 - 1; ++i)
                    for (int j : {r.j0, r.j1}) {
                        const int cj = j == r.j0 ? j + 1 : j;
                        // Both columns that meet at the edge point must hold cells, otherwise the
                        // edge is dry there and its level stays.
                        if (!bottomCell(i, cj) || !bottomCell(i + 1, cj)) continue;
                        setLevelBoth(i, j, (1 - w) * old(i, j) + w * 0.5 * (old(i - 1, j) + old(i + 1, j)));
                    }
                for (int i : {r.i0, r.i1})
                    for (int j = r.j0 + 1; j <= r.j1 - 1; ++j) {
                        const int ci = i == r.i0 ? i + 1 : i;
                        if (!bottomCell(ci, j) || !bottomCell(ci, j + 1)) continue;
                        setLevelBoth(i, j, (1 - w) * old(i, j) + w * 0.5 * (old(i, j - 1) + old(i, j + 1)));
                    }
            }
        } else if (F154 == 5) {
            // Smoothing along i with the weight of F 154 value 2.
            copyLevels(r);
            // Results go to the working layer while the levels are read from znumber, so a point
            // never sees a neighbour that is already smoothed.
            for (int i = r.i0 + 1; i <= r.i1 - 1; ++i)
                for (int j = r.j0; j <= r.j1; ++j)
                    zval[i][j][znumber + 1] = (1 - w) * level(i, j) + w * 0.5 * (level(i - 1, j) + level(i + 1, j));
            // The first and last rows come back unchanged, as copyLevels stored them and the loop
            // above passed over them.
            for (int i = r.i0; i <= r.i1; ++i)
                for (int j = r.j0; j <= r.j1; ++j) zval[i][j][znumber] = old(i, j);
        }
    }
}

// Acts only with F379 = 1, and only lowers levels: a shallow point with little turbulence around
// it is brought down to at most half of F94 above the bed.
void enforceMinimumDepth() {
    if (!zval || F379 != 1 || !Ckinen) return;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const PointRange r = pointRange(Blocks[b]);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) {
                // The start value stays when no column surrounds the point; the test k > 0.0 then
                // leaves the level alone.
                double k = -1e20;
                for (int c : pointColumns(i, j).c)
                    if (isCell(c)) k = std::max(k, 300.0 * Ckinen[c]);
                const double depth = level(i, j) - bedLevel(i, j);
                // With bed 1.0, F94 = 0.1 and F379_2 = 1.2, a level of 1.11 is shallow enough and
                // drops to 1.05, while 1.03 stays because of the min.
                if (k > 0.0 && k < F379_3 && depth < F379_2 * F94)
                    zval[i][j][znumber] = std::min(level(i, j), bedLevel(i, j) + 0.5 * F94);
            }
    }
}

double sumColumnDepthWeighted() {
    if (!zval || !Barea || !pointbed) return 0.0;
    double volume = 0.0;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const PointRange r = columnRange(Blocks[b]);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) {
                if (!bottomCell(i, j)) continue;
                const int column = pointbed[i][j];
                if (column < 1 || column > NoBedCells) continue;
                double depths = 0.0;
                pointDepthAverage(i, j, depths);
                // Corner depths of 1, 1, 2 and a dry 0 over an area of 50 give 4 * 0.25 * 50 = 50.
                volume += depths * 0.25 * Barea[column];
            }
    }
    return volume;
}

// F128 selects the rule: -1 clears the pressure, 3 sets it from the surface height, and 2 raises
// it upstream of fast flow. Other values leave it as it is.
void adjustSurfacePressure() {
    if (!Pres) return;
    if (F128 == -1) {
        for (int c = 0; c <= NoCells; ++c) Pres[c] = 0.0;
        return;
    }
    if (F128 == 3) {
        for (int c = 1; c <= NoCells; ++c) {
            // Starting only at bottom cells handles each column once.
            if (!isCell(c) || isCell(Ccellb[c])) continue;
            // The weight of water above the reference level: a surface 0.2 m higher gives 1962 Pa,
            // for every cell of the column.
            const double p = (cellTop(topOf(c)) - GlobZRef) * 9810.0;
            // The step count ends the climb even if the upward links were to form a loop.
            for (int k = c, steps = 0; isCell(k) && steps < NoCells; k = Ccellt[k], ++steps) Pres[k] = p;
        }
        return;
    }
    if (F128 != 2 || !zval || !Fflux || !Farea || !Fheight || !Csurfe || !Csurfn) return;
    forEachMovedColumn([](int i, int j, int bottom) {
        // East side, then north side.
        for (int side = 0; side < 2; ++side) {
            // Looking only east and north visits each pair of neighbouring columns once.
            const int ni = side == 0 ? i + 1 : i, nj = side == 0 ? j : j + 1;
            const int other = bottomCell(ni, nj);
            if (!other) continue;
            const int* faces = side == 0 ? Csurfe : Csurfn;
            double h = 0.0, a = 0.0, q = 0.0;
            // Adds up height, area and flux over the whole side, so the test below uses the depth
            // and mean velocity of the column, not of one cell.
            for (int c = bottom, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) {
                const int f = faces[c];
                if (f < 1 || f > NoSurfaces) continue;
                h += Fheight[f];
                a += Farea[f];
                q += Fflux[f];
            }
            // The factor 0.001 turns a mass flux of water in kg/s into m3/s. The small term avoids
            // a division by zero where the side has no faces, which then counts as no flow.
            const double v = 0.001 * q / (a + 1e-20);
            // Continues only for a Froude number above 1; the negated form also skips a NaN.
            if (!(std::fabs(v) / std::sqrt(9.81 * h + 1e-20) > 1.0)) continue;
            // A positive flux runs towards +i or +j, which makes this column the upstream one.
            const int upstream = v > 0 ? bottom : other;
            const int top = topOf(upstream);
            const double speed2 = Cxvel[top] * Cxvel[top] + Cyvel[top] * Cyvel[top] + Czvel[top] * Czvel[top];
            const double bedMid = side == 0 ? 0.5 * (bedLevel(i, j) + bedLevel(i, j - 1))
                                            : 0.5 * (bedLevel(i, j) + bedLevel(i - 1, j));
            // Takes 1.5 * v * v / g, the energy height of critical flow at velocity v, above the
            // bed and subtracts the velocity head at the upstream surface. With v = 3, speed2 = 4,
            // the bed at GlobZRef and GlobPresRef = 0, this is 13500 - 2000 = 11500 Pa.
            const double p = (bedMid + 1.5 * v * v / 9.81 - speed2 / 19.62 - GlobZRef) * 9810.0 + GlobPresRef;
            // Raises the whole upstream column to at least p; a higher pressure, such as one set
            // from its other side, is kept.
            for (int c = upstream, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps)
                Pres[c] = std::max(Pres[c], p);
        }
    });
}
