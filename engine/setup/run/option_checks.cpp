// The option combinations checked when a water-flow or sediment run starts.
// Each row is one combination: what it is, and the message that refuses it
// (or the note that says it changes nothing). The rows were found on the
// channel example (200 m x 40 m, 40 m3/s, 0.996 m deep), where each refused
// combination diverged, ended on a wrong surface, or left the flow as it is
// without the option while the run reported success.
#include "engine/setup/run/option_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <numeric>
#include <system_error>
#include <utility>

#include "engine/flow/water_solve.h"
#include "engine/flow/water_solve_multilevel.h"
#include "engine/grid/block_table.h"
#include "engine/grid/metric.h"
#include "engine/grid/stepped_columns.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/run/algorithm_option_notes.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/concentration.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/side_files.h"
#include "engine/state/structured_grid.h"
#include "engine/state/run_state.h"
#include "engine/state/timei_arrays.h"
#include "engine/surface/surface_tracking.h"

namespace {

bool freeSurface() { return F36 != 0; }
bool steady() { return !(F17 > 1e-8); }

// The mean height of the bed cells, from the corner points of the cells the
// grid generation made (the cell metrics are made when the flow starts); 0
// without cells.
double meanBedCellHeight() {
    if (!zval || !PointZ || !Cpoint1 || !Cpoint5) return 0.0;
    const int* const bottom[4] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4};
    const int* const top[4] = {Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    double sum = 0.0;
    int n = 0;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            // Element 0 holds the column's bottom cell: 0 where none stands.
            const double v = zval[i][j][0];
            if (!(v >= 1.0) || v > NoCells) continue;
            const int c = static_cast<int>(v);
            double height = 0.0;
            for (int k = 0; k < 4; ++k) height += 0.25 * (PointZ[top[k][c]] - PointZ[bottom[k][c]]);
            sum += height;
            ++n;
        }
    return n > 0 ? sum / n : 0.0;
}

// A wall law bridges the viscous layer at the wall; without one the bed cells
// must lie inside that layer (y+ of a few units, well under a millimetre in a
// river).
constexpr double ViscousLayerCellHeight = 0.001;  // m

// The K 6 codes that choose a scheme: 0 first-order upwind, 1 second-order
// upwind, 10 to 19 a limited deferred correction.
int firstSchemelessK6() {
    for (int e = 1; e <= 6; ++e)
        if (!(K6[e] == 0 || K6[e] == 1 || (K6[e] >= 10 && K6[e] <= 19))) return e;
    return 0;
}

bool secondNeighbourArraysExist() { return Caee && Caww && Cann && Cass && Catt && Cabb; }

bool scheduledSurfaceWithoutItsOwnStep() {
    // The values with an algorithm: 0, 1 to 19, 21, 30 and 50.
    return F36 == 20 || (F36 >= 22 && F36 <= 29) || (F36 >= 31 && F36 <= 49) || F36 > 50;
}

// A case with water flowing in through a discharge group (a lake has none,
// and no friction slope to take from W 1).
bool hasInflow() {
    for (const DischargeGroup& g : DischargeGroups)
        if (g.type == 1 && g.surfno > 0 && g.surf) return true;
    return false;
}

bool referenceColumnGiven() { return (iPres > 0 && jPres > 0) || G6 > 0 || G6_3 > 0; }

// The fixed-level generators keep every column's top at the highest G 3
// level whatever the water level.
bool fixedLevelGrid() { return F64 == 0 || F64 == 1 || F64 == 30 || F64 == 31; }

using Row = std::string (*)(RunStart);

// F 24 12 gives each column's vertical viscosity by its depth over the square
// root of its bed area: below 0.1 from the depth alone, below 0.2 the mean of
// that and the cell's own, above it the cell's own. A column near a threshold
// switches back and forth as its depth moves: the columns of the example
// channel lie at 0.17 to 0.20, and its residual never fell (95 after 5,000
// iterations). The share of columns within 3 % of a threshold, from the
// generated grid's corners; 0 without cells.
double shareOfColumnsAtTheShallowThresholds() {
    if (!zval || !PointZ || !PointX || !PointY || !Cpoint1 || !Cpoint5 || !Ccellt) return 0.0;
    int columns = 0, near = 0;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            const double v = zval[i][j][0];
            if (!(v >= 1.0) || v > NoCells) continue;
            const int b = static_cast<int>(v);
            int top = b;
            for (int c = Ccellt[b], guard = 0; c > 0 && c <= NoCells && guard < znumber; c = Ccellt[c], ++guard) top = c;
            const int* const bottom[4] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4};
            const int* const upper[4] = {Cpoint5, Cpoint6, Cpoint7, Cpoint8};
            double h = 0.0, area = 0.0;
            for (int k = 0; k < 4; ++k) {
                h += 0.25 * (PointZ[upper[k][top]] - PointZ[bottom[k][b]]);
                const int p = bottom[k][b], q = bottom[(k + 1) % 4][b];
                area += 0.5 * (PointX[p] * PointY[q] - PointX[q] * PointY[p]);
            }
            const double r = h / (std::sqrt(std::fabs(area)) + 1e-15);
            ++columns;
            if (std::fabs(r - 0.1) < 0.003 || std::fabs(r - 0.2) < 0.006) ++near;
        }
    return columns > 0 ? static_cast<double>(near) / columns : 0.0;
}

// --- The turbulence models ---------------------------------------------------

std::string turbulenceModelRow(RunStart) {
    const int m = TurbulenceModel;
    if (m == 2)
        return "Error in control file: F 24 2 solves k and epsilon without their production and dissipation, and "
               "a channel diverged in a few iterations. Use F 24 0 (k-epsilon) or F 24 6 with F 77\n\n";
    if (m == 4 || ((m == 5 || m == 7) && !(F52 > 1e-10)))
        return formatText("Error in control file: F 24 %d computes with the molecular viscosity alone%s, and a river's "
                      "turbulent flow diverged in a few iterations. Use F 24 0 (k-epsilon) or F 24 6 with F 77\n\n",
                      m, m == 4 ? "" : " without the wind of F 52");
    if (m == 16)
        return "Error in control file: F 24 16 diverged on a uniform channel with the usual relaxation and ended 3 % "
               "shallow with a cautious one. Use F 24 0 (k-epsilon), or F 24 1 or 17\n\n";
    if (m == 12) {
        const double share = shareOfColumnsAtTheShallowThresholds();
        if (share > 0.1)
            return formatText("Error in control file: F 24 12 switches a column's viscosity where depth over size crosses "
                          "0.1 or 0.2, and %.0f %% of the columns lie within 3 %% of one,\n"
                          "so the residual never falls (95 after 5,000 iterations on a channel). Use F 24 0 or F 24 13\n\n",
                          100.0 * share);
    }
    if (m == 14 || m == 15) {
        const double h = meanBedCellHeight();
        if (h > ViscousLayerCellHeight)
            return formatText("Error in control file: F 24 %d leaves out the wall laws and needs bed cells inside the "
                          "viscous layer (under 1 mm); here they are %.3g m high. Use F 24 0 (k-epsilon)\n\n",
                          m, h);
    }
    return {};
}

