// Values at the user's points of the file "interpol": the "interres" file
// (levels, vertical profiles, slide movement, measured against computed bed
// change), the discharge per unit width along the point line ("interres14"),
// vertical sections along the line as VTK files, the bed cores at timed
// points ("interres30", "interres40"), the time-averaged profiles and the
// tracer share of the top bed layers.
//
// "interpol" holds records of one capital and numbers: M x y (a point), N x y
// change (a point with a measured bed change), T time x y (a point written to
// "interres30" once the run passes the time) and C (a break of the point line
// after the point before it).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/flow/stencils/cell_operators.h"
#include "engine/setup/numbered_names.h"
#include "engine/output/output.h"
#include "engine/output/output_letters.h"
#include "engine/output/paraview.h"
#include "engine/output/sediment_output.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"

namespace {

// Bounds the characters taken by the reading loop itself; what scanNumbers takes from the stream
// is not counted here.
constexpr long InterpolCharacterLimit = 300000;

// Cells count from 1, and a neighbour number of 0 means there is no cell, so this test precedes
// the use of a neighbour as an index.
bool cellOk(int c) { return c >= 1 && c <= NoCells; }
// A negative F79_2 counts as no sizes, so loops from 1 to sizes() are empty and a vector of
// sizes() + 1 entries still has its entry 0.
int sizes() { return std::max(F79_2, 0); }

// ---- Reading "interpol" ------------------------------------------------------

void clearMarks(int i) {
    InterpolCut[i] = 0;
    InterpolTimed[i] = 0;
}

}  // namespace

void readInterpol() {
    // InterpolCount tells the callers how far things are: -1 means not yet read, -2 means the file
    // could not be opened, and 0 or more is the number of points held.
    std::FILE* in = std::fopen("interpol", "r");
    if (!in) {
        zlog("Warning: Have not been able to open interpol file\n\n");
        // Unlike -1, this value does not make the callers try the file again, so the warning is
        // not repeated at each output.
        InterpolCount = -2;
        return;
    }
    MeasuredCount = 0;
    MeasuredBedChangeSum = 0.0;
    // Index of the last accepted point. It is -1 until the first complete record, which is how a C
    // record that comes too early is recognised.
    int i = -1;
    bool cutWarned = false;
    for (long read = 0; read < InterpolCharacterLimit; ++read) {
        const int ch = std::fgetc(in);
        // A byte of 0xFF ends the reading just as the end of the file does.
        if (ch == EOF || ch == 0xFF) break;
        // Other characters, such as blanks, line ends and lower-case text, are passed over one at
        // a time. Any of the four capitals starts a record wherever it stands.
        if (ch != 'M' && ch != 'N' && ch != 'T' && ch != 'C') continue;
        if (ch == 'C') {
            if (i >= 0) {
                // The mark sits on the point before the gap, so InterpolCut[i] speaks of the
                // stretch from point i to point i + 1; writeSection reads it as InterpolCut[p -
                // 1].
                InterpolCut[i] = 1;
            } else if (!cutWarned) {
                zlog("Warning: a C record before the first point of the interpol file is ignored\n");
                cutWarned = true;
            }
            continue;
        }
        // Tested before the numbers are read, because the record would go to index i + 1. C
        // records are handled above and need no free place, so they are still taken when the
        // arrays are full.
        if (i + 1 >= InterpolCapacity) {
            zlog("Warning: the interpol file holds more than %d points; the rest is not read\n", InterpolCapacity);
            break;
        }
        // Taken after the capital has been read, so in a plain byte stream it is the position of
        // the capital counted from 1.
        const long at = std::ftell(in);
        double a = 0.0, b = 0.0, c = 0.0;
        const int wanted = ch == 'M' ? 2 : 3;
        const int got = ch == 'M' ? scanNumbers(in, "interpol", "%lf %lf", &a, &b)
                                    : scanNumbers(in, "interpol", "%lf %lf %lf", &a, &b, &c);
        if (got != wanted) {
            // A record cut short is not a point: its coordinates would be
            // stale or zero and enter every file.
            zlog("Error in interpol file: the %c record at byte %ld lacks numbers; reading stops there\n", ch, at);
            break;
        }
        // The index moves on after the record has proved complete, so a record that fails above
        // leaves no half-filled point and InterpolCount stays right.
        ++i;
        // Marks from an earlier reading must go before the new point is filled: a C record may set
        // the cut later, and the T branch below sets the timed mark.
        clearMarks(i);
        InterpolValue[i] = 0.0;
        InterpolTime[i] = 0.0;
        if (ch == 'M') {
            InterpolX[i] = a;
            InterpolY[i] = b;
        } else if (ch == 'N') {
            InterpolX[i] = a;
            InterpolY[i] = b;
            InterpolValue[i] = c;
            ++MeasuredCount;
            // Summed as absolute values, so rises and falls do not cancel; BedChangeDeviationSum
            // is built the same way.
            MeasuredBedChangeSum += std::fabs(c);
        } else {
            // In a T record the time comes first, so the coordinates are the second and third
            // numbers and not the first two as for M and N.
            InterpolTime[i] = a;
            InterpolX[i] = b;
            InterpolY[i] = c;
            InterpolTimed[i] = 1;
        }
    }
    std::fclose(in);
    // A file that opens but holds no complete record gives 0: pointsAvailable() is then false, and
    // the file is not read again.
    InterpolCount = i + 1;
    zlog("Have read %d M/N data sets from the interpol file\n", InterpolCount);
}

