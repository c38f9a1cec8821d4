// The ParaView cross-section file: every cell of the columns (i, j) of one
// grid line i of a block as a quadrilateral in the plane of the distance
// along the line (horizontal axis, from 0 at the line's first point) and the
// level (vertical axis). Each cell carries the velocity across the section
// and one scalar field per G 24 output variable, evaluated in the cell itself.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/setup/numbered_names.h"
#include "engine/output/output_dispatcher.h"
#include "engine/output/output_letters.h"
#include "engine/output/paraview.h"
#include "engine/output/plot_points.h"
#include "engine/platform/c_locale.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"

namespace {

// The cells of one column of the section, bottom to top, and the stretch of
// the line the column covers.
struct SectionColumn {
    double s0, s1;
    std::vector<int> cells;
};

std::vector<SectionColumn> sectionColumns(const GridBlock& block, int i) {
    std::vector<SectionColumn> columns;
    double s0 = 0;
    for (int j = block.jfirst; j <= block.jlast; ++j) {
        SectionColumn column;
        column.s0 = s0;
        column.s1 = s0 + std::hypot(gridX(i, j) - gridX(i, j - 1), gridY(i, j) - gridY(i, j - 1));
        int c = lowestCell(i, j);
        // Broken upward links end the column rather than loop.
        for (int steps = 0; c != 0 && steps < NoCells; ++steps) {
            column.cells.push_back(c);
            c = isCell(Ccellt[c]) ? Ccellt[c] : 0;
        }
        s0 = column.s1;
        columns.push_back(std::move(column));
    }
    return columns;
}

double cellValue(const double* a, int c) { return a && isCell(c) ? a[c] : 0.0; }
double levelOf(const int* corner, int c) {
    const int p = corner[c];
    return p >= 1 && p <= NoPoints ? PointZ[p] : 0.0;
}

// The horizontal velocity across the section: at right angles to the mean
// flow direction (U, V) of the section's cells, or in a soil block through
// the cell's north face.
double acrossVelocity(int c, bool soil, double U, double V) {
    const double u = cellValue(Cxvel, c), v = cellValue(Cyvel, c);
    if (!soil) return (v * U - u * V) / std::sqrt(U * U + V * V + 1e-20);
    const int f = Csurfn ? Csurfn[c] : 0;
    if (f < 1 || f > NoSurfaces || !FnormX || !FnormY) return 0.0;
    return u * FnormX[f] + v * FnormY[f];
}

// The names of the 3-D file, except for two letters this file has no rule
// for.
std::string crossName(const OutputVariable& item, int layer) {
    if (item.letter == 'Z' || item.letter == 'j') return "Error";
    return paraView3DName(item, layer);
}

// Under an MPI process number (F 308) the fixed name keeps block and line, so
// that it neither replaces the 3-D file nor another line's section.
OutputFileName crossFileName(int block, int line) {
    if (P10 != 0 || P15 != 0 || AlldataTimesCount > 0)
        return {NumberedOutputName(mpiName(formatName("parc%d_%d_", block, line).c_str(), "parc.mpi%d."), 5, ".vtk"),
                true};
    if (F308 == 0) return {formatName("ParaCross_%d_%d.vtk", block, line), false};
    return {formatName("ParaCross_%d_%d.mpi%d.vtk", block, line, F308), false};
}

void writeCross(VtkFile& out, const std::vector<SectionColumn>& columns, bool soil) {
    std::FILE* f = out.stream();
    int n = 0;
    for (const SectionColumn& column : columns) n += static_cast<int>(column.cells.size());

    std::fprintf(f, "# vtk DataFile Version 2.0\n");
    std::fprintf(f, "FLOXA 2 2D cross-section file %s \n", vtkTitle().c_str());
    std::fprintf(f, "ASCII\n");
    std::fprintf(f, "DATASET POLYDATA\n");
    std::fprintf(f, "POINTS %d float\n", 4 * n);
    out.part("POINTS");
    double U = 0, V = 0;
    auto point = [&](double s, double z, const char* end) {
        std::fprintf(f, "%lf %lf %lf%s", out.value(s), 0.0, out.value(z), end);
    };
    for (const SectionColumn& column : columns)
        for (int c : column.cells) {
            point(column.s0, levelOf(Cpoint1, c), "  ");
            point(column.s1, levelOf(Cpoint4, c), "  ");
            point(column.s1, levelOf(Cpoint8, c), "  ");
            point(column.s0, levelOf(Cpoint5, c), "\n");
            U += cellValue(Cxvel, c);
            V += cellValue(Cyvel, c);
        }
    std::fprintf(f, "\nPOLYGONS %d %d\n", n, 5 * n);
    for (int k = 0; k < n; ++k) std::fprintf(f, "4 %d %d %d %d\n", 4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3);
    std::fprintf(f, "\nCELL_DATA %d\n", n);

    std::fprintf(f, "VECTORS Velocity float\n");
    out.part("VECTORS Velocity");
    for (const SectionColumn& column : columns) {
        if (column.cells.empty()) continue;
        for (int c : column.cells)
            std::fprintf(f, "%lf 0.0 %lf   ", out.value(acrossVelocity(c, soil, U, V)), out.value(cellValue(Czvel, c)));
        std::fprintf(f, "\n");
    }

    VtkFieldNames names;
    names.take("Velocity", "");
    const int count = std::clamp(G24, 0, MaxOutputVariables + 1);
    for (int k = 0; k < count; ++k) {
        const OutputVariable& item = OutputVariables[k];
        PlotSize = item.size;
        const int layer = std::max(item.level - 1, 0);
        const std::string name = names.take(crossName(item, layer), "Error");
        std::fprintf(f, "\nSCALARS %s float\nLOOKUP_TABLE default\n", name.c_str());
        PlotLayer = layer;
        out.part("field '" + name + "'");
        LetterPlace at;
        at.layer = PlotLayer;
        at.size = PlotSize;
        at.zCode = ZVariableSelector;
        at.qualityRow = PlotSize;
        for (const SectionColumn& column : columns) {
            if (column.cells.empty()) continue;
            for (int c : column.cells) {
                at.cell = c;
                at.bedColumn = Cbedcell ? Cbedcell[c] : 0;
                out.general("", letterQuantity(item.letter, at));
                std::fputc(' ', f);
            }
            std::fprintf(f, "\n");
        }
    }
}

}  // namespace

int writeParaCross(int block, int line) {
    if (!gridInMemory() || !xval || !yval || !zval) {
        zlog("There is no grid in memory; the ParaView cross-section file was not written\n");
        return OutputFailed;
    }
    if (block < 1 || block > std::min(NoBlocks, MaxBlocks) || line < Blocks[block].ifirst ||
        line > Blocks[block].ilast) {
        zlog("Grid line %d is not a line of the columns of block %d; its ParaView cross-section file was not "
             "written\n",
             line, block);
        return OutputFailed;
    }
    CLocaleScope cLocale;
    const GridBlock& b = Blocks[block];
    const std::vector<SectionColumn> columns = sectionColumns(b, line);
    const OutputFileName file = crossFileName(block, line);
    VtkFile out;
    if (!out.open(file.name, file.numbered)) return OutputFailed;
    writeCross(out, columns, b.soilBlock == 1);
    const int result = out.close();
    if (result == OutputWritten) setStatusText("have written ParaCross file  ");
    return result;
}