// --- The block corrections and schemes ---------------------------------------

std::string blockCorrectionRow(RunStart) {
    if (K5[4] == 3)
        return "Error in control file: K 5 value 4 = 3 corrects the pressure over whole lines only in the first "
               "iteration, and a long channel then diverged. Use K 5 value 4 = 1 (every sweep) or 2\n\n";
    if (F168 > 0 && (K5[1] == 10 || K5[2] == 10 || K5[3] == 10))
        return "Error in control file: K 5 10 for the velocities (values 1 to 3) with F 168 diverged on a uniform "
               "channel. Keep 10 for the pressure alone (K 5 0 0 0 10 0 0)\n\n";
    if (const int e = firstSchemelessK6())
        return formatText("Error in control file: K 6 code %d (value %d) chooses no scheme and would run the first-order "
                      "upwind one. Use 0, 1 (second-order upwind) or 10 to 19 (limited corrections)\n\n",
                      K6[e], e);
    return {};
}

// --- The free surface and its partners ---------------------------------------

std::string surfaceAlgorithmRow(RunStart) {
    if (scheduledSurfaceWithoutItsOwnStep())
        return formatText("Error in control file: F 36 %d names no free-surface algorithm, and the surface would stay "
                      "where it starts. Use F 36 2 (or another value of the reference)\n\n",
                      F36);
    if (freeSurface() && fixedLevelGrid())
        return formatText("Error in control file: the grid of F 64 %d keeps every column's top at the highest G 3 level, "
                      "so the free surface of F 36 %d cannot move. Use F 64 11 with F 36, or F 36 0\n\n",
                      F64, F36);
    if (freeSurface() && scheduledSurfaceAlgorithm() && F36 != 3 && !referenceColumnGiven())
        return formatText("Error in control file: F 36 %d moves the surface from the level of a reference column, and "
                      "none is given. Give its grid point with F 91 i j (or its cell with G 6)\n\n",
                      F36);
    return {};
}

// A reference column (F 91) that the grid does not have reads as dry: the
// run computed on and stopped at the first surface step with advice that
// does not apply. The grid lines of G 1 are checked when "control" is read;
// here the columns the blocks really have.
std::string referenceColumnRow(RunStart) {
    if (iPres <= 0 && jPres <= 0) return {};
    // A column that G 13 or the refined block of F 130 takes out has no
    // cells: the run stopped at the first surface step calling it dry.
    if (OutblockMask && iPres >= 0 && iPres <= G1 + 1 && jPres >= 0 && jPres <= G1_2 + 1 &&
        OutblockMask[iPres][jPres] == 1 && blockOfColumn(iPres, jPres) == 1) {
        if (F130 > 0 && iPres >= F130 - 1 && iPres <= F130_2 + 1 && jPres >= F130_3 - 1 && jPres <= F130_4 + 1)
            return formatText("Error for F 91 in control: the reference column %d %d lies in the refined block of F 130 "
                              "%d %d %d %d, whose coarse columns (i %d..%d, j %d..%d) are taken out;\ngive F 91 a "
                              "column outside them\n\n",
                              iPres, jPres, F130, F130_2, F130_3, F130_4, F130 - 1, F130_2 + 1, F130_3 - 1,
                              F130_4 + 1);
        return formatText("Error for F 91 in control: the reference column %d %d is taken out of the grid by G 13;\ngive "
                          "F 91 a column outside the G 13 regions\n\n",
                          iPres, jPres);
    }
    if (NoBlocks < 1 || blockOfColumn(iPres, jPres) != 0) return {};
    const GridBlock& first = Blocks[1];
    return formatText("Error for F 91 in control: the grid has no column %d %d for the reference (block 1 has i %d..%d, "
                      "j %d..%d)\n\n",
                      iPres, jPres, first.ifirst, first.ilast, first.jfirst, first.jlast);
}

// F 432 takes the scheduled surface computation out of the water-flow
// driver; only F 432 1 puts it after each bed change of the sediment loop
// (not for 21). Anywhere else the surface stayed at its flat start while the
// run said it converged. A water flow before the case's sediment run (S among
// the letters of F 2) keeps it too.
std::string surfaceOutOfFlowRow(RunStart run) {
    const bool sedimentLater = run == RunStart::SedimentLoop || runAsks('S');
    // Under a fixed lid or a surface that moves by other means there is no
    // scheduled surface computation for F 432 to hold back.
    if (F432 != 0 && !scheduledSurfaceAlgorithm())
        zlogOnce("F432-inert",
                 "Note: F 432 %d has no effect: it holds back the scheduled surface computation of F 36 2 to 5, 7 to "
                 "10, 21 and 30, and this run has F 36 %d\n\n",
                 F432, F36);
    if (F432 == 0 || !scheduledSurfaceAlgorithm() || (F432 == 1 && F36 != 21 && sedimentLater)) return {};
    return formatText("Error for F 432 in control: F 432 %d takes the surface computation of F 36 %d out of the water "
                      "flow, and %s: the surface would stay where it starts.\nLeave F 432 out (0)%s\n\n",
                      F432, F36,
                      F432 != 1   ? "only F 432 1 does it elsewhere (after the bed changes of letter S)"
                      : F36 == 21 ? "the bed changes of letter S do not run F 36 21"
                                  : "the run has no bed changes (letter S) to do it after",
                      F432 != 1 && F36 != 21 ? ", or give F 432 1 in a sediment run" : "");
}

// The pressure of a moving surface already drives the flow down its slope;
// F 135 added the same force again and the example channel settled at half
// its slope.
std::string surfaceSlopeForceRow(RunStart) {
    if (F135 > 0 && F36 != 0)
        return formatText("Error for F 135 in control: F 135 adds the surface slope as a force for a fixed-lid grid "
                          "(F 36 0);\nwith the moving surface of F 36 %d the pressure carries it already. Leave F 135 "
                          "out\n\n",
                          F36);
    return {};
}

