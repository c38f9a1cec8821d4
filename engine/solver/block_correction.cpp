// The block correction of an equation: one uniform correction of Cf per grid
// line of the flagged blocks, so that the equations summed over each line
// hold, the lines coupled to their neighbours through the summed side
// coefficients and solved directly by the tridiagonal algorithm, first along j
// (lines of constant j), then along i.
//
// For a line of constant j, the cells of its columns i = ifirst..ilast (each
// column walked up from its bottom cell), leaving out fixed cells:
//   D  = sum (Cap - Cat - Cab - Cae [not at ilast] - Caw [not at ifirst]),
//   a+ = sum Can, a- = sum Cas,
//   R  = sum (Csource - Cap f + Cat f(t) + Cab f(b) + Caw f(w) + Cae f(e)
//             + Cas f(s) + Can f(n)),
// the vertical and inner side couplings leaving D because those neighbours get
// the same correction; across the block's edge the correction counts as 0.
// Lines of constant i exchange the roles of the i and j sides. A correction c
// of every line then satisfies D c(k) - a+ c(k+1) - a- c(k-1) = R(k).
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/solver/parallel/chunks.h"
#include "engine/solver/point_update.h"
#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr double FixedCap = 1e15;

bool flagged(const GridBlock& block) { return block.auxKind == 0 && block.sedimentActive == 1; }

inline double valueAt(int c) { return c > 0 ? Cf[c] : 0.0; }

// The residual of cell c's equation, terms in a fixed order.
[[gnu::always_inline]] inline double cellResidual(int c) {
    double r = Csource[c] - Cap[c] * Cf[c];
    r += Cat[c] * valueAt(Ccellt[c]);
    r += Cab[c] * valueAt(Ccellb[c]);
    r += Caw[c] * valueAt(Ccellw[c]);
    r += Cae[c] * valueAt(Ccelle[c]);
    r += Cas[c] * valueAt(Ccells[c]);
    r += Can[c] * valueAt(Ccelln[c]);
    return r;
}

// body(c) for the cells of column (i, j), from its bottom cell up. A column
// never holds more cells than the grid.
template <class Body>
void forColumnCells(int i, int j, Body body) {
    int c = static_cast<int>(zval[i][j][0]);
    for (int n = 0; c > 0 && c <= NoCells && n < NoCells; ++n, c = Ccellt[c]) body(c);
}

// A held cell (Cap at least FixedCap) is not corrected with its line: it
// follows its own equation, which ties it to the cells above and below it in
// its column (they take the column's correction) with the share
// (Cab + Cat) / Cap of it. The water-surface condition of the pressure
// correction holds a top cell at about a third of the cell below it, a wall
// value holds its cell at none. Taken as moving with the whole correction,
// the held top cells left the lines of a free-surface channel without the
// level the condition gives them: the line corrections came out tens of
// times too large, the first correction pushed the water up through every
// top cell and the run diverged in its second outer iteration. A cell that
// is not held follows with the whole correction (a share of exactly 1).
// Whether the equation being corrected holds any cell, found once per
// correction: without one every share is exactly 1, and the line sums need
// not read the neighbours' central coefficients (a quarter of the
// correction's time on the channel, where the pressure holds no cell).
bool AnyHeld = true;

inline double followedShare(int c) {
    if (!AnyHeld || c < 1 || c > NoCells || Cap[c] < FixedCap) return 1.0;
    return (Cab[c] + Cat[c]) / Cap[c];
}

struct LineSums {
    double d = 0.0;
    double ahead = 0.0;   // coupling towards the next line
    double behind = 0.0;  // towards the previous line
    double r = 0.0;
};

// Where each cell of the flagged blocks lies: its block and the (i, j) of its
// column; 0 for the cells of other blocks. A block's side neighbour need not
// lie in the column beside it: around a hole joined to another block (the
// refined block of F 130 and the coarse grid around it), and in the fan of
// the refined block's edge, where a side neighbour lies one line ahead or
// behind or in the other block. Taken anew for every correction.
//
// The table keeps for every cell one key per line direction, the block and
// the line in one number (block x stride + line, `stride` more than any line
// number and its neighbours), and a key far from every block's for the cells
// of no flagged block, so that placing a neighbour reads one number: the
// difference of two keys is the difference of their lines within a block
// and never 0 or 1 apart across blocks.
struct CellLines {
    std::vector<int> keyI, keyJ;
    int stride = 0;
    int key(int block, int line) const { return block * stride + line; }
};
// The key of a cell of no flagged block.
constexpr int NoLineKey = -(1 << 30);

// The team steps below take `chunks` 0 on a thread that works alone (the
// caller may be inside a parallel region of its own): the whole range at
// once and no barrier. Otherwise every thread of the team of this region
// calls them.
void teamBarrier(int chunks) {
    if (chunks > 0) {
#pragma omp barrier
    }
}

// The calling thread's chunks (of `chunks`) of first..last, each as
// body(from, to).
template <class Body>
void eachOfMyChunks(int first, int last, int chunks, Body body) {
    if (last < first) return;
    if (chunks <= 0) {
        body(first, last);
        return;
    }
    chunks = std::min(chunks, last - first + 1);
    const int length = chunkLength(first, last, chunks);
    const IndexRange mine = myChunks(chunks);
    for (int k = mine.first; k <= mine.last; ++k) {
        const IndexRange r = chunkRange(first, last, chunks, k, length);
        body(r.first, r.last);
    }
}