namespace {

// True when the points are there; reads the file the first time.
bool pointsAvailable() {
    if (InterpolCount == -1) readInterpol();
    return InterpolCount > 0;
}

// ---- Column weights: the nearest top cell and three cells around it ----------

struct FourCells {
    // Cell 0 marks a missing or ended column. D is the cell nearest the point, and the other three
    // are its neighbours as found by columnWeights.
    int cell[4] = {0, 0, 0, 0};  // D, S, W, SW
    double weight[4] = {0.0, 0.0, 0.0, 0.0};
    bool found = false;
    double sum() const { return weight[0] + weight[1] + weight[2] + weight[3]; }
};

FourCells columnWeights(double x, double y, double startDistance) {
    // The nearest cell is chosen by the grid point Cpoint1 of each top cell, but the weights come
    // from the distances to the cell centres. The result holds the top cells of the columns;
    // callers step a copy down to reach the lower levels.
    FourCells four;
    if (!Ccellt || !Cpoint1 || !PointX) return four;
    // The start distance is also the search limit: a top cell at that distance or farther is not
    // taken, and found then stays false.
    double best = startDistance;
    int d = 0;
    for (int c = 1; c <= NoCells; ++c) {
        // A cell with nothing above it is the top of its column, so each column is looked at once.
        if (Ccellt[c] != 0) continue;
        const int p = Cpoint1[c];
        if (p < 1 || p > NoPoints) continue;
        const double dist = std::hypot(PointX[p] - x, PointY[p] - y);
        if (dist < best) {
            best = dist;
            d = c;
        }
    }
    if (d == 0) return four;
    four.found = true;
    const int w = Ccellw[d], s = Ccells[d];
    // The diagonal cell is sought by way of the west neighbour first and by way of the south
    // neighbour when that gives 0. At an edge of the grid one of the two ways can be missing while
    // the other exists.
    int sw = cellOk(w) ? Ccells[w] : 0;
    if (sw == 0 && cellOk(s)) sw = Ccellw[s];
    const int cells[4] = {d, s, w, sw};
    for (int k = 0; k < 4; ++k) {
        four.cell[k] = cellOk(cells[k]) ? cells[k] : 0;
        // The weight is the inverse distance; a centre 2 away gets about 0.5. The 1e-6 keeps the
        // division finite when the point falls on a centre, where the weight becomes 1e6 and
        // outweighs the others. Missing cells keep weight 0.
        if (four.cell[k]) four.weight[k] = 1.0 / (std::hypot(Cx[four.cell[k]] - x, Cy[four.cell[k]] - y) + 1e-6);
    }
    return four;
}

// Σ w v / Σ w over the cells of `four` that are still in their columns.
template <class Value>
double weighted(const FourCells& four, Value&& value) {
    // Dividing by the weights that remain keeps the result a true mean when columns have ended.
    // Weights 0.5 and 0.25 with values 2 and 5 give (1 + 1.25) / 0.75 = 3. With no column left the
    // result is 0.
    double sum = 0.0, weights = 0.0;
    for (int k = 0; k < 4; ++k) {
        if (!four.cell[k] || four.weight[k] == 0.0) continue;
        sum += four.weight[k] * value(four.cell[k]);
        weights += four.weight[k];
    }
    return weights > 0.0 ? sum / weights : 0.0;
}

// Steps the four columns down one cell; a column that ends drops out.
bool stepDown(FourCells& four) {
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        if (!four.cell[k]) continue;
        four.cell[k] = Ccellb[four.cell[k]];
        if (!cellOk(four.cell[k])) {
            // Both are cleared, so that weighted() and anyCell() leave the column out from here
            // on. Some other loops keep the bottom cell instead and clear the weight alone, or
            // neither.
            four.cell[k] = 0;
            four.weight[k] = 0.0;
        } else {
            any = true;
        }
    }
    return any;
}

bool anyCell(const FourCells& four) {
    for (int k = 0; k < 4; ++k)
        if (four.cell[k] && four.weight[k] != 0.0) return true;
    return false;
}

double speed(int c) { return std::hypot(Cxvel[c], Cyvel[c]); }
// Without the array, or without the row for this size, the value is 0, so a run without sediment
// still writes its columns.
double concentration(int s, int c) { return Cconc && Cconc[s] ? Cconc[s][c] : 0.0; }
double quality(int n, int c) { return Ccomp && Ccomp[n] ? Ccomp[n][c] : 0.0; }

// ---- Nearest column and corner weights (levels at grid points) -------------

struct Column {
    // Column (i, j) lies between grid lines i - 1 and i and between j - 1 and j. Index 0 means no
    // column has been found, which works because columnBlock() admits blocks that start at 1 or
    // later.
    int i = 0, j = 0;
};

double columnCentreX(int i, int j) { return 0.25 * (xval[i][j] + xval[i - 1][j] + xval[i - 1][j - 1] + xval[i][j - 1]); }
double columnCentreY(int i, int j) { return 0.25 * (yval[i][j] + yval[i - 1][j] + yval[i - 1][j - 1] + yval[i][j - 1]); }

// The corner value of column (i, j) at (x, y): the four corner grid points
// weighted by their inverse distances.
template <class Value>
double cornerValue(const Column& col, double x, double y, Value&& value) {
    const int ci[4] = {col.i, col.i - 1, col.i - 1, col.i};
    const int cj[4] = {col.j, col.j, col.j - 1, col.j - 1};
    double sum = 0.0, weights = 0.0;
    for (int k = 0; k < 4; ++k) {
        // The 1e-20 under the root keeps the weight finite when the point falls on a corner: it
        // becomes 1e10, and the result is practically that corner's value.
        const double w = 1.0 / std::sqrt(std::pow(xval[ci[k]][cj[k]] - x, 2) + std::pow(yval[ci[k]][cj[k]] - y, 2) + 1e-20);
        sum += w * value(ci[k], cj[k]);
        weights += w;
    }
    return sum / weights;
}

// Soil blocks and blocks with an auxKind are left out. The first indices must be at least 1
// because the corner formulas read index i - 1 and j - 1.
bool columnBlock(const GridBlock& b) { return b.soilBlock != 1 && b.auxKind == 0 && b.ifirst >= 1 && b.jfirst >= 1; }

// The nearest column of block b, compared with > against `best` (carried
// over from block to block).
void nearestColumnOfBlock(const GridBlock& b, double x, double y, double& best, Column& col) {
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) {
            // The caller sets the start value of best. Kept from block to block it gives the
            // nearest column of them all; set anew for each block, as in writeMode17, it gives one
            // column per block. On a tie the earlier column stays.
            const double d = std::hypot(columnCentreX(i, j) - x, columnCentreY(i, j) - y);
            if (best > d) {
                best = d;
                col = {i, j};
            }
        }
}

// ---- The "interres" file ------------------------------------------------------

struct InterresWriter {
    std::FILE* f;
    int r;
    // Sum and count of the edge values written by writeMode17 over all points and blocks, for the
    // average on the last line of the file.
    double slideSum = 0.0;
    int slideCount = 0;
};

