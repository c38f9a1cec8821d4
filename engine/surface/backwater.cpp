// Critical depth, rating curves, cross-section Froude numbers and the
// standard-step backwater levels of block 1, with the relaxation factors that
// compare the backwater drop with the pressure difference of two groups.
#include "engine/surface/backwater.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/sediment/bed_mixture/bed_mixture.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/run_state.h"
#include "engine/state/surface_state.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

namespace {

constexpr double SqrtG = 3.132091952673165;
constexpr double Fixed = 1e30;

double horizontalDistance(int i1, int j1, int i2, int j2) {
    return std::hypot(xval[i1][j1] - xval[i2][j2], yval[i1][j1] - yval[i2][j2]);
}

// Normal depth by Strickler with roughness k on a bed whose normal has the
// vertical component nz; `sixth` is the exponent 1/6 as each law writes it.
double stricklerDepth(double V, double k, double nz, double sixth) {
    return std::pow(V / (26.0 / std::pow(k, sixth) * std::sqrt(std::acos(nz)) + 1e-20), 1.5);
}

// The downstream level: the datum, or W 1 value 3 when no datum is set.
double downstreamLevel() { return GlobZRef < -1000.0 ? W1_3 : GlobZRef; }

// The total discharge in l/s: the inflow groups that have faces.
double totalDischarge() {
    double q = 0.0;
    for (int g = 1; g < DischargeGroupCount; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.type == 1 && group.surfno > 0) q += group.discharge;
    }
    return q;
}

// Block 1's point range, when the whole of it lies inside the level arrays.
bool blockOne(PointRange& r) {
    if (NoBlocks < 1 || !zval || !xval || !yval) return false;
    const GridBlock& block = Blocks[1];
    r = PointRange{block.ifirst - 1, block.ilast, block.jfirst - 1, block.jlast};
    return r.i0 >= 0 && r.j0 >= 0 && r.i0 < r.i1 && r.j0 < r.j1 && pointInArrays(r.i1, r.j1);
}

// Wet area, wetted bed length and horizontal width of grid line i at level z.
struct Section {
    double area = 0.0, perimeter = 0.0, width = 0.0, lowestBed = 1e30;
};
Section wetSection(int i, const PointRange& r, double z) {
    Section s;
    for (int j = r.j0; j <= r.j1; ++j) s.lowestBed = std::min(s.lowestBed, bedLevel(i, j));
    for (int j = r.j0 + 1; j <= r.j1; ++j) {
        const double v = horizontalDistance(i, j, i, j - 1);
        s.width += v;
        const double t = z - bedLevel(i, j), u = z - bedLevel(i, j - 1);
        if (t > 0.0 && u > 0.0) {
            s.perimeter += std::sqrt(v * v + (t - u) * (t - u));
            s.area += v * 0.5 * (t + u);
        } else if (t > 0.0 || u > 0.0) {
            const double wet = t > 0.0 ? t : u, dry = t > 0.0 ? u : t;
            const double x = wet / (wet - dry) * v;
            s.perimeter += std::sqrt(x * x + wet * wet);
            s.area += x * 0.5 * wet;
        }
    }
    return s;
}

// D90 of every column of block 1 from its top bed layer, with the grain
// sizes of the sediment; F 475 2 starts from a flat bed.
bool grainSizesKept() {
    return F79_2 >= 1 && F79_2 <= MaxSedimentSizes && Bd90 && BSedDistrib && BlayerTop && Cbedcell;
}

void makeGrainRoughness(const PointRange& r) {
    const int n = F79_2;
    std::vector<double> fractions(n + 1, 0.0);
    for (int i = r.i1; i >= r.i0 + 1; --i)
        for (int j = r.j0 + 1; j <= r.j1; ++j) {
            const int c = bottomCell(i, j);
            const int b = c ? Cbedcell[c] : 0;
            if (b < 1 || b > NoBedCells) continue;
            const int layer = F134 == 2 && FlagTSC != 3 ? 1 : BlayerTop[b];
            for (int k = 1; k <= n; ++k) fractions[k] = BSedDistrib[layer][k][b];
            Bd90[b] = grainDiameterAt(0.9, fractions.data(), S_3, n);
            if (F475 == 2 && BbedformHeight) BbedformHeight[b] = 0.0;
        }
}