// Fills `lines` (room for cells 0..NoCells) on the team: cleared in chunks
// of cells, then the columns of each flagged block in chunks, block after
// block as on one thread (a later block's entry of a cell stays). Every
// thread of the team calls it; it ends with a barrier.
void fillCellLines(CellLines& lines, int chunks) {
    eachOfMyChunks(0, NoCells, chunks, [&](int from, int to) {
        std::fill(lines.keyI.begin() + from, lines.keyI.begin() + to + 1, NoLineKey);
        std::fill(lines.keyJ.begin() + from, lines.keyJ.begin() + to + 1, NoLineKey);
    });
    teamBarrier(chunks);
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!flagged(block)) continue;
        eachOfMyChunks(block.ifirst, block.ilast, chunks, [&](int from, int to) {
            for (int i = from; i <= to; ++i)
                for (int j = block.jfirst; j <= block.jlast; ++j)
                    forColumnCells(i, j, [&](int c) {
                        lines.keyI[static_cast<size_t>(c)] = lines.key(b, i);
                        lines.keyJ[static_cast<size_t>(c)] = lines.key(b, j);
                    });
        });
        teamBarrier(chunks);
    }
}

// A line of one block: its number, and the table of the line number of every
// cell (the j or the i of its column) with the block of every cell. A side
// neighbour in the same line shares the correction; one in the next or the
// previous line of the block couples to that line's correction; any other
// (another block, or two lines away) counts with a correction of 0, its
// coefficient staying in D. Along a block of whole lines these are the block
// edges of the plain rule.
struct LineOf {
    int key;             // the line's key (CellLines)
    const int* keyOfCell;  // the cells' keys of the line's direction
    int cells;           // NoCells

    // The line of cell c relative to this one: 0, 1 or -1 within the block,
    // anything else (no cell, another block, a line further away) otherwise.
    int offset(int c) const {
        if (static_cast<unsigned>(c - 1) >= static_cast<unsigned>(cells)) return 2;
        return keyOfCell[c] - key;
    }
};

// Column (i, j) in a line: `high` and `low` are the coefficients of the side
// neighbours across the line's direction (east and west for a line of
// constant j, north and south for one of constant i), which leave D where
// that neighbour belongs to the same line; `ahead` and `behind` those of the
// neighbours on the next and the previous line.
struct LineSides {
    const double* high;
    const double* low;
    const double* ahead;
    const double* behind;
    const int* highCell;
    const int* lowCell;
    const int* aheadCell;
    const int* behindCell;
};

void addToLine(LineSums& s, const LineSides& sides, int i, int j, bool lowIn, bool highIn) {
    forColumnCells(i, j, [&](int c) {
        if (Cap[c] >= FixedCap) return;
        double d = Cap[c] - Cat[c] * followedShare(Ccellt[c]) - Cab[c] * followedShare(Ccellb[c]);
        if (highIn) d -= sides.high[c] * followedShare(sides.highCell[c]);
        if (lowIn) d -= sides.low[c] * followedShare(sides.lowCell[c]);
        s.d += d;
        s.ahead += sides.ahead[c] * followedShare(sides.aheadCell[c]);
        s.behind += sides.behind[c] * followedShare(sides.behindCell[c]);
        s.r += cellResidual(c);
    });
}

// The same sums with every side neighbour placed by its own line.
void addToLineByNeighbours(LineSums& s, const LineSides& sides, const LineOf& line, int i, int j) {
    // The arrays in local pointers and the sums in locals: the loop reads
    // them for every cell, and stores into the sums would otherwise make the
    // compiler read every address again.
    const double *const high = sides.high, *const low = sides.low, *const aheadOf = sides.ahead,
                        *const behindOf = sides.behind;
    const int *const highCell = sides.highCell, *const lowCell = sides.lowCell, *const aheadCell = sides.aheadCell,
                     *const behindCell = sides.behindCell;
    const LineOf place = line;
    LineSums sum = s;
    forColumnCells(i, j, [&](int c) {
        if (Cap[c] >= FixedCap) return;
        double d = Cap[c] - Cat[c] * followedShare(Ccellt[c]) - Cab[c] * followedShare(Ccellb[c]);
        const int n[4] = {highCell[c], lowCell[c], aheadCell[c], behindCell[c]};
        const double a[4] = {high[c] * followedShare(n[0]), low[c] * followedShare(n[1]),
                             aheadOf[c] * followedShare(n[2]), behindOf[c] * followedShare(n[3])};
        double ahead = 0.0, behind = 0.0;
        // Each coefficient goes to the sum its neighbour's line gives, in the
        // order of the sides; a side not in a sum adds nothing to it (the
        // sums are taken as they stand instead of adding a zero, so that a
        // sum keeps its bits, the sign of a zero among them).
        for (int k = 0; k < 4; ++k) {
            const int o = place.offset(n[k]);
            if (o == 0) d -= a[k];
            if (o == 1) ahead += a[k];
            if (o == -1) behind += a[k];
        }
        sum.d += d;
        sum.ahead += ahead;
        sum.behind += behind;
        sum.r += cellResidual(c);
    });
    s = sum;
}

void addToJLine(LineSums& s, int i, int j, bool westIn, bool eastIn) {
    addToLine(s, {Cae, Caw, Can, Cas, Ccelle, Ccellw, Ccelln, Ccells}, i, j, westIn, eastIn);
}

void addToILine(LineSums& s, int i, int j, bool southIn, bool northIn) {
    addToLine(s, {Can, Cas, Cae, Caw, Ccelln, Ccells, Ccelle, Ccellw}, i, j, southIn, northIn);
}

void correctColumn(int i, int j, double correction) {
    forColumnCells(i, j, [correction](int c) {
        Cf[c] += Cap[c] >= FixedCap ? followedShare(c) * correction : correction;
    });
}

// The tridiagonal solve of lines 1..n, fed line by line: forward() in
// increasing order, then back() in decreasing order, which gives each line's
// correction. Entry 0 of the forward coefficients stands before the first
// line. TdmaP and TdmaQ hold them where the lines fit; a longer system (the
// chained lines of many blocks) gets scratch of its own size.
class LineSystem {
public:
    explicit LineSystem(int lines) {
        const long long capacity = std::max({static_cast<long long>(G1), static_cast<long long>(G1_2),
                                             static_cast<long long>(znumber)}) + 2;
        if (TdmaP && TdmaQ && lines + 1 <= capacity) {
            p_ = TdmaP;
            q_ = TdmaQ;
        } else {
            static thread_local std::vector<double> p, q;
            if (p.size() < static_cast<size_t>(lines) + 1) {
                p.resize(static_cast<size_t>(lines) + 1);
                q.resize(static_cast<size_t>(lines) + 1);
            }
            p_ = p.data();
            q_ = q.data();
        }
        p_[0] = q_[0] = 0.0;
    }
    // With scratch of the caller's (room for lines + 1 entries each).
    LineSystem(double* p, double* q) : p_(p), q_(q) { p_[0] = q_[0] = 0.0; }

