// The grain-fraction update of a sediment step: the two-layer model, the
// extra-connection form and the multi-layer model with its parallel loop.
#include "engine/sediment/grain_fractions.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/sediment/bed_layers.h"
#include "engine/setup/region_errors.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grain_fractions.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"

namespace {

int sizeCount() { return F79_2; }

double& thickness(int L, int b) { return BSedDistrib[L][0][b]; }
double& fraction(int L, int s, int b) { return BSedDistrib[L][s][b]; }

double fallVelocity(int s) { return S_4[s]; }

bool debugging() { return F1 == 'D'; }

// Concentration of size s in cell k; k = 0 (no neighbour) reads row entry 0.
double conc(int s, int k) { return Cconc[s][k]; }

// Inflow from the neighbours plus the bed source minus the outflow of cell c
// in the concentration equation of size s (litres per second).
double neighbourBalance(int s, int c, int b, bool oneSize) {
    const double top = oneSize ? Cat[c] : CatOfSize[s][c];
    return Can[c] * conc(s, Ccelln[c]) + Cas[c] * conc(s, Ccells[c]) + Caw[c] * conc(s, Ccellw[c]) +
           Cae[c] * conc(s, Ccelle[c]) + top * conc(s, Ccellt[c]) + Bsource[s][b] - conc(s, c) * Bap[s][b];
}

double listSum(int s, int c, const int* count, int* const* cells, double* const* coefs) {
    if (!count || !cells || !coefs || !cells[c] || !coefs[c]) return 0.0;
    double sum = 0.0;
    for (int k = 0; k < count[c]; ++k) sum += coefs[c][k] * conc(s, cells[c][k]);
    return sum;
}

// The inflow over the extra connections of F 137.
double extraConnections(int s, int c) {
    return listSum(s, c, CmultiCountE, CmultiCellE, CmultiAnbE) + listSum(s, c, CmultiCountW, CmultiCellW, CmultiAnbW) +
           listSum(s, c, CmultiCountN, CmultiCellN, CmultiAnbN) + listSum(s, c, CmultiCountS, CmultiCellS, CmultiAnbS);
}

// The bed cell's own balance with the extra connections of F 137: what the
// neighbours bring (the listed ones too) plus the cell's sources other than
// the bed, less what leaves it; what is left went into the bed. The bed model
// of F 37 1 keeps those sources in Bsource. The settling model (F 37 2) solves the
// cell with the time term and inflows plus the pick-up, and keeps the pick-up
// alone in Bsource: counted as a source of the water column, the pick-up
// would be laid down again (37 kg in the clear-water flume's first 10 s).
double ownBalance(int s, int c, int b, bool oneSize) {
    double balance = neighbourBalance(s, c, b, oneSize) + extraConnections(s, c);
    if (FlagTSC == 2) {
        const double* source = oneSize ? Csource : (Csourcem ? Csourcem[s] : nullptr);
        if (source) balance += source[c] - 2.0 * Bsource[s][b];
    }
    return balance;
}

// Balance (litres per second) to bed thickness over the time step.
double balanceToThickness(double balance, int b) { return balance * 0.001 * (1.0 / F26) * F17 / (Barea[b] + 1e-20); }

void addBedChange(int s, int b, double dz) { SizeBedChange[s] += Barea[b] * dz * 1000.0 * F26; }

// One size: only the thicknesses of the two layers change. Every change is
// applied, however small: the step books it as bed change, and a change the
// layers skipped (a dead band of 1e-9 m once did) would leave the layers'
// mass off the booked balance (the erosion flume with F 71 3 lost 1.9e-6 kg
// of deposits below it in ten steps). Erosion beyond the whole stack ends at
// the fixed bed; what could not be taken is counted as erosion below it.
void oneSizeLayers(int b, double dz, double grain) {
    double& hA = thickness(1, b);
    double& hI = thickness(0, b);
    if (dz < 0.0) {
        if (hI > -dz) {
            hI += dz;
        } else {
            const double left = hA + hI + dz;
            if (left < 0.0) ErosionBelowFixedBed += left * Barea[b] * 1000.0 * F11 * F26;
            hA = std::max(left, 0.0);
            hI = 0.0;
        }
    } else if (dz > 0.0) {
        // An inactive layer of a rounding's thickness counts as empty, but
        // is kept.
        if (hI > 1e-15) {
            hI += dz;
        } else {
            const double t = hA + dz;
            if (t < grain) {
                hA = t;
            } else {
                hI += t - grain;
                hA = grain;
            }
        }
    }
}

enum class TwoLayerForm { Neighbours, Settling };

// Several sizes: the active layer takes the per-size changes dz; what it
// gains beyond its nominal thickness goes to the inactive layer, what it
// loses is replaced from there. Every change is applied, however small, and
// so is a trade of sizes that leaves the thickness as it was: the step books
// each size's change, and the layers must hold it.
void severalSizesLayers(int b, int c, const std::array<double, SizeSlots>& dz, double grain, TwoLayerForm form) {
    const int n = sizeCount();
    const double oldHA = thickness(1, b);
    double hA = oldHA;
    double hI = thickness(0, b);
    std::array<double, SizeSlots> pA{}, pI{}, midA{};
    double sum = 0.0;
    for (int s = 1; s <= n; ++s) {
        pA[s] = fraction(1, s, b);
        pI[s] = fraction(0, s, b);
        midA[s] = std::max(pA[s] * hA + dz[s], 0.0);
        sum += midA[s];
    }
    const double bedmove = sum - hA;
    ErosionBelowFixedBed += (Bedmove[b] - bedmove) * Barea[b] * 1000.0 * F11 * F26;

    double SumG = 1.0;
    double thick2 = 0.0;
    auto sumOf = [n](const std::array<double, SizeSlots>& p) {
        double t = 0.0;
        for (int s = 1; s <= n; ++s) t += p[s];
        return t;
    };

    if (bedmove < 0.0) {
        if (hI > -bedmove) {
            for (int s = 1; s <= n; ++s) pA[s] = (pI[s] * (-bedmove) + midA[s]) / (hA + 1e-30);
            SumG = sumOf(pA);
            hI += bedmove;
            thick2 = -bedmove;
        } else if (hI <= 0.0) {
            hI = 0.0;
            hA = std::max(hA + bedmove, 0.0);
            if (form == TwoLayerForm::Neighbours) {
                double total = sum;
                for (int s = 1; s <= n; ++s) pA[s] = midA[s];
                if (total < 1e-50) {
                    pA[1] += 1e-50;
                    total += 1e-50;
                }
                for (int s = 1; s <= n; ++s) pA[s] /= total;
            } else {
                for (int s = 1; s <= n; ++s) pA[s] = midA[s] / (sum + 1e-20);
            }
            SumG = 1.0;
        } else {
            hA = hA + hI + bedmove;
            double total = 0.0;
            for (int s = 1; s <= n; ++s) {
                pA[s] = hI * pI[s] + midA[s];
                total += pA[s];
            }
            for (int s = 1; s <= n; ++s) pA[s] /= total + 1e-20;
            hI = 0.0;
            SumG = 1.0;
        }
    } else if (bedmove > 0.0) {
        if (hI > 1e-15) {
            double stirred = 0.0;
            for (int s = 1; s <= n; ++s) stirred = std::min(stirred, dz[s] / (pA[s] + 1e-20));
            if (form == TwoLayerForm::Settling || bedmove - stirred > grain) {
                for (int s = 1; s <= n; ++s) pA[s] = midA[s] / sum;
                for (int s = 1; s <= n; ++s) pI[s] = (pA[s] * bedmove + pI[s] * hI) / (hI + bedmove);
                SumG = sumOf(pI);
            } else {
                for (int s = 1; s <= n; ++s) {
                    pI[s] = (pA[s] * bedmove + pI[s] * hI) / (hI + bedmove);
                    pA[s] = (pA[s] * (grain - bedmove) + dz[s]) / (hA + 1e-15);
                }
                SumG = sumOf(pA);
            }
            hI += bedmove;
        } else if (hA + bedmove < grain) {
            for (int s = 1; s <= n; ++s) pA[s] = midA[s] / sum;
            hA += bedmove;
            SumG = form == TwoLayerForm::Settling ? sumOf(pA) : 1.0;
        } else {
            // An inactive layer of a rounding's thickness is kept under the
            // part of the deposit beyond the nominal thickness.
            const double below = hA + bedmove - grain;
            for (int s = 1; s <= n; ++s) {
                pA[s] = midA[s] / sum;
                pI[s] = hI > 0.0 ? (pA[s] * below + pI[s] * hI) / (below + hI) : pA[s];
            }
            hI += below;
            hA = grain;
            SumG = form == TwoLayerForm::Settling ? sumOf(pA) : 1.0;
        }
    } else if (sum > 0.0 && std::any_of(dz.begin() + 1, dz.begin() + n + 1, [](double d) { return d != 0.0; })) {
        // The sizes traded places and the thickness stayed.
        for (int s = 1; s <= n; ++s) pA[s] = midA[s] / sum;
        SumG = sumOf(pA);
    }

    thickness(1, b) = hA;
    thickness(0, b) = hI;
    for (int s = 1; s <= n; ++s) {
        fraction(1, s, b) = std::fabs(pA[s]) < 1e-15 ? 0.0 : pA[s];
        fraction(0, s, b) = std::fabs(pI[s]) < 1e-15 ? 0.0 : pI[s];
    }

    if (oldHA + bedmove < 0.0) warnErosionBelowFixedBed(oldHA + bedmove, b, bedmove);
    if ((SumG < 0.99 || SumG > 1.01) && std::fabs(Bedmove[b]) > 1e-8) warnSumG(SumG, b, bedmove);
    for (int s = 1; s <= n; ++s)
        if (fraction(1, s, b) > 1.0 || fraction(1, s, b) < 0.0)
            warnTscFractions(Iter.load(), b, c, s, bedmove, thick2, SumG, midA.data());
}

void twoLayerFractions(double grain, TwoLayerForm form) {
    const int n = sizeCount();
    std::array<double, SizeSlots> dz{};
    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        Bedmove[b] = 0.0;
        const int c = Bcell[b];
        // A column without plan area (a soil block's) has no bed to change;
        // the thickness per area would not be a number.
        if (c <= 0 || !(Barea[b] > 0.0)) continue;
        const double faceArea = FvecZ[Csurfb[c]];
        if (n == 1) {
            double change;
            if (form == TwoLayerForm::Neighbours)
                change = neighbourBalance(1, c, b, true) * 0.001 * (1.0 / F26) * F17 / (Barea[b] + 1e-20);
            else
                change = (conc(1, c) * faceArea * fallVelocity(1) - Bsource[1][b] * 0.001) * F17 * (1.0 / F26) / Barea[b];
            Bedmove[b] = change;
            addBedChange(1, b, change);
            oneSizeLayers(b, change, grain);
            continue;
        }
        for (int s = 1; s <= n; ++s) {
            const double balance = form == TwoLayerForm::Neighbours
                                       ? neighbourBalance(s, c, b, false)
                                       : conc(s, c) * faceArea * fallVelocity(s) * 1000.0 - Bsource[s][b];
            dz[s] = balanceToThickness(balance, b);
            Bedmove[b] += dz[s];
            addBedChange(s, b, dz[s]);
        }
        severalSizesLayers(b, c, dz, grain, form);
    }
}

