// The ParaView bed files: the layer stacks of a block's bed columns, as a
// vertical section along one grid line (one quadrilateral per layer and
// column, polygon data) or as solids (one hexahedron per layer and column),
// with the grain sizes of each layer as cell data.
//
// A column's stack stands on the mean non-erodible level (plane 3 of the plan
// arrays) of its four corner grid points; each layer reaches from the top of
// the layers below it up by its own thickness. Layers are flat across the
// column, so a solid's volume is the column's plan area times the thickness.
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
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr int NonErodiblePlane = 3;
constexpr int StartPlane = 0;
constexpr int AveragedMovePlane = 5;

int sizeCount() { return std::clamp(F79_2, 0, MaxSedimentSizes); }

// ---- One layer ------------------------------------------------------------------

double layerEntry(int layer, int entry, int b) { return BSedDistrib[layer][entry][b]; }

double medianDiameter(int layer, int b) {
    double f[SizeSlots] = {};
    const int n = sizeCount();
    for (int s = 1; s <= n; ++s) f[s] = layerEntry(layer, s, b);
    return percentileDiameter(f, S_3, n, 0.5);
}

// The diameter of the size with the largest fraction, the first of equal
// ones; 0 when no fraction is above 0.
double dominantDiameter(int layer, int b) {
    double largest = 0, diameter = 0;
    for (int s = 1; s <= sizeCount(); ++s) {
        const double f = layerEntry(layer, s, b);
        if (f > largest) {
            largest = f;
            diameter = S_3[s];
        }
    }
    return diameter;
}

// The share of the tracer sizes: with 18 sizes twelve of them, with 10 sizes
// the odd ones from 3 up. Other size sets carry no tracer sizes.
double tracerShare(int layer, int b) {
    static const std::vector<int> of18 = {2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17};
    static const std::vector<int> of10 = {3, 5, 7, 9};
    const int n = sizeCount();
    const std::vector<int>* sizes = n == 18 ? &of18 : n == 10 ? &of10 : nullptr;
    double sum = 0;
    if (sizes)
        for (int s : *sizes) sum += layerEntry(layer, s, b);
    return sum;
}

// ---- Columns ----------------------------------------------------------------------

bool bedLayersInMemory() { return xval && yval && pointbed && koominLevel && BSedDistrib && BlayerTop; }

// The stack of column (i, j): its bed column, its top layer (-1: no stack)
// and the level its bottom layer stands on.
struct Stack {
    int i = 0, j = 0;
    int b = 0;
    int top = -1;
    double base = 0;
    int layers() const { return top + 1; }
    double bottomOf(int layer) const {
        double level = base;
        for (int l = 0; l < layer; ++l) level += layerEntry(l, 0, b);
        return level;
    }
    double thickness() const { return bottomOf(top + 1) - base; }
};

double nonErodibleLevel(int i, int j) { return planeAt(NonErodiblePlane, i, j); }
double startBedLevel(int i, int j) { return planeAt(StartPlane, i, j); }

// The mean of at() over the four corner grid points of column (i, j).
double columnMean(double (*at)(int i, int j), int i, int j) {
    const PlanPoint p{i, j, i, j, GridCorners{{i - 1, i, i, i - 1}, {j - 1, j - 1, j, j}}};
    return meanOverCorners(p, at);
}

// A top layer beyond the layer table is read as the table's last layer.
Stack stackOf(int i, int j) {
    Stack s;
    s.i = i;
    s.j = j;
    s.b = isGridPoint(i, j) ? pointbed[i][j] : 0;
    if (!isBedColumn(s.b)) {
        s.b = 0;
        return s;
    }
    s.top = std::min(BlayerTop[s.b], std::max(F134, 0));
    s.base = columnMean(nonErodibleLevel, i, j);
    return s;
}

int elementCount(const std::vector<Stack>& stacks) {
    int k = 0;
    for (const Stack& s : stacks) k += std::max(s.layers(), 0);
    return k;
}

// The block, or nullptr (reported) when it is not one of the grid's or the
// bed layers are not in memory.
const GridBlock* bedBlock(int block, const char* file) {
    if (!bedLayersInMemory()) {
        zlog("There are no bed layers in memory; %s was not written\n", file);
        return nullptr;
    }
    if (block < 1 || block > std::min(NoBlocks, MaxBlocks)) {
        zlog("There is no block %d in the grid; %s was not written\n", block, file);
        return nullptr;
    }
    return &Blocks[block];
}

void writeHeader(std::FILE* f, const char* kind, const char* dataset, int points) {
    std::fprintf(f, "# vtk DataFile Version 2.0\n");
    std::fprintf(f, "FLOXA 2 %s bed file %s \n", kind, vtkTitle().c_str());
    std::fprintf(f, "ASCII\n");
    std::fprintf(f, "DATASET %s\n", dataset);
    std::fprintf(f, "POINTS %d float\n", points);
}

void point(VtkFile& out, double x, double y, double z, const char* end) {
    std::fprintf(out.stream(), "%lf %lf %lf%s", out.value(x), out.value(y), out.value(z), end);
}