    // A line `apart` takes no correction of its own (see followedLine).
    void forward(const LineSums& s, bool apart = false) {
        ++k_;
        double d = s.d - p_[k_ - 1] * s.behind;
        if (apart || std::fabs(d / (s.d + 1e-20)) < 1e-10) d = 1e30;
        p_[k_] = s.ahead / d;
        q_[k_] = (s.behind * q_[k_ - 1] + s.r) / d;
    }

    double back() {
        c_ = c_ * p_[k_] + q_[k_];
        --k_;
        return c_;
    }

private:
    double* p_ = nullptr;
    double* q_ = nullptr;
    int k_ = 0;
    double c_ = 0.0;
};

LineSums jLineSums(const GridBlock& block, int j) {
    LineSums s;
    for (int i = block.ifirst; i <= block.ilast; ++i) addToJLine(s, i, j, i != block.ifirst, i != block.ilast);
    return s;
}

// The line j of block b, each side neighbour placed by its own line.
LineSums jLineSumsByNeighbours(int b, int j, const CellLines& lines) {
    const GridBlock& block = Blocks[b];
    const LineOf line{lines.key(b, j), lines.keyJ.data(), NoCells};
    const LineSides sides{Cae, Caw, Can, Cas, Ccelle, Ccellw, Ccelln, Ccells};
    LineSums s;
    for (int i = block.ifirst; i <= block.ilast; ++i) addToLineByNeighbours(s, sides, line, i, j);
    return s;
}

void correctJLine(const GridBlock& block, int j, double correction) {
    for (int i = block.ifirst; i <= block.ilast; ++i) correctColumn(i, j, correction);
}

// The lines i = from..to of block b, each side neighbour placed by its own
// line, into sums[i - first]. A line of constant i takes its columns in
// ascending j; the columns of one j are taken together for all the lines,
// since the grid numbers the columns of a block along i first: the cells are
// then read in the order they lie in memory instead of one column per
// stride of a whole row, and each line still adds its columns in ascending j.
void iLineSumsByNeighbours(int b, int from, int to, int first, const CellLines& lines, LineSums* sums) {
    const GridBlock& block = Blocks[b];
    const LineSides sides{Can, Cas, Cae, Caw, Ccelln, Ccells, Ccelle, Ccellw};
    for (int i = from; i <= to; ++i) sums[i - first] = LineSums{};
    for (int j = block.jfirst; j <= block.jlast; ++j)
        for (int i = from; i <= to; ++i)
            addToLineByNeighbours(sums[i - first], sides, LineOf{lines.key(b, i), lines.keyI.data(), NoCells}, i, j);
}

// The corrections of lines i = from..to, in the same order of columns.
void correctILines(const GridBlock& block, int from, int to, int first, const double* corrections) {
    for (int j = block.jfirst; j <= block.jlast; ++j)
        for (int i = from; i <= to; ++i) correctColumn(i, j, corrections[i - first]);
}

// Lines first..last of one block as one system. The sums of a line and its
// correction touch only that line's cells, and each line is summed by one
// thread in the same order whatever the thread count, so the line sums and
// the corrections run in chunks of lines with the serial result bit for bit.
// Every cell's terms are read twice here, which on a wide channel cost as
// much as several sweeps when left to one thread. The tridiagonal solve, a
// few operations per line, runs on every thread of the team at once, each
// into its own scratch: the same operations in the same order on each, so
// every thread has the serial corrections without waiting for one thread to
// solve (a barrier less per line direction; on a busy machine each barrier
// wakes sleeping threads). Every thread of the team calls it with the same
// sums `s` (room for the lines); it ends with a barrier unless `last` says
// that the team ends right after it (the end of a parallel region waits
// anyway).
// `sums(from, to)` fills s[line - first] of the lines from..to, and
// `correct(from, to, c)` applies c[line - first] to them; where
// `correctOver` is given (not empty), the corrections are applied in chunks
// of that range instead, whose meaning is the caller's (each cell takes its
// one correction whichever thread adds it).
// The line that line `line` of the `lines` sums s follows, or -1 for a line
// solved for itself. A line follows the line beside it with the larger D
// when its own D (its coupling to the lines beside it and to the
// boundaries) is below ApartShare of that D: it is a pocket of water reached
// only through faces of millimetres, as a sliver wetted on a bank column
// beside the outlet or the inlet whose neighbours along the line are dry.
// Its summed equation cannot carry its residual: solved for itself its
// correction R / D came out thousands of times the others' and went through
// the velocity correction into the cells beside it (11 m/s in a 3.6 cm cell
// of a trapezoid's outlet bank), and the run diverged. Held at no
// correction instead, it left the other lines a system short of singular by
// the tiny coupling, and they all moved by thousands. So it moves with the
// line it follows: its residual is left to the point solver and its
// couplings leave the system, whose lines keep their datum as without the
// pocket. Ordinary lines lie far above the share: a fifth of their
// neighbours' D or more on the channel, the trapezoid, a 2 km reach and 40
// levels, against 1e-7 for the sliver.
constexpr double ApartShare = 1e-3;

bool looselyTied(const LineSums* s, int line, int lines) {
    const double beside = std::max(line > 0 ? s[line - 1].d : 0.0, line + 1 < lines ? s[line + 1].d : 0.0);
    return std::fabs(s[line].d) < ApartShare * beside;
}

