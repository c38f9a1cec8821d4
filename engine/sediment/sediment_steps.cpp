// Small routines the sediment loop calls at fixed points of a step: the
// suspended volumes around the bed change, the ranges of a grid group, the bed
// rise near the ends of the reach, the cohesion of the bed layers and the
// depth and time scale of the flow in each column.
#include <algorithm>

#include "engine/setup/checked_int.h"
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/platform/c_file.h"
#include "engine/sediment/sediment.h"
#include "engine/sediment/sediment_loop_helpers.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_jobs.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"

using namespace sediment_loop;

// Holds the suspended mass of each size constant while the cell volumes change, and prepares
// ranges, bed rise, cohesion and flow scales for a sediment step. sumSuspendedMass stores
// concentration times volume in SuspMass; scaleConcGridMove2 forms the same sum on the changed
// volumes and scales the concentrations by the ratio, so it needs the stored sum first. Both sums
// start at 1e-30, so a size with no suspended sediment gets a ratio of 1 and not a division by
// zero. readCohesion fills the layers of Bcohesion, and updateBedCohesion then changes one layer
// per bed cell.
void sumSuspendedMass() {
    for (int s = 1; s <= sizes(); ++s) {
        double sum = 1e-30;
        for (int c = 1; c <= NoCells; ++c) sum += Cconc[s][c] * Cvol[c];
        SuspMass[s] = sum;
    }
}

// The group counts only when G 25 is set. With G 25 at 0 the ranges run from 1 over the whole
// grid, less a soil block in the last place.
void setSedimentRange(int group) {
    if (G25 == 0) {
        const bool soilLast = NoBlocks > 0 && Blocks[NoBlocks].soilBlock > 0;
        FirstCell = FirstSurface = FirstBedCell = 1;
        if (!soilLast) {
            LastCell = NoCells;
            LastSurface = NoSurfaces;
            LastBedCell = NoBedCells;
        } else if (NoBlocks > 1) {
            // The soil block is the last one, so the ranges end where the block before it ends.
            const GridBlock& last = Blocks[NoBlocks - 1];
            LastCell = last.cellend;
            LastSurface = last.lastsurface;
            LastBedCell = last.lastbedcell;
        }
        const int blocks = soilLast ? NoBlocks - 1 : NoBlocks;
        // Blocks with a column count of 0 are the active ones. A soil block in the last place is
        // outside this loop and keeps its flag.
        for (int b = 1; b <= blocks; ++b) Blocks[b].sedimentActive = Blocks[b].noColumns == 0 ? 1 : 0;
        return;
    }
    FirstCell = 0;
    selectSedimentBlocks([&](int b) { return b <= G25 && G25_3[b] == group; });
}

void outletBedLevel() {
    const GridBlock& block = Blocks[1];
    if (F463 == 0) F463 = block.ilast / 6;
    double** start = koominLevel[0];
    auto meanRise = [&](int i1, int i2) {
        double sum = 0.0;
        int count = 0;
        for (int i = i1; i <= i2; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast - 1; ++j) {
                sum += zval[i][j][1] - start[i][j];
                ++count;
            }
        // An empty range gives 0, and a bed that has sunk on average also counts as 0, so both
        // results are rises of zero or more.
        const double mean = count > 0 ? sum / count : 0.0;
        return mean < 0.0 ? 0.0 : mean;
    };
    OutletBedRise = meanRise(block.ilast - F463, block.ilast - 1);
    // At least the two lines ifirst and ifirst + 1 are averaged, however short the reach is. With
    // ifirst = 2 and ilast = 60 the lines are 2 to 11.
    InletBedRise = meanRise(block.ifirst, std::max(block.ilast / 5, block.ifirst + 2) - 1);
}