// The Strickler coefficient of the reach between lines i and i + 1.
double stricklerCoefficient(int i, const PointRange& r, double z) {
    if (F475 != 1 && F475 != 2) return W1;
    const double largest = S_3[F79_2];
    double sum = 0.0;
    int count = 0;
    for (int j = r.j0 + 1; j <= r.j1; ++j) {
        const double t = z - bedLevel(i, j), u = z - bedLevel(i, j - 1);
        if (!(t > 0.0 && u > 0.0)) continue;
        const int c = bottomCell(i + 1, j);
        const int b = c ? Cbedcell[c] : 0;
        if (b < 1 || b > NoBedCells || !(Bd90[b] > 0.5 * largest)) continue;
        if (F475 == 1) {
            sum += Bd90[b];
        } else {
            const double H = BbedformHeight ? BbedformHeight[b] : 0.0;
            sum += 1.1 * H * (1.0 - std::exp(-6.8493150684931505 * H / (t + u))) * 0.33333333 + Bd90[b];
        }
        ++count;
    }
    double D = sum / (count + 1e-20);
    if (F475 == 1) D = std::max(D, largest);
    return 26.0 / (std::pow(D, 0.166666667) + 1e-20);
}

void setLineLevel(int i, const PointRange& r, double z) {
    for (int j = r.j0; j <= r.j1; ++j) setLevelBoth(i, j, z);
}

// Each column between lines i and i + 1 starts from the mean of its corners.
void columnStartValues(int i, const PointRange& r) {
    for (int j = r.j0 + 1; j <= r.j1; ++j) {
        const int c = bottomCell(i + 1, j);
        if (c) Cf[c] = 0.25 * (level(i, j) + level(i, j - 1) + level(i + 1, j) + level(i + 1, j - 1));
    }
}

// The start value of each column between lines i and i + 1 for an equation
// that solves for the change of level: the backwater level there less the
// column's present top.
void columnStartChanges(int i, const PointRange& r, double z) {
    for (int j = r.j0 + 1; j <= r.j1; ++j) {
        const int c = bottomCell(i + 1, j);
        if (c) Cf[c] = z - cellTop(topOf(c));
    }
}

bool topCell(int c) { return isCell(c) && !isCell(Ccellt[c]); }

// The columns of cross-section i (columns (i, j)) with cells.
template <class Visit>
void forSectionColumns(int i, const PointRange& r, Visit visit) {
    for (int j = r.j0 + 1; j <= r.j1; ++j) {
        const int c = bottomCell(i, j);
        if (c) visit(c, topOf(c));
    }
}

// A face with a cell on both sides (the boundary faces carry no flux).
bool interiorFace(int f) {
    return f >= 1 && f <= NoSurfaces && Fcell1 && Fcell2 && isCell(Fcell1[f]) && isCell(Fcell2[f]);
}

// The discharge across a rating-curve line: over its columns and their cells,
// the mean face flux of the cell's two faces that the flow over the line
// passes (or the velocity times their mean area vector), west and east for a line of constant i (and for
// a single column), south and north for a line of constant j. (Taking the
// faces the other way round would measure the flow along the line: zero
// across a river's outlet line.)
double lineDischarge(const RatingCurve& curve) {
    const bool alongI = curve.j1 == curve.j2 && curve.i1 != curve.i2;
    const int* faceA = alongI ? Csurfs : Csurfw;
    const int* faceB = alongI ? Csurfn : Csurfe;
    if (!faceA || !faceB || !Cxvel || !Cyvel || !FvecX || !FvecY) return 0.0;
    auto vec = [](const double* v, int f) { return f >= 1 && f <= NoSurfaces ? v[f] : 0.0; };
    double q = 0.0;
    const int n = alongI ? curve.i2 - curve.i1 : curve.j2 - curve.j1;
    for (int k = 0; k <= n; ++k) {
        const int i = alongI ? curve.i1 + k : curve.i1, j = alongI ? curve.j1 : curve.j1 + k;
        int c = bottomCell(i, j);
        for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellt[c]) {
            const int fa = faceA[c], fb = faceB[c];
            // The face fluxes carry exactly the water that crosses; the cell
            // velocities of the collocated grid wiggle along the flow and
            // missed it by half a percent at an outlet. A cell without a face
            // between two cells on either side keeps the velocity estimate.
            double flux = 0.0;
            int faces = 0;
            for (const int f : {fa, fb})
                if (Fflux && interiorFace(f)) {
                    flux += 0.001 * Fflux[f];
                    ++faces;
                }
            if (faces > 0)
                q += flux / faces;
            else
                q += Cxvel[c] * 0.5 * (vec(FvecX, fa) + vec(FvecX, fb)) +
                     Cyvel[c] * 0.5 * (vec(FvecY, fa) + vec(FvecY, fb));
        }
    }
    return q;
}

}  // namespace

