// Carrying the two-dimensional surface solution (one value per column, at
// its bed cell) to the grid points, and the optional edge raise after it.
#include <algorithm>
#include <cmath>

#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/surface_state.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

namespace {

// A column that is missing or has no bed number in 1..NoBedCells counts as Froude number 0, so
// callers can sum over point slots without checking them first.
double froudeOf(int c) {
    if (!BFroude || !Cbedcell || !isCell(c)) return 0.0;
    const int b = Cbedcell[c];
    return b >= 1 && b <= NoBedCells ? BFroude[b] : 0.0;
}

// The damping of a falling level by F 346 from the columns' Froude number.
double fallFactor(double w) {
    // With a mean Froude number of 0.3, F 346 = 1 keeps 0.7 of a fall and F 346 = 2 keeps 0.2. The
    // floors keep the factor positive in fast flow, so a fall is slowed but never reversed.
    if (F346 == 1) return std::max(1.0 - w, 0.0001);
    if (F346 == 2) return std::max(0.5 - w, 0.001);
    return 1.0;
}

// Reached when a point has no column left to average or its sum is NaN. It logs the point, its
// four surrounding bed cells and their pressures, then ends the process.
[[noreturn]] void stopNoColumns(int i, int j, int n, double s, const PointColumns& p) {
    zlog("Error in surface update. index = %d, pres = %lf\n", n, s);
    zlog("Location i=%d, j=%d, zval[0] = %d, %d, %d, %d\n", i, j, bottomCell(i, j), bottomCell(i + 1, j),
         bottomCell(i + 1, j + 1), bottomCell(i, j + 1));
    zlog("Cpres[i1-4] = %lf %lf %lf %lf\n", Pres[p.c[0]], Pres[p.c[1]], Pres[p.c[2]], Pres[p.c[3]]);
    fatalExit(-99);
}

// NaN needs its own test because both comparisons are false for it.
bool absurdLevel(double z) { return std::isnan(z) || z < -1000.0 || z > 10000.0; }

// F 36 = 9: the solution is the column's water column height; it ends the
// update when it equals the summed heights of the cells below the top ones.
bool levelsAlreadyMatch() {
    double s1 = 0.0, s2 = 0.0;
    forEachMovedColumn([&](int, int, int c) {
        s1 += Cf[c];
        // Climbs from the bed cell and adds a cell's full height (twice Ckdist) only while another
        // cell lies above, which leaves the top cell out. The step count ends the walk even if the
        // links formed a loop.
        for (int k = c, steps = 0; isCell(Ccellt[k]) && steps < NoCells; k = Ccellt[k], ++steps)
            s2 += 2.0 * Ckdist[k];
    });
    // Sums of 100.1 and 100 give 0.1 / 200.1 = 0.0005, which counts as a match. With no moved
    // columns this is 0 / 0, the comparison is false and the update goes on.
    return std::fabs(s1 - s2) / (s1 + s2) < 0.001;
}

}  // namespace