// Checks of TSC1 on the worked layer L: a negative thickness ends the run,
// fractions outside 0..1 are reported.
void tsc1Checks(int b, int c, int L, double bedmove, double thick2, double SumG, const std::array<double, SizeSlots>& midA) {
    const int n = sizeCount();
    if (thickness(L, b) < 0.0) {
        zlog("Error, negative bed layer at i,j=%d %d\n", Bkooi[b], Bkooj[b]);
        fatalExit(-44);
    }
    const double hI = L > 0 ? thickness(L - 1, b) : 0.0;
    for (int s = 1; s <= n; ++s) {
        const double p = fraction(L, s, b);
        if (p <= 1.0 && p >= 0.0) continue;
        const double pI = L > 0 ? fraction(L - 1, s, b) : 0.0;
        zlog("Error in TSC1: Iter=%d, b=%d, c=%d, l=%d, i=%d, j=%d\n", Iter.load(), b, c, s, Bkooi[b], Bkooj[b]);
        zlog("BSedDistrib[%d,%d] = %lf %lf %lf %lf\n", s, b, p, thickness(L, b), pI, hI);
        zlog("dummy = %lg, thick2=%lg, SumG=%lg, midA[%d]=%lg\n", bedmove, thick2, SumG, s, midA[s]);
    }
}