namespace {

// The layers of a bed cell that take the uniform cohesion value: 0 and 1,
// and with more than two layers also 2..F 134 - 1.
void setLayerCohesion(int b, double value) {
    const int layers = F134 > 2 ? F134 : 2;
    for (int k = 0; k < layers; ++k) Bcohesion[k][b] = value;
}

// The limits are inclusive, so there are (G1 + 2) x (G1_2 + 2) valid points, the same product that
// bounds the records in readCohesion.
bool insideGrid(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

// Skips what is left of the current line.
void skipLine(std::FILE* in) {
    int ch;
    while ((ch = std::fgetc(in)) != EOF && ch != '\n') {
    }
}

}  // namespace

// The uniform value goes into every bed column first, and with F 385 = 2 the file then overrides
// the columns it names. After an error return the uniform values are therefore in place.
int readCohesion() {
    if (F385 == 0) return 0;
    if (!Bcohesion) return 0;
    forBedColumns([](int i, int j) {
        const int b = pointbed[i][j];
        if (b <= 0) return;
        double value = F385_2;
        // Columns deeper than F 94 start without cohesion in this mode.
        if (F385 == 4 && waterLevelMean(i, j) - bedLevelMean(i, j) > F94) value = 0.0;
        setLayerCohesion(b, value);
    });
    if (F385 != 2) return 0;
    std::FILE* in = std::fopen("cohesion", "r");
    if (!in) return CohesionFileMissing;
    // One record per grid point and one more bounds the loop on an overlong file. The cast comes
    // before the product, so the product is formed in 64 bits.
    const long long maxRecords = static_cast<long long>(G1 + 2) * (G1_2 + 2) + 1;
    const int layers = F134 > 2 ? F134 : 2;
    // The records are gathered first and set only once the whole file has
    // been read: a number that is not finite makes the file unusable.
    struct Record {
        int b;
        std::vector<double> layer;  // cohesion of layers 0 .. layers - 1
    };
    std::vector<Record> records;
    for (long long r = 0; r < maxRecords; ++r) {
        int i = 0, j = 0;
        std::vector<double> layer(static_cast<std::size_t>(layers), 0.0);
        // The file gives layer 1 before layer 0; layers 2 and up follow in rising order.
        const int got = scanNumbers(in, "cohesion", "%d %d %lf %lf", &i, &j, &layer[1], &layer[0]);
        bool bad = got == NonFiniteNumber;
        bool complete = got == 4;
        for (int k = 2; complete && k < layers; ++k) {
            const int more = scanNumbers(in, "cohesion", "%lf", &layer[static_cast<std::size_t>(k)]);
            bad = more == NonFiniteNumber;
            complete = more == 1;
        }
        if (bad) {
            std::fclose(in);
            return CohesionBadNumber;
        }
        // The end of the file and an incomplete record both end the reading without an error, and
        // the records gathered so far are used.
        if (!complete) break;
        // Text after the last expected number must not be read as the start of the next record.
        skipLine(in);
        // A record naming a point outside the grid, or a column without a bed
        // cell, cannot be placed; it is passed over.
        if (!insideGrid(i, j)) continue;
        const int b = pointbed[i][j];
        if (b <= 0) continue;
        records.push_back({b, std::move(layer)});
    }
    std::fclose(in);
    // Records are set in file order, so the last one wins when a bed cell is named twice.
    for (const Record& record : records)
        for (int k = 0; k < layers; ++k) Bcohesion[k][record.b] = record.layer[static_cast<std::size_t>(k)];
    return 0;
}

void scaleConcGridMove2() {
    for (int s = 1; s <= sizes(); ++s) {
        double sum = 1e-30;
        for (int c = 1; c <= NoCells; ++c) {
            sum += Cconc[s][c] * Cvol[c];
            // Testing after each addition lets the log name the first cell that spoils the sum,
            // before any concentration of this size is scaled.
            if (std::isnan(sum)) {
                zlog("Error in scaleConcGridMove2, l=%d, i=%d, Cconc = %le, Cvol = %le\n\n", s, c, Cconc[s][c],
                     Cvol[c]);
                runJobs().writeOutputFiles();
                fatalExit(-99);
            }
        }
        double ratio = SuspMass[s] / sum;
        // The size defect changes the ratio by at most a tenth either way: 0.04 gives a factor of
        // 1.04, 0.3 gives 1.1. A defect that is not a number is treated like the upper limit.
        if (F448 > 0) {
            const double d = SizeDefectRatio[s];
            if (std::isnan(d) || d >= 0.1)
                ratio *= 1.1;
            else if (d <= -0.1)
                ratio *= 0.9;
            else
                ratio *= 1.0 + d;
        }
        for (int c = 1; c <= NoCells; ++c) {
            Cconc[s][c] *= ratio;
            // The previous concentrations take the same factor, so the difference between old and
            // new is not distorted by the scaling.
            if (Cconc_old) Cconc_old[s][c] *= ratio;
        }
    }
}

namespace {

// The layer whose cohesion the per-step update changes.
int cohesionTopLayer(int b) { return (F134 != 2 || FlagTSC == 3) ? BlayerTop[b] : 1; }

// Takes the shallowest of the four grid corners of the column, so one shallow corner is enough to
// keep the cohesion in mode 3.
double smallestCornerDepth(int i, int j) {
    const int corners[4][2] = {{i, j}, {i - 1, j}, {i - 1, j - 1}, {i, j - 1}};
    double smallest = 1e30;
    for (const auto& p : corners)
        smallest = std::min(smallest, zval[p[0]][p[1]][znumber] - zval[p[0]][p[1]][1]);
    return smallest;
}

// Cohesion from the F 330 table of erosion depth and cohesion pairs.
double tableCohesion(double erosion) {
    const int m = F330;
    if (erosion < F330_3[0]) return F330_4[0];
    if (erosion > F330_3[m - 1]) return F330_4[m - 1];
    for (int k = 1; k < m; ++k) {
        // The first depth above the erosion closes the interval. The depth before it is not above
        // the erosion, so the divisor below is positive. With depths 0 and 1 and cohesions 10 and
        // 20, an erosion of 0.25 gives t = 0.75 and a cohesion of 12.5.
        if (F330_3[k] <= erosion) continue;
        double t = (F330_3[k] - erosion) / (F330_3[k] - F330_3[k - 1]);
        t = std::clamp(t, 0.0, 1.0);
        return F330_4[k - 1] * t + F330_4[k] * (1.0 - t);
    }
    return F330_4[m - 1];
}

bool hasFourSideNeighbours(int cell) {
    return cell > 0 && Ccelle[cell] > 0 && Ccellw[cell] > 0 && Ccelln[cell] > 0 && Ccells[cell] > 0;
}

}  // namespace

// Works on block 1 only. When the F 330 table is present it takes precedence over the modes of F
// 385.
void updateBedCohesion() {
    if (!Bcohesion) return;
    const GridBlock& block = Blocks[1];
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            if (!columnHasCells(i, j)) continue;
            const int b = pointbed[i][j];
            if (b <= 0) continue;
            const int top = cohesionTopLayer(b);
            const double g = bedLevelMean(i, j);
            if (F330 > 0) {
                // Erosion is the starting bed level minus the present one; deposition counts as
                // zero erosion.
                const double erosion = std::max(0.0, cornerMean(koominLevel[0], i, j) - g);
                Bcohesion[top][b] = tableCohesion(erosion);
                continue;
            }
            switch (F385) {
                case 3:
                    // Modes 3 and 4 only remove cohesion; they do not give it back when the
                    // condition ends.
                    if (smallestCornerDepth(i, j) > 2.0 * F94_2) Bcohesion[top][b] = 0.0;
                    break;
                case 4:
                    if (cornerMean(koominLevel[0], i, j) - g > 4.0 * F94_2) Bcohesion[top][b] = 0.0;
                    break;
                case 5: {
                    if (!BminLevel) break;
                    BminLevel[b] = std::min(BminLevel[b], g);
                    // Height of the bed above its lowest level so far. Cohesion falls linearly
                    // over F 94: with F 94 = 0.1 and a full value of 2, a height of 0.025 gives
                    // 1.5. With F 94 = 0 the two tests before the division catch every height.
                    const double above = g - BminLevel[b];
                    if (above > F94)
                        Bcohesion[top][b] = 0.0;
                    else if (above < 1e-10)
                        Bcohesion[top][b] = F385_2;
                    else
                        Bcohesion[top][b] = F385_2 * (F94 - above) / F94;
                    break;
                }
                case 6: {
                    if (!BminLevel) break;
                    const double old = BminLevel[b];
                    BminLevel[b] = std::min(old, g);
                    Bcohesion[top][b] = g - old > 0.01 * F94_2 ? 0.0 : F385_2;
                    break;
                }
                case 7:
                    if (!BminLevel) break;
                    Bcohesion[top][b] = g - BminLevel[b] > 0.1 * F94 ? 0.0 : F385_2;
                    // The comparison above uses the level from before this step. Only cells with
                    // neighbours on all four sides lower it, so at the rim it stays as it was.
                    if (hasFourSideNeighbours(Bcell[b])) BminLevel[b] = std::min(BminLevel[b], g);
                    break;
                default: break;
            }
        }
}

