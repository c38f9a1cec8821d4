// The dune statistics ("dune", "dunedetail"): writeDuneStatistics marks
// crests and troughs on every longitudinal grid line of block 1, measures
// each dune between two crests and writes "dune" and "dunedetail"; it also
// sets the bed-form height under well-formed dunes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/output/dune_marks.h"
#include "engine/output/output.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"

namespace {

using namespace dune_marks;

// Ckdist is half a cell's height, so this is the level of the cell's underside, the bed level when
// c is the lowest cell. The index is not checked: callers must pass a real cell.
double bedUnder(int c) { return Cz[c] - Ckdist[c]; }

// The horizontal speed of a cell.
double speedOf(int c) { return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]); }

// Totals over the columns of one dune, started anew at each crest. The sums are later divided by
// `columns`; the 1e30 values let the first column set both minima.
struct DuneMeasure {
    double depthSum = 0.0, velocitySum = 0.0, shearSum = 0.0, d50Sum = 0.0, d90Sum = 0.0;
    double lowestBed = 1e30, troughX = 0.0, troughY = 0.0;
    double thinnest = 1e30;
    int columns = 0;
};

}  // namespace

// Works in two passes, because measuring a dune looks ahead for the next crest and so needs the
// marks downstream of it to be set already.
int writeDuneStatistics() {
    if (NoBlocks < 1 || !zval || NoCells <= 0) return OutputWritten;
    // Called with the result files, possibly after a long run: a stretch that
    // does not fit leaves the other files to be written.
    if (!stretchInsideBlock1()) {
        zlog("Error for F 370 in control\n"
             "The dune search (F 370 values 2, 3 and 5) reaches beyond the columns of block 1\n");
        return OutputFailed;
    }
    const GridBlock& block = Blocks[1];
    const int n = F370_5;

    // Marks go to DuneMarks, which the plan views draw.
    std::vector<int> localMarks;
    // The fallback is a flat array with G1_2 + 2 entries per i. It is captured by reference, so it
    // may be sized after this definition but must be before the first call.
    auto mark = [&](int i, int j) -> int& {
        if (DuneMarks) return DuneMarks[i][j];
        return localMarks[static_cast<size_t>(i) * (G1_2 + 2) + j];
    };
    if (!DuneMarks) localMarks.assign(static_cast<size_t>(G1 + 2) * (G1_2 + 2), 0);
    // DuneMarks outlives this call, so marks of an earlier search have to go; the walk below would
    // take them for crests.
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) mark(i, j) = 0;
    if (BbedformHeight)
        for (int b = 1; b <= NoBedCells; ++b) BbedformHeight[b] = 0.0;

    {
        // The inner scope ends this writer before "dune" is opened again further down to append
        // the result line.
        CheckedAppend start("dune", "w");
        std::fprintf(start.getOrDiscard(), "Number of dunes, time, waterdepth, duneheight, dunelength, velocity\n");
    }
    CheckedAppend detailFile("dunedetail", "w");
    std::FILE* detail = detailFile.getOrDiscard();
    std::fprintf(detail,
                 "Waterdepth,  duneheight, dunelength, velocity, Froude number, bed shear, sediment thickness, d50, "
                 "d90, x-coordinate, y-coordinate\n");

    for (int j = block.jfirst; j <= block.jlast; ++j)
        for (int i = F370_2; i <= F370_3; ++i) {
            if (lowestCell(i, j) == 0) continue;
            // The strict downstream test gives a flat-topped dune one crest, at its downstream
            // edge: for levels 1, 2, 2, 1 and n = 1 only the second 2 is marked. Columns without
            // cells yield NaN and do not count.
            mark(i, j) = markByWindow(i, n, true, [j](int k) {
                const int c = lowestCell(k, j);
                return c > 0 ? bedUnder(c) : std::nan("");
            });
        }

    int count = 0;
    double depthSum = 0.0, heightSum = 0.0, lengthSum = 0.0, velocitySum = 0.0;
    for (int j = block.jfirst; j <= block.jlast; ++j)
        for (int i = F370_2; i <= F370_3; ++i) {
            if (mark(i, j) != Crest) continue;
            DuneMeasure m;
            int next = 0;
            // The walk stops one column short of the next crest, which belongs to the following
            // dune, so neighbouring dunes share no column.
            for (int p = i; p < F370_3; ++p) {
                const int e = lowestCell(p, j);
                if (e == 0) break;  // a column without cells drops the dune
                const int b = pointbed ? pointbed[p][j] : 0;
                if (bedUnder(e) < m.lowestBed) {
                    m.lowestBed = bedUnder(e);
                    m.troughX = Cx[e];
                    m.troughY = Cy[e];
                }
                // Half heights serve as weights, since the factor 2 cancels in the mean. Half
                // heights 0.1 and 0.2 with speeds 0.5 and 0.8 give 0.21 / 0.3 = 0.7, and a depth
                // of 0.6.
                double half = 0.0, flow = 0.0;
                for (int c = e, cells = 0; c > 0 && cells < NoCells; c = Ccellt[c], ++cells) {
                    half += Ckdist[c];
                    flow += Ckdist[c] * speedOf(c);
                }
                m.depthSum += 2.0 * half;
                m.velocitySum += half > 0.0 ? flow / half : 0.0;
                m.shearSum += 300.0 * Ckinen[e];
                // A column without a bed entry keeps thickness 0, which pulls the dune's thinnest
                // layer down to 0.
                double thickness = 0.0;
                if (b > 0) {
                    if (Bd50) m.d50Sum += Bd50[b];
                    if (Bd90) m.d90Sum += Bd90[b];
                    if (BSedDistrib) thickness = BSedDistrib[0][0][b] + BSedDistrib[1][0][b];
                }
                m.thinnest = std::min(m.thinnest, thickness);
                ++m.columns;
                if (mark(p + 1, j) == Crest) {
                    next = p + 1;
                    break;
                }
            }
            // No second crest was reached, so the length is undefined and the partial sums are
            // dropped.
            if (next == 0) continue;
            const int e1 = lowestCell(i, j), e2 = lowestCell(next, j);
            const double columns = m.columns;
            const double depth = m.depthSum / columns + 1e-20;
            // Mean crest level above the lowest bed: crests at 0.30 and 0.26 over a trough at 0.18
            // give 0.10.
            const double height = 0.5 * (bedUnder(e1) + bedUnder(e2)) - m.lowestBed;
            const double length = std::hypot(Cx[e2] - Cx[e1], Cy[e2] - Cy[e1]);
            const double velocity = m.velocitySum / columns;
            const double froude = velocity / std::sqrt(9.81 * depth);
            std::fprintf(detail, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf\n", depth, height, length, velocity,
                         froude, m.shearSum / columns, m.thinnest, m.d50Sum / columns, m.d90Sum / columns, m.troughX,
                         m.troughY);
            // Columns keep the height 0 set at the start unless the sediment is thicker than the
            // dune is high throughout its length.
            if (BbedformHeight && m.thinnest > height && m.thinnest > 0.9 * F535)
                for (int p = i; p < next; ++p) {
                    const int b = pointbed ? pointbed[p][j] : 0;
                    if (b > 0) BbedformHeight[b] = height;
                }
            ++count;
            depthSum += depth;
            heightSum += height;
            lengthSum += length;
            velocitySum += velocity;
        }
    detailFile.finish();

    CheckedAppend duneFile("dune");
    std::FILE* dune = duneFile.getOrDiscard();
    // Without dunes the sums are 0 and the means print as 0 instead of NaN; for one or more, the
    // addition vanishes in rounding.
    const double divisor = count + 1e-20;
    std::fprintf(dune, "%d %lf %lf %lf %lf %lf\n", count, stimet(), depthSum / divisor, heightSum / divisor,
                 lengthSum / divisor, velocitySum / divisor);
    duneFile.finish();
    return OutputWritten;
}