std::string surfacePartnersRow(RunStart run) {
    if (F36 == 21 && F323 == 1)
        return "Error in control file: F 323 1 hands the surface to the solver stage of F 36 9, which has no step for "
               "F 36 21: the surface would stay. Leave F 323 out with F 36 21, or use F 36 9\n\n";
    if (F36 == 9 && F486 != 0)
        return "Error in control file: the second pre-solver of F 486 with F 36 9 emptied the grid of a uniform "
               "channel within 90 iterations. Leave F 486 out\n\n";
    if (F36 == 9 && F343 >= 3)
        return formatText("Error in control file: with F 343 %d, F 36 9 leaves the levels where they start (the "
                      "line correction that carries them runs only with F 343 0 or 2). Use F 343 2, or leave it out\n\n",
                      F343);
    if (F36 == 4 && F438 == 2)
        return "Error in control file: F 438 2 (the surface equations of F 36 4 by the face fluxes) left a uniform "
               "channel 5 cm across and 9 cm along. Use F 438 0 or 1\n\n";
    if (freeSurface() && F246_3 == 2)
        return "Error in control file: F 246 value 3 = 2 takes 0.25 g V^2 as a depth, which is no length, and the "
               "levels ran away. Use a negative value 3 (a multiple of the critical depth) or 0\n\n";
    if (freeSurface() && F233 == 7)
        return "Error in control file: F 233 7 lets a column's level follow its mean pressure only beyond the spread "
               "of its corners, and a uniform channel settled at half its slope. Leave F 233 out\n\n";
    if (freeSurface() && F517 == 1)
        return "Error in control file: F 517 1 scales each level change by a velocity over a depth, which is no "
               "ratio, and left a channel 37 mm across. Leave F 517 out\n\n";
    // Both solve a Strickler flow of their own; the default coefficient of
    // W 1 (50) gives a normal depth below the flow's, and the example
    // channel settled 2.5 % shallow at 63 % of its bed slope.
    if ((F36 == 30 || (F36 == 9 && F323 == 1)) && !W1Given && hasInflow())
        return formatText("Error in control file: F 36 %d%s computes the levels with the Strickler coefficient of W 1, "
                      "and none is given. Give W 1 the coefficient of the bed (see F 36 30 in the reference)\n\n",
                      F36, F36 == 9 ? " with F 323 1" : "");
    if (freeSurface() && (F477 == 2 || F477 == 3) && !W1Given && hasInflow())
        return formatText("Error in control file: F 477 %d relaxes the surface by the backwater drop of W 1's Strickler "
                      "coefficient; without W 1 a channel settled at 2/3 of its slope. Give W 1 for the bed\n\n",
                      F477);
    if (run == RunStart::WaterFlow && freeSurface() && steady() && G6_3 > 0)
        return formatText("Error in control file: G 6 value 3 (%d) takes the datum from the outflow cells' own level, "
                      "which floats in a steady run. Give the reference column with F 91 i j, and G 6 value 3 = 0\n\n",
                      G6_3);
    // A second reference makes every surface update take the datum from the
    // reference column's own top again, and the second level from its
    // column's: in a steady run nothing holds either. On the example channel
    // with G 6 value 2 at 3 the outlet rose from 11.0000 to 11.0041 m in 45
    // updates and kept rising; after 3,000 outer iterations the flow stood
    // 3.3 % deeper and 11.5 % flatter than with the datum held, unconverged.
    if (run == RunStart::WaterFlow && freeSurface() && steady() && G6_2 > 0)
        return formatText("Error in control file: G 6 value 2 (%d) takes the datum and the second level from the "
                      "reference columns' own levels, which float in a steady run. Give G 6 value 2 = 0, or a time "
                      "step with the levels of \"timei\"\n\n",
                      G6_2);
    return {};
}

// --- The wind ----------------------------------------------------------------

// The wind's speed sets the turbulence it makes at the surface, its x and y
// factors the stress it puts on the water. A speed without a direction stirs
// the surface and pushes nothing: a 500 m/s "wind" of F 52 500 0 0 left the
// example channel 5 % deeper at twice its bed slope through the stirring
// alone. A "timei" series with wind columns gives the three values instead.
std::string windRow(RunStart) {
    const bool series = TimeiCount > 0 && TimeiWind;
    if (F52 > 1e-10 && !series && F52_2 == 0.0 && F52_3 == 0.0)
        return formatText("Error in control file: F 52 gives a wind of %g m/s without a direction (values 2 and 3 are "
                          "0): it would stir the surface and push nothing. Give its x and y factors, or leave F 52 out\n\n",
                          F52);
    return {};
}

// F 327 1 averages the inverse momentum coefficient over every column whose
// bottom cell is thin (its half height under 1 % of the width of its bed
// face). On a grid without such a column it changes nothing, which the log
// says.
std::string columnAveragingRow(RunStart) {
    if (F327 != 1 || !Ckdist || !FvecZ || !Csurfb || !Ccellb || NoCells < 1) return {};
    // The half heights come from the metrics, which the driver would compute
    // first: a grid only generated has none yet.
    if (MetricDone == 0 && metric() == MetricStopped) return {};
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellb[c] != 0) continue;
        const int f = Csurfb[c];
        if (f >= 1 && f <= NoSurfaces && Ckdist[c] / std::sqrt(FvecZ[f]) < 0.01) return {};
    }
    zlogOnce("F327-inert", "Note: F 327 1 has no effect: no column of the grid has a bottom cell thinner than 1 %% "
                           "of its width\n\n");
    return {};
}

// --- The grid generators -------------------------------------------------------

// The point-stack grids whose cells may end up with corners of their own.
bool pointStackGrid() { return F64 == 14 || F64 == 15; }

// Where two cells of neighbouring columns overlap by more than this along a
// vertical edge of their common side, water lies on both sides of it.
constexpr double WetOverlap = 0.01;  // m

// The overlap along the vertical edge between corner `a` of cell c and corner
// `b` of cell d (bottom corners 1 to 4, the top corner 4 higher).
double edgeOverlap(int c, int a, int d, int b) {
    const double cLow = PointZ[cellCornerTable(a)[c]], cHigh = PointZ[cellCornerTable(a + 4)[c]];
    const double dLow = PointZ[cellCornerTable(b)[d]], dHigh = PointZ[cellCornerTable(b + 4)[d]];
    return std::min(cHigh, dHigh) - std::max(cLow, dLow);
}

// Whether cell c's side with the faces `faces` passes no water: no face, or
// a face with no cell on its other side.
bool wallAt(int c, const int* faces) {
    const int f = faces[c];
    if (f < 1 || f > NoSurfaces) return true;
    return (Fcell1[f] == c ? Fcell2[f] : Fcell1[f]) <= 0;
}

// The pairs of cells in neighbouring columns of one block that face each
// other over a stretch of their common side while neither has the other, nor
// any cell, as its neighbour there: a wall with water on both sides.
int wallsBetweenWetCells() {
    if (!cellijk || !PointZ || !Cpoint1 || !Csurfe || !Csurfw || !Csurfn || !Csurfs || !Fcell1 || !Fcell2) return 0;
    int walls = 0;
    auto pair = [&](int c, int d, bool east) {
        if (c <= 0 || d <= 0 || c > NoCells || d > NoCells) return;
        if (east ? !(wallAt(c, Csurfe) && wallAt(d, Csurfw)) : !(wallAt(c, Csurfn) && wallAt(d, Csurfs))) return;
        // East: c's corners 2 and 3 stand on d's 1 and 4; north: c's 4 and 3 on d's 1 and 2.
        const double o = east ? std::max(edgeOverlap(c, 2, d, 1), edgeOverlap(c, 3, d, 4))
                              : std::max(edgeOverlap(c, 4, d, 1), edgeOverlap(c, 3, d, 2));
        if (o > WetOverlap) ++walls;
    };
    for (int n = 1; n <= std::min(NoBlocks, MaxBlocks); ++n) {
        const GridBlock& b = Blocks[n];
        if (b.auxKind == 1 || b.cellend < b.cellstart) continue;
        for (int j = b.jfirst; j <= b.jlast; ++j)
            for (int i = b.ifirst; i <= b.ilast; ++i)
                for (int k = 1; k <= znumber; ++k)
                    for (int kk = 1; kk <= znumber; ++kk) {
                        if (i < b.ilast) pair(cellijk[i][j][k], cellijk[i + 1][j][kk], true);
                        if (j < b.jlast) pair(cellijk[i][j][k], cellijk[i][j + 1][kk], false);
                    }
    }
    return walls;
}

