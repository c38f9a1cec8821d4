// The restart file "alldata": the grid in the layout of the grid file, the flow
// field and the suspended concentrations of every cell, the simulated time and
// per grid point the levels and the bed layers of its bed column.
// `writeAlldata` writes the first free numbered name "alldata.0",
// "alldata.1", ...; `readAlldataFile` reads the file named "alldata" (where
// there is none, the "alldata.N" written last) into the
// engine state, and the restart (`readAlldata`, with the run sequence) builds
// the metric, the bed columns and the face fluxes from it.
//
// The reader checks every count against the room it has and every number that
// addresses something (points, faces and cells of the file, block ranges, bed
// columns, layers, grid indexes) before it is used. The case cannot go on from
// a file that does not fit: the reason goes to "zidido" with the file's name
// and the value, and the process ends (with -5 unless a more specific code
// applies), so no computation runs on a half-read state.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/platform/c_locale.h"
#include "engine/sediment/bed_mixture/bed_mixture.h"
#include "engine/setup/case_files.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/reference_files.h"
#include "engine/setup/unstruc_sections.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_boundary_state.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "engine/state/velocity_filter_state.h"

using namespace grid_file;

namespace {

constexpr const char* AlldataName = "alldata";
constexpr const char* AlldataStatus = " Error reading alldata file ";
// The code a restart file that does not fit the case ends the process with.
constexpr int AlldataDoesNotFit = -5;
// The name of the file being read ("alldata" or an "alldata.N").
std::string readingName = AlldataName;

int nsed() { return F79_2; }

bool arraysExist() {
    return xval && yval && zval && koominLevel && pointbed && PointX && Cpoint1 && Fcell1 && SurfacePairs && Cxvel &&
           Cyvel && Czvel && Pres && Ckinen && Cepsilon && Cconc && Cbedcell && Bkooi && Bkooj && BlayerTop &&
           BSedDistrib;
}

[[noreturn]] void fault(const std::string& what) {
    setStatusText(AlldataStatus);
    fatalError(AlldataDoesNotFit, "Error reading the '%s' file: %s\n\n", readingName.c_str(), what.c_str());
}

[[noreturn]] void fault(const GridFileReader& in) { fault(in.error()); }

[[noreturn]] void faultF(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void faultF(const char* fmt, ...) {
    char text[400];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    fault(text);
}

int bottomCellOf(int i, int j) { return static_cast<int>(zval[i][j][0]); }

// The bed column of grid point (i, j) as the writer keeps it: 0 for none and
// for a number the bed-column arrays cannot hold.
int bedColumnOf(int i, int j) {
    const int b = pointbed[i][j];
    return b > 0 && b < bedColumnCapacity() ? b : 0;
}

int topLayerOf(int b) { return std::clamp(BlayerTop[b], 0, F134); }

// ---- writing ------------------------------------------------------------

// The flow the next step of a sediment run would start from, where the run
// ended by solving the flow again on its final bed and the cells still hold
// that end flow (see ContinuingFlow); else none.
const ContinuingFlow* continuingFlow() {
    const ContinuingFlow& kept = SedimentContinuingFlow;
    const double* now[6] = {Cxvel, Cyvel, Czvel, Pres, Ckinen, Cepsilon};
    const std::size_t n = static_cast<std::size_t>(NoCells) + 1;
    for (int k = 0; k < 6; ++k) {
        if (!now[k] || kept.start[k].size() != n || kept.end[k].size() != n) return nullptr;
        if (!std::equal(kept.end[k].begin(), kept.end[k].end(), now[k])) return nullptr;
    }
    return &kept;
}

void writeCells(std::FILE* f, int cells) {
    const int last = std::clamp(cells, 0, MaxCeller - 1);
    const ContinuingFlow* going = continuingFlow();
    if (going) {
        for (int c = 1; c <= last; ++c) {
            writeCellTopology(f, c);
            for (const auto& v : going->start) std::fprintf(f, "%.17g ", v[static_cast<std::size_t>(c)]);
            for (int s = 0; s <= nsed(); ++s) std::fprintf(f, "%.17lg ", Cconc[s][c]);
            std::fprintf(f, "\n");
        }
        return;
    }
    for (int c = 1; c <= last; ++c) {
        writeCellTopology(f, c);
        // Every digit of the solution: with six decimals k and epsilon (often
        // below 1e-4) would lose most of theirs, and a converged flow would
        // need hundreds of outer iterations to converge again.
        // The computed velocities, also while a filtered view stands.
        std::fprintf(f, "%.17g %.17g %.17g ", computedVelocity(0, Cxvel, c), computedVelocity(1, Cyvel, c),
                     computedVelocity(2, Czvel, c));
        for (const double* v : {Pres, Ckinen, Cepsilon}) std::fprintf(f, "%.17g ", v[c]);
        for (int s = 0; s <= nsed(); ++s) std::fprintf(f, "%.17lg ", Cconc[s][c]);
        std::fprintf(f, "\n");
    }
}

// A grid point without a bed column (b = 0) has no bed: its layers are
// written as zeros, whatever entry 0 of the bed arrays happens to hold, so
// that a file read back and written again is the same file.
void writeLayerValues(std::FILE* f, int layer, int b, const char* format) {
    for (int s = 0; s <= nsed(); ++s) std::fprintf(f, format, b > 0 ? BSedDistrib[layer][s][b] : 0.0);
}

void writePointTable(std::FILE* f, int blocks) {
    for (int k = 1; k <= std::clamp(blocks, 0, MaxBlocks); ++k)
        forEachBlockPoint(Blocks[k], [&](int i, int j) {
            const int b = bedColumnOf(i, j), c = bottomCellOf(i, j);
            if (F134 == 2)
                std::fprintf(f, "%d %.17g %.17g %.17g %.17g ", c, zval[i][j][1], zval[i][j][znumber], xval[i][j],
                             yval[i][j]);
            else
                std::fprintf(f, "%d %d %.17g %.17g %.17g %.17g ", b, c, zval[i][j][1], zval[i][j][znumber], xval[i][j],
                             yval[i][j]);
            for (int layer = 0; layer <= 3; ++layer) std::fprintf(f, "%.17g ", koominLevel[layer][i][j]);
            if (F134 == 2) {
                std::fprintf(f, "%d \n", b);
                writeLayerValues(f, 1, b, " %.17g");
                writeLayerValues(f, 0, b, " %.17g");
                std::fprintf(f, "\n");
            } else if (b > 0) {
                std::fprintf(f, "%d\n", topLayerOf(b));
                for (int layer = topLayerOf(b); layer >= 0; --layer) {
                    writeLayerValues(f, layer, b, "%.17g ");
                    std::fprintf(f, "\n");
                }
            }
        });
}

void writeSoilLevels(std::FILE* f, int blocks) {
    for (int k = 1; k <= std::clamp(blocks, 0, MaxBlocks); ++k)
        forEachBlockPoint(Blocks[k], [&](int i, int j) {
            std::fprintf(f, "%d %d %lf\n", i, j, 1000.0 * koominLevel[5][i][j]);
        });
}

// ---- reading ------------------------------------------------------------

bool onGrid(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

void readHeader(GridFileReader& in, int& version) {
    int head[8];
    for (int& value : head)
        if (!in.next(value)) fault("its first line does not hold the version and the counts of the grid");
    version = head[0];
    NoCells = head[1];
    NoSurfaces = head[2];
    NoBlocks = head[3];
    NoConnections = head[4];
    NoSurfacePairs = head[5];
    NoListedCells = head[6];
    NoPoints = head[7];
    NoCellsWritten = NoCells;
    NoSurfacesWritten = NoSurfaces;
    NoBlocksWritten = NoBlocks;
    NoConnectionsWritten = NoConnections;
    NoSurfacePairsWritten = NoSurfacePairs;
}

void checkCounts(GridFileReader& in, int version) {
    if (version == 4 && F404 == 0) fatalError(-55, "Error, it is necessary to use F 404 with this alldata file\n\n");
    if (version != 3 && version != 4) faultF("its version is %d; restart files have the versions 3 and 4", version);
    const Counts counts{NoPoints, NoCells, NoSurfaces, NoBlocks, NoConnections, NoSurfacePairs, NoListedCells};
    if (!countsFitTables(in, counts)) fault(in);
    if (!countsFitCapacities(counts)) {
        setStatusText(" Error reading alldata file - arrays ");
        fatalError(-5,
                   "Error reading the alldata file: the arrays are smaller than its data;\n"
                   "increase them with F 65 in control\n\n");
    }
}

void readSizesAndTime(GridFileReader& in) {
    int sizes = 0, layers = 0;
    double time = 0;
    if (!in.next(sizes) || !in.next(layers) || !in.next(time))
        fault("its second line does not hold the sediment sizes, the bed layers and the time");
    if (sizes != nsed() || layers != F134)
        fatalError(-5,
                   "Error in reading alldata file: it holds %d sediment sizes (control %d) and %d bed layers "
                   "(control %d)\n",
                   sizes, nsed(), layers, F134);
    setStimet(time);
}

void readGridLists(GridFileReader& in) {
    const Counts counts{NoPoints, NoCells, NoSurfaces, NoBlocks, NoConnections, NoSurfacePairs, NoListedCells};
    const int points = readPoints(in, NoPoints);
    if (points < NoPoints) faultF("it holds only %d of its %d points", points, NoPoints);
    for (int c = 1; c <= NoCells; ++c) {
        if (!readCellTopology(in, c)) faultF("the line of cell %d of %d cannot be read", c, NoCells);
        for (double* v : {Cxvel, Cyvel, Czvel, Pres, Ckinen, Cepsilon})
            if (!in.next(v[c])) faultF("the flow values of cell %d cannot be read", c);
        for (int s = 0; s <= nsed(); ++s)
            if (!in.next(Cconc[s][c])) faultF("the concentrations of cell %d cannot be read", c);
    }
    const int faces = readFaces(in, NoSurfaces);
    if (faces < NoSurfaces) faultF("it holds only %d of its %d faces", faces, NoSurfaces);
    if (!checkCellReferences(in, counts) || !checkFaceReferences(in, counts)) fault(in);

    if (!readBlocks(in, NoBlocks)) fault(in);
    if (NoBlocks >= 1 && (Blocks[1].jlast <= 1 || Blocks[1].ilast <= 1))
        zlog("Error reading alldata file. Block 1 not properly defined: %d %d %d %d\n\n", Blocks[1].ifirst,
             Blocks[1].ilast, Blocks[1].jfirst, Blocks[1].jlast);
    if (!checkBlockIndexes(in, counts)) fault(in);
    // The blocks take part in the block steps (the line correction of the
    // solvers, the bed steps) as after reading a grid file: without it a
    // restart would solve the pressure correction without the correction the
    // run that wrote the file had, and would not go on from where it stopped.
    for (int b = 1; b <= NoBlocks; ++b)
        if (Blocks[b].ilast > 2) Blocks[b].sedimentActive = 1;

    if (!readConnections(in, NoConnections) || !readSurfacePairs(in, counts)) fault(in);

    requireDischargeGroupLists();
    for (int g = 1; g < DischargeGroupCount; ++g) {
        if (!readGroupHeader(in, g, true)) fault(in);
        const DischargeGroup& group = DischargeGroups[g];
        if (group.surfno > static_cast<long long>(group.xyno) * (znumber - 1))
            fatalError(-9, "Error in reading Alldata file. Too many (%d) surfaces in discharge group %d\n\n",
                       group.surfno, g);
        if (!readGroupFaces(in, g, NoSurfaces, true) || !readGroupPoints(in, g)) fault(in);
    }
    if (!readScalarSources(in, NoCells)) fault(in);
}

// A layer's fractions add up to 1: scaled when the layer holds sediment,
// spread evenly over the sizes when it is empty.
void normaliseLayer(int layer, int b) {
    const int sizes = nsed();
    double sum = 0;
    for (int s = 1; s <= sizes; ++s) sum += BSedDistrib[layer][s][b];
    if (std::fabs(sum - 1.0) <= 1e-10 || sizes < 1) return;
    if (BSedDistrib[layer][0][b] > 1e-20 && sum > 0) {
        for (int s = 1; s <= sizes; ++s) BSedDistrib[layer][s][b] /= sum;
    } else {
        for (int s = 1; s <= sizes; ++s) BSedDistrib[layer][s][b] = 1.0 / sizes;
    }
}

void readLayer(GridFileReader& in, int layer, int b, int i, int j) {
    for (int s = 0; s <= nsed(); ++s)
        if (!in.next(BSedDistrib[layer][s][b]))
            faultF("bed layer %d of grid point (%d,%d) cannot be read", layer, i, j);
    normaliseLayer(layer, b);
}

void checkPointNumbers(int i, int j, int c, int b) {
    if (c < 0 || c > NoCells)
        faultF("grid point (%d,%d) has the bottom cell %d, and the file has the cells 1 to %d", i, j, c, NoCells);
    if (b < 0 || b >= bedColumnCapacity())
        faultF("grid point (%d,%d) has the bed column %d, and the bed-column arrays hold 1 to %lld", i, j, b,
               bedColumnCapacity() - 1);
}

void storePoint(int i, int j, int c, const double v[8]) {
    zval[i][j][0] = c;
    zval[i][j][1] = v[0];
    zval[i][j][znumber] = v[1];
    zval[i][j][znumber + 1] = v[1];
    xval[i][j] = v[2];
    yval[i][j] = v[3];
    for (int layer = 0; layer <= 3; ++layer) koominLevel[layer][i][j] = v[4 + layer];
    if (F392 == 1) koominLevel[1][i][j] = 0.0;
    if (F393 == 1) koominLevel[3][i][j] = koominLevel[0][i][j];
}

void linkBedColumn(int i, int j, int c, int b) {
    if (c > 0) Cbedcell[c] = b;
    pointbed[i][j] = b;
    if (b > 0) {
        Bkooi[b] = i;
        Bkooj[b] = j;
    }
}

void readPoint(GridFileReader& in, int i, int j) {
    int b = 0, c = 0;
    double v[8];  // bed, water, x, y, the four layers of koominLevel
    if (F134 == 2) {
        bool ok = in.next(c);
        for (int k = 0; k < 4 && ok; ++k) ok = in.next(v[k]);
        if (!ok) faultF("the line of grid point (%d,%d) cannot be read", i, j);
    } else {
        bool ok = in.next(b) && in.next(c);
        for (int k = 0; k < 4 && ok; ++k) ok = in.next(v[k]);
        if (!ok)
            fatalError(-99,
                       "Error reading 'alldata' file with more than two layers. The file must be made with version "
                       "353 or later\n\n");
    }
    for (int k = 4; k < 8; ++k)
        if (!in.next(v[k])) faultF("the levels of grid point (%d,%d) cannot be read", i, j);
    if (F134 == 2 && !in.next(b)) faultF("the bed column of grid point (%d,%d) cannot be read", i, j);
    checkPointNumbers(i, j, c, b);
    storePoint(i, j, c, v);

    if (F134 == 2) {
        linkBedColumn(i, j, c, b);
        readLayer(in, 1, b, i, j);
        readLayer(in, 0, b, i, j);
    } else if (b > 0) {
        linkBedColumn(i, j, c, b);
        int top = 0;
        if (!in.next(top)) faultF("the top bed layer of grid point (%d,%d) cannot be read", i, j);
        if (top < 0 || top > F134)
            faultF("grid point (%d,%d) has the top bed layer %d, and the F 134 data set gives the layers 0 to %d", i,
                   j, top, F134);
        BlayerTop[b] = top;
        for (int layer = top; layer >= 0; --layer) readLayer(in, layer, b, i, j);
        removeEmptyLayers(b);
    }
}

void readPointTable(GridFileReader& in) {
    for (int k = 1; k <= NoBlocks; ++k) forEachBlockPoint(Blocks[k], [&](int i, int j) { readPoint(in, i, j); });
}

void readSoilLevels(GridFileReader& in) {
    for (int k = 1; k <= NoBlocks; ++k)
        forEachBlockPoint(Blocks[k], [&](int, int) {
            int i = 0, j = 0;
            double level = 0;
            if (!in.next(i) || !in.next(j) || !in.next(level))
                fault("a line of the soil levels at its end cannot be read");
            if (!onGrid(i, j))
                faultF("the soil level of grid point (%d,%d) lies outside the grid (i from 0 to %d, j from 0 to %d)",
                       i, j, G1 + 1, G1_2 + 1);
            koominLevel[5][i][j] = level * 0.001;
        });
}

// The bed columns under the faces of each group with faces, in face order.
void listGroupColumns() {
    constexpr int room = MaxGroupColumnEntries - 1;
    for (int g = 1; g < DischargeGroupCount; ++g) {
        DischargeGroup& group = DischargeGroups[g];
        if (group.surfno <= 0) continue;
        int count = 0;
        for (int k = 0; k < group.surfno && count < room; ++k) {
            const int f = group.surf[k];
            const int cell = Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f];
            if (cell >= 1 && cell <= NoCells && Ccellb[cell] == 0) group.columns[++count] = Cbedcell[cell];
        }
        group.columns[0] = count;
    }
}

// The state of the run that the grid, flow and bed tables do not hold, as
// lines "key value ..." after them: a reader that stops after the tables
// (an older one) reads the file as before, and a file without these lines
// (an older one) restarts with the values of a fresh run.
constexpr const char* StepsKey = "SedimentSteps";
// The roughness and the bed-form height of each bed column, which a sediment
// step computes from the bed and the next step's flow and pick-up start from
// (F 90 2 to 6 give the flow the roughness, F 60 1 places the bed
// concentration above half the height): "BedForms N" and N lines "ks height"
// for the bed columns 1 to N, numbered as in the point table.
constexpr const char* BedFormsKey = "BedForms";
// "NextStepFlow 1": the flow table holds the flow the next step starts from,
// and the end's flow was solved again from it on the final bed.
constexpr const char* NextStepFlowKey = "NextStepFlow";

// Kept for the options verified to go on as the whole run with them; the
// bed shear of F 499 1 reads the height too, and a restart of it that starts
// from the kept heights ends 0.6 mm off the whole run's bed on the deposition
// flume (from none it ends on it): the heights its restart's steps compute
// differ, for a reason not found yet, so it is left as it was.
bool bedFormsKept() {
    if (!((F90 >= 2 && F90 <= 6) || F60 == 1)) return false;
    if (!Broughness || !BbedformHeight || NoBedCells <= 0 || NoBedCells >= bedColumnCapacity()) return false;
    for (int b = 1; b <= NoBedCells; ++b)
        if (Broughness[b] != 0.0 || BbedformHeight[b] != 0.0) return true;
    return false;
}

constexpr const char* FluxesKey = "SolvedFluxes";

// The largest water depth of all the grid generations of the run so far
// (MaxDepth): the depth law of the layering scales every point's depth by it
// when the grid is built again on a moved bed. A restart that took it from the
// grid in the file alone (the depths of an eroded or filled bed) gave points
// near a threshold of the law another number of levels than the whole run's
// next generation, and the cells of those columns other heights. Written
// last, so that a reader that stops at the first key it does not know has
// read the others.
constexpr const char* MaxDepthKey = "MaxDepth";

// The shares a zero-gradient outflow group's faces took out of the
// continuity last (see group_sources.cpp): the restart's first sweep relaxes
// from them as the run that wrote the file would have, where shares taken
// afresh from the field read moved a flow still on its way by 3e-3 after 40
// more outer iterations. Written after MaxDepth, so that a reader that stops
// at the first key it does not know has read that; a file without them
// starts from the field's shares. Where the file holds the flow a next step
// starts from (see continuingFlow), it holds that step's shares too: those
// of the last step's flow, not those the end solve relaxed further.
constexpr const char* OutflowSharesKey = "OutflowShares";

void writeOutflowShares(std::FILE* f) {
    const ContinuingFlow* going = continuingFlow();
    const auto& shares = going ? going->outflowShares : KeptOutflowShares;
    for (int g = 1; g < static_cast<int>(shares.size()); ++g) {
        const OutflowShareMemory& kept = shares[static_cast<std::size_t>(g)];
        if (kept.cells != NoCells || kept.surfaces != NoSurfaces || kept.taken.empty() ||
            kept.taken.size() != kept.faces.size())
            continue;
        std::fprintf(f, "%s %d %zu %.17g\n", OutflowSharesKey, g, kept.faces.size(), kept.discharge);
        for (std::size_t s = 0; s < kept.faces.size(); ++s) std::fprintf(f, "%d %.17g\n", kept.faces[s], kept.taken[s]);
    }
}

void readOutflowShares(GridFileReader& in) {
    int g = 0, n = 0;
    double discharge = 0.0;
    if (!in.next(g) || g < 1 || g >= static_cast<int>(KeptOutflowShares.size()) || !in.next(n) || n < 0 ||
        n > NoSurfaces || !in.next(discharge) || !std::isfinite(discharge))
        faultF("its line %s does not hold a group of 1 to %d, a face count of 0 to %d and a discharge",
               OutflowSharesKey, static_cast<int>(KeptOutflowShares.size()) - 1, NoSurfaces);
    OutflowShareMemory kept;
    kept.cells = NoCells;
    kept.surfaces = NoSurfaces;
    kept.discharge = discharge;
    for (int s = 0; s < n; ++s) {
        int face = 0;
        double share = 0.0;
        if (!in.next(face) || face < 1 || face > NoSurfaces || !in.next(share) || !std::isfinite(share))
            faultF("its %s of group %d do not hold %d faces of the grid, each with a finite share", OutflowSharesKey,
                   g, n);
        kept.faces.push_back(face);
        kept.taken.push_back(share);
    }
    kept.start = kept.taken;
    KeptOutflowShares[static_cast<std::size_t>(g)] = std::move(kept);
}

void writeRunState(std::FILE* f) {
    std::fprintf(f, "%s %d\n", StepsKey, SedimentStepsDone);
    if (continuingFlow()) std::fprintf(f, "%s 1\n", NextStepFlowKey);
    const CarriedFluxes& kept = SedimentSolvedFluxes;
    if (F454 > 1 && !kept.fluxes.empty() && kept.cells == NoCells &&
        kept.fluxes.size() == static_cast<std::size_t>(NoSurfaces) + 1) {
        std::fprintf(f, "%s %d %d\n", FluxesKey, kept.cells, NoSurfaces);
        for (double v : kept.fluxes) std::fprintf(f, "%.17g\n", v);
    }
    if (bedFormsKept()) {
        std::fprintf(f, "%s %d\n", BedFormsKey, NoBedCells);
        for (int b = 1; b <= NoBedCells; ++b) std::fprintf(f, "%.17g %.17g\n", Broughness[b], BbedformHeight[b]);
    }
    if (std::isfinite(MaxDepth) && MaxDepth > 0.0) std::fprintf(f, "%s %.17g\n", MaxDepthKey, MaxDepth);
    writeOutflowShares(f);
}

void readBedForms(GridFileReader& in) {
    int n = 0;
    if (!in.next(n) || n < 0 || n >= bedColumnCapacity())
        faultF("its line %s does not hold a bed-column count of 0 to %lld", BedFormsKey, bedColumnCapacity() - 1);
    for (int b = 1; b <= n; ++b) {
        double ks = 0.0, height = 0.0;
        if (!in.next(ks) || !in.next(height) || !std::isfinite(ks) || !std::isfinite(height) || ks < 0.0 ||
            height < 0.0)
            faultF("the roughness and bed-form height of bed column %d (%s) cannot be read as two finite numbers "
                   "of 0 or more",
                   b, BedFormsKey);
        Broughness[b] = ks;
        BbedformHeight[b] = height;
    }
}

// A grid with the refined block of F 130 (a block of level 2 that the
// generation built) is rebuilt with it at every regeneration; without F 130
// in control the first regeneration built cells of negative volume.
void refuseRefinedBlockWithoutF130() {
    if (F130 > 0) return;
    for (int b = 2; b <= NoBlocks && b <= MaxBlocks; ++b)
        if (Blocks[b].level == 2 && Blocks[b].creationFlag1 == 1)
            faultF("its block %d is the refined block of F 130, and control has no F 130; give the F 130 line of "
                   "the run that wrote the file",
                   b);
}

// A MaxDepth this many times the grid's largest depth is no depth of the run.
constexpr double MaxDepthFactor = 10.0;

// The largest water depth over the points of the grid's blocks of columns.
double largestDepthOfTheGrid() {
    double largest = 0.0;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind != 0 || block.noColumns != 0 || block.soilBlock != 0) continue;
        for (int j = std::max(block.jfirst - 1, 0); j <= std::min(block.jlast, G1_2 + 1); ++j)
            for (int i = std::max(block.ifirst - 1, 0); i <= std::min(block.ilast, G1 + 1); ++i)
                largest = std::max(largest, zval[i][j][znumber] - zval[i][j][1]);
    }
    return largest;
}

