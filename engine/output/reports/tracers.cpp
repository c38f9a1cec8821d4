// Tracer particles (stones) carried over the bed by the near-bed flow: read
// once from "tracer", moved every sediment step, their positions appended to
// "traceres".
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/grid/geometry.h"
#include "engine/output/output.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// Each call of traceParticles advances the stones by one step and appends one row. The first call
// also reads the start positions, writes the heading and finds each stone's bed cell, in that
// order because the last two need TracerCount; TracerStarted keeps this from being repeated.
// TracerBedCell carries the state between steps: moveTracer takes the flow from the bottom cell of
// that column and updates the entry when the stone enters a neighbouring one.
constexpr int MaxTracers = 999;
constexpr int MaxCharacterReads = 100000;

bool bedExists(int b) { return b >= 1 && b <= NoBedCells; }
bool cellExists(int c) { return c >= 1 && c <= NoCells; }
bool gridPoint(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

void readTracerFile() {
    std::FILE* f = std::fopen("tracer", "r");
    if (!f) fatalError(-1, "Could not read file 'tracer'. This file is required for the F 424 data set\n\n");
    TracerCount = 0;
    // The limit counts characters read here, not those taken by scanNumbers, so a long file
    // without records cannot hold the run up.
    for (int reads = 0; reads < MaxCharacterReads && TracerCount < MaxTracers; ++reads) {
        const int ch = std::fgetc(f);
        if (ch == EOF) break;
        if (ch != 'P') continue;
        double x = 0.0, y = 0.0, z = 0.0;
        // An incomplete record ends the reading but keeps the stones before it; the local values
        // leave no half-filled entry behind.
        if (scanNumbers(f, "tracer", "%lf %lf %lf", &x, &y, &z) != 3) break;
        TracerX[TracerCount] = x;
        TracerY[TracerCount] = y;
        TracerZ[TracerCount] = z;
        ++TracerCount;
    }
    std::fclose(f);
}

// A "traceres" that cannot be written is reported and counted as lost output
// by the checked appends; the particles still move.
void startTraceres() {
    CheckedAppend file("traceres", "w");
    if (!file) return;
    std::fprintf(file.get(), "Time  ");
    for (int j = 0; j < TracerCount; ++j) std::fprintf(file.get(), "X%d  Y%d   ", j, j);
    std::fprintf(file.get(), "\n\n");
}

void locateTracers() {
    const GridBlock& block = Blocks[1];
    for (int j = 0; j < TracerCount; ++j) {
        TracerBedCell[j] = 0;
        // The search does not stop at a hit, so the highest matching bed cell wins; with no hit
        // the 0 stays and canMove holds the stone back.
        for (int k = block.firstbedcell; k <= block.lastbedcell; ++k)
            if (bedExists(k) && particleInCell(j, Bcell[k]) == 1) TracerBedCell[j] = k;
    }
}

// A particle in no bed column, or in a column whose bottom cell has no width,
// has no step to take; it stays where it is and says so once.
bool canMove(int n, int b, int a) {
    const char* why = nullptr;
    if (!bedExists(b))
        why = "lies in no bed cell";
    else if (!cellExists(a) || !(Cjdist[a] > 0.0))
        why = "lies in a bed cell without width";
    if (!why) return true;
    zlogOnce(("tracer stone " + std::to_string(n)).c_str(), "Stone number %d %s and is not moved\n", n, why);
    return false;
}

}  // namespace

void moveTracer(int n) {
    if (!TracerX || !TracerBedCell || n < 0 || n >= TracerCount) return;
    const int b = TracerBedCell[n];
    const int a = bedExists(b) && Bcell ? Bcell[b] : 0;
    if (!canMove(n, b, a)) return;

    const double bedConc = Bconc && Bconc[1] ? Bconc[1][b] : 0.0;
    const double u = Cxvel[a], v = Cyvel[a];
    // Dividing by the speed leaves only the flow's direction. With u = 3, v = 4, bedConc = 0.02,
    // Ckdist = 0.5 and Cjdist = 0.1, s is 0.1 / 5 = 0.02, and F17 = 10 moves the stone by 0.6 and
    // 0.8. The tiny term prevents 0 / 0 in still water, where the step is zero.
    const double s = bedConc * Ckdist[a] / Cjdist[a] / std::sqrt(u * u + v * v + 1e-20);
    const double x = TracerX[n] + u * s * F17, y = TracerY[n] + v * s * F17;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        zlogOnce(("tracer stone " + std::to_string(n)).c_str(),
                 "Stone number %d has no finite step in bed cell %d and is not moved\n", n, b);
        return;
    }
    // particleInCell is given the stone's number, not a position, so the new position must be
    // stored before the cell tests below.
    TracerX[n] = x;
    TracerY[n] = y;
    if (particleInCell(n, a)) return;

    const int i0 = Bkooi ? Bkooi[b] : 0, j0 = Bkooj ? Bkooj[b] : 0;
    const int around[8][2] = {{i0 + 1, j0}, {i0 + 1, j0 + 1}, {i0 + 1, j0 - 1}, {i0, j0 + 1},
                              {i0, j0 - 1}, {i0 - 1, j0 + 1}, {i0 - 1, j0},     {i0 - 1, j0 - 1}};
    for (const auto& p : around) {
        // Neighbours of a column at the edge can fall outside the grid arrays and must be skipped
        // before zval is read.
        if (!gridPoint(p[0], p[1])) continue;
        const int cell = static_cast<int>(zval[p[0]][p[1]][0]);
        if (!cellExists(cell)) continue;
        if (particleInCell(n, cell) == 1) {
            // The next step starts from the column the particle moved into.
            const int next = Cbedcell ? Cbedcell[cell] : 0;
            if (bedExists(next)) TracerBedCell[n] = next;
            return;
        }
    }
    // Reached when neither the old cell nor its eight neighbours hold the stone. It keeps the new
    // position and the old bed cell, so the next step again uses that column's flow.
    zlog("Time step too large for stone number %d, cell indexes (%d,%d), b=%d, velocity = %lf\n\n", n, i0, j0, b, s);
}

void traceParticles() {
    if (!TracerX || !TracerY || !TracerZ || !TracerBedCell) return;
    if (TracerStarted == 0) {
        readTracerFile();
        startTraceres();
        locateTracers();
        TracerStarted = 1;
    }
    if (TracerCount == 0) return;
    for (int n = 0; n < TracerCount; ++n) moveTracer(n);
    // Opened after the moves, so the row pairs the time with the new positions; without stones the
    // file keeps just its heading.
    CheckedAppend file("traceres");
    if (!file) return;
    std::fprintf(file.get(), "%lf ", stimet());
    for (int n = 0; n < TracerCount; ++n) std::fprintf(file.get(), "%lf %lf ", TracerX[n], TracerY[n]);
    std::fprintf(file.get(), "\n");
}
