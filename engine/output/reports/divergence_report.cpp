// The report of a diverged water-flow solution: the worst cell described in
// "zidido", the state at the moment of divergence written to files, and a
// check of the grid connections.
#include <string>

#include "engine/grid/grid_checks.h"
#include "engine/output/output.h"
#include "engine/setup/case_files.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"

namespace {

// The defect cell is 0 before the first defect is known; a cell outside the
// grid has no values, so it reads as zeros rather than past the arrays.
bool cellKnown(int c) { return c >= 1 && c <= NoCells; }

double cellValue(const double* a, int c) { return a && cellKnown(c) ? a[c] : 0.0; }
int cellLink(const int* a, int c) { return a && cellKnown(c) ? a[c] : 0; }
double faceValue(const double* a, int f) { return a && f >= 1 && f <= NoSurfaces ? a[f] : 0.0; }

void describeCell(int c) {
    zlog("Iter: %d, Resid: %8.2le %8.2le %8.2le %8.2le %8.2le %8.2le\n", Iter.load(), maxResidual(1),
                 maxResidual(2), maxResidual(3), maxResidual(4), maxResidual(5), maxResidual(6));
    zlog("Cont: %14.8e, DefMax: %4.8e, U,V,W(%d): %14.8e %14.8e %14.8e\n", Cont, DefMax, c,
                 cellValue(Cxvel, c), cellValue(Cyvel, c), cellValue(Czvel, c));
    if (Bkooi) {
        int b = cellLink(Cbedcell, c);
        if (b < 1 || b > NoBedCells) b = 0;
        zlog("Largest residual is in cell b=%d, c=%d, i=%d, j=%d\n", b, c, b ? Bkooi[b] : 0,
                     b && Bkooj ? Bkooj[b] : 0);
    }
    if (F17 > 1e-8) {
        zlog("Time: %lf seconds\n", stimet());
        for (int g = 1; g < DischargeGroupCount && DischargeGroups[g].discharge > 0.0; ++g)
            zlog("Water discharge (l/s), group %d: %lf\n", g, DischargeGroups[g].discharge);
    }
    zlog("Debugging information: Cell height: %lf meters\n", 2.0 * cellValue(Ckdist, c));
    zlog("Horizontal cell distances: %lf %lf meters\n", 2.0 * cellValue(Cidist, c),
                 2.0 * cellValue(Cjdist, c));
    zlog("Roughness %lf meters, Neighbour cells (wsentb): %d %d %d %d %d %d\n",
                 cellValue(Croughness, c), cellLink(Ccellw, c), cellLink(Ccells, c), cellLink(Ccelle, c),
                 cellLink(Ccelln, c), cellLink(Ccellt, c), cellLink(Ccellb, c));
    zlog("Neighbour areas (wsen): %lf %lf %lf %lf\n", faceValue(Farea, cellLink(Csurfw, c)),
                 faceValue(Farea, cellLink(Csurfs, c)), faceValue(Farea, cellLink(Csurfe, c)),
                 faceValue(Farea, cellLink(Csurfn, c)));
    const int bed = cellLink(Csurfb, c);
    zlog("Bed surface vector components: %lf %lf %lf\n", faceValue(FnormX, bed), faceValue(FnormY, bed),
                 faceValue(FnormZ, bed));
    zlog("Bed area components: %lf %lf %lf\n", faceValue(FvecX, bed), faceValue(FvecY, bed),
                 faceValue(FvecZ, bed));
}

void addOutputVariable(int level, char letter) {
    OutputVariable& v = OutputVariables[G24];
    v.level = level;
    v.size = 0;
    v.letter = letter;
    ++G24;
}

}  // namespace

void reportDivergence() {
    // The files below end with "have written output files"; the status line
    // must still say why the run stopped.
    const std::string status = statusText();
    describeCell(DefMaxCell);

    if (F257 > 0) {
        // The result writer names its file "result.csh" from now on, so the
        // last good result file of the case is kept.
        F257 = 2;
        writeUnstruc();
        writeAlldata();
        writeOutputFiles();
    }
    if (G24 == 0)
        for (char letter : {'y', 'v', 'm', 'p', 's', 'u', 'w', 'i', 'z'}) addOutputVariable(0, letter);
    if (F153 == 1 && G24 <= 294) {
        addOutputVariable(1, 'R');
        addOutputVariable(1, 'K');
    }
    F48 = 91;  // the ParaView plan file of the state at divergence
    writeOutputFiles();
    checkGridConnectivity();
    setStatusText(status.c_str());
}