void readRunState(GridFileReader& in) {
    SedimentStepsDone = 0;
    AlldataHoldsNextStepFlow = 0;
    SedimentSolvedFluxes.clear();
    forgetOutflowShares();
    // A file without the bed forms (an older one, or a bed without them)
    // starts from none, as a fresh run does.
    if (Broughness && BbedformHeight)
        for (long long b = 0; b < bedColumnCapacity(); ++b) Broughness[b] = BbedformHeight[b] = 0.0;
    char key[64];
    while (std::fscanf(in.file(), " %63s", key) == 1) {
        if (std::strcmp(key, StepsKey) == 0) {
            int steps = 0;
            if (!in.next(steps) || steps < 0) faultF("its line %s does not hold a step count of 0 or more", StepsKey);
            SedimentStepsDone = steps;
        } else if (std::strcmp(key, NextStepFlowKey) == 0) {
            int held = 0;
            if (!in.next(held) || held < 0 || held > 1) faultF("its line %s does not hold 0 or 1", NextStepFlowKey);
            AlldataHoldsNextStepFlow = held;
        } else if (std::strcmp(key, BedFormsKey) == 0 && Broughness && BbedformHeight) {
            readBedForms(in);
        } else if (std::strcmp(key, MaxDepthKey) == 0) {
            // A file without it keeps what the run had: the next generation
            // takes the largest depth of the grid read.
            double depth = 0.0;
            if (!in.next(depth) || !std::isfinite(depth) || depth < 0.0)
                faultF("its line %s does not hold a finite depth of 0 or more", MaxDepthKey);
            // The run's largest depth may lie above that of the grid it wrote
            // (a falling flood), but ten times more (a line edited to 100 on
            // a channel 1 m deep) made the next generation build one cell per
            // column.
            const double grid = largestDepthOfTheGrid();
            if (F209 <= 0 && grid > 0.0 && depth > MaxDepthFactor * grid)
                faultF("its line %s %g lies more than ten times above the largest water depth of its grid, %g m; give "
                       "the run's largest depth there, or leave the line out (the grid's is taken then)",
                       MaxDepthKey, depth, grid);
            MaxDepth = depth;
        } else if (std::strcmp(key, OutflowSharesKey) == 0) {
            readOutflowShares(in);
        } else if (std::strcmp(key, FluxesKey) == 0) {
            int cells = 0, faces = 0;
            if (!in.next(cells) || !in.next(faces) || cells != NoCells || faces != NoSurfaces)
                faultF("its line %s does not hold the grid's %d cells and %d faces", FluxesKey, NoCells, NoSurfaces);
            std::vector<double> fluxes(static_cast<std::size_t>(faces) + 1);
            for (double& v : fluxes)
                if (!in.next(v) || !std::isfinite(v)) faultF("its %s do not hold %d numbers", FluxesKey, faces + 1);
            SedimentSolvedFluxes.fluxes = std::move(fluxes);
            SedimentSolvedFluxes.cells = cells;
        } else {
            return;  // a line of a later writer: the rest is not this reader's
        }
    }
}

