// The Tecplot plan file: a plan view of the plot block as ordered (I, J)
// points, one per cell column at the column's centre plus a ring of points on
// the block's boundary lines, with the horizontal velocity of the cell at the
// plot level (P 3) and one value per G 24 output variable.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/setup/numbered_names.h"
#include "engine/output/output_dispatcher.h"
#include "engine/output/output_letters.h"
#include "engine/output/paraview.h"
#include "engine/output/plot_points.h"
#include "engine/output/tecplot.h"
#include "engine/platform/c_locale.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"

namespace {

// F 268 names the plot block when it names a block with cells; otherwise
// block 1.
int plotBlock() {
    if (F268 > 1 && F268 <= std::min(NoBlocks, MaxBlocks) && Blocks[F268].cellend > 1) return F268;
    return 1;
}

struct FileName {
    std::string name;
    bool numbered;
};

// Without numbering every call, per block or not, rewrites the one file.
FileName planFileName(int block) {
    if (!numberedOutputOn()) return {mpiName("tecplot2.dat", "tecplot2.mpi%d.dat"), false};
    if (block > 0) return {NumberedOutputName("tec2_n" + std::to_string(block) + "_", 5, ".dat"), true};
    return {NumberedOutputName(mpiName("tec2_", "tec2.mpi%d."), 5, ".dat"), true};
}

double bedAt(int i, int j) { return levelAt(i, j, 1); }
double surfaceAt(int i, int j) { return levelAt(i, j, znumber); }

double cellValue(const double* a, int c) { return a && isCell(c) ? a[c] : 0.0; }

// The letters read at the grid points rather than in a cell.
bool isPlanGridLetter(char letter) {
    switch (letter) {
        case 'y': case 'z': case 'v': case 's': case 't': return true;
        default: return false;
    }
}

void writeHeader(VtkFile& out, const std::vector<OutputVariable>& items) {
    std::FILE* f = out.stream();
    std::fprintf(f, "TITLE = \"PLAN-%d_%s %s\"\n", LongProfileIndex, vtkTitle().c_str(),
                 headerText(WrittenFrom, WrittenFromSize).c_str());
    std::fprintf(f, "VARIABLES=\"X1\",\"X2\",\"X3\",\"Ux\",\"Uy\"");
    TecplotNames names{"X1", "X2", "X3", "Ux", "Uy"};
    for (const OutputVariable& item : items) std::fprintf(f, "%s", names.take(tecplotPlanName(item)).c_str());
    std::fprintf(f, "\n");
}

// One zone: the points of one block.
void writeZone(VtkFile& out, const GridBlock& block, const std::vector<OutputVariable>& items) {
    std::FILE* f = out.stream();
    // The counts of the points written, so that a block that does not start
    // at index 2 is read as written.
    std::fprintf(f, "ZONE I=%d,J=%d,F=POINT\n", block.ilast - block.ifirst + 3, block.jlast - block.jfirst + 3);
    std::fprintf(f, "SOLUTIONTIME=%lf\n", stimet());

    for (int j = block.jfirst - 1; j <= block.jlast + 1; ++j)
        for (int i = block.ifirst - 1; i <= block.ilast + 1; ++i) {
            const PlanPoint p = planPoint(block, i, j);
            const int c = cellAtLevel(lowestCell(p.ic, p.jc), PlotLevel);
            double z;
            if (PlotLevel == znumber + 1)
                z = meanOverCorners(p, surfaceAt);
            else if (PlotLevel == 1 || c == 0)
                z = meanOverCorners(p, bedAt);
            else
                z = cellValue(Cz, c);
            out.part("the point of column (" + std::to_string(p.ic) + ", " + std::to_string(p.jc) + ")");
            std::fprintf(f, "%lf %lf %lf %lf %lf", out.value(meanOverCorners(p, gridX)), out.value(meanOverCorners(p, gridY)),
                         out.value(z), out.value(cellValue(Cxvel, c)), out.value(cellValue(Cyvel, c)));
            for (const OutputVariable& item : items) {
                double v = tecplotPlanValue(item, p.ic, p.jc, p.corners);
                // A column without cells has nothing but its grid points to show.
                if (c == 0 && !isPlanGridLetter(item.letter)) v = 0.0;
                std::fprintf(f, " %le", out.value(v));
            }
            std::fprintf(f, "\n");
        }
}

}  // namespace

int writeTecplot2D(int, int block) {
    if (NoBlocks < 1 || !zval || !xval || !yval) {
        zlog("There is no grid in memory; the Tecplot plan file was not written\n");
        return OutputFailed;
    }
    CLocaleScope cLocale;
    const FileName file = planFileName(block);
    VtkFile out;
    if (!out.open(file.name, file.numbered)) return OutputFailed;
    const std::vector<OutputVariable> items = tecplotItems();
    writeHeader(out, items);
    const int blocks = std::min(NoBlocks, MaxBlocks);
    if (block > 0 && file.numbered) {
        // A numbered per-block file holds the block its name gives.
        writeZone(out, Blocks[std::min(block, blocks)], items);
    } else if (block > 0) {
        // The per-block files share the one unnumbered name: it holds one
        // zone per block, in block order.
        for (int b = 1; b <= blocks; ++b) writeZone(out, Blocks[b], items);
    } else {
        writeZone(out, Blocks[plotBlock()], items);
    }
    return out.close();
}