// The columns of the F 137 grid whose single cell (both the bed cell and the
// top cell) is joined to several cells of a taller neighbour column: their
// number, the first of them and the longest of its lists.
struct SingleCellJoins {
    int columns = 0, i = 0, j = 0, cells = 0;
};
SingleCellJoins singleCellJoins() {
    SingleCellJoins found;
    if (!ant || !Ccellb || !Ccellt) return found;
    for (int n = 1; n <= std::min(NoBlocks, MaxBlocks); ++n) {
        const GridBlock& b = Blocks[n];
        if (b.auxKind == 1 || b.cellend < b.cellstart) continue;
        for (int j = b.jfirst; j <= b.jlast; ++j)
            for (int i = b.ifirst; i <= b.ilast; ++i) {
                const int t = ant[i][j] == 1 ? columnBottomCell(i, j) : 0;
                if (t <= 0 || t > NoCells || Ccellt[t] != 0) continue;
                int cells = 0;
                for (const int* count : {CmultiCountE, CmultiCountW, CmultiCountN, CmultiCountS})
                    if (count != nullptr) cells = std::max(cells, count[t]);
                if (cells <= 1) continue;
                if (found.columns++ == 0) found.i = i, found.j = j, found.cells = cells;
            }
    }
    return found;
}

std::string gridGeneratorRow(RunStart run) {
    // A few such walls where the level counts change along a channel left its
    // flow as it was (the example channel: 7 among 3,200 cells, 0.4 % shallow;
    // a small sloping bed settled with 15); the sloping banks of a trapezoidal
    // channel got 638 among 2,400 cells and carried the flow elsewhere.
    if (pointStackGrid())
        if (const int walls = wallsBetweenWetCells(); walls > 0 && walls * 5 > NoCells)
            return formatText("Error in control file: the grid of F 64 %d has %d walls between wet cells of neighbouring "
                          "columns on steep ground, which block the flow between them. Use F 64 11\n\n",
                          F64, walls);

    // The stepped grid takes the levels of a corner on the deep side of a step
    // line below the bed by the corner's own spacing: at a point of two levels
    // that is its whole depth, and on the example channel with raised banks a
    // regeneration built a cell with its top below its bottom, 2 m under the
    // bed. The trapezoidal channel's gentle banks have no such point.
    if (F64 == 9 && freeSurface())
        if (const TwoLevelStepCorners corners = twoLevelStepCorners(); corners.count > 0)
            return formatText("Error in control file: the grid of F 64 9 takes the levels of grid point (%d,%d) (and %d "
                              "more) on a step of the bed whole depths below the bed, where the free surface of F 36 %d "
                              "builds cells with their top below their bottom. Use F 64 11 or F 64 6 on such banks\n\n",
                              corners.i, corners.j, corners.count - 1, F36);

    // The multi-neighbour layering scales each point's level count by the
    // largest depth of the moment, so a regenerated grid gains or loses a
    // cell wherever a level count sits at its threshold.
    // With F 137 the bed change is the bed cell's own balance of what its
    // neighbours (the listed ones too) bring and take. That balance needs
    // the cell's concentration equation as the two-layer models solve it;
    // the multi-layer model books its bed change inside its iterations, and
    // the implicit bed cells of F 303 2 are solved apart from the cells above
    // them: in the erosion flume both made sediment by the tonne.
    // F 137 takes the place of the bed model's update whatever F 37 says;
    // its update works the two layers of F 134 2 and leaves deeper stacks as
    // they are.
    if (F137 > 0 && run == RunStart::SedimentLoop && FlagTSC == 3)
        return formatText("Error in control file: F 137 %d updates the bed from the bed cell's own balance on two layers, "
                          "in place of the multi-layer bed of F 37 3,\nwhich books its layers' change in its own "
                          "iterations (sediment made by the tonne). Use F 37 1 or F 37 2 with F 137, or leave F 137 "
                          "out\n\n",
                          F137);
    if (F137 > 0 && run == RunStart::SedimentLoop && FlagTSC == 2 && F303 == 2 && F79_2 > 1)
        return formatText("Error in control file: F 137 %d updates the bed from the bed cell's own balance, which F 303 2 "
                          "with F 37 2 and several sizes breaks: it solves the bed cells\napart from the cells above "
                          "them (sediment made by the tonne). Use F 37 1 or F 37 2 without F 303 2 with F 137, or leave "
                          "F 137 out\n\n",
                          F137);
    if (F137 > 0 && freeSurface())
        return formatText("Error in control file: F 137 %d with the free surface of F 36 %d changed the cell count at "
                      "every regeneration (a channel never converged; a sloping bank diverged). Leave F 137 out\n\n",
                      F137, F36);
    // A column of one cell joined to a stack of cells beside it diverged
    // (a sloping bank whose edge column kept one cell beside columns of 11:
    // 7 iterations, with any relaxation); columns of two or more cells joined
    // to up to 5 converged (a trapezoidal channel, the example channel).
    if (F137 > 0)
        if (const SingleCellJoins joins = singleCellJoins(); joins.columns > 0)
            return formatText("Error in control file: F 137 %d joins the single cell of column (%d,%d) to %d cells beside "
                              "it (%d such columns), which diverged on a sloping bank. Leave F 137 out (the grid of "
                              "F 64 %d)\n\n",
                              F137, joins.i, joins.j, joins.cells, joins.columns, F64);
    return {};
}

// --- The sediment inflow ---------------------------------------------------------

// F 455 and F 497 each choose the cells the sediment inflow enters by; given
// both, none of the inflow entered while the run reported success.
std::string sedimentInflowRow(RunStart run) {
    if (run == RunStart::SedimentLoop && F455 > 0 && F497 > 0)
        return formatText("Error in control file: F 455 %d and F 497 %d each choose where the sediment inflow enters "
                          "(the lowest cells of each column, or the low columns).\nGive one of them\n\n",
                          F455, F497);
    return {};
}

// Meyer-Peter and Mueller's transport (F 84 5) divides the excess shear by
// F 442: a coefficient of 0 makes the bed concentration infinite, held only
// by the cap of F 256, and the flume scoured to its full depth. Refused
// before the water flow of a case that runs its sediment later.
std::string transportCoefficientRow(RunStart run) {
    const bool sediment = run == RunStart::SedimentLoop || runAsks('S');
    if (!sediment || F84 != 5 || F442 > 0.0) return {};
    return formatText("Error for F 442 %g in control: the coefficient divides the transport of Meyer-Peter and Mueller "
                      "(F 84 5), and 0 gives an infinite bed concentration;\ngive a coefficient above 0 (0.25 by "
                      "default)\n\n",
                      F442);
}