// The same cell work without the Bvollefttot total, which the callers add in
// bed-column order.
void morphology3Cell(int b, double grain) {
    const int n = sizeCount();
    for (int s = 1; s <= n; ++s) Bvolleft[s][b] = 0.0;
    if (Bcell[b] <= 0) return;

    auto stackThickness = [b] {
        double total = 0.0;
        for (int L = 0; L <= BlayerTop[b]; ++L) total += thickness(L, b);
        return total;
    };

    const double movement = Bedmove[b];
    Bedmove[b] = -stackThickness();
    ChangeLayers(b, movement);

    if (F264 == -2) {
        for (int L = 0; L <= BlayerTop[b]; ++L) Bsolidfraction[L][b] = F26;
    } else if (F264 == -1) {
        for (int L = BlayerTop[b]; L >= 0; --L) {
            double mean = 0.0;
            for (int s = 1; s <= n; ++s) mean += fraction(L, s, b) * std::log2(S_3[s]);
            double variance = 0.0;
            for (int s = 1; s <= n; ++s) {
                const double d = std::log2(S_3[s]) - mean;
                variance += fraction(L, s, b) * d * d;
            }
            double sf = 1.0 - (0.36 - 0.06 * variance);
            sf = std::isnan(sf) ? 0.05 : std::clamp(sf, 0.05, 0.99);
            thickness(L, b) *= Bsolidfraction[L][b] / sf;
            Bsolidfraction[L][b] = sf;
        }
    } else if (F264 > 0) {
        // The top layer is held at the nominal active-layer thickness; a
        // single layer has no partner to trade with and stays as it is.
        const int top = BlayerTop[b];
        if (top >= 1 && stackThickness() > grain) {
            const double y = thickness(top, b) - grain;
            if (y > 0.0) {
                mixFractions(y, top, top - 1, b);
            } else if (y < 0.0) {
                // The layer below gives at most what it holds.
                const double draw = std::min(-y, thickness(top - 1, b));
                if (draw > 0.0) mixFractions(draw, top - 1, top, b);
                if (thickness(top - 1, b) < 1e-10) removeEmptyLayers(b);
            }
        }
    }

    if (debugging()) {
        for (int L = BlayerTop[b]; L >= 0; --L) {
            double sum = 0.0;
            for (int s = 1; s <= n; ++s) sum += fraction(L, s, b);
            const double t = thickness(L, b);
            if (((sum > 1.01 || sum < 0.99) && t > 1e-5) || t < -1e-10) {
                zlog("Error after function morphology3_fractions sum of grain sizes active layer = %lf for bedcell %d\n",
                     sum, b);
                for (int s = 1; s <= n; ++s) zlog("size=%d, fraction=%lg\n", s, fraction(L, s, b));
                zlog("Thickness of layer %d: %lg meters\n", L, t);
            }
        }
    }

    Bedmove[b] += stackThickness();
}