// One cell-data field: its header, then one text line per column with the
// value of each layer, bottom to top.
template <class Write>
void field(VtkFile& out, VtkFieldNames& names, const std::string& name, const std::vector<Stack>& stacks,
           Write write) {
    const std::string taken = names.take(name, "Field");
    std::fprintf(out.stream(), "\nSCALARS %s float 1\nLOOKUP_TABLE default\n", taken.c_str());
    out.part("field '" + taken + "'");
    for (const Stack& s : stacks) {
        if (s.layers() <= 0) continue;
        for (int l = 0; l <= s.top; ++l) write(l, s.b);
        std::fprintf(out.stream(), "\n");
    }
}

// ---- Sections ---------------------------------------------------------------------

// The two vertical edges of a column in a section file.
struct Edges {
    double x0, y0, x1, y1;
};

enum class Along { J, I };

void writeSection(VtkFile& out, const std::vector<Stack>& stacks, const std::vector<Edges>& edges) {
    std::FILE* f = out.stream();
    const int k = elementCount(stacks);
    writeHeader(f, "2D", "POLYDATA", 4 * k);
    out.part("POINTS");
    for (std::size_t n = 0; n < stacks.size(); ++n) {
        const Stack& s = stacks[n];
        const Edges& e = edges[n];
        for (int l = 0; l <= s.top; ++l) {
            const double bottom = s.bottomOf(l), top = s.bottomOf(l + 1);
            point(out, e.x0, e.y0, bottom, "  ");
            point(out, e.x1, e.y1, bottom, "  ");
            point(out, e.x1, e.y1, top, "  ");
            point(out, e.x0, e.y0, top, "\n");
        }
    }
    std::fprintf(f, "\nPOLYGONS %d %d\n", k, 5 * k);
    for (int e = 0; e < k; ++e) std::fprintf(f, "4 %d %d %d %d\n", 4 * e, 4 * e + 1, 4 * e + 2, 4 * e + 3);
    std::fprintf(f, "\nCELL_DATA %d\n", k);

    VtkFieldNames names;
    field(out, names, "D50", stacks, [&](int l, int b) { out.general(" ", medianDiameter(l, b)); });
    if (F462 > 0)
        for (int s = 1; s <= sizeCount(); ++s)
            field(out, names, formatName("Sediment_fraction_%d", s), stacks,
                  [&](int l, int b) { out.general(" ", layerEntry(l, s, b)); });
    field(out, names, "Dominant_size", stacks,
          [&](int l, int b) { std::fprintf(f, " %lf", out.value(dominantDiameter(l, b))); });
    if (F433 > 0)
        field(out, names, "Tracer", stacks,
              [&](int l, int b) { std::fprintf(f, " %lf", out.value(tracerShare(l, b))); });
}

// The columns of a section line and their edges: along j the horizontal axis
// is the distance along the line from its first column; along i the edges
// stand on the grid lines j-1 and j in map coordinates.
void sectionColumns(const GridBlock& block, Along along, int line, std::vector<Stack>& stacks,
                    std::vector<Edges>& edges) {
    if (along == Along::J) {
        const int j = line;
        double s0 = 0;
        for (int i = block.ifirst; i <= block.ilast; ++i) {
            const double s1 = s0 + std::hypot(gridX(i, j) - gridX(i - 1, j), gridY(i, j) - gridY(i - 1, j));
            stacks.push_back(stackOf(i, j));
            edges.push_back({s0, (gridY(i - 1, j - 1) + gridY(i - 1, j)) / 2, s1, (gridY(i, j - 1) + gridY(i, j)) / 2});
            s0 = s1;
        }
        return;
    }
    const int i = line;
    for (int j = block.jfirst; j <= block.jlast; ++j) {
        stacks.push_back(stackOf(i, j));
        edges.push_back({(gridX(i - 1, j - 1) + gridX(i, j - 1)) / 2, gridY(i, j - 1),
                         (gridX(i - 1, j) + gridX(i, j)) / 2, gridY(i, j)});
    }
}

// The continuity test lines of every column of the block, appended to
// "bedtest" (made afresh, with its heading, once per run: the window
// program's next case has a file of its own).
OncePerLog bedtestStarted;

void appendBedtest(const GridBlock& block) {
    // A file that cannot be made or written is reported and counted as lost
    // output by the checked appends.
    if (bedtestStarted.first()) {
        CheckedAppend start("bedtest", "w");
        if (!start) return;
        std::fprintf(start.get(),
                     "Continuity test file: Bed defect, Bedmove[b],Sum BSedDistrib[0], Surf[OR]-Surf[LB], Cxvel, "
                     "Cyvel, Ckinen\n\n");
        if (!start.finish()) return;
    }
    CheckedAppend file("bedtest");
    std::FILE* f = file.get();
    if (!f) return;
    std::fprintf(f, "\nIter %d\n\n", Iter.load());
    auto cellValue = [](const double* a, int c) { return a && isCell(c) ? a[c] : 0.0; };
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const Stack s = stackOf(i, j);
            const double t = s.layers() > 0 ? s.thickness() : 0.0;
            const double p3 = columnMean(nonErodibleLevel, i, j);
            const double d = columnMean(startBedLevel, i, j) - p3;
            const double m = planeAt(AveragedMovePlane, i, j);
            const int c = Bcell && s.b != 0 ? Bcell[s.b] : 0;
            std::fprintf(f, "%lf %lf %lf %lf %lf %lf", m - t + d, m, t - d, t, d, p3);
            std::fprintf(f, " %lf %lf %lf\n", cellValue(Cxvel, c), cellValue(Czvel, c), cellValue(Ckinen, c));
        }
    file.finish();
}