int followedLine(const LineSums* s, int line, int lines) {
    if (!looselyTied(s, line, lines)) return -1;
    const bool low = line > 0, high = line + 1 < lines;
    const int to = low && (!high || s[line - 1].d >= s[line + 1].d) ? line - 1 : line + 1;
    // A pocket beside a pocket follows neither: it keeps no correction.
    return looselyTied(s, to, lines) ? lines : to;
}

template <class Sums, class Correct>
void correctLines(int first, int last, int chunks, LineSums* s, Sums sums, Correct correct, bool lastInTeam = false,
                  IndexRange correctOver = {1, 0}) {
    if (last < first) return;
    const int lines = last - first + 1;
    eachOfMyChunks(first, last, chunks, [&](int from, int to) { sums(from, to); });
    static thread_local std::vector<double> p, q, c;
    if (c.size() < static_cast<size_t>(lines) + 1) {
        p.resize(static_cast<size_t>(lines) + 1);
        q.resize(static_cast<size_t>(lines) + 1);
        c.resize(static_cast<size_t>(lines) + 1);
    }
    teamBarrier(chunks);
    LineSystem system(p.data(), q.data());
    static thread_local std::vector<int> follows;
    follows.resize(static_cast<size_t>(lines));
    bool anyFollows = false;
    for (int line = 0; line < lines; ++line) {
        follows[static_cast<size_t>(line)] = followedLine(s, line, lines);
        anyFollows = anyFollows || follows[static_cast<size_t>(line)] >= 0;
    }
    for (int line = 0; line < lines; ++line) {
        if (!anyFollows) {
            system.forward(s[line]);
            continue;
        }
        if (follows[static_cast<size_t>(line)] >= 0) {
            system.forward(s[line], true);
            continue;
        }
        // A pocket beside this line moves with it or keeps no correction:
        // either way its coupling leaves the system.
        LineSums own = s[line];
        if (line > 0 && follows[static_cast<size_t>(line - 1)] >= 0) {
            own.d -= own.behind;
            own.behind = 0.0;
        }
        if (line + 1 < lines && follows[static_cast<size_t>(line + 1)] >= 0) {
            own.d -= own.ahead;
            own.ahead = 0.0;
        }
        system.forward(own);
    }
    for (int line = lines - 1; line >= 0; --line) c[static_cast<size_t>(line)] = system.back();
    if (anyFollows)
        for (int line = 0; line < lines; ++line) {
            const int to = follows[static_cast<size_t>(line)];
            if (to >= 0) c[static_cast<size_t>(line)] = to < lines ? c[static_cast<size_t>(to)] : 0.0;
        }
    const double* const corrections = c.data();
    const IndexRange over = correctOver.empty() ? IndexRange{first, last} : correctOver;
    eachOfMyChunks(over.first, over.last, chunks, [&](int from, int to) { correct(from, to, corrections); });
    if (!lastInTeam) teamBarrier(chunks);
}

// The cells of the flagged blocks in the order the line sums take them, with
// where each cell's four side neighbours go in either line direction, kept
// while the grid stays (the grid generation, the cell count, the connection
// arrays and the flagged blocks' ranges). Placing the neighbours by their
// lines and walking the columns took most of the correction's instructions
// in every call although neither changes between iterations.
//
// The columns of a block come row after row (j outer, i inner, each column
// from its bottom cell up), which is both the order of a j-line's cells and
// the order the i-lines read their columns in. Each cell has one code per
// line direction: two bits per side (the high and low sides across the
// line's direction, then the ahead and behind sides), 0 for a neighbour on
// the same line, 1 on the next, 2 on the previous, 3 for none of these.
struct PlannedBlock {
    int block = 0;
    int ifirst = 0, ilast = 0, jfirst = 0, jlast = 0;
    int columnsI = 0;
    // Where column (i, j) starts in the cell list: entry
    // (j - jfirst) * columnsI + (i - ifirst); one entry more for the end.
    std::vector<int> columnStart;
    int column(int i, int j) const { return (j - jfirst) * columnsI + (i - ifirst); }
};

struct LinePlan {
    bool formed = false;
    unsigned long long generation = 0;
    int cells = 0;
    std::array<const void*, 6> arrays{};
    std::vector<std::array<int, 5>> ranges;  // block, ifirst, ilast, jfirst, jlast of each flagged block
    std::vector<PlannedBlock> blocks;
    std::vector<int> cell;
    std::vector<unsigned char> codeJ, codeI;
    CellLines lines;
};
LinePlan Plan;

// The code of a cell whose high and low neighbours lie on its own line, its
// ahead neighbour on the next and its behind neighbour on the previous: the
// cells inside a block.
constexpr unsigned char InsideCode = 0 | (0 << 2) | (1 << 4) | (2 << 6);

std::array<const void*, 6> planArrays() {
    return {static_cast<const void*>(zval), Ccellt, Ccelle, Ccellw, Ccelln, Ccells};
}

std::vector<std::array<int, 5>> flaggedRanges() {
    std::vector<std::array<int, 5>> ranges;
    for (int b = 1; b <= NoBlocks; ++b)
        if (flagged(Blocks[b]))
            ranges.push_back({b, Blocks[b].ifirst, Blocks[b].ilast, Blocks[b].jfirst, Blocks[b].jlast});
    return ranges;
}

bool planCurrent() {
    return Plan.formed && Plan.generation == GridGeneration.load(std::memory_order_relaxed) &&
           Plan.cells == NoCells && Plan.arrays == planArrays() && Plan.ranges == flaggedRanges();
}

unsigned char sideCode(const LineOf& line, const int* const neighbour[4], int c) {
    unsigned char code = 0;
    for (int k = 0; k < 4; ++k) {
        const int o = line.offset(neighbour[k][c]);
        const unsigned char side = o == 0 ? 0 : o == 1 ? 1 : o == -1 ? 2 : 3;
        code = static_cast<unsigned char>(code | side << (2 * k));
    }
    return code;
}