void addVolleftTotals(int b) {
    for (int s = 1; s <= sizeCount(); ++s) Bvollefttot[s] += Bvolleft[s][b] * Barea[b] * 1000.0 * F11;
}

}  // namespace

void computeBedmove(int b) {
    const int n = sizeCount();
    Bedmove[b] = 0.0;
    const int c = Bcell[b];
    if (c <= 0) {
        for (int s = 1; s <= n; ++s) Bbedchange[s][b] = 0.0;
        return;
    }
    const int top = BlayerTop[b];
    const int f = Csurfb[c];
    const double sf = Bsolidfraction[top][b];
    for (int s = 1; s <= n; ++s) {
        double change = (Cconc[s][c] * FvecZ[f] * fallVelocity(s) - Bupflux[s][b] * 0.001) * F17 / (Barea[b] * sf);
        if (std::fabs(change) < 1e-15) change = 0.0;
        Bbedchange[s][b] = change;
        if (std::fabs(change) > F501 && debugging()) {
            zlog("Warning in computeBedmove, b=%d, l=%d, Conc=%lf, Barea=%lf, Faz=%lf, Bupflux=%lf, Bbedchange = %lf, "
                 "Bsolidfraction = %lf ",
                 b, s, Cconc[s][c], Barea[b], FvecZ[f], Bupflux[s][b], change, sf);
            if (Bkooi[b] > 0) zlog("i = %d, j = %d\n", Bkooi[b], Bkooj[b]);
            zlog("Csourcem = %lf, Cconc_old = %lf", Csourcem ? Csourcem[s][c] : 0.0, Cconc_old ? Cconc_old[s][c] : 0.0);
            zlog("\n");
        }
        Bedmove[b] += change;
        BedChangeMassIter += change * Barea[b] * 1000.0 * F11 * sf;
    }
}