// Settings under which the example channel (200 m x 40 m, 40 m3/s) diverged
// within a few outer iterations, or never converged.
std::string divergingFlowRow(RunStart) {
    // F 120 sets F 15 to 1000, a code without a wall law: the bed and the
    // walls would have no friction (the example channel ran at 19.6 m/s).
    if (F15 == 1000)
        return "Error for F 120 in control: F 120 sets F 15 to 1000, which is no wall law: the bed and the walls "
               "would have no friction.\nLeave F 120 out (the wall laws of F 15 are 0, 5, 8, 9, 11 and 19)\n\n";
    // Epsilon taken from k in the driver of separate steps: 5,000 iterations
    // left the residuals at 10 to 30 and a flow 7 % too deep whose surface
    // fell at 162 % of the bed slope.
    if (F328 == 1 && TurbulenceModel == 18)
        return formatText("Error for F 24 in control: F 24 18 with F 328 1 did not converge on a uniform channel (7 %% too deep,\n"
                   "the surface at 162 %% of the bed slope after 5,000 iterations). Use F 24 0 (k-epsilon) with F 328 1\n\n");
    // With the example's relaxation (U 0.9, pressure 0.5) a pressure
    // correction solved with more than 20 sweeps overshoots: 30 and 50
    // sweeps diverged in about 20 outer iterations; 50 converged under a
    // pressure relaxation of 0.3.
    if (K4[4] > 20 && K3[1] + K3[4] > 1.2 + 1e-9)
        return formatText("Error for K 4 in control: %d sweeps of the pressure correction (value 4) with the relaxation of K 3 "
                   "(%g for U, %g for the pressure) diverged on a channel.\nGive at most 20 sweeps, or relaxation "
                   "factors of U and the pressure that add up to 1.2 or less\n\n",
                   K4[4], K3[1], K3[4]);
    // The block correction of the velocities diverged in 8 outer iterations
    // under a momentum relaxation of 0.9, and converged under 0.8.
    for (int e = 1; e <= 3; ++e)
        if (K5[e] >= 1 && K5[e] <= 3 && K3[1] > 0.8 + 1e-9)
            return formatText("Error for K 5 in control: the block correction of the velocities (value %d = %d) with a momentum "
                       "relaxation of %g (K 3) diverged on a channel.\nLower K 3 value 1 to 0.8, or keep the block "
                       "correction for the pressure (K 5 0 0 0 1 0 0)\n\n",
                       e, K5[e], K3[1]);
    // Mode 2 divides the wall's kappa by one plus a pressure difference
    // times k, which is no ratio: the epsilon of the side-wall cells ran away
    // in 4 outer iterations.
    if (F273 == 2)
        return formatText("Error for F 273 in control: mode 2 divides the side walls' kappa by a pressure gradient times k,\n"
                   "which is no ratio, and a channel diverged in 4 iterations. Use F 273 1, 4 or 5, or leave it out\n\n");
    return {};
}

// --- The multilevel driver ----------------------------------------------------------

// The fewest and the most cells of the water columns of one line of columns
// across the grid's own blocks (one i), for the line where they differ most;
// {0, 0} where every line has columns of one count.
std::pair<int, int> cellCountsAcrossTheFlow() {
    std::pair<int, int> widest{0, 0};
    for (int n = 1; n <= std::min(NoBlocks, MaxBlocks); ++n) {
        const GridBlock& b = Blocks[n];
        if (b.auxKind != 0 || b.soilBlock != 0 || b.cellend < b.cellstart) continue;
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            int fewest = 0, most = 0;
            for (int j = b.jfirst; j <= b.jlast; ++j) {
                int cells = 0;
                forEachCellOfColumn(i, j, [&](int) { ++cells; });
                if (cells == 0) continue;
                fewest = fewest == 0 ? cells : std::min(fewest, cells);
                most = std::max(most, cells);
            }
            if (most - fewest > widest.second - widest.first) widest = {fewest, most};
        }
    }
    return widest;
}

// The coarse levels of F 152 join blocks of columns into one column of
// cells. Where the columns across the flow hold different numbers of cells
// (the banks of a trapezoidal channel: 7 to 10), level 1 diverged in the
// second cycle; columns of 10 and 8 cells one behind the other (a bed step
// across the channel) converged.
std::string multilevelRow(RunStart run) {
    if (run != RunStart::WaterFlow || F152 < 2 || F328 == 1 || F170 > 0) return {};
    const auto [fewest, most] = cellCountsAcrossTheFlow();
    if (fewest == most) return {};
    return formatText("Error for F 152 in control: the coarse levels of F 152 %d join columns of %d to %d cells across the "
                      "flow (banks), on which a channel diverged.\nUse F 152 1, or leave F 152 out\n\n",
                      F152, fewest, most);
}

// --- The discharges of a steady run ------------------------------------------------

// A steady flow carries through its outflows what enters by its inflows; the
// groups of the example channel with an outflow of 30 (or 40.5) m3/s against
// 40 m3/s in ran 5,000 iterations and ended without converging. A time series,
// a time step (the levels may rise or fall) or F 287 (the outflow taken from
// continuity) lets the discharges differ; an outflow without a discharge of
// its own carries the inflow.
std::string dischargeBalanceRow(RunStart run) {
    if (run != RunStart::WaterFlow || !steady() || F287 != 0 || TimeSeriesOn > 0) return {};
    double in = 0.0, out = 0.0;
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& grp = DischargeGroups[g];
        if (grp.surfno <= 0 || !grp.surf) continue;
        if (grp.type == 1 && grp.discharge > 0.0) in += grp.discharge;
        else if (grp.type == 0 && grp.discharge >= 1e-20) out += grp.discharge;
        else return {};  // an outflow that carries the inflow, or an inflow group marked as an outflow
    }
    if (!(in > 0.0) || !(out > 0.0) || std::fabs(in - out) <= 1e-4 * in) return {};
    return formatText("Error for F 237 in control: the inflow groups carry %g m3/s and the outflow groups %g m3/s, which "
                      "no steady flow can carry.\nGive the outflow the inflow's discharge, or let F 287 2 take it from "
                      "continuity\n\n",
                      in / 1000.0, out / 1000.0);
}

// The flow's residuals are measured against the water that enters; inflow
// groups that carry none (an F 237 for the outflow only) left nothing to
// measure against, and the run stopped at its first iteration with exit 255.
// A time series gives the discharges later, and a group count of 0 leaves
// the flow to the other boundaries.
std::string inflowWithoutDischargeRow(RunStart run) {
    if ((run != RunStart::WaterFlow && run != RunStart::SedimentLoop) || TimeSeriesOn > 0) return {};
    std::string groups;
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& grp = DischargeGroups[g];
        if (grp.surfno <= 0 || !grp.surf || grp.type != 1) continue;
        if (grp.discharge >= 1e-20) return {};
        groups += formatText("%s%d", groups.empty() ? "" : ", ", g);
    }
    if (groups.empty()) return {};
    return formatText("Error for F 237 in control: the inflow group %s has no discharge (no F 237 line gives one), so "
                      "no water enters.\nGive F 237 with the group and its discharge in m3/s, or a time series\n\n",
                      groups.c_str());
}