void applyControlOverrides() {
    for (int g = 1; g < DischargeGroupCount; ++g) {
        if (F237[g] > 0) DischargeGroups[g].discharge = 1000.0 * F237[g];
        if (F263[g] >= 0) DischargeGroups[g].zeroGradient = F263[g];
    }
}

}  // namespace

int writeAlldata() {
    CLocaleScope cLocale;
    if (!arraysExist()) {
        zlog("Warning: there is no grid in memory; no alldata file is written\n");
        return 1;
    }
    const int version = F404 == 1 ? 4 : 3;
    const std::string name = firstFreeNumberedName("alldata.");
    if (name.empty()) {
        zlog("Warning: the names alldata.0 to alldata.999998 are all taken; no alldata file is written\n");
        return 1;
    }
    CheckedFile file(name);
    if (!file) return 1;  // reported and counted as lost output
    std::FILE* f = file.get();
    // An appended depth-averaged block (F 311 1) is written with the grid, as
    // the grid file holds it: the restart reads back the grid it had, and a
    // reader that loops over the blocks of the file still reads it.
    const bool whole = gridFilesHoldAppendedBlock();
    const int cells = whole ? NoCells : NoCellsWritten, faces = whole ? NoSurfaces : NoSurfacesWritten;
    const int blocks = whole ? NoBlocks : NoBlocksWritten;
    const int connections = whole ? NoConnections : NoConnectionsWritten;
    const int pairs = whole ? NoSurfacePairs : NoSurfacePairsWritten;
    std::fprintf(f, "%d %d %d %d %d %d %d %d\n", version, cells, faces, blocks, connections, pairs, NoListedCells,
                 NoPoints);
    std::fprintf(f, "%d %d %lf\n", nsed(), F134, stimet());
    writePoints(f, NoPoints);
    velocityFilterInForce();
    writeCells(f, cells);
    writeFaces(f, faces);
    writeBlocks(f, blocks);
    writeConnections(f, connections);
    writeSurfacePairs(f, pairs);
    writeDischargeGroups(f, faces);
    writeScalarSources(f);
    writePointTable(f, blocks);
    writeListedCells(f, NoListedCells);
    if (version == 4) writeSoilLevels(f, blocks);
    writeRunState(f);
    return file.finish() ? 0 : 1;
}