void morphology1_fractions(double maxgrain) { twoLayerFractions(maxgrain, TwoLayerForm::Neighbours); }

void morphology2_fractions(double maxgrain) { twoLayerFractions(maxgrain, TwoLayerForm::Settling); }

void TSC1(double maxgrain) {
    const int n = sizeCount();
    std::array<double, SizeSlots> dz{}, midA{};
    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        Bedmove[b] = 0.0;
        const int c = Bcell[b];
        if (c <= 0 || !(Barea[b] > 0.0)) continue;
        for (int s = 1; s <= n; ++s) {
            dz[s] = balanceToThickness(ownBalance(s, c, b, n == 1), b);
            Bedmove[b] += dz[s];
            addBedChange(s, b, dz[s]);
        }
        // The booked change reaches the layers too, or the stacks would keep
        // the start bed under a grid that moved.
        if (n == 1) {
            oneSizeLayers(b, dz[1], maxgrain);
            continue;
        }

        const int L = F134 == 2 ? 1 : BlayerTop[b];
        const double hL = thickness(L, b);
        double sum = 0.0;
        for (int s = 1; s <= n; ++s) {
            midA[s] = std::max(fraction(L, s, b) * hL + dz[s], 0.0);
            sum += midA[s];
        }
        const double bedmove = sum - hL;
        double thick2 = 0.0;
        double SumG = 1.0;

        if (F134 == 2) {
            double& hA = thickness(1, b);
            double& hI = thickness(0, b);
            if (bedmove < -1e-9) {
                thick2 = std::min(hI, -bedmove);
                hA += std::min(hI + bedmove, 0.0);
                hI = std::max(hI + bedmove, 0.0);
                SumG = 0.0;
                for (int s = 1; s <= n; ++s) {
                    fraction(1, s, b) = std::min(1.0, (fraction(0, s, b) * thick2 + midA[s]) / (hA + 1e-30));
                    SumG += fraction(1, s, b);
                }
            } else if (bedmove > 1e-9) {
                double excess = bedmove;
                if (hA < maxgrain) {
                    const double filled = std::min(maxgrain, hA + bedmove);
                    excess = hA - filled + bedmove;
                    hA = filled;
                }
                for (int s = 1; s <= n; ++s) fraction(1, s, b) = midA[s] / (sum + 1e-30);
                if (excess > 1e-9) {
                    double total = 0.0;
                    for (int s = 1; s <= n; ++s) {
                        fraction(0, s, b) = (fraction(1, s, b) * excess + fraction(0, s, b) * hI) / (hI + excess);
                        total += fraction(0, s, b);
                    }
                    for (int s = 1; s <= n; ++s) fraction(0, s, b) /= total;
                    SumG = 1.0 / total;
                    hI += excess;
                } else {
                    SumG = 0.0;
                }
            }
        } else if (Bbedchange && Bvolleft) {
            // A multi-layer stack takes the per-size changes as the multi-layer
            // model does, so that its invariants hold afterwards.
            double movement = 0.0;
            for (int s = 1; s <= n; ++s) {
                Bbedchange[s][b] = dz[s];
                Bvolleft[s][b] = 0.0;
                movement += dz[s];
            }
            ChangeLayers(b, movement);
            addVolleftTotals(b);
        }
        tsc1Checks(b, c, F134 == 2 ? 1 : BlayerTop[b], bedmove, thick2, SumG, midA);
    }
}