// Letter K measures the roughness from the bed points (the first of
// "geodata", "geodatk", "geodatm", "geodatn" and "rastbed" that exists, as the
// point reader takes them); without a file of points it wrote no
// "bedrough.new", and a sequence that computed first (YSK) learnt so only
// after the whole computation.
std::string roughnessPointsRow(RunStart) {
    if (!runAsks('K') || F308 > 0) return {};
    std::error_code error;
    for (const char* name : {"geodata", "geodatk", "geodatm", "geodatn", "rastbed"}) {
        const std::filesystem::file_status status = std::filesystem::status(name, error);
        if (!std::filesystem::exists(status)) continue;
        if (!std::filesystem::is_regular_file(status))
            return formatText("Error: letter K of F 2 measures the roughness from the bed points, and \"%s\" is not a "
                              "file;\ngive the points, or leave K out of F 2\n\n",
                              name);
        if (std::filesystem::file_size(name, error) == 0)
            return formatText("Error: letter K of F 2 measures the roughness from the bed points, and \"%s\" is "
                              "empty;\ngive the points, or leave K out of F 2\n\n",
                              name);
        return {};
    }
    return "Error: letter K of F 2 writes \"bedrough.new\" from the bed points of \"geodata\", and the case has no "
           "such file;\ngive the points, or leave K out of F 2\n\n";
}

constexpr Row Rows[] = {turbulenceModelRow, blockCorrectionRow, referenceColumnRow, columnAveragingRow, surfaceAlgorithmRow, surfacePartnersRow,
                        gridGeneratorRow, windRow, surfaceOutOfFlowRow,
                        surfaceSlopeForceRow, sedimentInflowRow, transportCoefficientRow, inflowWithoutDischargeRow, dischargeBalanceRow, multilevelRow, divergingFlowRow,
                        roughnessPointsRow};

// K 5 codes 1 to 3 choose the block correction and 10 to 12 the solution on
// the two-dimensional block of F 168; any other code (and 10 to 12 without
// F 168) runs neither, as 0 does.
bool blockStepCode(int code) { return (code >= 1 && code <= 3) || (code >= 10 && code <= 12 && F168 > 0); }

void noteInertBlockSteps() {
    std::string values;
    int count = 0;
    bool twoDimensional = false;
    for (int e = 1; e <= 6; ++e) {
        if (K5[e] == 0 || blockStepCode(K5[e])) continue;
        values += formatText("%svalue %d = %d", values.empty() ? "" : ", ", e, K5[e]);
        ++count;
        twoDimensional = twoDimensional || (K5[e] >= 10 && K5[e] <= 12);
    }
    if (values.empty()) return;
    zlogOnce("K5-inert",
             "Note: K 5 %s %s no effect: 1 to 3 choose the block correction and 10 to 12 the two-dimensional block "
             "%s; other codes run neither\n\n",
             values.c_str(), count > 1 ? "have" : "has",
             twoDimensional ? formatText("of F 168 (here %d)", F168).c_str() : "(with F 168)");
}

// K 6 code 18 is the limiter psi = 0: its deferred correction is zero, so
// the convection stays first-order upwind as with code 0.
void noteInertLimiters() {
    std::string values;
    for (int e = 1; e <= 6; ++e)
        if (K6[e] == 18) values += formatText("%svalue %d", values.empty() ? "" : ", ", e);
    if (values.empty()) return;
    zlogOnce("K6-18", "Note: K 6 code 18 (%s) has no effect: its limiter is 0, so the deferred correction adds nothing and "
                      "the convection stays first-order upwind (as with 0)\n\n",
             values.c_str());
}

// K 3 values 2 and 3 stand for V and W, but the three velocity components
// share one relaxation, value 1 (the pressure coupling of the face fluxes
// divides by it for every component).
void noteSharedMomentumRelaxation() {
    if (K3[2] == K3[1] && K3[3] == K3[1]) return;
    zlogOnce("K3-velocity-components",
             "Note: K 3 values 2 and 3 (V and W: %g and %g) have no effect: the three velocity components are relaxed "
             "by value 1 (%g)\n\n",
             K3[2], K3[3], K3[1]);
}

// The pressure correction has no convection, so value 4 of K 6 chooses
// nothing; the second-order scheme (code 1) of V, k or epsilon needs the
// second neighbours, which exist only where U's or W's code is 1 (or a
// surface algorithm or scalar scheme asks for them): otherwise those
// equations stay first-order upwind.
void noteFirstOrderFallbacks() {
    if (K6[4] != 0)
        zlogOnce("K6-pressure",
                 "Note: K 6 value 4 = %d has no effect: the pressure correction has no convection term to discretise\n\n",
                 K6[4]);
    if (secondNeighbourArraysExist()) return;
    std::string values;
    for (int e : {2, 5, 6})
        if (K6[e] == 1) values += formatText("%svalue %d", values.empty() ? "" : ", ", e);
    if (values.empty()) return;
    zlogOnce("K6-first-order",
             "Note: K 6 code 1 (%s) has no effect here: the second-order scheme needs the second neighbours, made only "
             "with code 1 for U or W (values 1 or 3); the equation stays first-order upwind\n\n",
             values.c_str());
}

// Whether some cell has cells on all four sides and below it: a cell away
// from the bed and the side walls (a grid two cells wide has none).
bool cellAwayFromTheWalls() {
    if (!Ccelle || !Ccellw || !Ccelln || !Ccells || !Ccellb) return true;  // not known: say nothing
    for (int c = 1; c <= NoCells; ++c)
        if (Ccelle[c] > 0 && Ccellw[c] > 0 && Ccelln[c] > 0 && Ccells[c] > 0 && Ccellb[c] > 0) return true;
    return false;
}

// F 71 4 to 6 change the production of k and epsilon by the buoyancy of the
// layering, in the cells without a wall side; in a cell with one the wall
// laws set k and epsilon. On the sediment flumes (two cells wide) every cell
// has one, and the results were those without F 71 to the last digit.
void noteBuoyancyWithoutInnerCells() {
    if (F71 < 4 || F71 > 6 || cellAwayFromTheWalls()) return;
    zlogOnce("F71-no-inner-cells",
             "Note: F 71 %d has no effect on this grid: it changes the production of k and epsilon in cells without a "
             "wall side, and every cell here has one (the wall laws set k and epsilon there)\n\n",
             F71);
}

}  // namespace

std::string runStartRefusal(RunStart run) {
    std::string text = freeSurfaceRefusal();
    if (text.empty() && run == RunStart::WaterFlow) text = trackingSettingsRefusal();
    for (Row row : Rows) {
        if (!text.empty()) break;
        text = row(run);
    }
    if (text.empty()) text = flowValueRefusal(run);
    if (text.empty()) text = flowOptionRefusal(run);
    return text;
}

// The water-edge placement (F 102 above 0) runs for the algorithms that move
// grid points to a water's edge; its rule (F 493) and its preparation pass
// (F 533) are read there only.
void noteInertEdgeOptions() {
    const bool edgeFamily = (F64 >= 2 && F64 <= 4) || (F64 >= 11 && F64 <= 13) || (F64 >= 30 && F64 <= 40) || F64 > 99;
    if (!(F102 > 0 && edgeFamily)) {
        if (F493 != 0)
            zlogOnce("F493-without-edge",
                     "Note: F 493 %d has no effect: it chooses the rule of the water-edge placement (F 102 above 0 with "
                     "F 64 2 to 4, 11 to 13 or 30 to 40), which this case does not run\n\n",
                     F493);
        if (F533 != 1)
            zlogOnce("F533-without-edge",
                     "Note: F 533 %d has no effect: it switches the preparation pass of the water-edge placement (F 102 "
                     "above 0 with F 64 2 to 4, 11 to 13 or 30 to 40), which this case does not run\n\n",
                     F533);
    }
}