void writeMode19(InterresWriter& w, int p) {
    std::fprintf(w.f, "M %lf %lf\n", InterpolX[p], InterpolY[p]);
    // The sums are divided by the number of samples, so the caller must have made sure that it is
    // above zero. It is reset in writeInterres once all points are written, since they share it.
    const double scale = 1.0 / ProfileSampleCount;
    for (int l = 0; l < ProfileLevelCount; ++l) {
        std::fprintf(w.f, "%lf %lf %lf %lf %lf %lf ", ProfileLevels[p][l], ProfileSumU[p][l] * scale,
                     ProfileSumV[p][l] * scale, ProfileSumW[p][l] * scale, ProfileSumK[p][l] * scale,
                     ProfileSumEps[p][l] * scale);
        for (int s = 1; s <= sizes(); ++s) std::fprintf(w.f, " %le", ProfileSumConc[p][l][s] * scale);
        std::fprintf(w.f, "\n");
        ProfileSumU[p][l] = ProfileSumV[p][l] = ProfileSumW[p][l] = ProfileSumK[p][l] = ProfileSumEps[p][l] = 0.0;
        // Index 0 is cleared too: sampling adds to it although the lines above print from size 1.
        for (int s = 0; s <= sizes(); ++s) ProfileSumConc[p][l][s] = 0.0;
    }
}

void writeMode17(InterresWriter& w, int p) {
    const double x = InterpolX[p], y = InterpolY[p];
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!columnBlock(block)) continue;
        // Set anew for each block, so a point gives one SM record in each block that qualifies and
        // not just in the nearest.
        double best = 1e20;
        Column col;
        nearestColumnOfBlock(block, x, y, best, col);
        if (col.i == 0) continue;
        int j = col.j;
        if (j - block.jfirst < 10) j = block.jfirst;
        else if (block.jlast - j < 10) j = block.jlast;
        if (j == block.jfirst || j == block.jlast) {
            // The largest slide lowering within ten lines of the block's
            // edge, searched within the block only.
            const int step = j == block.jfirst ? 1 : -1;
            // The lowest value of plane 6 is sought from the edge inwards, since lowering is
            // negative; 1000 is the start value that a real one replaces.
            double smallest = 1000.0;
            int found = j;
            for (int k = 0; k < 10; ++k) {
                const int jj = j + step * k;
                if (jj < block.jfirst || jj > block.jlast) break;
                const double v = planeAt(6, col.i, jj);
                if (v < smallest) {
                    smallest = v;
                    found = jj;
                }
            }
            std::fprintf(w.f, "SM %lf %lf %lf %lf %d %d\n", x, y, levelAt(col.i, found, znumber), smallest, col.i, found);
            // The edge values alone enter the average; the direct values below are written without
            // being added.
            w.slideSum += smallest;
            ++w.slideCount;
        } else {
            std::fprintf(w.f, "SM %lf %lf %lf %lf %d %d direct value\n", x, y, levelAt(col.i, j, znumber),
                         planeAt(6, col.i, j), col.i, j);
        }
    }
}

// Whether (x, y) lies in the plan of column (i, j), the quadrilateral of its
// four corner points, and that quadrilateral's area.
bool columnHolds(int i, int j, double x, double y) {
    // The corners must run round the quadrilateral in order, because each is joined to the one
    // before it as an edge.
    const double px[4] = {xval[i - 1][j - 1], xval[i][j - 1], xval[i][j], xval[i - 1][j]};
    const double py[4] = {yval[i - 1][j - 1], yval[i][j - 1], yval[i][j], yval[i - 1][j]};
    bool inside = false;
    for (int k = 0, l = 3; k < 4; l = k++)
        if ((py[k] > y) != (py[l] > y) && x < (px[l] - px[k]) * (y - py[k]) / (py[l] - py[k]) + px[k])
            inside = !inside;
    return inside;
}
double columnArea(int i, int j) {
    // Half the cross product of the two diagonals. For corners (0,0), (2,0), (2,3) and (0,3) it is
    // 0.5 * |6 + 6| = 6, and the absolute value makes the turning sense of the grid irrelevant.
    return 0.5 * std::fabs((xval[i - 1][j - 1] - xval[i][j]) * (yval[i][j - 1] - yval[i - 1][j]) -
                           (yval[i - 1][j - 1] - yval[i][j]) * (xval[i][j - 1] - xval[i - 1][j]));
}

// The block whose columns hold (x, y); where blocks overlap (a refined block
// over block 1, whose coarse columns under it the flow never computed), the
// one with the smaller column there. 0 when no block holds the point.
int blockHolding(double x, double y) {
    int found = 0;
    double smallest = 0.0;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!columnBlock(block)) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                if (!columnHolds(i, j, x, y)) continue;
                const double area = columnArea(i, j);
                // The first hit is taken whatever its size, and a later one replaces it when its
                // column is strictly smaller, so equal columns leave the earlier block in place.
                if (found == 0 || area < smallest) {
                    found = b;
                    smallest = area;
                }
            }
    }
    return found;
}

// A point of "interpol" outside every block is still given the values of the
// nearest columns; the log says so once per point.
void noteOutsideTheGrid(int p) {
    const std::string key = "interpol-outside-" + std::to_string(p);
    zlogOnce(key.c_str(),
             "Note: point %d of \"interpol\" (%g, %g) lies outside the grid; \"interres\" gives it the values of "
             "the nearest columns\n",
             p + 1, InterpolX[p], InterpolY[p]);
}