// Forms the plan on the team (see fillCellLines for `chunks`): the line
// table, the cells of each column counted in chunks of rows, their starts on
// one thread, then the cells and their codes in chunks of rows. Every thread
// of the team calls it; it ends with a barrier.
void formPlan(int chunks) {
    LinePlan& plan = Plan;
    fillCellLines(plan.lines, chunks);
    const int* const jSides[4] = {Ccelle, Ccellw, Ccelln, Ccells};
    const int* const iSides[4] = {Ccelln, Ccells, Ccelle, Ccellw};
    for (PlannedBlock& pb : plan.blocks) {
        eachOfMyChunks(pb.jfirst, pb.jlast, chunks, [&](int from, int to) {
            for (int j = from; j <= to; ++j)
                for (int i = pb.ifirst; i <= pb.ilast; ++i) {
                    int n = 0;
                    forColumnCells(i, j, [&n](int) { ++n; });
                    pb.columnStart[static_cast<size_t>(pb.column(i, j)) + 1] = n;
                }
        });
    }
    teamBarrier(chunks);
    auto starts = [&] {
        int at = 0;
        for (PlannedBlock& pb : plan.blocks) {
            pb.columnStart[0] = at;
            for (size_t k = 1; k < pb.columnStart.size(); ++k) pb.columnStart[k] += pb.columnStart[k - 1];
            at = pb.columnStart.back();
        }
        plan.cell.resize(static_cast<size_t>(at));
        plan.codeJ.resize(static_cast<size_t>(at));
        plan.codeI.resize(static_cast<size_t>(at));
    };
    if (chunks > 0) {
#pragma omp barrier
#pragma omp single
        starts();
    } else {
        starts();
    }
    for (const PlannedBlock& pb : plan.blocks) {
        eachOfMyChunks(pb.jfirst, pb.jlast, chunks, [&](int from, int to) {
            for (int j = from; j <= to; ++j) {
                const LineOf jLine{plan.lines.key(pb.block, j), plan.lines.keyJ.data(), NoCells};
                for (int i = pb.ifirst; i <= pb.ilast; ++i) {
                    const LineOf iLine{plan.lines.key(pb.block, i), plan.lines.keyI.data(), NoCells};
                    int e = pb.columnStart[static_cast<size_t>(pb.column(i, j))];
                    forColumnCells(i, j, [&](int c) {
                        plan.cell[static_cast<size_t>(e)] = c;
                        plan.codeJ[static_cast<size_t>(e)] = sideCode(jLine, jSides, c);
                        plan.codeI[static_cast<size_t>(e)] = sideCode(iLine, iSides, c);
                        ++e;
                    });
                }
            }
        });
    }
    teamBarrier(chunks);
}

// The plan's ranges and key, on one thread before the team forms the rest.
void startPlan() {
    LinePlan& plan = Plan;
    plan.formed = false;
    plan.ranges = flaggedRanges();
    plan.blocks.clear();
    int highestLine = 0;
    for (const auto& r : plan.ranges) {
        PlannedBlock pb;
        pb.block = r[0];
        pb.ifirst = r[1];
        pb.ilast = r[2];
        pb.jfirst = r[3];
        pb.jlast = r[4];
        pb.columnsI = std::max(pb.ilast - pb.ifirst + 1, 0);
        const int columnsJ = std::max(pb.jlast - pb.jfirst + 1, 0);
        pb.columnStart.assign(static_cast<size_t>(pb.columnsI) * static_cast<size_t>(columnsJ) + 1, 0);
        plan.blocks.push_back(std::move(pb));
        highestLine = std::max({highestLine, r[2], r[4]});
    }
    const size_t n = static_cast<size_t>(std::max(NoCells, 0)) + 1;
    plan.lines.keyI.resize(n);
    plan.lines.keyJ.resize(n);
    plan.lines.stride = std::max(highestLine, 0) + 4;
    plan.generation = GridGeneration.load(std::memory_order_relaxed);
    plan.cells = NoCells;
    plan.arrays = planArrays();
}

#ifndef NDEBUG
// The checked builds form the plan again and compare: a grid written without
// markGridChanged() stops the run here instead of correcting the lines of
// the old grid.
void checkKeptPlan() {
    const std::vector<int> cell = Plan.cell;
    const std::vector<unsigned char> codeJ = Plan.codeJ, codeI = Plan.codeI;
    std::vector<std::vector<int>> starts;
    for (const PlannedBlock& pb : Plan.blocks) starts.push_back(pb.columnStart);
    startPlan();
    formPlan(0);
    Plan.formed = true;
    bool same = cell == Plan.cell && codeJ == Plan.codeJ && codeI == Plan.codeI;
    for (size_t b = 0; b < Plan.blocks.size(); ++b) same = same && starts[b] == Plan.blocks[b].columnStart;
    if (same) return;
    std::fprintf(stderr, "The grid changed without markGridChanged(): the kept lines of the block correction are stale\n");
    std::abort();
}
#endif

