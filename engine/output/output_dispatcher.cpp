#include "engine/flow/stencils/flux_velocities.h"
#include "engine/output/output_dispatcher.h"

#include <algorithm>
#include <initializer_list>

#include "engine/output/output.h"
#include "engine/setup/case_files.h"
#include "engine/setup/numbered_names.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"

namespace {

OutputWriters writers = {
    writeResult,        writeBedres,          writeDuneStatistics,   writeTecplot2D,
    writeTecplot3D,     writeParaView3D,      writeParaBed2D,        writeParaBed2DC,
    writeParaBed3D,     writeParaView2D,      writeFracres,          writeInterres,
    writeCellList,      writeBedDataSim,      writeRimPoints,        writeHabitat,
    writeSlopingBedCheck, writeSectionDischargeCheck, writeKoosurfNumbered, writeSoilProfiles,
    writeBedFluxes,     writeFluxComparison,
};

// F 329 value k (counted from 1).
int flag(int k) { return OutputFlags[k - 1]; }

bool f48Is(std::initializer_list<int> codes) {
    for (int code : codes)
        if (F48 == code) return true;
    return false;
}

// A writer that could not write its file has said why; the dispatcher names
// the step and goes on with the others.
void check(int result, const char* what) {
    if (result == OutputFailed) zlog("%s was not written; the other output files are still written\n", what);
}

// Step 1: the dune statistics make the ParaView plan file show the dune marks
// through one more 'Z' 108 output item per call. The list holds
// MaxOutputVariables + 1 items and the control file gives at most
// MaxOutputVariables, so the first call always finds room; once the list is
// full no more items are appended, since one such item already stands in it.
void writeDuneOutput() {
    check(writers.writeDuneStatistics(), "The dune statistics");
    if (G24 >= 0 && G24 <= MaxOutputVariables) {
        OutputVariable& item = OutputVariables[G24];
        item.letter = 'Z';
        item.size = 0;
        item.extra = 108;
        ++G24;
    }
    check(writers.writeParaView2D(1, 0), "The ParaView plan file");
}

// Step 2: the soil blocks carry no flow; their bed cells show it in the files.
void stopSoilBlockFlow() {
    if (!Bcell || !Cxvel || !Cyvel || !Czvel) return;
    const long long bedCells = bedColumnCapacity();
    for (int k = 1; k <= NoBlocks; ++k) {
        if (Blocks[k].soilBlock <= 0) continue;
        for (int b = Blocks[k].firstbedcell; b <= Blocks[k].lastbedcell; ++b) {
            if (b < 1 || b >= bedCells) continue;
            const int c = Bcell[b];
            if (c < 1 || c > NoCells) continue;
            Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
        }
    }
}

void writeParaBed2DLines(std::initializer_list<int> lines) {
    for (int line : lines) check(writers.writeParaBed2D(1, line), "A ParaView plan bed file");
}

void writeParaBed2DCLines(std::initializer_list<int> lines) {
    for (int line : lines) check(writers.writeParaBed2DC(1, line), "A ParaView cross-section bed file");
}

// Step 7's bed files (F 134 > 2): the lines come from block 1's columns.
void writeParaViewBedFiles() {
    const GridBlock& b1 = Blocks[1];
    if (F522 > 0 && F522_2 > 0) check(writers.writeParaBed2DC(1, F522_2), "A ParaView cross-section bed file");
    if (F449_2 == 0) {
        writeParaBed2DLines({0});
    } else if (F449_2 == -10) {
        check(writers.writeParaBed3D(1), "The ParaView 3-D bed file");
    } else if (F449_2 == -9 && b1.jlast > 20) {
        writeParaBed2DLines({3 * b1.jlast / 4, b1.jlast / 2 + 1, b1.jlast / 4 + b1.jfirst});
        writeParaBed2DCLines({3 * b1.ilast / 4, b1.ilast / 2 + 1, b1.ilast / 4 + b1.ifirst});
    } else if (F449_2 == -8) {
        writeParaBed2DLines({3 * b1.jlast / 4, b1.jlast / 2 + 1, b1.jlast / 4 + b1.jfirst});
        writeParaBed2DCLines({3 * b1.ilast / 4, 5 * b1.ilast / 8, b1.ilast / 2 + 1, b1.ilast / 4 + b1.ifirst,
                              3 * b1.ilast / 8 + b1.ifirst});
    } else {
        // A range may reach far beyond the block: only its lines are visited
        // (0 stands for the middle line).
        if (F449 <= 0 && F449_2 >= 0) writeParaBed2DLines({0});
        for (int j = std::max(F449, b1.jfirst); j <= std::min(F449_2, b1.jlast); ++j)
            check(writers.writeParaBed2D(1, j), "A ParaView plan bed file");
    }
}

bool bedRestartWanted() {
    return flag(2) > 0 && NoBedCells > 0 && Bcell && Broughness && BbedformHeight && BSedDistrib;
}

}  // namespace