// One record per point: the column nearest the point in the block that
// holds it (the finest where blocks overlap), or in any block for a point
// outside the grid.
void writeLevelRecords(InterresWriter& w, int p, bool measured) {
    const double x = InterpolX[p], y = InterpolY[p];
    double best = 1e20;
    Column col;
    const int holding = blockHolding(x, y);
    if (holding == 0) noteOutsideTheGrid(p);
    for (int b = 1; b <= NoBlocks; ++b) {
        // When a block holds the point, the others are passed over, so a nearer column centre in
        // an overlapping block cannot win. For a point outside, best goes through all qualifying
        // blocks.
        if (!columnBlock(Blocks[b]) || (holding != 0 && b != holding)) continue;
        nearestColumnOfBlock(Blocks[b], x, y, best, col);
    }
    if (col.i == 0) return;
    auto corner = [&](auto&& value) { return cornerValue(col, x, y, value); };
    // Vertical index 1 gives the bed and znumber the surface.
    const double bed = corner([](int i, int j) { return levelAt(i, j, 1); });
    const double surface = corner([](int i, int j) { return levelAt(i, j, znumber); });
    if (!measured) {
        // With F236 at 0 the slide is written as 0 without reading plane 6. The values then follow
        // the heading of the file: plane 1 as bed movement, plane 0 as original bed and plane 3 as
        // limit of the movable bed.
        const double slide = F236 == 0 ? 0.0 : corner([](int i, int j) { return planeAt(6, i, j); });
        std::fprintf(w.f, "Z %lf %lf %lf %lf %lf %lf %lf %lf\n", x, y, bed, surface, slide,
                     corner([](int i, int j) { return planeAt(1, i, j); }),
                     corner([](int i, int j) { return planeAt(0, i, j); }),
                     corner([](int i, int j) { return planeAt(3, i, j); }));
    } else if (MeasuredCount == 0 || InterpolValue[p] > 1e10) {
        // A measured value above 1e10 serves as a mark for no measurement: the record then ends
        // after the surface level and adds nothing to the deviation.
        std::fprintf(w.f, "Z %lf %lf %lf %lf\n", x, y, bed, surface);
    } else {
        // The computed change is the present bed level less the level in plane 0, formed at each
        // corner before weighting. A bed of 101.2 over 101.0 gives 0.2, and against a measured 0.5
        // this adds 0.3 to the deviation sum.
        const double computed = corner([](int i, int j) { return levelAt(i, j, 1) - planeAt(0, i, j); });
        std::fprintf(w.f, "Z %lf %lf %lf %lf %lf %lf\n", x, y, bed, surface, computed, InterpolValue[p]);
        BedChangeDeviationSum += std::fabs(computed - InterpolValue[p]);
    }
}

void writeCellHeader(std::FILE* f, double x, double y, const FourCells& four) {
    std::fprintf(f, "M %lf %lf %d %d %d %d %lf %lf %lf %lf\n", x, y, four.cell[0], four.cell[1], four.cell[2],
                 four.cell[3], four.weight[0], four.weight[1], four.weight[2], four.weight[3]);
}

// Walks the four columns down, calling line(four) for each level, at most
// `levels` levels; stops when every column has ended.
template <class Line>
void walkColumns(FourCells four, int levels, Line&& line) {
    // The columns are passed by value, so the caller's copy still stands at the top afterwards.
    // The level limit also ends the walk if the links between the cells should not.
    for (int n = 0; n < levels && anyCell(four); ++n) {
        line(four);
        stepDown(four);
    }
}

void writeWeightedMode(InterresWriter& w, int p, int mode) {
    const double x = InterpolX[p], y = InterpolY[p];
    // The start distance of 1e20 puts no practical limit on the search, so a point far off still
    // gets its nearest cells.
    const FourCells four = columnWeights(x, y, 1e20);
    if (!four.found) {
        std::fprintf(w.f, "M %lf %lf point is more than 10 000 meters outside grid\n", x, y);
        return;
    }
    // blockHolding reads the grid corners, so the note is left out when those arrays are absent;
    // the values below need the cells alone.
    if (xval && yval && blockHolding(x, y) == 0) noteOutsideTheGrid(p);
    std::FILE* f = w.f;
    switch (mode) {
    case 2:
        writeCellHeader(f, x, y, four);
        walkColumns(four, 2 * znumber + 1, [f](const FourCells& k) {
            std::fprintf(f, "%lf %lf %lf %lf %lf %lf\n", weighted(k, [](int c) { return Cz[c]; }),
                         weighted(k, [](int c) { return Cxvel[c]; }), weighted(k, [](int c) { return Cyvel[c]; }),
                         weighted(k, [](int c) { return Czvel[c]; }), weighted(k, [](int c) { return Ckinen[c]; }),
                         weighted(k, [](int c) { return Cepsilon[c]; }));
        });
        break;
    case 3:
    case 6:
        std::fprintf(f, "%c %lf %lf\n", mode == 3 ? 'Q' : 'C', x, y);
        walkColumns(four, 2 * znumber + 1, [f, mode](const FourCells& k) {
            std::fprintf(f, "%lf", weighted(k, [](int c) { return Cz[c]; }));
            if (mode == 3) {
                for (int n = 0; n < F50; ++n) std::fprintf(f, " %e", weighted(k, [n](int c) { return quality(n, c); }));
            } else {
                // Concentrations start at index 0 here, while case 16 starts at size 1.
                for (int s = 0; s <= sizes(); ++s)
                    std::fprintf(f, " %e", weighted(k, [s](int c) { return concentration(s, c); }));
            }
            std::fprintf(f, "\n");
        });
        break;
    case 5:
    case 18: {
        // Only where all four cells are near: a cell farther than four half
        // widths of D (a missing one too) makes the value 0.
        bool near = true;
        for (int k = 0; k < 4; ++k)
            if (1.0 / (four.weight[k] + 1e-20) > 4.0 * Cidist[four.cell[0]]) near = false;
        double value = 0.0;
        if (near) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                const int c = four.cell[k];
                sum += four.weight[k] * (mode == 5 ? speed(c) : 300.0 * Ckinen[c]);
            }
            value = sum / four.sum();
        }
        std::fprintf(f, "N %lf %lf %lf\n", x, y, value);
        break;
    }
    case 16:
        writeCellHeader(f, x, y, four);
        walkColumns(four, znumber + 1, [f](const FourCells& k) {
            std::fprintf(f, "%lf %lf %lf %lf %lf %lf ", weighted(k, [](int c) { return Cz[c]; }),
                         weighted(k, [](int c) { return Cxvel[c]; }), weighted(k, [](int c) { return Cyvel[c]; }),
                         weighted(k, [](int c) { return Czvel[c]; }), weighted(k, [](int c) { return Ckinen[c]; }),
                         weighted(k, [](int c) { return Cepsilon[c]; }));
            for (int s = 1; s <= sizes(); ++s)
                std::fprintf(f, " %e", weighted(k, [s](int c) { return concentration(s, c); }));
            // Ckdist is half the cell height, so twice its mean closes the line with the full
            // height.
            std::fprintf(f, " %lf\n", 2.0 * weighted(k, [](int c) { return Ckdist[c]; }));
        });
        break;
    default:
        break;
    }
}

int weightedMode(int r) {
    // The order of this list decides when F48 and r ask for different modes: with F48 at 5 and r
    // at 3 the result is 3. The result 0 falls to the default case, which writes no values.
    for (int mode : {2, 3, 6, 5})
        if (F48 == mode || r == mode) return mode;
    if (r == 18) return 18;
    if (r == 16 || F309 == 101) return 16;
    return 0;
}