// Fills the three arrays for rows i1 to i2 of block 1; columns without a bed cell keep their old
// values.
void columnDepthVelocity(int i1, int i2) {
    if (!BflowDepth || !BunitDischarge || !BflowTimeScale) return;
    const GridBlock& block = Blocks[1];
    for (int i = i1; i <= i2; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int b = pointbed[i][j];
            if (b <= 0) continue;
            double depth = 0.0, discharge = 0.0, largest = 0.0;
            // Climb the column up to the first flow reversal above the bed cell.
            for (int c = storedCellIndex(zval[i][j][0] + 0.5); c > 0; c = Ccellt[c]) {
                const double u = Cxvel[c];
                depth += Ckdist[c];
                discharge += Ckdist[c] * u;
                largest = std::max(largest, u);
                // The test follows the sums, so the cell where the flow reverses is still counted.
                if (u < 0.0 && c > 1 && Cxvel[c - 1] > 0.0) break;
            }
            // Ckdist is half a cell height, hence the factor 2. Two cells with Ckdist 0.1 and
            // velocities 0.5 and 1.0 give a depth of 0.4 and a unit discharge of 0.3.
            BflowDepth[b] = 2.0 * depth;
            BunitDischarge[b] = 2.0 * discharge;
            // F 82_5 is the lower bound of the velocity, which keeps still or fully reversed
            // columns from dividing by zero when it is positive.
            BflowTimeScale[b] = 2.0 * depth / std::max(largest, F82_5);
        }
}
