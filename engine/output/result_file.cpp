#include "engine/output/result_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/setup/numbered_names.h"
#include "engine/output/output_dispatcher.h"
#include "engine/platform/c_locale.h"
#include "engine/setup/case_files.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/state/velocity_filter_state.h"

namespace {

// Puts the file in place; one that could not be written whole is reported
// and the earlier file stays.
int closeOutput(CheckedFile& f) { return f.finish() ? OutputWritten : OutputFailed; }

// A saved fine-grid count as the files use it. Grid generation saves the
// counts before it appends two-dimensional or multigrid records; a grid built
// without saving them (count 0), or a saved count beyond the grid in memory,
// takes the current count, so that the file never lacks cells or runs past
// the arrays.
int savedCount(int saved, int current) { return saved > 0 && saved <= current ? saved : current; }

bool flowFieldExists() { return Cxvel && Cyvel && Czvel && Ckinen && Cepsilon && Pres && Fflux; }

std::string resultName() {
    if (F257 == 2) return "result.csh";
    if (numberedOutputOn()) return NumberedOutputName(mpiName("result.", "result.mpi%d."), 4);
    if (F48 == 15) return "resultb";
    return mpiName("result.end", "result.mpi%d");
}

void writeResultText(std::FILE* f) {
    // With the depth-averaged block of F 311 1 the grid file holds the whole
    // grid, and a grid generated again holds it too: the file describes the
    // same cells, or it would fit neither.
    const bool whole = gridFilesHoldAppendedBlock();
    const int cells = whole ? NoCells : savedCount(NoCellsWritten, NoCells);
    const int faces = whole ? NoSurfaces : savedCount(NoSurfacesWritten, NoSurfaces);
    const int blocks = whole ? NoBlocks : savedCount(NoBlocksWritten, NoBlocks);
    const int connections = whole ? NoConnections : NoConnectionsWritten;
    const int pairs = whole ? NoSurfacePairs : NoSurfacePairsWritten;
    // The title buffer from its first byte: empty in a normal run (the case
    // title starts at the second byte and never stands here, as its words
    // could read as records); a start without "control" keeps its message there.
    std::fprintf(f, "%.*s %lf seconds\n", static_cast<int>(strnlen(Title, TitleSize)), Title, stimet());
    std::fprintf(f, "Results, iter = %d\n", Iter.load());
    std::fprintf(f, "Residuals: %lf %lf %lf %lf %lf %lf\n", maxResidual(1), maxResidual(2), maxResidual(3),
                 maxResidual(4), maxResidual(5), maxResidual(6));
    std::fprintf(f, "Roughness : %lf\n", F16);
    std::fprintf(f, "U %d %d %d %d %d %d\n", NoPoints, cells, faces, blocks, connections, pairs);
    std::fputs(" i     u     v     w     k    e     p\n", f);
    // Seventeen significant digits: every value reads back as it was, so a
    // converged flow is converged again at the first outer iteration of a
    // restart (nine digits leave its residuals above the limit).
    // A filtered view of the velocities is not the flow of these fluxes: the
    // computed velocities are written.
    velocityFilterInForce();
    for (int c = 1; c <= cells; ++c) {
        std::fprintf(f, "C %d %.16e %.16e %.16e", c, computedVelocity(0, Cxvel, c), computedVelocity(1, Cyvel, c),
                     computedVelocity(2, Czvel, c));
        std::fprintf(f, " %.16e %.16e %.16e\n", Ckinen[c], Cepsilon[c], Pres[c]);
    }
    for (int s = 1; s <= faces; ++s) std::fprintf(f, "F %d %.16e\n", s, Fflux[s]);
}

void writeResultBinary(std::FILE* f) {
    const std::size_t cellValues = static_cast<std::size_t>(NoCells) + 1;
    const bool filtered = velocityFilterInForce();
    for (const double* values : {Cxvel, Cyvel, Czvel}) {
        const std::vector<double>& kept =
            values == Cxvel ? FilterCopy.x : values == Cyvel ? FilterCopy.y : FilterCopy.z;
        std::fwrite(filtered ? kept.data() : values, sizeof(double), cellValues, f);
    }
    for (const double* values : {Ckinen, Cepsilon, Pres}) std::fwrite(values, sizeof(double), cellValues, f);
    std::fwrite(Fflux, sizeof(double), static_cast<std::size_t>(NoSurfaces) + 1, f);
}

// ---- Bed restart file -------------------------------------------------------

std::string bedresName() {
    if (numberedOutputOn()) return NumberedOutputName(mpiName("bedres.", "bedres.mpi%d."), 4);
    return mpiName("bedres.t", "bedres.mpi%d.t");
}

double planeValue(int layer, int i, int j) { return koominLevel ? koominLevel[layer][i][j] : 0.0; }

// The roughness of a bed cell's bottom cell; a column without cells has none.
double bottomRoughness(int b) {
    const int c = Bcell[b];
    return Croughness && c > 0 && c <= NoCells ? Croughness[c] : 0.0;
}

// Layer `layer` exists for layers 0..F 134.
double layerValue(int layer, int s, int b) { return layer <= F134 ? BSedDistrib[layer][s][b] : 0.0; }

void writeLayer(std::FILE* f, int layer, int b) {
    for (int s = 0; s <= F79_2; ++s) std::fprintf(f, "%lf ", layerValue(layer, s, b));
}

void writeBedresText(std::FILE* f) {
    std::fprintf(f, "Results from FLOXA 2, iter = %d\n", Iter.load());
    std::fprintf(f, "K %d %d %d %d %d %22.17lf %d\n", G1, G1_2, znumber, F79_2, NoBedCells, MaxDepth, NoCells);
    for (int k = 1; k <= NoBlocks; ++k) {
        const GridBlock& block = Blocks[k];
        if (block.noColumns != 0 || block.auxKind != 0) continue;
        for (int i = block.ifirst - 1; i <= block.ilast; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast; ++j)
                std::fprintf(f, "%d %d %6.1lf %20.14lf %20.14lf %lf %lf\n", i, j, zval[i][j][0], zval[i][j][1],
                             zval[i][j][znumber], planeValue(3, i, j), planeValue(1, i, j));
    }
    const bool allLayers = BlayerTop && F134 > 2 && FlagTSC == 3;
    for (int b = 1; b <= NoBedCells; ++b) {
        std::fprintf(f, "%d %d %lf %lf %lf ", b, Bcell[b], Broughness[b], bottomRoughness(b), BbedformHeight[b]);
        if (allLayers) {
            for (int layer = F134 - 1; layer >= 0; --layer) writeLayer(f, layer, b);
        } else {
            writeLayer(f, 1, b);
            writeLayer(f, 0, b);
        }
        std::fputc('\n', f);
    }
}

}  // namespace

int writeResult() {
    if (!flowFieldExists()) {
        zlog("There is no flow field in memory; the result file was not written\n");
        return OutputFailed;
    }
    CLocaleScope cLocale;
    const bool binary = F48 == 15;
    // A name that cannot be created has been reported and counted as lost
    // output, so that the run does not end as finished.
    CheckedFile f(resultName(), binary ? "wb" : "w");
    if (!f) return OutputFailed;
    if (binary)
        writeResultBinary(f.get());
    else
        writeResultText(f.get());
    return closeOutput(f);
}

int writeBedres() {
    if (!Bcell || !Broughness || !BbedformHeight || !BSedDistrib || !zval || NoBedCells <= 0) {
        zlog("There are no bed cells in memory; the bed restart file was not written\n");
        return OutputFailed;
    }
    CLocaleScope cLocale;
    CheckedFile f(bedresName());
    if (!f) return OutputFailed;
    writeBedresText(f.get());
    return closeOutput(f);
}