int writeInterresFile(int numbered, int r) {
    const bool isNumbered = numbered > 0 || numberedOutputOn();
    const std::string name = isNumbered ? NumberedOutputName("interres.", 3) : "interres";
    VtkFile out;
    // On failure nothing has been counted or reset yet, and the caller receives the result through
    // keep().
    if (!out.open(name, isNumbered)) return OutputFailed;
    InterresWriter w{out.stream(), r};
    if (F309 == 101 || r == 16 || r == 19)
        std::fprintf(w.f, "Variables: z-coordinate, velocity-x, velocity-y, velocity-z, k, epsilon, sediment sizes, "
                          "bed cell height\n");
    if (F48 == 1 || r == 7 || r == 17)
        std::fprintf(w.f, "Variables: x-coordinate, y-coordinate, bed level, surface level, slide movement, bed "
                          "movement, original bed, limit movable bed level\n");
    // Reset here, so that the sum covers the points of one file and not those of earlier ones.
    BedChangeDeviationSum = 0.0;
    bool profileWarned = false;
    for (int p = 0; p < InterpolCount; ++p) {
        // The order of these branches is the order of precedence: r at 19 and 17 comes before the
        // F48 settings. Without samples, r at 19 falls through to the later branches and is judged
        // by F48 and F309.
        if (r == 19 && ProfileSampleCount > 0 && ProfileLevels) {
            // The first test protects the second, as the profile arrays are filled for
            // ProfilePoints points and "interpol" may hold more.
            if (p < ProfilePoints && ProfileColumn[p] > 0) {
                writeMode19(w, p);
            } else if (!profileWarned) {
                zlog("Warning: time-averaged profiles are kept for the first %d points inside the grid only\n",
                     ProfilePoints);
                profileWarned = true;
            }
        } else if (r == 17) {
            writeMode17(w, p);
        } else if (r == 7 || F48 == 1) {
            writeLevelRecords(w, p, false);
        } else if (F48 == 4 || r == 4) {
            writeLevelRecords(w, p, true);
        } else if (F48 >= 2 || F309 > 0 || r > 0) {
            writeWeightedMode(w, p, weightedMode(r));
        }
    }
    // With no edge value found the average is written as 0, which avoids a division by zero.
    if (r == 17) std::fprintf(w.f, "Average slide movement: %lf\n", w.slideCount > 0 ? w.slideSum / w.slideCount : 0.0);
    return out.close();
}

// ---- "interres14": the discharge per unit width across the point line --------

int writeInterres14() {
    const bool isNumbered = numberedOutputOn();
    const std::string name = isNumbered ? NumberedOutputName("interres14.", 3) : "interres14";
    VtkFile out;
    if (!out.open(name, isNumbered)) return OutputFailed;
    std::FILE* f = out.stream();
    const int n = InterpolCount;
    if (n < 2) zlog("Warning: interres14 needs two points for the direction of the line; q is written as 0\n");
    for (int k = 0; k < n; ++k) {
        // Here the search does stop at 10000: a point with no top cell nearer than that keeps its
        // line in the file with a discharge of 0.
        FourCells four = columnWeights(InterpolX[k], InterpolY[k], 10000.0);
        std::fprintf(f, "Q %lf %lf ", InterpolX[k], InterpolY[k]);
        double sum = 0.0;
        if (n >= 2 && four.found) {
            double dx, dy;
            // The end points take the direction of their one neighbouring stretch, and a point
            // between takes it from the neighbours on both sides. The factor 0.5 has no effect on
            // the direction, as the vector is divided by its length below.
            if (k == 0) {
                dx = InterpolX[1] - InterpolX[0];
                dy = InterpolY[1] - InterpolY[0];
            } else if (k == n - 1) {
                dx = InterpolX[k] - InterpolX[k - 1];
                dy = InterpolY[k] - InterpolY[k - 1];
            } else {
                dx = 0.5 * (InterpolX[k + 1] - InterpolX[k - 1]);
                dy = 0.5 * (InterpolY[k + 1] - InterpolY[k - 1]);
            }
            // Two points at the same place give a zero vector; the small addition then makes the
            // normal velocity 0 instead of dividing by zero.
            const double length = std::sqrt(dx * dx + dy * dy) + 1e-20;
            for (int level = 0; level <= znumber; ++level) {
                double part = 0.0, weights = 0.0;
                for (int m = 0; m < 4; ++m) {
                    const int c = four.cell[m];
                    if (!c || four.weight[m] == 0.0) continue;
                    // The velocity component along (dy, -dx) / length, at right angles to the
                    // line. For a line along x with Cyvel 0.5 it is -0.5; flow along the line
                    // gives 0.
                    const double normal = Cxvel[c] * dy / length - Cyvel[c] * dx / length;
                    part += four.weight[m] * normal * Ckdist[c];
                    weights += four.weight[m];
                }
                // With the weights all at 0 this adds 0, so levels below the last column end do no
                // more to the sum.
                sum += part / (weights + 1e-20);
                // A column at its bottom cell counts no further.
                for (int m = 0; m < 4; ++m) {
                    const int c = four.cell[m];
                    if (!c) continue;
                    if (cellOk(Ccellb[c])) four.cell[m] = Ccellb[c];
                    else four.weight[m] = 0.0;
                }
            }
        }
        // The sum was built with half heights, hence the factor 2. Two levels of half height 0.25
        // at 0.4 sum to 0.2 and give 0.4, which is 0.4 over a depth of 1. The sign goes after
        // summing, so opposite flows in one column offset each other.
        std::fprintf(f, "%lf\n", 2.0 * std::fabs(sum));
    }
    return out.close();
}

// ---- Vertical sections along the point line ---------------------------------

