// The bookkeeping of a bed's mixture of grain sizes that the readers of the
// restart files need as well as the bed change: merging empty layers of a
// stack, the nominal active-layer thickness and the grain diameter at a
// fraction of a mixture. Only the engine state is used.
#include "engine/sediment/bed_mixture/bed_mixture.h"

#include <algorithm>

#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"

namespace {

using namespace bed_mixture_cells;

}  // namespace

double nominalActiveLayerThickness() {
    if (F106 > 0.0) return F106;
    double largest = 0.0;
    for (int s = 1; s <= sizeCount(); ++s) largest = std::max(largest, S_3[s]);
    return largest;
}

void mergeLayers(int b, int k) {
    const int n = sizeCount();
    const int upper = std::max(k, 1);
    const int top = BlayerTop[b];
    if (upper > top) return;
    const int lower = upper - 1;

    const double tl = thickness(lower, b), tu = thickness(upper, b);
    // The restart reader may merge before the solid fractions exist (they
    // are kept only by the models that use them): then by thickness alone.
    const bool hasSolid = Bsolidfraction != nullptr;
    const double sfl = hasSolid ? solidFraction(lower, b) : 1.0, sfu = hasSolid ? solidFraction(upper, b) : 1.0;
    // The fractions are mixed by solid volume, so that layers of different
    // solid fractions keep the grains of every size; with equal solid
    // fractions this is the mix by thickness.
    const double wl = tl * sfl, wu = tu * sfu;
    const bool bySolid = wl + wu > 0.0;
    for (int s = 1; s <= n; ++s) {
        if (bySolid)
            fraction(lower, s, b) = (fraction(lower, s, b) * wl + fraction(upper, s, b) * wu) / (wl + wu);
        else
            fraction(lower, s, b) = (fraction(lower, s, b) * tl + fraction(upper, s, b) * tu) / (tl + tu + 1e-80);
    }
    if (hasSolid) solidFraction(lower, b) = ((tl + 1e-100) * sfl + (tu + 1e-100) * sfu) / (tl + tu + 2e-100);
    thickness(lower, b) = tl + tu;

    for (int L = upper + 1; L <= top; ++L) {
        for (int s = 0; s <= n; ++s) fraction(L - 1, s, b) = fraction(L, s, b);
        if (hasSolid) solidFraction(L - 1, b) = solidFraction(L, b);
    }
    for (int s = 0; s <= n; ++s) fraction(top, s, b) = 0.0;
    BlayerTop[b] = top - 1;
}

int removeEmptyLayers(int b) {
    if (BlayerTop[b] == 0) return 0;
    int count = 0;
    int i = 1;
    for (int pass = 0; pass < 2 * F134 + 1 && i <= BlayerTop[b]; ++pass) {
        if (thickness(i, b) < EmptyLayer) {
            mergeLayers(b, i);
            ++count;
        } else {
            ++i;
        }
    }
    if (thickness(0, b) < EmptyLayer && BlayerTop[b] > 0) mergeLayers(b, 1);
    return count;
}

double grainDiameterAt(double threshold, const double* f, const double* D, int n) {
    if (n <= 1) return D[1];
    double sum = 0.0;
    int k = n;
    for (;;) {
        sum += 0.5 * f[k];
        if (sum > threshold || k == 1) break;
        sum += 0.5 * f[k];
        --k;
    }
    if (sum <= threshold) return D[1];
    if (k == n) return D[n];
    const double x = 2.0 * (sum - threshold) / (f[k + 1] + f[k] + 1e-30);
    return (1.0 - x) * D[k] + x * D[k + 1];
}
