// The bed-layer stacks: deposition, erosion, merging, splitting and the
// volume queries.
#include "engine/sediment/bed_layers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/setup/region_errors.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"

namespace {

using namespace bed_mixture_cells;

int erosionLayer(int b) { return BerosionLayer ? BerosionLayer[b] : 0; }

// The stack would need a solid volume turned back into a thickness through a
// layer that holds no grains: the result would be infinite, so the run stops
// with the message of a bad stack. It returns only inside a parallel region
// of a computation that ends alone (the stop kept for the region's end): the
// caller then leaves the column as it is.
void noSolidFraction(int b, int layer, double value) {
    fatalErrorOrKeep(-4, "Error in function ChangeLayers: solid fraction %lg of layer %d is not positive for bedcell %d\n",
                     value, layer, b);
}

// Step 4 of ChangeLayers: the first bad layer ends the process (inside a
// parallel region of a computation that ends alone: the run, at the region's
// end).
void checkStack(int b, double movement, int removed) {
    const int n = sizeCount();
    const int top = BlayerTop[b];
    for (int L = 0; L <= top; ++L) {
        double sum = 0.0;
        for (int s = 1; s <= n; ++s) sum += fraction(L, s, b);
        const double t = thickness(L, b);
        const bool badSum = std::fabs(sum - 1.0) > 1e-6 && t > 1e-5;
        const bool empty = t < 1e-15 && top != 0;
        if (!badSum && !empty) continue;
        if (!reportsFatalHere(-4)) return;
        zlog("Error in function ChangeLayers: sum of grain sizes layer %d = %lf for bedcell %d\n", L, sum, b);
        for (int s = 1; s <= n; ++s) zlog("size=%d, fraction=%lg\n", s, fraction(L, s, b));
        zlog("Thickness of active layer: %lg meters, movement = %lg meters.\n", t, movement);
        zlog("Number of top layer: %d, removed layers = %d\n", top, removed);
        fatalExitOrKeep(-4);
        return;
    }
}

void deposit(int b) {
    const int n = sizeCount();
    if (BlayerTop[b] >= F134 - 1) mergeLayers(b, selectMergeLayer(b));

    // Sizes that the step erodes while the column as a whole gains are taken
    // from the existing stack, from the top down as far as F 412 allows.
    double missing[SizeSlots] = {};
    for (int s = 1; s <= n; ++s) {
        if (Bbedchange[s][b] >= 0.0) continue;
        double x = Bbedchange[s][b] * F26;
        for (int L = BlayerTop[b]; L >= 0; --L) {
            x = takeFromLowerLayer(b, L, s, x);
            if (x > -1e-15 || F412 == 0 || (F412 == 2 && L <= erosionLayer(b))) break;
        }
        missing[s] = x;
    }

    double total = 0.0;
    for (int s = 1; s <= n; ++s)
        if (Bbedchange[s][b] > 0.0) total += Bbedchange[s][b];
    if (F26 <= 0.0 && total > 0.0) return noSolidFraction(b, BlayerTop[b] + 1, F26);

    const int top = ++BlayerTop[b];
    thickness(top, b) = total;
    for (int s = 1; s <= n; ++s) {
        if (Bbedchange[s][b] >= 0.0) {
            fraction(top, s, b) = Bbedchange[s][b] / (total + 1e-80);
        } else {
            fraction(top, s, b) = 0.0;
            Bvolleft[s][b] = missing[s];
        }
    }
    solidFraction(top, b) = F26;
}

void erode(int b, double depth) {
    const int n = sizeCount();
    const int oldTop = BlayerTop[b];
    double eroded[SizeSlots] = {}, collected[SizeSlots] = {};
    for (int s = 1; s <= n; ++s) eroded[s] = -Bbedchange[s][b] * solidFraction(oldTop, b);

    // Collect whole layers from the top until the depth lies inside one.
    int L = oldTop;
    double reached = 0.0;
    for (; L >= 0; --L) {
        const double t = thickness(L, b);
        const double sf = solidFraction(L, b);
        for (int s = 1; s <= n; ++s) collected[s] += t * fraction(L, s, b) * sf;
        reached += t;
        if (reached > depth) break;
        thickness(L, b) = 0.0;
    }
    const int kept = std::max(L, 0);
    BlayerTop[b] = kept;

    double remaining = 0.0;
    double rest[SizeSlots] = {};
    for (int s = 1; s <= n; ++s) {
        double r = collected[s] - eroded[s];
        if (r < 0.0 && kept > 0 && F412 > 0) {
            for (int K = kept - 1; K >= 0; --K) {
                r = takeFromLowerLayer(b, K, s, r);
                if (r > -1e-15 || (F412 == 2 && K <= erosionLayer(b))) break;
            }
        }
        if (std::fabs(r) < 1e-15) r = 0.0;
        if (r < 0.0) {
            Bvolleft[s][b] = r;
            r = 0.0;
        }
        rest[s] = r;
        remaining += r;
    }

    const double sf = solidFraction(kept, b);
    if (remaining > 0.0 && sf <= 0.0) return noSolidFraction(b, kept, sf);
    thickness(kept, b) = remaining > 0.0 ? remaining / sf : 0.0;
    for (int s = 1; s <= n; ++s) fraction(kept, s, b) = rest[s] / (remaining + 1e-80);
}

}  // namespace

void ChangeLayers(int b, double movement) {
    const int n = sizeCount();
    bool exchanges = false;
    for (int s = 1; s <= n; ++s) exchanges = exchanges || Bbedchange[s][b] != 0.0;

    if (movement > 0.0) {
        deposit(b);
    } else if (movement < 0.0) {
        erode(b, -movement);
    } else if (exchanges) {
        // Sizes that trade places while the net change is exactly zero: taken
        // as a deposit of the gaining sizes with the losing ones eroded, so
        // that the exchange is not dropped.
        deposit(b);
    }

    const int removed = removeEmptyLayers(b);
    if (F434 > 0 && BlayerTop[b] < F134 - 2) splitThickLayer(b);
    checkStack(b, movement, removed);
}