// 103: velocities; 104: concentrations at the cell levels; 120: concentrations
// interpolated at evenly spaced heights.
int writeSection(int code) {
    const bool isNumbered = numberedOutputOn();
    const char* stem = code == 103 ? "pav2c_" : "pav2cc_";
    const std::string name =
        isNumbered ? NumberedOutputName(stem, 5, ".vtk") : (code == 103 ? "ParaView2c.vtk" : "ParaView2cc.vtk");
    const int points = InterpolCount;
    // The number of heights per point. The division is in whole numbers: with znumber 11, code 120
    // has 33 / 2 + 1 = 17 heights, and the other codes have 12, the surface and the cell levels.
    const int n = code == 120 ? 3 * znumber / 2 + 1 : znumber + 1;
    std::vector<FourCells> columns(points);
    // Found once and kept at the top cells; the heights and each field step their own copies down.
    // A point beyond the limit keeps heights and values of 0, since the grid needs its full number
    // of points.
    for (int p = 0; p < points; ++p) columns[p] = columnWeights(InterpolX[p], InterpolY[p], 10000.0);

    // Heights of the section at each point, top down.
    std::vector<std::vector<double>> z(points, std::vector<double>(n, 0.0));
    for (int p = 0; p < points; ++p) {
        FourCells four = columns[p];
        if (!four.found) continue;
        if (code == 120) {
            const double top = weighted(four, [](int c) { return Cz[c] + Ckdist[c]; });
            FourCells bottom = four;
            // Moves the copy down n times, a column at its bottom cell staying there with its
            // weight. All columns found thus count in the bed level, which stepDown would not
            // allow.
            for (int k = 0; k < n; ++k)
                for (int m = 0; m < 4; ++m)
                    if (bottom.cell[m] && cellOk(Ccellb[bottom.cell[m]])) bottom.cell[m] = Ccellb[bottom.cell[m]];
            const double low = weighted(bottom, [](int c) { return Cz[c] - Ckdist[c]; });
            // Evenly spaced from the surface at k = 0 to the bed at k = n - 1: a top of 10 and a
            // low of 4 with four heights give 10, 8, 6, 4. The maximum avoids a division by zero
            // when there is a single height.
            for (int k = 0; k < n; ++k) z[p][k] = top + (low - top) * k / std::max(n - 1, 1);
            continue;
        }
        const double weights = four.sum();
        for (int k = 0; k < n; ++k) {
            if (k == 0) {
                z[p][k] = weighted(four, [](int c) { return Cz[c] + Ckdist[c]; });
                continue;
            }
            // Height 0 is the upper side of the top cells and height 1 their centres, so stepping
            // starts at height 2. The fields below must step in the same rhythm, or values and
            // heights drift apart.
            if (k >= 2)
                for (int m = 0; m < 4; ++m)
                    if (four.cell[m] && cellOk(Ccellb[four.cell[m]])) four.cell[m] = Ccellb[four.cell[m]];
            z[p][k] = weighted(four, [](int c) { return Cz[c]; });
            // Once D stands at its bottom cell, the section goes down to the
            // bed by D's share of its half height.
            const int d = four.cell[0];
            // With four equal weights and a half height of 0.4, the level is lowered by 0.1.
            if (d && !cellOk(Ccellb[d]) && weights > 0.0) z[p][k] -= four.weight[0] / weights * Ckdist[d];
        }
    }

    VtkFile out;
    if (!out.open(name, isNumbered)) return OutputFailed;
    std::FILE* f = out.stream();
    std::fprintf(f, "# vtk DataFile Version 2.0\n");
    std::fprintf(f, "FLOXA 2 %s \n", vtkTitle().c_str());
    std::fprintf(f, "ASCII\n");
    std::fprintf(f, "DATASET STRUCTURED_GRID\n");
    // The first dimension runs fastest in this format, so in the coordinates and in the fields the
    // heights form the inner loop and the points the outer one.
    std::fprintf(f, "DIMENSIONS %d %d %d\n", n, points, 1);
    std::fprintf(f, "POINTS %d float\n", n * points);
    out.part("POINTS");
    double distance = 0.0;
    for (int p = 0; p < points; ++p) {
        if (p > 0) {
            const bool cut = code == 120 && InterpolCut[p - 1];
            // At a break of the line in code 120 the two sides are set 0.1 apart, whatever the
            // real gap, so the parts stand side by side without a long empty stretch.
            distance += cut ? 0.1 : std::hypot(InterpolX[p] - InterpolX[p - 1], InterpolY[p] - InterpolY[p - 1]);
        }
        // The section is drawn flat: distance along the line as x, 0 as y and the height as z.
        for (int k = 0; k < n; ++k) std::fprintf(f, "%lf %lf %lf\n", out.value(distance), 0.0, out.value(z[p][k]));
    }
    std::fprintf(f, "\nPOINT_DATA %d\n", n * points);
    auto field = [&](const std::string& title, auto&& valueAt) {
        std::fprintf(f, "SCALARS %s float\nLOOKUP_TABLE default\n", title.c_str());
        out.part(title);
        for (int p = 0; p < points; ++p) {
            FourCells four = columns[p];
            for (int k = 0; k < n; ++k) {
                const double v = four.found ? valueAt(four, p, k) : 0.0;
                std::fprintf(f, code == 103 ? "%lf " : "%le ", out.value(v));
                // The step comes after the value is written, so heights 0 and 1 both show the top
                // cells and height 2 the cells below them. Code 120 stays at the top cells and
                // reaches its level through the height given to interpolateAtZ.
                if (code != 120 && k >= 1) {
                    // Levels below the first step the columns down; a
                    // column at its bottom cell counts no further.
                    for (int m = 0; m < 4; ++m) {
                        const int c = four.cell[m];
                        if (!c) continue;
                        if (cellOk(Ccellb[c])) four.cell[m] = Ccellb[c];
                        else four.weight[m] = 0.0;
                    }
                }
            }
            std::fprintf(f, "\n");
        }
    };
    if (code == 103) {
        field("Velocities", [](const FourCells& k, int, int) { return weighted(k, speed); });
    } else {
        for (int s = 0; s <= sizes(); ++s) {
            const std::string title = formatName("Concentrations_%d", s);
            if (code == 104) {
                field(title, [s](const FourCells& k, int, int) { return weighted(k, [s](int c) { return concentration(s, c); }); });
            } else {
                field(title, [s, &z](const FourCells& k, int p, int level) {
                    const double* values = Cconc && Cconc[s] ? Cconc[s] : nullptr;
                    return weighted(k, [values, &z, p, level](int c) { return interpolateAtZ(values, z[p][level], c); });
                });
            }
        }
    }
    return out.close();
}

}  // namespace

