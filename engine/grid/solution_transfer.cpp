#include "engine/grid/solution_transfer.h"

#include "engine/grid/bed_columns.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"

namespace {

// A pressure of at most this size counts as "no value yet".
constexpr double NoPressure = 1e-8;
constexpr double WaterWeight = 9810.0;  // N/m3: the hydrostatic pressure gradient

bool tracing() { return F521 == 1; }

bool debugLetter() { return F1 == 'D'; }
int sizes() { return F79_2; }

// The seven per-cell variables of the flow solution, now and on the old grid,
// in one order: U, V, W, pressure, k, epsilon, the inverse central coefficient.
constexpr int Variables = 7;
constexpr int Velocities = 3;  // the first three

std::array<double*, Variables> currentFields() { return {Cxvel, Cyvel, Czvel, Pres, Ckinen, Cepsilon, CinvAp}; }
std::array<double*, Variables> oldFields() {
    return {Cxvel_old, Cyvel_old, Czvel_old, Pres_old, Ckinen_old, Cepsilon_old, CinvAp_old};
}
bool all(const std::array<double*, Variables>& fields) {
    return std::all_of(fields.begin(), fields.end(), [](double* f) { return f != nullptr; });
}

// Some warnings concern every column of a broken table; the log names the
// first few and counts the rest.
class LimitedWarnings {
public:
    template <class... Args>
    void warn(const char* fmt, Args... args) {
        if (shown_ < Shown)
            zlog(fmt, args...);
        else
            ++more_;
        ++shown_;
    }
    ~LimitedWarnings() {
        if (more_ > 0) zlog("... and %d further columns like these\n", more_);
    }

private:
    static constexpr int Shown = 10;
    int shown_ = 0;
    int more_ = 0;
};

// The cell counts of the columns as the transfer may use them: the new count
// when the column's cells Bcell .. Bcell + n - 1 are cells of the grid, the old
// count when its old cells Bcell_old .. Bcell_old + u - 1 lie within the cell
// arrays that hold the old solution; 0 otherwise.
struct ColumnCounts {
    int columns = 0;           // bed columns 1..columns
    std::vector<int> now;      // n
    std::vector<int> before;   // u
};

bool columnTablesExist() { return Bcell && Bnocells && Bcell_old && Bnocells_old && Bkooi && Bkooj; }

ColumnCounts countColumns(bool report) {
    ColumnCounts counts;
    const bool tables = columnTablesExist();
    if (!tables || NoBedCells < 0 || NoBedCells >= bedColumnCapacity() || NoCells < 0 || NoCells >= MaxCeller) {
        if (report && tables)
            zlog("Error in InterpolateGrid: %d bed columns and %d cells do not fit the arrays; nothing is carried "
                 "over\n",
                 NoBedCells, NoCells);
        counts.now.assign(1, 0);
        counts.before.assign(1, 0);
        return counts;
    }
    counts.columns = NoBedCells;
    counts.now.assign(NoBedCells + 1, 0);
    counts.before.assign(NoBedCells + 1, 0);
    LimitedWarnings warnings;
    for (int b = 1; b <= NoBedCells; ++b) {
        const long long n = Bnocells[b], c0 = Bcell[b];
        if (n == 0 || (n > 0 && c0 >= 1 && c0 + n - 1 <= NoCells))
            counts.now[b] = static_cast<int>(n);
        else if (report)
            warnings.warn("Warning in InterpolateGrid: bed column %d has %d cells from cell %d, outside the %d cells "
                          "of the grid; it is left out\n",
                          b, Bnocells[b], Bcell[b], NoCells);
        const long long u = Bnocells_old[b], o0 = Bcell_old[b];
        if (u == 0 || (u > 0 && o0 >= 1 && o0 + u - 1 <= MaxCeller - 1))
            counts.before[b] = static_cast<int>(u);
        else if (report)
            warnings.warn("Warning in InterpolateGrid: bed column %d had %d cells from cell %d, outside the %d cells "
                          "the arrays hold; it is filled as a new column\n",
                          b, Bnocells_old[b], Bcell_old[b], MaxCeller - 1);
    }
    return counts;
}

// Bed column of grid column (i, j), 0 outside the grid lines or the numbering.
int columnAt(int i, int j) {
    if (!pointbed || i < 0 || i > G1 + 1 || j < 0 || j > G1_2 + 1) return 0;
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells ? b : 0;
}

// Bottom cell of grid column (i, j) from zval, 0 when it has none.
int bottomCellAt(int i, int j) {
    if (!zval || i < 0 || i > G1 + 1 || j < 0 || j > G1_2 + 1) return 0;
    const double z0 = zval[i][j][0];
    return z0 >= 1.0 && z0 < static_cast<double>(NoCells) + 1.0 ? static_cast<int>(z0) : 0;
}

// The four sides of a bottom cell the extrapolation looks at, in its order.
struct Side {
    int* const* link;  // neighbour cell on that side
    int di, dj;        // the neighbouring grid column
};
const std::array<Side, 4>& extrapolationSides() {
    static const std::array<Side, 4> sides = {{{&Ccelle, 1, 0}, {&Ccellw, -1, 0}, {&Ccelln, 0, 1}, {&Ccells, 0, -1}}};
    return sides;
}

int linkedCell(int* const* link, int c) {
    const int* table = *link;
    if (!table || c < 1) return 0;
    const int n = table[c];
    return n >= 1 && n <= NoCells ? n : 0;
}

// ---------------------------------------------------------------- main transfer

// Concentrations of sizes 1..nsed of new cell c and old cell o.
void setConcentrations(int c, int o, double factor) {
    if (!Cconc || !Cconc_old) return;
    for (int s = 1; s <= sizes(); ++s) Cconc[s][c] = Cconc_old[s][o] * factor;
}

void copyCell(int c, int o, double velocityFactor, double concFactor) {
    const auto now = currentFields();
    const auto old = oldFields();
    for (int v = 0; v < Variables; ++v) now[v][c] = old[v][o] * (v < Velocities ? velocityFactor : 1.0);
    setConcentrations(c, o, concFactor);
}

int interpolationMethod() {
    const int method = F147_2;
    const bool known = (method == 0 && Cz_old) || method == 1 || method == 2;
    if (known) return method;
    static OncePerLog warned;
    if (warned.first()) {
        if (method == 0)
            zlog("Warning in InterpolateGrid: the old cell levels are missing; columns are interpolated by cell "
                 "index\n");
        else
            zlog("Warning in InterpolateGrid: F 147 interpolation method %d is unknown; columns are interpolated by "
                 "cell index\n",
                 method);
    }
    return 1;
}

// Middle cell k (1..n-2) of a column whose cell count changed from u to n:
// the old cell below (lower index), and the weights of it and the one above.
struct Between {
    int lower;
    double wLower;
    double wUpper;
};

Between between(int method, int k, int n, int u, int c0, int o0) {
    if (method == 0) {
        const double z = Cz[c0 + k];
        int i = u - 1;
        for (int t = 1; t <= u - 1; ++t)
            if (Cz_old[o0 + t] > z) {
                i = t;
                break;
            }
        double e = (Cz_old[o0 + i] - z) / (Cz_old[o0 + i] - Cz_old[o0 + i - 1]);
        if (std::isnan(e)) e = 0.0;
        e = std::clamp(e, 0.0, 1.0);
        return {i - 1, e, 1.0 - e};
    }
    if (method == 1) {
        const double d = std::clamp(static_cast<double>(k + 1) * u / n, 1.0, static_cast<double>(u - 1));
        const int i = static_cast<int>(d);
        const double f = d - i;
        return {i - 1, 1.0 - f, f};
    }
    const double e = (k + 0.5) * u / n + 0.5;
    const int i = std::clamp(static_cast<int>(e), 1, u - 1);
    const double f = std::clamp(e - i, 0.0, 1.0);
    return {i - 1, 1.0 - f, f};
}

void transferColumn(int b, int n, int u) {
    if (n == 0 || u == 0) return;  // dry now, or newly wet (the extrapolation fills it)
    const int c0 = Bcell[b], o0 = Bcell_old[b];
    const double r = std::max(ColumnDepth_old[b], 0.001) / (ColumnDepth[b] + 1e-20);
    const double a = (F518 == 1 && r < 1.0) ? r : 1.0;
    const auto now = currentFields();
    const auto old = oldFields();

    if (n == u) {
        for (int m = 0; m < n; ++m) copyCell(c0 + m, o0 + m, a, r);
        return;
    }
    if (u == 1) {
        int c = c0;
        for (int m = 0; m < n && c > 0; ++m, c = linkedCell(&Ccellt, c)) copyCell(c, o0, a, r);
        return;
    }
    if (n == 1) {
        for (int v = 0; v < Variables; ++v) {
            double sum = 0;
            for (int m = 0; m < u; ++m) sum += old[v][o0 + m];
            now[v][c0] = sum / u * a;
        }
        if (Cconc && Cconc_old)
            for (int s = 1; s <= sizes(); ++s) {
                double sum = 0;
                for (int m = 0; m < u; ++m) sum += Cconc_old[s][o0 + m];
                Cconc[s][c0] = sum / u * a * r;
            }
        return;
    }

    // Both counts at least 2 and different: bottom to bottom, top to top, the
    // cells between interpolated between two neighbouring old cells.
    copyCell(c0, o0, 1.0, 1.0);
    copyCell(c0 + n - 1, o0 + u - 1, 1.0, 1.0);
    const int method = interpolationMethod();
    for (int k = 1; k <= n - 2; ++k) {
        const Between w = between(method, k, n, u, c0, o0);
        const int lo = o0 + w.lower, hi = lo + 1, c = c0 + k;
        for (int v = 0; v < Variables; ++v) now[v][c] = old[v][lo] * w.wLower + old[v][hi] * w.wUpper;
        if (Cconc && Cconc_old)
            for (int s = 1; s <= sizes(); ++s) Cconc[s][c] = Cconc_old[s][lo] * w.wLower + Cconc_old[s][hi] * w.wUpper;
    }
    // By relative height the suspended content of the column is kept.
    if (method == 2 && Ckdist_old && Cconc && Cconc_old)
        for (int s = 1; s <= sizes(); ++s) {
            double before = 0, after = 0;
            for (int m = 0; m < u; ++m) before += Cconc_old[s][o0 + m] * Ckdist_old[o0 + m];
            for (int m = 0; m < n; ++m) after += Cconc[s][c0 + m] * Ckdist[c0 + m];
            const double factor = before / (after + 1e-30);
            for (int m = 0; m < n; ++m) Cconc[s][c0 + m] *= factor;
        }
}

// ---------------------------------------------------------------- extrapolation

// Sum of the contributions of up to four neighbours.
struct Contributions {
    std::array<double, Variables> sum{};
    int count = 0;
    void add(const std::array<double*, Variables>& fields, int c) {
        for (int v = 0; v < Variables; ++v) sum[v] += fields[v][c];
        ++count;
    }
};

// Gives the bottom cell of column b the mean of the contributions (k and
// epsilon times the F 147 factors, the velocities as the sum times the F 147
// velocity factor) and no concentration; the cells above copy it.
void fillColumn(int b, int n, const Contributions& from) {
    const int l = from.count;
    std::array<double, Variables> value{};
    for (int v = 0; v < Velocities; ++v) value[v] = from.sum[v] * F147_4;
    value[3] = from.sum[3] / l;
    value[4] = from.sum[4] * F147_5 / l;
    value[5] = from.sum[5] * F147_6 / l;
    value[6] = from.sum[6] / l;
    const auto now = currentFields();
    for (int m = 0; m < n; ++m) {
        const int c = Bcell[b] + m;
        for (int v = 0; v < Variables; ++v) now[v][c] = value[v];
        if (Cconc)
            for (int s = 0; s <= sizes(); ++s) Cconc[s][c] = 0.0;
    }
}

bool newlyWet(const ColumnCounts& counts, int b) { return counts.now[b] > 0 && counts.before[b] == 0; }

bool extrapolationReady() { return columnTablesExist() && all(currentFields()) && Ccelle && Ccellw && Ccelln && Ccells; }

// Zeroes the given variables in every cell of the newly wet columns.
void clearNewColumns(const ColumnCounts& counts, bool allVariables) {
    const auto now = currentFields();
    for (int b = 1; b <= counts.columns; ++b) {
        if (!newlyWet(counts, b)) continue;
        for (int m = 0; m < counts.now[b]; ++m) {
            const int c = Bcell[b] + m;
            if (allVariables)
                for (int v = 0; v < Variables; ++v) now[v][c] = 0.0;
            else
                Pres[c] = 0.0;
        }
    }
}

// Variant B with F 147 value 3 or 4: every newly wet column of block 1 takes
// the bottom pressure of the nearest column of its i line that had cells,
// looking towards the nearer j edge of the block.
void pressureFromLine(const ColumnCounts& counts) {
    if (NoBlocks < 1) return;
    const GridBlock& block = Blocks[1];
    const int first = std::max(block.firstbedcell, 1), last = std::min(block.lastbedcell, counts.columns);
    for (int b = first; b <= last; ++b) {
        if (!newlyWet(counts, b)) continue;
        const int i = Bkooi[b], j = Bkooj[b];
        const int step = j > block.jlast / 2 + 1 ? -1 : 1;
        for (int jj = j + step; jj >= block.jfirst && jj <= block.jlast; jj += step) {
            const int nb = columnAt(i, jj);
            if (nb == 0 || counts.before[nb] == 0) continue;
            const double p = counts.now[nb] > 0 ? Pres[Bcell[nb]] : (Pres_old ? Pres_old[Bcell_old[nb]] : 0.0);
            for (int m = 0; m < counts.now[b]; ++m) Pres[Bcell[b] + m] = p;
            break;
        }
    }
}

// One column of variants B and C, when it still has no pressure: B takes the
// bottom cell's neighbour cells, C the bottom cells of the neighbouring grid
// columns. True when it was filled.
bool fillFromCurrent(const ColumnCounts& counts, int b, bool fromGridColumns) {
    if (!newlyWet(counts, b)) return false;
    const int c0 = Bcell[b];
    if (std::fabs(Pres[c0]) > NoPressure) return false;
    const auto now = currentFields();
    Contributions from;
    for (const Side& side : extrapolationSides()) {
        const int linked = linkedCell(side.link, c0);
        if (linked == 0) continue;
        const int c = fromGridColumns ? bottomCellAt(Bkooi[b] + side.di, Bkooj[b] + side.dj) : linked;
        if (c != 0 && std::fabs(Pres[c]) > NoPressure) from.add(now, c);
    }
    if (from.count == 0) return false;
    fillColumn(b, counts.now[b], from);
    return true;
}

void roundsFromCurrent(const ColumnCounts& counts, bool fromGridColumns) {
    for (int round = 0; round < F147; ++round) {
        int filled = 0;
        for (int b = 1; b <= counts.columns; ++b) filled += fillFromCurrent(counts, b, fromGridColumns);
        for (int b = counts.columns; b >= 1; --b) filled += fillFromCurrent(counts, b, fromGridColumns);
        if (filled == 0) break;
    }
}

// ---------------------------------------------------------------- soil and slide columns

// Hydrostatic pressure down a column from its top cell.
void hydrostaticFromTop(int top, int cells) {
    double depth = 0;
    for (int c = top, m = 0; c > 0 && m < cells; c = linkedCell(&Ccellb, c), ++m) {
        depth += Ckdist[c];
        Pres[c] = WaterWeight * depth;
        depth += Ckdist[c];
    }
}

void slideStates(const ColumnCounts& counts) {
    if (!Bthixo || !CslideState || !CslideRatio || !Cz) return;
    for (int k = 1; k <= NoBlocks; ++k) {
        const GridBlock& block = Blocks[k];
        if (block.soilBlock <= 0) continue;
        for (int b = std::max(block.firstbedcell, 1); b <= std::min(block.lastbedcell, counts.columns); ++b)
            for (int m = 0; m < counts.now[b]; ++m) {
                const int c = Bcell[b] + m;
                const bool above = Cz[c] > Bthixo[b];
                CslideState[c] = above ? F33_2 / 2 : -2;
                CslideRatio[c] = above ? 1.2 : 0.0;
            }
    }
}

void soilPressure() {
    const GridBlock& last = Blocks[NoBlocks];
    const int first = std::max(Blocks[2].cellstart, 1), end = std::min(last.cellend, NoCells);
    for (int c = first; c <= end; ++c)
        if (Ccellt[c] < last.cellstart) hydrostaticFromTop(c, NoCells);
}

// The columns of block 2 above their bottom cell, from the cells kept for them
// at the previous change (F 339).
void soilColumnsFromKeptCells(const ColumnCounts& counts) {
    if (!BcellAbove_old || NoBlocks < 2) return;
    const GridBlock& block = Blocks[2];
    for (int b = std::max(block.firstbedcell, 1); b <= std::min(block.lastbedcell, counts.columns); ++b) {
        const int n = counts.now[b], u = counts.before[b], c0 = Bcell[b];
        if (n <= 1 || linkedCell(&Ccellt, c0) == 0) continue;
        int q = BcellAbove_old[b];
        // A kept cell whose old cells would lie outside the arrays counts as none.
        if (q >= 2 && (u < 1 || static_cast<long long>(q) + std::max(u, n) - 1 > MaxCeller - 1)) q = 0;
        if (n == u && q >= 1) {
            for (int m = 1; m < n; ++m) {
                const int c = c0 + m, o = q + m - 1;
                Cxvel[c] = Cxvel_old[o];
                Cyvel[c] = Cyvel_old[o];
                Czvel[c] = Czvel_old[o];
                Pres[c] = Pres_old[o];
            }
        } else if (q < 2) {
            for (int c = c0; c < c0 + n; ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
            hydrostaticFromTop(c0 + n - 1, n);
        } else {
            double u_ = 0, v_ = 0, w_ = 0, height = 0;
            for (int m = 0; m < u - 1; ++m) {
                u_ += Cxvel_old[q + m];
                v_ += Cyvel_old[q + m];
                w_ += Czvel_old[q + m];
                height += Ckdist[q + m];
            }
            if (std::isnan(height)) fatalError(-8, "Error in extrapolation, AAA\n\n");
            const int cells = std::max(u - 1, 1);
            for (int c = c0 + 1; c < c0 + n; ++c) {
                Cxvel[c] = u_ / cells;
                Cyvel[c] = v_ / cells;
                Czvel[c] = w_ / cells;
            }
            Cxvel[c0] = Cyvel[c0] = Czvel[c0] = 0.0;
        }
    }
}

void soilAndSlideColumns(const ColumnCounts& counts) {
    if (F236 <= 0 || NoBlocks < 1) return;
    if (Iter.load() > 0) slideStates(counts);
    if (NoBlocks >= 2 && Blocks[NoBlocks].soilBlock > 0) soilPressure();
    if (F236 != 1 && F339 > 0) soilColumnsFromKeptCells(counts);
}

// ---------------------------------------------------------------- after the transfer

// Columns that fell dry leave the suspended sediment of their old bottom cell
// as a deposit: concentration x cell height x sediment density (t/m3) x 1000.
void depositDriedColumns(const ColumnCounts& counts) {
    if (F417 <= 0 || !Bplastic || !Cconc_old) return;
    for (int b = 1; b <= counts.columns; ++b) {
        const int u = counts.before[b];
        if (u == 0 || counts.now[b] != 0) continue;
        const int o = Bcell_old[b];
        // The old cell's height: the kept half heights when the transfer keeps
        // them, else the mean over the old column.
        const double half = F147_2 == 2 && Ckdist_old ? Ckdist_old[o] : ColumnDepth_old[b] / (2.0 * u);
        for (int s = 1; s <= sizes(); ++s) Bplastic[s][b] += Cconc_old[s][o] * 2.0 * half * F11 * 1000.0;
    }
}

void keepNewSolutionAsOld(const ColumnCounts& counts) {
    if (Cconc) {
        for (int c = 1; c <= NoCells; ++c) {
            double sum = 0;
            for (int s = 1; s <= sizes(); ++s) sum += Cconc[s][c];
            Cconc[0][c] = sum;
        }
        if (Cconc_old)
            for (int s = 0; s <= sizes(); ++s)
                for (int c = 1; c <= NoCells; ++c) Cconc_old[s][c] = Cconc[s][c];
    }
    const auto now = currentFields();
    const auto old = oldFields();
    for (int v = 0; v < Variables; ++v)
        if (now[v] && old[v])
            for (int c = 1; c <= NoCells; ++c) old[v][c] = now[v][c];

    if (F339 > 0 && BcellAbove_old && counts.columns > 0 && NoBlocks >= 2 && Blocks[2].lastbedcell > 1) {
        for (int b = std::max(Blocks[1].firstbedcell, 1); b <= std::min(Blocks[1].lastbedcell, counts.columns); ++b)
            BcellAbove_old[b] = 0;
        // The next transfer reads the old solution by this grid's cell numbers,
        // so the cell kept is the one above this grid's bottom cell.
        for (int b = std::max(Blocks[2].firstbedcell, 1); b <= std::min(Blocks[2].lastbedcell, counts.columns); ++b)
            BcellAbove_old[b] = counts.now[b] > 0 ? linkedCell(&Ccellt, Bcell[b]) : 0;
    }
}

void reportConcentrations() {
    if (!debugLetter() || !Cconc) return;
    for (int s = 0; s <= sizes(); ++s)
        for (int c = 1; c <= NoCells; ++c)
            if (Cconc[s][c] < 0.0 || Cconc[s][c] > 1.0)
                zlog("Error in extrapolation of concentrations, Cconc[%d][%d] = %lf\n", s, c, Cconc[s][c]);
}

// Evens out bed pressures of neighbouring columns whose difference exceeds two
// hydrostatic heads over the neighbour's half size.
void smoothPair(int o, int e, const double* halfSize) {
    if (o == 0 || e == 0) return;
    if (std::fabs(Pres[o] - Pres[e]) / (halfSize[e] * 19620.0) <= 1.0) return;
    const double t = (Pres[o] + Pres[e]) / 2.0 * 0.33;
    Pres[o] = 0.67 * Pres[o] + t;
    Pres[e] = 0.67 * Pres[e] + t;
    for (int bottom : {o, e}) {
        int c = linkedCell(&Ccellt, bottom);
        for (int m = 0; c > 0 && m < NoCells; c = linkedCell(&Ccellt, c), ++m) Pres[c] = Pres[bottom];
    }
}

void smoothBedPressure() {
    if (F554 < 1 || F554 > 99 || !Pres || !Cidist || !Cjdist) return;
    for (int pass = 0; pass < F554; ++pass)
        for (int k = 1; k <= NoBlocks; ++k) {
            const GridBlock& block = Blocks[k];
            if (!blockTakesPart(block, ColumnWork::Grid)) continue;
            for (int i = block.ifirst; i <= block.ilast; ++i)
                for (int j = block.jfirst; j <= block.jlast - 1; ++j)
                    smoothPair(bottomCellAt(i, j), bottomCellAt(i, j + 1), Cjdist);
            for (int i = block.ifirst; i <= block.ilast - 1; ++i)
                for (int j = block.jfirst; j <= block.jlast; ++j)
                    smoothPair(bottomCellAt(i, j), bottomCellAt(i + 1, j), Cidist);
        }
}

// ---------------------------------------------------------------- the check

struct CheckSide {
    char letter;
    int* const* link;
    int di, dj;
    const char* name;
};

void reportColumn(int b) {
    zlog("Bcellt_old(%d) = %d, Bnocells_old = %d, Bnocells = %d\n", b, Bcell_old[b], Bnocells_old[b], Bnocells[b]);
}

double oldPressure(int c) { return Pres_old && c >= 0 && c < MaxCeller ? Pres_old[c] : 0.0; }

}  // namespace

void extrapolateNewCellsA() {
    if (!extrapolationReady()) return;
    const ColumnCounts counts = countColumns(false);
    clearNewColumns(counts, false);
    const bool fromOld = all(oldFields());
    const auto now = currentFields();
    const auto old = oldFields();
    for (int pass = 1; pass <= F147; ++pass)
        for (int b = 1; b <= counts.columns; ++b) {
            if (!newlyWet(counts, b)) continue;
            const int c0 = Bcell[b];
            Contributions from;
            for (const Side& side : extrapolationSides()) {
                if (linkedCell(side.link, c0) == 0) continue;
                const int nb = columnAt(Bkooi[b] + side.di, Bkooj[b] + side.dj);
                if (nb == 0 || counts.now[nb] == 0) continue;
                if (counts.before[nb] > 0) {
                    if (fromOld) from.add(old, Bcell_old[nb]);
                } else if (F147_3 == 1 && pass > 1 && std::fabs(Pres[Bcell[nb]]) > NoPressure) {
                    from.add(now, Bcell[nb]);
                }
            }
            if (from.count > 0) fillColumn(b, counts.now[b], from);
        }
}

void extrapolateNewCellsB() {
    if (!extrapolationReady()) return;
    const ColumnCounts counts = countColumns(false);
    clearNewColumns(counts, true);
    if (F147_3 == 4 && Iter.load() > 0) pressureFromLine(counts);
    roundsFromCurrent(counts, false);
    if (F147_3 == 3 && Iter.load() > 0) pressureFromLine(counts);
}

void extrapolateNewCellsC() {
    if (!extrapolationReady()) return;
    const ColumnCounts counts = countColumns(false);
    clearNewColumns(counts, true);
    roundsFromCurrent(counts, true);
    if (NoBlocks < 1) return;
    const GridBlock& block = Blocks[1];
    for (int b = 1; b <= counts.columns; ++b) {
        if (!newlyWet(counts, b) || std::fabs(Pres[Bcell[b]]) >= NoPressure) continue;
        double sum = 0;
        int count = 0;
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int c = bottomCellAt(Bkooi[b], j);
            if (c != 0 && Pres[c] != 0.0) {
                sum += Pres[c];
                ++count;
            }
        }
        const double p = count > 0 ? sum / count : 0.0;
        for (int m = 0; m < counts.now[b]; ++m) {
            const int c = Bcell[b] + m;
            Cxvel[c] = Cyvel[c] = Czvel[c] = Ckinen[c] = Cepsilon[c] = 0.0;
            Pres[c] = p;
        }
    }
}