// The line sums of the planned cells from..to - 1 (codes of the line
// direction) into s, when no cell is held: every share is exactly 1. The
// same operations in the same order as addToLineByNeighbours; a cell inside
// a block adds its ahead and behind coefficients to the sums directly (a sum
// that starts at +0 and only adds is never -0, so adding 0 + a instead of a
// changes no bit).
void addPlannedCells(LineSums& s, const LineSides& sides, const int* cell, const unsigned char* code, int from,
                     int to) {
    const double *const high = sides.high, *const low = sides.low, *const aheadOf = sides.ahead,
                        *const behindOf = sides.behind;
    const double *const cap = Cap, *const cat = Cat, *const cab = Cab, *const cae = Cae, *const caw = Caw,
                        *const can = Can, *const cas = Cas, *const source = Csource, *const f = Cf;
    const int *const top = Ccellt, *const bottom = Ccellb, *const east = Ccelle, *const west = Ccellw,
                     *const north = Ccelln, *const south = Ccells;
    LineSums sum = s;
    for (int e = from; e < to; ++e) {
        const int c = cell[e];
        double d = cap[c] - cat[c] - cab[c];
        const unsigned char k = code[e];
        double r = source[c] - cap[c] * f[c];
        const int t = top[c], b = bottom[c];
        r += cat[c] * (t > 0 ? f[t] : 0.0);
        r += cab[c] * (b > 0 ? f[b] : 0.0);
        if (k == InsideCode) {
            d -= high[c];
            d -= low[c];
            sum.d += d;
            sum.ahead += aheadOf[c];
            sum.behind += behindOf[c];
            r += caw[c] * f[west[c]];
            r += cae[c] * f[east[c]];
            r += cas[c] * f[south[c]];
            r += can[c] * f[north[c]];
        } else {
            const double a[4] = {high[c], low[c], aheadOf[c], behindOf[c]};
            double ahead = 0.0, behind = 0.0;
            for (int side = 0; side < 4; ++side) {
                const int o = (k >> (2 * side)) & 3;
                if (o == 0) d -= a[side];
                if (o == 1) ahead += a[side];
                if (o == 2) behind += a[side];
            }
            sum.d += d;
            sum.ahead += ahead;
            sum.behind += behind;
            r += caw[c] * valueAt(west[c]);
            r += cae[c] * valueAt(east[c]);
            r += cas[c] * valueAt(south[c]);
            r += can[c] * valueAt(north[c]);
        }
        sum.r += r;
    }
    s = sum;
}

void correctPlannedCells(const int* cell, int from, int to, double correction) {
    double* const f = Cf;
    for (int e = from; e < to; ++e) f[cell[e]] += correction;
}

// Room for the line sums of the plan's longest line, on one thread once the
// plan has its blocks.
LineSums* plannedSums() {
    static std::vector<LineSums> sums;
    int longest = 0;
    for (const PlannedBlock& pb : Plan.blocks)
        longest = std::max({longest, pb.jlast - pb.jfirst + 1, pb.ilast - pb.ifirst + 1});
    sums.resize(static_cast<size_t>(std::max(longest, 0)));
    return sums.data();
}

// The j-lines, then the i-lines, of every flagged block with the kept plan
// (formed first when `formAnew`), when no cell is held; every thread of the
// team calls it with the same sums `s` (chunks 0: one thread alone).
void correctPlannedLinesOnTeam(int chunks, bool formAnew, LineSums* const s) {
    if (formAnew) formPlan(chunks);
    const LinePlan& plan = Plan;
    const int* const cell = plan.cell.data();
    const LineSides jSides{Cae, Caw, Can, Cas, Ccelle, Ccellw, Ccelln, Ccells};
    const LineSides iSides{Can, Cas, Cae, Caw, Ccelln, Ccells, Ccelle, Ccellw};
    for (const PlannedBlock& pb : plan.blocks) {
        const int first = pb.jfirst;
        auto lineFrom = [&pb](int j) { return pb.columnStart[static_cast<size_t>(pb.column(pb.ifirst, j))]; };
        auto lineTo = [&pb](int j) { return pb.columnStart[static_cast<size_t>(pb.column(pb.ifirst, j + 1))]; };
        correctLines(
            pb.jfirst, pb.jlast, chunks, s,
            [&](int from, int to) {
                for (int j = from; j <= to; ++j) {
                    LineSums line;
                    addPlannedCells(line, jSides, cell, plan.codeJ.data(), lineFrom(j), lineTo(j));
                    s[j - first] = line;
                }
            },
            [&](int from, int to, const double* c) {
                for (int j = from; j <= to; ++j) correctPlannedCells(cell, lineFrom(j), lineTo(j), c[j - first]);
            });
    }
    for (const PlannedBlock& pb : plan.blocks) {
        const int first = pb.ifirst;
        correctLines(
            pb.ifirst, pb.ilast, chunks, s,
            [&](int from, int to) {
                for (int i = from; i <= to; ++i) s[i - first] = LineSums{};
                for (int j = pb.jfirst; j <= pb.jlast; ++j)
                    for (int i = from; i <= to; ++i) {
                        const size_t col = static_cast<size_t>(pb.column(i, j));
                        addPlannedCells(s[i - first], iSides, cell, plan.codeI.data(), pb.columnStart[col],
                                        pb.columnStart[col + 1]);
                    }
            },
            // Each thread corrects the rows j of the block that it summed
            // along j (on a grid numbered row after row, the cells of its
            // own chunk) rather than its lines i, which cross every row: the
            // same one addition per cell.
            [&](int from, int to, const double* c) {
                for (int j = from; j <= to; ++j)
                    for (int i = pb.ifirst; i <= pb.ilast; ++i) {
                        const size_t col = static_cast<size_t>(pb.column(i, j));
                        correctPlannedCells(cell, pb.columnStart[col], pb.columnStart[col + 1], c[i - first]);
                    }
            },
            &pb == &plan.blocks.back(), IndexRange{pb.jfirst, pb.jlast});
    }
}

// The j-lines, then the i-lines, of every flagged block with the kept plan,
// when no cell is held; as correctBlockLines otherwise.
void correctPlannedLines(bool formAnew) {
    LineSums* const s = plannedSums();
    const int chunks = parallelChunks();
    if (chunks <= 1) {
        correctPlannedLinesOnTeam(0, formAnew, s);
    } else {
#pragma omp parallel num_threads(chunks)
        correctPlannedLinesOnTeam(chunks, formAnew, s);
    }
    Plan.formed = true;
}

// What the preparation on one thread hands to the team.
struct TeamCorrection {
    bool formAnew = false;
    LineSums* sums = nullptr;
};
TeamCorrection Team;

// Whether the kept plan is current (formed anew otherwise), on one thread.
bool preparePlan() {
    const bool formAnew = !planCurrent();
#ifndef NDEBUG
    if (!formAnew) checkKeptPlan();
#endif
    if (formAnew) startPlan();
    return formAnew;
}