// The output dispatcher reads these codes only; the others up to 100 pass
// the reader's range. Said at the start of every run, whatever its letters
// (a restart that only writes files too).
void noteInertOutputCodes() {
    const bool outputCode = (F48 >= 1 && F48 <= 20) || F48 == 22 || F48 == 25 || F48 == 30 || (F48 >= 87 && F48 <= 91);
    if (F48 != 0 && !outputCode)
        zlogOnce("F48-no-code",
                 "Note: F 48 %d has no effect: it is none of the output codes (1 to 20, 22, 25, 30, 87 to 91) and adds "
                 "no file\n\n",
                 F48);
}

// F 36 9 without the compact stage of F 323 1 solves its levels by the rows
// of F 36 7 and reads the solution as the level. In a closed basin (no
// discharge group) with a time step that kept part of a start's tilt: the
// example channel closed at both ends, started 5 cm higher upstream of its
// middle, took a slope of 0.000124 (2.5 cm over its 200 m) within 10 s and
// kept it to 600 s, its volume held, while a basin of 6 x 4 columns of 1 m
// from a tilt of 2 cm ends level; with F 323 1 the channel ends flat at the
// level of its volume. 7 and 8 settle on the same basin the same way: the
// 4.7 cm the middle line dropped after 5.5 s fell to 2.5 cm by 125 s and to
// 2.4 cm by 300 s, and stayed there to 600 s (volume held to 3e-6 %); their own stage of F 323 1 did
// not move the levels at all, so only F 36 1 or 2 or 9 with F 323 1 end
// flat there.
void noteNeighbourLevelsInAClosedBasin() {
    if ((F36 != 7 && F36 != 8 && F36 != 9) || (F36 == 9 && F323 == 1) || !(F17 > 1e-8)) return;
    for (const DischargeGroup& g : DischargeGroups)
        if (g.surfno > 0 && g.surf) return;
    if (F36 == 9)
        zlogOnce("F36-9-closed-basin",
                 "Note: F 36 9 without F 323 1 may leave a closed basin tilted: the example channel closed at both "
                 "ends, started 5 cm higher over its upper half,\nkeeps 2.5 cm over its 200 m after 600 s (its volume "
                 "held); with F 323 1 it ends flat at the level of its volume (docs/surface.md)\n\n");
    else
        zlogOnce("F36-78-closed-basin",
                 "Note: F 36 %d may leave a closed basin tilted: the example channel closed at both ends, started 5 cm "
                 "higher over its upper half, keeps %s\nover its 200 m after 600 s (its volume held); F 36 1, 2, "
                 "or 9 with F 323 1 end flat at the level of its volume (docs/surface.md)\n\n",
                 F36, F323 == 1 ? "all 5 cm with F 323 1" : "2.4 cm");
}