void checkPressureExtrapolation() {
    if (!debugLetter() || !extrapolationReady() || !Cidist || !Cjdist) return;
    const ColumnCounts counts = countColumns(false);
    const int unchecked = (F236 >= 1 && F371 == 0 && NoBlocks >= 2) ? Blocks[2].firstbedcell : 0;
    const std::array<CheckSide, 4> listed = {{{'n', &Ccelln, 0, 1, "north"},
                                              {'s', &Ccells, 0, -1, "south"},
                                              {'e', &Ccelle, 1, 0, "east"},
                                              {'w', &Ccellw, -1, 0, "west"}}};
    const std::array<CheckSide, 4> gradient = {{{'s', &Ccells, 0, -1, "south"},
                                                {'n', &Ccelln, 0, 1, "north"},
                                                {'e', &Ccelle, 1, 0, "east"},
                                                {'w', &Ccellw, -1, 0, "west"}}};
    for (int b = 1; b <= counts.columns; ++b) {
        if (!newlyWet(counts, b)) continue;
        const int c0 = Bcell[b], i = Bkooi[b], j = Bkooj[b];
        if (std::fabs(Pres[c0]) < NoPressure && b >= unchecked) {
            zlog("Error in extrapolation, non-interpolated pressure\n");
            if (F147_3 == 0 || F147_3 == 1)
                zlog("The problem could be due to the choise on the F 147 data set in the control file.\n");
            zlog("BCell = %d, pointbed = %d, Cellno = %d\n", b, columnAt(i, j), c0);
            if (BwetFlag) zlog("Bponds = %d\n", BwetFlag[b]);
            zlog("Pres = %lf, Pres_old = %lf\n", Pres[c0], oldPressure(c0));
            zlog("Iter %d, Grid no. [%d,%d]\n", Iter.load(), i, j);
            reportColumn(b);
            for (const CheckSide& side : listed) {
                const int c = linkedCell(side.link, c0), nb = columnAt(i + side.di, j + side.dj);
                zlog("Ccell%c, Bcellt_old, Pres_old, Pres, %c = %d, %d, %lf %lf\n", side.letter, side.letter, c,
                     Bcell_old[nb], oldPressure(Bcell_old[nb]), Pres[c]);
            }
        }
        for (const CheckSide& side : gradient) {
            const int c = linkedCell(side.link, c0);
            if (c == 0) continue;
            const double* half = side.di != 0 ? Cidist : Cjdist;
            const double g = 1e-4 * std::fabs(Pres[c] - Pres[c0]) / (half[c] + half[c0]);
            if (!(g > F490_2)) continue;
            zlog("Warning in extrapolation, too high pressure gradients-%s\n", side.name);
            zlog("BCell = %d, pointbed = %d, Cellno = %d, grad = %lf\n", b, columnAt(i, j), c0, g);
            zlog("Pres = %lf, Pres_old = %lf, Pres_%c = %lf\n", Pres[c0], oldPressure(c0), side.letter, Pres[c]);
            zlog("Iter %d, Grid no. [%d,%d]\n", Iter.load(), i, j);
            reportColumn(b);
            for (const CheckSide& other : listed) {
                const int nb = columnAt(i + other.di, j + other.dj);
                zlog("Bcellt_old, Pres_old, %c = %d, %lf\n", other.letter, Bcell_old[nb], oldPressure(Bcell_old[nb]));
            }
        }
    }
}