double computeCriticalDepth(int c, double F, double V) {
    const double q = V * V * V / (F * F * 9.81 + 1e-30);
    const int bottom = isCell(c) && Csurfb ? Csurfb[c] : 0;
    const double nz = FnormZ && bottom >= 1 && bottom <= NoSurfaces ? FnormZ[bottom] : 1.0;
    const double k = isCell(c) && Croughness ? Croughness[c] : 0.0;
    const double hc = std::pow(q / SqrtG, 0.666666666667);
    switch (F246_3) {
        case 0:
            if (F < 1.0) return 0.0;
            return nz < 0.9 ? stricklerDepth(V, 0.3333 * k, nz, 0.16666666666666666) : hc;
        case 2: {
            // Law 2: a quarter of g V^2, rising from 0 at F = 1 to the full
            // value at F = 2.
            if (F < 1.0) return 0.0;
            const double w = 0.25 * 9.81 * V * V;
            return F < 2.0 ? w * (F - 1.0) : w;
        }
        case 5: return F < 1.0 ? 0.0 : 0.5 * V * V / 9.81;
        case 9:
            if (F < 1.0) return 0.0;
            return nz < 0.9 ? stricklerDepth(V, k, nz, 0.1666666667) : hc;
        case 10:
            if (F < 0.9) return 0.0;
            return std::min(stricklerDepth(V, 0.3333 * k, nz, 0.166666666667), V * V / 39.24) *
                   std::min(1.0, 5.0 * (F - 0.9));
        case 11:
            if (F < 1.0) return 0.0;
            if (nz < 0.9) return stricklerDepth(V, 0.333333 * k, nz, 0.1666666667);
            return std::pow(q / 6.26418390534633, 0.666666666667) * std::min(1.0, 10.0 * (F - 1.0));
        default:
            // 1 and the other values have no depth.
            return 0.0;
    }
}

void setRatingCurveLevels() {
    if (!Cap || !Csource) return;
    const int count = std::clamp(NoRatingCurves, 0, RatingCurveCapacity);
    for (int r = 0; r < count; ++r) {
        const RatingCurve& curve = RatingCurves[r];
        if (curve.i1 != curve.i2 && curve.j1 != curve.j2) {
            zlogOnce(("rating curve idle " + std::to_string(r)).c_str(),
                     "Rating curve %d (G 28 %d %d %d %d) is neither a line of constant i nor of constant j; "
                     "it fixes no level\n",
                     r + 1, curve.i1, curve.i2, curve.j1, curve.j2);
            continue;
        }
        double q = lineDischarge(curve);
        if (q < 0.0) {
            // Water flowing back over the line: the curve has no level for
            // it, and the lowest one keeps the level equation finite.
            zlogOnce(("rating curve backflow " + std::to_string(r)).c_str(),
                     "Rating curve %d (G 28 %d %d %d %d): the discharge over the line is negative (%lf m3/s); "
                     "it counts as 0\n",
                     r + 1, curve.i1, curve.i2, curve.j1, curve.j2, q);
            q = 0.0;
        }
        const double z = curve.z0 + std::pow(q / curve.a, 1.0 / curve.b);
        const bool alongI = curve.j1 == curve.j2;
        const int n = alongI ? curve.i2 - curve.i1 : curve.j2 - curve.j1;
        for (int k = 0; k <= n; ++k) {
            const int c = alongI ? bottomCell(curve.i1 + k, curve.j1) : bottomCell(curve.i1, curve.j1 + k);
            if (!c) continue;
            Cap[c] += Fixed;
            Csource[c] = z * Fixed;
        }
    }
}

double crossSectionFroude(int i, double Q, double z) {
    if (NoBlocks < 1 || !zval || !xval || !yval) return 0.0;
    const GridBlock& block = Blocks[1];
    const int up = i - 1 >= 0 ? i - 1 : i;
    if (!pointInArrays(i, block.jlast) || block.jfirst < 1) return 0.0;
    double A = 0.0, B = 0.0;
    for (int j = block.jfirst; j <= block.jlast; ++j) {
        const double bj = 0.5 * (bedLevel(i, j) + bedLevel(up, j));
        const double bk = 0.5 * (bedLevel(i, j - 1) + bedLevel(up, j - 1));
        const double d = z - bj, e = z - bk;
        const double f = std::hypot(0.5 * (xval[i][j] + xval[up][j] - xval[i][j - 1] - xval[up][j - 1]),
                                    0.5 * (yval[i][j] + yval[up][j] - yval[i][j - 1] - yval[up][j - 1]));
        if (d > 0.0 && e > 0.0) {
            B += f;
            A += f * 0.5 * (d + e);
        } else if (d > 0.0) {
            const double x = d / (d - e) * f;
            B += x;
            A += x * 0.5 * d;
        } else if (e > 0.0) {
            const double x = e / (e - d) * f;
            B += x;
            A += x * 0.5 * e;
        }
    }
    return Q / (A + 1e-20) / std::sqrt(9.81 * A / (B + 1e-20) + 1e-20);
}