void morphology3_fractions(int b, double maxgrain) {
    morphology3Cell(b, maxgrain);
    addVolleftTotals(b);
}

void Morphology_fractions(double maxgrain) {
    if (F206 > 0) {
        Morphology_fractionsOmp1(maxgrain);
        return;
    }
    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        setStatusTextF(" Morphology_fractions cell b=%d         ", b);
        morphology3_fractions(b, maxgrain);
    }
}

void Morphology_fractionsOmp1(double maxgrain) {
    const int first = FirstBedCell;
    const int count = LastBedCell - FirstBedCell + 1;
    if (count <= 0) return;
    const int threads = std::max(F206, 1);
#pragma omp parallel num_threads(threads)
    {
        // Blocks are cut by the number of threads the runtime actually gave,
        // so that no bed column is left out when it gave fewer.
        const int team = omp_get_num_threads();
        const int t = omp_get_thread_num();
        const int base = count / team;
        const int extra = count % team;
        const int start = first + t * base + std::min(t, extra);
        const int size = base + (t < extra ? 1 : 0);
        for (int b = start; b < start + size; ++b) morphology3Cell(b, maxgrain);
    }
    // A bad layer stack a column met in the region ends the run here.
    raiseFatalKeptInRegion();
    // The totals are added after the region in bed-column order: none is lost
    // and the sum equals that of the serial loop.
    for (int b = first; b <= LastBedCell; ++b) addVolleftTotals(b);
}

double mixFractions(double x, int from, int to, int b) {
    const int n = sizeCount();
    const double tTo = thickness(to, b);
    const double sfFrom = Bsolidfraction[from][b];
    const double sfTo = Bsolidfraction[to][b];
    const double newSf = (x * sfFrom + tTo * sfTo) / (x + tTo);
    for (int s = 1; s <= n; ++s)
        fraction(to, s, b) =
            (fraction(to, s, b) * tTo * sfTo + fraction(from, s, b) * x * sfFrom) / (newSf * (x + tTo) + 1e-20);
    Bsolidfraction[to][b] = newSf;
    thickness(from, b) -= x;
    thickness(to, b) = tTo + x;
    return tTo + x;
}

void warnErosionBelowFixedBed(double value, int b, double bedmove) {
    zlog("Warning, erosion %lf below fixed bed at i,j=%d %d\n", value, Bkooi[b], Bkooj[b]);
    zlog("Bedmove = %lf, bedmove = %lf, InactiveThickness = %lf\n", Bedmove[b], bedmove, thickness(0, b));
}

void warnSumG(double SumG, int b, double bedmove) {
    zlog("Warning, SumG = %lf at i,j=%d %d\n", SumG, Bkooi[b], Bkooj[b]);
    zlog("Bedmove = %lf, bedmove = %lf, InactiveThickness = %lf\n", Bedmove[b], bedmove, thickness(0, b));
}

void warnTscFractions(int iteration, int b, int c, int s, double bedmove, double thick2, double SumG,
                      const double* midA) {
    zlog("TSC error, fractions: Iter=%d, b=%d, c=%d, l=%d, i=%d, j=%d\n", iteration, b, c, s, Bkooi[b], Bkooj[b]);
    zlog("BSedDistrib[l=%d,b=%d] = %lf %lf %lf %lf\n", s, b, fraction(1, s, b), thickness(1, b), fraction(0, s, b),
         thickness(0, b));
    zlog("bedmove = %lg, thick2=%lg, SumG=%lg, midA[%d]=%lg\n", bedmove, thick2, SumG, s, midA[s]);
}