void surfaceUpdate(bool changesFor9) {
    if (!zval || !Cf || !Pres) return;
    // The sum at each point reads all four slots unchecked, so entry 0 must add nothing.
    Cf[0] = 0.0;
    if (BFroude) BFroude[0] = 0.0;
    // The match test compares whole heights, so it is skipped when Cf holds level changes.
    if (F36 == 9 && !changesFor9 && levelsAlreadyMatch()) return;
    Pres[0] = 0.0;
    double** change = koominLevel ? koominLevel[4] : nullptr;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const PointRange r = pointRange(Blocks[b]);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) {
                PointColumns p = pointColumns(i, j);
                if (p.sum() > 0) {
                    completeAcrossJoins(p);
                    const int n = p.count();
                    const double s = Cf[p.c[0]] + Cf[p.c[1]] + Cf[p.c[2]] + Cf[p.c[3]];
                    if (n == 0 || std::isnan(s)) stopNoColumns(i, j, n, s, p);
                    // The mean is over the columns present, not over four: values 0.02, 0.04 and
                    // 0.03 with one empty slot give 0.03.
                    const double m = s / n;
                    const double z = level(i, j);
                    double zNew;
                    double w = 0.0;
                    for (int c : p.c) w += froudeOf(c);
                    if (F36 == 9) {
                        // F466 is the share of the old level that is kept. With z = 10, m = 10.4
                        // and F466 = 0.25 the new level is 10.3; as a change, m = 0.4 gives the
                        // same.
                        zNew = F466 * z + (1.0 - F466) * (changesFor9 ? z + m : m);
                        if (F346 > 0 && zNew < z) zNew = z - (z - zNew) * fallFactor(w / n);
                    } else {
                        double dz = m * G6_4 * SurfaceRelaxation;
                        // Only falls are damped; a rise passes at full size.
                        if (F346 > 0 && dz < 0.0) dz *= fallFactor(w / (n + 1e-20));
                        zNew = z + dz;
                    }
                    zval[i][j][znumber] = zNew;
                    // Must come before the next line, which overwrites the previous level this
                    // difference is taken from.
                    if (change) change[i][j] = zNew - zval[i][j][znumber + 1];
                    zval[i][j][znumber + 1] = zNew;
                }
                // Also tests points without columns, which kept their old level. The return leaves
                // the remaining points as they were and skips the F 381 limits.
                if (F369 == 1 && absurdLevel(level(i, j))) {
                    zlog("surfaceUpdate: Bug found for z values in grid: (%d,%d), Iter = %d\n", i, j, Iter.load());
                    zlog("Z levels: %lf %lf\n", bedLevel(i, j), level(i, j));
                    if (std::isnan(level(i, j))) zval[i][j][znumber] = 1000.0;
                    // A grid cannot be built on such a level: the job holds and ends.
                    haltSurfaceComputation(40, "Bug in grid found");
                    return;
                }
            }
    }
    // Applies to block 1 whether or not it was moved. std::clamp needs an upper bound no lower
    // than the lower one, hence the max: an F381_2 below F381 pins the levels to F381.
    if (F381set == 1 && NoBlocks >= 1) {
        const PointRange r = pointRange(Blocks[1]);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) zval[i][j][znumber] = std::clamp(level(i, j), F381, std::max(F381, F381_2));
    }
}

// Variant that weights each column by how far the point lies downstream of its centre, so the
// level change travels with the flow. It applies neither the relaxation nor the Froude damping of
// surfaceUpdate.
void surfaceUpdateUpwind() {
    if (!zval || !Cf || !xval || !yval) return;
    Cf[0] = 0.0;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const PointRange r = pointRange(Blocks[b]);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) {
                PointColumns p = pointColumns(i, j);
                if (p.sum() <= 0) continue;
                completeAcrossJoins(p);
                double sum = 0.0, weights = 0.0;
                for (int c : p.c) {
                    if (!isCell(c)) continue;
                    // A point 2 m east and 1 m north of a centre with velocity (0.5, 0) gets
                    // weight 1.0; a point upstream gets a negative product.
                    double w = (xval[i][j] - Cx[c]) * Cxvel[c] + (yval[i][j] - Cy[c]) * Cyvel[c];
                    // The tiny floor keeps the weights from summing to zero: in still water all
                    // columns weigh the same and the result is their plain mean.
                    w = w > 0.0 ? w + 1e-10 : 1e-10;
                    sum += Cf[c] * w;
                    weights += w;
                }
                const double dz = sum / (weights + 1e-20);
                setLevelBoth(i, j, level(i, j) + dz * G6_4);
            }
    }
}

