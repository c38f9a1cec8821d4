// The datum of every surface computation: the reference column's water level
// and pressure, an optional second (upstream) reference, and the prescribed
// levels of the "timei" series.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/state/surface_state.h"
#include "engine/output/output_dispatcher.h"
#include "engine/setup/case_files.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment_run.h"
#include "engine/state/surface_state.h"
#include "engine/state/timei_arrays.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

namespace {

// Group 0 is refused as well as numbers past the table. A true result guarantees a face list with
// at least one entry, so callers may index surf without further checks.
bool usableGroup(int g, int type) {
    if (g < 1 || g >= DischargeGroupCount) return false;
    const DischargeGroup& group = DischargeGroups[g];
    return group.surf && group.surfno > 0 && group.type == type;
}

// surfno may be larger than MaxGroupFaces, so loops over surf must end here and not at surfno.
int groupFaceCount(const DischargeGroup& group) { return std::min(group.surfno, MaxGroupFaces); }

bool isTopCell(int c) { return isCell(c) && !isCell(Ccellt[c]); }

// Error 2: the reference column is dry and the outflow group gives no cell
// either. The restart and result files keep the state for the user.
[[noreturn]] void stopDryReferenceGroup() {
    // The message and both file writes must come before fatalExit, which does not return.
    zlog("Error 2 in Surface update, reference cell is dry:\n"
         "the cells in front of the outflow area have probably dried up; writing alldata file\n\n");
    writeAlldata();
    writeOutputFiles();
    fatalExit(-5);
}

// Remembers the type 0 group that has a face on the reference column while that column is still
// wet, so that checkReferenceCell has a substitute once it dries. The search ends for good after a
// match; if several groups touch the cell, the highest number stays.
void findReferenceGroup(int a) {
    if (ReferenceGroup != -1 || G6_3 <= 0 || a == 0) return;
    for (int g = 1; g < DischargeGroupCount; ++g) {
        if (!usableGroup(g, 0)) continue;
        const DischargeGroup& group = DischargeGroups[g];
        for (int n = 0; n < groupFaceCount(group); ++n)
            if (faceCell(group.surf[n]) == a) ReferenceGroup = g;
    }
}

// The prescribed levels of the level series at the present time.
void levelsFromSeries(int s) {
    if (!TimeiTimes || !TimeiLevel1 || !TimeiLevel2) return;
    const double t = stimet();
    if (TimeiCount == 1) {
        // One row: its levels hold at every time.
        GlobZRef = TimeiLevel2[0];
        if (s > 0) ZRef2 = TimeiLevel1[0];
        return;
    }
    const int last = TimeiCount - 1;
    int k = last;
    // Starting at row 1 keeps row k - 1 valid for the interpolation below.
    for (int row = 1; row <= last; ++row)
        if (TimeiTimes[row] > t) {
            k = row;
            break;
        }
    // w is the share of the earlier row. With rows at times 0 and 100 and t = 25, k is 1 and w is
    // 0.75, so the level is three quarters of row 0 plus one quarter of row 1. Past the last row w
    // stays 0 and the last level holds.
    double w = 0.0;
    if (t > TimeiTimes[last])
        k = last;
    else
        w = std::max(0.0, TimeiTimes[k] - t) / (TimeiTimes[k] - TimeiTimes[k - 1] + 1e-20);
    GlobZRef = w * TimeiLevel2[k - 1] + (1.0 - w) * TimeiLevel2[k];
    if (s > 0) ZRef2 = w * TimeiLevel1[k - 1] + (1.0 - w) * TimeiLevel1[k];
}

// Runs after levelsFromSeries and replaces its result: the levels become the first row of the
// series plus the bed rise, whatever the time.
void levelsFromBedRise() {
    if (F439 < 1 || F439 > 4 || !TimeiLevel1 || !TimeiLevel2) return;
    switch (F439) {
        case 1: GlobZRef = TimeiLevel2[0] + OutletBedRise; break;
        case 2:
            GlobZRef = TimeiLevel2[0] + OutletBedRise;
            ZRef2 = TimeiLevel1[0] + InletBedRise;
            break;
        case 3:
        case 4: {
            // Both ends get the same rise. With rises of 0.2 and 0.4, F 439 3 adds their mean 0.3
            // and F 439 4 their sum 0.6.
            const double m = F439 == 3 ? (OutletBedRise + InletBedRise) / 2.0 : OutletBedRise + InletBedRise;
            GlobZRef = TimeiLevel2[0] + m;
            ZRef2 = TimeiLevel1[0] + m;
            break;
        }
        default: break;
    }
}

}  // namespace