int writeInterres(int numbered) {
    if (InterpolCount == -1) readInterpol();
    if (InterpolCount < 0) {
        // Samples are dropped even though nothing is written, so the count does not run on until
        // the next call.
        ProfileSampleCount = 0;
        return OutputWritten;  // no "interpol": nothing asked for
    }
    const int r = OutputFlags[10];
    int result = OutputWritten;
    // A failure is remembered while the later files are still written; a success after it does not
    // wipe it out.
    auto keep = [&result](int written) {
        if (written != OutputWritten) result = written;
    };
    // The sediment loop samples the time-averaged profiles between two files;
    // a file with no sample since the last one (a flow run, which has no
    // sediment loop) takes one sample of the flow as it stands, so that the
    // profiles are written and not left out without a word.
    if (r == 19 && ProfileSampleCount == 0 && ProfileLevels) {
        sampleInterpolProfiles();
        zlog("F 329 value 11 = 19: no sediment-loop sample since the last interres file; its profiles are those of "
             "the flow at time %lf s\n",
             stimet());
    }
    // Values of r up to 99, 0 included, ask for the general file; the values from 102 on ask for
    // one of the special files below. With r at 103 and F48 and F309 at 0, the section alone is
    // written.
    if (r <= 99 || F309 > 0 || (F48 >= 1 && F48 <= 6)) keep(writeInterresFile(numbered, r));
    // Must follow the file writer, which divides by this count. At 0 it also makes the next sample
    // lay out the profiles afresh.
    ProfileSampleCount = 0;
    if (F48 == 14 || r == 102) keep(writeInterres14());
    if (F48 == 12 || r == 103) keep(writeSection(103));
    if (F48 == 16 || r == 104) keep(writeSection(104));
    if (F48 == 20 || r == 120) keep(writeSection(120));
    // P18 is held to the capacity of its array. Block 2 gets its own cross-section when it is a
    // soil block.
    for (int k = 1; k <= std::min(P18, P18Capacity); ++k) {
        keep(writeParaCross(1, P18_2[k]));
        if (NoBlocks >= 2 && Blocks[2].soilBlock == 1) keep(writeParaCross(2, P18_2[k]));
    }
    return result;
}

// ---- Bed cores at the timed points ---------------------------------------------