namespace {

// What a backwater march leaves behind besides BackwaterDrop.
enum class BackwaterUse {
    Levels,  // every line's level (with F 36 30 or F 343 30) and the columns' start levels
    Drop,    // no more than the downstream line at the datum
    Seeds,   // that, and the columns' start values as changes from their present top levels
};

int marchBackwater(BackwaterUse use) {
    PointRange r{};
    if (NoCells < 1 || !Cf || !Ccellt || !blockOne(r)) {
        // The levels and the start values live on the grid's arrays.
        zlog("Error: there is no grid for the backwater computation. Read or generate a grid first\n"
             "(letter U or Y of F 2 before Q)\n\n");
        setStatusText(" No grid for the backwater computation ");
        ErrorBreak = 1;
        return -1;
    }
    const double downstream = downstreamLevel();
    // A downstream level below the outflow line's bed leaves every line dry
    // (each takes the critical depth over a bed it cannot fill): say which
    // data set gave that level.
    if (const double bed = wetSection(r.i1, r, downstream).lowestBed; downstream < bed) {
        const bool datum = GlobZRef >= -1000.0;
        zlog("Error: the downstream level %g m of the backwater computation (%s) lies below the lowest bed %g m "
             "of the outflow line\n%s\n\n",
             downstream, datum ? "the reference level of F 91 or \"timei\"" : "W 1 value 3", bed,
             datum ? "Raise the outlet level" : "Give W 1 with the outlet water level as its third value");
        setStatusText(datum ? " Backwater: the reference level lies below the outlet bed (F 91, timei) "
                            : " Backwater: W 1 value 3, the outlet level, lies below the outlet bed ");
        ErrorBreak = 1;
        return -1;
    }
    double z = downstream;
    BackwaterDrop = -z;
    const double discharge = totalDischarge();
    const double Q = discharge < 1e-10 ? W1_2 : 0.001 * discharge;
    if (F475 > 0) {
        if (!grainSizesKept()) {
            zlog("Error: the grain roughness of the backwater computation (F 475 %d) needs the sediment sizes "
                 "(F 79) and the bed layers\n\n",
                 F475);
            setStatusText(" No grain sizes for the backwater computation ");
            ErrorBreak = 1;
            return -1;
        }
        if (Iter <= 1) makeGrainRoughness(r);
    }
    const bool allLines = use == BackwaterUse::Levels && (F36 == 30 || F343 == 30);
    setLineLevel(r.i1, r, z);
    double zBelow = z;
    const int jm = (Blocks[1].jfirst + Blocks[1].jlast) / 2;
    // The friction slope (Strickler) of line i with its water at `level`,
    // and its hydraulic radius; -1 where the line is dry at that level.
    auto friction = [&](int i, double level, double& R) {
        const Section s = wetSection(i, r, level);
        if (!(s.area > 0.0 && s.perimeter > 0.0)) return -1.0;
        R = s.area / s.perimeter;
        const double V = Q / s.area;
        const double K = stricklerCoefficient(i, r, level);
        return V * V / (K * K * std::pow(R, 1.33333));
    };
    double unused = 0.0;
    double frictionBelow = friction(r.i1, z, unused);
    for (int i = r.i1 - 1; i >= r.i0; --i) {
        const Section s = wetSection(i, r, z);
        double R = 0.0;
        if (s.area > 0.0 && s.perimeter > 0.0) {
            // The reach between the two lines, measured in the plan: a cell
            // half size would be missing for the upstream line and for a dry
            // middle column.
            const double reach = horizontalDistance(i, jm, i + 1, jm);
            // The standard step: the mean friction slope of the two lines,
            // each with its own level. Line i taken at the level of the line
            // below alone is shallower by the bed's rise over the reach, and
            // the levels settled that much above the normal depth: 2 % on a
            // bed of slope 0.0027 with lines 5 m apart (0.677 m against
            // 0.661 m), 0.3 % on the example channel. A few fixed-point steps
            // settle the level (each shrinks the error some thirtyfold there).
            double level = z + friction(i, z, R) * reach;
            if (frictionBelow >= 0.0)
                for (int k = 0; k < 4; ++k) {
                    double Ri = 0.0;
                    const double here = friction(i, level, Ri);
                    if (here < 0.0) break;
                    level = z + 0.5 * (here + frictionBelow) * reach;
                }
            z = level;
            friction(i, z, R);
        } else if (s.width > 0.0) {
            // The whole section lies above the level carried up from below: a
            // reach steeper than its friction slope. The flow there is near
            // critical over the section's width.
            const double q = Q / s.width;
            z = s.lowestBed + std::cbrt(q * q / 9.81);
            R = z - s.lowestBed;
            zlogOnce(("backwater dry section " + std::to_string(i)).c_str(),
                     "Backwater computation: cross-section i = %d is dry at the level from downstream; "
                     "it gets its lowest bed plus the critical depth, %lf m\n",
                     i, z);
        }
        if (F351 > 0) {
            const double fr1 = crossSectionFroude(i, Q, z);
            if (fr1 > F351_2) {
                const double fr2 = crossSectionFroude(i, Q, z + 0.5 * R);
                z += (fr1 - F351_2) / (fr1 - std::min(fr2, F351_2) + 1e-20) * 0.5 * R;
            }
        }
        if (allLines) {
            setLineLevel(i, r, z);
            columnStartValues(i, r);
        }
        if (use == BackwaterUse::Seeds) columnStartChanges(i, r, 0.5 * (z + zBelow));
        zBelow = z;
        frictionBelow = friction(i, z, unused);
    }
    BackwaterDrop = z - downstream;
    return 0;
}

}  // namespace