namespace {

// Moves the level up by a share of the gap and never down: from 5.0 towards 5.3 with factor 0.5 it
// becomes 5.15.
void raiseTo(int i, int j, double target, double factor) {
    if (!pointInArrays(i, j)) return;
    const double z = level(i, j);
    setLevelBoth(i, j, z + std::max(target - z, 0.0) * factor);
}

// F 229 = 1: the two points at the end of an outflow side without a
// neighbour are raised towards the level the side's outflow needs.
void raiseOutflowSides(const GridBlock& block) {
    for (int i = block.ifirst + 1; i <= block.ilast - 1; ++i)
        for (int j = block.jfirst + 1; j <= block.jlast - 1; ++j) {
            const int c = topOf(bottomCell(i, j));
            if (!c) continue;
            const double u = Cxvel[c], v = Cyvel[c];
            const double speed = std::sqrt(u * u + v * v);
            // In still water r is huge, but the velocity components are zero, so the cosine is 0
            // and no side qualifies.
            const double r = 1.0 / (speed + 1e-20);
            const double zs = Cz[c] + Ckdist[c], h = 2.0 * Ckdist[c];
            struct Side {
                int ni, nj;
                const int* faces;
                bool positive;  // east and north: outflow along the normal
                bool alongI;
                int p1i, p1j, p2i, p2j;
            };
            // Point (i, j) is the cell's north-east corner and (i - 1, j - 1) its south-west one;
            // each side lists its own two corners.
            const Side sides[4] = {
                {i - 1, j, Csurfw, false, true, i - 1, j, i - 1, j - 1},
                {i, j - 1, Csurfs, false, false, i, j - 1, i - 1, j - 1},
                {i + 1, j, Csurfe, true, true, i, j, i, j - 1},
                {i, j + 1, Csurfn, true, false, i, j, i - 1, j},
            };
            for (const Side& side : sides) {
                if (bottomCell(side.ni, side.nj) != 0 || !side.faces) continue;
                const int e = side.faces[c];
                if (e < 1 || e > NoSurfaces) continue;
                const double cosine = (u * FnormX[e] + v * FnormY[e]) * r;
                // West and south normals point into the cell, so outflow there has a negative
                // cosine. The limit 0.5 admits flow within 60 degrees of the normal.
                if (side.positive ? !(cosine > 0.5) : !(cosine < -0.5)) continue;
                const double d = side.alongI ? Cidist[c] : Cjdist[c];
                if (d <= 0.0) continue;
                // Friction drop over d in the form of Strickler's law, with W1 as the coefficient:
                // h = 1, W1 = 50, speed 2 and d = 10 give k = 25 and a drop of 10 / 625 = 0.016.
                const double k = std::pow(h, 0.666667) * W1 * r + 1e-20;
                const double target = zs - d / (k * k);
                // The raise is limited to the part of d that the flow covers in F17, at most all
                // of it, and shrinks as the flow turns away from the normal.
                const double factor = std::fabs(cosine) * std::min(1.0, F17 * speed / d);
                raiseTo(side.p1i, side.p1j, target, factor);
                raiseTo(side.p2i, side.p2j, target, factor);
            }
        }
}

// F 229 = 2: a shallow supercritical column between two dry sides gets at
// least the minimum depth at its corners.
void raiseShallowChannels(const GridBlock& block) {
    for (int i = block.ifirst + 1; i <= block.ilast - 1; ++i)
        for (int j = block.jfirst + 1; j <= block.jlast - 1; ++j) {
            const int b = bottomCell(i, j);
            // Columns without a bed cell or with a Froude number of 0.1 or less are left alone.
            if (!b || froudeOf(b) <= 0.1) continue;
            const double u = Cxvel[b], v = Cyvel[b];
            const double norm = std::sqrt(u * u + v * v + 1e-20);
            const int corners[4][2] = {{i, j}, {i - 1, j}, {i - 1, j - 1}, {i, j - 1}};
            auto deepest = [&] {
                double d = -1e30;
                for (const auto& p : corners) d = std::max(d, level(p[0], p[1]) - bedLevel(p[0], p[1]));
                return d;
            };
            auto raiseAll = [&](double by) {
                for (const auto& p : corners) setLevelBoth(p[0], p[1], level(p[0], p[1]) + by);
            };
            // Adds the normals of two opposite faces and projects the flow direction on the sum; a
            // missing face adds nothing. Flow straight along two equal unit normals gives 2.
            auto across = [&](const int* a, const int* c) {
                const int fa = a ? a[b] : 0, fc = c ? c[b] : 0;
                const double nx = (fa >= 1 && fa <= NoSurfaces ? FnormX[fa] : 0.0) + (fc >= 1 && fc <= NoSurfaces ? FnormX[fc] : 0.0);
                const double ny = (fa >= 1 && fa <= NoSurfaces ? FnormY[fa] : 0.0) + (fc >= 1 && fc <= NoSurfaces ? FnormY[fc] : 0.0);
                return (u * nx + v * ny) / norm > 0.5;
            };
            double dmax = deepest();
            if (!(dmax < F94)) continue;
            if (bottomCell(i, j + 1) == 0 && bottomCell(i, j - 1) == 0 && across(Csurfn, Csurfs)) {
                // All four corners rise by the same amount, so the surface keeps its tilt and the
                // deepest corner ends just above F94: with F94 = 0.05 and dmax = 0.03 the raise is
                // 0.02001.
                raiseAll(F94 - dmax + 0.00001);
                dmax = deepest();
            }
            // A second raise only makes up what the first one left.
            if (bottomCell(i + 1, j) == 0 && bottomCell(i - 1, j) == 0 && across(Csurfe, Csurfw) && dmax < F94)
                raiseAll(F94 - dmax + 0.00001);
        }
}

}  // namespace

// Works in place on the current levels, so a point shared by several columns can be raised more
// than once, each time from the level the earlier raise left.
void raiseEdgeLevels() {
    if ((F229 != 1 && F229 != 2) || !zval || !Cxvel || !FnormX) return;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        if (F229 == 1)
            raiseOutflowSides(Blocks[b]);
        else
            raiseShallowChannels(Blocks[b]);
    }
}