// This returns to its caller after ending the job, so the caller has to leave the surface
// computation itself.
void haltDryReference() {
    zlog("Error 1 in Surface update, reference cell %d %d is dry (or G 6 was chosen with F 112 1);\n"
         "give G 6 0 0 X, X the discharge group of the outflow\n\n",
         iPres, jPres);
    char routine[96];
    std::snprintf(routine, sizeof routine, "Error, reference cell %d %d is dry      ", iPres, jPres);
    setRoutineText(routine);
    haltSurfaceComputation(11, "PauseFlag = 11");
}

// Returns the top cell of the reference column or of its substitute, or ReferenceHalted. The datum
// is built in layers and a later layer overwrites an earlier one: cell tops, group means, level
// series, bed rise. Changing the order changes which source wins.
int checkReferenceCell() {
    ZRef2 = 0.0;
    const int a0 = topOf(bottomCell(iPres, jPres));
    const int s = G6_2 != 0 ? topOf(bottomCell(iPres2, jPres2)) : 0;
    int a = a0;
    if (a == 0 && F36 != 3 && ReferenceGroup == -1 && G6_3 == 0) {
        haltDryReference();
        return ReferenceHalted;
    }

    // The old time has to be saved before stimet() overwrites it. A halt above leaves the times
    // and the count untouched.
    PreviousSurfaceUpdateTime = LastSurfaceUpdateTime;
    SurfaceUpdateCount += 1;
    LastSurfaceUpdateTime = stimet();

    findReferenceGroup(a);

    if (a == 0) {
        if (ReferenceGroup > 0 && ReferenceGroup < DischargeGroupCount && DischargeGroups[ReferenceGroup].surf &&
            DischargeGroups[ReferenceGroup].surfno > 0) {
            const DischargeGroup& group = DischargeGroups[ReferenceGroup];
            // Takes the middle face of the group, for example index 2 of 5 faces, and climbs to
            // the top of that column.
            a = topOf(faceCell(group.surf[groupFaceCount(group) / 2]));
        }
        // F 36 3 may go on without a wet cell because it reads its level from the grid point.
        if (a == 0 && F36 != 3) stopDryReferenceGroup();
    }

    // With F 36 3 the datum starts as the present level of the reference point; a series or bed
    // rise applied further down then makes the difference by which shiftWholeSurface moves the
    // surface.
    if (F36 == 3) {
        if (pointInArrays(iPres, jPres)) GlobZRef = level(iPres, jPres);
    } else if (TimeiCount > 0 || G6_2 != 0 || G6_3 != 0 || GlobZRef < -1e10) {
        GlobZRef = cellTop(a);
    }

    GlobPresRef = Pres[isCell(a) ? a : 0];
    if ((F233 == 6 || F233 == 7) && isCell(a)) {
        double sum = 0.0;
        int n = 0;
        // The step limit ends the walk even if the links below form a loop. Without Ccellb the
        // mean is just the top cell's pressure.
        for (int c = a, steps = 0; isCell(c) && steps < NoCells; c = Ccellb ? Ccellb[c] : 0, ++steps) {
            sum += Pres[c];
            ++n;
        }
        GlobPresRef = sum / n;
    }

    if (s > 0) {
        ZRef2 = cellTop(s);
        GlobPresRef2 = Pres[s];
    }

    if (F250 > 0 && usableGroup(F250, 1)) {
        const DischargeGroup& group = DischargeGroups[F250];
        double pressure = 0.0, tops = 0.0;
        int topCount = 0;
        for (int n = 0; n < groupFaceCount(group); ++n) {
            const int c = faceCell(group.surf[n]);
            // Every listed face counts for the pressure, but only top cells count for the level,
            // since a submerged cell's top is not the water surface.
            pressure += Pres[c];
            if (isTopCell(c)) {
                tops += cellTop(c);
                ++topCount;
            }
        }
        GlobPresRef2 = pressure / group.surfno;
        // Without a top cell among the group's faces the level is unknown:
        // the second reference keeps the level found above.
        if (topCount > 0) ZRef2 = tops / topCount;
    }

    if (F416 > 0 && G6_3 > 0 && usableGroup(G6_3, 0)) {
        const DischargeGroup& group = DischargeGroups[G6_3];
        double pressure = 0.0, tops = 0.0;
        int count = 0, topCount = 0;
        for (int n = 0; n < groupFaceCount(group); ++n) {
            const int c = faceCell(group.surf[n]);
            // The negated comparison also drops a NaN pressure, which would otherwise spoil the
            // mean.
            if (F416 == 3 && !(std::fabs(Pres[c]) < F416_3)) continue;
            pressure += Pres[c];
            ++count;
            if (isTopCell(c)) {
                tops += cellTop(c);
                ++topCount;
            }
        }
        GlobPresRef = pressure / (count + 1e-30);
        // A datum at level 0 would drain or flood the whole surface; without
        // a top cell the prescribed level stays.
        if (topCount > 0) GlobZRef = tops / topCount;
        if (F416 == 2 || F416 == 3) {
            // Shifts the whole field so that the group's mean becomes zero. The reference must
            // then be zeroed too, or later steps would subtract it twice.
            for (int c = 1; c <= NoCells; ++c) Pres[c] -= GlobPresRef;
            GlobPresRef = 0.0;
        }
    }

    if (TimeiCount > 0) levelsFromSeries(s);
    levelsFromBedRise();
    if (TimeiCount > 0 && F539 > 0) {
        // The change of level is measured against the values stored by the previous call, so they
        // are overwritten only after the interpolation, and the first iteration has none to
        // compare with.
        if (Iter > 1) interpolateCentreLineLevels();
        GlobZRefPrev = GlobZRef;
        ZRef2Prev = ZRef2;
    }
    if (F1 == 'D')
        zlog("In surface generation, iSurfLocal = %d, iSurfLocal2 = %d, ZRef = %lg, ZRef2 = %lg\n", a, s, GlobZRef,
             ZRef2);
    return a;
}