namespace {

// A numbered "alldata.N" that is there but is no file (a directory of the
// name): the restart cannot read it, and the message names it.
std::string numberedAlldataNotAFile() {
    std::error_code error;
    const std::string stem = std::string(AlldataName) + ".";
    for (std::filesystem::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
        const std::string digits = name.substr(stem.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) return name;
    }
    return {};
}

}  // namespace

std::string alldataFileToRead() {
    std::error_code error;
    if (std::filesystem::is_regular_file(AlldataName, error)) return AlldataName;
    // The numbered files the command "Save alldata" writes: the one written
    // last, of equal times the highest number.
    std::string newest;
    std::filesystem::file_time_type newestTime{};
    long newestNumber = -1;
    for (std::filesystem::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string stem = std::string(AlldataName) + ".";
        if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
        const std::string digits = name.substr(stem.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        const auto time = it->last_write_time(fileError);
        if (fileError) continue;
        const long number = std::stol(digits);
        if (newestNumber < 0 || time > newestTime || (time == newestTime && number > newestNumber)) {
            newest = name;
            newestTime = time;
            newestNumber = number;
        }
    }
    return newest;
}

int readAlldataFile() {
    CLocaleScope cLocale;
    const std::string name = alldataFileToRead();
    std::FILE* f = name.empty() ? nullptr : std::fopen(name.c_str(), "r");
    if (!f) {
        // Name what was looked for: a directory of the name is no file.
        std::error_code error;
        if (name.empty() && std::filesystem::is_directory(AlldataName, error))
            zlog("Error, have not been able to open alldata file: '%s' is a directory, and no numbered '%s.N' "
                 "file is there\n",
                 AlldataName, AlldataName);
        else if (const std::string other = numberedAlldataNotAFile(); name.empty() && !other.empty())
            zlog("Error, have not been able to open alldata file: there is no file '%s', and '%s' is %s, not a "
                 "file\n",
                 AlldataName, other.c_str(), std::filesystem::is_directory(other, error) ? "a directory" : "no file");
        else if (name.empty())
            zlog("Error, have not been able to open alldata file: there is no file '%s' nor a numbered '%s.N'\n",
                 AlldataName, AlldataName);
        else
            zlog("Error, have not been able to open alldata file '%s': %s\n", name.c_str(), std::strerror(errno));
        return 1;
    }
    if (name != AlldataName) zlog("There is no file 'alldata': the restart reads '%s'\n", name.c_str());
    readingName = name;
    if (!arraysExist()) {
        std::fclose(f);
        zlog("Error: the engine arrays do not exist; the alldata file cannot be read\n");
        return 1;
    }
    GridFileReader in(f, name.c_str());
    int version = 0;
    readHeader(in, version);
    checkCounts(in, version);
    readSizesAndTime(in);
    readGridLists(in);
    refuseRefinedBlockWithoutF130();
    readPointTable(in);
    const Counts counts{NoPoints, NoCells, NoSurfaces, NoBlocks, NoConnections, NoSurfacePairs, NoListedCells};
    if (!readListedCells(in, counts)) fault(in);
    if (version == 4) readSoilLevels(in);
    readRunState(in);
    std::fclose(f);

    listGroupColumns();
    applyControlOverrides();
    AlldataRestart = 1;
    FirstCell = 1;
    LastCell = NoCells;
    FirstSurface = 1;
    LastSurface = NoSurfaces;
    MetricDone = 0;
    NoBedCells = 0;  // numbered afresh by BedMake, in the order the file was written in
    return 0;
}