void InterpolateGrid() {
    if (InterpolationPending != 1) return;
    makeBedColumnArrays();
    const ColumnCounts counts = countColumns(true);

    if (Bnocells && Cxvel_old && all(currentFields()) && all(oldFields()) && Ccellt && Ckdist && Cz) {
        if (Cconc)
            for (int s = 1; s <= sizes(); ++s)
                for (int c = 0; c <= NoCells; ++c) Cconc[s][c] = 0.0;
        if (CslideState && CslideRatio)
            for (int c = 0; c <= NoCells; ++c) {
                CslideState[c] = 0;
                CslideRatio[c] = 0.0;
            }
        if (tracing()) zlog("In InterpolateGrid before interpolation %d %d\n", NoCells, NoCellsWritten);
        for (int b = 1; b <= counts.columns; ++b) transferColumn(b, counts.now[b], counts.before[b]);

        if (tracing()) zlog("In InterpolateGrid before extrapolation\n");
        if (F147_3 >= 2 && F147_3 <= 4)
            extrapolateNewCellsB();
        else if (F147_3 == 5)
            extrapolateNewCellsC();
        else
            extrapolateNewCellsA();
        if (tracing()) zlog("In InterpolateGrid after extrapolation\n");

        if (Iter.load() > 2 && F490 == 1) checkPressureExtrapolation();
        soilAndSlideColumns(counts);
    }

    depositDriedColumns(counts);
    keepNewSolutionAsOld(counts);
    reportConcentrations();
    smoothBedPressure();
    pausePoint(40, "PauseFlag = 40");
}
