// The sediment balance of grain size 1 along the middle j line of block 1:
// for each column the flux defect through its west and east faces, the change
// of the suspended load in the step and the mass the bed took up, in kg.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/solver/concentration.h"
#include "engine/output/sediment_output.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"

namespace {

// Walks the columns of one grid line, climbs each from its bottom cell and weighs what grain size
// 1 brings in through the faces against storage in the water and gain in the bed. writeProfiles
// does this in one pass over the shared solver arrays. The small readers before it give zero for a
// null array or an index outside its range, so a neighbour link of 0 adds nothing. Terms are
// scaled to kilograms before they are combined, and with F277 at 2 the defect also goes back into
// the shared state.
double positive(double x) { return x > 0.0 ? x : 0.0; }

bool cellExists(int c) { return c >= 1 && c <= NoCells; }
bool bedExists(int b) { return b >= 1 && b <= NoBedCells; }

double conc(int c) { return Cconc && Cconc[1] && cellExists(c) ? Cconc[1][c] : 0.0; }
double cellOf(const double* a, int c) { return a && cellExists(c) ? a[c] : 0.0; }
double faceFlux(int f) { return Fflux && f >= 1 && f <= NoSurfaces ? Fflux[f] : 0.0; }
double bedOf(const double* a, int b) { return a && bedExists(b) ? a[b] : 0.0; }
double sizeOneBed(double** a, int b) { return a && a[1] && bedExists(b) ? a[1][b] : 0.0; }
double sizeOneCell(double** a, int c) { return a && a[1] && cellExists(c) ? a[1][c] : 0.0; }

// Bed layers of column b above the non-erodible level.
double layerThickness(int b) {
    if (!BSedDistrib || !BlayerTop || !bedExists(b)) return 0.0;
    double sum = 0.0;
    // Layers exist for indexes 0 to F134, so the cap keeps the loop inside the array; a negative
    // top leaves the sum at zero.
    const int top = std::min(BlayerTop[b], F134);
    for (int k = 0; k <= top; ++k) sum += BSedDistrib[k][0][b];
    return sum;
}

double planLevel(int i, int j) { return koominLevel ? koominLevel[3][i][j] : 0.0; }

}  // namespace

void writeProfiles() {
    // A "profiles" that cannot be written is reported and counted as lost
    // output: the run does not end as finished.
    CheckedFile file("profiles");
    std::FILE* f = file.get();
    if (!f) return;
    std::fprintf(f,
                 "X, LB, zval[1], wl, LB+BSed[0], sdef [kg], sdefc [kg], sdefv [kg], sdefb [kg], bech [m], "
                 "bmove [m], time = %lf sec\n\n",
                 stimet());

    const GridBlock& block = Blocks[1];
    const int j = (block.jfirst + block.jlast) / 2;
    // One density for every term, so that the kilograms of a line add up to
    // the totals under it.
    const double density = F11;
    const double P = density * F17;
    const double w1 = fallVelocity(1);

    double sumDef = 0.0, sumFlux = 0.0, sumTime = 0.0, sumBed = 0.0, sumH = 0.0;
    double downflux = 0.0, bupflux = 0.0;
    double maxH = 0.0, signedMaxH = 0.0;
    int maxI = 0;
    for (int i = block.ifirst; i <= block.ilast; ++i) {
        const int b = pointbed ? pointbed[i][j] : 0;
        const int c0 = static_cast<int>(zval[i][j][0]);
        const double X = (xval[i - 1][j] + xval[i][j]) / 2.0;
        // Levels stand on grid points and are averaged over the column's two ends, while the layer
        // thickness belongs to the cell between them. The result is zero when level plus layers
        // meets the stored bed level.
        const double h = (planLevel(i - 1, j) + planLevel(i, j)) / 2.0 + layerThickness(b) -
                         (zval[i - 1][j][1] + zval[i][j][1]) / 2.0;

        double Q = 0.0, T = 0.0;
        int steps = 0;
        // The climb ends at a link outside 1 to NoCells; the step count ends it too if the links
        // form a loop.
        for (int c = c0; cellExists(c) && steps < NoCells; c = Ccellt[c], ++steps) {
            const double Lw = faceFlux(Csurfw[c]), Le = faceFlux(Csurfe[c]);
            // Each face carries the concentration of the cell the flow comes from. With Lw = 3, Le
            // = 2, 0.1 in the west cell and 0.2 here, Q changes by 3 * 0.1 - 2 * 0.2 = -0.1, a net
            // loss.
            Q += positive(Lw) * conc(Ccellw[c]) + positive(-Le) * conc(Ccelle[c]) - positive(Le) * conc(c) -
                 positive(-Lw) * conc(c);
            if (Ccelle[c] == 0) Q -= positive(Lw) * conc(c);
            // F17 cancels against the one in P: volume 2, concentration 0.001, F17 = 10 and
            // density 2.65 give 0.2 here, and 0.2 * 26.5 = 5.3 kg. The test avoids a division by
            // zero.
            if (F17 > 0.0) T += cellOf(Cvol, c) * conc(c) * 1000.0 / F17;
            T -= sizeOneCell(Csourcem, c);
        }

        double sdefc = Q * P;
        // Added after the scaling by P, so the inflow must already be in kilograms.
        if (i == block.ifirst) sdefc += SizeInflow[1];
        if (i == block.ilast) sdefc -= SizeOutflow[1];
        const double sdefv = T * P;
        const double bech = sizeOneBed(Bbedchange, b);
        const double sdefb = bech * bedOf(Barea, b) * F26 * 1000.0 * density;
        // Zero when the net inflow is fully accounted for: 5 kg in, 2 kg more in suspension and 3
        // kg on the bed give 3 - 5 + 2 = 0.
        const double sdef = sdefb - sdefc + sdefv;
        std::fprintf(f, "%lf %lf %lf %lf %lf %lf %lf\n", X, sdef, sdefc, sdefv, sdefb, bech, bedOf(Bedmove, b));
        if (F277 == 2 && Bdefect && bedExists(b)) Bdefect[b] = sdef;

        sumDef += sdef;
        sumFlux += sdefc;
        sumTime += sdefv;
        sumBed += sdefb;
        sumH += std::fabs(h);
        downflux += conc(c0) * w1 * bedOf(Barea, b) * density * 1000.0 * F17;
        bupflux += sizeOneBed(Bupflux, b) * density * F17;
        // The strict comparison keeps the first of equal columns, and the sign is stored apart
        // because the size is compared without it.
        if (std::fabs(h) > maxH) {
            maxH = std::fabs(h);
            signedMaxH = h;
            maxI = i;
        }
    }
    const int columns = block.ilast - block.ifirst + 1;
    std::fprintf(f, "Deltasum = %lf, deltamax[%d] = %lf\n", columns > 0 ? sumH / columns : 0.0, maxI, signedMaxH);
    std::fprintf(f, "Total defect: %lf kg, Flux defect: %lf kg, Time change: %lf kg, Bed change: %lf kg\n", sumDef,
                 sumFlux, sumTime, sumBed);
    std::fprintf(f, "Bupflux = %lf kg, downflux = %lf kg, difference: %lf kg.\n", bupflux, downflux,
                 downflux - bupflux);
    file.finish();
}