OutputFileName sectionName(Along along, int line) {
    if (P10 != 0)
        return {NumberedOutputName(formatName(along == Along::J ? "pab2_%d_" : "pabc2_%d_", line), 5, ".vtk"), true};
    return {along == Along::J ? "ParaBed2D.vtk" : "ParaBed2DC.vtk", false};
}

int writeSectionFile(int block, int line, Along along) {
    const char* fixed = along == Along::J ? "ParaBed2D.vtk" : "ParaBed2DC.vtk";
    const GridBlock* b = bedBlock(block, fixed);
    if (!b) return OutputFailed;
    const int first = along == Along::J ? b->jfirst : b->ifirst;
    const int last = along == Along::J ? b->jlast : b->ilast;
    if (line == 0) line = (first + last) / 2;
    // Lines outside the block's columns have no stacks to show.
    if (line < first || line > last) return OutputWritten;

    CLocaleScope cLocale;
    std::vector<Stack> stacks;
    std::vector<Edges> edges;
    sectionColumns(*b, along, line, stacks, edges);
    const OutputFileName file = sectionName(along, line);
    VtkFile out;
    if (!out.open(file.name, file.numbered)) return OutputFailed;
    writeSection(out, stacks, edges);
    const int result = out.close();
    if (result == OutputWritten) setStatusText("have written ParaBed file  ");
    if (along == Along::J && F404 == 5) appendBedtest(*b);
    return result;
}

// ---- Solids --------------------------------------------------------------------------

void writeSolids(VtkFile& out, const std::vector<Stack>& stacks) {
    std::FILE* f = out.stream();
    const int k = elementCount(stacks);
    writeHeader(f, "3D", "UNSTRUCTURED_GRID", 8 * k);
    out.part("POINTS");
    for (const Stack& s : stacks) {
        const int ci[4] = {s.i - 1, s.i, s.i, s.i - 1}, cj[4] = {s.j - 1, s.j - 1, s.j, s.j};
        for (int l = 0; l <= s.top; ++l)
            for (const double z : {s.bottomOf(l), s.bottomOf(l + 1)})
                for (int n = 0; n < 4; ++n) point(out, gridX(ci[n], cj[n]), gridY(ci[n], cj[n]), z, n < 3 ? "  " : "\n");
    }
    std::fprintf(f, "\nCELLS %d %d\n", k, 9 * k);
    for (int e = 0; e < k; ++e) {
        std::fprintf(f, "8");
        for (int n = 0; n < 8; ++n) std::fprintf(f, " %d", 8 * e + n);
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "\nCELL_TYPES %d\n", k);
    for (int e = 0; e < k; ++e) std::fprintf(f, "12\n");
    std::fprintf(f, "\nCELL_DATA %d\n", k);

    VtkFieldNames names;
    auto trailing = [&](double v) {
        out.general("", v);
        std::fputc(' ', f);
    };
    if (F433 == 0) {
        for (int s = 1; s <= sizeCount(); ++s)
            field(out, names, formatName("Sediment_fraction_%d", s), stacks,
                  [&](int l, int b) { trailing(layerEntry(l, s, b)); });
    } else {
        field(out, names, "Tracer", stacks, [&](int l, int b) { trailing(tracerShare(l, b)); });
    }
}

}  // namespace

int writeParaBed2D(int block, int line) { return writeSectionFile(block, line, Along::J); }

int writeParaBed2DC(int block, int line) { return writeSectionFile(block, line, Along::I); }

int writeParaBed3D(int block) {
    const GridBlock* b = bedBlock(block, "ParaBed3D.vtk");
    if (!b) return OutputFailed;
    CLocaleScope cLocale;
    std::vector<Stack> stacks;
    for (int j = b->jfirst; j <= b->jlast; ++j)
        for (int i = b->ifirst; i <= b->ilast; ++i) stacks.push_back(stackOf(i, j));
    const OutputFileName file =
        P10 != 0 ? OutputFileName{NumberedOutputName("pab3_", 5, ".vtk"), true} : OutputFileName{"ParaBed3D.vtk", false};
    VtkFile out;
    if (!out.open(file.name, file.numbered)) return OutputFailed;
    writeSolids(out, stacks);
    const int result = out.close();
    if (result == OutputWritten) setStatusText("have written ParaBed file  ");
    return result;
}