void noteInertOptions(RunStart run) {
    noteInertAlgorithmOptions(run);
    if (run == RunStart::WaterFlow) noteNeighbourLevelsInAClosedBasin();
    if (TurbulenceModel >= 18 && TurbulenceModel <= 20 && F328 != 1)
        zlogOnce("F24-main-driver",
                 "Note: F 24 %d is not used by this driver: epsilon from k is taken only in the driver of separate "
                 "steps (F 328 1); this driver solves the standard k-epsilon model (F 24 0)\n\n",
                 TurbulenceModel);
    // The share is read and documented, but the sediment inflow follows the
    // water's own profile (F 202), F 455 or F 497.
    if (F252 != 0.9)
        zlogOnce("F252-unused",
                 "Note: F 252 %g is not used: the sediment inflow is spread over the inflow faces as the water is "
                 "(F 202), or by F 455 or F 497\n\n",
                 F252);
    // Only a depth above 0 replaces the deepest column of the layering.
    if (F209 <= 0.0 && F209 != -1.0)
        zlogOnce("F209-unused",
                 "Note: F 209 %g has no effect: only a value above 0 replaces the largest depth that the column "
                 "layering divides by\n\n",
                 F209);
    // One size without the layer model has an inflow of its own, spread as
    // the water is; only the inflow of each size (two or more, or F 37 3)
    // reads F 455 and F 497.
    if (runAsks('S') && sedimentSizeCount() == 1 && FlagTSC <= 2)
        for (const auto& [value, name] : {std::pair{F455, "F 455"}, std::pair{F497, "F 497"}})
            if (value > 0)
                zlogOnce(name,
                         "Note: %s is not used with one sediment size: it places the inflow of each size of a run with "
                         "two or more sizes, or with F 37 3\n\n",
                         name);
    // Only the fixed-level layering and the second grid generator read the
    // levels of G 3; the other algorithms spread their levels by their own law.
    const bool fixedLevels = F137 <= 0 && (F64 == 0 || F64 == 1 || F64 == 30 || F64 == 31);
    if (G3Given && F488 <= 0 && !fixedLevels)
        zlogOnce("G3-unused",
                 "Note: G 3 is not used: the grid algorithm F 64 %d spreads its levels by its own law; G 3 is read by F 64 "
                 "0, 1, 30 and 31 and the second grid generator (F 488)\n\n",
                 F64);
    // The size factors scale the concentrations of the "inspace" profiles only.
    if (InspaceA != 1)
        for (int s = 1; s < G31Capacity; ++s)
            if (G31_3[s] != 1.0) {
                zlogOnce("G31-unused",
                         "Note: G 31 is not used: it scales the inflow concentrations of the \"inspace\" file only, and "
                         "this case has none\n\n");
                break;
            }
    // F 438 is read only by the four-neighbour equations of F 36 4.
    if (F438 != 0 && F36 != 4)
        zlogOnce("F438-without-F36-4",
                 "Note: F 438 %d chooses how the surface equations of F 36 4 measure the flow; with F 36 %d it changes "
                 "nothing\n\n",
                 F438, F36);
    // The depth-bound rule (F 246 value 1) is read only by the level
    // equations: those of F 36 4 take 1 to 8, those of F 36 7 and 9 1 and 2;
    // in the solver stage of F 323 1 those of F 36 4 and 7 take 1 and 2, and
    // the update of F 323 2 none. Any other algorithm, or a value without a
    // rule, leaves the levels as they were.
    {
        bool reads = false;
        if (F323 == 1)
            reads = (F36 == 4 || F36 == 7) && (F246 == 1 || F246 == 2);
        else if (F323 != 2)
            reads = F36 == 4 ? F246 >= 1 && F246 <= 8 : (F36 == 7 || F36 == 9) && (F246 == 1 || F246 == 2);
        if (F246 != 0 && !reads)
            zlogOnce("F246-not-read",
                     "Note: F 246 %d (the depth-bound rule of value 1) is read by the level equations of F 36 4 (1 to "
                     "8), 7 and 9 (1 and 2); with F 36 %d%s it changes nothing\n\n",
                     F246, F36, F323 == 1 ? " and F 323 1" : F323 == 2 ? " and F 323 2" : "");
    }
    // F 431 1 adds a depth weight to the four-neighbour equations of F 36 4
    // (not to those of its solver stage, F 323 1 or 2); other values, and
    // every other algorithm, leave the weights as they are.
    if (F431 != 0 && !(F431 == 1 && F36 == 4 && F323 != 1 && F323 != 2))
        zlogOnce("F431-not-read",
                 "Note: F 431 %d changes nothing: only F 431 1 adds the depth weight, and only in the surface "
                 "equations of F 36 4 (this run: F 36 %d%s)\n\n",
                 F431, F36, F323 == 1 || F323 == 2 ? " with the solver stage of F 323" : "");
    // F 323 is read by the surface computation that F 36 2 to 10, 21 and 30
    // run; the head tracking (1), the tracking variants (11 to 19) and the
    // column step (50) move the levels without it.
    if ((F323 == 1 || F323 == 2) && (F36 == 1 || (F36 >= 11 && F36 <= 19) || F36 == 50))
        zlogOnce("F323-not-read",
                 "Note: F 323 %d hands over the surface computation of F 36 2 to 10, 21 and 30; F 36 %d moves the "
                 "levels without it, so F 323 changes nothing\n\n",
                 F323, F36);
    // F 343 2 (the line sweep along i) runs only in the solver stage of
    // F 36 9; F 343 30 (the backwater seed) only in the equations of F 36 4.
    if (F343 == 2 && !(F36 == 9 && F323 == 1))
        zlogOnce("F343-2-not-read",
                 "Note: F 343 2 sweeps the lines along i in the solver stage of F 36 9 (F 323 1); with F 36 %d%s it "
                 "changes nothing\n\n",
                 F36, F323 == 1 ? " and F 323 1" : "");
    if (F343 == 30 && F36 != 4 && F36 != 30)
        zlogOnce("F343-30-not-read",
                 "Note: F 343 30 seeds the level changes of F 36 4 from the backwater curve of W 1; with F 36 %d it "
                 "changes nothing\n\n",
                 F36);
    // F 343 1 is taken only by the solver stage of F 36 9 (F 323 1).
    if (F343 == 1 && !(F36 == 9 && F323 == 1))
        zlogOnce("F343-without-solver-stage",
                 "Note: F 343 1 coarsens the surface block of the solver stage of F 36 9 (F 323 1); without it, it "
                 "changes nothing\n\n");
    // F 396 is read only where a bed change moves the grid's corners: in the
    // sediment run of letter S.
    if (F396 != 0 && !runAsks('S'))
        zlogOnce("F396-without-sediment",
                 "Note: F 396 %d has no effect: it sets how the corners of a column follow its bed change, and F 2 "
                 "asks for no sediment run (letter S)\n\n",
                 F396);
    // The inflow group of G 62 gives the second reference column only where
    // the reference search runs (an "unstruc" grid, a restart, G 62 value 3);
    // the level update of F 36 2 reads the second datum through that column
    // alone. Searched on a generated grid too, the inflow's own level is a
    // datum that floats: the example channel no longer converged.
    if (F250 > 0 && F36 == 2 && G6_2 == 0 && iPres2 == 0 && !(jPres == 0 && G6_3 > 0))
        zlogOnce("G62-inflow-group-unused",
                 "Note: G 62 value 4 (inflow group %d) has no effect: F 36 2 finds the second reference column in it "
                 "only on an \"unstruc\" grid, at a restart from \"alldata\" or with G 62 value 3 and no F 91\n\n",
                 F250);
    noteInertBlockSteps();
    noteInertEdgeOptions();
    noteInertLimiters();
    noteSharedMomentumRelaxation();
    noteFirstOrderFallbacks();
    noteBuoyancyWithoutInnerCells();
    noteInertFlowOptions(run);
    // The column sweep follows the two-dimensional block solution, which
    // runs only with F 168 and a K 5 code of 10 to 12.
    if ((F344 == 1 || F344 == 2) &&
        !(F168 > 0 && std::any_of(K5 + 1, K5 + 7, [](int code) { return code >= 10 && code <= 12; })))
        zlogOnce("F344-without-F168",
                 "Note: F 344 %d has no effect without F 168: it sweeps the columns after the two-dimensional block "
                 "solution of F 168 (with K 5 10 to 12), which this case does not run\n\n",
                 F344);
    // A steady run reads no time series: the groups keep F 237's discharges
    // (or the grid files') and the levels of the control file.
    if (run == RunStart::WaterFlow && steady())
        if (std::FILE* f = std::fopen("timei", "r")) {
            std::fclose(f);
            zlogOnce("timei-steady",
                     "Note: \"timei\" is not read: the run is steady (no time step, F 17 or F 33); the discharges are "
                     "those of F 237 and the grid files\n\n");
        }
    // F 64 13 is F 64 11 with one more rule: a newly wetted column (at the
    // first grid, every column) is left dry while F 162 exceeds a quarter of
    // its corner depths. Without F 162 that still takes out the columns whose
    // corner depths add up to less than 0 (a bank: 2,400 cells on the banked
    // channel where F 64 11 builds 2,492); the note said "the grid of F 64 11".
    if (F64 == 13 && !(F162 > 0))
        zlogOnce("F64-13-without-F162",
                 "Note: F 64 13 differs from F 64 11 only in leaving dry the newly wetted columns (all at the first "
                 "grid) whose corner depths add up to less than 4 x F 162 (%g)\n\n",
                 F162);
    // F 64 8 builds the cells of 11 and leaves out the water-edge placement;
    // 38 runs the algorithm, the block joins and the water-edge placement of
    // 11 alike.
    if (F64 == 8 && !(F102 > 0))
        zlogOnce("F64-8-without-F102",
                 "Note: F 64 8 differs from F 64 11 only in leaving out the water-edge placement of F 102; with F 102 "
                 "%d it changes nothing (the grid of F 64 11)\n\n",
                 F102);
    if (F64 == 38)
        zlogOnce("F64-38",
                 "Note: F 64 38 builds the grid of F 64 11 (the same layering, block joins and water-edge placement): "
                 "it changes nothing against 11\n\n");
    // E reports every step where J reports the first ten and every tenth;
    // beside that it only details the cell of a "Large residual" line.
    if (F1 == 'E' && iterGlobalMax <= 10)
        zlogOnce("F1-E-short",
                 "Note: F 1 E has no effect beside the lines of F 1 J in a run of %d steps (K 1): both report each of "
                 "the first ten steps; E adds only the cell details of a large residual\n\n",
                 iterGlobalMax);
    noteInertOutputCodes();
    // A numbered grid copy is written in a sediment step that is a multiple
    // of both the smallest interval and value 1.
    if (run == RunStart::SedimentLoop && F101[0] > 0) {
        const long long every = F101[1] > 0 ? std::lcm<long long>(F101[0], F101[1]) : 0;
        if (every <= 0 || every > iterGlobalMax)
            zlogOnce("F101-no-copy",
                     "Note: F 101 %d has no effect: a copy of the grid is written in a step that is a multiple of value 1 "
                     "and of the smallest interval, and this run of %d steps (K 1) has none\n\n",
                     F101[1], iterGlobalMax);
    }
}