// The j-lines, then the i-lines, of every flagged block (F 98 = 0), in one
// parallel region: the line table, the line sums and the corrections in
// chunks, each tridiagonal solve on every thread of the team.
void correctBlockLines() {
    static thread_local CellLines lines;
    static thread_local std::vector<LineSums> sums;
    const size_t n = static_cast<size_t>(std::max(NoCells, 0)) + 1;
    lines.keyI.resize(n);
    lines.keyJ.resize(n);
    int longest = 0, highestLine = 0, lastFlagged = 0;
    for (int b = 1; b <= NoBlocks; ++b)
        if (flagged(Blocks[b])) {
            lastFlagged = b;
            longest = std::max({longest, Blocks[b].jlast - Blocks[b].jfirst + 1, Blocks[b].ilast - Blocks[b].ifirst + 1});
            highestLine = std::max({highestLine, Blocks[b].ilast, Blocks[b].jlast});
        }
    // Lines of two blocks stay at least 4 apart; block 0 (no key) is never
    // looked up.
    lines.stride = std::max(highestLine, 0) + 4;
    sums.resize(static_cast<size_t>(std::max(longest, 0)));
    LineSums* const s = sums.data();
    CellLines& table = lines;
    auto team = [&table, s, lastFlagged](int chunks) {
        fillCellLines(table, chunks);
        for (int b = 1; b <= NoBlocks; ++b) {
            if (!flagged(Blocks[b])) continue;
            const GridBlock& block = Blocks[b];
            const int first = block.jfirst;
            correctLines(
                block.jfirst, block.jlast, chunks, s,
                [b, first, &table, s](int from, int to) {
                    for (int j = from; j <= to; ++j) s[j - first] = jLineSumsByNeighbours(b, j, table);
                },
                [&block, first](int from, int to, const double* c) {
                    for (int j = from; j <= to; ++j) correctJLine(block, j, c[j - first]);
                });
        }
        for (int b = 1; b <= NoBlocks; ++b) {
            if (!flagged(Blocks[b])) continue;
            const GridBlock& block = Blocks[b];
            const int first = block.ifirst;
            correctLines(
                block.ifirst, block.ilast, chunks, s,
                [b, first, &table, s](int from, int to) { iLineSumsByNeighbours(b, from, to, first, table, s); },
                [&block, first](int from, int to, const double* c) { correctILines(block, from, to, first, c); },
                b == lastFlagged);
        }
    };
    const int chunks = omp_in_parallel() ? 0 : parallelChunks();
    if (chunks <= 1) {
        team(0);
        return;
    }
#pragma omp parallel num_threads(chunks)
    team(chunks);
}

// F 98 = 1, along j: the j-lines of all flagged blocks, block after block, as
// one chained system.
void correctChainedJLines() {
    int lines = 0;
    for (int b = 1; b <= NoBlocks; ++b)
        if (flagged(Blocks[b])) lines += std::max(Blocks[b].jlast - Blocks[b].jfirst + 1, 0);
    if (lines == 0) return;
    LineSystem system(lines);
    for (int b = 1; b <= NoBlocks; ++b)
        if (flagged(Blocks[b]))
            for (int j = Blocks[b].jfirst; j <= Blocks[b].jlast; ++j) system.forward(jLineSums(Blocks[b], j));
    for (int b = NoBlocks; b >= 1; --b)
        if (flagged(Blocks[b]))
            for (int j = Blocks[b].jlast; j >= Blocks[b].jfirst; --j) correctJLine(Blocks[b], j, system.back());
}

// F 98 = 1, along i: lines i = 2..m (m the largest ilast of the flagged
// blocks, at least 2), each gathering the columns (i, j) of every ordinary
// block that has column i, over the block's jfirst..jlast. The j-edges of
// these lines are j = 2 and the jlast of the last block.
void correctGatheredILines() {
    int m = 2;
    for (int b = 1; b <= NoBlocks; ++b)
        if (flagged(Blocks[b])) m = std::max(m, Blocks[b].ilast);
    const int jHigh = NoBlocks >= 1 ? Blocks[NoBlocks].jlast : 0;
    auto forLineColumns = [](int i, auto body) {
        for (int b = 1; b <= NoBlocks; ++b) {
            const GridBlock& block = Blocks[b];
            if (block.auxKind != 0 || i < block.ifirst || i > block.ilast) continue;
            for (int j = block.jfirst; j <= block.jlast; ++j) body(j);
        }
    };
    LineSystem system(m - 1);
    for (int i = 2; i <= m; ++i) {
        LineSums s;
        forLineColumns(i, [&](int j) { addToILine(s, i, j, j != 2, j != jHigh); });
        system.forward(s);
    }
    for (int i = m; i >= 2; --i) {
        const double correction = system.back();
        forLineColumns(i, [&](int j) { correctColumn(i, j, correction); });
    }
}

bool equationReady() {
    return Cf && Cap && Cae && Caw && Can && Cas && Cat && Cab && Csource && zval && Ccellt && Ccellb && Ccelle &&
           Ccellw && Ccelln && Ccells;
}

// Whether any cell's central coefficient holds it, looked at in chunks on the
// F 206 threads (the answer does not depend on the order).
bool anyCellHeld() {
    const int cells = std::max(NoCells, 0);
    const int threads = omp_in_parallel() ? 1 : std::max(1, parallelChunks());
    auto heldIn = [](int from, int to) {
        return std::any_of(Cap + from, Cap + to + 1, [](double a) { return a >= FixedCap; });
    };
    if (threads <= 1 || cells < threads) return heldIn(1, cells);
    bool held = false;
#pragma omp parallel num_threads(threads) reduction(|| : held)
    {
        const IndexRange mine = teamChunk(1, cells, omp_get_num_threads(), omp_get_thread_num());
        held = heldIn(mine.first, mine.last);
    }
    return held;
}

}  // namespace

void applyBlockCorrection() { applyBlockCorrection(nullptr); }