double takeFromLowerLayer(int b, int L, int s, double x) {
    const int n = sizeCount();
    const double sf = solidFraction(L, b);
    // A layer without grains has nothing to give.
    if (sf <= 0.0) return x;
    const double volume = thickness(L, b) * sf;
    const double content = fraction(L, s, b) * volume;
    const double taken = std::min(content, -x);
    const double left = std::max(volume - taken, 1e-40);
    for (int k = 1; k <= n; ++k) {
        if (k == s)
            fraction(L, k, b) = std::max(x + content, 0.0) / left;
        else
            fraction(L, k, b) *= volume / left;
    }
    thickness(L, b) = left / sf;
    return std::min(x + content, 0.0);
}

int selectMergeLayer(int b) {
    const int n = sizeCount();
    const int top = BlayerTop[b];
    if (top < 1) return 1;  // nothing to merge; mergeLayers leaves such a stack alone
    if (1.5 * nominalActiveLayerThickness() > thickness(top - 1, b)) return top;
    for (int k = 1; k <= top; ++k)
        if (thickness(k, b) + thickness(k - 1, b) < 1e-7) return k;
    int best = top;
    double smallest = 1e7;
    for (int k = 1; k <= top; ++k) {
        double diff = 0.0;
        for (int s = 1; s <= n; ++s) diff += std::fabs(fraction(k, s, b) - fraction(k - 1, s, b));
        if (diff < smallest) {
            smallest = diff;
            best = k;
        }
    }
    return best;
}

void splitThickLayer(int b) {
    const int n = sizeCount();
    const int top = BlayerTop[b];
    // The split adds a layer; a stack already holding F 134 layers has no
    // room, and only the two split rules are known.
    if (top >= F134 - 1 || (F434 != 1 && F434 != 2)) return;
    const double grain = nominalActiveLayerThickness();
    if (grain <= 0.0) return;

    int L = top;
    while (L >= 0 && thickness(L, b) <= 3.0 * grain) --L;
    if (L < 0) return;

    for (int k = top; k >= L + 1; --k) {
        for (int s = 0; s <= n; ++s) fraction(k + 1, s, b) = fraction(k, s, b);
        solidFraction(k + 1, b) = solidFraction(k, b);
    }
    for (int s = 0; s <= n; ++s) fraction(L + 1, s, b) = fraction(L, s, b);
    solidFraction(L + 1, b) = solidFraction(L, b);
    BlayerTop[b] = top + 1;

    const double whole = thickness(L, b);
    if (F434 == 1) {
        thickness(L + 1, b) = grain;
        thickness(L, b) = whole - grain;
    } else {
        thickness(L + 1, b) = whole / 2.0;
        thickness(L, b) = whole / 2.0;
    }
}

namespace {

void volumesToDepth(int b, double* v, double x, bool solid) {
    const int n = sizeCount();
    for (int s = 1; s <= n; ++s) v[s] = 0.0;
    if (x > 0.0) return;
    double sum = 0.0;
    for (int L = BlayerTop[b]; L >= 0; --L) {
        const double t = thickness(L, b);
        const double sf = solid ? solidFraction(L, b) : 1.0;
        for (int s = 1; s <= n; ++s) v[s] += t * fraction(L, s, b) * sf;
        sum += t;
        if (sum > -x) {
            for (int s = 1; s <= n; ++s) v[s] -= (sum + x) * fraction(L, s, b) * sf;
            break;
        }
    }
    if (F445 < 0.999999)
        for (int s = 1; s <= n; ++s) v[s] *= F445;
}

}  // namespace

void sizeVolumesToDepth(int b, double* v, double x) { volumesToDepth(b, v, x, false); }
void sizeVolumesToDepthSolid(int b, double* v, double x) { volumesToDepth(b, v, x, true); }

std::string bedLayerInvariantViolation(int b) {
    const int n = sizeCount();
    const int top = BlayerTop[b];
    char text[200];
    if (top < 0 || top > F134 - 1) {
        std::snprintf(text, sizeof text, "top layer %d outside 0..%d", top, F134 - 1);
        return text;
    }
    for (int L = 0; L <= top; ++L) {
        const double t = thickness(L, b);
        if (t < 0.0 || (t < EmptyLayer && (L > 0 || top > 0))) {
            std::snprintf(text, sizeof text, "layer %d of %d is %g m thick", L, top, t);
            return text;
        }
        double sum = 0.0;
        for (int s = 1; s <= n; ++s) {
            const double f = fraction(L, s, b);
            if (f < -1e-12 || f > 1.0 + 1e-12) {
                std::snprintf(text, sizeof text, "layer %d has fraction %g of size %d", L, f, s);
                return text;
            }
            sum += f;
        }
        if (t > 1e-5 && std::fabs(sum - 1.0) > 1e-6) {
            std::snprintf(text, sizeof text, "fractions of layer %d add up to %.9g", L, sum);
            return text;
        }
        if (Bsolidfraction && (solidFraction(L, b) < 0.0 || solidFraction(L, b) > 1.0)) {
            std::snprintf(text, sizeof text, "layer %d has solid fraction %g", L, solidFraction(L, b));
            return text;
        }
    }
    for (int L = top + 1; L <= F134; ++L) {
        if (thickness(L, b) != 0.0) {
            std::snprintf(text, sizeof text, "slot %d above the top %d holds %g m", L, top, thickness(L, b));
            return text;
        }
    }
    return {};
}