void writeInterres30() {
    if (!pointsAvailable() || NoBlocks < 1 || !BlayerTop || !BSedDistrib || !pointbed) return;
    const bool deep = F134 > 2;
    const double now = stimet();
    bool due = false;
    // Looked up before the files are opened, so a call with no point due neither creates nor
    // touches them. The time must be strictly past: a point for 100 is not due at exactly 100.
    for (int p = 0; p < InterpolCount; ++p) due = due || (InterpolTimed[p] && InterpolTime[p] < now);
    if (!due) return;
    // The first successful opening of the run replaces old files, and later ones add to them.
    const char* mode = Interres30Started ? "a" : "w";
    VtkFile cores, thick;
    if (!cores.open("interres30", false, mode)) return;
    if (deep && !thick.open("interres40", false, mode)) return;
    // Set after the needed files are open. If one fails, the points stay timed and the next call
    // tries again with the same mode.
    Interres30Started = 1;
    const GridBlock& block = Blocks[1];
    for (int p = 0; p < InterpolCount; ++p) {
        if (!InterpolTimed[p] || !(InterpolTime[p] < now)) continue;
        // Cleared before the search, so a point is written once even when no bed cells are found
        // for it.
        InterpolTimed[p] = 0;
        double best = 1e6;
        int bi = 0, bj = 0;
        // The search stops one short of the last line in both directions, because the entries at
        // bi + 1 and bj + 1 are read below.
        for (int i = block.ifirst; i <= block.ilast - 1; ++i)
            for (int j = block.jfirst; j <= block.jlast - 1; ++j) {
                const double d = std::hypot(xval[i][j] - InterpolX[p], yval[i][j] - InterpolY[p]);
                if (best > d) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        std::fprintf(cores.stream(), "F %lf %lf %lf sec.  ", InterpolX[p], InterpolY[p], now);
        if (deep) std::fprintf(thick.stream(), "F %lf %lf %lf sec.  ", InterpolX[p], InterpolY[p], now);
        // No grid point was nearer than 1e6: the line is ended after its heading, so the next
        // record starts on a line of its own.
        if (bi == 0) {
            std::fprintf(cores.stream(), "\n");
            if (deep) std::fprintf(thick.stream(), "\n");
            continue;
        }
        const int beds[4] = {pointbed[bi][bj], pointbed[bi + 1][bj], pointbed[bi + 1][bj + 1], pointbed[bi][bj + 1]};
        bool ok = true;
        // The numbers are used as indices into the bed arrays below, so one outside 1 to
        // NoBedCells drops the whole core.
        for (int b : beds) ok = ok && b >= 1 && b <= NoBedCells;
        if (!ok) {
            std::fprintf(cores.stream(), "\n");
            if (deep) std::fprintf(thick.stream(), "\n");
            continue;
        }
        // The layer to start from is taken from the first of the four bed cells and held to F134;
        // the same layer numbers are then read in all four.
        const int top = std::min(BlayerTop[beds[0]], F134);
        const int n = sizes();
        double depth = 0.0, thickSum = 0.0;
        std::vector<double> fractionSum(n + 1, 0.0);
        bool thickWritten = false;
        int layers = 0;
        for (int layer = top; layer >= 1; --layer) {
            double thickness = 0.0;
            for (int b : beds) thickness += BSedDistrib[layer][0][b];
            // The thickness is the sum over four cells, so a quarter of it is the mean and an
            // eighth reaches the middle of the layer. Four cells of 0.1 give a sum of 0.4, a first
            // middle at 0.05 and a depth of 0.1 for the next layer.
            std::fprintf(cores.stream(), "%d %lf ", layer, depth + 0.125 * thickness);
            for (int s = 1; s <= n; ++s) {
                double fraction = 0.0;
                for (int b : beds) fraction += BSedDistrib[layer][s][b];
                fraction *= 0.25;
                std::fprintf(cores.stream(), "%lf ", fraction);
                // Weighted with the fourfold thickness; thickSum is fourfold as well, so the
                // factor cancels in the mean fraction.
                fractionSum[s] += fraction * thickness;
            }
            std::fprintf(cores.stream(), "\n");
            depth += 0.25 * thickness;
            thickSum += thickness;
            ++layers;
            // The layer that takes the depth past 0.3 counts in full. With layers of 0.2 the
            // record is written at depth 0.4 with two layers.
            if (deep && !thickWritten && depth > 0.3) {
                std::fprintf(thick.stream(), "Thick: %lf No_layers: %d Frac: ", depth, layers);
                for (int s = 1; s <= n; ++s) std::fprintf(thick.stream(), "%lf ", fractionSum[s] / (thickSum + 1e-20));
                std::fprintf(thick.stream(), "\n");
                thickWritten = true;
            }
        }
        // A bed that ends before 0.3 has its heading alone in this file, and the line still has to
        // be closed.
        if (deep && !thickWritten) std::fprintf(thick.stream(), "\n");
    }
    cores.close();
    if (deep) thick.close();
}

// ---- Tracer share of the top layers --------------------------------------------

void meanTopLayerFractions() {
    if (F433 == 0 || !BmeanFraction || !BlayerTop || !BSedDistrib) return;
    // The size indices that count as tracer, one list for each number of sizes handled below.
    static const std::vector<int> tracer10{3, 5, 7, 9};
    static const std::vector<int> tracer14{3, 4, 6, 7, 9, 10, 12, 13};
    static const std::vector<int> tracer18{2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17};
    static const std::vector<int> tracer22{3, 5, 7, 9, 11, 13, 15, 17, 19, 21};
    const std::vector<int>* tracer = nullptr;
    switch (sizes()) {
    case 10: tracer = &tracer10; break;
    case 14: tracer = &tracer14; break;
    case 18: tracer = &tracer18; break;
    case 22: tracer = &tracer22; break;
    // For other numbers of sizes there is no list, and BmeanFraction keeps the values it had.
    default: return;
    }
    for (int b = 1; b <= NoBedCells; ++b) {
        double total = 0.0, sum = 0.0;
        // Goes from the top layer down and takes in layer 0, unlike the cores above, which stop at
        // layer 1.
        for (int layer = std::min(BlayerTop[b], F134); layer >= 0; --layer) {
            const double t = BSedDistrib[layer][0][b];
            double share = 0.0;
            for (int s : *tracer) share += BSedDistrib[layer][s][b];
            total += t;
            sum += t * share;
            // The layer that passes F433_2 counts in full. With a limit of 0.1 and two layers of
            // 0.06 with shares 0.5 and 0.2, the mean is 0.042 / 0.12 = 0.35.
            if (total > F433_2) break;
        }
        // A bed cell without thickness gets 0 rather than a division by zero.
        BmeanFraction[b] = sum / (total + 1e-20);
    }
}

// ---- Time-averaged profiles ------------------------------------------------------

namespace {

// The value of `v` in column `bottom` at level z: interpolated between the
// two cell centres around it, the end cell's value beyond the centres.
double columnValueAt(const double* v, int bottom, double z) {
    int c = bottom;
    if (z <= Cz[c]) return v[c];
    // The climb is bounded by the number of cells, so a faulty chain of links cannot hold it for
    // ever.
    for (int n = 0; n < NoCells; ++n) {
        const int up = Ccellt[c];
        if (!cellOk(up)) return v[c];
        if (z < Cz[up]) {
            // Level z lies at or above centre c and below the next, so the divisor is positive.
            // With centres at 1 and 3, z = 1.5 gives 0.25: three quarters of the lower value and
            // one quarter of the upper.
            const double f = (z - Cz[c]) / (Cz[up] - Cz[c]);
            return (1.0 - f) * v[c] + f * v[up];
        }
        c = up;
    }
    return v[c];
}

}  // namespace

void sampleInterpolProfiles() {
    if (!ProfileLevels || !ProfileSumU || !ProfileSumConc || !zval || !xval) return;
    // The first sample after a file fixes columns and levels until the next file. Later samples
    // add at these same heights even if the surface moves, so the sums belong to fixed levels.
    if (ProfileSampleCount == 0) {
        if (InterpolCount == -1) readInterpol();
        if (InterpolCount > ProfilePoints)
            zlog("Warning: time-averaged profiles are kept for the first %d points of the interpol file only\n",
                 ProfilePoints);
        for (int p = 0; p < ProfilePoints; ++p) {
            ProfileColumn[p] = 0;
            // Places beyond the points read keep column 0 and are skipped below; a negative
            // InterpolCount, for a missing file, skips them all.
            if (p >= InterpolCount) continue;
            for (int j = 2; j <= G1; ++j)
                if (xval[j - 1][2] < InterpolX[p] && InterpolX[p] <= xval[j][2]) {
                    ProfileColumn[p] = j;
                    break;
                }
            if (ProfileColumn[p] == 0) {
                zlog("Warning: interpol point %d lies outside the grid lines; it gets no profile\n", p + 1);
                continue;
            }
            const int j = ProfileColumn[p];
            const double bottom = 0.5 * (zval[j - 1][2][1] + zval[j][2][1]);
            // One step fewer than levels, so the first level is at the bed and the last at the
            // surface height of grid point j.
            const double step = (zval[j][2][znumber] - bottom) / (ProfileLevelCount - 1);
            for (int l = 0; l < ProfileLevelCount; ++l) {
                ProfileLevels[p][l] = bottom + l * step;
                ProfileSumU[p][l] = ProfileSumV[p][l] = ProfileSumW[p][l] = ProfileSumK[p][l] = ProfileSumEps[p][l] = 0.0;
                for (int s = 0; s <= sizes(); ++s) ProfileSumConc[p][l][s] = 0.0;
            }
        }
    }
    // One count serves all points, as writeMode19 divides every sum by it.
    ++ProfileSampleCount;
    for (int p = 0; p < ProfilePoints; ++p) {
        const int j = ProfileColumn[p];
        if (j == 0) continue;
        const double v0 = zval[j][2][0];
        // Index 0 of zval holds the number of the bottom cell as a floating-point value. The
        // negated comparison also turns away a value that is not a number, before the conversion
        // to int.
        if (!(v0 >= 1.0) || v0 > NoCells) continue;
        const int bottom = static_cast<int>(v0);
        for (int l = 0; l < ProfileLevelCount; ++l) {
            const double z = ProfileLevels[p][l];
            // The five flow values and the concentrations are read at the same level in the same
            // column, starting from the bottom cell.
            ProfileSumU[p][l] += columnValueAt(Cxvel, bottom, z);
            ProfileSumV[p][l] += columnValueAt(Cyvel, bottom, z);
            ProfileSumW[p][l] += columnValueAt(Czvel, bottom, z);
            ProfileSumK[p][l] += columnValueAt(Ckinen, bottom, z);
            ProfileSumEps[p][l] += columnValueAt(Cepsilon, bottom, z);
            for (int s = 0; s <= sizes(); ++s)
                if (Cconc && Cconc[s]) ProfileSumConc[p][l][s] += columnValueAt(Cconc[s], bottom, z);
        }
    }
}