int computeBackwaterLevels() { return marchBackwater(BackwaterUse::Levels); }

int computeBackwaterDrop() { return marchBackwater(BackwaterUse::Drop); }

int seedChangesFromBackwater() { return marchBackwater(BackwaterUse::Seeds); }

void levelsFromPressure() {
    PointRange r{};
    if (!Cf || !Pres || !Cz || !Ckdist || !Ccellt || !blockOne(r)) return;
    const double a = downstreamLevel();
    double pNext = 0.0;
    int n = 0;
    forSectionColumns(r.i1, r, [&](int bed, int top) {
        Cf[bed] = 0.0;
        pNext += Pres[top];
        ++n;
    });
    if (n > 0) pNext /= n;
    for (int i = r.i1 - 1; i >= r.i0 + 1; --i) {
        double p = 0.0, zm = 0.0;
        n = 0;
        forSectionColumns(i, r, [&](int, int top) {
            p += Pres[top];
            zm += cellTop(top);
            ++n;
        });
        // A section without cells has nothing to start from; the next one
        // compares with the last section that had cells.
        if (n == 0) continue;
        p /= n;
        zm /= n;
        double dz = (p - pNext) / 9810.0;
        if (F477 > 0) dz *= SurfaceRelaxation;
        forSectionColumns(i, r, [&](int bed, int) { Cf[bed] = dz - (zm - a); });
        pNext = p;
    }
}

double medianGroupPressure(int g) {
    if (g < 1 || g >= DischargeGroupCount || !Pres || !Ccellt) return std::nan("");
    const DischargeGroup& group = DischargeGroups[g];
    if (!group.surf) return std::nan("");
    std::vector<double> values;
    const int faces = std::min(group.surfno, MaxGroupFaces);
    for (int n = 0; n < faces; ++n) {
        const int c = faceCell(group.surf[n]);
        if (topCell(c)) values.push_back(Pres[c]);
    }
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : 0.5 * (values[m - 1] + values[m]);
}

double backwaterWeight(double drop, double p1, double p2) {
    const double w = drop / (std::max(std::fabs(p1 - p2) / 9810.0, drop) + 1e-7);
    return std::isfinite(w) ? w : 1.0;
}

double relaxationFactor(int mode, double drop, double p1, double p2, double dz) {
    double f;
    switch (mode) {
        case 1: f = drop / ((p1 - p2) / 9810.0 + 1e-7); break;
        case 2: f = std::clamp((drop - dz) / ((p1 - p2) / 9810.0 - dz + 1e-30), 0.0, 1.0); break;
        case 3: f = std::clamp(drop / ((p1 - p2) / 9810.0 + 1e-30), 0.0, 1.0); break;
        default: return 1.0;
    }
    return std::isfinite(f) ? f : 1.0;
}