OutputWriters& outputWriters() { return writers; }

int writeOutputFiles() {
    WritingOutput = 1;
    setStatusText("Writing output files");

    if (F552 > 0) writeDuneOutput();
    if (F236 == 1 || F236 == 2) stopSoilBlockFlow();
    if (flag(1) == 1) check(writers.writeResult(), "The result file");
    // A water flow with a time step builds its grid again as the surface
    // moves (the tracking variants change their cell count in the first
    // steps from rest), so the faces a numbered result holds may belong to no
    // grid file the run leaves. With F 101 each numbered output then writes
    // the grid it was computed on beside it: the k-th copy "unstruc.k" with
    // the k-th result. A sediment run writes its copies in its own steps.
    if (F101[1] > 0 && F17 > 1e-8 && FlagTSC == 0 && numberedOutputOn()) writeUnstrucCopy();
    // The result file is the restart file too: a flow read back from it goes
    // on from the momentum equations' own velocities. The files to look at
    // show the velocities the face fluxes carry (flux_velocities.h).
    const FluxVelocitiesInTheCells shown;
    if (flag(3) == 1 || f48Is({7, 8, 87, 88})) check(writers.writeTecplot2D(1, 0), "The Tecplot plan file");
    if (flag(4) == 1 || F48 == 18)
        for (int b = 1; b <= NoBlocks; ++b) check(writers.writeTecplot2D(1, b), "A Tecplot plan file of a block");
    if (flag(5) == 1 || f48Is({8, 9, 88, 89})) check(writers.writeTecplot3D(1), "The Tecplot 3-D file");
    if (flag(6) == 1 || f48Is({10, 90})) {
        check(writers.writeParaView3D(1), "The ParaView 3-D file");
        if (F134 > 2) writeParaViewBedFiles();
    }
    if (flag(17) == 1) check(writers.writeParaBed2D(1, 0), "The ParaView plan bed file");
    if (flag(7) == 1 || f48Is({11, 91})) check(writers.writeParaView2D(1, 0), "The ParaView plan file");
    if (flag(8) == 1 || F48 == 19)
        for (int b = 1; b <= NoBlocks; ++b) check(writers.writeParaView2D(1, b), "A ParaView plan file of a block");
    if (flag(16) == 1) check(writers.writeFracres(1), "The fracres file");
    if (flag(9) == 1 || F48 == 13) check(writers.writeCellList(), "The cell list file");
    if (flag(10) == 1 || F48 == 22) check(writers.writeBedDataSim(), "beddata.sim");
    if ((flag(11) >= 1 && flag(11) <= 99) || F309 > 0 || (F48 >= 1 && F48 <= 6))
        check(writers.writeInterres(1), "The interpolation point file");
    if (flag(12) == 1 || F48 == 17) check(writers.writeRimPoints(), "rimpts");
    if (bedRestartWanted()) check(writers.writeBedres(), "The bed restart file");
    if (F48 == 25 || flag(13) != 0) check(writers.writeHabitat(), "habitat");
    if (F212 == 8 || flag(14) != 0) check(writers.writeSlopingBedCheck(), "The sloping-bed check");
    if (F212 == 9 || flag(15) == 1) check(writers.writeSectionDischargeCheck(), "The cross-section discharge check");
    if (flag(15) == 6) check(writers.writeKoosurfNumbered(), "The numbered koosurf file");
    if (flag(15) == 2) check(writers.writeSoilProfiles(0), "The soil-block profiles");
    if (flag(15) == 3) check(writers.writeSoilProfiles(1), "The soil-block profiles");
    if (flag(15) == 4) check(writers.writeBedFluxes(), "bedfluxes");
    if (flag(15) == 5) check(writers.writeFluxComparison(), "fluxres");

    setStatusText("have written output files  ");
    WritingOutput = 0;
    return 0;
}