void applyBlockCorrection(const bool* knownHeld) {
    if (secondOrderSweep() || F137 > 0 || (F98 != 0 && F98 != 1) || !equationReady()) return;
    AnyHeld = knownHeld ? *knownHeld : anyCellHeld();
#ifndef NDEBUG
    // The checked builds look again: a caller's answer that no longer holds
    // (a central coefficient changed after it looked) stops the run here.
    if (knownHeld && *knownHeld != anyCellHeld()) {
        std::fprintf(stderr, "The block correction was told %s cell is held, which no longer holds\n",
                     *knownHeld ? "a" : "no");
        std::abort();
    }
#endif
    if (F98 == 0) {
        // Inside a parallel region of the caller the kept plan is not shared.
        if (AnyHeld || omp_in_parallel()) {
            correctBlockLines();
            return;
        }
        correctPlannedLines(preparePlan());
        return;
    }
    correctChainedJLines();
    correctGatheredILines();
}

bool blockCorrectionFitsTeam() {
    return !secondOrderSweep() && F137 <= 0 && F98 == 0 && equationReady();
}

void prepareBlockCorrectionOnTeam() {
    Team.formAnew = preparePlan();
    Team.sums = plannedSums();
}

void blockCorrectionOnTeam(int chunks) {
    const int threads = omp_in_parallel() ? omp_get_num_threads() : 1;
    // A team of one runs it as on one thread, as correctPlannedLines does.
    correctPlannedLinesOnTeam(threads > 1 && chunks > 1 ? chunks : 0, Team.formAnew, Team.sums);
}

void endBlockCorrectionOnTeam() {
    AnyHeld = false;
    Plan.formed = true;
}

bool blockStepDue(int code, int base, int innerIter) {
    if (code == base) return true;
    if (code == base + 1) return innerIter == 1;
    if (code == base + 2) return innerIter == 1 && Iter == 1;
    return false;
}

namespace {

// A column is a pocket of the pressure correction when its cells are tied to
// each other far more strongly than to anything outside it, and it is a
// thin fringe beside the water: at most half the cells of a column beside
// it, and less than a quarter of that column's ties to the outside but no
// less than 1e-4 of them (a sliver on a bank just above the water, tied by
// 1e-7, is left to the point sweeps: corrected as one, the trapezoidal
// channel's bank columns kept a residual and did not converge). Such are
// the wedge cells of a few centimetres at the one wet corner of a column on
// a bar's tip, tied to each other through their bed-sized faces (some 130 to
// 1,600) and to the water beside them through side faces of a few square
// centimetres (0.001 to 0.005), and the two-cell columns of a bar's crest
// under a film of water. The point sweeps move such a column's cells only
// against each other: the pocket's level filled at about 1 Pa per outer
// iteration and its continuity defect stayed open for thousands of them.
// The channel's columns lie near 6e-4 of their inner ties, and the columns
// of 30 and 40 levels, down to 7e-5, beside columns of as many cells.
constexpr double PocketShare = 1e-4;
constexpr double BesideShare = 0.25;
constexpr double SliverShare = 1e-4;

struct ColumnTies {
    double outside = 0.0;  // the column's summed D: its ties to all but its own cells
    double inside = 0.0;   // its cells' ties to each other
    int cells = 0;
    bool held = false;
};

// The vertical ties of cell c to the cells above and below it in its column.
double ownTies(int c) {
    const int above = Ccellt[c], below = Ccellb[c];
    double own = 0.0;
    if (above > 0 && above <= NoCells && Ccellb[above] == c) own += Cat[c];
    if (below > 0 && below <= NoCells && Ccellt[below] == c) own += Cab[c];
    return own;
}

ColumnTies columnTies(int i, int j) {
    ColumnTies t;
    forColumnCells(i, j, [&](int c) {
        ++t.cells;
        if (Cap[c] >= FixedCap) t.held = true;
        const double own = ownTies(c);
        t.inside += own;
        t.outside += Cap[c] - own;
    });
    if (t.cells < 2) t.held = true;
    return t;
}

bool pocketColumn(const GridBlock& block, int i, int j) {
    const ColumnTies t = columnTies(i, j);
    if (t.held || !(t.outside > 0.0) || !(t.outside < PocketShare * t.inside)) return false;
    double beside = 0.0;
    int besideCells = 0;
    const int di[4] = {1, -1, 0, 0}, dj[4] = {0, 0, 1, -1};
    for (int k = 0; k < 4; ++k) {
        const int ni = i + di[k], nj = j + dj[k];
        if (ni < block.ifirst || ni > block.ilast || nj < block.jfirst || nj > block.jlast) continue;
        const ColumnTies n = columnTies(ni, nj);
        if (n.held) continue;
        beside = std::max(beside, n.outside);
        besideCells = std::max(besideCells, n.cells);
    }
    return t.outside < BesideShare * beside && t.outside >= SliverShare * beside && 2 * t.cells <= besideCells;
}

}  // namespace

void correctPocketColumns() {
    if (Equation != EquationPressure || secondOrderSweep() || !equationReady()) return;
    static thread_local std::vector<std::array<int, 2>> pockets;
    pockets.clear();
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!flagged(block)) continue;
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int i = block.ifirst; i <= block.ilast; ++i)
                if (pocketColumn(block, i, j)) pockets.push_back({i, j});
    }
    // Each pocket column takes the one correction that makes its summed
    // equation hold, its side neighbours as they stand (their coupling
    // stays in the column's D). Two passes: the second takes the first's
    // move of a pocket column beside it (a bar's tip leaves two side by side).
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [i, j] : pockets) {
            double r = 0.0, outside = 0.0, height = 0.0;
            forColumnCells(i, j, [&](int c) {
                r += cellResidual(c);
                outside += Cap[c] - ownTies(c);
                height += 2.0 * Ckdist[c];
            });
            // At most the weight of the column's water at a time: a sliver on
            // a bank just above the water (ties of 1e-7 to the outside) asked
            // for thousands of pascals, which the velocity correction drove
            // through its faces of millimetres, and the run diverged.
            const double most = 1000.0 * 9.81 * height;
            const double correction = std::clamp(r / outside, -most, most);
            forColumnCells(i, j, [correction](int c) { Cf[c] += correction; });
        }
}