// Spreads the change of the two reference levels over block 1 in proportion to the distance walked
// along its middle line. Each cross line moves as a whole, so differences of level across the
// channel survive.
void interpolateCentreLineLevels() {
    if (NoBlocks < 1 || !zval || !xval || !yval) return;
    const GridBlock& block = Blocks[1];
    const PointRange r = pointRange(block);
    const int jm = block.jlast / 2;
    if (jm < 0 || jm + 1 > G1_2 + 1) return;
    auto step = [&](int i) {
        const double dx = xval[i][jm + 1] - xval[i - 1][jm], dy = yval[i][jm + 1] - yval[i - 1][jm];
        return std::sqrt(dx * dx + dy * dy);
    };
    // step() reads point i - 1, so the walk cannot start at 0.
    const int iFrom = std::max(block.ifirst, 1), iTo = r.i1;
    double total = 0.0;
    for (int i = iFrom; i <= iTo; ++i) total += step(i);
    if (total <= 0.0) return;
    const bool second = iPres2 > 0 && ZRef2 > 0;
    const double down = GlobZRef - GlobZRefPrev, up = ZRef2 - ZRef2Prev;
    double walked = 0.0;
    for (int i = iFrom; i <= iTo; ++i) {
        walked += step(i);
        const double q = walked / total;
        // With down = 0.2, up = 0.1 and q = 0.25 the change is 0.05 + 0.075 = 0.125. Without a
        // second reference it is 0.05, fading to nothing upstream.
        const double change = second ? down * q + (1.0 - q) * up : down * q;
        for (int j = r.j0; j <= r.j1; ++j) zval[i][j][znumber] += change;
    }
    // The first cross line lies at distance 0, outside the loop above, and takes the full upstream
    // change.
    if (second && block.ifirst - 1 >= 0)
        for (int j = r.j0; j <= r.j1; ++j) zval[block.ifirst - 1][j][znumber] += up;
}
